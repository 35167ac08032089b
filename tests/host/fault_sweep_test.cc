// Every kind of request the module serves, run again and again with one
// host service call failing (the k-th, for every k, once and from then on)
// and with one allocation refused (the k-th, for every k): no crash and no
// leak (run under AddressSanitizer too), no half-done change to the shop's
// tables (stock lowered and the basket kept, or part of a configuration),
// and a request that fails says so with a non-zero result and, where the
// host still takes one, an error page.
//
// The ordinary run sweeps a spread of the k; KOV_FULL_FAULT_SWEEP=1 sweeps
// every one and prints the figures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "checkout/checkout_fixture.h"
#include "core/host_allocator.h"
#include "kov/module.h"
#include "shop/buy_me_payload.h"
#include "support/database_inspection.h"

namespace {

using checkouttest::FullForm;
using kovhost::NameValueList;
using kovtest::ModuleHarness;
using kovtest::RunResult;

const NameValueList kMail = {
    {"to", "orders@shop.example"}, {"from", "web@shop.example"}, {"mailServer", "127.0.0.1:2525"}};
constexpr char kTemplate[] = "&kovDBFieldProductID; x&kovDBFieldQuantity; &kovSBItemPriceTotal;";

// What may change in the shop's tables, read after a run.
struct ShopState {
  size_t basketLines = 0;
  std::vector<std::string> stock;  // by product
  size_t configurationRows = 0;    // the generation row is none
  size_t regionProperties = 0;
  // Not compared: every configuration row, and the generation, whose text
  // is new on every change.
  std::string configurations;
  std::string generation;

