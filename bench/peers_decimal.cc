// KOVNumber beside two peer decimal libraries on money-like values: Intel's
// decimal floating point (bid128, ties away from zero) and Boost's
// cpp_dec_float with 50 digits.
//
// Each operation is what the shop does with its money type (precision 38,
// scale 4): parse a text; add two amounts; multiply two amounts, round to 4
// places (the type's scale) and then to 2; divide, round to 4 places and then
// to 2; write the plain text. The peers do the same two roundings. Before the
// first timing every operation is run on every input by all three and the
// results are compared as plain decimal text; the first disagreement is
// printed and the program exits with status 1.
#include <benchmark/benchmark.h>
// The configuration first: it selects the library variant (arguments by
// value, rounding mode and status flags passed in) that libbidgcc000 is.
// clang-format off
#include <bid_conf.h>
#include <bid_functions.h>
// clang-format on

#include <boost/multiprecision/cpp_dec_float.hpp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/numbers/decimal_number.h"

namespace {

// ---- inputs ----

constexpr int kValueCount = 4096;
constexpr uint64_t kSeed = 0x6b6f76626173ull;

// A deterministic generator (the standard distributions differ between
// libraries, the engine does not).
struct SplitMix {
  uint64_t state;
  uint64_t next() {
    uint64_t z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
};

// 0 to 12 integer digits, 2 to 4 fraction digits, one in five negative,
// never zero (every value is also a divisor).
std::vector<std::string> MoneyTexts() {
  SplitMix random{kSeed};
  std::vector<std::string> texts;
  texts.reserve(kValueCount);
  for (int i = 0; i < kValueCount; ++i) {
    const int whole = random.below(13);
    const int fraction = 2 + random.below(3);
    std::string text = random.below(5) == 0 ? "-" : "";
    if (whole == 0) text += '0';
    for (int k = 0; k < whole; ++k) {
      text += static_cast<char>('0' + (k == 0 ? 1 + random.below(9) : random.below(10)));
    }
    text += '.';
    for (int k = 0; k < fraction; ++k) text += static_cast<char>('0' + random.below(10));
    if (whole == 0 && text.find_first_of("123456789") == std::string::npos) text.back() = '1';
    texts.push_back(text);
  }
  return texts;
}

const std::vector<std::string> &Texts() {
  static const std::vector<std::string> texts = MoneyTexts();
  return texts;
}

// The plain text of a decimal written as [sign] digits [. digits] [e|E exp]:
// no exponent, no leading or trailing zeros, "0" for zero (also -0).
std::string PlainText(const std::string &written) {
  size_t i = 0;
  bool negative = false;
  if (i < written.size() && (written[i] == '-' || written[i] == '+')) {
    negative = written[i] == '-';
    ++i;
  }
  std::string digits;
  long point = -1;
  for (; i < written.size() && written[i] != 'e' && written[i] != 'E'; ++i) {
    if (written[i] == '.') {
      point = static_cast<long>(digits.size());
    } else {
      digits += written[i];
    }
  }
  long exponent = i < written.size() ? std::strtol(written.c_str() + i + 1, nullptr, 10) : 0;
  long whole = (point < 0 ? static_cast<long>(digits.size()) : point) + exponent;
  while (whole <= 0) {
    digits.insert(digits.begin(), '0');
    ++whole;
  }
  while (static_cast<long>(digits.size()) < whole) digits += '0';
  std::string integer = digits.substr(0, static_cast<size_t>(whole));
  std::string fraction = digits.substr(static_cast<size_t>(whole));
  integer.erase(0, integer.find_first_not_of('0'));
  fraction.erase(fraction.find_last_not_of('0') + 1);
  if (integer.empty()) integer = "0";
  std::string plain = integer + (fraction.empty() ? "" : "." + fraction);
  return negative && plain != "0" ? "-" + plain : plain;
}

// ---- KOVNumber ----

constexpr int32_t kMoneyPrecision = 38;
constexpr int32_t kMoneyScale = 4;

// From the bytes, as the peers parse: no KOVString is made for the text.
KOVNumber KovParse(const std::string &text) {
  KOVNumber n(kMoneyPrecision, kMoneyScale);
  n.assign(text.data(), static_cast<uint32_t>(text.size()));
  return n;
}

KOVNumber KovMultiplyRound(const KOVNumber &a, const KOVNumber &b) {
  KOVNumber r = a;
  r *= b;
  r.round(2);
  return r;
}

KOVNumber KovDivideRound(const KOVNumber &a, const KOVNumber &b) {
  KOVNumber r = a;
  r /= b;
  r.round(2);
  return r;
}

std::string KovText(const KOVNumber &n) {
  KOVString text = n.toText();
  return std::string(text.text(), text.length());
}

// The text through the writer the format benchmark times; it must say the
// same as toText.
std::string KovWrittenText(const KOVNumber &n) {
  static KOVString kept;
  n.writeText(kept);
  std::string written(kept.text(), kept.length());
  return written == KovText(n) ? written : "(writer: " + written + ")";
}

// ---- bid128 ----

constexpr _IDEC_round kTiesAway = BID_ROUNDING_TIES_AWAY;

struct Bid {
  BID_UINT128 fourPlaces;  // 1E-4, the quantum of the money scale
  BID_UINT128 twoPlaces;   // 1E-2
  Bid() {
    _IDEC_flags flags = 0;
    fourPlaces = bid128_from_string(const_cast<char *>("1E-4"), kTiesAway, &flags);
    twoPlaces = bid128_from_string(const_cast<char *>("1E-2"), kTiesAway, &flags);
  }
};

const Bid &BidConstants() {
  static const Bid constants;
  return constants;
}

BID_UINT128 BidParse(const std::string &text) {
  _IDEC_flags flags = 0;
  return bid128_from_string(const_cast<char *>(text.c_str()), kTiesAway, &flags);
}

BID_UINT128 BidAdd(BID_UINT128 a, BID_UINT128 b) {
  _IDEC_flags flags = 0;
  return bid128_add(a, b, kTiesAway, &flags);
}

// Rounds to the money scale (only when finer, as the scale caps the
// fraction) and then to 2 places.
BID_UINT128 BidRoundTwice(BID_UINT128 x) {
  _IDEC_flags flags = 0;
  const Bid &c = BidConstants();
  BID_UINT128 four = bid128_quantize(x, c.fourPlaces, kTiesAway, &flags);
  return bid128_quantize(four, c.twoPlaces, kTiesAway, &flags);
}

BID_UINT128 BidMultiplyRound(BID_UINT128 a, BID_UINT128 b) {
  _IDEC_flags flags = 0;
  return BidRoundTwice(bid128_mul(a, b, kTiesAway, &flags));
}

BID_UINT128 BidDivideRound(BID_UINT128 a, BID_UINT128 b) {
  _IDEC_flags flags = 0;
  return BidRoundTwice(bid128_div(a, b, kTiesAway, &flags));
}

std::string BidText(BID_UINT128 x) {
  char text[64];
  _IDEC_flags flags = 0;
  bid128_to_string(text, x, &flags);
  return text;
}

// ---- Boost cpp_dec_float ----

using BoostDecimal = boost::multiprecision::cpp_dec_float_50;

struct BoostScales {
  BoostDecimal tenThousand{10000};
  BoostDecimal hundred{100};
};

const BoostScales &Scales() {
  static const BoostScales scales;
  return scales;
}

// round() is half away from zero.
BoostDecimal BoostRoundTwice(const BoostDecimal &x) {
  const BoostScales &s = Scales();
  BoostDecimal four = boost::multiprecision::round(x * s.tenThousand) / s.tenThousand;
  return boost::multiprecision::round(four * s.hundred) / s.hundred;
}

BoostDecimal BoostMultiplyRound(const BoostDecimal &a, const BoostDecimal &b) {
  return BoostRoundTwice(a * b);
}

BoostDecimal BoostDivideRound(const BoostDecimal &a, const BoostDecimal &b) {
  return BoostRoundTwice(a / b);
}

std::string BoostText(const BoostDecimal &x) { return x.str(0, std::ios_base::fixed); }

// ---- agreement ----

struct Operands {
  std::vector<KOVNumber> kov;
  std::vector<BID_UINT128> bid;
  std::vector<BoostDecimal> boost;
};

const Operands &Values() {
  static const Operands values = [] {
    Operands v;
    for (const std::string &text : Texts()) {
      v.kov.push_back(KovParse(text));
      v.bid.push_back(BidParse(text));
      v.boost.emplace_back(text);
    }
    return v;
  }();
  return values;
}

// The partner of operand i in the two-operand operations.
size_t Partner(size_t i) { return (i * 7 + 1) % kValueCount; }

bool Agree(const char *operation, const std::string &input, const std::string &kov,
           const std::string &bid, const std::string &boost) {
  const std::string b = PlainText(bid);
  const std::string m = PlainText(boost);
  if (kov == b && kov == m) return true;
  std::fprintf(stderr,
               "decimal peers disagree on %s of %s:\n  KOVNumber %s\n  bid128    %s (%s)\n"
               "  Boost     %s (%s)\n",
               operation, input.c_str(), kov.c_str(), b.c_str(), bid.c_str(), m.c_str(),
               boost.c_str());
  return false;
}

bool AllAgree() {
  const std::vector<std::string> &texts = Texts();
  const Operands &v = Values();
  for (size_t i = 0; i < texts.size(); ++i) {
    const size_t j = Partner(i);
    const std::string pair = texts[i] + " and " + texts[j];
    const bool agree =
        Agree("parse", texts[i], KovText(KovParse(texts[i])), BidText(BidParse(texts[i])),
              BoostText(BoostDecimal(texts[i]))) &&
        Agree("format", texts[i], KovWrittenText(v.kov[i]), BidText(v.bid[i]),
              BoostText(v.boost[i])) &&
        Agree("add", pair, KovText(v.kov[i] + v.kov[j]), BidText(BidAdd(v.bid[i], v.bid[j])),
              BoostText(BoostDecimal(v.boost[i] + v.boost[j]))) &&
        Agree("multiply and round", pair, KovText(KovMultiplyRound(v.kov[i], v.kov[j])),
              BidText(BidMultiplyRound(v.bid[i], v.bid[j])),
              BoostText(BoostMultiplyRound(v.boost[i], v.boost[j]))) &&
        Agree("divide and round", pair, KovText(KovDivideRound(v.kov[i], v.kov[j])),
              BidText(BidDivideRound(v.bid[i], v.bid[j])),
              BoostText(BoostDivideRound(v.boost[i], v.boost[j])));
    if (!agree) return false;
  }
  return true;
}

// Runs once, before the first decimal timing.
void RequireAgreement() {
  static const bool agree = AllAgree();
  if (!agree) std::exit(1);
}

// ---- timings ----
//
// Every benchmark walks the same inputs; one iteration is one operation.

template <typename Operation>
void Walk(benchmark::State &state, Operation operation) {
  RequireAgreement();
  size_t i = 0;
  for (auto _ : state) {
    operation(i, Partner(i));
    if (++i == kValueCount) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_Decimal_Parse_KOVNumber(benchmark::State &state) {
  const std::vector<std::string> &t = Texts();
  Walk(state, [&](size_t i, size_t) { benchmark::DoNotOptimize(KovParse(t[i])); });
}
void BM_Decimal_Parse_Bid128(benchmark::State &state) {
  const std::vector<std::string> &t = Texts();
  Walk(state, [&](size_t i, size_t) { benchmark::DoNotOptimize(BidParse(t[i])); });
}
void BM_Decimal_Parse_CppDecFloat(benchmark::State &state) {
  const std::vector<std::string> &t = Texts();
  Walk(state, [&](size_t i, size_t) { benchmark::DoNotOptimize(BoostDecimal(t[i])); });
}

void BM_Decimal_Add_KOVNumber(benchmark::State &state) {
  const Operands &v = Values();
  Walk(state, [&](size_t i, size_t j) { benchmark::DoNotOptimize(v.kov[i] + v.kov[j]); });
}
void BM_Decimal_Add_Bid128(benchmark::State &state) {
  const Operands &v = Values();
  Walk(state, [&](size_t i, size_t j) { benchmark::DoNotOptimize(BidAdd(v.bid[i], v.bid[j])); });
}
void BM_Decimal_Add_CppDecFloat(benchmark::State &state) {
  const Operands &v = Values();
  // The sum is made: the operator alone gives an unevaluated expression.
  Walk(state, [&](size_t i, size_t j) {
    benchmark::DoNotOptimize(BoostDecimal(v.boost[i] + v.boost[j]));
  });
}

void BM_Decimal_MultiplyRound_KOVNumber(benchmark::State &state) {
  const Operands &v = Values();
  Walk(state,
       [&](size_t i, size_t j) { benchmark::DoNotOptimize(KovMultiplyRound(v.kov[i], v.kov[j])); });
}
void BM_Decimal_MultiplyRound_Bid128(benchmark::State &state) {
  const Operands &v = Values();
  Walk(state,
       [&](size_t i, size_t j) { benchmark::DoNotOptimize(BidMultiplyRound(v.bid[i], v.bid[j])); });
}
void BM_Decimal_MultiplyRound_CppDecFloat(benchmark::State &state) {
  const Operands &v = Values();
  Walk(state, [&](size_t i, size_t j) {
    benchmark::DoNotOptimize(BoostMultiplyRound(v.boost[i], v.boost[j]));
  });
}

void BM_Decimal_DivideRound_KOVNumber(benchmark::State &state) {
  const Operands &v = Values();
  Walk(state,
       [&](size_t i, size_t j) { benchmark::DoNotOptimize(KovDivideRound(v.kov[i], v.kov[j])); });
}
void BM_Decimal_DivideRound_Bid128(benchmark::State &state) {
  const Operands &v = Values();
  Walk(state,
       [&](size_t i, size_t j) { benchmark::DoNotOptimize(BidDivideRound(v.bid[i], v.bid[j])); });
}
void BM_Decimal_DivideRound_CppDecFloat(benchmark::State &state) {
  const Operands &v = Values();
  Walk(state, [&](size_t i, size_t j) {
    benchmark::DoNotOptimize(BoostDivideRound(v.boost[i], v.boost[j]));
  });
}

// Into a KOVString kept across calls, as a page writes its numbers: the
// string's own store is reused, so no allocation.
void BM_Decimal_Format_KOVNumber(benchmark::State &state) {
  const Operands &v = Values();
  KOVString text;
  Walk(state, [&](size_t i, size_t) {
    v.kov[i].writeText(text);
    benchmark::DoNotOptimize(text.text());
  });
}
// As a fresh KOVString each time (toText): one store allocated per call.
void BM_Decimal_FormatFreshString_KOVNumber(benchmark::State &state) {
  const Operands &v = Values();
  Walk(state, [&](size_t i, size_t) { benchmark::DoNotOptimize(v.kov[i].toText()); });
}
// The same text without a store of its own, as the peers write theirs.
void BM_Decimal_FormatToBuffer_KOVNumber(benchmark::State &state) {
  const Operands &v = Values();
  Walk(state, [&](size_t i, size_t) {
    char text[KOVNumber::kTextRoom];
    benchmark::DoNotOptimize(v.kov[i].writeText(text));
    benchmark::DoNotOptimize(text);
  });
}
void BM_Decimal_Format_Bid128(benchmark::State &state) {
  const Operands &v = Values();
  Walk(state, [&](size_t i, size_t) {
    char text[64];
    _IDEC_flags flags = 0;
    bid128_to_string(text, v.bid[i], &flags);
    benchmark::DoNotOptimize(text);
  });
}
void BM_Decimal_Format_CppDecFloat(benchmark::State &state) {
  const Operands &v = Values();
  Walk(state, [&](size_t i, size_t) { benchmark::DoNotOptimize(BoostText(v.boost[i])); });
}

BENCHMARK(BM_Decimal_Parse_KOVNumber);
BENCHMARK(BM_Decimal_Parse_Bid128);
BENCHMARK(BM_Decimal_Parse_CppDecFloat);
BENCHMARK(BM_Decimal_Add_KOVNumber);
BENCHMARK(BM_Decimal_Add_Bid128);
BENCHMARK(BM_Decimal_Add_CppDecFloat);
BENCHMARK(BM_Decimal_MultiplyRound_KOVNumber);
BENCHMARK(BM_Decimal_MultiplyRound_Bid128);
BENCHMARK(BM_Decimal_MultiplyRound_CppDecFloat);
BENCHMARK(BM_Decimal_DivideRound_KOVNumber);
BENCHMARK(BM_Decimal_DivideRound_Bid128);
BENCHMARK(BM_Decimal_DivideRound_CppDecFloat);
BENCHMARK(BM_Decimal_Format_KOVNumber);
BENCHMARK(BM_Decimal_FormatFreshString_KOVNumber);
BENCHMARK(BM_Decimal_FormatToBuffer_KOVNumber);
BENCHMARK(BM_Decimal_Format_Bid128);
BENCHMARK(BM_Decimal_Format_CppDecFloat);

}  // namespace
