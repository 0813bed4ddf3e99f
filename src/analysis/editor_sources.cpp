/*
 * Serves a result's figure, kind and group statistics to the plot editor.
 */
#include "analysis/editor_sources.h"

#include "figures/editor_sources.h"

namespace tvx::ped {

// A null document is not remembered, so the next call asks the result again.
const FigureJson* StatAnalysisSource::figure() const {
  if (!held_) held_ = result_.figure_document();
  return held_.get();
}

std::string StatAnalysisSource::kind() const { return result_.fig_type.value_or(""); }

std::optional<std::vector<std::vector<FigureJson>>> StatAnalysisSource::group_statistics() const {
  if (!result_.group_statistics) return std::nullopt;
  return std::visit([](const auto& rows) { return group_statistics_rows(rows); }, *result_.group_statistics);
}

}  // namespace tvx::ped
