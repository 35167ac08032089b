/*
 * Routes an address to PostgreSQL or SQLite by its prefix alone and passes it on unchanged;
 * neither the file system nor a server is asked before the chosen engine opens it.
 */
#include "app/database_address.h"

#include "app/base/ascii.h"
#include "core/postgres/postgres_database.h"
#include "core/sqlite/sqlite_database.h"

namespace kovhost {

bool IsPostgresAddress(const std::string &address) {
  return StartsWith(address, "postgresql://") || StartsWith(address, "postgres://");
}

std::shared_ptr<HostDatabase> OpenHostDatabase(const std::string &address,
                                               const DatabaseOptions &options, std::string *error) {
  if (IsPostgresAddress(address)) return PostgresDatabase::Open(address, options, error);
  return Database::OpenFile(address, options, error);
}

}  // namespace kovhost
