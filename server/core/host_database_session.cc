#include "core/host_database_session.h"

#include "core/host_result_codes.h"

namespace kovhost {

std::unique_ptr<DatabaseSession> DatabaseSession::Begin(
    const std::shared_ptr<HostDatabase> &database, bool writeIntent, uint32_t *code) {
  if (database == nullptr) {
    *code = kHostNotFound;
    return nullptr;
  }
  std::unique_ptr<DatabaseSession> session = database->beginSession(writeIntent, code);
  if (session != nullptr) session->database_ = database.get();
  return session;
}

}  // namespace kovhost
