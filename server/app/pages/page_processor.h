// The page processor: finds tags in page text and puts what a callback gives
// in their place. It knows nothing of HTTP or of the module; the server hands
// it the names to look for and the callbacks that answer each tag, so it can
// be tested and fuzzed on plain text.
//
// Tag syntax, as page authors write it:
//   - a tag opens with "<" and its name, matched without regard to ASCII case,
//     followed by white space, ">" or "/>";
//   - attributes are name="value", name='value', name=value or a bare name
//     (empty value); values are taken as written (no entity decoding), and an
//     attribute that occurs several times is kept every time, in order;
//   - a tag that takes a body runs up to its matching closing tag ("</name>",
//     any case; the same tag nested inside counts); written "<name ... />", or
//     without any closing tag, it has an empty body;
//   - text that only looks like a tag (an unterminated quote, no ">") stays
//     as it is.
//
// All functions are pure and thread-safe.
#ifndef KOVHOST_APP_PAGE_PROCESSOR_H
#define KOVHOST_APP_PAGE_PROCESSOR_H

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/host_request.h"

namespace kovhost {

struct PageTag {
  std::string name;          // as written in the page
  NameValueList attributes;  // in order, repeats kept
  std::string body;          // between the opening and the closing tag
  bool hasClosingTag = false;
};

enum class TagShape {
  kUnknown,   // not a tag the caller wants
  kEmpty,     // a tag without body
  kWithBody,  // a tag that runs up to its closing tag
};

// Answers for a lower-cased tag name.
using TagShapeLookup = std::function<TagShape(std::string_view lowerName)>;

struct FoundTag {
  PageTag tag;
  size_t begin = 0;  // offset of "<"
  size_t end = 0;    // offset just past the opening tag, or past the closing tag
};

// Whether `c` may stand in a tag name after its first letter (letters,
// digits, "_", "-", ":" and ".").
bool IsTagNameChar(char c);

// The first tag that `lookup` knows starting at or after `from`.
std::optional<FoundTag> FindTag(std::string_view text, size_t from, const TagShapeLookup &lookup);

// Every tag that `lookup` knows, in document order, as a pass over the text
// meets them: each search goes on past the previous tag (and its body).
std::vector<FoundTag> FindAllTags(std::string_view text, const TagShapeLookup &lookup);

// The first value of the attribute (ASCII case ignored), or null.
const std::string *FindAttribute(const PageTag &tag, std::string_view name);

enum class TagVerdict {
  kContinue,  // put the replacement in and go on
  kStop,      // put the replacement in and leave the rest of the text as it is
};
using TagReplacer = std::function<TagVerdict(const PageTag &tag, std::string *replacement)>;

struct ReplaceOptions {
  // Tags inside a body are replaced before the tag itself sees the body.
  bool replaceInBodiesFirst = false;
};

// Replaces every known tag in document order. Returns the new text; `stopped`
// (may be null) tells whether a replacer stopped early.
std::string ReplaceTags(std::string_view text, const TagShapeLookup &lookup,
                        const TagReplacer &replacer, const ReplaceOptions &options = {},
                        bool *stopped = nullptr);

struct PageProcessorCallbacks {
  TagShapeLookup moduleTags;
  TagReplacer moduleTag;  // kStop when the page must not go on (an error page)
  TagShapeLookup hostTags;
  TagReplacer hostTag;  // kStop for a redirect
};

// A page's two passes: every module tag in document order, then the host
// tags in the resulting text (the page's own and those the module wrote), in
// order, each seeing its body with the host tags inside already evaluated.
// Module output is never scanned for module tags. `stopped` as above.
std::string ProcessPage(std::string_view page, const PageProcessorCallbacks &callbacks,
                        bool *stopped = nullptr);

// ProcessPage for a page whose module tags were found already:
// `moduleTags` must be FindAllTags(page, callbacks.moduleTags), so a page
// kept in memory is scanned for them once, not on every request.
std::string ProcessScannedPage(std::string_view page, const std::vector<FoundTag> &moduleTags,
                               const PageProcessorCallbacks &callbacks, bool *stopped = nullptr);

}  // namespace kovhost

#endif  // KOVHOST_APP_PAGE_PROCESSOR_H
