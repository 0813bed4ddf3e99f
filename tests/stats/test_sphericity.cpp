// Mauchly's test and the Greenhouse-Geisser and Huynh-Feldt corrections against R
// (tools/r-reference/sphericity.R: summary(car::Anova(lm(Y ~ 1), idata, idesign = ~cond, type = 3),
// multivariate = FALSE), checked there against afex::aov_ez), and the repeated-measures study that
// follows the corrected test when Mauchly's test rejects sphericity.
#include "stats/sphericity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "../test_data.h"
#include "reference.h"
#include "stats/anova_studies.h"

namespace tvx::stats {
namespace {

using testing::num;
using testing::rel_err;

const nlohmann::json& sphericity_reference() { return test_data::reference("sphericity_reference.json"); }

std::vector<std::vector<double>> wide_of(const nlohmann::json& c) {
  return c["data"].get<std::vector<std::vector<double>>>();
}

void expect_correction(const SphericityCorrection& got, const nlohmann::json& c, const std::string& prefix,
                       const std::string& where) {
  const std::string epsilon = prefix == "hf" ? "hf_epsilon" : "gg_epsilon";
  EXPECT_LT(rel_err(got.epsilon, num(c[epsilon])), 1e-10) << where << " " << prefix;
  EXPECT_LT(rel_err(got.df_num, num(c[prefix + "_df_num"])), 1e-10) << where << " " << prefix;
  EXPECT_LT(rel_err(got.df_den, num(c[prefix + "_df_den"])), 1e-10) << where << " " << prefix;
  EXPECT_LT(rel_err(got.p, num(c[prefix + "_p"])), 1e-8) << where << " " << prefix;
}

TEST(Sphericity, AgreesWithCarOnEveryDesign) {
  const auto& cases = sphericity_reference()["cases"];
  ASSERT_EQ(cases.size(), 5u);
  for (const auto& c : cases) {
    const std::string where = c["name"].get<std::string>();
    const auto table = wide_of(c);
    const RepeatedAnova rm = repeated_measures_anova(table);
    EXPECT_LT(rel_err(rm.f, num(c["F"])), 1e-10) << where;
    const Sphericity s = sphericity(table, rm);
    if (!c["testable"].get<bool>()) {
      EXPECT_EQ(s.check, Sphericity::Check::too_few_subjects) << where;
      EXPECT_TRUE(std::isnan(s.mauchly_p)) << where;
      EXPECT_FALSE(s.rejected(0.05)) << where;
      continue;
    }
    ASSERT_EQ(s.check, Sphericity::Check::tested) << where;
    EXPECT_LT(rel_err(s.mauchly_w, num(c["mauchly_w"])), 1e-10) << where;
    EXPECT_LT(rel_err(s.mauchly_p, num(c["mauchly_p"])), 1e-8) << where;
    EXPECT_LT(rel_err(s.huynh_feldt_estimate, num(c["hf_estimate"])), 1e-10) << where;
    expect_correction(s.greenhouse_geisser, c, "gg", where);
    expect_correction(s.huynh_feldt, c, "hf", where);
    EXPECT_EQ(s.rejected(num(c["alpha"])), c["corrected"].get<bool>()) << where;
  }
}

// The verdict and the pairs follow the test that stands: on "crossing" the F test's p is below
// 0.05 and the corrected one above, so nothing is significant and no pair is compared.
TEST(Sphericity, TheStudyFollowsTheCorrectedTestWhereMauchlyRejects) {
  for (const auto& c : sphericity_reference()["cases"]) {
    const std::string where = c["name"].get<std::string>();
    const RepeatedAnovaStudy s = repeated_anova_study(wide_of(c), 0.05);
    const bool corrected = c["corrected"].get<bool>();
    EXPECT_EQ(s.corrected, corrected) << where;
    const double standing = num(c[corrected ? "gg_p" : "p"]);
    EXPECT_LT(rel_err(s.p, standing), 1e-8) << where;
    EXPECT_EQ(s.pairs.empty(), !(standing < 0.05)) << where;
  }
  const auto& crossing = sphericity_reference()["cases"][1];
  ASSERT_EQ(crossing["name"], "crossing");
  ASSERT_LT(num(crossing["p"]), 0.05);
  ASSERT_GT(num(crossing["gg_p"]), 0.05);
}

TEST(Sphericity, TwoConditionsNeedNoTest) {
  const std::vector<std::vector<double>> two{{1, 3}, {2, 5}, {4, 4}, {3, 7}};
  const Sphericity s = sphericity(two, repeated_measures_anova(two));
  EXPECT_EQ(s.check, Sphericity::Check::not_needed);
  const RepeatedAnovaStudy study = repeated_anova_study(two, 0.05);
  EXPECT_FALSE(study.corrected);
  EXPECT_EQ(study.p, study.anova.p);
}

// W and both epsilons do not depend on the order of the conditions or on the unit of the data
// (a contrast basis that is not orthonormal, or a rank bound in the data's unit, would change
// them), and a condition that follows exactly from the others leaves nothing to test.
TEST(Sphericity, InvariantToOrderAndUnitAndUntestableWhenSingular) {
  const auto& c = sphericity_reference()["cases"][0];
  ASSERT_EQ(c["name"], "obrien_kaiser_pre");
  const auto table = wide_of(c);
  for (const double scale : {1e-9, 1.0, 1e9}) {
    auto t = table;
    for (auto& row : t) {
      std::reverse(row.begin(), row.end());
      std::rotate(row.begin(), row.begin() + 2, row.end());
      for (double& x : row) x = x * scale + 1000.0 * scale;
    }
    const Sphericity s = sphericity(t, repeated_measures_anova(t));
    ASSERT_EQ(s.check, Sphericity::Check::tested) << scale;
    EXPECT_LT(rel_err(s.mauchly_w, num(c["mauchly_w"])), 1e-8) << scale;
    EXPECT_LT(rel_err(s.greenhouse_geisser.epsilon, num(c["gg_epsilon"])), 1e-8) << scale;
    EXPECT_LT(rel_err(s.huynh_feldt.epsilon, num(c["hf_epsilon"])), 1e-8) << scale;
  }
  auto dependent = table;
  for (auto& row : dependent) row[4] = row[0] + 2.0;  // pre.5 is pre.1 shifted
  EXPECT_EQ(sphericity(dependent, repeated_measures_anova(dependent)).check, Sphericity::Check::dependent);
  // Perfectly additive data: no error at all, nothing to estimate.
  const std::vector<std::vector<double>> additive{{1, 2, 4}, {11, 12, 14}, {5, 6, 8}, {2, 3, 5}};
  EXPECT_EQ(sphericity(additive, repeated_measures_anova(additive)).check, Sphericity::Check::subjects_alike);
}

}  // namespace
}  // namespace tvx::stats
