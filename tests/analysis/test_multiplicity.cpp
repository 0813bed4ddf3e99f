// The family-wise correction: the adjustment of a family of p-values, the registry, the methods
// sentence and the candidate rows built from results.
#include <gtest/gtest.h>

#include <spdlog/sinks/ostream_sink.h>
#include <cmath>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/multiplicity.h"
#include "analysis/stat_analysis.h"
#include "core/language.h"
#include "core/log.h"

#include "analysis_test_support.h"

using namespace tvx;
using namespace tvx::analysis_test;
namespace mc = tvx::multiplicity;

namespace {

using SA = StatAnalysis;
using Opt = std::optional<double>;

// No data is attached: the tests below build results by hand instead of running them, and the
// names are what the row keys and labels are made from.
StatvarPtr multiplicity_var(const std::string& name) {
  auto v = std::make_shared<Statvar>();
  v->name = name;
  v->type = "continuous";
  return v;
}

// A stored result of `test` on x and y with the verdict given.
std::shared_ptr<SA> result(std::string_view test, SigP verdict, const std::string& x = "a",
                           const std::string& y = "b") {
  auto r = std::make_shared<SA>(multiplicity_var(x), multiplicity_var(y));
  // A run would fill v1 and v2; here they are copied from the slots, since no test is run.
  r->v1 = r->statvars[0];
  r->v2 = r->statvars[1];
  r->test = std::string(test);
  r->sig_p = std::move(verdict);
  return r;
}

// Without `raw` the verdict carries a Missing raw p. sig(0.03, 0.01) models a test that already
// corrected its own 0.01 to 0.03, the case in which build_rows must choose between the two.
stats::Significance sig(double p, std::optional<double> raw = std::nullopt) {
  return stats::Significance(Value(p), 0.05, std::nullopt, raw ? Value(*raw) : Value(Missing{}));
}

using Multiplicity = English;

// The worked family 0.01, 0.04, 0.03 under every procedure: adjusted values in input order (six
// decimals) and the decisions at 0.05.
TEST_F(Multiplicity, TheThreeValueFamilyUnderEveryProcedure) {
  // The input is deliberately unsorted: the step procedures rank the values first, so a result
  // returned in rank order instead of input order would fail here.
  const std::vector<Opt> p{0.01, 0.04, 0.03};
  struct Case {
    const char* method;
    std::vector<double> adjusted;
    std::vector<bool> rejected;
  };
  // Holm takes 0.01, 0.03, 0.04 times 3, 2, 1, giving 0.03, 0.06, 0.04, and the running maximum
  // lifts the last to 0.06. Hochberg uses the same products but takes the running minimum from the
  // largest p down, so 0.06 drops to 0.04. Šidák gives 1 - 0.96^3 = 0.115264 for 0.04. fdr_by
  // multiplies by the harmonic sum 1 + 1/2 + 1/3 = 11/6 on top of fdr_bh, so 0.04 becomes
  // 0.073333.
  const std::vector<Case> cases{
      {"none", {0.01, 0.04, 0.03}, {true, true, true}},
      {"bonferroni", {0.03, 0.12, 0.09}, {true, false, false}},
      {"holm", {0.03, 0.06, 0.06}, {true, false, false}},
      {"sidak", {0.029701, 0.115264, 0.087327}, {true, false, false}},
      {"holm_sidak", {0.029701, 0.0591, 0.0591}, {true, false, false}},
      {"hochberg", {0.03, 0.04, 0.04}, {true, true, true}},
      {"hommel", {0.03, 0.04, 0.04}, {true, true, true}},
      {"fdr_bh", {0.03, 0.04, 0.04}, {true, true, true}},
      {"fdr_by", {0.055, 0.073333, 0.073333}, {false, false, false}},
  };
  for (const auto& c : cases) {
    const auto out = mc::adjust(p, c.method, 0.05);
    for (std::size_t i = 0; i < p.size(); ++i) {
      // Asserted, not expected: the next two lines dereference both optionals.
      ASSERT_TRUE(out.adjusted[i] && out.rejected[i]) << c.method;
      // The table is rounded to six decimals, so the tolerance is half a unit of the last one;
      // 0.0733333 against 0.073333 differs by about 3.3e-7.
      EXPECT_NEAR(*out.adjusted[i], c.adjusted[i], 5e-7) << c.method << " " << i;
      EXPECT_EQ(*out.rejected[i], c.rejected[i]) << c.method << " " << i;
    }
  }
}

// No correction rejects on p < alpha, a procedure on adjusted p <= alpha.
TEST_F(Multiplicity, TheBoundaryOfTheLevel) {
  // In a family of one the factor is 1, so the adjusted p is 0.05 itself and the decision depends
  // purely on how equality with the level is treated.
  const std::vector<Opt> one{0.05};
  EXPECT_TRUE(*mc::adjust(one, "bonferroni", 0.05).rejected[0]);
  EXPECT_DOUBLE_EQ(*mc::adjust(one, "bonferroni", 0.05).adjusted[0], 0.05);
  EXPECT_TRUE(*mc::adjust(one, "hommel", 0.05).rejected[0]);
  EXPECT_FALSE(*mc::adjust(one, "none", 0.05).rejected[0]);
  // Holm of 0.025 and 0.5: 0.05 exactly, rejected.
  const auto holm = mc::adjust(std::vector<Opt>{0.025, 0.5}, "holm", 0.05);
  EXPECT_DOUBLE_EQ(*holm.adjusted[0], 0.05);
  EXPECT_TRUE(*holm.rejected[0]);
}

// A missing value, a NaN, a negative number and one above 1 must keep their slots in the output,
// so that callers can match results by index, yet must not enlarge the family.
TEST_F(Multiplicity, UnusableEntriesComeBackNoneAndLeaveTheFamily) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Usable values sit at 0, 4 and 6; the other four slots are the unusable ones checked below.
  const std::vector<Opt> p{0.01, std::nullopt, nan, -0.1, 0.04, 1.5, 0.03};
  for (const auto& c : mc::available()) {
    const auto out = mc::adjust(p, c.key);
    const auto clean = mc::adjust(std::vector<Opt>{0.01, 0.04, 0.03}, c.key);
    for (std::size_t i : {1, 2, 3, 5}) {
      EXPECT_FALSE(out.adjusted[i].has_value()) << c.key << i;
      EXPECT_FALSE(out.rejected[i].has_value()) << c.key << i;
    }
    // m is 3: the values equal those of the clean family.
    EXPECT_EQ(out.adjusted[0], clean.adjusted[0]) << c.key;
    // Slot 4 holds 0.04, the second value of the clean family, and slot 6 holds 0.03, the third.
    // Were the unusable entries counted, m would be 7 and Bonferroni would turn 0.01 into 0.07
    // instead of 0.03.
    EXPECT_EQ(out.adjusted[4], clean.adjusted[1]) << c.key;
    EXPECT_EQ(out.adjusted[6], clean.adjusted[2]) << c.key;
  }
  // With no usable p at all, each slot still comes back, empty; an empty input gives an empty
  // output.
  const auto nothing = mc::adjust(std::vector<Opt>{std::nullopt, nan}, "holm");
  EXPECT_FALSE(nothing.adjusted[0] || nothing.adjusted[1] || nothing.rejected[0] || nothing.rejected[1]);
  EXPECT_TRUE(mc::adjust(std::vector<Opt>{}, "holm").adjusted.empty());
}

