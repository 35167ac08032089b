#include "core/database_services.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/call_context.h"
#include "core/host.h"
#include "core/host_database_session.h"
#include "core/host_result_codes.h"
#include "core/text_slots.h"
#include "core/value_conversion.h"
#include "kov/module.h"

namespace kovhost {
namespace {

struct Slots {
  void *a1, *a2, *a3, *a4, *a5, *a6;
};

uint32_t Initialize(CallContext &context, const Slots &slots) {
  std::unique_ptr<DatabaseSession> &session = context.session();
  if (session != nullptr && session->isOpen()) return kHostNoSession;
  std::string connectionText;
  const bool named = slots.a2 != nullptr;
  if (named && !ReadTextIn(slots.a2, slots.a3, &connectionText)) return kHostBadArgument;
  if (context.sessionStart() == SessionStart::kRefused) return kHostDatabaseError;
  std::shared_ptr<HostDatabase> database;
  if (uint32_t code =
          context.host().resolveDatabase(named ? &connectionText : nullptr, &database)) {
    return code;
  }
  uint32_t code = kHostOk;
  session.reset();  // a failed session lets go of its connection before another is taken
  session =
      context.beginSession(database, context.sessionStart() == SessionStart::kWriteIntent, &code);
  if (code == kHostOk) context.noteSessionBegun();
  return code;
}

// "MTrm". A session a database error ended already landed nothing either.
uint32_t Terminate(CallContext &context) {
  std::unique_ptr<DatabaseSession> &owned = context.session();
  if (owned == nullptr) return kHostNoSession;
  const uint32_t code = owned->isOpen() ? owned->commit() : kHostDatabaseError;
  owned.reset();
  context.noteSessionEnded(code == kHostOk);
  return code;
}

// What a stored record costs beside its values, against the write limit.
constexpr size_t kRecordOverhead = 64;

uint32_t OpenTable(DatabaseSession &session, const Slots &slots) {
  std::string name;
  if (!ReadTextIn(slots.a2, slots.a3, &name)) return kHostBadArgument;
  uint32_t mode = KOV_OPEN_NORMAL;
  (void)ReadU32(slots.a6, &mode);  // without a6 the table opens in normal mode
  uint32_t opened = 0;
  if (uint32_t code = session.openTable(name, mode, &opened)) return code;
  return WriteU32(slots.a1, opened) ? kHostOk : kHostBadArgument;
}

uint32_t DeleteRecord(DatabaseSession &session, uint32_t handle, const Slots &slots) {
  uint32_t typeCode = KOV_VALUE_UNSIGNED;
  (void)ReadU32(slots.a6, &typeCode);  // without a6 the identifier is unsigned
  SqlValue decoded;
  SqlValue id;
  if (DecodeModuleValue(slots.a2, slots.a3, typeCode, &decoded) != kHostOk ||
      ConvertForField(decoded, FieldStorage::kInteger, KOV_KIND_UNSIGNED, &id) != kHostOk ||
      !std::holds_alternative<int64_t>(id)) {
    return kHostBadArgument;
  }
  return session.deleteRecord(handle, std::get<int64_t>(id));
}

uint32_t SetFieldValue(CallContext &context, DatabaseSession &session, uint32_t handle,
                       const Slots &slots) {
  std::string name;
  uint32_t typeCode = 0;
  if (!ReadTextIn(slots.a2, slots.a3, &name) || !ReadU32(slots.a6, &typeCode)) {
    return kHostBadArgument;
  }
  SqlValue value;
  if (uint32_t code = DecodeModuleValue(slots.a4, slots.a5, typeCode, &value)) return code;
  uint32_t word = 0;
  if (session.fieldInfo(handle, name, &word) == kHostOk) {
    if (uint32_t code = CheckDeclaredSize(value, word)) return code;
  }
  if (!context.chargeWrite(StoredSizeOf(value))) return kHostWriteLimit;
  return session.setFieldValue(handle, name, value);
}

uint32_t GetFieldValue(DatabaseSession &session, uint32_t handle, const Slots &slots) {
  std::string name;
  uint32_t typeCode = 0;
  if (!ReadTextIn(slots.a2, slots.a3, &name) || !ReadU32(slots.a6, &typeCode)) {
    return kHostBadArgument;
  }
  SqlValue value;
  if (uint32_t code = session.getFieldValue(handle, name, &value)) return code;
  return EncodeModuleValue(value, typeCode, slots.a4, slots.a5);
}

// "MRGt": the whole record in the module's buffer, or the size it needs.
uint32_t GetRecord(DatabaseSession &session, uint32_t handle, const Slots &slots) {
  std::string_view fieldList;
  if (!ViewTextIn(slots.a2, slots.a3, &fieldList) || slots.a4 == nullptr || slots.a5 == nullptr) {
    return kHostBadArgument;
  }
  return session.getRecord(handle, fieldList, slots.a4, slots.a5);
}

uint32_t Serve(CallContext &context, uint32_t selector, const Slots &slots) {
  if (selector == KOV_DB_INITIALIZE) return Initialize(context, slots);
  if (selector == KOV_DB_TERMINATE) return Terminate(context);
  std::unique_ptr<DatabaseSession> &owned = context.session();
  if (owned == nullptr || !owned->isOpen()) return kHostNoSession;
  DatabaseSession &session = *owned;

  uint32_t handle = 0;
  if (!ReadU32(slots.a1, &handle)) return kHostBadArgument;
  std::string name;
  switch (selector) {
    case KOV_DB_OPEN_TABLE:
      return OpenTable(session, slots);
    case KOV_DB_CLOSE_TABLE:
      return session.closeTable(handle);
    case KOV_DB_ADD_FIELD: {
      uint32_t word = 0;
      if (!ReadTextIn(slots.a2, slots.a3, &name) || !ReadU32(slots.a6, &word)) {
        return kHostBadArgument;
      }
      return session.addField(handle, name, word);
    }
    case KOV_DB_GET_FIELD_INFO: {
      if (!ReadTextIn(slots.a2, slots.a3, &name) || slots.a6 == nullptr) return kHostBadArgument;
      uint32_t word = 0;
      if (uint32_t code = session.fieldInfo(handle, name, &word)) return code;
      return WriteU32(slots.a6, word) ? kHostOk : kHostBadArgument;
    }
    case KOV_DB_GET_FIELD_COUNT: {
      if (slots.a6 == nullptr) return kHostBadArgument;
      uint32_t count = 0;
      if (uint32_t code = session.fieldCount(handle, &count)) return code;
      return WriteU32(slots.a6, count) ? kHostOk : kHostBadArgument;
    }
    case KOV_DB_CREATE_RECORD:
      return session.createRecord(handle);
    case KOV_DB_ADD_RECORD:
      if (!context.chargeWrite(kRecordOverhead)) return kHostWriteLimit;
      return session.addRecord(handle);
    case KOV_DB_UPDATE_RECORD:
      return session.updateRecord(handle);
    case KOV_DB_DELETE_RECORD:
      return DeleteRecord(session, handle, slots);
    case KOV_DB_SET_FIELD_VALUE:
      return SetFieldValue(context, session, handle, slots);
    case KOV_DB_GET_FIELD_VALUE:
      return GetFieldValue(session, handle, slots);
    case KOV_DB_GET_RECORD:
      return GetRecord(session, handle, slots);
    case KOV_DB_CLEAR_SELECTION:
      return session.clearSelection(handle);
    case KOV_DB_SELECT_RECORDS:
      if (!ReadTextIn(slots.a2, slots.a3, &name)) return kHostBadArgument;
      return session.selectRecords(handle, name);
    case KOV_DB_MOVE_FIRST:
      return session.moveFirst(handle);
    case KOV_DB_MOVE_NEXT:
      return session.moveNext(handle);
    default:
      return kHostUnknownService;
  }
}

}  // namespace

uint32_t DatabaseServiceCallback(void *userData, uint32_t selector, void *a1, void *a2, void *a3,
                                 void *a4, void *a5, void *a6) {
  CallContext *context = CallContext::From(userData);
  if (context == nullptr) return kHostBadArgument;
  const Slots slots{a1, a2, a3, a4, a5, a6};
  uint32_t code = kHostInternalError;
  try {
    FaultDecision fault = context->host().faults().onCall(ServiceKind::kDatabase, selector);
    if (fault.action == FaultDecision::Action::kFail) {
      // An injected conflict stands for a real one.
      if (fault.code == kHostConflict) context->noteConflict();
      return fault.code;
    }
    if (fault.action == FaultDecision::Action::kBufferTooSmall) {
      if (selector == KOV_DB_GET_FIELD_VALUE || selector == KOV_DB_GET_RECORD) {
        // Without a size slot the injected answer is the code alone.
        (void)WriteU32(slots.a5, fault.neededSize);
      }
      return KOV_RESULT_BUFFER_TOO_SMALL;
    }
    code = Serve(*context, selector, slots);
    if (code == kHostConflict) context->noteConflict();
  } catch (...) {
    // Nothing may unwind into the module.
  }
  if (context->session() != nullptr) context->session()->settle();
  return code;
}

}  // namespace kovhost
