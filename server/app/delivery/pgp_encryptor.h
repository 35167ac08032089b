// Symmetric OpenPGP encryption for the kovPGP tag, through GPGME: the text
// is encrypted with a passphrase and given back ASCII-armored, so anyone
// with the passphrase can read it with "gpg --decrypt".
//
// GnuPG keeps its state in a home folder of the server's own (never the
// user's ~/.gnupg). Thread-safe: encryptions take turns.
#ifndef KOVHOST_APP_PGP_ENCRYPTOR_H
#define KOVHOST_APP_PGP_ENCRYPTOR_H

#include <mutex>
#include <string>

namespace kovhost {

class PgpEncryptor {
 public:
  explicit PgpEncryptor(std::string homeFolder);
  ~PgpEncryptor();
  PgpEncryptor(const PgpEncryptor &) = delete;
  PgpEncryptor &operator=(const PgpEncryptor &) = delete;

  // Checks the GPGME library and the gpg engine and creates the home folder
  // (mode 0700). False with the reason when encryption cannot work.
  [[nodiscard]] bool prepare(std::string *error);

  [[nodiscard]] bool encrypt(const std::string &text, const std::string &passphrase,
                             std::string *armored, std::string *error);

  // Stops the gpg-agent that gpg started for the home folder.
  void shutdown();

 private:
  std::string home_;
  bool ready_ = false;
  bool used_ = false;
  std::mutex mutex_;
};

}  // namespace kovhost

#endif  // KOVHOST_APP_PGP_ENCRYPTOR_H