TEST_F(Multiplicity, TinyPKeepTheirDigits) {
  // Computed literally, 1 - (1 - p)^3 gives 0 here, because 1 - 1e-20 rounds to 1 in a double. The
  // expected value is about 3p.
  const auto s = mc::adjust(std::vector<Opt>{1e-20, 0.5, 0.7}, "sidak");
  // The ratio is compared because an absolute tolerance of 1e-12 would also accept 0.
  EXPECT_NEAR(*s.adjusted[0] / 3e-20, 1.0, 1e-12);
  const auto t = mc::adjust(std::vector<Opt>{1e-300, 0.5, 0.7}, "hommel");
  EXPECT_NEAR(*t.adjusted[0] / 3e-300, 1.0, 1e-12);
}

TEST_F(Multiplicity, AnUnknownMethodFallsBackToHolmWithAWarning) {
  // The capture has to exist before adjust is called, or the warning would be missed.
  LogCapture log;
  const std::vector<Opt> p{0.01, 0.04, 0.03};
  const auto out = mc::adjust(p, "fdr_tsbh");
  const auto holm = mc::adjust(p, "holm");
  EXPECT_EQ(out.adjusted, holm.adjusted);
  EXPECT_EQ(out.rejected, holm.rejected);
  EXPECT_TRUE(log.has("adjust: unknown method 'fdr_tsbh'; falling back to 'holm'"));
}

