#include "app/pages/page_processor.h"

#include <cassert>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/base/ascii.h"

namespace kovhost {
namespace {

// Host tag bodies nest (a kovPGP inside a kovSendMail); deeper nesting than
// this is handed on unevaluated rather than risking the stack.
constexpr int kMaxBodyDepth = 32;

// Every byte of a page's markup is looked at once or more; a table answers
// in one load.
struct NameCharTable {
  bool allowed[256] = {};
  constexpr NameCharTable() {
    for (int c = 0; c < 256; ++c) {
      allowed[c] =
          IsAsciiAlphanumeric(static_cast<char>(c)) || c == '_' || c == '-' || c == ':' || c == '.';
    }
  }
};
constexpr NameCharTable kNameChars;

inline bool IsNameChar(char c) { return kNameChars.allowed[static_cast<unsigned char>(c)]; }

// Whether `lowerName` is written (in any case) at `at`, followed by a
// character that cannot continue a tag name.
bool NameAt(std::string_view text, size_t at, std::string_view lowerName) {
  if (at + lowerName.size() > text.size()) return false;
  for (size_t i = 0; i < lowerName.size(); ++i) {
    if (LowerAscii(text[at + i]) != lowerName[i]) return false;
  }
  const size_t after = at + lowerName.size();
  return after == text.size() || !IsNameChar(text[after]);
}

struct OpeningTag {
  std::string name;
  NameValueList attributes;
  size_t end = 0;  // just past ">"
  bool selfClosing = false;
};

// Parses the opening tag whose "<" is at `begin`. Nullopt when the text there
// is not a well-formed opening tag.
std::optional<OpeningTag> ParseOpening(std::string_view text, size_t begin) {
  size_t i = begin + 1;
  if (i >= text.size() || !IsAsciiLetter(text[i])) return std::nullopt;
  const size_t nameBegin = i;
  while (i < text.size() && IsNameChar(text[i])) ++i;
  OpeningTag opening;
  opening.name = std::string(text.substr(nameBegin, i - nameBegin));
  if (i < text.size() && !IsHtmlSpace(text[i]) && text[i] != '>' && text[i] != '/') {
    return std::nullopt;
  }
  while (i < text.size()) {
    const char c = text[i];
    if (IsHtmlSpace(c)) {
      ++i;
    } else if (c == '>') {
      opening.end = i + 1;
      return opening;
    } else if (c == '/') {
      if (i + 1 < text.size() && text[i + 1] == '>') {
        opening.selfClosing = true;
        opening.end = i + 2;
        return opening;
      }
      ++i;  // a stray slash between attributes
    } else if (c == '"' || c == '\'' || c == '=') {
      return std::nullopt;
    } else {
      const size_t attrBegin = i;
      while (i < text.size() && !IsHtmlSpace(text[i]) && text[i] != '=' && text[i] != '>' &&
             text[i] != '/' && text[i] != '"' && text[i] != '\'') {
        ++i;
      }
      NameValue attribute{std::string(text.substr(attrBegin, i - attrBegin)), std::string()};
      size_t j = i;
      while (j < text.size() && IsHtmlSpace(text[j])) ++j;
      if (j < text.size() && text[j] == '=') {
        ++j;
        while (j < text.size() && IsHtmlSpace(text[j])) ++j;
        if (j >= text.size()) return std::nullopt;
        if (text[j] == '"' || text[j] == '\'') {
          const size_t close = text.find(text[j], j + 1);
          if (close == std::string_view::npos) return std::nullopt;
          attribute.value = std::string(text.substr(j + 1, close - j - 1));
          i = close + 1;
        } else {
          const size_t valueBegin = j;
          while (j < text.size() && !IsHtmlSpace(text[j]) && text[j] != '>') ++j;
          attribute.value = std::string(text.substr(valueBegin, j - valueBegin));
          i = j;
        }
      }
      opening.attributes.push_back(std::move(attribute));
    }
  }
  return std::nullopt;
}

struct ClosingTag {
  size_t begin = 0;
  size_t end = 0;
};

// Finds tags in one text. Closing tags are paired with their openings once
// per tag name, in one pass over the text, so a page full of unclosed tags
// still costs linear time.
class Scanner {
 public:
  Scanner(std::string_view text, const TagShapeLookup &lookup) : text_(text), lookup_(lookup) {}

  std::optional<FoundTag> find(size_t from) {
    size_t pos = from;
    while ((pos = text_.find('<', pos)) != std::string_view::npos) {
      std::optional<FoundTag> found = tagAt(pos);
      if (found.has_value()) return found;
      ++pos;
    }
    return std::nullopt;
  }

