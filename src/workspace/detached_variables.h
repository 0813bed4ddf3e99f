#pragma once
// A worker never reads a shared variable: the Tk thread may retype it, trim its outliers or
// override its normality at any time. Before a worker starts, the Tk thread copies the variables
// it will read; once its results are handed back, the Tk thread points them at the shared ones
// again. Every run that reads variables off the Tk thread (the Quick and Custom runs, the
// predictor search, the exports) goes through one DetachedVariables.
#include <memory>
#include <vector>

#include "analysis/stat_analysis.h"
#include "analysis/statvar.h"

namespace tvx::gui {

using VarList = std::vector<std::shared_ptr<Statvar>>;
using ResultList = std::vector<std::shared_ptr<StatAnalysis>>;

// A variable of its own holding what a run reads of `v`: name, type, data (the immutable column
// is shared, not copied) and the normality verdict (the descriptive "normal_distribution").
// Touches no shared state beyond reading `v`.
StatvarPtr private_copy(const Statvar& v);

// The shared variables of one run and their private copies, one copy per shared variable.
// Copying and attaching happen on the Tk thread; between the two only the worker reads the copies.
class DetachedVariables {
 public:
  // Tk thread. The private copy of `shared`, made at its first request (the same copy after);
  // none for none.
  StatvarPtr copy_of(const StatvarPtr& shared);
  // Tk thread. A slot (one variable or a bundle) over the private copies.
  Slot copy_of(const Slot& slot);
  // Tk thread. copy_of of each, in order.
  VarList copies_of(const VarList& shared);
  // Tk thread. Copies of the results (null ones left out) whose variables are private copies,
  // for a worker that reads results while the Tk thread may change the variables. The results
  // themselves are untouched.
  ResultList detach(const ResultList& results);

  // Tk thread, once the worker has handed its results over. Points every variable reference of
  // the result (slots, v1-v3, subject) that is a private copy of this run at its shared variable.
  void attach(StatAnalysis& result) const;
  void attach(const ResultList& results) const;

  // Takes the shared variable at `i` again into its private copy, in place (whatever refers to
  // the copy sees the new state): for a variable a worker described before reading it. Only while
  // the run alone holds both.
  void retake(std::size_t i) const;

  // shared()[i] was copied into copies()[i].
  const VarList& shared() const { return shared_; }
  const VarList& copies() const { return copies_; }

 private:
  VarList shared_, copies_;
};

}  // namespace tvx::gui
