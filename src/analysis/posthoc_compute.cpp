/*
 * Builds pairwise comparison tables from data columns for independent groups, repeated conditions,
 * two-factor designs and groups adjusted for a covariate. Incomplete observations are dropped
 * first, the test named by the key then fills one Row per pair, and tidy turns the rows into a
 * Table holding the columns that procedure reports. Where raw p-values are corrected separately,
 * adjust must run once all of them are in and before tidy copies them out. build_repeated_wide
 * prepares the input of compute_repeated, while compute_factorial cuts its data into long forms
 * and passes them to compute_independent_long. Nothing is kept between calls, and a key outside
 * the expected family logs a warning and gives nullopt.
 */
#include "analysis/posthoc_compute.h"
#include "core/nan.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>

#include "analysis/aligned_groups.h"
#include "analysis/posthoc.h"
#include "core/log.h"
#include "core/value.h"
#include "stats/aligned_rows.h"
#include "stats/ancova.h"
#include "stats/descriptives.h"
#include "stats/detail/value_order.h"
#include "stats/distributions.h"
#include "stats/intervals.h"
#include "stats/k_group_tests.h"
#include "stats/p_adjust.h"
#include "stats/posthoc_tests.h"
#include "stats/subject_pairing.h"
#include "stats/tukey_hsd.h"
#include "stats/two_sample_tests.h"

namespace tvx::posthoc {
namespace {

// One row of a pairwise table; NaN cells are missing.
struct Row {
  // Cells start as NaN, so a procedure sets just what it computes and the rest counts as missing.
  std::string g1, g2;
  double mean_diff = NaN, median_diff = NaN, se = NaN, lower = NaN, upper = NaN, raw_p = NaN, p = NaN;
};

// The columns a procedure fills, in table order.
enum Field : unsigned {
  // Each value is its own bit, so sets are joined with |: MEAN | CI is 9 and gives Mean Diff.,
  // Lower CI and Upper CI. The two group columns and P-Value have no bit because tidy writes them
  // for every table.
  MEAN = 1,
  MEDIAN = 2,
  SE = 4,
  CI = 8,
  RAW = 16,
  // Not a column: the rows keep the order their pairs were made in (a repeated design's, in the
  // order of its conditions) instead of being sorted by their labels' texts.
  AS_MADE = 32,
};

Column number_cells(const std::vector<double>& v) {
  const bool gaps = std::any_of(v.begin(), v.end(), [](double x) { return !std::isfinite(x); });
  if (!gaps) return Column::floats(v);
  std::vector<Value> cells;
  for (double x : v) cells.push_back(std::isfinite(x) ? Value(x) : Value(std::string("-")));
  return Column::mixed(std::move(cells));
}

// Takes the rows with p already final. No rows gives nullopt instead of an empty table, which lets
// callers return or test the result directly.
std::optional<Table> tidy(std::vector<Row> rows, unsigned fields) {
  if (rows.empty()) return std::nullopt;
  if (!(fields & AS_MADE))
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
      // The labels are compared as bytes, so "10" comes before "2"; designs whose order carries
      // meaning pass AS_MADE to avoid this.
      if (a.g1 != b.g1) return a.g1 < b.g1;
      return a.g2 < b.g2;
    });
  std::vector<std::string> g1, g2;
  std::vector<double> mean, median, se, lo, hi, raw, p;
  for (const Row& r : rows) {
    g1.push_back(r.g1);
    g2.push_back(r.g2);
    mean.push_back(r.mean_diff);
    median.push_back(r.median_diff);
    se.push_back(r.se);
    lo.push_back(r.lower);
    hi.push_back(r.upper);
    raw.push_back(r.raw_p);
    p.push_back(r.p);
  }
  Table t;
  t.add_column("Group1", Column::texts(std::move(g1)));
  t.add_column("Group2", Column::texts(std::move(g2)));
  if (fields & MEAN) t.add_column("Mean Diff.", number_cells(mean));
  if (fields & MEDIAN) t.add_column("Median Diff", number_cells(median));
  if (fields & SE) t.add_column("Std Err", number_cells(se));
  if (fields & CI) {
    t.add_column("Lower CI", number_cells(lo));
    t.add_column("Upper CI", number_cells(hi));
  }
  if (fields & RAW) t.add_column("Raw P", number_cells(raw));
  t.add_column("P-Value", number_cells(p));
  return t;
}

