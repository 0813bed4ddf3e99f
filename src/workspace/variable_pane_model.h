#pragma once
// The display-free rules of a variable pane: its title, the rows and columns of its statistics
// table, the action buttons a variable offers, the picture size and fitting, and the grouped
// figure it draws. The pane (variable_pane.h) only turns these into widgets.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/statvar.h"
#include "figures/figure.h"
#include "figures/result_shapes.h"
#include "render/render.h"

namespace tvx::gui::pane {

// The most rows a statistics table shows before it scrolls.
inline constexpr int MAX_TABLE_ROWS = 18;

// The title limit: the larger of 50 and the whole centimetres of the frame's width.
int title_limit(int frame_width_px, double px_per_cm);
// A text longer than `limit` characters (code points) becomes its first limit - 3 followed by
// "...".
std::string truncate_text(std::string_view text, int limit);
// "{name}", or "{name}  [by: {group}]" when grouped.
std::string pane_title(std::string_view name, const std::optional<std::string>& group_name);

// Visible rows of a table with n rows.
int visible_rows(std::size_t n);
// A column's width from its heading's text width and its cells' text widths: the widest of them
// plus 20 px. Nothing caps it, so no value or label is ever cut; a table wider than its area
// scrolls sideways.
int column_width(int heading_px, const std::vector<int>& cell_px);
// A column's width and the least width it may be squeezed to. Stretching columns of a Treeview
// give up width when the table narrows (a sash drag, a smaller window) down to their -minwidth,
// which cut the texts of wide grouped tables; so a column is never squeezed below its measured
// width (nor below `floor_px`), and a table wider than its area scrolls sideways instead.
struct ColumnSize {
  int width = 0;
  int minwidth = 0;
};
ColumnSize column_size(int heading_px, const std::vector<int>& cell_px, int floor_px);
// The grid weights of a pane's two columns (statistics, picture), which share the pane's width in
// proportion to them: 7 to 13, unless the statistics table needs more than its 7/20 to show its
// columns uncut (long row labels, as in German); then the statistics column widens to the
// table's width, up to three fifths of the pane (the picture keeps the rest), and a table wider
// still scrolls sideways.
std::pair<int, int> pane_column_weights(int table_px, int pane_px);

// A statistics value as the table shows it.
std::string label_value_text(const Statvar::LabelValue& v);

struct StatsTable {
  std::vector<std::string> columns;   // identifiers
  std::vector<std::string> headings;  // texts
  std::vector<std::vector<std::string>> rows;
};
// Statistic / Value, from get_stats_labels (headings translated).
StatsTable plain_stats_table(const Statvar::StatLabels& labels);
// "Statistic" then one column per group (the groups' texts), rows = labels in order of first
// appearance through the groups; "—" where a group lacks a label.
StatsTable grouped_stats_table(const std::vector<std::pair<std::string, Statvar::StatLabels>>& per_group);

// The distinct non-missing values of a column, sorted by their text form.
std::vector<Value> sorted_groups(const Column& data);

// One action button: its translation key and what it does.
struct ActionButton {
  enum Kind { CHANGE_TYPE, NORMALITY, REMOVE_OUTLIERS, RESTORE_OUTLIERS } kind;
  std::string key;
  std::string new_type;             // CHANGE_TYPE
  std::optional<bool> override_to;  // NORMALITY: the override to set (none clears it)
};
// The buttons a variable offers, top to bottom.
std::vector<ActionButton> action_buttons(const Statvar& var);

// The picture area's size, or when it is not laid out yet (a side of 1 or less) a size derived
// from the pane's: max(200, 0.7 w) x max(150, 0.95 h), with the recorded size standing in for 0.
std::pair<int, int> plots_frame_size(int area_w, int area_h, int pane_w, int pane_h, int recorded_w, int recorded_h);
// Whether an area size change calls for a new picture.
bool needs_rerender(int w, int h, int last_w, int last_h);
// The size an image of iw x ih takes to fit an area of aw x ah, keeping its aspect ratio.
std::pair<int, int> fit_size(int aw, int ah, int iw, int ih);

// RGBA pixels (straight alpha), rows top to bottom.
struct Image {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
};
// Lanczos (a = 3) resampling to w x h; an image of that size comes back unchanged.
Image lanczos_resize(const Image& src, int w, int h);
// How a pane draws its figure into a picture area of w x h: laid out at that size (the document
// was built for another), read as its text would read back, and with its title and legend kept
// inside the picture (the title broken into lines, the legend moved below the plot, where the
// area is too narrow for them, as with large text sizes and the wider German tables).
render::RenderOptions picture_options(int w, int h);
// The figure drawn at w x h with picture_options and fitted to that area: the picture a pane
// shows. Reads nothing but its arguments, so it may run on a worker while the Tk thread goes on.
Image render_fitted(const FigureJson& fig, int w, int h);

// A figure with one centred notice text and nothing else, of w x h pixels.
FigureJson notice_figure(const std::string& text, int font_size, const std::string& colour, int w, int h);

// The rows where both the variable and the grouping variable have a value, matched by row label:
// the variable's values and the grouping values as text, in the variable's row order.
struct Overlap {
  Column values;
  Column groups;
};
Overlap overlapping_rows(const Column& values, const Column& groups);

// Counts of the variable's values (rows, as text) against the groups (columns) over the
// overlapping rows; both sorted (numbers by value, texts alphabetically).
ContingencyTable count_table(const Column& values, const Column& groups);

// The values read as dates; cells that do not read as dates are dropped (row labels kept).
Column as_dates(const Column& data);
// The values read as numbers; cells that do not read as numbers become missing.
Column as_numbers(const Column& data);

// The grouped figure of a pane at w x h with its kind: the too-little-data placeholder below
// two values, a notice for label variables, the time-area figure for dates (none when that
// fails), box plots for continuous variables and grouped count bars otherwise; a failure of the
// latter two gives the "Could not generate grouped plot" notice. `primary` is the theme colour
// of the label notice.
std::optional<FigurePair> grouped_figure(const Statvar& var, const Statvar& group, int w, int h,
                                         const std::string& primary);

}  // namespace tvx::gui::pane
