#include "support/module_harness.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <optional>

#include "kov/module.h"
#include "support/test_postgres.h"

namespace kovtest {

namespace {

bool PostgresRun() {
  const char *engine = std::getenv("KOV_TEST_ENGINE");
  return engine != nullptr && std::string(engine) == "postgresql";
}

// A PostgreSQL run where there is no PostgreSQL skips the test, as the host
// core's tests of both engines do, rather than passing on SQLite. Made
// while the test's fixture is built, the skip keeps its body from running;
// a harness of the body itself runs on SQLite with the test marked skipped.
void SkipWithoutPostgres() { GTEST_SKIP() << PostgresUnavailable(); }

}  // namespace

// KOV_TEST_ENGINE=postgresql runs the module's tests on a schema of their own
// in the test PostgreSQL; otherwise they run on SQLite in memory.
std::shared_ptr<kovhost::HostDatabase> FreshTestDatabase() {
  if (PostgresRun()) {
    if (TestPostgresAddress().empty()) {
      SkipWithoutPostgres();
    } else if (std::shared_ptr<kovhost::HostDatabase> database = FreshPostgresDatabase()) {
      return database;
    } else {
      ADD_FAILURE() << PostgresUnavailable();
    }
  }
  return kovhost::Database::OpenInMemory();
}

ModuleHarness::ModuleHarness(bool initialize)
    : database_(FreshTestDatabase()), host_(&ProcessKOVRequest) {
  host_.setDefaultDatabase(database_);
  if (initialize) {
    initialized_ = true;
    initializeResult_ = host_.initialize();
  }
}

ModuleHarness::~ModuleHarness() {
  if (initialized_) {
    EXPECT_EQ(host_.terminate(), 0u);
  }
}

RunResult ModuleHarness::run(uint32_t selector, kovhost::HostRequest &request) {
  const size_t outputBefore = request.output.size();
  const size_t errorsBefore = request.errorPages.size();
  const size_t headersBefore = request.responseHeaders.size();
  const size_t notesBefore = request.logNotes.size();
  RunResult result;
  result.code = host_.process(selector, request);
  result.output = request.output.substr(outputBefore);
  result.errorPages.assign(request.errorPages.begin() + static_cast<std::ptrdiff_t>(errorsBefore),
                           request.errorPages.end());
  result.pageVariables = request.pageVariables;
  result.headers.assign(
      request.responseHeaders.begin() + static_cast<std::ptrdiff_t>(headersBefore),
      request.responseHeaders.end());
  result.logNotes.assign(request.logNotes.begin() + static_cast<std::ptrdiff_t>(notesBefore),
                         request.logNotes.end());
  return result;
}

RunResult ModuleHarness::runTag(const std::string &tagName,
                                const kovhost::NameValueList &parameters, const std::string &body,
                                const kovhost::NameValueList &formArguments) {
  kovhost::HostRequest request = page_;
  request.uniqueId = kovhost::NextRequestId();
  // A host finds tags without regard to case and names them as registered,
  // whatever the page wrote.
  std::optional<kovhost::RegisteredTag> registered = host_.registration().findTag(tagName);
  request.tagName = registered ? registered->name : tagName;
  request.tagParameters = parameters;
  request.tagBody = body;
  if (!formArguments.empty()) request.formArguments = formArguments;
  return run(KOV_REQUEST_TAG, request);
}

RunResult ModuleHarness::runAction(const std::string &actionName,
                                   const kovhost::NameValueList &pageArguments,
                                   const kovhost::NameValueList &formArguments) {
  kovhost::HostRequest request = page_;
  request.uniqueId = kovhost::NextRequestId();
  request.actionName = actionName;
  if (!pageArguments.empty()) request.pageArguments = pageArguments;
  if (!formArguments.empty()) request.formArguments = formArguments;
  return run(KOV_REQUEST_ACTION, request);
}

std::vector<kovhost::ResultRow> ModuleHarness::query(const std::string &sql,
                                                     const std::vector<std::string> &parameters) {
  std::vector<kovhost::ResultRow> rows;
  std::string error;
  // A kept statement would fail on PostgreSQL once a table it reads whole
  // gains a field, so only statements with parameters are kept.
  const bool done = parameters.empty() ? database_->query(sql, &rows, &error)
                                       : database_->run(sql, parameters, &rows, &error);
  EXPECT_TRUE(done) << sql << ": " << error;
  return rows;
}

void ModuleHarness::execute(const std::string &sql, const std::vector<std::string> &parameters) {
  std::string error;
  const bool done = parameters.empty() ? database_->execute(sql, &error)
                                       : database_->run(sql, parameters, nullptr, &error);
  EXPECT_TRUE(done) << sql << ": " << error;
}

}  // namespace kovtest
