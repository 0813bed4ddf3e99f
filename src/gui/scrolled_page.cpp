#include "gui/scrolled_page.h"

#include <algorithm>

#include "gui/pellor_style.h"

namespace tvx::gui {

struct ScrolledPage::State {
  tk::Canvas view;
  tk::ttk::Scrollbar bar;
  tk::ttk::Frame body;
  int item = 0;
  bool bar_shown = false;
  bool fit_queued = false;
  std::function<int()> least;
};

namespace {

using tk::Obj;

void fit_state(ScrolledPage::State& s) {
  if (!s.view.exists()) return;
  const int view_w = s.view.winfo_width(), view_h = s.view.winfo_height();
  if (view_w <= 1 || view_h <= 1) return;
  const int body_h = std::max(view_h, s.least ? s.least() : 0);
  s.view.itemconfigure(s.item, {{"-width", view_w}, {"-height", body_h}});
  s.view.configure({{"-scrollregion", Obj::list({0, 0, view_w, body_h})}});
  const bool needed = body_h > view_h;
  if (needed && !s.bar_shown) s.bar.pack({{"-side", "right"}, {"-fill", "y"}, {"-before", s.view.path()}});
  else if (!needed && s.bar_shown) s.bar.pack_forget();
  if (!needed) s.view.yview_moveto(0);
  s.bar_shown = needed;
}

}  // namespace

ScrolledPage::ScrolledPage(const tk::Widget& parent)
    : state_(std::make_shared<State>(State{
          .view = tk::Canvas(parent, {{"-borderwidth", 0}, {"-highlightthickness", 0}, {"-background", theme_bg()}}),
          .bar = tk::ttk::Scrollbar(parent, {{"-orient", "vertical"}, {"-style", V_SCROLLBAR_STYLE}}),
          .body = tk::ttk::Frame(parent, {{"-style", "content_frame.TFrame"}}),
          .least = {},
      })) {
  State& s = *state_;
  s.view.pack({{"-side", "left"}, {"-fill", "both"}, {"-expand", 1}});
  tk::ttk::link_scrollbar(s.view, s.bar);
  // Until the view has its size, the body is 1 x 1 px, not as large as it asks: a window item
  // without a size takes what its window asks for, and a FlowBar in the body asks for a width
  // that depends on the width it is given, so that the body, the bar and the item would resize
  // one another for ever. A FlowBar counts a width of 1 as not laid out yet.
  s.item = s.view.create_window(0, 0, {{"-window", s.body.path()}, {"-anchor", "nw"}, {"-width", 1}, {"-height", 1}});
  s.view.bind(
      "<Configure>",
      [weak = std::weak_ptr<State>(state_)](tk::Event&) {
        if (auto s = weak.lock()) fit_state(*s);
      },
      true);
}

void ScrolledPage::set_least_height(std::function<int()> least) const {
  state_->least = std::move(least);
  fit();
}

void ScrolledPage::refit_on_resize(const tk::Widget& widget) const {
  widget.bind(
      "<Configure>",
      [weak = std::weak_ptr<State>(state_)](tk::Event&) {
        const auto s = weak.lock();
        if (!s || s->fit_queued) return;
        s->fit_queued = true;
        s->view.after_idle([weak] {
          const auto s = weak.lock();
          if (!s) return;
          s->fit_queued = false;
          fit_state(*s);
        });
      },
      true);
}

void ScrolledPage::fit() const { fit_state(*state_); }

const tk::ttk::Frame& ScrolledPage::body() const { return state_->body; }
const tk::Canvas& ScrolledPage::view() const { return state_->view; }
const tk::ttk::Scrollbar& ScrolledPage::bar() const { return state_->bar; }
bool ScrolledPage::bar_shown() const { return state_->bar_shown; }

int least_height_with(const tk::Widget& body, const tk::Widget& stretching, int floor) {
  const int asked = body.winfo_reqheight();
  if (stretching.winfo_manager().empty()) return asked;
  return asked - stretching.winfo_reqheight() + floor;
}

}  // namespace tvx::gui
