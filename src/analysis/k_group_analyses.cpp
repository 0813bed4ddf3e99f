// The one-way and repeated k-group analyses: texts, pairwise tables, effect sizes and power.
//
// Keys of `numbers` (full precision behind the texts):
//  all four:    statistic, p, groups.<label>.{n,mean,sd,se,ci_lower,ci_upper} (Kruskal-Wallis:
//               groups.<label>.{n,median,iqr,ci_lower,ci_upper}; a dot in a label becomes "_")
//  ANOVA:       df_between, df_within, levene_statistic, levene_p, cohens_f, power,
//               additional_n (only when the power is not strong), anova_table.between.{ss,df,
//               ms,f,p}, anova_table.within.{ss,df,ms}, anova_table.r_squared,
//               anova_table.residual_sd
//  repeated:    df_num, df_den, subjects, excluded_subjects, effect_size, power with the df it
//               was computed on, power_df_num and power_df_den (those of the test that stands),
//               needed_df_den and recommended_subjects (only when the power is not strong),
//               anova_table.condition.{ss,df,ms,f,p} (the uncorrected F test), anova_table.subject.ss,
//               anova_table.error.{ss,df,ms}; with three or more conditions sphericity.tested and
//               sphericity.corrected (1 or 0), and when tested sphericity.mauchly.{w,p},
//               sphericity.greenhouse_geisser.{epsilon,df_num,df_den,p} and
//               sphericity.huynh_feldt.{epsilon,epsilon_estimate,df_num,df_den,p} (epsilon capped at
//               1, epsilon_estimate before the cap). "p" is the p of the test that stands: the
//               Greenhouse-Geisser corrected one when sphericity.corrected is 1.
//  Friedman:    df, subjects, excluded_subjects
//  Kruskal:     df, eta_squared, effect_size, power, additional_n (when not strong)
#include "analysis/k_group_analyses.h"
#include "analysis/number_texts.h"
#include "core/nan.h"

#include "analysis/result_texts.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "analysis/aligned_groups.h"
#include "core/i18n.h"
#include "core/log.h"
#include "core/number_format.h"
#include "stats/aligned_rows.h"
#include "stats/anova_studies.h"
#include "stats/descriptives.h"
#include "stats/detail/radix_order.h"
#include "stats/detail/value_order.h"
#include "stats/distributions.h"
#include "stats/effect_size.h"
#include "stats/errors.h"
#include "stats/intervals.h"
#include "stats/k_group_tests.h"
#include "stats/p_adjust.h"
#include "stats/power.h"
#include "stats/rank_distributions.h"
#include "stats/ranks.h"
#include "stats/subject_pairing.h"
#include "stats/two_sample_tests.h"

