// The shop owner's administration screens behind kovShoppingBasket with
// mode "admin".
#ifndef KOV_ADMIN_ADMINISTRATION_SCREEN_H
#define KOV_ADMIN_ADMINISTRATION_SCREEN_H

#include "host/handler.h"

// Runs one administration request inside the database session the basket tag
// has begun; appends the next screen to `output` and returns KOVResult::kOK
// or a failure after showing its own error page.
KOVResult KOVAdministrationScreen(KOVRequest *request, KOVString &output);

#endif  // KOV_ADMIN_ADMINISTRATION_SCREEN_H
