/*
 * Checks which figure a statistical result carries after a run, which other kinds can be drawn
 * from the same result, and what message explains a refusal. Part of the tests build a
 * StatAnalysis, run it by hand with run_specifc_test or by automatic choice with compile, then
 * read fig_type and the figure document or ask generate_plot_for_type for another kind. Others
 * fill a ResultFigureData by hand and call generate_result_plot, which lets them choose the slot
 * shapes without a run. Preferred kinds live in shared settings, so tests that depend on them hold
 * a PreferredPlots object while they run and analyse.
 */
#include <gtest/gtest.h>

#include <spdlog/sinks/ostream_sink.h>

#include <set>
#include <sstream>

#include "analysis/stat_analysis.h"
#include "analysis/stat_analysis_figure.h"
#include "analysis_test_support.h"
#include "core/global_settings.h"
#include "core/i18n.h"
#include "core/language.h"
#include "core/log.h"
#include "figures/plot_types.h"
#include "stats/glm_separation.h"

using namespace tvx;
using namespace tvx::analysis_test;
using SA = StatAnalysis;
using PT = PlotTypes;

namespace {

// Six subjects measured under three conditions, in long form.
StatvarPtr rm_values() {
  // The 18 values go subject by subject, three per subject: the first three belong to subject 1 at
  // t1, t2 and t3. rm_conditions and rm_subjects follow the same row order, so a change to the
  // length or order here has to be made in all three.
  return variable(
      "score", "continuous",
      Column::floats({5.1, 6.0, 7.2, 4.8, 5.9, 6.1, 6.3, 7.0, 8.1, 5.5, 6.6, 7.9, 4.9, 6.2, 6.8, 5.8, 6.1, 7.7}));
}
StatvarPtr rm_conditions() {
  std::vector<std::string> c;
  // The condition changes fastest: rows 0 to 2 are t1, t2, t3 for the first subject, then the
  // pattern repeats. Six rounds of three give the 18 labels that match the 18 scores.
  for (int s = 0; s < 6; ++s)
    for (const char* t : {"t1", "t2", "t3"}) c.push_back(t);
  return variable("time", "categorical", Column::texts(c));
}
StatvarPtr rm_subjects() {
  std::vector<std::int64_t> s;
  // The subject changes slowest, giving 1, 1, 1, 2, 2, 2 and so on up to 6, so each id covers one
  // full round of conditions.
  for (int i = 1; i <= 6; ++i)
    for (int k = 0; k < 3; ++k) s.push_back(i);
  return variable("subject", "categorical", Column::ints(s));
}

// Collects the type of each trace. A multiset ignores the order of the traces but keeps their
// number, so two boxes and three boxes compare as different. A trace without a type makes at()
// throw, which fails the calling test.
std::multiset<std::string> trace_types(const FigureJson& fig) {
  std::multiset<std::string> out;
  for (const auto& t : fig.at("data")) out.insert(t.at("type").get<std::string>());
  return out;
}

// Sets the preferred figure kinds for the duration of a test and restores the user's own after.
class PreferredPlots {
 public:
  // saved_ is filled in the initialiser list, before the body replaces the settings, so it holds
  // the state from before. The new map replaces the old one whole rather than being merged: a test
  // left out of it has no preference.
  explicit PreferredPlots(std::map<std::string, std::string> plots) : saved_(GUISettings::default_plots()) {
    GUISettings::modify([&](SettingsValues& v) { v.DEFAULT_PLOTS = std::move(plots); });
  }
  // Restoring in the destructor also covers a test body that an ASSERT leaves early, so one test's
  // preferences do not reach the next.
  ~PreferredPlots() {
    GUISettings::modify([&](SettingsValues& v) { v.DEFAULT_PLOTS = saved_; });
  }

 private:
  // Held by value, so the later change to the settings cannot alter what is restored.
  std::map<std::string, std::string> saved_;
};

// One successful run of each of the thirteen analyses on real data.
struct RunCase {
  // A view that does not own its text; the cases fill it from the SA::TEST_ constants.
  std::string_view test;
  // A factory rather than a finished analysis, because a run writes its results into the object
  // and each user of a case needs a fresh one.
  std::function<SA()> make;
  // The variable that pairs the measurements, handed to run_specifc_test as its last argument.
  // Null for tests on independent observations.
  StatvarPtr subject;
  std::string fig_type;
  // The trace types expected in the default figure, with repeats.
  std::multiset<std::string> traces;
  std::string xtitle;  // the x axis names the grouping side (or the first variable of a pair)
};

// Pairs are given as value first and grouping variable second, while the chi-square case has two
// binary variables and its axis names the first. Independent and paired tests can share the same
// pair: extra by group is a t test with a null subject and a paired one with id as the subject.
std::vector<RunCase> run_cases() {
  const auto extra = dataset_variable("sleep", "extra", "continuous");
  const auto group = dataset_variable("sleep", "group", "binary");
  const auto id = dataset_variable("sleep", "ID", "categorical");
  const auto weight = dataset_variable("PlantGrowth", "weight", "continuous");
  const auto plant = dataset_variable("PlantGrowth", "group", "categorical");
  const auto am = dataset_variable("mtcars", "am", "binary");
  const auto vs = dataset_variable("mtcars", "vs", "binary");
  const auto mpg = dataset_variable("mtcars", "mpg", "continuous");
  const auto wt = dataset_variable("mtcars", "wt", "continuous");
  const auto hp = dataset_variable("mtcars", "hp", "continuous");
  // These three come from separate helpers and belong together only through their shared row
  // order.
  const auto score = rm_values(), time = rm_conditions(), subject = rm_subjects();
  // Scatter: points, trend line and the filled confidence band.
  const std::multiset<std::string> scatter = {"scatter", "scatter", "scatter"};
  // The expected traces follow from the kind and the number of groups. Box plots have one trace
  // per group, so the two sleep groups give two boxes and the three PlantGrowth groups give three,
  // while a mean bar puts all its groups into one trace.
  return {
      {SA::TEST_CHISQUARE,
       [=] { return SA(am, vs); },
       nullptr,
       PT::STACK_BAR_PERCENT,
       {"bar", "bar"},
       "Categories of am"},
      {SA::TEST_TTEST, [=] { return SA(extra, group); }, nullptr, PT::MEAN_BAR, {"bar"}, "Categories of group"},
      {SA::TEST_PAIREDTTEST,
       [=] { return SA(extra, group); },
       id,
       PT::MEAN_LINE,
       {"scatter", "scatter"},
       "Categories of group"},
      {SA::TEST_MANNWHITNEYUTEST,
       [=] { return SA(extra, group); },
       nullptr,
       PT::MULTI_BOX,
       {"box", "box"},
       "Categories of group"},
      {SA::TEST_WILCOXON, [=] { return SA(extra, group); }, id, PT::MULTI_BOX, {"box", "box"}, "Categories of group"},
      {SA::TEST_ANOVA, [=] { return SA(weight, plant); }, nullptr, PT::MEAN_BAR, {"bar"}, "Categories of group"},
      {SA::TEST_REPEATEDANOVA,
       [=] { return SA(score, time); },
       subject,
       PT::MEAN_LINE,
       {"scatter", "scatter"},
       "Categories of time"},
      {SA::TEST_KRUSKALWALLIS,
       [=] { return SA(weight, plant); },
       nullptr,
       PT::MULTI_BOX,
       {"box", "box", "box"},
       "Categories of group"},
      {SA::TEST_FRIEDMAN,
       [=] { return SA(score, time); },
       subject,
       PT::MULTI_BOX,
       {"box", "box", "box"},
       "Categories of time"},
      {SA::TEST_PEARSONCORRELATION, [=] { return SA(mpg, wt); }, nullptr, PT::SCATTER_LINE, scatter, "mpg"},
      {SA::TEST_SPEARMANCORRELATION, [=] { return SA(mpg, wt); }, nullptr, PT::SCATTER_LINE, scatter, "mpg"},
      {SA::TEST_PARTIALPEARSON, [=] { return SA(mpg, wt, hp); }, nullptr, PT::SCATTER_LINE, scatter, "mpg"},
      {SA::TEST_PARTIALSPEARMAN, [=] { return SA(mpg, wt, hp); }, nullptr, PT::SCATTER_LINE, scatter, "mpg"},
  };
}

// Looks a case up by its test name. The list is built once, on first use, and stays alive until
// the program ends, so the returned reference remains valid. A name without a case throws, which
// fails the calling test instead of running something else.
const RunCase& case_of(std::string_view test) {
  static const std::vector<RunCase> cases = run_cases();
  for (const auto& c : cases)
    if (c.test == test) return c;
  throw std::logic_error("no case");
}

// Runs a case at width 600 and ratio 0.6, which gives a 600 x 360 figure, and returns the finished
// analysis. EXPECT is needed here because ASSERT returns from the function without a value, which
// does not compile in a function that returns one; a failed run is therefore reported and still
// returned.
SA run(std::string_view test) {
  const RunCase& c = case_of(test);
  SA a = c.make();
  const auto ok = a.run_specifc_test(test, 600, 0.6, std::nullopt, c.subject);
  EXPECT_EQ(ok, true) << test << ": " << a.result_text;
  return a;
}

}  // namespace

