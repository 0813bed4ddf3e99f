/*
 * Checks the verdict object for a p-value, the p-value text, the comparison count with its
 * Bonferroni step, and the effect-size helpers against known results. A Significance is built from
 * p, alpha, an optional explicit verdict and an optional raw p, and compares directly with 0 or 1.
 * The tests share no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "stats/comparisons.h"
#include "stats/effect_size.h"
#include "stats/significance.h"

namespace tvx::stats {
namespace {

// The comparison is strict: p = 0.05 at the default alpha of 0.05 gives 0. With no raw p passed
// in, raw_p() returns p itself and nothing counts as corrected.
TEST(Significance, VerdictFromPStrictlyBelowAlpha) {
  const Significance s(0.03);
  EXPECT_EQ(s, 1);
  EXPECT_EQ(*s.p(), 0.03);
  EXPECT_EQ(s.alpha(), 0.05);
  EXPECT_EQ(*s.raw_p(), 0.03);
  EXPECT_FALSE(s.was_corrected());
  EXPECT_EQ(Significance(0.05), 0);
  EXPECT_EQ(Significance(0.009, 0.01), 1);
  EXPECT_EQ(Significance(0.01, 0.01), 0);
}

TEST(Significance, RawPAndExplicitVerdict) {
  // std::nullopt leaves the verdict to p, not to the raw p: 0.2 gives 0 although 0.04 alone would
  // give 1.
  const Significance c(0.2, 0.05, std::nullopt, 0.04);
  EXPECT_EQ(c, 0);
  EXPECT_TRUE(c.was_corrected());
  EXPECT_EQ(*c.raw_p(), 0.04);
  // An explicit verdict wins over the comparison: 0.04 < 0.05 would give 1, yet false stands and p
  // is kept.
  const Significance forced(0.04, 0.05, false);
  EXPECT_EQ(forced, 0);
  EXPECT_EQ(*forced.p(), 0.04);
  EXPECT_EQ(Significance(Value(Missing{}), 0.05, true), 1);
}

TEST(Significance, UnusablePValuesBecomeNone) {
  // None of these may throw or look significant. Without the range check, -0.1 would pass as p <
  // alpha.
  for (const Value& bad : {Value(std::nan("")), Value(1.5), Value(-0.1), Value(std::string("abc")), Value(Missing{}),
                           Value(std::string(""))}) {
    const Significance s(bad);
    EXPECT_FALSE(s.p().has_value());
    EXPECT_FALSE(s.raw_p().has_value());
    EXPECT_EQ(s, 0);
    EXPECT_FALSE(s.was_corrected());
  }
  const Significance text("0.01");
  ASSERT_TRUE(text.p().has_value());
  EXPECT_EQ(*text.p(), 0.01);
  EXPECT_EQ(text, 1);
  EXPECT_EQ(*Significance(" 0.5 ").p(), 0.5);
}

TEST(Significance, PersistedFormRoundTripsAndText) {
  // The last two cases show why the verdict itself must be persisted: recomputed from p and alpha,
  // they would come back as 0 and 1 instead of 1 and 0.
  for (const Significance& s : {Significance(0.03), Significance(0.2, 0.1, std::nullopt, 0.04),
                                Significance(Value(Missing{}), 0.05, true), Significance(0.04, 0.05, false)}) {
    const Significance back = Significance::from_persisted(s.persisted());
    EXPECT_EQ(back.p(), s.p());
    EXPECT_EQ(back.alpha(), s.alpha());
    EXPECT_EQ(back.value(), s.value());
    EXPECT_EQ(back.raw_p(), s.raw_p());
  }
  EXPECT_EQ(Significance(0.03).to_string(), "Significance(p=0.03, alpha=0.05, verdict=True, raw_p=0.03)");
  EXPECT_EQ(Significance(Value(Missing{})).to_string(), "Significance(p=None, alpha=0.05, verdict=False, raw_p=None)");
}

TEST(Significance, PValueText) {
  EXPECT_EQ(p_value_text(0.0004), "p < 0.001");
  EXPECT_EQ(p_value_text(0.001), "p = 0.001");
  EXPECT_EQ(p_value_text(0.04567), "p = 0.046");
  EXPECT_EQ(p_value_text(std::nan("")), "p cannot be computed");
}

TEST(Comparisons, CountAndBonferroni) {
  // A single comparison needs no correction, so 1 yields no count rather than 1.
  EXPECT_FALSE(comparison_count(Value(std::int64_t{1})).has_value());
  EXPECT_FALSE(comparison_count(Value(true)).has_value());
  EXPECT_FALSE(comparison_count(Value(Missing{})).has_value());
  EXPECT_EQ(comparison_count(Value(std::int64_t{3})), 3);
  // The fraction is cut, not rounded, so 3.9 gives 3.
  EXPECT_EQ(comparison_count(Value(3.9)), 3);
  EXPECT_EQ(comparison_count(std::vector<Value>(4, Value(1.0))), 4);
  EXPECT_EQ(comparison_count(Value(std::string("abcd"))), 4);
  // The integer part of NaN or infinity does not exist: no count (and no crash).
  EXPECT_FALSE(comparison_count(Value(std::nan(""))).has_value());
  EXPECT_FALSE(comparison_count(Value(INFINITY)).has_value());
  EXPECT_FALSE(comparison_count(Value(Date{3})).has_value());
  // p times the count, capped at 1: 0.5 * 3 = 1.5 becomes 1.
  EXPECT_DOUBLE_EQ(bonferroni(0.02, 3), 0.06);
  EXPECT_DOUBLE_EQ(bonferroni(0.5, 3), 1.0);
}

TEST(EffectSize, ClampAndPooledD) {
  // An unbounded or undefined effect is kept as it is, for the texts to say so.
  EXPECT_EQ(clamp_effect_size(INFINITY), INFINITY);
  EXPECT_EQ(clamp_effect_size(-INFINITY), -INFINITY);
  EXPECT_TRUE(std::isnan(clamp_effect_size(std::nan(""))));
  // Finite effects are cut at 50 on either side unless a second argument sets another limit.
  EXPECT_EQ(clamp_effect_size(-80.0), -50.0);
  EXPECT_EQ(clamp_effect_size(3.5, 2.0), 2.0);
  EXPECT_EQ(clamp_effect_size(-1.25), -1.25);
  // Means 2 and 3 with both variances 1 give 1 / 1; the result is positive when the second mean is
  // larger.
  EXPECT_DOUBLE_EQ(cohens_d_pooled(std::vector<double>{1, 2, 3}, std::vector<double>{2, 3, 4}), 1.0);
  // No difference and no spread: undefined.
  EXPECT_TRUE(std::isnan(cohens_d_pooled(std::vector<double>{5, 5}, std::vector<double>{5, 5})));
  // A group of one is refused even though the pooled formula would still have 1 + 2 - 2 = 1 degree
  // of freedom.
  EXPECT_TRUE(std::isnan(cohens_d_pooled(std::vector<double>{5}, std::vector<double>{1, 2})));
  EXPECT_TRUE(std::isnan(cohens_d_pooled(std::vector<double>{1, std::nan("")}, std::vector<double>{1, 2})));
  // Groups that differ without varying within (a spread at rounding level): unbounded.
  EXPECT_EQ(cohens_d_pooled(std::vector<double>{1, 1}, std::vector<double>{2, 2}), INFINITY);
  EXPECT_EQ(cohens_d_pooled(std::vector<double>{1, 1 + 1e-15}, std::vector<double>{2, 2 + 1e-15}), INFINITY);
  // A tiny spread beyond rounding: clamped, not astronomically large.
  EXPECT_EQ(cohens_d_pooled(std::vector<double>{1, 1 + 1e-9}, std::vector<double>{2, 2 + 1e-9}), 50.0);
  // Unequal sizes: sqrt(((n1-1)s1^2 + (n2-1)s2^2)/(n1+n2-2)) with s1^2 = 1, s2^2 = 2.5.
  EXPECT_NEAR(cohens_d_pooled(std::vector<double>{1, 2, 3}, std::vector<double>{1, 2, 3, 4, 5}),
              1.0 / std::sqrt((2 * 1.0 + 4 * 2.5) / 6.0), 1e-14);
}

TEST(EffectSize, CohensFFromF) {
  // f = sqrt(F (k - 1) / (N - k)) with k = 3 groups and N = 33 values.
  EXPECT_NEAR(cohens_f_from_f_stat(4, 3, 33), 0.5164, 5e-5);
  EXPECT_NEAR(cohens_f_from_f_stat(4, 3, 33), std::sqrt(4.0 * 2 / 30), 1e-15);
  // One group leaves k - 1 = 0, and three values in three groups leave N - k = 0: both are
  // undefined.
  EXPECT_TRUE(std::isnan(cohens_f_from_f_stat(4, 1, 33)));
  EXPECT_TRUE(std::isnan(cohens_f_from_f_stat(4, 3, 3)));
  EXPECT_TRUE(std::isnan(cohens_f_from_f_stat(std::nan(""), 3, 33)));
  // A negative F counts as no effect instead of reaching the square root.
  EXPECT_EQ(cohens_f_from_f_stat(-1, 3, 33), 0.0);
  // Groups that do not vary within: an infinite F, an unbounded effect.
  EXPECT_EQ(cohens_f_from_f_stat(INFINITY, 3, 33), INFINITY);
}

}  // namespace
}  // namespace tvx::stats
