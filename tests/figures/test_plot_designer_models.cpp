// The figures of fitted models. Coefficients, intervals, fitted values and probabilities are
// checked against R refits on mtcars (tools/r-reference/model_figures.R, written to
// tests/data/stats/model_figures_reference.json; each block there names its R call: lm with
// confint, glm(binomial) with confint.default, nnet::multinom).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include <fmt/format.h>

#include "../test_data.h"
#include "figures/plot_designer_models.h"
#include "figures/plot_types.h"

using namespace tvx;
namespace PD = tvx::PLotDesigner;

namespace {

// Gives the reference block by reference, so the parsed file must stay alive inside test_data. A
// misspelt block name throws from at() instead of yielding an empty object.
const nlohmann::json& plot_designer_models_ref(const char* block) {
  return test_data::reference("model_figures_reference.json").at(block);
}
// The predictor lists keep the address of what this returns, so it must be a column that lives on
// after the call and not a temporary.
const Column& plot_designer_models_mt(const char* name) { return test_data::col("mtcars", name); }

// Text values enter a model as categories, so this turns the numbers 4, 6 and 8 into a factor
// without declaring a type for the column.
Column plot_designer_models_as_texts(const Column& c) {
  std::vector<std::string> t;
  for (std::size_t i = 0; i < c.size(); ++i) t.push_back(value_to_text(c.value(i)));
  return Column::texts(t);
}

std::vector<double> plot_designer_models_doubles(const nlohmann::json& j) { return j.get<std::vector<double>>(); }

// Scales the tolerance by the expected value once that exceeds 1 in size: with tol 1e-9, an
// expected 300 allows 3e-7 and an expected 0.01 allows 1e-9.
void plot_designer_models_expect_close(const std::vector<double>& got, const std::vector<double>& want, double tol,
                                       const std::string& what) {
  // The loop reads want at each index of got, so unequal lengths must stop it. The ASSERT leaves
  // this helper only; the calling test goes on.
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < got.size(); ++i)
    EXPECT_NEAR(got[i], want[i], tol * std::max(1.0, std::fabs(want[i]))) << what << " at " << i;
}

// Returns the message of whatever standard exception f throws, or an empty string if it returns
// normally. Tests that compare the message, or search it for a phrase, therefore also fail when
// nothing is thrown.
std::string plot_designer_models_error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// The path must exist and end in a string: get throws if the title text has another type.
std::string plot_designer_models_title(const FigureJson& f) { return f["layout"]["title"]["text"].get<std::string>(); }

// mpg ~ wt + hp + C(cyl), cyl given as texts.
struct Mlr {
  Column cyl = plot_designer_models_as_texts(plot_designer_models_mt("cyl"));
  // The last pointer refers to this object's own cyl member. A copied Mlr would still point at the
  // cyl of the original, so the tests construct one in place and do not copy it.
  std::vector<const Column*> cols{&plot_designer_models_mt("wt"), &plot_designer_models_mt("hp"), &cyl};
  std::vector<std::string> names{"wt", "hp", "cyl"};
};

}  // namespace

// ---- analysis of covariance ----

TEST(AncovaFigures, AdjustedMeansAndIntervalsAreRsPredictAtTheCovariateMean) {
  // The arguments run group, outcome, covariate, each column followed by its display name. The
  // reference block holds R's predictions for the three groups with the covariate at its mean.
  const FigurePair p = PD::ancova_adj_means(plot_designer_models_mt("cyl"), "cyl", plot_designer_models_mt("mpg"),
                                            "mpg", plot_designer_models_mt("wt"), "wt", 700, 450);
  EXPECT_EQ(p.kind, PlotTypes::ANCOVA_ADJ_MEANS);
  const auto& r = plot_designer_models_ref("ancova");
  ASSERT_EQ(p.figure["data"].size(), 1u);
  const auto& bar = p.figure["data"][0];
  EXPECT_EQ(bar["type"], "bar");
  EXPECT_EQ(bar["x"], (std::vector<std::string>{"4", "6", "8"}));
  plot_designer_models_expect_close(plot_designer_models_doubles(bar["y"]), plot_designer_models_doubles(r["fit"]),
                                    1e-10, "adjusted means");
  std::vector<double> half;
  // R reports the bounds and the figure stores arm lengths, so the expected arm is the upper bound
  // minus the fit. One side is enough because the interval of a linear prediction is symmetric.
  for (std::size_t k = 0; k < 3; ++k) half.push_back(r["upr"][k].get<double>() - r["fit"][k].get<double>());
  plot_designer_models_expect_close(plot_designer_models_doubles(bar["error_y"]["array"]), half, 1e-9,
                                    "interval half widths");
  EXPECT_EQ(bar["error_y"]["type"], "data");
  // The bar label is the mean with three fixed decimals; formatting R's value in the same way also
  // checks the rounding.
  EXPECT_EQ(bar["text"][0], fmt::format("{:.3f}", r["fit"][0].get<double>()));
  EXPECT_EQ(bar["marker"]["color"][1], "rgb(255, 127, 14)");
  // mean(wt) = 3.21725 prints with 3 significant digits.
  EXPECT_EQ(plot_designer_models_title(p.figure),
            "Adjusted Means: mpg by cyl<br><sup>(covariate wt held at mean = 3.22)</sup>");
  EXPECT_EQ(p.figure["layout"]["yaxis"]["title"]["text"], "Adjusted Mean mpg");
  EXPECT_EQ(p.figure["layout"]["xaxis"]["type"], "category");  // groups 4, 6, 8 are no number line
  EXPECT_EQ(p.figure["layout"]["showlegend"], false);
}

