/*
 * Lets the user pick variables in a chooser window, has them tested in the background, and shows,
 * filters and exports the results. A choice travels from open_chooser through analyse_pressed and
 * start_analysis to the runner, which comes back on the Tk thread through quick_run_running and
 * quick_run_done. The browser holds the result list and its filters; each change to it yields a
 * Draw value that relisted or filtered turns into an updated view. Either the empty panel or the
 * results panel is packed, and results_visible_ records which.
 */
#include "gui/quick_statistics_tab.h"

#include <algorithm>
#include <filesystem>

#include "core/font_table.h"
#include "core/global_settings.h"
#include "core/i18n.h"
#include "core/log.h"
#include "core/process_state.h"
#include "gui/message_window.h"
#include "gui/pellor_style.h"
#include "report/compiled_report.h"
#include "tk/dialogs.h"
#include "tk/interp.h"
#include "tk/window_helpers.h"

namespace tvx::gui {

namespace {

using tk::Obj;

}  // namespace

// The initialiser list creates the widgets and the body lays them out, as the bars and panels are
// children of the tab frame but packed into the scrolled body. The closing steps pick the panel
// from whether qstats holds anything, so a tab rebuilt over existing results shows them at once.
QstatsContentFrameWidget::QstatsContentFrameWidget(const TabContext& ctx, const ResultList& qstats,
                                                   const VarList& variables)
    : ResultListTab(ctx, browser_, "qstats"),
      all_vars_(variables),
      page_(frame_),
      action_bar_(frame_),
      filter_bar_(frame_),
      test_bar_(frame_),
      choose_btn_(action_bar_, nav_button(tr("btn_choose_variables"), true)),
      compile_btn_(action_bar_, nav_button(tr("btn_compile_report"), false)),
      export_all_btn_(action_bar_, nav_button(tr("btn_export_all"), false)),
      export_displayed_btn_(action_bar_, nav_button(tr("btn_export_displayed"), false)),
      search_caption_(
          filter_bar_,
          {{"-text", tr("lbl_search")}, {"-font", role_font("text_font_italic")}, {"-style", "simple.TLabel"}}),
      all_btn_(filter_bar_, nav_button(tr("btn_all"), true)),
      status_(filter_bar_, {{"-text", ""}, {"-font", role_font("text_font_italic")}, {"-background", theme_bg()}}),
      test_caption_(test_bar_,
                    {{"-text", tr("lbl_test")}, {"-font", role_font("text_font_italic")}, {"-style", "simple.TLabel"}}),
      empty_panel_(frame_, {{"-style", "content_frame.TFrame"}}),
      empty_block_(empty_panel_, {{"-style", "content_frame.TFrame"}}),
      empty_title_(
          empty_block_,
          {{"-text", tr("lbl_no_analysis_yet")}, {"-font", role_font("title_font")}, {"-style", "simple.TLabel"}}),
      empty_hint_(empty_block_, {{"-text", tr("lbl_no_analysis_hint")},
                                 {"-font", role_font("text_font_italic")},
                                 {"-style", "simple.TLabel"},
                                 {"-anchor", "center"}}),
      empty_choose_btn_(empty_block_, nav_button(tr("btn_choose_variables"), true)),
      results_panel_(frame_, {{"-style", "content_frame.TFrame"}}),
      content_(results_panel_, {{"-style", "content_frame.TFrame"}}) {
  // A runner from the context outlives this tab, and its run goes on when the tab is rebuilt.
  // Without one the tab makes its own, which ends with it. Either way runs_ is set from here on,
  // and the other methods use it unchecked.
  runs_ = ctx.quick_runs;
  if (!runs_) {
    own_runs_ = std::make_unique<QuickRunRunner>(frame_, ctx.progressbar, ctx.data_generation);
    runs_ = own_runs_.get();
  }
  // From here the runner's hand-offs come to this tab, until the destructor detaches it.
  runs_->attach(this);
  make_search_field(filter_bar_);
  make_significant_box(test_bar_, "chk_significant_only");
  set_nav_label(status_);

  // The bars and panels are the tab frame's children, laid out in the scrolled body.
  const std::string body = page_.body().path();

  // 1. Action bar: the chooser on the left, the reports from the right edge inwards.
  action_bar_.pack({{"-in", body}, {"-side", "top"}, {"-fill", "x"}});
  action_bar_.add(choose_btn_);
  choose_btn_.on_command([this] { open_chooser(); });
  action_bar_.add(compile_btn_, "right");
  compile_btn_.on_command([this] { compile_report(); });
  action_bar_.add(export_all_btn_, "right");
  export_all_btn_.on_command([this] { export_qstats(false); });
  action_bar_.add(export_displayed_btn_, "right");
  export_displayed_btn_.on_command([this] { export_qstats(true); });

  // 2. First filter bar.
  filter_bar_.pack({{"-in", body}, {"-side", "top"}, {"-fill", "x"}});
  filter_bar_.add(search_caption_);
  filter_bar_.add(*search_, "left", 1);
  filter_bar_.add(all_btn_);
  all_btn_.on_command([this] { select_all(); });
  // The buttons are made in the order of the filter table, and select_categ finds a button by its
  // index in that table. The two orders must stay the same.
  for (const auto& f : type_filters()) {
    type_btns_.emplace_back(filter_bar_, nav_button(tr(f.key), false));
    filter_bar_.add(type_btns_.back());
    // Copies for the handler, which is called long after this loop has ended.
    const std::string label = f.label, type(f.type);
    type_btns_.back().on_command([this, label, type] { select_categ(label, type); });
  }
  filter_bar_.add(status_);

  // 3. Second filter bar.
  test_bar_.pack({{"-in", body}, {"-side", "top"}, {"-fill", "x"}});
  // A bar that wraps into more or fewer rows changes the height the body needs.
  for (const FlowBar* bar : {&action_bar_, &filter_bar_, &test_bar_}) page_.refit_on_resize(*bar);
  // A function rather than a fixed number, since the bars' rows and the visible panel change
  // later. The empty block is measured itself because it is laid out with place, which does not
  // pass a child's size on to its parent.
  page_.set_least_height([this] {
    int bars_h = 0;
    for (const FlowBar* bar : {&action_bar_, &filter_bar_, &test_bar_}) bars_h += bar->winfo_reqheight();
    // The empty-state panel needs only its own block; the results their least height.
    return bars_h + (results_visible_ ? kLeastResultHeight : empty_block_.winfo_reqheight());
  });
  test_bar_.add(test_caption_);
  // As with the type buttons, select_test relies on these standing in table order.
  for (const auto& f : test_filters()) {
    test_btns_.emplace_back(test_bar_, nav_button(tr(f.key), false));
    test_bar_.add(test_btns_.back());
    const std::string label = f.label, test(f.test);
    test_btns_.back().on_command([this, label, test] { select_test(label, test); });
  }
  test_bar_.add(*sig_box_);

  // 4a. Empty-state panel.
  empty_block_.place({{"-relx", 0.5}, {"-rely", 0.45}, {"-anchor", "center"}});
  empty_title_.pack({{"-side", "top"}, {"-pady", Obj::list({0, 8})}});
  empty_hint_.pack({{"-side", "top"}});
  empty_choose_btn_.pack({{"-side", "top"}, {"-pady", Obj::list({20, 0})}});
  empty_choose_btn_.on_command([this] { open_chooser(); });

  // 4b. Results panel: the view and, at its right, the index scrollbar.
  content_.pack({{"-fill", "both"}, {"-expand", 1}});
  // The view must exist before draw_content below, which loads or clears it.
  make_view(content_);
  view_->frame().grid({{"-row", 0}, {"-column", 0}, {"-sticky", "nsew"}, {"-padx", 2}, {"-pady", 2}});
  update_nav_label();
  draw_content();

  bind_scroll_wheel();
  if (!qstats.empty()) {
    show_results_panel();
    filtered(browser_.set_results(qstats));
  } else {
    show_empty_panel();
  }
  // A tab built while the main window's run goes on (a rebuild) shows it as running.
  if (runs_->running()) show_running(true);
}

QstatsContentFrameWidget::~QstatsContentFrameWidget() {
  // Comes first because a report job's closing message is posted with a pointer to this tab.
  stop_jobs();
  // A run of the main window's runner goes on: its results go to the project's list now.
  runs_->detach(this);
  // Only after the detach, since runs_ may point at this very object.
  own_runs_.reset();
  // The chooser is a child of the main window, not of the tab frame, so it would not go with the
  // tab. An exception leaving a destructor would end the program, hence the catch.
  try {
    if (chooser_ && chooser_->exists()) chooser_->destroy();
  } catch (...) {
  }
}

// Prefers the context's message handler; without one it opens a message window over the tab.
void QstatsContentFrameWidget::message(const std::string& type, const std::string& title, const std::string& text) {
  if (ctx_.show_message) ctx_.show_message(type, title, text);
  else CustomMessageWindow(frame_, title, text, type);
}

// --- Panels ------------------------------------------------------------------------------------

void QstatsContentFrameWidget::show_empty_panel() {
  // Either sign, the flag or Tk's own record, is enough to take the panel out; pack_forget does
  // nothing to a widget that is not packed.
  if (results_visible_ || results_panel_.winfo_manager() == "pack") results_panel_.pack_forget();
  // Changed before the page is fitted, because the least-height function reads it to choose
  // between the two panels.
  results_visible_ = false;
  if (empty_panel_.winfo_manager() != "pack")
    empty_panel_.pack({{"-in", page_.body().path()}, {"-fill", "both"}, {"-expand", 1}});
  page_.fit();
}

// Safe to repeat: with the results already visible nothing is packed a second time, and only the
// fit is done again.
void QstatsContentFrameWidget::show_results_panel() {
  if (empty_panel_.winfo_manager() == "pack") empty_panel_.pack_forget();
  if (!results_visible_) results_panel_.pack({{"-in", page_.body().path()}, {"-fill", "both"}, {"-expand", 1}});
  results_visible_ = true;
  page_.fit();
}

// --- Tab protocol ------------------------------------------------------------------------------

void QstatsContentFrameWidget::init_stats(const ResultList& results) {
  if (!results.empty()) show_results_panel();
  else show_empty_panel();
  // An empty list is handed over as well, so that the browser follows a project without results.
  filtered(browser_.set_results(results));
}

// Everything that refers to the old variables goes together: the chooser, the eligible list behind
// its rows, the results and the drawn one. The tab is then back at its empty panel until results
// come in.
void QstatsContentFrameWidget::update_variables(const VarList& variables) {
  // A chooser still open lists the variables that were replaced.
  if (chooser()) close_chooser();
  all_vars_ = variables;
  eligible_.clear();
  browser_.clear();
  view_->clear_variable();
  show_empty_panel();
  update_nav_label();
}

// --- Browsing ----------------------------------------------------------------------------------

void QstatsContentFrameWidget::relisted(ResultsBrowser::Draw d) {
  // Hide is the only value that touches the view here. For the others the drawn result stays, and
  // a caller that wants the current one drawn goes through filtered.
  if (d == ResultsBrowser::Draw::Hide) view_->clear_variable();
  update_nav_label();
}

// Redraws nothing beyond what relisted does, then passes on the full list and not the displayed
// part, so results hidden by a filter are not lost to the project.
void QstatsContentFrameWidget::removed(ResultsBrowser::Draw d) {
  relisted(d);
  // The project's list loses the result too, and the project is modified.
  if (ctx_.on_stats_updated) ctx_.on_stats_updated(browser_.all_stats());
}

// Having no current result is an ordinary case, after an empty search for instance, and leaves a
// blank view.
void QstatsContentFrameWidget::draw_content() {
  if (const auto s = browser_.current()) view_->load_variable(s);
  else view_->clear_variable();
}

// For changes that may alter which result is current: the navigation text is brought up to date,
// then the view is loaded or cleared to match.
void QstatsContentFrameWidget::filtered(ResultsBrowser::Draw d) {
  relisted(d);
  draw_content();
}

// Read back from the widget, so this is the text actually on screen.
std::string QstatsContentFrameWidget::status_text() const { return status_.cget_str("-text"); }

// The whole group is switched off before the pressed button is switched on. The pressed button is
// usually in the group itself, so the reverse order would leave it unlit.
void QstatsContentFrameWidget::highlight(const tk::ttk::Button& pressed,
                                         const std::vector<const tk::ttk::Button*>& group) {
  for (const auto* b : group) b->configure({{"-style", "nav_not_selected.TButton"}});
  pressed.configure({{"-style", "nav_selected.TButton"}});
}

// Lifts the type and the test highlight together, unlike the two methods below, which each reset
// one row and the All button.
void QstatsContentFrameWidget::select_all() {
  const ResultsBrowser::Draw d = browser_.select_all();
  for (const auto& b : type_btns_) b.configure({{"-style", "nav_not_selected.TButton"}});
  for (const auto& b : test_btns_) b.configure({{"-style", "nav_not_selected.TButton"}});
  all_btn_.configure({{"-style", "nav_selected.TButton"}});
  filtered(d);
}

// The test buttons are left out of the group and keep their highlight. A type found at index 2 of
// the filter table lights type_btns_[2]; a type not in the table is still passed to the browser,
// but no button changes.
void QstatsContentFrameWidget::select_categ(const std::string& label, const std::string& type) {
  const ResultsBrowser::Draw d = browser_.select_type(label, type);
  std::vector<const tk::ttk::Button*> group{&all_btn_};
  for (const auto& b : type_btns_) group.push_back(&b);
  for (std::size_t i = 0; i < type_filters().size(); ++i)
    if (type_filters()[i].type == type) highlight(type_btns_[i], group);
  filtered(d);
}

// The counterpart for tests: the type buttons keep their look, while All goes dark once a listed
// test is picked.
void QstatsContentFrameWidget::select_test(const std::string& label, const std::string& test) {
  const ResultsBrowser::Draw d = browser_.select_test(label, test);
  std::vector<const tk::ttk::Button*> group{&all_btn_};
  for (const auto& b : test_btns_) group.push_back(&b);
  for (std::size_t i = 0; i < test_filters().size(); ++i)
    if (test_filters()[i].test == test) highlight(test_btns_[i], group);
  filtered(d);
}

// Sets the buttons as select_all does but ends in relisted, so the result on view is not loaded
// again and goes only when the browser answers Hide.
void QstatsContentFrameWidget::clear_search() {
  const ResultsBrowser::Draw d = clear_filter_widgets();
  for (const auto& b : type_btns_) b.configure({{"-style", "nav_not_selected.TButton"}});
  for (const auto& b : test_btns_) b.configure({{"-style", "nav_not_selected.TButton"}});
  all_btn_.configure({{"-style", "nav_selected.TButton"}});
  relisted(d);
}

// --- Chooser -----------------------------------------------------------------------------------

std::optional<tk::Widget> QstatsContentFrameWidget::chooser() const {
  // The optional can still be filled after its window is gone, so Tk is asked too. The getters
  // below go through this test first, because the chooser's inner widgets die with its window.
  if (chooser_ && chooser_->exists()) return tk::Widget(*chooser_);
  return std::nullopt;
}
std::optional<tk::Widget> QstatsContentFrameWidget::chooser_list() const {
  if (chooser() && chooser_list_) return tk::Widget(*chooser_list_);
  return std::nullopt;
}
std::optional<tk::Widget> QstatsContentFrameWidget::chooser_count() const {
  if (chooser() && chooser_count_) return tk::Widget(*chooser_count_);
  return std::nullopt;
}
std::optional<tk::Widget> QstatsContentFrameWidget::chooser_select_all() const {
  if (chooser() && chooser_select_all_) return tk::Widget(*chooser_select_all_);
  return std::nullopt;
}
std::optional<tk::Widget> QstatsContentFrameWidget::chooser_clear() const {
  if (chooser() && chooser_clear_) return tk::Widget(*chooser_clear_);
  return std::nullopt;
}
std::optional<tk::Widget> QstatsContentFrameWidget::chooser_analyse() const {
  if (chooser() && chooser_analyse_) return tk::Widget(*chooser_analyse_);
  return std::nullopt;
}

// Raises a chooser that is already open, else builds a new one: contents first, then the final
// size, then the grab. It returns without waiting for a choice; that arrives later through
// analyse_pressed or close_chooser.
void QstatsContentFrameWidget::open_chooser() {
  if (chooser()) {
    chooser_->lift();
    chooser_->focus_force();
    return;
  }
  // Taken anew at each opening and kept in a member, because analyse_pressed turns row numbers
  // back into variables through it.
  eligible_ = eligible_variables(all_vars_);
  if (eligible_.empty()) {
    message("ERROR", "Variables", tr("msg_no_eligible_vars"));
    return;
  }
  const std::string bg = theme_bg(), primary = theme_colour("primary", "#2b2b2b");
  const tk::Widget main = frame_.winfo_toplevel();
  chooser_.emplace(main, tk::Options{{"-background", bg}});
  const tk::Toplevel& win = *chooser_;
  win.title("Choose Variables of Interest");
  win.resizable(false, false);
  tk::set_window_icon(win, get_icon_path(), get_icon_png_path());
  constexpr int W = 420, H = 480;
  auto place = [&](int w, int h) {
    // Centres the chooser on the main window. With the window at x 100 and 1000 wide, a width of
    // 420 gives 100 + (1000 - 420) / 2 = 390.
    const int x = main.winfo_rootx() + (main.winfo_width() - w) / 2;
    const int y = main.winfo_rooty() + (main.winfo_height() - h) / 2;
    win.geometry(std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) + "+" + std::to_string(y));
  };
  place(W, H);
  // The window's own close button takes the same way out as Analyse, so the grab, the stored
  // widgets and the wheel binding are all dealt with.
  win.protocol("WM_DELETE_WINDOW", [this] { close_chooser(); });
  // The wheel is taken from the tab while the chooser is up; close_chooser binds it again.
  unbind_scroll();

