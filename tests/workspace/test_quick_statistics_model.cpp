// The Quick Statistics run and browsing without a display: chooser rows, figure width, the pair
// plan, the run with its failure lines, the progress caption, the filters, the position rules,
// the status label and the index scrollbar.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <stdexcept>

#include "../test_data.h"
#include "analysis/stat_analysis.h"
#include "core/fileloader.h"
#include "core/language.h"
#include "statvar_test_support.h"
#include "workspace/quick_statistics_model.h"
#include "workspace/results_browser.h"

namespace tvx::gui {
namespace {

using test_support::typed_var;

// --- Chooser, size, plan -------------------------------------------------------------------------

TEST(QuickStatisticsModel, ChooserListsEveryVariableButLabelsAndDates) {
  set_language("en");
  const VarList all{typed_var("id", "label"),   typed_var("age", "continuous"),   typed_var("when", "datetime"),
                    typed_var("sex", "binary"), typed_var("town", "categorical"), typed_var("raw", "")};
  const VarList e = eligible_variables(all);
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e[0]->name, "age");
  EXPECT_EQ(e[3]->name, "raw");
  EXPECT_EQ(chooser_row(*e[0]), "  age  [continuous]");
  EXPECT_EQ(chooser_row(*e[2]), "  town  [categorical]");
  EXPECT_EQ(chooser_row(*e[3]), "  raw  []");
  EXPECT_EQ(selected_count_text(0), "0 selected");
  EXPECT_EQ(selected_count_text(3), "3 selected");
  set_language("de");
  EXPECT_EQ(selected_count_text(3), "3 ausgewählt");
  set_language("en");
}

// The type in brackets is written in the interface language; a type the program does not name
// stays as it is.
TEST(QuickStatisticsModel, ChooserRowsNameTheTypeInTheInterfaceLanguage) {
  struct Case {
    const char* language;
    const char* type;
    const char* row;
  };
  const Case cases[] = {
      {"en", "continuous", "  x  [continuous]"},  {"en", "categorical", "  x  [categorical]"},
      {"en", "binary", "  x  [binary]"},          {"de", "continuous", "  x  [stetig]"},
      {"de", "categorical", "  x  [kategorial]"}, {"de", "binary", "  x  [binär]"},
      {"de", "ordinal", "  x  [ordinal]"},        {"de", "", "  x  []"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + c.type);
    set_language(c.language);
    EXPECT_EQ(chooser_row(*typed_var("x", c.type)), c.row);
  }
  set_language("en");
}

TEST(QuickStatisticsModel, FigureWidth) {
  EXPECT_EQ(quick_figure_width(500), 400);
  EXPECT_EQ(quick_figure_width(1800), 970);
  EXPECT_EQ(quick_figure_width(1), 400);
  EXPECT_EQ(quick_figure_width(1000), 525);  // floor(5000 / 9) = 555
}

TEST(QuickStatisticsModel, PairPlan) {
  struct Case {
    std::size_t n;
    std::size_t pairs;
  };
  for (const Case c : {Case{0, 0}, Case{1, 0}, Case{2, 1}, Case{3, 3}, Case{4, 6}, Case{20, 190}}) {
    const QuickRunPlan p = plan_quick_run(c.n);
    EXPECT_EQ(p.pairs.size(), c.pairs) << c.n;
    // Every pair weighs the same when no row count is known; the bar's steps are fixed.
    EXPECT_EQ(p.pair_work, std::vector<double>(c.pairs, pair_step_work(0))) << c.n;
    EXPECT_DOUBLE_EQ(p.work, pair_step_work(0) * static_cast<double>(c.pairs)) << c.n;
    EXPECT_EQ(p.steps, kQuickRunSteps) << c.n;
  }
  const QuickRunPlan p = plan_quick_run(4);
  const std::vector<std::pair<std::size_t, std::size_t>> want{{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
  EXPECT_EQ(p.pairs, want);
}

TEST(QuickStatisticsModel, FailureLinesGiveTheReasonInTheInterfaceLanguage) {
  struct Case {
    const char* lang;
    std::string pair, model, heading;
  } cases[] = {
      {"en", "score \u00d7 flag: At least one group has insufficient sample size.",
       "Multivariate (flag): Outcome variable must be binary (two unique values).",
       "Some analyses could not be computed:\n"},
      {"de", "score \u00d7 flag: Mindestens eine Gruppe hat zu wenige Werte.",
       "Multivariate (flag): Die Zielvariable muss binär sein (zwei verschiedene Werte).",
       "Einige Analysen ließen sich nicht berechnen:\n"},
  };
  for (const Case& c : cases) {
    set_language(c.lang);
    EXPECT_EQ(pair_failure_line("score", "flag", "At least one group has insufficient sample size."), c.pair);
    EXPECT_EQ(regression_failure_line("flag", "Outcome variable must be binary (two unique values)."), c.model);
    EXPECT_EQ(failures_text({c.pair, c.model}), c.heading + c.pair + "\n" + c.model);
    // An error's own words are kept; without a reason the line names the pair only.
    EXPECT_EQ(pair_failure_line("a", "b", "Analysis failed: bad cell"), "a \u00d7 b: Analysis failed: bad cell");
    EXPECT_EQ(pair_failure_line("a", "b", ""), "a \u00d7 b");
  }
  set_language("en");
}

TEST(QuickStatisticsModel, FailureTextListsTheFirstTen) {
  EXPECT_EQ(pair_failure_line("a", "b"), "a \u00d7 b");
  std::vector<std::string> lines;
  for (int i = 0; i < 12; ++i) lines.push_back("line" + std::to_string(i));
  const std::string text = failures_text(lines);
  EXPECT_EQ(text.rfind("Some analyses could not be computed:\nline0\nline1\n", 0), 0u);
  EXPECT_NE(text.find("line9"), std::string::npos);
  EXPECT_EQ(text.find("line10"), std::string::npos);
  EXPECT_EQ(text.back(), '9');
}

TEST(QuickStatisticsModel, ProgressCaption) {
  EXPECT_EQ(run_progress_caption(0, 4, 3.0), "Running Analysis \u2014 0% (ETA: ...)");
  EXPECT_EQ(run_progress_caption(1, 4, 10.0), "Running Analysis \u2014 25% (ETA: 00m:30s)");
  EXPECT_EQ(run_progress_caption(2, 3, 130.7), "Running Analysis \u2014 67% (ETA: 01m:05s)");
}

// --- The run -------------------------------------------------------------------------------------

TEST(QuickStatisticsRun, PairsInOrderFailuresListedStepsCounted) {
  const VarList chosen{typed_var("a", "continuous"), typed_var("b", "binary"), typed_var("c", "categorical")};
  std::vector<std::string> seen;
  int steps = 0;
  const CompileFn fake = [&](StatAnalysis& s, int w, double r) {
    EXPECT_EQ(w, 640);
    EXPECT_DOUBLE_EQ(r, 0.6);
    // The slots are filled by a run; a fake run fills them itself.
    s.v1 = s.statvars.at(0);
    s.v2 = s.statvars.at(1);
    const auto names = s.variable_names();
    seen.push_back(names[0] + names[1]);
    if (names[1] == "c" && names[0] == "a") return false;
    if (names[0] == "b") throw std::runtime_error("boom");
    s.test = "T";
    return true;
  };
  // The two regressions of a and b follow the pairs; here they succeed.
  const RegressFn models = [](StatAnalysis& s, std::string_view test, int, double) -> std::optional<bool> {
    s.test = std::string(test);
    return true;
  };
  const QuickRunOutcome out = run_quick_statistics(
      chosen, 640, 0.6, [&] { ++steps; }, fake, models);
  EXPECT_EQ(seen, (std::vector<std::string>{"ab", "ac", "bc"}));
  EXPECT_EQ(steps, kQuickRunSteps);  // three pairs and two models share the bar's steps
  ASSERT_EQ(out.results.size(), 1u + 2u);
  EXPECT_EQ(out.results[0]->variable_names(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(out.failures, (std::vector<std::string>{"a \u00d7 c", "b \u00d7 c"}));
}

TEST(QuickStatisticsRun, RealEngineSingleValuedBinaryFails) {
  // A binary variable with one distinct value cannot be compared: its pairs fail and are listed,
  // while the chi-squared pair of two categorical variables still gives a result.
  set_language("en");
  const Column score = Column::floats({1.2, 2.4, 3.1, 4.8, 5.5, 6.1, 7.3, 8.9, 9.4, 10.2, 11.8, 12.5});
  const Column one = Column::texts(std::vector<std::string>(12, "yes"));
  const Column g1 = Column::texts({"a", "b", "a", "b", "a", "b", "a", "b", "a", "b", "a", "b"});
  const Column g2 = Column::texts({"x", "x", "y", "y", "x", "x", "y", "y", "x", "y", "x", "y"});
  const VarList chosen{typed_var("score", "continuous", score, true), typed_var("flag", "binary", one),
                       typed_var("g1", "categorical", g1), typed_var("g2", "categorical", g2)};
  const QuickRunOutcome out = run_quick_statistics(chosen, 400, 0.6);
  // The failed pair gives its reason beside the names.
  EXPECT_NE(std::find(out.failures.begin(), out.failures.end(),
                      "score \u00d7 flag: flag has only one value, so there is nothing to compare."),
            out.failures.end())
      << failures_text(out.failures);
  bool chi = false;
  for (const auto& r : out.results) {
    EXPECT_TRUE(r->success.value_or(false));
    if (r->variable_names() == std::vector<std::string>{"g1", "g2"}) {
      chi = true;
      EXPECT_EQ(r->test.value_or(""), StatAnalysis::TEST_CHISQUARE);
      EXPECT_TRUE(r->contingency_table.has_value());
      EXPECT_TRUE(r->figure.has_value());
    }
  }
  EXPECT_TRUE(chi);
  // Six pairs and the two regressions (score linear, flag logistic); the one-valued flag cannot be
  // modelled either.
  EXPECT_EQ(out.results.size() + out.failures.size(), 8u);
  EXPECT_NE(std::find(out.failures.begin(), out.failures.end(),
                      "Multivariate (flag): Outcome variable must be binary (two unique values)."),
            out.failures.end())
      << failures_text(out.failures);
}

// --- The regressions of a run ---------------------------------------------------------------------

TEST(QuickStatisticsModel, RegressionPlan) {
  struct Case {
    std::vector<std::string> types;
    std::size_t pairs;
    std::vector<QuickRegression> regressions;
  };
  const std::string lin(StatAnalysis::TEST_MULTIPLELINEARREG), logit(StatAnalysis::TEST_MULTIPLELOGREG);
  const std::vector<Case> cases{
      {{"continuous", "binary"}, 1, {}},  // two variables: one step, no regression
      {{"continuous", "binary", "categorical"}, 3, {{0, lin}, {1, logit}}},
      {{"categorical", "categorical", "categorical", "categorical"}, 6, {}},
      {{"categorical", "binary", "continuous", "continuous"}, 6, {{1, logit}, {2, lin}, {3, lin}}},
      // Only continuous and binary variables are modelled; any other type only predicts.
      {{"", "continuous", "binary"}, 3, {{1, lin}, {2, logit}}},
  };
  for (const Case& c : cases) {
    VarList chosen;
    for (std::size_t i = 0; i < c.types.size(); ++i) chosen.push_back(typed_var("v" + std::to_string(i), c.types[i]));
    const QuickRunPlan p = plan_quick_run(chosen);
    EXPECT_EQ(p.pairs.size(), c.pairs) << c.types.size();
    EXPECT_EQ(p.regressions, c.regressions) << c.types.size();
    EXPECT_EQ(p.pair_work.size(), c.pairs) << c.types.size();
    EXPECT_EQ(p.regression_work.size(), c.regressions.size()) << c.types.size();
  }
}

TEST(QuickStatisticsModel, EachAnalysisWeighsItsRowsAndVariables) {
  // Few rows: a model costs about a pair, and a pair its fixed figure cost.
  EXPECT_DOUBLE_EQ(regression_step_work(100, 4, false), pair_step_work(0));
  EXPECT_DOUBLE_EQ(regression_step_work(0, 4, true), pair_step_work(0));
  EXPECT_GT(pair_step_work(100), pair_step_work(0));
  // A pair's work grows by its two variables' cells: ten times the rows, ten times the rows' part.
  EXPECT_DOUBLE_EQ(pair_step_work(1000000) - pair_step_work(0), 10 * (pair_step_work(100000) - pair_step_work(0)));
  EXPECT_DOUBLE_EQ(pair_step_work(100000) - pair_step_work(0), 200000.0);
  // A fit's work is rows x coefficients^2: ten times the rows, ten times the work; twice the
  // coefficients, four times; a logistic fit 6 times a linear one.
  const double linear = regression_step_work(100000, 35, false);
  EXPECT_DOUBLE_EQ(regression_step_work(1000000, 35, false), 10 * linear);
  EXPECT_DOUBLE_EQ(regression_step_work(100000, 70, false), 4 * linear);
  EXPECT_NEAR(regression_step_work(100000, 35, true), linear * 6.0, 1e-6 * linear);
  // 100,000 rows and 35 coefficients: a linear fit is several hundred pairs.
  EXPECT_GT(linear / pair_step_work(100000), 500);
  EXPECT_LT(linear / pair_step_work(100000), 1000);

  // The plan reads the rows from N and the coefficients from the categories.
  VarList chosen{typed_var("a", "continuous"), typed_var("b", "binary"), typed_var("c", "categorical")};
  for (const auto& v : chosen) v->record_descriptive("N", std::int64_t{100000});
  chosen[1]->record_descriptive("N", std::int64_t{50000});
  chosen[2]->record_descriptive("nr_categ", std::int64_t{5});
  const QuickRunPlan p = plan_quick_run(chosen);
  ASSERT_EQ(p.regression_work.size(), 2u);
  // a on b and c (four coefficients of c's five categories, one of b, the intercept): 6, over the
  // rows all three hold.
  EXPECT_DOUBLE_EQ(p.regression_work[0], regression_step_work(50000, 6, false));
  EXPECT_DOUBLE_EQ(p.regression_work[1], regression_step_work(50000, 6, true));
  // Each pair over the rows both of its variables hold.
  EXPECT_EQ(p.pair_work, (std::vector<double>{pair_step_work(50000), pair_step_work(100000), pair_step_work(50000)}));
  EXPECT_DOUBLE_EQ(p.work,
                   p.pair_work[0] + p.pair_work[1] + p.pair_work[2] + p.regression_work[0] + p.regression_work[1]);

  // A run on one thread counts every step, and after each analysis the bar stands at the share of
  // the plan's work done so far (to a step): the fraction is monotone and follows the work given.
  std::vector<int> at_end;  // the steps counted when each analysis had ended
  int steps = 0;
  const CompileFn pair = [&](StatAnalysis&, int, double) {
    at_end.push_back(steps);
    return true;
  };
  const RegressFn model = [&](StatAnalysis&, std::string_view, int, double) {
    at_end.push_back(steps);
    return std::optional<bool>(true);
  };
  run_quick_statistics(
      chosen, 400, 0.6, [&] { ++steps; }, pair, model);
  EXPECT_EQ(steps, p.steps);
  at_end.push_back(steps);
  // at_end[i + 1] is the count once analysis i had ended.
  std::vector<double> work(p.pair_work);
  work.insert(work.end(), p.regression_work.begin(), p.regression_work.end());
  ASSERT_EQ(at_end.size(), work.size() + 1);
  double done = 0;
  for (std::size_t i = 0; i < work.size(); ++i) {
    done += work[i];
    EXPECT_LE(at_end[i], at_end[i + 1]) << i;
    EXPECT_EQ(at_end[i + 1], static_cast<int>(std::floor(done / p.work * p.steps + 1e-9))) << i;
  }
}

TEST(QuickStatisticsRun, RegressionsFollowThePairsWithTheirFailureLines) {
  const VarList chosen{typed_var("a", "continuous"), typed_var("b", "binary"), typed_var("c", "categorical"),
                       typed_var("d", "continuous")};
  struct Call {
    std::string test, outcome;
    std::vector<std::string> predictors;
  };
  std::vector<Call> calls;
  int steps = 0;
  const CompileFn pair = [](StatAnalysis& s, int, double) {
    s.v1 = s.statvars.at(0);
    s.v2 = s.statvars.at(1);
    return true;
  };
  const RegressFn regress = [&](StatAnalysis& s, std::string_view test, int w, double r) -> std::optional<bool> {
    EXPECT_EQ(w, 500);
    EXPECT_DOUBLE_EQ(r, 0.6);
    const auto outcome = StatAnalysis::slot_names(s.statvars.at(0));
    const auto predictors = StatAnalysis::slot_names(s.statvars.at(1));
    calls.push_back({std::string(test), outcome.at(0), predictors});
    if (outcome[0] == "b") {
      s.result_text = "Analysis failed: no variation";
      return false;
    }
    if (outcome[0] == "d") throw std::runtime_error("boom");
    s.test = std::string(test);
    return true;
  };
  const QuickRunOutcome out = run_quick_statistics(
      chosen, 500, 0.6, [&] { ++steps; }, pair, regress);
  EXPECT_EQ(steps, kQuickRunSteps);  // six pairs and three models share the bar's steps
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].test, StatAnalysis::TEST_MULTIPLELINEARREG);
  EXPECT_EQ(calls[0].outcome, "a");
  EXPECT_EQ(calls[0].predictors, (std::vector<std::string>{"b", "c", "d"}));
  EXPECT_EQ(calls[1].test, StatAnalysis::TEST_MULTIPLELOGREG);
  EXPECT_EQ(calls[1].predictors, (std::vector<std::string>{"a", "c", "d"}));
  EXPECT_EQ(calls[2].outcome, "d");
  EXPECT_EQ(calls[2].predictors, (std::vector<std::string>{"a", "b", "c"}));
  // Six pairs, then the one regression that succeeded.
  ASSERT_EQ(out.results.size(), 7u);
  EXPECT_EQ(out.results.back()->test.value_or(""), StatAnalysis::TEST_MULTIPLELINEARREG);
  EXPECT_EQ(out.failures,
            (std::vector<std::string>{"Multivariate (b): Analysis failed: no variation", "Multivariate (d)"}));
}

// The study file's score (continuous), sex (binary) and group (categorical), read as the program
// reads a data file.
VarList study_variables() {
  const Table t = load_csv(std::string(TVX_TEST_DATA_DIR) + "/quickstats/study.csv");
  return {typed_var("score", "continuous", *t.find("score"), true), typed_var("sex", "binary", *t.find("sex")),
          typed_var("group", "categorical", *t.find("group"))};
}

TEST(QuickStatisticsRun, RealEngineThreeVariablesGiveThreePairsAndTwoModelsAsInR) {
  set_language("en");
  const VarList chosen = study_variables();
  int steps = 0;
  const QuickRunOutcome out = run_quick_statistics(chosen, 400, 0.6, [&] { ++steps; });
  EXPECT_EQ(steps, kQuickRunSteps);
  EXPECT_TRUE(out.failures.empty()) << failures_text(out.failures);
  ASSERT_EQ(out.results.size(), 5u);
  const auto& lin = *out.results[3];
  const auto& logit = *out.results[4];
  EXPECT_EQ(lin.test.value_or(""), StatAnalysis::TEST_MULTIPLELINEARREG);
  EXPECT_EQ(lin.variable_names(), (std::vector<std::string>{"score", "sex", "group"}));
  EXPECT_EQ(logit.test.value_or(""), StatAnalysis::TEST_MULTIPLELOGREG);
  EXPECT_EQ(logit.variable_names(), (std::vector<std::string>{"sex", "score", "group"}));
  EXPECT_FALSE(lin.result_text.empty());

  // tests/data/stats/quick_run_reference.json, from tools/r-reference/quick_run.R:
  // summary(lm(score ~ sex + group)) and glm(sex ~ score + group, family = binomial).
  const auto& ref = test_data::reference("quick_run_reference.json");
  auto num = [](const StatAnalysis& s, const std::string& key) {
    const double* v = s.numbers.find(key);
    return v ? *v : std::nan("");
  };
  const auto& rl = ref.at("linear");
  EXPECT_NEAR(num(lin, "r_squared"), rl.at("r_squared").get<double>(), 1e-9);
  EXPECT_NEAR(num(lin, "adj_r_squared"), rl.at("adj_r_squared").get<double>(), 1e-9);
  EXPECT_NEAR(num(lin, "f"), rl.at("f").get<double>(), 1e-7);
  EXPECT_EQ(num(lin, "df_model"), rl.at("df_model").get<double>());
  EXPECT_EQ(num(lin, "df_resid"), rl.at("df_resid").get<double>());
  EXPECT_NEAR(num(lin, "f_p") / rl.at("f_p").get<double>(), 1.0, 1e-6);
  const auto& rg = ref.at("logistic");
  EXPECT_NEAR(num(logit, "aic"), rg.at("aic").get<double>(), 1e-5);
  EXPECT_NEAR(num(logit, "lr_statistic"), rg.at("lr_statistic").get<double>(), 1e-5);
  EXPECT_NEAR(num(logit, "log_likelihood"), rg.at("log_likelihood").get<double>(), 1e-5);
  EXPECT_NEAR(num(logit, "lr_p") / rg.at("lr_p").get<double>(), 1.0, 1e-4);
}

TEST(QuickStatisticsRun, RealEngineFourCategoricalGiveSixPairsAndNoModel) {
  set_language("en");
  const Column g1 = Column::texts({"a", "b", "a", "b", "a", "b", "a", "b", "a", "b", "a", "b"});
  const Column g2 = Column::texts({"x", "x", "y", "y", "x", "x", "y", "y", "x", "y", "x", "y"});
  const Column g3 = Column::texts({"p", "q", "r", "p", "q", "r", "p", "q", "r", "p", "q", "r"});
  const Column g4 = Column::texts({"u", "v", "u", "u", "v", "v", "u", "v", "u", "u", "v", "v"});
  const VarList chosen{typed_var("g1", "categorical", g1), typed_var("g2", "categorical", g2),
                       typed_var("g3", "categorical", g3), typed_var("g4", "categorical", g4)};
  int steps = 0;
  const QuickRunOutcome out = run_quick_statistics(chosen, 400, 0.6, [&] { ++steps; });
  EXPECT_EQ(steps, kQuickRunSteps);
  EXPECT_EQ(out.results.size() + out.failures.size(), 6u);
  for (const auto& r : out.results) EXPECT_EQ(r->test.value_or(""), StatAnalysis::TEST_CHISQUARE);
}

TEST(QuickStatisticsRun, SeveralThreadsStartTheRankTestsFirst) {
  // n normal, s skewed (continuous), b binary, g categorical. Pairs in plan order:
  // 0 n-s Spearman, 1 n-b t-test, 2 n-g ANOVA, 3 s-b Mann-Whitney, 4 s-g Kruskal-Wallis,
  // 5 b-g chi-squared.
  const Column two_values = Column::floats({0, 1, 0, 1});
  const VarList chosen{typed_var("n", "continuous", Column::floats({1, 2, 3}), true),
                       typed_var("s", "continuous", Column::floats({1, 2, 9}), false),
                       typed_var("b", "binary", two_values), typed_var("g", "categorical")};
  const QuickRunPlan plan = plan_quick_run(chosen);
  ASSERT_EQ(plan.pairs.size(), 6u);
  EXPECT_EQ(pair_start_order(chosen, plan.pairs), (std::vector<std::size_t>{0, 3, 4, 1, 2, 5}));
  EXPECT_TRUE(pair_start_order(chosen, {}).empty());
}

// Several threads give the same results in the same order as one, failures included; a step that
// throws (a cancelled job) ends the run and the exception comes out.
TEST(QuickStatisticsRun, ThreadsGiveTheSameOutcomeInTheSameOrder) {
  set_language("en");
  VarList chosen = study_variables();
  const Column one = Column::texts(std::vector<std::string>(chosen[0]->data()->size(), "yes"));
  chosen.push_back(typed_var("flag", "binary", one));
  chosen.push_back(typed_var("score2", "continuous", *chosen[0]->data(), false));
  const QuickRunOutcome single = run_quick_statistics(chosen, 400, 0.6);
  std::atomic<int> steps{0};
  const QuickRunOutcome many = run_quick_statistics(
      chosen, 400, 0.6, [&] { ++steps; }, {}, {}, 4);
  EXPECT_EQ(steps.load(), static_cast<int>(plan_quick_run(chosen).steps));
  ASSERT_FALSE(single.failures.empty());
  EXPECT_EQ(many.failures, single.failures);
  ASSERT_EQ(many.results.size(), single.results.size());
  for (std::size_t i = 0; i < single.results.size(); ++i) {
    EXPECT_EQ(many.results[i]->test, single.results[i]->test) << i;
    EXPECT_EQ(many.results[i]->variable_names(), single.results[i]->variable_names()) << i;
    EXPECT_EQ(many.results[i]->result_text, single.results[i]->result_text) << i;
  }

  struct Stop {};
  std::atomic<int> calls{0};
  EXPECT_THROW(run_quick_statistics(
                   chosen, 400, 0.6,
                   [&] {
                     if (++calls == 3) throw Stop{};
                   },
                   {}, {}, 4),
               Stop);
  // The threads stop before their next analysis: far fewer than all were begun.
  EXPECT_LT(calls.load(), static_cast<int>(plan_quick_run(chosen).steps));
}

// --- Browsing ------------------------------------------------------------------------------------

std::shared_ptr<StatAnalysis> quick_result(StatvarPtr a, StatvarPtr b, std::string_view test, std::string text,
                                           bool sig) {
  auto s = std::make_shared<StatAnalysis>(a, b);
  s->v1 = a;
  s->v2 = b;
  s->test = std::string(test);
  s->result_text = std::move(text);
  s->sig_p = stats::Significance(Value(sig ? 0.01 : 0.4));
  return s;
}

class QuickStatisticsBrowser : public ::testing::Test {
 protected:
  void SetUp() override {
    auto age = typed_var("Age", "continuous"), score = typed_var("score", "continuous"),
         sex = typed_var("sex", "binary"), town = typed_var("town", "categorical");
    b.set_results({quick_result(age, sex, StatAnalysis::TEST_TTEST, "t = 2.1", true),
                   quick_result(score, sex, StatAnalysis::TEST_MANNWHITNEYUTEST, "U = 3", false),
                   quick_result(score, town, StatAnalysis::TEST_ANOVA, "the AVERAGE differs", true),
                   quick_result(age, score, StatAnalysis::TEST_TTEST, "t = 0.2", false)});
  }
  std::vector<std::string> listed() const {
    std::vector<std::string> out;
    for (const auto& s : b.display_stats()) out.push_back(s->result_text);
    return out;
  }
  ResultsBrowser b;
};

TEST_F(QuickStatisticsBrowser, TypeAndTestFiltersCombineAndAllClearsBoth) {
  b.select_type("Binary", "binary");
  b.select_test("T-Test", std::string(StatAnalysis::TEST_TTEST));
  EXPECT_EQ(listed(), (std::vector<std::string>{"t = 2.1"}));
  b.select_search("t =");
  b.select_significant(true);
  b.select_all();
  EXPECT_EQ(b.type_label(), "All");
  EXPECT_EQ(b.test_label(), "All");
  EXPECT_EQ(listed(), (std::vector<std::string>{"t = 2.1"}));  // search and tick still apply
  EXPECT_EQ(b.nav_label(), "Statistic 1 / 1  |  Search: t =  |  Type: All  |  Test: All  |  Sig. only: Yes");
}

// The status label is one of the texts that stay English in every interface language; the
// filters keep the words of their English labels, so German buttons do not leak into it.
TEST_F(QuickStatisticsBrowser, TheLabelStaysEnglishInGerman) {
  struct English {
    ~English() { set_language("en"); }
  } english;
  set_language("de");
  EXPECT_EQ(b.nav_label(), "Statistic 1 / 4  |  Search: All  |  Type: All  |  Test: All  |  Sig. only: No");
  b.select_type("Binary", "binary");
  b.select_test("T-Test", std::string(StatAnalysis::TEST_TTEST));
  b.select_significant(true);
  EXPECT_EQ(b.nav_label(), "Statistic 1 / 1  |  Search: All  |  Type: Binary  |  Test: T-Test  |  Sig. only: Yes");
}

TEST_F(QuickStatisticsBrowser, SearchMatchesNamesAndTextsIgnoringCase) {
  b.select_search("age");
  EXPECT_EQ(listed(), (std::vector<std::string>{"t = 2.1", "the AVERAGE differs", "t = 0.2"}));
  EXPECT_NE(b.nav_label().find("Search: age"), std::string::npos);
  b.select_search("a\nb");  // a line break typed into the field is part of the search
  EXPECT_TRUE(listed().empty());
  EXPECT_EQ(b.nav_label(), "");
}

TEST_F(QuickStatisticsBrowser, SearchLowerCaseReachesUmlauts) {
  EXPECT_EQ(search_lower("ÄRZTE Öl ÜBER Straße"), "ärzte öl über straße");
  EXPECT_EQ(search_lower("ΣΩ ЖЯ"), "σω жя");
  EXPECT_EQ(search_lower(std::string("a\xff") + "B"), std::string("a\xff") + "b");  // stray byte kept
  // A search box's text searches for its first line.
  EXPECT_EQ(search_line("Month"), "Month");
  EXPECT_EQ(search_line("Month\n"), "Month");
  EXPECT_EQ(search_line("Month\r\nDay"), "Month");
  EXPECT_EQ(search_line("\nMonth"), "");
  EXPECT_EQ(search_line(""), "");
}

TEST_F(QuickStatisticsBrowser, PositionRules) {
  // Same position when possible.
  b.move_forward();
  b.move_forward();
  EXPECT_EQ(b.show_index(), 2u);
  b.refilter(false);
  EXPECT_EQ(b.show_index(), 2u);
  // Remove the last listed: the new last one becomes current.
  b.move_forward();
  EXPECT_EQ(b.remove(b.all_stats().back()), ResultsBrowser::Draw::Show);
  EXPECT_EQ(b.show_index(), 2u);
  EXPECT_EQ(b.current()->result_text, "the AVERAGE differs");
  EXPECT_EQ(b.nav_label().rfind("Statistic 3 / 3", 0), 0u);
  // A reload starts from the first.
  b.refilter(true);
  EXPECT_EQ(b.show_index(), 0u);
  // Removing everything listed asks for a cleared view, once.
  while (b.all_stats().size() > 1) b.remove(b.all_stats().front());
  EXPECT_EQ(b.remove(b.all_stats().front()), ResultsBrowser::Draw::Hide);
  EXPECT_FALSE(b.show_index().has_value());
  EXPECT_FALSE(b.refilter(false));
  EXPECT_EQ(b.nav_label(), "");
  EXPECT_EQ(b.thumb(), (std::array<double, 2>{0.0, 1.0}));
}

TEST_F(QuickStatisticsBrowser, StepsStopAtTheEnds) {
  EXPECT_FALSE(b.move_backward());
  EXPECT_TRUE(b.move_forward());
  EXPECT_TRUE(b.move_forward());
  EXPECT_TRUE(b.move_forward());
  EXPECT_FALSE(b.move_forward());
  EXPECT_EQ(b.show_index(), 3u);
  EXPECT_EQ(b.thumb(), (std::array<double, 2>{0.75, 1.0}));
}

TEST_F(QuickStatisticsBrowser, ScrollbarDragAndRelease) {
  // A drag to the middle of four results shows the third on release.
  const auto t = b.drag(0.5);
  ASSERT_TRUE(t);
  EXPECT_EQ(*t, (std::array<double, 2>{0.5, 0.75}));
  EXPECT_EQ(b.show_index(), 0u);  // dragging alone does not move
  EXPECT_TRUE(b.release());
  EXPECT_EQ(b.show_index(), 2u);
  EXPECT_DOUBLE_EQ(b.drag_position(), 0.0);
  // A release without a drag shows the first.
  EXPECT_TRUE(b.release());
  EXPECT_EQ(b.show_index(), 0u);
  // Past the end and before the start are clamped.
  EXPECT_EQ(*b.drag(1.4), (std::array<double, 2>{0.75, 1.0}));
  b.release();
  EXPECT_EQ(b.show_index(), 3u);
  EXPECT_EQ(*b.drag(-0.3), (std::array<double, 2>{0.0, 0.25}));
  // Nothing listed: drags are ignored and a release does nothing.
  b.set_results({});
  EXPECT_FALSE(b.drag(0.5).has_value());
  EXPECT_FALSE(b.release());
}

TEST_F(QuickStatisticsBrowser, SignificantOnlyAndTestLabels) {
  b.select_significant(true);
  EXPECT_EQ(listed(), (std::vector<std::string>{"t = 2.1", "the AVERAGE differs"}));
  b.select_significant(false);
  for (const auto& f : test_filters())
    if (f.test == StatAnalysis::TEST_MULTIPLELOGREG) b.select_test(f.label, std::string(f.test));
  EXPECT_TRUE(listed().empty());
  EXPECT_EQ(b.test_label(), "MLgR");
}

}  // namespace
}  // namespace tvx::gui
