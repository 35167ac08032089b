/*
 * Describes the shop's tables as field arrays and opens, defines and fills them through the host's
 * database. KOVOpenOrDefineTable opens a table and, when it has no fields, passes the handle to
 * KOVDefineTable, which reopens it for definition, adds the fields and, for price rules, the
 * default rules, then opens it again for work. On success the handle is left open, and the caller
 * ends with KOVCloseTable. The decimal helpers at the end carry numbers in and out of the fields
 * as text.
 */
#include "store/basket_tables.h"

#include "host/host_services.h"
#include "host/tag_parameters.h"

// These texts are the column names of stored tables. KOVOpenOrDefineTable adds fields only to a
// table that has none, so changing a text here would not rename the column of an existing table.
const KOVString kFieldToken("Token");
const KOVString kFieldUniqueID("UniqueID");
const KOVString kFieldQuantity("Quantity");
const KOVString kFieldQuantityMultiplier("QuantityMultiplier");
const KOVString kFieldProductID("ProductID");
const KOVString kFieldName("Name");
const KOVString kFieldDescription("Description");
const KOVString kFieldPrice("Price");
const KOVString kFieldShipping("Shipping");
const KOVString kFieldQualifier1("Qualifier1");
const KOVString kFieldQualifier2("Qualifier2");
const KOVString kFieldQualifier3("Qualifier3");
const KOVString kFieldQualifier4("Qualifier4");
const KOVString kFieldQualifier5("Qualifier5");
const KOVString kFieldTaxRule("TaxRule");
const KOVString kFieldProductDB("ProductDB");
const KOVString kFieldInventoryFieldName("InventoryFieldName");
const KOVString kFieldProductIDFieldName("ProductIDFieldName");
const KOVString kFieldWeight("Weight");
const KOVString kFieldPriceRule("PriceRule");
const KOVString kFieldShippingRule("ShippingRule");

const KOVString kFieldSBHandle("SB Handle");
const KOVString kFieldValue("Value");

const KOVString kFieldSegmentCount("SegmentCount");
const KOVString kFieldScope("Scope");
const KOVString kFieldStartValue("StartValue");
const KOVString kFieldEndValue("EndValue");
const KOVString kFieldScale("Scale");
const KOVString kFieldStep("Step");
const KOVString kFieldScheme("Scheme");
const KOVString kFieldPriceBreak("PriceBreak");
const KOVString kFieldBaseCharge("BaseCharge");
const KOVString kFieldBaseChargeScale("BaseChargeScale");
const KOVString kFieldItemBaseCharge("ItemBaseCharge");
const KOVString kFieldItemBaseChargeScale("ItemBaseChargeScale");
const KOVString kFieldCharge("Charge");
const KOVString kFieldPercent("Percent");
const KOVString kFieldLocation("Location");
const KOVString kFieldNextRule("NextRule");
const KOVString kFieldSpareField1("SpareField1");
const KOVString kFieldSpareField2("SpareField2");
const KOVString kFieldSpareField3("SpareField3");
const KOVString kFieldSpareField4("SpareField4");
const KOVString kFieldSpareField5("SpareField5");

const KOVString kFieldOrderNumber("OrderNumber");
const KOVString kFieldOrderTime("OrderTime");
const KOVString kFieldProductList("ProductList");
const KOVString kFieldSubtotal("Subtotal");
const KOVString kFieldTax("Tax");
const KOVString kFieldTotal("Total");
const KOVString kFieldState("State");
const KOVString kFieldStateReason("StateReason");

// Stands in none of the field arrays below, so KOVDefineTable does not add it.
const KOVString kFieldRecordID("KOVIDFIELD");

