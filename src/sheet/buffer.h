// Owned, growable buffers of plain bytes that never move while they are
// not grown, and the bytes of a text, owned or borrowed.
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

#include "base/raw_array.h"

namespace sheet {

// The growable array of plain records that the reader's buffers build on.
using base::RawArray;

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