  // The known tag whose "<" is at `begin`, if one is.
  std::optional<FoundTag> tagAt(size_t begin) {
    size_t i = begin + 1;
    if (i >= text_.size() || !IsAsciiLetter(text_[i])) return std::nullopt;
    while (i < text_.size() && IsNameChar(text_[i])) ++i;
    // Most "<" in a page open plain HTML; their names are lowered on the
    // stack so that asking about them costs no allocation.
    const std::string_view written = text_.substr(begin + 1, i - begin - 1);
    char small[kSmallName];
    std::string large;
    std::string_view lowered;
    if (written.size() <= kSmallName) {
      for (size_t k = 0; k < written.size(); ++k) small[k] = LowerAscii(written[k]);
      lowered = std::string_view(small, written.size());
    } else {
      large = LowerAscii(std::string(written));
      lowered = large;
    }
    const TagShape shape = lookup_(lowered);
    if (shape == TagShape::kUnknown) return std::nullopt;
    const std::string lowerName(lowered);
    std::optional<OpeningTag> opening = ParseOpening(text_, begin);
    if (!opening.has_value()) return std::nullopt;

    FoundTag found;
    found.begin = begin;
    found.end = opening->end;
    found.tag.name = std::move(opening->name);
    found.tag.attributes = std::move(opening->attributes);
    if (shape == TagShape::kWithBody && !opening->selfClosing) {
      const std::map<size_t, ClosingTag> &pairs = pairsFor(lowerName);
      auto closing = pairs.find(begin);
      if (closing != pairs.end()) {
        found.tag.body =
            std::string(text_.substr(opening->end, closing->second.begin - opening->end));
        found.tag.hasClosingTag = true;
        found.end = closing->second.end;
      }
    }
    return found;
  }

 private:
  // Opening offset → its closing tag, for every well-formed pair of the name.
  const std::map<size_t, ClosingTag> &pairsFor(const std::string &lowerName) {
    auto cached = pairs_.find(lowerName);
    if (cached != pairs_.end()) return cached->second;
    std::map<size_t, ClosingTag> &pairs = pairs_[lowerName];
    std::vector<size_t> open;
    size_t pos = 0;
    while ((pos = text_.find('<', pos)) != std::string_view::npos) {
      if (pos + 1 < text_.size() && text_[pos + 1] == '/') {
        if (NameAt(text_, pos + 2, lowerName)) {
          size_t j = pos + 2 + lowerName.size();
          while (j < text_.size() && IsHtmlSpace(text_[j])) ++j;
          if (j < text_.size() && text_[j] == '>') {
            if (!open.empty()) {
              pairs[open.back()] = ClosingTag{pos, j + 1};
              open.pop_back();
            }
            pos = j + 1;
            continue;
          }
        }
      } else if (NameAt(text_, pos + 1, lowerName)) {
        std::optional<OpeningTag> opening = ParseOpening(text_, pos);
        if (opening.has_value()) {
          if (!opening->selfClosing) open.push_back(pos);
          pos = opening->end;
          continue;
        }
      }
      ++pos;
    }
    return pairs;
  }

  static constexpr size_t kSmallName = 64;

