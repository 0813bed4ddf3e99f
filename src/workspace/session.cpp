/*
 * Keeps the open session consistent while files, projects, results and statistics tabs come and
 * go. A result list is read through the tab it was lent to and from the session's own copy
 * otherwise, so replacing the data clears both copies and loans. Adopted results and finished
 * descriptives go through mark_dirty, whose counter shows a later save whether its snapshot is
 * still the newest state.
 */
#include "workspace/session.h"

#include "workspace/background_job.h"

namespace tvx::gui {

namespace {

const ResultList& held_list(const Session::ResultOwner& tab, const ResultList& own) {
  // An owner can be set and still answer null while its tab is not built; the session's own list
  // then counts.
  if (tab)
    if (const ResultList* held = tab()) return *held;
  return own;
}

}  // namespace

const ResultList& Session::qstats() const { return held_list(qstats_tab_, qstats_); }

const ResultList& Session::cstats() const { return held_list(cstats_tab_, cstats_); }

void Session::open_data_file(const std::string& path) {
  file_path_ = path;
  project_path_.reset();
  dirty_ = false;
  data_open_ = true;
}

void Session::restore(const Shown& shown) {
  file_path_ = shown.file_path;
  project_path_ = shown.project_path;
  dirty_ = shown.dirty;
  data_open_ = shown.data_open;
}

void Session::take_variables(VarList vars) {
  variables_ = std::move(vars);
  generated_descriptive_ = generated_qstat_ = generated_cstat_ = false;
  qstats_ = {};
  cstats_ = {};
  qstats_tab_ = nullptr;
  cstats_tab_ = nullptr;
}

void Session::take_project(const std::string& path, ProjectState s, nlohmann::json mcorr, nlohmann::json pcomb) {
  file_path_ = path;
  project_path_ = path;
  data_open_ = true;
  dirty_ = false;
  variables_ = std::move(s.variables);
  desc_vars_ = std::move(s.desc_vars);
  qstats_ = std::move(s.qstats);
  cstats_ = std::move(s.cstats);
  qstats_tab_ = nullptr;
  cstats_tab_ = nullptr;
  generated_descriptive_ = s.gen_desc;
  generated_qstat_ = s.gen_qstat;
  generated_cstat_ = s.gen_cstat;
  mcorr_state_ = std::move(mcorr);
  combined_plots_ = std::move(s.combined_plots);
  pcomb_state_ = std::move(pcomb);
}

ProjectState Session::project_state(PlainMap mcorr, PlainMap pcomb) const {
  ProjectState s;
  s.variables = variables_;
  s.desc_vars = desc_vars_;
  s.qstats = qstats();
  s.cstats = cstats();
  s.gen_desc = generated_descriptive_;
  s.gen_qstat = generated_qstat_;
  s.gen_cstat = generated_cstat_;
  s.mcorr_state = std::move(mcorr);
  s.combined_plots = combined_plots_;
  s.pcomb_state = std::move(pcomb);
  return s;
}

void Session::release_data_on_worker() {
  auto held = std::make_shared<Session>();
  // Swapping with a new session leaves these lists empty at once, before the job has run.
  std::swap(held->variables_, variables_);
  std::swap(held->desc_vars_, desc_vars_);
  std::swap(held->qstats_, qstats_);
  std::swap(held->cstats_, cstats_);
  start_job("release the session", {}, [held](const JobContext&) mutable { held.reset(); });
}

void Session::saved_as(const std::string& path, std::uint64_t revision) {
  project_path_ = path;
  // If revision 7 was saved while a change raised revision_ to 8, the path is taken over but the
  // session stays modified.
  if (revision == revision_) dirty_ = false;
}

bool Session::mark_dirty() {
  // Counted even when the session is already modified, or a save under way would miss the second
  // change.
  ++revision_;
  const bool was = dirty_;
  dirty_ = true;
  return !was;
}

void Session::lend_qstats(ResultOwner tab) { qstats_tab_ = std::move(tab); }

void Session::lend_cstats(ResultOwner tab) { cstats_tab_ = std::move(tab); }

void Session::keep_results() {
  // Copied before either owner is dropped: each list is read through its own owner.
  ResultList q = qstats(), c = cstats();
  qstats_ = std::move(q);
  cstats_ = std::move(c);
  qstats_tab_ = nullptr;
  cstats_tab_ = nullptr;
}

bool Session::adopt_qstats(ResultList results) {
  qstats_ = std::move(results);
  generated_qstat_ = true;
  return mark_dirty();
}

bool Session::adopt_cstat(std::shared_ptr<StatAnalysis> result) {
  // The generated mark is left alone; cstats_generated sets it when the tab is shown.
  cstats_.push_back(std::move(result));
  return mark_dirty();
}

std::uint64_t Session::begin_descriptives() {
  // Raised before use, so no run gets 0, the number end_descriptives leaves for no run.
  current_run_ = ++run_counter_;
  desc_vars_ = {};
  return current_run_;
}

bool Session::descriptives_generated() {
  generated_descriptive_ = true;
  return mark_dirty();
}

}  // namespace tvx::gui
