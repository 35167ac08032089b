#include "store/configuration_store.h"

#include <atomic>
#include <memory>

#include "foundation/crypto/system_random.h"
#include "foundation/text/text_conversions.h"
#include "foundation/time/date_time.h"
#include "host/host_services.h"
#include "host/record_reader.h"
#include "host/tag_parameters.h"
#include "store/basket_tables.h"
#include "store/configuration_cache.h"
#include "store/selection_writer.h"

namespace {

KOVString SelectByHandle(const KOVString &handle) {
  return KOVSelectEquals(kFieldSBHandle, handle);
}

// A row's two fields, in one host call per row where the host offers it.
const KOVString *const kRowFields[] = {&kFieldName, &kFieldValue};
constexpr uint32_t kRowName = 0;
constexpr uint32_t kRowValue = 1;
// The same and the handle, to tell the generation row from the others.
const KOVString *const kSerializedFields[] = {&kFieldName, &kFieldValue, &kFieldSBHandle};
constexpr uint32_t kRowHandle = 2;

// Selects the rows and fills the record from every one of them, in their
// order; `rows` (may be null) gets each row as read. The selection's result.
KOVResult FillFromRows(KOVRequest *request, uint32_t *table, const KOVString &selection,
                       BasketConfiguration &configuration, KOVConfigurationRows *rows = nullptr) {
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
    const auto number = static_cast<uint32_t>(row.getSigned(kRowName));
    configuration.SetField(number, value);
    if (rows != nullptr) rows->emplace_back(number, value);
  }
  return KOVResult::kOK;
}

KOVString SelectGeneration() {
  return KOVSelectEquals(kFieldName, KOVUnsignedToText(kKOVConfigurationGenerationNumber));
}

}  // namespace

KOVResult KOVReadConfigurationGeneration(KOVRequest *request, uint32_t *table,
                                         KOVString &generation) {
  KOVDatabase database(request);
  // A refused clear shows in the selection that follows.
  (void)database.clearSelection(table);
  KOVResult result = database.selectRecords(table, SelectGeneration());
  if (result != KOVResult::kOK) return result;
  KOVRecordReader row(request, kRowFields, sizeof kRowFields / sizeof kRowFields[0]);
  KOVString value;
  for (KOVResult moved = database.moveFirst(table); moved == KOVResult::kOK;
       moved = database.moveNext(table)) {
    (void)row.read(table);             // a host without the one-call read is asked field by field
    (void)row.text(kRowValue, value);  // a value the host does not give reads as empty
    if (generation.isNotEmpty()) generation.append('|');
    generation.append(value);
  }
  return KOVResult::kOK;
}

