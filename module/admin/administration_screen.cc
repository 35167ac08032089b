#include "admin/administration_screen.h"

// Not served yet: the screens answer with nothing.
uint32_t KOVAdministrationScreen(KOVRequest * /*request*/, KOVString & /*output*/) {
  return KOV_RESULT_OK;
}
