/*
 * Finds or starts a PostgreSQL server for the test process and gives out databases on it, each in
 * a schema of its own. FreshPostgresDatabase builds on FreshPostgresAddress, which builds on the
 * server address that Resolve settles once per process. Failures come back as an empty address or
 * a null pointer, with a reason kept in why for PostgresUnavailable.
 */
#include "support/test_postgres.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#ifndef KOV_SOURCE_DIR
#define KOV_SOURCE_DIR "."
#endif
#ifndef KOV_BINARY_DIR
#define KOV_BINARY_DIR "."
#endif

namespace kovtest {
namespace {

std::string ReadLine(const std::string &path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

std::string ownFolder;
std::string why;

void StopOwn() {
  if (ownFolder.empty()) return;
  const std::string command = std::string(KOV_SOURCE_DIR) + "/tools/test-postgres.sh stop " +
                              ownFolder + " >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) {
  }
}

// Takes KOV_TEST_POSTGRES first and returns it without connecting, then the address file in the
// build folder if a connection succeeds, and at last starts a server in a folder named after the
// process id.
std::string Resolve() {
  if (const char *given = std::getenv("KOV_TEST_POSTGRES"); given != nullptr && *given != '\0') {
    return given;
  }
  const std::string fixture = ReadLine(std::string(KOV_BINARY_DIR) + "/test-postgres.address");
  if (!fixture.empty()) {
    std::string error;
    if (kovhost::PgConnection::Open(fixture, 1000, &error) != nullptr) return fixture;
  }
  ownFolder = "/tmp/kovhost-test-pg." + std::to_string(getpid());
  const std::string command = std::string(KOV_SOURCE_DIR) + "/tools/test-postgres.sh start " +
                              ownFolder + " >" + ownFolder + ".log 2>&1";
  if (std::system(command.c_str()) != 0) {
    why = "cannot start PostgreSQL: " + ReadLine(ownFolder + ".log");
    std::remove((ownFolder + ".log").c_str());
    ownFolder.clear();
    return "";
  }
  std::remove((ownFolder + ".log").c_str());
  // Registered after a successful start, so a server given from outside is left running.
  std::atexit(StopOwn);
  return ReadLine(ownFolder + "/address");
}

}  // namespace

std::string TestPostgresAddress() {
  static std::once_flag once;
  static std::string address;
  std::call_once(once, [] { address = Resolve(); });
  return address;
}

std::string PostgresUnavailable() { return why.empty() ? "no PostgreSQL for the tests" : why; }

std::string FreshPostgresAddress() {
  const std::string base = TestPostgresAddress();
  if (base.empty()) return "";
  static std::atomic<int> counter{0};
  // Process id plus counter, as in t4711_0 and t4711_1, keeps parallel test processes apart; the
  // DROP below clears a schema left under a reused id.
  const std::string schema = "t" + std::to_string(getpid()) + "_" + std::to_string(counter++);
  std::string error;
  auto admin = kovhost::PgConnection::Open(base, 10000, &error);
  if (admin == nullptr ||
      !admin->execute("DROP SCHEMA IF EXISTS " + schema + " CASCADE; CREATE SCHEMA " + schema,
                      &error)) {
    why = "cannot make a schema: " + error;
    return "";
  }
  // %3D is an encoded equals sign. The option makes unqualified table names resolve in the new
  // schema on connections opened with this address.
  return base + (base.find('?') == std::string::npos ? "?" : "&") + "options=-csearch_path%3D" +
         schema;
}

std::shared_ptr<kovhost::PostgresDatabase> FreshPostgresDatabase() {
  const std::string address = FreshPostgresAddress();
  if (address.empty()) return nullptr;
  std::string error;
  auto database = kovhost::PostgresDatabase::Open(address, {}, &error);
  if (database == nullptr) why = "cannot open " + address + ": " + error;
  return database;
}

}  // namespace kovtest
