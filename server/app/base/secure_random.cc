/*
 * Draws bytes from getrandom and renders them as text: RandomBase36 divides a RandomBytes string
 * down into digits, and HexOf re-encodes the bytes it is given.
 */
#include "app/base/secure_random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace kovhost {

std::string RandomBytes(size_t count) {
  std::string bytes(count, '\0');
  size_t filled = 0;
  while (filled < count) {
    // One call may fill less than was asked for, so the next continues at the first unfilled byte.
    const ssize_t n = getrandom(&bytes[filled], count - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::perror("getrandom");
      std::abort();
    }
    filled += static_cast<size_t>(n);
  }
  return bytes;
}

std::string RandomBase36(int bits) {
  static const char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  const size_t byteCount = static_cast<size_t>((bits + 7) / 8);
  std::string bytes = RandomBytes(byteCount);
  // Digits needed for any number below 2^(8 * byteCount): ceil(bits / log2 36).
  const size_t digits = static_cast<size_t>((byteCount * 8 * 1000 + 5169) / 5170);
  // For 64 bits: 8 bytes, (64000 + 5169) / 5170 = 13 digits.
  std::string out(digits, '0');
  // Long division of the big-endian byte string by 36, digit by digit.
  for (size_t d = 0; d < digits; ++d) {
    unsigned remainder = 0;
    for (char &byte : bytes) {
      // The remainder is at most 35, so value is at most 9215 and its quotient at most 255, which
      // fits back into the byte.
      const unsigned value = (remainder << 8) | static_cast<unsigned char>(byte);
      byte = static_cast<char>(value / 36);
      remainder = value % 36;
    }
    out[digits - 1 - d] = kDigits[remainder];
  }
  return out;
}

std::string HexOf(const std::string &bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

}  // namespace kovhost
