// Identifiers in the SQL both engines are given: the host writes every
// statement once, for SQLite and PostgreSQL alike.
#ifndef KOVHOST_SQL_IDENTIFIER_H
#define KOVHOST_SQL_IDENTIFIER_H

#include <string>
#include <string_view>

namespace kovhost {

// An SQL identifier in double quotes, inner double quotes doubled. Safe for
// any text without zero bytes.
std::string QuoteIdentifier(std::string_view name);

}  // namespace kovhost

#endif  // KOVHOST_SQL_IDENTIFIER_H
