#include "analysis/parse_dataframe.h"

#include <exception>
#include <optional>
#include <vector>

#include "analysis/name_cleaner.h"
#include "core/cpu_count.h"
#include "core/log.h"
#include "core/run_indexed.h"

namespace tvx {

namespace {

// The cells of every column that holds a value, read for their variables on several threads (date
// detection over a large file's text columns took a quarter of its read on one); each column's
// failure is kept to be told with its column.
struct ReadColumns {
  std::vector<std::optional<VariableCells>> cells;
  std::vector<std::exception_ptr> errors;
};

ReadColumns read_columns(Table& table) {
  const std::size_t n = table.cols();
  ReadColumns out{std::vector<std::optional<VariableCells>>(n), std::vector<std::exception_ptr>(n)};
  run_indexed(n, static_cast<int>(usable_cpu_count()), [&](std::size_t j, std::size_t) {
    Column& col = table.column(j);
    if (!col.has_valid()) return;
    try {
      if (col.name().empty()) col.set_name(table.column_labels()[j]);
      out.cells[j] = read_variable_cells(std::move(col));
    } catch (...) {
      out.errors[j] = std::current_exception();
    }
  });
  return out;
}

}  // namespace

ParsedData parse_dataframe(Table table, const StatvarFactory& make) {
  const auto log = get_logger("gui");
  log->info("parse_dataframe: starting \u2014 {} columns, {} rows", table.cols(), table.rows());
  NameCleaner::instance().clear_used();
  ParsedData out;
  // A factory of its own gets the columns as they are; the variables are made in column order
  // either way, for their names depend on the names before them.
  ReadColumns read = make ? ReadColumns{} : read_columns(table);
  for (std::size_t j = 0; j < table.cols(); ++j) {
    const std::string label = table.column_labels()[j];
    Column& col = table.column(j);
    if (make ? !col.has_valid() : !read.cells[j] && !read.errors[j]) {
      // NaN does not count either: a column of NaN values holds no value.
      log->warn("parse_dataframe: column '{}' is entirely empty \u2014 skipped", label);
      out.empty_columns.push_back(label);
      continue;
    }
    try {
      if (make) {
        if (col.name().empty()) col.set_name(label);
        out.variables.push_back(make(label, std::move(col)));
      } else {
        if (read.errors[j]) std::rethrow_exception(read.errors[j]);
        out.variables.push_back(std::make_shared<Statvar>(label, std::move(*read.cells[j])));
      }
    } catch (const std::exception& e) {
      log->error("parse_dataframe: failed to create Statvar for column '{}': {}", label, e.what());
      out.problems.emplace_back(label, e.what());
    }
  }
  if (!out.problems.empty()) {
    std::string names = "[";
    for (std::size_t i = 0; i < out.problems.size(); ++i) names += (i ? ", '" : "'") + out.problems[i].first + "'";
    names += "]";
    log->warn("parse_dataframe: {} column(s) had errors: {}", out.problems.size(), names);
  }
  log->info("parse_dataframe: done \u2014 {} variables created, {} problems", out.variables.size(),
            out.problems.size());
  return out;
}

}  // namespace tvx
