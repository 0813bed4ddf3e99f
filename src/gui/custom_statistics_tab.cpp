#include "gui/custom_statistics_tab.h"

#include <filesystem>

#include "core/font_table.h"
#include "core/global_settings.h"
#include "core/i18n.h"
#include "core/log.h"
#include "core/process_state.h"
#include "gui/message_window.h"
#include "gui/pellor_style.h"
#include "gui/scroll_units.h"
#include "gui/variable_test_window.h"
#include "report/file_exporter.h"
#include "tk/dialogs.h"
#include "tk/interp.h"
#include "tk/window_helpers.h"
#include "workspace/quick_statistics_model.h"

namespace tvx::gui {

namespace {

using tk::Obj;

auto& custom_statistics_tab_log() {
  static auto l = get_logger("cstats");
  return l;
}

}  // namespace

// The tab as the result view's container: a Remove edits the tab's list in place and, as every
// call of update_stats_content here, marks the project modified.
class CstatsContentFrameWidget::ViewContainer : public ResultViewContainer {
 public:
  explicit ViewContainer(CstatsContentFrameWidget& tab) : tab_(tab) {}
  std::vector<std::shared_ptr<StatAnalysis>>& all_stats() override { return tab_.browser_.all_stats; }
  void update_stats_content() override { tab_.update_stats_content(false); }
  void draw_content() override { tab_.draw_content(); }
  void bind_scroll_wheel() override { tab_.bind_scroll_wheel(); }

