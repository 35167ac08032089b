// The rules evaluated from their parsed form against the evaluation they
// replaced, which read every list and number from the row's texts again for
// each use. The reference below is that evaluation, kept here as the oracle:
// texts split at "|" per use, numbers parsed per use, percentages divided
// out to the 40th place. Generated rules, generated lines; every amount,
// result and next rule must agree.
#include "shop/parsed_rule.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/call_context.h"
#include "foundation/text/string_list.h"
#include "host/host_services.h"
#include "shop/rules_engine.h"
#include "support/module_harness.h"

namespace {

// ---- The reference evaluation ----

KOVNumber TextRuleNumber(const KOVString &text) {
  // An empty text stands for zero, so a missing list entry and an unset line value take part in
  // the sums as 0.
  if (text.isEmpty()) return KOVNumber(kRulePrecision, kRuleScale, "0");
  return KOVNumber(kRulePrecision, kRuleScale, text);
}
// Going through the text is the slow way that KOVRuleNumber must match; RuleNumberTest below
// compares the two.
KOVNumber TextRuleNumber(const KOVNumber &value) { return TextRuleNumber(value.toText()); }

// The reference calculates with 100 digits, 40 of them after the point, and goes back to the rule
// precision only for the finished result.
KOVNumber Exact(const char *text) { return KOVNumber(100, 40, text); }
KOVNumber Exact(const KOVNumber &value) {
  // A number without a value counts as 0, and so does one that can't be brought to this precision.
  if (!value.hasValue()) return Exact("0");
  KOVNumber exact = value;
  if (!exact.setPrecisionAndScale(100, 40)) return Exact("0");
  return exact;
}
// Reads the percentage from the rule's own text, so digits beyond kRuleScale still count. A text
// that gives no number counts as 0.
KOVNumber ExactPercent(const KOVString &percent) {
  KOVNumber exact(100, 40, percent);
  return exact.hasValue() ? exact : Exact("0");
}
bool IsNegative(const KOVNumber &value) { return value < Exact("0"); }
KOVNumber Magnitude(const KOVNumber &value) {
  KOVNumber magnitude = value;
  if (IsNegative(magnitude)) magnitude.negate();
  return magnitude;
}
// Rounds a quotient to cents with halves going away from zero. For 1 / 8 the quotient is 0.125;
// should the estimate be 0.12, then (0.12 + 0.005) * 8 = 1 is not above 1, so it rises to 0.13.
// With -1 / 8 the result is -0.13.
KOVNumber RoundedQuotient(const KOVNumber &numerator, const KOVNumber &denominator) {
  const bool negative = IsNegative(numerator) != IsNegative(denominator);
  const KOVNumber n = Magnitude(numerator);
  const KOVNumber d = Magnitude(denominator);
  // Leaves before the division, so a zero numerator gives plain zero whatever the signs are.
  if (n.isZeroOrEmpty()) return TextRuleNumber(KOVString("0"));
  KOVNumber q = n;
  // The division gives just an estimate, since its digits end somewhere. The two loops below
  // settle the last cent by multiplying back, where no digits are lost to a division.
  q /= d;
  q.round(2);
  q = Exact(q);
  const KOVNumber cent = Exact("0.01");
  const KOVNumber half = Exact("0.005");
  while ((q + half) * d <= n) q += cent;
  while (q > Exact("0") && (q - half) * d > n) q -= cent;
  if (negative) q.negate();
  return TextRuleNumber(q);
}
// Computes percent * base * share / (whole * 100), multiplying everything first so that a single
// division and a single rounding remain. 10 percent of 50 with share 2 of 4 is 1000 / 400 = 2.50.
KOVNumber PercentOfShare(const KOVString &percent, const KOVNumber &base, const KOVNumber &share,
                         const KOVNumber &whole) {
  const KOVNumber p = ExactPercent(percent);
  const KOVNumber b = Exact(base);
  const KOVNumber s = Exact(share);
  const KOVNumber w = Exact(whole);
  // Also keeps a zero whole from reaching the division.
  if (w.isZeroOrEmpty() || p.isZeroOrEmpty() || b.isZeroOrEmpty() || s.isZeroOrEmpty()) {
    return TextRuleNumber(KOVString("0"));
  }
  KOVNumber numerator = p;
  numerator *= b;
  numerator *= s;
  KOVNumber denominator = w;
  denominator *= Exact("100");
  return RoundedQuotient(numerator, denominator);
}
// With share and whole both 1, this is a plain percentage: 15 percent of 9.99 is 149.85 / 100 =
// 1.4985, rounded to 1.50.
KOVNumber PercentOf(const KOVString &percent, const KOVNumber &base) {
  return PercentOfShare(percent, base, Exact("1"), Exact("1"));
}
// Adds the exact percentage and rounds the sum, not the addition. With 1.00 running, 8.875 percent
// of 19.99 adds 1.7741125, and 2.7741125 becomes 2.77.
void AddPercentRounded(KOVNumber &running, const KOVString &percent, const KOVNumber &base) {
  KOVNumber sum = Exact(running);
  const KOVNumber p = ExactPercent(percent);
  const KOVNumber b = Exact(base);
  if (!p.isZeroOrEmpty() && !b.isZeroOrEmpty()) {
    KOVNumber addition = p;
    addition *= b;
    addition *= Exact("0.01");
    sum += addition;
  }
  // Stands outside the condition, so the running amount is rounded to cents even when nothing was
  // added.
  sum.round(2);
  running = TextRuleNumber(sum);
}

// Splits the first `count` fields of a rule into their lists, in field order, so a field constant
// such as kPriceStep is also the index of its list.
struct Lists {
  Lists(const RuleRecord &rule, int count) {
    for (int i = 0; i < count; ++i)
      lists.emplace_back(
          std::make_unique<KOVStringList>(rule.fields[i], KOVString(kKOVSegmentSeparator)));
  }
  KOVString text(int field, uint32_t i) const { return lists[field]->item(i); }
  KOVNumber number(int field, uint32_t i) const { return TextRuleNumber(text(field, i)); }
  std::vector<std::unique_ptr<KOVStringList>> lists;
};

// The walk: scope check per segment, stop past the scope list.
template <typename Step>
bool Walk(const RuleRecord &rule, const Lists &lists, int scopeField, RuleScope scope,
          KOVResult *result, Step step) {
  // segmentCount comes from the record and may exceed the number of entries in the lists; the
  // check against the scope list ends the walk in that case.
  for (int32_t i = 0; i < rule.segmentCount; ++i) {
    const uint32_t at = static_cast<uint32_t>(i);
    if (!KOVIsScopeWord(lists.text(scopeField, at), scope)) {
      // The first segment with another scope sets kUndefinedRule, and a match further on does not
      // take it back. For "basket|item" asked at item scope, the second segment may change the
      // amount while the result stays kUndefinedRule.
      if (*result == KOVResult::kOK) *result = KOVResult::kUndefinedRule;
      if (at >= lists.lists[scopeField]->count()) break;
      continue;
    }
    // A step returns true once it has applied its segment, so at most one segment per rule takes
    // effect: the first that fits.
    if (step(at)) return true;
  }
  return false;
}

KOVResult ReferencePrice(const RuleRecord &rule, const KOVNumber &quantity,
                         const KOVNumber &multiplier, const KOVNumber &price,
                         const KOVNumber &weight, RuleScope scope, KOVNumber &amount) {
  // The line's values are brought to the rule precision before any product is formed; doing it
  // afterwards could give other last digits.
  const KOVNumber q = TextRuleNumber(quantity), k = TextRuleNumber(multiplier),
                  p = TextRuleNumber(price), w = TextRuleNumber(weight);
  const bool item = scope == RuleScope::kItem;
  KOVResult result = KOVResult::kOK;
  // At item scope the amount is price times quantity times multiplier. At basket scope the price
  // passed in is already the sum to work on.
  amount = item ? p * q * k : p;
  const KOVNumber starting = amount;
  const KOVNumber units = q * k;
  const KOVNumber dollarAmount = item ? units * p : p;
  const Lists lists(rule, kPriceFieldCount);
  Walk(rule, lists, kPriceScope, scope, &result, [&](uint32_t i) {
    const KOVNumber start = lists.number(kPriceStartValue, i);
    const KOVNumber end = lists.number(kPriceEndValue, i);
    const KOVNumber step = lists.number(kPriceStep, i);
    // The scheme word selects what the segment's start, end and step are compared with, so one
    // line can be measured differently from segment to segment.
    const KOVNumber measure = KOVSegmentMeasure(KOVRuleSchemeOf(lists.text(kPriceScheme, i)), scope,
                                                q, units, w, dollarAmount);
    // Returning false sends Walk on to the next segment; the amount has not been touched yet.
    if (!KOVSegmentApplies(start, end, measure)) return false;
    KOVNumber priceBreak = lists.number(kPricePriceBreak, i);
    if (KOVIsPercentWord(lists.text(kPriceScale, i))) {
      const KOVString percent = lists.text(kPricePriceBreak, i);
      // With a step, the percentage covers one step's share of the amount, because the subtraction
      // below repeats it per step. 10 percent of 90 with step 2 and measure 9 is 1800 / 900 = 2.00
      // a step. Without a step it is taken of the whole amount once.
      priceBreak = step > TextRuleNumber(KOVString("0"))
                       ? PercentOfShare(percent, dollarAmount, step, measure)
                       : PercentOf(percent, dollarAmount);
    }
    KOVSubtractSteps(amount, priceBreak, KOVSegmentStepCount(start, end, step, measure));
    const KOVNumber zero = TextRuleNumber(KOVString("0"));
    // A discount stops at zero, but an amount that was negative from the start stops at its own
    // starting value. So 5 less 7 gives 0, and -3 less 1 stays -3.
    const KOVNumber floor = starting < zero ? starting : zero;
    if (amount < floor) amount = floor;
    return true;
  });
  return result;
}

KOVResult ReferenceShipping(const RuleRecord &rule, const KOVNumber &quantity,
                            const KOVNumber &multiplier, const KOVNumber &amount,
                            const KOVNumber &weight, RuleScope scope, KOVNumber &shipping) {
  const KOVNumber q = TextRuleNumber(quantity), k = TextRuleNumber(multiplier),
                  a = TextRuleNumber(amount), w = TextRuleNumber(weight);
  KOVResult result = KOVResult::kOK;
  // The base charge is a single value for the whole rule, not a list, and it is charged even when
  // no segment fits. PercentOf already rounds to cents, so the fixed charge is rounded here to
  // match.
  if (KOVIsPercentWord(rule.fields[kShippingBaseChargeScale])) {
    shipping = PercentOf(rule.fields[kShippingBaseCharge], a);
  } else {
    shipping = TextRuleNumber(rule.fields[kShippingBaseCharge]);
    shipping.round(2);
  }
  const KOVNumber units = q * k;
  const Lists lists(rule, kShippingFieldCount);
  Walk(rule, lists, kShippingScope, scope, &result, [&](uint32_t i) {
    const KOVNumber start = lists.number(kShippingStartValue, i);
    const KOVNumber end = lists.number(kShippingEndValue, i);
    const KOVNumber step = lists.number(kShippingStep, i);
    const KOVNumber measure =
        KOVSegmentMeasure(KOVRuleSchemeOf(lists.text(kShippingScheme, i)), scope, q, units, w, a);
    if (!KOVSegmentApplies(start, end, measure)) return false;
    KOVNumber charge = lists.number(kShippingCharge, i);
    // The charge is added per step and the item base once. With a base charge of 5, a charge of 2
    // over three steps and an item base of 1, shipping comes to 5 + 6 + 1 = 12.
    KOVNumber itemBase = lists.number(kShippingItemBaseCharge, i);
    // Item base and charge have scale words of their own, so one can be a percentage while the
    // other is a fixed sum. Both percentages are taken of the full amount, not of a step's share.
    if (KOVIsPercentWord(lists.text(kShippingItemBaseChargeScale, i))) {
      itemBase = PercentOf(lists.text(kShippingItemBaseCharge, i), a);
    }
    if (KOVIsPercentWord(lists.text(kShippingScale, i))) {
      charge = PercentOf(lists.text(kShippingCharge, i), a);
    }
    KOVAddSteps(shipping, charge, KOVSegmentStepCount(start, end, step, measure));
    shipping += itemBase;
    return true;
  });
  return result;
}

// ruleName is both input and output: it leaves as the name of the next rule in the chain, or empty
// when no segment matched. The tax is added to what earlier rules of the chain have put there.
KOVResult ReferenceTax(const RuleRecord &rule, KOVString &ruleName, const KOVNumber &amount,
                       const KOVString &location, RuleScope scope, KOVNumber &tax) {
  const KOVNumber a = TextRuleNumber(amount);
  KOVResult result = KOVResult::kOK;
  const Lists lists(rule, kTaxFieldCount);
  const bool matched = Walk(rule, lists, kTaxScope, scope, &result, [&](uint32_t i) {
    // Two levels of list meet here: "|" separates the segments, and commas separate the locations
    // within one. Entries are trimmed, so " ca ,tx" matches both CA and TX.
    const KOVStringList entries(lists.text(kTaxLocation, i), KOVString(","));
    bool found = false;
    for (uint32_t j = 0; j < entries.count() && !found; ++j) {
      const KOVString entry = KOVTrimmedLocation(entries.item(j));
      found = entry.compare(location, KOVString::kIgnoreCase) == 0 ||
              entry.equalsIgnoringCase("any location") || entry.equalsIgnoringCase("*");
    }
    if (!found) return false;
    AddPercentRounded(tax, lists.text(kTaxPercent, i), a);
    ruleName = lists.text(kTaxNextRule, i);
    return true;
  });
  // An empty name ends the chain, so a rule that doesn't match the location can't lead on to
  // another.
  if (!matched) ruleName = KOVString();
  return result;
}

// ---- Generated rules and lines ----

class Generator {
 public:
  explicit Generator(uint32_t seed) : random_(seed) {}

