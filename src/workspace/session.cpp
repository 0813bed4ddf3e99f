#include "workspace/session.h"

#include "workspace/background_job.h"

namespace tvx::gui {

void Session::open_data_file(const std::string& path) {
  file_path = path;
  project_path.reset();
  dirty = false;
  data_open = true;
}

void Session::take_variables(VarList vars) {
  variables = std::move(vars);
  generated_descriptive = generated_qstat = generated_cstat = false;
  qstats = {};
  cstats = {};
}

void Session::take_project(const std::string& path, ProjectState s, nlohmann::json mcorr, nlohmann::json pcomb) {
  file_path = path;
  project_path = path;
  data_open = true;
  dirty = false;
  variables = std::move(s.variables);
  desc_vars = std::move(s.desc_vars);
  qstats = std::move(s.qstats);
  cstats = std::move(s.cstats);
  generated_descriptive = s.gen_desc;
  generated_qstat = s.gen_qstat;
  generated_cstat = s.gen_cstat;
  mcorr_state = std::move(mcorr);
  combined_plots = std::move(s.combined_plots);
  pcomb_state = std::move(pcomb);
}

ProjectState Session::project_state(ResultList live_qstats, ResultList live_cstats, PlainMap mcorr,
                                    PlainMap pcomb) const {
  ProjectState s;
  s.variables = variables;
  s.desc_vars = desc_vars;
  s.qstats = std::move(live_qstats);
  s.cstats = std::move(live_cstats);
  s.gen_desc = generated_descriptive;
  s.gen_qstat = generated_qstat;
  s.gen_cstat = generated_cstat;
  s.mcorr_state = std::move(mcorr);
  s.combined_plots = combined_plots;
  s.pcomb_state = std::move(pcomb);
  return s;
}

void Session::release_data_on_worker() {
  auto held = std::make_shared<Session>();
  std::swap(held->variables, variables);
  std::swap(held->desc_vars, desc_vars);
  std::swap(held->qstats, qstats);
  std::swap(held->cstats, cstats);
  start_job("release the session", {}, [held](const JobContext&) mutable { held.reset(); });
}

void Session::saved_as(const std::string& path, std::uint64_t revision) {
  project_path = path;
  if (revision == revision_) dirty = false;
}

bool Session::mark_dirty() {
  ++revision_;
  const bool was = dirty;
  dirty = true;
  return !was;
}

std::uint64_t Session::begin_descriptives() {
  current_run_ = ++run_counter_;
  desc_vars = {};
  return current_run_;
}

}  // namespace tvx::gui
