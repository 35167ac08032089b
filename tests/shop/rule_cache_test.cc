// The rule cache shared by every request thread. The concurrent case is meant
// for the ThreadSanitizer build: readers evaluate cached rules while other
// threads insert, remove and reload entries of the same cache.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/call_context.h"
#include "host/host_services.h"
#include "kov/module.h"
#include "shop/rule_loading.h"
#include "shop/rules_engine.h"
#include "store/basket_tables.h"
#include "support/module_harness.h"

namespace {

RuleRecord Record(const char *name, int32_t segments, const char *firstField) {
  RuleRecord record;
  record.name = name;
  record.segmentCount = segments;
  record.fields[0] = firstField;
  return record;
}

TEST(RuleCacheTest, FindInsertRemoveByKindSiteAndCaseIgnoringName) {
  RuleCache cache;
  const KOVHashedString site("shop.example/", KOVHashedString::kIgnoreCase);
  const KOVHashedString other("other.example/", KOVHashedString::kIgnoreCase);
  RuleRecord found;
  EXPECT_FALSE(cache.find(RuleKind::kPrice, site, KOVString("Sale"), found));

  cache.insert(RuleKind::kPrice, site, KOVString("Sale"), Record("Sale", 2, "item|item"));
  // A second insert of the same name (a request that missed at the same
  // time) leaves the first entry in place.
  cache.insert(RuleKind::kPrice, site, KOVString("SALE"), Record("SALE", 1, "basket"));
  ASSERT_TRUE(cache.find(RuleKind::kPrice, site, KOVString("sale"), found));
  EXPECT_EQ(std::string(found.name.text()), "Sale");
  EXPECT_EQ(found.segmentCount, 2);
  EXPECT_EQ(std::string(found.fields[0].text()), "item|item");

  EXPECT_FALSE(cache.find(RuleKind::kShipping, site, KOVString("Sale"), found));
  EXPECT_FALSE(cache.find(RuleKind::kPrice, other, KOVString("Sale"), found));

  // The caller's copy is its own: changing it does not reach the cache.
  found.fields[0].append("|changed");
  RuleRecord again;
  ASSERT_TRUE(cache.find(RuleKind::kPrice, site, KOVString("Sale"), again));
  EXPECT_EQ(std::string(again.fields[0].text()), "item|item");

  cache.remove(RuleKind::kPrice, other, KOVString("Sale"));
  EXPECT_TRUE(cache.find(RuleKind::kPrice, site, KOVString("Sale"), again));
  cache.remove(RuleKind::kPrice, site, KOVString("sALE"));
  EXPECT_FALSE(cache.find(RuleKind::kPrice, site, KOVString("Sale"), again));
}

// Hosts sharing one database set a maximum age, so a rule edited through
// another host is read again in time.
TEST(RuleCacheTest, EntriesOlderThanTheMaximumAgeAreReadAgain) {
  RuleCache cache;
  const KOVHashedString site("shop.example/", KOVHashedString::kIgnoreCase);
  RuleRecord found;
  cache.insert(RuleKind::kTax, site, KOVString("Vat"), Record("Vat", 1, "item"));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(cache.find(RuleKind::kTax, site, KOVString("Vat"), found));  // never, by default
  cache.setMaxAge(std::chrono::milliseconds(10));
  EXPECT_FALSE(cache.find(RuleKind::kTax, site, KOVString("Vat"), found));
  cache.insert(RuleKind::kTax, site, KOVString("Vat"), Record("Vat", 2, "basket"));
  ASSERT_TRUE(cache.find(RuleKind::kTax, site, KOVString("Vat"), found));
  EXPECT_EQ(found.segmentCount, 2);
}

TEST(RuleCacheTest, RemovingEverywhereReachesEverySiteOfTheKind) {
  RuleCache cache;
  const KOVHashedString shop("shop.example/", KOVHashedString::kIgnoreCase);
  const KOVHashedString owner("admin.example/", KOVHashedString::kIgnoreCase);
  for (const KOVHashedString *site : {&shop, &owner}) {
    cache.insert(RuleKind::kPrice, *site, KOVString("Sale"), Record("Sale", 1, "item"));
    cache.insert(RuleKind::kTax, *site, KOVString("Sale"), Record("Sale", 1, "item"));
  }
  cache.removeEverywhere(RuleKind::kPrice, KOVString("SALE"));
  RuleRecord found;
  EXPECT_FALSE(cache.find(RuleKind::kPrice, shop, KOVString("Sale"), found));
  EXPECT_FALSE(cache.find(RuleKind::kPrice, owner, KOVString("Sale"), found));
  EXPECT_TRUE(cache.find(RuleKind::kTax, shop, KOVString("Sale"), found));
}

TEST(RuleCacheTest, CopyReadBeforeARemovalIsNotKept) {
  RuleCache cache;
  const KOVHashedString site("shop.example/", KOVHashedString::kIgnoreCase);
  // A basket pass missed and read the old row; the editor then saved the
  // rule and removed it before the pass inserted its copy.
  const uint64_t before = cache.generation();
  cache.removeEverywhere(RuleKind::kPrice, KOVString("Sale"));
  EXPECT_FALSE(
      cache.insert(RuleKind::kPrice, site, KOVString("Sale"), Record("Sale", 1, "old"), before));
  RuleRecord found;
  EXPECT_FALSE(cache.find(RuleKind::kPrice, site, KOVString("Sale"), found));
  // The next pass reads the new row and keeps it.
  EXPECT_TRUE(cache.insert(RuleKind::kPrice, site, KOVString("Sale"), Record("Sale", 1, "new"),
                           cache.generation()));
  ASSERT_TRUE(cache.find(RuleKind::kPrice, site, KOVString("Sale"), found));
  EXPECT_EQ(std::string(found.fields[0].text()), "new");
}

TEST(RuleCacheTest, HeldRuleIsNotCachedUntilTheEditorsSessionEnds) {
  RuleCache cache;
  const KOVHashedString site("shop.example/", KOVHashedString::kIgnoreCase);
  KOVRequest editor{};
  KOVRequest other{};
  cache.insert(RuleKind::kPrice, site, KOVString("Sale"), Record("Sale", 1, "old"));
  cache.holdUntilCommitted(&editor, RuleKind::kPrice, KOVString("sale"));
  RuleRecord found;
  EXPECT_FALSE(cache.find(RuleKind::kPrice, site, KOVString("Sale"), found));
  // A pass that read the table while the change was not yet committed.
  const uint64_t during = cache.generation();
  EXPECT_FALSE(
      cache.insert(RuleKind::kPrice, site, KOVString("SALE"), Record("Sale", 1, "old"), during));
  // Another kind of the same name, and another request's release, are free.
  EXPECT_TRUE(cache.insert(RuleKind::kTax, site, KOVString("Sale"), Record("Sale", 1, "t"),
                           cache.generation()));
  cache.releaseHeld(&other);
  EXPECT_FALSE(cache.insert(RuleKind::kPrice, site, KOVString("Sale"), Record("Sale", 1, "old"),
                            cache.generation()));
  // After the editor's session: a copy read during the hold is still too
  // old; one read afterwards is kept.
  cache.releaseHeld(&editor);
  EXPECT_FALSE(
      cache.insert(RuleKind::kPrice, site, KOVString("Sale"), Record("Sale", 1, "old"), during));
  EXPECT_TRUE(cache.insert(RuleKind::kPrice, site, KOVString("Sale"), Record("Sale", 1, "new"),
                           cache.generation()));
  ASSERT_TRUE(cache.find(RuleKind::kPrice, site, KOVString("Sale"), found));
  EXPECT_EQ(std::string(found.fields[0].text()), "new");
}

TEST(RuleCacheTest, NamesAndSitesSharingAHashKeepTheirOwnEntries) {
  // Two rule names with one case-ignoring CRC (found by a birthday search).
  const std::string first = "guszrictzu";
  const std::string second = "kpgfslzdni";
  ASSERT_EQ(KOVHashedString(first.c_str(), KOVHashedString::kIgnoreCase).hash(),
            KOVHashedString(second.c_str(), KOVHashedString::kIgnoreCase).hash());
  RuleCache cache;
  const KOVHashedString site("shop.example/", KOVHashedString::kIgnoreCase);
  cache.insert(RuleKind::kPrice, site, KOVString(first.c_str()), Record(first.c_str(), 1, "A"));
  RuleRecord found;
  EXPECT_FALSE(cache.find(RuleKind::kPrice, site, KOVString(second.c_str()), found));
  cache.insert(RuleKind::kPrice, site, KOVString(second.c_str()), Record(second.c_str(), 1, "B"));
  ASSERT_TRUE(cache.find(RuleKind::kPrice, site, KOVString(second.c_str()), found));
  EXPECT_EQ(std::string(found.fields[0].text()), "B");
  ASSERT_TRUE(cache.find(RuleKind::kPrice, site, KOVString(first.c_str()), found));
  EXPECT_EQ(std::string(found.fields[0].text()), "A");
  // The same holds for site keys.
  const KOVHashedString firstSite(first.c_str(), KOVHashedString::kIgnoreCase);
  const KOVHashedString secondSite(second.c_str(), KOVHashedString::kIgnoreCase);
  ASSERT_EQ(firstSite.hash(), secondSite.hash());
  cache.insert(RuleKind::kTax, firstSite, KOVString("vat"), Record("vat", 1, "item"));
  EXPECT_FALSE(cache.find(RuleKind::kTax, secondSite, KOVString("vat"), found));
}

// One thread's request: its own host request and call context.
struct ThreadRequest {
  ThreadRequest(kovhost::Host &host, const std::string &root) {
    request.siteDomain = "shop.example";
    request.siteRootPath = root;
    context = std::make_unique<kovhost::CallContext>(host, request);
    record = context->record(KOV_REQUEST_TAG);
  }
  ~ThreadRequest() { context->finish(); }
  KOVRequest *get() { return &record; }

