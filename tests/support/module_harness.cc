#include "support/module_harness.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <optional>

#include "kov/module.h"
#include "support/test_postgres.h"

namespace kovtest {

namespace {

// KOV_TEST_ENGINE=postgresql runs the module's tests on a schema of their own
// in the test PostgreSQL; otherwise they run on SQLite in memory.
std::shared_ptr<kovhost::HostDatabase> TestDatabase() {
  const char *engine = std::getenv("KOV_TEST_ENGINE");
  if (engine != nullptr && std::string(engine) == "postgresql") {
    std::shared_ptr<kovhost::HostDatabase> database = FreshPostgresDatabase();
    if (database == nullptr) ADD_FAILURE() << PostgresUnavailable();
    return database;
  }
  return kovhost::Database::OpenInMemory();
}

}  // namespace

ModuleHarness::ModuleHarness(bool initialize)
    : database_(TestDatabase()), host_(&ProcessKOVRequest) {
  host_.setDefaultDatabase(database_);
  if (initialize) {
    initialized_ = true;
    initializeResult_ = host_.initialize();
  }
}

ModuleHarness::~ModuleHarness() {
  if (initialized_) host_.terminate();
}

RunResult ModuleHarness::run(uint32_t selector, kovhost::HostRequest &request) {
  const size_t outputBefore = request.output.size();
  const size_t errorsBefore = request.errorPages.size();
  const size_t headersBefore = request.responseHeaders.size();
  RunResult result;
  result.code = host_.process(selector, request);
  result.output = request.output.substr(outputBefore);
  result.errorPages.assign(request.errorPages.begin() + static_cast<std::ptrdiff_t>(errorsBefore),
                           request.errorPages.end());
  result.pageVariables = request.pageVariables;
  result.headers.assign(
      request.responseHeaders.begin() + static_cast<std::ptrdiff_t>(headersBefore),
      request.responseHeaders.end());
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

std::vector<kovhost::ResultRow> ModuleHarness::query(const std::string &sql) {
  std::vector<kovhost::ResultRow> rows;
  std::string error;
  EXPECT_TRUE(database_->query(sql, &rows, &error)) << sql << ": " << error;
  return rows;
}

void ModuleHarness::execute(const std::string &sql) {
  std::string error;
  EXPECT_TRUE(database_->execute(sql, &error)) << sql << ": " << error;
}

}  // namespace kovtest
