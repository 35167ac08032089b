#include "shop/shopping_basket_tag.h"

#include "foundation/text/hashed_string.h"
#include "host/host_services.h"
#include "host/tag_parameters.h"
#include "shop/basket_lines.h"
#include "shop/basket_pass.h"
#include "shop/line_template.h"
#include "shop/posted_lines.h"
#include "shop/rule_cache.h"
#include "shop/shortage_list.h"
#include "store/basket_configuration.h"
#include "store/basket_tables.h"
#include "store/configuration_store.h"
#include "store/request_session.h"
#include "store/visitor_token.h"

namespace {

const KOVHashedString kModeParameter("mode", KOVHashedString::kIgnoreCase);
const KOVHashedString kHandleParameter("handle", KOVHashedString::kIgnoreCase);
const KOVHashedString kPriceRuleParameter("priceRule", KOVHashedString::kIgnoreCase);
const KOVHashedString kShippingRuleParameter("shippingRule", KOVHashedString::kIgnoreCase);

const char kMissingTokenMessage[] = "The page is missing an kovToken.";
const char kMissingTokenSuggestion[] =
    "Please verify that the link to the current page contains an kovToken value.";

// Adds, changes and lists the visitor's lines on the open basket table.
KOVResult ShowBasket(KOVRequest *request, uint32_t *table, const BasketConfiguration &configuration,
                     KOVString &output) {
  const KOVString token = KOVGetBasketToken(request, configuration);
  // Without a token every untokenized visitor would share one basket.
  if (token.isEmpty()) {
    KOVShowErrorPage(request, kMissingTokenMessage, kMissingTokenSuggestion);
    return KOVResult::kNotFound;
  }
  // A failure while adding or changing lines ends that step only: the
  // visitor still sees the basket as it now stands.
  (void)KOVAddPostedLines(request, table, token, KOVLineStamp());
  (void)KOVApplyPostedChanges(request, table, token);
  // What ran out is told as far as the basket could be read; the lines
  // below are still shown.
  (void)KOVPublishShortages(request, table, token);

  KOVBasketPass pass;
  pass.mode = KOVBasketPassMode::kDisplay;
  pass.token = token;
  pass.lineTemplate = KOVHost(request).tagBody();
  const bool defaultTemplate = pass.lineTemplate.isEmpty();
  if (defaultTemplate) pass.lineTemplate = kKOVDefaultLineTemplate;
  pass.rules.priceRule = KOVOptionalParameter(request, kPriceRuleParameter);
  pass.rules.shippingRule = KOVOptionalParameter(request, kShippingRuleParameter);

  // The lines go straight into the page; should memory run out on the way,
  // the page keeps none of the table, as before the table began.
  const uint32_t pageBefore = output.length();
  KOVResult result;
  try {
    if (defaultTemplate) KOVAppendDefaultTableHead(KOVDefaultTable::kBasket, output);
    result = KOVRunBasketPass(request, table, pass, output);
  } catch (...) {
    // A string whose length changed was written, so its store is private
    // and shortening it takes no memory.
    if (output.length() != pageBefore) output.setLength(pageBefore);
    throw;
  }
  if (defaultTemplate) output.append(kKOVDefaultTemplateSuffix);
  return result;
}

KOVResult DisplayBasket(KOVRequest *request, const KOVString &handle, KOVString &output) {
  BasketConfiguration configuration;
  KOVResult result = LoadConfiguration(request, handle, configuration);
  if (result != KOVResult::kOK) return result;
  uint32_t table = 0;
  // A basket table the host cannot open shows nothing and is no error.
  if (KOVOpenTable(request, KOVTable::kBasket, &table) != KOVResult::kOK) return KOVResult::kOK;
  if (KOVDatabase(request).fieldCount(&table) == 0) {
    result = KOVDefineTable(request, KOVTable::kBasket, &table);
    if (result != KOVResult::kOK) return result;  // nothing is open
  }
  result = ShowBasket(request, &table, configuration, output);
  KOVCloseTable(request, &table);
  return result;
}

}  // namespace

KOVResult KOVShoppingBasketTag(KOVRequest *request, KOVString &output,
                               KOVHandler administrationScreen) {
  KOVString mode = KOVOptionalParameter(request, kModeParameter, "display");
  KOVDatabaseLogin login = KOVReadTagDatabaseLogin(request);
  KOVResult result = KOVBeginDatabaseSession(request, login);
  if (result != KOVResult::kOK) return result;
  if (mode.equalsIgnoringCase("admin")) {
    result = administrationScreen(request, output);
  } else {
    KOVString handle;
    result = KOVReadRequiredParameter(request, kHandleParameter, handle)
                 ? DisplayBasket(request, handle, output)
                 : KOVResult::kMissingParameter;
  }
  KOVEndDatabaseSession(request);
  // Rules the owner changed may be cached again now that they are committed
  // (configurations are let go as the session ends).
  RuleCache::shared().releaseHeld(request);
  return result;
}