 private:
  CstatsContentFrameWidget& tab_;
};

CstatsContentFrameWidget::CstatsContentFrameWidget(const TabContext& ctx, const ResultList& cstats,
                                                   const VarList& variables)
    : ctx_(ctx),
      variables_(variables),
      container_(std::make_unique<ViewContainer>(*this)),
      frame_(ctx.parent, {{"-style", "content_frame.TFrame"}}),
      action_bar_(frame_),
      btn_variable_test_(action_bar_, nav_button(tr("btn_variable_test"))),
      btn_find_predictor_(action_bar_, nav_button(tr("btn_find_predictor"))),
      lbl_search_(action_bar_,
                  {{"-text", tr("lbl_search")}, {"-font", role_font("text_font_italic")}, {"-style", "simple.TLabel"}}),
      search_(action_bar_,
              {{"-height", 1}, {"-width", 20}, {"-font", role_font("text_font_italic")}, {"-wrap", "none"}}),
      sig_var_(Obj(0)),
      sig_box_(action_bar_, {{"-text", tr("chk_show_significant")},
                             {"-variable", sig_var_.name()},
                             {"-onvalue", 1},
                             {"-offvalue", 0},
                             {"-style", "PlotEditor.TCheckbutton"}}),
      nav_label_(action_bar_, {{"-text", ""}, {"-font", role_font("text_font_italic")}, {"-style", "simple.TLabel"}}),
      btn_export_(action_bar_, nav_button(tr("btn_export_stats"))),
      btn_clean_(action_bar_, nav_button(tr("btn_clean_all_stats"))),
      content_(frame_, {{"-style", "content_frame.TFrame"}}),
      index_bar_(content_, {{"-orient", "vertical"}, {"-style", "Custom.Vertical.TScrollbar"}}) {
  browser_.all_stats = cstats;
  jobs_ = std::make_unique<JobHost>(frame_);

  action_bar_.pack({{"-side", "top"}, {"-fill", "x"}});
  action_bar_.add(btn_variable_test_);
  btn_variable_test_.on_command([this] { open_custom_stat_window(); });
  action_bar_.add(btn_find_predictor_);
  btn_find_predictor_.on_command([this] { open_find_predictor_window(); });
  action_bar_.add(lbl_search_);
  action_bar_.add(search_, "left", 1);
  search_.bind("<KeyRelease>", [this](tk::Event&) { show_stats_search(); });
  action_bar_.add(sig_box_);
  sig_box_.on_command([this] { select_significant_only(); });
  action_bar_.add(nav_label_);
  action_bar_.add(btn_export_, "right");
  btn_export_.on_command([this] { export_stats(); });
  action_bar_.add(btn_clean_, "right");
  btn_clean_.on_command([this] { clean_all_stats(); });

  content_.pack({{"-fill", "both"}, {"-expand", 1}});
  content_.grid_columnconfigure(0, {{"-weight", 1}});
  content_.grid_rowconfigure(0, {{"-weight", 1}});
  view_ = std::make_unique<StatisticResultsWidget>(*container_, content_);
  index_bar_.grid({{"-row", 0}, {"-column", 2}, {"-rowspan", 2}, {"-sticky", "ns"}, {"-padx", 1}, {"-pady", 2}});
  index_bar_.configure({{"-command", index_bar_.command_with_args(
                                         [this](const std::vector<Obj>& args) {
                                           std::vector<std::string> words;
                                           for (const auto& a : args) words.push_back(a.str());
                                           scroll_widgets(words);
                                           return Obj();
                                         },
                                         "cstats index scrollbar")}});
  index_bar_.bind("<ButtonRelease-1>", [this](tk::Event&) { reset_scroll_distance(); }, true);

  bind_scroll_wheel();
  // The newest result, without marking the project: building the tab changes nothing.
  apply(browser_.update_stats_content(true, true));
  update_nav_label();
}

CstatsContentFrameWidget::~CstatsContentFrameWidget() {
  *alive_ = false;
  jobs_.reset();
  try {
    vt_.reset();
    if (window_ && window_->exists()) window_->destroy();
    if (is_custom_stat_window_open()) tvx::close_custom_stat_window();
    view_.reset();
    frame_.destroy();
  } catch (...) {
  }
}

std::optional<tk::Toplevel> CstatsContentFrameWidget::variable_test_window() const {
  if (window_ && window_->exists()) return tk::Toplevel::from_path(window_->path());
  return std::nullopt;
}

void CstatsContentFrameWidget::message(const std::string& type, const std::string& title, const std::string& text) {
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

bool CstatsContentFrameWidget::view_shown() const { return view_->frame().winfo_manager() == "grid"; }

// --- Browsing ----------------------------------------------------------------------------------

void CstatsContentFrameWidget::apply(CstatsBrowser::Draw d) {
  if (d != CstatsBrowser::Draw::Nothing) draw_content();
}

void CstatsContentFrameWidget::update_stats_content(bool reload_index, bool redraw) {
  apply(browser_.update_stats_content(reload_index, redraw));
  update_nav_label();
  if (ctx_.mark_dirty) ctx_.mark_dirty();
}

void CstatsContentFrameWidget::refresh_stats(const ResultList& list) {
  apply(browser_.refresh_stats(list));
  update_nav_label();
  if (ctx_.mark_dirty) ctx_.mark_dirty();
}

void CstatsContentFrameWidget::draw_content() {
  if (const auto s = browser_.current()) {
    if (!view_shown())
      view_->frame().grid({{"-row", 0}, {"-column", 0}, {"-sticky", "nsew"}, {"-padx", 2}, {"-pady", 2}});
    view_->load_variable(s);
    view_->set_initial_sash();
  } else {
    if (view_shown()) view_->frame().grid_remove();
    view_->clear_variable();
  }
}

void CstatsContentFrameWidget::update_nav_label() {
  nav_label_.configure({{"-text", browser_.nav_label()}});
  const auto t = browser_.thumb();
  index_bar_.set(t[0], t[1]);
  tk::Interp::get().update_idletasks();
}

void CstatsContentFrameWidget::bind_scroll_wheel() {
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
    wheel_step(units);
  });
}

void CstatsContentFrameWidget::wheel_step(int units) {
  const bool moved = units > 0 ? browser_.move_forward() : units < 0 ? browser_.move_backward() : false;
  if (!moved) return;
  draw_content();
  update_nav_label();
}

void CstatsContentFrameWidget::show_stats_search() {
  browser_.search = search_.get("1.0", "end-1c");
  update_stats_content(true);
  draw_content();
  search_.lift();
  search_.focus_force();
}

void CstatsContentFrameWidget::select_significant_only() {
  browser_.significant_only = sig_var_.get_str() == "1";
  update_stats_content(true);
  draw_content();
}

void CstatsContentFrameWidget::clear_search() {
  search_.erase("1.0");
  browser_.search.clear();
  browser_.significant_only = false;
  sig_var_.set(Obj(0));
}

