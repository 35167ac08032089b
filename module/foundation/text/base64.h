// Base64 (RFC 4648 alphabet, "=" padding) in the line layout of stored
// values: every full line of 76 characters ends in CR LF, a shorter last line
// has no line break.
#ifndef KOV_FOUNDATION_BASE64_H
#define KOV_FOUNDATION_BASE64_H

#include <cstdint>

#include "foundation/memory/byte_buffer.h"
#include "foundation/text/kov_string.h"

// The base64 text of count bytes; the empty text for none. `bytes` may be null
// when count is 0.
KOVString KOVBase64Encode(const unsigned char *bytes, uint32_t count);

// Decodes `text` into `output` (resized to the decoded count, which is also
// returned). Never fails: CR and LF where a group of four would begin are
// skipped, a character outside the alphabet counts as 0, "=" in the third or
// fourth place ends the group early, and a group cut short by the end of the
// text is dropped.
uint32_t KOVBase64Decode(const KOVString &text, KOVByteBuffer &output);

// The same from `length` characters into `output`, which has room for
// length / 4 * 3 bytes. Returns the decoded count.
uint32_t KOVBase64DecodeInto(const char *text, uint32_t length, unsigned char *output);

#endif  // KOV_FOUNDATION_BASE64_H
