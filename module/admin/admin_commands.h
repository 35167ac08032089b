// The administration form protocol: command codes, the names of the
// buttons that carry them, the fixed form fields, and reading the command
// of a posted form.
//
// A command code is four ASCII letters with the first letter in the least
// significant byte ("ACfg" is 0x67664341); a button posts it as its name,
// "1kovShoppingBasketAction=" followed by the code in radix 36.
#ifndef KOV_ADMIN_ADMIN_COMMANDS_H
#define KOV_ADMIN_ADMIN_COMMANDS_H

#include <cstdint>

#include "foundation/text/kov_string.h"
#include "kov/module.h"

constexpr uint32_t KOVAdminCode(const char (&name)[5]) {
  return static_cast<uint32_t>(static_cast<unsigned char>(name[0])) |
         static_cast<uint32_t>(static_cast<unsigned char>(name[1])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(name[2])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(name[3])) << 24;
}

constexpr uint32_t kAdminListHandles = KOVAdminCode("LstH");

// "1kovShoppingBasketAction=" + the code in radix 36, upper-case digits.
KOVString KOVAdminButtonName(uint32_t code);

// The code of the last posted field whose name starts with
// "1kovShoppingBasketAction=" (exact case), read in radix 36 with either
// letter case; "LstH" when there is none or its code text is empty.
[[nodiscard]] uint32_t KOVReadAdminCommand(KOVRequest *request);

// A posted form field's value; the empty text when it was not posted.
KOVString KOVReadAdminField(KOVRequest *request, const KOVString &name);

// The fixed form fields of every administration screen.
extern const KOVString kAdminHandleField;    // "kovShoppingBasket_SBHandle"
extern const KOVString kAdminOptionsField;   // "kovShoppingBasket_Options"
extern const KOVString kAdminRuleNameField;  // "kovShoppingBasket_RuleName"

#endif  // KOV_ADMIN_ADMIN_COMMANDS_H
