#include "base/parallel.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <new>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using base::Slice;

// ---- processors ----------------------------------------------------------

// The count follows the affinity mask, not the machine's processor count.
TEST(ProcessorCount, FollowsTheAffinityMask) {
  cpu_set_t saved;
  ASSERT_EQ(::sched_getaffinity(0, sizeof saved, &saved), 0);
  EXPECT_EQ(base::ProcessorCount(), static_cast<unsigned>(CPU_COUNT(&saved)));

  int first = 0;
  while (!CPU_ISSET(first, &saved)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
  EXPECT_EQ(base::ProcessorCount(), 1u);
  ASSERT_EQ(::sched_setaffinity(0, sizeof saved, &saved), 0);
}

// ---- helpers for the task tests ------------------------------------------

// Waits until `ready` holds, for at most a generous while; false when it
// never did (the test then fails instead of hanging).
bool waitFor(std::mutex& m, std::condition_variable& cv, const std::function<bool()>& ready) {
  std::unique_lock lock(m);
  return cv.wait_for(lock, std::chrono::seconds(30), ready);
}

void sleepRandomly(std::size_t seed) {
  std::mt19937 rng(static_cast<std::mt19937::result_type>(seed));
  std::this_thread::sleep_for(std::chrono::microseconds(rng() % 2000));
}

// ---- RunTasks ------------------------------------------------------------

TEST(RunTasks, RunsEveryTaskOnce) {
  struct Case {
    std::size_t N;
    unsigned Threads;
    bool InlineOnly;  // everything on the calling thread
  };
  const Case cases[] = {
      {0, 4, true},     {1, 4, true}, {5, 1, true}, {5, 0, true}, {3, 16, false},  // more threads than tasks
      {1000, 8, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "n=" << c.N << " threads=" << c.Threads);
    std::vector<std::atomic<int>> runs(c.N);
    std::atomic<bool> off_caller{false};
    const auto caller = std::this_thread::get_id();
    base::RunTasks(c.N, c.Threads, [&](std::size_t i) {
      runs[i].fetch_add(1);
      if (std::this_thread::get_id() != caller) off_caller = true;
    });
    for (std::size_t i = 0; i < c.N; ++i) EXPECT_EQ(runs[i].load(), 1) << "task " << i;
    if (c.InlineOnly) {
      EXPECT_FALSE(off_caller.load());
    }
  }
}

// Task 0 can finish only once task 1 has started: a helper that ran the
// tasks one after the other would never get there.
TEST(RunTasks, RunsTasksAtTheSameTime) {
  std::mutex m;
  std::condition_variable cv;
  bool second_started = false;
  bool first_saw_it = false;
  base::RunTasks(2, 2, [&](std::size_t i) {
    if (i == 1) {
      std::lock_guard lock(m);
      second_started = true;
      cv.notify_all();
    } else {
      first_saw_it = waitFor(m, cv, [&] { return second_started; });
    }
  });
  EXPECT_TRUE(first_saw_it);
}

TEST(RunTasks, RethrowsTheLowestFailingTasksException) {
  struct Case {
    unsigned Threads;
    bool OutOfMemory;  // std::bad_alloc instead of std::runtime_error
  };
  const Case cases[] = {{1, false}, {4, false}, {1, true}, {4, true}, {64, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "threads=" << c.Threads << " oom=" << c.OutOfMemory);
    // Tasks 30 and 10 fail; with threads 30 fails first, but 10's error is the
    // one the one-thread run gives.
    auto task = [&](std::size_t i) {
      if (i == 10) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (i != 10 && i != 30) return sleepRandomly(i);
      if (c.OutOfMemory) {
        if (i == 10) throw std::bad_alloc();
        throw std::runtime_error("task 30");
      }
      throw std::runtime_error("task " + std::to_string(i));
    };
    if (c.OutOfMemory) {
      EXPECT_THROW(base::RunTasks(100, c.Threads, task), std::bad_alloc);
    } else {
      try {
        base::RunTasks(100, c.Threads, task);
        ADD_FAILURE() << "no exception";
      } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "task 10");
      }
    }
  }
}

// ---- RunBeside -------------------------------------------------------------

