// The contingency and two-sample analyses: the data preparation (matching by row label, groups
// in order of first appearance, pairing by subject or by row order), the tests of
// stats/chi_squared_independence.h and stats/two_sample_tests.h, effect sizes, power, and the texts.
//
// Numbers (outcome.numbers) per analysis; <g> is a group or sample label with "." written "_":
//  chi-squared:  statistic, statistic_uncorrected, df, p, n, cohens_w, power, additional_n
//  t test:       statistic, df, p, mean_difference, cohens_d, power, additional_n,
//                groups.<g>.{n, mean, sd, se, ci_lower, ci_upper}
//  paired t:     pairs, statistic, df, p, raw_p, m (when corrected), mean_difference (first minus
//                second) with mean_difference_ci_lower and _upper, cohens_d, power,
//                additional_n, groups.<g>.{n, mean, sd, se, ci_lower, ci_upper}
//  Mann-Whitney: statistic, p, exact, z (approximation only), rank_biserial, cohens_d, power,
//                additional_n, groups.<g>.{n, median, iqr, ci_lower, ci_upper}
//  Wilcoxon:     pairs, nonzero, statistic, p, raw_p, m (when corrected), exact, z,
//                rank_biserial, cohens_dz, power, additional_n,
//                groups.<g>.{n, median, iqr, ci_lower, ci_upper}
#include "analysis/two_sample_analyses.h"
#include "analysis/number_texts.h"
#include "core/nan.h"

#include "analysis/aligned_groups.h"
#include "analysis/result_texts.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/i18n.h"
#include "core/number_format.h"
#include "figures/plot_designer_data.h"
#include "stats/chi_squared_independence.h"
#include "stats/comparisons.h"
#include "stats/descriptives.h"
#include "stats/detail/radix_order.h"
#include "stats/distributions.h"
#include "stats/effect_size.h"
#include "stats/intervals.h"
#include "stats/power.h"
#include "stats/ranks.h"
#include "stats/significance.h"
#include "stats/subject_pairing.h"
#include "stats/two_sample_tests.h"

