// The automatic predictor search: the single-candidate tests against R (glm with
// confint.default, wilcox.test, chisq.test, lm; tools/r-reference/predictor_kit.R), the same
// result on every run and thread count, the edge cases of the task, folds, metric and texts, the
// mapping of features to candidates, the refusals, the figures and a project round trip.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "analysis/parse_dataframe.h"
#include "analysis/predictor_search.h"
#include "analysis/project_state.h"
#include "analysis/stat_analysis.h"
#include "analysis_test_support.h"
#include "core/fileloader.h"
#include "core/number_format.h"
#include "figures/plot_designer_predictor.h"
#include "figures/plot_types.h"
#include "render/inspect.h"
#include "render/text.h"
#include "stats/ml_random.h"

using namespace tvx;
using namespace tvx::analysis_test;

namespace {

using SA = StatAnalysis;
using PT = PlotTypes;

const nlohmann::json& predictor_ref() { return test_data::reference("predictor_kit_reference.json")["search_small"]; }

// The fixture is read once, on first use, and then shared. Tests keep references and pointers to
// its columns, so it stays const and lives until the program ends; a test that needs to change or
// move it takes a copy first.
const Table& small() {
  static const Table t = load_csv(std::string(TVX_TEST_DATA_DIR) + "/stats/predictor_search_small.csv");
  return t;
}
// The name must be a column of the table, since the pointer that find returns is dereferenced
// without a check.
const Column& col(const Table& t, const std::string& n) { return *t.find(n); }

// Runs one search with a given thread count. Candidates and names go together by position:
// names[i] labels cands[i]. The outcome is called "y" here whatever column is passed, so expected
// texts can rely on that name.
AnalysisOutcome search(const Column& y, const std::vector<const Column*>& cands, const std::vector<std::string>& names,
                       int threads = 1) {
  PredictorSearchControl c;
  c.threads = threads;
  // The thread count is not an argument of the search; it reaches it through this scope, which
  // must therefore still be alive during the call below. The control is declared first, so it is
  // destroyed after the scope that points to it.
  PredictorSearchScope scope(&c);
  return find_best_predictors(y, "y", cands, names);
}
AnalysisOutcome search_small(int threads = 1) {
  const Table& t = small();
  return search(col(t, "y"), {&col(t, "x1"), &col(t, "x2"), &col(t, "grp")}, {"x1", "x2", "grp"}, threads);
}

// The first dereference follows the pointer to the outcome's item, the second the item's own
// handle on the JSON. The reference belongs to the outcome, so callers keep the outcome in a named
// variable while they read it.
const nlohmann::json& forest(const AnalysisOutcome& o) {
  return **outcome_item<JsonItem>(o, AUTO_PREDICTION_FOREST_DATA);
}
const Table& table(const AnalysisOutcome& o) { return *outcome_item<Table>(o, AUTO_PREDICTION_SUMMARY_TABLE); }
// Finds a candidate's row by its label, because rows stand in rank order and a fixed index would
// tie a test to the ranking. An unknown name throws, so a test stops with that name instead of
// reading another candidate's cells.
std::size_t row_of(const Table& t, const std::string& name) {
  for (std::size_t r = 0; r < t.rows(); ++r)
    if (cell_text(t, r, "Predictor") == name) return r;
  throw std::runtime_error("no row " + name);
}

// Compares the numbers the search keeps for each candidate with R's values, then the test names,
// task and metric in the figure's JSON. The numeric x1 and x2 have an odds ratio with bounds; the
// category grp has Cramér's V instead.
TEST(PredictorSearch, SingleCandidateTestsMatchR) {
  const AnalysisOutcome o = search_small();
  ASSERT_TRUE(o.success()) << o.result_text();
  // The odds ratios are those of y = 1, the last class in text order, though the file's first row
  // is a 1, per sample standard deviation (tools/r-reference/predictor_odds.R: glm(y == 1 ~
  // scale(x), binomial)); within 1e-4 of R's, relatively (the fit's penalty of 1/(1e6 n) keeps it
  // off glm's by a few 1e-5; per population SD they were 0.25% off).
  const auto& odds = test_data::reference("predictor_odds_reference.json");
  for (const char* c : {"x1", "x2"}) {
    const auto& r = predictor_ref()[c];
    // Each pair joins the suffix of our number's key to the key in R's file, so "tests.x1" +
    // ".effect" is compared with "or". The tolerance grows with the value: an odds ratio of 2 may
    // differ by 0.0002.
    for (const auto& [ours, theirs] : {std::pair{".effect", "or"}, {".lower", "lower"}, {".upper", "upper"}}) {
      const double want = odds[c][theirs].get<double>();
      EXPECT_NEAR(number(o, std::string("tests.") + c + ours), want, 1e-4 * want) << c << ours;
    }
    // The p-value comes from the rank test and not from the penalised fit, so it is held to the
    // much tighter absolute 1e-9.
    EXPECT_NEAR(number(o, std::string("tests.") + c + ".p"), r["p"].get<double>(), 1e-9) << c;
  }
  EXPECT_NEAR(number(o, "tests.grp.p"), predictor_ref()["grp"]["p"].get<double>(), 1e-9);
  EXPECT_NEAR(number(o, "tests.grp.effect"), predictor_ref()["grp"]["V"].get<double>(), 1e-9);
  EXPECT_NEAR(number(o, "vif.x1"), predictor_ref()["vif"][0].get<double>(), 1e-9);
  EXPECT_NEAR(number(o, "vif.x2"), predictor_ref()["vif"][1].get<double>(), 1e-9);
  const auto& f = forest(o);
  EXPECT_EQ(f["sm_tests"]["x1"], "Mann-Whitney U");
  EXPECT_EQ(f["sm_tests"]["grp"], "Chi-square");
  EXPECT_EQ(f["effects"]["grp"][0], "V");
  EXPECT_EQ(f["task"], "classification");
  EXPECT_EQ(f["metric_name"], "ROC AUC");
}

TEST(PredictorSearch, TheTextsOfABinarySearch) {
  const AnalysisOutcome o = search_small();
  ASSERT_TRUE(o.success());
  // The lines are checked by index, so a line added to or taken from the head of the text moves
  // every later expectation in this test.
  const auto l = lines_of(o.result_text());
  EXPECT_EQ(l[0], "AutoPredictor  |  Target: y  |  n=100  |  Binary Classification");
  EXPECT_EQ(l[3], "  L1(LogReg), ElasticNet(LogReg,l1_ratio=0.5), RF(300), Mutual Information, Permutation");
  EXPECT_EQ(l[4], "  Consensus: stability across methods + mean rank (top 20 per method)");
  EXPECT_EQ(l[7], "Combined model (LogisticRegression(ROC AUC), 5-fold CV):");
  // The expected texts are built from the outcome's own numbers. This test therefore checks
  // wording, rounding and order, while the values themselves are checked against R in the test
  // above.
  const double mu = number(o, "performance.mean"), sd = number(o, "performance.sd");
  EXPECT_EQ(l[8], "  ROC AUC = " + format_number(mu, ".3f") + " \u00b1 " + format_number(sd, ".3f") + "  \u2192  " +
                      predictor_verdict("ROC AUC", mu, sd));
  // The whole line for x1, including the switch in how p is written: 0.0004 would read "p<0.001",
  // while 0.012 reads "p=0.012".
  const std::string x1 = "  x1  |  Test: Mann-Whitney U  |  " +
                         (number(o, "tests.x1.p") < 0.001 ? std::string("p<0.001")
                                                          : "p=" + format_number(number(o, "tests.x1.p"), ".3f")) +
                         "  |  OR=" + format_number(number(o, "tests.x1.effect"), ".3f") + " [" +
                         format_number(number(o, "tests.x1.lower"), ".3f") + ", " +
                         format_number(number(o, "tests.x1.upper"), ".3f") +
                         "]  |  ROC AUC=" + format_number(number(o, "univariate.x1"), ".3f") + " alone";
  EXPECT_TRUE(has_line(o.result_text(), x1)) << o.result_text();
  // The number is a fraction and the text a percentage: 0.5 is written as "50.0%".
  EXPECT_EQ(l.back(), "  Class balance: " + format_number(number(o, "positive_rate") * 100, ".1f") + "% positive rate");
  const std::string& report = *o.report_text();
  // Searching backwards from position 0 can only match at the very start, so a result of 0 means
  // that the report begins with this sentence.
  EXPECT_EQ(
      report.rfind("A predictor selection analysis was conducted to identify the strongest predictors of y (n=100, "
                   "binary classification).",
                   0),
      0u);
  EXPECT_TRUE(contains(report, "No critical collinearity was detected among the selected predictors (all VIF < 5)."));
  // Only x1's own test reaches 0.05 (x2 p = 0.36, grp p = 0.45): it alone is called strongest.
  ASSERT_LT(number(o, "tests.x1.p"), 0.05);
  // These asserts guard the sentence expected below: if x2 or grp also reached 0.05, calling x1
  // alone the strongest would no longer be the right expectation.
  ASSERT_GT(number(o, "tests.x2.p"), 0.05);
  ASSERT_GT(number(o, "tests.grp.p"), 0.05);
  // The report rounds to two decimals where the result text uses three. The leading ". " makes x1
  // open the sentence, so no other predictor can be named before it.
  EXPECT_TRUE(contains(report, ". x1 (ROC AUC=" + format_number(number(o, "univariate.x1"), ".2f") +
                                   ", OR=" + format_number(number(o, "tests.x1.effect"), ".2f") +
                                   ", p<0.001) was the strongest individual predictor. Odds ratios are per standard "
                                   "deviation of the candidate, for y = 1. In combination, "))
      << report;
  EXPECT_TRUE(has_line(o.result_text(), "  Odds ratios (per standard deviation) and directions refer to y = 1."));
  const Table& t = table(o);
  EXPECT_EQ(t.column_labels(), (std::vector<std::string>{"Rank", "Predictor", "ROC AUC alone", "P-Value", "Effect",
                                                         "95% CI", "Direction (y = 1)"}));
  EXPECT_EQ(t.rows(), 3u);
  const std::size_t r = row_of(t, "x1");
  EXPECT_EQ(cell_text(t, r, "Effect"), "OR=" + format_number(number(o, "tests.x1.effect"), ".3f"));
  // The table shows an arrow where the JSON holds a sign: "+" goes with the up arrow, and anything
  // else is expected as the down arrow.
  EXPECT_EQ(cell_text(t, r, "Direction (y = 1)"), forest(o)["directions"]["x1"] == "+" ? "\u2191" : "\u2193");
}

// A binary outcome whose first row is "yes" and two candidates that lower the odds of "yes"
// (tools/r-reference/predictor_direction.R): the odds ratio is that of "yes", the class the
// combined model's direction points to, so "↓" stands beside an odds ratio below 1 (once "↑"
// stood beside odds ratios of the class met first, "no"), and the table and the texts name it.
TEST(PredictorSearch, AnOddsRatioBelowOneShowsTheDirectionOfItsOwnClass) {
  const auto& ref = test_data::reference("predictor_direction_reference.json");
  const Column y = text_cells(ref["y"]), a = float_cells(ref["a"]), b = float_cells(ref["b"]);
  const AnalysisOutcome o = search(y, {&a, &b}, {"a", "b"});
  ASSERT_TRUE(o.success()) << o.result_text();
  for (const char* c : {"a", "b"}) {
    const auto& r = ref["odds"][c];
    for (const auto& [ours, theirs] : {std::pair{".effect", "or"}, {".lower", "lower"}, {".upper", "upper"}}) {
      const double want = r[theirs].get<double>();
      EXPECT_NEAR(number(o, std::string("tests.") + c + ours), want, 1e-4 * want) << c << ours;
    }
    EXPECT_NEAR(number(o, std::string("tests.") + c + ".p"), r["p"].get<double>(), 1e-9) << c;
  }
  ASSERT_LT(ref["odds"]["a"]["upper"].get<double>(), 1.0);  // a lowers the odds of "yes", clearly
  const Table& t = table(o);
  EXPECT_EQ(t.column_labels().back(), "Direction (y = yes)");
  EXPECT_EQ(cell_text(t, row_of(t, "a"), "Direction (y = yes)"), "\u2193");
  // The JSON's minus is the typographic sign U+2212, not a hyphen, so code that compares
  // directions must use the same character.
  EXPECT_EQ(forest(o)["directions"]["a"], "\u2212");
  EXPECT_TRUE(has_line(o.result_text(), "  Odds ratios (per standard deviation) and directions refer to y = yes."))
      << o.result_text();
  EXPECT_TRUE(contains(*o.report_text(), "Odds ratios are per standard deviation of the candidate, for y = yes."))
      << *o.report_text();
}

// The ranking table writes each p-value as the result text does: a p below 0.001 as "<0.001", never rounded
// to "0.0". The small fixture holds one candidate of each kind.
TEST(PredictorSearch, TheTableShowsEachPValueAsTheTextDoes) {
  const AnalysisOutcome o = search_small();
  ASSERT_TRUE(o.success());
  const Table& t = table(o);
  bool small_seen = false, plain_seen = false;
  // The loop variable is a std::string, not a const char*, so that the keys and line starts below
  // can be joined with +.
  for (const std::string name : {"x1", "x2", "grp"}) {
    const double p = number(o, "tests." + name + ".p");
    const std::string shown = cell_text(t, row_of(t, name), "P-Value");
    // The third part of the candidate's line, "  name  |  Test: ...  |  p...  |  ...".
    std::string p_part;
    // Takes the p part out of the candidate's line by its separators, so the check does not depend
    // on how long the test's name is.
    for (const auto& l : lines_of(o.result_text())) {
      if (l.rfind("  " + name + "  |  Test: ", 0) != 0) continue;
      // Finds the first separator after the test name and steps over its 5 characters. In "  x1  |
      // Test: Mann-Whitney U  |  p<0.001  |  ..." that separator starts at 29, so the part starts
      // at 34; the next one starts at 41, which leaves the 7 characters "p<0.001".
      const std::size_t a = l.find("  |  ", l.find("Test: ")) + 5;
      p_part = l.substr(a, l.find("  |  ", a) - a);
    }
    ASSERT_FALSE(p_part.empty()) << name;
    if (p < 0.001) {
      small_seen = true;
      EXPECT_EQ(p_part, "p<0.001");
      EXPECT_EQ(shown, "<0.001") << name;
    } else {
      plain_seen = true;
      // The table's column already says P-Value, so its cell is the text's part without "p=":
      // "p=0.364" in the text is "0.364" in the table.
      EXPECT_EQ(p_part, "p=" + shown) << name;
      EXPECT_EQ(shown, format_number(p, ".3f")) << name;
    }
  }
  // Without this the test could pass with one of the two branches above not run at all.
  EXPECT_TRUE(small_seen && plain_seen) << "the fixture should hold a p below 0.001 and one above";
}

TEST(PredictorSearch, TheSameResultOnEveryRunAndThreadCount) {
  const AnalysisOutcome a = search_small(1);
  // One thread is in the list as well, so the first round is a plain repeat of the run in a, and
  // the others change only the thread count.
  for (int threads : {1, 2, 8}) {
    const AnalysisOutcome b = search_small(threads);
    EXPECT_EQ(a.result_text(), b.result_text()) << threads;
    EXPECT_EQ(*a.report_text(), *b.report_text()) << threads;
    EXPECT_EQ(forest(a), forest(b)) << threads;
    // Both sets of numbers are copied to vectors to be walked side by side, which checks the order
    // of the keys as well as their values.
    std::vector<std::pair<std::string, double>> na(a.numbers.begin(), a.numbers.end()),
        nb(b.numbers.begin(), b.numbers.end());
    // Must stop the test and not just record a failure, because the loop below indexes nb by the
    // length of na.
    ASSERT_EQ(na.size(), nb.size());
    for (std::size_t i = 0; i < na.size(); ++i) {
      EXPECT_EQ(na[i].first, nb[i].first);
      // Bit for bit (NaN equal to NaN).
      EXPECT_TRUE(na[i].second == nb[i].second || (std::isnan(na[i].second) && std::isnan(nb[i].second)))
          << na[i].first << " on " << threads << " threads";
    }
  }
}

// A simulated table: linear x1, non-linear x2, a shifted category, a near-copy of x1 and noise.
struct Sim {
  // The same outcome twice: as the simulated number, and as 1 where that number is above 0 and 0
  // elsewhere.
  Column y_num, y_bin;
  // Filled in step with names: cols[j] is the candidate that names[j] labels.
  std::vector<Column> cols;
  std::vector<std::string> names;
  // The pointers lead into cols, so they hold only while this object lives and cols does not grow.
  // Call it after the last column has been added.
  std::vector<const Column*> ptrs() const {
    std::vector<const Column*> p;
    for (const auto& c : cols) p.push_back(&c);
    return p;
  }
};
// Builds the table from a fixed seed, so it is the same on every run. All values come from one
// stream, row by row, with the noise columns drawn inside each row: another noise count therefore
// also changes x1, x2 and the outcome, not only the number of columns.
Sim simulate(std::size_t n, std::size_t noise) {
  stats::ml::Rng rng(2024);
  std::vector<double> x1(n), x2(n), copy(n), y(n);
  std::vector<std::int64_t> yb(n);
  std::vector<std::string> cat(n);
  std::vector<std::vector<double>> z(noise, std::vector<double>(n));
  for (std::size_t i = 0; i < n; ++i) {
    x1[i] = rng.normal();
    x2[i] = rng.normal();
    cat[i] = std::string(1, static_cast<char>('a' + rng.below(3)));
    // The added noise has a variance of 0.0025, so the correlation with x1 is about 1 /
    // sqrt(1.0025) = 0.999, which a text with two decimals shows as r=1.00.
    copy[i] = x1[i] + 0.05 * rng.normal();
    for (auto& v : z) v[i] = rng.normal();
    // Subtracting 1 gives the squared term a mean of zero, and for a normal x2 the square is
    // uncorrelated with x2, so a linear fit sees nothing of it. The variances are 2.25 for x1, 4.5
    // for the square, 0.5 for the category and 0.25 for the noise, 7.5 together.
    y[i] = 1.5 * x1[i] + 1.5 * (x2[i] * x2[i] - 1) + (cat[i] == "b" ? 1.5 : 0.0) + 0.5 * rng.normal();
    yb[i] = y[i] > 0;
  }
  Sim s;
  s.y_num = Column::floats(y);
  s.y_bin = Column::ints(yb);
  s.cols.push_back(Column::floats(x1));
  s.names.push_back("x1");
  s.cols.push_back(Column::floats(x2));
  s.names.push_back("x2");
  s.cols.push_back(Column::texts(cat));
  s.names.push_back("cat");
  s.cols.push_back(Column::floats(copy));
  s.names.push_back("x1_copy");
  for (std::size_t j = 0; j < noise; ++j) {
    s.cols.push_back(Column::floats(z[j]));
    s.names.push_back("noise" + std::to_string(j + 1));
  }
  return s;
}

TEST(PredictorSearch, PlantedPredictorsLeadAndTheCopyDrawsTheCollinearityWarning) {
  const Sim s = simulate(400, 15);
  const AnalysisOutcome o = search(s.y_num, s.ptrs(), s.names, 4);
  ASSERT_TRUE(o.success()) << o.result_text();
  const auto& preds = forest(o)["predictors"];
  // There are 19 candidates, the four planted ones and 15 of noise, of which the figure's data
  // keep six. The loop below reads exactly six entries, so the size is asserted first.
  ASSERT_EQ(preds.size(), 6u);
  // The linear signals, which every method sees, lead; the non-linear x2, which only the forest
  // and mutual information see, is among the explained six and leads their rankings.
  std::set<std::string> top4, top6;
  // Places 1 to 4 go to top4 and places 5 and 6 to top6; the next line adds the first four, which
  // makes top6 the full six. Only membership is tested, because x1 and its near-copy may change
  // places.
  for (int i = 0; i < 6; ++i) (i < 4 ? top4 : top6).insert(preds[i].get<std::string>());
  top6.insert(top4.begin(), top4.end());
  for (const char* c : {"x1", "x1_copy", "cat"}) EXPECT_TRUE(top4.count(c)) << c << "\n" << o.result_text();
  EXPECT_TRUE(top6.count("x2")) << o.result_text();
  EXPECT_LE(number(o, "methods.RF(300).ranks.x2"), 2.0);
  // x1 and its copy carry the same information, so mutual information may put both before x2.
  EXPECT_LE(number(o, "methods.Mutual Information.ranks.x2"), 3.0);
  EXPECT_TRUE(contains(o.result_text(), "WARNING \u2014 Collinearity detected:"));
  EXPECT_TRUE(contains(o.result_text(), " are highly correlated (r=1.00) and measure the same construct."));
  // The two would also have a variance inflation factor of about 400, since r squared is near
  // 0.9975. The pair is expected to be reported once, as a correlation, without a second warning
  // for the same cause.
  EXPECT_FALSE(contains(o.result_text(), "High multicollinearity (VIF)"));
  // A linear model explains x1 and the category, not x2 squared: about (2.25 + 0.5) / 7.5.
  EXPECT_GT(number(o, "performance.mean"), 0.25);
  // The upper bound shows that the combined model is linear: with the squared term of x2 as well,
  // the score could come near 7.25 / 7.5 = 0.97.
  EXPECT_LT(number(o, "performance.mean"), 0.5);
  EXPECT_EQ(forest(o)["task"], "regression");
  // With a numeric outcome, the three-level category is tested by ranks across its groups and a
  // numeric candidate by rank correlation.
  EXPECT_EQ(forest(o)["sm_tests"]["cat"], "Kruskal-Wallis");
  EXPECT_EQ(forest(o)["sm_tests"]["x1"], "Spearman r");
}

// The cases stand on both sides of the choices: 39 rows give 2 folds, 60 give 3 and 100 give 5;
// two classes are scored by Accuracy at 25 rows and by ROC AUC at 30; ten distinct numbers are
// taken as classes and eleven as a regression.
TEST(PredictorSearch, FoldsTaskAndMetricFollowTheRowCount) {
  struct Case {
    std::size_t n;
    int distinct;  // of a numeric outcome
    double k;
    const char* task;
    const char* metric;
  } cases[] = {
      {39, 2, 2, "classification", "ROC AUC"},  {60, 2, 3, "classification", "ROC AUC"},
      {100, 2, 5, "classification", "ROC AUC"}, {25, 2, 2, "classification", "Accuracy"},
      {30, 2, 2, "classification", "ROC AUC"},  {110, 10, 5, "classification", "macro F1"},
      {110, 11, 5, "regression", "R\u00b2"},
  };
  for (const auto& c : cases) {
    // The seed depends on the case's own numbers, so its data stay the same when other cases are
    // added, removed or reordered.
    stats::ml::Rng rng(c.n + 7 * c.distinct);
    std::vector<double> y(c.n), x(c.n), w(c.n);
    for (std::size_t i = 0; i < c.n; ++i) {
      // Going round the values keeps the classes as even as they can be: 39 rows of two values
      // give 20 and 19, and 110 rows of ten give 11 each. x then follows the outcome and w is
      // noise.
      y[i] = double(i % c.distinct);
      x[i] = y[i] + rng.normal();
      w[i] = rng.normal();
    }
    const Column yc = Column::floats(y), xc = Column::floats(x), wc = Column::floats(w);
    const AnalysisOutcome o = search(yc, {&xc, &wc}, {"x", "w"});
    ASSERT_TRUE(o.success()) << c.n << ": " << o.result_text();
    EXPECT_EQ(number(o, "k"), c.k) << c.n;
    EXPECT_EQ(forest(o)["task"], c.task) << c.n;
    EXPECT_EQ(forest(o)["metric_name"], c.metric) << c.n;
    // In the smallest case the combined model is scored by Accuracy, which gets the neutral
    // verdict, while the candidates alone are scored by macro F1. The column's name must follow
    // the second metric, not the first.
    if (c.n == 25) {
      EXPECT_TRUE(contains(o.result_text(), "\u2192  performance observed"));
      EXPECT_EQ(table(o).column_labels()[2], "macro F1 alone");
    }
    if (c.n == 30) {
      EXPECT_EQ(table(o).column_labels()[2], "ROC AUC alone");
    }
    if (c.distinct == 10) {
      // Ten classes: no class for a direction to refer to (the mean of the classes' coefficients,
      // which sum to zero, has no sign), so there is none, and the header names no class.
      EXPECT_TRUE(forest(o)["directions"].empty()) << forest(o)["directions"].dump();
      EXPECT_EQ(table(o).column_labels().back(), "Direction");
      for (std::size_t r = 0; r < table(o).rows(); ++r) EXPECT_EQ(cell_text(table(o), r, "Direction"), "?");
    }
  }
}

TEST(PredictorSearch, VerdictBands) {
  // A spread of 0.12 adds the note on variability and one of 0.10 does not. The NaN case needs its
  // own wording, because NaN compares false with every bound and would otherwise fall into
  // whichever band comes last.
  const struct {
    const char* metric;
    double mu, sd;
    const char* want;
  } cases[] = {
      {"ROC AUC", 0.70, 0.12, "moderate discrimination (high variability)"},
      {"ROC AUC", 0.70, 0.10, "moderate discrimination"},
      {"ROC AUC", 0.85, 0.0, "strong discrimination"},
      {"macro F1", 0.39, 0.0, "poor balanced accuracy"},
      {"R\u00b2", -0.1, 0.0, "worse than mean-only baseline"},
      {"R\u00b2", 0.69, 0.01, "good explanatory power"},
      {"Accuracy", 0.9, 0.0, "performance observed"},
      {"ROC AUC", NAN, NAN, "not estimable"},
  };
  for (const auto& c : cases) EXPECT_EQ(predictor_verdict(c.metric, c.mu, c.sd), c.want) << c.metric << " " << c.mu;
}

TEST(PredictorSearch, FeaturesBelongToTheirCandidateByIndexNotByName) {
  // A numeric "grp_a" beside the categorical "grp" (levels a, b), and a numeric "age_group" beside
  // a categorical "age": each keeps its own columns, score and direction.
  stats::ml::Rng rng(3);
  const std::size_t n = 120;
  std::vector<double> y(n), grp_a(n), age_group(n);
  std::vector<std::string> grp(n), age(n);
  for (std::size_t i = 0; i < n; ++i) {
    // The level "a" of grp is the trap: a column named from the candidate and its level would also
    // be called "grp_a", the name of the numeric candidate.
    grp[i] = i % 2 ? "a" : "b";
    // age plays no part in the outcome, so below it is only required to have a direction and a
    // score of its own, not a particular sign.
    age[i] = i % 3 ? "old" : "young";
    grp_a[i] = rng.normal();
    age_group[i] = rng.normal();
    // The two numeric candidates act with opposite signs, so a column credited to the wrong
    // candidate shows up as a wrong direction.
    y[i] = 2 * grp_a[i] - 2 * age_group[i] + (grp[i] == "a" ? 1.0 : 0.0) + 0.3 * rng.normal();
  }
  const Column yc = Column::floats(y), c1 = Column::texts(grp), c2 = Column::floats(grp_a), c3 = Column::texts(age),
               c4 = Column::floats(age_group);
  const AnalysisOutcome o = search(yc, {&c1, &c2, &c3, &c4}, {"grp", "grp_a", "age", "age_group"});
  ASSERT_TRUE(o.success()) << o.result_text();
  const auto& f = forest(o);
  EXPECT_EQ(f["predictors"].size(), 4u);
  for (const char* c : {"grp", "grp_a", "age", "age_group"}) {
    // Presence is tested before the directions are read below, because operator[] on a const JSON
    // object requires the key to exist.
    EXPECT_TRUE(f["directions"].contains(c)) << c;
    EXPECT_TRUE(f["uni_scores"].contains(c)) << c;
  }
  EXPECT_EQ(f["directions"]["grp_a"], "+");
  EXPECT_EQ(f["directions"]["age_group"], "\u2212");
  // The parts of the outcome have variances of 4, 4, 0.25 and 0.09, 8.34 in all, so each of these
  // two explains about 0.48 of it alone; 0.3 leaves room for chance in 120 rows.
  EXPECT_GT(number(o, "univariate.grp_a"), 0.3);
  EXPECT_GT(number(o, "univariate.age_group"), 0.3);
  EXPECT_TRUE(std::isfinite(number(o, "methods.L1(Lasso).ranks.grp_a")));
}

TEST(PredictorSearch, ACandidateWithFewCompleteRowsShowsDashes) {
  const Table& t = small();
  // Only the first 9 of the 100 rows get a value, too few for a test. x1 beside it is complete, so
  // the search as a whole still succeeds.
  std::vector<double> sparse(t.rows(), NAN);
  for (std::size_t i = 0; i < 9; ++i) sparse[i] = double(i);
  const Column sc = Column::floats(sparse);
  const AnalysisOutcome o = search(col(t, "y"), {&col(t, "x1"), &sc}, {"x1", "sparse"});
  ASSERT_TRUE(o.success()) << o.result_text();
  const Table& tb = table(o);
  const std::size_t r = row_of(tb, "sparse");
  EXPECT_EQ(cell_text(tb, r, "P-Value"), "-");
  EXPECT_EQ(cell_text(tb, r, "Effect"), "-");
  EXPECT_EQ(cell_text(tb, r, "95% CI"), "-");
  EXPECT_TRUE(contains(o.result_text(), "  sparse  |  Test: \u2014  |  p cannot be computed")) << o.result_text();
  EXPECT_FALSE(contains(o.result_text(), "n/a")) << o.result_text();
  // The p-value is left out of the JSON altogether, not stored as null or NaN, so readers must ask
  // whether the key is there.
  EXPECT_FALSE(forest(o)["pvalues"].contains("sparse"));
}

// Wraps a column as a variable with its descriptives made, ready for an analysis. The column is
// taken by value, so the shared fixture that it is copied from stays whole.
StatvarPtr predictor_var(const std::string& name, Column c) {
  auto v = std::make_shared<Statvar>(name, std::move(c));
  v->generate_descriptives();
  return v;
}

TEST(PredictorSearch, BadInputFailsWithItsCauseAndKeepsNoFigureData) {
  const Table& t = small();
  const Column& y = col(t, "y");
  const std::size_t n = t.rows();
  const Column one_class = Column::ints(std::vector<std::int64_t>(n, 1));
  // Finite values from 0 to 6 with a single infinity in row 4: one such cell is enough to refuse
  // the candidate.
  const Column infinite = [&] {
    std::vector<double> v(n, 1.0);
    for (std::size_t i = 0; i < n; ++i) v[i] = double(i % 7);
    v[4] = INFINITY;
    return Column::floats(v);
  }();
  const struct {
    const Column* outcome;
    std::vector<const Column*> cands;
    const char* message;
  } cases[] = {
      {&one_class, {&col(t, "x1")}, "Analysis failed: the outcome 'y' has only one class; a search needs at least two"},
      {&y, {}, "Analysis failed: no candidate predictors were given"},
      {&y, {&infinite}, "Analysis failed: the candidate 'c0' holds an infinite value"},
  };
  for (const auto& c : cases) {
    std::vector<StatvarPtr> cands;
    for (std::size_t i = 0; i < c.cands.size(); ++i)
      cands.push_back(predictor_var("c" + std::to_string(i), *c.cands[i]));
    const StatvarPtr outcome = predictor_var("y", *c.outcome);
    SA a(outcome, StatvarList(cands));
    // The run returns an optional. An empty one is read as true here, so that only an explicit
    // false passes; the project test below uses value_or(false) for the opposite reason.
    EXPECT_FALSE(a.run_specifc_test(SA::TEST_AUTOPREDICTORSELECTION, 600, 0.6).value_or(true));
    // The process-wide name cleaner may have made the names distinct ("y_2").
    std::string want = c.message;
    // Replaces the first match and leaves the text alone when there is none, since a message names
    // either the outcome or a candidate and both replacements are tried on each.
    const auto put = [&](const std::string& from, const std::string& to) {
      const auto at = want.find(from);
      if (at != std::string::npos) want.replace(at, from.size(), to);
    };
    put("'y'", "'" + outcome->name + "'");
    // The case without candidates has no first element to take a name from.
    if (!cands.empty()) put("'c0'", "'" + cands[0]->name + "'");
    EXPECT_EQ(a.result_text, want);
    // A failed run must leave nothing that could be drawn: neither the figure's data nor a
    // finished figure.
    EXPECT_FALSE(a.forest_data.has_value());
    EXPECT_FALSE(a.figure.has_value());
  }
  // An all-missing and a constant candidate run, and read "-" where they cannot be tested.
  const Column missing = Column::floats(std::vector<double>(n, NAN));
  const Column constant = Column::floats(std::vector<double>(n, 2.0));
  const AnalysisOutcome o = search(y, {&col(t, "x1"), &missing, &constant}, {"x1", "missing", "constant"});
  ASSERT_TRUE(o.success()) << o.result_text();
  EXPECT_EQ(cell_text(table(o), row_of(table(o), "missing"), "P-Value"), "-");
}

TEST(PredictorSearch, RunsThroughTheAnalysisObjectAndSurvivesAProject) {
  // A copy, because parse_dataframe below is given the table by move and the shared fixture must
  // survive for the other tests.
  Table t = small();
  ProjectState s;
  s.variables = parse_dataframe(std::move(t)).variables;
  for (auto& v : s.variables) v->generate_descriptives();
  // The first slot holds the outcome alone and the second the list of candidates.
  auto a = std::make_shared<SA>(
      std::vector<Slot>{s.variables[0], StatvarList{s.variables[1], s.variables[2], s.variables[3]}});
  ASSERT_TRUE(a->run_specifc_test(SA::TEST_AUTOPREDICTORSELECTION, 600, 0.6).value_or(false)) << a->result_text;
  EXPECT_EQ(a->fig_type, std::string(PT::PREDICTOR_FOREST));
  ASSERT_TRUE(a->summary_table && a->forest_data);
  // A search has one p-value for each candidate and so no single one to report for the whole
  // analysis.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(a->sig_p));
  // The three kinds are drawn on request from the data the analysis holds, so one run serves them
  // all.
  for (const char* kind : {PT::PRED_IMP_BAR, PT::PRED_METHOD_HEAT, PT::PREDICTOR_FOREST})
    EXPECT_EQ(a->generate_plot_for_type(kind, 600, 360).kind, kind);
  s.cstats.push_back(a);
  const ProjectState back = decode_project(encode_project(s));
  ASSERT_EQ(back.cstats.size(), 1u);
  EXPECT_EQ(*back.cstats[0]->forest_data, *a->forest_data);
  EXPECT_EQ(*back.cstats[0]->summary_table, *a->summary_table);
}

// ---- figures ----

nlohmann::json forest_fixture() {
  // Each candidate lacks something different: a has no effect, c no interval and no score, d no
  // p-value and no effect, and b has everything. In these braces a list made only of pairs that
  // start with a string becomes an object, while {"OR", 0.5} stays an array.
  return {{"predictors", {"a", "b", "c", "d"}},
          {"pvalues", {{"a", 0.2}, {"b", 0.0001}, {"c", 0.03}}},
          {"effects", {{"b", {"OR", 0.5}}, {"c", {"r", 0.4}}}},
          {"ci", {{"b", {0.3, 0.8}}}},
          {"uni_scores", {{"a", {"ROC AUC", 0.6}}, {"b", {"ROC AUC", 0.8}}, {"d", {"macro F1", 0.5}}}},
          {"sm_tests", {{"a", "Mann-Whitney U"}, {"b", "Mann-Whitney U"}, {"c", "Spearman r"}, {"d", "Chi-square"}}}};
}

TEST(PredictorFigures, ForestOrdersByPValueAndColoursByEffect) {
  const auto p = PLotDesigner::predictor_forest_plot(forest_fixture(), "y<1>", 900, 300);
  EXPECT_EQ(p.kind, PT::PREDICTOR_FOREST);
  const auto& tr = p.figure["data"][0];
  // Ordered by p-value, smallest first: b 0.0001, c 0.03, a 0.2, and d last because it has none.
  EXPECT_EQ(tr["y"], nlohmann::ordered_json({"b", "c", "a", "d"}));
  // b is significant with an odds ratio below 1 and is red, c is significant with a positive r and
  // is blue; a, at 0.2, and d, without a p-value, are grey.
  EXPECT_EQ(tr["marker"]["color"], nlohmann::ordered_json({"#c0392b", "#1a5fa8", "#aaaaaa", "#aaaaaa"}));
  EXPECT_EQ(tr["marker"]["symbol"], nlohmann::ordered_json({"square", "square", "diamond", "diamond"}));
  EXPECT_EQ(tr["text"][0], "  OR=0.500 [0.30, 0.80]  p<0.001  ROC AUC=0.80");
  EXPECT_EQ(tr["text"][3], "  (Chi-square, n/a)  macro F1=0.50");
  // The position is minus log10 of the p-value, so 0.0001 stands at 4. A candidate without one is
  // put at 0 to keep its row and its text.
  EXPECT_NEAR(tr["x"][0].get<double>(), 4.0, 1e-12);
  EXPECT_EQ(tr["x"][3].get<double>(), 0.0);
  // The outcome's name is escaped, since a title may hold markup and "<1>" would otherwise be read
  // as a tag.
  EXPECT_TRUE(contains(p.figure["layout"]["title"]["text"], "Predictor Significance \u2014 y&lt;1&gt;"));
  EXPECT_EQ(p.figure["layout"]["height"], 360);  // 50 x 4 + 160
  // Without data this figure carries a message, whereas the bar chart and the heatmap throw for
  // the same input, as the last test of this group checks.
  const auto empty = PLotDesigner::predictor_forest_plot(nlohmann::json::object(), "y", 600, 300);
  EXPECT_EQ(empty.kind, PT::PREDICTOR_FOREST);
  EXPECT_EQ(empty.figure["layout"]["annotations"][0]["text"], "No predictor data available");
}

// Every side text is drawn whole: from its marker (radius 7, 2 pixels apart) to its measured end it stays on the
// paper, and where it passes the plot area the trace is not clipped there. At the builder's sizes and at the
// plot editor's size presets (the layout's width and height replaced), with long texts and a small p.
TEST(PredictorFigures, ForestSideTextsAreWholeAtEverySize) {
  nlohmann::json d = {
      {"predictors", {"age", "weight_at_last_visit", "g"}},
      {"pvalues", {{"age", 1e-7}, {"weight_at_last_visit", 0.0004}, {"g", 0.2}}},
      {"effects", {{"age", {"OR", 16.846}}, {"weight_at_last_visit", {"r", -0.512}}, {"g", {"V", 0.1}}}},
      {"ci", {{"age", {4.412, 64.31}}, {"weight_at_last_visit", {-0.61, -0.4}}}},
      {"uni_scores",
       {{"age", {"ROC AUC", 0.912}}, {"weight_at_last_visit", {"ROC AUC", 0.7}}, {"g", {"macro F1", 0.41}}}},
      {"sm_tests", {{"age", "Mann-Whitney U"}, {"g", "Chi-square"}}}};
  const std::vector<std::pair<int, int>> sizes{{600, 300}, {800, 480}, {1200, 500}};
  const std::vector<std::pair<int, int>> editor{{1063, 800}, {2126, 1300}, {1600, 900}, {900, 900}};
  for (const auto& [w, h] : sizes) {
    const auto built = PLotDesigner::predictor_forest_plot(d, "y", w, h);
    // The empty entry stands for the figure at its built size, so each of the three sizes is
    // checked as built and at the four presets, 15 figures in all.
    for (std::optional<std::pair<int, int>> resize :
         std::vector<std::optional<std::pair<int, int>>>{std::nullopt, editor[0], editor[1], editor[2], editor[3]}) {
      // Each round starts from a fresh copy. Only the width and height change, as in the editor;
      // margins and axis ranges stay as built, and they decide whether the text still fits.
      nlohmann::json fig = built.figure;
      if (resize) {
        fig["layout"]["width"] = resize->first;
        fig["layout"]["height"] = resize->second;
      }
      const render::FigureSummary sum = render::inspect(fig);
      const auto& tr = fig["data"][0];
      // Plotly clips a trace to the axes unless told otherwise, so a missing key counts as true.
      const bool clipped = tr.value("cliponaxis", true);
      const render::FontSpec font{tr["textfont"]["family"].get<std::string>(), tr["textfont"]["size"].get<double>()};
      for (std::size_t i = 0; i < tr["x"].size(); ++i) {
        const double x = sum.to_pixel("x", tr["x"][i].get<double>());
        // The 9 is the marker's radius of 7 plus the gap of 2: a marker at pixel 200 with a text
        // 150 wide ends at 359. The width is measured with the trace's own font, so a change of
        // font is followed.
        const double end = x + 9 + render::layout_text(tr["text"][i].get<std::string>(), font, {}).width;
        const std::string where = std::to_string(w) + "x" + std::to_string(h) +
                                  (resize ? " as " + std::to_string(resize->first) : std::string()) + ", point " +
                                  std::to_string(i);
        EXPECT_LE(x + 7, sum.plot_x + sum.plot_w) << where;
        EXPECT_LE(end, sum.width) << where;
        if (clipped) {
          EXPECT_LE(end, sum.plot_x + sum.plot_w) << where;
        }
      }
    }
  }
}

TEST(PredictorFigures, ImportanceBarsAndHeatmap) {
  const auto bar = PLotDesigner::predictor_importance_bar(forest_fixture(), "y", 600, 300);
  EXPECT_EQ(bar.kind, PT::PRED_IMP_BAR);
  EXPECT_EQ(bar.figure["data"][0]["y"], nlohmann::ordered_json({"b", "c", "a", "d"}));
  EXPECT_EQ(bar.figure["data"][0]["text"][0], "4.00");
  // The bars are blue for a significant candidate and grey for another: entry 1 is c with 0.03 and
  // entry 2 is a with 0.2.
  EXPECT_EQ(bar.figure["data"][0]["marker"]["color"][1], "#1a5fa8");
  EXPECT_EQ(bar.figure["data"][0]["marker"]["color"][2], "#aaaaaa");
  const auto heat = PLotDesigner::predictor_method_heatmap(forest_fixture(), "y", 600, 300);
  const auto& h = heat.figure["data"][0];
  // One column for the p-values and one for each metric that occurs in the scores, so candidates
  // scored by different metrics are not compared in one column.
  EXPECT_EQ(h["x"], nlohmann::ordered_json({"\u2212log10(p-value)", "ROC AUC", "macro F1"}));
  // The heatmap's rows keep the order of "predictors", unlike the bars: row 2 is c, which has no
  // score and shows a dash, and row 1 is b.
  EXPECT_EQ(h["text"][2][1], "\u2014");
  EXPECT_EQ(h["text"][1][1], "0.800");
  EXPECT_DOUBLE_EQ(h["z"][1][1].get<double>(), 1.0);  // scaled: 0.8 is the column's largest
  // Row 0 is a, whose 0.6 is divided by the column's largest: 0.6 / 0.8 = 0.75.
  EXPECT_DOUBLE_EQ(h["z"][0][1].get<double>(), 0.75);
  EXPECT_THROW(PLotDesigner::predictor_importance_bar(nlohmann::json::object(), "y", 600, 300), std::invalid_argument);
  EXPECT_THROW(PLotDesigner::predictor_method_heatmap(nlohmann::json::object(), "y", 600, 300), std::invalid_argument);
}

}  // namespace

