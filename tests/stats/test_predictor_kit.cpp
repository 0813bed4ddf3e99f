// The predictor search's kit: the convex fits against glmnet and the closed-form ridge, the odds
// ratio against glm, AUC against pROC, VIF against lm (tools/r-reference/predictor_kit.R); folds,
// pre-processing and the random steps by their properties.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <algorithm>
#include <atomic>
#include <boost/math/special_functions/digamma.hpp>
#include <cmath>
#include <map>
#include <numeric>
#include <set>
#include <stdexcept>

#include "../test_data.h"
#include "core/stop_point.h"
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
    for (int j = 0; j < X.cols(); ++j)
      EXPECT_NEAR(o.coef(k, j), predictor_ref()["ovr_l1"]["w"][k][j].get<double>(), 1e-6);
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

// The two estimators the plain way: every distance worked out, the k-th nearest taken from them
// sorted and the neighbours within the radius counted over the whole column. The estimators find
// the same neighbours and counts by walks along sorted values, which is where ties, the ends of the
// column and a class of a single row are easy to get wrong.
double plain_ross(const std::vector<double>& x, const std::vector<int>& cls, int k) {
  const std::size_t n = x.size();
  std::map<int, std::size_t> size;
  for (int c : cls) ++size[c];
  std::vector<double> radius(n, -1);
  for (std::size_t i = 0; i < n; ++i) {
    if (size[cls[i]] < 2) continue;
    std::vector<double> d;
    for (std::size_t j = 0; j < n; ++j)
      if (j != i && cls[j] == cls[i]) d.push_back(std::abs(x[j] - x[i]));
    std::sort(d.begin(), d.end());
    radius[i] = std::nextafter(d[std::min<std::size_t>(k, d.size()) - 1], 0.0);
  }
  double sk = 0, sc = 0, sm = 0, m = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (radius[i] < 0) continue;
    double count = 0;
    for (std::size_t j = 0; j < n; ++j) count += radius[j] >= 0 && std::abs(x[j] - x[i]) <= radius[i];
    sk += boost::math::digamma(double(std::min<std::size_t>(k, size[cls[i]] - 1)));
    sc += boost::math::digamma(double(size[cls[i]]));
    sm += boost::math::digamma(count);
    m += 1;
  }
  return std::max(0.0, boost::math::digamma(m) + sk / m - sc / m - sm / m);
}

double plain_ksg(const std::vector<double>& x, const std::vector<double>& y, int k) {
  const std::size_t n = x.size();
  double sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    std::vector<double> d;
    for (std::size_t j = 0; j < n; ++j)
      if (j != i) d.push_back(std::max(std::abs(x[j] - x[i]), std::abs(y[j] - y[i])));
    std::sort(d.begin(), d.end());
    const double r = std::nextafter(d[static_cast<std::size_t>(k) - 1], 0.0);
    double nx = 0, ny = 0;
    for (std::size_t j = 0; j < n; ++j) {
      nx += std::abs(x[j] - x[i]) <= r;
      ny += std::abs(y[j] - y[i]) <= r;
    }
    sum += boost::math::digamma(nx) + boost::math::digamma(ny);
  }
  return std::max(0.0, boost::math::digamma(double(n)) + boost::math::digamma(double(k)) - sum / double(n));
}

