/*
 * Serves the module's database calls by turning six untyped slots into typed arguments for the
 * call's DatabaseSession and its answers into result codes. DatabaseServiceCallback packs the
 * slots, Call finds the context, asks for an injected fault and catches exceptions, and Serve
 * picks the operation by selector. A session must be begun through Initialize before anything but
 * Terminate gets past Serve, and it lives in the CallContext between callbacks. Conflicts are
 * noted on that context, whichever operation met them.
 */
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

// The callback's arguments as they came. Their meaning depends on the selector: mostly a1 holds
// the table handle, a2 and a3 a name, a4 and a5 a value and its size, and a6 a 32-bit word.
struct Slots {
  void *a1, *a2, *a3, *a4, *a5, *a6;
};

// Answers kNoSession when a session is already open. One that an error has ended is still held but
// no longer open, so it gets past this check and is replaced below.
HostResult Initialize(CallContext &context, const Slots &slots) {
  std::unique_ptr<DatabaseSession> &session = context.session();
  if (session != nullptr && session->isOpen()) return HostResult::kNoSession;
  std::string connectionText;
  const bool named = slots.a2 != nullptr;
  if (named && !ReadTextIn(slots.a2, slots.a3, &connectionText)) return HostResult::kBadArgument;
  // Checked after the arguments, so a malformed connection text is kBadArgument even when the
  // retries are used up.
  if (context.sessionStart() == SessionStart::kRefused) return HostResult::kDatabaseError;
  std::shared_ptr<HostDatabase> database;
  if (HostResult code =
          context.host().resolveDatabase(named ? &connectionText : nullptr, &database);
      code != HostResult::kOk) {
    return code;
  }
  HostResult code = HostResult::kOk;
  session.reset();  // a failed session lets go of its connection before another is taken
  session =
      context.beginSession(database, context.sessionStart() == SessionStart::kWriteIntent, &code);
  // Noted only on success. The context still counts a session that an error ended as begun, so
  // beginning another over it marks its changes as lost.
  if (code == HostResult::kOk) context.noteSessionBegun();
  return code;
}

// KOV_DB_TERMINATE. A session a database error ended already landed nothing
// either.
HostResult Terminate(CallContext &context) {
  std::unique_ptr<DatabaseSession> &owned = context.session();
  if (owned == nullptr) return HostResult::kNoSession;
  // Three outcomes: no session at all was refused above, one already ended cannot commit and is a
  // database error, and an open one gives the result of its commit. In the last two the session is
  // released and noted as ended, landed only on kOk.
  const HostResult code = owned->isOpen() ? owned->commit() : HostResult::kDatabaseError;
  owned.reset();
  context.noteSessionEnded(code == HostResult::kOk);
  return code;
}

// What a stored record costs beside its values, against the write limit.
constexpr size_t kRecordOverhead = 64;

// Reads the name from a2 and a3 and writes the new handle back through a1.
HostResult OpenTable(DatabaseSession &session, const Slots &slots) {
  std::string name;
  if (!ReadTextIn(slots.a2, slots.a3, &name)) return HostResult::kBadArgument;
  uint32_t mode = KOV_OPEN_NORMAL;
  (void)ReadU32(slots.a6, &mode);  // without a6 the table opens in normal mode
  uint32_t opened = 0;
  if (HostResult code = session.openTable(name, mode, &opened); code != HostResult::kOk) {
    return code;
  }
  return WriteU32(slots.a1, opened) ? HostResult::kOk : HostResult::kBadArgument;
}

HostResult DeleteRecord(DatabaseSession &session, uint32_t handle, const Slots &slots) {
  uint32_t typeCode = KOV_VALUE_UNSIGNED;
  (void)ReadU32(slots.a6, &typeCode);  // without a6 the identifier is unsigned
  SqlValue decoded;
  SqlValue id;
  // Two steps: the slots are decoded by the caller's type code, then converted as an unsigned
  // integer field would be. A value that converts to something other than an integer, such as
  // null, passes both steps, so the last test turns it away before std::get could throw.
  if (DecodeModuleValue(slots.a2, slots.a3, typeCode, &decoded) != HostResult::kOk ||
      ConvertForField(decoded, FieldStorage::kInteger, KOV_KIND_UNSIGNED, &id) != HostResult::kOk ||
      !std::holds_alternative<int64_t>(id)) {
    return HostResult::kBadArgument;
  }
  return session.deleteRecord(handle, std::get<int64_t>(id));
}

HostResult SetFieldValue(CallContext &context, DatabaseSession &session, uint32_t handle,
                         const Slots &slots) {
  std::string name;
  uint32_t typeCode = 0;
  if (!ReadTextIn(slots.a2, slots.a3, &name) || !ReadU32(slots.a6, &typeCode)) {
    return HostResult::kBadArgument;
  }
  SqlValue value;
  if (HostResult code = DecodeModuleValue(slots.a4, slots.a5, typeCode, &value);
      code != HostResult::kOk)
    return code;
  uint32_t word = 0;
  // A field that cannot be looked up skips the size check and is left for setFieldValue to answer.
  if (session.fieldInfo(handle, name, &word) == HostResult::kOk) {
    if (HostResult code = CheckDeclaredSize(value, word); code != HostResult::kOk) return code;
  }
  // Charged before the session is asked, so a value the session then refuses still counts. With a
  // limit of 1000 and 900 written, a value of 150 fails (150 > 100) and takes nothing, while one
  // of 100 still fits.
  if (!context.chargeWrite(StoredSizeOf(value))) return HostResult::kWriteLimit;
  return session.setFieldValue(handle, name, value);
}

