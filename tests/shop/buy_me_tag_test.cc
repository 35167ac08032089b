// The kovBuyMe tag through ProcessKOVRequest: the emitted input element and
// the payload its name carries.
#include <gtest/gtest.h>

#include <string>

#include "shop/buy_me_payload.h"
#include "support/module_harness.h"

namespace {

using kovhost::NameValueList;

struct Input {
  std::string name;  // the whole name attribute, "kovBuyMe=" and cipher text
  std::string rest;  // everything after the name attribute
};

// Splits `<input name="..."REST` into its name and the attributes after it.
Input parseInput(const std::string &output) {
  const std::string start = "<input name=\"";
  EXPECT_EQ(output.rfind(start, 0), 0u) << output;
  // The search starts behind the opening quote, so it finds the one that closes the name. That
  // works because the name holds only the prefix and base64 text, neither of which contains a
  // quote.
  size_t end = output.find('"', start.size());
  // EXPECT_EQ records a failure but goes on, so the same check is made again here to keep substr
  // away from output that has no such input element.
  if (output.rfind(start, 0) != 0 || end == std::string::npos) return {};
  return {output.substr(start.size(), end - start.size()), output.substr(end + 1)};
}

// Deciphers an input name back to its payload text, so that tests can compare what was offered
// although the cipher text differs from one call to the next.
std::string payloadOf(const std::string &inputName) {
  KOVBuyMePayload payload;
  EXPECT_TRUE(KOVBuyMePayload::fromInputName(
      KOVString(inputName.data(), static_cast<uint32_t>(inputName.size())), payload));
  KOVString text = payload.text();
  return std::string(text.text(), text.length());
}

class BuyMeTag : public ::testing::Test {
 protected:
  kovtest::RunResult run(const NameValueList &parameters) {
    return harness.runTag("kovBuyMe", parameters);
  }
  kovtest::ModuleHarness harness;
};

TEST_F(BuyMeTag, EmitsTheInputOfEachMode) {
  // The mode is matched in any letter case, and an unknown one such as radio falls back to the
  // text input. Hidden and checkbox inputs default to the value 1 and ignore size; a text input
  // has no value unless one is given, and its size defaults to 3.
  struct Case {
    NameValueList extra;
    std::string rest;
  } cases[] = {
      {{}, " type=\"text\" size=\"3\">"},
      {{{"mode", "hidden"}}, " type=\"hidden\" value=\"1\">"},
      {{{"mode", "HIDDEN"}, {"size", "9"}}, " type=\"hidden\" value=\"1\">"},
      {{{"mode", "CheckBox"}, {"defaultValue", "2"}}, " type=\"checkbox\" value=\"2\">"},
      {{{"mode", "checkbox"}}, " type=\"checkbox\" value=\"1\">"},
      {{{"mode", "visible"}, {"defaultValue", "5"}, {"size", "4"}},
       " type=\"text\" value=\"5\" size=\"4\">"},
      {{{"mode", "radio"}}, " type=\"text\" size=\"3\">"},
  };
  for (const Case &c : cases) {
    NameValueList parameters = {{"productID", "P1"}};
    parameters.insert(parameters.end(), c.extra.begin(), c.extra.end());
    kovtest::RunResult shown = run(parameters);
    EXPECT_EQ(shown.code, 0u);
    Input input = parseInput(shown.output);
    EXPECT_EQ(input.rest, c.rest) << shown.output;
    EXPECT_EQ(input.name.rfind("kovBuyMe=", 0), 0u);
    // The quantity controls never enter the payload.
    EXPECT_EQ(payloadOf(input.name), "P1---------------------------------------------------");
  }
}

TEST_F(BuyMeTag, CarriesTheEighteenFieldsInOrder) {
  // The parameters are given in reverse, and most values carry the position of their field,
  // counted from 0: q6 is the seventh field, s17 the last. A payload that followed the order of
  // the tag would come out backwards. The markup in the description must travel unescaped.
  kovtest::RunResult shown = run({
      {"shippingRule", "s17"},
      {"priceRule", "p16"},
      {"weight", "15"},
      {"productIDFieldName", "id14"},
      {"inventoryFieldName", "in13"},
      {"productDB", "db12"},
      {"taxRule", "t11"},
      {"qualifierPostArgument5", "q10"},
      {"qualifierPostArgument4", "q9"},
      {"qualifierPostArgument3", "q8"},
      {"qualifierPostArgument2", "q7"},
      {"qualifierPostArgument1", "q6"},
      {"quantityMultiplier", "5"},
      {"shipping", "4"},
      {"price", "3.50"},
      {"description", "A <b>fine</b> hat"},
      {"name", "Hat"},
      {"productID", "P0"},
  });
  ASSERT_EQ(shown.code, 0u);
  EXPECT_EQ(payloadOf(parseInput(shown.output).name),
            "P0---Hat---A <b>fine</b> hat---3.50---4---5---q6---q7---q8---q9---q10---t11---db12"
            "---in13---id14---15---p16---s17");
}

TEST_F(BuyMeTag, SameProductTwiceGivesTwoNamesForOnePayload) {
  NameValueList parameters = {{"productID", "P1"}, {"price", "2"}};
  std::string first = parseInput(run(parameters).output).name;
  std::string second = parseInput(run(parameters).output).name;
  // The cipher text changes with every call, so names cannot tell whether two inputs offer the
  // same product; only the deciphered payloads can.
  EXPECT_NE(first, second);
  EXPECT_EQ(payloadOf(first), payloadOf(second));
}

TEST_F(BuyMeTag, LongPayloadNameKeepsTheCipherLineBreaks) {
  kovtest::RunResult shown = run({{"productID", "P1"}, {"description", std::string(200, 'd')}});
  std::string name = parseInput(shown.output).name;
  // The long cipher text is broken into lines inside the attribute, and the name must still
  // decipher with the breaks left in.
  EXPECT_NE(name.find("\r\n"), std::string::npos);
  // Eleven characters cover P1, a separator, the empty name, another separator and the first three
  // letters of the description: 2 + 3 + 0 + 3 + 3.
  EXPECT_EQ(payloadOf(name).substr(0, 11), "P1------ddd");
}

TEST_F(BuyMeTag, MissingProductIDShowsTheErrorPageAndEmitsNothing) {
  kovtest::RunResult shown = harness.runTag("kovBuyMe", {{"name", "Hat"}});
  // The failure shows in three places: the result code, an output with no half-written input
  // element, and one error page whose message is already escaped for HTML.
  EXPECT_EQ(shown.code, KOV_RESULT_MISSING_PARAMETER);
  EXPECT_EQ(shown.output, "");
  ASSERT_EQ(shown.errorPages.size(), 1u);
  EXPECT_EQ(shown.errorPages[0].message,
            "An &lt;kovBuyMe&gt; tag was found but it is missing its &quot;productID&quot; "
            "parameter.");
}

// What counts is whether the parameter is present, not whether it has a value, so an empty one
// gives no error page.
TEST_F(BuyMeTag, EmptyProductIDIsServed) {
  kovtest::RunResult shown = run({{"productID", ""}});
  EXPECT_EQ(shown.code, 0u);
  EXPECT_TRUE(shown.errorPages.empty());
  // Eighteen empty fields have 17 separators of three dashes between them, which makes 51.
  EXPECT_EQ(payloadOf(parseInput(shown.output).name), std::string(51, '-'));
}

TEST(BuyMePayload, RefusesNamesThatDoNotDecipher) {
  KOVBuyMePayload offered;
  offered.setField(KOVBuyMePayload::kProductID, "P1");
  offered.setField(KOVBuyMePayload::kPrice, "10");
  KOVString name = offered.inputName();
  KOVBuyMePayload read;
  ASSERT_TRUE(KOVBuyMePayload::fromInputName(name, read));
  EXPECT_EQ(std::string(read.text().text()), std::string(offered.text().text()));

  // One base64 character changed, anywhere in the text.
  for (uint32_t position = 9; position < name.length(); position += 7) {
    KOVString tampered(name);
    char c = tampered.at(position);
    // Line breaks and padding are not base64 digits, so they are passed over.
    if (c == '\r' || c == '\n' || c == '=') continue;
    // An A becomes a B and any other character an A, so the text really differs each time.
    tampered.setAt(position, c == 'A' ? 'B' : 'A');
    EXPECT_FALSE(KOVBuyMePayload::fromInputName(tampered, read)) << position;
  }
  EXPECT_FALSE(KOVBuyMePayload::fromInputName("kovBuyMe=", read));
  EXPECT_FALSE(KOVBuyMePayload::fromInputName("kovBuyMe=notbase64atall", read));
  // The cipher text is the good one here and only the prefix is in lower case, so the prefix must
  // match exactly.
  EXPECT_FALSE(KOVBuyMePayload::fromInputName("kovbuyme=" + name.substring(9), read));
}

}  // namespace
