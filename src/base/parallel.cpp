#include "base/parallel.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace base {
namespace {

// Worker threads kept for the life of the process. A run of tasks hands
// copies of its work loop to idle workers, starting workers only when too
// few are idle, so a program that runs many short rounds of tasks starts
// its threads once instead of once per round (and no thread's stack is
// released between rounds, which costs every processor a TLB flush).
//
// Two runs at once (reading one window while the rows of the last are
// built, say) share the workers as their work needs them: a copy that
// finds no idle worker may wait in the queue, and the first worker that
// comes free takes it, so that a run that ends early hands its threads
// to the one still working.
class Pool {
  // The stack of a worker. Tasks keep their data on the heap and recurse
  // no deeper than a sort does; the workers live as long as the process,
  // so their stacks count against its address space all the while.
  static constexpr std::size_t kWorkerStack = std::size_t{2} << 20;

 public:
  // The one pool; never destroyed, so workers may outlive main's return.
  static Pool& Get() {
    static Pool* const pool = new Pool();
    return *pool;
  }

  // Starts workers until there are `count`, and none after that: copies
  // of a group that find no idle worker are dropped, as when a thread
  // cannot be started.
  void fix(std::size_t count) {
    std::lock_guard lock(mutex_);
    while (workers_ < count && startWorker()) ++starting_;
    most_ = workers_;
  }

  // Copies of `body` on up to `count` workers, from now until the group is
  // joined. Copies that no worker is free for are dropped, unless
  // `may_wait`: then they wait until a worker comes free or the group is
  // joined. Only a caller that works through the tasks itself may let
  // them wait, as no copy it asked for need ever run.
  class Group {
   public:
    Group(Pool& pool, unsigned count, const std::function<void()>& body, bool may_wait = false)
        : pool_(pool), body_(body), queued_(count) {
      pool_.submit(*this, may_wait);
    }
    Group(const Group&) = delete;
    Group& operator=(const Group&) = delete;
    // Copies that no worker took by now are dropped: the work loops of
    // those that run, and the caller's own, share all the work.
    ~Group() { pool_.join(*this); }
    // The copies that workers run, or that wait for one: fewer than asked
    // for only when no more threads could be started.
    unsigned promised() const { return promised_; }

   private:
    friend class Pool;
    Pool& pool_;
    const std::function<void()>& body_;
    unsigned queued_;        // copies not yet taken
    unsigned promised_ = 0;  // copies that will run
    unsigned running_ = 0;   // copies being run
    std::condition_variable done_;
  };

 private:
  Pool() = default;

  void submit(Group& group, bool may_wait) {
    std::unique_lock lock(mutex_);
    queue_.push_back(&group);
    // Start the workers that are missing. One that cannot be started (no
    // threads or memory left) ends the starting: the copies it would have
    // run are dropped when the group is joined.
    std::size_t waiting = 0;
    for (const Group* g : queue_) waiting += g->queued_;
    while (idle_ + starting_ < waiting && workers_ < most_ && startWorker()) ++starting_;
    // Every copy left in the queue has a worker that takes it soon, or,
    // for a group that may wait, one of those there are once it is free:
    // no more copies wait than there are workers.
    if (may_wait && workers_ > 0) {
      group.queued_ = static_cast<unsigned>(std::min<std::size_t>(group.queued_, workers_));
    } else {
      const std::size_t missing = waiting - std::min(waiting, idle_ + starting_);
      group.queued_ -= static_cast<unsigned>(std::min<std::size_t>(missing, group.queued_));
    }
    group.promised_ = group.queued_;
    if (group.queued_ == 0) queue_.pop_back();
    const unsigned wake = group.queued_;
    lock.unlock();
    // As many idle workers as there are copies to take: waking them all
    // for a small group only sends the rest back to sleep.
    for (unsigned i = 0; i < wake; ++i) work_.notify_one();
  }

  void join(Group& group) {
    std::unique_lock lock(mutex_);
    if (group.queued_ > 0) {
      group.queued_ = 0;
      queue_.erase(std::find(queue_.begin(), queue_.end(), &group));
    }
    group.done_.wait(lock, [&] { return group.running_ == 0; });
  }

