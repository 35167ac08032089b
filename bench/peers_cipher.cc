// The stored-value cipher beside libgcrypt doing the same work: CAST5 in
// OpenPGP cipher feedback with resynchronisation, HMAC-SHA-256 over the
// cipher bytes (tag cut to 16 bytes), base64 in lines of 76 characters.
//
// Both sides get the key once, as the module does with its process key:
// libgcrypt keeps a cipher handle with the key set and an HMAC handle with
// the MAC key set; ours keeps its prepared value key. libgcrypt has no base64,
// so its side uses the plain table coder below. The prefix is given, not
// drawn, so that both sides must write the same bytes; every benchmark checks
// that first, and the program stops with status 1 when they differ.
#include <benchmark/benchmark.h>
#include <gcrypt.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/crypto/stored_value_cipher.h"
#include "foundation/crypto/stored_value_key.h"
#include "foundation/memory/byte_buffer.h"
#include "foundation/text/base64.h"
#include "foundation/text/kov_string.h"

namespace {

using Bytes = std::vector<unsigned char>;

const unsigned char kKey[16] = {0x4b, 0x4f, 0x56, 0x42, 0x61, 0x73, 0xb6, 0x5d,
                                0x7f, 0x20, 0xc4, 0xe1, 0xa3, 0x9b, 0x0c, 0x51};
const unsigned char kPrefix[8] = {0x9e, 0x37, 0x79, 0xb9, 0x7f, 0x4a, 0x7c, 0x15};
constexpr size_t kTagSize = 16;
constexpr size_t kHeadSize = 10;

// A product payload's kind of bytes: printable, varied.
Bytes Plaintext(size_t n) {
  Bytes out(n);
  uint32_t x = 2463534242u;
  for (unsigned char &b : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<unsigned char>(' ' + x % 95);
  }
  return out;
}

void InitialiseGcrypt() {
  static const bool done = [] {
    gcry_check_version(nullptr);
    gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    return true;
  }();
  (void)done;
}

// --- The peer's base64: RFC 4648, CR LF after every full line of 76. ---

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string PeerBase64Encode(const unsigned char *bytes, size_t count) {
  size_t characters = (count + 2) / 3 * 4;
  std::string out(characters + characters / 76 * 2, '\0');
  char *o = &out[0];
  size_t lineFill = 0;
  for (size_t i = 0; i < count; i += 3) {
    size_t left = count - i;
    uint32_t g = uint32_t{bytes[i]} << 16;
    if (left > 1) g |= uint32_t{bytes[i + 1]} << 8;
    if (left > 2) g |= bytes[i + 2];
    o[0] = kAlphabet[g >> 18];
    o[1] = kAlphabet[(g >> 12) & 63];
    o[2] = left > 1 ? kAlphabet[(g >> 6) & 63] : '=';
    o[3] = left > 2 ? kAlphabet[g & 63] : '=';
    o += 4;
    lineFill += 4;
    if (lineFill == 76) {
      o[0] = '\r';
      o[1] = '\n';
      o += 2;
      lineFill = 0;
    }
  }
  return out;
}

struct SextetTable {
  unsigned char value[256] = {0};
  SextetTable() {
    for (unsigned i = 0; i < 64; ++i) value[static_cast<unsigned char>(kAlphabet[i])] = i;
  }
};
const SextetTable kSextets;

void PeerBase64Decode(const char *text, size_t length, Bytes &out) {
  out.resize(length / 4 * 3);
  const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
  const unsigned char *v = kSextets.value;
  size_t n = 0;
  size_t i = 0;
  while (i < length) {
    if (p[i] == '\r' || p[i] == '\n') {
      ++i;
      continue;
    }
    if (length - i < 4) break;
    const unsigned char *g = p + i;
    i += 4;
    uint32_t group = (v[g[0]] << 18) | (v[g[1]] << 12) | (v[g[2]] << 6) | v[g[3]];
    out[n++] = static_cast<unsigned char>(group >> 16);
    if (g[2] == '=') continue;
    out[n++] = static_cast<unsigned char>(group >> 8);
    if (g[3] == '=') continue;
    out[n++] = static_cast<unsigned char>(group);
  }
  out.resize(n);
}

// --- The peer: libgcrypt with its handles kept per key. ---

class GcryptValueKey {
 public:
  GcryptValueKey() {
    InitialiseGcrypt();
    gcry_cipher_open(&cipher_, GCRY_CIPHER_CAST5, GCRY_CIPHER_MODE_CFB, GCRY_CIPHER_ENABLE_SYNC);
    gcry_cipher_setkey(cipher_, kKey, sizeof kKey);
    unsigned char macKey[32];
    gcry_md_hd_t derive = nullptr;
    gcry_md_open(&derive, GCRY_MD_SHA256, GCRY_MD_FLAG_HMAC);
    gcry_md_setkey(derive, kKey, sizeof kKey);
    gcry_md_write(derive, "kov mac", 7);
    std::memcpy(macKey, gcry_md_read(derive, GCRY_MD_SHA256), sizeof macKey);
    gcry_md_close(derive);
    gcry_md_open(&mac_, GCRY_MD_SHA256, GCRY_MD_FLAG_HMAC);
    gcry_md_setkey(mac_, macKey, sizeof macKey);
  }
  ~GcryptValueKey() {
    gcry_cipher_close(cipher_);
    gcry_md_close(mac_);
  }
  GcryptValueKey(const GcryptValueKey &) = delete;
  GcryptValueKey &operator=(const GcryptValueKey &) = delete;

