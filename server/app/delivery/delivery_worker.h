// The background worker that delivers the spool (mail_spool.h): it claims
// each waiting mail, hands it to the transport, and on success removes it
// and marks its order delivered; on failure it puts the mail back with a
// later try, waiting longer each time (kFirstRetrySeconds doubling up to
// kLongestWaitSeconds), and gives up only after kGiveUpSeconds, marking the
// order "delivery failed".
//
// A mail that could not even be spooled (the spool's disk full) is held in
// memory and spooled again on every round, so it goes out once there is
// room, without a restart (but not after one: its order is marked failed
// when the page answers).
//
// Thread-safe: pages hand mails in from any thread; one thread runs the
// rounds (start/stop), or a test calls runOnce with its own clock.
#ifndef KOVHOST_APP_DELIVERY_WORKER_H
#define KOVHOST_APP_DELIVERY_WORKER_H

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "app/delivery/mail_spool.h"
#include "app/delivery/mail_transport.h"
#include "app/delivery/order_ledger.h"

namespace kovhost {

class DeliveryWorker {
 public:
  static constexpr int64_t kFirstRetrySeconds = 30;
  static constexpr int64_t kLongestWaitSeconds = 3600;
  static constexpr int64_t kGiveUpSeconds = 2 * 24 * 3600;
  // A claim this old whose worker cannot be seen (it ran on another
  // machine) belongs to one that died: a delivery times out long before.
  // One whose worker ran here is taken back as soon as that worker is gone.
  static constexpr int64_t kClaimLeaseSeconds = 600;

  using Clock = std::function<int64_t()>;  // seconds since the epoch
  using Log = std::function<void(const std::string &)>;

  // `ledger` may be null (no database to tell).
  DeliveryWorker(MailSpool &spool, MailTransport &transport, OrderLedger *ledger, Clock clock,
                 Log log);
  ~DeliveryWorker();
  DeliveryWorker(const DeliveryWorker &) = delete;
  DeliveryWorker &operator=(const DeliveryWorker &) = delete;

  // Spools `mail` durably and wakes the worker. False with the reason when
  // the spool cannot be written; the mail is then held in memory and
  // spooled on a later round.
  [[nodiscard]] bool accept(const SpooledMail &mail, std::string *error);

  // One round at the clock's time: holds spooled again, dead workers'
  // claims taken back, every mail due delivered or put back. How many were delivered.
  // The first round tries every waiting mail, due or not: a start (after a
  // crash, or with the mail server back) is the moment to try again.
  int runOnce();

  // The wait after the n-th failed try (n from 1).
  static int64_t RetryDelay(int attempts);

  // Rounds on a thread of the worker's own: at once when a mail comes,
  // else every `pollMilliseconds` (mails other hosts spooled, retries due).
  void start(int pollMilliseconds = 2000);
  void stop();

  size_t heldInMemory() const;

 private:
  void deliverOne(const std::string &name, int64_t now, int64_t dueBy, int *delivered);
  void spoolHeld();
  // Mails sent by a worker that died before it told their order.
  void settleSent();
  void noteDelivered(const std::string &orderNumber, const std::string &name);
  void noteFailed(const std::string &orderNumber, const std::string &reason);
  void loop(int pollMilliseconds);

  MailSpool &spool_;
  MailTransport &transport_;
  OrderLedger *ledger_;
  Clock clock_;
  Log log_;

  mutable std::mutex mutex_;  // guards held_, wake_, stopping_
  std::condition_variable wakeUp_;
  std::deque<SpooledMail> held_;
  bool wake_ = false;
  bool stopping_ = false;
  bool firstRound_ = true;  // under roundMutex_
  std::mutex roundMutex_;   // one round at a time in this process
  std::thread thread_;
};

}  // namespace kovhost

#endif  // KOVHOST_APP_DELIVERY_WORKER_H