  kovhost::HostRequest request;
  std::unique_ptr<kovhost::CallContext> context;
  KOVRequest record{};
};

TEST(RuleCacheTest, ManyRequestThreadsShareTheCache) {
  kovtest::ModuleHarness harness;
  ASSERT_EQ(harness.initializeResult(), 0u);
  RuleCache::shared().clear();

  // Store the rule the way the editors do and load it once.
  {
    ThreadRequest seed(harness.host(), "/");
    KOVDatabase database(seed.get());
    ASSERT_EQ(database.initialize("", "", ""), KOVResult::kOK);
    RuleTables tables;
    KOVOpenRuleTables(seed.get(), tables);
    ASSERT_TRUE(tables.priceOpen);
    ASSERT_EQ(database.createRecord(&tables.price), KOVResult::kOK);
    EXPECT_EQ(database.setText(&tables.price, kFieldName, KOVString("half")), KOVResult::kOK);
    EXPECT_EQ(database.setSigned(&tables.price, kFieldSegmentCount, 1), KOVResult::kOK);
    EXPECT_EQ(database.setText(&tables.price, kFieldScope, KOVString("item")), KOVResult::kOK);
    EXPECT_EQ(database.setText(&tables.price, kFieldStartValue, KOVString("2")), KOVResult::kOK);
    EXPECT_EQ(database.setText(&tables.price, kFieldEndValue, KOVString("0")), KOVResult::kOK);
    EXPECT_EQ(database.setText(&tables.price, kFieldPriceBreak, KOVString("50")), KOVResult::kOK);
    EXPECT_EQ(database.setText(&tables.price, kFieldScale, KOVString("percent")), KOVResult::kOK);
    EXPECT_EQ(database.setText(&tables.price, kFieldStep, KOVString("2")), KOVResult::kOK);
    EXPECT_EQ(database.setText(&tables.price, kFieldScheme, KOVString("quantity")), KOVResult::kOK);
    ASSERT_EQ(database.addRecord(&tables.price), KOVResult::kOK);
    KOVCloseRuleTables(seed.get(), tables);
    EXPECT_EQ(database.terminate(), KOVResult::kOK);
  }

  constexpr int kReaders = 6;
  constexpr int kRounds = 200;
  std::atomic<int> wrong{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;

  // Readers price from the cache without a database session; the rule is
  // loaded from the table by the reloaders below, so a reader may also find
  // it missing for a moment (then it is undefined, which it reports).
  for (int t = 0; t < kReaders; ++t) {
    threads.emplace_back([&] {
      ThreadRequest request(harness.host(), "/");
      const KOVHashedString site = KOVRuleSiteKey(request.get());
      for (int i = 0; i < kRounds; ++i) {
        KOVNumber amount;
        KOVResult code =
            applyPriceRule(request.get(), nullptr, KOVNumber("4"), KOVNumber("1"), KOVNumber("10"),
                           KOVNumber("0"), KOVString("HALF"), site, RuleScope::kItem, amount);
        const std::string text = amount.toText().text();
        if (!(code == KOVResult::kOK && text == "20") &&
            !(code == KOVResult::kUndefinedRule && text == "40")) {
          ++wrong;
        }
      }
    });
  }
  // Reloaders: what the rule editors do after a save, then the next use.
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10; ++i) {
        ThreadRequest request(harness.host(), "/");
        KOVDatabase database(request.get());
        if (database.initialize("", "", "") != KOVResult::kOK) {
          ++wrong;
          continue;
        }
        RuleTables tables;
        KOVOpenRuleTables(request.get(), tables);
        const KOVHashedString site = KOVRuleSiteKey(request.get());
        RuleCache::shared().removeEverywhere(RuleKind::kPrice, KOVString("half"));
        KOVNumber amount;
        KOVResult code = applyPriceRule(request.get(), tables.priceTable(), KOVNumber("3"),
                                        KOVNumber("1"), KOVNumber("10"), KOVNumber("0"),
                                        KOVString("half"), site, RuleScope::kItem, amount);
        if (code != KOVResult::kOK || std::string(amount.toText().text()) != "20") ++wrong;
        KOVCloseRuleTables(request.get(), tables);
        EXPECT_EQ(database.terminate(), KOVResult::kOK);
      }
    });
  }
  // Churn: other sites and names come and go, making and searching groups.
  threads.emplace_back([&] {
    int n = 0;
    while (!stop.load()) {
      const std::string root = "/site" + std::to_string(n % 17) + "/";
      KOVString siteText("shop.example");
      siteText.append(root.c_str());
      const KOVHashedString site(siteText, KOVHashedString::kIgnoreCase);
      const KOVString name(("rule" + std::to_string(n % 5)).c_str());
      RuleCache::shared().insert(RuleKind::kTax, site, name, Record(name.text(), 1, "item"));
      // Only this thread touches these sites: what it put in is there.
      RuleRecord found;
      if (!RuleCache::shared().find(RuleKind::kTax, site, name, found) || found.segmentCount != 1 ||
          found.fields[0] != "item") {
        ++wrong;
      }
      if (n % 3 == 0) RuleCache::shared().remove(RuleKind::kTax, site, name);
      ++n;
    }
  });

  for (size_t i = 0; i + 1 < threads.size(); ++i) threads[i].join();
  stop.store(true);
  threads.back().join();
  EXPECT_EQ(wrong.load(), 0);
  RuleCache::shared().clear();
}

}  // namespace

