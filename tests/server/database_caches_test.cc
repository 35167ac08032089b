// What the host keeps between calls (prepared statements per connection, table
// schemas per connection, the current record per handle) must never show the
// module anything but what the database holds.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/host.h"
#include "core/host_result_codes.h"
#include "core/postgres/postgres_database.h"
#include "core/sqlite/sqlite_connection.h"
#include "core/sqlite/sqlite_database.h"
#include "kov/module.h"
#include "support/service_calls.h"
#include "support/test_postgres.h"

namespace {

using kovhost::Database;
using kovhost::SqliteConnection;
using kovhost::SqliteStatement;
using kovtest::ServiceCalls;

constexpr uint32_t kText = KOV_FIELD_WORD(0, KOV_KIND_TEXT, 250);
constexpr uint32_t kInteger = KOV_FIELD_WORD(0, KOV_KIND_SIGNED, 0);
constexpr uint32_t kMemo = KOV_FIELD_WORD(0, KOV_KIND_MEMO, 0);

std::unique_ptr<SqliteConnection> OpenMemory() {
  std::string error;
  auto connection = SqliteConnection::Open(":memory:", true, 1000, &error);
  EXPECT_NE(connection, nullptr) << error;
  return connection;
}

int64_t SelectInteger(SqliteConnection &connection, const std::string &sql) {
  SqliteStatement statement;
  EXPECT_TRUE(connection.prepareKept(sql, &statement));
  EXPECT_EQ(statement.step(), SQLITE_ROW);
  return statement.columnInteger(0);
}

TEST(KeptStatementTest, ComesBackResetWithItsBindingsCleared) {
  auto connection = OpenMemory();
  ASSERT_TRUE(connection->execute("CREATE TABLE t (a INTEGER); INSERT INTO t VALUES (1), (2)"));
  {
    SqliteStatement statement;
    ASSERT_TRUE(connection->prepareKept("SELECT ?1, count(*) FROM t", &statement));
    ASSERT_TRUE(statement.bindInteger(1, 42));
    ASSERT_EQ(statement.step(), SQLITE_ROW);
    EXPECT_EQ(statement.columnInteger(0), 42);
  }
  SqliteStatement again;
  ASSERT_TRUE(connection->prepareKept("SELECT ?1, count(*) FROM t", &again));
  ASSERT_EQ(again.step(), SQLITE_ROW);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(again.column(0)));
  EXPECT_EQ(again.columnInteger(1), 2);
}

TEST(KeptStatementTest, NestedUseOfOneTextGetsItsOwnStatement) {
  auto connection = OpenMemory();
  ASSERT_TRUE(connection->execute("CREATE TABLE t (a INTEGER); INSERT INTO t VALUES (1), (2)"));
  const std::string sql = "SELECT a FROM t WHERE a >= ?1 ORDER BY a";
  SqliteStatement outer;
  ASSERT_TRUE(connection->prepareKept(sql, &outer));
  ASSERT_TRUE(outer.bindInteger(1, 1));
  ASSERT_EQ(outer.step(), SQLITE_ROW);
  {
    SqliteStatement inner;
    ASSERT_TRUE(connection->prepareKept(sql, &inner));
    ASSERT_TRUE(inner.bindInteger(1, 2));
    ASSERT_EQ(inner.step(), SQLITE_ROW);
    EXPECT_EQ(inner.columnInteger(0), 2);
  }
  // The inner use neither reset nor rebound the outer one.
  EXPECT_EQ(outer.columnInteger(0), 1);
  ASSERT_EQ(outer.step(), SQLITE_ROW);
  EXPECT_EQ(outer.columnInteger(0), 2);
  EXPECT_EQ(outer.step(), SQLITE_DONE);
}

TEST(KeptStatementTest, ALentStatementSurvivesTheCacheStartingOver) {
  auto connection = OpenMemory();
  ASSERT_TRUE(connection->execute("CREATE TABLE t (a INTEGER); INSERT INTO t VALUES (7)"));
  SqliteStatement held;
  ASSERT_TRUE(connection->prepareKept("SELECT a FROM t", &held));
  // Far more distinct texts than the cache keeps, and an explicit forget.
  for (int i = 0; i < 1000; ++i) {
    EXPECT_EQ(SelectInteger(*connection, "SELECT " + std::to_string(i)), i);
  }
  connection->forgetKeptStatements();
  ASSERT_EQ(held.step(), SQLITE_ROW);
  EXPECT_EQ(held.columnInteger(0), 7);
  held = SqliteStatement();  // let go after the forget: must not touch a freed entry
  EXPECT_EQ(SelectInteger(*connection, "SELECT a FROM t"), 7);
}