// Runs each case afresh and compares the stored figure with the expected kind, traces, axis title
// and size, then with a figure drawn anew for the same kind.
TEST(ResultFigure, DefaultFigureOfEachTest) {
  // With an empty map no test has a preference, so the figure that appears is the default one.
  PreferredPlots none({});
  for (const auto& c : run_cases()) {
    SA a = c.make();
    // These two checks are ASSERTs because the lines after them dereference the figure, which a
    // failed run would not have.
    ASSERT_EQ(a.run_specifc_test(c.test, 600, 0.6, std::nullopt, c.subject), true) << c.test << ": " << a.result_text;
    ASSERT_TRUE(a.figure.has_value()) << c.test;
    EXPECT_EQ(a.fig_type, c.fig_type) << c.test;
    // The settings show this kind for a test without a preference: it must be the one drawn.
    EXPECT_EQ(default_figure_kind(c.test).value_or(""), c.fig_type) << c.test;
    EXPECT_EQ(trace_types(*a.figure_document()), c.traces) << c.test << ": " << a.figure_document()->dump();
    EXPECT_EQ(a.figure_document()->at("layout").at("xaxis").at("title").at("text"), c.xtitle) << c.test;
    EXPECT_EQ(a.figure_document()->at("layout").at("width"), 600) << c.test;
    // The height is the width times the ratio given to the run: 600 x 0.6 = 360. The redraw below
    // has to pass the same two numbers for the documents to be equal.
    EXPECT_EQ(a.figure_document()->at("layout").at("height"), 360) << c.test;
    // The default is what the dispatch draws for that kind from the result.
    EXPECT_EQ(a.generate_plot_for_type(c.fig_type, 600, 360).figure, *a.figure_document()) << c.test;
  }
}

// Runs the same t test with the two variables in opposite slots and expects identical figure
// documents, both for the stored figure and for a switched kind.
TEST(ResultFigure, AutomaticChoiceDrawsTheSameFiguresWhicheverSlotGroups) {
  PreferredPlots none({});
  // A t test run by hand with the value in v1, and the automatic choice with the group in v1.
  const auto extra = dataset_variable("sleep", "extra", "continuous");
  const auto group = dataset_variable("sleep", "group", "binary");
  // Marks extra as normally distributed before compile reads it, so that the automatic choice
  // comes out as the t test.
  extra->record_descriptive("normal_distribution", true);
  SA manual(extra, group);
  ASSERT_EQ(manual.run_specifc_test(SA::TEST_TTEST, 600, 0.6), true);
  SA automatic(group, extra);
  ASSERT_TRUE(automatic.compile(600, 0.6)) << automatic.result_text;
  // Has to hold before the figures are compared: with another test chosen, a difference between
  // them would say nothing about the slots.
  ASSERT_EQ(automatic.test, std::string(SA::TEST_TTEST));
  // Compares the whole documents, so titles, data and layout all have to agree.
  EXPECT_EQ(*automatic.figure_document(), *manual.figure_document());
  // The stored figure was built during the run, while this one is built afterwards from the stored
  // result. Both paths have to find the same value and grouping side.
  const FigurePair a = manual.generate_plot_for_type(PT::MULTI_BOX, 600, 360);
  const FigurePair b = automatic.generate_plot_for_type(PT::MULTI_BOX, 600, 360);
  EXPECT_EQ(a.figure, b.figure);
  EXPECT_EQ(figure_title(a.figure), "Box Plot of extra by group");
}

