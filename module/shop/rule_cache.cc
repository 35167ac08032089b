/*
 * Keeps parsed rules in memory and decides which freshly read copies may join them. A lookup that
 * misses leaves the caller to read the row and return with the generation it took beforehand;
 * removals raise that number, so a copy read across one is turned away. A rule held for a request
 * blocks such inserts until that request releases it. Methods ending in Locked expect the caller
 * to own the mutex, which is not recursive.
 */
#include "shop/rule_cache.h"

#include <cstdlib>

#include "host/host_services.h"
#include "shop/parsed_rule.h"

namespace {

std::string LowerKey(const KOVString &text) {
  std::string key(text.text(), text.length());
  for (char &c : key) c = static_cast<char>(KOVLowerByte(static_cast<unsigned char>(c)));
  return key;
}

std::string NameKey(const KOVString &name) { return LowerKey(name); }
std::string SiteKey(const KOVHashedString &siteKey) { return LowerKey(siteKey.string()); }

// A copy with a store of its own, so that no caller shares one with the
// cache's entry.
KOVString LibraryCopy(const KOVString &text) { return KOVString(text.text(), text.length()); }

// KOV_RULE_CACHE_MAX_AGE in whole seconds; zero (never) when unset or not a
// number.
std::chrono::milliseconds MaxAgeFromEnvironment() {
  const char *text = std::getenv("KOV_RULE_CACHE_MAX_AGE");
  if (text == nullptr) return std::chrono::milliseconds(0);
  long long seconds = 0;
  for (const char *c = text; *c != '\0'; ++c) {
    // The bound is tested before the multiplication, so at most 10000000009 leaves the loop, which
    // still fits as milliseconds. "90" gives 9, then 90, hence 90000 ms; "1.5" stops at the dot
    // and gives zero.
    if (*c < '0' || *c > '9' || seconds > 1000000000) return std::chrono::milliseconds(0);
    seconds = seconds * 10 + (*c - '0');
  }
  return std::chrono::milliseconds(seconds * 1000);
}

// Read once, when the library is loaded.
const std::chrono::milliseconds kMaxAgeAtLoad = MaxAgeFromEnvironment();

}  // namespace

RuleCache::RuleCache() : maxAge_(kMaxAgeAtLoad) {}

void RuleCache::setMaxAge(std::chrono::milliseconds age) {
  std::lock_guard<std::mutex> guard(lock_);
  maxAge_ = age;
}

RuleCache &RuleCache::shared() {
  static RuleCache cache;
  return cache;
}

std::shared_ptr<const KOVParsedRule> RuleCache::find(RuleKind kind, const KOVHashedString &siteKey,
                                                     const KOVString &name) {
  const std::string key = NameKey(name);
  const std::string site = SiteKey(siteKey);
  std::lock_guard<std::mutex> guard(lock_);
  // A site's group is made on its first lookup.
  std::map<std::string, Entry> &rules = sites_[site].rules[static_cast<int>(kind)];
  auto found = rules.find(key);
  if (found == rules.end()) return nullptr;
  // Age counts from insertion, on a clock that wall time changes do not move. Dropping an expired
  // entry leaves the generation alone, so the reader that missed here can still insert the copy it
  // reads next.
  if (maxAge_.count() > 0 && std::chrono::steady_clock::now() - found->second.stored > maxAge_) {
    rules.erase(found);
    return nullptr;
  }
  return found->second.rule;
}

bool RuleCache::find(RuleKind kind, const KOVHashedString &siteKey, const KOVString &name,
                     RuleRecord &record) {
  // This reference keeps the rule alive while its texts are copied without the lock, even if an
  // editor removes the entry meanwhile.
  const std::shared_ptr<const KOVParsedRule> rule = find(kind, siteKey, name);
  if (rule == nullptr) return false;
  record.name = LibraryCopy(rule->record.name);
  record.segmentCount = rule->record.segmentCount;
  for (int i = 0; i < RuleRecord::kMaximumFields; ++i)
    record.fields[i] = LibraryCopy(rule->record.fields[i]);
  return true;
}

