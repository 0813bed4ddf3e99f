#include "figures/lowess.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>

namespace tvx::detail {

namespace {

double cube(double v) { return v * v * v; }

// One local fit at xs over the points nleft..nright (0-based, inclusive) of the sorted data.
// Returns false when every weight is zero (the caller keeps the data value then).
bool local_fit(const std::vector<double>& x, const std::vector<double>& y, double xs, std::size_t nleft,
               std::size_t nright, std::vector<double>& w, bool use_robust, const std::vector<double>& rw, double& ys) {
  const std::size_t n = x.size();
  const double range = x[n - 1] - x[0];
  const double h = std::max(xs - x[nleft], x[nright] - xs);
  const double h9 = 0.999 * h, h1 = 0.001 * h;
  double a = 0.0;
  std::size_t j = nleft;
  // Points beyond the window with the same distance as its edge still take part (ties at the
  // edge), so the loop runs on until a point lies clearly to the right.
  for (; j < n; ++j) {
    w[j] = 0.0;
    const double r = std::fabs(x[j] - xs);
    if (r <= h9) {
      w[j] = r <= h1 ? 1.0 : cube(1.0 - cube(r / h));
      if (use_robust) w[j] *= rw[j];
      a += w[j];
    } else if (x[j] > xs) {
      break;
    }
  }
  const std::size_t nrt = j - 1;
  if (a <= 0.0) return false;
  for (j = nleft; j <= nrt; ++j) w[j] /= a;
  if (h > 0.0) {
    // Weighted straight line through the window, evaluated at xs; skipped when the x spread of the
    // window is negligible (the local mean is used then).
    double mean = 0.0;
    for (j = nleft; j <= nrt; ++j) mean += w[j] * x[j];
    double b = xs - mean;
    double c = 0.0;
    for (j = nleft; j <= nrt; ++j) c += w[j] * (x[j] - mean) * (x[j] - mean);
    if (std::sqrt(c) > 0.001 * range) {
      b /= c;
      for (j = nleft; j <= nrt; ++j) w[j] *= b * (x[j] - mean) + 1.0;
    }
  }
  ys = 0.0;
  for (j = nleft; j <= nrt; ++j) ys += w[j] * y[j];
  return true;
}

}  // namespace

LowessResult lowess(const std::vector<double>& x_in, const std::vector<double>& y_in, double frac, int iterations,
                    double delta) {
  if (x_in.size() != y_in.size()) throw std::invalid_argument("lowess: x and y differ in length");
  if (x_in.empty()) throw std::invalid_argument("lowess: no points");
  if (!(frac > 0.0 && frac <= 1.0)) throw std::invalid_argument("lowess: frac must lie in (0, 1]");
  const std::size_t n = x_in.size();

  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return x_in[a] < x_in[b]; });
  LowessResult out;
  out.x.resize(n);
  std::vector<double> y(n);
  for (std::size_t i = 0; i < n; ++i) {
    out.x[i] = x_in[order[i]];
    y[i] = y_in[order[i]];
  }
  const std::vector<double>& x = out.x;
  std::vector<double>& ys = out.y;
  ys.assign(n, 0.0);
  if (n < 2) {
    ys[0] = y[0];
    return out;
  }
  if (delta < 0) delta = 0.01 * (x[n - 1] - x[0]);

  // Window size: f * n points, at least 2 (the small epsilon keeps f * n = 3 from becoming 2.999).
  const std::size_t ns = std::max<std::size_t>(
      2, std::min<std::size_t>(n, static_cast<std::size_t>(frac * static_cast<double>(n) + 1e-7)));
  std::vector<double> w(n), rw(n, 1.0), res(n);

  for (int iter = 1; iter <= iterations + 1; ++iter) {
    std::size_t nleft = 0, nright = ns - 1, last = 0, i = 0;
    bool first = true;
    for (;;) {
      // Slide the window right while that brings its far edge closer to x[i].
      while (nright < n - 1) {
        const double d1 = x[i] - x[nleft];
        const double d2 = x[nright + 1] - x[i];
        if (d1 <= d2) break;
        ++nleft;
        ++nright;
      }
      double fit = 0.0;
      if (!local_fit(x, y, x[i], nleft, nright, w, iter > 1, rw, fit)) fit = y[i];
      ys[i] = fit;
      // Linear interpolation over the points skipped since the last fit.
      if (!first && last + 1 < i) {
        const double denom = x[i] - x[last];
        for (std::size_t j = last + 1; j < i; ++j) {
          const double alpha = (x[j] - x[last]) / denom;
          ys[j] = alpha * ys[i] + (1.0 - alpha) * ys[last];
        }
      }
      first = false;
      last = i;
      // Skip ahead over the points within delta; exact ties share the fitted value.
      const double cut = x[last] + delta;
      std::size_t k = last + 1;
      for (; k < n; ++k) {
        if (x[k] > cut) break;
        if (x[k] == x[last]) {
          ys[k] = ys[last];
          last = k;
        }
      }
      i = std::max(last + 1, k - 1);
      if (last >= n - 1) break;
    }

    for (std::size_t j = 0; j < n; ++j) res[j] = y[j] - ys[j];
    if (iter > iterations) break;
    double sc = 0.0;
    for (double r : res) sc += std::fabs(r);
    sc /= static_cast<double>(n);

    // Robustness weights: bisquare of the residual over six median absolute residuals.
    for (std::size_t j = 0; j < n; ++j) rw[j] = std::fabs(res[j]);
    std::vector<double> sorted = rw;
    const std::size_t m1 = n / 2;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(m1), sorted.end());
    double cmad;
    if (n % 2 == 0) {
      const double upper = sorted[m1];
      const double lower = *std::max_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(m1));
      cmad = 3.0 * (upper + lower);
    } else {
      cmad = 6.0 * sorted[m1];
    }
    if (cmad < 1e-7 * sc) break;  // the fit is already exact: nothing to down-weight
    const double c9 = 0.999 * cmad, c1 = 0.001 * cmad;
    for (std::size_t j = 0; j < n; ++j) {
      const double r = std::fabs(res[j]);
      rw[j] = r <= c1 ? 1.0 : r <= c9 ? std::pow(1.0 - (r / cmad) * (r / cmad), 2) : 0.0;
    }
  }
  return out;
}

}  // namespace tvx::detail
