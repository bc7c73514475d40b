// A plain reference model of grouping by unit and of outlay netting, for
// differential tests. It follows the rules literally: string-keyed maps,
// copies of whole lines, a zero record for named verifications without a
// line, and no shortcut of any kind. Speed does not matter here.
#ifndef TALLYFOX_TESTS_MODELS_NETTING_MODEL_H_
#define TALLYFOX_TESTS_MODELS_NETTING_MODEL_H_

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <utf8proc.h>

#include "process/process.h"
#include "types/types.h"

namespace models {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// a + b, held at the int64_t limits instead of overflowing.
inline int64_t SaturatingAdd(int64_t a, int64_t b) {
  if (b > 0 && a > kMax - b) return kMax;
  if (b < 0 && a < kMin - b) return kMin;
  return a + b;
}

// a - b, held at the int64_t limits instead of overflowing.
inline int64_t SaturatingSub(int64_t a, int64_t b) {
  if (b < 0 && a > kMax + b) return kMax;
  if (b > 0 && a < kMin + b) return kMin;
  return a - b;
}

// The netting step: both new values come from the values before the step.
inline void NettingStep(int64_t& old, int64_t& adjustment) {
  const int64_t oldBefore = old;
  const int64_t adjustmentBefore = adjustment;
  const int64_t v = SaturatingSub(oldBefore, adjustmentBefore);
  if (v > 0) {
    old = v;
    adjustment = 0;
  } else {
    old = 0;
    adjustment = SaturatingSub(adjustmentBefore, oldBefore);
  }
}

// Ascending by series bytes, then number. std::string compares its chars as
// unsigned char, so this is a byte order.
inline bool VerificationLess(const types::Verification& a, const types::Verification& b) {
  if (a.Series != b.Series) return a.Series < b.Series;
  return a.Number < b.Number;
}

// A Validation of `faults` (each a row and its contributors), whose lists
// are held one verification to a run.
inline process::Validation MakeValidation(
    const std::vector<std::pair<types::LedgerAccountRow, std::vector<types::Verification>>>& faults) {
  process::Validation out;
  std::vector<std::size_t> first;
  for (const auto& [row, by] : faults) {
    first.push_back(out.Runs.size());
    for (const types::Verification& v : by) out.Runs.push_back({v, 1});
  }
  first.push_back(out.Runs.size());
  for (std::size_t i = 0; i < faults.size(); ++i) {
    const std::span<const process::ContributorRun> runs(out.Runs.data() + first[i], first[i + 1] - first[i]);
    out.Faults.push_back({faults[i].first, process::Contributors(runs)});
  }
  out.Ok = out.Faults.empty();
  return out;
}

inline process::Validation ValidateOutlays(const types::LedgerAccount& account) {
  // Processing order: a stable sort ascending, then the whole list reversed.
  std::vector<types::LedgerAccountRow> rows(account.Rows.begin(), account.Rows.end());
  std::stable_sort(rows.begin(), rows.end(), [](const types::LedgerAccountRow& a, const types::LedgerAccountRow& b) {
    return VerificationLess(a.Verification, b.Verification);
  });
  std::reverse(rows.begin(), rows.end());

  std::map<std::string, types::LedgerAccountRow> verifications;
  std::map<std::string, std::vector<std::string>> contributions;
  const types::LedgerAccountRow zeroRecord{};

  // Pass 1: the first line of a key is copied whole; later lines add their
  // amounts to it.
  for (const types::LedgerAccountRow& line : rows) {
    const std::string key = line.Verification.String();
    auto it = verifications.find(key);
    if (it == verifications.end()) {
      verifications[key] = line;
    } else {
      it->second.Debet = SaturatingAdd(it->second.Debet, line.Debet);
      it->second.Kredit = SaturatingAdd(it->second.Kredit, line.Kredit);
    }
  }

  // Pass 2: netting.
  for (const types::LedgerAccountRow& line : rows) {
    types::LedgerAccountRow row = line;
    const std::string ownKey = row.Verification.String();
    if (row.LinkedVerifications().empty()) continue;
    if (row.Debet == 0 && row.Kredit == 0) continue;
    const types::LedgerAccountRow& ownEntry = verifications.at(ownKey);
    if (ownEntry.Debet == 0 && ownEntry.Kredit == 0) continue;
    for (const types::Verification& ref : row.LinkedVerifications()) {
      const std::string refKey = ref.String();
      auto found = verifications.find(refKey);
      types::LedgerAccountRow linkedRow = found == verifications.end() ? zeroRecord : found->second;
      if (linkedRow.Debet != 0 && row.Kredit != 0) {
        NettingStep(linkedRow.Debet, row.Kredit);
      } else if (linkedRow.Kredit != 0 && row.Debet != 0) {
        NettingStep(linkedRow.Kredit, row.Debet);
      }
      contributions[refKey].push_back(ownKey);
      verifications[refKey] = linkedRow;
    }
    verifications[ownKey] = row;
  }

  // Pass 3: every entry with an amount left, with the verifications of the
  // entries that named it as they stand now.
  std::vector<std::pair<types::LedgerAccountRow, std::vector<types::Verification>>> faults;
  for (const auto& [key, entry] : verifications) {
    if (entry.Debet == 0 && entry.Kredit == 0) continue;
    std::vector<types::Verification> contributingVerfs;
    auto bls = contributions.find(key);
    if (bls != contributions.end()) {
      for (const std::string& by : bls->second) contributingVerfs.push_back(verifications.at(by).Verification);
    }
    faults.push_back({entry, contributingVerfs});
  }
  std::stable_sort(faults.begin(), faults.end(), [](const auto& a, const auto& b) {
    return VerificationLess(a.first.Verification, b.first.Verification);
  });
  return MakeValidation(faults);
}

// Lower-casing of a unit text: pure ASCII has only A-Z changed; otherwise
// each well-formed UTF-8 character takes its simple lower-case mapping and a
// byte where none starts takes its Windows-1252 lower-case letter, if any.
inline std::string LowerCase(std::string_view s) {
  bool ascii = true;
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
  }
  std::string out;
  if (ascii) {
    for (char c : s) out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return out;
  }
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
  std::size_t pos = 0;
  while (pos < s.size()) {
    utf8proc_int32_t c = 0;
    const utf8proc_ssize_t n = utf8proc_iterate(p + pos, static_cast<utf8proc_ssize_t>(s.size() - pos), &c);
    if (n <= 0) {
      static const std::map<unsigned char, unsigned char> kSmall = {
          {0x8A, 0x9A}, {0x8C, 0x9C}, {0x8E, 0x9E}, {0x9F, 0xFF}};
      const auto b = static_cast<unsigned char>(s[pos]);
      const auto small = kSmall.find(b);
      if (b >= 0xC0 && b <= 0xDE && b != 0xD7) {
        out += static_cast<char>(b + 0x20);
      } else if (small != kSmall.end()) {
        out += static_cast<char>(small->second);
      } else {
        out += s[pos];
      }
      ++pos;
      continue;
    }
    utf8proc_uint8_t buf[4];
    const utf8proc_ssize_t len = utf8proc_encode_char(utf8proc_tolower(c), buf);
    out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(len));
    pos += static_cast<std::size_t>(n);
  }
  return out;
}

inline std::map<std::string, types::LedgerAccount> PerOrgUnit(const types::LedgerAccount& account) {
  std::map<std::string, types::LedgerAccount> out;
  for (const types::LedgerAccountRow& row : account.Rows) {
    const std::string unit = LowerCase(*account.Unit(row));  // empty when absent
    if (out.find(unit) == out.end()) {
      out[unit] = types::LedgerAccount{account.Name, account.AccountNumber, {}, account.Texts};
    }
    out[unit].Rows.push_back(row);
  }
  return out;
}

}  // namespace models

#endif  // TALLYFOX_TESTS_MODELS_NETTING_MODEL_H_
