// Which client addresses may call the module's actions over HTTP. Actions
// answer checkout servers, not browsers, and one of them lists every shop
// configuration, so by default only this machine may call them.
//
// A list is written as addresses and prefixes separated by commas (blanks
// around them ignored): "127.0.0.0/8, ::1, 192.0.2.17, 2001:db8::/32". An
// IPv4 client seen as an IPv4-mapped IPv6 address (::ffff:a.b.c.d) is taken
// as the IPv4 address. Immutable once parsed; thread-safe to read.
#ifndef KOVHOST_APP_CLIENT_ALLOW_LIST_H
#define KOVHOST_APP_CLIENT_ALLOW_LIST_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kovhost {

// The loopback addresses of both families.
constexpr char kLoopbackClients[] = "127.0.0.0/8,::1";

class ClientAllowList {
 public:
  // Reads a list; false with the reason (naming the bad entry) when an entry
  // is not an address or a prefix, or the list is empty. `list` is left as it
  // was then.
  [[nodiscard]] static bool Parse(const std::string &text, ClientAllowList *list,
                                  std::string *error);

  // Whether the address (as the HTTP library reports the peer) is listed.
  // Text that is no address is never allowed.
  bool allows(const std::string &address) const;

 private:
  struct Range {
    bool v6 = false;
    std::array<uint8_t, 16> bytes{};
    int prefixBits = 0;
  };
  std::vector<Range> ranges_;
};

}  // namespace kovhost

#endif  // KOVHOST_APP_CLIENT_ALLOW_LIST_H
