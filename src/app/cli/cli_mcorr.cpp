// torvenix-cli adjust --method KEY [--alpha A] P... corrects a family of p-values and prints the
// adjusted values, the decisions (null where an entry is not a usable p-value) and the family
// size. torvenix-cli mcorr PROJECT.torvx [--method KEY] [--alpha A] [--select KEY]... [--lang L]
// [--docx OUT.docx] prints the rows the Multiple Comparisons tab shows for a project's results
// and its stored tab state (or the ticks given), with the summary and the methods sentence, and
// with --docx writes the tab's export.
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

#include "analysis/multiplicity.h"
#include "analysis/project_state.h"
#include "app/cli/cli.h"
#include "core/language.h"
#include "core/value.h"
#include "stats/significance.h"
#include "workspace/multiple_comparisons_model.h"
#include "workspace/tab_state_plain.h"

namespace tvx::cli {
namespace {

// An empty optional turns into JSON null, so an unusable entry keeps its place in the output
// instead of vanishing and shifting the ones after it.
nlohmann::json optional_number(const std::optional<double>& v) { return v ? json_number(*v) : nlohmann::json(); }
nlohmann::json optional_bool(const std::optional<bool>& v) { return v ? nlohmann::json(*v) : nlohmann::json(); }

// --alpha for the driver must be a level; the tab's quiet fallback to 0.05 is for its entry.
double alpha_of(const Args& a) {
  // Without the option the library's default level applies. Otherwise the p-value parser reads the
  // text, and the extra test cuts off both ends of its range: "0.05" passes, while "0", "1" and
  // text that is no number are refused.
  const std::string* s = a.option("alpha");
  if (!s) return multiplicity::DEFAULT_ALPHA;
  const auto v = stats::clean_p_value(Value(*s));
  if (!v || *v <= 0.0 || *v >= 1.0) throw UsageError("--alpha needs a number strictly between 0 and 1");
  return *v;
}

const CliRegistration reg_adjust{{
    "adjust",
    "adjust --method KEY [--alpha A] P...",
    "corrects the p-values as one family (none, bonferroni, holm, sidak, holm_sidak, hochberg, hommel, fdr_bh, "
    "fdr_by); entries that are not p-values come back null",
    [](const std::vector<std::string>& argv) -> nlohmann::json {
      const Args a = parse_args(argv, {"method", "alpha"});
      const std::string* method = a.option("method");
      if (!method) throw UsageError("adjust needs --method KEY");
      const double alpha = alpha_of(a);
      std::vector<std::optional<double>> p;
      // Each argument takes a slot even when it is no p-value, so position i means the same entry
      // in p, adjusted and rejected. For example "0.01 x 0.04" gives three slots with the middle
      // one empty, and m ends as 2.
      for (const std::string& s : a.positional) p.push_back(stats::clean_p_value(Value(s)));
      const auto out = multiplicity::adjust(p, *method, alpha);
      nlohmann::json adjusted = nlohmann::json::array(), rejected = nlohmann::json::array();
      std::size_t m = 0;
      // The results are read by the input's index without a size check, so this relies on adjust
      // returning one adjusted value and one decision per input, empty ones included.
      for (std::size_t i = 0; i < p.size(); ++i) {
        adjusted.push_back(optional_number(out.adjusted[i]));
        rejected.push_back(optional_bool(out.rejected[i]));
        if (p[i]) ++m;
      }
      // An unregistered key is reported as the default method, so a misspelt key shows in the
      // output as another method name and not as a usage error.
      const std::string used =
          multiplicity::is_registered(*method) ? *method : std::string(multiplicity::DEFAULT_METHOD);
      return {
          {"method", used}, {"alpha", json_number(alpha)}, {"adjusted", adjusted}, {"rejected", rejected}, {"m", m}};
    },
}};

const CliRegistration reg_mcorr{{
    "mcorr",
    "mcorr PROJECT.torvx [--method KEY] [--alpha A] [--select KEY]... [--lang en|de] [--docx OUT.docx]",
    "prints the Multiple Comparisons rows of a project's results with its stored ticks (or those given), "
    "the summary and the methods sentence; --docx writes the table's export",
    [](const std::vector<std::string>& argv) -> nlohmann::json {
      const Args a = parse_args(argv, {"method", "alpha", "select", "lang", "docx"});
      if (a.positional.size() != 1) throw UsageError("mcorr takes one project file");
      if (const std::string* lang = a.option("lang")) {
        if (*lang != "en" && *lang != "de") throw UsageError("--lang takes en or de");
        // The language is set before the project is loaded and the model is built, so the summary,
        // sentence and verdict texts are made after the switch.
        set_language(*lang);
      }
      ProjectState s;
      nlohmann::json state;
      // Loading and converting the tab state share one try, so a stored state that cannot be
      // converted ends this command. The project command only warns about it.
      try {
        s = load_project_file(a.positional[0]);
        state = gui::tab_state_from_plain(s.mcorr_state, "mcorr_state");
      } catch (const std::exception& e) {
        throw UsageError(std::string("cannot open the project: ") + e.what());
      }
      std::vector<std::string> warnings = s.warnings;
      // The state is checked as it was stored, before the options below change it, so these
      // warnings concern the project file and not what was typed.
      for (std::string& w : gui::MultipleComparisonsModel::state_problems(state, s.qstats, s.cstats))
        warnings.push_back(std::move(w));
      // Assigning by key throws on a JSON array or number, and erasing by key throws on null, so
      // anything but an object is replaced by an empty one first.
      if (!state.is_object()) state = nlohmann::json::object();
      if (const std::string* m = a.option("method")) state["method"] = *m;
      // The test for the option matters: alpha_of alone would return the default level and
      // overwrite the alpha stored in the project. A bad level is refused here, before the model
      // gets it.
      if (a.option("alpha")) state["alpha"] = multiplicity::plain_decimal(alpha_of(a));
      // Ticks given here are the family chosen now.
      if (const auto picks = a.all("select"); !picks.empty()) {
        state["selected"] = picks;
        // The stored family was recorded with the earlier ticks, so it must not stay beside a new
        // selection. Without --select both keys remain as loaded.
        state.erase("family");
      }

      gui::MultipleComparisonsModel model;
      // The results go in before the state, so that the ticks in the state are applied to rows
      // that already exist.
      model.refresh(s.qstats, s.cstats);
      model.set_state(state);

      nlohmann::json out;
      if (const std::string* docx = a.option("docx")) {
        // This check comes before the export is built, so an empty family leaves no file behind. A
        // failed save also ends the command, and then no rows are printed.
        if (model.family().empty()) throw UsageError("nothing to export: no result is ticked");
        const report::SaveOutcome saved = model.export_document().save(*docx);
        if (!saved) throw UsageError("cannot write the table: " + saved.error);
        out["docx"] = *docx;
      }
      nlohmann::json rows = nlohmann::json::array();
      for (std::size_t i = 0; i < model.rows().size(); ++i) {
        const auto& r = model.rows()[i];
        // cells_of takes the position in rows(), not in the ticked family, so the loop has to walk
        // all rows, unticked and unselectable ones included.
        const gui::McorrCells c = model.cells_of(i);
        rows.push_back({{"key", r.key},
                        {"source", r.source},
                        {"test", r.test},
                        {"variables", r.variables},
                        {"raw", optional_number(r.p)},
                        {"adjusted", optional_number(r.adjusted)},
                        {"rejected", optional_bool(r.rejected)},
                        {"verdict", c.verdict},
                        {"colour", gui::colour_name(c.colour)},
                        {"note", c.note},
                        {"selectable", r.selectable()},
                        {"selected", model.ticked(r)},
                        {"was_corrected", r.was_corrected}});
      }
      out["method"] = model.method();
      out["alpha"] = model.alpha_text();
      out["rows"] = rows;
      out["family_size"] = model.family_size();
      out["summary"] = model.summary();
      out["sentence"] = model.sentence();
      out["family_change"] = model.family_change_text();
      out["warnings"] = warnings;
      return out;
    },
}};

}  // namespace
}  // namespace tvx::cli