namespace {

// Define mode is used only inside KOVDefineTable, while fields and default rules are added;
// callers get their handles in work mode.
constexpr uint32_t kModeDefine = 3;
constexpr uint32_t kModeWork = 2;

// Indexed by the numeric value of KOVTable, without a range check, so the order here must follow
// the order of the enumerators.
const KOVString kTableNames[] = {
    KOVString("__KOVDB__SB_Data__"),        KOVString("__KOVDB__SB_Configs__"),
    KOVString("__KOVDB__SB_Price_Rules__"), KOVString("__KOVDB__SB_Ship_Rules__"),
    KOVString("__KOVDB__SB_Tax_Rules__"),   KOVString("__KOVDB__SB_Orders__"),
};

const KOVString kContactWebmaster("Please contact the webmaster to report this problem.");
const KOVString kNotCreated("The database could not be created.");
const KOVString kNotOpened("The database could not be opened.");

// The order of an array is the order in which KOVDefineTable adds the columns. Each entry points
// to a name constant instead of copying it, so those constants must live as long as the arrays.
const KOVFieldDefinition kBasketFields[] = {
    {&kFieldToken, kKOVTypeKeyText25},
    {&kFieldUniqueID, kKOVTypeKeyText25},
    {&kFieldQuantity, kKOVTypeDecimal},
    {&kFieldQuantityMultiplier, kKOVTypeDecimal},
    {&kFieldProductID, kKOVTypeKeyText25},
    {&kFieldName, kKOVTypeText250},
    {&kFieldDescription, kKOVTypeText250},
    {&kFieldPrice, kKOVTypeDecimal},
    {&kFieldShipping, kKOVTypeDecimal},
    {&kFieldQualifier1, kKOVTypeText250},
    {&kFieldQualifier2, kKOVTypeText250},
    {&kFieldQualifier3, kKOVTypeText250},
    {&kFieldQualifier4, kKOVTypeText250},
    {&kFieldQualifier5, kKOVTypeText250},
    {&kFieldTaxRule, kKOVTypeText250},
    {&kFieldProductDB, kKOVTypeText250},
    {&kFieldInventoryFieldName, kKOVTypeText250},
    {&kFieldProductIDFieldName, kKOVTypeText250},
    {&kFieldWeight, kKOVTypeDecimal},
    {&kFieldPriceRule, kKOVTypeText250},
    {&kFieldShippingRule, kKOVTypeText250},
};

// Here Name is an integer key, the option's number (7001 for tokenStorageMethod), although the
// same constant names a text column in the basket and rule tables.
const KOVFieldDefinition kConfigFields[] = {
    {&kFieldSBHandle, kKOVTypeKeyText50},
    {&kFieldName, kKOVTypeKeyInteger},
    {&kFieldValue, kKOVTypeText250},
};

// The default rules set the nine fields up to Scheme and leave the spare fields unset.
const KOVFieldDefinition kPriceRuleFields[] = {
    {&kFieldName, kKOVTypeNameText50},  {&kFieldSegmentCount, kKOVTypeInteger},
    {&kFieldScope, kKOVTypeMemo},       {&kFieldStartValue, kKOVTypeMemo},
    {&kFieldEndValue, kKOVTypeMemo},    {&kFieldPriceBreak, kKOVTypeMemo},
    {&kFieldScale, kKOVTypeMemo},       {&kFieldStep, kKOVTypeMemo},
    {&kFieldScheme, kKOVTypeMemo},      {&kFieldSpareField1, kKOVTypeMemo},
    {&kFieldSpareField2, kKOVTypeMemo}, {&kFieldSpareField3, kKOVTypeMemo},
    {&kFieldSpareField4, kKOVTypeMemo}, {&kFieldSpareField5, kKOVTypeMemo},
};

const KOVFieldDefinition kShipRuleFields[] = {
    {&kFieldName, kKOVTypeNameText50},
    {&kFieldBaseCharge, kKOVTypeText250},
    {&kFieldBaseChargeScale, kKOVTypeText250},
    {&kFieldSegmentCount, kKOVTypeInteger},
    {&kFieldScope, kKOVTypeMemo},
    {&kFieldItemBaseCharge, kKOVTypeMemo},
    {&kFieldItemBaseChargeScale, kKOVTypeMemo},
    {&kFieldStartValue, kKOVTypeMemo},
    {&kFieldEndValue, kKOVTypeMemo},
    {&kFieldCharge, kKOVTypeMemo},
    {&kFieldScale, kKOVTypeMemo},
    {&kFieldStep, kKOVTypeMemo},
    {&kFieldScheme, kKOVTypeMemo},
    {&kFieldSpareField1, kKOVTypeMemo},
    {&kFieldSpareField2, kKOVTypeMemo},
    {&kFieldSpareField3, kKOVTypeMemo},
    {&kFieldSpareField4, kKOVTypeMemo},
    {&kFieldSpareField5, kKOVTypeMemo},
};

const KOVFieldDefinition kTaxRuleFields[] = {
    {&kFieldName, kKOVTypeNameText50},  {&kFieldSegmentCount, kKOVTypeInteger},
    {&kFieldScope, kKOVTypeMemo},       {&kFieldPercent, kKOVTypeMemo},
    {&kFieldLocation, kKOVTypeMemo},    {&kFieldNextRule, kKOVTypeMemo},
    {&kFieldSpareField1, kKOVTypeMemo}, {&kFieldSpareField2, kKOVTypeMemo},
    {&kFieldSpareField3, kKOVTypeMemo}, {&kFieldSpareField4, kKOVTypeMemo},
    {&kFieldSpareField5, kKOVTypeMemo},
};

// The order number is written after the row is added (it is made from the
// identifier the host gives the row), so it starts out unset: a unique field
// that began with one shared text would make two checkouts wait on each
// other.
const KOVFieldDefinition kOrderFields[] = {
    {&kFieldOrderNumber, kKOVTypeUniqueText25},
    {&kFieldToken, kKOVTypeKeyText25},
    {&kFieldOrderTime, kKOVTypeText25},
    {&kFieldProductList, kKOVTypeMemo},
    {&kFieldSubtotal, kKOVTypeDecimal},
    {&kFieldShipping, kKOVTypeDecimal},
    {&kFieldTax, kKOVTypeDecimal},
    {&kFieldTotal, kKOVTypeDecimal},
    {&kFieldState, kKOVTypeText25},
    {&kFieldStateReason, kKOVTypeText250},
};

// The length is deduced from the array itself, so a field added to an array is counted without a
// second number to keep in step.
template <uint32_t N>
const KOVFieldDefinition *FieldsOf(const KOVFieldDefinition (&fields)[N], uint32_t *count) {
  *count = N;
  return fields;
}

// A price rule a new price rule table starts with. A null price break is
// computed (see DefaultPriceBreak).
struct DefaultPriceRule {
  const char *name;
  const char *startValue;
  const char *priceBreak;
  const char *step;
};

const DefaultPriceRule kDefaultPriceRules[] = {
    {"buyOneGetOneFree", "2", "50", "2"},
    {"buyTwoGetOneFree", "3", "33.333333333333", "3"},
    {"buyThreeGetOneFree", "4", "25", "4"},
    {"buyOneGetAnotherAt25PercentOff", "2", "12.5", "2"},
    {"buyOneGetAnotherAt33PercentOff", "2", nullptr, "2"},
    {"buyOneGetAnotherAt50PercentOff", "2", "25", "2"},
};

// Half of 33 percent off the second item: computed, so that it reads as the
// decimal arithmetic of the rules engine gives it ("16.5").
KOVString DefaultPriceBreak(const DefaultPriceRule &rule) {
  if (rule.priceBreak != nullptr) return KOVString(rule.priceBreak);
  return (KOVNumber(33) / KOVNumber(2)).toText();
}

// Nine fields in order, stopping at the first refusal; the record is added
// only when all of them were set. A rule the host refuses is skipped.
void InsertDefaultPriceRule(const KOVDatabase &database, uint32_t *handle,
                            const DefaultPriceRule &rule) {
  if (database.createRecord(handle) != KOVResult::kOK) return;
  // Entry i here goes into entry i of the fields array below, so the two must change together. For
  // buyOneGetOneFree they give Scope "item", StartValue "2", EndValue "0", PriceBreak "50", Scale
  // "percent", Step "2" and Scheme "quantity".
  const KOVString texts[] = {KOVString("item"),    KOVString(rule.startValue),
                             KOVString("0"),       DefaultPriceBreak(rule),
                             KOVString("percent"), KOVString(rule.step),
                             KOVString("quantity")};
  const KOVString *fields[] = {&kFieldScope, &kFieldStartValue, &kFieldEndValue, &kFieldPriceBreak,
                               &kFieldScale, &kFieldStep,       &kFieldScheme};
  if (database.setText(handle, kFieldName, KOVString(rule.name)) != KOVResult::kOK) return;
  // Name and segment count stay out of the loop: the count is an integer field and needs
  // setSigned.
  if (database.setSigned(handle, kFieldSegmentCount, 1) != KOVResult::kOK) return;
  for (uint32_t i = 0; i < sizeof fields / sizeof fields[0]; ++i) {
    if (database.setText(handle, *fields[i], texts[i]) != KOVResult::kOK) return;
  }
  // A default rule the host refuses is skipped, as a refused field is.
  (void)database.addRecord(handle);
}

KOVResult AddField(const KOVDatabase &database, uint32_t *handle, const KOVFieldDefinition &field) {
  // Text of 250, integers and memos have host calls of their own; other type words, such as the
  // key, unique and decimal ones, are passed on unchanged.
  switch (field.typeWord) {
    case kKOVTypeText250:
      return database.addTextField(handle, *field.name, 250);
    case kKOVTypeInteger:
      return database.addIntegerField(handle, *field.name);
    case kKOVTypeMemo:
      return database.addMemoField(handle, *field.name);
    default:
      return database.addField(handle, *field.name, field.typeWord);
  }
}

}  // namespace

