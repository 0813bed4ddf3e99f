#include "workspace/background_job.h"

#include <algorithm>
#include <cerrno>

#if defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include "core/log.h"
#include "core/stop_point.h"

namespace tvx::gui {

namespace {
// A job's thread runs a few steps below the interface thread, so that the Tk thread gets a core at
// once when a job and its workers take all of them (on Linux the threads a job starts inherit the
// step). Elsewhere jobs keep the normal priority.
void lower_job_priority() {
#if defined(__linux__)
  const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
  errno = 0;
  const int now = ::getpriority(PRIO_PROCESS, tid);
  if (errno == 0) ::setpriority(PRIO_PROCESS, tid, std::min(now + 5, 19));
#endif
}

}  // namespace

void JobContext::stop_if_cancelled() const {
  if (cancelled()) throw JobCancelled{};
}

void JobContext::post(std::function<void()> fn) const {
  if (post_) post_(std::move(fn));
}

JobPool& JobPool::instance() {
  static JobPool pool;
  return pool;
}

// The pool's logger exists before the pool: the process-wide pool is destroyed at exit, after
// everything made later, and its destructor may still say which job it waits for. A logger first
// asked for during that teardown would be built on a logging registry already gone.
JobPool::JobPool() { module_log<"gui">(); }

JobPool::~JobPool() { shutdown(); }

std::shared_ptr<JobState> JobPool::start(std::string name, PostFn post, JobBody body) {
  auto state = std::make_shared<JobState>();
  std::lock_guard lock(mutex_);
  reap_finished();
  Entry e{name, state, {}};
  e.thread = std::thread([name = std::move(name), state, post = std::move(post), body = std::move(body)] {
    lower_job_priority();
    try {
      body(JobContext(state, post));
    } catch (const JobCancelled&) {
      module_log<"gui">()->info("{}: cancelled", name);
    } catch (const StopRequested&) {
      module_log<"gui">()->info("{}: cancelled", name);
    } catch (const std::exception& ex) {
      module_log<"gui">()->error("{}: the job failed: {}", name, ex.what());
    } catch (...) {
      module_log<"gui">()->error("{}: the job failed: unknown error", name);
    }
    state->ended.store(true, std::memory_order_release);
  });
  entries_.push_back(std::move(e));
  return state;
}

void JobPool::reap_finished() {
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->state->ended.load(std::memory_order_acquire)) {
      // Ended: the thread has nothing left to run but its return, so the join is immediate.
      it->thread.join();
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

void JobPool::join_entries(bool cancel) {
  std::vector<Entry> taken;
  {
    std::lock_guard lock(mutex_);
    taken.swap(entries_);
  }
  if (cancel)
    for (auto& e : taken) e.state->cancel.store(true);
  // Joined outside the lock: a body may start a job of its own before it returns.
  for (auto& e : taken) {
    if (!e.state->ended.load()) module_log<"gui">()->info("{}: waiting for the job to end", e.name);
    if (e.thread.joinable()) e.thread.join();
  }
}

void JobPool::shutdown() {
  // A job started by a job being joined lands in entries_ again: repeat until none is left.
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (entries_.empty()) return;
    }
    join_entries(true);
  }
}

void JobPool::join_all() {
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (entries_.empty()) return;
    }
    join_entries(false);
  }
}

std::size_t JobPool::threads() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

std::size_t JobPool::running() const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(
      std::ranges::count_if(entries_, [](const Entry& e) { return !e.state->ended.load(std::memory_order_acquire); }));
}

std::shared_ptr<JobState> start_job(std::string name, PostFn post, JobBody body) {
  return JobPool::instance().start(std::move(name), std::move(post), std::move(body));
}

}  // namespace tvx::gui
