/*
 * Checks the distribution functions in two ways: against stored reference values computed in R,
 * and against fixed properties such as endpoints, undefined input and inversion. The reference
 * tests loop over JSON entries, pick the function by the entry's "dist" text, and pass each error
 * both to a worst-case tracker and to an expectation. Lower and upper tails are evaluated by
 * separate calls, so an upper tail formed as one minus the lower would show up as lost digits. The
 * remaining tests need no reference file and carry their expected values inline.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "reference.h"
#include "stats/distributions.h"

namespace tvx::stats {
namespace {

using testing::kernel_reference;
using testing::num;
using testing::rel_err;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

struct Pair {
  double cdf, sf;
};

// Turns one reference entry into both tails, reading only the parameters its distribution has. An
// unknown name records a failure without ending the test, so the loop goes on to the remaining
// entries.
Pair evaluate(const nlohmann::json& e) {
  const std::string d = e["dist"];
  const double x = num(e["x"]);
  if (d == "t") return {t_cdf(x, num(e["df"])), t_sf(x, num(e["df"]))};
  if (d == "nct") return {nct_cdf(x, num(e["df"]), num(e["ncp"])), nct_sf(x, num(e["df"]), num(e["ncp"]))};
  if (d == "f") return {f_cdf(x, num(e["df1"]), num(e["df2"])), f_sf(x, num(e["df1"]), num(e["df2"]))};
  if (d == "ncf")
    return {ncf_cdf(x, num(e["df1"]), num(e["df2"]), num(e["ncp"])),
            ncf_sf(x, num(e["df1"]), num(e["df2"]), num(e["ncp"]))};
  if (d == "chisq") return {chisq_cdf(x, num(e["df"])), chisq_sf(x, num(e["df"]))};
  if (d == "ncchisq") return {ncchisq_cdf(x, num(e["df"]), num(e["ncp"])), ncchisq_sf(x, num(e["df"]), num(e["ncp"]))};
  if (d == "binom") return {binom_cdf(x, num(e["n"]), num(e["prob"])), binom_sf(x, num(e["n"]), num(e["prob"]))};
  ADD_FAILURE() << "unknown distribution " << d;
  return {nan, nan};
}

TEST(Distributions, AgreeWithRCentralAndNonCentral) {
  std::map<std::string, testing::WorstError> worst;
  int checked = 0;
  for (const auto& e : kernel_reference()["distributions"]) {
    const std::string d = e["dist"];
    worst[d].family = "R " + d;
    const Pair got = evaluate(e);
    const std::string at = e.dump();
    // Values below 1e-9 are compared absolutely (R forms some upper tails as 1 - cdf).
    const double ec = rel_err(got.cdf, num(e["cdf"]), 1e-9);
    const double es = rel_err(got.sf, num(e["sf"]), 1e-9);
    worst[d].add(std::max(ec, es), at);
    // Only some entries carry direct integrals. For those the R comparison is loosened: with floor
    // 1e-3 and bound 1e-6, a value under 1e-3 may differ from R by up to 1e-9. The strict 1e-9
    // bound then applies to the integrals, with a floor of 1e-12 so that small tails are still
    // compared relatively.
    if (e.contains("cdf_direct")) {
      // R's non-central t and F hold about 1e-9 absolute accuracy: six digits against them
      // where the value is not tiny, and 1e-9 relative against the direct integrals.
      EXPECT_LT(rel_err(got.cdf, num(e["cdf"]), 1e-3), 1e-6) << "cdf " << at << " got " << got.cdf;
      EXPECT_LT(rel_err(got.sf, num(e["sf"]), 1e-3), 1e-6) << "sf " << at << " got " << got.sf;
      const double dc = rel_err(got.cdf, num(e["cdf_direct"]), 1e-12);
      const double ds = rel_err(got.sf, num(e["sf_direct"]), 1e-12);
      worst[d + " (direct integral)"].family = "direct integral " + d;
      worst[d + " (direct integral)"].add(std::max(dc, ds), at);
      EXPECT_LT(dc, 1e-9) << "cdf " << at << " got " << got.cdf;
      EXPECT_LT(ds, 1e-9) << "sf " << at << " got " << got.sf;
    } else {
      EXPECT_LT(ec, 1e-9) << "cdf " << at << " got " << got.cdf;
      EXPECT_LT(es, 1e-9) << "sf " << at << " got " << got.sf;
    }
    if (d == "binom") {
      EXPECT_LT(rel_err(binom_pmf(num(e["x"]), num(e["n"]), num(e["prob"])), num(e["pmf"])), 1e-12);
    }
    ++checked;
  }
  // Keeps the test from passing on an empty or truncated reference block, where the loop would
  // check little or nothing.
  EXPECT_GT(checked, 300);
}

TEST(Distributions, QuantilesAgreeWithR) {
  testing::WorstError worst{"R quantiles (qnorm, qt, qf, qchisq)"};
  for (const auto& e : kernel_reference()["quantiles"]) {
    const std::string d = e["dist"];
    const double p = num(e["p"]);
    // Stays NaN when no branch below matches the entry's distribution.
    double got = nan;
    if (d == "norm") got = norm_quantile(p);
    if (d == "t") got = t_quantile(p, num(e["df"]));
    if (d == "f") got = f_quantile(p, num(e["df1"]), num(e["df2"]));
    if (d == "chisq") got = chisq_quantile(p, num(e["df"]));
    const double err = rel_err(got, num(e["value"]));
    worst.add(err, e.dump());
    EXPECT_LT(err, 1e-8) << e.dump() << " got " << got;
  }
}

// Dividing by the reference and comparing with 1 makes the tolerance relative. Compared directly,
// a result of 0 would pass for 7.6e-24 within 1e-12.
TEST(Distributions, UpperTailsKeepRelativeAccuracy) {
  // 1 - cdf would give 0 (or noise) for all of these.
  // Values from R 4.2.2 (printed with 16 digits).
  EXPECT_NEAR(norm_sf(10.0) / 7.619853024160527e-24, 1.0, 1e-12);            // pnorm(10, lower = FALSE)
  EXPECT_NEAR(t_sf(50.0, 10.0) / 1.237155164651344e-13, 1.0, 1e-10);         // pt(50, 10, lower = FALSE)
  EXPECT_NEAR(chisq_sf(200.0, 3.0) / 4.218541107192042e-43, 1.0, 1e-10);     // pchisq(200, 3, lower = FALSE)
  EXPECT_NEAR(f_sf(1000.0, 2.0, 50.0) / 4.790750813381803e-41, 1.0, 1e-10);  // pf(1000, 2, 50, lower = FALSE)
  // Quantiles of the upper tail invert it.
  EXPECT_NEAR(norm_isf(1e-20), 9.262340089798405, 1e-12);  // qnorm(1e-20, lower = FALSE)
  // By symmetry of t, the point with 0.025 above it is the point with 0.975 below it.
  EXPECT_NEAR(t_isf(0.025, 7.0), t_quantile(0.975, 7.0), 1e-12);
}

TEST(Distributions, UndefinedArgumentsGiveNaNWithoutThrowing) {
  EXPECT_TRUE(std::isnan(norm_cdf(nan)));
  EXPECT_TRUE(std::isnan(t_cdf(1.0, 0.0)));
  EXPECT_TRUE(std::isnan(t_cdf(1.0, -2.0)));
  EXPECT_TRUE(std::isnan(t_quantile(1.5, 3.0)));
  EXPECT_TRUE(std::isnan(chisq_sf(nan, 2.0)));  // Boost raises here with its default policy
  EXPECT_TRUE(std::isnan(chisq_sf(1.0, nan)));
  EXPECT_TRUE(std::isnan(f_sf(1.0, 0.0, 3.0)));
  EXPECT_TRUE(std::isnan(ncf_sf(1.0, 2.0, 3.0, -1.0)));
  EXPECT_TRUE(std::isnan(nct_cdf(1.0, 3.0, nan)));
  EXPECT_TRUE(std::isnan(ncchisq_sf(1.0, -1.0, 2.0)));
  // The number of trials must be whole, so 5.5 is undefined; the next case has a probability above
  // 1.
  EXPECT_TRUE(std::isnan(binom_cdf(2.0, 5.5, 0.5)));
  EXPECT_TRUE(std::isnan(binom_cdf(2.0, 5.0, 1.2)));
  EXPECT_TRUE(std::isnan(norm_quantile(-0.1)));
}

TEST(Distributions, EndpointsAndInfiniteArguments) {
  EXPECT_EQ(norm_quantile(0.0), -inf);
  EXPECT_EQ(norm_quantile(1.0), inf);
  EXPECT_EQ(t_cdf(inf, 3.0), 1.0);
  EXPECT_EQ(t_sf(-inf, 3.0), 1.0);
  EXPECT_EQ(chisq_sf(0.0, 2.0), 1.0);
  EXPECT_EQ(f_cdf(-1.0, 2.0, 3.0), 0.0);
  EXPECT_EQ(chisq_isf(0.0, 2.0), inf);
  EXPECT_EQ(f_quantile(0.0, 2.0, 3.0), 0.0);
  // df = infinity is the normal distribution.
  EXPECT_DOUBLE_EQ(t_cdf(1.3, inf), norm_cdf(1.3));
  // With infinite df the non-centrality is a plain shift of the normal: 1.3 - 0.5 = 0.8.
  EXPECT_DOUBLE_EQ(nct_cdf(1.3, inf, 0.5), norm_cdf(0.8));
  // A log cdf far in the tail, where the cdf itself underflows.
  EXPECT_NEAR(norm_logcdf(-40.0), -804.6084420137538, 1e-9);  // pnorm(-40, log.p = TRUE)
  EXPECT_NEAR(norm_logcdf(-5.0), std::log(norm_cdf(-5.0)), 1e-13);
}

// Two conditions pin the quantile: the cdf at k reaches q, and the cdf at k - 1 does not. For q =
// 0 the second can't hold at any k above 0, so k must be 0.
TEST(Distributions, BinomialQuantileIsSmallestCountReachingP) {
  for (double q : {0.0, 0.01, 0.3, 0.5, 0.77, 0.999, 1.0}) {
    const double k = binom_quantile(q, 20, 0.35);
    // The slack of 1e-12 allows for rounding in the cdf when q lies on a step.
    EXPECT_GE(binom_cdf(k, 20, 0.35), q * (1 - 1e-12)) << q;
    if (k > 0) {
      EXPECT_LT(binom_cdf(k - 1, 20, 0.35), q) << q;
    }
  }
  EXPECT_EQ(binom_quantile(0.5, 10, 0.5), 5.0);  // qbinom(0.5, 10, 0.5)
  // Round trip on an exact step: the cdf at 3 is 176/1024 = 0.171875, and feeding it back must
  // give 3, not move on to 4.
  EXPECT_EQ(binom_quantile(binom_cdf(3, 10, 0.5), 10, 0.5), 3.0);
}

}  // namespace
}  // namespace tvx::stats
