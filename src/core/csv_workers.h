#pragma once
// The CSV reader's threads.
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace tvx::csv_detail {

// A few threads that run the tasks of one step together with the calling thread.

class Workers {
 public:
  explicit Workers(unsigned threads) {
    for (unsigned i = 1; i < threads; ++i) threads_.emplace_back([this] { serve(); });
  }
  ~Workers() {
    {
      std::lock_guard lk(m_);
      quit_ = true;
    }
    cv_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  std::size_t size() const { return threads_.size() + 1; }

  // Runs fn(0) ... fn(count - 1) and returns when all have ended; the first exception is raised here.
  void run(std::size_t count, const std::function<void(std::size_t)>& fn) {
    if (threads_.empty() || count < 2) {
      for (std::size_t i = 0; i < count; ++i) fn(i);
      return;
    }
    std::unique_lock lk(m_);
    fn_ = &fn;
    next_ = 0;
    count_ = count;
    pending_ = count;
    error_ = nullptr;
    cv_.notify_all();
    while (next_ < count_) take(lk);
    done_.wait(lk, [&] { return pending_ == 0; });
    count_ = 0;
    fn_ = nullptr;
    if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
  }

 private:
  // Runs one task; called and returns with the lock held.
  void take(std::unique_lock<std::mutex>& lk) {
    const std::size_t i = next_++;
    const auto* fn = fn_;
    lk.unlock();
    std::exception_ptr err;
    try {
      (*fn)(i);
    } catch (...) {
      err = std::current_exception();
    }
    lk.lock();
    if (err && !error_) error_ = err;
    if (--pending_ == 0) done_.notify_all();
  }

  void serve() {
    std::unique_lock lk(m_);
    for (;;) {
      cv_.wait(lk, [&] { return quit_ || next_ < count_; });
      if (quit_) return;
      take(lk);
    }
  }

  std::mutex m_;
  std::condition_variable cv_;
  std::condition_variable done_;
  const std::function<void(std::size_t)>* fn_ = nullptr;
  std::size_t next_ = 0, count_ = 0, pending_ = 0;
  std::exception_ptr error_;
  bool quit_ = false;
  std::vector<std::thread> threads_;  // last: they start once everything above exists
};

}  // namespace tvx::csv_detail
