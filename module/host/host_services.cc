#include "host/host_services.h"

#include <cstring>

namespace {

// A text handed to the host: its bytes (zero-terminated) and length + 1.
// With `copy` the host gets a private writable block instead of the store.
class TextIn {
 public:
  // The size counts the terminating zero, so "abc" is handed over as 4 bytes. Without `copy` the
  // pointer leads into the text itself, so the KOVString must outlive this object and stay
  // unchanged while it is in use.
  TextIn(const KOVString &text, bool copy) : size_(text.length() + 1) {
    if (copy) {
      buffer_.resize(size_);
      std::memcpy(buffer_.data(), text.text(), size_);
      bytes_ = buffer_.data();
    } else {
      bytes_ = const_cast<char *>(text.text());
    }
  }
  void *bytes() const { return bytes_; }
  // Gives the address of the slot, because the services take sizes by pointer; whatever the host
  // writes there stays in this object.
  void *size() { return &size_; }

 private:
  KOVByteBuffer buffer_;
  void *bytes_;
  uint32_t size_;
};

// Runs a text-out service with the single buffer-too-small retry. `call`
// gets the buffer and a pointer to its size slot and returns the host's code.
template <typename Call>
[[nodiscard]] bool ReceiveText(uint32_t initialSize, KOVString &out, Call call) {
  KOVString result;
  uint32_t capacity = initialSize;
  uint32_t size = capacity;
  KOVResult code = call(result.lockForWriting(capacity), &size);
  if (code == KOVResult::kBufferTooSmall) {
    result.unlock(0);
    capacity = size;
    code = call(result.lockForWriting(capacity), &size);
  }
  if (code != KOVResult::kOK) {
    result.unlock(0);
    return false;
  }
  // A host that claims more than the buffer held is not read past the buffer.
  result.unlock(static_cast<int32_t>(size < capacity ? size : capacity));
  out = result;
  return true;
}

}  // namespace

// ---- KOVHost ----

KOVResult KOVHost::call(uint32_t selector, void *a1, void *a2, void *a3, void *a4, void *a5) const {
  return KOVResultFromCode(
      request_->pageService(request_->hostUserData, selector, a1, a2, a3, a4, a5));
}

bool KOVHost::sendText(uint32_t selector, const KOVString &text) const {
  // Sends a private copy, so a host that writes into the block does not change the caller's
  // string.
  TextIn in(text, true);
  return call(selector, in.bytes(), in.size()) == KOVResult::kOK;
}

bool KOVHost::sendTwoTexts(uint32_t selector, const KOVString &first, const KOVString &second,
                           bool copies) const {
  // Each text has its own block and size slot. `copies` decides for both whether the host sees
  // private blocks or the strings' own stores.
  TextIn a(first, copies);
  TextIn b(second, copies);
  return call(selector, a.bytes(), a.size(), b.bytes(), b.size()) == KOVResult::kOK;
}

bool KOVHost::fetchText(uint32_t selector, uint32_t initialSize, KOVString &out) const {
  return ReceiveText(initialSize, out,
                     [&](char *buffer, uint32_t *size) { return call(selector, buffer, size); });
}

bool KOVHost::fetchNamed(uint32_t selector, const KOVString &name, uint32_t initialSize,
                         uint32_t *a5, KOVString &out) const {
  // The name is packed once, and the same block and size slot serve both attempts. `a5` is passed
  // through as the fifth argument: the occurrence for a tag parameter, the flags for page and form
  // arguments, null for cookies, CGI variables and region properties.
  TextIn in(name, false);
  return ReceiveText(initialSize, out, [&](char *buffer, uint32_t *size) {
    return call(selector, in.bytes(), in.size(), buffer, size, a5);
  });
}

bool KOVHost::writeText(const KOVString &text) const {
  // An empty text counts as written without a call to the host.
  if (text.isEmpty()) return true;
  // This length leaves out the terminating zero, unlike the sizes from TextIn: "abc" goes out as
  // 3, not 4.
  uint32_t length = text.length();
  return call(KOV_PAGE_WRITE_TEXT, const_cast<char *>(text.text()), &length) == KOVResult::kOK;
}

