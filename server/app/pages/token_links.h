// The Token method: a visitor's basket token travels in the page arguments
// ("kovToken"), so every link and form of a tokenized page has to carry it.
//
// Which pages are tokenized is the server's choice (the tokenize setting):
// by default those that hold a <kovTokenize> tag, a host tag without output
// that the page author puts in each page of a shop whose configuration keeps
// its token in links. A visitor arriving without a usable token argument
// keeps the token of a kovToken cookie (a shop that keeps it in both) or gets
// a fresh one, which the module then sees as the page argument.
//
// Pure functions, apart from the random source of NewVisitorToken.
#ifndef KOVHOST_APP_TOKEN_LINKS_H
#define KOVHOST_APP_TOKEN_LINKS_H

#include <string>
#include <string_view>

#include "app/pages/page_processor.h"

namespace kovhost {

constexpr char kTokenArgument[] = "kovToken";
constexpr char kTokenizeTag[] = "kovtokenize";  // lower-cased

// 1 to 25 ASCII letters and digits: what a token may look like in a link
// (and what the module's basket table can store).
bool IsUsableToken(std::string_view token);

// The token a tokenized page serves: the page's usable kovToken argument;
// without one, the visitor's usable kovToken cookie (so Back, a typed
// address, a bookmark and a new tab find the same basket); else a new one.
// `inArguments` tells whether it came from the page arguments.
std::string ChooseVisitorToken(const std::string *argument, const std::string *cookie,
                               bool *inArguments);

// 64 bits from the operating system's random source, in base 36 (13
// upper-case digits).
std::string NewVisitorToken();

// Whether the page text holds the <kovTokenize> tag (any case).
bool HasTokenizeTag(std::string_view page);

// Whether `url`, written in a page served as `host` (the Host header), leads
// to this site: relative, or absolute (http, https or scheme-relative) with
// the same authority. Fragment-only links and other schemes do not.
bool IsSameSiteUrl(std::string_view url, std::string_view host);

// `url` with "kovToken=TOKEN" added to its query (before any fragment),
// written for an HTML attribute ("&amp;" between arguments). A URL that
// already has a kovToken argument is left as it is.
std::string AddTokenToUrl(std::string_view url, std::string_view token);

// The page with the token in every same-site <a href>, <area href> and
// <form action>. GET forms also get a hidden kovToken input (browsers drop
// an action's query for them); a POST form without action gets one naming
// the current page (`currentTarget`, the request's path and query).
std::string TokenizeLinks(std::string_view html, std::string_view token, std::string_view host,
                          std::string_view currentTarget);

// What TokenizeLinks writes into one page's links.
struct LinkToken {
  std::string_view token;
  std::string_view host;           // the Host header the page is served as
  std::string_view currentTarget;  // the request's path and query
};

// The three tag names TokenizeLinks rewrites (a, area, form), as a lookup
// for the page processor.
TagShape LinkTagShape(std::string_view lowerName);

// Appends one found link tag (`written` as the page has it) as TokenizeLinks
// writes it; `tag`'s attributes may change.
void AppendTokenizedLink(PageTag &tag, std::string_view written, const LinkToken &link,
                         std::string *out);

}  // namespace kovhost

#endif  // KOVHOST_APP_TOKEN_LINKS_H