  // The choices must not be empty, because size() - 1 would wrap around to a huge bound.
  std::string pick(const std::vector<std::string> &choices) {
    return choices[std::uniform_int_distribution<size_t>(0, choices.size() - 1)(random_)];
  }
  // Both ends are included, so count(0, 9) == 0 is true about one time in ten.
  int count(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  // A "|" list of `n` entries drawn from the choices, now and then one short.
  std::string list(int n, const std::vector<std::string> &choices) {
    // With n at 0 this gives -1; the loop then adds nothing and the list is the empty text, as it
    // is for 0.
    if (count(0, 9) == 0) --n;
    std::string text;
    for (int i = 0; i < n; ++i) text += (i ? "|" : "") + pick(choices);
    return text;
  }
  std::string number() {
    // Besides plain amounts there are an empty text, negatives, texts that are no proper number
    // such as "abc" and "1,5", and values with more decimals than money needs, to exercise
    // rounding and the zero cases.
    return pick({"", "0", "1", "2", "3", "5", "10", "0.5", "2.5", "9.99", "12.345", "0.0001",
                 "19.99", "100", "1000.5", "-3", "-0.25", "abc", "1,5", "7.77777", "33.33335",
                 "8.875", "0.00005", "250", "99999.9999",
                 // Past what 128-bit coefficients hold once scaled or multiplied.
                 "12345678901234567890.5", "-999999999999999999999999999999.9999",
                 "0.000000000123456789", "123456789012345678901234567890.1234"});
  }
  // Mixed case, empty and unknown words are in these three lists so that word matching is tested
  // along with the sums.
  std::string scope() { return pick({"item", "basket", "ITEM", "Basket", "", "other"}); }
  std::string scale() { return pick({"percent", "PERCENT", "dollars", "", "amount"}); }
  std::string scheme() { return pick({"quantity", "weight", "dollar amount", "Weight", ""}); }

  RuleRecord rule(RuleKind kind, const std::string &name, const std::vector<std::string> &names) {
    RuleRecord record;
    record.name = KOVString(name.c_str());
    const int n = count(0, 4);
    // About one rule in ten claims one to three segments more than its lists were made for, which
    // drives the walk past their end.
    record.segmentCount = count(0, 9) == 0 ? n + count(1, 3) : n;
    // A fresh pool of twelve numbers is drawn for each list, and list() then picks its entries
    // from that pool.
    const auto numbers = [&] {
      std::vector<std::string> pool;
      for (int i = 0; i < 12; ++i) pool.push_back(number());
      return pool;
    };
    const auto set = [&](int field, const std::string &text) {
      record.fields[field] = KOVString(text.c_str());
    };
    // Takes a member function, so one lambda makes the pools for scope, scale and scheme words.
    const auto words = [&](std::string (Generator::*word)()) {
      std::vector<std::string> pool;
      for (int i = 0; i < 6; ++i) pool.push_back((this->*word)());
      return pool;
    };
    switch (kind) {
      case RuleKind::kPrice:
        set(kPriceScope, list(n, words(&Generator::scope)));
        set(kPriceStartValue, list(n, numbers()));
        set(kPriceEndValue, list(n, numbers()));
        set(kPricePriceBreak, list(n, numbers()));
        set(kPriceScale, list(n, words(&Generator::scale)));
        set(kPriceStep, list(n, numbers()));
        set(kPriceScheme, list(n, words(&Generator::scheme)));
        break;
      case RuleKind::kShipping:
        set(kShippingBaseCharge, number());
        set(kShippingBaseChargeScale, scale());
        set(kShippingScope, list(n, words(&Generator::scope)));
        set(kShippingItemBaseCharge, list(n, numbers()));
        set(kShippingItemBaseChargeScale, list(n, words(&Generator::scale)));
        set(kShippingStartValue, list(n, numbers()));
        set(kShippingEndValue, list(n, numbers()));
        set(kShippingCharge, list(n, numbers()));
        set(kShippingScale, list(n, words(&Generator::scale)));
        set(kShippingStep, list(n, numbers()));
        set(kShippingScheme, list(n, words(&Generator::scheme)));
        break;
      case RuleKind::kTax: {
        set(kTaxScope, list(n, words(&Generator::scope)));
        set(kTaxPercent, list(n, numbers()));
        set(kTaxLocation,
            list(n, {"CA, NV", "*", "any location", "", "us", " ca ,tx", "NY", "Any Location"}));
        // A next rule may be any rule of the round, itself included, so chains can run in circles
        // until kTaxChainLimit stops them. The empty name gives some chains a normal end.
        std::vector<std::string> next = names;
        next.push_back("");
        set(kTaxNextRule, list(n, next));
        break;
      }
    }
    return record;
  }

 private:
  // All draws come from this one engine in call order, so one more draw anywhere changes the rules
  // and lines after it.
  std::mt19937 random_;
};

// Precision and scale are part of the text, so two numbers of equal value but different scale
// count as a mismatch.
std::string Text(const KOVNumber &number) {
  return std::string(number.toText().text()) + "/" + std::to_string(number.precision()) + "/" +
         std::to_string(number.scale());
}

class ParsedRuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(harness_.initializeResult(), 0u);
    // The cache is shared by the whole process. It is cleared here and again in TearDown, so that
    // rules from one test can't answer in another.
    RuleCache::shared().clear();
    request_.siteDomain = "shop.example";
    request_.siteRootPath = "/";
    // The order of these lines matters: the context is made from the filled request, the record
    // comes from the context, and the site key from the record.
    context_ = std::make_unique<kovhost::CallContext>(harness_.host(), request_);
    record_ = context_->record(KOV_REQUEST_TAG);
    siteKey_ = KOVRuleSiteKey(&record_);
  }
  void TearDown() override {
    context_->finish();
    RuleCache::shared().clear();
  }

