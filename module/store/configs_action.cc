#include "store/configs_action.h"

#include "foundation/net/http_response_header.h"
#include "host/host_services.h"
#include "store/basket_tables.h"
#include "store/configuration_cache.h"
#include "store/configuration_store.h"
#include "store/request_session.h"
#include "store/selection_writer.h"

const char kKOVConfigsActionName[] = "ShoppingBasketConfigs";
const KOVString kConfigsHandleArgument("handle");

namespace {

// The handle's rows in field order; every configuration's rows in the host's
// order for an empty handle.
KOVResult SerializeRows(KOVRequest *request, uint32_t *table, const KOVString &handle,
                        KOVString &output) {
  KOVDatabase database(request);
  // A handle's text is served from the process's copy of the table's
  // generation when one is kept (configuration_cache.h).
  KOVString generation;
  const bool cached =
      handle.isNotEmpty() &&
      KOVReadConfigurationGeneration(request, table, generation) == KOVResult::kOK &&
      generation.isNotEmpty();
  KOVConfigurationCache &cache = KOVConfigurationCache::shared();
  if (cached) {
    if (auto kept = cache.find(generation, handle, KOVConfigurationCopy::kServedText)) {
      output.append(kept->front().second);
      return KOVResult::kOK;
    }
  }
  // A refused clear shows in the selection that follows.
  (void)database.clearSelection(table);
  KOVString selection;
  if (handle.isNotEmpty()) selection = KOVSelectEqualsOrdered(kFieldSBHandle, handle, kFieldName);
  KOVResult result = database.selectRecords(table, selection);
  if (result != KOVResult::kOK) return result;
  const uint32_t before = output.length();
  SerializeConfiguration(request, table, output);
  if (cached) {
    const KOVConfigurationRows served = {{0, output.substring(before, output.length() - before)}};
    (void)cache.insert(request, generation, handle, served, KOVConfigurationCopy::kServedText);
  }
  return result;
}

}  // namespace

KOVResult KOVShoppingBasketConfigsAction(KOVRequest *request, KOVString &output) {
  KOVString handle;
  if (!KOVHost(request).pageArgument(kConfigsHandleArgument, handle, KOVString())) {
    return KOVReportHandleNotFound(request);
  }
  KOVResult result = KOVBeginDatabaseSession(request, KOVReadActionDatabaseLogin(request));
  if (result != KOVResult::kOK) return result;
  uint32_t table = 0;
  if (KOVOpenTable(request, KOVTable::kConfigs, &table) != KOVResult::kOK) {
    result = KOVReportTableNotOpened(request);
  } else {
    result = SerializeRows(request, &table, handle, output);
    KOVCloseTable(request, &table);
  }
  KOVEndDatabaseSession(request);

  // Done last, since the header is built from the length of the finished body.
  output.insert(0, KOVPlainTextAnswerHeader(output.length()));
  return result;
}
