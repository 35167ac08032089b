#include "host/note_throttle.h"

#include <chrono>

int64_t KOVNoteThrottle::SteadySeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

KOVNoteThrottle::KOVNoteThrottle(int64_t intervalSeconds, Clock clock)
    : interval_(intervalSeconds), clock_(clock) {}

bool KOVNoteThrottle::admit(uint64_t *heldBack) {
  const int64_t now = clock_();
  std::lock_guard<std::mutex> lock(mutex_);
  if (written_ && now - lastLine_ < interval_) {
    ++heldBack_;
    return false;
  }
  written_ = true;
  lastLine_ = now;
  *heldBack = heldBack_;
  heldBack_ = 0;
  return true;
}

void KOVNoteThrottle::reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  written_ = false;
  lastLine_ = 0;
  heldBack_ = 0;
}
