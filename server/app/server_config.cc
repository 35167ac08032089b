#include "app/server_config.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/base/ascii.h"
#include "app/cipher_key_file.h"
#include "app/database_address.h"

namespace kovhost {
namespace {

namespace fs = std::filesystem;

// "cipher-key", "cipher_key" and "Cipher_Key" are one key.
std::string NormalKey(std::string key) {
  for (char &c : key) {
    if (c == '-') c = '_';
    c = LowerAscii(c);
  }
  return key;
}

std::string Resolve(const std::string &path, const fs::path &base) {
  if (path.empty() || path == "-" || IsPostgresAddress(path)) return path;
  fs::path p(path);
  if (p.is_relative()) p = base / p;
  return p.lexically_normal().string();
}

[[nodiscard]] bool ParsePort(const std::string &text, int *port) {
  if (text.empty() || text.size() > 5) return false;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value > 65535) return false;
  *port = value;
  return true;
}

[[nodiscard]] bool ParseCount(const std::string &text, int *count) {
  if (text.empty() || text.size() > 4) return false;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value < 1) return false;
  *count = value;
  return true;
}

// Applies one datasource.NAME[.FIELD] setting.
[[nodiscard]] bool ApplyDataSource(ServerConfig *config, const std::string &rawKey,
                                   const std::string &value, std::string *error) {
  std::string rest = rawKey.substr(11);
  std::string field;
  const size_t dot = rest.find('.');
  if (dot != std::string::npos) {
    field = NormalKey(rest.substr(dot + 1));
    rest = rest.substr(0, dot);
  }
  if (rest.empty()) {
    *error = "a data source needs a name: datasource.NAME = PATH";
    return false;
  }
  DataSourceSetting &source = config->dataSources[rest];
  if (field.empty()) {
    source.path = value;  // resolved against the data folder later
  } else if (field == "user") {
    source.user = value;
  } else if (field == "password") {
    source.password = value;
  } else {
    *error = "unknown data source setting: " + rawKey;
    return false;
  }
  return true;
}

// Applies one setting. Paths are resolved against `base`.
[[nodiscard]] bool Apply(ServerConfig *config, const std::string &rawKey, const std::string &value,
                         const fs::path &base, std::string *error) {
  const std::string key = NormalKey(rawKey);
  if (StartsWith(key, "datasource.")) return ApplyDataSource(config, rawKey, value, error);
  if (key == "site") {
    config->siteDir = Resolve(value, base);
  } else if (key == "data") {
    config->dataDir = Resolve(value, base);
  } else if (key == "address") {
    config->address = value;
  } else if (key == "action_clients") {
    ClientAllowList list;
    if (!ClientAllowList::Parse(value, &list, error)) {
      *error = "action clients: " + *error;
      return false;
    }
    config->actionClients = value;
  } else if (key == "site_domain") {
    config->siteDomain = value;
  } else if (key == "port") {
    if (!ParsePort(value, &config->port)) {
      *error = "the port must be a number from 0 to 65535: " + value;
      return false;
    }
  } else if (key == "module") {
    config->modulePath = Resolve(value, base);
  } else if (key == "files") {
    config->filesDir = Resolve(value, base);
  } else if (key == "credentials") {
    config->credentialsFile = Resolve(value, base);
  } else if (key == "outbox") {
    config->outboxDir = Resolve(value, base);
  } else if (key == "spool") {
    config->spoolDir = Resolve(value, base);
  } else if (key == "database") {
    config->databasePath = Resolve(value, base);
  } else if (key == "access_log") {
    config->accessLog = Resolve(value, base);
  } else if (key == "error_log") {
    config->errorLog = Resolve(value, base);
  } else if (key == "cipher_key") {
    if (!IsCipherKeyText(value)) {
      *error = "the cipher key must be 32 hexadecimal digits (16 bytes)";
      return false;
    }
    config->cipherKey = value;
  } else if (key == "tls_certificate") {
    config->tlsCertificate = Resolve(value, base);
  } else if (key == "tls_key") {
    config->tlsKey = Resolve(value, base);
  } else if (key == "mail_delivery") {
    if (value == "outbox") {
      config->mailDelivery = MailDelivery::kOutbox;
    } else if (value == "smtp") {
      config->mailDelivery = MailDelivery::kSmtp;
    } else {
      *error = "mail delivery is \"outbox\" or \"smtp\": " + value;
      return false;
    }
  } else if (key == "tokenize") {
    if (value == "marked") {
      config->tokenize = TokenizeMode::kMarkedPages;
    } else if (value == "all") {
      config->tokenize = TokenizeMode::kAllPages;
    } else if (value == "never") {
      config->tokenize = TokenizeMode::kNever;
    } else {
      *error = "tokenize is \"marked\", \"all\" or \"never\": " + value;
      return false;
    }
  } else if (key == "threads") {
    if (!ParseCount(value, &config->threads)) {
      *error = "threads must be a number from 1 to 9999: " + value;
      return false;
    }
  } else {
    *error = "unknown setting: " + rawKey;
    return false;
  }
  return true;
}

