// A read-only mapping of a regular export file, guarded against the file
// shrinking while it is mapped.
#ifndef TALLYFOX_VISMAPARSE_MAPPED_H_
#define TALLYFOX_VISMAPARSE_MAPPED_H_

#include <cstddef>

namespace vismaparse {

// Mapping a file costs neither the clearing of fresh pages for a buffer
// nor the copy of a read; the pages are those of the page cache.
//
// A page of the file that is gone when it is touched (the file was
// truncated) would raise SIGBUS. While a MappedFile is mapped, a SIGBUS
// handler puts zero-filled pages over the rest of the mapping from the
// faulting page on and notes the loss, and the program goes on; a SIGBUS
// for any other address goes to the handler that was there before. One
// MappedFile can be mapped at a time (the handler is process-wide).
class MappedFile {
 public:
  MappedFile() = default;
  // Removes the guard, then the mapping.
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  // Maps the first `size` (> 0) bytes of `fd` and guards them. False, with
  // nothing mapped, when the system refuses: the caller reads instead.
  bool Map(int fd, std::size_t size);

  const char* data() const { return data_; }
  std::size_t size() const { return size_; }

  // True once a read of the mapping found a page that the file had lost;
  // that page and the rest read as zero bytes.
  bool LostPages() const;

 private:
  const char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t mapped_ = 0;  // size_ rounded up to whole pages
};

}  // namespace vismaparse

#endif  // TALLYFOX_VISMAPARSE_MAPPED_H_
