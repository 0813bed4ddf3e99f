#pragma once
// A loaded table becomes the list of variables the user works on.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "analysis/statvar.h"
#include "core/table.h"

namespace tvx {

struct ParsedData {
  std::vector<std::shared_ptr<Statvar>> variables;  // in column order
  // The columns whose variable could not be built: (column label, error text), in column order.
  std::vector<std::pair<std::string, std::string>> problems;
  // The labels of the columns left out for holding no value at all, in column order.
  std::vector<std::string> empty_columns;
};

// Builds one variable.
using StatvarFactory = std::function<std::shared_ptr<Statvar>(const std::string& label, Column data)>;

// Empties the process-wide NameCleaner, then builds a Statvar for every column that holds at
// least one non-missing value (an entirely empty column is skipped with a warning in the log).
// A column whose variable cannot be built is recorded in `problems` and left out; the others load.
// The table is taken by value so that its columns can move into the variables without a copy.
// `make` replaces the Statvar constructor (tests use it to make a column fail).
ParsedData parse_dataframe(Table table, const StatvarFactory& make = {});

// The message shown when a file gave no variable at all.
inline constexpr const char* kMsgNoData = "No data could be loaded from file!";

}  // namespace tvx
