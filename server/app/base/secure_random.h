// Random texts from the operating system's random source (getrandom), for
// passwords, salts, visitor tokens and message identifiers. Thread-safe.
#ifndef KOVHOST_APP_SECURE_RANDOM_H
#define KOVHOST_APP_SECURE_RANDOM_H

#include <cstddef>
#include <string>

namespace kovhost {

// `count` random bytes. Aborts the process if the source fails: nothing the
// server makes from them may be guessable.
std::string RandomBytes(size_t count);

// A number of `bits` random bits (at least) in base 36, upper-case digits
// "0-9A-Z", zero-padded to the length that holds every such number.
std::string RandomBase36(int bits);

std::string HexOf(const std::string &bytes);

}  // namespace kovhost

#endif  // KOVHOST_APP_SECURE_RANDOM_H