namespace tvx {
namespace {

using stats::same_row_labels;
using stats::detail::compare_values;
using stats::detail::ValueLess;

// ---------------------------------------------------------------------------------------------
// Small statistics the texts need

void sort_group_stats(std::vector<GroupStat>& rows) {
  std::sort(rows.begin(), rows.end(), [](const GroupStat& a, const GroupStat& b) {
    if (a.group != b.group) return a.group < b.group;
    if (a.n != b.n) return a.n < b.n;
    return a.mean < b.mean;
  });
}

void put_group_numbers(Numbers& nums, const std::vector<GroupStat>& rows) {
  for (const GroupStat& g : rows) put_group_numbers(nums, g);
}

// The p of a location test, NaN when the test is undefined for the data.
template <class R>
double p_of(const R& r) {
  return r.defined ? r.p : NaN;
}

// ---------------------------------------------------------------------------------------------
// Shared text pieces

std::string p_line(double p) { return tr("lbl_p_value") + ": " + number_text(p, ".10f"); }

// The one-way tests' "additional_n": left out for a strong power and when no sample size reaches
// power 0.8.
void put_additional_n(Numbers& nums, const PowerAdvice& advice) {
  if (advice.reachable()) nums.set("additional_n", advice.needed);
}

std::string group_line(const GroupStat& g) {
  return "  - " + g.group + ": N = " + std::to_string(g.n) + ", " + tr("lbl_group_mean") + " = " + fmt(g.mean, ".2f") +
         ", " + tr("lbl_group_sd") + " = " + number_text(g.sd, ".2f") + ", " + tr("lbl_group_ci") + " = (" +
         fmt(g.lower, ".2f") + ", " + fmt(g.upper, ".2f") + ")";
}

void add_group_lines(std::vector<std::string>& lines, const std::vector<GroupStat>& rows) {
  lines.emplace_back();
  lines.push_back(tr("lbl_group_stats") + ":");
  for (const GroupStat& g : rows) lines.push_back(group_line(g));
}

// A column of numbers whose undefined cells are either shown as "-" (a column of mixed cells,
// as a table filled with a placeholder) or left missing.
Column number_column(const std::vector<double>& v, bool dash_gaps) {
  const bool gaps = std::any_of(v.begin(), v.end(), [](double x) { return std::isnan(x); });
  if (!gaps) return Column::floats(v);
  if (dash_gaps) {
    std::vector<Value> cells;
    for (double x : v) cells.push_back(std::isnan(x) ? Value(std::string("-")) : Value(x));
    return Column::mixed(std::move(cells));
  }
  std::vector<std::uint8_t> missing(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) missing[i] = std::isnan(v[i]);
  return Column::floats(v, std::move(missing));
}

Table make_table(std::size_t rows) {
  Table t;
  t.set_row_count(rows);
  return t;
}

// The pairwise table of a significant F test: one row per kept pair, the groups by their names.
Table pairwise_mean_table(const std::vector<stats::PairwiseMeanRow>& kept, const std::vector<std::string>& names,
                          bool dash_gaps) {
  std::vector<std::string> g1, g2;
  std::vector<double> diff, se, lo, hi, adj;
  for (const stats::PairwiseMeanRow& p : kept) {
    g1.push_back(names[p.first]);
    g2.push_back(names[p.second]);
    diff.push_back(p.difference);
    se.push_back(p.se);
    lo.push_back(p.lower);
    hi.push_back(p.upper);
    adj.push_back(p.p);
  }
  Table t = make_table(kept.size());
  t.add_column("Group1", Column::texts(g1));
  t.add_column("Group2", Column::texts(g2));
  t.add_column("Mean Diff.", number_column(diff, dash_gaps));
  t.add_column("Std Err", number_column(se, dash_gaps));
  t.add_column("Lower CI", number_column(lo, dash_gaps));
  t.add_column("Upper CI", number_column(hi, dash_gaps));
  t.add_column("P-Value", number_column(adj, dash_gaps));
  return t;
}

// ---------------------------------------------------------------------------------------------
// The subject frame of the two repeated designs

struct SubjectFrame {
  std::vector<Value> condition;
  std::vector<std::string> subject;
  std::vector<double> value;
  std::string note;          // the pairing note, with the exclusion note when subjects were dropped
  std::size_t subjects = 0;  // distinct subjects that were kept
  std::size_t excluded = 0;
};

std::size_t distinct_count(const std::vector<std::string>& v) {
  return std::set<std::string>(v.begin(), v.end()).size();
}

SubjectFrame subject_frame(const Column& v1_data, const std::string& v1_name, const Column& v2_data,
                           const std::string& v2_name, const Column* subject_data, const std::string* subject_name) {
  SubjectFrame f;
  const std::string sname = subject_name && !subject_name->empty() ? *subject_name : "Subject";
  if (subject_data) {
    Table long_frame;
    try {
      long_frame = stats::subject_long_frame(v1_data, v2_data, *subject_data, v1_name, v2_name, sname);
    } catch (const stats::StatsInputError& e) {
      throw AnalysisInputError(e.what());
    }
    const Column& subj = long_frame.column(2);
    for (std::size_t i = 0; i < long_frame.rows(); ++i) {
      f.condition.push_back(long_frame.column(0).value(i));
      f.value.push_back(long_frame.column(1).as_double(i));
      f.subject.push_back(subj.text_data()[i]);
    }
  } else {
    // The position of a row within its condition is its subject, counted before rows without a
    // value go, so that a missing measurement does not shift the later pairs.
    std::map<Value, long long, ValueLess> position;
    for (const GroupedValue& r : align_on_labels(v1_data, v2_data)) {
      if (is_na(r.group)) continue;
      const long long id = position[r.group]++;
      if (std::isnan(r.value)) continue;
      f.condition.push_back(r.group);
      f.value.push_back(r.value);
      f.subject.push_back(std::to_string(id));
    }
  }
  // Only the subjects seen in every condition take part.
  std::set<Value, ValueLess> conditions(f.condition.begin(), f.condition.end());
  std::map<std::string, std::set<Value, ValueLess>> seen;
  for (std::size_t i = 0; i < f.subject.size(); ++i) seen[f.subject[i]].insert(f.condition[i]);
  SubjectFrame kept;
  for (std::size_t i = 0; i < f.subject.size(); ++i) {
    if (seen[f.subject[i]].size() != conditions.size()) continue;
    kept.condition.push_back(f.condition[i]);
    kept.subject.push_back(f.subject[i]);
    kept.value.push_back(f.value[i]);
  }
  kept.subjects = distinct_count(kept.subject);
  kept.excluded = seen.size() - kept.subjects;
  // The note counts the subjects that take part, after the incomplete ones are gone.
  // Two conditions make one pair per subject; more make a subject with a value in each.
  const auto complete = static_cast<long long>(kept.subjects);
  const bool pairs = conditions.size() <= 2;
  kept.note = subject_data ? count_text(pairs ? "pairing_by_subject" : "pairing_subjects_by_subject", complete,
                                        {{"subject", sname}})
                           : count_text(pairs ? "pairing_by_row_order" : "pairing_subjects_by_row_order", complete);
  if (kept.excluded > 0)
    kept.note += " " + tr("pairing_dropped_incomplete", {{"n", static_cast<long long>(kept.excluded)}});
  return kept;
}

// The subject x condition table of a frame: subjects ascending, one column per condition in
// the given order. Each subject has one value per condition (the frame guarantees it).
std::vector<std::vector<double>> spread(const SubjectFrame& f, const std::vector<Value>& columns) {
  std::map<std::string, std::vector<double>> rows;
  for (std::size_t i = 0; i < f.subject.size(); ++i) {
    auto& row = rows.try_emplace(f.subject[i], columns.size(), NaN).first->second;
    for (std::size_t j = 0; j < columns.size(); ++j)
      if (compare_values(f.condition[i], columns[j]) == 0) row[j] = f.value[i];
  }
  std::vector<std::vector<double>> out;
  for (auto& [s, row] : rows) out.push_back(std::move(row));
  return out;
}

std::vector<double> column_of(const std::vector<std::vector<double>>& table, std::size_t j) {
  std::vector<double> c;
  for (const auto& row : table) c.push_back(row[j]);
  return c;
}

// ---------------------------------------------------------------------------------------------
// Sphericity of the repeated-measures ANOVA

void put_sphericity_numbers(Numbers& nums, const stats::RepeatedAnovaStudy& study) {
  const stats::Sphericity& s = study.sphericity;
  if (s.check == stats::Sphericity::Check::not_needed) return;
  nums.set("sphericity.tested", s.tested() ? 1.0 : 0.0);
  nums.set("sphericity.corrected", study.corrected ? 1.0 : 0.0);
  if (!s.tested()) return;
  nums.set("sphericity.mauchly.w", s.mauchly_w);
  nums.set("sphericity.mauchly.p", s.mauchly_p);
  const auto put = [&](const std::string& key, const stats::SphericityCorrection& c) {
    nums.set(key + ".epsilon", c.epsilon);
    if (key == "sphericity.huynh_feldt") nums.set(key + ".epsilon_estimate", s.huynh_feldt_estimate);
    nums.set(key + ".df_num", c.df_num);
    nums.set(key + ".df_den", c.df_den);
    nums.set(key + ".p", c.p);
  };
  put("sphericity.greenhouse_geisser", s.greenhouse_geisser);
  put("sphericity.huynh_feldt", s.huynh_feldt);
}

// The text key that says why sphericity could not be tested, after `prefix`.
std::string untestable_key(const std::string& prefix, const stats::Sphericity& s) {
  switch (s.check) {
    case stats::Sphericity::Check::subjects_alike: return prefix + "alike";
    case stats::Sphericity::Check::too_few_subjects: return prefix + "few_subjects";
    default: return prefix + "dependent";
  }
}

// The p-values of the sphericity block read as the P-value line does, with ten decimals.
TrArgs correction_args(const stats::SphericityCorrection& c) {
  return {{"epsilon", c.epsilon}, {"df_num", c.df_num}, {"df_den", c.df_den}, {"p", fmt(c.p, ".10f")}};
}

// The block of the result text after the interpretation: Mauchly's test, both corrections, and
// which test the P-value line gives. Nothing with two conditions.
void add_sphericity_lines(std::vector<std::string>& lines, const stats::RepeatedAnovaStudy& study) {
  const stats::Sphericity& s = study.sphericity;
  if (s.check == stats::Sphericity::Check::not_needed) return;
  lines.emplace_back();
  lines.push_back(tr("lbl_sphericity") + ":");
  if (!s.tested()) {
    lines.push_back(tr(untestable_key("sphericity_mauchly_untestable_", s)));
    lines.push_back(tr("sphericity_unchecked"));
    return;
  }
  lines.push_back(
      tr("sphericity_mauchly", {{"w", s.mauchly_w},
                                {"p", fmt(s.mauchly_p, ".10f")},
                                {"verdict", tr(study.corrected ? "sphericity_rejected" : "sphericity_not_rejected")}}));
  lines.push_back(tr("sphericity_gg", correction_args(s.greenhouse_geisser)));
  if (s.huynh_feldt_estimate > 1.0) {
    TrArgs args = correction_args(s.huynh_feldt);
    args.emplace_back("estimate", s.huynh_feldt_estimate);
    lines.push_back(tr("sphericity_hf_capped", args));
  } else {
    lines.push_back(tr("sphericity_hf", correction_args(s.huynh_feldt)));
  }
  const stats::RepeatedAnova& rm = study.anova;
  if (study.corrected) {
    lines.push_back(tr("sphericity_uncorrected", {{"df_num", static_cast<long long>(rm.df_num)},
                                                  {"df_den", static_cast<long long>(rm.df_den)},
                                                  {"p", fmt(rm.p, ".10f")}}));
    lines.push_back(tr("sphericity_follows_gg", {{"alpha", ALPHA}}));
  } else {
    lines.push_back(tr("sphericity_uncorrected_stands", {{"alpha", ALPHA}}));
  }
}

// The report's sentence on sphericity, after the sentence of the F test; empty with two conditions.
std::string sphericity_report(const stats::RepeatedAnovaStudy& study) {
  const stats::Sphericity& s = study.sphericity;
  if (s.check == stats::Sphericity::Check::not_needed) return "";
  if (!s.tested()) return tr(untestable_key("report_sphericity_untestable_", s));
  const stats::SphericityCorrection& gg = s.greenhouse_geisser;
  return report_text(study.corrected ? "report_sphericity_corrected" : "report_sphericity_held",
                     {{"w", s.mauchly_w},
                      {"mauchly_p_text", stats::p_value_text(s.mauchly_p)},
                      {"epsilon", gg.epsilon},
                      {"df_num", gg.df_num},
                      {"df_den", gg.df_den}});
}

}  // namespace

// =============================================================================================
// One-way ANOVA

AnalysisOutcome anova_analysis(const Column& v1_data, const std::string& v1_name, const Column& v2_data,
                               const std::string& v2_name) {
  constexpr std::size_t L = ANOVA_OUTCOME_LENGTH;
  // Groups are the text forms of the grouping values, in order of first appearance.
  const CodedValues rows = coded_on_labels(v1_data, v2_data);
  std::vector<std::string> labels;
  std::map<std::string, std::size_t> label_at;
  std::vector<std::size_t> group_of;
  for (const figdata::Category& c : rows.categories->cats) {
    const std::string label = value_to_text(c.value);
    auto [it, added] = label_at.try_emplace(label, labels.size());
    if (added) labels.push_back(label);
    group_of.push_back(it->second);
  }
  std::vector<std::vector<double>> values_of = values_by_group(rows, group_of, labels.size());
  std::map<std::string, std::vector<double>> samples;
  for (std::size_t g = 0; g < labels.size(); ++g) samples.emplace(labels[g], std::move(values_of[g]));
  if (labels.size() < 2) return AnalysisOutcome::failure(L, "Need at least 2 groups.");
  for (const auto& l : labels)
    if (samples[l].size() < 2) return AnalysisOutcome::failure(L, "At least one group has insufficient sample size.");

  stats::Samples groups;
  for (const auto& l : labels) groups.push_back(samples[l]);
  // Pairs are formed in text order of the groups.
  std::vector<std::size_t> pair_order(labels.size());
  for (std::size_t i = 0; i < pair_order.size(); ++i) pair_order[i] = i;
  std::sort(pair_order.begin(), pair_order.end(), [&](std::size_t x, std::size_t y) { return labels[x] < labels[y]; });
  const stats::OneWayAnovaStudy study = stats::one_way_anova_study(groups, pair_order, ALPHA);
  const stats::OneWayAnova& a = study.anova;
  if (std::isnan(a.p)) return AnalysisOutcome::failure(L, "No p-value. Analysis could not be performed.");
  const stats::FTestResult& lev = study.levene;
  const bool equal_var = study.equal_variances;

  AnalysisOutcome out(L);
  Numbers& nums = out.numbers;
  nums.set("statistic", a.f);
  nums.set("p", a.p);
  nums.set("df_between", a.df_between);
  nums.set("df_within", a.df_within);
  nums.set("levene_statistic", lev.statistic);
  nums.set("levene_p", lev.p);
  nums.set("anova_table.between.ss", a.ss_between);
  nums.set("anova_table.between.df", a.df_between);
  nums.set("anova_table.between.ms", a.ms_between);
  nums.set("anova_table.between.f", a.f);
  nums.set("anova_table.between.p", a.p);
  nums.set("anova_table.within.ss", a.ss_within);
  nums.set("anova_table.within.df", a.df_within);
  nums.set("anova_table.within.ms", a.ms_within);
  nums.set("anova_table.r_squared", a.r_squared);
  nums.set("anova_table.residual_sd", a.residual_sd);

  // The pairwise Welch tests of a significant F test.
  {
    const auto& kept = study.pairs;
    if (!kept.empty()) {
      Table t = pairwise_mean_table(kept, labels, true);
      t.attrs()["posthoc_method"] = std::string(equal_var ? "welch_bonferroni" : "welch_sidak");
      out[GROUPED_OUTCOME_PAIRWISE] = std::move(t);
      out[GROUPED_OUTCOME_PAIRWISE_HEADING] =
          tr(equal_var ? "result_header_pairwise_bonf_eq" : "result_header_pairwise_sidak");
    }
  }

  std::vector<GroupStat> gs;
  for (const auto& l : labels) gs.push_back(group_stat(l, samples[l]));
  sort_group_stats(gs);
  put_group_numbers(nums, gs);

  const double k = static_cast<double>(labels.size());
  const double N = static_cast<double>(a.n);
  const double f = study.cohens_f;
  stats::PowerParams pp;
  pp.nobs = N;
  pp.k_groups = k;
  const PowerAdvice advice = power_advice(stats::PowerAnalysis::AnovaF, f, pp, N);
  const double power = advice.power;
  nums.set("cohens_f", f);
  nums.set("power", power);
  put_additional_n(nums, advice);

  std::vector<std::string> lines{tr("result_header_anova"),
                                 tr("lbl_f_stat") + ": " + number_text(a.f, ".2f"),
                                 p_line(a.p),
                                 tr("lbl_equal_var_assumed") + ": " + tr(equal_var ? "yes" : "no"),
                                 interpretation_line(a.p),
                                 "",
                                 tr("power_analysis_header") + ":",
                                 tr("lbl_effect_size") + ": " + effect_text(f, ".3f") + " (Cohen's f)"};
  put_power_advice(lines, advice, {.count = advice.needed});
  add_group_lines(lines, gs);

  out.set_success(true);
  out.set_result_text(join_lines(lines));
  out.set_report_text(
      report_text("report_anova", {{"v2_name", v2_name},
                                   {"v1_name", v1_name},
                                   {"f_stat", a.f},
                                   {"p_value_text", p_value_phrase(a.p)},
                                   // Levene's test has no p when no group varies; the report then judges nothing.
                                   {"var_equality", tr(std::isnan(lev.p) ? "report_anova_var_untestable"
                                                       : equal_var       ? "report_anova_var_equal"
                                                                         : "report_anova_var_unequal")},
                                   {"power", power},
                                   {"power_class", tr("power_" + stats::power_class(power))}}));
  out[GROUPED_OUTCOME_STATISTICS] = std::move(gs);
  out[GROUPED_OUTCOME_VERDICT] = a.p < ALPHA;
  return out;
}

// =============================================================================================
// Kruskal-Wallis H test, in stages: the groups, the test with its pairwise table, effect size,
// power and group medians, then the texts and the outcome.

namespace {

struct KruskalGroups {
  CodedValues rows;
  std::vector<std::size_t> group_of{};  // per category: its place among the used groups
  std::vector<Value> used{};            // ascending
  std::vector<std::string> skipped{};   // groups without a value
  stats::Samples samples{};             // the values of the used groups, in row order
};

struct KruskalMedian {
  std::string label;
  std::size_t n = 0;
  double median = NaN, iqr = NaN;
  stats::Interval ci;
};

struct KruskalRun {
  stats::ChiSquareTest kw;
  std::optional<Table> pairwise;
  double eta_squared = 0, effect = 0;
  PowerAdvice advice;
  std::vector<KruskalMedian> medians;
};

// Groups are the distinct grouping values in ascending order of the values themselves (values
// that compare equal are one group, named by the first one seen).
KruskalGroups kruskal_groups(const Column& v1_data, const Column& v2_data) {
  KruskalGroups g{.rows = coded_on_labels(v1_data, v2_data)};
  std::map<Value, std::size_t, ValueLess> by_value;
  for (const figdata::Category& c : g.rows.categories->cats)
    g.group_of.push_back(by_value.try_emplace(c.value, by_value.size()).first->second);
  std::vector<std::vector<double>> values_of = values_by_group(g.rows, g.group_of, by_value.size());
  std::vector<std::size_t> place(by_value.size());
  for (auto& [value, at] : by_value) {
    std::vector<double>& s = values_of[at];
    if (s.empty()) {
      g.skipped.push_back(value_to_text(value));
      continue;
    }
    place[at] = g.samples.size();
    g.used.push_back(value);
    g.samples.push_back(std::move(s));
  }
  if (g.skipped.empty())
    for (std::size_t& at : g.group_of) at = place[at];
  return g;
}

// Dunn's test with the Hodges-Lehmann shift of every pair, its interval widened for the m pairs
// (Bonferroni), sorted by the groups' texts.
Table kruskal_pairwise_table(const KruskalGroups& g, const stats::Samples& sorted,
                             const std::optional<PooledOrder>& whole) {
  const stats::DunnTest dunn = whole ? stats::dunn_test(g.samples, whole->pooled) : stats::dunn_test(g.samples);
  const std::size_t k = g.used.size();
  const double m = static_cast<double>(k * (k - 1) / 2);
  struct Row {
    Value g1, g2;
    double p, est, lo, hi;
  };
  std::vector<Row> rows;
  for (std::size_t i = 0; i < k; ++i)
    for (std::size_t j = i + 1; j < k; ++j) {
      const stats::HodgesLehmann hl = stats::hodges_lehmann_ci_sorted(sorted[i], sorted[j], 1.0 - ALPHA / m);
      auto finite = [](double x) { return std::isfinite(x) ? x : NaN; };
      rows.push_back(
          {g.used[i], g.used[j], dunn.p_adjusted[i][j], finite(hl.estimate), finite(hl.lower), finite(hl.upper)});
    }
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    const std::string a1 = value_to_text(a.g1), b1 = value_to_text(b.g1);
    if (a1 != b1) return a1 < b1;
    return value_to_text(a.g2) < value_to_text(b.g2);
  });
  std::vector<Value> g1, g2;
  std::vector<double> p, est, lo, hi;
  for (const Row& r : rows) {
    g1.push_back(r.g1);
    g2.push_back(r.g2);
    p.push_back(r.p);
    est.push_back(r.est);
    lo.push_back(r.lo);
    hi.push_back(r.hi);
  }
  Table t = make_table(rows.size());
  t.add_column("Group1", Column::from_values(g1));
  t.add_column("Group2", Column::from_values(g2));
  t.add_column("P-Value", number_column(p, true));
  t.add_column("Median Diff", number_column(est, true));
  t.add_column("Lower CI", number_column(lo, true));
  t.add_column("Upper CI", number_column(hi, true));
  return t;
}