TEST(PredictorKit, MutualInformationCountsTheNeighboursOfItsDefinition) {
  Rng rng(17);
  struct Case {
    const char* what;
    std::vector<double> x, y;
    std::vector<int> cls;
  };
  std::vector<Case> cases;
  {
    Case c{"ties, and each class at an end of the column", {}, {}, {}};
    for (int i = 0; i < 60; ++i) {
      const int k = i % 3;
      c.cls.push_back(k);
      c.x.push_back(k == 0 && i < 9 ? -5.0 : k == 2 && i > 50 ? 9.0 : std::round(16 * (rng.normal() + 2 * k)) / 16);
      c.y.push_back(c.x.back() + std::round(2 * rng.normal()) / 2);
    }
    cases.push_back(c);
  }
  {
    Case c{"a class of one row at the low end, one of two rows", {}, {}, {}};
    for (int i = 0; i < 80; ++i) {
      c.cls.push_back(i == 0 ? 3 : i < 3 ? 2 : i % 2);
      c.x.push_back(i == 0 ? -50.0 : rng.normal() + 1.5 * (i % 2));
      c.y.push_back(i == 0 ? 50.0 : 0.5 * c.x.back() + rng.normal());
    }
    cases.push_back(c);
  }
  for (const Case& c : cases)
    for (int k : {1, 3}) {
      const double ross = plain_ross(c.x, c.cls, k), ksg = plain_ksg(c.x, c.y, k);
      EXPECT_GT(ross, 0) << c.what;
      EXPECT_GT(ksg, 0) << c.what;
      EXPECT_EQ(ross_mutual_info(c.x, c.cls, k), ross) << c.what << " k=" << k;
      EXPECT_EQ(ksg_mutual_info(c.x, c.y, k), ksg) << c.what << " k=" << k;
    }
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
  // Grown in blocks of trees (as a search does, to count them), the forest is the same to the bit.
  o.threads = 1;
  std::vector<std::vector<double>> reg_trees, cls_trees;
  for (const auto& [first, count] : std::vector<std::pair<std::size_t, std::size_t>>{{0, 7}, {7, 30}, {37, 23}}) {
    for (auto& t : tree_importances_regression(s.X, s.y, o, first, count)) reg_trees.push_back(std::move(t));
    for (auto& t : tree_importances_classes(s.X, s.cls, 2, o, first, count)) cls_trees.push_back(std::move(t));
  }
  ASSERT_EQ(reg_trees.size(), 60u);
  EXPECT_EQ(forest_importance_from_trees(reg_trees, reg.size()), reg);
  EXPECT_EQ(forest_importance_from_trees(cls_trees, cls.size()), cls);
  // Grown one tree at a time from one sort, in any order and on two scratches, the same again.
  const ForestGrower reg_grower = ForestGrower::regression(s.X, s.y, o);
  const ForestGrower cls_grower = ForestGrower::classes(s.X, s.cls, 2, o);
  std::vector<std::vector<double>> reg_one(60), cls_one(60);
  ForestScratch scratch[2];
  for (std::size_t i = 60; i-- > 0;) {
    reg_one[i] = reg_grower.tree(i, scratch[i % 2]);
    cls_one[i] = cls_grower.tree(i, scratch[(i + 1) % 2]);
  }
  EXPECT_EQ(forest_importance_from_trees(reg_one, reg.size()), reg);
  EXPECT_EQ(forest_importance_from_trees(cls_one, cls.size()), cls);
}

// A stop asked from outside ends a forest's growth inside its tree with StopRequested, and a
// grown forest is unchanged by a flag that stays clear.
TEST(PredictorKit, AForestStopsInsideItsTreeOnTheCallersFlag) {
  const Sim s = simulate(400, 8);
  ForestOptions o;
  o.trees = 4;
  o.threads = 2;
  std::atomic<bool> flag{false};
  const auto plain = forest_importance_classes(s.X, s.cls, 2, o);
  {
    const StopScope scope(&flag);
    EXPECT_EQ(forest_importance_classes(s.X, s.cls, 2, o), plain);
    flag = true;
    EXPECT_THROW(forest_importance_classes(s.X, s.cls, 2, o), StopRequested);
  }
  // The scope gone, the flag no longer counts.
  EXPECT_EQ(forest_importance_classes(s.X, s.cls, 2, o), plain);
}

