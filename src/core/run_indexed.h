#pragma once
// The one way a piece of work is split over threads for one call: parts numbered 0..n-1, each run
// once, each writing only its own results, so that what comes out does not depend on the thread
// count or on which thread ran which part.
#include <cstddef>
#include <functional>

namespace tvx {

// What a part that throws does to the run.
enum class ErrorRule {
  // No part begins once a part has thrown; that exception is rethrown. For runs whose results are
  // dropped on an error (a cancelled job's step, a fit that cannot go on).
  StopAtFirst,
  // Every part runs; afterwards the exception of the lowest failing index is rethrown, so a
  // failure reads the same whatever order the threads ran in.
  RunAllRethrowLowest,
};

// A part: its index and the worker running it (0 .. run_indexed_workers(n, threads) - 1), which
// lets a caller keep one scratch buffer per worker.
using IndexedPart = std::function<void(std::size_t index, std::size_t worker)>;
// Told of a part that ended without an error, on the calling thread.
using IndexedDone = std::function<void(std::size_t index)>;

// The workers run_indexed uses for n parts: min(n, threads), at least 1 (threads < 1 counts as 1).
std::size_t run_indexed_workers(std::size_t n, int threads);

// Runs part(i, worker) for every i in [0, n) on run_indexed_workers(n, threads) threads, each
// worker taking the lowest index not yet begun, so a caller that lists its longest parts first
// keeps every worker busy to the end. Returns once every begun part has ended and every thread
// it started has been joined; then rethrows as `rule` says.
//
// Without `done` the calling thread is worker 0 and the others are started for the call. With
// `done` the calling thread runs no part: it calls done(i) as each part ends (in the order they
// end), which lets it report progress without a lock and stop the run: when done throws, no part
// begins any more and its exception is rethrown (before any part's). On one worker every part
// runs on the calling thread in index order, done(i) after each. The threads started obey the
// calling thread's stop flag (core/stop_point.h).
void run_indexed(std::size_t n, int threads, const IndexedPart& part, const IndexedDone& done = {},
                 ErrorRule rule = ErrorRule::StopAtFirst);

}  // namespace tvx
