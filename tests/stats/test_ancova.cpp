// The analysis of covariance against R (tools/r-reference/factorial.R, written to
// tests/data/stats/factorial_reference.json; each case names its R calls: car::Anova type II of
// lm(y ~ G + X), the G:X term of lm(y ~ G * X), emmeans at the covariate's mean and pairwise
// contrasts with Bonferroni adjustment).
#include "stats/ancova.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "reference.h"

namespace tvx::stats {
namespace {

using testing::nums;

// The reference returned here must outlive the call, because the test loops over it and asks for
// its size separately.
const nlohmann::json& cases() { return test_data::reference("factorial_reference.json").at("ancova"); }

// A design with a single contrast has a bare text here instead of an array, as R unboxes a vector
// of length 1. Wrapping it in a list lets the caller index both forms alike.
std::vector<std::string> strings(const nlohmann::json& v) {
  if (!v.is_array()) return {v.get<std::string>()};
  return v.get<std::vector<std::string>>();
}

// Parallel lists: index i is the same row in all three, so they have to grow together.
struct Data {
  std::vector<std::string> groups;
  std::vector<double> y, cov;
};

// The rows of the data set where the group, outcome and covariate all hold a value.
Data data_of(const nlohmann::json& c) {
  const std::string ds = c["dataset"];
  const Column& g = test_data::col(ds, c["group"]);
  const Column& y = test_data::col(ds, c["dv"]);
  const Column& x = test_data::col(ds, c["cov"]);
  Data d;
  for (std::size_t i = 0; i < g.size(); ++i) {
    // The check comes before the first push, so a row missing any one of the three values is
    // dropped whole and the lists stay in step.
    if (g.is_na(i) || y.is_na(i) || x.is_na(i)) continue;
    d.groups.push_back(value_to_text(g.value(i)));
    d.y.push_back(y.as_double(i));
    d.cov.push_back(x.as_double(i));
  }
  return d;
}

// The floor of 1e-12 keeps a reference of 0 usable: a result of 1e-23 gives 1e-23 / 1e-12 = 1e-11,
// which passes a tolerance of 1e-10. A NaN result against a finite reference fails, since no
// comparison with NaN holds.
void expect_close(double got, double want, double tol, const std::string& what) {
  EXPECT_LE(testing::rel_err(got, want, 1e-12), tol) << what << ": " << got << " vs " << want;
}

TEST(Ancova, TableSlopesAdjustedMeansAndContrastsMatchR) {
  // Fixes the number of cases, because a loop over an empty list would pass without checking
  // anything.
  ASSERT_EQ(cases().size(), 3u);
  for (const auto& c : cases()) {
    SCOPED_TRACE(c["name"].get<std::string>());
    const Data d = data_of(c);
    ASSERT_EQ(d.y.size(), c["n"].get<std::size_t>());
    const AncovaResult r = ancova(d.groups, d.y, d.cov, "G", "X");
    ASSERT_EQ(r.table.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
      const auto& e = c["effects"][i];
      expect_close(r.table[i].ss, testing::num(e["ss"]), 1e-10, "ss " + e["term"].get<std::string>());
      EXPECT_EQ(r.table[i].df, testing::num(e["df"]));
      // Only the two model terms have an F test; the last row is the residual, which supplies the
      // error term.
      if (i < 2) {
        expect_close(r.table[i].f, testing::num(e["f"]), 1e-10, "F");
        expect_close(r.table[i].p, testing::num(e["p"]), 1e-8, "p");
      }
    }
    EXPECT_EQ(r.table[0].term, "G");
    EXPECT_EQ(r.table[2].term, "Residual");
    expect_close(r.interaction_p, testing::num(c["interaction_p"]), 1e-8, "interaction p");
    EXPECT_EQ(r.fit.df_resid, testing::num(c["df_resid"]));
    // The sizes must agree before the loop indexes both. The reference mean is looked up by level
    // name, so a different level order cannot pair the wrong means.
    ASSERT_EQ(r.adjusted_means.size(), r.factor.levels.size());
    for (std::size_t l = 0; l < r.factor.levels.size(); ++l)
      expect_close(r.adjusted_means[l], testing::num(c["adjusted_means"][r.factor.levels[l]]), 1e-10,
                   "adjusted mean " + r.factor.levels[l]);

    const auto& k = c["contrasts"];
    const auto first = strings(k["group1"]), second = strings(k["group2"]);
    const std::vector<AncovaContrast> pairs = ancova_contrasts(r, 0.05);
    // Contrasts are compared by position, so the pairs must come in R's order and direction; a
    // swapped pair would flip the sign of the estimate.
    ASSERT_EQ(pairs.size(), first.size());
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      const std::string at = first[i] + " - " + second[i];
      EXPECT_EQ(r.factor.levels[pairs[i].first], first[i]);
      EXPECT_EQ(r.factor.levels[pairs[i].second], second[i]);
      expect_close(pairs[i].c.estimate, nums(k["estimate"])[i], 1e-10, at + " estimate");
      expect_close(pairs[i].c.se, nums(k["se"])[i], 1e-10, at + " se");
      expect_close(pairs[i].c.t, nums(k["t"])[i], 1e-10, at + " t");
      expect_close(pairs[i].c.p, nums(k["raw_p"])[i], 1e-8, at + " raw p");
      // The contrast's own p is the raw one, while this is the Bonferroni value: with three pairs,
      // a raw p of 0.01 becomes 0.03.
      expect_close(pairs[i].p, nums(k["p"])[i], 1e-8, at + " p");
      expect_close(pairs[i].lower, nums(k["lower"])[i], 1e-9, at + " lower");
      expect_close(pairs[i].upper, nums(k["upper"])[i], 1e-9, at + " upper");
    }
  }
}

TEST(Ancova, RefusesListsOfDifferentLengths) {
  // Two group labels against three outcomes and three covariates.
  EXPECT_THROW(ancova({"a", "b"}, {1, 2, 3}, {1, 2, 3}, "G", "X"), std::invalid_argument);
}

}  // namespace
}  // namespace tvx::stats
