#include "foundation/net/ip_address.h"

#include "foundation/text/string_list.h"
#include "foundation/text/text_conversions.h"

KOVIPAddress::KOVIPAddress(uint32_t value) : value_(value) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    text_.append(KOVUnsignedToText((value >> shift) & 0xFF));
    if (shift != 0) text_.append('.');
  }
}

// The outcome is isValid()'s to tell.
KOVIPAddress::KOVIPAddress(const KOVString &dotted) { (void)parse(dotted); }

bool KOVIPAddress::parse(const KOVString &dotted) {
  value_ = 0;
  text_.clear();
  KOVStringList parts(dotted, ".");
  if (parts.count() != 4) return false;
  uint32_t value = 0;
  for (uint32_t i = 0; i < 4; ++i) {
    KOVString part = parts.item(i);
    // Digits only: a lenient number reader would take "", " 1" or "1x" for
    // a byte, and ::1 or a host name would pass as 0.0.0.0.
    if (part.isEmpty() || part.length() > 3) return false;
    uint32_t byte = 0;
    for (uint32_t k = 0; k < part.length(); ++k) {
      char c = part.at(k);
      if (c < '0' || c > '9') return false;
      byte = byte * 10 + static_cast<uint32_t>(c - '0');
    }
    if (byte > 255) return false;
    value = (value << 8) | byte;
  }
  value_ = value;
  text_ = dotted;
  return true;
}
