#pragma once
// The Colour scale tab of the plot editor without a display: one block per colour scale of the
// figure (a heatmap-like trace, or markers coloured by value) and the edits of its controls. The
// holder of a scale is the trace itself or its `marker` map; every edit is a plain change.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "figures/figure_model.h"
#include "workspace/plot_editor_tab_change.h"

namespace tvx::ped {

struct ColorScaleBlock {
  std::size_t scale = 0;  // position in the model's `colorscales`
  int trace_index = 0;
  bool marker = false;     // the holder is the trace's marker map
  std::string title;       // "Colour scale", or with " — " and the trace's name when there are several
  std::string scale_name;  // shown in the drop-down
  bool reverse = false;
  bool auto_range = true;
  std::string min_text, max_text;
  bool colorbar = true;
  std::string colorbar_title;
  double thickness = 20;
  bool has_cell_text = false;  // the fourth row
  bool cell_text = false;
  double text_size = 12;
};

bool colorscale_tab_applies(const FigureModel& model);
std::vector<ColorScaleBlock> colorscale_tab_view(const FigureModel& model);

// The limit attributes of a holder: "zmin"/"zmax"/"zauto" or "cmin"/"cmax"/"cauto".
std::string limit_attribute(const ColorScaleRef& ref, std::string_view which);  // "min", "max", "auto"

TabChange set_scale_name(FigureModel& model, std::size_t scale, const std::string& name);
TabChange set_scale_reverse(FigureModel& model, std::size_t scale, bool reverse);
// Ticking "Auto" removes both limits and switches the automatic limits on; unticking writes
// nothing (the limits are set through the Min and Max fields).
TabChange set_scale_auto(FigureModel& model, std::size_t scale, bool ticked);
// A trimmed empty text removes the limit; a number writes it and switches the automatic limits
// off; any other text changes nothing.
TabChange set_scale_limit(FigureModel& model, std::size_t scale, std::string_view which, std::string_view text);
TabChange set_colorbar_visible(FigureModel& model, std::size_t scale, bool visible);
TabChange set_colorbar_title(FigureModel& model, std::size_t scale, std::string_view typed);
TabChange set_colorbar_thickness(FigureModel& model, std::size_t scale, std::optional<double> thickness);
// The cell texts of a heatmap-like trace, through the same bookkeeping that the data-label switch
// of the Labels & Lines tab uses.
TabChange set_cell_text(FigureModel& model, std::size_t scale, bool shown);
TabChange set_cell_text_size(FigureModel& model, std::size_t scale, std::optional<double> size);

}  // namespace tvx::ped
