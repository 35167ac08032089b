/*
 * Loops over getrandom until the request is met, since one call may deliver fewer bytes or be
 * interrupted.
 */
#include "foundation/crypto/system_random.h"

#include <sys/random.h>

#include <cerrno>

uint32_t KOVFillFromSystemRandom(unsigned char *bytes, uint32_t count) {
  uint32_t filled = 0;
  while (filled < count) {
    ssize_t got = getrandom(bytes + filled, count - filled, 0);
    if (got > 0) {
      filled += static_cast<uint32_t>(got);
    } else if (got < 0 && errno != EINTR) {
      break;
    }
  }
  return filled;
}
