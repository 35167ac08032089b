// What the checkout side shares when it asks a basket server for something
// over HTTP: the address of an action, its percent-encoded arguments, and
// how a "no such page" answer is recognised and reported.
#ifndef KOV_STORE_BASKET_SERVER_REQUEST_H
#define KOV_STORE_BASKET_SERVER_REQUEST_H

#include <cstdint>

#include "foundation/net/http_request.h"
#include "foundation/text/kov_string.h"
#include "host/kov_result.h"
#include "kov/module.h"

// The URL with "/" appended unless it ends with one, then the action name.
KOVString KOVBasketServerActionAddress(const KOVString &shoppingBasketURL,
                                       const KOVString &actionName);

// Appends the separator ('?' before the first argument, '&' before the
// others), the name, "=" and the value without its CR and LF bytes,
// percent-encoded with "/", ":" and "~" included, so that no value can end
// its argument or the request line.
void KOVAppendAddressArgument(KOVString &address, char separator, const KOVString &name,
                              const KOVString &value);

// The status of an answer that carries what was asked for.
constexpr int32_t kKOVHTTPStatusOK = 200;

// The answer carried the status 404 (read from its status line).
bool KOVIsNotFoundAnswer(const KOVHTTPRequest &request);

// Shows "The \"shoppingBasketURL\" parameter value is invalid." / "Please set
// the \"shoppingBasketURL\" parameter equal to a valid URL." and returns
// KOVResult::kInvalidParameter.
KOVResult KOVReportInvalidBasketURL(KOVRequest *request);

#endif  // KOV_STORE_BASKET_SERVER_REQUEST_H
