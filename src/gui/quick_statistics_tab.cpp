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
#include "gui/scroll_units.h"
#include "report/compiled_report.h"
#include "report/file_exporter.h"
#include "tk/dialogs.h"
#include "tk/interp.h"
#include "tk/window_helpers.h"

namespace tvx::gui {

namespace {

using tk::Obj;

auto& quick_statistics_tab_log() {
  static auto l = get_logger("qstats");
  return l;
}

}  // namespace

// The tab as the result view's container: Remove edits the tab's list in place and is not
// reported to the main window.
class QstatsContentFrameWidget::ViewContainer : public ResultViewContainer {
 public:
  explicit ViewContainer(QstatsContentFrameWidget& tab) : tab_(tab) {}
  std::vector<std::shared_ptr<StatAnalysis>>& all_stats() override { return tab_.browser_.all_stats; }
  void update_stats_content() override { tab_.update_stats_content(false); }
  void draw_content() override { tab_.draw_content(); }
  void bind_scroll_wheel() override { tab_.bind_scroll_wheel(); }

 private:
  QstatsContentFrameWidget& tab_;
};

QstatsContentFrameWidget::QstatsContentFrameWidget(const TabContext& ctx, const ResultList& qstats,
                                                   const VarList& variables)
    : ctx_(ctx),
      all_vars_(variables),
      container_(std::make_unique<ViewContainer>(*this)),
      frame_(ctx.parent, {{"-style", "content_frame.TFrame"}}),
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
      search_(filter_bar_,
              {{"-height", 1}, {"-width", 20}, {"-font", role_font("text_font_italic")}, {"-wrap", "none"}}),
      all_btn_(filter_bar_, nav_button(tr("btn_all"), true)),
      status_(
          filter_bar_,
          {{"-text", ""}, {"-font", role_font("text_font_italic")}, {"-background", theme_colour("bg", "#F5EBD4")}}),
      test_caption_(test_bar_,
                    {{"-text", tr("lbl_test")}, {"-font", role_font("text_font_italic")}, {"-style", "simple.TLabel"}}),
      sig_var_(Obj(0)),
      sig_box_(test_bar_, {{"-text", tr("chk_significant_only")},
                           {"-variable", sig_var_.name()},
                           {"-onvalue", 1},
                           {"-offvalue", 0},
                           {"-style", "PlotEditor.TCheckbutton"}}),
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
      content_(results_panel_, {{"-style", "content_frame.TFrame"}}),
      index_bar_(content_, {{"-orient", "vertical"}, {"-style", "Custom.Vertical.TScrollbar"}}) {
  browser_.all_stats = qstats;
  jobs_ = std::make_unique<JobHost>(frame_);

  // 1. Action bar: the chooser on the left, the reports from the right edge inwards.
  action_bar_.pack({{"-side", "top"}, {"-fill", "x"}});
  action_bar_.add(choose_btn_);
  choose_btn_.on_command([this] { open_chooser(); });
  action_bar_.add(compile_btn_, "right");
  compile_btn_.on_command([this] { compile_report(); });
  action_bar_.add(export_all_btn_, "right");
  export_all_btn_.on_command([this] { export_qstats(false); });
  action_bar_.add(export_displayed_btn_, "right");
  export_displayed_btn_.on_command([this] { export_qstats(true); });

  // 2. First filter bar.
  filter_bar_.pack({{"-side", "top"}, {"-fill", "x"}});
  filter_bar_.add(search_caption_);
  filter_bar_.add(search_, "left", 1);
  search_.bind("<KeyRelease>", [this](tk::Event&) { show_stats_search(); });
  filter_bar_.add(all_btn_);
  all_btn_.on_command([this] { select_all(); });
  for (const auto& f : type_filters()) {
    type_btns_.emplace_back(filter_bar_, nav_button(tr(f.key), false));
    filter_bar_.add(type_btns_.back());
    const std::string label = f.label, type(f.type);
    type_btns_.back().on_command([this, label, type] { select_categ(label, type); });
  }
  filter_bar_.add(status_);

  // 3. Second filter bar.
  test_bar_.pack({{"-side", "top"}, {"-fill", "x"}});
  test_bar_.add(test_caption_);
  for (const auto& f : test_filters()) {
    test_btns_.emplace_back(test_bar_, nav_button(tr(f.key), false));
    test_bar_.add(test_btns_.back());
    const std::string label = f.label, test(f.test);
    test_btns_.back().on_command([this, label, test] { select_test(label, test); });
  }
  test_bar_.add(sig_box_);
  sig_box_.on_command([this] { select_significant_only(); });

  // 4a. Empty-state panel.
  empty_block_.place({{"-relx", 0.5}, {"-rely", 0.45}, {"-anchor", "center"}});
  empty_title_.pack({{"-side", "top"}, {"-pady", Obj::list({0, 8})}});
  empty_hint_.pack({{"-side", "top"}});
  empty_choose_btn_.pack({{"-side", "top"}, {"-pady", Obj::list({20, 0})}});
  empty_choose_btn_.on_command([this] { open_chooser(); });

  // 4b. Results panel: the view and, at its right, the index scrollbar.
  content_.pack({{"-fill", "both"}, {"-expand", 1}});
  content_.grid_columnconfigure(0, {{"-weight", 1}});
  content_.grid_rowconfigure(0, {{"-weight", 1}});
  view_ = std::make_unique<StatisticResultsWidget>(*container_, content_);
  view_->frame().grid({{"-row", 0}, {"-column", 0}, {"-sticky", "nsew"}, {"-padx", 2}, {"-pady", 2}});
  index_bar_.grid({{"-row", 0}, {"-column", 2}, {"-rowspan", 2}, {"-sticky", "ns"}, {"-padx", 1}});
  index_bar_.configure({{"-command", index_bar_.command_with_args(
                                         [this](const std::vector<Obj>& args) {
                                           std::vector<std::string> words;
                                           for (const auto& a : args) words.push_back(a.str());
                                           scroll_widgets(words);
                                           return Obj();
                                         },
                                         "qstats index scrollbar")}});
  index_bar_.bind("<ButtonRelease-1>", [this](tk::Event&) { reset_scroll_distance(); }, true);
  browser_.init_show_index();
  update_nav_label();
  draw_content();

  bind_scroll_wheel();
  if (!browser_.all_stats.empty()) {
    show_results_panel();
    refilter_and_draw();
  } else {
    show_empty_panel();
  }
}

QstatsContentFrameWidget::~QstatsContentFrameWidget() {
  *alive_ = false;
  jobs_.reset();
  try {
    if (chooser_ && chooser_->exists()) chooser_->destroy();
    view_.reset();
    frame_.destroy();
  } catch (...) {
  }
}

void QstatsContentFrameWidget::message(const std::string& type, const std::string& title, const std::string& text) {
  if (ctx_.show_message) ctx_.show_message(type, title, text);
  else CustomMessageWindow(frame_, title, text, type);
}

// --- Panels ------------------------------------------------------------------------------------

void QstatsContentFrameWidget::show_empty_panel() {
  if (results_visible_ || results_panel_.winfo_manager() == "pack") results_panel_.pack_forget();
  results_visible_ = false;
  if (empty_panel_.winfo_manager() != "pack") empty_panel_.pack({{"-fill", "both"}, {"-expand", 1}});
}

void QstatsContentFrameWidget::show_results_panel() {
  if (empty_panel_.winfo_manager() == "pack") empty_panel_.pack_forget();
  if (!results_visible_) results_panel_.pack({{"-fill", "both"}, {"-expand", 1}});
  results_visible_ = true;
}

// --- Tab protocol ------------------------------------------------------------------------------

void QstatsContentFrameWidget::init_stats(const ResultList& results) {
  browser_.all_stats = results;
  if (!results.empty()) show_results_panel();
  else show_empty_panel();
  refilter_and_draw();
}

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

void QstatsContentFrameWidget::bind_scroll_wheel() {
  // Replaces every wheel binding of the application, so one step never acts twice.
  std::weak_ptr<bool> weak = alive_;
  tk::Interp::get().bind_wheel("all", [this, weak](tk::Event& e) {
    if (!weak.lock()) return;
    const int units = scroll_units_from_event(e);
    if (units == 0) return;
    if (view_->descriptive_scroll_bar_set()) {
      const tk::Widget& f = view_->descriptive_frame();
      const int x0 = f.winfo_rootx(), y0 = f.winfo_rooty();
      if (e.x_root >= x0 && e.x_root <= x0 + f.winfo_width() && e.y_root >= y0 && e.y_root <= y0 + f.winfo_height()) {
        view_->descriptive_canvas().yview_scroll(units, "units");
        e.stop = true;
        return;
      }
    }
    wheel_step(units, e.x_root, e.y_root);
  });
}

// --- Browsing ----------------------------------------------------------------------------------

void QstatsContentFrameWidget::update_stats_content(bool reload_index) {
  if (browser_.refilter(reload_index)) view_->clear_variable();
  update_nav_label();
}

void QstatsContentFrameWidget::draw_content() {
  if (const auto s = browser_.current()) view_->load_variable(s);
  else view_->clear_variable();
}

void QstatsContentFrameWidget::refilter_and_draw() {
  update_stats_content(true);
  draw_content();
}

void QstatsContentFrameWidget::update_nav_label() {
  status_.configure({{"-text", browser_.nav_label()}});
  const auto t = browser_.thumb();
  index_bar_.set(t[0], t[1]);
}

std::string QstatsContentFrameWidget::status_text() const { return status_.cget_str("-text"); }

void QstatsContentFrameWidget::highlight(const tk::ttk::Button& pressed, const std::vector<const tk::ttk::Button*>& group) {
  for (const auto* b : group) b->configure({{"-style", "nav_not_selected.TButton"}});
  pressed.configure({{"-style", "nav_selected.TButton"}});
}

void QstatsContentFrameWidget::select_all() {
  browser_.select_all();
  for (const auto& b : type_btns_) b.configure({{"-style", "nav_not_selected.TButton"}});
  for (const auto& b : test_btns_) b.configure({{"-style", "nav_not_selected.TButton"}});
  all_btn_.configure({{"-style", "nav_selected.TButton"}});
  refilter_and_draw();
}

void QstatsContentFrameWidget::select_categ(const std::string& label, const std::string& type) {
  browser_.select_type(label, type);
  std::vector<const tk::ttk::Button*> group{&all_btn_};
  for (const auto& b : type_btns_) group.push_back(&b);
  for (std::size_t i = 0; i < type_filters().size(); ++i)
    if (type_filters()[i].type == type) highlight(type_btns_[i], group);
  refilter_and_draw();
}

void QstatsContentFrameWidget::select_test(const std::string& label, const std::string& test) {
  browser_.select_test(label, test);
  std::vector<const tk::ttk::Button*> group{&all_btn_};
  for (const auto& b : test_btns_) group.push_back(&b);
  for (std::size_t i = 0; i < test_filters().size(); ++i)
    if (test_filters()[i].test == test) highlight(test_btns_[i], group);
  refilter_and_draw();
}

void QstatsContentFrameWidget::select_significant_only() {
  browser_.significant_only = sig_var_.get_str() == "1";
  refilter_and_draw();
}

void QstatsContentFrameWidget::show_stats_search() {
  browser_.search = search_.get("1.0", "end-1c");
  refilter_and_draw();
  // Loading a result moves the focus around: give it back so typing goes on.
  search_.lift();
  search_.focus_force();
}

void QstatsContentFrameWidget::clear_search() {
  search_.erase("1.0");
  browser_.search.clear();
  browser_.significant_only = false;
  sig_var_.set(Obj(0));
  browser_.select_all();
  for (const auto& b : type_btns_) b.configure({{"-style", "nav_not_selected.TButton"}});
  for (const auto& b : test_btns_) b.configure({{"-style", "nav_not_selected.TButton"}});
  all_btn_.configure({{"-style", "nav_selected.TButton"}});
  update_stats_content(true);
}

void QstatsContentFrameWidget::scroll_widgets(const std::vector<std::string>& request) {
  if (request.size() < 2 || request[0] != "moveto") return;  // arrows and trough do nothing
  double f = 0;
  try {
    f = std::stod(request[1]);
  } catch (...) {
    return;
  }
  if (const auto t = browser_.drag(f)) index_bar_.set((*t)[0], (*t)[1]);
}

void QstatsContentFrameWidget::reset_scroll_distance() {
  if (!browser_.release()) return;
  draw_content();
  update_nav_label();
}

void QstatsContentFrameWidget::wheel_step(int units, int, int) {
  const bool moved = units > 0 ? browser_.move_forward() : units < 0 ? browser_.move_backward() : false;
  if (!moved) return;
  draw_content();
  update_nav_label();
}

// --- Chooser -----------------------------------------------------------------------------------

std::optional<tk::Widget> QstatsContentFrameWidget::chooser() const {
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

void QstatsContentFrameWidget::open_chooser() {
  if (chooser()) {
    chooser_->lift();
    chooser_->focus_force();
    return;
  }
  eligible_ = eligible_variables(all_vars_);
  if (eligible_.empty()) {
    message("ERROR", "Variables", tr("msg_no_eligible_vars"));
    return;
  }
  const std::string bg = theme_colour("bg", "#F5EBD4"), primary = theme_colour("primary", "#2b2b2b");
  const tk::Widget main = frame_.winfo_toplevel();
  chooser_.emplace(main, tk::Options{{"-background", bg}});
  const tk::Toplevel& win = *chooser_;
  win.title("Choose Variables of Interest");
  win.resizable(false, false);
  tk::set_window_icon(win, get_icon_path(), get_icon_png_path());
  constexpr int W = 420, H = 480;
  const int x = main.winfo_rootx() + (main.winfo_width() - W) / 2;
  const int y = main.winfo_rooty() + (main.winfo_height() - H) / 2;
  win.geometry(std::to_string(W) + "x" + std::to_string(H) + "+" + std::to_string(x) + "+" + std::to_string(y));
  win.protocol("WM_DELETE_WINDOW", [this] { close_chooser(); });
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
  bar.pack({{"-side", "right"}, {"-fill", "y"}});
  chooser_list_->pack({{"-side", "left"}, {"-fill", "both"}, {"-expand", 1}});
  tk::ttk::link_scrollbar(*chooser_list_, bar);
  std::vector<std::string> rows;
  for (const auto& v : eligible_) rows.push_back(chooser_row(*v));
  chooser_list_->insert("end", rows);

  auto refresh_count = [this] {
    if (chooser_list_ && chooser_count_)
      chooser_count_->configure({{"-text", selected_count_text(chooser_list_->curselection().size())}});
  };
  chooser_list_->bind("<<ListboxSelect>>", [refresh_count](tk::Event&) { refresh_count(); });
  chooser_select_all_->on_command([this, refresh_count] {
    chooser_list_->selection_set(0, chooser_list_->size() - 1);
    refresh_count();
  });
  chooser_clear_->on_command([this, refresh_count] {
    chooser_list_->selection_clear();
    refresh_count();
  });

  // The chooser is modal: while it lists these variables, nothing in the main window (opening
  // another file above all) may replace them.
  tk::Interp::get().update_idletasks();
  try {
    win.wait_visibility();
    win.grab_set();
  } catch (const tk::TclError& e) {
    quick_statistics_tab_log()->warn("open_chooser: no grab for the chooser: {}", e.what());
  }
}

void QstatsContentFrameWidget::analyse_pressed() {
  if (!chooser_list_) return;
  const auto picked = chooser_list_->curselection();
  if (picked.size() < 2) {
    message("ERROR", "Selection", tr("msg_select_2_vars"));
    return;
  }
  VarList selected;
  for (int i : picked)
    if (i >= 0 && static_cast<std::size_t>(i) < eligible_.size()) selected.push_back(eligible_[i]);
  if (selected.size() < 2) {
    // The rows no longer name the open variables: the list is shown anew rather than run.
    quick_statistics_tab_log()->warn("_analyse: {} of the {} picked row(s) name open variables; no run",
                                     selected.size(), picked.size());
    close_chooser();
    message("ERROR", "Selection", tr("msg_select_2_vars"));
    return;
  }
  close_chooser();
  start_analysis(selected);
}

void QstatsContentFrameWidget::close_chooser() {
  if (chooser_) {
    try {
      chooser_->grab_release();
    } catch (...) {
    }
    chooser_->destroy();
  }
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
  if (running_) {
    quick_statistics_tab_log()->info("_start_analysis: a run is in progress; request ignored");
    return;
  }
  if (selected.size() < 2) {
    // A run over fewer than two variables has no pair to test and would only mark the project
    // modified.
    quick_statistics_tab_log()->warn("_start_analysis: {} variable(s) chosen; no run", selected.size());
    return;
  }
  running_ = true;
  choose_btn_.cmd("state", "disabled");
  choose_btn_.configure({{"-text", tr("lbl_running_analysis")}});

  VarList chosen;
  for (const auto& v : selected)
    if (v) chosen.push_back(v);
  const int width = quick_figure_width(frame_.winfo_width());
  last_width_ = width;
  const QuickRunPlan plan = plan_quick_run(chosen);
  const std::uint64_t generation = ctx_.data_generation ? ctx_.data_generation() : 0;
  run_generation_ = generation;
  quick_statistics_tab_log()->info("_start_analysis: {} variable(s), {} pair(s), {} regression(s), figures {} px wide",
                                   chosen.size(), plan.pairs.size(), plan.regressions.size(), width);

  // The worker reads these snapshots only: the Data Summary may retype the variables, trim their
  // outliers or override their normality while the run goes on.
  std::vector<VarSnapshot> snapshots = snapshot_variables(chosen);
  JobBar bar;
  bar.bar = ctx_.progressbar;
  bar.label = tr("progress_running_analysis");
  bar.maximum = plan.steps;
  bar.caption = [](double value, double maximum, double elapsed) {
    return run_progress_caption(value, maximum, elapsed);
  };
  // A stale run leaves the shared bar to whatever the new data started (reading, descriptives).
  bar.still_current = [this] { return running_ && !run_is_stale(); };
  bar.stop_at_end = false;
  jobs_->start("_start_analysis", std::move(bar),
               [this, chosen, snapshots = std::move(snapshots), width, generation, compile = compile_,
                regress = regress_](const JobContext& job) {
                 QuickRunOutcome out;
                 try {
                   const auto step = [&job] {
                     job.step();
                     job.stop_if_cancelled();
                   };
                   // Fakes put in by tests count their calls one at a time.
                   const unsigned threads = compile || regress ? 1 : quick_run_threads();
                   out = run_quick_statistics(snapshots, width, kQuickAspectRatio, step, compile, regress, threads);
                 } catch (const std::exception& e) {
                   quick_statistics_tab_log()->error("_start_analysis: the run failed: {}", e.what());
                 }
                 job.post([this, chosen, generation, out = std::move(out)]() mutable {
                   // The results now belong to the Tk thread: they refer to the shared variables.
                   adopt_variables(out.results, out.inputs, chosen);
                   on_run_done(generation, std::move(out));
                 });
               });
}

bool QstatsContentFrameWidget::run_is_stale() const {
  return ctx_.data_generation && ctx_.data_generation() != run_generation_;
}

void QstatsContentFrameWidget::end_run() {
  running_ = false;
  jobs_->stop_poll();
  choose_btn_.cmd("state", "!disabled");
  choose_btn_.configure({{"-text", tr("btn_choose_variables")}});
  if (ctx_.progressbar && !run_is_stale()) ctx_.progressbar->disable();
}

void QstatsContentFrameWidget::on_run_done(std::uint64_t generation, QuickRunOutcome outcome) {
  end_run();
  if (ctx_.data_generation && ctx_.data_generation() != generation) {
    // The data were replaced while the run went on: its results belong to variables that are no
    // longer open, so they are neither shown nor reported.
    quick_statistics_tab_log()->info("_start_analysis: results of a run on earlier data dropped ({} result(s))",
                                     outcome.results.size());
    return;
  }
  quick_statistics_tab_log()->info("_start_analysis: {} result(s), {} failure(s)", outcome.results.size(),
                                   outcome.failures.size());
  browser_.all_stats = outcome.results;
  if (ctx_.on_stats_updated) ctx_.on_stats_updated(browser_.all_stats);
  if (!browser_.all_stats.empty()) {
    show_results_panel();
    refilter_and_draw();
  } else {
    browser_.refilter(true);
    view_->clear_variable();
    update_nav_label();
    show_empty_panel();
  }
  if (!outcome.failures.empty()) message("ERROR", "Analysis", failures_text(outcome.failures));
}

// --- Reports -----------------------------------------------------------------------------------

namespace {

tk::FileDialogOptions report_dialog(const std::string& parent) {
  tk::FileDialogOptions o;
  o.title = tr("dialog_save_report");
  o.default_extension = ".docx";
  o.filetypes = {{tr("filetype_word_doc"), {"*.docx"}}};
  o.parent = parent;
  return o;
}

}  // namespace

void QstatsContentFrameWidget::export_qstats(bool displayed) {
  try {
    const ResultList& source = displayed ? browser_.display_stats() : browser_.all_stats;
    if (source.empty()) {
      message("ERROR", "Export", "No results to export.");
      return;
    }
    quick_statistics_tab_log()->info("export_qstats: exporting {} stat(s)", source.size());
    auto exporter = std::make_shared<report::FileExporter>("docx", "temp_images");
    const auto path = tk::dialogs().save_file(report_dialog(frame_.path()));
    if (!path || path->empty()) {
      quick_statistics_tab_log()->info("export_qstats: save dialog cancelled");
      return;
    }
    const std::string base = std::filesystem::path(*path).replace_extension().string();
    // The worker reads its own copies of the results and of their variables: the user may go on
    // browsing, removing or recomputing a post-hoc table, or retype a variable, meanwhile.
    auto results = std::make_shared<ResultList>(detached_results(source));
    JobBar bar;
    bar.bar = ctx_.progressbar;
    bar.label = tr("status_exporting");
    bar.maximum = 2.0 * static_cast<double>(results->size());
    bar.on_poll_error = [this](const std::string&) {
      message("ERROR", "Export to file", "A problem occurred while exporting.");
    };
    jobs_->start("export_qstats", std::move(bar), [this, exporter, results, base](const JobContext& job) {
      const report::ExportOutcome out =
          exporter->export_statistics_to_docx(*results, [&job] { job.step(); }, base, 100);
      quick_statistics_tab_log()->info("export_qstats: worker finished \u2014 status: {}", out.status);
      job.post([this, out] {
        // A writer that failed is shown as an error, never as the outcome of a good export.
        if (out.ok) message("INFO", "Export to file", out.status);
        else message("ERROR", tr("msg_export_error"), out.status);
      });
    });
  } catch (const std::exception& e) {
    quick_statistics_tab_log()->error("export_qstats: {}", e.what());
    message("ERROR", tr("msg_export_error"), e.what());
  }
}

void QstatsContentFrameWidget::compile_report() {
  try {
    if (browser_.all_stats.empty()) {
      message("ERROR", "Compile Report", tr("msg_no_results_export"));
      return;
    }
    const auto path = tk::dialogs().save_file(report_dialog(frame_.path()));
    if (!path || path->empty()) {
      quick_statistics_tab_log()->info("compile_report: save dialog cancelled");
      return;
    }
    auto results = std::make_shared<ResultList>(detached_results(browser_.all_stats));
    quick_statistics_tab_log()->info("compile_report: {} result(s) to '{}'", results->size(), *path);
    jobs_->start("compile_report", {}, [this, results, target = *path](const JobContext& job) {
      const report::CompiledReportOutcome out = report::compile_report(*results, target);
      if (!out.ok) quick_statistics_tab_log()->error("compile_report: {}", out.message);
      job.post([this, out] { message(out.ok ? "INFO" : "ERROR", "Compile Report", out.message); });
    });
  } catch (const std::exception& e) {
    quick_statistics_tab_log()->error("compile_report: {}", e.what());
    message("ERROR", "Compile Report", std::string("Failed to generate report:\n") + e.what());
  }
}

}  // namespace tvx::gui
