// KOVHashedString: a text with a CRC-32 key, the module's fast lookup key
// for tag, action, parameter and rule names. Two hashed strings are equal
// when their hashes are; the module relies on CRC-32 being collision-free
// over its small sets of names.
#ifndef KOV_FOUNDATION_HASHED_STRING_H
#define KOV_FOUNDATION_HASHED_STRING_H

#include <cstdint>

#include "foundation/text/kov_string.h"

// CRC-32 over the reflected polynomial 0xEDB88320, with the accumulator
// starting at 0 (not all ones): a key for comparisons inside the module,
// never stored or sent.
class KOVCRC32 : public KOVObject {
 public:
  uint32_t update(const void *bytes, uint32_t count);
  uint32_t value() const { return ~accumulator_; }

 private:
  uint32_t accumulator_ = 0;
};

class KOVHashedString : public KOVObject {
 public:
  enum Options : uint32_t { kIgnoreCase = 1 };

  KOVHashedString();
  KOVHashedString(const KOVString &text, uint32_t options);
  KOVHashedString(const char *text, uint32_t options);

  const KOVString &string() const { return text_; }
  const char *text() const { return text_.text(); }
  uint32_t length() const { return text_.length(); }
  uint32_t hash() const { return hash_; }

  friend bool operator==(const KOVHashedString &a, const KOVHashedString &b) {
    return a.hash_ == b.hash_;
  }
  friend bool operator!=(const KOVHashedString &a, const KOVHashedString &b) {
    return a.hash_ != b.hash_;
  }
  friend bool operator<(const KOVHashedString &a, const KOVHashedString &b) {
    return a.hash_ < b.hash_;
  }
  friend bool operator>(const KOVHashedString &a, const KOVHashedString &b) {
    return a.hash_ > b.hash_;
  }

 private:
  KOVString text_;
  uint32_t hash_;
};

// A name that matches without regard to case: tag and action names.
class KOVName : public KOVObject {
 public:
  KOVName() = default;
  explicit KOVName(const KOVString &text) : name_(text, KOVHashedString::kIgnoreCase) {}
  explicit KOVName(const char *text) : name_(text, KOVHashedString::kIgnoreCase) {}
  const KOVHashedString &name() const { return name_; }
  friend bool operator==(const KOVName &a, const KOVName &b) { return a.name_ == b.name_; }

 private:
  KOVHashedString name_;
};

#endif  // KOV_FOUNDATION_HASHED_STRING_H
