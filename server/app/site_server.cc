#include "app/site_server.h"

#include <httplib.h>

#include <cassert>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "app/base/ascii.h"
#include "app/http/action_response.h"
#include "app/http/content_types.h"
#include "app/http/error_page.h"
#include "app/http/protective_headers.h"
#include "app/http/request_arguments.h"
#include "app/pages/host_tags.h"
#include "app/pages/page_processor.h"
#include "app/pages/post_redirect.h"
#include "app/pages/site_paths.h"
#include "app/pages/token_links.h"
#include "app/pages/trashcan_image.h"
#include "kov/module.h"

namespace kovhost {

// Site pages write this text where the address of the actions listener belongs; buildPage replaces
// it, and with an empty actionsURL it stays in the page.
const char kHostActionsPlaceholder[] = "&kovHostActions;";

namespace {

namespace fs = std::filesystem;

constexpr char kActionPrefix[] = "/kov/actions/";
constexpr char kReplayPrefix[] = "/kov/replay/";
constexpr char kRegionEditorPath[] = "/kov/region-editor";
constexpr char kHtmlType[] = "text/html; charset=utf-8";
// Carries the module's result code as text. For a page it is the code of the tag that showed an
// error page, else the first non-zero code, else zero.
constexpr char kResultHeader[] = "X-KOV-Result";
// How many module runs were discarded after a database conflict.
constexpr char kRetriesHeader[] = "X-KOV-Retries";
// 16 MiB, or 16777216 bytes; the library refuses a longer body itself. Posted bodies are collected
// in memory, so this also bounds what one request can make the server hold.
constexpr size_t kMaxBodyBytes = 16 * 1024 * 1024;
// Bounds the folder list of the region editor, "/" included. The editor accepts just the folders
// on that list.
constexpr size_t kMaxRegions = 500;

// "shop.example:8080" → "shop.example"; "[::1]:80" → "::1".
std::string HostName(const std::string &hostHeader) {
  // A bracketed IPv6 address holds colons of its own, so it is cut at the bracket; for "[::1]:80"
  // the bracket is at 4 and three characters from 1 remain. Without a closing bracket the header
  // is returned as it came.
  if (!hostHeader.empty() && hostHeader[0] == '[') {
    const size_t close = hostHeader.find(']');
    return close == std::string::npos ? hostHeader : hostHeader.substr(1, close - 1);
  }
  const size_t colon = hostHeader.rfind(':');
  return colon == std::string::npos ? hostHeader : hostHeader.substr(0, colon);
}

std::vector<std::string> Segments(const std::string &path) {
  std::vector<std::string> segments;
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t end = path.find('/', pos);
    if (end == std::string::npos) end = path.size();
    // Empty pieces are dropped, so "/shop//a.html" gives "shop" and "a.html", and "/" gives no
    // segments. Callers rely on this when they look at a segment's first character.
    if (end > pos) segments.push_back(path.substr(pos, end - pos));
    pos = end + 1;
  }
  return segments;
}

[[nodiscard]] bool ReadFile(const std::string &path, std::string *content) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  *content = buffer.str();
  return true;
}

bool IsPageFile(const std::string &file) {
  const std::string lower = LowerAscii(file);
  return lower.size() > 5 && (lower.compare(lower.size() - 5, 5, ".html") == 0 ||
                              lower.compare(lower.size() - 4, 4, ".htm") == 0);
}

// The module's tag that places orders: a post to a page holding one is
// journaled while it runs (checkout_journal.h).
constexpr char kSendOrderTag[] = "kovSendOrder";

int64_t SecondsNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// A post to a page that may place an order, in the journal while the page
// runs; crossed out when it answered, whatever it answered. A journal that
// cannot be written costs the page nothing but the log line: the order is
// then as safe as it was without one.
class JournalEntry {
 public:
  JournalEntry(CheckoutJournal *journal, const httplib::Request &request, const NameValueList &form,
               bool replayed, const CachedPage &page, ServerLog &log) {
    if (journal == nullptr || replayed || request.method != "POST" || !PlacesOrders(page)) return;
    JournaledRequest journaled;
    journaled.method = request.method;
    journaled.target = request.target;
    journaled.path = request.path;
    journaled.version = request.version;
    journaled.remoteAddress = request.remote_addr;
    journaled.receivedAt = SecondsNow();
    for (const auto &header : request.headers) journaled.headers.emplace_back(header);
    for (const NameValue &field : form) journaled.form.emplace_back(field.name, field.value);
    std::string error;
    if (journal->open(journaled, journaled.receivedAt, &entry_, &error)) {
      journal_ = journal;
    } else {
      log.error(request.path + ": the checkout journal cannot be written: " + error);
    }
  }
  ~JournalEntry() {
    if (journal_ != nullptr) journal_->close(entry_);
  }
  JournalEntry(const JournalEntry &) = delete;
  JournalEntry &operator=(const JournalEntry &) = delete;

 private:
  static bool PlacesOrders(const CachedPage &page) {
    for (const FoundTag &found : page.moduleTags) {
      if (EqualsIgnoringAsciiCase(found.tag.name, kSendOrderTag)) return true;
    }
    return false;
  }

