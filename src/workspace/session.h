#pragma once
// The open session of the main window without its widgets: the data, what was made of them, the
// paths, the modified mark and the data generation that hand-offs are checked against. The
// window shows it; its rules are here, so they run without a display.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "analysis/project_state.h"
#include "core/plain_value.h"
#include "workspace/quick_statistics_model.h"

namespace tvx::gui {

class Session {
 public:
  // --- What is open ------------------------------------------------------------------------
  VarList variables;
  VarList desc_vars;  // the variables the descriptives run has delivered, in order
  ResultList qstats, cstats;
  // The combined figures: changed in place by the Plot Combiner tab, on the Tk thread only.
  CombinedPlots combined_plots;
  nlohmann::json mcorr_state = nlohmann::json::object();
  nlohmann::json pcomb_state = nlohmann::json::object();
  bool generated_descriptive = false, generated_qstat = false, generated_cstat = false;
  std::optional<std::string> file_path;
  std::optional<std::string> project_path;
  bool dirty = false;
  bool data_open = false;  // a data file's path is shown (the title's "Unsaved Project*")

  // --- Data generation ---------------------------------------------------------------------
  // A new number per file read or project opened: whatever was started on an earlier one (a
  // read, the descriptives, a statistics run) delivers nothing.
  std::uint64_t generation() const { return generation_; }
  std::uint64_t next_generation() { return ++generation_; }
  bool is_current(std::uint64_t generation) const { return generation == generation_; }

  // --- Rules -------------------------------------------------------------------------------
  // A data file is opened: its path is shown, no project is open and nothing is modified yet.
  void open_data_file(const std::string& path);
  // The variables read from the data file replace the old ones: nothing is generated for them
  // and the results of the old ones go.
  void take_variables(VarList vars);
  // A project read and checked whole replaces everything; it is open unmodified at `path`.
  void take_project(const std::string& path, ProjectState state, nlohmann::json mcorr, nlohmann::json pcomb);
  // What a save writes, with the result lists as the tabs hold them and the tab states given.
  ProjectState project_state(ResultList live_qstats, ResultList live_cstats, PlainMap mcorr, PlainMap pcomb) const;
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

  // --- The descriptives run ----------------------------------------------------------------
  // A new run over the current variables: its number, and an empty list of delivered ones.
  std::uint64_t begin_descriptives();
  // Whether a hand-off of `run` still counts (the run was not ended or replaced meanwhile).
  bool descriptives_current(std::uint64_t run) const { return run != 0 && run == current_run_; }
  void end_descriptives() { current_run_ = 0; }

 private:
  std::uint64_t generation_ = 0;
  std::uint64_t revision_ = 0;
  std::uint64_t run_counter_ = 0;
  std::uint64_t current_run_ = 0;
};

}  // namespace tvx::gui
