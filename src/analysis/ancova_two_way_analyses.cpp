// The covariate and two-factor designs: ANCOVA and the two-way ANOVA.
//
// The models are built from predictors keyed by their role (group, covariate; first and second
// factor), so that two names that clean to the same formula name still give the right model; the
// formula-safe names only name the model's terms ("C(group)", "cov", "C(a):C(b)") and with them
// the keys of `numbers`. The texts and the effects table show the names as the user gave them.
//
// Keys of `numbers` (full precision behind the texts; a "." inside a label or level becomes "_"):
//  ANCOVA:   n, f, p, df_num, df_resid, covariate_p, interaction_p, slopes_homogeneous (1 or 0; NaN
//            without a p for the interaction),
//            shapiro_w, shapiro_p, levene_statistic, levene_p, effect_size, power, needed_df and
//            additional_n (only when the power is not strong), r_squared,
//            anova_table.<term>.{ss,df,ms,f,p} and anova_table.Residual.{ss,df,ms},
//            adjusted_means.<level> (at the covariate's mean),
//            contrasts.<g1> - <g2>.{estimate,se,t,raw_p,p,ci_lower,ci_upper} (when the pairwise
//            stage ran), groups.<label>.{n,mean,sd,se,ci_lower,ci_upper}
//  two-way:  n, r_squared, residual_sd, anova_table.<term>.{ss,df,ms,f,p} and
//            anova_table.Residual.{ss,df,ms}, cells.<a>.<b>.{n,mean,sd,se,ci_lower,ci_upper}
#include "analysis/ancova_two_way_analyses.h"
#include "analysis/number_texts.h"
#include "core/nan.h"

#include "analysis/factorial_common.h"
#include "stats/aligned_rows.h"
#include "stats/ancova.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "analysis/pairwise_comparisons.h"
#include "analysis/regression_analyses.h"
#include "analysis/result_texts.h"
#include "core/i18n.h"
#include "core/number_format.h"
#include "stats/detail/value_order.h"
#include "stats/distributions.h"
#include "stats/effect_size.h"
#include "stats/k_group_tests.h"
#include "stats/least_squares.h"
#include "stats/p_adjust.h"
#include "stats/power.h"
#include "stats/shapiro_wilk.h"
#include "stats/significance.h"

