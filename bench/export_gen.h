// A synthetic general-ledger export for benchmarks: the same bytes for the
// same options.
//
// The file looks like a year's export of the accounting system: title lines,
// the heading line, then account blocks in ascending account order (account
// line, opening-balance line, transaction lines, closing line), a footer.
// Every line has the same number of cells. Account 2820, the outlay account,
// comes back once per pass over the chart of accounts, each time as a chunk of
// outlays and their settlements spread over two dozen organisation units; the
// number of passes grows with the size so that each chunk stays realistic.
#ifndef TALLYFOX_BENCH_EXPORT_GEN_H_
#define TALLYFOX_BENCH_EXPORT_GEN_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace bench {

struct ExportOptions {
  uint64_t Size = 10000000;  // bytes, reached to within one line
  uint64_t Seed = 1;
  uint64_t BlankLines = 0;   // empty lines before the footer
  int OutlayPercent = 8;     // share of the body spent on account 2820
  bool BadLastLine = false;  // the footer has one cell too few
  bool Crlf = false;
  // Every plain transaction description is a quoted cell of several short
  // physical lines, so most line breaks of the file lie inside quotes.
  bool QuotedBreaks = false;
};

// Receives the export in pieces of up to 4 MiB, in order.
using Sink = std::function<void(std::string_view)>;

void WriteExport(const ExportOptions& options, const Sink& sink);

// The whole export in memory.
std::string ExportText(const ExportOptions& options);

}  // namespace bench

#endif  // TALLYFOX_BENCH_EXPORT_GEN_H_