TEST(KeptStatementTest, FollowsTheSchemaWhenAColumnIsAdded) {
  auto connection = OpenMemory();
  ASSERT_TRUE(connection->execute("CREATE TABLE t (a INTEGER); INSERT INTO t VALUES (1)"));
  const std::string sql = "SELECT * FROM t";
  {
    SqliteStatement statement;
    ASSERT_TRUE(connection->prepareKept(sql, &statement));
    ASSERT_EQ(statement.step(), SQLITE_ROW);
    EXPECT_EQ(statement.columnCount(), 1);
  }
  ASSERT_TRUE(connection->execute("ALTER TABLE t ADD COLUMN b INTEGER DEFAULT 5"));
  SqliteStatement statement;
  ASSERT_TRUE(connection->prepareKept(sql, &statement));
  ASSERT_EQ(statement.step(), SQLITE_ROW);
  ASSERT_EQ(statement.columnCount(), 2);
  EXPECT_EQ(statement.columnInteger(1), 5);
}

class DatabaseCachesTest : public ::testing::Test {
 protected:
  void use(std::shared_ptr<Database> database) {
    database_ = std::move(database);
    host_.setDefaultDatabase(database_);
  }

  // A committed session that opens `table` in define mode and adds `fields`.
  void define(const std::string &table,
              const std::vector<std::pair<std::string, uint32_t>> &fields) {
    ServiceCalls calls(host_);
    ASSERT_EQ(calls.begin(), 0u);
    uint32_t t = 0;
    ASSERT_EQ(calls.open(table, KOV_OPEN_DEFINE, &t), 0u);
    for (const auto &[name, word] : fields) ASSERT_EQ(calls.addField(t, name, word), 0u) << name;
    ASSERT_EQ(calls.end(), 0u);
  }

  // The field's word as a new session sees it; 0 when the field is unknown.
  uint32_t wordInNewSession(const std::string &table, const std::string &field) {
    ServiceCalls calls(host_);
    EXPECT_EQ(calls.begin(), 0u);
    uint32_t t = 0;
    EXPECT_EQ(calls.open(table, KOV_OPEN_NORMAL, &t), 0u);
    uint32_t word = 0;
    if (calls.fieldInfo(t, field, &word) != 0) word = 0;
    EXPECT_EQ(calls.end(), 0u);
    return word;
  }

  std::shared_ptr<Database> database_;
  kovhost::Host host_;
};

// Every change the host can make between two sessions, on the connection the
// sessions use: the second session must see it although the first one left
// the table's schema in the cache.
TEST_F(DatabaseCachesTest, SchemasFollowTheHostsOwnChangesBetweenSessions) {
  use(Database::OpenInMemory());
  define("items", {{"Name", kText}});
  ASSERT_EQ(wordInNewSession("items", "Name"), kText);

  ASSERT_TRUE(database_->defineTable("items", {{"Count", kInteger}}));
  EXPECT_EQ(wordInNewSession("items", "Count"), kInteger);

  ASSERT_TRUE(database_->execute("ALTER TABLE items ADD COLUMN Note VARCHAR(20)"));
  EXPECT_EQ(wordInNewSession("items", "Note"), kMemo);

  // Only a metadata row changes: no schema change SQLite would count.
  ASSERT_TRUE(database_->execute(
      "UPDATE __kovhost_fields__ SET type_word = 5 WHERE table_name = 'items' AND "
      "field_name = 'Count'"));
  EXPECT_EQ(wordInNewSession("items", "Count"), 5u);

  // A table dropped and made again with other columns.
  ASSERT_TRUE(database_->execute(
      "DROP TABLE items; CREATE TABLE items (KOVIDFIELD INTEGER PRIMARY KEY, Other REAL)"));
  EXPECT_EQ(wordInNewSession("items", "Name"), 0u);
  EXPECT_EQ(wordInNewSession("items", "Other"), KOV_FIELD_WORD(0, KOV_KIND_DOUBLE, 0));
}

