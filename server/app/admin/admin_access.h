// Who may use the administration pages (the site's admin/ folder and the
// region-property editor): HTTP Basic credentials checked against a
// credentials file, and for POSTs a same-origin check against cross-site
// form submission.
//
// Credentials file: one line per user, "user:pbkdf2-sha256:ITERATIONS:SALT:HASH"
// with salt and hash in hexadecimal; lines starting with "#" are comments.
// The first start, finding no file, writes one for the user "admin" with a
// random password and hands the password back once, to be shown.
//
// Thread-safe once loaded.
#ifndef KOVHOST_APP_ADMIN_ACCESS_H
#define KOVHOST_APP_ADMIN_ACCESS_H

#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace kovhost {

struct AdminUser {
  std::string name;
  unsigned iterations = 0;
  std::string salt;  // bytes
  std::string hash;  // bytes
};

// One line of the credentials file for `user` with `password` (a fresh salt).
std::string MakeCredentialLine(const std::string &user, const std::string &password,
                               unsigned iterations);

class AdminAccess {
 public:
  static constexpr const char *kDefaultUser = "admin";
  static constexpr unsigned kIterations = 200000;

  // Reads the file, or creates it (mode 0600) with a new password for
  // "admin", which is then in `newPassword`. False with the reason when the
  // file cannot be read, parsed or written.
  [[nodiscard]] bool loadOrCreate(const std::string &path, std::string *newPassword,
                                  std::string *error);

  // Whether an Authorization header value carries valid Basic credentials.
  // `user` gets the user name when it does.
  [[nodiscard]] bool authorize(const std::string &authorization, std::string *user) const;

  // authorize() in two steps, so that a caller can refuse the slow one to a
  // guesser (see LoginThrottle):
  enum class Credentials {
    kNone,        // the header holds no Basic credentials
    kRemembered,  // exactly these passed verify() before
    kToVerify,    // anything else: verify() decides
  };
  // `user` gets the user name as sent, whenever there is one.
  Credentials recall(const std::string &authorization, std::string *user) const;
  // The slow check: as costly for a user that does not exist as for one
  // that does, so the time of an answer does not tell which names exist.
  // Good credentials are remembered.
  [[nodiscard]] bool verify(const std::string &authorization) const;

 private:
  [[nodiscard]] bool checkPassword(const std::string &user, const std::string &password) const;

  std::vector<AdminUser> users_;
  // Verified credentials, by a keyed digest of the header, so the slow hash
  // runs once per user and password rather than once per request.
  std::string cacheKey_;
  mutable std::mutex cacheMutex_;
  mutable std::set<std::string> verified_;
};

// Whether a POST comes from a page of this server: the Origin header, or
// failing that the Referer, must name the scheme-less authority `host` (the
// request's Host header). A request with neither is refused.
bool IsSameOrigin(const std::string &host, const std::string &origin, const std::string &referer);

}  // namespace kovhost

#endif  // KOVHOST_APP_ADMIN_ACCESS_H
