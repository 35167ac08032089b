// Selection texts come from the module, but a host must never turn any text
// into SQL it did not mean: whatever parses has only known shapes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/selection_sql.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string_view text(reinterpret_cast<const char *>(data), size);
  kovhost::SelectionText parsed;
  if (!kovhost::ParseSelectionText(text, &parsed)) return 0;
  if (parsed.conditions.size() > 2) __builtin_trap();
  for (const kovhost::SelectionCondition &condition : parsed.conditions) {
    if (condition.field.empty() || condition.field.find('\'') != std::string::npos)
      __builtin_trap();
  }
  return 0;
}
