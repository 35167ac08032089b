// Speed of KOVNumber on the values a basket handles: amounts of the money type
// (precision 38, scale 4), quantities, tax rates, and the default type
// (38, 8) for quotients. A wide case (precision 100) shows the cost of leaving
// the 128-bit path.
#include <benchmark/benchmark.h>

#include <vector>

#include "foundation/numbers/decimal_number.h"

namespace {

// Integers, short and full four-place fractions and one negative value are mixed; none has more
// than four decimals, so scale 4 holds each exactly.
const char *const kAmounts[] = {"19.99", "1234.50", "0.05",     "250",
                                "7.25",  "-12.40",  "99999.99", "3.1415"};
// Taken from the array itself, so an added amount joins every rotation below.
constexpr int kAmountCount = sizeof kAmounts / sizeof *kAmounts;

// Parses the texts into precision 38, scale 4 before any timing starts, so the loops that use
// these values don't pay for the conversion.
std::vector<KOVNumber> money(const char *const *texts, int count) {
  std::vector<KOVNumber> numbers;
  numbers.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) numbers.emplace_back(38, 4, KOVString(texts[i]));
  return numbers;
}

void BM_AddMoney(benchmark::State &state) {
  std::vector<KOVNumber> amounts = money(kAmounts, kAmountCount);
  int i = 0;
  for (auto _ : state) {
    // The offset of 3 pairs each amount with a different one; two of the eight pairs, such as 0.05
    // with -12.40, have opposite signs.
    KOVNumber sum = amounts[i % kAmountCount] + amounts[(i + 3) % kAmountCount];
    benchmark::DoNotOptimize(sum);
    ++i;
  }
}
BENCHMARK(BM_AddMoney);

void BM_AccumulateMoney(benchmark::State &state) {
  // A basket total: the sum is changed in place, so its store is reused.
  std::vector<KOVNumber> amounts = money(kAmounts, kAmountCount);
  for (auto _ : state) {
    // Made afresh in each iteration, so parsing the zero is timed along with the eight additions.
    KOVNumber total(38, 4, KOVString("0"));
    for (const KOVNumber &a : amounts) total += a;
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * kAmountCount);
}
BENCHMARK(BM_AccumulateMoney);

void BM_MultiplyMoneyByRate(benchmark::State &state) {
  std::vector<KOVNumber> amounts = money(kAmounts, kAmountCount);
  KOVNumber rate(38, 4, KOVString("0.0725"));
  int i = 0;
  for (auto _ : state) {
    KOVNumber tax = amounts[i++ % kAmountCount] * rate;
    // The rounding is part of the timed work: 19.99 * 0.0725 is 1.449275, which becomes 1.45.
    tax.round(2);
    benchmark::DoNotOptimize(tax);
  }
}
BENCHMARK(BM_MultiplyMoneyByRate);

void BM_MultiplyByQuantity(benchmark::State &state) {
  std::vector<KOVNumber> amounts = money(kAmounts, kAmountCount);
  int i = 0;
  for (auto _ : state) {
    // The multiplier runs from 1 to 7 while the amounts repeat every 8, so all 56 combinations
    // occur before one returns.
    KOVNumber line = amounts[i % kAmountCount] * (i % 7 + 1);
    benchmark::DoNotOptimize(line);
    ++i;
  }
}
BENCHMARK(BM_MultiplyByQuantity);

void BM_DivideMoney(benchmark::State &state) {
  std::vector<KOVNumber> amounts = money(kAmounts, kAmountCount);
  KOVNumber three(38, 4, KOVString("3"));
  int i = 0;
  for (auto _ : state) {
    // Six of the eight quotients do not terminate, 250 / 3 for one; 1234.50 and 99999.99 divide
    // evenly.
    KOVNumber share = amounts[i++ % kAmountCount] / three;
    benchmark::DoNotOptimize(share);
  }
}
BENCHMARK(BM_DivideMoney);

void BM_DivideDefault(benchmark::State &state) {
  // Seconds of the day to a fraction of a day, as dates do it.
  KOVNumber seconds(KOVString("45296"));
  // 45296 seconds is 12:34:56, and over 86400 it gives the repeating fraction 0.524259259...
  KOVNumber day(KOVString("86400"));
  for (auto _ : state) {
    KOVNumber fraction = seconds / day;
    benchmark::DoNotOptimize(fraction);
  }
}
BENCHMARK(BM_DivideDefault);

void BM_ParseMoney(benchmark::State &state) {
  std::vector<KOVString> texts;
  // The strings are built up front and one number is reassigned, leaving only the parsing in the
  // loop.
  for (const char *t : kAmounts) texts.emplace_back(t);
  KOVNumber n(38, 4);
  int i = 0;
  for (auto _ : state) {
    n.assign(texts[i++ % kAmountCount]);
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_ParseMoney);

void BM_FormatMoney(benchmark::State &state) {
  std::vector<KOVNumber> amounts = money(kAmounts, kAmountCount);
  int i = 0;
  for (auto _ : state) {
    // Two places means 3.1415 has digits to lose and 250 has zeros to gain.
    KOVString text = amounts[i++ % kAmountCount].toFixedText(2);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_FormatMoney);

void BM_CompareMoney(benchmark::State &state) {
  std::vector<KOVNumber> amounts = money(kAmounts, kAmountCount);
  int i = 0;
  for (auto _ : state) {
    // Comparing neighbours, with the last wrapping to the first, gives four true and four false
    // results.
    bool less = amounts[i % kAmountCount] < amounts[(i + 1) % kAmountCount];
    benchmark::DoNotOptimize(less);
    ++i;
  }
}
BENCHMARK(BM_CompareMoney);

void BM_MultiplyWide(benchmark::State &state) {
  // Each operand has 30 integer and 20 fraction digits; as a whole number of 50 digits it exceeds
  // 128 bits, which end near 3.4E38.
  KOVNumber a(100, 20, KOVString("123456789012345678901234567890.12345678901234567890"));
  KOVNumber b(100, 20, KOVString("987654321098765432109876543210.98765432109876543210"));
  for (auto _ : state) {
    KOVNumber product = a * b;
    benchmark::DoNotOptimize(product);
  }
}
BENCHMARK(BM_MultiplyWide);

void BM_DivideWide(benchmark::State &state) {
  KOVNumber a(100, 20, KOVString("123456789012345678901234567890.12345678901234567890"));
  // A shorter divisor, 14 integer digits against 30, leaves a quotient of about 1.25E15.
  KOVNumber b(100, 20, KOVString("98765432109876.54321"));
  for (auto _ : state) {
    KOVNumber quotient = a / b;
    benchmark::DoNotOptimize(quotient);
  }
}
BENCHMARK(BM_DivideWide);

}  // namespace

BENCHMARK_MAIN();
