#include "store/visitor_token.h"

#include <random>

#include "foundation/crypto/kov_random.h"
#include "foundation/crypto/system_random.h"
#include "foundation/memory/allocator.h"
#include "foundation/net/ip_address.h"
#include "foundation/text/text_conversions.h"
#include "host/host_services.h"

const KOVString kTokenName("kovToken");
const KOVString kSetCookieHeader("Set-Cookie");

namespace {

// What the basket table's Token field holds: a longer token could name no
// basket line.
constexpr uint32_t kMaximumTokenLength = 25;
constexpr uint32_t kCookieLifetimeSeconds = 28 * 24 * 60 * 60;
const char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

bool IsTokenByte(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' ||
         c == '_' || c == '.';
}

// The radix source of the shared generator: the library's R250 sequence,
// seeded from the clock on its first draw.
uint32_t ModuleRandomNext() {
  static KOVRandom random;
  return random.next();
}

// Bytes from the kernel's random source. Should getrandom be unavailable,
// the C++ library's device source stands in.
void SystemEntropy(unsigned char *bytes, uint32_t count) {
  uint32_t filled = KOVFillFromSystemRandom(bytes, count);
  if (filled == count) return;
  std::random_device device;
  for (; filled < count; ++filled) bytes[filled] = static_cast<unsigned char>(device());
}

// 13 digits of the 36-character alphabet, each uniform: bytes of 252 and
// above are drawn again so that no digit is favoured.
KOVString RandomSuffix(KOVTokenGenerator::EntropySource entropy) {
  KOVString suffix;
  unsigned char pool[32];
  while (suffix.length() < KOVTokenGenerator::kRandomSuffixLength) {
    entropy(pool, sizeof pool);
    for (unsigned char byte : pool) {
      if (byte >= 252 || suffix.length() == KOVTokenGenerator::kRandomSuffixLength) continue;
      suffix.append(kDigits[byte % 36]);
    }
  }
  return suffix;
}

// Long pieces give way at the front: the random digits and the counter
// digits after them are what makes a token unguessable and distinct.
void FitTokenField(KOVString &token) {
  if (token.length() > kMaximumTokenLength) {
    token = token.substring(token.length() - kMaximumTokenLength);
  }
}

uint32_t HostUniqueID(void *context) {
  return KOVHost(static_cast<KOVRequest *>(context)).uniqueID();
}

}  // namespace

KOVTokenMethod KOVTokenStorageMethod(const BasketConfiguration &configuration) {
  const KOVString &method = configuration.tokenStorageMethod;
  if (method.equalsIgnoringCase("Cookie")) return KOVTokenMethod::kCookie;
  if (method.equalsIgnoringCase("Both")) return KOVTokenMethod::kBoth;
  return KOVTokenMethod::kToken;
}

bool KOVIsAcceptableToken(const KOVString &token) {
  if (token.isEmpty() || token.length() > kMaximumTokenLength) return false;
  for (uint32_t i = 0; i < token.length(); ++i) {
    if (!IsTokenByte(token.at(i))) return false;
  }
  return true;
}

KOVString KOVReadTokenArgument(KOVRequest *request) {
  KOVString token;
  (void)KOVHost(request).pageArgument(kTokenName, token, KOVString());  // absent: no token
  return KOVIsAcceptableToken(token) ? token : KOVString();
}

KOVString KOVReadTokenCookie(KOVRequest *request) {
  KOVString token = KOVHost(request).cookie(kTokenName);
  return KOVIsAcceptableToken(token) ? token : KOVString();
}

KOVCookieChannel KOVRequestChannel(KOVRequest *request) {
  // A host that cannot tell gives an empty text: the cookie is sent as over
  // a plain channel, as it always was.
  return KOVHost(request).cgiVariable("HTTPS").equalsIgnoringCase("on") ? KOVCookieChannel::kTLS
                                                                        : KOVCookieChannel::kPlain;
}

KOVString KOVTokenCookieText(const KOVString &token, const KOVString &domain,
                             const KOVString &expires, KOVCookieChannel channel) {
  KOVString text(kTokenName);
  text.append('=').append(token).append("; path=/; domain=").append(domain);
  if (expires.isNotEmpty()) text.append("; expires=").append(expires);
  text.append("; SameSite=Lax; HttpOnly");
  if (channel == KOVCookieChannel::kTLS) text.append("; Secure");
  return text;
}

KOVString KOVTokenCookieExpiry(const KOVDateTime &now) {
  KOVDateTime expiry(now);
  expiry.addSeconds(kCookieLifetimeSeconds);
  return expiry.format(KOVDateTime::kHTTPDateTemplate);
}

