// kovhost's settings: built-in defaults, then a configuration file, then the
// command line, each overriding the one before.
//
// Configuration file: one "key = value" per line; blank lines and lines
// starting with "#" are ignored; keys are the long option names without the
// leading dashes, with "_" or "-" between words ("cipher_key" and
// "cipher-key" are the same key). Relative paths in the file are taken from
// the file's own folder; relative paths on the command line from the current
// folder. Data sources for `odbcDataSource` names:
//   datasource.NAME = PATH            (relative to the data folder)
//   datasource.NAME.user = USER       (optional: then KOV_DB_INITIALIZE
//                                     must name it)
//   datasource.NAME.password = PASS   (optional, likewise)
#ifndef KOVHOST_APP_SERVER_CONFIG_H
#define KOVHOST_APP_SERVER_CONFIG_H

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/http/client_allow_list.h"

namespace kovhost {

enum class MailDelivery { kOutbox, kSmtp };
enum class TokenizeMode { kMarkedPages, kAllPages, kNever };

struct DataSourceSetting {
  std::string path;
  std::string user;
  std::string password;
};

struct ServerConfig {
  std::string siteDir;
  std::string dataDir = "data";
  std::string address = "127.0.0.1";
  // The site domain the module is told, whatever Host a request names:
  // the rule cache is kept per site, so an owner's edit from another
  // address must reach the visitors' copies, and visitors must not add
  // sites of their own. Empty: the listening address.
  std::string siteDomain;
  std::string actionClients = kLoopbackClients;  // who may call /kov/actions/
  int port = 8080;                               // 0: any free port
  std::string modulePath;                        // empty: libkovbasket.so next to the binary
  std::string configFile;
  std::string filesDir;                  // empty: DATA/files
  std::string credentialsFile;           // empty: DATA/admin-credentials
  std::string outboxDir;                 // empty: DATA/outbox
  std::string spoolDir;                  // empty: DATA/spool
  std::string databasePath;              // empty: DATA/kovhost.db
  std::string accessLog;                 // empty: DATA/access.log; "-" standard output
  std::string errorLog = "-";            // "-" standard error
  std::optional<std::string> cipherKey;  // 32 hex digits
  // Both set: the pages are served over TLS (HTTPS) with this certificate
  // chain and private key, PEM files.
  std::string tlsCertificate;
  std::string tlsKey;
  MailDelivery mailDelivery = MailDelivery::kOutbox;
  TokenizeMode tokenize = TokenizeMode::kMarkedPages;
  int threads = 0;  // 0: chosen from the processor count
  std::map<std::string, DataSourceSetting> dataSources;
};

enum class ParseOutcome { kRun, kHelp, kError };

// Reads the configuration file named by --config (if any) and the command
// line into `config`, then fills the defaults and makes every path absolute.
// On kError, `error` says what is wrong.
ParseOutcome ParseServerOptions(int argc, const char *const *argv, ServerConfig *config,
                                std::string *error);

// The --help text.
std::string ServerUsage(const std::string &program);

}  // namespace kovhost

#endif  // KOVHOST_APP_SERVER_CONFIG_H
