// Who holds a claim on a spooled mail: the claiming process, named so that
// it is told apart from every other process that ever ran where the spool
// is shared.
//
// A process is its pid and its start time (clock ticks since boot, from
// /proc): a pid is given again after its process died, a start time with
// it is not. The pid means something only where it was taken, so the name
// also carries the place: the kernel's boot id and the pid namespace. Seen
// from the same place, a claimer whose pid is gone, belongs to a process
// started at another time, or is a zombie, is dead, and its claims can be
// taken back at once; a claimer from another machine, another boot or
// another container cannot be looked at, and its claims wait out the lease.
//
// Value class; Self() is computed once and then only read.
#ifndef KOVHOST_APP_SPOOL_CLAIMER_H
#define KOVHOST_APP_SPOOL_CLAIMER_H

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace kovhost {

class SpoolClaimer {
 public:
  enum class Liveness { kAlive, kDead, kUnknown };

  SpoolClaimer() = default;
  SpoolClaimer(const std::string &host, std::string place, int64_t pid, int64_t start);

  // This process.
  static const SpoolClaimer &Self();
  // Another process of this place, read from /proc; false when it is gone.
  [[nodiscard]] static bool OfProcess(pid_t pid, SpoolClaimer *claimer);

  // "HOST.PLACE.PID.START": letters, digits, "-" and "."; and back.
  std::string text() const;
  [[nodiscard]] static bool Parse(const std::string &text, SpoolClaimer *claimer);

  // Whether this claimer still runs, as a process at `observer` can tell.
  Liveness livenessSeenFrom(const SpoolClaimer &observer) const;

  const std::string &host() const { return host_; }
  const std::string &place() const { return place_; }
  int64_t pid() const { return pid_; }
  int64_t start() const { return start_; }
  bool operator==(const SpoolClaimer &other) const {
    return place_ == other.place_ && pid_ == other.pid_ && start_ == other.start_;
  }

 private:
  std::string host_;   // the host name, for the people reading the spool
  std::string place_;  // boot id and pid namespace; empty when unknown
  int64_t pid_ = 0;
  int64_t start_ = 0;
};

// A file taken by a claimer: "NAME@CLAIMER.SECONDS", its name, the holder
// and the claim's time in one name, so that the rename that takes it says
// who holds it.
std::string ClaimedName(const std::string &name, const SpoolClaimer &claimer, int64_t seconds);
// The name before the "@" (all of it for a name of no claim).
std::string UnclaimedName(const std::string &claimed);
[[nodiscard]] bool ParseClaimedName(const std::string &claimed, SpoolClaimer *claimer,
                                    int64_t *seconds);

// Whether a claim is to be taken back by `observer` at `nowSeconds`: its
// holder is seen dead, or cannot be seen and the lease ran out.
bool ClaimAbandoned(const SpoolClaimer &holder, int64_t claimedAt, const SpoolClaimer &observer,
                    int64_t nowSeconds, int64_t leaseSeconds);

}  // namespace kovhost

#endif  // KOVHOST_APP_SPOOL_CLAIMER_H
