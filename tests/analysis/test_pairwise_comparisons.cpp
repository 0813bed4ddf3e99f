// The pairwise tables of the factorial designs against R: TukeyHSD(aov(y ~ g)) and Dunn's test
// by hand (tools/r-reference/pairwise.R).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../stats/reference.h"
#include "analysis/pairwise_comparisons.h"
#include "analysis_test_support.h"
#include "core/value.h"

using namespace tvx;
using namespace tvx::analysis_test;

namespace {

const nlohmann::json& pairwise_ref() { return test_data::reference("pairwise_reference.json"); }

struct Layout {
  std::vector<std::string> factor;
  std::vector<double> response;
};

Layout layout_of(const nlohmann::json& c) {
  const Column& g = test_data::col(c["dataset"], c["group"]);
  const Column& y = test_data::col(c["dataset"], c["response"]);
  Layout out;
  for (std::size_t i = 0; i < y.size(); ++i) {
    if (g.is_na(i) || y.is_na(i)) continue;
    out.factor.push_back(value_to_text(g.value(i)));
    out.response.push_back(y.as_double(i));
  }
  return out;
}

}  // namespace

TEST(PairwiseComparisons, TukeyMatchesR) {
  for (const auto& c : pairwise_ref()["tukey"]) {
    SCOPED_TRACE(c["call"].get<std::string>());
    const Layout l = layout_of(c);
    const Table t = run_pairwise_comparisons(l.factor, l.response, "Tukey");
    EXPECT_EQ(t.column_labels(),
              (std::vector<std::string>{"Group1", "Group2", "Mean Diff.", "P-Value", "Lower CI", "Upper CI"}));
    const auto diff = nums(c["diff"]), lo = nums(c["lower"]), hi = nums(c["upper"]), p = nums(c["p"]);
    ASSERT_EQ(t.rows(), diff.size());
    for (std::size_t r = 0; r < t.rows(); ++r) {
      // Numeric levels print as the program's text of the value ("1.0" where R says "1").
      if (c["dataset"] != "ToothGrowth") {
        EXPECT_EQ(cell_text(t, r, "Group1"), c["group1"][r].get<std::string>());
        EXPECT_EQ(cell_text(t, r, "Group2"), c["group2"][r].get<std::string>());
      }
      // TukeyHSD reads Group2 - Group1; the table Group1 - Group2.
      EXPECT_LT(rel_err(cell_number(t, r, "Mean Diff."), -diff[r], 1e-12), 1e-10) << r;
      EXPECT_LT(rel_err(cell_number(t, r, "Lower CI"), -hi[r], 1e-12), 1e-8) << r;
      EXPECT_LT(rel_err(cell_number(t, r, "Upper CI"), -lo[r], 1e-12), 1e-8) << r;
      // R's upper tail is 1 - cdf, exact to about 1e-10 absolutely: six digits where p is not
      // tiny, absolute agreement below 1e-4.
      EXPECT_LT(rel_err(cell_number(t, r, "P-Value"), p[r], 1e-4), 1e-6) << r;
    }
  }
}

TEST(PairwiseComparisons, DunnListsEveryOrderedPairWithBonferroniP) {
  for (const auto& c : pairwise_ref()["dunn"]) {
    SCOPED_TRACE(c["call"].get<std::string>());
    const Layout l = layout_of(c);
    const Table t = run_pairwise_comparisons(l.factor, l.response, "DUNN");
    EXPECT_EQ(t.column_labels(), (std::vector<std::string>{"Group1", "Group2", "P-Value"}));
    const auto p = nums(c["p"]);
    ASSERT_EQ(t.rows(), p.size());
    for (std::size_t r = 0; r < t.rows(); ++r) {
      EXPECT_EQ(cell_text(t, r, "Group1"), c["group1"][r].get<std::string>());
      EXPECT_EQ(cell_text(t, r, "Group2"), c["group2"][r].get<std::string>());
      EXPECT_LT(rel_err(cell_number(t, r, "P-Value"), p[r], 1e-14), 1e-9) << r;
    }
  }
}

TEST(PairwiseComparisons, ProceduresThatCannotRunGiveTheirOneRowTable) {
  // One level only: Tukey reports its error, Dunn its failure; neither throws.
  const std::vector<std::string> one_level{"a", "a", "a"};
  const std::vector<double> y{1, 2, 3};
  const Table tukey = run_pairwise_comparisons(one_level, y);
  EXPECT_EQ(tukey.column_labels(), (std::vector<std::string>{"Group1", "Group2", "Error"}));
  ASSERT_EQ(tukey.rows(), 1u);
  EXPECT_EQ(cell_text(tukey, 0, "Group1"), "-");
  EXPECT_FALSE(cell_text(tukey, 0, "Error").empty());

  const Table dunn = run_pairwise_comparisons(one_level, y, "dunn");
  EXPECT_EQ(dunn.column_labels(), (std::vector<std::string>{"Group1", "Group2", "Result"}));
  EXPECT_EQ(cell_text(dunn, 0, "Result"), "Failed.");

  // As many values as groups: no within-group degrees of freedom for Tukey.
  const Table no_df = run_pairwise_comparisons({"a", "b"}, {1.0, 2.0});
  EXPECT_NE(no_df.find("Error"), nullptr);

  EXPECT_THROW(run_pairwise_comparisons(one_level, y, "scheffe"), std::invalid_argument);
}

TEST(PairwiseComparisons, TukeyWithoutSpreadWithinGroups) {
  // Equal values inside each group: a difference between groups is certain (p 0), equal groups
  // have no defined p.
  const Table t = run_pairwise_comparisons({"a", "a", "b", "b", "c", "c"}, {1, 1, 2, 2, 1, 1});
  ASSERT_EQ(t.rows(), 3u);
  EXPECT_EQ(cell_number(t, 0, "P-Value"), 0.0);           // a vs b
  EXPECT_TRUE(std::isnan(cell_number(t, 1, "P-Value")));  // a vs c
  EXPECT_EQ(cell_number(t, 2, "P-Value"), 0.0);           // b vs c
}
