#pragma once
// Stopping long work from outside: a caller installs a flag for the work run on its thread, and
// the long loops of that work (a tree's nodes, a fit's iterations) call stop_point(), which throws
// StopRequested once the flag is set. run_indexed hands the calling thread's flag to the threads
// it starts, so the parts of a split run obey it too.
//
//   const StopScope scope(&job_cancel_flag);
//   long_fit();  // throws StopRequested soon after the flag is set
#include <atomic>

namespace tvx {

// Thrown by stop_point; not a std::exception, so that a loop's own error handling (a method that
// "fails on its own") does not take a stop for a failure.
struct StopRequested {};

// Installs `flag` (none: nothing stops) for the calling thread while the scope lives.
class StopScope {
 public:
  explicit StopScope(const std::atomic<bool>* flag);
  ~StopScope();
  StopScope(const StopScope&) = delete;
  StopScope& operator=(const StopScope&) = delete;

 private:
  const std::atomic<bool>* previous_;
};

// The flag installed on the calling thread, or none.
const std::atomic<bool>* stop_flag();

// Throws StopRequested when the calling thread's flag is set. A relaxed load: cheap enough for an
// inner loop's every pass.
void stop_point();

}  // namespace tvx
