/*
 * Folds 64-byte blocks into the eight SHA-256 state words, either in plain C++ or with the x86 SHA
 * instructions. Both ways run 64 rounds per block, keep only the latest 16 schedule words, and add
 * the outcome to the state the block started from. CPUID decides between them once per process,
 * and the choice is handed out as a function pointer. The extension code must be reached through
 * that test, because its instructions fault on a CPU without them.
 */
#include "foundation/crypto/sha256_compress.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KOV_SHA256_X86 1
#include <cpuid.h>
#include <immintrin.h>

#include "foundation/memory/big_endian.h"
#endif

namespace {

// The first 32 bits of the fractional parts of the cube roots of the first
// 64 primes.
alignas(64) const uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// ---- portable ----

inline uint32_t RotateRight(uint32_t x, unsigned n) { return (x >> n) | (x << (32 - n)); }

// One round; the caller renames the eight working variables instead of
// moving them, so a round touches only d and h.
inline void Round(uint32_t a, uint32_t b, uint32_t c, uint32_t &d, uint32_t e, uint32_t f,
                  uint32_t g, uint32_t &h, uint32_t constantPlusWord) {
  // The term g ^ (e & (f ^ g)) takes the bit of f where e has a 1 and the bit of g where it has a
  // 0.
  uint32_t t1 = h + (RotateRight(e, 6) ^ RotateRight(e, 11) ^ RotateRight(e, 25)) +
                (g ^ (e & (f ^ g))) + constantPlusWord;
  // The last term is the bitwise majority of a, b and c.
  uint32_t t2 =
      (RotateRight(a, 2) ^ RotateRight(a, 13) ^ RotateRight(a, 22)) + ((a & b) | (c & (a | b)));
  d += t1;
  h = t1 + t2;
}

// The next schedule word, kept in a ring of the last 16.
inline uint32_t Expand(uint32_t *w, int t) {
  // Slot t & 15 still holds word t - 16, which is why the sum is added to it. For t = 16, slot 0
  // holds word 0 and gains words 1, 9 and 14, the first and last of them mixed. Each t must
  // therefore be expanded exactly once and in rising order.
  uint32_t w15 = w[(t - 15) & 15];
  uint32_t w2 = w[(t - 2) & 15];
  uint32_t s0 = RotateRight(w15, 7) ^ RotateRight(w15, 18) ^ (w15 >> 3);
  uint32_t s1 = RotateRight(w2, 17) ^ RotateRight(w2, 19) ^ (w2 >> 10);
  w[t & 15] += s0 + w[(t - 7) & 15] + s1;
  return w[t & 15];
}

// Eight rounds from round t on; `word` gives the schedule word of a round.
template <typename Word>
inline void EightRounds(uint32_t *v, int t, Word word) {
  const uint32_t *k = kRoundConstants + t;
  Round(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], k[0] + word(t));
  // The previous round left the new a in v[7] and the new e in v[3], so the arguments move along
  // by one slot. After eight rounds every variable is back in its own slot, and the next call can
  // start from v[0] again.
  Round(v[7], v[0], v[1], v[2], v[3], v[4], v[5], v[6], k[1] + word(t + 1));
  Round(v[6], v[7], v[0], v[1], v[2], v[3], v[4], v[5], k[2] + word(t + 2));
  Round(v[5], v[6], v[7], v[0], v[1], v[2], v[3], v[4], k[3] + word(t + 3));
  Round(v[4], v[5], v[6], v[7], v[0], v[1], v[2], v[3], k[4] + word(t + 4));
  Round(v[3], v[4], v[5], v[6], v[7], v[0], v[1], v[2], k[5] + word(t + 5));
  Round(v[2], v[3], v[4], v[5], v[6], v[7], v[0], v[1], k[6] + word(t + 6));
  Round(v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[0], k[7] + word(t + 7));
}

void CompressOnePortable(uint32_t *state, const unsigned char *block) {
  uint32_t w[16];
  for (int t = 0; t < 16; ++t) w[t] = KOVReadBigEndian32(block + 4 * t);
  uint32_t v[8];
  for (int i = 0; i < 8; ++i) v[i] = state[i];
  auto loaded = [&w](int t) { return w[t]; };
  auto expanded = [&w](int t) { return Expand(w, t); };
  EightRounds(v, 0, loaded);
  EightRounds(v, 8, loaded);
  for (int t = 16; t < 64; t += 8) EightRounds(v, t, expanded);
  for (int i = 0; i < 8; ++i) state[i] += v[i];
}

// ---- SHA extensions ----

#ifdef KOV_SHA256_X86
#define KOV_SHA_TARGET __attribute__((target("sha,sse4.1")))

