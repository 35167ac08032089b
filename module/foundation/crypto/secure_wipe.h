// Clearing key material and other secrets from memory that is about to be
// released or reused, in a way the compiler may not drop as a dead store.
#ifndef KOV_FOUNDATION_SECURE_WIPE_H
#define KOV_FOUNDATION_SECURE_WIPE_H

#include <cstddef>

void KOVSecureWipe(void *block, std::size_t count);

#endif  // KOV_FOUNDATION_SECURE_WIPE_H
