#include "gui/main_window.h"
#include "gui/entry_keys.h"

#include <filesystem>

#include "core/docs_server.h"
#include "core/font_table.h"
#include "core/global_settings.h"
#include "core/i18n.h"
#include "core/language.h"
#include "core/log.h"
#include "core/path_check.h"
#include "core/process_state.h"
#include "core/url_opener.h"
#include "gui/content_tabs.h"
#include "gui/custom_batch_runner.h"
#include "gui/message_window.h"
#include "gui/pellor_style.h"
#include "gui/quick_run_runner.h"
#include "gui/settings_dialog.h"
#include "tk/dialogs.h"
#include "tk/interp.h"
#include "tk/window_helpers.h"
#include "workspace/background_job.h"

namespace tvx::gui {

namespace {

using tk::Obj;

}  // namespace

KestrovaGUI::KestrovaGUI(const std::string& version, const std::optional<std::string>& load_project_path,
                         Options options)
    : opts_(std::move(options)), app_version_(version) {
  window_ = opts_.window.valid() ? opts_.window : tk::Widget(tk::root());
  if (opts_.splash_path.empty()) opts_.splash_path = get_image_path();
  if (!opts_.draw_desc_plot) opts_.draw_desc_plot = default_desc_plot();
  if (!opts_.save_project_file) opts_.save_project_file = default_project_saver();
  if (!opts_.open_project_file) opts_.open_project_file = default_project_opener();
  const tk::Toplevel top = tk::Toplevel::from_path(window_.path());

  module_log<"gui">()->info("Pre build Window");
  fit_text_sizes_to_screen(window_);
  tk::set_dialog_language(get_language());
  AppSettings::rebuild_fonts();
  style_ = std::make_unique<PellorStyle>(AppSettings::setting(), window_);
  apply_to_ttk(*style_);
  if (GUISettings::color_scheme() != DEFAULT_THEME) style_->reapply_colors(GUISettings::get_theme_colors());
  window_.configure({{"-background", GUISettings::get_theme_colors().at("bg")}});
  top.title("Torvenix V" + app_version_);
  tk::set_window_icon(top, get_icon_path(), get_icon_png_path());

  // Ctrl+S does what the Save button does, and nothing while it is hidden or disabled, nor in
  // another window (the plot editor saves its figure with the same keys).
  std::weak_ptr<bool> weak = alive_;
  auto ctrl_s = [this, weak](tk::Event& e) {
    if (!weak.lock() || !top_bar_) return;
    if (!e.widget.empty() && tk::Interp::get().window_exists(e.widget) &&
        tk::Widget::from_path(e.widget).winfo_toplevel() != window_.winfo_toplevel())
      return;
    if (top_bar_->frame.winfo_manager().empty()) return;
    if (top_bar_->save_button.cmd("instate", "disabled").to_bool()) return;
    save_project();
  };
  tk::Interp::get().bind_all("<Control-s>", ctrl_s);
  tk::Interp::get().bind_all("<Control-S>", ctrl_s);
  bind_select_all_keys();
  // An exception in a button or binding stopped its action part-way: the user is told, not only
  // the log.
  tk::Interp::get().set_error_handler([this, weak](const std::string& context, const std::string& message) {
    if (weak.lock()) on_callback_error(context, message);
  });
  top.protocol("WM_DELETE_WINDOW", [this, weak] {
    if (weak.lock()) request_close();
  });

  module_log<"gui">()->info("Define window");
#ifdef _WIN32
  const bool zoomed = opts_.size_window;  // Windows opens the main window maximised
#else
  const bool zoomed = false;
#endif
  if (opts_.size_window && !zoomed) {
    const int w = static_cast<int>(tk::Interp::get().screen_width() * 0.8),
              h = static_cast<int>(tk::Interp::get().screen_height() * 0.8);
    top.geometry(std::to_string(w) + "x" + std::to_string(h) + "+0+0");
  }
  top.state(zoomed ? "zoomed" : "normal");
  tk::Interp::get().update_idletasks();

  top_bar_ = std::make_unique<TopBar>(window_, TopBarActions{[this] { open_settings(); }, [this] { open_help(); },
                                                             [this] { select_file(); }, [this] { save_project(); }});
  navigation_frame_.emplace(window_, "navigation_frame.TFrame");
  progressbar_.emplace(*navigation_frame_);
  jobs_ = std::make_unique<JobHost>(window_);
  make_cstat_batches();

  module_log<"gui">()->info("Windows Done");
  // The welcome screen comes first, so that a project on the command line that cannot be opened
  // leaves it in place.
  intro_build();
  // A settings file that could not be read was set aside at the start: said once, with its name.
  if (const std::optional<std::filesystem::path> aside = GUISettings::take_set_aside_file())
    show_message("WARNING", tr("settings_title"), tr("msg_settings_set_aside", {{"path", aside->string()}}));
  if (load_project_path) {
    // A project behind a path that cannot be checked is not opened; the welcome screen stays.
    const PathCheck check = check_path(*load_project_path);
    if (!check.checked())
      module_log<"gui">()->warn("Project '{}' from the command line cannot be checked: {}", *load_project_path,
                                check.error);
    if (check.exists) load_project(*load_project_path);
  }
}

// Takes a batch's hand-offs while no Custom Statistics tab is built: the results join the
// project's list (the next tab is built from it), the messages show over the main window.
class KestrovaGUI::CstatsKeeper : public BatchSink {
 public:
  explicit CstatsKeeper(KestrovaGUI& gui) : gui_(gui) {}
  void batch_result(std::shared_ptr<StatAnalysis> result) override {
    if (gui_.session_.adopt_cstat(std::move(result))) gui_.update_title();
  }
  void batch_done(const std::string& test, const BatchOutcome& out) override {
    if (out.error) gui_.show_message("ERROR", "Statistics Error", batch_error_text(test, *out.error));
    if (!out.failures.empty()) gui_.show_message("ERROR", "Statistics", failure_window_text(out.failures));
  }
  // A predictor search's failure shows in the toolkit's own box, as it does over its window.
  void search_done(const std::optional<std::string>& failure) override {
    if (failure) tk::dialogs().message(tk::MessageKind::error, tr("msg_error"), *failure, gui_.window_.path());
  }

