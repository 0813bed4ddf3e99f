#pragma once
// The plot editor's view of a result and of a variable as figure holders. A result hands the
// model its group statistics rows, so error bars of a one-factor result can be recomputed.
#include "analysis/stat_analysis.h"
#include "analysis/statvar.h"
#include "figures/figure_model.h"

namespace tvx::ped {

class StatAnalysisSource : public FigureSource {
 public:
  explicit StatAnalysisSource(const StatAnalysis& result) : result_(result) {}
  // The result's figure, held from the first call on for as long as the source lives.
  const FigureJson* figure() const override;
  std::string kind() const override;
  std::optional<std::vector<std::vector<FigureJson>>> group_statistics() const override;

 private:
  const StatAnalysis& result_;
  mutable std::shared_ptr<const FigureJson> held_;
};

class StatvarSource : public FigureSource {
 public:
  explicit StatvarSource(const Statvar& var) : var_(var) {}
  const FigureJson* figure() const override { return var_.figure() ? var_.figure().get() : nullptr; }
  std::string kind() const override { return var_.fig_type().value_or(""); }

 private:
  const Statvar& var_;
};

}  // namespace tvx::ped
