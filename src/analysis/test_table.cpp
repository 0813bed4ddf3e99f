// The rows of the thirty analyses, `kTests`: for each, how it runs (the adapter that reads the
// slots in their roles, the outcome's length and store, the post-hoc family) and its `TestSpec`,
// with the adapters, the post-hoc roles and the figure kind lists the rows name.
#include "analysis/test_table.h"

#include "analysis/agreement_analyses.h"
#include "analysis/ancova_two_way_analyses.h"
#include "analysis/correlation_analyses.h"
#include "analysis/k_group_analyses.h"
#include "analysis/predictor_search.h"
#include "analysis/regression_analyses.h"
#include "analysis/roc_normality_analyses.h"
#include "analysis/scheirer_ray_hare_nway_analyses.h"
#include "analysis/stat_analysis_figure.h"
#include "analysis/survival_analyses.h"
#include "analysis/two_sample_analyses.h"
#include "figures/plot_types.h"

namespace tvx {
namespace {

using SA = StatAnalysis;
using TF = TestFunctions;
using PT = PlotTypes;
using SS = SlotShape;

// ---- the test functions by the roles of their slots ----
// Each adapter reads the run's slots in the roles its tests give them and calls the function of
// TestFunctions it binds with them.

// The first slot gives the rows of the table, the second its columns.
template <TF::TwoColumn TF::*F>
AnalysisOutcome rows_by_columns(const TF& f, const AnalysisRun& r) {
  // F is a template argument, so a table row fixes the test by naming it, while f, given at the
  // call, supplies the member that runs. Chi-squared, the ROC curve, Cohen's kappa and percent
  // agreement come through here.
  const auto& rows = r.role1();
  const auto& columns = r.role2();
  // The arguments keep the order of the slots, and each column is followed directly by its own
  // name. For slots holding smoker and disease the call receives smoker, "smoker", disease,
  // "disease".
  return (f.*F)(column_of(rows), rows.name, column_of(columns), columns.name);
}

// The second slot's variable (the grouping, the predictor, the x of a correlation) before the
// first slot's (the values, the outcome, the y).
template <TF::TwoColumn TF::*F>
AnalysisOutcome second_then_first(const TF& f, const AnalysisRun& r) {
  // Serves the two-sample and k-group tests on independent groups, the two plain correlations and
  // the two regressions of one predictor, eight rows in all.
  const auto& first = r.role1();
  const auto& second = r.role2();
  // Takes the same kind of member as rows_by_columns but swaps the slots: score in the first and
  // group in the second are passed as group, then score. The compiler accepts either adapter for
  // such a test, so a wrong choice in the table shows only as exchanged roles in the result.
  return (f.*F)(column_of(second), second.name, column_of(first), first.name);
}

// The conditions (second slot) and the measurements (first slot), with the comparison count and
// the subjects.
template <TF::Paired TF::*F>
AnalysisOutcome paired_conditions(const TF& f, const AnalysisRun& r) {
  // Used by the paired t-test and the Wilcoxon test. The local names give the roles: the first
  // slot holds the measured values, the second tells which condition a value belongs to.
  const auto& values = r.role1();
  const auto& conditions = r.role2();
  // r.m is passed on here and by no other adapter in the table. The subject column and its name
  // come last and are taken from the run itself, not from a slot.
  return (f.*F)(column_of(conditions), conditions.name, column_of(values), values.name, r.m, r.subject_column(),
                r.subject_name());
}

// The conditions (second slot) and the measurements (first slot), with the subjects.
template <TF::Repeated TF::*F>
AnalysisOutcome repeated_conditions(const TF& f, const AnalysisRun& r) {
  // Used by the repeated-measures ANOVA and Friedman. Slots and subjects are read as in
  // paired_conditions, but the functions have no parameter for the comparison count, hence the
  // separate member type.
  const auto& values = r.role1();
  const auto& conditions = r.role2();
  return (f.*F)(column_of(conditions), conditions.name, column_of(values), values.name, r.subject_column(),
                r.subject_name());
}

// A correlation of the second slot's variable with the first's, controlling for the third slot.
template <TF::Partial TF::*F>
AnalysisOutcome controlled(const TF& f, const AnalysisRun& r) {
  // Used by the two partial correlations. Slot 2 is read without a check here, so a run must
  // already hold the control variables when it arrives; both rows carry a third_slot message for
  // the case that they are not given.
  const auto& first = r.role1();
  const auto& second = r.role2();
  // Kept in a local so that the columns and names stay alive until the test has returned. The two
  // lists belong together, entry by entry.
  const auto controls = r.list(2);
  // The pair is swapped as in second_then_first, and the controls follow as lists, so one control
  // variable and several take the same path.
  return (f.*F)(column_of(second), second.name, column_of(first), first.name, controls.columns, controls.names);
}

// The outcome (first slot) on the predictors (the second slot).
template <TF::Model TF::*F>
AnalysisOutcome outcome_on_list(const TF& f, const AnalysisRun& r) {
  // Used by the multiple linear, logistic and multinomial regressions and by the predictor search,
  // whose rows declare one variable for the first slot and a list for the second.
  const auto& outcome = r.one(0);
  const auto predictors = r.list(1);
  // The outcome keeps its place in front here. This is the one adapter that also hands on the
  // list's categorical member, next to the columns and names it goes with.
  return (f.*F)(column_of(outcome), outcome.name, predictors.columns, predictors.names, predictors.categorical);
}

// The factors (the second slot) before the outcome (first slot).
template <TF::FactorList TF::*F>
AnalysisOutcome factor_list_then_outcome(const TF& f, const AnalysisRun& r) {
  // MANOVA is the one row that uses this. It reads the same slots as outcome_on_list, one variable
  // and then a list.
  const auto& outcome = r.one(0);
  const auto factors = r.list(1);
  // The list goes in front and the single variable behind it, the reverse of outcome_on_list, and
  // nothing is passed about which columns are categorical. The two adapters therefore cannot stand
  // in for each other although the slots look alike.
  return (f.*F)(factors.columns, factors.names, column_of(outcome), outcome.name);
}

// The group (second slot), the outcome (first slot) and the covariate (third slot).
template <TF::ThreeColumn TF::*F>
AnalysisOutcome group_outcome_covariate(const TF& f, const AnalysisRun& r) {
  // Used by ANCOVA, whose row declares one variable for each of the three slots and has a
  // third_slot message for a missing covariate. The third slot is read without a check here.
  const auto& outcome = r.one(0);
  const auto& group = r.one(1);
  const auto& covariate = r.one(2);
  // Slots 0, 1, 2 are passed in the order 1, 0, 2: with score, treatment and age in the slots the
  // function receives treatment, score, age.
  return (f.*F)(column_of(group), group.name, column_of(outcome), outcome.name, column_of(covariate), covariate.name);
}

// The first factor (second slot), the second factor (third slot), then the outcome (first slot).
template <TF::ThreeColumn TF::*F>
AnalysisOutcome two_factors_then_outcome(const TF& f, const AnalysisRun& r) {
  // Used by the two-way ANOVA and Scheirer-Ray-Hare. As with ANCOVA, the third slot is required
  // and read unchecked, and both rows carry the message for a missing second factor.
  const auto& outcome = r.one(0);
  const auto& factor_a = r.one(1);
  const auto& factor_b = r.one(2);
  // Slots 0, 1, 2 are passed in the order 1, 2, 0: yield, soil and water become soil, water,
  // yield. The member type is that of group_outcome_covariate, so only the choice of adapter keeps
  // the outcome out of a factor's place.
  return (f.*F)(column_of(factor_a), factor_a.name, column_of(factor_b), factor_b.name, column_of(outcome),
                outcome.name);
}

// Times (first slot), events (second) and, when a third slot holds one variable, its groups.
AnalysisOutcome survival_roles(const TF& f, const AnalysisRun& r) {
  // Not a template, because Kaplan-Meier is the one analysis with these roles, so the member is
  // named directly below.
  const auto& time = r.one(0);
  const auto& event = r.one(1);
  // Stays null for an ungrouped run, which kaplan_meier_analysis takes as one curve over all rows.
  const Column* group = nullptr;
  // A missing third slot, a list, and a slot with no member or several all leave the group null,
  // so such a run goes ahead without groups instead of failing. The size is tested before args[2]
  // is touched, and the single member before front() is called.
  if (r.args.size() > 2 && !r.args[2].is_list && r.args[2].members.size() == 1)
    group = &column_of(r.args[2].members.front());
  // Only columns are passed, no variable names, unlike in the other adapters: the curves are
  // labelled by the values of the group column.
  return f.kaplan_meier(column_of(time), column_of(event), group);
}

// The values (first slot), grouped by the second slot's variable when there is one.
AnalysisOutcome values_by_optional_group(const TF& f, const AnalysisRun& r) {
  // The row of this test keeps the default slots, one variable each in the first and the second,
  // yet a run with the first alone is accepted here.
  const auto& values = r.one(0);
  // Asked before slot 1 is read, since a run on ungrouped values has no such slot. The group's
  // column and its name are then null together.
  if (r.args.size() < 2) return f.normality(nullptr, nullptr, column_of(values), values.name);
  const auto& group = r.one(1);
  // Both addresses are taken from the second slot's variable, which is still alive during the
  // call; the function gets pointers so that the ungrouped call above can use the same signature.
  return f.normality(&column_of(group), &group.name, column_of(values), values.name);
}

// The raters (the second slot, a list or one variable) with the first slot's variable as the
// grouping, which the analysis ignores when it is one of the raters.
template <TF::Raters TF::*F>
AnalysisOutcome raters_by_first(const TF& f, const AnalysisRun& r) {
  // Used by Kendall's W and Fleiss' kappa, whose rows declare the second slot as one variable or a
  // list.
  const auto& group = r.one(0);
  // Read as a list even when the slot holds one variable, so the functions deal with a single form
  // of input.
  const auto raters = r.list(1);
  // The raters come first and the grouping last, as pointers to the column and its name, although
  // the grouping stands in the first slot.
  return (f.*F)(raters.columns, raters.names, &column_of(group), &group.name);
}

// ---- post-hoc families: the roles a pairwise table is computed again from ----

PosthocContext independent_roles(const AnalysisRun& r) {
  // The slots are read in the same roles as in second_then_first, which runs the two tests of this
  // family: values in the first, groups in the second. If one of the two changes, the other has to
  // follow, or the pairwise table would be computed from other roles than the test.
  const auto& values = r.role1();
  const auto& groups = r.role2();
  PosthocContext roles;
  // The texts are the keys by which the columns are found again, so renaming one means renaming it
  // for its reader too. For score by group, "values" refers to score and "groups" to group.
  roles.columns = {{"values", values.data}, {"groups", groups.data}};
  roles.names = {{"value_name", values.name}, {"group_name", groups.name}};
  return roles;
}

// Matches repeated_conditions, the adapter of both tests in this family: measurements in the first
// slot, conditions in the second, subjects from the run.
PosthocContext repeated_roles(const AnalysisRun& r) {
  const auto& values = r.role1();
  const auto& conditions = r.role2();
  PosthocContext roles;
  // The subject is optional in the run, so its pointer is tested first; without one the "subjects"
  // entry still exists but is null, and a reader has to allow for that.
  roles.columns = {
      {"conditions", conditions.data}, {"values", values.data}, {"subjects", r.subject ? r.subject->data : nullptr}};
  // The name of the conditions is stored as "group_name", as in the independent family, though
  // their column is stored as "conditions". The subjects have a column entry and no name.
  roles.names = {{"group_name", conditions.name}, {"value_name", values.name}};
  return roles;
}

// Reads the three slots in the order ANCOVA's adapter does: outcome, group, covariate.
PosthocContext ancova_roles(const AnalysisRun& r) {
  const auto& outcome = r.one(0);
  const auto& group = r.one(1);
  const auto& covariate = r.one(2);
  PosthocContext roles;
  // The outcome's column is stored as "dv" here, while its name goes under "value_name" as in the
  // other families, so the keys of the columns and of the names do not follow one pattern. The
  // covariate has no name entry.
  roles.columns = {{"groups", group.data}, {"dv", outcome.data}, {"covariate", covariate.data}};
  roles.names = {{"group_name", group.name}, {"value_name", outcome.name}};
  return roles;
}

// Serves the two-way ANOVA and Scheirer-Ray-Hare and reads the slots as two_factors_then_outcome
// does.
PosthocContext factorial_roles(const AnalysisRun& r) {
  const auto& outcome = r.one(0);
  const auto& factor_a = r.one(1);
  const auto& factor_b = r.one(2);
  PosthocContext roles;
  // f1 is the second slot and f2 the third, the order in which the test receives its factors;
  // exchanging them here would attach the pairwise results to the other factor.
  roles.columns = {{"values", outcome.data}, {"f1", factor_a.data}, {"f2", factor_b.data}};
  roles.names = {{"f1_name", factor_a.name}, {"f2_name", factor_b.name}, {"value_name", outcome.name}};
  return roles;
}

// The table rows store the addresses of these four objects. They stand at namespace scope, before
// kTests, because a constexpr table can hold a pointer only to an object with static storage that
// is already declared. ANOVA and Kruskal-Wallis share this family.
const PosthocFamily kIndependent{"independent", independent_roles};
// Shared by the repeated-measures ANOVA and Friedman, which both compare conditions within
// subjects.
const PosthocFamily kRepeated{"repeated", repeated_roles};
// Has a family of its own because the covariate must be at hand when the pairwise table is
// computed again.
const PosthocFamily kAncova{"ancova", ancova_roles};
const PosthocFamily kFactorial{"factorial", factorial_roles};

// ---- the rows ----

// The figure kinds of the plot editor, shared by the tests whose results draw alike.
constexpr const char* kEditorCounts[] = {PT::STACK_BAR_PERCENT, PT::STACK_BAR_ABSOLUTE, PT::GROUP_BAR_ABSOLUTE,
                                         PT::CHISQ_HEATMAP, PT::CHISQ_MOSAIC};
// Offered for the t-test of independent groups. It has no MEAN_SPAGHETTI, since there are no
// subjects whose values could be joined across groups.
constexpr const char* kEditorMeans[] = {PT::MEAN_BAR,        PT::MEAN_LINE,          PT::MEAN_ERROR_BARS,
                                        PT::MEAN_BOX_JITTER, PT::MEAN_VIOLIN_JITTER, PT::RAINCLOUD};
// The paired designs join each subject's values across conditions too.
constexpr const char* kEditorPairedMeans[] = {PT::MEAN_BAR,        PT::MEAN_LINE,          PT::MEAN_ERROR_BARS,
                                              PT::MEAN_BOX_JITTER, PT::MEAN_VIOLIN_JITTER, PT::RAINCLOUD,
                                              PT::MEAN_SPAGHETTI};
// Used by the ANOVA of independent groups, which keeps the three mean kinds but shows the spread
// with the MULTI_ kinds instead of the jittered pair in kEditorMeans.
constexpr const char* kEditorAnova[] = {PT::MEAN_BAR,     PT::MEAN_LINE,   PT::MEAN_ERROR_BARS, PT::MULTI_BOX,
                                        PT::MULTI_VIOLIN, PT::MULTI_STRIP, PT::MULTI_ECDF,      PT::RAINCLOUD};
// Shared by Mann-Whitney, Kruskal-Wallis and Friedman. It holds no MEAN_ kind: what it offers
// shows the distribution of the values, not their means.
constexpr const char* kEditorRanks[] = {PT::MULTI_BOX,   PT::MULTI_VIOLIN, PT::MULTI_HIST_PLOT, PT::MULTI_DIST_PLOT,
                                        PT::MULTI_STRIP, PT::MULTI_ECDF,   PT::RAINCLOUD};
// The signed-rank test keeps no group means: its kinds show the paired values themselves.
constexpr const char* kEditorPairedRanks[] = {PT::MULTI_BOX,          PT::MULTI_VIOLIN, PT::MEAN_BOX_JITTER,
                                              PT::MEAN_VIOLIN_JITTER, PT::RAINCLOUD,    PT::MEAN_SPAGHETTI};
// Kinds both the plot editor and the settings dialog offer, in the same order.
constexpr const char* kScatterKinds[] = {PT::SCATTER_LINE, PT::SCATTER_MARGINAL, PT::SCATTER_HEXBIN, PT::SCATTER_KDE,
                                         PT::SCATTER_RESIDUAL};
// Shared by the two-way ANOVA and Scheirer-Ray-Hare, whose rows both name cells as the one thing
// their figures are drawn from. A kind added here has to be drawable from that.
constexpr const char* kTwoFactorKinds[] = {PT::GROUP_BAR_MEANS, PT::TWOANOVA_INTERACTION, PT::TWOANOVA_HEATMAP};
// Its first kind is also the row's default_figure. Where one list serves both the editor and the
// dialog, moving another kind to the front would change the dialog's default but not what a run
// draws.
constexpr const char* kAncovaKinds[] = {PT::GROUP_SCATTER, PT::ANCOVA_ADJ_MEANS, PT::ANCOVA_INTERACTION};
// MANOVA's row names two figure inputs, group bars and outcomes; a kind that needs anything else
// would also need an entry there.
constexpr const char* kManovaKinds[] = {PT::MULTI_MEAN_BAR_GROUP, PT::MANOVA_RADAR, PT::MANOVA_PARALLEL,
                                        PT::MANOVA_SPLOM};
// These are drawn from the estimates, the one figure input of the Kaplan-Meier row, so they need
// nothing beyond what the analysis stores for its curves.
constexpr const char* kSurvivalKinds[] = {PT::KAPLAN_MEIER, PT::KAPLAN_MEIER_REVERSE, PT::KM_CUM_HAZARD,
                                          PT::KM_LOG_LOG};
constexpr const char* kRocKinds[] = {PT::ROC_CURVE, PT::ROC_PR_CURVE, PT::ROC_LIFT};
// The three multiple regressions share the input `model` but not the kinds: each has its own list,
// so a kind added for one is not offered for the others.
constexpr const char* kLinearModelKinds[] = {PT::MULTI_REG_SCATTER, PT::MLR_COEF_FOREST, PT::MLR_ACTUAL_PRED,
                                             PT::MLR_RESIDUAL};
constexpr const char* kLogisticKinds[] = {PT::MULTI_LOGREG_SCATTER, PT::LOGREG_OR_FOREST, PT::LOGREG_PRED_DIST,
                                          PT::LOGREG_ROC};
constexpr const char* kMultinomialKinds[] = {PT::MULTI_MULTI_LOGREG_SCATTER, PT::MNREG_COEF_HEAT, PT::MNREG_PRED_BAR};
// Belongs to the predictor search, the one row that sets variable_test_window to false; the
// figures are still offered in the editor and the dialog like those of the other tests.
constexpr const char* kPredictorKinds[] = {PT::PREDICTOR_FOREST, PT::PRED_METHOD_HEAT, PT::PRED_IMP_BAR};
constexpr const char* kNormalityKinds[] = {PT::QQ_PLOT, PT::HIST_NORMAL, PT::MULTI_BOX, PT::MULTI_DIST_PLOT};
// AGREEMENT_HEATMAP stands here and in kFleissKinds, though Kendall's row names concordance as its
// input and that of Fleiss agreement, so the kind has to be drawable from either.
constexpr const char* kConcordanceKinds[] = {PT::RANK_CONCORD_LINES, PT::AGREEMENT_HEATMAP};
constexpr const char* kFleissKinds[] = {PT::KAPPA_FOREST, PT::AGREEMENT_HEATMAP};
// Mixes two sources: the last three kinds are also offered for chi-squared, whose only input is
// the counts. That is why the row of percent agreement names counts beside agreement; without it
// those three would not be drawn.
constexpr const char* kPercentKinds[] = {PT::AGREEMENT_BARS, PT::CHISQ_HEATMAP, PT::STACK_BAR_PERCENT,
                                         PT::GROUP_BAR_ABSOLUTE};
// The settings dialog's own lists where they differ from the editor's.
constexpr const char* kSettingsChiSquared[] = {PT::CATEG_BAR,         PT::CATEG_PIE,     PT::STACK_BAR_ABSOLUTE,
                                               PT::STACK_BAR_PERCENT, PT::CHISQ_HEATMAP, PT::CHISQ_MOSAIC};
// The order carries meaning in the settings lists: the first kind is what the dialog starts from,
// while default_figure in the row says what a run draws. The two are set separately, so reordering
// this list leaves default_figure as it is.
constexpr const char* kSettingsTTest[] = {PT::DESC_BOX,  PT::MEAN_BAR,        PT::MEAN_ERROR_BARS,
                                          PT::MEAN_LINE, PT::MEAN_BOX_JITTER, PT::MEAN_VIOLIN_JITTER,
                                          PT::RAINCLOUD, PT::MEAN_SPAGHETTI};
// Differs from the list of the repeated-measures ANOVA in one place, the third, where this one has
// DESC_BOX and that one MULTI_BOX.
constexpr const char* kSettingsPaired[] = {PT::MEAN_LINE,       PT::MEAN_ERROR_BARS,    PT::DESC_BOX,
                                           PT::MEAN_BOX_JITTER, PT::MEAN_VIOLIN_JITTER, PT::RAINCLOUD,
                                           PT::MEAN_SPAGHETTI};
constexpr const char* kSettingsWilcoxon[] = {PT::MEAN_LINE,       PT::DESC_BOX,           PT::MEAN_ERROR_BARS,
                                             PT::MEAN_BOX_JITTER, PT::MEAN_VIOLIN_JITTER, PT::RAINCLOUD};
// The same as kSettingsAnova except for the first kind, DESC_BOX here and MULTI_BOX there, and
// therefore with another default in the dialog.
constexpr const char* kSettingsMannWhitney[] = {PT::DESC_BOX,    PT::MULTI_VIOLIN, PT::MEAN_BAR, PT::MEAN_ERROR_BARS,
                                                PT::MULTI_STRIP, PT::MULTI_ECDF,   PT::RAINCLOUD};
constexpr const char* kSettingsAnova[] = {PT::MULTI_BOX,   PT::MULTI_VIOLIN, PT::MEAN_BAR, PT::MEAN_ERROR_BARS,
                                          PT::MULTI_STRIP, PT::MULTI_ECDF,   PT::RAINCLOUD};
constexpr const char* kSettingsRepeated[] = {PT::MEAN_LINE,       PT::MEAN_ERROR_BARS,    PT::MULTI_BOX,
                                             PT::MEAN_BOX_JITTER, PT::MEAN_VIOLIN_JITTER, PT::RAINCLOUD,
                                             PT::MEAN_SPAGHETTI};
// A shorter form of kEditorRanks: the histogram and distribution kinds are offered in the editor
// only.
constexpr const char* kSettingsKruskal[] = {PT::MULTI_BOX, PT::MULTI_VIOLIN, PT::MULTI_STRIP, PT::MULTI_ECDF,
                                            PT::RAINCLOUD};
// Starts with MEAN_LINE, so that is the dialog's default, whereas the Kruskal-Wallis list starts
// with a box plot and also offers the violin.
constexpr const char* kSettingsFriedman[] = {PT::MEAN_LINE, PT::MULTI_BOX, PT::MULTI_STRIP, PT::MULTI_ECDF,
                                             PT::RAINCLOUD};
// Holds the same five kinds as kEditorCounts in another order: the heatmap has to lead here to be
// the default, as it is in the row's default_figure.
constexpr const char* kSettingsCohen[] = {PT::CHISQ_HEATMAP, PT::CHISQ_MOSAIC, PT::STACK_BAR_PERCENT,
                                          PT::STACK_BAR_ABSOLUTE, PT::GROUP_BAR_ABSOLUTE};

// One row per analysis, in the declaration order of the test names.
using FI = FigureInput;

// Fields a row leaves out keep the defaults of their type: ANOVA sets no correction_row, so it is
// 0 and yields_one_p_value() is false, and the t-test sets no slots, so it takes one variable in
// each of the first two and no third. The numbers are independent of the position: Wilcoxon is the
// ninth row but has settings_row 4 and correction_row 4. A new row needs numbers not yet taken;
// settings_row now runs from 1 to 30 and correction_row from 1 to 11. The length must be that of
// the function named in call.
constexpr TestEntry kTests[] = {
    {.spec = {.name = SA::TEST_CHISQUARE,
              .explanation_key = "explain_chi_squared",
              .default_figure = PT::STACK_BAR_PERCENT,
              .editor_kinds = kEditorCounts,
              .settings_row = 1,
              .settings_label = "Chi-square",
              .settings_kinds = kSettingsChiSquared,
              .figure_inputs = {FI::counts},
              .nonparametric = true,
              .correction_row = 1},
     .call = rows_by_columns<&TF::chi_squared>,
     .length = CHI_SQUARED_OUTCOME_LENGTH,
     .store = store_counts},
    {.spec = {.name = SA::TEST_TTEST,
              .explanation_key = "explain_ttest",
              .default_figure = PT::MEAN_BAR,
              .editor_kinds = kEditorMeans,
              .settings_row = 2,
              .settings_label = "T-test",
              .settings_kinds = kSettingsTTest,
              .figure_inputs = {FI::group_rows, FI::groups},
              .correction_row = 2},
     .call = second_then_first<&TF::t_test>,
     .length = T_TEST_OUTCOME_LENGTH,
     .store = store_group_rows,
     .grouped_figure = true,
     .no_figure_note = "T-test figure generation skipped",
     .normal_alternative = "Mann-Whitney U"},
    {.spec = {.name = SA::TEST_MANNWHITNEYUTEST,
              .explanation_key = "explain_mann_whitney",
              .default_figure = PT::MULTI_BOX,
              .editor_kinds = kEditorRanks,
              .settings_row = 5,
              .settings_label = "Mann-Whitney U",
              .settings_kinds = kSettingsMannWhitney,
              .figure_inputs = {FI::groups},
              .nonparametric = true,
              .correction_row = 3},
     .call = second_then_first<&TF::mann_whitney>,
     .length = MANN_WHITNEY_OUTCOME_LENGTH,
     .store = store_verdict,
     .grouped_figure = true},
    {.spec = {.name = SA::TEST_ANOVA,
              .explanation_key = "explain_anova",
              .default_figure = PT::MEAN_BAR,
              .editor_kinds = kEditorAnova,
              .settings_row = 6,
              .settings_label = "ANOVA",
              .settings_kinds = kSettingsAnova,
              .figure_inputs = {FI::group_rows, FI::groups}},
     .call = second_then_first<&TF::anova>,
     .length = ANOVA_OUTCOME_LENGTH,
     .store = store_grouped,
     .grouped_figure = true,
     .posthoc = &kIndependent,
     .normal_alternative = "Kruskal-Wallis"},
    {.spec = {.name = SA::TEST_KRUSKALWALLIS,
              .explanation_key = "explain_kruskal",
              .default_figure = PT::MULTI_BOX,
              .editor_kinds = kEditorRanks,
              .settings_row = 10,
              .settings_label = "Kruskal-Wallis",
              .settings_kinds = kSettingsKruskal,
              .figure_inputs = {FI::groups},
              .nonparametric = true},
     .call = second_then_first<&TF::kruskal_wallis>,
     .length = KRUSKAL_WALLIS_OUTCOME_LENGTH,
     .store = store_rank_pairwise,
     .grouped_figure = true,
     .posthoc = &kIndependent},
    {.spec = {.name = SA::TEST_PEARSONCORRELATION,
              .explanation_key = "explain_pearson",
              .default_figure = PT::SCATTER_LINE,
              .editor_kinds = kScatterKinds,
              .settings_row = 12,
              .settings_label = "Pearson correlation",
              .settings_kinds = kScatterKinds,
              .figure_inputs = {FI::pair},
              .correction_row = 6},
     .call = second_then_first<&TF::pearson>,
     .length = CORRELATION_OUTCOME_LENGTH,
     .store = store_verdict,
     .normal_alternative = "Spearman"},
    {.spec = {.name = SA::TEST_SPEARMANCORRELATION,
              .explanation_key = "explain_spearman",
              .default_figure = PT::SCATTER_LINE,
              .editor_kinds = kScatterKinds,
              .settings_row = 13,
              .settings_label = "Spearman correlation",
              .settings_kinds = kScatterKinds,
              .figure_inputs = {FI::pair},
              .nonparametric = true,
              .correction_row = 7},
     .call = second_then_first<&TF::spearman>,
     .length = CORRELATION_OUTCOME_LENGTH,
     .store = store_verdict},
    {.spec = {.name = SA::TEST_KAPLANMEIER,
              .explanation_key = "explain_kaplan_meier",
              .default_figure = PT::KAPLAN_MEIER,
              .editor_kinds = kSurvivalKinds,
              .settings_row = 16,
              .settings_label = "Kaplan-Meier",
              .settings_kinds = kSurvivalKinds,
              .figure_inputs = {FI::estimates},
              .nonparametric = true,
              .slots = {SS::one, SS::one, SS::one}},
     .call = survival_roles,
     .length = KAPLAN_MEIER_OUTCOME_LENGTH,
     .store = store_survival},
    {.spec = {.name = SA::TEST_WILCOXON,
              .explanation_key = "explain_wilcoxon",
              .default_figure = PT::MULTI_BOX,
              .editor_kinds = kEditorPairedRanks,
              .settings_row = 4,
              .settings_label = "Wilcoxon",
              .settings_kinds = kSettingsWilcoxon,
              .figure_inputs = {FI::groups, FI::paired},
              .nonparametric = true,
              .correction_row = 4},
     .call = paired_conditions<&TF::wilcoxon>,
     .length = WILCOXON_OUTCOME_LENGTH,
     .store = store_verdict,
     .grouped_figure = true},
    {.spec = {.name = SA::TEST_PAIREDTTEST,
              .explanation_key = "explain_paired_ttest",
              .default_figure = PT::MEAN_LINE,
              .editor_kinds = kEditorPairedMeans,
              .settings_row = 3,
              .settings_label = "Paired t-test",
              .settings_kinds = kSettingsPaired,
              .figure_inputs = {FI::group_rows, FI::groups, FI::paired},
              .correction_row = 5},
     .call = paired_conditions<&TF::paired_t_test>,
     .length = PAIRED_T_TEST_OUTCOME_LENGTH,
     .store = store_group_rows,
     .grouped_figure = true,
     .normal_alternative = "Wilcoxon signed-rank"},
    {.spec = {.name = SA::TEST_MANOVA,
              .explanation_key = "explain_manova",
              .default_figure = PT::MULTI_MEAN_BAR_GROUP,
              .editor_kinds = kManovaKinds,
              .settings_row = 22,
              .settings_label = "MANOVA",
              .settings_kinds = kManovaKinds,
              .figure_inputs = {FI::group_bars, FI::outcomes},
              .slots = {SS::one, SS::list, SS::none}},
     .call = factor_list_then_outcome<&TF::manova>,
     .length = MANOVA_OUTCOME_LENGTH,
     .store = store_grouped_effects,
     .normality_warning = "assumption_manova_warning"},
    {.spec = {.name = SA::TEST_TWOAWAYANOVA,
              .explanation_key = "explain_two_way_anova",
              .default_figure = PT::GROUP_BAR_MEANS,
              .editor_kinds = kTwoFactorKinds,
              .settings_row = 7,
              .settings_label = "Two-way ANOVA",
              .settings_kinds = kTwoFactorKinds,
              .figure_inputs = {FI::cells},
              .slots = {SS::one, SS::one, SS::one}},
     .call = two_factors_then_outcome<&TF::two_way_anova>,
     .length = TWO_WAY_ANOVA_OUTCOME_LENGTH,
     .store = store_grouped_effects,
     .posthoc = &kFactorial,
     .third_slot = "Two-Way ANOVA requires a third variable (second factor).",
     .normal_alternative = "Scheirer-Ray-Hare"},
    {.spec = {.name = SA::TEST_REPEATEDANOVA,
              .explanation_key = "explain_repeated_anova",
              .default_figure = PT::MEAN_LINE,
              .editor_kinds = kEditorPairedMeans,
              .settings_row = 8,
              .settings_label = "Repeated-measures ANOVA",
              .settings_kinds = kSettingsRepeated,
              .figure_inputs = {FI::group_rows, FI::groups, FI::paired}},
     .call = repeated_conditions<&TF::repeated_anova>,
     .length = REPEATED_ANOVA_OUTCOME_LENGTH,
     .store = store_grouped,
     .grouped_figure = true,
     .posthoc = &kRepeated,
     .normal_alternative = "Friedman"},
    {.spec = {.name = SA::TEST_ANCOVA,
              .explanation_key = "explain_ancova",
              .default_figure = PT::GROUP_SCATTER,
              .editor_kinds = kAncovaKinds,
              .settings_row = 9,
              .settings_label = "ANCOVA",
              .settings_kinds = kAncovaKinds,
              .figure_inputs = {FI::covariate},
              .slots = {SS::one, SS::one, SS::one}},
     .call = group_outcome_covariate<&TF::ancova>,
     .length = ANCOVA_OUTCOME_LENGTH,
     .store = store_grouped_effects,
     .posthoc = &kAncova,
     .third_slot = "ANCOVA requires a third variable (covariate).",
     .normality_warning = "assumption_ancova_warning"},
    {.spec = {.name = SA::TEST_FRIEDMAN,
              .explanation_key = "explain_friedman",
              .default_figure = PT::MULTI_BOX,
              .editor_kinds = kEditorRanks,
              .settings_row = 11,
              .settings_label = "Friedman",
              .settings_kinds = kSettingsFriedman,
              .figure_inputs = {FI::group_rows, FI::groups, FI::paired},
              .nonparametric = true},
     .call = repeated_conditions<&TF::friedman>,
     .length = FRIEDMAN_OUTCOME_LENGTH,
     .store = store_grouped,
     .grouped_figure = true,
     .posthoc = &kRepeated},
    {.spec = {.name = SA::TEST_PARTIALPEARSON,
              .explanation_key = "explain_partial_pearson",
              .default_figure = PT::SCATTER_LINE,
              .editor_kinds = kScatterKinds,
              .settings_row = 14,
              .settings_label = "Partial Pearson",
              .settings_kinds = kScatterKinds,
              .figure_inputs = {FI::pair},
              .correction_row = 8,
              .slots = {SS::one, SS::one, SS::list}},
     .call = controlled<&TF::partial_pearson>,
     .length = CORRELATION_OUTCOME_LENGTH,
     .store = store_verdict,
     .third_slot = "Partial Pearson correlation requires a third variable (control variable).",
     .normal_alternative = "Partial Spearman"},
    {.spec = {.name = SA::TEST_PARTIALSPEARMAN,
              .explanation_key = "explain_partial_spearman",
              .default_figure = PT::SCATTER_LINE,
              .editor_kinds = kScatterKinds,
              .settings_row = 15,
              .settings_label = "Partial Spearman",
              .settings_kinds = kScatterKinds,
              .figure_inputs = {FI::pair},
              .nonparametric = true,
              .correction_row = 9,
              .slots = {SS::one, SS::one, SS::list}},
     .call = controlled<&TF::partial_spearman>,
     .length = CORRELATION_OUTCOME_LENGTH,
     .store = store_verdict,
     .third_slot = "Partial Spearman correlation requires a third variable (control variable)."},
    {.spec = {.name = SA::TEST_SIMPLELINEARREG,
              .explanation_key = "explain_simple_linear_reg",
              .default_figure = PT::SCATTER_LINE,
              .editor_kinds = kScatterKinds,
              .settings_row = 17,
              .settings_label = "Simple linear regression",
              .settings_kinds = kScatterKinds,
              .figure_inputs = {FI::pair},
              .correction_row = 10,
              .predictor_second = true},
     .call = second_then_first<&TF::simple_linear_regression>,
     .length = SIMPLE_LINEAR_REGRESSION_OUTCOME_LENGTH,
     .store = store_verdict,
     .normal_alternative = "Theil-Sen Regression"},
    {.spec = {.name = SA::TEST_MULTIPLELINEARREG,
              .explanation_key = "explain_multiple_linear_reg",
              .default_figure = PT::MULTI_REG_SCATTER,
              .editor_kinds = kLinearModelKinds,
              .settings_row = 18,
              .settings_label = "Multiple linear regression",
              .settings_kinds = kLinearModelKinds,
              .figure_inputs = {FI::model},
              .slots = {SS::one, SS::list, SS::none}},
     .call = outcome_on_list<&TF::multiple_linear_regression>,
     .length = MULTIPLE_LINEAR_REGRESSION_OUTCOME_LENGTH,
     .store = store_verdict,
     .normality_warning = "assumption_multilinereg_warning"},
    {.spec = {.name = SA::TEST_MULTIPLELOGREG,
              .explanation_key = "explain_multiple_logreg",
              .default_figure = PT::MULTI_LOGREG_SCATTER,
              .editor_kinds = kLogisticKinds,
              .settings_row = 19,
              .settings_label = "Multiple logistic regression",
              .settings_kinds = kLogisticKinds,
              .figure_inputs = {FI::model},
              .nonparametric = true,
              .slots = {SS::one, SS::list, SS::none}},
     .call = outcome_on_list<&TF::multiple_logistic_regression>,
     .length = MULTIPLE_LOGISTIC_REGRESSION_OUTCOME_LENGTH,
     .store = store_summary},
    {.spec = {.name = SA::TEST_MULTIPLEMULTINOMREG,
              .explanation_key = "explain_multinomial_logreg",
              .default_figure = PT::MULTI_MULTI_LOGREG_SCATTER,
              .editor_kinds = kMultinomialKinds,
              .settings_row = 20,
              .settings_label = "Multinomial logistic regression",
              .settings_kinds = kMultinomialKinds,
              .figure_inputs = {FI::model},
              .nonparametric = true,
              .slots = {SS::one, SS::list, SS::none}},
     .call = outcome_on_list<&TF::multiple_multinomial_regression>,
     .length = MULTIPLE_MULTINOMIAL_REGRESSION_OUTCOME_LENGTH,
     .store = store_summary},
    {.spec = {.name = SA::TEST_AUTOPREDICTORSELECTION,
              .explanation_key = "explain_autoprediction",
              .default_figure = PT::PREDICTOR_FOREST,
              .editor_kinds = kPredictorKinds,
              .settings_row = 21,
              .settings_label = "Auto predictor selection",
              .settings_kinds = kPredictorKinds,
              .figure_inputs = {FI::forest},
              .variable_test_window = false,
              .slots = {SS::one, SS::list, SS::none}},
     .call = outcome_on_list<&TF::auto_prediction>,
     .length = AUTO_PREDICTION_OUTCOME_LENGTH,
     .store = store_prediction},
    {.spec = {.name = SA::TEST_SCHEIRERRAYHARE,
              .explanation_key = "explain_scheirer_ray_hare",
              .default_figure = PT::GROUP_BAR_MEANS,
              .editor_kinds = kTwoFactorKinds,
              .settings_row = 23,
              .settings_label = "Scheirer-Ray-Hare",
              .settings_kinds = kTwoFactorKinds,
              .figure_inputs = {FI::cells},
              .nonparametric = true,
              .slots = {SS::one, SS::one, SS::one}},
     .call = two_factors_then_outcome<&TF::scheirer_ray_hare>,
     .length = SCHEIRER_RAY_HARE_OUTCOME_LENGTH,
     .store = store_grouped,
     .posthoc = &kFactorial,
     .third_slot = "Scheirer-Ray-Hare requires a third variable (second factor)."},
    {.spec = {.name = SA::TEST_THEILSEN,
              .explanation_key = "explain_theil_sen",
              .default_figure = PT::SCATTER_LINE,
              .editor_kinds = kScatterKinds,
              .settings_row = 24,
              .settings_label = "Theil-Sen regression",
              .settings_kinds = kScatterKinds,
              .figure_inputs = {FI::pair},
              .nonparametric = true,
              .correction_row = 11,
              .predictor_second = true},
     .call = second_then_first<&TF::theil_sen_regression>,
     .length = THEIL_SEN_OUTCOME_LENGTH,
     .store = store_verdict},
    {.spec = {.name = SA::TEST_ROCCURVE,
              .explanation_key = "explain_roc_curve",
              .default_figure = PT::ROC_CURVE,
              .editor_kinds = kRocKinds,
              .settings_row = 25,
              .settings_label = "ROC curve",
              .settings_kinds = kRocKinds,
              .figure_inputs = {FI::roc},
              .nonparametric = true},
     .call = rows_by_columns<&TF::roc_curve>,
     .length = ROC_OUTCOME_LENGTH,
     .store = store_roc},
    {.spec = {.name = SA::TEST_SHAPIROWILK,
              .explanation_key = "explain_shapiro_wilk",
              .default_figure = PT::QQ_PLOT,
              .editor_kinds = kNormalityKinds,
              .settings_row = 26,
              .settings_label = "Normality (Shapiro-Wilk)",
              .settings_kinds = kNormalityKinds,
              .figure_inputs = {FI::normality, FI::groups},
              .nonparametric = true},
     .call = values_by_optional_group,
     .length = NORMALITY_OUTCOME_LENGTH,
     .store = store_normality},
    {.spec = {.name = SA::TEST_KENDALLW,
              .explanation_key = "explain_kendall_w",
              .default_figure = PT::RANK_CONCORD_LINES,
              .editor_kinds = kConcordanceKinds,
              .settings_row = 27,
              .settings_label = "Kendall's W",
              .settings_kinds = kConcordanceKinds,
              .figure_inputs = {FI::concordance},
              .nonparametric = true,
              .slots = {SS::one, SS::one_or_list, SS::none}},
     .call = raters_by_first<&TF::kendall_w>,
     .length = KENDALL_W_OUTCOME_LENGTH,
     .store = store_kendall},
    {.spec = {.name = SA::TEST_COHENKAPPA,
              .explanation_key = "explain_cohen_kappa",
              .default_figure = PT::CHISQ_HEATMAP,
              .editor_kinds = kEditorCounts,
              .settings_row = 28,
              .settings_label = "Cohen's kappa",
              .settings_kinds = kSettingsCohen,
              .figure_inputs = {FI::counts},
              .nonparametric = true},
     .call = rows_by_columns<&TF::cohen_kappa>,
     .length = COHEN_KAPPA_OUTCOME_LENGTH,
     .store = store_cohen},
    {.spec = {.name = SA::TEST_FLEISSKAPPA,
              .explanation_key = "explain_fleiss_kappa",
              .default_figure = PT::KAPPA_FOREST,
              .editor_kinds = kFleissKinds,
              .settings_row = 29,
              .settings_label = "Fleiss' kappa",
              .settings_kinds = kFleissKinds,
              .figure_inputs = {FI::agreement},
              .nonparametric = true,
              .slots = {SS::one, SS::one_or_list, SS::none}},
     .call = raters_by_first<&TF::fleiss_kappa>,
     .length = FLEISS_KAPPA_OUTCOME_LENGTH,
     .store = store_fleiss},
    {.spec = {.name = SA::TEST_PERCENTAGREEMENT,
              .explanation_key = "explain_percent_agreement",
              .default_figure = PT::AGREEMENT_BARS,
              .editor_kinds = kPercentKinds,
              .settings_row = 30,
              .settings_label = "Percent agreement",
              .settings_kinds = kPercentKinds,
              .figure_inputs = {FI::agreement, FI::counts},
              .nonparametric = true},
     .call = rows_by_columns<&TF::percent_agreement>,
     .length = PERCENT_AGREEMENT_OUTCOME_LENGTH,
     .store = store_percent},
};

}  // namespace

// The other lookups here go through this one. The name must match exactly, letter case included,
// and an unknown name gives a null pointer that callers have to test.
const TestEntry* test_entry(std::string_view test) {
  // Taken by reference because the address of the entry is returned. It points into the constant
  // table, so it stays valid for the whole run of the program and must not be deleted. A plain
  // search is enough for thirty rows.
  for (const auto& e : kTests)
    if (e.spec.name == test) return &e;
  return nullptr;
}

const std::vector<const TestSpec*>& test_specs() {
  // Built on the first call and kept; the language guarantees that this happens once even when
  // several threads ask at the same time. Later calls return the same vector, so callers may hold
  // on to the reference.
  static const std::vector<const TestSpec*> specs = [] {
    std::vector<const TestSpec*> out;
    // The reference matters: with a copy of the entry, the stored address would point at a loop
    // variable that is gone after the step. The vector keeps the order of the table.
    for (const auto& e : kTests) out.push_back(&e.spec);
    return out;
  }();
  return specs;
}

const TestSpec* test_spec(std::string_view name) {
  const TestEntry* e = test_entry(name);
  // The spec is a part of the entry, so the pointer lives as long as the table. The null test
  // comes first because an unknown name has no entry to take it from.
  return e ? &e->spec : nullptr;
}

std::optional<std::string_view> default_figure_kind(std::string_view test) {
  // The empty optional is kept for names that are not in the table, so a caller can tell an
  // unknown test from one with a figure kind. The view refers to the constant text named in the
  // row, and nothing is copied.
  if (const TestEntry* e = test_entry(test)) return std::string_view(e->spec.default_figure);
  return std::nullopt;
}

}  // namespace tvx
