// KOVConnection: one TCP stream connection of the HTTP client, with the
// answer it received. Every wait is bounded by a deadline, and the socket
// never raises SIGPIPE. One connection belongs to one thread.
#ifndef KOV_FOUNDATION_CONNECTION_H
#define KOV_FOUNDATION_CONNECTION_H

#include <chrono>
#include <cstdint>

#include "foundation/net/ip_address.h"
#include "foundation/text/kov_string.h"

class KOVConnection : public KOVObject {
 public:
  using Clock = std::chrono::steady_clock;

  // How receive() ended.
  enum class Ending {
    kClosed,    // the peer closed, or the connection failed, after what was received
    kComplete,  // the answer's Content-Length was reached (or it has no body)
    kTimedOut,  // the deadline passed before either
    kTooLarge,  // the answer outgrew kMaximumAnswer
  };

  static constexpr uint32_t kPieceSize = 4096;
  static constexpr uint32_t kMaximumAnswer = 64u << 20;
  // Readiness is polled at this interval; it is not a limit on silence.
  static constexpr int kPollMilliseconds = 500;

  KOVConnection() = default;
  KOVConnection(const KOVConnection &) = delete;
  KOVConnection &operator=(const KOVConnection &) = delete;
  ~KOVConnection() override;  // closes the socket

  // Creates the stream socket; false when the system gives none.
  [[nodiscard]] bool open();
  // Connects to address:port before the deadline. False when refused,
  // unreachable, out of time or not open.
  [[nodiscard]] bool connect(const KOVIPAddress &address, uint16_t port,
                             Clock::time_point deadline);
  // Sends all of `text` in pieces of at most kPieceSize bytes. False when
  // the connection fails or the deadline passes first.
  [[nodiscard]] bool send(const KOVString &text, Clock::time_point deadline);
  // Appends what arrives to received() until the peer closes, the answer is
  // complete or the deadline passes; afterwards status() is the answer's
  // status code (0 without one). A HEAD answer ends with its header.
  [[nodiscard]] Ending receive(Clock::time_point deadline, bool headRequest);
  void close();

  int handle() const { return socket_; }
  // Connected and not yet closed.
  bool isReady() const { return ready_; }
  int32_t status() const { return status_; }
  const KOVString &received() const { return received_; }

 private:
  // Waits for `events` on the socket until the deadline, at most one poll
  // interval; 1 ready, 0 not yet, -1 failed or past the deadline.
  [[nodiscard]] int waitFor(short events, Clock::time_point deadline);

  int socket_ = -1;
  int32_t status_ = 0;
  KOVString received_;
  bool ready_ = false;
};

#endif  // KOV_FOUNDATION_CONNECTION_H
