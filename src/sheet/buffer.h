// Owned, growable arrays of plain bytes or records that never move while
// they are not grown, and the bytes of a text, owned or borrowed.
#ifndef TALLYFOX_SHEET_BUFFER_H_
#define TALLYFOX_SHEET_BUFFER_H_

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>

namespace sheet {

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
    return true;
  }
  // n <= capacity().
  void Resize(std::size_t n) { size_ = n; }

  // Hands over the elements' block, which the caller frees with free();
  // the array is left empty.
  T* TakeData() {
    size_ = 0;
    capacity_ = 0;
    return std::exchange(data_, nullptr);
  }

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

// The bytes of a text.
using Buffer = RawArray<char>;

// The bytes a sheet is read from: a buffer the sheet owns, or bytes that
// the caller keeps in place for as long as the sheet lives.
// Moving keeps the bytes where they are.
class Bytes {
 public:
  Bytes() = default;
  Bytes(Buffer buffer)  // NOLINT: implicit, a buffer is the common case
      : buffer_(std::move(buffer)), data_(buffer_.data()), size_(buffer_.size()) {}
  // Bytes the caller keeps in place for as long as these live.
  static Bytes Borrowed(const char* data, std::size_t size) {
    Bytes b;
    b.data_ = data;
    b.size_ = size;
    return b;
  }
  Bytes(Bytes&& other) noexcept { *this = std::move(other); }
  Bytes& operator=(Bytes&& other) noexcept {
    buffer_ = std::move(other.buffer_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    return *this;
  }

  const char* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  Buffer buffer_;
  const char* data_ = nullptr;
  std::size_t size_ = 0;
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

}  // namespace sheet

#endif  // TALLYFOX_SHEET_BUFFER_H_
