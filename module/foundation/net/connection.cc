#include "foundation/net/connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "foundation/net/http_answer.h"

namespace {

int MillisecondsUntil(KOVConnection::Clock::time_point deadline) {
  auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - KOVConnection::Clock::now())
          .count();
  if (left <= 0) return 0;
  return left < KOVConnection::kPollMilliseconds ? static_cast<int>(left)
                                                 : KOVConnection::kPollMilliseconds;
}

}  // namespace

KOVConnection::~KOVConnection() { close(); }

bool KOVConnection::open() {
  close();
  socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  return socket_ >= 0;
}

void KOVConnection::close() {
  if (socket_ >= 0) ::close(socket_);
  socket_ = -1;
  ready_ = false;
}

int KOVConnection::waitFor(short events, Clock::time_point deadline) {
  if (Clock::now() >= deadline) return -1;
  pollfd entry{};
  entry.fd = socket_;
  entry.events = events;
  int ready = ::poll(&entry, 1, MillisecondsUntil(deadline));
  if (ready < 0) return errno == EINTR ? 0 : -1;
  if (ready == 0) return 0;
  // Errors and hang-ups are reported by the following call on the socket.
  return 1;
}

bool KOVConnection::connect(const KOVIPAddress &address, uint16_t port,
                            Clock::time_point deadline) {
  if (socket_ < 0) return false;
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(port);
  target.sin_addr.s_addr = htonl(address.value());
  if (::connect(socket_, reinterpret_cast<const sockaddr *>(&target), sizeof target) != 0) {
    if (errno != EINPROGRESS && errno != EINTR) return false;
    int ready;
    while ((ready = waitFor(POLLOUT, deadline)) == 0) {
    }
    if (ready < 0) return false;
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(socket_, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) return false;
  }
  ready_ = true;
  return true;
}

bool KOVConnection::send(const KOVString &text, Clock::time_point deadline) {
  if (!ready_) return false;
  const char *bytes = text.text();
  uint32_t left = text.length();
  while (left > 0) {
    uint32_t piece = left < kPieceSize ? left : kPieceSize;
    ssize_t sent = ::send(socket_, bytes, piece, MSG_NOSIGNAL);
    if (sent > 0) {
      bytes += sent;
      left -= static_cast<uint32_t>(sent);
    } else if (sent < 0 && errno == EINTR) {
      continue;
    } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (waitFor(POLLOUT, deadline) < 0) return false;
    } else {
      return false;
    }
  }
  return true;
}

KOVConnection::Ending KOVConnection::receive(Clock::time_point deadline, bool headRequest) {
  Ending ending = Ending::kClosed;
  KOVHTTPFraming framing;
  char piece[kPieceSize];
  while (ready_) {
    int ready = waitFor(POLLIN, deadline);
    if (ready == 0) continue;
    if (ready < 0) {
      ending = Clock::now() >= deadline ? Ending::kTimedOut : Ending::kClosed;
      break;
    }
    ssize_t count = ::recv(socket_, piece, sizeof piece, 0);
    if (count < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (count <= 0) break;  // closed by the peer, or reset
    if (received_.length() + static_cast<uint32_t>(count) > kMaximumAnswer) {
      ending = Ending::kTooLarge;
      break;
    }
    received_.append(piece, static_cast<uint32_t>(count));
    // The header is read again only until it is whole; then lengths suffice.
    if (!framing.headerComplete) {
      framing = KOVReadHTTPFraming(received_.text(), received_.length(), headRequest);
    }
    if (framing.lengthKnown && received_.length() - framing.bodyStart >= framing.bodyLength) {
      ending = Ending::kComplete;
      break;
    }
  }
  uint32_t start = KOVSkipInterimAnswers(received_.text(), received_.length());
  uint32_t rest;
  status_ = KOVReadHTTPStatus(received_.text() + start, received_.length() - start, &rest);
  return ending;
}
