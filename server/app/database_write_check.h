// Whether the server can write a database, asked once at the start: a
// read-only file or folder, or a disk without room, stops the server with
// the reason rather than showing first as a visitor's lost order.
#ifndef KOVHOST_APP_DATABASE_WRITE_CHECK_H
#define KOVHOST_APP_DATABASE_WRITE_CHECK_H

#include <string>

#include "core/host_database.h"

namespace kovhost {

// Writes and removes a table of the host's own holding some pages of data,
// each step committed. False with the database's reason in `error`.
[[nodiscard]] bool CheckDatabaseWritable(HostDatabase &database, std::string *error);

// `error` of a database at `path` that could not be opened or written, with
// the reason SQLite leaves unsaid: that the disk holding it has no room.
std::string DescribeDatabaseFailure(const std::string &path, const std::string &error);

}  // namespace kovhost

#endif  // KOVHOST_APP_DATABASE_WRITE_CHECK_H