void CstatsContentFrameWidget::scroll_widgets(const std::vector<std::string>& request) {
  if (request.size() < 2 || request[0] != "moveto") return;  // arrows and trough do nothing
  double f = 0;
  try {
    f = std::stod(request[1]);
  } catch (...) {
    return;
  }
  if (const auto t = browser_.drag(f)) index_bar_.set((*t)[0], (*t)[1]);
}

void CstatsContentFrameWidget::reset_scroll_distance() {
  if (!browser_.release()) return;
  draw_content();
  update_nav_label();
}

void CstatsContentFrameWidget::clean_all_stats() {
  custom_statistics_tab_log()->info("clean_all_stats: clearing {} stat(s)", browser_.all_stats.size());
  browser_.all_stats.clear();
  update_stats_content(true, true);
}

// --- Export --------------------------------------------------------------------------------------

void CstatsContentFrameWidget::export_stats() {
  try {
    if (browser_.all_stats.empty()) {
      message("ERROR", "Export", "No results to export.");
      return;
    }
    custom_statistics_tab_log()->info("export_stats: exporting {} custom stat(s)", browser_.all_stats.size());
    auto exporter = std::make_shared<report::FileExporter>("docx", "temp_images");
    tk::FileDialogOptions o;
    o.title = tr("dialog_save_report");
    o.default_extension = ".docx";
    o.filetypes = {{tr("filetype_word_doc"), {"*.docx"}}};
    o.parent = frame_.path();
    const auto path = tk::dialogs().save_file(o);
    if (!path || path->empty()) {
      custom_statistics_tab_log()->info("export_stats: user cancelled save dialog");
      return;
    }
    const std::string base = std::filesystem::path(*path).replace_extension().string();
    custom_statistics_tab_log()->info("export_stats: base path='{}'", base);
    // The results as they stand now, on copies of their variables: the user may go on browsing,
    // cleaning or running batches meanwhile.
    auto results = std::make_shared<ResultList>(detached_results(browser_.all_stats));
    JobBar bar;
    bar.bar = ctx_.progressbar;
    bar.label = tr("status_exporting");
    bar.maximum = 2.0 * static_cast<double>(results->size());
    bar.on_poll_error = [this](const std::string&) {
      message("ERROR", "Export to file", "A problem occurred while exporting the data.");
    };
    jobs_->start("export_stats", std::move(bar), [this, exporter, results, base](const JobContext& job) {
      custom_statistics_tab_log()->info("export_stats: worker started for base='{}'", base);
      const report::ExportOutcome out =
          exporter->export_statistics_to_docx(*results, [&job] { job.step(); }, base, 100);
      custom_statistics_tab_log()->info("export_stats: worker finished \u2014 status: {}", out.status);
      job.post([this, out] {
        // A writer that failed is shown as an error, never as the outcome of a good export.
        if (out.ok) message("INFO", "Export to file", out.status);
        else message("ERROR", tr("msg_export_error"), out.status);
      });
    });
  } catch (const std::exception& e) {
    custom_statistics_tab_log()->error("export_stats: unexpected error: {}", e.what());
    message("ERROR", tr("msg_export_error"), e.what());
  }
}

// --- Windows -------------------------------------------------------------------------------------

void CstatsContentFrameWidget::open_custom_stat_window() {
  if (!tvx::open_custom_stat_window()) {
    custom_statistics_tab_log()->debug("open_custom_stat_window: already open, ignoring");
    return;
  }
  custom_statistics_tab_log()->info("open_custom_stat_window: opening Variable Test window");
  try {
    const tk::Widget main = frame_.winfo_toplevel();
    window_.emplace(frame_);
    window_->geometry("+100+100");
    window_->transient(frame_.winfo_toplevel());
    tk::set_window_icon(*window_, get_icon_path(), get_icon_png_path());
    window_->protocol("WM_DELETE_WINDOW", [this] { close_custom_stat_window(); });
    window_->bind("<<SAVE_AND_CLOSE>>", [this](tk::Event& e) {
      if (window_ && e.widget == window_->path()) close_custom_stat_window();
    });
    vt_ = std::make_unique<SelectStatVarFrame>(*window_, main.winfo_width(), variables_, *this);
    unbind_scroll();
    tk::Interp::get().update_idletasks();
    try {
      window_->wait_visibility();
      window_->grab_set();
    } catch (const tk::TclError& e) {
      custom_statistics_tab_log()->warn("open_custom_stat_window: no grab: {}", e.what());
    }
  } catch (const std::exception& e) {
    custom_statistics_tab_log()->error("open_custom_stat_window: {}", e.what());
    close_custom_stat_window();
    message("ERROR", "Variables", e.what());
  }
}