TEST(AncovaFigures, CovariateMeanSubtitleUsesThreeSignificantDigits) {
  // Four rows are the fewest that are accepted, since the refusal tested further down applies
  // below four.
  const Column g = Column::texts({"a", "b", "a", "b"});
  const Column y = Column::floats({1, 2, 3, 5});
  // The first covariate differs in one value by 1e-9, so it is not constant and still has a mean
  // that prints as 2.35. The second has mean (0.25 + 0.75 + 0 + 1) / 4 = 0.5, which must print
  // without trailing zeros.
  const struct {
    std::vector<double> x;
    const char* shown;
  } cases[] = {{{2.3456, 2.3456, 2.3456, 2.3456 + 1e-9}, "2.35"}, {{0.25, 0.75, 0.0, 1.0}, "0.5"}};
  for (const auto& c : cases) {
    const FigureJson f = PD::ancova_adj_means(g, "g", y, "y", Column::floats(c.x), "x", 600, 400).figure;
    // The closing bracket belongs to the searched text: without it "0.5" would also match "0.500".
    EXPECT_NE(plot_designer_models_title(f).find(std::string("held at mean = ") + c.shown + ")"), std::string::npos)
        << plot_designer_models_title(f);
  }
}

TEST(AncovaFigures, InteractionLinesAreParallelFitsOverTheWholeCovariateRange) {
  const FigurePair p =
      PD::ancova_interaction_plot(plot_designer_models_mt("cyl"), "cyl", plot_designer_models_mt("mpg"), "mpg",
                                  plot_designer_models_mt("wt"), "wt", 700, 450);
  EXPECT_EQ(p.kind, PlotTypes::ANCOVA_INTERACTION);
  const auto& r = plot_designer_models_ref("ancova");
  // Each of the three groups adds a point trace at 2k and a line trace at 2k + 1.
  ASSERT_EQ(p.figure["data"].size(), 6u);
  for (std::size_t k = 0; k < 3; ++k) {
    const std::string g = r["groups"][k];
    const auto& pts = p.figure["data"][2 * k];
    const auto& line = p.figure["data"][2 * k + 1];
    EXPECT_EQ(pts["name"], g + " (data)");
    EXPECT_EQ(line["name"], g + " (fit)");
    EXPECT_EQ(pts["marker"]["color"], line["line"]["color"]);
    // All the groups are compared with one and the same grid, so a line also covers covariate
    // values at which its group has no observations.
    plot_designer_models_expect_close(plot_designer_models_doubles(line["x"]), plot_designer_models_doubles(r["grid"]),
                                      1e-12, "grid");
    plot_designer_models_expect_close(plot_designer_models_doubles(line["y"]),
                                      plot_designer_models_doubles(r["lines"][g]), 1e-9, "line " + g);
  }
  EXPECT_EQ(plot_designer_models_title(p.figure),
            "ANCOVA Interaction Lines: mpg by wt (parallel slopes = no interaction)");
}

