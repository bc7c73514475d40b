// Vectors for the temporaries of one call that a thread reuses in its next
// call: a ScratchVector starts with the capacity that an earlier one on the
// same thread gave back, empty, and gives its own back when it goes. Many
// small calls in a row then allocate nothing once the first has run, and
// threads do not queue for the allocator's lock.
//
// A thread keeps at most kScratchKeepBytes of such capacity between calls:
// a vector that would take it beyond that is freed when it goes, so what a
// large call grew is not held on to; unless a ScratchKeep lets it keep
// more for a while.
#ifndef TALLYFOX_PROCESS_SCRATCH_H_
#define TALLYFOX_PROCESS_SCRATCH_H_

#include <cstddef>
#include <utility>
#include <vector>

namespace process {

inline constexpr std::size_t kScratchKeepBytes = std::size_t{1} << 20;

namespace scratch_detail {

// The capacity, in bytes, that this thread's pools hold, and the most
// they may.
inline thread_local std::size_t kept = 0;
inline thread_local std::size_t keep = kScratchKeepBytes;

template <class T>
std::vector<std::vector<T>>& Pool() {
  thread_local std::vector<std::vector<T>> vectors;
  return vectors;
}

// What empties each pool this thread has put a vector in.
inline std::vector<void (*)()>& Emptiers() {
  thread_local std::vector<void (*)()> emptiers;
  return emptiers;
}

template <class T>
void EmptyPool() {
  std::vector<std::vector<T>>().swap(Pool<T>());
}

// Notes the pool of T among those to empty, once; may throw.
template <class T>
void NotePool() {
  thread_local bool noted = false;
  if (noted) return;
  Emptiers().push_back(&EmptyPool<T>);
  noted = true;
}

template <class T>
std::vector<T> Take() noexcept {
  std::vector<std::vector<T>>& vectors = Pool<T>();
  if (vectors.empty()) return {};
  std::vector<T> v = std::move(vectors.back());
  vectors.pop_back();
  kept -= v.capacity() * sizeof(T);  // NOLINT(bugprone-sizeof-expression): T may be a pointer
  return v;
}

template <class T>
void Give(std::vector<T>&& v) noexcept {
  v.clear();
  const std::size_t bytes = v.capacity() * sizeof(T);  // NOLINT(bugprone-sizeof-expression): T may be a pointer
  if (bytes == 0 || kept > keep || bytes > keep - kept) return;
  std::vector<std::vector<T>>& vectors = Pool<T>();
  // Without room in the pool the vector is freed instead: push_back
  // leaves it as it was when it throws.
  try {
    NotePool<T>();
    vectors.push_back(std::move(v));
    kept += bytes;
  } catch (...) {  // NOLINT(bugprone-empty-catch): freeing is the fallback
  }
}

}  // namespace scratch_detail

// Lets the calling thread keep up to `bytes` of capacity between calls
// (never less than kScratchKeepBytes) for as long as it lives; when it
// ends, what the thread keeps beyond the bound it had before is let go of.
class ScratchKeep {
 public:
  explicit ScratchKeep(std::size_t bytes) noexcept : before_(scratch_detail::keep) {
    if (bytes > scratch_detail::keep) scratch_detail::keep = bytes;
  }
  ~ScratchKeep() {
    scratch_detail::keep = before_;
    if (scratch_detail::kept <= before_) return;
    for (void (*empty)() : scratch_detail::Emptiers()) empty();
    scratch_detail::kept = 0;
  }
  ScratchKeep(const ScratchKeep&) = delete;
  ScratchKeep& operator=(const ScratchKeep&) = delete;

 private:
  std::size_t before_;
};

// A std::vector whose capacity comes from, and goes back to, this thread's
// pool. It is a std::vector in every other way.
template <class T>
class ScratchVector : public std::vector<T> {
 public:
  ScratchVector() noexcept : std::vector<T>(scratch_detail::Take<T>()) {}
  explicit ScratchVector(std::size_t n, const T& value = T()) : ScratchVector() { this->assign(n, value); }
  ScratchVector(ScratchVector&& other) noexcept : std::vector<T>(std::move(other)) {}
  ScratchVector(const ScratchVector&) = delete;
  ScratchVector& operator=(const ScratchVector&) = delete;
  ScratchVector& operator=(ScratchVector&&) = delete;
  ~ScratchVector() { scratch_detail::Give(std::move(static_cast<std::vector<T>&>(*this))); }
};

}  // namespace process

#endif  // TALLYFOX_PROCESS_SCRATCH_H_
