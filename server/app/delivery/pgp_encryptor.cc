/*
 * Encrypts text with a passphrase by driving gpg through GPGME, in a GnuPG home folder of its own.
 * prepare must succeed before encrypt does anything; encrypt then runs one call at a time under
 * mutex_ and notes in used_ that gpg ran. shutdown, also called by the destructor, uses that note
 * to stop the gpg-agent of this home folder.
 */
#include "app/delivery/pgp_encryptor.h"

#include <gpgme.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

// POSIX leaves this declaration to the program; shutdown passes the environment on to gpgconf.
extern char **environ;

namespace kovhost {
namespace {

struct PassphraseSource {
  const std::string *passphrase;
};

gpgme_error_t GivePassphrase(void *hook, const char *, const char *, int previousWasBad, int fd) {
  const PassphraseSource *source = static_cast<PassphraseSource *>(hook);
  // The same passphrase would only fail again, so a repeated request cancels the operation.
  if (previousWasBad) return gpgme_error(GPG_ERR_CANCELED);
  // gpg reads the passphrase as one line, so the newline ends it. A write may take only part of
  // it, hence the loop.
  std::string line = *source->passphrase + "\n";
  size_t written = 0;
  while (written < line.size()) {
    const ssize_t n = gpgme_io_write(fd, line.data() + written, line.size() - written);
    if (n < 0) return gpgme_error_from_errno(errno);
    written += static_cast<size_t>(n);
  }
  return 0;
}

std::string Describe(gpgme_error_t error) {
  return std::string(gpgme_strsource(error)) + ": " + gpgme_strerror(error);
}

}  // namespace

PgpEncryptor::PgpEncryptor(std::string homeFolder) : home_(std::move(homeFolder)) {}

PgpEncryptor::~PgpEncryptor() { shutdown(); }

bool PgpEncryptor::prepare(std::string *error) {
  // GPGME needs this call before any other, as it also initialises the library.
  if (gpgme_check_version(nullptr) == nullptr) {
    *error = "GPGME could not start";
    return false;
  }
  gpgme_set_locale(nullptr, LC_CTYPE, "C");
  const gpgme_error_t engine = gpgme_engine_check_version(GPGME_PROTOCOL_OpenPGP);
  if (engine != 0) {
    *error = "no usable gpg for kovPGP (" + Describe(engine) + ")";
    return false;
  }
  std::error_code ec;
  std::filesystem::create_directories(home_, ec);
  // Only the owner may enter the folder; GnuPG warns about a home with wider permissions.
  if (ec || chmod(home_.c_str(), 0700) != 0) {
    *error = "cannot create the GnuPG home " + home_;
    return false;
  }
  ready_ = true;
  return true;
}

bool PgpEncryptor::encrypt(const std::string &text, const std::string &passphrase,
                           std::string *armored, std::string *error) {
  if (!ready_) {
    *error = "PGP encryption is not available";
    return false;
  }
  if (passphrase.empty()) {
    *error = "the passphrase is empty";
    return false;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  // Set before gpg runs, so that shutdown also cleans up after an encryption that failed.
  used_ = true;
  gpgme_ctx_t context = nullptr;
  gpgme_error_t status = gpgme_new(&context);
  if (status != 0) {
    *error = Describe(status);
    return false;
  }
  gpgme_ctx_set_engine_info(context, GPGME_PROTOCOL_OpenPGP, nullptr, home_.c_str());
  gpgme_set_armor(context, 1);
  // Sends gpg's request for the passphrase to GivePassphrase instead of a pinentry window, which a
  // server could not answer.
  gpgme_set_pinentry_mode(context, GPGME_PINENTRY_MODE_LOOPBACK);
  PassphraseSource source{&passphrase};
  gpgme_set_passphrase_cb(context, GivePassphrase, &source);
  // Another order with the same passphrase must ask for it again.
  gpgme_set_ctx_flag(context, "no-symkey-cache", "1");

  gpgme_data_t plain = nullptr;
  gpgme_data_t cipher = nullptr;
  // The last argument, 0, means the text is not copied: it must stay unchanged until plain is
  // released.
  status = gpgme_data_new_from_mem(&plain, text.data(), text.size(), 0);
  if (status == 0) status = gpgme_data_new(&cipher);
  if (status == 0) {
    // No recipient keys and the symmetric flag: the passphrase alone opens the result.
    status = gpgme_op_encrypt(context, nullptr, GPGME_ENCRYPT_SYMMETRIC, plain, cipher);
  }
  if (status == 0) {
    size_t length = 0;
    char *bytes = gpgme_data_release_and_get_mem(cipher, &length);
    // The call above already destroyed the data object, so the release further down must skip it.
    // The bytes it returned belong to GPGME's allocator and go back through gpgme_free.
    cipher = nullptr;
    armored->assign(bytes != nullptr ? bytes : "", bytes != nullptr ? length : 0);
    gpgme_free(bytes);
  } else {
    *error = "encryption failed (" + Describe(status) + ")";
  }
  if (cipher != nullptr) gpgme_data_release(cipher);
  if (plain != nullptr) gpgme_data_release(plain);
  gpgme_release(context);
  return status == 0;
}

void PgpEncryptor::shutdown() {
  // Waits for a running encryption to end, so the agent is not stopped under it.
  std::lock_guard<std::mutex> lock(mutex_);
  if (!used_) return;
  // A second call, such as the destructor's after an explicit shutdown, then does nothing until
  // encrypt has run again.
  used_ = false;
  std::string homeArgument = "--homedir=" + home_;
  std::vector<char *> argv = {const_cast<char *>("gpgconf"), homeArgument.data(),
                              const_cast<char *>("--kill"), const_cast<char *>("gpg-agent"),
                              nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "gpgconf", nullptr, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    // Waits for gpgconf so that no zombie process is left; a signal that interrupts the wait just
    // starts it again.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

}  // namespace kovhost
