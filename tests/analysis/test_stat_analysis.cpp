/*
 * Drives StatAnalysis through runs by test name, the automatic choice of a test, the descriptions
 * of its variables and the assumption check, and pins the fields, messages and log lines that come
 * out. Most runs install fakes with set_test_functions before run_specifc_test or compile; the
 * fakes note their arguments in a shared Calls and return canned outcomes, so argument order and
 * the landing of outcome items can be checked without real statistics. Runs without fakes go
 * through the real analyses. The current language is state shared between tests, so a test that
 * switches it puts the former one back.
 */
#include <gtest/gtest.h>

#include <spdlog/sinks/ostream_sink.h>

#include <mutex>
#include <sstream>

#include "analysis/k_group_analyses.h"
#include "analysis/stat_analysis.h"
#include "analysis/two_sample_analyses.h"
#include "core/i18n.h"
#include "core/language.h"
#include "core/log.h"
#include "figures/plot_designer_means.h"

#include "analysis_test_support.h"
#include "statvar_saved_fields.h"

using namespace tvx;
using namespace tvx::analysis_test;
using SA = StatAnalysis;

namespace {

// N is recorded as given, not counted from the column: the eight-row columns used here still
// report 30 unless a caller passes another number. The assumption tests rely on that to set the
// sample size apart from the data.
StatvarPtr stat_analysis_var(std::string name, std::string type, Column data, std::optional<bool> normal = std::nullopt,
                             std::int64_t n = 30) {
  auto v = variable(std::move(name), std::move(type), std::move(data));
  v->record_descriptive("N", n);
  // Leaving the flag out is a third state, not the same as false. The automatic choice then treats
  // the variable as non-normal, while the assumption check doesn't list it as failing normality.
  if (normal) v->record_descriptive("normal_distribution", *normal);
  return v;
}

// Eight rows, like both grouping columns below, because values and groups are paired by row.
// Change the length of one and the others must follow.
Column values() { return Column::floats({1.0, 2.5, 3.0, 4.5, 2.0, 6.0, 7.5, 5.0}); }
Column groups() { return Column::texts({"a", "a", "a", "a", "b", "b", "b", "b"}); }
// The groups are not in contiguous blocks: the last two rows return to a and b, giving three a,
// three b and two c. Row 4 is a c, which the check of the post-hoc context reads back.
Column three_groups() { return Column::texts({"a", "a", "b", "b", "c", "c", "a", "b"}); }

// Records the names each fake test function was called with, in argument order.
struct Calls {
  // Each call overwrites the list, so a Calls shared by several runs shows only the latest one. An
  // empty list means that no fake was reached, which the tests of skipped pairs depend on.
  std::vector<std::string> names;
  // Written only by the paired fakes, the ones that receive the multiple-testing count; it stays
  // Missing after other calls.
  Value m = Missing{};
  // Written only by the partial correlation fakes, one name per control variable.
  std::vector<std::string> controls;
};

// Fills what the outcomes have in common and leaves the positional items to the caller. The length
// matters: a run refuses an outcome whose number of items differs from what its test expects.
AnalysisOutcome succeeded(std::size_t length) {
  AnalysisOutcome o(length);
  o.set_success(true);
  o.set_result_text("fake result");
  o.set_report_text("fake report");
  o.numbers.set("statistic", 1.5);
  return o;
}

// Canned statistics for two groups, whatever the data hold. An ANOVA run on three groups therefore
// still reports two entries, which shows that the list came from the outcome and was not
// recomputed.
std::vector<GroupStat> two_groups() {
  return {{"a", 4, 2.75, 1.5, 0.75, 0.36, 5.14}, {"b", 4, 5.1, 2.3, 1.1, 1.4, 8.8}};
}

// Fakes for every test function: each records its call and returns a successful outcome of its
// test's length, shaped as the test's own.
std::shared_ptr<TestFunctions> fakes(const std::shared_ptr<Calls>& calls) {
  // The lambdas below hold their own copy of the shared pointer to Calls, so the record stays
  // alive as long as any of the functions does, even if the test lets go of it.
  auto f = std::make_shared<TestFunctions>();
  // A factory: it returns a test function with its length and shape fixed by value. The shape
  // number selects which positional items are filled, since the outcome layouts differ between
  // test families.
  auto two = [calls](std::size_t length, int shape) {
    return [calls, length, shape](const Column&, const std::string& a, const Column&, const std::string& b) {
      // Names are stored in the order received, so {"g", "y"} proves that the grouping slot was
      // passed first.
      calls->names = {a, b};
      AnalysisOutcome o = succeeded(length);
      if (shape == 0) o[OUTCOME_VERDICT] = stats::Significance(Value(0.01));
      if (shape == 1) {  // chi-squared: a table of counts
        // The p-values differ from shape to shape (0.2 here, 0.01 and 0.03 for others), so a test
        // that reads one back also shows which fake produced it.
        o[OUTCOME_VERDICT] = stats::Significance(Value(0.2));
        Table t;
        t.add_column("x", Column::ints({2, 3}));
        t.add_column("y", Column::ints({4, 1}));
        // The row labels are a column of their own beside the table's two data columns, so the
        // run's contingency table still counts two columns.
        t.set_row_labels(std::make_shared<const Column>(Column::texts({"a", "b"})));
        o[CHI_SQUARED_CONTINGENCY] = t;
      }
      if (shape == 2) {  // t test: group statistics
        o[OUTCOME_VERDICT] = stats::Significance(Value(0.03));
        o[T_TEST_GROUP_STATISTICS] = two_groups();
      }
      if (shape == 3) {  // one-way families
        o[GROUPED_OUTCOME_STATISTICS] = two_groups();
        // The grouped families give their verdict as a plain bool instead of a Significance, so
        // code reading sig_p has to handle both alternatives.
        o[GROUPED_OUTCOME_VERDICT] = true;
        Table pairs;
        pairs.add_column("P-Value", Column::floats({0.01}));
        // The procedure travels as an attribute of the pairwise table and not as an outcome item;
        // the run copies it into posthoc_method.
        pairs.attrs()["posthoc_method"] = std::string("welch_sidak");
        o[GROUPED_OUTCOME_PAIRWISE] = pairs;
        o[GROUPED_OUTCOME_PAIRWISE_HEADING] = std::string("Pairwise:");
      }
      if (shape == 4) {  // Kruskal-Wallis
        // A verdict that is not significant, with an empty pairwise table: the run must still
        // succeed and draw its figure.
        o[OUTCOME_VERDICT] = false;
        o[KRUSKAL_WALLIS_PAIRWISE] = Table{};
        o[KRUSKAL_WALLIS_PAIRWISE_HEADING] = std::string("Dunn:");
      }
      return o;
    };
  };
  // Each length has to match what the run expects of that test, or the run fails before it copies
  // the items. Pearson, for instance, expects 4.
  f->chi_squared = two(CHI_SQUARED_OUTCOME_LENGTH, 1);
  f->t_test = two(T_TEST_OUTCOME_LENGTH, 2);
  f->mann_whitney = two(MANN_WHITNEY_OUTCOME_LENGTH, 0);
  f->anova = two(7, 3);
  f->kruskal_wallis = two(6, 4);
  f->pearson = two(4, 0);
  f->spearman = two(4, 0);
  auto paired = [calls](std::size_t length, bool groups) {
    return [calls, length, groups](const Column&, const std::string& a, const Column&, const std::string& b,
                                   const Value& m, const Column* s, const std::string* sn) {
      calls->names = {a, b, s ? *sn : "<none>"};
      calls->m = m;
      AnalysisOutcome o = succeeded(length);
      // The adjusted p-value comes first and the raw one last: 0.04 and 0.02. They differ so that
      // a test can tell that raw_p was carried over and not filled from p.
      o[OUTCOME_VERDICT] = stats::Significance(Value(0.04), 0.05, std::nullopt, Value(0.02));
      if (groups) o[T_TEST_GROUP_STATISTICS] = two_groups();
      return o;
    };
  };
  f->paired_t_test = paired(5, true);
  f->wilcoxon = paired(4, false);
  // Like the paired fakes it takes an optional subject, but no multiple-testing count, and it
  // answers with the seven items of the grouped layout. It leaves the pairwise items unset.
  auto repeated = [calls](const Column&, const std::string& a, const Column&, const std::string& b, const Column* s,
                          const std::string* sn) {
    calls->names = {a, b, s ? *sn : "<none>"};
    AnalysisOutcome o = succeeded(7);
    o[GROUPED_OUTCOME_STATISTICS] = two_groups();
    o[GROUPED_OUTCOME_VERDICT] = true;
    return o;
  };
  f->repeated_anova = repeated;
  f->friedman = repeated;
  auto partial = [calls](const Column&, const std::string& a, const Column&, const std::string& b,
                         const std::vector<const Column*>& cols, const std::vector<std::string>& names) {
    calls->names = {a, b};
    calls->controls = names;
    // Columns and names are parallel lists, so the fake itself checks that there is one name per
    // control column. A mismatch fails whichever test made the call.
    EXPECT_EQ(cols.size(), names.size());
    AnalysisOutcome o = succeeded(4);
    o[OUTCOME_VERDICT] = stats::Significance(Value(0.5));
    return o;
  };
  f->partial_pearson = partial;
  f->partial_spearman = partial;
  return f;
}

}  // namespace

