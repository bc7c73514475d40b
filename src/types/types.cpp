#include "types/types.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace types {

ShortText::ShortText(std::string_view text) {
  if (text.size() > kCapacity) throw std::length_error("series text longer than 7 bytes");
  if (!text.empty()) std::memcpy(bytes_, text.data(), text.size());
  size_ = static_cast<unsigned char>(text.size());
}

void Verification::AppendTo(std::string& out) const {
  out.append(Series.view());
  // The magnitude in unsigned arithmetic, so INT64_MIN has one too.
  uint64_t magnitude = static_cast<uint64_t>(Number);
  if (Number < 0) {
    out += '-';
    magnitude = 0 - magnitude;
  }
  char digits[20];
  std::size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  while (n > 0) out += digits[--n];
}

std::string Verification::String() const {
  std::string s;
  AppendTo(s);
  return s;
}

bool operator==(const LedgerAccountRow& a, const LedgerAccountRow& b) {
  return a.Verification == b.Verification && a.Date == b.Date && a.Description == b.Description &&
         a.Project == b.Project && a.OrganizationUnit == b.OrganizationUnit &&
         std::equal(a.LinkedVerifications.begin(), a.LinkedVerifications.end(), b.LinkedVerifications.begin(),
                    b.LinkedVerifications.end()) &&
         a.Debet == b.Debet && a.Kredit == b.Kredit;
}

static_assert(sizeof(Verification) == 16);
static_assert(std::is_trivially_copyable_v<LedgerAccountRow>);

}  // namespace types
