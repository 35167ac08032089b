/*
 * Checks that an address converts both ways between dotted text and a 32-bit value. Values are
 * turned into text first, then texts are parsed and compared with inet_pton, and lastly the
 * constructor that takes text is held to the same results as parse.
 */
#include "foundation/net/ip_address.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>

namespace {

// Copies by length, not up to a terminator, so a stray zero byte would show as a difference.
std::string str(const KOVString &s) { return std::string(s.text(), s.length()); }

TEST(IPAddress, FormatsValueMostSignificantByteFirst) {
  struct Case {
    uint32_t value;
    const char *text;
  } cases[] = {
      {0xC0A80102u, "192.168.1.2"},
      {0x0A000001u, "10.0.0.1"},
      {0u, "0.0.0.0"},
      {0xFFFFFFFFu, "255.255.255.255"},
  };
  for (const Case &c : cases) {
    KOVIPAddress address(c.value);
    EXPECT_EQ(c.text, str(address.text()));
    EXPECT_EQ(c.value, address.value());
  }
}

TEST(IPAddress, ParsesOnlyFourDecimalBytes) {
  const char *valid[] = {"192.168.1.2", "10.0.0.1", "0.0.0.0", "255.255.255.255", "127.000.0.01"};
  for (const char *text : valid) {
    KOVIPAddress address;
    ASSERT_TRUE(address.parse(text)) << text;
    EXPECT_TRUE(address.isValid());
    EXPECT_EQ(text, str(address.text()));
    // inet_pton rejects leading zeros, so compare those through their value.
    in_addr expected{};
    KOVIPAddress canonical(address.value());
    ASSERT_EQ(1, inet_pton(AF_INET, canonical.text().text(), &expected)) << text;
    EXPECT_EQ(ntohl(expected.s_addr), address.value()) << text;
  }
  const char *invalid[] = {"10.0.0.256", "300.1.1.1", "::1",      "1.2.3",    "1.2.3.4.5",
                           "1..2.3",     "1.2.3.",    " 1.2.3.4", "1.2.3.4 ", "1.2.3.4x",
                           "a.b.c.d",    "",          "1.2.3.-4", "1.2.3.+4", "0001.2.3.4"};
  for (const char *text : invalid) {
    // Starts from a valid address, so a failed parse must also clear the earlier value and text.
    KOVIPAddress address(KOVString("9.9.9.9"));
    EXPECT_FALSE(address.parse(text)) << text;
    EXPECT_FALSE(address.isValid()) << text;
    EXPECT_EQ(0u, address.value()) << text;
    EXPECT_TRUE(address.text().isEmpty()) << text;
  }
}

TEST(IPAddress, ConstructingFromTextParses) {
  KOVIPAddress good(KOVString("192.168.1.2"));
  EXPECT_TRUE(good.isValid());
  EXPECT_EQ(0xC0A80102u, good.value());
  KOVIPAddress bad(KOVString("localhost"));
  EXPECT_FALSE(bad.isValid());
  EXPECT_EQ(0u, bad.value());
}

}  // namespace
