// Owned, growable arrays of plain bytes or records that never move while
// they are not grown, and the bytes of an export, owned or borrowed.
#ifndef TALLYFOX_VISMAPARSE_BUFFER_H_
#define TALLYFOX_VISMAPARSE_BUFFER_H_

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>

#include <sys/mman.h>
#include <unistd.h>

namespace vismaparse {

// Asks for 2 MB pages for a large block. Filling fresh 4 KB pages costs
// a fault and a page clearing each, and a large array fills hundreds of
// thousands of them; huge pages cut the faults 512-fold. Only advice:
// where the system gives none, nothing changes. The advice covers every
// page the block touches, so that a block the allocator mapped on its own
// stays one mapping: advice on a part would split it, and a mapping in
// pieces cannot be grown in place (mremap), so the next realloc would
// copy the block and hold old and new at once.
inline void AdviseHugePages(void* data, std::size_t bytes) {
  constexpr std::uintptr_t kHuge = std::uintptr_t{2} * 1024 * 1024;
  if (bytes < 2 * kHuge) return;
  static const long page_size = ::sysconf(_SC_PAGESIZE);
  if (page_size <= 0) return;
  const auto page = static_cast<std::uintptr_t>(page_size);
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t begin = start & ~(page - 1);
  const std::uintptr_t end = (start + bytes + page - 1) & ~(page - 1);
  ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// A growable array of trivially copyable T kept with malloc/realloc.
// Elements past size() up to capacity() are uninitialised, so growing does
// not touch memory that is not used: untouched pages cost no resident
// memory, and realloc grows large blocks by remapping pages instead of
// copying them, so doubling never holds old and new block at once.
// Moving keeps the elements where they are (views into it stay valid).
template <class T>
class RawArray {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  RawArray() = default;
  RawArray(RawArray&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {}
  RawArray& operator=(RawArray&& other) noexcept {
    if (this != &other) {
      std::free(data_);
      data_ = std::exchange(other.data_, nullptr);
      size_ = std::exchange(other.size_, 0);
      capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
  }
  RawArray(const RawArray&) = delete;
  RawArray& operator=(const RawArray&) = delete;
  ~RawArray() { std::free(data_); }

  T* data() { return data_; }
  const T* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::size_t capacity() const { return capacity_; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }

  // Room for at least `capacity` elements; false when memory is short,
  // leaving the array as it was.
  bool Reserve(std::size_t capacity) {
    if (capacity <= capacity_) return true;
    std::size_t bytes;
    if (__builtin_mul_overflow(capacity, sizeof(T), &bytes)) return false;
    void* grown = std::realloc(data_, bytes);
    if (grown == nullptr) return false;
    data_ = static_cast<T*>(grown);
    capacity_ = capacity;
    AdviseHugePages(grown, bytes);
    return true;
  }
  // n <= capacity().
  void Resize(std::size_t n) { size_ = n; }

  // Appends, doubling the room when full; throws std::bad_alloc when
  // memory is short, as the standard containers do.
  void push_back(const T& v) {
    if (size_ == capacity_) {
      std::size_t grown;
      if (__builtin_mul_overflow(capacity_ < 16 ? std::size_t{16} : capacity_, std::size_t{2}, &grown) ||
          !Reserve(grown)) {
        throw std::bad_alloc();
      }
    }
    data_[size_++] = v;
  }

  // Room for `n` more elements past size(), doubling the room as push_back
  // does; throws std::bad_alloc when memory is short. The caller writes
  // them through data() and then Resize()s.
  void ReserveMore(std::size_t n) {
    std::size_t need;
    if (__builtin_add_overflow(size_, n, &need)) throw std::bad_alloc();
    if (need <= capacity_) return;
    std::size_t grown;
    if (__builtin_mul_overflow(capacity_ < 16 ? std::size_t{16} : capacity_, std::size_t{2}, &grown)) {
      grown = need;
    }
    if (!Reserve(grown < need ? need : grown)) throw std::bad_alloc();
  }

 private:
  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// The bytes of an export.
using Buffer = RawArray<char>;

// The bytes a sheet is read from: a buffer the sheet owns, or a file
// mapping that the caller keeps mapped for as long as the sheet lives.
// Moving keeps the bytes where they are.
class Bytes {
 public:
  Bytes() = default;
  Bytes(Buffer buffer)  // NOLINT: implicit, a buffer is the common case
      : buffer_(std::move(buffer)), data_(buffer_.data()), size_(buffer_.size()) {}
  // `data` is the start of a private read-only mapping of a file.
  static Bytes Mapped(const char* data, std::size_t size) {
    Bytes b;
    b.data_ = data;
    b.size_ = size;
    b.mapped_ = true;
    return b;
  }
  Bytes(Bytes&& other) noexcept { *this = std::move(other); }
  Bytes& operator=(Bytes&& other) noexcept {
    buffer_ = std::move(other.buffer_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    mapped_ = std::exchange(other.mapped_, false);
    return *this;
  }

  const char* data() const { return data_; }
  std::size_t size() const { return size_; }

  // Tells that bytes [from, to) are not needed soon. A mapping lets go of
  // the whole pages among them: they stay in the page cache, and a later
  // read maps them again, so a scan of a large file keeps only what lies
  // ahead of it resident. A buffer keeps everything.
  void Release(std::size_t from, std::size_t to) const {
    if (!mapped_) return;
    static const long page_size = ::sysconf(_SC_PAGESIZE);
    if (page_size <= 0) return;
    const auto page = static_cast<std::size_t>(page_size);
    const std::size_t begin = from % page == 0 ? from : from + (page - from % page);
    const std::size_t end = to - to % page;
    if (end > begin) ::madvise(const_cast<char*>(data_) + begin, end - begin, MADV_DONTNEED);
  }

 private:
  Buffer buffer_;
  const char* data_ = nullptr;
  std::size_t size_ = 0;
  bool mapped_ = false;
};

// A copy of `bytes`, for texts held in memory.
inline Buffer bufferOf(std::string_view bytes) {
  Buffer b;
  if (!bytes.empty()) {
    if (!b.Reserve(bytes.size())) throw std::bad_alloc();
    std::memcpy(b.data(), bytes.data(), bytes.size());
    b.Resize(bytes.size());
  }
  return b;
}

}  // namespace vismaparse

#endif  // TALLYFOX_VISMAPARSE_BUFFER_H_