  tk::Frame header(win, {{"-background", primary}});
  header.pack({{"-side", "top"}, {"-fill", "x"}});
  tk::Label head(header, {{"-text", tr("btn_choose_variables")},
                          {"-font", role_font("title_font")},
                          {"-background", primary},
                          {"-foreground", bg}});
  head.pack({{"-side", "top"}, {"-pady", Obj::list({10, 0})}});
  // Wrapped within the window: the German hint is wider than the chooser.
  tk::Label hint(header, {{"-text", tr("lbl_click_to_select_deselect")},
                          {"-font", role_font("text_font_italic")},
                          {"-background", primary},
                          {"-foreground", theme_colour("accent", "#d9a441")},
                          {"-wraplength", W - 32},
                          {"-justify", "center"}});
  hint.pack({{"-side", "top"}, {"-pady", Obj::list({0, 10})}});

  // Packed before the list so the list takes what is left over.
  tk::Frame bottom(win, {{"-background", bg}});
  bottom.pack({{"-side", "bottom"}, {"-fill", "x"}, {"-padx", 16}, {"-pady", 12}});
  chooser_analyse_.emplace(bottom, nav_button(tr("btn_analyse"), true));
  chooser_analyse_->configure({{"-padding", Obj::list({4, 4})}});
  chooser_analyse_->pack({{"-fill", "x"}});
  chooser_analyse_->on_command([this] { analyse_pressed(); });

