// A test host for the module: a kovhost::Host over a fresh in-memory
// database (or a fresh PostgreSQL schema with KOV_TEST_ENGINE=postgresql),
// wired to the statically linked ProcessKOVRequest and initialised. On a
// PostgreSQL run without a PostgreSQL the test is skipped.
//
//   kovtest::ModuleHarness harness;
//   ASSERT_EQ(harness.initializeResult(), 0u);
//   harness.page().cookies = {{"kovToken", "abc"}};
//   kovtest::RunResult shown = harness.runTag("kovShoppingBasket", {{"handle", "shop"}}, body);
//   auto rows = harness.query("SELECT \"Token\" FROM \"__KOVDB__SB_Data__\" WHERE \"UniqueID\" =
//   ?1",
//                             {id});
//
// Every run starts from a copy of page(), so what a test puts there (cookies,
// CGI variables, site texts, region key, posted form fields) holds for every
// later run; what a run records comes back in its RunResult.
#ifndef KOV_TESTS_SUPPORT_MODULE_HARNESS_H
#define KOV_TESTS_SUPPORT_MODULE_HARNESS_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/host.h"
#include "core/host_request.h"
#include "core/sqlite/sqlite_database.h"

namespace kovtest {

// A fresh, empty database of the engine the tests run on (another data
// source beside the harness's default one, say). Without a PostgreSQL the
// current test is skipped, and a PostgreSQL that refuses the fresh schema
// fails it; either way an SQLite database stands in, so nothing crashes.
std::shared_ptr<kovhost::HostDatabase> FreshTestDatabase();

struct RunResult {
  uint32_t code = 0;
  std::string output;
  std::vector<kovhost::ErrorPage> errorPages;
  std::map<std::string, std::string> pageVariables;
  kovhost::NameValueList headers;
  std::vector<std::string> logNotes;  // the operator's log lines the module sent
};

class ModuleHarness {
 public:
  // Sends "MIni"; its result is initializeResult(). With `initialize` false
  // the test sends it itself (host().initialize()), for example after setting
  // faults for the registration.
  explicit ModuleHarness(bool initialize = true);
  // Sends "MTrm" when "MIni" was sent.
  ~ModuleHarness();
  ModuleHarness(const ModuleHarness &) = delete;
  ModuleHarness &operator=(const ModuleHarness &) = delete;

  [[nodiscard]] uint32_t initializeResult() const { return initializeResult_; }
  kovhost::Host &host() { return host_; }
  std::shared_ptr<kovhost::HostDatabase> database() { return database_; }
  // The request every run starts from.
  kovhost::HostRequest &page() { return page_; }

  // One "MTag" request for the tag (parameters in tag order, repeatable).
  RunResult runTag(const std::string &tagName, const kovhost::NameValueList &parameters = {},
                   const std::string &body = {}, const kovhost::NameValueList &formArguments = {});
  // One "MAct" request for the action.
  RunResult runAction(const std::string &actionName,
                      const kovhost::NameValueList &pageArguments = {},
                      const kovhost::NameValueList &formArguments = {});
  // Any request, on a request the test built. Tags of one page may share a
  // request: the result holds the output, error pages and headers this run
  // added, and every page variable the request holds afterwards.
  RunResult run(uint32_t selector, kovhost::HostRequest &request);

  // Raw SQL on the database, for seeding and inspection, with ?1, ?2 ...
  // bound to `parameters` (support/database_inspection.h has what differs
  // between the engines). Must not be used while a run is in progress on
  // the same thread. A failing statement fails the current test.
  std::vector<kovhost::ResultRow> query(const std::string &sql,
                                        const std::vector<std::string> &parameters = {});
  // Without parameters `sql` may be several statements.
  void execute(const std::string &sql, const std::vector<std::string> &parameters = {});

 private:
  std::shared_ptr<kovhost::HostDatabase> database_;
  kovhost::Host host_;
  kovhost::HostRequest page_;
  bool initialized_ = false;
  uint32_t initializeResult_ = 0;
};

}  // namespace kovtest

#endif  // KOV_TESTS_SUPPORT_MODULE_HARNESS_H
