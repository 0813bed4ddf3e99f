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
// worked out once for all the results that read it; and the warnings of the values taken from the
// data in place of those the file stores, one sentence each naming the part.
class ResultReadChecks {
 public:
  ResultReadChecks();
  ~ResultReadChecks();
  ResultReadChecks(const ResultReadChecks&) = delete;
  ResultReadChecks& operator=(const ResultReadChecks&) = delete;

  struct Cache;
  Cache& cache() { return *cache_; }
  // Said of the result being checked (its place is added by the caller).
  std::vector<std::string> warnings;

 private:
  std::unique_ptr<Cache> cache_;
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
// not give is replaced by what they give, with a warning in `checks`.
void check_read_result(StatAnalysis& a, ResultReadChecks& checks);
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
// (removed from `s`). Returns one warning per part set aside, naming it.
std::vector<std::string> check_read_project(ProjectState& s);

}  // namespace tvx
