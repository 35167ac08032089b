/*
 * Carries a visitor's token through the links and forms of a page, and chooses that token.
 * TokenizeLinks walks the html from one a, area or form tag to the next and copies the text
 * between them unchanged. AppendTokenizedLink settles each tag: IsSameSiteUrl decides whether its
 * url may have the token, AddTokenToUrl puts it in, and a form that is not a POST also gets a
 * hidden field.
 */
#include "app/pages/token_links.h"

#include "app/base/ascii.h"
#include "app/base/secure_random.h"
#include "app/http/request_arguments.h"
#include "app/pages/page_processor.h"
#include "core/host_request.h"

namespace kovhost {
namespace {

// kEmpty although these elements have content: the found tag then ends with its opening, so links
// inside a form are still reached by the scan.
TagShape LinkTags(std::string_view lowerName) {
  return (lowerName == "a" || lowerName == "area" || lowerName == "form") ? TagShape::kEmpty
                                                                          : TagShape::kUnknown;
}

// An attribute value as HTML writes it: in double quotes, unless it holds one.
void AppendQuoted(const std::string &value, std::string *out) {
  // Values are held as the page wrote them, entities included, so picking a quote the value lacks
  // lets it go out unaltered. Only a value with both kinds needs its double quotes replaced.
  if (value.find('"') == std::string::npos) {
    *out += '"';
    *out += value;
    *out += '"';
    return;
  }
  if (value.find('\'') == std::string::npos) {
    *out += '\'';
    *out += value;
    *out += '\'';
    return;
  }
  *out += '"';
  for (char c : value) {
    if (c == '"') {
      *out += "&quot;";
    } else {
      *out += c;
    }
  }
  *out += '"';
}

// Rebuilds the tag from its parsed parts, which loses the page's own spacing and quote style, and
// an empty value comes out as a bare name. Tags without a change are therefore copied as written
// instead.
void AppendOpeningText(const PageTag &tag, std::string *out) {
  *out += '<';
  *out += tag.name;
  for (const NameValue &attribute : tag.attributes) {
    *out += ' ';
    *out += attribute.name;
    if (!attribute.value.empty()) {
      *out += '=';
      AppendQuoted(attribute.value, out);
    }
  }
  *out += '>';
}

// Whether the "<" at `at` opens an a, area or form tag by its name (any
// case). Most "<" of a page open other tags; only these are parsed.
bool NamesLinkTag(std::string_view html, size_t at) {
  if (at + 1 >= html.size()) return false;
  const char first = html[at + 1];
  if (first != 'a' && first != 'A' && first != 'f' && first != 'F') return false;
  // Reads at most four name characters, the length of "area" and "form". If another follows, the
  // name is longer: "<anchor" stops after "anch" and is refused at the "o".
  size_t end = at + 1;
  while (end < html.size() && end - at <= 4 && IsTagNameChar(html[end])) ++end;
  if (end < html.size() && IsTagNameChar(html[end])) return false;
  const std::string_view name = html.substr(at + 1, end - at - 1);
  return EqualsIgnoringAsciiCase(name, "a") || EqualsIgnoringAsciiCase(name, "area") ||
         EqualsIgnoringAsciiCase(name, "form");
}

// `query` as an attribute holds it: arguments after the first may be
// separated by "&amp;", as this file writes them.
bool HasTokenArgument(std::string_view query) {
  std::string plain(query);
  // Drops "amp;" and keeps the "&", so "x=1&amp;kovToken=T1" is split at the right place and the
  // name is not read as "amp;kovToken". Going on at `at + 1` keeps a value from being decoded
  // twice.
  for (size_t at = plain.find("&amp;"); at != std::string::npos; at = plain.find("&amp;", at + 1)) {
    plain.erase(at + 1, 4);
  }
  for (const NameValue &argument : ParseUrlEncoded(plain)) {
    if (argument.name == kTokenArgument) return true;
  }
  return false;
}

}  // namespace

bool IsUsableToken(std::string_view token) {
  if (token.empty() || token.size() > 25) return false;
  for (char c : token) {
    if (!IsAsciiAlphanumeric(c)) return false;
  }
  return true;
}

std::string ChooseVisitorToken(const std::string *argument, const std::string *cookie,
                               bool *inArguments) {
  *inArguments = argument != nullptr && IsUsableToken(*argument);
  // The address wins over the cookie. An unusable argument is treated like a missing one, leaving
  // *inArguments false.
  if (*inArguments) return *argument;
  if (cookie != nullptr && IsUsableToken(*cookie)) return *cookie;
  return NewVisitorToken();
}

std::string NewVisitorToken() { return RandomBase36(64); }

bool HasTokenizeTag(std::string_view page) {
  return FindTag(page, 0,
                 [](std::string_view lowerName) {
                   return lowerName == kTokenizeTag ? TagShape::kEmpty : TagShape::kUnknown;
                 })
      .has_value();
}

bool IsSameSiteUrl(std::string_view url, std::string_view host) {
  // A bare fragment stays on the page already shown; a token would turn the jump into a new
  // request.
  if (!url.empty() && url[0] == '#') return false;
  std::string_view authorityPart;
  if (url.substr(0, 2) == "//") {
    authorityPart = url.substr(2);
  } else {
    // A scheme is letters, digits, "+", "-", "." before the first ":" that
    // comes before any "/", "?" or "#".
    const size_t colon = url.find(':');
    const size_t stop = url.find_first_of("/?#");
    if (colon == std::string_view::npos || (stop != std::string_view::npos && stop < colon)) {
      return true;  // relative
    }
    const std::string scheme = LowerAscii(std::string(url.substr(0, colon)));
    if (scheme != "http" && scheme != "https") return false;
    if (url.substr(colon + 1, 2) != "//") return false;
    authorityPart = url.substr(colon + 3);
  }
  const size_t end = authorityPart.find_first_of("/?#");
  const std::string authority = LowerAscii(std::string(authorityPart.substr(0, end)));
  return !authority.empty() && authority == LowerAscii(std::string(host));
}

std::string AddTokenToUrl(std::string_view url, std::string_view token) {
  const size_t hash = url.find('#');
  std::string_view base = url.substr(0, hash);
  std::string_view fragment =
      hash == std::string_view::npos ? std::string_view() : url.substr(hash);
  const size_t question = base.find('?');
  std::string_view query =
      question == std::string_view::npos ? std::string_view() : base.substr(question + 1);
  // A url that has a token keeps it, so passing a url through again changes nothing.
  if (HasTokenArgument(query)) return std::string(url);
  std::string out(base);
  if (question == std::string_view::npos) {
    // With token T1, "a.html" becomes "a.html?kovToken=T1", and "a.html?x=1#top" becomes
    // "a.html?x=1&amp;kovToken=T1#top". The "&" is escaped because the result goes into an
    // attribute.
    out += "?";
  } else if (!query.empty() && query.back() != '&') {
    out += "&amp;";
  }
  out += kTokenArgument;
  out += "=";
  out += PercentEncode(token);
  out += fragment;
  return out;
}

TagShape LinkTagShape(std::string_view lowerName) { return LinkTags(lowerName); }

void AppendTokenizedLink(PageTag &tag, std::string_view written, const LinkToken &link,
                         std::string *out) {
  const bool isForm = EqualsIgnoringAsciiCase(tag.name, "form");
  const char *urlAttribute = isForm ? "action" : "href";
  bool changed = false;
  bool hasUrl = false;
  for (NameValue &attribute : tag.attributes) {
    if (!EqualsIgnoringAsciiCase(attribute.name, urlAttribute)) continue;
    hasUrl = true;
    if (IsSameSiteUrl(attribute.value, link.host)) {
      attribute.value = AddTokenToUrl(attribute.value, link.token);
      changed = true;
    }
    // Browsers use the first of repeated attributes, so later ones are left alone.
    break;
  }
  if (!isForm) {
    if (changed) {
      AppendOpeningText(tag, out);
    } else {
      out->append(written);
    }
    return;
  }
  const std::string *method = FindAttribute(tag, "method");
  const bool isPost = method != nullptr && EqualsIgnoringAsciiCase(*method, "post");
  // A form without an action posts to the page's own address, so that address is written out to
  // have somewhere to put the token.
  if (!hasUrl && isPost) {
    tag.attributes.push_back({"action", AddTokenToUrl(link.currentTarget, link.token)});
    changed = true;
  }
  if (hasUrl && !changed) {
    // A form to another site keeps its own arguments.
    out->append(written);
    return;
  }
  if (changed) {
    AppendOpeningText(tag, out);
  } else {
    out->append(written);
  }
  // Submitting a GET form replaces the query of its action with the form's fields, which would
  // lose a token placed there, so a field carries it. A missing method counts as GET.
  if (!isPost) {
    *out += "<input type=\"hidden\" name=\"";
    *out += kTokenArgument;
    *out += "\" value=\"";
    *out += link.token;
    *out += "\">";
  }
}

std::string TokenizeLinks(std::string_view html, std::string_view token, std::string_view host,
                          std::string_view currentTarget) {
  const LinkToken link{token, host, currentTarget};
  std::string out;
  out.reserve(html.size() + 256);
  size_t pos = 0;
  for (size_t at = html.find('<'); at != std::string_view::npos; at = html.find('<', at + 1)) {
    if (!NamesLinkTag(html, at)) continue;
    // No tag of the three starts before `at`, so the first one found from
    // there is the one a search from `pos` would find.
    std::optional<FoundTag> found = FindTag(html, at, LinkTags);
    // The search ran to the end of the text, so no later "<" can open a link tag and the rest is
    // copied below.
    if (!found.has_value()) break;
    out.append(html.substr(pos, found->begin - pos));
    pos = found->end;
    // The loop searches from `at + 1`, which is now the first character past the opening tag.
    at = pos - 1;
    AppendTokenizedLink(found->tag, html.substr(found->begin, pos - found->begin), link, &out);
  }
  out.append(html.substr(pos));
  return out;
}

}  // namespace kovhost
