#pragma once
// The plot editor's model of one figure document. From the document alone, whatever built it, it
// derives the layers the editor works on (panels, axes, series groups with trace roles, the
// per-category colours, data-label traces, annotations, shapes, colour scales, error bars and
// legends) and carries every edit that needs to know the figure's structure.
//
// Reading never changes the document and never throws: whatever is absent, null or of another
// type than expected counts as absent (booleans are not numbers). Only layout(), data(), axis(),
// legend_dict() and the edits make maps. Layer records hold indices into the document, never
// references, so an edit that reorders traces cannot leave one dangling.
//
// The editor's bookkeeping lives in the map `_ped` of a trace's `meta`: values the editor replaced
// when it hid data labels. It is part of the document, so it survives project files and combined
// figures.
#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "figures/editor_colors.h"
#include "figures/figure.h"

namespace tvx::ped {

inline constexpr std::string_view ROLE_MAIN = "main";
inline constexpr std::string_view ROLE_BAND = "band";
inline constexpr std::string_view ROLE_CENSOR = "censor";
inline constexpr std::string_view ROLE_TREND = "trend";
inline constexpr std::string_view ROLE_POINTS = "points";
inline constexpr std::string_view ROLE_REFERENCE = "reference";
inline constexpr std::string_view ROLE_MEANLINE = "meanline";
// The seven roles in offer order.
const std::vector<std::string>& roles();
std::string role_label(std::string_view role);

bool is_heat_type(std::string_view type);
bool is_domain_type(std::string_view type);
bool is_polar_type(std::string_view type);

// The figure holder as the editor sees it: its figure, its kind and, for one-factor results, the
// group statistics rows (group, n, mean, sd, se, lower, upper) behind error bars.
class FigureSource {
 public:
  virtual ~FigureSource() = default;
  virtual const FigureJson* figure() const = 0;
  virtual std::string kind() const = 0;
  // One row of values per group; none for holders without group statistics.
  virtual std::optional<std::vector<std::vector<FigureJson>>> group_statistics() const { return std::nullopt; }
};

// A trace's type, "scatter" when absent.
std::string trace_type(const FigureJson& trace);
// `meta` when it is a map, else an empty map.
const FigureJson& meta_of(const FigureJson& trace);
// The editor's `_ped` map, made on first use: a `meta` that is no map moves under `_value`.
FigureJson& stash(FigureJson& trace);
// The trace's main colour and where it was read ("marker", "line", "fill" or "colors").
struct TraceColor {
  std::optional<std::string> hex;
  double alpha = 1.0;
  std::string place;
};
TraceColor trace_color(const FigureJson& trace);
std::string trace_role(const FigureJson& trace);
// "x2" -> "xaxis2", "y" -> "yaxis"; "xaxis2" -> "x2".
std::string axis_key_from_ref(std::string_view ref);
std::string ref_from_axis_key(std::string_view key);
// Paints one trace by its type; alpha none means opaque.
void set_trace_color(FigureJson& trace, const std::string& hex, std::optional<double> alpha = {});

struct TraceRef {
  int index = 0;
  std::string role = std::string(ROLE_MAIN);
};

struct SeriesGroup {
  std::string key;
  std::string name;
  std::vector<TraceRef> traces;
  std::optional<std::string> color;
  double alpha = 1.0;
  std::string legend = "legend";
  bool in_legend = true;
  int panel = 0;

  // The first trace of role main, or else the first trace.
  const TraceRef& main() const;
  std::vector<std::string> roles() const;
};

struct AxisInfo {
  std::string key, ref, letter;
  int panel = 0;
  std::string kind = "linear";
  std::string title;
  std::vector<std::string> categories;
  bool is_category() const { return kind == "category"; }
};

struct Panel {
  int index = 0;
  std::string kind = "xy";
  std::optional<std::string> xaxis, yaxis;
  std::array<double, 4> domain{0, 1, 0, 1};  // x0, x1, y0, y1
  std::optional<int> title_annotation;
  std::optional<std::string> legend;
  std::vector<int> trace_indices;
  std::string label() const;
};

struct CategorySet {
  int trace_index = 0;
  std::string kind;  // "pie", "treemap", "bar", "scatter"
  std::optional<std::string> axis_key;
  std::vector<std::string> labels;
  std::vector<std::optional<std::string>> colors;
  std::vector<double> alphas;
  bool horizontal = false;
};

struct AnnotationRef {
  int index = 0;
  std::string text;
  std::optional<int> panel;
};

struct ShapeRef {
  int index = 0;
  std::string description;
};

struct ColorScaleRef {
  int trace_index = 0;
  std::string location;  // "trace" or "marker"
  bool has_text = false;
};

struct ErrorBarInfo {
  std::vector<int> trace_indices;
  bool can_recompute = false;
};

struct GeneralOverrides {
  std::optional<FigureJson> title, width, height, font, plot_bgcolor, paper_bgcolor, margin;
};

class FigureModel {
 public:
  // A document that is not a map starts as an empty one.
  explicit FigureModel(FigureJson fig, const FigureSource* source = nullptr);

