#!/usr/bin/env python3
"""The demo shop's catalog in one place.

site/setup/catalog.json holds every product once: name, texts, price,
shipping, weight, rules, options and stock. This script writes what is made
from it:

  site/index.html            the product cards between the catalog markers
  site/product-<id>.html     one page per product
  site/setup/first-start.sql the rows of the Products table (stock) between
                             the catalog markers

Usage: tools/demo-catalog.py          rewrite the files
       tools/demo-catalog.py --check  fail when a file differs from the catalog
"""

import html
import json
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SITE = os.path.join(ROOT, "site")
CATALOG = os.path.join(SITE, "setup", "catalog.json")

HTML_BEGIN = "<!-- catalog: made by tools/demo-catalog.py from setup/catalog.json -->"
HTML_END = "<!-- end of catalog -->"
SQL_BEGIN = "-- catalog: made by tools/demo-catalog.py from site/setup/catalog.json"
SQL_END = "-- end of catalog"

# Every product is stocked in the Products table by its identifier.
STOCK_TABLE = {"productDB": "Products", "inventoryFieldName": "Stock",
               "productIDFieldName": "ProductID"}


def esc(text):
    return html.escape(text, quote=True)


def money(amount):
    return "US$" + amount


def buy_form(product, indent):
    pad = " " * indent
    lines = [pad + '<form class="buy" method="post" action="basket.html">']
    for option in product.get("options", []):
        choices = "".join("<option>%s</option>" % esc(v) for v in option["values"])
        lines.append(pad + '  <label>%s <select name="%s">%s</select></label>'
                     % (esc(option["label"]), esc(option["name"]), choices))
    attributes = [("productID", product["id"]), ("name", product["name"]),
                  ("description", product["description"]), ("price", product["price"])]
    for key, field in (("shipping", "shipping"), ("quantityMultiplier", "multiplier")):
        if field in product:
            attributes.append((key, product[field]))
    for i, option in enumerate(product.get("options", [])[:5]):
        attributes.append(("qualifierPostArgument%d" % (i + 1), option["name"]))
    if "taxRule" in product:
        attributes.append(("taxRule", product["taxRule"]))
    attributes += list(STOCK_TABLE.items())
    attributes.append(("weight", product["weight"]))
    for key in ("priceRule", "shippingRule"):
        if key in product:
            attributes.append((key, product[key]))
    attributes += [("defaultValue", "1"), ("size", "2")]
    tag = ("\n" + pad + "    ").join('%s="%s"' % (k, esc(v)) for k, v in attributes)
    lines.append(pad + '  <label>Quantity <kovBuyMe\n' + pad + "    " + tag + "></label>")
    lines.append(pad + '  <button type="submit">Add to basket</button>')
    lines.append(pad + "</form>")
    return "\n".join(lines)


def price_lines(product, indent):
    pad = " " * indent
    unit = " per %s" % esc(product["unit"]) if "unit" in product else ""
    out = [pad + '<p class="price">%s%s</p>' % (money(product["price"]), unit)]
    if "offer" in product:
        out.append(pad + '<p class="offer">%s</p>' % esc(product["offer"]))
    if "note" in product:
        out.append(pad + '<p class="meta">%s</p>' % esc(product["note"]))
    return out


def card(product):
    pid = product["id"]
    lines = ['      <article class="product" id="p-%s">' % pid,
             '        <a class="product-image" href="product-%s.html" tabindex="-1" aria-hidden="true">'
             '<img src="images/%s.svg" alt=""></a>' % (pid, pid),
             '        <div class="product-body">',
             '          <h2><a href="product-%s.html">%s</a></h2>' % (pid, esc(product["name"])),
             '          <p class="desc">%s</p>' % esc(product["blurb"])]
    lines += price_lines(product, 10)
    lines.append(buy_form(product, 10))
    lines += ["        </div>", "      </article>"]
    return "\n".join(lines)


