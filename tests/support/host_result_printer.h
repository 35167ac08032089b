// Prints a host result in test failures as its four characters ("HNtF") or
// 0, instead of gtest's raw bytes.
#ifndef KOV_TESTS_SUPPORT_HOST_RESULT_PRINTER_H
#define KOV_TESTS_SUPPORT_HOST_RESULT_PRINTER_H

#include <cstdint>
#include <ostream>

#include "core/host_result_codes.h"

namespace kovhost {

// Found by gtest through the argument's namespace.
inline void PrintTo(HostResult result, std::ostream *os) {
  const uint32_t code = HostResultCode(result);
  if (code == 0) {
    *os << "0";
    return;
  }
  *os << '"';
  for (int shift = 24; shift >= 0; shift -= 8) *os << static_cast<char>((code >> shift) & 0xFF);
  *os << '"';
}

}  // namespace kovhost

#endif  // KOV_TESTS_SUPPORT_HOST_RESULT_PRINTER_H
