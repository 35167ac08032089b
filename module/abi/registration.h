// The module's registration data: its name, version, vendor, version
// tracker, tags and actions, and the names the host registered the actions
// under. The tag and action tables are the one place that knows every
// handler folder.
#ifndef KOV_ABI_REGISTRATION_H
#define KOV_ABI_REGISTRATION_H

#include <cstdint>

#include "foundation/text/hashed_string.h"
#include "host/handler.h"
#include "kov/module.h"

struct KOVTagEntry {
  const char *name;
  uint32_t flags;  // the host's registration bits, passed as they are
  KOVHandler handler;
};

struct KOVActionEntry {
  const char *name;
  KOVHandler handler;
};

extern const char kKOVModuleName[];
extern const char kKOVModuleVersion[];
extern const char kKOVModuleAuthor[];
extern const char kKOVVersionTrackerURL[];

// The five tags in registration, dispatch and region-editor order.
const KOVTagEntry *KOVTagTable(uint32_t *count);
// The three actions in registration and dispatch order.
const KOVActionEntry *KOVActionTable(uint32_t *count);

// Installs the host allocator and registers everything, every step even
// after a refused one. kOK, or kInitFailed when any step was refused.
KOVResult KOVRegisterModule(KOVRequest *request);

// The handler of the action the host registered under this name; null when
// none matches.
KOVHandler KOVFindActionHandler(const KOVString &name);
// The handler of the tag with this name (without regard to case), or null.
KOVHandler KOVFindTagHandler(const KOVString &name);

#endif  // KOV_ABI_REGISTRATION_H