  bool operator==(const ShopState &other) const {
    return basketLines == other.basketLines && stock == other.stock &&
           configurationRows == other.configurationRows &&
           regionProperties == other.regionProperties;
  }
};

std::string Describe(const ShopState &state) {
  std::string stock;
  for (const std::string &units : state.stock) stock += (stock.empty() ? "" : "/") + units;
  return "lines " + std::to_string(state.basketLines) + ", stock " + stock +
         ", configuration rows " + std::to_string(state.configurationRows) + ", region " +
         std::to_string(state.regionProperties);
}

// Which states a run may leave: the one before it or the one a run without
// faults leaves, nothing between.
bool WholeOrNothing(const ShopState &before, const ShopState &clean, const ShopState &after,
                    uint32_t, const std::vector<uint32_t> &) {
  return after == before || after == clean;
}

// The send-order list also skips the stock of a line whose product row or
// stock field the host cannot give (a line of a product without stock
// keeping), and the order still ends the basket. What never happens is
// stock lowered with the basket kept, or one product lowered and not
// another.
// The send-order list also skips the stock of a line whose product row or
// stock field the host cannot give in the check (as for a line of a product
// without stock keeping), and the order still ends the basket. What never
// happens is stock lowered with the basket kept, part of the basket ended,
// or a stock set to anything but what it was or what the order leaves.
bool OrderWholeOrNothing(const ShopState &before, const ShopState &clean, const ShopState &after,
                         uint32_t code, const std::vector<uint32_t> &failed) {
  // A failing move to the next line reads as the end of the basket: the
  // order is the lines before it, and only they are ended.
  if (failed == std::vector<uint32_t>{KOV_DB_MOVE_NEXT} && code == 0) return true;
  if (after.basketLines != before.basketLines && after.basketLines != clean.basketLines) {
    return false;
  }
  const bool basketKept = after.basketLines == before.basketLines;
  if (after.stock == before.stock) return basketKept || code == 0;
  if (basketKept) return false;
  for (size_t i = 0; i < after.stock.size(); ++i) {
    if (after.stock[i] != before.stock[i] && after.stock[i] != clean.stock[i]) return false;
  }
  return code == 0;
}

// Region properties are stored one by one, and a host keeps no session
// for them: a run that stored only some must say that it failed. (A box the
// host could not give reads as not ticked, as the browser posts no field for
// one.)
bool WholeOrFailed(const ShopState &before, const ShopState &clean, const ShopState &after,
                   uint32_t code, const std::vector<uint32_t> &failed) {
  const bool onlyBoxesUnread = std::all_of(failed.begin(), failed.end(), [](uint32_t selector) {
    return selector == KOV_PAGE_GET_FORM_ARGUMENT;
  });
  return after == before || after == clean || code != 0 || onlyBoxesUnread;
}

std::string Selectors(const std::vector<uint32_t> &selectors) {
  std::string text;
  for (uint32_t selector : selectors) {
    for (int shift = 24; shift >= 0; shift -= 8) text += static_cast<char>(selector >> shift);
    text += ' ';
  }
  return text;
}

struct RequestKind {
  std::string name;
  ModuleHarness *host;  // whose service calls are failed
  std::function<RunResult()> run;
  std::function<bool(const ShopState &, const ShopState &, const ShopState &, uint32_t,
                     const std::vector<uint32_t> &)>
      allowed = WholeOrNothing;
};

struct SweepFigures {
  uint64_t runs = 0;
  uint64_t callsFailed = 0;
  uint64_t allocationsRefused = 0;
};

bool FullSweep() {
  const char *full = std::getenv("KOV_FULL_FAULT_SWEEP");
  return full != nullptr && *full != '\0' && *full != '0';
}

// The k to try out of 1..n: all of them in a full sweep, else the first
// few, the last few and an even spread between.
std::vector<uint64_t> Points(uint64_t n, uint64_t spread) {
  std::vector<uint64_t> points;
  if (const char *only = std::getenv("KOV_FAULT_SWEEP_POINT")) return {std::stoull(only)};
  for (uint64_t k = 1; k <= n; ++k) {
    if (FullSweep() || k <= 8 || k + 8 > n || k % std::max<uint64_t>(1, n / spread) == 0) {
      points.push_back(k);
    }
  }
  return points;
}

class FaultSweep : public checkouttest::CheckoutTest {
 protected:
  FaultSweep() {
    // The checkout asks for the stock check; two products whose stock the
    // send-order list lowers, and one without.
    resetConfiguration({{7067, "Yes"}, {7068, "out-of-stock.html"}});
    std::string error;
    EXPECT_TRUE(kovtest::CreatePlainTable(*basket.database(), "Products",
                                          {{"Code", "text"}, {"Stock", "integer"}}, &error))
        << error;
    basket.execute("INSERT INTO \"Products\" (\"Code\", \"Stock\") VALUES ('P1', 50), ('P4', 30)");
    addToBasket({{stocked("P1"), "2"}, {shoptest::offer("P2", "5"), "1"}, {stocked("P4"), "3"}});
    const char *tables[] = {"__KOVDB__SB_Data__", "__KOVDB__SB_Configs__", "Products"};
    for (const char *table : tables) {
      basket.execute(std::string("CREATE TABLE \"saved_") + table + "\" AS SELECT * FROM \"" +
                     table + "\"");
    }
    kinds_ = {
        {"kovBuyMe", &basket,
         [this] {
           return basket.runTag("kovBuyMe", {{"productID", "P9"}, {"price", "5"}, {"name", "N"}});
         }},
        {"kovShoppingBasket", &basket,
         [this, offer = shoptest::offer("P3", "7")] {
           return basket.runTag("kovShoppingBasket", {{"handle", "Main"}}, kTemplate,
                                {{offer, "1"}});
         }},
        {"kovShoppingBasket mode admin", &basket,
         [this] {
           return basket.runTag(
               "kovShoppingBasket", {{"mode", "admin"}}, "",
               {{"kovShoppingBasket_SBHandle", "Sweep"}, {"1kovShoppingBasketAction=SOTTMP", "x"}});
         }},
        {"kovCollectUserInfo", &checkout, [this] { return tag("kovCollectUserInfo", {}); }},
        {"kovConfirmOrder", &checkout,
         [this] { return tag("kovConfirmOrder", FullForm(), {}, kTemplate); }},
        // Once the basket server has ended the order, what fails on the
        // checkout's side cannot bring the basket back.
        {"kovSendOrder", &checkout, [this] { return tag("kovSendOrder", FullForm(), kMail); }},
        {"ShoppingBasketConfigs", &basket,
         [this] {
           return basket.runAction("ShoppingBasketConfigs", {{"handle", "Main"}});
         }},
        {"SBBuildConfirmOrderProductList", &basket,
         [this] {
           return basket.runAction("SBBuildConfirmOrderProductList",
                                   {{"kovToken", checkouttest::kToken}}, {{"template", kTemplate}});
         }},
        {"SBBuildSendOrderProductList", &basket,
         [this] {
           return basket.runAction("SBBuildSendOrderProductList",
                                   {{"kovToken", checkouttest::kToken}, {"doInventory", "yes"}},
                                   {{"template", kTemplate}});
         },
         OrderWholeOrNothing},
        {"region editor get", &basket,
         [this] {
           kovhost::HostRequest request = basket.page();
           return basket.run(KOV_REQUEST_GET_REGION_PROPERTIES, request);
         }},
        {"region editor set", &basket,
         [this] {
           kovhost::HostRequest request = basket.page();
           request.formArguments = {{"kovBuyMe", "yes"}, {"kovShoppingBasket", "yes"}};
           return basket.run(KOV_REQUEST_SET_REGION_PROPERTIES, request);
         },
         WholeOrFailed},
    };
  }

