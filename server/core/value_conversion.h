// Field values between the module's value slots and SQLite storage.
//
// A field stores its values in the class its kind asks for: kinds 2 and 3
// as INTEGER, 4 as REAL, 5, 6 and 7 as TEXT (whole, whatever the size part of
// the field type word says). The module may write and read any field in any
// of its four value forms; the value is converted on the way in and out:
//   - numbers become their decimal text in text fields and when read as text
//     (doubles in the shortest plain form that reads back to the same value,
//     never with an exponent, so "12.5" and not "1.25e1");
//   - text written to or read from a number is parsed after trimming ASCII
//     blanks: "42", "-7", "3.25", "1e3"; a fraction or an out-of-range value
//     is not made to fit but refused (HostResult::kConversion);
//   - an empty field (NULL) reads as "" or 0; an empty or blank text written
//     to a number field empties it.
#ifndef KOVHOST_VALUE_CONVERSION_H
#define KOVHOST_VALUE_CONVERSION_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/host_result_codes.h"

namespace kovhost {

// NULL, INTEGER, REAL or TEXT.
using SqlValue = std::variant<std::monostate, int64_t, double, std::string>;

enum class FieldStorage { kInteger, kReal, kText };

// The storage class of a field kind; nullopt for kinds the host does not offer.
std::optional<FieldStorage> StorageForKind(uint32_t kind);
const char *SqlTypeForStorage(FieldStorage storage);

// Reads the module's value slots (value, size, type code) for
// KOV_DB_SET_FIELD_VALUE and KOV_DB_DELETE_RECORD: text by its length + 1 in
// the size slot, integers as int64, doubles. HostResult::kBadArgument for a
// null slot, an unknown type code or a wrong size.
HostResult DecodeModuleValue(const void *value, const void *sizeSlot, uint32_t typeCode,
                             SqlValue *out);

// Converts a decoded module value for a field stored as `storage`; `kind`
// adds the 32-bit range of kinds 2 and 3. 0 or HostResult::kConversion.
HostResult ConvertForField(const SqlValue &in, FieldStorage storage, uint32_t kind,
                           SqlValue *stored);

// A text field (kind 6) holds at most the size part of its type word in bytes,
// counted on the value's text form, as the module reads it back; a longer value
// is refused (HostResult::kValueTooLong), never cut. Size 0 declares no limit,
// and other kinds have none.
HostResult CheckDeclaredSize(const SqlValue &value, uint32_t word);

// The bytes a value takes when stored: its text's length, 8 for a number.
size_t StoredSizeOf(const SqlValue &value);

// Writes a stored value into the module's out-slots for
// KOV_DB_GET_FIELD_VALUE in the form of
// `typeCode`; text follows the text-out convention (buffer-too-small answer).
HostResult EncodeModuleValue(const SqlValue &stored, uint32_t typeCode, void *value,
                             void *sizeSlot);

// Writes a record into the module's out-slots for
// KOV_DB_GET_RECORD: per value its text form (as KOV_DB_GET_FIELD_VALUE
// gives it as text) behind its byte count, a uint32_t
// in host byte order; null (a field the table lacks) as the count
// KOV_RECORD_NO_FIELD alone. When the buffer's size in `sizeSlot` is too
// small, answers buffer-too-small with the size the record needs.
HostResult WriteRecordOut(const std::vector<const SqlValue *> &values, void *buffer,
                          void *sizeSlot);

// Parsing and formatting shared with the selection binder. Blank text gives
// nullopt from the parsers, as does anything that is not a whole number.
std::optional<int64_t> ParseInteger(std::string_view text);
std::optional<double> ParseDouble(std::string_view text);
std::string FormatDouble(double value);
// FormatDouble and the decimal text of an integer, written into `buffer`
// (kNumberTextRoom bytes) without a store of their own; the text's length.
constexpr size_t kNumberTextRoom = 400;
size_t WriteDoubleText(double value, char *buffer);
size_t WriteIntegerText(int64_t value, char *buffer);
bool IsBlank(std::string_view text);

}  // namespace kovhost

#endif  // KOVHOST_VALUE_CONVERSION_H