// main() runs on the calling thread while side() runs beside it: main()
// can finish only once side() has started.
// Once the threads are fixed, runs that ask for more, one inside another
// too, still run every task once, on the fixed workers and the callers
// alone. (Each test runs in a process of its own, so this one's pool is
// its own.)
TEST(FixThreads, LaterRunsShareTheFixedWorkers) {
  base::FixThreads(3);  // two workers
  std::mutex m;
  std::set<std::thread::id> seen;
  const auto note = [&] {
    std::lock_guard lock(m);
    seen.insert(std::this_thread::get_id());
  };
  const std::thread::id caller = std::this_thread::get_id();
  std::thread::id side_thread;
  std::vector<std::atomic<int>> outer(200);
  std::vector<std::atomic<int>> inner(200);
  std::vector<int> consumed;
  base::RunBeside(
      [&] {
        side_thread = std::this_thread::get_id();
        base::RunTasks(outer.size(), 8, [&](std::size_t i) {
          note();
          outer[i].fetch_add(1);
        });
      },
      [&] {
        base::RunTasksInOrder(
            inner.size(), 8,
            [&](std::size_t i) {
              note();
              inner[i].fetch_add(1);
            },
            [&](std::size_t i) { consumed.push_back(static_cast<int>(i)); });
      });
  for (std::size_t i = 0; i < outer.size(); ++i) EXPECT_EQ(outer[i].load(), 1) << "outer task " << i;
  for (std::size_t i = 0; i < inner.size(); ++i) EXPECT_EQ(inner[i].load(), 1) << "inner task " << i;
  ASSERT_EQ(consumed.size(), inner.size());
  for (std::size_t i = 0; i < consumed.size(); ++i) EXPECT_EQ(consumed[i], static_cast<int>(i));
  seen.erase(caller);
  EXPECT_LE(seen.size(), 2u) << "threads started past the fixed ones";
}

// A run that finds every worker busy but one gets the others once they
// are done with what they ran: here the worker held by `side` is the only
// one left to take the last task.
TEST(FixThreads, AWorkerThatComesFreeJoinsARunStillGoing) {
  base::FixThreads(3);  // two workers
  std::mutex m;
  std::condition_variable cv;
  bool released = false;
  bool joined = false;
  std::thread::id side_thread;
  std::atomic<int> ran{0};
  std::atomic<bool> all_saw_it{true};
  base::RunBeside(
      [&] {
        std::unique_lock lock(m);
        side_thread = std::this_thread::get_id();
        cv.notify_all();
        cv.wait_for(lock, std::chrono::seconds(30), [&] { return released; });
      },
      [&] {
        // The tasks start once side holds its worker.
        if (!waitFor(m, cv, [&] { return side_thread != std::thread::id(); })) return;
        base::RunTasks(3, 3, [&](std::size_t) {
          ran.fetch_add(1);
          {
            std::lock_guard lock(m);
            if (std::this_thread::get_id() == side_thread) {
              joined = true;
              cv.notify_all();
              return;
            }
            released = true;
            cv.notify_all();
          }
          if (!waitFor(m, cv, [&] { return joined; })) all_saw_it = false;
        });
      });
  EXPECT_EQ(ran.load(), 3);
  EXPECT_TRUE(joined) << "the worker that ran side took none of the tasks";
  EXPECT_TRUE(all_saw_it.load());
}

TEST(RunBeside, RunsMainOnTheCallingThreadWhileSideRuns) {
  std::mutex m;
  std::condition_variable cv;
  bool side_started = false;
  bool main_saw_it = false;
  int sides = 0;
  std::thread::id main_thread;
  base::RunBeside(
      [&] {
        ++sides;
        std::lock_guard lock(m);
        side_started = true;
        cv.notify_all();
      },
      [&] {
        main_thread = std::this_thread::get_id();
        main_saw_it = waitFor(m, cv, [&] { return side_started; });
      });
  EXPECT_EQ(main_thread, std::this_thread::get_id());
  EXPECT_TRUE(main_saw_it);
  EXPECT_EQ(sides, 1);
}

