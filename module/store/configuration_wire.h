// The configuration on the wire: one line of TAB-separated values that the
// basket server's ShoppingBasketConfigs action sends and checkout pages on
// any server fetch.
#ifndef KOV_STORE_CONFIGURATION_WIRE_H
#define KOV_STORE_CONFIGURATION_WIRE_H

#include <cstdint>

#include "foundation/text/kov_string.h"
#include "host/kov_result.h"
#include "kov/module.h"
#include "store/basket_configuration.h"
#include "store/request_session.h"

// Overwrites all 74 fields from the text (missing items empty, items past
// the 74th ignored) and deciphers `pgpPassphrase`; a passphrase that does not
// decipher becomes empty. Cannot fail.
void ParseConfiguration(const KOVString &text, BasketConfiguration &configuration);

// The request address: the URL, "/" unless it ends with one, the registered
// ShoppingBasketConfigs name, then handle and the three login values, each
// percent-encoded (with "/", ":" and "~").
KOVString KOVConfigurationAddress(const KOVString &shoppingBasketURL, const KOVString &handle,
                                  const KOVDatabaseLogin &login);

// Asks the basket server for the configuration and parses the answer. kOK, or
// KOVResult::kInvalidParameter after the `shoppingBasketURL` error page when
// the server answers 404 (the record is then untouched). An unreachable
// server gives a record whose fields are all empty. `status`, when given,
// receives the answer's status code (0 when there was no answer), for a
// caller that must not go on with defaults.
KOVResult FetchConfiguration(KOVRequest *request, const KOVString &shoppingBasketURL,
                             const KOVString &handle, const KOVDatabaseLogin &login,
                             BasketConfiguration &configuration, int32_t *status = nullptr);

#endif  // KOV_STORE_CONFIGURATION_WIRE_H
