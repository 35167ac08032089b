#include "store/configuration_store.h"

#include "foundation/text/text_conversions.h"
#include "host/host_services.h"
#include "host/record_reader.h"
#include "host/tag_parameters.h"
#include "store/basket_tables.h"
#include "store/selection_writer.h"

namespace {

KOVString SelectByHandle(const KOVString &handle) {
  return KOVSelectEquals(kFieldSBHandle, handle);
}

// A row's two fields, in one host call per row where the host offers it.
const KOVString *const kRowFields[] = {&kFieldName, &kFieldValue};
constexpr uint32_t kRowName = 0;
constexpr uint32_t kRowValue = 1;

// Selects the rows and fills the record from every one of them, in their
// order. The selection's result.
KOVResult FillFromRows(KOVRequest *request, uint32_t *table, const KOVString &selection,
                       BasketConfiguration &configuration) {
  KOVDatabase database(request);
  // A refused clear shows in the selection that follows.
  (void)database.clearSelection(table);
  KOVResult result = database.selectRecords(table, selection);
  if (result != KOVResult::kOK) return result;
  KOVRecordReader row(request, kRowFields, sizeof kRowFields / sizeof kRowFields[0]);
  KOVString value;  // one string for every row: most values are empty, or alike
  for (KOVResult moved = database.moveFirst(table); moved == KOVResult::kOK;
       moved = database.moveNext(table)) {
    (void)row.read(table);             // a host without the one-call read is asked field by field
    (void)row.text(kRowValue, value);  // a value the host does not give reads as empty
    configuration.SetField(static_cast<uint32_t>(row.getSigned(kRowName)), value);
  }
  return KOVResult::kOK;
}

// Adds the row (handle, number, text); 0 or the code of the first failing step.
KOVResult AddRow(const KOVDatabase &database, uint32_t *table, const KOVString &handle,
                 uint32_t number, const KOVString &text) {
  KOVResult result = database.createRecord(table);
  if (result == KOVResult::kOK) result = database.setText(table, kFieldSBHandle, handle);
  if (result == KOVResult::kOK)
    result = database.setSigned(table, kFieldName, static_cast<int32_t>(number));
  if (result == KOVResult::kOK) result = database.setText(table, kFieldValue, text);
  if (result == KOVResult::kOK) result = database.addRecord(table);
  return result;
}

}  // namespace

KOVResult KOVReportHandleNotFound(KOVRequest *request) {
  KOVShowErrorPage(request, "The shopping basket handle could not be found.",
                   "Please specify a shopping basket handle with which to work.");
  return KOVResult::kNotFound;
}

KOVResult LoadConfiguration(KOVRequest *request, const KOVString &handle,
                            BasketConfiguration &configuration) {
  uint32_t table = 0;
  // Defining on first use lets a basket page on an empty database go on
  // with the default configuration instead of selecting on a table that
  // has no fields.
  KOVResult opened = KOVOpenOrDefineTable(request, KOVTable::kConfigs, &table);
  if (opened == KOVResult::kGeneral) return opened;  // error page shown
  if (opened != KOVResult::kOK) return KOVReportTableNotOpened(request);
  KOVDatabase database(request);
  KOVResult result = FillFromRows(
      request, &table, handle.isEmpty() ? KOVString() : SelectByHandle(handle), configuration);
  database.closeTable(&table);
  return result;
}

KOVResult LoadConfiguration(KOVRequest *request, uint32_t *table, const KOVString &handle,
                            BasketConfiguration &configuration) {
  if (handle.isEmpty()) return KOVReportHandleNotFound(request);
  return FillFromRows(request, table, SelectByHandle(handle), configuration);
}

KOVResult StoreConfigurationField(KOVRequest *request, uint32_t *table, const KOVString &handle,
                                  uint32_t number, const KOVString &text) {
  KOVDatabase database(request);
  // A refused clear shows in the selection that follows.
  (void)database.clearSelection(table);
  KOVResult result = database.selectRecords(
      table, KOVSelectBoth(kFieldSBHandle, handle, kFieldName, KOVUnsignedToText(number)));
  if (result != KOVResult::kOK) return result;
  if (database.moveFirst(table) == KOVResult::kOK) {
    result = database.setText(table, kFieldValue, text);
    if (result == KOVResult::kOK) result = database.updateRecord(table);
    return result;
  }
  return AddRow(database, table, handle, number, text);
}

KOVResult CreateConfiguration(KOVRequest *request, uint32_t *table, const KOVString &handle) {
  if (handle.isEmpty()) return KOVResult::kOK;
  KOVDatabase database(request);
  // A refused clear shows in the selection that follows.
  (void)database.clearSelection(table);
  KOVResult result = database.selectRecords(table, SelectByHandle(handle));
  if (result != KOVResult::kOK) return result;
  if (database.moveFirst(table) == KOVResult::kOK)
    return KOVResult::kOK;  // the handle exists already
  return AddRow(database, table, handle, BasketConfiguration::kFirstNumber, handle);
}

void SerializeConfiguration(KOVRequest *request, uint32_t *table, KOVString &output) {
  KOVDatabase database(request);
  KOVRecordReader row(request, kRowFields, sizeof kRowFields / sizeof kRowFields[0]);
  uint32_t position = BasketConfiguration::kFirstNumber;
  for (KOVResult moved = database.moveFirst(table); moved == KOVResult::kOK;
       moved = database.moveNext(table)) {
    (void)row.read(table);  // a host without the one-call read is asked field by field
    uint32_t number = static_cast<uint32_t>(row.getSigned(kRowName));
    // Padding stops at the last field: a stray number far beyond it must not
    // make the answer gigabytes long (the reader ignores items past it).
    for (; position < number && position <= BasketConfiguration::kLastNumber; ++position) {
      output.append('\t');
    }
    output.append(row.text(kRowValue)).append('\t');
    ++position;
  }
}
