/*
 * Prepares everything the stored-value cipher needs from a raw key: the cipher schedule, the keyed
 * HMAC states and the first key stream block. Raw and derived key bytes pass through small holder
 * objects whose destructors wipe them.
 */
#include "foundation/crypto/stored_value_key.h"

#include <cassert>
#include <cstring>

#include "foundation/crypto/openpgp_cfb.h"
#include "foundation/crypto/secure_wipe.h"

namespace {

const char kMACKeyLabel[] = "kov mac";

struct PaddedKey {
  unsigned char bytes[KOVCast128::kMaximumKeyLength] = {0};

  PaddedKey(const unsigned char *key, uint16_t keyLength) {
    assert(key != nullptr || keyLength == 0);
    // Longer keys are cut and shorter ones keep the zeros set above, so "abc" and "abc" followed
    // by a zero byte give the same key.
    uint32_t n = keyLength < sizeof bytes ? keyLength : sizeof bytes;
    if (n != 0) std::memcpy(bytes, key, n);
  }
  ~PaddedKey() { KOVSecureWipe(bytes, sizeof bytes); }
  PaddedKey(const PaddedKey &) = delete;
  PaddedKey &operator=(const PaddedKey &) = delete;
};

struct MACKey {
  unsigned char bytes[KOVHMACSHA256::kMACSize];

  MACKey(const unsigned char *key, uint16_t keyLength) {
    KOVDeriveValueMACKey(key, keyLength, bytes);
  }
  ~MACKey() { KOVSecureWipe(bytes, sizeof bytes); }
  MACKey(const MACKey &) = delete;
  MACKey &operator=(const MACKey &) = delete;
};

}  // namespace

void KOVDeriveValueMACKey(const unsigned char *key, uint16_t keyLength, unsigned char *macKey) {
  PaddedKey padded(key, keyLength);
  // The label goes in without its terminating zero, as 7 bytes; changing it would make tags on
  // existing texts fail.
  KOVHMACSHA256::compute(padded.bytes, sizeof padded.bytes, kMACKeyLabel, sizeof kMACKeyLabel - 1,
                         macKey);
}

// The temporaries hold key bytes only until the end of each initialiser.
KOVStoredValueKey::KOVStoredValueKey(const unsigned char *key, uint16_t keyLength)
    : cipher_(PaddedKey(key, keyLength).bytes, KOVCast128::kMaximumKeyLength),
      mac_(MACKey(key, keyLength).bytes, KOVHMACSHA256::kMACSize) {
  // Needs cipher_ ready, which holds because members are initialised before the body runs.
  KOVOpenPGPCFBFirstStream(cipher_, firstStream_);
}

KOVStoredValueKey::~KOVStoredValueKey() {
  // The cipher and the HMAC states wipe themselves.
  KOVSecureWipe(firstStream_, sizeof firstStream_);
}