// The key's correction over the rows' raw p-values; missing ones stay missing.
void adjust(const std::string& key, std::vector<Row>& rows) {
  // The correction looks at the whole family at once, so every row must be present with its raw_p
  // before this runs. Results return by position. A key without a known correction gets its raw
  // p-values copied into p unchanged.
  std::vector<double> raw;
  for (const Row& r : rows) raw.push_back(r.raw_p);
  const auto corr = correction_of(key);
  const auto method = corr ? stats::p_adjust_method(*corr) : std::nullopt;
  const std::vector<double> adj = method ? stats::p_adjust(raw, *method) : raw;
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i].p = adj[i];
}

double finite_or_nan(double x) { return std::isfinite(x) ? x : NaN; }

// Searching backwards from position 0 can match only at the start, so the rest of the string is
// not scanned.
bool starts_with(const std::string& s, std::string_view prefix) { return s.rfind(prefix, 0) == 0; }

// The groups of a long form: levels in byte order with their samples.
struct Levels {
  // names and samples run in parallel: samples[i] holds the values of names[i].
  std::vector<std::string> names;
  stats::Samples samples;
  std::vector<std::size_t> reported;  // indices of the levels with at least 2 values
};
// The map sorts the levels, so both names and the indices in reported ascend. With A holding 3
// values, B 1 and C 2, names is A, B, C and reported is {0, 2}. B stays in samples, so tests run
// over all levels still receive it.
Levels levels_of(const LongForm& data) {
  std::map<std::string, std::vector<double>> by;
  for (std::size_t i = 0; i < data.groups.size(); ++i) by[data.groups[i]].push_back(data.values[i]);
  Levels l;
  for (auto& [name, v] : by) {
    // The index is taken before the name is pushed, when the current size is the position this
    // level is about to get.
    if (v.size() >= 2) l.reported.push_back(l.names.size());
    l.names.push_back(name);
    l.samples.push_back(std::move(v));
  }
  return l;
}

// Rows of the reported pairs (i before j) from a p-value matrix over all levels.
std::vector<Row> matrix_rows(const Levels& l, const stats::PMatrix& p, const std::vector<std::size_t>& order,
                             const std::vector<std::size_t>& index) {
  // order holds the level indices used for the names, index the matching positions in p. The two
  // must be equally long and in step. A matrix computed over all levels takes the level indices
  // for both.
  std::vector<Row> rows;
  for (std::size_t a = 0; a < order.size(); ++a)
    for (std::size_t b = a + 1; b < order.size(); ++b) {
      Row r;
      r.g1 = l.names[order[a]];
      r.g2 = l.names[order[b]];
      r.p = p[index[a]][index[b]];
      rows.push_back(r);
    }
  return rows;
}

// The keys compute_independent_long accepts. Its last branch runs without testing the key, so a
// key added here also needs a matching branch there, or it would be computed as mannwhitney_holm.
const std::set<std::string> kIndependentKeys{"tukey",
                                             "scheffe",
                                             "tamhane",
                                             "nemenyi",
                                             "dscf",
                                             "games_howell",
                                             "dunnett",
                                             "dunn_bonferroni",
                                             "dunn_holm",
                                             "dunn_fdr_bh",
                                             "conover_bonferroni",
                                             "conover_holm",
                                             "welch_bonferroni",
                                             "welch_holm",
                                             "welch_sidak",
                                             "welch_fdr_bh",
                                             "mannwhitney_holm"};

}  // namespace

// Keeps a row only when it has both a group and a numeric value, so groups and values stay equally
// long and matched by position.
LongForm clean_long(const Column& values, const Column& groups) {
  LongForm out;
  // The common case, a text grouping column beside its values on the same rows, read in place:
  // the same rows as the join below gives, without a copy of every cell as a value first.
  if (groups.kind() == ValueKind::Text && stats::same_row_labels(groups, values)) {
    const std::vector<std::string>& text = groups.text_data();
    out.groups.reserve(groups.size());
    out.values.reserve(groups.size());
    for (std::size_t i = 0; i < groups.size(); ++i) {
      if (groups.is_na(i)) continue;
      const double v = numeric_cell(values, i);
      if (std::isnan(v)) continue;
      out.groups.push_back(text[i]);
      out.values.push_back(v);
    }
    return out;
  }
  // Columns that do not share their rows are matched by row label, and groups that are not text
  // become text here, so later code deals with string levels alone.
  const std::vector<GroupedValue> rows = align_on_labels(groups, values);
  out.groups.reserve(rows.size());
  out.values.reserve(rows.size());
  for (const GroupedValue& r : rows) {
    if (is_na(r.group) || std::isnan(r.value)) continue;
    out.groups.push_back(value_to_text(r.group));
    out.values.push_back(r.value);
  }
  return out;
}