void CstatsContentFrameWidget::close_custom_stat_window() {
  vt_.reset();
  if (window_) {
    try {
      window_->grab_release();
    } catch (...) {
    }
    window_->destroy();
  }
  window_.reset();
  tvx::close_custom_stat_window();
  if (shown()) bind_scroll_wheel();
}

void CstatsContentFrameWidget::open_find_predictor_window() {
  if (is_find_predictor_window_open()) {
    custom_statistics_tab_log()->debug("open_find_predictor_window: already open, ignoring");
    return;
  }
  // The predictor search is not part of this build: the engine's refusal, and no window.
  message("ERROR", "Analysis", std::string(StatAnalysis::TEST_AUTOPREDICTORSELECTION) + " is not available yet.");
}

// --- Batches -------------------------------------------------------------------------------------

bool CstatsContentFrameWidget::start_batch(const BatchRequest& request, double width) {
  if (batch_running_) {
    custom_statistics_tab_log()->info("execute_tests: a batch is running; request ignored");
    return false;
  }
  const BatchPlan plan = plan_batch(request);
  auto job = std::make_shared<BatchJob>(detach_batch(plan, request.subject));
  const std::uint64_t generation = ctx_.data_generation ? ctx_.data_generation() : 0;
  custom_statistics_tab_log()->info("execute_tests: test='{}', {} combination(s), m={}", request.test,
                                    plan.combinations.size(), plan.m ? std::to_string(*plan.m) : "none");
  batch_running_ = true;
  if (vt_) vt_->set_running(true);

  JobBar bar;
  bar.bar = ctx_.progressbar;
  bar.label = "Loading Statistics";
  bar.maximum = plan.steps;
  // Only new data take the bar away: the batch's own end is what hides it, and that is often
  // handed to the Tk thread before the poll has seen the last step.
  bar.still_current = [this, generation] { return !ctx_.data_generation || ctx_.data_generation() == generation; };
  const std::string test = request.test;
  jobs_->start("execute_tests", std::move(bar),
               [this, job, test, width, generation, analyze = analyze_](const JobContext& jc) {
                 BatchOutcome out;
                 try {
                   out = run_batch(
                       *job, test, width,
                       [&](std::shared_ptr<StatAnalysis> r) {
                         jc.post([this, job, r, generation] {
                           if (ctx_.data_generation && ctx_.data_generation() != generation) return;
                           attach_result(*job, r);
                           browser_.all_stats.push_back(r);
                         });
                       },
                       [&jc] {
                         jc.step();
                         jc.stop_if_cancelled();
                       },
                       analyze);
                 } catch (const JobCancelled&) {
                   throw;
                 }
                 jc.post([this, generation, test, out = std::move(out)]() mutable {
                   on_batch_done(generation, test, std::move(out));
                 });
               });
  return true;
}

void CstatsContentFrameWidget::on_batch_done(std::uint64_t generation, const std::string& test, BatchOutcome out) {
  batch_running_ = false;
  if (vt_) vt_->set_running(false);
  if (ctx_.data_generation && ctx_.data_generation() != generation) {
    custom_statistics_tab_log()->info("execute_tests: a batch on earlier data delivered nothing");
    return;
  }
  custom_statistics_tab_log()->info("execute_tests: test='{}' done: {} result(s), {} failure(s)", test, out.delivered,
                                    out.failures.size());
  // The refresh first, also after an error: the results added before it are shown.
  update_cframe();
  if (out.error) message("ERROR", "Statistics Error", batch_error_text(test, *out.error));
  if (!out.failures.empty()) message("ERROR", "Statistics", failure_window_text(out.failures));
}

}  // namespace tvx::gui
