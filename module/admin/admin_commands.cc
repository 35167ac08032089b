#include "admin/admin_commands.h"

#include "foundation/text/text_conversions.h"
#include "host/host_services.h"

const KOVString kAdminHandleField("kovShoppingBasket_SBHandle");
const KOVString kAdminOptionsField("kovShoppingBasket_Options");
const KOVString kAdminRuleNameField("kovShoppingBasket_RuleName");

namespace {

const char kCommandPrefix[] = "1kovShoppingBasketAction=";

}  // namespace

KOVString KOVAdminButtonName(uint32_t code) {
  KOVString name(kCommandPrefix);
  // "ACfg" is 0x67664341, or 1734755137, which gives the button "1kovShoppingBasketAction=SOTTMP".
  name.append(KOVUnsignedToText(code, 36));
  return name;
}

uint32_t KOVReadAdminCommand(KOVRequest *request) {
  KOVHost host(request);
  KOVString codeText;
  KOVString name;
  KOVString value;
  for (uint32_t index = 0; host.formArgumentAt(index, name, value); ++index) {
    if (!name.startsWith(kCommandPrefix)) continue;
    // sizeof counts the terminating NUL, hence the - 1. A later match overwrites an earlier one,
    // even with empty text.
    codeText = name.substring(sizeof kCommandPrefix - 1);
  }
  if (codeText.isEmpty()) return kAdminListHandles;
  return static_cast<uint32_t>(KOVTextToInteger(codeText, 36));
}

KOVString KOVReadAdminField(KOVRequest *request, const KOVString &name) {
  KOVString value;
  (void)KOVHost(request).formArgument(name, value, KOVString());  // absent reads as empty
  return value;
}
