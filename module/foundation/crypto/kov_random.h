// KOVRandom: the R250 shift-register generator (Kirkpatrick and Stoll),
// seeded by the Park-Miller minimal standard generator.
//
// Fast and reproducible from a seed, but not unpredictable: never use it
// where an outsider must not guess the values (cipher prefixes take the
// operating system's random source). Draws are serialised by the object's
// own lock, so one generator may be shared by many request threads.
#ifndef KOV_FOUNDATION_KOV_RANDOM_H
#define KOV_FOUNDATION_KOV_RANDOM_H

#include <cstdint>
#include <mutex>

#include "foundation/memory/object.h"

class KOVRandom : public KOVObject {
 public:
  static constexpr uint32_t kTableSize = 250;

  // Seeded from the local date and time of its first draw.
  KOVRandom();
  // Seeded from `seed`: the same seed gives the same sequence.
  explicit KOVRandom(uint32_t seed);
  KOVRandom(const KOVRandom &) = delete;
  KOVRandom &operator=(const KOVRandom &) = delete;

  // The next value. Thread-safe.
  uint32_t next();

  // The seed of a clock-seeded generator now: the ignore-case hash of the
  // local time as YYYYMMDDhhmmss.
  static uint32_t seedFromClock();

 private:
  void seed(uint32_t state);
  uint32_t nextSeedValue();

  std::mutex lock_;
  bool seeded_ = false;
  uint32_t seedState_ = 0;
  uint32_t position_ = 0;
  uint32_t table_[kTableSize];
};

// One step of the Park-Miller generator: (16807 * state) mod (2^31 - 1), by
// Schrage's method; a result of zero or below comes back as 2^31 - 1 added.
uint32_t KOVParkMillerNext(uint32_t state);

#endif  // KOV_FOUNDATION_KOV_RANDOM_H
