/*
 * Generates 32-bit words by XORing two entries of a circular table and storing the result back
 * over the older one. A multiplicative generator fills the table, either in the seeding
 * constructor or on the first next(), which seeds while holding the lock because seed() takes none
 * itself.
 */
#include "foundation/crypto/kov_random.h"

#include "foundation/text/hashed_string.h"
#include "foundation/time/date_time.h"

namespace {

constexpr int64_t kModulus = 2147483647;  // 2^31 - 1
constexpr int64_t kMultiplier = 16807;
constexpr int64_t kQuotient = 127773;  // kModulus / kMultiplier
constexpr int64_t kRemainder = 2836;   // kModulus % kMultiplier
constexpr uint32_t kTap = 103;

}  // namespace

uint32_t KOVParkMillerNext(uint32_t state) {
  int64_t s = state;
  // Splitting the state avoids the full product: 127773 gives 0 - 2836, and adding the modulus
  // yields 2147480811.
  int64_t result = kMultiplier * (s % kQuotient) - kRemainder * (s / kQuotient);
  if (result <= 0) result += kModulus;
  return static_cast<uint32_t>(result);
}

KOVRandom::KOVRandom() = default;

KOVRandom::KOVRandom(uint32_t seed) { this->seed(seed); }

uint32_t KOVRandom::seedFromClock() {
  return KOVHashedString(KOVDateTime().compactStamp(), KOVHashedString::kIgnoreCase).hash();
}

uint32_t KOVRandom::nextSeedValue() {
  seedState_ = KOVParkMillerNext(seedState_);
  return seedState_;
}

void KOVRandom::seed(uint32_t state) {
  seedState_ = state;
  position_ = 0;
  for (uint32_t &word : table_) word = nextSeedValue();
  for (uint32_t &word : table_) {
    // Seed values stay below 2^31, so the top bit needs a draw of its own.
    if (nextSeedValue() > 0x40000000u) word |= 0x80000000u;
  }
  // One word per bit column with that column set and all higher ones clear,
  // so that the columns are linearly independent.
  for (uint32_t j = 0; j < 32; ++j) {
    // Columns use words 3, 10, up to 220, all inside the table.
    uint32_t k = 7 * j + 3;
    table_[k] = (table_[k] & (0xFFFFFFFFu >> j)) | (0x80000000u >> j);
  }
  seeded_ = true;
}

uint32_t KOVRandom::next() {
  std::lock_guard<std::mutex> guard(lock_);
  if (!seeded_) seed(seedFromClock());
  // At position 200 the tap wraps to 303 % 250 = 53.
  uint32_t value = table_[position_] ^ table_[(position_ + kTap) % kTableSize];
  table_[position_] = value;
  position_ = position_ + 1 == kTableSize ? 0 : position_ + 1;
  return value;
}
