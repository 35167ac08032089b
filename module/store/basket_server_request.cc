/*
 * Builds the address of a basket server action and reports a bad one. KOVBasketServerActionAddress
 * gives the start, then KOVAppendAddressArgument adds arguments in the caller's order; it encodes
 * the value but not the name, which must already be fit for an address.
 */
#include "store/basket_server_request.h"

#include "foundation/net/url_encoding.h"
#include "host/tag_parameters.h"

KOVString KOVBasketServerActionAddress(const KOVString &shoppingBasketURL,
                                       const KOVString &actionName) {
  // A URL ending in "/shop" and one ending in "/shop/" give the same address.
  KOVString address(shoppingBasketURL);
  if (!address.endsWith("/")) address.append('/');
  address.append(actionName);
  return address;
}

void KOVAppendAddressArgument(KOVString &address, char separator, const KOVString &name,
                              const KOVString &value) {
  address.append(separator);
  KOVString encoded(value);
  // Percent-encoding keeps line breaks as they are; in a request line they
  // would end it.
  encoded.replaceAll("\r", KOVString(), 0);
  encoded.replaceAll("\n", KOVString(), 0);
  KOVPercentEncode(encoded, true);
  address.append(name).append('=').append(encoded);
}

bool KOVIsNotFoundAnswer(const KOVHTTPRequest &request) { return request.statusCode() == 404; }

KOVResult KOVReportInvalidBasketURL(KOVRequest *request) {
  KOVShowErrorPage(request, "The \"shoppingBasketURL\" parameter value is invalid.",
                   "Please set the \"shoppingBasketURL\" parameter equal to a valid URL.");
  return KOVResult::kInvalidParameter;
}
