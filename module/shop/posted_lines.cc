#include "shop/posted_lines.h"

#include <set>
#include <string>
#include <vector>

#include "foundation/text/string_list.h"
#include "host/host_services.h"
#include "shop/buy_me_payload.h"
#include "shop/dropped_input.h"
#include "shop/rule_segments.h"
#include "shop/stock_units.h"
#include "store/basket_tables.h"
#include "store/selection_writer.h"

namespace {

// Unlike KOVRuleNumber, the empty text has no value here: it is no quantity.
KOVNumber Amount(const KOVString &text) { return KOVNumber(kRulePrecision, kRuleScale, text); }

// Tells the page that a posted quantity was left as it was; a host that
// redirects after the POST carries the notice on.
void NoteRefusedQuantity(KOVRequest *request) {
  // A notice the host cannot take leaves the basket right; the page only says less.
  (void)KOVHost(request).setPageVariable(KOV_QUANTITY_NOTICE_VARIABLE, KOV_QUANTITY_NOTICE);
}

// A payload number, or the fallback when the field is empty.
KOVNumber PayloadNumber(const KOVBuyMePayload &payload, uint32_t field, const char *fallback) {
  const KOVString &text = payload.field(field);
  return Amount(text.isEmpty() ? KOVString(fallback) : text);
}

const KOVString *QualifierField(uint32_t k) {
  static const KOVString *const kFields[] = {&kFieldQualifier1, &kFieldQualifier2,
                                             &kFieldQualifier3, &kFieldQualifier4,
                                             &kFieldQualifier5};
  return kFields[k];
}

// The line a posted buy-me input asks for: the payload's values and the
// qualifier values the visitor posted with it.
KOVBasketRecord RequestedLine(const KOVHost &host, const KOVString &token,
                              const KOVNumber &quantity, const KOVBuyMePayload &payload) {
  KOVBasketRecord line;
  line.token = token;
  line.line.quantity = quantity;
  line.line.multiplier = PayloadNumber(payload, KOVBuyMePayload::kQuantityMultiplier, "1");
  line.line.price = PayloadNumber(payload, KOVBuyMePayload::kPrice, "0");
  line.line.shipping = PayloadNumber(payload, KOVBuyMePayload::kShipping, "0");
  line.line.weight = PayloadNumber(payload, KOVBuyMePayload::kWeight, "0");
  line.line.priceRule = payload.field(KOVBuyMePayload::kPriceRule);
  line.line.shippingRule = payload.field(KOVBuyMePayload::kShippingRule);
  line.line.taxRule = payload.field(KOVBuyMePayload::kTaxRule);
  line.productID = payload.field(KOVBuyMePayload::kProductID);
  line.name = payload.field(KOVBuyMePayload::kName);
  line.description = payload.field(KOVBuyMePayload::kDescription);
  for (uint32_t k = 0; k < KOVBuyMePayload::kQualifierCount; ++k) {
    const KOVString &argument = payload.field(KOVBuyMePayload::kQualifierArgument1 + k);
    // A qualifier the visitor did not post is stored empty.
    if (argument.isNotEmpty()) (void)host.formArgument(argument, line.qualifiers[k], KOVString());
  }
  line.productDB = payload.field(KOVBuyMePayload::kProductDB);
  line.inventoryFieldName = payload.field(KOVBuyMePayload::kInventoryFieldName);
  line.productIDFieldName = payload.field(KOVBuyMePayload::kProductIDFieldName);
  return line;
}

KOVStockNames StockNamesOf(const KOVBasketRecord &line) {
  return KOVStockNames{line.productDB, line.inventoryFieldName, line.productIDFieldName};
}

// The texts a line stores, each with its basket field.
struct LineText {
  const KOVString *field;
  const KOVString *value;
};

// In the order AddLine writes them.
std::vector<LineText> TextsOf(const KOVBasketRecord &line) {
  std::vector<LineText> texts = {{&kFieldProductID, &line.productID},
                                 {&kFieldName, &line.name},
                                 {&kFieldDescription, &line.description}};
  for (uint32_t k = 0; k < KOVBuyMePayload::kQualifierCount; ++k) {
    texts.push_back({QualifierField(k), &line.qualifiers[k]});
  }
  texts.insert(texts.end(), {{&kFieldTaxRule, &line.line.taxRule},
                             {&kFieldProductDB, &line.productDB},
                             {&kFieldInventoryFieldName, &line.inventoryFieldName},
                             {&kFieldProductIDFieldName, &line.productIDFieldName},
                             {&kFieldPriceRule, &line.line.priceRule},
                             {&kFieldShippingRule, &line.line.shippingRule}});
  return texts;
}

// The first text of the line that is longer than the basket table's field
// holds (the host would refuse the line); null when every one fits. A field
// whose size the host does not tell is not checked.
const KOVString *TooLongText(KOVRequest *request, uint32_t *table, const KOVBasketRecord &line) {
  KOVDatabase database(request);
  for (const LineText &text : TextsOf(line)) {
    if (text.value->isEmpty()) continue;
    const uint32_t size = KOV_FIELD_SIZE(database.fieldInfo(table, *text.field));
    if (size != 0 && text.value->length() > size) return text.field;
  }
  return nullptr;
}

bool SameNumber(const KOVNumber &a, const KOVNumber &b) {
  return a.hasValue() == b.hasValue() && (!a.hasValue() || a == b);
}

// The same item: the same product, options and protected values. The
// quantity and the line's identity play no part.
bool SameItem(const KOVBasketRecord &a, const KOVBasketRecord &b) {
  if (!SameNumber(a.line.multiplier, b.line.multiplier) ||
      !SameNumber(a.line.price, b.line.price) || !SameNumber(a.line.shipping, b.line.shipping) ||
      !SameNumber(a.line.weight, b.line.weight)) {
    return false;
  }
  const std::vector<LineText> first = TextsOf(a);
  const std::vector<LineText> second = TextsOf(b);
  for (size_t i = 0; i < first.size(); ++i) {
    if (!(*first[i].value == *second[i].value)) return false;
  }
  return true;
}

// Sets the fields in the order the table was defined with; the first
// failing call is the result.
class RecordWriter {
 public:
  RecordWriter(KOVRequest *request, uint32_t *table) : request_(request), table_(table) {}
  void text(const KOVString &field, const KOVString &value) {
    if (result_ == KOVResult::kOK) result_ = KOVDatabase(request_).setText(table_, field, value);
  }
  void number(const KOVString &field, const KOVNumber &value) {
    if (result_ == KOVResult::kOK) result_ = KOVWriteDecimalField(request_, table_, field, value);
  }
  KOVResult result() const { return result_; }

