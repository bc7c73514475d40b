#include "fixtures.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "export_gen.h"
#include "vismaparse/blocks.h"
#include "vismaparse/buffer.h"
#include "vismaparse/dialect.h"
#include "vismaparse/load.h"

namespace bench {
namespace {

constexpr int64_t kOutlayAccount = 2820;

types::Organization loadOutlays(const std::string& text) {
  vismaparse::LoadOptions options;
  options.only_account = kOutlayAccount;
  auto org = vismaparse::loadBuffer(vismaparse::bufferOf(text), options, [](const base::Error&) {});
  if (!org.ok() || org.value.Accounts.empty()) {
    std::fprintf(stderr, "bench: the synthetic export does not load: %s\n",
                 org.ok() ? "no account 2820" : org.error->message.c_str());
    std::abort();
  }
  return std::move(org.value);
}

}  // namespace

const std::string& TenMegabyteExport() {
  static const std::string text = ExportText(ExportOptions{});
  return text;
}

const std::string& TenMegabyteExportCrlf() {
  static const std::string text = [] {
    ExportOptions o;
    o.crlf = true;
    return ExportText(o);
  }();
  return text;
}

const std::vector<std::vector<std::string_view>>& OutlayLineCells() {
  // The sheet owns the bytes the cells point into, for the whole process.
  static const vismaparse::Sheet sheet = [] {
    auto read = vismaparse::readSheet(vismaparse::bufferOf(TenMegabyteExport()));
    if (!read.ok()) std::abort();
    return std::move(read.value);
  }();
  static const std::vector<std::vector<std::string_view>> lines = [] {
    std::vector<std::vector<std::string_view>> out;
    const vismaparse::Lines body = vismaparse::trimHeaders(vismaparse::Lines(sheet));
    for (const vismaparse::accountRange& r : vismaparse::accountRanges(body)) {
      const auto low = static_cast<std::size_t>(r.Low);
      if (!body.cell(low, 0).starts_with("2820 ")) continue;
      std::vector<std::string_view> cells;
      for (auto i = low + 2; i < static_cast<std::size_t>(r.High); ++i) {
        body.cells(i, cells);
        out.push_back(cells);
      }
      break;
    }
    if (out.empty()) std::abort();
    return out;
  }();
  return lines;
}

const std::vector<types::LedgerAccountRow>& OutlayRows() {
  static const std::vector<types::LedgerAccountRow> rows = [] {
    ExportOptions o;
    o.size = 40000000;
    o.outlay_percent = 50;
    std::vector<types::LedgerAccountRow> all;
    for (auto& account : loadOutlays(ExportText(o)).Accounts) {
      for (auto& r : account.Rows) all.push_back(std::move(r));
    }
    return all;
  }();
  return rows;
}

const types::LedgerAccount& OutlayAccount() {
  static const types::LedgerAccount account =
      std::move(loadOutlays(TenMegabyteExport()).Accounts.front());
  return account;
}

}  // namespace bench
