#include "analysis/predictor_search.h"
#include "analysis/number_texts.h"
#include "core/nan.h"

#include <Eigen/Dense>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <stdexcept>
#include <unordered_map>

#include "analysis/result_texts.h"
#include "core/cpu_count.h"
#include "core/log.h"
#include "core/number_format.h"
#include "core/run_indexed.h"
#include "core/stop_point.h"
#include "core/work_steps.h"
#include "stats/aligned_rows.h"
#include "stats/chi_squared_independence.h"
#include "stats/correlation.h"
#include "stats/descriptives.h"
#include "stats/glm_separation.h"
#include "stats/k_group_tests.h"
#include "stats/least_squares.h"
#include "stats/ml_encoding.h"
#include "stats/ml_folds.h"
#include "stats/ml_forest.h"
#include "stats/ml_linear.h"
#include "stats/ml_metrics.h"
#include "stats/ml_mutual_info.h"
#include "stats/ml_permutation.h"
#include "stats/two_sample_tests.h"

namespace tvx {
namespace {

namespace ml = stats::ml;
using Eigen::Index;
using Eigen::MatrixXd;
using Eigen::VectorXd;

constexpr std::size_t kTopK = 20;
constexpr std::size_t kExplainK = 6;
constexpr std::uint64_t kSeed = 42;
constexpr const char* kMinus = "\u2212";
// The level at which a candidate's own test is evidence enough to call it strong.
constexpr double kSearchAlpha = 0.05;

thread_local const PredictorSearchControl* t_control = nullptr;
std::atomic<int> g_threads{0};

int threads_now() {
  if (t_control && t_control->threads > 0) return t_control->threads;
  return predictor_search_threads();
}

std::string key_part(std::string s) {
  std::replace(s.begin(), s.end(), '.', '_');
  return s;
}

// ---- the rows and the task ----

bool numeric_column(const Column& c) {
  if (c.is_numeric_kind()) return true;
  if (c.kind() != ValueKind::Mixed) return false;
  for (std::size_t i = 0; i < c.size(); ++i) {
    const Value v = c.value(i);
    if (!is_missing_value(v) && !stats::is_number_value(v)) return false;
  }
  return true;
}

std::string label_key(const Column& c, std::size_t i) { return value_to_text(c.row_label(i)); }

// Per candidate, the position of each search row in its column (or none).
struct Rows {
  std::vector<std::size_t> outcome;                         // positions in the outcome column
  std::vector<std::vector<std::optional<std::size_t>>> at;  // [candidate][row]
};

Rows align(const Column& outcome, const std::vector<const Column*>& cands, const std::vector<std::string>& names) {
  Rows r;
  r.at.resize(cands.size());
  bool same = true;
  for (const Column* c : cands) same = same && stats::same_row_labels(outcome, *c);
  if (same) {
    for (std::size_t i = 0; i < outcome.size(); ++i)
      if (!outcome.is_na(i)) r.outcome.push_back(i);
    for (auto& a : r.at)
      for (std::size_t i : r.outcome) a.push_back(i);
    return r;
  }
  std::vector<std::unordered_map<std::string, std::size_t>> maps(cands.size());
  for (std::size_t c = 0; c < cands.size(); ++c)
    for (std::size_t i = 0; i < cands[c]->size(); ++i)
      if (!maps[c].emplace(label_key(*cands[c], i), i).second)
        throw std::runtime_error("the row labels of '" + names[c] + "' repeat, so its rows cannot be aligned");
  for (std::size_t i = 0; i < outcome.size(); ++i) {
    if (outcome.is_na(i)) continue;
    const std::string key = label_key(outcome, i);
    bool found = false;
    std::vector<std::optional<std::size_t>> pos(cands.size());
    for (std::size_t c = 0; c < cands.size(); ++c) {
      const auto it = maps[c].find(key);
      if (it != maps[c].end()) pos[c] = it->second, found = true;
    }
    if (!found) continue;
    r.outcome.push_back(i);
    for (std::size_t c = 0; c < cands.size(); ++c) r.at[c].push_back(pos[c]);
  }
  return r;
}

struct Task {
  bool classification = false;
  int n_classes = 0;
  std::vector<std::string> class_labels;  // text order
  std::vector<int> cls;                   // per row
  std::vector<std::string> cls_text;      // per row
  VectorXd y;                             // regression outcome; classes as 0..K-1 otherwise
  bool binary() const { return classification && n_classes == 2; }
};

Task task_of(const Column& outcome, const std::vector<std::size_t>& rows, const std::string& outcome_name) {
  Task t;
  const bool numeric = numeric_column(outcome);
  std::set<double> distinct;
  if (numeric)
    for (std::size_t i : rows) {
      const double v = outcome.as_double(i);
      if (!std::isfinite(v))
        throw std::runtime_error("the outcome '" + outcome_name + "' holds a value that is not a finite number");
      distinct.insert(v);
    }
  t.classification = !numeric || distinct.size() <= 10;
  if (!t.classification) {
    t.y.resize(static_cast<Index>(rows.size()));
    for (std::size_t r = 0; r < rows.size(); ++r) t.y(static_cast<Index>(r)) = outcome.as_double(rows[r]);
    return t;
  }
  std::set<std::string> labels;
  for (std::size_t i : rows) {
    t.cls_text.push_back(value_to_text(outcome.value(i)));
    labels.insert(t.cls_text.back());
  }
  t.class_labels.assign(labels.begin(), labels.end());
  t.n_classes = static_cast<int>(t.class_labels.size());
  if (t.n_classes < 2)
    throw std::runtime_error("the outcome '" + outcome_name + "' has " +
                             (t.n_classes == 0 ? std::string("no value") : std::string("only one class")) +
                             "; a search needs at least two");
  for (const auto& s : t.cls_text)
    t.cls.push_back(
        static_cast<int>(std::lower_bound(t.class_labels.begin(), t.class_labels.end(), s) - t.class_labels.begin()));
  t.y.resize(static_cast<Index>(t.cls.size()));
  for (std::size_t r = 0; r < t.cls.size(); ++r) t.y(static_cast<Index>(r)) = t.cls[r];
  return t;
}

// The rows' part of a task.
Task subset(const Task& t, const std::vector<std::size_t>& rows) {
  Task s;
  s.classification = t.classification;
  s.n_classes = t.n_classes;
  s.class_labels = t.class_labels;
  s.y.resize(static_cast<Index>(rows.size()));
  for (std::size_t r = 0; r < rows.size(); ++r) {
    s.y(static_cast<Index>(r)) = t.y(static_cast<Index>(rows[r]));
    if (t.classification) s.cls.push_back(t.cls[rows[r]]);
  }
  return s;
}

MatrixXd take(const MatrixXd& X, const std::vector<std::size_t>& rows, const std::vector<std::size_t>& cols) {
  MatrixXd out(static_cast<Index>(rows.size()), static_cast<Index>(cols.size()));
  for (std::size_t j = 0; j < cols.size(); ++j)
    for (std::size_t r = 0; r < rows.size(); ++r)
      out(static_cast<Index>(r), static_cast<Index>(j)) = X(static_cast<Index>(rows[r]), static_cast<Index>(cols[j]));
  return out;
}

std::vector<std::size_t> all_of(std::size_t n) {
  std::vector<std::size_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = i;
  return v;
}

// ---- the methods ----

struct Ranking {
  std::string label;
  std::vector<double> scores;
  std::vector<std::size_t> order;  // features, best first
  std::vector<std::size_t> rank;   // per feature, from 1
};

Ranking rank_from_scores(std::string label, std::vector<double> scores) {
  Ranking r;
  r.label = std::move(label);
  r.order = all_of(scores.size());
  auto key = [&](std::size_t j) { return std::isnan(scores[j]) ? -INFINITY : scores[j]; };
  std::stable_sort(r.order.begin(), r.order.end(), [&](std::size_t a, std::size_t b) { return key(a) > key(b); });
  r.rank.assign(scores.size(), 0);
  for (std::size_t i = 0; i < r.order.size(); ++i) r.rank[r.order[i]] = i + 1;
  r.scores = std::move(scores);
  return r;
}

std::vector<double> to_vec(const VectorXd& v) { return std::vector<double>(v.data(), v.data() + v.size()); }

double lambda_c1(const MatrixXd& X) { return ml::lambda_of_c(1.0, double(X.rows())); }

ml::LogisticFit logistic_l2(const MatrixXd& X, const Task& t, int max_iter) {
  return ml::logistic_regression(X, t.cls, t.n_classes, {lambda_c1(X), 0.0}, ml::MultiClass::Multinomial, max_iter);
}

// The five ranking methods, in the order the rankings are listed.
enum class Method { L1, ElasticNet, Forest, MutualInfo, Permutation };
constexpr std::size_t kMethodCount = 5;

constexpr std::size_t kForestTrees = 300;
constexpr const char* kForestLabel = "RF(300)";

ml::ForestOptions search_forest() {
  ml::ForestOptions forest;
  forest.trees = kForestTrees;
  forest.seed = kSeed;
  forest.threads = 1;
  return forest;
}

// Block `block` of `blocks` of the forest's trees (on one thread), each tree's importance.
std::vector<std::vector<double>> forest_block(const MatrixXd& X, const Task& t, std::size_t block, std::size_t blocks) {
  const ml::ForestOptions forest = search_forest();
  const std::size_t first = forest.trees * block / blocks, end = forest.trees * (block + 1) / blocks;
  return t.classification ? ml::tree_importances_classes(X, t.cls, t.n_classes, forest, first, end - first)
                          : ml::tree_importances_regression(X, t.y, forest, first, end - first);
}

// One method's ranking of the columns of X. The elastic net and the permutation importance may
// fail on their own (logged; no ranking); any other failure throws. Each method runs on one thread:
// the search runs the methods of its row sets side by side instead.
std::optional<Ranking> rank_by(Method method, const MatrixXd& X, const Task& t) {
  const bool cls = t.classification;
  switch (method) {
    case Method::L1:
      if (cls) {
        const auto fit =
            ml::logistic_regression(X, t.cls, t.n_classes, {lambda_c1(X), 1.0}, ml::MultiClass::OneVsRest, 200);
        return rank_from_scores("L1(LogReg)", to_vec(fit.mean_abs_coef()));
      } else {
        const auto fit = ml::elastic_net(X, t.y, {0.01, 1.0}, 5000);
        return rank_from_scores("L1(Lasso)", to_vec(fit.w.cwiseAbs()));
      }
    case Method::ElasticNet:
      if (!cls) {
        const auto fit = ml::elastic_net(X, t.y, {0.01, 0.5}, 5000);
        return rank_from_scores("ElasticNet(\u03b1=0.01,l1_ratio=0.5)", to_vec(fit.w.cwiseAbs()));
      }
      try {
        const auto fit =
            ml::logistic_regression(X, t.cls, t.n_classes, {lambda_c1(X), 0.5}, ml::MultiClass::Multinomial, 500);
        return rank_from_scores("ElasticNet(LogReg,l1_ratio=0.5)", to_vec(fit.mean_abs_coef()));
      } catch (const std::exception& e) {
        module_log<"statistical_functions">()->debug("find_best_predictors: elastic-net ranking failed: {}", e.what());
        return std::nullopt;
      }
    case Method::Forest:
      return rank_from_scores(
          kForestLabel, ml::forest_importance_from_trees(forest_block(X, t, 0, 1), static_cast<std::size_t>(X.cols())));
    case Method::MutualInfo:
      return rank_from_scores("Mutual Information", cls ? ml::mutual_info_classes(X, t.cls, 3, kSeed, 1)
                                                        : ml::mutual_info_regression(X, t.y, 3, kSeed, 1));
    case Method::Permutation:
      try {
        if (cls) {
          const auto base = logistic_l2(X, t, 500);
          const std::vector<int>& truth = t.cls;
          const ml::ScoreFn score = [&base, &truth](const MatrixXd& Xp) {
            return ml::accuracy(truth, base.predict(Xp));
          };
          return rank_from_scores("Permutation", ml::permutation_importance(X, score, 10, kSeed, 1));
        }
        const auto base = ml::ridge(X, t.y, 1.0);
        const VectorXd& truth = t.y;
        const ml::ScoreFn score = [&base, &truth](const MatrixXd& Xp) {
          const VectorXd pred = base.predict(Xp);
          return ml::r_squared(std::span<const double>(truth.data(), truth.size()),
                               std::span<const double>(pred.data(), pred.size()));
        };
        return rank_from_scores("Permutation", ml::permutation_importance(X, score, 10, kSeed, 1));
      } catch (const std::exception& e) {
        module_log<"statistical_functions">()->debug("find_best_predictors: permutation ranking failed: {}", e.what());
        return std::nullopt;
      }
  }
  return std::nullopt;
}

// What one method gave on one row set: its ranking (none when it failed on its own) or the error
// that ends the set's rankings.
struct MethodOutcome {
  std::optional<Ranking> ranking;
  std::exception_ptr error;
};

// The relative work of the parts of a search, per row they run on, in units of one tree of the
// forest (measured on the search's own shapes, each part timed alone on 100,000 and 1,000,000
// rows of 19 numeric candidates, a binary and a continuous outcome). The bar's steps are shared
// out by these, so that its fraction follows the work done. A regression tree costs about 2.4
// times a classification tree; the mutual information of a continuous outcome (its neighbours'
// counts) is the longest ranking of that search, and the linear fits of one the shortest.
constexpr double kTreeWork = 1.0;
double method_work(Method m, bool classification) {
  switch (m) {
    case Method::L1: return classification ? 2.4 : 0.1;
    case Method::ElasticNet: return classification ? 2.0 : 0.15;
    case Method::MutualInfo: return classification ? 6.5 : 150.0;
    case Method::Permutation: return classification ? 12.0 : 3.0;
    case Method::Forest: return kTreeWork * double(kForestTrees);
  }
  return 1.0;
}
// The parts after the rankings run one at a time, and the bar follows the time a user waits: the
// rankings' parts count their work over the threads they share, these count whole. The
// collinearity of the candidates (the same seconds for either outcome, so fewer of a regression
// tree's units), the model fitted on one fold's training rows and scored on its test rows (the
// combined model), and one candidate's scores over every fold, per row.
double collinearity_work(bool classification) { return classification ? 40.0 : 16.0; }
constexpr double kFoldFitWork = 1.0;
constexpr double kCandidateWork = 1.0;

// The bar's steps of a whole search; each part of the work completes its share of them.
constexpr std::size_t kSearchSteps = 100;

// Counts the steps of a run on the calling thread (the control's functions are called there):
// planned as a total of work, told of each piece as it ends, it counts the steps that piece
// completes and asks the control whether to stop.
class SearchProgress {
 public:
  void plan(double total_work) {
    steps_.emplace(static_cast<int>(kSearchSteps), std::max(total_work, 1e-9));
    if (t_control && t_control->total) t_control->total(kSearchSteps);
  }
  void done(double work) {
    stop_if_asked();
    // Asked again before each step: a stop that comes while a step is counted ends the run there.
    for (int k = steps_->add(work), first = 1; k > 0; --k, first = 0) {
      if (!first) stop_if_asked();
      if (t_control && t_control->step) t_control->step();
    }
  }
  // The steps left over (rounding, or work planned and not needed), at the end of a run.
  void finish() {
    for (int k = steps_ ? steps_->rest() : 0; k > 0; --k)
      if (t_control && t_control->step) t_control->step();
  }