// The constructor throws for an empty variable list, so later code can count on a first variable.
// The message is compared as well, since the exception type alone could come from elsewhere.
TEST(StatAnalysis, NeedsAtLeastOneVariable) {
  try {
    SA a{};
    FAIL() << "constructed without variables";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "At least one Statvar object is required.");
  }
}

TEST(StatAnalysis, ThirtyTestNamesInDeclarationOrder) {
  const std::vector<std::string> expected = {"Chi-Squared Test",
                                             "T-Test",
                                             "Mann-Whitney U Test",
                                             "ANOVA (Analysis of Variance)",
                                             "Kruskal-Wallis H Test",
                                             "Pearson Correlation Test",
                                             "Spearman Correlation Test",
                                             "Kaplan-Meier Analysis",
                                             "Wilcoxon Signed-Rank Test",
                                             "Paired T-Test Analysis",
                                             "MANOVA (Multivariate Analysis of Variance)",
                                             "Two-Way ANOVA (Analysis of Variance)",
                                             "Repeated Measures ANOVA",
                                             "ANCOVA (Analysis of Covariance)",
                                             "Friedman Test Analysis",
                                             "Partial Pearson Correlation Test",
                                             "Partial Spearman Correlation Test",
                                             "Simple Linear Regression",
                                             "Multiple Linear Regression",
                                             "Multiple Logical Regression",
                                             "Multiple Multinomial Regression",
                                             "AutoPrediction",
                                             "Scheirer-Ray-Hare Test",
                                             "Theil-Sen Regression",
                                             "ROC Curve Analysis",
                                             "Normality Test (Shapiro-Wilk)",
                                             "Kendall's W (Coefficient of Concordance)",
                                             "Cohen's Kappa (Pairwise Agreement)",
                                             "Fleiss' Kappa (Multi-Rater Agreement)",
                                             "Percent Agreement (OPA/PPA/NPA)"};
  // The names are compared as a list, so a moved entry fails as much as a renamed one.
  EXPECT_EQ(SA::TEST_EXPLANATION.keys(), expected);
  EXPECT_EQ(SA::TEST_TWOAWAYANOVA, "Two-Way ANOVA (Analysis of Variance)");
  EXPECT_EQ(SA::TEST_MULTIPLELOGREG, "Multiple Logical Regression");
  // Every name has an explanation of its own in the translation table.
  for (const auto& name : expected) {
    // The key is checked for null with ASSERT before it is passed to tr; the text that tr returns
    // must then differ from the key itself.
    const char* key = SA::TEST_EXPLANATION.key_of(name);
    ASSERT_NE(key, nullptr) << name;
    EXPECT_NE(tr(key), key) << name;
  }
}

TEST(StatAnalysis, ExplanationLookupFollowsTheLanguage) {
  const auto& e = SA::TEST_EXPLANATION;
  EXPECT_EQ(e["T-Test"], tr_in("en", "explain_ttest"));
  EXPECT_EQ(e["T-Test"].rfind("T-Test: This test compares the averages of two groups", 0), 0u);
  // The lookups treat an unknown name differently: the index operator gives the name back, get
  // with a default gives the default, and get without one gives nullopt.
  EXPECT_EQ(e["No Such Test"], "No Such Test");
  EXPECT_EQ(e.get("No Such Test", std::string("")), "");
  EXPECT_EQ(e.get("No Such Test"), std::nullopt);
  EXPECT_EQ(e.get("AutoPrediction", std::string("x")), tr_in("en", "explain_autoprediction"));
  EXPECT_TRUE(e.contains("Friedman Test Analysis"));
  // Names match in full: "Friedman" is only the start of "Friedman Test Analysis" and doesn't
  // count.
  EXPECT_FALSE(e.contains("Friedman"));
  const std::string before = get_language();
  set_language("de");
  const std::string german = e["T-Test"];
  // The former language is restored before the comparisons, because the last of them looks up the
  // same explanation again and needs the non-German text.
  set_language(before);
  EXPECT_EQ(german, tr_in("de", "explain_ttest"));
  EXPECT_NE(german, e["T-Test"]);
}