// 40 rows whose outcome is "yes" exactly when x > 5: x separates the classes, and its odds ratio
// (once "OR=34419551742166021631778424051845950963720341277606426968064.000 [0.000, inf]") is not
// estimable in the text, the report, the table and the figure, each saying why; the candidate
// beside it keeps its own.
TEST(PredictorSearch, ACandidateThatSeparatesTheClassesShowsNoOddsRatio) {
  std::vector<double> x, w;
  std::vector<std::string> y;
  for (int i = 1; i <= 40; ++i) {
    // Multiples of 0.25 are exact in binary, so row 20 is exactly 5 and still a "no"; that makes
    // 20 rows of each class with no overlap in x.
    x.push_back(0.25 * i);
    w.push_back(static_cast<double>((i * 17) % 11));
    y.push_back(0.25 * i > 5 ? "yes" : "no");
  }
  const Column xc = Column::floats(x), wc = Column::floats(w), yc = Column::texts(y);
  const AnalysisOutcome o = search(yc, {&xc, &wc}, {"x", "w"});
  ASSERT_TRUE(o.success()) << o.result_text();
  // The same sentence is expected in the result text, in the figure's JSON and in the hover text,
  // so a change of wording must reach all three.
  const std::string why = "x separates the outcome classes (fitted probabilities of 0 or 1)";
  std::string x_line;
  for (const auto& l : lines_of(o.result_text()))
    if (l.rfind("  x  |  Test: ", 0) == 0) x_line = l;
  EXPECT_TRUE(contains(x_line, "  |  OR not estimable: " + why + "  |  ")) << o.result_text();
  EXPECT_FALSE(contains(x_line, "OR=")) << x_line;
  EXPECT_TRUE(contains(o.result_text(), "  w  |  Test: Mann-Whitney U  |  ")) << o.result_text();
  EXPECT_TRUE(holds_no_huge_number(o.result_text())) << o.result_text();
  const std::string& report = *o.report_text();
  EXPECT_TRUE(contains(report, "x (ROC AUC=")) << report;
  EXPECT_TRUE(contains(report, "OR not estimable")) << report;
  EXPECT_TRUE(holds_no_huge_number(report)) << report;
  // A flag takes the place of the numbers: the effect's key is absent, so find returns null, and
  // code that reads effects must be ready for that.
  EXPECT_EQ(number(o, "tests.x.not_estimable"), 1.0);
  EXPECT_EQ(o.numbers.find("tests.x.effect"), nullptr);
  EXPECT_NE(o.numbers.find("tests.w.effect"), nullptr);
  const Table& t = table(o);
  EXPECT_EQ(cell_text(t, row_of(t, "x"), "Effect"), "OR not estimable");
  EXPECT_EQ(cell_text(t, row_of(t, "x"), "95% CI"), "-");
  EXPECT_EQ(cell_text(t, row_of(t, "w"), "Effect").rfind("OR=", 0), 0u);
  const auto& f = forest(o);
  EXPECT_FALSE(f["effects"].contains("x"));
  EXPECT_FALSE(f["ci"].contains("x"));
  EXPECT_EQ(f["not_estimable"]["x"], why);
  // The figure: x's marker says "OR not estimable" beside it and why when pointed at; no odds ratio.
  const auto fig = PLotDesigner::predictor_forest_plot(f, "y", 900, 400);
  const auto& trace = fig.figure["data"][0];
  bool seen = false;
  for (std::size_t i = 0; i < trace["y"].size(); ++i) {
    const std::string side = trace["text"][i], hover = trace["customdata"][i];
    // Checked for each marker before the others are skipped, so w's texts are covered too.
    EXPECT_TRUE(holds_no_huge_number(side) && holds_no_huge_number(hover)) << side << hover;
    if (trace["y"][i] != "x") continue;
    seen = true;
    EXPECT_TRUE(contains(side, "OR not estimable")) << side;
    EXPECT_FALSE(contains(side, "OR=")) << side;
    EXPECT_TRUE(contains(hover, "<br>OR not estimable: " + why)) << hover;
    // The diamond shows that the square is not given for a small p-value alone: x's ranks separate
    // the classes completely, yet it has no effect to draw.
    EXPECT_EQ(trace["marker"]["symbol"][i], "diamond");
  }
  // If x were missing from the figure, the loop above would check nothing about it and still pass.
  EXPECT_TRUE(seen) << trace.dump();
}
