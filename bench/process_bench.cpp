// Grouping by unit and netting, on the outlay account of the synthetic
// export.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <string>

#include "fixtures.h"
#include "process/process.h"

namespace {

// The first `n` outlay rows as one account.
types::LedgerAccount firstRows(int64_t n) {
  const types::LedgerAccount& all = bench::OutlayRows();
  const types::LedgerAccountRows& rows = all.Rows;
  types::LedgerAccount account;
  account.Name = all.Name;
  account.AccountNumber = all.AccountNumber;
  account.Texts = all.Texts;  // the rows' texts and units
  const auto take = static_cast<std::size_t>(n) < rows.size() ? static_cast<std::size_t>(n) : rows.size();
  account.Rows.append(rows.begin(), rows.begin() + take);
  return account;
}

void BM_PerOrgUnit(benchmark::State& state) {
  const types::LedgerAccount account = firstRows(state.range(0));
  for (auto _ : state) {
    auto units = process::PerOrgUnit(account);
    benchmark::DoNotOptimize(units.size());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(account.Rows.size()));
  state.SetComplexityN(static_cast<int64_t>(account.Rows.size()));
}
BENCHMARK(BM_PerOrgUnit)->RangeMultiplier(4)->Range(1 << 10, 1 << 18)->Complexity()->Unit(benchmark::kMillisecond);

// Netting one account that holds every unit's lines: the cost per line as
// the tables grow.
void BM_ValidateOutlays(benchmark::State& state) {
  const types::LedgerAccount account = firstRows(state.range(0));
  for (auto _ : state) {
    auto v = process::ValidateOutlays(account);
    benchmark::DoNotOptimize(v.Faults.size());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(account.Rows.size()));
  state.SetComplexityN(static_cast<int64_t>(account.Rows.size()));
}
BENCHMARK(BM_ValidateOutlays)->RangeMultiplier(4)->Range(1 << 10, 1 << 18)->Complexity()->Unit(benchmark::kMillisecond);

// Netting alone on a million lines of one unit: the cost per line when
// the lines' fields no longer fit in the caches.
void BM_ValidateOutlaysMillionLines(benchmark::State& state) {
  const types::LedgerAccount& account = bench::MillionLineAccount();
  for (auto _ : state) {
    auto v = process::ValidateOutlays(account);
    benchmark::DoNotOptimize(v.Faults.size());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(account.Rows.size()));
}
BENCHMARK(BM_ValidateOutlaysMillionLines)->Unit(benchmark::kMillisecond);

// What the report does with one 2820 block: group, then net every unit.
void BM_GroupAndNetBlock(benchmark::State& state) {
  const types::LedgerAccount& account = bench::OutlayAccount();
  for (auto _ : state) {
    std::size_t faults = 0;
    for (const auto& [unit, per_unit] : process::PerOrgUnit(account)) {
      faults += process::ValidateOutlays(per_unit).Faults.size();
    }
    benchmark::DoNotOptimize(faults);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(account.Rows.size()));
}
BENCHMARK(BM_GroupAndNetBlock)->Unit(benchmark::kMillisecond);

}  // namespace
