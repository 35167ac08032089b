// kovhost: the reference host server of the shopping basket module. Loads
// the module, serves a site folder over HTTP and answers the module's
// callbacks from the host core.
#include <httplib.h>
#include <openssl/err.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "app/admin/admin_access.h"
#include "app/base/allocator_thresholds.h"
#include "app/checkout_replayer.h"
#include "app/cipher_key_file.h"
#include "app/database_address.h"
#include "app/database_write_check.h"
#include "app/delivery/checkout_journal.h"
#include "app/delivery/delivery_worker.h"
#include "app/delivery/files_folder.h"
#include "app/delivery/mail_sender.h"
#include "app/delivery/mail_spool.h"
#include "app/delivery/mail_transport.h"
#include "app/delivery/order_reconciliation.h"
#include "app/delivery/pgp_encryptor.h"
#include "app/first_start.h"
#include "app/http/connection_threads.h"
#include "app/http/error_page.h"
#include "app/http/framed_http_server.h"
#include "app/http/server_log.h"
#include "app/module_loader.h"
#include "app/order_ledger_table.h"
#include "app/server_config.h"
#include "app/site_server.h"
#include "core/host.h"
#include "core/postgres/postgres_database.h"
#include "core/region_property_store.h"
#include "core/sqlite/sqlite_database.h"

namespace {

using namespace kovhost;

// Workers of the loopback listener that serves the actions to this server's
// own pages.
constexpr int kActionThreads = 4;

// Open page connections, each on a thread of its own while it lasts (slow
// or idle clients hold no worker; --threads bounds the answering).
constexpr size_t kMaxConnections = 1024;

class ThreadPerConnection : public httplib::TaskQueue {
 public:
  explicit ThreadPerConnection(size_t maxConnections) : threads_(maxConnections) {}
  void enqueue(std::function<void()> connection) override {
    threads_.enqueue(std::move(connection));
  }
  void shutdown() override { threads_.shutdown(); }

 private:
  ConnectionThreads threads_;
};

int Fail(const std::string &message) {
  std::cerr << "kovhost: " << message << std::endl;
  return 1;
}

std::string UrlHost(const std::string &address) {
  return address.find(':') != std::string::npos ? "[" + address + "]" : address;
}

[[nodiscard]] bool MakeFolder(const std::string &path, std::string *error) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (ec) {
    *error = "cannot create " + path + ": " + ec.message();
    return false;
  }
  return true;
}

// Loads the module under the cipher key of the settings, the environment
// or the data folder's key file (made on the first start).
[[nodiscard]] bool LoadModule(const ServerConfig &config, ServerLog &log, LoadedModule *module,
                              std::string *cipherKeyOut, std::string *error) {
  std::string &cipherKey = *cipherKeyOut;
  CipherKeySource keySource;
  const std::string keyFile = (std::filesystem::path(config.dataDir) / "cipher-key").string();
  if (!ChooseCipherKey(config.cipherKey, std::getenv("KOV_CIPHER_KEY"), keyFile, &cipherKey,
                       &keySource, error)) {
    return false;
  }
  if (keySource == CipherKeySource::kNewKeyFile) {
    log.error("first start: made a new cipher key in " + keyFile +
              "; every host serving this shop needs the same key");
  }
  // The module reads its key once, when it is loaded; after that the key
  // leaves the environment, so that no child process (gpg) inherits it.
  setenv("KOV_CIPHER_KEY", cipherKey.c_str(), 1);
  const bool loaded = module->load(config.modulePath, error);
  unsetenv("KOV_CIPHER_KEY");
  return loaded;
}