TEST(StatAnalysis, UnknownTestNameReturnsNone) {
  SA a(stat_analysis_var("y", "continuous", values()), stat_analysis_var("g", "binary", groups()));
  // A name that matches no test gives nullopt, as distinct from false for a test that was found
  // but failed. The match is case-sensitive, so "t-test" does not find "T-Test", and neither test
  // nor success is touched.
  EXPECT_EQ(a.run_specifc_test("t-test", 600, 0.6), std::nullopt);
  EXPECT_FALSE(a.test.has_value());
  EXPECT_FALSE(a.success.has_value());
}

TEST(StatAnalysis, ThirdSlotTestsRefuseTwoVariables) {
  const std::pair<std::string_view, std::string> cases[] = {
      {SA::TEST_ANCOVA, "ANCOVA requires a third variable (covariate)."},
      {SA::TEST_TWOAWAYANOVA, "Two-Way ANOVA requires a third variable (second factor)."},
      {SA::TEST_SCHEIRERRAYHARE, "Scheirer-Ray-Hare requires a third variable (second factor)."},
      {SA::TEST_PARTIALPEARSON, "Partial Pearson correlation requires a third variable (control variable)."},
      {SA::TEST_PARTIALSPEARMAN, "Partial Spearman correlation requires a third variable (control variable)."},
  };
  // Each of these tests is started with two variables only. The refusal comes before anything is
  // recorded, so test, success and v3 stay unset and only result_text tells what is missing.
  for (const auto& [test, message] : cases) {
    SA a(stat_analysis_var("y", "continuous", values()), stat_analysis_var("g", "binary", groups()));
    EXPECT_EQ(a.run_specifc_test(test, 600, 0.6), false) << test;
    EXPECT_EQ(a.result_text, "Analysis failed: " + message);
    EXPECT_FALSE(a.test.has_value());
    EXPECT_FALSE(a.success.has_value());
    EXPECT_FALSE(a.v3.has_value());
  }
}

// A survival analysis may run without its groups; given them, it records them like any slot, so
// the title, the report heading and a search by name find the grouping variable.
TEST(StatAnalysis, AGroupedSurvivalAnalysisRecordsItsGroupingVariable) {
  SA a(stat_analysis_var("time", "continuous", values()),
       stat_analysis_var("status", "binary", Column::ints({1, 0, 1, 1, 1, 0, 1, 1})),
       stat_analysis_var("sex", "binary", groups()));
  // No fakes are installed, so this is a real survival analysis over eight rows. The result text
  // is printed on failure because it carries the reason.
  ASSERT_EQ(a.run_specifc_test(SA::TEST_KAPLANMEIER, 600, 0.6), true) << a.result_text;
  ASSERT_TRUE(a.v3.has_value());
  EXPECT_EQ(a.describe_variables(), "time and status, sex");
  EXPECT_EQ(a.variable_names(), (std::vector<std::string>{"time", "status", "sex"}));
  SA plain(stat_analysis_var("time", "continuous", values()),
           stat_analysis_var("status", "binary", Column::ints({1, 0, 1, 1, 1, 0, 1, 1})));
  ASSERT_EQ(plain.run_specifc_test(SA::TEST_KAPLANMEIER, 600, 0.6), true) << plain.result_text;
  // Without a grouping variable the third slot stays unset instead of holding an empty entry, and
  // the description ends after the second name.
  EXPECT_FALSE(plain.v3.has_value());
  EXPECT_EQ(plain.describe_variables(), "time and status");
}

TEST(StatAnalysis, ThePredictorSearchIsRefusedWithItsCauseWhenItCannotRun) {
  // Eight times 1.0 gives the outcome a single class, so the search has nothing to tell apart. The
  // run returns false with that cause behind the usual "Analysis failed: " prefix.
  SA a(stat_analysis_var("y", "continuous", Column::floats(std::vector<double>(8, 1.0))),
       stat_analysis_var("c", "continuous", values()));
  EXPECT_EQ(a.run_specifc_test(SA::TEST_AUTOPREDICTORSELECTION, 600, 0.6), false);
  EXPECT_EQ(a.result_text, "Analysis failed: the outcome 'y' has only one class; a search needs at least two");
  EXPECT_FALSE(a.forest_data.has_value());
}

TEST(StatAnalysis, DispatchPassesTheGroupingSlotFirst) {
  struct Case {
    std::string_view test;
    std::vector<std::string> names;  // as the function received them
    std::string fig_type;
  };
  const Case cases[] = {
      {SA::TEST_CHISQUARE, {"y", "g"}, "Stack Bar - (%)"},
      {SA::TEST_TTEST, {"g", "y"}, "Means Bar"},
      {SA::TEST_MANNWHITNEYUTEST, {"g", "y"}, "Multi-Boxplot"},
      {SA::TEST_ANOVA, {"g", "y"}, "Means Bar"},
      {SA::TEST_KRUSKALWALLIS, {"g", "y"}, "Multi-Boxplot"},
      {SA::TEST_PEARSONCORRELATION, {"g", "y"}, "ScatterPlot + Trendline"},
      {SA::TEST_SPEARMANCORRELATION, {"g", "y"}, "ScatterPlot + Trendline"},
      {SA::TEST_PAIREDTTEST, {"g", "y", "<none>"}, "Means Line"},
      {SA::TEST_WILCOXON, {"g", "y", "<none>"}, "Multi-Boxplot"},
      {SA::TEST_REPEATEDANOVA, {"g", "y", "<none>"}, "Means Line"},
      {SA::TEST_FRIEDMAN, {"g", "y", "<none>"}, "Multi-Boxplot"},
  };
  for (const auto& c : cases) {
    // A new record for each case, so a function that was not called can't pass on the names left
    // by the case before.
    auto calls = std::make_shared<Calls>();
    // Numeric groups so that the scatter figure of the correlations has pairs to draw.
    SA a(stat_analysis_var("y", "continuous", values()),
         stat_analysis_var("g", "binary", Column::ints({0, 0, 0, 0, 1, 1, 1, 1})));
    a.set_test_functions(fakes(calls));
    EXPECT_EQ(a.run_specifc_test(c.test, 600, 0.6), true) << c.test << ": " << a.result_text;
    EXPECT_EQ(calls->names, c.names) << c.test;
    // The test name, success flag, texts and numbers must all come from the fake's outcome. The
    // figure kind does not: it is the default that belongs to the test.
    EXPECT_EQ(a.test, std::string(c.test));
    EXPECT_EQ(a.success, true);
    EXPECT_EQ(a.result_text, "fake result");
    EXPECT_EQ(a.report_text, "fake report");
    ASSERT_NE(a.numbers.find("statistic"), nullptr);
    EXPECT_EQ(a.fig_type, c.fig_type) << c.test;
    EXPECT_TRUE(a.figure.has_value());
  }
}

