// The scatter figures of fitted models. Fitted values are checked against R (lm, glm and
// nnet::multinom refits on mtcars, tools/r-reference/model_figures.R, written to
// tests/data/stats/model_figures_reference.json; each block there names its R call).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>

#include "../test_data.h"
#include "figures/house_style.h"
#include "figures/plot_designer_model_scatter.h"
#include "figures/plot_types.h"

using namespace tvx;
namespace PD = tvx::PLotDesigner;

namespace {

// Returns a reference into the parsed file, so test_data has to keep that document alive after the
// call. at() throws on an unknown block name, which fails the test at once instead of comparing
// against nothing.
const nlohmann::json& ref(const char* block) { return test_data::reference("model_figures_reference.json").at(block); }

// Tests store the address of the result in their predictor lists, so the column must outlive the
// call; returning a copy would leave those lists pointing at a dead temporary.
const Column& mt(const char* name) { return test_data::col("mtcars", name); }

// A numeric column as the texts of its values ("4", "6", "8"), so it enters a model as a factor.
Column as_texts(const Column& c) {
  std::vector<std::string> t;
  for (std::size_t i = 0; i < c.size(); ++i) t.push_back(value_to_text(c.value(i)));
  return Column::texts(t);
}

std::vector<double> doubles(const nlohmann::json& j) { return j.get<std::vector<double>>(); }

// The tolerance is relative for expected values above 1 in size and absolute below: with tol 1e-9
// an expected 20 may be off by 2e-8, an expected 0.5 by 1e-9. This keeps values near 0 from
// demanding impossible precision.
void expect_close(const std::vector<double>& got, const std::vector<double>& want, double tol,
                  const std::string& what) {
  // Guards the loop, which indexes want by the length of got. A failed ASSERT returns from this
  // helper only, so the calling test carries on.
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < got.size(); ++i)
    EXPECT_NEAR(got[i], want[i], tol * std::max(1.0, std::fabs(want[i]))) << what << " at " << i;
}

// A trace without a name adds an empty string instead of being skipped, so the positions in the
// result match the trace indices.
std::vector<std::string> names_of(const FigureJson& fig) {
  std::vector<std::string> out;
  for (const auto& t : fig.at("data")) out.push_back(t.value("name", ""));
  return out;
}

// Turns an exception into its message so that a refusal can be compared as text. A call that does
// not throw gives an empty string, which fails the comparison with the expected message.
std::string error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

}  // namespace

// ---- group scatter ----

TEST(GroupScatter, LinesAreRsParallelSlopesFitPerGroup) {
  const FigurePair p = PD::group_scatter_plot(mt("cyl"), "cyl", mt("mpg"), "mpg", mt("wt"), "wt", 700, 450);
  EXPECT_EQ(p.kind, PlotTypes::GROUP_SCATTER);
  const FigureJson& f = p.figure;
  EXPECT_EQ(names_of(f),
            (std::vector<std::string>{"4 (data)", "4 (fit)", "6 (data)", "6 (fit)", "8 (data)", "8 (fit)"}));
  const auto& lines = ref("group_scatter")["lines"];
  std::size_t points = 0;
  for (std::size_t k = 0; k < 3; ++k) {
    // The traces come in pairs, so group k has its points at 2k and its fitted line at 2k + 1;
    // group 6 (k = 1) is at 2 and 3.
    const auto& data = f["data"][2 * k];
    const auto& fit = f["data"][2 * k + 1];
    EXPECT_EQ(data["mode"], "markers");
    EXPECT_EQ(data["marker"]["size"], 7);
    // A group's points and its line in one colour, the groups in the colour sequence's.
    EXPECT_EQ(data["marker"]["color"], series_color(k));
    EXPECT_EQ(fit["line"]["color"], series_color(k));
    EXPECT_EQ(fit["mode"], "lines");
    EXPECT_EQ(fit["line"]["width"], 2);
    points += data["x"].size();
    // "468"[k] is one character and std::string(1, c) makes it the key "4", "6" or "8" of the
    // reference. Each group has its own x grid there.
    const auto& want = lines[std::string(1, "468"[k])];
    expect_close(doubles(fit["x"]), doubles(want["x"]), 1e-12, "grid " + std::to_string(k));
    expect_close(doubles(fit["y"]), doubles(want["y"]), 1e-9, "fit " + std::to_string(k));
  }
  // The group sizes must add up to the 32 rows of mtcars, so no car is lost or drawn in two
  // groups.
  EXPECT_EQ(points, 32u);
  EXPECT_EQ(f["layout"]["title"]["text"], "Scatter Plot: mpg vs wt by cyl");
  EXPECT_EQ(f["layout"]["xaxis"]["title"]["text"], "wt");
  EXPECT_EQ(f["layout"]["yaxis"]["title"]["text"], "mpg");
  EXPECT_EQ(f["layout"]["width"], 700);
  EXPECT_EQ(f["layout"]["yaxis"]["showgrid"], true);
}

