#pragma once
// The descriptives run: on a worker, every variable in column order gets its type, its
// descriptives and its figure, and is handed to the Tk thread the moment it is finished.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analysis/statvar.h"
#include "workspace/background_job.h"
#include "workspace/load_worker.h"
#include "workspace/progress_steps.h"

namespace tvx::gui {

// Builds a variable's figure of the given height and aspect ratio (width = height / aspect).
using DescPlotFn = std::function<void(Statvar& var, double height, double aspect_ratio)>;

// The figure step of the run: the variable's default figure (Statvar::draw_desc_plot).
DescPlotFn default_desc_plot();

struct DescriptivesHandlers {
  std::function<void(std::shared_ptr<Statvar>)> deliver;        // one finished variable
  std::function<void(std::vector<std::string> failed)> finish;  // after the last delivery
  std::function<void(std::string error)> crashed;               // instead of finish
};

// Runs over `vars` on the calling thread: puts 1 on `steps` per variable and posts a delivery,
// then the finish step (with the names of the variables whose values were all missing), or the
// error step when a variable throws (the run stops there). Every handler runs through `post`.
// Once `cancelled` answers true the run stops before its next variable and posts nothing more.
void run_descriptives(const std::vector<std::shared_ptr<Statvar>>& vars, double fig_height, const DescPlotFn& draw,
                      const std::shared_ptr<StepQueue>& steps, const PostFn& post, const DescriptivesHandlers& handlers,
                      const std::function<bool()>& cancelled = {});

// The run as the body of a background job: its steps are the job's, its handlers run through the
// job's hand-off, and cancelling the job stops the run.
JobBody descriptives_job(std::vector<std::shared_ptr<Statvar>> vars, double fig_height, DescPlotFn draw,
                         DescriptivesHandlers handlers);

// "There was a problem loading these variables:\n{errors}" takes the names one per line.
std::string failed_names_text(const std::vector<std::string>& failed);

}  // namespace tvx::gui
