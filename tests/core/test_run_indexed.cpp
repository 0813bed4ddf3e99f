#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/run_indexed.h"

namespace tvx {
namespace {

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

struct IndexedCase {
  const char* what;
  std::size_t n;
  int threads;
  ErrorRule rule;
  bool with_done;
  std::set<std::size_t> failing;  // parts that throw their own index as the message
  const char* rethrown;           // nullptr: none
};

// Each case: which parts ran (once each), which ended on the calling thread or on another, what
// done heard and on which thread, which exception came back, which worker numbers were used.
TEST(RunIndexed, EveryRuleAndThreadCountRunsEachPartOnceAndRethrowsByItsRule) {
  using R = ErrorRule;
  const IndexedCase cases[] = {
      {"no parts", 0, 4, R::StopAtFirst, true, {}, nullptr},
      {"no parts, run all", 0, 4, R::RunAllRethrowLowest, false, {}, nullptr},
      {"one thread", 9, 1, R::StopAtFirst, false, {}, nullptr},
      {"no thread asked counts as one", 5, 0, R::StopAtFirst, true, {}, nullptr},
      {"two threads", 9, 2, R::StopAtFirst, false, {}, nullptr},
      {"two threads with done", 9, 2, R::StopAtFirst, true, {}, nullptr},
      {"many threads", 200, 8, R::RunAllRethrowLowest, false, {}, nullptr},
      {"many threads with done", 200, 8, R::RunAllRethrowLowest, true, {}, nullptr},
      {"more threads than parts", 3, 16, R::StopAtFirst, false, {}, nullptr},
      {"more threads than parts with done", 3, 16, R::StopAtFirst, true, {}, nullptr},
      {"one thread, run all, two fail", 9, 1, R::RunAllRethrowLowest, false, {6, 2}, "2"},
      {"one thread, run all, with done", 9, 1, R::RunAllRethrowLowest, true, {6, 2}, "2"},
      {"many threads, run all, three fail", 60, 8, R::RunAllRethrowLowest, false, {41, 7, 30}, "7"},
      {"many threads, run all, with done", 60, 8, R::RunAllRethrowLowest, true, {41, 7, 30}, "7"},
      {"more threads than parts, run all", 4, 9, R::RunAllRethrowLowest, false, {3, 1}, "1"},
      {"one thread, stop at first", 9, 1, R::StopAtFirst, false, {4, 6}, "4"},
      {"one thread, stop at first, with done", 9, 1, R::StopAtFirst, true, {4}, "4"},
      {"two threads, stop at first", 9, 2, R::StopAtFirst, false, {4}, "4"},
      {"many threads, stop at first, with done", 60, 8, R::StopAtFirst, true, {20}, "20"},
  };
  for (const IndexedCase& c : cases) {
    SCOPED_TRACE(c.what);
    const auto caller = std::this_thread::get_id();
    const std::size_t workers = run_indexed_workers(c.n, c.threads);
    std::vector<std::atomic<int>> runs(c.n);
    std::vector<int> heard(c.n, 0);
    std::atomic<int> on_caller{0};
    std::mutex seen_mutex;
    std::set<std::size_t> worker_numbers;
    std::set<std::thread::id> threads_seen;
    const IndexedPart part = [&](std::size_t i, std::size_t worker) {
      ++runs[i];
      on_caller += std::this_thread::get_id() == caller;
      {
        const std::lock_guard<std::mutex> lock(seen_mutex);
        worker_numbers.insert(worker);
        threads_seen.insert(std::this_thread::get_id());
      }
      if (c.failing.count(i)) throw std::runtime_error(std::to_string(i));
    };
    const IndexedDone done = [&](std::size_t i) {
      EXPECT_EQ(std::this_thread::get_id(), caller);
      EXPECT_EQ(runs[i].load(), 1) << "heard of before it ran: " << i;
      ++heard[i];
    };
    std::string rethrown;
    try {
      run_indexed(c.n, c.threads, part, c.with_done ? done : IndexedDone{}, c.rule);
    } catch (const std::runtime_error& e) {
      rethrown = e.what();
    }
    EXPECT_EQ(rethrown, c.rethrown ? c.rethrown : "");
    const bool all_run = c.failing.empty() || c.rule == ErrorRule::RunAllRethrowLowest;
    for (std::size_t i = 0; i < c.n; ++i) {
      EXPECT_LE(runs[i].load(), 1) << "part " << i;
      if (all_run) {
        EXPECT_EQ(runs[i].load(), 1) << "part " << i;
      }
      if (c.with_done) {
        EXPECT_EQ(heard[i], runs[i].load() == 1 && !c.failing.count(i) ? 1 : 0) << "part " << i;
      }
    }
    for (const std::size_t w : worker_numbers) EXPECT_LT(w, workers);
    EXPECT_LE(threads_seen.size(), workers);
    int ran = 0;
    for (const auto& r : runs) ran += r.load();
    if (workers == 1) {
      EXPECT_EQ(on_caller.load(), ran) << "one worker is the calling thread";
    } else if (c.with_done) {
      EXPECT_EQ(on_caller.load(), 0) << "a reporting caller runs no part";
    }
  }
}

// The lowest failing index is the one rethrown even when a higher one fails first.
TEST(RunIndexed, RunAllRethrowsTheLowestIndexNotTheFirstInTime) {
  for (const int threads : {2, 4}) {
    std::atomic<int> ran{0};
    try {
      run_indexed(
          12, threads,
          [&](std::size_t i, std::size_t) {
            ++ran;
            if (i == 1) {
              pause_ms(30);
              throw std::runtime_error("late, low");
            }
            if (i == 5) throw std::runtime_error("early, high");
          },
          {}, ErrorRule::RunAllRethrowLowest);
      ADD_FAILURE() << "nothing rethrown on " << threads << " threads";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "late, low") << threads;
    }
    EXPECT_EQ(ran.load(), 12) << threads;
  }
}

// Once a part has thrown, no part begins: on one thread exactly the parts up to it ran; on more,
// besides those only the parts already running on the other workers (each takes 2 ms, while the
// failing part throws at once).
TEST(RunIndexed, StopAtFirstBeginsNoPartAfterAnError) {
  constexpr std::size_t kParts = 1000, kFailing = 5;
  for (const bool with_done : {false, true})
    for (const int threads : {1, 2, 4}) {
      std::atomic<std::size_t> begun{0};
      try {
        run_indexed(
            kParts, threads,
            [&](std::size_t i, std::size_t) {
              ++begun;
              if (i == kFailing) throw std::invalid_argument("part 5");
              pause_ms(2);
            },
            with_done ? IndexedDone([](std::size_t) {}) : IndexedDone{}, ErrorRule::StopAtFirst);
        ADD_FAILURE() << "no exception on " << threads << " threads";
      } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "part 5");
      }
      const std::size_t workers = run_indexed_workers(kParts, threads);
      if (workers == 1) {
        EXPECT_EQ(begun.load(), kFailing + 1);
      }
      EXPECT_LE(begun.load(), kFailing + 2 * workers) << threads << " threads, done " << with_done;
    }
}

