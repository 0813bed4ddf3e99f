/*
 * Works through a list of variables on the calling thread and reports back by posting closures.
 * Each variable is described, drawn if that succeeded, counted as one step and delivered, in that
 * order. The run closes with the failed names or with an error message, and a cancelled run posts
 * neither.
 */
#include "workspace/descriptives_run.h"

#include "core/log.h"

namespace tvx::gui {

DescPlotFn default_desc_plot() {
  return [](Statvar& var, double height, double aspect_ratio) { var.draw_desc_plot(height, aspect_ratio); };
}

void run_descriptives(const std::vector<std::shared_ptr<Statvar>>& vars, double fig_height, const DescPlotFn& draw,
                      const std::shared_ptr<StepQueue>& steps, const PostFn& post, const DescriptivesHandlers& handlers,
                      const std::function<bool()>& cancelled) {
  std::vector<std::string> failed;
  try {
    module_log<"gui">()->info("update_content_frame[DESC]: starting descriptives for {} variables", vars.size());
    for (const auto& var : vars) {
      // Asked only between variables, so one already begun is still counted and delivered unless
      // it throws.
      if (cancelled && cancelled()) {
        module_log<"gui">()->info("update_content_frame[DESC]: run cancelled");
        return;
      }
      if (var->generate_descriptives()) {
        if (draw) draw(*var, fig_height, kFigureAspectRatio);
      } else {
        module_log<"gui">()->warn("update_content_frame[DESC]: generate_descriptives failed for '{}'", var->name);
        failed.push_back(var->name);
      }
      steps->put(1);
      // The closure holds its own copies of the handler and the pointer, so it can run after this
      // iteration has ended.
      post([deliver = handlers.deliver, var] { deliver(var); });
    }
  } catch (const std::exception& e) {
    module_log<"gui">()->error("update_content_frame[DESC]: worker crashed: {}", e.what());
    post([crashed = handlers.crashed, msg = std::string(e.what())] { crashed(msg); });
    return;
  } catch (...) {
    module_log<"gui">()->error("update_content_frame[DESC]: worker crashed: unknown error");
    post([crashed = handlers.crashed] { crashed("unknown error"); });
    return;
  }
  post([finish = handlers.finish, failed = std::move(failed)] { finish(failed); });
}

JobBody descriptives_job(std::vector<std::shared_ptr<Statvar>> vars, double fig_height, DescPlotFn draw,
                         DescriptivesHandlers handlers) {
  // The body owns the variables and handlers, because run_descriptives takes them by reference.
  return [vars = std::move(vars), fig_height, draw = std::move(draw),
          handlers = std::move(handlers)](const JobContext& job) {
    run_descriptives(vars, fig_height, draw, job.steps(), job.post_fn(), handlers, [&job] { return job.cancelled(); });
  };
}

std::string failed_names_text(const std::vector<std::string>& failed) {
  std::string text;
  // The break goes before every name but the first: a and b give "a\nb", and an empty list gives
  // "".
  for (std::size_t i = 0; i < failed.size(); ++i) text += (i ? "\n" : "") + failed[i];
  return text;
}

}  // namespace tvx::gui
