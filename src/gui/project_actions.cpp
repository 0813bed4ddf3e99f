// Saving and opening projects from the main window. The file format is the analysis layer's
// (project_state.h) and the worker's part is workspace/project_job.h; this file only gathers the
// window's state for it, shows the progress and puts a read state in place.
#include <filesystem>
#include <tuple>
#include <utility>

#include "analysis/project_state.h"
#include "core/global_settings.h"
#include "core/i18n.h"
#include "core/log.h"
#include "gui/main_window.h"
#include "tk/dialogs.h"
#include "tk/interp.h"
#include "workspace/multiple_comparisons_model.h"
#include "workspace/tab_state_plain.h"

namespace tvx::gui {

namespace {

auto& project_logger() {
  static auto l = get_logger("gui");
  return l;
}

const char* py_bool(bool b) { return b ? "True" : "False"; }

}  // namespace

JobBar KestrovaGUI::project_bar(const std::string& label) {
  JobBar bar;
  bar.bar = &*progressbar_;
  bar.label = label;
  bar.maximum = kProjectJobSteps;
  // The bar ends when the outcome is in place (end_project_job), not when the worker returns.
  bar.stop_at_end = false;
  return bar;
}

nlohmann::json KestrovaGUI::collect_tab_state(NavOption nav, const nlohmann::json& stored, const char* caller) {
  nlohmann::json state = stored;
  if (auto* t = tab(nav)) {
    try {
      state = t->get_state();
    } catch (const std::exception& e) {
      project_logger()->debug("{}: falling back to stored state: {}", caller, e.what());
    }
  }
  return state;
}

nlohmann::json KestrovaGUI::collect_mcorr_state() {
  // The family as the tab shows it over the results a save writes, shown lately or not.
  follow_results_in_family();
  session_.keep_mcorr_state(collect_tab_state(NavOption::MCORR, session_.mcorr_state(), "_collect_mcorr_state"));
  return session_.mcorr_state().is_object() ? session_.mcorr_state() : nlohmann::json::object();
}

nlohmann::json KestrovaGUI::collect_pcomb_state() {
  session_.keep_pcomb_state(collect_tab_state(NavOption::PCOMB, session_.pcomb_state(), "_collect_pcomb_state"));
  return session_.pcomb_state().is_object() ? session_.pcomb_state() : nlohmann::json::object();
}

void KestrovaGUI::save_project(const std::optional<std::string>& default_path) {
  if (project_job_) {
    project_logger()->info("save_project: a project is being saved or opened; not saving now");
    return;
  }
  if (session_.variables().empty()) {
    project_logger()->info("save_project: no variables are loaded; nothing to save");
    return;
  }
  if (descriptives_running()) {
    project_logger()->info("save_project: the descriptives are still being generated; not saving now");
    return;
  }
  std::string path;
  if (default_path && !default_path->empty()) {
    path = *default_path;
  } else {
    tk::FileDialogOptions o;
    o.title = "Save Project As";
    o.default_extension = std::string(PROJECT_EXTENSION);
    o.filetypes = {{"Torvenix Projects", {"*.torvx"}}};
    o.parent = window_.path();
    const auto chosen = tk::dialogs().save_file(o);
    if (!chosen || chosen->empty()) {
      project_logger()->info("save_project: user cancelled save dialog");
      return;
    }
    path = *chosen;
  }
  project_logger()->info("save_project: saving project to '{}'", path);
  std::shared_ptr<const ProjectState> snapshot;
  try {
    // The results as the tabs hold them: a result removed in a tab's view is not saved. The
    // copy is what gets written, whatever the user changes while the worker writes it.
    snapshot = std::make_shared<const ProjectState>(project_snapshot(
        session_.project_state(tab_state_to_plain(collect_mcorr_state()), tab_state_to_plain(collect_pcomb_state()))));
  } catch (const std::exception& e) {
    on_project_saved(path, session_.revision(), ProjectSaveOutcome{false, false, e.what()});
    return;
  }
  const std::uint64_t revision = session_.revision();
  project_job_ = jobs_->start("save_project", project_bar(tr("progress_saving_project")),
                              save_project_job(path, std::move(snapshot), opts_.save_project_file,
                                               [this, path, revision](ProjectSaveOutcome outcome) {
                                                 on_project_saved(path, revision, outcome);
                                               }));
  project_bar_ticket_ = progressbar_->ticket();
  // Saving goes on while the user works; only another save or an open waits for it.
  top_bar_->save_button.cmd("state", "disabled");
  top_bar_->open_file_button.cmd("state", "disabled");
}

void KestrovaGUI::on_project_saved(const std::string& path, std::uint64_t revision, const ProjectSaveOutcome& outcome) {
  end_project_job();
  if (outcome.stopped) return;
  if (!outcome.ok) {
    project_logger()->error("save_project: failed to save project to '{}': {}", path, outcome.error);
    tk::dialogs().message(tk::MessageKind::error, "Error Saving Project", outcome.error, window_.path());
  } else {
    session_.saved_as(path, revision);
    update_title();
    // Save As names another file: the label shows the file the work is in now.
    top_bar_->file_path_entry.configure({{"-text", path}});
    project_logger()->info("save_project: project saved successfully to '{}'", path);
    tk::dialogs().message(tk::MessageKind::info, tr("msg_project_saved"),
                          tr("msg_project_saved_path", {{"path", path}}), window_.path());
  }
  if (close_after_project_job_) {
    close_after_project_job_ = false;
    request_close();
  }
}

void KestrovaGUI::end_project_job() {
  project_job_.reset();
  // The bar is the job's until its outcome is in place (the worker leaves its last step to here),
  // unless another task has taken it meanwhile.
  jobs_->stop_poll();
  if (progressbar_->ticket() == project_bar_ticket_) disable_progress_bar();
  set_actions_enabled(!descriptives_running());
}

void KestrovaGUI::load_project(const std::optional<std::string>& default_path) {
  if (project_job_) {
    project_logger()->info("load_project: a project is being saved or opened; not opening now");
    return;
  }
  std::string path = default_path.value_or("");
  if (path.empty()) {
    tk::FileDialogOptions o;
    o.title = "Open Project";
    o.filetypes = {{"Torvenix Projects", {"*.torvx"}}};
    o.parent = window_.path();
    path = tk::dialogs().open_file(o).value_or("");
  }
  std::error_code ec;
  if (path.empty() || !std::filesystem::exists(path, ec)) {
    project_logger()->info("load_project: no path selected or file does not exist ('{}')", path);
    return;
  }
  if (!confirm_discard_changes()) return;
  project_logger()->info("load_project: loading project from '{}'", path);

  // The whole file is read and checked on the worker before the window changes, so a damaged
  // project leaves the open one, its title and path, and the welcome screen as they were. The
  // bar shows over the welcome screen while it reads, and goes again if the file is refused.
  const bool bar_was_hidden = navigation_frame_->winfo_manager().empty();
  if (bar_was_hidden) {
    navigation_frame_->pack({{"-side", "top"}, {"-fill", "x"}});
    tk::Interp::get().cmd("raise", navigation_frame_->path());
  }
  project_job_ = jobs_->start(
      "load_project", project_bar(tr("progress_opening_project")),
      open_project_job(path, opts_.open_project_file, [this, path, bar_was_hidden](ProjectOpenOutcome outcome) {
        on_project_opened(path, bar_was_hidden, std::move(outcome));
      }));
  project_bar_ticket_ = progressbar_->ticket();
  // What is open now is about to be replaced: nothing of it changes meanwhile.
  set_actions_enabled(false);
}

void KestrovaGUI::on_project_opened(const std::string& path, bool bar_was_hidden, ProjectOpenOutcome outcome) {
  end_project_job();
  if (!outcome.ok) {
    if (bar_was_hidden && top_bar_->frame.winfo_manager().empty()) navigation_frame_->pack_forget();
    if (!outcome.stopped) {
      project_logger()->error("load_project: failed to load project from '{}': {}", path, outcome.error);
      tk::dialogs().message(tk::MessageKind::error, "Error Loading Project", outcome.error, window_.path());
    }
  } else {
    const std::vector<std::string> warnings = outcome.project.state.warnings;
    put_opened_project(path, std::move(outcome.project));
    // What the open set aside is said once, naming each part; the rest of the project stands.
    if (!warnings.empty()) {
      std::string list;
      for (const std::string& w : warnings) {
        project_logger()->warn("load_project: {}", w);
        list += (list.empty() ? "• " : "\n• ") + w;
      }
      tk::dialogs().message(tk::MessageKind::warning, tr("msg_project_warnings_title"),
                            tr("msg_project_warnings", {{"warnings", list}}), window_.path());
    }
  }
  if (close_after_project_job_) {
    close_after_project_job_ = false;
    request_close();
  }
}

void KestrovaGUI::put_opened_project(const std::string& path, OpenedProject loaded) {
  // Only a file that opened joins the recent files: a damaged one would push real ones out.
  GUISettings::add_recent_file(path);

  // Whatever ran over the previous data (a file read, the descriptives, a statistics run)
  // delivers nothing from here on.
  session_.next_generation();
  reading_ = false;
  before_read_.reset();
  if (loading_) end_desc_run();

  // The project that was open goes on a worker: its release would hold up the window.
  session_.release_data_on_worker();
  session_.take_project(path, std::move(loaded.state), std::move(loaded.mcorr_state), std::move(loaded.pcomb_state));
  // A tick of a result the project does not hold is dropped now, as it would be within the
  // session: the warning said the family is corrected without it.
  session_.keep_mcorr_state(
      MultipleComparisonsModel::state_over(session_.mcorr_state(), session_.qstats(), session_.cstats()));
  update_title();
  cleanup_welcome_screen();
  show_work_bars();
  top_bar_->file_path_entry.configure({{"-text", path}});
  tk::Interp::get().update_idletasks();

  loading_.reset();
  project_logger()->info(
      "load_project: state loaded — {} variables, {} qstats, {} cstats (gen_desc={} gen_qstat={} gen_cstat={})",
      session_.variables().size(), session_.qstats().size(), session_.cstats().size(),
      py_bool(session_.generated_descriptive()), py_bool(session_.generated_qstat()),
      py_bool(session_.generated_cstat()));

  enable_progress_bar("Loading Project");
  progressbar_->indeterminate(12);
  if (!navigation_is_on_) enable_navigation();

  std::weak_ptr<bool> weak = alive_;
  const std::uint64_t gen = session_.generation();
  tk::Interp::get().after(0, [this, weak, gen, path] {
    if (weak.lock() && session_.is_current(gen)) update_after_load(path);
  });
}

void KestrovaGUI::update_after_load(const std::string& path) {
  // The loaded tab states stand: the tabs are not asked for theirs before they go.
  destroy_tabs();
  // A project saved without its descriptives gets a counted run, which needs the bar back in
  // determinate mode.
  if (!session_.generated_descriptive()) progressbar_->determinate();
  switch_to_descriptives();
  std::weak_ptr<bool> weak = alive_;
  const std::uint64_t gen = session_.generation();
  tk::Interp::get().after(1000, [this, weak, gen] {
    if (!weak.lock() || !session_.is_current(gen)) return;
    // A descriptives run started for a project saved without them owns the bar until it ends.
    if (loading_ != NavOption::DESC) disable_progress_bar();
  });
  project_logger()->info("load_project: UI update complete for '{}'", path);
}

}  // namespace tvx::gui
