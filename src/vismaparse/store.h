// What the records of one load view besides the file: the texts of quoted
// cells, unquoted, and one flat array of references per account.
#ifndef TALLYFOX_VISMAPARSE_STORE_H_
#define TALLYFOX_VISMAPARSE_STORE_H_

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "types/types.h"
#include "vismaparse/buffer.h"

namespace vismaparse {

// Everything in it stays where it is until the store is destroyed: texts
// go into blocks that are never moved or grown, and the arrays of
// references are kept as they were handed over.
class Store {
 public:
  Store() = default;
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;
  Store(Store&&) = default;
  Store& operator=(Store&&) = default;

  // A copy of `text` that lives as long as the store.
  std::string_view Keep(std::string_view text);

  // Takes `refs`; the records' spans into it stay valid.
  void Keep(RawArray<types::Verification> refs);

  // Takes everything `other` holds; views into it stay valid.
  void Adopt(Store&& other);

 private:
  static constexpr std::size_t kBlock = std::size_t{64} << 10;
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* free_ = nullptr;
  std::size_t left_ = 0;
  std::vector<RawArray<types::Verification>> refs_;
};

}  // namespace vismaparse

#endif  // TALLYFOX_VISMAPARSE_STORE_H_