  CheckoutJournal *journal_ = nullptr;
  std::string entry_;
};

}  // namespace

// One request and its response, with what the server learnt on the way.
class SiteServer::Exchange {
 public:
  Exchange(const httplib::Request &request, httplib::Response &response,
           const std::string &siteRoot)
      : request(request),
        response(response),
        started(std::chrono::steady_clock::now()),
        siteRoot_(siteRoot) {}

  const httplib::Request &request;
  httplib::Response &response;
  NameValueList form;  // posted fields, in order
  std::string user;    // the administrator, once admitted
  // A page served again from the checkout journal: its actions' address.
  std::string replayActionsURL;
  std::chrono::steady_clock::time_point started;
  PageBuffers *buffers = nullptr;  // the page worker's, once one answers

  bool isPost() const { return request.method == "POST"; }
  std::string header(const char *name) const { return request.get_header_value(name); }

  void send(int status, const std::string &body, const char *type = kHtmlType) {
    response.status = status;
    response.set_content(body, type);
  }
  // As send, without copying a page that is ours to give.
  void sendOwned(int status, std::string &&body) {
    response.status = status;
    response.body = std::move(body);
    response.headers.erase("Content-Type");
    response.set_header("Content-Type", kHtmlType);
  }
  void sendServerError(int status, std::string_view title, std::string_view text) {
    sendError(ServerErrorContent(status, title, text));
  }
  // Every error page: through the site's template `templateFile` (its
  // error.html when that one is missing) when it has one, else the
  // server's plain page; "back" leads to the page the visitor came from.
  void sendError(ErrorPageContent content, const char *templateFile = kErrorTemplate) {
    content.backLink = BackLinkFor(header("Host"), header("Referer"));
    std::string page;
    if (ReadFile((fs::path(siteRoot_) / templateFile).string(), &page) ||
        ReadFile((fs::path(siteRoot_) / kErrorTemplate).string(), &page)) {
      send(content.status, RenderErrorTemplate(page, content));
    } else {
      send(content.status, BuiltInErrorPage(content));
    }
  }

 private:
  static constexpr char kErrorTemplate[] = "error.html";
  const std::string &siteRoot_;
};

SiteServer::SiteServer(const SiteServerParts &parts)
    : parts_(parts),
      pageWorkers_(static_cast<size_t>(parts.config->threads)),
      pageBuffers_(pageWorkers_.workers()) {
  assert(parts.host != nullptr && parts.log != nullptr && parts.admin != nullptr &&
         parts.files != nullptr && parts.mail != nullptr);
  std::error_code ec;
  fs::path canonical = fs::canonical(parts.config->siteDir, ec);
  siteRoot_ = ec ? parts.config->siteDir : canonical.string();
  sitePaths_ = std::make_unique<SitePaths>(siteRoot_);
  // The option parser checked the list; should it not read, only this
  // machine is served.
  std::string listError;
  if (!ClientAllowList::Parse(parts.config->actionClients, &actionClients_, &listError)) {
    (void)ClientAllowList::Parse(kLoopbackClients, &actionClients_, &listError);
  }
  for (const RegisteredTag &tag : parts.host->registration().snapshot().tags) {
    moduleTags_[LowerAscii(tag.name)] = (tag.flags & KOV_TAG_READS_BODY) != 0;
    registeredNames_[LowerAscii(tag.name)] = tag.name;
  }
}

void SiteServer::install(httplib::Server &server) { installRoutes(server, false); }

void SiteServer::installActions(httplib::Server &server) { installRoutes(server, true); }

int SiteServer::replay(const JournaledRequest &journaled, const std::string &actionsURL) {
  httplib::Request request;
  request.method = journaled.method;
  request.target = journaled.target;
  request.path = journaled.path;
  request.version = journaled.version;
  request.remote_addr = journaled.remoteAddress;
  for (const auto &header : journaled.headers) request.headers.emplace(header);
  httplib::Response response;
  Exchange exchange(request, response, siteRoot_);
  for (const auto &field : journaled.form) exchange.form.push_back({field.first, field.second});
  exchange.replayActionsURL = actionsURL;
  serve(exchange);
  return response.status;
}

