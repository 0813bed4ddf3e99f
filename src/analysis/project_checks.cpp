#include "analysis/project_checks.h"

#include <fmt/format.h>
#include <algorithm>
#include <cmath>

#include "analysis/project_records.h"
#include "analysis/stat_analysis_figure.h"
#include "core/log_escape.h"
#include "figures/plot_types.h"

namespace tvx {

namespace {

[[noreturn]] void refuse(const std::string& where, const std::string& what) {
  throw ProjectFormatError(where + ": " + what);
}

// The last part of a dotted key ("logrank.p" -> "p").
std::string_view key_name(std::string_view key) {
  const std::size_t dot = key.rfind('.');
  return dot == std::string_view::npos ? key : key.substr(dot + 1);
}

bool is_probability_key(std::string_view name) { return name == "p" || name.starts_with("p_") || name == "power"; }

void check_probability(const std::string& where, double x) {
  // Not-a-number stands for a value that could not be worked out.
  if (!std::isnan(x) && !(x >= 0.0 && x <= 1.0)) refuse(where, fmt::format("{} is not a probability", x));
}

// The most values any variable of the result holds (before outliers were removed, too): no count
// of the result can exceed it.
std::size_t most_values(const StatAnalysis& a) {
  std::size_t most = 0;
  const auto add = [&](const StatvarPtr& v) {
    if (!v) return;
    if (v->data()) most = std::max(most, v->data()->size());
    if (v->data_original) most = std::max(most, v->data_original->size());
  };
  for (const StatvarPtr& v : referenced_variables(a)) add(v);
  return most;
}

void check_count(const std::string& where, double n, std::size_t most) {
  if (std::isnan(n)) return;
  if (!(n >= 0.0) || n != std::floor(n)) refuse(where, fmt::format("the count {} is not a whole number", n));
  if (n > static_cast<double>(most))
    refuse(where, fmt::format("the count {} exceeds the {} values of the result's variables", n, most));
}

}  // namespace

void check_read_result(const StatAnalysis& a) {
  // Names are shown escaped: a damaged one may hold control characters.
  if (a.test && !default_figure_kind(*a.test))
    refuse("StatAnalysis.test", "unknown test '" + escape_for_log(*a.test) + "'");
  if (a.fig_type && !is_plot_type(*a.fig_type))
    refuse("StatAnalysis.fig_type", "unknown figure kind '" + escape_for_log(*a.fig_type) + "'");
  const std::size_t most = most_values(a);
  for (const auto& [key, x] : a.numbers) {
    const std::string_view name = key_name(key);
    if (is_probability_key(name)) check_probability("StatAnalysis.numbers." + key, x);
    if (name == "n") check_count("StatAnalysis.numbers." + key, x, most);
  }
  if (a.group_statistics) {
    std::visit(
        [&](const auto& rows) {
          for (const auto& row : rows) check_count("StatAnalysis.group_statistics.n", static_cast<double>(row.n), most);
        },
        *a.group_statistics);
  }
}

void check_read_significance(const stats::Significance::Persisted& p) {
  if (p.p) check_probability("Significance.p", *p.p);
  if (p.raw_p) check_probability("Significance.raw_p", *p.raw_p);
  if (!(p.alpha > 0.0 && p.alpha < 1.0))
    refuse("Significance.alpha", fmt::format("{} is not a significance level", p.alpha));
}

void check_read_variable(const Statvar& v) {
  if (v.fig_type && !is_plot_type(*v.fig_type))
    refuse("Statvar.fig_type", "unknown figure kind '" + escape_for_log(*v.fig_type) + "'");
}

}  // namespace tvx
