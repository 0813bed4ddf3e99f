#pragma once
// A pool of threads for one batch of picture tasks.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <thread>
#include <vector>

namespace tvx::report {

// Runs task(i) for every i in [0, n) on up to `workers` threads and returns when all are done.
// A task that throws does not stop the others; afterwards the error of the lowest failing index
// is rethrown, so a failure is reported the same way whatever order the threads ran in.
template <class Task>
void run_pool(std::size_t n, int workers, Task&& task) {
  if (n == 0) return;
  std::vector<std::exception_ptr> errors(n);
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < n;) {
      try {
        task(i);
      } catch (...) {
        errors[i] = std::current_exception();
      }
    }
  };
  const std::size_t threads = std::min<std::size_t>(n, static_cast<std::size_t>(std::max(1, workers)));
  {
    std::vector<std::jthread> pool;
    pool.reserve(threads - 1);
    for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
  }
  for (const auto& e : errors)
    if (e) std::rethrow_exception(e);
}

}  // namespace tvx::report
