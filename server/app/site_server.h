// The HTTP face of kovhost: routes each request to a page, a static file, an
// action of the module, the image module or the region-property editor, and
// fills the host request the module reads from the HTTP request.
//
//   /kov/actions/NAME                 the module's action NAME
//                                     (KOV_REQUEST_ACTION), to the clients
//                                     --action-clients lists (403)
//   /kov/replay/ID/NAME               on the actions listener only: the
//                                     actions of a page served again from
//                                     the checkout journal (replayAction)
//   /kov/region-editor?region=/dir/   the region-property editor (admin)
//   .../ImageServer.kovmodule?name=N  the image module
//   /admin/...                        pages and files that need the admin
//   everything else                   files of the site folder: .html pages
//                                     processed, others sent as they are
//
// Hidden from the web: files and folders whose name starts with ".", and
// the site's setup/ folder.
//
// A POST to a page or an admin address must come from one of the site's own
// pages (its Origin, or failing that its Referer, names this server): 403
// otherwise, before any module tag runs, so another site cannot place an
// order with a visitor's cookie. The actions keep their client list
// instead: checkout servers call them.
//
// Pages may name the server's own actions without knowing its address or
// port: "&kovHostActions;" anywhere in a page file stands for the address of
// the actions as served apart from the pages (installActions), expanded
// before the module's tags run. A checkout tag's request to the actions
// therefore never waits for a page worker, however busy the pages are.
//
// Thread-safe: the HTTP library calls it from its worker threads.
#ifndef KOVHOST_APP_SITE_SERVER_H
#define KOVHOST_APP_SITE_SERVER_H

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/admin/admin_access.h"
#include "app/admin/login_throttle.h"
#include "app/delivery/checkout_journal.h"
#include "app/delivery/files_folder.h"
#include "app/delivery/mail_sender.h"
#include "app/delivery/order_ledger.h"
#include "app/delivery/pgp_encryptor.h"
#include "app/http/client_allow_list.h"
#include "app/http/connection_threads.h"
#include "app/http/server_log.h"
#include "app/pages/page_cache.h"
#include "app/pages/site_paths.h"
#include "app/server_config.h"
#include "core/host.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace kovhost {

// What the site server works with; every part but `pgp` must be given.
struct SiteServerParts {
  const ServerConfig *config = nullptr;
  Host *host = nullptr;
  ServerLog *log = nullptr;
  const AdminAccess *admin = nullptr;
  const FilesFolder *files = nullptr;
  MailSender *mail = nullptr;
  PgpEncryptor *pgp = nullptr;    // null when GnuPG is not usable
  OrderLedger *ledger = nullptr;  // null: orders are not marked
  // Null: pages that place orders are not journaled.
  CheckoutJournal *journal = nullptr;
  // Answers the replay addresses (/kov/replay/ID/NAME) of the actions
  // listener; null: there are none.
  std::function<bool(const std::string &idAndName, const httplib::Request &, httplib::Response &)>
      replayAction;
  // What "&kovHostActions;" stands for: "http://127.0.0.1:PORT/kov/actions/"
  // of the listener installActions serves; empty leaves the text as it is.
  std::string actionsURL;
};

// The placeholder for the server's own action address.
extern const char kHostActionsPlaceholder[];  // "&kovHostActions;"

class SiteServer {
 public:
  // Reads the registered tags from the host (after
  // KOV_REQUEST_INITIALIZE).
  explicit SiteServer(const SiteServerParts &parts);
  // Installs the routes and settings on the server.
  void install(httplib::Server &server);
  // Installs only the actions (/kov/actions/NAME), for the listener that
  // serves them apart from the pages; every other address is a 404.
  void installActions(httplib::Server &server);

  // Serves a journaled page request again, in this thread, with the page's
  // "&kovHostActions;" standing for `actionsURL`; it is not journaled again.
  // The status it was answered with.
  int replay(const JournaledRequest &journaled, const std::string &actionsURL);
  const std::string &actionsURL() const { return parts_.actionsURL; }

 private:
  class Exchange;
  void serve(Exchange &exchange);
  void serveActionsOnly(Exchange &exchange);
  void logAccess(const Exchange &exchange) const;
  void installRoutes(httplib::Server &server, bool actionsOnly);
  void serveAction(Exchange &exchange, const std::string &name);
  void serveImage(Exchange &exchange);
  void serveRegionEditor(Exchange &exchange);
  void serveSiteFile(Exchange &exchange);
  // `admitted`: the request passed the administration check, which only
  // pages under admin/ make; the module's admin screens are served there
  // alone.
  void servePage(Exchange &exchange, const std::string &file, const FileIdentity &identity,
                 const std::string &regionKey, bool admitted);
  CachedPage buildPage(std::string text, const std::string &actionsURL) const;
  std::shared_ptr<const CachedPage> pageFor(const Exchange &exchange, const std::string &file,
                                            const FileIdentity &identity);
  void serveStatic(Exchange &exchange, const std::string &file);
  // The page for an order whose mail or file could not be written, with
  // the order marked so in the ledger.
  void sendDeliveryFailure(Exchange &exchange, const std::string &orderNumber,
                           const std::vector<std::string> &failures);
  void noteOrderDelivered(const std::string &orderNumber);
  void sendNotFound(Exchange &exchange);
  [[nodiscard]] bool admit(Exchange &exchange);
  [[nodiscard]] bool checkPassword(Exchange &exchange, const std::string &authorization,
                                   const std::string &user);

  SiteServerParts parts_;
  // The page listener's connections have threads of their own; this bounds
  // how many requests are answered at once (--threads). The actions' own
  // listener keeps its workers, so a page waiting on an action never waits
  // for itself.
  WorkerGate pageWorkers_;
  // Each page worker's buffers, kept from one page to the next.
  std::vector<PageBuffers> pageBuffers_;
  // Who may call the actions on the public listener; the loopback listener
  // of installActions() serves this server's own pages whatever it says.
  ClientAllowList actionClients_;
  LoginThrottle loginThrottle_;
  std::string siteRoot_;                                 // canonical
  std::map<std::string, bool, std::less<>> moduleTags_;  // lower-cased name → takes a body
  std::map<std::string, std::string> registeredNames_;   // lower-cased → as registered
  PageCache pageCache_;
  std::unique_ptr<SitePaths> sitePaths_;  // of siteRoot_
};

}  // namespace kovhost

#endif  // KOVHOST_APP_SITE_SERVER_H
