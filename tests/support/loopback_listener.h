// The listening socket of a test peer (HTTP server, SMTP sink) on an
// ephemeral loopback port.
#ifndef KOV_TESTS_SUPPORT_LOOPBACK_LISTENER_H
#define KOV_TESTS_SUPPORT_LOOPBACK_LISTENER_H

#include <cstdint>

namespace kovtest {

// A socket listening on 127.0.0.1 at a port the system chose, written to
// *port. Fails the current test (and returns -1) when that cannot be had.
[[nodiscard]] int OpenLoopbackListener(uint16_t *port);

}  // namespace kovtest

#endif  // KOV_TESTS_SUPPORT_LOOPBACK_LISTENER_H
