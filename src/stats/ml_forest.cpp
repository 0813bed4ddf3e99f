#include "stats/ml_forest.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>

#include "core/run_indexed.h"
#include "core/stop_point.h"
#include "stats/detail/checks.h"
#include "stats/ml_random.h"

namespace tvx::stats::ml {
// Named rather than unnamed: the public classes below hold these types.
namespace forest_parts {

using Eigen::Index;

// A block entry: a row and the rank of its value among the feature's distinct values, the rank in
// the high half. A feature's rows sorted by value (ties by row) have strictly increasing entries,
// two rows share a value exactly when their ranks agree, and a split moves one word per row.
using Entry = std::uint64_t;
constexpr std::uint32_t row_of(Entry e) { return static_cast<std::uint32_t>(e); }
constexpr std::uint64_t rank_of(Entry e) { return e >> 32; }

// For classes, a feature of at most this many distinct values keeps no sorted block: a node counts
// its rows' weights per rank and class and sweeps the ranks in ascending order, and a row's side
// is read from its rank. The counts are whole numbers, so they are exact in any order and every
// cut scores as it does on a block. A continuous outcome keeps every feature on a block, since its
// sums of w*y would be added in another order.
constexpr std::size_t kCountedLevels = 64;
static_assert(kCountedLevels <= 256, "a counted feature's ranks are bytes");
constexpr std::size_t kNoBlock = static_cast<std::size_t>(-1);

// What a tree grows on: the features (column-major), the target, the sorted entries (ties by row)
// of each feature with a block, and for each counted feature the rank of every row, computed once
// per forest.
struct Problem {
  const Eigen::MatrixXd* X = nullptr;
  std::size_t n = 0, p = 0;
  bool classes = true;
  int n_classes = 0;
  const std::vector<int>* cls = nullptr;
  const Eigen::VectorXd* y = nullptr;
  // The blocks in feature order; when every feature is counted, one block of all rows (rank 0),
  // since the nodes' summaries read their rows from the first block.
  std::vector<std::vector<Entry>> sorted;
  std::vector<std::size_t> block_of;                   // per feature: its block, or kNoBlock when counted
  std::vector<std::vector<std::uint8_t>> rank_of_row;  // per counted feature: each row's rank
  std::vector<std::size_t> levels;                     // per counted feature: its number of distinct values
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
  std::vector<double> weight;  // bootstrap multiplicity per row
  std::vector<double> wy;      // weight times y per row, or for two classes the weight of a row of class 1
  std::vector<Entry> order;    // the blocks of m rows, each sorted by its feature
  std::vector<Entry> scratch;
  std::vector<std::uint8_t> left;
};

// The best cut found so far in a node: its score, its feature (p: none yet), and the rank of the
// value at or below which rows go left.
struct Cut {
  double score = -1;
  std::size_t f = 0;
  std::uint64_t rank = 0;
};

struct Tree {
  const Problem& pb;
  Rng rng;
  std::vector<double>& weight;
  std::vector<double>& wy;
  std::vector<Entry>& order;
  std::vector<Entry>& scratch;
  std::vector<std::uint8_t>& left;
  std::vector<std::size_t> feats;
  std::vector<double> importance;
  std::vector<double> cl;    // the class counts left of the place swept (more than two classes, or counted)
  std::vector<double> hist;  // a counted feature's weights per rank and class in the node
  // Per counted feature, the node's row range where it was last found constant. A feature constant
  // in a node is so in every node below it, whose ranges lie inside; the nodes are visited depth
  // first and the ranges of nodes in different subtrees are disjoint, so one range per feature is
  // enough to skip counting it again below.
  std::vector<std::pair<std::size_t, std::size_t>> constant_in;
  std::size_t m = 0;

  Tree(const Problem& problem, std::uint64_t seed, Buffers& b)
      : pb(problem), rng(seed), weight(b.weight), wy(b.wy), order(b.order), scratch(b.scratch), left(b.left) {}

  Entry* block(std::size_t j) { return order.data() + j * m; }

