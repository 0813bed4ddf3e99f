/*
 * Turns variable names into formula-safe text and lines up factor columns with an outcome for
 * designs with several factors. Columns are joined by row label: a lookup gives each row of the
 * first factor its row in another column, and only rows with a value in all columns are copied
 * out. The statistics of a cell come from the same routine as those of a single group. No state is
 * kept between calls, so the functions can be used in any order.
 */
#include "analysis/factorial_common.h"
#include "core/nan.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <tuple>

#include "analysis/analysis_outcome.h"
#include "analysis/regression_analyses.h"
#include "analysis/result_texts.h"
#include "stats/aligned_rows.h"
#include "stats/detail/value_order.h"

namespace tvx {
namespace {

using stats::same_row_labels;
using stats::detail::compare_values;
using stats::detail::ValueLess;

// For each row of `base`, the row of `c` with the same label (npos when it has none).
std::vector<std::size_t> match_rows(const Column& base, const Column& c) {
  constexpr std::size_t none = static_cast<std::size_t>(-1);
  std::vector<std::size_t> at(base.size(), none);
  // Equal labels pair the rows by position, without a check for duplicates; repeated labels raise
  // the error only on the lookup path below.
  if (same_row_labels(base, c)) {
    for (std::size_t i = 0; i < base.size(); ++i) at[i] = i;
    return at;
  }
  std::map<Value, std::size_t, ValueLess> index;
  for (std::size_t i = 0; i < c.size(); ++i)
    if (!index.emplace(c.row_label(i), i).second)
      throw AnalysisInputError("The row labels of '" + c.name() + "' are not unique; the columns cannot be aligned.");
  // Only the labels of `c` must be unique: a label repeated in `base` finds the same row of `c`
  // each time.
  for (std::size_t i = 0; i < base.size(); ++i)
    if (auto it = index.find(base.row_label(i)); it != index.end()) at[i] = it->second;
  return at;
}

}  // namespace

std::string formula_safe_name(std::string_view name, FormulaNameRules rules) {
  std::string out;
  for (std::size_t i = 0; i < name.size();) {
    const auto c = static_cast<unsigned char>(name[i]);
    const bool keep = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    std::size_t len = 1;
    // The lead byte tells how long a UTF-8 character is, and the loop takes only continuation
    // bytes, so a cut-off sequence does not swallow the next character. "é" (C3 A9) has length 2
    // and gives one "_".
    if (c >= 0xC0) {
      const std::size_t want = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
      while (len < want && i + len < name.size() && (static_cast<unsigned char>(name[i + len]) & 0xC0) == 0x80) ++len;
    }
    out.push_back(keep ? static_cast<char>(c) : '_');
    i += len;
  }
  if (rules == FormulaNameRules::CharactersOnly) return out;
  // For example "2 x (é)" is "2_x____" at this point, then "2_x_", then "2_x", and the digit rule
  // makes it "var_2_x". A name without a letter or digit ends up empty.
  std::string collapsed;
  for (char ch : out)
    if (!(ch == '_' && !collapsed.empty() && collapsed.back() == '_')) collapsed.push_back(ch);
  const auto first = collapsed.find_first_not_of('_');
  collapsed =
      first == std::string::npos ? std::string() : collapsed.substr(first, collapsed.find_last_not_of('_') - first + 1);
  // The digit rule comes after the trimming, so that "_1x" too becomes a name that starts with a letter.
  if (!collapsed.empty() && collapsed[0] >= '0' && collapsed[0] <= '9') collapsed = "var_" + collapsed;
  if (rules == FormulaNameRules::Full) {
    const auto& reserved = formula_reserved_names();
    if (std::find(reserved.begin(), reserved.end(), collapsed) != reserved.end()) collapsed += "_var";
  }
  return collapsed;
}

FactorFrame complete_factor_rows(const std::vector<const Column*>& factors, const Column& outcome) {
  FactorFrame f;
  f.factors.resize(factors.size());
  if (factors.empty()) return f;
  const Column& base = *factors.front();
  std::vector<std::vector<std::size_t>> at;
  for (const Column* c : factors) at.push_back(match_rows(base, *c));
  const std::vector<std::size_t> y_at = match_rows(base, outcome);
  constexpr std::size_t none = static_cast<std::size_t>(-1);
  for (std::size_t i = 0; i < base.size(); ++i) {
    const std::size_t yi = y_at[i];
    // The test for `none` has to come first, since `none` is not a row that can be read.
    if (yi == none || outcome.is_na(yi)) continue;
    const double y = outcome.as_double(yi);
    if (std::isnan(y)) continue;
    bool complete = true;
    for (std::size_t k = 0; k < factors.size() && complete; ++k)
      complete = at[k][i] != none && !factors[k]->is_na(at[k][i]);
    if (!complete) continue;
    // Nothing is stored until the whole row has passed, so the factor vectors and the outcome keep
    // equal lengths, which rows() relies on.
    for (std::size_t k = 0; k < factors.size(); ++k) f.factors[k].push_back(value_to_text(factors[k]->value(at[k][i])));
    f.outcome.push_back(y);
  }
  return f;
}

std::vector<std::string> first_appearance(const std::vector<std::string>& values) {
  std::vector<std::string> out;
  // The set only tells what has been seen; the order comes from `out`.
  std::set<std::string> seen;
  for (const auto& v : values)
    if (seen.insert(v).second) out.push_back(v);
  return out;
}

CellStat mean_cell(std::string first, std::string second, const std::vector<double>& x) {
  const GroupStat g = group_stat("", x);
  CellStat c;
  c.first = std::move(first);
  c.second = std::move(second);
  c.n = g.n;
  c.mean = g.mean;
  c.sd = g.sd;
  c.se = g.se;
  c.lower = g.lower;
  c.upper = g.upper;
  return c;
}

void sort_cells(std::vector<CellStat>& rows) {
  // NaN sorts after every number, so that the order is total.
  const auto num_less = [](double a, double b) {
    // A plain < would make NaN tie with every number and break the ordering std::stable_sort
    // requires. Here 1 comes before NaN, and two NaNs tie.
    if (std::isnan(a) || std::isnan(b)) return !std::isnan(a) && std::isnan(b);
    return a < b;
  };
  std::stable_sort(rows.begin(), rows.end(), [&](const CellStat& a, const CellStat& b) {
    if (const int c = compare_values(a.first, b.first)) return c < 0;
    if (const int c = compare_values(a.second, b.second)) return c < 0;
    if (a.n != b.n) return a.n < b.n;
    // The first field that differs decides; rows equal in all fields keep their input order.
    for (auto [x, y] : {std::pair{a.mean, b.mean}, {a.sd, b.sd}, {a.se, b.se}, {a.lower, b.lower}, {a.upper, b.upper}})
      if (num_less(x, y) || num_less(y, x)) return num_less(x, y);
    return false;
  });
}

}  // namespace tvx
