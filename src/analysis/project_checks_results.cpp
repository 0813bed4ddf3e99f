/*
 * Compares the parts of one stored statistical result with each other, in two passes that treat a
 * disagreement differently. The first pass takes the result as const and hands a number name,
 * slot, correlation t, Levene p or pairwise row that does not fit to refuse. The second recomputes
 * Cohen's d, the power and a chi-squared test's n from their sources, overwrites a stored value
 * that differs and returns one warning per replacement. Both passes look numbers up by key, and a
 * missing source skips the comparison that needs it. Within the second pass the order matters,
 * because the power is worked out from the d that stands by then.
 */
#include "analysis/project_checks_results.h"

#include <fmt/format.h>
#include <algorithm>
#include <cmath>
#include <set>

#include "analysis/project_checks_detail.h"
#include "analysis/result_texts.h"
#include "core/log_escape.h"
#include "stats/correlation.h"
#include "stats/effect_size.h"
#include "stats/power.h"

namespace tvx {

namespace {

using namespace load_checks;
using SA = StatAnalysis;

// Partial correlations belong here too: the callers read df and effective_n from the stored
// numbers instead of deriving them from a sample size, so one path serves all four tests.
bool is_correlation(const StatAnalysis& a) {
  return a.test == SA::TEST_PEARSONCORRELATION || a.test == SA::TEST_SPEARMANCORRELATION ||
         a.test == SA::TEST_PARTIALPEARSON || a.test == SA::TEST_PARTIALSPEARMAN;
}

// Null means either no group statistics or rows of the other kind, CellStat, so callers need one
// test for both. The pointer looks into the result and holds only while its group statistics stay
// in place.
const std::vector<GroupStat>* group_rows(const StatAnalysis& a) {
  if (!a.group_statistics) return nullptr;
  return std::get_if<std::vector<GroupStat>>(&*a.group_statistics);
}

// The first part of every number's name a run writes ("anova_table" of "anova_table.within.df"),
// each between spaces.
constexpr std::string_view kNumberNames =
    " "
    "A2 accuracy additional_n adj_r_squared adjusted_means aic anova_table auc average_precision bic "
    "binary cells chi2 ci_high ci_low coefficients cohens_d cohens_dz cohens_f cohens_w consensus "
    "contrasts converged covariate_p df df_a df_ab df_b df_between df_den df_model df_num df_resid "
    "df_within effect_size effective_n eta_squared events exact excluded_subjects expected f f_p folds "
    "groups h_a h_ab h_b interaction_p intercept intercept_se iterations k kappa kendall_exact kurtosis "
    "levels levene_p levene_statistic linear log_likelihood logrank lower lr_p lr_statistic m marginals "
    "mean_difference mean_difference_ci_lower mean_difference_ci_upper mean_rho methods n n_negative "
    "n_positive needed_df needed_df_den needed_n nonzero npv null_log_likelihood observed "
    "observed_agreement OPA OPA_lower OPA_upper overall p p_a p_ab p_aligned p_b p_e pairs pairwise "
    "performance positive_rate power power_df_den power_df_num ppv predictor_tests pseudo_r2 quadratic "
    "r r_squared rank_biserial raw_p recommended_subjects residual_sd se se0 sensitivity separated "
    "shapiro_p shapiro_w skewness slope slope_se slopes_homogeneous specific specificity sphericity "
    "ss_a ss_ab ss_b ss_total statistic statistic_uncorrected subjects t tau tests threshold univariate "
    "upper vif W W_aligned youden_j z"
    " ";

// A number kept under a name no run writes would be shown, and read by the checks, as another.
void check_number_keys(const StatAnalysis& a) {
  // Only the part before the first dot is looked up, so "anova_table.within.df" passes on
  // "anova_table" and data labels further along are not judged here. A run that writes a new
  // leading name needs it added to kNumberNames, with a space on both sides.
  for (const auto& [key, x] : a.numbers) {
    const std::string_view first = std::string_view(key).substr(0, key.find('.'));
    // The spaces put around the name make this a whole-word search: "df_w" is not found although
    // "df_within" is listed. A name that itself holds a space is turned away first, since "aic
    // anova_table" would otherwise match across two neighbouring entries.
    if (first.empty() || first.find(' ') != std::string_view::npos ||
        kNumberNames.find(" " + std::string(first) + " ") == std::string_view::npos)
      refuse("StatAnalysis.numbers", "'" + escape_for_log(key) + "' is the name of no number a run writes");
  }
}

// A run sets its first slots from the list of the result's variables: a slot that holds others
// draws and names the result after variables it was not computed on.
void check_slots(const StatAnalysis& a) {
  // Position ties the two together: v1 goes with statvars[0], v2 with statvars[1], v3 with
  // statvars[2].
  const std::pair<const char*, const std::optional<Slot>*> slots[] = {{"v1", &a.v1}, {"v2", &a.v2}, {"v3", &a.v3}};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto& [name, slot] = slots[i];
    // An empty slot passes even where the list has a variable for it. The reverse does not: with
    // two listed variables, a filled v3 is refused and reported against "(none)".
    if (!*slot) continue;
    if (i < a.statvars.size() && **slot == a.statvars[i]) continue;
    const std::string held = join_texts(SA::slot_names(*slot), ", ");
    const std::string listed =
        i < a.statvars.size() ? join_texts(SA::slot_names(a.statvars[i]), ", ") : std::string("(none)");
    refuse(std::string("StatAnalysis.") + name, fmt::format("the slot holds '{}', not the result's variable {} '{}'",
                                                            escape_for_log(held), i + 1, escape_for_log(listed)));
  }
}

// A correlation's t is its r on its degrees of freedom.
void check_correlation_t(const StatAnalysis& a) {
  if (!is_correlation(a)) return;
  const auto r = number(a, "r"), t = number(a, "t"), df = number(a, "df");
  // The formula divides by 1 - r^2, so r of exactly 1 or -1 has no finite t to compare; the
  // negated comparisons also drop a NaN r or df. For example, r = 0.5 on df = 27 gives 0.5 *
  // sqrt(27 / 0.75) = 3.
  if (!r || !t || !df || !std::isfinite(*t) || !(std::fabs(*r) < 1.0) || !(*df > 0.0)) return;
  check_same("StatAnalysis.numbers.t", *t, stats::correlation_t_test(*r, *df).t,
             "r * sqrt(df / (1 - r^2)) =", kWorkedOut);
}

// Levene's F is taken on the result's groups: k - 1 and N - k degrees of freedom.
void check_levene(const StatAnalysis& a) {
  const auto stat = number(a, "levene_statistic"), p = number(a, "levene_p");
  const auto* rows = group_rows(a);
  if (!stat || !p || !rows || std::isnan(*p) || !std::isfinite(*stat)) return;
  if (*stat < 0.0) refuse("StatAnalysis.numbers.levene_statistic", fmt::format("{} cannot be below zero", *stat));
  double total = 0;
  for (const GroupStat& row : *rows) total += static_cast<double>(row.n);
  const double k = static_cast<double>(rows->size());
  // Both degrees of freedom must be above zero before the F tail is asked for. Three groups of 10
  // give k = 3 and total = 30, hence 2 and 27.
  if (!(k >= 2.0) || !(total > k)) return;
  const double expected = p_of(Tail::f, *stat, k - 1.0, total - k);
  // Both tolerances must fail before the p-value is refused. The absolute one lets tiny values
  // through: a stored 0 against an expected 1e-15 differs wholly in relative terms but by less
  // than 1e-12.
  if (!same_number(*p, expected, kSameP) && std::fabs(*p - expected) > 1e-12)
    refuse("StatAnalysis.numbers.levene_p",
           fmt::format("{} is not the p-value of levene_statistic = {} on {} and {} degrees of freedom ({})",
                       short_number(*p), short_number(*stat), k - 1.0, total - k, short_number(expected)));
}

// A column of another kind counts as absent, so callers may read text_data() from whatever comes
// back non-null.
const Column* text_column(const Table& t, const char* label) {
  const Column* c = t.find(label);
  return c && c->kind() == ValueKind::Text ? c : nullptr;
}

// A pairwise table's rows: spreads not below zero; for a result of one grouping, each row names
// two of its groups, and an ANOVA's mean difference is the first group's mean less the second's.
void check_pairwise_table(const StatAnalysis& a, const std::string& where, const Table& t, bool rows_as_written) {
  // A missing or non-Float column is passed over, as are NA cells.
  if (const Column* se = t.find("Std Err"); se && se->kind() == ValueKind::Float)
    for (std::size_t i = 0; i < se->size(); ++i)
      if (!se->is_na(i) && se->float_data()[i] < 0.0)
        refuse(where + ".Std Err",
               fmt::format("the standard error {} of row {} is below zero", short_number(se->float_data()[i]), i + 1));
  const auto* rows = group_rows(a);
  const Column *g1 = text_column(t, "Group1"), *g2 = text_column(t, "Group2");
  // The group names are checked only when the result holds a single table; for a map of tables the
  // work ends with the standard errors above. Dereferencing pairwise_table is sound because
  // check_pairwise returns early when it is empty.
  if (!rows || !g1 || !g2 || !std::holds_alternative<Table>(*a.pairwise_table)) return;
  // Labels must match exactly, and the first row wins if two groups share one.
  const auto row_of = [&](const std::string& label) -> const GroupStat* {
    const auto it = std::find_if(rows->begin(), rows->end(), [&](const GroupStat& r) { return r.group == label; });
    return it == rows->end() ? nullptr : &*it;
  };
  // Leaving diff null switches off only the comparison of means; the group names are still checked
  // for other tests and when rows_as_written is false.
  const Column* diff = a.test == SA::TEST_ANOVA && rows_as_written ? t.find("Mean Diff.") : nullptr;
  for (std::size_t i = 0; i < t.rows(); ++i) {
    const GroupStat* pair[2] = {nullptr, nullptr};
    for (int side = 0; side < 2; ++side) {
      const std::string& label = (side == 0 ? g1 : g2)->text_data()[i];
      pair[side] = row_of(label);
      // A "-" stands for no group: it is accepted, its side stays null, and the row then skips the
      // mean difference below.
      if (!pair[side] && label != "-")
        refuse(where, fmt::format("row {} names a group '{}' the result does not have", i + 1, escape_for_log(label)));
    }
    if (!diff || diff->kind() != ValueKind::Float || diff->is_na(i) || !pair[0] || !pair[1]) continue;
    const double stored = diff->float_data()[i], expected = pair[0]->mean - pair[1]->mean;
    // The tolerance is scaled by the larger mean, not by the difference, because subtracting close
    // numbers magnifies rounding. Means of 1000.1 and 1000.0 differ by 0.1, yet the error allowed
    // is a share of 1000.1.
    const double scale = std::max(std::fabs(pair[0]->mean), std::fabs(pair[1]->mean));
    if (std::isfinite(expected) && !(std::fabs(stored - expected) <= kWorkedOut * scale))
      refuse(where + ".Mean Diff.",
             fmt::format("{} of row {} disagrees with the means {} and {} of its groups, which differ by {}",
                         short_number(stored), i + 1, short_number(pair[0]->mean), short_number(pair[1]->mean),
                         short_number(expected)));
  }
}

void check_pairwise(const StatAnalysis& a, bool rows_as_written) {
  if (!a.pairwise_table) return;
  if (const auto* t = std::get_if<Table>(&*a.pairwise_table))
    check_pairwise_table(a, "StatAnalysis.pairwise_table", *t, rows_as_written);
  else
    for (const auto& [label, t] : std::get<TableMap>(*a.pairwise_table))
      check_pairwise_table(a, "StatAnalysis.pairwise_table[" + escape_for_log(label) + "]", t, rows_as_written);
}

// --- Derived numbers, worked out again -----------------------------------------------------------

// Replaces a stored number that disagrees with what its sources give, and says so.
void mend(StatAnalysis& a, std::vector<std::string>& warnings, const std::string& key, double expected,
          const std::string& sources, double rel) {
  // Only a number already stored can be replaced: a missing key is not added, and a NaN on either
  // side leaves things as they are.
  const auto stored = number(a, key);
  if (!stored || std::isnan(*stored) || std::isnan(expected) || same_number(*stored, expected, rel)) return;
  warnings.push_back(fmt::format("StatAnalysis.numbers.{}: {} is not the {} ({}); {} is shown in its place", key,
                                 short_number(*stored), sources, short_number(expected), short_number(expected)));
  // The warning is built before this, while the old value is still at hand. Later steps that look
  // up the same key get the new value.
  a.numbers.set(key, expected);
}

// A t test's Cohen's d is the difference of its groups' means over their pooled SD.
void mend_cohens_d(StatAnalysis& a, std::vector<std::string>& warnings) {
  const auto* rows = group_rows(a);
  if (a.test != SA::TEST_TTEST || !rows || rows->size() != 2) return;
  const GroupStat &x = (*rows)[0], &y = (*rows)[1];
  // A group of one has no spread of its own to pool.
  if (x.n < 2 || y.n < 2) return;
  // The function takes variances, hence the squared SDs. Two groups of 10 with SD 2 pool to 2, so
  // means of 5 and 3 give d = 1.
  const double pooled = stats::pooled_sd(static_cast<double>(x.n), x.sd * x.sd, static_cast<double>(y.n), y.sd * y.sd);
  // A pooled SD at rounding level of the means gives no d to work out from the rows.
  if (!(pooled > 1e-9 * std::max(std::fabs(x.mean), std::fabs(y.mean))) || !std::isfinite(pooled)) return;
  const auto d = number(a, "cohens_d");
  // An infinite stored d is kept, and mend_power has a case of its own for it.
  if (!d || !std::isfinite(*d)) return;
  // The absolute difference makes d independent of which group comes first.
  mend(a, warnings, "cohens_d", stats::clamp_effect_size(std::fabs(x.mean - y.mean) / pooled),
       "Cohen's d of the group rows", kWorkedOut);
}

// The power follows from the effect and the sizes it was computed at.
void mend_power(StatAnalysis& a, std::vector<std::string>& warnings) {
  if (is_correlation(a)) {
    const auto r = number(a, "r"), n = number(a, "effective_n");
    if (r && n) mend(a, warnings, "power", stats::correlation_power(*r, *n), "power of r and effective_n", kSameP);
  }
  const auto* rows = group_rows(a);
  const auto d = number(a, "cohens_d");
  // The first group's size must be above zero because it divides the second's below.
  if (a.test == SA::TEST_TTEST && rows && rows->size() == 2 && d && !std::isnan(*d) && (*rows)[0].n > 0) {
    stats::PowerParams pp;
    pp.nobs = static_cast<double>((*rows)[0].n);
    // The second group's size is passed as a multiple of the first: groups of 20 and 30 give nobs
    // = 20 and ratio = 1.5.
    pp.ratio = static_cast<double>((*rows)[1].n) / pp.nobs;
    // An infinite effect is given full power directly and does not go through the solver.
    const double power = std::isinf(*d) ? 1.0 : stats::solve_power(stats::PowerAnalysis::TwoSampleT, *d, pp);
    mend(a, warnings, "power", power, "power of cohens_d and the group sizes", kSameP);
  }
}

// A chi-squared test counts the cells of its table.
void mend_table_count(StatAnalysis& a, std::vector<std::string>& warnings) {
  if (a.test != SA::TEST_CHISQUARE || !a.contingency_table) return;
  double total = 0;
  for (const Column& c : a.contingency_table->columns())
    for (std::size_t i = 0; i < c.size(); ++i) {
      // NA cells add nothing, and neither do columns that are not Int or Float, such as one of
      // text labels. Cells of 10, 20, 30 and 40 give n = 100.
      if (c.is_na(i)) continue;
      if (c.kind() == ValueKind::Int) total += static_cast<double>(c.int_data()[i]);
      else if (c.kind() == ValueKind::Float) total += c.float_data()[i];
    }
  mend(a, warnings, "n", total, "count of the contingency table's cells", kSameValue);
}

}  // namespace

// The flag rows_as_written affects only the ANOVA mean differences; the other checks run
// regardless of it.
void check_result_agreement(const StatAnalysis& a, bool rows_as_written) {
  check_number_keys(a);
  check_slots(a);
  check_correlation_t(a);
  check_levene(a);
  check_pairwise(a, rows_as_written);
}

// Cohen's d has to be mended before the power: in the other order the power would be matched to a
// d that is then replaced, and the two would disagree. An empty list means no number was changed.
std::vector<std::string> mend_derived_numbers(StatAnalysis& a) {
  std::vector<std::string> warnings;
  mend_cohens_d(a, warnings);
  mend_power(a, warnings);
  mend_table_count(a, warnings);
  return warnings;
}

}  // namespace tvx
