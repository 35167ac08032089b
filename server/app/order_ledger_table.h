// The order ledger as the module keeps it: the table __KOVDB__SB_Orders__
// of the shop's default database (OrderNumber, OrderTime as UTC
// "YYYY-MM-DD HH:MM:SS", State, StateReason ...), on SQLite or PostgreSQL.
// The host only changes an order's State and StateReason, by OrderNumber.
//
// Thread-safe, as the database is.
#ifndef KOVHOST_APP_ORDER_LEDGER_TABLE_H
#define KOVHOST_APP_ORDER_LEDGER_TABLE_H

#include <memory>
#include <string>
#include <vector>

#include "app/delivery/order_ledger.h"
#include "core/host_database.h"

namespace kovhost {

extern const char kOrderLedgerTable[];  // "__KOVDB__SB_Orders__"

// "YYYY-MM-DD HH:MM:SS" of UTC seconds since the epoch.
std::string LedgerTime(int64_t seconds);

class OrderLedgerTable final : public OrderLedger {
 public:
  explicit OrderLedgerTable(std::shared_ptr<HostDatabase> database)
      : database_(std::move(database)) {}
  [[nodiscard]] bool markDelivered(const std::string &orderNumber, std::string *error) override;
  [[nodiscard]] bool markFailed(const std::string &orderNumber, const std::string &reason,
                                std::string *error) override;
  [[nodiscard]] bool takenOrders(int64_t beforeSeconds, std::vector<std::string> *numbers,
                                 std::string *error) override;
  [[nodiscard]] bool newestOrderOf(const std::string &token, int64_t sinceSeconds,
                                   LedgerOrder *order, bool *found, std::string *error) override;

 private:
  [[nodiscard]] bool exists();

  std::shared_ptr<HostDatabase> database_;
};

}  // namespace kovhost

#endif  // KOVHOST_APP_ORDER_LEDGER_TABLE_H