TEST(AncovaFigures, GroupsAreOrderedByTheirTextAndTooFewRowsAreRefused) {
  const Column g = Column::ints({10, 2, 1, 10, 2, 1});
  const Column y = Column::floats({5, 3, 1, 6, 4, 2});
  const Column x = Column::floats({1, 1, 1, 2, 2, 2});
  const FigureJson f = PD::ancova_adj_means(g, "g", y, "y", x, "x", 600, 400).figure;
  // Integer groups are ordered as texts here, which puts "10" between "1" and "2".
  EXPECT_EQ(f["data"][0]["x"], (std::vector<std::string>{"1", "10", "2"}));
  // The three NAN entries count as missing, which leaves three complete rows, one fewer than the
  // minimum. Both ANCOVA figures must refuse them, each with its own message.
  const Column few = Column::floats({1, 2, 3, NAN, NAN, NAN});
  EXPECT_EQ(plot_designer_models_error_of([&] { PD::ancova_adj_means(g, "g", y, "y", few, "x", 600, 400); }),
            "Not enough data to compute adjusted means (N < 4).");
  EXPECT_EQ(plot_designer_models_error_of([&] { PD::ancova_interaction_plot(g, "g", y, "y", few, "x", 600, 400); }),
            "Not enough data for interaction plot (N < 4).");
}

// ---- multiple linear regression ----

TEST(MlrFigures, CoefficientForestIsRsLmWithConfint) {
  const Mlr m;
  const FigurePair p = PD::mlr_coefficient_forest(plot_designer_models_mt("mpg"), "mpg", m.cols, m.names, 700, 300);
  EXPECT_EQ(p.kind, PlotTypes::MLR_COEF_FOREST);
  const auto& r = plot_designer_models_ref("mlr");
  const FigureJson& f = p.figure;
  // The four rows are wt, hp and the two cyl levels that are compared with the reference level 4.
  ASSERT_EQ(f["data"].size(), 4u);              // every coefficient but the intercept
  ASSERT_EQ(f["layout"]["shapes"].size(), 5u);  // one interval per row and the line at 0
  for (std::size_t i = 0; i < 4; ++i) {
    const auto& t = f["data"][i];
    const auto& s = f["layout"]["shapes"][i];
    // The reference lists the intercept first, so row i of the figure corresponds to entry i + 1
    // there.
    EXPECT_EQ(t["y"][0].get<std::string>(), r["labels"][i + 1].get<std::string>());
    EXPECT_NEAR(t["x"][0].get<double>(), r["coef"][i + 1].get<double>(), 1e-9);
    // The interval is not an error bar of the trace but a line shape in the layout, so shape i
    // must stay in step with trace i.
    EXPECT_NEAR(s["x0"].get<double>(), r["low"][i + 1].get<double>(), 1e-9);
    EXPECT_NEAR(s["x1"].get<double>(), r["high"][i + 1].get<double>(), 1e-9);
    // R's p value decides the expected colour: below 0.05 the row is blue, otherwise grey. The
    // interval takes the same colour as its marker.
    const bool significant = r["p"][i + 1].get<double>() < 0.05;
    EXPECT_EQ(t["marker"]["color"], significant ? "#1a5fa8" : "#aaaaaa") << t["y"][0];
    EXPECT_EQ(s["line"]["color"], t["marker"]["color"]);
    EXPECT_EQ(t["showlegend"], false);
  }
  EXPECT_EQ(f["data"][0]["hovertemplate"],
            fmt::format("<b>wt</b><br>β={:.4f}<br>95% CI [{:.4f}, {:.4f}]<extra></extra>", r["coef"][1].get<double>(),
                        r["low"][1].get<double>(), r["high"][1].get<double>()));
  EXPECT_EQ(plot_designer_models_title(f), "<b>Coefficient Forest Plot — mpg</b>");
  EXPECT_EQ(f["layout"]["yaxis"]["autorange"], "reversed");
  // Four rows need 45 * 4 + 140 = 320 pixels, more than the 300 asked for.
  EXPECT_EQ(f["layout"]["height"], 320);
  EXPECT_EQ(f["layout"]["margin"]["l"], 160);
}

