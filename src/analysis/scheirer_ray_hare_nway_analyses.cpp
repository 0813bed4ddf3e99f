// The Scheirer-Ray-Hare test and the analysis of variance of one outcome over several factors.
//
// Keys of `numbers` (full precision behind the texts; a dot inside a label becomes "_"):
//  Scheirer-Ray-Hare: n, ss_total, and per effect (a: the first factor, b: the second, ab: their
//                     interaction) ss_<e>, df_<e>, h_<e>, p_<e>;
//                     cells.<level a>.<level b>.{n,median,sd,se,q25,q75,ci_lower,ci_upper}
//  MANOVA:            n, anova_table.<term>.{ss,df,ms,f,p} for every term, anova_table.Residual.
//                     {ss,df,ms}, anova_table.r_squared; cells.<factor>.<level>.{n,mean,sd,se,
//                     ci_lower,ci_upper}
#include "analysis/scheirer_ray_hare_nway_analyses.h"
#include "analysis/number_texts.h"
#include "core/nan.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <stdexcept>
#include <utility>

#include "analysis/factorial_common.h"
#include "analysis/pairwise_comparisons.h"
#include "analysis/result_texts.h"
#include "core/i18n.h"
#include "core/number_format.h"
#include "stats/descriptives.h"
#include "stats/distributions.h"
#include "stats/factorial_anova.h"
#include "stats/intervals.h"
#include "stats/k_group_tests.h"
#include "stats/least_squares.h"
#include "stats/ranks.h"
#include "stats/scheirer_ray_hare.h"
#include "stats/significance.h"