const KOVString &KOVTableName(KOVTable table) { return kTableNames[static_cast<int>(table)]; }

const KOVFieldDefinition *KOVTableFields(KOVTable table, uint32_t *count) {
  // A value outside these cases gives null with a count of zero, so a loop over the fields does
  // nothing. With no default label, a compiler can warn when a new enumerator has no case.
  switch (table) {
    case KOVTable::kBasket:
      return FieldsOf(kBasketFields, count);
    case KOVTable::kConfigs:
      return FieldsOf(kConfigFields, count);
    case KOVTable::kPriceRules:
      return FieldsOf(kPriceRuleFields, count);
    case KOVTable::kShipRules:
      return FieldsOf(kShipRuleFields, count);
    case KOVTable::kTaxRules:
      return FieldsOf(kTaxRuleFields, count);
    case KOVTable::kOrders:
      return FieldsOf(kOrderFields, count);
  }
  *count = 0;
  return nullptr;
}

KOVResult KOVOpenTable(KOVRequest *request, KOVTable table, uint32_t *handle) {
  return KOVDatabase(request).openTable(KOVTableName(table), handle, kModeWork);
}

void KOVCloseTable(KOVRequest *request, uint32_t *handle) {
  // A new KOVDatabase object will do, because the open table is tracked by the handle and not by
  // the object that opened it.
  KOVDatabase(request).closeTable(handle);
}

