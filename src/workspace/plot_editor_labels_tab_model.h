#pragma once
// The Labels & Lines tab of the plot editor without a display: data labels, error bars, the
// layout's annotations and shapes as the tab shows them, and the edits of its controls. Every
// edit is a plain change.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "figures/figure_model.h"
#include "workspace/plot_editor_tab_change.h"

namespace tvx::ped {

const std::vector<std::string>& shape_dashes();

// The decimals a label template asks for: the digit after the first ":." that is followed by
// one digit and "f" or "%"; none ("Auto") without such a place.
std::optional<int> template_decimals(std::string_view texttemplate);

struct DataLabelsView {
  bool shown = false;
  std::optional<std::string> position;  // "auto", "inside" or "outside"; none: no drop-down
  bool decimals_offered = false;
  std::optional<int> decimals;  // none: "Auto"
  double size = 12;
  std::string color = "#000000";
};

struct ErrorBarsView {
  bool visible = true;
  double thickness = 2;
  double width = 4;
  std::optional<std::string> color;  // plain colour, none when not understood
  double alpha = 1.0;
  bool can_recompute = false;
  std::string kind = "ci";  // the kind shown: the figures draw 95 % intervals
};

struct AnnotationRow {
  std::size_t index = 0;
  bool visible = true;
  std::optional<std::string> panel_label;  // "Panel 2: " for a panel title
  std::string text;                        // decoded for the entry
  double size = 12;
};

struct ShapeRow {
  std::size_t index = 0;
  bool visible = true;
  std::string description;
  std::optional<std::string> color;
  double alpha = 1.0;
  double width = 1;
  std::string dash = "solid";
};

struct LabelsTabView {
  std::optional<DataLabelsView> labels;
  std::optional<ErrorBarsView> error_bars;
  std::vector<AnnotationRow> annotations;
  std::vector<ShapeRow> shapes;
};

bool labels_tab_applies(const FigureModel& model);
LabelsTabView labels_tab_view(const FigureModel& model);

// The data-label colour is written without alpha.
TabChange apply_label_color(FigureModel& model, const std::string& hex);
// The error-bar colour keeps the alpha of the colour it replaces.
TabChange apply_error_bar_color(FigureModel& model, const std::string& hex);

TabChange set_annotation_visible(FigureModel& model, std::size_t index, bool visible);
// The typed text, escaped outside the markup tags the renderer reads.
TabChange set_annotation_text(FigureModel& model, std::size_t index, std::string_view typed);
// A size of none (an emptied box) writes null.
TabChange set_annotation_size(FigureModel& model, std::size_t index, std::optional<double> size);

TabChange set_shape_visible(FigureModel& model, std::size_t index, bool visible);
// The outline takes the colour and alpha; a fill keeps its own alpha below 1 (or 0.3 when opaque),
// never above the new alpha.
TabChange set_shape_color(FigureModel& model, std::size_t index, const std::string& hex, double alpha);
TabChange set_shape_width(FigureModel& model, std::size_t index, std::optional<double> width);
TabChange set_shape_dash(FigureModel& model, std::size_t index, const std::string& dash);

}  // namespace tvx::ped