// Four rounds of group i (rounds 4i to 4i+3) and the schedule work that the
// extensions interleave with them; m holds the last four message groups.
KOV_SHA_TARGET inline __attribute__((always_inline)) void FourRounds(__m128i &abef, __m128i &cdgh,
                                                                     __m128i *m, int i) {
  __m128i &current = m[i & 3];
  __m128i sum = _mm_add_epi32(
      current, _mm_load_si128(reinterpret_cast<const __m128i *>(kRoundConstants + 4 * i)));
  // One instruction does two rounds with the low two words of sum and returns the new (A, B, E,
  // F); the old abef serves as the new (C, D, G, H). The two variables thus swap roles here and
  // swap back at the second instruction, after the shuffle has brought down the upper two words.
  cdgh = _mm_sha256rnds2_epu32(cdgh, abef, sum);
  // Completes group i + 1 in the slot of group i - 3, which the step at the end of this function
  // prepared two calls earlier. The alignr picks the words seven places back: for i = 3 these are
  // words 9 to 12, added for words 16 to 19. Group 15 is the last one needed, so this stops at i =
  // 14.
  if (i >= 3 && i <= 14) {
    __m128i &next = m[(i + 1) & 3];
    next = _mm_add_epi32(next, _mm_alignr_epi8(current, m[(i - 1) & 3], 4));
    next = _mm_sha256msg2_epu32(next, current);
  }
  sum = _mm_shuffle_epi32(sum, 0x0E);
  abef = _mm_sha256rnds2_epu32(abef, cdgh, sum);
  // Starts group i + 3 by adding the mixed words 15 places back. It overwrites group i - 1, so it
  // has to follow the alignr above, which still reads that group unchanged.
  if (i >= 1 && i <= 12) m[(i - 1) & 3] = _mm_sha256msg1_epu32(m[(i - 1) & 3], current);
}

KOV_SHA_TARGET void CompressWithExtensions(uint32_t *state, const unsigned char *blocks,
                                           std::size_t count) {
  // Reverses the bytes within each 32-bit lane, as the message words are big-endian.
  const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  // The instructions keep the state as (A, B, E, F) and (C, D, G, H).
  __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i *>(state));
  __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i *>(state + 4));
  // The variable names list lanes from highest to lowest: loading puts A in lane 0, hence dcba.
  // The shuffles below only reorder lanes, and the state stays in this order across all blocks, so
  // the cost is paid once per call.
  __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
  __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
  __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
  __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);

  for (; count != 0; --count, blocks += 64) {
    __m128i savedAbef = abef;
    __m128i savedCdgh = cdgh;
    __m128i m[4];
    for (int j = 0; j < 4; ++j) {
      m[j] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(blocks + 16 * j)),
                              byteSwap);
    }
#pragma GCC unroll 16
    for (int i = 0; i < 16; ++i) FourRounds(abef, cdgh, m, i);
    abef = _mm_add_epi32(abef, savedAbef);
    cdgh = _mm_add_epi32(cdgh, savedCdgh);
  }

  // Undoes the reordering: the blend joins A, B with C, D, and the alignr joins E, F with G, H.
  __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  _mm_storeu_si128(reinterpret_cast<__m128i *>(state), _mm_blend_epi16(feba, dchg, 0xF0));
  _mm_storeu_si128(reinterpret_cast<__m128i *>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}

bool CpuHasShaExtensions() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0) return false;
  // The second query overwrites c, so both flags are taken out first. SSSE3 is tested because the
  // byte shuffle and alignr belong to it.
  bool ssse3 = (c & bit_SSSE3) != 0;
  bool sse41 = (c & bit_SSE4_1) != 0;
  if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return false;
  return ssse3 && sse41 && (b & bit_SHA) != 0;
}
#endif

}  // namespace

void KOVSHA256CompressPortable(uint32_t *state, const unsigned char *blocks, std::size_t count) {
  for (; count != 0; --count, blocks += 64) CompressOnePortable(state, blocks);
}

KOVSHA256Compress KOVSHA256CompressWithExtensions() {
#ifdef KOV_SHA256_X86
  // The CPU does not change under a running process: ask once.
  static const bool present = CpuHasShaExtensions();
  if (present) return CompressWithExtensions;
#endif
  return nullptr;
}

KOVSHA256Compress KOVSHA256CompressFastest() {
  // Initialisation of a local static runs once even when several threads arrive together, so they
  // all get the same pointer.
  static const KOVSHA256Compress chosen = [] {
    KOVSHA256Compress extensions = KOVSHA256CompressWithExtensions();
    return extensions != nullptr ? extensions : KOVSHA256CompressPortable;
  }();
  return chosen;
}
