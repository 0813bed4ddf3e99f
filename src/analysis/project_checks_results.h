#pragma once
// What one record of a read result says that another record of the same result contradicts:
// statistics against the numbers they follow from, pairwise tables against the groups, the keys
// of the numbers against those a run writes, the slots against the variable list.
#include <string>
#include <vector>

#include "analysis/stat_analysis.h"

namespace tvx {

// Throws ProjectFormatError naming the field: a correlation's t that its r and degrees of freedom
// do not give, a Levene p that its statistic does not give, a pairwise row that names no group of
// the result or whose mean difference its groups' means do not give, a standard error below
// zero, a number under a name no run writes, a slot that holds other variables than the result's
// list. `rows_as_written` is false where the group rows were taken again from the data: the
// pairwise mean differences are then not held against them.
void check_result_agreement(const StatAnalysis& a, bool rows_as_written);

// The numbers a result derives from others it keeps (Cohen's d from the group rows, the power
// from the effect and the sizes, a table's count from its cells), worked out again: one that
// disagrees is replaced by the value its sources give. Returns one warning per value replaced,
// naming it.
std::vector<std::string> mend_derived_numbers(StatAnalysis& a);

}  // namespace tvx