// The test; with p < 0.05 the pairwise table; the effect size from H, its power, and the group
// medians. Groups that take in the whole value column read its kept order instead of sorting.
// Eta squared from H is held below 1, so Cohen's f stays finite where H is not at its bound.
constexpr double KRUSKAL_ETA_SQUARED_LIMIT = 0.999999;
double kruskal_f(double eta_squared) { return std::sqrt(eta_squared / (1.0 - eta_squared)); }

KruskalRun kruskal_run(const KruskalGroups& g, const Column& v1_data, const Column& v2_data) {
  KruskalRun r;
  std::optional<PooledOrder> whole;
  if (g.skipped.empty()) whole = pooled_order(v1_data, v2_data, g.rows.categories->code, g.group_of, g.samples.size());
  r.kw = whole ? stats::kruskal_wallis(g.samples, whole->pooled) : stats::kruskal_wallis(g.samples);
  if (std::isnan(r.kw.p)) return r;

  // Each group sorted once, for the pairwise intervals and the group medians.
  stats::Samples sorted;
  if (whole) {
    sorted = std::move(whole->sorted);
  } else {
    sorted = g.samples;
    for (auto& s : sorted) stats::detail::sort_ascending(s);
  }
  if (r.kw.p < ALPHA) r.pairwise = kruskal_pairwise_table(g, sorted, whole);

  const double k = static_cast<double>(g.used.size());
  double N = 0;
  for (const auto& s : g.samples) N += static_cast<double>(s.size());
  // Eta squared from H; at 1 every group's values are tied within it and differ between groups,
  // so the effect is unbounded; without an H it is undefined.
  const double eta2 = N > k ? (r.kw.statistic - k + 1.0) / (N - k) : std::numeric_limits<double>::quiet_NaN();
  if (std::isnan(eta2)) {
    r.eta_squared = r.effect = eta2;
  } else if (eta2 >= 1.0 - 1e-9) {
    r.eta_squared = 1.0;
    r.effect = std::numeric_limits<double>::infinity();
  } else {
    r.eta_squared = std::clamp(eta2, 0.0, KRUSKAL_ETA_SQUARED_LIMIT);
    r.effect = kruskal_f(r.eta_squared);
  }
  stats::PowerParams pp;
  pp.nobs = N;
  pp.k_groups = k;
  r.advice = power_advice(stats::PowerAnalysis::AnovaF, r.effect, pp, N);

  for (std::size_t i = 0; i < g.used.size(); ++i) {
    // The median, the quartiles and the bootstrap, which then skips its own sort, share one sort.
    const std::vector<double>& s = sorted[i];
    r.medians.push_back({.label = value_to_text(g.used[i]),
                         .n = s.size(),
                         .median = stats::quantile_sorted(s, 0.5),
                         .iqr = stats::quantile_sorted(s, 0.75) - stats::quantile_sorted(s, 0.25),
                         .ci = stats::bootstrap_median_ci(s)});
  }
  return r;
}

