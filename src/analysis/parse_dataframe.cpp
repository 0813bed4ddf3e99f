#include "analysis/parse_dataframe.h"

#include <exception>

#include "analysis/name_cleaner.h"
#include "core/log.h"

namespace tvx {

ParsedData parse_dataframe(Table table, const StatvarFactory& make) {
  const auto log = get_logger("gui");
  log->info("parse_dataframe: starting \u2014 {} columns, {} rows", table.cols(), table.rows());
  NameCleaner::instance().clear_used();
  ParsedData out;
  for (std::size_t j = 0; j < table.cols(); ++j) {
    const std::string label = table.column_labels()[j];
    Column& col = table.column(j);
    if (!col.has_valid()) {
      // NaN does not count either: a column of NaN values holds no value.
      log->warn("parse_dataframe: column '{}' is entirely empty \u2014 skipped", label);
      out.empty_columns.push_back(label);
      continue;
    }
    try {
      if (col.name().empty()) col.set_name(label);
      out.variables.push_back(make ? make(label, std::move(col)) : std::make_shared<Statvar>(label, std::move(col)));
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
