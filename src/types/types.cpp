#include "types/types.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <stdexcept>

namespace types {

ShortText::ShortText(std::string_view text) {
  if (text.size() > kCapacity) throw std::length_error("series text longer than 7 bytes");
  if (!text.empty()) std::memcpy(bytes_, text.data(), text.size());
  size_ = static_cast<unsigned char>(text.size());
}

void Verification::AppendTo(std::string& out) const {
  out.append(Series.view());
  char digits[20];  // "-9223372036854775808", the longest
  const std::to_chars_result r = std::to_chars(std::begin(digits), std::end(digits), Number);
  out.append(std::begin(digits), r.ptr);
}

std::string Verification::String() const {
  std::string s;
  AppendTo(s);
  return s;
}

namespace {

// A row's record in AccountTexts: its references, then the description's
// and the project's bytes, then a header, where the row points. The
// header holds the description's size in 32 bits and the project's and
// the references' in 16 bits each, eight bytes in all; when one does not
// fit, both 16-bit sizes are kWide and the three sizes follow in 64 bits.
// The header is read by copying, so it needs no alignment, and only a
// record with references starts on an 8-byte boundary, for them: the
// texts of most rows are not padded. The header last lets a record be
// finished behind references that were already written
// (AccountTexts::AddTaking).
struct Header {
  uint32_t Description;
  uint16_t Project;
  uint16_t Links;
};
constexpr uint16_t kWide = UINT16_MAX;
struct WideSizes {
  uint64_t Description;
  uint64_t Project;
  uint64_t Links;
};
constexpr std::size_t kAlign = alignof(types::Verification);
static_assert(sizeof(Header) % kAlign == 0 && sizeof(WideSizes) % kAlign == 0);

struct Record {
  std::size_t Description = 0;
  std::size_t Project = 0;
  std::size_t Links = 0;
  const std::byte* Body = nullptr;  // the references, then the texts
};

Record recordAt(const std::byte* at) {
  Record r;
  if (at == nullptr) return r;
  Header h;
  std::memcpy(&h, at, sizeof h);
  if (h.Project == kWide && h.Links == kWide) {
    WideSizes w;
    std::memcpy(&w, at + sizeof h, sizeof w);
    r.Description = static_cast<std::size_t>(w.Description);
    r.Project = static_cast<std::size_t>(w.Project);
    r.Links = static_cast<std::size_t>(w.Links);
  } else {
    r.Description = h.Description;
    r.Project = h.Project;
    r.Links = h.Links;
  }
  // The sizes were checked against overflow when the record was written.
  r.Body = at - (r.Links * sizeof(types::Verification) + r.Description + r.Project);
  return r;
}

std::size_t sum(std::size_t a, std::size_t b) {
  std::size_t out;
  if (__builtin_add_overflow(a, b, &out)) throw std::bad_alloc();
  return out;
}

}  // namespace

std::string_view LedgerAccountRow::Description() const {
  const Record r = recordAt(Texts);
  if (r.Description == 0) return {};
  return {reinterpret_cast<const char*>(r.Body) + r.Links * sizeof(types::Verification), r.Description};
}

std::string_view LedgerAccountRow::Project() const {
  const Record r = recordAt(Texts);
  if (r.Project == 0) return {};
  return {reinterpret_cast<const char*>(r.Body) + r.Links * sizeof(types::Verification) + r.Description, r.Project};
}

std::span<const types::Verification> LedgerAccountRow::LinkedVerifications() const {
  const Record r = recordAt(Texts);
  if (r.Links == 0) return {};
  // The record was written with Verification objects at this place
  // (AccountTexts::Add), suitably aligned.
  return {reinterpret_cast<const types::Verification*>(r.Body), r.Links};
}

bool operator==(const LedgerAccountRow& a, const LedgerAccountRow& b) {
  const auto links_a = a.LinkedVerifications();
  const auto links_b = b.LinkedVerifications();
  return a.Verification == b.Verification && a.Date == b.Date && a.Description() == b.Description() &&
         a.Project() == b.Project() && a.OrganizationUnit == b.OrganizationUnit &&
         std::equal(links_a.begin(), links_a.end(), links_b.begin(), links_b.end()) && a.Debet == b.Debet &&
         a.Kredit == b.Kredit;
}

void AccountTexts::Free::operator()(char* block) const { std::free(block); }

AccountTexts::AccountTexts() = default;
AccountTexts::~AccountTexts() = default;

char* AccountTexts::alignedRoom(std::size_t bytes) {
  const std::size_t pad = (kAlign - reinterpret_cast<uintptr_t>(free_) % kAlign) % kAlign;
  if (bytes <= left_ && pad <= left_ - bytes) {
    free_ += pad;
    left_ -= pad;
  } else {
    left_ = 0;  // a fresh block, from malloc, is aligned for any object
  }
  return room(bytes);
}

char* AccountTexts::room(std::size_t bytes) {
  // Blocks of 64 KB at most: few allocations. An export's rows have many
  // last blocks, as each slice of rows that a thread builds holds its
  // texts in blocks of its own, so a block is made no larger than the
  // bytes expected still. A record larger than a quarter block gets one
  // of its own.
  constexpr std::size_t kBlock = std::size_t{64} << 10;
  constexpr std::size_t kLeastBlock = std::size_t{1} << 10;
  bytes_ += bytes;
  if (bytes > left_) {
    const std::size_t block_size = std::clamp(expect_, kLeastBlock, kBlock);
    const std::size_t size = bytes > kBlock / 4 ? bytes : std::max(bytes, block_size);
    char* block = static_cast<char*>(std::malloc(size));
    if (block == nullptr) throw std::bad_alloc();
    blocks_.emplace_back(block);
    if (size == bytes) return block;
    free_ = block;
    left_ = size;
  }
  char* at = free_;
  free_ += bytes;
  left_ -= bytes;
  return at;
}

namespace {

// The record's size up to its header, and the header's.
struct Layout {
  std::size_t Body = 0;
  std::size_t Head = 0;
  bool Wide = false;
};

Layout layoutOf(std::size_t description, std::size_t project, std::size_t links) {
  Layout l;
  // A project or a reference count of kWide is told as wide, so that a
  // narrow header never reads as a wide one.
  l.Wide = description > UINT32_MAX || project >= kWide || links >= kWide;
  std::size_t links_bytes;
  if (__builtin_mul_overflow(links, sizeof(types::Verification), &links_bytes)) throw std::bad_alloc();
  l.Body = sum(links_bytes, sum(description, project));
  l.Head = sizeof(Header) + (l.Wide ? sizeof(WideSizes) : 0);
  static_cast<void>(sum(l.Body, l.Head));  // only checked: the whole record's size fits
  return l;
}

// Writes the texts and the header of a record whose `links` references
// stand at `at` already; returns the header's place.
const std::byte* finish(char* at, const Layout& l, std::string_view description, std::string_view project,
                        std::size_t links) {
  char* text = at + links * sizeof(types::Verification);
  if (!description.empty()) std::memcpy(text, description.data(), description.size());
  text += description.size();
  if (!project.empty()) std::memcpy(text, project.data(), project.size());
  char* const head = at + l.Body;
  Header h{};
  if (l.Wide) {
    h.Project = kWide;
    h.Links = kWide;
    const WideSizes w{description.size(), project.size(), links};
    std::memcpy(head + sizeof h, &w, sizeof w);
  } else {
    h.Description = static_cast<uint32_t>(description.size());
    h.Project = static_cast<uint16_t>(project.size());
    h.Links = static_cast<uint16_t>(links);
  }
  std::memcpy(head, &h, sizeof h);
  return reinterpret_cast<const std::byte*>(head);
}

}  // namespace

const std::byte* AccountTexts::Add(std::string_view description, std::string_view project,
                                   std::span<const types::Verification> links) {
  if (description.empty() && project.empty() && links.empty()) return nullptr;
  const Layout l = layoutOf(description.size(), project.size(), links.size());
  char* at = links.empty() ? room(l.Body + l.Head) : alignedRoom(l.Body + l.Head);
  if (!links.empty()) std::memcpy(at, links.data(), links.size() * sizeof(types::Verification));
  return finish(at, l, description, project, links.size());
}

const std::byte* AccountTexts::AddTaking(void* links_block, std::size_t links, std::string_view description,
                                         std::string_view project) {
  const Layout l = layoutOf(description.size(), project.size(), links);
  // Growing a large block moves its pages rather than its bytes, so the
  // references are not held twice.
  char* at = static_cast<char*>(std::realloc(links_block, l.Body + l.Head));
  if (at == nullptr) {
    std::free(links_block);
    throw std::bad_alloc();
  }
  blocks_.emplace_back(at);
  return finish(at, l, description, project, links);
}

// The unit texts are found through a table under a keyed hash (see
// base::TextIndex), which a file cannot make slow by texts that collide.
// The rows' builders look a unit up only when it differs from the line
// before's.
uint32_t AccountTexts::Unit(std::string_view unit) {
  return units_.Intern(unit, [this](std::string_view text) -> std::string_view {
    if (text.empty()) return {};
    char* at = room(text.size());
    std::memcpy(at, text.data(), text.size());
    return {at, text.size()};
  });
}

std::vector<uint32_t> AccountTexts::Adopt(AccountTexts&& other) {
  // The blocks first: the other's unit texts stay where they are, now held
  // here, and are indexed here as they stand.
  base::TextIndex theirs = std::move(other.units_);
  other.units_.clear();
  blocks_.reserve(blocks_.size() + other.blocks_.size());
  for (auto& block : other.blocks_) blocks_.push_back(std::move(block));
  other.blocks_.clear();
  other.free_ = nullptr;
  other.left_ = 0;
  units_.Reserve(sum(units_.size(), theirs.size()));
  std::vector<uint32_t> map;
  map.reserve(theirs.size());
  units_.InternEach(theirs.Texts(), map);
  return map;
}

LedgerAccountRows::LedgerAccountRows(std::initializer_list<LedgerAccountRow> rows) { append(rows.begin(), rows.end()); }

LedgerAccountRows::LedgerAccountRows(const LedgerAccountRows& other) { append(other.begin(), other.end()); }

LedgerAccountRows& LedgerAccountRows::operator=(const LedgerAccountRows& other) {
  if (this != &other) {
    LedgerAccountRows copy(other);
    swap(copy);
  }
  return *this;
}

void LedgerAccountRows::reserve(std::size_t capacity) {
  if (!rows_.Reserve(capacity)) throw std::bad_alloc();
}

void LedgerAccountRows::ResizeForOverwrite(std::size_t n) {
  reserve(n);
  rows_.Resize(n);
}

void LedgerAccountRows::resize(std::size_t n) {
  const std::size_t before = size();
  ResizeForOverwrite(n);
  for (std::size_t i = before; i < n; ++i) rows_[i] = LedgerAccountRow{};
}

LedgerAccountRow& LedgerAccountRows::emplace_back(const LedgerAccountRow& row) {
  // A copy first: `row` may be one of these rows, which growing moves.
  const LedgerAccountRow copy = row;
  rows_.push_back(copy);
  return back();
}

void LedgerAccountRows::append(const LedgerAccountRow* first, const LedgerAccountRow* last) {
  const auto n = static_cast<std::size_t>(last - first);
  if (n == 0) return;
  // Rows of this array itself are found again by their place once it has
  // grown, which may move them. (Compared as addresses: pointers into
  // another array have no order with these.)
  const auto at = reinterpret_cast<uintptr_t>(first);
  const auto begin = reinterpret_cast<uintptr_t>(rows_.data());
  const bool own = rows_.data() != nullptr && at >= begin && at < begin + size() * sizeof(LedgerAccountRow);
  const std::size_t from = own ? static_cast<std::size_t>(first - rows_.data()) : 0;
  rows_.ReserveMore(n);
  if (own) first = rows_.data() + from;
  std::copy(first, first + n, rows_.end());
  rows_.Resize(size() + n);
}

void LedgerAccountRows::shrink_to_fit() {
  if (size() == capacity()) return;
  LedgerAccountRows tight;
  tight.reserve(size());
  tight.append(begin(), end());
  swap(tight);
}

bool operator==(const LedgerAccountRows& a, const LedgerAccountRows& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

LedgerAccountRow& LedgerAccount::AddRow(LedgerAccountRow row, std::string_view description, std::string_view project,
                                        OptionalText unit, std::span<const types::Verification> links) {
  if (!Texts) Texts = std::make_shared<AccountTexts>();
  row.Texts = Texts->Add(description, project, links);
  row.OrganizationUnit = unit ? Texts->Unit(*unit) : LedgerAccountRow::kNoUnit;
  return Rows.emplace_back(row);
}

bool operator==(const LedgerAccount& a, const LedgerAccount& b) {
  if (a.Name != b.Name || a.AccountNumber != b.AccountNumber || a.Rows.size() != b.Rows.size()) return false;
  for (std::size_t i = 0; i < a.Rows.size(); ++i) {
    LedgerAccountRow x = a.Rows[i];
    LedgerAccountRow y = b.Rows[i];
    if (a.Unit(x) != b.Unit(y)) return false;
    x.OrganizationUnit = y.OrganizationUnit;
    if (x != y) return false;
  }
  return true;
}

static_assert(sizeof(types::Verification) == 16);
static_assert(sizeof(LedgerAccountRow) <= 48);
static_assert(std::is_trivially_copyable_v<LedgerAccountRow>);

}  // namespace types