namespace tvx {
namespace {

// The complete rows of the columns with the listed ones read as numbers: a text there is refused,
// a number that is not finite leaves its row out as a missing value would.
std::vector<std::vector<Value>> model_rows(const std::vector<const Column*>& columns,
                                           const std::vector<std::size_t>& numeric,
                                           const std::vector<std::string>& names) {
  std::vector<std::vector<Value>> rows;
  try {
    rows = stats::complete_value_rows(columns);
  } catch (const stats::StatsInputError& e) {
    throw AnalysisInputError(e.what());
  }
  for (std::size_t j : numeric)
    for (const auto& r : rows)
      if (!stats::is_number_value(r[j]))
        throw AnalysisInputError("'" + names[j] + "' must be numeric, but it holds the text '" + value_to_text(r[j]) +
                                 "'.");
  std::erase_if(rows, [&](const auto& r) {
    return std::any_of(numeric.begin(), numeric.end(),
                       [&](std::size_t j) { return !std::isfinite(stats::number_of(r[j])); });
  });
  return rows;
}

std::vector<std::string> texts_of(const std::vector<std::vector<Value>>& rows, std::size_t j) {
  std::vector<std::string> out;
  out.reserve(rows.size());
  for (const auto& r : rows) out.push_back(value_to_text(r[j]));
  return out;
}

std::vector<double> numbers_of(const std::vector<std::vector<Value>>& rows, std::size_t j) {
  std::vector<double> out;
  out.reserve(rows.size());
  for (const auto& r : rows) out.push_back(stats::number_of(r[j]));
  return out;
}

// The distinct texts in order of first appearance.
Column number_column(const std::vector<double>& v) {
  std::vector<std::uint8_t> missing(v.size());
  bool gaps = false;
  for (std::size_t i = 0; i < v.size(); ++i) gaps |= (missing[i] = std::isnan(v[i])) != 0;
  return gaps ? Column::floats(v, std::move(missing)) : Column::floats(v);
}

// The effects table: one row per term and "Residual", labelled by the term as the user names it
// (`shown`: a model term to its label; a term not in it keeps its own).
Table effects_table(const std::vector<stats::AnovaRow>& rows, const std::map<std::string, std::string>& shown) {
  std::vector<std::string> labels;
  std::vector<double> ss, df, f, p;
  for (const auto& r : rows) {
    const auto it = shown.find(r.term);
    labels.push_back(it == shown.end() ? r.term : it->second);
    ss.push_back(r.ss);
    df.push_back(r.df);
    f.push_back(r.f);
    p.push_back(r.p);
  }
  Table t;
  t.add_column("Sum Sq", number_column(ss));
  t.add_column("DF", number_column(df));
  t.add_column("F-Value", number_column(f));
  t.add_column("P-Value", number_column(p));
  t.set_row_labels(std::make_shared<const Column>(Column::texts(std::move(labels))));
  return t;
}

void put_anova_numbers(Numbers& nums, const std::vector<stats::AnovaRow>& rows) {
  for (const auto& r : rows) {
    const std::string k = "anova_table." + numbers_key_part(r.term) + ".";
    nums.set(k + "ss", r.ss);
    nums.set(k + "df", r.df);
    nums.set(k + "ms", r.ms);
    if (r.term != "Residual") {
      nums.set(k + "f", r.f);
      nums.set(k + "p", r.p);
    }
  }
}

std::string group_line(const std::string& label, const GroupStat& g) {
  return label + ": N = " + std::to_string(g.n) + ", Mean = " + fmt(g.mean, ".2f") +
         ", Std = " + number_text_in("en", g.sd, ".2f") + ", CI = (" + fmt(g.lower, ".2f") + ", " +
         fmt(g.upper, ".2f") + ")";
}

}  // namespace

// =============================================================================================
// ANCOVA, in stages: the model and its checks, the contrasts and the power, then the texts and
// the outcome.

namespace {

struct AncovaRun {
  std::string g_term, cov_safe;
  std::size_t n = 0;
  stats::AncovaResult model;
  bool homogeneous = false;  // the slopes do not differ by group
  stats::ShapiroWilkResult shapiro;
  stats::FTestResult levene;
  std::vector<GroupStat> groups;                 // in the model's level order
  std::vector<stats::AncovaContrast> contrasts;  // only when the group's F test is significant
  double effect = 0;
  PowerAdvice advice;
  double additional = 0;  // rows to add for power 0.8