void SiteServer::installRoutes(httplib::Server &server, bool actionsOnly) {
  server.set_payload_max_length(kMaxBodyBytes);
  server.set_keep_alive_timeout(3);
  server.set_keep_alive_max_count(100);
  // Headers and body go out in separate writes; without this, Nagle's
  // algorithm and delayed acknowledgements hold every keep-alive answer.
  server.set_tcp_nodelay(true);
  // Left alone, the library answers an escaped exception with its text in a
  // response header; the visitor gets a plain page, the text goes to the log.
  server.set_exception_handler([this](const httplib::Request &request, httplib::Response &response,
                                      const std::exception_ptr &thrown) {
    std::string what = "unknown exception";
    try {
      std::rethrow_exception(thrown);
    } catch (const std::exception &e) {
      what = e.what();
    } catch (...) {
    }
    parts_.log->error(request.path + ": " + what);
    response.headers.clear();
    Exchange exchange(request, response, siteRoot_);
    exchange.sendServerError(500, "Server error", "The server could not answer.");
  });
  server.set_post_routing_handler([](const httplib::Request &, httplib::Response &response) {
    for (const NameValue &header : ProtectiveHeaders()) {
      if (!response.has_header(header.name.c_str())) {
        response.set_header(header.name.c_str(), header.value);
      }
    }
  });
  auto plain = [this, actionsOnly](const httplib::Request &request, httplib::Response &response) {
    Exchange exchange(request, response, siteRoot_);
    if (actionsOnly) {
      serveActionsOnly(exchange);
      return;
    }
    const WorkerGate::Held worker(pageWorkers_);
    exchange.buffers = &pageBuffers_[worker.worker()];
    serve(exchange);
  };
  server.Get(".*", plain);
  server.Post(
      ".*", [this, actionsOnly](const httplib::Request &request, httplib::Response &response,
                                const httplib::ContentReader &reader) {
        Exchange exchange(request, response, siteRoot_);
        if (request.is_multipart_form_data()) {
          std::vector<httplib::MultipartFormData> parts;
          reader(
              [&](const httplib::MultipartFormData &part) {
                parts.push_back(part);
                return true;
              },
              [&](const char *data, size_t length) {
                parts.back().content.append(data, length);
                return true;
              });
          for (httplib::MultipartFormData &part : parts) {
            exchange.form.push_back({UnescapeMultipartName(part.name), std::move(part.content)});
          }
        } else {
          std::string body;
          reader([&](const char *data, size_t length) {
            body.append(data, length);
            return true;
          });
          exchange.form = ParseUrlEncoded(body);
        }
        if (actionsOnly) {
          serveActionsOnly(exchange);
          return;
        }
        const WorkerGate::Held worker(pageWorkers_);
        exchange.buffers = &pageBuffers_[worker.worker()];
        serve(exchange);
      });
}

// One line per request, as the exchange ends.
void SiteServer::logAccess(const Exchange &exchange) const {
  const double milliseconds =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - exchange.started)
          .count();
  parts_.log->access(exchange.request.remote_addr, exchange.user, exchange.request.method,
                     exchange.request.target, exchange.response.status,
                     exchange.response.body.size(), milliseconds);
}

void SiteServer::serveActionsOnly(Exchange &exchange) {
  const std::string &path = exchange.request.path;
  if (StartsWith(path, kActionPrefix) && path.find('\0') == std::string::npos) {
    serveAction(exchange, path.substr(sizeof kActionPrefix - 1));
  } else if (StartsWith(path, kReplayPrefix) && parts_.replayAction &&
             path.find('\0') == std::string::npos) {
    const std::string idAndName = path.substr(sizeof kReplayPrefix - 1);
    if (!parts_.replayAction(idAndName, exchange.request, exchange.response)) {
      const size_t slash = idAndName.find('/');
      serveAction(exchange, slash == std::string::npos ? "" : idAndName.substr(slash + 1));
    }
  } else {
    exchange.sendServerError(404, "Not found", "Only the actions are served here.");
  }
  logAccess(exchange);
}

void SiteServer::serve(Exchange &exchange) {
  const std::string &path = exchange.request.path;
  if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) {
    exchange.sendServerError(400, "Bad request", "The address is not valid.");
  } else if (StartsWith(path, kActionPrefix)) {
    if (actionClients_.allows(exchange.request.remote_addr)) {
      serveAction(exchange, path.substr(sizeof kActionPrefix - 1));
    } else {
      parts_.log->error("action refused to " + exchange.request.remote_addr +
                        ", which --action-clients does not list");
      exchange.sendServerError(403, "Refused", "Actions are served to the shop's own servers.");
    }
  } else if (path == kRegionEditorPath) {
    if (admit(exchange)) serveRegionEditor(exchange);
  } else {
    std::vector<std::string> segments = Segments(path);
    if (!segments.empty() && LowerAscii(segments.back()) == kImageServerName) {
      serveImage(exchange);
    } else {
      serveSiteFile(exchange);
    }
  }
  logAccess(exchange);
}

// Administration pages: Basic credentials, and POSTs only from our own pages.
namespace {

// A user name as sent, fit for one log line.
std::string LoggableUser(const std::string &user) {
  std::string out;
  // Cut to 64 bytes so that a long name cannot fill the log. The quote is replaced because the
  // caller puts the name between quotes.
  for (unsigned char c : user.substr(0, 64)) {
    out += c < 0x20 || c == 0x7F || c == '"' || c == '\\' ? '?' : static_cast<char>(c);
  }
  return out;
}

}  // namespace

