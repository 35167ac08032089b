// The visitor token: the text that names one visitor's basket, how it
// travels (page argument `kovToken`, cookie `kovToken`, or both), the cookie
// text, and the generator that makes new tokens.
#ifndef KOV_STORE_VISITOR_TOKEN_H
#define KOV_STORE_VISITOR_TOKEN_H

#include <cstdint>
#include <mutex>

#include "foundation/text/kov_string.h"
#include "foundation/time/date_time.h"
#include "kov/module.h"
#include "store/basket_configuration.h"

extern const KOVString kTokenName;        // "kovToken": page argument and cookie
extern const KOVString kSetCookieHeader;  // "Set-Cookie"

enum class KOVTokenMethod { kToken, kCookie, kBoth };
// The configuration's `tokenStorageMethod`, without regard to case; anything
// unknown (the empty text included) is kToken.
KOVTokenMethod KOVTokenStorageMethod(const BasketConfiguration &configuration);

// A token taken from a link or a cookie is used only when it is 1 to 25
// bytes (what the basket table's Token field holds) of ASCII letters,
// digits, "-", "_" or ".": anything else could carry CR LF or ";" into a
// response header.
bool KOVIsAcceptableToken(const KOVString &token);
// The page argument and the cookie `kovToken`, each the empty text when
// absent or not acceptable.
KOVString KOVReadTokenArgument(KOVRequest *request);
KOVString KOVReadTokenCookie(KOVRequest *request);

// How the request reached the host: over TLS the cookie is marked Secure,
// so that it never travels in clear.
enum class KOVCookieChannel { kPlain, kTLS };
// kTLS when the host's server variable HTTPS is "on" (letter case ignored).
KOVCookieChannel KOVRequestChannel(KOVRequest *request);

// "kovToken=" + token + "; path=/; domain=" + domain, then "; expires=" +
// expires when `expires` is not empty, then "; SameSite=Lax; HttpOnly" (no
// other site's post carries it, no page script reads it) and "; Secure" for
// kTLS.
KOVString KOVTokenCookieText(const KOVString &token, const KOVString &domain,
                             const KOVString &expires, KOVCookieChannel channel);
// The expiry text of a cookie set at `now`: 28 days later, same time of day,
// in the HTTP and cookie date form.
KOVString KOVTokenCookieExpiry(const KOVDateTime &now);
// KOVTokenCookieExpiry of the current time, formatted once per second for
// every cookie set in it (the text is kept behind its own lock).
KOVString KOVTokenCookieExpiryNow();
// Sends "Set-Cookie" with the cookie text for the token, the host's virtual
// host name as domain and an expiry 28 days from now. The host's answer is
// ignored.
void KOVSendTokenCookie(KOVRequest *request, const KOVString &token);
// The same with no expiry: a cookie for the browser's session.
void KOVSendSessionTokenCookie(KOVRequest *request, const KOVString &token);
// Sends "Set-Cookie" with an empty token: the visitor's basket is done with.
void KOVClearTokenCookie(KOVRequest *request);

// By the configuration's method: "Token" reads the page argument; "Cookie"
// returns the cookie or a new token (and sets its cookie); "Both" returns the
// page argument and re-sends the cookie whenever it differs. The token may be
// empty.
KOVString KOVGetBasketToken(KOVRequest *request, const BasketConfiguration &configuration);

// A dotted IPv4 address as a number (first part most significant); 0 for
// any other text.
uint32_t KOVRemoteAddressNumber(const KOVString &address);

// The token generator: one module-wide instance (KOVSharedTokenGenerator),
// created race-free on first use. Tests may build their own with fixed
// sources. Thread-safe.
class KOVTokenGenerator {
 public:
  // The next value of a pseudo-random sequence (the radix source).
  using RadixSource = uint32_t (*)();
  // Fills `count` bytes from the operating system's random source.
  using EntropySource = void (*)(unsigned char *bytes, uint32_t count);
  // The host's number for this request, read under the generator's lock.
  using UniqueIDSource = uint32_t (*)(void *context);

  static constexpr uint32_t kRandomSuffixLength = 13;

  // Null sources mean the module's KOVRandom and getrandom().
  explicit KOVTokenGenerator(RadixSource radix = nullptr, EntropySource entropy = nullptr);
  KOVTokenGenerator(const KOVTokenGenerator &) = delete;
  KOVTokenGenerator &operator=(const KOVTokenGenerator &) = delete;

  // text(address) text(unique) text(seconds) text(counter) in a radix from
  // 20 to 36, then 13 random characters of the same 36-digit alphabet; while
  // equal to the previous token, counter digits are appended. Past 25
  // characters the front of the pieces is dropped.
  KOVString generate(uint32_t address, uint32_t secondsOfDay, UniqueIDSource unique, void *context);

  uint32_t counter() const;

 private:
  uint8_t drawRadix();

  mutable std::mutex lock_;
  RadixSource radix_;
  EntropySource entropy_;
  uint32_t counter_ = 0;
  KOVString lastToken_;
};

KOVTokenGenerator &KOVSharedTokenGenerator();

// A new token for this request: local time of day, REMOTE_ADDR and the
// host's unique number through the shared generator.
KOVString KOVGenerateToken(KOVRequest *request);

#endif  // KOV_STORE_VISITOR_TOKEN_H