// Draws several other kinds from one finished result and checks that the stored figure and its
// kind stay as the run left them.
TEST(ResultFigure, SwitchedKindsDrawFromTheResultAndStoreNothing) {
  PreferredPlots none({});
  struct Case {
    std::string_view test;
    std::vector<const char*> kinds;
  };
  // Each list holds kinds that suit the result of its test. The default kind is in most of the
  // lists, so asking again for the figure already shown is covered too.
  const Case cases[] = {
      {SA::TEST_CHISQUARE,
       {PT::STACK_BAR_PERCENT, PT::STACK_BAR_ABSOLUTE, PT::GROUP_BAR_ABSOLUTE, PT::CHISQ_HEATMAP, PT::CHISQ_MOSAIC}},
      {SA::TEST_ANOVA,
       {PT::MEAN_BAR, PT::MEAN_ERROR_BARS, PT::MEAN_LINE, PT::MEAN_BOX_JITTER, PT::MEAN_VIOLIN_JITTER, PT::RAINCLOUD,
        PT::MULTI_BOX, PT::MULTI_VIOLIN, PT::MULTI_HIST_PLOT, PT::MULTI_DIST_PLOT, PT::MULTI_STRIP, PT::MULTI_ECDF}},
      {SA::TEST_FRIEDMAN, {PT::MEAN_SPAGHETTI, PT::MEAN_LINE}},
      {SA::TEST_PEARSONCORRELATION,
       {PT::SCATTER_LINE, PT::SCATTER_MARGINAL, PT::SCATTER_HEXBIN, PT::SCATTER_KDE, PT::SCATTER_RESIDUAL}},
  };
  for (const auto& c : cases) {
    // The analysis is const, so drawing a switched kind must work without changing it.
    const SA a = run(c.test);
    // A copy of the document, not a reference, so the comparison after the loop can detect a
    // change made by one of the draws.
    const FigureJson before = *a.figure_document();
    for (const char* kind : c.kinds) {
      // 700 x 420 differs from the 600 x 360 of the run, so a kind that took its size from the
      // stored figure would be noticed.
      const FigurePair p = a.generate_plot_for_type(kind, 700, 420);
      EXPECT_EQ(p.kind, kind) << c.test;
      EXPECT_EQ(p.figure.at("layout").at("width"), 700) << kind;
      EXPECT_EQ(p.figure.at("layout").at("height"), 420) << kind;
      EXPECT_FALSE(p.figure.at("data").empty()) << kind;
    }
    EXPECT_EQ(*a.figure_document(), before) << c.test;
    EXPECT_EQ(a.fig_type, case_of(c.test).fig_type) << c.test;
  }
  // The mosaic draws from the contingency table: 2 x 2 cells.
  const SA chi = run(SA::TEST_CHISQUARE);
  const FigurePair mosaic = chi.generate_plot_for_type(PT::CHISQ_MOSAIC, 600, 360);
  // The mosaic's cells are shapes in the layout, not traces. Two categories of am times two of vs
  // give four.
  EXPECT_EQ(mosaic.figure.at("layout").at("shapes").size(), 4u);
}

// Covers the reasons for a refusal: an unknown kind, data the result lacks, an outcome that does
// not suit a model, and a column the builder cannot plot. The exact message is compared, so a
// change of wording has to be made here as well.
TEST(ResultFigure, KindsThatCannotBeDrawnSayWhy) {
  PreferredPlots none({});
  // The case table below points at these three results, so they have to stay in scope until its
  // loop is done.
  const SA t = run(SA::TEST_TTEST);
  const SA chi = run(SA::TEST_CHISQUARE);
  const SA anova = run(SA::TEST_ANOVA);
  struct Case {
    // Not owned; refers to one of the analyses declared above.
    const SA* a;
    std::string kind;
    std::string message;
  };
  // The first four rows are names outside the catalogue. 'Means bar' differs from the valid 'Means
  // Bar' in one letter's case alone, so it shows that names must match exactly.
  const Case cases[] = {
      {&t, "Histogram", "Unknown plot type: 'Histogram'"},
      {&t, "Boxplot", "Unknown plot type: 'Boxplot'"},
      {&t, "Means bar", "Unknown plot type: 'Means bar'"},
      {&t, "", "Unknown plot type: ''"},
      {&t, PT::CHISQ_MOSAIC, "'Mosaic Plot' needs a contingency table, which this result does not have."},
      {&chi, PT::MEAN_BAR, "'Means Bar' needs group statistics, which this result does not have."},
      {&anova, PT::GROUP_BAR_MEANS,
       "'Grouped Mean Bars' needs a single third variable, which this result does not "
       "have."},
      {&anova, PT::MULTI_MEAN_BAR_GROUP,
       "'Multi-Group Mean Bars' needs the cell statistics of a design with factors, which this result does not have."},
      {&t, PT::KAPLAN_MEIER, "'Kaplan-Meier' needs survival estimates, which this result does not have."},
      {&t, PT::ROC_LIFT, "'Lift Chart' needs ROC data, which this result does not have."},
      {&t, PT::QQ_PLOT, "'Q-Q Plot' needs normality data, which this result does not have."},
      {&t, PT::RANK_CONCORD_LINES, "'Rank Concordance Lines' needs concordance data, which this result does not have."},
      {&t, PT::AGREEMENT_HEATMAP, "'Agreement Matrix Heatmap' needs agreement data, which this result does not have."},
      {&t, PT::PRED_IMP_BAR, "'Importance Bar Chart' needs predictor data, which this result does not have."},
      {&t, PT::GROUP_SCATTER, "'Group Scatter' needs a single third variable, which this result does not have."},
      // The model kinds are drawn now; a result whose outcome does not suit the model says why.
      {&chi, PT::MNREG_COEF_HEAT, "Dependent variable must have three or more categories for multinomial regression."},
      {&t, PT::LOGREG_ROC, "Dependent variable must be binary (two categories)."},
      // The builder's own refusal: a scatter of a text column.
      {&anova, PT::SCATTER_HEXBIN, "scatter figure: column 'group' is not numeric"},
  };
  for (const auto& c : cases) {
    // ADD_FAILURE is reached only if the call returns, and it does not throw, so it cannot end up
    // in the handler. An exception of another type is not caught here and fails the test.
    try {
      (void)c.a->generate_plot_for_type(c.kind, 600, 360);
      ADD_FAILURE() << c.kind << " was drawn";
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()), c.message) << c.kind;
    }
  }
  // The mosaic of a table without counts.
  Table zeros;
  // The table has a column and two labelled rows, yet its counts add up to 0. The refusal must
  // therefore come from the total and not from a missing table or missing rows.
  zeros.add_column("x", Column::ints({0, 0}));
  zeros.set_row_labels(std::make_shared<const Column>(Column::texts({"a", "b"})));
  // Starts from the complete data of the chi-square result and swaps the table alone, so nothing
  // else can cause the refusal. The struct holds just a pointer to the table, so zeros must
  // outlive the calls that use d.
  ResultFigureData d = result_figure_data(chi);
  d.contingency_table = &zeros;
  try {
    (void)generate_result_plot(d, PT::CHISQ_MOSAIC, 600, 360);
    ADD_FAILURE();
  } catch (const std::invalid_argument& e) {
    EXPECT_EQ(std::string(e.what()), "Contingency table is empty.");
  }
}

// Kinds that split values by group need one value variable and one grouping variable. A regression
// with a list of predictors offers no such pair, and neither does an analysis that has not been
// run.
TEST(ResultFigure, GroupKindsNeedAGroupingSide) {
  // A result with a list in the second slot has no pair roles.
  const auto y = variable("y", "continuous", Column::floats({1, 2, 3, 4, 5, 6}));
  const auto a = variable("a", "continuous", Column::floats({2, 1, 4, 3, 6, 5}));
  const auto b = variable("b", "continuous", Column::floats({1, 1, 2, 2, 3, 3}));
  // The list goes into the second slot, which is the shape under test. None of the three variables
  // is categorical.
  SA reg(y, StatvarList{a, b});
  reg.run_specifc_test(SA::TEST_MULTIPLELINEARREG, 600, 0.6);
  // The part of the message that the kinds share; the loop puts the quoted name of the kind in
  // front of it.
  const std::string message =
      "needs a grouping variable, but this result has only one variable. Re-run the test with a grouping variable to "
      "use it.";
  for (const char* kind : {PT::RAINCLOUD, PT::MULTI_BOX, PT::MULTI_ECDF, PT::MEAN_SPAGHETTI, PT::MEAN_BAR}) {
    try {
      (void)reg.generate_plot_for_type(kind, 600, 360);
      ADD_FAILURE() << kind;
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()), "'" + std::string(kind) + "' " + message);
    }
  }
  // An analysis that never ran has no slots either.
  SA idle(y, a);
  // The variables were given to the constructor, but without a run the drawing has nothing to
  // read. The type of the exception is checked here, not its text.
  EXPECT_THROW((void)idle.generate_plot_for_type(PT::MULTI_VIOLIN, 600, 360), std::invalid_argument);
}

