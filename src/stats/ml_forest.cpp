#include "stats/ml_forest.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>

#include "stats/ml_parallel.h"
#include "stats/ml_random.h"

namespace tvx::stats::ml {
namespace {

using Eigen::Index;

// What a tree grows on: the features (column-major), the target, and each feature's rows sorted
// by value (ties by row), computed once per forest.
struct Problem {
  const Eigen::MatrixXd* X = nullptr;
  std::size_t n = 0, p = 0;
  bool classes = true;
  int n_classes = 0;
  const std::vector<int>* cls = nullptr;
  const Eigen::VectorXd* y = nullptr;
  std::vector<std::vector<std::uint32_t>> sorted;
  std::vector<std::vector<double>> sorted_x;  // the feature's values in that order
  std::size_t max_features = 1;

  double x(std::uint32_t row, std::size_t j) const { return (*X)(static_cast<Index>(row), static_cast<Index>(j)); }
};

// A node's weighted target summary.
struct Stats {
  double w = 0;
  std::vector<double> counts;  // classes
  double s = 0, ss = 0;        // continuous: sum of w*y and of w*y^2
};

// A worker's buffers, kept from tree to tree so that each tree does not fault in megabytes of fresh pages.
struct Buffers {
  std::vector<double> weight;               // bootstrap multiplicity per row
  std::vector<double> wy;                   // continuous target: weight times y per row
  std::vector<std::uint32_t> order;         // p blocks of m rows, each block sorted by its feature
  std::vector<double> values;               // the feature's value beside each entry of `order`
  std::vector<std::uint32_t> scratch;
  std::vector<double> scratch_values;
  std::vector<std::uint8_t> left;
};

struct Tree {
  const Problem& pb;
  Rng rng;
  std::vector<double>& weight;               // bootstrap multiplicity per row
  std::vector<double>& wy;
  std::vector<std::uint32_t>& order;
  std::vector<double>& values;
  std::vector<std::uint32_t>& scratch;
  std::vector<double>& scratch_values;
  std::vector<std::uint8_t>& left;
  std::vector<std::size_t> feats;
  std::vector<double> importance;
  std::size_t m = 0;

  Tree(const Problem& problem, std::uint64_t seed, Buffers& b)
      : pb(problem), rng(seed), weight(b.weight), wy(b.wy), order(b.order), values(b.values), scratch(b.scratch),
        scratch_values(b.scratch_values), left(b.left) {}

  std::uint32_t* block(std::size_t j) { return order.data() + j * m; }
  double* block_values(std::size_t j) { return values.data() + j * m; }

  Stats stats_of(std::size_t begin, std::size_t end) {
    Stats st;
    if (pb.classes) st.counts.assign(static_cast<std::size_t>(pb.n_classes), 0.0);
    const std::uint32_t* o = block(0);
    for (std::size_t a = begin; a < end; ++a) {
      const std::uint32_t i = o[a];
      const double w = weight[i];
      st.w += w;
      if (pb.classes) {
        st.counts[static_cast<std::size_t>((*pb.cls)[i])] += w;
      } else {
        const double v = (*pb.y)(static_cast<Index>(i));
        st.s += wy[i];
        st.ss += wy[i] * v;
      }
    }
    return st;
  }

  // The node's weighted impurity times its weight, and whether it is a leaf.
  bool pure(const Stats& st, std::size_t size) const {
    if (size < 2) return true;
    if (pb.classes) {
      int present = 0;
      for (double c : st.counts) present += c > 0;
      return present <= 1;
    }
    const double mean = st.s / st.w;
    const double var = st.ss / st.w - mean * mean;
    return var <= 1e-12 * std::max(1.0, st.ss / st.w);
  }

  // sum c^2 / w (classes) or s^2 / w: the part of the impurity a split can change.
  static double score(const Stats& st, bool classes) {
    if (classes) {
      double q = 0;
      for (double c : st.counts) q += c * c;
      return q / st.w;
    }
    return st.s * st.s / st.w;
  }

