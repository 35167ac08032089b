/*
 * Runs connections on detached threads up to a cap, and separately hands out the numbered workers
 * that bound how many answers are made at once. A thread that finishes a connection takes the next
 * waiting one itself, so running_ counts threads and falls only when the queue is empty.
 */
#include "app/http/connection_threads.h"

#include <thread>
#include <utility>

namespace kovhost {

void ConnectionThreads::enqueue(std::function<void()> connection) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (running_ >= max_) {
    waiting_.push_back(std::move(connection));
    return;
  }
  ++running_;
  std::thread(&ConnectionThreads::run, this, std::move(connection)).detach();
}

void ConnectionThreads::run(std::function<void()> connection) {
  for (;;) {
    // Runs without the lock, so other connections can be queued or finished meanwhile.
    connection();
    std::lock_guard<std::mutex> lock(mutex_);
    if (waiting_.empty()) {
      --running_;
      // Notifies while holding the lock: shutdown() cannot return, and the object cannot be
      // destroyed, while this detached thread still uses ended_.
      ended_.notify_all();
      return;
    }
    connection = std::move(waiting_.front());
    waiting_.pop_front();
  }
}

void ConnectionThreads::shutdown() {
  std::unique_lock<std::mutex> lock(mutex_);
  ended_.wait(lock, [this] { return running_ == 0 && waiting_.empty(); });
}

WorkerGate::WorkerGate(size_t workers) : workers_(workers) {
  // Handed out from the back: the lowest numbers are the busiest, so a
  // lightly loaded server keeps few workers' buffers warm.
  for (size_t worker = workers; worker > 0; --worker) free_.push_back(worker - 1);
}

size_t WorkerGate::enter() {
  std::unique_lock<std::mutex> lock(mutex_);
  freed_.wait(lock, [this] { return !free_.empty(); });
  const size_t worker = free_.back();
  free_.pop_back();
  return worker;
}

void WorkerGate::leave(size_t worker) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    free_.push_back(worker);
  }
  freed_.notify_one();
}

}  // namespace kovhost