// Checks how value and grouping side are found: from the variable types when no roles are set,
// whichever slot they sit in, and from the roles when they are.
TEST(ResultFigure, TypesDecideThePairRolesOfASwitchedFigure) {
  ResultFigureData d;
  const Column values = Column::floats({1, 2, 3, 4, 5, 6});
  const Column groups = Column::texts({"p", "p", "p", "q", "q", "q"});
  // Copies the column into a shared constant one, so values and groups can be reused for several
  // snapshots.
  const auto snap = [](std::string name, std::string type, const Column& c) {
    return VarSnapshot{std::move(name), std::move(type), std::make_shared<const Column>(c), std::nullopt};
  };
  // Continuous first: v2 groups it.
  d.v1 = ResultFigureData::SlotData{false, {snap("val", "continuous", values)}};
  d.v2 = ResultFigureData::SlotData{false, {snap("grp", "binary", groups)}};
  EXPECT_EQ(figure_title(generate_result_plot(d, PT::MULTI_BOX, 500, 300).figure), "Box Plot of val by grp");
  // Grouping first: v1 groups v2.
  std::swap(d.v1, d.v2);
  EXPECT_EQ(figure_title(generate_result_plot(d, PT::MULTI_BOX, 500, 300).figure), "Box Plot of val by grp");
  // Roles a run assigned win over the types.
  d.roles = ResultFigureData::Roles{snap("val", "continuous", values), snap("grp", "binary", groups)};
  // After the swap the types alone would still give "val by grp". The roles name val first, as the
  // grouping side, and grp second, as the value, so the reversed title proves that they were used.
  EXPECT_EQ(figure_title(generate_result_plot(d, PT::MULTI_BOX, 500, 300).figure), "Box Plot of grp by val");
}

// Checks the figures for designs with factors: the first slot holds the outcome, and the factors
// come from the second and third.
TEST(ResultFigure, FactorFiguresReadTheSlotsAsOutcomeAndFactors) {
  // One value per column is enough here, as the checks concern the names in the slots and the
  // levels in the cell statistics.
  const auto snap = [](std::string name, std::string type) {
    return VarSnapshot{std::move(name), std::move(type), std::make_shared<const Column>(Column::floats({1})),
                       std::nullopt};
  };
  // Two levels of A times two of B, one row per combination. In each row the last two numbers
  // enclose the fourth entry, as in 2.0 between 1.0 and 3.0.
  const std::vector<CellStat> cells = {
      {Value(std::string("a1")), Value(std::string("b1")), 3, 2.0, 1.0, 0.5, 1.0, 3.0},
      {Value(std::string("a1")), Value(std::string("b2")), 3, 4.0, 1.0, 0.5, 3.0, 5.0},
      {Value(std::string("a2")), Value(std::string("b1")), 3, 3.0, 1.0, 0.5, 2.0, 4.0},
      {Value(std::string("a2")), Value(std::string("b2")), 3, 6.0, 1.0, 0.5, 5.0, 7.0},
  };
  // d keeps a pointer to this object, so it has to live as long as the figures are being drawn.
  const GroupStatistics gs = cells;
  ResultFigureData d;
  d.v1 = ResultFigureData::SlotData{false, {snap("yield", "continuous")}};
  d.v2 = ResultFigureData::SlotData{false, {snap("A", "categorical")}};
  d.v3 = ResultFigureData::SlotData{false, {snap("B", "categorical")}};
  d.group_statistics = &gs;
  // This kind needs a single variable in the third slot, which B supplies. A gives the categories
  // on the axis and B the series.
  const FigurePair bars = generate_result_plot(d, PT::GROUP_BAR_MEANS, 600, 400);
  EXPECT_EQ(bars.kind, PT::GROUP_BAR_MEANS);
  EXPECT_EQ(bars.figure["layout"]["xaxis"]["title"]["text"], "Categories of A");
  EXPECT_EQ(figure_title(bars.figure), "Group Bar Plot for yield (Means with CIs)");
  EXPECT_EQ(bars.figure["data"].size(), 2u);  // one series per level of B
  EXPECT_EQ(generate_result_plot(d, PT::TWOANOVA_INTERACTION, 600, 400).kind, PT::TWOANOVA_INTERACTION);
  EXPECT_EQ(generate_result_plot(d, PT::TWOANOVA_HEATMAP, 600, 400).kind, PT::TWOANOVA_HEATMAP);
  // The levels of several factors, labelled by the factor names of the second slot.
  const FigurePair levels = generate_result_plot(d, PT::MULTI_MEAN_BAR_GROUP, 600, 400);
  // One bar per combination of levels: a1 and a2, each with b1 and b2, make four in a single
  // trace.
  EXPECT_EQ(levels.figure["data"][0]["x"].size(), 4u);
  // Without group statistics the levels figure has no bars rather than failing.
  d.group_statistics = nullptr;
  EXPECT_TRUE(generate_result_plot(d, PT::MULTI_MEAN_BAR_GROUP, 600, 400).figure["data"][0]["x"].empty());
}

// Checks that a mix of continuous and text variables spread over two slots is sorted by type:
// continuous ones become dimensions, and the text one becomes the group.
TEST(ResultFigure, MultivariateFiguresGroupByTheFactorNotByTheOutcome) {
  // One continuous outcome in the first slot and the factors as a list in the second.
  const auto snap = [](std::string name, std::string type, Column c) {
    return VarSnapshot{std::move(name), std::move(type), std::make_shared<const Column>(std::move(c)), std::nullopt};
  };
  ResultFigureData d;
  d.v1 = ResultFigureData::SlotData{false, {snap("yield", "continuous", Column::floats({1, 2, 3, 4, 5, 6}))}};
  d.v2 = ResultFigureData::SlotData{true,
                                    {snap("soil", "categorical", Column::texts({"x", "x", "y", "y", "z", "z"})),
                                     snap("rate", "continuous", Column::floats({0.5, 0.1, 0.9, 0.3, 0.7, 0.2}))}};
  const FigurePair p = generate_result_plot(d, PT::MANOVA_PARALLEL, 600, 400);
  EXPECT_EQ(p.kind, PT::MANOVA_PARALLEL);
  // The continuous variables are the dimensions; the text factor is the colouring group.
  const auto& dims = p.figure["data"][0]["dimensions"];
  // An ASSERT, because the lines below index the first two entries.
  ASSERT_EQ(dims.size(), 2u) << p.figure.dump();
  EXPECT_EQ(dims[0]["label"], "yield");
  EXPECT_EQ(dims[1]["label"], "rate");
  // Without any grouping variable there is nothing to group by.
  d.v2->members.erase(d.v2->members.begin());
  // With soil erased, yield and rate remain. There are still two continuous outcomes, so the
  // refusal can only concern the missing group.
  try {
    (void)generate_result_plot(d, PT::MANOVA_RADAR, 600, 400);
    ADD_FAILURE();
  } catch (const std::invalid_argument& e) {
    EXPECT_EQ(std::string(e.what()), "'Radar Chart' needs a grouping variable, which this result does not have.");
  }
}

