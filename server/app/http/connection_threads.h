// The connections of a listener, each on a thread of its own, up to a cap
// (past it new connections wait their turn). A connection that is slow to
// send its request, or idle between requests, holds only its own thread;
// the work of answering is bounded apart from it (WorkerGate).
//
// Thread-safe.
#ifndef KOVHOST_APP_CONNECTION_THREADS_H
#define KOVHOST_APP_CONNECTION_THREADS_H

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace kovhost {

class ConnectionThreads {
 public:
  explicit ConnectionThreads(size_t maxConnections) : max_(maxConnections) {}
  ~ConnectionThreads() { shutdown(); }
  ConnectionThreads(const ConnectionThreads &) = delete;
  ConnectionThreads &operator=(const ConnectionThreads &) = delete;

  void enqueue(std::function<void()> connection);
  // Waits until every connection taken has ended.
  void shutdown();

 private:
  void run(std::function<void()> connection);

  const size_t max_;
  std::mutex mutex_;
  std::condition_variable ended_;
  size_t running_ = 0;
  std::deque<std::function<void()>> waiting_;
};

// At most `workers` answers at once; the others wait for a free worker.
// Each worker has a number below `workers`, so that what it keeps from one
// answer to the next (its buffers) can be kept apart from the others'.
class WorkerGate {
 public:
  explicit WorkerGate(size_t workers);
  size_t workers() const { return workers_; }
  // A free worker's number, once one is free.
  size_t enter();
  void leave(size_t worker);

  // A worker for the life of the object.
  class Held {
   public:
    explicit Held(WorkerGate &gate) : gate_(gate), worker_(gate_.enter()) {}
    ~Held() { gate_.leave(worker_); }
    Held(const Held &) = delete;
    Held &operator=(const Held &) = delete;
    size_t worker() const { return worker_; }

   private:
    WorkerGate &gate_;
    const size_t worker_;
  };

 private:
  const size_t workers_;
  std::mutex mutex_;
  std::condition_variable freed_;
  std::vector<size_t> free_;  // the free workers' numbers
};

}  // namespace kovhost

#endif  // KOVHOST_APP_CONNECTION_THREADS_H
