// Host SQL run on a leased connection of either engine, its rows read back as
// texts. A Lease gives connection() with prepareKept and lastError; its
// Statement steps with kStepRow / kStepDone and reads columns as SqlValue.
//
// Included only by the engines' database files.
#ifndef KOVHOST_STATEMENT_ROWS_H
#define KOVHOST_STATEMENT_ROWS_H

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/host_database.h"
#include "core/value_conversion.h"

namespace kovhost {

// Steps `statement` to its end, keeping each row as texts in `rows` (null:
// steps without keeping). False when a step fails.
template <class Statement>
[[nodiscard]] bool CollectRows(Statement &statement, std::vector<ResultRow> *rows) {
  int rc;
  while ((rc = statement.step()) == kStepRow) {
    if (rows == nullptr) continue;
    ResultRow row;
    for (int i = 0; i < statement.columnCount(); ++i) {
      SqlValue value = statement.column(i);
      if (std::holds_alternative<std::monostate>(value)) {
        row.emplace_back();
      } else if (auto integer = std::get_if<int64_t>(&value)) {
        row.emplace_back(std::to_string(*integer));
      } else if (auto real = std::get_if<double>(&value)) {
        row.emplace_back(FormatDouble(*real));
      } else {
        row.emplace_back(std::get<std::string>(value));
      }
    }
    rows->push_back(std::move(row));
  }
  return rc == kStepDone;
}

// Prepares `sql` once per connection, binds `parameters` as texts to ?1, ?2
// ... and collects its rows.
template <class Statement, class Lease>
[[nodiscard]] bool RunOnLease(Lease &lease, const std::string &sql,
                              const std::vector<std::string> &parameters,
                              std::vector<ResultRow> *rows, std::string *error) {
  Statement statement;
  if (!lease.connection().prepareKept(sql, &statement, error)) return false;
  for (size_t i = 0; i < parameters.size(); ++i) {
    // A value the engine refuses fails the statement's first step.
    (void)statement.bindText(static_cast<int>(i + 1), parameters[i]);
  }
  if (!CollectRows(statement, rows)) {
    if (error != nullptr) *error = lease.connection().lastError();
    return false;
  }
  return true;
}

}  // namespace kovhost

#endif  // KOVHOST_STATEMENT_ROWS_H
