// RuleCache: the process-wide copies of rule rows, so that a rule is read
// from its table once per process.
//
// Entries are grouped by site key, then by kind, then by rule name (letter
// case ignored; the keys are the lower-cased texts themselves, so two names
// or sites never share an entry). Entries are never updated in place and
// by default never expire; the rule editors remove a rule under every site
// whenever they change or delete it, and the next use reads the table again.
// A row changed in the table by other means (or by another process sharing
// the database) is not seen while its entry exists, unless the environment
// variable KOV_RULE_CACHE_MAX_AGE, read when the library is loaded, gives a
// maximum age in seconds: an older entry is read from the table again.
//
// A reader that missed takes the generation before it reads the table and
// inserts with it: when a rule was removed in between, its copy may be the
// old definition and is not kept. An editor's change becomes visible to
// other sessions only when its session is committed, so the editors hold
// the rule out of the cache until then (holdUntilCommitted, releaseHeld):
// a copy read in between is not kept either.
//
// Thread-safe: one lock, held for the whole of each find, insert and remove.
// An entry is the rule parsed once (parsed_rule.h), immutable and shared:
// a find hands out another reference to it, never a copy, and callers
// evaluate it without the lock; a removed entry lives on until its last
// reader lets go.
#ifndef KOV_SHOP_RULE_CACHE_H
#define KOV_SHOP_RULE_CACHE_H

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/text/hashed_string.h"
#include "foundation/text/kov_string.h"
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

struct KOVParsedRule;

class RuleCache {
 public:
  // The one cache of the process; created on first use, lives until unload.
  static RuleCache &shared();

  // The entry, or null when there is none.
  [[nodiscard]] std::shared_ptr<const KOVParsedRule> find(RuleKind kind,
                                                          const KOVHashedString &siteKey,
                                                          const KOVString &name);
  // As the insert with a generation below, for a rule already parsed.
  [[nodiscard]] bool insert(RuleKind kind, const KOVHashedString &siteKey, const KOVString &name,
                            std::shared_ptr<const KOVParsedRule> rule, uint64_t generation);

  // Copies the entry's texts out; false (record untouched) when there is none.
  [[nodiscard]] bool find(RuleKind kind, const KOVHashedString &siteKey, const KOVString &name,
                          RuleRecord &record);
  // Copies the entry in under `name`. An existing entry of that name stays
  // as it is (two requests that missed at once both insert).
  void insert(RuleKind kind, const KOVHashedString &siteKey, const KOVString &name,
              const RuleRecord &record);
  // As insert, but only when no rule has been removed since `generation`
  // was taken; false when the copy was refused.
  [[nodiscard]] bool insert(RuleKind kind, const KOVHashedString &siteKey, const KOVString &name,
                            const RuleRecord &record, uint64_t generation);
  // The count of removals so far; taken before a table read.
  uint64_t generation();
  // Forgets the entry; nothing happens when there is none.
  void remove(RuleKind kind, const KOVHashedString &siteKey, const KOVString &name);
  // Forgets the rule under every site key the cache holds.
  void removeEverywhere(RuleKind kind, const KOVString &name);
  // removeEverywhere, and no copy of the rule is kept until releaseHeld is
  // called for the request, after its database session has ended.
  void holdUntilCommitted(KOVRequest *request, RuleKind kind, const KOVString &name);
  // Forgets the request's held rules once more and lets them be cached again.
  void releaseHeld(KOVRequest *request);
  // Forgets everything (tests only; the module never clears the cache).
  void clear();
  // Entries older than `age` are read again; zero keeps them for ever (the
  // default, unless KOV_RULE_CACHE_MAX_AGE says otherwise).
  void setMaxAge(std::chrono::milliseconds age);

  RuleCache();
  RuleCache(const RuleCache &) = delete;
  RuleCache &operator=(const RuleCache &) = delete;

 private:
  struct Entry {
    std::chrono::steady_clock::time_point stored;
    std::shared_ptr<const KOVParsedRule> rule;
  };
  // Rules by lower-cased name, one map per kind.
  struct SiteGroup {
    std::map<std::string, Entry> rules[3];
  };
  void insertLocked(RuleKind kind, const KOVHashedString &siteKey, const KOVString &name,
                    std::shared_ptr<const KOVParsedRule> rule);

  struct Held {
    KOVRequest *request;
    RuleKind kind;
    std::string name;  // lower-cased
  };
  void eraseEverywhereLocked(RuleKind kind, const std::string &key);
  bool isHeldLocked(RuleKind kind, const std::string &key) const;

  std::mutex lock_;
  std::chrono::milliseconds maxAge_;
  uint64_t generation_ = 0;
  std::vector<Held> held_;  // a few entries, while an editor's session runs
  // By lower-cased site key.
  std::map<std::string, SiteGroup> sites_;
};

// The site key of the request: the host's site domain followed directly by
// its site root path, hashed with letter case ignored.
KOVHashedString KOVRuleSiteKey(KOVRequest *request);

#endif  // KOV_SHOP_RULE_CACHE_H
