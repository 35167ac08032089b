#include "foundation/net/url_encoding.h"

#include <cstdint>

namespace {

bool IsSpecial(unsigned char byte, bool alsoSlashColonTilde) {
  switch (byte) {
    case 0x20:
    case 0x22:
    case 0x23:
    case 0x24:
    case 0x25:
    case 0x26:
    case 0x2B:
    case 0x60:
      return true;
    case 0x2F:
    case 0x3A:
    case 0x7E:
      return alsoSlashColonTilde;
    default:
      return (byte >= 0x3B && byte <= 0x40) || (byte >= 0x5B && byte <= 0x5E) ||
             (byte >= 0x7B && byte <= 0x7D);
  }
}

}  // namespace

bool KOVPercentEncode(KOVString &text, bool alsoSlashColonTilde) {
  static const char kHexDigits[] = "0123456789ABCDEF";
  uint32_t special = 0;
  for (uint32_t i = 0; i < text.length(); ++i) {
    if (IsSpecial(static_cast<unsigned char>(text.at(i)), alsoSlashColonTilde)) ++special;
  }
  if (special == 0) return false;
  // One pass into a new string instead of an insertion per byte: form values
  // can be whole templates, and repeated insertion is quadratic.
  KOVString encoded;
  encoded.reserve(text.length() + 2 * special);
  for (uint32_t i = 0; i < text.length(); ++i) {
    unsigned char byte = static_cast<unsigned char>(text.at(i));
    if (IsSpecial(byte, alsoSlashColonTilde)) {
      encoded.append('%');
      encoded.append(kHexDigits[byte >> 4]);
      encoded.append(kHexDigits[byte & 0x0F]);
    } else {
      encoded.append(static_cast<char>(byte));
    }
  }
  text = encoded;
  return true;
}