// The order is part of the contract, so adding or moving a procedure means changing both lists
// here.
TEST_F(Multiplicity, RegistryInOfferOrder) {
  std::vector<std::string> keys, families;
  for (const auto& c : mc::available()) keys.emplace_back(c.key), families.emplace_back(c.family);
  EXPECT_EQ(keys, (std::vector<std::string>{"none", "bonferroni", "holm", "sidak", "holm_sidak", "hochberg", "hommel",
                                            "fdr_bh", "fdr_by"}));
  EXPECT_EQ(families, (std::vector<std::string>{"none", "fwer", "fwer", "fwer", "fwer", "fwer", "fwer", "fdr", "fdr"}));
  EXPECT_EQ(mc::label_of("holm"), "Holm-Bonferroni");
  EXPECT_EQ(mc::label_of("sidak"), "Šidák");
  // For an unregistered key the label is the key itself and the family is FAMILY_NONE; neither
  // lookup throws.
  EXPECT_EQ(mc::label_of("fdr_tsbh"), "fdr_tsbh");
  EXPECT_EQ(mc::family_of("fdr_by"), mc::FAMILY_FDR);
  EXPECT_EQ(mc::family_of("fdr_tsbh"), mc::FAMILY_NONE);
  EXPECT_TRUE(mc::is_eligible(SA::TEST_THEILSEN));
  EXPECT_FALSE(mc::is_eligible(SA::TEST_ANOVA));
  // Names are matched exactly, including case: the registered name is "T-Test".
  EXPECT_FALSE(mc::is_eligible("t-test"));
  EXPECT_EQ(mc::ELIGIBLE_TESTS.size(), 11u);
  EXPECT_EQ(mc::ELIGIBLE_TESTS.front(), SA::TEST_CHISQUARE);
  EXPECT_EQ(mc::ELIGIBLE_TESTS.back(), SA::TEST_THEILSEN);
}

TEST_F(Multiplicity, VerifyRegistryFindsEachKindOfProblem) {
  EXPECT_TRUE(mc::verify_registry().empty());
  // Each argument brings one problem: the family "fwe" is not a known one, "T test" below is not a
  // test name, and "holm" is missing from these two entries. The messages are expected in the
  // order test names, families, default method.
  const std::vector<mc::Correction> broken{{"none", std::nullopt, "none", "No correction"},
                                           {"odd", "odd", "fwe", "Odd"}};
  const std::vector<std::string_view> eligible{SA::TEST_TTEST, "T test"};
  EXPECT_EQ(
      mc::verify_registry(broken, eligible, "holm"),
      (std::vector<std::string>{"unknown test name in ELIGIBLE_TESTS: 'T test'", "odd: unknown error-rate family 'fwe'",
                                "DEFAULT_METHOD 'holm' is not a registered method"}));
}

TEST_F(Multiplicity, DescribeTheFamily) {
  EXPECT_EQ(mc::describe("holm", 3, 0.05),
            "P-values were adjusted for multiple comparisons using the Holm-Bonferroni method across the 3 comparisons "
            "in this family; an adjusted p-value below 0.05 was considered significant.");
  const std::string none =
      "P-values are reported without adjustment for multiple comparisons; a p-value below 0.01 was considered "
      "significant.";
  EXPECT_EQ(mc::describe("none", 3, 0.01), none);
  // An empty family has nothing to adjust, so even "holm" yields the unadjusted sentence.
  EXPECT_EQ(mc::describe("holm", 0, 0.01), none);
  // The level in its plain shortest form, never with an exponent.
  EXPECT_NE(mc::describe("bonferroni", 2, 0.00001).find("below 0.00001 was"), std::string::npos);
  EXPECT_NE(mc::describe("bonferroni", 2, 0.1).find("below 0.1 was"), std::string::npos);
  // In German the method's label stays as it is while the sentence around it is translated.
  set_language("de");
  EXPECT_NE(mc::describe("holm", 3, 0.05).find("Holm-Bonferroni"), std::string::npos);
  EXPECT_EQ(mc::describe("holm", 3, 0.05).find("P-values were"), std::string::npos);
}

TEST_F(Multiplicity, PlainDecimal) {
  EXPECT_EQ(mc::plain_decimal(0.05), "0.05");
  EXPECT_EQ(mc::plain_decimal(0.1), "0.1");
  // Default stream formatting would print this as 1e-05.
  EXPECT_EQ(mc::plain_decimal(1e-5), "0.00001");
  EXPECT_EQ(mc::plain_decimal(0.012345), "0.012345");
}

