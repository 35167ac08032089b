/*
 * Keeps each mail as one file whose folder is its state, and changes that state by renaming, so no
 * lock or index lives in memory. add writes a formatted mail into new/; claim moves it to
 * claimed/; from there finish, markSent, release or giveUp ends the claim, and readSent and
 * forgetSent settle what markSent left. The calls that end a claim take the claim's name, and
 * those that keep the file get the mail's own name back through MailNameOf. All reading goes
 * through read and ParseSpooledMail, which refuse a file that is cut short.
 */
#include "app/delivery/mail_spool.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "app/base/secure_random.h"
#include "app/delivery/durable_file.h"

namespace kovhost {
namespace {

namespace fs = std::filesystem;

// All four lie under folder_, and the moves between them count on being one rename, which works
// only within one file system.
constexpr char kNew[] = "new";
constexpr char kClaimed[] = "claimed";
constexpr char kFailed[] = "failed";
constexpr char kSent[] = "sent";
constexpr char kSuffix[] = ".mail";

// A header value on one line, whatever it held.
std::string OneLine(const std::string &value) {
  // A line break in a value, say in a server's error text, would start a header of its own or end
  // the block early. Each CR and each LF becomes one space, so "a\r\nb" is stored as "a  b".
  std::string line = value;
  std::replace(line.begin(), line.end(), '\r', ' ');
  std::replace(line.begin(), line.end(), '\n', ' ');
  return line;
}

void Header(std::string *out, const char *key, const std::string &value) {
  *out += key;
  *out += ": " + OneLine(value) + "\n";
}

// Digits only, so a sign or a space is refused. At most 18 of them: the largest value,
// 999999999999999999, still fits an int64_t, so the sum below cannot overflow. On false the number
// is left as it was.
[[nodiscard]] bool ToNumber(const std::string &text, int64_t *number) {
  if (text.empty() || text.size() > 18) return false;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  *number = value;
  return true;
}

// Keeps the name inside the spool whatever the order number holds.
std::string NamePart(const std::string &orderNumber) {
  // Dropping "_" matters as much as dropping "/" and ".": the first "_" in a spool name is then
  // the one that ends the order's prefix, which waiting and holds count on. "2024/17" becomes
  // "202417"; a number with no usable character becomes empty.
  std::string part;
  for (char c : orderNumber) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-') {
      part += c;
    }
  }
  return part;
}

// sizeof counts the terminating zero, so it is 6 for ".mail": the name needs at least two
// characters before the suffix, and the comparison uses 5. Names that begin with a dot are passed
// over.
bool IsSpoolName(const std::string &name) {
  return name.size() > sizeof kSuffix && name[0] != '.' &&
         name.compare(name.size() - (sizeof kSuffix - 1), sizeof kSuffix - 1, kSuffix) == 0;
}

// The mails in new/ or failed/, or the claims in claimed/ (whose names
// begin with the mail's).
std::vector<std::string> Names(const std::string &folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // The error_code forms do not throw: a folder that is missing gives an empty list, and an error
  // midway ends the list with the names read so far.
  for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // The test is on the mail's part, since a claim's name goes on after ".mail"; the name is
    // returned whole, so the caller can still open the file.
    if (IsSpoolName(MailSpool::MailNameOf(name))) names.push_back(name);
  }
  return names;
}

int64_t MillisecondsNow() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// The keys must match those in ParseSpooledMail, which refuses a key it does not know. The message
// goes in last and unchanged; it may hold blank lines of its own, because parsing stops at the
// first one.
std::string FormatSpooledMail(const SpooledMail &mail) {
  std::string out;
  Header(&out, "Order", mail.orderNumber);
  Header(&out, "Mail-Server", mail.mailServer);
  Header(&out, "Envelope-From", mail.envelopeFrom);
  for (const std::string &recipient : mail.recipients) Header(&out, "Recipient", recipient);
  for (const std::string &bcc : mail.bcc) Header(&out, "Bcc", bcc);
  Header(&out, "Attempts", std::to_string(mail.attempts));
  Header(&out, "Spooled-At", std::to_string(mail.spooledAt));
  Header(&out, "Next-Try", std::to_string(mail.nextTry));
  Header(&out, "Last-Error", mail.lastError);
  out += "\n";
  out += mail.text;
  return out;
}

