/*
 * Turns the columns of two or more raters into agreement outcomes: Kendall's W, Fleiss' kappa,
 * Cohen's kappa and percent agreement. An entry function calls its outcome builder inside guarded,
 * which turns exceptions into failure outcomes. The builder first gets a run struct, made by
 * joining the columns, refusing unsuitable data and computing the statistics once. Texts, tables,
 * figure data and named numbers are then all formatted from that struct, so they cannot disagree.
 * The multi-rater runs keep a pointer to the caller's group name and must not outlive the call.
 */
#include "analysis/agreement_analyses.h"
#include "analysis/number_texts.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "analysis/category_lists.h"
#include "analysis/result_texts.h"
#include "core/log.h"
#include "core/number_format.h"
#include "stats/agreement.h"
#include "stats/aligned_rows.h"
#include "stats/correlation.h"
#include "stats/distributions.h"
#include "stats/significance.h"

namespace tvx {
namespace {

// Stands for a value that could not be computed. It becomes a missing cell in the tables and words
// in the texts, and since comparisons with it are false, a test such as p < 0.05 on it gives
// false.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A condition of the data that the user is told about in plain words. guarded passes its text on
// unchanged and without a log entry, while other exceptions are logged as errors and get the
// analysis's failure prefix.
class Refusal : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::string ptext(double p) { return stats::p_value_text(p); }
// A number of these English texts; one that cannot be computed (a proportion of no cases) in words.
std::string agreement_number(double x, const char* spec) { return number_text_in("en", x, spec); }
// The percent sign goes only to a finite share, so an undefined one reads as words without a stray
// sign. A share of 0.8333 gives 83.3%.
std::string agreement_percent(double x) {
  return std::isfinite(x) ? format_number(100 * x, ".1f") + "%" : number_text_in("en", x, "");
}
// For counts held as doubles: 12.0 prints as 12.
std::string count(double x) { return format_number(x, ".0f"); }

// Text that does not parse as a number becomes NaN rather than an error, so one unreadable cell
// costs its row in rater_table and not the whole analysis.
double to_number(const Value& v) {
  if (const auto* s = std::get_if<std::string>(&v)) return text_number(*s).value_or(kNaN);
  return stats::number_of(v);
}

// ---- the complete-case rater table ----

struct RaterTable {
  // Only the array of the requested mode is filled, the other stays empty. The inner vectors all
  // have `rows` entries, and the same index means the same case for every rater.
  std::vector<std::vector<double>> numbers;     // [rater][row], numeric mode
  std::vector<std::vector<std::string>> texts;  // [rater][row], text mode
  std::vector<std::string> groups;              // per row, "" with `has_group` false
  // Filled, like groups, only when a grouping column was passed to rater_table, and empty
  // otherwise. The flag keeps the empty placeholder text in groups from being taken for a level.
  std::vector<bool> has_group;
  std::size_t rows = 0;
};

// Joins the raters on their row labels and keeps the cases as parallel columns. In numeric mode a
// row is dropped for all raters as soon as one of its cells is no number; in text mode each joined
// row is kept. A row whose grouping value is missing stays in the table: it counts for all data
// and for no level.
RaterTable rater_table(const std::vector<const Column*>& raters, bool numeric, const Column* group) {
  const JoinedRows j = join_on_labels(raters, group);
  RaterTable t;
  const std::size_t m = raters.size();
  if (numeric) t.numbers.resize(m);
  else t.texts.resize(m);
  for (std::size_t r = 0; r < j.values.size(); ++r) {
    const auto& row = j.values[r];
    if (numeric) {
      std::vector<double> x(m);
      bool ok = true;
      for (std::size_t c = 0; c < m && ok; ++c) {
        x[c] = to_number(row[c]);
        ok = !std::isnan(x[c]);
      }
      if (!ok) continue;
      // The columns grow only after the whole row has passed. Pushing during the check would leave
      // them with different lengths and pair a case of one rater with another case of the next.
      // Leaving the loop turn early above also keeps the group vectors in step with `rows`.
      for (std::size_t c = 0; c < m; ++c) t.numbers[c].push_back(x[c]);
    } else {
      for (std::size_t c = 0; c < m; ++c) t.texts[c].push_back(category_text(row[c]));
    }
    if (group) {
      const bool has = !std::holds_alternative<Missing>(j.side[r]);
      t.has_group.push_back(has);
      t.groups.push_back(has ? category_text(j.side[r]) : std::string());
    }
    ++t.rows;
  }
  return t;
}

// Needs both the column and its name. A grouping variable that is itself one of the raters is
// turned down, because that rater would be constant within each level and there would be nothing
// left to compare.
bool stratifies(const Column* group, const std::string* group_name, const std::vector<std::string>& names) {
  return group && group_name && std::find(names.begin(), names.end(), *group_name) == names.end();
}

// The complete cases of three or more raters, with the level of each where the grouping variable
// is not one of them; refused with fewer raters or fewer than `min_rows` cases. `coefficient` and
// `raters` name the coefficient and what it calls its raters in the refusals.
RaterTable complete_raters(const std::vector<const Column*>& data, const std::vector<std::string>& names,
                           const Column* group, const std::string* group_name, bool numeric, std::size_t min_rows,
                           const std::string& coefficient, const std::string& raters) {
  const std::size_t m = names.size();
  if (m < 3) throw Refusal(coefficient + " requires at least 3 " + raters + " (got " + std::to_string(m) + ").");
  // A mistake of the caller and not a property of the data, hence no Refusal: guarded logs it as
  // an error. The later loops use one index for names and columns and rely on equal numbers.
  if (data.size() != m) throw std::invalid_argument("the rater columns and names differ in number");
  // A grouping column that does not stratify is not passed on, so it takes no part in the join.
  // The run functions ask stratifies the same question again before they call level_rows, and the
  // two answers have to agree.
  RaterTable t = rater_table(data, numeric, stratifies(group, group_name, names) ? group : nullptr);
  if (t.rows < min_rows)
    throw Refusal("Only " + std::to_string(t.rows) + " complete cases across all " + std::to_string(m) + " " + raters +
                  " \u2014 at least " + std::to_string(min_rows) + " are required.");
  return t;
}

// The rows of each level of the stratifying variable, levels in the order the tables list them.
std::vector<std::pair<std::string, std::vector<std::size_t>>> level_rows(const RaterTable& t) {
  // Needs a table built with a grouping column, since has_group is empty otherwise. Rows without a
  // level appear in no list, so the sizes can add up to less than `rows`: of 10 cases with 2
  // missing levels, the lists may hold 5 and 3.
  std::vector<std::string> present;
  for (std::size_t i = 0; i < t.rows; ++i)
    if (t.has_group[i]) present.push_back(t.groups[i]);
  std::vector<std::pair<std::string, std::vector<std::size_t>>> out;
  for (auto& level : sorted_categories(present)) {
    std::vector<std::size_t> rows;
    for (std::size_t i = 0; i < t.rows; ++i)
      if (t.has_group[i] && t.groups[i] == level) rows.push_back(i);
    // The name is moved out only here, after the loop above has compared against it for the last
    // time.
    out.emplace_back(std::move(level), std::move(rows));
  }
  return out;
}

// One level of the stratifying variable: its complete cases and the coefficient within them,
// absent where they are too few or it could not be computed.
template <typename Stat>
struct Stratum {
  std::string level;
  // Kept even when there is no statistic, so that the summary table can still show how many cases
  // the level had.
  std::size_t n = 0;
  std::optional<Stat> s;
};

// Table columns with missing cells where a value is NaN.
Column floats_or_missing(const std::vector<double>& v) {
  std::vector<std::uint8_t> missing(v.size());
  std::vector<double> x(v);
  for (std::size_t i = 0; i < v.size(); ++i)
    if (std::isnan(v[i])) {
      missing[i] = 1;
      // The flag alone marks the cell as missing. The 0 beneath it keeps NaN out of the stored
      // values.
      x[i] = 0;
    }
  return Column::floats(std::move(x), std::move(missing));
}

// The integer counterpart, for values that are whole numbers already, since the cast cuts off a
// fraction. NaN has to be tested before the cast, because converting it to an integer is undefined
// in C++. A missing cell keeps the 0 that the vector was created with.
Column ints_or_missing(const std::vector<double>& v) {
  std::vector<std::uint8_t> missing(v.size());
  std::vector<std::int64_t> x(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (std::isnan(v[i])) missing[i] = 1;
    else x[i] = static_cast<std::int64_t>(v[i]);
  }
  return Column::ints(std::move(x), std::move(missing));
}

// Rounding is for table cells only. The texts, the figure data and the named numbers take the full
// values.
double r4(double x) { return round_decimals(x, 4); }

// NaN entries are kept as they are; the JSON library writes them as null when the value is turned
// into text.
nlohmann::json matrix_json(const std::vector<std::vector<double>>& m) {
  nlohmann::json a = nlohmann::json::array();
  for (const auto& row : m) a.push_back(row);
  return a;
}

// ---- the summary table of all data and each stratum ----

// A row of the summary table: the subset, its complete cases, the cells of the coefficient's own
// columns in their order (NaN for a missing cell) and its Landis-Koch band or why it has none.
struct StratumRow {
  std::string subset;
  double n = kNaN;
  // Needs one entry per column passed to stratum_table, in the same order, including rows of
  // levels without a statistic.
  std::vector<double> cells;
  std::string band;
};

// A column of the coefficient's own: its header and whether its cells are counts.
struct StratumColumn {
  const char* label;
  bool counts = false;
};

// Subset, N and Raters, the coefficient's own columns, then Agreement.
Table stratum_table(std::size_t raters, const std::vector<StratumColumn>& columns,
                    const std::vector<StratumRow>& rows) {
  std::vector<std::string> subset, bands;
  std::vector<double> n;
  std::vector<std::vector<double>> cells(columns.size());
  for (const auto& r : rows) {
    subset.push_back(r.subset);
    n.push_back(r.n);
    bands.push_back(r.band);
    // at() throws when a row has fewer cells than there are columns, so a mismatch ends as a
    // failed outcome through guarded and not as a read past the end.
    for (std::size_t c = 0; c < columns.size(); ++c) cells[c].push_back(r.cells.at(c));
  }
  Table table;
  table.add_column("Subset", Column::texts(subset));
  table.add_column("N", ints_or_missing(n));
  // A complete case has a rating from each rater, so the number of raters is the same in all rows
  // and strata.
  table.add_column("Raters", ints_or_missing(std::vector<double>(rows.size(), double(raters))));
  for (std::size_t c = 0; c < columns.size(); ++c)
    table.add_column(columns[c].label, columns[c].counts ? ints_or_missing(cells[c]) : floats_or_missing(cells[c]));
  table.add_column("Agreement", Column::texts(bands));
  return table;
}

// ---- Kendall's W ----

struct ConcordanceSubset {
  stats::KendallW w;
  // Symmetric, one row and column per rater, with 1 on the diagonal and NaN for a pair whose
  // correlation failed.
  std::vector<std::vector<double>> rho;
  double mean_rho = kNaN;
  // Names of the raters that run against the others. Empty means that the aligned values below
  // equal W and its p.
  std::vector<std::string> flipped;
  double W_aligned = kNaN, p_aligned = kNaN;
};

// Averages what is there: 0.5, NaN and 0.7 give 0.6. With no number at all the result is NaN, not
// 0, so that nothing to average is not read as no correlation.
double mean_ignoring_nan(const std::vector<double>& v) {
  double s = 0;
  std::size_t n = 0;
  for (double x : v)
    if (!std::isnan(x)) {
      s += x;
      ++n;
    }
  return n ? s / static_cast<double>(n) : kNaN;
}

// Computes W, then the Spearman correlation of each pair, then looks for raters whose scale runs
// the other way and computes W once more with those turned round. Returns nothing when kendall_w
// reports that it has no result; a failure in the later steps only leaves NaN in its own fields.
std::optional<ConcordanceSubset> concordance(const std::vector<std::vector<double>>& columns,
                                             const std::vector<std::string>& names) {
  ConcordanceSubset s;
  s.w = stats::kendall_w(columns);
  if (!s.w.ok) return std::nullopt;
  const std::size_t m = columns.size();
  s.rho.assign(m, std::vector<double>(m, kNaN));
  std::vector<double> off;
  for (std::size_t i = 0; i < m; ++i) {
    s.rho[i][i] = 1.0;
    for (std::size_t j = i + 1; j < m; ++j) {
      double r = kNaN;
      // One failing pair must not cost the whole analysis. Its correlation stays NaN, and both the
      // overall mean and the raters' own means skip it.
      try {
        r = stats::spearman_test(columns[i], columns[j]).r;
      } catch (const std::exception&) {
      }
      s.rho[i][j] = s.rho[j][i] = r;
      off.push_back(r);
    }
  }
  s.mean_rho = mean_ignoring_nan(off);
  std::vector<std::size_t> flipped;
  for (std::size_t i = 0; i < m; ++i) {
    std::vector<double> others;
    for (std::size_t j = 0; j < m; ++j)
      if (j != i) others.push_back(s.rho[i][j]);
    const double mr = mean_ignoring_nan(others);
    // A rater counts as reversed when its mean correlation with the others is negative. If A and B
    // correlate at 0.9 and C at -0.8 with both, the means are 0.05 for A, 0.05 for B and -0.8 for
    // C, so only C is turned. A rater without any computed pair has a NaN mean and is left alone.
    if (!std::isnan(mr) && mr < 0) {
      flipped.push_back(i);
      s.flipped.push_back(names[i]);
    }
  }
  if (flipped.empty()) {
    s.W_aligned = s.w.W;
    s.p_aligned = s.w.p;
  } else {
    std::vector<std::vector<double>> aligned = columns;
    // Changing the sign reverses the ranks and leaves ties tied: 1, 2, 2, 5 with ranks 1, 2.5,
    // 2.5, 4 becomes -1, -2, -2, -5 with ranks 4, 2.5, 2.5, 1. It is done on a copy, so W and the
    // correlations above still describe the data as given.
    for (std::size_t i : flipped)
      for (double& x : aligned[i]) x = -x;
    const stats::KendallW w2 = stats::kendall_w(aligned);
    s.W_aligned = w2.ok ? w2.W : kNaN;
    s.p_aligned = w2.ok ? w2.p : kNaN;
  }
  return s;
}

// Kendall's W over the complete cases and within each level of the stratifying variable.
struct KendallRun {
  std::vector<std::string> names;
  // Points to the caller's string. Strata are added only when it is set, so the loops over them
  // may dereference it.
  const std::string* group_name = nullptr;  // set when stratified
  std::size_t rows = 0;
  ConcordanceSubset whole;
  std::vector<Stratum<ConcordanceSubset>> strata;  // a level whose ranks are degenerate is left out
};

KendallRun kendall_run(const std::vector<const Column*>& data, const std::vector<std::string>& names,
                       const Column* group, const std::string* group_name) {
  const std::size_t m = names.size();
  const RaterTable t = complete_raters(data, names, group, group_name, true, 3, "Kendall's W", "variables");
  const bool strat = stratifies(group, group_name, names);
  auto whole = concordance(t.numbers, names);
  if (!whole)
    throw Refusal("Kendall's W could not be computed (degenerate ranks \u2014 check for constant variables).");
  // The values follow the order in which KendallRun declares its fields, so a field added or moved
  // there has to be matched here.
  KendallRun r{names, strat ? group_name : nullptr, t.rows, std::move(*whole), {}};
  if (!strat) return r;
  for (const auto& [level, idx] : level_rows(t)) {
    // A level with one or two cases is recorded without a statistic. This is the only way a level
    // without one gets into the list, since degenerate levels are not added at all, and so the
    // summary table can give N < 3 as the reason.
    if (idx.size() < 3) {
      r.strata.push_back({level, idx.size(), std::nullopt});
      continue;
    }
    std::vector<std::vector<double>> cols(m);
    // The level gets columns of its own, so W, the correlations and the direction check are worked
    // out from its cases alone. A rater can be reversed in one level and not in the whole.
    for (std::size_t c = 0; c < m; ++c)
      for (std::size_t i : idx) cols[c].push_back(t.numbers[c][i]);
    if (auto s = concordance(cols, names)) r.strata.push_back({level, idx.size(), std::move(s)});
  }
  return r;
}

std::string kendall_result_text(const KendallRun& r) {
  const std::size_t m = r.names.size();
  const auto& w = r.whole.w;
  std::vector<std::string> lines{
      "Kendall's W (Coefficient of Concordance)",
      "Raters / devices (" + std::to_string(m) + "): " + join_texts(r.names, ", "),
      "Complete cases: " + std::to_string(r.rows) + (r.group_name ? "  |  Stratified by: " + *r.group_name : ""),
      "",
      "Kendall's W:          " + agreement_number(w.W, ".4f") + "  (" + landis_koch(w.W) + " agreement)",
      "Chi-Square:           " + agreement_number(w.chi2, ".3f") + "  on df = " + count(w.df),
      "Significance:         " + ptext(w.p),
      "Mean pairwise rho:    " + agreement_number(r.whole.mean_rho, ".4f"),
      "",
      "Cross-check: W = ((m-1) * mean_rho + 1) / m = " +
          agreement_number(((double(m) - 1) * r.whole.mean_rho + 1) / double(m), ".4f")};
  if (!r.whole.flipped.empty()) {
    lines.insert(lines.end(),
                 {"", "Direction warning:",
                  "  These variables run opposite to the consensus: " + join_texts(r.whole.flipped, ", ") + ".",
                  "  After aligning their direction, W = " + agreement_number(r.whole.W_aligned, ".4f") + " (" +
                      ptext(r.whole.p_aligned) + ").",
                  "  Check whether lower values mean greater severity for them; if so, use the aligned "
                  "figure."});
  }
  lines.insert(lines.end(), {"", "Pairwise Spearman rho:"});
  for (std::size_t i = 0; i < m; ++i)
    for (std::size_t j = i + 1; j < m; ++j)
      lines.push_back("  " + r.names[i] + " vs " + r.names[j] +
                      ": rho = " + agreement_number(r.whole.rho[i][j], "+.4f"));
  // The heading is written together with the first level that has a statistic, so it never stands
  // over an empty list. Levels without one are passed over here and appear only in the summary
  // table.
  bool heading = false;
  for (const auto& l : r.strata) {
    if (!l.s) continue;
    if (!heading) lines.insert(lines.end(), {"", "Concordance within each level of " + *r.group_name + ":"});
    heading = true;
    lines.push_back("  - " + l.level + ": W = " + agreement_number(l.s->w.W, ".4f") + " (" + landis_koch(l.s->w.W) +
                    "), " + ptext(l.s->w.p) + ", N = " + std::to_string(l.s->w.n));
  }
  return join_texts(lines, "\n");
}

std::string kendall_report(const KendallRun& r) {
  const auto& w = r.whole.w;
  std::string report =
      "Rank agreement across the " + std::to_string(r.names.size()) + " measurements (" + join_texts(r.names, ", ") +
      ") was quantified with Kendall's coefficient of concordance on " + std::to_string(r.rows) +
      " complete cases. W was " + agreement_number(w.W, ".3f") + " (chi-square = " + agreement_number(w.chi2, ".2f") +
      ", df = " + count(w.df) + ", " + ptext(w.p) + "), indicating " + landis_koch(w.W) + " and " +
      (w.p < 0.05 ? "statistically significant" : "no statistically significant") +
      " concordance. The mean pairwise Spearman correlation was " + agreement_number(r.whole.mean_rho, ".3f") +
      ", consistent with W through the identity W = ((m-1)r + 1)/m.";
  if (!r.whole.flipped.empty())
    report += " Note that " + join_texts(r.whole.flipped, ", ") +
              " correlated negatively with the remaining measurements; after direction alignment W was " +
              agreement_number(r.whole.W_aligned, ".3f") + ".";
  // Collected first, so that the sentence is added only when at least one level has a W.
  std::vector<std::string> parts;
  for (const auto& l : r.strata)
    if (l.s) parts.push_back(l.level + " W = " + agreement_number(l.s->w.W, ".3f") + " (" + ptext(l.s->w.p) + ")");
  if (!parts.empty()) report += " Within-group concordance was: " + join_texts(parts, "; ") + ".";
  return report;
}

StratumRow kendall_row(std::string subset, std::size_t n, const ConcordanceSubset& s) {
  // The five cells follow the column list in kendall_outcome: W, chi-square, df, p and mean rho. A
  // change to one list needs the same change in the other. P-values keep six decimals, since four
  // would show many small ones as 0.
  return {std::move(subset),
          double(n),
          {r4(s.w.W), round_decimals(s.w.chi2, 3), s.w.df, round_decimals(s.w.p, 6), r4(s.mean_rho)},
          landis_koch(s.w.W)};
}

// Stores the unrounded statistics under fixed names. Those of a level get the prefix levels. and
// the level's key part, so they cannot overwrite the overall ones. A level without statistics gets
// no keys at all, rather than keys holding NaN.
void put_kendall_numbers(Numbers& nums, const KendallRun& r) {
  const auto& w = r.whole.w;
  for (const auto& [name, v] : {std::pair<const char*, double>{"W", w.W},
                                {"chi2", w.chi2},
                                {"df", w.df},
                                {"p", w.p},
                                {"mean_rho", r.whole.mean_rho},
                                {"W_aligned", r.whole.W_aligned},
                                {"p_aligned", r.whole.p_aligned},
                                {"n", double(w.n)},
                                {"m", double(w.m)}})
    nums.set(name, v);
  for (const auto& l : r.strata) {
    if (!l.s) continue;
    const std::string key = "levels." + numbers_key_part(l.level) + ".";
    for (const auto& [name, v] : {std::pair<const char*, double>{"W", l.s->w.W},
                                  {"chi2", l.s->w.chi2},
                                  {"df", l.s->w.df},
                                  {"p", l.s->w.p},
                                  {"mean_rho", l.s->mean_rho},
                                  {"n", double(l.s->w.n)}})
      nums.set(key + name, v);
  }
}

AnalysisOutcome kendall_outcome(const std::vector<const Column*>& data, const std::vector<std::string>& names,
                                const Column* group, const std::string* group_name) {
  const KendallRun r = kendall_run(data, names, group, group_name);
  const std::size_t m = r.names.size();
  const auto& w = r.whole.w;
  std::vector<StratumRow> rows{kendall_row("All data", r.rows, r.whole)};
  // The five NaN stand for the five columns of the coefficient and become missing cells, so a
  // small level still has its row with its number of cases.
  for (const auto& l : r.strata)
    rows.push_back(l.s ? kendall_row(l.level, l.n, *l.s)
                       : StratumRow{l.level, double(l.n), std::vector<double>(5, kNaN), "not estimable (N < 3)"});

  auto data_json = std::make_shared<nlohmann::json>(nlohmann::json::object());
  nlohmann::json& d = *data_json;
  d["labels"] = r.names;
  d["ranks"] = matrix_json(w.ranks);
  d["rank_sums"] = w.rank_sums;
  d["matrix"] = matrix_json(r.whole.rho);
  d["matrix_label"] = "Spearman rho";
  d["title"] = "Rank agreement across " + std::to_string(m) + " measurements";
  d["W"] = w.W;
  d["p"] = w.p;
  d["n"] = w.n;
  d["m"] = w.m;
  d["mean_rho"] = r.whole.mean_rho;
  d["flipped"] = r.whole.flipped;

  AnalysisOutcome out(KENDALL_W_OUTCOME_LENGTH);
  out.set_success(true);
  out.set_result_text(kendall_result_text(r));
  out.set_report_text(kendall_report(r));
  // True when W differs significantly from no concordance at the 5% level. It says nothing about
  // how strong the agreement is; the Landis-Koch band does that.
  out[OUTCOME_VERDICT] = w.p < 0.05;
  out[KENDALL_W_SUMMARY_TABLE] =
      stratum_table(m, {{"Kendall W"}, {"Chi-Square"}, {"df", true}, {"P-Value"}, {"Mean Spearman rho"}}, rows);
  out[KENDALL_W_DATA] = JsonItem(std::move(data_json));
  put_kendall_numbers(out.numbers, r);
  return out;
}

// ---- two raters ----

struct CrossTab {
  std::vector<std::string> categories;
  std::vector<std::vector<double>> counts;  // [rater 1 category][rater 2 category]
  std::size_t n = 0;
};

// Categories are the union of both raters' values, which keeps the table square with agreement on
// the diagonal. If rater 1 used A and B and rater 2 used B and C, the table is 3 x 3, with a row
// of zeros for C and a column of zeros for A.
CrossTab crosstab(const Column& v1, const Column& v2) {
  const RaterTable t = rater_table({&v1, &v2}, false, nullptr);
  CrossTab c;
  c.n = t.rows;
  // Without cases the result has no categories and no counts; two_rater_table refuses it before
  // anyone divides by n.
  if (c.n == 0) return c;
  std::vector<std::string> all = t.texts[0];
  all.insert(all.end(), t.texts[1].begin(), t.texts[1].end());
  c.categories = sorted_categories(all);
  const std::size_t k = c.categories.size();
  c.counts.assign(k, std::vector<double>(k, 0.0));
  // Relies on the text being in the list, which holds because the categories come from these same
  // two columns. There is no check for a text that is not found.
  auto index = [&](const std::string& s) {
    return static_cast<std::size_t>(std::find(c.categories.begin(), c.categories.end(), s) - c.categories.begin());
  };
  for (std::size_t i = 0; i < c.n; ++i) c.counts[index(t.texts[0][i])][index(t.texts[1][i])] += 1;
  return c;
}

// The cross table of two raters' complete cases, refused without any or with a single category;
// `analysis` names the analysis in the refusal.
CrossTab two_rater_table(const Column& v1, const Column& v2, const std::string& analysis) {
  CrossTab c = crosstab(v1, v2);
  // Tested before the number of categories: without cases there are no categories either, and the
  // other message would name the wrong reason.
  if (c.n == 0) throw Refusal("No complete cases for the two selected variables.");
  const std::size_t k = c.categories.size();
  if (k < 2) throw Refusal(analysis + " needs at least 2 categories (found " + std::to_string(k) + ").");
  return c;
}

// Tables are built by column, so the outer loop runs over rater 2's categories and the inner one
// over rater 1's. The row labels are therefore rater 1's categories, and the two attributes name
// the rater on each side.
Table contingency_table(const CrossTab& c, const std::string& v1_name, const std::string& v2_name) {
  Table t;
  for (std::size_t j = 0; j < c.categories.size(); ++j) {
    std::vector<std::int64_t> col;
    for (std::size_t i = 0; i < c.categories.size(); ++i) col.push_back(static_cast<std::int64_t>(c.counts[i][j]));
    t.add_column(c.categories[j], Column::ints(std::move(col)));
  }
  t.set_row_labels(std::make_shared<const Column>(Column::texts(c.categories)));
  t.attrs()["index_name"] = v1_name;
  t.attrs()["columns_name"] = v2_name;
  return t;
}

struct BinaryMetrics {
  // The four cells: a is both positive, d both negative, b rater 1 negative and rater 2 positive,
  // c rater 1 positive and rater 2 negative. The suffix ref1 or ref2 below names the rater taken
  // as the comparator.
  double a = 0, b = 0, c = 0, d = 0, n = 0;
  double opa = 0, ppa = 0, npa = 0;
  std::pair<double, double> opa_ci;
  double ppa_ref2 = 0, npa_ref2 = 0, ppa_ref1 = 0, npa_ref1 = 0;
  std::pair<double, double> ppa_ci_ref2, npa_ci_ref2, ppa_ci_ref1, npa_ci_ref1;
  double pabak = 0, prevalence_index = 0, bias_index = 0, mcnemar_p = 0;
};

// An empty denominator gives NaN, which the texts put in words and the tables show as missing, in
// place of an infinite or made-up share.
double ratio(double x, double d) { return d > 0 ? x / d : kNaN; }

// Two-sided exact binomial test of x successes in n trials at 1/2 (R's binom.test): the
// probability of every outcome no more likely than x.
double exact_binomial_half(double x, double n) {
  // Without discordant pairs there is no evidence of a difference, so p is 1. At 1/2 the
  // distribution is symmetric, which lets the smaller tail be doubled: 1 success in 5 trials gives
  // 2 * (1 + 5) / 32 = 0.375.
  if (n <= 0) return 1.0;
  const double lo = std::min(x, n - x);
  // An even split is the likeliest outcome of all, so each outcome counts and p is 1. Doubling
  // would count the middle one twice.
  if (lo == n - lo) return 1.0;
  return std::min(1.0, 2 * stats::binom_cdf(lo, n, 0.5));
}

// Takes a 2 x 2 table with at least one case, category 0 being the negative class and 1 the
// positive. For the rows {40, 5} and {10, 45}: d = 40, b = 5, c = 10, a = 45 and n = 100, so
// overall agreement is 0.85, PPA 90 / 105 = 0.857 and NPA 80 / 95 = 0.842. Swapping the categories
// swaps PPA with NPA.
BinaryMetrics binary_metrics(const std::vector<std::vector<double>>& t) {
  BinaryMetrics m;
  m.d = t[0][0];
  m.b = t[0][1];
  m.c = t[1][0];
  m.a = t[1][1];
  m.n = m.a + m.b + m.c + m.d;
  m.opa = (m.a + m.d) / m.n;
  m.opa_ci = stats::wilson_interval(m.a + m.d, m.n);
  m.ppa = ratio(2 * m.a, 2 * m.a + m.b + m.c);
  m.npa = ratio(2 * m.d, 2 * m.d + m.b + m.c);
  // With rater 2 as the comparator, a + b are the cases it called positive and d + c those it
  // called negative. The ref1 forms below do the same for rater 1, with b and c trading places. In
  // the example above, PPA is 45 / 50 = 0.9 against rater 2 and 45 / 55 = 0.818 against rater 1.
  m.ppa_ref2 = ratio(m.a, m.a + m.b);
  m.npa_ref2 = ratio(m.d, m.d + m.c);
  m.ppa_ci_ref2 = stats::wilson_interval(m.a, m.a + m.b);
  m.npa_ci_ref2 = stats::wilson_interval(m.d, m.d + m.c);
  m.ppa_ref1 = ratio(m.a, m.a + m.c);
  m.npa_ref1 = ratio(m.d, m.d + m.b);
  m.ppa_ci_ref1 = stats::wilson_interval(m.a, m.a + m.c);
  m.npa_ci_ref1 = stats::wilson_interval(m.d, m.d + m.b);
  // Kappa as it would be with a chance agreement of one half: 0.85 observed gives 0.70. It runs
  // from -1 to 1.
  m.pabak = 2 * m.opa - 1;
  m.prevalence_index = std::fabs(m.a - m.d) / m.n;
  m.bias_index = std::fabs(m.b - m.c) / m.n;
  // Only the discordant cells matter here. With 5 against 10 the test is 5 successes in 15 trials,
  // p = 0.302. Rater 1's or rater 2's cell could be passed alike, as the test is symmetric.
  m.mcnemar_p = exact_binomial_half(m.b, m.b + m.c);
  return m;
}

std::string ci_text(const std::pair<double, double>& ci) {
  // One missing bound is enough to drop both, so no half interval is printed.
  if (std::isnan(ci.first) || std::isnan(ci.second)) return "(95% CI: not computable)";
  return "(95% CI: [" + agreement_number(ci.first, ".4f") + ", " + agreement_number(ci.second, ".4f") + "])";
}

// Shared by the Cohen and the percent texts, which keeps their wording the same. The part after
// the bar is the condition: among the cases that this rater called positive or negative, how often
// the other one agreed.
std::vector<std::string> comparator_lines(const BinaryMetrics& b, const std::string& v1, const std::string& v2) {
  return {"    PPA | " + v2 + " positive: " + agreement_number(b.ppa_ref2, ".4f") + "  " + ci_text(b.ppa_ci_ref2),
          "    NPA | " + v2 + " negative: " + agreement_number(b.npa_ref2, ".4f") + "  " + ci_text(b.npa_ci_ref2),
          "    PPA | " + v1 + " positive: " + agreement_number(b.ppa_ref1, ".4f") + "  " + ci_text(b.ppa_ci_ref1),
          "    NPA | " + v1 + " negative: " + agreement_number(b.npa_ref1, ".4f") + "  " + ci_text(b.npa_ci_ref1)};
}

// The prefix binary. keeps these apart from the keys of the analysis itself, such as the OPA that
// percent agreement also stores.
void set_binary_numbers(Numbers& n, const BinaryMetrics& b) {
  for (const auto& [k, v] : {std::pair<const char*, double>{"binary.OPA", b.opa},
                             {"binary.OPA_lower", b.opa_ci.first},
                             {"binary.OPA_upper", b.opa_ci.second},
                             {"binary.PPA", b.ppa},
                             {"binary.NPA", b.npa},
                             {"binary.PPA_ref2", b.ppa_ref2},
                             {"binary.NPA_ref2", b.npa_ref2},
                             {"binary.PPA_ref1", b.ppa_ref1},
                             {"binary.NPA_ref1", b.npa_ref1},
                             {"binary.PABAK", b.pabak},
                             {"binary.prevalence_index", b.prevalence_index},
                             {"binary.bias_index", b.bias_index},
                             {"binary.mcnemar_p", b.mcnemar_p}})
    n.set(k, v);
  // The Wilson intervals of the comparator forms, as the texts print them.
  for (const auto& [k, ci] :
       {std::pair<const char*, const std::pair<double, double>*>{"binary.PPA_ref2", &b.ppa_ci_ref2},
        {"binary.NPA_ref2", &b.npa_ci_ref2},
        {"binary.PPA_ref1", &b.ppa_ci_ref1},
        {"binary.NPA_ref1", &b.npa_ci_ref1}}) {
    n.set(std::string(k) + "_lower", ci->first);
    n.set(std::string(k) + "_upper", ci->second);
  }
}

struct MetricRow {
  std::string metric;
  // Everything but the name starts as NaN, so a row can be written with just the values it has,
  // and the rest become missing cells.
  double value = kNaN, lo = kNaN, hi = kNaN, p = kNaN;
};

Table metric_table(const std::vector<MetricRow>& rows) {
  std::vector<std::string> names;
  std::vector<double> v, lo, hi, p;
  for (const auto& r : rows) {
    names.push_back(r.metric);
    v.push_back(r4(r.value));
    lo.push_back(r4(r.lo));
    hi.push_back(r4(r.hi));
    p.push_back(round_decimals(r.p, 6));
  }
  Table t;
  t.add_column("Metric", Column::texts(names));
  t.add_column("Value", floats_or_missing(v));
  t.add_column("95% CI Lower", floats_or_missing(lo));
  t.add_column("95% CI Upper", floats_or_missing(hi));
  t.add_column("P-Value", floats_or_missing(p));
  return t;
}

// Stores one kappa under the given prefix, which is empty for the unweighted kappa and names the
// scheme, with a dot, for a weighted one.
void set_kappa_numbers(Numbers& n, const std::string& prefix, const stats::CohenKappa& k) {
  for (const auto& [key, v] : {std::pair<const char*, double>{"kappa", k.kappa},
                               {"se", k.se},
                               {"se0", k.se0},
                               {"lower", k.lower},
                               {"upper", k.upper},
                               {"z", k.z},
                               {"p", k.p},
                               {"observed", k.observed},
                               {"expected", k.expected}})
    n.set(prefix + key, v);
}

// Counts the categories that one rater used, from the row sums for rater 1 or the column sums for
// rater 2. If rater 1 said A in all 10 cases and rater 2 both A and B, the row sums are 10 and 0,
// so the result is 1 although the table has two categories. The table must be square.
std::size_t used_categories(const std::vector<std::vector<double>>& t, bool rows) {
  std::size_t used = 0;
  for (std::size_t i = 0; i < t.size(); ++i) {
    double s = 0;
    for (std::size_t j = 0; j < t.size(); ++j) s += rows ? t[i][j] : t[j][i];
    if (s > 0) ++used;
  }
  return used;
}

// Cohen's kappa of two raters, weighted over three or more ordered categories, with the
// percent-agreement metrics of two categories.
struct CohenRun {
  std::string v1_name, v2_name;
  CrossTab c;
  stats::CohenKappa kappa;
  double observed = kNaN;
  struct Weighted {
    // The capitalised form is for the result text, the lower-case one for the table, the report,
    // the log and the number keys.
    const char* scheme;
    const char* lower_name;
    stats::CohenKappa k;
  };
  std::vector<Weighted> weighted;
  std::optional<BinaryMetrics> bin;  // with two categories
};

CohenRun cohen_run(const Column& v1, const std::string& v1_name, const Column& v2, const std::string& v2_name) {
  CohenRun r;
  r.v1_name = v1_name;
  r.v2_name = v2_name;
  r.c = two_rater_table(v1, v2, "Cohen's kappa");
  const CrossTab& c = r.c;
  const std::size_t k = c.categories.size();
  if (k > 10)
    throw Refusal("Cohen's kappa is not meaningful for " + std::to_string(k) +
                  " categories \u2014 these look continuous rather than categorical.");
  if (c.n < 5) throw Refusal("Only " + std::to_string(c.n) + " complete cases \u2014 too few for Cohen's kappa.");
  // two_rater_table only made sure that the raters used two categories between them. One who used
  // a single category leaves kappa without meaning, so each is checked alone here. When both did
  // so, the message names rater 1.
  const bool r1_single = used_categories(c.counts, true) < 2, r2_single = used_categories(c.counts, false) < 2;
  if (r1_single || r2_single)
    throw Refusal("'" + (r1_single ? v1_name : v2_name) + "' uses only one category across the " + std::to_string(c.n) +
                  " complete cases, so Cohen's kappa is undefined (there is no variation to correct for chance "
                  "against). Use Percent Agreement for a descriptive figure.");
  try {
    r.kappa = stats::cohen_kappa(c.counts);
  } catch (const std::exception& e) {
    // The library's message goes to the log, while the user gets a Refusal in plain words. Without
    // this translation guarded would show the raw message.
    module_log<"statistics">()->error("cohen_kappa_analysis: cohens_kappa failed: {}", e.what());
    throw Refusal("Cohen's kappa could not be computed \u2014 one rater may have used only a single category.");
  }
  if (std::isnan(r.kappa.kappa))
    throw Refusal("Cohen's kappa is undefined for this table (no variation in one of the two variables).");
  double diag = 0;
  for (std::size_t i = 0; i < k; ++i) diag += c.counts[i][i];
  r.observed = diag / static_cast<double>(c.n);
  // With two categories a disagreement can only be one step wide, so linear and quadratic weights
  // would both repeat the plain kappa. From three on they differ: over three categories the usual
  // linear scheme counts a one-step disagreement as half of a two-step one, the quadratic scheme
  // as a quarter.
  if (k >= 3) {
    for (const auto& [scheme, lower, wk] : {std::tuple{"Linear", "linear", stats::KappaWeights::Linear},
                                            std::tuple{"Quadratic", "quadratic", stats::KappaWeights::Quadratic}}) {
      try {
        r.weighted.push_back({scheme, lower, stats::cohen_kappa(c.counts, wk)});
      } catch (const std::exception& e) {
        // A scheme that fails is left out and the other is still tried. The plain kappa already
        // stands at this point, so this is worth no more than a debug entry.
        module_log<"statistics">()->debug("cohen_kappa_analysis: {} weighted kappa failed: {}", lower, e.what());
      }
    }
  }
  if (k == 2) r.bin = binary_metrics(c.counts);
  return r;
}

std::vector<std::string> cohen_binary_lines(const CohenRun& r) {
  const auto& b = *r.bin;
  // Needs a run with two categories. Their sorted order decides which is positive, the same order
  // that binary_metrics assumes, so the names printed here fit the cells.
  const std::string &neg = r.c.categories[0], &pos = r.c.categories[1];
  std::vector<std::string> lines{
      "",
      "Percent agreement",
      "  Categories are ordered as [" + neg + ", " + pos + "], so '" + pos +
          "' is treated as the positive class. Each metric names its class so this cannot be misread.",
      "  Overall (OPA):      " + agreement_number(b.opa, ".4f") + "  " + ci_text(b.opa_ci),
      "  Positive (PPA) on '" + pos + "':  " + agreement_number(b.ppa, ".4f") + "   [symmetric specific agreement]",
      "  Negative (NPA) on '" + neg + "':  " + agreement_number(b.npa, ".4f") + "   [symmetric specific agreement]",
      "",
      "  Asymmetric forms (one rater taken as the comparator):"};
  for (auto& l : comparator_lines(b, r.v1_name, r.v2_name)) lines.push_back(std::move(l));
  lines.insert(
      lines.end(),
      {"", "  Prevalence / bias diagnostics:", "    PABAK:            " + agreement_number(b.pabak, ".4f"),
       "    Prevalence index: " + agreement_number(b.prevalence_index, ".4f"),
       "    Bias index:       " + agreement_number(b.bias_index, ".4f"),
       "    Exact McNemar:    " + ptext(b.mcnemar_p) + "  (discordant: " + count(b.b) + " vs " + count(b.c) + ")"});
  // An example of the effect: with a = 90, b = 3, c = 2 and d = 5 the observed agreement is 0.95
  // and the index 0.85. Chance agreement is already 0.861, so kappa falls to 0.64 while PABAK is
  // 0.90.
  if (b.prevalence_index > 0.4)
    lines.push_back(
        "\n  Note: the prevalence index is high, so kappa is deflated relative to observed agreement "
        "(the 'kappa paradox'). Quote PABAK alongside kappa.");
  // Fires when the disagreements lean to one side, such as 1 against 9, where p is 0.021. An equal
  // number on both sides gives p = 1, however many there are.
  if (!std::isnan(b.mcnemar_p) && b.mcnemar_p < 0.05)
    lines.push_back("  Note: disagreement is systematic, not symmetric \u2014 " + r.v1_name + " and " + r.v2_name +
                    " differ in how often they call '" + pos + "'.");
  return lines;
}

std::string cohen_result_text(const CohenRun& r) {
  const auto& kap = r.kappa;
  std::vector<std::string> lines{
      "Cohen's Kappa \u2014 Pairwise Agreement",
      "Rater 1: " + r.v1_name + "  |  Rater 2: " + r.v2_name,
      "Categories (" + std::to_string(r.c.categories.size()) + "): " + join_texts(r.c.categories, ", "),
      "Complete cases: " + std::to_string(r.c.n),
      "",
      "Cohen's kappa:        " + agreement_number(kap.kappa, ".4f") + "  (95% CI: [" +
          agreement_number(kap.lower, ".4f") + ", " + agreement_number(kap.upper, ".4f") + "])",
      "Standard error:       " + agreement_number(kap.se, ".4f"),
      "Test of H0 (k = 0):   z = " + agreement_number(kap.z, ".3f") + ",  " + ptext(kap.p),
      "Strength (Landis-Koch): " + landis_koch(kap.kappa),
      "Observed agreement:   " + agreement_number(r.observed, ".4f")};
  if (!r.weighted.empty()) {
    lines.insert(lines.end(), {"", "Weighted kappa (assumes the category order above is the severity order):"});
    for (const auto& w : r.weighted) {
      std::string scheme = w.scheme;
      // Pads the name to ten characters so that the kappas line up. Taking the larger of the two
      // sizes means that a longer name would be kept whole, not cut.
      scheme.resize(std::max<std::size_t>(scheme.size(), 10), ' ');
      lines.push_back("  " + scheme + " kappa = " + agreement_number(w.k.kappa, ".4f") + "  (95% CI: [" +
                      agreement_number(w.k.lower, ".4f") + ", " + agreement_number(w.k.upper, ".4f") + "])  -> " +
                      landis_koch(w.k.kappa));
    }
  }
  // Moving the lines is possible because the range is the temporary vector returned by the call.
  if (r.bin)
    for (auto& l : cohen_binary_lines(r)) lines.push_back(std::move(l));
  return join_texts(lines, "\n");
}

std::string cohen_report(const CohenRun& r) {
  const auto& kap = r.kappa;
  std::string report = "Agreement between " + r.v1_name + " and " + r.v2_name + " was assessed with Cohen's kappa on " +
                       std::to_string(r.c.n) + " complete cases. Kappa was " + agreement_number(kap.kappa, ".3f") +
                       " (95% CI: [" + agreement_number(kap.lower, ".3f") + ", " + agreement_number(kap.upper, ".3f") +
                       "]; z = " + agreement_number(kap.z, ".2f") + ", " + ptext(kap.p) + "), indicating " +
                       landis_koch(kap.kappa) + " agreement beyond chance, with an observed agreement of " +
                       agreement_percent(r.observed) + ".";
  if (r.bin) {
    const auto& b = *r.bin;
    report += " Overall percent agreement was " + agreement_number(100 * b.opa, ".1f") +
              "% (95% CI: " + agreement_number(100 * b.opa_ci.first, ".1f") + "-" +
              agreement_number(100 * b.opa_ci.second, ".1f") + "%), with positive and negative specific agreement of " +
              agreement_percent(b.ppa) + " and " + agreement_percent(b.npa) + " respectively. PABAK was " +
              agreement_number(b.pabak, ".3f") + " (prevalence index " + agreement_number(b.prevalence_index, ".3f") +
              ", bias index " + agreement_number(b.bias_index, ".3f") +
              "). An exact McNemar test of directional disagreement gave " + ptext(b.mcnemar_p) + ".";
  }
  if (!r.weighted.empty()) {
    std::vector<std::string> parts;
    for (const auto& w : r.weighted)
      parts.push_back(std::string(w.lower_name) + " " + agreement_number(w.k.kappa, ".3f"));
    report += " Weighted kappa was " + join_texts(parts, ", ") + ".";
  }
  return report;
}

// The plain kappa has no prefix, the weighted ones use linear. and quadratic. in front. Weighted
// and binary keys never appear together, since the former need three or more categories and the
// latter exactly two.
void put_cohen_numbers(Numbers& nums, const CohenRun& r) {
  const auto& kap = r.kappa;
  set_kappa_numbers(nums, "", kap);
  nums.set("observed_agreement", r.observed);
  nums.set("n", static_cast<double>(r.c.n));
  for (const auto& w : r.weighted) set_kappa_numbers(nums, std::string(w.lower_name) + ".", w.k);
  if (r.bin) set_binary_numbers(nums, *r.bin);
}

AnalysisOutcome cohen_outcome(const Column& v1, const std::string& v1_name, const Column& v2,
                              const std::string& v2_name) {
  const CohenRun r = cohen_run(v1, v1_name, v2, v2_name);
  const auto& kap = r.kappa;
  std::vector<MetricRow> rows{{"Cohen's kappa", kap.kappa, kap.lower, kap.upper, kap.p},
                              {"Observed agreement", r.observed}};
  // These rows carry the interval but no p, so their P-Value cells are missing. The weighted
  // p-values are still stored among the named numbers.
  for (const auto& w : r.weighted)
    rows.push_back({std::string("Weighted kappa (") + w.lower_name + ")", w.k.kappa, w.k.lower, w.k.upper});
  if (r.bin) {
    const auto& b = *r.bin;
    const std::string &neg = r.c.categories[0], &pos = r.c.categories[1];
    rows.push_back({"Overall percent agreement (OPA)", b.opa, b.opa_ci.first, b.opa_ci.second});
    rows.push_back({"Positive percent agreement (PPA) on '" + pos + "'", b.ppa});
    rows.push_back({"Negative percent agreement (NPA) on '" + neg + "'", b.npa});
    rows.push_back({"PABAK", b.pabak});
    rows.push_back({"Prevalence index", b.prevalence_index});
    rows.push_back({"Bias index", b.bias_index});
    // McNemar contributes only a p-value; the three NaN hold the places of the value and its
    // interval.
    rows.push_back({"Exact McNemar", kNaN, kNaN, kNaN, b.mcnemar_p});
  }

  AnalysisOutcome out(COHEN_KAPPA_OUTCOME_LENGTH);
  out.set_success(true);
  out.set_result_text(cohen_result_text(r));
  out.set_report_text(cohen_report(r));
  // The test is of kappa against 0. With many cases even a slight agreement is significant, so the
  // verdict must not be read as good agreement.
  out[OUTCOME_VERDICT] = kap.p < 0.05;
  out[COHEN_KAPPA_CONTINGENCY] = contingency_table(r.c, r.v1_name, r.v2_name);
  out[COHEN_KAPPA_SUMMARY_TABLE] = metric_table(rows);
  put_cohen_numbers(out.numbers, r);
  return out;
}

// Percent agreement of two raters: overall, and per class (two categories, with the comparator
// forms) or per category (more).
struct PercentRun {
  std::string v1_name, v2_name;
  CrossTab c;
  double concordant = 0, opa = kNaN;
  std::pair<double, double> opa_ci;
  std::optional<BinaryMetrics> bin;  // with two categories
  // Empty with two categories. The functions that use the run choose by `bin` and not by this
  // vector's size.
  std::vector<double> specific;      // per category, with more than two
};

PercentRun percent_run(const Column& v1, const std::string& v1_name, const Column& v2, const std::string& v2_name) {
  PercentRun r;
  r.v1_name = v1_name;
  r.v2_name = v2_name;
  r.c = two_rater_table(v1, v2, "Percent agreement");
  const CrossTab& c = r.c;
  const std::size_t k = c.categories.size();
  // The same upper limit as for Cohen's kappa, but without its minimum of cases and its check of
  // each rater: a plain proportion is defined from one case on, and also when a rater used a
  // single category.
  if (k > 10)
    throw Refusal("Found " + std::to_string(k) + " categories \u2014 these look continuous rather than categorical.");
  for (std::size_t i = 0; i < k; ++i) r.concordant += c.counts[i][i];
  r.opa = r.concordant / static_cast<double>(c.n);
  r.opa_ci = stats::wilson_interval(r.concordant, static_cast<double>(c.n));
  if (k == 2) {
    r.bin = binary_metrics(c.counts);
    return r;
  }
  // Specific agreement of a category is twice its concordant cases over all the times either rater
  // chose it. With 8 concordant, 10 choices by rater 1 and 12 by rater 2 it is 16 / 22 = 0.727.
  // For two categories this is the same formula as PPA and NPA. The denominator is above 0, as a
  // listed category was used at least once.
  for (std::size_t i = 0; i < k; ++i) {
    double row = 0, col = 0;
    for (std::size_t j = 0; j < k; ++j) {
      row += c.counts[i][j];
      col += c.counts[j][i];
    }
    r.specific.push_back(ratio(2 * c.counts[i][i], row + col));
  }
  return r;
}

std::string percent_result_text(const PercentRun& r) {
  const CrossTab& c = r.c;
  // The first and last categories serve as negative and positive class only when there are exactly
  // two; otherwise the names go unused.
  const std::string &neg = c.categories.front(), &pos = c.categories.back();
  std::vector<std::string> lines{
      "Percent Agreement (descriptive only \u2014 no significance test)",
      "Rater 1: " + r.v1_name + "  |  Rater 2: " + r.v2_name,
      "Categories (" + std::to_string(c.categories.size()) + "): " + join_texts(c.categories, ", "),
      "Complete cases: " + std::to_string(c.n),
      "",
      "Overall agreement (OPA): " + agreement_number(r.opa, ".4f") + "  (" + count(r.concordant) + "/" +
          std::to_string(c.n) + ")  95% CI: [" + agreement_number(r.opa_ci.first, ".4f") + ", " +
          agreement_number(r.opa_ci.second, ".4f") + "]"};
  // Adds a caution to the text only. The numbers and the table are the same on either side of 20
  // cases.
  if (c.n < 20)
    lines.push_back("  Note: N = " + std::to_string(c.n) +
                    ". Reported as a descriptive proportion only; chance-corrected agreement is not stable at this "
                    "sample size.");
  if (r.bin) {
    const BinaryMetrics& b = *r.bin;
    lines.insert(lines.end(),
                 {"", "Categories are ordered as [" + neg + ", " + pos + "], so '" + pos + "' is the positive class.",
                  "  Positive agreement (PPA) on '" + pos + "': " + agreement_number(b.ppa, ".4f") +
                      "   [symmetric specific agreement]",
                  "  Negative agreement (NPA) on '" + neg + "': " + agreement_number(b.npa, ".4f") +
                      "   [symmetric specific agreement]",
                  "", "  Asymmetric forms with Wilson intervals:"});
    for (auto& l : comparator_lines(b, r.v1_name, r.v2_name)) lines.push_back(std::move(l));
    lines.insert(lines.end(), {"", "  Cell counts:", "    both '" + pos + "':" + std::string(23, ' ') + count(b.a),
                               "    both '" + neg + "':" + std::string(23, ' ') + count(b.d),
                               "    " + r.v1_name + "='" + neg + "', " + r.v2_name + "='" + pos + "': " + count(b.b),
                               "    " + r.v1_name + "='" + pos + "', " + r.v2_name + "='" + neg + "': " + count(b.c),
                               "", "  PABAK: " + agreement_number(b.pabak, ".4f")});
  } else {
    lines.insert(lines.end(), {"", "Per-category specific agreement:"});
    for (std::size_t i = 0; i < r.specific.size(); ++i)
      lines.push_back("  '" + c.categories[i] + "': " + agreement_number(r.specific[i], ".4f") + "  (" +
                      count(c.counts[i][i]) + " concordant)");
  }
  return join_texts(lines, "\n");
}

std::string percent_report(const PercentRun& r) {
  const std::string n = std::to_string(r.c.n);
  std::string report = "Agreement between " + r.v1_name + " and " + r.v2_name + " is reported descriptively on " + n +
                       " complete cases. Overall percent agreement was " + agreement_percent(r.opa) + " (" +
                       count(r.concordant) + "/" + n + "; 95% CI: " + agreement_number(100 * r.opa_ci.first, ".1f") +
                       "-" + agreement_percent(r.opa_ci.second) + ").";
  if (r.bin)
    report += " Positive and negative specific agreement were " + agreement_percent(r.bin->ppa) + " and " +
              agreement_percent(r.bin->npa) + " respectively.";
  return report +
         " Given the sample size, no chance-corrected coefficient or significance test is reported for this "
         "comparison.";
}

void put_percent_numbers(Numbers& nums, const PercentRun& r) {
  // The specific agreements are keyed by their position in the sorted category list, from 0, and
  // not by the category's name. A category that is new to the data can therefore shift the keys of
  // those after it.
  if (r.bin) set_binary_numbers(nums, *r.bin);
  else
    for (std::size_t i = 0; i < r.specific.size(); ++i) nums.set("specific." + std::to_string(i), r.specific[i]);
  for (const auto& [key, value] : {std::pair<const char*, double>{"OPA", r.opa},
                                   {"OPA_lower", r.opa_ci.first},
                                   {"OPA_upper", r.opa_ci.second},
                                   {"n", static_cast<double>(r.c.n)}})
    nums.set(key, value);
}

AnalysisOutcome percent_outcome(const Column& v1, const std::string& v1_name, const Column& v2,
                                const std::string& v2_name) {
  const PercentRun r = percent_run(v1, v1_name, v2, v2_name);
  const CrossTab& c = r.c;
  const std::string &neg = c.categories.front(), &pos = c.categories.back();
  std::vector<MetricRow> rows{{"Overall percent agreement", r.opa, r.opa_ci.first, r.opa_ci.second}};
  // Runs parallel to `rows` and becomes a column of the same table, so each row added below needs
  // a count text as well, a dash where there is none.
  std::vector<std::string> counts{count(r.concordant) + "/" + std::to_string(c.n)};
  nlohmann::json bars = nlohmann::json::array();
  // One bar of the figure. The label, value and bounds go in unrounded, and NaN bounds mark a bar
  // without an interval.
  auto bar = [&](const std::string& label, double v, double lo, double hi) {
    bars.push_back({{"label", label}, {"value", v}, {"lo", lo}, {"hi", hi}});
  };
  AnalysisOutcome out(PERCENT_AGREEMENT_OUTCOME_LENGTH);
  if (r.bin) {
    const BinaryMetrics& b = *r.bin;
    rows.push_back({"Positive percent agreement (PPA) on '" + pos + "'", b.ppa});
    counts.push_back(count(b.a) + " concordant");
    rows.push_back({"Negative percent agreement (NPA) on '" + neg + "'", b.npa});
    counts.push_back(count(b.d) + " concordant");
    rows.push_back({"PABAK", b.pabak});
    counts.push_back("-");
    bar("Overall", r.opa, r.opa_ci.first, r.opa_ci.second);
    bar("On '" + pos + "'", b.ppa, kNaN, kNaN);
    bar("On '" + neg + "'", b.npa, kNaN, kNaN);
    // The figure shows the comparator forms against rater 2 only. Those against rater 1 are found
    // in the result text and the named numbers.
    bar("'" + pos + "' | " + r.v2_name, b.ppa_ref2, b.ppa_ci_ref2.first, b.ppa_ci_ref2.second);
    bar("'" + neg + "' | " + r.v2_name, b.npa_ref2, b.npa_ci_ref2.first, b.npa_ci_ref2.second);
  } else {
    bar("OPA", r.opa, r.opa_ci.first, r.opa_ci.second);
    for (std::size_t i = 0; i < r.specific.size(); ++i) {
      rows.push_back({"Specific agreement '" + c.categories[i] + "'", r.specific[i]});
      counts.push_back(count(c.counts[i][i]) + " concordant");
      bar("'" + c.categories[i] + "'", r.specific[i], kNaN, kNaN);
    }
  }

  Table table;
  std::vector<std::string> names;
  std::vector<double> v, lo, hi;
  for (const auto& row : rows) {
    names.push_back(row.metric);
    v.push_back(r4(row.value));
    lo.push_back(r4(row.lo));
    hi.push_back(r4(row.hi));
  }
  table.add_column("Metric", Column::texts(names));
  table.add_column("Count", Column::texts(counts));
  table.add_column("Value", floats_or_missing(v));
  table.add_column("95% CI Lower", floats_or_missing(lo));
  table.add_column("95% CI Upper", floats_or_missing(hi));
  auto data = std::make_shared<nlohmann::json>(nlohmann::json::object());
  (*data)["bars"] = std::move(bars);
  (*data)["title"] = "Agreement: " + r.v1_name + " vs " + r.v2_name;
  (*data)["n"] = c.n;

  out.set_success(true);
  out.set_result_text(percent_result_text(r));
  out.set_report_text(percent_report(r));
  // A descriptive analysis tests nothing, so there is no significance to report.
  out[OUTCOME_VERDICT] = false;
  out[PERCENT_AGREEMENT_CONTINGENCY] = contingency_table(c, r.v1_name, r.v2_name);
  out[PERCENT_AGREEMENT_SUMMARY_TABLE] = std::move(table);
  out[PERCENT_AGREEMENT_DATA] = JsonItem(std::move(data));
  put_percent_numbers(out.numbers, r);
  return out;
}

// ---- Fleiss' kappa ----

std::optional<stats::FleissKappa> fleiss_of(const RaterTable& t, const std::vector<std::size_t>& idx,
                                            const std::vector<std::string>& categories) {
  // Builds one row per case with the number of raters who chose each category: three raters saying
  // A, A and B give 2 and 1. Strata pass the category list of all data, so the columns mean the
  // same everywhere, and a category unused in a level is a column of zeros.
  std::vector<std::vector<double>> counts;
  const std::size_t k = categories.size();
  for (std::size_t i : idx) {
    std::vector<double> row(k, 0.0);
    for (const auto& rater : t.texts) {
      const auto it = std::find(categories.begin(), categories.end(), rater[i]);
      if (it != categories.end()) row[static_cast<std::size_t>(it - categories.begin())] += 1;
    }
    counts.push_back(std::move(row));
  }
  stats::FleissKappa f;
  try {
    f = stats::fleiss_kappa(counts);
  } catch (const std::exception& e) {
    // Both an exception and a result marked as not ok end as an absent value. For all data
    // fleiss_run turns that into a refusal, for a level the table shows it as not estimable.
    module_log<"statistics">()->debug("fleiss_kappa_analysis: fleiss_kappa failed: {}", e.what());
    return std::nullopt;
  }
  if (!f.ok) return std::nullopt;
  return f;
}

// Fleiss' kappa of all rows or of one stratum, with the share of each category among all ratings.
void set_fleiss_numbers(Numbers& n, const std::string& prefix, const stats::FleissKappa& f,
                        const std::vector<std::string>& categories) {
  for (const auto& [key, v] : {std::pair<const char*, double>{"kappa", f.kappa},
                               {"se0", f.se0},
                               {"z", f.z},
                               {"p", f.p},
                               {"lower", f.lower},
                               {"upper", f.upper},
                               {"p_e", f.p_e},
                               {"n", double(f.subjects)}})
    n.set(prefix + key, v);
  // Bounded by both lengths, so a result with fewer marginals than categories is not read past its
  // end.
  for (std::size_t j = 0; j < categories.size() && j < f.marginals.size(); ++j)
    n.set(prefix + "marginals." + numbers_key_part(categories[j]), f.marginals[j]);
}

// Cohen's kappa of one pair of raters over the whole category list.
struct PairKappa {
  std::string pair;
  double kappa = kNaN, lo = kNaN, hi = kNaN, p = kNaN;
};

// Goes through the pairs with i < j, which makes m * (m - 1) / 2 of them, 6 for four raters. An
// entry is added for a failed pair too, because fleiss_outcome finds the pairs by position when it
// fills its matrix.
std::vector<PairKappa> pair_kappas(const RaterTable& t, const std::vector<std::string>& names,
                                   const std::vector<std::string>& cats) {
  const std::size_t m = names.size(), k = cats.size();
  std::vector<PairKappa> pairs;
  for (std::size_t i = 0; i < m; ++i) {
    for (std::size_t j = i + 1; j < m; ++j) {
      std::vector<std::vector<double>> counts(k, std::vector<double>(k, 0.0));
      for (std::size_t r = 0; r < t.rows; ++r) {
        // The category list has to contain every text of the table, as the one made in fleiss_run
        // does. A text not found would give index k, one past the end of the counts.
        const auto a = std::find(cats.begin(), cats.end(), t.texts[i][r]) - cats.begin();
        const auto b = std::find(cats.begin(), cats.end(), t.texts[j][r]) - cats.begin();
        counts[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)] += 1;
      }
      PairKappa pk{names[i] + " vs " + names[j]};
      try {
        const stats::CohenKappa ck = stats::cohen_kappa(counts);
        pk.kappa = ck.kappa;
        pk.lo = ck.lower;
        pk.hi = ck.upper;
        pk.p = ck.p;
      } catch (const std::exception& e) {
        module_log<"statistics">()->debug("fleiss_kappa_analysis: pairwise kappa {}/{} failed: {}", names[i], names[j],
                                          e.what());
      }
      // A kappa that is NaN takes its interval and p along, so no bounds are shown around a value
      // that does not exist.
      if (std::isnan(pk.kappa)) pk.lo = pk.hi = pk.p = kNaN;
      pairs.push_back(std::move(pk));
    }
  }
  return pairs;
}

// Fleiss' kappa over the complete cases, each pair's Cohen's kappa and Fleiss' kappa within each
// level of the stratifying variable.
struct FleissRun {
  std::vector<std::string> names, categories;
  const std::string* group_name = nullptr;  // set when stratified
  std::size_t rows = 0;
  stats::FleissKappa whole;
  std::vector<PairKappa> pairs;  // in the order (1, 2), (1, 3), ..., (2, 3), ...
  std::vector<Stratum<stats::FleissKappa>> strata;
};

FleissRun fleiss_run(const std::vector<const Column*>& data, const std::vector<std::string>& names, const Column* group,
                     const std::string* group_name) {
  const RaterTable t = complete_raters(data, names, group, group_name, false, 5, "Fleiss' kappa", "raters");
  const bool strat = stratifies(group, group_name, names);
  // The categories come from the complete cases only. A value that occurs just in rows dropped by
  // the join is not counted towards the limits below.
  std::vector<std::string> all;
  for (const auto& r : t.texts) all.insert(all.end(), r.begin(), r.end());
  std::vector<std::string> cats = sorted_categories(all);
  const std::size_t k = cats.size();
  if (k < 2) throw Refusal("All raters used a single category \u2014 kappa is undefined.");
  if (k > 10)
    throw Refusal("Found " + std::to_string(k) +
                  " categories \u2014 these look continuous rather than categorical. Recode into diagnostic classes "
                  "first.");
  // A list of all row indices lets the whole table go through the same function as a single level.
  std::vector<std::size_t> every(t.rows);
  for (std::size_t i = 0; i < t.rows; ++i) every[i] = i;
  auto whole = fleiss_of(t, every, cats);
  if (!whole) throw Refusal("Fleiss' kappa could not be computed for this data.");
  FleissRun r{names, {}, strat ? group_name : nullptr, t.rows, std::move(*whole), pair_kappas(t, names, cats), {}};
  // Unlike in the Kendall run, a level is added whether or not its kappa could be computed. An
  // absent value can mean a single case or a failed computation, so the table says no more than
  // that it is not estimable.
  if (strat)
    for (const auto& [level, idx] : level_rows(t))
      r.strata.push_back({level, idx.size(), idx.size() >= 2 ? fleiss_of(t, idx, cats) : std::nullopt});
  // Moved last, because the pairs and the strata above still read the list.
  r.categories = std::move(cats);
  return r;
}

std::string fleiss_result_text(const FleissRun& r) {
  const auto& f = r.whole;
  const auto& cats = r.categories;
  std::vector<std::string> lines{
      "Fleiss' Kappa \u2014 Multi-Rater Agreement",
      "Raters (" + std::to_string(r.names.size()) + "): " + join_texts(r.names, ", "),
      "Categories (" + std::to_string(cats.size()) + "): " + join_texts(cats, ", "),
      "Complete cases: " + std::to_string(r.rows) + (r.group_name ? "  |  Stratified by: " + *r.group_name : ""),
      "",
      "Fleiss' kappa:        " + agreement_number(f.kappa, ".4f") +
          (std::isnan(f.lower)
               ? std::string()
               : "  (95% CI: [" + agreement_number(f.lower, ".4f") + ", " + agreement_number(f.upper, ".4f") + "])"),
      std::isnan(f.se0) ? std::string("SE: n/a") : "SE under H0:          " + agreement_number(f.se0, ".4f"),
      "Test of H0 (k = 0):   z = " + agreement_number(f.z, ".3f") + ",  " + ptext(f.p),
      "Expected agreement:   " + agreement_number(f.p_e, ".4f"),
      "Strength (Landis-Koch): " + landis_koch(f.kappa),
      "",
      "Category marginals:"};
  for (std::size_t j = 0; j < cats.size(); ++j)
    lines.push_back("  " + cats[j] + ": " + agreement_number(f.marginals[j], ".4f"));
  lines.insert(lines.end(), {"", "Pairwise Cohen's kappa:"});
  // Failed pairs are listed as well, so the reader sees that a pair was tried and not forgotten.
  for (const auto& pk : r.pairs) {
    if (std::isnan(pk.kappa)) lines.push_back("  " + pk.pair + ": not estimable");
    else
      lines.push_back("  " + pk.pair + ": k = " + agreement_number(pk.kappa, ".4f") + " (95% CI: [" +
                      agreement_number(pk.lo, ".4f") + ", " + agreement_number(pk.hi, ".4f") + "]), " + ptext(pk.p) +
                      " -> " + landis_koch(pk.kappa));
  }
  bool heading = false;
  for (const auto& l : r.strata) {
    if (!l.s) continue;
    if (!heading) lines.insert(lines.end(), {"", "Agreement within each level of " + *r.group_name + ":"});
    heading = true;
    lines.push_back("  - " + l.level + ": k = " + agreement_number(l.s->kappa, ".4f") + " (" + landis_koch(l.s->kappa) +
                    "), " + ptext(l.s->p) + ", N = " + std::to_string(l.s->subjects));
  }
  return join_texts(lines, "\n");
}

std::string fleiss_report(const FleissRun& r) {
  const auto& f = r.whole;
  std::string report = "Agreement across all " + std::to_string(r.names.size()) + " classifications (" +
                       join_texts(r.names, ", ") + ") was assessed with Fleiss' kappa on " + std::to_string(r.rows) +
                       " complete cases and " + std::to_string(r.categories.size()) + " categories. Kappa was " +
                       agreement_number(f.kappa, ".3f");
  // The interval, z and p share one bracket, so a missing interval leaves all of them out of the
  // report. The result text prints z and p in any case.
  if (!std::isnan(f.lower))
    report += " (95% CI: [" + agreement_number(f.lower, ".3f") + ", " + agreement_number(f.upper, ".3f") +
              "]; z = " + agreement_number(f.z, ".2f") + ", " + ptext(f.p) + ")";
  report += ", indicating " + landis_koch(f.kappa) + " agreement beyond chance.";
  // Finds the range over the pairs that have a kappa. The first such pair sets both pointers, so
  // testing one of them below is enough. With 0.41, 0.62 and 0.55 the range is 0.41 to 0.62; among
  // equal values the first pair is named.
  const PairKappa* lowest = nullptr;
  const PairKappa* highest = nullptr;
  for (const auto& pk : r.pairs) {
    if (std::isnan(pk.kappa)) continue;
    if (!lowest || pk.kappa < lowest->kappa) lowest = &pk;
    if (!highest || pk.kappa > highest->kappa) highest = &pk;
  }
  if (lowest)
    report += " Pairwise Cohen's kappa ranged from " + agreement_number(lowest->kappa, ".3f") + " (" + lowest->pair +
              ") to " + agreement_number(highest->kappa, ".3f") + " (" + highest->pair + ").";
  std::vector<std::string> parts;
  for (const auto& l : r.strata)
    if (l.s) parts.push_back(l.level + " k = " + agreement_number(l.s->kappa, ".3f") + " (" + ptext(l.s->p) + ")");
  if (!parts.empty()) report += " Within-group agreement was: " + join_texts(parts, "; ") + ".";
  return report;
}

// Both branches give seven cells in the order of the column list in fleiss_outcome. The category
// count is that of all data, also in the row of a level that used fewer, and it is shown even when
// the kappa is missing.
StratumRow fleiss_row(std::string subset, std::size_t n, std::size_t categories,
                      const std::optional<stats::FleissKappa>& f) {
  if (!f)
    return {std::move(subset), double(n), {double(categories), kNaN, kNaN, kNaN, kNaN, kNaN, kNaN}, "not estimable"};
  return {std::move(subset),
          double(n),
          {double(categories), r4(f->kappa), r4(f->se0), r4(f->lower), r4(f->upper), round_decimals(f->z, 3),
           round_decimals(f->p, 6)},
          landis_koch(f->kappa)};
}

void put_fleiss_numbers(Numbers& nums, const FleissRun& r) {
  const auto& f = r.whole;
  set_fleiss_numbers(nums, "", f, r.categories);
  // Pairs are keyed by position and not by name: with three raters, 0 is the first with the
  // second, 1 the first with the third and 2 the second with the third. Values of a failed pair
  // are set as NaN, so the positions stay complete.
  for (std::size_t i = 0; i < r.pairs.size(); ++i) {
    const std::string key = "pairs." + std::to_string(i) + ".";
    nums.set(key + "kappa", r.pairs[i].kappa);
    nums.set(key + "lower", r.pairs[i].lo);
    nums.set(key + "upper", r.pairs[i].hi);
    nums.set(key + "p", r.pairs[i].p);
  }
  for (const auto& l : r.strata)
    if (l.s) set_fleiss_numbers(nums, "levels." + numbers_key_part(l.level) + ".", *l.s, r.categories);
}

AnalysisOutcome fleiss_outcome(const std::vector<const Column*>& data, const std::vector<std::string>& names,
                               const Column* group, const std::string* group_name) {
  const FleissRun r = fleiss_run(data, names, group, group_name);
  const std::size_t m = r.names.size(), k = r.categories.size();
  const auto& f = r.whole;
  std::vector<StratumRow> rows{fleiss_row("All data", r.rows, k, f)};
  for (const auto& l : r.strata) rows.push_back(fleiss_row(l.level, l.n, k, l.s));

  std::vector<std::vector<double>> matrix(m, std::vector<double>(m, kNaN));
  nlohmann::json forest = nlohmann::json::array();
  // p advances with each pair i < j, in step with the order of pair_kappas. For three raters, p =
  // 0, 1, 2 fills the cells (0, 1), (0, 2) and (1, 2) and their mirror images. Changing one of the
  // loops alone would put kappas under the wrong raters.
  for (std::size_t i = 0, p = 0; i < m; ++i) {
    matrix[i][i] = 1.0;
    for (std::size_t j = i + 1; j < m; ++j, ++p) matrix[i][j] = matrix[j][i] = r.pairs[p].kappa;
  }
  for (const auto& pk : r.pairs)
    forest.push_back({{"pair", pk.pair}, {"kappa", pk.kappa}, {"lo", pk.lo}, {"hi", pk.hi}, {"p", pk.p}});
  auto dj = std::make_shared<nlohmann::json>(nlohmann::json::object());
  nlohmann::json& d = *dj;
  d["labels"] = r.names;
  d["matrix"] = matrix_json(matrix);
  d["matrix_label"] = "Cohen's kappa";
  d["title"] = "Pairwise agreement across " + std::to_string(m) + " raters";
  d["forest"] = std::move(forest);
  d["overall_kappa"] = f.kappa;
  d["overall_label"] = "Fleiss' kappa";
  d["n"] = r.rows;
  d["categories"] = r.categories;

  AnalysisOutcome out(FLEISS_KAPPA_OUTCOME_LENGTH);
  out.set_success(true);
  out.set_result_text(fleiss_result_text(r));
  out.set_report_text(fleiss_report(r));
  out[OUTCOME_VERDICT] = !std::isnan(f.p) && f.p < 0.05;
  out[FLEISS_KAPPA_SUMMARY_TABLE] = stratum_table(
      m, {{"Categories", true}, {"Fleiss Kappa"}, {"SE"}, {"95% CI Lower"}, {"95% CI Upper"}, {"Z"}, {"P-Value"}},
      rows);
  out[FLEISS_KAPPA_DATA] = JsonItem(std::move(dj));
  put_fleiss_numbers(out.numbers, r);
  return out;
}

// Runs an analysis at once and turns its exceptions into a failed outcome of the same length as a
// successful one, so callers can index both alike. Refusal derives from std::exception and must be
// caught first, or its plain message would be logged as an error and get the prefix. Something
// thrown that is no std::exception passes through.
template <typename F>
AnalysisOutcome guarded(std::size_t length, const char* function, const char* failure, F&& f) {
  try {
    return f();
  } catch (const Refusal& e) {
    return AnalysisOutcome::failure(length, e.what());
  } catch (const std::exception& e) {
    module_log<"statistics">()->error("{}: failed: {}", function, e.what());
    return AnalysisOutcome::failure(length, std::string(failure) + e.what());
  }
}

}  // namespace

