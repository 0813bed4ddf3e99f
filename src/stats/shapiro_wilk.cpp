// Shapiro-Wilk W and its p-value after P. Royston, "Remark AS R94: A remark on algorithm AS 181:
// the W-test for normality", Applied Statistics 44 (1995) 547-551.
//
// The coefficients a_i come from the expected normal order statistics m_i (Blom's
// approximation), with polynomial corrections in 1/sqrt(n) for the two most extreme ones.
// The p-value maps log(1 - W) (n >= 12) or -log(gamma - log(1 - W)) (4 <= n <= 11) to a normal
// deviate with mean and SD given by polynomials in log(n) or n; n = 3 has an exact p.
#include "stats/shapiro_wilk.h"

#include <algorithm>
#include <cmath>

#include "stats/detail/summation.h"
#include "stats/distributions.h"

namespace tvx::stats {
namespace {

// Coefficients from Royston (1995), lowest order first.
constexpr double c1[] = {0.0, 0.221157, -0.147981, -2.071190, 4.434685, -2.706056};
constexpr double c2[] = {0.0, 0.042981, -0.293762, -1.752461, 5.682633, -3.582633};
constexpr double c3[] = {0.5440, -0.39978, 0.025054, -6.714e-4};
constexpr double c4[] = {1.3822, -0.77857, 0.062767, -0.0020322};
constexpr double c5[] = {-1.5861, -0.31082, -0.083751, 0.0038915};
constexpr double c6[] = {-0.4803, -0.082676, 0.0030302};
constexpr double g[] = {-2.273, 0.459};

template <std::size_t N>
double poly(const double (&c)[N], double x) {
  double r = c[N - 1];
  for (std::size_t i = N - 1; i-- > 0;) r = r * x + c[i];
  return r;
}

}  // namespace

ShapiroWilkResult shapiro_wilk_sorted(std::span<const double> x) {
  ShapiroWilkResult out;
  const std::size_t n = x.size();
  if (n < 3) {
    out.message = "Shapiro-Wilk needs at least 3 values";
    return out;
  }
  if (!(x[n - 1] > x[0])) {
    out.message = "all values are identical";
    return out;
  }
  out.approximate = n > 5000;
  const double an = static_cast<double>(n);
  const std::size_t half = n / 2;

  // Coefficients for the lower half (the upper half mirrors them with opposite sign). The
  // expected normal order statistics m_i are computed into the same buffer and turned into the
  // coefficients in place.
  std::vector<double> a(half);
  if (n == 3) {
    a[0] = std::sqrt(0.5);
  } else {
    std::vector<double>& m = a;
    detail::CompensatedSum mm;
    for (std::size_t i = 0; i < half; ++i) {
      m[i] = norm_quantile((static_cast<double>(i + 1) - 0.375) / (an + 0.25));
      mm.add(m[i] * m[i]);
    }
    const double summ2 = 2.0 * mm.value();
    const double ssumm2 = std::sqrt(summ2);
    const double rsn = 1.0 / std::sqrt(an);
    const double m0 = m[0], m1 = half > 1 ? m[1] : 0.0;
    const double a1 = poly(c1, rsn) - m0 / ssumm2;
    std::size_t first_plain;
    double fac;
    if (n > 5) {
      const double a2 = -m1 / ssumm2 + poly(c2, rsn);
      fac = std::sqrt((summ2 - 2.0 * m0 * m0 - 2.0 * m1 * m1) / (1.0 - 2.0 * a1 * a1 - 2.0 * a2 * a2));
      a[1] = a2;
      first_plain = 2;
    } else {
      fac = std::sqrt((summ2 - 2.0 * m0 * m0) / (1.0 - 2.0 * a1 * a1));
      first_plain = 1;
    }
    a[0] = a1;
    for (std::size_t i = first_plain; i < half; ++i) a[i] = -m[i] / fac;
  }

  // W = (a . x)^2 / |x - mean|^2 with unit-length a; 1 - W is formed as a product of a sum and
  // a difference, which keeps its digits when W is close to 1 (large normal samples).
  detail::CompensatedSum sum;
  for (double v : x) sum.add(v);
  const double mean = sum.value() / an;
  detail::CompensatedSum ssx, sax;
  for (double v : x) ssx.add((v - mean) * (v - mean));
  for (std::size_t i = 0; i < half; ++i) sax.add(a[i] * (x[n - 1 - i] - x[i]));
  const double sxx = ssx.value();
  const double ax = sax.value();
  const double root = std::sqrt(sxx);
  double w1 = (root - ax) * (root + ax) / sxx;  // 1 - W
  w1 = std::clamp(w1, 0.0, 1.0);
  out.W = 1.0 - w1;
  out.ok = true;

  if (n == 3) {
    // Exact: P(W <= w) = 6/pi (asin(sqrt(w)) - asin(sqrt(3/4))).
    constexpr double pi6 = 1.90985931710274;   // 6 / pi
    constexpr double stqr = 1.04719755119660;  // pi / 3
    out.p = std::clamp(pi6 * (std::asin(std::sqrt(std::max(out.W, 0.75))) - stqr), 0.0, 1.0);
    return out;
  }
  double y = std::log(w1);
  double mu, sigma;
  if (n <= 11) {
    const double gamma = poly(g, an);
    if (y >= gamma) {
      // Beyond the transformation's range: W is far too small for normal data.
      out.p = 1e-99;
      return out;
    }
    y = -std::log(gamma - y);
    mu = poly(c3, an);
    sigma = std::exp(poly(c4, an));
  } else {
    const double ln = std::log(an);
    mu = poly(c5, ln);
    sigma = std::exp(poly(c6, ln));
  }
  out.p = norm_sf((y - mu) / sigma);
  return out;
}

ShapiroWilkResult shapiro_wilk(std::vector<double> values) {
  std::erase_if(values, [](double v) { return std::isnan(v); });
  std::sort(values.begin(), values.end());
  return shapiro_wilk_sorted(values);
}

}  // namespace tvx::stats
