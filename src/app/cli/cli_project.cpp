// torvenix-cli project-new DATA --quick A,B,C OUT.torvx builds a project headless: the data
// file's variables with their descriptives and figures, and the automatic test of every pair of
// the named variables, saved as a project file. torvenix-cli project FILE.torvx prints what a
// project holds, or refuses a damaged file with its message.
#include <nlohmann/json.hpp>

#include "app/cli/cli_project.h"

#include "analysis/project_state.h"
#include "app/cli/cli.h"
#include "app/cli/cli_load.h"
#include "app/cli/cli_result.h"
#include "workspace/multiple_comparisons_model.h"
#include "workspace/tab_state_plain.h"

namespace tvx::cli {

namespace {

// A variable's figure is drawn 400 pixels high at 0.75 of its width, as the interface draws it.
constexpr double kVarFigureHeight = 400;
// This is height over width, so a height of 400 goes with a width of about 533.
constexpr double kVarAspectRatio = 0.75;

}  // namespace

// The copied list holds pointers, so the descriptives and figures are put on the same variables
// that parsed holds, although parsed is const. The summary list shares them too.
ProjectState project_of_variables(const ParsedData& parsed) {
  ProjectState state;
  state.variables = parsed.variables;
  for (const auto& v : state.variables) {
    v->generate_descriptives();
    v->draw_desc_plot(kVarFigureHeight, kVarAspectRatio);
  }
  state.desc_vars = state.variables;
  state.gen_desc = true;
  return state;
}

// The ending is compared exactly, so a path in capitals such as OUT.TORVX is refused, and no
// ending is added for the user.
void check_project_path(const std::string& out) {
  if (!out.ends_with(PROJECT_EXTENSION)) throw UsageError("the project file must end in .torvx: " + out);
}

// Any standard exception from the codec becomes a UsageError, so commands have a single kind of
// failure to pass on.
void save_project(const std::string& out, const ProjectState& state) {
  try {
    save_project_file(out, state);
  } catch (const std::exception& e) {
    throw UsageError(std::string("cannot save the project: ") + e.what());
  }
}

namespace {

// A variable without data counts as 0 rows. Whether outliers were removed is read from the
// presence of a kept original, and fig_type is left out, not set to null, when there is none.
nlohmann::json variable_json(const Statvar& v) {
  nlohmann::json desc = nlohmann::json::object();
  for (const auto& [key, value] : v.descriptives()) desc[key] = descriptive_json(value);
  nlohmann::json out = {{"name", v.name},
                        {"type", v.type},
                        {"rows", v.data() ? v.data()->size() : 0},
                        {"descriptives", desc},
                        {"has_outliers", v.has_outliers()},
                        {"outliers_removed", v.data_original() != nullptr}};
  if (v.fig_type()) out["fig_type"] = *v.fig_type();
  return out;
}

// Each pointer is dereferenced without a test, so the list must hold no null entry.
nlohmann::json results_json(const std::vector<std::shared_ptr<StatAnalysis>>& list) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& a : list) out.push_back(analysis_json(*a));
  return out;
}

const CliRegistration reg_new{{
    "project-new",
    "project-new DATA --quick A,B,C OUT.torvx",
    "save a project of a data file with the automatic tests of the named variables",
    [](const std::vector<std::string>& argv) -> nlohmann::json {
      const Args a = parse_args(argv, {"quick"});
      if (a.positional.size() != 2) throw UsageError("project-new takes a data file and an output file");
      const std::string& out = a.positional[1];
      check_project_path(out);
      LoadedFile f = load_variables(a.positional[0]);
      std::vector<std::shared_ptr<Statvar>> chosen;
      if (const std::string* q = a.option("quick")) {
        // Names are looked up before the descriptives and figures are made, so a name the lookup
        // refuses ends the command before that work. Without --quick the list stays empty and the
        // project holds no tests.
        for (const std::string& name : split_names(*q)) chosen.push_back(find_variable(f, name));
      }
      ProjectState state = project_of_variables(f.parsed);
      for (std::size_t i = 0; i < chosen.size(); ++i) {
        // Starting at i + 1 takes each pair of positions once and none with itself: A,B,C gives
        // A-B, A-C and B-C, and n names give n(n - 1) / 2 tests.
        for (std::size_t j = i + 1; j < chosen.size(); ++j) {
          auto r = std::make_shared<StatAnalysis>(chosen[i], chosen[j]);
          // Each result is compiled before it joins the state, so the saved project holds finished
          // results. The figure is 800 wide and 800 × 0.6 = 480 high.
          r->compile(kResultWidth, kResultAspectRatio);
          state.qstats.push_back(std::move(r));
        }
      }
      // The flag follows the names and not the results: a single name forms no pair, yet it sets
      // the flag.
      state.gen_qstat = !chosen.empty();
      save_project(out, state);
      return {{"project", out},
              {"variables", state.variables.size()},
              {"qstats", state.qstats.size()},
              {"warnings", f.warnings}};
    },
}};

const CliRegistration reg_show{{
    "project",
    "project FILE.torvx",
    "print what a project file holds",
    [](const std::vector<std::string>& argv) -> nlohmann::json {
      const Args a = parse_args(argv, {});
      if (a.positional.size() != 1) throw UsageError("project takes one project file");
      ProjectState s;
      // A project that cannot be loaded ends the command, since there is nothing to show without
      // it.
      try {
        s = load_project_file(a.positional[0]);
      } catch (const std::exception& e) {
        throw UsageError(std::string("cannot open the project: ") + e.what());
      }
      std::vector<std::string> warnings = s.warnings;
      // The tab state gets its own try because the rest of the project can be shown without it. A
      // failure here becomes one more warning, and warnings gathered before it are kept.
      try {
        const nlohmann::json mcorr = gui::tab_state_from_plain(s.mcorr_state, "mcorr_state");
        for (std::string& w : gui::MultipleComparisonsModel::state_problems(mcorr, s.qstats, s.cstats))
          warnings.push_back(std::move(w));
      } catch (const std::exception& e) {
        warnings.push_back(std::string("mcorr_state: ") + e.what());
      }
      nlohmann::json vars = nlohmann::json::array();
      for (const auto& v : s.variables) vars.push_back(variable_json(*v));
      nlohmann::json desc = nlohmann::json::array();
      for (const auto& v : s.desc_vars) desc.push_back(v->name);
      // The two tab states are reported only as present or absent and the combined plots only as a
      // count, while variables and results are printed in full.
      return {{"variables", vars},
              {"desc_vars", desc},
              {"qstats", results_json(s.qstats)},
              {"cstats", results_json(s.cstats)},
              {"gen_desc", s.gen_desc},
              {"gen_qstat", s.gen_qstat},
              {"gen_cstat", s.gen_cstat},
              {"mcorr_state", !s.mcorr_state.empty()},
              {"combined_plots", s.combined_plots.size()},
              {"pcomb_state", !s.pcomb_state.empty()},
              {"warnings", warnings}};
    },
}};

}  // namespace
}  // namespace tvx::cli