// The many-factor design holds one outcome: its outcome-comparing kinds are refused before drawing,
// and kept out of what a result of that shape offers.
TEST(ResultFigure, OutcomeComparingKindsNeedTwoContinuousOutcomes) {
  // Builds a snapshot that takes over the given column, so each call passes its own data.
  const auto snap = [](std::string name, std::string type, Column c) {
    return VarSnapshot{std::move(name), std::move(type), std::make_shared<const Column>(std::move(c)), std::nullopt};
  };
  ResultFigureData d;
  // Yield is the one continuous variable here, as soil and site are text. That makes the outcome
  // count 1, the n expected in the message below.
  d.v1 = ResultFigureData::SlotData{false, {snap("yield", "continuous", Column::floats({1, 2, 3, 4, 5, 6}))}};
  d.v2 = ResultFigureData::SlotData{true,
                                    {snap("soil", "categorical", Column::texts({"x", "x", "y", "y", "z", "z"})),
                                     snap("site", "categorical", Column::texts({"n", "s", "n", "s", "n", "s"}))}};
  for (const char* kind : {PT::MANOVA_RADAR, PT::MANOVA_PARALLEL, PT::MANOVA_SPLOM}) {
    SCOPED_TRACE(kind);
    // The query and the drawing have to agree: a kind reported as not applicable must also be
    // refused when it is asked for directly.
    EXPECT_FALSE(result_plot_kind_applies(d, kind));
    try {
      (void)generate_result_plot(d, kind, 600, 400);
      ADD_FAILURE() << "a one-outcome result drew " << kind;
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()), tr("msg_plot_needs_outcomes", {{"plot_type", kind}, {"n", 1}}));
      // Both sides of the comparison above come from the same message template, so it would hold
      // even if the template left out the name. This line checks that the quoted kind really
      // appears in the text.
      EXPECT_NE(std::string(e.what()).find("'" + std::string(kind) + "'"), std::string::npos) << e.what();
    }
  }
  // A kind that does not compare outcomes still applies, although no group statistics are set in
  // d.
  EXPECT_TRUE(result_plot_kind_applies(d, PT::MULTI_MEAN_BAR_GROUP));
  // A second continuous outcome makes them available, and they draw one axis per outcome.
  d.v2->members.push_back(snap("rate", "continuous", Column::floats({0.5, 0.1, 0.9, 0.3, 0.7, 0.2})));
  // Outcomes are counted across both slots: yield from the first and rate from the second make
  // two, which is enough for all three kinds.
  for (const char* kind : {PT::MANOVA_RADAR, PT::MANOVA_PARALLEL, PT::MANOVA_SPLOM})
    EXPECT_TRUE(result_plot_kind_applies(d, kind)) << kind;
  EXPECT_EQ(generate_result_plot(d, PT::MANOVA_SPLOM, 600, 400).figure["data"][0]["dimensions"].size(), 2u);
  EXPECT_EQ(generate_result_plot(d, PT::MANOVA_RADAR, 600, 400).kind, PT::MANOVA_RADAR);
  // The rule for the other kinds: unknown kinds and group kinds without a grouping side never apply.
  EXPECT_FALSE(result_plot_kind_applies(d, PT::DESC_BOX));
  EXPECT_FALSE(result_plot_kind_applies(d, PT::RAINCLOUD));
}

TEST(ResultFigure, TheRefusalOfAnOutcomeComparingKindIsTranslated) {
  // The language is shared state. It is saved first and set back as the last step, because other
  // tests compare English messages.
  const std::string saved = get_language();
  set_language("de");
  const auto snap = [](std::string name, std::string type, Column c) {
    return VarSnapshot{std::move(name), std::move(type), std::make_shared<const Column>(std::move(c)), std::nullopt};
  };
  ResultFigureData d;
  d.v1 = ResultFigureData::SlotData{false, {snap("yield", "continuous", Column::floats({1, 2, 3, 4}))}};
  // One text factor and the single outcome yield, so n is 1 again and the outcome rule is what
  // refuses the kind.
  d.v2 = ResultFigureData::SlotData{true, {snap("soil", "categorical", Column::texts({"x", "x", "y", "y"}))}};
  try {
    (void)generate_result_plot(d, PT::MANOVA_PARALLEL, 600, 400);
    ADD_FAILURE();
  } catch (const std::invalid_argument& e) {
    // tr_in names its language explicitly, so both texts can be built whatever language is set.
    // The second check rules out a German entry that merely repeats the English one, which the
    // first check would accept.
    EXPECT_EQ(std::string(e.what()),
              tr_in("de", "msg_plot_needs_outcomes", {{"plot_type", PT::MANOVA_PARALLEL}, {"n", 1}}));
    EXPECT_NE(std::string(e.what()),
              tr_in("en", "msg_plot_needs_outcomes", {{"plot_type", PT::MANOVA_PARALLEL}, {"n", 1}}));
  }
  set_language(saved);
}

// Puts forest data into a t test result and expects the predictor kinds to draw from it, with the
// outcome's name in the title.
TEST(ResultFigure, ThePredictorKindsDrawFromTheForestDataAndTheOutcomeName) {
  // Not const, because the next line replaces the forest data. The drawing reads the member at the
  // time of the call, so no new run is needed.
  SA t = run(SA::TEST_TTEST);
  // The inner braces mean different things: {"x"} becomes an array with one name, while {{"x",
  // 0.01}} becomes an object that maps x to its p value. Each listed predictor is looked up by
  // name there.
  t.forest_data = nlohmann::json::object({{"predictors", {"x"}}, {"pvalues", {{"x", 0.01}}}});
  for (const char* kind : {PT::PREDICTOR_FOREST, PT::PRED_IMP_BAR, PT::PRED_METHOD_HEAT}) {
    const FigurePair p = t.generate_plot_for_type(kind, 600, 360);
    EXPECT_EQ(p.kind, kind);
    // The outcome is the variable in the first slot, here extra, so the title has to contain a
    // dash followed by that name. std::get throws if the slot holds a list instead of a single
    // variable.
    EXPECT_NE(
        p.figure["layout"]["title"]["text"].get<std::string>().find(" \u2014 " + std::get<StatvarPtr>(*t.v1)->name),
        std::string::npos)
        << kind;
  }
}

