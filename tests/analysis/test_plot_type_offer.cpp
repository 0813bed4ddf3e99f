#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../test_data.h"
#include "analysis/parse_dataframe.h"
#include "analysis/plot_type_offer.h"
#include "analysis/settings_vocabulary.h"
#include "analysis/stat_analysis.h"
#include "analysis/statvar.h"
#include "analysis/test_spec.h"
#include "analysis_test_support.h"
#include "core/global_settings.h"
#include "core/table.h"
#include "core/value.h"
#include "figures/figure.h"
#include "figures/plot_types.h"

namespace tvx {
namespace {

using Kinds = std::vector<std::string>;
using P = PlotTypes;

PlotTypeHolder result_holder(std::string test, bool v2) {
  PlotTypeHolder h;
  h.can_redraw = true;
  h.test = std::move(test);
  h.has_second_variable = v2;
  return h;
}

const Kinds kMeanFew{P::MEAN_BAR, P::MEAN_LINE, P::MEAN_ERROR_BARS};

struct TestCase {
  const char* test;
  std::size_t with_v2;  // how many kinds with a second variable
  const char* first;    // the first kind offered
  Kinds without_v2;     // empty with `same` false: none
  bool same = false;    // without a second variable the list stays whole
};

TEST(PlotTypeOffer, EveryTestOffersItsListAndDropsGroupKindsWithoutASecondVariable) {
  const std::vector<TestCase> cases = {
      {"Chi-Squared Test", 5, P::STACK_BAR_PERCENT, {}, true},
      {"T-Test", 6, P::MEAN_BAR, kMeanFew},
      {"Paired T-Test Analysis", 7, P::MEAN_BAR, kMeanFew},
      {"Wilcoxon Signed-Rank Test", 6, P::MULTI_BOX, {}},
      {"Repeated Measures ANOVA", 7, P::MEAN_BAR, kMeanFew},
      {"ANOVA (Analysis of Variance)", 8, P::MEAN_BAR, kMeanFew},
      {"Mann-Whitney U Test", 7, P::MULTI_BOX, {}},
      {"Kruskal-Wallis H Test", 7, P::MULTI_BOX, {}},
      {"Friedman Test Analysis", 7, P::MULTI_BOX, {}},
      {"Two-Way ANOVA (Analysis of Variance)", 3, P::GROUP_BAR_MEANS, {}, true},
      {"Scheirer-Ray-Hare Test", 3, P::GROUP_BAR_MEANS, {}, true},
      {"ANCOVA (Analysis of Covariance)", 3, P::GROUP_SCATTER, {}, true},
      {"MANOVA (Multivariate Analysis of Variance)", 4, P::MULTI_MEAN_BAR_GROUP, {}, true},
      {"Pearson Correlation Test", 5, P::SCATTER_LINE, {}, true},
      {"Spearman Correlation Test", 5, P::SCATTER_LINE, {}, true},
      {"Partial Pearson Correlation Test", 5, P::SCATTER_LINE, {}, true},
      {"Partial Spearman Correlation Test", 5, P::SCATTER_LINE, {}, true},
      {"Simple Linear Regression", 5, P::SCATTER_LINE, {}, true},
      {"Theil-Sen Regression", 5, P::SCATTER_LINE, {}, true},
      {"Kaplan-Meier Analysis", 4, P::KAPLAN_MEIER, {}, true},
      {"ROC Curve Analysis", 3, P::ROC_CURVE, {}, true},
      {"Multiple Linear Regression", 4, P::MULTI_REG_SCATTER, {}, true},
      {"Multiple Logical Regression", 4, P::MULTI_LOGREG_SCATTER, {}, true},
      {"Multiple Multinomial Regression", 3, P::MULTI_MULTI_LOGREG_SCATTER, {}, true},
      {"AutoPrediction", 3, P::PREDICTOR_FOREST, {}, true},
      {"Normality Test (Shapiro-Wilk)", 4, P::QQ_PLOT, {P::QQ_PLOT, P::HIST_NORMAL}},
      {"Kendall's W (Coefficient of Concordance)", 2, P::RANK_CONCORD_LINES, {}, true},
      {"Cohen's Kappa (Pairwise Agreement)", 5, P::STACK_BAR_PERCENT, {}, true},
      {"Fleiss' Kappa (Multi-Rater Agreement)", 2, P::KAPPA_FOREST, {}, true},
      {"Percent Agreement (OPA/PPA/NPA)", 4, P::AGREEMENT_BARS, {}, true},
  };
  // One case per analysis row.
  ASSERT_EQ(cases.size(), test_specs().size());
  for (const TestSpec* spec : test_specs())
    EXPECT_EQ(std::count_if(cases.begin(), cases.end(), [&](const TestCase& c) { return c.test == spec->name; }), 1)
        << spec->name;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.test);
    const Kinds with = available_plot_types(result_holder(c.test, true));
    ASSERT_EQ(with.size(), c.with_v2);
    EXPECT_EQ(with.front(), c.first);
    for (const auto& kind : with) EXPECT_TRUE(is_plot_type(kind)) << kind;
    const Kinds without = available_plot_types(result_holder(c.test, false));
    EXPECT_EQ(without, c.same ? with : c.without_v2);
  }
  EXPECT_EQ(
      available_plot_types(result_holder("T-Test", true)),
      (Kinds{P::MEAN_BAR, P::MEAN_LINE, P::MEAN_ERROR_BARS, P::MEAN_BOX_JITTER, P::MEAN_VIOLIN_JITTER, P::RAINCLOUD}));
  EXPECT_EQ(available_plot_types(result_holder("Normality Test (Shapiro-Wilk)", true)),
            (Kinds{P::QQ_PLOT, P::HIST_NORMAL, P::MULTI_BOX, P::MULTI_DIST_PLOT}));
  EXPECT_EQ(available_plot_types(result_holder("Cohen's Kappa (Pairwise Agreement)", true)),
            available_plot_types(result_holder("Chi-Squared Test", true)));
}

