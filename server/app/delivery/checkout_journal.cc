/*
 * Keeps page requests as sealed files, so that a later process can take over those whose writer
 * died. On the way in, a request is flattened to length-prefixed text, sealed with AES-256-GCM and
 * written under a name that carries the writer's claim. On the way out, takeAbandoned renames an
 * entry to this process's claim first, and only then opens and parses it. The caller must pass the
 * entry name it got from open or takeAbandoned to close, or the file stays in the folder.
 */
#include "app/delivery/checkout_journal.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "app/base/secure_random.h"
#include "app/delivery/durable_file.h"

namespace kovhost {
namespace {

namespace fs = std::filesystem;

constexpr char kPages[] = "pages";
constexpr char kUnreadable[] = "unreadable";
constexpr char kSuffix[] = ".page";
constexpr char kMagic[] = "KCJ1";  // the format's first bytes
// Twelve bytes is the nonce length OpenSSL's GCM mode takes by default, so neither Seal nor Open
// sets one; another value would need an explicit length in both.
constexpr size_t kNonceBytes = 12;
constexpr size_t kTagBytes = 16;

// Each item as its length in digits, ":", and its bytes: any byte may be
// in a header or a field.
void Item(std::string *out, const std::string &value) {
  *out += std::to_string(value.size()) + ":" + value;
}

// Reads one item at *pos and moves *pos behind it; on failure *pos and *value stay as they were.
// For "3:GET" at 0 the colon is at 1, the length is 3, and *pos becomes 5. The limit of nine
// digits keeps the length far from overflow.
[[nodiscard]] bool ReadItem(const std::string &text, size_t *pos, std::string *value) {
  const size_t colon = text.find(':', *pos);
  if (colon == std::string::npos || colon == *pos || colon - *pos > 9) return false;
  size_t length = 0;
  for (size_t i = *pos; i < colon; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    length = length * 10 + static_cast<size_t>(text[i] - '0');
  }
  // The colon lies inside the text, so the subtraction cannot wrap; comparing this way also avoids
  // adding an unchecked length to a position.
  if (length > text.size() - colon - 1) return false;
  *value = text.substr(colon + 1, length);
  *pos = colon + 1 + length;
  return true;
}

// The leading count tells ReadPairs where the headers end and the form begins. Pairs keep their
// order, and repeated names stay separate.
void Pairs(std::string *out, const JournalPairs &pairs) {
  Item(out, std::to_string(pairs.size()));
  for (const auto &pair : pairs) {
    Item(out, pair.first);
    Item(out, pair.second);
  }
}

[[nodiscard]] bool ReadPairs(const std::string &text, size_t *pos, JournalPairs *pairs) {
  std::string count;
  if (!ReadItem(text, pos, &count) || count.empty() || count.size() > 6) return false;
  const size_t n = std::stoul(count);
  for (size_t i = 0; i < n; ++i) {
    std::pair<std::string, std::string> pair;
    if (!ReadItem(text, pos, &pair.first) || !ReadItem(text, pos, &pair.second)) return false;
    pairs->push_back(std::move(pair));
  }
  return true;
}

// Lets unique_ptr free the OpenSSL context on every return path, failures included.
struct CipherContext {
  void operator()(EVP_CIPHER_CTX *context) const { EVP_CIPHER_CTX_free(context); }
};
using Cipher = std::unique_ptr<EVP_CIPHER_CTX, CipherContext>;

const unsigned char *Bytes(const std::string &text) {
  return reinterpret_cast<const unsigned char *>(text.data());
}

// magic, nonce, ciphertext, tag; the magic is authenticated too.
[[nodiscard]] bool Seal(const std::string &key, const std::string &plain, std::string *sealed) {
  // Drawn afresh for each entry: GCM loses both its secrecy and its authentication when a nonce is
  // used twice under one key.
  const std::string nonce = RandomBytes(kNonceBytes);
  Cipher context(EVP_CIPHER_CTX_new());
  // GCM puts out as many bytes as it takes in; the 16 spare ones are cut off by the resize after
  // the final step.
  std::string body(plain.size() + 16, '\0');
  std::string tag(kTagBytes, '\0');
  int length = 0;
  int last = 0;
  auto *out = reinterpret_cast<unsigned char *>(body.data());
  // The update call with a null output feeds the magic in as additional authenticated data, and
  // "sizeof kMagic - 1" leaves out the terminating zero. Open must make the same call with the
  // same bytes, or the tag will not match.
  if (!context ||
      EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, Bytes(key), Bytes(nonce)) !=
          1 ||
      EVP_EncryptUpdate(context.get(), nullptr, &length, Bytes(kMagic), sizeof kMagic - 1) != 1 ||
      EVP_EncryptUpdate(context.get(), out, &length, Bytes(plain),
                        static_cast<int>(plain.size())) != 1 ||
      EVP_EncryptFinal_ex(context.get(), out + length, &last) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagBytes),
                          tag.data()) != 1) {
    return false;
  }
  body.resize(static_cast<size_t>(length) + static_cast<size_t>(last));
  *sealed = std::string(kMagic) + nonce + body + tag;
  return true;
}

