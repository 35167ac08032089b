// The line template compiled once per pass against the classic expansion
// (every entity replaced over the whole text, in the fixed order): whatever
// the template and the values, the line a pass shows is the classic one,
// and the ordinary templates take the compiled path.
#include "shop/line_template.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Builds a record whose numbers are fixed and whose name, description and unique ID the caller
// varies. The token's "<&>", the first qualifier's "&" and quotes, and the fifth qualifier's
// entity text stay the same in every record, so any template that shows them meets a value with
// special characters.
KOVBasketRecord Record(const std::string &name, const std::string &description,
                       const std::string &uniqueID) {
  KOVBasketRecord record;
  record.line.quantity = KOVNumber(75, 25, KOVString("3"));
  record.line.multiplier = KOVNumber(75, 25, KOVString("1"));
  record.line.price = KOVNumber(75, 25, KOVString("9.99"));
  record.line.shipping = KOVNumber(75, 25, KOVString("0.5"));
  record.line.weight = KOVNumber(75, 25, KOVString("1.25"));
  record.token = KOVString("TOKEN<&>");
  record.uniqueID = KOVString(uniqueID.c_str());
  record.productID = KOVString("P-1");
  record.name = KOVString(name.c_str());
  record.description = KOVString(description.c_str());
  record.qualifiers[0] = KOVString("M & \"L\"");
  // This value is itself an entity's text. A template that shows the fifth qualifier therefore
  // puts a fresh entity into the line, which a replacement over the whole text may expand again.
  record.qualifiers[4] = KOVString("&kovDBFieldName;");
  record.productDB = KOVString("catalog");
  record.recordID = 42;
  return record;
}

// Fixed amounts that agree among themselves, 26.97 + 1.5 + 0 = 28.47. They are not computed from
// the record's quantity and price; the template only has to show them.
LineAmounts Amounts() {
  LineAmounts amounts;
  amounts.priceTotal = KOVNumber(38, 4, KOVString("26.97"));
  amounts.shippingTotal = KOVNumber(38, 4, KOVString("1.5"));
  amounts.tax = KOVNumber(38, 4, KOVString("0"));
  amounts.total = KOVNumber(38, 4, KOVString("28.47"));
  return amounts;
}

// What a pass shows for the line, and whether the compiled path made it.
std::string Shown(const KOVLineTemplate &compiled, const KOVString &text,
                  const KOVBasketRecord &record, bool *fast) {
  // The output starts with text of its own, so a compiled path that overwrites instead of
  // appending fails the comparison.
  KOVString output("before|");
  *fast = compiled.append(record, Amounts(), output);
  // When append declines, the classic expansion follows on the same output. Anything append had
  // already written would then stand before the classic text and show up as a difference.
  if (!*fast) output.append(KOVExpandLineTemplate(text, record, Amounts()));
  return output.text();
}

// Runs 11 templates against 6 records, 66 lines in all. The flag for the path taken is ignored
// here, since both paths have to give the same text.
TEST(LineTemplate, CompiledLinesAreTheClassicExpansion) {
  // The later templates probe the borders: letter case, an entity without its ";", a lone "&" at
  // the end, and text that only becomes an entity after a replacement. With an empty name,
  // "&kovDB&kovDBFieldName;FieldPrice;" turns into "&kovDBFieldPrice;".
  const std::vector<std::string> templates = {
      kKOVDefaultLineTemplate,
      "",
      "no entities at all",
      "&nbsp;&amp; &kovdbfieldname; x &KOVDBFIELDPRICE;&kovDBFieldPrice;",
      "&kovDBFieldToken;&kovDBFieldQuantity;&kovDBFieldQuantityMultiplier;&kovDBFieldProductDB;"
      "&kovDBFieldProductID;&kovDBFieldName;&kovDBFieldDescription;&kovDBFieldPrice;"
      "&kovDBFieldShipping;&kovDBFieldQualifier1;&kovDBFieldQualifier2;&kovDBFieldQualifier5;"
      "&kovDBFieldWeight;&kovDBFieldKOVIDFIELD;&kovSBItemPriceTotal;&kovSBItemShippingTotal;"
      "&kovSBItemTotal;&kovSBDeleteTrashcan;&kovSBDeleteRadioButtons;"
      "&kovSBModifiableQuantity;&kovSBItemUniqueID;&kovSBItemUndiscountedTotal;",
      // Entities the table does not replace, and "&" that might join one.
      "&kovDBFieldTaxRule; &kovDBFieldUniqueID;",
      "&kovDB&kovDBFieldName;FieldPrice;",
      "&&kovDBFieldName;",
      "tail &",
      "&kovDBFieldName",
      "&kovDBFieldName;&",
  };
  // Past the plain and the empty record, each one can form an entity in its own way: the name
  // "FieldPrice;" completes a preceding "&kovDB", a name or description is an entity as a whole,
  // and values ending in "&" can join the text that follows them.
  const std::vector<KOVBasketRecord> records = {
      Record("Mug", "A mug", "2460000.5.3"),
      Record("", "", "2460000.5.4"),
      Record("FieldPrice;", "x", "id"),
      Record("&kovDBFieldPrice;", "&kovSBItemTotal;", "id"),
      Record("Mug &", "A &amp; B", "id&"),
      Record("Tom & Jerry", "&KOVdbFieldWeight;", "&kovSBItemUniqueID;"),
  };
  for (const std::string &text : templates) {
    const KOVString lineTemplate(text.c_str());
    // Compiled once and then used for all six records, so anything one append left behind in the
    // template would spoil a later line.
    const KOVLineTemplate compiled(lineTemplate);
    for (const KOVBasketRecord &record : records) {
      bool fast = false;
      const std::string expected =
          std::string("before|") + KOVExpandLineTemplate(lineTemplate, record, Amounts()).text();
      EXPECT_EQ(Shown(compiled, lineTemplate, record, &fast), expected)
          << "template: " << text << "\nname: " << record.name.text();
    }
  }
}