  void stats_of(std::size_t begin, std::size_t end, Stats& st) {
    st.w = st.s = st.ss = 0;
    if (pb.classes) st.counts.assign(static_cast<std::size_t>(pb.n_classes), 0.0);
    const Entry* o = block(0);
    for (std::size_t a = begin; a < end; ++a) {
      const std::uint32_t i = row_of(o[a]);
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

  // The score of a cut with weight wl left of it, of which sl is of class 1 (two classes), or with
  // the class counts `cl` left of it (more): sum c^2 / w over both sides. The blocks and the counts
  // both score through these, so the same cut scores the same to the last bit.
  static double two_class_score(const Stats& st, double wl, double sl) {
    const double l0 = wl - sl, r0 = st.counts[0] - l0, r1 = st.counts[1] - sl;
    return (l0 * l0 + sl * sl) / wl + (r0 * r0 + r1 * r1) / (st.w - wl);
  }
  static double class_score(const Stats& st, double wl, const std::vector<double>& cl) {
    double ql = 0, qr = 0;
    for (std::size_t k = 0; k < cl.size(); ++k) {
      ql += cl[k] * cl[k];
      const double r = st.counts[k] - cl[k];
      qr += r * r;
    }
    return ql / wl + qr / (st.w - wl);
  }

  // The best cut of feature f in the node's rows [begin, end), swept in ascending order of the
  // values: every place between two different neighbouring values is scored by sum c^2 / w over
  // both sides (classes) or s^2 / w (squared error), and the first cut that scores above the best
  // replaces it. False when f is constant in the node (nothing to cut).
  bool sweep(std::size_t f, std::size_t begin, std::size_t end, const Stats& st, Cut& best) {
    return pb.block_of[f] == kNoBlock ? sweep_counts(f, begin, end, st, best) : sweep_block(f, begin, end, st, best);
  }

  bool sweep_block(std::size_t f, std::size_t begin, std::size_t end, const Stats& st, Cut& best) {
    const Entry* o = block(pb.block_of[f]);
    if (rank_of(o[begin]) == rank_of(o[end - 1])) return false;
    auto take = [&](double q, std::size_t a) {
      if (q > best.score) best = {.score = q, .f = f, .rank = rank_of(o[a])};
    };
    double wl = 0, sl = 0;
    if (!pb.classes) {
      for (std::size_t a = begin; a + 1 < end; ++a) {
        const std::uint32_t i = row_of(o[a]);
        wl += weight[i];
        sl += wy[i];
        if (rank_of(o[a]) == rank_of(o[a + 1])) continue;
        const double sr = st.s - sl;
        take(sl * sl / wl + sr * sr / (st.w - wl), a);
      }
    } else if (pb.n_classes == 2) {
      // The weights are whole numbers, so the counts and their squares are exact however they
      // are summed: class 0's count is the weight less class 1's.
      for (std::size_t a = begin; a + 1 < end; ++a) {
        const std::uint32_t i = row_of(o[a]);
        wl += weight[i];
        sl += wy[i];
        if (rank_of(o[a]) == rank_of(o[a + 1])) continue;
        take(two_class_score(st, wl, sl), a);
      }
    } else {
      cl.assign(static_cast<std::size_t>(pb.n_classes), 0.0);
      for (std::size_t a = begin; a + 1 < end; ++a) {
        const std::uint32_t i = row_of(o[a]);
        const double w = weight[i];
        wl += w;
        cl[static_cast<std::size_t>((*pb.cls)[i])] += w;
        if (rank_of(o[a]) == rank_of(o[a + 1])) continue;
        take(class_score(st, wl, cl), a);
      }
    }
    return true;
  }

  // A counted feature: its node's weights per rank and class, then the ranks present swept in
  // ascending order, a cut after each but the last (the same places, in the same order, with the
  // same counts as on a block).
  bool sweep_counts(std::size_t f, std::size_t begin, std::size_t end, const Stats& st, Cut& best) {
    auto& known = constant_in[f];
    if (known.first <= begin && end <= known.second) return false;
    const std::uint8_t* rank = pb.rank_of_row[f].data();
    const auto nc = static_cast<std::size_t>(pb.n_classes);
    const std::size_t levels = pb.levels[f];
    // Deep in a tree many counted features are constant; a look for a second rank settles that
    // before any counting (and stops within a few rows when there is one).
    const Entry* o = block(0);
    const std::uint8_t first = rank[row_of(o[begin])];
    std::size_t second = begin + 1;
    while (second < end && rank[row_of(o[second])] == first) ++second;
    if (second == end) {
      known = {begin, end};
      return false;
    }
    if (levels == 2 && nc == 2) return sweep_two_values(f, begin, end, st, best);
    hist.assign(levels * nc, 0.0);
    const int* cls = pb.cls->data();
    for (std::size_t a = begin; a < end; ++a) {
      const std::uint32_t i = row_of(o[a]);
      hist[rank[i] * nc + static_cast<std::size_t>(cls[i])] += weight[i];
    }
    cl.assign(nc, 0.0);
    double wl = 0;
    bool seen = false;
    std::uint64_t previous = 0;
    for (std::size_t r = 0; r < levels; ++r) {
      const double* h = hist.data() + r * nc;
      double w = 0;
      for (std::size_t k = 0; k < nc; ++k) w += h[k];
      if (w == 0) continue;
      if (seen) {
        const double q = nc == 2 ? two_class_score(st, wl, cl[1]) : class_score(st, wl, cl);
        if (q > best.score) best = {.score = q, .f = f, .rank = previous};
      }
      wl += w;
      for (std::size_t k = 0; k < nc; ++k) cl[k] += h[k];
      previous = r;
      seen = true;
    }
    return true;
  }

  // A counted feature of two values (ranks 0 and 1, both present in the node) for two classes:
  // the weight and the class-1 weight of the rows of rank 1 are summed in registers, those of
  // rank 0 are the node's less them. The sums are of whole numbers, so they are exact in any order
  // and equal the counts of the table; the one cut, after rank 0, scores as it does there.
  bool sweep_two_values(std::size_t f, std::size_t begin, std::size_t end, const Stats& st, Cut& best) {
    const std::uint8_t* rank = pb.rank_of_row[f].data();
    const Entry* o = block(0);
    double w1[2] = {0, 0}, s1[2] = {0, 0};
    std::size_t a = begin;
    for (; a + 1 < end; a += 2) {
      const std::uint32_t i = row_of(o[a]), k = row_of(o[a + 1]);
      const double ri = rank[i], rk = rank[k];
      w1[0] += ri * weight[i];
      s1[0] += ri * wy[i];
      w1[1] += rk * weight[k];
      s1[1] += rk * wy[k];
    }
    if (a < end) {
      const std::uint32_t i = row_of(o[a]);
      const double ri = rank[i];
      w1[0] += ri * weight[i];
      s1[0] += ri * wy[i];
    }
    const double wl = st.w - (w1[0] + w1[1]), sl = st.counts[1] - (s1[0] + s1[1]);
    const double q = two_class_score(st, wl, sl);
    if (q > best.score) best = {.score = q, .f = f, .rank = 0};
    return true;
  }

  // Marks the node's rows at or below the cut's rank as going left; the number going left, and
  // for classes their counts in `cl` (for two classes the weight and the class-1 weight going left
  // are summed in registers: whole numbers, exact in any order).
  std::size_t mark_left(const Cut& cut, std::size_t begin, std::size_t end) {
    if (pb.classes) cl.assign(static_cast<std::size_t>(pb.n_classes), 0.0);
    const bool two = pb.classes && pb.n_classes == 2;
    std::size_t nl = 0;
    double wl = 0, sl = 0;
    auto mark = [&](const Entry* o, auto rank_at) {
      for (std::size_t a = begin; a < end; ++a) {
        const std::uint32_t i = row_of(o[a]);
        const bool goes_left = rank_at(a, i) <= cut.rank;
        left[i] = goes_left;
        nl += goes_left;
        if (two) {
          const double g = goes_left;
          wl += g * weight[i];
          sl += g * wy[i];
        } else if (pb.classes && goes_left) {
          cl[static_cast<std::size_t>((*pb.cls)[i])] += weight[i];
        }
      }
    };
    if (pb.block_of[cut.f] == kNoBlock) {
      const std::uint8_t* rank = pb.rank_of_row[cut.f].data();
      mark(block(0), [&](std::size_t, std::uint32_t i) { return std::uint64_t{rank[i]}; });
    } else {
      const Entry* o = block(pb.block_of[cut.f]);
      mark(o, [&](std::size_t a, std::uint32_t) { return rank_of(o[a]); });
    }
    if (two) cl = {wl - sl, sl};
    return nl;
  }

  // Splits every block of the node stably into the rows going left, then right, or keeps only
  // the rows of the child that grows, in their order. Both targets are written and only one end
  // advances: the side a row goes to is as unpredictable as the data, and a branch on it would be
  // mispredicted half the time. A feature constant in the node stays so below it: its block is
  // left as it is, since any part of the node's range holds that one value. The first block always
  // splits, as the nodes' summaries read the rows from it.
  void split_blocks(std::size_t begin, std::size_t end, bool grow_left, bool grow_right) {
    for (std::size_t j = 0; j < pb.sorted.size(); ++j) {
      Entry* o = block(j);
      if (j > 0 && rank_of(o[begin]) == rank_of(o[end - 1])) continue;
      if (grow_left && grow_right) {
        std::size_t l = begin, r = 0;
        for (std::size_t a = begin; a < end; ++a) {
          const Entry e = o[a];
          const std::size_t goes_left = left[row_of(e)];
          o[l] = e;
          scratch[r] = e;
          l += goes_left;
          r += 1 - goes_left;
        }
        std::copy(scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(r), o + l);
      } else if (grow_left) {
        std::size_t l = begin;
        for (std::size_t a = begin; a < end; ++a) {
          const Entry e = o[a];
          o[l] = e;
          l += left[row_of(e)];
        }
      } else {
        // From the end backwards, so that no row is overwritten before it is read.
        std::size_t r = end;
        for (std::size_t a = end; a-- > begin;) {
          const Entry e = o[a];
          o[r - 1] = e;
          r -= 1 - left[row_of(e)];
        }
      }
    }
  }

  void grow() {
    const std::size_t n = pb.n, p = pb.p, blocks = pb.sorted.size();
    weight.assign(n, 0.0);
    for (std::size_t d = 0; d < n; ++d) weight[rng.below(n)] += 1.0;
    wy.resize(n);
    if (!pb.classes) {
      for (std::size_t i = 0; i < n; ++i) wy[i] = weight[i] * (*pb.y)(static_cast<Index>(i));
    } else if (pb.n_classes == 2) {
      for (std::size_t i = 0; i < n; ++i) wy[i] = (*pb.cls)[i] == 1 ? weight[i] : 0.0;
    }
    m = 0;
    for (double w : weight) m += w > 0;
    // Every row is written and only the drawn ones advance (no branch on the draw); the one entry
    // past the last block takes the last write. The buffers keep the size of a tree of all n rows,
    // so that a tree with more distinct rows than the last does not clear the difference anew.
    if (order.size() < blocks * n + 1) order.resize(blocks * n + 1);
    for (std::size_t j = 0; j < blocks; ++j) {
      Entry* o = block(j);
      const Entry* sorted = pb.sorted[j].data();
      std::size_t at = 0;
      for (std::size_t a = 0; a < n; ++a) {
        o[at] = sorted[a];
        at += weight[row_of(sorted[a])] > 0;
      }
    }
    if (scratch.size() < n) scratch.resize(n);
    left.assign(n, 0);
    feats.resize(p);
    std::iota(feats.begin(), feats.end(), std::size_t{0});
    importance.assign(p, 0.0);
    constant_in.assign(p, {1, 0});

    struct Node {
      std::size_t begin, end;
    };
    std::vector<Node> stack{{0, m}};
    // For classes, the class counts of the nodes on the stack below the root, in the stack's order:
    // a child's are its parent's split counts (whole numbers, so exactly what summing its rows
    // gives), and only the root's rows are summed.
    std::vector<double> counts_below;
    const auto nc = static_cast<std::size_t>(pb.n_classes);
    Stats st;
    while (!stack.empty()) {
      stop_point();
      const Node node = stack.back();
      stack.pop_back();
      if (pb.classes && !counts_below.empty()) {
        st.counts.assign(counts_below.end() - static_cast<std::ptrdiff_t>(nc), counts_below.end());
        counts_below.resize(counts_below.size() - nc);
        st.w = 0;
        for (double c : st.counts) st.w += c;
      } else {
        stats_of(node.begin, node.end, st);
      }
      if (pure(st, node.end - node.begin)) continue;
      const double parent = score(st, pb.classes);
      Cut best{.f = p};
      std::size_t tried = 0;
      for (std::size_t t = 0; t < p && tried < pb.max_features; ++t) {
        std::swap(feats[t], feats[t + rng.below(p - t)]);
        // A feature constant here is not counted.
        tried += sweep(feats[t], node.begin, node.end, st, best);
      }
      if (best.f == p) continue;  // every feature constant in this node
      importance[best.f] += std::max(0.0, best.score - parent);
      // The rows at or below the cut's lower value go left (the tree itself is not kept, so
      // neither is the threshold between the two values).
      const std::size_t nl = mark_left(best, node.begin, node.end);
      // A child known to be a leaf (one row, or rows of one class: the weights are whole numbers,
      // so the right side's counts are the node's less the left's, exactly) is neither split nor
      // visited, and its rows need no place.
      const std::size_t nr = node.end - node.begin - nl;
      bool grow_left = nl >= 2, grow_right = nr >= 2;
      if (pb.classes) {
        int present_l = 0, present_r = 0;
        for (std::size_t k = 0; k < cl.size(); ++k) {
          present_l += cl[k] > 0;
          present_r += st.counts[k] - cl[k] > 0;
        }
        grow_left = grow_left && present_l > 1;
        grow_right = grow_right && present_r > 1;
      }
      if (!grow_left && !grow_right) continue;
      split_blocks(node.begin, node.end, grow_left, grow_right);
      if (grow_right) {
        stack.push_back({node.begin + nl, node.end});
        if (pb.classes)
          for (std::size_t k = 0; k < nc; ++k) counts_below.push_back(st.counts[k] - cl[k]);
      }
      if (grow_left) {
        stack.push_back({node.begin, node.begin + nl});
        if (pb.classes) counts_below.insert(counts_below.end(), cl.begin(), cl.end());
      }
    }
    const double total = std::accumulate(importance.begin(), importance.end(), 0.0);
    if (total > 0)
      for (double& v : importance) v /= total;
  }
};

// The problem's sorted entries and counted ranks, once per forest.
void presort(Problem& pb) {
  pb.n = static_cast<std::size_t>(pb.X->rows());
  pb.p = static_cast<std::size_t>(pb.X->cols());
  detail::require_at_least("grow_trees", "the number of rows", pb.n, 1);
  if (pb.n > 0xFFFFFFFFu)
    detail::raise_input_error("grow_trees",
                              "the rows are " + std::to_string(pb.n) + ", at most 4294967295 can be drawn");
  pb.sorted.clear();
  pb.block_of.assign(pb.p, kNoBlock);
  pb.rank_of_row.assign(pb.p, {});
  pb.levels.assign(pb.p, 0);
  std::vector<std::uint32_t> rows(pb.n);
  std::vector<Entry> s(pb.n);
  for (std::size_t j = 0; j < pb.p; ++j) {
    stop_point();
    std::iota(rows.begin(), rows.end(), std::uint32_t{0});
    std::stable_sort(rows.begin(), rows.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return pb.x(a, j) < pb.x(b, j); });
    std::uint64_t rank = 0;
    for (std::size_t a = 0; a < pb.n; ++a) {
      if (a > 0 && pb.x(rows[a - 1], j) < pb.x(rows[a], j)) ++rank;
      s[a] = rank << 32 | rows[a];
    }
    if (pb.classes && rank < kCountedLevels) {
      auto& r = pb.rank_of_row[j];
      r.resize(pb.n);
      for (Entry e : s) r[row_of(e)] = static_cast<std::uint8_t>(rank_of(e));
      pb.levels[j] = rank + 1;
    } else {
      pb.block_of[j] = pb.sorted.size();
      pb.sorted.push_back(s);
    }
  }
  if (pb.sorted.empty()) {
    auto& all = pb.sorted.emplace_back(pb.n);
    std::iota(all.begin(), all.end(), Entry{0});
  }
}

// Trees [first, first + count) of the forest, each tree's importance on its own.
std::vector<std::vector<double>> grow_trees(Problem& pb, const ForestOptions& o, std::size_t first, std::size_t count) {
  presort(pb);
  std::vector<std::vector<double>> per_tree(count);
  std::vector<Buffers> buffers(run_indexed_workers(count, o.threads));
  run_indexed(count, o.threads, [&](std::size_t t, std::size_t worker) {
    Tree tree(pb, Rng::derive(o.seed, first + t), buffers[worker]);
    tree.grow();
    per_tree[t] = std::move(tree.importance);
  });
  return per_tree;
}

std::vector<double> run(Problem& pb, const ForestOptions& o) {
  const auto per_tree = grow_trees(pb, o, 0, o.trees);
  return forest_importance_from_trees(per_tree, pb.p);
}

}  // namespace forest_parts

using namespace forest_parts;

std::vector<double> forest_importance_from_trees(const std::vector<std::vector<double>>& trees, std::size_t p) {
  std::vector<double> imp(p, 0.0);
  for (const auto& t : trees)
    for (std::size_t j = 0; j < p && j < t.size(); ++j) imp[j] += t[j];
  const double total = std::accumulate(imp.begin(), imp.end(), 0.0);
  if (total > 0)
    for (double& v : imp) v /= total;
  return imp;
}

namespace {

Problem classes_problem(const Eigen::MatrixXd& X, const std::vector<int>& classes, int n_classes,
                        const ForestOptions& options) {
  Problem pb;
  pb.X = &X;
  pb.classes = true;
  pb.cls = &classes;
  pb.n_classes = n_classes;
  const auto p = static_cast<std::size_t>(X.cols());
  pb.max_features = options.max_features ? options.max_features
                                         : std::max<std::size_t>(1, static_cast<std::size_t>(std::sqrt(double(p))));
  return pb;
}

Problem regression_problem(const Eigen::MatrixXd& X, const Eigen::VectorXd& y, const ForestOptions& options) {
  Problem pb;
  pb.X = &X;
  pb.classes = false;
  pb.y = &y;
  pb.max_features = options.max_features ? options.max_features : static_cast<std::size_t>(X.cols());
  return pb;
}

}  // namespace

std::vector<std::vector<double>> tree_importances_classes(const Eigen::MatrixXd& X, const std::vector<int>& classes,
                                                          int n_classes, const ForestOptions& options,
                                                          std::size_t first, std::size_t count) {
  Problem pb = classes_problem(X, classes, n_classes, options);
  return grow_trees(pb, options, first, count);
}

std::vector<std::vector<double>> tree_importances_regression(const Eigen::MatrixXd& X, const Eigen::VectorXd& y,
                                                             const ForestOptions& options, std::size_t first,
                                                             std::size_t count) {
  Problem pb = regression_problem(X, y, options);
  return grow_trees(pb, options, first, count);
}

struct ForestScratch::Impl {
  Buffers buffers;
};

ForestScratch::ForestScratch() : impl_(std::make_unique<Impl>()) {}
ForestScratch::~ForestScratch() = default;
ForestScratch::ForestScratch(ForestScratch&&) noexcept = default;
ForestScratch& ForestScratch::operator=(ForestScratch&&) noexcept = default;

struct ForestGrower::Impl {
  Problem pb;
  std::uint64_t seed = 0;
};

ForestGrower::ForestGrower(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) { presort(impl_->pb); }
ForestGrower::~ForestGrower() = default;
ForestGrower::ForestGrower(ForestGrower&&) noexcept = default;
ForestGrower& ForestGrower::operator=(ForestGrower&&) noexcept = default;

ForestGrower ForestGrower::classes(const Eigen::MatrixXd& X, const std::vector<int>& classes, int n_classes,
                                   const ForestOptions& options) {
  auto impl = std::make_unique<Impl>();
  impl->pb = classes_problem(X, classes, n_classes, options);
  impl->seed = options.seed;
  return ForestGrower(std::move(impl));
}

ForestGrower ForestGrower::regression(const Eigen::MatrixXd& X, const Eigen::VectorXd& y,
                                      const ForestOptions& options) {
  auto impl = std::make_unique<Impl>();
  impl->pb = regression_problem(X, y, options);
  impl->seed = options.seed;
  return ForestGrower(std::move(impl));
}

std::vector<double> ForestGrower::tree(std::size_t index, ForestScratch& scratch) const {
  Tree tree(impl_->pb, Rng::derive(impl_->seed, index), scratch.impl_->buffers);
  tree.grow();
  return std::move(tree.importance);
}

std::size_t ForestGrower::features() const { return impl_->pb.p; }

std::size_t ForestGrower::scratch_bytes(std::size_t rows, std::size_t features) {
  // The blocks of sorted entries, the weights, the weighted targets, the scratch entries and the
  // sides of a tree of every row.
  return rows * (features * sizeof(Entry) + 2 * sizeof(double) + sizeof(Entry) + 1);
}

std::vector<double> forest_importance_classes(const Eigen::MatrixXd& X, const std::vector<int>& classes, int n_classes,
                                              const ForestOptions& options) {
  Problem pb = classes_problem(X, classes, n_classes, options);
  return run(pb, options);
}

std::vector<double> forest_importance_regression(const Eigen::MatrixXd& X, const Eigen::VectorXd& y,
                                                 const ForestOptions& options) {
  Problem pb = regression_problem(X, y, options);
  return run(pb, options);
}

}  // namespace tvx::stats::ml
