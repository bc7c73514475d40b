// Giving the memory of large blocks back to the system on several threads
// before they are freed.
//
// Freeing a block of hundreds of megabytes unmaps it on one thread, page
// by page, while the others wait. The pages of blocks that nothing reads
// any more can instead be given back in pieces side by side, and the
// block freed afterwards costs next to nothing.
#ifndef TALLYFOX_BASE_PAGE_RELEASE_H_
#define TALLYFOX_BASE_PAGE_RELEASE_H_

#include <cstddef>
#include <vector>

namespace base {

// The whole pages inside blocks that are about to be freed, cut into
// pieces of at most kPieceBytes. A block below kMinBlockBytes adds none:
// freeing it costs little. Where the system offers no way to give pages
// back, no block adds any.
class PagesToRelease {
 public:
  static constexpr std::size_t kPieceBytes = std::size_t{4} << 20;
  static constexpr std::size_t kMinBlockBytes = std::size_t{8} << 20;

  // Adds the pages of [data, data + bytes), which nothing reads from now
  // on until the block is freed: a byte read from a page given back reads
  // as zero.
  void Add(void* data, std::size_t bytes);

  // The pieces, each given back by Release(piece), on any thread, each
  // once; the pieces do not overlap.
  std::size_t size() const { return pieces_.size(); }
  void Release(std::size_t piece) const;
  // Every piece given back, on up to `threads` threads.
  void ReleaseAll(unsigned threads) const;

 private:
  struct Piece {
    char* Begin;
    std::size_t Bytes;
  };
  std::vector<Piece> pieces_;
};

}  // namespace base

#endif  // TALLYFOX_BASE_PAGE_RELEASE_H_