HostResult GetFieldValue(DatabaseSession &session, uint32_t handle, const Slots &slots) {
  std::string name;
  uint32_t typeCode = 0;
  if (!ReadTextIn(slots.a2, slots.a3, &name) || !ReadU32(slots.a6, &typeCode)) {
    return HostResult::kBadArgument;
  }
  SqlValue value;
  if (HostResult code = session.getFieldValue(handle, name, &value); code != HostResult::kOk) {
    return code;
  }
  return EncodeModuleValue(value, typeCode, slots.a4, slots.a5);
}

// KOV_DB_GET_RECORD: the whole record in the module's buffer, or the size it
// needs.
HostResult GetRecord(DatabaseSession &session, uint32_t handle, const Slots &slots) {
  // A view owns no text, so the field list must stay in place until getRecord returns.
  std::string_view fieldList;
  if (!ViewTextIn(slots.a2, slots.a3, &fieldList) || slots.a4 == nullptr || slots.a5 == nullptr) {
    return HostResult::kBadArgument;
  }
  return session.getRecord(handle, fieldList, slots.a4, slots.a5);
}

HostResult Serve(CallContext &context, uint32_t selector, const Slots &slots) {
  if (selector == KOV_DB_INITIALIZE) return Initialize(context, slots);
  if (selector == KOV_DB_TERMINATE) return Terminate(context);
  std::unique_ptr<DatabaseSession> &owned = context.session();
  if (owned == nullptr || !owned->isOpen()) return HostResult::kNoSession;
  DatabaseSession &session = *owned;

  uint32_t handle = 0;
  // The handle is read before the selector is looked at, so a1 must be readable for every service
  // from here on, KOV_DB_OPEN_TABLE included, although that one only writes to it.
  if (!ReadU32(slots.a1, &handle)) return HostResult::kBadArgument;
  std::string name;
  switch (selector) {
    case KOV_DB_OPEN_TABLE:
      return OpenTable(session, slots);
    case KOV_DB_CLOSE_TABLE:
      return session.closeTable(handle);
    case KOV_DB_ADD_FIELD: {
      uint32_t word = 0;
      if (!ReadTextIn(slots.a2, slots.a3, &name) || !ReadU32(slots.a6, &word)) {
        return HostResult::kBadArgument;
      }
      return session.addField(handle, name, word);
    }
    case KOV_DB_GET_FIELD_INFO: {
      if (!ReadTextIn(slots.a2, slots.a3, &name) || slots.a6 == nullptr) {
        return HostResult::kBadArgument;
      }
      uint32_t word = 0;
      if (HostResult code = session.fieldInfo(handle, name, &word); code != HostResult::kOk) {
        return code;
      }
      return WriteU32(slots.a6, word) ? HostResult::kOk : HostResult::kBadArgument;
    }
    case KOV_DB_GET_FIELD_COUNT: {
      if (slots.a6 == nullptr) return HostResult::kBadArgument;
      uint32_t count = 0;
      if (HostResult code = session.fieldCount(handle, &count); code != HostResult::kOk) {
        return code;
      }
      return WriteU32(slots.a6, count) ? HostResult::kOk : HostResult::kBadArgument;
    }
    case KOV_DB_CREATE_RECORD:
      return session.createRecord(handle);
    case KOV_DB_ADD_RECORD:
      // The values were charged as they were set, so only the overhead is due here: a record with
      // values of 10 and 20 bytes costs 94 in all. An update adds no charge of its own.
      if (!context.chargeWrite(kRecordOverhead)) return HostResult::kWriteLimit;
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
      if (!ReadTextIn(slots.a2, slots.a3, &name)) return HostResult::kBadArgument;
      return session.selectRecords(handle, name);
    case KOV_DB_MOVE_FIRST:
      return session.moveFirst(handle);
    case KOV_DB_MOVE_NEXT:
      return session.moveNext(handle);
    default:
      return HostResult::kUnknownService;
  }
}

HostResult Call(void *userData, uint32_t selector, const Slots &slots) {
  CallContext *context = CallContext::From(userData);
  if (context == nullptr) return HostResult::kBadArgument;
  // Stays the answer when anything below throws, because the catch block sets no code.
  HostResult code = HostResult::kInternalError;
  try {
    // Asked before Serve, so an injected failure leaves the session untouched and returns without
    // settling it.
    FaultDecision fault = context->host().faults().onCall(ServiceKind::kDatabase, selector);
    if (fault.action == FaultDecision::Action::kFail) {
      // An injected conflict stands for a real one.
      if (fault.code == HostResult::kConflict) context->noteConflict();
      return fault.code;
    }
    if (fault.action == FaultDecision::Action::kBufferTooSmall) {
      if (selector == KOV_DB_GET_FIELD_VALUE || selector == KOV_DB_GET_RECORD) {
        // Without a size slot the injected answer is the code alone.
        (void)WriteU32(slots.a5, fault.neededSize);
      }
      return HostResult::kBufferTooSmall;
    }
    code = Serve(*context, selector, slots);
    if (code == HostResult::kConflict) context->noteConflict();
  } catch (...) {
    // Nothing may unwind into the module.
  }
  // Runs after Serve has returned, when the statements local to an operation are gone, and also
  // after a caught exception. The session is null here after a KOV_DB_TERMINATE or when none was
  // begun.
  if (context->session() != nullptr) context->session()->settle();
  return code;
}

}  // namespace

uint32_t DatabaseServiceCallback(void *userData, uint32_t selector, void *a1, void *a2, void *a3,
                                 void *a4, void *a5, void *a6) {
  return HostResultCode(Call(userData, selector, Slots{a1, a2, a3, a4, a5, a6}));
}

}  // namespace kovhost
