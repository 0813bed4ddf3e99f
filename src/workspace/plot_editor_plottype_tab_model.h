#pragma once
// The Plot type tab of the plot editor without a display: the kinds offered for the figure
// holder (analysis/plot_type_offer.h), the kind shown, and what "Change" asks of the editor.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tvx::ped {

struct EditorHolder;

// The kinds the holder can be switched to (none for a combined figure or no holder).
std::vector<std::string> offered_plot_types(const EditorHolder& holder);

struct PlotTypeTabView {
  std::vector<std::string> kinds;
  std::string shown;         // the editor's current kind when offered, else the first kind
  bool keep_general = true;  // ticked at every build
};

// The tab is shown when more than one kind is offered.
bool plot_type_tab_applies(const std::vector<std::string>& offered);
PlotTypeTabView plot_type_tab_view(std::vector<std::string> offered, std::string_view current_kind);

// What "Change" hands to the editor's plot-type switch.
struct PlotTypeRequest {
  std::string kind;
  bool keep_general = true;
};
// The kind shown (a text not among the kinds offered asks for nothing).
std::optional<PlotTypeRequest> plot_type_request(const PlotTypeTabView& view, std::string_view shown,
                                                 bool keep_general);

}  // namespace tvx::ped
