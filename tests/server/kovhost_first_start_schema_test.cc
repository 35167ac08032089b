// The demo's first-start script makes the module's five tables exactly as
// the module itself defines them: one host starts the demo shop with its
// script, another without it, where the module defines its tables as it
// serves the basket page and the admin screen; both databases must then
// hold the same fields with the same type words, in columns of the same
// declared types. Runs on SQLite and, with KOV_TEST_ENGINE=postgresql, on
// PostgreSQL against the checked-in first-start.postgresql.sql.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "core/host_database.h"
#include "core/postgres/postgres_database.h"
#include "core/sqlite/sqlite_database.h"
#include "kovhost_process.h"

namespace {

using kovtest::KovhostProcess;

const char *const kModuleTables[] = {"__KOVDB__SB_Data__", "__KOVDB__SB_Configs__",
                                     "__KOVDB__SB_Price_Rules__", "__KOVDB__SB_Ship_Rules__",
                                     "__KOVDB__SB_Tax_Rules__"};

// field name -> "type word | declared column type"
using TableShape = std::map<std::string, std::string>;

void CopyDemoSite(KovhostProcess &server, bool withFirstStart) {
  std::filesystem::copy(
      KOV_SOURCE_DIR "/site", server.site(),
      std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
  if (!withFirstStart) {
    std::filesystem::remove(server.site() / "setup/first-start.sql");
    std::filesystem::remove(server.site() / "setup/first-start.postgresql.sql");
  }
}

std::shared_ptr<kovhost::HostDatabase> OpenDatabase(KovhostProcess &server) {
  std::string error;
  std::shared_ptr<kovhost::HostDatabase> database;
  if (KovhostProcess::onPostgres()) {
    database = kovhost::PostgresDatabase::Open(server.databaseAddress(), {}, &error);
  } else {
    database = kovhost::Database::OpenFile(server.databaseAddress(), {}, &error);
  }
  EXPECT_NE(database, nullptr) << error;
  return database;
}

TableShape ShapeOf(kovhost::HostDatabase &database, const std::string &table) {
  TableShape shape;
  std::string error;
  std::vector<kovhost::ResultRow> rows;
  EXPECT_TRUE(
      database.run("SELECT field_name, type_word FROM \"__kovhost_fields__\""
                   " WHERE lower(table_name) = lower(?1)",
                   {table}, &rows, &error))
      << error;
  for (const kovhost::ResultRow &row : rows) {
    shape[row.at(0).value_or("")] = row.at(1).value_or("") + " |";
  }
  const std::string columns =
      KovhostProcess::onPostgres()
          ? "SELECT column_name, data_type || ' ' || coalesce(collation_name, '')"
            " FROM information_schema.columns"
            " WHERE table_schema = current_schema() AND table_name = ?1"
          : "SELECT name, type FROM pragma_table_info(?1)";
  EXPECT_TRUE(database.run(columns, {table}, &rows, &error)) << error;
  EXPECT_FALSE(rows.empty()) << "no table " << table;
  for (const kovhost::ResultRow &row : rows) {
    shape[row.at(0).value_or("")] += " " + row.at(1).value_or("");
  }
  return shape;
}

TEST(DemoFirstStart, MakesTheModuleTablesAsTheModuleDefinesThem) {
  KovhostProcess scripted;
  CopyDemoSite(scripted, true);
  ASSERT_TRUE(scripted.start());
  EXPECT_EQ(scripted.stop(), 0) << scripted.errors();

  KovhostProcess defined;
  CopyDemoSite(defined, false);
  ASSERT_TRUE(defined.start());
  httplib::Result basket = defined.client().Get("/basket.html");
  ASSERT_TRUE(basket);
  EXPECT_EQ(basket->status, 200) << basket->body;
  httplib::Client admin = defined.client();
  admin.set_basic_auth("admin", defined.adminPassword().c_str());
  httplib::Result screen = admin.Get("/admin/index.html");
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->status, 200) << screen->body;
  EXPECT_EQ(defined.stop(), 0) << defined.errors();

  auto fromScript = OpenDatabase(scripted);
  auto fromModule = OpenDatabase(defined);
  ASSERT_TRUE(fromScript && fromModule);
  for (const char *table : kModuleTables) {
    SCOPED_TRACE(table);
    const TableShape made = ShapeOf(*fromModule, table);
    EXPECT_FALSE(made.empty());
    EXPECT_EQ(ShapeOf(*fromScript, table), made);
  }
}

}  // namespace