// The key is checked before the columns are read, which spares the cleaning for an unknown one.
// The long-form function checks again because compute_factorial calls it directly.
std::optional<Table> compute_independent(const std::string& key, const Column& values, const Column& groups,
                                         double alpha, const std::optional<std::string>& control) {
  if (!kIndependentKeys.count(key)) {
    module_log<"posthoc">()->warn("compute_independent: unknown method '{}'", key);
    return std::nullopt;
  }
  return compute_independent_long(key, clean_long(values, groups), alpha, control);
}

std::optional<Table> compute_independent_long(const std::string& key, const LongForm& data, double alpha,
                                              const std::optional<std::string>& control) {
  if (!kIndependentKeys.count(key)) {
    module_log<"posthoc">()->warn("compute_independent: unknown method '{}'", key);
    return std::nullopt;
  }
  const Levels l = levels_of(data);
  // At least two levels with 2 or more values each are needed to form one reportable pair.
  if (l.names.size() < 2 || l.reported.size() < 2) return std::nullopt;
  const std::vector<std::size_t>& rep = l.reported;
  // The samples of the reported levels alone, for the procedures that need every group's variance.
  stats::Samples reported_samples;
  for (std::size_t i : rep) reported_samples.push_back(l.samples[i]);
  std::vector<std::size_t> own_index(rep.size());
  for (std::size_t i = 0; i < rep.size(); ++i) own_index[i] = i;
  // The family is counted over reported levels only: 4 of them give 4 * 3 / 2 = 6 pairs, even if a
  // fifth level has a single value.
  const std::size_t pairs = rep.size() * (rep.size() - 1) / 2;
  const double m = static_cast<double>(pairs);
  // Fills the difference, its error and a Bonferroni interval, but no p-value. With alpha 0.05 and
  // 6 pairs the confidence is 1 - 0.05 / 6, about 0.9917. The scheffe, tamhane and welch_ keys
  // share this interval, whatever procedure their p-values come from.
  const auto welch_interval = [&](Row& r, std::size_t a, std::size_t b) {
    const stats::DiffInterval ci = stats::diff_ci(l.samples[a], l.samples[b], 1.0 - alpha / m);
    r.mean_diff = stats::mean(l.samples[a]) - stats::mean(l.samples[b]);
    r.se = finite_or_nan(ci.se);
    r.lower = finite_or_nan(ci.lower);
    r.upper = finite_or_nan(ci.upper);
  };
  // The confidence is a parameter because the callers differ: the dunn_ and conover_ keys divide
  // alpha by the number of pairs, mannwhitney_holm does not.
  const auto hl_interval = [&](Row& r, std::size_t a, std::size_t b, double confidence) {
    const stats::HodgesLehmann hl = stats::hodges_lehmann_ci(l.samples[a], l.samples[b], confidence);
    r.median_diff = finite_or_nan(hl.estimate);
    r.lower = finite_or_nan(hl.lower);
    r.upper = finite_or_nan(hl.upper);
  };
  // Reported pairs over all levels' indices.
  const auto for_pairs = [&](auto&& body) {
    // The body receives indices into l.names and l.samples, not positions in rep. With rep {0, 2,
    // 3} it is called for (0, 2), (0, 3) and (2, 3), lower index first.
    std::vector<Row> rows;
    for (std::size_t a = 0; a < rep.size(); ++a)
      for (std::size_t b = a + 1; b < rep.size(); ++b) {
        Row r;
        r.g1 = l.names[rep[a]];
        r.g2 = l.names[rep[b]];
        body(r, rep[a], rep[b]);
        rows.push_back(std::move(r));
      }
    return rows;
  };

  if (key == "tukey") {
    const stats::TukeyHsd hsd = stats::tukey_hsd(l.samples, 1.0 - alpha);
    // The map points into hsd.pairs, so hsd has to outlive the loop. The lookup counts on each
    // pair being listed with its lower index first; at() throws if one is not found.
    std::map<std::pair<std::size_t, std::size_t>, const stats::TukeyPair*> by_pair;
    for (const auto& p : hsd.pairs) by_pair[{p.first, p.second}] = &p;
    // Tukey lists second minus first; the rows read Group1 - Group2.
    return tidy(for_pairs([&](Row& r, std::size_t a, std::size_t b) {
                  const stats::TukeyPair* t = by_pair.at({a, b});
                  // Changing the sign also swaps the bounds: a difference of 2 in [0.5, 3.5]
                  // becomes -2 in [-3.5, -0.5].
                  r.mean_diff = -t->diff;
                  r.lower = -t->upper;
                  r.upper = -t->lower;
                  r.p = t->p;
                }),
                MEAN | CI);
  }
  if (key == "scheffe" || key == "tamhane") {
    // The two matrices are indexed differently: Scheffe's covers every level, Tamhane's only the
    // reported ones.
    const stats::PMatrix pm = key == "scheffe" ? stats::scheffe_test(l.samples) : stats::tamhane_t2(reported_samples);
    std::map<std::size_t, std::size_t> at;
    // Translates a level index into its matrix position. With rep {0, 2}, level 2 is at position 2
    // for Scheffe but at position 1 for Tamhane.
    for (std::size_t i = 0; i < rep.size(); ++i) at[rep[i]] = key == "scheffe" ? rep[i] : i;
    return tidy(for_pairs([&](Row& r, std::size_t a, std::size_t b) {
                  welch_interval(r, a, b);
                  r.p = pm[at[a]][at[b]];
                }),
                MEAN | SE | CI);
  }
  if (key == "nemenyi" || key == "dscf") {
    // Both tests run over all levels, so rep serves for the names and for the matrix positions.
    // Only p-values result, and the field set 0 leaves just the two groups and P-Value.
    const stats::PMatrix pm = key == "nemenyi" ? stats::nemenyi_test(l.samples) : stats::dscf_test(l.samples);
    return tidy(matrix_rows(l, pm, rep, rep), 0);
  }
  if (key == "games_howell") {
    std::vector<Row> rows;
    for (const auto& g : stats::games_howell(reported_samples)) {
      Row r;
      // first and second count within reported_samples, so they pass through rep to reach the
      // level's name.
      r.g1 = l.names[rep[g.first]];
      r.g2 = l.names[rep[g.second]];
      r.mean_diff = g.diff;
      r.se = finite_or_nan(g.se);
      r.p = g.p;
      rows.push_back(r);
    }
    return tidy(std::move(rows), MEAN | SE);
  }
  if (key == "dunnett") {
    // Without a control the first reported level in byte order is used. The same default stays
    // when the named control is not found among the levels with at least 2 values.
    std::size_t ctrl = rep.front();
    if (control)
      for (std::size_t i : rep)
        if (l.names[i] == *control) ctrl = i;
    std::vector<std::size_t> compared;
    for (std::size_t i : rep)
      if (i != ctrl) compared.push_back(i);
    if (compared.empty()) return std::nullopt;
    // alpha goes in undivided, because Dunnett's procedure itself holds the error rate over all
    // comparisons with the control.
    const stats::DunnettResult d = stats::dunnett_test(l.samples, ctrl, compared, 1.0 - alpha);
    std::vector<Row> rows;
    for (const auto& c : d.comparisons) {
      Row r;
      r.g1 = l.names[c.group];
      // The control is Group2 in every row, so sorting the table orders it by the compared group.
      r.g2 = l.names[ctrl];
      r.mean_diff = c.diff;
      r.se = finite_or_nan(c.se);
      r.lower = finite_or_nan(c.lower);
      r.upper = finite_or_nan(c.upper);
      r.p = c.p;
      rows.push_back(r);
    }
    return tidy(std::move(rows), MEAN | SE | CI);
  }
  // The underscore belongs to the prefix: "dunnett" starts with "dunn" but not with "dunn_".
  if (starts_with(key, "dunn_") || starts_with(key, "conover_")) {
    stats::PMatrix pm;
    if (starts_with(key, "dunn_")) pm = stats::dunn_test(l.samples).p;
    else pm = stats::conover_iman(l.samples);
    std::vector<Row> rows = for_pairs([&](Row& r, std::size_t a, std::size_t b) {
      // The p-value comes from the test over all levels, while the interval below uses the two
      // samples of this pair alone.
      r.raw_p = pm[a][b];
      hl_interval(r, a, b, 1.0 - alpha / m);
    });
    adjust(key, rows);
    return tidy(std::move(rows), MEDIAN | CI | RAW);
  }
  if (starts_with(key, "welch_")) {
    std::vector<Row> rows = for_pairs([&](Row& r, std::size_t a, std::size_t b) {
      const stats::TTestResult t = stats::welch_t_test(l.samples[a], l.samples[b]);
      // A pair whose test is undefined keeps its row with a missing p-value, and it still counts
      // in m, which sets the interval width of the others.
      r.raw_p = t.defined ? t.p : NaN;
      welch_interval(r, a, b);
    });
    adjust(key, rows);
    return tidy(std::move(rows), MEAN | SE | CI | RAW);
  }
  // mannwhitney_holm: each pair's own 1 - alpha/2 interval, not the family's.
  std::vector<Row> rows = for_pairs([&](Row& r, std::size_t a, std::size_t b) {
    const stats::RankTestResult u = stats::mann_whitney_u(l.samples[a], l.samples[b]);
    r.raw_p = u.defined ? u.p : NaN;
    hl_interval(r, a, b, 1.0 - alpha / 2.0);
  });
  adjust(key, rows);
  return tidy(std::move(rows), MEDIAN | CI | RAW);
}

