// The main window's session without a display: what opening a data file or a project replaces,
// what a save writes, the modified mark, and which hand-offs still count after newer data or a
// newer descriptives run.
#include <gtest/gtest.h>

#include "workspace/session.h"

namespace tvx::gui {
namespace {

StatvarPtr session_var(const std::string& name) {
  auto v = std::make_shared<Statvar>();
  v->name = name;
  v->type = "continuous";
  v->set_data(std::make_shared<const Column>(Column::floats({1, 2, 3})));
  return v;
}

// A session with a project open, results and generated descriptives.
Session with_project() {
  Session s;
  ProjectState p;
  p.variables = {session_var("a"), session_var("b")};
  p.desc_vars = p.variables;
  p.qstats = {std::make_shared<StatAnalysis>(p.variables[0], p.variables[1])};
  p.gen_desc = p.gen_qstat = true;
  p.combined_plots = {std::make_shared<pcomb::CombinedPlot>(pcomb::CombinedPlot::restored())};
  s.take_project("/x/study.torvx", std::move(p), nlohmann::json{{"k", 1}}, nlohmann::json::object());
  return s;
}

TEST(Session, AProjectReplacesEverythingAndOpensUnmodified) {
  Session s;
  s.mark_dirty();
  s = with_project();
  EXPECT_EQ(s.project_path, "/x/study.torvx");
  EXPECT_EQ(s.file_path, "/x/study.torvx");
  EXPECT_TRUE(s.data_open);
  EXPECT_FALSE(s.dirty);
  ASSERT_EQ(s.variables.size(), 2u);
  EXPECT_EQ(s.desc_vars, s.variables);
  EXPECT_EQ(s.qstats.size(), 1u);
  EXPECT_TRUE(s.generated_descriptive && s.generated_qstat);
  EXPECT_FALSE(s.generated_cstat);
  EXPECT_EQ(s.mcorr_state, (nlohmann::json{{"k", 1}}));
  EXPECT_EQ(s.combined_plots.size(), 1u);
}

TEST(Session, ADataFileClosesTheProjectAndItsVariablesDropTheOldResults) {
  Session s = with_project();
  s.mark_dirty();
  s.open_data_file("/y/new.csv");
  EXPECT_EQ(s.file_path, "/y/new.csv");
  EXPECT_FALSE(s.project_path);
  EXPECT_FALSE(s.dirty);
  EXPECT_TRUE(s.data_open);
  s.take_variables({session_var("c")});
  ASSERT_EQ(s.variables.size(), 1u);
  EXPECT_EQ(s.variables[0]->name, "c");
  EXPECT_TRUE(s.qstats.empty());
  EXPECT_TRUE(s.cstats.empty());
  EXPECT_FALSE(s.generated_descriptive || s.generated_qstat || s.generated_cstat);
}

TEST(Session, ASaveWritesTheLiveResultsAndClearsTheMark) {
  Session s = with_project();
  s.mark_dirty();
  const ResultList live{};  // the tab removed its one result
  const ProjectState p = s.project_state(live, {}, PlainMap{}, PlainMap{});
  EXPECT_EQ(p.variables, s.variables);
  EXPECT_TRUE(p.qstats.empty());
  EXPECT_TRUE(p.gen_desc && p.gen_qstat);
  EXPECT_EQ(p.combined_plots.size(), 1u);
  s.saved_as("/z/copy.torvx", s.revision());
  EXPECT_EQ(s.project_path, "/z/copy.torvx");
  EXPECT_FALSE(s.dirty);
}

TEST(Session, AChangeMarkedWhileTheSaveRanKeepsTheProjectModified) {
  Session s = with_project();
  s.mark_dirty();
  const std::uint64_t taken = s.revision();
  s.mark_dirty();  // already modified: the title stays, the change still counts
  s.saved_as("/z/copy.torvx", taken);
  EXPECT_EQ(s.project_path, "/z/copy.torvx");
  EXPECT_TRUE(s.dirty);
  s.saved_as("/z/copy.torvx", s.revision());
  EXPECT_FALSE(s.dirty);
}

TEST(Session, TheModifiedMarkReportsOnlyItsFirstChange) {
  Session s;
  EXPECT_TRUE(s.mark_dirty());
  EXPECT_FALSE(s.mark_dirty());
  EXPECT_TRUE(s.dirty);
}

TEST(Session, HandOffsOfEarlierDataOrAnEarlierRunNoLongerCount) {
  Session s;
  const std::uint64_t first = s.next_generation();
  EXPECT_TRUE(s.is_current(first));
  const std::uint64_t second = s.next_generation();
  EXPECT_FALSE(s.is_current(first));
  EXPECT_TRUE(s.is_current(second));

  s.desc_vars = {session_var("old")};
  const std::uint64_t run1 = s.begin_descriptives();
  EXPECT_TRUE(s.desc_vars.empty());
  EXPECT_TRUE(s.descriptives_current(run1));
  const std::uint64_t run2 = s.begin_descriptives();
  EXPECT_FALSE(s.descriptives_current(run1));
  EXPECT_TRUE(s.descriptives_current(run2));
  s.end_descriptives();
  EXPECT_FALSE(s.descriptives_current(run2));
  EXPECT_FALSE(s.descriptives_current(0));
}

}  // namespace
}  // namespace tvx::gui