namespace {

// What an editor's save does: the row changes, and the rule is held out of
// the cache until the session has ended. True when the row was changed.
bool SaveBreak(KOVRequest *request, uint32_t *table, const std::string &value) {
  KOVDatabase database(request);
  bool changed =
      database.clearSelection(table) == KOVResult::kOK &&
      database.selectRecords(table, KOVString("Name='tier'")) == KOVResult::kOK &&
      database.moveFirst(table) == KOVResult::kOK &&
      database.setText(table, kFieldPriceBreak, KOVString(value.c_str())) == KOVResult::kOK &&
      database.updateRecord(table) == KOVResult::kOK;
  RuleCache::shared().holdUntilCommitted(request, RuleKind::kPrice, KOVString("tier"));
  return changed;
}

TEST(RuleCacheTest, LoadsRacingSavesEndWithTheLastSavedDefinition) {
  kovtest::ModuleHarness harness;
  ASSERT_EQ(harness.initializeResult(), 0u);
  RuleCache::shared().clear();
  {
    ThreadRequest seed(harness.host(), "/");
    KOVDatabase database(seed.get());
    ASSERT_EQ(database.initialize("", "", ""), KOVResult::kOK);
    RuleTables tables;
    KOVOpenRuleTables(seed.get(), tables);
    ASSERT_TRUE(tables.priceOpen);
    ASSERT_EQ(database.createRecord(&tables.price), KOVResult::kOK);
    EXPECT_EQ(database.setText(&tables.price, kFieldName, KOVString("tier")), KOVResult::kOK);
    EXPECT_EQ(database.setSigned(&tables.price, kFieldSegmentCount, 1), KOVResult::kOK);
    EXPECT_EQ(database.setText(&tables.price, kFieldPriceBreak, KOVString("0")), KOVResult::kOK);
    ASSERT_EQ(database.addRecord(&tables.price), KOVResult::kOK);
    KOVCloseRuleTables(seed.get(), tables);
    EXPECT_EQ(database.terminate(), KOVResult::kOK);
  }

  constexpr int kSaves = 40;
  std::atomic<bool> saving{true};
  std::vector<std::thread> threads;
  // Basket passes on two sites keep loading the rule while it changes,
  // one request (and database session) per load.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      while (saving.load()) {
        ThreadRequest request(harness.host(), "/site" + std::to_string(t % 2) + "/");
        KOVDatabase database(request.get());
        if (database.initialize("", "", "") != KOVResult::kOK) continue;
        RuleTables tables;
        KOVOpenRuleTables(request.get(), tables);
        RuleRecord record;
        // Only what stays in the cache counts here.
        (void)KOVLoadRule(request.get(), tables.priceTable(), RuleKind::kPrice, KOVString("tier"),
                          KOVRuleSiteKey(request.get()), record);
        KOVCloseRuleTables(request.get(), tables);
        (void)database.terminate();
      }
    });
  }
  // The editor: each save its own request, the hold released after the
  // session ends, as the basket tag does.
  int saved = 0;
  for (int save = 1; save <= kSaves; ++save) {
    ThreadRequest editor(harness.host(), "/");
    KOVDatabase database(editor.get());
    if (database.initialize("", "", "") != KOVResult::kOK) continue;
    RuleTables tables;
    KOVOpenRuleTables(editor.get(), tables);
    if (SaveBreak(editor.get(), &tables.price, std::to_string(save))) saved = save;
    KOVCloseRuleTables(editor.get(), tables);
    (void)database.terminate();
    RuleCache::shared().releaseHeld(editor.get());
  }
  saving.store(false);
  for (std::thread &thread : threads) thread.join();
  ASSERT_GT(saved, 0);

  // Whatever each site holds now is the last save.
  for (const char *root : {"/site0/", "/site1/"}) {
    KOVString text("shop.example");
    text.append(root);
    RuleRecord cached;
    if (RuleCache::shared().find(RuleKind::kPrice,
                                 KOVHashedString(text, KOVHashedString::kIgnoreCase),
                                 KOVString("tier"), cached)) {
      EXPECT_EQ(std::string(cached.fields[kPricePriceBreak].text()), std::to_string(kSaves))
          << root;
    }
  }
  RuleCache::shared().clear();
}

}  // namespace
