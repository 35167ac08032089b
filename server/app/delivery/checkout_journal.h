// The checkout journal: a page that may place an order is written down
// before it runs and crossed out once it answered, so that an order whose
// server died between taking it (the ledger row, in the basket server's
// transaction) and spooling its mail can still be sent. Only the page's
// request can make that mail again (the shopper's details, the page's
// template), so that is what the journal keeps; a host that finds the entry
// of a writer that died runs the page again with the order's product list
// taken from the ledger (SiteServer::replayCheckouts), and the mail goes to
// the spool like any other.
//
//   SPOOL/pages/NAME@CLAIM   one page being answered, or left by a crash
//
// NAME is milliseconds + "_" + random hex + ".page"; CLAIM names the writer
// (spool_claimer.h), so a dead writer's entry is taken over by the same
// rules as a mail's claim: at once on its own machine, after the lease
// elsewhere. The request holds what the shopper typed (a card number among
// it), so an entry is enciphered and authenticated (AES-256-GCM) under a key
// made from the server's cipher key, which the hosts of one shop share.
//
// Thread-safe: every call works through the file system alone.
#ifndef KOVHOST_APP_CHECKOUT_JOURNAL_H
#define KOVHOST_APP_CHECKOUT_JOURNAL_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/delivery/spool_claimer.h"

namespace kovhost {

using JournalPairs = std::vector<std::pair<std::string, std::string>>;

// A page request as it came, enough to serve it again.
struct JournaledRequest {
  std::string method;
  std::string target;  // path and query
  std::string path;
  std::string version;
  std::string remoteAddress;
  JournalPairs headers;
  JournalPairs form;
  int64_t receivedAt = 0;  // seconds since the epoch
};

// The text of a request, and back; false for a text that is not one.
std::string FormatJournaledRequest(const JournaledRequest &request);
[[nodiscard]] bool ParseJournaledRequest(const std::string &text, JournaledRequest *request);

class CheckoutJournal {
 public:
  // `cipherKey`: the server's key, as hex digits or any secret text.
  CheckoutJournal(std::string spoolFolder, const std::string &cipherKey,
                  SpoolClaimer self = SpoolClaimer::Self());

  [[nodiscard]] bool prepare(std::string *error);

  // Writes `request` durably as this process's entry (its name in `entry`).
  [[nodiscard]] bool open(const JournaledRequest &request, int64_t nowSeconds, std::string *entry,
                          std::string *error);
  // The page answered: the entry goes.
  void close(const std::string &entry);

  // Entries of writers that died, each taken over by this process (renamed
  // as its own, so no other host takes it too), with their requests. An
  // entry that cannot be read (another key, cut) is moved aside to
  // pages/unreadable/.
  struct Taken {
    std::string entry;  // this process's name for it; close() it when done
    JournaledRequest request;
  };
  std::vector<Taken> takeAbandoned(int64_t nowSeconds, int64_t leaseSeconds,
                                   std::vector<std::string> *problems);

 private:
  std::string folder_;
  std::string key_;  // 32 bytes
  SpoolClaimer self_;
};

}  // namespace kovhost

#endif  // KOVHOST_APP_CHECKOUT_JOURNAL_H
