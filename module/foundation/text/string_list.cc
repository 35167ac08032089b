/*
 * Records where each field starts; a field is cut out of the kept text only when asked for.
 */
#include "foundation/text/string_list.h"

KOVStringList::KOVStringList(const KOVString &text, const KOVString &separator, uint32_t options)
    : text_(text), separator_(separator) {
  if (text_.isEmpty() || separator_.isEmpty()) return;
  uint32_t position = 0;
  for (;;) {
    starts_.append(position);
    uint32_t match;
    if (!text_.find(separator_, position, KOVString::kUnlimited, options & kIgnoreCase, &match))
      break;
    position = match + separator_.length();
  }
}

KOVString KOVStringList::item(uint32_t index) const {
  uint32_t n = count();
  if (index >= n) return KOVString();
  if (n == 1) return text_;
  uint32_t start = starts_[index];
  // A field ends one separator before the next start: "a, b" split at ", " has starts 0 and 3, so
  // field 0 ends at 3 - 2 = 1.
  uint32_t end = (index == n - 1) ? text_.length() : starts_[index + 1] - separator_.length();
  return text_.substring(start, end - start);
}
