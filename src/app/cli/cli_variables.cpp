// torvenix-cli variables FILE: the variables a data file gives, typed as the descriptives run
// types them, with their counts and the columns that could not be loaded.
#include <nlohmann/json.hpp>
#include <unordered_set>

#include "analysis/parse_dataframe.h"
#include "analysis/statvar.h"
#include "app/cli/cli.h"
#include "core/fileloader.h"
#include "core/number_format.h"

namespace tvx::cli {
namespace {

nlohmann::json cell_json(const Value& v) {
  if (is_missing_value(v)) return nullptr;
  if (const auto* d = std::get_if<double>(&v)) return json_number(*d);
  if (const auto* i = std::get_if<std::int64_t>(&v)) return *i;
  if (const auto* b = std::get_if<bool>(&v)) return *b;
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  return value_to_text(v);
}

std::size_t count_unique(const Column& c) {
  std::unordered_set<std::string> seen;
  for (std::size_t i = 0; i < c.size(); ++i) {
    if (c.is_na(i)) continue;
    const Value v = c.value(i);
    seen.insert(std::to_string(v.index()) + ":" + value_to_text(v));
  }
  return seen.size();
}

const CliRegistration reg{{
    "variables",
    "variables FILE [--values N]",
    "the variables of a data file: name, header, type, counts, first values, and the columns that failed",
    [](const std::vector<std::string>& argv) -> nlohmann::json {
      const Args a = parse_args(argv, {"values"});
      if (a.positional.size() != 1) throw UsageError("variables takes one FILE");
      std::size_t shown = 5;
      if (const std::string* v = a.option("values")) {
        try {
          shown = static_cast<std::size_t>(std::stoul(*v));
        } catch (const std::exception&) {
          throw UsageError("--values needs a whole number");
        }
      }
      Table table = FileLoader().load(a.positional[0]);
      const std::size_t rows = table.rows();
      ParsedData parsed = parse_dataframe(std::move(table));
      if (parsed.variables.empty()) throw UsageError(kMsgNoData);
      nlohmann::json vars = nlohmann::json::array();
      for (const auto& var : parsed.variables) {
        if (var->type.empty()) var->type = classify_columns(*var->data());
        const Column& c = *var->data();
        const std::size_t n = c.count_valid();
        nlohmann::json values = nlohmann::json::array();
        for (std::size_t i = 0; i < c.size() && i < shown; ++i) values.push_back(cell_json(c.value(i)));
        vars.push_back({{"name", var->name},
                        {"header", c.name()},
                        {"type", var->type},
                        {"kind", value_kind_name(c.kind())},
                        {"n", n},
                        {"missing", c.size() - n},
                        {"unique", count_unique(c)},
                        {"values", values}});
      }
      nlohmann::json problems = nlohmann::json::array();
      for (const auto& [column, error] : parsed.problems) problems.push_back({{"column", column}, {"error", error}});
      return {{"file", a.positional[0]}, {"rows", rows}, {"variables", vars}, {"problems", problems}};
    },
}};

}  // namespace
}  // namespace tvx::cli
