#pragma once
// What can be checked of a read result against what the program knows, beyond the record's
// shape: a file whose bytes were changed but whose checksum holds is refused with the first thing
// that cannot be, not opened with a wrong number shown as right.
#include <string>
#include <vector>

#include "analysis/stat_analysis.h"

namespace tvx {

struct ProjectState;

// Throws ProjectFormatError naming the field: a test or figure kind the program does not have (or
// a kind no result of its test is drawn in), a probability or power outside [0, 1], a count that
// is not a whole number or exceeds the values of the result's variables, a spread below zero, a
// field its test never writes, a post-hoc procedure its test does not offer or that its table does
// not name, and numbers the result says twice or that follow from each other and disagree: a
// p-value that its statistic and degrees of freedom do not give, an ANOVA row whose mean square,
// F or p do not follow from its sums, a group's row that its own numbers or its variables' values
// contradict, a variable it was computed on that its texts do not name.
void check_read_result(const StatAnalysis& a);
// A significance as stored (the object itself keeps only what it can use of it).
void check_read_significance(const stats::Significance::Persisted& p);
// The same for a variable: its figure kind, its name against its column's, and the descriptives
// it stores against those its column gives.
void check_read_variable(const Statvar& v);
// What the records say of each other across the project: a combined figure whose sources name a
// variable the project does not hold, or whose keys disagree with what they name, is set aside
// (removed from `s`); a number a result derives from others it keeps that they do not give is
// replaced by theirs. Returns one warning per part set aside or number replaced, naming it.
std::vector<std::string> check_read_project(ProjectState& s);

}  // namespace tvx