TEST(RunBeside, RethrowsMainsExceptionBeforeSides) {
  for (const bool main_fails : {false, true}) {
    SCOPED_TRACE(main_fails ? "main fails" : "only side fails");
    try {
      base::RunBeside([] { throw std::runtime_error("side"); },
                      [&] {
                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                        if (main_fails) throw std::runtime_error("main");
                      });
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), main_fails ? "main" : "side");
    }
  }
}

// ---- RunTasksBeside --------------------------------------------------------

// main() runs on the calling thread while workers take the tasks: with a
// worker, main() can finish only once a task has started. Every task runs
// once, also those left when main() is done, and without workers all runs
// on the calling thread, main() first.
TEST(RunTasksBeside, RunsMainOnTheCallingThreadWhileWorkersTakeTheTasks) {
  struct Case {
    std::size_t N;
    unsigned Workers;
  };
  const Case cases[] = {{0, 4}, {5, 0}, {1, 1}, {3, 16}, {1000, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "n=" << c.N << " workers=" << c.Workers);
    std::mutex m;
    std::condition_variable cv;
    bool task_started = false;
    bool main_saw_one = false;
    bool main_done = false;
    std::vector<std::atomic<int>> runs(c.N);
    std::atomic<bool> off_caller{false};
    std::atomic<bool> before_main{false};
    const auto caller = std::this_thread::get_id();
    std::thread::id main_thread;
    base::RunTasksBeside(
        [&] {
          main_thread = std::this_thread::get_id();
          if (c.N > 0 && c.Workers > 0) main_saw_one = waitFor(m, cv, [&] { return task_started; });
          std::lock_guard lock(m);
          main_done = true;
        },
        c.N, c.Workers,
        [&](std::size_t i) {
          runs[i].fetch_add(1);
          if (std::this_thread::get_id() != caller) off_caller = true;
          std::lock_guard lock(m);
          if (!main_done && std::this_thread::get_id() == caller) before_main = true;
          task_started = true;
          cv.notify_all();
        });
    EXPECT_EQ(main_thread, caller);
    EXPECT_FALSE(before_main.load());
    if (c.N > 0 && c.Workers > 0) {
      EXPECT_TRUE(main_saw_one);
    }
    if (c.Workers == 0) {
      EXPECT_FALSE(off_caller.load());
    }
    for (std::size_t i = 0; i < c.N; ++i) EXPECT_EQ(runs[i].load(), 1) << "task " << i;
  }
}

TEST(RunTasksBeside, RethrowsMainsExceptionBeforeTheTasks) {
  struct Case {
    unsigned Workers;
    bool MainFails;
    const char* Want;
  };
  const Case cases[] = {{0, true, "main"}, {4, true, "main"}, {0, false, "task 3"}, {4, false, "task 3"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "workers=" << c.Workers << " main fails=" << c.MainFails);
    std::atomic<int> ran{0};
    try {
      base::RunTasksBeside(
          [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (c.MainFails) throw std::runtime_error("main");
          },
          20, c.Workers,
          [&](std::size_t i) {
            ran.fetch_add(1);
            if (i == 3 || i == 12) throw std::runtime_error("task " + std::to_string(i));
          });
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), c.Want);
    }
    // The tasks have ended when it returns, failed or not.
    EXPECT_GE(ran.load(), 4);
  }
}

// ---- RunTasksInOrder -----------------------------------------------------

TEST(RunTasksInOrder, ConsumesInTaskOrderOnTheCallingThread) {
  for (const unsigned threads : {1u, 2u, 3u, 8u}) {
    SCOPED_TRACE(testing::Message() << "threads=" << threads);
    const std::size_t n = 200;
    std::vector<std::size_t> results(n, 0);  // plain slots: each written by one task
    std::vector<std::size_t> consumed;
    bool consumed_elsewhere = false;
    const auto caller = std::this_thread::get_id();
    base::RunTasksInOrder(
        n, threads,
        [&](std::size_t i) {
          sleepRandomly(i * 7919);
          results[i] = i * i + 1;
        },
        [&](std::size_t i) {
          if (std::this_thread::get_id() != caller) consumed_elsewhere = true;
          EXPECT_EQ(results[i], i * i + 1) << "consumed before its task wrote it";
          consumed.push_back(i);
        });
    ASSERT_EQ(consumed.size(), n);
    for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(consumed[i], i);
    EXPECT_FALSE(consumed_elsewhere);
  }
}

