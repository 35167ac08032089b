// KOVIPAddress: an IPv4 address as a 32-bit value and as dotted text.
#ifndef KOV_FOUNDATION_IP_ADDRESS_H
#define KOV_FOUNDATION_IP_ADDRESS_H

#include <cstdint>

#include "foundation/text/kov_string.h"

class KOVIPAddress : public KOVObject {
 public:
  // Value 0, empty text: no address.
  KOVIPAddress() = default;
  // The first byte of the dotted form is the most significant one.
  explicit KOVIPAddress(uint32_t value);
  // As parse(); check isValid() for the outcome.
  explicit KOVIPAddress(const KOVString &dotted);

  // Accepts exactly four "."-separated whole decimal numbers of 0 to 255 and
  // keeps the text as given. Otherwise value 0, empty text and false.
  [[nodiscard]] bool parse(const KOVString &dotted);

  bool isValid() const { return text_.isNotEmpty(); }
  uint32_t value() const { return value_; }
  const KOVString &text() const { return text_; }

 private:
  uint32_t value_ = 0;
  KOVString text_;
};

#endif  // KOV_FOUNDATION_IP_ADDRESS_H
