/*
 * Reads and changes the state of orders in the ledger table with parameterised SQL. The two
 * reading methods ask exists() first and take a missing table for an empty ledger, while the two
 * marking methods update without asking. Time limits reach the queries as LedgerTime text. A
 * reader's false means its query failed; finding nothing is still true, with an empty list or
 * *found false.
 */
#include "app/order_ledger_table.h"

#include <ctime>

#include "core/sql_identifier.h"

namespace kovhost {

const char kOrderLedgerTable[] = "__KOVDB__SB_Orders__";

namespace {

// A state reason is for the shop's staff: one line, and short enough for
// any field.
std::string ReasonText(const std::string &reason) {
  std::string text;
  for (char c : reason) text += (c == '\r' || c == '\n' || c == '\0') ? ' ' : c;
  if (text.size() > 240) text.resize(240);
  return text;
}

std::string Table() { return QuoteIdentifier(kOrderLedgerTable); }

}  // namespace

// Year first and zero-padded, in UTC, so that comparing the texts compares the times: 0 gives
// `1970-01-01 00:00:00`.
std::string LedgerTime(int64_t seconds) {
  const std::time_t time = static_cast<std::time_t>(seconds);
  std::tm utc{};
  gmtime_r(&time, &utc);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &utc);
  return buffer;
}

// The host's fields table knows every module table on both engines.
bool OrderLedgerTable::exists() {
  std::vector<ResultRow> rows;
  return database_->run("SELECT 1 FROM \"__kovhost_fields__\" WHERE table_name = ?1 LIMIT 1",
                        {kOrderLedgerTable}, &rows) &&
         !rows.empty();
}

// Applies whatever the state was, so a later success also turns a failed order into a delivered
// one and clears its reason.
bool OrderLedgerTable::markDelivered(const std::string &orderNumber, std::string *error) {
  return database_->run(
      "UPDATE " + Table() + " SET \"State\" = ?1, \"StateReason\" = ?2 WHERE \"OrderNumber\" = ?3",
      {kOrderDelivered, "", orderNumber}, nullptr, error);
}

bool OrderLedgerTable::markFailed(const std::string &orderNumber, const std::string &reason,
                                  std::string *error) {
  // Delivered is final here: the condition on ?4 keeps a late failure from overwriting it.
  return database_->run("UPDATE " + Table() +
                            " SET \"State\" = ?1, \"StateReason\" = ?2 WHERE \"OrderNumber\" = ?3 "
                            "AND \"State\" <> ?4",
                        {kOrderDeliveryFailed, ReasonText(reason), orderNumber, kOrderDelivered},
                        nullptr, error);
}

bool OrderLedgerTable::takenOrders(int64_t beforeSeconds, std::vector<std::string> *numbers,
                                   std::string *error) {
  numbers->clear();
  if (!exists()) return true;
  std::vector<ResultRow> rows;
  // Strictly earlier: an order taken at exactly beforeSeconds is left out. The oldest come first.
  if (!database_->run("SELECT \"OrderNumber\" FROM " + Table() +
                          " WHERE \"State\" = ?1 AND \"OrderTime\" < ?2 ORDER BY \"OrderTime\"",
                      {kOrderTaken, LedgerTime(beforeSeconds)}, &rows, error)) {
    return false;
  }
  for (const ResultRow &row : rows) {
    if (!row.empty() && row[0].has_value()) numbers->push_back(*row[0]);
  }
  return true;
}

bool OrderLedgerTable::newestOrderOf(const std::string &token, int64_t sinceSeconds,
                                     LedgerOrder *order, bool *found, std::string *error) {
  *found = false;
  if (!exists()) return true;
  std::vector<ResultRow> rows;
  // The record identifier orders the rows as the database gave them.
  if (!database_->run(
          "SELECT \"OrderNumber\", \"State\", \"ProductList\" FROM " + Table() +
              " WHERE \"Token\" = ?1 AND \"OrderTime\" >= ?2 ORDER BY \"KOVIDFIELD\" DESC "
              "LIMIT 1",
          {token, LedgerTime(sinceSeconds)}, &rows, error)) {
    return false;
  }
  // A row with a NULL number counts as no order, and *order is then untouched. The size check also
  // guards the reads of columns 1 and 2 below.
  if (rows.empty() || rows[0].size() != 3 || !rows[0][0].has_value()) return true;
  order->number = *rows[0][0];
  order->state = rows[0][1].value_or("");
  order->productList = rows[0][2].value_or("");
  *found = true;
  return true;
}

}  // namespace kovhost
