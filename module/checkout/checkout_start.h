// What the three checkout tags do before anything of their own: read the
// basket server's parameters, fetch the shop configuration from it, choose
// the customer field names and find the visitor's token.
#ifndef KOV_CHECKOUT_CHECKOUT_START_H
#define KOV_CHECKOUT_CHECKOUT_START_H

#include <cstdint>

#include "foundation/text/hashed_string.h"
#include "foundation/text/kov_string.h"
#include "host/kov_result.h"
#include "kov/module.h"
#include "store/basket_configuration.h"
#include "store/customer_field_names.h"
#include "store/request_session.h"

extern const KOVHashedString kCheckoutHandleParameter;             // "handle"
extern const KOVHashedString kCheckoutShoppingBasketURLParameter;  // "shoppingBasketURL"

// The advice of an error page after the basket server gave nothing to go
// on: nothing was lost, so trying again is safe.
extern const char kKOVBasketKeptAdvice[];

struct KOVCheckoutStart {
  KOVDatabaseLogin login;
  KOVString handle;
  KOVString shoppingBasketURL;
  BasketConfiguration configuration;
  CustomerFieldNames names;
  KOVString token;
};

enum class KOVConfigurationAnswer {
  // An unreachable basket server gives the default configuration.
  kDefaultsWhenUnanswered,
  // Anything but a 200 answer is an error page and KOVResult::kGeneral: an
  // order must not go out with default options (no PGP, no stock check).
  kAnswerRequired,
};

// Reads `odbcDataSource`, `odbcUsername`, `odbcPassword`, `handle` and
// `shoppingBasketURL`, fetches the configuration, selects the field names
// and finds the token. kOK, or the first failure's code after its error page:
// KOVResult::kMissingParameter, KOVResult::kInvalidParameter (a 404),
// KOVResult::kGeneral (see kAnswerRequired) or KOVResult::kNotFound (no token).
KOVResult KOVBeginCheckout(KOVRequest *request, KOVConfigurationAnswer answer,
                           KOVCheckoutStart &start);

// By the configuration's `tokenStorageMethod`: the cookie (for "Cookie") or
// the page argument `kovToken`. For "Both", a token from the link that the
// request carries no cookie for is sent as the cookie too. Tokens that are
// not acceptable to the store count as absent. kOK with the token, or
// KOVResult::kNotFound after the error page "The page is missing an kovToken.".
KOVResult GetCheckoutToken(KOVRequest *request, const BasketConfiguration &configuration,
                           KOVString &token);

// The three readings of `infoGatheringMethod` (without regard to case).
// Manual: the page author builds the form; nothing is shown or checked.
bool KOVIsManualGathering(const BasketConfiguration &configuration);
// Show-all: anything but "Selective"; every item is shown.
bool KOVShowsEveryItem(const BasketConfiguration &configuration);
// Automatic: "Automatic" or empty; seven billing items are required.
bool KOVIsAutomaticGathering(const BasketConfiguration &configuration);

#endif  // KOV_CHECKOUT_CHECKOUT_START_H
