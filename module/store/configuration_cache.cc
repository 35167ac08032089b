#include "store/configuration_cache.h"

#include "foundation/memory/allocator.h"

namespace {

std::string Bytes(const KOVString &text) { return std::string(text.text(), text.length()); }

}  // namespace

KOVConfigurationCache &KOVConfigurationCache::shared() {
  static KOVConfigurationCache cache;
  return cache;
}

std::string KOVConfigurationCache::keyOf(const KOVString &generation, const KOVString &handle,
                                         KOVConfigurationCopy copy) {
  // The generation has no NUL in it (it is the module's text or SQL's hex).
  return (copy == KOVConfigurationCopy::kRows ? "r" : "t") + Bytes(generation) + '\0' +
         Bytes(handle);
}

std::shared_ptr<const KOVConfigurationRows> KOVConfigurationCache::find(const KOVString &generation,
                                                                        const KOVString &handle,
                                                                        KOVConfigurationCopy copy) {
  const std::string key = keyOf(generation, handle, copy);
  std::lock_guard<std::mutex> guard(lock_);
  auto found = copies_.find(key);
  return found == copies_.end() ? nullptr : found->second;
}

bool KOVConfigurationCache::insert(const KOVRequest *reader, const KOVString &generation,
                                   const KOVString &handle, const KOVConfigurationRows &rows,
                                   KOVConfigurationCopy copy) {
  const std::string key = keyOf(generation, handle, copy);
  const std::string held = Bytes(generation);
  std::shared_ptr<KOVConfigurationRows> kept;
  {
    // Outlives the request: every text copied onto the module's heap.
    KOVModuleHeapScope heap;
    kept = std::make_shared<KOVConfigurationRows>();
    kept->reserve(rows.size());
    for (const auto &row : rows) {
      kept->emplace_back(row.first, KOVString(row.second.text(), row.second.length()));
    }
  }
  std::lock_guard<std::mutex> guard(lock_);
  for (const Held &holder : held_) {
    if (holder.generation == held || holder.request == reader) return false;
  }
  if (copies_.size() >= kMaxEntries && copies_.count(key) == 0) {
    // The module's heap takes the old copies back when their last reader
    // lets go.
    copies_.clear();
  }
  copies_[key] = std::move(kept);
  return true;
}

void KOVConfigurationCache::hold(const KOVRequest *request, const KOVString &generation) {
  std::lock_guard<std::mutex> guard(lock_);
  held_.push_back(Held{request, Bytes(generation), false});
}

void KOVConfigurationCache::noteWritten(const KOVRequest *request) {
  std::lock_guard<std::mutex> guard(lock_);
  for (Held &holder : held_) {
    if (holder.request == request) holder.written = true;
  }
}

bool KOVConfigurationCache::wroteGeneration(const KOVRequest *request) {
  std::lock_guard<std::mutex> guard(lock_);
  for (const Held &holder : held_) {
    if (holder.request == request && holder.written) return true;
  }
  return false;
}

void KOVConfigurationCache::releaseHeld(const KOVRequest *request) {
  std::lock_guard<std::mutex> guard(lock_);
  for (auto holder = held_.begin(); holder != held_.end();) {
    holder = holder->request == request ? held_.erase(holder) : holder + 1;
  }
}

size_t KOVConfigurationCache::size() {
  std::lock_guard<std::mutex> guard(lock_);
  return copies_.size();
}

void KOVConfigurationCache::clear() {
  std::lock_guard<std::mutex> guard(lock_);
  copies_.clear();
  held_.clear();
}
