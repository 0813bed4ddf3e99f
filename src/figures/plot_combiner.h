#pragma once
// The combiner: merges finished figures into one, as a grid of panels or as an overlay on one pair
// of axes. It classifies figures (profiles), grades them for an overlay, turns the candidate figures
// of the three source lists into picker rows and freezes the chosen ones as sources. No interface
// of its own: the Plot Combiner tab, the plot editor and the .docx export use it.
//
// The builders are pure functions of their arguments and of the two text sizes they read, so they
// run on worker threads; rows hold views of live holders and are used on the Tk thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "figures/figure.h"

namespace tvx::pcomb {

inline constexpr std::string_view MODE_GRID = "grid";
inline constexpr std::string_view MODE_OVERLAY = "overlay";
inline constexpr std::string_view KIND_XY = "xy";
inline constexpr std::string_view KIND_MULTI_XY = "multi_xy";
inline constexpr std::string_view KIND_DOMAIN = "domain";
inline constexpr std::string_view KIND_POLAR = "polar";
inline constexpr std::string_view FIG_TYPE_GRID = "Combined Grid";
inline constexpr std::string_view FIG_TYPE_OVERLAY = "Combined Overlay";
inline constexpr std::string_view STATUS_GREEN = "green";
inline constexpr std::string_view STATUS_YELLOW = "yellow";
inline constexpr std::string_view STATUS_RED = "red";
inline constexpr std::string_view SOURCE_DESC = "desc";
inline constexpr std::string_view SOURCE_QSTAT = "qstat";
inline constexpr std::string_view SOURCE_CSTAT = "cstat";
inline constexpr std::string_view DEFAULT_PALETTE = "plotly";

// The accepted modes, grid first.
const std::vector<std::string>& modes();
bool is_mode(std::string_view mode);

bool is_domain_type(std::string_view type);
bool is_polar_type(std::string_view type);
bool is_heat_type(std::string_view type);

// Palette key -> hex colours, in the order the palettes are offered; shared with the editor.
const std::vector<std::pair<std::string, std::vector<std::string>>>& palettes();
// The colours of a palette, or of the default palette for an unknown key.
const std::vector<std::string>& palette_colors(std::string_view key);
bool is_palette(std::string_view key);
std::vector<std::string> palette_keys();
std::string palette_label(std::string_view key);

// The combine options with their defaults, in order: title, columns, share_x, share_y,
// subplot_titles, show_legend, palette, keep_annotations, secondary_y, cell_width, cell_height.
const FigureJson& default_options();
// `options` laid over the defaults; keys the defaults lack stay. A non-object counts as empty.
FigureJson merged_options(const FigureJson& options);

// What a figure is made of, as far as combining goes.
struct FigureProfile {
  std::string kind;
  std::string x_type, y_type;    // empty unless the kind is "xy"
  std::string x_title, y_title;  // empty unless the kind is "xy" (or the axis has none)
  std::vector<std::string> trace_types;
  bool has_colorbar = false;

  std::size_t n_traces() const { return trace_types.size(); }
  bool is_heat() const;
  bool operator==(const FigureProfile&) const = default;
};

// Throws std::invalid_argument for a document that is not a figure (no object, traces not a list).
FigureProfile profile(const FigureJson& figure);

// (status, reason key); `base` may be none.
std::pair<std::string, std::string> overlay_compatibility(const FigureProfile* base, const FigureProfile& other);

// A live figure holder as the picker sees it: filled by the analysis layer on the Tk thread.
struct HolderView {
  const void* identity = nullptr;  // the holder, not owned; for lookups only
  // The holder's current figure, none when it has none; held by the caller while it reads (a result
  // may draw its figure only when asked).
  std::function<std::shared_ptr<const FigureJson>()> figure;
  std::optional<std::string> test;                  // results have a test, variables none
  std::function<std::string()> describe_variables;  // may throw: the variables are then empty
  std::optional<std::string> name;
  std::optional<std::string> fig_type;
};

struct Row {
  std::string key;
  HolderView obj;
  std::string source;
  std::string source_label;
  std::string test;
  std::string variables;
  std::string plot_type;
  FigureProfile profile;
  std::string status;
  std::string reason;
  bool selected = false;

  std::shared_ptr<const FigureJson> figure() const { return obj.figure ? obj.figure() : nullptr; }
  const std::string& label() const { return variables.empty() ? test : variables; }
  bool selectable() const { return status != STATUS_RED; }
  std::string reason_text() const;
};

std::vector<Row> build_rows(const std::vector<HolderView>& objs, std::string_view source, std::string_view source_label,
                            std::string_view test_label = {});
// The overlay's base is the row with `base_key` when given (the tab passes its first pick, the
// source the overlay is built on), else the first ticked row in the rows' order.
void grade_rows(std::vector<Row>& rows, std::string_view mode, const std::string* base_key = nullptr);

// A source frozen when a combined figure is built: a deep copy of the figure.
struct SourceFigure {
  std::string key;
  std::string label;
  std::string test;
  std::string variables;
  std::string plot_type;
  FigureJson figure;
  FigureProfile profile;

  // Throws when the row has no figure or it cannot be profiled.
  static SourceFigure from_row(const Row& row);
};

std::string short_test_name(std::string_view test);
void disambiguate_labels(std::vector<SourceFigure>& sources);

// Whether a grid places the figure as a picture of itself: figures with several axes of their own,
// scatter matrices and parallel coordinates (whose legend proxies sit on hidden cartesian axes).
bool placed_as_picture(const FigureProfile& p);

// Layout every combined figure starts from (backgrounds, font, title, legend behaviour).
FigureJson base_layout(const FigureJson& options);

// Throw std::invalid_argument ("build_overlay: no sources", "build_grid: no sources"); a pictured
// panel's rendering failure propagates as the renderer's error.
FigureJson build_overlay(const std::vector<SourceFigure>& sources, const FigureJson& options);
FigureJson build_grid(const std::vector<SourceFigure>& sources, const FigureJson& options);
FigureJson build(std::string_view mode, const std::vector<SourceFigure>& sources, const FigureJson& options);

// "data:image/png;base64,..." of the figure set to width x height, rendered at scale 2.
std::string rasterise(const FigureJson& figure, int width, int height);

}  // namespace tvx::pcomb