  tk::Frame controls(win, {{"-background", bg}});
  // Packed to the bottom after the Analyse frame, so this row lies just above it.
  controls.pack({{"-side", "bottom"}, {"-fill", "x"}, {"-padx", 16}});
  chooser_select_all_.emplace(controls, nav_button(tr("btn_select_all"), false));
  chooser_select_all_->pack({{"-side", "left"}});
  chooser_clear_.emplace(controls, nav_button(tr("btn_clear"), false));
  chooser_clear_->pack({{"-side", "left"}, {"-padx", 4}});
  chooser_count_.emplace(controls, tk::Options{{"-text", selected_count_text(0)},
                                               {"-font", role_font("text_font_italic")},
                                               {"-foreground", primary},
                                               {"-background", bg}});
  chooser_count_->pack({{"-side", "right"}});

  tk::Frame list_frame(win, {{"-background", bg}});
  list_frame.pack({{"-side", "top"}, {"-fill", "both"}, {"-expand", 1}, {"-padx", 16}, {"-pady", 8}});
  // In multiple mode each click switches one row on or off. With exportselection off, selecting
  // text in another widget does not wipe the rows picked here.
  chooser_list_.emplace(list_frame, tk::Options{{"-selectmode", "multiple"},
                                                {"-font", role_font("text_font")},
                                                {"-background", bg},
                                                {"-foreground", primary},
                                                {"-selectbackground", primary},
                                                {"-selectforeground", bg},
                                                {"-activestyle", "none"},
                                                {"-borderwidth", 1},
                                                {"-relief", "solid"},
                                                {"-exportselection", 0}});
  tk::ttk::Scrollbar bar(list_frame, {{"-orient", "vertical"}, {"-style", "Custom.Vertical.TScrollbar"}});
  // Packed before the list, so the scrollbar keeps its width when space is short and the list
  // gives way.
  bar.pack({{"-side", "right"}, {"-fill", "y"}});
  chooser_list_->pack({{"-side", "left"}, {"-fill", "both"}, {"-expand", 1}});
  tk::ttk::link_scrollbar(*chooser_list_, bar);
  std::vector<std::string> rows;
  // One row for each eligible variable in the same order, so row i always means eligible_[i].
  // Sorting or skipping rows here would make the analysis run on the wrong variables.
  for (const auto& v : eligible_) rows.push_back(chooser_row(*v));
  chooser_list_->insert("end", rows);

