/*
 * Decides whether a client's address lies in a configured list of IP ranges. Parse turns the text
 * into Range entries, and allows() reads the client's address with the same ReadAddress, so both
 * sides have one form: IPv4 in the first four bytes with zeros after them, IPv6 in all sixteen.
 * Parse fills a local list and hands it over only when the whole text was read.
 */
#include "app/http/client_allow_list.h"

#include <arpa/inet.h>

#include <cstring>

#include "app/base/ascii.h"

namespace kovhost {
namespace {

// An address of either family; IPv4-mapped IPv6 addresses become IPv4.
[[nodiscard]] bool ReadAddress(const std::string &text, bool *v6, std::array<uint8_t, 16> *bytes) {
  bytes->fill(0);
  if (inet_pton(AF_INET, text.c_str(), bytes->data()) == 1) {
    *v6 = false;
    return true;
  }
  if (inet_pton(AF_INET6, text.c_str(), bytes->data()) != 1) return false;
  static const uint8_t kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  if (std::memcmp(bytes->data(), kMapped, sizeof kMapped) == 0) {
    std::memmove(bytes->data(), bytes->data() + 12, 4);
    std::memset(bytes->data() + 4, 0, 12);
    *v6 = false;
    return true;
  }
  *v6 = true;
  return true;
}

[[nodiscard]] bool ReadPrefixBits(const std::string &text, int maximum, int *bits) {
  // Three digits are enough for 128 and keep the sum far from overflow.
  if (text.empty() || text.size() > 3) return false;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value > maximum) return false;
  *bits = value;
  return true;
}

bool SamePrefix(const std::array<uint8_t, 16> &a, const std::array<uint8_t, 16> &b, int bits) {
  int i = 0;
  for (; bits >= 8; bits -= 8, ++i) {
    if (a[i] != b[i]) return false;
  }
  // Needed before a[i] is read: after a full /128 comparison i is 16, past the end of the array.
  if (bits == 0) return true;
  const uint8_t mask = static_cast<uint8_t>(0xFF << (8 - bits));
  return (a[i] & mask) == (b[i] & mask);
}

}  // namespace

bool ClientAllowList::Parse(const std::string &text, ClientAllowList *list, std::string *error) {
  ClientAllowList parsed;
  size_t pos = 0;
  // The position may equal the size, so an empty text or a trailing comma gives one empty entry,
  // which is skipped.
  while (pos <= text.size()) {
    size_t comma = text.find(',', pos);
    if (comma == std::string::npos) comma = text.size();
    const std::string entry(TrimBlanks(text.substr(pos, comma - pos)));
    pos = comma + 1;
    if (entry.empty()) continue;
    Range range;
    const size_t slash = entry.find('/');
    const std::string address = entry.substr(0, slash);
    bool ok = ReadAddress(address, &range.v6, &range.bytes);
    const int maximum = range.v6 ? 128 : 32;
    range.prefixBits = maximum;
    if (ok && slash != std::string::npos) {
      ok = ReadPrefixBits(entry.substr(slash + 1), maximum, &range.prefixBits);
    }
    if (!ok) {
      *error = "not an address or address/prefix: " + entry;
      return false;
    }
    parsed.ranges_.push_back(range);
  }
  if (parsed.ranges_.empty()) {
    *error = "the list names no address";
    return false;
  }
  *list = std::move(parsed);
  return true;
}

bool ClientAllowList::allows(const std::string &address) const {
  bool v6 = false;
  std::array<uint8_t, 16> bytes;
  if (!ReadAddress(address, &v6, &bytes)) return false;
  for (const Range &range : ranges_) {
    if (range.v6 == v6 && SamePrefix(range.bytes, bytes, range.prefixBits)) return true;
  }
  return false;
}

}  // namespace kovhost
