/*
 * Checks how a visitor's basket token is chosen, generated, validated and sent as a cookie.
 * Fixture tests set up the harness page, run store code inside a host request through the probe,
 * and compare the token and the response headers under a fixed clock. Generator tests build their
 * own generator from scripted radix and entropy sources, so that whole tokens can be predicted.
 * Those scripts are file-level state, so a test calls Script before it generates. The threaded
 * tests use the shared generator, the host and the kept expiry text instead, and look for
 * duplicates or stale values.
 */
#include "store/visitor_token.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "foundation/time/local_clock.h"
#include "store_probe.h"

namespace {

using storetest::kov;
using storetest::RunInRequest;
using storetest::str;

KOVLocalTime fixedNow() { return KOVLocalTime{2002, 3, 5, 13, 4, 4}; }
// Seconds since midnight of fixedNow, 47044; it must change together with fixedNow.
constexpr uint32_t kFixedSeconds = (13 * 60 + 4) * 60 + 4;
// 28 days after fixedNow: 5 March plus 28 is day 33 of a 31-day month, so 2 April.
const char kExpires[] = "Tue, 02 Apr 2002 13:04:04 GMT";

// x in radix r with the token alphabet, written here independently.
std::string InRadix(uint64_t x, unsigned r) {
  const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string text;
  // Remainders come lowest digit first, hence the insertion at the front; the body runs once even
  // for 0, which gives "0". 47044 in radix 20 leaves 4, 12, 17, 5 and reads "5HC4".
  do {
    text.insert(text.begin(), digits[x % r]);
    x /= r;
  } while (x != 0);
  return text;
}

// Scripted sources for generators built by the tests.
std::vector<uint32_t> radixScript;
size_t radixPosition = 0;
uint32_t ScriptedRadix() {
  // Past its end the script repeats its last value, so one entry serves a whole test. It needs at
  // least one entry, since size() - 1 wraps on an empty vector.
  uint32_t value = radixScript[std::min(radixPosition, radixScript.size() - 1)];
  ++radixPosition;
  return value;
}
void ZeroEntropy(unsigned char *bytes, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) bytes[i] = 0;
}
// 255 is out of range for a uniform digit and must be drawn again; 35 is "Z".
void MostlyRejectedEntropy(unsigned char *bytes, uint32_t count) {
  // Taken modulo 36, a byte of 255 would become the digit 3, so a generator that folded it in
  // instead of drawing again would show 3s among the Zs.
  for (uint32_t i = 0; i < count; ++i) bytes[i] = i % 2 == 0 ? 255 : 35;
}
uint32_t NoUniqueID(void *) { return 0; }

// Rewinds the position as well, so that a second script in the same test starts at its first value
// and radixPosition counts the draws made since.
void Script(std::vector<uint32_t> values) {
  radixScript = std::move(values);
  radixPosition = 0;
}

class VisitorTokenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    // With the zone set to UTC, the fixed local time and the GMT time in the cookie's expiry show
    // the same hour.
    KOVSetLocalClock(fixedNow);
    harness_.page().virtualHost = "shop.example";
    harness_.page().cgiVariables["REMOTE_ADDR"] = "10.0.0.1";
  }
  // The clock is set outside the fixture object, so it is cleared here; otherwise fixedNow would
  // stay in force for later tests that read the current time.
  void TearDown() override { KOVSetLocalClock(nullptr); }

  struct Outcome {
    std::string token;
    kovhost::NameValueList headers;
  };

  // Runs KOVGetBasketToken in one request made from a copy of the harness page. The body may
  // capture locals by reference because it has finished when RunInRequest returns; the headers are
  // read from the run's result afterwards.
  Outcome basketToken(const std::string &method) {
    Outcome outcome;
    kovtest::RunResult run = RunInRequest(harness_, [&](KOVRequest *request) {
      BasketConfiguration configuration;
      configuration.tokenStorageMethod = kov(method);
      outcome.token = str(KOVGetBasketToken(request, configuration));
      return KOVResult::kOK;
    });
    EXPECT_EQ(run.code, 0u);
    outcome.headers = run.headers;
    return outcome;
  }

  // Holds only under SetUp's virtual host and clock and without TLS, which would add "; Secure" at
  // the end.
  static std::string cookieFor(const std::string &token) {
    return "kovToken=" + token + "; path=/; domain=shop.example; expires=" + kExpires +
           "; SameSite=Lax; HttpOnly";
  }

  kovtest::ModuleHarness harness_;
};