// cyl typed categorical over its numbers 4, 6, 8 is a factor against its smallest code, as the
// result's own fit takes it: R's lm(mpg ~ wt + hp + factor(cyl)). Without the
// type it is one slope, which R's factor() fit is not.
TEST(MlrFigures, NumericColumnTypedCategoricalEntersAsFactor) {
  // The third column holds plain numbers here, unlike the text version in Mlr, so only the type
  // flags passed below can make it a factor.
  const std::vector<const Column*> cols{&plot_designer_models_mt("wt"), &plot_designer_models_mt("hp"),
                                        &plot_designer_models_mt("cyl")};
  const std::vector<std::string> names{"wt", "hp", "cyl"};
  const auto& r = plot_designer_models_ref("mlr_typed");
  // The flags run parallel to the predictors: only the third, cyl, is declared categorical.
  // Leaving the list out, as the later call does, treats a numeric column as a number.
  const FigureJson f =
      PD::mlr_coefficient_forest(plot_designer_models_mt("mpg"), "mpg", cols, names, 700, 300, {false, false, true})
          .figure;
  ASSERT_EQ(f["data"].size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(f["data"][i]["y"][0].get<std::string>(), r["labels"][i + 1].get<std::string>());
    EXPECT_NEAR(f["data"][i]["x"][0].get<double>(), r["coef"][i + 1].get<double>(), 1e-9);
    EXPECT_NEAR(f["layout"]["shapes"][i]["x0"].get<double>(), r["low"][i + 1].get<double>(), 1e-9);
  }
  const FigureJson slope =
      PD::mlr_coefficient_forest(plot_designer_models_mt("mpg"), "mpg", cols, names, 700, 300).figure;
  // Three traces instead of four: cyl contributes a single slope where the factor contributed one
  // coefficient for each of two levels.
  EXPECT_EQ(slope["data"].size(), 3u);
  EXPECT_EQ(slope["data"][2]["y"][0], "cyl");
  // The actual-against-fitted figure refits the same categorical model.
  const Mlr texts;
  // Typed numbers and texts must lead to the same model. The levels 4, 6 and 8 sort alike as
  // numbers and as texts, so both have 4 as the reference level, and the results are compared
  // without a tolerance.
  const FigureJson a =
      PD::mlr_actual_vs_predicted(plot_designer_models_mt("mpg"), "mpg", cols, names, 600, 400, {false, false, true})
          .figure;
  const FigureJson b =
      PD::mlr_actual_vs_predicted(plot_designer_models_mt("mpg"), "mpg", texts.cols, texts.names, 600, 400).figure;
  EXPECT_EQ(a["data"][0]["x"], b["data"][0]["x"]);
  EXPECT_EQ(a["data"][0]["y"], b["data"][0]["y"]);
}

TEST(MlrFigures, ForestOfCategoricalPredictorsOnlyAndOfAReservedName) {
  // With cyl as the sole predictor there is no numeric slope at all, so the forest consists of the
  // two level contrasts against 4.
  const Column cyl = plot_designer_models_as_texts(plot_designer_models_mt("cyl"));
  const FigureJson f =
      PD::mlr_coefficient_forest(plot_designer_models_mt("mpg"), "mpg", {&cyl}, {"cyl"}, 600, 400).figure;
  ASSERT_EQ(f["data"].size(), 2u);
  EXPECT_EQ(f["data"][0]["y"][0], "cyl[T.6]");  // first listed, on top of the reversed axis
  EXPECT_EQ(f["data"][1]["y"][0], "cyl[T.8]");
  // A predictor named like a word of the formula language is labelled by its own name.
  const FigureJson q = PD::mlr_coefficient_forest(plot_designer_models_mt("mpg"), "mpg",
                                                  {&plot_designer_models_mt("wt")}, {"Q"}, 600, 400)
                           .figure;
  // The axis label and the trace name are checked separately, since any internal replacement name
  // could leak into either.
  EXPECT_EQ(q["data"][0]["y"][0], "Q");
  EXPECT_EQ(q["data"][0]["name"], "Q");
}

TEST(MlrFigures, ActualVsPredictedAndResidualsAreRsFittedValues) {
  const Mlr m;
  const auto& r = plot_designer_models_ref("mlr");
  const FigurePair a = PD::mlr_actual_vs_predicted(plot_designer_models_mt("mpg"), "mpg", m.cols, m.names, 600, 400);
  EXPECT_EQ(a.kind, PlotTypes::MLR_ACTUAL_PRED);
  // The fitted values lie on the x axis of this figure, and the observed ones on y.
  plot_designer_models_expect_close(plot_designer_models_doubles(a.figure["data"][0]["x"]),
                                    plot_designer_models_doubles(r["fitted"]), 1e-9, "fitted");
  EXPECT_EQ(a.figure["data"][0]["name"], "Observations");
  EXPECT_EQ(a.figure["data"][1]["name"], "Perfect fit (y = x)");
  // The annotation is compared as finished text, so it covers both the value of R² and its three
  // decimals.
  EXPECT_EQ(a.figure["layout"]["annotations"][0]["text"], fmt::format("R² = {:.3f}", r["r2"].get<double>()));
  EXPECT_EQ(a.figure["layout"]["xaxis"]["title"]["text"], "Predicted mpg");
  const FigurePair res = PD::mlr_residual_vs_fitted(plot_designer_models_mt("mpg"), "mpg", m.cols, m.names, 600, 400);
  EXPECT_EQ(res.kind, PlotTypes::MLR_RESIDUAL);
  const auto fitted = plot_designer_models_doubles(r["fitted"]);
  std::vector<double> want;
  // The reference has no residuals, so they are derived as observed minus fitted; the opposite
  // sign would mirror the plot about 0.
  for (std::size_t i = 0; i < fitted.size(); ++i)
    want.push_back(plot_designer_models_mt("mpg").as_double(i) - fitted[i]);
  plot_designer_models_expect_close(plot_designer_models_doubles(res.figure["data"][0]["y"]), want, 1e-9, "residuals");
  // The second trace is the smooth curve, which is absent from the actual-against-predicted
  // figure.
  ASSERT_EQ(res.figure["data"].size(), 2u);
  EXPECT_EQ(res.figure["data"][1]["name"], "LOWESS");
  EXPECT_EQ(plot_designer_models_title(res.figure), "Residuals vs Fitted — mpg");
}

