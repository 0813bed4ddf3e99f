#include "workspace/project_job.h"

#include "workspace/multiple_comparisons_model.h"

#include <algorithm>
#include <cmath>

#include "core/gzip_file.h"
#include "core/log.h"
#include "workspace/tab_state_plain.h"

namespace tvx::gui {

namespace {

// The worker counts every step but the last: the Tk thread ends the bar when it has taken the
// outcome, so the bar never shows a finished save or open whose outcome is not in place yet.
constexpr int kWorkerSteps = kProjectJobSteps - 1;

// Turns the file work's share done into steps on the job's count, and stops it between two of
// its pieces once the job is cancelled (a save stopped so leaves the old file).
ProjectProgress counted_progress(const JobContext& job, int& counted) {
  return [&job, &counted](double done) {
    job.stop_if_cancelled();
    const int now = std::clamp(static_cast<int>(std::floor(done * kProjectJobSteps)), 0, kWorkerSteps);
    if (now > counted) {
      job.step(now - counted);
      counted = now;
    }
  };
}

}  // namespace

ProjectSaver default_project_saver() {
  return [](const std::filesystem::path& path, const ProjectState& state, const ProjectProgress& progress) {
    save_project_file(path, state, progress);
  };
}

ProjectOpener default_project_opener() {
  return [](const std::filesystem::path& path, const ProjectProgress& progress) {
    return load_project_file(path, PROJECT_MAX_PAYLOAD, progress);
  };
}

JobBody save_project_job(std::filesystem::path path, std::shared_ptr<const ProjectState> snapshot, ProjectSaver save,
                         std::function<void(ProjectSaveOutcome)> deliver) {
  return [path = std::move(path), snapshot = std::move(snapshot), save = std::move(save),
          deliver = std::move(deliver)](const JobContext& job) mutable {
    ProjectSaveOutcome out;
    int counted = 0;
    try {
      // What killed saves left behind goes before this one adds its own: in the target's folder
      // and wherever the journal names.
      remove_stale_temporary_files(path.has_parent_path() ? path.parent_path() : std::filesystem::path("."));
      remove_stale_journaled_temporary_files();
      save(path, *snapshot, counted_progress(job, counted));
      out.ok = true;
    } catch (const JobCancelled&) {
      module_log<"gui">()->info("save_project: stopped before '{}' was written; the file is as it was", path.string());
      out.stopped = true;
    } catch (const std::exception& e) {
      out.error = e.what();
    } catch (...) {
      out.error = "unknown error";
    }
    if (counted < kWorkerSteps) job.step(kWorkerSteps - counted);
    // The copies are many small allocations: they go here, not on the Tk thread.
    snapshot.reset();
    job.post([deliver, out] { deliver(out); });
  };
}

JobBody open_project_job(std::filesystem::path path, ProjectOpener open,
                         std::function<void(ProjectOpenOutcome)> deliver) {
  return [path = std::move(path), open = std::move(open), deliver = std::move(deliver)](const JobContext& job) {
    auto out = std::make_shared<ProjectOpenOutcome>();
    int counted = 0;
    try {
      out->project.state = open(path, counted_progress(job, counted));
      out->project.mcorr_state = tab_state_from_plain(out->project.state.mcorr_state, "mcorr_state");
      for (std::string& w : MultipleComparisonsModel::state_problems(
               out->project.mcorr_state, out->project.state.qstats, out->project.state.cstats))
        out->project.state.warnings.push_back(std::move(w));
      out->project.pcomb_state = tab_state_from_plain(out->project.state.pcomb_state, "pcomb_state");
      out->ok = true;
    } catch (const JobCancelled&) {
      out->stopped = true;
    } catch (const std::exception& e) {
      out->error = e.what();
    } catch (...) {
      out->error = "unknown error";
    }
    if (!out->ok) out->project = {};
    if (counted < kWorkerSteps) job.step(kWorkerSteps - counted);
    job.post([deliver, out] { deliver(std::move(*out)); });
  };
}

}  // namespace tvx::gui
