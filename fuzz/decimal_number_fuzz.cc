// Any text parses into a number or into no value; formatting and arithmetic
// on the result never crash, and the text of a number parses back to it.
#include <cstddef>
#include <cstdint>

#include "foundation/numbers/decimal_number.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 4096) return 0;
  KOVString text(reinterpret_cast<const char *>(data), static_cast<uint32_t>(size));
  KOVNumber a(38, 4, text);
  KOVNumber b(text);
  KOVString shown = a.toText();
  if (a.hasValue()) {
    KOVNumber again(38, 4, shown);
    if (again != a) __builtin_trap();
  }
  a.toFixedText(2);
  KOVNumber sum = a + b;
  KOVNumber product = a * b;
  KOVNumber quotient = a / b;
  sum.round(2);
  product.toInteger();
  quotient.toText();
  return 0;
}