std::string kruskal_result_text(const KruskalGroups& g, const KruskalRun& r, const std::string& v2_name) {
  std::vector<std::string> lines{tr("result_header_kruskal"), tr("lbl_h_stat") + ": " + fmt(r.kw.statistic, ".2f"),
                                 p_line(r.kw.p), interpretation_line(r.kw.p)};
  if (!g.skipped.empty()) {
    lines.emplace_back();
    lines.push_back("Note: " + std::to_string(g.skipped.size()) + " group(s) had no " + v2_name +
                    " data and were excluded: " + join_texts(g.skipped, ", ") + ".");
  }
  lines.emplace_back();
  lines.push_back(tr("power_analysis_header") + ":");
  // Cohen's f from the eta squared of H, three decimals as the ANOVA's.
  lines.push_back(tr("lbl_effect_size") + ": " +
                  effect_text(r.effect, ".3f", "effect_unbounded", kruskal_f(KRUSKAL_ETA_SQUARED_LIMIT)) +
                  " (Cohen's f from \u03b7\u00b2_H = " + number_text(r.eta_squared, ".3f") + ")");
  put_power_advice(lines, r.advice, {.count = r.advice.needed, .blank_line = true});
  lines.emplace_back();
  lines.push_back(tr("lbl_group_stats") + ":");
  for (const KruskalMedian& m : r.medians)
    lines.push_back("  - " + m.label + ": N = " + std::to_string(m.n) + ", Median = " + fmt(m.median, ".2f") +
                    ", IQR = " + fmt(m.iqr, ".2f") + ", " + tr("lbl_group_ci") + " = (" + fmt(m.ci.lower, ".2f") +
                    ", " + fmt(m.ci.upper, ".2f") + ")");
  return join_lines(lines);
}

