/*
 * Drives the host's database services through ServiceCalls as a module would, and checks that
 * SQLite and PostgreSQL give the same answers. A test begins a session, opens tables to get
 * handles, fills records with create, the setters and add, and reads them back through a selection
 * that first and next step along. A result code of 0 means success, and a refused call is expected
 * to leave the session usable. Only end commits, so the checks with plain SQL, which go round the
 * session through the fixture's database, come after it. The last tests leave the two-engine
 * pattern: one runs sessions on many threads, one lowers a limit of SQLite itself.
 */
#include "core/database_services.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/host.h"
#include "core/host_result_codes.h"
#include "core/postgres/postgres_database.h"
#include "core/sqlite/sqlite_database.h"
#include "kov/module.h"
#include "support/service_calls.h"
#include "support/test_postgres.h"

namespace {

using kovhost::Database;
using kovhost::Host;
using kovhost::HostDatabase;
using kovtest::ServiceCalls;

// The first argument holds the flags: 0 means neither an index nor a unique index. Words written
// in hex in the tests carry the flags in their top byte, so 0x06060032 has 0x02 and 0x04 both set.
constexpr uint32_t kText250 = KOV_FIELD_WORD(0, KOV_KIND_TEXT, 250);
constexpr uint32_t kMemo = KOV_FIELD_WORD(0, KOV_KIND_MEMO, 0);
// This is also the word the host must derive for a column declared INTEGER in plain SQL, as kMemo
// is for one declared TEXT, so the tests compare against both constants directly.
constexpr uint32_t kInteger = KOV_FIELD_WORD(0, KOV_KIND_SIGNED, 0);

// Gives the first column of the first row as text. No row, an empty row and a NULL all give
// "<null>", which keeps them apart from a stored empty text. A failed query is reported here, with
// the engine's message, and the caller goes on.
std::string Scalar(HostDatabase &database, const std::string &sql) {
  std::vector<kovhost::ResultRow> rows;
  std::string error;
  EXPECT_TRUE(database.query(sql, &rows, &error)) << error;
  if (rows.empty() || rows[0].empty() || !rows[0][0].has_value()) return "<null>";
  return *rows[0][0];
}

// The std::string makes this a comparison of contents, even if engine() gives a bare character
// pointer.
bool OnPostgres(const HostDatabase &database) {
  return std::string(database.engine()) == "postgresql";
}

// How many tables of that exact name the database holds.
std::string TableCount(HostDatabase &database, const std::string &name) {
  // The name is pasted into the SQL, so it must hold no quote. On PostgreSQL the count is limited
  // to the current schema, because each test has its own and a table of the same name in another
  // one must not count.
  return Scalar(database,
                OnPostgres(database)
                    ? "SELECT count(*) FROM pg_class WHERE relkind = 'r' AND relname = '" + name +
                          "' AND relnamespace = current_schema()::regnamespace"
                    : "SELECT count(*) FROM sqlite_master WHERE name = '" + name + "'");
}

// The definitions of the table's indexes, one per line.
std::string IndexDefinitions(HostDatabase &database, const std::string &table) {
  // The rows come in no fixed order, so callers should count pieces of the result and not compare
  // it whole.
  std::vector<kovhost::ResultRow> rows;
  EXPECT_TRUE(database.query(
      OnPostgres(database)
          ? "SELECT indexdef FROM pg_indexes WHERE schemaname = current_schema() AND tablename = "
            "'" +
                table + "'"
          : "SELECT sql FROM sqlite_master WHERE type = 'index' AND tbl_name = '" + table + "'",
      &rows));
  std::string all;
  // SQLite keeps a NULL definition for the indexes it makes by itself; such a row becomes an empty
  // line.
  for (const auto &row : rows) all += row[0].value_or("") + "\n";
  return all;
}

// Counts overlapping finds too, since the search goes on one byte after the last hit: "aa" is in
// "aaa" twice. The piece must not be empty, as that would match at each position.
size_t Occurrences(const std::string &text, const std::string &piece) {
  size_t count = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) {
    ++count;
  }
  return count;
}

// Every test of the suite runs on both engines: SQLite in memory, and a
// schema of its own in the test PostgreSQL.
std::shared_ptr<HostDatabase> OpenEngine(const std::string &engine) {
  // Gives null when there is no PostgreSQL to test with, which SetUp turns into a skip. The name
  // must be spelled as in the suite's list of values: anything else gets SQLite.
  if (engine == "postgresql") return kovtest::FreshPostgresDatabase();
  return Database::OpenInMemory();
}

// The parameter is the engine's name. A test reaches the database in two ways: through host_, as
// the module does, and through database_, for SQL of its own that prepares tables or looks at what
// was committed.
class DatabaseServicesTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    database_ = OpenEngine(GetParam());
    // A skip in SetUp returns at once and keeps the test body from running, so neither the host
    // nor a test meets a null database.
    if (database_ == nullptr) GTEST_SKIP() << kovtest::PostgresUnavailable();
    host_.setDefaultDatabase(database_);
  }

  // Opens `table` in define mode, adds the fields, and reopens it normally.
  uint32_t define(ServiceCalls &calls, const std::string &table,
                  const std::vector<std::pair<std::string, uint32_t>> &fields) {
    // The handle from define mode is closed and replaced by a normal one, so the caller gets a
    // handle that can no longer add fields. Opening a table that does not exist makes it. The
    // checks are EXPECT because ASSERT cannot be used in a function that returns a value.
    uint32_t handle = 0;
    EXPECT_EQ(calls.open(table, KOV_OPEN_DEFINE, &handle), 0u);
    for (const auto &[name, word] : fields) EXPECT_EQ(calls.addField(handle, name, word), 0u);
    EXPECT_EQ(calls.close(handle), 0u);
    EXPECT_EQ(calls.open(table, KOV_OPEN_NORMAL, &handle), 0u);
    return handle;
  }

  // Adds a record with one field set and gives its KOVIDFIELD, or 0 when add refuses it. Tests use
  // the 0 to expect a refusal; create and setText must succeed either way, so a 0 speaks of add
  // alone.
  uint32_t addNamed(ServiceCalls &calls, uint32_t handle, const std::string &field,
                    const std::string &value) {
    EXPECT_EQ(calls.create(handle), 0u);
    EXPECT_EQ(calls.setText(handle, field, value), 0u);
    const uint32_t code = calls.add(handle);
    int32_t id = 0;
    if (code == 0) {
      // After a successful add the new record is the handle's current one, which is what makes its
      // identifier readable here without a selection.
      EXPECT_EQ(calls.getSigned(handle, "KOVIDFIELD", &id), 0u);
    }
    return code == 0 ? static_cast<uint32_t>(id) : 0;
  }

  // Adds a record of Token "tok" for each name, in order; `ids` gets their
  // identifiers.
  void addTokenLines(ServiceCalls &calls, uint32_t handle,
                     std::initializer_list<const char *> names, std::vector<uint32_t> *ids) {
    // A failed ASSERT leaves only this helper, not the test that called it; callers therefore wrap
    // the call in ASSERT_NO_FATAL_FAILURE.
    for (const char *name : names) {
      ASSERT_EQ(calls.create(handle), 0u);
      ASSERT_EQ(calls.setText(handle, "Token", "tok"), 0u);
      ASSERT_EQ(calls.setText(handle, "Name", name), 0u);
      ASSERT_EQ(calls.add(handle), 0u);
      int32_t id = 0;
      ASSERT_EQ(calls.getSigned(handle, "KOVIDFIELD", &id), 0u);
      ids->push_back(static_cast<uint32_t>(id));
    }
  }

  // The values of `field` over the selection, in order; "!" when it is refused.
  std::vector<std::string> walk(ServiceCalls &calls, uint32_t handle, const std::string &selection,
                                const std::string &field) {
    std::vector<std::string> values;
    // The old selection goes first, so that nothing of it can be walked if the new one is refused.
    EXPECT_EQ(calls.clearSelection(handle), 0u);
    // A refused selection gives the single value "!", while one that matches nothing gives an
    // empty list; the tests need to tell the two apart.
    if (calls.select(handle, selection) != 0) return {"!"};
    // Any code but 0 ends the walk, so a walk broken off early shows as a list that is too short.
    for (uint32_t code = calls.first(handle); code == 0; code = calls.next(handle)) {
      std::string value;
      EXPECT_EQ(calls.getText(handle, field, &value), 0u);
      values.push_back(value);
    }
    return values;
  }

  // Declared before host_ and therefore destroyed after it.
  std::shared_ptr<HostDatabase> database_;
  Host host_;
};

// The last argument names each instance after its engine, so a failure report tells which of the
// two it was.
INSTANTIATE_TEST_SUITE_P(Engines, DatabaseServicesTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto &info) { return info.param; });

