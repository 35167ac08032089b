#include "shop/basket_digest.h"

#include "foundation/crypto/cipher_key.h"
#include "foundation/crypto/hmac_sha256.h"
#include "foundation/text/text_conversions.h"

const char kKOVBasketDigestHeader[] = "X-KOV-Basket-Digest";
const char kKOVBasketDigestArgument[] = "basketDigest";
const char kKOVBasketChangedHeader[] = "X-KOV-Basket-Changed";

namespace {

const char kDigestPurpose[] = "kov basket digest";

// A key of its own, derived from the cipher key, so that no digest can be
// taken for a protected value's MAC or the other way round. Null when the
// process key is unusable.
const KOVHMACSHA256 *DigestMAC() {
  static const KOVHMACSHA256 *const prepared = []() -> const KOVHMACSHA256 * {
    if (!KOVProcessCipherKeyIsUsable()) return nullptr;
    unsigned char key[KOVHMACSHA256::kMACSize];
    KOVHMACSHA256::compute(KOVProcessCipherKey().bytes, KOVCipherKey::kLength, kDigestPurpose,
                           sizeof kDigestPurpose - 1, key);
    static const KOVHMACSHA256 mac(key, sizeof key);
    return &mac;
  }();
  return prepared;
}

// Each piece with its length in front, so that no two baskets join into one
// message ("ab" + "c" and "a" + "bc" differ).
void AppendPiece(KOVString &message, const KOVString &piece) {
  message.append(KOVUnsignedToText(piece.length())).append(':').append(piece);
}

}  // namespace

KOVString KOVBasketDigest(const KOVString &token, const std::vector<KOVBasketRecord> &lines,
                          const KOVString &totals) {
  const KOVHMACSHA256 *mac = DigestMAC();
  if (mac == nullptr) return KOVString();
  KOVString message;
  AppendPiece(message, token);
  message.append(KOVUnsignedToText(static_cast<uint32_t>(lines.size()))).append(';');
  for (const KOVBasketRecord &record : lines) {
    AppendPiece(message, record.productID);
    AppendPiece(message, record.name);
    for (const KOVString &qualifier : record.qualifiers) AppendPiece(message, qualifier);
    AppendPiece(message, record.line.quantity.toText());
    AppendPiece(message, record.line.price.toText());
  }
  AppendPiece(message, totals);
  unsigned char digest[KOVHMACSHA256::kMACSize];
  mac->macOf(message.text(), message.length(), digest);
  KOVString hex;
  for (unsigned char byte : digest) {
    hex.append("0123456789abcdef"[byte >> 4]).append("0123456789abcdef"[byte & 15]);
  }
  return hex;
}

bool KOVSameBasketDigest(const KOVString &given, const KOVString &expected) {
  if (expected.isEmpty() || given.length() != expected.length()) return false;
  return KOVEqualInConstantTime(reinterpret_cast<const unsigned char *>(given.text()),
                                reinterpret_cast<const unsigned char *>(expected.text()),
                                expected.length());
}