KOVResult KOVDefineTable(KOVRequest *request, KOVTable table, uint32_t *handle) {
  KOVDatabase database(request);
  const KOVString &name = KOVTableName(table);
  // KOVOpenOrDefineTable arrives here with the handle still open in work mode; it has to be
  // released before the next opening overwrites it.
  database.closeTable(handle);
  if (database.openTable(name, handle, kModeDefine) != KOVResult::kOK) {
    // When define mode is refused the table is opened as it stands, so kOK from here promises an
    // open table, not that this call added its fields.
    return database.openTable(name, handle, kModeWork);
  }
  uint32_t count = 0;
  const KOVFieldDefinition *fields = KOVTableFields(table, &count);
  for (uint32_t i = 0; i < count; ++i) {
    if (AddField(database, handle, fields[i]) != KOVResult::kOK) {
      // The table stays as far as it got; nothing is left open behind the
      // caller's back.
      database.closeTable(handle);
      KOVShowErrorPage(request, kNotCreated, kContactWebmaster);
      return KOVResult::kGeneral;
    }
  }
  // The rules go in after the last field, since each record sets nine of them. A refused rule does
  // not change the result. KOVOpenOrDefineTable gets here only for a table without fields, so a
  // default rule deleted later does not come back.
  if (table == KOVTable::kPriceRules) {
    for (const DefaultPriceRule &rule : kDefaultPriceRules) {
      InsertDefaultPriceRule(database, handle, rule);
    }
  }
  // The caller expects a work mode handle, as KOVOpenTable gives. If this last opening fails, its
  // code is returned without an error page, unlike a refused field above.
  database.closeTable(handle);
  return database.openTable(name, handle, kModeWork);
}