def catalog_section(products):
    return "\n".join([HTML_BEGIN] + [card(p) for p in products] + ["      " + HTML_END])


def replace_between(text, begin, end, new, path):
    start = text.find(begin)
    stop = text.find(end, start)
    if start < 0 or stop < 0:
        sys.exit("%s: the catalog markers are missing" % path)
    return text[:start] + new + text[stop + len(end):]


PAGE_HEAD = """<!doctype html>
<html lang="en">
<head>
  <meta charset="utf-8">
  <meta name="viewport" content="width=device-width, initial-scale=1">
  <title>{title} · Harbour &amp; Pine</title>
  <link rel="stylesheet" href="css/shop.css">
  <link rel="icon" href="favicon.ico" sizes="any">
  <link rel="icon" href="images/logo.svg" type="image/svg+xml">
  <script src="js/quantity.js" defer></script>
</head>
<body>
  <kovTokenize>
  <header class="site-header">
    <div class="inner">
      <a class="brand" href="index.html"><img src="images/logo.svg" alt="">Harbour &amp; Pine</a>
      <nav class="site-nav" aria-label="Main">
        <a href="index.html">Shop</a>
        <a href="basket.html">Basket</a>
      </nav>
    </div>
  </header>
"""

PAGE_FOOT = """  <footer class="site-footer">
    <div class="inner">Harbour &amp; Pine is a demo shop served by kovhost with the Shopping Basket Module. Nothing here is for sale. <a href="admin/index.html">Shop administration</a></div>
  </footer>
</body>
</html>
"""


def product_page(product):
    pid = product["id"]
    body = ['  <main>',
            '    <p class="crumbs"><a href="index.html">Shop</a> / %s</p>' % esc(product["name"]),
            '    <article class="product product-page" id="p-%s">' % pid,
            '      <img src="images/%s.svg" alt="">' % pid,
            '      <div class="product-body">',
            '        <h1>%s</h1>' % esc(product["name"]),
            '        <p class="desc">%s</p>' % esc(product["blurb"])]
    body += price_lines(product, 8)
    body.append(buy_form(product, 8))
    body += ['      </div>', '    </article>', '  </main>']
    return PAGE_HEAD.format(title=esc(product["name"])) + "\n".join(body) + "\n" + PAGE_FOOT


def sql_text(value):
    return "'" + value.replace("'", "''") + "'"


def stock_rows(products):
    rows = ["  (%s, %s, %s, %s, %s, %d)" % (sql_text(p["id"]), sql_text(p["name"]),
                                         sql_text(p["description"]), sql_text(p["price"]),
                                         sql_text(p["weight"]), p["stock"]) for p in products]
    return "\n".join([SQL_BEGIN,
                      'INSERT INTO "Products" ("ProductID", "Name", "Description", "Price", '
                      '"Weight", "Stock") VALUES',
                      ",\n".join(rows) + ";",
                      SQL_END])


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def outputs():
    with open(CATALOG, encoding="utf-8") as f:
        products = json.load(f)["products"]
    files = {}
    index = os.path.join(SITE, "index.html")
    files[index] = replace_between(read(index), HTML_BEGIN, HTML_END, catalog_section(products),
                                   index)
    sql = os.path.join(SITE, "setup", "first-start.sql")
    files[sql] = replace_between(read(sql), SQL_BEGIN, SQL_END, stock_rows(products), sql)
    for product in products:
        files[os.path.join(SITE, "product-%s.html" % product["id"])] = product_page(product)
    return files


def main():
    check = "--check" in sys.argv[1:]
    stale = []
    for path, content in outputs().items():
        current = read(path) if os.path.exists(path) else None
        if current == content:
            continue
        if check:
            stale.append(os.path.relpath(path, ROOT))
        else:
            with open(path, "w", encoding="utf-8") as f:
                f.write(content)
    if stale:
        sys.exit("not made from site/setup/catalog.json (run tools/demo-catalog.py): "
                 + ", ".join(stale))


if __name__ == "__main__":
    main()
