// The fields of a table's current record, read in one host call
// (KOV_DB_GET_RECORD) instead of one KOV_DB_GET_FIELD_VALUE per field.
//
// A reader is made once for a list of field names and serves every record
// of a walk: read() takes the handle's current record, and the getters give
// a field by its index in the list. The host resolves the names once per
// handle, and the reader keeps its buffer from record to record.
//
// A host that does not offer KOV_DB_GET_RECORD answers it with a failure;
// from then on the reader asks for each field with its own
// KOV_DB_GET_FIELD_VALUE call when a getter wants it, so the values and
// failures are those of KOVDatabase's getters either way.
//
// Not thread-safe; a reader belongs to one request.
#ifndef KOV_HOST_RECORD_READER_H
#define KOV_HOST_RECORD_READER_H

#include <cstdint>

#include "foundation/memory/byte_buffer.h"
#include "foundation/text/kov_string.h"
#include "host/kov_result.h"
#include "kov/module.h"

class KOVRecordReader {
 public:
  static constexpr uint32_t kMaxFields = 32;

  // `fields` points at `count` names (at most kMaxFields; more are not read);
  // the array and the names must outlive the reader.
  KOVRecordReader(KOVRequest *request, const KOVString *const *fields, uint32_t count);

  // Reads the current record of the table `handle` names; the handle must
  // stay valid while the getters are used. False when the host gave no
  // record in one call: the getters then ask it field by field.
  [[nodiscard]] bool read(uint32_t *handle);

  // The field's text; false, with `out` empty, when the host gives none
  // (the table lacks the field, or the call failed).
  [[nodiscard]] bool text(uint32_t index, KOVString &out) const;
  // As text(); the empty text when the host gives none.
  KOVString text(uint32_t index) const;
  // The field's bytes without a copy: they point into the record while the
  // reader holds one, and into `scratch`, which the field is fetched into,
  // when it asks field by field. False, with nothing pointed at, where
  // text() gives none. Valid until the next read() or use of `scratch`.
  [[nodiscard]] bool view(uint32_t index, KOVString &scratch, const char **bytes,
                          uint32_t *length) const;
  // The field as a signed 32-bit integer, as KOVDatabase::readSigned: kOK
  // with `value` written, or a failure with `value` left alone.
  KOVResult readSigned(uint32_t index, int32_t *value) const;
  // As KOVDatabase::getSigned: 0 when the host gives no value.
  int32_t getSigned(uint32_t index) const;

  // True while the host answers the one-call read.
  bool readsWholeRecords() const { return whole_; }

 private:
  // Takes the host's record apart; false when it does not hold one entry
  // per field.
  [[nodiscard]] bool split(uint32_t size);

  KOVRequest *request_;
  const KOVString *const *fields_;
  uint32_t count_;
  KOVByteBuffer list_;  // the names, TAB between two, and a zero byte
  uint32_t *handle_ = nullptr;
  bool whole_ = true;
  bool held_ = false;  // the buffer holds the current record
  KOVByteBuffer buffer_;
  uint32_t start_[kMaxFields] = {};
  uint32_t length_[kMaxFields] = {};  // KOV_RECORD_NO_FIELD: not in the table
};

#endif  // KOV_HOST_RECORD_READER_H