namespace {

// The expiry text of the second it was made in, shared by the cookies set
// within it.
class ExpiryOfTheSecond {
 public:
  KOVString forNow() {
    const KOVDateTime now = KOVDateTime::now();
    std::lock_guard<std::mutex> guard(lock_);
    if (!made_ || now.dayNumber() != day_ || now.secondsOfDay() != seconds_) {
      // Kept past the request: made on the module's own heap.
      KOVModuleHeapScope heap;
      text_ = KOVTokenCookieExpiry(now);
      day_ = now.dayNumber();
      seconds_ = now.secondsOfDay();
      made_ = true;
    }
    return text_;
  }

 private:
  std::mutex lock_;
  bool made_ = false;
  uint32_t day_ = 0;
  uint32_t seconds_ = 0;
  KOVString text_;
};

void SendCookie(KOVRequest *request, const KOVString &token, const KOVString &expires) {
  KOVHost host(request);
  // A cookie the host does not take shows as a visitor without one.
  (void)host.setResponseHeader(
      kSetCookieHeader,
      KOVTokenCookieText(token, host.virtualHost(), expires, KOVRequestChannel(request)));
}

}  // namespace

KOVString KOVTokenCookieExpiryNow() {
  static ExpiryOfTheSecond expiry;
  return expiry.forNow();
}

void KOVSendTokenCookie(KOVRequest *request, const KOVString &token) {
  SendCookie(request, token, KOVTokenCookieExpiryNow());
}

void KOVSendSessionTokenCookie(KOVRequest *request, const KOVString &token) {
  SendCookie(request, token, KOVString());
}

void KOVClearTokenCookie(KOVRequest *request) { SendCookie(request, KOVString(), KOVString()); }

KOVString KOVGetBasketToken(KOVRequest *request, const BasketConfiguration &configuration) {
  KOVString token;
  switch (KOVTokenStorageMethod(configuration)) {
    case KOVTokenMethod::kBoth: {
      token = KOVReadTokenArgument(request);
      if (KOVReadTokenCookie(request) != token) KOVSendTokenCookie(request, token);
      break;
    }
    case KOVTokenMethod::kCookie: {
      token = KOVReadTokenCookie(request);
      if (token.isEmpty()) {
        token = KOVGenerateToken(request);
        KOVSendTokenCookie(request, token);
      }
      break;
    }
    case KOVTokenMethod::kToken:
      token = KOVReadTokenArgument(request);
      break;
  }
  return token;
}

uint32_t KOVRemoteAddressNumber(const KOVString &address) {
  KOVIPAddress parsed(address);
  return parsed.isValid() ? parsed.value() : 0;
}

KOVTokenGenerator::KOVTokenGenerator(RadixSource radix, EntropySource entropy)
    : radix_(radix != nullptr ? radix : ModuleRandomNext),
      entropy_(entropy != nullptr ? entropy : SystemEntropy) {}

uint8_t KOVTokenGenerator::drawRadix() {
  uint32_t r = 0;
  do {
    r = (r + (radix_() & 0xFF)) & 0xFF;
    r %= 37;
  } while (r < 20);
  return static_cast<uint8_t>(r);
}

KOVString KOVTokenGenerator::generate(uint32_t address, uint32_t secondsOfDay,
                                      UniqueIDSource unique, void *context) {
  std::lock_guard<std::mutex> hold(lock_);
  uint8_t radix = drawRadix();
  KOVString token = KOVUnsignedToText(address, radix);
  token.append(KOVUnsignedToText(unique != nullptr ? unique(context) : 0, radix));
  token.append(KOVUnsignedToText(secondsOfDay, radix));
  token.append(KOVUnsignedToText(++counter_, radix));
  // The four pieces can be guessed from the clock and the visitor's address;
  // the random digits make a basket's token unguessable.
  token.append(RandomSuffix(entropy_));
  FitTokenField(token);
  while (token == lastToken_) {
    token.append(KOVUnsignedToText(++counter_, radix));
    FitTokenField(token);
  }
  // Kept across requests, so in a store of the module's own heap.
  KOVModuleHeapScope ownHeap;
  lastToken_ = KOVString(token.text(), token.length());
  return token;
}

uint32_t KOVTokenGenerator::counter() const {
  std::lock_guard<std::mutex> hold(lock_);
  return counter_;
}

KOVTokenGenerator &KOVSharedTokenGenerator() {
  // Built on first use; the language makes this initialisation race-free.
  static KOVTokenGenerator generator;
  return generator;
}

KOVString KOVGenerateToken(KOVRequest *request) {
  uint32_t seconds = KOVDateTime::now().secondsOfDay();
  uint32_t address = KOVRemoteAddressNumber(KOVHost(request).cgiVariable("REMOTE_ADDR"));
  return KOVSharedTokenGenerator().generate(address, seconds, HostUniqueID, request);
}
