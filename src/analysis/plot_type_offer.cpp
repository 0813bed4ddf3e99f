#include "analysis/plot_type_offer.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "analysis/stat_analysis.h"
#include "analysis/stat_analysis_figure.h"
#include "analysis/statvar.h"
#include "analysis/test_spec.h"
#include "figures/plot_types.h"

namespace tvx {

namespace {

using P = PlotTypes;
using Kinds = std::vector<std::string>;

// A variable split by a grouping variable holds independent groups: no spaghetti plot, which would
// join the i-th value of one group to the i-th of the next.
const Kinds kGroupedCont{P::MULTI_BOX,  P::MULTI_VIOLIN, P::MULTI_HIST_PLOT, P::MULTI_DIST_PLOT,   P::MULTI_STRIP,
                         P::MULTI_ECDF, P::RAINCLOUD,    P::MEAN_BOX_JITTER, P::MEAN_VIOLIN_JITTER};
const Kinds kGroupedCateg{P::STACK_BAR_ABSOLUTE, P::STACK_BAR_PERCENT, P::GROUP_BAR_ABSOLUTE, P::CHISQ_HEATMAP,
                          P::CHISQ_MOSAIC};

// The plot editor's kinds of a test's result, as its row lists them; none for an unknown test.
std::optional<Kinds> kinds_of_test(std::string_view test) {
  const TestSpec* spec = test_spec(test);
  if (!spec) return std::nullopt;
  Kinds out;
  for (const char* kind : spec->editor_kinds)
    if (result_plot_kind_drawn_from(spec->figure_inputs, kind)) out.emplace_back(kind);
  return out;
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

// The kinds drawn per group, and the spaghetti plot, which joins each subject's values across the
// groups.
bool needs_group(std::string_view kind) { return offers_kind(kGroupedCont, kind) || kind == P::MEAN_SPAGHETTI; }

std::vector<std::string> test_plot_types(std::string_view test) { return kinds_of_test(test).value_or(Kinds{}); }

bool test_draws_kind(std::string_view test, std::string_view kind) {
  const TestSpec* spec = test_spec(test);
  return spec && result_plot_kind_drawn_from(spec->figure_inputs, kind);
}

std::vector<std::string> grouped_plot_types(std::string_view t) {
  if (t == Statvar::TYPE_CONTINUOUS) return kGroupedCont;
  if (t == Statvar::TYPE_CATEGORICAL || t == Statvar::TYPE_BINARY) return kGroupedCateg;
  if (t == Statvar::TYPE_DATETIME) return own_kinds(Statvar::TYPE_DATETIME);
  return {};
}

std::vector<std::string> available_plot_types(const PlotTypeHolder& h) {
  if (!h.can_redraw) return {};
  if (const std::optional<Kinds> k = kinds_of_test(h.test)) {
    Kinds out;
    for (const auto& kind : *k)
      if ((h.has_second_variable || !needs_group(kind)) && !offers_kind(h.refused_kinds, kind)) out.push_back(kind);
    // The kind the result is drawn in (a preferred kind the list does not hold) is offered first:
    // switching away from it must not lose the way back.
    if (!h.fig_type.empty() && !offers_kind(out, h.fig_type) && test_draws_kind(h.test, h.fig_type) &&
        !offers_kind(h.refused_kinds, h.fig_type))
      out.insert(out.begin(), h.fig_type);
    return out;
  }
  if (h.grouped_desc) return grouped_plot_types(h.variable_type);
  if (h.few_values) {
    Kinds out;
    for (const auto k : variable_plot_kinds(h.variable_type, h.valid_values)) out.emplace_back(k);
    return out;
  }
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
  Kinds candidates = test_plot_types(h.test);
  if (!h.fig_type.empty() && !offers_kind(candidates, h.fig_type)) candidates.push_back(h.fig_type);
  for (const auto& kind : candidates)
    if (!result_plot_kind_applies(data, kind)) h.refused_kinds.push_back(kind);
  return h;
}

PlotTypeHolder plot_type_holder(const Statvar& variable) {
  PlotTypeHolder h;
  h.can_redraw = true;
  h.fig_type = variable.fig_type().value_or("");
  // The rule of the variable's drawing: at most one valid value gives the placeholder.
  if (const auto& data = variable.data(); data && data->count_valid() <= 1) {
    h.few_values = true;
    h.valid_values = data->count_valid();
    h.variable_type = variable.type;
  }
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
