#include "vismaparse/blocks.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "base/parallel.h"
#include "vismaparse/cells.h"
#include "vismaparse/heading.h"
#include "vismaparse/integer.h"

namespace vismaparse {
namespace {

// The read noted which lines have text in their first cell, the account
// cell: finding the blocks looks at no bytes.
bool isAccountLine(const sheet::Lines& lines, std::size_t i) {
  static_assert(ACCOUNT_INDEX == 0);
  return lines.firstCellHasText(i);
}

// Line positions fit int64_t: every line holds at least one byte of a
// buffer, and no buffer is larger than PTRDIFF_MAX.
int64_t position(std::size_t i) { return static_cast<int64_t>(i); }

// Whether `units` numbers every unit as it was numbered.
bool isIdentity(const std::vector<uint32_t>& units) {
  for (std::size_t u = 0; u < units.size(); ++u) {
    if (units[u] != u) return false;
  }
  return true;
}

// Tells `texts` what `left` more lines will take, at the rate of the
// `done` lines so far and an eighth more, so that the last block of a
// slice is not much larger than what it holds.
constexpr std::size_t kExpectEvery = 64;
void expectTexts(types::AccountTexts& texts, std::size_t done, std::size_t left) {
  const std::size_t per_line = texts.Bytes() / done + 1;
  std::size_t bytes;
  if (__builtin_mul_overflow(per_line, left, &bytes) || __builtin_add_overflow(bytes, bytes / 8, &bytes)) {
    bytes = SIZE_MAX;
  }
  texts.Expect(bytes);
}

// What one slice of a block's lines gave. Its rows stand at the start of
// the slice's stretch of the account's rows, their texts, references and
// units in `Texts`.
struct SliceRows {
  std::size_t Rows = 0;
  std::unique_ptr<types::AccountTexts> Texts = std::make_unique<types::AccountTexts>();
  std::vector<std::pair<std::size_t, base::Error>> Refused;  // line in the block, error
};

// Builds the rows of block lines [lines.begin, lines.end) into `dst`, which
// has room for one row a line, their texts copied into out.Texts. The
// unit index finds the few units of a common export among those it met
// lately, without the keyed hash. The slices' records lie side by side,
// so what goes into `out` is kept here and written once at the end: no
// thread writes, line after line, a cache line that another one reads.
void buildSlice(const sheet::Lines& input, base::Slice lines, types::LedgerAccountRow* dst, SliceRows& out,
                bool tell_refused, const Columns& cols) {
  constexpr std::size_t kKeptRefs = std::size_t{1} << 12;
  std::string scratch;
  std::vector<std::string_view> cells;
  cells.reserve(input.columns());
  sheet::RawArray<types::Verification> refs;  // one line's, reused
  RowCells got;                               // every field is set for a line that makes a row
  types::AccountTexts& texts = *out.Texts;
  std::size_t kept = 0;
  std::vector<std::pair<std::size_t, base::Error>> refused;
  for (std::size_t i = lines.Begin; i < lines.End; ++i) {
    if ((i - lines.Begin) % kExpectEvery == kExpectEvery - 1) expectTexts(texts, i - lines.Begin, lines.End - i);
    input.cells(i, cells, scratch);
    refs.Resize(0);
    if (auto err = readLedgerAccountRow(cells, got, refs, cols)) {
      if (!tell_refused) continue;
      if (auto told = refusalToTell(cells, *err, cols)) refused.emplace_back(i, std::move(*told));
      continue;
    }
    types::LedgerAccountRow& row = dst[kept++];
    row = types::LedgerAccountRow{};
    row.Verification = got.Verification;
    row.Date = got.Date;
    row.Debet = got.Debet;
    row.Kredit = got.Kredit;
    // A line of very many references hands their array over whole rather
    // than have it copied.
    if (refs.size() > kKeptRefs) {
      const std::size_t n = refs.size();
      row.Texts = texts.AddTaking(refs.TakeData(), n, got.Description, got.Project);
    } else {
      row.Texts = texts.Add(got.Description, got.Project, got.LinkedVerifications);
    }
    row.OrganizationUnit = texts.Unit(*got.OrganizationUnit);
  }
  out.Rows = kept;
  out.Refused = std::move(refused);
}

}  // namespace

void appendRows(const sheet::Lines& input, std::size_t first_line, types::LedgerAccount& account,
                const RefusedRowSink& on_refused, const RowBuild& build) {
  std::vector<RowStretch> one{{input, first_line, &account, on_refused}};
  appendRowStretches(one, build);
}

void appendRowStretches(const std::vector<RowStretch>& stretches, const RowBuild& build) {
  // Every stretch cut into slices, and every slice of every stretch one
  // task, so that the threads share all the stretches at once.
  struct Task {
    std::size_t Stretch;
    base::Slice Lines;
  };
  std::vector<Task> tasks;
  std::vector<std::size_t> before(stretches.size());  // where each stretch's rows start
  for (std::size_t s = 0; s < stretches.size(); ++s) {
    const RowStretch& stretch = stretches[s];
    if (!stretch.Account->Texts) stretch.Account->Texts = std::make_shared<types::AccountTexts>();
    before[s] = stretch.Account->Rows.size();
    // Built where they are kept: the account's rows get one place per
    // line, each slice fills its own stretch from its start, and the
    // stretches are then closed up in file order (nothing moves unless a
    // line before was left out). Their memory is first touched by the
    // slices that build them, so its page faults are taken on all the
    // threads, beside the building, rather than ahead of it.
    types::LedgerAccountRows& rows = stretch.Account->Rows;
    const std::size_t need = before[s] + stretch.Input.size();
    rows.ResizeForOverwrite(need);
    for (const base::Slice& slice : base::SplitRange(stretch.Input.size(), build.Threads, build.MinSliceLines)) {
      if (slice.End > slice.Begin) tasks.push_back({s, slice});
    }
  }
  std::vector<SliceRows> parts(tasks.size());
  const auto build_slice = [&](std::size_t t) {
    const RowStretch& stretch = stretches[tasks[t].Stretch];
    types::LedgerAccountRow* const dst = stretch.Account->Rows.data() + before[tasks[t].Stretch] + tasks[t].Lines.Begin;
    buildSlice(stretch.Input, tasks[t].Lines, dst, parts[t], static_cast<bool>(stretch.OnRefused), build.Cols);
  };
  base::RunTasks(tasks.size(), build.Threads, build_slice);

  // In file order: each slice's rows closed up behind those kept before
  // them, its text blocks joined to the account's and its units numbered
  // there (the first slice of an account's first rows simply becomes its
  // texts), and the refused lines told. The rows then take their units'
  // numbers there, on the threads, the slices that met their units in the
  // account's order left as they are.
  struct Renumber {
    types::LedgerAccountRow* Rows;
    std::size_t Count;
    std::vector<uint32_t> Units;  // a unit's number in the account, by its number in the slice
  };
  std::vector<Renumber> renumbers;
  std::vector<std::size_t> kept(stretches.size());
  for (std::size_t s = 0; s < stretches.size(); ++s) kept[s] = before[s];
  for (std::size_t t = 0; t < tasks.size(); ++t) {
    const std::size_t s = tasks[t].Stretch;
    types::LedgerAccount& account = *stretches[s].Account;
    types::LedgerAccountRows& rows = account.Rows;
    SliceRows& part = parts[t];
    const std::size_t at = before[s] + tasks[t].Lines.Begin;
    if (kept[s] != at) {
      std::copy(rows.begin() + static_cast<std::ptrdiff_t>(at),
                rows.begin() + static_cast<std::ptrdiff_t>(at + part.Rows),
                rows.begin() + static_cast<std::ptrdiff_t>(kept[s]));
    }
    if (kept[s] == 0 && account.Texts->UnitCount() == 0) {
      account.Texts = std::shared_ptr<types::AccountTexts>(std::move(part.Texts));
    } else {
      std::vector<uint32_t> units = account.Texts->Adopt(std::move(*part.Texts));
      if (!isIdentity(units)) renumbers.push_back({rows.data() + kept[s], part.Rows, std::move(units)});
    }
    kept[s] += part.Rows;
    if (stretches[s].OnRefused) {
      for (const auto& [line, err] : part.Refused) stretches[s].OnRefused(stretches[s].FirstLine + line, err);
    }
  }
  base::RunTasks(renumbers.size(), build.Threads, [&renumbers](std::size_t k) {
    const Renumber& r = renumbers[k];
    for (std::size_t i = 0; i < r.Count; ++i) {
      const uint32_t unit = r.Rows[i].OrganizationUnit;
      if (unit != types::LedgerAccountRow::kNoUnit) r.Rows[i].OrganizationUnit = r.Units[unit];
    }
  });
  for (std::size_t s = 0; s < stretches.size(); ++s) {
    types::LedgerAccountRows& rows = stretches[s].Account->Rows;
    if (kept[s] < rows.size()) {
      rows.resize(kept[s]);
      if (rows.size() < rows.capacity() / 2) rows.shrink_to_fit();
    }
  }
}

sheet::Lines trimHeaders(const sheet::Lines& input) {
  const std::optional<std::size_t> heading = findHeading(input);
  return heading ? input.from(*heading + 1) : input;
}

std::vector<accountRange> accountRanges(const sheet::Lines& input) {
  std::vector<accountRange> ranges;
  std::optional<std::size_t> low;  // account line of the open block
  for (std::size_t i = 0; i < input.size(); ++i) {
    if (!isAccountLine(input, i)) continue;
    // The line directly before an account line closes the block and is
    // part of none; i >= 1 here, as position 0 never has an open block.
    if (low) ranges.push_back({position(i - 1), position(*low)});
    low = i;
  }
  // The last line of the body closes the last block the same way.
  if (low && *low + 1 < input.size()) {
    ranges.push_back({position(input.size() - 1), position(*low)});
  }
  return ranges;
}

SplitAccount splitAccountString(std::string_view account_cell) {
  const std::size_t space = account_cell.find(' ');
  if (space == std::string_view::npos) return {account_cell, {}};
  return {account_cell.substr(0, space), account_cell.substr(space + 1)};
}

base::Result<types::LedgerAccount> constructLedgerAccount(const sheet::Lines& input,
                                                          std::optional<int64_t> only_account,
                                                          const RefusedRowSink& on_refused, const RowBuild& build) {
  std::string scratch;
  const std::string_view account_cell = input.size() < 2 ? std::string_view() : input.cell(0, ACCOUNT_INDEX, scratch);
  if (account_cell.empty()) return {{}, base::Error{"invalid input table"}};
  const SplitAccount split = splitAccountString(account_cell);
  auto number = parseInteger(split.Number);
  if (!number.ok()) return {{}, std::move(number.Error)};

  types::LedgerAccount account;
  account.Name.assign(split.Name);
  account.AccountNumber = number.Value;
  if (only_account && *only_account != number.Value) return {std::move(account), {}};

  account.Texts = std::make_shared<types::AccountTexts>();
  appendRows(input.from(2), 2, account, on_refused, build);
  return {std::move(account), {}};
}

}  // namespace vismaparse