// Guards the split of the kinds into those drawn from a result and those for a single variable.
// Adding a kind means updating the counts here.
TEST(ResultFigure, TheSixtyResultKinds) {
  const auto kinds = result_plot_kinds();
  EXPECT_EQ(kinds.size(), 60u);
  // The set drops repeats, so finding 60 entries in it as well as in the list proves that no kind
  // is listed twice.
  std::set<std::string> distinct(kinds.begin(), kinds.end());
  EXPECT_EQ(distinct.size(), 60u);
  for (const char* single : {PT::DESC_HIST, PT::DESC_AREA, PT::DESC_BOX, PT::DESC_VIOLIN, PT::DESC_ECDF, PT::DESC_STRIP,
                             PT::CATEG_BAR, PT::CATEG_PIE, PT::CATEG_TREEMAP, PT::CATEG_LOLLIPOP, PT::TIME_AREA,
                             PT::TIME_HIST, PT::TIME_LINE, PT::TIME_BOX_PERIOD, PT::LABEL_TOP_BAR})
    EXPECT_EQ(distinct.count(single), 0u) << single;
  // Together with the fifteen single-variable kinds they are the whole catalogue.
  std::set<std::string> catalogue;
  for (const auto& e : all_plot_types()) catalogue.insert(e.value);
  // With 60 result kinds, all found in the catalogue by the next line, 75 leaves exactly 15
  // others.
  EXPECT_EQ(catalogue.size(), 75u);
  for (const auto& k : distinct) EXPECT_TRUE(catalogue.count(k)) << k;
  EXPECT_EQ(distinct.count(PT::RAINCLOUD), 1u);
  EXPECT_EQ(distinct.count(PT::KAPLAN_MEIER), 1u);
  EXPECT_EQ(distinct.count(PT::PREDICTOR_FOREST), 1u);
  EXPECT_EQ(distinct.count(PT::DESC_HIST), 0u);
  // The kinds that fit a model belong to the result kinds as well.
  for (const char* model : {PT::GROUP_SCATTER, PT::ANCOVA_ADJ_MEANS, PT::ANCOVA_INTERACTION, PT::MULTI_REG_SCATTER,
                            PT::MLR_COEF_FOREST, PT::LOGREG_ROC, PT::MNREG_PRED_BAR})
    EXPECT_EQ(distinct.count(model), 1u) << model;
}

// ---- the model figures ----

TEST(ResultFigure, RegressionRunsDrawTheirPanelFigureAndEveryModelKind) {
  // Runs the three regressions on the same two predictors and checks the default panel figure of
  // each, then the other kinds of its family.
  PreferredPlots none({});
  const auto mpg = dataset_variable("mtcars", "mpg", "continuous");
  const auto am = dataset_variable("mtcars", "am", "binary");
  const auto gear = dataset_variable("mtcars", "gear", "categorical");
  const auto wt = dataset_variable("mtcars", "wt", "continuous");
  const auto hp = dataset_variable("mtcars", "hp", "continuous");
  struct Case {
    std::string_view test;
    StatvarPtr outcome;
    std::string fig_type;
    std::vector<std::string> kinds;  // switched kinds of the same family
  };
  // The outcome has to suit its model: mpg is continuous for the linear one, am has two categories
  // for the logistic one, and gear is categorical for the multinomial one.
  const Case cases[] = {
      {SA::TEST_MULTIPLELINEARREG,
       mpg,
       PT::MULTI_REG_SCATTER,
       {PT::MLR_COEF_FOREST, PT::MLR_ACTUAL_PRED, PT::MLR_RESIDUAL}},
      {SA::TEST_MULTIPLELOGREG,
       am,
       PT::MULTI_LOGREG_SCATTER,
       {PT::LOGREG_OR_FOREST, PT::LOGREG_PRED_DIST, PT::LOGREG_ROC}},
      {SA::TEST_MULTIPLEMULTINOMREG, gear, PT::MULTI_MULTI_LOGREG_SCATTER, {PT::MNREG_COEF_HEAT, PT::MNREG_PRED_BAR}},
  };
  for (const auto& c : cases) {
    SA a(c.outcome, StatvarList{wt, hp});
    ASSERT_EQ(a.run_specifc_test(c.test, 600, 0.6), true) << c.test << ": " << a.result_text;
    // Has to stop the test on failure, since the next line dereferences the optional.
    ASSERT_TRUE(a.fig_type) << c.test;
    EXPECT_EQ(*a.fig_type, c.fig_type) << c.test;
    // One panel per predictor: the outcome's name on both panels' y axes.
    EXPECT_TRUE(a.figure_document()->at("layout").contains("xaxis2")) << c.test;
    // The title is searched for the outcome's name instead of being compared whole, so one check
    // serves all three models.
    EXPECT_NE(figure_title(*a.figure_document()).find(c.outcome->name), std::string::npos) << c.test;
    // These are drawn from the finished run at the size of the stored figure; it is enough that
    // each has data and reports the kind asked for.
    for (const auto& kind : c.kinds) {
      const FigurePair p = a.generate_plot_for_type(kind, 600, 360);
      EXPECT_EQ(p.kind, kind);
      EXPECT_FALSE(p.figure.at("data").empty()) << kind;
    }
  }
}

// A logistic run checks separation once: its figure's model fit takes the analysis's verdict
// instead of solving the linear programs again.
TEST(ResultFigure, ALogisticRunSolvesItsSeparationCheckOnce) {
  PreferredPlots none({});
  const auto am = dataset_variable("mtcars", "am", "binary");
  const auto wt = dataset_variable("mtcars", "wt", "continuous");
  const auto hp = dataset_variable("mtcars", "hp", "continuous");
  // The counters keep growing over the life of the program, so the test compares a reading taken
  // before the run with one taken after it. An absolute number would depend on which tests ran
  // earlier.
  const stats::detail::SeparationWork before = stats::detail::separation_work();
  SA a(am, StatvarList{wt, hp});
  ASSERT_EQ(a.run_specifc_test(SA::TEST_MULTIPLELOGREG, 600, 0.6), true) << a.result_text;
  // Makes sure the figure with the model fit was really drawn. Without it, a single check would
  // prove nothing about the fit reusing the verdict.
  ASSERT_EQ(a.fig_type, std::optional<std::string>(PT::MULTI_LOGREG_SCATTER));
  const stats::detail::SeparationWork after = stats::detail::separation_work();
  // If the figure's fit repeated the check, the difference would be 2.
  EXPECT_EQ(after.checks, before.checks + 1);
  // Shows that the one check did solve linear programs and was not merely counted.
  EXPECT_GT(after.simplex_calls, before.simplex_calls);
}

