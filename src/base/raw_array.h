// An owned, growable array of plain records that never moves while it is
// not grown.
#ifndef TALLYFOX_BASE_RAW_ARRAY_H_
#define TALLYFOX_BASE_RAW_ARRAY_H_

#include <cstddef>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>

namespace base {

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
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }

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

}  // namespace base

#endif  // TALLYFOX_BASE_RAW_ARRAY_H_