TEST_F(DatabaseCachesTest, ASessionThatDoesNotCommitLeavesNoSchemaBehind) {
  use(Database::OpenInMemory());
  define("kept", {{"Name", kText}});
  {
    ServiceCalls calls(host_);
    ASSERT_EQ(calls.begin(), 0u);
    uint32_t t = 0;
    ASSERT_EQ(calls.open("kept", KOV_OPEN_DEFINE, &t), 0u);
    ASSERT_EQ(calls.addField(t, "Lost", kInteger), 0u);
    ASSERT_EQ(calls.open("fresh", KOV_OPEN_NORMAL, &t), 0u);
    calls.context().finish();  // rolled back
  }
  EXPECT_EQ(wordInNewSession("kept", "Lost"), 0u);
  // The table made in the rolled-back session is made again on first use.
  ServiceCalls calls(host_);
  ASSERT_EQ(calls.begin(), 0u);
  uint32_t t = 0;
  ASSERT_EQ(calls.open("fresh", KOV_OPEN_DEFINE, &t), 0u);
  ASSERT_EQ(calls.addField(t, "Name", kText), 0u);
  ASSERT_EQ(calls.create(t), 0u);
  ASSERT_EQ(calls.setText(t, "Name", "x"), 0u);
  EXPECT_EQ(calls.add(t), 0u);
  EXPECT_EQ(calls.end(), 0u);
}

// A file database lends each session a pooled connection; a change another
// connection commits must reach the schemas an idle connection remembers.
TEST_F(DatabaseCachesTest, SchemasFollowChangesMadeOnAnotherConnection) {
  char folder[] = "/tmp/kovhost-caches-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/host.sqlite";
  std::string error;
  use(Database::OpenFile(path, {}, &error));
  ASSERT_NE(database_, nullptr) << error;
  define("items", {{"Name", kText}, {"Count", kInteger}});
  ASSERT_EQ(wordInNewSession("items", "Count"), kInteger);  // remembered on the pooled one

  // Holding that connection makes the next ones run on a second connection;
  // once let go it is the first to be lent again.
  auto changeElsewhere = [&](const std::string &sql) {
    std::unique_ptr<Database::Lease> held = database_->acquire();
    ASSERT_NE(held, nullptr);
    ASSERT_TRUE(database_->execute(sql, &error)) << error;
  };
  changeElsewhere(
      "UPDATE __kovhost_fields__ SET type_word = 3 WHERE table_name = 'items' AND "
      "field_name = 'Count'");
  EXPECT_EQ(wordInNewSession("items", "Count"), 3u);
  changeElsewhere("ALTER TABLE items ADD COLUMN Extra INTEGER");
  EXPECT_EQ(wordInNewSession("items", "Extra"), kInteger);

  database_.reset();
  host_.setDefaultDatabase(nullptr);
  for (const char *suffix : {"", "-wal", "-shm"}) std::remove((path + suffix).c_str());
  rmdir(folder);
}