std::string kruskal_report(const KruskalGroups& g, const KruskalRun& r, const std::string& v1_name,
                           const std::string& v2_name) {
  const double power = r.advice.power;
  std::string report = report_text("report_kruskal", {{"v2_name", v2_name},
                                                      {"v1_name", v1_name},
                                                      {"h_stat", r.kw.statistic},
                                                      {"p_value_text", p_value_phrase(r.kw.p)},
                                                      {"power", power},
                                                      {"power_class", tr("power_" + stats::power_class(power))}});
  if (!g.skipped.empty())
    report += report_text("report_kruskal_skipped", {{"skipped", join_texts(g.skipped, ", ")}, {"v2_name", v2_name}});
  return report;
}

void put_kruskal_numbers(Numbers& nums, const KruskalRun& r) {
  nums.set("statistic", r.kw.statistic);
  nums.set("p", r.kw.p);
  nums.set("df", r.kw.df);
  nums.set("eta_squared", r.eta_squared);
  nums.set("effect_size", r.effect);
  nums.set("power", r.advice.power);
  put_additional_n(nums, r.advice);
  for (const KruskalMedian& m : r.medians)
    put_median_numbers(nums, m.label, m.n, m.median, m.iqr, m.ci.lower, m.ci.upper);
}

}  // namespace