void RuleCache::insertLocked(RuleKind kind, const KOVHashedString &siteKey, const KOVString &name,
                             std::shared_ptr<const KOVParsedRule> rule) {
  // An existing entry also keeps its old time, so a second insert does not prolong its life.
  Entry entry{std::chrono::steady_clock::now(), std::move(rule)};
  sites_[SiteKey(siteKey)].rules[static_cast<int>(kind)].emplace(NameKey(name), std::move(entry));
}

void RuleCache::insert(RuleKind kind, const KOVHashedString &siteKey, const KOVString &name,
                       const RuleRecord &record) {
  // Parsing happens before the lock is taken, so other requests do not wait for it. This form
  // checks neither generation nor holds.
  std::shared_ptr<const KOVParsedRule> rule = KOVParseRule(kind, record);
  std::lock_guard<std::mutex> guard(lock_);
  insertLocked(kind, siteKey, name, std::move(rule));
}

bool RuleCache::insert(RuleKind kind, const KOVHashedString &siteKey, const KOVString &name,
                       const RuleRecord &record, uint64_t generation) {
  return insert(kind, siteKey, name, KOVParseRule(kind, record), generation);
}

bool RuleCache::insert(RuleKind kind, const KOVHashedString &siteKey, const KOVString &name,
                       std::shared_ptr<const KOVParsedRule> rule, uint64_t generation) {
  const std::string key = NameKey(name);
  std::lock_guard<std::mutex> guard(lock_);
  // Tested under the same lock as the insertion, so no removal can slip in between. One counter
  // serves all kinds and names: a copy begun at 7 is refused at 8 even if a different rule was
  // removed.
  if (generation != generation_ || isHeldLocked(kind, key)) return false;
  insertLocked(kind, siteKey, name, std::move(rule));
  return true;
}

void RuleCache::eraseEverywhereLocked(RuleKind kind, const std::string &key) {
  // Raised even when no entry exists, since a reader that missed earlier may be carrying the old
  // row.
  ++generation_;
  for (auto &site : sites_) site.second.rules[static_cast<int>(kind)].erase(key);
}

bool RuleCache::isHeldLocked(RuleKind kind, const std::string &key) const {
  for (const Held &held : held_) {
    if (held.kind == kind && held.name == key) return true;
  }
  return false;
}

void RuleCache::holdUntilCommitted(KOVRequest *request, RuleKind kind, const KOVString &name) {
  const std::string key = NameKey(name);
  std::lock_guard<std::mutex> guard(lock_);
  eraseEverywhereLocked(kind, key);
  held_.push_back(Held{request, kind, key});
}

void RuleCache::releaseHeld(KOVRequest *request) {
  std::lock_guard<std::mutex> guard(lock_);
  for (auto held = held_.begin(); held != held_.end();) {
    if (held->request != request) {
      ++held;
      continue;
    }
    // A reader that took its generation during the hold may carry the row from before the commit;
    // once the hold is gone, the number raised here is what refuses it. If another request holds
    // the same rule, its own entry still keeps the rule out.
    eraseEverywhereLocked(held->kind, held->name);
    held = held_.erase(held);
  }
}

uint64_t RuleCache::generation() {
  std::lock_guard<std::mutex> guard(lock_);
  return generation_;
}

void RuleCache::remove(RuleKind kind, const KOVHashedString &siteKey, const KOVString &name) {
  const std::string key = NameKey(name);
  std::lock_guard<std::mutex> guard(lock_);
  // Raised before the site lookup, so the early return below still turns away copies being read.
  ++generation_;
  auto site = sites_.find(SiteKey(siteKey));
  if (site == sites_.end()) return;
  site->second.rules[static_cast<int>(kind)].erase(key);
}

void RuleCache::removeEverywhere(RuleKind kind, const KOVString &name) {
  const std::string key = NameKey(name);
  std::lock_guard<std::mutex> guard(lock_);
  eraseEverywhereLocked(kind, key);
}

void RuleCache::clear() {
  std::lock_guard<std::mutex> guard(lock_);
  sites_.clear();
  held_.clear();
}

KOVHashedString KOVRuleSiteKey(KOVRequest *request) {
  KOVHost host(request);
  KOVString key = host.siteDomain();
  key.append(host.siteRootPath());
  return KOVHashedString(key, KOVHashedString::kIgnoreCase);
}
