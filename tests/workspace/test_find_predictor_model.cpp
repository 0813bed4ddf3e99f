// The Find Predictor window's picker without Tk: the three places and their invariant, the
// case-insensitive order, the moves of the Part's edge cases and type-ahead.
#include <gtest/gtest.h>

#include "workspace/find_predictor_model.h"

namespace tvx::gui {
namespace {

using V = std::vector<std::string>;

TEST(FindPredictorModel, ListsInCaseInsensitiveOrderTrimmed) {
  // The names age and Age are equal once case is ignored, yet both stay as separate entries, in
  // the order given.
  FindPredictorModel m({"wage", " Bmi ", "age", "Age"});
  EXPECT_EQ(m.all(), (V{"age", "Age", "Bmi", "wage"}));
  EXPECT_FALSE(m.outcome());
  EXPECT_EQ(m.run_check(), FindPredictorModel::RunCheck::NoOutcome);
}

TEST(FindPredictorModel, DoubleClicksSetTheOutcomeThenPredictorsAndGoBackInPlace) {
  FindPredictorModel m({"a1", "B2", "c3", "w4"});
  m.move_from_left(1);  // B2
  EXPECT_EQ(m.outcome(), "B2");
  // Positions count in the list as it now stands: with B2 gone it is a1, c3, w4, so 2 means w4.
  m.move_from_left(2);  // w4
  EXPECT_EQ(m.predictors(), V{"w4"});
  EXPECT_EQ(m.all(), (V{"a1", "c3"}));
  EXPECT_EQ(m.run_check(), FindPredictorModel::RunCheck::Ready);
  // This position counts in the predictors, not in the left list.
  m.remove_predictors({0});
  EXPECT_EQ(m.all(), (V{"a1", "c3", "w4"}));
  EXPECT_EQ(m.run_check(), FindPredictorModel::RunCheck::NoPredictors);
  m.clear_outcome();
  EXPECT_EQ(m.all(), (V{"a1", "B2", "c3", "w4"}));
  EXPECT_FALSE(m.outcome());
  m.move_from_left(9);  // nothing selected: nothing happens
  EXPECT_TRUE(m.invariant_holds());
}

TEST(FindPredictorModel, SelectAllThenAddMakesTheFirstTheOutcome) {
  FindPredictorModel m({"x", "b", "C", "a"});
  // Positions follow the sorted list a, b, C, x, not the constructor's order, so a fills the empty
  // outcome and the rest become predictors.
  m.add_selected({0, 1, 2, 3});
  EXPECT_EQ(m.outcome(), "a");
  EXPECT_EQ(m.predictors(), (V{"b", "C", "x"}));
  EXPECT_TRUE(m.all().empty());
  EXPECT_TRUE(m.invariant_holds());
  // Both positions refer to b, C, x as it stood before the call, so x and b leave and C stays.
  m.remove_predictors({2, 0});
  EXPECT_EQ(m.all(), (V{"b", "x"}));
  EXPECT_EQ(m.predictors(), V{"C"});
  EXPECT_TRUE(m.invariant_holds());
}

TEST(FindPredictorModel, TypeAheadStepsThroughMatchesAndWraps) {
  const V items = {"alpha", "Beta", "bravo", "charlie"};
  // The search starts after the selected row and wraps: from bravo (2), "B" comes round to Beta
  // (1). No match, empty text or a tab gives no row.
  const struct {
    std::optional<std::size_t> selected;
    std::string typed;
    std::optional<std::size_t> want;
  } cases[] = {
      {std::nullopt, "b", 1},  {1, "b", 2}, {2, "B", 1}, {3, "a", 0}, {0, "z", std::nullopt}, {0, "", std::nullopt},
      {0, "\t", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(FindPredictorModel::type_ahead(items, c.selected, c.typed), c.want) << c.typed;
  EXPECT_EQ(FindPredictorModel::type_ahead({"1st", "2nd"}, std::nullopt, "2"), 1u);
}

}  // namespace
}  // namespace tvx::gui
