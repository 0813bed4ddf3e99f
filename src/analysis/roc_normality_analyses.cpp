/*
 * Runs two analyses on table columns: a ROC curve of a numeric score against a two-class outcome,
 * and Shapiro-Wilk normality checks of a variable as a whole and within group levels. Both take
 * the same path. The columns are joined and cut down to finite numbers, a run struct (RocRun or
 * NormalityRun) is filled from the stats functions, and then the result text, the report, the JSON
 * data and the full-precision numbers are all written from that one struct, so they cannot
 * disagree on a value. Input that cannot be analysed is thrown as a Refusal inside the run
 * functions, and the two public functions at the end turn it into a failure outcome.
 */
#include "analysis/roc_normality_analyses.h"
#include "analysis/number_texts.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "analysis/category_lists.h"
#include "analysis/result_texts.h"
#include "core/log.h"
#include "core/number_format.h"
#include "stats/aligned_rows.h"
#include "stats/distributions.h"
#include "stats/normality.h"
#include "stats/roc.h"
#include "stats/significance.h"

namespace tvx {
namespace {

// An input that does not allow the analysis: its message is the result text.
class Refusal : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A cell as a number: numbers and booleans as they are, texts when they read as a number in full.
double to_number(const Value& v) {
  // A text that does not read as a number becomes NaN rather than an error, and the finite checks
  // further on drop it.
  if (const auto* s = std::get_if<std::string>(&v)) return text_number(*s).value_or(NAN);
  return stats::number_of(v);
}

// The cells of a column at some positions as numbers, read from the column's storage where its
// kind allows (the same numbers `to_number` gives).
std::vector<double> numbers_at(const Column& c, const std::vector<std::size_t>& positions) {
  // `out[k]` belongs to `positions[k]`, and nothing is dropped here, so the result stays parallel
  // to the position list that finite_joined() receives next to it.
  std::vector<double> out(positions.size());
  if (c.is_numeric_kind()) {
    for (std::size_t k = 0; k < positions.size(); ++k) out[k] = c.as_double(positions[k]);
  } else {
    for (std::size_t k = 0; k < positions.size(); ++k) out[k] = to_number(c.value(positions[k]));
  }
  return out;
}

// The finite numbers among `values` and, beside each, the row of the other column it was joined
// with: a value that is no finite number can be neither ranked nor tested.
struct FiniteJoined {
  std::vector<double> values;
  std::vector<std::size_t> rows;
};
// Both inputs must have the same length, since `values[k]` and `partner_rows[k]` describe one
// joined pair. Dropping from both at once keeps the pairing: values {1.5, NaN, 2.0} with rows {4,
// 7, 9} give {1.5, 2.0} and {4, 9}.
FiniteJoined finite_joined(const std::vector<double>& values, const std::vector<std::size_t>& partner_rows) {
  FiniteJoined f;
  f.values.reserve(values.size());
  f.rows.reserve(values.size());
  for (std::size_t k = 0; k < values.size(); ++k) {
    if (!std::isfinite(values[k])) continue;
    f.values.push_back(values[k]);
    f.rows.push_back(partner_rows[k]);
  }
  return f;
}

// The words for an AUC, used by both the result text and the report.
std::string interpretation(double auc, const std::string& score_name) {
  // The strength is judged by the distance from 0.5 on either side, so an AUC of 0.25 is graded as
  // 0.75, "acceptable discrimination", and then gets the note on the inverse direction below.
  const double s = std::max(auc, 1 - auc);
  std::string t = s >= 0.9   ? "excellent discrimination"
                  : s >= 0.8 ? "good discrimination"
                  : s >= 0.7 ? "acceptable discrimination"
                  : s >= 0.6 ? "poor discrimination"
                             : "no useful discrimination (near chance)";
  if (auc < 0.5)
    t += " in the INVERSE direction \u2014 lower " + score_name +
         " predicts the positive class, so the score's sign should be flipped";
  return t;
}

// Pads the label to 19 characters after a two-space indent, so that the values line up in one
// column: "Threshold:" has 10 characters and gets 9 spaces. A label of 19 or more gets none; the
// size test also keeps the unsigned subtraction from wrapping around.
std::string padded(const std::string& label) {
  return "  " + label + std::string(label.size() < 19 ? 19 - label.size() : 0, ' ');
}

// The ROC curve of a score against a binary outcome, the AUC's test and the operating point of
// the largest Youden's J.
struct RocRun {
  std::string score_name, label_name, pos_label, neg_label;
  std::vector<double> score, truth;  // finite scores and 1 for the positive class
  // `tpr`, `fpr` and `thresholds` are parallel arrays, and `best` below is an index into all
  // three.
  stats::RocCurve roc;
  // Counts are held as doubles because they go straight into the error formulas, the ratios and
  // the number formatter.
  double n = 0, pos = 0, neg = 0;
  double auc = NAN, se = NAN, lo = NAN, hi = NAN, se0 = NAN, z = NAN, p = NAN;
  std::size_t best = 0;
  double j = NAN, threshold = NAN, sens = 0, spec = 0, ppv = 0, npv = 0, acc = 0;
};

// Fills a RocRun, or throws a Refusal when the rows are too few, the outcome does not have two
// categories, or one class has fewer than 2 cases. The order matters: the labels are read only at
// the rows whose score is finite, so `score` and `truth` stay parallel.
RocRun roc_run(const Column& score_data, const std::string& score_name, const Column& label_data,
               const std::string& label_name) {
  const JoinedPositions joined = join_positions({&score_data, &label_data});
  // This counts the joined rows, before the non-finite scores are taken out.
  if (joined.size() < 10) throw Refusal("Too few observations (N < 10) for ROC analysis.");
  // `joined.rows[0]` holds positions in the score column and `joined.rows[1]` those in the label
  // column, in the order in which the columns were given to join_positions().
  FiniteJoined scores = finite_joined(numbers_at(score_data, joined.rows[0]), joined.rows[1]);
  RocRun r;
  r.score_name = score_name;
  r.label_name = label_name;
  r.score = std::move(scores.values);
  const CategoryCodes label = category_codes(label_data, scores.rows, value_to_text);
  // A sorted copy is used to choose the classes, because `label.codes` index `label.texts` in its
  // own order, which must stay as it is.
  std::vector<std::string> classes = label.texts;
  std::sort(classes.begin(), classes.end());
  if (classes.size() != 2)
    throw Refusal("Outcome variable must have exactly 2 categories (found " + std::to_string(classes.size()) + ").");
  // The text that sorts last is the positive class: "1" over "0", "yes" over "no". The comparison
  // is by characters, not by numeric value, so "9" sorts after "10" and would be the positive one.
  r.neg_label = classes[0];
  r.pos_label = classes[1];
  // Finds the positive class again in the unsorted list that the codes refer to. With texts
  // {"yes", "no"} the sorted classes are {"no", "yes"}, the positive label is "yes" and its code
  // is 0.
  const std::uint32_t pos_code = label.texts[0] == r.pos_label ? 0 : 1;
  r.truth.resize(label.codes.size());
  for (std::size_t i = 0; i < r.truth.size(); ++i) r.truth[i] = label.codes[i] == pos_code ? 1.0 : 0.0;
  r.roc = stats::roc_curve(r.truth, r.score);
  r.n = static_cast<double>(r.score.size());
  r.pos = static_cast<double>(r.roc.positives);
  r.neg = static_cast<double>(r.roc.negatives);
  // Beyond this check both classes have cases, so the sensitivity and the specificity below never
  // divide by zero.
  if (r.pos < 2 || r.neg < 2) throw Refusal("Both classes need at least 2 observations.");

  r.auc = r.roc.auc;
  r.se = stats::hanley_mcneil_se(r.auc, r.pos, r.neg);
  // The normal 95 % interval, cut to the range an AUC can have: an AUC of 0.95 with an error of
  // 0.04 gives 0.872 to 1.028, and the upper bound is stored as 1.
  r.lo = std::max(0.0, r.auc - 1.96 * r.se);
  r.hi = std::min(1.0, r.auc + 1.96 * r.se);
  // Perfect separation leaves the Hanley-McNeil error at 0: the test then uses the error under H0
  // rather than calling a perfect score chance.
  r.se0 = stats::auc_null_se(r.pos, r.neg);
  // z is negative for an AUC below 0.5. The p-value takes its absolute value and doubles the upper
  // tail, so an inverse score is tested as strictly as a direct one: z = -1.96 and z = 1.96 both
  // give p of about 0.05.
  r.z = (r.auc - 0.5) / (r.se > 0 ? r.se : r.se0);
  r.p = 2 * stats::norm_sf(std::fabs(r.z));

  r.best = stats::youden_index(r.roc);
  r.j = r.roc.tpr[r.best] - r.roc.fpr[r.best];
  r.threshold = r.roc.thresholds[r.best];
  // The four counts are taken from the scores again at the chosen threshold, because PPV, NPV and
  // accuracy need them and not just the rates of the curve.
  double tp = 0, fp = 0, tn = 0, fn = 0;
  for (std::size_t i = 0; i < r.score.size(); ++i) {
    // A score equal to the threshold is called positive. With an infinite threshold no score is,
    // which leaves `tp` and `fp` at 0.
    const bool called = r.score[i] >= r.threshold;
    if (r.truth[i] > 0.5) (called ? tp : fn) += 1;
    else (called ? fp : tn) += 1;
  }
  // A ratio of no cases is undefined: at the curve's first point nothing is called positive, so
  // the PPV is 0/0; at its last point nothing is called negative, so the NPV is.
  const auto ratio = [](double x, double d) { return d > 0 ? x / d : NAN; };
  // With 10 true and 3 false positives, 15 true and 2 false negatives, the sensitivity is 10/12 =
  // 0.833, the specificity 15/18 = 0.833, the PPV 10/13 = 0.769, the NPV 15/17 = 0.882 and the
  // accuracy 25/30 = 0.833.
  r.sens = ratio(tp, tp + fn);
  r.spec = ratio(tn, tn + fp);
  r.ppv = ratio(tp, tp + fp);
  r.npv = ratio(tn, tn + fn);
  r.acc = (tp + tn) / r.n;
  return r;
}

// A ratio of the optimal point, or "not estimable" where it is a ratio of no cases.
std::string optimum_text(double x, const char* spec) {
  return std::isfinite(x) ? format_number(x, spec) : std::string("not estimable");
}

// The multi-line text for the results view. Only the threshold, the PPV and the NPV have wording
// for a value that is not finite, as these are the ones an end point of the curve leaves without a
// number.
std::string roc_result_text(const RocRun& r) {
  std::string text;
  text += "ROC Curve Analysis:\n";
  text += "Score: " + r.score_name + "  |  Outcome: " + r.label_name + "\n";
  text += "Positive class: " + r.pos_label + "  |  Negative class: " + r.neg_label + "\n\n";
  text += "N total: " + format_number(r.n, ".0f") + "  |  N positive: " + format_number(r.pos, ".0f") +
          "  |  N negative: " + format_number(r.neg, ".0f") + "\n\n";
  text += "AUC: " + f3(r.auc) + " (95% CI: [" + f3(r.lo) + ", " + f3(r.hi) + "])\n";
  text += "z = " + f3(r.z) + ",  " + stats::p_value_text(r.p) + "\n";
  text += "Interpretation: " + interpretation(r.auc, r.score_name) + "\n\n";
  text += "Optimal Threshold (Youden's J = " + f3(r.j) + "):\n";
  text += padded("Threshold:") +
          (std::isfinite(r.threshold) ? f4(r.threshold) : std::string("not estimable (above every score)")) + "\n";
  text += padded("Sensitivity:") + f3(r.sens) + "\n";
  text += padded("Specificity:") + f3(r.spec) + "\n";
  text += padded("PPV (Precision):") + optimum_text(r.ppv, ".3f") + "\n";
  text += padded("NPV:") + optimum_text(r.npv, ".3f") + "\n";
  text += padded("Accuracy:") + f3(r.acc) + "\n";
  return text;
}

// The same findings as running prose. It shares interpretation() and optimum_text() with the
// result text, so a change of wording there shows in both.
std::string roc_report(const RocRun& r) {
  std::string report = "A ROC curve analysis was conducted to evaluate the discriminative ability of " + r.score_name +
                       " for predicting " + r.label_name + " (positive class: " + r.pos_label +
                       "; N=" + format_number(r.n, ".0f") + ", n_positive=" + format_number(r.pos, ".0f") +
                       ", n_negative=" + format_number(r.neg, ".0f") + ").\n";
  report += "The area under the ROC curve (AUC) was " + f3(r.auc) + " (95% CI: [" + f3(r.lo) + ", " + f3(r.hi) +
            "]; z=" + f3(r.z) + ", " + stats::p_value_text(r.p) + "), indicating " +
            interpretation(r.auc, r.score_name) + ".\n";
  report += "The optimal operating point (Youden's J = " + f3(r.j) + ") was identified at " +
            (std::isfinite(r.threshold) ? "a threshold of " + f4(r.threshold)
                                        : std::string("no finite threshold (above every score)")) +
            ", yielding sensitivity = " + f3(r.sens) + ", specificity = " + f3(r.spec) +
            ", PPV = " + optimum_text(r.ppv, ".3f") + ", NPV = " + optimum_text(r.npv, ".3f") + ".";
  return report;
}

// Stores the values unrounded and as they are: an undefined PPV or NPV goes in as NaN, whereas the
// JSON data of roc_outcome() holds null for it. The average precision is not a field of RocRun and
// is computed here from the curve.
void put_roc_numbers(Numbers& nums, const RocRun& r) {
  for (const auto& [key, value] : {std::pair<const char*, double>{"auc", r.auc},
                                   {"se", r.se},
                                   {"se0", r.se0},
                                   {"lower", r.lo},
                                   {"upper", r.hi},
                                   {"z", r.z},
                                   {"p", r.p},
                                   {"youden_j", r.j},
                                   {"threshold", r.threshold},
                                   {"sensitivity", r.sens},
                                   {"specificity", r.spec},
                                   {"ppv", r.ppv},
                                   {"npv", r.npv},
                                   {"accuracy", r.acc},
                                   {"average_precision", stats::average_precision(r.roc)},
                                   {"n", r.n},
                                   {"n_positive", r.pos},
                                   {"n_negative", r.neg}})
    nums.set(key, value);
}

// Runs the analysis and packs the outcome. A Refusal from roc_run() passes through to
// roc_curve_analysis() before any slot is filled.
AnalysisOutcome roc_outcome(const Column& score_data, const std::string& score_name, const Column& label_data,
                            const std::string& label_name) {
  const RocRun r = roc_run(score_data, score_name, label_data, label_name);
  auto data = std::make_shared<nlohmann::json>(nlohmann::json::object());
  nlohmann::json& d = *data;
  d["fpr"] = r.roc.fpr;
  d["tpr"] = r.roc.tpr;
  d["thresholds"] = r.roc.thresholds;
  d["auc"] = r.auc;
  d["auc_ci"] = {r.lo, r.hi};
  d["p_value"] = r.p;
  d["youden_j"] = r.j;
  // An index into the `fpr`, `tpr` and `thresholds` arrays written above, so the three must be
  // stored whole and in the same order.
  d["optimal_idx"] = r.best;
  d["sensitivity"] = r.sens;
  d["specificity"] = r.spec;
  // An undefined ratio is stored as an explicit null, so a reader can test for it without meeting
  // a NaN inside the JSON object.
  d["ppv"] = std::isfinite(r.ppv) ? nlohmann::json(r.ppv) : nlohmann::json(nullptr);
  d["npv"] = std::isfinite(r.npv) ? nlohmann::json(r.npv) : nlohmann::json(nullptr);
  d["score_name"] = r.score_name;
  d["label_name"] = r.label_name;
  d["pos_label"] = r.pos_label;
  std::vector<int> codes(r.truth.size());
  // The classes are written as the integers 0 and 1, in the same order as `y_score`, so the two
  // arrays can be read pairwise.
  for (std::size_t i = 0; i < r.truth.size(); ++i) codes[i] = r.truth[i] > 0.5 ? 1 : 0;
  d["y_true"] = codes;
  d["y_score"] = r.score;

  AnalysisOutcome out(ROC_OUTCOME_LENGTH);
  out.set_success(true);
  out.set_result_text(roc_result_text(r));
  out.set_report_text(roc_report(r));
  // True for any significant departure from an AUC of 0.5, in either direction: an AUC of 0.2 with
  // p = 0.01 sets it too. A NaN p compares false and leaves it unset.
  out[OUTCOME_VERDICT] = r.p < 0.05;
  // `data` is given away here, so everything written through `d` has to come before this line.
  out[ROC_DATA] = JsonItem(std::move(data));
  put_roc_numbers(out.numbers, r);
  return out;
}

// ---- normality report ----

struct SubsetRow {
  std::string label;
  std::vector<double> values;
  // True once there are at least 3 values and the vote has been run. It does not promise a W: a
  // subset of equal values is estimable while its `p` stays NaN. Code that needs the test checks
  // `p`, code that needs only the moments checks this flag.
  bool estimable = false;
  // Holds the unrounded statistics. The recommendation and the stored numbers read these, while
  // the table reads the rounded `W` and `p` below.
  stats::NormalityVote vote;
  double W = NAN, p = NAN;  // rounded as the table shows them; NaN when not computed
  std::string ad_text = "n/a";
  std::string verdict;
};

// The finite values of the variable and, when grouped, the level of each.
struct NormalitySample {
  std::vector<double> values;
  std::vector<std::uint32_t> group_of;  // per value, the index of its level in `levels`
  // The default single entry stands for an ungrouped sample, whose `group_of` stays empty.
  // normality_run() looks for more than one level before it uses `group_of`.
  std::vector<std::string> levels{"All data"};
};

// A null `group_data` means no grouping: the cells are then read one by one and no join is made.
NormalitySample normality_sample(const Column* group_data, const Column& value_data) {
  NormalitySample s;
  if (!group_data) {
    for (std::size_t i = 0; i < value_data.size(); ++i) {
      if (value_data.is_na(i)) continue;
      const double x = to_number(value_data.value(i));
      if (std::isfinite(x)) s.values.push_back(x);
    }
    return s;
  }
  const JoinedPositions j = join_positions({group_data, &value_data});
  // Here the values are the second joined column and the groups the first, so the rows kept beside
  // the finite values are rows of the group column. The levels are then read from these rows
  // alone.
  FiniteJoined finite = finite_joined(numbers_at(value_data, j.rows[1]), j.rows[0]);
  s.values = std::move(finite.values);
  const CategoryCodes groups = category_codes(*group_data, finite.rows, category_text);
  s.levels = sorted_categories(groups.texts);
  // Translates the codes, which follow the order of `groups.texts`, to positions in the sorted
  // `levels`. If the texts are {"b", "a"} and the levels {"a", "b"}, the table is {1, 0}, and a
  // value with code 0 goes to level 1. This relies on each text being present among the levels.
  std::vector<std::uint32_t> level_of_code(groups.texts.size());
  for (std::size_t c = 0; c < groups.texts.size(); ++c)
    level_of_code[c] =
        static_cast<std::uint32_t>(std::find(s.levels.begin(), s.levels.end(), groups.texts[c]) - s.levels.begin());
  s.group_of.resize(s.values.size());
  for (std::size_t k = 0; k < s.values.size(); ++k) s.group_of[k] = level_of_code[groups.codes[k]];
  return s;
}

// The tests of one subset and its verdict, which follows Shapiro-Wilk with the vote of all four
// criteria beside it where the two part.
void assess_subset(SubsetRow& r) {
  // Expects `label` and `values` to be set and fills in the rest. The early returns leave `W` and
  // `p` at NaN, which the text, report, table and recommendation take as "no test to show".
  const std::size_t n = r.values.size();
  if (n < 3) {
    r.verdict = "not estimable (N < 3)";
    return;
  }
  // Set before the check for equal values, so that such a subset still shows its skewness and
  // kurtosis columns from the vote.
  r.estimable = true;
  r.vote = stats::normality_vote(r.values);
  if (std::all_of(r.values.begin(), r.values.end(), [&](double x) { return x == r.values.front(); })) {
    // No test stands behind a verdict on values that never vary (R's shapiro.test refuses them).
    r.verdict = "not testable (all values equal)";
    return;
  }
  if (r.vote.shapiro.ok) {
    // Rounded for display only. The yes or no of the verdict comes from the vote, which rounding
    // here does not touch.
    r.W = round_decimals(r.vote.shapiro.W, 4);
    r.p = round_decimals(r.vote.shapiro.p, 4);
  } else {
    module_log<"statistics">()->debug("shapiro_wilk_analysis: shapiro failed for '{}' (n={}): {}", r.label, n,
                                      r.vote.shapiro.message);
  }
  if (r.vote.anderson.ok)
    r.ad_text = std::string(r.vote.anderson_yes ? "pass" : "fail") + " (A2 = " + f3(r.vote.anderson.A2) + ")";
  else
    module_log<"statistics">()->debug("shapiro_wilk_analysis: anderson failed for '{}': {}", r.label,
                                      "the statistic is undefined");
  // Shapiro-Wilk decides the leading words. When it rejects but the four criteria together do not,
  // the verdict reads "not normal (4-criteria vote: normal)"; when they agree, nothing is added.
  r.verdict = r.vote.shapiro_yes ? "normal" : "not normal";
  if (r.vote.shapiro_yes != r.vote.normal)
    r.verdict += std::string(" (4-criteria vote: ") + (r.vote.normal ? "normal" : "not normal") + ")";
  // The size note comes last, after any vote note. Sizes from 20 to 5000, both included, get none.
  if (n < 20) r.verdict += " \u2014 low power, N < 20";
  else if (n > 5000) r.verdict += " \u2014 over-sensitive, N > 5000";
}

// All data first, then each level when there are more than one.
struct NormalityRun {
  std::string value_name;
  // Points at the caller's string and does not own it, so that string must outlive the run.
  const std::string* group_name = nullptr;  // set when the values fall into more than one level
  std::vector<SubsetRow> rows;
};

// Builds the rows and assesses each one. Refusing fewer than 3 values in total means that the
// first row, all data, is estimable in each run that is returned.
NormalityRun normality_run(const Column* group_data, const std::string* group_name, const Column& value_data,
                           const std::string& value_name) {
  // Both the column and its name are needed; with only one of them the variable is treated as
  // ungrouped.
  const bool grouped = group_data && group_name;
  NormalitySample s = normality_sample(grouped ? group_data : nullptr, value_data);
  if (s.values.size() < 3)
    throw Refusal("Too few observations (N = " + std::to_string(s.values.size()) + " < 3) for Shapiro-Wilk.");
  // A grouping column with a single level would only repeat the row of all data, so it is reported
  // as ungrouped and without the group's name.
  const bool by_level = s.levels.size() > 1;
  NormalityRun r{value_name, by_level ? group_name : nullptr, {}};
  r.rows.emplace_back().label = "All data";
  r.rows.back().values = s.values;
  if (by_level) {
    for (const auto& level : s.levels) r.rows.emplace_back().label = level;
    // Row 0 is all data, so level 0 is row 1, hence the offset. Each value ends up in two rows:
    // the first and that of its level.
    for (std::size_t i = 0; i < s.values.size(); ++i) r.rows[1 + s.group_of[i]].values.push_back(s.values[i]);
  }
  // Runs after the values have been dealt out, because the size, the tests and the verdict all
  // depend on the complete subset.
  for (auto& row : r.rows) assess_subset(row);
  return r;
}

// The recommendation reads the unrounded p, as the verdict does: a p of 0.05004 that the table
// shows as 0.0500 is not a rejection.
std::string normality_recommendation(const NormalityRun& r) {
  std::vector<std::string> testable, rejected_names;
  for (const auto& row : r.rows) {
    // Subsets that are too small, constant or without a Shapiro-Wilk result count neither for nor
    // against normality.
    if (std::isnan(row.p)) continue;
    testable.push_back(row.label);
    // Written as "not above 0.05", so a p of exactly 0.05 counts as a rejection.
    if (!(row.vote.shapiro.p > 0.05)) rejected_names.push_back(row.label);
  }
  if (testable.empty()) return "Not enough data in any subset to assess normality.";
  // One rejection is enough to turn the advice, and the row of all data counts like the levels: it
  // can be the only name listed while each level passes.
  if (!rejected_names.empty())
    return "Normality is rejected for: " + join_texts(rejected_names, ", ") +
           ". Prefer a non-parametric test (Mann-Whitney U / Kruskal-Wallis) for " + r.value_name + ".";
  return "Normality is not rejected in any subset. A parametric test (t-test / ANOVA) is appropriate for " +
         r.value_name + ".";
}

std::string normality_result_text(const NormalityRun& r, const std::string& recommendation) {
  std::vector<std::string> lines{
      "Shapiro-Wilk Normality Test",
      "Variable: " + r.value_name + (r.group_name ? "  |  Grouped by: " + *r.group_name : ""),
      "",
      "H0: the data are drawn from a normal distribution.",
      "A SIGNIFICANT p-value (< 0.05) therefore means normality is REJECTED.",
      ""};
  for (const auto& row : r.rows) {
    const std::string n = std::to_string(row.values.size());
    // A subset without a test gets one line with its size and the reason, held in `verdict`. The
    // others get two, the second with the moments and Anderson-Darling.
    if (std::isnan(row.p)) {
      lines.push_back("  - " + row.label + ": N = " + n + ", " + row.verdict);
      continue;
    }
    lines.push_back("  - " + row.label + ": N = " + n + ", W = " + f4(row.W) + ", " + stats::p_value_text(row.p) +
                    "  ->  " + row.verdict);
    // The "+" in the format writes the sign of positive values as well, so a skewness of 0.5 reads
    // "+0.500" and its direction is plain.
    lines.push_back("      skewness = " + format_number(row.vote.skewness, "+.3f") +
                    ", kurtosis = " + format_number(row.vote.kurtosis, "+.3f") + ", Anderson-Darling: " + row.ad_text);
  }
  lines.push_back("");
  lines.push_back("Recommendation: " + recommendation);
  return join_texts(lines, "\n");
}

// One paragraph for the report. Subsets without a test are left out of the list of W values, and
// the recommendation is passed in so that it matches the result text word for word.
std::string normality_report(const NormalityRun& r, const std::string& recommendation) {
  std::vector<std::string> parts;
  for (const auto& row : r.rows)
    if (!std::isnan(row.p))
      parts.push_back(row.label + ": W = " + f3(row.W) + ", " + stats::p_value_text(row.p) +
                      " (N = " + std::to_string(row.values.size()) + ")");
  std::string report =
      "The distribution of " + r.value_name + " was assessed for normality using the Shapiro-Wilk test";
  if (r.group_name) report += " within each level of " + *r.group_name;
  // No subset with a W leaves no list of them (and no empty sentence).
  report += ". ";
  if (!parts.empty()) report += join_texts(parts, "; ") + ". ";
  return report +
         "Skewness and excess kurtosis were additionally inspected, together with the Anderson-Darling "
         "statistic at the 5% level. " +
         recommendation;
}

Table normality_table(const std::vector<SubsetRow>& rows) {
  const std::size_t m = rows.size();
  std::vector<std::string> subset(m), ad(m), verdict(m);
  std::vector<std::int64_t> ns(m);
  std::vector<double> w(m), pv(m), sk(m), ku(m);
  // Two sets of flags are needed, because W and p can be absent where the moments are present: a
  // constant subset has `no_test` 1 and `no_moments` 0, one with fewer than 3 values has both at
  // 1.
  std::vector<std::uint8_t> no_test(m), no_moments(m);
  for (std::size_t i = 0; i < m; ++i) {
    const auto& r = rows[i];
    subset[i] = r.label;
    ns[i] = static_cast<std::int64_t>(r.values.size());
    no_test[i] = std::isnan(r.p) ? 1 : 0;
    // The 0.0 only fills the slot of a flagged row. It is no result, so the flags must go to the
    // column along with the values.
    w[i] = no_test[i] ? 0.0 : r.W;
    pv[i] = no_test[i] ? 0.0 : r.p;
    no_moments[i] = r.estimable ? 0 : 1;
    sk[i] = r.estimable ? round_decimals(r.vote.skewness, 3) : 0.0;
    ku[i] = r.estimable ? round_decimals(r.vote.kurtosis, 3) : 0.0;
    ad[i] = r.ad_text;
    verdict[i] = r.verdict;
  }
  Table table;
  table.add_column("Subset", Column::texts(subset));
  table.add_column("N", Column::ints(ns));
  table.add_column("W", Column::floats(w, no_test));
  table.add_column("P-Value", Column::floats(pv, no_test));
  table.add_column("Skewness", Column::floats(sk, no_moments));
  table.add_column("Kurtosis", Column::floats(ku, no_moments));
  table.add_column("Anderson-Darling", Column::texts(ad));
  table.add_column("Verdict", Column::texts(verdict));
  return table;
}

// All data under the plain names, each level under "levels.<level>." by its own value (a "."
// written "_"), as the table names them.
void put_normality_numbers(Numbers& nums, const NormalityRun& r) {
  for (std::size_t i = 0; i < r.rows.size(); ++i) {
    const auto& row = r.rows[i];
    // The first row gets no prefix, so its size is plain "n", while that of a level "1.5" is
    // "levels.1_5.n".
    const std::string key = i == 0 ? std::string() : "levels." + numbers_key_part(row.label) + ".";
    nums.set(key + "n", static_cast<double>(row.values.size()));
    // A subset with fewer than 3 values stores its size and nothing else.
    if (!row.estimable) continue;
    // Taken from the vote and so unrounded, unlike the W of the table; a test that failed is
    // stored as NaN.
    nums.set(key + "W", row.vote.shapiro.ok ? row.vote.shapiro.W : NAN);
    nums.set(key + "p", row.vote.shapiro.ok ? row.vote.shapiro.p : NAN);
    nums.set(key + "skewness", row.vote.skewness);
    nums.set(key + "kurtosis", row.vote.kurtosis);
    nums.set(key + "A2", row.vote.anderson.ok ? row.vote.anderson.A2 : NAN);
  }
}

AnalysisOutcome normality_outcome(const Column* group_data, const std::string* group_name, const Column& value_data,
                                  const std::string& value_name) {
  const NormalityRun r = normality_run(group_data, group_name, value_data, value_name);
  const std::string recommendation = normality_recommendation(r);
  auto data = std::make_shared<nlohmann::json>(nlohmann::json::object());
  (*data)["value_name"] = r.value_name;
  (*data)["group_name"] = r.group_name ? nlohmann::json(*r.group_name) : nlohmann::json(nullptr);
  // The figure draws the levels; all data only when no level can be drawn.
  std::size_t estimable = 0;
  // Counts the row of all data too, so more than 1 means that at least one level can be drawn.
  // With levels of 12 and 2 values the count is 2 and only the larger level is drawn; with two
  // levels of 2 values it is 1 and all data is drawn.
  for (const auto& row : r.rows) estimable += row.estimable ? 1 : 0;
  nlohmann::json subsets = nlohmann::json::array();
  for (std::size_t i = 0; i < r.rows.size(); ++i) {
    if (!r.rows[i].estimable || (estimable > 1 && i == 0)) continue;
    // Each entry is a pair, the label and then its values.
    subsets.push_back(nlohmann::json::array({r.rows[i].label, r.rows[i].values}));
  }
  (*data)["subsets"] = std::move(subsets);

  AnalysisOutcome out(NORMALITY_OUTCOME_LENGTH);
  out.set_success(true);
  out.set_result_text(normality_result_text(r, recommendation));
  out.set_report_text(normality_report(r, recommendation));
  // True speaks against normality: one estimable row that Shapiro-Wilk does not pass is enough,
  // all data included. The `estimable` test keeps out rows whose vote was never run.
  out[OUTCOME_VERDICT] = std::any_of(r.rows.begin(), r.rows.end(),
                                     [](const SubsetRow& row) { return row.estimable && !row.vote.shapiro_yes; });
  out[NORMALITY_SUMMARY_TABLE] = normality_table(r.rows);
  out[NORMALITY_DATA] = JsonItem(std::move(data));
  put_normality_numbers(out.numbers, r);
  return out;
}

}  // namespace

// No standard exception leaves this function; the caller gets a failure outcome of the same length
// as a successful one.
AnalysisOutcome roc_curve_analysis(const Column& score_data, const std::string& score_name, const Column& label_data,
                                   const std::string& label_name) {
  try {
    return roc_outcome(score_data, score_name, label_data, label_name);
  } catch (const Refusal& e) {
    // Refusal derives from std::exception, so its handler has to stand first. Its message is shown
    // as it is and is not logged, while other errors are logged and get a prefix naming the
    // analysis.
    return AnalysisOutcome::failure(ROC_OUTCOME_LENGTH, e.what());
  } catch (const std::exception& e) {
    module_log<"statistics">()->error("roc_curve_analysis: failed: {}", e.what());
    return AnalysisOutcome::failure(ROC_OUTCOME_LENGTH, std::string("ROC Curve Analysis failed: ") + e.what());
  }
}

// `group_data` and `group_name` may be null, which gives the ungrouped analysis. Errors are
// handled as in roc_curve_analysis().
AnalysisOutcome shapiro_wilk_analysis(const Column* group_data, const std::string* group_name, const Column& value_data,
                                      const std::string& value_name) {
  try {
    return normality_outcome(group_data, group_name, value_data, value_name);
  } catch (const Refusal& e) {
    return AnalysisOutcome::failure(NORMALITY_OUTCOME_LENGTH, e.what());
  } catch (const std::exception& e) {
    module_log<"statistics">()->error("shapiro_wilk_analysis: failed: {}", e.what());
    return AnalysisOutcome::failure(NORMALITY_OUTCOME_LENGTH, std::string("Shapiro-Wilk Analysis failed: ") + e.what());
  }
}

}  // namespace tvx
