#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "../test_data.h"
#include "core/nan.h"
#include "reference.h"
#include "stats/p_adjust.h"

namespace tvx::stats {
namespace {

using testing::num;
using testing::rel_err;
using tvx::NaN;

const nlohmann::json& p_adjust_ref() { return test_data::reference("p_adjust_reference.json"); }

std::vector<double> values(const nlohmann::json& a) {
  std::vector<double> out;
  if (!a.is_array()) return {num(a)};  // R unboxes a vector of one
  for (const auto& x : a) out.push_back(num(x));
  return out;
}

// Every method on every case of the reference file: R's p.adjust (Sidak by its formula), with
// undefined and out-of-range entries left out of the family, also over a family of ten.
TEST(PAdjust, MatchesRsPAdjustOnEveryCase) {
  struct Method {
    const char* key;
    PAdjustMethod method;
    std::optional<std::size_t> family;
  };
  const std::vector<Method> methods{{"bonferroni", PAdjustMethod::Bonferroni, {}},
                                    {"holm", PAdjustMethod::Holm, {}},
                                    {"fdr_bh", PAdjustMethod::FdrBh, {}},
                                    {"sidak", PAdjustMethod::Sidak, {}},
                                    {"bonferroni_n10", PAdjustMethod::Bonferroni, 10},
                                    {"holm_n10", PAdjustMethod::Holm, 10},
                                    {"fdr_bh_n10", PAdjustMethod::FdrBh, 10},
                                    {"sidak_n10", PAdjustMethod::Sidak, 10}};
  for (const auto& c : p_adjust_ref()["cases"]) {
    const std::string name = c["name"];
    const std::vector<double> p = values(c["p"]);
    for (const auto& m : methods) {
      const std::vector<double> want = values(c[m.key]);
      const std::vector<double> got = p_adjust(p, m.method, m.family);
      ASSERT_EQ(got.size(), p.size()) << name << " " << m.key;
      for (std::size_t i = 0; i < p.size(); ++i) {
        if (std::isnan(want[i])) EXPECT_TRUE(std::isnan(got[i])) << name << " " << m.key << " " << i;
        else EXPECT_LT(rel_err(got[i], want[i], 1e-300), 1e-12) << name << " " << m.key << " " << i;
      }
    }
  }
}

TEST(PAdjust, EqualPGetEqualValuesInInputOrder) {
  const std::vector<double> p{0.5, 0.001, 0.5, 0.03, 0.5};
  for (auto method : {PAdjustMethod::Holm, PAdjustMethod::FdrBh, PAdjustMethod::Bonferroni, PAdjustMethod::Sidak}) {
    const auto adj = p_adjust(p, method);
    EXPECT_EQ(adj[0], adj[2]);
    EXPECT_EQ(adj[0], adj[4]);
    EXPECT_LT(adj[1], adj[3]);  // the order of the input, not of the sorted p
  }
  // Benjamini-Hochberg of three at 0.01, 0.04, 0.03: 0.03, 0.04, 0.04.
  const auto bh = p_adjust(std::vector<double>{0.01, 0.04, 0.03}, PAdjustMethod::FdrBh);
  EXPECT_DOUBLE_EQ(bh[0], 0.03);
  EXPECT_DOUBLE_EQ(bh[1], 0.04);
  EXPECT_DOUBLE_EQ(bh[2], 0.04);
}

TEST(PAdjust, UndefinedEntriesStayUndefinedAndLeaveTheFamily) {
  EXPECT_TRUE(p_adjust(std::vector<double>{}, PAdjustMethod::Holm).empty());
  const auto all_nan = p_adjust(std::vector<double>{NaN, NaN}, PAdjustMethod::FdrBh);
  EXPECT_TRUE(std::isnan(all_nan[0]) && std::isnan(all_nan[1]));
  const auto odd = p_adjust(std::vector<double>{0.01, 1.5, NaN, -0.1, 0.02}, PAdjustMethod::Bonferroni);
  EXPECT_DOUBLE_EQ(odd[0], 0.02);
  EXPECT_TRUE(std::isnan(odd[1]) && std::isnan(odd[2]) && std::isnan(odd[3]));
  EXPECT_DOUBLE_EQ(odd[4], 0.04);
  // A family size below the number of usable entries cannot shrink the family.
  const auto small_family = p_adjust(std::vector<double>{0.01, 0.02, 0.03}, PAdjustMethod::Bonferroni, 1);
  EXPECT_DOUBLE_EQ(small_family[0], 0.03);
}

TEST(PAdjust, SidakKeepsTheDigitsOfTinyP) {
  // 1 - (1 - p)^m computed plainly gives 0 or noise here.
  const auto tiny = p_adjust(std::vector<double>{1e-18, 0.5}, PAdjustMethod::Sidak);
  EXPECT_LT(rel_err(tiny[0], 2e-18), 1e-12);
  EXPECT_DOUBLE_EQ(tiny[1], 0.75);
  // Over a family of three (Tamhane's correction of three groups' pairs) for a single p.
  const auto one = p_adjust(std::vector<double>{1e-15}, PAdjustMethod::Sidak, 3);
  EXPECT_LT(rel_err(one[0], 3e-15), 1e-12);
}

TEST(PAdjust, MethodKeys) {
  EXPECT_EQ(p_adjust_method("bonferroni"), PAdjustMethod::Bonferroni);
  EXPECT_EQ(p_adjust_method("holm"), PAdjustMethod::Holm);
  EXPECT_EQ(p_adjust_method("sidak"), PAdjustMethod::Sidak);
  EXPECT_EQ(p_adjust_method("fdr_bh"), PAdjustMethod::FdrBh);
  EXPECT_FALSE(p_adjust_method("fdr").has_value());
  EXPECT_FALSE(p_adjust_method("").has_value());
}

}  // namespace
}  // namespace tvx::stats