TEST_P(DatabaseServicesTest, ServicesNeedASessionAndOneAtATime) {
  ServiceCalls calls(host_);
  uint32_t handle = 0;
  // Here the exact code matters: a module must be able to tell a missing session from other
  // refusals. The checks below ask only for a refusal.
  EXPECT_EQ(calls.open("t", KOV_OPEN_NORMAL, &handle),
            kovhost::HostResultCode(kovhost::HostResult::kNoSession));
  EXPECT_NE(calls.end(), 0u);
  ASSERT_EQ(calls.begin(), 0u);
  // The second begin is refused without harming the session that is already open, as the open on
  // the next line shows.
  EXPECT_NE(calls.begin(), 0u);
  EXPECT_EQ(calls.open("t", KOV_OPEN_NORMAL, &handle), 0u);
  EXPECT_EQ(calls.end(), 0u);
  // The old handle is refused twice for different reasons: here there is no session, and two lines
  // on there is one, but it must not know the handle.
  EXPECT_NE(calls.close(handle), 0u);
  EXPECT_EQ(calls.begin(), 0u);        // a new session after the last one ended
  EXPECT_NE(calls.close(handle), 0u);  // handles do not outlive their session
}

// The text reads source, user, password. An empty source means the default database, a source
// registered with empty credentials takes any, and one with credentials wants both to match.
TEST_P(DatabaseServicesTest, ConnectionTextNamesADataSource) {
  // Both extra sources are SQLite in memory whichever engine the test runs on; only the default
  // database follows the parameter.
  auto shopDatabase = Database::OpenInMemory();
  auto locked = Database::OpenInMemory();
  host_.addDataSource("shop", {shopDatabase, "", ""});
  host_.addDataSource("locked", {locked, "admin", "secret"});
  struct Case {
    std::string text;
    HostDatabase *expected;  // null: refused
  };
  const std::vector<Case> cases = {
      {"shop,anyone,anything", shopDatabase.get()}, {",user,password", database_.get()},
      {"locked,admin,secret", locked.get()},        {"locked,admin,wrong", nullptr},
      {"locked,someone,secret", nullptr},           {"unknown,user,password", nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    ServiceCalls calls(host_);
    if (c.expected == nullptr) {
      // Unknown sources and wrong credentials are refused at begin, before a table could be
      // opened.
      EXPECT_NE(calls.begin(c.text), 0u);
      continue;
    }
    ASSERT_EQ(calls.begin(c.text), 0u);
    uint32_t handle = 0;
    // Opening the missing table creates it and end commits it, so the database in which "marker"
    // turns up is the one the session ran on.
    ASSERT_EQ(calls.open("marker", KOV_OPEN_NORMAL, &handle), 0u);
    ASSERT_EQ(calls.end(), 0u);
    EXPECT_EQ(TableCount(*c.expected, "marker"), "1");
    // Without the drop, a marker from one case could satisfy a later case on the same database.
    ASSERT_TRUE(c.expected->execute("DROP TABLE marker"));
  }
}

TEST_P(DatabaseServicesTest, FieldsAreAddedOnlyInDefineModeAndKeepTheirWords) {
  // The top byte of each word holds the flags: "SB Handle" has 0x02, "Unique Key" has 0x06, which
  // is 0x02 and 0x04 together, and "Price" has none.
  const std::vector<std::pair<std::string, uint32_t>> fields = {
      {"SB Handle", 0x02060032}, {"Name", 0x02020000}, {"Value", kText250},
      {"Price", 0x00050004},     {"Memo", kMemo},      {"Unique Key", 0x06060032},
  };
  {
    ServiceCalls calls(host_);
    ASSERT_EQ(calls.begin(), 0u);
    uint32_t handle = 0;
    ASSERT_EQ(calls.open("__KOVDB__SB_Configs__", KOV_OPEN_NORMAL, &handle), 0u);
    // Starts at 99 so that the 0 below proves that the call wrote its answer. KOVIDFIELD is not
    // counted: a new table has 0 fields.
    uint32_t count = 99;
    EXPECT_EQ(calls.fieldCount(handle, &count), 0u);
    EXPECT_EQ(count, 0u);
    // The table was created by this very open and is still empty, yet normal mode refuses to add a
    // field to it.
    EXPECT_EQ(calls.addField(handle, "SB Handle", 0x02060032),
              kovhost::HostResultCode(kovhost::HostResult::kRefused));
    EXPECT_EQ(calls.close(handle), 0u);
    handle = define(calls, "__KOVDB__SB_Configs__", fields);
    ASSERT_EQ(calls.end(), 0u);
  }
  ServiceCalls calls(host_);
  ASSERT_EQ(calls.begin(), 0u);
  uint32_t handle = 0;
  ASSERT_EQ(calls.open("__KOVDB__SB_Configs__", KOV_OPEN_NORMAL, &handle), 0u);
  uint32_t count = 0;
  EXPECT_EQ(calls.fieldCount(handle, &count), 0u);
  // The words are read in a second session, after the first was committed, and must come back bit
  // for bit, flags included.
  EXPECT_EQ(count, fields.size());
  for (const auto &[name, word] : fields) {
    uint32_t stored = 0;
    EXPECT_EQ(calls.fieldInfo(handle, name, &stored), 0u) << name;
    EXPECT_EQ(stored, word) << name;
  }
  // A recognisable value: the failing call must leave the caller's variable as it was.
  uint32_t word = 0x12345678;
  EXPECT_NE(calls.fieldInfo(handle, "Missing", &word), 0u);
  EXPECT_EQ(word, 0x12345678u);
  ASSERT_EQ(calls.close(handle), 0u);
  ASSERT_EQ(calls.open("__KOVDB__SB_Configs__", KOV_OPEN_DEFINE, &handle), 0u);
  EXPECT_NE(calls.addField(handle, "name", kInteger), 0u);  // exists, in another case
  // KOVIDFIELD belongs to the host, which makes it with the table, so a module cannot define it.
  EXPECT_NE(calls.addField(handle, "KOVIDFIELD", kInteger), 0u);
  EXPECT_NE(calls.addField(handle, "Odd kind", KOV_FIELD_WORD(0, 9, 0)), 0u);
  // Three refused fields do not spoil the session: it still ends with success.
  ASSERT_EQ(calls.end(), 0u);
  // Flag 0x02 keeps an index; 0x04 a case-blind unique one.
  const std::string indexes = IndexDefinitions(*database_, "__KOVDB__SB_Configs__");
  // The quoted column name appears once in all definitions, so the field has one index and not a
  // second one from being opened again.
  EXPECT_EQ(Occurrences(indexes, "\"SB Handle\""), 1u) << indexes;
  EXPECT_EQ(Occurrences(indexes, "CREATE UNIQUE INDEX \"__kovhost_uq"), 1u) << indexes;
  // The engines fold case in different ways, lower() under the C collation and NOCASE, and both
  // touch ASCII letters alone. That is what lets one flag mean the same on either.
  EXPECT_EQ(Occurrences(indexes, OnPostgres(*database_) ? "lower((\"Unique Key\" COLLATE \"C\"))"
                                                        : "\"Unique Key\" COLLATE NOCASE)"),
            1u)
      << indexes;
}

TEST_P(DatabaseServicesTest, ValuesAreStoredByKindAndConvertedOnTheWayOut) {
  ServiceCalls calls(host_);
  ASSERT_EQ(calls.begin(), 0u);
  const uint32_t t = define(calls, "values",
                            {{"Signed", kInteger},
                             {"Unsigned", KOV_FIELD_WORD(0, 3, 0)},
                             {"Double", KOV_FIELD_WORD(0, 4, 0)},
                             {"Decimal", 0x00050004},
                             {"Short", KOV_FIELD_WORD(0, KOV_KIND_TEXT, 25)},
                             {"Memo", kMemo}});
  ASSERT_EQ(calls.create(t), 0u);
  // Blanks around a number are dropped; the field reads back as "-42" below.
  EXPECT_EQ(calls.setText(t, "Signed", " -42 "), 0u);
  // 3000000000 lies above the signed 32-bit limit of 2147483647 and below the unsigned one, so it
  // tells the two kinds apart here and in the refusals below.
  EXPECT_EQ(calls.setUnsigned(t, "Unsigned", 3000000000u), 0u);
  EXPECT_EQ(calls.setText(t, "Double", "2.5"), 0u);
  // This kind is kept as text, so the trailing zeros must survive; stored as a number it would
  // come back as 12.34.
  EXPECT_EQ(calls.setText(t, "Decimal", "12.3400"), 0u);
  // The limit is inclusive: 26 bytes in a field of 25 are refused when they are set, before add,
  // and 25 go in.
  EXPECT_EQ(calls.setText(t, "Short", std::string(26, 's')),
            kovhost::HostResultCode(kovhost::HostResult::kValueTooLong));
  EXPECT_EQ(calls.setText(t, "Short", std::string(25, 's')), 0u);
  EXPECT_EQ(calls.setDouble(t, "Memo", 0.1), 0u);
  // Refused, leaving the fields as set above.
  EXPECT_EQ(calls.setText(t, "Signed", "4.5"),
            kovhost::HostResultCode(kovhost::HostResult::kConversion));
  EXPECT_EQ(calls.setText(t, "Signed", "abc"),
            kovhost::HostResultCode(kovhost::HostResult::kConversion));
  EXPECT_EQ(calls.setUnsigned(t, "Signed", 3000000000u),
            kovhost::HostResultCode(kovhost::HostResult::kConversion));
  EXPECT_EQ(calls.setSigned(t, "Unsigned", -1),
            kovhost::HostResultCode(kovhost::HostResult::kConversion));
  // The identifier is given out by the database and cannot be set through a handle.
  EXPECT_EQ(calls.setSigned(t, "KOVIDFIELD", 5),
            kovhost::HostResultCode(kovhost::HostResult::kRefused));
  EXPECT_EQ(calls.setText(t, "Nonexistent", "x"),
            kovhost::HostResultCode(kovhost::HostResult::kNotFound));
  ASSERT_EQ(calls.add(t), 0u);

  int32_t signedValue = 0;
  uint32_t unsignedValue = 0;
  double doubleValue = 0;
  std::string text;
  EXPECT_EQ(calls.getText(t, "Signed", &text), 0u);
  EXPECT_EQ(text, "-42");
  EXPECT_EQ(calls.getDouble(t, "Signed", &doubleValue), 0u);
  EXPECT_EQ(doubleValue, -42.0);
  // Reading converts by value: -42 has no unsigned form, and 3000000000 below has no signed one,
  // so both are refused where wrapping round would give a wrong number.
  EXPECT_NE(calls.getUnsigned(t, "Signed", &unsignedValue), 0u);
  EXPECT_EQ(calls.getUnsigned(t, "Unsigned", &unsignedValue), 0u);
  EXPECT_EQ(unsignedValue, 3000000000u);
  EXPECT_NE(calls.getSigned(t, "Unsigned", &signedValue), 0u);
  EXPECT_EQ(calls.getDouble(t, "Double", &doubleValue), 0u);
  EXPECT_EQ(doubleValue, 2.5);
  EXPECT_EQ(calls.getText(t, "Decimal", &text), 0u);
  EXPECT_EQ(text, "12.3400");
  EXPECT_EQ(calls.getDouble(t, "Decimal", &doubleValue), 0u);
  // An exact comparison holds, because reading "12.3400" and compiling 12.34 both give the double
  // nearest to that number.
  EXPECT_EQ(doubleValue, 12.34);
  EXPECT_NE(calls.getSigned(t, "Decimal", &signedValue), 0u);  // a fraction
  EXPECT_EQ(calls.getText(t, "Short", &text), 0u);
  EXPECT_EQ(text, std::string(25, 's'));
  EXPECT_EQ(calls.getText(t, "Memo", &text), 0u);
  EXPECT_EQ(text, "0.1");
  EXPECT_EQ(calls.getSigned(t, "KOVIDFIELD", &signedValue), 0u);
  EXPECT_EQ(calls.getUnsigned(t, "KOVIDFIELD", &unsignedValue), 0u);
  EXPECT_GT(signedValue, 0);
  // The identifier is readable as either kind, and since it is above 0 both give the same number.
  EXPECT_EQ(static_cast<uint32_t>(signedValue), unsignedValue);
  ASSERT_EQ(calls.end(), 0u);

  if (OnPostgres(*database_)) {
    // Unsigned fields need bigint here: PostgreSQL's integer ends at 2147483647. The last part
    // shows the decimal as stored, zeros and all.
    EXPECT_EQ(Scalar(*database_,
                     "SELECT concat_ws(',', pg_typeof(\"Signed\"), pg_typeof(\"Unsigned\"),"
                     " pg_typeof(\"Double\"), pg_typeof(\"Decimal\"), pg_typeof(\"Short\"),"
                     " pg_typeof(\"Memo\"), \"Decimal\") FROM \"values\""),
              "bigint,bigint,double precision,text,text,text,12.3400");
  } else {
    // The type names are joined without separators: integer, integer, real and three times text.
    // The table's name is a keyword in SQL and has to be quoted.
    EXPECT_EQ(Scalar(*database_,
                     "SELECT typeof(Signed) || typeof(Unsigned) || typeof(Double) || "
                     "typeof(Decimal) || typeof(Short) || typeof(Memo) FROM \"values\""),
              "integerintegerrealtexttexttext");
  }
}

TEST_P(DatabaseServicesTest, TextValueAnswersBufferTooSmallWithTheNeededSize) {
  ServiceCalls calls(host_);
  ASSERT_EQ(calls.begin(), 0u);
  uint32_t t = define(calls, "texts", {{"Name", kText250}});
  ASSERT_NE(addNamed(calls, t, "Name", "buyOneGetOneFree"), 0u);
  kovtest::TextIn field("Name");
  uint32_t type = KOV_VALUE_TEXT;
  char buffer[32];
  // The size goes in as the room there is and comes out as the size needed or used. With 16 the
  // call fails and answers 17, zero byte included; called again with that 17 it succeeds and
  // answers 16, the length without the zero byte.
  uint32_t size = 16;  // the value has 16 bytes: no room for the zero byte
  EXPECT_EQ(
      calls.db(KOV_DB_GET_FIELD_VALUE, &t, field.data(), field.sizeSlot(), buffer, &size, &type),
      KOV_RESULT_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 17u);
  EXPECT_EQ(
      calls.db(KOV_DB_GET_FIELD_VALUE, &t, field.data(), field.sizeSlot(), buffer, &size, &type),
      0u);
  EXPECT_EQ(size, 16u);
  // Read as a C string, so this also checks that the zero byte was written.
  EXPECT_EQ(std::string(buffer), "buyOneGetOneFree");
}

TEST_P(DatabaseServicesTest, RecordsAreAddedUpdatedAndDeleted) {
  ServiceCalls calls(host_);
  ASSERT_EQ(calls.begin(), 0u);
  uint32_t t = define(calls, "__KOVDB__SB_Data__",
                      {{"Token", 0x02060019}, {"Quantity", 0x00050004}, {"Name", kText250}});
  EXPECT_NE(calls.add(t), 0u);     // no pending record
  EXPECT_NE(calls.update(t), 0u);  // no current record
  ASSERT_EQ(calls.create(t), 0u);
  // Starts as "x" so that the empty result can only come from the call.
  std::string text = "x";
  EXPECT_EQ(calls.getText(t, "Name", &text), 0u);  // the new record is empty
  EXPECT_EQ(text, "");
  EXPECT_EQ(calls.setText(t, "Token", "tok"), 0u);
  EXPECT_EQ(calls.setText(t, "Quantity", "1"), 0u);
  // Reads see what was set on a record that is not stored yet.
  EXPECT_EQ(calls.getText(t, "Quantity", &text), 0u);
  EXPECT_EQ(text, "1");
  ASSERT_EQ(calls.add(t), 0u);
  int32_t id = 0;
  ASSERT_EQ(calls.getSigned(t, "KOVIDFIELD", &id), 0u);

  ASSERT_EQ(calls.select(t, "Token='tok'"), 0u);
  ASSERT_EQ(calls.first(t), 0u);
  // After first, a setter changes the stored record that is current, not a new one; the database
  // gets the change with update.
  EXPECT_EQ(calls.setText(t, "Quantity", "3"), 0u);
  EXPECT_EQ(calls.getText(t, "Quantity", &text), 0u);  // reads see the change
  EXPECT_EQ(text, "3");
  EXPECT_EQ(calls.update(t), 0u);
  // One record matched, so there is no next one.
  EXPECT_NE(calls.next(t), 0u);

  EXPECT_EQ(calls.remove(t, static_cast<uint32_t>(id)), 0u);
  // The record is gone, so the same identifier is refused the second time.
  EXPECT_NE(calls.remove(t, static_cast<uint32_t>(id)), 0u);
  ASSERT_EQ(calls.end(), 0u);
  EXPECT_EQ(Scalar(*database_, "SELECT count(*) FROM \"__KOVDB__SB_Data__\""), "0");
}

TEST_P(DatabaseServicesTest, SelectionsMatchExactlyAndOrder) {
  ServiceCalls calls(host_);
  ASSERT_EQ(calls.begin(), 0u);
  uint32_t t = define(calls, "people",
                      {{"SB Handle", 0x02060032}, {"Name", kText250}, {"Number", kInteger}});
  struct Row {
    std::string handle, name;
    int32_t number;
  };
  // The rows are near misses of each other: "Joe's" and "joe's" differ in case, "O'Brien" and
  // "O'Brien " in a trailing blank. A selection that folded or trimmed would find too many.
  for (const Row &row : std::vector<Row>{{"Joe's", "O'Brien", 7001},
                                         {"joe's", "obrien", 7002},
                                         {"Joe's", "Zed", 7000},
                                         {"shop", "alpha", 7001},
                                         {"Joe's", "O'Brien ", 7003}}) {
    ASSERT_EQ(calls.create(t), 0u);
    ASSERT_EQ(calls.setText(t, "SB Handle", row.handle), 0u);
    ASSERT_EQ(calls.setText(t, "Name", row.name), 0u);
    ASSERT_EQ(calls.setSigned(t, "Number", row.number), 0u);
    ASSERT_EQ(calls.add(t), 0u);
  }
  using Values = std::vector<std::string>;
  // A quote inside a value is written twice. The name with the trailing blank is not found.
  EXPECT_EQ(walk(calls, t, "Name='O''Brien'", "Name"), Values({"O'Brien"}));
  EXPECT_EQ(walk(calls, t, "SB Handle='Joe''s'", "Name"), Values({"O'Brien", "Zed", "O'Brien "}));
  // Values are quoted for number fields too; '7001' is compared as the number 7001.
  EXPECT_EQ(walk(calls, t, "SB Handle='Joe''s' AND Number='7001'", "Name"), Values({"O'Brien"}));
  EXPECT_EQ(walk(calls, t, "Number='7001' ORDER BY Name", "SB Handle"), Values({"Joe's", "shop"}));
  // Byte order puts capitals before small letters, so "Zed" comes before "alpha", and a text
  // before the longer one that begins with it.
  EXPECT_EQ(walk(calls, t, "ORDER BY Name", "Name"),
            Values({"O'Brien", "O'Brien ", "Zed", "alpha", "obrien"}));
  // Without ORDER BY the records come in the order they were added.
  EXPECT_EQ(walk(calls, t, "", "Name"), Values({"O'Brien", "obrien", "Zed", "alpha", "O'Brien "}));
  EXPECT_EQ(walk(calls, t, "Name='nobody'", "Name"), Values());
  // The language is equalities joined by AND, with an optional ORDER BY of a known field. Anything
  // else is refused whole: OR, another comparison, a second statement, a quote that is not
  // doubled, an unknown field, even "and" in small letters.
  for (const char *hostile :
       {"x='a' OR 1=1", "Name='a'; DROP TABLE people", "Name='a' OR Name<>'a'", "Name='O'Brien'",
        "Unknown='a'", "ORDER BY Unknown", "Name='a' and Number='7001'"}) {
    SCOPED_TRACE(hostile);
    EXPECT_EQ(walk(calls, t, hostile, "Name"), Values({"!"}));
    EXPECT_NE(calls.first(t), 0u);  // a refused selection leaves none behind
  }
  ASSERT_EQ(calls.end(), 0u);
  // All five records are still there, so none of the refused texts reached the database as SQL.
  EXPECT_EQ(Scalar(*database_, "SELECT count(*) FROM \"people\""), "5");
}

// Text is compared and sorted byte for byte on both engines; only ASCII
// letters are folded by the case-blind unique flag.
TEST_P(DatabaseServicesTest, TextComparesByteForByte) {
  ServiceCalls calls(host_);
  ASSERT_EQ(calls.begin(), 0u);
  // The word has flag 0x04, the case-blind unique index, so this test covers comparing, sorting
  // and folding on one field.
  uint32_t t = define(calls, "words", {{"Word", 0x06060032}});
  const std::string eAcute = "\xC3\xA9";       // é
  const std::string aUmlaut = "\xC3\x84rger";  // Ärger
  const std::string raw = "\xFF\xFE";          // no UTF-8 at all
  // Both spellings of the umlaut word get in, C3 84 and C3 A4, since the unique index folds ASCII
  // letters alone.
  for (const std::string &word : {std::string("e"), std::string("Z"), eAcute, aUmlaut,
                                  std::string("\xC3\xA4rger"), raw, std::string("O'Brien")}) {
    EXPECT_NE(addNamed(calls, t, "Word", word), 0u) << word;
  }
  EXPECT_EQ(addNamed(calls, t, "Word", "o'brien"), 0u);  // ASCII case folds
  // Refused because of the "e" above, although a selection for 'E' finds nothing further down:
  // uniqueness ignores case, matching does not.
  EXPECT_EQ(addNamed(calls, t, "Word", "E"), 0u);
  using Values = std::vector<std::string>;
  // By first bytes: 4F, 5A, 65, then three words with C3, sorted by their second bytes 84, A4 and
  // A9, and last FF.
  EXPECT_EQ(walk(calls, t, "ORDER BY Word", "Word"),
            Values({"O'Brien", "Z", "e", aUmlaut, "\xC3\xA4rger", eAcute, raw}));
  EXPECT_EQ(walk(calls, t, "Word='" + eAcute + "'", "Word"), Values({eAcute}));
  EXPECT_EQ(walk(calls, t, "Word='\xC3\x89'", "Word"), Values());  // É
  EXPECT_EQ(walk(calls, t, "Word='e'", "Word"), Values({"e"}));
  EXPECT_EQ(walk(calls, t, "Word='E'", "Word"), Values());
  EXPECT_EQ(walk(calls, t, "Word='" + raw + "'", "Word"), Values({raw}));
  EXPECT_EQ(walk(calls, t, "Word='O''Brien'", "Word"), Values({"O'Brien"}));
  EXPECT_EQ(walk(calls, t, "Word='o''brien'", "Word"), Values());
  ASSERT_EQ(calls.end(), 0u);
}

// Where the engines' SQL would differ, the selections agree: records with
// the ordering field unset come first (PostgreSQL sorts NULL last), and a
// value that is no number finds nothing in a number field (PostgreSQL
// refuses to read it as one and ends the session's transaction).
TEST_P(DatabaseServicesTest, UnsetFieldsSortFirstAndNonNumbersFindNoNumber) {
  ServiceCalls calls(host_);
  ASSERT_EQ(calls.begin(), 0u);
  uint32_t t = define(
      calls, "items",
      {{"Code", kInteger}, {"Name", kText250}, {"Weight", KOV_FIELD_WORD(0, KOV_KIND_DOUBLE, 0)}});
  struct Row {
    std::optional<int32_t> code;
    std::optional<std::string> name;
  };
  // Each field is unset in one record. A field that is skipped below stays NULL, which is not the
  // same as being set to an empty text.
  for (const Row &row : std::vector<Row>{{7, "b"}, {8, std::nullopt}, {std::nullopt, "a"}}) {
    ASSERT_EQ(calls.create(t), 0u);
    if (row.code) {
      ASSERT_EQ(calls.setSigned(t, "Code", *row.code), 0u);
    }
    if (row.name) {
      ASSERT_EQ(calls.setText(t, "Name", *row.name), 0u);
    }
    ASSERT_EQ(calls.setDouble(t, "Weight", 1.5), 0u);
    ASSERT_EQ(calls.add(t), 0u);
  }
  using Values = std::vector<std::string>;
  // By name the order is unset, "a", "b", which gives the codes 8, none and 7. An unset number
  // reads as an empty text.
  EXPECT_EQ(walk(calls, t, "ORDER BY Name", "Code"), Values({"8", "", "7"}));
  EXPECT_EQ(walk(calls, t, "ORDER BY Code", "Name"), Values({"a", "b", ""}));
  struct Case {
    const char *selection;
    Values names;
  } cases[] = {
      {"Code='P1'", {}},          {"Code='7x'", {}},
      {"Weight='heavy'", {}},     {"Code='' ORDER BY Name", {"a"}},
      {"Code=' 7 '", {"b"}},      {"Weight='1.50'", {"b", "", "a"}},
      {"KOVIDFIELD='first'", {}},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(walk(calls, t, c.selection, "Name"), c.names) << c.selection;
  }
  // The session went on through all of them and lands.
  EXPECT_EQ(addNamed(calls, t, "Name", "c"), 4u);
  ASSERT_EQ(calls.end(), 0u);
  // Three records and the one added after all the cases. Had one of the cases ended the
  // transaction on PostgreSQL, the count would not be 4.
  EXPECT_EQ(Scalar(*database_, "SELECT count(*) FROM \"items\""), "4");
}

TEST_P(DatabaseServicesTest, RecordsMayBeDeletedWhileASelectionIsWalked) {
  ServiceCalls calls(host_);
  ASSERT_EQ(calls.begin(), 0u);
  uint32_t t = define(calls, "lines", {{"Token", 0x02060019}, {"Name", kText250}});
  std::vector<uint32_t> ids;
  ASSERT_NO_FATAL_FAILURE(addTokenLines(calls, t, {"a", "b", "c", "d", "e"}, &ids));
  // A second handle deletes "d" behind the first handle's back.
  uint32_t other = 0;
  // Two handles on one table in one session: each has its own selection and current record, over
  // the same data.
  ASSERT_EQ(calls.open("lines", KOV_OPEN_NORMAL, &other), 0u);

  std::vector<std::string> seen;
  ASSERT_EQ(calls.select(t, "Token='tok'"), 0u);
  for (uint32_t code = calls.first(t); code == 0; code = calls.next(t)) {
    std::string name;
    int32_t id = 0;
    ASSERT_EQ(calls.getText(t, "Name", &name), 0u);
    ASSERT_EQ(calls.getSigned(t, "KOVIDFIELD", &id), 0u);
    seen.push_back(name);
    // The current record is deleted from under the walk, and next must still find its way to the
    // following one.
    EXPECT_EQ(calls.remove(t, static_cast<uint32_t>(id)), 0u);
    EXPECT_NE(calls.getText(t, "Name", &name), 0u);  // the current record is gone
    if (name == "b") {
      // The identifiers are in the order of adding, so ids[3] is "d". It goes while "b" is
      // current, two steps before the walk would reach it, and the walk passes over it.
      EXPECT_EQ(calls.remove(other, ids[3]), 0u);
    }
  }
  EXPECT_EQ(seen, std::vector<std::string>({"a", "b", "c", "e"}));
  // The selection still stands, but all of its records are gone, so first finds nothing.
  EXPECT_NE(calls.first(t), 0u);
  ASSERT_EQ(calls.end(), 0u);
  EXPECT_EQ(Scalar(*database_, "SELECT count(*) FROM \"lines\""), "0");
}

TEST_P(DatabaseServicesTest, AWalkShowsTheSessionsOwnWritesMadeAfterTheSelection) {
  ServiceCalls calls(host_);
  ASSERT_EQ(calls.begin(), 0u);
  uint32_t t = define(calls, "lines", {{"Token", 0x02060019}, {"Name", kText250}});
  for (const char *name : {"a", "b", "c"}) ASSERT_NE(addNamed(calls, t, "Name", name), 0u);
  uint32_t other = 0;
  ASSERT_EQ(calls.open("lines", KOV_OPEN_NORMAL, &other), 0u);
  // An empty selection takes all records, in the order they were added. That is why first and two
  // calls of next below lead to "c".
  ASSERT_EQ(calls.select(other, ""), 0u);
  ASSERT_EQ(calls.select(t, "ORDER BY Name"), 0u);
  std::vector<std::string> seen;
  for (uint32_t code = calls.first(t); code == 0; code = calls.next(t)) {
    std::string name;
    ASSERT_EQ(calls.getText(t, "Name", &name), 0u);
    seen.push_back(name);
    if (name == "a") {
      // The other handle renames "c" while "a" is current.
      ASSERT_EQ(calls.first(other), 0u);
      ASSERT_EQ(calls.next(other), 0u);
      ASSERT_EQ(calls.next(other), 0u);
      ASSERT_EQ(calls.setText(other, "Name", "c2"), 0u);
      ASSERT_EQ(calls.update(other), 0u);
    }
  }
  // The selection was made before the rename, yet the walk shows "c2": the set of records is
  // settled early, their values are not.
  EXPECT_EQ(seen, std::vector<std::string>({"a", "b", "c2"}));
  // Walked again from the start, the records read the same.
  EXPECT_EQ(walk(calls, t, "ORDER BY Name", "Name"), std::vector<std::string>({"a", "b", "c2"}));
  // Calling first twice in a row must start over both times and not move on to "b".
  ASSERT_EQ(calls.first(t), 0u);
  ASSERT_EQ(calls.first(t), 0u);
  std::string name;
  ASSERT_EQ(calls.getText(t, "Name", &name), 0u);
  EXPECT_EQ(name, "a");
  ASSERT_EQ(calls.end(), 0u);
}

TEST_P(DatabaseServicesTest, ALongSelectionIsWalkedWholeAndInOrder) {
  ServiceCalls calls(host_);
  ASSERT_EQ(calls.begin(), 0u);
  uint32_t t = define(calls, "lines", {{"Token", 0x02060019}, {"Name", kText250}});
  constexpr int kRecords = 1500;  // more than a selection keeps read ahead
  std::vector<std::string> names;
  for (int i = 0; i < kRecords; ++i) {
    char name[16];
    // Names are added from n01500 down to n00001, so a walk in the order of adding would fail the
    // test. The leading zeros make byte order agree with the order of the numbers.
    std::snprintf(name, sizeof name, "n%05d", kRecords - i);
    names.emplace_back(name);
    ASSERT_NE(addNamed(calls, t, "Name", name), 0u);
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(walk(calls, t, "ORDER BY Name", "Name"), names);
  ASSERT_EQ(calls.end(), 0u);
}

TEST_P(DatabaseServicesTest, UniqueFlagRefusesNamesThatDifferOnlyInCase) {
  ServiceCalls calls(host_);
  ASSERT_EQ(calls.begin(), 0u);
  uint32_t t = define(calls, "__KOVDB__SB_Price_Rules__",
                      {{"Name", 0x06060032}, {"SegmentCount", kInteger}, {"Scope", kMemo}});
  // The names have long stretches in common, so an index over less than the whole name would
  // refuse some of them.
  for (const char *name : {"buyOneGetOneFree", "buyTwoGetOneFree", "buyThreeGetOneFree",
                           "buyOneGetAnotherAt25PercentOff", "buyOneGetAnotherAt33PercentOff",
                           "buyOneGetAnotherAt50PercentOff"}) {
    EXPECT_NE(addNamed(calls, t, "Name", name), 0u) << name;
  }
  // Differs from the first name in case alone and is refused.
  EXPECT_EQ(addNamed(calls, t, "Name", "BUYONEGETONEFREE"), 0u);
  // Records whose name was never set do not collide.
  ASSERT_EQ(calls.create(t), 0u);
  // The name is left unset in this record and the next. Both are NULL, and a unique index lets any
  // number of those stand side by side.
  EXPECT_EQ(calls.add(t), 0u);
  ASSERT_EQ(calls.create(t), 0u);
  EXPECT_EQ(calls.add(t), 0u);
  // A refused insert leaves the session usable.
  ASSERT_EQ(calls.end(), 0u);
  // Six names and two records without one make 8; the refused record left nothing behind.
  EXPECT_EQ(Scalar(*database_, "SELECT count(*) FROM \"__KOVDB__SB_Price_Rules__\""), "8");
}

TEST_P(DatabaseServicesTest, SessionCommitsAtTerminateAndRollsBackOtherwise) {
  {
    ServiceCalls calls(host_);
    ASSERT_EQ(calls.begin(), 0u);
    uint32_t t = define(calls, "kept", {{"Name", kText250}});
    ASSERT_NE(addNamed(calls, t, "Name", "committed"), 0u);
    ASSERT_EQ(calls.end(), 0u);
  }
  {
    ServiceCalls calls(host_);
    ASSERT_EQ(calls.begin(), 0u);
    uint32_t t = 0;
    ASSERT_EQ(calls.open("kept", KOV_OPEN_NORMAL, &t), 0u);
    // The add itself succeeds, so the record's absence at the end is due to the missing commit.
    ASSERT_NE(addNamed(calls, t, "Name", "lost"), 0u);
    // Creating a table is part of the session's transaction as well, so the table has to vanish
    // with the record.
    uint32_t d = define(calls, "never", {{"Name", kText250}});
    ASSERT_NE(d, 0u);
    calls.context().finish();  // the request ends without "MTrm"
    // After finish there is no session, and the handle is refused as it is after end.
    EXPECT_NE(calls.close(t), 0u);
  }
  // Read with plain SQL outside any session, so only what was committed shows.
  EXPECT_EQ(Scalar(*database_, "SELECT \"Name\" FROM kept"), "committed");
  EXPECT_EQ(Scalar(*database_, "SELECT count(*) FROM kept"), "1");
  EXPECT_EQ(TableCount(*database_, "never"), "0");
}

TEST_P(DatabaseServicesTest, HostDefinedTablesAreReadableByTheModule) {
  ASSERT_TRUE(database_->defineTable(
      "Products", {{"ProductID", 0x02060019}, {"Inventory", kInteger}, {"Price", 0x00050004}}));
  // The tables made with plain SQL need a KOVIDFIELD that the database fills in by itself, and
  // each engine has its own way to declare one.
  const std::string idColumn =
      OnPostgres(*database_) ? "\"KOVIDFIELD\" integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY"
                             : "KOVIDFIELD INTEGER PRIMARY KEY";
  // The unquoted name Legacy becomes legacy on PostgreSQL, as do its columns; opening "Legacy" and
  // asking for "Stock" must find them all the same.
  ASSERT_TRUE(database_->execute(
      "INSERT INTO \"Products\" (\"ProductID\", \"Inventory\", \"Price\") VALUES ('p1', 5, "
      "'9.99');"
      "CREATE TABLE Legacy (" +
      idColumn +
      ", Stock INTEGER, Label TEXT);"
      "INSERT INTO Legacy (Stock, Label) VALUES (3, 'old');"
      "CREATE TABLE NoId (a TEXT);"));
  ServiceCalls calls(host_);
  ASSERT_EQ(calls.begin(), 0u);
  uint32_t t = 0;
  ASSERT_EQ(calls.open("Products", KOV_OPEN_NORMAL, &t), 0u);
  uint32_t word = 0;
  EXPECT_EQ(calls.fieldInfo(t, "Inventory", &word), 0u);
  EXPECT_EQ(word, kInteger);
  ASSERT_EQ(calls.select(t, "ProductID='p1'"), 0u);
  ASSERT_EQ(calls.first(t), 0u);
  int32_t inventory = 0;
  EXPECT_EQ(calls.getSigned(t, "Inventory", &inventory), 0u);
  EXPECT_EQ(inventory, 5);
  // A table made with plain SQL gets words from its declared types.
  uint32_t legacy = 0;
  ASSERT_EQ(calls.open("Legacy", KOV_OPEN_NORMAL, &legacy), 0u);
  EXPECT_EQ(calls.fieldInfo(legacy, "Stock", &word), 0u);
  EXPECT_EQ(word, kInteger);
  EXPECT_EQ(calls.fieldInfo(legacy, "Label", &word), 0u);
  EXPECT_EQ(word, kMemo);
  // Tables the module must not touch, and one without KOVIDFIELD.
  for (const char *name : {"sqlite_master", "__kovhost_fields__", "", "NoId"}) {
    // The value 777 shows that a refused open does not touch the caller's handle.
    uint32_t handle = 777;
    EXPECT_NE(calls.open(name, KOV_OPEN_NORMAL, &handle), 0u) << name;
    EXPECT_EQ(handle, 777u);
  }
}

// "MRGt" as a module calls it (one retry after "MBtS"), its answer taken
// apart: one entry per listed name, nullopt for a field the table lacks.
using Record = std::vector<std::optional<std::string>>;

// The answer is a run of entries in list order: a length of 4 bytes, then that many bytes of text
// without a zero byte. A field the table lacks has KOV_RECORD_NO_FIELD in place of the length and
// no bytes after it.
uint32_t GetRecord(ServiceCalls &calls, uint32_t handle, const std::string &fieldList,
                   Record *record, uint32_t initialSize = 256) {
  kovtest::TextIn list(fieldList);
  std::vector<char> buffer(initialSize);
  uint32_t size = initialSize;
  uint32_t code =
      calls.db(KOV_DB_GET_RECORD, &handle, list.data(), list.sizeSlot(), buffer.data(), &size);
  // The refused call has put the size it needs into `size`, so one retry is enough as long as the
  // record does not change in between.
  if (code == KOV_RESULT_BUFFER_TOO_SMALL) {
    buffer.assign(size, '\0');
    code = calls.db(KOV_DB_GET_RECORD, &handle, list.data(), list.sizeSlot(), buffer.data(), &size);
  }
  // On failure `record` keeps its old contents; callers must look at the code first.
  if (code != 0) return code;
  record->clear();
  size_t at = 0;
  while (at < size) {
    uint32_t length = 0;
    EXPECT_LE(at + sizeof length, size);
    // Texts of any length lie between the lengths, so a length may start at an odd address; it is
    // copied out and not read through a pointer.
    std::memcpy(&length, buffer.data() + at, sizeof length);
    at += sizeof length;
    if (length == KOV_RECORD_NO_FIELD) {
      // An empty optional stands for a field the table does not have; a field without a value
      // gives an empty string instead.
      record->emplace_back();
      continue;
    }
    EXPECT_LE(at + length, size);
    record->emplace_back(std::string(buffer.data() + at, length));
    at += length;
  }
  return 0;
}

// The record in one call gives each field as "MFGV" gives it as text: by the
// list's order, names matched without regard to case, numbers as their text.
TEST_P(DatabaseServicesTest, RecordInOneCallGivesTheFieldsAsTextInListOrder) {
  ServiceCalls calls(host_);
  ASSERT_EQ(calls.begin(), 0u);
  const uint32_t t = define(calls, "lines",
                            {{"Token", 0x02060019},
                             {"Quantity", 0x00050004},
                             {"Count", kInteger},
                             {"Ratio", KOV_FIELD_WORD(0, KOV_KIND_DOUBLE, 0)},
                             {"Memo", kMemo}});
  // At 302 bytes the memo alone is larger than the 256 bytes GetRecord offers first. The TAB is
  // harmless in a value because entries are told apart by their lengths.
  const std::string memo = std::string(300, 'm') + "\tz";  // a TAB is only a list's separator
  ASSERT_EQ(calls.create(t), 0u);
  ASSERT_EQ(calls.setText(t, "Token", "tok"), 0u);
  ASSERT_EQ(calls.setText(t, "Quantity", "2.5000"), 0u);
  ASSERT_EQ(calls.setSigned(t, "Count", -7), 0u);
  ASSERT_EQ(calls.setDouble(t, "Ratio", 0.25), 0u);
  ASSERT_EQ(calls.setText(t, "Memo", memo), 0u);
  ASSERT_EQ(calls.add(t), 0u);
  // The second record has only its token set, to show later how unset fields read.
  ASSERT_EQ(calls.create(t), 0u);
  ASSERT_EQ(calls.setText(t, "Token", "tok"), 0u);
  ASSERT_EQ(calls.add(t), 0u);

  ASSERT_EQ(calls.select(t, "Token='tok'"), 0u);
  ASSERT_EQ(calls.first(t), 0u);
  int32_t id = 0;
  ASSERT_EQ(calls.getSigned(t, "KOVIDFIELD", &id), 0u);
  // Names differ in case from the definitions, stand in another order and include one that does
  // not exist.
  const std::string list = "quantity\tKovIdField\tCount\tNoSuchField\tRatio\tMemo\tTOKEN";
  Record record;
  // 256 bytes are too few for the memo: the retry gets the whole record.
  ASSERT_EQ(GetRecord(calls, t, list, &record), 0u);
  EXPECT_EQ(record,
            Record({"2.5000", std::to_string(id), "-7", std::nullopt, "0.25", memo, "tok"}));
  ASSERT_EQ(calls.next(t), 0u);  // fields never set read as empty texts
  ASSERT_EQ(GetRecord(calls, t, list, &record), 0u);
  // Entries 0, 2 and 5 are Quantity, Count and Memo: present but unset, hence empty. Entry 3 is
  // NoSuchField, which stays an absent field whatever the record.
  EXPECT_EQ(record[0], "");
  EXPECT_EQ(record[2], "");
  EXPECT_EQ(record[3], std::nullopt);
  EXPECT_EQ(record[5], "");
  // An empty list is no error: it succeeds with no entries.
  ASSERT_EQ(GetRecord(calls, t, "", &record), 0u);
  EXPECT_TRUE(record.empty());
  // Two records matched, so this runs off the end, after which the handle has no current record to
  // give.
  EXPECT_NE(calls.next(t), 0u);
  EXPECT_NE(GetRecord(calls, t, list, &record), 0u);  // no current record

  // A new record shows what was set on it and no identifier yet; a stored
  // one shows its changes before they are written.
  ASSERT_EQ(calls.create(t), 0u);
  ASSERT_EQ(calls.setText(t, "Token", "new"), 0u);
  ASSERT_EQ(GetRecord(calls, t, "Token\tKOVIDFIELD\tCount", &record), 0u);
  // The identifier comes with add, so before that it reads as empty, as an unset field does.
  EXPECT_EQ(record, Record({"new", "", ""}));
  ASSERT_EQ(calls.select(t, "Token='tok'"), 0u);
  ASSERT_EQ(calls.first(t), 0u);
  ASSERT_EQ(calls.setSigned(t, "Count", 12), 0u);
  // No update has been called: the 12 comes from the pending change and the token from the stored
  // record.
  ASSERT_EQ(GetRecord(calls, t, "Count\tToken", &record), 0u);
  EXPECT_EQ(record, Record({"12", "tok"}));
  ASSERT_EQ(calls.end(), 0u);
}

TEST_P(DatabaseServicesTest, RecordAnswersBufferTooSmallWithTheSizeItNeeds) {
  ServiceCalls calls(host_);
  ASSERT_EQ(calls.begin(), 0u);
  uint32_t t = define(calls, "texts", {{"Name", kText250}});
  ASSERT_NE(addNamed(calls, t, "Name", "buyOneGetOneFree"), 0u);
  kovtest::TextIn list("Name\tOther");
  char buffer[64];
  // The list names one field that exists and one that does not: 4 + 16 bytes for the first, 4 for
  // the other. Unlike the single field's text, the record has no zero byte to count, so 24 is
  // enough.
  uint32_t size = 23;  // 4 + 16 + 4: one byte short
  EXPECT_EQ(calls.db(KOV_DB_GET_RECORD, &t, list.data(), list.sizeSlot(), buffer, &size),
            KOV_RESULT_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 24u);
  EXPECT_EQ(calls.db(KOV_DB_GET_RECORD, &t, list.data(), list.sizeSlot(), buffer, &size), 0u);
  EXPECT_EQ(size, 24u);
  uint32_t counts[2];
  std::memcpy(&counts[0], buffer, 4);
  // The second entry starts at 4 + 16 = 20.
  std::memcpy(&counts[1], buffer + 20, 4);
  EXPECT_EQ(counts[0], 16u);
  EXPECT_EQ(std::string(buffer + 4, 16), "buyOneGetOneFree");
  EXPECT_EQ(counts[1], KOV_RECORD_NO_FIELD);
  // A missing buffer is a bad argument, not one that is too small, so a caller cannot use it to
  // ask for the size.
  EXPECT_EQ(calls.db(KOV_DB_GET_RECORD, &t, list.data(), list.sizeSlot(), nullptr, &size),
            kovhost::HostResultCode(kovhost::HostResult::kBadArgument));
  ASSERT_EQ(calls.end(), 0u);
}

// A selection brings its records' values along; a write in the session,
// through any handle, must not leave a walk showing values from before it.
TEST_P(DatabaseServicesTest, WalkSeesWritesMadeAfterItsSelection) {
  ServiceCalls calls(host_);
  ASSERT_EQ(calls.begin(), 0u);
  uint32_t t = define(calls, "lines", {{"Token", 0x02060019}, {"Name", kText250}});
  std::vector<uint32_t> ids;
  ASSERT_NO_FATAL_FAILURE(addTokenLines(calls, t, {"a", "b", "c"}, &ids));
  uint32_t other = 0;
  ASSERT_EQ(calls.open("lines", KOV_OPEN_NORMAL, &other), 0u);
  ASSERT_EQ(calls.select(t, "Token='tok'"), 0u);
  ASSERT_EQ(calls.first(t), 0u);
  Record record;
  // Reading "a" first makes sure the handle has used its values before the other handle changes
  // them.
  ASSERT_EQ(GetRecord(calls, t, "Name", &record), 0u);
  EXPECT_EQ(record, Record({"a"}));
  // The other handle changes "c" and the current "a".
  ASSERT_EQ(calls.select(other, "Name='c'"), 0u);
  ASSERT_EQ(calls.first(other), 0u);
  ASSERT_EQ(calls.setText(other, "Name", "c2"), 0u);
  ASSERT_EQ(calls.update(other), 0u);
  ASSERT_EQ(calls.select(other, "Name='a'"), 0u);
  ASSERT_EQ(calls.first(other), 0u);
  ASSERT_EQ(calls.setText(other, "Name", "a2"), 0u);
  ASSERT_EQ(calls.update(other), 0u);
  // The current record is not moved to again, yet it must show the other handle's change.
  ASSERT_EQ(GetRecord(calls, t, "Name", &record), 0u);
  EXPECT_EQ(record, Record({"a2"}));
  std::vector<std::string> rest;
  for (uint32_t code = calls.next(t); code == 0; code = calls.next(t)) {
    ASSERT_EQ(GetRecord(calls, t, "Name\tKOVIDFIELD", &record), 0u);
    rest.push_back(*record[0] + "#" + *record[1]);
  }
  // The rename leaves the token alone, so the records still belong to the selection, and their
  // identifiers and order are as before.
  EXPECT_EQ(rest, std::vector<std::string>(
                      {"b#" + std::to_string(ids[1]), "c2#" + std::to_string(ids[2])}));
  ASSERT_EQ(calls.end(), 0u);
}

// A list the host resolved once is resolved again when the table gains the
// field it named.
TEST_P(DatabaseServicesTest, RecordListFollowsAFieldAddedLater) {
  ServiceCalls calls(host_);
  ASSERT_EQ(calls.begin(), 0u);
  uint32_t t = 0;
  // This handle stays in define mode throughout, which allows adding records as well as fields.
  ASSERT_EQ(calls.open("growing", KOV_OPEN_DEFINE, &t), 0u);
  ASSERT_EQ(calls.addField(t, "Name", kText250), 0u);
  ASSERT_NE(addNamed(calls, t, "Name", "n"), 0u);
  Record record;
  ASSERT_EQ(GetRecord(calls, t, "Name\tLater", &record), 0u);
  EXPECT_EQ(record, Record({"n", std::nullopt}));
  // The field is added through the same handle while it sits on a record and after the same list
  // was answered without it.
  ASSERT_EQ(calls.addField(t, "Later", kText250), 0u);
  ASSERT_EQ(calls.setText(t, "Later", "l"), 0u);
  // The text of the list is unchanged on purpose: an answer that relied on how it was resolved the
  // first time would still report the field as absent.
  ASSERT_EQ(GetRecord(calls, t, "Name\tLater", &record), 0u);
  EXPECT_EQ(record, Record({"n", "l"}));
  ASSERT_EQ(calls.end(), 0u);
}

// PostgreSQL keeps quoted names that differ only in case apart; whatever the
// list's order, each name gives what "MFGV" gives for it.
TEST_P(DatabaseServicesTest, RecordNamesMatchAsFieldReadsDoInATableOfLookalikeNames) {
  if (!OnPostgres(*database_)) GTEST_SKIP() << "SQLite's names are case-blind themselves";
  ASSERT_TRUE(database_->execute(
      "CREATE TABLE \"Lookalikes\" (\"KOVIDFIELD\" integer GENERATED BY DEFAULT AS IDENTITY "
      "PRIMARY KEY, \"Name\" text, \"NAME\" text, \"Other\" text);"
      "INSERT INTO \"Lookalikes\" (\"Name\", \"NAME\", \"Other\") VALUES ('first', 'second', "
      "'other')"));
  ServiceCalls calls(host_);
  ASSERT_EQ(calls.begin(), 0u);
  uint32_t t = 0;
  ASSERT_EQ(calls.open("Lookalikes", KOV_OPEN_NORMAL, &t), 0u);
  ASSERT_EQ(calls.select(t, ""), 0u);
  ASSERT_EQ(calls.first(t), 0u);
  // The lists vary the order and include "name", which matches neither column exactly.
  for (const std::vector<std::string> &names : std::vector<std::vector<std::string>>{
           {"Name", "NAME", "Other"}, {"NAME", "Name", "name"}, {"Other", "NAME"}}) {
    std::string list;
    Record expected;
    for (const std::string &name : names) {
      list += (list.empty() ? "" : "\t") + name;
      std::string value;
      // The expected values come from reading the fields one by one. The test fixes only that both
      // ways agree, not which column a name leads to.
      EXPECT_EQ(calls.getText(t, name, &value), 0u);
      expected.emplace_back(value);
    }
    Record record;
    ASSERT_EQ(GetRecord(calls, t, list, &record), 0u);
    EXPECT_EQ(record, expected) << list;
  }
  ASSERT_EQ(calls.end(), 0u);
}

// Many requests at once on a file database: every session's records land.
// Every class of stored value, in a table made with plain SQL: "MFGV" as
// text and "MRGt" give the same text, whether the record came with its
// selection or is read again after a write. Numbers in their plain decimal
// form, NULL as empty, a blob as the engine gives its bytes.
TEST_P(DatabaseServicesTest, EveryValueClassReadsAsTheSameTextOneFieldOrTheWholeRecord) {
  const bool postgres = OnPostgres(*database_);
  const std::string idColumn = postgres ? "\"KOVIDFIELD\" integer GENERATED BY DEFAULT AS IDENTITY "
                                          "PRIMARY KEY"
                                        : "KOVIDFIELD INTEGER PRIMARY KEY";
  const std::string blobType = postgres ? "bytea" : "BLOB";
  // The same three bytes in each engine's notation: 00, FF and 41.
  const std::string blob = postgres ? "'\\x00ff41'::bytea" : "x'00ff41'";
  const std::string real = postgres ? "double precision" : "REAL";
  ASSERT_TRUE(database_->execute("CREATE TABLE \"Kinds\" (" + idColumn + ", \"I\" bigint, \"R\" " +
                                 real + ", \"T\" text, \"B\" " + blobType +
                                 ");"
                                 "INSERT INTO \"Kinds\" (\"I\", \"R\", \"T\", \"B\") VALUES "
                                 "(0, 2.5, 'plain', " +
                                 blob +
                                 "),"
                                 "(-9223372036854775808, 1e20, '', NULL),"
                                 "(9223372036854775807, -0.0, '12.3400', NULL),"
                                 "(NULL, 0.1, NULL, NULL),"
                                 "(-7, 1.5e-7, ' 42 ', NULL),"
                                 "(42, -123456.789, 'x', NULL)"));
  // PostgreSQL gives the blob as its hex text, SQLite as the raw bytes, which need an explicit
  // length because of the zero. The literal is split before the A, which would otherwise be read
  // as another hex digit of the escape.
  const std::string blobText = postgres ? "\\x00ff41"
                                        : std::string(
                                              "\0\xff"
                                              "A",
                                              3);
  // Large and small numbers are written out without an exponent, so 1e20 has 21 digits and 1.5e-7
  // is 0.00000015. Negative zero loses its sign, and NULL and the empty text look alike.
  const std::vector<std::vector<std::string>> expected = {
      {"0", "2.5", "plain", blobText},
      {"-9223372036854775808", "100000000000000000000", "", ""},
      {"9223372036854775807", "0", "12.3400", ""},
      {"", "0.1", "", ""},
      {"-7", "0.00000015", " 42 ", ""},
      {"42", "-123456.789", "x", ""}};
  const std::vector<std::string> names = {"I", "R", "T", "B"};
  ServiceCalls calls(host_);
  ASSERT_EQ(calls.begin(), 0u);
  uint32_t t = 0;
  ASSERT_EQ(calls.open("Kinds", KOV_OPEN_NORMAL, &t), 0u);
  // A table of its own for the writes, so that they do not change the records being compared.
  const uint32_t scratch = define(calls, "scratch", {{"Name", kText250}});
  for (const bool afterWrite : {false, true}) {
    ASSERT_EQ(calls.select(t, ""), 0u);
    size_t row = 0;
    for (uint32_t code = calls.first(t); code == 0; code = calls.next(t), ++row) {
      // A write drops what the selection brought: the record is read alone.
      if (afterWrite) {
        ASSERT_NE(addNamed(calls, scratch, "Name", "w"), 0u);
      }
      // Stops before a surplus record would index past the end of the expected rows.
      ASSERT_LT(row, expected.size());
      Record record;
      ASSERT_EQ(GetRecord(calls, t, "I\tR\tT\tB", &record), 0u);
      for (size_t i = 0; i < names.size(); ++i) {
        std::string text;
        EXPECT_EQ(calls.getText(t, names[i], &text), 0u);
        EXPECT_EQ(text, expected[row][i]) << names[i] << " of row " << row;
        EXPECT_EQ(record[i], expected[row][i]) << names[i] << " of row " << row;
      }
      int32_t small = 0;
      double number = 0;
      if (row == 4) {
        EXPECT_EQ(calls.getSigned(t, "I", &small), 0u);
        EXPECT_EQ(small, -7);
        EXPECT_EQ(calls.getDouble(t, "R", &number), 0u);
        EXPECT_EQ(number, 1.5e-7);
        EXPECT_EQ(calls.getSigned(t, "T", &small), 0u);  // blanks around a whole number
        EXPECT_EQ(small, 42);
      }
      if (row == 2) {
        // Row 2 holds -0.0, which compares equal to 0.0; its integer is the largest 64-bit one and
        // is refused as a 32-bit value.
        EXPECT_EQ(calls.getDouble(t, "R", &number), 0u);
        EXPECT_EQ(number, 0.0);
        EXPECT_NE(calls.getSigned(t, "I", &small), 0u);  // beyond 32 bits
      }
    }
    // The row index must end at 6, which catches a walk that stops early.
    EXPECT_EQ(row, expected.size());
  }
  ASSERT_EQ(calls.end(), 0u);
}

TEST(DatabaseConcurrencyTest, SessionsOnManyThreadsAllLand) {
  char folder[] = "/tmp/kovhost-db-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/host.sqlite";
  for (const std::string engine : {"file", "in memory", "postgresql"}) {
    SCOPED_TRACE(engine);
    std::string error;
    std::shared_ptr<HostDatabase> database;
    if (engine == "postgresql") {
      database = kovtest::FreshPostgresDatabase();
      // An engine that is missing is passed over with a note; skipping the test here would also
      // end it for engines still to come.
      if (database == nullptr) {
        std::cout << "[ skipped ] postgresql: " << kovtest::PostgresUnavailable() << "\n";
        continue;
      }
    } else {
      database =
          engine == "in memory" ? Database::OpenInMemory() : Database::OpenFile(path, {}, &error);
    }
    ASSERT_NE(database, nullptr) << error;
    Host host;
    host.setDefaultDatabase(database);
    constexpr int kThreads = 6;
    constexpr int kSessions = 20;
    std::vector<std::thread> threads;
    // One counter per thread: each thread writes its own element alone, so no lock is needed, and
    // the sum is read after the joins.
    std::vector<int> failures(kThreads, 0);
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&, i] {
        for (int s = 0; s < kSessions; ++s) {
          ServiceCalls calls(host);
          uint32_t t = 0;
          uint32_t count = 0;
          bool ok = calls.begin() == 0 && calls.open("shared", KOV_OPEN_NORMAL, &t) == 0 &&
                    calls.fieldCount(t, &count) == 0;
          // Just one session may find the table without fields. If two did, the second addField
          // would be refused because the field exists, and the failure would be counted.
          if (ok && count == 0) {  // the first session defines the table
            ok = calls.close(t) == 0 && calls.open("shared", KOV_OPEN_DEFINE, &t) == 0 &&
                 calls.addField(t, "Thread", kInteger) == 0;
          }
          // The chain stops at the first refusal. A session that does not reach end is not
          // committed, so its record would also be missing from the count below.
          ok = ok && calls.create(t) == 0 && calls.setSigned(t, "Thread", i) == 0 &&
               calls.add(t) == 0 && calls.end() == 0;
          if (!ok) ++failures[i];
        }
      });
    }
    for (std::thread &thread : threads) thread.join();
    for (int i = 0; i < kThreads; ++i) EXPECT_EQ(failures[i], 0) << "thread " << i;
    // 6 threads with 20 sessions each make 120 records; a lost one shows here even if its calls
    // all answered 0.
    EXPECT_EQ(Scalar(*database, "SELECT count(*) FROM shared"),
              std::to_string(kThreads * kSessions));
    EXPECT_EQ(Scalar(*database, "SELECT count(DISTINCT \"Thread\") FROM shared"),
              std::to_string(kThreads));
  }
  // SQLite may leave its two side files next to the database, and rmdir removes only an empty
  // folder. The database itself was let go at the end of its turn in the loop.
  std::remove(path.c_str());
  std::remove((path + "-wal").c_str());
  std::remove((path + "-shm").c_str());
  rmdir(folder);
}

}  // namespace

