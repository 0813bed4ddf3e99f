// The correlation tests. Outcome record: success, result text, report text, verdict
// (Significance of p at 0.05).
//
// Numbers set on success:
//   "r"            the coefficient (Pearson's r, Spearman's rho, or the partial coefficient)
//   "p"            its two-sided p-value
//   "t", "df"      the t statistic and its degrees of freedom (n - 2, or n - 2 - k)
//   "n"            complete pairs (rows after listwise deletion for the partial forms)
//   "k"            number of covariates (partial forms only)
//   "effective_n"  n, or n - k for the partial forms: the size the power is computed at
//   "power"        Fisher-z power at alpha 0.05 (NaN when effective_n <= 3)
//   "needed_n"     size that reaches power 0.8 (only when power is not strong and r != 0)
//   "additional_n" rows to add: max(0, needed_n - n), or max(0, needed_n + k - n)
#include "analysis/correlation_analyses.h"
#include "analysis/number_texts.h"

#include <cmath>
#include <exception>
#include <stdexcept>

#include "analysis/correlation_outcome.h"
#include "analysis/result_texts.h"
#include "core/i18n.h"
#include "core/log.h"
#include "core/number_format.h"
#include "stats/aligned_rows.h"
#include "stats/column_order.h"
#include "stats/correlation.h"
#include "stats/power.h"
#include "stats/ranks.h"
#include "stats/significance.h"

