// How often one kind of line may go to the operator's log
// (KOVHost::logNote). Some events a visitor can repeat at will (a forged
// product input, say); a bot repeating one must not fill the log. A
// throttle lets one line through per interval and counts the events it held
// back, so that the next line can say how many there were.
//
// Thread-safe: one lock, held only while the counts are read and updated.
#ifndef KOV_HOST_NOTE_THROTTLE_H
#define KOV_HOST_NOTE_THROTTLE_H

#include <cstdint>
#include <mutex>

class KOVNoteThrottle {
 public:
  // Whole seconds on a clock that never goes back.
  using Clock = int64_t (*)();
  static int64_t SteadySeconds();

  explicit KOVNoteThrottle(int64_t intervalSeconds, Clock clock = SteadySeconds);
  KOVNoteThrottle(const KOVNoteThrottle &) = delete;
  KOVNoteThrottle &operator=(const KOVNoteThrottle &) = delete;

  // True when this event may write its line: the first event, and the first
  // one at least the interval after the last line written. `*heldBack` is
  // then the number of events held back since that line. False otherwise;
  // the event is counted for the next line.
  [[nodiscard]] bool admit(uint64_t *heldBack);
  // Forgets the last line and the events held back: the next event writes.
  void reset();

 private:
  std::mutex mutex_;
  const int64_t interval_;
  const Clock clock_;
  bool written_ = false;  // guarded by mutex_, as are the two below
  int64_t lastLine_ = 0;
  uint64_t heldBack_ = 0;
};

#endif  // KOV_HOST_NOTE_THROTTLE_H