  // Members are destroyed in reverse order, so the context goes before the request and the harness
  // whose host it was made with.
  kovtest::ModuleHarness harness_;
  kovhost::HostRequest request_;
  std::unique_ptr<kovhost::CallContext> context_;
  KOVRequest record_{};
  KOVHashedString siteKey_;
};

KOVNumber Line(Generator &g) {
  // Values as the basket table gives them: precision 75, scale 25.
  return KOVNumber(75, 25,
                   KOVString(g.pick({"",
                                     "0",
                                     "1",
                                     "2",
                                     "3",
                                     "4",
                                     "7",
                                     "10",
                                     "12",
                                     "0.5",
                                     "1.25",
                                     "9.99",
                                     "19.99",
                                     "0.3333",
                                     "2.345678",
                                     "100",
                                     "-1",
                                     "1000",
                                     "1234567890123456.78",
                                     "-0.0001",
                                     "99999999999999999999999999999.99"})
                                 .c_str()));
}

TEST_F(ParsedRuleTest, PriceAndShippingRulesAgreeWithTheTextEvaluation) {
  Generator g(20261225);
  int compared = 0;
  for (int r = 0; r < 400; ++r) {
    const std::string name = "rule" + std::to_string(r);
    const RuleRecord price = g.rule(RuleKind::kPrice, name, {});
    const RuleRecord shipping = g.rule(RuleKind::kShipping, name, {});
    // Kind, site key and name must be the same as in the calls below, because they are what the
    // cache looks a rule up by.
    RuleCache::shared().insert(RuleKind::kPrice, siteKey_, KOVString(name.c_str()), price);
    RuleCache::shared().insert(RuleKind::kShipping, siteKey_, KOVString(name.c_str()), shipping);
    for (int line = 0; line < 6; ++line) {
      // Declarators in one statement are evaluated from left to right, so the draws reach q, k, p
      // and w in a fixed order. As arguments of a single call their order would be up to the
      // compiler.
      const KOVNumber q = Line(g), k = Line(g), p = Line(g), w = Line(g);
      const RuleScope scope = g.count(0, 1) ? RuleScope::kItem : RuleScope::kBasket;
      KOVNumber expected, actual;
      const KOVResult expectedCode = ReferencePrice(price, q, k, p, w, scope, expected);
      const KOVResult actualCode = applyPriceRule(&record_, nullptr, q, k, p, w,
                                                  KOVString(name.c_str()), siteKey_, scope, actual);
      // The assertion ends the test at the first difference; the generator is seeded, so rule and
      // line number suffice to find the case again.
      ASSERT_EQ(Text(actual), Text(expected)) << "price rule " << r << " line " << line;
      ASSERT_EQ(actualCode, expectedCode) << "price rule " << r;
      // The line's price p serves as the amount for shipping. Both results are set afresh in the
      // reference, so nothing of the price comparison remains in them.
      KOVResult shippingExpectedCode = ReferenceShipping(shipping, q, k, p, w, scope, expected);
      KOVResult shippingActualCode = applyShippingRule(
          &record_, nullptr, q, k, p, w, KOVString(name.c_str()), siteKey_, scope, actual);
      ASSERT_EQ(Text(actual), Text(expected)) << "shipping rule " << r << " line " << line;
      ASSERT_EQ(shippingActualCode, shippingExpectedCode) << "shipping rule " << r;
      ++compared;
    }
  }
  // 400 rules with 6 lines each; the count shows that the loops really ran to their end.
  EXPECT_EQ(compared, 2400);
}

