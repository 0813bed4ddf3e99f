#include "app/cli/cli_load.h"

#include <algorithm>

#include "app/cli/cli.h"
#include "core/fileloader.h"
#include "core/number_format.h"

namespace tvx::cli {

LoadedFile load_variables(const std::string& file) {
  Table table = FileLoader().load(file);
  LoadedFile out;
  out.rows = table.rows();
  out.parsed = parse_dataframe(std::move(table));
  if (out.parsed.variables.empty()) throw UsageError(kMsgNoData);
  return out;
}

std::shared_ptr<Statvar> find_variable(const ParsedData& parsed, const std::string& name) {
  const auto it = std::find_if(parsed.variables.begin(), parsed.variables.end(),
                               [&](const auto& v) { return v->name == name; });
  if (it != parsed.variables.end()) return *it;
  std::string names;
  for (const auto& v : parsed.variables) names += (names.empty() ? "" : ", ") + v->name;
  throw UsageError("unknown variable '" + name + "'; available: " + names);
}

nlohmann::json cell_json(const Value& v) {
  if (is_missing_value(v)) return nullptr;
  if (const auto* d = std::get_if<double>(&v)) return json_number(*d);
  if (const auto* i = std::get_if<std::int64_t>(&v)) return *i;
  if (const auto* b = std::get_if<bool>(&v)) return *b;
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  return value_to_text(v);
}

}  // namespace tvx::cli
