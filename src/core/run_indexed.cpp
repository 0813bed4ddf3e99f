#include "core/run_indexed.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/stop_point.h"

namespace tvx {

namespace {

// One run's shared state. Every field is read and written under `mutex`: the index a worker takes
// and the stop it obeys are decided in one step, so no part begins after the error that stopped
// the run was recorded.
class IndexedRun {
 public:
  IndexedRun(std::size_t n, std::size_t workers, const IndexedPart& part, ErrorRule rule, bool report)
      : n_(n), part_(part), rule_(rule), report_(report), working_(workers) {}

  // A worker's loop: parts until none is left or the run is stopped.
  void work(std::size_t worker) {
    while (const std::optional<std::size_t> i = take()) {
      std::exception_ptr failed;
      try {
        part_(*i, worker);
      } catch (...) {
        failed = std::current_exception();
      }
      const std::lock_guard<std::mutex> lock(mutex_);
      if (failed) record(*i, failed);
      else if (report_) ended_.push_back(*i);
      changed_.notify_one();
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    --working_;
    changed_.notify_one();
  }

  void stop() {
    const std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }

  // The calling thread's loop when it reports: done(i) for every part that ended, until every
  // worker has left. Returns done's exception, which has stopped the run.
  std::exception_ptr report_ended(const IndexedDone& done) {
    std::exception_ptr stopped;
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
      changed_.wait(lock, [&] { return !ended_.empty() || working_ == 0; });
      std::vector<std::size_t> batch;
      batch.swap(ended_);
      const bool last = working_ == 0;
      lock.unlock();
      for (const std::size_t i : batch) {
        if (stopped) break;
        try {
          done(i);
        } catch (...) {
          stopped = std::current_exception();
        }
      }
      lock.lock();
      if (stopped) stop_ = true;
      if (last && ended_.empty()) return stopped;
    }
  }

  // After every thread has been joined.
  void rethrow() const {
    if (error_) std::rethrow_exception(error_);
  }

 private:
  std::optional<std::size_t> take() {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (stop_ || next_ >= n_) return std::nullopt;
    return next_++;
  }

  void record(std::size_t i, const std::exception_ptr& failed) {
    if (rule_ == ErrorRule::StopAtFirst) {
      if (!error_) error_ = failed;
      stop_ = true;
    } else if (!error_ || i < error_index_) {
      error_ = failed;
      error_index_ = i;
    }
  }

  const std::size_t n_;
  const IndexedPart& part_;
  const ErrorRule rule_;
  const bool report_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t next_ = 0, working_;
  bool stop_ = false;
  std::exception_ptr error_;
  std::size_t error_index_ = 0;
  std::vector<std::size_t> ended_;  // ended without an error, not yet passed to done
};

void run_in_order(std::size_t n, const IndexedPart& part, const IndexedDone& done, ErrorRule rule) {
  std::exception_ptr first;
  for (std::size_t i = 0; i < n; ++i) {
    if (rule == ErrorRule::StopAtFirst) {
      part(i, 0);
    } else {
      try {
        part(i, 0);
      } catch (...) {
        if (!first) first = std::current_exception();
        continue;
      }
    }
    if (done) done(i);
  }
  if (first) std::rethrow_exception(first);
}

}  // namespace

std::size_t run_indexed_workers(std::size_t n, int threads) {
  return std::max<std::size_t>(1, std::min<std::size_t>(n, static_cast<std::size_t>(std::max(1, threads))));
}

void run_indexed(std::size_t n, int threads, const IndexedPart& part, const IndexedDone& done, ErrorRule rule) {
  const std::size_t workers = run_indexed_workers(n, threads);
  if (workers <= 1) {
    run_in_order(n, part, done, rule);
    return;
  }
  const bool report = static_cast<bool>(done);
  IndexedRun run(n, workers, part, rule, report);
  // The calling thread is worker 0 unless it reports.
  const std::size_t first_started = report ? 0 : 1;
  std::vector<std::thread> pool;
  pool.reserve(workers - first_started);
  const auto join_all = [&] {
    for (std::thread& t : pool) t.join();
  };
  // The started threads obey the caller's stop flag.
  const std::atomic<bool>* flag = stop_flag();
  try {
    for (std::size_t w = first_started; w < workers; ++w)
      pool.emplace_back([&run, w, flag] {
        const StopScope scope(flag);
        run.work(w);
      });
  } catch (...) {
    // A thread that could not be started: the started ones end after their current part.
    run.stop();
    join_all();
    throw;
  }
  std::exception_ptr stopped;
  if (report) stopped = run.report_ended(done);
  else run.work(0);
  join_all();
  if (stopped) std::rethrow_exception(stopped);
  run.rethrow();
}

}  // namespace tvx
