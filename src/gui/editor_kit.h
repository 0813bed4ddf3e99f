#pragma once
// The plot editor's controls: builders that make one control, place it on a grid and report a
// committed value, the scrollable page of a tab, the titled group and the colour swatch. The
// commit rules live in workspace/editor_kit_state.h; every text reaches Tk as its own value.
// Tk thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tk/dialogs.h"
#include "tk/variable.h"
#include "tk/widgets.h"
#include "workspace/editor_kit_state.h"

namespace tvx::gui::ped {

using tvx::ped::SpinCommit;

struct Cell {
  int row = 0, col = 0;
  tk::Options grid;  // further grid options; they override the builder's defaults
};

tk::Obj kit_font(const std::string& role = "text_font");

tk::ttk::Label label(const tk::Widget& parent, const std::string& text, Cell at);
// Commits the text on Return and focus loss when it changed.
tk::ttk::Entry entry(const tk::Widget& parent, const std::optional<std::string>& value,
                     std::function<void(const std::string&)> on_commit, Cell at, std::optional<int> width = {});

struct SpinOptions {
  double from = 0, to = 100, increment = 1;
  int width = 6;
  std::string fmt;
};
struct Spin {
  std::shared_ptr<tk::ttk::Spinbox> box;
  std::shared_ptr<tk::Variable> var;  // the box's text; the box keeps it too
};
// Commits a number (none for an emptied box) on the arrows, Return and focus loss. The box keeps
// its variable, so a caller may drop the returned handle.
Spin spin(const tk::Widget& parent, std::optional<double> value, std::function<void(std::optional<double>)> on_commit,
          Cell at, const SpinOptions& options = {});
// Commits the shown text on every choice; when editable also on every Return and focus loss.
tk::ttk::Combobox combo(const tk::Widget& parent, const std::vector<std::string>& values,
                        const std::optional<std::string>& value, std::function<void(const std::string&)> on_commit,
                        Cell at, std::optional<int> width = {}, bool readonly = true);
std::shared_ptr<tk::Variable> check(const tk::Widget& parent, const std::string& text, bool value,
                                    std::function<void(bool)> on_commit, Cell at);
tk::ttk::Button button(const tk::Widget& parent, const std::string& text, std::function<void()> command, Cell at);

// A vertically scrollable page: the content goes into `inner`. While the pointer is over the
// canvas the wheel scrolls it: <MouseWheel> and the X11 buttons 4 and 5.
class VScrollFrame : public tk::ttk::Frame {
 public:
  explicit VScrollFrame(const tk::Widget& parent);
  VScrollFrame(VScrollFrame&&) = default;
  // Removes every application-wide wheel handler; a Tk error is ignored.
  static void unbind_wheel();
  // Scrolls by the event's units unless the whole content is in view.
  void on_wheel(const tk::Event& event) const;

  tk::Canvas canvas;
  tk::ttk::Scrollbar bar;
  tk::ttk::Frame inner;
  int window_id = 0;
};

// A titled block of rows with a counter.
class Group : public tk::ttk::Labelframe {
 public:
  Group(const tk::Widget& parent, const std::string& title);
  int row() { return rows_++; }

 private:
  int rows_ = 0;
};

// Where a swatch's alpha box goes: nowhere, right beside the swatch in the swatch's own cell, or in
// the parent's next column (a table whose columns carry headings).
enum class AlphaBox { none, beside, next_column };

// A colour swatch with an optional alpha box: the colour chooser comes from `dialogs`. Beside its
// swatch, the box shares one cell of the parent's grid with it, so a wide column never parts them.
class ColorSwatch {
 public:
  using OnCommit = std::function<void(const std::string& hex, double alpha)>;
  ColorSwatch(const tk::Widget& parent, std::optional<std::string> color, std::optional<double> alpha,
              OnCommit on_commit, Cell at, tk::Dialogs& dialogs, AlphaBox alpha_box = AlphaBox::beside);
  // The label's click handler refers to this object: it stays where it was made.
  ColorSwatch(const ColorSwatch&) = delete;
  ColorSwatch& operator=(const ColorSwatch&) = delete;
  ~ColorSwatch();
  void set(std::optional<std::string> color, std::optional<double> alpha = {});
  void click();  // what a click on the label does
  const tvx::ped::SwatchState& state() const { return *state_; }
  tk::Label& swatch() { return *label_; }
  const std::optional<Spin>& alpha_box() const { return alpha_; }
  // The frame holding the swatch and its alpha box beside it, if it has one.
  const std::optional<tk::ttk::Frame>& cell() const { return cell_; }

 private:
  void show() const;
  std::optional<tk::ttk::Frame> cell_;
  std::shared_ptr<tk::Label> label_;
  std::shared_ptr<tvx::ped::SwatchState> state_;
  std::optional<Spin> alpha_;
  OnCommit on_commit_;
  tk::Dialogs& dialogs_;
};

}  // namespace tvx::gui::ped
