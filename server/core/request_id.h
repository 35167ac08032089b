// Numbers the host hands out per request (KOV_PAGE_GET_UNIQUE_ID). The module
// mixes them into new visitor tokens, so two requests must not get the same
// number, not even in two host processes started at the same moment: each
// process starts at a random 32-bit base and counts up from there.
#ifndef KOVHOST_REQUEST_ID_H
#define KOVHOST_REQUEST_ID_H

#include <cstdint>

namespace kovhost {

// Thread-safe. Repeats only after 2^32 calls in one process.
uint32_t NextRequestId();

}  // namespace kovhost

#endif  // KOVHOST_REQUEST_ID_H