TEST(StatAnalysis, OutcomeItemsLandInTheirFields) {
  auto calls = std::make_shared<Calls>();
  SA chi(stat_analysis_var("y", "binary", groups()), stat_analysis_var("g", "binary", groups()));
  chi.set_test_functions(fakes(calls));
  ASSERT_EQ(chi.run_specifc_test(SA::TEST_CHISQUARE, 500, 0.6), true);
  ASSERT_TRUE(chi.contingency_table.has_value());
  EXPECT_EQ(chi.contingency_table->cols(), 2u);
  // sig_p is a variant. The pointer form of get_if gives null for the wrong alternative, so a
  // wrong type fails the assertion instead of throwing.
  const auto* sig = std::get_if<stats::Significance>(&chi.sig_p);
  ASSERT_NE(sig, nullptr);
  EXPECT_DOUBLE_EQ(*sig->p(), 0.2);
  // The figure is width x (width x aspect ratio, truncated).
  EXPECT_EQ(chi.figure_document()->at("layout").at("height"), 300);

  SA anova(stat_analysis_var("y", "continuous", values()), stat_analysis_var("g", "categorical", three_groups()));
  anova.set_test_functions(fakes(calls));
  ASSERT_EQ(anova.run_specifc_test(SA::TEST_ANOVA, 500, 0.6), true);
  // The ANOVA fake returned a bare true as its verdict, and the run keeps it as a bool without
  // wrapping it in a Significance.
  EXPECT_TRUE(std::holds_alternative<bool>(anova.sig_p));
  ASSERT_TRUE(anova.group_statistics.has_value());
  EXPECT_EQ(std::get<std::vector<GroupStat>>(*anova.group_statistics).size(), 2u);
  EXPECT_EQ(anova.pairwise_test, "Pairwise:");
  // The table's tag names the procedure; the context holds the roles of the run.
  EXPECT_EQ(anova.posthoc_method, "welch_sidak");
  ASSERT_TRUE(anova.posthoc_context.has_value());
  EXPECT_EQ(anova.posthoc_context->family, "independent");
  EXPECT_EQ(anova.posthoc_context->names.at("value_name"), "y");
  EXPECT_EQ(anova.posthoc_context->names.at("group_name"), "g");
  // Row 4 of three_groups is "c", so the context holds the grouping column and not the values,
  // which have a number in that row.
  EXPECT_EQ(anova.posthoc_context->columns.at("groups")->value(4), Value(std::string("c")));

  // Each of the four subjects appears once in the a rows (0 to 3) and once in the b rows (4 to 7),
  // as a paired design needs.
  auto subject = stat_analysis_var("id", "categorical", Column::ints({1, 2, 3, 4, 1, 2, 3, 4}));
  SA paired(stat_analysis_var("y", "continuous", values()), stat_analysis_var("g", "binary", groups()));
  paired.set_test_functions(fakes(calls));
  // The argument after the ratio is the multiple-testing count and the last one the subject
  // variable. The 3 must reach the function as a Value and also stay on the result as
  // multiple_test.
  ASSERT_EQ(paired.run_specifc_test(SA::TEST_PAIREDTTEST, 500, 0.6, 3, subject), true);
  EXPECT_EQ(calls->names, (std::vector<std::string>{"g", "y", "id"}));
  EXPECT_EQ(calls->m, Value(std::int64_t{3}));
  EXPECT_EQ(paired.multiple_test, 3);
  // The raw p-value of the fake, 0.02, and not its adjusted 0.04.
  EXPECT_DOUBLE_EQ(*std::get<stats::Significance>(paired.sig_p).raw_p(), 0.02);

  SA friedman(stat_analysis_var("y", "continuous", values()), stat_analysis_var("g", "binary", groups()));
  friedman.set_test_functions(fakes(calls));
  // nullopt fills the place of the multiple-testing count, which the Friedman function doesn't
  // take, so that the subject can follow it.
  ASSERT_EQ(friedman.run_specifc_test(SA::TEST_FRIEDMAN, 500, 0.6, std::nullopt, subject), true);
  EXPECT_EQ(friedman.posthoc_context->family, "repeated");
  // This compares the column pointers, so the context has to refer to the subject's own column and
  // not to an equal copy.
  EXPECT_EQ(friedman.posthoc_context->columns.at("subjects"), subject->data());
}