// The one byte the engines keep differently: PostgreSQL text holds no zero
// byte, so the record is refused there (and the session goes on), where
// SQLite keeps the text whole.
TEST_P(DatabaseServicesTest, ATextWithAZeroByteIsKeptWholeOrRefusedAlone) {
  ServiceCalls calls(host_);
  ASSERT_EQ(calls.begin(), 0u);
  uint32_t t = define(calls, "notes", {{"Text", kMemo}});
  // The length is given because a plain literal would end at the zero byte.
  const std::string zero("a\0b", 3);
  ASSERT_EQ(calls.create(t), 0u);
  ASSERT_EQ(calls.setText(t, "Text", zero), 0u);
  // The code is kept and judged further down, so that the next add runs first on both engines and
  // shows that the session survived.
  const uint32_t added = calls.add(t);
  EXPECT_NE(addNamed(calls, t, "Text", "plain"), 0u);
  ASSERT_EQ(calls.end(), 0u);
  if (OnPostgres(*database_)) {
    EXPECT_EQ(added, kovhost::HostResultCode(kovhost::HostResult::kDatabaseError));
    EXPECT_EQ(Scalar(*database_, "SELECT count(*) FROM \"notes\""), "1");
  } else {
    EXPECT_EQ(added, 0u);
    // The cast is needed because SQLite's length of a text stops at the first zero byte and would
    // give 1; as a blob all 3 bytes count.
    EXPECT_EQ(Scalar(*database_,
                     "SELECT length(CAST(\"Text\" AS BLOB)) FROM \"notes\""
                     " WHERE \"Text\" <> 'plain'"),
              "3");
  }
}

