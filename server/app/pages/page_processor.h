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

// Appends a found tag as the page is to have it; `written` is the tag as the
// text had it, and the tag's attributes are the rewriter's to change.
using TagRewriter = std::function<void(PageTag &tag, std::string_view written, std::string *out)>;

struct PageProcessorCallbacks {
  TagShapeLookup moduleTags;
  TagReplacer moduleTag;  // kStop when the page must not go on (an error page)
  TagShapeLookup hostTags;
  TagReplacer hostTag;  // kStop for a redirect
  // Optional: tags rewritten in the text the host tags leave (a page's
  // links, to carry the visitor's token), in the same pass as the host tags.
  // Each is rewritten as if the host tags had all been evaluated first: one
  // whose opening holds another "<" (a host tag in an attribute) or that
  // follows a host tag's output holding "<" is found in the evaluated text.
  TagShapeLookup rewrittenTags;
  TagRewriter rewriteTag;
};

// Buffers a caller keeps from page to page (one set per worker), so that a
// page is not built in freshly allocated memory every time.
struct PageBuffers {
  std::string afterModule;  // the page as its module tags left it
  std::string replacement;  // one module tag's output
  // A buffer that grew past this for one large page is let go afterwards.
  static constexpr size_t kKeptBytes = 1024 * 1024;
  void trim();
};

// A page's two steps: every module tag in document order, then one pass
// over the resulting text (the page's own and what the module wrote) for
// its host tags, in order, each seeing its body with the host tags inside
// already evaluated, and for the rewritten tags. Module output is never
// scanned for module tags. `stopped` as above.
std::string ProcessPage(std::string_view page, const PageProcessorCallbacks &callbacks,
                        bool *stopped = nullptr);

// ProcessPage for a page whose module tags were found already:
// `moduleTags` must be FindAllTags(page, callbacks.moduleTags), so a page
// kept in memory is scanned for them once, not on every request.
std::string ProcessScannedPage(std::string_view page, const std::vector<FoundTag> &moduleTags,
                               const PageProcessorCallbacks &callbacks, bool *stopped = nullptr);

// As above, appending the page to `out` and working in `buffers`.
void ProcessScannedPage(std::string_view page, const std::vector<FoundTag> &moduleTags,
                        const PageProcessorCallbacks &callbacks, PageBuffers *buffers,
                        std::string *out, bool *stopped = nullptr);

}  // namespace kovhost

#endif  // KOVHOST_APP_PAGE_PROCESSOR_H