// A done that throws stops the run: no part begins any more, done hears of nothing more, and its
// exception comes back rather than a part's.
TEST(RunIndexed, ADoneThatThrowsStopsTheRun) {
  constexpr std::size_t kParts = 1000;
  for (const ErrorRule rule : {ErrorRule::StopAtFirst, ErrorRule::RunAllRethrowLowest})
    for (const int threads : {1, 2, 4}) {
      std::atomic<int> ran{0};
      int heard = 0;
      EXPECT_THROW(run_indexed(
                       kParts, threads,
                       [&](std::size_t, std::size_t) {
                         ++ran;
                         pause_ms(1);
                       },
                       [&](std::size_t) {
                         if (++heard == 3) throw std::logic_error("stopped");
                       },
                       rule),
                   std::logic_error);
      EXPECT_EQ(heard, 3) << threads;
      if (threads == 1) {
        EXPECT_EQ(ran.load(), 3);
      }
      EXPECT_LT(ran.load(), static_cast<int>(kParts) / 2) << threads;
    }
}

// On one worker the parts run in index order, done after each.
TEST(RunIndexed, OneWorkerRunsThePartsInOrder) {
  std::vector<std::string> events;
  run_indexed(
      3, 1, [&](std::size_t i, std::size_t) { events.push_back("run " + std::to_string(i)); },
      [&](std::size_t i) { events.push_back("done " + std::to_string(i)); });
  EXPECT_EQ(events, (std::vector<std::string>{"run 0", "done 0", "run 1", "done 1", "run 2", "done 2"}));
}

TEST(RunIndexed, WorkersAreTheSmallerOfPartsAndThreadsAtLeastOne) {
  EXPECT_EQ(run_indexed_workers(0, 8), 1u);
  EXPECT_EQ(run_indexed_workers(5, -3), 1u);
  EXPECT_EQ(run_indexed_workers(5, 0), 1u);
  EXPECT_EQ(run_indexed_workers(5, 3), 3u);
  EXPECT_EQ(run_indexed_workers(2, 8), 2u);
}

}  // namespace
}  // namespace tvx