  std::string_view text_;
  const TagShapeLookup &lookup_;
  std::unordered_map<std::string, std::map<size_t, ClosingTag>> pairs_;
};

void Replace(std::string_view text, const TagShapeLookup &lookup, const TagReplacer &replacer,
             const ReplaceOptions &options, bool *stopped, int depth, std::string *out) {
  Scanner scanner(text, lookup);
  size_t pos = 0;
  while (std::optional<FoundTag> found = scanner.find(pos)) {
    out->append(text.substr(pos, found->begin - pos));
    pos = found->end;
    PageTag &tag = found->tag;
    if (options.replaceInBodiesFirst && tag.hasClosingTag && depth < kMaxBodyDepth) {
      bool innerStopped = false;
      std::string body;
      Replace(tag.body, lookup, replacer, options, &innerStopped, depth + 1, &body);
      tag.body = std::move(body);
      if (innerStopped) {
        // The inner tag ended the page; this one must not act on a body
        // that was cut short.
        out->append(tag.body);
        out->append(text.substr(pos));
        *stopped = true;
        return;
      }
    }
    std::string replacement;
    const TagVerdict verdict = replacer(tag, &replacement);
    out->append(replacement);
    if (verdict == TagVerdict::kStop) {
      out->append(text.substr(pos));
      *stopped = true;
      return;
    }
  }
  out->append(text.substr(pos));
}

// The rewritten tags of `text` alone, appended to `out`.
void AppendRewritten(std::string_view text, const PageProcessorCallbacks &callbacks,
                     std::string *out) {
  Scanner scanner(text, callbacks.rewrittenTags);
  size_t pos = 0;
  while (std::optional<FoundTag> found = scanner.find(pos)) {
    out->append(text.substr(pos, found->begin - pos));
    callbacks.rewriteTag(found->tag, text.substr(found->begin, found->end - found->begin), out);
    pos = found->end;
  }
  out->append(text.substr(pos));
}

// The shape `lookup` gives the name written after the "<" at `at`.
TagShape ShapeOfNameAt(std::string_view text, size_t at, const TagShapeLookup &lookup) {
  constexpr size_t kLongest = 16;  // longer names are no tag rewritten here
  size_t end = at + 1;
  while (end < text.size() && end - at <= kLongest && IsNameChar(text[end])) ++end;
  if (end == at + 1 || (end < text.size() && IsNameChar(text[end]))) return TagShape::kUnknown;
  char lowered[kLongest];
  for (size_t k = at + 1; k < end; ++k) lowered[k - at - 1] = LowerAscii(text[k]);
  return lookup(std::string_view(lowered, end - at - 1));
}

// The host tags and the rewritten tags of `text` in one pass, appended to
// `out`: what the rewritten tags of the host tags' result would be.
//
// A rewritten tag is taken as the text has it when its opening, as written,
// holds no other "<": no host tag can then change it. Otherwise (a host tag
// in an attribute, or a tag that does not read until the host tags are
// evaluated), and after a host tag whose output holds a "<", which may open
// or end a tag, the rest is evaluated first and then rewritten, as two
// passes would.
class HostAndRewritePass {
 public:
  HostAndRewritePass(std::string_view text, const PageProcessorCallbacks &callbacks,
                     std::string *out, bool *stopped)
      : text_(text),
        callbacks_(callbacks),
        hosts_(text, callbacks.hostTags),
        links_(text, callbacks.rewrittenTags),
        out_(out),
        stopped_(stopped) {}

  void run() {
    size_t pos = 0;
    for (size_t at = text_.find('<'); at != std::string_view::npos; at = text_.find('<', at + 1)) {
      std::optional<FoundTag> host = hosts_.tagAt(at);
      if (host.has_value()) {
        out_->append(text_.substr(pos, at - pos));
        if (!hostTag(*host)) return;
        pos = host->end;
        at = pos - 1;
        continue;
      }
      if (ShapeOfNameAt(text_, at, callbacks_.rewrittenTags) == TagShape::kUnknown) continue;
      std::optional<FoundTag> link = links_.tagAt(at);
      const std::string_view written =
          link.has_value() ? text_.substr(at, link->end - at) : std::string_view();
      if (link.has_value() && written.find('<', 1) == std::string_view::npos) {
        out_->append(text_.substr(pos, at - pos));
        callbacks_.rewriteTag(link->tag, written, out_);
        pos = link->end;
        at = pos - 1;
        continue;
      }
      if (text_.find('<', at + 1) == std::string_view::npos) break;  // nothing can change it
      out_->append(text_.substr(pos, at - pos));
      inTwoPasses(std::string(), text_.substr(at));
      return;
    }
    out_->append(text_.substr(pos));
  }

 private:
  // False when the pass ended here.
  bool hostTag(FoundTag &found) {
    PageTag &tag = found.tag;
    if (tag.hasClosingTag) {
      bool innerStopped = false;
      std::string body;
      ReplaceOptions options;
      options.replaceInBodiesFirst = true;
      Replace(tag.body, callbacks_.hostTags, callbacks_.hostTag, options, &innerStopped, 1, &body);
      tag.body = std::move(body);
      if (innerStopped) {
        out_->append(tag.body);
        out_->append(text_.substr(found.end));
        *stopped_ = true;
        return false;
      }
    }
    std::string replacement;
    const TagVerdict verdict = callbacks_.hostTag(tag, &replacement);
    if (verdict == TagVerdict::kStop) {
      out_->append(replacement);
      out_->append(text_.substr(found.end));
      *stopped_ = true;
      return false;
    }
    if (replacement.find('<') != std::string::npos) {
      inTwoPasses(std::move(replacement), text_.substr(found.end));
      return false;
    }
    out_->append(replacement);
    return true;
  }

  // `evaluated` (a host tag's output) and the host tags of `rest`, then the
  // rewritten tags of both.
  void inTwoPasses(std::string evaluated, std::string_view rest) {
    ReplaceOptions options;
    options.replaceInBodiesFirst = true;
    Replace(rest, callbacks_.hostTags, callbacks_.hostTag, options, stopped_, 0, &evaluated);
    if (*stopped_) {
      out_->append(evaluated);
      return;
    }
    AppendRewritten(evaluated, callbacks_, out_);
  }