// The forest as its header describes it, grown the plain way: each node's rows are sorted afresh by every
// feature tried there. Same generator protocol (bootstrap draws, then the feature walk per node, depth first,
// left child first), same sums in the same order (a node's rows in feature 0's order for its summary).
std::vector<double> plain_forest(const Eigen::MatrixXd& X, const std::vector<int>* cls, int n_classes,
                                 const Eigen::VectorXd* y, std::size_t trees, std::size_t mtry) {
  const std::size_t n = static_cast<std::size_t>(X.rows()), p = static_cast<std::size_t>(X.cols());
  const auto x = [&](std::uint32_t i, std::size_t j) {
    return X(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j));
  };
  const std::size_t K = cls ? static_cast<std::size_t>(n_classes) : 0;
  std::vector<double> total(p, 0.0);
  for (std::size_t t = 0; t < trees; ++t) {
    Rng rng(Rng::derive(42, t));
    std::vector<double> weight(n, 0.0), wy(n, 0.0);
    for (std::size_t d = 0; d < n; ++d) weight[rng.below(n)] += 1.0;
    if (y)
      for (std::size_t i = 0; i < n; ++i) wy[i] = weight[i] * (*y)(static_cast<Eigen::Index>(i));
    std::vector<std::uint32_t> rows;
    for (std::uint32_t i = 0; i < n; ++i)
      if (weight[i] > 0) rows.push_back(i);
    std::stable_sort(rows.begin(), rows.end(), [&](std::uint32_t a, std::uint32_t b) { return x(a, 0) < x(b, 0); });
    std::vector<std::size_t> feats(p);
    std::iota(feats.begin(), feats.end(), std::size_t{0});
    std::vector<double> imp(p, 0.0);
    std::vector<std::pair<std::size_t, std::size_t>> stack{{0, rows.size()}};
    while (!stack.empty()) {
      const auto [begin, end] = stack.back();
      stack.pop_back();
      double w = 0, s = 0, ss = 0;
      std::vector<double> counts(K, 0.0);
      for (std::size_t a = begin; a < end; ++a) {
        const std::uint32_t i = rows[a];
        w += weight[i];
        if (cls) counts[static_cast<std::size_t>((*cls)[i])] += weight[i];
        else s += wy[i], ss += wy[i] * (*y)(i);
      }
      if (end - begin < 2) continue;
      if (cls && std::count_if(counts.begin(), counts.end(), [](double c) { return c > 0; }) <= 1) continue;
      if (!cls && ss / w - (s / w) * (s / w) <= 1e-12 * std::max(1.0, ss / w)) continue;
      double parent = 0;
      if (cls) {
        for (double c : counts) parent += c * c;
        parent /= w;
      } else {
        parent = s * s / w;
      }
      double best = -1, thr = 0;
      std::size_t best_f = p, tried = 0;
      for (std::size_t k = 0; k < p && tried < mtry; ++k) {
        std::swap(feats[k], feats[k + rng.below(p - k)]);
        const std::size_t f = feats[k];
        std::vector<std::uint32_t> o(rows.begin() + static_cast<std::ptrdiff_t>(begin),
                                     rows.begin() + static_cast<std::ptrdiff_t>(end));
        std::sort(o.begin(), o.end(), [&](std::uint32_t a, std::uint32_t b) {
          return x(a, f) < x(b, f) || (!(x(b, f) < x(a, f)) && a < b);
        });
        if (x(o.front(), f) == x(o.back(), f)) continue;
        ++tried;
        double wl = 0, sl = 0;
        std::vector<double> cl(K, 0.0);
        for (std::size_t a = 0; a + 1 < o.size(); ++a) {
          const std::uint32_t i = o[a];
          wl += weight[i];
          if (cls) cl[static_cast<std::size_t>((*cls)[i])] += weight[i];
          else sl += wy[i];
          const double xa = x(i, f), xb = x(o[a + 1], f);
          if (!(xa < xb)) continue;
          double q;
          if (cls) {
            double ql = 0, qr = 0;
            for (std::size_t c = 0; c < K; ++c) {
              ql += cl[c] * cl[c];
              qr += (counts[c] - cl[c]) * (counts[c] - cl[c]);
            }
            q = ql / wl + qr / (w - wl);
          } else {
            q = sl * sl / wl + (s - sl) * (s - sl) / (w - wl);
          }
          if (q > best) {
            best = q, best_f = f;
            thr = 0.5 * (xa + xb);
            if (!(thr < xb)) thr = xa;
          }
        }
      }
      if (best_f == p) continue;
      imp[best_f] += std::max(0.0, best - parent);
      const auto mid = std::stable_partition(rows.begin() + static_cast<std::ptrdiff_t>(begin),
                                             rows.begin() + static_cast<std::ptrdiff_t>(end),
                                             [&](std::uint32_t i) { return x(i, best_f) <= thr; });
      const std::size_t nl = static_cast<std::size_t>(mid - rows.begin());
      stack.push_back({nl, end});
      stack.push_back({begin, nl});
    }
    const double sum = std::accumulate(imp.begin(), imp.end(), 0.0);
    if (sum > 0)
      for (double& v : imp) v /= sum;
    for (std::size_t j = 0; j < p; ++j) total[j] += imp[j];
  }
  const double sum = std::accumulate(total.begin(), total.end(), 0.0);
  if (sum > 0)
    for (double& v : total) v /= sum;
  return total;
}

