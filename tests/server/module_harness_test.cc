// The harness drives the real module: "MIni" through the host core registers
// it, and runs come back with the module's result and what it recorded.
#include "support/module_harness.h"

#include <gtest/gtest.h>

#include "core/host_allocator.h"
#include "kov/module.h"

namespace {

TEST(ModuleHarnessTest, InitializesTheModuleAndRecordsItsRegistration) {
  kovtest::ModuleHarness harness;
  ASSERT_EQ(harness.initializeResult(), 0u);
  kovhost::RegistrationSnapshot record = harness.host().registration().snapshot();
  EXPECT_FALSE(record.moduleName.empty());
  EXPECT_FALSE(record.tags.empty());
  EXPECT_TRUE(harness.host().registration().findTag("kovBuyMe").has_value());
}

TEST(ModuleHarnessTest, RefusedTagRegistrationFailsInitialisation) {
  kovtest::ModuleHarness harness(false);
  harness.host().faults().refuseTagRegistration("kovBuyMe");
  EXPECT_NE(harness.host().initialize(), 0u);
}

TEST(ModuleHarnessTest, RunsReportTheModulesResult) {
  kovtest::ModuleHarness harness;
  ASSERT_EQ(harness.initializeResult(), 0u);
  kovtest::RunResult unknownTag = harness.runTag("kovNoSuchTag");
  EXPECT_EQ(unknownTag.code, 0u);
  EXPECT_EQ(unknownTag.output, "");
  EXPECT_TRUE(unknownTag.errorPages.empty());
  kovhost::HostRequest request = harness.page();
  EXPECT_EQ(harness.run(KOV_FOURCC('X', 'y', 'z', 'w'), request).code, KOV_RESULT_UNKNOWN_SELECTOR);
}

}  // namespace
