// The shop owner's administration screens behind kovShoppingBasket with
// mode "admin".
#ifndef KOV_ADMIN_ADMINISTRATION_SCREEN_H
#define KOV_ADMIN_ADMINISTRATION_SCREEN_H

#include <cstdint>

#include "foundation/kov_string.h"
#include "kov/module.h"

// Runs one administration request inside the database session the basket tag
// has begun; appends the next screen to `output` and returns 0 or a result
// code after showing its own error page.
uint32_t KOVAdministrationScreen(KOVRequest *request, KOVString &output);

#endif  // KOV_ADMIN_ADMINISTRATION_SCREEN_H
