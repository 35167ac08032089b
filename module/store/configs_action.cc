#include "store/configs_action.h"

#include "foundation/http_response_header.h"
#include "host/host_services.h"
#include "store/basket_tables.h"
#include "store/configuration_store.h"
#include "store/database_session.h"
#include "store/selection_text.h"

const KOVString kConfigsHandleArgument("handle");

namespace {

// The handle's rows in field order; every configuration's rows in the host's
// order for an empty handle.
uint32_t SerializeRows(KOVRequest *request, uint32_t *table, const KOVString &handle,
                       KOVString &output) {
  KOVDatabase database(request);
  database.clearSelection(table);
  KOVString selection;
  if (handle.isNotEmpty()) selection = KOVSelectEqualsOrdered(kFieldSBHandle, handle, kFieldName);
  uint32_t result = database.selectRecords(table, selection);
  if (result == 0) SerializeConfiguration(request, table, output);
  return result;
}

}  // namespace

uint32_t KOVShoppingBasketConfigsAction(KOVRequest *request, KOVString &output) {
  KOVString handle;
  if (!KOVHost(request).pageArgument(kConfigsHandleArgument, handle, KOVString())) {
    return KOVReportHandleNotFound(request);
  }
  uint32_t result = KOVBeginDatabaseSession(request, KOVReadActionDatabaseLogin(request));
  if (result != 0) return result;
  uint32_t table = 0;
  if (KOVOpenTable(request, KOVTable::kConfigs, &table) != 0) {
    result = KOVReportTableNotOpened(request);
  } else {
    result = SerializeRows(request, &table, handle, output);
    KOVCloseTable(request, &table);
  }
  KOVEndDatabaseSession(request);

  output.insert(0, KOVPlainTextAnswerHeader(output.length()));
  return result;
}
