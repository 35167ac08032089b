// The prepared key of the stored-value cipher: the CAST-128 key schedule and
// the HMAC-SHA-256 states of the MAC key derived from it. Preparing costs
// more than protecting a short value, so the process key is prepared once;
// the object is only read afterwards, and one object serves any number of
// threads at once.
#ifndef KOV_FOUNDATION_STORED_VALUE_KEY_H
#define KOV_FOUNDATION_STORED_VALUE_KEY_H

#include <cstdint>

#include "foundation/crypto/cast128.h"
#include "foundation/crypto/hmac_sha256.h"
#include "foundation/memory/object.h"

class KOVStoredValueKey : public KOVObject {
 public:
  // Uses the first min(keyLength, 16) key bytes, zero padded to 16. `key`
  // may be null when keyLength is 0.
  KOVStoredValueKey(const unsigned char *key, uint16_t keyLength);
  ~KOVStoredValueKey() override;
  KOVStoredValueKey(const KOVStoredValueKey &) = delete;
  KOVStoredValueKey &operator=(const KOVStoredValueKey &) = delete;

  const KOVCast128 &cipher() const { return cipher_; }
  // The cipher's first block of feedback key stream, E(zero block).
  const unsigned char *firstStream() const { return firstStream_; }
  // Keyed with HMAC-SHA-256(padded key, "kov mac").
  const KOVHMACSHA256 &mac() const { return mac_; }

 private:
  KOVCast128 cipher_;
  KOVHMACSHA256 mac_;
  unsigned char firstStream_[KOVCast128::kBlockSize];
};

// The MAC key of a cipher key: HMAC-SHA-256(padded 16-byte key, "kov mac").
void KOVDeriveValueMACKey(const unsigned char *key, uint16_t keyLength, unsigned char *macKey);

#endif  // KOV_FOUNDATION_STORED_VALUE_KEY_H
