/*
 * Turns data files into described variables and JSON files into figure documents for the commands,
 * and converts values back into JSON that can be printed. A data file goes from loader to table to
 * parsed variables, while the remarks of the read travel beside them as warnings and are added to
 * later error messages. The name searches share one lookup; the throwing forms only add the error
 * text. Failures that the user can correct are raised as UsageError, which the main program prints
 * with exit status 2.
 */
#include "app/cli/cli_load.h"

#include <algorithm>
#include <fstream>

#include "app/cli/cli.h"
#include "core/fileloader.h"
#include "core/json_limited.h"
#include "core/number_format.h"
#include "core/regular_file.h"
#include "workspace/load_worker.h"

namespace tvx::cli {

namespace {
// Figure documents hold the data they draw; a million points take some tens of MiB.
constexpr std::size_t kMaxDocumentBytes = std::size_t{1} << 30;
}  // namespace

LoadedFile load_variables(const std::string& file) {
  LoadNotes notes;
  Table table = FileLoader().load(file, &notes);
  LoadedFile out;
  out.warnings = gui::load_notices(notes);
  // The row count has to be taken before the next line, which moves the table into the parser and
  // leaves nothing dependable to count.
  out.rows = table.rows();
  out.parsed = parse_dataframe(std::move(table));
  if (out.parsed.variables.empty()) throw UsageError(kMsgNoData);
  return out;
}

std::shared_ptr<Statvar> lookup_variable(const ParsedData& parsed, const std::string& name) {
  // The match is exact, including case, and the first variable wins if two share a name. The
  // result shares ownership with the parsed data, so a type change made through it is seen there
  // too.
  const auto it =
      std::find_if(parsed.variables.begin(), parsed.variables.end(), [&](const auto& v) { return v->name == name; });
  return it == parsed.variables.end() ? nullptr : *it;
}

std::string variable_names(const ParsedData& parsed) {
  std::string names;
  for (const auto& v : parsed.variables) names += (names.empty() ? "" : ", ") + v->name;
  return names;
}

std::shared_ptr<Statvar> find_variable(const ParsedData& parsed, const std::string& name) {
  if (auto v = lookup_variable(parsed, name)) return v;
  throw UsageError("unknown variable '" + name + "'; available: " + variable_names(parsed));
}

std::string with_load_warnings(std::string message, const LoadedFile& file) {
  for (const std::string& w : file.warnings) message += "; " + w;
  return message;
}

std::shared_ptr<Statvar> find_variable(const LoadedFile& file, const std::string& name) {
  if (auto v = lookup_variable(file.parsed, name)) return v;
  throw UsageError(
      with_load_warnings("unknown variable '" + name + "'; available: " + variable_names(file.parsed), file));
}

void change_variable_type(Statvar& var, const std::string& type) {
  try {
    var.change_type(type);
  } catch (const TypeChangeRefused& e) {
    throw UsageError(e.what());
  }
}

nlohmann::json cell_json(const Value& v) {
  // Tested before the types, so a missing cell gives null whichever alternative of the variant
  // holds it.
  if (is_missing_value(v)) return nullptr;
  if (const auto* d = std::get_if<double>(&v)) return json_number(*d);
  if (const auto* i = std::get_if<std::int64_t>(&v)) return *i;
  if (const auto* b = std::get_if<bool>(&v)) return *b;
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  return value_to_text(v);
}

// Rebuilds the document recursively instead of dumping it directly, because the library writes
// numbers that are not finite as null and the difference between them would be lost. Integers keep
// their signed or unsigned 64-bit form. Object keys come out sorted, as nlohmann::json stores
// them.
nlohmann::json figure_json(const FigureJson& j) {
  switch (j.type()) {
    case FigureJson::value_t::object: {
      nlohmann::json o = nlohmann::json::object();
      for (const auto& [k, v] : j.items()) o[k] = figure_json(v);
      return o;
    }
    case FigureJson::value_t::array: {
      nlohmann::json a = nlohmann::json::array();
      for (const auto& v : j) a.push_back(figure_json(v));
      return a;
    }
    case FigureJson::value_t::number_float: return json_number(j.get<double>());
    case FigureJson::value_t::number_integer: return j.get<std::int64_t>();
    case FigureJson::value_t::number_unsigned: return j.get<std::uint64_t>();
    case FigureJson::value_t::boolean: return j.get<bool>();
    case FigureJson::value_t::string: return j.get<std::string>();
    default: return nullptr;
  }
}

std::vector<std::string> split_names(const std::string& s) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // Each comma ends an entry and the rest forms the last one, so n commas give n + 1 names. "a,,b"
  // gives "a", "" and "b", and an empty string gives one empty name. Spaces are kept.
  while (true) {
    const std::size_t comma = s.find(',', start);
    out.push_back(s.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

FigureJson read_document(const std::string& path) {
  std::string text;
  try {
    // The size limit, 1 GiB, is handed to the reader. Reading and parsing have separate handlers
    // so that the message tells an unreadable file from one that is not JSON.
    text = read_regular_file(path, kMaxDocumentBytes);
  } catch (const FileReadError& e) {
    throw UsageError("cannot read " + path + ": " + e.reason());
  }
  try {
    return parse_json_limited<FigureJson>(text);
  } catch (const nlohmann::json::exception& e) {
    throw UsageError(path + ": not a JSON document: " + e.what());
  }
}

}  // namespace tvx::cli