  auto refresh_count = [this] {
    if (chooser_list_ && chooser_count_)
      chooser_count_->configure({{"-text", selected_count_text(chooser_list_->curselection().size())}});
  };
  chooser_list_->bind("<<ListboxSelect>>", [refresh_count](tk::Event&) { refresh_count(); });
  // Tk sends ListboxSelect for the user's own clicks but not for selections made by code, so this
  // button and Clear refresh the count themselves.
  chooser_select_all_->on_command([this, refresh_count] {
    chooser_list_->selection_set(0, chooser_list_->size() - 1);
    refresh_count();
  });
  chooser_clear_->on_command([this, refresh_count] {
    chooser_list_->selection_clear();
    refresh_count();
  });

  // German and the large text sizes ask for more than 420 x 480 (the title alone, at 16): the
  // chooser then grows to what its texts ask, within the main window; a title wider still is set
  // in lines.
  tk::Interp::get().update_idletasks();
  // Tk reports a width of 1 for a window not yet laid out; the screen's size stands in then.
  // Taking at least W and H keeps the upper bound of the clamps below from falling under the lower
  // one, which std::clamp does not allow: a main window 300 wide still gives 420.
  const int room_w = std::max(W, main.winfo_width() > 1 ? main.winfo_width() : tk::Interp::get().screen_width());
  const int room_h = std::max(H, main.winfo_height() > 1 ? main.winfo_height() : tk::Interp::get().screen_height());
  // The 32 pixels are left as a margin. With 420 to spare, a title 400 wide needs 432 and is
  // therefore wrapped at 388.
  if (head.winfo_reqwidth() + 32 > room_w) head.configure({{"-wraplength", room_w - 32}});
  // Requested sizes follow a changed wrap length only once Tk has handled its idle work.
  tk::Interp::get().update_idletasks();
  // If the window asks for 450, the title for 500 and the room is 1000, the width becomes 532 and
  // the hint is then wrapped at 500.
  const int w = std::clamp(std::max(win.winfo_reqwidth(), head.winfo_reqwidth() + 32), W, room_w);
  hint.configure({{"-wraplength", w - 32}});
  // The hint's line count depends on the final width, so the layout is worked out once more before
  // the height is read.
  tk::Interp::get().update_idletasks();
  const int h = std::clamp(win.winfo_reqheight(), H, room_h);
  if (w != W || h != H) place(w, h);

