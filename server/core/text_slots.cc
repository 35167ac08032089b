/*
 * Moves text and 32-bit numbers across a callback boundary where arguments arrive as untyped
 * pointers. Readers fetch the count through ReadU32 and check it before they touch the text; two
 * of them expect length + 1, ViewTextOfLength the bare length. In WriteTextOut the size slot
 * serves twice: it is read as the capacity, then overwritten with the size needed or written.
 */
#include "core/text_slots.h"

#include <cstring>
#include <limits>

#include "core/host_result_codes.h"
#include "kov/module.h"

namespace kovhost {

bool ReadTextIn(const void *bytes, const void *lengthSlot, std::string *out) {
  uint32_t lengthPlusOne = 0;
  if (bytes == nullptr || !ReadU32(lengthSlot, &lengthPlusOne) || lengthPlusOne == 0) {
    return false;
  }
  // A count of 5 takes four bytes; the closing zero byte is neither copied nor checked.
  out->assign(static_cast<const char *>(bytes), lengthPlusOne - 1);
  return true;
}

bool ViewTextIn(const void *bytes, const void *lengthSlot, std::string_view *out) {
  uint32_t lengthPlusOne = 0;
  if (bytes == nullptr || !ReadU32(lengthSlot, &lengthPlusOne) || lengthPlusOne == 0) {
    return false;
  }
  *out = std::string_view(static_cast<const char *>(bytes), lengthPlusOne - 1);
  return true;
}

bool ViewTextOfLength(const void *bytes, const void *lengthSlot, std::string_view *out) {
  uint32_t length = 0;
  if (!ReadU32(lengthSlot, &length)) return false;
  if (length == 0) {
    *out = std::string_view();
    return true;
  }
  if (bytes == nullptr) return false;
  *out = std::string_view(static_cast<const char *>(bytes), length);
  return true;
}

uint32_t NeededTextSize(std::string_view value) {
  // A length of 4294967295 plus one would wrap to 0 in 32 bits, so the answer stops at the
  // maximum.
  if (value.size() >= std::numeric_limits<uint32_t>::max()) {
    return std::numeric_limits<uint32_t>::max();
  }
  return static_cast<uint32_t>(value.size() + 1);
}

HostResult WriteTextOut(std::string_view value, void *buffer, void *sizeSlot) {
  uint32_t capacity = 0;
  if (!ReadU32(sizeSlot, &capacity)) return HostResult::kBadArgument;
  if (value.size() >= std::numeric_limits<uint32_t>::max()) return HostResult::kBadArgument;
  // "abc" needs 4: a capacity of 3 gets 4 back in the slot, while a capacity of 4 is filled and
  // the slot ends at 3.
  const uint32_t needed = static_cast<uint32_t>(value.size() + 1);
  // The capacity came from the size slot, so it is not null.
  if (needed > capacity) {
    (void)WriteU32(sizeSlot, needed);
    return HostResult::kBufferTooSmall;
  }
  if (buffer == nullptr) return HostResult::kBadArgument;
  char *out = static_cast<char *>(buffer);
  // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
  if (!value.empty()) std::memcpy(out, value.data(), value.size());
  out[value.size()] = '\0';
  (void)WriteU32(sizeSlot, static_cast<uint32_t>(value.size()));  // not null, as above
  return HostResult::kOk;
}

bool ReadU32(const void *slot, uint32_t *out) {
  if (slot == nullptr) return false;
  std::memcpy(out, slot, sizeof *out);
  return true;
}

bool WriteU32(void *slot, uint32_t value) {
  if (slot == nullptr) return false;
  std::memcpy(slot, &value, sizeof value);
  return true;
}

HostResult CheckAnswerRoom(uint64_t needed, uint32_t capacity, const void *buffer, void *sizeSlot) {
  // Tested first, so the cast below cannot cut the size that is reported.
  if (needed > std::numeric_limits<uint32_t>::max()) return HostResult::kBadArgument;
  if (needed > capacity) {
    // A null size slot gets no size; the answer is the same.
    (void)WriteU32(sizeSlot, static_cast<uint32_t>(needed));
    return HostResult::kBufferTooSmall;
  }
  return buffer == nullptr ? HostResult::kBadArgument : HostResult::kOk;
}

}  // namespace kovhost