 private:
  static void stop_if_asked() {
    if (t_control && t_control->stop_if_cancelled) t_control->stop_if_cancelled();
  }

  std::optional<WorkSteps> steps_;
};

// A row set the features are ranked on: all rows, or a fold's training rows (`rows` empty).
// A fold's matrix and forest are made when its first part begins and freed when its last ends, so
// a search holds the sets under way, not every fold's copy of the table at once.
struct RowSet {
  const MatrixXd* all = nullptr;  // the search's matrix
  const Task* all_task = nullptr;
  std::vector<std::size_t> rows;  // a fold's training rows
  std::size_t size = 0;

  std::mutex making;
  bool made = false;
  MatrixXd own_X;
  Task own_task;
  std::optional<ml::ForestGrower> forest;
  std::atomic<std::size_t> parts_left{0};

  const MatrixXd& X() const { return rows.empty() ? *all : own_X; }
  const Task& task() const { return rows.empty() ? *all_task : own_task; }
  // The matrix, the task and the presorted forest, once (the other parts of the set wait for it).
  // A mutex and a flag, not std::call_once: a cancelled search leaves the making by an exception,
  // and libstdc++'s call_once then leaves every thread waiting on it blocked for ever.
  void make() {
    const std::lock_guard lock(making);
    if (made) return;
    if (!rows.empty()) {
      own_X = take(*all, rows, all_of(static_cast<std::size_t>(all->cols())));
      own_task = subset(*all_task, rows);
    }
    const ml::ForestOptions o = search_forest();
    forest.emplace(task().classification ? ml::ForestGrower::classes(X(), task().cls, task().n_classes, o)
                                         : ml::ForestGrower::regression(X(), task().y, o));
    made = true;
  }
  // One part of the set ended: the last frees what the set made.
  void part_ended() {
    if (parts_left.fetch_sub(1) != 1) return;
    forest.reset();
    own_X = MatrixXd();
  }
};

// The memory the trees growing side by side may take: three times the search's matrix, and no less
// than 256 MB (so a small table grows its trees on every thread).
std::size_t search_memory_budget(const MatrixXd& X) {
  return std::max<std::size_t>(std::size_t{256} << 20, 3 * static_cast<std::size_t>(X.size()) * sizeof(double));
}

// The trees that grow side by side: each holds a scratch of the size of its set, and on a large
// table they are the most of a search's memory, so no more run at once than `budget_bytes` holds
// (at least one).
int tree_threads(std::size_t rows, std::size_t features, std::size_t budget_bytes, int threads) {
  const std::size_t each = std::max<std::size_t>(1, ml::ForestGrower::scratch_bytes(rows, features));
  return std::max(1, std::min(threads, static_cast<int>(std::min<std::size_t>(budget_bytes / each, 1024))));
}

// Every method on every row set, each pair one part of the work on the search's threads and the
// forest one part per tree, its share of the steps counted as it ends. The sets run one after
// another (a set's methods first, the longest parts, then its trees), so that at most the sets under
// way hold their copies. The numbers do not depend on the order or the thread count: each part
// writes only its own outcome, and a tree is the same tree on any thread.
std::vector<std::vector<MethodOutcome>> rank_row_sets(std::vector<std::unique_ptr<RowSet>>& sets,
                                                      SearchProgress& progress, int threads) {
  constexpr Method others[kMethodCount - 1] = {Method::Permutation, Method::ElasticNet, Method::MutualInfo, Method::L1};
  constexpr std::size_t per_set = kMethodCount - 1 + kForestTrees;
  const std::size_t features = static_cast<std::size_t>(sets.front()->all->cols());
  std::vector<std::vector<MethodOutcome>> out(sets.size(), std::vector<MethodOutcome>(kMethodCount));
  std::vector<std::vector<std::vector<double>>> trees(sets.size(), std::vector<std::vector<double>>(kForestTrees));
  std::vector<std::exception_ptr> tree_errors(sets.size());
  for (auto& set : sets) set->parts_left = per_set;
  std::vector<ml::ForestScratch> scratch(run_indexed_workers(sets.size() * per_set, threads));
  const auto part_of = [&](std::size_t i) { return std::pair{i / per_set, i % per_set}; };
  run_indexed(
      sets.size() * per_set, threads,
      [&](std::size_t i, std::size_t worker) {
        const auto [s, j] = part_of(i);
        RowSet& set = *sets[s];
        // The set's parts end whether they throw or not: the last frees the set's copies.
        struct Ended {
          RowSet& set;
          ~Ended() { set.part_ended(); }
        } ended{set};
        set.make();
        if (j >= kMethodCount - 1) {
          try {
            trees[s][j - (kMethodCount - 1)] = set.forest->tree(j - (kMethodCount - 1), scratch[worker]);
          } catch (const std::exception&) {
            tree_errors[s] = std::current_exception();
          }
          return;
        }
        MethodOutcome& o = out[s][static_cast<std::size_t>(others[j])];
        try {
          o.ranking = rank_by(others[j], set.X(), set.task());
        } catch (const std::exception&) {
          o.error = std::current_exception();
        }
      },
      [&](std::size_t i) {
        const auto [s, j] = part_of(i);
        const bool cls = sets[s]->all_task->classification;
        progress.done(double(sets[s]->size) * (j >= kMethodCount - 1 ? kTreeWork : method_work(others[j], cls)) /
                      double(threads));
      },
      ErrorRule::StopAtFirst);
  for (std::size_t s = 0; s < sets.size(); ++s) {
    MethodOutcome& o = out[s][static_cast<std::size_t>(Method::Forest)];
    if (tree_errors[s]) o.error = tree_errors[s];
    else o.ranking = rank_from_scores(kForestLabel, ml::forest_importance_from_trees(trees[s], features));
  }
  return out;
}

// The rankings of one row set in the methods' order; the first error of the set is rethrown.
std::vector<Ranking> rankings_of(std::vector<MethodOutcome> outcomes) {
  std::vector<Ranking> out;
  for (auto& o : outcomes) {
    if (o.error) std::rethrow_exception(o.error);
    if (o.ranking) out.push_back(std::move(*o.ranking));
  }
  return out;
}

struct Consensus {
  std::vector<std::size_t> features;         // best first, at most top_k
  std::vector<double> stability, mean_rank;  // per listed feature
};

Consensus consensus_of(const std::vector<Ranking>& rankings) {
  Consensus c;
  if (rankings.empty()) return c;
  std::vector<std::size_t> cand;
  std::set<std::size_t> seen;
  for (const auto& r : rankings)
    for (std::size_t i = 0; i < std::min(kTopK, r.order.size()); ++i)
      if (seen.insert(r.order[i]).second) cand.push_back(r.order[i]);
  const double m = double(rankings.size());
  std::vector<double> stab(cand.size()), mr(cand.size());
  for (std::size_t a = 0; a < cand.size(); ++a) {
    double in = 0, sum = 0;
    for (const auto& r : rankings) {
      const std::size_t f = cand[a];
      const bool top = f < r.rank.size() && r.rank[f] >= 1 && r.rank[f] <= kTopK;
      in += top;
      sum += f < r.rank.size() ? double(r.rank[f]) : double(r.order.size() + 1);
    }
    stab[a] = in / m;
    mr[a] = sum / m;
  }
  std::vector<std::size_t> idx = all_of(cand.size());
  std::stable_sort(idx.begin(), idx.end(), [&](std::size_t a, std::size_t b) {
    if (stab[a] != stab[b]) return stab[a] > stab[b];
    return mr[a] < mr[b];
  });
  for (std::size_t i = 0; i < std::min(kTopK, idx.size()); ++i) {
    c.features.push_back(cand[idx[i]]);
    c.stability.push_back(stab[idx[i]]);
    c.mean_rank.push_back(mr[idx[i]]);
  }
  return c;
}

// ---- models and scores ----

enum class Metric { RocAuc, MacroF1, Accuracy, R2 };

std::string metric_label(Metric m) {
  switch (m) {
    case Metric::RocAuc: return "ROC AUC";
    case Metric::MacroF1: return "macro F1";
    case Metric::Accuracy: return "Accuracy";
    case Metric::R2: return "R\u00b2";
  }
  return "";
}

// A model fitted on the training rows and scored on the test rows; NaN when undefined.
double fit_and_score(const MatrixXd& Xtr, const Task& ttr, const MatrixXd& Xte, const Task& tte, Metric metric,
                     int max_iter) {
  if (!ttr.classification) {
    const auto fit = ml::ridge(Xtr, ttr.y, 1.0);
    const VectorXd pred = fit.predict(Xte);
    return ml::r_squared(std::span<const double>(tte.y.data(), tte.y.size()),
                         std::span<const double>(pred.data(), pred.size()));
  }
  const auto fit = logistic_l2(Xtr, ttr, max_iter);
  if (metric == Metric::RocAuc) {
    const MatrixXd P = fit.predict_proba(Xte);
    const VectorXd p1 = P.col(1);
    return ml::roc_auc(tte.cls, 1, std::span<const double>(p1.data(), p1.size()));
  }
  const std::vector<int> pred = fit.predict(Xte);
  return metric == Metric::MacroF1 ? ml::macro_f1(tte.cls, pred) : ml::accuracy(tte.cls, pred);
}

// The fold scores of the model on the columns `cols`; failed folds (an error, a NaN) left out.
std::vector<std::pair<std::size_t, double>> cv_scores(const MatrixXd& X, const Task& t, const ml::Folds& folds,
                                                      const std::vector<std::size_t>& cols, Metric metric,
                                                      int max_iter) {
  std::vector<std::pair<std::size_t, double>> out;
  const std::size_t n = static_cast<std::size_t>(X.rows());
  for (std::size_t f = 0; f < folds.size(); ++f) {
    const auto train = ml::training_rows(n, folds[f]);
    const double s = fit_and_score(take(X, train, cols), subset(t, train), take(X, folds[f], cols), subset(t, folds[f]),
                                   metric, max_iter);
    if (std::isfinite(s)) out.emplace_back(f, s);
  }
  return out;
}

// ---- single-candidate tests ----

struct SingleTest {
  std::string test;
  double p = NaN;
  std::optional<std::pair<std::string, double>> effect;
  std::optional<std::pair<double, double>> ci;
  bool separated = false;  // the candidate splits the two classes: its odds ratio has no estimate
};

// What the texts, the table and the figure show in place of the odds ratio of a candidate that
// separates the classes, and why.
constexpr const char* kOddsRatioNotEstimable = "OR not estimable";
std::string separation_reason(const std::string& name) {
  return name + " separates the outcome classes (fitted probabilities of 0 or 1)";
}

// Odds ratio per standard deviation (the sample's, divisor n - 1, as R's scale() takes it) of the
// odds of class 1, with the interval from the 2 x 2
// inverse information of intercept and slope. Values that split the classes (ties at the split
// allowed) have no odds ratio: the exact check of the logit models says so before the fit, whose
// nearly unpenalised slope would only grow to some 1e58.
void odds_ratio(const std::vector<double>& values, const std::vector<int>& cls, SingleTest& st) {
  const std::size_t m = values.size();
  {
    std::vector<double> y(m);
    for (std::size_t i = 0; i < m; ++i) y[i] = cls[i] == 1 ? 1.0 : 0.0;
    const stats::Design d = stats::build_design({{"x", values, {}}}, stats::main_effects(1));
    if (stats::binary_separation(d, y).any()) {
      st.separated = true;
      return;
    }
  }
  const double mean = ml::mean_of(values);
  const double sd = std::max(stats::standard_deviation(values), 1e-9);
  MatrixXd X(static_cast<Index>(m), 1);
  std::vector<int> y(m);
  for (std::size_t i = 0; i < m; ++i) {
    X(static_cast<Index>(i), 0) = (values[i] - mean) / sd;
    y[i] = cls[i] == 1 ? 1 : 0;
  }
  const auto fit =
      ml::logistic_regression(X, y, 2, {ml::lambda_of_c(1e6, double(m)), 0.0}, ml::MultiClass::Multinomial, 1000);
  const double b = fit.coef(0, 0);
  const MatrixXd P = fit.predict_proba(X);
  double i00 = 0, i01 = 0, i11 = 0;
  for (std::size_t i = 0; i < m; ++i) {
    const double p = P(static_cast<Index>(i), 1);
    const double w = p * (1 - p), x = X(static_cast<Index>(i), 0);
    i00 += w;
    i01 += w * x;
    i11 += w * x * x;
  }
  st.effect = {"OR", std::exp(b)};
  const double det = i00 * i11 - i01 * i01;
  if (det > 0 && std::isfinite(det)) {
    const double se = std::sqrt(i00 / det);
    st.ci = {std::exp(b - 1.96 * se), std::exp(b + 1.96 * se)};
  }
}

// Kruskal-Wallis over the groups of two or more values; fewer than two such groups (`what`: the
// classes or the categories) is an error.
SingleTest kruskal_wallis_over(stats::Samples groups, const std::string& what) {
  stats::Samples kept;
  for (auto& g : groups)
    if (g.size() >= 2) kept.push_back(std::move(g));
  if (kept.size() < 2) throw std::runtime_error("fewer than 2 " + what + " with at least 2 values");
  SingleTest st;
  st.test = "Kruskal-Wallis";
  st.p = stats::kruskal_wallis(kept).p;
  return st;
}

// A numeric candidate against the classes: Mann-Whitney with the odds ratio for two classes,
// Kruskal-Wallis for more.
std::optional<SingleTest> test_numeric_by_class(const std::string& name, const std::vector<std::size_t>& rows,
                                                const std::vector<double>& num, const Task& t, bool binary) {
  SingleTest st;
  std::vector<std::string> order;  // classes by first occurrence
  std::vector<double> vals;
  std::vector<int> cls, task_cls;  // by first occurrence; the task's own class (text order)
  for (std::size_t i : rows) {
    if (!std::isfinite(num[i])) continue;
    const auto it = std::find(order.begin(), order.end(), t.cls_text[i]);
    const int c = static_cast<int>(it - order.begin());
    if (it == order.end()) order.push_back(t.cls_text[i]);
    vals.push_back(num[i]);
    cls.push_back(c);
    task_cls.push_back(t.cls[i]);
  }
  if (vals.size() < 10) return std::nullopt;
  if (binary && order.size() == 2) {
    std::vector<double> a, b;
    for (std::size_t i = 0; i < vals.size(); ++i) (cls[i] == 0 ? a : b).push_back(vals[i]);
    if (a.size() < 2 || b.size() < 2) throw std::runtime_error("a class has fewer than 2 values");
    const auto mw = stats::mann_whitney_u(a, b);
    st.test = "Mann-Whitney U";
    st.p = mw.defined ? mw.p : NaN;
    // The odds ratio is that of the class the combined model's directions point to, the last in
    // text order (the positive class), whichever class comes first in the rows.
    try {
      odds_ratio(vals, task_cls, st);
    } catch (const std::exception& e) {
      module_log<"statistical_functions">()->debug("find_best_predictors: OR failed for '{}': {}", name, e.what());
      st.effect.reset();
      st.ci.reset();
    }
    return st;
  }
  stats::Samples groups(order.size());
  for (std::size_t i = 0; i < vals.size(); ++i) groups[static_cast<std::size_t>(cls[i])].push_back(vals[i]);
  return kruskal_wallis_over(std::move(groups), "classes");
}

// A categorical candidate against the classes: the chi-squared test of the cross table, Cramér's V.
SingleTest test_categories_by_class(const std::vector<std::size_t>& rows,
                                    const std::vector<std::optional<std::string>>& text, const Task& t) {
  SingleTest st;
  std::vector<std::string> cats, classes;
  for (std::size_t i : rows) {
    if (std::find(cats.begin(), cats.end(), *text[i]) == cats.end()) cats.push_back(*text[i]);
    if (std::find(classes.begin(), classes.end(), t.cls_text[i]) == classes.end()) classes.push_back(t.cls_text[i]);
  }
  std::sort(cats.begin(), cats.end());
  std::sort(classes.begin(), classes.end());
  if (cats.size() < 2 || classes.size() < 2) throw std::runtime_error("the cross table needs 2 rows and 2 columns");
  std::vector<std::vector<double>> table(cats.size(), std::vector<double>(classes.size(), 0.0));
  for (std::size_t i : rows) {
    const auto r = std::lower_bound(cats.begin(), cats.end(), *text[i]) - cats.begin();
    const auto c = std::lower_bound(classes.begin(), classes.end(), t.cls_text[i]) - classes.begin();
    table[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] += 1;
  }
  const auto chi = stats::chi_squared_independence(table);
  st.test = "Chi-square";
  st.p = chi.p;
  const double mins = double(std::max<std::size_t>(std::min(cats.size(), classes.size()) - 1, 1));
  st.effect = {"V", std::sqrt(chi.statistic / (double(rows.size()) * mins))};
  return st;
}

// A numeric candidate against a numeric outcome: Spearman's r with Fisher's interval.
SingleTest test_numeric_by_value(const std::vector<std::size_t>& rows, const std::vector<double>& num, const Task& t) {
  SingleTest st;
  std::vector<double> x, y;
  for (std::size_t i : rows) {
    const double v = t.y(static_cast<Index>(i));
    if (std::isfinite(num[i]) && std::isfinite(v)) x.push_back(num[i]), y.push_back(v);
  }
  if (x.size() < 5) throw std::runtime_error("fewer than 5 finite pairs");
  const auto sp = stats::spearman_test(x, y);
  st.test = "Spearman r";
  st.p = sp.p;
  st.effect = {"r", sp.r};
  if (std::abs(sp.r) < 1) {
    const double z = std::atanh(sp.r), se = 1.0 / std::sqrt(std::max(double(x.size()) - 3.0, 1.0));
    st.ci = {std::tanh(z - 1.96 * se), std::tanh(z + 1.96 * se)};
  }
  return st;
}

// A categorical candidate against a numeric outcome: Kruskal-Wallis over its categories.
SingleTest test_categories_by_value(const std::vector<std::size_t>& rows,
                                    const std::vector<std::optional<std::string>>& text, const Task& t) {
  std::vector<std::string> cats;
  stats::Samples groups;
  for (std::size_t i : rows) {
    const double v = t.y(static_cast<Index>(i));
    if (!std::isfinite(v)) continue;
    auto it = std::find(cats.begin(), cats.end(), *text[i]);
    if (it == cats.end()) {
      cats.push_back(*text[i]);
      groups.emplace_back();
      it = cats.end() - 1;
    }
    groups[static_cast<std::size_t>(it - cats.begin())].push_back(v);
  }
  return kruskal_wallis_over(std::move(groups), "categories");
}

// One candidate's own test against the outcome, over the rows where it holds a value; none with
// fewer than 10 such rows.
std::optional<SingleTest> test_candidate(const std::string& name, bool numeric, const std::vector<double>& num,
                                         const std::vector<std::optional<std::string>>& text, const Task& t,
                                         bool binary) {
  const std::size_t n = t.classification ? t.cls.size() : static_cast<std::size_t>(t.y.size());
  std::vector<std::size_t> rows;
  for (std::size_t i = 0; i < n; ++i)
    if (numeric ? !std::isnan(num[i]) : text[i].has_value()) rows.push_back(i);
  if (rows.size() < 10) return std::nullopt;
  if (t.classification && numeric) return test_numeric_by_class(name, rows, num, t, binary);
  if (t.classification) return test_categories_by_class(rows, text, t);
  if (numeric) return test_numeric_by_value(rows, num, t);
  return test_categories_by_value(rows, text, t);
}

// A p-value as the texts and the ranking table show it: "<0.001" below 0.001, else three decimals. Rounding
// a small p to a fixed number of decimals would show it as 0.
std::string search_p_text(double p) { return p < 0.001 ? std::string("<0.001") : f3(p); }

// A candidate without a test (fewer than 10 complete rows) has no p, and the text says so in words.
std::string fmt_p(double p) {
  if (std::isnan(p)) return "p cannot be computed";
  return (p < 0.001 ? "p" : "p=") + search_p_text(p);
}

std::string with_thousands(std::size_t n) { return format_value(static_cast<std::int64_t>(n), ","); }

// ---- the search, stage by stage ----

struct CollinearPair {
  std::size_t a, b;
  double r;
};

// What one search works out. Each stage reads what the stages before it wrote and adds its own
// part; the numbers go into the outcome as they are found, in this order.
struct Search {
  Search(const std::string& outcome, const std::vector<std::string>& candidates)
      : outcome_name(outcome), names(candidates) {}
  const std::string& outcome_name;
  const std::vector<std::string>& names;  // the candidates'
  // The rows and the task.
  std::size_t n = 0;
  Task task;
  // The candidates and their encoding (p feature columns).
  std::vector<ml::RawCandidate> raw;
  ml::Encoding enc;
  std::size_t p = 0;
  // The rankings on all rows, their consensus, the candidates in its order and the ones explained.
  std::size_t k = 0;
  ml::Folds folds;
  std::vector<Task> fold_task;
  std::vector<std::vector<MethodOutcome>> ranked;  // [row set][method]; all rows first
  std::vector<Ranking> rankings;
  Consensus cons;
  std::vector<std::size_t> ranking, explained;
  // Collinearity among the ranked numeric candidates.
  std::vector<CollinearPair> collinear;
  std::vector<std::pair<std::size_t, double>> high_vif;
  // The combined model.
  Metric metric = Metric::R2;
  std::string metric_name, model_name;
  std::vector<std::size_t> selected;
  double mu = NaN, sd = NaN, positive_rate = NaN;
  std::map<std::size_t, std::string> directions;
  // Each explained candidate alone.
  Metric uni_metric = Metric::R2;
  std::string uni_label;
  std::map<std::size_t, double> uni;
  std::map<std::size_t, SingleTest> tests;
  // The steps counted so far.
  SearchProgress progress;
};

// The search rows, the task, and the step count the caller's control is told of.
Rows read_rows(Search& s, const Column& outcome, const std::vector<const Column*>& predictors) {
  Rows rows = align(outcome, predictors, s.names);
  s.n = rows.outcome.size();
  if (s.n < 4)
    throw std::runtime_error("only " + std::to_string(s.n) + " rows hold the outcome; a search needs at least 4");
  s.task = task_of(outcome, rows.outcome, s.outcome_name);
  return rows;
}

// The candidates' values in the search rows, and their encoding.
void encode_candidates(Search& s, const std::vector<const Column*>& predictors, const Rows& rows) {
  s.raw.resize(predictors.size());
  for (std::size_t c = 0; c < predictors.size(); ++c) {
    const Column& col = *predictors[c];
    ml::RawCandidate& raw = s.raw[c];
    raw.name = s.names[c];
    raw.numeric = numeric_column(col);
    for (const auto& pos : rows.at[c]) {
      if (raw.numeric) {
        const double v = pos && !col.is_null(*pos) ? col.as_double(*pos) : NaN;
        if (std::isinf(v)) throw std::runtime_error("the candidate '" + s.names[c] + "' holds an infinite value");
        raw.values.push_back(v);
      } else {
        raw.texts.push_back(pos && !col.is_na(*pos) ? std::optional<std::string>(value_to_text(col.value(*pos)))
                                                    : std::nullopt);
      }
    }
  }
  s.enc = ml::encode_candidates(s.raw);
  s.p = s.enc.names.size();
  if (s.p == 0) throw std::runtime_error("no candidate holds a value in the outcome's rows");
}

// Every method on all rows and, for the cross-validation of the combined model, on each fold's
// training rows; the consensus of the rankings on all rows; the candidates in its order.
void rank_candidates(Search& s, Numbers& num) {
  const MatrixXd& X = s.enc.X;
  s.k = std::min<std::size_t>(5, std::max<std::size_t>(2, s.n / 20));
  s.folds =
      s.task.classification ? ml::stratified_kfold_split(s.task.cls, s.k, kSeed) : ml::kfold_split(s.n, s.k, kSeed);
  std::vector<std::unique_ptr<RowSet>> sets;
  const auto add_set = [&](std::vector<std::size_t> rows) {
    auto& set = *sets.emplace_back(std::make_unique<RowSet>());
    set.all = &X;
    set.all_task = &s.task;
    set.size = rows.empty() ? s.n : rows.size();
    set.rows = std::move(rows);
  };
  add_set({});
  for (const auto& test_rows : s.folds) add_set(ml::training_rows(s.n, test_rows));
  // The whole run's work: the rankings of every set (over the threads they share), the
  // collinearity, the combined model on each fold, and each explained candidate's scores.
  const int threads = tree_threads(s.n, s.p, search_memory_budget(X), std::max(1, threads_now()));
  double ranking = 0;
  for (const auto& set : sets) {
    ranking += double(set->size) * kTreeWork * double(kForestTrees);
    for (Method m : {Method::L1, Method::ElasticNet, Method::MutualInfo, Method::Permutation})
      ranking += double(set->size) * method_work(m, s.task.classification);
  }
  s.progress.plan(ranking / double(threads) +
                  double(s.n) * (collinearity_work(s.task.classification) + kFoldFitWork * double(s.folds.size() + 1) +
                                 kCandidateWork * double(std::min(kExplainK, s.raw.size()))));
  s.ranked = rank_row_sets(sets, s.progress, threads);
  for (auto& set : sets) s.fold_task.push_back(set->task());
  s.fold_task.erase(s.fold_task.begin());
  s.rankings = rankings_of(std::move(s.ranked[0]));
  for (const auto& r : s.rankings)
    for (std::size_t f = 0; f < s.p; ++f) {
      num.set("methods." + key_part(r.label) + ".scores." + key_part(s.enc.names[f]), r.scores[f]);
      num.set("methods." + key_part(r.label) + ".ranks." + key_part(s.enc.names[f]), double(r.rank[f]));
    }
  s.cons = consensus_of(s.rankings);
  for (std::size_t i = 0; i < s.cons.features.size(); ++i) {
    const std::string key = "consensus." + key_part(s.enc.names[s.cons.features[i]]);
    num.set(key + ".stability", s.cons.stability[i]);
    num.set(key + ".mean_rank", s.cons.mean_rank[i]);
  }
  for (std::size_t f : s.cons.features) {
    const std::size_t c = s.enc.candidate[f];
    if (std::find(s.ranking.begin(), s.ranking.end(), c) == s.ranking.end()) s.ranking.push_back(c);
  }
  s.explained.assign(s.ranking.begin(), s.ranking.begin() + std::min(kExplainK, s.ranking.size()));
}

// The pairs of ranked numeric candidates with |r| >= 0.85, and those with a VIF of 5 or more.
void find_collinearity(Search& s, Numbers& num) {
  std::vector<std::size_t> numeric_ranked;
  for (std::size_t c : s.ranking)
    if (s.raw[c].numeric) numeric_ranked.push_back(c);
  if (numeric_ranked.size() < 2) return;
  for (std::size_t i = 0; i < numeric_ranked.size(); ++i)
    for (std::size_t j = i + 1; j < numeric_ranked.size(); ++j) {
      const auto& va = s.raw[numeric_ranked[i]].values;
      const auto& vb = s.raw[numeric_ranked[j]].values;
      std::vector<double> a, b;
      for (std::size_t r = 0; r < s.n; ++r)
        if (!std::isnan(va[r]) && !std::isnan(vb[r])) a.push_back(va[r]), b.push_back(vb[r]);
      const double r = stats::pearson_r(a, b);
      if (std::abs(r) >= 0.85) s.collinear.push_back({numeric_ranked[i], numeric_ranked[j], r});
    }
  std::vector<std::vector<double>> cols(numeric_ranked.size());
  for (std::size_t r = 0; r < s.n; ++r) {
    bool all = true;
    for (std::size_t c : numeric_ranked) all = all && !std::isnan(s.raw[c].values[r]);
    if (!all) continue;
    for (std::size_t i = 0; i < numeric_ranked.size(); ++i) cols[i].push_back(s.raw[numeric_ranked[i]].values[r]);
  }
  if (cols.front().empty()) return;
  const std::vector<double> vif = stats::quick_vif(cols);
  for (std::size_t i = 0; i < vif.size(); ++i) {
    if (std::isnan(vif[i])) continue;
    num.set("vif." + key_part(s.names[numeric_ranked[i]]), vif[i]);
    if (vif[i] >= 5) s.high_vif.emplace_back(numeric_ranked[i], vif[i]);
  }
}

// The combined model's scores per fold: each fold's own consensus fitted on its training rows
// (nested), or when no fold gives a score, the consensus on all rows cross-validated.
std::vector<std::pair<std::size_t, double>> combined_fold_scores(Search& s) {
  const MatrixXd& X = s.enc.X;
  std::vector<std::pair<std::size_t, double>> fold_scores;
  for (std::size_t f = 0; f < s.folds.size(); ++f) {
    try {
      const auto train = ml::training_rows(s.n, s.folds[f]);
      const Consensus fc = consensus_of(rankings_of(std::move(s.ranked[f + 1])));
      std::vector<std::size_t> feats = fc.features;
      if (feats.empty()) feats = all_of(s.p);
      const double score = fit_and_score(take(X, train, feats), s.fold_task[f], take(X, s.folds[f], feats),
                                         subset(s.task, s.folds[f]), s.metric, 1000);
      if (!std::isfinite(score)) throw std::runtime_error("the fold's score is not a number");
      fold_scores.emplace_back(f, score);
    } catch (const std::exception& e) {
      module_log<"statistical_functions">()->debug("find_best_predictors: nested CV fold failed: {}", e.what());
    }
    s.progress.done(double(s.n) * kFoldFitWork);
  }
  if (fold_scores.empty()) {
    try {
      fold_scores = cv_scores(X, s.task, s.folds, s.selected, s.metric, 1000);
    } catch (const std::exception& e) {
      module_log<"statistical_functions">()->debug("find_best_predictors: cross-validation failed: {}", e.what());
    }
  }
  return fold_scores;
}

// The combined model, its metric and its cross-validated performance.
void score_combined_model(Search& s, Numbers& num) {
  const Task& task = s.task;
  num.set("k", double(s.k));
  s.metric = !task.classification           ? Metric::R2
             : (task.binary() && s.n >= 30) ? Metric::RocAuc
             : task.n_classes > 2           ? Metric::MacroF1
                                            : Metric::Accuracy;
  s.metric_name = metric_label(s.metric);
  s.selected = s.cons.features;
  if (s.selected.empty()) s.selected = all_of(s.p);
  std::vector<double> scores;
  for (const auto& [f, score] : combined_fold_scores(s)) {
    scores.push_back(score);
    num.set("folds." + std::to_string(f), score);
  }
  s.mu = ml::mean_of(scores);
  s.sd = ml::sd_of(scores);
  num.set("performance.mean", s.mu);
  num.set("performance.sd", s.sd);
  num.set("performance.k", double(s.k));
  if (task.binary()) {
    std::size_t pos = 0;
    for (int c : task.cls) pos += c == 1;
    s.positive_rate = double(pos) / double(s.n);
    num.set("positive_rate", s.positive_rate);
  }
  s.model_name = task.classification ? "LogisticRegression(" + s.metric_name + ")" : std::string("Ridge Regression");
}

// The sign of each selected candidate's coefficient in the model fitted on all rows: for a
// binary outcome that of the log-odds of the positive class (the last in text order), for a
// continuous one that of the outcome. None when the fit fails, and none above two classes: the
// multinomial coefficients of a feature sum to zero over the classes (the L2 penalty centres
// them), so their mean has no sign to show, and no single class to refer to.
void fit_directions(Search& s) {
  if (s.task.classification && !s.task.binary()) return;
  try {
    const MatrixXd Xs = take(s.enc.X, all_of(s.n), s.selected);
    VectorXd coef;
    if (s.task.classification) coef = logistic_l2(Xs, s.task, 1000).mean_coef();
    else coef = ml::ridge(Xs, s.task.y, 1.0).w;
    for (std::size_t i = 0; i < s.selected.size(); ++i)
      s.directions[s.enc.candidate[s.selected[i]]] = coef(static_cast<Index>(i)) >= 0 ? "+" : kMinus;
  } catch (const std::exception& e) {
    module_log<"statistical_functions">()->debug("find_best_predictors: direction fit failed: {}", e.what());
    s.directions.clear();
  }
}

// Each explained candidate's cross-validated score alone.
void score_candidates_alone(Search& s, Numbers& num) {
  const Task& task = s.task;
  s.uni_metric = !task.classification ? Metric::R2 : (task.binary() && s.n >= 30) ? Metric::RocAuc : Metric::MacroF1;
  for (std::size_t c : s.explained) {
    const auto& cols = s.enc.features[c];
    if (cols.empty()) continue;
    try {
      const auto scores = cv_scores(s.enc.X, task, s.folds, cols, s.uni_metric, 300);
      if (scores.size() != s.folds.size()) throw std::runtime_error("a fold gave no score");
      double sum = 0;
      for (const auto& [f, v] : scores) sum += v;
      s.uni[c] = sum / double(scores.size());
      num.set("univariate." + key_part(s.names[c]), s.uni[c]);
    } catch (const std::exception& e) {
      module_log<"statistical_functions">()->debug("find_best_predictors: univariate score failed for '{}': {}",
                                                   s.names[c], e.what());
    }
    s.progress.done(double(s.n) * kCandidateWork);
  }
  s.uni_label = metric_label(s.uni_metric);
}

// Each explained candidate's own test against the outcome.
void test_candidates_alone(Search& s, Numbers& num) {
  for (std::size_t c : s.explained) {
    const ml::RawCandidate& raw = s.raw[c];
    try {
      auto st = test_candidate(s.names[c], raw.numeric, raw.values, raw.texts, s.task, s.task.binary());
      if (!st) continue;
      const std::string key = "tests." + key_part(s.names[c]);
      num.set(key + ".p", st->p);
      if (st->effect) num.set(key + ".effect", st->effect->second);
      if (st->separated) num.set(key + ".not_estimable", 1.0);
      if (st->ci) num.set(key + ".lower", st->ci->first), num.set(key + ".upper", st->ci->second);
      s.tests[c] = std::move(*st);
    } catch (const std::exception& e) {
      module_log<"statistical_functions">()->warn("find_best_predictors: stats failed for '{}': {}", s.names[c],
                                                  e.what());
    }
  }
}

const SingleTest* test_of(const Search& s, std::size_t c) {
  const auto t = s.tests.find(c);
  return t == s.tests.end() ? nullptr : &t->second;
}

// A candidate's line of the result text.
std::string candidate_line(const Search& s, std::size_t c) {
  std::vector<std::string> parts = {"  " + s.names[c]};
  const SingleTest* t = test_of(s, c);
  parts.push_back("Test: " + (t ? t->test : std::string("\u2014")));
  parts.push_back(fmt_p(t ? t->p : NaN));
  if (t && t->effect) {
    std::string e = t->effect->first + "=" + number_text_in("en", t->effect->second, ".3f");
    if (t->ci && std::isfinite(t->ci->first) && std::isfinite(t->ci->second))
      e += " [" + f3(t->ci->first) + ", " + f3(t->ci->second) + "]";
    parts.push_back(e);
  }
  if (t && t->separated) parts.push_back(std::string(kOddsRatioNotEstimable) + ": " + separation_reason(s.names[c]));
  if (const auto u = s.uni.find(c); u != s.uni.end())
    parts.push_back(s.uni_label + "=" + number_text_in("en", u->second, ".3f") + " alone");
  return join_texts(parts, "  |  ");
}

// "name (VIF=x.x)" of each candidate with a high VIF.
std::vector<std::string> high_vif_items(const Search& s) {
  std::vector<std::string> e;
  for (const auto& [c, v] : s.high_vif) e.push_back(s.names[c] + " (VIF=" + format_number(v, ".1f") + ")");
  return e;
}

// The class that a binary search's odds ratios and directions refer to: "y = yes".
std::string class_words(const Search& s) {
  return (s.outcome_name.empty() ? std::string("Outcome") : s.outcome_name) + " = " + s.task.class_labels.back();
}

std::string result_text(const Search& s, const std::string& verdict) {
  const Task& task = s.task;
  const std::string target = s.outcome_name.empty() ? "Outcome" : s.outcome_name;
  const std::string task_label = !task.classification ? "Regression"
                                 : task.binary()      ? "Binary Classification"
                                                      : "Multiclass (" + std::to_string(task.n_classes) + " classes)";
  std::vector<std::string> labels;
  for (const auto& r : s.rankings) labels.push_back(r.label);
  std::vector<std::string> lines = {
      "AutoPredictor  |  Target: " + target + "  |  n=" + with_thousands(s.n) + "  |  " + task_label,
      "",
      "Selection algorithms:",
      "  " + join_texts(labels, ", "),
      "  Consensus: stability across methods + mean rank (top " + std::to_string(kTopK) + " per method)",
      "  Preprocessing: median imputation (numeric), mode imputation + one-hot (categorical)",
      "",
      "Combined model (" + s.model_name + ", " + std::to_string(s.k) + "-fold CV):",
      "  " + s.metric_name + " = " + f3(s.mu) + " \u00b1 " + f3(s.sd) + "  \u2192  " + verdict,
      "",
      "Per-variable results:",
  };
  for (std::size_t c : s.explained) lines.push_back(candidate_line(s, c));
  if (task.binary())
    lines.push_back("  Odds ratios (per standard deviation) and directions refer to " + class_words(s) + ".");
  lines.push_back("");
  if (!s.collinear.empty()) {
    lines.push_back("");
    lines.push_back("WARNING \u2014 Collinearity detected:");
    for (const auto& pr : s.collinear)
      lines.push_back("  " + s.names[pr.a] + " and " + s.names[pr.b] + " are highly correlated (r=" + f2(pr.r) +
                      ") and measure the same construct.");
    lines.push_back("  ACTION: Remove all but one of the correlated variables and re-run the analysis.");
  } else if (!s.high_vif.empty()) {
    lines.push_back("");
    lines.push_back("WARNING \u2014 High multicollinearity (VIF):");
    lines.push_back("  " + join_texts(high_vif_items(s), ", "));
    lines.push_back("  ACTION: Consider removing redundant predictors and re-running the analysis.");
  }
  if (task.binary())
    lines.push_back("  Class balance: " + format_number(s.positive_rate * 100, ".1f") + "% positive rate");
  return join_texts(lines, "\n");
}

// The candidates the report may call strong: the first three, in ranking order, whose own test
// reaches significance; `tested` says whether any candidate had a test at all.
struct StrongCandidates {
  std::vector<std::size_t> candidates;
  bool tested = false;
};

StrongCandidates strong_candidates(const Search& s) {
  StrongCandidates out;
  for (std::size_t c : s.ranking) {
    const SingleTest* t = test_of(s, c);
    if (!t || std::isnan(t->p)) continue;
    out.tested = true;
    if (t->p < kSearchAlpha && out.candidates.size() < 3) out.candidates.push_back(c);
  }
  return out;
}

// The report's sentence on the strongest candidates. A candidate is called strong only on the
// evidence of its own test: when tests ran and none reached 0.05, the sentence says so and names
// the ranking's first candidates as no more than ranked.
std::string strongest_sentence(const Search& s, const StrongCandidates& strong) {
  std::vector<std::string> items;
  for (std::size_t c : strong.candidates) {
    const SingleTest* t = test_of(s, c);
    std::vector<std::string> parts;
    if (const auto u = s.uni.find(c); u != s.uni.end())
      parts.push_back(s.uni_label + "=" + number_text_in("en", u->second, ".2f"));
    if (t->effect) parts.push_back(t->effect->first + "=" + number_text_in("en", t->effect->second, ".2f"));
    if (t->separated) parts.push_back(kOddsRatioNotEstimable);
    parts.push_back(fmt_p(t->p));
    items.push_back(s.names[c] + " (" + join_texts(parts, ", ") + ")");
  }
  if (items.size() == 3)
    return items[0] + ", " + items[1] + ", and " + items[2] + " were the strongest individual predictors.";
  if (items.size() == 2) return items[0] + " and " + items[1] + " were the strongest individual predictors.";
  if (items.size() == 1) return items[0] + " was the strongest individual predictor.";
  std::vector<std::string> names;
  for (std::size_t c : s.explained) names.push_back(s.names[c]);
  if (strong.tested)
    return "No candidate reached significance in its own test (p < 0.05). The top-ranked candidates were: " +
           join_texts(names, ", ") + ".";
  return "The top predictors were: " + join_texts(names, ", ") + ".";
}

// For a binary outcome whose strongest candidates show an odds ratio: the class it refers to.
std::string odds_ratio_sentence(const Search& s, const StrongCandidates& strong) {
  if (!s.task.binary()) return "";
  for (std::size_t c : strong.candidates)
    if (const SingleTest* t = test_of(s, c); t && t->effect && t->effect->first == "OR")
      return "Odds ratios are per standard deviation of the candidate, for " + class_words(s) + ".";
  return "";
}

std::string report_text(const Search& s, const std::string& verdict) {
  const Task& task = s.task;
  std::vector<std::string> sentences;
  const std::string task_words = !task.classification ? "regression"
                                 : task.binary()
                                     ? "binary classification"
                                     : "multiclass classification (" + std::to_string(task.n_classes) + " classes)";
  sentences.push_back("A predictor selection analysis was conducted to identify the strongest predictors of " +
                      (s.outcome_name.empty() ? std::string("the outcome") : s.outcome_name) +
                      " (n=" + with_thousands(s.n) + ", " + task_words + ").");
  const StrongCandidates strong = strong_candidates(s);
  sentences.push_back(strongest_sentence(s, strong));
  if (std::string on_or = odds_ratio_sentence(s, strong); !on_or.empty()) sentences.push_back(std::move(on_or));
  sentences.push_back("In combination, " + s.model_name + " achieved a cross-validated " + s.metric_name + " of " +
                      f3(s.mu) + " \u00b1 " + f3(s.sd) + " (" + std::to_string(s.k) + "-fold), indicating " + verdict +
                      ".");
  if (!s.collinear.empty()) {
    std::vector<std::string> e;
    for (const auto& pr : s.collinear) e.push_back(s.names[pr.a] + " and " + s.names[pr.b] + " (r=" + f2(pr.r) + ")");
    sentences.push_back("Collinearity was detected among selected predictors: " + join_texts(e, "; ") +
                        ". These variables likely measure the same construct; only one should be retained in a final "
                        "model.");
  } else if (!s.high_vif.empty()) {
    sentences.push_back("Elevated multicollinearity was observed for " + join_texts(high_vif_items(s), ", ") +
                        "; consider removing redundant predictors before drawing final conclusions.");
  } else {
    sentences.push_back("No critical collinearity was detected among the selected predictors (all VIF < 5).");
  }
  if (task.binary())
    sentences.push_back("Class balance was " + format_number(s.positive_rate * 100, ".1f") +
                        "% positive; results should be interpreted in the context of this distribution.");
  return join_texts(sentences, " ");
}

// One row per explained candidate, best first. Only when there is one.
Table summary_table(const Search& s) {
  const std::string uni_header = (s.uni.empty() ? s.metric_name : [&] {
    for (std::size_t c : s.explained)
      if (s.uni.count(c)) return s.uni_label;
    return s.metric_name;
  }()) + " alone";
  std::vector<std::int64_t> rank;
  std::vector<std::string> name, uni_cell, p_cell, eff_cell, ci_cell, dir_cell;
  for (std::size_t i = 0; i < s.explained.size(); ++i) {
    const std::size_t c = s.explained[i];
    rank.push_back(static_cast<std::int64_t>(i + 1));
    name.push_back(s.names[c]);
    const auto u = s.uni.find(c);
    uni_cell.push_back(u != s.uni.end() && std::isfinite(u->second) ? python_repr(round_decimals(u->second, 3)) : "-");
    const SingleTest* t = test_of(s, c);
    p_cell.push_back(t && !std::isnan(t->p) ? search_p_text(t->p) : "-");
    const bool has_effect = t && t->effect && std::isfinite(t->effect->second);
    eff_cell.push_back(has_effect          ? t->effect->first + "=" + f3(t->effect->second)
                       : t && t->separated ? kOddsRatioNotEstimable
                                           : "-");
    ci_cell.push_back(has_effect && t->ci && std::isfinite(t->ci->first) && std::isfinite(t->ci->second)
                          ? "[" + f3(t->ci->first) + ", " + f3(t->ci->second) + "]"
                          : "-");
    const auto d = s.directions.find(c);
    dir_cell.push_back(d == s.directions.end() ? "?" : d->second == "+" ? "\u2191" : "\u2193");
  }
  Table table;
  table.add_column("Rank", Column::ints(rank));
  table.add_column("Predictor", Column::texts(name));
  table.add_column(uni_header, Column::texts(uni_cell));
  table.add_column("P-Value", Column::texts(p_cell));
  table.add_column("Effect", Column::texts(eff_cell));
  table.add_column("95% CI", Column::texts(ci_cell));
  // The class the directions (and odds ratios) of a binary outcome refer to, in the header.
  table.add_column(s.task.binary() ? "Direction (" + class_words(s) + ")" : std::string("Direction"),
                   Column::texts(dir_cell));
  return table;
}

// What the figure draws: the explained candidates with their scores, tests and directions.
nlohmann::json figure_data(const Search& s) {
  nlohmann::json fd = nlohmann::json::object();
  for (const char* key : {"uni_scores", "pvalues", "effects", "ci", "not_estimable", "directions", "sm_tests"})
    fd[key] = nlohmann::json::object();
  fd["predictors"] = nlohmann::json::array();
  for (std::size_t c : s.explained) {
    const std::string& nm = s.names[c];
    fd["predictors"].push_back(nm);
    if (const auto u = s.uni.find(c); u != s.uni.end()) fd["uni_scores"][nm] = {s.uni_label, u->second};
    if (const SingleTest* t = test_of(s, c)) {
      if (!std::isnan(t->p)) fd["pvalues"][nm] = t->p;
      if (t->effect) fd["effects"][nm] = {t->effect->first, t->effect->second};
      if (t->ci) fd["ci"][nm] = {t->ci->first, t->ci->second};
      if (t->separated) fd["not_estimable"][nm] = separation_reason(nm);
      fd["sm_tests"][nm] = t->test;
    }
  }
  for (std::size_t c = 0; c < s.names.size(); ++c)
    if (const auto d = s.directions.find(c); d != s.directions.end()) fd["directions"][s.names[c]] = d->second;
  fd["task"] = s.task.classification ? "classification" : "regression";
  fd["metric_name"] = s.metric_name;
  return fd;
}

}  // namespace

// ---- public ----

PredictorSearchScope::PredictorSearchScope(const PredictorSearchControl* control) : previous_(t_control) {
  t_control = control;
}
PredictorSearchScope::~PredictorSearchScope() { t_control = previous_; }

void set_predictor_search_threads(int threads) { g_threads.store(std::max(0, threads)); }

int predictor_search_threads() {
  const int t = g_threads.load();
  if (t > 0) return t;
  return static_cast<int>(std::min(usable_cpu_count(), 8u));
}

std::size_t predictor_search_step_count() { return kSearchSteps; }

std::string predictor_verdict(const std::string& metric, double mu, double sd) {
  if (std::isnan(mu)) return "not estimable";
  std::string m = metric;
  std::transform(m.begin(), m.end(), m.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::string label;
  auto band = [&](std::initializer_list<std::pair<double, const char*>> bands, const char* top) {
    for (const auto& [limit, words] : bands)
      if (mu < limit) return std::string(words);
    return std::string(top);
  };
  if (m.find("roc") != std::string::npos)
    label = band({{0.55, "poor discrimination"},
                  {0.65, "weak discrimination"},
                  {0.75, "moderate discrimination"},
                  {0.85, "good discrimination"}},
                 "strong discrimination");
  else if (m.find("f1") != std::string::npos)
    label = band({{0.4, "poor balanced accuracy"},
                  {0.55, "weak balanced accuracy"},
                  {0.7, "moderate balanced accuracy"},
                  {0.8, "good balanced accuracy"}},
                 "strong balanced accuracy");
  else if (m.find("r\u00b2") != std::string::npos || m.find("R\u00b2") != std::string::npos ||
           m.find("r2") != std::string::npos)
    label = band({{0.0, "worse than mean-only baseline"},
                  {0.1, "negligible explanatory power"},
                  {0.3, "weak explanatory power"},
                  {0.5, "moderate explanatory power"},
                  {0.7, "good explanatory power"}},
                 "strong explanatory power");
  else label = "performance observed";
  if (sd > 0 && std::abs(sd) / std::max(1e-12, std::abs(mu)) > 0.15) label += " (high variability)";
  return label;
}

AnalysisOutcome find_best_predictors(const Column& outcome, const std::string& outcome_name,
                                     const std::vector<const Column*>& predictors,
                                     const std::vector<std::string>& predictor_names, const std::vector<bool>&) {
  if (predictors.empty()) throw std::runtime_error("no candidate predictors were given");
  if (predictors.size() != predictor_names.size()) throw std::invalid_argument("predictor names do not match");
  Search s(outcome_name, predictor_names);
  // The control's flag stops the long loops of the run, on every thread the run starts.
  const StopScope stop(t_control ? t_control->cancel : nullptr);
  {
    // The rows' positions are only read to encode: freed before the rankings.
    const Rows rows = read_rows(s, outcome, predictors);
    encode_candidates(s, predictors, rows);
  }

  AnalysisOutcome out(AUTO_PREDICTION_OUTCOME_LENGTH);
  Numbers& num = out.numbers;
  num.set("n", double(s.n));
  rank_candidates(s, num);
  find_collinearity(s, num);
  s.progress.done(double(s.n) * collinearity_work(s.task.classification));
  score_combined_model(s, num);
  fit_directions(s);
  s.progress.done(double(s.n) * kFoldFitWork);
  score_candidates_alone(s, num);
  test_candidates_alone(s, num);
  s.progress.finish();

  const std::string verdict = predictor_verdict(s.metric_name, s.mu, s.sd);
  out.set_result_text(result_text(s, verdict));
  out.set_report_text(report_text(s, verdict));
  if (!s.explained.empty()) out[AUTO_PREDICTION_SUMMARY_TABLE] = summary_table(s);
  out[AUTO_PREDICTION_FOREST_DATA] = std::make_shared<const nlohmann::json>(figure_data(s));
  std::vector<std::string> best;
  for (std::size_t c : s.explained) best.push_back(predictor_names[c]);
  out[AUTO_PREDICTION_BEST] = join_texts(best, ", ");
  out.set_success(true);
  return out;
}

}  // namespace tvx