 private:
  KestrovaGUI& gui_;
};

// Takes a Quick Statistics run's outcome while no Quick Statistics tab is built: its results
// become the project's list (the next tab is built from it), its failures show over the main window.
class KestrovaGUI::QstatsKeeper : public QuickRunSink {
 public:
  explicit QstatsKeeper(KestrovaGUI& gui) : gui_(gui) {}
  void quick_run_done(QuickRunOutcome outcome) override {
    gui_.on_stats_updated(outcome.results);
    if (!outcome.failures.empty()) gui_.show_message("ERROR", "Analysis", failures_text(outcome.failures));
  }

 private:
  KestrovaGUI& gui_;
};

void KestrovaGUI::make_cstat_batches() {
  cstats_keeper_ = std::make_unique<CstatsKeeper>(*this);
  cstat_batches_ =
      std::make_unique<CustomBatchRunner>(window_, &*progressbar_, [this] { return session_.generation(); });
  cstat_batches_->set_fallback(cstats_keeper_.get());
  qstats_keeper_ = std::make_unique<QstatsKeeper>(*this);
  quick_runs_ = std::make_unique<QuickRunRunner>(window_, &*progressbar_, [this] { return session_.generation(); });
  quick_runs_->set_fallback(qstats_keeper_.get());
}

KestrovaGUI::~KestrovaGUI() {
  *alive_ = false;
  jobs_.reset();
  try {
    if (settings_reopen_id_) tk::Interp::get().after_cancel(settings_reopen_id_);
    if (settings_win_) settings_win_->close();
    cleanup_welcome_screen();
    for (auto& t : tabs_)
      if (t) t->destroy();
    for (auto& b : nav_buttons_)
      if (b) b->destroy();
    navigation_frame_->destroy();
    if (top_bar_) top_bar_->frame.destroy();
    tk::Interp::get().unbind_all("<Control-s>");
    tk::Interp::get().unbind_all("<Control-S>");
    tk::Interp::get().set_error_handler(nullptr);
  } catch (...) {
  }
  // The tabs hold results too: they go first, so that the worker holds the last reference.
  for (auto& t : tabs_) t.reset();
  session_.release_data_on_worker();
}

// --- Messages --------------------------------------------------------------------------------

void KestrovaGUI::show_message(const std::string& type, const std::string& title, const std::string& text) {
  show_message(ShownMessage{type, title, text, {}});
}

std::shared_ptr<CustomMessageWindow> KestrovaGUI::show_message(const ShownMessage& m,
                                                               const std::shared_ptr<CustomMessageWindow>& in_place) {
  messages_.push_back(m);
  if (opts_.show_message) {
    opts_.show_message(m);
    return nullptr;
  }
  if (in_place && in_place->exists()) {
    in_place->change_message(m.type, m.title, m.text);
    if (!m.address.empty()) in_place->show_address(m.address);
    return in_place;
  }
  auto window = std::make_shared<CustomMessageWindow>(window_, m.title, m.text, m.type);
  if (!m.address.empty()) window->show_address(m.address);
  return window;
}

void KestrovaGUI::on_callback_error(const std::string& context, const std::string& message) {
  // The interpreter has logged it with its context already.
  show_message("ERROR", tr("dialog_action_failed"),
               tr("msg_action_failed", {{"context", context}, {"emessage", message}}));
}

// --- Unsaved work ----------------------------------------------------------------------------

bool KestrovaGUI::confirm_discard_changes() {
  if (!session_.dirty()) return true;
  const int answer =
      tk::dialogs().ask_choice(tr("dialog_unsaved_changes"), tr("msg_unsaved_changes"),
                               {tr("btn_save"), tr("btn_dont_save"), tr("btn_cancel")}, 0, window_.path());
  module_log<"gui">()->info("confirm_discard_changes: answer {}", answer == 0   ? "Save"
                                                                  : answer == 1 ? "Don't Save"
                                                                                : "Cancel");
  if (answer == 1) return true;
  if (answer != 0) return false;
  // A save that was cancelled, failed or could not run now (descriptives under way) keeps the
  // work open. The save runs on its worker; the window handles its events until it ends.
  save_project();
  ++confirm_waits_;
  while (project_job_) tk::Interp::get().do_one_event(true);
  --confirm_waits_;
  return !session_.dirty();
}

void KestrovaGUI::request_close() {
  if (project_job_ || confirm_waits_ > 0) {
    // The file is not left half-written: the close comes when the save or open has ended (a
    // close asked while an answer to "save?" is being saved is that answer's to finish).
    module_log<"gui">()->info("request_close: waiting for the project to be saved or opened");
    if (confirm_waits_ == 0) close_after_project_job_ = true;
    return;
  }
  if (!confirm_discard_changes()) return;
  module_log<"gui">()->info("request_close: closing the main window");
  window_.destroy();
}

// --- Title -----------------------------------------------------------------------------------

void KestrovaGUI::update_title() {
  tk::Toplevel::from_path(window_.path())
      .title(window_title(app_version_, session_.project_path(), session_.data_open(), session_.dirty()));
}

void KestrovaGUI::mark_dirty() {
  if (session_.mark_dirty()) update_title();
}

// --- Top bar actions -------------------------------------------------------------------------

void KestrovaGUI::select_file() {
  if (project_job_) {
    module_log<"gui">()->info("select_file: a project is being saved or opened; not now");
    return;
  }
  tk::FileDialogOptions o;
  o.title = "Open a file";
  o.filetypes = {{"CSV & Excel & Project files", {"*.csv", "*.xls", "*.xlsx", "*.rtf", "*.torvx"}},
                 {"CSV files", {"*.csv"}},
                 {"XLS files", {"*.xls"}},
                 {"XLSX files", {"*.xlsx"}},
                 {"RTF files", {"*.rtf"}},
                 {"Torvenix Projects", {"*.torvx"}},
                 {"All files", {"*.*"}}};
  o.parent = window_.path();
  const auto chosen = tk::dialogs().open_file(o);
  const PathCheck check = chosen ? check_path(*chosen) : PathCheck{};
  if (!check.checked()) module_log<"gui">()->warn("select_file: '{}' cannot be checked: {}", *chosen, check.error);
  if (!chosen || chosen->empty() || !check.exists) {
    module_log<"gui">()->info("select_file: no file selected or file does not exist");
    return;
  }
  module_log<"gui">()->info("select_file: user selected '{}'", *chosen);
  if (chosen->ends_with(PROJECT_EXTENSION)) {
    module_log<"gui">()->info("select_file: detected project file — delegating to load_project");
    load_project(*chosen);
    return;
  }
  if (!confirm_discard_changes()) return;
  open_data_path(*chosen);
}

void KestrovaGUI::open_data_path(const std::string& path) {
  // Kept from the first of reads started one after another: that is what the window showed.
  if (!before_read_)
    before_read_ = ShownBeforeRead{session_.shown(), welcome_ != nullptr, top_bar_->file_path_entry.cget_str("-text")};
  session_.open_data_file(path);
  top_bar_->file_path_entry.configure({{"-text", path}});
  cleanup_welcome_screen();
  show_work_bars();
  update_title();
  tk::Interp::get().update_idletasks();
  load_data();
}

void KestrovaGUI::show_work_bars() {
  if (top_bar_->frame.winfo_manager().empty()) {
    top_bar_->frame.pack({{"-side", "top"}, {"-fill", "x"}});
    navigation_frame_->pack({{"-side", "top"}, {"-fill", "x"}, {"-after", top_bar_->frame.path()}});
  }
}

void KestrovaGUI::load_data() {
  if (!session_.file_path()) return;
  const std::string path = *session_.file_path();
  module_log<"gui">()->info("load_data: loading file '{}'", path);
  enable_progress_bar("Reading file...");
  progressbar_->indeterminate(12);
  const std::uint64_t gen = session_.next_generation();
  reading_ = true;
  jobs_->start("load_data", {},
               load_job(path, [this, gen](LoadOutcome outcome) { on_load_done(gen, std::move(outcome)); }));
}

void KestrovaGUI::on_load_done(std::uint64_t gen, LoadOutcome outcome) {
  if (!session_.is_current(gen)) {
    // A later read was started meanwhile; it owns the bar and decides what is shown.
    module_log<"gui">()->info("load_data: outcome of an earlier read dropped");
    return;
  }
  reading_ = false;
  progressbar_->determinate();
  const std::string path = session_.file_path().value_or("");
  if (!outcome.ok) {
    restore_after_failed_read();
    disable_progress_bar();
    show_message("ERROR", tr("dialog_load_data"), tr("msg_data_load_single", {{"emessage", outcome.error}}));
    return;
  }
  if (outcome.data.variables.empty()) {
    module_log<"gui">()->warn("load_data: no variables could be loaded from '{}'", path);
    restore_after_failed_read();
    enable_progress_bar("No data!");
    show_message("ERROR", tr("dialog_load_data"), no_data_text(outcome.data));
    return;
  }
  module_log<"gui">()->info("load_data: loaded {} variables from '{}'", outcome.data.variables.size(), path);
  before_read_.reset();
  GUISettings::add_recent_file(path);
  session_.take_variables(std::move(outcome.data.variables));
  disable_progress_bar();
  if (!outcome.data.problems.empty()) {
    const std::string text = load_problems_text(outcome.data.problems);
    module_log<"gui">()->warn("load_data: {} variable(s) had load problems:\n{}", outcome.data.problems.size(), text);
    show_message("ERROR", tr("dialog_load_data"), tr("msg_data_load_problems", {{"log_text", text}}));
  }
  for (const std::string& notice : load_notices(outcome.notes)) show_message("WARNING", tr("dialog_load_data"), notice);
  if (loading_) {
    // A descriptives run over the previous variables is still going; its hand-offs no longer
    // count, and the new variables get a run of their own.
    end_desc_run();
  }
  // The search and the filters were the old file's: with them, the new file could seem to hold
  // no variables.
  for (auto& t : tabs_)
    if (t) t->clear_search();
  // The statistics tabs are emptied and hold the new data's lists from here on.
  if (auto* q = tab(NavOption::QSTAT)) {
    q->update_variables(session_.variables());
    lend_result_list(NavOption::QSTAT);
  }
  if (auto* c = tab(NavOption::CSTAT)) {
    c->refresh_stats(session_.cstats());
    c->update_variables(session_.variables());
    lend_result_list(NavOption::CSTAT);
  }
  if (!navigation_is_on_) enable_navigation();
  switch_to_descriptives();
}

void KestrovaGUI::restore_after_failed_read() {
  if (!before_read_) return;
  const ShownBeforeRead b = std::move(*before_read_);
  before_read_.reset();
  module_log<"gui">()->info("load_data: the previous title, path and files stay");
  session_.restore(b.session);
  top_bar_->file_path_entry.configure({{"-text", b.path_label}});
  update_title();
  if (b.welcome && !navigation_is_on_) {
    top_bar_->frame.pack_forget();
    navigation_frame_->pack_forget();
    intro_build();
  }
}

void KestrovaGUI::open_help() {
  // Without a server of our own a message says so: the configured port may belong to another
  // program, whose pages must never pass for the guide.
  const int port = running_docs_port();
  if (port <= 0) {
    show_message("WARNING", tr("btn_help"), tr("msg_docs_unavailable"));
    return;
  }
  const std::string url = docs_help_url(port, get_language());
  module_log<"gui">()->info("open_help: {}", url);
  // An opener that finds no browser says so only when it ends, many seconds later: until then
  // the user sees that the guide is on its way, and where it is.
  open_in_browser(url, show_message(ShownMessage{"INFO", tr("btn_help"), tr("msg_opening_guide"), url}));
}

void KestrovaGUI::open_in_browser(const std::string& url_or_path) { open_in_browser(url_or_path, nullptr); }

void KestrovaGUI::open_in_browser(const std::string& url_or_path, const std::shared_ptr<CustomMessageWindow>& notice) {
  std::weak_ptr<bool> weak = alive_;
  // The failure names the address or path, to be copied and opened another way.
  auto show_failure = [this, weak, url_or_path, notice](const std::string& error) {
    if (weak.lock())
      show_message(ShownMessage{"ERROR", tr("msg_error"), tr("msg_browser_failed", {{"error", error}}), url_or_path},
                   notice);
  };
  // An opener that starts and then finds no browser (xdg-open's status 4) says so only when it
  // ends, on the thread that waits for it.
  auto ended = [tk_thread = tk::Interp::get().dispatcher(), token = window_.token(), show_failure](
                   const std::string& error) { tk_thread.post(token, [show_failure, error] { show_failure(error); }); };
  if (const OpenResult r = open_url(url_or_path, ended); !r.ok) show_failure(r.error);
}

void KestrovaGUI::open_settings() {
  if (settings_win_ && settings_win_->exists()) {
    settings_win_->window->lift();
    settings_win_->window->focus_force();
    return;
  }
  settings_reopen_id_ = 0;
  std::weak_ptr<bool> weak = alive_;
  SettingsHost host;
  host.main_window = window_;
  host.style = style_.get();
  host.refresh_language = [this, weak] {
    if (weak.lock()) refresh_language();
  };
  host.cancel_reopen = [this, weak] {
    if (!weak.lock()) return;
    if (settings_reopen_id_) tk::Interp::get().after_cancel(settings_reopen_id_);
    settings_reopen_id_ = 0;
  };
  host.forget = [this, weak](const SettingsDialog* d) {
    if (weak.lock() && settings_win_.get() == d) settings_win_.reset();
  };
  host.rebind_tab_wheel = [this, weak] {
    if (weak.lock() && navigation_is_on_) rewire_wheel(navbar_);
  };
  module_log<"gui">()->info("open_settings: opening the settings dialog");
  settings_win_ = SettingsDialog::open(std::move(host));
}

void KestrovaGUI::reopen_settings_later() {
  if (!settings_win_) return;
  settings_win_->dismiss();
  settings_win_.reset();
  if (settings_reopen_id_) tk::Interp::get().after_cancel(settings_reopen_id_);
  std::weak_ptr<bool> weak = alive_;
  settings_reopen_id_ = tk::Interp::get().after(120, [this, weak] {
    if (!weak.lock()) return;
    settings_reopen_id_ = 0;
    open_settings();
  });
}

// --- Progress bar ----------------------------------------------------------------------------

void KestrovaGUI::enable_progress_bar(const std::string& label) { progressbar_->enable(label); }

void KestrovaGUI::disable_progress_bar() { progressbar_->disable(); }

void KestrovaGUI::update_progress_bar() { jobs_->poll(); }

// --- Descriptives run ------------------------------------------------------------------------

void KestrovaGUI::set_actions_enabled(bool on) {
  // A save or an open keeps them off until it ends, whatever else ends meanwhile.
  const Obj state = on && !project_job_ ? "!disabled" : "disabled";
  top_bar_->save_button.cmd("state", state);
  top_bar_->open_file_button.cmd("state", state);
  for (auto& b : nav_buttons_)
    if (b && b->exists()) b->cmd("state", state);
}

void KestrovaGUI::start_descriptives() {
  loading_ = NavOption::DESC;
  const std::uint64_t run = session_.begin_descriptives();
  const std::uint64_t gen = session_.generation();
  set_actions_enabled(false);
  JobBar bar;
  bar.bar = &*progressbar_;
  bar.label = "Loading file";
  bar.maximum = static_cast<double>(session_.variables().size());
  // The poll rebuilds the Data Summary when a settings change destroyed it during the run.
  bar.each_poll = [this] {
    if (loading_ == NavOption::DESC && !tab(NavOption::DESC)) render_desc_widgets();
  };
  bar.on_poll_error = [this](const std::string&) {
    show_message("ERROR", tr("dialog_progress_bar"),
                 "An error appeared while loading!\nIt is possible that some variables were not properly loaded.");
  };
  bar.stop_at_end = false;
  render_desc_widgets();
  const double h = desc_figure_height(window_.winfo_height(), top_bar_->frame.winfo_height());

  // Hand-offs run through the job host, so none reaches a window that is gone.
  DescriptivesHandlers handlers;
  handlers.deliver = [this, gen, run](std::shared_ptr<Statvar> v) {
    if (session_.descriptives_current(run) && session_.is_current(gen)) on_desc_delivered(gen, std::move(v));
  };
  handlers.finish = [this, gen, run](std::vector<std::string> failed) {
    if (session_.descriptives_current(run)) on_desc_finished(gen, failed);
  };
  handlers.crashed = [this, gen, run](std::string err) {
    if (session_.descriptives_current(run)) on_desc_crashed(gen, err);
  };
  desc_job_ = jobs_->start("update_content_frame[DESC]", std::move(bar),
                           descriptives_job(session_.variables(), h, opts_.draw_desc_plot, std::move(handlers)));
}

void KestrovaGUI::on_desc_delivered(std::uint64_t, std::shared_ptr<Statvar> var) {
  session_.add_described(std::move(var));
  if (auto* t = tab(NavOption::DESC)) t->update_vars(session_.desc_vars());
}

void KestrovaGUI::end_desc_run() {
  loading_.reset();
  session_.end_descriptives();
  // A run whose hand-offs no longer count need not go on.
  if (desc_job_) desc_job_->cancel.store(true);
  desc_job_.reset();
  jobs_->stop_poll();
  set_actions_enabled(true);
  disable_progress_bar();
}

void KestrovaGUI::on_desc_finished(std::uint64_t gen, const std::vector<std::string>& failed) {
  end_desc_run();
  if (!session_.is_current(gen)) return;
  if (session_.descriptives_generated()) update_title();
  module_log<"gui">()->info("update_content_frame[DESC]: done — {} ok, {} errored",
                            session_.desc_vars().size() - failed.size(), failed.size());
  if (!failed.empty()) {
    const std::string names = failed_names_text(failed);
    module_log<"gui">()->warn("update_content_frame[DESC]: errored variables: {}", names);
    show_message("ERROR", tr("msg_var_loading"), tr("msg_var_loading_error", {{"errors", names}}));
  }
}

void KestrovaGUI::on_desc_crashed(std::uint64_t, const std::string& error) {
  end_desc_run();
  show_message("ERROR", tr("msg_data_summary_error"), tr("msg_data_summary_unexpected", {{"err", error}}));
}

}  // namespace tvx::gui