TEST_F(ParsedRuleTest, TaxChainsAgreeWithTheTextEvaluation) {
  Generator g(7);
  std::vector<std::string> names;
  for (int r = 0; r < 12; ++r) names.push_back("tax" + std::to_string(r));
  for (int round = 0; round < 30; ++round) {
    // Every round uses the same twelve names for new rules, so those of the round before have to
    // go first.
    RuleCache::shared().clear();
    std::map<std::string, RuleRecord> rules;
    for (const std::string &name : names) {
      // The map keeps each rule's texts for the reference, while the cache holds the same rule for
      // applyTaxChain.
      rules[name] = g.rule(RuleKind::kTax, name, names);
      RuleCache::shared().insert(RuleKind::kTax, siteKey_, KOVString(name.c_str()), rules[name]);
    }
    for (int line = 0; line < 10; ++line) {
      const std::string locations = g.pick({"", "US,CA", "us, ca, la", "CA", "NV,NY,TX", "*"});
      const KOVNumber amount = Line(g);
      const RuleScope scope = g.count(0, 1) ? RuleScope::kItem : RuleScope::kBasket;
      const std::string first = g.pick(names);
      // The reference chain, walked as applyTaxChain walks it.
      KOVNumber expected = KOVRuleNumber(KOVString("0"));
      KOVResult expectedCode = KOVResult::kOK;
      // The chain's first rule is matched against the first location, the second against the
      // second, and so on: with "US,CA" the rule that follows the first one sees CA.
      const KOVStringList list(KOVString(locations.c_str()), KOVString(","));
      KOVString name(first.c_str());
      for (int k = 0; name.isNotEmpty() && k < kTaxChainLimit; ++k) {
        const KOVString location = KOVTrimmedLocation(list.item(static_cast<uint32_t>(k)));
        const RuleRecord &rule = rules[std::string(name.text())];
        // Replaces name with the next rule's name, so the location and the rule have to be looked
        // up before this call.
        const KOVResult code = ReferenceTax(rule, name, amount, location, scope, expected);
        // The first code other than kOK is kept, and the chain still runs on to the end.
        if (expectedCode == KOVResult::kOK) expectedCode = code;
      }
      KOVNumber actual = KOVRuleNumber(KOVString("0"));
      KOVPassRules pass;
      const KOVResult actualCode =
          applyTaxChain(&record_, nullptr, KOVString(first.c_str()), siteKey_,
                        KOVString(locations.c_str()), amount, scope, actual, &pass);
      ASSERT_EQ(Text(actual), Text(expected)) << "round " << round << " line " << line;
      ASSERT_EQ(actualCode, expectedCode) << "round " << round << " line " << line;
    }
  }
}

