// The database service callback: the module's record-oriented database,
// served by the request's DatabaseSession over SQLite.
//
// KOV_DB_INITIALIZE opens the session: with all slots null on the host's
// default database, with a2-a3 "source,user,password" on the named data
// source the host configured (the part before the first comma; an empty name
// is the default database). It fails when a session is already open in this
// call. KOV_DB_TERMINATE commits and ends it. Every other service needs an
// open session. A service that meets a conflict with another session answers
// HostResult::kConflict and marks the call, which the host then runs again
// (Host::process).
// Slot use and value conversions: host_database_session.h, value_conversion.h,
// selection_sql.h and table_schema.h.
#ifndef KOVHOST_DATABASE_SERVICES_H
#define KOVHOST_DATABASE_SERVICES_H

#include <cstdint>

namespace kovhost {

// `userData` must be a CallContext (CallContext::userData()).
[[nodiscard]] uint32_t DatabaseServiceCallback(void *userData, uint32_t selector, void *a1,
                                               void *a2, void *a3, void *a4, void *a5, void *a6);

}  // namespace kovhost

#endif  // KOVHOST_DATABASE_SERVICES_H
