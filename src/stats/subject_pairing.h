#pragma once
// Repeated measurements keyed on a subject identifier: pairing two conditions by subject, the
// long table of a repeated-measures design, and keeping the subjects seen in every condition.
// The three columns are aligned on their row labels. Input that does not fit (no
// observations, a subject twice in one condition, too few complete pairs) raises
// StatsInputError with the message the tests show.
#include <cstddef>
#include <string>
#include <vector>

#include "core/column.h"
#include "core/table.h"
#include "core/value.h"
#include "stats/errors.h"

namespace tvx::stats {

struct SubjectPairs {
  std::vector<double> a;        // values at level a, in ascending subject order
  std::vector<double> b;        // values at level b, same subjects
  std::vector<Value> subjects;  // the complete subjects, ascending
  std::size_t incomplete = 0;   // subjects with a value at only one of the two levels
};

SubjectPairs pair_on_subject(const Column& condition, const Column& values, const Column& subject, const Value& level_a,
                             const Value& level_b, const std::string& cond_name, const std::string& subject_name);

// Columns: cond_name (the conditions), value_name (the values as numbers), "Subject" (the
// subjects as texts). Rows with a missing condition or subject, and then rows with a missing
// value, are dropped.
Table subject_long_frame(const Column& condition, const Column& values, const Column& subject,
                         const std::string& cond_name, const std::string& value_name, const std::string& subject_name);

// The rows of the subjects (column "Subject") that occur with every distinct condition of the
// table's `cond_name` column.
Table keep_complete_subjects(const Table& long_table, const std::string& cond_name);

// A value as Python's repr writes it in messages: texts in single quotes, numbers as written.
std::string quoted_value(const Value& v);

// A copy of the table whose columns hold no missing-cell mask: numeric and boolean columns
// without missing cells keep their kind; an integer column with missing cells becomes floats
// (missing as NaN); any other column with missing cells becomes a column of generic values.
Table coerce_plain_dtypes(const Table& table);

}  // namespace tvx::stats
