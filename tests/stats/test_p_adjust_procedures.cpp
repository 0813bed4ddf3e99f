// The step-up, step-down and closed-test procedures of the correction module, against R's
// p.adjust (Šidák and Holm-Šidák by their formulas evaluated in R), and Hommel's adjusted values
// against their definition by subsets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "../test_data.h"
#include "reference.h"
#include "stats/p_adjust.h"

namespace tvx::stats {
namespace {

using testing::num;
using testing::nums;
using testing::rel_err;

const nlohmann::json& p_adjust_procedures_ref() { return test_data::reference("multiplicity_reference.json"); }

constexpr const char* kMethods[] = {"bonferroni", "holm",   "sidak",  "holm_sidak",
                                    "hochberg",   "hommel", "fdr_bh", "fdr_by"};

// Every method on every family of the reference file: the three of the worked example, ties, one
// p, 0 and 1, 1e-20 and 1e-300, a family size larger than the p-values given, and seeded families
// of 50, 1,000 and 10,000 (uniform, and mixed with many small and many tied p), to 12 digits.
TEST(PAdjustProcedures, MatchRsPAdjustOnEveryFamily) {
  int compared = 0;
  for (const auto& c : p_adjust_procedures_ref()["cases"]) {
    const std::string name = c["name"][0];
    const std::vector<double> p = nums(c["p"]);
    const auto family = static_cast<std::size_t>(num(c["family_size"][0]));
    const std::vector<double> positions = nums(c["positions"]);
    for (const char* key : kMethods) {
      const auto method = p_adjust_method(key);
      ASSERT_TRUE(method) << key;
      const std::vector<double> got = p_adjust(p, *method, family);
      const std::vector<double> want = nums(c["adjusted"][key]);
      ASSERT_EQ(want.size(), positions.size()) << name << " " << key;
      for (std::size_t q = 0; q < positions.size(); ++q) {
        const auto i = static_cast<std::size_t>(positions[q]);
        EXPECT_LT(rel_err(got[i], want[q]), 1e-12) << name << " " << key << " at " << i << ": " << got[i];
        ++compared;
      }
    }
  }
  EXPECT_GT(compared, 30000);
}

TEST(PAdjustProcedures, WorkedExampleOfThree) {
  const std::vector<double> p{0.01, 0.04, 0.03};
  struct Case {
    PAdjustMethod method;
    std::vector<double> want;
  };
  const std::vector<Case> cases{{PAdjustMethod::Hochberg, {0.03, 0.04, 0.04}},
                                {PAdjustMethod::Hommel, {0.03, 0.04, 0.04}},
                                {PAdjustMethod::HolmSidak, {0.029701, 0.0591, 0.0591}},
                                {PAdjustMethod::FdrBy, {0.055, 0.073333, 0.073333}},
                                {PAdjustMethod::None, {0.01, 0.04, 0.03}}};
  for (const auto& c : cases) {
    const auto got = p_adjust(p, c.method);
    for (std::size_t i = 0; i < p.size(); ++i) EXPECT_NEAR(got[i], c.want[i], 5e-7) << static_cast<int>(c.method) << i;
  }
}

TEST(PAdjustProcedures, TinyPKeepTheirDigits) {
  // 1 - (1 - p)^m in plain arithmetic gives 0 here.
  const auto hs = p_adjust(std::vector<double>{1e-20, 0.5, 0.7}, PAdjustMethod::HolmSidak);
  EXPECT_LT(rel_err(hs[0], 3e-20), 1e-12);
  const auto s = p_adjust(std::vector<double>{1e-20, 0.5, 0.7}, PAdjustMethod::Sidak);
  EXPECT_LT(rel_err(s[0], 3e-20), 1e-12);
  const auto h = p_adjust(std::vector<double>{1e-300, 1e-20, 0.01}, PAdjustMethod::Hommel);
  EXPECT_LT(rel_err(h[0], 3e-300), 1e-12);
}

TEST(PAdjustProcedures, UndefinedEntriesLeaveTheFamily) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (auto method : {PAdjustMethod::HolmSidak, PAdjustMethod::Hochberg, PAdjustMethod::Hommel, PAdjustMethod::FdrBy,
                      PAdjustMethod::None}) {
    const auto got = p_adjust(std::vector<double>{0.01, nan, -0.1, 0.04, 1.5, 0.03}, method);
    const auto clean = p_adjust(std::vector<double>{0.01, 0.04, 0.03}, method);
    EXPECT_TRUE(std::isnan(got[1]) && std::isnan(got[2]) && std::isnan(got[4]));
    EXPECT_DOUBLE_EQ(got[0], clean[0]);
    EXPECT_DOUBLE_EQ(got[3], clean[1]);
    EXPECT_DOUBLE_EQ(got[5], clean[2]);
  }
}

// Hommel by its definition: for hypothesis i, the largest Simes p-value min_j k q_(j) / j over
// every subset of size k that holds i, capped at 1.
std::vector<double> hommel_by_subsets(const std::vector<double>& p) {
  const std::size_t m = p.size();
  std::vector<double> out(m, 0.0);
  for (std::uint32_t mask = 1; mask < (1u << m); ++mask) {
    std::vector<double> q;
    for (std::size_t i = 0; i < m; ++i)
      if (mask & (1u << i)) q.push_back(p[i]);
    std::sort(q.begin(), q.end());
    const double k = static_cast<double>(q.size());
    double simes = std::numeric_limits<double>::infinity();
    for (std::size_t j = 0; j < q.size(); ++j) simes = std::min(simes, k * q[j] / static_cast<double>(j + 1));
    for (std::size_t i = 0; i < m; ++i)
      if (mask & (1u << i)) out[i] = std::max(out[i], simes);
  }
  for (double& v : out) v = std::min(1.0, v);
  return out;
}

TEST(PAdjustProcedures, HommelEqualsTheSubsetDefinition) {
  std::mt19937_64 gen(7);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  int families = 0;
  for (std::size_t m = 1; m <= 10; ++m) {
    for (int rep = 0; rep < 40; ++rep) {
      std::vector<double> p(m);
      for (auto& v : p) {
        // Mostly small p, with ties from a coarse grid in every other family.
        v = rep % 2 ? std::round(u(gen) * 20.0) / 20.0 : std::pow(u(gen), 3.0);
      }
      const auto want = hommel_by_subsets(p);
      const auto got = p_adjust(p, PAdjustMethod::Hommel);
      for (std::size_t i = 0; i < m; ++i)
        EXPECT_NEAR(got[i], want[i], 1e-14) << "m " << m << " rep " << rep << " i " << i;
      ++families;
    }
  }
  EXPECT_EQ(families, 400);
}

TEST(PAdjustProcedures, MethodKeysOfTheFivePlusFour) {
  EXPECT_EQ(p_adjust_method("none"), PAdjustMethod::None);
  EXPECT_EQ(p_adjust_method("holm_sidak"), PAdjustMethod::HolmSidak);
  EXPECT_EQ(p_adjust_method("hochberg"), PAdjustMethod::Hochberg);
  EXPECT_EQ(p_adjust_method("hommel"), PAdjustMethod::Hommel);
  EXPECT_EQ(p_adjust_method("fdr_by"), PAdjustMethod::FdrBy);
  EXPECT_FALSE(p_adjust_method("simes-hochberg").has_value());
}

}  // namespace
}  // namespace tvx::stats
