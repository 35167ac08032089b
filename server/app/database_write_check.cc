/*
 * Proves that a database can be written by creating a table, filling a row and dropping the table
 * again. A second function completes a failure text when the file system turns out to have almost
 * no room left.
 */
#include "app/database_write_check.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <random>

namespace kovhost {
namespace {

// Hosts sharing one database may start together: each checks with a table
// of its own.
std::string CheckTableName() {
  // Process ids can repeat across machines that share a database, hence the random part.
  std::random_device random;
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, "%ld_%08x", static_cast<long>(getpid()),
                static_cast<unsigned>(random()));
  return std::string("\"__kovhost_write_check_") + suffix + "__\"";
}

// Enough to need pages beyond the ones a small write could find free.
constexpr size_t kCheckBytes = 64 * 1024;

}  // namespace

bool CheckDatabaseWritable(HostDatabase &database, std::string *error) {
  const std::string table = CheckTableName();
  const bool written =
      database.execute("CREATE TABLE IF NOT EXISTS " + table + " (filler TEXT)", error) &&
      database.execute("INSERT INTO " + table + " VALUES ('" + std::string(kCheckBytes, 'k') + "')",
                       error);
  std::string dropError;
  // Tried even after a failed insert, so that the table made before it is not left behind. Its
  // error text is kept apart and does not replace the earlier reason.
  const bool dropped = database.execute("DROP TABLE IF EXISTS " + table, &dropError);
  if (written && !dropped && error != nullptr) *error = dropError;
  return written && dropped;
}

std::string DescribeDatabaseFailure(const std::string &path, const std::string &error) {
  const std::string folder = std::filesystem::path(path).parent_path().string();
  struct statvfs disk {};
  // A path without a folder part is measured at the current directory; if measuring fails, the
  // error goes back unchanged.
  if (statvfs(folder.empty() ? "." : folder.c_str(), &disk) != 0) return error;
  const unsigned long long freeBytes =
      static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize;
  // Less than 131072 bytes, twice what the check inserts, counts as full.
  if (freeBytes >= 2 * kCheckBytes) return error;
  return error + " (the disk holding " + folder + " is full: " + std::to_string(freeBytes) +
         " bytes free)";
}

}  // namespace kovhost
