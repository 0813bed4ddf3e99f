#pragma once
// The open session of the main window without its widgets: the data, what was made of them, the
// paths, the modified mark and the data generation that hand-offs are checked against. The
// window shows it; its rules are here, so they run without a display.
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "analysis/project_state.h"
#include "core/plain_value.h"
#include "workspace/quick_statistics_model.h"

namespace tvx::gui {

class Session {
 public:
  // Where a statistics tab keeps a result list while it is built; none when no such tab is.
  using ResultOwner = std::function<const ResultList*()>;
  // What the window shows of the files and the modified mark, put back when a data file that
  // was chosen cannot be read.
  struct Shown {
    std::optional<std::string> file_path{}, project_path{};
    bool dirty = false, data_open = false;
  };

  // --- What is open ------------------------------------------------------------------------
  const VarList& variables() const { return variables_; }
  const VarList& desc_vars() const { return desc_vars_; }  // delivered by the descriptives run, in order
  // The result lists: the list of the tab that was lent it while that tab is built (a run, a
  // batch, Remove and Clean All change it there), else the session's own.
  const ResultList& qstats() const;
  const ResultList& cstats() const;
  // The combined figures: changed in place by the Plot Combiner tab, on the Tk thread only.
  CombinedPlots& combined_plots() { return combined_plots_; }
  const CombinedPlots& combined_plots() const { return combined_plots_; }
  // The last states the Multiple Comparisons and Plot Combiner tabs reported.
  const nlohmann::json& mcorr_state() const { return mcorr_state_; }
  const nlohmann::json& pcomb_state() const { return pcomb_state_; }
  bool generated_descriptive() const { return generated_descriptive_; }
  bool generated_qstat() const { return generated_qstat_; }
  bool generated_cstat() const { return generated_cstat_; }
  const std::optional<std::string>& file_path() const { return file_path_; }
  const std::optional<std::string>& project_path() const { return project_path_; }
  bool dirty() const { return dirty_; }
  bool data_open() const { return data_open_; }  // a data file's path is shown (the title's "Unsaved Project*")

  // --- Data generation ---------------------------------------------------------------------
  // A new number per file read or project opened: whatever was started on an earlier one (a
  // read, the descriptives, a statistics run) delivers nothing.
  std::uint64_t generation() const { return generation_; }
  std::uint64_t next_generation() { return ++generation_; }
  bool is_current(std::uint64_t generation) const { return generation == generation_; }

  // --- Files -------------------------------------------------------------------------------
  // A data file is opened: its path is shown, no project is open and nothing is modified yet.
  void open_data_file(const std::string& path);
  // What is shown now, and putting it back (the files' paths and the marks; nothing else).
  Shown shown() const { return {file_path_, project_path_, dirty_, data_open_}; }
  void restore(const Shown& shown);
  // The variables read from the data file replace the old ones: nothing is generated for them
  // and the results of the old ones go, with the lists lent to tabs (the window empties those
  // tabs and lends them the new lists).
  void take_variables(VarList vars);
  // A project read and checked whole replaces everything; it is open unmodified at `path`. The
  // tabs still built show the old project until they go: nothing is lent to them any more.
  void take_project(const std::string& path, ProjectState state, nlohmann::json mcorr, nlohmann::json pcomb);
  // What a save writes: the result lists as the tabs hold them, and the tab states given.
  ProjectState project_state(PlainMap mcorr, PlainMap pcomb) const;
  // The number of changes marked so far: a save takes it with its snapshot.
  std::uint64_t revision() const { return revision_; }
  // Lets the variables and results go on a pool thread, leaving their lists empty. Over a large
  // table they are millions of small allocations (figure documents of a million points each),
  // whose release would hold up the window.
  void release_data_on_worker();
  // The project was saved at `path` as it was at `revision`: it counts as unmodified only when
  // nothing was marked since (a save on a worker lets the user go on working meanwhile).
  void saved_as(const std::string& path, std::uint64_t revision);
  // Marks the session modified; true when it was not (the title then changes).
  bool mark_dirty();

  // --- Results and tab states --------------------------------------------------------------
  // A tab just given the list (built from it, or emptied for new data) holds it from now on.
  void lend_qstats(ResultOwner tab);
  void lend_cstats(ResultOwner tab);
  // The tabs are about to go: the lists they hold become the session's own again, as they are.
  void keep_results();
  // A Quick Statistics run's results (or the tab's list after a Remove) become the list: it
  // counts as generated, and the session as modified. True when the title changes.
  bool adopt_qstats(ResultList results);
  // A Variable Test batch's result joins the Custom Statistics list while no tab holds it; the
  // session is modified. True when the title changes.
  bool adopt_cstat(std::shared_ptr<StatAnalysis> result);
  // The Custom Statistics tab was shown: its list counts as generated.
  void cstats_generated() { generated_cstat_ = true; }
  // The states the tabs reported, kept for a save and for their next build.
  void keep_mcorr_state(nlohmann::json state) { mcorr_state_ = std::move(state); }
  void keep_pcomb_state(nlohmann::json state) { pcomb_state_ = std::move(state); }

  // --- The descriptives run ----------------------------------------------------------------
  // A new run over the current variables: its number, and an empty list of delivered ones.
  std::uint64_t begin_descriptives();
  // Whether a hand-off of `run` still counts (the run was not ended or replaced meanwhile).
  bool descriptives_current(std::uint64_t run) const { return run != 0 && run == current_run_; }
  // A variable the run has described joins the delivered ones.
  void add_described(StatvarPtr var) { desc_vars_.push_back(std::move(var)); }
  void end_descriptives() { current_run_ = 0; }
  // The run over the current data ended: the descriptives count as generated, and the session
  // as modified. True when the title changes.
  bool descriptives_generated();

 private:
  VarList variables_;
  VarList desc_vars_;
  ResultList qstats_, cstats_;
  ResultOwner qstats_tab_, cstats_tab_;
  CombinedPlots combined_plots_;
  nlohmann::json mcorr_state_ = nlohmann::json::object();
  nlohmann::json pcomb_state_ = nlohmann::json::object();
  bool generated_descriptive_ = false, generated_qstat_ = false, generated_cstat_ = false;
  std::optional<std::string> file_path_;
  std::optional<std::string> project_path_;
  bool dirty_ = false;
  bool data_open_ = false;

  std::uint64_t generation_ = 0;
  std::uint64_t revision_ = 0;
  std::uint64_t run_counter_ = 0;
  std::uint64_t current_run_ = 0;
};

}  // namespace tvx::gui