  // The chooser is modal: while it lists these variables, nothing in the main window (opening
  // another file above all) may replace them.
  tk::Interp::get().update_idletasks();
  // Tk refuses a grab on a window that is not yet visible, hence the wait. If either step fails
  // the chooser stays open without the grab, and update_variables still closes it should the
  // variables be replaced.
  try {
    win.wait_visibility();
    win.grab_set();
  } catch (const tk::TclError& e) {
    module_log<"qstats">()->warn("open_chooser: no grab for the chooser: {}", e.what());
  }
}

// Turns the picked rows into variables and starts the run. With too few rows picked, the chooser
// stays open and keeps its selection, so the user can simply add to it.
void QstatsContentFrameWidget::analyse_pressed() {
  if (!chooser_list_) return;
  const auto picked = chooser_list_->curselection();
  if (picked.size() < 2) {
    // Over the chooser, which holds the input: a window elsewhere could not even be closed.
    if (chooser()) CustomMessageWindow(*chooser_, "Selection", tr("msg_select_2_vars"), "ERROR");
    return;
  }
  // Row numbers are checked against the list as it is now. With rows 0 and 2 picked and only two
  // variables left in it, row 0 alone survives and the run is refused below.
  VarList selected;
  for (int i : picked)
    if (i >= 0 && static_cast<std::size_t>(i) < eligible_.size()) selected.push_back(eligible_[i]);
  if (selected.size() < 2) {
    // The rows no longer name the open variables: the list is shown anew rather than run.
    module_log<"qstats">()->warn("_analyse: {} of the {} picked row(s) name open variables; no run", selected.size(),
                                 picked.size());
    // Closed before the message, which opens outside the chooser and could not be answered while
    // the chooser holds the grab.
    close_chooser();
    message("ERROR", "Selection", tr("msg_select_2_vars"));
    return;
  }
  // The selection was copied above, so the list can go now; the grab is released before the run
  // starts.
  close_chooser();
  start_analysis(selected);
}

