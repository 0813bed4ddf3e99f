#include "analysis/project_checks.h"

#include <fmt/format.h>
#include <algorithm>
#include <cmath>

#include "analysis/posthoc.h"
#include "analysis/project_records.h"
#include "analysis/stat_analysis_figure.h"
#include "core/log_escape.h"
#include "figures/plot_types.h"
#include "stats/descriptives.h"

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
    if (v->data_original()) most = std::max(most, v->data_original()->size());
  };
  for (const StatvarPtr& v : referenced_variables(a)) add(v);
  return most;
}

void check_count(const std::string& where, double n, std::size_t most);

bool is_df_key(std::string_view name) { return name == "df" || name.starts_with("df_"); }

// Degrees of freedom: not-a-number, none, or at least one (a corrected df, as Welch's or a
// sphericity correction, is a fraction but never below one), and no more than the values can give:
// a chi-squared table's (r - 1)(c - 1) stays below the square of the values, a repeated design's
// below the values times its variables.
void check_df(const std::string& where, double df, std::size_t most, std::size_t variables) {
  if (std::isnan(df)) return;
  const double bound =
      static_cast<double>(std::max<std::size_t>(most, 1)) * static_cast<double>(std::max(most, variables));
  if (!(df == 0.0 || (df >= 1.0 && df <= bound)))
    refuse(where, fmt::format("{} cannot be the degrees of freedom of {} values", df, most));
}

// A table of counts (a contingency table): whole numbers, none below zero, adding up to no more
// than the values.
void check_count_table(const std::string& where, const Table& t, std::size_t most) {
  double total = 0;
  for (const Column& c : t.columns()) {
    for (std::size_t i = 0; i < c.size(); ++i) {
      if (c.is_na(i)) continue;
      const double x = c.kind() == ValueKind::Int     ? static_cast<double>(c.int_data()[i])
                       : c.kind() == ValueKind::Float ? c.float_data()[i]
                                                      : std::nan("");
      if (std::isnan(x)) refuse(where, "a cell is not a count");
      check_count(where, x, most);
      total += x;
    }
  }
  if (total > static_cast<double>(most))
    refuse(where,
           fmt::format("the counts add up to {}, more than the {} values of the result's variables", total, most));
}

void check_count(const std::string& where, double n, std::size_t most) {
  if (std::isnan(n)) return;
  if (!(n >= 0.0) || n != std::floor(n)) refuse(where, fmt::format("the count {} is not a whole number", n));
  if (n > static_cast<double>(most))
    refuse(where, fmt::format("the count {} exceeds the {} values of the result's variables", n, most));
}

std::string describe_descriptive(const DescriptiveValue& v) {
  if (const auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
  if (const auto* d = std::get_if<double>(&v)) return fmt::format("{}", *d);
  return "(not a number)";
}

}  // namespace

void check_read_result(const StatAnalysis& a) {
  // Names are shown escaped: a damaged one may hold control characters.
  if (a.test && !default_figure_kind(*a.test))
    refuse("StatAnalysis.test", "unknown test '" + escape_for_log(*a.test) + "'");
  if (a.fig_type && !is_plot_type(*a.fig_type))
    refuse("StatAnalysis.fig_type", "unknown figure kind '" + escape_for_log(*a.fig_type) + "'");
  const std::size_t most = most_values(a);
  const std::size_t variables = referenced_variables(a).size();
  for (const auto& [key, x] : a.numbers) {
    const std::string_view name = key_name(key);
    if (is_probability_key(name)) check_probability("StatAnalysis.numbers." + key, x);
    if (name == "n") check_count("StatAnalysis.numbers." + key, x, most);
    if (is_df_key(name)) check_df("StatAnalysis.numbers." + key, x, most, variables);
  }
  if (a.contingency_table) check_count_table("StatAnalysis.contingency_table", *a.contingency_table, most);
  // A procedure the program does not have would be offered, run and reported under its name.
  if (a.posthoc_method && !a.posthoc_method->empty() && !posthoc::get(*a.posthoc_method))
    refuse("StatAnalysis.posthoc_method", "unknown post-hoc procedure '" + escape_for_log(*a.posthoc_method) + "'");
  if (a.posthoc_context) {
    const std::string& f = a.posthoc_context->family;
    if (f != posthoc::FAMILY_INDEPENDENT && f != posthoc::FAMILY_REPEATED && f != posthoc::FAMILY_ANCOVA &&
        f != posthoc::FAMILY_FACTORIAL)
      refuse("StatAnalysis.posthoc_context.family", "unknown post-hoc family '" + escape_for_log(f) + "'");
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
  if (v.fig_type() && !is_plot_type(*v.fig_type()))
    refuse("Statvar.fig_type", "unknown figure kind '" + escape_for_log(*v.fig_type()) + "'");
  // The counts the Data Summary and the driver show are worked out from the column: a stored one
  // that its column does not have is damage, not a number to show.
  if (!v.data()) return;
  const DescriptiveValue* stored = v.descriptives().find("N");
  if (!stored) return;
  const std::size_t n = stats::cell_counts(*v.data()).N;
  const std::int64_t* whole = std::get_if<std::int64_t>(stored);
  if (!whole || *whole != static_cast<std::int64_t>(n))
    refuse("Statvar.descriptives.N",
           fmt::format("the stored count {} is not the {} values of the column", describe_descriptive(*stored), n));
}

}  // namespace tvx
