/*
 * Names the process that holds a claim on a spooled file and judges from another process whether
 * that holder still runs. An identity is read from /proc by OfProcess, put into a file name by
 * ClaimedName through text(), and read back by ParseClaimedName through Parse. ClaimAbandoned asks
 * livenessSeenFrom first and goes by the age of the claim when the answer is kUnknown. Dots and
 * "@" separate the parts of a name, so host and place are reduced to letters, digits and "-"
 * before they are stored.
 */
#include "app/delivery/spool_claimer.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <vector>

namespace kovhost {
namespace {

bool IsNamePart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

// What may stand between the dots of the text: the dots are its own.
std::string Part(const std::string &text, size_t longest) {
  // Characters that do not fit are dropped, not refused: "web_1.example.org" gives "web1".
  std::string part;
  for (char c : text) {
    if (c == '.') break;  // a host's first label is name enough
    if (IsNamePart(c)) part += c;
    if (part.size() == longest) break;
  }
  return part;
}

[[nodiscard]] bool ToNumber(const std::string &text, int64_t *number) {
  // 18 digits stay below 10^18, which an int64_t holds, so the loop needs no overflow check. Signs
  // and blanks are refused, and *number is written only on success.
  if (text.empty() || text.size() > 18) return false;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  *number = value;
  return true;
}

// A file that cannot be opened gives an empty line. ThisPlace then finds the boot id too short,
// and ReadStat finds no parenthesis, so both report failure in their own way.
std::string FirstLine(const char *path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// The boot id (a random number the kernel draws at each boot) and the pid
// namespace: where a pid names one process.
std::string ThisPlace() {
  std::string boot;
  for (char c : FirstLine("/proc/sys/kernel/random/boot_id")) {
    if (c != '-' && IsNamePart(c)) boot += c;
  }
  // readlink adds no terminating null and returns -1 on failure, in which case the loop below does
  // not run and `space` stays empty. A link such as "pid:[4026531836]" leaves "4026531836".
  char link[64] = {0};
  const ssize_t size = readlink("/proc/self/ns/pid", link, sizeof link - 1);
  std::string space;
  for (ssize_t i = 0; i < size; ++i) {
    if (link[i] >= '0' && link[i] <= '9') space += link[i];
  }
  if (boot.size() < 16 || space.empty()) return "";  // no /proc: no place to judge by
  return boot.substr(0, 16) + "-" + space;
}

struct ProcessStat {
  char state = '?';
  int64_t start = 0;
};

// /proc/PID/stat: the state and the start time (the 22nd field, the 20th
// after the command's closing parenthesis, which the command may hold too).
[[nodiscard]] bool ReadStat(pid_t pid, ProcessStat *stat) {
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  const std::string line = FirstLine(path.c_str());
  const size_t close = line.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream fields(line.substr(close + 1));
  std::vector<std::string> after;
  std::string field;
  while (after.size() < 20 && fields >> field) after.push_back(field);
  // The command is field 2, so after[0] is field 3, the one-letter state, and after[19] is field
  // 22, the start time.
  if (after.size() < 20 || after[0].size() != 1) return false;
  stat->state = after[0][0];
  return ToNumber(after[19], &stat->start);
}

std::string HostName() {
  // The zeroed array and the length one short of it keep a null at the end even when a long name
  // is cut.
  char name[256] = {0};
  if (gethostname(name, sizeof name - 1) != 0) return "host";
  const std::string part = Part(name, 40);
  return part.empty() ? "host" : part;
}

}  // namespace

// The place is filtered here because text() joins the parts with dots; a dot inside one would
// shift the others when Parse splits them. The host may not be empty either, as Parse refuses an
// empty first part.
SpoolClaimer::SpoolClaimer(const std::string &host, std::string place, int64_t pid, int64_t start)
    : host_(Part(host, 40)), place_(std::move(place)), pid_(pid), start_(start) {
  std::string kept;
  for (char c : place_) {
    if (IsNamePart(c)) kept += c;
  }
  place_ = kept;
  if (host_.empty()) host_ = "host";
}

const SpoolClaimer &SpoolClaimer::Self() {
  static const SpoolClaimer self = [] {
    SpoolClaimer claimer;
    // Without a readable /proc the identity gets an empty place. livenessSeenFrom then answers
    // kUnknown for it, and its claims wait out the lease.
    if (!OfProcess(getpid(), &claimer)) claimer = SpoolClaimer(HostName(), "", getpid(), 0);
    return claimer;
  }();
  return self;
}

bool SpoolClaimer::OfProcess(pid_t pid, SpoolClaimer *claimer) {
  ProcessStat stat;
  if (!ReadStat(pid, &stat)) return false;
  *claimer = SpoolClaimer(HostName(), ThisPlace(), pid, stat.start);
  return true;
}

std::string SpoolClaimer::text() const {
  // An unknown place is written as "-", which Parse turns back into an empty one: host "web1" with
  // pid 4321 and start 0 gives "web1.-.4321.0".
  return host_ + "." + (place_.empty() ? "-" : place_) + "." + std::to_string(pid_) + "." +
         std::to_string(start_);
}

bool SpoolClaimer::Parse(const std::string &text, SpoolClaimer *claimer) {
  std::vector<std::string> parts;
  size_t from = 0;
  // Stops after four parts. With "a.b.1.2.3" the last ".3" is left out here and refused by the
  // comparison at the end.
  for (size_t dot = text.find('.'); parts.size() < 4; dot = text.find('.', from)) {
    parts.push_back(text.substr(from, dot == std::string::npos ? std::string::npos : dot - from));
    if (dot == std::string::npos) break;
    from = dot + 1;
  }
  int64_t pid = 0;
  int64_t start = 0;
  if (parts.size() != 4 || parts[0].empty() || !ToNumber(parts[2], &pid) ||
      !ToNumber(parts[3], &start) || pid <= 0) {
    return false;
  }
  *claimer = SpoolClaimer(parts[0], parts[1] == "-" ? "" : parts[1], pid, start);
  // Accepts only the exact spelling that text() would write: a pid of "007", a dropped character
  // or a fifth part comes out different when rebuilt. *claimer is already overwritten when this
  // returns false.
  return claimer->text() == text;
}

SpoolClaimer::Liveness SpoolClaimer::livenessSeenFrom(const SpoolClaimer &observer) const {
  // A pid can be looked up only in its own place. Two empty places do not count as the same one,
  // since they may be different machines.
  if (place_.empty() || place_ != observer.place_) return Liveness::kUnknown;
  if (*this == observer) return Liveness::kAlive;
  const pid_t pid = static_cast<pid_t>(pid_);
  // pid_t may be narrower than the stored number, and a value changed by the cast would name
  // another process. Zero and negative pids address process groups in kill().
  if (pid <= 0 || pid != pid_) return Liveness::kUnknown;
  // kill(0) sees every process, even where /proc hides other users' ones.
  if (kill(pid, 0) != 0 && errno == ESRCH) return Liveness::kDead;
  ProcessStat stat;
  // The process exists but cannot be read, or ended since the kill() call; the lease decides then.
  if (!ReadStat(pid, &stat)) return Liveness::kUnknown;
  if (stat.start != start_) return Liveness::kDead;  // the pid went to a new process
  if (stat.state == 'Z' || stat.state == 'X') return Liveness::kDead;  // not yet reaped
  return Liveness::kAlive;
}

std::string ClaimedName(const std::string &name, const SpoolClaimer &claimer, int64_t seconds) {
  return name + "@" + claimer.text() + "." + std::to_string(seconds);
}

std::string UnclaimedName(const std::string &claimed) {
  return claimed.substr(0, claimed.find('@'));
}

bool ParseClaimedName(const std::string &claimed, SpoolClaimer *claimer, int64_t *seconds) {
  // The first "@" ends the file name and the last dot starts the seconds; the dots between them
  // belong to the claimer. In "mail7@web1.-.4321.0.500" the claimer is "web1.-.4321.0" and the
  // seconds are 500.
  const size_t at = claimed.find('@');
  const size_t dot = claimed.rfind('.');
  if (at == std::string::npos || dot == std::string::npos || dot < at) return false;
  return ToNumber(claimed.substr(dot + 1), seconds) &&
         SpoolClaimer::Parse(claimed.substr(at + 1, dot - at - 1), claimer);
}

bool ClaimAbandoned(const SpoolClaimer &holder, int64_t claimedAt, const SpoolClaimer &observer,
                    int64_t nowSeconds, int64_t leaseSeconds) {
  switch (holder.livenessSeenFrom(observer)) {
    case SpoolClaimer::Liveness::kDead:
      return true;
    case SpoolClaimer::Liveness::kAlive:
      return false;
    case SpoolClaimer::Liveness::kUnknown:
      break;
  }
  // The lease counts as run out at its very last second: a claim made at 100 with a lease of 30 is
  // abandoned from 130 on.
  return nowSeconds - claimedAt >= leaseSeconds;
}

}  // namespace kovhost
