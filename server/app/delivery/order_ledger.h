// What delivery tells the order ledger (the module's table of orders, kept
// in the shop's database): an order's mail or file went out, or it could
// not. The implementation over the database is at the top of app/
// (order_ledger_table.h); tests give their own.
//
// Implementations are thread-safe.
#ifndef KOVHOST_APP_ORDER_LEDGER_H
#define KOVHOST_APP_ORDER_LEDGER_H

#include <cstdint>
#include <string>
#include <vector>

namespace kovhost {

constexpr char kOrderTaken[] = "taken";
constexpr char kOrderDelivered[] = "delivered";
constexpr char kOrderDeliveryFailed[] = "delivery failed";

// An order as the ledger holds it.
struct LedgerOrder {
  std::string number;
  std::string state;
  std::string productList;  // as the basket server answered it
};

class OrderLedger {
 public:
  virtual ~OrderLedger() = default;
  // State "delivered" for `orderNumber`, whatever it was. False with the
  // reason when the database could not be told.
  [[nodiscard]] virtual bool markDelivered(const std::string &orderNumber, std::string *error) = 0;
  // State "delivery failed" with `reason`, unless the order was delivered.
  [[nodiscard]] virtual bool markFailed(const std::string &orderNumber, const std::string &reason,
                                        std::string *error) = 0;
  // The orders still "taken" that were placed before `beforeSeconds` (UTC
  // seconds since the epoch). A ledger the module has not made yet holds
  // none.
  [[nodiscard]] virtual bool takenOrders(int64_t beforeSeconds, std::vector<std::string> *numbers,
                                         std::string *error) = 0;
  // The newest order of the visitor `token` placed at `sinceSeconds` or
  // later, in `order` (`found` false when there is none). False with the
  // reason when the database could not be read.
  [[nodiscard]] virtual bool newestOrderOf(const std::string &token, int64_t sinceSeconds,
                                           LedgerOrder *order, bool *found, std::string *error) = 0;
};

}  // namespace kovhost

#endif  // KOVHOST_APP_ORDER_LEDGER_H