namespace {
// One flag per thread, so requests running on different threads do not see each other's error
// pages.
thread_local bool errorPageShown = false;
}  // namespace

// Must run before the work being watched; otherwise a page shown earlier on the same thread would
// still count.
void KOVBeginErrorPageWatch() { errorPageShown = false; }
bool KOVErrorPageWasShown() { return errorPageShown; }

bool KOVHost::showError(const KOVString &message, const KOVString &suggestion) const {
  const bool shown = sendTwoTexts(KOV_PAGE_SHOW_ERROR, message, suggestion, false);
  // Once set, the flag stays set until the next watch begins, even if a later attempt to show a
  // page fails.
  errorPageShown = errorPageShown || shown;
  return shown;
}

bool KOVHost::registerModuleName(const KOVString &name) const {
  return sendText(KOV_PAGE_REGISTER_NAME, name);
}
bool KOVHost::registerModuleVersion(const KOVString &version) const {
  return sendText(KOV_PAGE_REGISTER_VERSION, version);
}
bool KOVHost::registerModuleAuthor(const KOVString &author) const {
  return sendText(KOV_PAGE_REGISTER_AUTHOR, author);
}
bool KOVHost::registerVersionTracker(const KOVString &url) const {
  return sendText(KOV_PAGE_REGISTER_TRACKER, url);
}

// The flags travel by address in the fifth argument, with the third and fourth left null. The
// address is that of the local parameter, so a change by the host does not reach the caller.
bool KOVHost::registerTag(const KOVString &name, uint32_t flags) const {
  TextIn in(name, true);
  return call(KOV_PAGE_REGISTER_TAG, in.bytes(), in.size(), nullptr, nullptr, &flags) ==
         KOVResult::kOK;
}

bool KOVHost::registerAction(const KOVString &name, KOVHashedString &registered) const {
  // The host reads the name from the buffer and may write another into it.
  uint32_t needed = name.length() + 1;
  KOVString result;
  // The one buffer carries the name in and the registered name out. It starts at 32 bytes or more:
  // a name of 45 characters needs 46. The name is copied in again on a retry, because the buffer
  // was released in between, and only when the announced size can hold it.
  bool ok = ReceiveText(needed > 32 ? needed : 32, result, [&](char *buffer, uint32_t *size) {
    if (*size >= needed) std::memcpy(buffer, name.text(), needed);
    return call(KOV_PAGE_REGISTER_ACTION, buffer, size);
  });
  // `registered` changes only on success, and is built as an ignore-case key.
  if (ok) registered = KOVHashedString(result, KOVHashedString::kIgnoreCase);
  return ok;
}

uint32_t KOVHost::uniqueID() const {
  uint32_t id = 0;
  // A host without numbers leaves the id at 0, which is the documented answer.
  (void)call(KOV_PAGE_GET_UNIQUE_ID, nullptr, nullptr, nullptr, nullptr, &id);
  return id;
}

bool KOVHost::tagName(KOVString &name) const {
  if (fetchText(KOV_PAGE_GET_TAG_NAME, 32, name)) return true;
  // A failed fetch leaves the old content in place, so it is cleared here to keep a stale name
  // from being taken for the current one.
  name.clear();
  return false;
}

bool KOVHost::actionName(KOVString &name) const {
  if (fetchText(KOV_PAGE_GET_ACTION_NAME, 64, name)) return true;
  name.clear();
  return false;
}

bool KOVHost::tagParameter(const KOVString &name, uint32_t occurrence, KOVString &value,
                           const KOVString &defaultValue) const {
  // `occurrence` is a by-value parameter, so the host gets the address of a local copy. The
  // default replaces the old content of `value` on any failure, not only when the parameter is
  // absent.
  if (fetchNamed(KOV_PAGE_GET_TAG_PARAMETER, name, 32, &occurrence, value)) return true;
  value = defaultValue;
  return false;
}

KOVString KOVHost::tagBody() const {
  KOVString body;
  (void)fetchText(KOV_PAGE_GET_TAG_BODY, 63, body);  // empty on failure
  return body;
}

