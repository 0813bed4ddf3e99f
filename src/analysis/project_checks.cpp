#include "analysis/project_checks.h"

#include <fmt/format.h>
#include <algorithm>
#include <cmath>

#include "analysis/posthoc.h"
#include "analysis/project_checks_detail.h"
#include "analysis/project_checks_results.h"
#include "analysis/stat_analysis_figure.h"
#include "core/log_escape.h"
#include "figures/plot_types.h"

namespace tvx {

namespace {

using namespace load_checks;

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

// All values of the result's variables together: a repeated design's rows are the values of its
// several variables.
std::size_t all_values(const StatAnalysis& a) {
  std::size_t all = 0;
  for (const StatvarPtr& v : referenced_variables(a)) {
    std::size_t n = v->data() ? v->data()->size() : 0;
    if (v->data_original()) n = std::max(n, v->data_original()->size());
    all += n;
  }
  return all;
}

void check_count(const std::string& where, double n, std::size_t most);

bool is_df_key(std::string_view name) { return name == "df" || name.starts_with("df_"); }

// Degrees of freedom: not-a-number, none, or at least one (a corrected df, as Welch's or a
// sphericity correction, is a fraction but never below one), and no more than the values can give:
// the rows of all the result's variables together, or for a table of counts (r - 1)(c - 1).
void check_df(const std::string& where, double df, std::size_t most, std::size_t all, const Table* counts) {
  if (std::isnan(df)) return;
  double bound = static_cast<double>(std::max<std::size_t>(all, 1));
  if (counts) {
    const double r = static_cast<double>(counts->rows()), c = static_cast<double>(counts->cols());
    bound = std::max(bound, std::max(r - 1.0, 1.0) * std::max(c - 1.0, 1.0));
  }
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

}  // namespace

std::vector<std::string> check_read_result(StatAnalysis& a, ResultReadCache& cache) {
  std::vector<std::string> warnings;
  // Names are shown escaped: a damaged one may hold control characters.
  if (a.test && !default_figure_kind(*a.test))
    refuse("StatAnalysis.test", "unknown test '" + escape_for_log(*a.test) + "'");
  if (a.fig_type && !is_plot_type(*a.fig_type))
    refuse("StatAnalysis.fig_type", "unknown figure kind '" + escape_for_log(*a.fig_type) + "'");
  // What the variables give is taken from them before anything is judged by it.
  take_groups_from_data(a, cache.impl(), warnings);
  // Group rows taken again from the data are no longer those the pairwise table was made from.
  const bool rows_as_written = warnings.empty();
  take_contingency_from_data(a, cache.impl(), warnings);
  const std::size_t most = most_values(a);
  const std::size_t all = all_values(a);
  for (const auto& [key, x] : a.numbers) {
    const std::string_view name = key_name(key);
    if (is_probability_key(name)) check_probability("StatAnalysis.numbers." + key, x);
    if (name == "n") check_count("StatAnalysis.numbers." + key, x, most);
    if (is_df_key(name))
      check_df("StatAnalysis.numbers." + key, x, most, all, a.contingency_table ? &*a.contingency_table : nullptr);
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
  check_kind_of_test(a);
  check_fields_of_test(a);
  check_posthoc(a);
  check_groups(a);
  check_number_names(a);
  check_anova_numbers(a);
  check_p_values(a);
  check_verdict(a);
  check_data_changed(a);
  check_texts_name_variables(a);
  check_result_agreement(a, rows_as_written);
  return warnings;
}

void check_read_significance(const stats::Significance::Persisted& p) {
  if (p.p) check_probability("Significance.p", *p.p);
  if (p.raw_p) check_probability("Significance.raw_p", *p.raw_p);
  if (!(p.alpha > 0.0 && p.alpha < 1.0))
    refuse("Significance.alpha", fmt::format("{} is not a significance level", p.alpha));
}

std::optional<std::string> check_read_variable(Statvar& v) {
  if (v.fig_type() && !is_plot_type(*v.fig_type()))
    refuse("Statvar.fig_type", "unknown figure kind '" + escape_for_log(*v.fig_type()) + "'");
  // The name is kept twice: by a variable of the table and by its column, which keeps the header
  // as read (a derived variable names its column after what it was made from).
  if (v.derived_from().empty())
    for (const auto& [field, column] : {std::pair{"data", v.data()}, std::pair{"_data_original", v.data_original()}})
      if (column && !column->name().empty() && !names_column(v.name, column->name()))
        refuse("Statvar.name", "'" + escape_for_log(v.name) + "' is not the name '" + escape_for_log(column->name()) +
                                   "' of its column (" + field + ")");
  // The counts and descriptives the Data Summary and the driver show are worked out from the
  // column: where they are not what it gives, the column's stand (its verdict on normality
  // decided again unless it was decided by hand).
  const auto fault = descriptives_fault(v);
  if (!fault) return std::nullopt;
  v.set_normality_override(v.normality_override());
  return *fault + "; the variable's descriptives are taken from its values";
}

}  // namespace tvx
