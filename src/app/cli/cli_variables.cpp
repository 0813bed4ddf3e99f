// torvenix-cli variables FILE [--type NAME=TYPE ...]: the variables a data file gives, typed as the
// descriptives run types them (or as the user retyped them), with their descriptives, the
// normality verdict and the columns that could not be loaded.
#include <nlohmann/json.hpp>

#include "analysis/parse_dataframe.h"
#include "analysis/statvar.h"
#include "app/cli/cli.h"
#include "app/cli/cli_load.h"
#include "app/cli/cli_result.h"
#include "core/number_format.h"
#include "stats/descriptives.h"

namespace tvx::cli {
namespace {

// Works in three stages: the options are checked, the file is loaded and retyped, and one entry is
// built for each variable. Since the checks come first, a wrong type name or count is reported
// without reading the file.
const CliRegistration variables_reg{{
    "variables",
    "variables FILE [--values N] [--type NAME=TYPE ...]",
    "the variables of a data file: name, header, type, counts, first values, descriptives, normality, the "
    "columns that failed and what the read noticed (warnings)",
    [](const std::vector<std::string>& argv) -> nlohmann::json {
      const Args a = parse_args(argv, {"values", "type"});
      std::vector<std::pair<std::string, std::string>> retype;
      // The option may be repeated. The pairs are kept in the order given, so when a variable is
      // named twice its last type is applied last.
      for (const std::string& t : a.all("type")) {
        const auto eq = t.find('=');
        // The name ends at the first '=', and a text that starts with '=' is refused because it
        // would name no variable.
        if (eq == std::string::npos || eq == 0) throw UsageError("--type needs NAME=TYPE, got '" + t + "'");
        const std::string type = t.substr(eq + 1);
        if (!is_variable_type(type)) throw UsageError("unknown variable type '" + type + "'");
        retype.emplace_back(t.substr(0, eq), type);
      }
      if (a.positional.size() != 1) throw UsageError("variables takes one FILE");
      std::size_t shown = 5;
      if (const std::string* v = a.option("values")) {
        try {
          shown = static_cast<std::size_t>(std::stoul(*v));
        } catch (const std::exception&) {
          // stoul throws for a text without a number as well as for one too large to hold; both
          // end as the same usage error.
          throw UsageError("--values needs a whole number");
        }
      }
      LoadedFile loaded_file = load_variables(a.positional[0]);
      const std::size_t rows = loaded_file.rows;
      const ParsedData& parsed = loaded_file.parsed;
      // Has to run before the listing loop, so that the descriptives there are generated for the
      // new type.
      for (const auto& [name, type] : retype) change_variable_type(*find_variable(loaded_file, name), type);
      nlohmann::json vars = nlohmann::json::array();
      for (const auto& var : parsed.variables) {
        // Counts and first values describe the column as loaded; the descriptives may drop cells.
        const std::shared_ptr<const Column> loaded = var->data();
        // The pointer taken above keeps the loaded column alive even if this call gives the
        // variable another one.
        const bool has_values = var->generate_descriptives();
        // An all-missing column keeps no type from its descriptives; the listing still names one.
        var->classify();
        nlohmann::json desc = nlohmann::json::object();
        for (const auto& [key, value] : var->descriptives()) desc[key] = descriptive_json(value);
        // Stays null for variables that are not continuous and for continuous ones whose
        // descriptives found no values.
        nlohmann::json normality = nullptr;
        if (var->type == Statvar::TYPE_CONTINUOUS && has_values) {
          // The lookup is tested before it is dereferenced, so a missing verdict prints false. A
          // verdict stored as anything but a bool would make std::get throw.
          normality = {{"normal", var->descriptives().find("normal_distribution") &&
                                      std::get<bool>(*var->descriptives().find("normal_distribution"))},
                       {"manual", var->normality_override().has_value()}};
          // The details are added only when a vote was taken. When the Shapiro-Wilk test did not
          // succeed, W and p are null, so numbers from a failed test are not shown.
          if (var->normality_vote()) {
            const auto& v = *var->normality_vote();
            normality["shapiro_w"] = v.shapiro.ok ? json_number(v.shapiro.W) : nlohmann::json(nullptr);
            normality["shapiro_p"] = v.shapiro.ok ? json_number(v.shapiro.p) : nlohmann::json(nullptr);
            normality["shapiro_approximate"] = v.shapiro.approximate;
            normality["yes_votes"] = v.yes_votes;
          }
        }
        const Column& c = *loaded;
        // n and missing always add up to the size of the loaded column: 10 cells with 7 valid ones
        // give n 7 and missing 3.
        const std::size_t n = c.count_valid();
        nlohmann::json values = nlohmann::json::array();
        // Missing cells take up places among the first values too, so the list follows the rows of
        // the file. A column shorter than the limit gives fewer values, and --values 0 gives an
        // empty array.
        for (std::size_t i = 0; i < c.size() && i < shown; ++i) values.push_back(cell_json(c.value(i)));
        vars.push_back({{"name", var->name},
                        {"header", c.name()},
                        {"type", var->type},
                        {"kind", value_kind_name(c.kind())},
                        {"n", n},
                        {"missing", c.size() - n},
                        {"unique", stats::distinct_count(c)},
                        {"values", values},
                        {"descriptives", desc},
                        {"normality", normality}});
      }
      nlohmann::json problems = nlohmann::json::array();
      for (const auto& [column, error] : parsed.problems) problems.push_back({{"column", column}, {"error", error}});
      return {{"file", a.positional[0]},
              {"rows", rows},
              {"variables", vars},
              {"problems", problems},
              {"warnings", loaded_file.warnings}};
    },
}};

}  // namespace
}  // namespace tvx::cli