// Pivots long data to one row per subject and one column per condition, keeping only subjects
// measured in every condition. With a subjects column the pairing follows identity, without one it
// follows position. Fewer than two conditions, or no complete subject, gives nullopt.
std::optional<RepeatedWide> build_repeated_wide(const Column& conditions, const Column& values, const Column* subjects,
                                                ConditionOrder order) {
  std::vector<std::string> cond, subj;
  std::vector<double> val;
  std::map<std::string, Value> value_of;  // a condition's value, by its text
  if (subjects) {
    const Table frame = stats::subject_long_frame(conditions, values, *subjects, "condition", "value", "Subject");
    for (std::size_t i = 0; i < frame.rows(); ++i) {
      cond.push_back(value_to_text(frame.column(0).value(i)));
      // The first value seen for a text is kept, so the conditions can later be sorted as values
      // instead of as strings.
      value_of.try_emplace(cond.back(), frame.column(0).value(i));
      val.push_back(frame.column(1).as_double(i));
      subj.push_back(value_to_text(frame.column(2).value(i)));
    }
  } else {
    // A row's subject is its position within its condition, counted before rows without a value
    // go, so that a missing measurement does not shift the later pairs.
    std::map<std::string, long long> position;
    for (const GroupedValue& r : align_on_labels(conditions, values)) {
      if (is_na(r.group)) continue;
      const std::string c = value_to_text(r.group);
      // The counter advances even when the value is missing. For measurements 5, missing, 7 the
      // ids are 0, 1, 2 and only id 1 is dropped, so 7 still pairs with the third measurement of
      // the other conditions.
      const long long id = position[c]++;
      if (std::isnan(r.value)) continue;
      cond.push_back(c);
      value_of.try_emplace(c, r.group);
      val.push_back(r.value);
      subj.push_back(std::to_string(id));
    }
  }
  const std::size_t k = value_of.size();
  if (k < 2) return std::nullopt;
  // Each subject's cells by condition text, then the complete subjects' rows in that order.
  std::map<std::string, std::map<std::string, double>> cells;
  // If a subject has several entries for one condition, the last one wins.
  for (std::size_t i = 0; i < cond.size(); ++i) cells[subj[i]][cond[i]] = val[i];
  RepeatedWide w;
  if (order == ConditionOrder::Columns) {
    // Conditions are taken in the order they first appear among rows of complete subjects; rows of
    // incomplete subjects do not influence it. The scan stops once all k are found.
    for (std::size_t i = 0; i < cond.size() && w.conditions.size() < k; ++i)
      if (cells[subj[i]].size() == k &&
          std::find(w.conditions.begin(), w.conditions.end(), cond[i]) == w.conditions.end())
        w.conditions.push_back(cond[i]);
  } else {
    // Sorting the original values keeps the order from depending on their texts, where "10" would
    // precede "2".
    std::vector<Value> ordered;
    for (const auto& [text, v] : value_of) ordered.push_back(v);
    std::sort(ordered.begin(), ordered.end(), stats::detail::ValueLess{});
    for (const Value& v : ordered) w.conditions.push_back(value_to_text(v));
  }
  if (w.conditions.size() < k) return std::nullopt;  // no subject in every condition
  for (const auto& [s, row] : cells) {
    // A subject lacking even one condition is left out of all pairs, so every comparison rests on
    // the same subjects. A full row holds all k conditions, so the at() below finds each of them.
    if (row.size() != k) continue;
    std::vector<double> r;
    for (const std::string& c : w.conditions) r.push_back(row.at(c));
    w.rows.push_back(std::move(r));
  }
  if (w.rows.empty()) return std::nullopt;
  return w;
}

