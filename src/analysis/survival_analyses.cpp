/*
 * Turns a time column, an event column and an optional group column into Kaplan-Meier estimates,
 * log-rank tests with their approximate power, and the texts, tables and numbers that present
 * them. survival_outcome drives the work: survival_run joins the cells into rows, sorts them by
 * time, fits and tests, and the result text, report, numbers and tables are then derived from that
 * finished run. The time order is set once, in survival_rows, and the later steps rely on it,
 * because the fits, tests and quantiles are the sorted variants and the splitting by group keeps
 * the order. Helpers report unusable input by throwing, and kaplan_meier_analysis turns the
 * exceptions into failed outcomes.
 */
#include "analysis/survival_analyses.h"
#include "analysis/number_texts.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

#include "analysis/category_lists.h"
#include "analysis/result_texts.h"
#include "core/i18n.h"
#include "core/log.h"
#include "core/nan.h"
#include "core/number_format.h"
#include "stats/aligned_rows.h"
#include "stats/descriptives.h"
#include "stats/detail/value_order.h"
#include "stats/distributions.h"
#include "stats/kaplan_meier.h"
#include "stats/p_adjust.h"
#include "stats/value_order.h"

namespace tvx {
namespace {

// log_rank_power solves for the size that reaches this power, and the power sentences print the
// same value, so the calculation and its wording move together.
constexpr double kTargetPower = 0.8;

// The label of the estimate over all rows, as the legend and the table captions show it; a group
// of that name leaves it to a longer one.
std::string overall_label(const std::vector<std::string>& groups) {
  // The label names an estimate, its tables and a key inside its document, so it must differ from
  // a group's. Groups {A, B}, or no groups, give "Overall"; groups {A, Overall} give "Overall (all
  // groups)".
  const std::string plain = "Overall";
  return std::find(groups.begin(), groups.end(), plain) == groups.end() ? plain : plain + " (all groups)";
}

std::string f5(double x) { return format_number(x, ".5f"); }

// The kept rows, sorted by time, with their group codes.
struct SurvivalRows {
  // time, event and group run in parallel: index i is the same row in all three. survival_rows
  // leaves the times finite and ascending and the events as exactly 0 or 1.
  std::vector<double> time, event;
  // An index into labels when there is a group column. Without one the codes are all 0 while
  // labels stays empty, so check grouped before looking a label up.
  std::vector<std::size_t> group;
  std::vector<std::string> labels;  // by code, ascending group order
  // True as soon as a group column was passed, even if it holds a single value; whether there is
  // anything to compare depends on labels.size().
  bool grouped = false;
};

// An event cell other than 0 and 1 (or false and true). Coding differs between programs (R reads a
// 1/2 column as censored/dead), so a guess would give wrong survival curves without a word.
struct EventCodingError : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

// A NaN result is no error for an event: survival_rows drops that row. This differs from
// time_number, which throws for text that gives no number.
double event_number(const Value& v) {
  if (const auto* b = std::get_if<bool>(&v)) return *b ? 1.0 : 0.0;
  return stats::number_of(v);
}

// A time that is present but not a number is an error of the input (a text column).
double time_number(const Value& v) {
  const double t = stats::number_of(v);
  // Only a text cell without a number stops the analysis; a NaN from another kind of cell passes
  // on as a missing time and costs its own row. Without this test a text column would lose its
  // rows one by one and end in the less telling error that no row holds a time and an event.
  if (std::isnan(t) && std::holds_alternative<std::string>(v))
    throw std::invalid_argument("the time variable is not numeric");
  return t;
}

// A time or event cell as a number, read from the column's storage where its kind allows.
double time_at(const Column& c, std::size_t i) {
  // Numeric kinds are read without building a Value for the cell, and they cannot hold the text
  // that time_number looks for.
  return c.is_numeric_kind() ? c.as_double(i) : time_number(c.value(i));
}
// A numeric column bypasses event_number, but its coding is still checked, since survival_rows
// compares the number itself with 0 and 1.
double event_at(const Column& c, std::size_t i) {
  return c.is_numeric_kind() ? c.as_double(i) : event_number(c.value(i));
}

// The group codes of the kept rows in ascending value order: numbers by value (a number's text
// is that of its first cell), texts by text; a mix cannot be ordered. Distinct cells are coded
// once, so a million rows of a few groups make no million texts.
std::vector<std::size_t> group_codes(const Column& group, const std::vector<std::size_t>& at,
                                     std::vector<std::string>& labels) {
  // Traced for the cells b, a, a, b: distinct becomes {b, a} and cell {0, 1, 1, 0}. In text order
  // a gets code 0 and b code 1, so code_of_cell is {1, 0} and the rows get {1, 0, 0, 1}.
  std::vector<Value> distinct;               // in order of first appearance
  std::vector<std::size_t> cell(at.size());  // index into distinct
  std::map<Value, std::size_t, stats::detail::ValueLess> seen;
  // Starts at 0 before distinct has an entry, which is why the shortcut below asks for a non-empty
  // list before it compares.
  std::size_t last = 0;
  for (std::size_t k = 0; k < at.size(); ++k) {
    Value v = group.value(at[k]);
    // Runs of one group are common: the last cell is tried before the map.
    if (!distinct.empty() && distinct[last] == v) {
      cell[k] = last;
      continue;
    }
    // The size of distinct is the index a new value is about to get; for a known value emplace
    // changes nothing and it->second is the earlier index. The map takes a copy of v, so v can
    // still be moved into distinct.
    const auto [it, added] = seen.emplace(v, distinct.size());
    if (added) distinct.push_back(std::move(v));
    cell[k] = last = it->second;
  }
  // With no kept rows neither flag is set; the text branch then runs over nothing and both the
  // labels and the codes stay empty.
  bool any_number = false, any_text = false;
  for (const Value& v : distinct) (stats::is_number_value(v) ? any_number : any_text) = true;
  if (any_number && any_text) throw std::invalid_argument("the group values cannot be put in order");
  std::vector<std::size_t> code_of_cell(distinct.size());
  if (any_number) {
    // emplace keeps the first text for a number, so distinct cells that are equal as numbers share
    // one code and the label of the one that appeared first.
    std::map<double, std::string> text;
    for (const Value& v : distinct) text.emplace(stats::number_of(v), value_to_text(v));
    std::map<double, std::size_t> index;
    // The map runs by number, so 2 gets its code before 10; ordered as texts, 10 would come first.
    for (const auto& [x, s] : text) {
      index[x] = labels.size();
      labels.push_back(s);
    }
    for (std::size_t c = 0; c < distinct.size(); ++c) code_of_cell[c] = index[stats::number_of(distinct[c])];
  } else {
    std::map<std::string, std::size_t> index;
    // The 0 is a placeholder. Codes can be given only after all texts are in, since a later text
    // may sort before an earlier one.
    for (const Value& v : distinct) index.emplace(value_to_text(v), 0);
    for (auto& [s, c] : index) {
      c = labels.size();
      labels.push_back(s);
    }
    for (std::size_t c = 0; c < distinct.size(); ++c) code_of_cell[c] = index[value_to_text(distinct[c])];
  }
  std::vector<std::size_t> code(at.size());
  for (std::size_t k = 0; k < at.size(); ++k) code[k] = code_of_cell[cell[k]];
  return code;
}

SurvivalRows survival_rows(const Column& time, const Column& event, const Column* group) {
  // This order fixes the meaning of joined.rows: 0 is the time, 1 the event and 2 the group, so
  // joined.rows[2] may be read only when a group was passed.
  std::vector<const Column*> cols{&time, &event};
  if (group) cols.push_back(group);
  SurvivalRows rows;
  rows.grouped = group != nullptr;
  const JoinedPositions joined = join_positions(cols);
  std::vector<double> t, e;
  // Collects group positions of kept rows only, so a group whose rows all drop out gets no label,
  // no code and no place in the pairwise tests.
  std::vector<std::size_t> group_at;
  t.reserve(joined.size());
  e.reserve(joined.size());
  if (group) group_at.reserve(joined.size());
  for (std::size_t k = 0; k < joined.size(); ++k) {
    const double tv = time_at(time, joined.rows[0][k]), ev = event_at(event, joined.rows[1][k]);
    // NaN and infinite times cannot be placed on the time axis; they leave the analysis.
    if (!std::isfinite(tv) || std::isnan(ev)) continue;
    // Runs after the skip above, so a wrong code in a row without a usable time does not stop the
    // analysis. In a column coded 1 and 2, the first 2 in a row with a finite time does.
    if (ev != 0.0 && ev != 1.0)
      throw EventCodingError("the event variable holds " + format_number(ev, "g") +
                             "; code an event as 1 and a censored row as 0");
    t.push_back(tv);
    e.push_back(ev);
    if (group) group_at.push_back(joined.rows[2][k]);
  }
  // The codes are made before sorting, in the order of t and e, so that order[i] picks the time,
  // event and code of the same row below.
  const std::vector<std::size_t> code =
      group ? group_codes(*group, group_at, rows.labels) : std::vector<std::size_t>(t.size(), 0);
  // For times 5, 2, 9 the order is 1, 0, 2. Rows with equal times keep the order in which they
  // were joined.
  const std::vector<std::size_t> order = stats::stable_order(t);
  rows.time.resize(t.size());
  rows.event.resize(t.size());
  rows.group.resize(t.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    rows.time[i] = t[order[i]] + 0.0;  // -0 as 0: the order counts them one time
    rows.event[i] = e[order[i]];
    rows.group[i] = code[order[i]];
  }
  return rows;
}

// Describes the observed times themselves, censored rows included. Its median is therefore not the
// Kaplan-Meier median, and the texts print both.
struct FollowUp {
  double n = 0, events = 0, mean = 0, sd = 0, median = 0, q25 = 0, q75 = 0;
};

// Times sorted ascending.
FollowUp follow_up(const std::vector<double>& sorted, const std::vector<double>& event) {
  FollowUp f;
  f.n = static_cast<double>(sorted.size());
  // The events are 0 or 1 by now, so their sum is the number of events and n minus it the number
  // of censored rows.
  for (double e : event) f.events += e;
  f.mean = stats::mean(sorted);
  f.sd = stats::standard_deviation(sorted);
  f.median = stats::quantile_sorted(sorted, 0.5);
  f.q25 = stats::quantile_sorted(sorted, 0.25);
  f.q75 = stats::quantile_sorted(sorted, 0.75);
  return f;
}

// Each end is judged alone, so an interval can read "4.50-not reached".
std::string limit_text(double x) { return std::isinf(x) ? "not reached" : f2(x); }

std::string median_text(const stats::KaplanMeierFit& fit) {
  // Infinity is tested first: without a median there is no number to put an interval around. The
  // interval is left out when both limits are NaN.
  if (std::isinf(fit.median)) return "not reached";
  if (std::isnan(fit.median_lower) && std::isnan(fit.median_upper)) return f2(fit.median);
  return f2(fit.median) + " (95% CI: " + limit_text(fit.median_lower) + "-" + limit_text(fit.median_upper) + ")";
}

// " (95% CI: 0.40-0.90)"; the interval has no bounds where the survival is 0, or where a time
// has no spread to measure it by.
std::string survival_ci_text(const stats::KaplanMeierPoint& p) {
  // One missing bound is enough to give up the interval, and the text says so, where median_text
  // just leaves it out.
  if (std::isnan(p.lower) || std::isnan(p.upper)) return " (95% CI: not computable)";
  return " (95% CI: " + f2(p.lower) + "-" + f2(p.upper) + ")";
}

std::string survival_at_text(const stats::KaplanMeierFit& fit, double t) {
  const stats::KaplanMeierPoint p = fit.at(t);
  return f2(p.survival) + survival_ci_text(p);
}

// "12.00 ± 3.00", or without the spread where one time cannot have one.
std::string mean_sd_text(const FollowUp& f) {
  return f2(f.mean) + (std::isnan(f.sd) ? " (SD not computable)" : " \u00b1 " + f2(f.sd));
}

// A pair without events has no p-value; NaN must become words here rather than reach the number
// format.
std::string log_rank_p_text(double p) { return std::isnan(p) ? "not computable" : f5(p); }

// NaN and infinity go in as they are. They stay readable in memory, but nlohmann::json writes them
// as null when the document is dumped to text.
nlohmann::json numbers_or_text(const std::vector<double>& v) {
  nlohmann::json a = nlohmann::json::array();
  for (double x : v) a.push_back(x);
  return a;
}

nlohmann::json estimate_json(const std::string& label, const stats::KaplanMeierFit& f) {
  nlohmann::json e = nlohmann::json::object();
  e["label"] = label;
  e["survival_table"] = {{"time", numbers_or_text(f.time)}, {label, numbers_or_text(f.survival)}};
  e["confidence_band"] = {{"time", numbers_or_text(f.time)},
                          {label + "_lower_0.95", numbers_or_text(f.lower)},
                          {label + "_upper_0.95", numbers_or_text(f.upper)}};
  // This table has its own times, f.event_time, so its entries must not be paired by index with
  // those of the survival table or the band, which run over f.time.
  e["event_table"] = {{"time", numbers_or_text(f.event_time)},
                      {"at_risk", numbers_or_text(f.at_risk)},
                      {"observed", numbers_or_text(f.observed)},
                      {"censored", numbers_or_text(f.censored)}};
  // The raw numbers, so an unreached median is infinity here and the words "not reached" only in
  // the texts.
  e["median"] = f.median;
  e["median_lower"] = f.median_lower;
  e["median_upper"] = f.median_upper;
  return e;
}

// The cast cuts off any fraction and is undefined for NaN or a value too large for the integer, so
// this is for finite counts that merely happen to be stored as double.
Column whole_numbers(const std::vector<double>& v) {
  std::vector<std::int64_t> out(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) out[i] = static_cast<std::int64_t>(v[i]);
  return Column::ints(std::move(out));
}

// The time index of a survival or event table, named as the tables show it: "Time" in the
// interface language.
RowLabels timeline(const std::vector<double>& times) {
  Column c = Column::floats(times);
  // Named before it is wrapped as a shared const column, after which it cannot be renamed through
  // that pointer. The name is looked up now, so a table keeps the language it was built in.
  c.set_name(tr("lbl_km_time"));
  return std::make_shared<const Column>(std::move(c));
}

Table survival_table(const std::string& label, const stats::KaplanMeierFit& f) {
  Table t;
  t.add_column(label, Column::floats(f.survival));
  t.set_row_labels(timeline(f.time));
  return t;
}

Table event_table(const stats::KaplanMeierFit& f) {
  Table t;
  t.add_column("at_risk", whole_numbers(f.at_risk));
  t.add_column("observed", whole_numbers(f.observed));
  t.add_column("censored", whole_numbers(f.censored));
  t.set_row_labels(timeline(f.event_time));
  return t;
}

std::string pair_power_lines(const LogRankPower& pw, const std::string& g1, const std::string& g2) {
  // Returns early because required and extra then hold their defaults and would read as a sample
  // that is large enough.
  if (!pw.has_power) return "Approximate power for log-rank " + g1 + " vs " + g2 + " could not be reliably computed.\n";
  std::string s = "Approximate power (\u03b1=0.05) for log-rank " + g1 + " vs " + g2 + ": " +
                  format_number(pw.power, ".3f") + ".\n";
  if (pw.has_required && pw.extra > 0)
    s += "To reach a target power of " + format_number(kTargetPower, ".2f") + " for " + g1 + " vs " + g2 +
         ", approximately " + format_number(pw.extra, ".0f") +
         " additional participants would be needed in total for these two groups (combined N \u2248 " +
         format_number(pw.required, ".0f") + "), assuming similar event rates and effect size.\n";
  else
    s += "The current sample size for " + g1 + " vs " + g2 + " is sufficient to achieve at least the target power of " +
         format_number(kTargetPower, ".2f") + " under the observed effect size.\n";
  return s;
}

// Makes the same choice as pair_power_lines, but the sizes refer to all kept rows, so the
// additional participants are spread over all the groups.
std::string global_power_lines(const LogRankPower& pw) {
  if (!pw.has_power) return "Approximate power for the global log-rank test could not be reliably computed.\n";
  std::string s =
      "Approximate global log-rank test power (\u03b1=0.05, two-sided): " + format_number(pw.power, ".3f") + ".\n";
  if (pw.has_required && pw.extra > 0)
    s += "To reach a target power of " + format_number(kTargetPower, ".2f") + ", approximately " +
         format_number(pw.extra, ".0f") + " additional participants would be needed overall (total \u2248 " +
         format_number(pw.required, ".0f") + "), assuming similar event rates and effect size.\n";
  else
    s += "The current overall sample size is sufficient to achieve at least the target power of " +
         format_number(kTargetPower, ".2f") + " under the observed effect size.\n";
  return s;
}

// The positions of each group's rows, ascending (so in time order): one pass over the rows, where
// a scan per group and per pair would read every row 15 times for 5 groups.
using GroupPositions = std::vector<std::vector<std::size_t>>;
// Needs rows with a group column: without one the codes are 0 but labels is empty, and the
// counting would write past the end. survival_run calls it for grouped rows only.
GroupPositions group_positions(const SurvivalRows& r) {
  // Counting first lets each list reserve its exact size before the positions are filled in.
  std::vector<std::size_t> count(r.labels.size());
  for (std::size_t g : r.group) ++count[g];
  GroupPositions at(r.labels.size());
  for (std::size_t g = 0; g < at.size(); ++g) at[g].reserve(count[g]);
  for (std::size_t i = 0; i < r.group.size(); ++i) at[r.group[i]].push_back(i);
  return at;
}

// The rows of two groups, still in time order: their positions merged.
void pair_rows(const SurvivalRows& r, const std::vector<std::size_t>& a, const std::vector<std::size_t>& b,
               std::vector<double>& t, std::vector<double>& e, std::vector<std::size_t>& g) {
  // The caller's vectors are emptied, not replaced, so pair_log_ranks can reuse their memory from
  // pair to pair.
  t.clear();
  e.clear();
  g.clear();
  t.reserve(a.size() + b.size());
  e.reserve(a.size() + b.size());
  g.reserve(a.size() + b.size());
  std::size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    // A row belongs to one group, so a position never stands in both lists and the smaller one is
    // the row that comes first in time order. Positions {0, 3} and {1, 2} merge to 0, 1, 2, 3 with
    // codes 0, 1, 1, 0.
    const bool first = j == b.size() || (i < a.size() && a[i] < b[j]);
    const std::size_t at = first ? a[i++] : b[j++];
    t.push_back(r.time[at]);
    e.push_back(r.event[at]);
    // These codes are local to the pair, as the test is told there are 2 groups; the codes of the
    // full run would not fit that count.
    g.push_back(first ? 0 : 1);
  }
}

// One group's estimate, with the group's follow-up.
struct GroupSurvival {
  // The code is kept because groups without an estimate are left out, so a place in
  // SurvivalRun::groups need not equal the group's code.
  std::size_t code = 0, n = 0;
  stats::KaplanMeierFit fit;
  FollowUp follow;
};

// The log-rank test of two groups (codes a < b), over the rows of both.
struct PairLogRank {
  std::size_t a = 0, b = 0;
  stats::LogRankTest test;
  // Stays NaN until all pairs are tested, since the adjustment needs the p-values of the whole
  // family.
  double p_holm = NaN;
  LogRankPower power{};
};

// Without a group column, groups and pairs are empty and global holds nothing. With one group
// value there can be an estimate in groups while global is still unset, so test global, not
// groups, to learn whether groups were compared.
struct SurvivalRun {
  SurvivalRows rows;
  FollowUp all{};
  std::vector<GroupSurvival> groups{};  // the groups with an estimate, in code order
  std::vector<PairLogRank> pairs{};
  std::optional<stats::LogRankTest> global{};  // with at least 2 groups
  LogRankPower global_power{};
  stats::KaplanMeierFit overall{};
};

// The estimate of every group that has rows; a group without rows or without an estimate is
// left out (and logged).
std::vector<GroupSurvival> group_survival(const SurvivalRows& rows, const GroupPositions& at) {
  std::vector<GroupSurvival> out;
  std::vector<double> t, e;
  for (std::size_t c = 0; c < rows.labels.size(); ++c) {
    t.clear();
    e.clear();
    // The positions ascend, so t and e come out in time order, as kaplan_meier_sorted and
    // follow_up require.
    for (std::size_t i : at[c]) {
      t.push_back(rows.time[i]);
      e.push_back(rows.event[i]);
    }
    const std::string& g = rows.labels[c];
    if (t.empty()) {
      module_log<"statistics">()->warn("kaplan_meier_analysis: skipping empty group: {}", g);
      continue;
    }
    stats::KaplanMeierFit fit = stats::kaplan_meier_sorted(t, e);
    if (fit.empty()) {
      module_log<"statistics">()->warn("kaplan_meier_analysis: Kaplan-Meier fit is empty for group {}, skipping", g);
      continue;
    }
    out.push_back({.code = c, .n = t.size(), .fit = std::move(fit), .follow = follow_up(t, e)});
  }
  return out;
}

// Every pair of groups, Holm-adjusted over the pairs; a pair without a p-value (no events in
// either group) stays outside the family.
std::vector<PairLogRank> pair_log_ranks(const SurvivalRows& rows, const GroupPositions& at) {
  const std::size_t k = rows.labels.size();
  std::vector<PairLogRank> pairs;
  std::vector<double> t, e, ps;
  std::vector<std::size_t> g;
  for (std::size_t a = 0; a < k; ++a)
    for (std::size_t b = a + 1; b < k; ++b) {
      pair_rows(rows, at[a], at[b], t, e, g);
      PairLogRank pair{.a = a, .b = b, .test = stats::log_rank_sorted(t, e, g, 2)};
      // The size is that of the two groups together, so required and extra count participants of
      // this pair and not of the whole study.
      pair.power = log_rank_power(pair.test.chi2, static_cast<double>(t.size()));
      ps.push_back(pair.test.p);
      pairs.push_back(std::move(pair));
    }
  // ps and pairs were filled side by side, so holm[i] belongs to pairs[i]. For p-values 0.01, 0.04
  // and 0.03 Holm gives 0.03, 0.06 and 0.06: 0.01 times 3, 0.03 times 2, and 0.04 raised to the
  // 0.06 before it.
  const std::vector<double> holm = stats::p_adjust(ps, stats::PAdjustMethod::Holm);
  for (std::size_t i = 0; i < pairs.size(); ++i) pairs[i].p_holm = holm[i];
  return pairs;
}

SurvivalRun survival_run(const Column& time, const Column& event, const Column* group) {
  SurvivalRun r{.rows = survival_rows(time, event, group)};
  // Must come before the summaries, which would otherwise take a mean and quantiles of nothing.
  if (r.rows.time.empty()) throw std::invalid_argument("no row holds a time and an event");
  r.all = follow_up(r.rows.time, r.rows.event);
  const GroupPositions at = r.rows.grouped ? group_positions(r.rows) : GroupPositions{};
  if (r.rows.grouped) r.groups = group_survival(r.rows, at);
  // One group leaves nothing to compare. Two groups give one pair and a global test over the same
  // rows.
  if (r.rows.grouped && r.rows.labels.size() >= 2) {
    r.pairs = pair_log_ranks(r.rows, at);
    r.global = stats::log_rank_sorted(r.rows.time, r.rows.event, r.rows.group, r.rows.labels.size());
    r.global_power = log_rank_power(r.global->chi2, r.all.n);
  }
  r.overall = stats::kaplan_meier_sorted(r.rows.time, r.rows.event);
  return r;
}

// The lines of a group's block or of the overall one: `first` opens the first line, `head` the
// others.
std::string follow_up_lines(const std::string& first, const std::string& head, std::size_t n, const FollowUp& f,
                            const stats::KaplanMeierFit& fit) {
  // A group passes the same text for first and head, so each of its lines names it; the overall
  // block is named once and its other lines start with a space.
  std::string b;
  b += first + "Observations: " + std::to_string(n) + "\n";
  b += head + "Events: " + format_number(f.events, ".0f") + "\n";
  b += head + "Median Survival Time (Kaplan-Meier): " + median_text(fit) + "\n";
  b += head + "Mean Follow-up: " + mean_sd_text(f) + "\n";
  b += head + "Median Follow-up: " + f2(f.median) + " (IQR: " + f2(f.q25) + "-" + f2(f.q75) + ")\n";
  b += head + "Survival at Mean Follow-up: " + survival_at_text(fit, f.mean) + "\n";
  b += head + "Survival at Median Follow-up: " + survival_at_text(fit, f.median) + "\n";
  return b;
}

std::string survival_result_text(const SurvivalRun& r) {
  const SurvivalRows& rows = r.rows;
  std::string text = "Kaplan-Meier Survival Analysis:\n" + std::string(31, '-') + "\n";
  if (rows.grouped) {
    text += "Group Analysis:\n" + std::string(31, '-') + "\n";
    for (std::size_t i = 0; i < r.groups.size(); ++i) {
      const GroupSurvival& g = r.groups[i];
      const std::string head = "Group: " + rows.labels[g.code] + " - ";
      // A block ends in dashes without a line break; the next block brings the break, and the line
      // after the loop closes the last one.
      text += (i ? "\n" : "") + follow_up_lines(head, head, g.n, g.follow, g.fit) + "------";
    }
    text += "\n";
  }
  for (const PairLogRank& pair : r.pairs) {
    const std::string& g1 = rows.labels[pair.a];
    const std::string& g2 = rows.labels[pair.b];
    text += "Log-rank " + g1 + " vs " + g2 + " p=" + log_rank_p_text(pair.test.p) +
            " (Holm-adjusted p=" + log_rank_p_text(pair.p_holm) + ")\n";
    text += pair_power_lines(pair.power, g1, g2);
  }
  if (r.global) {
    text += "Log-rank test p-value: " + log_rank_p_text(r.global->p) + "\n";
    text += global_power_lines(r.global_power);
    text += "-------\n";
  } else if (rows.grouped) {
    // Reached with a group column that left fewer than two groups: the line stays in place with a
    // dash for the p-value.
    text += "Log-rank test p-value: -\n-------\n";
  }
  return text + follow_up_lines("Overall: ", " ", rows.time.size(), r.all, r.overall) + "------\n";
}

std::string survival_report(const SurvivalRun& r) {
  const FollowUp& all = r.all;
  const std::string n_text = std::to_string(r.rows.time.size());
  const stats::KaplanMeierPoint at_mean = r.overall.at(all.mean), at_median = r.overall.at(all.median);
  const std::string common =
      "Overall, there were " + n_text + " observations and " + format_number(all.events, ".0f") +
      " events. The median survival time (Kaplan-Meier) was " + median_text(r.overall) + ". Mean follow-up was " +
      mean_sd_text(all) + " and median follow-up was " + f2(all.median) + " (IQR: " + f2(all.q25) + "-" + f2(all.q75) +
      "). The survival probability at the mean follow-up time was " + f2(at_mean.survival) + survival_ci_text(at_mean) +
      ", and at the median time was " + f2(at_median.survival) + survival_ci_text(at_median) + ".";
  // No group column and a column with one value both end here and are reported as a single group.
  if (!r.global)
    return "Kaplan-Meier survival analysis was conducted with a single group. " + common +
           " Power calculations for the log-rank test are not applicable because only one group was analyzed.";
  const LogRankPower& pw = r.global_power;
  // NaN is asked for first because NaN < ALPHA is false, and a test without a p-value would
  // otherwise be reported as finding no significant difference.
  std::string report =
      "Kaplan-Meier survival analysis was conducted with " + std::to_string(r.rows.labels.size()) + " groups. " +
      (std::isnan(r.global->p) ? std::string("The p-value of the log-rank test could not be computed. ")
                               : "The log-rank test resulted in a p-value of " + f5(r.global->p) + ", so the " +
                                     (r.global->p < ALPHA ? "survival distributions differ significantly"
                                                          : "survival distributions do not differ significantly") +
                                     " (\u03b1=" + format_number(ALPHA, ".2f") + "). ") +
      common;
  if (!pw.has_power)
    report += " An approximate power estimate for the global log-rank test could not be computed reliably.";
  else if (pw.has_required && pw.extra > 0)
    report += " The global log-rank test had an approximate power of " + format_number(pw.power, ".2f") +
              " (\u03b1=0.05); to achieve about " + format_number(kTargetPower, ".2f") + " power, roughly " +
              format_number(pw.extra, ".0f") +
              " additional participants would be required overall, assuming similar event rates and effect size.";
  else
    report += " The global log-rank test had an approximate power of " + format_number(pw.power, ".2f") +
              " (\u03b1=0.05), which already meets or exceeds the conventional target of " +
              format_number(kTargetPower, ".2f") + ".";
  return report;
}

// Keyed by the groups' own values (a "." written "_"), as the tables and texts name them.
void put_survival_numbers(Numbers& nums, const SurvivalRun& r) {
  const auto label = [&](std::size_t code) { return numbers_key_part(r.rows.labels[code]); };
  for (const GroupSurvival& g : r.groups) {
    const std::string key = "groups." + label(g.code) + ".";
    nums.set(key + "n", g.follow.n);
    nums.set(key + "events", g.follow.events);
    nums.set(key + "median", g.fit.median);
    nums.set(key + "median_lower", g.fit.median_lower);
    nums.set(key + "median_upper", g.fit.median_upper);
  }
  for (const PairLogRank& pair : r.pairs) {
    // The lower code stands first, so groups A and B are stored under "pairs.A.B." and there is no
    // entry for B and A.
    const std::string key = "pairs." + label(pair.a) + "." + label(pair.b) + ".";
    nums.set(key + "chi2", pair.test.chi2);
    nums.set(key + "df", pair.test.df);
    nums.set(key + "p", pair.test.p);
    nums.set(key + "p_holm", pair.p_holm);
    // The power key is absent when there is no power, while the chi-squared and p keys are set
    // even if they hold NaN.
    if (pair.power.has_power) nums.set(key + "power", pair.power.power);
  }
  if (r.global) {
    nums.set("logrank.chi2", r.global->chi2);
    nums.set("logrank.df", r.global->df);
    nums.set("logrank.p", r.global->p);
    if (r.global_power.has_power) nums.set("logrank.power", r.global_power.power);
  }
  nums.set("n", r.all.n);
  nums.set("events", r.all.events);
  nums.set("overall.median", r.overall.median);
  nums.set("overall.median_lower", r.overall.median_lower);
  nums.set("overall.median_upper", r.overall.median_upper);
}

AnalysisOutcome survival_outcome(const Column& time, const Column& event, const Column* group) {
  const SurvivalRun r = survival_run(time, event, group);
  // The estimates and their tables: every group's, then the one over all rows.
  nlohmann::json estimates = nlohmann::json::array();
  TableMap survival_tables, event_tables;
  // Adds to the three lists at once, so the same place in each belongs to the same label.
  auto add_estimate = [&](const std::string& label, const stats::KaplanMeierFit& fit) {
    estimates.push_back(estimate_json(label, fit));
    survival_tables.emplace_back(label, survival_table(label, fit));
    event_tables.emplace_back(label, event_table(fit));
  };
  for (const GroupSurvival& g : r.groups) add_estimate(r.rows.labels[g.code], g.fit);
  add_estimate(overall_label(r.rows.labels), r.overall);

  AnalysisOutcome out(KAPLAN_MEIER_OUTCOME_LENGTH);
  put_survival_numbers(out.numbers, r);
  out.set_success(true);
  out.set_result_text(survival_result_text(r));
  out.set_report_text(survival_report(r));
  // False also without a global test and when its p is NaN, so a false verdict alone does not say
  // that the groups were compared.
  out[OUTCOME_VERDICT] = r.global && r.global->p < ALPHA;
  out[KAPLAN_MEIER_ESTIMATES] = std::make_shared<const nlohmann::json>(std::move(estimates));
  out[KAPLAN_MEIER_SURVIVAL_TABLES] = std::move(survival_tables);
  out[KAPLAN_MEIER_EVENT_TABLES] = std::move(event_tables);
  return out;
}

}  // namespace