// Opens the default database (running the site's first-start script into a
// new one), keeps the region properties in it and opens the data sources.
[[nodiscard]] bool ConnectDatabases(const ServerConfig &config, ServerLog &log, Host *host,
                                    std::string *error) {
  DatabaseOptions databaseOptions;
  databaseOptions.maxIdleConnections = static_cast<size_t>(config.threads);
  std::shared_ptr<HostDatabase> database =
      OpenHostDatabase(config.databasePath, databaseOptions, error);
  if (database == nullptr) {
    *error = "cannot open the database " + config.databasePath + ": " +
             DescribeDatabaseFailure(config.databasePath, *error);
    return false;
  }
  if (!CheckDatabaseWritable(*database, error)) {
    *error = "the database " + config.databasePath +
             " cannot be written: " + DescribeDatabaseFailure(config.databasePath, *error);
    return false;
  }
  const std::string setupScript = FirstStartScript(config.siteDir, *database);
  switch (RunFirstStart(*database, setupScript, error)) {
    case FirstStartOutcome::kFailed:
      *error = "the first-start setup failed: " + *error;
      return false;
    case FirstStartOutcome::kRan:
      log.error("first start: ran " + setupScript);
      break;
    default:
      break;
  }
  auto regions = std::make_shared<DatabaseRegionPropertyStore>(database);
  if (!regions->prepare(error)) {
    *error = "cannot keep region properties: " + *error;
    return false;
  }
  host->setDefaultDatabase(database);
  host->setRegionStore(regions);
  for (const auto &entry : config.dataSources) {
    std::shared_ptr<HostDatabase> source =
        OpenHostDatabase(entry.second.path, databaseOptions, error);
    if (source == nullptr) {
      *error = "cannot open the database of data source " + entry.first + ": " +
               DescribeDatabaseFailure(entry.second.path, *error);
      return false;
    }
    if (!CheckDatabaseWritable(*source, error)) {
      *error = "the database of data source " + entry.first +
               " cannot be written: " + DescribeDatabaseFailure(entry.second.path, *error);
      return false;
    }
    host->addDataSource(entry.first, DataSource{source, entry.second.user, entry.second.password});
  }
  return true;
}

// The outbox folder, or SMTP; null with the reason when the outbox cannot be made.
std::unique_ptr<MailTransport> MakeMailTransport(const ServerConfig &config, std::string *error) {
  SmtpTransport::GlobalInit();
  if (config.mailDelivery == MailDelivery::kSmtp) return std::make_unique<SmtpTransport>();
  auto outbox = std::make_unique<OutboxTransport>(config.outboxDir);
  if (!outbox->prepare(error)) return nullptr;
  return outbox;
}

int64_t SecondsNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Orders this young may still be on their way into another host's spool.
constexpr int64_t kReconcileGraceSeconds = 120;

// After a crash: taken orders with nothing in the spool are marked. A
// ledger that cannot be read is logged, and the server starts all the same.
void Reconcile(const MailSpool &spool, OrderLedger &ledger, ServerLog &log) {
  Reconciliation result;
  std::string error;
  auto note = [&log](const std::string &text) { log.error(text); };
  if (!ReconcileOrders(spool, ledger, SecondsNow(), kReconcileGraceSeconds, note, &result,
                       &error)) {
    log.error("cannot read the order ledger at start: " + error);
    return;
  }
  if (result.waiting > 0 || result.marked > 0) {
    log.error("start: " + std::to_string(result.waiting) + " taken orders wait in the spool, " +
              std::to_string(result.marked) + " marked delivery failed");
  }
}

// Signals go to the waiting thread only; the workers never see them.
sigset_t BlockSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  signal(SIGPIPE, SIG_IGN);
  return signals;
}

// The HTTP library listens with a backlog of 5, built into it: a burst of
// connections (a sale opening, a load balancer's pool) would wait for the
// kernel's SYN retries, a second and more. Listening again on the bound
// socket gives it the system's full queue.
class ListenBacklog {
 public:
  explicit ListenBacklog(httplib::Server &server) {
    server.set_socket_options([this](socket_t sock) {
      httplib::default_socket_options(sock);
      socket_ = sock;
    });
  }
  void widen() const {
    if (socket_ >= 0) (void)::listen(socket_, SOMAXCONN);  // the library's 5 stays if refused
  }

 private:
  socket_t socket_ = -1;
};

// Binds to `address`:`port` (a free port for 0) with the full listen queue;
// the port, or 0 when it cannot listen.
[[nodiscard]] int BindWithBacklog(httplib::Server &server, const std::string &address, int port) {
  ListenBacklog backlog(server);
  if (port == 0) {
    port = server.bind_to_any_port(address);
  } else if (!server.bind_to_port(address, port)) {
    port = 0;
  }
  if (port > 0) backlog.widen();
  return port;
}

// The configured port, or a free one for port 0; 0 when it cannot listen.
[[nodiscard]] int BindPort(httplib::Server &server, const ServerConfig &config,
                           std::string *error) {
  const int port = BindWithBacklog(server, config.address, config.port);
  if (port > 0) return port;
  *error = "cannot listen on " + config.address +
           (config.port == 0 ? std::string() : ":" + std::to_string(config.port));
  return 0;
}

