/*
 * Checks the way from a module's selection text to the SQL the host runs. ParseSelectionText
 * splits the text into conditions and an optional order field, or refuses it. BuildSelectionQuery
 * then joins that result with the table's fields into a statement with quoted names and numbered
 * parameters, which carry the values. The parser does not know the table, so a field that does not
 * exist gets through it and is refused by the builder.
 */
#include "core/selection_sql.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kov/module.h"
#include "support/host_result_printer.h"

namespace {

using kovhost::ParseSelectionText;
using kovhost::SelectionText;

struct Accepted {
  std::string text;
  std::vector<std::pair<std::string, std::string>> conditions;
  std::string orderBy;  // empty: none
};

// A doubled quote inside a value stands for one quote and does not end the value. Name='a'' AND
// b=''c' is therefore a single condition whose value is a' AND b='c, not two conditions. Field
// names are unquoted and may contain a space, as SB Handle does.
TEST(SelectionTextTest, AcceptsTheModulesForms) {
  const std::vector<Accepted> cases = {
      {"", {}, ""},
      {"Token='abc'", {{"Token", "abc"}}, ""},
      {"SB Handle='shop' AND Name='7001'", {{"SB Handle", "shop"}, {"Name", "7001"}}, ""},
      {"Token='t1' ORDER BY ProductID", {{"Token", "t1"}}, "ProductID"},
      {"ORDER BY Name", {}, "Name"},
      {"ORDER BY SB Handle", {}, "SB Handle"},
      {"Name='O''Brien'", {{"Name", "O'Brien"}}, ""},
      {"Name=''''", {{"Name", "'"}}, ""},
      {"Name=''", {{"Name", ""}}, ""},
      {"Name='a'' AND b=''c'", {{"Name", "a' AND b='c"}}, ""},
      {"Name='x'' ORDER BY y'", {{"Name", "x' ORDER BY y"}}, ""},
      {"Name='; DROP TABLE x; --'", {{"Name", "; DROP TABLE x; --"}}, ""},
  };
  for (const Accepted &c : cases) {
    SCOPED_TRACE(c.text);
    SelectionText parsed;
    ASSERT_TRUE(ParseSelectionText(c.text, &parsed));
    ASSERT_EQ(parsed.conditions.size(), c.conditions.size());
    for (size_t i = 0; i < c.conditions.size(); ++i) {
      EXPECT_EQ(parsed.conditions[i].field, c.conditions[i].first);
      EXPECT_EQ(parsed.conditions[i].value, c.conditions[i].second);
    }
    EXPECT_EQ(parsed.orderBy.value_or(""), c.orderBy);
  }
}

// After a closing quote the text must end or go on with exactly one space and AND or ORDER BY, so
// 'O'Brien' fails at the B. An order field may follow one condition but not two. The last text is
// given its length of 10, because without it the string would stop at the zero byte.
TEST(SelectionTextTest, RefusesEverythingElse) {
  const std::vector<std::string> refused = {
      "x='a' OR 1=1",
      "x='a' OR x='b'",
      "Name='a'; DROP TABLE x",
      "Name='a' ; DROP TABLE x",
      "Name='O'Brien'",
      "Name='unterminated",
      "Name='a'b'",
      "Name = 'a'",
      "Name='a' and Token='b'",  // keywords are upper case, as the module writes them
      "Name='a' order by Token",
      "order by Name",
      "Name='a' AND ",
      "Name='a' ORDER BY ",
      "ORDER BY ",
      "ORDER BY Na'me",
      "='a'",
      "Name",
      "1=1",
      " Name='a'",
      "Name='a' ",
      "Name='a'  AND Token='b'",
      "A='1' AND B='2' AND C='3'",  // only the forms the module writes
      "A='1' AND B='2' ORDER BY C",
      std::string("Name='a\0b'", 10),
  };
  for (const std::string &text : refused) {
    SCOPED_TRACE(text);
    SelectionText parsed;
    EXPECT_FALSE(ParseSelectionText(text, &parsed));
  }
}

// The field's storage decides the type of the bound value: Name is an integer field, so the text
// '7001' is bound as the number 7001, while Joe''s stays text with its quote undoubled. With no
// order in the text, the records come in KOVIDFIELD order.
TEST(SelectionTextTest, QueryBindsValuesAndQuotesNames) {
  const std::vector<kovhost::FieldInfo> fields = {
      {"SB Handle", KOV_FIELD_WORD(2, KOV_KIND_TEXT, 50), kovhost::FieldStorage::kText},
      {"Name", KOV_FIELD_WORD(2, KOV_KIND_SIGNED, 0), kovhost::FieldStorage::kInteger},
  };
  SelectionText parsed;
  ASSERT_TRUE(ParseSelectionText("SB Handle='Joe''s' AND Name='7001'", &parsed));
  kovhost::SelectionQuery query;
  ASSERT_EQ(kovhost::BuildSelectionQuery("__KOVDB__SB_Configs__", fields, parsed, &query),
            kovhost::HostResult::kOk);
  EXPECT_EQ(query.sql,
            "SELECT \"KOVIDFIELD\" FROM \"__KOVDB__SB_Configs__\" WHERE \"SB Handle\" = ?1 AND "
            "\"Name\" = ?2 ORDER BY \"KOVIDFIELD\"");
  ASSERT_EQ(query.parameters.size(), 2u);
  EXPECT_EQ(std::get<std::string>(query.parameters[0]), "Joe's");
  EXPECT_EQ(std::get<int64_t>(query.parameters[1]), 7001);

  // Both texts parse; the builder has to refuse the unknown field in a condition as well as in the
  // order.
  ASSERT_TRUE(ParseSelectionText("Nonexistent='a'", &parsed));
  EXPECT_NE(kovhost::BuildSelectionQuery("t", fields, parsed, &query), kovhost::HostResult::kOk);
  ASSERT_TRUE(ParseSelectionText("ORDER BY Nonexistent", &parsed));
  EXPECT_NE(kovhost::BuildSelectionQuery("t", fields, parsed, &query), kovhost::HostResult::kOk);
}

// A session's selection starts from the statement its table's schema made
// once; the query is the one built from the names.
TEST(SelectionTextTest, QueryFromATablesSchemaIsTheOneBuiltFromItsNames) {
  // The double quotes in a field name and in the table name make the two builders differ if one of
  // them quotes names otherwise.
  const std::vector<kovhost::FieldInfo> fields = {
      {"SB Handle", KOV_FIELD_WORD(2, KOV_KIND_TEXT, 50), kovhost::FieldStorage::kText},
      {"Na\"me", KOV_FIELD_WORD(2, KOV_KIND_SIGNED, 0), kovhost::FieldStorage::kInteger},
      {"Value", KOV_FIELD_WORD(0, KOV_KIND_MEMO, 0), kovhost::FieldStorage::kText},
  };
  const auto schema = kovhost::DescribeTable("Con\"figs", fields);
  for (const char *text : {"", "SB Handle='h'", "Na\"me='7' AND Value=''", "ORDER BY Value",
                           "SB Handle='h' ORDER BY Na\"me", "Other='x'"}) {
    SCOPED_TRACE(text);
    SelectionText parsed;
    ASSERT_TRUE(ParseSelectionText(text, &parsed));
    kovhost::SelectionQuery named;
    kovhost::SelectionQuery described;
    const kovhost::HostResult code =
        kovhost::BuildSelectionQuery("Con\"figs", fields, parsed, &named, true);
    EXPECT_EQ(kovhost::BuildSelectionQuery(*schema, parsed, &described), code);
    // For the unknown field Other, equal codes are all there is to compare.
    if (code != kovhost::HostResult::kOk) continue;
    EXPECT_EQ(described.sql, named.sql);
    EXPECT_EQ(described.parameters, named.parameters);
  }
}

}  // namespace
