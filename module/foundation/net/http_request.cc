#include "foundation/net/http_request.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>

#include "foundation/net/connection.h"
#include "foundation/net/http_answer.h"
#include "foundation/net/ip_address.h"
#include "foundation/net/url_encoding.h"
#include "foundation/text/string_list.h"
#include "foundation/text/text_conversions.h"

namespace {

const char kLineEnd[] = "\r\n";
const char kBlankLine[] = "\r\n\r\n";
const char kScheme[] = "http://";
const char kLocation[] = "Location:";
const uint16_t kDefaultPort = 80;

// The first IPv4 address of `name`. getaddrinfo is safe to call from
// several request threads at once.
[[nodiscard]] bool Resolve(const KOVString &name, KOVIPAddress *address) {
  if (name.isEmpty()) return false;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo *found = nullptr;
  if (::getaddrinfo(name.text(), nullptr, &hints, &found) != 0 || found == nullptr) return false;
  const uint32_t value =
      ntohl(reinterpret_cast<const sockaddr_in *>(found->ai_addr)->sin_addr.s_addr);
  // Released before the address text is made: memory that runs out there
  // must not leave the lookup's list behind.
  ::freeaddrinfo(found);
  *address = KOVIPAddress(value);
  return true;
}

// The target of a redirect: the first header line that starts with
// "Location:" in any case, without the name and surrounding blanks.
KOVString RedirectTarget(const KOVString &answer) {
  KOVStringList lines(answer, kLineEnd);
  for (uint32_t i = 0; i < lines.count(); ++i) {
    KOVString line = lines.item(i);
    if (i > 0 && line.isEmpty()) break;  // the body is no place for header lines
    if (line.startsWith(kLocation, KOVString::kIgnoreCase)) {
      KOVString target = line.substring(sizeof kLocation - 1);
      target.trim(" \t\r\n");
      return target;
    }
  }
  return KOVString();
}

void AppendHeaderLine(KOVString &text, const char *name, const KOVString &value) {
  if (value.isEmpty()) return;
  text.append(name);
  text.append(value);
  text.append(kLineEnd);
}

}  // namespace

bool KOVSplitHostPort(const KOVString &host, KOVString *name, uint16_t *port) {
  uint32_t colon;
  if (!host.find(":", KOVString::kUnlimited, KOVString::kUnlimited, KOVString::kBackwards,
                 &colon)) {
    *name = host;
    *port = kDefaultPort;
    return true;
  }
  KOVString digits = host.substring(colon + 1);
  *name = host.substring(0, colon);
  if (digits.isEmpty()) {
    *port = kDefaultPort;
    return true;
  }
  uint32_t value = 0;
  for (uint32_t i = 0; i < digits.length(); ++i) {
    char c = digits.at(i);
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint32_t>(c - '0');
    if (value > 65535) return false;
  }
  if (value == 0) return false;
  *port = static_cast<uint16_t>(value);
  return true;
}

void KOVHTTPRequest::setURL(const KOVString &url) {
  KOVString rest = url;
  if (rest.startsWith(kScheme, KOVString::kIgnoreCase)) rest.removeRange(0, sizeof kScheme - 1);
  uint32_t slash;
  if (rest.find("/", 0, KOVString::kUnlimited, 0, &slash)) {
    host_ = rest.substring(0, slash);
    path_ = rest.substring(slash);
  } else {
    host_ = rest;
    path_ = "/";
  }
}

void KOVHTTPRequest::addFormField(const KOVString &name, const KOVString &value) {
  KOVString encodedName = name;
  KOVString encodedValue = value;
  KOVPercentEncode(encodedName, true);
  KOVPercentEncode(encodedValue, true);
  if (formData_.isNotEmpty()) formData_.append('&');
  formData_.append(encodedName);
  formData_.append('=');
  formData_.append(encodedValue);
}

KOVString KOVHTTPRequest::requestText() const {
  KOVString text;
  switch (method_) {
    case kGet:
      text = "GET ";
      break;
    case kPost:
      text = "POST ";
      break;
    case kHead:
      text = "HEAD ";
      break;
    case kPut:
      return KOVString("PUT ");  // not used by the module: no request is built
    case kTrace:
      return KOVString("TRACE ");
    default:
      return text;
  }
  text.append(path_);
  text.append(" HTTP/1.0");
  text.append(kLineEnd);
  text.append("Host: ");
  text.append(host_);
  text.append(kLineEnd);
  AppendHeaderLine(text, "Referer: ", referer_);
  AppendHeaderLine(text, "User-Agent: ", userAgent_);
  AppendHeaderLine(text, "Authorization: ", authorization_);
  if (method_ == kPost) {
    text.append("Content-Type: application/x-www-form-urlencoded");
    text.append(kLineEnd);
    text.append("Content-Length: ");
    text.append(KOVUnsignedToText(formData_.length()));
    text.append(kLineEnd);
    text.append(kLineEnd);
    text.append(formData_);
  } else {
    text.append(kLineEnd);
  }
  return text;
}

bool KOVHTTPRequest::perform(bool followRedirects) {
  KOVConnection::Clock::time_point deadline =
      KOVConnection::Clock::now() + std::chrono::milliseconds(timeLimitMilliseconds_);
  for (uint32_t redirects = 0;; ++redirects) {
    KOVString name;
    uint16_t port;
    KOVIPAddress address;
    if (!KOVSplitHostPort(host_, &name, &port) || !Resolve(name, &address)) return false;
    KOVConnection connection;
    if (!connection.open()) return false;

    statusCode_ = 0;
    responseHeader_.clear();
    responseBody_.clear();
    // From here on every failure reads as an answer that never came.
    if (!connection.connect(address, port, deadline)) return true;
    (void)connection.send(requestText(), deadline);  // the peer may have answered all the same
    KOVConnection::Ending ending = connection.receive(deadline, method_ == kHead);
    if (ending == KOVConnection::Ending::kTimedOut || ending == KOVConnection::Ending::kTooLarge)
      return true;

    const KOVString &answer = connection.received();
    uint32_t start = KOVSkipInterimAnswers(answer.text(), answer.length());
    uint32_t rest;
    int32_t status = KOVReadHTTPStatus(answer.text() + start, answer.length() - start, &rest);
    KOVString text = answer.substring(start + rest);

    if (followRedirects && (status == 301 || status == 302)) {
      KOVString target = RedirectTarget(text);
      if (target.isNotEmpty()) {
        if (redirects == kMaximumRedirects) return true;
        if (target.startsWith("/")) target = kScheme + host_ + target;
        setURL(target);
        continue;
      }
    }

    statusCode_ = status;
    uint32_t blank;
    if (text.find(kBlankLine, 0, KOVString::kUnlimited, 0, &blank)) {
      responseHeader_ = text.substring(0, blank);
      responseBody_ = text.substring(blank + 4);
    } else {
      responseBody_ = text;
    }
    return true;
  }
}

bool KOVHTTPRequest::responseField(const char *name, KOVString &value) const {
  KOVStringList lines(responseHeader_, "\r\n");
  // The first line is what follows the status code.
  for (uint32_t i = 1; i < lines.count(); ++i) {
    const KOVString line = lines.item(i);
    uint32_t colon = 0;
    if (!line.find(":", 0, KOVString::kUnlimited, 0, &colon)) continue;
    if (!line.substring(0, colon).equalsIgnoringCase(name)) continue;
    value = line.substring(colon + 1);
    value.trim(" \t");
    return true;
  }
  return false;
}
