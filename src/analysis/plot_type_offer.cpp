#include "analysis/plot_type_offer.h"

#include <algorithm>
#include <utility>

#include "analysis/stat_analysis.h"
#include "analysis/stat_analysis_figure.h"
#include "analysis/statvar.h"
#include "figures/plot_types.h"

namespace tvx {

namespace {

using P = PlotTypes;
using Kinds = std::vector<std::string>;

const Kinds kChisq{P::STACK_BAR_PERCENT, P::STACK_BAR_ABSOLUTE, P::GROUP_BAR_ABSOLUTE, P::CHISQ_HEATMAP,
                   P::CHISQ_MOSAIC};
const Kinds kMean{P::MEAN_BAR,           P::MEAN_LINE, P::MEAN_ERROR_BARS, P::MEAN_BOX_JITTER,
                  P::MEAN_VIOLIN_JITTER, P::RAINCLOUD, P::MEAN_SPAGHETTI};
const Kinds kAnova{P::MEAN_BAR,    P::MEAN_LINE,  P::MEAN_ERROR_BARS, P::MULTI_BOX,
                   P::MULTI_VIOLIN, P::MULTI_STRIP, P::MULTI_ECDF,     P::RAINCLOUD};
const Kinds kMulti{P::MULTI_BOX,   P::MULTI_VIOLIN, P::MULTI_HIST_PLOT, P::MULTI_DIST_PLOT,
                   P::MULTI_STRIP, P::MULTI_ECDF,   P::RAINCLOUD};
const Kinds kKm{P::KAPLAN_MEIER, P::KAPLAN_MEIER_REVERSE, P::KM_CUM_HAZARD, P::KM_LOG_LOG};
const Kinds kRoc{P::ROC_CURVE, P::ROC_PR_CURVE, P::ROC_LIFT};
const Kinds kScatter{P::SCATTER_LINE, P::SCATTER_MARGINAL, P::SCATTER_HEXBIN, P::SCATTER_KDE, P::SCATTER_RESIDUAL};
const Kinds kAncova{P::GROUP_SCATTER, P::ANCOVA_ADJ_MEANS, P::ANCOVA_INTERACTION};
const Kinds kTwoAnova{P::GROUP_BAR_MEANS, P::TWOANOVA_INTERACTION, P::TWOANOVA_HEATMAP};
const Kinds kManova{P::MULTI_MEAN_BAR_GROUP, P::MANOVA_RADAR, P::MANOVA_PARALLEL, P::MANOVA_SPLOM};
const Kinds kMlr{P::MULTI_REG_SCATTER, P::MLR_COEF_FOREST, P::MLR_ACTUAL_PRED, P::MLR_RESIDUAL};
const Kinds kLogreg{P::MULTI_LOGREG_SCATTER, P::LOGREG_OR_FOREST, P::LOGREG_PRED_DIST, P::LOGREG_ROC};
const Kinds kMnreg{P::MULTI_MULTI_LOGREG_SCATTER, P::MNREG_COEF_HEAT, P::MNREG_PRED_BAR};
const Kinds kPred{P::PREDICTOR_FOREST, P::PRED_METHOD_HEAT, P::PRED_IMP_BAR};
const Kinds kNormality{P::QQ_PLOT, P::HIST_NORMAL, P::MULTI_BOX, P::MULTI_DIST_PLOT};
const Kinds kKendallW{P::RANK_CONCORD_LINES, P::AGREEMENT_HEATMAP};
const Kinds kFleiss{P::KAPPA_FOREST, P::AGREEMENT_HEATMAP};
const Kinds kPctAgree{P::AGREEMENT_BARS, P::CHISQ_HEATMAP, P::STACK_BAR_PERCENT, P::GROUP_BAR_ABSOLUTE};
const Kinds kGroupedCont{P::MULTI_BOX,   P::MULTI_VIOLIN, P::MULTI_HIST_PLOT, P::MULTI_DIST_PLOT,
                         P::MULTI_STRIP, P::MULTI_ECDF,   P::RAINCLOUD,       P::MEAN_BOX_JITTER,
                         P::MEAN_VIOLIN_JITTER, P::MEAN_SPAGHETTI};
const Kinds kGroupedCateg{P::STACK_BAR_ABSOLUTE, P::STACK_BAR_PERCENT, P::GROUP_BAR_ABSOLUTE, P::CHISQ_HEATMAP,
                          P::CHISQ_MOSAIC};
const Kinds kNeedsGroup{P::MULTI_BOX,   P::MULTI_VIOLIN, P::MULTI_HIST_PLOT, P::MULTI_DIST_PLOT,
                        P::MULTI_STRIP, P::MULTI_ECDF,   P::RAINCLOUD,       P::MEAN_BOX_JITTER,
                        P::MEAN_VIOLIN_JITTER, P::MEAN_SPAGHETTI};

using S = StatAnalysis;
const std::vector<std::pair<std::string, const Kinds*>>& test_map() {
  static const std::vector<std::pair<std::string, const Kinds*>> map{
      {std::string(S::TEST_CHISQUARE), &kChisq},
      {std::string(S::TEST_TTEST), &kMean},
      {std::string(S::TEST_PAIREDTTEST), &kMean},
      {std::string(S::TEST_WILCOXON), &kMean},
      {std::string(S::TEST_REPEATEDANOVA), &kMean},
      {std::string(S::TEST_ANOVA), &kAnova},
      {std::string(S::TEST_MANNWHITNEYUTEST), &kMulti},
      {std::string(S::TEST_KRUSKALWALLIS), &kMulti},
      {std::string(S::TEST_FRIEDMAN), &kMulti},
      {std::string(S::TEST_TWOAWAYANOVA), &kTwoAnova},
      {std::string(S::TEST_SCHEIRERRAYHARE), &kTwoAnova},
      {std::string(S::TEST_ANCOVA), &kAncova},
      {std::string(S::TEST_MANOVA), &kManova},
      {std::string(S::TEST_PEARSONCORRELATION), &kScatter},
      {std::string(S::TEST_SPEARMANCORRELATION), &kScatter},
      {std::string(S::TEST_PARTIALPEARSON), &kScatter},
      {std::string(S::TEST_PARTIALSPEARMAN), &kScatter},
      {std::string(S::TEST_SIMPLELINEARREG), &kScatter},
      {std::string(S::TEST_THEILSEN), &kScatter},
      {std::string(S::TEST_KAPLANMEIER), &kKm},
      {std::string(S::TEST_ROCCURVE), &kRoc},
      {std::string(S::TEST_MULTIPLELINEARREG), &kMlr},
      {std::string(S::TEST_MULTIPLELOGREG), &kLogreg},
      {std::string(S::TEST_MULTIPLEMULTINOMREG), &kMnreg},
      {std::string(S::TEST_AUTOPREDICTORSELECTION), &kPred},
      {std::string(S::TEST_SHAPIROWILK), &kNormality},
      {std::string(S::TEST_KENDALLW), &kKendallW},
      {std::string(S::TEST_COHENKAPPA), &kChisq},
      {std::string(S::TEST_FLEISSKAPPA), &kFleiss},
      {std::string(S::TEST_PERCENTAGREEMENT), &kPctAgree},
  };
  return map;
}

const Kinds* kinds_of_test(std::string_view test) {
  for (const auto& [name, kinds] : test_map())
    if (name == test) return kinds;
  return nullptr;
}

bool offers_kind(const Kinds& kinds, std::string_view kind) {
  return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

// A variable's own figure kinds come from the variable's drawing: the distribution, count and
// time kinds (its label kind is never offered, having nothing to switch to).
Kinds own_kinds(std::string_view type) {
  Kinds out;
  for (const auto k : variable_plot_kinds(type)) out.emplace_back(k);
  return out;
}

}  // namespace

bool needs_group(std::string_view kind) { return offers_kind(kNeedsGroup, kind); }

const std::vector<std::string>& plot_type_tests() {
  static const std::vector<std::string> tests = [] {
    std::vector<std::string> t;
    for (const auto& [name, kinds] : test_map()) t.push_back(name);
    return t;
  }();
  return tests;
}

std::vector<std::string> test_plot_types(std::string_view test) {
  const Kinds* k = kinds_of_test(test);
  return k ? *k : Kinds{};
}

std::vector<std::string> grouped_plot_types(std::string_view t) {
  if (t == Statvar::TYPE_CONTINUOUS) return kGroupedCont;
  if (t == Statvar::TYPE_CATEGORICAL || t == Statvar::TYPE_BINARY) return kGroupedCateg;
  if (t == Statvar::TYPE_DATETIME) return own_kinds(Statvar::TYPE_DATETIME);
  return {};
}

std::vector<std::string> available_plot_types(const PlotTypeHolder& h) {
  if (!h.can_redraw) return {};
  if (const Kinds* k = kinds_of_test(h.test)) {
    Kinds out;
    for (const auto& kind : *k)
      if ((h.has_second_variable || !needs_group(kind)) && !offers_kind(h.refused_kinds, kind)) out.push_back(kind);
    return out;
  }
  if (h.grouped_desc) return grouped_plot_types(h.variable_type);
  for (const std::string_view type : {Statvar::TYPE_CONTINUOUS, Statvar::TYPE_CATEGORICAL, Statvar::TYPE_DATETIME})
    if (Kinds kinds = own_kinds(type); offers_kind(kinds, h.fig_type)) return kinds;
  return {};
}

PlotTypeHolder plot_type_holder(const StatAnalysis& result) {
  PlotTypeHolder h;
  h.can_redraw = true;
  h.test = result.test.value_or("");
  if (result.v2) {
    if (const auto* one = std::get_if<StatvarPtr>(&*result.v2)) h.has_second_variable = *one != nullptr;
    else h.has_second_variable = !std::get<StatvarList>(*result.v2).empty();
  }
  h.fig_type = result.fig_type.value_or("");
  // Drawing such a kind is always refused, whatever the data: the list would offer a dead end.
  const ResultFigureData data = result_figure_data(result);
  for (const auto& kind : test_plot_types(h.test))
    if (!result_plot_kind_applies(data, kind)) h.refused_kinds.push_back(kind);
  return h;
}

PlotTypeHolder plot_type_holder(const Statvar& variable) {
  PlotTypeHolder h;
  h.can_redraw = true;
  h.fig_type = variable.fig_type.value_or("");
  return h;
}

PlotTypeHolder grouped_plot_type_holder(const Statvar& variable, std::string fig_type) {
  PlotTypeHolder h;
  h.can_redraw = true;
  h.grouped_desc = true;
  h.variable_type = variable.type;
  h.fig_type = std::move(fig_type);
  return h;
}

}  // namespace tvx
