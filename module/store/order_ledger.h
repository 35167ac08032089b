// The order ledger: one row of __KOVDB__SB_Orders__ per order the
// send-order list took, written in the session that lowers the stock and
// ends the basket, so that an order whose stock went is never without its
// row and a row is never left by an order that did not happen. The host's
// delivery later moves the row's State on by its OrderNumber.
//
// Order numbers come from the record identifier the database gives the row,
// so they are unique across every host sharing the database without a
// counter row that every checkout would have to lock.
#ifndef KOV_STORE_ORDER_LEDGER_H
#define KOV_STORE_ORDER_LEDGER_H

#include <cstdint>

#include "foundation/text/kov_string.h"
#include "foundation/time/local_clock.h"
#include "host/kov_result.h"
#include "kov/module.h"

// The answer header of the send-order list that carries the order's number.
extern const char kKOVOrderNumberHeader[];  // "X-KOV-Order-Number"
// Beside the number when the basket was empty because this number's order
// already took it.
extern const char kKOVEarlierOrderHeader[];  // "X-KOV-Earlier-Order", value "yes"

extern const char kKOVOrderStateTaken[];  // "taken"

struct KOVOrderEntry {
  KOVString token;
  KOVString productList;  // the answer's body: lines, blank line, totals
  KOVString subtotal;     // the totals as the list wrote them
  KOVString shipping;
  KOVString tax;
  KOVString total;
};

// Adds the row with State "taken" and its number in the request's open
// session, defining the table on first use. kOK with `number` written; any
// other result leaves the session half-written and the caller must not
// commit it.
KOVResult KOVRecordOrder(KOVRequest *request, const KOVOrderEntry &entry, KOVString &number);

// The number of the token's newest order. kOK with `number`; kNotFound when
// the token has none (or there is no ledger yet); otherwise the host's code.
KOVResult KOVFindLatestOrder(KOVRequest *request, const KOVString &token, KOVString &number);

// The number read out for a record identifier: its digits, at least six,
// grouped by three with "-" from the right ("000-042", "1-234-567").
KOVString KOVOrderNumberText(uint32_t recordID);

// A number as KOVOrderNumberText writes it: 1 to 25 bytes of digits and
// "-". What another server sends is taken only when it reads so.
[[nodiscard]] bool KOVIsOrderNumber(const KOVString &text);

// "YYYY-MM-DD HH:MM:SS" of a local time moved to UTC by the zone's standard
// bias (minutes west of UTC).
KOVString KOVOrderTimeText(const KOVLocalTime &local, int32_t biasMinutes);

#endif  // KOV_STORE_ORDER_LEDGER_H
