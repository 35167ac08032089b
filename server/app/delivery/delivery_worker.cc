/*
 * Moves order mails from the spool to the transport, on a background thread or one round at a time
 * through runOnce. accept writes a mail to the spool and wakes the thread; a mail the spool
 * refuses waits in memory for the next round. Each round stores held mails, settles deliveries
 * already recorded as sent, takes back abandoned claims, and then tries the waiting mails. A mail
 * is claimed before it is sent, and ends up sent, released with a later retry time, or given up.
 * mutex_ guards the held mails and the thread's flags, while roundMutex_ admits one round at a
 * time.
 */
#include "app/delivery/delivery_worker.h"

#include <chrono>
#include <cstdint>
#include <utility>
#include <vector>

namespace kovhost {

DeliveryWorker::DeliveryWorker(MailSpool &spool, MailTransport &transport, OrderLedger *ledger,
                               Clock clock, Log log)
    : spool_(spool),
      transport_(transport),
      ledger_(ledger),
      clock_(std::move(clock)),
      log_(std::move(log)) {}

// Destroying a std::thread that is still joinable ends the process, so the thread is joined first.
DeliveryWorker::~DeliveryWorker() { stop(); }

// Doubles the first delay for each further attempt: attempt 1 waits the base delay, attempt 2
// twice and attempt 3 four times that, up to the cap. The loop stops once the cap is reached, so a
// large count cannot overflow.
int64_t DeliveryWorker::RetryDelay(int attempts) {
  int64_t delay = kFirstRetrySeconds;
  for (int i = 1; i < attempts && delay < kLongestWaitSeconds; ++i) delay *= 2;
  return delay < kLongestWaitSeconds ? delay : kLongestWaitSeconds;
}

bool DeliveryWorker::accept(const SpooledMail &mail, std::string *error) {
  SpooledMail spooled = mail;
  // Zero stands for "not set": the mail then counts as spooled now and is due at once.
  if (spooled.spooledAt == 0) spooled.spooledAt = clock_();
  if (spooled.nextTry == 0) spooled.nextTry = spooled.spooledAt;
  std::string name;
  const bool added = spool_.add(spooled, &name, error);
  std::lock_guard<std::mutex> lock(mutex_);
  // False does not mean the mail is dropped: it is held in memory, where it lasts only as long as
  // this object, until spoolHeld gets it written.
  if (!added) {
    spooled.lastError = *error;
    held_.push_back(std::move(spooled));
  }
  wake_ = true;
  wakeUp_.notify_one();
  return added;
}

size_t DeliveryWorker::heldInMemory() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return held_.size();
}

void DeliveryWorker::spoolHeld() {
  std::deque<SpooledMail> held;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Swapped out so that the spool is written without the lock; accept can add further mails
    // meanwhile, and those that fail again are appended behind them.
    held.swap(held_);
  }
  std::deque<SpooledMail> still;
  for (SpooledMail &mail : held) {
    std::string name;
    std::string error;
    if (spool_.add(mail, &name, &error)) {
      log_("spooled the held mail of order " + mail.orderNumber + " as " + name);
    } else {
      still.push_back(std::move(mail));
    }
  }
  std::lock_guard<std::mutex> lock(mutex_);
  for (SpooledMail &mail : still) held_.push_back(std::move(mail));
}

void DeliveryWorker::noteDelivered(const std::string &orderNumber, const std::string &name) {
  if (ledger_ == nullptr || orderNumber.empty()) return;
  // An order with a second mail (the shopper's copy) is delivered with the
  // last of them.
  if (spool_.holdsOrder(orderNumber, name)) return;
  std::string error;
  if (!ledger_->markDelivered(orderNumber, &error)) {
    log_("order " + orderNumber + " was delivered, but the ledger could not be told: " + error);
  }
}

void DeliveryWorker::noteFailed(const std::string &orderNumber, const std::string &reason) {
  if (ledger_ == nullptr || orderNumber.empty()) return;
  std::string error;
  if (!ledger_->markFailed(orderNumber, reason, &error)) {
    log_("order " + orderNumber + " failed delivery, and the ledger could not be told: " + error);
  }
}

// Finishes deliveries that were marked as sent but not yet forgotten, as after a crash between the
// two steps. A record that cannot be read is logged and forgotten as well, so that it does not
// come back every round.
void DeliveryWorker::settleSent() {
  for (const std::string &name : spool_.sent()) {
    SpooledMail mail;
    std::string error;
    if (spool_.readSent(name, &mail, &error)) {
      noteDelivered(mail.orderNumber, name);
    } else {
      log_(error);
    }
    if (!spool_.forgetSent(name, &error)) log_(error);
  }
}

