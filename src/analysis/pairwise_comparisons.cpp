/*
 * Builds the pairwise comparison tables by grouping the responses by factor level, running the
 * statistics and laying the result out as columns. The statistics address groups by index, so the
 * level names and the groups must stay in the same order from the split to the finished rows. The
 * one-factor and the two-way Tukey tables share one row builder. Exceptions raised while a table
 * is computed are logged and turned into a one-row table, so a caller still has something to show.
 */
#include "analysis/pairwise_comparisons.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <stdexcept>

#include "core/log.h"
#include "stats/k_group_tests.h"
#include "stats/tukey_hsd.h"

namespace tvx {
namespace {

// The responses of every level, levels in byte order.
struct Split {
  std::vector<std::string> levels;
  stats::Samples groups;
};

Split split_by_level(const std::vector<std::string>& factor, const std::vector<double>& response) {
  if (factor.size() != response.size())
    throw std::invalid_argument("The factor and the response have different lengths.");
  // The ordered map fixes the level order whatever the row order, and levels[i] names groups[i]
  // from here on.
  std::map<std::string, std::vector<double>> by_level;
  for (std::size_t i = 0; i < factor.size(); ++i) by_level[factor[i]].push_back(response[i]);
  Split out;
  for (auto& [level, values] : by_level) {
    out.levels.push_back(level);
    out.groups.push_back(std::move(values));
  }
  return out;
}

// Gives a failure the shape of a table: dashes in both group columns and the text under the column
// the caller names.
Table placeholder_row(const std::string& column, const std::string& text) {
  Table t;
  t.add_column("Group1", Column::texts({"-"}));
  t.add_column("Group2", Column::texts({"-"}));
  t.add_column(column, Column::texts({text}));
  return t;
}

Table tukey_rows(const std::vector<std::string>& levels, const stats::TukeyHsd& hsd) {
  std::vector<std::string> g1, g2;
  std::vector<double> diff, p, lo, hi;
  // Tukey's own orientation (second minus first) turned to Group1 - Group2, as every pairwise
  // table of independent groups reads.
  for (const auto& pair : hsd.pairs) {
    // The pair's indices refer to `levels`, so the names must come in the order in which the
    // groups were tested.
    g1.push_back(levels[pair.first]);
    g2.push_back(levels[pair.second]);
    diff.push_back(-pair.diff);
    p.push_back(pair.p);
    // Negating an interval also swaps its ends: a difference of 2 with limits 0.5 and 3.5 becomes
    // -2 with limits -3.5 and -0.5.
    lo.push_back(-pair.upper);
    hi.push_back(-pair.lower);
  }
  Table t;
  t.add_column("Group1", Column::texts(std::move(g1)));
  t.add_column("Group2", Column::texts(std::move(g2)));
  t.add_column("Mean Diff.", Column::floats(std::move(diff)));
  t.add_column("P-Value", Column::floats(std::move(p)));
  t.add_column("Lower CI", Column::floats(std::move(lo)));
  t.add_column("Upper CI", Column::floats(std::move(hi)));
  return t;
}

Table tukey_table(const std::vector<std::string>& factor, const std::vector<double>& response) {
  const Split s = split_by_level(factor, response);
  return tukey_rows(s.levels, stats::tukey_hsd(s.groups));
}

Table dunn_table(const std::vector<std::string>& factor, const std::vector<double>& response) {
  const Split s = split_by_level(factor, response);
  // Thrown inside the caller's try block, so a single level ends as the "Failed." row and not as
  // an exception.
  if (s.groups.size() < 2) throw std::invalid_argument("Dunn's test needs at least two groups.");
  const stats::DunnTest dunn = stats::dunn_test(s.groups);
  std::vector<std::string> g1, g2;
  std::vector<double> p;
  // Both orders of a pair are listed, so three levels give six rows; only a level against itself
  // is left out.
  for (std::size_t i = 0; i < s.levels.size(); ++i)
    for (std::size_t j = 0; j < s.levels.size(); ++j) {
      if (i == j) continue;
      g1.push_back(s.levels[i]);
      g2.push_back(s.levels[j]);
      p.push_back(dunn.p_adjusted[i][j]);
    }
  Table t;
  t.add_column("Group1", Column::texts(std::move(g1)));
  t.add_column("Group2", Column::texts(std::move(g2)));
  t.add_column("P-Value", Column::floats(std::move(p)));
  return t;
}

}  // namespace

Table run_pairwise_comparisons(const std::vector<std::string>& factor, const std::vector<double>& response,
                               std::string_view method) {
  std::string m(method);
  // The lambda takes unsigned char because std::tolower is undefined for negative values other
  // than EOF.
  std::transform(m.begin(), m.end(), m.begin(), [](unsigned char c) { return std::tolower(c); });
  if (m == "tukey") {
    try {
      return tukey_table(factor, response);
    } catch (const std::exception& e) {
      module_log<"pairwise_comparisons">()->error("run_pairwise_comparisons: error: {}", e.what());
      return placeholder_row("Error", e.what());
    }
  }
  if (m == "dunn") {
    try {
      return dunn_table(factor, response);
    } catch (const std::exception& e) {
      module_log<"pairwise_comparisons">()->warn("run_pairwise_comparisons: Dunn's test failed: {}", e.what());
      return placeholder_row("Result", "Failed.");
    }
  }
  // Outside both try blocks, so this one reaches the caller; it quotes the method as it was
  // passed, before lower-casing.
  throw std::invalid_argument("Unknown pairwise method '" + std::string(method) + "'.");
}

Table two_way_tukey_table(const std::vector<std::string>& a, const std::vector<std::string>& b,
                          const std::vector<double>& response, bool second) {
  try {
    // Filled by the call below; the indices in its pairs refer to this list.
    std::vector<std::string> levels;
    const stats::TukeyHsd hsd = stats::two_way_tukey_hsd(a, b, response, second, levels);
    return tukey_rows(levels, hsd);
  } catch (const std::exception& e) {
    module_log<"pairwise_comparisons">()->error("two_way_tukey_table: error: {}", e.what());
    return placeholder_row("Error", e.what());
  }
}

}  // namespace tvx