// The slow password check, refused while the client or the user is made to
// wait for earlier failures. False when the check failed or was refused (the
// 429 answer is then made).
bool SiteServer::checkPassword(Exchange &exchange, const std::string &authorization,
                               const std::string &user) {
  const std::string &address = exchange.request.remote_addr;
  const std::string who = "user \"" + LoggableUser(user) + "\" from " + address;
  // Asked before verify, so that a client made to wait costs no slow password check. Address and
  // user are both given, here and when the outcome is recorded.
  const long long wait = loginThrottle_.admit(address, user);
  if (wait > 0) {
    parts_.log->error("admin login refused unchecked for " + who + ": wait " +
                      std::to_string(wait) + " s after failed logins");
    exchange.response.set_header("Retry-After", std::to_string(wait));
    exchange.sendServerError(
        429, "Too many attempts",
        "Sign-ins failed too often; try again in " + std::to_string(wait) + " seconds.");
    return false;
  }
  if (parts_.admin->verify(authorization)) {
    loginThrottle_.recordSuccess(address, user);
    return true;
  }
  const long long next = loginThrottle_.recordFailure(address, user);
  parts_.log->error("admin login failed for " + who + "; next check in " + std::to_string(next) +
                    " s");
  return false;
}

bool SiteServer::admit(Exchange &exchange) {
  const std::string authorization = exchange.header("Authorization");
  std::string user;
  bool admitted = false;
  // A remembered header skips the slow check and the throttle; one still to be verified goes
  // through checkPassword; without credentials the request falls through to the 401 answer.
  switch (parts_.admin->recall(authorization, &user)) {
    case AdminAccess::Credentials::kNone:
      break;
    case AdminAccess::Credentials::kRemembered:
      admitted = true;
      break;
    case AdminAccess::Credentials::kToVerify:
      admitted = checkPassword(exchange, authorization, user);
      // The 429 answer is already complete. Going on would replace it with a 401, and the browser
      // would ask for the password again instead of showing the wait.
      if (exchange.response.status == 429) return false;
      break;
  }
  // Set only after admission, so the access log does not name a user who merely claimed to be one.
  if (admitted) exchange.user = user;
  if (!admitted) {
    exchange.response.set_header("WWW-Authenticate",
                                 "Basic realm=\"kovhost administration\", charset=\"UTF-8\"");
    exchange.sendServerError(401, "Sign in needed", "This page is for the shop's administrators.");
    return false;
  }
  // Browsers attach remembered Basic credentials to a form sent from another site as well, so the
  // password alone does not show that the administrator meant to send it.
  if (exchange.isPost() && !IsSameOrigin(exchange.header("Host"), exchange.header("Origin"),
                                         exchange.header("Referer"))) {
    exchange.sendServerError(403, "Refused",
                             "Administration forms must be sent from this site's own pages.");
    return false;
  }
  // Keeps browsers and proxies from storing a page that was shown after signing in.
  exchange.response.set_header("Cache-Control", "no-store");
  return true;
}

