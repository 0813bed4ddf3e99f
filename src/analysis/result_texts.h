#pragma once
// Pieces of the result texts that every test writes the same way: the interpretation and
// significance words, the power line and its recommendation, the lines joined into one text,
// and the group statistics row of a sample.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/analysis_outcome.h"
#include "figures/result_shapes.h"

namespace tvx {

// The parts with `sep` between them.
std::string join_texts(const std::vector<std::string>& parts, std::string_view sep);
// The lines of a text, with a line break between them (none after the last).
std::string join_lines(const std::vector<std::string>& lines);

// "Interpretation: Significant" when p < alpha, else "Interpretation: Not Significant".
std::string interpretation_line(double p, double alpha = 0.05);
// "statistically significant" or "not statistically significant", for the report texts.
std::string significance_phrase(double p, double alpha = 0.05);

// "Power: 0.42 (weak power)": the power with two decimals and its translated class.
std::string power_line(double power);
// The recommendation of a power block: only when the power is weak or medium and at least one
// more observation is needed (the additional count rounded up); none otherwise.
std::optional<std::string> recommendation_line(double power, double additional);

// The group statistics row of a sample: n, mean, sd (n - 1), se and the 95 % interval of the
// mean. With a single value the sd is NaN, se 0 and both bounds the mean; an empty sample has
// a NaN mean.
GroupStat group_stat(std::string label, const std::vector<double>& x);

// A label as one part of a `numbers` key: a dot inside it becomes "_", so that it does not nest
// the key ("g[T.a]" is written "g[T_a]", group "1.5" is "1_5").
std::string numbers_key_part(std::string label);
// The full-precision numbers of one group, under "groups.<label>.": n, mean, sd, se, ci_lower,
// ci_upper.
std::string group_numbers_key(const std::string& label);
void put_group_numbers(Numbers& nums, const GroupStat& g);
// The rank tests' row of a group: n, median, iqr and the interval of the median.
void put_median_numbers(Numbers& nums, const std::string& label, std::size_t n, double median,
                        double iqr, double ci_lower, double ci_upper);

}  // namespace tvx
