// Post/Redirect/Get for shop pages, and the notice for a quantity the basket
// did not take.
//
// A page that holds <kovRedirectAfterPost url="U"> answers a POST, once its
// module tags have run without an error page, with "303 See Other" to U
// (with the visitor's token when the page is tokenized). Reloading the page
// the browser then shows, or going Back to it, repeats a GET, never the
// POST, so nothing is added twice. On a GET the tag is replaced by nothing.
//
// When the module did not take a posted buy-me or basket quantity it sets the
// page variable "kovQuantityNotice" to a short notice for <kovGet>
// (KOV_QUANTITY_NOTICE_VARIABLE); across the redirect the notice travels as
// the page argument kovNotice=quantity, and the server sets the variable
// again before the page it leads to is processed. A product input the module
// could not add sets the same variable to KOV_ITEM_NOTICE, which travels as
// kovNotice=item.
//
// Pure functions.
#ifndef KOVHOST_APP_POST_REDIRECT_H
#define KOVHOST_APP_POST_REDIRECT_H

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/host_request.h"
#include "kov/module.h"

namespace kovhost {

constexpr char kPostRedirectTag[] = "kovredirectafterpost";  // lower-cased
constexpr char kQuantityNoticeVariable[] = KOV_QUANTITY_NOTICE_VARIABLE;
constexpr char kNoticeArgument[] = "kovNotice";
constexpr char kQuantityNoticeValue[] = "quantity";
constexpr char kQuantityNoticeText[] = KOV_QUANTITY_NOTICE;
constexpr char kItemNoticeValue[] = "item";
constexpr char kItemNoticeText[] = KOV_ITEM_NOTICE;

// The url of the page's <kovRedirectAfterPost> tag; none when the page has
// no such tag or its url is empty or holds control characters.
std::optional<std::string> PostRedirectTarget(std::string_view page);

// Whether the module set the quantity notice while the page's module tags
// ran: the redirect then carries it.
bool ModuleRefusedQuantity(const std::map<std::string, std::string> &pageVariables);

// Whether the notice the module set is the item notice (kovNotice=item).
bool ModuleDroppedItem(const std::map<std::string, std::string> &pageVariables);

// Whether a GET is the one a redirect with the notice leads to
// (kovNotice=quantity, or kovNotice=item): the page shows the notice.
bool CarriesQuantityNotice(const NameValueList &pageArguments);
bool CarriesItemNotice(const NameValueList &pageArguments);

// Sets the notice variable when a GET carries kovNotice=quantity or
// kovNotice=item, to the words the module would have set.
void ShowCarriedNotice(const NameValueList &pageArguments,
                       std::map<std::string, std::string> &pageVariables);

// The kovNotice value that carries the notice the module set: "item" for
// the item notice, "quantity" otherwise.
const char *CarriedNoticeValue(const std::map<std::string, std::string> &pageVariables);

// The redirect's Location: `url` with kovToken=token (when `token` is not
// empty) and kovNotice=`noticeValue` (when `notice`) added to its query, as
// a header writes it (plain "&", values percent-encoded). An existing
// kovToken argument of `url` is kept.
std::string SeeOtherLocation(std::string_view url, std::string_view token, bool notice,
                             std::string_view noticeValue = kQuantityNoticeValue);

}  // namespace kovhost

#endif  // KOVHOST_APP_POST_REDIRECT_H
