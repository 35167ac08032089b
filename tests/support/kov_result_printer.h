// Prints a module result in test failures as its four characters ("MNtF")
// or 0, instead of gtest's raw bytes.
#ifndef KOV_TESTS_SUPPORT_KOV_RESULT_PRINTER_H
#define KOV_TESTS_SUPPORT_KOV_RESULT_PRINTER_H

#include <cstdint>
#include <ostream>

#include "host/kov_result.h"

inline void PrintTo(KOVResult result, std::ostream *os) {
  const uint32_t code = KOVResultCode(result);
  if (code == 0) {
    *os << "0";
    return;
  }
  *os << '"';
  for (int shift = 24; shift >= 0; shift -= 8) *os << static_cast<char>((code >> shift) & 0xFF);
  *os << '"';
}

#endif  // KOV_TESTS_SUPPORT_KOV_RESULT_PRINTER_H
