// RuleCache: the process-wide copies of rule rows, so that a rule is read
// from its table once per process.
//
// Entries are grouped by site key, then by kind, then by rule name (letter
// case ignored). Entries are never updated in place and never expire; the
// rule editors remove an entry whenever they change or delete its rule, and
// the next use reads the table again. A row changed in the table by other
// means is not seen while its entry exists.
//
// Thread-safe: one lock, held for the whole of each find, insert and remove.
// The cache keeps its own plain copies of the texts (no store is shared with
// a caller's KOVString), so callers evaluate their copy without the lock.
#ifndef KOV_SHOP_RULE_CACHE_H
#define KOV_SHOP_RULE_CACHE_H

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "foundation/hashed_string.h"
#include "foundation/kov_string.h"
#include "kov/module.h"

enum class RuleKind { kPrice, kShipping, kTax };

// One rule row's text fields exactly as read, by position in the kind's
// field list (price: Scope, StartValue, EndValue, PriceBreak, Scale, Step,
// Scheme; shipping: BaseCharge, BaseChargeScale, Scope, ItemBaseCharge,
// ItemBaseChargeScale, StartValue, EndValue, Charge, Scale, Step, Scheme;
// tax: Scope, Percent, Location, NextRule). See rule_loading.h for the
// field indexes.
struct RuleRecord {
  static constexpr int kMaximumFields = 11;

  KOVString name;
  int32_t segmentCount = 0;
  KOVString fields[kMaximumFields];
};

class RuleCache {
 public:
  // The one cache of the process; created on first use, lives until unload.
  static RuleCache &shared();

  // Copies the entry out; false (record untouched) when there is none.
  bool find(RuleKind kind, const KOVHashedString &siteKey, const KOVString &name,
            RuleRecord &record);
  // Copies the entry in under `name`. An existing entry of that name stays
  // as it is (two requests that missed at once both insert).
  void insert(RuleKind kind, const KOVHashedString &siteKey, const KOVString &name,
              const RuleRecord &record);
  // Forgets the entry; nothing happens when there is none.
  void remove(RuleKind kind, const KOVHashedString &siteKey, const KOVString &name);
  // Forgets everything (tests only; the module never clears the cache).
  void clear();

  RuleCache() = default;
  RuleCache(const RuleCache &) = delete;
  RuleCache &operator=(const RuleCache &) = delete;

 private:
  struct Entry {
    std::string name;
    int32_t segmentCount = 0;
    std::string fields[RuleRecord::kMaximumFields];
  };
  // Rule names by their case-ignoring hash, one map per kind.
  struct SiteGroup {
    std::map<uint32_t, Entry> rules[3];
  };

  std::mutex lock_;
  std::map<uint32_t, SiteGroup> sites_;
};

// The site key of the request: the host's site domain followed directly by
// its site root path, hashed with letter case ignored.
KOVHashedString KOVRuleSiteKey(KOVRequest *request);

#endif  // KOV_SHOP_RULE_CACHE_H
