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
    connection();
    std::lock_guard<std::mutex> lock(mutex_);
    if (waiting_.empty()) {
      --running_;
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

void WorkerGate::enter() {
  std::unique_lock<std::mutex> lock(mutex_);
  freed_.wait(lock, [this] { return free_ > 0; });
  --free_;
}

void WorkerGate::leave() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++free_;
  }
  freed_.notify_one();
}

}  // namespace kovhost