  // Starts a worker on a stack of kWorkerStack bytes; false when no thread
  // could be started (no threads or memory left).
  bool startWorker() {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    pthread_t thread;
    const bool started = pthread_attr_setstacksize(&attr, kWorkerStack) == 0 &&
                         pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED) == 0 &&
                         pthread_create(&thread, &attr, &Pool::serveThread, this) == 0;
    pthread_attr_destroy(&attr);
    if (started) ++workers_;
    return started;
  }
  static void* serveThread(void* pool) {
    static_cast<Pool*>(pool)->serve();
    return nullptr;
  }

  // A worker: takes copies of bodies in turn, for ever.
  void serve() {
    std::unique_lock lock(mutex_);
    --starting_;
    for (;;) {
      ++idle_;
      work_.wait(lock, [this] { return !queue_.empty(); });
      --idle_;
      Group& group = *queue_.front();
      if (--group.queued_ == 0) queue_.pop_front();
      ++group.running_;
      lock.unlock();
      group.body_();  // the work loops catch what their tasks throw
      lock.lock();
      if (--group.running_ == 0) group.done_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable work_;
  std::deque<Group*> queue_;     // groups with copies not yet taken
  std::size_t idle_ = 0;         // workers waiting for a copy
  std::size_t starting_ = 0;     // workers started that have not yet waited
  std::size_t workers_ = 0;      // workers started
  std::size_t most_ = SIZE_MAX;  // workers that may be started
};

// The failure of the lowest-numbered task seen so far. Tasks past it are
// not started; one below it that fails later replaces it.
class FirstFailure {
 public:
  explicit FirstFailure(std::size_t n) : index_(n) {}

  // Whether task i may still start.
  bool Allows(std::size_t i) const { return i < index_.load(std::memory_order_acquire); }

  void Record(std::size_t i, std::exception_ptr error) {
    std::lock_guard lock(mutex_);
    if (i < index_.load(std::memory_order_relaxed)) {
      error_ = std::move(error);
      index_.store(i, std::memory_order_release);
    }
  }

  // Call only once no task runs any more.
  void RethrowIfAny() const {
    if (error_) std::rethrow_exception(error_);
  }

 private:
  std::atomic<std::size_t> index_;
  std::mutex mutex_;
  std::exception_ptr error_;
};

}  // namespace

unsigned ProcessorCount() {
#if defined(__EMSCRIPTEN__)
  // A page in a browser runs on one thread: it has no affinity mask, and
  // is built without threads.
  return 1;
#else
  // Masks for machines with more processors than cpu_set_t holds: grow the
  // set until the kernel accepts its size.
  for (int cpus = CPU_SETSIZE; cpus <= (1 << 20); cpus *= 2) {
    cpu_set_t* set = CPU_ALLOC(cpus);
    if (set == nullptr) break;
    const std::size_t size = CPU_ALLOC_SIZE(cpus);
    CPU_ZERO_S(size, set);
    if (sched_getaffinity(0, size, set) == 0) {
      const int count = CPU_COUNT_S(size, set);
      CPU_FREE(set);
      return count > 0 ? static_cast<unsigned>(count) : 1u;
    }
    CPU_FREE(set);
    if (errno != EINVAL) break;
  }
  const unsigned hw = std::thread::hardware_concurrency();
  return hw > 0 ? hw : 1u;
#endif
}

void FixThreads(unsigned threads) { Pool::Get().fix(threads > 1 ? threads - 1 : 0); }

namespace {

// Runs `main` on the calling thread while up to `helpers` workers take
// tasks, then takes tasks on the calling thread too; rethrows main's
// exception first, then that of the lowest-numbered failing task.
void runWithHelpers(const std::function<void()>& main, std::size_t n, unsigned helpers,
                    const std::function<void(std::size_t)>& task) {
  std::atomic<std::size_t> next{0};
  FirstFailure failure(n);
  auto work = [&] {
    for (;;) {
      const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
      if (i >= n || !failure.Allows(i)) return;
      try {
        task(i);
      } catch (...) {
        failure.Record(i, std::current_exception());
      }
    }
  };
  std::exception_ptr main_error;
  {
    const std::function<void()> body = work;
    Pool::Group group(Pool::Get(), helpers, body, true);
    if (main) {
      try {
        main();
      } catch (...) {
        main_error = std::current_exception();
      }
    }
    work();
  }  // joins the helpers
  if (main_error) std::rethrow_exception(main_error);
  failure.RethrowIfAny();
}

}  // namespace

void RunTasks(std::size_t n, unsigned threads, const std::function<void(std::size_t)>& task) {
  if (threads <= 1 || n <= 1) {
    for (std::size_t i = 0; i < n; ++i) task(i);
    return;
  }
  runWithHelpers({}, n, static_cast<unsigned>(std::min<std::size_t>(threads, n)) - 1, task);
}

void RunTasksBeside(const std::function<void()>& main, std::size_t n, unsigned workers,
                    const std::function<void(std::size_t)>& task) {
  runWithHelpers(main, n, static_cast<unsigned>(std::min<std::size_t>(workers, n)), task);
}

void RunTasksInOrder(std::size_t n, unsigned threads, const std::function<void(std::size_t)>& task,
                     const std::function<void(std::size_t)>& consume) {
  auto inline_run = [&](std::size_t from) {
    for (std::size_t i = from; i < n; ++i) {
      task(i);
      consume(i);
    }
  };
  if (threads <= 1 || n <= 1) return inline_run(0);

  std::atomic<std::size_t> next{0};
  FirstFailure failure(n);
  std::mutex mutex;
  std::condition_variable finished;
  std::vector<char> done(n, 0);  // guarded by mutex
  auto work = [&] {
    for (;;) {
      const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
      if (i >= n || !failure.Allows(i)) return;
      bool ok = true;
      try {
        task(i);
      } catch (...) {
        failure.Record(i, std::current_exception());
        ok = false;
      }
      // A failure too is announced under the mutex, so that the consumer
      // cannot miss it between its check and its wait.
      std::lock_guard lock(mutex);
      if (ok) done[i] = 1;
      finished.notify_one();
    }
  };

  std::exception_ptr consume_error;
  {
    const std::function<void()> body = work;
    Pool::Group workers(Pool::Get(), static_cast<unsigned>(std::min<std::size_t>(threads, n)), body);
    if (workers.promised() == 0) return inline_run(0);
    for (std::size_t i = 0; i < n; ++i) {
      {
        std::unique_lock lock(mutex);
        finished.wait(lock, [&] { return done[i] != 0 || !failure.Allows(i); });
        if (done[i] == 0) break;  // task i failed: its error is rethrown below
      }
      try {
        consume(i);
      } catch (...) {
        consume_error = std::current_exception();
        failure.Record(0, nullptr);  // stops the handing out of tasks
        break;
      }
    }
  }  // joins the workers
  if (consume_error) std::rethrow_exception(consume_error);
  failure.RethrowIfAny();
}

void RunBeside(const std::function<void()>& side, const std::function<void()>& main) {
  // Whoever claims side() first runs it: the worker once it starts, or
  // the calling thread once main() is done, should no worker have got to
  // it by then.
  std::atomic<bool> claimed{false};
  std::exception_ptr side_error;
  const std::function<void()> body = [&] {
    if (claimed.exchange(true, std::memory_order_acq_rel)) return;
    try {
      side();
    } catch (...) {
      side_error = std::current_exception();
    }
  };
  std::exception_ptr main_error;
  {
    Pool::Group helper(Pool::Get(), 1, body, true);
    try {
      main();
    } catch (...) {
      main_error = std::current_exception();
      claimed.store(true, std::memory_order_release);
    }
    body();
  }  // joins the helper
  if (main_error) std::rethrow_exception(main_error);
  if (side_error) std::rethrow_exception(side_error);
}

std::vector<Slice> SplitRange(std::size_t n, unsigned threads, std::size_t min_slice) {
  const std::size_t least = std::max<std::size_t>(min_slice, 1);
  const std::size_t count = std::clamp<std::size_t>(n / least, 1, std::max(threads, 1u));
  std::vector<Slice> slices;
  slices.reserve(count);
  const std::size_t base = n / count;
  const std::size_t longer = n % count;
  std::size_t begin = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t length = base + (i < longer ? 1 : 0);
    slices.push_back({begin, begin + length});
    begin += length;
  }
  return slices;
}

}  // namespace base
