// After "MTrm" the module needs nothing of the host: a host whose allocator
// is gone once the module is terminated (a language runtime that has shut
// down, an arena it unmapped) still exits cleanly, however much module-wide
// state the requests before built (action names, the rule cache, the token
// generator, the line template's patterns, the cipher's generator).
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "core/host_allocator.h"
#include "kov/module.h"
#include "support/database_inspection.h"
#include "support/module_harness.h"

namespace {

constexpr char kChildVariable[] = "KOV_TEST_TERMINATION_CHILD";
// A shop whose configuration table was made by plain SQL, before the module.
void SetUpShop(kovtest::ModuleHarness &harness) {
  std::string error;
  ASSERT_TRUE(kovtest::CreatePlainTable(
      *harness.database(), "__KOVDB__SB_Configs__",
      {{"SB Handle", "text"}, {"Name", "integer"}, {"Value", "text"}}, &error))
      << error;
  harness.execute(
      "INSERT INTO \"__KOVDB__SB_Configs__\" (\"SB Handle\", \"Name\", \"Value\") VALUES"
      " ('shop', 7000, 'shop'), ('shop', 7001, 'Cookie')");
}

std::string InputName(const std::string &output) {
  std::smatch match;
  return std::regex_search(output, match, std::regex("name=\"([^\"]+)\"")) ? match[1].str() : "";
}

// Every kind of request the module serves, each building what it keeps.
void ServeOneOfEverything(kovtest::ModuleHarness &harness) {
  SetUpShop(harness);
  kovtest::RunResult product =
      harness.runTag("kovBuyMe", {{"productID", "P1"}, {"price", "10"}, {"priceRule", "half"}});
  ASSERT_EQ(product.code, 0u);
  const std::string input = InputName(product.output);
  ASSERT_FALSE(input.empty()) << product.output;
  const std::string line = "[&kovDBFieldProductID;|&kovSBItemTotal;|&kovSBDeleteTrashcan;]";

  // No cookie yet: the shared generator makes the visitor's token.
  kovtest::RunResult first =
      harness.runTag("kovShoppingBasket", {{"handle", "shop"}}, line, {{input, "2"}});
  ASSERT_EQ(first.code, KOV_RESULT_UNDEFINED_RULE) << first.output;
  ASSERT_FALSE(first.headers.empty());
  const std::string cookie = first.headers[0].value;
  const std::string token = cookie.substr(9, cookie.find(';') - 9);
  harness.page().cookies = {{"kovToken", token}};
  harness.execute(
      "INSERT INTO \"__KOVDB__SB_Price_Rules__\" (\"Name\", \"SegmentCount\", \"Scope\", "
      "\"StartValue\", \"EndValue\", \"PriceBreak\", \"Scale\", \"Step\", \"Scheme\") "
      "VALUES ('half', 1, 'item', '1', '0', '50', 'percent', '1', 'quantity')");
  for (int i = 0; i < 2; ++i) {  // the second reads the rule from the cache
    kovtest::RunResult basket = harness.runTag("kovShoppingBasket", {{"handle", "shop"}}, line);
    EXPECT_EQ(basket.code, 0u) << basket.output;
    EXPECT_NE(basket.output.find("[P1|10.00|"), std::string::npos) << basket.output;
  }

  EXPECT_EQ(harness.runAction("ShoppingBasketConfigs", {{"handle", "shop"}}).code, 0u);
  const kovhost::NameValueList list = {{"kovToken", token}};
  EXPECT_EQ(harness.runAction("SBBuildConfirmOrderProductList", list, {{"template", line}}).code,
            0u);
  EXPECT_EQ(harness.runAction("SBBuildSendOrderProductList", list, {{"template", line}}).code, 0u);
  // The checkout tags reach for a basket server that is not there.
  harness.runTag("kovCollectUserInfo",
                 {{"handle", "shop"}, {"shoppingBasketURL", "http://127.0.0.1:9/"}});
  harness.runTag("kovShoppingBasket", {{"mode", "admin"}});
  kovhost::HostRequest editor = harness.page();
  harness.run(KOV_REQUEST_GET_REGION_PROPERTIES, editor);
  kovhost::HostRequest save = harness.page();
  save.formArguments = {{"kovBuyMe", "yes"}};
  harness.run(KOV_REQUEST_SET_REGION_PROPERTIES, save);
}

// The host: the shared library loaded as any host loads it, its blocks from
// an arena that goes away after "MTrm". Run in a process of its own by the
// next test; the process exit runs the library's destructors.
TEST(ModuleTermination, HostWithoutItsAllocatorAfterTerminate) {
  if (std::getenv(kChildVariable) == nullptr) GTEST_SKIP() << "run by the next test";
  kovhost::UseHostArena(size_t{1} << 30);
  void *library = dlopen(KOV_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto entry = reinterpret_cast<kovhost::Host::ModuleEntry>(dlsym(library, "ProcessKOVRequest"));
  ASSERT_NE(entry, nullptr);

  kovtest::ModuleHarness harness(false);
  harness.host().setModuleEntry(entry);
  ASSERT_EQ(harness.host().initialize(), 0u);
  ServeOneOfEverything(harness);
  ASSERT_FALSE(testing::Test::HasFailure());
  EXPECT_EQ(harness.host().terminate(), 0u);
  // Whatever the module keeps from here on is its own.
  EXPECT_EQ(kovhost::HostAllocatorLiveBlocks(), 0);
  kovhost::CloseHostArena();
}

std::string OwnExecutable() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

TEST(ModuleTermination, AHostWhoseAllocatorIsGoneExitsCleanly) {
  if (std::getenv(kChildVariable) != nullptr) GTEST_SKIP() << "child run";
  const std::string command =
      std::string(kChildVariable) + "=1 '" + OwnExecutable() +
      "' --gtest_filter=ModuleTermination.HostWithoutItsAllocatorAfterTerminate"
      " 2>&1";
  FILE *pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  const int status = pclose(pipe);
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status) << "\n" << output;
  EXPECT_EQ(WEXITSTATUS(status), 0) << output;
  EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

}  // namespace
