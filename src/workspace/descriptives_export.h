#pragma once
// What the Data Summary's export writes: one entry per variable, taken on the Tk thread so that
// the worker that writes the document reads texts and figures only, never a variable.
#include <memory>
#include <string>
#include <vector>

#include "analysis/statvar.h"
#include "report/file_exporter.h"

namespace tvx::gui::datasum {

// Without a grouping variable (or one without values): each variable's own entry (its name, its
// statistics and its current figure). With one: "{name}  [by: {group}]", one line per statistic
// reading "{group}: {value}" for every group value (sorted by their texts) joined by "  |  ",
// "—" where a group lacks the statistic, and the grouped figure at 700 x 450 (`primary` is the
// theme colour of its notices; a figure that fails is left out and logged).
std::vector<report::DescriptiveEntry> export_entries(const std::vector<std::shared_ptr<Statvar>>& vars,
                                                     const std::shared_ptr<Statvar>& group_var,
                                                     const std::string& primary);

}  // namespace tvx::gui::datasum
