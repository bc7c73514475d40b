// Splitting independent work over threads: how many threads to use, running
// n tasks on them, consuming their results in task order, and cutting a range
// into slices. With one thread, or one task, everything runs on the calling
// thread and no thread is started.
#ifndef TALLYFOX_BASE_PARALLEL_H_
#define TALLYFOX_BASE_PARALLEL_H_

#include <cstddef>
#include <functional>
#include <vector>

#include "base/error.h"

namespace base {

// The most threads ever used, whatever the machine or the environment says.
inline constexpr unsigned kMaxThreads = 1024;

// The processors this process may run on (its affinity mask), at least 1.
unsigned ProcessorCount();

// Starts the worker threads that runs on up to `threads` threads need, and
// no more from then on: whatever runs later shares them. Their stacks are
// then taken at one known point, before the work takes its memory, so a
// process under a memory limit succeeds or fails alike on every run
// rather than as its threads happen to start. A thread that cannot be
// started is not tried again; the others do its share.
void FixThreads(unsigned threads);

// Runs task(0) .. task(n-1), each exactly once unless one fails, on up to
// `threads` threads counting the calling one, and returns when all have
// ended. Tasks are handed out in index order. If tasks throw, no further
// task is started and the exception of the lowest-numbered failing task is
// rethrown here, as the one-thread run would throw it. A thread that cannot
// be started leaves its share to the others.
void RunTasks(std::size_t n, unsigned threads, const std::function<void(std::size_t)>& task);

// Runs task(0) .. task(n-1) on up to `threads` worker threads and calls
// consume(i) on the calling thread, in index order, as soon as task(i) and
// every task before it have returned; consume(i) sees everything task(i)
// wrote (a task typically fills slot i of the caller's result vector). With
// one thread, or one task, it is task(0), consume(0), task(1), ... inline.
// If task(k) throws, consume(0) .. consume(k-1) still run, then the
// exception is rethrown here; if consume throws, no further task is started
// and that exception is rethrown once the running tasks have ended.
void RunTasksInOrder(std::size_t n, unsigned threads, const std::function<void(std::size_t)>& task,
                     const std::function<void(std::size_t)>& consume);

// Runs main() on the calling thread and, at the same time, side() on a
// worker thread; returns when both have ended. Without a worker, side()
// runs on the calling thread after main(). If main() throws, side() is
// not started if it has not started yet; the exception of main() is
// rethrown before that of side(), as the one-thread run would throw it.
void RunBeside(const std::function<void()>& side, const std::function<void()>& main);

// Runs main() on the calling thread while task(0) .. task(n-1) run on up
// to `workers` worker threads; once main() is done, the calling thread
// takes tasks too. Returns when main() and every task have ended. Tasks
// are handed out in index order and fail as in RunTasks; main()'s
// exception is rethrown before theirs. With no worker (0, or none could
// be started) main() runs first and then the tasks, on the calling
// thread.
void RunTasksBeside(const std::function<void()>& main, std::size_t n, unsigned workers,
                    const std::function<void(std::size_t)>& task);

// A half-open range [begin, end).
struct Slice {
  std::size_t Begin = 0;
  std::size_t End = 0;

  bool operator==(const Slice&) const = default;
};

// Cuts [0, n) into at most `threads` consecutive slices of at least
// `min_slice` items each (a min_slice of 0 counts as 1), as even as
// possible: lengths differ by at most one, the longer ones first. A range
// too short for two slices, or one thread, gives the single slice [0, n);
// n == 0 gives [0, 0).
std::vector<Slice> SplitRange(std::size_t n, unsigned threads, std::size_t min_slice);

}  // namespace base

#endif  // TALLYFOX_BASE_PARALLEL_H_
