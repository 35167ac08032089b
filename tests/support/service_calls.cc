/*
 * Packs ordinary C++ arguments into the pointer slots a module would fill and passes them to the
 * host's page and database callbacks. Page calls go through page() and database calls through
 * db(), both of which add the user data of the shared context_, so calls on one object act within
 * one request. Result codes come back unchanged, and no wrapper checks the order of calls: a test
 * has to take a handle from open() before it uses the record methods.
 */
#include "support/service_calls.h"

#include <vector>

#include "core/database_services.h"
#include "core/page_services.h"
#include "kov/module.h"

namespace kovtest {

uint32_t ServiceCalls::page(uint32_t selector, void *a1, void *a2, void *a3, void *a4, void *a5) {
  return kovhost::PageServiceCallback(context_.userData(), selector, a1, a2, a3, a4, a5);
}

uint32_t ServiceCalls::db(uint32_t selector, void *a1, void *a2, void *a3, void *a4, void *a5,
                          void *a6) {
  return kovhost::DatabaseServiceCallback(context_.userData(), selector, a1, a2, a3, a4, a5, a6);
}

// Asks with a buffer of initialSize bytes and once more if that was too small. With the default 32
// and a text that needs 50, the service is expected to leave 50 in size, which becomes the length
// of the second buffer. A failure code leaves *out as it was.
uint32_t ServiceCalls::readText(uint32_t selector, std::string *out, uint32_t initialSize) {
  std::vector<char> buffer(initialSize);
  uint32_t size = initialSize;
  uint32_t code = page(selector, buffer.data(), &size);
  if (code == KOV_RESULT_BUFFER_TOO_SMALL) {
    buffer.assign(size, 0);
    code = page(selector, buffer.data(), &size);
  }
  // The length comes from size rather than a search for a terminator, so zero bytes inside the
  // text are kept.
  if (code == 0) out->assign(buffer.data(), size);
  return code;
}

// Works like readText with a name in front. The name pair is reused for the retry, and a5Value is
// this call's own copy, so anything the service writes there does not reach the caller.
uint32_t ServiceCalls::readNamed(uint32_t selector, const std::string &name, std::string *out,
                                 uint32_t a5Value, uint32_t initialSize) {
  TextIn in(name);
  std::vector<char> buffer(initialSize);
  uint32_t size = initialSize;
  uint32_t code = page(selector, in.data(), in.sizeSlot(), buffer.data(), &size, &a5Value);
  if (code == KOV_RESULT_BUFFER_TOO_SMALL) {
    buffer.assign(size, 0);
    code = page(selector, in.data(), in.sizeSlot(), buffer.data(), &size, &a5Value);
  }
  if (code == 0) out->assign(buffer.data(), size);
  return code;
}

uint32_t ServiceCalls::writePair(uint32_t selector, const std::string &name,
                                 const std::string &value) {
  TextIn first(name);
  TextIn second(value);
  return page(selector, first.data(), first.sizeSlot(), second.data(), second.sizeSlot());
}

// The length is the bare byte count, 3 for "abc", whereas a TextIn pair would say 4. The copy
// provides the writable pointer that the slot needs.
uint32_t ServiceCalls::writeText(const std::string &text) {
  std::string bytes = text;
  uint32_t length = static_cast<uint32_t>(bytes.size());
  return page(KOV_PAGE_WRITE_TEXT, bytes.data(), &length);
}

uint32_t ServiceCalls::begin() { return db(KOV_DB_INITIALIZE); }

uint32_t ServiceCalls::begin(const std::string &connectionText) {
  TextIn text(connectionText);
  return db(KOV_DB_INITIALIZE, nullptr, text.data(), text.sizeSlot());
}

uint32_t ServiceCalls::end() { return db(KOV_DB_TERMINATE); }

// The handle slot is an output here, while later calls pass the address of their own copy as
// input.
uint32_t ServiceCalls::open(const std::string &table, uint32_t mode, uint32_t *handle) {
  TextIn name(table);
  TextIn second("");
  return db(KOV_DB_OPEN_TABLE, handle, name.data(), name.sizeSlot(), second.data(),
            second.sizeSlot(), &mode);
}

uint32_t ServiceCalls::close(uint32_t handle) { return db(KOV_DB_CLOSE_TABLE, &handle); }

uint32_t ServiceCalls::addField(uint32_t handle, const std::string &name, uint32_t word) {
  TextIn field(name);
  return db(KOV_DB_ADD_FIELD, &handle, field.data(), field.sizeSlot(), nullptr, nullptr, &word);
}

// The last slot receives the field's word; in addField the same slot carries it in.
uint32_t ServiceCalls::fieldInfo(uint32_t handle, const std::string &name, uint32_t *word) {
  TextIn field(name);
  return db(KOV_DB_GET_FIELD_INFO, &handle, field.data(), field.sizeSlot(), nullptr, nullptr, word);
}

uint32_t ServiceCalls::fieldCount(uint32_t handle, uint32_t *count) {
  return db(KOV_DB_GET_FIELD_COUNT, &handle, nullptr, nullptr, nullptr, nullptr, count);
}

uint32_t ServiceCalls::create(uint32_t handle) { return db(KOV_DB_CREATE_RECORD, &handle); }
uint32_t ServiceCalls::add(uint32_t handle) { return db(KOV_DB_ADD_RECORD, &handle); }
uint32_t ServiceCalls::update(uint32_t handle) { return db(KOV_DB_UPDATE_RECORD, &handle); }

// The record id travels as a typed value: its address, a size of 4 bytes and the unsigned type
// code.
uint32_t ServiceCalls::remove(uint32_t handle, uint32_t id) {
  uint32_t size = 4;
  uint32_t type = KOV_VALUE_UNSIGNED;
  return db(KOV_DB_DELETE_RECORD, &handle, &id, &size, nullptr, nullptr, &type);
}

// size must match what value points to, because the service gets an untyped address with a length
// and a type code.
uint32_t ServiceCalls::setValue(uint32_t handle, const std::string &field, void *value,
                                uint32_t size, uint32_t typeCode) {
  TextIn name(field);
  return db(KOV_DB_SET_FIELD_VALUE, &handle, name.data(), name.sizeSlot(), value, &size, &typeCode);
}

// The size counts the terminating zero, so "abc" is sent as 4 bytes.
uint32_t ServiceCalls::setText(uint32_t handle, const std::string &field,
                               const std::string &value) {
  std::string bytes = value;
  return setValue(handle, field, bytes.data(), static_cast<uint32_t>(bytes.size() + 1),
                  KOV_VALUE_TEXT);
}

uint32_t ServiceCalls::setSigned(uint32_t handle, const std::string &field, int32_t value) {
  return setValue(handle, field, &value, 4, KOV_VALUE_SIGNED);
}

uint32_t ServiceCalls::setUnsigned(uint32_t handle, const std::string &field, uint32_t value) {
  return setValue(handle, field, &value, 4, KOV_VALUE_UNSIGNED);
}

uint32_t ServiceCalls::setDouble(uint32_t handle, const std::string &field, double value) {
  return setValue(handle, field, &value, 8, KOV_VALUE_DOUBLE);
}

// Retries once like readText, with 64 bytes as the default first size; *value changes on success
// alone.
uint32_t ServiceCalls::getText(uint32_t handle, const std::string &field, std::string *value,
                               uint32_t initialSize) {
  TextIn name(field);
  uint32_t type = KOV_VALUE_TEXT;
  std::vector<char> buffer(initialSize);
  uint32_t size = initialSize;
  uint32_t code = db(KOV_DB_GET_FIELD_VALUE, &handle, name.data(), name.sizeSlot(), buffer.data(),
                     &size, &type);
  if (code == KOV_RESULT_BUFFER_TOO_SMALL) {
    buffer.assign(size, 0);
    code = db(KOV_DB_GET_FIELD_VALUE, &handle, name.data(), name.sizeSlot(), buffer.data(), &size,
              &type);
  }
  if (code == 0) value->assign(buffer.data(), size);
  return code;
}

// Numbers have a fixed width, so there is no retry; size is a local copy, and a length the service
// stores in it is dropped.
uint32_t ServiceCalls::getNumber(uint32_t handle, const std::string &field, void *value,
                                 uint32_t size, uint32_t typeCode) {
  TextIn name(field);
  return db(KOV_DB_GET_FIELD_VALUE, &handle, name.data(), name.sizeSlot(), value, &size, &typeCode);
}

uint32_t ServiceCalls::getSigned(uint32_t handle, const std::string &field, int32_t *value) {
  return getNumber(handle, field, value, 4, KOV_VALUE_SIGNED);
}

uint32_t ServiceCalls::getUnsigned(uint32_t handle, const std::string &field, uint32_t *value) {
  return getNumber(handle, field, value, 4, KOV_VALUE_UNSIGNED);
}

uint32_t ServiceCalls::getDouble(uint32_t handle, const std::string &field, double *value) {
  return getNumber(handle, field, value, 8, KOV_VALUE_DOUBLE);
}

uint32_t ServiceCalls::clearSelection(uint32_t handle) {
  return db(KOV_DB_CLEAR_SELECTION, &handle);
}

uint32_t ServiceCalls::select(uint32_t handle, const std::string &selection) {
  TextIn text(selection);
  return db(KOV_DB_SELECT_RECORDS, &handle, text.data(), text.sizeSlot());
}

uint32_t ServiceCalls::first(uint32_t handle) { return db(KOV_DB_MOVE_FIRST, &handle); }
uint32_t ServiceCalls::next(uint32_t handle) { return db(KOV_DB_MOVE_NEXT, &handle); }

}  // namespace kovtest
