// How many arenas the C library's allocator keeps, and how its heap grows.
#ifndef TALLYFOX_BASE_ARENAS_H_
#define TALLYFOX_BASE_ARENAS_H_

namespace base {

// Holds every thread to the allocator's one main arena. Left alone, the
// allocator gives threads arenas of their own as they meet in it, each
// with address space set aside, so that under a limit on the address
// space (ulimit -v) whether a run fits would depend on how its threads
// happened to meet. The heap of that arena grows in large steps. Call
// before any thread starts. Does nothing with another C library.
void BoundAllocatorArenas();

}  // namespace base

#endif  // TALLYFOX_BASE_ARENAS_H_
