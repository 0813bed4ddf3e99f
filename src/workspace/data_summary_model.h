#pragma once
// The display-free rules of the Data Summary tab: which variables are shown, which four of them
// fill the panes, the navigation label, the scrollbar arithmetic, what a new variable list
// redraws and where a wheel step goes. The tab only reads these and moves widgets.
#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tvx::gui::datasum {

inline constexpr std::size_t PANES = 4;

// Positions in the shown list of the variables in panes 1 to 4 (top left, top right, bottom
// left, bottom right); none for an empty pane. The first position is a multiple of 4.
using PagePositions = std::array<std::optional<std::size_t>, PANES>;

// A page holds `per_page` panes (4, 2 or 1; see panes_per_page): the first position is a multiple
// of it and the panes from per_page on stay empty.
//
// The page starting at `first`: pane k holds first + k when k < per_page and that lies within a
// list of n.
PagePositions page_at(std::size_t first, std::size_t n, std::size_t per_page = PANES);
// Positions 0 to per_page - 1 (all empty for an empty list).
PagePositions first_page(std::size_t n, std::size_t per_page = PANES);
// One page on; false (and nothing moves) when a pane already holds the last position.
bool move_forward(PagePositions& pos, std::size_t n, std::size_t per_page = PANES);
// One page back; false when the first position is 0 (or no pane is filled).
bool move_backward(PagePositions& pos, std::size_t n, std::size_t per_page = PANES);
// The first position of the page of `per_page` panes that holds position `first` (a page kept
// when the number of panes changes).
std::size_t page_start(std::size_t first, std::size_t per_page);

// What a pane needs to show itself whole: the rows its buttons wrap into at a pane width (none
// when its widest button does not fit) and their height, the height of its title and of its
// table's heading and rows, its table's width and the least picture.
struct PaneNeeds {
  std::function<std::optional<int>(int width)> button_rows;
  int button_height = 0;
  int title_height = 0;
  int heading_height = 0;
  int row_height = 0;
  int table_width = 0;  // the statistics table's columns at their measured widths
  int min_picture_width = 0, min_picture_height = 0;
};
// The table rows a pane must show to count as whole.
inline constexpr int MIN_PANE_ROWS = 6;
// Whether a pane of w x h shows its buttons whole (wrapped into rows), at least MIN_PANE_ROWS rows
// of its table and the least picture beside the table's column (which takes up to three fifths
// of the pane; a wider table scrolls sideways).
bool pane_fits(const PaneNeeds& needs, int w, int h, int table_rows = MIN_PANE_ROWS);
// How many panes a page of the content area w x h shows: 4 (two by two) when a pane of half the
// width and half the height fits, else 2 (side by side, the full height) when a pane of half the
// width fits, else 1. An area not laid out yet (a side of 1 or less) shows 4.
std::size_t panes_per_page(const PaneNeeds& needs, int w, int h);
// The least height of a pane of width w that fits (pane_fits), its buttons one to a row when they
// do not fit side by side.
int least_pane_height(const PaneNeeds& needs, int w, int table_rows = MIN_PANE_ROWS);
// The number of filled panes.
std::size_t filled(const PagePositions& pos);

// What the type buttons filter by: the word shown in the label and the type (none for "All").
struct TypeFilter {
  std::string label = "All";
  std::optional<std::string> type;
};
// The five type buttons in bar order with their translation keys.
struct TypeButton {
  const char* key;
  TypeFilter filter;
};
const std::vector<TypeButton>& type_buttons();

// Indices (into the full list) of the variables that pass the filter and the search, in list
// order. A variable passes the type filter when its type equals it (everything passes "All", so
// label and untyped variables are seen only there); the search matches the name as a substring,
// both lower-cased (ASCII letters and the Latin-1 and Latin Extended-A letters of UTF-8).
struct NameType {
  std::string_view name;
  std::string_view type;
};
std::vector<std::size_t> shown_indices(const std::vector<NameType>& vars, const TypeFilter& filter,
                                       std::string_view search);

// The group-by entries: "None" (in the interface language), then the names of the categorical
// and binary variables in list order. The first entry always means no grouping, so a variable
// named like it is still told apart by its place.
std::vector<std::string> groupby_entries(const std::vector<NameType>& vars);

// The scrollbar counts n + (n mod per_page) places; one place is `step` of its length.
std::size_t scroll_length(std::size_t n, std::size_t per_page = PANES);
double scroll_step(std::size_t n, std::size_t per_page = PANES);

struct NavLabel {
  std::string text;
  double thumb_first = 0, thumb_last = 1;
};
// The navigation label (in the interface language, the type word as its button reads) and the
// scrollbar thumb for the page.
NavLabel nav_label(const PagePositions& pos, std::size_t n, std::string_view search, std::string_view type_label,
                   std::size_t per_page = PANES);

// A "moveto" drag of the thumb to fraction f: the thumb to show. Its first value is the pending
// position that a release turns into a page.
std::pair<double, double> drag_thumb(double f, std::size_t n, std::size_t per_page = PANES);
// The first position of the page a release at the pending position shows: rounded to the nearest
// multiple of per_page, a half way down (for 4: remainders 1 and 2 down, 3 up), never beyond the
// last page.
std::size_t release_first_position(double pending, std::size_t n, std::size_t per_page = PANES);

// What a new variable list (update_vars) redraws.
enum class ListUpdate {
  NOTHING,       // the full list is empty
  FIRST_PAGE,    // back to the first page; label and panes redrawn
  LABEL_ONLY,    // the page stays; only the label changes
  REDRAW_PANES,  // the page stays; label and panes redrawn
};
struct ListUpdateInput {
  std::size_t full_size = 0;
  std::size_t shown_size = 0;
  bool pane4_was_empty = true;
  std::optional<std::size_t> first_position;  // of the current page, before the call
  bool was_grouped = false;                   // a grouping was in force before the call
  bool panes_would_change = false;            // the page shows other variables in the new list
  std::size_t per_page = PANES;               // the panes a page shows
};
ListUpdate decide_list_update(const ListUpdateInput& in);

// Where one wheel event goes.
struct WheelTarget {
  enum Kind { IGNORE, TABLE, PAGE } kind = IGNORE;
  std::size_t pane = 0;  // for TABLE
  int units = 0;
};
// inside: the event's widget lies in the tab's content; table_hit[k]: pane k shows a table with
// its own scrollbar and the pointer is over that table.
WheelTarget route_wheel(bool inside, int units, const std::array<bool, PANES>& table_hit);

}  // namespace tvx::gui::datasum
