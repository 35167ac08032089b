/*
 * Checks HTTP Basic credentials against salted PBKDF2 hashes read from a file, and compares a
 * request's Origin or Referer with its host. loadOrCreate must run first, because it fills the
 * user list and draws the cache key, and it takes no lock. For each request, recall decodes the
 * header and looks up its HMAC among the digests already verified; on a miss, authorize goes on to
 * verify, which derives the password's hash and adds the digest. The mutex guards the digest set
 * alone.
 */
#include "app/admin/admin_access.h"

#include <fcntl.h>
#include <nettle/hmac.h>
#include <nettle/pbkdf2.h>
#include <nettle/sha2.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/base/ascii.h"
#include "app/base/secure_random.h"

namespace kovhost {
namespace {

// ParseLine admits no stored hash of another length, so checkPassword compares strings of equal
// size.
constexpr size_t kHashBytes = 32;
constexpr size_t kSaltBytes = 16;

std::string Pbkdf2(const std::string &password, const std::string &salt, unsigned iterations) {
  std::string out(kHashBytes, '\0');
  pbkdf2_hmac_sha256(password.size(), reinterpret_cast<const uint8_t *>(password.data()),
                     iterations, salt.size(), reinterpret_cast<const uint8_t *>(salt.data()),
                     out.size(), reinterpret_cast<uint8_t *>(&out[0]));
  return out;
}

std::string Hmac(const std::string &key, const std::string &text) {
  hmac_sha256_ctx context;
  hmac_sha256_set_key(&context, key.size(), reinterpret_cast<const uint8_t *>(key.data()));
  hmac_sha256_update(&context, text.size(), reinterpret_cast<const uint8_t *>(text.data()));
  std::string out(SHA256_DIGEST_SIZE, '\0');
  hmac_sha256_digest(&context, out.size(), reinterpret_cast<uint8_t *>(&out[0]));
  return out;
}

// Two digits make one byte, high digit first: "4a" gives 4 * 16 + 10 = 74. Empty text succeeds
// with no bytes, so a required length is for the caller to check.
[[nodiscard]] bool FromHex(const std::string &hex, std::string *bytes) {
  if (hex.size() % 2 != 0) return false;
  bytes->clear();
  for (size_t i = 0; i < hex.size(); i += 2) {
    int value = 0;
    for (size_t j = i; j < i + 2; ++j) {
      const int digit = HexDigitValue(hex[j]);
      if (digit < 0) return false;
      value = value * 16 + digit;
    }
    bytes->push_back(static_cast<char>(value));
  }
  return true;
}

// Differences are ORed together over the full length, with no return at the first one, so the time
// taken does not show how many leading bytes match.
bool ConstantTimeEquals(const std::string &a, const std::string &b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

[[nodiscard]] bool DecodeBase64(const std::string &text, std::string *out) {
  out->clear();
  unsigned buffer = 0;
  int bits = 0;
  for (char c : text) {
    int value;
    if (c >= 'A' && c <= 'Z') {
      value = c - 'A';
    } else if (c >= 'a' && c <= 'z') {
      value = c - 'a' + 26;
    } else if (c >= '0' && c <= '9') {
      value = c - '0' + 52;
    } else if (c == '+') {
      value = 62;
    } else if (c == '/') {
      value = 63;
    } else if (c == '=') {
      // Leaves the loop: text after the first "=" is not looked at, and leftover bits are dropped.
      break;
    } else {
      return false;
    }
    // Each character adds 6 bits, and a byte leaves once 8 are held: "YWI=" holds 6, then 12
    // (emits 'a', keeps 4), then 10 (emits 'b', keeps 2). Emitted bits linger higher up in
    // `buffer`, hence the 0xFF mask.
    buffer = (buffer << 6) | static_cast<unsigned>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out->push_back(static_cast<char>((buffer >> bits) & 0xFF));
    }
  }
  return true;
}

// On false, `user` may be partly filled, so the caller must discard it.
[[nodiscard]] bool ParseLine(const std::string &line, AdminUser *user) {
  std::vector<std::string> parts;
  std::stringstream stream(line);
  std::string part;
  while (std::getline(stream, part, ':')) parts.push_back(part);
  if (parts.size() != 5 || parts[0].empty() || parts[1] != "pbkdf2-sha256") return false;
  user->name = parts[0];
  char *end = nullptr;
  const unsigned long iterations = std::strtoul(parts[2].c_str(), &end, 10);
  // The number must fill its whole field. The upper bound keeps the later cast to unsigned exact
  // and limits the cost of one password check.
  if (end == parts[2].c_str() || *end != '\0' || iterations == 0 || iterations > 100000000) {
    return false;
  }
  user->iterations = static_cast<unsigned>(iterations);
  return FromHex(parts[3], &user->salt) && FromHex(parts[4], &user->hash) &&
         user->hash.size() == kHashBytes;
}

// A password of letters and digits people can type: 20 characters from a
// 58-letter alphabet without look-alikes (over 110 bits).
std::string NewPassword() {
  static const char kAlphabet[] = "23456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
  // Without the terminating NUL the size is 57. As 256 % 57 is 28, bytes from 228 up are skipped
  // and each character answers to exactly four byte values.
  const size_t size = sizeof kAlphabet - 1;
  std::string password;
  while (password.size() < 20) {
    for (unsigned char c : RandomBytes(32)) {
      // Rejection sampling keeps every letter equally likely.
      if (c >= 256 - 256 % size) continue;
      password += kAlphabet[c % size];
      if (password.size() == 20) break;
    }
  }
  return password;
}

}  // namespace

// `user` must not contain a colon, or ParseLine would find more than five fields and refuse the
// line.
std::string MakeCredentialLine(const std::string &user, const std::string &password,
                               unsigned iterations) {
  const std::string salt = RandomBytes(kSaltBytes);
  return user + ":pbkdf2-sha256:" + std::to_string(iterations) + ":" + HexOf(salt) + ":" +
         HexOf(Pbkdf2(password, salt, iterations));
}

bool AdminAccess::loadOrCreate(const std::string &path, std::string *newPassword,
                               std::string *error) {
  // A new key on each load means that digests remembered under an earlier key no longer match.
  cacheKey_ = RandomBytes(32);
  newPassword->clear();
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    const std::string password = NewPassword();
    const std::string content =
        "# kovhost administrators: user:pbkdf2-sha256:iterations:salt:hash\n" +
        MakeCredentialLine(kDefaultUser, password, kIterations) + "\n";
    // O_EXCL makes the open fail if a file has appeared since the check, so existing credentials
    // are not overwritten.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 ||
        ::write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size())) {
      *error = "cannot write the credentials file " + path + ": " + std::strerror(errno);
      // Closed only after the message is built, since close may change errno.
      if (fd >= 0) close(fd);
      return false;
    }
    close(fd);
    *newPassword = password;
  }
  // A file just written is read back through the same parser, so users_ is filled one way in both
  // cases.
  std::ifstream in(path);
  if (!in) {
    *error = "cannot read the credentials file " + path;
    return false;
  }
  users_.clear();
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    // A file with CR LF line ends would otherwise leave a CR on the hash, which FromHex refuses.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    AdminUser user;
    if (!ParseLine(line, &user)) {
      *error = path + ":" + std::to_string(number) + ": not a credentials line";
      return false;
    }
    users_.push_back(user);
  }
  // Reached when the file holds only blank lines and comments. As the file exists, no default user
  // is made for it.
  if (users_.empty()) {
    *error = "the credentials file " + path + " names no user";
    return false;
  }
  return true;
}

