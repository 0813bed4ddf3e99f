#include <gtest/gtest.h>

#include <memory>

#include "analysis/stat_analysis.h"
#include "core/language.h"
#include "statvar_test_support.h"
#include "workspace/detached_variables.h"
#include "workspace/quick_statistics_model.h"

namespace tvx::gui {
namespace {

using test_support::typed_var;

TEST(DetachedVariables, ARunOverCopiesIgnoresLaterChangesAndIsAttachedToTheSharedVariables) {
  // The copies are taken, then the variable is retyped and trimmed, as the Data Summary may do
  // while the worker runs: the run computes what the variables held when they were copied.
  set_language("en");
  Column xs = Column::floats({11.2, 12.5, 9.8, 10.4, 13.1, 12.2, 10.9, 11.7, 9.5, 12.8, 95.0, 11.1});
  const Column gs = Column::texts({"a", "b", "a", "b", "a", "b", "a", "b", "a", "b", "a", "b"});
  const StatvarPtr x = typed_var("x", "continuous", xs, true), g = typed_var("g", "binary", gs);
  const QuickRunOutcome reference = run_quick_statistics(VarList{x, g}, 400, 0.6);
  ASSERT_EQ(reference.results.size(), 1u);

  DetachedVariables detached;
  const VarList copies = detached.copies_of({x, g});
  x->set_data(std::make_shared<const Column>(Column::floats({1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3})));
  x->change_type(Statvar::TYPE_CATEGORICAL);

  QuickRunOutcome out = run_quick_statistics(copies, 400, 0.6);
  ASSERT_EQ(out.results.size(), 1u);
  EXPECT_EQ(out.results[0]->test, reference.results[0]->test);
  EXPECT_EQ(out.results[0]->result_text, reference.results[0]->result_text);
  // The run's variables are its own until they are attached.
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_NE(copies[0], x);
  EXPECT_EQ(copies[0]->type, "continuous");
  EXPECT_EQ(std::get<StatvarPtr>(out.results[0]->statvars[0]), copies[0]);
  detached.attach(out.results);
  const StatAnalysis& r = *out.results[0];
  EXPECT_EQ(std::get<StatvarPtr>(r.statvars[0]), x);
  EXPECT_EQ(std::get<StatvarPtr>(r.statvars[1]), g);
  ASSERT_TRUE(r.v1 && r.v2);
  EXPECT_EQ(std::get<StatvarPtr>(*r.v1), x);
  EXPECT_EQ(std::get<StatvarPtr>(*r.v2), g);
}

TEST(DetachedVariables, APrivateCopyCarriesNameTypeDataAndNormality) {
  const StatvarPtr x = typed_var("x", "continuous", Column::floats({1, 2, 3}), false);
  const StatvarPtr own = private_copy(*x);
  EXPECT_EQ(own->name, "x");
  EXPECT_EQ(own->type, "continuous");
  EXPECT_EQ(own->data(), x->data());  // the immutable column is shared, not copied
  const auto* normal = own->descriptives().find("normal_distribution");
  ASSERT_NE(normal, nullptr);
  EXPECT_FALSE(std::get<bool>(*normal));
  EXPECT_EQ(private_copy(*typed_var("y", "binary"))->descriptives().find("normal_distribution"), nullptr);
}

// One copy per shared variable, whether asked alone, in a bundle or twice; none stays none.
TEST(DetachedVariables, EachSharedVariableHasOneCopy) {
  const StatvarPtr a = typed_var("a", "continuous"), b = typed_var("b", "categorical");
  DetachedVariables detached;
  const StatvarPtr a1 = detached.copy_of(a);
  const Slot bundle = detached.copy_of(Slot(StatvarList{b, a}));
  const auto& members = std::get<StatvarList>(bundle);
  EXPECT_EQ(members[1], a1);
  EXPECT_NE(members[0], b);
  EXPECT_EQ(detached.copy_of(b), members[0]);
  EXPECT_EQ(detached.copy_of(StatvarPtr{}), nullptr);
  EXPECT_EQ(detached.shared(), (VarList{a, b}));
  EXPECT_EQ(detached.copies(), (VarList{a1, members[0]}));
}

TEST(DetachedVariables, DetachedResultsReferToPrivateCopiesOneForEachVariable) {
  const StatvarPtr a = typed_var("a", "continuous"), b = typed_var("b", "categorical"), c = typed_var("c", "binary");
  auto r1 = std::make_shared<StatAnalysis>(a, b);
  r1->v1 = r1->statvars[0];
  auto r2 = std::make_shared<StatAnalysis>(a, StatvarList{b, c});
  r2->subject = c;
  DetachedVariables detached;
  const ResultList copies = detached.detach({r1, nullptr, r2});
  ASSERT_EQ(copies.size(), 2u);
  const StatvarPtr a1 = std::get<StatvarPtr>(copies[0]->statvars[0]);
  const StatvarPtr a2 = std::get<StatvarPtr>(copies[1]->statvars[0]);
  EXPECT_NE(a1, a);
  EXPECT_EQ(a1, a2) << "one private copy per shared variable";
  EXPECT_EQ(std::get<StatvarPtr>(*copies[0]->v1), a1);
  const auto& members = std::get<StatvarList>(copies[1]->statvars[1]);
  EXPECT_NE(members[0], b);
  EXPECT_EQ(members[0]->name, "b");
  EXPECT_EQ(copies[1]->subject, members[1]);
  EXPECT_EQ(copies[1]->variable_names(), r2->variable_names());
  // The originals are untouched.
  EXPECT_EQ(std::get<StatvarPtr>(r1->statvars[0]), a);
  EXPECT_EQ(r2->subject, c);
  // Attached again, the copies refer to the shared variables.
  detached.attach(copies);
  EXPECT_EQ(std::get<StatvarPtr>(copies[0]->statvars[0]), a);
  EXPECT_EQ(std::get<StatvarList>(copies[1]->statvars[1]), (StatvarList{b, c}));
  EXPECT_EQ(copies[1]->subject, c);
}

// Attaching swaps only this run's copies: a variable the worker made itself, or another run's
// copy, stays as it is.
TEST(DetachedVariables, AttachLeavesOtherVariablesAlone) {
  const StatvarPtr a = typed_var("a", "continuous"), b = typed_var("b", "binary");
  DetachedVariables mine, other;
  const StatvarPtr a1 = mine.copy_of(a);
  const StatvarPtr b_other = other.copy_of(b);
  StatAnalysis r(a1, b_other);
  mine.attach(r);
  EXPECT_EQ(std::get<StatvarPtr>(r.statvars[0]), a);
  EXPECT_EQ(std::get<StatvarPtr>(r.statvars[1]), b_other);
}

// A shared variable that changed (described on the worker) is taken again into the same copy.
TEST(DetachedVariables, RetakeRefreshesTheCopyInPlace) {
  const StatvarPtr a = typed_var("a", "continuous", Column::floats({1, 2, 3}));
  DetachedVariables detached;
  const StatvarPtr a1 = detached.copy_of(a);
  a->set_data(std::make_shared<const Column>(Column::floats({4, 5, 6, 7})));
  a->record_descriptive("normal_distribution", true);
  EXPECT_EQ(a1->data()->size(), 3u);
  detached.retake(0);
  EXPECT_EQ(detached.copy_of(a), a1);
  EXPECT_EQ(a1->data(), a->data());
  ASSERT_NE(a1->descriptives().find("normal_distribution"), nullptr);
}

}  // namespace
}  // namespace tvx::gui