// The common way out for Analyse, the window's close button and replaced variables. Calling it
// with no chooser open is harmless.
void QstatsContentFrameWidget::close_chooser() {
  if (chooser_) {
    // Releasing the grab may fail, for instance when the window is already gone; that must not
    // stop the clean-up below.
    try {
      chooser_->grab_release();
    } catch (...) {
    }
    chooser_->destroy();
  }
  // The inner widgets were destroyed with their window, so their handles are dropped along with
  // it, and the getters report nothing until the next opening.
  chooser_.reset();
  chooser_list_.reset();
  chooser_count_.reset();
  chooser_select_all_.reset();
  chooser_clear_.reset();
  chooser_analyse_.reset();
  // The wheel belongs to the tab shown now, which need not be this one any more.
  if (shown()) bind_scroll_wheel();
}

// --- Run ---------------------------------------------------------------------------------------

void QstatsContentFrameWidget::start_analysis(const VarList& selected) {
  // The runner refuses a second run as well, but stopping here keeps last_width_ at the width of
  // the run in progress.
  if (runs_->running()) {
    module_log<"qstats">()->info("_start_analysis: a run is in progress; request ignored");
    return;
  }
  if (selected.size() < 2) {
    // A run over fewer than two variables has no pair to test and would only mark the project
    // modified.
    module_log<"qstats">()->warn("_start_analysis: {} variable(s) chosen; no run", selected.size());
    return;
  }
  VarList chosen;
  for (const auto& v : selected)
    if (v) chosen.push_back(v);
  // Measured once, when the run starts: resizing the window during the run does not change its
  // figures.
  const int width = quick_figure_width(frame_.winfo_width());
  last_width_ = width;
  // The button is not switched here, because start itself calls quick_run_running(true) on the
  // attached sink before it launches the job.
  runs_->start(chosen, width, compile_, regress_);
}

