// The site's setup on the first start: a site may bring the SQL that fills a
// new database (SITE/setup/first-start.sql: the shop's configuration rows,
// its products table, its rules). It is the site owner's own, trusted SQL.
//
// It runs once per database, in one transaction together with the mark
// that it ran (table __kovhost_setup__), so a start that fails half-way
// runs it again next time and a database is never set up twice. A database
// that already held tables before the server first saw it is only marked.
//
// On PostgreSQL the script is SITE/setup/first-start.postgresql.sql (the same
// tables and rows in PostgreSQL's SQL), and hosts that start together
// against one database take turns, so it runs once.
#ifndef KOVHOST_APP_FIRST_START_H
#define KOVHOST_APP_FIRST_START_H

#include <string>

#include "core/host_database.h"

namespace kovhost {

enum class FirstStartOutcome { kAlreadyDone, kRan, kNothingToRun, kFailed };

// The script for the database's engine.
std::string FirstStartScript(const std::string &siteDir, const HostDatabase &database);

FirstStartOutcome RunFirstStart(HostDatabase &database, const std::string &scriptPath,
                                std::string *error);

}  // namespace kovhost

#endif  // KOVHOST_APP_FIRST_START_H