TEST(RuleNumberTest, ANumberCarriedOverEqualsItsTextReadAgain) {
  const char *const texts[] = {"",
                               "0",
                               "1",
                               "-1",
                               "12.5",
                               "0.05",
                               "9.99",
                               "1.2345",
                               "1.23456",
                               "1.234549",
                               "-7.00005",
                               "100",
                               "0.00001",
                               "3.1",
                               "123456789012345678901234567890.1234",
                               "99999999999999999999999999999999.99"};
  // The scales decide how much is lost before the number is carried over: at scale 2 "1.23456" has
  // room for two decimals, at 8 and 25 for all five.
  for (const int32_t scale : {2, 4, 8, 25}) {
    for (const char *text : texts) {
      const KOVNumber value(75, scale, KOVString(text));
      EXPECT_EQ(Text(KOVRuleNumber(value)), Text(TextRuleNumber(value)))
          << text << " at scale " << scale;
    }
  }
}

// One parsed rule read by many passes at once (run under ThreadSanitizer).
TEST_F(ParsedRuleTest, OneCachedRuleServesConcurrentPasses) {
  RuleRecord price;
  price.name = KOVString("shared");
  price.segmentCount = 2;
  // The texts are placed by index, so their order has to follow the kPrice field constants. The
  // first segment takes 10 percent in steps of 2 from 2 to 9, the second 15 dollars from 10 on.
  const char *const fields[kPriceFieldCount] = {
      "item|item", "2|10", "9|0", "10|15", "percent|dollars", "2|0", "quantity|quantity"};
  for (int i = 0; i < kPriceFieldCount; ++i) price.fields[i] = KOVString(fields[i]);
  RuleCache::shared().insert(RuleKind::kPrice, siteKey_, KOVString("shared"), price);
  // All threads use this one parsed object through the shared pointer, which is the sharing the
  // test is about.
  const std::shared_ptr<const KOVParsedRule> rule =
      RuleCache::shared().find(RuleKind::kPrice, siteKey_, KOVString("shared"));
  ASSERT_NE(rule, nullptr);
  KOVNumber expected;
  // Three times three at 10 gives an amount of 90 before the rule is applied.
  const KOVNumber three(75, 25, KOVString("3")), price10(75, 25, KOVString("10"));
  ASSERT_EQ(ReferencePrice(price, three, three, price10, three, RuleScope::kItem, expected),
            KOVResult::kOK);
  std::vector<std::thread> threads;
  // Sized before the threads start, and each thread writes to its own element, so no lock is
  // needed.
  std::vector<std::string> seen(4);
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop goes on changing it; the rest is captured by
    // reference and lives until after the joins.
    threads.emplace_back([&, t] {
      // The pass belongs to one thread, so the rule it is given is the only thing shared between
      // them.
      KOVPassRules pass;
      pass.keep(RuleKind::kPrice, KOVString("shared"), rule);
      for (int i = 0; i < 200; ++i) {
        KOVNumber amount;
        // Every segment has the right scope and the pass holds the rule,
        // so the request is never asked for anything.
        (void)applyPriceRule(nullptr, nullptr, three, three, price10, three, KOVString("shared"),
                             KOVHashedString(), RuleScope::kItem, amount, &pass);
        seen[t] = Text(amount);
      }
    });
  }
  // The texts may be read only after the joins, when the threads have finished writing them.
  for (std::thread &thread : threads) thread.join();
  for (const std::string &text : seen) EXPECT_EQ(text, Text(expected));
}

}  // namespace
