// torvenix-cli analyze FILE --test NAME --v1 A [--v2 B] [--v3 C] [--subject S] [--multiple-test M]
// [--width W] runs one named analysis; torvenix-cli auto FILE A B lets the program choose the test
// for a pair. Both print the analysis's fields as JSON, with the full-precision numbers behind the
// texts under "numbers", and with --figure OUT.json [--kind KIND] write the result's figure
// document (switched to KIND first, as the plot editor switches it). analyze ... --save OUT.torvx
// also saves the file's variables with the result under Custom Statistics as a project file;
// --threads N sets the threads of the predictor search and of the model fits.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <system_error>

#include "analysis/plot_type_offer.h"
#include "analysis/predictor_search.h"
#include "analysis/stat_analysis.h"
#include "analysis/stat_analysis_figure.h"
#include "analysis/test_spec.h"
#include "app/cli/cli.h"
#include "app/cli/cli_load.h"
#include "app/cli/cli_posthoc.h"
#include "app/cli/cli_project.h"
#include "app/cli/cli_result.h"
#include "core/number_format.h"
#include "figures/plot_types.h"
#include "stats/least_squares.h"

namespace tvx::cli {
namespace {

constexpr double kAspectRatio = 0.6;

int width_of(const Args& a) {
  const std::string* w = a.option("width");
  if (!w) return 800;
  try {
    std::size_t used = 0;
    const int v = std::stoi(*w, &used);
    if (used == w->size() && v > 0) return v;
  } catch (const std::exception&) {
  }
  throw UsageError("--width needs a positive whole number");
}

// The slot a name list gives, as the test's row shapes it: a list where the slot takes one (or may
// take one and the names are several), else a single variable; nothing where the test has no such
// slot.
Slot slot_of(const LoadedFile& file, const std::string& option, const std::string& value, SlotShape shape) {
  if (shape == SlotShape::none) throw UsageError("--" + option + " takes no variable for this test");
  const auto names = split_names(value);
  const bool list = shape == SlotShape::list || (shape == SlotShape::one_or_list && names.size() > 1);
  if (!list && names.size() != 1)
    throw UsageError(option.empty() ? std::string("auto takes one variable name per argument")
                                    : "--" + option + " takes one variable for this test");
  StatvarList vars;
  for (const auto& n : names) {
    vars.push_back(find_variable(file, n));
    vars.back()->generate_descriptives();
  }
  if (!list) return vars.front();
  return vars;
}

// --kind is checked before anything runs: a kind that is no result kind at all (the kinds of one
// variable included) cannot be drawn for any result.
void check_kind(const Args& a) {
  const std::string* kind = a.option("kind");
  if (!kind) return;
  if (!a.option("figure")) throw UsageError("--kind needs --figure OUT.json");
  for (const char* k : result_plot_kinds())
    if (*kind == k) return;
  std::string kinds;
  for (const char* k : result_plot_kinds()) kinds += (kinds.empty() ? "" : "; ") + std::string(k);
  throw UsageError("Unknown plot type: '" + *kind + "'; result kinds: " + kinds);
}

// Writes the text through a temporary file beside the target and one rename, so a failed write
// never leaves a half-written document under the asked name.
void write_file(const std::string& path, const std::string& text) {
  const std::filesystem::path target(path);
  std::filesystem::path tmp = target;
  tmp += ".tmp";
  {
    // The system's reason goes with the message: a folder that cannot be written, a full disk.
    const auto fail = [&](int err) {
      std::error_code ignored;
      std::filesystem::remove(tmp, ignored);
      throw UsageError("cannot write " + path + ": " + std::strerror(err ? err : EIO));
    };
    errno = 0;
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out.is_open()) fail(errno);
    out << text;
    out.close();
    if (!out) fail(errno);
  }
  std::error_code ec;
  std::filesystem::rename(tmp, target, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(tmp, ignored);
    throw UsageError("cannot write " + path + ": " + ec.message());
  }
}

// The result's figure into --figure's file, switched to --kind first; the switched figure then
// is the result's, as after the plot editor's Save. A result without a figure, or a kind it
// cannot be drawn in, is an error and writes nothing.
void write_figure(const Args& a, StatAnalysis& analysis, int width, nlohmann::json& doc) {
  const std::string* path = a.option("figure");
  if (!path) return;
  if (!analysis.figure || !analysis.fig_type) {
    if (analysis.result_text.empty()) throw UsageError("no figure to write: no test was run for these variables");
    throw UsageError("no figure to write, the analysis did not succeed: " + analysis.result_text);
  }
  if (const std::string* kind = a.option("kind")) {
    FigurePair pair;
    try {
      pair = analysis.generate_plot_for_type(*kind, width, static_cast<int>(width * kAspectRatio));
    } catch (const std::exception& e) {
      // The dispatch's message names the kind and the reason.
      throw UsageError(e.what());
    }
    analysis.set_figure(std::move(pair.figure), std::move(pair.kind));
  }
  write_file(
      *path,
      figure_json(*analysis.figure_document()).dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
  doc["fig_type"] = *analysis.fig_type;
  doc["figure_file"] = *path;
}

// The data file's variables with this one result under Custom Statistics, saved as a project.
// Only a result that succeeded is saved, as the statistics tabs keep only those; anything else
// writes nothing and leaves an existing file as it was.
void save_result(const Args& a, const ParsedData& parsed, std::shared_ptr<StatAnalysis> analysis, nlohmann::json& doc) {
  const std::string* path = a.option("save");
  if (!path) return;
  if (!analysis->success.value_or(false)) {
    if (analysis->result_text.empty()) throw UsageError("nothing to save: no test was run for these variables");
    throw UsageError("nothing to save, the analysis did not succeed: " + analysis->result_text);
  }
  ProjectState state = project_of_variables(parsed);
  state.cstats.push_back(std::move(analysis));
  state.gen_cstat = true;
  save_project(*path, state);
  doc["project_file"] = *path;
}

const CliRegistration analyze_reg{{
    "analyze",
    "analyze FILE --test NAME --v1 A [--v2 B] [--v3 C] [--subject S] [--multiple-test M] [--width W] "
    "[--figure OUT.json [--kind KIND]] [--save OUT.torvx] [--posthoc KEY [--control G]] [--threads N] [--plot-types]",
    "runs one named analysis on variables of a data file (comma-separated names where a slot holds a list) and "
    "prints its result fields and numbers; --figure writes its figure document, in KIND when given; --save "
    "saves a project of the file's variables with this result under Custom Statistics; --posthoc recomputes its "
    "pairwise table with that procedure (Dunnett against the control G) and prints its post-hoc state; --threads sets "
    "the threads of the predictor search and of the model fits (the numbers are the same on any count); --plot-types "
    "adds the figure kinds "
    "the plot editor offers for the result",
    [](const std::vector<std::string>& argv) -> nlohmann::json {
      const Args a = parse_args(argv,
                                {"test", "v1", "v2", "v3", "subject", "multiple-test", "width", "figure", "kind",
                                 "save", "posthoc", "control", "threads"},
                                {"plot-types"});
      if (a.option("control") && !a.option("posthoc")) throw UsageError("--control needs --posthoc KEY");
      if (a.positional.size() != 1) throw UsageError("analyze takes one FILE");
      const std::string* test = a.option("test");
      if (!test) throw UsageError("analyze needs --test NAME");
      if (!StatAnalysis::TEST_EXPLANATION.contains(*test)) {
        std::string names;
        for (const auto& n : StatAnalysis::TEST_EXPLANATION.keys()) names += (names.empty() ? "" : "; ") + n;
        throw UsageError("unknown test '" + *test + "'; tests: " + names);
      }
      const std::string* v1 = a.option("v1");
      if (!v1) throw UsageError("analyze needs --v1 NAME");
      unsigned fit_threads = 1;
      if (const std::string* t = a.option("threads")) {
        int threads = 0;
        try {
          std::size_t used = 0;
          threads = std::stoi(*t, &used);
          if (used != t->size()) threads = 0;
        } catch (const std::exception&) {
        }
        if (threads < 1 || threads > 256) throw UsageError("--threads needs a whole number from 1 to 256");
        set_predictor_search_threads(threads);
        fit_threads = static_cast<unsigned>(threads);
      }
      const int width = width_of(a);
      check_kind(a);
      if (const std::string* out = a.option("save")) check_project_path(*out);
      std::optional<std::int64_t> m;
      if (const std::string* s = a.option("multiple-test")) {
        try {
          std::size_t used = 0;
          m = std::stoll(*s, &used);
          if (used != s->size() || *m < 1) throw std::invalid_argument("count");
        } catch (const std::exception&) {
          throw UsageError("--multiple-test needs a whole number of at least 1");
        }
      }
      const LoadedFile file = load_variables(a.positional[0]);
      const ParsedData& parsed = file.parsed;
      const auto& shapes = test_spec(*test)->slots;
      std::vector<Slot> slots;
      slots.push_back(slot_of(file, "v1", *v1, shapes[0]));
      const std::string* v2 = a.option("v2");
      const std::string* v3 = a.option("v3");
      if (v3 && !v2) throw UsageError("--v3 needs --v2");
      if (v2) slots.push_back(slot_of(file, "v2", *v2, shapes[1]));
      if (v3) slots.push_back(slot_of(file, "v3", *v3, shapes[2]));
      StatvarPtr subject;
      if (const std::string* s = a.option("subject")) {
        subject = find_variable(file, *s);
        subject->generate_descriptives();
      }
      const auto analysis = std::make_shared<StatAnalysis>(std::move(slots));
      const stats::FitThreads fits(fit_threads);
      analysis->run_specifc_test(*test, width, kAspectRatio, m, subject);
      std::optional<bool> applied;
      if (const std::string* key = a.option("posthoc")) {
        require_offered_posthoc(*analysis, *key);
        std::optional<std::string> control;
        if (const std::string* c = a.option("control")) control = *c;
        require_known_control(*analysis, *key, control);
        applied = analysis->recompute_pairwise(*key, control);
      }
      nlohmann::json doc = analysis_json(*analysis);
      if (applied) doc["posthoc"] = posthoc_json(*analysis, *applied);
      write_figure(a, *analysis, width, doc);
      // After the figure, so a result switched to --kind is saved as switched.
      save_result(a, parsed, analysis, doc);
      if (a.has_flag("plot-types")) doc["plot_types"] = available_plot_types(plot_type_holder(*analysis));
      return doc;
    },
}};

const CliRegistration auto_reg{{
    "auto",
    "auto FILE A B [--width W] [--figure OUT.json [--kind KIND]]",
    "lets the program choose and run the test for two variables of a data file, as Quick Statistics does, and "
    "prints the result fields and numbers; --figure writes its figure document, in KIND when given",
    [](const std::vector<std::string>& argv) -> nlohmann::json {
      const Args a = parse_args(argv, {"width", "figure", "kind"});
      if (a.positional.size() != 3) throw UsageError("auto takes FILE and two variable names");
      const int width = width_of(a);
      check_kind(a);
      const LoadedFile file = load_variables(a.positional[0]);
      std::vector<Slot> slots;
      for (std::size_t i = 1; i < 3; ++i) slots.push_back(slot_of(file, "", a.positional[i], SlotShape::one));
      StatAnalysis analysis(std::move(slots));
      analysis.compile(width, kAspectRatio);
      nlohmann::json doc = analysis_json(analysis);
      write_figure(a, analysis, width, doc);
      return doc;
    },
}};

}  // namespace
}  // namespace tvx::cli
