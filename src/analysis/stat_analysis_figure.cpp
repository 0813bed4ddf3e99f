// The figure of a result by kind: one dispatch from a kind to its builder and the builder's
// arguments, used for the default figure of a run, for the user's preferred kind per test and for
// the plot editor's switch of kind.
#include "analysis/stat_analysis_figure.h"

#include <stdexcept>
#include <string>

#include "analysis/test_spec.h"
#include "core/global_settings.h"
#include "core/i18n.h"
#include "core/log.h"
#include "figures/plot_designer_agreement.h"
#include "figures/plot_designer_contingency.h"
#include "figures/plot_designer_groups.h"
#include "figures/plot_designer_means.h"
#include "figures/plot_designer_model_scatter.h"
#include "figures/plot_designer_models.h"
#include "figures/plot_designer_predictor.h"
#include "figures/plot_designer_scatter.h"
#include "figures/plot_designer_survival.h"
#include "figures/plot_types.h"
#include "stats/fit_reuse.h"

namespace tvx {
namespace {

namespace PD = PLotDesigner;
using PT = PlotTypes;
using SlotData = ResultFigureData::SlotData;

// What one draw works on: the holder's data, the kind asked for and the pair roles.
struct Ask {
  const ResultFigureData& d;
  std::string_view kind;
  const VarSnapshot* grouping = nullptr;
  const VarSnapshot* value = nullptr;
  int width = 0;
  int height = 0;

  [[noreturn]] void missing(std::string_view what) const {
    throw std::invalid_argument("'" + std::string(kind) + "' needs " + std::string(what) +
                                ", which this result does not have.");
  }
  [[noreturn]] void no_grouping() const {
    throw std::invalid_argument("'" + std::string(kind) +
                                "' needs a grouping variable, but this result has only one variable. Re-run the test "
                                "with a grouping variable to use it.");
  }

  const VarSnapshot& single(const std::optional<SlotData>& slot, std::string_view what) const {
    if (!slot || slot->is_list || slot->members.size() != 1) missing(what);
    return slot->members.front();
  }
  const VarSnapshot& first() const { return single(d.v1, "a single first variable"); }
  const VarSnapshot& second() const { return single(d.v2, "a single second variable"); }
  const VarSnapshot& third() const { return single(d.v3, "a single third variable"); }

  static const Column& column(const VarSnapshot& v) {
    if (!v.data) throw std::invalid_argument("variable '" + v.name + "' has no data");
    return *v.data;
  }

  // The second slot as a list: one variable is a list of one, no second slot an empty list.
  std::vector<const VarSnapshot*> second_list() const {
    std::vector<const VarSnapshot*> out;
    if (d.v2)
      for (const auto& m : d.v2->members) out.push_back(&m);
    return out;
  }