TEST_F(VisitorTokenTest, CookieMethodInAnyCaseMakesANewTokenAndSetsItsCookie) {
  for (const char *method : {"Cookie", "cookie", "COOKIE"}) {
    Outcome outcome = basketToken(method);
    // Address, host number, time and counter each write at least one digit, so 4 plus the random
    // suffix is the shortest token.
    ASSERT_GE(outcome.token.size(), 4u + KOVTokenGenerator::kRandomSuffixLength) << method;
    EXPECT_EQ(outcome.token.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"),
              std::string::npos);
    ASSERT_EQ(outcome.headers.size(), 1u) << method;
    EXPECT_EQ(outcome.headers[0].name, "Set-Cookie");
    EXPECT_EQ(outcome.headers[0].value, cookieFor(outcome.token));
  }
}

TEST_F(VisitorTokenTest, CookieMethodKeepsAnExistingCookieAndSendsNothing) {
  harness_.page().cookies = {{"kovToken", "ABC"}};
  // The link carries a different token to show that the cookie wins under this method.
  harness_.page().pageArguments = {{"kovToken", "XYZ"}};
  Outcome outcome = basketToken("Cookie");
  EXPECT_EQ(outcome.token, "ABC");
  EXPECT_TRUE(outcome.headers.empty());
}

// Under this method the link decides and the cookie follows. A cookie that differs from the link
// is replaced, and one left without a usable link is overwritten with an empty token under the
// usual expiry. With neither a usable link nor a cookie, no header is sent.
TEST_F(VisitorTokenTest, BothMethodKeepsTheCookieInStepWithTheLink) {
  struct Case {
    const char *argument;  // null: absent
    const char *cookie;
    std::string token;
    const char *cookieSent;  // null: no header
  };
  const Case cases[] = {
      {"ABC", "ABC", "ABC", nullptr},
      {"ABC", nullptr, "ABC", "ABC"},
      {nullptr, "ABC", "", ""},
      {"ABC", "OLD", "ABC", "ABC"},
      {"abc", "ABC", "abc", "abc"},  // exact comparison
      // A link that would write its own headers counts as no token.
      {"ABC\r\nSet-Cookie: admin=1", nullptr, "", nullptr},
      {"ABC; domain=evil.example", "ABC", "", ""},
      {"ABC", "x\r\ny", "ABC", "ABC"},
  };
  for (const Case &c : cases) {
    // The page outlives each case, so an argument or cookie left from the previous one would be
    // read where the table says absent.
    harness_.page().pageArguments.clear();
    harness_.page().cookies.clear();
    if (c.argument) harness_.page().pageArguments = {{"kovToken", c.argument}};
    if (c.cookie) harness_.page().cookies = {{"kovToken", c.cookie}};
    Outcome outcome = basketToken("both");
    SCOPED_TRACE(c.argument ? c.argument : "(none)");
    EXPECT_EQ(outcome.token, c.token);
    if (c.cookieSent == nullptr) {
      EXPECT_TRUE(outcome.headers.empty());
    } else {
      ASSERT_EQ(outcome.headers.size(), 1u);
      EXPECT_EQ(outcome.headers[0].name, "Set-Cookie");
      EXPECT_EQ(outcome.headers[0].value, cookieFor(c.cookieSent));
    }
  }
}