// Returns true only for a complete header block that holds a Spooled-At and at least one
// Recipient. A number that ToNumber refuses falls through to the last branch and fails the whole
// file. On false, mail may be partly filled.
bool ParseSpooledMail(const std::string &file, SpooledMail *mail) {
  *mail = SpooledMail();
  size_t pos = 0;
  bool sawTime = false;
  for (;;) {
    const size_t end = file.find('\n', pos);
    if (end == std::string::npos) return false;  // cut before the message
    if (end == pos) break;
    const std::string line = file.substr(pos, end - pos);
    pos = end + 1;
    // Only the first ": " splits the line, so a value may contain another, as error texts often
    // do. An empty value still parses, because Header writes the space after the colon regardless.
    const size_t colon = line.find(": ");
    if (colon == std::string::npos) return false;
    const std::string key = line.substr(0, colon);
    const std::string value = line.substr(colon + 2);
    int64_t number = 0;
    if (key == "Order") {
      mail->orderNumber = value;
    } else if (key == "Mail-Server") {
      mail->mailServer = value;
    } else if (key == "Envelope-From") {
      mail->envelopeFrom = value;
    } else if (key == "Recipient") {
      mail->recipients.push_back(value);
    } else if (key == "Bcc") {
      mail->bcc.push_back(value);
    } else if (key == "Attempts" && ToNumber(value, &number)) {
      mail->attempts = static_cast<int>(number);
    } else if (key == "Spooled-At" && ToNumber(value, &number)) {
      mail->spooledAt = number;
      sawTime = true;
    } else if (key == "Next-Try" && ToNumber(value, &number)) {
      mail->nextTry = number;
    } else if (key == "Last-Error") {
      mail->lastError = value;
    } else {
      return false;
    }
  }
  // Here pos stands on the blank line's own newline, so the message starts one further. With
  // nothing after it, substr gives an empty message rather than throwing.
  mail->text = file.substr(pos + 1);
  return sawTime && !mail->recipients.empty();
}

// The closing "_" keeps order 12 ("o12_") from matching a mail of order 123 ("o123_"). The leading
// "o" keeps an order named "x" ("ox_") apart from the mails of no order ("x_").
std::string MailSpool::OrderPrefix(const std::string &orderNumber) {
  const std::string part = NamePart(orderNumber);
  return part.empty() ? "x_" : "o" + part + "_";
}

std::string MailSpool::MailNameOf(const std::string &claim) { return UnclaimedName(claim); }

std::string MailSpool::path(const char *part, const std::string &name) const {
  return folder_ + "/" + part + "/" + name;
}

bool MailSpool::prepare(std::string *error) {
  for (const char *part : {kNew, kClaimed, kFailed, kSent}) {
    std::error_code ec;
    fs::create_directories(folder_ + "/" + part, ec);
    if (ec) {
      *error = "cannot create the spool " + folder_ + ": " + ec.message();
      return false;
    }
  }
  return true;
}

// The name is set before the write, so it means something only when this returns true. The random
// part separates mails of one order spooled in the same millisecond.
bool MailSpool::add(const SpooledMail &mail, std::string *name, std::string *error) {
  *name = OrderPrefix(mail.orderNumber) + std::to_string(MillisecondsNow()) + "_" +
          HexOf(RandomBytes(6)) + kSuffix;
  // The folders may have gone (a spool on a disk that was replaced); made
  // again here, so a spool that comes back needs no restart.
  std::error_code ec;
  fs::create_directories(folder_ + "/" + kNew, ec);
  return WriteFileDurably(folder_ + "/" + kNew, *name, FormatSpooledMail(mail), error);
}

