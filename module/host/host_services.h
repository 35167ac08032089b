// The module's only way to the host. One method per page service and per
// database service; each hides the slot conventions, the temporary buffers
// and the single buffer-too-small retry.
//
// None of these functions throws (other than KOVObject::MemoryAllocationFailure)
// or shows an error page: a failure gives false, zero, an empty text, the
// caller's default or the host's result code, as documented per function.
// Error pages are the caller's business.
#ifndef KOV_HOST_HOST_SERVICES_H
#define KOV_HOST_HOST_SERVICES_H

#include <cstdint>

#include "foundation/text/hashed_string.h"
#include "foundation/text/kov_string.h"
#include "host/kov_result.h"
#include "kov/module.h"

// Page services of one request. A cheap value: it only holds the request.
// Whether this thread's request has shown an error page (through
// KOVHost::showError) since the dispatcher began it: a request that fails
// must show one, and the dispatcher adds a general one when its handler
// did not. The host calls each request on one thread from start to end.
void KOVBeginErrorPageWatch();
bool KOVErrorPageWasShown();

class KOVHost {
 public:
  explicit KOVHost(KOVRequest *request) : request_(request) {}
  KOVRequest *request() const { return request_; }

  // Appends text to the page output; an empty text makes no host call.
  [[nodiscard]] bool writeText(const KOVString &text) const;
  [[nodiscard]] bool showError(const KOVString &message, const KOVString &suggestion) const;

  [[nodiscard]] bool registerModuleName(const KOVString &name) const;
  [[nodiscard]] bool registerModuleVersion(const KOVString &version) const;
  [[nodiscard]] bool registerModuleAuthor(const KOVString &author) const;
  [[nodiscard]] bool registerVersionTracker(const KOVString &url) const;
  [[nodiscard]] bool registerTag(const KOVString &name, uint32_t flags) const;
  // On success `registered` holds the name the host gave the action.
  [[nodiscard]] bool registerAction(const KOVString &name, KOVHashedString &registered) const;

  // The host's number for this request; 0 when it gives none.
  uint32_t uniqueID() const;
  // False when the host cannot name the tag or action; `name` is then empty.
  [[nodiscard]] bool tagName(KOVString &name) const;
  [[nodiscard]] bool actionName(KOVString &name) const;
  // Occurrence 0 is the parameter's first occurrence in the tag. On failure
  // `value` is the default and the result false.
  [[nodiscard]] bool tagParameter(const KOVString &name, uint32_t occurrence, KOVString &value,
                                  const KOVString &defaultValue) const;
  // The text between the tag's opening and closing markup; empty on failure.
  KOVString tagBody() const;
  [[nodiscard]] bool pageArgument(const KOVString &name, KOVString &value,
                                  const KOVString &defaultValue) const;
  [[nodiscard]] bool formArgument(const KOVString &name, KOVString &value,
                                  const KOVString &defaultValue) const;
  // Posted fields by index from 0; false marks the end of the list.
  [[nodiscard]] bool formArgumentAt(uint32_t index, KOVString &name, KOVString &value) const;
  KOVString cgiVariable(const KOVString &name) const;
  [[nodiscard]] bool setPageVariable(const KOVString &name, const KOVString &value) const;
  KOVString cookie(const KOVString &name) const;
  [[nodiscard]] bool setResponseHeader(const KOVString &name, const KOVString &value) const;
  KOVString siteDomain() const;
  KOVString siteRootPath() const;
  KOVString virtualHost() const;
  KOVString filesFolder() const;
  [[nodiscard]] bool setRegionProperty(const KOVString &name, const KOVString &value) const;
  [[nodiscard]] bool regionProperty(const KOVString &name, KOVString &value,
                                    const KOVString &defaultValue) const;
  [[nodiscard]] bool removeRegionProperty(const KOVString &name) const;
  // One line for the operator's log (no CR or LF); false when the host has
  // no log or refuses it. Callers rate-limit (host/operator_notes.h).
  [[nodiscard]] bool logNote(const KOVString &line) const;

 private:
  KOVResult call(uint32_t selector, void *a1 = nullptr, void *a2 = nullptr, void *a3 = nullptr,
                 void *a4 = nullptr, void *a5 = nullptr) const;
  // Services that take one text (copied) and give nothing back.
  [[nodiscard]] bool sendText(uint32_t selector, const KOVString &text) const;
  [[nodiscard]] bool sendTwoTexts(uint32_t selector, const KOVString &first,
                                  const KOVString &second, bool copies) const;
  // Services whose only argument is the text out.
  [[nodiscard]] bool fetchText(uint32_t selector, uint32_t initialSize, KOVString &out) const;
  // Services taking a name in and giving a value out, with a5 as given.
  [[nodiscard]] bool fetchNamed(uint32_t selector, const KOVString &name, uint32_t initialSize,
                                uint32_t *a5, KOVString &out) const;