  void grow() {
    const std::size_t n = pb.n, p = pb.p;
    weight.assign(n, 0.0);
    for (std::size_t d = 0; d < n; ++d) weight[rng.below(n)] += 1.0;
    if (!pb.classes) {
      wy.resize(n);
      for (std::size_t i = 0; i < n; ++i) wy[i] = weight[i] * (*pb.y)(static_cast<Index>(i));
    }
    m = 0;
    for (double w : weight) m += w > 0;
    // Each block carries its feature's values in its own order, so the sweeps below read them in
    // sequence instead of gathering them from the whole column.
    // Every row is written and only the drawn ones advance (no branch on the draw); the one entry past the
    // last block takes the last write.
    order.resize(p * m + 1);
    values.resize(p * m + 1);
    for (std::size_t j = 0; j < p; ++j) {
      std::uint32_t* o = block(j);
      double* v = block_values(j);
      const std::uint32_t* rows = pb.sorted[j].data();
      const double* xs = pb.sorted_x[j].data();
      std::size_t at = 0;
      for (std::size_t a = 0; a < n; ++a) {
        const std::uint32_t i = rows[a];
        o[at] = i;
        v[at] = xs[a];
        at += weight[i] > 0;
      }
    }
    scratch.resize(m);
    scratch_values.resize(m);
    left.assign(n, 0);
    feats.resize(p);
    std::iota(feats.begin(), feats.end(), std::size_t{0});
    importance.assign(p, 0.0);

    struct Node {
      std::size_t begin, end;
    };
    std::vector<Node> stack{{0, m}};
    std::vector<double> cl(pb.classes ? static_cast<std::size_t>(pb.n_classes) : 0);
    while (!stack.empty()) {
      const Node node = stack.back();
      stack.pop_back();
      const Stats st = stats_of(node.begin, node.end);
      if (pure(st, node.end - node.begin)) continue;
      const double parent = score(st, pb.classes);
      double best = -1, best_thr = 0;
      std::size_t best_f = p;
      std::size_t tried = 0;
      for (std::size_t t = 0; t < p && tried < pb.max_features; ++t) {
        std::swap(feats[t], feats[t + rng.below(p - t)]);
        const std::size_t f = feats[t];
        const std::uint32_t* o = block(f);
        const double* v = block_values(f);
        if (v[node.begin] == v[node.end - 1]) continue;  // constant here: not counted
        ++tried;
        double wl = 0, sl = 0;
        std::fill(cl.begin(), cl.end(), 0.0);
        for (std::size_t a = node.begin; a + 1 < node.end; ++a) {
          const std::uint32_t i = o[a];
          const double w = weight[i];
          wl += w;
          double q;
          if (pb.classes) {
            cl[static_cast<std::size_t>((*pb.cls)[i])] += w;
          } else {
            sl += wy[i];
          }
          const double xa = v[a], xb = v[a + 1];
          if (!(xa < xb)) continue;
          const double wr = st.w - wl;
          if (pb.classes) {
            double ql = 0, qr = 0;
            for (std::size_t k = 0; k < cl.size(); ++k) {
              ql += cl[k] * cl[k];
              const double r = st.counts[k] - cl[k];
              qr += r * r;
            }
            q = ql / wl + qr / wr;
          } else {
            const double sr = st.s - sl;
            q = sl * sl / wl + sr * sr / wr;
          }
          if (q > best) {
            best = q;
            best_f = f;
            double mid = 0.5 * (xa + xb);
            if (!(mid < xb)) mid = xa;
            best_thr = mid;
          }
        }
      }
      if (best_f == p) continue;  // every feature constant in this node
      importance[best_f] += std::max(0.0, best - parent);
      // Split every feature's block of the node stably into the rows going left, then right.
      const std::uint32_t* of = block(best_f);
      const double* vf = block_values(best_f);
      std::size_t nl = 0;
      for (std::size_t a = node.begin; a < node.end; ++a) {
        const std::uint32_t i = of[a];
        left[i] = vf[a] <= best_thr;
        nl += left[i];
      }
      // Both targets are written and only one end advances: the side a row goes to is as
      // unpredictable as the data, and a branch on it would be mispredicted half the time.
      // A feature constant in the node stays so below it: its block is left as it is, since any
      // part of the node's range holds that one value. Feature 0's block always splits, as the
      // nodes' summaries read the rows from it.
      for (std::size_t j = 0; j < p; ++j) {
        std::uint32_t* o = block(j);
        double* v = block_values(j);
        if (j > 0 && v[node.begin] == v[node.end - 1]) continue;
        std::size_t l = node.begin, r = 0;
        for (std::size_t a = node.begin; a < node.end; ++a) {
          const std::uint32_t i = o[a];
          const double x = v[a];
          const std::size_t goes_left = left[i];
          o[l] = i;
          v[l] = x;
          scratch[r] = i;
          scratch_values[r] = x;
          l += goes_left;
          r += 1 - goes_left;
        }
        std::copy(scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(r), o + l);
        std::copy(scratch_values.begin(), scratch_values.begin() + static_cast<std::ptrdiff_t>(r), v + l);
      }
      stack.push_back({node.begin + nl, node.end});
      stack.push_back({node.begin, node.begin + nl});
    }
    const double total = std::accumulate(importance.begin(), importance.end(), 0.0);
    if (total > 0)
      for (double& v : importance) v /= total;
  }
};

std::vector<double> run(Problem& pb, const ForestOptions& o) {
  pb.n = static_cast<std::size_t>(pb.X->rows());
  pb.p = static_cast<std::size_t>(pb.X->cols());
  if (pb.n == 0) throw std::invalid_argument("random forest: no rows");
  if (pb.n > 0xFFFFFFFFu) throw std::invalid_argument("random forest: too many rows");
  pb.sorted.assign(pb.p, {});
  pb.sorted_x.assign(pb.p, {});
  for (std::size_t j = 0; j < pb.p; ++j) {
    auto& s = pb.sorted[j];
    s.resize(pb.n);
    std::iota(s.begin(), s.end(), std::uint32_t{0});
    std::stable_sort(s.begin(), s.end(), [&](std::uint32_t a, std::uint32_t b) { return pb.x(a, j) < pb.x(b, j); });
    pb.sorted_x[j].resize(pb.n);
    for (std::size_t a = 0; a < pb.n; ++a) pb.sorted_x[j][a] = pb.x(s[a], j);
  }
  std::vector<std::vector<double>> per_tree(o.trees);
  std::vector<Buffers> buffers(parallel_workers(o.trees, o.threads));
  parallel_for(o.trees, o.threads, [&](std::size_t t, std::size_t worker) {
    Tree tree(pb, Rng::derive(o.seed, t), buffers[worker]);
    tree.grow();
    per_tree[t] = std::move(tree.importance);
  });
  std::vector<double> imp(pb.p, 0.0);
  for (const auto& t : per_tree)
    for (std::size_t j = 0; j < pb.p; ++j) imp[j] += t[j];
  const double total = std::accumulate(imp.begin(), imp.end(), 0.0);
  if (total > 0)
    for (double& v : imp) v /= total;
  return imp;
}

}  // namespace

std::vector<double> forest_importance_classes(const Eigen::MatrixXd& X, const std::vector<int>& classes, int n_classes,
                                              const ForestOptions& options) {
  Problem pb;
  pb.X = &X;
  pb.classes = true;
  pb.cls = &classes;
  pb.n_classes = n_classes;
  const auto p = static_cast<std::size_t>(X.cols());
  pb.max_features = options.max_features ? options.max_features
                                         : std::max<std::size_t>(1, static_cast<std::size_t>(std::sqrt(double(p))));
  return run(pb, options);
}

std::vector<double> forest_importance_regression(const Eigen::MatrixXd& X, const Eigen::VectorXd& y,
                                                 const ForestOptions& options) {
  Problem pb;
  pb.X = &X;
  pb.classes = false;
  pb.y = &y;
  pb.max_features = options.max_features ? options.max_features : static_cast<std::size_t>(X.cols());
  return run(pb, options);
}

}  // namespace tvx::stats::ml