// Waits for SIGINT or SIGTERM (blocked in every other thread) and stops the
// server; SIGUSR1 only ends the wait, when the server stopped by itself.
void WaitForSignals(httplib::Server *server, sigset_t signals, const std::atomic<bool> *ended) {
  int received = 0;
  while (sigwait(&signals, &received) == 0) {
    if (received == SIGUSR1) return;
    if (received == SIGINT || received == SIGTERM) {
      // A signal right after the start may come before the server runs, and
      // stop() does nothing to a server that does not run yet.
      while (!server->is_running() && !ended->load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      server->stop();
      return;
    }
  }
}

// A new administrator password is shown this once; the address is what
// tests and scripts wait for.
void Announce(const ServerConfig &config, const std::string &newPassword, int port) {
  if (!newPassword.empty()) {
    std::cout << "admin password: " << newPassword << "\n"
              << "  (user admin; kept hashed in " << config.credentialsFile
              << "; shown only this once)" << std::endl;
  }
  const char *scheme = config.tlsCertificate.empty() ? "http" : "https";
  std::cout << "kovhost listening on " << scheme << "://" << UrlHost(config.address) << ":" << port
            << "/" << std::endl;
}

// The page listener: HTTPS when a certificate and key are set. Null with the
// reason when they cannot be used.
std::unique_ptr<httplib::Server> MakePageServer(const ServerConfig &config, std::string *error) {
  if (config.tlsCertificate.empty()) return std::make_unique<FramedHttpServer>();
  // kovhost's own reading of the framing speaks plain TCP only: over TLS the
  // library reads the requests (nginx in front keeps both, see README).
  auto server =
      std::make_unique<httplib::SSLServer>(config.tlsCertificate.c_str(), config.tlsKey.c_str());
  if (server->is_valid()) return server;
  char reason[256] = "unreadable, or the key does not match the certificate";
  if (const unsigned long code = ERR_get_error()) ERR_error_string_n(code, reason, sizeof reason);
  *error = "cannot serve HTTPS with the certificate " + config.tlsCertificate + " and the key " +
           config.tlsKey + ": " + reason;
  return nullptr;
}

// Serves both bound listeners until SIGINT or SIGTERM, or until the page
// listener stops by itself (then false).
[[nodiscard]] bool ServeUntilStopped(httplib::Server &server, httplib::Server &actionServer,
                                     const sigset_t &signals) {
  std::atomic<bool> actionsEnded{false};
  std::thread actions([&actionServer, &actionsEnded] {
    actionServer.listen_after_bind();
    actionsEnded = true;
  });
  // stop() does nothing to a server that does not run yet.
  while (!actionServer.is_running() && !actionsEnded) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  std::atomic<bool> ended{false};
  std::thread waiter(WaitForSignals, &server, signals, &ended);
  const bool listened = server.listen_after_bind();
  ended = true;
  actionServer.stop();
  actions.join();
  // listen_after_bind returns once the requests in flight are answered.
  pthread_kill(waiter.native_handle(), SIGUSR1);
  waiter.join();
  return listened;
}

// The module started, the page and action listeners up, until a signal
// stops them; the delivery worker runs while they do, and `recover` once
// on a thread of its own as soon as they listen.
int ServeShop(SiteServerParts parts, DeliveryWorker &worker, const std::string &newPassword,
              const std::function<void(SiteServer &)> &recover) {
  const ServerConfig &config = *parts.config;
  std::string error;
  const uint32_t initialized = parts.host->initialize();
  if (initialized != 0) {
    return Fail("the module refused to start (result " + ResultCodeText(initialized) + ")");
  }

  const sigset_t signals = BlockSignals();

  std::unique_ptr<httplib::Server> pageServer = MakePageServer(config, &error);
  if (pageServer == nullptr) return Fail(error);
  httplib::Server &server = *pageServer;
  server.new_task_queue = [] { return new ThreadPerConnection(kMaxConnections); };
  // The actions again, on a loopback listener of their own: a page whose
  // checkout tag asks this server for its basket waits on these workers,
  // never on the page workers it may be holding itself.
  FramedHttpServer actionServer;
  actionServer.new_task_queue = [] { return new httplib::ThreadPool(kActionThreads); };
  const int actionPort = BindWithBacklog(actionServer, "127.0.0.1", 0);
  if (actionPort <= 0) return Fail("cannot listen on 127.0.0.1 for the actions");
  parts.actionsURL = "http://127.0.0.1:" + std::to_string(actionPort) + "/kov/actions/";
  SiteServer site(parts);
  site.install(server);
  site.installActions(actionServer);

  const int port = BindPort(server, config, &error);
  if (port == 0) return Fail(error);
  worker.start();
  Announce(config, newPassword, port);

  std::thread recovery([&recover, &site] { recover(site); });
  const bool listened = ServeUntilStopped(server, actionServer, signals);
  recovery.join();
  return listened ? 0 : Fail("the server stopped unexpectedly");
}

int Run(const ServerConfig &config) {
  std::string error;
  // Past a file-size limit a write fails like one on a full disk, and the
  // server carries on, instead of being killed.
  signal(SIGXFSZ, SIG_IGN);
  if (!SetAllocatorThresholds()) std::cerr << "kovhost: the allocator kept its thresholds\n";
  // A data folder of our own making keeps the database from other users; an
  // existing one keeps the permissions its owner gave it.
  std::error_code ec;
  const bool newDataFolder = !std::filesystem::exists(config.dataDir, ec);
  if (!MakeFolder(config.dataDir, &error)) return Fail(error);
  if (newDataFolder) chmod(config.dataDir.c_str(), 0750);
  ServerLog log;
  if (!log.open(config.accessLog, config.errorLog, &error)) return Fail(error);

  LoadedModule module;
  std::string cipherKey;
  if (!LoadModule(config, log, &module, &cipherKey, &error)) return Fail(error);

  Host host(module.entry());
  if (!ConnectDatabases(config, log, &host, &error)) return Fail(error);

  AdminAccess admin;
  std::string newPassword;
  if (!admin.loadOrCreate(config.credentialsFile, &newPassword, &error)) return Fail(error);
  FilesFolder files(config.filesDir);
  if (!files.prepare(&error)) return Fail(error);

  std::unique_ptr<MailTransport> transport = MakeMailTransport(config, &error);
  if (transport == nullptr) return Fail(error);
  MailSpool spool(config.spoolDir);
  if (!spool.prepare(&error)) return Fail(error);
  OrderLedgerTable ledger(host.defaultDatabase());
  CheckoutJournal journal(config.spoolDir, cipherKey);
  if (!journal.prepare(&error)) return Fail(error);
  CheckoutReplayer replayer(journal, ledger, spool, log);
  DeliveryWorker worker(spool, *transport, &ledger, SecondsNow,
                        [&log](const std::string &text) { log.error("delivery: " + text); });
  SpoolingMailSender mail(worker);
  PgpEncryptor pgp((std::filesystem::path(config.dataDir) / "gnupg").string());
  const bool pgpReady = pgp.prepare(&error);
  if (!pgpReady) log.error("kovPGP will fail: " + error);

  SiteServerParts parts;
  parts.config = &config;
  parts.host = &host;
  parts.log = &log;
  parts.admin = &admin;
  parts.files = &files;
  parts.mail = &mail;
  parts.ledger = &ledger;
  parts.journal = &journal;
  parts.replayAction = [&replayer](const std::string &idAndName, const httplib::Request &request,
                                   httplib::Response &response) {
    return replayer.answer(idAndName, request, response);
  };
  parts.pgp = pgpReady ? &pgp : nullptr;
  // After a crash: the pages a dead server left half answered are served
  // again (their actions need the listeners), then the taken orders that
  // still have no mail are marked.
  auto recover = [&](SiteServer &site) {
    (void)replayer.replayAbandoned(site, SecondsNow());
    Reconcile(spool, ledger, log);
  };
  const int served = ServeShop(parts, worker, newPassword, recover);
  worker.stop();
  // The module's own farewell; on the way out there is no one to tell of
  // a failure, and it answers none.
  (void)host.terminate();
  pgp.shutdown();
  module.unload();
  return served;
}

}  // namespace

int main(int argc, char **argv) {
  kovhost::ServerConfig config;
  std::string error;
  switch (kovhost::ParseServerOptions(argc, argv, &config, &error)) {
    case kovhost::ParseOutcome::kHelp:
      std::cout << kovhost::ServerUsage("kovhost");
      return 0;
    case kovhost::ParseOutcome::kError:
      std::cerr << "kovhost: " << error << "\n(kovhost --help lists the options)" << std::endl;
      return 2;
    case kovhost::ParseOutcome::kRun:
      break;
  }
  return Run(config);
}
