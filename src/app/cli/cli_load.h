#pragma once
// What the driver's data commands share: loading a data file into variables, finding a variable
// by name, and cells and figure documents as JSON.
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "analysis/parse_dataframe.h"
#include "analysis/statvar.h"
#include "figures/figure.h"

namespace tvx::cli {

struct LoadedFile {
  std::size_t rows = 0;  // rows of the table as loaded
  ParsedData parsed;
  // What the window's "Load Data" message says of the read beside its variables (a file read as
  // one column although its lines split on another separator), in the interface language.
  std::vector<std::string> warnings;
};

// Loads FILE and builds its variables. Throws UsageError when the file cannot be read or gives no
// variable.
LoadedFile load_variables(const std::string& file);

// The variable of that cleaned name. Throws UsageError naming the available names.
std::shared_ptr<Statvar> find_variable(const ParsedData& parsed, const std::string& name);
// The same in a loaded file: the error also says what the read noticed, since a file read as one
// column knows none of the names its header lists.
std::shared_ptr<Statvar> find_variable(const LoadedFile& file, const std::string& name);
// A message about the file's variables, followed by what the read noticed ("; " before each).
std::string with_load_warnings(std::string message, const LoadedFile& file);
// The same without the error: null when no variable has the name.
std::shared_ptr<Statvar> lookup_variable(const ParsedData& parsed, const std::string& name);
// Gives the variable the type, as the window's type menu does; a type its values do not allow is
// refused (UsageError with the window's message) and the variable keeps its own.
void change_variable_type(Statvar& var, const std::string& type);
// The cleaned names in file order, joined by ", ".
std::string variable_names(const ParsedData& parsed);

// The names of a comma-separated list ("a,b,c"), in order.
std::vector<std::string> split_names(const std::string& s);

// A cell as JSON: null when missing, numbers as json_number writes them, dates as their texts.
nlohmann::json cell_json(const Value& v);

// A figure document as the driver prints it: plain JSON, with the numbers that are not finite as
// "nan", "inf" and "-inf".
nlohmann::json figure_json(const FigureJson& figure);

// A figure document read from a file. Throws UsageError when it cannot be read or is no JSON.
FigureJson read_document(const std::string& path);

}  // namespace tvx::cli
