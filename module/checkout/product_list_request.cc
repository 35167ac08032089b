/*
 * Asks a basket server for a product list and takes the answer apart. FetchProductList puts the
 * arguments into the address, posts the item template as a form field, and copies status, body and
 * checked headers into the answer. KOVSplitProductList then divides the body into lines and
 * totals. Callers must look at the status first, since a kOK result only means that the server did
 * not answer 404.
 */
#include "checkout/product_list_request.h"

#include "checkout/customer_location.h"
#include "foundation/net/http_request.h"
#include "foundation/text/string_list.h"
#include "host/tag_parameters.h"
#include "shop/basket_digest.h"
#include "store/basket_server_request.h"
#include "store/order_ledger.h"
#include "store/request_session.h"
#include "store/visitor_token.h"

namespace {

const KOVHashedString kRuleParameters[] = {
    {"priceRule", KOVHashedString::kIgnoreCase},
    {"shippingRule", KOVHashedString::kIgnoreCase},
    {"taxRule", KOVHashedString::kIgnoreCase},
};
const KOVHashedString kCustomerLocationParameter("customerLocation", KOVHashedString::kIgnoreCase);
const char kDoInventoryArgument[] = "doInventory";
const char kTemplateField[] = "template";
const char kBlankLine[] = "\r\n\r\n";

// A flag header of a basket server's answer: set when it says "yes".
bool HeaderSaysYes(const KOVHTTPRequest &http, const char *name) {
  KOVString value;
  return http.responseField(name, value) && value.equalsIgnoringCase("yes");
}

// What a basket server sends as a digest goes into the page: hex digits only.
bool IsDigest(const KOVString &text) {
  // An overlong digest is refused whole, not cut, and then counts as no digest.
  if (text.isEmpty() || text.length() > 128) return false;
  for (uint32_t i = 0; i < text.length(); ++i) {
    const char c = text.at(i);
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
      return false;
    }
  }
  return true;
}

}  // namespace

KOVResult FetchProductList(KOVRequest *request, KOVAction action,
                           const KOVString &shoppingBasketURL, const KOVString &token,
                           const CustomerFieldNames &names, const KOVString &itemTemplate,
                           const KOVString *inventory, const KOVString *basketDigest,
                           KOVProductListAnswer &answer) {
  const KOVDatabaseLogin login = KOVReadTagDatabaseLogin(request);
  KOVString address =
      KOVBasketServerActionAddress(shoppingBasketURL, KOVRegisteredActionName(action));
  // The token is one the store accepts: letters, digits, "-", "_" and ".".
  address.append('?').append(kTokenName).append('=').append(token);
  KOVAppendAddressArgument(address, '&', kParameterODBCDataSource.string(), login.dataSource);
  KOVAppendAddressArgument(address, '&', kParameterODBCUsername.string(), login.username);
  KOVAppendAddressArgument(address, '&', kParameterODBCPassword.string(), login.password);
  if (inventory != nullptr) {
    KOVAppendAddressArgument(address, '&', kDoInventoryArgument, *inventory);
  }
  if (basketDigest != nullptr && basketDigest->isNotEmpty()) {
    KOVAppendAddressArgument(address, '&', kKOVBasketDigestArgument, *basketDigest);
  }
  for (const KOVHashedString &parameter : kRuleParameters) {
    KOVAppendAddressArgument(address, '&', parameter.string(),
                             KOVOptionalParameter(request, parameter));
  }
  KOVAppendAddressArgument(
      address, '&', kCustomerLocationParameter.string(),
      KOVCustomerLocation(request, KOVOptionalParameter(request, kCustomerLocationParameter),
                          names));
  // An HTTP request line ends at its first line break, so none may stay in the address, whichever
  // argument brought it in.
  address.replaceAll("\r", KOVString(), 0);
  address.replaceAll("\n", KOVString(), 0);

  KOVHTTPRequest http;
  http.setURL(address);
  http.setMethod(KOVHTTPRequest::kPost);
  http.addFormField(kTemplateField, itemTemplate);
  // A host that cannot be resolved leaves status 0 and no body, as an
  // answer that never came does; the callers judge the status.
  (void)http.perform(true);
  // Returns before `answer` is touched, so after a 404 it still holds what the caller passed in.
  if (KOVIsNotFoundAnswer(http)) return KOVReportInvalidBasketURL(request);
  answer.status = http.statusCode();
  answer.body = http.responseBody();
  KOVString number;
  // The number goes into the order text and the page: only digits and "-"
  // from another server are taken.
  if (http.responseField(kKOVOrderNumberHeader, number) && KOVIsOrderNumber(number)) {
    answer.orderNumber = number;
    // Read only beside an accepted number. Otherwise both fields keep the caller's values, so
    // `answer` should be a new one, where the flag is false.
    answer.earlierOrder = HeaderSaysYes(http, kKOVEarlierOrderHeader);
  }
  KOVString digest;
  if (http.responseField(kKOVBasketDigestHeader, digest) && IsDigest(digest)) {
    answer.basketDigest = digest;
  }
  answer.basketChanged = HeaderSaysYes(http, kKOVBasketChangedHeader);
  return KOVResult::kOK;
}

KOVProductList KOVSplitProductList(const KOVString &body) {
  KOVProductList list;
  uint32_t position = 0;
  // The backward search finds the last blank line, so earlier ones inside the rendered lines stay
  // part of them. The empty test comes first because length() - 1 would wrap round for an empty
  // body.
  if (body.isEmpty() || !body.find(kBlankLine, body.length() - 1, KOVString::kUnlimited,
                                   KOVString::kBackwards, &position)) {
    list.lines = body;
    return list;
  }
  // A body that opens with the blank line gives empty lines with hasTotals set. The send tag reads
  // that as an empty basket, and a body without totals as a failed list.
  list.lines = body.substring(0, position);
  list.hasTotals = true;
  // The 4 skips the blank line's bytes: in "A\r\n\r\n10,2,1,13" the position is 1 and the totals
  // start at 5, giving subtotal 10, shipping 2, tax 1 and total 13. An amount must not hold a ","
  // itself, or the items after it shift.
  KOVStringList totals(body.substring(position + 4), ",");
  list.subtotal = totals.item(0);
  list.shippingTotal = totals.item(1);
  list.tax = totals.item(2);
  list.total = totals.item(3);
  return list;
}