// Expects each row to hold one subject's values in the order of wide.conditions. Friedman keys
// take their p-values from one test over the whole table; the others test each pair and then
// correct.
std::optional<Table> compute_repeated(const std::string& key, const RepeatedWide& wide, double alpha) {
  const PostHoc* m = get(key);
  if (!m || m->family != FAMILY_REPEATED) {
    module_log<"posthoc">()->warn("compute_repeated: unknown method '{}'", key);
    return std::nullopt;
  }
  std::vector<std::vector<double>> table;
  // A subject with any NaN is dropped for all pairs, and at least two subjects must remain.
  for (const auto& row : wide.rows)
    if (std::none_of(row.begin(), row.end(), [](double x) { return std::isnan(x); })) table.push_back(row);
  const std::size_t k = wide.conditions.size();
  if (k < 2 || table.size() < 2) return std::nullopt;
  const auto column = [&](std::size_t j) {
    std::vector<double> c;
    for (const auto& row : table) c.push_back(row[j]);
    return c;
  };
  // Every row reads Group1 - Group2: the first condition's value minus the second's.
  const auto mean_diff = [&](std::size_t a, std::size_t b) {
    std::vector<double> d;
    for (const auto& row : table) d.push_back(row[a] - row[b]);
    return stats::mean(d);
  };
  // "_friedman" has 9 characters; the length test comes first so that the subtraction cannot wrap
  // around for a short key.
  if (key.size() > 9 && key.substr(key.size() - 9) == "_friedman") {
    // The last alternative has no test of its own: any further registered key ending in
    // "_friedman" would be run as Miller.
    const stats::FriedmanPosthoc method = key == "nemenyi_friedman"   ? stats::FriedmanPosthoc::Nemenyi
                                          : key == "conover_friedman" ? stats::FriedmanPosthoc::Conover
                                          : key == "siegel_friedman"  ? stats::FriedmanPosthoc::Siegel
                                                                      : stats::FriedmanPosthoc::Miller;
    const stats::PMatrix pm = stats::friedman_posthoc(table, method);
    std::vector<Row> rows;
    for (std::size_t a = 0; a < k; ++a)
      for (std::size_t b = a + 1; b < k; ++b) {
        Row r;
        r.g1 = wide.conditions[a];
        r.g2 = wide.conditions[b];
        r.mean_diff = mean_diff(a, b);
        // The matrix value goes straight to P-Value; adjust is not called on this path.
        r.p = pm[a][b];
        rows.push_back(r);
      }
    return tidy(std::move(rows), MEAN | AS_MADE);
  }
  const bool paired_t = starts_with(key, "paired_t_");
  std::vector<Row> rows;
  std::vector<double> ns;
  for (std::size_t a = 0; a < k; ++a)
    for (std::size_t b = a + 1; b < k; ++b) {
      const std::vector<double> first = column(a), second = column(b);
      std::vector<double> d;
      for (std::size_t i = 0; i < first.size(); ++i) d.push_back(first[i] - second[i]);
      if (d.size() < 2) continue;
      Row r;
      r.g1 = wide.conditions[a];
      r.g2 = wide.conditions[b];
      if (paired_t) {
        const stats::TTestResult t = stats::paired_t_test(first, second);
        // An undefined test leaves only the p-value missing; the row still reports its mean
        // difference and error.
        r.raw_p = t.defined ? t.p : NaN;
      } else {
        const stats::RankTestResult w = stats::wilcoxon_signed_rank(first, second);
        r.raw_p = w.defined ? w.p : NaN;
      }
      r.mean_diff = stats::mean(d);
      // The standard error of the mean difference is taken from the paired differences, not from
      // the two columns separately. It is filled for the Wilcoxon keys as well.
      r.se = stats::standard_deviation(d) / std::sqrt(static_cast<double>(d.size()));
      rows.push_back(r);
      // ns grows together with rows, so ns[i] is the number of differences behind rows[i].
      ns.push_back(static_cast<double>(d.size()));
    }
  if (rows.empty()) return std::nullopt;
  adjust(key, rows);
  const double pairs = static_cast<double>(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    Row& r = rows[i];
    if (std::isfinite(r.se) && r.se > 0) {
      // A Bonferroni t interval, whichever correction the p-values use: 3 pairs at alpha 0.05 give
      // the quantile at 1 - 0.05 / 3 / 2, about 0.9917, with one degree of freedom less than the
      // number of differences.
      const double c = stats::t_quantile(1.0 - (alpha / pairs) / 2.0, ns[i] - 1.0);
      r.lower = r.mean_diff - c * r.se;
      r.upper = r.mean_diff + c * r.se;
    } else {
      // When all differences are equal the error is 0: it is shown as such, while the bounds stay
      // missing. A non-finite error becomes missing too.
      r.se = std::isfinite(r.se) && r.se == 0 ? r.se : NaN;
    }
  }
  return tidy(std::move(rows), MEAN | SE | CI | RAW | AS_MADE);
}

