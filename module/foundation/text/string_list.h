// KOVStringList: splits a text at every occurrence of a separator and hands
// out the fields by index. Separators at either end or next to each other
// give empty fields; the empty text gives no fields at all.
#ifndef KOV_FOUNDATION_STRING_LIST_H
#define KOV_FOUNDATION_STRING_LIST_H

#include <cstdint>

#include "foundation/text/kov_array.h"
#include "foundation/text/kov_string.h"

class KOVStringList : public KOVObject {
 public:
  enum Options : uint32_t { kIgnoreCase = 1 };

  KOVStringList(const KOVString &text, const KOVString &separator, uint32_t options = 0);

  uint32_t count() const { return starts_.count(); }
  // The empty text when the index is past the end.
  KOVString item(uint32_t index) const;
  void item(uint32_t index, KOVString &out) const { out = item(index); }

 private:
  KOVString text_;
  KOVString separator_;
  KOVArray starts_;
};

#endif  // KOV_FOUNDATION_STRING_LIST_H
