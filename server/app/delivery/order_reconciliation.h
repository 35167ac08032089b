// At start, after a crash: every order the ledger still holds as "taken"
// either has a mail waiting in the spool (the worker delivers it and marks
// it) or is marked "delivery failed", since nothing will ever send it.
// Orders placed in the last `graceSeconds` are left alone: another host
// sharing the database may be writing their mail right now.
#ifndef KOVHOST_APP_ORDER_RECONCILIATION_H
#define KOVHOST_APP_ORDER_RECONCILIATION_H

#include <cstdint>
#include <functional>
#include <string>

#include "app/delivery/mail_spool.h"
#include "app/delivery/order_ledger.h"

namespace kovhost {

struct Reconciliation {
  int waiting = 0;  // taken orders with a spooled mail
  int marked = 0;   // taken orders marked "delivery failed"
};

// The reason written for an order found with no spooled mail.
extern const char kNothingSpooledReason[];

// False with the reason when the ledger could not be read.
[[nodiscard]] bool ReconcileOrders(const MailSpool &spool, OrderLedger &ledger, int64_t nowSeconds,
                                   int64_t graceSeconds,
                                   const std::function<void(const std::string &)> &log,
                                   Reconciliation *result, std::string *error);

}  // namespace kovhost

#endif  // KOVHOST_APP_ORDER_RECONCILIATION_H
