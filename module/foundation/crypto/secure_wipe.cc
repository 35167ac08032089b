#include "foundation/crypto/secure_wipe.h"

#include <string.h>

void KOVSecureWipe(void *block, std::size_t count) {
  // glibc's explicit_bzero clears at memset speed and is never optimised
  // away, unlike a plain memset of an object that dies next.
  if (count != 0) explicit_bzero(block, count);
}
