#include "fixtures.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <utility>

#include "export_gen.h"
#include "sheet/buffer.h"
#include "sheet/dialect.h"
#include "vismaparse/blocks.h"
#include "vismaparse/load.h"

namespace bench {
namespace {

constexpr int64_t kOutlayAccount = 2820;

// The loaded outlay accounts of `text`. The Organization owns the bytes
// its rows view, so it is kept for the whole program.
const types::Organization& loadOutlays(const std::string& text) {
  static std::deque<types::Organization> kept;
  vismaparse::LoadOptions options;
  options.OnlyAccount = kOutlayAccount;
  auto org = vismaparse::loadBuffer(text, options, {});
  if (!org.ok() || org.Value.Accounts.empty()) {
    std::fprintf(stderr, "bench: the synthetic export does not load: %s\n",
                 org.ok() ? "no account 2820" : org.Error->Message.c_str());
    std::abort();
  }
  return kept.emplace_back(std::move(org.Value));
}

}  // namespace

const std::string& TenMegabyteExport() {
  static const std::string text = ExportText(ExportOptions{});
  return text;
}

const std::string& TenMegabyteExportCrlf() {
  static const std::string text = [] {
    ExportOptions o;
    o.Crlf = true;
    return ExportText(o);
  }();
  return text;
}

const std::vector<std::vector<std::string_view>>& OutlayLineCells() {
  // Owns the cell texts: views from the reader hold only until its scratch
  // space is reused by the next line.
  static const std::vector<std::vector<std::string>> owned = [] {
    auto read = sheet::readSheet(sheet::bufferOf(TenMegabyteExport()));
    if (!read.ok()) std::abort();
    const sheet::Sheet sheet = std::move(read.Value);
    std::vector<std::vector<std::string>> out;
    const sheet::Lines body = vismaparse::trimHeaders(sheet::Lines(sheet));
    std::string scratch;
    std::vector<std::string_view> cells;
    for (const vismaparse::accountRange& r : vismaparse::accountRanges(body)) {
      const auto low = static_cast<std::size_t>(r.Low);
      if (!body.cell(low, 0, scratch).starts_with("2820 ")) continue;
      for (auto i = low + 2; i < static_cast<std::size_t>(r.High); ++i) {
        body.cells(i, cells, scratch);
        out.emplace_back(cells.begin(), cells.end());
      }
      break;
    }
    if (out.empty()) std::abort();
    return out;
  }();
  static const std::vector<std::vector<std::string_view>> views = [] {
    std::vector<std::vector<std::string_view>> v;
    v.reserve(owned.size());
    for (const auto& line : owned) v.emplace_back(line.begin(), line.end());
    return v;
  }();
  return views;
}

namespace {

// The rows of `accounts` in order, as one account, up to `most` of them: a
// row's unit is an index among its own account's units, so each is added
// again with its texts, into the one account's.
void addRowsOf(const std::vector<types::LedgerAccount>& accounts, types::LedgerAccount& all, std::size_t most) {
  for (const types::LedgerAccount& account : accounts) {
    for (const types::LedgerAccountRow& row : account.Rows) {
      if (all.Rows.size() == most) return;
      all.AddRow(row, row.Description(), row.Project(), account.Unit(row), row.LinkedVerifications());
    }
  }
}

}  // namespace

const types::LedgerAccount& OutlayRows() {
  static const types::LedgerAccount all = [] {
    ExportOptions o;
    o.Size = 40000000;
    o.OutlayPercent = 50;
    types::LedgerAccount rows;
    rows.Name = "Kortfristiga skulder till anställda";
    rows.AccountNumber = kOutlayAccount;
    addRowsOf(loadOutlays(ExportText(o)).Accounts, rows, SIZE_MAX);
    return rows;
  }();
  return all;
}

const types::LedgerAccount& OutlayAccount() { return loadOutlays(TenMegabyteExport()).Accounts.front(); }

const types::LedgerAccount& MillionLineAccount() {
  static const types::LedgerAccount account = [] {
    constexpr std::size_t kLines = std::size_t{1} << 20;
    ExportOptions o;
    o.Size = 110000000;
    o.OutlayPercent = 100;
    static const std::string text = ExportText(o);
    types::LedgerAccount all;
    all.Name = "Kortfristiga skulder till anställda";
    all.AccountNumber = kOutlayAccount;
    all.Rows.reserve(kLines);
    addRowsOf(loadOutlays(text).Accounts, all, kLines);
    if (all.Rows.size() == kLines) return all;
    std::fprintf(stderr, "bench: the synthetic export has fewer than %zu outlay lines\n", kLines);
    std::abort();
  }();
  return account;
}

}  // namespace bench
