// The line template compiled once per pass against the classic expansion
// (every entity replaced over the whole text, in the fixed order): whatever
// the template and the values, the line a pass shows is the classic one,
// and the ordinary templates take the compiled path.
#include "shop/line_template.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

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
  record.qualifiers[4] = KOVString("&kovDBFieldName;");
  record.productDB = KOVString("catalog");
  record.recordID = 42;
  return record;
}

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
  KOVString output("before|");
  *fast = compiled.append(record, Amounts(), output);
  if (!*fast) output.append(KOVExpandLineTemplate(text, record, Amounts()));
  return output.text();
}

TEST(LineTemplate, CompiledLinesAreTheClassicExpansion) {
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

TEST(LineTemplate, OrdinaryTemplatesAndValuesTakeTheCompiledPath) {
  const KOVBasketRecord plain = Record("Mug", "A mug & saucer", "2460000.5.3");
  bool fast = false;
  for (const char *text : {kKOVDefaultLineTemplate, "&nbsp;&kovDBFieldDescription;", "", "x"}) {
    const KOVString lineTemplate(text);
    Shown(KOVLineTemplate(lineTemplate), lineTemplate, plain, &fast);
    EXPECT_TRUE(fast) << text;
  }
  // A value that holds an entity, or a template with an "&" that could
  // begin one, is left to the classic expansion.
  const KOVString name("&kovDBFieldName;");
  Shown(KOVLineTemplate(name), name, Record("&kovSBItemTotal;", "", "id"), &fast);
  EXPECT_FALSE(fast);
  const KOVString joined("&kovDB&kovDBFieldName;FieldPrice;");
  Shown(KOVLineTemplate(joined), joined, plain, &fast);
  EXPECT_FALSE(fast);
}

TEST(LineTemplate, FieldsUsedAreThoseTheEntitiesShow) {
  EXPECT_EQ(KOVLineTemplate(KOVString(kKOVDefaultLineTemplate)).fieldsUsed(),
            static_cast<uint32_t>(kKOVReadUniqueID | kKOVReadProductID | kKOVReadName));
  EXPECT_EQ(
      KOVLineTemplate(KOVString("&kovDBFieldQualifier3; &kovDBFieldKOVIDFIELD;")).fieldsUsed(),
      static_cast<uint32_t>(kKOVReadQualifiers | kKOVReadRecordID));
  EXPECT_EQ(KOVLineTemplate(KOVString("&kovx")).fieldsUsed(),
            static_cast<uint32_t>(kKOVReadEveryField));
}

}  // namespace