// The forest grows the trees of the plain description to the last bit: on tied values (a coarse grid), 0/1
// indicators, -0.0 beside 0.0 and a constant column, for two and three classes and a continuous outcome, with
// few and with all features tried per node.
TEST(PredictorKit, ForestsGrowTheTreesOfThePlainDescription) {
  Rng rng(7);
  const std::size_t n = 500, p = 10;
  Eigen::MatrixXd X(n, p);
  Eigen::VectorXd y(n);
  std::vector<int> cl2(n), cl3(n);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < 4; ++j) X(i, j) = std::round(rng.normal() * 4) / 4;
    for (std::size_t j = 4; j < 8; ++j) X(i, j) = 0;
    X(i, 4 + rng.below(4)) = 1;
    X(i, 8) = rng.below(2) ? 0.0 : -0.0;
    X(i, 9) = 3.0;
    y(i) = X(i, 0) - 0.5 * X(i, 1) * X(i, 1) + X(i, 5) + rng.normal();
    cl2[i] = y(i) > 0;
    cl3[i] = y(i) < -0.5 ? 0 : y(i) < 0.5 ? 1 : 2;
  }
  for (std::size_t mtry : {std::size_t{3}, p}) {
    ForestOptions o;
    o.trees = 12;
    o.max_features = mtry;
    EXPECT_EQ(forest_importance_regression(X, y, o), plain_forest(X, nullptr, 0, &y, 12, mtry)) << mtry;
    EXPECT_EQ(forest_importance_classes(X, cl2, 2, o), plain_forest(X, &cl2, 2, nullptr, 12, mtry)) << mtry;
    EXPECT_EQ(forest_importance_classes(X, cl3, 3, o), plain_forest(X, &cl3, 3, nullptr, 12, mtry)) << mtry;
  }
}

// For classes, features of few distinct values are swept from counts of their node's rows and the others from
// sorted blocks; each mix grows the trees of the plain description to the last bit. The columns' numbers of
// distinct values (0: every value distinct) sit on both sides of the counted limit, with either kind first, since
// the nodes' summaries read their rows from the first feature with a block, or from a block of all rows when
// every feature is counted.
TEST(PredictorKit, ForestsOfClassesGrowThePlainTreesOnEveryMixOfFewAndManyValues) {
  const std::vector<std::vector<std::size_t>> mixes = {
      {0, 2, 64, 65, 3},  // a block first
      {2, 0, 1, 65, 5},   // a counted feature first, then blocks
      {64, 2, 2, 7, 1},   // every feature counted
      {65, 0, 300},       // every feature on a block
  };
  Rng rng(31);
  const std::size_t n = 600;
  for (const auto& levels : mixes) {
    const std::size_t p = levels.size();
    Eigen::MatrixXd X(n, p);
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j < p; ++j)
        X(i, j) = levels[j] == 0 ? rng.normal() : static_cast<double>(i < levels[j] ? i : rng.below(levels[j])) - 2;
    std::vector<int> cl2(n), cl3(n);
    for (std::size_t i = 0; i < n; ++i) {
      const double z = 0.3 * X(i, 0) - 0.2 * X(i, 1) + 0.1 * X(i, 2) + rng.normal();
      cl2[i] = z > 0;
      cl3[i] = z < -0.6 ? 0 : z < 0.6 ? 1 : 2;
    }
    for (std::size_t mtry : {std::size_t{2}, p}) {
      ForestOptions o;
      o.trees = 10;
      o.max_features = mtry;
      EXPECT_EQ(forest_importance_classes(X, cl2, 2, o), plain_forest(X, &cl2, 2, nullptr, 10, mtry))
          << levels[0] << " " << mtry;
      EXPECT_EQ(forest_importance_classes(X, cl3, 3, o), plain_forest(X, &cl3, 3, nullptr, 10, mtry))
          << levels[0] << " " << mtry;
    }
  }
}

