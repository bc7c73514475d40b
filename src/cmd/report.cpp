#include "cmd/report.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/page_release.h"
#include "base/parallel.h"
#include "cmd/print.h"
#include "ledger/ledger.h"
#include "logging/logging.h"
#include "process/group.h"
#include "process/process.h"
#include "process/unit_key.h"
#include "text/quote.h"
#include "vismaparse/vismaparse.h"

namespace cmd {
namespace {

// Below these sizes the threads cost more than they save: a slice of a
// block's lines, and the selected lines whose units are grouped and netted
// on several threads. Starting a thread costs time of its own, so a slice
// is worth one only once its lines take a good deal longer than that.
constexpr std::size_t kMinSliceLines = std::size_t{1} << 11;
constexpr std::size_t kMinParallelLines = std::size_t{1} << 16;

// Units netted at once hold their temporaries at once, and a batch's
// results are held until the batch ends. Beyond the largest unit, which
// one thread nets as well, a batch holds the lines whose temporaries fit
// in this share of the export's size. Large units would then be netted
// one or two at a time, so a batch may also hold as many lines as the
// threads can net at once, as far as their temporaries fit in what the
// account's copy of the lines held past the largest unit's: one thread
// too holds the lines twice while they are grouped, before that copy is
// let go of. So threads add to the peak memory at most the share.
constexpr uint64_t kNettingShare = 12;
// What an export line is taken to hold when the export's size is not known
// (a pipe): a short line, so that the share is not overrated.
constexpr uint64_t kShortLineBytes = 64;

// The size of the export at `path` ("-": standard input) if it is a
// regular file.
std::optional<uint64_t> exportBytes(const std::string& path) {
  struct stat st {};
  const int rc = path == "-" ? fstat(STDIN_FILENO, &st) : stat(path.c_str(), &st);
  if (rc != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) return std::nullopt;
  return static_cast<uint64_t>(st.st_size);
}

// a * b, or the largest uint64_t when that does not fit.
uint64_t productOrMost(uint64_t a, uint64_t b) {
  uint64_t out;
  return __builtin_mul_overflow(a, b, &out) ? std::numeric_limits<uint64_t>::max() : out;
}

// The lines a batch may hold on `threads` threads: those of the largest
// unit and those that the room above takes, at most what a size_t holds.
std::size_t batchLines(const std::string& path, std::size_t selectedLines, std::size_t largest, unsigned threads) {
  const uint64_t bytes = exportBytes(path).value_or(productOrMost(selectedLines, kShortLineBytes));
  const uint64_t share = bytes / kNettingShare / process::kNettingBytesPerLine;
  const uint64_t lines = productOrMost(selectedLines, sizeof(types::LedgerAccountRow));
  const uint64_t largestNetting = productOrMost(largest, process::kNettingBytesPerLine);
  const uint64_t freed = lines > largestNetting ? lines - largestNetting : 0;
  const uint64_t inFlight = productOrMost(threads - 1, largest);
  const uint64_t room = std::max(share, std::min(inFlight, freed / process::kNettingBytesPerLine));
  return largest +
         static_cast<std::size_t>(std::min<uint64_t>(room, std::numeric_limits<std::size_t>::max() - largest));
}

// A unit as a person reads it: lower-cased by the unit-key rule, without
// spaces at either end.
std::string looseUnit(std::string_view unit) {
  std::string key = process::UnitKey(unit);
  const std::size_t first = key.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return key.substr(first, key.find_last_not_of(' ') - first + 1);
}

// The unit keys of `blocks` by their loose form (looseUnit), each set in
// ascending byte order: made once, however many values are not found.
std::map<std::string, std::set<std::string_view>> looseKeys(const std::vector<process::UnitGroups>& blocks) {
  std::map<std::string, std::set<std::string_view>> out;
  for (const process::UnitGroups& unitsOf : blocks) {
    for (std::size_t u = 0; u < unitsOf.size(); ++u) out[looseUnit(unitsOf.key(u))].insert(unitsOf.key(u));
  }
  return out;
}

// The unit keys that `value` names loosely, joined by ','; empty when
// there is none.
std::string nearUnits(const std::map<std::string, std::set<std::string_view>>& loose, std::string_view value) {
  const auto near = loose.find(looseUnit(value));
  std::string out;
  if (near == loose.end()) return out;
  for (const std::string_view key : near->second) {
    if (!out.empty()) out += ',';
    out += key;
  }
  return out;
}

bool hasUnit(const process::UnitGroups& unitsOf, std::string_view key) {
  std::size_t lo = 0;
  std::size_t hi = unitsOf.size();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (unitsOf.key(mid) < key) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo < unitsOf.size() && unitsOf.key(lo) == key;
}

// A unit the report takes up: its block and its number there.
struct Reported {
  const process::UnitGroups* Block;
  std::size_t Unit;
  std::size_t lines() const { return Block->Begin[Unit + 1] - Block->Begin[Unit]; }
};

// The memory that the result of one unit's netting may keep for the
// unit in its place in the next batch. The results are made on the
// threads and copied on the calling thread: where the units are small,
// the threads then net into what they held, rather than each asking the
// allocator, under its one lock, for memory that the calling thread gave
// back.
constexpr std::size_t kKeptResultBytes = std::size_t{16} << 10;

// How many units ahead the texts of a unit's first line are asked for.
// The units come in key order and their lines' texts lie in file order,
// so where the units are small each one reads texts far from the last.
constexpr std::size_t kUnitsAhead = 8;

void prefetchFirstTexts(std::span<const types::LedgerAccountRow> rows) {
  if (!rows.empty()) types::PrefetchTexts(rows.front());
}

// The units cut, in report order, into batches netted one after another,
// each on the threads at once: a batch holds units of at most `most`
// lines together, or a single larger unit. Returns where each batch ends.
std::vector<std::size_t> nettingBatches(std::span<const Reported> reported, std::size_t most) {
  std::vector<std::size_t> ends;
  std::size_t lines = 0;
  for (std::size_t i = 0; i < reported.size(); ++i) {
    const std::size_t n = reported[i].lines();
    if (i != 0 && lines + n > most) {
      ends.push_back(i);
      lines = 0;
    }
    lines += n;
  }
  if (!reported.empty()) ends.push_back(reported.size());
  return ends;
}

// The faults of the netted units in report order, those of one batch held
// in one pair of arrays, so that a unit costs an offset however few
// faults it has.
class NettedUnits {
 public:
  // Copies the results of a batch's units, in report order. Each result
  // is left empty, its memory kept for the next batch unless it is large.
  void addBatch(std::span<process::Validation> results) {
    Batch& batch = batches_.emplace_back();
    batch.FirstUnit = ends_.size();
    std::size_t faults = 0;
    std::size_t runs = 0;
    for (const process::Validation& v : results) {
      faults += v.Faults.size();
      runs += v.Runs.size();
    }
    // Held with no room to grow, so the lists' views stay where they are.
    batch.Faults.reserve(faults);
    batch.Runs.reserve(runs);
    for (process::Validation& v : results) {
      for (const process::FaultyOutlay& fault : v.Faults) {
        const auto named = fault.ContributingVerifications.runs();
        const std::size_t at = batch.Runs.size();
        batch.Runs.insert(batch.Runs.end(), named.begin(), named.end());
        batch.Faults.push_back(fault);
        batch.Faults.back().ContributingVerifications =
            process::Contributors(std::span<const process::ContributorRun>(batch.Runs).subspan(at, named.size()));
      }
      ends_.push_back(batch.Faults.size());
      if (v.Faults.capacity() * sizeof(process::FaultyOutlay) + v.Runs.capacity() * sizeof(process::ContributorRun) >
          kKeptResultBytes) {
        v = process::Validation();
      } else {
        v.Faults.clear();
        v.Runs.clear();
      }
    }
  }

