// The regression analyses. Every function catches its own errors: a run that cannot be fitted
// returns false with the message and none in every later item, so the record keeps its length.
//
// Numbers set on success (coefficient labels as in the texts; a "." inside a label is written
// "_" so that the driver's nesting at dots keeps one key per coefficient):
//   simple linear:  "n", "intercept", "slope", "intercept_se", "slope_se", "p" (the slope's),
//                   "ci_low", "ci_high", "r_squared", "adj_r_squared", "residual_sd", "f",
//                   "df_model", "df_resid", "power", "needed_df", "additional_n" (the last two
//                   only when the power is not strong), and "coefficients.<label>.{estimate,se,t,p}"
//   Theil-Sen:      "n", "slope", "ci_low", "ci_high", "intercept", "tau", "p" (Kendall's),
//                   "kendall_exact" (1 or 0)
//   multiple linear: "n", "df_model", "df_resid", "r_squared", "adj_r_squared", "f", "f_p",
//                   "residual_sd", "power", "needed_df", "additional_n",
//                   "coefficients.<label>.{estimate,se,t,p,ci_low,ci_high}"
//   logistic:       "n", "df_model", "log_likelihood", "null_log_likelihood", "lr_statistic",
//                   "lr_p", "pseudo_r2", "aic", "bic", "power", "iterations", "converged",
//                   "coefficients.<label>.{estimate,se,z,p,ci_low,ci_high,odds_ratio}"
//   multinomial:    as logistic, with "coefficients.<category>.<label>.{...}"
// In the logit models a coefficient that separation leaves without an estimate has only
// "coefficients.<label>.not_estimable" (1), and "separated" (1) is set; when no predictor's
// coefficient has an estimate, "power" is NaN (the texts say it cannot be computed).
#include "analysis/regression_analyses.h"
#include "analysis/number_texts.h"
#include "core/nan.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>

#include "analysis/result_texts.h"
#include "core/i18n.h"
#include "core/log.h"
#include "core/number_format.h"
#include "stats/aligned_rows.h"
#include "stats/correlation.h"
#include "stats/detail/value_order.h"
#include "stats/distributions.h"
#include "stats/drop_one.h"
#include "stats/effect_size.h"
#include "stats/glm_fit.h"
#include "stats/glm_separation.h"
#include "stats/least_squares.h"
#include "stats/power.h"
#include "stats/significance.h"
#include "stats/theil_sen.h"