bool KOVHost::pageArgument(const KOVString &name, KOVString &value,
                           const KOVString &defaultValue) const {
  // The service takes the flags by address, so they need a variable even when no flag is set.
  uint32_t flags = KOV_ARGUMENT_NO_FLAGS;
  if (fetchNamed(KOV_PAGE_GET_PAGE_ARGUMENT, name, 32, &flags, value)) return true;
  value = defaultValue;
  return false;
}

bool KOVHost::formArgument(const KOVString &name, KOVString &value,
                           const KOVString &defaultValue) const {
  uint32_t flags = KOV_ARGUMENT_NO_FLAGS;
  if (fetchNamed(KOV_PAGE_GET_FORM_ARGUMENT, name, 32, &flags, value)) return true;
  value = defaultValue;
  return false;
}

// Fetches name and value in one call, which ReceiveText cannot do with its single buffer, so the
// same retry is written out here for two. The outputs are assigned only at the end, so a failure
// leaves both as they were.
bool KOVHost::formArgumentAt(uint32_t index, KOVString &name, KOVString &value) const {
  KOVString n;
  KOVString v;
  uint32_t nameCapacity = 32;
  uint32_t valueCapacity = 32;
  uint32_t nameSize = nameCapacity;
  uint32_t valueSize = valueCapacity;
  KOVResult code = call(KOV_PAGE_GET_FORM_ARGUMENT_AT, n.lockForWriting(nameCapacity), &nameSize,
                        v.lockForWriting(valueCapacity), &valueSize, &index);
  if (code == KOVResult::kBufferTooSmall) {
    // Both buffers are released and locked again even if only one was too small, since the
    // repeated call fills both. Each new capacity is whatever its size slot holds after the first
    // call.
    n.unlock(0);
    v.unlock(0);
    nameCapacity = nameSize;
    valueCapacity = valueSize;
    code = call(KOV_PAGE_GET_FORM_ARGUMENT_AT, n.lockForWriting(nameCapacity), &nameSize,
                v.lockForWriting(valueCapacity), &valueSize, &index);
  }
  if (code != KOVResult::kOK) {
    n.unlock(0);
    v.unlock(0);
    return false;
  }
  // Each length is limited to its own capacity, as in ReceiveText.
  n.unlock(static_cast<int32_t>(nameSize < nameCapacity ? nameSize : nameCapacity));
  v.unlock(static_cast<int32_t>(valueSize < valueCapacity ? valueSize : valueCapacity));
  name = n;
  value = v;
  return true;
}

KOVString KOVHost::cgiVariable(const KOVString &name) const {
  KOVString value;
  (void)fetchNamed(KOV_PAGE_GET_CGI_VARIABLE, name, 32, nullptr, value);  // empty on failure
  return value;
}

bool KOVHost::setPageVariable(const KOVString &name, const KOVString &value) const {
  return sendTwoTexts(KOV_PAGE_SET_PAGE_VARIABLE, name, value, false);
}

KOVString KOVHost::cookie(const KOVString &name) const {
  KOVString value;
  (void)fetchNamed(KOV_PAGE_GET_COOKIE, name, 32, nullptr, value);  // empty on failure
  return value;
}

bool KOVHost::setResponseHeader(const KOVString &name, const KOVString &value) const {
  // Sends copies, whereas setPageVariable hands over the strings' own stores.
  return sendTwoTexts(KOV_PAGE_SET_RESPONSE_HEADER, name, value, true);
}

KOVString KOVHost::siteDomain() const {
  KOVString text;
  (void)fetchText(KOV_PAGE_GET_SITE_DOMAIN, 32, text);  // empty on failure
  return text;
}

KOVString KOVHost::siteRootPath() const {
  KOVString text;
  (void)fetchText(KOV_PAGE_GET_SITE_ROOT_PATH, 32, text);  // empty on failure
  return text;
}

KOVString KOVHost::virtualHost() const {
  KOVString text;
  (void)fetchText(KOV_PAGE_GET_VIRTUAL_HOST, 32, text);  // empty on failure
  return text;
}