[[nodiscard]] bool ReadConfigFile(const std::string &path, ServerConfig *config,
                                  std::string *error) {
  std::ifstream in(path);
  if (!in) {
    *error = "cannot read the configuration file " + path;
    return false;
  }
  const fs::path base = fs::absolute(fs::path(path)).parent_path();
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    const std::string trimmed(TrimWhitespace(line));
    if (trimmed.empty() || trimmed[0] == '#') continue;
    const size_t equals = trimmed.find('=');
    if (equals == std::string::npos) {
      *error = path + ":" + std::to_string(number) + ": expected key = value";
      return false;
    }
    std::string settingError;
    if (!Apply(config, std::string(TrimWhitespace(trimmed.substr(0, equals))),
               std::string(TrimWhitespace(trimmed.substr(equals + 1))), base, &settingError)) {
      *error = path + ":" + std::to_string(number) + ": " + settingError;
      return false;
    }
  }
  return true;
}

std::string ExecutableFolder() {
  char buffer[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return fs::current_path().string();
  return fs::path(std::string(buffer, static_cast<size_t>(length))).parent_path().string();
}

// Beside the program in a build folder; in the library folder once installed.
std::string DefaultModulePath() {
  const fs::path folder(ExecutableFolder());
  const fs::path beside = folder / "libkovbasket.so";
  if (fs::exists(beside)) return beside.string();
  return (folder / KOV_INSTALLED_MODULE_PATH).lexically_normal().string();
}

void FillDefaults(ServerConfig *config) {
  const fs::path cwd = fs::current_path();
  config->dataDir = Resolve(config->dataDir, cwd);
  const fs::path data(config->dataDir);
  if (config->filesDir.empty()) config->filesDir = (data / "files").string();
  if (config->credentialsFile.empty()) {
    config->credentialsFile = (data / "admin-credentials").string();
  }
  if (config->outboxDir.empty()) config->outboxDir = (data / "outbox").string();
  if (config->spoolDir.empty()) config->spoolDir = (data / "spool").string();
  if (config->databasePath.empty()) config->databasePath = (data / "kovhost.db").string();
  if (config->accessLog.empty()) config->accessLog = (data / "access.log").string();
  if (config->modulePath.empty()) config->modulePath = DefaultModulePath();
  if (config->siteDomain.empty()) config->siteDomain = config->address;
  for (auto &entry : config->dataSources) {
    entry.second.path = Resolve(entry.second.path, data);
  }
  if (config->threads == 0) {
    // Each keep-alive connection holds a worker while it lasts.
    const unsigned cores = std::thread::hardware_concurrency();
    config->threads = static_cast<int>(cores * 2 < 16 ? 16 : cores * 2);
  }
}

}  // namespace

ParseOutcome ParseServerOptions(int argc, const char *const *argv, ServerConfig *config,
                                std::string *error) {
  struct Pending {
    std::string key;
    std::string value;
  };
  std::vector<Pending> options;
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    if (argument == "--help" || argument == "-h") return ParseOutcome::kHelp;
    if (!StartsWith(argument, "--") || argument.size() == 2) {
      *error = "unexpected argument: " + argument;
      return ParseOutcome::kError;
    }
    std::string key = argument.substr(2);
    std::string value;
    const size_t equals = key.find('=');
    if (equals != std::string::npos) {
      value = key.substr(equals + 1);
      key = key.substr(0, equals);
    } else if (i + 1 < argc) {
      value = argv[++i];
    } else {
      *error = "option --" + key + " needs a value";
      return ParseOutcome::kError;
    }
    if (NormalKey(key) == "datasource") {
      // --datasource NAME=PATH
      const size_t split = value.find('=');
      if (split == std::string::npos || split == 0) {
        *error = "--datasource takes NAME=PATH";
        return ParseOutcome::kError;
      }
      key = "datasource." + value.substr(0, split);
      value = value.substr(split + 1);
    }
    options.push_back({key, value});
  }
  // The file first, so the command line overrides it.
  for (const Pending &option : options) {
    if (NormalKey(option.key) != "config") continue;
    config->configFile = fs::absolute(option.value).lexically_normal().string();
    if (!ReadConfigFile(config->configFile, config, error)) return ParseOutcome::kError;
  }
  const fs::path cwd = fs::current_path();
  for (const Pending &option : options) {
    if (NormalKey(option.key) == "config") continue;
    if (!Apply(config, option.key, option.value, cwd, error)) {
      *error = "--" + option.key + ": " + *error;
      return ParseOutcome::kError;
    }
  }
  if (config->siteDir.empty()) {
    *error = "no site folder: give --site DIR (or site = DIR in the configuration file)";
    return ParseOutcome::kError;
  }
  if (config->tlsCertificate.empty() != config->tlsKey.empty()) {
    *error = "TLS needs both --tls-certificate and --tls-key";
    return ParseOutcome::kError;
  }
  FillDefaults(config);
  return ParseOutcome::kRun;
}

