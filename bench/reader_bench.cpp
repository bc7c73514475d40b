// The export reader's hot paths: the dialect tokeniser, the cells of a line,
// one transaction line's row, the reference search, the whole load.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fixtures.h"
#include "sheet/buffer.h"
#include "sheet/dialect.h"
#include "sheet/scan.h"
#include "vismaparse/cells.h"
#include "vismaparse/load.h"
#include "vismaparse/pattern.h"

namespace {

// The tokeniser over a whole export. readSheet takes its buffer, so every
// iteration gets a fresh copy (outside the timing).
void readSheetOf(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    state.PauseTiming();
    sheet::Buffer bytes = sheet::bufferOf(text);
    state.ResumeTiming();
    auto sheet = sheet::readSheet(std::move(bytes));
    benchmark::DoNotOptimize(sheet.Value.Lines.size());
    state.PauseTiming();
    sheet = {};
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_ReadSheet(benchmark::State& state) { readSheetOf(state, bench::TenMegabyteExport()); }
BENCHMARK(BM_ReadSheet)->Unit(benchmark::kMillisecond);

void BM_ReadSheetCrlf(benchmark::State& state) { readSheetOf(state, bench::TenMegabyteExportCrlf()); }
BENCHMARK(BM_ReadSheetCrlf)->Unit(benchmark::kMillisecond);

// Splitting every line of the export into its cells, as the rows of the
// selected account are split.
void lineCellsOf(benchmark::State& state) {
  const std::string& text = bench::TenMegabyteExport();
  auto sheet = sheet::readSheet(sheet::bufferOf(text));
  const sheet::Lines lines(sheet.Value);
  std::vector<std::string_view> cells;
  std::string scratch;
  for (auto _ : state) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      lines.cells(i, cells, scratch);
      benchmark::DoNotOptimize(cells.data());
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(lines.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
void BM_LineCells(benchmark::State& state) { lineCellsOf(state); }
BENCHMARK(BM_LineCells)->Unit(benchmark::kMillisecond);

// The two above on each scan path (0 portable, 1 SSE2, 2 AVX2, 3 NEON), to
// weigh the instruction sets against each other; a path the machine does
// not run is skipped.
template <void (*Run)(benchmark::State&)>
void onPath(benchmark::State& state) {
  if (!sheet::scan::usePath(static_cast<sheet::scan::Path>(state.range(0)))) {
    state.SkipWithError("the path is not available here");
    return;
  }
  Run(state);
  sheet::scan::usePath(sheet::scan::availablePaths().back());
}

void readSheetOnPath(benchmark::State& state) { readSheetOf(state, bench::TenMegabyteExport()); }
void BM_ReadSheetOnPath(benchmark::State& state) { onPath<readSheetOnPath>(state); }
BENCHMARK(BM_ReadSheetOnPath)->ArgName("path")->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

void BM_LineCellsOnPath(benchmark::State& state) { onPath<lineCellsOf>(state); }
BENCHMARK(BM_LineCellsOnPath)->ArgName("path")->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// Only the first cell of every line: what every line outside the selected
// account costs after the tokeniser (the account-line test).
void BM_FirstCell(benchmark::State& state) {
  auto sheet = sheet::readSheet(sheet::bufferOf(bench::TenMegabyteExport()));
  const sheet::Lines lines(sheet.Value);
  std::string scratch;
  for (auto _ : state) {
    std::size_t non_empty = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) non_empty += !lines.cell(i, 0, scratch).empty();
    benchmark::DoNotOptimize(non_empty);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(lines.size()));
}
BENCHMARK(BM_FirstCell)->Unit(benchmark::kMillisecond);

// constructLedgerAccountRow over the outlay and settlement lines of one
// 2820 block.
void BM_ConstructLedgerAccountRow(benchmark::State& state) {
  const auto& lines = bench::OutlayLineCells();
  sheet::RawArray<types::Verification> refs;  // one account's flat array
  for (auto _ : state) {
    refs.Resize(0);
    for (const auto& cells : lines) {
      auto row = vismaparse::constructLedgerAccountRow(cells, refs);
      benchmark::DoNotOptimize(row.Value.Debet);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(lines.size()));
}
BENCHMARK(BM_ConstructLedgerAccountRow)->Unit(benchmark::kMicrosecond);

// The reference search over the descriptions of those lines.
void BM_FindReferences(benchmark::State& state) {
  const auto& lines = bench::OutlayLineCells();
  int64_t bytes = 0;
  for (const auto& cells : lines) bytes += static_cast<int64_t>(cells[vismaparse::DESCRIPTION_INDEX].size());
  for (auto _ : state) {
    std::size_t found = 0;
    for (const auto& cells : lines) {
      const std::string_view text = cells[vismaparse::DESCRIPTION_INDEX];
      std::size_t from = 0;
      while (const auto m = vismaparse::findReference(text, from)) {
        ++found;
        from = m->NumberEnd;
      }
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(lines.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
}
BENCHMARK(BM_FindReferences)->Unit(benchmark::kMicrosecond);

// The whole load after the file is read, as `tallyfox outlays` runs it:
// every block checked, only account 2820 built.
void BM_LoadBuffer(benchmark::State& state) {
  const std::string& text = bench::TenMegabyteExport();
  vismaparse::LoadOptions options;
  options.OnlyAccount = 2820;
  for (auto _ : state) {
    auto org = vismaparse::loadBuffer(text, options, {});
    benchmark::DoNotOptimize(org.Value.Accounts.size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_LoadBuffer)->Unit(benchmark::kMillisecond);

}  // namespace
