// The survival, ROC, normality and agreement figures: the trace structure the plot editor reads,
// the edge cases of each builder, and a gallery document per builder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "figures/plot_designer_agreement.h"
#include "figures/plot_designer_survival.h"
#include "figures/plot_types.h"
#include "stats/kaplan_meier.h"

namespace tvx {
namespace {

namespace PD = PLotDesigner;
using PT = PlotTypes;

// One stored estimate, as the Kaplan-Meier analysis writes it.
nlohmann::json estimate(const std::string& label, const std::vector<double>& t, const std::vector<double>& e) {
  // The estimate comes from the real fit, so the figure tests also depend on kaplan_meier. In e, 1
  // marks an event and 0 a censored time.
  const stats::KaplanMeierFit f = stats::kaplan_meier(t, e);
  // The label serves as part of the data's own keys: the survival column is named after it, and
  // the limits are label + "_lower_0.95" and label + "_upper_0.95". A builder must look these up
  // with the raw label and escape it only for display.
  return {{"label", label},
          {"survival_table", {{"time", f.time}, {label, f.survival}}},
          {"confidence_band", {{"time", f.time}, {label + "_lower_0.95", f.lower}, {label + "_upper_0.95", f.upper}}},
          {"event_table",
           {{"time", f.event_time}, {"at_risk", f.at_risk}, {"observed", f.observed}, {"censored", f.censored}}},
          {"median", f.median}};
}

// Holds three estimates, not two. KM_estimate is a and "b <x>" pooled: the nine times 1 to 8 and
// 11, with the same events and the same two censorings at 3 and 11.
nlohmann::json plot_designer_survival_two_groups() {
  return nlohmann::json::array({estimate("a", {2, 3, 5, 7, 11}, {1, 0, 1, 1, 0}),
                                estimate("b <x>", {1, 4, 6, 8}, {1, 1, 1, 1}),
                                estimate("KM_estimate", {1, 2, 3, 4, 5, 6, 7, 8, 11}, {1, 1, 0, 1, 1, 1, 1, 1, 0})});
}

// Just the raw scores and labels vary; the curve and its summary are fixed and not computed from
// them. The fixed parts agree with each other: the area is 0.25 + 0.5 = 0.75, and at index 1
// Youden's J is 1 - 0.5 = 0.5.
nlohmann::json roc_doc(std::vector<double> score, std::vector<int> truth) {
  return {{"fpr", {0, 0.5, 1}}, {"tpr", {0, 1, 1}}, {"auc", 0.75},           {"auc_ci", {0.5, 1.0}},
          {"optimal_idx", 1},   {"youden_j", 0.5},  {"score_name", "s & t"}, {"label_name", "y"},
          {"y_true", truth},    {"y_score", score}};
}

TEST(SurvivalFigures, KaplanMeierDrawsThreeTracesPerEstimateAsSteps) {
  const FigurePair km = PD::kaplan_meier_plot(plot_designer_survival_two_groups(), 600, 400);
  EXPECT_EQ(km.kind, PT::KAPLAN_MEIER);
  const auto& data = km.figure["data"];
  // Three traces for each of three estimates. Estimate k starts at index 3k with its curve,
  // followed by its band and its censoring marks, so 5 is b's marks and 6 to 8 belong to
  // KM_estimate.
  ASSERT_EQ(data.size(), 9u);
  EXPECT_EQ(data[0]["name"], "Survival: a");
  EXPECT_EQ(data[1]["name"], "95% CI: a");
  EXPECT_EQ(data[2]["name"], "Censored: a");
  EXPECT_EQ(data[3]["name"], "Survival: b &lt;x&gt;");
  // With the shape hv, the line stays level until the next time and then drops, which is how a
  // Kaplan-Meier estimate behaves between events.
  EXPECT_EQ(data[0]["line"]["shape"], "hv");
  // The band colour keeps the blanks of the colour's parts.
  EXPECT_EQ(data[1]["fillcolor"], "rgba(31, 119, 180,0.2)");
  EXPECT_EQ(data[6]["line"]["color"], data[8]["marker"]["color"]);  // the overall curve in colour 2
  // Group b has no censored observation: its trace is there, empty.
  EXPECT_TRUE(data[5]["x"].empty());
  // a is censored at 3 and 11: the marks sit on the step (S = 1/2... at 3 S is 0.8).
  EXPECT_EQ(data[2]["x"], (std::vector<double>{3, 11}));
  // At time 2 one of five at risk has the event, so S = 1 - 1/5 = 0.8. The censoring at 3 shrinks
  // the later risk sets but does not lower the curve.
  EXPECT_DOUBLE_EQ(data[2]["y"][0].get<double>(), 0.8);
  // The band polygon runs through the step vertices: its x repeats each inner time.
  const auto& bx = data[1]["x"];
  // A filled polygon has to spell out its corners, so an inner time appears twice, once with the
  // level before the step and once with the level after it.
  EXPECT_EQ(bx[1], bx[2]);
  const FigurePair rev = PD::kaplan_meier_reverse_plot(plot_designer_survival_two_groups(), 600, 400);
  // The reverse plot shows 1 - S, and the censoring marks must be flipped along with the curve or
  // they would float off it.
  EXPECT_DOUBLE_EQ(rev.figure["data"][2]["y"][0].get<double>(), 1 - 0.8);
}

// Group b's survival reaches 0 at its last time (8): its hazard curve keeps its last finite value
// up to 8 and ends there, instead of rising to a stand-in for infinity.
TEST(SurvivalFigures, CumulativeHazardEndsWhereSurvivalReachesZero) {
  const FigurePair h = PD::km_cumulative_hazard(plot_designer_survival_two_groups(), 600, 400);
  const auto& data = h.figure["data"];
  ASSERT_EQ(data.size(), 3u);
  const auto& b = data[1];
  // Cutting the curve short must shorten x and y together; unequal lengths would pair times with
  // the wrong values.
  ASSERT_EQ(b["x"].size(), b["y"].size());
  EXPECT_EQ(b["x"].back().get<double>(), 8.0);
  // S = 1, 3/4, 1/2, 1/4 up to time 6, then 0 at 8: H = -log S, held at log 4 up to 8.
  EXPECT_DOUBLE_EQ(b["y"].back().get<double>(), std::log(4.0));
  // The last two values are equal, so the curve ends in a level stretch up to time 8.
  EXPECT_DOUBLE_EQ(b["y"][b["y"].size() - 2].get<double>(), std::log(4.0));
  // The largest genuine value is KM_estimate's: its survival ends at 7/54, so H is about 2.04. The
  // bound of 5 leaves room for that but catches a large number put in place of infinity.
  for (const auto& tr : data)
    for (const auto& y : tr["y"]) EXPECT_LT(y.get<double>(), 5.0);
  // A group whose survival never reaches 0 keeps every time.
  EXPECT_EQ(data[0]["x"].back().get<double>(), 11.0);
}

TEST(SurvivalFigures, LogLogLeavesOutPointsWithoutAnEvent) {
  const FigurePair ll = PD::km_log_log(plot_designer_survival_two_groups(), 600, 400);
  // The curve plots log(-log S), which has no finite value at S = 1, before the first event, or at
  // S = 0. Those points have to be left out, since JSON cannot hold an infinity.
  for (const auto& tr : ll.figure["data"])
    for (const auto& y : tr["y"]) EXPECT_TRUE(std::isfinite(y.get<double>()));
  // An estimate with one usable point is skipped.
  const auto one = nlohmann::json::array({estimate("solo", {1, 2}, {1, 1})});  // S = 1/2, then 0
  // An estimate that cannot form a line is left out quietly: the call still returns a figure, here
  // without traces.
  EXPECT_TRUE(PD::km_log_log(one, 600, 400).figure["data"].empty());
  // An entry with a label but no tables is an error rather than a skipped estimate. The type
  // expected is the standard one, which nlohmann's own out_of_range does not derive from.
  EXPECT_THROW(PD::kaplan_meier_plot(nlohmann::json::array({{{"label", "x"}}}), 600, 400), std::out_of_range);
}

TEST(SurvivalFigures, LiftAndPrecisionRecall) {
  const FigurePair lift = PD::roc_lift_chart(roc_doc({0.9, 0.8, 0.1}, {1, 0, 1}), 600, 400);
  // Lift is the share of positives among the top k scores divided by the overall share, here 2/3.
  // The labels in score order are 1, 0, 1, so the values are 1 / (2/3) = 1.5, then 0.5 / (2/3) =
  // 0.75, and 1 once all are included.
  const auto y = lift.figure["data"][0]["y"];
  ASSERT_EQ(y.size(), 3u);
  EXPECT_DOUBLE_EQ(y[0].get<double>(), 1.5);
  EXPECT_DOUBLE_EQ(y[1].get<double>(), 0.75);
  EXPECT_DOUBLE_EQ(y[2].get<double>(), 1.0);
  const FigurePair pr = PD::roc_precision_recall(roc_doc({0.9, 0.8, 0.3, 0.1}, {1, 0, 0, 0}), 600, 400);
  // One positive among four gives a prevalence of 0.25, which sets both the text and the height of
  // the no-skill line.
  EXPECT_EQ(pr.figure["layout"]["annotations"][0]["text"], "No skill (prevalence = 0.250)");
  EXPECT_EQ(pr.figure["layout"]["shapes"][0]["y0"], 0.25);
  nlohmann::json no_raw = roc_doc({}, {});
  // Removing the key stands for a stored analysis without raw scores. The full message is compared
  // because it tells the user how to get the plot.
  no_raw.erase("y_true");
  try {
    (void)PD::roc_lift_chart(no_raw, 600, 400);
    ADD_FAILURE();
  } catch (const std::invalid_argument& e) {
    EXPECT_EQ(
        std::string(e.what()),
        "Lift chart requires raw scores (y_true, y_score). Please re-run the ROC analysis to generate this plot.");
  }
  // Without a positive label the overall share is zero and the lift would divide by it, so the
  // builder refuses.
  EXPECT_THROW(PD::roc_lift_chart(roc_doc({0.5, 0.4}, {0, 0}), 600, 400), std::invalid_argument);
  // These two scores separate the labels perfectly, which would be an area of 1. The title's 0.750
  // shows that it is read from the stored summary and not recomputed.
  const FigurePair roc = PD::roc_curve_plot(roc_doc({0.9, 0.1}, {1, 0}), 600, 400);
  EXPECT_EQ(roc.figure["layout"]["title"]["text"],
            "ROC Curve of s &amp; t predicting y  [AUC = 0.750, 95% CI: 0.500\u20131.000]");
}

TEST(AgreementFigures, RankBinsHeatmapRangeAndBars) {
  auto kendall = [](std::size_t n) {
    nlohmann::json ranks = nlohmann::json::array();
    // One row per subject with a rank from each of three raters; the first two agree and the third
    // ranks in reverse. Mean ranks still rise with i, from 3 to 5 when n = 7, so the subjects have
    // a clear order for grouping.
    for (std::size_t i = 0; i < n; ++i) ranks.push_back({double(i + 1), double(i + 1), double(n - i)});
    return nlohmann::json{{"labels", {"a", "b", "c"}}, {"ranks", ranks}, {"W", 0.5}, {"p", 0.0004}};
  };
  const auto seven = PD::rank_concordance_lines(kendall(7), 600, 400).figure;
  std::vector<std::string> names;
  for (const auto& t : seven["data"]) names.push_back(t["name"]);
  // Seven subjects in five groups leave a remainder of two, which goes to the lowest groups: sizes
  // 2, 2, 1, 1, 1. The mean rank trace comes last.
  EXPECT_EQ(names, (std::vector<std::string>{"Lowest ranked (n = 2)", "Lower-middle (n = 2)", "Middle (n = 1)",
                                             "Upper-middle (n = 1)", "Highest ranked (n = 1)", "Mean rank"}));
  EXPECT_EQ(seven["layout"]["title"]["text"], "Rank Concordance  [Kendall's W = 0.500, p < 0.001, n = 7]");
  const auto three = PD::rank_concordance_lines(kendall(3), 600, 400).figure;
  // With fewer subjects than the five named groups, each gets a group of its own and a numbered
  // name.
  EXPECT_EQ(three["data"][2]["name"], "Group 3 (n = 1)");

  const nlohmann::json m{{"labels", {"a", "b", "c"}},
                         {"matrix", {{1.0, 0.6, -0.4}, {0.6, 1.0, NAN}, {-0.4, NAN, 1.0}}}};
  const auto heat = PD::agreement_heatmap(m, 600, 400).figure["data"][0];
  EXPECT_EQ(heat["zmin"], -1.0);
  EXPECT_EQ(heat["zmax"], 1.0);
  // The undefined pair of b and c is shown as n/a, while the diagonal, where a rater meets itself,
  // carries no text.
  EXPECT_EQ(heat["text"][1][2], "n/a");
  EXPECT_EQ(heat["text"][0][0], "");
  // Explicit stops, dark red low: a bare "RdBu" would mean plotly.js's own blue-to-red scale in
  // the HTML page.
  ASSERT_TRUE(heat["colorscale"].is_array());
  EXPECT_EQ(heat["colorscale"][0][1], "#67001f");

  const nlohmann::json bars{{"bars",
                             {{{"label", "Overall"}, {"value", 0.85}, {"lo", 0.7}, {"hi", 0.93}},
                              {{"label", "On 'yes'"}, {"value", 0.65}, {"lo", NAN}, {"hi", NAN}},
                              {{"label", "dropped"}, {"value", NAN}}}},
                            {"n", 40}};
  const auto bar = PD::agreement_metric_bars(bars, 600, 400).figure;
  // A NaN value removes the whole bar, but NaN limits do not: "On 'yes'" stays with an error
  // length of zero, because NaN cannot be written as a JSON number.
  ASSERT_EQ(bar["data"][0]["x"].size(), 2u);
  EXPECT_EQ(bar["data"][0]["error_y"]["array"][1], 0.0);
  // Colours are chosen per bar from its value; 0.85 and 0.65 fall on different sides of a
  // boundary.
  EXPECT_EQ(bar["data"][0]["marker"]["color"], (std::vector<std::string>{"#2f7d4f", "#9a6410"}));
  EXPECT_EQ(bar["layout"]["title"]["text"], "Agreement metrics  (n = 40)");
}

TEST(AgreementFigures, EmptyDataGivesThePlaceholder) {
  // A subset is a [label, values] pair.
  const auto subset = [](const char* label, std::vector<double> v) { return nlohmann::json::array({label, v}); };
  // The explicit array call matters: nlohmann reads a brace list whose elements are all pairs
  // starting with a string as an object, which would turn the list of subsets into a map. Two
  // values are too few for a Q-Q plot, while the three further down are enough.
  const nlohmann::json two{{"subsets", nlohmann::json::array({subset("x", {1.0, 2.0})})}, {"value_name", "v"}};
  EXPECT_EQ(PD::qq_plot(two, 600, 400).kind, PT::DESC_HIST);
  EXPECT_EQ(PD::hist_normal_plot(nlohmann::json::object(), 600, 400).kind, PT::DESC_HIST);
  // The forest has a row, but its kappa is NaN, so nothing can be drawn and the placeholder is
  // returned.
  EXPECT_EQ(PD::kappa_forest_plot(nlohmann::json{{"forest", {{{"pair", "a vs b"}, {"kappa", NAN}}}}}, 600, 400).kind,
            PT::DESC_HIST);
  const nlohmann::json three{{"subsets", nlohmann::json::array({subset("x", {1.0, 2.0, 4.0})})}, {"value_name", "v"}};
  const auto qq = PD::qq_plot(three, 600, 400);
  EXPECT_EQ(qq.kind, PT::QQ_PLOT);
  EXPECT_EQ(qq.figure["data"].size(), 2u);
}

TEST(SurvivalFigures, Gallery) {
  std::vector<double> scores, normal;
  std::vector<int> truth;
  // Sine terms give irregular yet repeatable data, so the gallery does not change between runs.
  // Each third case is positive, 20 of 60, and scores 0.9 higher, which separates the classes in
  // part and leaves some overlap.
  for (int i = 0; i < 60; ++i) {
    truth.push_back(i % 3 == 0);
    scores.push_back(std::sin(i * 1.3) + (i % 3 == 0 ? 0.9 : 0.0));
    normal.push_back(std::sin(i * 2.1) * 3 + std::cos(i * 0.7) + 10);
  }
  const auto roc = roc_doc(scores, truth);
  const nlohmann::json norm{
      {"subsets",
       nlohmann::json::array({nlohmann::json::array({"A", normal}),
                              nlohmann::json::array({"B", std::vector<double>(normal.begin(), normal.begin() + 25)})})},
      {"value_name", "weight"},
      {"group_name", "site"}};
  nlohmann::json ranks = nlohmann::json::array();
  // The second rater's ranks are 1, 6, 11, 4 and so on. As 5 and 12 share no factor, each rank
  // from 1 to 12 occurs once and there are no ties.
  for (int i = 0; i < 12; ++i) ranks.push_back({double(i % 12 + 1), double((i * 5) % 12 + 1), double(12 - i)});
  // One document serves two builders: the concordance lines use the ranks, the heatmap uses the
  // matrix.
  const nlohmann::json kendall{{"labels", {"r1", "r2", "r3"}},
                               {"ranks", ranks},
                               {"W", 0.41},
                               {"p", 0.03},
                               {"matrix", {{1.0, 0.3, -0.2}, {0.3, 1.0, 0.1}, {-0.2, 0.1, 1.0}}},
                               {"matrix_label", "Spearman rho"}};
  const nlohmann::json agreement{{"forest",
                                  {{{"pair", "r1 vs r2"}, {"kappa", 0.62}, {"lo", 0.45}, {"hi", 0.79}, {"p", 0.0001}},
                                   {{"pair", "r1 vs r3"}, {"kappa", 0.31}, {"lo", 0.1}, {"hi", 0.52}, {"p", 0.02}},
                                   {{"pair", "r2 vs r3"}, {"kappa", 0.12}, {"lo", -0.1}, {"hi", 0.34}, {"p", 0.3}}}},
                                 {"overall_kappa", 0.35},
                                 {"overall_label", "Fleiss' kappa"},
                                 {"title", "Pairwise agreement across 3 raters"},
                                 {"bars",
                                  {{{"label", "Overall"}, {"value", 0.82}, {"lo", 0.7}, {"hi", 0.9}},
                                   {{"label", "On 'yes'"}, {"value", 0.64}, {"lo", NAN}, {"hi", NAN}},
                                   {{"label", "On 'no'"}, {"value", 0.55}, {"lo", NAN}, {"hi", NAN}}}},
                                 {"n", 60}};
  // All builders run here on each test run, whether or not files are written. The name also
  // becomes the file name, so it must be unique or a later figure would overwrite an earlier one.
  const std::vector<std::pair<std::string, FigurePair>> figures = {
      {"kaplan_meier_plot", PD::kaplan_meier_plot(plot_designer_survival_two_groups(), 640, 420)},
      {"kaplan_meier_reverse_plot", PD::kaplan_meier_reverse_plot(plot_designer_survival_two_groups(), 640, 420)},
      {"km_cumulative_hazard", PD::km_cumulative_hazard(plot_designer_survival_two_groups(), 640, 420)},
      {"km_log_log", PD::km_log_log(plot_designer_survival_two_groups(), 640, 420)},
      {"roc_curve_plot", PD::roc_curve_plot(roc, 640, 420)},
      {"roc_precision_recall", PD::roc_precision_recall(roc, 640, 420)},
      {"roc_lift_chart", PD::roc_lift_chart(roc, 640, 420)},
      {"qq_plot", PD::qq_plot(norm, 640, 420)},
      {"hist_normal_plot", PD::hist_normal_plot(norm, 640, 420)},
      {"rank_concordance_lines", PD::rank_concordance_lines(kendall, 640, 420)},
      {"agreement_heatmap", PD::agreement_heatmap(kendall, 640, 420)},
      {"kappa_forest_plot", PD::kappa_forest_plot(agreement, 640, 420)},
      {"agreement_metric_bars", PD::agreement_metric_bars(agreement, 640, 420)},
  };
  for (const auto& [name, pair] : figures) EXPECT_FALSE(pair.figure["data"].empty()) << name;
  const char* folder = std::getenv("TVX_WRITE_GALLERY");
  // With the variable unset or empty the test ends after its checks and leaves the disk untouched.
  if (folder == nullptr || *folder == '\0') return;
  std::filesystem::create_directories(folder);
  for (const auto& [name, pair] : figures) {
    std::ofstream out(std::filesystem::path(folder) / (name + ".json"));
    out << pair.figure.dump(1) << "\n";
    // A file that could not be opened leaves its stream in a failed state; the assertion then
    // stops the loop and names the figure.
    ASSERT_TRUE(out.good()) << name;
  }
}

}  // namespace
}  // namespace tvx