AnalysisOutcome kruskal_wallis_analysis_with_pairwise(const Column& v1_data, const std::string& v1_name,
                                                      const Column& v2_data, const std::string& v2_name) {
  constexpr std::size_t L = KRUSKAL_WALLIS_OUTCOME_LENGTH;
  const KruskalGroups groups = kruskal_groups(v1_data, v2_data);
  if (groups.used.size() < 2) return AnalysisOutcome::failure(L, "Need at least 2 groups with data.");
  for (const auto& s : groups.samples)
    if (s.size() < 2) return AnalysisOutcome::failure(L, "At least one group has insufficient sample size.");
  KruskalRun run = kruskal_run(groups, v1_data, v2_data);
  if (std::isnan(run.kw.p)) return AnalysisOutcome::failure(L, "No p-value. Analysis could not be performed.");

  AnalysisOutcome out(L);
  put_kruskal_numbers(out.numbers, run);
  out.set_success(true);
  out.set_result_text(kruskal_result_text(groups, run, v2_name));
  out.set_report_text(kruskal_report(groups, run, v1_name, v2_name));
  out[OUTCOME_VERDICT] = run.kw.p < ALPHA;
  if (run.pairwise) {
    out[KRUSKAL_WALLIS_PAIRWISE] = std::move(*run.pairwise);
    out[KRUSKAL_WALLIS_PAIRWISE_HEADING] = tr("result_header_pairwise_dunn");
  }
  return out;
}

