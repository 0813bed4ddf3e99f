/*
 * Groups the bar's visible items into rows by their requested widths and packs each row into a
 * frame made for it. Adding, hiding or showing an item, or a size change of an item or the bar,
 * leads to State::relayout, which measures the items, gets the grouping from flow_rows as indices
 * and compares it, as widget paths, with the grouping last recorded. Row frames are torn down and
 * rebuilt only when the two differ or the caller forces it. The handle and the event handlers
 * share one State, which the handlers reach through weak pointers.
 */
#include "gui/flow_bar.h"

#include <algorithm>
#include <utility>

#include "core/log.h"

namespace tvx::gui {

// A pair becomes a two-element list even when both numbers are equal. A single number stands for
// both sides, so Spacing(4) gives 4 here but 8 in total().
tk::Obj Spacing::obj() const {
  if (pair) return tk::Obj::list({tk::Obj(first), tk::Obj(second)});
  return tk::Obj(first);
}

// A request of 80 with spacing (2, 6) takes 88; a request of 0 counts as 1 and takes 5 with the
// default spacing.
int flow_item_width(int requested_width, const Spacing& padx) { return std::max(requested_width, 1) + padx.total(); }

namespace {

// Adds items to rows in order, opening a new row whenever the next one would overflow a
// non-empty row. `row` and `used` carry the row that is still open.
void fill_rows(const std::vector<FlowItemSize>& items, const std::vector<std::size_t>& which, long long width,
               std::vector<std::vector<std::size_t>>& rows, std::vector<std::size_t>& row, long long& used) {
  for (std::size_t index : which) {
    const long long w = items[index].width;
    // An exact fit stays in the row. An item wider than the whole bar still starts a row, since an
    // empty row takes whatever comes first, so no empty row is pushed.
    if (!row.empty() && used + w > width) {
      rows.push_back(std::move(row));
      row.clear();
      used = 0;
    }
    row.push_back(index);
    used += w;
  }
}

}  // namespace

std::vector<std::vector<std::size_t>> flow_rows(const std::vector<FlowItemSize>& items, int bar_width) {
  const long long width = bar_width <= 1 ? 1000000 : bar_width;
  std::vector<std::size_t> left, right;
  long long right_sum = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].right) {
      right.push_back(i);
      right_sum += items[i].width;
    } else {
      left.push_back(i);
    }
  }
  std::vector<std::vector<std::size_t>> rows;
  std::vector<std::size_t> row;
  long long used = 0;
  fill_rows(items, left, width, rows, row, used);
  if (!right.empty()) {
    // With a width of 100 and left items of 40, 40 and 30, the open row holds the 30. Right items
    // summing to 60 make 90 and join it; summing to 80 they would make 110, so the row is closed
    // and they start below it. The open row is empty only when there are no left items.
    if ((!row.empty() && used + right_sum <= width) || (row.empty() && right_sum <= width)) {
      row.insert(row.end(), right.begin(), right.end());
    } else {
      if (!row.empty()) {
        rows.push_back(std::move(row));
        row.clear();
        used = 0;
      }
      fill_rows(items, right, width, rows, row, used);
    }
  }
  if (!row.empty()) rows.push_back(std::move(row));
  return rows;
}

struct FlowBar::State {
  struct Item {
    tk::Widget w;
    std::string side;
    Spacing padx;
    Spacing pady;
    std::string fill;
    bool expand = false;
    bool visible = true;
  };
  tk::Widget bar;
  std::string style;
  std::vector<Item> items;
  std::vector<tk::Widget> rows;
  std::optional<int> last_width;
  std::vector<std::vector<std::string>> last_signature;
  bool busy = false;
  bool relayout_queued = false;
  int rebuilds = 0;

  void relayout(bool force);
};

