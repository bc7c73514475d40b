// Inputs shared by the micro-benchmarks, built once per process from the
// synthetic export.
#ifndef TALLYFOX_BENCH_FIXTURES_H_
#define TALLYFOX_BENCH_FIXTURES_H_

#include <string>
#include <string_view>
#include <vector>

#include "types/types.h"

namespace bench {

// A 10 MB export with LF line ends, and the same with CR LF.
const std::string& TenMegabyteExport();
const std::string& TenMegabyteExportCrlf();

// The cells of every transaction line of the first 2820 block of the
// 10 MB export, as the tokeniser cut them: typical outlay and settlement
// lines. The views point into storage that lives as long as the process.
const std::vector<std::vector<std::string_view>>& OutlayLineCells();

// The rows of every 2820 block of an export spent mostly on that account,
// in file order, as one account that holds their texts and units: about
// 200 000 lines over the units.
const types::LedgerAccount& OutlayRows();

// One 2820 block as read from the 10 MB export.
const types::LedgerAccount& OutlayAccount();

// An outlay account of 2^20 lines as one unit: the lines of every 2820
// block of an export of that account alone, in file order.
const types::LedgerAccount& MillionLineAccount();

}  // namespace bench

#endif  // TALLYFOX_BENCH_FIXTURES_H_