namespace {

// What every module call of one HTTP request starts from.
HostRequest BaseRequest(const httplib::Request &request, NameValueList form,
                        const ServerConfig &config, const std::string &filesFolder,
                        const std::string &regionKey) {
  HostRequest host;
  host.pageArguments = ParseUrlEncoded(QueryOf(request.target));
  host.formArguments = std::move(form);
  for (size_t i = 0, n = request.get_header_value_count("Cookie"); i < n; ++i) {
    AppendCookies(request.get_header_value("Cookie", i), &host.cookies);
  }
  const std::string hostHeader = request.get_header_value("Host");
  const std::string hostName = HostName(hostHeader);
  auto &cgi = host.cgiVariables;
  cgi["REMOTE_ADDR"] = request.remote_addr;
  cgi["REMOTE_PORT"] = std::to_string(request.remote_port);
  cgi["REQUEST_METHOD"] = request.method;
  cgi["REQUEST_URI"] = request.target;
  cgi["QUERY_STRING"] = std::string(QueryOf(request.target));
  cgi["SCRIPT_NAME"] = request.path;
  cgi["PATH_INFO"] = "";
  cgi["SERVER_NAME"] = hostName;
  cgi["SERVER_ADDR"] = request.local_addr;
  cgi["SERVER_PORT"] = std::to_string(request.local_port);
  cgi["SERVER_PROTOCOL"] = request.version;
  cgi["SERVER_SOFTWARE"] = "kovhost";
  cgi["GATEWAY_INTERFACE"] = "CGI/1.1";
  cgi["DOCUMENT_ROOT"] = config.siteDir;
  cgi["CONTENT_TYPE"] = request.get_header_value("Content-Type");
  cgi["CONTENT_LENGTH"] = request.get_header_value("Content-Length");
  // As CGI servers say it: the module marks its cookies Secure over TLS.
  if (!config.tlsCertificate.empty()) cgi["HTTPS"] = "on";
  for (const auto &header : request.headers) {
    // The administrator's password is the server's business, not the module's.
    if (EqualsIgnoringAsciiCase(header.first, "Authorization")) continue;
    std::string name = "HTTP_";
    for (char c : header.first) {
      name += c == '-' ? '_' : (c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    }
    auto existing = cgi.find(name);
    if (existing == cgi.end()) {
      cgi[name] = header.second;
    } else {
      existing->second += ", " + header.second;
    }
  }
  host.siteDomain = config.siteDomain;
  host.siteRootPath = "/";
  host.virtualHost = hostName;
  // The module joins names to it as they come.
  host.filesFolder = filesFolder;
  if (host.filesFolder.empty() || host.filesFolder.back() != '/') host.filesFolder += '/';
  host.regionKey = regionKey;
  return host;
}

// The basket tag in admin mode: the shop owner's screens.
bool IsAdministrationTag(const HostRequest &request) {
  // Reads tagName and the tag parameters, so the caller must have stored the current tag in the
  // request first.
  if (!EqualsIgnoringAsciiCase(request.tagName, "kovShoppingBasket")) return false;
  const std::string *mode = FindTagParameter(request, "mode", 0);
  return mode != nullptr && EqualsIgnoringAsciiCase(*mode, "admin");
}

void AddModuleHeaders(const HostRequest &request, httplib::Response &response) {
  for (const NameValue &header : request.responseHeaders) {
    // The host core refused CR and LF already; the framing is ours.
    if (!IsHeaderName(header.name) || !IsHeaderValue(header.value)) continue;
    if (EqualsIgnoringAsciiCase(header.name, "Content-Length") ||
        EqualsIgnoringAsciiCase(header.name, "Transfer-Encoding") ||
        EqualsIgnoringAsciiCase(header.name, "Connection")) {
      continue;
    }
    // Added rather than replaced, so that several headers of one name, such as two Set-Cookie
    // lines, are all sent.
    response.headers.emplace(header.name, header.value);
  }
}

// Points the page's checkout forms at the listener that serves the actions.
void InsertActionsAddress(const std::string &actionsURL, std::string *page) {
  if (actionsURL.empty()) return;
  const std::string placeholder = kHostActionsPlaceholder;
  // The search goes on behind the inserted address, so it would end even if the address itself
  // held the placeholder.
  for (size_t at = page->find(placeholder); at != std::string::npos;
       at = page->find(placeholder, at + actionsURL.size())) {
    page->replace(at, placeholder.size(), actionsURL);
  }
}

// The visitor's token for a tokenized page; one that came only as a cookie
// joins the page arguments, where the module looks first.
std::string AdoptVisitorToken(HostRequest *request) {
  bool inArguments = false;
  std::string token = ChooseVisitorToken(FindExact(request->pageArguments, kTokenArgument),
                                         FindExact(request->cookies, kTokenArgument), &inArguments);
  if (!inArguments) {
    // Arguments already named kovToken are dropped before the chosen token is added, so the module
    // finds exactly one and it is the one returned here.
    NameValueList kept;
    for (NameValue &argument : request->pageArguments) {
      if (argument.name != kTokenArgument) kept.push_back(std::move(argument));
    }
    kept.push_back({kTokenArgument, token});
    request->pageArguments = std::move(kept);
  }
  return token;
}

HostTagServices TagServicesFor(const SiteServerParts &parts, const std::string &target) {
  HostTagServices services;
  services.mail = parts.mail;
  services.pgp = parts.pgp;
  services.files = parts.files;
  services.siteDomain = parts.config->siteDomain.empty() ? "kovhost" : parts.config->siteDomain;
  ServerLog *log = parts.log;
  services.logError = [log, target](const std::string &text) { log->error(target + ": " + text); };
  return services;
}

// Runs a page's module tags in turn: keeps the first non-zero result, and
// stops the page at the first tag that shows an error page.
struct ModuleTagRun {
  // One request object serves the tags of a page in turn, so what one tag leaves in it, such as
  // variables, headers and error pages, is there for the next. The references tie this object to
  // the servePage call.
  Host &host;
  HostRequest &request;
  const std::map<std::string, std::string> &registeredNames;
  ServerLog &log;
  const std::string &target;
  bool adminPage;
  uint32_t firstCode = 0;
  uint32_t errorCode = 0;
  bool moduleError = false;

  TagVerdict run(const PageTag &tag, std::string *replacement) {
    // The registered spelling: the module reads the region switch by it.
    request.tagName = registeredNames.at(LowerAscii(tag.name));
    request.tagParameters = tag.attributes;
    if (!adminPage && IsAdministrationTag(request)) {
      log.error(target +
                ": a kovShoppingBasket tag in admin mode outside the admin folder "
                "is not served");
      replacement->clear();
      return TagVerdict::kContinue;
    }
    request.tagBody = tag.body;
    request.output.clear();
    const size_t errorsBefore = request.errorPages.size();
    const uint32_t code = host.process(KOV_REQUEST_TAG, request);
    for (const std::string &note : request.logNotes) log.error(target + ": " + note);
    request.logNotes.clear();
    if (code != 0 && firstCode == 0) firstCode = code;
    if (request.errorPages.size() > errorsBefore) {
      moduleError = true;
      errorCode = code;
      return TagVerdict::kStop;
    }
    replacement->swap(request.output);
    return TagVerdict::kContinue;
  }
};

// The page processor's callbacks for a page's module and host tags, and,
// when `link` is given, the token written into its links in the same pass.
PageProcessorCallbacks PageCallbacks(ModuleTagRun &moduleTags, HostTagEvaluator &hostTags,
                                     const LinkToken *link) {
  PageProcessorCallbacks callbacks;
  callbacks.moduleTag = [&moduleTags](const PageTag &tag, std::string *replacement) {
    return moduleTags.run(tag, replacement);
  };
  callbacks.hostTags = HostTagEvaluator::Shape;
  callbacks.hostTag = [&hostTags](const PageTag &tag, std::string *replacement) {
    return hostTags.evaluate(tag, replacement);
  };
  if (link != nullptr) {
    callbacks.rewrittenTags = LinkTagShape;
    callbacks.rewriteTag = [link](PageTag &tag, std::string_view written, std::string *out) {
      AppendTokenizedLink(tag, written, *link, out);
    };
  }
  return callbacks;
}

// The address the visitor asked for, as links on the page are resolved from.
std::string CurrentAddress(const httplib::Request &request) {
  // Joins the decoded path with the query as it was sent.
  std::string current = request.path;
  const std::string_view query = QueryOf(request.target);
  if (!query.empty()) current += "?" + std::string(query);
  return current;
}

}  // namespace

void SiteServer::serveAction(Exchange &exchange, const std::string &name) {
  std::optional<RegisteredAction> action = parts_.host->registration().findAction(name);
  if (!action.has_value()) {
    exchange.sendServerError(404, "Not found", "There is no such action.");
    return;
  }
  HostRequest request = BaseRequest(exchange.request, std::move(exchange.form), *parts_.config,
                                    parts_.files->root(), "/");
  request.actionName = action->name;
  const uint32_t code = parts_.host->process(KOV_REQUEST_ACTION, request);
  ActionResponse answer;
  if (ParseActionResponse(request.output, &answer)) {
    std::string type = "text/plain";
    for (const NameValue &header : answer.headers) {
      if (EqualsIgnoringAsciiCase(header.name, "Content-Type")) {
        type = header.value;
      } else {
        exchange.response.headers.emplace(header.name, header.value);
      }
    }
    AddModuleHeaders(request, exchange.response);
    exchange.response.set_header(kResultHeader, ResultCodeText(code));
    exchange.response.set_header(kRetriesHeader, std::to_string(request.retries));
    exchange.send(answer.status, answer.body, type.c_str());
    return;
  }
  exchange.response.set_header(kResultHeader, ResultCodeText(code));
  exchange.response.set_header(kRetriesHeader, std::to_string(request.retries));
  if (!request.errorPages.empty()) {
    for (const ErrorPage &error : request.errorPages) {
      parts_.log->error("action " + action->name + ": " + error.message);
    }
    exchange.sendError(ModuleErrorContent(StatusForModuleError(code), request.errorPages));
    return;
  }
  parts_.log->error("action " + action->name + " gave no HTTP answer (result " +
                    ResultCodeText(code) + ")");
  exchange.sendServerError(502, "No answer", "The action gave no answer.");
}

void SiteServer::serveImage(Exchange &exchange) {
  ImageResource image;
  const std::string name = exchange.request.get_param_value("name");
  if (!FindImage(name, &image)) {
    exchange.sendServerError(404, "Not found", "There is no such image.");
    return;
  }
  // Set only for an image that was found, so a 404 is not kept for a day (86400 seconds).
  exchange.response.set_header("Cache-Control", "public, max-age=86400");
  exchange.send(200, std::string(image.bytes), std::string(image.contentType).c_str());
}

void SiteServer::serveRegionEditor(Exchange &exchange) {
  // The regions are the site's folders.
  std::vector<std::string> regions = {"/"};
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(siteRoot_, ec);
       !ec && it != fs::recursive_directory_iterator() && regions.size() < kMaxRegions;
       it.increment(ec)) {
    const std::string leaf = it->path().filename().string();
    if (it->is_directory() && (leaf[0] == '.' || (it.depth() == 0 && leaf == "setup"))) {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_directory()) {
      regions.push_back("/" + fs::relative(it->path(), siteRoot_).string() + "/");
    }
  }
  std::string region = exchange.request.get_param_value("region");
  if (region.empty()) region = "/";
  bool known = false;
  for (const std::string &candidate : regions) known = known || candidate == region;
  if (!known) {
    exchange.sendServerError(404, "Not found", "The site has no such folder.");
    return;
  }
  const std::string self = std::string(kRegionEditorPath) + "?region=" + PercentEncode(region);
  HostRequest request = BaseRequest(exchange.request, std::move(exchange.form), *parts_.config,
                                    parts_.files->root(), region);
  if (exchange.isPost()) {
    const uint32_t code = parts_.host->process(KOV_REQUEST_SET_REGION_PROPERTIES, request);
    exchange.response.set_header(kResultHeader, ResultCodeText(code));
    exchange.response.set_redirect(self + "&saved=1", 303);
    return;
  }
  const uint32_t code = parts_.host->process(KOV_REQUEST_GET_REGION_PROPERTIES, request);
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<title>Region properties</title><style>body{font-family:system-ui,sans-serif;"
      "max-width:48rem;margin:2rem auto;padding:0 1rem}.saved{color:#1e7e34}</style></head>"
      "<body><h1>Region properties</h1>\n<form method=\"get\" action=\"" +
      std::string(kRegionEditorPath) + "\"><label>Folder <select name=\"region\">";
  for (const std::string &candidate : regions) {
    page += "<option" + std::string(candidate == region ? " selected" : "") + ">" +
            EscapeHtml(candidate) + "</option>";
  }
  page += "</select></label> <button type=\"submit\">Show</button></form>\n";
  if (exchange.request.has_param("saved")) page += "<p class=\"saved\">Saved.</p>\n";
  page += "<form method=\"post\" action=\"" + EscapeHtml(self) + "\">\n" + request.output +
          "\n<p><button type=\"submit\">Save</button></p></form></body></html>\n";
  exchange.response.set_header(kResultHeader, ResultCodeText(code));
  exchange.send(200, page);
}

void SiteServer::serveSiteFile(Exchange &exchange) {
  const std::string &path = exchange.request.path;
  std::vector<std::string> segments = Segments(path);
  for (const std::string &segment : segments) {
    if (segment[0] == '.' || segment.find('\\') != std::string::npos) {
      sendNotFound(exchange);
      return;
    }
  }
  if (!segments.empty() && LowerAscii(segments[0]) == "setup") {
    sendNotFound(exchange);
    return;
  }
  const bool isAdmin = !segments.empty() && LowerAscii(segments[0]) == "admin";
  if (isAdmin && !admit(exchange)) return;

  SiteFile file;
  switch (sitePaths_->find(segments, path.back() == '/', &file)) {
    case SitePath::kFile:
      break;
    case SitePath::kFolder: {
      // Rebuilt from the segments: the decoded path could start with "//"
      // (another host) or hold "?" and "#" of its own.
      std::string location = "/";
      for (const std::string &segment : segments) location += PercentEncode(segment) + "/";
      const std::string_view query = QueryOf(exchange.request.target);
      if (!query.empty()) location += "?" + std::string(query);
      exchange.response.set_redirect(location, 301);
      return;
    }
    case SitePath::kNone:
      sendNotFound(exchange);
      return;
  }
  if (IsPageFile(file.real)) {
    if (exchange.isPost() && !IsSameOrigin(exchange.header("Host"), exchange.header("Origin"),
                                           exchange.header("Referer"))) {
      parts_.log->error(path + ": a form sent from another site (Origin \"" +
                        exchange.header("Origin") + "\") was refused");
      exchange.sendServerError(403, "Refused", "Forms must be sent from this site's own pages.");
      return;
    }
    servePage(exchange, file.real, file.identity, file.regionKey, isAdmin);
  } else if (exchange.isPost()) {
    exchange.sendServerError(405, "Not allowed", "Only pages take posted forms.");
  } else {
    serveStatic(exchange, file.real);
  }
}

void SiteServer::sendDeliveryFailure(Exchange &exchange, const std::string &orderNumber,
                                     const std::vector<std::string> &failures) {
  std::string reason;
  for (const std::string &failure : failures) reason += (reason.empty() ? "" : "; ") + failure;
  parts_.log->error(exchange.request.path + ": order " + orderNumber +
                    " taken but not delivered: " + reason);
  std::string error;
  if (parts_.ledger != nullptr && !parts_.ledger->markFailed(orderNumber, reason, &error)) {
    parts_.log->error("order " + orderNumber + ": the ledger could not be marked: " + error);
  }
  const std::string number = EscapeHtml(orderNumber);
  const ErrorPage page{
      "We have your order " + number + " but could not confirm it by mail; we will contact you.",
      "Please keep the order number " + number + ". There is no need to place the order again."};
  exchange.sendError(ModuleErrorContent(500, {page}));
}

void SiteServer::noteOrderDelivered(const std::string &orderNumber) {
  std::string error;
  if (parts_.ledger != nullptr && !parts_.ledger->markDelivered(orderNumber, &error)) {
    parts_.log->error("order " + orderNumber + ": the ledger could not be marked: " + error);
  }
}

// The site's own 404.html when it has one, else its error page template:
// either with the error's entities replaced and no tags evaluated.
void SiteServer::sendNotFound(Exchange &exchange) {
  exchange.sendError(ServerErrorContent(404, "Not found", "There is no such page."), "404.html");
}

void SiteServer::serveStatic(Exchange &exchange, const std::string &file) {
  std::string content;
  if (!ReadFile(file, &content)) {
    sendNotFound(exchange);
    return;
  }
  exchange.send(200, content, std::string(ContentTypeFor(file)).c_str());
}

// What a page request needs of the file beyond its text, found once per
// version of the file.
CachedPage SiteServer::buildPage(std::string text, const std::string &actionsURL) const {
  CachedPage page;
  page.text = std::move(text);
  InsertActionsAddress(actionsURL, &page.text);
  page.moduleTags = FindAllTags(page.text, [this](std::string_view lowerName) {
    auto found = moduleTags_.find(lowerName);
    if (found == moduleTags_.end()) return TagShape::kUnknown;
    return found->second ? TagShape::kWithBody : TagShape::kEmpty;
  });
  page.hasTokenizeTag = HasTokenizeTag(page.text);
  page.postRedirectTarget = PostRedirectTarget(page.text);
  return page;
}

// The cached page; for a replayed one, the file built anew with the
// replay's actions address.
std::shared_ptr<const CachedPage> SiteServer::pageFor(const Exchange &exchange,
                                                      const std::string &file,
                                                      const FileIdentity &identity) {
  std::shared_ptr<const CachedPage> cached = pageCache_.get(
      file, identity,
      [this](std::string text) { return buildPage(std::move(text), parts_.actionsURL); });
  std::string text;
  if (cached != nullptr && !exchange.replayActionsURL.empty() && ReadFile(file, &text)) {
    cached =
        std::make_shared<const CachedPage>(buildPage(std::move(text), exchange.replayActionsURL));
  }
  return cached;
}

void SiteServer::servePage(Exchange &exchange, const std::string &file,
                           const FileIdentity &identity, const std::string &regionKey,
                           bool admitted) {
  const std::shared_ptr<const CachedPage> cached = pageFor(exchange, file, identity);
  if (cached == nullptr) {
    sendNotFound(exchange);
    return;
  }
  const JournalEntry journaled(parts_.journal, exchange.request, exchange.form,
                               !exchange.replayActionsURL.empty(), *cached, *parts_.log);
  const std::string &page = cached->text;
  HostRequest request = BaseRequest(exchange.request, std::move(exchange.form), *parts_.config,
                                    parts_.files->root(), regionKey);

  const TokenizeMode mode = parts_.config->tokenize;
  const bool tokenize = mode == TokenizeMode::kAllPages ||
                        (mode == TokenizeMode::kMarkedPages && cached->hasTokenizeTag);
  const std::string token = tokenize ? AdoptVisitorToken(&request) : std::string();

  const std::optional<std::string> seeOther =
      exchange.isPost() ? cached->postRedirectTarget : std::nullopt;
  if (!exchange.isPost()) ShowCarriedNotice(request.pageArguments, request.pageVariables);

  const HostTagServices services = TagServicesFor(parts_, exchange.request.path);
  HostTagEvaluator hostTags(request.pageVariables, services);
  // The file itself must lie in the admin folder too (a link from there
  // to a page elsewhere does not make that page an admin page).
  const bool adminPage = admitted && StartsWith(LowerAscii(regionKey), "/admin/");
  const std::string &target = exchange.request.path;
  ModuleTagRun moduleTags{*parts_.host, request, registeredNames_, *parts_.log, target, adminPage};

  const std::string hostHeader = exchange.header("Host");
  const std::string currentAddress = tokenize ? CurrentAddress(exchange.request) : std::string();
  const LinkToken link{token, hostHeader, currentAddress};
  const PageProcessorCallbacks callbacks =
      PageCallbacks(moduleTags, hostTags, tokenize ? &link : nullptr);
  PageBuffers ownBuffers;
  std::string html;
  ProcessScannedPage(page, cached->moduleTags, callbacks,
                     exchange.buffers != nullptr ? exchange.buffers : &ownBuffers, &html);
  html = hostTags.withoutFailureMarks(std::move(html));

  httplib::Response &response = exchange.response;
  AddModuleHeaders(request, response);
  const bool moduleError = moduleTags.moduleError;
  const uint32_t errorCode = moduleTags.errorCode;
  response.set_header(kResultHeader,
                      ResultCodeText(moduleError ? errorCode : moduleTags.firstCode));
  response.set_header(kRetriesHeader, std::to_string(request.retries));
  response.set_header("Cache-Control", "private, no-store");
  if (moduleError) {
    for (const ErrorPage &error : request.errorPages) {
      parts_.log->error(exchange.request.path + ": " + error.message);
    }
    exchange.sendError(ModuleErrorContent(StatusForModuleError(errorCode), request.errorPages));
    return;
  }
  const auto order = request.pageVariables.find(kOrderNumberVariable);
  const std::string orderNumber = order != request.pageVariables.end() ? order->second : "";
  if (!orderNumber.empty() && !hostTags.deliveryFailures().empty()) {
    sendDeliveryFailure(exchange, orderNumber, hostTags.deliveryFailures());
    return;
  }
  // A file alone delivers the order; a mail does once the worker sent it.
  if (!orderNumber.empty() && hostTags.mailsSpooled() == 0 && hostTags.filesWritten() > 0) {
    noteOrderDelivered(orderNumber);
  }
  if (hostTags.redirected()) {
    response.set_redirect(hostTags.redirectUrl(), 302);
    return;
  }
  if (seeOther.has_value()) {
    const bool refusedQuantity = ModuleRefusedQuantity(request.pageVariables);
    response.set_redirect(SeeOtherLocation(*seeOther, tokenize ? token : "", refusedQuantity,
                                           CarriedNoticeValue(request.pageVariables)),
                          303);
    return;
  }
  exchange.sendOwned(200, std::move(html));
}

}  // namespace kovhost
