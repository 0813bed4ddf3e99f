// The main window's session without a display: what opening a data file or a project replaces,
// what a save writes, the modified mark, and which hand-offs still count after newer data or a
// newer descriptives run.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "workspace/session.h"

namespace tvx::gui {
namespace {

// Each call returns a new object. The lists are compared by pointer, so two variables of the same
// name still count as different, and a replaced variable shows up as a change.
StatvarPtr session_var(const std::string& name) {
  auto v = std::make_shared<Statvar>();
  v->name = name;
  v->type = "continuous";
  v->set_data(std::make_shared<const Column>(Column::floats({1, 2, 3})));
  return v;
}

// A new result on each call, so a list holding it never equals one built by another call.
std::shared_ptr<StatAnalysis> a_result() { return std::make_shared<StatAnalysis>(session_var("r")); }

// A session with a project open, results and generated descriptives.
Session with_project() {
  // The starting state of the rule cases below, so their expected sets depend on the values chosen
  // here. gen_cstat is not set, which leaves the Custom Statistics flag false and gives
  // cstats_generated something to change. The state objects are {"k": 1} and an empty object.
  Session s;
  ProjectState p;
  p.variables = {session_var("a"), session_var("b")};
  // The same pointers as in variables, not copies of the variables, so the two lists compare equal
  // after the project is taken.
  p.desc_vars = p.variables;
  p.qstats = {std::make_shared<StatAnalysis>(p.variables[0], p.variables[1])};
  p.cstats = {std::make_shared<StatAnalysis>(p.variables[1], p.variables[0])};
  p.gen_desc = p.gen_qstat = true;
  p.combined_plots = {std::make_shared<pcomb::CombinedPlot>(pcomb::CombinedPlot::restored({}))};
  s.take_project("/x/study.torvx", std::move(p), nlohmann::json{{"k", 1}}, nlohmann::json::object());
  return s;
}

TEST(Session, AProjectReplacesEverythingAndOpensUnmodified) {
  Session s;
  s.mark_dirty();
  s = with_project();
  EXPECT_EQ(s.project_path(), "/x/study.torvx");
  EXPECT_EQ(s.file_path(), "/x/study.torvx");
  EXPECT_TRUE(s.data_open());
  EXPECT_FALSE(s.dirty());
  ASSERT_EQ(s.variables().size(), 2u);
  EXPECT_EQ(s.desc_vars(), s.variables());
  EXPECT_EQ(s.qstats().size(), 1u);
  EXPECT_EQ(s.cstats().size(), 1u);
  EXPECT_TRUE(s.generated_descriptive() && s.generated_qstat());
  EXPECT_FALSE(s.generated_cstat());
  EXPECT_EQ(s.mcorr_state(), (nlohmann::json{{"k", 1}}));
  EXPECT_EQ(s.combined_plots().size(), 1u);
}

TEST(Session, ADataFileClosesTheProjectAndItsVariablesDropTheOldResults) {
  Session s = with_project();
  s.mark_dirty();
  // Replaces the paths and clears the mark but leaves variables and results alone. Those go only
  // with take_variables below, so between the two calls the session still holds the project's
  // lists.
  s.open_data_file("/y/new.csv");
  EXPECT_EQ(s.file_path(), "/y/new.csv");
  EXPECT_FALSE(s.project_path());
  EXPECT_FALSE(s.dirty());
  EXPECT_TRUE(s.data_open());
  s.take_variables({session_var("c")});
  ASSERT_EQ(s.variables().size(), 1u);
  EXPECT_EQ(s.variables()[0]->name, "c");
  EXPECT_TRUE(s.qstats().empty());
  EXPECT_TRUE(s.cstats().empty());
  EXPECT_FALSE(s.generated_descriptive() || s.generated_qstat() || s.generated_cstat());
}

TEST(Session, ASaveWritesTheLiveResultsAndClearsTheMark) {
  Session s = with_project();
  s.mark_dirty();
  const ResultList live{};  // the tab removed its one result
  // The session gets a function that returns a pointer, not a copy of the list, so live has to
  // exist whenever the session reads its results. Only the Quick Statistics list is lent; the
  // Custom Statistics one below still comes from the session itself.
  s.lend_qstats([&live] { return &live; });
  const ProjectState p = s.project_state(PlainMap{}, PlainMap{});
  EXPECT_EQ(p.variables, s.variables());
  EXPECT_TRUE(p.qstats.empty());
  EXPECT_EQ(p.cstats, s.cstats());
  EXPECT_EQ(p.cstats.size(), 1u);
  EXPECT_TRUE(p.gen_desc && p.gen_qstat);
  EXPECT_EQ(p.combined_plots.size(), 1u);
  // Handing back the present revision says that nothing changed since the state was taken, which
  // is what lets the mark go.
  s.saved_as("/z/copy.torvx", s.revision());
  EXPECT_EQ(s.project_path(), "/z/copy.torvx");
  EXPECT_FALSE(s.dirty());
}

TEST(Session, AChangeMarkedWhileTheSaveRanKeepsTheProjectModified) {
  Session s = with_project();
  s.mark_dirty();
  // Taken before the second change, as a save running alongside would do. mark_dirty raises the
  // revision even when the session is already modified, so this number is out of date when the
  // save reports back: the path is taken over, but the mark stays.
  const std::uint64_t taken = s.revision();
  s.mark_dirty();  // already modified: the title stays, the change still counts
  s.saved_as("/z/copy.torvx", taken);
  EXPECT_EQ(s.project_path(), "/z/copy.torvx");
  EXPECT_TRUE(s.dirty());
  s.saved_as("/z/copy.torvx", s.revision());
  EXPECT_FALSE(s.dirty());
}

TEST(Session, TheModifiedMarkReportsOnlyItsFirstChange) {
  Session s;
  // True only when the session turns from unmodified to modified, so a caller can tell whether the
  // title needs to change.
  EXPECT_TRUE(s.mark_dirty());
  EXPECT_FALSE(s.mark_dirty());
  EXPECT_TRUE(s.dirty());
}

TEST(Session, HandOffsOfEarlierDataOrAnEarlierRunNoLongerCount) {
  Session s;
  // The number a background job carries along. Each call makes the ones handed out earlier stale,
  // so a late result can be told from a present one.
  const std::uint64_t first = s.next_generation();
  EXPECT_TRUE(s.is_current(first));
  const std::uint64_t second = s.next_generation();
  EXPECT_FALSE(s.is_current(first));
  EXPECT_TRUE(s.is_current(second));

  s.add_described(session_var("old"));
  // Starting a run empties the described variables, so those of an earlier run do not mix with the
  // new ones.
  const std::uint64_t run1 = s.begin_descriptives();
  EXPECT_TRUE(s.desc_vars().empty());
  EXPECT_TRUE(s.descriptives_current(run1));
  const std::uint64_t run2 = s.begin_descriptives();
  EXPECT_FALSE(s.descriptives_current(run1));
  EXPECT_TRUE(s.descriptives_current(run2));
  // Ending a run makes its number stale without a new one starting. Zero does not pass as a run
  // either, so a default-initialised number is turned away.
  s.end_descriptives();
  EXPECT_FALSE(s.descriptives_current(run2));
  EXPECT_FALSE(s.descriptives_current(0));
}

// --- Each rule against the fields it changes and the ones it leaves ----------------------------

// Every field a rule may change, as the session shows it.
struct Fields {
  // Holds copies, so a snapshot stays as it was when the rule changes the session. For a lent list
  // the copy is what the tab held at that moment.
  VarList variables, desc_vars;
  ResultList qstats, cstats;
  CombinedPlots combined_plots;
  nlohmann::json mcorr_state, pcomb_state;
  bool generated_descriptive, generated_qstat, generated_cstat;
  std::optional<std::string> file_path, project_path;
  bool dirty, data_open;
  std::uint64_t revision, generation;
};

// The values are matched to the members of Fields by position. Swapping two of the same type, such
// as two flags or revision and generation, would still compile and report changes under the wrong
// name.
Fields fields_of(const Session& s) {
  return {s.variables(),       s.desc_vars(),       s.qstats(),      s.cstats(),
          s.combined_plots(),  s.mcorr_state(),     s.pcomb_state(), s.generated_descriptive(),
          s.generated_qstat(), s.generated_cstat(), s.file_path(),   s.project_path(),
          s.dirty(),           s.data_open(),       s.revision(),    s.generation()};
}

// Gives the names of the differing fields, so a failed case prints which ones were off. A new
// session field has to be added to Fields, to fields_of and here, or a rule could change it
// unnoticed.
std::set<std::string> changed_fields(const Fields& a, const Fields& b) {
  std::set<std::string> out;
  const auto note = [&out](bool differs, const char* name) {
    if (differs) out.insert(name);
  };
  note(a.variables != b.variables, "variables");
  note(a.desc_vars != b.desc_vars, "desc_vars");
  note(a.qstats != b.qstats, "qstats");
  note(a.cstats != b.cstats, "cstats");
  note(a.combined_plots != b.combined_plots, "combined_plots");
  note(a.mcorr_state != b.mcorr_state, "mcorr_state");
  note(a.pcomb_state != b.pcomb_state, "pcomb_state");
  note(a.generated_descriptive != b.generated_descriptive, "generated_descriptive");
  note(a.generated_qstat != b.generated_qstat, "generated_qstat");
  note(a.generated_cstat != b.generated_cstat, "generated_cstat");
  note(a.file_path != b.file_path, "file_path");
  note(a.project_path != b.project_path, "project_path");
  note(a.dirty != b.dirty, "dirty");
  note(a.data_open != b.data_open, "data_open");
  note(a.revision != b.revision, "revision");
  note(a.generation != b.generation, "generation");
  return out;
}

// A list a tab holds: the test's own, so that the session reading it can be told apart from the
// session's list.
struct TabList {
  ResultList list{a_result()};
  // The function returned points back to this object, so the TabList has to stay alive and in
  // place for as long as the session may call it.
  Session::ResultOwner owner() {
    return [this] { return &list; };
  }
};

struct RuleCase {
  const char* rule;
  // Puts the session into the state the rule starts from (the project of with_project() when none).
  std::function<void(Session&, TabList&)> prepare;
  // Runs between the two snapshots. Some cases also check the rule's return value here.
  std::function<void(Session&, TabList&)> apply;
  // The exact set: a field that changes without being named fails the case, and so does a named
  // one that does not change.
  std::set<std::string> changes;
};

// Differs from with_project in each list and each flag: descriptive and Quick Statistics go from
// true to false, Custom Statistics from false to true. A take_project that left one of them behind
// would be missing a name in the changed set.
ProjectState other_project() {
  ProjectState p;
  p.variables = {session_var("p")};
  p.desc_vars = p.variables;
  p.qstats = {a_result()};
  p.cstats = {a_result()};
  p.gen_cstat = true;
  p.combined_plots = {std::make_shared<pcomb::CombinedPlot>(pcomb::CombinedPlot::restored({}))};
  return p;
}

// Raises the mark before the first snapshot, so a rule that clears it shows "dirty" as changed.
// The revision has also risen by then and so does not appear in the set.
const auto kMarked = [](Session& s, TabList&) { s.mark_dirty(); };
// Both lists are read from the same tab list, so its single result stands for Quick and Custom
// Statistics alike.
const auto kTabHoldsBoth = [](Session& s, TabList& tab) {
  s.lend_qstats(tab.owner());
  s.lend_cstats(tab.owner());
};

const std::vector<RuleCase>& rule_cases() {
  static const std::vector<RuleCase> cases = {
      {"open_data_file",
       kMarked,
       [](Session& s, TabList&) { s.open_data_file("/y/new.csv"); },
       {"file_path", "project_path", "dirty"}},
      {"restore",
       kMarked,
       [](Session& s, TabList&) { s.restore({.file_path = "/y/old.csv", .dirty = false, .data_open = false}); },
       {"file_path", "project_path", "dirty", "data_open"}},
      {"take_variables",
       nullptr,
       [](Session& s, TabList&) { s.take_variables({session_var("c")}); },
       {"variables", "qstats", "cstats", "generated_descriptive", "generated_qstat"}},
      // The lists lent to tabs go with the old variables, whatever the tabs still hold.
      {"take_variables (lists lent)",
       kTabHoldsBoth,
       [](Session& s, TabList&) { s.take_variables({}); },
       {"variables", "qstats", "cstats", "generated_descriptive", "generated_qstat"}},
      {"take_project",
       kMarked,
       [](Session& s, TabList&) {
         // Path and both state objects differ from those of with_project, so they must appear
         // among the changes. Revision and generation must not: opening a project does not touch
         // them.
         s.take_project("/w/other.torvx", other_project(), nlohmann::json{{"m", 2}}, nlohmann::json{{"p", 3}});
       },
       {"file_path", "project_path", "dirty", "variables", "desc_vars", "qstats", "cstats", "combined_plots",
        "mcorr_state", "pcomb_state", "generated_descriptive", "generated_qstat", "generated_cstat"}},
      {"take_project (lists lent)",
       kTabHoldsBoth,
       [](Session& s, TabList&) {
         // Path and state objects repeat those of with_project, so they drop out of the expected
         // set. The result lists still change, because the session must now show the new project's
         // lists and no longer the tab's.
         s.take_project("/x/study.torvx", other_project(), nlohmann::json{{"k", 1}}, nlohmann::json::object());
       },
       {"variables", "desc_vars", "qstats", "cstats", "combined_plots", "generated_descriptive", "generated_qstat",
        "generated_cstat"}},
      {"saved_as",
       kMarked,
       [](Session& s, TabList&) { s.saved_as("/z/copy.torvx", s.revision()); },
       {"project_path", "dirty"}},
      {"mark_dirty", nullptr, [](Session& s, TabList&) { s.mark_dirty(); }, {"dirty", "revision"}},
      {"next_generation", nullptr, [](Session& s, TabList&) { s.next_generation(); }, {"generation"}},
      {"release_data_on_worker",
       nullptr,
       [](Session& s, TabList&) { s.release_data_on_worker(); },
       {"variables", "desc_vars", "qstats", "cstats"}},
      {"lend_qstats", nullptr, [](Session& s, TabList& tab) { s.lend_qstats(tab.owner()); }, {"qstats"}},
      {"lend_cstats", nullptr, [](Session& s, TabList& tab) { s.lend_cstats(tab.owner()); }, {"cstats"}},
      // The tabs' lists as they were are the session's once the tabs go, whatever becomes of them.
      {"keep_results",
       kTabHoldsBoth,
       [](Session& s, TabList& tab) {
         // Has to come before the tab's list is cleared. The first snapshot read the tab's list,
         // so the empty set of changes holds only if the session took its own copy and stopped
         // asking the tab.
         s.keep_results();
         tab.list.clear();
       },
       {}},
      {"adopt_qstats",
       nullptr,
       [](Session& s, TabList&) { EXPECT_TRUE(s.adopt_qstats({a_result()})); },
       {"qstats", "dirty", "revision"}},
      {"adopt_qstats (not generated before)",
       [](Session& s, TabList&) { s.take_variables(s.variables()); },
       [](Session& s, TabList&) { EXPECT_TRUE(s.adopt_qstats({})); },
       {"generated_qstat", "dirty", "revision"}},
      {"adopt_cstat",
       nullptr,
       [](Session& s, TabList&) { EXPECT_TRUE(s.adopt_cstat(a_result())); },
       {"cstats", "dirty", "revision"}},
      {"adopt_cstat (already modified)",
       kMarked,
       [](Session& s, TabList&) { EXPECT_FALSE(s.adopt_cstat(a_result())); },
       {"cstats", "revision"}},
      {"cstats_generated", nullptr, [](Session& s, TabList&) { s.cstats_generated(); }, {"generated_cstat"}},
      {"keep_mcorr_state",
       nullptr,
       [](Session& s, TabList&) {
         // Keeping the state neither marks the session modified nor raises the revision; only the
         // state itself changes.
         s.keep_mcorr_state(nlohmann::json{{"k", 2}});
       },
       {"mcorr_state"}},
      {"keep_pcomb_state",
       nullptr,
       [](Session& s, TabList&) {
         s.keep_pcomb_state(nlohmann::json{{"k", 2}});
       },
       {"pcomb_state"}},
      {"begin_descriptives", nullptr, [](Session& s, TabList&) { s.begin_descriptives(); }, {"desc_vars"}},
      {"add_described", nullptr, [](Session& s, TabList&) { s.add_described(session_var("d")); }, {"desc_vars"}},
      {"end_descriptives", nullptr, [](Session& s, TabList&) { s.end_descriptives(); }, {}},
      {"descriptives_generated",
       [](Session& s, TabList&) { s.take_variables(s.variables()); },
       [](Session& s, TabList&) { EXPECT_TRUE(s.descriptives_generated()); },
       {"generated_descriptive", "dirty", "revision"}},
  };
  return cases;
}

TEST(Session, EachRuleChangesItsFieldsAndNoOthers) {
  for (const RuleCase& c : rule_cases()) {
    SCOPED_TRACE(c.rule);
    // A new session and tab for each case, so no rule builds on what another left behind. prepare
    // runs before the first snapshot, so its own changes do not count as the rule's.
    Session s = with_project();
    TabList tab;
    if (c.prepare) c.prepare(s, tab);
    const Fields before = fields_of(s);
    c.apply(s, tab);
    EXPECT_EQ(changed_fields(before, fields_of(s)), c.changes);
  }
}

TEST(Session, ALentListIsReadWhereTheTabHoldsIt) {
  Session s = with_project();
  // A copy made before lending, to compare with once the tab's list is no longer found.
  const ResultList own = s.qstats();
  TabList tab;
  s.lend_qstats(tab.owner());
  EXPECT_EQ(s.qstats(), tab.list);
  // Seen without lending again, since the session follows the pointer on each read. A saved
  // project state picks it up in the same way.
  tab.list.push_back(a_result());  // a batch appended in the tab
  EXPECT_EQ(s.qstats().size(), 2u);
  EXPECT_EQ(s.project_state({}, {}).qstats, tab.list);
  // A tab that has gone (the owner finds none) leaves the session's own list.
  bool built = true;
  // Returns null as soon as built is false, which stands for a closed tab. The session then falls
  // back to its own list, untouched by what the tab held.
  s.lend_qstats([&] { return built ? &tab.list : nullptr; });
  built = false;
  EXPECT_EQ(s.qstats(), own);
  // Kept while the tab was there, the tab's list stays the session's after it.
  built = true;
  // With the tab present its list is copied over the session's own. That is why the last check
  // finds the tab's two results, not the project's one, although built is false again.
  s.keep_results();
  built = false;
  EXPECT_EQ(s.qstats(), tab.list);
}

}  // namespace
}  // namespace tvx::gui