KOVString KOVHost::filesFolder() const {
  KOVString text;
  (void)fetchText(KOV_PAGE_GET_FILES_FOLDER, 256, text);  // empty on failure
  return text;
}

bool KOVHost::setRegionProperty(const KOVString &name, const KOVString &value) const {
  return sendTwoTexts(KOV_PAGE_SET_REGION_PROPERTY, name, value, true);
}

bool KOVHost::regionProperty(const KOVString &name, KOVString &value,
                             const KOVString &defaultValue) const {
  // Only the return value tells a stored property from the default; `value` is filled either way.
  if (fetchNamed(KOV_PAGE_GET_REGION_PROPERTY, name, 32, nullptr, value)) return true;
  value = defaultValue;
  return false;
}

bool KOVHost::removeRegionProperty(const KOVString &name) const {
  return sendText(KOV_PAGE_REMOVE_REGION_PROPERTY, name);
}

bool KOVHost::logNote(const KOVString &line) const { return sendText(KOV_PAGE_LOG_NOTE, line); }

// ---- KOVDatabase ----

KOVResult KOVDatabase::call(uint32_t selector, void *a1, void *a2, void *a3, void *a4, void *a5,
                            void *a6) const {
  // The database service takes one argument more than the page service. Its code is converted
  // here, so the methods below compare KOVResult values only.
  return KOVResultFromCode(
      request_->databaseService(request_->hostUserData, selector, a1, a2, a3, a4, a5, a6));
}

KOVResult KOVDatabase::initialize(const KOVString &source, const KOVString &user,
                                  const KOVString &password) const {
  // The three parts count only together: if any one is empty, the others are ignored and the host
  // is called with no connection text.
  if (source.isEmpty() || user.isEmpty() || password.isEmpty()) return call(KOV_DB_INITIALIZE);
  KOVString joined(source);
  // The host receives a single text of the form "source,user,password".
  joined.append(',').append(user).append(',').append(password);
  TextIn in(joined, true);
  KOVResult code = call(KOV_DB_INITIALIZE, nullptr, in.bytes(), in.size());
  // Both blocks held the password; leave nothing of it in freed memory.
  uint32_t length = joined.length();
  std::memset(in.bytes(), 0, length);
  std::memset(joined.lockForWriting(length), 0, length);
  joined.unlock(0);
  return code;
}

KOVResult KOVDatabase::terminate() const { return call(KOV_DB_TERMINATE); }

KOVResult KOVDatabase::openTable(const KOVString &name, uint32_t *handle, uint32_t mode) const {
  TextIn in(name, false);
  // The second name slot gets an empty text rather than null, so the host sees a valid pointer and
  // a size of 1.
  KOVString none;
  TextIn second(none, false);
  uint32_t opened = 0;
  KOVResult code =
      call(KOV_DB_OPEN_TABLE, &opened, in.bytes(), in.size(), second.bytes(), second.size(), &mode);
  // The caller's handle is written only when the table opened, so a failed open does not overwrite
  // it.
  if (code == KOVResult::kOK) *handle = opened;
  return code;
}

// Nothing the caller could do about a refused close: the host drops the
// table with the session in any case.
void KOVDatabase::closeTable(uint32_t *handle) const { (void)call(KOV_DB_CLOSE_TABLE, handle); }

// The shared path of the three typed methods below, which differ only in the type word they build.
// The name goes out as a private copy.
KOVResult KOVDatabase::addField(uint32_t *handle, const KOVString &name, uint32_t typeWord) const {
  TextIn in(name, true);
  return call(KOV_DB_ADD_FIELD, handle, in.bytes(), in.size(), nullptr, nullptr, &typeWord);
}

KOVResult KOVDatabase::addIntegerField(uint32_t *handle, const KOVString &name) const {
  return addField(handle, name, KOV_FIELD_WORD(0, KOV_KIND_SIGNED, 0));
}

