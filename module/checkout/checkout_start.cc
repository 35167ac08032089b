/*
 * Runs the opening steps of a checkout as a chain that ends at the first failure. The order
 * matters: the fetched configuration decides both the customer field names and where the token is
 * looked for. The predicates at the end each test the same configuration word, and the tags branch
 * on them.
 */
#include "checkout/checkout_start.h"

#include "host/host_services.h"
#include "host/tag_parameters.h"
#include "store/basket_server_request.h"
#include "store/configuration_wire.h"
#include "store/visitor_token.h"

const KOVHashedString kCheckoutHandleParameter("handle", KOVHashedString::kIgnoreCase);
const KOVHashedString kCheckoutShoppingBasketURLParameter("shoppingBasketURL",
                                                          KOVHashedString::kIgnoreCase);
const char kKOVBasketKeptAdvice[] = "Please try again in a moment; your basket has been kept.";

namespace {

KOVResult ReportUnansweredConfiguration(KOVRequest *request) {
  KOVShowErrorPage(request,
                   "The shop configuration could not be fetched from the "
                   "&quot;shoppingBasketURL&quot; server.",
                   kKOVBasketKeptAdvice);
  return KOVResult::kGeneral;
}

}  // namespace

KOVResult KOVBeginCheckout(KOVRequest *request, KOVConfigurationAnswer answer,
                           KOVCheckoutStart &start) {
  start.login = KOVReadTagDatabaseLogin(request);
  // The test stops at the first missing parameter, so the URL is not read when the handle is
  // absent.
  if (!KOVReadRequiredParameter(request, kCheckoutHandleParameter, start.handle) ||
      !KOVReadRequiredParameter(request, kCheckoutShoppingBasketURLParameter,
                                start.shoppingBasketURL)) {
    return KOVResult::kMissingParameter;
  }
  int32_t status = 0;
  KOVResult result = FetchConfiguration(request, start.shoppingBasketURL, start.handle, start.login,
                                        start.configuration, &status);
  if (result != KOVResult::kOK) return result;
  // The fetch can return kOK without a 200 answer, so the status is tested separately. It starts
  // at 0, which counts as unanswered if nothing sets it.
  if (answer == KOVConfigurationAnswer::kAnswerRequired && status != kKOVHTTPStatusOK) {
    return ReportUnansweredConfiguration(request);
  }
  SelectCustomerFieldNames(start.configuration, start.names);
  return GetCheckoutToken(request, start.configuration, start.token);
}

KOVResult GetCheckoutToken(KOVRequest *request, const BasketConfiguration &configuration,
                           KOVString &token) {
  switch (KOVTokenStorageMethod(configuration)) {
    case KOVTokenMethod::kCookie:
      token = KOVReadTokenCookie(request);
      break;
    case KOVTokenMethod::kBoth: {
      token = KOVReadTokenArgument(request);
      // A cookie the request already carries is left alone, even if its value differs from the
      // link's token. The token itself comes from the argument, so a cookie without an argument
      // still ends in the error page.
      if (token.isNotEmpty() && KOVHost(request).cookie(kTokenName).isEmpty()) {
        KOVSendSessionTokenCookie(request, token);
      }
      break;
    }
    case KOVTokenMethod::kToken:
      token = KOVReadTokenArgument(request);
      break;
  }
  // One test serves all three methods, whichever source was read.
  if (token.isEmpty()) {
    KOVShowErrorPage(request, "The page is missing an kovToken.",
                     "Please verify that the link to the current page contains an kovToken value.");
    return KOVResult::kNotFound;
  }
  return KOVResult::kOK;
}

bool KOVIsManualGathering(const BasketConfiguration &configuration) {
  return configuration.infoGatheringMethod.equalsIgnoringCase("Manual");
}

// True for "Manual" as well, so test KOVIsManualGathering first where the two must differ.
bool KOVShowsEveryItem(const BasketConfiguration &configuration) {
  return !configuration.infoGatheringMethod.equalsIgnoringCase("Selective");
}

// An empty setting is automatic and shows every item. An unknown word also shows every item but is
// not automatic, and "Selective" is neither.
bool KOVIsAutomaticGathering(const BasketConfiguration &configuration) {
  return configuration.infoGatheringMethod.isEmpty() ||
         configuration.infoGatheringMethod.equalsIgnoringCase("Automatic");
}