namespace tvx {
namespace detail {
namespace {

struct KindTexts {
  const char* header;
  const char* coefficient;
  const char* report;
  bool partial;
};

KindTexts texts_of(CorrelationKind kind) {
  switch (kind) {
    case CorrelationKind::Pearson: return {"result_header_pearson", "lbl_r_value", "report_pearson", false};
    case CorrelationKind::Spearman: return {"result_header_spearman", "lbl_rho_value", "report_spearman", false};
    case CorrelationKind::PartialPearson:
      return {"result_header_pearson_partial", "lbl_partial_corr", "report_pearson_partial", true};
    case CorrelationKind::PartialSpearman:
      return {"result_header_spearman_partial", "lbl_partial_spearman", "report_spearman_partial", true};
  }
  throw std::logic_error("correlation_outcome: unknown kind");
}

}  // namespace

AnalysisOutcome correlation_outcome(CorrelationKind kind, const std::string& v1_name, const std::string& v2_name,
                                    const std::vector<std::string>& cov_names, const stats::CorrelationTest& test) {
  const KindTexts k_texts = texts_of(kind);
  const double r = test.r, p = test.p;
  const double n = static_cast<double>(test.n);
  const double k = k_texts.partial ? static_cast<double>(cov_names.size()) : 0.0;
  const std::string cov_text = join_texts(cov_names, ", ");

  // Power and recommendation. The plain and partial forms differ only by the k rows the
  // covariates cost, which the effective size subtracts and the recommendation adds back.
  const double effective_n = n - k;
  PowerAdvice advice{.power = stats::correlation_power(r, effective_n, ALPHA)};
  advice.cls = stats::power_class(advice.power);
  double extra = NAN;
  if (advice.cls != "strong") {
    advice.looked = true;
    advice.needed = stats::correlation_n_for_power(r, ALPHA);
    if (advice.reachable()) extra = std::max(0.0, advice.needed + k - n);
  }
  const double power = advice.power;
  const std::string class_text = tr("power_" + advice.cls);

  std::string result;
  result += (k_texts.partial ? tr(k_texts.header, {{"cov_names", cov_text}}) : tr(k_texts.header)) + "\n";
  result += tr("lbl_n") + ": " + std::to_string(test.n) + "\n";
  result += tr(k_texts.coefficient) + ": " + format_number(r, ".2f") + "\n";
  result += tr("lbl_p_value") + ": " + format_number(p, ".10f") + "\n";
  result += interpretation_line(p, ALPHA) + "\n";
  result += "\n";
  std::vector<std::string> power_lines{tr("power_analysis_header") + ":"};
  put_power_advice(power_lines, advice, {.count = extra});
  result += join_lines(power_lines) + "\n";

  TrArgs report_args{{"v1_name", v1_name},
                     {"v2_name", v2_name},
                     {"r_value", r},
                     {"p_value_text", p_value_phrase(p)},
                     {"sig_text", significance_phrase(p, ALPHA)},
                     {"power", power},
                     {"power_class", class_text}};
  if (k_texts.partial) report_args.emplace_back("cov_names", cov_text);

  AnalysisOutcome out(CORRELATION_OUTCOME_LENGTH);
  out.set_success(true);
  out.set_result_text(std::move(result));
  out.set_report_text(report_text(k_texts.report, report_args));
  out[OUTCOME_VERDICT] = stats::Significance(Value(p), ALPHA);

  out.numbers.set("r", r);
  out.numbers.set("p", p);
  out.numbers.set("t", test.t);
  out.numbers.set("df", test.df);
  out.numbers.set("n", n);
  if (k_texts.partial) out.numbers.set("k", k);
  out.numbers.set("effective_n", effective_n);
  out.numbers.set("power", power);
  if (advice.reachable()) {
    out.numbers.set("needed_n", advice.needed);
    out.numbers.set("additional_n", extra);
  }
  return out;
}

}  // namespace detail

namespace {

using detail::CorrelationKind;

AnalysisOutcome no_p_value() {
  return AnalysisOutcome::failure(CORRELATION_OUTCOME_LENGTH, detail::CORRELATION_NO_P_VALUE);
}

// The pairs of the two series by row label; a label missing from one series, or a cell that is
// not a number, leaves the row out.
std::vector<std::vector<double>> paired(const Column& a, const Column& b) {
  try {
    return stats::complete_rows({&a, &b});
  } catch (const stats::StatsInputError& e) {
    throw AnalysisInputError(e.what());
  }
}

// Where the pairs are every row of both columns, the columns' kept ranks are the ranks of the
// pairs.
stats::CorrelationTest spearman_of(const Column& a, const Column& b, const std::vector<std::vector<double>>& pairs) {
  if (pairs[0].size() == a.size() && stats::same_row_labels(a, b)) {
    const auto oa = stats::complete_column_order(a), ob = stats::complete_column_order(b);
    if (oa && ob) return stats::pearson_test(oa->ranked.ranks, ob->ranked.ranks);
  }
  return stats::spearman_test(pairs[0], pairs[1]);
}

AnalysisOutcome plain_correlation(CorrelationKind kind, const Column& v1_data, const std::string& v1_name,
                                  const Column& v2_data, const std::string& v2_name) {
  const auto cols = paired(v1_data, v2_data);
  const std::size_t n = cols[0].size();
  if (n < 2)
    throw AnalysisInputError("A correlation needs at least 2 complete pairs of values; " + std::to_string(n) +
                             " found.");
  const stats::CorrelationTest test =
      kind == CorrelationKind::Pearson ? stats::pearson_test(cols[0], cols[1]) : spearman_of(v1_data, v2_data, cols);
  // A constant variable, or two pairs only (no degrees of freedom), gives no p-value.
  if (std::isnan(test.r) || std::isnan(test.p)) return no_p_value();
  return detail::correlation_outcome(kind, v1_name, v2_name, {}, test);
}

AnalysisOutcome partial_form(CorrelationKind kind, const char* function, const char* failed_prefix,
                             const Column& v1_data, const std::string& v1_name, const Column& v2_data,
                             const std::string& v2_name, const std::vector<const Column*>& cov_series_list,
                             const std::vector<std::string>& cov_names) {
  try {
    if (cov_series_list.size() != cov_names.size())
      throw std::invalid_argument(std::to_string(cov_series_list.size()) + " covariate series but " +
                                  std::to_string(cov_names.size()) + " covariate names were given.");
    std::vector<const Column*> columns{&v1_data, &v2_data};
    columns.insert(columns.end(), cov_series_list.begin(), cov_series_list.end());
    std::vector<std::vector<double>> cols = stats::complete_rows(columns);
    const std::size_t n = cols[0].size();
    const std::size_t k = cov_series_list.size();
    if (kind == CorrelationKind::PartialSpearman)
      for (auto& c : cols) c = stats::average_ranks(c);
    if (n < 2)
      throw std::runtime_error("the residuals of " + std::to_string(n) +
                               " complete observation(s) cannot be correlated.");
    const std::vector<std::vector<double>> covariates(cols.begin() + 2, cols.end());
    const stats::CorrelationTest test = stats::partial_correlation(cols[0], cols[1], covariates);
    if (static_cast<long long>(n) - 2 - static_cast<long long>(k) <= 0)
      return AnalysisOutcome::failure(CORRELATION_OUTCOME_LENGTH,
                                      "Too few complete observations (" + std::to_string(n) +
                                          ") for a partial correlation with " + std::to_string(k) + " covariate(s).");
    if (std::isnan(test.r) || std::isnan(test.p)) return no_p_value();
    return detail::correlation_outcome(kind, v1_name, v2_name, cov_names, test);
  } catch (const std::exception& e) {
    static const auto log = get_logger("statistical_functions");
    log->error("{}: error: {}", function, e.what());
    return AnalysisOutcome::failure(CORRELATION_OUTCOME_LENGTH, std::string(failed_prefix) + e.what());
  }
}

}  // namespace

AnalysisOutcome pearson_correlation(const Column& v1_data, const std::string& v1_name, const Column& v2_data,
                                    const std::string& v2_name) {
  return plain_correlation(CorrelationKind::Pearson, v1_data, v1_name, v2_data, v2_name);
}

AnalysisOutcome spearman_correlation(const Column& v1_data, const std::string& v1_name, const Column& v2_data,
                                     const std::string& v2_name) {
  return plain_correlation(CorrelationKind::Spearman, v1_data, v1_name, v2_data, v2_name);
}

AnalysisOutcome pearson_partial_correlation(const Column& v1_data, const std::string& v1_name, const Column& v2_data,
                                            const std::string& v2_name,
                                            const std::vector<const Column*>& cov_series_list,
                                            const std::vector<std::string>& cov_names) {
  return partial_form(CorrelationKind::PartialPearson, "pearson_partial_correlation",
                      "Partial correlation failed: ", v1_data, v1_name, v2_data, v2_name, cov_series_list, cov_names);
}

AnalysisOutcome spearman_partial_correlation(const Column& v1_data, const std::string& v1_name, const Column& v2_data,
                                             const std::string& v2_name,
                                             const std::vector<const Column*>& cov_series_list,
                                             const std::vector<std::string>& cov_names) {
  return partial_form(CorrelationKind::PartialSpearman, "spearman_partial_correlation",
                      "Partial Spearman correlation failed: ", v1_data, v1_name, v2_data, v2_name, cov_series_list,
                      cov_names);
}

}  // namespace tvx