// Two handles on one record: a write through either, or a write elsewhere
// that a trigger carries over, shows in the other's reads.
TEST_F(DatabaseCachesTest, ReadsSeeEveryWriteOfTheSession) {
  use(Database::OpenInMemory());
  define("items", {{"Name", kText}});
  define("totals", {{"Count", kInteger}});
  ASSERT_TRUE(
      database_->execute("INSERT INTO totals (Count) VALUES (0);"
                         "CREATE TRIGGER count_items AFTER INSERT ON items BEGIN "
                         "UPDATE totals SET Count = Count + 1; END;"
                         "CREATE TRIGGER uncount_items AFTER DELETE ON items BEGIN "
                         "UPDATE totals SET Count = Count - 1; END"));
  ServiceCalls calls(host_);
  ASSERT_EQ(calls.begin(), 0u);
  uint32_t a = 0, b = 0, totals = 0;
  ASSERT_EQ(calls.open("items", KOV_OPEN_NORMAL, &a), 0u);
  ASSERT_EQ(calls.open("ITEMS", KOV_OPEN_NORMAL, &b), 0u);
  ASSERT_EQ(calls.open("totals", KOV_OPEN_NORMAL, &totals), 0u);
  ASSERT_EQ(calls.create(a), 0u);
  ASSERT_EQ(calls.setText(a, "Name", "first"), 0u);
  ASSERT_EQ(calls.add(a), 0u);

  ASSERT_EQ(calls.select(totals, ""), 0u);
  ASSERT_EQ(calls.first(totals), 0u);
  int32_t count = 0;
  ASSERT_EQ(calls.getSigned(totals, "Count", &count), 0u);
  EXPECT_EQ(count, 1);

  std::string name;
  for (uint32_t handle : {a, b}) {
    ASSERT_EQ(calls.select(handle, "Name='first'"), 0u);
    ASSERT_EQ(calls.first(handle), 0u);
    ASSERT_EQ(calls.getText(handle, "Name", &name), 0u);
    EXPECT_EQ(name, "first");
  }
  ASSERT_EQ(calls.setText(b, "Name", "renamed"), 0u);
  ASSERT_EQ(calls.update(b), 0u);
  ASSERT_EQ(calls.getText(a, "Name", &name), 0u);
  EXPECT_EQ(name, "renamed");

  ASSERT_EQ(calls.getSigned(totals, "Count", &count), 0u);
  ASSERT_EQ(calls.create(b), 0u);
  ASSERT_EQ(calls.setText(b, "Name", "second"), 0u);
  ASSERT_EQ(calls.add(b), 0u);
  ASSERT_EQ(calls.getSigned(totals, "Count", &count), 0u);
  EXPECT_EQ(count, 2);

  // A field added while a handle sits on a record it has read.
  ASSERT_EQ(calls.getText(a, "Name", &name), 0u);
  uint32_t define = 0;
  ASSERT_EQ(calls.open("items", KOV_OPEN_DEFINE, &define), 0u);
  ASSERT_EQ(calls.addField(define, "Later", kText), 0u);
  std::string later = "x";
  EXPECT_EQ(calls.getText(a, "Later", &later), 0u);
  EXPECT_EQ(later, "");
  ASSERT_EQ(calls.getText(a, "Name", &name), 0u);
  EXPECT_EQ(name, "renamed");

  int32_t id = 0;
  ASSERT_EQ(calls.getSigned(a, "KOVIDFIELD", &id), 0u);
  ASSERT_EQ(calls.getSigned(totals, "Count", &count), 0u);
  ASSERT_EQ(calls.remove(b, static_cast<uint32_t>(id)), 0u);
  EXPECT_EQ(calls.getText(a, "Name", &name),
            kovhost::HostResultCode(kovhost::HostResult::kNotFound));
  ASSERT_EQ(calls.getSigned(totals, "Count", &count), 0u);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(calls.end(), 0u);
}

// A trigger that rolls back ends SQLite's transaction under a statement the
// session still holds. The session must refuse what follows, and its
// connection must not go to another request before that statement is let go
// (on many threads, ThreadSanitizer sees it otherwise).
TEST(DatabaseFailureTest, ASessionThatSqliteEndsLetsGoOfItsConnectionSafely) {
  char folder[] = "/tmp/kovhost-failure-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/host.sqlite";
  for (bool inMemory : {true, false}) {
    SCOPED_TRACE(inMemory ? "in memory" : "file");
    std::string error;
    auto database = inMemory ? Database::OpenInMemory() : Database::OpenFile(path, {}, &error);
    ASSERT_NE(database, nullptr) << error;
    ASSERT_TRUE(database->defineTable("guarded", {{"Value", kInteger}}, &error)) << error;
    ASSERT_TRUE(database->execute(
        "CREATE TRIGGER refuse_odd BEFORE INSERT ON guarded WHEN NEW.Value % 2 = 1 "
        "BEGIN SELECT RAISE(ROLLBACK, 'odd'); END",
        &error))
        << error;
    kovhost::Host host;
    host.setDefaultDatabase(database);
    constexpr int kThreads = 4;
    constexpr int kSessions = 25;
    std::vector<int> wrong(kThreads, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&, i] {
        for (int s = 0; s < kSessions; ++s) {
          ServiceCalls calls(host);
          uint32_t t = 0;
          const int32_t value = i * kSessions + s;
          if (calls.begin() != 0 || calls.open("guarded", KOV_OPEN_NORMAL, &t) != 0 ||
              calls.create(t) != 0 || calls.setSigned(t, "Value", value) != 0) {
            ++wrong[i];
            continue;
          }
          const uint32_t added = calls.add(t);
          if (value % 2 == 0) {
            if (added != 0 || calls.end() != 0) ++wrong[i];
            continue;
          }
          // Refused, and the session is over. The pause lets other threads
          // take the connection before this one synchronises with them again.
          if (added != kovhost::HostResultCode(kovhost::HostResult::kDatabaseError) ||
              calls.create(t) != kovhost::HostResultCode(kovhost::HostResult::kNoSession)) {
            ++wrong[i];
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
          if (calls.begin() != 0 || calls.end() != 0) ++wrong[i];
        }
      });
    }
    for (std::thread &thread : threads) thread.join();
    for (int i = 0; i < kThreads; ++i) EXPECT_EQ(wrong[i], 0) << "thread " << i;
    std::vector<kovhost::ResultRow> rows;
    ASSERT_TRUE(database->query("SELECT count(*), sum(Value % 2) FROM guarded", &rows));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], std::to_string(kThreads * kSessions / 2));
    EXPECT_EQ(rows[0][1], "0");
  }
  for (const char *suffix : {"", "-wal", "-shm"}) std::remove((path + suffix).c_str());
  rmdir(folder);
}