  ContingencyTable contingency() const {
    if (!d.contingency_table) missing("a contingency table");
    return contingency_from_table(*d.contingency_table);
  }
  const std::vector<GroupStat>& group_rows() const {
    const auto* rows = d.group_statistics ? std::get_if<std::vector<GroupStat>>(d.group_statistics) : nullptr;
    if (!rows) missing("group statistics");
    return *rows;
  }
  const std::vector<CellStat>& cell_rows() const {
    const auto* rows = d.group_statistics ? std::get_if<std::vector<CellStat>>(d.group_statistics) : nullptr;
    if (!rows) missing("the cell statistics of a design with factors");
    return *rows;
  }
  const nlohmann::json& field(const nlohmann::json* f, std::string_view what) const {
    if (!f) missing(what);
    return *f;
  }
  // The means figures name the grouping and value sides; without a pair there is nothing to name.
  void need_pair() const {
    if (!grouping || !value) no_grouping();
  }
};

using Build = FigurePair (*)(const Ask&);

// ---- builders by their arguments ----

template <FigurePair (*F)(std::string_view, std::string_view, const ContingencyTable&, int, int)>
FigurePair from_counts(const Ask& a) {
  const auto& x = a.first();
  const auto& y = a.second();
  return F(x.name, y.name, a.contingency(), a.width, a.height);
}

template <FigurePair (*F)(std::string_view, std::string_view, const std::vector<GroupStat>&, int, int)>
FigurePair from_group_rows(const Ask& a) {
  a.need_pair();
  return F(a.grouping->name, a.value->name, a.group_rows(), a.width, a.height);
}

template <FigurePair (*F)(const Column&, std::string_view, const Column&, std::string_view, int, int)>
FigurePair from_groups(const Ask& a) {
  return F(Ask::column(*a.grouping), a.grouping->name, Ask::column(*a.value), a.value->name, a.width, a.height);
}

template <FigurePair (*F)(const Column&, std::string_view, const Column&, std::string_view, int, int)>
FigurePair from_pair(const Ask& a) {
  const TestSpec* spec = test_spec(a.d.test);
  const bool predictor_second = spec && spec->predictor_second;
  const auto& x = predictor_second ? a.second() : a.first();
  const auto& y = predictor_second ? a.first() : a.second();
  return F(Ask::column(x), x.name, Ask::column(y), y.name, a.width, a.height);
}

// Factor A in the second slot, factor B in the third, the outcome in the first.
template <FigurePair (*F)(std::string_view, std::string_view, std::string_view, const std::vector<CellStat>&, int, int)>
FigurePair from_cells(const Ask& a) {
  const auto& outcome = a.first();
  const auto& factor_a = a.second();
  const auto& factor_b = a.third();
  return F(factor_a.name, factor_b.name, outcome.name, a.cell_rows(), a.width, a.height);
}

FigurePair multi_group_bars(const Ask& a) {
  const auto& outcome = a.first();
  std::vector<std::string> names;
  for (const auto* m : a.second_list()) names.push_back(m->name);
  static const std::vector<CellStat> none;
  // Without group statistics the figure has no bars rather than failing.
  const std::vector<CellStat>& rows = a.d.group_statistics ? a.cell_rows() : none;
  return PD::mean_bar_groups(names, outcome.name, rows, a.width, a.height);
}

// The figures of a grouping variable against outcomes. A MANOVA result holds its one outcome in
// the first slot and its factors in the second; the builders want the group first and the
// outcomes after it. Handing them the slots as they stand would group by the outcome's values and
// read the factors as outcomes, so the outcomes are the continuous variables of both slots and the
// group is the first other variable (of the second slot before the first).
struct OutcomeRoles {
  std::vector<const VarSnapshot*> outcomes;
  const VarSnapshot* group = nullptr;
};

OutcomeRoles outcome_roles(const ResultFigureData& d) {
  OutcomeRoles r;
  for (const auto* slot : {&d.v1, &d.v2}) {
    if (!*slot) continue;
    for (const auto& m : (*slot)->members)
      if (m.type == Statvar::TYPE_CONTINUOUS) r.outcomes.push_back(&m);
  }
  for (const auto* slot : {&d.v2, &d.v1}) {
    if (!*slot || r.group) continue;
    for (const auto& m : (*slot)->members)
      if (m.type != Statvar::TYPE_CONTINUOUS) {
        r.group = &m;
        break;
      }
  }
  return r;
}

// Profiles, axes and panels compare outcomes with each other: with one outcome a radar has no
// area, a scatter matrix is one empty panel and parallel coordinates have one axis. Such a result
// is refused before anything is drawn.
constexpr std::size_t kMinOutcomes = 2;

template <FigurePair (*F)(const Column&, std::string_view, const std::vector<Column>&, const std::vector<std::string>&,
                          int, int)>
FigurePair from_outcomes(const Ask& a) {
  const OutcomeRoles r = outcome_roles(a.d);
  if (!r.group) a.missing("a grouping variable");
  if (r.outcomes.size() < kMinOutcomes)
    throw std::invalid_argument(tr("msg_plot_needs_outcomes", {{"plot_type", a.kind}, {"n", r.outcomes.size()}}));
  std::vector<Column> outcomes;
  std::vector<std::string> names;
  for (const VarSnapshot* m : r.outcomes) {
    outcomes.push_back(Ask::column(*m));
    names.push_back(m->name);
  }
  return F(Ask::column(*r.group), r.group->name, outcomes, names, a.width, a.height);
}

// The covariate figures: group = the second variable, outcome = the first, covariate = the third.
template <FigurePair (*F)(const Column&, std::string_view, const Column&, std::string_view, const Column&,
                          std::string_view, int, int)>
FigurePair from_covariate(const Ask& a) {
  const auto& group = a.second();
  const auto& outcome = a.first();
  const auto& covariate = a.third();
  return F(Ask::column(group), group.name, Ask::column(outcome), outcome.name, Ask::column(covariate), covariate.name,
           a.width, a.height);
}

// The model figures: the outcome is the first variable, the predictors the second slot's list. A
// predictor typed categorical enters the refitted model as a category, also over numbers.
template <FigurePair (*F)(const Column&, std::string_view, const std::vector<const Column*>&,
                          const std::vector<std::string>&, int, int, const std::vector<bool>&)>
FigurePair from_model(const Ask& a) {
  const auto& outcome = a.first();
  std::vector<const Column*> predictors;
  std::vector<std::string> names;
  std::vector<bool> as_category;
  for (const auto* m : a.second_list()) {
    predictors.push_back(&Ask::column(*m));
    names.push_back(m->name);
    as_category.push_back(m->type == Statvar::TYPE_CATEGORICAL);
  }
  if (predictors.empty()) a.missing("predictors in the second slot");
  return F(Ask::column(outcome), outcome.name, predictors, names, a.width, a.height, as_category);
}

// ---- builders of the stored result documents ----

template <FigurePair (*F)(const nlohmann::json&, int, int)>
FigurePair from_estimates(const Ask& a) {
  return F(a.field(a.d.kmf_dict, "survival estimates"), a.width, a.height);
}
template <FigurePair (*F)(const nlohmann::json&, int, int)>
FigurePair from_roc(const Ask& a) {
  return F(a.field(a.d.roc_data, "ROC data"), a.width, a.height);
}
template <FigurePair (*F)(const nlohmann::json&, int, int)>
FigurePair from_normality(const Ask& a) {
  return F(a.field(a.d.normality_data, "normality data"), a.width, a.height);
}
FigurePair kendall_figure(const Ask& a) {
  return PD::rank_concordance_lines(a.field(a.d.kendall_data, "concordance data"), a.width, a.height);
}
// The matrix of Kendall's W when the result has one, else the pairwise kappa matrix.
FigurePair agreement_heatmap(const Ask& a) {
  const bool kendall = a.d.kendall_data && !a.d.kendall_data->empty();
  return PD::agreement_heatmap(kendall ? *a.d.kendall_data : a.field(a.d.agreement_data, "agreement data"), a.width,
                               a.height);
}
template <FigurePair (*F)(const nlohmann::json&, int, int)>
FigurePair from_agreement(const Ask& a) {
  return F(a.field(a.d.agreement_data, "agreement data"), a.width, a.height);
}

// The predictor figures: the search's data and the outcome's name (the first variable).
template <FigurePair (*F)(const nlohmann::json&, const std::string&, int, int)>
FigurePair from_forest(const Ask& a) {
  const nlohmann::json& d = a.field(a.d.forest_data, "predictor data");
  return F(d, a.first().name, a.width, a.height);
}

using FI = FigureInput;

// What a kind is drawn from: a result holding any of these inputs. A result whose shape lacks
// them can never have the kind, whatever its data: the kind is then neither offered nor applied
// as a preference.
struct KindEntry {
  const char* kind;
  FigureInputs drawn_from;
  Build build;
};

// In the order the kinds are listed for a result.
const KindEntry kKinds[] = {
    {PT::STACK_BAR_PERCENT, {FI::counts}, from_counts<PD::stack_bar_plot_percent>},
    {PT::STACK_BAR_ABSOLUTE, {FI::counts}, from_counts<PD::stack_bar_plot_absolute>},
    {PT::GROUP_BAR_ABSOLUTE, {FI::counts}, from_counts<PD::group_bar_plot_absolute>},
    {PT::CHISQ_HEATMAP, {FI::counts}, from_counts<PD::contingency_heatmap>},
    {PT::CHISQ_MOSAIC, {FI::counts}, from_counts<PD::mosaic_plot>},
    {PT::KAPLAN_MEIER, {FI::estimates}, from_estimates<PD::kaplan_meier_plot>},
    {PT::KAPLAN_MEIER_REVERSE, {FI::estimates}, from_estimates<PD::kaplan_meier_reverse_plot>},
    {PT::KM_CUM_HAZARD, {FI::estimates}, from_estimates<PD::km_cumulative_hazard>},
    {PT::KM_LOG_LOG, {FI::estimates}, from_estimates<PD::km_log_log>},
    {PT::ROC_CURVE, {FI::roc}, from_roc<PD::roc_curve_plot>},
    {PT::ROC_PR_CURVE, {FI::roc}, from_roc<PD::roc_precision_recall>},
    {PT::ROC_LIFT, {FI::roc}, from_roc<PD::roc_lift_chart>},
    {PT::MEAN_BAR, {FI::group_rows}, from_group_rows<PD::mean_bar>},
    {PT::MEAN_ERROR_BARS, {FI::group_rows}, from_group_rows<PD::mean_error_bars>},
    {PT::MEAN_LINE, {FI::group_rows}, from_group_rows<PD::mean_line>},
    {PT::MEAN_BOX_JITTER, {FI::groups}, from_groups<PD::mean_box_jitter>},
    {PT::MEAN_VIOLIN_JITTER, {FI::groups}, from_groups<PD::mean_violin_jitter>},
    {PT::RAINCLOUD, {FI::groups}, from_groups<PD::raincloud>},
    {PT::MEAN_SPAGHETTI, {FI::paired}, from_groups<PD::spaghetti_plot>},
    {PT::MULTI_BOX, {FI::groups}, from_groups<PD::multi_boxplot>},
    {PT::MULTI_VIOLIN, {FI::groups}, from_groups<PD::multi_violin>},
    {PT::MULTI_HIST_PLOT, {FI::groups}, from_groups<PD::multi_hist_plot>},
    {PT::MULTI_DIST_PLOT, {FI::groups}, from_groups<PD::multi_dist_plot>},
    {PT::MULTI_STRIP, {FI::groups}, from_groups<PD::multi_strip>},
    {PT::MULTI_ECDF, {FI::groups}, from_groups<PD::multi_ecdf>},
    {PT::SCATTER_LINE, {FI::pair}, from_pair<PD::scatter_plot_with_line>},
    {PT::SCATTER_MARGINAL, {FI::pair}, from_pair<PD::scatter_marginal>},
    {PT::SCATTER_HEXBIN, {FI::pair}, from_pair<PD::scatter_hexbin>},
    {PT::SCATTER_KDE, {FI::pair}, from_pair<PD::scatter_kde_contour>},
    {PT::SCATTER_RESIDUAL, {FI::pair}, from_pair<PD::scatter_residual>},
    {PT::GROUP_SCATTER, {FI::covariate}, from_covariate<PD::group_scatter_plot>},
    {PT::ANCOVA_ADJ_MEANS, {FI::covariate}, from_covariate<PD::ancova_adj_means>},
    {PT::ANCOVA_INTERACTION, {FI::covariate}, from_covariate<PD::ancova_interaction_plot>},
    {PT::GROUP_BAR_MEANS, {FI::cells}, from_cells<PD::group_bar_plot_means>},
    {PT::TWOANOVA_INTERACTION, {FI::cells}, from_cells<PD::two_way_interaction_plot>},
    {PT::TWOANOVA_HEATMAP, {FI::cells}, from_cells<PD::two_way_means_heatmap>},
    {PT::MULTI_MEAN_BAR_GROUP, {FI::group_bars}, multi_group_bars},
    {PT::MANOVA_RADAR, {FI::outcomes}, from_outcomes<PD::manova_radar>},
    {PT::MANOVA_PARALLEL, {FI::outcomes}, from_outcomes<PD::manova_parallel_coords>},
    {PT::MANOVA_SPLOM, {FI::outcomes}, from_outcomes<PD::manova_splom>},
    {PT::MULTI_REG_SCATTER, {FI::model}, from_model<PD::multi_regression_scatter_plot>},
    {PT::MLR_COEF_FOREST, {FI::model}, from_model<PD::mlr_coefficient_forest>},
    {PT::MLR_ACTUAL_PRED, {FI::model}, from_model<PD::mlr_actual_vs_predicted>},
    {PT::MLR_RESIDUAL, {FI::model}, from_model<PD::mlr_residual_vs_fitted>},
    {PT::MULTI_LOGREG_SCATTER, {FI::model}, from_model<PD::multi_logregression_scatter_plot>},
    {PT::LOGREG_OR_FOREST, {FI::model}, from_model<PD::logreg_odds_ratio_forest>},
    {PT::LOGREG_PRED_DIST, {FI::model}, from_model<PD::logreg_predicted_proba>},
    {PT::LOGREG_ROC, {FI::model}, from_model<PD::logreg_model_roc>},
    {PT::MULTI_MULTI_LOGREG_SCATTER, {FI::model}, from_model<PD::multi_multilogression_scatter_plot>},
    {PT::MNREG_COEF_HEAT, {FI::model}, from_model<PD::mnreg_coefficient_heatmap>},
    {PT::MNREG_PRED_BAR, {FI::model}, from_model<PD::mnreg_predicted_proba_bar>},
    {PT::QQ_PLOT, {FI::normality}, from_normality<PD::qq_plot>},
    {PT::HIST_NORMAL, {FI::normality}, from_normality<PD::hist_normal_plot>},
    {PT::RANK_CONCORD_LINES, {FI::concordance}, kendall_figure},
    {PT::AGREEMENT_HEATMAP, {FI::agreement, FI::concordance}, agreement_heatmap},
    {PT::KAPPA_FOREST, {FI::agreement}, from_agreement<PD::kappa_forest_plot>},
    {PT::AGREEMENT_BARS, {FI::agreement}, from_agreement<PD::agreement_metric_bars>},
    {PT::PREDICTOR_FOREST, {FI::forest}, from_forest<PD::predictor_forest_plot>},
    {PT::PRED_IMP_BAR, {FI::forest}, from_forest<PD::predictor_importance_bar>},
    {PT::PRED_METHOD_HEAT, {FI::forest}, from_forest<PD::predictor_method_heatmap>},
};

const std::vector<const char*>& kind_names() {
  static const std::vector<const char*> names = [] {
    std::vector<const char*> out;
    for (const auto& k : kKinds) out.push_back(k.kind);
    return out;
  }();
  return names;
}

const KindEntry* kind_entry_of(std::string_view kind) {
  for (const auto& k : kKinds)
    if (kind == k.kind) return &k;
  return nullptr;
}

ResultFigureData::SlotData slot_data(const Slot& slot) {
  SlotData out;
  if (const auto* one = std::get_if<StatvarPtr>(&slot)) {
    if (*one) out.members.push_back(snapshot_of(**one));
  } else {
    out.is_list = true;
    for (const auto& m : std::get<StatvarList>(slot))
      if (m) out.members.push_back(snapshot_of(*m));
  }
  return out;
}

// The value and grouping sides: those the run assigned, else those the types give a pair.
void assign_pair_roles(Ask& a) {
  const ResultFigureData& d = a.d;
  if (d.roles) {
    a.grouping = &d.roles->grouping;
    a.value = &d.roles->value;
  } else if (d.v1 && d.v2 && !d.v1->is_list && !d.v2->is_list && d.v1->members.size() == 1 &&
             d.v2->members.size() == 1) {
    const VarSnapshot& first = d.v1->members.front();
    const VarSnapshot& second = d.v2->members.front();
    const bool first_is_value = first.type == Statvar::TYPE_CONTINUOUS;
    a.grouping = first_is_value ? &second : &first;
    a.value = first_is_value ? &first : &second;
  }
}

}  // namespace

std::span<const char* const> result_plot_kinds() { return kind_names(); }

namespace {

bool single_slot(const std::optional<SlotData>& slot) { return slot && !slot->is_list && slot->members.size() == 1; }

bool field_present(const nlohmann::json* field) { return field && !field->is_null(); }

// The inputs this result holds, by its data.
FigureInputs held_inputs(const Ask& a) {
  const ResultFigureData& d = a.d;
  const auto* group_rows = d.group_statistics ? std::get_if<std::vector<GroupStat>>(d.group_statistics) : nullptr;
  const auto* cell_rows = d.group_statistics ? std::get_if<std::vector<CellStat>>(d.group_statistics) : nullptr;
  const bool pair = single_slot(d.v1) && single_slot(d.v2);
  const bool three = pair && single_slot(d.v3);
  const OutcomeRoles r = outcome_roles(d);
  FigureInputs held;
  const auto hold = [&](FigureInput i, bool when) {
    if (when) held.add(i);
  };
  hold(FI::counts, d.contingency_table && pair);
  hold(FI::group_rows, group_rows && a.grouping && a.value);
  hold(FI::groups, a.grouping && a.value);
  // Values join across conditions only where the test pairs them by subject: the i-th value of
  // one independent group has nothing to do with the i-th of another.
  const TestSpec* spec = test_spec(d.test);
  hold(FI::paired, a.grouping && a.value && spec && spec->figure_inputs.has(FI::paired));
  hold(FI::pair, pair);
  hold(FI::covariate, three);
  hold(FI::cells, cell_rows && three);
  hold(FI::group_bars, single_slot(d.v1) && (!d.group_statistics || cell_rows));
  hold(FI::outcomes, r.group && r.outcomes.size() >= kMinOutcomes);
  hold(FI::model, single_slot(d.v1) && !a.second_list().empty());
  hold(FI::estimates, field_present(d.kmf_dict));
  hold(FI::roc, field_present(d.roc_data));
  hold(FI::normality, field_present(d.normality_data));
  // An empty concordance document has no raters to draw (the matrix then falls back to agreement
  // data).
  hold(FI::concordance, field_present(d.kendall_data) && !d.kendall_data->empty());
  hold(FI::agreement, field_present(d.agreement_data));
  hold(FI::forest, field_present(d.forest_data) && single_slot(d.v1));
  return held;
}

}  // namespace

bool result_plot_kind_drawn_from(FigureInputs held, std::string_view plot_type) {
  const KindEntry* e = kind_entry_of(plot_type);
  return e && held.meets(e->drawn_from);
}

bool result_plot_kind_applies(const ResultFigureData& d, std::string_view plot_type) {
  Ask a{d, plot_type, nullptr, nullptr, 0, 0};
  assign_pair_roles(a);
  return result_plot_kind_drawn_from(held_inputs(a), plot_type);
}

FigurePair generate_result_plot(const ResultFigureData& d, std::string_view plot_type, int width, int height) {
  Ask a{d, plot_type, nullptr, nullptr, width, height};
  assign_pair_roles(a);
  const KindEntry* e = kind_entry_of(plot_type);
  if (!e) throw std::invalid_argument("Unknown plot type: '" + std::string(plot_type) + "'");
  if ((e->drawn_from.has(FI::groups) || e->drawn_from.has(FI::paired)) && !a.grouping) a.no_grouping();
  if (e->drawn_from.has(FI::paired) && !held_inputs(a).has(FI::paired))
    throw std::invalid_argument("'" + std::string(plot_type) +
                                "' joins each subject's values across conditions, but the values of this result do "
                                "not pair by subject.");
  return e->build(a);
}

ResultFigureData result_figure_data(const StatAnalysis& s) {
  ResultFigureData d = result_figure_fields(s);
  if (s.v1) d.v1 = slot_data(*s.v1);
  if (s.v2) d.v2 = slot_data(*s.v2);
  if (s.v3) d.v3 = slot_data(*s.v3);
  return d;
}

ResultFigureData result_figure_fields(const StatAnalysis& s) {
  ResultFigureData d;
  if (s.test) d.test = *s.test;
  if (s.group_statistics) d.group_statistics = &*s.group_statistics;
  if (s.contingency_table) d.contingency_table = &*s.contingency_table;
  if (s.kmf_dict) d.kmf_dict = &*s.kmf_dict;
  if (s.roc_data) d.roc_data = &*s.roc_data;
  if (s.normality_data) d.normality_data = &*s.normality_data;
  if (s.kendall_data) d.kendall_data = &*s.kendall_data;
  if (s.agreement_data) d.agreement_data = &*s.agreement_data;
  if (s.forest_data) d.forest_data = &*s.forest_data;
  return d;
}

FigurePair StatAnalysis::generate_plot_for_type(std::string_view plot_type, int width, int height) const {
  return generate_result_plot(result_figure_data(*this), plot_type, width, height);
}

void draw_result_figure(StatAnalysis& analysis, const ResultFigureData& data, std::string_view plot_type, int width,
                        int height, const TestFunctions::FigureBuilder& build) {
  auto recipe = std::make_shared<FigureRecipe>();
  recipe->kind = std::string(plot_type);
  recipe->width = width;
  recipe->height = height;
  recipe->test = data.test;
  const auto slot = [](const std::optional<SlotData>& d) -> std::optional<FigureRecipe::Slot> {
    if (!d) return std::nullopt;
    return FigureRecipe::Slot{d->is_list, d->members};
  };
  recipe->v1 = slot(data.v1);
  recipe->v2 = slot(data.v2);
  recipe->v3 = slot(data.v3);
  if (data.roles) recipe->roles = std::make_pair(data.roles->grouping, data.roles->value);
  recipe->text_sizes = figure_text_sizes();
  FigurePair drawn;
  {
    const FigureTextSizesScope sizes(recipe->text_sizes);
    drawn = build(data, plot_type, width, height);
  }
  recipe->fits = stats::kept_fits();
  analysis.figure.set_recipe(std::move(recipe), std::move(drawn.figure));
  analysis.fig_type = std::move(drawn.kind);
}

void StatAnalysis::set_figure(FigureJson doc, std::optional<std::string> kind) {
  figure = std::move(doc);
  fig_type = std::move(kind);
}

std::shared_ptr<const FigureJson> StatAnalysis::figure_document() const {
  return figure.document([this](const FigureRecipe& r) {
    ResultFigureData d = result_figure_fields(*this);
    d.test = r.test;
    const auto slot = [](const std::optional<FigureRecipe::Slot>& s) -> std::optional<SlotData> {
      if (!s) return std::nullopt;
      return SlotData{s->is_list, s->members};
    };
    d.v1 = slot(r.v1);
    d.v2 = slot(r.v2);
    d.v3 = slot(r.v3);
    if (r.roles) d.roles = ResultFigureData::Roles{r.roles->first, r.roles->second};
    const stats::FitReuseScope fits(r.fits);
    const FigureTextSizesScope sizes(r.text_sizes);
    return generate_result_plot(d, r.kind, r.width, r.height).figure;
  });
}

bool StatAnalysis::apply_preferred_plot(const std::string& test_name, std::string_view default_kind, int width,
                                        int height) {
  // A copy taken under the settings lock: the settings dialog may store a new set meanwhile.
  const auto preferred = GUISettings::default_plots();
  const auto it = preferred.find(test_name);
  if (it == preferred.end() || it->second.empty() || it->second == default_kind) return false;
  ResultFigureData data = result_figure_data(*this);
  data.test = test_name;
  if (!result_plot_kind_applies(data, it->second)) {
    // A kind this result cannot have (its shape lacks what the kind compares) is no error of it.
    module_log<"statanalysis">()->debug("_apply_preferred_plot: '{}' does not apply to this result of test '{}'",
                                        it->second, test_name);
    return false;
  }
  try {
    draw_result_figure(*this, data, it->second, width, height, functions_->figure);
    module_log<"statanalysis">()->info("_apply_preferred_plot: applied '{}' for test '{}'", it->second, test_name);
    return true;
  } catch (const std::exception& e) {
    // The default figure is drawn; a preference that does not suit this result is no error of it.
    module_log<"statanalysis">()->debug("_apply_preferred_plot: '{}' for test '{}' not applied: {}", it->second,
                                        test_name, e.what());
    return false;
  }
}

}  // namespace tvx
