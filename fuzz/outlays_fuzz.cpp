// PerOrgUnit and ValidateOutlays on generated accounts. The generator draws
// series, numbers and units from small sets so that lines collide, name each
// other and share units, with now and then an extreme amount.
//
// Properties: the account given is never changed; grouping puts every line
// in exactly one entry under its unit key, in account order; netting reports
// no entry whose amounts are both 0, reports each verification once, in
// ascending order, with the fields of one of its own lines, lists as
// contributors only verifications whose lines named it, and gives exactly
// what the plain model of the three passes (the one the unit tests use) gives.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "check.h"
#include "models/netting_model.h"
#include "process/process.h"
#include "process/unit_key.h"

namespace {

using types::LedgerAccount;
using types::LedgerAccountRow;
using types::Verification;

// How an account's numbers lie: all small, so they collide and their
// range is ranked; some a multiple of 41, so that the range has gaps
// across several words of its ranks; some a multiple of 2^24, which packs
// but lies far from the others, so the keys are sorted and searched; or
// some of any value, which rarely packs.
enum class Numbers { kClose, kSpread, kFar, kAny };

// One-byte series only, as every export has them (a byte above 0x7f
// included, which must sort after the letters), or others mixed in ("A1"
// with 2 and "A" with 12 share the key A12).
Verification makeVerification(FuzzedDataProvider& in, bool one_byte, Numbers numbers) {
  static const char* const kSeries[] = {"A", "B", "a", "\xc5", "", "A1", "\xc3\x85"};
  Verification v;
  v.Series = kSeries[in.ConsumeIntegralInRange<std::size_t>(0, one_byte ? 3 : std::size(kSeries) - 1)];
  if (numbers == Numbers::kClose || in.ConsumeBool()) {
    v.Number = in.ConsumeIntegralInRange<int64_t>(0, 12);
  } else if (numbers == Numbers::kSpread) {
    v.Number = in.ConsumeIntegralInRange<int64_t>(0, 12) * 41;
  } else if (numbers == Numbers::kFar) {
    v.Number = in.ConsumeIntegralInRange<int64_t>(0, 12) << 24;
  } else {
    v.Number = in.ConsumeIntegral<int64_t>();
  }
  return v;
}

int64_t makeAmount(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 7)) {
    case 0:
      return 0;
    case 1:
      return std::numeric_limits<int64_t>::max();
    case 2:
      return std::numeric_limits<int64_t>::min();
    case 3:
      return in.ConsumeIntegral<int64_t>();
    default:
      return in.ConsumeIntegralInRange<int64_t>(0, 1000) * 50;
  }
}

std::optional<std::string> makeUnit(FuzzedDataProvider& in) {
  static const char* const kUnits[] = {"Sales",       "SALES",  "sales",  "",      "F\xc3\x96RS",
                                       "f\xc3\xb6rs", "L\xf6n", "L\xe5n", "sales "};
  const auto i = in.ConsumeIntegralInRange<std::size_t>(0, std::size(kUnits));
  if (i == std::size(kUnits)) return std::nullopt;
  return std::string(kUnits[i]);
}

LedgerAccount makeAccount(FuzzedDataProvider& in) {
  LedgerAccount a;
  a.Name = in.ConsumeRandomLengthString(16);
  a.AccountNumber = in.ConsumeIntegral<int64_t>();
  const bool one_byte = in.ConsumeBool();
  const auto numbers = static_cast<Numbers>(in.ConsumeIntegralInRange(0, 3));
  const auto n = in.ConsumeIntegralInRange<std::size_t>(0, 48);
  for (std::size_t i = 0; i < n && in.remaining_bytes() > 0; ++i) {
    LedgerAccountRow r;
    r.Verification = makeVerification(in, one_byte, numbers);
    r.Date = {in.ConsumeIntegralInRange(1990, 2030), in.ConsumeIntegralInRange(1, 12),
              in.ConsumeIntegralInRange(1, 28)};
    const char* const project = in.ConsumeBool() ? "P1" : "";
    const std::optional<std::string> unit = makeUnit(in);
    const auto refs = in.ConsumeIntegralInRange(0, 3);
    std::vector<Verification> names;
    names.reserve(static_cast<std::size_t>(refs));
    for (int k = 0; k < refs; ++k) names.push_back(makeVerification(in, one_byte, numbers));
    r.Debet = makeAmount(in);
    r.Kredit = makeAmount(in);
    // The description tells the lines apart in the grouping checks.
    a.AddRow(r, std::to_string(i), project, unit ? types::OptionalText(*unit) : types::OptionalText(), names);
  }
  return a;
}

