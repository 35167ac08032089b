#include "foundation/text/hashed_string.h"

namespace {

struct CRCTable {
  uint32_t entries[256];
  CRCTable() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      entries[i] = c;
    }
  }
};

const CRCTable &CrcTable() {
  static const CRCTable table;
  return table;
}

uint32_t HashOf(const KOVString &text, uint32_t options) {
  KOVCRC32 crc;
  if (options & KOVHashedString::kIgnoreCase) {
    KOVString lower(text);
    lower.toLower();
    crc.update(lower.text(), lower.length());
  } else {
    crc.update(text.text(), text.length());
  }
  return crc.value();
}

}  // namespace

uint32_t KOVCRC32::update(const void *bytes, uint32_t count) {
  if (bytes == nullptr || count == 0) return value();
  const uint32_t *table = CrcTable().entries;
  const unsigned char *p = static_cast<const unsigned char *>(bytes);
  uint32_t a = accumulator_;
  for (uint32_t i = 0; i < count; ++i) a = table[(a ^ p[i]) & 0xFF] ^ (a >> 8);
  accumulator_ = a;
  return value();
}

KOVHashedString::KOVHashedString() : hash_(HashOf(KOVString(), 0)) {}

KOVHashedString::KOVHashedString(const KOVString &text, uint32_t options)
    : text_(text), hash_(HashOf(text, options)) {}

KOVHashedString::KOVHashedString(const char *text, uint32_t options)
    : KOVHashedString(KOVString(text), options) {}
