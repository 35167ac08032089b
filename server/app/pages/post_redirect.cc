/*
 * Turns a page's redirect tag into a Location and carries the module's notice across the redirect.
 * On the way out CarriedNoticeValue picks the argument value and SeeOtherLocation writes it into
 * the address; on the next request ShowCarriedNotice reads it back into the page variable. Both
 * notices share one variable and one argument, so their values alone tell them apart.
 */
#include "app/pages/post_redirect.h"

#include "app/http/request_arguments.h"
#include "app/pages/page_processor.h"
#include "app/pages/token_links.h"

namespace kovhost {

std::optional<std::string> PostRedirectTarget(std::string_view page) {
  std::optional<FoundTag> found = FindTag(page, 0, [](std::string_view lowerName) {
    return lowerName == kPostRedirectTag ? TagShape::kEmpty : TagShape::kUnknown;
  });
  if (!found.has_value()) return std::nullopt;
  const std::string *url = FindAttribute(found->tag, "url");
  if (url == nullptr || url->empty()) return std::nullopt;
  // Unsigned, because a signed char would make bytes from 0x80 up negative and refuse non-ASCII
  // urls as below 0x20. A line break let through would end the Location header early.
  for (unsigned char c : *url) {
    if (c < 0x20 || c == 0x7F) return std::nullopt;
  }
  return *url;
}

// True for the item notice as well, since any non-empty text counts; ModuleDroppedItem tells which
// of the two it was.
bool ModuleRefusedQuantity(const std::map<std::string, std::string> &pageVariables) {
  const auto notice = pageVariables.find(kQuantityNoticeVariable);
  return notice != pageVariables.end() && !notice->second.empty();
}

bool ModuleDroppedItem(const std::map<std::string, std::string> &pageVariables) {
  const auto notice = pageVariables.find(kQuantityNoticeVariable);
  return notice != pageVariables.end() && notice->second == kItemNoticeText;
}

bool CarriesQuantityNotice(const NameValueList &pageArguments) {
  const std::string *notice = FindExact(pageArguments, kNoticeArgument);
  return notice != nullptr && *notice == kQuantityNoticeValue;
}

bool CarriesItemNotice(const NameValueList &pageArguments) {
  const std::string *notice = FindExact(pageArguments, kNoticeArgument);
  return notice != nullptr && *notice == kItemNoticeValue;
}

void ShowCarriedNotice(const NameValueList &pageArguments,
                       std::map<std::string, std::string> &pageVariables) {
  if (CarriesQuantityNotice(pageArguments)) {
    pageVariables[kQuantityNoticeVariable] = kQuantityNoticeText;
  } else if (CarriesItemNotice(pageArguments)) {
    pageVariables[kQuantityNoticeVariable] = kItemNoticeText;
  }
}

const char *CarriedNoticeValue(const std::map<std::string, std::string> &pageVariables) {
  return ModuleDroppedItem(pageVariables) ? kItemNoticeValue : kQuantityNoticeValue;
}

std::string SeeOtherLocation(std::string_view url, std::string_view token, bool notice,
                             std::string_view noticeValue) {
  const size_t hash = url.find('#');
  // Arguments belong before the fragment, so it is cut off here and put back last: "/a?x=1#top"
  // with token T1 and the quantity notice becomes "/a?x=1&kovToken=T1&kovNotice=quantity#top".
  std::string location(url.substr(0, hash));
  const size_t question = location.find('?');
  bool hasToken = false;
  if (question != std::string::npos) {
    for (const NameValue &argument :
         ParseUrlEncoded(std::string_view(location).substr(question + 1))) {
      hasToken = hasToken || argument.name == kTokenArgument;
    }
  }
  auto add = [&location](std::string_view name, std::string_view value) {
    // Looks at the address as grown so far, so a second argument finds the "?" the first one
    // wrote.
    if (location.find('?') == std::string::npos) {
      location += '?';
    } else if (location.back() != '?' && location.back() != '&') {
      location += '&';
    }
    location += name;
    location += '=';
    location += PercentEncode(value);
  };
  if (!token.empty() && !hasToken) add(kTokenArgument, token);
  if (notice) add(kNoticeArgument, noticeValue);
  if (hash != std::string_view::npos) location += url.substr(hash);
  return location;
}

}  // namespace kovhost