std::vector<std::string> MailSpool::waiting() const {
  std::vector<std::string> names = Names(folder_ + "/" + kNew);
  // The milliseconds after the prefix: oldest first within an order, and
  // near enough across orders.
  std::sort(names.begin(), names.end(), [](const std::string &a, const std::string &b) {
    // Compares from the first "_" on, so the order number plays no part: "o9_1700000000000_..."
    // sorts before "o1_1700000000001_...". Comparing as text is right because present-day
    // millisecond counts all have 13 digits.
    return a.substr(a.find('_')) < b.substr(b.find('_'));
  });
  return names;
}

bool MailSpool::claim(const std::string &name, int64_t nowSeconds, std::string *claim) {
  *claim = ClaimedName(name, self_, nowSeconds);
  // The rename itself decides who gets the mail; checking first whether the file exists would add
  // nothing. The claim's name is filled in even on false and must not be used then.
  return rename(path(kNew, name).c_str(), path(kClaimed, *claim).c_str()) == 0;
}

bool MailSpool::readClaimed(const std::string &claim, SpooledMail *mail, std::string *error) const {
  return read(kClaimed, claim, mail, error);
}

bool MailSpool::readWaiting(const std::string &name, SpooledMail *mail, std::string *error) const {
  return read(kNew, name, mail, error);
}

bool MailSpool::read(const char *part, const std::string &name, SpooledMail *mail,
                     std::string *error) const {
  std::error_code ec;
  const std::string file = path(part, name);
  // The size is taken first and compared with what was read: a file that cannot be opened or gives
  // fewer bytes fails below, as does an empty one, which has no header block.
  const auto size = fs::file_size(file, ec);
  std::string content;
  if (!ec) {
    FILE *in = fopen(file.c_str(), "rb");
    if (in != nullptr) {
      content.resize(size);
      content.resize(fread(content.data(), 1, size, in));
      fclose(in);
    }
  }
  if (ec || content.size() != size || !ParseSpooledMail(content, mail)) {
    *error = "the spooled mail " + name + " cannot be read";
    return false;
  }
  return true;
}

// For a mail that needs no further record. The folder is synced after the removal, since a claim
// that reappeared after a power cut would be taken back and sent again.
bool MailSpool::finish(const std::string &claim, std::string *error) {
  if (unlink(path(kClaimed, claim).c_str()) != 0) {
    *error = "cannot remove the delivered mail " + claim + ": " + std::strerror(errno);
    return false;
  }
  return SyncFolder(folder_ + "/" + kClaimed, error);
}

// False can also come from the sync alone, when the mail already stands in sent/ and the claim's
// name is gone. The same holds for the renames in release and giveUp.
bool MailSpool::markSent(const std::string &claim, std::string *error) {
  std::error_code ec;
  fs::create_directories(folder_ + "/" + kSent, ec);
  const std::string name = MailNameOf(claim);
  if (rename(path(kClaimed, claim).c_str(), path(kSent, name).c_str()) != 0) {
    *error = "cannot record " + name + " as sent: " + std::strerror(errno);
    return false;
  }
  // Flushed after the rename: a process that dies is past it already.
  return SyncFolder(folder_ + "/" + kSent, error);
}

std::vector<std::string> MailSpool::sent() const { return Names(folder_ + "/" + kSent); }

bool MailSpool::readSent(const std::string &name, SpooledMail *mail, std::string *error) const {
  return read(kSent, name, mail, error);
}

bool MailSpool::forgetSent(const std::string &name, std::string *error) {
  if (unlink(path(kSent, name).c_str()) != 0) {
    if (errno == ENOENT) return true;  // another host's worker settled it
    *error = "cannot remove the sent mail " + name + ": " + std::strerror(errno);
    return false;
  }
  return SyncFolder(folder_ + "/" + kSent, error);
}