TEST_F(VisitorTokenTest, TokenMethodOnlyReadsTheLink) {
  harness_.page().cookies = {{"kovToken", "COOKIE1"}};
  // An unknown method such as "Elsewhere" behaves like "Token": the cookie set above is neither
  // read nor replaced.
  for (const char *method : {"Token", "token", "", "Elsewhere"}) {
    harness_.page().pageArguments = {{"kovToken", "LINK1"}};
    Outcome outcome = basketToken(method);
    EXPECT_EQ(outcome.token, "LINK1") << method;
    EXPECT_TRUE(outcome.headers.empty());
    harness_.page().pageArguments = {{"kovToken", "LINK1\r\nX-Injected: 1"}};
    EXPECT_EQ(basketToken(method).token, "") << method;
  }
  harness_.page().pageArguments.clear();
  EXPECT_EQ(basketToken("Token").token, "");
}

TEST(TokenRuleTest, OnlyShortTokensOfSafeCharactersAreAccepted) {
  struct Case {
    std::string token;
    bool accepted;
  };
  // 25 characters is the longest token accepted. The case with an embedded NUL passes its length,
  // because a plain literal would stop at "a" and be accepted.
  const Case cases[] = {
      {"A", true},
      {"a-b_c.D9", true},
      {std::string(25, 'Z'), true},
      {std::string(26, 'Z'), false},
      {"", false},
      {"a b", false},
      {"a;b", false},
      {"a\r\nb", false},
      {"a=b", false},
      {"a,b", false},
      {std::string("a\0b", 3), false},
      {"caf\xc3\xa9", false},
  };
  for (const Case &c : cases) EXPECT_EQ(KOVIsAcceptableToken(kov(c.token)), c.accepted) << c.token;
}

TEST(TokenRuleTest, CookieTextWithAndWithoutExpiryIsSameSiteAndHiddenFromScripts) {
  EXPECT_EQ(str(KOVTokenCookieText("T1", "shop.example", "Tue, 02 Apr 2002 13:04:04 GMT",
                                   KOVCookieChannel::kPlain)),
            "kovToken=T1; path=/; domain=shop.example; expires=Tue, 02 Apr 2002 13:04:04 GMT; "
            "SameSite=Lax; HttpOnly");
  // An empty expiry drops the whole expires attribute instead of writing it without a value.
  EXPECT_EQ(str(KOVTokenCookieText("", "shop.example", "", KOVCookieChannel::kPlain)),
            "kovToken=; path=/; domain=shop.example; SameSite=Lax; HttpOnly");
  EXPECT_EQ(str(KOVTokenCookieText("T1", "shop.example", "", KOVCookieChannel::kTLS)),
            "kovToken=T1; path=/; domain=shop.example; SameSite=Lax; HttpOnly; Secure");
}

TEST_F(VisitorTokenTest, OverTLSTheCookieIsSecure) {
  const struct {
    const char *https;  // the host's server variable, absent when null
    bool secure;
  } cases[] = {{"on", true}, {"ON", true}, {"off", false}, {"", false}, {nullptr, false}};
  for (const auto &c : cases) {
    if (c.https != nullptr) {
      harness_.page().cgiVariables["HTTPS"] = c.https;
    } else {
      harness_.page().cgiVariables.erase("HTTPS");
    }
    Outcome outcome = basketToken("Cookie");
    ASSERT_EQ(outcome.headers.size(), 1u);
    const std::string &cookie = outcome.headers[0].value;
    // "; Secure" is 8 characters; the size test comes first so that the subtraction cannot wrap.
    EXPECT_EQ(cookie.size() > 8 && cookie.compare(cookie.size() - 8, 8, "; Secure") == 0, c.secure)
        << cookie;
  }
}

TEST(TokenRuleTest, ExpiryIsTwentyEightDaysLaterAtTheSameTime) {
  ::setenv("TZ", "UTC", 1);
  // Across a month and a year end.
  EXPECT_EQ(str(KOVTokenCookieExpiry(KOVDateTime(2001, 12, 20, 23, 59, 58))),
            "Thu, 17 Jan 2002 23:59:58 GMT");
  // 2004 is a leap year, so 28 days after 1 February is still in February.
  EXPECT_EQ(str(KOVTokenCookieExpiry(KOVDateTime(2004, 2, 1, 0, 0, 0))),
            "Sun, 29 Feb 2004 00:00:00 GMT");
}

