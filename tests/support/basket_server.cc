/*
 * Serves HTTP on a loopback port and answers action requests by running them in the module
 * harness, or with a canned answer set by the test. One thread takes connections in turn: it reads
 * a request, works out the reply, records the request, replies and closes. The test's thread
 * shares the record and the canned answer with it, both guarded by lock_.
 */
#include "support/basket_server.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>

#include "support/loopback_listener.h"

namespace kovtest {
namespace {

constexpr char kActionPrefix[] = "/kov/actions/";
constexpr char kNotFound[] =
    "HTTP/1.0 404 Not Found\r\nContent-Type: text/plain\r\nContent-Length: 9\r\n\r\nNot found";

// Reads the head and, by its Content-Length, the body.
bool ReadRequest(int client, std::string *head, std::string *body) {
  std::string text;
  char buffer[4096];
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  size_t headEnd = std::string::npos;
  size_t wanted = 0;
  while (std::chrono::steady_clock::now() < until) {
    // The 4 is the blank line's "\r\n\r\n". Without a Content-Length wanted stays 0 and the head
    // alone completes the request.
    if (headEnd != std::string::npos && text.size() >= headEnd + 4 + wanted) break;
    pollfd entry{client, POLLIN, 0};
    // The short wait lets the loop check its five-second limit again while the client is silent.
    if (::poll(&entry, 1, 20) <= 0) continue;
    const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
    if (headEnd == std::string::npos && (headEnd = text.find("\r\n\r\n")) != std::string::npos) {
      const std::string lower = [&] {
        std::string h = text.substr(0, headEnd);
        for (char &c : h) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        return h;
      }();
      // The leading line break keeps a longer name that ends in content-length from matching. The
      // 17 below is the length of this search text.
      const size_t length = lower.find("\r\ncontent-length:");
      if (length != std::string::npos)
        wanted = std::strtoul(lower.c_str() + length + 17, nullptr, 10);
    }
  }
  // Once the head is complete the request counts, even if the body ended early; bytes beyond the
  // announced length are dropped.
  if (headEnd == std::string::npos) return false;
  *head = text.substr(0, headEnd);
  *body = text.substr(headEnd + 4, wanted);
  return true;
}

}  // namespace

std::string PercentDecode(const std::string &text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A "%" without two hex digits after it is kept as it stands, so "%41%4" gives "A%4". Checking
    // the digits first also keeps std::stoi from throwing. A "+" is not turned into a space.
    if (text[i] == '%' && i + 2 < text.size() &&
        std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

kovhost::NameValueList ParseQuery(const std::string &query) {
  kovhost::NameValueList pairs;
  if (query.empty()) return pairs;
  size_t start = 0;
  while (true) {
    const size_t amp = query.find('&', start);
    // Pairs are split before decoding, so "%26" in a value does not end it. "a=1&b" gives a with
    // "1" and b with an empty value.
    const std::string pair = query.substr(start, amp == std::string::npos ? amp : amp - start);
    const size_t equals = pair.find('=');
    pairs.push_back({PercentDecode(pair.substr(0, equals)),
                     equals == std::string::npos ? "" : PercentDecode(pair.substr(equals + 1))});
    if (amp == std::string::npos) break;
    start = amp + 1;
  }
  return pairs;
}

BasketServer::BasketServer(ModuleHarness &basket) : basket_(basket) {
  // The listener and port must be set before the thread starts, because serve() reads listener_ at
  // once.
  listener_ = OpenLoopbackListener(&port_);
  thread_ = std::thread([this] { serve(); });
}

BasketServer::~BasketServer() {
  stop_ = true;
  // The join comes before the close, so the thread cannot poll a closed descriptor.
  thread_.join();
  if (listener_ >= 0) ::close(listener_);
}

std::string BasketServer::url(const std::string &path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<ServedRequest> BasketServer::requests() {
  std::lock_guard<std::mutex> hold(lock_);
  return requests_;
}

// An empty onlyFor covers any action; std::nullopt as the answer goes back to running the module.
void BasketServer::answerWith(std::optional<std::string> answer, const std::string &onlyFor) {
  std::lock_guard<std::mutex> hold(lock_);
  canned_ = std::move(answer);
  cannedFor_ = onlyFor;
}

std::string BasketServer::answer(ServedRequest &request) {
  const std::string &line = request.requestLine;
  const size_t space = line.find(' ');
  const size_t version = line.rfind(" HTTP/");
  // In "GET HTTP/1.0" both searches find the same space, so there is no target between them.
  if (space == std::string::npos || version == std::string::npos || version <= space) {
    return kNotFound;
  }
  const std::string target = line.substr(space + 1, version - space - 1);
  if (target.rfind(kActionPrefix, 0) != 0) return kNotFound;
  const size_t question = target.find('?');
  const std::string path = target.substr(0, question);
  // sizeof counts the terminating zero, hence the - 1.
  request.action = PercentDecode(path.substr(sizeof kActionPrefix - 1));
  if (question != std::string::npos)
    request.pageArguments = ParseQuery(target.substr(question + 1));
  request.formArguments = ParseQuery(request.body);
  {
    // The lock covers just the canned answer and is released before the action runs, so requests()
    // need not wait for the module.
    std::lock_guard<std::mutex> hold(lock_);
    if (canned_.has_value() && (cannedFor_.empty() || cannedFor_ == request.action)) {
      return *canned_;
    }
  }
  RunResult run = basket_.runAction(request.action, request.pageArguments, request.formArguments);
  // An unknown action gives nothing, as a host without it would.
  return run.output.empty() ? kNotFound : run.output;
}

void BasketServer::serve() {
  while (!stop_) {
    pollfd entry{listener_, POLLIN, 0};
    if (listener_ < 0 || ::poll(&entry, 1, 10) <= 0) continue;
    const int client = ::accept(listener_, nullptr, nullptr);
    if (client < 0) continue;
    ServedRequest request;
    std::string head;
    std::string reply = kNotFound;
    if (ReadRequest(client, &head, &request.body)) {
      request.requestLine = head.substr(0, head.find("\r\n"));
      reply = answer(request);
      // Recording before sending means that a client holding its reply will find the request in
      // requests(). A request whose head could not be read gets the 404 and is not recorded.
      std::lock_guard<std::mutex> hold(lock_);
      requests_.push_back(request);
    }
    ::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
    ::close(client);
  }
}

}  // namespace kovtest
