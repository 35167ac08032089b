#include "core/request_id.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <random>

namespace kovhost {
namespace {

uint32_t RandomBase() {
  // random_device may be deterministic on some platforms; the clock and the
  // process id keep two processes apart even then.
  std::random_device device;
  uint64_t mix = (static_cast<uint64_t>(device()) << 32) ^ device();
  mix ^= static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  mix ^= static_cast<uint64_t>(::getpid()) * 0x9E3779B97F4A7C15ull;
  return static_cast<uint32_t>(mix ^ (mix >> 32));
}

}  // namespace

uint32_t NextRequestId() {
  static const uint32_t base = RandomBase();
  static std::atomic<uint32_t> counter{0};
  return base + counter.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace kovhost