  std::string_view text_;
  const PageProcessorCallbacks &callbacks_;
  Scanner hosts_;
  Scanner links_;
  std::string *out_;
  bool *stopped_;
};

// The module pass: every found tag replaced in turn. Tags are found in the
// page as written, never in what replaced them, so the list can be made once.
// What FindAllTags gives for `text`, as far as a cheap look can tell: tags
// of the text, each opening with "<", one after the other.
[[maybe_unused]] bool LieInOrderWithin(std::string_view text, const std::vector<FoundTag> &tags) {
  size_t pos = 0;
  for (const FoundTag &found : tags) {
    if (found.begin < pos || found.end <= found.begin || found.end > text.size() ||
        text[found.begin] != '<') {
      return false;
    }
    pos = found.end;
  }
  return true;
}

void ReplaceFound(std::string_view text, const std::vector<FoundTag> &tags,
                  const TagReplacer &replacer, std::string &replacement, std::string *out,
                  bool *stopped) {
  out->reserve(text.size());
  size_t pos = 0;
  for (const FoundTag &found : tags) {
    out->append(text.substr(pos, found.begin - pos));
    pos = found.end;
    replacement.clear();
    const TagVerdict verdict = replacer(found.tag, &replacement);
    // A module's output is often larger than the page around it: room for
    // it and the rest of the page at once, not by doubling copies.
    const size_t needed = out->size() + replacement.size() + (text.size() - pos);
    if (needed > out->capacity()) out->reserve(needed);
    out->append(replacement);
    if (verdict == TagVerdict::kStop) {
      *stopped = true;
      break;
    }
  }
  out->append(text.substr(pos));
}

}  // namespace

bool IsTagNameChar(char c) { return IsNameChar(c); }

std::vector<FoundTag> FindAllTags(std::string_view text, const TagShapeLookup &lookup) {
  Scanner scanner(text, lookup);
  std::vector<FoundTag> tags;
  size_t pos = 0;
  while (std::optional<FoundTag> found = scanner.find(pos)) {
    pos = found->end;
    tags.push_back(std::move(*found));
  }
  return tags;
}

std::optional<FoundTag> FindTag(std::string_view text, size_t from, const TagShapeLookup &lookup) {
  Scanner scanner(text, lookup);
  return scanner.find(from);
}

const std::string *FindAttribute(const PageTag &tag, std::string_view name) {
  for (const NameValue &attribute : tag.attributes) {
    if (EqualsIgnoringAsciiCase(attribute.name, name)) return &attribute.value;
  }
  return nullptr;
}

std::string ReplaceTags(std::string_view text, const TagShapeLookup &lookup,
                        const TagReplacer &replacer, const ReplaceOptions &options, bool *stopped) {
  bool ignored = false;
  bool *flag = stopped != nullptr ? stopped : &ignored;
  *flag = false;
  std::string out;
  out.reserve(text.size());
  Replace(text, lookup, replacer, options, flag, 0, &out);
  return out;
}

void PageBuffers::trim() {
  if (afterModule.capacity() > kKeptBytes) std::string().swap(afterModule);
  if (replacement.capacity() > kKeptBytes) std::string().swap(replacement);
}

std::string ProcessPage(std::string_view page, const PageProcessorCallbacks &callbacks,
                        bool *stopped) {
  return ProcessScannedPage(page, FindAllTags(page, callbacks.moduleTags), callbacks, stopped);
}

std::string ProcessScannedPage(std::string_view page, const std::vector<FoundTag> &moduleTags,
                               const PageProcessorCallbacks &callbacks, bool *stopped) {
  PageBuffers buffers;
  std::string out;
  ProcessScannedPage(page, moduleTags, callbacks, &buffers, &out, stopped);
  return out;
}

void ProcessScannedPage(std::string_view page, const std::vector<FoundTag> &moduleTags,
                        const PageProcessorCallbacks &callbacks, PageBuffers *buffers,
                        std::string *out, bool *stopped) {
  assert(LieInOrderWithin(page, moduleTags));
  bool ignored = false;
  bool *flag = stopped != nullptr ? stopped : &ignored;
  *flag = false;
  std::string &afterModule = buffers->afterModule;
  afterModule.clear();
  ReplaceFound(page, moduleTags, callbacks.moduleTag, buffers->replacement, &afterModule, flag);
  if (*flag) {
    out->append(afterModule);
  } else if (callbacks.rewriteTag) {
    // Room for the page and a few rewritten links at once.
    out->reserve(out->size() + afterModule.size() + afterModule.size() / 16);
    HostAndRewritePass(afterModule, callbacks, out, flag).run();
  } else {
    out->reserve(out->size() + afterModule.size());
    ReplaceOptions hostOptions;
    hostOptions.replaceInBodiesFirst = true;
    Replace(afterModule, callbacks.hostTags, callbacks.hostTag, hostOptions, flag, 0, out);
  }
  buffers->trim();
}

}  // namespace kovhost