// Two hosts on one database (two processes on one SQLite file, or two
// kovhost processes on one PostgreSQL): a field or a table one of them
// makes reaches the schemas the other remembers, on both engines.
class SharedDatabaseTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam() == "postgresql") {
      const std::string address = kovtest::FreshPostgresAddress();
      if (address.empty()) GTEST_SKIP() << kovtest::PostgresUnavailable();
      first_ = kovhost::PostgresDatabase::Open(address);
      second_ = kovhost::PostgresDatabase::Open(address);
    } else {
      char folder[] = "/tmp/kovhost-shared-XXXXXX";
      ASSERT_NE(mkdtemp(folder), nullptr);
      folder_ = folder;
      first_ = Database::OpenFile(folder_ + "/host.sqlite");
      second_ = Database::OpenFile(folder_ + "/host.sqlite");
    }
    ASSERT_NE(first_, nullptr);
    ASSERT_NE(second_, nullptr);
    host_.setDefaultDatabase(first_);
  }

  void TearDown() override {
    first_.reset();
    second_.reset();
    if (!folder_.empty()) {
      for (const char *suffix : {"", "-wal", "-shm"}) {
        std::remove((folder_ + "/host.sqlite" + suffix).c_str());
      }
      rmdir(folder_.c_str());
    }
  }

  // The field's word as a new session of the first host sees it; 0 when the
  // field (or the table) is unknown.
  uint32_t wordSeenByFirst(const std::string &table, const std::string &field) {
    ServiceCalls calls(host_);
    EXPECT_EQ(calls.begin(), 0u);
    uint32_t t = 0;
    uint32_t word = 0;
    if (calls.open(table, KOV_OPEN_NORMAL, &t) != 0 || calls.fieldInfo(t, field, &word) != 0) {
      word = 0;
    }
    EXPECT_EQ(calls.end(), 0u);
    return word;
  }

  std::shared_ptr<kovhost::HostDatabase> first_;
  std::shared_ptr<kovhost::HostDatabase> second_;
  kovhost::Host host_;
  std::string folder_;
};

INSTANTIATE_TEST_SUITE_P(Engines, SharedDatabaseTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto &info) { return info.param; });

TEST_P(SharedDatabaseTest, WhatAnotherHostDefinesReachesTheSchemasThisOneRemembers) {
  ASSERT_TRUE(first_->defineTable("items", {{"Name", kText}}));
  ASSERT_EQ(wordSeenByFirst("items", "Name"), kText);  // remembered now
  ASSERT_EQ(wordSeenByFirst("orders", "Total"), 0u);

  ASSERT_TRUE(second_->defineTable("items", {{"Count", kInteger}}));
  ASSERT_TRUE(second_->defineTable("orders", {{"Total", kMemo}}));
  EXPECT_EQ(wordSeenByFirst("items", "Count"), kInteger);
  EXPECT_EQ(wordSeenByFirst("orders", "Total"), kMemo);

  // And the first host writes the new field at once.
  ServiceCalls calls(host_);
  ASSERT_EQ(calls.begin(), 0u);
  uint32_t t = 0;
  ASSERT_EQ(calls.open("items", KOV_OPEN_NORMAL, &t), 0u);
  ASSERT_EQ(calls.create(t), 0u);
  ASSERT_EQ(calls.setSigned(t, "Count", 3), 0u);
  ASSERT_EQ(calls.add(t), 0u);
  ASSERT_EQ(calls.end(), 0u);
  std::vector<kovhost::ResultRow> rows;
  ASSERT_TRUE(second_->query("SELECT \"Count\" FROM \"items\"", &rows));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0].value_or(""), "3");
}

}  // namespace
