#pragma once
// The main window: holds the open data, owns the top bar, the navigation bar with the shared
// progress bar, the five work tabs and the welcome screen, and keeps the title and the
// modified mark.
//
// Everything here runs on the Tk thread. The session (workspace/session.h) holds what is open;
// the window shows it. Workers (reading a file, the descriptives run) run as background jobs of
// the window's JobHost and post their outcome back; each hand-off carries the data generation it
// was started on, and one from an older generation delivers nothing.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/plain_value.h"
#include "gui/job_host.h"
#include "gui/progress.h"
#include "gui/tab_host.h"
#include "gui/top_bar.h"
#include "gui/welcome_screen.h"
#include "tk/widgets.h"
#include "workspace/descriptives_run.h"
#include "workspace/project_job.h"
#include "workspace/session.h"

namespace tvx::gui {

class CustomBatchRunner;
class CustomMessageWindow;
class QuickRunRunner;
class PellorStyle;
class SettingsDialog;

inline constexpr const char* PROJECT_EXTENSION = ".torvx";

// A message the window showed: its type ("ERROR", "WARNING", "INFO"), title and text, and the
// address or path shown under it to be copied ("" for none).
struct ShownMessage {
  std::string type, title, text;
  std::string address{};
};

// How messages are shown. The default is the program's message window, "[{type}] {title}".
using MessageFn = std::function<void(const ShownMessage&)>;

struct MainWindowOptions {
  tk::Widget window;          // the root "." by default
  std::string splash_path;    // the welcome screen's picture; get_image_path() by default
  DescPlotFn draw_desc_plot;  // default_desc_plot() by default
  MessageFn show_message;     // see MessageFn
  bool size_window = true;    // 80 % of the screen at +0+0
  // What writes and reads project files on the worker; the program's own by default.
  ProjectSaver save_project_file;
  ProjectOpener open_project_file;
};

class KestrovaGUI {
 public:
  using Options = MainWindowOptions;

  KestrovaGUI(const std::string& version, const std::optional<std::string>& load_project_path,
              Options options = MainWindowOptions());
  ~KestrovaGUI();
  KestrovaGUI(const KestrovaGUI&) = delete;
  KestrovaGUI& operator=(const KestrovaGUI&) = delete;

  // --- Top bar and files ---------------------------------------------------------------------
  void select_file();
  void load_data();
  // Asks for a path unless one is given (the Save button and Ctrl+S give none); nothing happens
  // while no variables are loaded, a descriptives run is under way or a project is being saved
  // or opened. The project is copied as it is now and written on a worker, with its progress on
  // the shared bar; the window goes on working meanwhile.
  void save_project(const std::optional<std::string>& default_path = std::nullopt);
  // Asks for a path unless one is given (the open dialog, the recent files and the command line
  // give one). The file is read and checked whole on a worker, with its progress on the shared
  // bar, and only then replaces what is open: a file that is refused changes nothing.
  void load_project(const std::optional<std::string>& default_path = std::nullopt);
  // A project is being saved or opened.
  bool project_job_running() const { return project_job_ != nullptr; }
  void open_settings();
  void open_help();
  // Shows an address or file in the system browser; a browser that cannot be started is shown.
  void open_in_browser(const std::string& url_or_path);
  // Whether the open work may be replaced or closed: while the project is modified, asks Save,
  // Don't Save or Cancel. Save goes through save_project, waits for it while the window goes on
  // handling its events, and counts only when the project was saved.
  bool confirm_discard_changes();
  // The window's close button: asks about unsaved work, then destroys the window. While a project
  // is being saved or opened, the close waits for it to end.
  void request_close();

