// The 16-byte key of the stored-value cipher.
//
// The process key is the build's default (the KOV_DEFAULT_CIPHER_KEY setting)
// unless the environment variable KOV_CIPHER_KEY holds exactly 32 hex digits
// when the library is loaded; a malformed value is ignored, and the key is
// never written anywhere.
#ifndef KOV_FOUNDATION_CIPHER_KEY_H
#define KOV_FOUNDATION_CIPHER_KEY_H

#include <cstdint>

struct KOVCipherKey {
  static constexpr uint32_t kLength = 16;
  unsigned char bytes[kLength];
};

// Reads exactly 32 hex digits (either case) into `key`; false, and `key`
// untouched, for anything else (null included).
bool KOVParseCipherKey(const char *hex, KOVCipherKey *key);

// The key chosen from an environment value: the parsed value when it is well
// formed, otherwise the built-in default. `environmentValue` may be null.
KOVCipherKey KOVChooseCipherKey(const char *environmentValue);

// The process key, read from the environment once, at load time or first
// use, whichever comes first. Thread-safe; the reference stays valid for the
// life of the library.
const KOVCipherKey &KOVProcessCipherKey();

#endif  // KOV_FOUNDATION_CIPHER_KEY_H