void DeliveryWorker::deliverOne(const std::string &name, int64_t now, int64_t dueBy,
                                int *delivered) {
  SpooledMail mail;
  std::string error;
  std::string claim;
  // Read before claiming: a mail not yet due costs no rename.
  if (!spool_.readWaiting(name, &mail, &error) || mail.nextTry > dueBy) {
    if (!error.empty() && spool_.claim(name, now, &claim) &&
        !spool_.readClaimed(claim, &mail, &error)) {
      log_(error + "; moved to the failed mails");
      if (!spool_.giveUp(claim, &error)) log_(error);
    }
    return;
  }
  if (!spool_.claim(name, now, &claim)) return;  // another worker has it
  // Read again under the claim, since another worker may have tried and released the mail after
  // the first read, changing its attempts and next try.
  if (!spool_.readClaimed(claim, &mail, &error)) {
    log_(error + "; moved to the failed mails");
    if (!spool_.giveUp(claim, &error)) log_(error);
    return;
  }
  if (transport_.deliver(mail, name, &error)) {
    // Recorded at once, before the ledger is told: a process killed after
    // the server took the mail and before this rename sends it again (a
    // repeat its Message-ID lets the receiver drop); one killed after it
    // has its order marked by the next round, here or on another host.
    if (spool_.markSent(claim, &error)) {
      noteDelivered(mail.orderNumber, name);
      if (!spool_.forgetSent(name, &error)) log_(error);
    } else {
      // The transport has already taken the mail, so a failed mark must not put it back in the
      // queue: the ledger is told and the claim finished directly.
      log_(error);
      noteDelivered(mail.orderNumber, name);
      if (!spool_.finish(claim, &error)) log_(error);
    }
    ++*delivered;
    return;
  }
  ++mail.attempts;
  mail.lastError = error;
  log_("mail " + name + " not delivered (try " + std::to_string(mail.attempts) + "): " + error);
  // Age since spooling decides, not the number of tries. The check comes after the attempt, so
  // even a mail found long past the limit is tried once more.
  if (now - mail.spooledAt >= kGiveUpSeconds) {
    noteFailed(mail.orderNumber, "the mail could not be delivered after " +
                                     std::to_string(mail.attempts) + " tries: " + error);
    if (!spool_.giveUp(claim, &error)) log_(error);
    return;
  }
  mail.nextTry = now + RetryDelay(mail.attempts);
  if (!spool_.release(claim, mail, &error)) log_(error);
}

int DeliveryWorker::runOnce() {
  // Separate from mutex_, so accept need not wait for a whole round of deliveries.
  std::lock_guard<std::mutex> round(roundMutex_);
  const int64_t now = clock_();
  // Comes before the waiting list is read, so a held mail that can now be stored is tried in this
  // same round.
  spoolHeld();
  settleSent();
  const int recovered = spool_.recoverAbandonedClaims(now, kClaimLeaseSeconds);
  if (recovered > 0) {
    log_("took back " + std::to_string(recovered) + " mail claims whose worker died");
  }
  int delivered = 0;
  // Due or not, on the first round.
  const int64_t dueBy = firstRound_ ? INT64_MAX : now;
  firstRound_ = false;
  for (const std::string &name : spool_.waiting()) deliverOne(name, now, dueBy, &delivered);
  return delivered;
}

void DeliveryWorker::loop(int pollMilliseconds) {
  for (;;) {
    (void)runOnce();  // the count is for tests; failures are logged
    // A wake-up that arrives during the round is not lost: wake_ stays set, and the predicate is
    // checked before any waiting.
    std::unique_lock<std::mutex> lock(mutex_);
    wakeUp_.wait_for(lock, std::chrono::milliseconds(pollMilliseconds),
                     [this] { return wake_ || stopping_; });
    // A mail handed in just before the stop still gets its round.
    if (wake_) {
      wake_ = false;
      continue;
    }
    if (stopping_) return;
  }
}

void DeliveryWorker::start(int pollMilliseconds) {
  {
    // Cleared so that the worker can be started again after a stop.
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = false;
  }
  // Needs a stopped worker: assigning over a thread that is still joinable ends the process.
  thread_ = std::thread([this, pollMilliseconds] { loop(pollMilliseconds); });
}

// Waits for the round in progress to finish, deliveries included. Calling it again, or without a
// start, is harmless because only a joinable thread is joined.
void DeliveryWorker::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wakeUp_.notify_all();
  if (thread_.joinable()) thread_.join();
}

}  // namespace kovhost
