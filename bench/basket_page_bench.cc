// One basket page (kovShoppingBasket with the default template) through
// ProcessKOVRequest and the test host, for baskets of 1, 10, 100 and 1000
// lines, each line priced by its own price, shipping and tax rule.
//
// The per_line counter is the time per basket line; it should stay flat as
// the basket grows (a page must not cost more per line for a long basket).
#include <benchmark/benchmark.h>

#include <string>

#include "core/host_allocator.h"
#include "kov/module.h"
#include "support/module_harness.h"

namespace {

constexpr char kToken[] = "BENCHVISITOR";

kovtest::RunResult showBasket(kovtest::ModuleHarness &harness) {
  kovhost::HostRequest request = harness.page();
  request.tagName = "kovShoppingBasket";
  request.tagParameters = {{"handle", "bench"}};
  return harness.run(KOV_REQUEST_TAG, request);
}

void seedRules(kovtest::ModuleHarness &harness) {
  harness.execute(
      "INSERT INTO \"__KOVDB__SB_Price_Rules__\" (\"Name\", \"SegmentCount\", \"Scope\", "
      "\"StartValue\", \"EndValue\", \"PriceBreak\", \"Scale\", \"Step\", \"Scheme\") VALUES "
      "('benchPrice', 2, 'item|item', '2|10', '9|0', '10|15', 'percent|percent', '2|0', "
      "'quantity|quantity')");
  harness.execute(
      "INSERT INTO \"__KOVDB__SB_Ship_Rules__\" (\"Name\", \"BaseCharge\", \"BaseChargeScale\", "
      "\"SegmentCount\", \"Scope\", \"ItemBaseCharge\", \"ItemBaseChargeScale\", "
      "\"StartValue\", \"EndValue\", \"Charge\", \"Scale\", \"Step\", \"Scheme\") VALUES "
      "('benchShip', '1', 'dollars', 1, 'item', '0.5', 'dollars', '0', '0', '5', 'percent', "
      "'0', 'dollar amount')");
  harness.execute(
      "INSERT INTO \"__KOVDB__SB_Tax_Rules__\" (\"Name\", \"SegmentCount\", \"Scope\", "
      "\"Percent\", \"Location\", \"NextRule\") VALUES "
      "('benchTax', 1, 'item', '8.25', '*', '')");
}

void seedLines(kovtest::ModuleHarness &harness, int count) {
  std::string insert =
      "INSERT INTO \"__KOVDB__SB_Data__\" (\"Token\", \"UniqueID\", \"Quantity\", "
      "\"QuantityMultiplier\", \"ProductID\", \"Name\", \"Description\", \"Price\", "
      "\"Shipping\", \"Weight\", \"TaxRule\", \"PriceRule\", \"ShippingRule\") VALUES ";
  for (int i = 0; i < count; ++i) {
    std::string n = std::to_string(i);
    if (i != 0) insert += ", ";
    insert += "('" + std::string(kToken) + "', '2460000.5." + n + "', '3', '1', 'P" + n +
              "', 'Product " + n + "', 'Description of product " + n +
              "', '9.99', '0.5', '1.25', 'benchTax', 'benchPrice', 'benchShip')";
  }
  harness.execute(insert);
}

// The timed page, in a function of its own so that a profiler can collect
// it alone (valgrind --tool=callgrind --collect-atstart=no
// --toggle-collect='*timedPage*').
[[gnu::noinline]] void timedPage(kovtest::ModuleHarness &harness) {
  kovtest::RunResult shown = showBasket(harness);
  benchmark::DoNotOptimize(shown.output.data());
}

// A configuration whose option screens have all been saved once: one row for
// every field, as a shop in use has.
void seedConfiguration(kovtest::ModuleHarness &harness) {
  std::string insert =
      "INSERT INTO \"__KOVDB__SB_Configs__\" (\"SB Handle\", \"Name\", \"Value\") VALUES "
      "('bench', 7000, 'bench'), ('bench', 7001, 'Both'), ('bench', 7012, 'Automatic')";
  for (int number = 7002; number <= 7073; ++number) {
    if (number == 7012) continue;
    insert += ", ('bench', " + std::to_string(number) + ", '" +
              (number == 7002 ? std::string("Bench shop") : std::string()) + "')";
  }
  harness.execute(insert);
}

void runBasketPage(benchmark::State &state, bool configured) {
  const int lines = static_cast<int>(state.range(0));
  kovtest::ModuleHarness harness;
  harness.page().pageArguments = {{"kovToken", kToken}};
  showBasket(harness);  // defines the tables
  seedRules(harness);
  seedLines(harness, lines);
  if (configured) seedConfiguration(harness);
  kovtest::RunResult first = showBasket(harness);
  if (first.code != 0 || first.pageVariables.size() != 3) {
    state.SkipWithError("the basket page failed");
    return;
  }
  const uint64_t allocationsBefore = kovhost::HostAllocationCount();
  for (auto _ : state) timedPage(harness);
  // The module's allocations (all of them go through the host) per page.
  state.counters["allocations"] =
      static_cast<double>(kovhost::HostAllocationCount() - allocationsBefore) /
      static_cast<double>(state.iterations());
  state.counters["per_line"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * lines,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["output_bytes"] = static_cast<double>(first.output.size());
}

void BM_BasketPage(benchmark::State &state) { runBasketPage(state, false); }

// The same page for a shop with all 74 configuration rows.
void BM_BasketPageSavedConfiguration(benchmark::State &state) { runBasketPage(state, true); }

BENCHMARK(BM_BasketPage)->Arg(1)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BasketPageSavedConfiguration)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
