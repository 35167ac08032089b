#include "foundation/crypto/cast128.h"

#include <cassert>
#include <cstring>
#include <utility>

#include "foundation/crypto/cast128_sboxes.h"
#include "foundation/crypto/secure_wipe.h"
#include "foundation/memory/big_endian.h"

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
  return (value << count) | (value >> ((32 - count) & 31));
}

// The round function of type 1, 2 or 3 (Type 0, 1, 2): round i uses type
// i mod 3.
template <int Type>
inline uint32_t RoundFunction(uint32_t d, uint32_t km, uint32_t kr) {
  uint32_t i = RotateLeft(Type == 0 ? km + d : Type == 1 ? (km ^ d) : km - d, kr);
  uint32_t a = S1[i >> 24];
  uint32_t b = S2[(i >> 16) & 0xFF];
  uint32_t c = S3[(i >> 8) & 0xFF];
  uint32_t e = S4[i & 0xFF];
  if (Type == 0) return ((a ^ b) - c) + e;
  if (Type == 1) return ((a - b) + c) ^ e;
  return ((a + b) ^ c) - e;
}

// Keeps a lane's half in a general register. Left alone, the compiler packs
// the lanes of a multi-block pass into vector registers, where every table
// lookup costs an extract and an insert.
inline uint32_t InRegister(uint32_t x) {
  __asm__("" : "+r"(x));
  return x;
}

// Step k of a Feistel pass over N blocks held as halves a and b: even steps
// change a, odd steps b, so the halves are never swapped. Round i is k on
// the way in, rounds - 1 - k on the way back.
template <int Rounds, bool Backwards, int N, int K>
inline void Step(const uint32_t *masking, const uint32_t *rotation, uint32_t *a, uint32_t *b) {
  constexpr int i = Backwards ? Rounds - 1 - K : K;
#pragma GCC unroll 8
  for (int n = 0; n < N; ++n) {
    if (K % 2 == 0) {
      a[n] = InRegister(a[n] ^ RoundFunction<i % 3>(b[n], masking[i], rotation[i]));
    } else {
      b[n] = InRegister(b[n] ^ RoundFunction<i % 3>(a[n], masking[i], rotation[i]));
    }
  }
}

template <int Rounds, bool Backwards, int N, int... K>
inline void Pass(const uint32_t *masking, const uint32_t *rotation, uint32_t *a, uint32_t *b,
                 std::integer_sequence<int, K...> /*steps*/) {
  (Step<Rounds, Backwards, N, K>(masking, rotation, a, b), ...);
}

// Enciphers (or deciphers) N blocks whose halves are a[n], b[n]; the result
// is b[n], a[n], the output halves swapped as the cipher defines.
template <bool Backwards, int N>
inline void Feistel(uint32_t rounds, const uint32_t *masking, const uint32_t *rotation, uint32_t *a,
                    uint32_t *b) {
  if (rounds == 16) {
    Pass<16, Backwards, N>(masking, rotation, a, b, std::make_integer_sequence<int, 16>());
  } else {
    Pass<12, Backwards, N>(masking, rotation, a, b, std::make_integer_sequence<int, 12>());
  }
}

// N independent blocks, enciphered side by side.
template <int N>
void EncryptLanes(uint32_t rounds, const uint32_t *masking, const uint32_t *rotation,
                  const unsigned char *input, unsigned char *output) {
  uint32_t a[N];
  uint32_t b[N];
  for (int n = 0; n < N; ++n) {
    a[n] = KOVReadBigEndian32(input + 8 * n);
    b[n] = KOVReadBigEndian32(input + 8 * n + 4);
  }
  Feistel<false, N>(rounds, masking, rotation, a, b);
  for (int n = 0; n < N; ++n) {
    KOVWriteBigEndian32(b[n], output + 8 * n);
    KOVWriteBigEndian32(a[n], output + 8 * n + 4);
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

}  // namespace

KOVCast128::KOVCast128(const unsigned char *key, uint32_t keyLength) {
  assert(key != nullptr || keyLength == 0);
  if (keyLength > kMaximumKeyLength) keyLength = kMaximumKeyLength;
  unsigned char padded[kMaximumKeyLength] = {0};
  if (keyLength != 0) std::memcpy(padded, key, keyLength);
  for (int i = 0; i < 4; ++i) keyWords_[i] = KOVReadBigEndian32(padded + 4 * i);
  KOVSecureWipe(padded, sizeof padded);
  keyBits_ = keyLength * 8;
  rounds_ = keyLength <= 10 ? 12 : 16;

  ScheduleState state;
  std::memcpy(state.x, keyWords_, sizeof state.x);
  state.generate(masking_);
  state.generate(rotation_);
  for (uint32_t &r : rotation_) r &= 0x1F;
  KOVSecureWipe(&state, sizeof state);
}

KOVCast128::~KOVCast128() {
  KOVSecureWipe(keyWords_, sizeof keyWords_);
  KOVSecureWipe(masking_, sizeof masking_);
  KOVSecureWipe(rotation_, sizeof rotation_);
}

void KOVCast128::encryptBlock(const unsigned char *input, unsigned char *output) const {
  uint32_t a = KOVReadBigEndian32(input);
  uint32_t b = KOVReadBigEndian32(input + 4);
  Feistel<false, 1>(rounds_, masking_, rotation_, &a, &b);
  KOVWriteBigEndian32(b, output);
  KOVWriteBigEndian32(a, output + 4);
}

void KOVCast128::decryptBlock(const unsigned char *input, unsigned char *output) const {
  uint32_t a = KOVReadBigEndian32(input);
  uint32_t b = KOVReadBigEndian32(input + 4);
  Feistel<true, 1>(rounds_, masking_, rotation_, &a, &b);
  KOVWriteBigEndian32(b, output);
  KOVWriteBigEndian32(a, output + 4);
}

void KOVCast128::encryptWords(uint32_t &left, uint32_t &right) const {
  uint32_t a = left;
  uint32_t b = right;
  Feistel<false, 1>(rounds_, masking_, rotation_, &a, &b);
  left = b;
  right = a;
}

void KOVCast128::encryptBlocks(const unsigned char *input, unsigned char *output,
                               uint32_t count) const {
  // Four blocks in flight hide most of the latency of a round's table loads;
  // the last one to three go together too.
  for (; count >= 4; count -= 4, input += 4 * kBlockSize, output += 4 * kBlockSize) {
    EncryptLanes<4>(rounds_, masking_, rotation_, input, output);
  }
  if (count == 3) EncryptLanes<3>(rounds_, masking_, rotation_, input, output);
  if (count == 2) EncryptLanes<2>(rounds_, masking_, rotation_, input, output);
  if (count == 1) EncryptLanes<1>(rounds_, masking_, rotation_, input, output);
}