  const FigureJson& fig() const { return fig_; }
  FigureJson& fig_mut() { return fig_; }
  const FigureSource* source() const { return source_; }

  // Access that makes what it asks for (a layout or data of the wrong type is replaced).
  FigureJson& layout();
  FigureJson& data();
  FigureJson& axis(const std::string& key);
  FigureJson& legend_dict(const std::string& name = "legend");
  // Trace i for reading; an empty map when i lies outside `data` or the trace is no map.
  const FigureJson& trace(int i) const;
  bool trace_is_map(int i) const;

  void refresh();
  void replace(FigureJson fig);

  // Layers of the last refresh.
  std::vector<Panel> panels;
  std::vector<AxisInfo> axes;
  std::vector<SeriesGroup> series;
  std::optional<CategorySet> categories;
  std::vector<int> data_label_traces;
  std::vector<AnnotationRef> annotations;
  std::vector<ShapeRef> shapes;
  std::vector<ColorScaleRef> colorscales;
  std::optional<ErrorBarInfo> error_bars;
  std::vector<std::string> legends{"legend"};

  const AxisInfo* axis_info(const std::string& key) const;
  static bool has_data_labels(const FigureJson& trace);
  std::string panel_title(int panel) const;
  std::string panel_display_name(int panel) const;
  std::string axis_display_name(const AxisInfo& axis) const;
  bool trace_visible(int i) const;
  bool series_visible(const SeriesGroup& g) const;

  // Series (by position in `series`).
  void set_series_color(std::size_t group, const std::string& hex, std::optional<double> alpha = {});
  void set_series_name(std::size_t group, const std::string& name);
  void set_series_visible(std::size_t group, bool visible);
  void set_role_visible(std::size_t group, std::string_view role, bool visible);
  bool role_visible(std::size_t group, std::string_view role) const;
  void move_series(std::size_t group, int delta);
  // The colour a group without a colour of its own is drawn in: the layout's colour sequence (or
  // the default one) at its main trace's position. None for a group with a colour, and for one
  // whose trace takes no series colour (a colour list, a colour scale, the category set).
  std::optional<std::string> drawn_series_color(std::size_t group) const;
  // Every group with a drawn colour takes it as its own.
  void set_drawn_series_colors();
  // Gives the groups without a colour their drawn one first, so that every series is painted.
  void apply_palette(const std::vector<std::string>& colors);

  // Categories of the category set.
  void set_category_color(std::size_t i, const std::string& hex, double alpha = 1.0);
  void rename_category(std::size_t i, const std::string& label);
  void set_axis_category_order(const std::string& axis_key, const std::vector<std::string>& order);
  std::map<std::string, double> category_values(const std::string& axis_key) const;
  void reorder_pie(const std::vector<int>& order);

  // Data labels.
  bool data_labels_shown() const;
  void set_data_labels_visible(bool visible);
  bool data_labels_numeric() const;
  void set_data_label_format(std::optional<int> decimals);
  void set_data_label_position(const std::string& position);
  void set_data_label_font(std::optional<double> size, std::optional<std::string> color);

  // Error bars.
  void set_error_bars(std::optional<bool> visible, std::optional<double> thickness, std::optional<double> width,
                      std::optional<std::string> color);
  void recompute_error_bars(const std::string& kind);

  // Title, fonts, general appearance.
  std::string title_text() const;
  void set_title(std::optional<std::string> text, std::optional<double> size = {}, std::optional<bool> bold = {},
                 std::optional<std::string> align = {}, std::optional<std::string> subtitle = {},
                 std::optional<std::string> color = {});
  bool title_is_bold() const;
  void scale_fonts(double factor);
  GeneralOverrides general_overrides() const;
  void apply_general_overrides(const GeneralOverrides& o);

 private:
  FigureJson& trace_mut(int i);
  void derive_panels();
  void derive_axes();
  void derive_series();
  void derive_categories();
  void derive_labels_annotations_shapes();
  void derive_colorscales();
  void derive_error_bars();

  FigureJson fig_;
  const FigureSource* source_ = nullptr;
};

// A figure's number as text: whole numbers without a point, others as Python's repr.
std::string value_text(const FigureJson& v);

}  // namespace tvx::ped