  const stats::AnovaRow& group_row() const { return model.table[0]; }
  double p() const { return group_row().p; }
  double shapiro_p() const { return shapiro.ok ? shapiro.p : NaN; }
};

// The model over the complete rows, the checks of its residuals and variances, the contrasts of a
// significant group effect, and the power of the group's F test on the main model's residual
// degrees of freedom. None when fewer than 2 groups remain.
std::optional<AncovaRun> ancova_run(const Column& group_data, const std::string& group_name, const Column& dv_data,
                                    const std::string& dv_name, const Column& cov_data, const std::string& cov_name) {
  const auto rows = model_rows({&group_data, &dv_data, &cov_data}, {1, 2}, {group_name, dv_name, cov_name});
  const std::vector<std::string> groups = texts_of(rows, 0);
  const std::vector<double> y = numbers_of(rows, 1);
  const std::vector<double> cov = numbers_of(rows, 2);
  const std::vector<std::string> order = first_appearance(groups);
  if (order.size() < 2) return std::nullopt;

  AncovaRun r;
  // The group enters by treatment coding against its first level in text order.
  r.g_term = "C(" + formula_safe_name(group_name, FormulaNameRules::Full) + ")";
  r.cov_safe = formula_safe_name(cov_name, FormulaNameRules::Full);
  r.n = y.size();
  r.model = stats::ancova(groups, y, cov, r.g_term, r.cov_safe);
  r.homogeneous = r.model.interaction_p >= ALPHA;
  r.shapiro = stats::shapiro_wilk(r.model.fit.residuals);
  stats::Samples samples;
  for (const auto& level : order) {
    std::vector<double> s;
    for (std::size_t i = 0; i < groups.size(); ++i)
      if (groups[i] == level) s.push_back(y[i]);
    samples.push_back(std::move(s));
  }
  r.levene = stats::levene_median(samples);
  for (const auto& level : r.model.factor.levels) {
    const auto it = std::find(order.begin(), order.end(), level);
    r.groups.push_back(group_stat(level, samples[static_cast<std::size_t>(it - order.begin())]));
  }
  // Contrasts between the adjusted means, every pair once in text order of the levels.
  if (r.p() < ALPHA) r.contrasts = stats::ancova_contrasts(r.model, ALPHA);

  const double F = r.group_row().f, df_num = r.group_row().df, df_res = r.model.fit.df_resid;
  r.effect =
      df_res > 0 ? stats::clamp_effect_size(std::sqrt(F * df_num / df_res)) : std::numeric_limits<double>::quiet_NaN();
  stats::PowerParams pp;
  pp.df_num = df_num;
  pp.df_denom = df_res;
  stats::PowerParams need;
  need.df_num = df_num;
  r.advice = power_advice(stats::PowerAnalysis::FTest, r.effect, pp, need, 0.0);
  // The calculator solves for the residual df, which the model's coefficients add to.
  if (r.advice.reachable() && r.advice.needed > 0)
    r.additional =
        std::max(0.0, r.advice.needed + static_cast<double>(r.model.design.labels.size()) - static_cast<double>(r.n));
  return r;
}

std::string ancova_contrast_key(const stats::Factor& factor, const stats::AncovaContrast& q) {
  return "contrasts." + numbers_key_part(factor.levels[q.first]) + " - " + numbers_key_part(factor.levels[q.second]) +
         ".";
}

Table ancova_contrast_table(const AncovaRun& r) {
  std::vector<std::string> g1, g2;
  std::vector<double> est, se, lo, hi, adj;
  for (const stats::AncovaContrast& q : r.contrasts) {
    g1.push_back(r.model.factor.levels[q.first]);
    g2.push_back(r.model.factor.levels[q.second]);
    est.push_back(q.c.estimate);
    se.push_back(q.c.se);
    lo.push_back(q.lower);
    hi.push_back(q.upper);
    adj.push_back(q.p);
  }
  Table t;
  t.add_column("Group1", Column::texts(std::move(g1)));
  t.add_column("Group2", Column::texts(std::move(g2)));
  t.add_column("Mean Diff.", number_column(est));
  t.add_column("Std Err", number_column(se));
  t.add_column("Lower CI", number_column(lo));
  t.add_column("Upper CI", number_column(hi));
  t.add_column("P-Value", number_column(adj));
  return t;
}

void put_ancova_numbers(Numbers& nums, const AncovaRun& r) {
  nums.set("n", static_cast<double>(r.n));
  nums.set("f", r.group_row().f);
  nums.set("p", r.p());
  nums.set("df_num", r.group_row().df);
  nums.set("df_resid", r.model.fit.df_resid);
  nums.set("covariate_p", r.model.table[1].p);
  nums.set("interaction_p", r.model.interaction_p);
  // Without a p for the interaction (an exact fit), the slopes are neither found alike nor not.
  nums.set("slopes_homogeneous", std::isnan(r.model.interaction_p) ? r.model.interaction_p : r.homogeneous ? 1.0 : 0.0);
  nums.set("shapiro_w", r.shapiro.ok ? r.shapiro.W : NaN);
  nums.set("shapiro_p", r.shapiro_p());
  nums.set("levene_statistic", r.levene.statistic);
  nums.set("levene_p", r.levene.p);
  nums.set("r_squared", r.model.fit.r_squared);
  put_anova_numbers(nums, r.model.table);
  const stats::Factor& factor = r.model.factor;
  for (std::size_t l = 0; l < factor.levels.size(); ++l)
    nums.set("adjusted_means." + numbers_key_part(factor.levels[l]), r.model.adjusted_means[l]);
  for (const stats::AncovaContrast& q : r.contrasts) {
    const std::string k = ancova_contrast_key(factor, q);
    nums.set(k + "estimate", q.c.estimate);
    nums.set(k + "se", q.c.se);
    nums.set(k + "t", q.c.t);
    nums.set(k + "raw_p", q.c.p);
    nums.set(k + "p", q.p);
    nums.set(k + "ci_lower", q.lower);
    nums.set(k + "ci_upper", q.upper);
  }
  nums.set("effect_size", r.effect);
  nums.set("power", r.advice.power);
  if (r.advice.reachable()) {
    nums.set("needed_df", r.advice.needed);
    if (r.advice.needed > 0) nums.set("additional_n", r.additional);
  }
  for (const GroupStat& g : r.groups) put_group_numbers(nums, g);
}

std::string ancova_result_text(const AncovaRun& r, const std::string& cov_name) {
  std::vector<std::string> lines{
      tr("result_header_ancova"),
      tr("lbl_f_stat") + ": " + number_text(r.group_row().f, ".2f"),
      tr("lbl_p_value") + ": " + number_text(r.p(), ".10f"),
      tr("lbl_covariate_p", {{"cov_name", cov_name}}) + ": " + number_text(r.model.table[1].p, ".10f"),
      tr("lbl_homogeneity") + ": " +
          tr(std::isnan(r.model.interaction_p) ? "value_not_computable"
             : r.homogeneous                   ? "yes"
                                               : "no"),
      tr("lbl_normality_residuals") + ": " + p_equals_text(r.shapiro_p(), ".4f"),
      tr("lbl_equal_var_levene") + ": " + p_equals_text(r.levene.p, ".4f"),
      interpretation_line(r.p()),
      "",
      tr("power_analysis_header") + ":",
      tr("lbl_effect_size") + ": " + effect_text(r.effect, ".2f")};
  put_power_advice(lines, r.advice, {.count = r.additional});
  lines.emplace_back();
  lines.push_back(tr("lbl_group_stats") + ":");
  for (const GroupStat& g : r.groups) lines.push_back(group_line("  - " + g.group, g));
  return join_lines(lines);
}

std::string ancova_report(const AncovaRun& r, const std::string& group_name, const std::string& dv_name,
                          const std::string& cov_name) {
  const double power = r.advice.power;
  return report_text("report_ancova",
                     {{"dv_name", dv_name},
                      {"group_name", group_name},
                      {"cov_name", cov_name},
                      {"f_stat", r.group_row().f},
                      {"p_value_text", p_value_phrase(r.p())},
                      // A check without a p (no spread to test) judges nothing.
                      {"var_equality", tr(std::isnan(r.levene.p)               ? "report_ancova_var_untestable"
                                          : stats::variances_equal(r.levene.p) ? "report_ancova_var_equal"
                                                                               : "report_ancova_var_unequal")},
                      {"normality", tr(std::isnan(r.shapiro_p()) ? "report_ancova_normal_untestable"
                                       : r.shapiro_p() >= ALPHA  ? "report_ancova_normal"
                                                                 : "report_ancova_not_normal")},
                      {"power", power},
                      {"power_class", tr("power_" + stats::power_class(power))}});
}

}  // namespace

AnalysisOutcome ancova_analysis(const Column& group_data, const std::string& group_name, const Column& dv_data,
                                const std::string& dv_name, const Column& cov_data, const std::string& cov_name) {
  constexpr std::size_t L = ANCOVA_OUTCOME_LENGTH;
  std::optional<AncovaRun> run = ancova_run(group_data, group_name, dv_data, dv_name, cov_data, cov_name);
  if (!run) return AnalysisOutcome::failure(L, "Need at least 2 groups.");

  AnalysisOutcome out(L);
  put_ancova_numbers(out.numbers, *run);
  out.set_success(true);
  out.set_result_text(ancova_result_text(*run, cov_name));
  out.set_report_text(ancova_report(*run, group_name, dv_name, cov_name));
  out[GROUPED_OUTCOME_STATISTICS] = std::move(run->groups);
  out[GROUPED_OUTCOME_VERDICT] = run->p() < ALPHA;
  if (run->p() < ALPHA) {
    out[GROUPED_OUTCOME_PAIRWISE] = ancova_contrast_table(*run);
    out[GROUPED_OUTCOME_PAIRWISE_HEADING] = tr("result_header_pairwise_bonf_adj");
  }
  out[GROUPED_OUTCOME_EFFECTS] =
      effects_table(run->model.table, {{run->g_term, group_name}, {run->cov_safe, cov_name}});
  return out;
}

// =============================================================================================
// Two-way ANOVA

AnalysisOutcome two_way_anova_analysis(const Column& v1_data, const std::string& v1_name, const Column& v2_data,
                                       const std::string& v2_name, const Column& v3_data, const std::string& v3_name) {
  constexpr std::size_t L = TWO_WAY_ANOVA_OUTCOME_LENGTH;
  const std::string a_safe = formula_safe_name(v1_name, FormulaNameRules::Full);
  const std::string b_safe = formula_safe_name(v2_name, FormulaNameRules::Full);

  const auto rows = model_rows({&v1_data, &v2_data, &v3_data}, {2}, {v1_name, v2_name, v3_name});
  const std::vector<std::string> a = texts_of(rows, 0);
  const std::vector<std::string> b = texts_of(rows, 1);
  const std::vector<double> y = numbers_of(rows, 2);
  if (y.empty())
    throw AnalysisInputError("No row has a value in all of '" + v1_name + "', '" + v2_name + "' and '" + v3_name +
                             "'.");

  const std::string a_term = "C(" + a_safe + ")", b_term = "C(" + b_safe + ")";
  const std::vector<stats::Predictor> predictors{{a_term, {}, stats::factor_of(a)}, {b_term, {}, stats::factor_of(b)}};
  const std::vector<stats::Term> terms{{{0}}, {{1}}, {{0, 1}}};
  const stats::Design design = stats::build_design(predictors, terms);
  const auto table = stats::type2_anova(design, terms, y);
  const stats::LeastSquaresFit fit = stats::least_squares(design, y);
  bool verdict = false;
  for (std::size_t t = 0; t < terms.size(); ++t) verdict |= table[t].p < ALPHA;

  AnalysisOutcome out(L);
  Numbers& nums = out.numbers;
  nums.set("n", static_cast<double>(y.size()));
  nums.set("r_squared", fit.r_squared);
  nums.set("residual_sd", fit.sigma);
  put_anova_numbers(nums, table);

  // Tukey tables: each main effect on the fitted model, so that it agrees with the table above,
  // then each factor within every level of the other.
  TableMap pairwise;
  if (verdict) {
    pairwise.emplace_back(v1_name, two_way_tukey_table(a, b, y, false));
    pairwise.emplace_back(v2_name, two_way_tukey_table(a, b, y, true));
    const auto within = [&](const std::vector<std::string>& inner, const std::string& inner_name,
                            const std::vector<std::string>& outer, const std::string& outer_name) {
      for (const auto& level : first_appearance(outer)) {
        std::vector<std::string> f;
        std::vector<double> v;
        for (std::size_t i = 0; i < outer.size(); ++i)
          if (outer[i] == level) {
            f.push_back(inner[i]);
            v.push_back(y[i]);
          }
        if (std::set<std::string>(f.begin(), f.end()).size() < 2) continue;
        pairwise.emplace_back(inner_name + " within " + outer_name + " = " + level, run_pairwise_comparisons(f, v));
      }
    };
    within(a, v1_name, b, v2_name);
    within(b, v2_name, a, v1_name);
  }

  // The cells that hold rows, sorted by all fields in order.
  std::map<std::pair<std::string, std::string>, std::vector<double>> cell_values;
  for (std::size_t i = 0; i < y.size(); ++i) cell_values[{a[i], b[i]}].push_back(y[i]);
  std::vector<CellStat> cells;
  for (const auto& [key, values] : cell_values) {
    const GroupStat g = group_stat("", values);
    cells.push_back({Value(key.first), Value(key.second), g.n, g.mean, g.sd, g.se, g.lower, g.upper});
  }
  std::sort(cells.begin(), cells.end(), [](const CellStat& x, const CellStat& z) {
    using stats::detail::compare_values;
    if (const int c = compare_values(x.first, z.first)) return c < 0;
    if (const int c = compare_values(x.second, z.second)) return c < 0;
    if (x.n != z.n) return x.n < z.n;
    return x.mean < z.mean;
  });
  std::vector<std::string> lines{tr("result_header_two_way_anova"),
                                 tr("lbl_interpretation") + ": " + tr(verdict ? "significant" : "not_significant"), "",
                                 tr("lbl_group_stats") + ":"};
  for (const CellStat& c : cells) {
    const std::string first = value_to_text(c.first), second = value_to_text(c.second);
    GroupStat g;
    g.n = c.n;
    g.mean = c.mean;
    g.sd = c.sd;
    g.lower = c.lower;
    g.upper = c.upper;
    lines.push_back(group_line("  " + first + " - " + second, g));
    const std::string k = "cells." + numbers_key_part(first) + "." + numbers_key_part(second) + ".";
    nums.set(k + "n", static_cast<double>(c.n));
    nums.set(k + "mean", c.mean);
    nums.set(k + "sd", c.sd);
    nums.set(k + "se", c.se);
    nums.set(k + "ci_lower", c.lower);
    nums.set(k + "ci_upper", c.upper);
  }

  // The report names the significant terms by their role: the first factor, the second, then
  // their interaction, in the order of the table.
  const std::string &n1 = v1_name, &n2 = v2_name, &n3 = v3_name;
  std::string report;
  if (verdict) {
    report = report_text("report_two_way_anova_intro", {{"v1_name", n1}, {"v2_name", n2}, {"v3_name", n3}});
    static constexpr const char* kTermKeys[] = {"report_two_way_main_v1", "report_two_way_main_v2",
                                                "report_two_way_interaction"};
    for (std::size_t t = 0; t < terms.size(); ++t) {
      if (!(table[t].p < ALPHA)) continue;
      report +=
          tr(kTermKeys[t], {{"v1_name", n1}, {"v2_name", n2}, {"v3_name", n3}, {"p_text", p_value_phrase(table[t].p)}});
    }
    report += report_text("report_two_way_conclusion", {{"v3_name", n3}});
  } else {
    report = report_text("report_two_way_no_sig", {{"v1_name", n1}, {"v2_name", n2}, {"v3_name", n3}});
  }

  out.set_success(true);
  out.set_result_text(join_lines(lines));
  out.set_report_text(std::move(report));
  out[GROUPED_OUTCOME_STATISTICS] = std::move(cells);
  out[GROUPED_OUTCOME_VERDICT] = verdict;
  out[GROUPED_OUTCOME_PAIRWISE] = std::move(pairwise);
  out[GROUPED_OUTCOME_PAIRWISE_HEADING] = tr("result_header_pairwise_tukey");
  out[GROUPED_OUTCOME_EFFECTS] =
      effects_table(table, {{a_term, v1_name}, {b_term, v2_name}, {a_term + ":" + b_term, v1_name + ":" + v2_name}});
  return out;
}

}  // namespace tvx
