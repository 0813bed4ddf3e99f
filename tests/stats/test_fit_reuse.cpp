// A fit asked for twice inside a scope is computed once; anything that differs in the inputs, or
// a call outside a scope, is fitted afresh. What a scope kept can seed a later scope.
#include "stats/fit_reuse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "stats/glm_fit.h"
#include "stats/glm_separation.h"
#include "stats/least_squares.h"

namespace {

using namespace tvx::stats;

struct FitData {
  Design design;
  std::vector<double> y, yes;
};

FitData data() {
  std::vector<double> x, z, y, yes;
  for (int i = 0; i < 40; ++i) {
    x.push_back(std::sin(i * 0.7) * 3 + i * 0.1);
    z.push_back((i * 7) % 5);
    y.push_back(1.5 * x.back() - 0.5 * z.back() + std::cos(i * 1.3));
    yes.push_back((i * 11) % 3 == 0 || x.back() > 2 ? 1.0 : 0.0);
  }
  return {build_design({{"x", x, std::nullopt}, {"z", z, std::nullopt}}, main_effects(2)), y, yes};
}

TEST(FitReuse, AnEqualFitInAScopeIsTheKeptOne) {
  const FitData d = data();
  const LeastSquaresFit fresh = least_squares(d.design, d.y);
  const LogitFit fresh_logit = logistic_regression(d.design, d.yes);
  const FitReuseScope scope;
  const LeastSquaresFit first = least_squares(d.design, d.y);
  // A design built again from the same columns is another object with the same values.
  const Design again = build_design(
      {{"x", d.design.columns[1], std::nullopt}, {"z", d.design.columns[2], std::nullopt}}, main_effects(2));
  const auto key = detail::fit_key(0, again, d.y, std::vector<double>{kRankTolerance});
  ASSERT_TRUE(key);
  const LeastSquaresFit* kept = detail::kept_fit<LeastSquaresFit>(*key);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->coef, fresh.coef);
  EXPECT_EQ(least_squares(again, d.y).se, fresh.se);
  EXPECT_EQ(first.fitted, fresh.fitted);
  const LogitFit logit = logistic_regression(again, d.yes);
  EXPECT_EQ(logit.coef, fresh_logit.coef);
  EXPECT_EQ(logit.se, fresh_logit.se);
}

TEST(FitReuse, AnyChangeOrNoScopeFitsAfresh) {
  const FitData d = data();
  std::vector<double> y2 = d.y;
  y2[17] += 1e-9;  // one response value in its ninth decimal
  Design renamed = d.design;
  renamed.labels[1] = "w";
  {
    const FitReuseScope scope;
    const LeastSquaresFit first = least_squares(d.design, d.y);
    EXPECT_NE(least_squares(d.design, y2).coef, first.coef);
    EXPECT_EQ(least_squares(renamed, d.y).labels[1], "w");
    const LeastSquaresFit loose = least_squares(d.design, d.y, 1e-3);
    EXPECT_EQ(detail::kept_fit<LeastSquaresFit>(*detail::fit_key(0, d.design, d.y, std::vector<double>{1e-3}))->coef,
              loose.coef);
  }
  EXPECT_FALSE(detail::fit_key(0, d.design, d.y, std::vector<double>{kRankTolerance}));
}

TEST(FitReuse, KeptAnswersSeedALaterScope) {
  const FitData d = data();
  const LeastSquaresFit fresh = least_squares(d.design, d.y);
  std::shared_ptr<const KeptFits> kept;
  {
    const FitReuseScope scope;
    EXPECT_EQ(kept_fits(), nullptr);  // nothing fitted yet
    least_squares(d.design, d.y);
    logistic_regression(d.design, d.yes);
    kept = kept_fits();
  }
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept_fits(), nullptr);  // outside every scope
  {
    // The seeded scope starts with both answers, and asking again takes them instead of adding.
    const FitReuseScope seeded(kept);
    const std::size_t seeded_count = detail::kept_count<LeastSquaresFit>();
    const auto key = detail::fit_key(0, d.design, d.y, std::vector<double>{kRankTolerance});
    ASSERT_TRUE(key);
    const LeastSquaresFit* seeded_fit = detail::kept_fit<LeastSquaresFit>(*key);
    ASSERT_NE(seeded_fit, nullptr);
    EXPECT_EQ(seeded_fit->coef, fresh.coef);
    EXPECT_EQ(seeded_fit->fitted, fresh.fitted);
    EXPECT_EQ(detail::kept_count<LogitFit>(), 1u);
    EXPECT_EQ(least_squares(d.design, d.y).se, fresh.se);
    EXPECT_EQ(detail::kept_count<LeastSquaresFit>(), seeded_count);
  }
  {
    // An unseeded scope keeps nothing of an earlier one.
    const FitReuseScope plain;
    EXPECT_EQ(detail::kept_count<LeastSquaresFit>(), 0u);
    EXPECT_EQ(detail::kept_count<LogitFit>(), 0u);
  }
}

// The separation check solves its linear programs once per scope for equal inputs, as the
// logit fit beside it is fitted once: counted in checks and in GLPK simplex runs.
TEST(FitReuse, ASeparationVerdictIsSolvedOncePerScope) {
  const FitData d = data();
  const detail::SeparationWork start = detail::separation_work();
  const Separation fresh = binary_separation(d.design, d.yes);
  const detail::SeparationWork one = detail::separation_work();
  ASSERT_EQ(one.checks, start.checks + 1);
  ASSERT_GT(one.simplex_calls, start.simplex_calls);
  const std::size_t per_check = one.simplex_calls - start.simplex_calls;
  std::shared_ptr<const KeptFits> kept;
  {
    const FitReuseScope scope;
    const Separation first = binary_separation(d.design, d.yes);
    const Separation again = binary_separation(d.design, d.yes);
    EXPECT_EQ(detail::separation_work().checks, one.checks + 1);
    EXPECT_EQ(detail::separation_work().simplex_calls, one.simplex_calls + per_check);
    EXPECT_EQ(again.coefficient, fresh.coefficient);
    EXPECT_EQ(again.terms, fresh.terms);
    EXPECT_EQ(first.complete, fresh.complete);
    // Another response is another question.
    std::vector<double> other = d.yes;
    other[3] = 1.0 - other[3];
    binary_separation(d.design, other);
    EXPECT_EQ(detail::separation_work().checks, one.checks + 2);
    kept = kept_fits();
  }
  ASSERT_NE(kept, nullptr);
  // A figure drawn later from the run's kept answers solves nothing.
  const detail::SeparationWork before_seeded = detail::separation_work();
  {
    const FitReuseScope seeded(kept);
    EXPECT_EQ(binary_separation(d.design, d.yes).coefficient, fresh.coefficient);
  }
  EXPECT_EQ(detail::separation_work().checks, before_seeded.checks);
  EXPECT_EQ(detail::separation_work().simplex_calls, before_seeded.simplex_calls);
  // Outside a scope every call solves.
  binary_separation(d.design, d.yes);
  EXPECT_EQ(detail::separation_work().checks, before_seeded.checks + 1);
}

}  // namespace
