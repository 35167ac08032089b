// The tag parameter readers' error page for a missing required parameter.
#include <gtest/gtest.h>

#include <string>

#include "kov/module.h"
#include "support/module_harness.h"

namespace {

using kovtest::ModuleHarness;

TEST(TagParametersTest, MissingRequiredParameterPage) {
  ModuleHarness harness;
  kovtest::RunResult shown = harness.runTag("kovbuyme", {{"name", "Mug"}, {"price", "1"}});
  EXPECT_EQ(shown.code, KOV_RESULT_MISSING_PARAMETER);
  EXPECT_EQ(shown.output, "");
  ASSERT_EQ(shown.errorPages.size(), 1u);
  // The host names the tag as it was registered, whatever the page wrote.
  EXPECT_EQ(
      shown.errorPages[0].message,
      "An &lt;kovBuyMe&gt; tag was found but it is missing its &quot;productID&quot; parameter.");
  EXPECT_EQ(shown.errorPages[0].suggestion,
            "Check the &lt;kovBuyMe&gt; tag to see if the &quot;productID&quot; parameter is "
            "missing or misspelled.");
  // Present but empty is not missing.
  EXPECT_EQ(harness.runTag("kovBuyMe", {{"productID", ""}, {"name", "Mug"}, {"price", "1"}}).code,
            0u);
}

}  // namespace
