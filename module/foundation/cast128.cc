#include "foundation/cast128.h"

#include <cstring>

#include "foundation/cast128_sboxes.h"

namespace {

const uint32_t *const S1 = kKOVCast128SBoxes[0];
const uint32_t *const S2 = kKOVCast128SBoxes[1];
const uint32_t *const S3 = kKOVCast128SBoxes[2];
const uint32_t *const S4 = kKOVCast128SBoxes[3];
const uint32_t *const S5 = kKOVCast128SBoxes[4];
const uint32_t *const S6 = kKOVCast128SBoxes[5];
const uint32_t *const S7 = kKOVCast128SBoxes[6];
const uint32_t *const S8 = kKOVCast128SBoxes[7];

uint32_t RotateLeft(uint32_t value, uint32_t count) {
  count &= 31;
  return count == 0 ? value : (value << count) | (value >> (32 - count));
}

uint32_t ReadWord(const unsigned char *bytes) {
  return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
         uint32_t{bytes[3]};
}

void WriteWord(uint32_t word, unsigned char *bytes) {
  bytes[0] = static_cast<unsigned char>(word >> 24);
  bytes[1] = static_cast<unsigned char>(word >> 16);
  bytes[2] = static_cast<unsigned char>(word >> 8);
  bytes[3] = static_cast<unsigned char>(word);
}

uint32_t F1(uint32_t d, uint32_t km, uint32_t kr) {
  uint32_t i = RotateLeft(km + d, kr);
  return ((S1[i >> 24] ^ S2[(i >> 16) & 0xFF]) - S3[(i >> 8) & 0xFF]) + S4[i & 0xFF];
}

uint32_t F2(uint32_t d, uint32_t km, uint32_t kr) {
  uint32_t i = RotateLeft(km ^ d, kr);
  return ((S1[i >> 24] - S2[(i >> 16) & 0xFF]) + S3[(i >> 8) & 0xFF]) ^ S4[i & 0xFF];
}

uint32_t F3(uint32_t d, uint32_t km, uint32_t kr) {
  uint32_t i = RotateLeft(km - d, kr);
  return ((S1[i >> 24] + S2[(i >> 16) & 0xFF]) ^ S3[(i >> 8) & 0xFF]) - S4[i & 0xFF];
}

// Round i (counting from 0) uses function type i mod 3.
uint32_t RoundFunction(uint32_t round, uint32_t d, uint32_t km, uint32_t kr) {
  switch (round % 3) {
    case 0:
      return F1(d, km, kr);
    case 1:
      return F2(d, km, kr);
    default:
      return F3(d, km, kr);
  }
}

// The key schedule works on the 16 key bytes x0..xF and a scratch copy
// z0..zF, each kept as four big-endian words.
struct ScheduleState {
  uint32_t x[4];
  uint32_t z[4];

  unsigned xb(int n) const { return (x[n / 4] >> (24 - 8 * (n % 4))) & 0xFF; }
  unsigned zb(int n) const { return (z[n / 4] >> (24 - 8 * (n % 4))) & 0xFF; }

  void xToZ() {
    z[0] = x[0] ^ S5[xb(0xD)] ^ S6[xb(0xF)] ^ S7[xb(0xC)] ^ S8[xb(0xE)] ^ S7[xb(0x8)];
    z[1] = x[2] ^ S5[zb(0x0)] ^ S6[zb(0x2)] ^ S7[zb(0x1)] ^ S8[zb(0x3)] ^ S8[xb(0xA)];
    z[2] = x[3] ^ S5[zb(0x7)] ^ S6[zb(0x6)] ^ S7[zb(0x5)] ^ S8[zb(0x4)] ^ S5[xb(0x9)];
    z[3] = x[1] ^ S5[zb(0xA)] ^ S6[zb(0x9)] ^ S7[zb(0xB)] ^ S8[zb(0x8)] ^ S6[xb(0xB)];
  }

  void zToX() {
    x[0] = z[2] ^ S5[zb(0x5)] ^ S6[zb(0x7)] ^ S7[zb(0x4)] ^ S8[zb(0x6)] ^ S7[zb(0x0)];
    x[1] = z[0] ^ S5[xb(0x0)] ^ S6[xb(0x2)] ^ S7[xb(0x1)] ^ S8[xb(0x3)] ^ S8[zb(0x2)];
    x[2] = z[1] ^ S5[xb(0x7)] ^ S6[xb(0x6)] ^ S7[xb(0x5)] ^ S8[xb(0x4)] ^ S5[zb(0x1)];
    x[3] = z[3] ^ S5[xb(0xA)] ^ S6[xb(0x9)] ^ S7[xb(0xB)] ^ S8[xb(0x8)] ^ S6[zb(0x3)];
  }