std::string ServerUsage(const std::string &program) {
  std::ostringstream out;
  out << "Usage: " << program << " --site DIR [options]\n"
      << "\n"
      << "Serves the site folder DIR: .html pages go through the page processor (the\n"
      << "shopping basket module's tags and the host tags), other files are sent as they\n"
      << "are, /kov/actions/NAME performs the module's actions.\n"
      << "\n"
      << "Options (each may also be set in the configuration file as key = value):\n"
      << "  --site DIR            the site folder (required)\n"
      << "  --data DIR            data folder (default: data)\n"
      << "  --address A           address to listen on (default: 127.0.0.1)\n"
      << "  --site-domain D       the site domain the module sees, whatever Host a\n"
      << "                        request names (default: the listening address)\n"
      << "  --port N              port (default: 8080; 0 picks a free one)\n"
      << "  --module PATH         the module library (default: libkovbasket.so next to\n"
      << "                        this program, or in the library folder it was\n"
      << "                        installed with)\n"
      << "  --config FILE         configuration file read before the other options\n"
      << "  --database PATH       default database file (default: DATA/kovhost.db), or\n"
      << "                        postgresql://USER:PASSWORD@HOST:PORT/DB for PostgreSQL\n"
      << "  --datasource N=PATH   database for odbcDataSource N (relative to DATA, or a\n"
      << "                        postgresql:// address); in\n"
      << "                        the file: datasource.N = PATH, datasource.N.user = U,\n"
      << "                        datasource.N.password = P\n"
      << "  --files DIR           files folder for the module and kovModifyFile\n"
      << "                        (default: DATA/files)\n"
      << "  --credentials FILE    administrator credentials (default:\n"
      << "                        DATA/admin-credentials; made with a new password on\n"
      << "                        the first start)\n"
      << "  --mail-delivery M     outbox (default: kovSendMail writes each mail to the\n"
      << "                        outbox folder) or smtp (sends to the tag's mailServer)\n"
      << "  --outbox DIR          outbox folder (default: DATA/outbox)\n"
      << "  --spool DIR           mails waiting for delivery, written there before the\n"
      << "                        page is answered (default: DATA/spool; hosts may\n"
      << "                        share one)\n"
      << "  --cipher-key HEX      the module's cipher key, 32 hex digits; better kept in\n"
      << "                        the configuration file than on the command line\n"
      << "                        (default: DATA/cipher-key, made with a random key on\n"
      << "                        the first start)\n"
      << "  --tokenize MODE       marked (default: pages with a <kovTokenize> tag get\n"
      << "                        visitor tokens in their links), all, or never\n"
      << "  --action-clients L    client addresses and prefixes allowed to call\n"
      << "                        /kov/actions/, separated by commas (default:\n"
      << "                        127.0.0.0/8,::1); others get 403\n"
      << "  --threads N           worker threads (default: twice the processors, at\n"
      << "                        least 16)\n"
      << "  --tls-certificate PEM serve HTTPS with this certificate (chain) ...\n"
      << "  --tls-key PEM         ... and this private key (both or neither)\n"
      << "  --access-log FILE     access log (default: DATA/access.log; - for stdout)\n"
      << "  --error-log FILE      error log (default: - for stderr)\n"
      << "  --help                this text\n"
      << "\n"
      << "Administration: pages under DIR/admin/ and /kov/region-editor ask for the\n"
      << "user admin and the password printed on the first start.\n";
  return out.str();
}

}  // namespace kovhost
