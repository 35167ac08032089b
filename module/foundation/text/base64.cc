#include "foundation/text/base64.h"

#include <cassert>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint32_t kLineLength = 76;
constexpr uint32_t kGroupsPerLine = kLineLength / 4;

// What each byte is worth to the decoder: its sextet (0 outside the
// alphabet), with kSpecial set for "=", CR and LF, which need a closer look.
constexpr uint32_t kSpecial = 0x100;

struct SextetTable {
  uint32_t value[256] = {0};
  constexpr SextetTable() {
    for (uint32_t i = 0; i < 64; ++i) value[static_cast<unsigned char>(kAlphabet[i])] = i;
    value[static_cast<unsigned char>('=')] = kSpecial;
    value[static_cast<unsigned char>('\r')] = kSpecial;
    value[static_cast<unsigned char>('\n')] = kSpecial;
  }
};
constexpr SextetTable kSextets;

uint32_t SextetOf(unsigned char c) { return kSextets.value[c] & 0x3F; }

// Three bytes (or fewer: `present`) as four characters, "=" for the missing.
void EncodeGroup(const unsigned char *bytes, uint32_t present, char *out) {
  uint32_t group = uint32_t{bytes[0]} << 16;
  if (present > 1) group |= uint32_t{bytes[1]} << 8;
  if (present > 2) group |= bytes[2];
  out[0] = kAlphabet[(group >> 18) & 0x3F];
  out[1] = kAlphabet[(group >> 12) & 0x3F];
  out[2] = present > 1 ? kAlphabet[(group >> 6) & 0x3F] : '=';
  out[3] = present > 2 ? kAlphabet[group & 0x3F] : '=';
}

// A group holding "=", CR or LF: the bytes it yields, written to out.
uint32_t DecodeSpecialGroup(const unsigned char *g, unsigned char *out) {
  uint32_t group = (SextetOf(g[0]) << 18) | (SextetOf(g[1]) << 12);
  out[0] = static_cast<unsigned char>(group >> 16);
  if (g[2] == '=') return 1;
  group |= SextetOf(g[2]) << 6;
  out[1] = static_cast<unsigned char>(group >> 8);
  if (g[3] == '=') return 2;
  group |= SextetOf(g[3]);
  out[2] = static_cast<unsigned char>(group);
  return 3;
}

}  // namespace

KOVString KOVBase64Encode(const unsigned char *bytes, uint32_t count) {
  assert(bytes != nullptr || count == 0);
  KOVString result;
  if (count == 0) return result;
  uint32_t groups = (count + 2) / 3;
  uint32_t length = groups * 4 + groups / kGroupsPerLine * 2;
  char *out = result.lockForWriting(length);
  for (uint32_t group = 0; group < groups; ++group) {
    uint32_t at = group * 3;
    uint32_t present = count - at < 3 ? count - at : 3;
    EncodeGroup(bytes + at, present, out);
    out += 4;
    if ((group + 1) % kGroupsPerLine == 0) {
      out[0] = '\r';
      out[1] = '\n';
      out += 2;
    }
  }
  result.unlock(static_cast<int32_t>(length));
  return result;
}

uint32_t KOVBase64Decode(const KOVString &text, KOVByteBuffer &output) {
  unsigned char *out = output.resize(text.length() / 4 * 3);
  uint32_t produced = KOVBase64DecodeInto(text.text(), text.length(), out);
  output.resize(produced);
  return produced;
}

uint32_t KOVBase64DecodeInto(const char *text, uint32_t length, unsigned char *out) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
  const uint32_t *value = kSextets.value;
  uint32_t produced = 0;
  uint32_t i = 0;
  while (length - i >= 4) {
    uint32_t a = value[p[i]];
    uint32_t b = value[p[i + 1]];
    uint32_t c = value[p[i + 2]];
    uint32_t d = value[p[i + 3]];
    if (((a | b | c | d) & kSpecial) == 0) {
      uint32_t group = (a << 18) | (b << 12) | (c << 6) | d;
      out[produced] = static_cast<unsigned char>(group >> 16);
      out[produced + 1] = static_cast<unsigned char>(group >> 8);
      out[produced + 2] = static_cast<unsigned char>(group);
      produced += 3;
      i += 4;
    } else if (p[i] == '\r' || p[i] == '\n') {
      ++i;  // a line break where a group begins
    } else {
      produced += DecodeSpecialGroup(p + i, out + produced);
      i += 4;
    }
  }
  return produced;
}