  // Sixteen subkeys, K1 to K16 (or K17 to K32 on the second pass).
  void generate(uint32_t *k) {
    xToZ();
    k[0] = S5[zb(0x8)] ^ S6[zb(0x9)] ^ S7[zb(0x7)] ^ S8[zb(0x6)] ^ S5[zb(0x2)];
    k[1] = S5[zb(0xA)] ^ S6[zb(0xB)] ^ S7[zb(0x5)] ^ S8[zb(0x4)] ^ S6[zb(0x6)];
    k[2] = S5[zb(0xC)] ^ S6[zb(0xD)] ^ S7[zb(0x3)] ^ S8[zb(0x2)] ^ S7[zb(0x9)];
    k[3] = S5[zb(0xE)] ^ S6[zb(0xF)] ^ S7[zb(0x1)] ^ S8[zb(0x0)] ^ S8[zb(0xC)];
    zToX();
    k[4] = S5[xb(0x3)] ^ S6[xb(0x2)] ^ S7[xb(0xC)] ^ S8[xb(0xD)] ^ S5[xb(0x8)];
    k[5] = S5[xb(0x1)] ^ S6[xb(0x0)] ^ S7[xb(0xE)] ^ S8[xb(0xF)] ^ S6[xb(0xD)];
    k[6] = S5[xb(0x7)] ^ S6[xb(0x6)] ^ S7[xb(0x8)] ^ S8[xb(0x9)] ^ S7[xb(0x3)];
    k[7] = S5[xb(0x5)] ^ S6[xb(0x4)] ^ S7[xb(0xA)] ^ S8[xb(0xB)] ^ S8[xb(0x7)];
    xToZ();
    k[8] = S5[zb(0x3)] ^ S6[zb(0x2)] ^ S7[zb(0xC)] ^ S8[zb(0xD)] ^ S5[zb(0x9)];
    k[9] = S5[zb(0x1)] ^ S6[zb(0x0)] ^ S7[zb(0xE)] ^ S8[zb(0xF)] ^ S6[zb(0xC)];
    k[10] = S5[zb(0x7)] ^ S6[zb(0x6)] ^ S7[zb(0x8)] ^ S8[zb(0x9)] ^ S7[zb(0x2)];
    k[11] = S5[zb(0x5)] ^ S6[zb(0x4)] ^ S7[zb(0xA)] ^ S8[zb(0xB)] ^ S8[zb(0x6)];
    zToX();
    k[12] = S5[xb(0x8)] ^ S6[xb(0x9)] ^ S7[xb(0x7)] ^ S8[xb(0x6)] ^ S5[xb(0x3)];
    k[13] = S5[xb(0xA)] ^ S6[xb(0xB)] ^ S7[xb(0x5)] ^ S8[xb(0x4)] ^ S6[xb(0x7)];
    k[14] = S5[xb(0xC)] ^ S6[xb(0xD)] ^ S7[xb(0x3)] ^ S8[xb(0x2)] ^ S7[xb(0x8)];
    k[15] = S5[xb(0xE)] ^ S6[xb(0xF)] ^ S7[xb(0x1)] ^ S8[xb(0x0)] ^ S8[xb(0xD)];
  }
};

// Keeps the compiler from dropping the wipe of a dying object.
void Wipe(void *block, std::size_t count) {
  volatile unsigned char *p = static_cast<volatile unsigned char *>(block);
  while (count-- != 0) *p++ = 0;
}

}  // namespace

KOVCast128::KOVCast128(const unsigned char *key, uint32_t keyLength) {
  if (keyLength > kMaximumKeyLength) keyLength = kMaximumKeyLength;
  unsigned char padded[kMaximumKeyLength] = {0};
  if (keyLength != 0) std::memcpy(padded, key, keyLength);
  for (int i = 0; i < 4; ++i) keyWords_[i] = ReadWord(padded + 4 * i);
  Wipe(padded, sizeof padded);
  keyBits_ = keyLength * 8;
  rounds_ = keyLength <= 10 ? 12 : 16;

  ScheduleState state;
  std::memcpy(state.x, keyWords_, sizeof state.x);
  state.generate(masking_);
  state.generate(rotation_);
  for (uint32_t &r : rotation_) r &= 0x1F;
  Wipe(&state, sizeof state);
}

KOVCast128::~KOVCast128() {
  Wipe(keyWords_, sizeof keyWords_);
  Wipe(masking_, sizeof masking_);
  Wipe(rotation_, sizeof rotation_);
}

void KOVCast128::encryptBlock(const unsigned char *input, unsigned char *output) const {
  uint32_t left = ReadWord(input);
  uint32_t right = ReadWord(input + 4);
  for (uint32_t i = 0; i < rounds_; ++i) {
    uint32_t next = left ^ RoundFunction(i, right, masking_[i], rotation_[i]);
    left = right;
    right = next;
  }
  WriteWord(right, output);
  WriteWord(left, output + 4);
}

void KOVCast128::decryptBlock(const unsigned char *input, unsigned char *output) const {
  uint32_t left = ReadWord(input);
  uint32_t right = ReadWord(input + 4);
  for (uint32_t i = rounds_; i-- > 0;) {
    uint32_t next = left ^ RoundFunction(i, right, masking_[i], rotation_[i]);
    left = right;
    right = next;
  }
  WriteWord(right, output);
  WriteWord(left, output + 4);
}