// Returns labelled tables: the main effect of each factor, then the simple effects in both
// directions. A label whose table cannot be computed is left out, and nullopt means that no table
// remained.
std::optional<TableMap> compute_factorial(const std::string& key, const Column& values, const Column& f1,
                                          const std::string& f1_name, const Column& f2, const std::string& f2_name,
                                          double alpha, const std::optional<std::string>& control,
                                          const std::optional<std::vector<std::string>>& only,
                                          MainEffects main_effects) {
  if (!kIndependentKeys.count(key)) {
    module_log<"posthoc">()->warn("compute_factorial: unknown method '{}'", key);
    return std::nullopt;
  }
  // (value, f1, f2) complete rows, the factors as texts.
  std::vector<double> y;
  std::vector<std::string> a, b;
  // Rows must be complete in all three columns before anything is split, so main and simple
  // effects draw on the same observations.
  for (const auto& row : stats::complete_value_rows({&values, &f1, &f2})) {
    const double v = stats::number_of(row[0]);
    if (std::isnan(v)) continue;
    y.push_back(v);
    a.push_back(value_to_text(row[1]));
    b.push_back(value_to_text(row[2]));
  }
  if (y.empty()) return std::nullopt;
  // An empty list counts as no filter, the same as an absent one.
  const bool filtered = only && !only->empty();
  const auto wanted = [&](const std::string& label) {
    return !filtered || std::find(only->begin(), only->end(), label) != only->end();
  };
  TableMap out;
  const auto add = [&](const std::string& label, const LongForm& data) {
    // The label is checked first, so tables nobody asked for are not computed.
    if (!wanted(label)) return;
    if (auto t = compute_independent_long(key, data, alpha, control)) out.emplace_back(label, std::move(*t));
  };
  const auto levels = [](const std::vector<std::string>& f) { return std::set<std::string>(f.begin(), f.end()); };
  if (key == "tukey" && main_effects == MainEffects::FittedModel) {
    // Tukey's main effects on the two-way model: its error term and df, as its ANOVA table.
    const auto fitted = [&](const std::string& label, bool second) {
      if (!wanted(label)) return;
      std::vector<std::string> names;
      // The call fills names, and the pair indices refer to that list. The flag second selects
      // which factor is compared: false for f1, true for f2.
      const stats::TukeyHsd hsd = stats::two_way_tukey_hsd(a, b, y, second, names, 1.0 - alpha);
      std::vector<Row> rows;
      for (const stats::TukeyPair& t : hsd.pairs) {
        Row r;
        r.g1 = names[t.first];
        r.g2 = names[t.second];
        // As in the one-way Tukey branch, sign and bounds are turned so that the row reads Group1
        // - Group2.
        r.mean_diff = -t.diff;
        r.lower = -t.upper;
        r.upper = -t.lower;
        r.p = t.p;
        rows.push_back(std::move(r));
      }
      if (auto t = tidy(std::move(rows), MEAN | CI)) out.emplace_back(label, std::move(*t));
    };
    if (levels(a).size() > 1) fitted(f1_name, false);
    if (levels(b).size() > 1) fitted(f2_name, true);
  } else {
    // A main effect here treats one factor as the only grouping and pools the values over the
    // other. A factor with a single level has nothing to compare and is skipped.
    if (levels(a).size() > 1) add(f1_name, {a, y});
    if (levels(b).size() > 1) add(f2_name, {b, y});
  }
  // Simple effects: f1 within each level of f2, then f2 within each level of f1.
  const auto simple = [&](const std::vector<std::string>& inner, const std::string& inner_name,
                          const std::vector<std::string>& outer, const std::string& outer_name) {
    for (const std::string& level : levels(outer)) {
      LongForm sub;
      for (std::size_t i = 0; i < y.size(); ++i)
        if (outer[i] == level) {
          sub.groups.push_back(inner[i]);
          sub.values.push_back(y[i]);
        }
      // The other factor may have just one level inside this slice, which gives no pair. The label
      // text doubles as the key matched against only, so changing its wording would stop earlier
      // lists from matching.
      if (levels(sub.groups).size() >= 2) add(inner_name + " within " + outer_name + " = " + level, sub);
    }
  };
  simple(a, f1_name, b, f2_name);
  simple(b, f2_name, a, f1_name);
  if (out.empty()) return std::nullopt;
  // The run's own map may order its levels otherwise: a recomputed one keeps the run's order.
  if (filtered) {
    // Every label in out passed wanted, so the search succeeds and its position in only is the
    // sort rank.
    const auto rank = [&](const std::string& label) { return std::find(only->begin(), only->end(), label); };
    std::stable_sort(out.begin(), out.end(),
                     [&](const auto& l, const auto& r) { return rank(l.first) < rank(r.first); });
  }
  return out;
}