// Also used by the constructor for a run already going on. The state word !disabled lifts just
// that one flag and leaves the button's other states alone.
void QstatsContentFrameWidget::show_running(bool running) {
  choose_btn_.cmd("state", running ? "disabled" : "!disabled");
  choose_btn_.configure({{"-text", tr(running ? "lbl_running_analysis" : "btn_choose_variables")}});
}

// Called with false when a run on replaced data ends too, although its results are dropped, so the
// button comes back in either case.
void QstatsContentFrameWidget::quick_run_running(bool running) { show_running(running); }

// Comes after quick_run_running(false), so the button is already free. The new results go to the
// browser first, then to the project, and only then on screen.
void QstatsContentFrameWidget::quick_run_done(QuickRunOutcome outcome) {
  const ResultsBrowser::Draw d = browser_.set_results(std::move(outcome.results));
  if (ctx_.on_stats_updated) ctx_.on_stats_updated(browser_.all_stats());
  // Asks the browser, because the outcome's own list was moved from above. Its failures were not
  // moved and are still whole for the message at the end.
  if (!browser_.all_stats().empty()) {
    show_results_panel();
    filtered(d);
  } else {
    view_->clear_variable();
    update_nav_label();
    show_empty_panel();
  }
  // Last, so that the results which did succeed are already in place behind the message.
  if (!outcome.failures.empty()) message("ERROR", "Analysis", failures_text(outcome.failures));
}

