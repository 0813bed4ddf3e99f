#pragma once
// The Series tab of the plot editor without a display: the rows it shows for a figure model and
// every edit its controls make. Series edits go through the model's edit operations; styles and
// chart-type options are written into the traces under the figure schema's attribute names.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "figures/figure_model.h"
#include "workspace/plot_editor_tab_change.h"

namespace tvx::ped {

inline constexpr std::size_t SERIES_MAX_ROWS = 60;

const std::vector<std::string>& line_dashes();
const std::vector<std::string>& marker_symbols();
const std::vector<std::string>& bar_patterns();
// The palette keys offered, in the presets' order (the combiner's four, then greys).
std::vector<std::string> series_palette_keys();

// The style drop-down or size spin box of a series, following its main trace.
struct SeriesStyleControl {
  std::vector<std::string> choices;
  std::string shown;
  std::string attribute;  // "line.dash", "marker.symbol" or "marker.pattern.shape"
};
struct SeriesSizeControl {
  std::optional<double> shown;
  double from = 0, to = 0, step = 1;
  std::string attribute;  // "line.width" or "marker.size"
};

struct SeriesRoleBox {
  std::string role;
  std::string label;
  bool ticked = false;
};

enum class SeriesOptions { none, box, violin, histogram };

// The entries of the points drop-down of box and violin series, and of the histogram's "Show:".
inline constexpr const char* POINTS_OUTLIERS = "outliers";
inline constexpr const char* POINTS_ALL = "all";
inline constexpr const char* POINTS_NONE = "none";  // written as false
inline constexpr const char* NORM_COUNT = "";
inline constexpr const char* NORM_PERCENT = "percent";
inline constexpr const char* NORM_DENSITY = "probability density";

struct SeriesRow {
  std::size_t group = 0;
  std::optional<std::string> color;  // none: the swatch shows "…"
  double alpha = 1.0;
  std::string name;
  bool visible = true;
  std::optional<SeriesStyleControl> style;
  std::optional<SeriesSizeControl> size;
  double opacity = 1.0;
  std::string notes;  // "not in legend · 3 traces", empty for none
  std::vector<SeriesRoleBox> roles;
  SeriesOptions options = SeriesOptions::none;
  // Box and violin options.
  std::string points = POINTS_OUTLIERS;
  bool mean = false, notched = false, inner_box = false;
  // Histogram options.
  int bins = 0;
  std::string histnorm = NORM_COUNT;
};

struct CategoryRow {
  std::size_t position = 0;
  std::optional<std::string> color;
  double alpha = 1.0;
  std::string label;     // decoded for the entry
  bool movable = false;  // pie slices only
};

struct SeriesTabView {
  std::vector<SeriesRow> rows;  // the first SERIES_MAX_ROWS groups
  std::size_t total_groups = 0;
  std::optional<std::string> capped_line;  // when there are more groups than rows
  std::vector<CategoryRow> categories;
  bool has_categories = false;
};

bool series_tab_applies(const FigureModel& model);
SeriesTabView series_tab_view(const FigureModel& model);

// "Apply": the palette's colours over every group and category; greys also set symbols, dashes
// and patterns. An unknown key changes nothing.
TabChange apply_series_palette(FigureModel& model, std::string_view palette_key);
// The swatch of a series or category: a picked colour with its alpha. The alpha box of the narrow
// layout passes no colour: the group keeps its colour with the new alpha, and a group without a
// single colour changes nothing.
TabChange apply_series_color(FigureModel& model, std::size_t group, const std::optional<std::string>& hex,
                             double alpha);
TabChange apply_category_color(FigureModel& model, std::size_t position, const std::string& hex, double alpha);
// The name entry of a series and the label entry of a category: the typed text, escaped outside
// the markup tags the renderer reads.
TabChange rename_series(FigureModel& model, std::size_t group, std::string_view typed);
TabChange rename_category_label(FigureModel& model, std::size_t position, std::string_view typed);
// "Show all" and "Hide all", over every group, also those beyond the rows shown.
TabChange set_all_series_visible(FigureModel& model, bool visible);
// The style drop-down (a text) or the size spin box (a number, or none for an emptied box).
TabChange apply_series_style(FigureModel& model, std::size_t group, std::string_view attribute,
                             const FigureJson& value);
// The opacity box: an emptied box or a text that is no number does nothing.
TabChange apply_series_opacity(FigureModel& model, std::size_t group, std::string_view text);
// A box or violin option ("boxpoints", "boxmean", "notched", "box.visible", "meanline.visible",
// "points"), written to every trace of the group of the main trace's type.
TabChange apply_series_option(FigureModel& model, std::size_t group, std::string_view attribute,
                              const FigureJson& value);
// The points drop-down's entry as the value written (false for "none").
FigureJson points_value(std::string_view entry);
// The bins box: the text's whole part to the bin attribute of every histogram trace of the group
// (null for 0 or less), their explicit bins removed. Text that is not a number does nothing.
TabChange apply_histogram_bins(FigureModel& model, std::size_t group, std::string_view text);
// "Show:" of the histogram options: every histogram trace of the figure (null for counts).
TabChange apply_histogram_norm(FigureModel& model, std::string_view histnorm);
// "↑" (-1) and "↓" (+1) of a pie slice; nothing at either end or for a set that is no pie.
TabChange move_pie_slice(FigureModel& model, std::size_t position, int delta);

}  // namespace tvx::ped
