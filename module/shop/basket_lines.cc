#include "shop/basket_lines.h"

#include "foundation/text/text_conversions.h"
#include "foundation/time/serial_date.h"
#include "host/host_services.h"
#include "shop/buy_me_payload.h"
#include "shop/rule_segments.h"
#include "store/basket_tables.h"

// ApplyChange tests these names as prefixes. Neither delete name begins with the other, so the
// order of its tests does not matter.
const char kKOVDeleteItemControl[] = "kovSBDeleteItem";
const char kKOVDeleteRadioItemControl[] = "kovSBDeleteRadioItem";
const char kKOVModifiableQuantityControl[] = "kovSBModifiableQuantity";
const char kKOVControlSeparator[] = "---";

namespace {

// The basket record's fields in the order the reader asks the host for them:
// the table's own order, which a host may resolve fastest.
enum BasketField : uint32_t {
  // These values are positions in kBasketFields and are what the reader is asked by, so a new
  // field must go into both at the same place.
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
  // The qualifiers take positions 9 to 13, so this is 9 + 5 = 14. kQualifier1At + k reaches each
  // of them in fill().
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

// The compiler refuses too many entries, but too few would leave null pointers at the end, and two
// swapped entries would go unnoticed and fill the wrong members. Holding addresses also means the
// table does not depend on when the field name strings are constructed.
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

// Works from what read() took and does not move the table, so it can run twice for one record: the
// basket pass first fills the fields its template uses, then the rest if the template needs the
// classic expansion.
void KOVBasketRecordReader::fill(KOVBasketRecord &record, uint32_t fields) const {
  BasketLine &line = record.line;
  // The five numbers pass through number_ one after another. This const method therefore changes
  // shared state, and one reader must not fill from two threads at once.
  line.quantity = KOVReadDecimalField(reader_, kQuantityAt, number_);
  line.multiplier = KOVReadDecimalField(reader_, kMultiplierAt, number_);
  line.price = KOVReadDecimalField(reader_, kPriceAt, number_);
  line.shipping = KOVReadDecimalField(reader_, kShippingAt, number_);
  line.weight = KOVReadDecimalField(reader_, kWeightAt, number_);
  // A field the host does not give reads as empty, as the declaration says.
  (void)reader_.text(kPriceRuleAt, line.priceRule);
  (void)reader_.text(kShippingRuleAt, line.shippingRule);
  (void)reader_.text(kTaxRuleAt, line.taxRule);
  // From here each bit of `fields` decides. A value of 10, for example, is 2 + 8 and copies only
  // the unique ID and the name.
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

// Builds a reader for a single record; a loop over lines should keep its own KOVBasketRecordReader
// instead.
void KOVReadBasketRecord(KOVRequest *request, uint32_t *table, KOVBasketRecord &record,
                         uint32_t fields) {
  KOVBasketRecordReader reader(request);
  reader.read(table);
  reader.fill(record, fields);
}

KOVString KOVLineStamp() {
  KOVString stamp = KOVSerialDate().serial().toText();
  // The dot keeps stamp and index apart. Without it, "45000.5" with index 12 and "45000.51" with
  // index 2 would both give "45000.512".
  stamp.append('.');
  return stamp;
}

KOVString KOVLineIdentifier(const KOVString &stamp, uint32_t index) {
  const KOVString digits = KOVUnsignedToText(index);
  KOVString identifier(stamp);
  // A 24-byte stamp with index 12 would need 26 bytes. Then keep is 23, the stamp is cut to 22
  // bytes, the dot makes 23 and the digits 25, so one fraction digit is lost. An index has at most
  // ten digits, so the subtraction cannot go below zero.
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
  const auto amount = [](const KOVString &text) {
    return KOVNumber(kRulePrecision, kRuleScale, text);
  };
  return quantity.hasValue() && quantity > amount("0") &&
         quantity <= amount(KOVUnsignedToText(kKOVMaximumQuantity));
}
