// Registration through ProcessKOVRequest: the module's name, version, tags and
// actions, in table order, and what a refused step or a renamed action does.
#include "abi/registration.h"

#include <gtest/gtest.h>

#include <string>

#include "host/action_names.h"
#include "kov/module.h"
#include "shop/product_list_actions.h"
#include "store/configs_action.h"
#include "support/module_harness.h"

namespace {

using kovtest::ModuleHarness;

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

TEST(RegistrationTest, RefusedTagStillRunsEveryLaterStep) {
  ModuleHarness harness(false);
  harness.host().faults().refuseTagRegistration("kovConfirmOrder");
  EXPECT_EQ(harness.host().initialize(), KOV_RESULT_INIT_FAILED);
  kovhost::RegistrationSnapshot r = harness.host().registration().snapshot();
  EXPECT_EQ(r.tags.size(), 4u);
  EXPECT_EQ(r.tags.back().name, "kovShoppingBasket");
  EXPECT_EQ(r.actions.size(), 3u);
}

TEST(RegistrationTest, RenamedActionAnswersOnlyUnderTheHostsName) {
  ModuleHarness harness(false);
  harness.host().registration().setActionRename(kKOVConfigsActionName, "Basket_Configs_2");
  ASSERT_EQ(harness.host().initialize(), 0u);
  // The configuration action without a handle reports the missing handle.
  EXPECT_EQ(harness.runAction("basket_configs_2").code, KOV_RESULT_NOT_FOUND);
  EXPECT_EQ(harness.runAction(kKOVConfigsActionName).code, 0u);
}

}  // namespace
