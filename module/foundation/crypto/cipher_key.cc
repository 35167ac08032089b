#include "foundation/crypto/cipher_key.h"

#include <cstdlib>

namespace {

constexpr int HexValue(char c) {
  return (c >= '0' && c <= '9')   ? c - '0'
         : (c >= 'a' && c <= 'f') ? c - 'a' + 10
         : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                  : -1;
}

constexpr bool IsKeyText(const char *hex) {
  if (hex == nullptr) return false;
  for (uint32_t i = 0; i < 2 * KOVCipherKey::kLength; ++i) {
    if (HexValue(hex[i]) < 0) return false;  // the terminator stops here too
  }
  return hex[2 * KOVCipherKey::kLength] == '\0';
}

constexpr const char kDefaultKeyText[] = KOV_DEFAULT_CIPHER_KEY;
static_assert(IsKeyText(kDefaultKeyText), "KOV_DEFAULT_CIPHER_KEY must be exactly 32 hex digits");

struct ProcessKey {
  KOVCipherKey key{};
  bool usable = false;
};

const ProcessKey &SharedProcessKey() {
  static const ProcessKey chosen = [] {
    ProcessKey result;
    result.usable = KOVChooseCipherKey(std::getenv("KOV_CIPHER_KEY"), &result.key);
    return result;
  }();
  return chosen;
}

// Reading the key while the library loads keeps the environment lookup away
// from request threads; first use covers callers that run before this
// initialiser (other load-time constants).
const bool kKeyReadAtLoad = (SharedProcessKey(), true);

}  // namespace

bool KOVParseCipherKey(const char *hex, KOVCipherKey *key) {
  if (!IsKeyText(hex)) return false;
  for (uint32_t i = 0; i < KOVCipherKey::kLength; ++i) {
    key->bytes[i] =
        static_cast<unsigned char>(HexValue(hex[2 * i]) * 16 + HexValue(hex[2 * i + 1]));
  }
  return true;
}

KOVCipherKey KOVDefaultCipherKey() {
  KOVCipherKey key;
  (void)KOVParseCipherKey(kDefaultKeyText, &key);  // key text: the static_assert above
  return key;
}

bool KOVChooseCipherKey(const char *environmentValue, KOVCipherKey *key) {
  if (environmentValue == nullptr) {
    *key = KOVDefaultCipherKey();
    return true;
  }
  return KOVParseCipherKey(environmentValue, key);
}

const KOVCipherKey &KOVProcessCipherKey() { return SharedProcessKey().key; }

bool KOVProcessCipherKeyIsUsable() { return SharedProcessKey().usable; }