[[nodiscard]] bool Open(const std::string &key, const std::string &sealed, std::string *plain) {
  const size_t magic = sizeof kMagic - 1;
  // The fixed parts take 4 + 12 + 16 = 32 bytes. Refusing anything shorter keeps the unsigned
  // subtractions below from wrapping; exactly 32 bytes is an entry with an empty body.
  if (sealed.size() < magic + kNonceBytes + kTagBytes || sealed.compare(0, magic, kMagic) != 0) {
    return false;
  }
  const std::string nonce = sealed.substr(magic, kNonceBytes);
  const std::string body =
      sealed.substr(magic + kNonceBytes, sealed.size() - magic - kNonceBytes - kTagBytes);
  std::string tag = sealed.substr(sealed.size() - kTagBytes);
  Cipher context(EVP_CIPHER_CTX_new());
  plain->assign(body.size() + 16, '\0');
  int length = 0;
  int last = 0;
  auto *out = reinterpret_cast<unsigned char *>(plain->data());
  // The tag is compared only in the final call, so it has to be set before that. Until then the
  // decrypted bytes are unverified, which is why a failure clears them instead of leaving them to
  // the caller.
  if (!context ||
      EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, Bytes(key), Bytes(nonce)) !=
          1 ||
      EVP_DecryptUpdate(context.get(), nullptr, &length, Bytes(kMagic), sizeof kMagic - 1) != 1 ||
      EVP_DecryptUpdate(context.get(), out, &length, Bytes(body), static_cast<int>(body.size())) !=
          1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagBytes),
                          tag.data()) != 1 ||
      EVP_DecryptFinal_ex(context.get(), out + length, &last) != 1) {
    plain->clear();
    return false;
  }
  plain->resize(static_cast<size_t>(length) + static_cast<size_t>(last));
  return true;
}

// A key of the journal's own: the cipher key itself enciphers other things.
std::string JournalKey(const std::string &cipherKey) {
  // The label is part of the key derivation: changing it makes the entries already on disk
  // unreadable.
  static const std::string label = "kovhost checkout journal";
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  // HMAC-SHA256 gives 32 bytes whatever the length of the cipher key, exactly what AES-256 needs.
  HMAC(EVP_sha256(), cipherKey.data(), static_cast<int>(cipherKey.size()), Bytes(label),
       label.size(), out, &size);
  return std::string(reinterpret_cast<const char *>(out), size);
}

// Filters out names starting with a dot and the "unreadable" folder, which lacks the suffix.
// sizeof kSuffix counts the terminating zero, so the bare name must have at least 7 characters.
bool IsEntryName(const std::string &name) {
  const std::string bare = UnclaimedName(name);
  return !name.empty() && name[0] != '.' && bare.size() > sizeof kSuffix &&
         bare.compare(bare.size() - (sizeof kSuffix - 1), sizeof kSuffix - 1, kSuffix) == 0;
}

int64_t MillisecondsNow() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// The text carries no field names, so the order here is the format: ParseJournaledRequest must
// read the same items in the same order.
std::string FormatJournaledRequest(const JournaledRequest &request) {
  std::string out;
  Item(&out, request.method);
  Item(&out, request.target);
  Item(&out, request.path);
  Item(&out, request.version);
  Item(&out, request.remoteAddress);
  Item(&out, std::to_string(request.receivedAt));
  Pairs(&out, request.headers);
  Pairs(&out, request.form);
  return out;
}