TEST(TokenRuleTest, OnlyDottedFourPartAddressesContribute) {
  struct Case {
    const char *address;
    uint32_t number;
  };
  const Case cases[] = {
      {"10.0.0.1", 0x0A000001u},
      {"192.168.1.2", 0xC0A80102u},
      {"255.255.255.255", 0xFFFFFFFFu},
      {"::1", 0},
      {"300.1.1.1", 0},
      {"1.2.3", 0},
      {"1.2.3.4.5", 0},
      {"", 0},
      {"a.b.c.d", 0},
  };
  for (const Case &c : cases) EXPECT_EQ(KOVRemoteAddressNumber(c.address), c.number) << c.address;
}

TEST(TokenGeneratorTest, PiecesAreWrittenInTheDrawnRadixFollowedByRandomDigits) {
  // Low bytes accumulate modulo 256 and then 37 until the radix is 20 or more:
  // 0x105 gives 5, then 5 + 15 gives 20.
  Script({0x105, 15});
  KOVTokenGenerator generator(ScriptedRadix, ZeroEntropy);
  // Past the 25 bytes of the Token field the front of the pieces gives way.
  const std::string whole =
      InRadix(167772161, 20) + "0" + InRadix(86399, 20) + "1" + "0000000000000";
  ASSERT_GT(whole.size(), 25u);
  // In radix 20 the pieces are "2C8BA81", "0", "AFJJ" and counter "1"; with 13 random digits that
  // makes 26 characters, so only the leading "2" is lost.
  EXPECT_EQ(str(generator.generate(167772161, 86399, NoUniqueID, nullptr)),
            whole.substr(whole.size() - 25));
  Script({255});  // 255 % 37 = 33
  // The same generator goes on counting across scripts, so its second token carries counter 2.
  EXPECT_EQ(str(generator.generate(0, 0, NoUniqueID, nullptr)), "0002" + std::string(13, '0'));
  EXPECT_EQ(radixPosition, 1u);
}

TEST(TokenGeneratorTest, RandomDigitsAreDrawnAgainRatherThanSkewed) {
  Script({36});
  KOVTokenGenerator generator(ScriptedRadix, MostlyRejectedEntropy);
  EXPECT_EQ(str(generator.generate(0, 0, NoUniqueID, nullptr)), "0001" + std::string(13, 'Z'));
}

TEST(TokenGeneratorTest, ATokenEqualToThePreviousOneGetsCounterDigitsAppended) {
  // Counter 20 in radix 20 and counter 21 in radix 21 are both "10": with the
  // other pieces zero and fixed random digits the 21st token repeats the 20th.
  std::vector<uint32_t> radixes(20, 20);
  // Twenty draws of 20 serve the first twenty tokens; the 21st is written in radix 21.
  radixes.push_back(21);
  Script(radixes);
  KOVTokenGenerator generator(ScriptedRadix, ZeroEntropy);
  std::string previous;
  for (int i = 0; i < 20; ++i) previous = str(generator.generate(0, 0, NoUniqueID, nullptr));
  const std::string suffix(13, '0');
  EXPECT_EQ(previous, "00010" + suffix);
  // The repeat advances the counter to 22, which is "11" in radix 21, and those digits go after
  // the random suffix.
  EXPECT_EQ(str(generator.generate(0, 0, NoUniqueID, nullptr)), "00010" + suffix + "11");
  EXPECT_EQ(generator.counter(), 22u);
}