TEST(GroupScatter, UsesCompleteRowsAlignedOnLabelsAndSortsGroupsByValue) {
  // Groups 10, 2, 1: by value 1, 2, 10. The missing covariate drops its row from points and fit.
  Column g = Column::ints({10, 2, 1, 10, 2, 1, 10, 2, 1, 1});
  // Taken alone, the groups have slopes 1.1 (group 10: 5.0, 6.1, 7.2), 1.0 (group 2) and 0.9
  // (group 1). They share the same x values, so the common slope is their plain average, 1.0. The
  // final 9.9 would disturb it if its row were kept.
  Column y = Column::floats({5.0, 3.1, 1.2, 6.1, 4.0, 2.2, 7.2, 5.1, 3.0, 9.9});
  // The second list flags missing entries: the 1 in the last place makes the tenth covariate
  // missing, whatever number stands there.
  Column x = Column::floats({1, 1, 1, 2, 2, 2, 3, 3, 3, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
  const FigureJson f = PD::group_scatter_plot(g, "C", y, "y", x, "x", 600, 400).figure;
  EXPECT_EQ(names_of(f),
            (std::vector<std::string>{"1 (data)", "1 (fit)", "2 (data)", "2 (fit)", "10 (data)", "10 (fit)"}));
  // Group 1 has four rows in the input, and three are left once the incomplete one is dropped.
  EXPECT_EQ(f["data"][0]["x"].size(), 3u);
  // A group name the formula language reserves ("C") is only a label here.
  EXPECT_EQ(f["layout"]["title"]["text"], "Scatter Plot: y vs x by C");
  // Parallel lines one unit per x step: every group's slope is the shared one.
  for (int k = 0; k < 3; ++k) {
    const auto& fit = f["data"][2 * k + 1];
    // Rise over run between two far points of the line. Index 99 needs a grid of at least 100
    // points, and the two x values must differ.
    const double slope = (fit["y"][99].get<double>() - fit["y"][0].get<double>()) /
                         (fit["x"][99].get<double>() - fit["x"][0].get<double>());
    EXPECT_NEAR(slope, 1.0, 1e-9);
  }
}

TEST(GroupScatter, RefusesWhatItCannotFit) {
  // Each call below gets exactly one unsuitable argument, with g and y reused as the sound ones,
  // so the message can be tied to that argument.
  const Column g = Column::texts({"a", "b", "a", "b"});
  const Column y = Column::floats({1, 2, 3, 4});
  const Column t = Column::texts({"x", "y", "z", "w"});
  EXPECT_EQ(error_of([&] { PD::group_scatter_plot(g, "g", y, "y", t, "t", 600, 400); }),
            "The covariate 't' must be numeric.");
  EXPECT_EQ(error_of([&] { PD::group_scatter_plot(g, "g", t, "t", y, "y", 600, 400); }),
            "The outcome 't' must be numeric.");
  // The column is numeric, so it passes the type check, and the refusal comes from having no
  // complete row left.
  const Column none = Column::floats({1, 2, 3, 4}, {1, 1, 1, 1});
  EXPECT_EQ(error_of([&] { PD::group_scatter_plot(g, "g", y, "y", none, "x", 600, 400); }),
            "No complete rows of group, outcome and covariate to plot.");
}

// ---- the regression panel figures ----

TEST(MultiRegressionScatter, PanelLinesAreRsPredictionsWithTheOthersHeld) {
  // mpg ~ wt + hp + C(cyl): wt's line has hp at its mean and cyl at its most frequent level (8).
  const Column cyl = as_texts(mt("cyl"));
  const FigurePair p =
      PD::multi_regression_scatter_plot(mt("mpg"), "mpg", {&mt("wt"), &mt("hp"), &cyl}, {"wt", "hp", "cyl"}, 900, 400);
  EXPECT_EQ(p.kind, PlotTypes::MULTI_REG_SCATTER);
  const FigureJson& f = p.figure;
  const auto& r = ref("mlr");
  EXPECT_EQ(names_of(f),
            (std::vector<std::string>{"wt data", "wt fit", "hp data", "hp fit", "cyl data", "cyl predicted"}));
  for (const auto& t : f["data"]) EXPECT_EQ(t["showlegend"], false);
  // Predictor i owns traces 2i (data) and 2i + 1 (fit), so index 1 is the line of wt and index 5
  // the predictions for cyl.
  expect_close(doubles(f["data"][1]["x"]), doubles(r["wt_grid"]), 1e-12, "wt grid");
  expect_close(doubles(f["data"][1]["y"]), doubles(r["wt_line"]), 1e-9, "wt line");
  expect_close(doubles(f["data"][5]["y"]), doubles(r["cyl_pred"]), 1e-9, "cyl predictions");
  EXPECT_EQ(f["data"][5]["mode"], "lines+markers");
  // A categorical predictor is drawn on a numeric axis at the positions 0, 1, 2, which leaves room
  // for jitter; the tick texts checked further down turn the positions back into 4, 6 and 8.
  EXPECT_EQ(f["data"][5]["x"], (std::vector<double>{0, 1, 2}));
  // Jittered points stay within 0.1 of their category and are the same on every build.
  const auto& pts = f["data"][4];
  for (std::size_t i = 0; i < 32; ++i) {
    // Recomputes the position of each row's category from the data, so the jitter is measured from
    // the right centre. Any text other than 4 or 6 is taken as 8.
    const double code = cyl.value(i) == Value(std::string("4")) ? 0 : cyl.value(i) == Value(std::string("6")) ? 1 : 2;
    EXPECT_GE(pts["x"][i].get<double>(), code - 0.1);
    EXPECT_LT(pts["x"][i].get<double>(), code + 0.1);
  }
  // Builds the figure a second time and compares the coordinates exactly. A random generator that
  // kept its state between calls would fail here.
  EXPECT_EQ(pts["x"], PD::multi_regression_scatter_plot(mt("mpg"), "mpg", {&mt("wt"), &mt("hp"), &cyl},
                                                        {"wt", "hp", "cyl"}, 900, 400)
                          .figure["data"][4]["x"]);
  // The jittered x no longer tells the category exactly, so the point carries it as text; the
  // first row of mtcars has six cylinders.
  EXPECT_EQ(pts["text"][0], "6");
  EXPECT_EQ(f["layout"]["xaxis3"]["ticktext"], (std::vector<std::string>{"4", "6", "8"}));
  EXPECT_EQ(f["layout"]["xaxis"]["title"]["text"], "wt");
  EXPECT_EQ(f["layout"]["yaxis2"]["title"]["text"], "mpg");
  EXPECT_EQ(f["layout"]["title"]["text"], "Multiple Regression Plots: mpg vs Predictors");
  EXPECT_EQ(f["layout"]["annotations"][2]["text"], "cyl");  // panel titles
  EXPECT_EQ(f["layout"]["margin"]["r"], 80);
}

TEST(MultiRegressionScatter, GridShapesConstantPredictorAndReservedNames) {
  // 3, 4 and 5 predictors: 1 x 3, 2 x 2 and 2 x 3 (one cell empty).
  std::vector<double> y, a, b, c, d, e;
  // The remainders give columns that are reproducible yet not multiples of one another, so that
  // fits with up to five predictors stay solvable on twelve rows.
  for (int i = 0; i < 12; ++i) {
    a.push_back(i);
    b.push_back((i * 7) % 5);
    c.push_back((i * 3) % 4);
    d.push_back((i * 5) % 7);
    e.push_back((i * i) % 11);
    y.push_back(1 + 0.5 * i + 0.2 * b.back() - 0.3 * c.back() + 0.1 * ((i * 13) % 3));
  }
  const Column Y = Column::floats(y), A = Column::floats(a), B = Column::floats(b), Cc = Column::floats(c),
               D = Column::floats(d), E = Column::floats(e);
  const struct {
    std::vector<const Column*> cols;
    const char* last_axis;
    const char* missing_axis;
  } cases[] = {{{&A, &B, &Cc}, "xaxis3", "xaxis4"},
               {{&A, &B, &Cc, &D}, "xaxis4", "xaxis5"},
               {{&A, &B, &Cc, &D, &E}, "xaxis5", "xaxis6"}};
  for (const auto& k : cases) {
    std::vector<std::string> names;
    // Names the predictors a, b, c and so on by their position.
    for (std::size_t i = 0; i < k.cols.size(); ++i) names.push_back(std::string(1, static_cast<char>('a' + i)));
    const FigureJson f = PD::multi_regression_scatter_plot(Y, "y", k.cols, names, 900, 600).figure;
    EXPECT_TRUE(f["layout"].contains(k.last_axis)) << k.cols.size();
    EXPECT_EQ(f["data"].size(), 2 * k.cols.size());
    if (k.cols.size() == 4) {
      // Trace 7 is the second trace of the fourth predictor (2 * 3 + 1), so it must refer to the
      // fourth x axis.
      EXPECT_EQ(f["data"][7]["xaxis"], "x4");  // second row, second column
    }
  }
  // A predictor that does not vary: its line is a single point. A predictor named "C" fits and
  // keeps its name in the titles.
  const Column constant = Column::floats(std::vector<double>(12, 3.0));
  // A constant column is a multiple of the intercept, so the two cannot be estimated separately;
  // the figure must still be produced.
  const FigureJson f = PD::multi_regression_scatter_plot(Y, "y", {&A, &constant}, {"C", "k"}, 600, 400).figure;
  EXPECT_EQ(f["data"][3]["x"], (std::vector<double>{3.0}));
  EXPECT_EQ(f["layout"]["xaxis"]["title"]["text"], "C");
  EXPECT_EQ(f["data"][0]["name"], "C data");
}

TEST(MultiLogisticScatter, ProbabilityLinesAreRsGlmPredictions) {
  const FigurePair p =
      PD::multi_logregression_scatter_plot(mt("am"), "am", {&mt("wt"), &mt("hp")}, {"wt", "hp"}, 900, 400);
  EXPECT_EQ(p.kind, PlotTypes::MULTI_LOGREG_SCATTER);
  const FigureJson& f = p.figure;
  const auto& r = ref("logreg");
  EXPECT_EQ(names_of(f), (std::vector<std::string>{"wt data", "wt fit", "hp data", "hp fit"}));
  // The logistic fit is iterative and stops near the maximum instead of at a closed solution,
  // hence 1e-7 here against 1e-9 for the linear model.
  expect_close(doubles(f["data"][1]["y"]), doubles(r["wt_line"]), 1e-7, "wt probabilities");
  EXPECT_EQ(f["layout"]["yaxis"]["range"], (std::vector<int>{0, 1}));
  EXPECT_EQ(f["layout"]["yaxis2"]["title"]["text"], "Predicted Probability");
  EXPECT_EQ(f["layout"]["xaxis2"]["linewidth"], 2);
  EXPECT_EQ(f["layout"]["yaxis2"]["showgrid"], true);
  EXPECT_EQ(f["layout"]["title"]["text"], "Logistic Regression Probability Plots: am vs Predictors");
  EXPECT_FALSE(f["layout"].contains("annotations"));  // no panel titles
}

TEST(MultiLogisticScatter, OutcomeCodingCategoricalBarsAndRefusal) {
  const Column x = Column::floats({1, 2, 3, 4, 5, 6, 7, 8});
  const Column g = Column::texts({"b", "a", "b", "a", "a", "b", "a", "b"});
  // Stored as 1 and 2: the points sit at 0 and 1, 2 coded as 1.
  const Column y12 = Column::ints({1, 1, 2, 1, 2, 1, 2, 2});
  // The outcomes overlap along x: the larger one occurs at 3 and the smaller one still at 4. So x
  // alone does not separate the classes.
  const FigureJson f = PD::multi_logregression_scatter_plot(y12, "y", {&x, &g}, {"x", "g"}, 600, 400).figure;
  EXPECT_EQ(f["data"][0]["y"], (std::vector<double>{0, 0, 1, 0, 1, 0, 1, 1}));
  // The categorical predictor starts at index 2, after the two traces of x, and is drawn as a bar
  // per category.
  EXPECT_EQ(f["data"][2]["type"], "bar");
  EXPECT_EQ(f["data"][2]["name"], "g predicted");
  // The categories are sorted: "a" comes first although the first row holds "b".
  EXPECT_EQ(f["data"][2]["x"], (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(f["layout"]["xaxis2"]["categoryorder"], "array");
  // Three distinct values cannot be coded as 0 and 1, so the call is refused rather than merging
  // two of them.
  const Column y3 = Column::ints({1, 2, 3, 1, 2, 3, 1, 2});
  EXPECT_EQ(error_of([&] { PD::multi_logregression_scatter_plot(y3, "y", {&x}, {"x"}, 600, 400); }),
            "Dependent variable must be binary (two categories).");
}

TEST(MultiMultinomialScatter, OneLinePerClassFromRsMultinom) {
  const FigurePair p =
      PD::multi_multilogression_scatter_plot(mt("gear"), "gear", {&mt("mpg"), &mt("hp")}, {"mpg", "hp"}, 900, 400);
  EXPECT_EQ(p.kind, PlotTypes::MULTI_MULTI_LOGREG_SCATTER);
  const FigureJson& f = p.figure;
  // Each line is named by its class, gear 3, 4 and 5, not by its position.
  EXPECT_EQ(names_of(f), (std::vector<std::string>{"mpg data", "mpg - 3", "mpg - 4", "mpg - 5", "hp data", "hp - 3",
                                                   "hp - 4", "hp - 5"}));
  const auto& r = ref("mnreg");
  for (std::size_t k = 0; k < 3; ++k) {
    std::vector<double> want;
    // The reference stores one row per grid point with one probability per class, so the curve of
    // class k is column k collected over the rows.
    for (const auto& row : r["mpg_line"]) want.push_back(row[k].get<double>());
    // The data trace of mpg is at index 0, which puts the line of class k at 1 + k.
    expect_close(doubles(f["data"][1 + k]["y"]), want, 1e-7, "class " + std::to_string(k));
  }
  EXPECT_EQ(f["data"][0]["showlegend"], false);
  EXPECT_EQ(f["layout"]["title"]["text"], "Multinomial Logistic Regression Probability Plots: gear vs Predictors");
  // Two categories are the binary case, one short of what this model accepts.
  const Column two = Column::ints({1, 2, 1, 2});
  const Column x = Column::floats({1, 2, 3, 4});
  EXPECT_EQ(error_of([&] { PD::multi_multilogression_scatter_plot(two, "y", {&x}, {"x"}, 600, 400); }),
            "Dependent variable must have three or more categories for multinomial regression.");
}