// ---- logistic regression ----

TEST(LogregFigures, OddsRatioForestIsRsGlmWithWaldIntervals) {
  const FigurePair p = PD::logreg_odds_ratio_forest(plot_designer_models_mt("am"), "am",
                                                    {&plot_designer_models_mt("wt"), &plot_designer_models_mt("hp")},
                                                    {"wt", "hp"}, 600, 400);
  EXPECT_EQ(p.kind, PlotTypes::LOGREG_OR_FOREST);
  const auto& r = plot_designer_models_ref("logreg");
  for (std::size_t i = 0; i < 2; ++i) {
    // The model estimates log odds, so exp turns a coefficient into an odds ratio. Entry 0 of the
    // reference is the intercept, which the forest leaves out.
    const double orr = std::exp(r["coef"][i + 1].get<double>());
    // Both fits stop at a relative change of the deviance near 1e-10 to 1e-12: 1e-6 relative.
    EXPECT_NEAR(p.figure["data"][i]["x"][0].get<double>(), orr, 1e-6 * orr);
    // The limits are computed on the log odds scale and then exponentiated. The interval is
    // therefore uneven about the odds ratio but even on the log axis checked below.
    const double lo = std::exp(r["low"][i + 1].get<double>()), hi = std::exp(r["high"][i + 1].get<double>());
    EXPECT_NEAR(p.figure["layout"]["shapes"][i]["x0"].get<double>(), lo, 1e-6 * lo);
    EXPECT_NEAR(p.figure["layout"]["shapes"][i]["x1"].get<double>(), hi, 1e-6 * hi);
  }
  EXPECT_EQ(p.figure["layout"]["xaxis"]["type"], "log");
  // Shapes 0 and 1 are the intervals of wt and hp, so shape 2 is the reference line. It stands at
  // 1, the odds ratio of no effect, where the linear forest uses 0.
  EXPECT_EQ(p.figure["layout"]["shapes"][2]["x0"], 1.0);
  EXPECT_EQ(plot_designer_models_title(p.figure), "<b>Odds Ratio Forest Plot — am</b>");
}

TEST(LogregFigures, ProbabilitiesAndRocAreRsFittedProbabilities) {
  const auto& r = plot_designer_models_ref("logreg");
  const std::vector<const Column*> cols{&plot_designer_models_mt("wt"), &plot_designer_models_mt("hp")};
  const FigurePair d = PD::logreg_predicted_proba(plot_designer_models_mt("am"), "am", cols, {"wt", "hp"}, 600, 400);
  EXPECT_EQ(d.kind, PlotTypes::LOGREG_PRED_DIST);
  // One list per outcome class. The comparison with 0.5 in the loop yields 0 or 1 and serves
  // directly as the index, and rows keep their order within a class, as the figure must too.
  std::vector<double> want[2];
  for (std::size_t i = 0; i < 32; ++i)
    want[plot_designer_models_mt("am").as_double(i) > 0.5].push_back(r["prob"][i].get<double>());
  for (int c = 0; c < 2; ++c) {
    // The tolerance is wider than for the linear model because both programs reach these
    // probabilities by iteration.
    plot_designer_models_expect_close(plot_designer_models_doubles(d.figure["data"][c]["x"]), want[c], 1e-7,
                                      "class " + std::to_string(c));
    EXPECT_EQ(d.figure["data"][c]["name"], "Class " + std::to_string(c));
  }
  EXPECT_EQ(d.figure["layout"]["barmode"], "overlay");

  const FigurePair roc = PD::logreg_model_roc(plot_designer_models_mt("am"), "am", cols, {"wt", "hp"}, 600, 400);
  EXPECT_EQ(roc.kind, PlotTypes::LOGREG_ROC);
  // The area is formatted once and then expected in the legend and in the title, so the two cannot
  // disagree.
  const std::string auc = fmt::format("{:.3f}", r["auc"].get<double>());
  EXPECT_EQ(roc.figure["data"][0]["name"], "Model ROC (AUC = " + auc + ")");
  EXPECT_EQ(roc.figure["data"][1]["name"], "Reference (AUC = 0.500)");
  EXPECT_EQ(plot_designer_models_title(roc.figure), "Model ROC Curve — am  [AUC = " + auc + "]");
  // The axis extends slightly beyond 0 and 1, which keeps the parts of the curve that run along
  // the edges visible.
  EXPECT_EQ(roc.figure["layout"]["xaxis"]["range"], (std::vector<double>{-0.02, 1.02}));
}

