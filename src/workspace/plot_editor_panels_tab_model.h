#pragma once
// The Panels tab of the plot editor without a display: the title and legend of every panel of a
// figure of several panels, one size for all panel titles, and for a combined figure the combine
// options of its mode, collected for "Apply layout".
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "figures/combined_plot.h"
#include "figures/figure_model.h"
#include "workspace/plot_editor_tab_change.h"

namespace tvx::ped {

// The four inner corners a panel's legend can be placed in, in offer order.
struct PanelLegendPosition {
  const char* label_key;
  double fx, fy;
  const char* xanchor;
  const char* yanchor;
};
const std::vector<PanelLegendPosition>& panel_legend_positions();

struct PanelRow {
  std::size_t panel = 0;  // position in the model's `panels`
  std::string label;      // "Panel 2"
  std::optional<int> title_annotation;
  std::string title;  // the title's text decoded, or the kind's label without a title
  std::optional<std::string> legend;
  bool legend_visible = true;
  std::size_t legend_position = 0;  // into panel_legend_positions()
};

// The combine options as the controls show them (the option, or its default when missing).
struct CombinedLayoutView {
  std::string mode;
  int columns = 2;
  bool subplot_titles = true, share_x = false, share_y = false;
  int cell_width = 520, cell_height = 420;
  std::string palette_label;
  bool secondary_y = false, keep_annotations = false;
  bool show_legend = true;
};

struct PanelsTabView {
  std::optional<CombinedLayoutView> combined;
  std::vector<PanelRow> panels;      // only for a figure of several panels
  std::optional<double> title_size;  // when a panel has a title annotation
};

bool panels_tab_applies(const FigureModel& model, const pcomb::CombinedPlot* combined);
PanelsTabView panels_tab_view(const FigureModel& model, const pcomb::CombinedPlot* combined);

// The position a legend's map shows: top right without `x` or `y`, else by its anchors.
std::size_t shown_legend_position(const FigureJson& legend);

TabChange set_panel_title(FigureModel& model, std::size_t panel, std::string_view typed);
TabChange set_panel_legend_visible(FigureModel& model, std::size_t panel, bool visible);
// Places the panel's legend in a corner of that panel; nothing else of the legend changes.
TabChange place_panel_legend(FigureModel& model, std::size_t panel, std::size_t position);
// Every panel title annotation gets the size (none: an emptied box writes null).
TabChange set_panel_title_size(FigureModel& model, std::optional<double> size);

// What the option controls hold when "Apply layout" is pressed: texts of the spin boxes, states
// of the check boxes and the chosen palette label, by option name.
struct CombinedLayoutInput {
  std::map<std::string, std::string> numbers;  // "columns", "cell_width", "cell_height"
  std::map<std::string, bool> checks;
  std::optional<std::string> palette_label;
};
// The options of the mode's controls: spin texts cut to their whole part (a text that is no
// number is left out; cell sizes held to 200..2000), check boxes as they are, the palette as its key. Options of the
// other mode are not collected.
FigureJson collect_layout_options(std::string_view mode, const CombinedLayoutInput& input);

}  // namespace tvx::ped
