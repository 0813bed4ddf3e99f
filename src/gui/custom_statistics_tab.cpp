/*
 * Runs the Custom Statistics tab: an action bar, a view of the current result, and the windows
 * that set up variable tests and predictor searches. Both windows start their runs through one
 * batch runner, which calls back on the Tk thread: batch_result fills the browser, then batch_done
 * or search_done refreshes the display. The browser decides which result is current, and
 * draw_content shows it. Changes to the list pass through relisted, which also notifies the main
 * window. Each window's open flag lives outside the tab, so every opening must be paired with its
 * close call.
 */
#include "gui/custom_statistics_tab.h"

#include <algorithm>

#include "gui/find_predictor_window.h"

#include "core/font_table.h"
#include "core/global_settings.h"
#include "core/i18n.h"
#include "core/log.h"
#include "core/process_state.h"
#include "gui/message_window.h"
#include "gui/pellor_style.h"
#include "gui/variable_test_window.h"
#include "tk/dialogs.h"
#include "tk/interp.h"
#include "tk/window_helpers.h"

namespace tvx::gui {

namespace {

using tk::Obj;

}  // namespace

CstatsContentFrameWidget::CstatsContentFrameWidget(const TabContext& ctx, const ResultList& cstats,
                                                   const VarList& variables)
    : ResultListTab(ctx, browser_, "cstats"),
      variables_(variables),
      action_bar_(frame_),
      btn_variable_test_(action_bar_, nav_button(tr("btn_variable_test"))),
      btn_find_predictor_(action_bar_, nav_button(tr("btn_find_predictor"))),
      lbl_search_(action_bar_,
                  {{"-text", tr("lbl_search")}, {"-font", role_font("text_font_italic")}, {"-style", "simple.TLabel"}}),
      nav_label_(action_bar_, {{"-text", ""}, {"-font", role_font("text_font_italic")}, {"-style", "simple.TLabel"}}),
      btn_export_(action_bar_, nav_button(tr("btn_export_stats"))),
      btn_clean_(action_bar_, nav_button(tr("btn_clean_all_stats"))),
      content_(frame_, {{"-style", "content_frame.TFrame"}}) {
  batches_ = ctx.cstat_batches;
  // batches_ points at the main window's runner or at the tab's own, so later code need not tell
  // them apart. Only an owned runner ends with the tab, and its run with it.
  if (!batches_) {
    own_batches_ = std::make_unique<CustomBatchRunner>(frame_, ctx.progressbar, ctx.data_generation);
    batches_ = own_batches_.get();
  }
  // From here the hand-offs come to this tab instead of the fallback sink, including those of a
  // run started before the tab was built.
  batches_->attach(this);
  make_search_field(action_bar_);
  make_significant_box(action_bar_, "chk_show_significant");
  set_nav_label(nav_label_);

  action_bar_.pack({{"-side", "top"}, {"-fill", "x"}});
  action_bar_.add(btn_variable_test_);
  btn_variable_test_.on_command([this] { open_custom_stat_window(); });
  action_bar_.add(btn_find_predictor_);
  // The Find Predictor window's opener.
  btn_find_predictor_.on_command([this] { open_find_predictor_window(); });
  action_bar_.add(lbl_search_);
  action_bar_.add(*search_, "left", 1);
  action_bar_.add(*sig_box_);
  action_bar_.add(nav_label_);
  action_bar_.add(btn_export_, "right");
  btn_export_.on_command([this] { export_stats(); });
  action_bar_.add(btn_clean_, "right");
  btn_clean_.on_command([this] { clean_all_stats(); });

  content_.pack({{"-fill", "both"}, {"-expand", 1}});
  make_view(content_);

  bind_scroll_wheel();
  // The newest result, without marking the project: building the tab changes nothing.
  apply(browser_.set_results(cstats));
  update_nav_label();
}

CstatsContentFrameWidget::~CstatsContentFrameWidget() {
  // Work that could call back into the tab is cut off first, before the windows and members it
  // would touch are gone.
  stop_jobs();
  // A batch of the main window's runner goes on: its results go to the project's list now.
  batches_->detach(this);
  // Must follow the detach, as batches_ may point at this very runner.
  own_batches_.reset();
  // Tk calls may throw when windows are already gone, and an exception must not leave a
  // destructor.
  try {
    // The frame goes before the window that holds it. The open flag is cleared as well, because a
    // rebuilt tab could not open its window while the flag is still set.
    vt_.reset();
    if (window_ && window_->exists()) window_->destroy();
    if (is_custom_stat_window_open()) tvx::close_custom_stat_window();
    fp_.reset();
    if (fp_window_ && fp_window_->exists()) fp_window_->destroy();
    if (fp_window_) tvx::close_find_predictor_window();
  } catch (...) {
  }
}

// The caller gets a new handle made from the window's path; window_ stays with the tab. Empty when
// the window was never opened or is already destroyed.
std::optional<tk::Toplevel> CstatsContentFrameWidget::variable_test_window() const {
  if (window_ && window_->exists()) return tk::Toplevel::from_path(window_->path());
  return std::nullopt;
}

void CstatsContentFrameWidget::message(const std::string& type, const std::string& title, const std::string& text) {
  // Recorded whichever way the message is shown, and even when none of the three ways below is
  // open.
  messages_.push_back(title + ": " + text);
  // Over the Variable Test window while it is open; after it closed, over the tab; the main
  // window's own message once the tab is gone too.
  if (window_ && window_->exists()) {
    CustomMessageWindow(*window_, title, text, type);
  } else if (frame_.exists()) {
    CustomMessageWindow(frame_, title, text, type);
  } else if (ctx_.show_message) {
    ctx_.show_message(type, title, text);
  }
}

// Tk names the geometry manager of a placed widget: "grid" while the view is gridded, an empty
// text after grid_remove.
bool CstatsContentFrameWidget::view_shown() const { return view_->frame().winfo_manager() == "grid"; }

// --- Browsing ----------------------------------------------------------------------------------

void CstatsContentFrameWidget::apply(CstatsBrowser::Draw d) {
  if (d != CstatsBrowser::Draw::Nothing) draw_content();
}

void CstatsContentFrameWidget::update_stats_content(bool reload_index, bool redraw) {
  relisted(browser_.update_stats_content(reload_index, redraw));
}

// The common end of a change to the list: draw if the browser asks for it, renew the label, then
// notify.
void CstatsContentFrameWidget::relisted(CstatsBrowser::Draw d) {
  apply(d);
  update_nav_label();
  // results_changed already covers marking the project as modified, so mark_dirty is only its
  // substitute when it is unset.
  if (ctx_.results_changed) ctx_.results_changed();
  else if (ctx_.mark_dirty) ctx_.mark_dirty();
}

// Takes over a list given from outside. It reports through mark_dirty alone, not results_changed,
// and has the view show data changes even when the browser asks for no redraw.
void CstatsContentFrameWidget::refresh_stats(const ResultList& list) {
  apply(browser_.refresh_stats(list));
  view_->show_data_changes();
  update_nav_label();
  if (ctx_.mark_dirty) ctx_.mark_dirty();
}

void CstatsContentFrameWidget::draw_content() {
  if (const auto s = browser_.current()) {
    if (!view_shown())
      view_->frame().grid({{"-row", 0}, {"-column", 0}, {"-sticky", "nsew"}, {"-padx", 2}, {"-pady", 2}});
    // The view is gridded before the result is loaded, and the sash is set last, once there is
    // content to divide.
    view_->load_variable(s);
    view_->set_initial_sash();
  } else {
    // grid_remove only hides the view; it stays built and is gridded again for the next result.
    if (view_shown()) view_->frame().grid_remove();
    view_->clear_variable();
  }
}

// Pending idle work is run at once, so the new label appears even if longer work on the Tk thread
// follows.
void CstatsContentFrameWidget::update_nav_label() {
  ResultListTab::update_nav_label();
  tk::Interp::get().update_idletasks();
}

// A new filter is reported like a change to the list. The extra draw brings the view in line with
// the current result also when d is Nothing.
void CstatsContentFrameWidget::filtered(ResultsBrowser::Draw d) {
  relisted(d);
  draw_content();
}

void CstatsContentFrameWidget::clean_all_stats() {
  // Logged before the list is emptied, as the count would be 0 afterwards.
  module_log<"cstats">()->info("clean_all_stats: clearing {} stat(s)", browser_.all_stats().size());
  relisted(browser_.set_results({}));
}

// --- Export --------------------------------------------------------------------------------------

void CstatsContentFrameWidget::export_stats() {
  // The results as they stand now: the user may go on browsing, cleaning or running batches.
  export_results(browser_.all_stats(), "export_stats", "A problem occurred while exporting the data.");
}

// --- Windows -------------------------------------------------------------------------------------

void CstatsContentFrameWidget::open_custom_stat_window() {
  // The tvx:: prefix matters: without it the name means this method, which would call itself. The
  // flag is taken before anything is built, and the failure path below gives it back through
  // close_custom_stat_window.
  if (!tvx::open_custom_stat_window()) {
    module_log<"cstats">()->debug("open_custom_stat_window: already open, ignoring");
    return;
  }
  module_log<"cstats">()->info("open_custom_stat_window: opening Variable Test window");
  try {
    const tk::Widget main = frame_.winfo_toplevel();
    window_.emplace(frame_);
    window_->title(tr("lbl_variable_test_title"));
    window_->geometry("+100+100");
    // Never wider than the screen right of its place: the lists and the set-up panel shrink and
    // wrap to fit instead of running off the screen's edge.
    {
      auto& tcl = tk::Interp::get();
      const int screen_w = tcl.cmd("winfo", "screenwidth", frame_.path()).to_int();
      const int screen_h = tcl.cmd("winfo", "screenheight", frame_.path()).to_int();
      // 100 is the window's left offset set above and 10 stays free at the edge: a screen 1920
      // wide allows 1810. Below 510 the limit stays at 400.
      window_->maxsize(std::max(400, screen_w - 100 - 10), screen_h);
    }
    window_->transient(frame_.winfo_toplevel());
    tk::set_window_icon(*window_, get_icon_path(), get_icon_png_path());
    window_->protocol("WM_DELETE_WINDOW", [this] { close_custom_stat_window(); });
    window_->bind("<<SAVE_AND_CLOSE>>", [this](tk::Event& e) {
      // A binding on a toplevel also fires for events of the widgets inside it, so the path check
      // lets only the window's own event close it.
      if (window_ && e.widget == window_->path()) close_custom_stat_window();
    });
    vt_ = std::make_unique<SelectStatVarFrame>(*window_, main.winfo_width(), variables_, *this);
    // The wheel binding of the tab is off while the window is open; closing restores it if the tab
    // is then shown.
    unbind_scroll();
    tk::Interp::get().update_idletasks();
    try {
      // Tk refuses a grab on a window that is not yet viewable, hence the wait. If the grab still
      // fails, the window stays open and usable without it.
      window_->wait_visibility();
      window_->grab_set();
    } catch (const tk::TclError& e) {
      module_log<"cstats">()->warn("open_custom_stat_window: no grab: {}", e.what());
    }
  } catch (const std::exception& e) {
    module_log<"cstats">()->error("open_custom_stat_window: {}", e.what());
    // Closing comes before the message: it empties window_, so the message appears over the tab
    // and not over a half-built window.
    close_custom_stat_window();
    message("ERROR", "Variables", e.what());
  }
}

// Also cleans up after a failed opening, so the frame and the window may each be missing. The
// frame goes first, then the grab and the window, and the flag last, which allows the next
// opening.
void CstatsContentFrameWidget::close_custom_stat_window() {
  vt_.reset();
  if (window_) {
    try {
      // A release can fail when the window is already gone; the rest of the closing must still
      // run.
      window_->grab_release();
    } catch (...) {
    }
    window_->destroy();
  }
  window_.reset();
  tvx::close_custom_stat_window();
  if (shown()) bind_scroll_wheel();
}

// Follows the same course as open_custom_stat_window: take the flag, build, wait for visibility,
// grab, and close again on failure.
void CstatsContentFrameWidget::open_find_predictor_window() {
  if (!tvx::open_find_predictor_window()) {
    module_log<"cstats">()->debug("open_find_predictor_window: already open, ignoring");
    return;
  }
  module_log<"cstats">()->info("open_find_predictor_window: opening Find Predictor window");
  try {
    const tk::Widget main = frame_.winfo_toplevel();
    fp_window_.emplace(frame_);
    fp_window_->title(tr("lbl_find_predictor_title"));
    fp_window_->geometry("+100+100");
    fp_window_->transient(main);
    fp_window_->protocol("WM_DELETE_WINDOW", [this] { close_find_predictor_window(); });
    fp_window_->bind("<<SAVE_AND_CLOSE>>", [this](tk::Event& e) {
      if (fp_window_ && e.widget == fp_window_->path()) close_find_predictor_window();
    });
    // The frame reaches the runner only through these callbacks. Starting goes by way of this
    // tab's start_search, which also remembers the picks.
    FindPredictorHost host;
    host.start_search = [this](const StatvarPtr& o, const StatvarList& p, double w) { return start_search(o, p, w); };
    host.running = [this] { return batches_->running(); };
    fp_ = std::make_unique<FindPredictorFrame>(*fp_window_, main.winfo_width(), variables_, std::move(host));
    // Brings back the picks of the last search that was accepted, even if its window was closed
    // since.
    fp_->restore_picks(last_search_.outcome, last_search_.predictors);
    unbind_scroll();
    tk::Interp::get().update_idletasks();
    try {
      fp_window_->wait_visibility();
      fp_window_->grab_set();
    } catch (const tk::TclError& e) {
      module_log<"cstats">()->warn("open_find_predictor_window: no grab: {}", e.what());
    }
  } catch (const std::exception& e) {
    module_log<"cstats">()->error("open_find_predictor_window: {}", e.what());
    close_find_predictor_window();
    tk::dialogs().message(tk::MessageKind::error, tr("msg_error"), e.what());
  }
}

void CstatsContentFrameWidget::close_find_predictor_window() {
  // A search goes on: its result and its messages find the tab or the main window.
  fp_.reset();
  if (fp_window_) {
    try {
      fp_window_->grab_release();
    } catch (...) {
    }
    fp_window_->destroy();
  }
  fp_window_.reset();
  tvx::close_find_predictor_window();
  if (shown()) bind_scroll_wheel();
}

bool CstatsContentFrameWidget::start_search(const StatvarPtr& outcome, const StatvarList& predictors, double width) {
  // A refused start returns before the picks are stored, so those of the last accepted search
  // stay.
  if (!batches_->start_search(outcome, predictors, width, search_analyze_)) return false;
  if (fp_) last_search_ = {fp_->model().outcome(), fp_->model().predictors()};
  return true;
}

void CstatsContentFrameWidget::search_done(const std::optional<std::string>& failure) {
  if (!failure) {
    // The window gives way to its result: the newest, shown, the project marked modified. Its
    // picks come back when it is opened again, for a changed set.
    if (fp_window_) close_find_predictor_window();
    // The result is already in the browser, put there by batch_result just before; this call only
    // re-indexes and draws.
    update_stats_content(true, true);
    return;
  }
  // Over the Find Predictor window while it is open, else over the main window.
  const std::string parent = fp_window_ && fp_window_->exists() ? fp_window_->path() : frame_.winfo_toplevel().path();
  tk::dialogs().message(tk::MessageKind::error, tr("msg_error"), *failure, parent);
}

// --- Batches -------------------------------------------------------------------------------------

bool CstatsContentFrameWidget::start_batch(const BatchRequest& request, double width) {
  return batches_->start(request, width, analyze_);
}

// Only adds to the browser and draws nothing, so a batch of many results is shown by the single
// refresh in batch_done.
void CstatsContentFrameWidget::batch_result(std::shared_ptr<StatAnalysis> result) { browser_.add(std::move(result)); }

// Both windows are told, whichever kind of run it is, because a batch blocks a search and the
// other way round.
void CstatsContentFrameWidget::batch_running(bool running) {
  if (vt_) vt_->set_running(running);
  if (fp_) fp_->set_running(running);
}

void CstatsContentFrameWidget::batch_done(const std::string& test, const BatchOutcome& out) {
  // The refresh first, also after an error: the results added before it are shown.
  update_cframe();
  // An outcome may hold an error and failures together; then both messages appear, the error
  // first.
  if (out.error) message("ERROR", "Statistics Error", batch_error_text(test, *out.error));
  if (!out.failures.empty()) message("ERROR", "Statistics", failure_window_text(out.failures));
}

}  // namespace tvx::gui