// Needs at least three raters and three complete cases with numeric values. Without a grouping
// column or its name, or when that name is one of the raters, only all data is analysed, without a
// message.
AnalysisOutcome kendall_w_analysis(const std::vector<const Column*>& rater_data,
                                   const std::vector<std::string>& rater_names, const Column* group_data,
                                   const std::string* group_name) {
  return guarded(KENDALL_W_OUTCOME_LENGTH, "kendall_w_analysis", "Kendall's W Analysis failed: ", [&] {
    return kendall_outcome(rater_data, rater_names, group_data, group_name);
  });
}

// Compares the ratings as category texts and needs at least three raters, five complete cases and
// two to ten categories. The grouping rules are those of Kendall's W.
AnalysisOutcome fleiss_kappa_analysis(const std::vector<const Column*>& rater_data,
                                      const std::vector<std::string>& rater_names, const Column* group_data,
                                      const std::string* group_name) {
  return guarded(FLEISS_KAPPA_OUTCOME_LENGTH, "fleiss_kappa_analysis", "Fleiss' Kappa Analysis failed: ", [&] {
    return fleiss_outcome(rater_data, rater_names, group_data, group_name);
  });
}

// Needs five complete cases, two to ten categories in all and at least two used by each rater. The
// order of the two variables matters for the comparator forms and the layout of the cross table,
// not for kappa itself.
AnalysisOutcome cohen_kappa_analysis(const Column& v1_data, const std::string& v1_name, const Column& v2_data,
                                     const std::string& v2_name) {
  return guarded(COHEN_KAPPA_OUTCOME_LENGTH, "cohen_kappa_analysis",
                 "Cohen's Kappa Analysis failed: ", [&] { return cohen_outcome(v1_data, v1_name, v2_data, v2_name); });
}

// Accepts data that Cohen's kappa turns down, such as very few cases or a rater with a single
// category, as long as the two raters together used two to ten categories.
AnalysisOutcome percent_agreement_analysis(const Column& v1_data, const std::string& v1_name, const Column& v2_data,
                                           const std::string& v2_name) {
  return guarded(PERCENT_AGREEMENT_OUTCOME_LENGTH, "percent_agreement_analysis", "Percent Agreement Analysis failed: ",
                 [&] { return percent_outcome(v1_data, v1_name, v2_data, v2_name); });
}

}  // namespace tvx
