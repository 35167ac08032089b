#include "shop/basket_lines.h"

#include <set>
#include <string>

#include "foundation/text/string_list.h"
#include "foundation/text/text_conversions.h"
#include "foundation/time/serial_date.h"
#include "host/host_services.h"
#include "shop/buy_me_payload.h"
#include "shop/rule_segments.h"
#include "store/basket_tables.h"
#include "store/selection_writer.h"

const char kKOVDeleteItemControl[] = "kovSBDeleteItem";
const char kKOVDeleteRadioItemControl[] = "kovSBDeleteRadioItem";
const char kKOVModifiableQuantityControl[] = "kovSBModifiableQuantity";
const char kKOVControlSeparator[] = "---";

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

KOVResult AddLine(KOVRequest *request, uint32_t *table, const KOVString &token,
                  const KOVString &uniqueID, const KOVNumber &quantity,
                  const KOVBuyMePayload &payload) {
  KOVHost host(request);
  KOVString qualifiers[KOVBuyMePayload::kQualifierCount];
  for (uint32_t k = 0; k < KOVBuyMePayload::kQualifierCount; ++k) {
    const KOVString &argument = payload.field(KOVBuyMePayload::kQualifierArgument1 + k);
    // A qualifier the visitor did not post is stored empty.
    if (argument.isNotEmpty()) (void)host.formArgument(argument, qualifiers[k], KOVString());
  }
  KOVResult result = KOVDatabase(request).createRecord(table);
  if (result != KOVResult::kOK) return result;
  RecordWriter write(request, table);
  write.text(kFieldToken, token);
  write.text(kFieldUniqueID, uniqueID);
  write.number(kFieldQuantity, quantity);
  write.text(kFieldProductID, payload.field(KOVBuyMePayload::kProductID));
  write.text(kFieldName, payload.field(KOVBuyMePayload::kName));
  write.text(kFieldDescription, payload.field(KOVBuyMePayload::kDescription));
  write.number(kFieldPrice, PayloadNumber(payload, KOVBuyMePayload::kPrice, "0"));
  write.number(kFieldShipping, PayloadNumber(payload, KOVBuyMePayload::kShipping, "0"));
  write.number(kFieldQuantityMultiplier,
               PayloadNumber(payload, KOVBuyMePayload::kQuantityMultiplier, "1"));
  for (uint32_t k = 0; k < KOVBuyMePayload::kQualifierCount; ++k) {
    write.text(*QualifierField(k), qualifiers[k]);
  }
  write.text(kFieldTaxRule, payload.field(KOVBuyMePayload::kTaxRule));
  write.text(kFieldProductDB, payload.field(KOVBuyMePayload::kProductDB));
  write.text(kFieldInventoryFieldName, payload.field(KOVBuyMePayload::kInventoryFieldName));
  write.text(kFieldProductIDFieldName, payload.field(KOVBuyMePayload::kProductIDFieldName));
  write.number(kFieldWeight, PayloadNumber(payload, KOVBuyMePayload::kWeight, "0"));
  write.text(kFieldPriceRule, payload.field(KOVBuyMePayload::kPriceRule));
  write.text(kFieldShippingRule, payload.field(KOVBuyMePayload::kShippingRule));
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

namespace {

// The basket record's fields in the order the reader asks the host for them:
// the table's own order, which a host may resolve fastest.
enum BasketField : uint32_t {
  kTokenAt,
  kUniqueIDAt,
  kQuantityAt,
  kMultiplierAt,
  kProductIDAt,
  kNameAt,
  kDescriptionAt,
  kPriceAt,
  kShippingAt,
  kQualifier1At,  // and the four after it
  kTaxRuleAt = kQualifier1At + KOVBuyMePayload::kQualifierCount,
  kProductDBAt,
  kInventoryFieldNameAt,
  kProductIDFieldNameAt,
  kWeightAt,
  kPriceRuleAt,
  kShippingRuleAt,
  kRecordIDAt,
  kBasketFieldCount,
};

const KOVString *const kBasketFields[kBasketFieldCount] = {&kFieldToken,
                                                           &kFieldUniqueID,
                                                           &kFieldQuantity,
                                                           &kFieldQuantityMultiplier,
                                                           &kFieldProductID,
                                                           &kFieldName,
                                                           &kFieldDescription,
                                                           &kFieldPrice,
                                                           &kFieldShipping,
                                                           &kFieldQualifier1,
                                                           &kFieldQualifier2,
                                                           &kFieldQualifier3,
                                                           &kFieldQualifier4,
                                                           &kFieldQualifier5,
                                                           &kFieldTaxRule,
                                                           &kFieldProductDB,
                                                           &kFieldInventoryFieldName,
                                                           &kFieldProductIDFieldName,
                                                           &kFieldWeight,
                                                           &kFieldPriceRule,
                                                           &kFieldShippingRule,
                                                           &kFieldRecordID};

}  // namespace

KOVBasketRecordReader::KOVBasketRecordReader(KOVRequest *request)
    : reader_(request, kBasketFields, kBasketFieldCount) {}

// A refused one-call read is asked field by field.
void KOVBasketRecordReader::read(uint32_t *table) { (void)reader_.read(table); }

void KOVBasketRecordReader::fill(KOVBasketRecord &record, uint32_t fields) const {
  BasketLine &line = record.line;
  line.quantity = KOVReadDecimalField(reader_, kQuantityAt, number_);
  line.multiplier = KOVReadDecimalField(reader_, kMultiplierAt, number_);
  line.price = KOVReadDecimalField(reader_, kPriceAt, number_);
  line.shipping = KOVReadDecimalField(reader_, kShippingAt, number_);
  line.weight = KOVReadDecimalField(reader_, kWeightAt, number_);
  // A field the host does not give reads as empty, as the declaration says.
  (void)reader_.text(kPriceRuleAt, line.priceRule);
  (void)reader_.text(kShippingRuleAt, line.shippingRule);
  (void)reader_.text(kTaxRuleAt, line.taxRule);
  if (fields & kKOVReadToken) (void)reader_.text(kTokenAt, record.token);
  if (fields & kKOVReadUniqueID) (void)reader_.text(kUniqueIDAt, record.uniqueID);
  if (fields & kKOVReadProductID) (void)reader_.text(kProductIDAt, record.productID);
  if (fields & kKOVReadName) (void)reader_.text(kNameAt, record.name);
  if (fields & kKOVReadDescription) (void)reader_.text(kDescriptionAt, record.description);
  if (fields & kKOVReadQualifiers) {
    for (uint32_t k = 0; k < KOVBuyMePayload::kQualifierCount; ++k) {
      (void)reader_.text(kQualifier1At + k, record.qualifiers[k]);
    }
  }
  if (fields & kKOVReadProductDB) (void)reader_.text(kProductDBAt, record.productDB);
  if (fields & kKOVReadInventoryFields) {
    (void)reader_.text(kInventoryFieldNameAt, record.inventoryFieldName);
    (void)reader_.text(kProductIDFieldNameAt, record.productIDFieldName);
  }
  if (fields & kKOVReadRecordID) record.recordID = reader_.getSigned(kRecordIDAt);
}

void KOVReadBasketRecord(KOVRequest *request, uint32_t *table, KOVBasketRecord &record,
                         uint32_t fields) {
  KOVBasketRecordReader reader(request);
  reader.read(table);
  reader.fill(record, fields);
}

KOVString KOVLineStamp() {
  KOVString stamp = KOVSerialDate().serial().toText();
  stamp.append('.');
  return stamp;
}

KOVString KOVLineIdentifier(const KOVString &stamp, uint32_t index) {
  const KOVString digits = KOVUnsignedToText(index);
  KOVString identifier(stamp);
  if (identifier.length() + digits.length() > kKOVUniqueIDSize) {
    // Keep the closing "." of the stamp; cut fraction digits before it.
    const uint32_t keep = kKOVUniqueIDSize - digits.length();
    identifier.setLength(keep > 1 ? keep - 1 : 0);
    identifier.append('.');
  }
  identifier.append(digits);
  return identifier;
}

bool KOVIsAcceptableQuantity(const KOVNumber &quantity) {
  return quantity.hasValue() && quantity > Amount("0") &&
         quantity <= Amount(KOVUnsignedToText(kKOVMaximumQuantity));
}

KOVResult KOVAddPostedLines(KOVRequest *request, uint32_t *table, const KOVString &token,
                            const KOVString &stamp) {
  KOVHost host(request);
  KOVString name;
  KOVString value;
  for (uint32_t index = 0; host.formArgumentAt(index, name, value); ++index) {
    if (!name.startsWith(kKOVBuyMePrefix)) continue;
    // An empty value is how an unticked check box or an emptied field
    // declines the product; a negative one would lower the order's total.
    KOVNumber quantity = Amount(value);
    if (!KOVIsAcceptableQuantity(quantity)) {
      if (!value.isEmpty()) NoteRefusedQuantity(request);
      continue;
    }
    KOVBuyMePayload payload;
    if (!KOVBuyMePayload::fromInputName(name, payload)) continue;
    KOVString uniqueID;
    KOVResult result = FreeIdentifier(request, table, token, stamp, index, uniqueID);
    if (result != KOVResult::kOK) return result;
    result = AddLine(request, table, token, uniqueID, quantity, payload);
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