void FlowBar::State::relayout(bool force) {
  if (busy) return;
  const int current = bar.winfo_width();
  // Noted even when nothing is rebuilt, so the bar's handler ignores a Configure event with the
  // same width, such as one for a new height only.
  last_width = current;

  std::vector<const Item*> visible;
  std::vector<FlowItemSize> sizes;
  for (const Item& item : items) {
    if (!item.visible) continue;
    visible.push_back(&item);
    // Grows in step with visible, so an index from flow_rows picks the matching entry there.
    sizes.push_back({flow_item_width(item.w.winfo_reqwidth(), item.padx), item.side == "right"});
  }
  const auto layout = flow_rows(sizes, current);

  std::vector<std::vector<std::string>> signature;
  for (const auto& row : layout) {
    std::vector<std::string> paths;
    for (std::size_t index : row) paths.push_back(visible[index]->w.path());
    signature.push_back(std::move(paths));
  }
  // An item that grew but still fits its row gives the same paths, so the frames stay as they are.
  if (!force && signature == last_signature) return;
  last_signature = signature;

  busy = true;
  try {
    // The items are children of the bar and only packed inside the rows, so they outlive the row
    // frames destroyed next.
    for (const Item* item : visible) item->w.pack_forget();
    for (const tk::Widget& row : rows) row.destroy();
    rows.clear();
    ++rebuilds;
    for (const auto& row_items : layout) {
      tk::ttk::Frame row(bar, {{"-style", style}});
      row.pack({{"-side", "top"}, {"-fill", "x"}});
      rows.push_back(row);
      for (std::size_t index : row_items) {
        const Item& item = *visible[index];
        const std::string fill = !item.fill.empty() ? item.fill : (item.expand ? "x" : "y");
        item.w.pack({{"-in", row.path()},
                     {"-side", item.side == "right" ? "right" : "left"},
                     {"-padx", item.padx.obj()},
                     {"-pady", item.pady.obj()},
                     {"-fill", fill},
                     {"-expand", item.expand}});
        // The row frame was made after the item, so it would hide it in the stacking order.
        item.w.lift();
      }
    }
  } catch (const std::exception& e) {
    get_logger("flow_bar")->debug("FlowBar relayout failed: {}", e.what());
  }
  // Also reached after a caught failure, so later layouts are not blocked.
  busy = false;
}

FlowBar::FlowBar(const tk::Widget& parent, std::string style, const tk::Options& options)
    : tk::ttk::Frame(parent,
                     [&] {
                       tk::Options all = options;
                       all.emplace_back("-style", style);
                       return all;
                     }()),
      state_(std::make_shared<State>()) {
  state_->bar = *this;
  state_->style = std::move(style);
  keep(state_);
  std::weak_ptr<State> weak = state_;
  bind(
      "<Configure>",
      [weak](tk::Event& event) {
        auto state = weak.lock();
        if (!state) return;
        if (!state->last_width || event.width != *state->last_width) state->relayout(false);
      },
      true);
}

tk::Widget FlowBar::add(const tk::Widget& widget, const std::string& side, Spacing padx, Spacing pady,
                        const std::string& fill, bool expand) const {
  state_->items.push_back({widget, side == "right" ? "right" : "left", padx, pady, fill, expand, true});
  state_->relayout(false);
  // An item whose text grows (a counter label) may no longer fit its row: its own size change
  // lays the bar out again, which moves only what no longer fits.
  // Not inside the item's own geometry change: Tk may still be placing the rows this would
  // destroy.
  std::weak_ptr<State> weak = state_;
  widget.bind(
      "<Configure>",
      [weak](tk::Event&) {
        auto state = weak.lock();
        // A burst of size changes, from one item or several, shares a single idle layout.
        if (!state || state->relayout_queued) return;
        state->relayout_queued = true;
        state->bar.after_idle([weak] {
          if (auto s = weak.lock()) {
            // Cleared before the layout, so size changes that the layout itself causes can queue
            // another one; an unchanged grouping ends the chain.
            s->relayout_queued = false;
            s->relayout(false);
          }
        });
      },
      true);
  return widget;
}

void FlowBar::hide(const tk::Widget& widget) const {
  for (auto& item : state_->items) {
    if (item.visible && item.w == widget) {
      // Set before unpacking, so the item stays out of the layout even if pack_forget fails.
      item.visible = false;
      try {
        item.w.pack_forget();
      } catch (const std::exception& e) {
        get_logger("flow_bar")->debug("FlowBar hide failed: {}", e.what());
      }
    }
  }
  state_->relayout(true);
}

void FlowBar::show(const tk::Widget& widget) const {
  for (auto& item : state_->items) {
    if (!item.visible && item.w == widget) item.visible = true;
  }
  state_->relayout(true);
}

// Answers from the records, not from Tk: an item counts as shown even while the bar itself is not
// on screen.
bool FlowBar::is_shown(const tk::Widget& widget) const {
  return std::any_of(state_->items.begin(), state_->items.end(),
                     [&](const State::Item& item) { return item.visible && item.w == widget; });
}

void FlowBar::relayout() const { state_->relayout(true); }

std::vector<std::vector<std::string>> FlowBar::rows() const { return state_->last_signature; }
std::vector<tk::Widget> FlowBar::row_frames() const { return state_->rows; }
int FlowBar::rebuild_count() const { return state_->rebuilds; }
const std::string& FlowBar::style() const { return state_->style; }

}  // namespace tvx::gui
