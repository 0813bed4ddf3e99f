// The predictor search's kit: the convex fits against glmnet and the closed-form ridge, the odds
// ratio against glm, AUC against pROC, VIF against lm (tools/r-reference/predictor_kit.R); folds,
// pre-processing and the random steps by their properties.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <numeric>
#include <set>

#include "../test_data.h"
#include "stats/least_squares.h"
#include "stats/ml_encoding.h"
#include "stats/ml_folds.h"
#include "stats/ml_forest.h"
#include "stats/ml_linear.h"
#include "stats/ml_metrics.h"
#include "stats/ml_mutual_info.h"
#include "stats/ml_permutation.h"
#include "stats/ml_random.h"

namespace tvx::stats::ml {
namespace {

const nlohmann::json& predictor_ref() { return test_data::reference("predictor_kit_reference.json"); }

Eigen::MatrixXd matrix(const nlohmann::json& rows) {
  Eigen::MatrixXd m(rows.size(), rows[0].size());
  for (std::size_t i = 0; i < rows.size(); ++i)
    for (std::size_t j = 0; j < rows[i].size(); ++j) m(i, j) = rows[i][j].get<double>();
  return m;
}
Eigen::VectorXd vec(const nlohmann::json& v) {
  Eigen::VectorXd out(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) out(i) = v[i].get<double>();
  return out;
}
std::vector<int> ints(const nlohmann::json& v) {
  std::vector<int> out;
  for (const auto& x : v) out.push_back(x.get<int>());
  return out;
}

void expect_fit(const Eigen::VectorXd& w, double b, const nlohmann::json& want, double tol, const char* what) {
  EXPECT_NEAR(b, want["b"].get<double>(), tol) << what;
  for (int j = 0; j < w.size(); ++j) EXPECT_NEAR(w(j), want["w"][j].get<double>(), tol) << what << " w" << j;
}

TEST(PredictorKit, LassoAndElasticNetMatchGlmnet) {
  const auto X = matrix(predictor_ref()["X"]);
  const auto y = vec(predictor_ref()["y"]);
  const auto lasso = elastic_net(X, y, {0.01, 1.0}, 5000);
  expect_fit(lasso.w, lasso.b, predictor_ref()["lasso"], 1e-6, "lasso");
  const auto enet = elastic_net(X, y, {0.01, 0.5}, 5000);
  expect_fit(enet.w, enet.b, predictor_ref()["enet"], 1e-6, "elastic net");
}

TEST(PredictorKit, RidgeMatchesTheClosedForm) {
  const auto X = matrix(predictor_ref()["X"]);
  const auto fit = ridge(X, vec(predictor_ref()["y"]), 1.0);
  expect_fit(fit.w, fit.b, predictor_ref()["ridge"], 1e-9, "ridge");
}

TEST(PredictorKit, PenalisedLogisticFitsMatchGlmnet) {
  const auto X = matrix(predictor_ref()["X"]);
  const auto yb = ints(predictor_ref()["yb"]);
  const double lambda = lambda_of_c(1.0, double(X.rows()));
  const struct {
    double l1;
    const char* key;
  } cases[] = {{1.0, "logit_l1"}, {0.5, "logit_enet"}, {0.0, "logit_l2"}};
  for (const auto& c : cases) {
    const auto fit = logistic_regression(X, yb, 2, {lambda, c.l1}, MultiClass::Multinomial, 1000);
    ASSERT_EQ(fit.coef.rows(), 1);
    expect_fit(fit.coef.row(0).transpose(), fit.intercept(0), predictor_ref()[c.key], 1e-6, c.key);
  }
}

TEST(PredictorKit, MultinomialAndOneVsRestMatchGlmnet) {
  const auto X = matrix(predictor_ref()["X"]);
  const auto y3 = ints(predictor_ref()["y3"]);
  const double lambda = lambda_of_c(1.0, double(X.rows()));
  const auto m = logistic_regression(X, y3, 3, {lambda, 0.0}, MultiClass::Multinomial, 1000);
  const auto& want = predictor_ref()["multinomial_l2"];
  for (int k = 0; k < 3; ++k)
    for (int j = 0; j < X.cols(); ++j) EXPECT_NEAR(m.coef(k, j), want["w"][k][j].get<double>(), 1e-6) << k << "," << j;
  const Eigen::MatrixXd P = m.predict_proba(X);
  for (int i = 0; i < X.rows(); ++i)
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(P(i, k), want["prob"][i][k].get<double>(), 1e-6);
  const auto o = logistic_regression(X, y3, 3, {lambda, 1.0}, MultiClass::OneVsRest, 1000);
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(o.intercept(k), predictor_ref()["ovr_l1"]["b"][k].get<double>(), 1e-6);
    for (int j = 0; j < X.cols(); ++j) EXPECT_NEAR(o.coef(k, j), predictor_ref()["ovr_l1"]["w"][k][j].get<double>(), 1e-6);
  }
}

TEST(PredictorKit, AucMatchesProcWithTies) {
  const auto score = predictor_ref()["auc"]["score"].get<std::vector<double>>();
  EXPECT_NEAR(roc_auc(ints(predictor_ref()["yb"]), 1, score), predictor_ref()["auc"]["value"].get<double>(), 1e-12);
}

TEST(PredictorKit, QuickVifMatchesLm) {
  const auto X = matrix(predictor_ref()["X"]);
  std::vector<std::vector<double>> cols(X.cols());
  for (int j = 0; j < X.cols(); ++j) cols[j].assign(X.col(j).data(), X.col(j).data() + X.rows());
  const auto vif = quick_vif(cols);
  ASSERT_EQ(vif.size(), cols.size());
  for (std::size_t j = 0; j < vif.size(); ++j) EXPECT_NEAR(vif[j], predictor_ref()["vif"][j].get<double>(), 1e-9);
  EXPECT_TRUE(quick_vif({cols[0]}).empty());
  cols[1].assign(cols[1].size(), 3.0);  // no variance: no VIF of its own
  EXPECT_TRUE(std::isnan(quick_vif(cols)[1]));
}

TEST(PredictorKit, MetricsAndFoldScoreSpread) {
  EXPECT_DOUBLE_EQ(accuracy({0, 1, 1, 0}, {0, 1, 0, 0}), 0.75);
  // Class 0: P = 2/3, R = 1 -> 0.8; class 1: P = 1, R = 1/2 -> 2/3; class 2 never occurs.
  EXPECT_NEAR(macro_f1({0, 0, 1, 1}, {0, 0, 0, 1}), (0.8 + 2.0 / 3) / 2, 1e-15);
  EXPECT_DOUBLE_EQ(r_squared(std::vector<double>{1, 2, 3}, std::vector<double>{1, 2, 3}), 1.0);
  EXPECT_TRUE(std::isnan(r_squared(std::vector<double>{2, 2}, std::vector<double>{1, 3})));
  EXPECT_DOUBLE_EQ(sd_of({1, 3}), 1.0);  // divisor n
}

TEST(PredictorKit, PlainFoldsAreContiguousChunksOfOneShuffle) {
  const auto folds = kfold_split(23, 5, 42);
  ASSERT_EQ(folds.size(), 5u);
  std::vector<std::size_t> sizes;
  std::set<std::size_t> all;
  for (const auto& f : folds) {
    sizes.push_back(f.size());
    all.insert(f.begin(), f.end());
    EXPECT_TRUE(std::is_sorted(f.begin(), f.end()));
  }
  EXPECT_EQ(sizes, (std::vector<std::size_t>{5, 5, 5, 4, 4}));
  EXPECT_EQ(all.size(), 23u);
  EXPECT_EQ(kfold_split(23, 5, 42), folds);
  EXPECT_NE(kfold_split(23, 5, 43), folds);
  EXPECT_THROW(kfold_split(3, 5, 42), std::invalid_argument);
}

TEST(PredictorKit, StratifiedFoldsDealEachClassInTurn) {
  std::vector<int> cls;
  for (int i = 0; i < 30; ++i) cls.push_back(i < 20 ? 0 : 1);
  const auto folds = stratified_kfold_split(cls, 5, 42);
  for (const auto& f : folds) {
    int ones = 0;
    for (std::size_t r : f) ones += cls[r];
    EXPECT_EQ(f.size(), 6u);
    EXPECT_EQ(ones, 2);
  }
  const auto train = training_rows(30, folds[0]);
  EXPECT_EQ(train.size(), 24u);
}

TEST(PredictorKit, EncodingImputesStandardisesAndKeepsCandidateIndices) {
  RawCandidate age{"age", false, {}, {"old", std::nullopt, "young", "young", "old"}};
  RawCandidate age_group{"age_group", true, {1, 2, NAN, 4, 100}, {}};
  RawCandidate flat{"flat", true, {7, 7, 7, 7, 7}, {}};
  const Encoding e = encode_candidates({age, age_group, flat});
  EXPECT_EQ(e.names, (std::vector<std::string>{"age_group", "flat", "age_old", "age_young"}));
  EXPECT_EQ(e.candidate, (std::vector<std::size_t>{1, 2, 0, 0}));
  EXPECT_EQ(e.features[0], (std::vector<std::size_t>{2, 3}));
  // The median of 1, 2, 4, 100 is 3; then mean 0 and standard deviation 1 (divisor n).
  const Eigen::VectorXd z = e.X.col(0);
  EXPECT_NEAR(z.mean(), 0.0, 1e-15);
  EXPECT_NEAR(std::sqrt(z.squaredNorm() / 5), 1.0, 1e-15);
  const double raw[] = {1, 2, 3, 4, 100}, mean = 22, sd = std::sqrt((441 + 400 + 361 + 324 + 6084) / 5.0);
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(z(i), (raw[i] - mean) / sd, 1e-14);
  EXPECT_EQ(e.X.col(1).cwiseAbs().maxCoeff(), 0.0);
  // "old" and "young" tie at 2: the missing value takes the first in sorted order.
  EXPECT_EQ(e.X(1, 2), 1.0);
  EXPECT_EQ(e.X(1, 3), 0.0);
}

TEST(PredictorKit, MutualInformationOfBivariateNormals) {
  Rng rng(123);
  const std::size_t n = 5000;
  for (double rho : {0.0, 0.5, 0.9}) {
    Eigen::MatrixXd X(n, 1);
    Eigen::VectorXd y(n);
    for (std::size_t i = 0; i < n; ++i) {
      const double a = rng.normal(), b = rng.normal();
      X(i, 0) = a;
      y(i) = rho * a + std::sqrt(1 - rho * rho) * b;
    }
    const double mi = mutual_info_regression(X, y, 3, 42, 2)[0];
    EXPECT_NEAR(mi, -0.5 * std::log(1 - rho * rho), 0.02) << rho;
  }
}

TEST(PredictorKit, RossEstimatorSeesAShiftedClass) {
  Rng rng(5);
  const std::size_t n = 2000;
  Eigen::MatrixXd X(n, 2);
  std::vector<int> cls(n);
  for (std::size_t i = 0; i < n; ++i) {
    cls[i] = static_cast<int>(i % 2);
    X(i, 0) = rng.normal() + 2.0 * cls[i];
    X(i, 1) = rng.normal();
  }
  const auto mi = mutual_info_classes(X, cls, 3, 42, 1);
  EXPECT_GT(mi[0], 0.3);
  EXPECT_LT(mi[1], 0.02);
  EXPECT_EQ(mutual_info_classes(X, cls, 3, 42, 4), mi);
}

// Simulated data: linear x0, non-linear x1, a near-copy of x0, noise.
struct Sim {
  Eigen::MatrixXd X;
  Eigen::VectorXd y;
  std::vector<int> cls;
};
Sim simulate(std::size_t n, std::size_t noise) {
  Rng rng(99);
  Sim s;
  s.X.resize(n, 3 + noise);
  s.y.resize(n);
  s.cls.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < 3 + noise; ++j) s.X(i, j) = rng.normal();
    s.X(i, 2) = s.X(i, 0) + 0.1 * rng.normal();
    s.y(i) = 2 * s.X(i, 0) + 1.5 * (s.X(i, 1) * s.X(i, 1) - 1) + 0.5 * rng.normal();
    s.cls[i] = s.y(i) > 0;
  }
  return s;
}