KOVResult KOVDatabase::addTextField(uint32_t *handle, const KOVString &name, uint32_t size) const {
  // Only text fields put a size into the type word; integer and memo fields pass 0.
  return addField(handle, name, KOV_FIELD_WORD(0, KOV_KIND_TEXT, size));
}

KOVResult KOVDatabase::addMemoField(uint32_t *handle, const KOVString &name) const {
  return addField(handle, name, KOV_FIELD_WORD(0, KOV_KIND_MEMO, 0));
}

uint32_t KOVDatabase::fieldInfo(uint32_t *handle, const KOVString &name) const {
  TextIn in(name, false);
  uint32_t word = 0;
  // Failure gives 0, so callers must treat a zero word as no information.
  if (call(KOV_DB_GET_FIELD_INFO, handle, in.bytes(), in.size(), nullptr, nullptr, &word) !=
      KOVResult::kOK) {
    return 0;
  }
  return word;
}

uint32_t KOVDatabase::fieldCount(uint32_t *handle) const {
  uint32_t count = 0;
  // A failed call and a table without fields both give 0.
  if (call(KOV_DB_GET_FIELD_COUNT, handle, nullptr, nullptr, nullptr, nullptr, &count) !=
      KOVResult::kOK) {
    return 0;
  }
  return count;
}

// This call and the two after it pass only the handle. Field values are transferred separately,
// through the set methods on the same handle.
KOVResult KOVDatabase::createRecord(uint32_t *handle) const {
  return call(KOV_DB_CREATE_RECORD, handle);
}
KOVResult KOVDatabase::addRecord(uint32_t *handle) const { return call(KOV_DB_ADD_RECORD, handle); }
KOVResult KOVDatabase::updateRecord(uint32_t *handle) const {
  return call(KOV_DB_UPDATE_RECORD, handle);
}

KOVResult KOVDatabase::deleteRecord(uint32_t *handle, uint32_t identifier) const {
  // The identifier is passed like a field value: its address, its size of 4 bytes and a type code
  // that says how to read it.
  uint32_t size = sizeof identifier;
  uint32_t type = KOV_VALUE_UNSIGNED;
  return call(KOV_DB_DELETE_RECORD, handle, &identifier, &size, nullptr, nullptr, &type);
}

// The common path of the typed setters. `size` and `type` are by-value parameters, so the host
// gets the addresses of local copies.
KOVResult KOVDatabase::setValue(uint32_t *handle, const KOVString &field, void *value,
                                uint32_t size, uint32_t type) const {
  TextIn in(field, false);
  return call(KOV_DB_SET_FIELD_VALUE, handle, in.bytes(), in.size(), value, &size, &type);
}

// Any size the host writes back is lost with the local copy. That is enough for fixed-size
// numbers; texts need the size returned and go through fetchText instead.
KOVResult KOVDatabase::getValue(uint32_t *handle, const KOVString &field, void *value,
                                uint32_t size, uint32_t type) const {
  TextIn in(field, false);
  return call(KOV_DB_GET_FIELD_VALUE, handle, in.bytes(), in.size(), value, &size, &type);
}

KOVResult KOVDatabase::setSigned(uint32_t *handle, const KOVString &field, int32_t value) const {
  return setValue(handle, field, &value, sizeof value, KOV_VALUE_SIGNED);
}

KOVResult KOVDatabase::setUnsigned(uint32_t *handle, const KOVString &field, uint32_t value) const {
  return setValue(handle, field, &value, sizeof value, KOV_VALUE_UNSIGNED);
}

KOVResult KOVDatabase::setDouble(uint32_t *handle, const KOVString &field, double value) const {
  return setValue(handle, field, &value, sizeof value, KOV_VALUE_DOUBLE);
}

KOVResult KOVDatabase::setText(uint32_t *handle, const KOVString &field,
                               const KOVString &value) const {
  // Passes the string's own store without copying, and the size includes the terminating zero:
  // "abc" is sent as 4 bytes.
  return setValue(handle, field, const_cast<char *>(value.text()), value.length() + 1,
                  KOV_VALUE_TEXT);
}