// =============================================================================================
// Repeated-measures ANOVA

AnalysisOutcome repeated_measures_anova(const Column& v1_data, const std::string& v1_name, const Column& v2_data,
                                        const std::string& v2_name, const Column* subject_data,
                                        const std::string* subject_name) {
  constexpr std::size_t L = REPEATED_ANOVA_OUTCOME_LENGTH;
  const SubjectFrame frame = subject_frame(v1_data, v1_name, v2_data, v2_name, subject_data, subject_name);
  // Conditions as texts, in order of first appearance.
  std::vector<std::string> labels;
  std::map<std::string, std::vector<double>> values_of;
  std::vector<std::string> cond_text;
  for (std::size_t i = 0; i < frame.condition.size(); ++i) {
    cond_text.push_back(value_to_text(frame.condition[i]));
    auto [it, added] = values_of.try_emplace(cond_text.back());
    if (added) labels.push_back(cond_text.back());
    it->second.push_back(frame.value[i]);
  }
  if (labels.size() < 2) return AnalysisOutcome::failure(L, "Need at least 2 groups.");

  // The conditions keep the order they come in (the columns of a wide table, in the order given),
  // in the table, the pairwise rows and the group lines.
  const std::vector<std::string>& columns = labels;
  SubjectFrame as_text = frame;
  as_text.condition.assign(cond_text.begin(), cond_text.end());
  std::vector<Value> column_values(columns.begin(), columns.end());
  const auto table = spread(as_text, column_values);

  stats::RepeatedAnovaStudy study;
  try {
    study = stats::repeated_anova_study(table, ALPHA);
  } catch (const std::exception& e) {
    module_log<"k_group_analyses">()->error("repeated_measures_anova: {} across {} failed: {}", v2_name, v1_name,
                                            e.what());
    return AnalysisOutcome::failure(L, std::string("Error in ANOVA: ") + e.what());
  }
  const stats::RepeatedAnova& rm = study.anova;
  if (std::isnan(rm.p)) return AnalysisOutcome::failure(L, "No p-value. Analysis could not be performed.");

  // The p of the test that stands: Greenhouse-Geisser's when Mauchly's test rejects sphericity.
  const double p = study.p;

  AnalysisOutcome out(L);
  Numbers& nums = out.numbers;
  nums.set("statistic", rm.f);
  nums.set("p", p);
  nums.set("df_num", rm.df_num);
  nums.set("df_den", rm.df_den);
  nums.set("subjects", static_cast<double>(frame.subjects));
  nums.set("excluded_subjects", static_cast<double>(frame.excluded));
  nums.set("anova_table.condition.ss", rm.ss_condition);
  nums.set("anova_table.condition.df", rm.df_num);
  nums.set("anova_table.condition.ms", rm.ms_condition);
  nums.set("anova_table.condition.f", rm.f);
  nums.set("anova_table.condition.p", rm.p);
  nums.set("anova_table.subject.ss", rm.ss_subject);
  nums.set("anova_table.error.ss", rm.ss_error);
  nums.set("anova_table.error.df", rm.df_den);
  nums.set("anova_table.error.ms", rm.ms_error);
  put_sphericity_numbers(nums, study);

  std::vector<GroupStat> gs;
  for (const auto& l : labels) gs.push_back(group_stat(l, values_of[l]));
  put_group_numbers(nums, gs);

  // The pairwise paired tests after a significant test (the corrected one where it stands).
  {
    const auto& kept = study.pairs;
    if (!kept.empty()) {
      Table t = pairwise_mean_table(kept, columns, false);
      out[GROUPED_OUTCOME_PAIRWISE] = std::move(t);
      out[GROUPED_OUTCOME_PAIRWISE_HEADING] = tr("result_header_pairwise_tukey_rm");
    }
  }

  // The power and the size asked for follow the test that stands: on the Greenhouse-Geisser
  // corrected df when that test decides. f is the same on either (F df_num / df_den).
  const double f = study.cohens_f;
  const double power_df_num = study.corrected ? study.sphericity.greenhouse_geisser.df_num : rm.df_num;
  const double power_df_den = study.corrected ? study.sphericity.greenhouse_geisser.df_den : rm.df_den;
  stats::PowerParams pp;
  pp.df_num = power_df_num;
  pp.df_denom = power_df_den;
  stats::PowerParams need;
  need.df_num = power_df_num;
  const PowerAdvice advice = power_advice(stats::PowerAnalysis::FTest, f, pp, need, 0.0);
  const double power = advice.power;
  nums.set("effect_size", f);
  nums.set("power", power);
  nums.set("power_df_num", power_df_num);
  nums.set("power_df_den", power_df_den);
  // The calculator solves for the error df, (subjects - 1) per df of the condition (both scaled by
  // the same epsilon when corrected).
  double subjects_asked = 0;
  if (advice.reachable()) {
    nums.set("needed_df_den", advice.needed);
    if (advice.needed > 0) {
      subjects_asked = std::max(std::ceil(advice.needed / power_df_num + 1.0), static_cast<double>(frame.subjects));
      nums.set("recommended_subjects", subjects_asked);
    }
  }

  std::vector<std::string> lines{
      tr("result_header_repeated_anova"), frame.note, tr("lbl_f_stat") + ": " + number_text(rm.f, ".2f"),
      p_line(p) + (study.corrected ? " (" + tr("lbl_gg_corrected") + ")" : ""), interpretation_line(p)};
  add_sphericity_lines(lines, study);
  lines.insert(lines.end(), {"", tr("power_analysis_header") + ":",
                             tr("lbl_effect_size") + ": " + effect_text(f, ".2f", "effect_unbounded_subjects")});
  put_power_advice(lines, advice, {.text = "power_rec_subjects", .count = subjects_asked});
  add_group_lines(lines, gs);

  out.set_success(true);
  out.set_result_text(join_lines(lines));
  out.set_report_text(
      report_text("report_repeated_anova", {{"v2_name", v2_name},
                                            {"v1_name", v1_name},
                                            {"f_stat", rm.f},
                                            {"p_value_text", p_value_phrase(p)},
                                            {"sphericity", sphericity_report(study)},
                                            {"power", power},
                                            {"power_class", tr("power_" + stats::power_class(power))}}));
  out[GROUPED_OUTCOME_STATISTICS] = std::move(gs);
  out[GROUPED_OUTCOME_VERDICT] = p < ALPHA;
  return out;
}

