// The combined figures of a read project against the variables it holds, and what its results
// derive from each other.

#include "analysis/project_checks.h"

#include <fmt/format.h>
#include <algorithm>

#include "analysis/project_checks_detail.h"
#include "analysis/project_checks_results.h"
#include "analysis/project_state.h"
#include "analysis/stat_analysis_figure.h"
#include "core/log_escape.h"
#include "figures/plot_types.h"

namespace tvx {

namespace {

// What is wrong with one source of a combined figure, or nothing; `kept` tells whether the
// figure can stand all the same.
struct SourceFault {
  std::string what;
  bool kept = false;
};

std::optional<SourceFault> source_fault(const pcomb::SourceFigure& src, const std::vector<std::string>& names) {
  // A source record without its texts takes the record's defaults: there is nothing to compare.
  if (src.key.empty()) return std::nullopt;
  const std::size_t bar = src.key.find('|');
  const std::string source = bar == std::string::npos ? std::string() : src.key.substr(0, bar);
  // A rebuild finds a source's figure again by its key: a key that names another tab, test or
  // variables than the source would draw another figure under its label.
  if (source != pcomb::SOURCE_DESC && source != pcomb::SOURCE_QSTAT && source != pcomb::SOURCE_CSTAT)
    return SourceFault{"its key '" + escape_for_log(src.key) + "' names no tab"};
  // The key repeats the source's test and variables, then counts its occurrence.
  const std::string identity = source + "|" + src.test + "|" + src.variables + "#";
  const std::string_view rest = std::string_view(src.key).substr(std::min(identity.size(), src.key.size()));
  if (!src.key.starts_with(identity) || rest.empty() ||
      !std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return SourceFault{"its key '" + escape_for_log(src.key) + "' does not name its test and variables"};
  // A figure outlives its sources (a result removed since, the variables of another data file):
  // it stands as drawn, and a rebuild keeps such a source as it is.
  const std::string kept = "; a rebuild keeps that source as it is";
  if (source != pcomb::SOURCE_DESC && !default_figure_kind(src.test))
    return SourceFault{"it names a test '" + escape_for_log(src.test) + "' the program does not have" + kept, true};
  if (!src.plot_type.empty() && !is_plot_type(src.plot_type))
    return SourceFault{
        "it names a figure kind '" + escape_for_log(src.plot_type) + "' the program does not have" + kept, true};
  if (source == pcomb::SOURCE_DESC && std::find(names.begin(), names.end(), src.variables) == names.end())
    return SourceFault{"it names a variable '" + escape_for_log(src.variables) + "' the project does not hold" + kept,
                       true};
  return std::nullopt;
}

}  // namespace

std::vector<std::string> check_read_project(ProjectState& s) {
  std::vector<std::string> warnings;
  std::vector<std::string> names;
  for (const auto* list : {&s.variables, &s.desc_vars})
    for (const StatvarPtr& v : *list)
      if (v) names.push_back(v->name);
  CombinedPlots kept;
  for (std::size_t i = 0; i < s.combined_plots.size(); ++i) {
    const auto& plot = s.combined_plots[i];
    const std::string name = fmt::format("combined_plots[{}] ('{}')", i,
                                         escape_for_log(plot->title().empty() ? plot->mode_label() : plot->title()));
    bool set_aside = false;
    for (std::size_t j = 0; j < plot->sources().size() && !set_aside; ++j) {
      const auto fault = source_fault(plot->sources()[j], names);
      if (!fault) continue;
      const std::string where = fmt::format("source {} ('{}')", j, escape_for_log(plot->sources()[j].label));
      if (fault->kept) {
        warnings.push_back(fmt::format("{}: {}: {}", name, where, fault->what));
      } else {
        warnings.push_back(fmt::format("{} was set aside: {}: {}", name, where, fault->what));
        set_aside = true;
      }
    }
    if (!set_aside) kept.push_back(plot);
  }
  s.combined_plots = std::move(kept);
  for (const auto& [list, results] : {std::pair{"qstats", &s.qstats}, std::pair{"cstats", &s.cstats}})
    for (std::size_t i = 0; i < results->size(); ++i)
      for (const std::string& w : mend_derived_numbers(*(*results)[i]))
        warnings.push_back(fmt::format("{}[{}]: {}", list, i, w));
  return warnings;
}

}  // namespace tvx
