// analyze ... --posthoc KEY [--control G] recomputes the pairwise table of a result after its run;
// posthoc PROJECT --result qstats:N|cstats:N --method KEY [--control G] recomputes a stored one.
#include "app/cli/cli_posthoc.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "analysis/posthoc.h"
#include "analysis/project_state.h"
#include "app/cli/cli.h"
#include "app/cli/cli_result.h"
#include "core/number_format.h"

namespace tvx::cli {
namespace {

// Turns one pairwise table into an object with an entry per row, keyed by the two group texts. A
// table without both group columns gives an empty object, and a later row with the same pair of
// texts replaces an earlier one.
nlohmann::json table_numbers(const Table& t) {
  nlohmann::json out = nlohmann::json::object();
  const Column* g1 = t.find("Group1");
  const Column* g2 = t.find("Group2");
  if (!g1 || !g2) return out;
  // Left is the column heading as the table spells it, right the name in the output. A heading
  // that the table lacks is skipped, so a table without "Median Diff" simply has no median_diff
  // field; a renamed heading would drop its field just as quietly.
  const std::pair<const char*, const char*> fields[]{{"Mean Diff.", "diff"}, {"Median Diff", "median_diff"},
                                                     {"Std Err", "se"},      {"Lower CI", "lower"},
                                                     {"Upper CI", "upper"},  {"Raw P", "raw_p"},
                                                     {"P-Value", "p"}};
  for (std::size_t r = 0; r < t.rows(); ++r) {
    nlohmann::json row = nlohmann::json::object();
    for (const auto& [column, name] : fields)
      if (const Column* c = t.find(column)) {
        const Value v = c->value(r);
        // A cell holding text is printed as "nan" whatever the text says; the other cells go
        // through as numbers.
        row[name] = std::holds_alternative<std::string>(v) ? nlohmann::json("nan") : json_number(c->as_double(r));
      }
    out[value_to_text(g1->value(r)) + " - " + value_to_text(g2->value(r))] = std::move(row);
  }
  return out;
}

}  // namespace

// Only reads the result and passes the caller's applied flag on, so call it after
// recompute_pairwise to get the new state. A result without a test is looked up under an empty
// name, and a missing context is handed over as a null pointer.
nlohmann::json posthoc_json(const StatAnalysis& a, bool applied) {
  const std::string test = a.test.value_or(std::string());
  const std::string current = a.current_posthoc();
  nlohmann::json available = nlohmann::json::array();
  for (const auto& [key, label] : a.available_posthocs()) available.push_back({{"key", key}, {"label", label}});
  nlohmann::json assessment = nlohmann::json::object();
  // A brace list of two plain strings becomes a JSON array, so each key maps to [status, reason]
  // and not to an object.
  for (const auto& g : posthoc::assess(test, a.posthoc_context ? &*a.posthoc_context : nullptr))
    assessment[g.key] = {g.status, g.reason};
  return {{"applied", applied},
          {"current", current},
          {"control", a.posthoc_control ? nlohmann::json(*a.posthoc_control) : nlohmann::json(nullptr)},
          {"heading", a.pairwise_test ? nlohmann::json(*a.pairwise_test) : nlohmann::json(nullptr)},
          {"description", posthoc::description_for(test, current)},
          {"available", available},
          {"assessment", assessment},
          {"control_choices", a.posthoc_control_choices()}};
}

// Returns quietly when the key is offered. Otherwise the message depends on whether the test has
// procedures at all, since an empty list of keys would tell the user nothing.
void require_offered_posthoc(const StatAnalysis& a, const std::string& key) {
  const std::string test = a.test.value_or(std::string());
  if (posthoc::is_offered(test, key)) return;
  std::string keys;
  for (const posthoc::PostHoc* m : posthoc::available(test)) keys += (keys.empty() ? "" : ", ") + std::string(m->key);
  if (keys.empty()) throw UsageError("'" + test + "' offers no post-hoc procedure, so '" + key + "' cannot be applied");
  throw UsageError("'" + key + "' is not a post-hoc procedure of '" + test + "'; it offers: " + keys);
}

// A control given with a procedure that needs none passes unchecked, and so does a missing
// control. The comparison is by exact text, so "1" does not match a group shown as "1.0".
void require_known_control(const StatAnalysis& a, const std::string& key, const std::optional<std::string>& control) {
  if (!control || !posthoc::needs_control(key)) return;
  const std::vector<std::string> groups = a.posthoc_control_choices();
  if (std::find(groups.begin(), groups.end(), *control) != groups.end()) return;
  std::string names;
  for (const std::string& g : groups) names += (names.empty() ? "" : ", ") + g;
  throw UsageError("the control '" + *control + "' is not a group of the data; its groups are: " + names);
}

// The nesting depends on what the result holds: a single table gives its pairs directly, a map of
// tables puts one level of labels above them, and no table gives an empty object.
nlohmann::json pairwise_numbers_json(const StatAnalysis& a) {
  if (!a.pairwise_table) return nlohmann::json::object();
  if (const auto* t = std::get_if<Table>(&*a.pairwise_table)) return table_numbers(*t);
  nlohmann::json out = nlohmann::json::object();
  for (const auto& [label, t] : std::get<TableMap>(*a.pairwise_table)) out[label] = table_numbers(t);
  return out;
}

namespace {

// Resolves text such as "qstats:2" to the third result of that list, as N counts from 0. Without a
// colon, substr takes the whole text, which is harmless because the next test refuses it.
std::shared_ptr<StatAnalysis> stored_result(const ProjectState& s, const std::string& which) {
  const auto colon = which.find(':');
  const std::string list = which.substr(0, colon);
  if (colon == std::string::npos || (list != "qstats" && list != "cstats"))
    throw UsageError("--result takes qstats:N or cstats:N");
  std::size_t n = 0;
  try {
    std::size_t used = 0;
    n = std::stoul(which.substr(colon + 1), &used);
    // stoul stops at the first character it cannot use, so the count read must equal the length
    // after the colon. For "qstats:2x" that length is 9 - 6 - 1 = 2 but only 1 was read. The throw
    // lands in the catch below, giving one message for every malformed index.
    if (used != which.size() - colon - 1) throw std::invalid_argument("index");
  } catch (const std::exception&) {
    throw UsageError("--result takes qstats:N or cstats:N with N a whole number");
  }
  const auto& results = list == "qstats" ? s.qstats : s.cstats;
  // This also catches a negative index: stoul wraps "-1" to a huge number instead of failing.
  if (n >= results.size())
    throw UsageError("the project holds " + std::to_string(results.size()) + " " + list + " results, no " +
                     std::to_string(n));
  return results[n];
}

const CliRegistration posthoc_reg{{
    "posthoc",
    "posthoc PROJECT.torvx --result qstats:N|cstats:N --method KEY [--control G]",
    "recomputes the pairwise table of a stored result with another post-hoc procedure and prints the result "
    "fields with its post-hoc state; the project file is not changed",
    [](const std::vector<std::string>& argv) -> nlohmann::json {
      const Args a = parse_args(argv, {"result", "method", "control"});
      if (a.positional.size() != 1) throw UsageError("posthoc takes one project file");
      const std::string* which = a.option("result");
      const std::string* method = a.option("method");
      if (!which || !method) throw UsageError("posthoc needs --result and --method");
      ProjectState s;
      try {
        s = load_project_file(a.positional[0]);
      } catch (const std::exception& e) {
        throw UsageError(std::string("cannot open the project: ") + e.what());
      }
      const auto result = stored_result(s, *which);
      // Both checks must come before recompute_pairwise, which works on the loaded result itself.
      require_offered_posthoc(*result, *method);
      std::optional<std::string> control;
      if (const std::string* c = a.option("control")) control = *c;
      require_known_control(*result, *method, control);
      // The recomputation changes the result in memory only, as nothing here saves the project. A
      // false return is not an error: it is printed as applied, next to the state the result then
      // has.
      const bool applied = result->recompute_pairwise(*method, control);
      nlohmann::json doc = analysis_json(*result);
      doc["posthoc"] = posthoc_json(*result, applied);
      // Written after analysis_json has filled the document, so it replaces a pairwise entry
      // already under numbers.
      doc["numbers"]["pairwise"] = pairwise_numbers_json(*result);
      return doc;
    },
}};

}  // namespace
}  // namespace tvx::cli
