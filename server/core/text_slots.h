// The argument conventions of the two host callbacks, in one place: reading a
// "text in" pair, writing a "text out" pair, and reading 32-bit slots.
#ifndef KOVHOST_TEXT_SLOTS_H
#define KOVHOST_TEXT_SLOTS_H

#include <cstdint>
#include <string>
#include <string_view>

#include "core/host_result_codes.h"

namespace kovhost {

// Text in: `bytes` points at the text followed by a zero byte, `lengthSlot`
// at a uint32_t holding length + 1. The text is taken by length, so it may
// contain zero bytes. False when a slot is null or the count is 0.
[[nodiscard]] bool ReadTextIn(const void *bytes, const void *lengthSlot, std::string *out);

// As ReadTextIn, without a copy: `out` views the caller's bytes, which live
// only as long as the call.
[[nodiscard]] bool ViewTextIn(const void *bytes, const void *lengthSlot, std::string_view *out);

// The KOV_PAGE_WRITE_TEXT form: `lengthSlot` counts the text alone. A null
// `bytes` is accepted for a length of 0. As ViewTextIn, `out` views the
// caller's bytes: a page's text is copied once, where it is kept.
[[nodiscard]] bool ViewTextOfLength(const void *bytes, const void *lengthSlot,
                                    std::string_view *out);

// Text out: `sizeSlot` holds the buffer's size. When value.size() + 1 does not
// fit, answers HostResult::kBufferTooSmall with value.size() + 1 in the size
// slot and leaves the buffer alone; otherwise copies the value, adds a zero
// byte and stores value.size() in the size slot. HostResult::kBadArgument for
// null slots or a value whose size does not fit in 32 bits.
HostResult WriteTextOut(std::string_view value, void *buffer, void *sizeSlot);

// The size a text-out pair needs for `value` (length + 1), for answers that
// must report it without writing.
uint32_t NeededTextSize(std::string_view value);

// A 32-bit in-slot; false when null.
[[nodiscard]] bool ReadU32(const void *slot, uint32_t *out);

// Store into a 32-bit out-slot; false when null.
[[nodiscard]] bool WriteU32(void *slot, uint32_t value);

// Whether an answer of `needed` bytes may be written into `buffer` of
// `capacity`: HostResult::kOk when it may; otherwise the answer to give, with
// the size written to `sizeSlot` when the buffer is only too small.
HostResult CheckAnswerRoom(uint64_t needed, uint32_t capacity, const void *buffer, void *sizeSlot);

}  // namespace kovhost

#endif  // KOVHOST_TEXT_SLOTS_H