 private:
  KOVRequest *request_;
  uint32_t *table_;
  KOVResult result_ = KOVResult::kOK;
};

KOVResult AddLine(KOVRequest *request, uint32_t *table, const KOVBasketRecord &line) {
  KOVResult result = KOVDatabase(request).createRecord(table);
  if (result != KOVResult::kOK) return result;
  RecordWriter write(request, table);
  write.text(kFieldToken, line.token);
  write.text(kFieldUniqueID, line.uniqueID);
  write.number(kFieldQuantity, line.line.quantity);
  write.text(kFieldProductID, line.productID);
  write.text(kFieldName, line.name);
  write.text(kFieldDescription, line.description);
  write.number(kFieldPrice, line.line.price);
  write.number(kFieldShipping, line.line.shipping);
  write.number(kFieldQuantityMultiplier, line.line.multiplier);
  for (uint32_t k = 0; k < KOVBuyMePayload::kQualifierCount; ++k) {
    write.text(*QualifierField(k), line.qualifiers[k]);
  }
  write.text(kFieldTaxRule, line.line.taxRule);
  write.text(kFieldProductDB, line.productDB);
  write.text(kFieldInventoryFieldName, line.inventoryFieldName);
  write.text(kFieldProductIDFieldName, line.productIDFieldName);
  write.number(kFieldWeight, line.line.weight);
  write.text(kFieldPriceRule, line.line.priceRule);
  write.text(kFieldShippingRule, line.line.shippingRule);
  if (write.result() != KOVResult::kOK) return write.result();
  return KOVDatabase(request).addRecord(table);
}

// Positions the table on the visitor's line with that identifier. 0 with
// `found` telling whether there is one, or the selection's failure.
KOVResult FindLine(KOVRequest *request, uint32_t *table, const KOVString &token,
                   const KOVString &uniqueID, bool *found) {
  KOVDatabase database(request);
  *found = false;
  // A refused clear shows in the selection that follows.
  (void)database.clearSelection(table);
  KOVResult result =
      database.selectRecords(table, KOVSelectBoth(kFieldToken, token, kFieldUniqueID, uniqueID));
  if (result != KOVResult::kOK) return result;
  *found = database.moveFirst(table) == KOVResult::kOK;
  return KOVResult::kOK;
}

// The identifier for a line added by the argument at `index`: the stamp and
// the index, or, when the visitor already has a line of that identifier (an
// add within the same second, at the same position), the next index that is
// free. kOK, or the selection's failure.
KOVResult FreeIdentifier(KOVRequest *request, uint32_t *table, const KOVString &token,
                         const KOVString &stamp, uint32_t index, KOVString &uniqueID) {
  for (uint32_t candidate = index;; ++candidate) {
    uniqueID = KOVLineIdentifier(stamp, candidate);
    bool found = false;
    const KOVResult result = FindLine(request, table, token, uniqueID, &found);
    if (result != KOVResult::kOK || !found) return result;
  }
}

// Positions the table on the visitor's line that holds the same item as
// `line`. 0 with `*quantity` its quantity (no value when there is none), or
// the selection's failure.
KOVResult FindSameItem(KOVRequest *request, uint32_t *table, const KOVBasketRecord &line,
                       KOVNumber *quantity) {
  KOVDatabase database(request);
  *quantity = KOVNumber();
  // A refused clear shows in the selection that follows.
  (void)database.clearSelection(table);
  const KOVResult result = database.selectRecords(
      table, KOVSelectBoth(kFieldToken, line.token, kFieldProductID, line.productID));
  if (result != KOVResult::kOK) return result;
  KOVBasketRecordReader reader(request);
  KOVBasketRecord stored;
  const uint32_t fields = kKOVReadProductID | kKOVReadName | kKOVReadDescription |
                          kKOVReadQualifiers | kKOVReadProductDB | kKOVReadInventoryFields;
  for (KOVResult moved = database.moveFirst(table); moved == KOVResult::kOK;
       moved = database.moveNext(table)) {
    reader.read(table);
    reader.fill(stored, fields);
    if (SameItem(stored, line)) {
      *quantity = stored.line.quantity;
      return KOVResult::kOK;
    }
  }
  return KOVResult::kOK;
}

// Adds the line, or its quantity to the visitor's line of the same item.
// A sum beyond the most one line may hold changes nothing and sets the
// quantity notice. kOK, or the host's code of the first failing call.
KOVResult AddOrMerge(KOVRequest *request, uint32_t *table, const KOVString &stamp, uint32_t index,
                     KOVBasketRecord &line) {
  KOVNumber held;
  KOVResult result = FindSameItem(request, table, line, &held);
  if (result != KOVResult::kOK) return result;
  if (held.hasValue()) {
    KOVNumber total = Amount(held.toText());
    total += line.line.quantity;
    if (!KOVIsAcceptableQuantity(total)) {
      NoteRefusedQuantity(request);
      return KOVResult::kOK;
    }
    result = KOVWriteDecimalField(request, table, kFieldQuantity, total);
    if (result != KOVResult::kOK) return result;
    return KOVDatabase(request).updateRecord(table);
  }
  result = FreeIdentifier(request, table, line.token, stamp, index, line.uniqueID);
  if (result != KOVResult::kOK) return result;
  return AddLine(request, table, line);
}

KOVResult DeleteLine(KOVRequest *request, uint32_t *table, const KOVString &token,
                     const KOVString &uniqueID) {
  bool found;
  KOVResult result = FindLine(request, table, token, uniqueID, &found);
  // A line already deleted (the second half of a trash-can click) is no error.
  if (result != KOVResult::kOK || !found) return result;
  KOVDatabase database(request);
  int32_t identifier = database.getSigned(table, kFieldRecordID);
  return database.deleteRecord(table, static_cast<uint32_t>(identifier));
}

KOVResult ChangeQuantity(KOVRequest *request, uint32_t *table, const KOVString &token,
                         const KOVString &name, const KOVNumber &quantity) {
  KOVStringList pieces(name, kKOVControlSeparator);
  if (quantity == Amount(pieces.item(2))) return KOVResult::kOK;
  bool found;
  KOVResult result = FindLine(request, table, token, pieces.item(1), &found);
  if (result != KOVResult::kOK || !found) return result;
  if (quantity.fractionDigits() > 0) {
    KOVBasketRecord line;
    KOVReadBasketRecord(request, table, line, kKOVReadProductDB | kKOVReadInventoryFields);
    if (!KOVQuantityFitsStock(request, StockNamesOf(line), quantity)) {
      NoteRefusedQuantity(request);
      return KOVResult::kOK;
    }
  }
  result = KOVWriteDecimalField(request, table, kFieldQuantity, quantity);
  if (result != KOVResult::kOK) return result;
  return KOVDatabase(request).updateRecord(table);
}

// The identifiers one request has deleted already.
using DeletedLines = std::set<std::string>;

KOVResult ApplyChange(KOVRequest *request, uint32_t *table, const KOVString &token,
                      const KOVString &name, const KOVString &value, DeletedLines &deleted) {
  if (name.startsWith(kKOVDeleteItemControl) ||
      (name.startsWith(kKOVDeleteRadioItemControl) && value.equalsIgnoringCase("remove"))) {
    const KOVString uniqueID = KOVStringList(name, kKOVControlSeparator).item(1);
    // An image click posts its name twice (".x" and ".y"): one line goes,
    // even in a basket where older lines share an identifier.
    if (!deleted.insert(std::string(uniqueID.text(), uniqueID.length())).second)
      return KOVResult::kOK;
    return DeleteLine(request, table, token, uniqueID);
  }
  if (name.startsWith(kKOVModifiableQuantityControl)) {
    // Only the trash can and the remove button delete: zero, negative,
    // too large and non-numeric quantities leave the line as it is.
    KOVNumber quantity = Amount(value);
    if (KOVIsAcceptableQuantity(quantity)) {
      return ChangeQuantity(request, table, token, name, quantity);
    }
    NoteRefusedQuantity(request);
  }
  return KOVResult::kOK;
}

}  // namespace