  ~FaultSweep() override {
    kovhost::SetHostAllocatorRefusing(false);
    basket.host().faults().clear();
    checkout.host().faults().clear();
  }

  static std::string stocked(const std::string &productID) {
    return shoptest::offer({{KOVBuyMePayload::kProductID, productID},
                            {KOVBuyMePayload::kPrice, "10"},
                            {KOVBuyMePayload::kProductDB, "Products"},
                            {KOVBuyMePayload::kInventoryFieldName, "Stock"},
                            {KOVBuyMePayload::kProductIDFieldName, "Code"}});
  }

  // The tables as they were after the set-up.
  void restore() {
    for (const char *table : {"__KOVDB__SB_Data__", "__KOVDB__SB_Configs__", "Products"}) {
      basket.execute(std::string("DELETE FROM \"") + table + "\"; INSERT INTO \"" + table +
                     "\" SELECT * FROM \"saved_" + table + "\"");
    }
    EXPECT_TRUE(basket.host().regionStore()->remove("", "kovBuyMe"));
    for (const char *tag : {"kovBuyMe", "kovShoppingBasket", "kovCollectUserInfo",
                            "kovConfirmOrder", "kovSendOrder"}) {
      EXPECT_TRUE(basket.host().regionStore()->remove("", tag));
    }
  }

  ShopState state() {
    ShopState now;
    now.basketLines = basketLines();
    for (const auto &row : basket.query("SELECT \"Stock\" FROM \"Products\" ORDER BY \"Code\"")) {
      now.stock.push_back(row[0] ? *row[0] : "(none)");
    }
    for (const auto &row :
         basket.query("SELECT \"Name\", \"SB Handle\", \"Value\" FROM \"__KOVDB__SB_Configs__\" "
                      "ORDER BY \"KOVIDFIELD\"")) {
      const std::string text = row[1].value_or("") + "=" + row[2].value_or("") + ";";
      if (row[0].value_or("") == "6999") {
        now.generation += text;
      } else {
        ++now.configurationRows;
        now.configurations += row[0].value_or("") + ":" + text;
      }
    }
    for (const char *tag : {"kovBuyMe", "kovShoppingBasket", "kovCollectUserInfo",
                            "kovConfirmOrder", "kovSendOrder"}) {
      now.regionProperties += basket.host().regionStore()->get("", tag).has_value();
    }
    return now;
  }