TEST(PredictorKit, ForestsPutThePlantedFeaturesFirstOnAnyThreadCount) {
  const Sim s = simulate(400, 8);
  ForestOptions o;
  o.trees = 60;
  const auto reg = forest_importance_regression(s.X, s.y, o);
  EXPECT_NEAR(std::accumulate(reg.begin(), reg.end(), 0.0), 1.0, 1e-12);
  for (std::size_t j = 3; j < reg.size(); ++j) {
    EXPECT_GT(reg[1], reg[j]);
    EXPECT_GT(reg[0] + reg[2], reg[j]);
  }
  const auto cls = forest_importance_classes(s.X, s.cls, 2, o);
  for (std::size_t j = 3; j < cls.size(); ++j) EXPECT_GT(cls[0] + cls[2], cls[j]);
  o.threads = 3;
  EXPECT_EQ(forest_importance_regression(s.X, s.y, o), reg);
  EXPECT_EQ(forest_importance_classes(s.X, s.cls, 2, o), cls);
}

TEST(PredictorKit, PermutationDropOfAnExactLinearModel) {
  // y = 3 x0 + 1 x1 exactly: shuffling x_j drops R^2 by about 2 beta_j^2 var(x_j) / var(y).
  Rng rng(11);
  const std::size_t n = 3000;
  Eigen::MatrixXd X(n, 3);
  Eigen::VectorXd y(n);
  for (std::size_t i = 0; i < n; ++i) {
    for (int j = 0; j < 3; ++j) X(i, j) = rng.normal();
    y(i) = 3 * X(i, 0) + X(i, 1);
  }
  const auto fit = ridge(X, y, 1.0);
  const ScoreFn score = [&](const Eigen::MatrixXd& Xp) {
    const Eigen::VectorXd pr = fit.predict(Xp);
    return r_squared(std::span<const double>(y.data(), y.size()), std::span<const double>(pr.data(), pr.size()));
  };
  const auto drop = permutation_importance(X, score, 10, 42, 1);
  const double vy = 10.0;
  EXPECT_NEAR(drop[0], 2 * 9 / vy, 0.1);
  EXPECT_NEAR(drop[1], 2 * 1 / vy, 0.03);
  EXPECT_NEAR(drop[2], 0.0, 1e-3);
  EXPECT_EQ(permutation_importance(X, score, 10, 42, 3), drop);
}

TEST(PredictorKit, ANonFiniteFitFails) {
  Eigen::MatrixXd X(4, 1);
  X << 1, 2, 3, NAN;
  EXPECT_THROW(ridge(X, Eigen::VectorXd::Ones(4), 1.0), std::runtime_error);
}

}  // namespace
}  // namespace tvx::stats::ml