KOVResult KOVAddPostedLines(KOVRequest *request, uint32_t *table, const KOVString &token,
                            const KOVString &stamp) {
  KOVHost host(request);
  KOVString name;
  KOVString value;
  for (uint32_t index = 0; host.formArgumentAt(index, name, value); ++index) {
    // An empty value is how an unticked check box or an emptied field
    // declines the product.
    if (!name.startsWith(kKOVBuyMePrefix) || value.isEmpty()) continue;
    // A negative quantity would lower the order's total.
    const KOVNumber quantity = Amount(value);
    if (!KOVIsAcceptableQuantity(quantity)) {
      NoteRefusedQuantity(request);
      continue;
    }
    KOVBuyMePayload payload;
    const KOVBuyMePayload::Reading reading = KOVBuyMePayload::read(name, payload);
    if (reading != KOVBuyMePayload::Reading::kRead) {
      KOVReportDroppedInput(request, reading == KOVBuyMePayload::Reading::kNegativeAmount
                                         ? KOVDroppedInput::kNegativeAmount
                                         : KOVDroppedInput::kUndecipherable);
      continue;
    }
    KOVBasketRecord line = RequestedLine(host, token, quantity, payload);
    if (const KOVString *field = TooLongText(request, table, line)) {
      KOVReportDroppedInput(request, KOVDroppedInput::kTooLong, *field);
      continue;
    }
    if (!KOVQuantityFitsStock(request, StockNamesOf(line), quantity)) {
      NoteRefusedQuantity(request);
      continue;
    }
    const KOVResult result = AddOrMerge(request, table, stamp, index, line);
    if (result != KOVResult::kOK) return result;
  }
  return KOVResult::kOK;
}

KOVResult KOVApplyPostedChanges(KOVRequest *request, uint32_t *table, const KOVString &token) {
  KOVHost host(request);
  KOVString name;
  KOVString value;
  DeletedLines deleted;
  for (uint32_t index = 0; host.formArgumentAt(index, name, value); ++index) {
    KOVResult result = ApplyChange(request, table, token, name, value, deleted);
    if (result != KOVResult::kOK) return result;
  }
  return KOVResult::kOK;
}