// The comparison above would also pass if the compiled path declined every line. This test pins
// down which path is taken; the description's "&" before a space must not be enough to decline.
TEST(LineTemplate, OrdinaryTemplatesAndValuesTakeTheCompiledPath) {
  const KOVBasketRecord plain = Record("Mug", "A mug & saucer", "2460000.5.3");
  bool fast = false;
  for (const char *text : {kKOVDefaultLineTemplate, "&nbsp;&kovDBFieldDescription;", "", "x"}) {
    const KOVString lineTemplate(text);
    // The returned text is dropped on purpose, as only the flag matters here.
    Shown(KOVLineTemplate(lineTemplate), lineTemplate, plain, &fast);
    EXPECT_TRUE(fast) << text;
  }
  // A value that holds an entity, or a template with an "&" that could
  // begin one, is left to the classic expansion.
  const KOVString name("&kovDBFieldName;");
  // The name put in is "&kovSBItemTotal;", which a later replacement over the whole text could
  // expand once more. Pasting the value in once cannot promise the same line, so append has to
  // return false.
  Shown(KOVLineTemplate(name), name, Record("&kovSBItemTotal;", "", "id"), &fast);
  EXPECT_FALSE(fast);
  const KOVString joined("&kovDB&kovDBFieldName;FieldPrice;");
  // With the name "Mug" the text becomes "&kovDBMugFieldPrice;", which is no entity, yet the line
  // must still be declined: here the template's loose "&kovDB" decides, not the value.
  Shown(KOVLineTemplate(joined), joined, plain, &fast);
  EXPECT_FALSE(fast);
}

// The mask has to cover each field a line shows, because a field missing from it could be left
// unread and then appear empty.
TEST(LineTemplate, FieldsUsedAreThoseTheEntitiesShow) {
  EXPECT_EQ(KOVLineTemplate(KOVString(kKOVDefaultLineTemplate)).fieldsUsed(),
            static_cast<uint32_t>(kKOVReadUniqueID | kKOVReadProductID | kKOVReadName));
  // One bit stands for the qualifiers together, so showing the third alone sets
  // kKOVReadQualifiers. The KOVIDFIELD entity maps to the record ID bit.
  EXPECT_EQ(
      KOVLineTemplate(KOVString("&kovDBFieldQualifier3; &kovDBFieldKOVIDFIELD;")).fieldsUsed(),
      static_cast<uint32_t>(kKOVReadQualifiers | kKOVReadRecordID));
  // "&kovx" is no entity of the table but begins like one, so the template claims every field
  // rather than a subset that might prove too small.
  EXPECT_EQ(KOVLineTemplate(KOVString("&kovx")).fieldsUsed(),
            static_cast<uint32_t>(kKOVReadEveryField));
}

