#pragma once
// Runs fn(i, worker) for i in 0..n-1 on up to `threads` threads, each thread taking a contiguous block.
// Every i writes only its own results, so the outcome does not depend on the thread count. The
// first exception of a part is rethrown after all threads have been joined.
#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace tvx::stats::ml {

template <typename Fn>
void parallel_for(std::size_t n, int threads, Fn&& fn) {
  const std::size_t t = std::min<std::size_t>(n, static_cast<std::size_t>(std::max(1, threads)));
  if (t <= 1) {
    for (std::size_t i = 0; i < n; ++i) fn(i, std::size_t{0});
    return;
  }
  std::exception_ptr error;
  std::mutex m;
  std::vector<std::thread> pool;
  pool.reserve(t);
  for (std::size_t w = 0; w < t; ++w) {
    pool.emplace_back([&, w] {
      const std::size_t begin = n * w / t, end = n * (w + 1) / t;
      try {
        for (std::size_t i = begin; i < end; ++i) fn(i, w);
      } catch (...) {
        std::lock_guard<std::mutex> lock(m);
        if (!error) error = std::current_exception();
      }
    });
  }
  for (auto& th : pool) th.join();
  if (error) std::rethrow_exception(error);
}

// The number of workers parallel_for uses for n parts.
inline std::size_t parallel_workers(std::size_t n, int threads) {
  return std::max<std::size_t>(1, std::min<std::size_t>(n, static_cast<std::size_t>(std::max(1, threads))));
}

// Runs fn(i) for i in 0..n-1 on up to `threads` worker threads, each worker taking the next part
// that no one has begun, so a caller that lists its longest parts first keeps every worker busy
// to the end. The calling thread runs no part: it calls done(i) as each part ends (in the order
// they end), which lets it report progress and stop the run. When done throws, the parts not yet
// begun are skipped and its exception is rethrown once the running ones have ended; the first
// exception of a part likewise ends the run. On one thread (or for one part) the parts run on the
// calling thread in order, done(i) after each.
template <typename Fn, typename Done>
void parallel_queue(std::size_t n, int threads, Fn&& fn, Done&& done) {
  const std::size_t t = parallel_workers(n, threads);
  if (t <= 1) {
    for (std::size_t i = 0; i < n; ++i) {
      fn(i);
      done(i);
    }
    return;
  }
  std::mutex m;
  std::condition_variable changed;
  std::vector<std::size_t> ended;  // parts ended and not yet passed to done
  std::size_t next = 0, working = t;
  bool stop = false;
  std::exception_ptr error;
  std::vector<std::thread> pool;
  pool.reserve(t);
  for (std::size_t w = 0; w < t; ++w) {
    pool.emplace_back([&] {
      std::unique_lock<std::mutex> lock(m);
      while (!stop && next < n) {
        const std::size_t i = next++;
        lock.unlock();
        std::exception_ptr failed;
        try {
          fn(i);
        } catch (...) {
          failed = std::current_exception();
        }
        lock.lock();
        if (failed) {
          if (!error) error = failed;
          stop = true;
        } else {
          ended.push_back(i);
        }
        changed.notify_one();
      }
      --working;
      changed.notify_one();
    });
  }
  std::exception_ptr stopped;
  {
    std::unique_lock<std::mutex> lock(m);
    while (true) {
      changed.wait(lock, [&] { return !ended.empty() || working == 0; });
      std::vector<std::size_t> batch;
      batch.swap(ended);
      const bool last = working == 0;
      lock.unlock();
      for (std::size_t i : batch) {
        if (stopped) break;
        try {
          done(i);
        } catch (...) {
          stopped = std::current_exception();
        }
      }
      lock.lock();
      if (stopped) stop = true;
      if (last && ended.empty()) break;
    }
  }
  for (auto& th : pool) th.join();
  if (stopped) std::rethrow_exception(stopped);
  if (error) std::rethrow_exception(error);
}

}  // namespace tvx::stats::ml