namespace tvx {
namespace {

// llround takes a count held as a double to the nearest whole number, so 1.9999999 prints as "2"
// where a plain cast would cut it to 1.
std::string df_text(double df) { return std::to_string(static_cast<long long>(std::llround(df))); }

// A column of numbers whose undefined cells are left missing.
Column float_column(const std::vector<double>& v) {
  // The mask goes to the column only when some entry is NaN: {0.01, NaN} gives the mask {0, 1},
  // while {0.01, 0.2} makes a column without one.
  std::vector<std::uint8_t> missing(v.size());
  bool any = false;
  // The inner assignment marks the row and |= folds the mark into `any`. As |= does not
  // short-circuit, the mask is still filled to its end after the first NaN.
  for (std::size_t i = 0; i < v.size(); ++i) any |= (missing[i] = std::isnan(v[i])) != 0;
  return any ? Column::floats(v, std::move(missing)) : Column::floats(v);
}

// The rows of `values` where `key` equals `level`, with the matching entries of `other`.
template <class T>
std::vector<T> rows_where(const std::vector<std::string>& key, const std::string& level, const std::vector<T>& values) {
  // Kept entries stay in row order, so two calls with the same key and level give vectors that
  // match entry by entry. The pairwise steps depend on this to pair labels with responses.
  // `values` must be at least as long as `key`: key {x, y, x}, level x and values {5, 6, 7} give
  // {5, 7}.
  std::vector<T> out;
  for (std::size_t i = 0; i < key.size(); ++i)
    if (key[i] == level) out.push_back(values[i]);
  return out;
}

// The pairwise steps compare this count with 2 to pass over a level whose rows hold too few groups
// to compare.
std::size_t distinct(const std::vector<std::string>& v) { return std::set<std::string>(v.begin(), v.end()).size(); }

// Dunn's test of `response` across the levels of `factor` (levels in byte order), each pair once
// with the earlier level first, p Bonferroni-adjusted and rounded to four decimals.
Table dunn_pairs_once(const std::vector<std::string>& factor, const std::vector<double>& response) {
  // The map sorts its keys, and the loop below fills `levels` and `groups` in step. Index i
  // therefore names the same level in both, and in the rows and columns of the matrix of p values.
  std::map<std::string, std::vector<double>> by_level;
  for (std::size_t i = 0; i < factor.size(); ++i) by_level[factor[i]].push_back(response[i]);
  std::vector<std::string> levels;
  stats::Samples groups;
  for (auto& [level, values] : by_level) {
    levels.push_back(level);
    // The samples are moved out of the map, so by_level holds no usable values after this loop.
    groups.push_back(std::move(values));
  }
  // The exception ends in main_effect of the Scheirer-Ray-Hare analysis, which catches it and goes
  // on without this table.
  if (groups.size() < 2) throw std::invalid_argument("Dunn's test needs at least two groups.");
  const stats::DunnTest dunn = stats::dunn_test(groups);
  std::vector<std::string> g1, g2;
  std::vector<double> p;
  // Starting j at i + 1 reads one triangle of the matrix and skips its diagonal: k levels give
  // k(k-1)/2 rows, so four levels give six.
  for (std::size_t i = 0; i < levels.size(); ++i)
    for (std::size_t j = i + 1; j < levels.size(); ++j) {
      g1.push_back(levels[i]);
      g2.push_back(levels[j]);
      p.push_back(dunn.p_adjusted[i][j]);
    }
  Table t;
  t.add_column("Group1", Column::texts(std::move(g1)));
  t.add_column("Group2", Column::texts(std::move(g2)));
  t.add_column("P-Value", float_column(p));
  return t;
}

// The one-row table a pairwise procedure gives when it could not run.
bool is_placeholder(const Table& t) { return t.find("Result") != nullptr || t.find("Error") != nullptr; }

}  // namespace

// =============================================================================================
// Scheirer-Ray-Hare test

AnalysisOutcome scheirer_ray_hare_analysis(const Column& v1_data, const std::string& v1_name, const Column& v2_data,
                                           const std::string& v2_name, const Column& v3_data,
                                           const std::string& v3_name) {
  constexpr std::size_t L = SCHEIRER_RAY_HARE_OUTCOME_LENGTH;
  // From here on only the frame is read. Its factor texts and outcome share one row index, which
  // lets the grouping below walk them together.
  const FactorFrame frame = complete_factor_rows({&v1_data, &v2_data}, v3_data);
  const std::size_t N = frame.rows();
  // The failure is built with the same length as a success, because the code that copies an
  // outcome by position first compares its length with the one the test declares.
  if (N < 4) return AnalysisOutcome::failure(L, "Too few observations for Scheirer-Ray-Hare test.");
  const std::vector<std::string>& a = frame.factors[0];
  const std::vector<std::string>& b = frame.factors[1];
  const std::vector<double>& y = frame.outcome;

  // The ranks' type II sums of squares over the total mean square of the ranks.
  const stats::ScheirerRayHareResult srh = stats::scheirer_ray_hare(a, b, y);
  // The ranks are used in row order: the pairwise tables filter them with the same factor vectors
  // as the outcome.
  const std::vector<double>& ranks = srh.ranks;
  const double ss_total = srh.ss_total;
  const auto& eff = srh.effects;
  // One effect below ALPHA is enough. A NaN p compares false, so an effect that could not be
  // tested cannot bring about the verdict.
  const bool verdict = eff[0].p < ALPHA || eff[1].p < ALPHA || eff[2].p < ALPHA;

  AnalysisOutcome out(L);
  Numbers& nums = out.numbers;
  nums.set("n", static_cast<double>(N));
  nums.set("ss_total", ss_total);
  // The order must follow that of the effects: first factor, second factor, interaction. Index 2
  // thus writes ss_ab, df_ab, h_ab and p_ab.
  static const char* const kEffectKeys[] = {"a", "b", "ab"};
  for (std::size_t e = 0; e < 3; ++e) {
    const std::string k = kEffectKeys[e];
    nums.set("ss_" + k, eff[e].ss);
    nums.set("df_" + k, eff[e].df);
    nums.set("h_" + k, eff[e].h);
    nums.set("p_" + k, eff[e].p);
  }

  // Cells: median, spread and the bootstrap interval of the median.
  std::map<std::pair<std::string, std::string>, std::vector<double>> cells;
  // Only combinations that occur get an entry, so no cell is empty and the median and quantiles
  // below have at least one value to work on.
  for (std::size_t i = 0; i < N; ++i) cells[{a[i], b[i]}].push_back(y[i]);
  std::vector<CellStat> rows;
  std::map<std::pair<std::string, std::string>, std::pair<double, double>> quartiles;
  for (const auto& [key, x] : cells) {
    CellStat c;
    c.first = key.first;
    c.second = key.second;
    c.n = static_cast<std::int64_t>(x.size());
    // The `mean` field carries the median in this analysis. Code that reads these statistics must
    // label it so, as the result text below does.
    c.mean = stats::median(x);
    // A cell with one value has no sample standard deviation; it gets 0 here, and the same for its
    // standard error, rather than an undefined number.
    c.sd = x.size() > 1 ? stats::standard_deviation(x) : 0.0;
    // This is the standard deviation over the root of the count: 3 over 9 rows gives 1.
    c.se = x.size() > 1 ? c.sd / std::sqrt(static_cast<double>(x.size())) : 0.0;
    const stats::Interval ci = stats::bootstrap_median_ci(x);
    c.lower = ci.lower;
    c.upper = ci.upper;
    const double q25 = stats::quantile(x, 0.25), q75 = stats::quantile(x, 0.75);
    // The quartiles are kept by key, not by position, because the rows are sorted later while the
    // text still has to find the pair for its cell.
    quartiles[key] = {q25, q75};
    // Key parts have their dots replaced, so that the dots left are separators: levels "1.5" and
    // "F" give "cells.1_5.F.".
    const std::string k = "cells." + numbers_key_part(key.first) + "." + numbers_key_part(key.second) + ".";
    nums.set(k + "n", static_cast<double>(c.n));
    nums.set(k + "median", c.mean);
    nums.set(k + "sd", c.sd);
    nums.set(k + "se", c.se);
    nums.set(k + "q25", q25);
    nums.set(k + "q75", q75);
    nums.set(k + "ci_lower", c.lower);
    nums.set(k + "ci_upper", c.upper);
    rows.push_back(std::move(c));
  }
  sort_cells(rows);

  // Pairwise tables on the ranks: main effects only where significant, simple effects always.
  TableMap map;
  // Catching inside the helper limits a failure to its own table; the effects, the cells and the
  // other tables still reach the outcome.
  const auto main_effect = [&](const std::vector<std::string>& factor, const std::string& name) {
    try {
      map.emplace_back(name, dunn_pairs_once(factor, ranks));
    } catch (const std::exception&) {
      // A table whose procedure cannot run is left out.
    }
  };
  if (eff[0].p < ALPHA) main_effect(a, v1_name);
  if (eff[1].p < ALPHA) main_effect(b, v2_name);
  const auto simple_effects = [&](const std::vector<std::string>& inner, const std::string& inner_name,
                                  const std::vector<std::string>& outer, const std::string& outer_name) {
    // The rows are cut to one level of the outer factor and the inner factor is compared there.
    // Tables enter the map in the order in which the outer levels first appear in the data.
    for (const std::string& level : first_appearance(outer)) {
      const std::vector<std::string> sub = rows_where(outer, level, inner);
      if (distinct(sub) < 2) continue;
      // The responses handed over are the ranks taken over all rows, cut down to this level. Both
      // arguments filter on the same outer level, so they stay aligned.
      Table t = run_pairwise_comparisons(sub, rows_where(outer, level, ranks), "dunn");
      if (is_placeholder(t)) continue;
      // The label states the direction of the comparison, for example "dose within sex = F".
      map.emplace_back(inner_name + " within " + outer_name + " = " + level, std::move(t));
    }
  };
  // Both directions are run. With two levels of the first factor and three of the second, that is
  // at most 3 + 2 = 5 tables.
  simple_effects(a, v1_name, b, v2_name);
  simple_effects(b, v2_name, a, v1_name);

  // Texts.
  // An effect without an H (the layout leaves it no degrees of freedom, or no rank varies) has no p
  // to print either.
  const auto shown_p = [](const stats::RankEffect& e) { return std::isnan(e.h) ? e.h : e.p; };
  // The significance mark depends on e.p itself, while the printed p goes through shown_p and
  // turns NaN where H is NaN.
  const auto effect_line = [&](const std::string& label, const stats::RankEffect& e) {
    return "  " + label + ": H = " + number_text(e.h, ".3f") + ", df = " + df_text(e.df) + ", " +
           p_value_phrase(shown_p(e)) + (e.p < ALPHA ? tr("result_scheirer_sig") : std::string());
  };
  // No single p covers the three effects, so the verdict is passed to interpretation_line as 0.0
  // or 1.0, which stand for a p on either side of ALPHA.
  std::vector<std::string> lines{tr("result_header_scheirer"),
                                 "",
                                 effect_line(v1_name, eff[0]),
                                 effect_line(v2_name, eff[1]),
                                 effect_line(tr("result_scheirer_interaction"), eff[2]),
                                 "",
                                 "N = " + std::to_string(N),
                                 interpretation_line(verdict ? 0.0 : 1.0),
                                 "",
                                 tr("lbl_group_stats") + " (Median, Q25–Q75):"};
  for (const CellStat& c : rows) {
    // The labels were stored as texts when the cells were built; std::get would throw if a cell
    // held another kind of label.
    const auto& key_a = std::get<std::string>(c.first);
    const auto& key_b = std::get<std::string>(c.second);
    const auto [q25, q75] = quartiles.at({key_a, key_b});
    lines.push_back("  " + key_a + " / " + key_b + ": N=" + std::to_string(c.n) + ", Median=" + fmt(c.mean, ".3f") +
                    ", IQR=[" + fmt(q25, ".3f") + ", " + fmt(q75, ".3f") + "], 95% CI of median=[" +
                    fmt(c.lower, ".3f") + ", " + fmt(c.upper, ".3f") + "]");
  }
  const auto report_line = [&](const std::string& what, const stats::RankEffect& e) {
    return what + ": H=" + number_text(e.h, ".3f") + ", df=" + df_text(e.df) + ", " + p_value_phrase(shown_p(e)) +
           ".\n";
  };
  std::string report =
      report_text("report_scheirer_intro",
                  {{"v1_name", v1_name}, {"v2_name", v2_name}, {"v3_name", v3_name}, {"n", static_cast<long long>(N)}});
  report += report_line("Main effect of " + v1_name, eff[0]);
  report += report_line("Main effect of " + v2_name, eff[1]);
  report += report_line("Interaction " + v1_name + " × " + v2_name, eff[2]);
  report += tr(verdict ? "report_scheirer_sig" : "report_scheirer_not_sig");

  out.set_success(true);
  out.set_result_text(join_lines(lines));
  out.set_report_text(std::move(report));
  // The rows and the map are moved into the outcome, so the texts that read the rows have to be
  // finished before this point.
  out[GROUPED_OUTCOME_STATISTICS] = std::move(rows);
  out[GROUPED_OUTCOME_VERDICT] = verdict;
  out[GROUPED_OUTCOME_PAIRWISE] = std::move(map);
  // The heading is set even when no pairwise table was made.
  out[GROUPED_OUTCOME_PAIRWISE_HEADING] = tr("result_header_posthoc_dunn");
  return out;
}

// =============================================================================================
// Analysis of variance of one outcome over several factors

AnalysisOutcome manova_analysis(const std::vector<const Column*>& v1_data_arr,
                                const std::vector<std::string>& v1_name_arr, const Column& v2_data,
                                const std::string& v2_name) {
  constexpr std::size_t L = MANOVA_OUTCOME_LENGTH;
  // Factors, safe names and given names are looked up by one shared index below, so the two lists
  // must have equal length.
  if (v1_data_arr.size() != v1_name_arr.size())
    throw std::invalid_argument("The factors and their names differ in number.");
  // Unlike the Scheirer-Ray-Hare analysis, which returns a failed outcome for too few rows, this
  // one reports unusable input by throwing.
  if (v1_data_arr.empty()) throw AnalysisInputError("MANOVA needs at least one factor.");
  for (const Column* c : v1_data_arr)
    if (!c) throw std::invalid_argument("A factor has no data.");
  const FactorFrame frame = complete_factor_rows(v1_data_arr, v2_data);
  if (frame.rows() == 0) throw AnalysisInputError("No row has values in the outcome and every factor.");
  const std::size_t k = v1_data_arr.size();
  // Two sets of names run side by side under the same index: these formula-safe ones label the
  // model's terms, the pairwise tables and the cells, while the report uses the names as given.
  std::vector<std::string> names;
  for (const auto& n : v1_name_arr) names.push_back(formula_safe_name(n, FormulaNameRules::CharactersOnly));
  const std::vector<double>& y = frame.outcome;

  // Every factor with all its interactions; refused before anything is built when the design
  // would pass the size guard.
  const stats::FactorialAnova model = stats::factorial_anova(frame.factors, names, y);
  const std::vector<stats::AnovaRow>& anova = model.table;
  const stats::LeastSquaresFit& full = model.fit;
  // terms[t] describes the row anova[t]; the report relies on this to find the factors behind a
  // significant row.
  const std::vector<stats::Term>& terms = model.terms;

  bool verdict = false;
  // The last row is the residual and is left out. Writing t + 1 < size() also keeps an empty table
  // from wrapping size() - 1 around to a huge number.
  for (std::size_t t = 0; t + 1 < anova.size(); ++t) verdict |= anova[t].p < ALPHA;

  AnalysisOutcome out(L);
  Numbers& nums = out.numbers;
  nums.set("n", static_cast<double>(frame.rows()));
  std::vector<std::string> labels;
  std::vector<double> ss, df, f, p;
  for (std::size_t i = 0; i < anova.size(); ++i) {
    const bool residual = i + 1 == anova.size();
    // A copy is taken so that the sum of squares can be blanked for output while the model's own
    // table stays as it was.
    stats::AnovaRow r = anova[i];
    // A term whose columns all lie in the span of the others (empty cells) adds nothing to test.
    if (r.df == 0 && !residual) r.ss = NaN;
    labels.push_back(r.term);
    ss.push_back(r.ss);
    df.push_back(r.df);
    f.push_back(r.f);
    p.push_back(r.p);
    const std::string key = "anova_table." + numbers_key_part(r.term) + ".";
    nums.set(key + "ss", r.ss);
    nums.set(key + "df", r.df);
    nums.set(key + "ms", r.ms);
    if (!residual) {  // the residual row has no test
      nums.set(key + "f", r.f);
      nums.set(key + "p", r.p);
    }
  }
  nums.set("anova_table.r_squared", full.r_squared);
  Table effects;
  // Columns that can hold NaN go through float_column, so a blanked sum of squares becomes a
  // missing cell, while its DF still shows 0.
  effects.add_column("Sum Sq", float_column(ss));
  effects.add_column("DF", Column::floats(df));
  effects.add_column("F-Value", float_column(f));
  effects.add_column("P-Value", float_column(p));
  effects.set_row_labels(std::make_shared<const Column>(Column::texts(labels)));

  // Tukey tables: each factor over all rows, then each factor within each level of every other.
  TableMap map;
  // The condition covers the model as a whole: a significant interaction alone is enough to give
  // tables for all factors.
  if (verdict) {
    for (std::size_t i = 0; i < k; ++i)
      map.emplace_back(names[i], run_pairwise_comparisons(frame.factors[i], y, "tukey"));
    // The two loops go through ordered pairs of different factors: three factors give six pairs,
    // and a single factor gives none.
    for (std::size_t s = 0; s < k; ++s)
      for (std::size_t g = 0; g < k; ++g) {
        if (g == s) continue;
        for (const std::string& level : first_appearance(frame.factors[s])) {
          const std::vector<std::string> sub = rows_where(frame.factors[s], level, frame.factors[g]);
          if (distinct(sub) < 2) continue;
          map.emplace_back(names[g] + " within " + names[s] + " = " + level,
                           run_pairwise_comparisons(sub, rows_where(frame.factors[s], level, y), "tukey"));
        }
      }
  }

  // The mean of every level of every factor.
  std::vector<CellStat> rows;
  // Each factor is summarised on its own over all rows, so a row counts once per factor: with 30
  // rows and two factors the cell counts add up to 60.
  for (std::size_t i = 0; i < k; ++i)
    for (const std::string& level : model.factors[i].levels) {
      CellStat c = mean_cell(names[i], level, rows_where(frame.factors[i], level, y));
      const std::string key = "cells." + numbers_key_part(names[i]) + "." + numbers_key_part(level) + ".";
      nums.set(key + "n", static_cast<double>(c.n));
      nums.set(key + "mean", c.mean);
      nums.set(key + "sd", c.sd);
      nums.set(key + "se", c.se);
      nums.set(key + "ci_lower", c.lower);
      nums.set(key + "ci_upper", c.upper);
      rows.push_back(std::move(c));
    }
  sort_cells(rows);

  // The text gives the verdict and the level means; the F tests themselves leave the function in
  // the effects table and the numbers.
  std::vector<std::string> lines{tr("result_header_manova"), interpretation_line(verdict ? 0.0 : 1.0), "",
                                 tr("lbl_group_stats") + ":"};
  for (const CellStat& c : rows)
    lines.push_back("  " + std::get<std::string>(c.first) + " - " + std::get<std::string>(c.second) +
                    ": N = " + std::to_string(c.n) + ", Mean = " + fmt(c.mean, ".2f") +
                    ", Std = " + number_text_in("en", c.sd, ".2f") + ", CI = (" + fmt(c.lower, ".2f") + ", " +
                    fmt(c.upper, ".2f") + ")");

  // The report names the variables by their own names, as the two-way report does.
  const std::string& shown_outcome = v2_name;
  const std::vector<std::string>& shown = v1_name_arr;
  const std::string factors = join_texts(shown, ", ");
  std::string report;
  if (verdict) {
    report = report_text("report_manova_intro", {{"factors", factors}, {"outcome", shown_outcome}});
    for (std::size_t t = 0; t + 1 < anova.size(); ++t) {
      // The negated comparison also skips a NaN p, which p >= ALPHA would let through.
      if (!(anova[t].p < ALPHA)) continue;
      const std::string p_text = p_value_phrase(anova[t].p);
      // The predictors are factor indexes, so they can look up the given names directly.
      const std::vector<std::size_t>& parts = terms[t].predictors;
      if (parts.size() > 1)
        report += report_text("report_manova_interaction",
                              {{"part0", shown[parts[0]]}, {"part1", shown[parts[1]]}, {"p_text", p_text}});
      else
        report += report_text("report_manova_main",
                              {{"factor", shown[parts[0]]}, {"p_text", p_text}, {"outcome", shown_outcome}});
    }
    report += tr("report_manova_conclusion");
  } else {
    report = report_text("report_manova_no_sig", {{"factors", factors}, {"outcome", shown_outcome}});
  }

  out.set_success(true);
  out.set_result_text(join_lines(lines));
  out.set_report_text(std::move(report));
  out[GROUPED_OUTCOME_STATISTICS] = std::move(rows);
  out[GROUPED_OUTCOME_VERDICT] = verdict;
  out[GROUPED_OUTCOME_PAIRWISE] = std::move(map);
  out[GROUPED_OUTCOME_PAIRWISE_HEADING] = tr("result_header_pairwise_tukey");
  // This position is the one the Scheirer-Ray-Hare outcome lacks, which is why the length here is
  // 8 and not 7.
  out[GROUPED_OUTCOME_EFFECTS] = std::move(effects);
  return out;
}

}  // namespace tvx
