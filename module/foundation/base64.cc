#include "foundation/base64.h"

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint32_t kLineLength = 76;

uint32_t SextetOf(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return 0;
}

}  // namespace

KOVString KOVBase64Encode(const unsigned char *bytes, uint32_t count) {
  KOVString result;
  if (count == 0) return result;
  uint32_t characters = (count + 2) / 3 * 4;
  result.reserve(characters + characters / kLineLength * 2);
  uint32_t lineFill = 0;
  for (uint32_t i = 0; i < count; i += 3) {
    uint32_t remaining = count - i;
    uint32_t group = uint32_t{bytes[i]} << 16;
    if (remaining > 1) group |= uint32_t{bytes[i + 1]} << 8;
    if (remaining > 2) group |= bytes[i + 2];
    result.append(kAlphabet[(group >> 18) & 0x3F]);
    result.append(kAlphabet[(group >> 12) & 0x3F]);
    result.append(remaining > 1 ? kAlphabet[(group >> 6) & 0x3F] : '=');
    result.append(remaining > 2 ? kAlphabet[group & 0x3F] : '=');
    lineFill += 4;
    if (lineFill == kLineLength) {
      result.append("\r\n");
      lineFill = 0;
    }
  }
  return result;
}

uint32_t KOVBase64Decode(const KOVString &text, KOVByteBuffer &output) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(text.text());
  uint32_t length = text.length();
  unsigned char *out = output.resize(length / 4 * 3);
  uint32_t produced = 0;
  uint32_t i = 0;
  while (i < length) {
    if (p[i] == '\r' || p[i] == '\n') {
      ++i;
      continue;
    }
    if (length - i < 4) break;
    const unsigned char *g = p + i;
    i += 4;
    uint32_t group = (SextetOf(g[0]) << 18) | (SextetOf(g[1]) << 12);
    if (g[2] == '=') {
      out[produced++] = static_cast<unsigned char>(group >> 16);
      continue;
    }
    group |= SextetOf(g[2]) << 6;
    if (g[3] == '=') {
      out[produced++] = static_cast<unsigned char>(group >> 16);
      out[produced++] = static_cast<unsigned char>(group >> 8);
      continue;
    }
    group |= SextetOf(g[3]);
    out[produced++] = static_cast<unsigned char>(group >> 16);
    out[produced++] = static_cast<unsigned char>(group >> 8);
    out[produced++] = static_cast<unsigned char>(group);
  }
  output.resize(produced);
  return produced;
}
