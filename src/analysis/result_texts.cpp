#include "analysis/result_texts.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/i18n.h"
#include "core/number_format.h"
#include "stats/descriptives.h"
#include "stats/power.h"
#include "stats/significance.h"

namespace tvx {

std::string join_texts(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

std::string join_lines(const std::vector<std::string>& lines) { return join_texts(lines, "\n"); }

std::string interpretation_line(double p, double alpha) {
  return tr("lbl_interpretation") + ": " + tr(p < alpha ? "significant" : "not_significant");
}

std::string significance_phrase(double p, double alpha) { return tr(p < alpha ? "stat_sig" : "not_stat_sig"); }

std::string p_value_phrase(double p) { return std::isnan(p) ? tr("lbl_p_not_computable") : stats::p_value_text(p); }

std::string power_line(double power) {
  if (std::isnan(power)) return tr("lbl_power") + ": " + tr("power_not_computable");
  // The class and the noun as one phrase: German inflects the adjective ("schwache Teststärke").
  return tr("lbl_power") + ": " + format_number(power, ".2f") + " (" + tr("power_phrase_" + stats::power_class(power)) +
         ")";
}

PowerAdvice power_advice(stats::PowerAnalysis analysis, double effect, const stats::PowerParams& params,
                         const stats::PowerParams& size_params, double current_n) {
  PowerAdvice a;
  a.power = stats::solve_power(analysis, effect, params);
  a.cls = stats::power_class(a.power);
  if (a.cls != "strong") {
    a.looked = true;
    a.needed = stats::n_for_power(analysis, effect, current_n, 0.05, 0.8, size_params);
  }
  return a;
}

std::optional<std::string> recommendation_line(const PowerAdvice& advice, const PowerAsk& ask) {
  if (!advice.looked) return std::nullopt;
  if (!std::isfinite(advice.needed)) return tr("power_rec_unreachable");
  if (!(ask.count >= 1.0)) return std::nullopt;
  return tr(ask.text, {{"n", static_cast<long long>(std::ceil(ask.count))}});
}

void put_power_advice(std::vector<std::string>& lines, const PowerAdvice& advice, const PowerAsk& ask) {
  lines.push_back(power_line(advice.power));
  if (auto rec = recommendation_line(advice, ask)) {
    lines.push_back(std::move(*rec));
  } else if (ask.blank_line) {
    lines.emplace_back();
  }
}

GroupStat group_stat(std::string label, const std::vector<double>& x) {
  GroupStat g;
  g.group = std::move(label);
  g.n = static_cast<std::int64_t>(x.size());
  g.mean = x.empty() ? std::numeric_limits<double>::quiet_NaN() : stats::mean(x);
  if (x.size() < 2) {
    // One value: no spread, and the interval collapses onto the mean.
    g.sd = std::numeric_limits<double>::quiet_NaN();
    g.se = 0.0;
    g.lower = g.upper = g.mean;
    return g;
  }
  const stats::MeanSummary s = stats::mean_summary(x, 0.95);
  g.mean = s.mean;
  g.sd = s.sd;
  g.se = s.se;
  g.lower = s.ci.lower;
  g.upper = s.ci.upper;
  return g;
}

std::string numbers_key_part(std::string label) {
  std::replace(label.begin(), label.end(), '.', '_');
  return label;
}

std::string group_numbers_key(const std::string& label) { return "groups." + numbers_key_part(label) + "."; }

void put_group_numbers(Numbers& nums, const GroupStat& g) {
  const std::string k = group_numbers_key(g.group);
  nums.set(k + "n", static_cast<double>(g.n));
  nums.set(k + "mean", g.mean);
  nums.set(k + "sd", g.sd);
  nums.set(k + "se", g.se);
  nums.set(k + "ci_lower", g.lower);
  nums.set(k + "ci_upper", g.upper);
}

void put_median_numbers(Numbers& nums, const std::string& label, std::size_t n, double median, double iqr,
                        double ci_lower, double ci_upper) {
  const std::string k = group_numbers_key(label);
  nums.set(k + "n", static_cast<double>(n));
  nums.set(k + "median", median);
  nums.set(k + "iqr", iqr);
  nums.set(k + "ci_lower", ci_lower);
  nums.set(k + "ci_upper", ci_upper);
}

}  // namespace tvx
