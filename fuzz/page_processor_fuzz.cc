// The page processor's tag scanner on any page text: module tags and host
// tags are found, replaced and their bodies evaluated without crashing,
// whatever nesting, quoting or unterminated markup the page holds, and
// text without any known tag comes back as it was.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/pages/host_tags.h"
#include "app/pages/page_processor.h"
#include "fuzz_input.h"

namespace {

using kovhost::TagShape;

TagShape ModuleShape(std::string_view lower) {
  if (lower == "kovbuyme" || lower == "kovcollectuserinfo") return TagShape::kEmpty;
  if (lower == "kovshoppingbasket" || lower == "kovconfirmorder" || lower == "kovsendorder") {
    return TagShape::kWithBody;
  }
  return TagShape::kUnknown;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 16384) return 0;
  const std::string_view page = kovfuzz::AsText(data, size);

  std::map<std::string, std::string> variables = {{"kovSBTotal", "12.00"}};
  kovhost::HostTagServices services;  // no mail, PGP or files: those tags fail
  kovhost::HostTagEvaluator evaluator(variables, services);
  kovhost::PageProcessorCallbacks callbacks;
  callbacks.moduleTags = ModuleShape;
  size_t moduleTags = 0;
  callbacks.moduleTag = [&](const kovhost::PageTag &tag, std::string *replacement) {
    ++moduleTags;
    // Module output holds host tags of its own.
    *replacement = "<kovGet name=\"kovSBTotal\">[" + std::to_string(tag.attributes.size()) + "|" +
                   std::to_string(tag.body.size()) + "]";
    if (const std::string *handle = kovhost::FindAttribute(tag, "handle")) *replacement += *handle;
    return kovhost::TagVerdict::kContinue;
  };
  callbacks.hostTags = kovhost::HostTagEvaluator::Shape;
  callbacks.hostTag = [&](const kovhost::PageTag &tag, std::string *replacement) {
    return evaluator.evaluate(tag, replacement);
  };
  bool stopped = false;
  const std::string processed = kovhost::ProcessPage(page, callbacks, &stopped);
  evaluator.withoutFailureMarks(processed);

  // Nothing known, nothing changed.
  const auto nothing = [](std::string_view) { return TagShape::kUnknown; };
  const auto never = [](const kovhost::PageTag &, std::string *) {
    __builtin_trap();
    return kovhost::TagVerdict::kContinue;
  };
  kovfuzz::Require(kovhost::ReplaceTags(page, nothing, never) == page);

  // Every tag the scanner finds lies inside the text, one after the other.
  size_t from = 0;
  while (auto found = kovhost::FindTag(page, from, ModuleShape)) {
    kovfuzz::Require(found->begin >= from && found->end > found->begin &&
                     found->end <= page.size());
    from = found->end;
  }
  return 0;
}
