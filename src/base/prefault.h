// Backing fresh memory with pages before it is written.
#ifndef TALLYFOX_BASE_PREFAULT_H_
#define TALLYFOX_BASE_PREFAULT_H_

#include <cstddef>

namespace base {

// Asks the system to back the whole pages inside [begin, begin + bytes)
// with memory now, on up to `threads` threads that each take a part, so
// that the code that writes them later meets no page faults one after the
// other. Only a request: where the system has none such, or refuses it,
// nothing happens. The bytes themselves are neither read nor written.
void PrefaultPages(void* begin, std::size_t bytes, unsigned threads);

}  // namespace base

#endif  // TALLYFOX_BASE_PREFAULT_H_