// Task 1 finishes only after result 0 has been consumed: a helper that
// waited for all tasks before consuming would never get there.
TEST(RunTasksInOrder, ConsumesWhileLaterTasksStillRun) {
  std::mutex m;
  std::condition_variable cv;
  bool zero_consumed = false;
  bool one_saw_it = false;
  base::RunTasksInOrder(
      2, 2,
      [&](std::size_t i) {
        if (i == 1) one_saw_it = waitFor(m, cv, [&] { return zero_consumed; });
      },
      [&](std::size_t i) {
        if (i != 0) return;
        std::lock_guard lock(m);
        zero_consumed = true;
        cv.notify_all();
      });
  EXPECT_TRUE(one_saw_it);
}

TEST(RunTasksInOrder, AFailingTaskEndsTheRunAfterTheTasksBeforeIt) {
  struct Case {
    unsigned Threads;
    bool OutOfMemory;
  };
  const Case cases[] = {{1, false}, {3, false}, {1, true}, {8, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "threads=" << c.Threads << " oom=" << c.OutOfMemory);
    std::vector<std::size_t> consumed;
    auto run = [&] {
      base::RunTasksInOrder(
          50, c.Threads,
          [&](std::size_t i) {
            sleepRandomly(i);
            if (i == 20) {
              if (c.OutOfMemory) throw std::bad_alloc();
              throw std::runtime_error("task 20");
            }
            if (i == 35) throw std::runtime_error("task 35");
          },
          [&](std::size_t i) { consumed.push_back(i); });
    };
    if (c.OutOfMemory) {
      EXPECT_THROW(run(), std::bad_alloc);
    } else {
      try {
        run();
        ADD_FAILURE() << "no exception";
      } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "task 20");
      }
    }
    ASSERT_EQ(consumed.size(), 20u);
    for (std::size_t i = 0; i < consumed.size(); ++i) EXPECT_EQ(consumed[i], i);
  }
}

TEST(RunTasksInOrder, AFailingConsumerEndsTheRunOnceTasksHaveEnded) {
  for (const unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(testing::Message() << "threads=" << threads);
    std::atomic<int> running{0};
    std::vector<std::size_t> consumed;
    try {
      base::RunTasksInOrder(
          100, threads,
          [&](std::size_t i) {
            running.fetch_add(1);
            sleepRandomly(i);
            running.fetch_sub(1);
          },
          [&](std::size_t i) {
            if (i == 5) throw std::runtime_error("consumer");
            consumed.push_back(i);
          });
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "consumer");
    }
    EXPECT_EQ(running.load(), 0) << "a task still ran after the helper returned";
    EXPECT_EQ(consumed, (std::vector<std::size_t>{0, 1, 2, 3, 4}));
  }
}

// ---- SplitRange ----------------------------------------------------------

TEST(SplitRange, CutsEvenlyAboveTheMinimum) {
  struct Case {
    std::size_t N;
    unsigned Threads;
    std::size_t MinSlice;
    std::vector<Slice> Want;
  };
  const Case cases[] = {
      {0, 4, 1, {{0, 0}}},
      {5, 4, 10, {{0, 5}}},    // shorter than the minimum: one slice
      {19, 4, 10, {{0, 19}}},  // too short for two
      {20, 4, 10, {{0, 10}, {10, 20}}},
      {25, 4, 10, {{0, 13}, {13, 25}}},
      {10, 3, 1, {{0, 4}, {4, 7}, {7, 10}}},  // not divisible: longer ones first
      {3, 8, 1, {{0, 1}, {1, 2}, {2, 3}}},    // more threads than items
      {100, 1, 1, {{0, 100}}},
      {100, 0, 1, {{0, 100}}},
      {2, 4, 0, {{0, 1}, {1, 2}}},  // a minimum of 0 counts as 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "n=" << c.N << " threads=" << c.Threads << " min=" << c.MinSlice);
    EXPECT_EQ(base::SplitRange(c.N, c.Threads, c.MinSlice), c.Want);
  }
}

}  // namespace