TEST(LogregFigures, OutcomeCodingAndRefusals) {
  const Column x = Column::floats({1, 2, 3, 4, 5, 6, 7, 8});
  // 1/2 codes 2 as 1; no/yes codes yes as 1: both give the same forest as 0/1.
  const Column zero_one = Column::ints({0, 0, 1, 0, 1, 0, 1, 1});
  const Column one_two = Column::ints({1, 1, 2, 1, 2, 1, 2, 2});
  const Column no_yes = Column::texts({"no", "no", "yes", "no", "yes", "no", "yes", "yes"});
  // The odds ratio of the 0/1 outcome serves as the yardstick for the other two codings.
  const double base = PD::logreg_odds_ratio_forest(zero_one, "y", {&x}, {"x"}, 600, 400).figure["data"][0]["x"][0];
  // Once recoded, the three outcomes are the same zeros and ones, so the fits should agree to
  // rounding; EXPECT_DOUBLE_EQ allows only a few units in the last place.
  for (const Column* y : {&one_two, &no_yes})
    EXPECT_DOUBLE_EQ(PD::logreg_odds_ratio_forest(*y, "y", {&x}, {"x"}, 600, 400).figure["data"][0]["x"][0], base);
  // Larger x goes with outcome 1, so the ratio exceeds 1. Coding the classes the other way round
  // would give its reciprocal, below 1.
  EXPECT_GT(base, 1.0);
  // Three values are refused instead of being folded into "largest against the rest".
  const Column three = Column::ints({0, 1, 2, 0, 1, 2, 0, 1});
  EXPECT_EQ(plot_designer_models_error_of([&] { PD::logreg_predicted_proba(three, "y", {&x}, {"x"}, 600, 400); }),
            "Dependent variable must be binary (two categories).");
  // With one class there are no pairs of a positive and a negative case to compare, so a ROC curve
  // is undefined.
  const Column single = Column::ints({1, 1, 1, 1, 1, 1, 1, 1});
  EXPECT_EQ(plot_designer_models_error_of([&] { PD::logreg_model_roc(single, "y", {&x}, {"x"}, 600, 400); }),
            "Outcome variable must have both classes to plot ROC.");
  // x separates the classes completely: no finite odds ratio exists.
  const Column separated = Column::ints({0, 0, 0, 0, 1, 1, 1, 1});
  // Only a phrase of the message is looked for, which leaves the rest of its wording free. If
  // nothing were thrown, find would return npos on the empty string and the test would fail.
  EXPECT_NE(plot_designer_models_error_of([&] {
              PD::logreg_odds_ratio_forest(separated, "y", {&x}, {"x"}, 600, 400);
            }).find("The predictors separate the outcome classes"),
            std::string::npos);
  // Collinear predictors.
  const Column twice = Column::floats({2, 4, 6, 8, 10, 12, 14, 16});
  // The second predictor is exactly twice the first, so infinitely many pairs of coefficients give
  // the same fit and no single answer exists.
  EXPECT_NE(plot_designer_models_error_of([&] {
              PD::logreg_model_roc(zero_one, "y", {&x, &twice}, {"x", "x2"}, 600, 400);
            }).find("perfectly collinear"),
            std::string::npos);
}