// Refits the covariate model from the columns and compares the groups through its contrasts, so
// the differences are adjusted for the covariate. Too little data or a failed fit gives nullopt,
// not an exception.
std::optional<Table> compute_ancova_from_data(const std::string& key, const Column& dv, const Column& groups,
                                              const Column& covariate, double alpha) {
  const PostHoc* m = get(key);
  if (!m || m->family != FAMILY_ANCOVA) {
    module_log<"posthoc">()->warn("compute_ancova: unknown method '{}'", key);
    return std::nullopt;
  }
  std::vector<double> y, cov;
  std::vector<std::string> g;
  for (const auto& row : stats::complete_value_rows({&dv, &groups, &covariate})) {
    const double v = stats::number_of(row[0]), c = stats::number_of(row[2]);
    // Both the outcome and the covariate must be numbers, since y, g and cov are passed to the fit
    // as parallel arrays.
    if (std::isnan(v) || std::isnan(c)) continue;
    y.push_back(v);
    g.push_back(value_to_text(row[1]));
    cov.push_back(c);
  }
  if (y.empty() || std::set<std::string>(g.begin(), g.end()).size() < 2) return std::nullopt;
  stats::AncovaResult fit;
  try {
    // The fit reports data it cannot handle by throwing; it is caught here so that only this table
    // is lost.
    fit = stats::ancova(g, y, cov, "grp", "cov");
  } catch (const std::exception& e) {
    module_log<"posthoc">()->error("posthoc: ANCOVA refit failed: {}", e.what());
    return std::nullopt;
  }
  std::vector<Row> rows;
  for (const auto& c : stats::ancova_contrasts(fit, alpha)) {
    // Contrasts without an estimate are removed before the correction, so they count neither in
    // the p-value adjustment nor in the number of pairs below.
    if (std::isnan(c.c.estimate)) continue;
    Row r;
    r.g1 = fit.factor.levels[c.first];
    r.g2 = fit.factor.levels[c.second];
    r.mean_diff = c.c.estimate;
    r.se = c.c.se;
    r.raw_p = c.c.p;
    rows.push_back(r);
  }
  if (rows.empty()) return std::nullopt;
  adjust(key, rows);
  const double pairs = static_cast<double>(rows.size());
  // One critical value serves all rows because every contrast shares the model's residual degrees
  // of freedom. With 3 contrasts at alpha 0.05 it is the quantile at about 0.9917, a Bonferroni
  // width regardless of the key's own correction.
  const double crit = stats::t_quantile(1.0 - (alpha / pairs) / 2.0, std::floor(fit.fit.df_resid));
  for (Row& r : rows) {
    r.lower = finite_or_nan(r.mean_diff - crit * r.se);
    r.upper = finite_or_nan(r.mean_diff + crit * r.se);
  }
  return tidy(std::move(rows), MEAN | SE | CI | RAW);
}

}  // namespace tvx::posthoc
