#include "admin/administration_screen.h"

// Not served yet: the screens answer with nothing.
KOVResult KOVAdministrationScreen(KOVRequest * /*request*/, KOVString & /*output*/) {
  return KOVResult::kOK;
}