  // --- Navigation -----------------------------------------------------------------------------
  void enable_navigation();
  void switch_to(NavOption nav);
  void switch_to_descriptives() { switch_to(NavOption::DESC); }
  void switch_to_qstats() { switch_to(NavOption::QSTAT); }
  void switch_to_cstats() { switch_to(NavOption::CSTAT); }
  void switch_to_mcorr() { switch_to(NavOption::MCORR); }
  void switch_to_pcomb() { switch_to(NavOption::PCOMB); }
  void update_content_frame();
  // Relabels everything after the settings changed and rebuilds the tabs or the welcome screen.
  void refresh_language();
  // The Quick Statistics tab's hand-back after a run.
  void on_stats_updated(const ResultList& new_stats);
  // The Multiple Comparisons family after the result lists changed: the tab's, or the kept state
  // while no tab is built.
  void follow_results_in_family();
  // Marks every result computed on the variable of this name as computed on data that changed.
  void mark_results_of_changed_data(const std::string& name);

  // --- Progress bar ---------------------------------------------------------------------------
  void enable_progress_bar(const std::string& label);
  void update_progress_bar();
  void disable_progress_bar();

  // --- Title and modified mark ----------------------------------------------------------------
  void update_title();
  void mark_dirty();

  // --- State, read by tests and the later project code ----------------------------------------
  const Session& session() const { return session_; }
  const VarList& variables() const { return session_.variables(); }
  const VarList& desc_vars() const { return session_.desc_vars(); }
  // The result lists as the statistics tabs hold them (the session's own while no such tab is built).
  const ResultList& qstats() const { return session_.qstats(); }
  const ResultList& cstats() const { return session_.cstats(); }
  bool generated_descriptive() const { return session_.generated_descriptive(); }
  bool generated_qstat() const { return session_.generated_qstat(); }
  bool generated_cstat() const { return session_.generated_cstat(); }
  bool descriptives_running() const { return loading_ == NavOption::DESC; }
  bool is_dirty() const { return session_.dirty(); }
  bool navigation_is_on() const { return navigation_is_on_; }
  NavOption navbar() const { return navbar_; }
  const std::optional<std::string>& file_path() const { return session_.file_path(); }
  const std::optional<std::string>& project_path() const { return session_.project_path(); }
  // The combined figures and the two tab states as a save writes them.
  CombinedPlots& combined_plots() { return session_.combined_plots(); }
  const nlohmann::json& mcorr_state() const { return session_.mcorr_state(); }
  const nlohmann::json& pcomb_state() const { return session_.pcomb_state(); }
  std::uint64_t data_generation() const { return session_.generation(); }
  bool file_reading() const { return reading_; }
  const std::vector<ShownMessage>& messages() const { return messages_; }

  const tk::Widget& window() const { return window_; }
  const TopBar& top_bar() const { return *top_bar_; }
  const FlowBar& navigation_frame() const { return *navigation_frame_; }
  const ProgressBar& progressbar() const { return *progressbar_; }
  // The navigation button of a tab (invalid before enable_navigation).
  const tk::ttk::Button& nav_button(NavOption nav) const { return *nav_buttons_[static_cast<int>(nav)]; }
  ContentTab* tab(NavOption nav) const { return tabs_[static_cast<int>(nav)].get(); }
  WelcomeScreen* welcome() const { return welcome_.get(); }
  // The open settings dialog, or nullptr; the timer of its pending reopening, or 0.
  SettingsDialog* settings_window() const { return settings_win_.get(); }
  tk::TimerId settings_reopen_id() const { return settings_reopen_id_; }
  PellorStyle& style() const { return *style_; }

