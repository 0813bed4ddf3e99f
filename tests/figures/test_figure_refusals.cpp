// The figure builders refuse data they cannot draw with a message a user can act on, and return
// no figure: one row per message, each on the smallest input that reaches it. (The spaghetti
// plot's "no paired observations" and the odds-ratio forest's "no coefficients" cannot be
// reached: every condition left holds a first subject, and a model without predictors is refused
// before its fit.)
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "figures/plot_designer_groups.h"
#include "figures/plot_designer_models.h"
#include "figures/plot_designer_predictor.h"
#include "figures/plot_designer_survival.h"

using namespace tvx;
namespace PD = tvx::PLotDesigner;

namespace {

struct Refusal {
  const char* name;
  std::function<FigurePair()> build;
  std::string message;
};

// A ROC result as the analysis stores it, with or without its raw scores.
nlohmann::json roc_result(std::vector<double> score, std::vector<int> truth) {
  nlohmann::json r = {{"fpr", {0, 1}},         {"tpr", {0, 1}},        {"auc", 0.5},
                      {"auc_ci", {0.0, 1.0}},  {"optimal_idx", 0},     {"youden_j", 0.0},
                      {"score_name", "score"}, {"label_name", "label"}};
  if (!score.empty()) {
    r["y_true"] = truth;
    r["y_score"] = score;
  }
  return r;
}

const Column kOutcome = Column::floats({1, 2, 3, 4, 5, 6});
const Column kConstant = Column::floats({2, 2, 2, 2, 2, 2});

std::vector<Refusal> refusals() {
  return {
      {"ParallelCoordinatesOfOneRow",
       [] {
         return PD::manova_parallel_coords(Column::texts({"a"}), "g", {Column::floats({1}), Column::floats({2})},
                                           {"y1", "y2"}, 600, 400);
       },
       "Not enough data for parallel coordinates (N < 2)."},
      // A constant predictor is aliased with the intercept, so no coefficient is left to draw.
      {"LinearForestOfAConstantPredictor",
       [] { return PD::mlr_coefficient_forest(kOutcome, "y", {&kConstant}, {"c"}, 600, 400); },
       "No coefficients found in the model (after removing intercept)."},
      {"PrecisionRecallWithoutRawScores", [] { return PD::roc_precision_recall(roc_result({}, {}), 600, 400); },
       "Precision-Recall curve requires raw scores (y_true, y_score). Please re-run the ROC analysis to generate this "
       "plot."},
      {"LiftChartWithoutPositives",
       [] {
         return PD::roc_lift_chart(roc_result({0.9, 0.4, 0.1}, {0, 0, 0}), 600, 400);
       },
       "No positive class observations for lift chart."},
      {"ImportanceBarsWithoutPredictors",
       [] {
         return PD::predictor_importance_bar({{"predictors", nlohmann::json::array()}}, "y", 600, 400);
       },
       "No predictor data available for importance bar chart."},
      {"MethodHeatmapWithoutPredictors",
       [] { return PD::predictor_method_heatmap(nlohmann::json::object(), "y", 600, 400); },
       "No predictor data available for method heatmap."},
  };
}

class FigureRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(FigureRefusal, NamesWhatTheDataLack) {
  try {
    (void)GetParam().build();
    ADD_FAILURE() << "a figure was built";
  } catch (const std::invalid_argument& e) {
    EXPECT_EQ(std::string(e.what()), GetParam().message);
  }
}

INSTANTIATE_TEST_SUITE_P(Builders, FigureRefusal, ::testing::ValuesIn(refusals()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