namespace tvx {

using stats::complete_value_rows;
using stats::is_number_value;
using stats::number_of;

namespace {

std::string g4(double x) { return format_number(x, ".4g"); }
std::string whole(double x) {
  return std::isfinite(x) ? std::to_string(static_cast<long long>(std::llround(x))) : python_repr(x);
}

// An effect that the power functions can take: a perfect fit (R² = 1) has an infinite effect,
// which they would replace by a tiny one and so report a weak power; it is capped instead.
// An exact fit (R² = 1) has an unbounded effect (power 1) and an outcome that does not vary (R²
// NaN) none (the power cannot be computed).
double power_effect(double r_squared) {
  if (std::isnan(r_squared)) return r_squared;
  if (r_squared >= 1.0) return std::numeric_limits<double>::infinity();
  if (r_squared <= 0.0) return 0.0;
  return stats::clamp_effect_size(std::sqrt(r_squared / (1.0 - r_squared)));
}

// What a linear fit that leaves nothing to test says instead of its tests, in the result ("Note:
// ...") and in the report: the outcome does not vary, or the model fits it exactly. Empty for a
// fit with residual spread.
std::string exact_fit_note(const stats::LeastSquaresFit& fit, const std::string& outcome, bool report) {
  if (!fit.exact_fit) return "";
  const char* key = fit.no_variation ? (report ? "report_constant_outcome" : "result_constant_outcome")
                                     : (report ? "report_exact_fit" : "result_exact_fit");
  return tr(key, {{"outcome", outcome}});
}

struct FPower {
  PowerAdvice advice;  // `needed` is the denominator df that reaches power 0.8
  double extra = 0;    // the rows to add
};

// F-test power of a linear model and the rows to add: the denominator df that reaches 0.8, plus
// the model's coefficients, less the rows at hand.
FPower f_power(double r_squared, double df_model, double df_resid, double n) {
  FPower out;
  const double f = power_effect(r_squared);
  stats::PowerParams params;
  params.df_num = df_model;
  params.df_denom = df_resid;
  stats::PowerParams p2;
  p2.df_num = df_model;
  out.advice = power_advice(stats::PowerAnalysis::FTest, f, params, p2, 0.0);
  if (out.advice.needed > 0) out.extra = std::max(0.0, std::ceil(out.advice.needed) + df_model + 1.0 - n);
  return out;
}

// What the regressions ask for: the rows to add (a whole number).
PowerAsk rows_asked(const FPower& pw) { return {.text = "power_rec_samples_more", .count = pw.extra}; }

void set_f_power_numbers(Numbers& nb, const FPower& pw) {
  nb.set("power", pw.advice.power);
  if (pw.advice.reachable()) {
    nb.set("needed_df", pw.advice.needed);
    nb.set("additional_n", pw.extra);
  }
}

double chi_power(double lr, double df_model, double n) {
  const double w = n > 0 ? std::sqrt(std::max(lr, 0.0) / n) : 0.0;
  stats::PowerParams params;
  params.nobs = n;
  params.n_bins = std::max(df_model, 1.0) + 1.0;
  return stats::solve_power(stats::PowerAnalysis::ChiSquareGof, w, params);
}

std::string power_block(const FPower& pw) {
  std::vector<std::string> lines{tr("power_analysis_header") + ":"};
  put_power_advice(lines, pw.advice, rows_asked(pw));
  return join_lines(lines) + "\n";
}

}  // namespace

namespace {

struct ModelData {
  std::vector<std::vector<Value>> rows;  // column 0 the outcome, then the predictors
  std::vector<stats::Predictor> predictors;
  std::vector<bool> categorical;
};

// Levels of a categorical predictor: its values as texts in sorted text order, or, when every
// value is a number (a variable typed categorical over codes), in ascending numeric order, as
// R's factor() orders them.
stats::Factor factor_from(const std::vector<std::vector<Value>>& rows, std::size_t j) {
  const bool numeric = std::all_of(rows.begin(), rows.end(), [&](const auto& r) { return is_number_value(r[j]); });
  if (!numeric) {
    std::vector<std::string> texts;
    texts.reserve(rows.size());
    for (const auto& r : rows) texts.push_back(value_to_text(r[j]));
    return stats::factor_of(texts);
  }
  std::vector<double> levels;
  levels.reserve(rows.size());
  for (const auto& r : rows) levels.push_back(number_of(r[j]));
  std::sort(levels.begin(), levels.end());
  levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
  stats::Factor f;
  f.levels.resize(levels.size());
  f.codes.reserve(rows.size());
  for (const auto& r : rows) {
    const std::size_t code =
        static_cast<std::size_t>(std::lower_bound(levels.begin(), levels.end(), number_of(r[j])) - levels.begin());
    if (f.levels[code].empty()) f.levels[code] = value_to_text(r[j]);
    f.codes.push_back(code);
  }
  return f;
}

// Aligns the columns, drops incomplete rows, and types the predictors: a column whose values are
// all numbers (or true/false) is numeric unless `as_category` flags it, any other is categorical.
ModelData model_data(const Column& outcome, const std::vector<const Column*>& preds,
                     const std::vector<std::string>& names, const std::vector<bool>& as_category) {
  if (preds.size() != names.size())
    throw std::invalid_argument(std::to_string(preds.size()) + " predictor series but " + std::to_string(names.size()) +
                                " predictor names were given.");
  if (preds.empty()) throw std::invalid_argument("no predictors were given.");
  if (!as_category.empty() && as_category.size() != preds.size())
    throw std::invalid_argument(std::to_string(preds.size()) + " predictor series but " +
                                std::to_string(as_category.size()) + " predictor types were given.");
  std::vector<const Column*> cols{&outcome};
  for (const Column* c : preds) {
    if (!c) throw std::invalid_argument("a predictor series is missing.");
    cols.push_back(c);
  }
  const auto flagged = [&](std::size_t j) { return !as_category.empty() && as_category[j]; };
  ModelData d;
  d.rows = complete_value_rows(cols);
  for (std::size_t j = 0; j < preds.size(); ++j) {
    const bool numeric =
        std::all_of(d.rows.begin(), d.rows.end(), [&](const auto& r) { return is_number_value(r[j + 1]); });
    d.categorical.push_back(!numeric || flagged(j));
  }
  // Numbers that are not finite leave their row out, as a missing value would (also as codes of
  // a category: NaN is no level).
  std::erase_if(d.rows, [&](const auto& r) {
    for (std::size_t j = 0; j < preds.size(); ++j)
      if ((!d.categorical[j] || flagged(j)) && is_number_value(r[j + 1]) && !std::isfinite(number_of(r[j + 1])))
        return true;
    return false;
  });
  for (std::size_t j = 0; j < preds.size(); ++j) {
    stats::Predictor p;
    p.name = names[j];
    if (d.categorical[j]) {
      p.factor = factor_from(d.rows, j + 1);
    } else {
      for (const auto& r : d.rows) p.values.push_back(number_of(r[j + 1]));
    }
    d.predictors.push_back(std::move(p));
  }
  return d;
}

// What the multiple regressions fit: the predictors, the outcome value of each complete row,
// which predictors entered as categories and the reference level of each of those ("name =
// level", in predictor order). Every category is compared against its first level, in every
// model, so one variable has one reference whatever the model: the smallest value of a column of
// numbers (a count's 0, as R's factor() orders them; its top level is often its rarest, and a
// rare level that holds one outcome only would leave no contrast estimable), the first text in
// sorted order. The rows of values are let go once these are taken from them: at a million rows
// they hold more memory than the fit itself.
struct ModelInput {
  std::vector<stats::Predictor> predictors;
  std::vector<Value> outcome;
  std::vector<bool> categorical;
  std::vector<std::string> references;
};

ModelInput model_input(const Column& outcome, const std::vector<const Column*>& preds,
                       const std::vector<std::string>& names, const std::vector<bool>& as_category) {
  ModelData md = model_data(outcome, preds, names, as_category);
  ModelInput in;
  for (const auto& p : md.predictors)
    if (p.factor && !p.factor->levels.empty())
      in.references.push_back(p.name + " = " + p.factor->levels[p.factor->reference]);
  in.outcome.reserve(md.rows.size());
  for (const auto& row : md.rows) in.outcome.push_back(row[0]);
  in.predictors = std::move(md.predictors);
  in.categorical = std::move(md.categorical);
  return in;
}

// The design of every predictor's main effect; the predictors' own values go with it.
stats::Design take_design(ModelInput& in) {
  const std::size_t k = in.predictors.size();
  stats::Design d = stats::build_design(in.predictors, stats::main_effects(k));
  in.predictors = {};
  return d;
}

// The distinct outcome values, in value order.
std::set<Value, stats::detail::ValueLess> outcome_values(const ModelInput& in) {
  return {in.outcome.begin(), in.outcome.end()};
}

// "(b × label) + (b × label) + intercept", in the model's order; `sep` goes after every term. A
// coefficient flagged in `missing` (a separated one) is written as not estimable, not as a number.
std::string formula_terms(const std::vector<std::string>& labels, const std::vector<double>& coef,
                          const std::string& sep, const std::vector<bool>& missing = {}) {
  const auto value = [&](std::size_t j) {
    return j < missing.size() && missing[j] ? tr("lbl_not_estimable") : f4(coef[j]);
  };
  std::vector<std::string> terms;
  std::string intercept = f4(0.0);
  for (std::size_t j = 0; j < labels.size(); ++j) {
    if (labels[j] == "Intercept") {
      intercept = value(j);
      continue;
    }
    terms.push_back("(" + value(j) + " × " + labels[j] + ")" + sep);
  }
  return join_texts(terms, " + ") + " + " + intercept;
}

std::string sig_phrase(double p) { return tr(p < ALPHA ? "stat_sig" : "not_stat_sig"); }
// The significance words of a report: none can be said without a p.
std::string sig_or_untestable(double p) { return std::isnan(p) ? tr("sig_not_testable") : sig_phrase(p); }

// The line that names the reference level of every categorical predictor; none without one.
std::string references_line(const std::vector<std::string>& references) {
  if (references.empty()) return "";
  return tr("lbl_reference_levels") + ": " + join_texts(references, ", ") + "\n";
}

// ---- the best predictor ----
//
// A predictor is judged by the test of all its coefficients together (a category's indicators,
// a multinomial model's blocks): the model without it against the full one. A linear model tests
// a predictor of one coefficient by its t test, one of several by the drop-one F test; the logit
// models test every predictor by the likelihood ratio.

enum class JointTest { T, F, LikelihoodRatio };

struct PredictorTest {
  std::string name;
  JointTest kind = JointTest::F;
  double statistic = NaN, df = NaN, df_resid = NaN, p = NaN;
  bool estimable = true;              // some coefficient of the predictor has an estimate
  std::optional<std::size_t> column;  // the design column of a predictor of one coefficient
};

// The predictor of smallest p (the first of equal ones, in predictor order) among those with an
// estimate and a p, named only when that p is below the test's level; never the intercept, which
// is no predictor.
struct BestPredictor {
  const PredictorTest* test = nullptr;
  bool any_estimable = false;  // some predictor has an estimated coefficient
};

BestPredictor best_predictor(const std::vector<PredictorTest>& tests) {
  BestPredictor b;
  const PredictorTest* smallest = nullptr;
  for (const PredictorTest& t : tests) {
    if (!t.estimable) continue;
    b.any_estimable = true;
    if (!std::isnan(t.p) && (!smallest || t.p < smallest->p)) smallest = &t;
  }
  if (smallest && smallest->p < ALPHA) b.test = smallest;
  return b;
}

// The design columns of each predictor (its term), in predictor order.
std::vector<std::vector<std::size_t>> columns_by_predictor(const stats::Design& d) {
  std::vector<std::vector<std::size_t>> out(d.term_labels.size());
  for (std::size_t j = 0; j < d.term_of.size(); ++j)
    if (d.term_of[j] >= 0) out[static_cast<std::size_t>(d.term_of[j])].push_back(j);
  return out;
}

// The tests of a linear model's predictors; none when the fit leaves nothing to test (an exact
// fit, whose note says so).
std::vector<PredictorTest> linear_predictor_tests(const stats::Design& d, std::span<const double> y,
                                                  const stats::LeastSquaresFit& fit) {
  std::vector<PredictorTest> tests;
  if (fit.exact_fit) return tests;
  const auto columns = columns_by_predictor(d);
  std::vector<int> several;
  for (std::size_t t = 0; t < columns.size(); ++t)
    if (columns[t].size() > 1) several.push_back(static_cast<int>(t));
  const std::vector<stats::DropOneTest> f =
      several.empty() ? std::vector<stats::DropOneTest>{} : stats::drop_one_f(d, y, fit, several);
  for (std::size_t t = 0; t < columns.size(); ++t) {
    if (columns[t].empty()) continue;
    PredictorTest pt;
    pt.name = d.term_labels[t];
    pt.df_resid = fit.df_resid;
    if (columns[t].size() == 1) {
      const std::size_t j = columns[t].front();
      pt.kind = JointTest::T;
      pt.statistic = fit.t[j];
      pt.df = 1;
      pt.p = fit.p[j];
      pt.column = j;
    } else {
      const auto it = std::find_if(f.begin(), f.end(), [&](const auto& r) { return r.term == static_cast<int>(t); });
      pt.statistic = it->statistic;
      pt.df = it->df;
      pt.p = it->p;
    }
    tests.push_back(pt);
  }
  return tests;
}

// The likelihood-ratio tests of a logit model's predictors; `estimable(j)` says whether design
// column j has an estimate in some coefficient block.
template <class Estimable>
std::vector<PredictorTest> logit_predictor_tests(const stats::Design& d, const std::vector<stats::DropOneTest>& lr,
                                                 Estimable&& estimable) {
  const auto columns = columns_by_predictor(d);
  std::vector<PredictorTest> tests;
  for (const stats::DropOneTest& r : lr) {
    const auto& cols = columns[static_cast<std::size_t>(r.term)];
    PredictorTest pt;
    pt.name = d.term_labels[static_cast<std::size_t>(r.term)];
    pt.kind = JointTest::LikelihoodRatio;
    pt.statistic = r.statistic;
    pt.df = r.df;
    pt.p = r.p;
    pt.estimable = std::any_of(cols.begin(), cols.end(), estimable);
    if (cols.size() == 1) pt.column = cols.front();
    tests.push_back(pt);
  }
  return tests;
}

// The test's name (`names`: the key of each kind's word, or the word itself) and statistic:
// "likelihood-ratio test: χ²(3) = 66.600".
std::string joint_test_text(const PredictorTest& t, const char* number_format, bool english_only) {
  const std::string stat = format_number(t.statistic, number_format);
  switch (t.kind) {
    case JointTest::T:
      return (english_only ? std::string("t test") : tr("lbl_coef_t_test")) + ": t(" + whole(t.df_resid) +
             ") = " + stat;
    case JointTest::F:
      return (english_only ? std::string("F test") : tr("lbl_drop_one_f_test")) + ": F(" + whole(t.df) + ", " +
             whole(t.df_resid) + ") = " + stat;
    case JointTest::LikelihoodRatio: break;
  }
  return (english_only ? std::string("likelihood-ratio test") : tr("lbl_lr_test")) + ": χ²(" + whole(t.df) +
         ") = " + stat;
}

// The result's lines on the best predictor: its name with its test and p (`effect`: what
// follows the p, such as an odds ratio), or that none reaches significance.
std::string best_predictor_lines(const BestPredictor& b, const std::string& effect) {
  std::string r = tr("lbl_best_predictor") + ":\n";
  if (b.test)
    return r + b.test->name + " (" + joint_test_text(*b.test, ".3f", false) + ", p=" + f4(b.test->p) + effect + ")\n";
  return r + tr(b.any_estimable ? "lbl_no_significant_predictor" : "lbl_not_estimable") + "\n";
}

void set_predictor_test_numbers(Numbers& nb, const std::vector<PredictorTest>& tests) {
  for (const PredictorTest& t : tests) {
    const std::string key = "predictor_tests." + numbers_key_part(t.name) + ".";
    nb.set(key + "statistic", t.statistic);
    nb.set(key + "df", t.df);
    nb.set(key + "p", t.p);
  }
}

AnalysisOutcome failed(std::size_t length, const char* function, const std::string& prefix, const std::exception& e) {
  module_log<"statistical_functions">()->error("{}: failed: {}", function, e.what());
  return AnalysisOutcome::failure(length, prefix + e.what());
}

}  // namespace

AnalysisOutcome multiple_linear_regression(const Column& outcome_data, const std::string& outcome_name,
                                           const std::vector<const Column*>& predictor_series_list,
                                           const std::vector<std::string>& predictor_names) {
  return multiple_linear_regression_with_types(outcome_data, outcome_name, predictor_series_list, predictor_names, {});
}

AnalysisOutcome multiple_logistic_regression(const Column& outcome_data, const std::string& outcome_name,
                                             const std::vector<const Column*>& predictor_series_list,
                                             const std::vector<std::string>& predictor_names) {
  return multiple_logistic_regression_with_types(outcome_data, outcome_name, predictor_series_list, predictor_names,
                                                 {});
}

AnalysisOutcome multiple_multinomial_regression(const Column& outcome_data, const std::string& outcome_name,
                                                const std::vector<const Column*>& predictor_series_list,
                                                const std::vector<std::string>& predictor_names) {
  return multiple_multinomial_regression_with_types(outcome_data, outcome_name, predictor_series_list, predictor_names,
                                                    {});
}

// ---- formula names ----

const std::vector<std::string_view>& formula_reserved_names() {
  static const std::vector<std::string_view> names{"C",    "I",    "Q",       "CR",       "Sum",
                                                   "Diff", "Poly", "Helmert", "Identity", "Treatment"};
  return names;
}

FormulaAliases alias_formula_conflicts(const std::vector<std::string>& names) {
  FormulaAliases a;
  a.names = names;
  const auto& reserved = formula_reserved_names();
  for (std::size_t i = 0; i < names.size(); ++i)
    if (std::find(reserved.begin(), reserved.end(), names[i]) != reserved.end()) {
      a.names[i] = "__v" + std::to_string(i) + "__";
      a.inverse.emplace_back(a.names[i], names[i]);
    }
  return a;
}

std::string restore_formula_names(const std::vector<std::pair<std::string, std::string>>& inverse, std::string label) {
  for (const auto& [placeholder, name] : inverse) {
    std::size_t pos = 0;
    while ((pos = label.find(placeholder, pos)) != std::string::npos) {
      label.replace(pos, placeholder.size(), name);
      pos += name.size();
    }
  }
  return label;
}

// ---- simple linear regression ----

AnalysisOutcome simple_linear_regression(const Column& v1_data, const std::string& v1_name, const Column& v2_data,
                                         const std::string& v2_name) {
  constexpr std::size_t L = SIMPLE_LINEAR_REGRESSION_OUTCOME_LENGTH;
  try {
    const auto cols = stats::complete_rows({&v1_data, &v2_data});
    const std::vector<double>& x = cols[0];
    const std::vector<double>& y = cols[1];
    const std::size_t n = x.size();
    if (n < 3) return AnalysisOutcome::failure(L, "Too few data points to perform regression.");
    const stats::Design d = stats::build_design({{v1_name, x, std::nullopt}}, stats::main_effects(1));
    const stats::LeastSquaresFit fit = stats::least_squares(d, y);
    if (fit.aliased[1])
      throw std::runtime_error("the predictor '" + v1_name + "' is constant, so no slope can be estimated.");
    const double intercept = fit.coef[0], slope = fit.coef[1], p = fit.p[1];
    const double low = fit.ci_low(1), high = fit.ci_high(1);
    const double r2 = fit.r_squared;
    const double nd = static_cast<double>(n);
    const FPower pw = f_power(r2, 1.0, nd - 2.0, nd);

    std::string r;
    r += tr("result_header_simple_reg") + "\n";
    r += tr("lbl_outcome") + " " + v2_name + ", " + tr("lbl_predictor") + ": " + v1_name + "\n\n";
    r += tr("lbl_formula") + ": " + v2_name + " = (" + f4(slope) + " × " + v1_name + ") + " + f4(intercept) + "\n\n";
    r += tr("lbl_n") + ": " + std::to_string(n) + "\n";
    r += tr("lbl_intercept") + ": " + f4(intercept) + "\n";
    r += tr("lbl_slope") + ": " + f4(slope) + "\n";
    r += tr("lbl_ci_slope") + ": [" + f4(low) + ", " + f4(high) + "]\n";
    r += tr("lbl_r_squared") + ": " + number_text(r2, ".3f") + "\n";
    r += tr("lbl_p_value_slope") + ": " + number_text(p, ".10f") + "\n";
    r += interpretation_line(p, ALPHA) + "\n\n";
    if (const std::string note = exact_fit_note(fit, v2_name, false); !note.empty()) r += note + "\n\n";
    r += power_block(pw);

    std::string report = report_text("report_simple_reg", {{"v1_name", v1_name},
                                                           {"v2_name", v2_name},
                                                           {"slope", slope},
                                                           {"intercept", intercept},
                                                           {"p_value_text", p_value_phrase(p)},
                                                           {"r_squared", r2},
                                                           {"sig_text", sig_or_untestable(p)},
                                                           {"power", pw.advice.power},
                                                           {"power_class", tr("power_" + pw.advice.cls)}});
    if (const auto rec = recommendation_line(pw.advice, rows_asked(pw))) report += " " + *rec;
    if (const std::string note = exact_fit_note(fit, v2_name, true); !note.empty()) report += "\n" + note;

    AnalysisOutcome out(L);
    out.set_success(true);
    out.set_result_text(std::move(r));
    out.set_report_text(std::move(report));
    out[OUTCOME_VERDICT] = stats::Significance(std::isnan(p) ? Value(Missing{}) : Value(p), ALPHA);
    auto& nb = out.numbers;
    nb.set("n", nd);
    nb.set("intercept", intercept);
    nb.set("slope", slope);
    nb.set("intercept_se", fit.se[0]);
    nb.set("slope_se", fit.se[1]);
    nb.set("p", p);
    nb.set("ci_low", low);
    nb.set("ci_high", high);
    nb.set("r_squared", r2);
    nb.set("adj_r_squared", fit.adj_r_squared);
    nb.set("residual_sd", fit.sigma);
    nb.set("f", fit.f);
    nb.set("df_model", fit.df_model);
    nb.set("df_resid", fit.df_resid);
    set_f_power_numbers(nb, pw);
    for (std::size_t j = 0; j < 2; ++j) {
      const std::string k = "coefficients." + numbers_key_part(j == 0 ? "Intercept" : v1_name) + ".";
      nb.set(k + "estimate", fit.coef[j]);
      nb.set(k + "se", fit.se[j]);
      nb.set(k + "t", fit.t[j]);
      nb.set(k + "p", fit.p[j]);
    }
    return out;
  } catch (const std::exception& e) {
    return failed(L, "simple_linear_regression", "Simple Linear Regression failed: ", e);
  }
}

// ---- Theil-Sen regression ----

AnalysisOutcome theil_sen_regression(const Column& v1_data, const std::string& v1_name, const Column& v2_data,
                                     const std::string& v2_name) {
  constexpr std::size_t L = THEIL_SEN_OUTCOME_LENGTH;
  try {
    const auto cols = stats::complete_rows({&v1_data, &v2_data});
    const std::vector<double>& x = cols[0];
    const std::vector<double>& y = cols[1];
    const std::size_t n = x.size();
    if (n < 3) return AnalysisOutcome::failure(L, "Too few data points for Theil-Sen regression.");
    const stats::TheilSenLine line = stats::theil_sen(x, y, ALPHA);
    if (std::isnan(line.slope))
      throw std::runtime_error("every value of '" + v1_name + "' is the same, so no slope can be estimated.");
    const stats::KendallTest k = stats::kendall_test(x, y);
    const bool significant = !(line.low <= 0.0 && 0.0 <= line.high);

    std::string r;
    r += tr("result_header_theil_sen") + "\n";
    r += tr("lbl_outcome") + " " + v2_name + ", " + tr("lbl_predictor") + ": " + v1_name + "\n\n";
    r += tr("lbl_formula") + ": " + v2_name + " ≈ (" + f4(line.slope) + " × " + v1_name + ") + " + f4(line.intercept) +
         "\n\n";
    r += tr("lbl_n") + ": " + std::to_string(n) + "\n";
    r += tr("lbl_slope_median") + ": " + f4(line.slope) + "\n";
    r += tr("lbl_ci_slope") + ": [" + f4(line.low) + ", " + f4(line.high) + "]\n";
    r += tr("lbl_intercept") + ": " + f4(line.intercept) + "\n\n";
    // Tau has no value when every outcome is the same; nor then has its p.
    if (std::isnan(k.tau))
      r += tr("lbl_kendall_tau") + ": " + tr("value_not_computable") + ", " + tr("lbl_p_not_computable") + "\n";
    else r += tr("lbl_kendall_tau") + " = " + f3(k.tau) + ", " + p_value_phrase(k.p) + "\n";
    r += tr("lbl_interpretation") + ": " + tr(significant ? "significant" : "not_significant") + " (" +
         tr("lbl_ci_slope") + " " + tr(significant ? "result_theil_sen_sig_note" : "result_theil_sen_not_sig_note") +
         " 0)\n";

    const std::string report =
        report_text("report_theil_sen",
                    {{"v1_name", v1_name},
                     {"v2_name", v2_name},
                     {"n", static_cast<long long>(n)},
                     {"slope", line.slope},
                     {"low_slope", line.low},
                     {"high_slope", line.high},
                     {"intercept", line.intercept},
                     {"tau", k.tau},
                     {"p_value_text", p_value_phrase(k.p)},
                     {"sig_text", tr(significant ? "report_theil_sen_sig" : "report_theil_sen_not_sig")}},
                    {{"tau", "report_theil_sen_tau_not_computable"}});
    AnalysisOutcome out(L);
    out.set_success(true);
    out.set_result_text(std::move(r));
    out.set_report_text(report);
    out[OUTCOME_VERDICT] = stats::Significance(std::isnan(k.p) ? Value(Missing{}) : Value(k.p), ALPHA, significant);
    auto& nb = out.numbers;
    nb.set("n", static_cast<double>(n));
    nb.set("slope", line.slope);
    nb.set("ci_low", line.low);
    nb.set("ci_high", line.high);
    nb.set("intercept", line.intercept);
    nb.set("tau", k.tau);
    nb.set("p", k.p);
    nb.set("kendall_exact", k.exact ? 1.0 : 0.0);
    return out;
  } catch (const std::exception& e) {
    return failed(L, "theil_sen_regression", "Theil-Sen Regression failed: ", e);
  }
}

// ---- multiple linear regression ----

AnalysisOutcome multiple_linear_regression_with_types(const Column& outcome_data, const std::string& outcome_name,
                                                      const std::vector<const Column*>& predictor_series_list,
                                                      const std::vector<std::string>& predictor_names,
                                                      const std::vector<bool>& as_category) {
  constexpr std::size_t L = MULTIPLE_LINEAR_REGRESSION_OUTCOME_LENGTH;
  try {
    ModelInput in = model_input(outcome_data, predictor_series_list, predictor_names, as_category);
    std::vector<double> y;
    y.reserve(in.outcome.size());
    for (const Value& v : in.outcome) {
      if (!is_number_value(v)) throw std::runtime_error("the outcome '" + outcome_name + "' is not numeric.");
      y.push_back(number_of(v));
    }
    const std::size_t n = y.size(), k = predictor_names.size();
    if (n < k + 2) return AnalysisOutcome::failure(L, "Too few data points to perform regression.");
    const stats::Design design = take_design(in);
    const stats::LeastSquaresFit fit = stats::least_squares(design, y);
    std::string aliased;
    for (std::size_t j = 0; j < fit.aliased.size(); ++j)
      if (fit.aliased[j]) aliased += (aliased.empty() ? "" : ", ") + fit.labels[j];
    if (!aliased.empty())
      throw std::runtime_error("the predictors are linearly dependent (" + aliased +
                               " adds nothing to the others); remove the redundant predictors.");
    if (fit.df_resid <= 0)
      throw std::runtime_error("no residual degrees of freedom are left (" + std::to_string(n) + " rows for " +
                               std::to_string(fit.rank) + " coefficients).");
    const double nd = static_cast<double>(n);
    const FPower pw = f_power(fit.r_squared, fit.df_model, fit.df_resid, nd);
    const std::string formula = outcome_name + " = " + formula_terms(fit.labels, fit.coef, "");
    const std::vector<PredictorTest> tests = linear_predictor_tests(design, y, fit);

    std::string r;
    r += tr("result_header_multiple_reg") + "\n";
    r += tr("lbl_outcome") + " " + outcome_name + "\n";
    r += tr("lbl_formula") + ": " + formula + "\n";
    r += tr("lbl_n") + ": " + std::to_string(n) + "\n";
    r += tr("lbl_r_squared") + ": " + number_text(fit.r_squared, ".3f") + ", " + tr("lbl_adj_r_squared") + ": " +
         number_text(fit.adj_r_squared, ".3f") + "\n";
    r += "F(" + whole(fit.df_model) + ", " + whole(fit.df_resid) + ") = " + number_text(fit.f, ".3f") + ", " +
         p_equals_text(fit.f_p, ".6f") + "\n\n";
    r += tr("lbl_coeff") + ":\n";
    for (std::size_t j = 0; j < fit.labels.size(); ++j)
      r += "  " + fit.labels[j] + ": " + f4(fit.coef[j]) + ", " + p_equals_text(fit.p[j], ".4g") + "\n";
    r += references_line(in.references);
    if (const std::string note = exact_fit_note(fit, outcome_name, false); !note.empty()) r += "\n" + note + "\n";
    if (!tests.empty()) r += "\n" + best_predictor_lines(best_predictor(tests), "");
    r += "\n" + power_block(pw);

    std::string report =
        report_text("report_multiple_reg", {{"pred_names", join_texts(predictor_names, ", ")},
                                            {"outcome_name", outcome_name},
                                            {"formula_str", formula},
                                            {"sig_text", sig_or_untestable(fit.f_p)},
                                            {"df_model", static_cast<long long>(std::llround(fit.df_model))},
                                            {"df_resid", static_cast<long long>(std::llround(fit.df_resid))},
                                            {"f_stat", fit.f},
                                            {"f_pvalue_text", p_value_phrase(fit.f_p)},
                                            {"r_squared", fit.r_squared},
                                            {"power", pw.advice.power},
                                            {"power_class", tr("power_" + pw.advice.cls)}});
    if (const auto rec = recommendation_line(pw.advice, rows_asked(pw))) report += " " + *rec;
    if (const std::string note = exact_fit_note(fit, outcome_name, true); !note.empty()) report += " " + note;

    AnalysisOutcome out(L);
    out.set_success(true);
    out.set_result_text(std::move(r));
    out.set_report_text(std::move(report));
    out[OUTCOME_VERDICT] = fit.f_p < ALPHA;
    auto& nb = out.numbers;
    nb.set("n", nd);
    nb.set("df_model", fit.df_model);
    nb.set("df_resid", fit.df_resid);
    nb.set("r_squared", fit.r_squared);
    nb.set("adj_r_squared", fit.adj_r_squared);
    nb.set("f", fit.f);
    nb.set("f_p", fit.f_p);
    nb.set("residual_sd", fit.sigma);
    set_f_power_numbers(nb, pw);
    set_predictor_test_numbers(nb, tests);
    for (std::size_t j = 0; j < fit.labels.size(); ++j) {
      const std::string key = "coefficients." + numbers_key_part(fit.labels[j]) + ".";
      nb.set(key + "estimate", fit.coef[j]);
      nb.set(key + "se", fit.se[j]);
      nb.set(key + "t", fit.t[j]);
      nb.set(key + "p", fit.p[j]);
      nb.set(key + "ci_low", fit.ci_low(j));
      nb.set(key + "ci_high", fit.ci_high(j));
    }
    return out;
  } catch (const std::exception& e) {
    return failed(L, "multiple_linear_regression", "Multiple Linear Regression failed: ", e);
  }
}

// ---- the logit models ----

namespace {

struct CoefRow {
  std::string category;  // multinomial only
  std::string label;
  double coef, low, high, p;
  bool estimable = true;  // false: the outcome is separated, the numbers mean nothing
};

// A number column of the summary table; where a row is not estimable, a column of values that
// says so in its cells.
Column summary_column(const std::vector<CoefRow>& rows, const std::vector<double>& v, const std::string& none) {
  if (std::all_of(rows.begin(), rows.end(), [](const CoefRow& r) { return r.estimable; })) return Column::floats(v);
  std::vector<Value> cells;
  for (std::size_t i = 0; i < rows.size(); ++i) cells.push_back(rows[i].estimable ? Value(v[i]) : Value(none));
  return Column::mixed(std::move(cells));
}

// `none`: the word for a number that cannot be estimated.
Table summary_table(const std::vector<CoefRow>& rows, bool with_category, const std::string& none) {
  std::vector<std::string> cat, pred, dir;
  std::vector<double> lo, orr, cl, ch, pv;
  std::vector<std::uint8_t> sig;
  for (const auto& r : rows) {
    cat.push_back(r.category);
    pred.push_back(r.label);
    lo.push_back(r.coef);
    orr.push_back(std::exp(r.coef));
    cl.push_back(std::exp(r.low));
    ch.push_back(std::exp(r.high));
    pv.push_back(r.p);
    sig.push_back(r.estimable && r.p < ALPHA ? 1 : 0);
    dir.push_back(r.coef > 0 ? "Positive" : "Negative");
  }
  // The headers in the interface language; "P-Value" stays, as the view and the report find the
  // column to highlight and round by it.
  Table t;
  if (with_category) t.add_column(tr("col_category"), Column::texts(cat));
  t.add_column(tr("lbl_predictor"), Column::texts(pred));
  t.add_column(tr("col_log_odds"), summary_column(rows, lo, none));
  t.add_column(tr("col_odds_ratio"), summary_column(rows, orr, none));
  t.add_column(tr("col_ci_low"), summary_column(rows, cl, none));
  t.add_column(tr("col_ci_high"), summary_column(rows, ch, none));
  t.add_column("P-Value", summary_column(rows, pv, none));
  t.add_column(tr("significant"), Column::bools(sig));
  t.add_column(tr("col_effect_direction"), Column::texts(dir));
  return t;
}

// The predictors that separate the outcome, by the names they were given.
std::vector<std::string> separating_names(const stats::Design& d, const stats::Separation& s) {
  std::vector<std::string> out;
  for (int t : s.terms)
    if (t >= 0 && static_cast<std::size_t>(t) < d.term_labels.size())
      out.push_back(d.term_labels[static_cast<std::size_t>(t)]);
  return out;
}

// The translated sentence on separation (`key` + "_complete", "_one" or "_many").
std::string separation_sentence(const std::string& key, const stats::Separation& s,
                                const std::vector<std::string>& names) {
  const char* form = s.complete ? "_complete" : names.size() == 1 ? "_one" : "_many";
  return tr(key + form, {{"predictors", join_texts(names, ", ")}});
}

// A coefficient's numbers, or only that it has no estimate.
template <class SetNumbers>
void set_estimable_numbers(Numbers& nb, const std::string& prefix, bool estimable, SetNumbers&& set) {
  if (estimable) set();
  else nb.set(prefix + "not_estimable", 1.0);
}

// The numbers of a fitted logit model (binary or multinomial) that both regressions report, in
// this order.
template <class Fit>
void set_glm_numbers(Numbers& nb, const Fit& fit, double n, double power) {
  nb.set("n", n);
  nb.set("df_model", fit.df_model);
  nb.set("log_likelihood", fit.log_likelihood);
  nb.set("null_log_likelihood", fit.null_log_likelihood);
  nb.set("lr_statistic", fit.lr_statistic);
  nb.set("lr_p", fit.lr_p);
  nb.set("pseudo_r2", fit.pseudo_r2);
  nb.set("aic", fit.aic);
  nb.set("bic", fit.bic);
  nb.set("power", power);
  nb.set("iterations", fit.iterations);
  nb.set("converged", fit.converged ? 1.0 : 0.0);
}

void set_coef_numbers(Numbers& nb, const std::string& prefix, double coef, double se, double z, double p, double low,
                      double high) {
  nb.set(prefix + "estimate", coef);
  nb.set(prefix + "se", se);
  nb.set(prefix + "z", z);
  nb.set(prefix + "p", p);
  nb.set(prefix + "ci_low", low);
  nb.set(prefix + "ci_high", high);
  nb.set(prefix + "odds_ratio", std::exp(coef));
}

}  // namespace

AnalysisOutcome multiple_logistic_regression_with_types(const Column& outcome_data, const std::string& outcome_name,
                                                        const std::vector<const Column*>& predictor_series_list,
                                                        const std::vector<std::string>& predictor_names,
                                                        const std::vector<bool>& as_category) {
  constexpr std::size_t L = MULTIPLE_LOGISTIC_REGRESSION_OUTCOME_LENGTH;
  try {
    ModelInput in = model_input(outcome_data, predictor_series_list, predictor_names, as_category);
    const auto values = outcome_values(in);
    if (values.size() != 2) return AnalysisOutcome::failure(L, "Outcome variable must be binary (two unique values).");
    const Value positive = *values.rbegin();
    std::vector<double> y;
    y.reserve(in.outcome.size());
    for (const Value& v : in.outcome) y.push_back(stats::detail::compare_values(v, positive) == 0 ? 1.0 : 0.0);
    const stats::Design d = take_design(in);
    stats::LogitFit fit;
    try {
      fit = stats::logistic_regression(d, y);
    } catch (const stats::CollinearDesign&) {
      return AnalysisOutcome::failure(
          L,
          "Logistic regression failed: predictors are perfectly collinear (e.g. one predictor is a linear "
          "combination of others). Remove redundant predictors and try again.");
    }
    const stats::Separation separation = stats::binary_separation(d, y);
    const std::vector<bool> missing =
        separation.any() ? separation.coefficient.front() : std::vector<bool>(fit.labels.size(), false);
    const std::vector<std::string> separators = separating_names(d, separation);
    if (separation.any())
      module_log<"statistical_functions">()->info("multiple_logistic_regression: the outcome is separated by {}",
                                                  join_texts(separators, ", "));
    if (!fit.converged)
      module_log<"statistical_functions">()->warn(
          "multiple_logistic_regression: the fit did not converge in {} iterations", fit.iterations);
    const std::size_t n = fit.n;
    const double nd = static_cast<double>(n);

    std::vector<CoefRow> rows;
    for (std::size_t j = 0; j < fit.labels.size(); ++j)
      rows.push_back({"", fit.labels[j], fit.coef[j], fit.ci_low(j), fit.ci_high(j), fit.p[j], !missing[j]});
    std::vector<CoefRow> sorted = rows;
    // By p ascending; a missing p sorts last, after it a coefficient without an estimate.
    const auto rank = [](const CoefRow& r) { return !r.estimable ? 2 : std::isnan(r.p) ? 1 : 0; };
    std::stable_sort(sorted.begin(), sorted.end(), [&](const CoefRow& a, const CoefRow& b) {
      if (rank(a) != rank(b)) return rank(a) < rank(b);
      return rank(a) == 0 && a.p < b.p;
    });
    const std::vector<PredictorTest> tests =
        logit_predictor_tests(d, stats::drop_one_lr(d, y, fit), [&](std::size_t j) { return !missing[j]; });
    const BestPredictor chosen = best_predictor(tests);
    const PredictorTest* best = chosen.test;
    // A predictor of one coefficient has its odds ratio and direction beside its test.
    const bool best_alone = best && best->column.has_value();
    const double best_coef = best_alone ? fit.coef[*best->column] : NaN;
    // Without an estimate of any predictor's coefficient the likelihood-ratio statistic is that of
    // a limit the fit never reaches, and no power follows from it.
    const double power = chosen.any_estimable ? chi_power(fit.lr_statistic, fit.df_model, nd) : NaN;
    const std::string cls = stats::power_class(power);
    const std::string formula = "logit(p) = " + formula_terms(fit.labels, fit.coef, " \n", missing);

    std::string r;
    r += tr("result_header_multiple_logreg") + "\n";
    r += tr("lbl_outcome") + " " + outcome_name + "\n";
    r += tr("lbl_formula") + ": " + formula + "\n";
    r += tr("lbl_n") + ": " + std::to_string(n) + "\n";
    r += tr("lbl_log_likelihood") + ": " + f3(fit.log_likelihood) + "\n";
    r += "Model χ²(" + whole(fit.df_model) + ") = " + f3(fit.lr_statistic) + ", p = " + format_number(fit.lr_p, ".6f") +
         "\n";
    r += tr("lbl_pseudo_r2") + ": " + f3(fit.pseudo_r2) + "\n";
    r += tr("lbl_aic") + ": " + f2(fit.aic) + ", " + tr("lbl_bic") + ": " + f2(fit.bic) + "\n\n";
    r += tr("lbl_coeff") + " (Log-Odds and Odds Ratios):\n";
    for (const auto& c : rows) {
      if (!c.estimable) {
        r += "  " + c.label + ": " + tr("lbl_not_estimable") + "\n";
        continue;
      }
      r += "  " + c.label + ": log-odds=" + f4(c.coef) + ", OR=" + f3(std::exp(c.coef)) + ", 95% CI=[" +
           f3(std::exp(c.low)) + ", " + f3(std::exp(c.high)) + "], p=" + g4(c.p) + "\n";
    }
    r += references_line(in.references);
    if (separation.any()) r += separation_sentence("result_logreg_separation", separation, separators) + "\n";
    const std::string best_effect =
        best_alone ? ", OR=" + f3(std::exp(best_coef)) + ", " + (best_coef > 0 ? "Positive" : "Negative") + " effect"
                   : "";
    r += "\n" + best_predictor_lines(chosen, best_effect) + "\n";
    FPower logistic_power;  // no recommendation: the power alone
    logistic_power.advice.power = power;
    r += power_block(logistic_power);

    TrArgs report_fields{{"outcome_name", outcome_name},
                         {"pred_names", join_texts(predictor_names, ", ")},
                         {"formula_str", formula},
                         {"sig_text", sig_phrase(fit.lr_p)},
                         {"df_model", static_cast<long long>(std::llround(fit.df_model))},
                         {"lr_stat", fit.lr_statistic},
                         {"lr_pvalue_text", p_value_phrase(fit.lr_p)},
                         {"pseudo_r2", fit.pseudo_r2},
                         {"power", power},
                         {"power_class", tr("power_" + cls)}};
    if (best) {
      const std::string effect =
          best_alone ? tr("report_logreg_best_effect",
                          {{"best_odds", std::exp(best_coef)},
                           {"best_dir", tr(best_coef > 0 ? "report_logreg_dir_pos" : "report_logreg_dir_neg")}})
                     : "";
      report_fields.insert(report_fields.end(), {{"best_predictor", best->name},
                                                 {"best_test", joint_test_text(*best, ".2f", false)},
                                                 {"best_pval", best->p},
                                                 {"best_effect", effect}});
    }
    std::string report = report_text(best                   ? "report_multiple_logreg"
                                     : chosen.any_estimable ? "report_multiple_logreg_no_sig"
                                                            : "report_multiple_logreg_no_best",
                                     report_fields);
    if (separation.any()) report += "\n" + separation_sentence("report_logreg_separation", separation, separators);
    AnalysisOutcome out(L);
    out.set_success(true);
    out.set_result_text(std::move(r));
    out.set_report_text(report);
    out[OUTCOME_VERDICT] = fit.lr_p < ALPHA;
    out[MULTIPLE_REGRESSION_SUMMARY_TABLE] = summary_table(sorted, false, tr("lbl_not_estimable"));
    auto& nb = out.numbers;
    set_glm_numbers(nb, fit, nd, power);
    if (separation.any()) nb.set("separated", 1.0);
    set_predictor_test_numbers(nb, tests);
    for (std::size_t j = 0; j < fit.labels.size(); ++j) {
      const std::string prefix = "coefficients." + numbers_key_part(fit.labels[j]) + ".";
      set_estimable_numbers(nb, prefix, !missing[j], [&] {
        set_coef_numbers(nb, prefix, fit.coef[j], fit.se[j], fit.z[j], fit.p[j], fit.ci_low(j), fit.ci_high(j));
      });
    }
    return out;
  } catch (const std::exception& e) {
    return failed(L, "multiple_logistic_regression", "Multiple Logistic Regression failed: ", e);
  }
}

AnalysisOutcome multiple_multinomial_regression_with_types(const Column& outcome_data, const std::string& outcome_name,
                                                           const std::vector<const Column*>& predictor_series_list,
                                                           const std::vector<std::string>& predictor_names,
                                                           const std::vector<bool>& as_category) {
  constexpr std::size_t L = MULTIPLE_MULTINOMIAL_REGRESSION_OUTCOME_LENGTH;
  try {
    ModelInput in = model_input(outcome_data, predictor_series_list, predictor_names, as_category);
    const auto values = outcome_values(in);
    if (values.size() < 3)
      return AnalysisOutcome::failure(
          L, "Outcome variable must have at least three categories for multinomial regression.");
    const std::vector<Value> cats(values.begin(), values.end());
    std::vector<std::string> cat_names;
    for (const auto& v : cats) cat_names.push_back(value_to_text(v));
    std::vector<std::size_t> y;
    y.reserve(in.outcome.size());
    for (const Value& o : in.outcome)
      y.push_back(static_cast<std::size_t>(
          std::find_if(cats.begin(), cats.end(),
                       [&](const Value& v) { return stats::detail::compare_values(v, o) == 0; }) -
          cats.begin()));
    const stats::Design design = take_design(in);
    const stats::MultinomialFit fit = stats::multinomial_regression(design, y, cats.size());
    const stats::Separation separation = stats::multinomial_separation(design, y, cats.size());
    const std::vector<std::string> separators = separating_names(design, separation);
    const auto estimable = [&](std::size_t b, std::size_t j) {
      return !separation.any() || !separation.coefficient[b][j];
    };
    if (!fit.converged)
      module_log<"statistical_functions">()->warn(
          "multiple_multinomial_regression: the fit did not converge in {} iterations", fit.iterations);
    const std::size_t n = fit.n;
    const double nd = static_cast<double>(n);
    const double z = stats::norm_isf(ALPHA / 2);

    // Rows by term, then by category.
    std::vector<CoefRow> rows;
    for (std::size_t j = 0; j < fit.labels.size(); ++j)
      for (std::size_t b = 0; b + 1 < cats.size(); ++b) {
        const double c = fit.coef[b][j], se = fit.se[b][j];
        rows.push_back({cat_names[b + 1], fit.labels[j], c, c - z * se, c + z * se, fit.p[b][j], estimable(b, j)});
      }
    if (rows.empty()) return AnalysisOutcome::failure(L, "Model fitted, but no valid coefficient data available.");
    const std::vector<PredictorTest> tests =
        logit_predictor_tests(design, stats::drop_one_lr(design, y, cats.size(), fit), [&](std::size_t j) {
          for (std::size_t b = 0; b + 1 < cats.size(); ++b)
            if (estimable(b, j)) return true;
          return false;
        });
    const BestPredictor chosen = best_predictor(tests);
    const PredictorTest* best = chosen.test;
    // As in the binary model: no power without an estimate of some predictor's coefficient.
    const double power = chosen.any_estimable ? chi_power(fit.lr_statistic, fit.df_model, nd) : NaN;
    const std::string cls = stats::power_class(power);
    const std::string power_words = std::isnan(power) ? "not computable" : f2(power) + " (" + cls + " power)";

    std::vector<std::string> terms;
    for (std::size_t j = 0; j < predictor_names.size(); ++j)
      terms.push_back(in.categorical[j] ? "C(" + predictor_names[j] + ")" : predictor_names[j]);
    const std::string model_formula = outcome_name + " ~ " + join_texts(terms, " + ");

    std::string r;
    r += "Multiple Multinomial Logistic Regression Results:\n";
    r += "Outcome: " + outcome_name + "\n";
    r += "Formula: Multinomial logit models each outcome category vs. baseline (" + cat_names[0] + "):\n";
    r += model_formula + "\n";
    r += "N: " + std::to_string(n) + "\n";
    r += "Model χ²(" + whole(fit.df_model) + ") = " + f3(fit.lr_statistic) + ", p = " + format_number(fit.lr_p, ".6f") +
         "\n";
    r += "Pseudo R²: " + f3(fit.pseudo_r2) + "\n";
    r += "AIC: " + f2(fit.aic) + ", BIC: " + f2(fit.bic) + "\n\n";
    r += "Reference (baseline) category: " + cat_names[0] + "\n";
    if (!in.references.empty()) r += "Reference levels of the predictors: " + join_texts(in.references, ", ") + "\n";
    if (best) {
      r += "\nBest Predictor:\n";
      r += best->name + " (" + joint_test_text(*best, ".3f", true) + ", p=" + f4(best->p) + ")\n";
    } else if (chosen.any_estimable) {
      r += "\nBest Predictor:\nNo predictor reaches significance (p < 0.05).\n";
    }
    r += "\nCoefficients (by category):\n";
    for (std::size_t b = 0; b + 1 < cats.size(); ++b) {
      r += "\nCategory: " + cat_names[b + 1] + "\n";
      for (std::size_t j = 0; j < fit.labels.size(); ++j)
        r += "  " + fit.labels[j] +
             (estimable(b, j) ? ": log-odds=" + f4(fit.coef[b][j]) + ", OR=" + f3(std::exp(fit.coef[b][j])) +
                                    ", p=" + g4(fit.p[b][j])
                              : std::string(": not estimable")) +
             "\n";
    }
    const std::string separating = join_texts(separators, ", ");
    const char* verb = separators.size() == 1 ? " separates" : " separate";
    if (separation.complete)
      r += "\nSeparation: the outcome categories are completely separated by " + separating +
           " (fitted probabilities of 0 or 1 for every row), so no odds ratio or p-value of the model can be "
           "estimated.\n";
    else if (separation.any())
      r += "\nSeparation: " + separating + verb +
           " the outcome categories quasi-completely (fitted probabilities of 0 or 1 for some rows), so the odds "
           "ratios and p-values marked not estimable cannot be estimated.\n";
    r += "\nPower Analysis:\nPower: " + power_words + "\n";

    std::string report;
    report += "A multiple multinomial logistic regression was conducted to predict " + outcome_name + " from " +
              join_texts(predictor_names, ", ") + ".\n";
    report += std::string("The model was ") +
              (fit.lr_p < ALPHA ? "statistically significant" : "not statistically significant") + ", χ²(" +
              whole(fit.df_model) + ") = " + f2(fit.lr_statistic) + ", " + stats::p_value_text(fit.lr_p) +
              ", Pseudo R² = " + f2(fit.pseudo_r2) + ".\n";
    report += "The reference (baseline) category was '" + cat_names[0] + "'.\n";
    if (best)
      report += "The strongest predictor was " + best->name + " (" + joint_test_text(*best, ".2f", true) +
                ", p=" + f4(best->p) + ").\n";
    else if (chosen.any_estimable) report += "No predictor reached significance (p < 0.05).\n";
    if (separation.complete)
      report += "The outcome categories were completely separated by " + separating +
                " (fitted probabilities of 0 or 1 for every row), so no odds ratio or p-value of the model can be "
                "estimated.\n";
    else if (separation.any())
      report += separating + verb +
                " the outcome categories quasi-completely (fitted probabilities of 0 or 1 for some rows), so some "
                "odds ratios and p-values cannot be estimated.\n";
    report += std::isnan(power) ? std::string("The power could not be computed.")
                                : "The power was " + f2(power) + ", indicating " + cls + " power.";

    AnalysisOutcome out(L);
    out.set_success(true);
    out.set_result_text(std::move(r));
    out.set_report_text(std::move(report));
    out[OUTCOME_VERDICT] = fit.lr_p < ALPHA;
    out[MULTIPLE_REGRESSION_SUMMARY_TABLE] = summary_table(rows, true, "not estimable");
    auto& nb = out.numbers;
    set_glm_numbers(nb, fit, nd, power);
    if (separation.any()) nb.set("separated", 1.0);
    set_predictor_test_numbers(nb, tests);
    for (std::size_t b = 0; b + 1 < cats.size(); ++b)
      for (std::size_t j = 0; j < fit.labels.size(); ++j) {
        const double c = fit.coef[b][j], se = fit.se[b][j];
        const std::string prefix =
            "coefficients." + numbers_key_part(cat_names[b + 1]) + "." + numbers_key_part(fit.labels[j]) + ".";
        set_estimable_numbers(nb, prefix, estimable(b, j), [&] {
          set_coef_numbers(nb, prefix, c, se, fit.z[b][j], fit.p[b][j], c - z * se, c + z * se);
        });
      }
    return out;
  } catch (const std::exception& e) {
    return failed(L, "multiple_multinomial_regression", "Multiple Multinomial Regression failed: ", e);
  }
}

}  // namespace tvx
