// The spool: mails waiting to be delivered, one durable file each, in a
// folder that several hosts may share.
//
//   SPOOL/new/NAME            waiting (its Next-Try says from when)
//   SPOOL/claimed/NAME@CLAIM  being delivered by one worker
//   SPOOL/failed/NAME         given up (kept for the shop's staff)
//   SPOOL/sent/NAME           delivered; its order is yet to be marked
//
// NAME is "o" + the order number (letters, digits and "-" only) + "_" +
// milliseconds + "_" + random hex + ".mail", or "x_..." for a mail of no
// order. A file is a block of "Key: value" lines, a blank line, then the
// message as it travels (RFC 5322, CR LF). A worker claims a file by
// renaming it from new/ into claimed/: the rename is atomic, so of several
// workers (or hosts) exactly one gets it. The claim's name says who holds
// it and since when (CLAIM is the claimer's text, spool_claimer.h, a dot
// and the claim's time in seconds), in the same rename, so no one ever sees
// a claim without its holder.
//
// A claim whose holder died goes back to new/: at once when the holder ran
// where this process runs and is seen to be gone (a host killed and started
// again, or a neighbour on the same machine), after the lease otherwise
// (a holder on another machine, whose pid says nothing here). A holder seen
// alive keeps its claim, however long it takes, so two live workers never
// send one mail.
//
// Thread-safe: every call works through the file system alone.
#ifndef KOVHOST_APP_MAIL_SPOOL_H
#define KOVHOST_APP_MAIL_SPOOL_H

#include <cstdint>
#include <string>
#include <vector>

#include "app/delivery/spool_claimer.h"

namespace kovhost {

struct SpooledMail {
  std::string orderNumber;  // empty: the mail belongs to no order
  std::string mailServer;   // the tag's mailServer
  std::string envelopeFrom;
  std::vector<std::string> recipients;  // envelope: to, cc and bcc
  std::vector<std::string> bcc;         // shown in an outbox copy only
  int attempts = 0;
  int64_t spooledAt = 0;  // seconds since the epoch
  int64_t nextTry = 0;
  std::string lastError;
  std::string text;  // the message
};

// The file's text, and back. Parse is false for a file that is not a mail
// of ours (cut, or written by someone else).
std::string FormatSpooledMail(const SpooledMail &mail);
[[nodiscard]] bool ParseSpooledMail(const std::string &file, SpooledMail *mail);

class MailSpool {
 public:
  // `self` names this process's claims (another one in tests).
  explicit MailSpool(std::string folder, SpoolClaimer self = SpoolClaimer::Self())
      : folder_(std::move(folder)), self_(std::move(self)) {}

  // Creates the four folders. False with the reason when it cannot.
  [[nodiscard]] bool prepare(std::string *error);
  const std::string &folder() const { return folder_; }

  // Writes the mail durably into new/ under a fresh name (in `name`).
  [[nodiscard]] bool add(const SpooledMail &mail, std::string *name, std::string *error);

  // The names waiting in new/, oldest first.
  std::vector<std::string> waiting() const;

  // Takes `name` from new/ into claimed/ as this process's claim at
  // `nowSeconds` (its name in `claim`); false when another worker took it
  // first (or it is gone).
  [[nodiscard]] bool claim(const std::string &name, int64_t nowSeconds, std::string *claim);
  [[nodiscard]] bool readClaimed(const std::string &claim, SpooledMail *mail,
                                 std::string *error) const;
  // A waiting mail, read without claiming it (to see whether it is due).
  [[nodiscard]] bool readWaiting(const std::string &name, SpooledMail *mail,
                                 std::string *error) const;
  // Delivered: the claimed file is removed.
  [[nodiscard]] bool finish(const std::string &claim, std::string *error);
  // Delivered, its order not yet told: the claim moves to sent/ in one
  // rename, the one step between the mail server's acceptance and the
  // spool's knowing of it (a process killed before it sends the mail again).
  [[nodiscard]] bool markSent(const std::string &claim, std::string *error);
  // The mails in sent/, read and removed once their order is told.
  std::vector<std::string> sent() const;
  [[nodiscard]] bool readSent(const std::string &name, SpooledMail *mail, std::string *error) const;
  [[nodiscard]] bool forgetSent(const std::string &name, std::string *error);
  // Not yet: `mail` (with its next try) goes back into new/ under its name.
  [[nodiscard]] bool release(const std::string &claim, const SpooledMail &mail, std::string *error);
  // Given up: the claimed file moves to failed/ under the mail's name.
  [[nodiscard]] bool giveUp(const std::string &claim, std::string *error);

  // Claims whose holder died go back to new/ (see above); how many did.
  int recoverAbandonedClaims(int64_t nowSeconds, int64_t leaseSeconds);

  // Whether a mail of `orderNumber` waits or is being delivered, the one
  // named `except` (a mail's name) left aside.
  bool holdsOrder(const std::string &orderNumber, const std::string &except = "") const;
  // The same, or a mail of it was sent and its order is yet to be told.
  bool knowsOrder(const std::string &orderNumber) const;

  // The name prefix of an order's mails.
  static std::string OrderPrefix(const std::string &orderNumber);
  // The mail's name in a claim's name.
  static std::string MailNameOf(const std::string &claim);

 private:
  std::string path(const char *part, const std::string &name) const;
  [[nodiscard]] bool read(const char *part, const std::string &name, SpooledMail *mail,
                          std::string *error) const;
  bool holds(const std::string &orderNumber, const std::string &except, bool sentToo) const;
  // Whether the claim named `claim` is to go back at `nowSeconds`.
  bool abandoned(const std::string &claim, int64_t nowSeconds, int64_t leaseSeconds) const;

  std::string folder_;
  SpoolClaimer self_;
};

}  // namespace kovhost

#endif  // KOVHOST_APP_MAIL_SPOOL_H
