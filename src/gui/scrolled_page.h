#pragma once
// A page whose parts stack in a body that keeps a least height: where the window is lower than
// that, the body scrolls in its view with a vertical bar shown only while it is needed. The body
// always takes the view's width, so a page never asks the window for more width than the view's
// own (a canvas's default size).
//
// The parts are made with the page's parent as their master (a FlowBar and its items, tables,
// labels) and packed with -in body(); make the page before them, so they stack above its view.
// The object is a handle; the state lives with the view's window. Tk thread only.
#include <functional>
#include <memory>

#include "tk/widgets.h"

namespace tvx::gui {

class ScrolledPage {
 public:
  // Made in `parent` and packed to fill it.
  explicit ScrolledPage(const tk::Widget& parent);

  // The height the body keeps however low the view, asked at every fit (none: the view's).
  void set_least_height(std::function<int()> least) const;
  // Fits again once the events pending are handled whenever `widget` changes size (a bar that
  // wraps into more rows, a part shown or hidden, a text that wraps anew).
  void refit_on_resize(const tk::Widget& widget) const;
  // Sizes the body to the view's width and to the view's height or the least height, whichever
  // is more; shows the bar while the body is higher than the view.
  void fit() const;

  const tk::ttk::Frame& body() const;
  const tk::Canvas& view() const;
  const tk::ttk::Scrollbar& bar() const;
  bool bar_shown() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// The least height of a body whose parts keep what they ask for, except `stretching` (a picture
// or a table that takes the room it is given), which keeps `floor` while it is packed.
int least_height_with(const tk::Widget& body, const tk::Widget& stretching, int floor);

}  // namespace tvx::gui