  // The faults of unit `unit`, by its place in the report.
  std::span<const process::FaultyOutlay> faults(std::size_t unit) const {
    const auto after = std::upper_bound(batches_.begin(), batches_.end(), unit,
                                        [](std::size_t u, const Batch& b) { return u < b.FirstUnit; });
    const Batch& batch = *(after - 1);
    const std::size_t begin = unit == batch.FirstUnit ? 0 : ends_[unit - 1];
    return std::span<const process::FaultyOutlay>(batch.Faults).subspan(begin, ends_[unit] - begin);
  }

 private:
  struct Batch {
    std::size_t FirstUnit = 0;
    std::vector<process::FaultyOutlay> Faults;
    std::vector<process::ContributorRun> Runs;
  };
  std::vector<Batch> batches_;
  std::vector<std::size_t> ends_;  // per unit, where its faults end in its batch's
};

}  // namespace

base::Result<unsigned> ParseThreadCount(const char* text, unsigned processors) {
  // An empty variable counts as unset, as it does for most programs.
  if (text == nullptr || *text == '\0') return {std::clamp(processors, 1u, base::kMaxThreads), std::nullopt};
  const std::string_view value(text);
  unsigned n = 0;
  bool ok = true;
  for (const char c : value) {
    if (c < '0' || c > '9') {
      ok = false;
      break;
    }
    n = n * 10 + static_cast<unsigned>(c - '0');
    if (n > base::kMaxThreads) {
      ok = false;
      break;
    }
  }
  if (!ok || n == 0) {
    return {0, base::Error{"TALLYFOX_THREADS must be a whole number from 1 to " + std::to_string(base::kMaxThreads) +
                           ", not " + text::Quote(value)}};
  }
  return {n, std::nullopt};
}

base::Result<Parallelism> DefaultParallelism() {
  const base::Result<unsigned> threads = ParseThreadCount(std::getenv("TALLYFOX_THREADS"), base::ProcessorCount());
  if (threads.Error) return {{}, threads.Error};
  return {{threads.Value, kMinSliceLines, kMinParallelLines}, std::nullopt};
}

base::MaybeError RunOutlayReport(const std::string& path, const std::vector<std::string>& units, int64_t account,
                                 std::ostream& out) {
  const base::Result<Parallelism> parallelism = DefaultParallelism();
  if (parallelism.Error) return parallelism.Error;
  return RunOutlayReport(path, units, account, out, parallelism.Value);
}

base::MaybeError RunOutlayReport(const std::string& path, const std::vector<std::string>& units, int64_t account,
                                 std::ostream& out, const Parallelism& parallelism) {
  return RunOutlayReport(path, units, account, out, parallelism, UnitObserver());
}

base::MaybeError RunOutlayReport(const std::string& path, const std::vector<std::string>& units, int64_t account,
                                 std::ostream& out, const Parallelism& parallelism, const UnitObserver& observer) {
  // The threads are started before anything else takes memory, so that a
  // run under a memory limit ends the same way every time.
  base::FixThreads(parallelism.Threads);
  // Only the selected account's lines are built; the other blocks are still
  // checked, so the load's diagnostics and errors are those of a full load.
  vismaparse::LoadOptions options;
  options.OnlyAccount = account;
  std::vector<vismaparse::RefusedLine> refused;
  options.Refused = &refused;
  options.Threads = parallelism.Threads;
  options.MinSliceLines = parallelism.MinSliceLines;
  // The load writes nothing: its diagnostics come here as they arise and go
  // out here, the block errors to the log, the close error to `out` ahead
  // of the report.
  ledger::Diagnostics diagnostics;
  diagnostics.BlockError = [](const base::Error& err) { logging::Error(vismaparse::kBlockErrorMessage, err.Message); };
  // What the load tells of the export's top comes ahead of everything
  // else; the separator is named, as an export saved with ',' or tabs
  // shows only here.
  diagnostics.NoHeading = [] {
    logging::Warn("export has no heading line (a first cell holding Konto, cells separated by ;)", {});
  };
  diagnostics.HeadingMissing = [](const std::vector<std::string_view>& missing) {
    std::string names;
    for (const std::string_view name : missing) {
      if (!names.empty()) names += ',';
      names += name;
    }
    logging::Warn("export heading does not name its columns (cells separated by ;)", {{"missing", names}});
  };
  // Comes directly before the "load sheet failed" line of the same read.
  diagnostics.WrongCellCount = [](uint64_t line, std::size_t cells, std::size_t want) {
    logging::Warn("line has another number of cells",
                  {{"line", std::to_string(line)}, {"cells", std::to_string(cells)}, {"want", std::to_string(want)}});
  };
  // Flushed at once, as it stands ahead of what follows on either stream.
  diagnostics.CloseError = [&out](const base::Error& err) { out << err.Message << '\n' << std::flush; };
  diagnostics.Warning = [](const sie::Notice& notice) {
    std::vector<logging::Attr> attrs;
    attrs.reserve(notice.Attrs.size());
    for (const auto& [key, value] : notice.Attrs) attrs.push_back({key, value});
    logging::Warn(notice.Message, attrs);
  };
  base::Result<types::Organization> sheet = ledger::Load(path, options, diagnostics);
  if (sheet.Error) {
    logging::Error("load sheet failed", sheet.Error->Message);
    return sheet.Error;
  }

  // Nothing the user asked for is passed over without a word: the refused
  // lines of the selected blocks, then an account or units not found.
  for (const vismaparse::RefusedLine& r : refused) {
    const std::string line = std::to_string(r.Line);
    logging::Warn("transaction line dropped", {{"line", line}, {"err", r.Error}});
  }
  const std::string account_text = std::to_string(account);
  std::vector<types::LedgerAccount*> selected;
  std::size_t selected_lines = 0;
  for (types::LedgerAccount& acc : sheet.Value.Accounts) {
    if (acc.AccountNumber != account) continue;
    // Told as what it is rather than as running out of memory, which is
    // how the 32-bit numbering of grouping and netting would end.
    if (acc.Rows.size() > parallelism.MaxAccountLines) {
      return base::Error{"account " + account_text + ": more than " + std::to_string(parallelism.MaxAccountLines) +
                         " lines"};
    }
    selected.push_back(&acc);
    selected_lines += acc.Rows.size();
  }
  const unsigned threads = selected_lines >= parallelism.MinParallelLines ? parallelism.Threads : 1;

  // Units come in ascending byte order of their key. The accounts are not
  // looked at again, so their lines are let go of once grouped. A block
  // too short to share among the threads is grouped on one, beside the
  // other short ones; a long one on all of them.
  std::vector<process::UnitGroups> blocks(selected.size());
  const auto group = [&](std::size_t b, unsigned on) {
    blocks[b] = process::GroupByUnit(*selected[b], {on, parallelism.MinSliceLines});
    types::LedgerAccountRows& rows = selected[b]->Rows;
    // A large array unmapped on one thread holds the others up: its pages
    // are given back on the threads first.
    if (on > 1) {
      base::PagesToRelease pages;
      pages.Add(rows.data(), rows.capacity() * sizeof(types::LedgerAccountRow));
      pages.ReleaseAll(on);
    }
    types::LedgerAccountRows().swap(rows);
  };
  std::vector<std::size_t> shortBlocks;
  for (std::size_t b = 0; b < selected.size(); ++b) {
    if (selected[b]->Rows.size() < parallelism.MinParallelLines) {
      shortBlocks.push_back(b);
    } else {
      group(b, threads);
    }
  }
  base::RunTasks(shortBlocks.size(), threads, [&](std::size_t i) { group(shortBlocks[i], 1); });
  if (blocks.empty()) {
    logging::Warn("account not in export", {{"account", account_text}});
  } else {
    std::set<std::string_view> told;  // a value given twice is told once
    std::map<std::string, std::set<std::string_view>> loose;
    bool looseMade = false;
    for (const std::string& u : units) {
      if (!told.insert(u).second) continue;
      const bool found =
          std::any_of(blocks.begin(), blocks.end(), [&](const auto& unitsOf) { return hasUnit(unitsOf, u); });
      if (found) continue;
      if (!looseMade) {
        loose = looseKeys(blocks);
        looseMade = true;
      }
      const std::string near = nearUnits(loose, u);
      if (near.empty()) {
        logging::Warn("unit not in account", {{"unit", u}, {"account", account_text}});
      } else {
        logging::Warn("unit not in account", {{"unit", u}, {"account", account_text}, {"near", near}});
      }
    }
  }

  // The units to report, in the report's order: block by block, each in
  // ascending key order.
  std::vector<Reported> reported;
  // The values looked up by key, so that many values on many units cost
  // no more than one look-up per unit.
  const std::set<std::string_view> wanted(units.begin(), units.end());
  std::size_t largest = 0;
  for (const process::UnitGroups& unitsOf : blocks) {
    for (std::size_t u = 0; u < unitsOf.size(); ++u) {
      if (!wanted.empty() && wanted.count(unitsOf.key(u)) == 0) continue;
      reported.push_back({&unitsOf, u});
      largest = std::max(largest, reported.back().lines());
    }
  }

  // Every unit is netted, on the threads, before anything is printed, and
  // printing takes no memory beyond a buffer made first: a run that runs
  // out of memory writes nothing to `out`. The batches are fixed by the
  // units alone, so a run takes the same memory every time.
  NettedUnits netted;
  std::vector<process::Validation> results;
  // On one thread the units are netted one after another, each in the
  // memory the one before had.
  std::optional<process::KeepNettingMemory> keep;
  if (threads == 1) keep.emplace(largest);
  std::size_t first = 0;
  for (const std::size_t end : nettingBatches(reported, batchLines(path, selected_lines, largest, threads))) {
    if (results.size() < end - first) results.resize(end - first);
    // Small units go to the threads several at a time, so that handing
    // out a task costs little beside netting it.
    const std::vector<std::size_t> taskEnds =
        nettingBatches(std::span<const Reported>(reported).subspan(first, end - first), parallelism.MinSliceLines);
    base::RunTasks(taskEnds.size(), threads, [&](std::size_t t) {
      for (std::size_t i = t == 0 ? 0 : taskEnds[t - 1]; i < taskEnds[t]; ++i) {
        if (i + kUnitsAhead < taskEnds[t]) {
          const Reported& ahead = reported[first + i + kUnitsAhead];
          prefetchFirstTexts(ahead.Block->rows(ahead.Unit));
        }
        const Reported& unit = reported[first + i];
        process::ValidateOutlays(unit.Block->rows(unit.Unit), results[i]);
      }
    });
    netted.addBatch(std::span<process::Validation>(results).first(end - first));
    first = end;
  }
  std::vector<process::Validation>().swap(results);
  keep.reset();

  // `out` is buffered by the caller, so a long report costs few system
  // calls. The write's result is not looked at.
  const std::function<void(std::string_view)> write = [&](std::string_view piece) {
    // A piece is a view of at most PTRDIFF_MAX bytes, so its size fits
    // std::streamsize.
    out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
  };
  std::string buffer = UnitBlockBuffer();
  const auto print = [&] {
    for (std::size_t i = 0; i < reported.size(); ++i) {
      if (i + kUnitsAhead < reported.size()) {
        const std::span<const process::FaultyOutlay> ahead = netted.faults(i + kUnitsAhead);
        if (!ahead.empty()) types::PrefetchTexts(ahead.front().Row);
      }
      const std::string_view key = reported[i].Block->key(reported[i].Unit);
      const std::span<const process::FaultyOutlay> faults = netted.faults(i);
      if (observer) observer(key, std::vector<process::FaultyOutlay>(faults.begin(), faults.end()));
      if (faults.empty()) continue;
      WriteUnitBlock(key, faults, buffer, write);
    }
  };
  // The faults hold copies of their rows, so the units' rows are let go
  // of while the report is printed, beside it when there are threads: the
  // pages of large arrays given back by the other threads, then the
  // arrays freed.
  const auto release = [&blocks] {
    for (process::UnitGroups& unitsOf : blocks) unitsOf.Rows = {};
  };
  if (threads > 1) {
    base::PagesToRelease pages;
    for (process::UnitGroups& unitsOf : blocks) {
      pages.Add(unitsOf.Rows.data(), unitsOf.Rows.capacity() * sizeof(types::LedgerAccountRow));
    }
    const auto beside = [&] {
      pages.ReleaseAll(threads - 1);
      release();
    };
    base::RunBeside(beside, print);
  } else {
    release();
    print();
  }
  return std::nullopt;
}

}  // namespace cmd
