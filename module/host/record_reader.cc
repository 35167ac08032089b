#include "host/record_reader.h"

#include <cstring>

#include "host/host_services.h"

namespace {

// Room for a basket line without the retry; the buffer grows to the largest
// record a walk meets and stays that size.
constexpr uint32_t kInitialRecordSize = 512;

// The text as a plain decimal integer ("-12", "7001") within 32 bits, the
// form the host gives integer fields in; false for any other text.
[[nodiscard]] bool PlainInteger(const unsigned char *bytes, uint32_t length, int32_t *value) {
  uint32_t at = 0;
  const bool negative = length > 0 && bytes[0] == '-';
  if (negative) at = 1;
  if (at == length || length - at > 10) return false;
  int64_t magnitude = 0;
  for (; at < length; ++at) {
    if (bytes[at] < '0' || bytes[at] > '9') return false;
    magnitude = magnitude * 10 + (bytes[at] - '0');
  }
  const int64_t signedValue = negative ? -magnitude : magnitude;
  if (signedValue < INT32_MIN || signedValue > INT32_MAX) return false;
  *value = static_cast<int32_t>(signedValue);
  return true;
}

}  // namespace

KOVRecordReader::KOVRecordReader(KOVRequest *request, const KOVString *const *fields,
                                 uint32_t count)
    : request_(request), fields_(fields), count_(count < kMaxFields ? count : kMaxFields) {
  // One block for the whole list: the reader is made for every walk.
  uint32_t length = count_ > 0 ? count_ - 1 : 0;
  for (uint32_t i = 0; i < count_; ++i) length += fields_[i]->length();
  unsigned char *at = list_.resize(length + 1);
  for (uint32_t i = 0; i < count_; ++i) {
    if (i > 0) *at++ = '\t';
    std::memcpy(at, fields_[i]->text(), fields_[i]->length());
    at += fields_[i]->length();
  }
  *at = '\0';
}

bool KOVRecordReader::read(uint32_t *handle) {
  handle_ = handle;
  held_ = false;
  if (!whole_) return false;
  const KOVDatabase database(request_);
  if (buffer_.size() == 0) buffer_.resize(kInitialRecordSize);
  uint32_t size = buffer_.size();
  const uint32_t listLength = list_.size() - 1;
  KOVResult code = database.getRecord(handle, list_.data(), listLength, buffer_.data(), &size);
  if (code == KOVResult::kBufferTooSmall) {
    buffer_.resize(size);
    size = buffer_.size();
    code = database.getRecord(handle, list_.data(), listLength, buffer_.data(), &size);
  }
  held_ = code == KOVResult::kOK && size <= buffer_.size() && split(size);
  // A host without the service, or one whose answer does not add up, is
  // asked field by field for the rest of the walk.
  if (!held_) whole_ = false;
  return held_;
}

bool KOVRecordReader::split(uint32_t size) {
  const unsigned char *bytes = buffer_.data();
  uint32_t at = 0;
  for (uint32_t i = 0; i < count_; ++i) {
    uint32_t length = 0;
    if (size - at < sizeof length) return false;
    std::memcpy(&length, bytes + at, sizeof length);
    at += sizeof length;
    start_[i] = at;
    length_[i] = length;
    if (length == KOV_RECORD_NO_FIELD) continue;
    if (size - at < length) return false;
    at += length;
  }
  return at == size;
}

bool KOVRecordReader::text(uint32_t index, KOVString &out) const {
  if (index >= count_) {
    out.clear();
    return false;
  }
  if (!held_) {
    if (KOVDatabase(request_).fetchText(handle_, *fields_[index], 64, out)) return true;
    out.clear();
    return false;
  }
  if (length_[index] == KOV_RECORD_NO_FIELD) {
    out.clear();
    return false;
  }
  const char *bytes = reinterpret_cast<const char *>(buffer_.data() + start_[index]);
  const uint32_t length = length_[index];
  // A walk fills the same strings from record to record, and many fields
  // hold what they held on the record before (a rule name, an empty
  // qualifier): those are left alone, and an empty one takes no store.
  if (length == 0) {
    out.clear();
  } else if (out.length() != length || std::memcmp(out.text(), bytes, length) != 0) {
    out.assign(bytes, length);
  }
  return true;
}

bool KOVRecordReader::view(uint32_t index, KOVString &scratch, const char **bytes,
                           uint32_t *length) const {
  if (index < count_ && held_ && length_[index] != KOV_RECORD_NO_FIELD) {
    *bytes = reinterpret_cast<const char *>(buffer_.data() + start_[index]);
    *length = length_[index];
    return true;
  }
  if (held_ || !text(index, scratch)) return false;
  *bytes = scratch.text();
  *length = scratch.length();
  return true;
}

KOVString KOVRecordReader::text(uint32_t index) const {
  KOVString value;
  (void)text(index, value);  // a field the host does not give reads as empty
  return value;
}

KOVResult KOVRecordReader::readSigned(uint32_t index, int32_t *value) const {
  if (index >= count_) return KOVResult::kNotFound;
  if (held_) {
    if (length_[index] == KOV_RECORD_NO_FIELD) return KOVResult::kNotFound;
    // An empty field reads as 0, as the host gives it.
    if (length_[index] == 0) {
      *value = 0;
      return KOVResult::kOK;
    }
    if (PlainInteger(buffer_.data() + start_[index], length_[index], value)) return KOVResult::kOK;
  }
  // Any other text is the host's to convert, as it does for
  // KOV_DB_GET_FIELD_VALUE.
  return KOVDatabase(request_).readSigned(handle_, *fields_[index], value);
}

int32_t KOVRecordReader::getSigned(uint32_t index) const {
  int32_t value = 0;
  if (readSigned(index, &value) != KOVResult::kOK) return 0;
  return value;
}
