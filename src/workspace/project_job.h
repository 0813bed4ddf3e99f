#pragma once
// Saving and opening a project as background jobs: the file work of project_state.h on a worker,
// its progress counted in steps for the shared bar, its outcome handed back to the Tk thread.
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "analysis/project_state.h"
#include "workspace/background_job.h"

namespace tvx::gui {

// The steps a save or an open counts from start to end (the bar's maximum). The worker counts all
// but the last, whatever the outcome; the Tk thread ends the bar when it has taken the outcome.
inline constexpr int kProjectJobSteps = 1000;

// What writes and reads the file (save_project_file, load_project_file by default; tests wrap
// them). They run on the worker and tell their progress as they go.
using ProjectSaver = std::function<void(const std::filesystem::path&, const ProjectState&, const ProjectProgress&)>;
using ProjectOpener = std::function<ProjectState(const std::filesystem::path&, const ProjectProgress&)>;
ProjectSaver default_project_saver();
ProjectOpener default_project_opener();

// How a save ended: written, stopped (the program is closing) or failed with its message.
struct ProjectSaveOutcome {
  bool ok = false;
  bool stopped = false;
  std::string error;
};

// A project read and checked whole, the two tab states already in the form their tabs take.
struct OpenedProject {
  ProjectState state;
  nlohmann::json mcorr_state, pcomb_state;
};

struct ProjectOpenOutcome {
  bool ok = false;
  bool stopped = false;
  std::string error;
  OpenedProject project;
};

// Writes `snapshot` (project_snapshot: nothing in it is shared with the window) to `path`. The
// outcome always comes, also when the job is cancelled; the snapshot goes with the worker.
JobBody save_project_job(std::filesystem::path path, std::shared_ptr<const ProjectState> snapshot, ProjectSaver save,
                         std::function<void(ProjectSaveOutcome)> deliver);
// Reads `path` whole and converts the tab states; a file that is refused anywhere comes back as
// !ok with its message and nothing of it.
JobBody open_project_job(std::filesystem::path path, ProjectOpener open,
                         std::function<void(ProjectOpenOutcome)> deliver);

}  // namespace tvx::gui
