// The module's part of the host's region editor: the form and what storing
// the posted form does.
#include <gtest/gtest.h>

#include <string>

#include "kov/module.h"
#include "support/module_harness.h"

namespace {

using kovtest::ModuleHarness;

// Each row starts with its line break, so rows can be joined without a separator.
std::string editorRow(const std::string &a, const std::string &b, const std::string &c) {
  return "\r\n<tr><td width=\"33%\">" + a + "</td><td width=\"33%\">" + b +
         "</td><td width=\"33%\">" + c + "</td></tr>";
}

// The label after the box repeats the field name.
std::string box(const std::string &name, bool checked) {
  return "<input type=\"checkbox\" name=\"" + name + "\" value=\"yes\"" +
         (checked ? " CHECKED" : "") + ">" + name;
}

// Covers three states: "no" and "Yes" leave the box empty, while the three tags with no stored
// property appear ticked.
TEST(RegionEditorTest, FormTextWithOneTagOff) {
  ModuleHarness harness;
  ASSERT_TRUE(harness.host().regionStore()->set("", "kovSendOrder", "no"));
  // Only exactly "yes" is ticked.
  ASSERT_TRUE(harness.host().regionStore()->set("", "kovBuyMe", "Yes"));
  kovhost::HostRequest request = harness.page();
  kovtest::RunResult form = harness.run(KOV_REQUEST_GET_REGION_PROPERTIES, request);
  EXPECT_EQ(form.code, 0u);
  // Five tags fill two rows of three cells, so the last cell holds a non-breaking space. The text
  // is compared whole, so any change to the markup has to be made here too.
  std::string expected =
      "<table width=\"100%\" border=\"2\" cellspacing=\"1\" cellpadding=\"4\" align=\"center\">"
      "\r\n<tr>\r\n<td>"
      "\r\n<table width=\"95%\" border=\"0\" cellspacing=\"0\" cellpadding=\"1\" align=\"center\">"
      "\r\n<tr><td colspan=\"3\">Deselect any KOV tags that should be disabled for this "
      "region.<br><br></td></tr>" +
      editorRow(box("kovBuyMe", false), box("kovCollectUserInfo", true),
                box("kovConfirmOrder", true)) +
      editorRow(box("kovSendOrder", false), box("kovShoppingBasket", true), "&nbsp;") +
      "\r\n</table>\r\n</td>\r\n</tr>\r\n</table>";
  EXPECT_EQ(form.output, expected);
}

TEST(RegionEditorTest, StoringTurnsUntickedTagsOff) {
  ModuleHarness harness;
  auto store = harness.host().regionStore();
  // Starts disabled, so that the tick has something to undo.
  ASSERT_TRUE(store->set("", "kovBuyMe", "no"));
  kovhost::HostRequest request = harness.page();
  // Browsers post only ticked boxes, so the four names left out count as unticked.
  request.formArguments = {{"kovBuyMe", "yes"}};
  EXPECT_EQ(harness.run(KOV_REQUEST_SET_REGION_PROPERTIES, request).code, 0u);
  // Ticking removes the property instead of storing "yes"; with none stored, the form shows the
  // tag ticked.
  EXPECT_FALSE(store->get("", "kovBuyMe").has_value());
  for (const char *tag :
       {"kovCollectUserInfo", "kovConfirmOrder", "kovSendOrder", "kovShoppingBasket"}) {
    // The fallback makes a property that was never stored fail with a readable word.
    EXPECT_EQ(store->get("", tag).value_or("absent"), "no") << tag;
  }
}

}  // namespace
