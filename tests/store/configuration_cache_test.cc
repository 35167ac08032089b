// The configuration cache: a basket page's configuration comes from the
// process's copy while the table's generation is the one it was read under,
// and is read afresh once another host's change (rows and generation in one
// commit) is seen, or an editor's own change is committed.
#include "store/configuration_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "foundation/memory/allocator.h"
#include "store/basket_configuration.h"
#include "store/basket_tables.h"
#include "store/configuration_store.h"
#include "store_probe.h"

namespace {

using storetest::kov;
using storetest::RunInSession;
using storetest::str;

class ConfigurationCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KOVConfigurationCache::shared().clear();
    // The first basket-page load defines the table.
    (void)description();
    harness_.execute(
        "INSERT INTO \"__KOVDB__SB_Configs__\" (\"SB Handle\", \"Name\", \"Value\") VALUES "
        "('Main', 7000, 'Main'), ('Main', 7002, 'first')");
  }
  void TearDown() override { KOVConfigurationCache::shared().clear(); }

  // The description a basket page of the Main configuration reads.
  std::string description() {
    std::string text = "unread";
    kovtest::RunResult run = RunInSession(harness_, [&](KOVRequest *request) {
      BasketConfiguration configuration;
      KOVResult result = LoadConfiguration(request, kov("Main"), configuration);
      text = str(configuration.description);
      return result;
    });
    EXPECT_EQ(run.code, 0u);
    return text;
  }

  void setRow(const std::string &value) {
    harness_.execute("UPDATE \"__KOVDB__SB_Configs__\" SET \"Value\" = ?1 WHERE \"Name\" = 7002",
                     {value});
  }
  void setGeneration(const std::string &generation) {
    harness_.execute("DELETE FROM \"__KOVDB__SB_Configs__\" WHERE \"Name\" = 6999");
    harness_.execute(
        "INSERT INTO \"__KOVDB__SB_Configs__\" (\"SB Handle\", \"Name\", \"Value\") "
        "VALUES ('', 6999, ?1)",
        {generation});
  }

  kovtest::ModuleHarness harness_;
};

TEST_F(ConfigurationCacheTest, AKeptCopyServesUntilTheGenerationChanges) {
  setGeneration("g1");
  EXPECT_EQ(description(), "first");
  EXPECT_EQ(KOVConfigurationCache::shared().size(), 1u);
  // Another host's change reaches the table only with a new generation; the
  // row alone is not seen while the copy of g1 is kept.
  setRow("second");
  EXPECT_EQ(description(), "first");
  setGeneration("g2");
  EXPECT_EQ(description(), "second");
  // Back to a generation seen before: its copy is the one read under it.
  setGeneration("g1");
  EXPECT_EQ(description(), "first");
}

TEST_F(ConfigurationCacheTest, WithoutAGenerationEveryPageReadsTheRows) {
  EXPECT_EQ(description(), "first");
  setRow("second");
  EXPECT_EQ(description(), "second");
  EXPECT_EQ(KOVConfigurationCache::shared().size(), 0u);
}

// The editor's session changes the generation with the row; what it reads
// before its commit is never kept, and after the commit every page sees the
// change.
TEST_F(ConfigurationCacheTest, AnEditorsChangeIsSeenOnceCommittedAndNotKeptBefore) {
  setGeneration("g1");
  EXPECT_EQ(description(), "first");
  std::string readInSession;
  size_t keptBeforeCommit = 0;
  // As the basket tag's handler runs the screens, in a session of its own;
  // its end lets go of what the session held.
  kovtest::RunResult edit = storetest::RunInRequest(harness_, [&](KOVRequest *request) {
    KOVResult result = KOVBeginDatabaseSession(request, KOVDatabaseLogin());
    if (result != KOVResult::kOK) return result;
    uint32_t table = 0;
    result = KOVOpenTable(request, KOVTable::kConfigs, &table);
    if (result == KOVResult::kOK) {
      result = StoreConfigurationField(request, &table, kov("Main"), 7002, kov("edited"));
      KOVCloseTable(request, &table);
    }
    BasketConfiguration configuration;
    if (result == KOVResult::kOK) result = LoadConfiguration(request, kov("Main"), configuration);
    readInSession = str(configuration.description);
    keptBeforeCommit = KOVConfigurationCache::shared().size();
    KOVEndDatabaseSession(request);
    return result;
  });
  ASSERT_EQ(edit.code, 0u);
  EXPECT_EQ(readInSession, "edited");
  EXPECT_EQ(keptBeforeCommit, 1u);  // g1's copy alone
  const auto generation =
      harness_.query("SELECT \"Value\" FROM \"__KOVDB__SB_Configs__\" WHERE \"Name\" = 6999");
  ASSERT_EQ(generation.size(), 1u);
  EXPECT_EQ(generation[0][0].value_or("").size(), 32u);  // a new random generation
  EXPECT_EQ(description(), "edited");
  EXPECT_EQ(KOVConfigurationCache::shared().size(), 2u);  // g1's and the new one's
}

// Copies of different generations and handles side by side on many
// threads, generations held and let go: every find gives the rows of its
// own generation.
TEST(ConfigurationCacheThreads, FindsOnlyWhatWasKeptUnderTheSameGeneration) {
  KOVConfigurationCache cache;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&cache, &wrong, t] {
      for (int i = 0; i < 400; ++i) {
        const std::string generation = "g" + std::to_string(i % 9);
        const KOVString gen(generation.c_str());
        const KOVString handle(t % 2 == 0 ? "Main" : "Other");
        KOVConfigurationRows rows;
        rows.emplace_back(7002, KOVString((generation + "|" + str(handle)).c_str()));
        if (i % 5 == 0) {
          KOVRequest editor{};
          cache.hold(&editor, gen);
          cache.noteWritten(&editor);
          if (cache.insert(nullptr, gen, handle, rows) ||
              cache.insert(&editor, KOVString("x"), handle, rows)) {
            ++wrong;  // a held generation, or a holder, was kept
          }
          cache.releaseHeld(&editor);
        } else {
          (void)cache.insert(nullptr, gen, handle, rows);
        }
        std::shared_ptr<const KOVConfigurationRows> found = cache.find(gen, handle);
        if (found != nullptr &&
            (found->size() != 1 || str((*found)[0].second) != generation + "|" + str(handle))) {
          ++wrong;
        }
      }
    });
  }
  for (std::thread &thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_LE(cache.size(), KOVConfigurationCache::kMaxEntries);
}

}  // namespace