bool MailSpool::release(const std::string &claim, const SpooledMail &mail, std::string *error) {
  // The new text replaces the claim's first, then the one file moves: a
  // crash in between leaves the claim (taken back as a dead one's), and
  // there is never a copy in new/ beside a claim, which a second worker
  // could take while the first still holds its own.
  if (!WriteFileDurably(folder_ + "/" + kClaimed, claim, FormatSpooledMail(mail), error)) {
    return false;
  }
  const std::string name = MailNameOf(claim);
  if (rename(path(kClaimed, claim).c_str(), path(kNew, name).c_str()) != 0) {
    *error = "cannot put " + name + " back: " + std::strerror(errno);
    return false;
  }
  return SyncFolder(folder_ + "/" + kNew, error);
}

// The file moves as it is: an error text or attempt count changed only in memory does not reach
// failed/.
bool MailSpool::giveUp(const std::string &claim, std::string *error) {
  std::error_code ec;
  fs::create_directories(folder_ + "/" + kFailed, ec);
  const std::string name = MailNameOf(claim);
  if (rename(path(kClaimed, claim).c_str(), path(kFailed, name).c_str()) != 0) {
    *error = "cannot move " + name + " to the failed mails: " + std::strerror(errno);
    return false;
  }
  return SyncFolder(folder_ + "/" + kFailed, error);
}

bool MailSpool::abandoned(const std::string &claim, int64_t nowSeconds,
                          int64_t leaseSeconds) const {
  SpoolClaimer holder;
  int64_t claimedAt = 0;
  if (ParseClaimedName(claim, &holder, &claimedAt)) {
    return ClaimAbandoned(holder, claimedAt, self_, nowSeconds, leaseSeconds);
  }
  // A claim of an older kind, or of a name no one can read: its file's
  // time is the claim's.
  struct stat info {};
  // No file under that name means the claim has ended or was already taken back, so there is
  // nothing to recover.
  if (stat(path(kClaimed, claim).c_str(), &info) != 0) return false;
  // With a lease of 600, a file last written at 1000 counts as abandoned from 1600 on, not at
  // 1599.
  return nowSeconds - static_cast<int64_t>(info.st_mtime) >= leaseSeconds;
}

int MailSpool::recoverAbandonedClaims(int64_t nowSeconds, int64_t leaseSeconds) {
  int recovered = 0;
  for (const std::string &claim : Names(folder_ + "/" + kClaimed)) {
    if (!abandoned(claim, nowSeconds, leaseSeconds)) continue;
    // Of several hosts taking one back, one rename succeeds.
    if (rename(path(kClaimed, claim).c_str(), path(kNew, MailNameOf(claim)).c_str()) == 0) {
      ++recovered;
    }
  }
  return recovered;
}

bool MailSpool::holdsOrder(const std::string &orderNumber, const std::string &except) const {
  return holds(orderNumber, except, false);
}

bool MailSpool::knowsOrder(const std::string &orderNumber) const {
  return holds(orderNumber, "", true);
}

// Answers from file names alone, without opening a mail. A mail in failed/ does not count, so an
// order whose only mail was given up is not held.
bool MailSpool::holds(const std::string &orderNumber, const std::string &except,
                      bool sentToo) const {
  const std::string prefix = OrderPrefix(orderNumber);
  // Mails of no order all share this prefix, so a search for it would match mails that have
  // nothing to do with each other.
  if (prefix == "x_") return false;
  // Listed in the order a mail moves forward: one that is claimed or marked sent between two
  // listings is still met in the later folder.
  std::vector<const char *> parts = {kNew, kClaimed};
  if (sentToo) parts.push_back(kSent);
  for (const char *part : parts) {
    for (const std::string &name : Names(folder_ + "/" + part)) {
      // except is compared with the mail's name, so it leaves the mail aside whether it waits or
      // is claimed; passing a claim's name would match nothing.
      if (MailNameOf(name) != except && name.compare(0, prefix.size(), prefix) == 0) return true;
    }
  }
  return false;
}

}  // namespace kovhost