// =============================================================================================
// Friedman test

AnalysisOutcome friedman_test_analysis(const Column& v1_data, const std::string& v1_name, const Column& v2_data,
                                       const std::string& v2_name, const Column* subject_data,
                                       const std::string* subject_name) {
  constexpr std::size_t L = FRIEDMAN_OUTCOME_LENGTH;
  const SubjectFrame frame = subject_frame(v1_data, v1_name, v2_data, v2_name, subject_data, subject_name);
  // Conditions keep their values and are ordered by them.
  const std::set<Value, ValueLess> distinct(frame.condition.begin(), frame.condition.end());
  const std::vector<Value> columns(distinct.begin(), distinct.end());
  if (columns.size() < 2) return AnalysisOutcome::failure(L, "Need at least two conditions for Friedman test.");
  const auto table = spread(frame, columns);

  const stats::ChiSquareTest fr = stats::friedman(table);
  if (std::isnan(fr.p)) {
    const std::string why = "the statistic is undefined: every subject has the same value in all conditions.";
    module_log<"k_group_analyses">()->error("friedman_test_analysis: {} across {} failed: {}", v2_name, v1_name, why);
    return AnalysisOutcome::failure(L, "Friedman test failed: " + why);
  }

  AnalysisOutcome out(L);
  Numbers& nums = out.numbers;
  nums.set("statistic", fr.statistic);
  nums.set("p", fr.p);
  nums.set("df", fr.df);
  nums.set("subjects", static_cast<double>(table.size()));
  nums.set("excluded_subjects", static_cast<double>(frame.excluded));

  std::vector<GroupStat> gs;
  for (std::size_t j = 0; j < columns.size(); ++j)
    gs.push_back(group_stat(value_to_text(columns[j]), column_of(table, j)));
  put_group_numbers(nums, gs);  // already in ascending order of the condition values

  if (fr.p < ALPHA) {
    std::vector<Value> g1, g2;
    std::vector<double> raw;
    for (std::size_t i = 0; i < columns.size(); ++i)
      for (std::size_t j = i + 1; j < columns.size(); ++j) {
        g1.push_back(columns[i]);
        g2.push_back(columns[j]);
        raw.push_back(p_of(stats::wilcoxon_signed_rank(column_of(table, i), column_of(table, j))));
      }
    const bool any = std::any_of(raw.begin(), raw.end(), [](double p) { return !std::isnan(p); });
    if (any) {
      const auto adj = stats::p_adjust(raw, stats::PAdjustMethod::Holm);
      Table t = make_table(raw.size());
      t.add_column("Group1", Column::from_values(g1));
      t.add_column("Group2", Column::from_values(g2));
      t.add_column("Raw P", number_column(raw, false));
      t.add_column("P-Value", number_column(adj, false));
      out[GROUPED_OUTCOME_PAIRWISE] = std::move(t);
      out[GROUPED_OUTCOME_PAIRWISE_HEADING] = tr("result_header_pairwise_wilcoxon");
    }
  }

  std::vector<std::string> lines{tr("result_header_friedman"), frame.note,
                                 tr("lbl_chi2_stat_label") + ": " + fmt(fr.statistic, ".2f"), p_line(fr.p),
                                 interpretation_line(fr.p)};
  add_group_lines(lines, gs);

  out.set_success(true);
  out.set_result_text(join_lines(lines));
  out.set_report_text(report_text(
      "report_friedman", {{"v2_name", v2_name},
                          {"v1_name", v1_name},
                          {"stat", fr.statistic},
                          {"p_value_text", p_value_phrase(fr.p)},
                          {"sig_phrase", tr(fr.p < ALPHA ? "report_friedman_sig" : "report_friedman_not_sig")}}));
  out[GROUPED_OUTCOME_STATISTICS] = std::move(gs);
  out[GROUPED_OUTCOME_VERDICT] = fr.p < ALPHA;
  return out;
}

}  // namespace tvx
