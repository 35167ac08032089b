#include "abi/registration.h"

#include "abi/build_settings.h"
#include "admin/administration_screen.h"
#include "checkout/collect_user_info_tag.h"
#include "checkout/confirm_order_tag.h"
#include "checkout/send_order_tag.h"
#include "foundation/crypto/cipher_key.h"
#include "foundation/memory/allocator.h"
#include "host/action_names.h"
#include "host/host_services.h"
#include "shop/buy_me_tag.h"
#include "shop/product_list_actions.h"
#include "shop/shopping_basket_tag.h"
#include "store/configs_action.h"

const char kKOVModuleName[] = "Shopping Basket Module";
const char kKOVModuleVersion[] = KOV_MODULE_VERSION;
const char kKOVModuleAuthor[] = "Quillfen Software, Inc.";
const char kKOVVersionTrackerURL[] = KOV_VERSION_TRACKER_URL;

namespace {

// The basket tag hands its administration mode to the administration screen.
KOVResult ShoppingBasketTag(KOVRequest *request, KOVString &output) {
  return KOVShoppingBasketTag(request, output, KOVAdministrationScreen);
}

// Row order is also the order of the boxes in the region editor. Row i must keep matching
// tagKeys.names[i], which is built from this table.
const KOVTagEntry kTags[] = {
    {"kovBuyMe", KOV_TAG_NO_BODY, KOVBuyMeTag},
    {"kovCollectUserInfo", KOV_TAG_NO_BODY, KOVCollectUserInfoTag},
    {"kovConfirmOrder", KOV_TAG_READS_BODY | KOV_TAG_HOST_BIT_02, KOVConfirmOrderTag},
    {"kovSendOrder", KOV_TAG_READS_BODY, KOVSendOrderTag},
    {"kovShoppingBasket", KOV_TAG_READS_BODY | KOV_TAG_HOST_BIT_02, ShoppingBasketTag},
};
constexpr uint32_t kTagCount = sizeof kTags / sizeof kTags[0];

const KOVActionEntry kActions[] = {
    {kKOVConfigsActionName, KOVShoppingBasketConfigsAction},
    {kKOVConfirmOrderProductListActionName, KOVConfirmOrderProductListAction},
    {kKOVSendOrderProductListActionName, KOVSendOrderProductListAction},
};
constexpr uint32_t kActionCount = sizeof kActions / sizeof kActions[0];
// Only the count is checked here. The order has to be kept by hand, because a row's index is cast
// to KOVAction at registration and back to an index at dispatch; two swapped rows would run each
// other's handler.
static_assert(kActionCount == kKOVActionCount, "one row per KOVAction, in its order");

// The tag names as ignore-case keys, built once when the library loads.
struct TagKeys {
  KOVName names[kTagCount];
  TagKeys() {
    for (uint32_t i = 0; i < kTagCount; ++i) names[i] = KOVName(kTags[i].name);
  }
};
const TagKeys tagKeys;

}  // namespace

const KOVTagEntry *KOVTagTable(uint32_t *count) {
  *count = kTagCount;
  return kTags;
}

const KOVActionEntry *KOVActionTable(uint32_t *count) {
  *count = kActionCount;
  return kActions;
}

KOVResult KOVRegisterModule(KOVRequest *request) {
  // Goes in before the registration calls below; the terminate request takes it out again.
  KOVInstallHostAllocator(request->allocate, request->release);
  KOVHost host(request);
  // A malformed key must not start a shop whose prices anyone could forge.
  bool ok = KOVProcessCipherKeyIsUsable();
  // Each call stands left of &&, so it runs even when ok is already false; with ok first, one
  // refusal would skip every later registration.
  ok = host.registerModuleName(kKOVModuleName) && ok;
  ok = host.registerModuleVersion(kKOVModuleVersion) && ok;
  ok = host.registerModuleAuthor(kKOVModuleAuthor) && ok;
  ok = host.registerVersionTracker(kKOVVersionTrackerURL) && ok;
  for (const KOVTagEntry &tag : kTags) ok = host.registerTag(tag.name, tag.flags) && ok;
  for (uint32_t i = 0; i < kActionCount; ++i) {
    KOVHashedString registered;
    if (host.registerAction(kActions[i].name, registered)) {
      // Remembers the name the host returned, not the one in the table. A refused action stores
      // nothing here and turns the overall result into kInitFailed.
      KOVSetRegisteredActionName(static_cast<KOVAction>(i), registered.string());
    } else {
      ok = false;
    }
  }
  return ok ? KOVResult::kOK : KOVResult::kInitFailed;
}

KOVHandler KOVFindActionHandler(const KOVString &name) {
  KOVAction action;
  if (!KOVFindRegisteredAction(name, &action)) return nullptr;
  return kActions[static_cast<uint32_t>(action)].handler;
}

KOVHandler KOVFindTagHandler(const KOVString &name) {
  // The key is built once, and its comparison with the prepared keys is what ignores letter case.
  KOVName key(name);
  for (uint32_t i = 0; i < kTagCount; ++i) {
    if (tagKeys.names[i] == key) return kTags[i].handler;
  }
  return nullptr;
}