  std::string protect(const Bytes &plain, const unsigned char *prefix, Bytes &sealed) {
    size_t padded = (plain.size() + 7) / 8 * 8;
    sealed.assign(kHeadSize + padded + kTagSize, 0);
    std::memcpy(sealed.data(), prefix, 8);
    sealed[8] = prefix[6];
    sealed[9] = prefix[7];
    if (!plain.empty()) std::memcpy(sealed.data() + kHeadSize, plain.data(), plain.size());
    const unsigned char zero[8] = {0};
    gcry_cipher_setiv(cipher_, zero, sizeof zero);
    gcry_cipher_encrypt(cipher_, sealed.data(), kHeadSize, nullptr, 0);
    gcry_cipher_sync(cipher_);
    if (padded != 0) gcry_cipher_encrypt(cipher_, sealed.data() + kHeadSize, padded, nullptr, 0);
    unsigned char *tag = sealed.data() + kHeadSize + padded;
    gcry_md_reset(mac_);
    gcry_md_write(mac_, sealed.data(), kHeadSize + padded);
    std::memcpy(tag, gcry_md_read(mac_, GCRY_MD_SHA256), kTagSize);
    return PeerBase64Encode(sealed.data(), sealed.size());
  }

  // False, with `plain` empty, for a wrong tag or wrong check bytes.
  bool unprotect(const std::string &text, Bytes &sealed, Bytes &plain) {
    plain.clear();
    PeerBase64Decode(text.data(), text.size(), sealed);
    if (sealed.size() <= kHeadSize + kTagSize) return false;
    size_t cipherCount = sealed.size() - kTagSize;
    gcry_md_reset(mac_);
    gcry_md_write(mac_, sealed.data(), cipherCount);
    const unsigned char *mac = gcry_md_read(mac_, GCRY_MD_SHA256);
    unsigned char difference = 0;
    for (size_t i = 0; i < kTagSize; ++i) difference |= mac[i] ^ sealed[cipherCount + i];
    if (difference != 0) return false;

    unsigned char head[kHeadSize];
    const unsigned char zero[8] = {0};
    gcry_cipher_setiv(cipher_, zero, sizeof zero);
    gcry_cipher_decrypt(cipher_, head, kHeadSize, sealed.data(), kHeadSize);
    if (head[8] != head[6] || head[9] != head[7]) return false;
    gcry_cipher_sync(cipher_);
    plain.resize(cipherCount - kHeadSize);
    gcry_cipher_decrypt(cipher_, plain.data(), plain.size(), sealed.data() + kHeadSize,
                        plain.size());
    return true;
  }