TEST_F(VisitorTokenTest, GeneratedTokenMixesAddressHostNumberAndTimeOfDay) {
  harness_.page().uniqueId = 987654;
  for (const char *address : {"10.0.0.1", "::1", "300.1.1.1"}) {
    harness_.page().cgiVariables["REMOTE_ADDR"] = address;
    std::string token;
    RunInRequest(harness_, [&](KOVRequest *request) {
      token = str(KOVGenerateToken(request));
      return KOVResult::kOK;
    });
    uint32_t number = std::string(address) == "10.0.0.1" ? 0x0A000001u : 0;
    // The pieces, then the counter and 13 random digits, within 25 bytes:
    // what is left of the pieces in front of the counter is their end.
    ASSERT_LE(token.size(), 25u);
    bool matched = false;
    // The radix is drawn at random and not reported, so each possible one is tried. The shared
    // counter still holds this token's value because nothing else generates in between.
    for (unsigned r = 20; r <= 36 && !matched; ++r) {
      const std::string pieces = InRadix(number, r) + InRadix(987654, r) +
                                 InRadix(kFixedSeconds, r) +
                                 InRadix(KOVSharedTokenGenerator().counter(), r);
      const std::string head = token.substr(0, token.size() - 13);
      matched = pieces.size() >= head.size() &&
                pieces.compare(pieces.size() - head.size(), head.size(), head) == 0;
    }
    EXPECT_TRUE(matched) << address << ": " << token;
    EXPECT_TRUE(KOVIsAcceptableToken(kov(token)));
  }
}

TEST(TokenGeneratorTest, ConcurrentGenerationGivesDistinctTokens) {
  constexpr int kThreads = 16;
  constexpr int kEach = 250;
  std::mutex lock;
  std::set<std::string> tokens;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      // Each thread collects its own tokens and takes the lock once at the end; locking around
      // every call would keep the generator from being entered concurrently.
      std::vector<std::string> mine;
      for (int i = 0; i < kEach; ++i) {
        mine.push_back(str(KOVSharedTokenGenerator().generate(0, 0, NoUniqueID, nullptr)));
      }
      std::lock_guard<std::mutex> hold(lock);
      tokens.insert(mine.begin(), mine.end());
    });
  }
  for (std::thread &thread : threads) thread.join();
  // The set drops duplicates, so a single repeat among the 4000 tokens makes it smaller.
  EXPECT_EQ(tokens.size(), static_cast<size_t>(kThreads * kEach));
}

TEST_F(VisitorTokenTest, ConcurrentFirstVisitsThroughTheHostGetDistinctCookies) {
  // RunInRequest swaps the body and the entry on every call, so here both are set once before the
  // threads start and the entry is put back only after they have joined.
  storetest::ProbeBody() = [](KOVRequest *request) {
    BasketConfiguration configuration;
    configuration.tokenStorageMethod = "Cookie";
    (void)KOVGetBasketToken(request, configuration);  // only its cookie is looked at
    return KOVResult::kOK;
  };
  harness_.host().setModuleEntry(&storetest::ProbeEntry);
  constexpr int kThreads = 8;
  constexpr int kEach = 40;
  std::mutex lock;
  std::set<std::string> cookies;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) {
        kovhost::HostRequest request = harness_.page();
        EXPECT_EQ(harness_.host().process(KOV_REQUEST_TAG, request), 0u);
        // Taken after the request has been processed, so that requests of different threads can
        // overlap.
        std::lock_guard<std::mutex> hold(lock);
        for (const auto &header : request.responseHeaders) cookies.insert(header.value);
      }
    });
  }
  for (std::thread &thread : threads) thread.join();
  harness_.host().setModuleEntry(&ProcessKOVRequest);
  // Domain and expiry are the same in every cookie under the fixed clock, so 320 distinct values
  // mean 320 distinct tokens.
  EXPECT_EQ(cookies.size(), static_cast<size_t>(kThreads * kEach));
}

}  // namespace

// The expiry kept for the current second is the one formatted afresh in it,
// whichever of many threads asks.
TEST(TokenRuleTest, TheKeptExpiryIsTheCurrentSecondsOnEveryThread) {
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&wrong] {
      for (int i = 0; i < 300; ++i) {
        const std::string before = str(KOVTokenCookieExpiry(KOVDateTime::now()));
        const std::string kept = str(KOVTokenCookieExpiryNow());
        const std::string after = str(KOVTokenCookieExpiry(KOVDateTime::now()));
        // The second may turn between the three calls. If it turns before the kept text is read,
        // that text matches the later one, otherwise the earlier; a stale text matches neither.
        if (kept != before && kept != after) ++wrong;
      }
    });
  }
  for (std::thread &thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}
