/*
 * Deletes a configuration's rows, whole or for one option section, in two passes: the identifiers
 * of the matching records are collected from a selection first, and the records are deleted by
 * identifier afterwards. Between the passes the configuration generation is changed, once and only
 * when something is to be deleted. Resetting the configuration section deletes the configuration
 * and then creates it again.
 */
#include "admin/configuration_commands.h"

#include <vector>

#include "host/host_services.h"
#include "store/basket_tables.h"
#include "store/configuration_store.h"
#include "store/selection_writer.h"

namespace {

// The record identifiers of the handle's rows whose field number lies in
// [first, last]. 0 or the code of the first failing step; on a failure
// `identifiers` must not be used.
KOVResult CollectRows(const KOVDatabase &database, uint32_t *table, const KOVString &handle,
                      uint32_t first, uint32_t last, std::vector<int32_t> &identifiers) {
  KOVResult result = database.clearSelection(table);
  if (result == KOVResult::kOK)
    result = database.selectRecords(table, KOVSelectEquals(kFieldSBHandle, handle));
  if (result != KOVResult::kOK) return result;
  for (KOVResult moved = database.moveFirst(table); moved == KOVResult::kOK;
       moved = database.moveNext(table)) {
    int32_t number = 0;
    int32_t identifier = 0;
    result = database.readSigned(table, kFieldName, &number);
    if (result == KOVResult::kOK) result = database.readSigned(table, kFieldRecordID, &identifier);
    if (result != KOVResult::kOK) return result;
    // A negative stored number wraps to a large unsigned one, -1 to 4294967295, so it lies outside
    // a range such as 7001 to 7002 but inside the 0 to UINT32_MAX of a whole configuration.
    const uint32_t unsignedNumber = static_cast<uint32_t>(number);
    if (unsignedNumber >= first && unsignedNumber <= last) identifiers.push_back(identifier);
  }
  return KOVResult::kOK;
}

KOVResult DeleteRows(KOVRequest *request, uint32_t *table, const KOVString &handle, uint32_t first,
                     uint32_t last) {
  KOVDatabase database(request);
  std::vector<int32_t> identifiers;
  KOVResult result = CollectRows(database, table, handle, first, last, identifiers);
  if (result != KOVResult::kOK) return result;
  // The generation before the rows: a change never lands without it.
  if (!identifiers.empty()) result = KOVChangeConfigurationGeneration(request, table);
  if (result != KOVResult::kOK) return result;
  // A failure here leaves the earlier records of the list deleted and the generation already
  // changed.
  for (int32_t identifier : identifiers) {
    result = database.deleteRecord(table, static_cast<uint32_t>(identifier));
    if (result != KOVResult::kOK) return result;
  }
  return KOVResult::kOK;
}

}  // namespace

KOVResult KOVDeleteConfiguration(KOVRequest *request, uint32_t *table, const KOVString &handle) {
  // Refused before the table is touched; the selection would otherwise look for rows whose handle
  // is empty.
  if (handle.isEmpty()) return KOVReportHandleNotFound(request);
  return DeleteRows(request, table, handle, 0, UINT32_MAX);
}

KOVResult KOVResetOptionSection(KOVRequest *request, uint32_t *table,
                                const KOVOptionSection &section, const KOVString &handle) {
  if (section.name == kSectionConfiguration) {
    KOVResult result = KOVDeleteConfiguration(request, table, handle);
    if (result != KOVResult::kOK) return result;
    return CreateConfiguration(request, table, handle);
  }
  // An inverted range marks a section without numbers, which counts as already reset.
  if (section.firstNumber > section.lastNumber) return KOVResult::kOK;
  return DeleteRows(request, table, handle, section.firstNumber, section.lastNumber);
}