  KOVRequest *request_;
};

// Database services of one request. Table handles are the host's numbers;
// every function names its table by a pointer to the caller's handle.
class KOVDatabase {
 public:
  explicit KOVDatabase(KOVRequest *request) : request_(request) {}

  // Joins source, user and password with commas; when any of the three is
  // empty the host's default database is asked for (all slots null).
  KOVResult initialize(const KOVString &source, const KOVString &user,
                       const KOVString &password) const;
  KOVResult terminate() const;

  // On success the handle is written; on failure it is left unchanged.
  KOVResult openTable(const KOVString &name, uint32_t *handle, uint32_t mode) const;
  void closeTable(uint32_t *handle) const;
  KOVResult addField(uint32_t *handle, const KOVString &name, uint32_t typeWord) const;
  KOVResult addIntegerField(uint32_t *handle, const KOVString &name) const;
  KOVResult addTextField(uint32_t *handle, const KOVString &name, uint32_t size) const;
  KOVResult addMemoField(uint32_t *handle, const KOVString &name) const;
  // The field's type word, or 0 when the call fails (no such field).
  [[nodiscard]] uint32_t fieldInfo(uint32_t *handle, const KOVString &name) const;
  // The number of fields, or 0 when the call fails.
  [[nodiscard]] uint32_t fieldCount(uint32_t *handle) const;

  KOVResult createRecord(uint32_t *handle) const;
  KOVResult addRecord(uint32_t *handle) const;
  KOVResult updateRecord(uint32_t *handle) const;
  KOVResult deleteRecord(uint32_t *handle, uint32_t identifier) const;

  KOVResult setSigned(uint32_t *handle, const KOVString &field, int32_t value) const;
  KOVResult setUnsigned(uint32_t *handle, const KOVString &field, uint32_t value) const;
  KOVResult setDouble(uint32_t *handle, const KOVString &field, double value) const;
  KOVResult setText(uint32_t *handle, const KOVString &field, const KOVString &value) const;
  // Getters give 0, 0.0 or the empty text when the call fails.
  int32_t getSigned(uint32_t *handle, const KOVString &field) const;
  uint32_t getUnsigned(uint32_t *handle, const KOVString &field) const;
  double getDouble(uint32_t *handle, const KOVString &field) const;
  KOVString getText(uint32_t *handle, const KOVString &field, uint32_t initialSize = 64) const;
  // As getSigned, with the host's result; `value` is written only on kOK.
  KOVResult readSigned(uint32_t *handle, const KOVString &field, int32_t *value) const;
  KOVResult readUnsigned(uint32_t *handle, const KOVString &field, uint32_t *value) const;
  KOVResult readDouble(uint32_t *handle, const KOVString &field, double *value) const;
  // As getText, but tells whether the host answered.
  [[nodiscard]] bool fetchText(uint32_t *handle, const KOVString &field, uint32_t initialSize,
                               KOVString &out) const;

  // KOV_DB_GET_RECORD once, as it stands (no retry): `fieldList` names the
  // fields with a TAB between two; `buffer` has `*size` bytes. The record
  // layout and the buffer-too-small answer are in kov/module.h;
  // record_reader.h reads it. `fieldList` is zero-terminated; its length
  // leaves the zero byte out.
  KOVResult getRecord(uint32_t *handle, unsigned char *fieldList, uint32_t length,
                      unsigned char *buffer, uint32_t *size) const;

  KOVResult clearSelection(uint32_t *handle) const;
  KOVResult selectRecords(uint32_t *handle, const KOVString &criterion) const;
  KOVResult moveFirst(uint32_t *handle) const;
  KOVResult moveNext(uint32_t *handle) const;

 private:
  KOVResult call(uint32_t selector, void *a1 = nullptr, void *a2 = nullptr, void *a3 = nullptr,
                 void *a4 = nullptr, void *a5 = nullptr, void *a6 = nullptr) const;
  KOVResult setValue(uint32_t *handle, const KOVString &field, void *value, uint32_t size,
                     uint32_t type) const;
  KOVResult getValue(uint32_t *handle, const KOVString &field, void *value, uint32_t size,
                     uint32_t type) const;

  KOVRequest *request_;
};

#endif  // KOV_HOST_HOST_SERVICES_H