// --- Reports -----------------------------------------------------------------------------------

namespace {

tk::FileDialogOptions report_dialog(const std::string& parent) {
  tk::FileDialogOptions o;
  o.title = tr("dialog_save_report");
  // Added by the dialog when the user types a name without an extension.
  o.default_extension = ".docx";
  o.filetypes = {{tr("filetype_word_doc"), {"*.docx"}}};
  o.parent = parent;
  return o;
}

}  // namespace

// Displayed means the list as the filters leave it; otherwise every result goes out, whatever the
// filters hide.
void QstatsContentFrameWidget::export_qstats(bool displayed) {
  export_results(displayed ? browser_.display_stats() : browser_.all_stats(), "export_qstats",
                 "A problem occurred while exporting.");
}

// The checks and the save dialog run on the Tk thread, and only the writing goes to a worker. An
// empty result list is turned away before the user is asked for a path.
void QstatsContentFrameWidget::compile_report() {
  try {
    if (browser_.all_stats().empty()) {
      message("ERROR", "Compile Report", tr("msg_no_results_export"));
      return;
    }
    const auto path = tk::dialogs().save_file(report_dialog(frame_.path()));
    if (!path || path->empty()) {
      module_log<"qstats">()->info("compile_report: save dialog cancelled");
      return;
    }
    // The worker reads detached copies, so changes made to the variables meanwhile do not reach
    // the report. Unlike a run's results these are not attached again afterwards, since only a
    // message comes back.
    auto results = std::make_shared<ResultList>(DetachedVariables().detach(browser_.all_stats()));
    module_log<"qstats">()->info("compile_report: {} result(s) to '{}'", results->size(), *path);
    // The empty bar argument means that this job sets up no progress display.
    jobs_->start("compile_report", {}, [this, results, target = *path](const JobContext& job) {
      const report::CompiledReportOutcome out = report::compile_report(*results, target);
      if (!out.ok) module_log<"qstats">()->error("compile_report: {}", out.message);
      // A message opens a window, which must happen on the Tk thread, so it is posted there rather
      // than shown from the worker.
      job.post([this, out] { message(out.ok ? "INFO" : "ERROR", "Compile Report", out.message); });
    });
  } catch (const std::exception& e) {
    // Reached by errors up to the start of the job. Once the job runs, a failed report comes back
    // as out.ok being false.
    module_log<"qstats">()->error("compile_report: {}", e.what());
    message("ERROR", "Compile Report", std::string("Failed to generate report:\n") + e.what());
  }
}

}  // namespace tvx::gui
