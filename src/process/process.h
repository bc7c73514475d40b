// Grouping an account by organisation unit, and netting its outlays.
#ifndef TALLYFOX_PROCESS_PROCESS_H_
#define TALLYFOX_PROCESS_PROCESS_H_

#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "types/types.h"

namespace process {

// The verifications whose lines named one fault, in netting order, held as
// runs of one verification named several times in a row: a line that
// names the same verification a million times costs one run.
struct ContributorRun {
  types::Verification Verification;
  uint64_t Count = 0;
};

// A list of Verification read through its runs.
class Contributors {
 public:
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = types::Verification;
    using difference_type = std::ptrdiff_t;
    using pointer = const types::Verification*;
    using reference = const types::Verification&;

    iterator() = default;
    iterator(const ContributorRun* run, uint64_t at) : run_(run), at_(at) {}
    reference operator*() const { return run_->Verification; }
    pointer operator->() const { return &run_->Verification; }
    iterator& operator++() {
      if (++at_ == run_->Count) {
        ++run_;
        at_ = 0;
      }
      return *this;
    }
    iterator operator++(int) {
      iterator old = *this;
      ++*this;
      return old;
    }
    friend bool operator==(const iterator&, const iterator&) = default;

   private:
    const ContributorRun* run_ = nullptr;
    uint64_t at_ = 0;
  };

  Contributors() = default;
  // `runs` hold counts of at least 1.
  explicit Contributors(std::span<const ContributorRun> runs);

  iterator begin() const { return {runs_.data(), 0}; }
  iterator end() const { return {runs_.data() + runs_.size(), 0}; }
  bool empty() const { return runs_.empty(); }
  uint64_t size() const { return size_; }
  std::span<const ContributorRun> runs() const { return runs_; }
  std::vector<types::Verification> ToVector() const { return {begin(), end()}; }

  // Element by element, whatever the runs.
  friend bool operator==(const Contributors& a, const Contributors& b);

 private:
  std::span<const ContributorRun> runs_;
  uint64_t size_ = 0;
};

// One verification left unsettled, with the verifications whose lines named
// it, in netting order. Its list views the Validation it came from; its
// row's texts are held by the account's texts.
struct FaultyOutlay {
  types::LedgerAccountRow Row;
  Contributors ContributingVerifications;

  friend bool operator==(const FaultyOutlay&, const FaultyOutlay&) = default;
};

// What ValidateOutlays returns. It owns the runs that its faults' lists
// view: moving keeps them in place, copying is not allowed.
struct Validation {
  std::vector<FaultyOutlay> Faults;  // ascending by (Series bytes, Number)
  bool Ok = true;                    // Faults.empty()
  std::vector<ContributorRun> Runs;  // what Faults[i].ContributingVerifications view

  Validation() = default;
  Validation(Validation&&) = default;
  Validation& operator=(Validation&&) = default;
  Validation(const Validation&) = delete;
  Validation& operator=(const Validation&) = delete;
};

// Splits the account by unit key (the lower-cased unit text). The map is
// ordered by key bytes; every entry holds at least one line. The lines are
// copies, and the units share the account's texts (LedgerAccount::Texts).
std::map<std::string, types::LedgerAccount> PerOrgUnit(const types::LedgerAccount& account);
// The same, the account's lines let go of once they are copied.
std::map<std::string, types::LedgerAccount> PerOrgUnit(types::LedgerAccount&& account);

// Nets every line that names verifications against them and returns what is
// left unsettled. The account is not changed.
Validation ValidateOutlays(const types::LedgerAccount& account);
// About the bytes that ValidateOutlays holds while it runs, per line of
// its account (a line naming one verification), for a caller that bounds
// the memory of several calls at once.
inline constexpr std::size_t kNettingBytesPerLine = 112;

// The same for the lines of one account (a unit of GroupByUnit, say).
Validation ValidateOutlays(std::span<const types::LedgerAccountRow> rows);
// The same into `result`, whose lists are cleared and filled again in the
// memory they hold: a thread that nets many small units into the same
// results then allocates next to nothing, and does not queue for the
// allocator's lock.
void ValidateOutlays(std::span<const types::LedgerAccountRow> rows, Validation& result);

class ScratchKeep;

// While it lives, the calling thread keeps between calls of
// ValidateOutlays the memory that a call on up to `lines` lines takes: a
// caller that nets large units one after another on one thread has each
// reuse what the one before took, rather than fresh memory that is
// faulted in page by page. What it kept is let go of when it ends.
class KeepNettingMemory {
 public:
  explicit KeepNettingMemory(std::size_t lines);
  ~KeepNettingMemory();
  KeepNettingMemory(const KeepNettingMemory&) = delete;
  KeepNettingMemory& operator=(const KeepNettingMemory&) = delete;

 private:
  std::unique_ptr<ScratchKeep> keep_;
};

}  // namespace process

#endif  // TALLYFOX_PROCESS_PROCESS_H_