TEST_F(Multiplicity, RowsOfEligibleResults) {
  const std::vector<std::shared_ptr<SA>> results{
      result(SA::TEST_TTEST, sig(0.01)),
      result(SA::TEST_ANOVA, sig(0.001)),             // its own pairwise stage: no row
      result(SA::TEST_TTEST, sig(0.02)),              // the same test on the same variables
      result(SA::TEST_PEARSONCORRELATION, true),      // stored before verdicts carried p
      result(SA::TEST_PAIREDTTEST, sig(0.03, 0.01)),  // its own Bonferroni option (m = 3)
      result(SA::TEST_SPEARMANCORRELATION, SigP{}),
      nullptr,
      result(SA::TEST_CHISQUARE, sig(0.2), "[exit] | #0", "b")};
  const auto rows = mc::build_rows(results, "Quick Statistics");
  // Eight results give six rows: the ANOVA and the null pointer are dropped. From there on the
  // indices shift, so rows[2] comes from results[3] and rows[5] from results[7].
  ASSERT_EQ(rows.size(), 6u);
  // A key is source, test and variables joined by "|", then "#" and a counter that tells repeats
  // of the same test on the same variables apart.
  EXPECT_EQ(rows[0].key, "Quick Statistics|T-Test|a and b#0");
  EXPECT_EQ(rows[1].key, "Quick Statistics|T-Test|a and b#1");
  EXPECT_EQ(rows[0].stat, results[0]);
  EXPECT_EQ(rows[1].p, 0.02);
  EXPECT_TRUE(rows[0].selectable());

  // A bare true says significant or not but holds no p, so the row is kept with a reason instead
  // of being dropped.
  EXPECT_EQ(rows[2].reason, std::string(mc::REASON_NO_P));
  EXPECT_FALSE(rows[2].p.has_value());
  EXPECT_FALSE(rows[2].selectable());
  EXPECT_EQ(rows[2].reason_text(), "no stored p-value — re-run this test to include it");

  // The raw p, never the test's own corrected one, so a Bonferroni option does not count twice.
  EXPECT_EQ(rows[3].p, 0.01);
  EXPECT_TRUE(rows[3].was_corrected);
  EXPECT_FALSE(rows[0].was_corrected);

  // The Spearman result with a default-constructed verdict: it has a row too, but cannot be
  // ticked.
  EXPECT_FALSE(rows[4].selectable());
  // Separators inside a variable name are copied unescaped, so a key must not be split on "|" or
  // "#" to recover its parts.
  EXPECT_EQ(rows[5].key, "Quick Statistics|Chi-Squared Test|[exit] | #0 and b#0");
  EXPECT_EQ(rows[5].variables, "[exit] | #0 and b");
  for (const auto& r : rows) {
    EXPECT_EQ(r.source, "Quick Statistics");
    EXPECT_FALSE(r.selected || r.adjusted || r.rejected);
  }
  EXPECT_TRUE(mc::build_rows(nullptr, "x").empty());
}

TEST_F(Multiplicity, ApplyCorrectsOnlyTheTickedFamilyAndClearsTheRest) {
  const std::vector<std::shared_ptr<SA>> results{result(SA::TEST_TTEST, sig(0.01)), result(SA::TEST_TTEST, sig(0.04)),
                                                 result(SA::TEST_TTEST, sig(0.03)), result(SA::TEST_TTEST, true),
                                                 result(SA::TEST_TTEST, sig(0.5))};
  auto rows = mc::build_rows(results, "Q");
  for (std::size_t i : {0, 1, 2, 3}) rows[i].selected = true;  // row 3 cannot be ticked: not counted
  rows[4].adjusted = 0.9;                                      // stale from an earlier family
  rows[4].rejected = false;
  // The return value is the size of the corrected family. The adjusted values show the same m:
  // 0.01 times 3 is 0.03, whereas counting row 3 or row 4 as well would give 0.04.
  EXPECT_EQ(mc::apply_to_rows(rows, "holm", 0.05), 3u);
  EXPECT_DOUBLE_EQ(*rows[0].adjusted, 0.03);
  EXPECT_DOUBLE_EQ(*rows[1].adjusted, 0.06);
  EXPECT_DOUBLE_EQ(*rows[2].adjusted, 0.06);
  EXPECT_EQ(rows[0].rejected, true);
  EXPECT_EQ(rows[1].rejected, false);
  EXPECT_FALSE(rows[3].adjusted || rows[3].rejected);
  EXPECT_FALSE(rows[4].adjusted || rows[4].rejected);

  // With nothing ticked the call still has work to do: the values left by the previous call must
  // go, or the rows would show a correction of a family that no longer exists.
  for (auto& r : rows) r.selected = false;
  EXPECT_EQ(mc::apply_to_rows(rows, "holm", 0.05), 0u);
  for (const auto& r : rows) EXPECT_FALSE(r.adjusted || r.rejected);
  // The results themselves are never changed.
  EXPECT_DOUBLE_EQ(*std::get<stats::Significance>(results[1]->sig_p).p(), 0.04);
}

}  // namespace
