// The 16-byte key of the stored-value cipher.
//
// The process key is the build's default (the KOV_DEFAULT_CIPHER_KEY setting)
// unless the environment variable KOV_CIPHER_KEY is set when the library is
// loaded. A set value must be exactly 32 hex digits: anything else makes the
// process key unusable (the module then refuses to initialise and enciphers
// nothing), because falling back to the public default would let anyone
// forge product inputs. The key is never written anywhere.
#ifndef KOV_FOUNDATION_CIPHER_KEY_H
#define KOV_FOUNDATION_CIPHER_KEY_H

#include <cstdint>

struct KOVCipherKey {
  static constexpr uint32_t kLength = 16;
  unsigned char bytes[kLength];
};

// Reads exactly 32 hex digits (either case) into `key`; false, and `key`
// untouched, for anything else (null included).
[[nodiscard]] bool KOVParseCipherKey(const char *hex, KOVCipherKey *key);

// The build's default key.
KOVCipherKey KOVDefaultCipherKey();

// The key chosen from an environment value: the default when the value is
// null (not set), the parsed value when it is well formed. False, and `key`
// untouched, for a malformed value.
[[nodiscard]] bool KOVChooseCipherKey(const char *environmentValue, KOVCipherKey *key);

// The process key, read from the environment once, at load time or first
// use, whichever comes first. Thread-safe; the reference stays valid for the
// life of the library. Meaningful only when KOVProcessCipherKeyIsUsable().
const KOVCipherKey &KOVProcessCipherKey();

// False when KOV_CIPHER_KEY held a malformed value.
bool KOVProcessCipherKeyIsUsable();

#endif  // KOV_FOUNDATION_CIPHER_KEY_H