TEST(PlotTypeOffer, GroupedPaneOffersTheKindsOfItsVariableType) {
  struct Case {
    const char* type;
    Kinds kinds;
  };
  const std::vector<Case> cases = {
      {"continuous",
       {P::MULTI_BOX, P::MULTI_VIOLIN, P::MULTI_HIST_PLOT, P::MULTI_DIST_PLOT, P::MULTI_STRIP, P::MULTI_ECDF,
        P::RAINCLOUD, P::MEAN_BOX_JITTER, P::MEAN_VIOLIN_JITTER}},
      {"categorical",
       {P::STACK_BAR_ABSOLUTE, P::STACK_BAR_PERCENT, P::GROUP_BAR_ABSOLUTE, P::CHISQ_HEATMAP, P::CHISQ_MOSAIC}},
      {"binary",
       {P::STACK_BAR_ABSOLUTE, P::STACK_BAR_PERCENT, P::GROUP_BAR_ABSOLUTE, P::CHISQ_HEATMAP, P::CHISQ_MOSAIC}},
      {"datetime", {P::TIME_AREA, P::TIME_HIST, P::TIME_LINE, P::TIME_BOX_PERIOD}},
      {"label", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    Statvar v;
    v.type = c.type;
    // The grouped rule goes by the variable's type, whatever kind is drawn now.
    EXPECT_EQ(available_plot_types(grouped_plot_type_holder(v, P::DESC_HIST)), c.kinds) << c.type;
  }
}

TEST(PlotTypeOffer, VariableFigureOffersTheListHoldingItsCurrentKind) {
  struct Case {
    const char* fig_type;
    Kinds kinds;
  };
  const Kinds cont{P::DESC_HIST, P::DESC_AREA, P::DESC_BOX, P::DESC_VIOLIN, P::DESC_ECDF, P::DESC_STRIP};
  const Kinds categ{P::CATEG_BAR, P::CATEG_PIE, P::CATEG_TREEMAP, P::CATEG_LOLLIPOP};
  const Kinds time{P::TIME_AREA, P::TIME_HIST, P::TIME_LINE, P::TIME_BOX_PERIOD};
  const std::vector<Case> cases = {
      {P::DESC_HIST, cont},
      {P::DESC_STRIP, cont},
      {P::CATEG_PIE, categ},
      {P::CATEG_LOLLIPOP, categ},
      {P::TIME_BOX_PERIOD, time},
      {P::LABEL_TOP_BAR, {}},
      {"", {}},
      {P::MULTI_BOX, {}},
  };
  for (const auto& c : cases) {
    Statvar v;
    v.set_figure(nullptr, c.fig_type);
    EXPECT_EQ(available_plot_types(plot_type_holder(v)), c.kinds) << c.fig_type;
  }
}

TEST(PlotTypeOffer, RulesApplyInOrder) {
  // A holder that cannot redraw is offered nothing, whatever it carries.
  PlotTypeHolder combined = result_holder("T-Test", true);
  combined.can_redraw = false;
  EXPECT_TRUE(available_plot_types(combined).empty());
  EXPECT_TRUE(available_plot_types(PlotTypeHolder{}).empty());
  // A known test wins over the grouped flag and the current kind.
  PlotTypeHolder h = result_holder("Kaplan-Meier Analysis", false);
  h.grouped_desc = true;
  h.variable_type = "continuous";
  h.fig_type = P::DESC_HIST;
  EXPECT_EQ(available_plot_types(h).front(), P::KAPLAN_MEIER);
  // An unknown test falls through to the current kind's list.
  PlotTypeHolder unknown = result_holder("No Such Test", true);
  unknown.fig_type = P::CATEG_BAR;
  EXPECT_EQ(available_plot_types(unknown).size(), 4u);
}

TEST(PlotTypeOffer, ResultHolderReadsTestSecondVariableAndKind) {
  StatAnalysis r{std::vector<Slot>{Slot(std::make_shared<Statvar>())}};
  r.v1 = r.statvars[0];  // as a run fills it: the grouping kinds need the pair
  r.test = "T-Test";
  r.fig_type = P::MEAN_BAR;
  r.group_statistics = std::vector<GroupStat>{};
  // Without a second variable even the means figures have no grouping side to name: none draws.
  EXPECT_EQ(available_plot_types(plot_type_holder(r)).size(), 0u);
  r.v2 = Slot(StatvarPtr{});  // a slot holding nothing counts as absent
  EXPECT_EQ(available_plot_types(plot_type_holder(r)).size(), 0u);
  r.v2 = Slot(std::make_shared<Statvar>());
  EXPECT_EQ(available_plot_types(plot_type_holder(r)).size(), 6u);
  r.v2 = Slot(StatvarList{});
  EXPECT_EQ(available_plot_types(plot_type_holder(r)).size(), 0u);
  // Without the groups' statistics the means figures are not offered, the others are.
  r.v2 = Slot(std::make_shared<Statvar>());
  r.group_statistics.reset();
  EXPECT_EQ(available_plot_types(plot_type_holder(r)),
            (Kinds{P::MEAN_BOX_JITTER, P::MEAN_VIOLIN_JITTER, P::RAINCLOUD}));
  // The paired test's result, the same in every other way, is offered the spaghetti plot too.
  r.test = "Paired T-Test Analysis";
  EXPECT_EQ(available_plot_types(plot_type_holder(r)),
            (Kinds{P::MEAN_BOX_JITTER, P::MEAN_VIOLIN_JITTER, P::RAINCLOUD, P::MEAN_SPAGHETTI}));
}

// Each kind offered for a variable's own figure is one the variable draws.
TEST(PlotTypeOffer, OfferedVariableKindsAreDrawn) {
  Statvar v;
  v.name = "x";
  v.type = std::string(Statvar::TYPE_CONTINUOUS);
  std::vector<double> x;
  for (int i = 0; i < 40; ++i) x.push_back(std::sin(i * 0.7) * 10 + i * 0.1);
  v.set_data(std::make_shared<const Column>(Column::floats(x, std::vector<std::uint8_t>(x.size(), 0))));
  v.set_figure(v.figure(), P::DESC_HIST);
  for (const auto& kind : available_plot_types(plot_type_holder(v))) {
    const FigurePair f = v.generate_plot_for_type(kind, 600, 400);
    EXPECT_EQ(f.kind, kind);
    EXPECT_FALSE(f.figure["data"].empty()) << kind;
  }
}

// A variable of at most one valid value is drawn as the placeholder, whose kind is "Histogram"
// whatever the variable's type: a categorical column of one value was offered the six
// distribution kinds, and asking for any was refused. It is offered the kinds of its type that draw
// from one value, each drawn in its own kind, and nothing without a value.
TEST(PlotTypeOffer, AVariableOfOneValueIsOfferedOnlyTheKindsThatDrawIt) {
  struct Case {
    const char* type;
    Column data;
    Kinds offered;
  };
  const std::vector<std::uint8_t> one_of_three{0, 1, 1};
  const std::vector<Case> cases = {
      {"continuous",
       Column::floats({2.5, 0, 0}, one_of_three),
       {P::DESC_HIST, P::DESC_AREA, P::DESC_BOX, P::DESC_STRIP}},
      {"categorical",
       Column::texts({"x", "", ""}, one_of_three),
       {P::CATEG_BAR, P::CATEG_PIE, P::CATEG_TREEMAP, P::CATEG_LOLLIPOP}},
      {"binary",
       Column::texts({"x", "", ""}, one_of_three),
       {P::CATEG_BAR, P::CATEG_PIE, P::CATEG_TREEMAP, P::CATEG_LOLLIPOP}},
      {"datetime", Column::dates({19000, 0, 0}, one_of_three), {P::TIME_AREA, P::TIME_HIST, P::TIME_LINE}},
      {"continuous", Column::floats({0, 0, 0}, {1, 1, 1}), {}},
      {"categorical", Column::texts({"", "", ""}, {1, 1, 1}), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " of " + std::to_string(c.data.count_valid()));
    Statvar v;
    v.name = "x";
    v.type = c.type;
    v.set_data(std::make_shared<const Column>(c.data));
    v.draw_desc_plot(400, 0.6);
    ASSERT_EQ(v.fig_type(), std::optional<std::string>(P::DESC_HIST));  // the placeholder
    const Kinds offered = available_plot_types(plot_type_holder(v));
    EXPECT_EQ(offered, c.offered);
    for (const auto& kind : offered) {
      const FigurePair f = v.generate_plot_for_type(kind, 600, 400);
      EXPECT_EQ(f.kind, kind);
      EXPECT_FALSE(f.figure["data"].empty()) << kind;
    }
  }
}

// A many-factor MANOVA holds one outcome: radar, parallel coordinates and scatter matrix are refused
// for it whatever the data, so only the levels figure is offered (and the editor's Plot type tab,
// with one kind, is not shown). Two continuous outcomes are offered all four.
TEST(PlotTypeOffer, AOneOutcomeManovaIsOfferedOnlyTheKindItCanDraw) {
  const auto var = [](const char* data, const char* column, const char* type) {
    auto v = std::make_shared<Statvar>();
    v->name = column;
    v->type = type;
    v->set_data(std::make_shared<const Column>(test_data::col(data, column)));
    return v;
  };
  StatAnalysis one(var("warpbreaks", "breaks", "continuous"),
                   StatvarList{var("warpbreaks", "wool", "categorical"), var("warpbreaks", "tension", "categorical")});
  ASSERT_TRUE(one.run_specifc_test(StatAnalysis::TEST_MANOVA, 600, 0.6)) << one.result_text;
  EXPECT_EQ(available_plot_types(plot_type_holder(one)), Kinds{P::MULTI_MEAN_BAR_GROUP});
  for (const auto& kind : available_plot_types(plot_type_holder(one)))
    EXPECT_EQ(one.generate_plot_for_type(kind, 600, 400).kind, kind);

  // The same test over two continuous outcomes (as a project may hold it), its slots as a run
  // fills them.
  StatAnalysis two(StatvarList{var("mtcars", "mpg", "continuous"), var("mtcars", "hp", "continuous")},
                   var("mtcars", "cyl", "categorical"));
  two.test = std::string(StatAnalysis::TEST_MANOVA);
  two.v1 = two.statvars[0];
  two.v2 = two.statvars[1];
  // Its outcomes are a list, which the levels figure (of one outcome) cannot draw.
  EXPECT_EQ(available_plot_types(plot_type_holder(two)), (Kinds{P::MANOVA_RADAR, P::MANOVA_PARALLEL, P::MANOVA_SPLOM}));
  for (const auto& kind : available_plot_types(plot_type_holder(two)))
    EXPECT_EQ(two.generate_plot_for_type(kind, 600, 400).kind, kind);
}

// Sixty rows for every analysis: the survival and agreement table, with a continuous outcome with
// a group effect and two continuous predictors, and two- and three-level groups (also as
// conditions of 30 and 20 subjects).
std::vector<StatvarPtr> every_analysis_variables() {
  Table t = analysis_test::survival_agreement_table(60);
  std::vector<double> y, x, z;
  std::vector<std::int64_t> s2, s3;
  std::vector<std::string> g2, g3, f2;
  for (int i = 0; i < 60; ++i) {
    x.push_back(10 + 3 * std::sin(i * 1.7));
    z.push_back(5 + 2 * std::cos(i * 0.9));
    y.push_back(20 + 0.8 * x.back() - 0.5 * z.back() + (i % 2) * 1.5 + (i % 3) * 0.7 + std::sin(i * 2.3));
    g2.push_back(i % 2 ? "b" : "a");
    g3.push_back(i % 3 == 0 ? "p" : i % 3 == 1 ? "q" : "r");
    f2.push_back((i % 2 == 0) == (i % 5 < 3) ? "u" : "v");
    s2.push_back(i / 2 + 1);
    s3.push_back(i / 3 + 1);
  }
  t.add_column("y", Column::floats(y));
  t.add_column("x", Column::floats(x));
  t.add_column("z", Column::floats(z));
  t.add_column("g2", Column::texts(g2));
  t.add_column("g3", Column::texts(g3));
  t.add_column("f2", Column::texts(f2));
  t.add_column("s2", Column::ints(s2));
  t.add_column("s3", Column::ints(s3));
  auto vars = parse_dataframe(std::move(t)).variables;
  for (auto& v : vars) v->generate_descriptives();
  return vars;
}

// The preferred kinds of the settings left out for the duration of a test: each result is drawn
// in its own default kind.
class NoPreferredPlots {
 public:
  NoPreferredPlots() : saved_(GUISettings::default_plots()) {
    GUISettings::modify([](SettingsValues& v) { v.DEFAULT_PLOTS.clear(); });
  }
  ~NoPreferredPlots() {
    GUISettings::modify([&](SettingsValues& v) { v.DEFAULT_PLOTS = saved_; });
  }

 private:
  std::map<std::string, std::string> saved_;
};

struct AnalysisRunCase {
  std::string_view test;
  std::vector<Slot> slots;
  StatvarPtr subject = nullptr;
};

// One run of every analysis as a user runs it, over every_analysis_variables().
std::vector<AnalysisRunCase> every_analysis_runs(const std::vector<StatvarPtr>& vars) {
  const auto v = [&](const std::string& name) -> StatvarPtr {
    for (const auto& var : vars)
      if (var->name == name) return var;
    throw std::runtime_error("no variable " + name);
  };
  using SA = StatAnalysis;
  return {
      {SA::TEST_CHISQUARE, {v("g2"), v("f2")}},
      {SA::TEST_TTEST, {v("y"), v("g2")}},
      {SA::TEST_PAIREDTTEST, {v("y"), v("g2")}, v("s2")},
      {SA::TEST_WILCOXON, {v("y"), v("g2")}, v("s2")},
      {SA::TEST_REPEATEDANOVA, {v("y"), v("g3")}, v("s3")},
      {SA::TEST_ANOVA, {v("y"), v("g3")}},
      {SA::TEST_MANNWHITNEYUTEST, {v("y"), v("g2")}},
      {SA::TEST_KRUSKALWALLIS, {v("y"), v("g3")}},
      {SA::TEST_FRIEDMAN, {v("y"), v("g3")}, v("s3")},
      {SA::TEST_TWOAWAYANOVA, {v("y"), v("g2"), v("g3")}},
      {SA::TEST_SCHEIRERRAYHARE, {v("y"), v("g2"), v("g3")}},
      {SA::TEST_ANCOVA, {v("y"), v("g3"), v("x")}},
      {SA::TEST_MANOVA, {v("y"), StatvarList{v("g2"), v("g3")}}},
      {SA::TEST_PEARSONCORRELATION, {v("y"), v("x")}},
      {SA::TEST_SPEARMANCORRELATION, {v("y"), v("x")}},
      {SA::TEST_PARTIALPEARSON, {v("y"), v("x"), v("z")}},
      {SA::TEST_PARTIALSPEARMAN, {v("y"), v("x"), v("z")}},
      {SA::TEST_SIMPLELINEARREG, {v("y"), v("x")}},
      {SA::TEST_THEILSEN, {v("y"), v("x")}},
      {SA::TEST_KAPLANMEIER, {v("time"), v("event"), v("g2")}},
      {SA::TEST_ROCCURVE, {v("score"), v("class")}},
      {SA::TEST_MULTIPLELINEARREG, {v("y"), StatvarList{v("x"), v("z")}}},
      {SA::TEST_MULTIPLELOGREG, {v("g2"), StatvarList{v("x"), v("z")}}},
      {SA::TEST_MULTIPLEMULTINOMREG, {v("g3"), StatvarList{v("x"), v("z")}}},
      {SA::TEST_AUTOPREDICTORSELECTION, {v("y"), StatvarList{v("x"), v("z"), v("g3")}}},
      {SA::TEST_SHAPIROWILK, {v("y"), v("g3")}},
      {SA::TEST_KENDALLW, {v("g2"), StatvarList{v("m1"), v("m2"), v("m3")}}},
      {SA::TEST_COHENKAPPA, {v("r1"), v("r2")}},
      {SA::TEST_FLEISSKAPPA, {v("g2"), StatvarList{v("r1"), v("r2"), v("r3")}}},
      {SA::TEST_PERCENTAGREEMENT, {v("r1"), v("r2")}},
  };
}

// One run per analysis.
void expect_one_run_per_analysis(const std::vector<AnalysisRunCase>& runs) {
  ASSERT_EQ(runs.size(), test_specs().size());
  for (const TestSpec* spec : test_specs())
    EXPECT_EQ(std::count_if(runs.begin(), runs.end(), [&](const AnalysisRunCase& r) { return r.test == spec->name; }),
              1)
        << spec->name;
}

// Whether the result draws the kind from what it holds, with a figure of some data.
bool draws(const StatAnalysis& a, const std::string& kind, std::string& why) {
  try {
    const FigurePair f = a.generate_plot_for_type(kind, 600, 400);
    if (f.kind != kind) why = "drew " + f.kind;
    else if (f.figure["data"].empty()) why = "draws nothing";
    else return true;
  } catch (const std::exception& e) {
    why = e.what();
  }
  return false;
}

// Every analysis run as a user runs it: each kind the plot editor offers its result draws from
// what the result holds, and the kind the result is drawn in is among them (a Wilcoxon result was
// offered the means figures that need group statistics it never has, and not its box plot).
TEST(PlotTypeOffer, EveryAnalysisIsOfferedTheKindsItsResultDrawsAndItsOwn) {
  const NoPreferredPlots none;
  const auto vars = every_analysis_variables();
  const std::vector<AnalysisRunCase> runs = every_analysis_runs(vars);
  expect_one_run_per_analysis(runs);
  for (const auto& run : runs) {
    SCOPED_TRACE(std::string(run.test));
    StatAnalysis a(run.slots);
    ASSERT_TRUE(a.run_specifc_test(run.test, 600, 0.6, std::nullopt, run.subject).value_or(false)) << a.result_text;
    ASSERT_TRUE(a.fig_type);
    const Kinds offer = available_plot_types(plot_type_holder(a));
    EXPECT_NE(std::find(offer.begin(), offer.end(), *a.fig_type), offer.end())
        << "its own kind " << *a.fig_type << " is not offered";
    for (const auto& kind : offer) {
      std::string why;
      EXPECT_TRUE(draws(a, kind, why)) << "offers " << kind << ", which cannot be drawn: " << why;
    }
    // Every kind of the editor's list is one its results can be drawn in.
    const TestSpec* spec = test_spec(run.test);
    for (const char* kind : spec->editor_kinds) EXPECT_TRUE(test_draws_kind(run.test, kind)) << kind;
  }
}

// The settings dialog's row of each analysis, and what a settings file may name for it, are the
// kinds some result of it draws: each is drawn by the analysis's run (a MANOVA over two outcomes,
// as a project may hold it, draws the figures comparing outcomes), and each kind of its settings
// list that the row leaves out is drawn by none (a Wilcoxon row offered the means figures, which
// need the group statistics its results never hold, and every t-test row a box plot of one
// variable, which no result draws).
TEST(PlotTypeOffer, EverySettingsKindOfAnAnalysisIsDrawnByOneOfItsResults) {
  const NoPreferredPlots none;
  const auto vars = every_analysis_variables();
  const std::vector<AnalysisRunCase> runs = every_analysis_runs(vars);
  expect_one_run_per_analysis(runs);
  const SettingsVocabulary vocabulary = analysis_settings_vocabulary();
  for (const auto& run : runs) {
    SCOPED_TRACE(std::string(run.test));
    std::vector<std::unique_ptr<StatAnalysis>> results;
    results.push_back(std::make_unique<StatAnalysis>(run.slots));
    StatAnalysis& a = *results.back();
    ASSERT_TRUE(a.run_specifc_test(run.test, 600, 0.6, std::nullopt, run.subject).value_or(false)) << a.result_text;
    if (run.test == StatAnalysis::TEST_MANOVA) {
      const auto& y = std::get<StatvarPtr>(run.slots[0]);
      const auto x = std::find_if(vars.begin(), vars.end(), [](const StatvarPtr& p) { return p->name == "x"; });
      const auto g3 = std::find_if(vars.begin(), vars.end(), [](const StatvarPtr& p) { return p->name == "g3"; });
      auto two = std::make_unique<StatAnalysis>(std::vector<Slot>{StatvarList{y, *x}, *g3});
      two->test = std::string(run.test);
      two->v1 = two->statvars[0];
      two->v2 = two->statvars[1];
      results.push_back(std::move(two));
    }
    const std::vector<std::string> offered = settings_plot_kinds(run.test);
    ASSERT_FALSE(offered.empty());
    EXPECT_NE(std::find(offered.begin(), offered.end(), *a.fig_type), offered.end())
        << "the kind a run draws, " << *a.fig_type << ", is not offered";
    for (const auto& kind : offered) {
      EXPECT_TRUE(vocabulary.offers_plot_kind(run.test, kind)) << kind;
      std::string why;
      const bool drawn =
          std::any_of(results.begin(), results.end(), [&](const auto& r) { return draws(*r, kind, why); });
      EXPECT_TRUE(drawn) << "offers " << kind << ", which no result draws: " << why;
    }
    for (const char* kind : test_spec(run.test)->settings_kinds) {
      if (std::find(offered.begin(), offered.end(), kind) != offered.end()) continue;
      EXPECT_FALSE(vocabulary.offers_plot_kind(run.test, kind)) << kind;
      std::string why;
      for (const auto& r : results) EXPECT_FALSE(draws(*r, kind, why)) << "leaves out " << kind << ", which draws";
    }
  }
}

// The spaghetti plot joins each subject's values across conditions: it is offered, in the plot
// editor and the settings rows, only where the values pair by subject, and drawn for nothing else
// (a t test of two independent groups was joined value by value in row order, the larger group's
// surplus dropped and wrong means drawn).
TEST(PlotTypeOffer, TheSpaghettiPlotIsOfferedOnlyWhereValuesPairBySubject) {
  const NoPreferredPlots none;
  struct Offer {
    bool editor = false;
    bool settings = false;
    bool draws = false;
  };
  using SA = StatAnalysis;
  const std::map<std::string_view, Offer> pairing = {
      {SA::TEST_PAIREDTTEST, {true, true, true}},
      {SA::TEST_REPEATEDANOVA, {true, true, true}},
      // Their rows do not list it; their results still join subjects when asked by name.
      {SA::TEST_WILCOXON, {true, false, true}},
      {SA::TEST_FRIEDMAN, {false, false, true}},
  };
  const auto vars = every_analysis_variables();
  const std::vector<AnalysisRunCase> runs = every_analysis_runs(vars);
  expect_one_run_per_analysis(runs);
  const SettingsVocabulary vocabulary = analysis_settings_vocabulary();
  const std::string kind = P::MEAN_SPAGHETTI;
  const auto holds = [&](const std::vector<std::string>& kinds) {
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(std::string(run.test));
    const auto it = pairing.find(run.test);
    const Offer want = it == pairing.end() ? Offer{} : it->second;
    StatAnalysis a(run.slots);
    ASSERT_TRUE(a.run_specifc_test(run.test, 600, 0.6, std::nullopt, run.subject).value_or(false)) << a.result_text;
    EXPECT_EQ(holds(available_plot_types(plot_type_holder(a))), want.editor);
    EXPECT_EQ(holds(settings_plot_kinds(run.test)), want.settings);
    EXPECT_EQ(vocabulary.offers_plot_kind(run.test, kind), want.settings);
    EXPECT_EQ(test_draws_kind(run.test, kind), want.draws);
    std::string why;
    EXPECT_EQ(draws(a, kind, why), want.draws) << why;
    if (run.test == SA::TEST_TTEST || run.test == SA::TEST_MANNWHITNEYUTEST || run.test == SA::TEST_ANOVA) {
      EXPECT_EQ(why,
                "'Spaghetti Plot' joins each subject's values across conditions, but the values of this result do not "
                "pair by subject.");
    }
  }
}

// The kind a preference drew, where the test's list lacks it, is offered first: switching away
// from it keeps the way back.
TEST(PlotTypeOffer, AKindTheListLacksIsOfferedWhenTheResultIsDrawnInIt) {
  PlotTypeHolder h = result_holder("Friedman Test Analysis", true);
  h.fig_type = P::MEAN_LINE;
  const Kinds offer = available_plot_types(h);
  ASSERT_FALSE(offer.empty());
  EXPECT_EQ(offer.front(), P::MEAN_LINE);
  EXPECT_EQ(offer.size(), 8u);
  // Not when the result cannot have it, nor for a kind that is no result kind.
  h.refused_kinds = {P::MEAN_LINE};
  EXPECT_EQ(available_plot_types(h).front(), P::MULTI_BOX);
  h.refused_kinds.clear();
  h.fig_type = P::DESC_HIST;
  EXPECT_EQ(available_plot_types(h).front(), P::MULTI_BOX);
}

}  // namespace
}  // namespace tvx