namespace tvx {
namespace {

// The level as a fraction, used for the bootstrap interval of a median and the interval of a
// paired mean difference; report texts multiply it by 100 and get 95. ci_header and median_line
// spell out "95%" themselves, so a change here has to be made there too.
constexpr double CONFIDENCE = 0.95;

// These three come back inside a failed outcome, for data that was read but cannot carry the test.
// Input of the wrong shape, such as a grouping column with three values, is thrown as
// AnalysisInputError instead. The messages are fixed English and do not pass through tr.
const char* const MSG_NO_TABLE = "Contingency table could not be calculated";
const char* const MSG_NO_P = "No p-value. Analysis could not be performed.";
const char* const MSG_SMALL = "At least one group has insufficient sample size.";

// Ten fixed decimals keep small p-values apart that two decimals would show as zero: 0.00012 is
// written 0.0001200000.
std::string f10(double x) { return format_number(x, ".10f"); }

// A group label as a key part of `numbers`: the dots there mean nesting.
std::string label_line(const char* key, const std::string& value) { return tr(key) + ": " + value; }

// The block that closes every result text: an empty line, the header, the effect-size line
// (when the test has one), the power line, then the recommendation or an empty line.
void append_power_block(std::vector<std::string>& lines, const std::optional<std::string>& effect_line,
                        const PowerAdvice& info) {
  // The block brings its own separating empty line, so callers must not end their lines with one
  // or the gap is doubled.
  lines.emplace_back();
  lines.push_back(tr("power_analysis_header") + ":");
  if (effect_line) lines.push_back(*effect_line);
  put_power_advice(lines, info, {.count = info.needed, .blank_line = true});
}

// "additional_n" is 0 for a strong power and left out when no sample size reaches power 0.8.
void set_power_numbers(Numbers& nums, const PowerAdvice& info) {
  nums.set("power", info.power);
  // Someone reading the numbers has to tell the two cases apart: 0 means that no more observations
  // are needed, while a missing key means that no number of them would be enough.
  if (!info.looked) nums.set("additional_n", 0.0);
  else if (info.reachable()) nums.set("additional_n", info.needed);
}

// --- Grouped samples -------------------------------------------------------------------------

// The two groups of a binary grouping column, in order of first appearance, with their values
// (matched by row label, missing values dropped).
struct TwoGroups {
  // Both arrays share the index g. Group 0 is the first sample handed to the tests, so the order
  // of the rows, not of the labels, decides the sign of the t statistic and of Cohen's d.
  std::string label[2];
  std::vector<double> values[2];
};

// The first column is the grouping and the second the measurement. The check for two values looks
// at the grouping column alone, before rows are matched and missing measurements dropped, so a
// group can still come back with one value or none. Both callers therefore test the sizes for at
// least 2 before they compute anything.
TwoGroups two_groups(const Column& groups, const std::string& group_name, const Column& values) {
  if (figdata::distinct_values(groups).size() != 2)
    throw AnalysisInputError(group_name + " must be a binary variable with exactly 2 unique values.");
  const auto gv = figdata::group_values(groups, values, figdata::GroupOrder::FirstAppearance);
  TwoGroups out;
  for (int g = 0; g < 2; ++g) {
    out.label[g] = gv[g].text;
    out.values[g] = gv[g].valid();
  }
  return out;
}

// One line per group for the result text. The words come from translation keys, while the label is
// the group's own text and stays as it is in the data.
std::string mean_line(const GroupStat& s) {
  return s.group + ": N = " + std::to_string(s.n) + " " + tr("lbl_group_mean") + " = " + f2(s.mean) + ", " +
         tr("lbl_group_std") + " = " + f2(s.sd) + ", " + tr("lbl_group_ci") + " = [" + f2(s.lower) + ", " +
         f2(s.upper) + "]";
}

std::string ci_header() { return tr("lbl_confidence_intervals") + " (95%):"; }

// Median, interquartile range and the bootstrap interval of the median of one sample.
struct MedianStat {
  // The statistics start as NaN, so one that was never filled in cannot be mistaken for a real
  // median of 0.
  std::string label;
  std::size_t n = 0;
  double median = NaN, iqr = NaN, lower = NaN, upper = NaN;
};

// The sample must already be in ascending order: the quantiles are read by position, and an
// unsorted sample would give wrong figures without any error. The interquartile range is the 75%
// quantile minus the 25% quantile, so quantiles of 4 and 9 give 5.
MedianStat median_stat_sorted(const std::string& label, const std::vector<double>& sorted) {
  MedianStat m;
  m.label = label;
  m.n = sorted.size();
  m.median = stats::quantile_sorted(sorted, 0.5);
  m.iqr = stats::quantile_sorted(sorted, 0.75) - stats::quantile_sorted(sorted, 0.25);
  const auto ci = stats::bootstrap_median_ci(sorted, CONFIDENCE);
  m.lower = ci.lower;
  m.upper = ci.upper;
  return m;
}

// Takes the sample by value because it sorts it. The Wilcoxon analysis passes the two sides of its
// pairs here, and sorting those in place would break the match between before[i] and after[i].
MedianStat median_stat(const std::string& label, std::vector<double> x) {
  stats::detail::sort_ascending(x);
  return median_stat_sorted(label, x);
}

// Unlike mean_line, this writes its words in fixed English, including the level of the interval.
std::string median_line(const MedianStat& m) {
  return m.label + ": N = " + std::to_string(m.n) + " Median = " + f2(m.median) + ", IQR = " + f2(m.iqr) +
         ", CI95% = [" + f2(m.lower) + ", " + f2(m.upper) + "]";
}

void set_median_numbers(Numbers& nums, const MedianStat& m) {
  put_median_numbers(nums, m.label, m.n, m.median, m.iqr, m.lower, m.upper);
}

// --- Pairing -----------------------------------------------------------------------------------

struct Pairing {
  // The two vectors have equal length and index i is one pair in both; neither may be sorted or
  // filtered without the other. The note tells the reader which way the pairs were formed and how
  // many there are.
  std::vector<double> before, after;  // complete pairs, same order
  std::string before_name, after_name;
  std::string note;
};

// Forms pairs from a condition column and a measurement column, by subject when a subject column
// is given and otherwise by row order. The first two levels that distinct_values returns become
// before and after. Further levels are not refused: the row-order path passes over their rows.
// Fewer than two levels is an input error.
Pairing pair_conditions(const Column& cond, const std::string& cond_name, const Column& values,
                        const std::string& value_name, const Column* subject, const std::string* subject_name) {
  const auto levels = figdata::distinct_values(cond);
  if (levels.size() < 2) throw AnalysisInputError(cond_name + " must have two levels to form paired observations.");
  const figdata::Category& a = levels[0];
  const figdata::Category& b = levels[1];
  Pairing out;
  // Two columns stacked as one ("A-B", its condition naming A and B) label their halves by the
  // columns' own names; a measurement over a condition is labelled by both.
  const bool stacked_pair = value_name == a.text + "-" + b.text;
  // With levels "pre" and "post", a value column named "pre-post" is labelled "pre" and "post",
  // while one named "score" is labelled "score-pre" and "score-post".
  out.before_name = stacked_pair ? a.text : value_name + "-" + a.text;
  out.after_name = stacked_pair ? b.text : value_name + "-" + b.text;

  // A subject column takes precedence over row order, and the branch returns on its own, so the
  // balance check further down does not apply to it.
  if (subject) {
    const std::string sname = subject_name ? *subject_name : "Subject";
    stats::SubjectPairs pairs;
    try {
      pairs = stats::pair_on_subject(cond, values, *subject, a.value, b.value, cond_name, sname);
    } catch (const stats::StatsInputError& e) {
      // The statistics layer has its own error type. Turning it into AnalysisInputError keeps the
      // message and lets callers handle one type for bad input, whichever way the pairs are
      // formed.
      throw AnalysisInputError(e.what());
    }
    out.before = std::move(pairs.a);
    out.after = std::move(pairs.b);
    // The count is taken after the vectors were moved into the result, so it is the number of
    // pairs the test will use; subjects left out are reported separately in the sentence added
    // below.
    out.note = count_text("pairing_by_subject", static_cast<long long>(out.before.size()), {{"subject", sname}});
    if (pairs.incomplete > 0)
      out.note += " " + tr("pairing_dropped_incomplete", {{"n", static_cast<long long>(pairs.incomplete)}});
    return out;
  }

  // By row order: the i-th row at level A goes with the i-th row at level B. The rows are
  // counted before missing measurements are set aside, so that a missing value cannot shift
  // every later pair onto the wrong partner.
  std::vector<double> row_value(cond.size(), NaN);
  // A row whose measurement is missing or that has no matching value row keeps the NaN it started
  // with, and so still holds its place in the sequence.
  for (const auto& [i, j] : figdata::aligned_rows(cond, values))
    if (!values.is_na(j)) row_value[i] = values.as_double(j);
  // Levels are compared by the key of their value, the same function being applied to both sides,
  // so a row is assigned by what it holds and not by its display text.
  const std::string key_a = figdata::group_key(a.value), key_b = figdata::group_key(b.value);
  std::vector<double> at_a, at_b;
  for (std::size_t i = 0; i < cond.size(); ++i) {
    // A row without a condition belongs to neither side and takes up no place in either sequence.
    if (cond.is_na(i)) continue;
    const std::string k = figdata::group_key(cond.value(i));
    // NaN is pushed like any other value. Take A = 5, missing, 7 and B = 6, 8, 9: the sequences
    // pair as (5, 6), (missing, 8), (7, 9), and the middle pair is dropped later. Had the missing
    // value been left out here, 7 would have been paired with 8.
    if (k == key_a) at_a.push_back(row_value[i]);
    else if (k == key_b) at_b.push_back(row_value[i]);
  }
  // The lengths count rows, measured or not, so this refuses data where a row itself is absent.
  // With 10 rows at one level and 9 at the other there is no telling which partner is lacking, and
  // the loop below would read past the end of the shorter side.
  if (at_a.size() != at_b.size())
    throw AnalysisInputError("Unbalanced repeated measures: '" + a.text + "' has " + std::to_string(at_a.size()) +
                             " observations but '" + b.text + "' has " + std::to_string(at_b.size()) +
                             ". A paired test needs one observation per subject in each condition \u2014 or select a "
                             "subject identifier so the pairs can be matched explicitly.");
  // A pair counts only when both sides are measured; one missing side removes the other as well,
  // which keeps the two vectors equally long.
  for (std::size_t i = 0; i < at_a.size(); ++i)
    if (!std::isnan(at_a[i]) && !std::isnan(at_b[i])) {
      out.before.push_back(at_a[i]);
      out.after.push_back(at_b[i]);
    }
  // This is the number of complete pairs, which can be smaller than the number of rows at either
  // level.
  out.note = count_text("pairing_by_row_order", static_cast<long long>(out.before.size()));
  return out;
}

// The paired tests' own Bonferroni option applied to a p-value.
struct AdjustedP {
  // When the option is off, m is empty, p equals raw and both suffixes are empty strings, so the
  // callers can append the suffixes without asking.
  double p = NaN;    // what the verdict and texts use
  double raw = NaN;  // before the option
  std::optional<long long> m;
  std::string result_suffix, report_suffix;
};

// An empty comparison count leaves the p-value as it is. Otherwise it is multiplied by the count,
// with 1 as the ceiling: p = 0.02 with m = 3 becomes 0.06, and p = 0.5 with m = 3 becomes 1.
AdjustedP adjust_p(double p, const Value& multiple_test) {
  AdjustedP a;
  a.p = a.raw = p;
  a.m = stats::comparison_count(multiple_test);
  if (a.m) {
    a.p = stats::bonferroni(p, static_cast<double>(*a.m));
    // The p-value line itself shows the corrected value, so the suffix carries the uncorrected one
    // along with m. For p = 0.02 and m = 3 the line reads 0.0600000000, followed by 0.0200000000
    // (m=3).
    a.result_suffix = " " + tr("lbl_bonferroni_corrected") + ":" + f10(p) + " (m=" + std::to_string(*a.m) + ")";
    a.report_suffix = " " + tr("lbl_bonferroni_report");
  }
  return a;
}

// The corrected p-value goes first, as the one the verdict is judged on against ALPHA; the
// uncorrected one goes along as the last argument. Swapping them would let the verdict contradict
// the text.
stats::Significance significance_of(const AdjustedP& a) {
  return stats::Significance(Value(a.p), ALPHA, std::nullopt, Value(a.raw));
}

// "raw_p" is written even without a correction, where it equals "p"; the presence of "m" is what
// tells that a correction was applied.
void set_adjusted_numbers(Numbers& nums, const AdjustedP& a) {
  nums.set("p", a.p);
  nums.set("raw_p", a.raw);
  if (a.m) nums.set("m", static_cast<double>(*a.m));
}

// Relies on the equal lengths that Pairing keeps, since the size of one side indexes both. A pair
// of 10 before and 12 after gives -2, so an increase shows as a negative difference.
std::vector<double> differences(const Pairing& pr) {  // before - after, as the paired tests estimate
  std::vector<double> d(pr.before.size());
  for (std::size_t i = 0; i < d.size(); ++i) d[i] = pr.before[i] - pr.after[i];
  return d;
}

// The mean change in units of the differences' sd, clamped; unbounded or undefined where the
// differences do not vary beyond rounding.
double standardised_change(double mean_change, double sd_d, const Pairing& pr) {
  // The paired values go along with the mean and the standard deviation because whether a tiny
  // spread is only rounding depends on how large the values are. In the ordinary case a mean
  // change of -2 with a standard deviation of 4 gives -0.5.
  return stats::paired_standardised_change(mean_change, sd_d, pr.before, pr.after);
}

// --- Contingency table -------------------------------------------------------------------------

struct CrossTab {
  // Once cross_tab returns, counts[r][c] belongs to rows[r] and cols[c]. The counts are whole
  // numbers held as doubles, the form in which the chi-squared test takes them.
  std::vector<figdata::Category> rows, cols;
  std::vector<std::vector<double>> counts;
};

// Works in two steps, because the final order of the categories is known only after all pairs have
// been seen. Each complete pair is first noted under provisional category numbers, given out by
// first appearance; then the margins are sorted and the noted pairs are counted into the table
// under the new positions.
CrossTab cross_tab(const Column& v1, const Column& v2) {
  CrossTab ct;
  // Each column's rows keyed once, then the categories of the complete pairs in order of their
  // first appearance there (with that row's value), counted over those pairs.
  const auto all_rows = figdata::row_categories(v1), all_cols = figdata::row_categories(v2);
  // One code per row: the row's category number in its own column, or a negative number where the
  // row has no category.
  const std::vector<std::ptrdiff_t>& row_code = all_rows->code;
  const std::vector<std::ptrdiff_t>& col_code = all_cols->code;
  // SIZE_MAX marks a category that no complete pair has shown yet. One that occurs only beside
  // missing partners keeps this mark and gets no row or column, so the table has no margin that
  // sums to zero.
  std::vector<std::size_t> row_index(all_rows->cats.size(), SIZE_MAX), col_index(all_cols->cats.size(), SIZE_MAX);
  std::vector<std::pair<std::size_t, std::size_t>> cells;  // (row category, column category)
  auto category = [](std::vector<figdata::Category>& cats, std::vector<std::size_t>& index, const Column& c,
                     std::size_t row, std::ptrdiff_t code) {
    // A reference, so that the assignment below also records the provisional number for later rows
    // of the same category.
    std::size_t& at = index[static_cast<std::size_t>(code)];
    if (at == SIZE_MAX) {
      at = cats.size();
      Value v = c.value(row);
      std::string text = value_to_text(v);
      // The last field is read back as first_row when the margins are sorted. Here it holds the
      // category's provisional number and not a row of the data.
      cats.push_back({std::move(v), std::move(text), 0, cats.size()});
    }
    ++cats[at].count;
    return at;
  };
  figdata::for_each_aligned_row(v1, v2, [&](std::size_t i, std::size_t j) {
    // Only pairs with a category on both sides count. The check also has to come before the codes
    // are used, because a negative code would index outside the lookup vectors.
    if (row_code[i] < 0 || col_code[j] < 0) return;
    // The two calls may run in either order, since one touches only the row lists and the other
    // only the column lists.
    cells.emplace_back(category(ct.rows, row_index, v1, i, row_code[i]),
                       category(ct.cols, col_index, v2, j, col_code[j]));
  });
  // Both margins in ascending order of their values.
  auto order = [](std::vector<figdata::Category>& cats) {
    // Sorts a copy and returns, for each provisional number, its place after sorting.
    std::vector<figdata::Category> sorted = cats;
    figdata::sort_by_value(sorted);
    std::vector<std::size_t> pos(cats.size());
    // If "b" was seen first and "a" second, they are numbered 0 and 1; after sorting "a" is at 0
    // and "b" at 1, so pos is {1, 0}, and a pair noted under 0 is counted in row 1.
    for (std::size_t k = 0; k < sorted.size(); ++k) pos[sorted[k].first_row] = k;
    cats = std::move(sorted);
    return pos;
  };
  const auto rpos = order(ct.rows), cpos = order(ct.cols);
  ct.counts.assign(ct.rows.size(), std::vector<double>(ct.cols.size(), 0.0));
  // Each noted pair adds one to a single cell, so the cells sum to the number of complete pairs.
  for (const auto& [r, c] : cells) ct.counts[rpos[r]][cpos[c]] += 1.0;
  return ct;
}

// Lays the counts out as a table with one column per category of the second variable and the
// categories of the first as row labels. The label column is shared through one pointer by the
// table and its columns, so it exists once and must not be changed for one of them alone.
Table crosstab_table(const CrossTab& ct, const std::string& v1_name) {
  Table t;
  std::vector<Value> row_values;
  for (const auto& r : ct.rows) row_values.push_back(r.value);
  auto labels = std::make_shared<Column>(Column::from_values(row_values));
  labels->set_name(v1_name);
  for (std::size_t c = 0; c < ct.cols.size(); ++c) {
    std::vector<std::int64_t> counts;
    // The conversion loses nothing, because the counts were built by adding ones.
    for (std::size_t r = 0; r < ct.rows.size(); ++r) counts.push_back(static_cast<std::int64_t>(ct.counts[r][c]));
    Column col = Column::ints(std::move(counts));
    col.set_name(ct.cols[c].text);
    col.set_row_labels(labels);
    t.add_column(ct.cols[c].text, std::move(col));
  }
  t.set_row_labels(labels);
  return t;
}

}  // namespace

// --- Chi-squared -------------------------------------------------------------------------------

AnalysisOutcome chi_squared_analysis(const Column& v1_data, const std::string& v1_name, const Column& v2_data,
                                     const std::string& v2_name) {
  // Counts the pairs, tests the table, then derives effect size and power from the test's result.
  // Failures return early with the same outcome length as a success; text, verdict, table and
  // numbers are filled only once the test has given usable values.
  const std::size_t len = CHI_SQUARED_OUTCOME_LENGTH;
  const CrossTab ct = cross_tab(v1_data, v2_data);
  // No row category means that not one row has both variables, which leaves nothing to test.
  if (ct.rows.empty()) return AnalysisOutcome::failure(len, MSG_NO_TABLE);
  const stats::ChiSquaredResult res = stats::chi_squared_independence(ct.counts, true);
  // A variable with a single category among the complete pairs gives (1 - 1) x (c - 1) = 0 degrees
  // of freedom and ends here. The negated comparison also catches a NaN, which a plain test for df
  // <= 0 would let through.
  if (!(res.df > 0) || std::isnan(res.p) || std::isnan(res.statistic)) return AnalysisOutcome::failure(len, MSG_NO_P);

  const double n = res.total;
  // Cohen's w uses the uncorrected statistic, so that a correction meant for the p-value does not
  // shrink the effect size. An uncorrected statistic of 9 over 100 pairs gives sqrt(0.09) = 0.3.
  const double w = std::sqrt(res.statistic_uncorrected / n);
  stats::PowerParams pp;
  pp.nobs = n;
  // The power is that of a goodness-of-fit test, whose degrees of freedom are the bins less one.
  // Adding one gives it the table's own: a 2 by 3 table has df = 2 and is passed as 3 bins.
  pp.n_bins = res.df + 1.0;
  const PowerAdvice pw = power_advice(stats::PowerAnalysis::ChiSquareGof, w, pp, n);
  const auto dof = static_cast<long long>(res.df);

  std::vector<std::string> lines{
      tr("result_header_chi_squared"),
      label_line("lbl_chi2_stat", f2(res.statistic)),
      label_line("lbl_df", std::to_string(dof)),
      label_line("lbl_p_value", f10(res.p)),
      interpretation_line(res.p),
  };
  // The text has no effect-size line for this test; Cohen's w is found only in the numbers.
  append_power_block(lines, std::nullopt, pw);

  AnalysisOutcome o(len);
  o.set_success(true);
  o.set_result_text(join_lines(lines));
  o.set_report_text(report_text("report_chi_squared", {{"v1_name", v1_name},
                                                       {"v2_name", v2_name},
                                                       {"chi2", res.statistic},
                                                       {"dof", dof},
                                                       {"p_value_text", p_value_phrase(res.p)},
                                                       {"power", pw.power},
                                                       {"power_class", tr("power_" + pw.cls)}}));
  o[OUTCOME_VERDICT] = stats::Significance(Value(res.p));
  o[CHI_SQUARED_CONTINGENCY] = crosstab_table(ct, v1_name);
  o.numbers.set("statistic", res.statistic);
  o.numbers.set("statistic_uncorrected", res.statistic_uncorrected);
  o.numbers.set("df", res.df);
  o.numbers.set("p", res.p);
  o.numbers.set("n", n);
  o.numbers.set("cohens_w", w);
  set_power_numbers(o.numbers, pw);
  return o;
}

// --- Two-sample t test -------------------------------------------------------------------------

AnalysisOutcome t_test_analysis_with_ci(const Column& v1_data, const std::string& v1_name, const Column& v2_data,
                                        const std::string& v2_name) {
  // The first variable is the grouping and the second the measurement. two_groups throws for a
  // grouping that is not binary, while groups too small or a test without a result come back as a
  // failed outcome.
  const std::size_t len = T_TEST_OUTCOME_LENGTH;
  const TwoGroups g = two_groups(v1_data, v1_name, v2_data);
  // One value has no standard deviation, so each group needs at least two.
  if (g.values[0].size() < 2 || g.values[1].size() < 2) return AnalysisOutcome::failure(len, MSG_SMALL);
  const stats::TTestResult t = stats::welch_t_test(g.values[0], g.values[1]);
  if (!t.defined) return AnalysisOutcome::failure(len, MSG_NO_P);

  const GroupStat s0 = group_stat(g.label[0], g.values[0]);
  const GroupStat s1 = group_stat(g.label[1], g.values[1]);
  // The test is Welch's, which does not assume equal variances, but the effect size divides by the
  // pooled standard deviation. With unequal spreads d therefore cannot be worked back from t and
  // the group sizes.
  const double d = stats::cohens_d_pooled(g.values[0], g.values[1]);
  const double n1 = static_cast<double>(s0.n), n2 = static_cast<double>(s1.n);
  stats::PowerParams pp;
  // The sample size given is that of the first group alone, with the second expressed as a ratio:
  // groups of 20 and 30 are passed as 20 and 1.5. The total of 50 goes separately to power_advice.
  pp.nobs = n1;
  pp.ratio = n2 / n1;
  const PowerAdvice pw = power_advice(stats::PowerAnalysis::TwoSampleT, d, pp, n1 + n2);

  std::vector<std::string> lines{
      tr("result_header_ttest"),
      label_line("lbl_t_stat", number_text(t.t, ".2f")),
      label_line("lbl_p_value", f10(t.p)),
      interpretation_line(t.p),
      "",
      ci_header(),
      mean_line(s0),
      mean_line(s1),
  };
  append_power_block(lines, label_line("lbl_effect_size", effect_text(d, ".3f") + " (Cohen's d)"), pw);

  AnalysisOutcome o(len);
  o.set_success(true);
  o.set_result_text(join_lines(lines));
  o.set_report_text(report_text("report_ttest", {{"v1_name", v1_name},
                                                 {"v2_name", v2_name},
                                                 {"t_stat", t.t},
                                                 {"p_value_text", p_value_phrase(t.p)},
                                                 {"sig_text", significance_phrase(t.p)},
                                                 {"confidence", CONFIDENCE * 100.0},
                                                 {"ci1_lower", s0.lower},
                                                 {"ci1_upper", s0.upper},
                                                 {"group0", s0.group},
                                                 {"std1", s0.sd},
                                                 {"ci2_lower", s1.lower},
                                                 {"ci2_upper", s1.upper},
                                                 {"group1", s1.group},
                                                 {"std2", s1.sd},
                                                 {"power", pw.power},
                                                 {"power_class", tr("power_" + pw.cls)}}));
  o[OUTCOME_VERDICT] = stats::Significance(Value(t.p));
  // The same order as in the text and in the report's group0 and group1: first appearance first.
  o[T_TEST_GROUP_STATISTICS] = std::vector<GroupStat>{s0, s1};
  o.numbers.set("statistic", t.t);
  o.numbers.set("df", t.df);
  o.numbers.set("p", t.p);
  o.numbers.set("mean_difference", t.estimate);
  o.numbers.set("cohens_d", d);
  set_power_numbers(o.numbers, pw);
  put_group_numbers(o.numbers, s0);
  put_group_numbers(o.numbers, s1);
  return o;
}

// --- Mann-Whitney U ----------------------------------------------------------------------------

AnalysisOutcome mann_whitney_analysis(const Column& v1_data, const std::string& v1_name, const Column& v2_data,
                                      const std::string& v2_name) {
  // Takes the same two groups as the t test but compares them by rank and describes them by
  // medians. Where the value column's kept order can be used, both the test and the medians draw
  // on it.
  const std::size_t len = MANN_WHITNEY_OUTCOME_LENGTH;
  const TwoGroups g = two_groups(v1_data, v1_name, v2_data);
  if (g.values[0].size() < 2 || g.values[1].size() < 2) return AnalysisOutcome::failure(len, MSG_SMALL);
  // Two groups that take in the whole value column read its kept order instead of sorting; the
  // groups are the two categories in order of first appearance.
  const std::optional<PooledOrder> whole =
      pooled_order(v1_data, v2_data, figdata::row_categories(v1_data)->code, {0, 1}, 2);
  // An empty optional means that the kept order does not fit these groups; the other overload then
  // works from the values alone.
  const stats::RankTestResult u = whole ? stats::mann_whitney_u(g.values[0], g.values[1], whole->pooled)
                                        : stats::mann_whitney_u(g.values[0], g.values[1]);
  if (!u.defined) return AnalysisOutcome::failure(len, MSG_NO_P);

  // The kept order already delivers each group ascending, as median_stat_sorted requires.
  // Otherwise median_stat sorts a copy of its own, and the group's values stay in row order for
  // Cohen's d below.
  const MedianStat m0 = whole ? median_stat_sorted(g.label[0], whole->sorted[0]) : median_stat(g.label[0], g.values[0]);
  const MedianStat m1 = whole ? median_stat_sorted(g.label[1], whole->sorted[1]) : median_stat(g.label[1], g.values[1]);
  const double n1 = static_cast<double>(m0.n), n2 = static_cast<double>(m1.n);
  // Rescales U from the range 0 to n1 x n2 onto -1 to 1. With groups of 4 and 5, U = 0 gives -1, U
  // = 10 gives 0 and U = 15 gives 30 / 20 - 1 = 0.5. The size check above rules out a division by
  // zero.
  const double r = 2.0 * u.statistic / (n1 * n2) - 1.0;
  const double d = stats::cohens_d_pooled(g.values[0], g.values[1]);
  stats::PowerParams pp;
  pp.nobs = n1;
  pp.ratio = n2 / n1;
  // The power is that of a two-sample t test with the same Cohen's d, so for this rank test it is
  // an approximation and does not follow from U or from the rank-biserial r.
  const PowerAdvice pw = power_advice(stats::PowerAnalysis::TwoSampleT, d, pp, n1 + n2);

  std::vector<std::string> lines{
      tr("result_header_mann_whitney"),
      label_line("lbl_u_stat", f2(u.statistic)),
      label_line("lbl_p_value", f10(u.p)),
      interpretation_line(u.p),
      "",
      tr("lbl_group_stats") + ":",
      median_line(m0),
      median_line(m1),
  };
  append_power_block(
      lines, label_line("lbl_effect_size", f3(r) + " (rank-biserial r), " + effect_text(d, ".3f") + " (Cohen's d)"),
      pw);

  AnalysisOutcome o(len);
  o.set_success(true);
  o.set_result_text(join_lines(lines));
  o.set_report_text(report_text("report_mann_whitney", {{"v1_name", v1_name},
                                                        {"v2_name", v2_name},
                                                        {"u_stat", u.statistic},
                                                        {"p_value_text", p_value_phrase(u.p)},
                                                        {"sig_text", significance_phrase(u.p)},
                                                        {"group0", m0.label},
                                                        {"median1", m0.median},
                                                        {"iqr1", m0.iqr},
                                                        {"ci1_lower", m0.lower},
                                                        {"ci1_upper", m0.upper},
                                                        {"group1", m1.label},
                                                        {"median2", m1.median},
                                                        {"iqr2", m1.iqr},
                                                        {"ci2_lower", m1.lower},
                                                        {"ci2_upper", m1.upper},
                                                        {"power", pw.power},
                                                        {"power_class", tr("power_" + pw.cls)}}));
  o[OUTCOME_VERDICT] = stats::Significance(Value(u.p));
  o.numbers.set("statistic", u.statistic);
  o.numbers.set("p", u.p);
  o.numbers.set("exact", u.exact ? 1.0 : 0.0);
  // The exact p-value is found without a normal approximation, so there is no z to report; readers
  // should expect the key to be absent.
  if (!u.exact) o.numbers.set("z", u.z);
  o.numbers.set("rank_biserial", r);
  o.numbers.set("cohens_d", d);
  set_power_numbers(o.numbers, pw);
  set_median_numbers(o.numbers, m0);
  set_median_numbers(o.numbers, m1);
  return o;
}

// --- Paired t test -----------------------------------------------------------------------------

AnalysisOutcome paired_t_test_analysis_with_ci(const Column& v1_data, const std::string& v1_name, const Column& v2_data,
                                               const std::string& v2_name, const Value& multiple_test,
                                               const Column* subject_data, const std::string* subject_name) {
  // The first variable names the condition, the second holds the measurement. Only the p-value is
  // changed by the Bonferroni option: the statistic, the interval of the mean difference, the
  // effect size and the power are those of the uncorrected test.
  const std::size_t len = PAIRED_T_TEST_OUTCOME_LENGTH;
  const Pairing pr = pair_conditions(v1_data, v1_name, v2_data, v2_name, subject_data, subject_name);
  // Counted in complete pairs, so many rows can still end here when most of them lack a partner.
  if (pr.before.size() < 2) return AnalysisOutcome::failure(len, MSG_SMALL);
  const stats::TTestResult t = stats::paired_t_test(pr.before, pr.after);
  if (!t.defined) return AnalysisOutcome::failure(len, MSG_NO_P);
  const AdjustedP ap = adjust_p(t.p, multiple_test);

  const GroupStat sb = group_stat(pr.before_name, pr.before);
  const GroupStat sa = group_stat(pr.after_name, pr.after);
  // Standardised mean difference (before - after) / sd(differences), the difference the test
  // estimates (its own mean of the differences: the two means' difference loses digits where the
  // values share a large common part); unbounded for differences without spread.
  const std::vector<double> diffs = differences(pr);
  const double effect = standardised_change(t.estimate, stats::standard_deviation(diffs), pr);
  // Two-sided, so half of the 5% is cut off at each end: 1 - 0.05 / 2 = 0.975. With 9 degrees of
  // freedom the factor is about 2.262.
  const double t_factor = stats::t_quantile(1.0 - (1.0 - CONFIDENCE) / 2.0, t.df);
  // A mean difference of -2 with a standard error of 0.5 and the factor 2.262 gives an interval
  // from about -3.13 to -0.87.
  const double diff_lower = t.estimate - t_factor * t.se, diff_upper = t.estimate + t_factor * t.se;
  const double n = static_cast<double>(pr.before.size());
  stats::PowerParams pp;
  // The unit is the pair, not the single measurement: 12 pairs are 24 values but count as 12. The
  // one-sample power fits because a paired t test is a one-sample test on the differences.
  pp.nobs = n;
  const PowerAdvice pw = power_advice(stats::PowerAnalysis::OneSampleT, effect, pp, n);

  std::vector<std::string> lines{
      tr("result_header_paired_ttest"),
      pr.note,
      label_line("lbl_t_stat", number_text(t.t, ".2f")),
      label_line("lbl_df", fmt(t.df, ".0f")),
      label_line("lbl_p_value", f10(ap.p)) + ap.result_suffix,
      interpretation_line(ap.p),
      "",
      tr("lbl_paired_mean_difference", {{"before_name", pr.before_name},
                                        {"after_name", pr.after_name},
                                        {"mean_diff", t.estimate},
                                        {"confidence", CONFIDENCE * 100.0},
                                        {"diff_lower", diff_lower},
                                        {"diff_upper", diff_upper}}),
      "",
      ci_header(),
      mean_line(sb),
      mean_line(sa),
  };
  append_power_block(
      lines, label_line("lbl_effect_size", effect_text(effect, ".2f", "effect_unbounded_differences") + " (Cohen's d)"),
      pw);

  AnalysisOutcome o(len);
  o.set_success(true);
  o.set_result_text(join_lines(lines));
  o.set_report_text(report_text("report_paired_ttest", {{"before_name", pr.before_name},
                                                        {"after_name", pr.after_name},
                                                        {"t_stat", t.t},
                                                        {"df", t.df},
                                                        {"p_value_text", p_value_phrase(ap.p)},
                                                        {"corrected_report", ap.report_suffix},
                                                        {"sig_text", significance_phrase(ap.p)},
                                                        {"mean_diff", t.estimate},
                                                        {"diff_lower", diff_lower},
                                                        {"diff_upper", diff_upper},
                                                        {"confidence", CONFIDENCE * 100.0},
                                                        {"ci_before_lower", sb.lower},
                                                        {"ci_before_upper", sb.upper},
                                                        {"std_before", sb.sd},
                                                        {"ci_after_lower", sa.lower},
                                                        {"ci_after_upper", sa.upper},
                                                        {"std_after", sa.sd},
                                                        {"power", pw.power},
                                                        {"power_class", tr("power_" + pw.cls)}}));
  // The verdict and the interpretation line both rest on the corrected p-value and so agree with
  // each other.
  o[OUTCOME_VERDICT] = significance_of(ap);
  o[T_TEST_GROUP_STATISTICS] = std::vector<GroupStat>{sb, sa};
  o.numbers.set("pairs", n);
  o.numbers.set("statistic", t.t);
  o.numbers.set("df", t.df);
  o.numbers.set("mean_difference", t.estimate);
  o.numbers.set("mean_difference_ci_lower", diff_lower);
  o.numbers.set("mean_difference_ci_upper", diff_upper);
  set_adjusted_numbers(o.numbers, ap);
  o.numbers.set("cohens_d", effect);
  set_power_numbers(o.numbers, pw);
  put_group_numbers(o.numbers, sb);
  put_group_numbers(o.numbers, sa);
  return o;
}

// --- Wilcoxon signed-rank ----------------------------------------------------------------------

AnalysisOutcome wilcoxon_analysis(const Column& v1_data, const std::string& v1_name, const Column& v2_data,
                                  const std::string& v2_name, const Value& multiple_test, const Column* subject_data,
                                  const std::string* subject_name) {
  // Shares the pairing and the p-value option with the paired t test, but tests the ranks of the
  // differences. Two effect sizes come out of it: a rank-biserial r over the non-zero differences
  // and Cohen's dz over all of them, the latter feeding the power.
  const std::size_t len = WILCOXON_OUTCOME_LENGTH;
  const Pairing pr = pair_conditions(v1_data, v1_name, v2_data, v2_name, subject_data, subject_name);
  const std::vector<double> diffs = differences(pr);
  std::vector<double> nonzero;
  // A difference of exactly zero has no sign and so cannot speak for either direction.
  for (double x : diffs)
    if (x != 0.0) nonzero.push_back(x);
  // The limit applies to pairs that changed: ten pairs of which nine are equal leave one
  // difference and fail here.
  if (nonzero.size() < 2) return AnalysisOutcome::failure(len, MSG_SMALL);
  // R's V: the signed-rank statistic of before - after.
  const stats::RankTestResult w = stats::wilcoxon_signed_rank(pr.before, pr.after);
  if (!w.defined) return AnalysisOutcome::failure(len, MSG_NO_P);
  const AdjustedP ap = adjust_p(w.p, multiple_test);

  const MedianStat mb = median_stat(pr.before_name, pr.before);
  const MedianStat ma = median_stat(pr.after_name, pr.after);

  // Matched-pairs rank-biserial correlation over the non-zero differences (before - after), of the
  // sign of the differences the test ranks.
  std::vector<double> abs_d(nonzero.size());
  // Ranks go by size alone; the sign is kept in nonzero under the same index and is brought back
  // when the ranks are summed.
  for (std::size_t i = 0; i < nonzero.size(); ++i) abs_d[i] = std::fabs(nonzero[i]);
  const std::vector<double> ranks = stats::average_ranks(abs_d);
  double r_plus = 0.0, r_minus = 0.0;
  // Differences of 3, -1 and 2 have the ranks 3, 1 and 2, so the positive side sums to 5 and the
  // negative side to 1.
  for (std::size_t i = 0; i < nonzero.size(); ++i) (nonzero[i] > 0 ? r_plus : r_minus) += ranks[i];
  const double rank_sum = r_plus + r_minus;
  // Runs from -1, when every change is an increase, to 1, when every change is a decrease. Sums of
  // 5 and 1 give 4 / 6, about 0.667.
  const double r = rank_sum > 0 ? (r_plus - r_minus) / rank_sum : 0.0;

  // Cohen's dz over all differences (before - after, the sign of the paired t test's d), zeros
  // included; unbounded when they have no spread.
  const double dz = standardised_change(stats::mean(diffs), stats::standard_deviation(diffs), pr);
  // All complete pairs count here, the unchanged ones too, to match dz, which is also taken over
  // all differences.
  const double n = static_cast<double>(pr.before.size());
  stats::PowerParams pp;
  pp.nobs = n;
  // The power of a one-sample t test on the differences stands in for that of the signed-rank
  // test, so it is an approximation.
  const PowerAdvice pw = power_advice(stats::PowerAnalysis::OneSampleT, dz, pp, n);

  std::vector<std::string> lines{
      tr("result_header_wilcoxon"),
      pr.note,
      label_line("lbl_w_stat", f2(w.statistic)),
      label_line("lbl_p_value", f10(ap.p)) + ap.result_suffix,
      interpretation_line(ap.p),
      "",
      tr("lbl_group_stats") + ":",
      median_line(mb),
      median_line(ma),
  };
  append_power_block(
      lines,
      label_line("lbl_effect_size", f3(r) + " (matched-pairs rank-biserial r), " +
                                        effect_text(dz, ".3f", "effect_unbounded_differences") + " (Cohen's dz)"),
      pw);

  AnalysisOutcome o(len);
  o.set_success(true);
  o.set_result_text(join_lines(lines));
  o.set_report_text(report_text("report_wilcoxon", {{"before_name", pr.before_name},
                                                    {"after_name", pr.after_name},
                                                    {"w_stat", w.statistic},
                                                    {"p_value_text", p_value_phrase(ap.p)},
                                                    {"corrected_report", ap.report_suffix},
                                                    {"sig_text", significance_phrase(ap.p)},
                                                    {"median_before", mb.median},
                                                    {"iqr_before", mb.iqr},
                                                    {"ci_before_lower", mb.lower},
                                                    {"ci_before_upper", mb.upper},
                                                    {"median_after", ma.median},
                                                    {"iqr_after", ma.iqr},
                                                    {"ci_after_lower", ma.lower},
                                                    {"ci_after_upper", ma.upper},
                                                    {"power", pw.power},
                                                    {"power_class", tr("power_" + pw.cls)}}));
  o[OUTCOME_VERDICT] = significance_of(ap);
  o.numbers.set("pairs", n);
  o.numbers.set("nonzero", w.n);
  o.numbers.set("statistic", w.statistic);
  set_adjusted_numbers(o.numbers, ap);
  o.numbers.set("exact", w.exact ? 1.0 : 0.0);
  if (!w.exact) o.numbers.set("z", w.z);
  o.numbers.set("rank_biserial", r);
  o.numbers.set("cohens_dz", dz);
  set_power_numbers(o.numbers, pw);
  set_median_numbers(o.numbers, mb);
  set_median_numbers(o.numbers, ma);
  return o;
}

}  // namespace tvx