// x splits the outcome with four rows on the split (x = 9, both outcomes): x has no odds ratio and
// is left out of the forest, whose title names it; z keeps its own.
TEST(LogregFigures, ASeparatedCoefficientIsLeftOutOfTheForest) {
  const Column x = Column::floats({1, 2, 3, 4, 5, 6, 9, 9, 9, 9, 12, 13, 14, 15, 16, 17});
  // Within the four tied rows z does not sort the outcomes: 0.5 and -0.4 go with 0, while 0.2 and
  // 0.9 go with 1. That overlap is what gives z a finite estimate.
  const Column z =
      Column::floats({0.3, -1.2, 0.8, 1.5, -0.4, 0.1, 0.5, 0.2, -0.4, 0.9, -0.9, 2.1, -1.6, 0.5, 1.1, -0.2});
  const Column y = Column::ints({0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1});
  const FigurePair p = PD::logreg_odds_ratio_forest(y, "y", {&x, &z}, {"x", "z"}, 600, 400);
  // One trace is left of two predictors, so the position of a trace no longer equals the position
  // of its predictor.
  ASSERT_EQ(p.figure["data"].size(), 1u);
  EXPECT_EQ(p.figure["data"][0]["name"], "z");
  // A bound on the size is enough here: an estimate dragged along by the separation would be
  // enormous, while the real one is moderate.
  EXPECT_LT(p.figure["data"][0]["x"][0].get<double>(), 100.0);
  EXPECT_EQ(plot_designer_models_title(p.figure),
            "<b>Odds Ratio Forest Plot — y</b><br><sup>Not estimable (the outcome is separated): x</sup>");
}

// ---- multinomial regression ----

// Class c lies above every a and b: its block has no estimates, its cells are empty and say so;
// b's block against a keeps its numbers.
TEST(MnregFigures, TheHeatmapLeavesSeparatedCoefficientsEmpty) {
  std::vector<double> xs;
  // The rows have x = 1 to 18. Classes a and b alternate irregularly over 1 to 12, so they
  // overlap, and c occupies 13 to 18 alone.
  for (int i = 1; i <= 18; ++i) xs.push_back(i);
  const Column x = Column::floats(xs);
  const Column cls =
      Column::texts({"a", "b", "a", "a", "b", "a", "b", "b", "a", "b", "a", "b", "c", "c", "c", "c", "c", "c"});
  const FigureJson h = PD::mnreg_coefficient_heatmap(cls, "cls", {&x}, {"x"}, 600, 400).figure;
  const auto& tr = h["data"][0];
  ASSERT_EQ(tr["z"].size(), 2u);
  // Rows are the intercept and the slope of x. Column 0 is b and column 1 is c, both measured
  // against a, the first class by text.
  for (std::size_t r = 0; r < 2; ++r) {
    // Appending the whole trace prints the values and their labels when a cell is not what was
    // expected.
    EXPECT_TRUE(tr["z"][r][0].is_number()) << tr.dump();
    EXPECT_TRUE(tr["z"][r][1].is_null()) << tr.dump();
    EXPECT_EQ(tr["text"][r][1], "not estimable");
  }
}

TEST(MnregFigures, HeatmapAndMeanProbabilitiesAreRsMultinom) {
  const auto& r = plot_designer_models_ref("mnreg");
  const std::vector<const Column*> cols{&plot_designer_models_mt("mpg"), &plot_designer_models_mt("hp")};
  const FigurePair h =
      PD::mnreg_coefficient_heatmap(plot_designer_models_mt("gear"), "gear", cols, {"mpg", "hp"}, 600, 400);
  EXPECT_EQ(h.kind, PlotTypes::MNREG_COEF_HEAT);
  const auto& t = h.figure["data"][0];
  // Gear 3 has no column, since it is the reference class that the coefficients of 4 and 5 are
  // measured against.
  EXPECT_EQ(t["x"], (std::vector<std::string>{"4", "5"}));
  EXPECT_EQ(t["y"], (std::vector<std::string>{"Intercept", "mpg", "hp"}));
  for (std::size_t row = 0; row < 3; ++row)
    for (std::size_t c = 0; c < 2; ++c) {
      // The reference is indexed by class and then by coefficient, the figure by coefficient and
      // then by class, so the indices are swapped here.
      const double want = r["coef"][c][row].get<double>();
      EXPECT_NEAR(t["z"][row][c].get<double>(), want, 1e-7 * std::max(1.0, std::fabs(want))) << row << "," << c;
    }
  // Centring the colour scale on 0 lets the colour show the sign of a coefficient, whatever the
  // spread of the values.
  EXPECT_EQ(t["zmid"], 0);
  EXPECT_EQ(h.figure["layout"]["yaxis"]["autorange"], "reversed");
  const FigurePair b =
      PD::mnreg_predicted_proba_bar(plot_designer_models_mt("gear"), "gear", cols, {"mpg", "hp"}, 600, 400);
  EXPECT_EQ(b.kind, PlotTypes::MNREG_PRED_BAR);
  // At the maximum of the likelihood the mean fitted probabilities are the class shares
  // (15, 12 and 5 of 32).
  plot_designer_models_expect_close(plot_designer_models_doubles(b.figure["data"][0]["y"]),
                                    plot_designer_models_doubles(r["mean_prob"]), 1e-9, "mean probabilities");
  // The first class is the largest, with 15 of 32 rows or about 0.469, so the axis should end near
  // 1.2 * 0.469 = 0.5625 and leave headroom above the tallest bar.
  const double top = r["mean_prob"][0].get<double>();
  EXPECT_NEAR(b.figure["layout"]["yaxis"]["range"][1].get<double>(), 1.2 * top, 1e-6);
}

