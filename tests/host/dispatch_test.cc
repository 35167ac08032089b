// Registration, dispatch and region properties through ProcessKOVRequest.
#include <gtest/gtest.h>

#include <string>

#include "abi/registration.h"
#include "core/host_allocator.h"
#include "host/action_names.h"
#include "kov/module.h"
#include "shop/product_list_actions.h"
#include "store/configs_action.h"
#include "support/module_harness.h"

namespace {

using kovtest::ModuleHarness;

// A complete set for kovBuyMe, shared by the tests that need the tag to succeed. Dropping
// productID would turn the result into KOV_RESULT_MISSING_PARAMETER.
const kovhost::NameValueList kBuyMeParameters = {
    {"productID", "P1"}, {"name", "Mug"}, {"price", "4.50"}};

TEST(RegistrationTest, RegistersEverythingInOrder) {
  ModuleHarness harness;
  ASSERT_EQ(harness.initializeResult(), 0u);
  kovhost::RegistrationSnapshot r = harness.host().registration().snapshot();
  EXPECT_EQ(r.moduleName, "Shopping Basket Module");
  EXPECT_EQ(r.moduleVersion, kKOVModuleVersion);
  EXPECT_EQ(r.moduleAuthor, "Quillfen Software, Inc.");
  EXPECT_EQ(r.versionTracker, kKOVVersionTrackerURL);
  EXPECT_EQ(r.versionTracker.back(), '/');
  // The host's registration flag words: the two body-less tags, the three
  // that read their body, host bit 0x02 on the confirmation and the basket.
  EXPECT_EQ(KOV_TAG_NO_BODY, 0x20u);
  EXPECT_EQ(KOV_TAG_READS_BODY, 0x10u);
  EXPECT_EQ(KOV_TAG_HOST_BIT_02, 0x02u);
  const std::pair<const char *, uint32_t> tags[] = {
      {"kovBuyMe", KOV_TAG_NO_BODY},
      {"kovCollectUserInfo", KOV_TAG_NO_BODY},
      {"kovConfirmOrder", KOV_TAG_READS_BODY | KOV_TAG_HOST_BIT_02},
      {"kovSendOrder", KOV_TAG_READS_BODY},
      {"kovShoppingBasket", KOV_TAG_READS_BODY | KOV_TAG_HOST_BIT_02}};
  // An ASSERT, since the loop indexes r.tags up to 4 and would read past the end of a shorter
  // list.
  ASSERT_EQ(r.tags.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(r.tags[i].name, tags[i].first);
    EXPECT_EQ(r.tags[i].flags, tags[i].second) << tags[i].first;
  }
  ASSERT_EQ(r.actions.size(), 3u);
  EXPECT_EQ(r.actions[0].name, "ShoppingBasketConfigs");
  EXPECT_EQ(r.actions[1].name, "SBBuildConfirmOrderProductList");
  EXPECT_EQ(r.actions[2].name, "SBBuildSendOrderProductList");
  EXPECT_EQ(r.actions[0].name, kKOVConfigsActionName);
  EXPECT_EQ(r.actions[1].name, kKOVConfirmOrderProductListActionName);
  EXPECT_EQ(r.actions[2].name, kKOVSendOrderProductListActionName);
  // The host seam's own spelling of each action is the handler's constant.
  EXPECT_STREQ(KOVActionOwnName(KOVAction::kShoppingBasketConfigs), kKOVConfigsActionName);
  EXPECT_STREQ(KOVActionOwnName(KOVAction::kConfirmOrderProductList),
               kKOVConfirmOrderProductListActionName);
  EXPECT_STREQ(KOVActionOwnName(KOVAction::kSendOrderProductList),
               kKOVSendOrderProductListActionName);
}

// The harness is built with false so that the fault can be set before initialize runs. Refusing
// the third of five tags leaves four; finding kovShoppingBasket last and three actions present
// shows that registration went on past the refusal, although the result still reports failure.
TEST(RegistrationTest, RefusedTagStillRunsEveryLaterStep) {
  ModuleHarness harness(false);
  harness.host().faults().refuseTagRegistration("kovConfirmOrder");
  EXPECT_EQ(harness.host().initialize(), KOV_RESULT_INIT_FAILED);
  kovhost::RegistrationSnapshot r = harness.host().registration().snapshot();
  EXPECT_EQ(r.tags.size(), 4u);
  EXPECT_EQ(r.tags.back().name, "kovShoppingBasket");
  EXPECT_EQ(r.actions.size(), 3u);
}

// The rename has to be in place before initialize, which is when names are registered. The
// lower-case spelling also shows that the host's name is matched without regard to case. Under the
// old name the result is 0 and not KOV_RESULT_NOT_FOUND, which tells that the handler did not run.
TEST(RegistrationTest, RenamedActionAnswersOnlyUnderTheHostsName) {
  ModuleHarness harness(false);
  harness.host().registration().setActionRename(kKOVConfigsActionName, "Basket_Configs_2");
  ASSERT_EQ(harness.host().initialize(), 0u);
  // The configuration action without a handle reports the missing handle.
  EXPECT_EQ(harness.runAction("basket_configs_2").code, KOV_RESULT_NOT_FOUND);
  EXPECT_EQ(harness.runAction(kKOVConfigsActionName).code, 0u);
}

// Fails the running test if the module reaches the page service. It answers 0 so that the caller
// carries on normally and the test ends with a recorded failure. The database service takes one
// more pointer, hence the second function below.
uint32_t failIfCalled(void *, uint32_t, void *, void *, void *, void *, void *) {
  ADD_FAILURE() << "the host was called";
  return 0;
}
uint32_t failIfCalledDb(void *, uint32_t, void *, void *, void *, void *, void *, void *) {
  ADD_FAILURE() << "the database was called";
  return 0;
}

// The request is zeroed apart from the two trap services, so an unrecognised selector has to be
// turned down from its value alone, before any host call. Zero counts as unknown too.
TEST(DispatchTest, UnknownSelectorTouchesNothing) {
  KOVRequest request{};
  request.pageService = failIfCalled;
  request.databaseService = failIfCalledDb;
  for (uint32_t selector : {KOV_FOURCC('M', 'X', 'y', 'z'), 0u, KOV_FOURCC('m', 't', 'a', 'g')}) {
    request.selector = selector;
    EXPECT_EQ(ProcessKOVRequest(&request), KOV_RESULT_UNKNOWN_SELECTOR);
  }
  // The traps are still installed, so this also shows that termination succeeds without calling
  // either service.
  request.selector = KOV_REQUEST_TERMINATE;
  EXPECT_EQ(ProcessKOVRequest(&request), 0u);
}

TEST(DispatchTest, TagNamesMatchWithoutRegardToCase) {
  ModuleHarness harness;
  kovtest::RunResult lower = harness.runTag("kovbuyme", kBuyMeParameters);
  EXPECT_EQ(lower.code, 0u);
  EXPECT_NE(lower.output.find("kovBuyMe="), std::string::npos) << lower.output;
  EXPECT_EQ(harness.runTag("kovNoSuchTag", kBuyMeParameters).output, "");
}

// Only the exact lower-case text "no" switches the tag off; "No", "NO" and "no " with a trailing
// blank leave it on. A switched-off tag is not an error: the result stays 0 and the output is
// empty.
TEST(DispatchTest, RegionPropertyNoDisablesTheTag) {
  ModuleHarness harness;
  harness.page().regionKey = "/shop";
  struct Case {
    const char *value;
    bool served;
  } cases[] = {{"no", false}, {"No", true}, {"NO", true}, {"yes", true}, {"no ", true}};
  for (const Case &c : cases) {
    harness.host().regionStore()->set("/shop", "kovBuyMe", c.value);
    kovtest::RunResult shown = harness.runTag("kovBuyMe", kBuyMeParameters);
    EXPECT_EQ(shown.code, 0u);
    EXPECT_EQ(!shown.output.empty(), c.served) << c.value;
  }
  harness.page().regionKey = "/elsewhere";
  EXPECT_FALSE(harness.runTag("kovBuyMe", kBuyMeParameters).output.empty());
}

// One three-cell row as the editor writes it. The line break leads the row, so rows can be joined
// with nothing between them.
std::string editorRow(const std::string &a, const std::string &b, const std::string &c) {
  return "\r\n<tr><td width=\"33%\">" + a + "</td><td width=\"33%\">" + b +
         "</td><td width=\"33%\">" + c + "</td></tr>";
}

// The value is "yes" whether or not the box is ticked; CHECKED alone carries the state. A browser
// posts nothing for an unticked box, which is why the storing side has to treat a missing field as
// off.
std::string box(const std::string &name, bool checked) {
  return "<input type=\"checkbox\" name=\"" + name + "\" value=\"yes\"" +
         (checked ? " CHECKED" : "") + ">" + name;
}

// A tag with no stored property is shown ticked, while a stored value other than "yes" unticks it,
// so both "no" and "Yes" give an empty box. Five tags in rows of three leave one cell over, filled
// with a non-breaking space. The comparison is byte for byte, line breaks included.
TEST(RegionEditorTest, FormTextWithOneTagOff) {
  ModuleHarness harness;
  harness.host().regionStore()->set("", "kovSendOrder", "no");
  harness.host().regionStore()->set("", "kovBuyMe", "Yes");  // only exactly "yes" is ticked
  kovhost::HostRequest request = harness.page();
  kovtest::RunResult form = harness.run(KOV_REQUEST_GET_REGION_PROPERTIES, request);
  EXPECT_EQ(form.code, 0u);
  std::string expected =
      "<table width=\"100%\" border=\"2\" cellspacing=\"1\" cellpadding=\"4\" align=\"center\">"
      "\r\n<tr>\r\n<td>"
      "\r\n<table width=\"95%\" border=\"0\" cellspacing=\"0\" cellpadding=\"1\" align=\"center\">"
      "\r\n<tr><td colspan=\"3\">Deselect any KOV tags that should be disabled for this "
      "region.<br><br></td></tr>" +
      editorRow(box("kovBuyMe", false), box("kovCollectUserInfo", true), box("kovConfirmOrder", true)) +
      editorRow(box("kovSendOrder", false), box("kovShoppingBasket", true), "&nbsp;") +
      "\r\n</table>\r\n</td>\r\n</tr>\r\n</table>";
  EXPECT_EQ(form.output, expected);
}

// A ticked box removes the stored property instead of writing "yes", because absence already means
// enabled. The four tags missing from the form are each stored as "no".
TEST(RegionEditorTest, StoringTurnsUntickedTagsOff) {
  ModuleHarness harness;
  auto store = harness.host().regionStore();
  store->set("", "kovBuyMe", "no");
  kovhost::HostRequest request = harness.page();
  request.formArguments = {{"kovBuyMe", "yes"}};
  EXPECT_EQ(harness.run(KOV_REQUEST_SET_REGION_PROPERTIES, request).code, 0u);
  EXPECT_FALSE(store->get("", "kovBuyMe").has_value());
  for (const char *tag : {"kovCollectUserInfo", "kovConfirmOrder", "kovSendOrder", "kovShoppingBasket"}) {
    EXPECT_EQ(store->get("", tag).value_or("absent"), "no") << tag;
  }
}

// The page writes kovbuyme, but the message must carry the registered spelling, with its angle
// brackets and quotes escaped for HTML. The missing parameter stops the tag before it has written
// output.
TEST(TagParametersTest, MissingRequiredParameterPage) {
  ModuleHarness harness;
  kovtest::RunResult shown = harness.runTag("kovbuyme", {{"name", "Mug"}, {"price", "1"}});
  EXPECT_EQ(shown.code, KOV_RESULT_MISSING_PARAMETER);
  EXPECT_EQ(shown.output, "");
  ASSERT_EQ(shown.errorPages.size(), 1u);
  // The host names the tag as it was registered, whatever the page wrote.
  EXPECT_EQ(shown.errorPages[0].message,
            "An &lt;kovBuyMe&gt; tag was found but it is missing its &quot;productID&quot; parameter.");
  EXPECT_EQ(shown.errorPages[0].suggestion,
            "Check the &lt;kovBuyMe&gt; tag to see if the &quot;productID&quot; parameter is "
            "missing or misspelled.");
  // Present but empty is not missing.
  EXPECT_EQ(harness.runTag("kovBuyMe", {{"productID", ""}, {"name", "Mug"}, {"price", "1"}}).code, 0u);
}

// With a count of 0 the very first allocation is refused, and refusal lasts until it is switched
// off. It must be lifted before the second runTag, which needs memory again to succeed.
TEST(BoundaryTest, RefusedAllocationEndsTheRequestWithGeneralFailure) {
  ModuleHarness harness;
  kovhost::RefuseHostAllocationsAfter(0);
  kovtest::RunResult shown = harness.runTag("kovBuyMe", kBuyMeParameters);
  kovhost::SetHostAllocatorRefusing(false);
  EXPECT_EQ(shown.code, KOV_RESULT_GENERAL);
  // The process lives on and the next request is served.
  EXPECT_EQ(harness.runTag("kovBuyMe", kBuyMeParameters).code, 0u);
}

// The same host is initialised twice: running out of memory the first time must not leave anything
// behind that makes the second attempt fail.
TEST(BoundaryTest, RefusedAllocationDuringInitialization) {
  ModuleHarness harness(false);
  kovhost::RefuseHostAllocationsAfter(0);
  uint32_t code = harness.host().initialize();
  kovhost::SetHostAllocatorRefusing(false);
  EXPECT_EQ(code, KOV_RESULT_GENERAL);
  EXPECT_EQ(harness.host().initialize(), 0u);
}

}  // namespace