TEST(ResultFigure, CovariateKindsReadGroupFromTheSecondSlotAndCovariateFromTheThird) {
  // Wraps a single variable as a slot that is not a list, which is what the false stands for.
  const auto one = [](StatvarPtr v) { return ResultFigureData::SlotData{false, {snapshot_of(*v)}}; };
  ResultFigureData d;
  d.v1 = one(dataset_variable("mtcars", "mpg", "continuous"));
  d.v2 = one(dataset_variable("mtcars", "cyl", "categorical"));
  d.v3 = one(dataset_variable("mtcars", "wt", "continuous"));
  const FigurePair g = generate_result_plot(d, PT::GROUP_SCATTER, 600, 400);
  EXPECT_EQ(g.kind, PT::GROUP_SCATTER);
  EXPECT_EQ(figure_title(g.figure), "Scatter Plot: mpg vs wt by cyl");
  EXPECT_EQ(g.figure["data"].size(), 6u);  // points and line of each of the three groups
  const FigurePair m = generate_result_plot(d, PT::ANCOVA_ADJ_MEANS, 600, 400);
  // The adjusted means of all groups share one bar trace, unlike the scatter above with its
  // separate traces per group.
  EXPECT_EQ(trace_types(m.figure), (std::multiset<std::string>{"bar"}));
  EXPECT_EQ(m.figure["layout"]["xaxis"]["title"]["text"], "cyl");
  const FigurePair i = generate_result_plot(d, PT::ANCOVA_INTERACTION, 600, 400);
  // The axis tells the two kinds apart: this one runs along the covariate wt, the adjusted means
  // along the group cyl.
  EXPECT_EQ(i.figure["layout"]["xaxis"]["title"]["text"], "wt");
  // Without the covariate the inputs are missing, as before.
  d.v3.reset();
  // The outcome and the group are still in place, so the message has to name the third variable as
  // the missing one.
  try {
    (void)generate_result_plot(d, PT::ANCOVA_ADJ_MEANS, 600, 400);
    ADD_FAILURE();
  } catch (const std::invalid_argument& e) {
    EXPECT_EQ(std::string(e.what()),
              "'Adjusted Means Bar' needs a single third variable, which this result does not have.");
  }
}

// ---- the preferred kind ----

TEST(PreferredFigure, ReplacesTheDefaultAfterASuccessfulRun) {
  // Both preferences differ from the default of their test, mean bar for the ANOVA and box plot
  // for Friedman, so seeing them proves the replacement.
  PreferredPlots prefs({{std::string(SA::TEST_ANOVA), PT::MULTI_BOX}, {std::string(SA::TEST_FRIEDMAN), PT::MEAN_LINE}});
  // Created before the run so that it receives the line the run writes.
  LogCapture log;
  const SA anova = run(SA::TEST_ANOVA);
  EXPECT_EQ(anova.fig_type, PT::MULTI_BOX);
  EXPECT_EQ(trace_types(*anova.figure_document()), (std::multiset<std::string>{"box", "box", "box"}));
  // The preferred figure takes the size of the run, 600 x 0.6 = 360, just as the default one
  // would.
  EXPECT_EQ(anova.figure_document()->at("layout").at("height"), 360);
  EXPECT_NE(log.text().find("- statanalysis - INFO - _apply_preferred_plot: applied 'Multi-Boxplot' for test "
                            "'ANOVA (Analysis of Variance)'"),
            std::string::npos)
      << log.text();
  const SA friedman = run(SA::TEST_FRIEDMAN);
  EXPECT_EQ(friedman.fig_type, PT::MEAN_LINE);
  // Only the figure changes.
  EXPECT_EQ(anova.success, true);
  EXPECT_EQ(anova.test, std::string(SA::TEST_ANOVA));
  // Another test keeps its default.
  EXPECT_EQ(run(SA::TEST_TTEST).fig_type, PT::MEAN_BAR);
}

TEST(PreferredFigure, AppliesToTheAutomaticChoiceToo) {
  PreferredPlots prefs({{std::string(SA::TEST_PEARSONCORRELATION), PT::SCATTER_RESIDUAL}});
  const auto mpg = dataset_variable("mtcars", "mpg", "continuous");
  const auto wt = dataset_variable("mtcars", "wt", "continuous");
  // The preference is stored under the Pearson test. Marking both variables as normal leads
  // compile to that test; with another one chosen, the preference would not apply and the check of
  // fig_type would fail.
  mpg->record_descriptive("normal_distribution", true);
  wt->record_descriptive("normal_distribution", true);
  SA a(mpg, wt);
  ASSERT_TRUE(a.compile(500, 0.6));
  EXPECT_EQ(a.fig_type, PT::SCATTER_RESIDUAL);
  EXPECT_EQ(a.figure_document()->at("layout").at("width"), 500);
  // The height again follows from the call: 500 x 0.6 = 300.
  EXPECT_EQ(a.figure_document()->at("layout").at("height"), 300);
}

TEST(PreferredFigure, APreferenceThatCannotBeDrawnKeepsTheDefaultQuietly) {
  // Each preference fails for a different reason: the first is a single-variable kind, the second
  // needs survival estimates that a rank test does not give, and the third needs group statistics
  // that a contingency table does not have.
  PreferredPlots prefs({{std::string(SA::TEST_TTEST), PT::DESC_BOX},
                        {std::string(SA::TEST_MANNWHITNEYUTEST), PT::KAPLAN_MEIER},
                        {std::string(SA::TEST_CHISQUARE), PT::MEAN_BAR}});
  LogCapture log;
  for (std::string_view test : {SA::TEST_TTEST, SA::TEST_MANNWHITNEYUTEST, SA::TEST_CHISQUARE}) {
    const SA a = run(test);
    // An unusable preference must not harm the run: the default figure is there, the run counts as
    // successful and its text is filled.
    EXPECT_EQ(a.fig_type, case_of(test).fig_type) << test;
    EXPECT_EQ(a.success, true);
    EXPECT_FALSE(a.result_text.empty());
  }
  // Logged at debug level only: nothing reaches the log at its level.
  EXPECT_EQ(log.text().find("_apply_preferred_plot"), std::string::npos) << log.text();
}