 private:
  void open_data_path(const std::string& path);
  void on_load_done(std::uint64_t generation, LoadOutcome outcome);
  void start_descriptives();
  void on_desc_delivered(std::uint64_t generation, std::shared_ptr<Statvar> var);
  void on_desc_finished(std::uint64_t generation, const std::vector<std::string>& failed);
  void on_desc_crashed(std::uint64_t generation, const std::string& error);
  void end_desc_run();
  void set_actions_enabled(bool on);
  void render_desc_widgets();
  void build_tab(NavOption nav);
  // Lends the session's result list to the statistics tab just given it (built, or emptied for
  // new data); nothing for the other tabs.
  void lend_result_list(NavOption nav);
  void destroy_tabs();
  void make_cstat_batches();
  void rewire_wheel(NavOption shown);
  void intro_build();
  void cleanup_welcome_screen();
  void show_work_bars();
  // The Multiple Comparisons or Plot Combiner state: asked from the tab when it is built (and
  // stored), else the stored one.
  nlohmann::json collect_mcorr_state();
  nlohmann::json collect_pcomb_state();
  nlohmann::json collect_tab_state(NavOption nav, const nlohmann::json& stored, const char* caller);
  void update_after_load(const std::string& path);
  void on_project_saved(const std::string& path, std::uint64_t revision, const ProjectSaveOutcome& outcome);
  void on_project_opened(const std::string& path, bool bar_was_hidden, ProjectOpenOutcome outcome);
  // The end of a save or an open: the actions come back and a close asked for meanwhile goes on.
  void end_project_job();
  // How a save or an open shows on the shared bar.
  JobBar project_bar(const std::string& label);
  void put_opened_project(const std::string& path, OpenedProject loaded);
  // Puts back what the window showed before a data file was chosen whose reading then failed.
  void restore_after_failed_read();
  void on_callback_error(const std::string& context, const std::string& message);
  void show_message(const std::string& type, const std::string& title, const std::string& text);
  // Shows the message, in place of the one `in_place` shows while that window is open; returns
  // its window (none when the options show messages).
  std::shared_ptr<CustomMessageWindow> show_message(const ShownMessage& m,
                                                    const std::shared_ptr<CustomMessageWindow>& in_place = nullptr);
  // Hands the address or path to the browser opener; a failure turns `notice` into its message.
  void open_in_browser(const std::string& url_or_path, const std::shared_ptr<CustomMessageWindow>& notice);
  // The settings dialog's part of the language refresh: it goes, and comes back 120 ms later.
  void reopen_settings_later();

  Options opts_;
  tk::Widget window_;
  std::string app_version_;

  // The data, the results, the paths, the modified mark and the data generation.
  Session session_;
  NavOption navbar_ = NavOption::DESC;
  std::optional<NavOption> loading_;
  bool navigation_is_on_ = false;
  std::shared_ptr<JobState> desc_job_;
  // The save or open under way, and whether the window was asked to close meanwhile.
  std::shared_ptr<JobState> project_job_;
  bool close_after_project_job_ = false;
  std::uint64_t project_bar_ticket_ = 0;
  int confirm_waits_ = 0;  // saves confirm_discard_changes is waiting for
  bool reading_ = false;
  // What the window showed before the file being read was chosen.
  struct ShownBeforeRead {
    Session::Shown session;
    bool welcome = false;
    std::string path_label;
  };
  std::optional<ShownBeforeRead> before_read_;

  std::unique_ptr<PellorStyle> style_;
  std::unique_ptr<TopBar> top_bar_;
  std::optional<FlowBar> navigation_frame_;
  std::optional<ProgressBar> progressbar_;
  std::array<std::optional<tk::ttk::Button>, 5> nav_buttons_;
  // The Variable Test batches outlive the Custom Statistics tab (a rebuild goes on under them);
  // while no such tab is built, the keeper adds their results to the project's list. Before the
  // tabs, which detach from the runner when they go.
  class CstatsKeeper;
  std::unique_ptr<CstatsKeeper> cstats_keeper_;
  std::unique_ptr<CustomBatchRunner> cstat_batches_;
  // The same for the Quick Statistics runs: the keeper makes a run's results the project's list.
  class QstatsKeeper;
  std::unique_ptr<QstatsKeeper> qstats_keeper_;
  std::unique_ptr<QuickRunRunner> quick_runs_;
  std::array<std::unique_ptr<ContentTab>, 5> tabs_;
  std::unique_ptr<WelcomeScreen> welcome_;
  std::shared_ptr<SettingsDialog> settings_win_;
  tk::TimerId settings_reopen_id_ = 0;

  std::vector<ShownMessage> messages_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  // The window's background jobs (reading a file, the descriptives run) and their poll; last, so
  // its hand-offs stop before anything else of the window goes.
  std::unique_ptr<JobHost> jobs_;
};

}  // namespace tvx::gui
