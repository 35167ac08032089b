#include "shop/rule_cache.h"

#include "host/host_services.h"

namespace {

uint32_t NameKey(const KOVString &name) {
  return KOVHashedString(name, KOVHashedString::kIgnoreCase).hash();
}

std::string PlainCopy(const KOVString &text) { return std::string(text.text(), text.length()); }

KOVString LibraryCopy(const std::string &text) {
  return KOVString(text.data(), static_cast<uint32_t>(text.size()));
}

}  // namespace

RuleCache &RuleCache::shared() {
  static RuleCache cache;
  return cache;
}

bool RuleCache::find(RuleKind kind, const KOVHashedString &siteKey, const KOVString &name,
                     RuleRecord &record) {
  const uint32_t key = NameKey(name);
  Entry copy;
  {
    std::lock_guard<std::mutex> guard(lock_);
    // A site's group is made on its first lookup.
    std::map<uint32_t, Entry> &rules = sites_[siteKey.hash()].rules[static_cast<int>(kind)];
    auto found = rules.find(key);
    if (found == rules.end()) return false;
    copy = found->second;
  }
  record.name = LibraryCopy(copy.name);
  record.segmentCount = copy.segmentCount;
  for (int i = 0; i < RuleRecord::kMaximumFields; ++i)
    record.fields[i] = LibraryCopy(copy.fields[i]);
  return true;
}

void RuleCache::insert(RuleKind kind, const KOVHashedString &siteKey, const KOVString &name,
                       const RuleRecord &record) {
  Entry entry;
  entry.name = PlainCopy(record.name);
  entry.segmentCount = record.segmentCount;
  for (int i = 0; i < RuleRecord::kMaximumFields; ++i)
    entry.fields[i] = PlainCopy(record.fields[i]);
  const uint32_t key = NameKey(name);
  std::lock_guard<std::mutex> guard(lock_);
  sites_[siteKey.hash()].rules[static_cast<int>(kind)].emplace(key, std::move(entry));
}

void RuleCache::remove(RuleKind kind, const KOVHashedString &siteKey, const KOVString &name) {
  const uint32_t key = NameKey(name);
  std::lock_guard<std::mutex> guard(lock_);
  auto site = sites_.find(siteKey.hash());
  if (site == sites_.end()) return;
  site->second.rules[static_cast<int>(kind)].erase(key);
}

void RuleCache::clear() {
  std::lock_guard<std::mutex> guard(lock_);
  sites_.clear();
}

KOVHashedString KOVRuleSiteKey(KOVRequest *request) {
  KOVHost host(request);
  KOVString key = host.siteDomain();
  key.append(host.siteRootPath());
  return KOVHashedString(key, KOVHashedString::kIgnoreCase);
}