// The amounts' text written into a buffer is toFixedText(2)'s, for values
// of every form: none, zero, negative, small, wide, short and long fractions.
TEST(LineTemplate, TwoDecimalTextInABufferIsTheFixedText) {
  // A number without a value comes first, then zero at two different precisions and scales.
  std::vector<KOVNumber> numbers = {KOVNumber(), KOVNumber(38, 8, KOVString("0")),
                                    KOVNumber(100, 60, KOVString("0"))};
  // "0.001" and "-0.0001" vanish at two decimals, "26.970" ends in a zero to drop, and "12.3456"
  // has to be rounded. The expected text is taken from toFixedText, so no sign or rounding rule is
  // written down here.
  const char *const texts[] = {"1",       "-1",     "0.5",         "-0.05",        "9.99",
                               "26.970",  "100",    "0.001",       "-0.0001",      "12.3456",
                               "1000000", "-42.10", "0.123456789", "99999999999.9"};
  for (const char *text : texts) {
    numbers.emplace_back(38, 8, KOVString(text));
    numbers.emplace_back(100, 40, KOVString(text));  // the wide form
  }
  // The extremes of precision 100: a hundred digits before the point, which needs the most room in
  // the buffer, then a hundred and ninety-nine digits after it.
  numbers.emplace_back(100, 0, KOVString(std::string(100, '9').c_str()));
  numbers.emplace_back(100, 100, KOVString(("0." + std::string(100, '7')).c_str()));
  numbers.emplace_back(100, 99, KOVString(("-0." + std::string(99, '1')).c_str()));
  // The seed is fixed and the engine's sequence is laid down by the C++ standard, so a failing
  // number comes back on the next run.
  std::mt19937 random(14);
  for (int i = 0; i < 400; ++i) {
    std::string text = (random() % 3 == 0 ? "-" : "") + std::to_string(random() % 1000000);
    // Zero to five decimals. The point is added only when digits follow, so a text such as "123."
    // does not arise, while "-0" can.
    const uint32_t fraction = random() % 6;
    if (fraction != 0) text += ".";
    for (uint32_t k = 0; k < fraction; ++k) text += static_cast<char>('0' + random() % 10);
    numbers.emplace_back(i % 2 == 0 ? 38 : 90, 8, KOVString(text.c_str()));
  }
  for (const KOVNumber &number : numbers) {
    char text[kKOVTwoDecimalTextRoom];
    const uint32_t length = KOVWriteTwoDecimalText(number, text);
    // The writer returns a length, and the string below is built from that length, not from a
    // terminator. The bound is asserted first so that the read stays inside the buffer.
    ASSERT_LE(length, kKOVTwoDecimalTextRoom);
    EXPECT_EQ(std::string(text, length), number.toFixedText(2).text()) << number.toText().text();
  }
}

// Generated templates and records, several lines in a row into one page that
// another string shares: every line is the classic expansion, a line the
// compiled template declines leaves the page as it was, and the string that
// shared the page keeps its text.
class GeneratedLines {
 public:
  // Templates, records and amounts all draw from the one random stream, so adding or moving a draw
  // changes every case generated after it.
  explicit GeneratedLines(uint32_t seed) : random_(seed) {}

  std::string lineTemplate() {
    // The first two literals must stay plain text, because lineTemplate() usually draws from those
    // two alone.
    static const char *const kLiterals[] = {"x",
                                            "\r\n\t<td>",
                                            "&",
                                            "&amp;",
                                            "&nbsp;",
                                            ";",
                                            "&k",
                                            "&K",
                                            "&kovDB",
                                            "&&",
                                            "FieldName;",
                                            "kovSBItemTotal;",
                                            "KOVDBFIELDWEIGHT;",
                                            " "};
    static const char *const kEntities[] = {"&kovDBFieldToken;",
                                            "&kovDBFieldQuantity;",
                                            "&kovDBFieldQuantityMultiplier;",
                                            "&kovDBFieldProductDB;",
                                            "&kovDBFieldProductID;",
                                            "&kovDBFieldName;",
                                            "&kovDBFieldDescription;",
                                            "&kovDBFieldPrice;",
                                            "&kovDBFieldShipping;",
                                            "&kovDBFieldQualifier1;",
                                            "&kovDBFieldQualifier3;",
                                            "&kovDBFieldQualifier5;",
                                            "&kovDBFieldWeight;",
                                            "&kovDBFieldKOVIDFIELD;",
                                            "&kovSBItemPriceTotal;",
                                            "&kovSBItemShippingTotal;",
                                            "&kovSBItemTotal;",
                                            "&kovSBDeleteTrashcan;",
                                            "&kovSBDeleteRadioButtons;",
                                            "&kovSBModifiableQuantity;",
                                            "&kovSBItemUniqueID;",
                                            "&kovSBItemUndiscountedTotal;"};
    std::string text;
    // Zero to eight pieces, so the empty template turns up as well.
    const uint32_t pieces = pick(9);
    for (uint32_t i = 0; i < pieces; ++i) {
      // Mostly entities and plain text, now and then an "&" that might join.
      if (pick(3) != 0) {
        std::string name = kEntities[pick(sizeof kEntities / sizeof *kEntities)];
        // About one letter in four is raised, giving mixed spellings on which both paths have to
        // agree about letter case.
        for (char &c : name) {
          if (pick(4) == 0) c = static_cast<char>(KOVUpperByte(static_cast<unsigned char>(c)));
        }
        text += name;
      } else {
        // Three times in four only "x" and the "<td>" text can be drawn. The other twelve literals
        // make up about one piece in fourteen: 1/3 × 1/4 × 12/14.
        text += kLiterals[pick(pick(4) == 0 ? sizeof kLiterals / sizeof *kLiterals : 2)];
      }
    }
    return text;
  }

