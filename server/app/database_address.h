// Which engine a configured database address names, and opening it. Above
// both engines, so that neither needs to know the other.
#ifndef KOVHOST_APP_DATABASE_ADDRESS_H
#define KOVHOST_APP_DATABASE_ADDRESS_H

#include <memory>
#include <string>

#include "core/host_database.h"

namespace kovhost {

// True for an address PostgreSQL is to serve ("postgresql://..." or
// "postgres://..."); anything else names a SQLite file.
bool IsPostgresAddress(const std::string &address);

// Opens the database an address names: PostgreSQL for a URI, else the
// SQLite file at that path.
std::shared_ptr<HostDatabase> OpenHostDatabase(const std::string &address,
                                               const DatabaseOptions &options, std::string *error);

}  // namespace kovhost

#endif  // KOVHOST_APP_DATABASE_ADDRESS_H
