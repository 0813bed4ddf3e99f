#pragma once
// An action bar that lays its buttons and labels out in as many rows as its width needs and goes
// back to fewer rows when it grows, so a bar never becomes wider than its window.
//
// Items must be made with the bar as their master: the bar packs them into row frames of its
// own. The object is a handle; the layout state lives with the bar's window. The bar listens to
// its own <Configure>: bind further handlers there with add=true, or the bar stops following its
// width. Tk thread only.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tk/widgets.h"

namespace tvx::gui {

// Horizontal or vertical spacing: one number on both sides, or a (first, second) pair.
struct Spacing {
  int first = 2;
  int second = 2;
  bool pair = false;
  Spacing(int both = 2) : first(both), second(both) {}  // NOLINT: a number converts, as in Tk
  Spacing(int a, int b) : first(a), second(b), pair(true) {}
  int total() const { return first + second; }
  tk::Obj obj() const;
};

// --- The wrapping rule, without a display ------------------------------------------------------

struct FlowItemSize {
  int width = 0;       // requested width plus horizontal spacing (see flow_item_width)
  bool right = false;  // packed against the right edge
};

// max(requested width, 1) + the horizontal spacing.
int flow_item_width(int requested_width, const Spacing& padx);

// The rows of a layout as indices into `items` (the visible items in the order added): left items
// fill rows in order; the right items join the last row when they all fit there, else take rows
// of their own, wrapping among themselves. A width of 1 or less (a bar not laid out yet) counts
// as unlimited.
std::vector<std::vector<std::size_t>> flow_rows(const std::vector<FlowItemSize>& items, int bar_width);

// --- The bar ---------------------------------------------------------------------------------

class FlowBar : public tk::ttk::Frame {
 public:
  FlowBar(const FlowBar&) = delete;
  FlowBar(FlowBar&&) = default;
  FlowBar& operator=(FlowBar&&) = default;

  explicit FlowBar(const tk::Widget& parent, std::string style = "search_frame.TFrame",
                   const tk::Options& options = {});

  // Appends a visible item and lays the bar out at once; returns the widget. `side` is "left"
  // or "right"; `fill` is "", "x", "y" or "both".
  tk::Widget add(const tk::Widget& widget, const std::string& side = "left", Spacing padx = 2, Spacing pady = 2,
                 const std::string& fill = "", bool expand = false) const;
  // Every visible record of the widget becomes invisible (and is unpacked); then a forced layout.
  void hide(const tk::Widget& widget) const;
  // Every invisible record of the widget becomes visible again, in its old place; forced layout.
  void show(const tk::Widget& widget) const;
  bool is_shown(const tk::Widget& widget) const;
  // A forced layout.
  void relayout() const;

  // The current layout as rows of widget paths (for inspection).
  std::vector<std::vector<std::string>> rows() const;
  // The row frames of the current layout.
  std::vector<tk::Widget> row_frames() const;
  // How many times the row frames were rebuilt (a layout that changes nothing rebuilds nothing).
  int rebuild_count() const;
  const std::string& style() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace tvx::gui