// The settings may name any of the MANOVA kinds; a many-factor result has one outcome, so only the
// levels figure suits it. Before, the scatter-matrix preference replaced it with a 1 x 1 panel.
TEST(PreferredFigure, OutcomeComparingKindsAreNotAppliedToAOneOutcomeResult) {
  const Table& wb = test_data::dataset("warpbreaks");
  const auto breaks = variable("breaks", "continuous", *wb.find("breaks"));
  const auto wool = variable("wool", "categorical", *wb.find("wool"));
  const auto tension = variable("tension", "categorical", *wb.find("tension"));
  for (const char* kind : {PT::MANOVA_RADAR, PT::MANOVA_PARALLEL, PT::MANOVA_SPLOM}) {
    SCOPED_TRACE(kind);
    // Declared inside the loop, so each kind is the only preference during its round and is
    // withdrawn before the next one is set.
    PreferredPlots prefs({{std::string(SA::TEST_MANOVA), kind}});
    SA a(breaks, StatvarList{wool, tension});
    ASSERT_EQ(a.run_specifc_test(SA::TEST_MANOVA, 600, 0.6), true) << a.result_text;
    // The levels figure is the default for this test and remains in place, with its bars in a
    // single trace.
    EXPECT_EQ(a.fig_type, PT::MULTI_MEAN_BAR_GROUP);
    EXPECT_EQ(trace_types(*a.figure_document()), (std::multiset<std::string>{"bar"}));
    // The same rule can be asked directly on the data of the finished run, which ties the kept
    // default to the kind not being applicable.
    EXPECT_FALSE(result_plot_kind_applies(result_figure_data(a), kind));
  }
  // The counterpart to the loop: with the levels figure as the preference, the same design accepts
  // it.
  PreferredPlots prefs({{std::string(SA::TEST_MANOVA), PT::MULTI_MEAN_BAR_GROUP}});
  SA a(breaks, StatvarList{wool, tension});
  ASSERT_EQ(a.run_specifc_test(SA::TEST_MANOVA, 600, 0.6), true);
  EXPECT_TRUE(result_plot_kind_applies(result_figure_data(a), PT::MULTI_MEAN_BAR_GROUP));
}

TEST(PreferredFigure, APreferenceEqualToTheDefaultDoesNotRebuild) {
  PreferredPlots prefs({{std::string(SA::TEST_KRUSKALWALLIS), PT::MULTI_BOX}});
  LogCapture log;
  const SA a = run(SA::TEST_KRUSKALWALLIS);
  EXPECT_EQ(a.fig_type, PT::MULTI_BOX);
  // A replaced default is logged under this name, so its absence shows that nothing was replaced.
  // The kind alone could not tell, as it is the same either way.
  EXPECT_EQ(log.text().find("_apply_preferred_plot"), std::string::npos) << log.text();
}

namespace {

// The real test functions with a figure builder that records every kind it is asked for and
// fails on one kind (as a builder does on data it cannot draw), else draws as the real one.
std::shared_ptr<const TestFunctions> recording_builder(std::vector<std::string>& drawn, std::string_view failing) {
  // A copy of the standard functions, so swapping the figure builder leaves the shared set as it
  // was.
  auto f = std::make_shared<TestFunctions>(*TestFunctions::standard());
  // drawn is captured by reference and must outlive the analysis that holds these functions.
  // failing is a view, so its text has to stay alive just as long.
  f->figure = [&drawn, failing](const ResultFigureData& d, std::string_view kind, int w, int h) {
    // Recorded before the failure check, so a kind that throws is listed too.
    drawn.emplace_back(kind);
    if (kind == failing) throw std::invalid_argument("cannot draw this");
    return generate_result_plot(d, kind, w, h);
  };
  return f;
}

}  // namespace

TEST(PreferredFigure, ARunDrawsOneFigure) {
  // Pairs a preference with the exact sequence of kinds that the run may ask the builder for.
  struct Case {
    std::string preferred;
    std::vector<std::string> drawn;  // the kinds asked of the builder, in order; the last is kept
  };
  // The ANOVA's default kind is the mean bar.
  const std::vector<Case> cases = {
      {"", {PT::MEAN_BAR}},
      {PT::MULTI_BOX, {PT::MULTI_BOX}},
      {PT::MEAN_BAR, {PT::MEAN_BAR}},
      // A kind the result cannot have is not tried.
      {PT::KAPLAN_MEIER, {PT::MEAN_BAR}},
      // A kind that fails on the data leaves the default to be drawn.
      {PT::MULTI_VIOLIN, {PT::MULTI_VIOLIN, PT::MEAN_BAR}},
  };
  // In the last case the violin is asked for and throws, then the mean bar is drawn, so the list
  // has two entries and fig_type is its last one. In the other cases a single request is expected.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.preferred);
    PreferredPlots prefs(std::map<std::string, std::string>{{std::string(SA::TEST_ANOVA), c.preferred}});
    // Declared before the analysis, so it is destroyed after the functions that refer to it.
    std::vector<std::string> drawn;
    SA a = case_of(SA::TEST_ANOVA).make();
    // Has to come before the run, because the figure is drawn as part of it.
    a.set_test_functions(recording_builder(drawn, PT::MULTI_VIOLIN));
    ASSERT_EQ(a.run_specifc_test(SA::TEST_ANOVA, 600, 0.6), true) << a.result_text;
    EXPECT_EQ(drawn, c.drawn);
    EXPECT_EQ(a.fig_type, c.drawn.back());
    // The comparison figure is drawn with generate_result_plot directly, past the recording
    // builder, so it adds nothing to the list.
    EXPECT_EQ(trace_types(*a.figure_document()),
              trace_types(generate_result_plot(result_figure_data(a), c.drawn.back(), 600, 360).figure));
  }
  // The automatic choice draws its preferred kind alone as well.
  PreferredPlots prefs({{std::string(SA::TEST_PEARSONCORRELATION), PT::SCATTER_RESIDUAL}});
  const auto mpg = dataset_variable("mtcars", "mpg", "continuous");
  const auto wt = dataset_variable("mtcars", "wt", "continuous");
  mpg->record_descriptive("normal_distribution", true);
  wt->record_descriptive("normal_distribution", true);
  std::vector<std::string> drawn;
  SA a(mpg, wt);
  // No kind asked for here has an empty name, so the builder records without failing.
  a.set_test_functions(recording_builder(drawn, ""));
  ASSERT_TRUE(a.compile(500, 0.6));
  // Exactly one entry: the default scatter with its line is not drawn first and then thrown away.
  EXPECT_EQ(drawn, std::vector<std::string>{PT::SCATTER_RESIDUAL});
  EXPECT_EQ(a.fig_type, PT::SCATTER_RESIDUAL);
}

TEST(PreferredFigure, AFailedRunKeepsNoFigure) {
  // The preference is there to show that it is not applied either once the run has failed.
  PreferredPlots prefs({{std::string(SA::TEST_TTEST), PT::MULTI_BOX}});
  LogCapture log;
  // One value per group: the t test reports that it cannot compute.
  SA a(variable("y", "continuous", Column::floats({1.0, 2.0})), variable("g", "binary", Column::texts({"a", "b"})));
  // The failure comes back as false, and both the figure and its kind stay unset, so neither can
  // be read as belonging to a result.
  EXPECT_EQ(a.run_specifc_test(SA::TEST_TTEST, 600, 0.6), false);
  EXPECT_EQ(a.success, false);
  EXPECT_FALSE(a.figure.has_value());
  EXPECT_FALSE(a.fig_type.has_value());
  EXPECT_EQ(log.text().find("_apply_preferred_plot"), std::string::npos);
  // A run that raised keeps none either.
  SA b(variable("y", "continuous", Column::floats({1.0, 2.0})));
  // A t test needs a grouping variable and b has none. The error ends inside the run and is
  // reported as false instead of reaching the caller.
  EXPECT_EQ(b.run_specifc_test(SA::TEST_TTEST, 600, 0.6), false);
  EXPECT_FALSE(b.figure.has_value());
}