namespace {

// 128 random bits in hex; should the source fail, the clock and a count
// stand in (the text must only differ from the ones before it).
KOVString NewGeneration() {
  unsigned char bytes[16] = {};
  KOVString text;
  if (KOVFillFromSystemRandom(bytes, sizeof bytes) == sizeof bytes) {
    static const char kHex[] = "0123456789abcdef";
    for (unsigned char byte : bytes) text.append(kHex[byte >> 4]).append(kHex[byte & 15]);
    return text;
  }
  static std::atomic<uint32_t> count{0};
  const KOVDateTime now = KOVDateTime::now();
  text.append(KOVUnsignedToText(now.dayNumber())).append('.');
  text.append(KOVUnsignedToText(now.secondsOfDay())).append('.');
  text.append(KOVUnsignedToText(++count));
  return text;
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
  KOVConfigurationCache &cache = KOVConfigurationCache::shared();
  // One row read instead of the configuration's rows when a copy of this
  // generation is kept.
  KOVString generation;
  const bool cached =
      handle.isNotEmpty() &&
      KOVReadConfigurationGeneration(request, &table, generation) == KOVResult::kOK &&
      generation.isNotEmpty();
  if (cached) {
    if (std::shared_ptr<const KOVConfigurationRows> kept = cache.find(generation, handle)) {
      for (const auto &row : *kept) configuration.SetField(row.first, row.second);
      database.closeTable(&table);
      return KOVResult::kOK;
    }
  }
  KOVConfigurationRows rows;
  KOVResult result =
      FillFromRows(request, &table, handle.isEmpty() ? KOVString() : SelectByHandle(handle),
                   configuration, cached ? &rows : nullptr);
  database.closeTable(&table);
  if (cached && result == KOVResult::kOK) (void)cache.insert(request, generation, handle, rows);
  return result;
}

KOVResult KOVChangeConfigurationGeneration(KOVRequest *request, uint32_t *table) {
  KOVConfigurationCache &cache = KOVConfigurationCache::shared();
  // Once per session: one new generation covers all of its changes.
  if (cache.wroteGeneration(request)) return KOVResult::kOK;
  KOVDatabase database(request);
  const KOVString generation = NewGeneration();
  // Held before it is written: a copy read under it in this session could
  // be of changes that are never committed.
  cache.hold(request, generation);
  // A refused clear shows in the selection that follows.
  (void)database.clearSelection(table);
  KOVResult result = database.selectRecords(table, SelectGeneration());
  if (result != KOVResult::kOK) return result;
  bool found = false;
  for (KOVResult moved = database.moveFirst(table); moved == KOVResult::kOK;
       moved = database.moveNext(table)) {
    found = true;
    result = database.setText(table, kFieldValue, generation);
    if (result == KOVResult::kOK) result = database.updateRecord(table);
    if (result != KOVResult::kOK) return result;
  }
  // A row the host could not reach reads as none: a second row is then
  // added, which the reading joins in.
  if (!found)
    result = AddRow(database, table, KOVString(), kKOVConfigurationGenerationNumber, generation);
  if (result == KOVResult::kOK) cache.noteWritten(request);
  return result;
}

KOVResult LoadConfiguration(KOVRequest *request, uint32_t *table, const KOVString &handle,
                            BasketConfiguration &configuration) {
  if (handle.isEmpty()) return KOVReportHandleNotFound(request);
  return FillFromRows(request, table, SelectByHandle(handle), configuration);
}

KOVResult StoreConfigurationField(KOVRequest *request, uint32_t *table, const KOVString &handle,
                                  uint32_t number, const KOVString &text) {
  // The generation first: a change never lands without it.
  KOVResult result = KOVChangeConfigurationGeneration(request, table);
  if (result != KOVResult::kOK) return result;
  KOVDatabase database(request);
  // A refused clear shows in the selection that follows.
  (void)database.clearSelection(table);
  result = database.selectRecords(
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
  // The generation first: a change never lands without it.
  result = KOVChangeConfigurationGeneration(request, table);
  if (result != KOVResult::kOK) return result;
  return AddRow(database, table, handle, BasketConfiguration::kFirstNumber, handle);
}

void SerializeConfiguration(KOVRequest *request, uint32_t *table, KOVString &output) {
  KOVDatabase database(request);
  KOVRecordReader row(request, kSerializedFields,
                      sizeof kSerializedFields / sizeof kSerializedFields[0]);
  uint32_t position = BasketConfiguration::kFirstNumber;
  for (KOVResult moved = database.moveFirst(table); moved == KOVResult::kOK;
       moved = database.moveNext(table)) {
    (void)row.read(table);  // a host without the one-call read is asked field by field
    uint32_t number = static_cast<uint32_t>(row.getSigned(kRowName));
    // The generation row (no handle) is the cache's, not a configuration's.
    if (number == kKOVConfigurationGenerationNumber && row.text(kRowHandle).isEmpty()) continue;
    // Padding stops at the last field: a stray number far beyond it must not
    // make the answer gigabytes long (the reader ignores items past it).
    for (; position < number && position <= BasketConfiguration::kLastNumber; ++position) {
      output.append('\t');
    }
    output.append(row.text(kRowValue)).append('\t');
    ++position;
  }
}
