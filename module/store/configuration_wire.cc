#include "store/configuration_wire.h"

#include "foundation/crypto/stored_value_cipher.h"
#include "foundation/net/http_request.h"
#include "foundation/text/string_list.h"
#include "host/action_names.h"
#include "store/basket_server_request.h"
#include "store/configs_action.h"

namespace {

const KOVString kTab("\t");

}  // namespace

void ParseConfiguration(const KOVString &text, BasketConfiguration &configuration) {
  KOVStringList items(text, kTab);
  for (uint32_t i = 0; i < BasketConfiguration::kFieldCount; ++i) {
    // An empty item still takes its place: "a", TAB, TAB, "b" fills field 0 with "a", empties
    // field 1 and fills field 2 with "b".
    configuration.field(i) = items.item(i);
  }
  // The loop has just stored the enciphered text here, so this must follow it and run once per
  // parse.
  configuration.pgpPassphrase = KOVDecipherValue(configuration.pgpPassphrase);
}

KOVString KOVConfigurationAddress(const KOVString &shoppingBasketURL, const KOVString &handle,
                                  const KOVDatabaseLogin &login) {
  KOVString address = KOVBasketServerActionAddress(
      shoppingBasketURL, KOVRegisteredActionName(KOVAction::kShoppingBasketConfigs));
  KOVAppendAddressArgument(address, '?', kConfigsHandleArgument, handle);
  KOVAppendAddressArgument(address, '&', kParameterODBCDataSource.string(), login.dataSource);
  KOVAppendAddressArgument(address, '&', kParameterODBCUsername.string(), login.username);
  KOVAppendAddressArgument(address, '&', kParameterODBCPassword.string(), login.password);
  return address;
}

KOVResult FetchConfiguration(KOVRequest *request, const KOVString &shoppingBasketURL,
                             const KOVString &handle, const KOVDatabaseLogin &login,
                             BasketConfiguration &configuration, int32_t *status) {
  KOVHTTPRequest http;
  http.setURL(KOVConfigurationAddress(shoppingBasketURL, handle, login));
  http.setMethod(KOVHTTPRequest::kGet);
  // A host that cannot be resolved leaves status 0 and no body, as an
  // answer that never came does.
  (void)http.perform(true);
  if (status != nullptr) *status = http.statusCode();
  if (KOVIsNotFoundAnswer(http)) return KOVReportInvalidBasketURL(request);
  ParseConfiguration(http.responseBody(), configuration);
  return KOVResult::kOK;
}