 private:
  gcry_cipher_hd_t cipher_ = nullptr;
  gcry_md_hd_t mac_ = nullptr;
};

// --- Ours. ---

KOVByteBuffer BufferOf(const Bytes &bytes) {
  KOVByteBuffer buffer(static_cast<uint32_t>(bytes.size()));
  if (!bytes.empty()) std::memcpy(buffer.data(), bytes.data(), bytes.size());
  return buffer;
}

const KOVStoredValueKey &OurKey() {
  static const KOVStoredValueKey key(kKey, sizeof kKey);
  return key;
}

KOVString OurProtect(const KOVByteBuffer &plain) {
  return KOVEncryptValueWithPrefix(plain, OurKey(), kPrefix);
}

bool OurUnprotect(const KOVString &text, KOVByteBuffer &plain) {
  return KOVDecryptValue(text, plain, OurKey());
}

// Both sides' texts for one plaintext, and whether each reads the other's
// back to the padded plaintext. An empty message means they agree.
std::string Disagreement(size_t n) {
  GcryptValueKey peer;
  Bytes plain = Plaintext(n);
  Bytes sealed;
  std::string theirs = peer.protect(plain, kPrefix, sealed);
  KOVString ours = OurProtect(BufferOf(plain));
  if (theirs != std::string(ours.text(), ours.length())) {
    return "protected texts differ for " + std::to_string(n) + " bytes";
  }
  Bytes padded = plain;
  padded.resize((n + 7) / 8 * 8, 0);
  Bytes back;
  if (!peer.unprotect(theirs, sealed, back) || back != padded) {
    return "libgcrypt does not read the text back for " + std::to_string(n) + " bytes";
  }
  KOVByteBuffer ourBack;
  if (!OurUnprotect(ours, ourBack) ||
      Bytes(ourBack.data(), ourBack.data() + ourBack.size()) != padded) {
    return "ours does not read the text back for " + std::to_string(n) + " bytes";
  }
  return std::string();
}

// A benchmark of work the two sides do differently would measure nothing:
// the first disagreement is printed and the program exits with status 1.
void RequireAgreement(size_t n) {
  std::string problem = Disagreement(n);
  if (problem.empty()) return;
  std::fprintf(stderr, "cipher peers disagree: %s\n", problem.c_str());
  std::exit(1);
}

void BM_Cipher_Protect_KOV(benchmark::State &state) {
  size_t n = static_cast<size_t>(state.range(0));
  RequireAgreement(n);
  KOVByteBuffer plain = BufferOf(Plaintext(n));
  for (auto _ : state) {
    KOVString text = OurProtect(plain);
    benchmark::DoNotOptimize(text.text());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}

void BM_Cipher_Protect_Libgcrypt(benchmark::State &state) {
  size_t n = static_cast<size_t>(state.range(0));
  RequireAgreement(n);
  GcryptValueKey peer;
  Bytes plain = Plaintext(n);
  Bytes sealed;
  for (auto _ : state) {
    std::string text = peer.protect(plain, kPrefix, sealed);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}

void BM_Cipher_Unprotect_KOV(benchmark::State &state) {
  size_t n = static_cast<size_t>(state.range(0));
  RequireAgreement(n);
  KOVString text = OurProtect(BufferOf(Plaintext(n)));
  KOVByteBuffer plain;
  for (auto _ : state) {
    bool ok = OurUnprotect(text, plain);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(plain.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}

void BM_Cipher_Unprotect_Libgcrypt(benchmark::State &state) {
  size_t n = static_cast<size_t>(state.range(0));
  RequireAgreement(n);
  GcryptValueKey peer;
  Bytes sealed;
  std::string text = peer.protect(Plaintext(n), kPrefix, sealed);
  Bytes plain;
  for (auto _ : state) {
    bool ok = peer.unprotect(text, sealed, plain);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(plain.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}

// As callers protect: a fresh prefix per value, ours from the kernel
// (getrandom), libgcrypt's from its nonce generator.
void BM_Cipher_ProtectDrawnPrefix_KOV(benchmark::State &state) {
  size_t n = static_cast<size_t>(state.range(0));
  RequireAgreement(n);
  KOVByteBuffer plain = BufferOf(Plaintext(n));
  for (auto _ : state) {
    KOVString text = KOVEncryptValue(plain, OurKey());
    benchmark::DoNotOptimize(text.text());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}

void BM_Cipher_ProtectDrawnPrefix_Libgcrypt(benchmark::State &state) {
  size_t n = static_cast<size_t>(state.range(0));
  RequireAgreement(n);
  GcryptValueKey peer;
  Bytes plain = Plaintext(n);
  Bytes sealed;
  unsigned char prefix[8];
  for (auto _ : state) {
    gcry_create_nonce(prefix, sizeof prefix);
    std::string text = peer.protect(plain, prefix, sealed);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}

// Each pair side by side, so that both run under the same load (the machine
// may be shared); --benchmark_enable_random_interleaving mixes them further.
BENCHMARK(BM_Cipher_Protect_KOV)->Arg(50);
BENCHMARK(BM_Cipher_Protect_Libgcrypt)->Arg(50);
BENCHMARK(BM_Cipher_Protect_KOV)->Arg(150);
BENCHMARK(BM_Cipher_Protect_Libgcrypt)->Arg(150);
BENCHMARK(BM_Cipher_Protect_KOV)->Arg(300);
BENCHMARK(BM_Cipher_Protect_Libgcrypt)->Arg(300);
BENCHMARK(BM_Cipher_Unprotect_KOV)->Arg(50);
BENCHMARK(BM_Cipher_Unprotect_Libgcrypt)->Arg(50);
BENCHMARK(BM_Cipher_Unprotect_KOV)->Arg(150);
BENCHMARK(BM_Cipher_Unprotect_Libgcrypt)->Arg(150);
BENCHMARK(BM_Cipher_Unprotect_KOV)->Arg(300);
BENCHMARK(BM_Cipher_Unprotect_Libgcrypt)->Arg(300);
BENCHMARK(BM_Cipher_ProtectDrawnPrefix_KOV)->Arg(50);
BENCHMARK(BM_Cipher_ProtectDrawnPrefix_Libgcrypt)->Arg(50);

}  // namespace
