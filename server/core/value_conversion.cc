/*
 * Carries field values between the module's raw slots, SqlValue and the class a field is stored
 * in. On the way in, DecodeModuleValue builds an SqlValue, ConvertForField fits it to the field's
 * storage and CheckDeclaredSize measures it. On the way out, EncodeModuleValue writes one value
 * and WriteRecordOut a whole record. Both directions share AsInteger, AsReal and AsText, so a
 * value converts by the same rules whether written or read. Nothing is kept between calls.
 */
#include "core/value_conversion.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/host_result_codes.h"
#include "core/text_slots.h"
#include "kov/module.h"

namespace kovhost {
namespace {

// Unlike std::isspace this does not depend on the C locale, so bytes above 127 never count as
// blanks.
bool IsAsciiBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// The result views the argument's bytes, so it must not outlive them.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsAsciiBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsAsciiBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Whole-valued doubles within int64 range, as int64.
std::optional<int64_t> IntegralDouble(double value) {
  // 3.0 passes, 3.5 does not.
  if (!std::isfinite(value) || std::trunc(value) != value) return std::nullopt;
  // 2^63 is exactly representable; anything at or beyond it does not fit.
  if (value >= 9223372036854775808.0 || value < -9223372036854775808.0) return std::nullopt;
  // Casting a double outside the int64 range is undefined behaviour, so the range test has to come
  // first. -2^63 itself still fits.
  return static_cast<int64_t>(value);
}

// The comparison runs in 64 bits: as unsigned, 4294967295 passes while 4294967296 and -1 fail.
// Kinds other than these two have no range of their own.
bool FitsKind(int64_t value, uint32_t kind) {
  if (kind == KOV_KIND_SIGNED) {
    return value >= std::numeric_limits<int32_t>::min() &&
           value <= std::numeric_limits<int32_t>::max();
  }
  if (kind == KOV_KIND_UNSIGNED) {
    return value >= 0 && value <= std::numeric_limits<uint32_t>::max();
  }
  return true;
}

// A stored or decoded value as int64, accepting whole doubles and integer text.
HostResult AsInteger(const SqlValue &value, std::optional<int64_t> *out) {
  // kOk with an empty `out` means NULL. `out` is empty after kConversion too, so callers must look
  // at the code first.
  if (std::holds_alternative<std::monostate>(value)) {
    *out = std::nullopt;
    return HostResult::kOk;
  }
  if (auto integer = std::get_if<int64_t>(&value)) {
    *out = *integer;
    return HostResult::kOk;
  }
  if (auto real = std::get_if<double>(&value)) {
    *out = IntegralDouble(*real);
    return out->has_value() ? HostResult::kOk : HostResult::kConversion;
  }
  const std::string &text = std::get<std::string>(value);
  // Blank text has to be caught before parsing, because ParseInteger answers nullopt for blank and
  // malformed text alike.
  if (IsBlank(text)) {
    *out = std::nullopt;
    return HostResult::kOk;
  }
  *out = ParseInteger(text);
  // The integer parse goes first because it is exact: 9007199254740993 would lose its last digit
  // as a double. The second try serves forms such as "1e3", which becomes 1000, and "4.0"; "3.25"
  // parses as a double but IntegralDouble refuses it.
  if (!out->has_value()) {
    std::optional<double> real = ParseDouble(text);
    if (real.has_value()) *out = IntegralDouble(*real);
  }
  return out->has_value() ? HostResult::kOk : HostResult::kConversion;
}

// Has the same three outcomes as AsInteger: a number, NULL or kConversion. An integer beyond 2^53
// may be rounded by the cast to double.
HostResult AsReal(const SqlValue &value, std::optional<double> *out) {
  if (std::holds_alternative<std::monostate>(value)) {
    *out = std::nullopt;
    return HostResult::kOk;
  }
  if (auto integer = std::get_if<int64_t>(&value)) {
    *out = static_cast<double>(*integer);
    return HostResult::kOk;
  }
  if (auto real = std::get_if<double>(&value)) {
    *out = *real;
    return HostResult::kOk;
  }
  const std::string &text = std::get<std::string>(value);
  if (IsBlank(text)) {
    *out = std::nullopt;
    return HostResult::kOk;
  }
  *out = ParseDouble(text);
  return out->has_value() ? HostResult::kOk : HostResult::kConversion;
}

// NULL falls through to the empty string, so a caller that must tell NULL from "" has to test for
// it beforehand.
std::string AsText(const SqlValue &value) {
  if (auto integer = std::get_if<int64_t>(&value)) return std::to_string(*integer);
  if (auto real = std::get_if<double>(&value)) return FormatDouble(*real);
  if (auto text = std::get_if<std::string>(&value)) return *text;
  return std::string();
}

// The given size is a lower bound: 8 is accepted for a 4-byte integer, 2 is not.
[[nodiscard]] bool CheckNumberSize(const void *sizeSlot, uint32_t width) {
  if (sizeSlot == nullptr) return true;  // the width is implied by the type code
  uint32_t size = 0;
  (void)ReadU32(sizeSlot, &size);  // not null, as checked above
  return size >= width;
}

}  // namespace

bool IsBlank(std::string_view text) { return Trimmed(text).empty(); }

std::optional<FieldStorage> StorageForKind(uint32_t kind) {
  switch (kind) {
    case KOV_KIND_SIGNED:
    case KOV_KIND_UNSIGNED:
      return FieldStorage::kInteger;
    case KOV_KIND_DOUBLE:
      return FieldStorage::kReal;
    // Decimals are kept as text, so "1.10" written as text does not lose its last zero.
    case KOV_KIND_DECIMAL:
    case KOV_KIND_TEXT:
    case KOV_KIND_MEMO:
      return FieldStorage::kText;
    default:
      return std::nullopt;
  }
}

const char *SqlTypeForStorage(FieldStorage storage) {
  switch (storage) {
    case FieldStorage::kInteger:
      return "INTEGER";
    case FieldStorage::kReal:
      return "REAL";
    case FieldStorage::kText:
      break;
  }
  return "TEXT";
}

std::optional<int64_t> ParseInteger(std::string_view text) {
  text = Trimmed(text);
  // std::from_chars accepts a leading minus but no plus.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Overflow shows in `error`. Trailing characters show only in `end`: "12a" yields 12 and stops
  // at the "a", so it is refused.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> ParseDouble(std::string_view text) {
  text = Trimmed(text);
  bool negative = false;
  // The sign is taken off by hand so that the test below sees the first character of the number
  // itself; "-.5" passes and "--1" does not.
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // from_chars would take "inf" and "nan", which no field can hold.
  if (text.empty() ||
      !(std::isdigit(static_cast<unsigned char>(text.front())) || text.front() == '.')) {
    return std::nullopt;
  }
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // "1e999" is refused here as out of range, and "0x10" because parsing stops at the "x".
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

// Without a precision, to_chars picks the fewest digits that read back to the same double, and
// fixed notation writes 1e21 as a 1 and 21 zeros. No zero byte is added, so the returned length is
// the only mark of the end; 0 means the text did not fit.
size_t WriteDoubleText(double value, char *buffer) {
  if (value == 0) {  // also for -0.0
    buffer[0] = '0';
    return 1;
  }
  // The longest finite double in plain form is about 330 characters.
  auto [end, error] =
      std::to_chars(buffer, buffer + kNumberTextRoom, value, std::chars_format::fixed);
  if (error != std::errc()) return 0;
  return static_cast<size_t>(end - buffer);
}

size_t WriteIntegerText(int64_t value, char *buffer) {
  auto [end, error] = std::to_chars(buffer, buffer + kNumberTextRoom, value);
  (void)error;  // 20 characters at most
  return static_cast<size_t>(end - buffer);
}

std::string FormatDouble(double value) {
  char buffer[kNumberTextRoom];
  // The length argument is evaluated before the constructor runs, so `buffer` is filled by the
  // time it is read.
  return std::string(buffer, WriteDoubleText(value, buffer));
}

HostResult DecodeModuleValue(const void *value, const void *sizeSlot, uint32_t typeCode,
                             SqlValue *out) {
  if (value == nullptr) return HostResult::kBadArgument;
  switch (typeCode) {
    case KOV_VALUE_TEXT: {
      std::string text;
      // Text cannot do without the size slot, while the number cases below accept a null one.
      if (!ReadTextIn(value, sizeSlot, &text)) return HostResult::kBadArgument;
      *out = std::move(text);
      return HostResult::kOk;
    }
    case KOV_VALUE_UNSIGNED: {
      if (!CheckNumberSize(sizeSlot, 4)) return HostResult::kBadArgument;
      // The type read decides how the same bytes widen: four bytes of 0xFF become 4294967295 here
      // and -1 in the signed case.
      uint32_t number = 0;
      std::memcpy(&number, value, sizeof number);
      *out = static_cast<int64_t>(number);
      return HostResult::kOk;
    }
    case KOV_VALUE_SIGNED: {
      if (!CheckNumberSize(sizeSlot, 4)) return HostResult::kBadArgument;
      int32_t number = 0;
      std::memcpy(&number, value, sizeof number);
      *out = static_cast<int64_t>(number);
      return HostResult::kOk;
    }
    case KOV_VALUE_DOUBLE: {
      if (!CheckNumberSize(sizeSlot, 8)) return HostResult::kBadArgument;
      double number = 0;
      std::memcpy(&number, value, sizeof number);
      // Keeps NaN and infinity from entering an SqlValue by this path; neither could be parsed
      // back from its text form.
      if (!std::isfinite(number)) return HostResult::kConversion;
      *out = number;
      return HostResult::kOk;
    }
    default:
      return HostResult::kBadArgument;
  }
}

HostResult CheckDeclaredSize(const SqlValue &value, uint32_t word) {
  if (KOV_FIELD_KIND(word) != KOV_KIND_TEXT) return HostResult::kOk;
  const uint32_t size = KOV_FIELD_SIZE(word);
  if (size == 0) return HostResult::kOk;
  if (auto text = std::get_if<std::string>(&value)) {
    return text->size() > size ? HostResult::kValueTooLong : HostResult::kOk;
  }
  // Numbers are measured by their decimal text: -125 counts as 4 bytes, so a size of 3 refuses it.
  // NULL counts as 0.
  return AsText(value).size() > size ? HostResult::kValueTooLong : HostResult::kOk;
}

size_t StoredSizeOf(const SqlValue &value) {
  if (auto text = std::get_if<std::string>(&value)) return text->size();
  return std::holds_alternative<std::monostate>(value) ? 0 : 8;
}

HostResult ConvertForField(const SqlValue &in, FieldStorage storage, uint32_t kind,
                           SqlValue *stored) {
  switch (storage) {
    case FieldStorage::kInteger: {
      std::optional<int64_t> integer;
      if (HostResult code = AsInteger(in, &integer); code != HostResult::kOk) return code;
      // Blank text ends up here as well, so writing " " to an integer field stores NULL. The range
      // check below needs a value to look at.
      if (!integer.has_value()) {
        *stored = std::monostate();
        return HostResult::kOk;
      }
      if (!FitsKind(*integer, kind)) return HostResult::kConversion;
      *stored = *integer;
      return HostResult::kOk;
    }
    case FieldStorage::kReal: {
      std::optional<double> real;
      if (HostResult code = AsReal(in, &real); code != HostResult::kOk) return code;
      if (real.has_value()) {
        *stored = *real;
      } else {
        *stored = std::monostate();
      }
      return HostResult::kOk;
    }
    // NULL is tested before AsText, which would turn it into "". Empty text stays "" here, whereas
    // the number storages make it NULL.
    case FieldStorage::kText:
      if (std::holds_alternative<std::monostate>(in)) {
        *stored = std::monostate();
      } else {
        *stored = AsText(in);
      }
      return HostResult::kOk;
  }
  return HostResult::kBadArgument;
}

namespace {

// A record entry's text: stored text as it is, a number formatted into
// `scratch`.
std::string_view EntryText(const SqlValue &value, std::string *scratch) {
  // This views the value itself. A formatted number views `scratch` instead, so it is good only
  // until the next call with the same scratch.
  if (auto text = std::get_if<std::string>(&value)) return *text;
  *scratch = AsText(value);
  return *scratch;
}

}  // namespace

HostResult WriteRecordOut(const std::vector<const SqlValue *> &values, void *buffer,
                          void *sizeSlot) {
  uint32_t capacity = 0;
  if (!ReadU32(sizeSlot, &capacity)) return HostResult::kBadArgument;
  std::string scratch;
  // Summed in 64 bits, so that several long texts pass the 32-bit limit visibly and
  // CheckAnswerRoom can refuse them.
  uint64_t needed = 0;
  // The first pass only measures, so a record that does not fit leaves the buffer untouched. For
  // "abc", a NULL and a null pointer it finds 7 + 4 + 4 = 15 bytes.
  for (const SqlValue *value : values) {
    needed += sizeof(uint32_t);
    if (value == nullptr) continue;
    const std::string_view text = EntryText(*value, &scratch);
    // A real count must stay below the marker, or it would read as a field the table lacks.
    if (text.size() >= KOV_RECORD_NO_FIELD) return HostResult::kBadArgument;
    needed += text.size();
  }
  if (HostResult code = CheckAnswerRoom(needed, capacity, buffer, sizeSlot);
      code != HostResult::kOk)
    return code;
  char *out = static_cast<char *>(buffer);
  for (const SqlValue *value : values) {
    const std::string_view text =
        value == nullptr ? std::string_view() : EntryText(*value, &scratch);
    // A null pointer gets the marker, a NULL value a count of 0.
    const uint32_t count =
        value == nullptr ? KOV_RECORD_NO_FIELD : static_cast<uint32_t>(text.size());
    // Entries are packed without padding, so a count that follows a 3-byte text is unaligned and
    // has to be copied as bytes.
    std::memcpy(out, &count, sizeof count);
    out += sizeof count;
    if (!text.empty()) std::memcpy(out, text.data(), text.size());
    out += text.size();
  }
  (void)WriteU32(sizeSlot, static_cast<uint32_t>(needed));  // read above, so not null
  return HostResult::kOk;
}

HostResult EncodeModuleValue(const SqlValue &stored, uint32_t typeCode, void *value,
                             void *sizeSlot) {
  switch (typeCode) {
    case KOV_VALUE_TEXT:
      // `value` is not tested here: WriteTextOut reports a too small size before it looks at the
      // buffer, so a null buffer with size 0 still learns the size.
      return WriteTextOut(AsText(stored), value, sizeSlot);
    case KOV_VALUE_UNSIGNED:
    case KOV_VALUE_SIGNED: {
      if (value == nullptr || !CheckNumberSize(sizeSlot, 4)) return HostResult::kBadArgument;
      std::optional<int64_t> integer;
      if (HostResult code = AsInteger(stored, &integer); code != HostResult::kOk) return code;
      const int64_t number = integer.value_or(0);
      // The range is that of the form asked for, not of the field: a stored -1 reads as signed but
      // is refused as unsigned.
      if (!FitsKind(number, typeCode == KOV_VALUE_SIGNED ? KOV_KIND_SIGNED : KOV_KIND_UNSIGNED)) {
        return HostResult::kConversion;
      }
      if (typeCode == KOV_VALUE_SIGNED) {
        const int32_t out = static_cast<int32_t>(number);
        std::memcpy(value, &out, sizeof out);
      } else {
        const uint32_t out = static_cast<uint32_t>(number);
        std::memcpy(value, &out, sizeof out);
      }
      (void)WriteU32(sizeSlot, 4);  // the size slot of a number is optional
      return HostResult::kOk;
    }
    case KOV_VALUE_DOUBLE: {
      if (value == nullptr || !CheckNumberSize(sizeSlot, 8)) return HostResult::kBadArgument;
      std::optional<double> real;
      if (HostResult code = AsReal(stored, &real); code != HostResult::kOk) return code;
      // NULL and blank text both read as 0.0.
      const double out = real.value_or(0.0);
      std::memcpy(value, &out, sizeof out);
      (void)WriteU32(sizeSlot, 8);  // the size slot of a number is optional
      return HostResult::kOk;
    }
    default:
      return HostResult::kBadArgument;
  }
}

}  // namespace kovhost
