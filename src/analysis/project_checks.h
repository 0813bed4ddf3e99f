#pragma once
// What can be checked of a read result against what the program knows, beyond the record's
// shape: a file whose bytes were changed but whose checksum holds is refused with the first thing
// that cannot be, not opened with a wrong number shown as right. A value worked out from the data
// the file holds (descriptives, group rows, counts) is not a reason to lose the project: where it
// is not what the data give, the data's value is taken and a warning says so.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/stat_analysis.h"

namespace tvx {

struct ProjectState;

// What the checks of one open's results share: what a pairing of a grouping variable's column
// with a column of numbers gives (each group's row) and what a pairing of two columns counts, each
// worked out once for all the results that read it, whichever thread asks first.
class ResultReadCache {
 public:
  ResultReadCache();
  ~ResultReadCache();
  ResultReadCache(const ResultReadCache&) = delete;
  ResultReadCache& operator=(const ResultReadCache&) = delete;

  // Plans what `results` read (each pairing once, beside those planned before) and returns how
  // many parts working it out takes; work_out(part) for each part in [0, that) may run on several
  // threads, beside other work, before the results are checked. Unplanned pairings are worked out
  // when first asked for.
  std::size_t plan(const std::vector<std::shared_ptr<StatAnalysis>>& results);
  void work_out(std::size_t part);

  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

// Throws ProjectFormatError naming the field: a test or figure kind the program does not have (or
// a kind no result of its test is drawn in), a probability or power outside [0, 1], a count that
// is not a whole number or exceeds the values of the result's variables, a spread below zero, a
// field its test never writes, a post-hoc procedure its test does not offer or that its table does
// not name, and numbers the result says twice or that follow from each other and disagree: a
// p-value that its statistic and degrees of freedom do not give, an ANOVA row whose mean square,
// F or p do not follow from its sums, a group's row that its own numbers contradict, a variable
// it was computed on that its texts do not name.
// What the result's variables give is not refused but taken: a group's row (and its copy in the
// numbers) of one grouping variable, or a table of counts of two, that the data as they stand do
// not give is replaced by what they give. Returns one warning for each, naming the part (the
// result's place is the caller's to add). Results of one open may be checked on several threads
// at once, each its own result: nothing else is changed.
std::vector<std::string> check_read_result(StatAnalysis& a, ResultReadCache& cache);
// A significance as stored (the object itself keeps only what it can use of it).
void check_read_significance(const stats::Significance::Persisted& p);
// The same for a variable: its figure kind and its name against its column's (refused). Its
// descriptives are what its column gives: stored ones its column does not give (a count, a mean,
// a category) are described again from the column, and the returned warning says which.
// Either form of a categorical variable's categories is the program's own: its distinct values
// in order of first appearance, or their texts sorted as texts (after its label table was built).
std::optional<std::string> check_read_variable(Statvar& v);
// What the records say of each other across the project: a combined figure whose sources name a
// variable the project does not hold, or whose keys disagree with what they name, is set aside
// (removed from `s`); a number a result derives from others it keeps that they do not give is
// replaced by theirs. Returns one warning per part set aside or number replaced, naming it.
std::vector<std::string> check_read_project(ProjectState& s);

}  // namespace tvx