KOVResult KOVOpenOrDefineTable(KOVRequest *request, KOVTable table, uint32_t *handle) {
  KOVResult result = KOVOpenTable(request, table, handle);
  if (result != KOVResult::kOK) return result;
  // A field count of zero marks a table not yet defined. A failed opening has already returned
  // above and does not lead to a definition.
  if (KOVDatabase(request).fieldCount(handle) != 0) return KOVResult::kOK;
  return KOVDefineTable(request, table, handle);
}

// KOVOpenTable shows no page itself, so a caller that wants one reports the failure here. The
// result is kGeneral whatever code the opening gave.
KOVResult KOVReportTableNotOpened(KOVRequest *request) {
  KOVShowErrorPage(request, kNotOpened, kContactWebmaster);
  return KOVResult::kGeneral;
}

namespace {

// What a decimal field holds is read at this size.
constexpr int32_t kDecimalPrecision = 75;
// Both ways of parsing below use this same pair, so that a field reads alike through each
// overload.
constexpr int32_t kDecimalScale = 25;

KOVNumber DecimalFieldValue(bool given, const KOVString &text) {
  // A field that could not be fetched becomes the number of an empty text; the caller gets no
  // separate sign of the failure.
  if (!given) return KOVNumber(KOVString());
  return KOVNumber(kDecimalPrecision, kDecimalScale, text);
}

}  // namespace

KOVNumber KOVReadDecimalField(KOVRequest *request, uint32_t *handle, const KOVString &field) {
  KOVString text;
  const bool given = KOVDatabase(request).fetchText(handle, field, 32, text);
  return DecimalFieldValue(given, text);
}

// Serves a single read; a caller going through many fields can pass one scratch string to the
// overload below and reuse it.
KOVNumber KOVReadDecimalField(const KOVRecordReader &reader, uint32_t index) {
  KOVString text;
  return KOVReadDecimalField(reader, index, text);
}

KOVNumber KOVReadDecimalField(const KOVRecordReader &reader, uint32_t index, KOVString &scratch) {
  const char *bytes = nullptr;
  uint32_t length = 0;
  // The bytes may lie in scratch, so it must stay unchanged until assign has read them.
  if (!reader.view(index, scratch, &bytes, &length)) return DecimalFieldValue(false, scratch);
  // Parsed where the record holds it, as DecimalFieldValue parses a text.
  KOVNumber value(kDecimalPrecision, kDecimalScale);
  // The length is passed along, so the bytes need no terminating zero.
  value.assign(bytes, length);
  return value;
}

KOVResult KOVWriteDecimalField(KOVRequest *request, uint32_t *handle, const KOVString &field,
                               const KOVNumber &value) {
  // The number travels as decimal text and not through a double, so 0.1 does not become a nearby
  // binary fraction on the way.
  return KOVDatabase(request).setText(handle, field, value.toText());
}