TEST(StatAnalysis, PartialCorrelationsTakeTheThirdSlotAsControls) {
  auto calls = std::make_shared<Calls>();
  const StatvarList controls = {stat_analysis_var("c1", "continuous", values()),
                                stat_analysis_var("c2", "continuous", values())};
  SA a(stat_analysis_var("y", "continuous", values()), stat_analysis_var("x", "continuous", values()), controls);
  a.set_test_functions(fakes(calls));
  ASSERT_EQ(a.run_specifc_test(SA::TEST_PARTIALSPEARMAN, 500, 0.6), true) << a.result_text;
  // The first two slots are swapped here as in the plain correlations: y and x go in, x and y
  // arrive. The controls are passed separately and keep their order.
  EXPECT_EQ(calls->names, (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(calls->controls, (std::vector<std::string>{"c1", "c2"}));
  // The separators show the structure: "and" between the first two slots, a comma with a space
  // before the third, and a bare comma between the members of one bundle.
  EXPECT_EQ(a.describe_variables(), "y and x, c1,c2");
  // One control variable is a list of one.
  SA b(stat_analysis_var("y", "continuous", values()), stat_analysis_var("x", "continuous", values()),
       stat_analysis_var("c", "continuous", values()));
  b.set_test_functions(fakes(calls));
  ASSERT_EQ(b.run_specifc_test(SA::TEST_PARTIALPEARSON, 500, 0.6), true);
  EXPECT_EQ(calls->controls, (std::vector<std::string>{"c"}));
}

TEST(StatAnalysis, FailedTestKeepsItsMessageAndDrawsNothing) {
  const auto y = stat_analysis_var("y", "continuous", Column::floats({1.0, 2.0}));
  const auto g = stat_analysis_var("g", "binary", Column::texts({"a", "b"}));
  SA a(y, g);
  // No fakes are installed, so the real t test judges one value per group. It reports failure
  // through its outcome and doesn't throw, which is why the message has no "Analysis failed: "
  // prefix.
  EXPECT_EQ(a.run_specifc_test(SA::TEST_TTEST, 600, 0.6), false);
  // The function's own verdict on one value per group, passed on unchanged.
  const AnalysisOutcome direct = t_test_analysis_with_ci(*g->data(), "g", *y->data(), "y");
  EXPECT_FALSE(direct.success());
  EXPECT_EQ(a.result_text, direct.result_text());
  // The test did run and gave a verdict, so test and success are recorded. That sets this case
  // apart from a run that throws in the test function, where both stay unset.
  EXPECT_EQ(a.test, "T-Test");
  EXPECT_EQ(a.success, false);
  EXPECT_FALSE(a.figure.has_value());
  EXPECT_FALSE(a.fig_type.has_value());
}

TEST(StatAnalysis, ErrorsOfARunBecomeAnalysisFailed) {
  auto calls = std::make_shared<Calls>();
  auto f = fakes(calls);
  // The explicit return type is needed because the body only throws; without it the lambda would
  // be deduced to return void and could not be assigned.
  f->mann_whitney = [](const Column&, const std::string&, const Column&, const std::string&) -> AnalysisOutcome {
    throw AnalysisInputError("The grouping variable needs exactly two values.");
  };
  // A successful ANOVA without group statistics cannot draw its figure: the error comes after
  // `test` was set, which ANOVA does before its post-hoc record and the t test only at the end.
  f->anova = [](const Column&, const std::string&, const Column&, const std::string&) {
    AnalysisOutcome o = succeeded(7);
    o[GROUPED_OUTCOME_VERDICT] = true;
    return o;
  };
  f->t_test = [](const Column&, const std::string&, const Column&, const std::string&) { return succeeded(5); };
  // Five items where Pearson expects four. The t test fake above may return five because its
  // failure is meant to come later, from the absent group statistics.
  f->pearson = [](const Column&, const std::string&, const Column&, const std::string&) { return succeeded(5); };
  const auto y = stat_analysis_var("y", "continuous", values());
  const auto g = stat_analysis_var("g", "binary", groups());

  SA mw(y, g);
  mw.set_test_functions(f);
  EXPECT_EQ(mw.run_specifc_test(SA::TEST_MANNWHITNEYUTEST, 600, 0.6), false);
  EXPECT_EQ(mw.result_text, "Analysis failed: The grouping variable needs exactly two values.");
  // The function threw before it gave an outcome, so there is neither a success flag nor a test
  // name to keep.
  EXPECT_FALSE(mw.success.has_value());
  EXPECT_FALSE(mw.test.has_value());

  SA anova(y, g);
  anova.set_test_functions(f);
  EXPECT_EQ(anova.run_specifc_test(SA::TEST_ANOVA, 600, 0.6), false);
  EXPECT_EQ(anova.result_text.rfind("Analysis failed: ", 0), 0u);
  EXPECT_EQ(anova.test, std::string(SA::TEST_ANOVA));
  // success tells how the statistics went, not the run: the ANOVA itself succeeded and the drawing
  // then failed. Callers must go by the return value to know whether the run is complete.
  EXPECT_EQ(anova.success, true);

  SA t(y, g);
  t.set_test_functions(f);
  EXPECT_EQ(t.run_specifc_test(SA::TEST_TTEST, 600, 0.6), false);
  // The failure is the same as the ANOVA's, but here it strikes before test is set, so the field
  // stays empty.
  EXPECT_FALSE(t.test.has_value());
  EXPECT_FALSE(t.figure.has_value());

  // A record of the wrong length is refused rather than read by position.
  SA p(y, g);
  p.set_test_functions(f);
  EXPECT_EQ(p.run_specifc_test(SA::TEST_PEARSONCORRELATION, 600, 0.6), false);
  EXPECT_EQ(p.result_text, "Analysis failed: Pearson Correlation Test returned 5 items instead of 4");

  // A two-slot test with one variable.
  SA one(y);
  EXPECT_EQ(one.run_specifc_test(SA::TEST_TTEST, 600, 0.6), false);
  // The absent second variable is reported by test name; the slot is checked before it is used.
  EXPECT_EQ(one.result_text, "Analysis failed: T-Test needs a second variable.");
}

TEST(StatAnalysis, RunLogsItsTestAndSlots) {
  LogCapture log;
  SA a(stat_analysis_var("y", "continuous", values()),
       StatvarList{stat_analysis_var("a", "binary", groups()), stat_analysis_var("b", "binary", groups())});
  // The name matches no test, yet the line is still logged, so a mistyped name can be found in the
  // log. A single variable is shown as a quoted name and a bundle as a bracketed list.
  a.run_specifc_test("nothing", 600, 0.6);
  EXPECT_NE(log.text().find("- statanalysis - INFO - StatAnalysis.run_specific_test: test='nothing' v1='y' v2=['a', "
                            "'b']"),
            std::string::npos)
      << log.text();
}

TEST(StatAnalysis, DescribesItsVariables) {
  SA a(stat_analysis_var("y", "continuous", values()));
  EXPECT_EQ(a.describe_variables(), "");  // no run yet: no slots
  // The slots are set by hand because the descriptions read v1, v2 and v3, which a run fills, and
  // not the variables given to the constructor.
  a.v1 = stat_analysis_var("y", "continuous", values());
  EXPECT_EQ(a.describe_variables(), "y");
  // The member b has an empty type, so the names and the types collected below differ in length:
  // four names but three types. The two lists must not be matched by position.
  a.v2 = StatvarList{stat_analysis_var("a", "binary", groups()), stat_analysis_var("b", "", groups())};
  EXPECT_EQ(a.describe_variables(), "y and a,b");
  a.v3 = stat_analysis_var("c", "categorical", groups());
  EXPECT_EQ(a.describe_variables(), "y and a,b, c");
  EXPECT_EQ(a.variable_names(), (std::vector<std::string>{"y", "a", "b", "c"}));
  // Members without a type are left out of the types.
  EXPECT_EQ(a.variable_types(), (std::vector<std::string>{"continuous", "binary", "categorical"}));
  // An empty bundle counts as no slot at all, and the next filled slot takes over its "and": "y
  // and c", not "y, c".
  a.v2 = StatvarList{};
  EXPECT_EQ(a.describe_variables(), "y and c");
  // An unset slot gives an empty list rather than an error, and a single variable a list of one,
  // so callers can loop over either without a special case.
  EXPECT_TRUE(SA::slot_names(std::nullopt).empty());
  EXPECT_EQ(SA::slot_names(Slot(stat_analysis_var("z", "label", groups()))), (std::vector<std::string>{"z"}));
}

// A result learns that the data of one of the variables it was computed on changed (bundle
// members and the subject included), once per variable; any other name leaves it as it was.
TEST(StatAnalysis, RecordsWhichOfItsVariablesChangedSinceItsRun) {
  const std::string before = get_language();
  set_language("en");
  SA a(stat_analysis_var("y", "continuous", values()),
       StatvarList{stat_analysis_var("a", "binary", groups()), stat_analysis_var("b", "binary", groups())});
  // The subject isn't among the constructor's variables, so it is set separately; input_names puts
  // it last.
  a.subject = stat_analysis_var("id", "continuous", values());
  // Nothing has been run, so the slots are still empty: input_names works from the constructor's
  // variables, unlike variable_names, which follows the slots.
  EXPECT_EQ(a.input_names(), (std::vector<std::string>{"y", "a", "b", "id"}));
  EXPECT_EQ(a.data_changed_note(), "");
  EXPECT_EQ(a.data_changed_mark(), "");
  // The return value says whether the mark changed something: false for a foreign name, true for
  // the first mark of an input and false again when the same one is repeated.
  EXPECT_FALSE(a.mark_data_changed("z"));
  EXPECT_TRUE(a.data_changed.empty());
  EXPECT_TRUE(a.mark_data_changed("b"));
  EXPECT_FALSE(a.mark_data_changed("b"));
  EXPECT_TRUE(a.mark_data_changed("id"));
  // The names stay in the order they were marked, and the repeated "b" is not added twice. Both
  // texts below list them in that order.
  EXPECT_EQ(a.data_changed, (std::vector<std::string>{"b", "id"}));
  EXPECT_EQ(a.data_changed_note(),
            "The data of b, id changed after this result was computed; it was not computed again.");
  EXPECT_EQ(a.data_changed_mark(), "data of b, id changed since");
  set_language("de");
  // The text is put together when it is asked for, so marks made under English come out in German
  // after the switch. Only the names are stored.
  EXPECT_EQ(a.data_changed_mark(), "Daten von b, id seither ge\u00e4ndert");
  // The checks above are EXPECT and not ASSERT, so a failed one still reaches this line and later
  // tests don't run in German.
  set_language(before);
}

// ---- automatic choice ----

namespace {
// The default column holds two distinct values, so a snapshot is not taken for a constant group
// unless a case passes its own data.
VarSnapshot snap(std::string name, std::string type, std::optional<bool> normal = std::nullopt,
                 Column data = Column::texts({"a", "b"})) {
  return {std::move(name), std::move(type), std::make_shared<const Column>(std::move(data)), normal};
}
}  // namespace

TEST(StatAnalysisChoice, EveryRowOfTheTable) {
  struct Case {
    VarSnapshot a, b;
    std::string test;
    // True when the first of the two variables takes the grouping role: (g, y) gives true and (y,
    // g) false for the T-Test. It is compared only where a test was chosen.
    bool grouping_first;
    std::string line;
  };
  // The second list marks missing rows: the third row is missing and its empty text must not
  // count. That leaves "a" as the only value; counting the empty text would make two and hide the
  // constant group.
  const auto single = Column::texts({"a", "a", "", "a"}, {0, 0, 1, 0});
  // The choice depends on the types, then on normality, where an unset flag counts as non-normal.
  // Correlations need both sides normal for Pearson. A constant binary group is skipped only
  // against a continuous variable: two constant binary columns still select chi-squared.
  const Case cases[] = {
      {snap("c", "categorical"), snap("b", "binary"), "Chi-Squared Test", true,
       "StatAnalysis.compile: selected Chi-Squared (categ/binary vs categ/binary)"},
      {snap("b", "binary", std::nullopt, single), snap("b2", "binary", std::nullopt, single), "Chi-Squared Test", true,
       "StatAnalysis.compile: selected Chi-Squared (categ/binary vs categ/binary)"},
      {snap("g", "binary", std::nullopt, single), snap("y", "continuous", true), "", true,
       "StatAnalysis.compile: v1='g' has only 1 unique value \u2014 skipping"},
      {snap("g", "binary"), snap("y", "continuous", true), "T-Test", true,
       "StatAnalysis.compile: selected T-Test (binary vs continuous, normal)"},
      {snap("g", "binary"), snap("y", "continuous", false), "Mann-Whitney U Test", true,
       "StatAnalysis.compile: selected Mann-Whitney U (binary vs continuous, non-normal)"},
      {snap("y", "continuous", true), snap("g", "binary", std::nullopt, single), "", false,
       "StatAnalysis.compile: v2='g' has only 1 unique value \u2014 skipping"},
      {snap("y", "continuous", true), snap("g", "binary"), "T-Test", false,
       "StatAnalysis.compile: selected T-Test (continuous vs binary, normal)"},
      {snap("y", "continuous"), snap("g", "binary"), "Mann-Whitney U Test", false,
       "StatAnalysis.compile: selected Mann-Whitney U (continuous vs binary, non-normal)"},
      {snap("g", "categorical"), snap("y", "continuous", true), "ANOVA (Analysis of Variance)", true,
       "StatAnalysis.compile: selected ANOVA (categorical vs continuous, normal)"},
      {snap("g", "categorical"), snap("y", "continuous", false), "Kruskal-Wallis H Test", true,
       "StatAnalysis.compile: selected Kruskal-Wallis (categorical vs continuous, non-normal)"},
      {snap("y", "continuous", true), snap("g", "categorical"), "ANOVA (Analysis of Variance)", false,
       "StatAnalysis.compile: selected ANOVA (continuous vs categorical, normal)"},
      {snap("y", "continuous", false), snap("g", "categorical"), "Kruskal-Wallis H Test", false,
       "StatAnalysis.compile: selected Kruskal-Wallis (continuous vs categorical, non-normal)"},
      {snap("x", "continuous", true), snap("y", "continuous", true), "Pearson Correlation Test", true,
       "StatAnalysis.compile: selected Pearson Correlation (both continuous, both normal)"},
      {snap("x", "continuous", true), snap("y", "continuous", false), "Spearman Correlation Test", true,
       "StatAnalysis.compile: selected Spearman Correlation (both continuous, non-normal)"},
      {snap("x", "continuous"), snap("y", "continuous", true), "Spearman Correlation Test", true,
       "StatAnalysis.compile: selected Spearman Correlation (both continuous, non-normal)"},
      {snap("c", "categorical"), snap("l", "label"), "", true,
       "StatAnalysis.compile: no test matched for v1.type='categorical' v2.type='label' \u2014 skipping"},
      {snap("d", "datetime"), snap("y", "continuous", true), "", true,
       "StatAnalysis.compile: no test matched for v1.type='datetime' v2.type='continuous' \u2014 skipping"},
      {snap("u", ""), snap("y", "continuous", true), "", true,
       "StatAnalysis.compile: no test matched for v1.type='' v2.type='continuous' \u2014 skipping"},
  };
  for (const auto& c : cases) {
    const auto choice = SA::choose_test(c.a, c.b);
    EXPECT_EQ(choice.test, c.test) << c.line;
    // The log line is compared in full, because each branch has its own wording; two branches that
    // choose the same test can only be told apart by it.
    EXPECT_EQ(choice.log_line, c.line);
    if (!c.test.empty()) {
      EXPECT_EQ(choice.grouping_first, c.grouping_first) << c.line;
    }
  }
}

TEST(StatAnalysisChoice, CompileRunsTheChosenTestWithTheGroupFirst) {
  struct Case {
    StatvarPtr a, b;
    std::string test;
    std::vector<std::string> names;
  };
  const auto bin = Column::ints({0, 0, 0, 0, 1, 1, 1, 1});
  // Whichever slot the group is in, the function gets {"g", "y"}. The pairs without a group follow
  // the order of a run by name: chi-squared keeps x before g, while Pearson passes the second
  // variable first.
  const Case cases[] = {
      {stat_analysis_var("g", "binary", bin),
       stat_analysis_var("y", "continuous", values(), true),
       "T-Test",
       {"g", "y"}},
      {stat_analysis_var("y", "continuous", values(), true),
       stat_analysis_var("g", "binary", bin),
       "T-Test",
       {"g", "y"}},
      {stat_analysis_var("y", "continuous", values(), false),
       stat_analysis_var("g", "binary", bin),
       "Mann-Whitney U Test",
       {"g", "y"}},
      {stat_analysis_var("g", "categorical", three_groups()),
       stat_analysis_var("y", "continuous", values(), false),
       "Kruskal-Wallis H Test",
       {"g", "y"}},
      {stat_analysis_var("y", "continuous", values(), true),
       stat_analysis_var("g", "categorical", three_groups()),
       "ANOVA (Analysis of Variance)",
       {"g", "y"}},
      {stat_analysis_var("x", "continuous", values(), true),
       stat_analysis_var("y", "continuous", values(), true),
       "Pearson Correlation Test",
       {"y", "x"}},
      {stat_analysis_var("x", "categorical", three_groups()),
       stat_analysis_var("g", "binary", bin),
       "Chi-Squared Test",
       {"x", "g"}},
  };
  for (const auto& c : cases) {
    // Fresh per case, so the names checked below can only come from this compile.
    auto calls = std::make_shared<Calls>();
    SA a(c.a, c.b);
    a.set_test_functions(fakes(calls));
    EXPECT_TRUE(a.compile(600, 0.6)) << c.test << ": " << a.result_text;
    EXPECT_EQ(a.test, c.test);
    EXPECT_EQ(calls->names, c.names) << c.test;
    EXPECT_TRUE(a.figure.has_value());
  }
  // The automatic ANOVA records the continuous variable as the values whatever the slot order.
  auto calls = std::make_shared<Calls>();
  SA a(stat_analysis_var("y", "continuous", values(), true), stat_analysis_var("g", "categorical", three_groups()));
  a.set_test_functions(fakes(calls));
  ASSERT_TRUE(a.compile(600, 0.6));
  // Here y is in the first slot. The same names are expected of a run by name, so the post-hoc
  // step doesn't need to know how the test was started.
  EXPECT_EQ(a.posthoc_context->names.at("value_name"), "y");
  EXPECT_EQ(a.posthoc_context->names.at("group_name"), "g");
}

TEST(StatAnalysisChoice, NormalityOverrideDecides) {
  // The descriptive holds the override: a variable the vote found normal but the user marked
  // not normal goes to the rank test.
  auto calls = std::make_shared<Calls>();
  auto y = stat_analysis_var("y", "continuous", values(), true);
  test::restore_saved_fields(*y, {{"normality_override", false}});
  // This replaces the true that the helper recorded. With the flag still true, a binary group
  // against a normal y would select the T-Test.
  y->record_descriptive("normal_distribution", false);
  SA a(stat_analysis_var("g", "binary", Column::ints({0, 0, 0, 0, 1, 1, 1, 1})), y);
  a.set_test_functions(fakes(calls));
  ASSERT_TRUE(a.compile(600, 0.6));
  EXPECT_EQ(a.test, "Mann-Whitney U Test");
}

TEST(StatAnalysisChoice, SkippedPairsRunNothing) {
  auto calls = std::make_shared<Calls>();
  SA one(stat_analysis_var("y", "continuous", values(), true));
  EXPECT_FALSE(one.compile(600, 0.6));
  // With one variable there is no pair to choose for, so compile returns false with this text and
  // leaves the second slot unset.
  EXPECT_EQ(one.result_text, "Auto-selection needs two variables to compare.");
  EXPECT_FALSE(one.v2.has_value());

  // All eight rows are 1, so the group has one distinct value although its type is binary. The
  // check looks at the data and not at the declared type.
  SA single(stat_analysis_var("g", "binary", Column::ints({1, 1, 1, 1, 1, 1, 1, 1})),
            stat_analysis_var("y", "continuous", values(), true));
  single.set_test_functions(fakes(calls));
  EXPECT_FALSE(single.compile(600, 0.6));
  EXPECT_TRUE(calls->names.empty());
  EXPECT_FALSE(single.test.has_value());
  // The reason the pair is skipped, for the failure window.
  EXPECT_EQ(single.result_text, "g has only one value, so there is nothing to compare.");

  SA label(stat_analysis_var("c", "categorical", three_groups()), stat_analysis_var("l", "label", groups()));
  label.set_test_functions(fakes(calls));
  EXPECT_FALSE(label.compile(600, 0.6));
  EXPECT_TRUE(calls->names.empty());
  // A pair of types with no matching test is skipped without a message, unlike the constant group
  // above. A caller showing the reason must be ready for an empty text.
  EXPECT_EQ(label.result_text, "");
  EXPECT_FALSE(label.test.has_value());
}

TEST(StatAnalysisChoice, UnexpectedErrorsAreUnknownErrors) {
  auto calls = std::make_shared<Calls>();
  auto f = fakes(calls);
  // The same exception type that a run by name turns into "Analysis failed: " with its cause.
  // compile hides the cause behind a general text, and only the log keeps it.
  f->t_test = [](const Column&, const std::string&, const Column&, const std::string&) -> AnalysisOutcome {
    throw AnalysisInputError("boom");
  };
  SA a(stat_analysis_var("g", "binary", groups()), stat_analysis_var("y", "continuous", values(), true));
  a.set_test_functions(f);
  // The capture has to exist before compile runs, since the lines are written during that call.
  LogCapture log;
  EXPECT_FALSE(a.compile(600, 0.6));
  EXPECT_EQ(a.result_text, "An unknown error occurred.");
  const std::string text = log.text();
  EXPECT_NE(text.find("INFO - StatAnalysis.compile: v1='g' (type=binary) v2='y' (type=continuous)"), std::string::npos);
  EXPECT_NE(text.find("INFO - StatAnalysis.compile: selected T-Test (binary vs continuous, normal)"),
            std::string::npos);
  // The error line names both variables and ends with the text of the exception, "boom", which the
  // result text leaves out.
  EXPECT_NE(text.find("ERROR - StatAnalysis.compile: unexpected error for v1='g' v2='y': boom"), std::string::npos);
}

// ---- assumption check ----

TEST(StatAnalysisAssumptions, Rules) {
  // A recorded N of 40 keeps these variables clear of the small-sample rule, which would otherwise
  // hide the normality rules, although the columns have eight rows.
  const auto bp = stat_analysis_var("bp", "continuous", values(), false, 40);
  const auto sbp = stat_analysis_var("sbp", "continuous", values(), false, 40);
  const auto ok = stat_analysis_var("ok", "continuous", values(), true, 40);
  const auto unknown = stat_analysis_var("unknown", "continuous", values(), std::nullopt, 40);
  const auto group = stat_analysis_var("group", "binary", groups(), std::nullopt, 40);
  // One small variable is enough: paired with bp at N=40, this one at N=9 decides the grade and is
  // the number quoted.
  const auto tiny = stat_analysis_var("tiny", "binary", groups(), std::nullopt, 9);
  // Built without the helper so that no N is recorded at all. The check then counts it as 0, the
  // same as for an empty variable list, and grades red.
  auto no_n = std::make_shared<Statvar>();
  no_n->name = "n";
  no_n->type = "categorical";
  const std::string manova =
      "MANOVA has no standard non-parametric alternative. Verify multivariate normality after fitting. Consider "
      "running separate Kruskal-Wallis tests per outcome as a check.";
  struct Case {
    std::string_view test;
    StatvarList vars;
    std::string grade, reason;
  };
  // The sample size is judged first, so even the non-parametric Mann-Whitney U turns red at N=9.
  // Next come the tests without a normality assumption, which stay green with a non-normal bp. For
  // the others, failing variables are listed by name with the alternative or advice for that test;
  // a variable with no normality flag is not listed.
  const Case cases[] = {
      {SA::TEST_TTEST, {bp, group}, "yellow", "Normality not met for: bp. Consider Mann-Whitney U instead."},
      {SA::TEST_MANNWHITNEYUTEST, {bp, group}, "green", "Non-parametric \u2014 no normality assumption required."},
      {SA::TEST_TTEST, {bp, tiny}, "red", "Very small sample (N=9). Results unreliable for any test."},
      {SA::TEST_MANNWHITNEYUTEST, {bp, tiny}, "red", "Very small sample (N=9). Results unreliable for any test."},
      {SA::TEST_AUTOPREDICTORSELECTION, {no_n}, "red", "Very small sample (N=0). Results unreliable for any test."},
      {SA::TEST_CHISQUARE, {}, "red", "Very small sample (N=0). Results unreliable for any test."},
      {SA::TEST_MANOVA, {group, bp, sbp}, "yellow", "Normality not met for: bp, sbp. " + manova},
      {SA::TEST_MANOVA, {ok, unknown}, "green", "Normality assumption met for all continuous variables."},
      {SA::TEST_ANCOVA,
       {sbp, ok},
       "yellow",
       "Normality not met for: sbp. ANCOVA has no widely-used non-parametric counterpart (Quade test exists but is "
       "rarely used). Verify residual normality post-fit."},
      {SA::TEST_PEARSONCORRELATION, {ok, unknown}, "green", "Normality assumption met for all continuous variables."},
      {SA::TEST_SIMPLELINEARREG,
       {ok, bp},
       "yellow",
       "Normality not met for: bp. Consider Theil-Sen Regression instead."},
      {SA::TEST_REPEATEDANOVA, {sbp, group}, "yellow", "Normality not met for: sbp. Consider Friedman instead."},
      {SA::TEST_PERCENTAGREEMENT, {bp}, "green", "Non-parametric \u2014 no normality assumption required."},
      {SA::TEST_AUTOPREDICTORSELECTION, {bp, ok}, "green", "Assumptions appear to be met."},
  };
  for (const auto& c : cases) {
    const auto [grade, reason] = SA::check_test_assumptions(c.test, c.vars);
    EXPECT_EQ(grade, c.grade) << c.test;
    EXPECT_EQ(reason, c.reason) << c.test;
  }
}

TEST(StatAnalysisAssumptions, ReasonsFollowTheLanguageButNotTheAlternative) {
  const auto bp = stat_analysis_var("bp", "continuous", values(), false, 40);
  const std::string before = get_language();
  set_language("de");
  const auto [grade, reason] = SA::check_test_assumptions(SA::TEST_ANOVA, {bp});
  // Restored before the checks; tr_in names its language itself, so the expected German text
  // doesn't depend on the current one.
  set_language(before);
  EXPECT_EQ(grade, "yellow");
  // Only the sentence around it is translated. The alternative is put in as the fixed English
  // name, so "Kruskal-Wallis" reads the same in each language.
  EXPECT_EQ(reason, tr_in("de", "assumption_normality_not_met_alt", {{"names", "bp"}, {"alt", "Kruskal-Wallis"}}));
  EXPECT_NE(reason.find("Kruskal-Wallis"), std::string::npos);
}
