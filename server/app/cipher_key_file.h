// The module's cipher key as kovhost chooses it. The key enciphers every
// buy-me input (and so every price) and the protected shop options; whoever
// knows it can put any price into a basket, so it is never the build's
// public default.
//
// In order of preference: the cipher-key setting (configuration file or
// --cipher-key), the KOV_CIPHER_KEY environment variable, and the key file
// of the data folder (DATA/cipher-key), made with a random key from the
// operating system on the first start, mode 0600. A malformed key in any of
// them stops the server rather than falling back to another.
//
// Hosts that serve one shop (a basket server and its checkout server) must
// share one key: give them the same cipher-key setting or the same key file.
#ifndef KOVHOST_APP_CIPHER_KEY_FILE_H
#define KOVHOST_APP_CIPHER_KEY_FILE_H

#include <optional>
#include <string>

namespace kovhost {

// Exactly 32 hexadecimal digits (16 bytes), either case.
bool IsCipherKeyText(const std::string &text);

enum class CipherKeySource { kSetting, kEnvironment, kKeyFile, kNewKeyFile };

// The key to hand the module. `configured` is the cipher-key setting (already
// checked by the option parser), `environment` the KOV_CIPHER_KEY value (null
// when unset), `keyFile` the path of the data folder's key file. False with
// the reason when a key is malformed or the key file cannot be read or made.
[[nodiscard]] bool ChooseCipherKey(const std::optional<std::string> &configured,
                                   const char *environment, const std::string &keyFile,
                                   std::string *key, CipherKeySource *source, std::string *error);

}  // namespace kovhost

#endif  // KOVHOST_APP_CIPHER_KEY_FILE_H
