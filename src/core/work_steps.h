#pragma once
// A bar of a fixed number of steps over work of known weights. A run plans its whole work in any
// unit (rows x variables for an analysis, bytes for a file) and tells each piece's work as the
// piece ends; the piece completes its share of the steps, none for a piece smaller than a step.
// So the bar's fraction is the work done, whatever the pieces' sizes, and the time left that it
// is reckoned from follows the run.
//
//   WorkSteps bar(1000, total_work);
//   for (piece) { run(piece); for (int k = bar.add(work_of(piece)); k > 0; --k) job.step(); }
//   for (int k = bar.rest(); k > 0; --k) job.step();
#include <mutex>

namespace tvx {

class WorkSteps {
 public:
  // `steps` steps (at least 1) over `total_work` (no work: every step falls to rest()).
  WorkSteps(int steps, double total_work);
  // `work` more done (from any thread): the steps it completes, which the caller counts. Never
  // more than the steps left, however the pieces' work adds up.
  int add(double work);
  // The steps not counted yet (rounding, or work planned and not needed), for a run's end.
  int rest();
  int steps() const { return steps_; }

 private:
  std::mutex mutex_;
  int steps_ = 1;
  double total_ = 0, done_ = 0;
  int counted_ = 0;
};

}  // namespace tvx
