// Percentages of amounts against Python's decimal module: each exact and
// rounded once, half away from zero, whatever the digits of the percent.
#include "shop/rule_percent.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "shop/rule_segments.h"

namespace {

std::vector<std::string> SplitTabs(const std::string &line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

std::vector<std::vector<std::string>> OracleCases() {
  const std::string command =
      std::string("python3 ") + KOV_SOURCE_DIR + "/tests/shop/percent_oracle.py";
  std::vector<std::vector<std::string>> cases;
  FILE *pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return cases;
  std::string line;
  char chunk[1024];
  while (fgets(chunk, sizeof chunk, pipe) != nullptr) {
    line += chunk;
    if (line.back() != '\n') continue;
    line.pop_back();
    cases.push_back(SplitTabs(line));
    line.clear();
  }
  if (pclose(pipe) != 0) cases.clear();
  return cases;
}

KOVString Kov(const std::string &text) { return KOVString(text.c_str()); }
// As the rules hold amounts: precision 38, scale 4.
KOVNumber Amount(const std::string &text) { return KOVRuleNumber(Kov(text)); }
std::string Text(const KOVNumber &number) { return number.toText().text(); }

// The result of one oracle line, in plain number text.
std::string Evaluate(const std::vector<std::string> &c) {
  if (c[0] == "of" && c.size() == 4) return Text(KOVPercentOf(Kov(c[1]), Amount(c[2])));
  if (c[0] == "share" && c.size() == 6) {
    return Text(KOVPercentOfShare(Kov(c[1]), Amount(c[2]), Amount(c[3]), Amount(c[4])));
  }
  if (c[0] == "add" && c.size() == 5) {
    KOVNumber running = Amount(c[3]);
    KOVAddPercentRounded(running, Kov(c[1]), Amount(c[2]));
    return Text(running);
  }
  return "(malformed case)";
}

TEST(RulePercentTest, GeneratedCasesMatchPythonDecimal) {
  const std::vector<std::vector<std::string>> cases = OracleCases();
  ASSERT_GT(cases.size(), 9000u) << "python3 and tests/shop/percent_oracle.py must run";
  int failures = 0;
  for (const std::vector<std::string> &c : cases) {
    const std::string got = Evaluate(c);
    if (got == c.back()) continue;
    if (++failures <= 20) {
      std::string shown;
      for (const std::string &field : c) shown += field + " ";
      ADD_FAILURE() << shown << "gave " << got;
    }
  }
  EXPECT_EQ(failures, 0) << "of " << cases.size() << " cases";
}

TEST(RulePercentTest, WhatTheOracleCannotSay) {
  // No whole, or a percent that is not a number: nothing is taken.
  EXPECT_EQ(Text(KOVPercentOfShare(Kov("50"), Amount("20"), Amount("2"), Amount("0"))), "0");
  EXPECT_EQ(Text(KOVPercentOf(Kov("ten"), Amount("20"))), "0");
  // A quotient whose expansion never ends, just below a half cent:
  // 0.0049999... is rounded down, not pushed up by the cut expansion.
  EXPECT_EQ(Text(KOVPercentOfShare(Kov("1"), Amount("1"), Amount("0.4999"), Amount("0.9999"))),
            "0");
  // More fraction digits than the rules' scale keep their weight.
  EXPECT_EQ(Text(KOVPercentOf(Kov("33.333333333333"), Amount("29.97"))), "9.99");
}

}  // namespace