LogRankPower log_rank_power(double x, double n) {
  LogRankPower p;
  // Written as a negated comparison so that NaN is turned away together with zero and negative
  // values.
  if (!(x > 0)) return p;
  // The root of a chi-squared value with one degree of freedom is a normal deviate; for a global
  // test of more than two groups it is an approximation.
  const double z = std::sqrt(x);
  const double z_crit = stats::norm_quantile(0.975);
  // Counts rejections in the direction of the observed effect only. A z equal to the critical 1.96
  // gives a power of 0.5.
  p.power = std::clamp(1 - stats::norm_cdf(z_crit - z), 0.0, 1.0);
  if (!std::isfinite(p.power)) return p;
  p.has_power = true;
  if (z > 1e-8) {
    // About -0.84, since 0.2 lies below the middle of the distribution; subtracting it below adds
    // to the critical value, 1.96 + 0.84 = 2.80.
    const double q = stats::norm_quantile(1 - kTargetPower);
    // The deviate grows with the root of the sample size, so the size must grow by the squared
    // ratio. For x = 4 and n = 100, z is 2 and the power 0.516; k is (2.80 / 2) squared, about
    // 1.96, so 197 are required, 97 more.
    const double k = std::pow((z_crit - q) / z, 2);
    p.has_required = true;
    if (k <= 1) {
      p.required = n;
      p.extra = 0;
    } else {
      p.required = std::ceil(n * k);
      p.extra = p.required - n;
    }
  }
  return p;
}

AnalysisOutcome kaplan_meier_analysis(const Column& time, const Column& event, const Column* group) {
  // EventCodingError is itself a std::exception, so its handler has to stand first. Its message
  // tells the user how to code the column and is passed on; the other causes go to the log, and
  // the outcome carries a general sentence.
  try {
    return survival_outcome(time, event, group);
  } catch (const EventCodingError& e) {
    module_log<"statistics">()->info("kaplan_meier_analysis: refused: {}", e.what());
    return AnalysisOutcome::failure(KAPLAN_MEIER_OUTCOME_LENGTH, std::string("Analysis failed: ") + e.what());
  } catch (const std::exception& e) {
    module_log<"statistics">()->error("kaplan_meier_analysis: error: {}", e.what());
    return AnalysisOutcome::failure(KAPLAN_MEIER_OUTCOME_LENGTH, "An unexpected error occurred.");
  }
}

}  // namespace tvx
