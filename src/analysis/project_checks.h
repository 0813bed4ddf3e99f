#pragma once
// What can be checked of a read result against what the program knows, beyond the record's
// shape: a file whose bytes were changed but whose checksum holds is refused with the first thing
// that cannot be, not opened with a wrong number shown as right.
#include "analysis/stat_analysis.h"

namespace tvx {

// Throws ProjectFormatError naming the field: a test or figure kind the program does not have, a
// probability or power outside [0, 1], a count that is not a
// whole number or exceeds the values of the result's variables.
void check_read_result(const StatAnalysis& a);
// A significance as stored (the object itself keeps only what it can use of it).
void check_read_significance(const stats::Significance::Persisted& p);
// The same for a variable's figure kind.
void check_read_variable(const Statvar& v);

}  // namespace tvx
