/*
 * Starts a session through the database's own engine and records on it which database it came
 * from.
 */
#include "core/host_database_session.h"

#include "core/host_result_codes.h"

namespace kovhost {

std::unique_ptr<DatabaseSession> DatabaseSession::Begin(
    const std::shared_ptr<HostDatabase> &database, bool writeIntent, HostResult *code) {
  if (database == nullptr) {
    *code = HostResult::kNotFound;
    return nullptr;
  }
  std::unique_ptr<DatabaseSession> session = database->beginSession(writeIntent, code);
  // A raw pointer, which does not keep the database alive.
  if (session != nullptr) session->database_ = database.get();
  return session;
}

}  // namespace kovhost
