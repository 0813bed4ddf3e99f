/*
 * Runs the window in which a user picks variables, gets the matching tests as buttons and starts a
 * run. A move between the two lists ends in update_available_stats, which drops the open panel and
 * rebuilds the test buttons from the new selection. A test button calls prepare_statistics, which
 * makes a SetupPanel and turns its view into widgets recorded in runs_. A run button calls
 * run_button, which reads those widgets back, lets the panel judge them and hands an accepted
 * request to the tab. Callbacks that need the panel check panel_ first, because a changed
 * selection resets it.
 */
#include "gui/variable_test_window.h"

#include <algorithm>

#include "core/font_table.h"
#include "core/global_settings.h"
#include "core/i18n.h"
#include "core/log.h"
#include "gui/custom_statistics_tab.h"
#include "gui/flow_bar.h"
#include "gui/message_window.h"
#include "gui/pellor_style.h"
#include "gui/scroll_units.h"
#include "gui/top_bar.h"
#include "tk/interp.h"

namespace tvx::gui {

namespace {

using tk::Obj;

// Tk's message widget: a text wrapped to a width.
class Message : public tk::Widget {
 public:
  Message(const tk::Widget& parent, const tk::Options& options) : tk::Widget(parent, "message", options, {}) {}
};

// A test button's style: its grade's look, with the text wrapping to the column (a ttk button
// takes its wrap length from its style only).
std::string wrapping_style(const std::string& grade_style) { return "wrapped." + grade_style; }

// The pixels a button of `style` adds to its text's width: measured on a name long enough that
// the style's least width plays no part.
int button_text_margin(const tk::Widget& parent, const std::string& style) {
  // The requested width less the measured text is what the style adds: a button asking for 360
  // pixels around a 330 pixel text gives 30. The probe button is never packed and is destroyed by
  // hand, since a wrapper going out of scope leaves its Tk widget in place.
  const std::string probe = "Multivariate Analysis of Variance and Covariance";
  tk::ttk::Button b(parent, {{"-text", probe}, {"-style", style}});
  const tk::Obj font = tk::Style().lookup(style, "-font");
  const int margin = b.winfo_reqwidth() - tk::font_measure(font.str().empty() ? tk::Obj("TkDefaultFont") : font, probe);
  b.destroy();
  // A negative margin would make fit_test_names wrap the text wider than the button's column, so
  // it counts as 0.
  return std::max(0, margin);
}

// The two lists ask for 50 characters and 20 lines, or less where the text size would make
// them wider than a quarter of the main window (or the screen) each, or higher than half of
// it: the window then fits the main window on a 1280 x 800 screen at the largest text sizes, and
// the test column keeps its share.
tk::Options listbox_options(const tk::Widget& master, int main_w_width) {
  // Both lists call this with the same arguments and so get the same size. On a 1280 x 800 area
  // with 12-pixel digits and 24-pixel lines, 320 / 12 gives 26 characters and 400 / 24 gives 16
  // lines.
  const tk::Obj font = role_font("text_font");
  int chars = 50, lines = 20;
  try {
    auto& tcl = tk::Interp::get();
    int screen_w = tcl.cmd("winfo", "screenwidth", master.path()).to_int();
    int screen_h = tcl.cmd("winfo", "screenheight", master.path()).to_int();
    // Tk reports a size of 1 for a window that has not been laid out yet, so a main window size
    // counts from 2 up; otherwise the screen's own size stands.
    if (main_w_width > 1) screen_w = std::min(screen_w, main_w_width);
    // Asks the window manager which window this one is transient for. The answer is empty when
    // there is none, and the height is then limited by the screen alone.
    const std::string main = tcl.cmd("wm", "transient", master.path()).str();
    if (!main.empty() && tcl.window_exists(main)) {
      const int main_h = tcl.cmd("winfo", "height", main).to_int();
      if (main_h > 1) screen_h = std::min(screen_h, main_h);
    }
    // At least one pixel each, since both are divisors below.
    const int char_px = std::max(1, tk::font_measure(font, "0"));
    const int line_px = std::max(1, tk::font_metrics(font, "-linespace"));
    // The lower bounds keep a list usable at huge text sizes: 40-pixel digits on a 1280-pixel
    // screen would give 8 characters, which becomes 12.
    chars = std::clamp(screen_w / 4 / char_px, 12, 50);
    lines = std::clamp(screen_h / 2 / line_px, 5, 20);
  } catch (const std::exception&) {
    // A screen that cannot be read keeps the full size.
  }
  // Without -exportselection 0 both lists would claim the one X selection, and selecting in one
  // would clear the other. Browse mode holds at most one selected item, which is why the handlers
  // read just the front of curselection().
  return {{"-selectmode", "browse"}, {"-exportselection", 0}, {"-width", chars}, {"-height", lines}, {"-font", font}};
}

}  // namespace

// Members are built in the order the header declares them, so a parent widget must be declared
// before its children there. The tab is held by reference and must outlive this object.
SelectStatVarFrame::SelectStatVarFrame(const tk::Toplevel& master, int main_w_width, VarList variables,
                                       CstatsContentFrameWidget& tab)
    : master_(tk::Toplevel::from_path(master.path())),
      main_w_width_(main_w_width),
      variables_(std::move(variables)),
      tab_(tab),
      list_frame_(master_, {{"-style", "content_frame.TFrame"}}),
      all_box_(list_frame_, {{"-text", tr("lbl_all_data")}, {"-style", "PlotEditor.TLabelframe"}}),
      selected_box_(list_frame_, {{"-text", tr("lbl_selected_data")}, {"-style", "PlotEditor.TLabelframe"}}),
      stats_box_(list_frame_, {{"-text", tr("lbl_statistical_analysis")}, {"-style", "PlotEditor.TLabelframe"}}),
      all_list_(all_box_, listbox_options(master, main_w_width)),
      selected_list_(selected_box_, listbox_options(master, main_w_width)),
      select_all_(list_frame_, {{"-text", tr("btn_select_all")}, {"-style", "nav_not_selected.TButton"}}),
      deselect_all_(list_frame_, {{"-text", tr("btn_deselect_all")}, {"-style", "nav_not_selected.TButton"}}),
      canvas_(stats_box_, {{"-background", theme_bg()}, {"-borderwidth", 0}, {"-highlightthickness", 0}}),
      stats_button_frame_(canvas_, {{"-style", "content_frame.TFrame"}}),
      prep_frame_(master_, {{"-style", "content_frame.TFrame"}}) {
  list_frame_.pack({{"-side", "top"}, {"-fill", "both"}, {"-expand", 1}});
  // Weights share out spare width: of 500 extra pixels each list gets 200 and the test column 100.
  // Row 1 has weight 0, so the two buttons under the lists keep their height while row 0 grows.
  list_frame_.grid_columnconfigure(0, {{"-weight", 2}});
  list_frame_.grid_columnconfigure(1, {{"-weight", 2}});
  list_frame_.grid_columnconfigure(2, {{"-weight", 1}});
  list_frame_.grid_rowconfigure(0, {{"-weight", 1}});
  list_frame_.grid_rowconfigure(1, {{"-weight", 0}});
  const tk::Options cell = {{"-sticky", "nsew"}, {"-padx", 2}, {"-pady", 2}};
  auto at = [&](const tk::Widget& w, int row, int column, int rowspan = 1) {
    tk::Options o = cell;
    o.push_back({"-row", row});
    o.push_back({"-column", column});
    o.push_back({"-rowspan", rowspan});
    w.grid(o);
  };
  at(all_box_, 0, 0);
  at(select_all_, 1, 0);
  at(selected_box_, 0, 1);
  at(deselect_all_, 1, 1);
  // Spans both rows, because the test column has no button beneath it.
  at(stats_box_, 0, 2, 2);

  for (const tk::Listbox* list : {&all_list_, &selected_list_}) {
    // The bar is packed before its list: the packer hands out space in packing order, so in a
    // narrow window the list shrinks and the bar stays visible.
    tk::ttk::Scrollbar bar(list->winfo_parent(), {{"-orient", "vertical"}, {"-style", "Custom.Vertical.TScrollbar"}});
    bar.pack({{"-side", "right"}, {"-fill", "y"}});
    list->pack({{"-side", "left"}, {"-fill", "both"}, {"-expand", 1}});
    tk::ttk::link_scrollbar(*list, bar);
  }
  // A double click with nothing selected passes -1, which move_item refuses.
  all_list_.bind("<Double-Button-1>", [this](tk::Event&) {
    const auto sel = all_list_.curselection();
    move_to_selected(sel.empty() ? -1 : sel.front());
  });
  selected_list_.bind("<Double-Button-1>", [this](tk::Event&) {
    const auto sel = selected_list_.curselection();
    move_to_all(sel.empty() ? -1 : sel.front());
  });
  // The first argument names the list: 0 for all data and 1 for selected data. key_navigation uses
  // it to choose the box and passes it on to type_ahead_.
  all_list_.bind("<KeyPress>", [this](tk::Event& e) { key_navigation(0, e.char_text); });
  selected_list_.bind("<KeyPress>", [this](tk::Event& e) { key_navigation(1, e.char_text); });
  select_all_.on_command([this] { select_all_vars(); });
  deselect_all_.on_command([this] { deselect_all_vars(); });

  // The test column: a canvas holding a frame, scrolled by its bar and by the wheel while the
  // pointer is over it (both wheel event kinds, so it scrolls under X11 too).
  tk::ttk::Scrollbar bar(stats_box_, {{"-orient", "vertical"}, {"-style", "Custom.Vertical.TScrollbar"}});
  bar.pack({{"-side", "right"}, {"-fill", "y"}});
  canvas_.pack({{"-side", "left"}, {"-fill", "both"}, {"-expand", 1}});
  tk::ttk::link_scrollbar(canvas_, bar);
  // The item's number is captured by value below, as the handler runs long after this constructor
  // has returned.
  const int inner = canvas_.create_window(0, 0, {{"-window", stats_button_frame_.path()}, {"-anchor", "nw"}});
  // The canvas does not follow the frame's size by itself. Whenever buttons are added, removed or
  // rewrapped the frame is resized, and the scroll region is set again to the box around
  // everything in the canvas.
  stats_button_frame_.bind("<Configure>", [this](tk::Event&) {
    if (const auto box = canvas_.bbox("all"))
      canvas_.configure({{"-scrollregion", Obj::list({(*box)[0], (*box)[1], (*box)[2], (*box)[3]})}});
  });
  // Width flows from the canvas to the frame and on to the button texts. Rewrapped texts change
  // the frame's height, which brings the handler above into play.
  canvas_.bind("<Configure>", [this, inner](tk::Event& e) {
    canvas_.itemconfigure(inner, {{"-width", e.width}});
    fit_test_names(e.width);
  });
  // The wheel binding below sits on the tag "all", not on a widget of this window, so it can
  // outlive this object. The weak pointer expires together with alive_, and the handler then
  // returns before it touches `this`.
  std::weak_ptr<bool> weak = alive_;
  canvas_.bind("<Enter>", [this, weak](tk::Event&) {
    tk::Interp::get().bind_wheel("all", [this, weak](tk::Event& e) {
      if (!weak.lock()) return;
      const int units = scroll_units_from_event(e);
      if (units != 0) canvas_.yview_scroll(units, "units");
    });
  });
  // Moving onto a button inside the canvas is no leaving.
  canvas_.bind("<Leave>", [](tk::Event& e) {
    if (e.detail != "NotifyInferior") tk::Interp::get().unbind_wheel("all");
  });

  // Packed after list_frame_, so set-up panels appear beneath the lists.
  prep_frame_.pack({{"-side", "top"}, {"-fill", "both"}, {"-expand", 1}});
  fill_lists();
}

// The tooltip may throw if Tk is already being torn down, and an exception leaving a destructor
// would end the program, so it is swallowed.
SelectStatVarFrame::~SelectStatVarFrame() {
  *alive_ = false;
  try {
    hide_tooltip();
  } catch (...) {
  }
}

double SelectStatVarFrame::figure_width() const { return batch_figure_width(main_w_width_); }

// Puts every variable back on the left in the order listed_names gives. It does not refresh the
// tests, so after construction the test column stays empty until the first move.
void SelectStatVarFrame::fill_lists() {
  all_list_.erase(0, "end");
  selected_list_.erase(0, "end");
  all_list_.insert("end", listed_names(variables_));
}

namespace {

// Moves item `index` of one list to the end of the other, which is then sorted; the source keeps
// its order.
void move_item(const tk::Listbox& from, const tk::Listbox& to, int index) {
  // Covers the -1 of an empty selection as well as an index past the end; neither list changes.
  if (index < 0 || index >= from.size()) return;
  // The name must be read before the erase, which shifts the later items up by one.
  const std::string name = from.get(index);
  from.erase(index);
  // The target is rewritten as a whole to keep it sorted: B moved to a list of A and C gives A, B,
  // C. Code-point order puts capitals before small letters, so "Zeta" comes before "alpha".
  auto names = to.get_all();
  names.push_back(name);
  sort_by_code_point(names);
  to.erase(0, "end");
  to.insert("end", names);
}

}  // namespace

// The refresh runs even when move_item refused the index, so a call that moves nothing still
// closes an open set-up panel.
void SelectStatVarFrame::move_to_selected(int index) {
  move_item(all_list_, selected_list_, index);
  update_available_stats();
}

void SelectStatVarFrame::move_to_all(int index) {
  move_item(selected_list_, all_list_, index);
  update_available_stats();
}

void SelectStatVarFrame::select_all_vars() {
  // The names of both lists are collected before either is erased; the widgets themselves hold the
  // current split, and no other copy of it exists here.
  auto names = selected_list_.get_all();
  for (const auto& n : all_list_.get_all()) names.push_back(n);
  sort_by_code_point(names);
  all_list_.erase(0, "end");
  selected_list_.erase(0, "end");
  selected_list_.insert("end", names);
  update_available_stats();
}

void SelectStatVarFrame::deselect_all_vars() {
  auto names = all_list_.get_all();
  for (const auto& n : selected_list_.get_all()) names.push_back(n);
  sort_by_code_point(names);
  selected_list_.erase(0, "end");
  all_list_.erase(0, "end");
  // The list comes back in code-point order, which may differ from the order fill_lists gave it at
  // the start.
  all_list_.insert("end", names);
  update_available_stats();
}

void SelectStatVarFrame::key_navigation(int list, const std::string& character) {
  // A number other than 0 means the selected list.
  const tk::Listbox& box = list == 0 ? all_list_ : selected_list_;
  const auto sel = box.curselection();
  // The search gets the current selection, or nothing when no item is selected, so it can take the
  // starting place into account. Without a match the selection stays as it was.
  const auto found = type_ahead_.key(list, character, box.get_all(),
                                     sel.empty() ? std::nullopt : std::optional<std::size_t>(sel.front()));
  if (!found) return;
  // Tk's "selection set" adds to what is selected, hence the clear first.
  box.selection_clear();
  box.selection_set(static_cast<int>(*found));
  box.see(static_cast<int>(*found));
}

// The one place that brings the rest of the window in line with the lists. A panel holds the
// selection it was built with, so it is closed here rather than updated, and its widgets go with
// it.
void SelectStatVarFrame::update_available_stats() {
  for (const auto& w : prep_frame_.winfo_children()) w.destroy();
  panel_.reset();
  runs_.clear();
  // Hidden before its button is destroyed, since a button that vanishes under the pointer cannot
  // be relied on to send the Leave that would hide the tooltip.
  hide_tooltip();
  for (const auto& b : test_buttons_) b.destroy();
  test_buttons_.clear();
  // The list holds bare names in sorted order; this turns them back into entries of variables_
  // before the tests are chosen.
  const VarList selected = selection_in_table_order(variables_, selected_list_.get_all());
  offered_ = offer(selected);
  for (const OfferedTest& t : offered_) {
    // Measured once per style and kept for later refreshes, because measuring builds a real
    // button.
    if (!text_margin_.contains(t.style)) {
      text_margin_[t.style] = button_text_margin(stats_button_frame_, t.style);
      tk::Style().configure(wrapping_style(t.style), {{"-justify", "center"}});
    }
    test_buttons_.emplace_back(stats_button_frame_,
                               tk::Options{{"-text", t.text()}, {"-style", wrapping_style(t.style)}});
    // This reference holds for the current pass alone: the next emplace_back may move the vector's
    // elements.
    const tk::ttk::Button& b = test_buttons_.back();
    b.pack({{"-side", "top"}, {"-fill", "x"}, {"-padx", 2}, {"-pady", 2}});
    // Copied for the handlers, as offered_ is replaced by the next refresh.
    const std::string test = t.test, reason = t.reason;
    b.on_command([this, test] { prepare_statistics(test); });
    b.bind(
        "<Enter>", [this, reason](tk::Event& e) { show_tooltip(reason, e.x_root, e.y_root); }, true);
    b.bind(
        "<Motion>", [this](tk::Event& e) { move_tooltip(e.x_root, e.y_root); }, true);
    b.bind(
        "<Leave>", [this](tk::Event&) { hide_tooltip(); }, true);
  }
  // A style met for the first time has no wrap length yet, and a canvas whose width did not change
  // sends no Configure event, so the fit is called directly.
  fit_test_names(canvas_.winfo_width());
}

void SelectStatVarFrame::fit_test_names(int column) {
  // Each button spans the column less its 2-pixel margins; its text, the button's own margin less.
  for (const auto& [style, margin] : text_margin_) {
    // With a column of 200 pixels and a margin of 30 the text wraps at 166. At least 1 is kept,
    // because a wrap length of 0 tells Tk not to wrap at all.
    const int length = std::max(1, column - 4 - margin);
    // A style not seen before reads as 0 here, which no length equals, so its first pass
    // configures it. Later passes skip unchanged lengths and spare Tk a new layout of the buttons.
    if (wrap_length_[style] == length) continue;
    wrap_length_[style] = length;
    tk::Style().configure(wrapping_style(style), {{"-wraplength", length}});
  }
}

// --- Tooltip -------------------------------------------------------------------------------------

std::optional<tk::Toplevel> SelectStatVarFrame::tooltip() const {
  // tip_ can be set while its window is gone, since Tk destroys child windows with their parent;
  // both are checked.
  if (tip_ && tip_->exists()) return tk::Toplevel::from_path(tip_->path());
  return std::nullopt;
}

void SelectStatVarFrame::show_tooltip(const std::string& text, int x_root, int y_root) {
  // One tooltip at a time: while one is up a further call changes neither its text nor its place.
  if (tooltip()) return;
  tip_.emplace(static_cast<const tk::Widget&>(master_), tk::Options{});
  // Takes away the window manager's frame and title bar.
  tip_->overrideredirect(true);
  // The offset keeps the tooltip clear of the pointer, which would otherwise leave the button for
  // the tooltip. A pointer at 500, 300 gives "+516+312". A negative sum, as on a screen left of
  // the main one, gives a form like "+-84", which Tk reads as left of the origin.
  tip_->geometry("+" + std::to_string(x_root + 16) + "+" + std::to_string(y_root + 12));
  Message m(*tip_, {{"-text", text},
                    {"-width", 260},
                    {"-justify", "left"},
                    {"-background", theme_colour("tooltip_bg", "#fffde7")},
                    {"-font", role_font("text_font_italic")},
                    {"-relief", "solid"},
                    {"-borderwidth", 1}});
  m.pack();
  tip_text_ = text;
}

void SelectStatVarFrame::move_tooltip(int x_root, int y_root) {
  if (tooltip()) tip_->geometry("+" + std::to_string(x_root + 16) + "+" + std::to_string(y_root + 12));
}

void SelectStatVarFrame::hide_tooltip() {
  // Does nothing harmful when no tooltip is up, so the callers need not ask first.
  if (tip_ && tip_->exists()) tip_->destroy();
  tip_.reset();
  tip_text_.clear();
}

// --- Set-up panel --------------------------------------------------------------------------------

// Each run has a line of its own: its label and box pairs, value boxes, note and button wrap into
// rows no wider than the variable lists above, so that one long run (three dates and a group)
// neither widens the other runs nor pushes its button out of the window.
struct SelectStatVarFrame::RunLine {
  tk::ttk::Frame frame;
  // Children of `frame` in the order they are shown. They stay unpacked until wrap_run_lines
  // spreads them over rows.
  std::vector<tk::Widget> items;
};

namespace {

const char* const kRunFrameStyle = "content_frame.TFrame";

// A cell of the frame below a run's line.
void grid_below_run(const tk::Widget& w, int row, int column, int span = 1) {
  // Three rows are in use: 0 for the raters' names, 1 for the note, 2 for the subject and the
  // count correction. A row left empty takes no height, so a run may lack some of them.
  w.grid({{"-row", row}, {"-column", column}, {"-columnspan", span}, {"-padx", 2}, {"-pady", 2}, {"-sticky", "w"}});
}

}  // namespace

// Replaces an open panel. The old widgets and their records go first, so that runs_ does not point
// at run buttons of a panel that no longer exists.
void SelectStatVarFrame::prepare_statistics(const std::string& test) {
  for (const auto& w : prep_frame_.winfo_children()) w.destroy();
  runs_.clear();
  panel_ = std::make_unique<SetupPanel>(test, variables_, selected_list_.get_all());
  // A reference into panel_, used while the widgets are built; the handlers ask panel_ again
  // instead of keeping it.
  const PanelView& view = panel_->view();
  const std::string bg = theme_bg(), primary = theme_colour("primary", "#2b2b2b");

  // The message is fitted to the panel's width less 15 pixels. A frame not laid out yet reports 1,
  // and the 100 then applies.
  Message description(prep_frame_, {{"-text", view.description},
                                    {"-width", std::max(100, prep_frame_.winfo_width() - 15)},
                                    {"-font", role_font("text_font_italic")},
                                    {"-justify", "center"},
                                    {"-background", bg},
                                    {"-highlightthickness", 1},
                                    {"-highlightbackground", primary}});
  description.pack({{"-side", "top"}, {"-fill", "x"}, {"-padx", 2}, {"-pady", 2}});
  // The description stays on show, but no run is built: runs_ remains empty, so run_button finds
  // nothing to press.
  if (view.check_message) {
    tab_.message("ERROR", tr("msg_not_enough_vars"), *view.check_message);
    return;
  }
  // Collected over all frames and wrapped in one go at the end, when every widget exists and can
  // be measured.
  std::vector<RunLine> lines;
  for (const FrameView& f : view.frames) {
    tk::ttk::Labelframe lf(prep_frame_, {{"-text", f.title}, {"-style", "PlotEditor.TLabelframe"}});
    lf.pack({{"-side", "top"}, {"-fill", "x"}, {"-padx", 2}, {"-pady", 2}});
    for (const RunView& r : f.runs) runs_.push_back(build_run(lf, view, r, lines));
  }
  wrap_run_lines(lines);
}

SelectStatVarFrame::RunWidgets SelectStatVarFrame::build_run(const tk::ttk::Labelframe& lf, const PanelView& view,
                                                             const RunView& r, std::vector<RunLine>& lines) {
  RunWidgets w;
  w.button = r.button;
  // The wide-format hint stands above its run, wrapped.
  if (r.note_place == "above") {
    w.note.emplace(lf, tk::Options{{"-text", r.note},
                                   {"-font", role_font("text_font_italic")},
                                   {"-wraplength", 700},
                                   {"-justify", "left"},
                                   {"-style", "simple.TLabel"}});
    w.note->pack({{"-side", "top"}, {"-anchor", "w"}, {"-padx", 2}, {"-pady", 2}});
  }
  // The line is packed before the frame `under`, which fixes their order from top to bottom.
  RunLine line{tk::ttk::Frame(lf, {{"-style", kRunFrameStyle}}), {}};
  line.frame.pack({{"-side", "top"}, {"-fill", "x"}});
  // Below the line: the raters by name, a note, the subject and the count correction.
  tk::ttk::Frame under(lf, {{"-style", kRunFrameStyle}});
  under.pack({{"-side", "top"}, {"-fill", "x"}});
  // Called before the inline note and the run button are added, so the roles come first in the
  // line.
  add_role_widgets(r, line, under, w);
  if (r.note_place == "inline") {
    w.note.emplace(line.frame,
                   tk::Options{{"-text", r.note}, {"-font", role_font("text_font")}, {"-style", "simple.TLabel"}});
    line.items.push_back(*w.note);
  }
  // The wide-format frame's run button stands beside its subject.
  const bool beside_subject = r.subject && r.roles.empty() && !r.bonferroni;
  // A widget's parent cannot be changed later, so the button's place is settled here: in `under`
  // it is gridded by add_subject_and_correction, otherwise it wraps with the line.
  w.run.emplace(beside_subject ? under : line.frame,
                tk::Options{{"-text", r.button_text}, {"-style", "nav_not_selected.TButton"}});
  if (!beside_subject) line.items.push_back(*w.run);
  const int button = r.button;
  w.run->on_command([this, button] { run_button(button); });
  // set_running reaches the run buttons that exist when it is called. A panel opened during a
  // batch has to start out disabled by itself.
  if (tab_.batch_running()) w.run->cmd("state", "disabled");
  if (r.note_place == "below") {
    w.note.emplace(under, tk::Options{{"-text", r.note},
                                      {"-font", role_font("text_font_italic")},
                                      {"-justify", "left"},
                                      {"-style", "simple.TLabel"}});
    grid_below_run(*w.note, 1, 0, 4);
  }
  // Comes after every place where the note can be made and after all role boxes, because the
  // handlers take hold of both.
  bind_role_boxes(r, w);
  if (r.subject || r.bonferroni) add_subject_and_correction(view, r, under, beside_subject, w);
  lines.push_back(std::move(line));
  return w;
}

// Adds exactly one entry to w.roles per role, an empty one where the role has no box.
// bind_role_boxes and run_button match roles and boxes by that index.
void SelectStatVarFrame::add_role_widgets(const RunView& r, RunLine& line, const tk::ttk::Frame& under, RunWidgets& w) {
  // The pooled run of the rater tests lists its raters by name.
  const bool pooled = std::any_of(r.roles.begin(), r.roles.end(),
                                  [](const RoleView& role) { return role.kind == RoleKind::Value && !role.offered; });
  for (const RoleView& role : r.roles) {
    if (role.kind == RoleKind::Value) {
      if (role.offered) {
        // A value combobox (event value, time unit) stands unlabelled beside its roles.
        tk::ttk::Combobox box(line.frame, {{"-font", role_font("text_font")}, {"-width", 10}});
        box.values(role.candidates);
        box.set(role.text);
        // The line takes its copy of the handle before the box is moved into w.roles.
        line.items.push_back(box);
        w.roles.emplace_back(std::move(box));
      } else {
        w.roles.emplace_back();
      }
      continue;
    }
    if (role.kind == RoleKind::One) {
      // A role's label and its box wrap as one.
      tk::ttk::Frame pair(line.frame, {{"-style", kRunFrameStyle}});
      tk::ttk::Label label(
          pair, {{"-text", role.label}, {"-font", role_font("text_font_underline")}, {"-style", "simple.TLabel"}});
      tk::ttk::Combobox box(pair, {{"-font", role_font("text_font")}});
      box.values(role.candidates);
      box.set(role.text);
      label.pack({{"-side", "left"}, {"-padx", Obj::list({0, 4})}});
      box.pack({{"-side", "left"}});
      line.items.push_back(pair);
      w.roles.emplace_back(std::move(box));
    } else {
      tk::ttk::Label label(
          line.frame,
          {{"-text", role.label}, {"-font", role_font("text_font_underline")}, {"-style", "simple.TLabel"}});
      line.items.push_back(label);
      if (role.kind == RoleKind::Bundle && pooled) {
        tk::ttk::Label names(
            under, {{"-text", role.text}, {"-font", role_font("text_font_italic")}, {"-style", "simple.TLabel"}});
        // Spans four columns, so a long list of names does not widen the subject's label and box
        // in row 2.
        grid_below_run(names, 0, 0, 4);
      }
      w.roles.emplace_back();
    }
  }
}

void SelectStatVarFrame::bind_role_boxes(const RunView& r, RunWidgets& w) {
  const int button = r.button;
  // A pick from an event list refills its value list; a pick of a group sets the raters again.
  // Typing changes neither: only a choice from the list does.
  for (std::size_t i = 0; i < r.roles.size(); ++i) {
    if (!w.roles[i]) continue;
    // Handlers keep handles made from widget paths, not references into w: w is returned by value
    // and then moved into runs_, which would leave references dangling.
    const tk::Widget box = tk::Widget::from_path(w.roles[i]->path());
    // A negative index means this role refills nothing.
    if (r.roles[i].refills >= 0 && w.roles[static_cast<std::size_t>(r.roles[i].refills)]) {
      const tk::Widget values = tk::Widget::from_path(w.roles[static_cast<std::size_t>(r.roles[i].refills)]->path());
      w.roles[i]->on_selected([this, box, values] {
        if (!panel_) return;
        const auto offered = panel_->event_values_of(box.cmd("get").str());
        values.configure({{"-values", Obj(offered)}});
        // The old value may not exist in the newly picked event's list, so the first one offered
        // replaces it, or an empty text when there is none.
        values.cmd("set", offered.empty() ? std::string() : offered.front());
      });
    }
    if (!r.roles[i].narrows.empty()) {
      std::vector<std::optional<tk::Widget>> boxes;
      for (const auto& b : w.roles)
        boxes.push_back(b ? std::optional<tk::Widget>(tk::Widget::from_path(b->path())) : std::nullopt);
      w.roles[i]->bind(
          "<<ComboboxSelected>>",
          [this, boxes, narrows = r.roles[i].narrows, button](tk::Event&) {
            if (!panel_) return;
            std::vector<std::string> texts;
            // Read once, before any box changes, so each narrowed box is worked out from the picks
            // as they stood at the event. Roles without a box give an empty text, which keeps the
            // indexes in step with the roles.
            for (const auto& b : boxes) texts.push_back(b ? b->cmd("get").str() : std::string());
            for (const int j : narrows) {
              const auto& other = boxes[static_cast<std::size_t>(j)];
              if (!other) continue;
              const auto offered = panel_->offered_for(button, static_cast<std::size_t>(j), texts);
              other->configure({{"-values", Obj(offered)}});
              // A box left holding the variable just picked in the other takes the first one it offers.
              if (std::find(offered.begin(), offered.end(), texts[static_cast<std::size_t>(j)]) == offered.end())
                other->cmd("set", offered.empty() ? std::string() : offered.front());
            }
          },
          true);
    }
    if (r.roles[i].refreshes_note && w.note) {
      const tk::Widget note = tk::Widget::from_path(w.note->path());
      w.roles[i]->on_selected([this, box, note, button] {
        if (panel_) note.configure({{"-text", panel_->note_for(button, box.cmd("get").str())}});
      });
    }
  }
}

void SelectStatVarFrame::add_subject_and_correction(const PanelView& view, const RunView& r,
                                                    const tk::ttk::Frame& under, bool beside_subject, RunWidgets& w) {
  // The next free column of row 2. A subject takes 0 and 1, so a count correction starts at 2 with
  // a subject and at 0 without. The run button and the correction cannot collide, since
  // beside_subject requires a run without the correction.
  int c2 = 0;
  if (r.subject) {
    tk::ttk::Label sl(
        under,
        {{"-text", tr("lbl_subject_id")}, {"-font", role_font("text_font_underline")}, {"-style", "simple.TLabel"}});
    grid_below_run(sl, 2, c2++);
    w.subject.emplace(under, tk::Options{{"-font", role_font("text_font")}});
    w.subject->values(view.subject_choices);
    w.subject->set(r.subject_text);
    grid_below_run(*w.subject, 2, c2++);
    // The wide format's note lists what is measured, which leaves the subject out.
    if (r.subject_refreshes_note && w.note) {
      const tk::Widget note = tk::Widget::from_path(w.note->path());
      const tk::Widget box = tk::Widget::from_path(w.subject->path());
      w.subject->on_selected([this, box, note, button = r.button] {
        if (panel_) note.configure({{"-text", panel_->note_for(button, box.cmd("get").str())}});
      });
    }
    if (beside_subject) grid_below_run(*w.run, 2, c2++);
  }
  if (r.bonferroni) {
    // The checkbutton knows its variable by name only. The shared pointer in w keeps the variable
    // alive after this function returns, so run_button can read it.
    w.bonferroni = std::make_shared<tk::Variable>(Obj(r.bonferroni_ticked ? 1 : 0));
    tk::ttk::Checkbutton cb(under, {{"-text", r.bonferroni_text},
                                    {"-variable", w.bonferroni->name()},
                                    {"-onvalue", 1},
                                    {"-offvalue", 0},
                                    {"-style", "PlotEditor.TCheckbutton"}});
    grid_below_run(cb, 2, c2, 2);
  }
}

void SelectStatVarFrame::wrap_run_lines(const std::vector<RunLine>& lines) {
  // The rows of every line, once all widgets have their sizes: as wide as the variable lists (or
  // the window, when the screen makes it narrower), less the frame's border and padding.
  tk::Interp::get().update_idletasks();
  // Lists asking for 1010 pixels on a window that may grow to 1280 give 994; the limit does not
  // fall below 320 on a narrow one.
  const int limit = std::max(320, std::min(list_frame_.winfo_reqwidth(), master_.maxsize().first) - 16);
  const Spacing gap(2);
  for (const RunLine& line : lines) {
    std::vector<FlowItemSize> sizes;
    for (const tk::Widget& item : line.items) sizes.push_back({flow_item_width(item.winfo_reqwidth(), gap), false});
    for (const auto& row_items : flow_rows(sizes, limit)) {
      tk::ttk::Frame row(line.frame, {{"-style", kRunFrameStyle}});
      row.pack({{"-side", "top"}, {"-anchor", "w"}});
      for (std::size_t index : row_items) {
        const tk::Widget& item = line.items[index];
        // The item remains a child of the line's frame and is merely laid out inside the row,
        // which Tk allows because both share that parent.
        item.pack({{"-in", row.path()}, {"-side", "left"}, {"-padx", gap.obj()}, {"-pady", gap.obj()}});
        // The row frame was made after the item, so it would hide it in the stacking order.
        item.lift();
      }
    }
  }
}

// Looks the run up by its button number, not by its place in runs_. An unknown number, or no open
// panel, does nothing.
void SelectStatVarFrame::run_button(int button) {
  if (!panel_) return;
  const RunWidgets* w = nullptr;
  for (const auto& r : runs_)
    if (r.button == button) w = &r;
  if (!w) return;
  PressInput in;
  // One text per role, empty where the role has no box, so that positions agree with the panel's
  // roles.
  for (const auto& box : w->roles) in.texts.push_back(box ? box->get() : std::string());
  if (w->subject) in.subject = w->subject->get();
  if (w->bonferroni) in.bonferroni = w->bonferroni->get_str() == "1";
  const PressOutcome out = panel_->press(button, in);
  // A refusal leaves the panel and its entries as they are, so the user can correct them and press
  // again. The request is read only past this point.
  if (out.refusal) {
    tab_.message("ERROR", out.refusal_title, *out.refusal);
    return;
  }
  module_log<"cstats">()->info("prepare_statistics: run button {} of '{}'", button, out.request->test);
  tab_.start_batch(*out.request, figure_width());
}

// Acts on the run buttons alone; lists and test buttons stay usable during a batch. "!disabled" is
// ttk's way of clearing the flag.
void SelectStatVarFrame::set_running(bool running) {
  for (const auto& r : runs_)
    if (r.run) r.run->cmd("state", running ? "disabled" : "!disabled");
}

}  // namespace tvx::gui
