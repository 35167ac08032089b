#include "shop/line_template.h"

#include "foundation/allocator.h"
#include "foundation/html_escape.h"
#include "foundation/text_conversions.h"
#include "shop/rule_segments.h"

const char kKOVDefaultTemplatePrefix[] =
    "\r\n<table border=\"1\">"
    "\r\n\t<tr>"
    "\r\n\t\t<th>\r\n\t\t\t&nbsp;\r\n\t\t</th>"
    "\r\n\t\t<th>\r\n\t\t\tQuantity\r\n\t\t</th>"
    "\r\n\t\t<th>\r\n\t\t\tProduct ID\r\n\t\t</th>"
    "\r\n\t\t<th>\r\n\t\t\tName\r\n\t\t</th>"
    "\r\n\t\t<th>\r\n\t\t\tPrice (ea.)\r\n\t\t</th>"
    "\r\n\t\t<th>\r\n\t\t\tTotal Price\r\n\t\t</th>"
    "\r\n\t</tr>";

const char kKOVDefaultLineTemplate[] =
    "\r\n\t<tr>"
    "\r\n\t\t<td align=\"center\">&nbsp;"
    "\r\n\t\t\t"
    "&kovSBDeleteTrashcan;"
    "\r\n&nbsp;        </td>"
    "\r\n\t\t<td>&nbsp;"
    "\r\n\t\t\t"
    "&kovSBModifiableQuantity;"
    "\r\n        </td>"
    "\r\n\t\t<td>&nbsp;"
    "\r\n\t\t\t"
    "&kovDBFieldProductID;"
    "\r\n        </td>"
    "\r\n\t\t<td>&nbsp;"
    "\r\n\t\t\t"
    "&kovDBFieldName;"
    "\r\n\t\t</td>"
    "\r\n\t\t<td align=\"right\">&nbsp;"
    "\r\n\t\t\t$"
    "&kovDBFieldPrice;"
    "\r\n\t\t</td>"
    "\r\n\t\t<td align=\"right\">&nbsp;"
    "\r\n\t\t\t$"
    "&kovSBItemPriceTotal;"
    "\r\n\t\t</td>"
    "\r\n\t</tr>";

const char kKOVDefaultTemplateSuffix[] =
    "\r\n\t<tr>"
    "\r\n\t\t<td colspan=\"5\" align=\"right\">"
    "\r\n\t\t\tShipping Total"
    "\r\n\t\t</td>"
    "\r\n\t\t<td align=\"right\">"
    "\r\n\t\t\t$"
    "<kovGet name=\"kovSBShippingTotal\">"
    "\r\n\t\t</td>"
    "\r\n\t</tr>"
    "\r\n\t<tr>"
    "\r\n\t\t<td colspan=\"5\" align=\"right\">"
    "\r\n\t\t\tTotal"
    "\r\n\t\t</td>"
    "\r\n\t\t<td align=\"right\">"
    "\r\n\t\t\t$"
    "<kovGet name=\"kovSBTotal\">"
    "\r\n\t\t</td>"
    "\r\n\t</tr>"
    "\r\n</table>";

namespace {

// The entities in replacement order.
enum Entity : uint32_t {
  kToken,
  kQuantity,
  kQuantityMultiplier,
  kProductDB,
  kProductID,
  kName,
  kDescription,
  kPrice,
  kShipping,
  kQualifier1,  // through kQualifier1 + 4
  kWeight = kQualifier1 + 5,
  kRecordID,
  kItemPriceTotal,
  kItemShippingTotal,
  kItemTotal,
  kDeleteTrashcan,
  kDeleteRadioButtons,
  kModifiableQuantity,
  // Beyond the classic set: what a template needs to build its own controls
  // and to show what an offer saved.
  kUniqueID,
  kItemUndiscountedTotal,
  kEntityCount,
};

const char *const kEntityNames[kEntityCount] = {
    "&kovDBFieldToken;",         "&kovDBFieldQuantity;",   "&kovDBFieldQuantityMultiplier;",
    "&kovDBFieldProductDB;",     "&kovDBFieldProductID;",  "&kovDBFieldName;",
    "&kovDBFieldDescription;",   "&kovDBFieldPrice;",      "&kovDBFieldShipping;",
    "&kovDBFieldQualifier1;",    "&kovDBFieldQualifier2;", "&kovDBFieldQualifier3;",
    "&kovDBFieldQualifier4;",    "&kovDBFieldQualifier5;", "&kovDBFieldWeight;",
    "&kovDBFieldKOVIDFIELD;",    "&kovSBItemPriceTotal;",  "&kovSBItemShippingTotal;",
    "&kovSBItemTotal;",          "&kovSBDeleteTrashcan;",  "&kovSBDeleteRadioButtons;",
    "&kovSBModifiableQuantity;", "&kovSBItemUniqueID;",    "&kovSBItemUndiscountedTotal;",
};

// Built once, on first use, so that no line builds its patterns again.
struct EntityPatterns {
  KOVString patterns[kEntityCount];
  EntityPatterns() {
    // Made during the first request that needs them, kept for good.
    KOVModuleHeapScope ownHeap;
    for (uint32_t i = 0; i < kEntityCount; ++i) patterns[i] = kEntityNames[i];
  }
};

const EntityPatterns &SharedEntityPatterns() {
  static const EntityPatterns patterns;
  return patterns;
}

// Every entity opens with "&": a template without one has nothing to expand.
bool MayHoldEntity(const KOVString &text) { return text.contains("&"); }

}  // namespace