  KOVBasketRecord record() {
    KOVBasketRecord record;
    record.line.quantity = number();
    record.line.multiplier = number();
    record.line.price = number();
    record.line.shipping = number();
    record.line.weight = number();
    record.token = field();
    record.uniqueID = field();
    record.productID = field();
    record.name = field();
    record.description = field();
    for (KOVString &qualifier : record.qualifiers) qualifier = field();
    record.productDB = field();
    // The cast makes half of the draws negative, and the division keeps the ID within about
    // ±2147483.
    record.recordID = static_cast<int32_t>(random_()) / 1000;
    return record;
  }

  // The four amounts are drawn independently and do not add up, which is fine because a line only
  // prints them.
  LineAmounts amounts() {
    LineAmounts amounts;
    amounts.priceTotal = number();
    amounts.shippingTotal = number();
    amounts.tax = number();
    amounts.total = number();
    return amounts;
  }

 private:
  // The bound must not be zero, since it is the divisor. The slight bias of the remainder does not
  // matter here.
  uint32_t pick(size_t n) { return static_cast<uint32_t>(random_() % n); }

  KOVString field() {
    // Plain values mostly, so that most lines take the compiled path.
    static const char *const kPlain[] = {
        "", "Mug", "2460000.5.3", "A mug & saucer", "<b>\"q\"</b>", "P-1"};
    static const char *const kJoining[] = {
        "&", "a&", "&k", "&kovDBFieldName;", "&KOVSBITEMTOTAL;", "FieldPrice;", "x&K"};
    // One value in twelve can be or become part of an entity. A record has many text fields, so a
    // higher rate would push too many lines off the compiled path.
    if (pick(12) == 0) return KOVString(kJoining[pick(sizeof kJoining / sizeof *kJoining)]);
    std::string text = kPlain[pick(sizeof kPlain / sizeof *kPlain)];
    // Values of varying length, also beyond a store's first capacity.
    text += std::string(pick(4) == 0 ? pick(60) : 0, 'v');
    return KOVString(text.c_str());
  }

  KOVNumber number() {
    static const char *const kTexts[] = {
        "", "0", "3", "1", "9.99", "-0.5", "26.970", "0.001", "123456789.123456"};
    return KOVNumber(38, 8, KOVString(kTexts[pick(sizeof kTexts / sizeof *kTexts)]));
  }

  std::mt19937 random_;
};

TEST(LineTemplate, GeneratedTemplatesExpandAsTheClassicReplacement) {
  GeneratedLines generate(20261225);
  uint32_t lines = 0;
  uint32_t compiledLines = 0;
  for (int round = 0; round < 2000; ++round) {
    const std::string text = generate.lineTemplate();
    const KOVString lineTemplate(text.c_str());
    const KOVLineTemplate compiled(lineTemplate);
    // Three strings with the same text are made by copying. If copies share storage, the first
    // append has to detach the page before writing, or the other two would change with it.
    const KOVString start("<table>");
    KOVString page(start);
    const KOVString shared(page);  // the page is shared when the first line comes
    std::string expected = start.text();
    // The first line meets a page that is still shared; the later ones usually meet a page that
    // already has storage of its own. Three lines in a row cover both states.
    for (int line = 0; line < 3; ++line) {
      const KOVBasketRecord record = generate.record();
      const LineAmounts amounts = generate.amounts();
      // Copied byte by byte into a std::string, so the snapshot cannot share storage with the page
      // it is meant to check.
      const std::string before(page.text(), page.length());
      const bool fast = compiled.append(record, amounts, page);
      if (!fast) {
        ASSERT_EQ(std::string(page.text(), page.length()), before) << text;
        // A declined line is completed the classic way, so the next line starts from a correct
        // page whichever path was taken.
        page.append(KOVExpandLineTemplate(lineTemplate, record, amounts));
      }
      // The expected text grows by the classic expansion on both paths. As the whole page is
      // compared each time, damage to an earlier line shows too.
      expected += KOVExpandLineTemplate(lineTemplate, record, amounts).text();
      ASSERT_EQ(std::string(page.text(), page.length()), expected)
          << "template: " << text << "\nline " << line << ", name: " << record.name.text();
      ++lines;
      if (fast) ++compiledLines;
    }
    EXPECT_EQ(std::string(shared.text()), start.text());
  }
  // Both paths were taken often enough to mean something.
  EXPECT_GT(compiledLines, lines / 3);
  // Out of 6000 lines, more than 2000 must have been compiled and at least one declined.
  EXPECT_LT(compiledLines, lines);
}

}  // namespace
