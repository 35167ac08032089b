#include "app/pages/post_redirect.h"

#include "app/http/request_arguments.h"
#include "app/pages/page_processor.h"
#include "app/pages/token_links.h"

namespace kovhost {
namespace {

constexpr char kBuyMePrefix[] = "kovBuyMe";
constexpr char kQuantityFieldPrefix[] = "kovSBModifiableQuantity";
constexpr std::string_view kMaximumQuantity = "1000000";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool StartsWith(const std::string &text, std::string_view prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// Whether the fraction digits add anything the module keeps: it reads four
// places, and a fifth only when it is 5 or more.
bool FractionCounts(std::string_view fraction) {
  for (size_t i = 0; i < fraction.size() && i < 4; ++i) {
    if (fraction[i] != '0') return true;
  }
  return fraction.size() > 4 && fraction[4] >= '5';
}

}  // namespace

std::optional<std::string> PostRedirectTarget(std::string_view page) {
  std::optional<FoundTag> found = FindTag(page, 0, [](std::string_view lowerName) {
    return lowerName == kPostRedirectTag ? TagShape::kEmpty : TagShape::kUnknown;
  });
  if (!found.has_value()) return std::nullopt;
  const std::string *url = FindAttribute(found->tag, "url");
  if (url == nullptr || url->empty()) return std::nullopt;
  for (unsigned char c : *url) {
    if (c < 0x20 || c == 0x7F) return std::nullopt;
  }
  return *url;
}

bool IsTakenQuantity(std::string_view value) {
  std::string_view text = Trimmed(value);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  const size_t point = text.find('.');
  std::string_view whole = text.substr(0, point);
  std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  if (whole.empty() && fraction.empty()) return false;
  for (std::string_view part : {whole, fraction}) {
    for (char c : part) {
      if (!IsDigit(c)) return false;
    }
  }
  while (!whole.empty() && whole.front() == '0') whole.remove_prefix(1);
  const bool fractionCounts = FractionCounts(fraction);
  if (whole.empty() && !fractionCounts) return false;  // zero
  if (negative) return false;
  if (whole.size() != kMaximumQuantity.size()) return whole.size() < kMaximumQuantity.size();
  return whole < kMaximumQuantity || (whole == kMaximumQuantity && !fractionCounts);
}

bool HasRefusedQuantity(const NameValueList &form) {
  for (const NameValue &field : form) {
    if (StartsWith(field.name, kQuantityFieldPrefix)) {
      if (!IsTakenQuantity(field.value)) return true;
    } else if (StartsWith(field.name, kBuyMePrefix)) {
      if (!field.value.empty() && !IsTakenQuantity(field.value)) return true;
    }
  }
  return false;
}

bool WantsQuantityNotice(bool isPost, const NameValueList &form,
                         const NameValueList &pageArguments) {
  if (isPost) return HasRefusedQuantity(form);
  const std::string *notice = FindExact(pageArguments, kNoticeArgument);
  return notice != nullptr && *notice == kQuantityNoticeValue;
}

std::string SeeOtherLocation(std::string_view url, std::string_view token, bool notice) {
  const size_t hash = url.find('#');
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
  if (notice) add(kNoticeArgument, kQuantityNoticeValue);
  if (hash != std::string_view::npos) location += url.substr(hash);
  return location;
}

}  // namespace kovhost
