#include "stats/ml_mutual_info.h"

#include <algorithm>
#include <array>
#include <boost/math/special_functions/digamma.hpp>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>
#include <stdexcept>

#include "core/run_indexed.h"
#include "core/stop_point.h"
#include "stats/detail/checks.h"
#include "stats/ml_random.h"

namespace tvx::stats::ml {
namespace {

double digamma(double x) { return boost::math::digamma(x); }

// The digamma function at the counts 1 .. n, each worked out once: the estimators take it at a
// neighbour count for every row.
class CountDigamma {
 public:
  explicit CountDigamma(std::size_t n) : at_(n + 1, std::numeric_limits<double>::quiet_NaN()) {}
  double operator()(double count) {
    if (!(count >= 1 && count < static_cast<double>(at_.size()))) return digamma(count);
    const auto c = static_cast<std::size_t>(count);
    if (static_cast<double>(c) != count) return digamma(count);
    if (std::isnan(at_[c])) at_[c] = digamma(count);
    return at_[c];
  }

 private:
  std::vector<double> at_;
};

// The number of values of the sorted `v` whose distance from v[at] is at most r, counted outward
// from `at`. A rounded difference from v[at] grows with the distance along the sorted values, so
// those values are one run around `at`; the run holds about the neighbours of the estimate, so
// walking to its ends takes fewer reads than two searches of the whole column.
std::size_t count_around(const std::vector<double>& v, std::size_t at, double r) {
  const double c = v[at];
  std::size_t lo = at, hi = at + 1;
  while (lo > 0 && std::abs(v[lo - 1] - c) <= r) --lo;
  while (hi < v.size() && std::abs(v[hi] - c) <= r) ++hi;
  return hi - lo;
}

// Scaled by the standard deviation (divisor n) and with the noise added from the generator.
std::vector<double> scaled_noisy(const double* x, std::size_t n, Rng& rng) {
  std::vector<double> v(x, x + n);
  long double s = 0;
  for (double a : v) s += a;
  const double mean = static_cast<double>(s / n);
  long double ss = 0;
  for (double a : v) ss += static_cast<long double>(a - mean) * (a - mean);
  const double sd = std::sqrt(static_cast<double>(ss / n));
  if (sd > 0)
    for (double& a : v) a /= sd;
  long double abs_sum = 0;
  for (double a : v) abs_sum += std::abs(a);
  const double amp = 1e-10 * std::max(1.0, static_cast<double>(abs_sum / n));
  for (double& a : v) a += amp * rng.normal();
  return v;
}

// One column's positions sorted by value (ties by position), each position's rank in that order,
// and the sorted values.
struct Axis {
  std::vector<std::size_t> by, rank;
  std::vector<double> sorted;
  explicit Axis(const std::vector<double>& v) : by(v.size()), rank(v.size()), sorted(v.size()) {
    const std::size_t n = v.size();
    std::iota(by.begin(), by.end(), std::size_t{0});
    std::sort(by.begin(), by.end(),
              [&](std::size_t a, std::size_t b) { return v[a] < v[b] || (v[a] == v[b] && a < b); });
    for (std::size_t r = 0; r < n; ++r) rank[by[r]] = r, sorted[r] = v[by[r]];
  }
};

// The estimate for x and y, with y's axis (sorted once for all the features of a search).
double ksg_on_axes(const std::vector<double>& x, const std::vector<double>& y, const Axis& ay, int k) {
  const std::size_t n = x.size();
  detail::require_same_length("ksg_mutual_info", "x", n, "y", y.size());
  const std::size_t kk = static_cast<std::size_t>(k);
  detail::require_at_least("ksg_mutual_info", "the number of rows", n, kk + 1);
  const Axis ax(x);
  const std::vector<std::size_t>&bx = ax.by, &by = ay.by, &rx = ax.rank, &ry = ay.rank;
  const std::vector<double>&xs = ax.sorted, &ys = ay.sorted;

  double sum = 0;
  CountDigamma dg(n);
  std::vector<std::pair<double, std::size_t>> best;  // the k smallest distances found, ascending
  best.reserve(kk + 1);
  for (std::size_t i = 0; i < n; ++i) {
    if (i % 4096 == 0) stop_point();
    best.clear();
    auto offer = [&](std::size_t j) {
      const double d = std::max(std::abs(x[j] - x[i]), std::abs(y[j] - y[i]));
      if (best.size() == kk && d >= best.back().first) return;
      for (const auto& b : best)
        if (b.second == j) return;
      best.insert(std::upper_bound(best.begin(), best.end(), std::make_pair(d, j)), {d, j});
      if (best.size() > kk) best.pop_back();
    };
    // Two sweeps in step, outward from the point along x and along y. Once one sweep's next
    // distance on its own axis reaches the k-th distance found, no point it has not seen can be
    // nearer, so the k found are the k nearest.
    std::size_t xl = rx[i], xr = rx[i], yl = ry[i], yr = ry[i];
    bool xl_end = xl == 0, xr_end = xr + 1 >= n, yl_end = yl == 0, yr_end = yr + 1 >= n;
    while (true) {
      const double kth = best.size() == kk ? best.back().first : INFINITY;
      // The x sweep: the nearer of its two sides.
      const double dxl = xl_end ? INFINITY : x[i] - xs[xl - 1];
      const double dxr = xr_end ? INFINITY : xs[xr + 1] - x[i];
      if (std::min(dxl, dxr) >= kth) break;
      if (dxl <= dxr) {
        offer(bx[--xl]);
        xl_end = xl == 0;
      } else {
        offer(bx[++xr]);
        xr_end = xr + 1 >= n;
      }
      const double kth2 = best.size() == kk ? best.back().first : INFINITY;
      const double dyl = yl_end ? INFINITY : y[i] - ys[yl - 1];
      const double dyr = yr_end ? INFINITY : ys[yr + 1] - y[i];
      if (std::min(dyl, dyr) >= kth2) break;
      if (dyl <= dyr) {
        offer(by[--yl]);
        yl_end = yl == 0;
      } else {
        offer(by[++yr]);
        yr_end = yr + 1 >= n;
      }
    }
    const double radius = std::nextafter(best.back().first, 0.0);
    const double nx = static_cast<double>(count_around(xs, rx[i], radius)) - 1.0;
    const double ny = static_cast<double>(count_around(ys, ry[i], radius)) - 1.0;
    sum += dg(nx + 1) + dg(ny + 1);
  }
  const double mi = digamma(double(n)) + digamma(double(k)) - sum / double(n);
  return std::max(0.0, mi);
}

}  // namespace

double ksg_mutual_info(const std::vector<double>& x, const std::vector<double>& y, int k) {
  return ksg_on_axes(x, y, Axis(y), k);
}

double ross_mutual_info(const std::vector<double>& x, const std::vector<int>& classes, int k) {
  const std::size_t n = x.size();
  detail::require_same_length("ross_mutual_info", "x", n, "classes", classes.size());
  std::map<int, std::size_t> class_size;
  for (int c : classes) ++class_size[c];
  // The rows sorted by value once: a class's values in this order are its values sorted, and the
  // rows of the classes of at least two rows in this order are the ones counted around. Tied
  // values see the same values about them, so how a sort orders them changes no radius or count.
  std::vector<std::size_t> by(n);
  std::iota(by.begin(), by.end(), std::size_t{0});
  std::sort(by.begin(), by.end(), [&](std::size_t a, std::size_t b) { return x[a] < x[b]; });
  std::vector<double> radius(n, 0.0), kused(n, 0.0), count(n, 0.0);
  std::vector<char> used(n, 0);
  std::vector<double> s;
  std::vector<std::size_t> rows;
  for (const auto& [c, m] : class_size) {
    if (m < 2) continue;
    const std::size_t kc = std::min<std::size_t>(static_cast<std::size_t>(k), m - 1);
    s.clear();
    rows.clear();
    for (std::size_t i : by)
      if (classes[i] == c) s.push_back(x[i]), rows.push_back(i);
    for (std::size_t a = 0; a < m; ++a) {
      if (a % 4096 == 0) stop_point();
      // The kc-th nearest along the line: kc steps outward, each to the nearer side.
      std::size_t l = a, r = a;
      double d = 0;
      for (std::size_t step = 0; step < kc; ++step) {
        const double dl = l > 0 ? s[a] - s[l - 1] : INFINITY;
        const double dr = r + 1 < m ? s[r + 1] - s[a] : INFINITY;
        if (dl <= dr) d = dl, --l;
        else d = dr, ++r;
      }
      radius[rows[a]] = std::nextafter(d, 0.0);
      kused[rows[a]] = double(kc);
      used[rows[a]] = 1;
    }
  }
  for (std::size_t i = 0; i < n; ++i) count[i] = double(class_size[classes[i]]);
  std::vector<double> all;
  std::vector<std::size_t> at(n, 0);  // a used row's place in `all`
  for (std::size_t i : by)
    if (used[i]) at[i] = all.size(), all.push_back(x[i]);
  const std::size_t m = all.size();
  if (m == 0) return 0.0;
  double sk = 0, sc = 0, sm = 0;
  CountDigamma dg(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (!used[i]) continue;
    sk += dg(kused[i]);
    sc += dg(count[i]);
    sm += dg(double(count_around(all, at[i], radius[i])));
  }
  const double md = double(m);
  const double mi = digamma(md) + sk / md - sc / md - sm / md;
  return std::max(0.0, mi);
}

std::vector<double> mutual_info_regression(const Eigen::MatrixXd& X, const Eigen::VectorXd& y, int k,
                                           std::uint64_t seed, int threads) {
  const auto n = static_cast<std::size_t>(X.rows()), p = static_cast<std::size_t>(X.cols());
  Rng rng(seed);
  std::vector<std::vector<double>> cols(p);
  for (std::size_t j = 0; j < p; ++j) cols[j] = scaled_noisy(X.col(static_cast<Eigen::Index>(j)).data(), n, rng);
  const std::vector<double> yy = scaled_noisy(y.data(), n, rng);
  const Axis ay(yy);
  std::vector<double> out(p);
  run_indexed(p, threads, [&](std::size_t j, std::size_t) { out[j] = ksg_on_axes(cols[j], yy, ay, k); });
  return out;
}

std::vector<double> mutual_info_classes(const Eigen::MatrixXd& X, const std::vector<int>& classes, int k,
                                        std::uint64_t seed, int threads) {
  const auto n = static_cast<std::size_t>(X.rows()), p = static_cast<std::size_t>(X.cols());
  Rng rng(seed);
  std::vector<std::vector<double>> cols(p);
  for (std::size_t j = 0; j < p; ++j) cols[j] = scaled_noisy(X.col(static_cast<Eigen::Index>(j)).data(), n, rng);
  std::vector<double> out(p);
  run_indexed(p, threads, [&](std::size_t j, std::size_t) { out[j] = ross_mutual_info(cols[j], classes, k); });
  return out;
}

}  // namespace tvx::stats::ml