  // One run of the kind with the faults `arm` set; checks what every run
  // must hold against the states before and after a run without faults.
  void check(const RequestKind &kind, const ShopState &before, const ShopState &clean,
             const std::string &fault, const std::function<void()> &arm, bool refusesMemory) {
    restore();
    const int64_t liveBefore = kovhost::HostAllocatorLiveBlocks();
    arm();
    RunResult run = kind.run();
    kovhost::SetHostAllocatorRefusing(false);
    const std::vector<uint32_t> failed = kind.host->host().faults().failedSelectors();
    kind.host->host().faults().clear();
    const std::string where = kind.name + " with " + fault;

    EXPECT_EQ(kovhost::HostAllocatorLiveBlocks(), liveBefore) << where << ": blocks leaked";
    const ShopState after = state();
    EXPECT_TRUE(kind.allowed(before, clean, after, run.code, failed))
        << where << ": a change left half done: " << Describe(after) << " (before "
        << Describe(before) << ", without the fault " << Describe(clean) << "), result " << std::hex
        << run.code << ", failed calls " << Selectors(failed);
    // Hosts keep copies of a configuration while its generation holds.
    if (after.configurations != before.configurations) {
      EXPECT_NE(after.generation, before.generation)
          << where << ": a configuration changed and its generation did not";
    }
    const bool errorPageRefused =
        std::find(failed.begin(), failed.end(), KOV_PAGE_SHOW_ERROR) != failed.end();
    if (run.code != 0 && !errorPageRefused && !refusesMemory) {
      EXPECT_FALSE(run.errorPages.empty())
          << where << ": failed with " << std::hex << run.code << " and no error page";
    }
    ++figures_.runs;
  }

  void sweep(const RequestKind &kind) {
    const char *only = std::getenv("KOV_FAULT_SWEEP_KIND");
    if (only != nullptr && kind.name != only) return;
    restore();
    kovhost::FaultPlan &faults = kind.host->host().faults();
    faults.clear();
    faults.enableCallCounting();
    const ShopState before = state();
    const uint64_t allocationsBefore = kovhost::HostAllocationCount();
    RunResult plain = kind.run();
    const uint64_t calls = faults.totalCalls();
    const uint64_t allocations = kovhost::HostAllocationCount() - allocationsBefore;
    faults.clear();
    ASSERT_EQ(plain.code, 0u) << kind.name << ": "
                              << (plain.errorPages.empty() ? "" : plain.errorPages[0].message);
    const ShopState clean = state();
    const bool writes = kind.name == "kovShoppingBasket" || kind.name == "kovSendOrder" ||
                        kind.name.find("admin") != std::string::npos ||
                        kind.name.find("SendOrder") != std::string::npos ||
                        kind.name == "region editor set";
    // What the sweep guards must be there to guard.
    EXPECT_EQ(writes, !(clean == before)) << kind.name << ": " << Describe(clean);

    for (uint64_t k : Points(calls, 40)) {
      for (bool persistent : {false, true}) {
        const std::string fault = (persistent ? "every call from call " : "call ") +
                                  std::to_string(k) + " of " + std::to_string(calls) + " failing";
        check(
            kind, before, clean, fault, [&] { faults.failNthCall(k, persistent); }, false);
        ++figures_.callsFailed;
      }
    }
    for (uint64_t k : Points(allocations, 40)) {
      const std::string fault =
          "allocation " + std::to_string(k) + " of " + std::to_string(allocations) + " refused";
      check(
          kind, before, clean, fault, [k] { kovhost::RefuseOneHostAllocationAfter(k - 1); }, true);
      ++figures_.allocationsRefused;
    }
    if (FullSweep()) {
      std::printf("%-32s %5llu calls %6llu allocations\n", kind.name.c_str(),
                  static_cast<unsigned long long>(calls),
                  static_cast<unsigned long long>(allocations));
    }
  }

  std::vector<RequestKind> kinds_;
  SweepFigures figures_;
};

TEST_F(FaultSweep, EveryRequestKindSurvivesEveryFailingCallAndAllocation) {
  for (const RequestKind &kind : kinds_) sweep(kind);
  if (FullSweep()) {
    std::printf(
        "%zu request kinds, %llu runs: %llu with a failing call, %llu with a refused "
        "allocation\n",
        kinds_.size(), static_cast<unsigned long long>(figures_.runs),
        static_cast<unsigned long long>(figures_.callsFailed),
        static_cast<unsigned long long>(figures_.allocationsRefused));
  }
}

}  // namespace