namespace tvx::gui {

void KestrovaGUI::intro_build() {
  WelcomeActions a;
  std::weak_ptr<bool> weak = alive_;
  // The buttons live in the toolkit, which may outlast this window; they reach it only while it
  // stands.
  a.open_file = [this, weak] {
    if (weak.lock()) select_file();
  };
  a.settings = [this, weak] {
    if (weak.lock()) open_settings();
  };
  a.help = [this, weak] {
    if (weak.lock()) open_help();
  };
  a.open_recent = [this, weak](const std::string& path) {
    if (!weak.lock()) return;
    const PathCheck check = check_path(path);
    if (!check.checked())
      module_log<"gui">()->warn("_on_recent_open_path: '{}' cannot be checked: {}", path, check.error);
    if (!check.exists) return;
    // The press runs inside a binding of the row that the teardown destroys: open after it.
    tk::Interp::get().after_idle([this, weak, path] {
      if (!weak.lock() || project_job_) return;
      if (path.ends_with(PROJECT_EXTENSION)) {
        load_project(path);
        return;
      }
      if (!confirm_discard_changes()) return;
      open_data_path(path);
    });
  };
  welcome_ = std::make_unique<WelcomeScreen>(window_, GUISettings::recent_files(), opts_.splash_path, std::move(a));
}

void KestrovaGUI::cleanup_welcome_screen() {
  if (!welcome_) return;
  try {
    welcome_->destroy();
  } catch (...) {
  }
  welcome_.reset();
}

}  // namespace tvx::gui
