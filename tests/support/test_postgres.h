// The PostgreSQL the tests run against. A test run started by ctest has one
// already (the test-postgres fixture: tools/test-postgres.sh, stopped when
// the run ends, failed or not), whose address it finds in
// KOV_BINARY_DIR/test-postgres.address, or KOV_TEST_POSTGRES names one. A
// test binary run by hand starts one for itself, stopped at exit.
//
//   std::shared_ptr<kovhost::PostgresDatabase> database = kovtest::FreshPostgresDatabase();
//   if (database == nullptr) GTEST_SKIP() << kovtest::PostgresUnavailable();
#ifndef KOV_TESTS_SUPPORT_TEST_POSTGRES_H
#define KOV_TESTS_SUPPORT_TEST_POSTGRES_H

#include <memory>
#include <string>

#include "core/postgres/postgres_database.h"

namespace kovtest {

// The test database's address (a libpq URI), or empty when there is none.
std::string TestPostgresAddress();
// Why there is none.
std::string PostgresUnavailable();
// An address of a schema of its own in the test database (so tests do not
// see each other's tables), made now.
std::string FreshPostgresAddress();
// The host database on such a fresh schema; null when PostgreSQL is missing.
std::shared_ptr<kovhost::PostgresDatabase> FreshPostgresDatabase();

}  // namespace kovtest

#endif  // KOV_TESTS_SUPPORT_TEST_POSTGRES_H
