/*
 * Turns variables into report entries, either a plain one each or one that compares groups. The
 * grouping column is first reduced to a sorted list of distinct values, built once and used for
 * every variable. Each variable's statistics are then taken per group and turned round, from
 * labels within a group to groups within a label, before its grouped figure is added.
 */
#include "workspace/descriptives_export.h"

#include <algorithm>

#include "core/log.h"
#include "core/value.h"
#include "workspace/variable_pane_model.h"

namespace tvx::gui::datasum {

std::vector<report::DescriptiveEntry> export_entries(const std::vector<std::shared_ptr<Statvar>>& vars,
                                                     const std::shared_ptr<Statvar>& group_var,
                                                     const std::string& primary) {
  std::vector<report::DescriptiveEntry> entries;
  std::vector<Value> groups;
  if (group_var && group_var->data()) {
    // The distinct non-missing values of the grouping variable, in the order of their texts.
    std::vector<std::pair<std::string, Value>> seen;
    const Column& g = *group_var->data();
    for (std::size_t i = 0; i < g.size(); ++i) {
      if (g.is_na(i)) continue;
      // Values belong to the same group when their texts match, and the first one met stands for
      // them. The sort below is by text too, so "10" comes before "2".
      std::string text = value_to_text(g.value(i));
      if (std::none_of(seen.begin(), seen.end(), [&](const auto& p) { return p.first == text; }))
        seen.emplace_back(std::move(text), g.value(i));
    }
    std::sort(seen.begin(), seen.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [text, v] : seen) groups.push_back(std::move(v));
  }
  for (const auto& var : vars) {
    // `groups` is filled only when the grouping variable has data, so dereferencing data() below
    // depends on this test.
    if (group_var && !groups.empty()) {
      report::DescriptiveEntry e;
      e.entry_name = var->name + "  [by: " + group_var->name + "]";
      // Per label, "{group}: {value}" for every group, "—" where a group lacks the label.
      const auto per_group = var->get_grouped_stats_labels(*group_var->data(), groups);
      std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> texts;
      std::vector<std::string> labels;
      for (const auto& [group, stats] : per_group) {
        texts.emplace_back(group, report::stats_labels_text(stats));
        // Labels keep the order of first appearance: groups holding N, Mean and N, Median give the
        // lines N, Mean, Median.
        for (const auto& [label, value] : texts.back().second)
          if (std::find(labels.begin(), labels.end(), label) == labels.end()) labels.push_back(label);
      }
      for (const std::string& label : labels) {
        std::string line;
        for (const auto& [group, stats] : texts) {
          const auto it = std::find_if(stats.begin(), stats.end(), [&](const auto& p) { return p.first == label; });
          if (!line.empty()) line += "  |  ";
          line += group + ": " + (it == stats.end() ? std::string("\u2014") : it->second);
        }
        e.stats_labels.emplace_back(label, line);
      }
      // A std::exception here costs the entry only its figure; the texts gathered above are still
      // exported.
      try {
        if (auto fig = pane::grouped_figure(*var, *group_var, 700, 450, primary))
          e.desc_figure = std::make_shared<const FigureJson>(std::move(fig->figure));
      } catch (const std::exception& ex) {
        module_log<"gui">()->warn("_grouped_figure_for_export: '{}' by '{}': {}", var->name, group_var->name,
                                  ex.what());
      }
      entries.push_back(std::move(e));
    } else {
      entries.push_back(report::descriptive_entry(*var));
    }
  }
  return entries;
}

}  // namespace tvx::gui::datasum