KOVString KOVTwoDecimalText(const KOVNumber &amount) { return amount.toFixedText(2); }

KOVString KOVTrashcanControl(const KOVString &uniqueID) {
  KOVString control("<input type=\"image\" name=\"");
  control.append(kKOVDeleteItemControl).append(kKOVControlSeparator).append(uniqueID);
  control.append(kKOVControlSeparator);
  control.append("\" src=\"ImageServer.kovmodule?name=ShoppingBasketTrashcan\" border=\"0\">");
  return control;
}

KOVString KOVKeepRemoveControl(const KOVString &uniqueID) {
  KOVString control("<input type=\"radio\" name=\"");
  control.append(kKOVDeleteRadioItemControl).append(kKOVControlSeparator).append(uniqueID);
  control.append("\" value=\"keep\" checked>Keep<input type=\"radio\" name=\"");
  control.append(kKOVDeleteRadioItemControl).append(kKOVControlSeparator).append(uniqueID);
  control.append("\" value=\"remove\">Remove&nbsp;");
  return control;
}

KOVString KOVQuantityControl(const KOVString &uniqueID, const KOVString &quantity) {
  KOVString control("<input type=\"text\" name=\"");
  control.append(kKOVModifiableQuantityControl).append(kKOVControlSeparator).append(uniqueID);
  control.append(kKOVControlSeparator).append(quantity);
  control.append("\" value=\"").append(quantity).append("\" size=\"3\">");
  return control;
}

KOVString KOVUndiscountedText(const BasketLine &line, const LineAmounts &amounts) {
  const KOVNumber undiscounted =
      KOVRuleNumber(line.quantity) * KOVRuleNumber(line.multiplier) * KOVRuleNumber(line.price);
  if (undiscounted == amounts.priceTotal) return KOVString();
  return KOVTwoDecimalText(undiscounted);
}

KOVString KOVExpandLineTemplate(const KOVString &lineTemplate, const KOVBasketRecord &record,
                                const LineAmounts &amounts) {
  KOVString text(lineTemplate);
  if (!MayHoldEntity(text)) return text;
  const BasketLine &line = record.line;
  const KOVString quantity = line.quantity.toText();
  KOVString values[kEntityCount];
  values[kToken] = KOVEscapeHTML(record.token);
  values[kQuantity] = quantity;
  values[kQuantityMultiplier] = KOVTwoDecimalText(line.multiplier);
  values[kProductDB] = record.productDB;
  values[kProductID] = record.productID;
  values[kName] = record.name;
  values[kDescription] = record.description;
  values[kPrice] = KOVTwoDecimalText(line.price);
  values[kShipping] = KOVTwoDecimalText(line.shipping);
  for (uint32_t k = 0; k < 5; ++k) values[kQualifier1 + k] = KOVEscapeHTML(record.qualifiers[k]);
  values[kWeight] = KOVTwoDecimalText(line.weight);
  values[kRecordID] = KOVSignedToText(record.recordID);
  values[kItemPriceTotal] = KOVTwoDecimalText(amounts.priceTotal);
  values[kItemShippingTotal] = KOVTwoDecimalText(amounts.shippingTotal);
  values[kItemTotal] = KOVTwoDecimalText(amounts.total);
  values[kDeleteTrashcan] = KOVTrashcanControl(record.uniqueID);
  values[kDeleteRadioButtons] = KOVKeepRemoveControl(record.uniqueID);
  values[kModifiableQuantity] = KOVQuantityControl(record.uniqueID, quantity);
  values[kUniqueID] = KOVEscapeHTML(record.uniqueID);
  values[kItemUndiscountedTotal] = KOVUndiscountedText(line, amounts);
  const EntityPatterns &entities = SharedEntityPatterns();
  for (uint32_t i = 0; i < kEntityCount; ++i) {
    text.replaceAll(entities.patterns[i], values[i], KOVString::kIgnoreCase);
  }
  return text;
}