// A value SQLite itself refuses (longer than its length limit here, as one
// is when memory runs out) refuses the record, the change or the selection
// it was for, as PostgreSQL's refusal of a zero byte does, and the session
// goes on: the field is never stored empty in its place.
TEST(SqliteRefusedValueTest, ARefusedValueIsNeverStoredEmpty) {
  std::shared_ptr<Database> database = Database::OpenInMemory();
  ASSERT_NE(database, nullptr);
  {
    // The limit belongs to a connection, not to the database. The block hands the connection back
    // before the host begins its session on it.
    std::unique_ptr<Database::Lease> lease = database->acquire();
    ASSERT_NE(lease, nullptr);
    sqlite3_limit(lease->connection().raw(), SQLITE_LIMIT_LENGTH, 4096);
  }
  Host host;
  host.setDefaultDatabase(database);
  ServiceCalls calls(host);
  ASSERT_EQ(calls.begin(), 0u);
  uint32_t t = 0;
  ASSERT_EQ(calls.open("notes", KOV_OPEN_DEFINE, &t), 0u);
  ASSERT_EQ(calls.addField(t, "Text", kMemo), 0u);
  const std::string tooLong(8192, 'x');
  ASSERT_EQ(calls.create(t), 0u);
  // The field accepts the text, as a memo has no length of its own to exceed; the refusal comes
  // when add passes it to SQLite.
  ASSERT_EQ(calls.setText(t, "Text", tooLong), 0u);
  EXPECT_EQ(calls.add(t), kovhost::HostResultCode(kovhost::HostResult::kDatabaseError));

  ASSERT_EQ(calls.create(t), 0u);
  ASSERT_EQ(calls.setText(t, "Text", "plain"), 0u);
  ASSERT_EQ(calls.add(t), 0u);
  ASSERT_EQ(calls.setText(t, "Text", tooLong), 0u);
  // The refused change must leave the stored "plain" in place, neither emptied nor cut short.
  EXPECT_EQ(calls.update(t), kovhost::HostResultCode(kovhost::HostResult::kDatabaseError));
  // A value in a selection meets the same limit. Refusing it matters, since a search that went on
  // without the value could find the wrong records.
  EXPECT_EQ(calls.select(t, "Text='" + tooLong + "'"),
            kovhost::HostResultCode(kovhost::HostResult::kDatabaseError));
  ASSERT_EQ(calls.select(t, "Text='plain'"), 0u);
  EXPECT_EQ(calls.first(t), 0u);
  ASSERT_EQ(calls.end(), 0u);
  // One record in all and one with "plain": neither the refused add nor the refused update left a
  // trace.
  EXPECT_EQ(Scalar(*database, "SELECT count(*) FROM notes"), "1");
  EXPECT_EQ(Scalar(*database, "SELECT count(*) FROM notes WHERE \"Text\" = 'plain'"), "1");
}
