// Post/Redirect/Get for shop pages, and the notice for a quantity the basket
// did not take.
//
// A page that holds <kovRedirectAfterPost url="U"> answers a POST, once its
// module tags have run without an error page, with "303 See Other" to U
// (with the visitor's token when the page is tokenized). Reloading the page
// the browser then shows, or going Back to it, repeats a GET, never the
// POST, so nothing is added twice. On a GET the tag is replaced by nothing.
//
// A posted buy-me or basket quantity the module refuses (not a number, zero
// or less, more than 1,000,000 units) sets the page variable
// "kovQuantityNotice" to a short notice for <kovGet>; across the redirect it
// travels as the page argument kovNotice=quantity.
//
// Pure functions.
#ifndef KOVHOST_APP_POST_REDIRECT_H
#define KOVHOST_APP_POST_REDIRECT_H

#include <optional>
#include <string>
#include <string_view>

#include "core/host_request.h"

namespace kovhost {

constexpr char kPostRedirectTag[] = "kovredirectafterpost";  // lower-cased
constexpr char kQuantityNoticeVariable[] = "kovQuantityNotice";
constexpr char kNoticeArgument[] = "kovNotice";
constexpr char kQuantityNoticeValue[] = "quantity";
constexpr char kQuantityNoticeText[] =
    "A quantity was not changed: please enter a whole number from 1 to 1000000.";

// The url of the page's <kovRedirectAfterPost> tag; none when the page has
// no such tag or its url is empty or holds control characters.
std::optional<std::string> PostRedirectTarget(std::string_view page);

// Whether the module takes `value` as a quantity: a plain decimal number
// (spaces around it, an optional sign, digits with at most one ".") above 0
// and at most 1,000,000.
bool IsTakenQuantity(std::string_view value);

// Whether the posted form holds a quantity the basket will not take: a
// buy-me input ("kovBuyMe...") with a value that is not empty (empty
// declines the product) or a basket quantity field
// ("kovSBModifiableQuantity...") with any value that is not taken.
bool HasRefusedQuantity(const NameValueList &form);

// Whether the page shows the quantity notice: a POST with a refused
// quantity, or the GET its redirect leads to (kovNotice=quantity).
bool WantsQuantityNotice(bool isPost, const NameValueList &form,
                         const NameValueList &pageArguments);

// The redirect's Location: `url` with kovToken=token (when `token` is not
// empty) and kovNotice=quantity (when `notice`) added to its query, as a
// header writes it (plain "&", values percent-encoded). An existing
// kovToken argument of `url` is kept.
std::string SeeOtherLocation(std::string_view url, std::string_view token, bool notice);

}  // namespace kovhost

#endif  // KOVHOST_APP_POST_REDIRECT_H