// A failed read gives 0, the same as a stored 0. Callers that must tell them apart use readSigned.
int32_t KOVDatabase::getSigned(uint32_t *handle, const KOVString &field) const {
  int32_t value = 0;
  if (getValue(handle, field, &value, sizeof value, KOV_VALUE_SIGNED) != KOVResult::kOK) return 0;
  return value;
}

KOVResult KOVDatabase::readSigned(uint32_t *handle, const KOVString &field, int32_t *value) const {
  // The host writes into a local first, so `*value` keeps its old content when the read fails. The
  // other two read methods work the same way.
  int32_t read = 0;
  KOVResult result = getValue(handle, field, &read, sizeof read, KOV_VALUE_SIGNED);
  if (result == KOVResult::kOK) *value = read;
  return result;
}

KOVResult KOVDatabase::readUnsigned(uint32_t *handle, const KOVString &field,
                                    uint32_t *value) const {
  uint32_t read = 0;
  KOVResult result = getValue(handle, field, &read, sizeof read, KOV_VALUE_UNSIGNED);
  if (result == KOVResult::kOK) *value = read;
  return result;
}

KOVResult KOVDatabase::readDouble(uint32_t *handle, const KOVString &field, double *value) const {
  double read = 0.0;
  KOVResult result = getValue(handle, field, &read, sizeof read, KOV_VALUE_DOUBLE);
  if (result == KOVResult::kOK) *value = read;
  return result;
}

uint32_t KOVDatabase::getUnsigned(uint32_t *handle, const KOVString &field) const {
  uint32_t value = 0;
  if (getValue(handle, field, &value, sizeof value, KOV_VALUE_UNSIGNED) != KOVResult::kOK) return 0;
  return value;
}

double KOVDatabase::getDouble(uint32_t *handle, const KOVString &field) const {
  double value = 0.0;
  if (getValue(handle, field, &value, sizeof value, KOV_VALUE_DOUBLE) != KOVResult::kOK) return 0.0;
  return value;
}

bool KOVDatabase::fetchText(uint32_t *handle, const KOVString &field, uint32_t initialSize,
                            KOVString &out) const {
  // The packed field name and the type slot live outside the lambda, so a retry uses the same
  // ones; only the buffer and its size change.
  TextIn in(field, false);
  uint32_t type = KOV_VALUE_TEXT;
  return ReceiveText(initialSize, out, [&](char *buffer, uint32_t *size) {
    return call(KOV_DB_GET_FIELD_VALUE, handle, in.bytes(), in.size(), buffer, size, &type);
  });
}

KOVString KOVDatabase::getText(uint32_t *handle, const KOVString &field,
                               uint32_t initialSize) const {
  KOVString value;
  // Turns any failure into the empty text; fetchText is the call that reports it.
  if (!fetchText(handle, field, initialSize, value)) value.clear();
  return value;
}

KOVResult KOVDatabase::getRecord(uint32_t *handle, unsigned char *fieldList, uint32_t length,
                                 unsigned char *buffer, uint32_t *size) const {
  // The size given for the list is one more than `length`. Buffer and size go straight to the host
  // with no retry, so the caller must look at the returned code and `*size` itself.
  uint32_t listSize = length + 1;
  return call(KOV_DB_GET_RECORD, handle, fieldList, &listSize, buffer, size);
}

KOVResult KOVDatabase::clearSelection(uint32_t *handle) const {
  return call(KOV_DB_CLEAR_SELECTION, handle);
}

KOVResult KOVDatabase::selectRecords(uint32_t *handle, const KOVString &criterion) const {
  // The criterion is passed on as it is; nothing here checks or quotes its content.
  TextIn in(criterion, false);
  return call(KOV_DB_SELECT_RECORDS, handle, in.bytes(), in.size());
}

// Neither move keeps a position on this side, so the returned code is the caller's only sign of
// whether the step succeeded.
KOVResult KOVDatabase::moveFirst(uint32_t *handle) const { return call(KOV_DB_MOVE_FIRST, handle); }
KOVResult KOVDatabase::moveNext(uint32_t *handle) const { return call(KOV_DB_MOVE_NEXT, handle); }