// The fields of the fault's row other than the amounts are those of one
// line with its key.
bool fromOwnLine(const LedgerAccount& account, const LedgerAccountRow& row) {
  for (const LedgerAccountRow& line : account.Rows) {
    if (line.Verification == row.Verification && line.Date == row.Date && line.Description() == row.Description() &&
        line.Project() == row.Project() && line.OrganizationUnit == row.OrganizationUnit &&
        std::ranges::equal(line.LinkedVerifications(), row.LinkedVerifications())) {
      return true;
    }
  }
  return false;
}

// Some line with the contributor's key names the fault's key.
bool namedBy(const LedgerAccount& account, const std::string& by, const std::string& named) {
  for (const LedgerAccountRow& line : account.Rows) {
    if (line.Verification.String() != by) continue;
    for (const Verification& ref : line.LinkedVerifications()) {
      if (ref.String() == named) return true;
    }
  }
  return false;
}

void checkValidation(const LedgerAccount& account) {
  // A snapshot, to see that validation changed nothing it was given.
  const LedgerAccount before = account;  // NOLINT(performance-unnecessary-copy-initialization)
  const process::Validation v = process::ValidateOutlays(account);
  FUZZ_CHECK(account == before);
  FUZZ_CHECK(v.Ok == v.Faults.empty());

  std::set<std::string> keys;
  for (std::size_t i = 0; i < v.Faults.size(); ++i) {
    const process::FaultyOutlay& f = v.Faults[i];
    FUZZ_CHECK(f.Row.Debet != 0 || f.Row.Kredit != 0);
    const std::string key = f.Row.Verification.String();
    FUZZ_CHECK(keys.insert(key).second);
    if (i > 0) FUZZ_CHECK(!models::VerificationLess(f.Row.Verification, v.Faults[i - 1].Row.Verification));
    FUZZ_CHECK(fromOwnLine(account, f.Row));
    for (const Verification& c : f.ContributingVerifications) {
      FUZZ_CHECK(namedBy(account, c.String(), key));
    }
  }
  // Same input, same answer; and the answer of the plain passes.
  const process::Validation again = process::ValidateOutlays(account);
  FUZZ_CHECK(again.Ok == v.Ok && again.Faults == v.Faults);
  FUZZ_CHECK(v.Faults == models::ValidateOutlays(account).Faults);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const LedgerAccount account = makeAccount(in);

  const LedgerAccount before = account;
  const auto units = process::PerOrgUnit(account);
  FUZZ_CHECK(account == before);

  std::vector<int> seen(account.Rows.size(), 0);
  for (const auto& [key, unit] : units) {
    FUZZ_CHECK(!unit.Rows.empty());
    FUZZ_CHECK(unit.Name == account.Name && unit.AccountNumber == account.AccountNumber);
    std::size_t last = 0;
    bool first = true;
    for (const LedgerAccountRow& row : unit.Rows) {
      FUZZ_CHECK(process::UnitKey(unit.Unit(row)) == key);
      const std::size_t i = std::stoul(std::string(row.Description()));
      FUZZ_CHECK(i < account.Rows.size() && row == account.Rows[i]);
      FUZZ_CHECK(first || i > last);
      first = false;
      last = i;
      ++seen[i];
    }
    checkValidation(unit);
  }
  for (int count : seen) FUZZ_CHECK(count == 1);
  // Handing the account over gives the same table.
  LedgerAccount moved = account;
  FUZZ_CHECK(process::PerOrgUnit(std::move(moved)) == units);

  checkValidation(account);
  return 0;
}
