// The sample-size advice of the power blocks when the observed effect is exactly 0: no sample size
// gives such a test power 0.8, so the text says so and no additional count is given (a floor on
// the effect used to advise tens of thousands of observations for a chi-squared of 0).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analysis/correlation_analyses.h"
#include "analysis/k_group_analyses.h"
#include "analysis/regression_analyses.h"
#include "analysis/result_texts.h"
#include "analysis/two_sample_analyses.h"
#include "core/language.h"
#include "core/number_format.h"
#include "stats/power.h"

#include "analysis_test_support.h"

namespace tvx {
namespace {

using namespace analysis_test;

// Five copies of a 2 x 2 table with equal counts in every cell: chi-squared 0, Cohen's w 0.
Column repeated(const std::vector<std::string>& unit, int times) {
  std::vector<std::string> v;
  for (int i = 0; i < times; ++i) v.insert(v.end(), unit.begin(), unit.end());
  return texts(v);
}

struct ZeroEffectCase {
  const char* name;
  std::function<AnalysisOutcome()> run;
  const char* effect_key;  // the effect the power was solved for, which must be 0
};

const std::string kUnreachable =
    "Recommendation: No sample size reaches adequate power (>= 0.8) for the observed effect.";

TEST(ZeroEffectAdvice, EveryTestSaysNoSizeReachesThePower) {
  LanguageGuard en("en");
  const Column two = texts({"a", "a", "a", "a", "a", "b", "b", "b", "b", "b"});
  // Equal means (3 and 3) with unequal spreads: Cohen's d 0.
  const Column two_values = floats({1, 2, 3, 4, 5, -1, 1, 3, 5, 7});
  // Three groups with mean 2: F 0.
  const Column three = texts({"a", "a", "a", "b", "b", "b", "c", "c", "c"});
  const Column three_values = floats({1, 2, 3, 0, 2, 4, -1, 2, 5});
  // Rank sums 7, 7, 7: H 0.
  const Column ranked = texts({"a", "a", "b", "b", "c", "c"});
  const Column ranked_values = floats({1, 6, 2, 5, 3, 4});
  // A parabola over a centred x: slope 0, R² 0.
  const Column x = floats({1, 2, 3, 4, 5}), y = floats({2, 1, 0, 1, 2});
  const Column rows = repeated({"x", "x", "y", "y"}, 5), cols = repeated({"p", "q", "p", "q"}, 5);

  const std::vector<ZeroEffectCase> cases{
      {"chi-squared", [&] { return chi_squared_analysis(rows, "r", cols, "c"); }, "cohens_w"},
      {"t test", [&] { return t_test_analysis_with_ci(two, "g", two_values, "v"); }, "cohens_d"},
      {"ANOVA", [&] { return anova_analysis(three, "g", three_values, "v"); }, "cohens_f"},
      {"Kruskal-Wallis", [&] { return kruskal_wallis_analysis_with_pairwise(ranked, "g", ranked_values, "v"); },
       "effect_size"},
      {"simple regression", [&] { return simple_linear_regression(x, "x", y, "y"); }, "r_squared"},
      {"multiple regression", [&] { return multiple_linear_regression(y, "y", {&x}, {"x"}); }, "r_squared"},
      {"Pearson", [&] { return pearson_correlation(x, "x", y, "y"); }, "r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const AnalysisOutcome o = c.run();
    ASSERT_TRUE(o.success()) << o.result_text();
    const double* effect = o.numbers.find(c.effect_key);
    ASSERT_NE(effect, nullptr);
    EXPECT_NEAR(*effect, 0.0, 1e-12);
    EXPECT_NE(o.result_text().find(kUnreachable), std::string::npos) << o.result_text();
    EXPECT_EQ(o.result_text().find("approximately"), std::string::npos) << o.result_text();
    EXPECT_EQ(o.result_text().find("more samples"), std::string::npos) << o.result_text();
    EXPECT_EQ(o.numbers.find("additional_n"), nullptr);
  }
}

TEST(ZeroEffectAdvice, GermanText) {
  LanguageGuard de("de");
  const Column rows = repeated({"x", "x", "y", "y"}, 5), cols = repeated({"p", "q", "p", "q"}, 5);
  const AnalysisOutcome o = chi_squared_analysis(rows, "r", cols, "c");
  ASSERT_TRUE(o.success()) << o.result_text();
  EXPECT_NE(o.result_text().find("Empfehlung: Kein Stichprobenumfang erreicht für den beobachteten Effekt eine "
                                 "ausreichende Teststärke (>= 0,8)."),
            std::string::npos)
      << o.result_text();
}

// A weak or medium power written as the power block's last lines: the power line, then the
// ask rounded up, the line that no size reaches the power, or nothing (an empty line where the
// block keeps one); a strong power asks for nothing.
PowerAdvice advice_of(double power, double needed) {
  PowerAdvice a{.power = power, .cls = stats::power_class(power)};
  a.looked = a.cls != "strong";
  if (a.looked) a.needed = needed;
  return a;
}

TEST(PowerAdviceEnd, EveryWayABlockEnds) {
  LanguageGuard en("en");
  const double nan = std::nan("");
  struct Case {
    const char* name;
    PowerAdvice advice;
    PowerAsk ask;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases{
      {"observations, rounded up",
       advice_of(0.3, 12.2),
       {.count = 12.2},
       {"Power: 0.30 (weak power)",
        "Recommendation: Increase the sample size by approximately 13 for adequate power (>= 0.8)."}},
      {"no size reaches the power", advice_of(0.3, nan), {.count = nan}, {"Power: 0.30 (weak power)", kUnreachable}},
      {"an infinite size", advice_of(0.6, INFINITY), {.count = 4}, {"Power: 0.60 (medium power)", kUnreachable}},
      {"less than one more", advice_of(0.3, 0.5), {.count = 0.5}, {"Power: 0.30 (weak power)"}},
      {"less than one more, blank kept",
       advice_of(0.3, 0.5),
       {.count = 0.5, .blank_line = true},
       {"Power: 0.30 (weak power)", ""}},
      {"strong", advice_of(0.9, nan), {.count = 40}, {"Power: 0.90 (strong power)"}},
      {"strong, blank kept",
       advice_of(0.9, nan),
       {.count = 40, .blank_line = true},
       {"Power: 0.90 (strong power)", ""}},
      {"subjects",
       advice_of(0.5, 7.0),
       {.text = "power_rec_subjects", .count = 6},
       {"Power: 0.50 (medium power)",
        "Recommendation: Increase sample size to ~6 subjects for adequate power (>= 0.8)."}},
      {"rows of a regression",
       advice_of(0.5, 30.0),
       {.text = "power_rec_samples_more", .count = 21},
       {"Power: 0.50 (medium power)",
        "Approximately 21 more samples are recommended to reach adequate power (>= 0.8)."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines{"Power Analysis:"};
    put_power_advice(lines, c.advice, c.ask);
    std::vector<std::string> expected{"Power Analysis:"};
    expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    EXPECT_EQ(lines, expected);
    // The report texts take the same recommendation on its own.
    const std::optional<std::string> rec = recommendation_line(c.advice, c.ask);
    EXPECT_EQ(rec.has_value(), c.lines.size() == 2 && !c.lines[1].empty());
    if (rec) {
      EXPECT_EQ(*rec, c.lines[1]);
    }
  }
}

// A power of 0.799 prints "0.80" and is worded from that: strong, with no advice to add
// observations.
TEST(PowerLine, TheClassFollowsThePrintedPower) {
  set_language("en");
  EXPECT_EQ(power_line(0.799), "Power: 0.80 (strong power)");
  EXPECT_EQ(power_line(0.7949), "Power: 0.79 (medium power)");
  // d = 1.1945 with 12 per group: R's power.t.test(n = 12, delta = 1.19452528) gives 0.7985.
  const PowerAdvice a = power_advice(stats::PowerAnalysis::TwoSampleT, 1.19452528, {.nobs = 12, .ratio = 1}, 24);
  EXPECT_NEAR(a.power, 0.7985, 1e-6);
  EXPECT_EQ(a.cls, "strong");
  EXPECT_FALSE(a.looked);
}

}  // namespace
}  // namespace tvx
