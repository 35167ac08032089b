#include "shop/shortage_list.h"

#include <set>
#include <string>

#include "foundation/numbers/decimal_number.h"
#include "foundation/text/text_conversions.h"
#include "host/host_services.h"
#include "shop/basket_lines.h"
#include "shop/rule_segments.h"
#include "store/basket_tables.h"
#include "store/selection_writer.h"

namespace {

KOVNumber Amount(const KOVString &text) { return KOVNumber(kRulePrecision, kRuleScale, text); }

// One short product as the visitor's basket holds it.
struct Shortage {
  KOVString productID;
  KOVString name;
  KOVNumber asked;
  KOVNumber left;
};

KOVString Numbered(const char *name, uint32_t n) {
  KOVString numbered(name);
  return numbered.append(KOVUnsignedToText(n));
}

KOVString PageArgument(const KOVHost &host, const char *name, uint32_t n) {
  KOVString value;
  (void)host.pageArgument(Numbered(name, n), value, KOVString());  // absent: empty
  return value;
}

// The visitor's lines of the product: found when there is one, with the
// name of the first and the sum of their quantities.
KOVResult FindProduct(KOVRequest *request, uint32_t *table, const KOVString &token,
                      Shortage &shortage, bool *found) {
  KOVDatabase database(request);
  *found = false;
  // A refused clear shows in the selection that follows.
  (void)database.clearSelection(table);
  const KOVResult result = database.selectRecords(
      table, KOVSelectBoth(kFieldToken, token, kFieldProductID, shortage.productID));
  if (result != KOVResult::kOK) return result;
  KOVBasketRecordReader reader(request);
  KOVBasketRecord line;
  shortage.asked = Amount("0");
  for (KOVResult moved = database.moveFirst(table); moved == KOVResult::kOK;
       moved = database.moveNext(table)) {
    reader.read(table);
    reader.fill(line, kKOVReadProductID | kKOVReadName);
    // The selection compares as the host does; the list takes exact matches.
    if (!(line.productID == shortage.productID)) continue;
    if (!*found) shortage.name = line.name;
    *found = true;
    shortage.asked += line.line.quantity;
  }
  return KOVResult::kOK;
}

void AppendItem(KOVString &list, const Shortage &shortage) {
  list.append("<li><span class=\"kovSBShortName\">").append(shortage.name);
  list.append("</span>: <span class=\"kovSBShortQuantity\">").append(shortage.asked.toText());
  list.append("</span> asked for, <span class=\"kovSBShortInventory\">");
  list.append(shortage.left.toText()).append("</span> left</li>");
}

void Publish(const KOVHost &host, const char *name, uint32_t n, const KOVString &value) {
  // A variable the host does not take leaves that part of the page empty.
  (void)host.setPageVariable(Numbered(name, n), value);
}

}  // namespace

KOVResult KOVPublishShortages(KOVRequest *request, uint32_t *table, const KOVString &token) {
  KOVHost host(request);
  // Only the inventory error page names short products; other pages get no
  // variables (a failing basket pass must leave a page without any).
  if (PageArgument(host, "productID", 1).isEmpty()) return KOVResult::kOK;
  KOVString list;
  uint32_t listed = 0;
  // Two lines of one product may both have been short: it is listed once.
  std::set<std::string> seen;
  KOVResult result = KOVResult::kOK;
  for (uint32_t n = 1; n <= kKOVMostShortages; ++n) {
    Shortage shortage;
    shortage.productID = PageArgument(host, "productID", n);
    if (shortage.productID.isEmpty()) break;
    const std::string key(shortage.productID.text(), shortage.productID.length());
    if (seen.count(key) != 0) continue;
    shortage.left = Amount(PageArgument(host, "inventory", n));
    if (!shortage.left.hasValue() || shortage.left < Amount("0")) continue;
    bool found = false;
    result = FindProduct(request, table, token, shortage, &found);
    if (result != KOVResult::kOK) break;
    if (!found) continue;
    seen.insert(key);
    ++listed;
    AppendItem(list, shortage);
    Publish(host, "kovSBShortName", listed, shortage.name);
    Publish(host, "kovSBShortProductID", listed, shortage.productID);
    Publish(host, "kovSBShortQuantity", listed, shortage.asked.toText());
    Publish(host, "kovSBShortInventory", listed, shortage.left.toText());
  }
  if (listed > 0) {
    list = KOVString("<ul class=\"kovSBShortages\">").append(list).append("</ul>");
  }
  // A page without them shows no list; the basket is right either way.
  (void)host.setPageVariable(KOVString("kovSBShortageCount"), KOVUnsignedToText(listed));
  (void)host.setPageVariable(KOVString("kovSBShortageList"), list);
  return result;
}
