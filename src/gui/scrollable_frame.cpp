/*
 * Builds a scrolling container: a canvas carries an inner frame as a window item, with scrollbars
 * that are placed only while part of the content is out of view. The canvas reports its view
 * fractions to follow_view, which shows or removes a bar, and a bar's movements go back to the
 * canvas as view commands. Resizing the inner frame renews the scroll region, while resizing the
 * canvas sets the inner frame's width. Wheel scrolling is bound application-wide when the pointer
 * enters the target and removed when it leaves.
 */
#include "gui/scrollable_frame.h"

#include <string>
#include <vector>

#include "core/global_settings.h"
#include "gui/pellor_style.h"

namespace tvx::gui {

int wheel_delta_units(int delta) {
  // Floor division, as the wheel rule is stated for Python's //: -60 // 120 is -1, not 0.
  int q = delta / 120;
  // C++ division truncates toward zero: -60 gives 0 with a remainder, is lowered to -1 and
  // returned as 1, whereas 60 gives 0. An exact -120 needs no correction.
  if (delta % 120 != 0 && delta < 0) --q;
  return -q;
}

// The fractions 0.0 and 1.0 mean everything fits; 0.25 and 1.0 mean the first quarter is hidden.
bool view_is_partial(double first, double last) { return first > 0.0 || last < 1.0; }

namespace {

// The view reports its fractions: show or remove the bar, then move its thumb.
void follow_view(const tk::Widget& bar, const std::vector<tk::Obj>& args, bool vertical) {
  if (args.size() < 2) return;
  const double first = args[0].to_double();
  const double last = args[1].to_double();
  const bool mapped = bar.winfo_manager() == "grid";
  if (view_is_partial(first, last)) {
    if (!mapped) {
      if (vertical) bar.grid({{"-row", 0}, {"-column", 1}, {"-sticky", "ns"}});
      else bar.grid({{"-row", 1}, {"-column", 0}, {"-sticky", "ew"}});
    }
  } else if (mapped) {
    bar.grid_remove();
  }
  // Set even after removal, so the thumb is already right when the bar returns.
  bar.cmd("set", first, last);
}

// The application-wide wheel binding that scrolls `view` while the pointer is over its widget.
void enable_wheel(const tk::Widget& view) {
  tk::Interp::get().bind_all("<MouseWheel>", [view](tk::Event& event) {
    // The application-wide binding can outlive the widget, and its path must not be called once
    // destroyed.
    if (!view.exists()) return;
    const int units = wheel_delta_units(event.delta);
    if (units != 0) view.cmd("yview", "scroll", units, "units");
  });
}

void disable_wheel() { tk::Interp::get().unbind_all("<MouseWheel>"); }

}  // namespace

ScrollableFrame::ScrollableFrame(const tk::Widget& parent_widget, const tk::Options& options)
    : tk::ttk::Frame(parent_widget, options),
      parent(parent_widget),
      canvas(*this, {{"-borderwidth", 0}, {"-highlightthickness", 0}, {"-background", theme_bg()}}),
      v_scrollbar(*this, {{"-orient", "vertical"}, {"-style", V_SCROLLBAR_STYLE}}),
      h_scrollbar(*this, {{"-orient", "horizontal"}, {"-style", H_SCROLLBAR_STYLE}}),
      inner_frame(canvas) {
  window_id = canvas.create_window(0, 0, {{"-window", inner_frame.path()}, {"-anchor", "nw"}});

  const tk::Widget view = canvas;
  const tk::ttk::Scrollbar& vbar = v_scrollbar;
  const tk::ttk::Scrollbar& hbar = h_scrollbar;
  const tk::Widget vbar_handle = vbar;
  const tk::Widget hbar_handle = hbar;
  // The callbacks capture widget handles by value rather than this object, so they do not depend
  // on its address.
  canvas.configure({{"-yscrollcommand", canvas.command_with_args(
                                            [vbar_handle](const std::vector<tk::Obj>& args) {
                                              follow_view(vbar_handle, args, true);
                                              return tk::Obj();
                                            },
                                            "ScrollableFrame yscroll")},
                    {"-xscrollcommand", canvas.command_with_args(
                                            [hbar_handle](const std::vector<tk::Obj>& args) {
                                              follow_view(hbar_handle, args, false);
                                              return tk::Obj();
                                            },
                                            "ScrollableFrame xscroll")}});
  // Tk appends the movement to a scrollbar's command, so "moveto 0.3" becomes "yview moveto 0.3"
  // here. The direction is kept as a bare pointer, so pass only string literals.
  auto move_view = [view](const char* direction) {
    return [view, direction](const std::vector<tk::Obj>& args) {
      std::vector<tk::Obj> words{tk::Obj(direction)};
      words.insert(words.end(), args.begin(), args.end());
      return view.call(words);
    };
  };
  vbar.configure({{"-command", vbar.command_with_args(move_view("yview"), "ScrollableFrame yview")}});
  hbar.configure({{"-command", hbar.command_with_args(move_view("xview"), "ScrollableFrame xview")}});

  inner_frame.bind(
      "<Configure>",
      [view](tk::Event&) {
        const tk::Obj box = view.cmd("bbox", "all");
        view.configure({{"-scrollregion", box}});
      },
      true);
  const int item = window_id;
  canvas.bind(
      "<Configure>", [view, item](tk::Event& event) { view.cmd("itemconfigure", item, "-width", event.width); }, true);

  canvas.grid({{"-row", 0}, {"-column", 0}, {"-sticky", "nsew"}});
  // Only the canvas cell has weight, so it takes all spare space and the bars keep their
  // thickness.
  grid_rowconfigure(0, {{"-weight", 1}});
  grid_columnconfigure(0, {{"-weight", 1}});
}

// The given widget only decides where the pointer turns the wheel on; what scrolls is still this
// canvas.
void ScrollableFrame::bind_scroll_wheel(std::optional<tk::Widget> widget) const {
  const tk::Widget target = widget ? *widget : tk::Widget(canvas);
  const tk::Widget view = canvas;
  auto& tcl = tk::Interp::get();
  tcl.bind(
      target.path(), "<Enter>", [view](tk::Event&) { enable_wheel(view); }, true);
  tcl.bind(
      target.path(), "<Leave>", [](tk::Event&) { disable_wheel(); }, true);
}

void ScrollableFrame::_enable_mouse_scroll() const { enable_wheel(canvas); }

void ScrollableFrame::_disable_mouse_scroll() const { disable_wheel(); }

void ScrollableFrame::_on_mouse_wheel(const tk::Event& event) const {
  const int units = wheel_delta_units(event.delta);
  if (units != 0) canvas.yview_scroll(units);
}

}  // namespace tvx::gui
