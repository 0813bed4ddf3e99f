/*
 * Turns the editor's holder into a list of kinds, that list into what the tab shows, and the
 * user's pick back into a request. Nothing is kept between calls: the view carries the list, and a
 * request is checked against it.
 */
#include "workspace/plot_editor_plottype_tab_model.h"

#include <algorithm>
#include <utility>

#include "analysis/plot_type_offer.h"
#include "analysis/stat_analysis.h"
#include "workspace/editor_holder.h"
#include "workspace/grouped_desc_proxy.h"

namespace tvx::ped {

// The first holder that is set decides, in the order result, grouped, variable.
std::vector<std::string> offered_plot_types(const EditorHolder& h) {
  if (h.result) return available_plot_types(plot_type_holder(*h.result));
  if (h.grouped) return available_plot_types(grouped_plot_type_holder(*h.grouped, h.grouped->fig_type().value_or("")));
  if (h.variable) return available_plot_types(plot_type_holder(*h.variable));
  return {};
}

bool plot_type_tab_applies(const std::vector<std::string>& offered) { return offered.size() > 1; }

PlotTypeTabView plot_type_tab_view(std::vector<std::string> offered, std::string_view current_kind) {
  PlotTypeTabView v;
  v.kinds = std::move(offered);
  // With an empty list neither branch runs, so front() is never called on it and the shown text
  // stays empty.
  if (std::find(v.kinds.begin(), v.kinds.end(), current_kind) != v.kinds.end()) v.shown = current_kind;
  else if (!v.kinds.empty()) v.shown = v.kinds.front();
  return v;
}

std::optional<PlotTypeRequest> plot_type_request(const PlotTypeTabView& view, std::string_view shown,
                                                 bool keep_general) {
  if (std::find(view.kinds.begin(), view.kinds.end(), shown) == view.kinds.end()) return std::nullopt;
  return PlotTypeRequest{std::string(shown), keep_general};
}

}  // namespace tvx::ped