TEST(MnregFigures, ClassesSortByTextAndTheBarRangeIsCapped) {
  // Classes 10, 9, 2 sort by text as 10, 2, 9: 10 is the reference.
  const Column y = Column::ints({10, 9, 2, 10, 9, 2, 10, 9, 2, 2, 10, 9});
  const Column x = Column::floats({1, 2, 3, 2, 3, 1, 3, 1, 2, 2, 1, 3});
  const FigureJson h = PD::mnreg_coefficient_heatmap(y, "y", {&x}, {"x"}, 600, 400).figure;
  // The reference class 10 is missing from the heatmap, while the bar figure below shows all three
  // classes, because every class has a probability.
  EXPECT_EQ(h["data"][0]["x"], (std::vector<std::string>{"2", "9"}));
  const FigureJson b = PD::mnreg_predicted_proba_bar(y, "y", {&x}, {"x"}, 600, 400).figure;
  EXPECT_EQ(b["data"][0]["x"], (std::vector<std::string>{"10", "2", "9"}));
  // Shares of 1/3: range 1.2 / 3 = 0.4. A class holding 0.99 of the rows caps at 1.15.
  EXPECT_NEAR(b["layout"]["yaxis"]["range"][1].get<double>(), 0.4, 1e-6);
  // Two of the 200 rows get classes of their own, which leaves 198 / 200 = 0.99 for class 1. The
  // usual headroom would be 1.2 * 0.99 = 1.188, beyond the cap.
  std::vector<std::int64_t> many(200, 1);
  many[0] = 2;
  many[1] = 3;
  std::vector<double> xs;
  for (int i = 0; i < 200; ++i) xs.push_back(i % 7);
  const Column xcol = Column::floats(xs);
  const FigureJson capped = PD::mnreg_predicted_proba_bar(Column::ints(many), "y", {&xcol}, {"x"}, 600, 400).figure;
  // The cap is a constant and not a computed product, so it can be compared exactly, unlike the
  // range of 0.4 above.
  EXPECT_EQ(capped["layout"]["yaxis"]["range"][1], 1.15);
  const Column four = Column::floats({1, 2, 3, 4});
  // Two classes are refused here too, with the same message as the multinomial scatter figure
  // gives.
  EXPECT_EQ(plot_designer_models_error_of([&] {
              PD::mnreg_coefficient_heatmap(Column::ints({1, 2, 1, 2}), "y", {&four}, {"x"}, 600, 400);
            }),
            "Dependent variable must have three or more categories for multinomial regression.");
  // A continuous outcome has a class per value: 2,600 classes of 3 columns are refused before the
  // fit instead of building an information matrix of 7,800 squared entries.
  std::vector<double> cont, c1, c2;
  // Steps of 0.5 make the 2600 outcomes all distinct. With an intercept and two slopes for each
  // class but the reference, the model would need 2599 * 3 = 7797 coefficients, above the limit of
  // 5000.
  for (int i = 0; i < 2600; ++i) {
    cont.push_back(i * 0.5);
    c1.push_back(i % 13);
    c2.push_back(i % 7);
  }
  const Column x1 = Column::floats(c1), x2 = Column::floats(c2);
  // The message must name the number of classes, which points the user to the outcome as the cause
  // and not to the predictors.
  EXPECT_EQ(plot_designer_models_error_of([&] {
              PD::mnreg_predicted_proba_bar(Column::floats(cont), "y", {&x1, &x2}, {"a", "b"}, 600, 400);
            }),
            "The multinomial model would need more than 5000 coefficients (2600 outcome classes); use an outcome with "
            "fewer categories.");
}
