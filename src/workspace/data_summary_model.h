#pragma once
// The display-free rules of the Data Summary tab: which variables are shown, which four of them
// fill the panes, the navigation label, the scrollbar arithmetic, what a new variable list
// redraws and where a wheel step goes. The tab only reads these and moves widgets.
#include <array>
#include <cstddef>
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

// The page starting at `first`: pane k holds first + k when that lies within a list of n.
PagePositions page_at(std::size_t first, std::size_t n);
// Positions 0 to 3 (all empty for an empty list).
PagePositions first_page(std::size_t n);
// One page on; false (and nothing moves) when a pane already holds the last position.
bool move_forward(PagePositions& pos, std::size_t n);
// One page back; false when the first position is 0 (or no pane is filled).
bool move_backward(PagePositions& pos, std::size_t n);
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

// The group-by entries: "None", then the names of the categorical and binary variables in list
// order.
std::vector<std::string> groupby_entries(const std::vector<NameType>& vars);

// The scrollbar counts n + (n mod 4) places; one place is `step` of its length.
std::size_t scroll_length(std::size_t n);
double scroll_step(std::size_t n);

struct NavLabel {
  std::string text;
  double thumb_first = 0, thumb_last = 1;
};
// The navigation label (English in every language) and the scrollbar thumb for the page.
NavLabel nav_label(const PagePositions& pos, std::size_t n, std::string_view search, std::string_view type_label);

// A "moveto" drag of the thumb to fraction f: the thumb to show. Its first value is the pending
// position that a release turns into a page.
std::pair<double, double> drag_thumb(double f, std::size_t n);
// The first position of the page a release at the pending position shows: rounded to a multiple
// of 4 (remainders 1 and 2 down, 3 up), never beyond the last page.
std::size_t release_first_position(double pending, std::size_t n);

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
