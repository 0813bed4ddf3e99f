/*
 * Checks analysis of variance, Levene, rank tests, Dunn's comparisons and p-value adjustment
 * against stored reference results and small tables worked by hand. The reference tests walk the
 * entries of a JSON file, load the data set an entry names, shape it into groups or a
 * subject-by-condition table, and compare by relative error, with whole-number degrees of freedom
 * compared exactly. The NIST test reads its own certified file and scores by digits instead. The
 * remaining tests pass literal data to fix where a result is NaN, infinite or exactly 0.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "../test_data.h"
#include "core/fileloader.h"
#include "core/nan.h"
#include "reference.h"
#include "stats/k_group_tests.h"
#include "stats/p_adjust.h"

namespace tvx::stats {
namespace {

using testing::num;
using testing::rel_err;
using tvx::NaN;

// Has to return a reference: loops such as the one over ref()["anova"] iterate inside the result,
// and before C++23 a temporary would be gone by the first pass.
const nlohmann::json& ref() { return test_data::reference("k_group_reference.json"); }

using test_data::grouped_values;

// Drops the labels and keeps the map's text order, in which "10" comes before "2". That suits
// ANOVA and Levene, whose results do not depend on group order; Dunn's pairs do, so that test
// orders its groups itself.
Samples as_samples(const std::map<std::string, std::vector<double>>& m) {
  Samples s;
  for (const auto& [k, v] : m) s.push_back(v);
  return s;
}

std::string dataset(const std::string& name) { return std::string(TVX_TEST_DATA_DIR) + "/datasets/" + name + ".csv"; }

// Log relative error, capped at 15 for an exact match.
double k_lre(double got, double certified) {
  if (got == certified) return 15.0;
  // A relative error of 1e-9 scores 9, roughly the count of correct digits. A certified 0 needs an
  // exact match, since any other finite result divides by zero and scores minus infinity.
  return std::min(15.0, -std::log10(std::fabs(got - certified) / std::fabs(certified)));
}

TEST(OneWayAnova, NistCertifiedValues) {
  std::ifstream in(std::string(TVX_TEST_DATA_DIR) + "/nist/certified.json");
  const auto cert = nlohmann::json::parse(in);
  for (const auto& [name, c] : cert.items()) {
    const auto groups =
        as_samples(grouped_values(std::string(TVX_TEST_DATA_DIR) + "/nist/" + name + ".csv", "Response", "Treatment"));
    const OneWayAnova a = one_way_anova(groups);
    const std::string difficulty = c["difficulty"];
    // The values in these three sets share a large constant part, which leaves few digits of a
    // double for the variation, so they need only 3.5 digits whatever their stated difficulty.
    const bool hardest = name == "SmLs07" || name == "SmLs08" || name == "SmLs09";
    const double need = hardest ? 3.5 : (difficulty == "lower" ? 12.0 : 9.0);
    // Certified sums and ratios are stored as JSON strings and converted here; the degrees of
    // freedom are JSON numbers and are read directly.
    auto cv = [](const nlohmann::json& v) { return std::stod(v.get<std::string>()); };
    const std::vector<std::pair<const char*, std::pair<double, double>>> checks{
        {"between SS", {a.ss_between, cv(c["between"]["ss"])}},
        {"between MS", {a.ms_between, cv(c["between"]["ms"])}},
        {"F", {a.f, cv(c["between"]["f"])}},
        {"within SS", {a.ss_within, cv(c["within"]["ss"])}},
        {"within MS", {a.ms_within, cv(c["within"]["ms"])}},
        {"R squared", {a.r_squared, cv(c["r_squared"])}},
        {"residual SD", {a.residual_sd, cv(c["residual_sd"])}}};
    EXPECT_EQ(a.df_between, c["between"]["df"].get<double>()) << name;
    EXPECT_EQ(a.df_within, c["within"]["df"].get<double>()) << name;
    for (const auto& [what, v] : checks) {
      const double l = k_lre(v.first, v.second);
      EXPECT_GE(l, need) << name << " " << what << ": " << v.first << " vs " << v.second;
      // Printed on a pass too, so the log shows how far each value is above its limit.
      std::printf("[LRE] %s %s %.2f\n", name.c_str(), what, l);
    }
  }
}

TEST(OneWayAnova, AgreesWithRAndLevene) {
  for (const auto& e : ref()["anova"]) {
    const std::string ds = e["dataset"];
    const auto groups = as_samples(grouped_values(dataset(ds), e["response"], e["group"]));
    const OneWayAnova a = one_way_anova(groups);
    EXPECT_LT(rel_err(a.ss_between, num(e["ss_between"])), 1e-10) << ds;
    EXPECT_LT(rel_err(a.ss_within, num(e["ss_within"])), 1e-10) << ds;
    EXPECT_LT(rel_err(a.f, num(e["F"])), 1e-10) << ds;
    // The bound is wider than for F because a small relative error in F grows on the way to a p
    // far in the tail.
    EXPECT_LT(rel_err(a.p, num(e["p"])), 1e-8) << ds;
    EXPECT_EQ(a.df_between, num(e["df_between"]));
    EXPECT_EQ(a.df_within, num(e["df_within"]));
    const FTestResult lev = levene_median(groups);
    EXPECT_LT(rel_err(lev.statistic, num(e["levene_F"])), 1e-10) << ds;
    EXPECT_LT(rel_err(lev.p, num(e["levene_p"])), 1e-8) << ds;
  }
}

TEST(OneWayAnova, UndefinedAndDegenerateData) {
  // No variation at all: F is 0/0.
  const OneWayAnova flat = one_way_anova({{2, 2, 2}, {2, 2}});
  EXPECT_TRUE(std::isnan(flat.f));
  EXPECT_TRUE(std::isnan(flat.p));
  // Groups constant within but different between: the difference is certain.
  const OneWayAnova sep = one_way_anova({{1, 1, 1}, {3, 3}});
  EXPECT_TRUE(std::isinf(sep.f));
  EXPECT_EQ(sep.p, 0.0);
  // The grand mean is 9/5 = 1.8, so the sum is 3 * 0.8^2 + 2 * 1.2^2 = 1.92 + 2.88 = 4.8.
  EXPECT_DOUBLE_EQ(sep.ss_between, 4.8);
  // One group, or no residual degree of freedom.
  EXPECT_TRUE(std::isnan(one_way_anova({{1, 2, 3}}).p));
  // Two values less two groups leave 0 degrees of freedom within, so there is no error mean square
  // to divide by.
  EXPECT_TRUE(std::isnan(one_way_anova({{1}, {2}}).p));
  EXPECT_TRUE(std::isnan(one_way_anova({}).p));
}

TEST(Levene, BoundaryOfEqualVariances) {
  EXPECT_TRUE(variances_equal(0.05));
  EXPECT_TRUE(variances_equal(0.5));
  // The largest double below 0.05 must already fail, which fixes the limit itself as belonging to
  // the equal side.
  EXPECT_FALSE(variances_equal(std::nextafter(0.05, 0.0)));
  // An undefined p must not pass as equal; a check written as "not below 0.05" would let NaN
  // through.
  EXPECT_FALSE(variances_equal(NaN));
  // Every group constant: no spread of deviations, so no p and no claim of equality.
  EXPECT_FALSE(variances_equal(levene_median({{1, 1}, {2, 2}}).p));
}

TEST(KruskalWallis, AgreesWithRAndDunnByHand) {
  for (const auto& e : ref()["kruskal"]) {
    const std::string ds = e["dataset"];
    // Groups in ascending order of their values (numbers numerically), as R's listing.
    const auto by_text = grouped_values(dataset(ds), e["response"], e["group"]);
    Samples groups;
    std::vector<std::string> order;
    // Dunn's z changes sign when two groups swap places and the reference lists its pairs by
    // position, so the groups follow the reference's order, not the map's.
    for (const auto& g : e["groups"]) order.push_back(g["group"]);
    for (const auto& l : order) groups.push_back(by_text.at(l));
    const ChiSquareTest kw = kruskal_wallis(groups);
    EXPECT_LT(rel_err(kw.statistic, num(e["H"])), 1e-10) << ds;
    EXPECT_LT(rel_err(kw.p, num(e["p"])), 1e-8) << ds;
    EXPECT_EQ(kw.df, num(e["df"]));
    const DunnTest d = dunn_test(groups);
    // Runs along the reference's flat pair list in step with the upper triangle: with three
    // groups, (0,1), (0,2) and (1,2) are entries 0, 1 and 2.
    std::size_t at = 0;
    for (std::size_t i = 0; i < groups.size(); ++i)
      for (std::size_t j = i + 1; j < groups.size(); ++j, ++at) {
        const auto& pr = e["pairs"][at];
        EXPECT_LT(rel_err(d.z[i][j], num(pr["z"])), 1e-10) << ds << " " << pr["group1"];
        EXPECT_DOUBLE_EQ(d.z[j][i], -d.z[i][j]);
        EXPECT_LT(rel_err(d.p[i][j], num(pr["p"])), 1e-8) << ds;
        EXPECT_LT(rel_err(d.p_adjusted[i][j], num(pr["p_adjusted"])), 1e-8) << ds;
      }
  }
}

// All five values get rank 3, so the rank sums show no difference and the tie correction, 1 - (5^3
// - 5) / (5^3 - 5), is 0 as well: H is 0/0.
TEST(KruskalWallis, AllTiedHasNoStatistic) {
  const ChiSquareTest kw = kruskal_wallis({{5, 5, 5}, {5, 5}});
  EXPECT_TRUE(std::isnan(kw.statistic));
  EXPECT_TRUE(std::isnan(kw.p));
  EXPECT_TRUE(std::isnan(kruskal_wallis({{1, 2}}).p));
}

// Turns a long table into one row per subject, with the conditions as columns in text order. A
// repeated subject and condition keeps its last value. The file needs a row for each combination,
// with a missing value arriving as NaN, because only NaN marks a subject as incomplete.
std::vector<std::vector<double>> wide(const std::string& file) {
  const Table t = load_csv(std::string(TVX_TEST_DATA_DIR) + "/stats/" + file);
  std::map<std::string, std::map<std::string, double>> cells;
  for (std::size_t i = 0; i < t.rows(); ++i)
    cells[value_to_text(t.find("Subject")->value(i))][value_to_text(t.find("Condition")->value(i))] =
        t.find("Value")->as_double(i);
  std::vector<std::vector<double>> out;
  for (const auto& [s, row] : cells) {
    std::vector<double> r;
    bool complete = true;
    for (const auto& [c, v] : row) {
      r.push_back(v);
      complete = complete && !std::isnan(v);
    }
    // One NaN drops the whole subject, since these tests compare conditions within a subject and
    // need rows of equal length.
    if (complete) out.push_back(r);
  }
  return out;
}

TEST(RepeatedAnova, AgreesWithAovErrorStrata) {
  // A reference entry whose name is not listed here makes files.at throw, so a new entry needs its
  // file added.
  const std::map<std::string, std::string> files{{"rounding", "k_group_rounding.csv"}, {"weak", "k_group_weak.csv"}};
  for (const auto& e : ref()["repeated"]) {
    const std::string name = e["name"];
    const RepeatedAnova r = repeated_measures_anova(wide(files.at(name)));
    // Also confirms that the table holds as many complete subjects as the reference used.
    EXPECT_EQ(r.subjects, e["subjects"].get<std::size_t>());
    EXPECT_LT(rel_err(r.f, num(e["F"])), 1e-9) << name;
    EXPECT_LT(rel_err(r.p, num(e["p"])), 1e-8) << name;
    EXPECT_LT(rel_err(r.ss_condition, num(e["ss_condition"])), 1e-9) << name;
    EXPECT_LT(rel_err(r.ss_error, num(e["ss_error"])), 1e-9) << name;
    EXPECT_LT(rel_err(r.ss_subject, num(e["ss_subject"])), 1e-9) << name;
    EXPECT_EQ(r.df_num, num(e["df_num"]));
    EXPECT_EQ(r.df_den, num(e["df_den"]));
  }
}

TEST(RepeatedAnova, DegenerateTables) {
  EXPECT_TRUE(std::isnan(repeated_measures_anova({{1, 2, 3}}).p));  // one subject
  EXPECT_TRUE(std::isnan(repeated_measures_anova({}).p));
  // Perfectly additive data: no residual, a certain condition effect.
  const RepeatedAnova add = repeated_measures_anova({{1, 2, 3}, {11, 12, 13}});
  // Both subjects step by 1 between conditions, so the error sum is 0, while condition means 6, 7
  // and 8 give a condition sum of 2 * (1 + 0 + 1) = 4.
  EXPECT_TRUE(std::isinf(add.f));
  EXPECT_EQ(add.p, 0.0);
  EXPECT_TRUE(std::isnan(repeated_measures_anova({{4, 4}, {4, 4}}).f));
}

TEST(Friedman, AgreesWithFriedmanTest) {
  const std::map<std::string, std::string> files{
      {"rounding", "k_group_rounding.csv"}, {"weak", "k_group_weak.csv"}, {"same_pair", "k_group_same_pair.csv"}};
  for (const auto& e : ref()["friedman"]) {
    const std::string name = e["name"];
    // Column order does not change the statistic.
    const ChiSquareTest f = friedman(wide(files.at(name)));
    EXPECT_LT(rel_err(f.statistic, num(e["statistic"])), 1e-10) << name;
    EXPECT_LT(rel_err(f.p, num(e["p"])), 1e-8) << name;
    EXPECT_EQ(f.df, num(e["df"]));
  }
}

TEST(Friedman, TwoConditionsAndTies) {
  // k = 2 is the sign test's chi-squared form: 5 of 5 subjects higher in B gives 5.
  const ChiSquareTest two = friedman({{1, 2}, {3, 4}, {5, 6}, {7, 9}, {2, 3}});
  // The rank sums are 5 and 10, so 12 / (5 * 2 * 3) * (25 + 100) - 3 * 5 * 3 = 50 - 45 = 5.
  EXPECT_DOUBLE_EQ(two.statistic, 5.0);
  EXPECT_EQ(two.df, 1.0);
  // Each subject ties its two conditions at rank 1.5, which leaves no rank variation to divide by.
  EXPECT_TRUE(std::isnan(friedman({{1, 1}, {2, 2}}).statistic));
  EXPECT_TRUE(std::isnan(friedman({{1}, {2}}).p));
}

TEST(PAdjust, MatchesRsPAdjust) {
  const auto& e = ref()["p_adjust"];
  std::vector<double> p;
  for (const auto& x : e["p"]) p.push_back(num(x));
  const std::vector<std::pair<const char*, std::vector<double>>> cases{
      {"holm", p_adjust(p, PAdjustMethod::Holm)},
      {"bonferroni", p_adjust(p, PAdjustMethod::Bonferroni)},
      {"sidak", p_adjust(p, PAdjustMethod::Sidak)},
      {"holm_n10", p_adjust(p, PAdjustMethod::Holm, 10)}};
  for (const auto& [key, got] : cases) {
    // Stops the test before the loop could index past the end of a short result.
    ASSERT_EQ(got.size(), p.size());
    for (std::size_t i = 0; i < p.size(); ++i) {
      const double want = num(e[key][i]);
      // NaN compares false with everything, so an expected NaN needs its own check.
      if (std::isnan(want)) EXPECT_TRUE(std::isnan(got[i])) << key << " " << i;
      else EXPECT_LT(rel_err(got[i], want), 1e-12) << key << " " << i;
    }
  }
}

TEST(PAdjust, EdgeCases) {
  EXPECT_TRUE(p_adjust(std::vector<double>{}, PAdjustMethod::Holm).empty());
  const auto all_nan = p_adjust(std::vector<double>{NaN, NaN}, PAdjustMethod::Bonferroni);
  EXPECT_TRUE(std::isnan(all_nan[0]) && std::isnan(all_nan[1]));
  // Out-of-range entries are not p-values and do not count in m.
  const auto odd = p_adjust(std::vector<double>{0.01, 1.5, 0.02}, PAdjustMethod::Bonferroni);
  // Two valid entries make m = 2, so 0.01 becomes 0.02; counting the 1.5 would give 0.03.
  EXPECT_DOUBLE_EQ(odd[0], 0.02);
  EXPECT_TRUE(std::isnan(odd[1]));
  EXPECT_DOUBLE_EQ(odd[2], 0.04);
  // Sidak keeps its digits for tiny p, where 1 - (1 - p)^m computed plainly gives 0 or noise.
  const auto tiny = p_adjust(std::vector<double>{1e-18, 0.5}, PAdjustMethod::Sidak);
  EXPECT_LT(rel_err(tiny[0], 2e-18), 1e-12);
  EXPECT_DOUBLE_EQ(tiny[1], 0.75);
  EXPECT_EQ(p_adjust_method("holm"), PAdjustMethod::Holm);
  EXPECT_EQ(p_adjust_method("sidak"), PAdjustMethod::Sidak);
  // An unknown name gives an empty optional, not a default method.
  EXPECT_FALSE(p_adjust_method("fdr").has_value());
}

}  // namespace
}  // namespace tvx::stats