// The first entry with the name decides; a later duplicate is not tried.
bool AdminAccess::checkPassword(const std::string &user, const std::string &password) const {
  for (const AdminUser &candidate : users_) {
    if (candidate.name != user) continue;
    return ConstantTimeEquals(Pbkdf2(password, candidate.salt, candidate.iterations),
                              candidate.hash);
  }
  // No such user: the same work, so that the answer comes as late.
  const unsigned iterations = users_.empty() ? kIterations : users_.front().iterations;
  (void)Pbkdf2(password, std::string(kSaltBytes, '\0'), iterations);
  return false;
}

namespace {

// The user and password of Basic credentials; false when there are none.
[[nodiscard]] bool ReadBasic(const std::string &authorization, std::string *decoded,
                             size_t *colon) {
  const std::string scheme = "basic ";
  if (authorization.size() <= scheme.size()) return false;
  for (size_t i = 0; i < scheme.size(); ++i) {
    if (LowerAscii(authorization[i]) != scheme[i]) return false;
  }
  if (!DecodeBase64(authorization.substr(scheme.size()), decoded)) return false;
  *colon = decoded->find(':');
  return *colon != std::string::npos;
}

}  // namespace

// `user` is set before any password check, so with kToVerify it is only a claim.
AdminAccess::Credentials AdminAccess::recall(const std::string &authorization,
                                             std::string *user) const {
  std::string decoded;
  size_t colon = 0;
  if (!ReadBasic(authorization, &decoded, &colon)) return Credentials::kNone;
  *user = decoded.substr(0, colon);
  // The digest covers the decoded "user:password", so the letter case of "Basic" makes no
  // difference and the set holds no readable password.
  const std::string digest = Hmac(cacheKey_, decoded);
  std::lock_guard<std::mutex> lock(cacheMutex_);
  return verified_.count(digest) != 0 ? Credentials::kRemembered : Credentials::kToVerify;
}

bool AdminAccess::verify(const std::string &authorization) const {
  std::string decoded;
  size_t colon = 0;
  if (!ReadBasic(authorization, &decoded, &colon)) return false;
  // The first colon splits the text, so "u:a:b" is user "u" with password "a:b".
  if (!checkPassword(decoded.substr(0, colon), decoded.substr(colon + 1))) return false;
  // Locked only after the slow hash, so that lookups in recall do not wait for it. Once 64 digests
  // are held, further good credentials still pass but take the slow path each time.
  std::lock_guard<std::mutex> lock(cacheMutex_);
  if (verified_.size() < 64) verified_.insert(Hmac(cacheKey_, decoded));
  return true;
}

// `user` is written only on success; until then the claimed name stays in a local.
bool AdminAccess::authorize(const std::string &authorization, std::string *user) const {
  std::string name;
  switch (recall(authorization, &name)) {
    case Credentials::kNone:
      return false;
    case Credentials::kToVerify:
      if (!verify(authorization)) return false;
      break;
    case Credentials::kRemembered:
      break;
  }
  *user = name;
  return true;
}

bool IsSameOrigin(const std::string &host, const std::string &origin, const std::string &referer) {
  if (host.empty()) return false;
  auto authorityOf = [](const std::string &url, std::string *authority) {
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos) return false;
    const std::string protocol = url.substr(0, scheme);
    if (protocol != "http" && protocol != "https") return false;
    const size_t begin = scheme + 3;
    const size_t end = url.find_first_of("/?#", begin);
    *authority = url.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    return !authority->empty();
  };
  std::string authority;
  // A non-empty Origin decides alone. The value "null" has no "://" and is refused, even when the
  // Referer would match.
  if (!origin.empty()) return authorityOf(origin, &authority) && authority == host;
  if (!referer.empty()) return authorityOf(referer, &authority) && authority == host;
  return false;
}

}  // namespace kovhost