bool ParseJournaledRequest(const std::string &text, JournaledRequest *request) {
  *request = JournaledRequest();
  size_t pos = 0;
  std::string received;
  // The time may have at most 18 digits and no sign, so stoll below can neither overflow nor meet
  // text it cannot convert.
  if (!ReadItem(text, &pos, &request->method) || !ReadItem(text, &pos, &request->target) ||
      !ReadItem(text, &pos, &request->path) || !ReadItem(text, &pos, &request->version) ||
      !ReadItem(text, &pos, &request->remoteAddress) || !ReadItem(text, &pos, &received) ||
      received.empty() || received.size() > 18 ||
      received.find_first_not_of("0123456789") != std::string::npos ||
      !ReadPairs(text, &pos, &request->headers) || !ReadPairs(text, &pos, &request->form)) {
    return false;
  }
  request->receivedAt = std::stoll(received);
  // Text left over after the last pair means this is not a request, even though each item was
  // read.
  return pos == text.size();
}

CheckoutJournal::CheckoutJournal(std::string spoolFolder, const std::string &cipherKey,
                                 SpoolClaimer self)
    : folder_(std::move(spoolFolder) + "/" + kPages),
      key_(JournalKey(cipherKey)),
      self_(std::move(self)) {}

bool CheckoutJournal::prepare(std::string *error) {
  std::error_code ec;
  fs::create_directories(folder_, ec);
  if (ec) {
    *error = "cannot create the checkout journal " + folder_ + ": " + ec.message();
    return false;
  }
  return true;
}

// The name joins the clock's milliseconds with 6 random bytes as 12 hex digits, which keeps pages
// arriving in the same millisecond apart. The request is sealed before anything touches the disk.
bool CheckoutJournal::open(const JournaledRequest &request, int64_t nowSeconds, std::string *entry,
                           std::string *error) {
  std::string sealed;
  if (!Seal(key_, FormatJournaledRequest(request), &sealed)) {
    *error = "cannot encipher the checkout journal's entry";
    return false;
  }
  *entry = ClaimedName(std::to_string(MillisecondsNow()) + "_" + HexOf(RandomBytes(6)) + kSuffix,
                       self_, nowSeconds);
  std::error_code ec;
  fs::create_directories(folder_, ec);  // made again when gone, as the spool's folders are
  return WriteFileDurably(folder_, *entry, sealed, error);
}

void CheckoutJournal::close(const std::string &entry) {
  // Nothing to flush: an entry that comes back after a power cut finds its
  // order's mail spooled (or the order not taken) and is dropped then.
  (void)unlink((folder_ + "/" + entry).c_str());
}

std::vector<CheckoutJournal::Taken> CheckoutJournal::takeAbandoned(
    int64_t nowSeconds, int64_t leaseSeconds, std::vector<std::string> *problems) {
  std::vector<Taken> taken;
  std::error_code ec;
  // Names are collected before any entry is renamed, because changing a folder while iterating
  // over it may skip or repeat entries.
  std::vector<std::string> names;
  for (auto it = fs::directory_iterator(folder_, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (IsEntryName(name)) names.push_back(name);
  }
  for (const std::string &name : names) {
    SpoolClaimer writer;
    int64_t openedAt = 0;
    // Entries whose claim cannot be parsed, or whose writer does not count as dead, stay
    // untouched.
    if (!ParseClaimedName(name, &writer, &openedAt) ||
        !ClaimAbandoned(writer, openedAt, self_, nowSeconds, leaseSeconds)) {
      continue;
    }
    Taken entry;
    // The new claim carries the current time, so the lease starts again under this process.
    entry.entry = ClaimedName(UnclaimedName(name), self_, nowSeconds);
    const std::string path = folder_ + "/" + entry.entry;
    // The rename decides between hosts: the old name can be renamed away only once, so a later one
    // fails and skips the entry. Reading starts only after it is won.
    if (rename((folder_ + "/" + name).c_str(), path.c_str()) != 0) continue;  // another host's
    std::ifstream in(path, std::ios::binary);
    const std::string sealed((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    std::string plain;
    // A wrong key, a cut file and a malformed request all end here. The file goes aside under its
    // former name, so later calls do not report it again, and the loop carries on with the rest.
    if (!Open(key_, sealed, &plain) || !ParseJournaledRequest(plain, &entry.request)) {
      problems->push_back("the checkout journal's entry " + name +
                          " cannot be read (another cipher key?); moved to " + kUnreadable);
      fs::create_directories(folder_ + "/" + kUnreadable, ec);
      (void)rename(path.c_str(), (folder_ + "/" + kUnreadable + "/" + name).c_str());
      continue;
    }
    taken.push_back(std::move(entry));
  }
  return taken;
}

}  // namespace kovhost