// The features by importance, largest first (ties by index).
std::vector<std::size_t> importance_order(const std::vector<double>& v) {
  std::vector<std::size_t> o(v.size());
  std::iota(o.begin(), o.end(), std::size_t{0});
  std::stable_sort(o.begin(), o.end(), [&](std::size_t a, std::size_t b) { return v[a] > v[b]; });
  return o;
}

// R's randomForest on simulated data with a strong (x1), a moderate (x2) and a weak (x3) feature beside five null
// features (tools/r-reference/forest_importance.R). Another generator grows other trees, so the orders are
// compared: the three planted features first and in R's order, by the impurity importance of our forest and by
// the permutation importance of the search's base models, as R's impurity and permutation importances put them.
TEST(PredictorKit, ForestAndPermutationImportanceOrderThePlantedFeaturesAsRandomForestDoes) {
  const nlohmann::json& r = test_data::reference("forest_importance_reference.json");
  const auto p = static_cast<Eigen::Index>(r["x"].size());
  const auto n = static_cast<Eigen::Index>(r["y"].size());
  Eigen::MatrixXd X(n, p);
  Eigen::VectorXd y(n);
  std::vector<int> cls(static_cast<std::size_t>(n));
  for (Eigen::Index j = 0; j < p; ++j)
    for (Eigen::Index i = 0; i < n; ++i) X(i, j) = r["x"][static_cast<std::size_t>(j)][static_cast<std::size_t>(i)];
  for (Eigen::Index i = 0; i < n; ++i) {
    y(i) = r["y"][static_cast<std::size_t>(i)];
    cls[static_cast<std::size_t>(i)] = r["classes"][static_cast<std::size_t>(i)];
  }
  const std::vector<std::size_t> planted{0, 1, 2};
  auto top3 = [](const std::vector<double>& v) {
    const auto o = importance_order(v);
    return std::vector<std::size_t>(o.begin(), o.begin() + 3);
  };
  for (const char* task : {"regression", "classification"})
    for (const char* kind : {"impurity", "permutation"})
      ASSERT_EQ(top3(r[task][kind].get<std::vector<double>>()), planted) << "R's " << task << " " << kind;

  ForestOptions o;  // the search's forests: 300 trees, seed 42
  EXPECT_EQ(top3(forest_importance_regression(X, y, o)), planted);
  EXPECT_EQ(top3(forest_importance_classes(X, cls, 2, o)), planted);

  const LinearFit ridge_fit = ridge(X, y, 1.0);
  const ScoreFn r2 = [&](const Eigen::MatrixXd& Xp) {
    const Eigen::VectorXd pred = ridge_fit.predict(Xp);
    return r_squared(std::span<const double>(y.data(), y.size()), std::span<const double>(pred.data(), pred.size()));
  };
  EXPECT_EQ(top3(permutation_importance(X, r2, 10, 42, 1)), planted);
  const LogisticFit logit =
      logistic_regression(X, cls, 2, {lambda_of_c(1.0, double(n)), 0.0}, MultiClass::Multinomial, 500);
  const ScoreFn acc = [&](const Eigen::MatrixXd& Xp) { return accuracy(cls, logit.predict(Xp)); };
  EXPECT_EQ(top3(permutation_importance(X, acc, 10, 42, 1)), planted);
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
