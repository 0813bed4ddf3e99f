// Results of the special frames saved in a project and opened again: their derived variables
// travel with them (never with the table's variables) under their exact names and row labels, the
// results read the same, and a paired-columns panel built on the reopened table still names its
// pairs after the source headers.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "analysis/project_state.h"
#include "core/language.h"
#include "workspace/setup_panel.h"

namespace tvx::gui {
namespace {

using SA = StatAnalysis;

// Name and header are kept apart: the name goes on the Statvar, the header on its Column. The
// header has to be set before the column is moved into shared const data, and the descriptives
// come last because they are computed from that data.
StatvarPtr var(const std::string& name, const std::string& header, Column c, std::string_view type) {
  auto v = std::make_shared<Statvar>();
  v->name = name;
  v->type = std::string(type);
  c.set_name(header);
  v->set_data(std::make_shared<const Column>(std::move(c)));
  v->generate_descriptives();
  return v;
}

// Eight rows per column. Several names differ from their headers ("SBP_0" against "SBP 0"), so an
// expected name shows which of the two a derived variable was built from.
VarList table() {
  const auto f = [](std::vector<double> x) { return Column::floats(std::move(x)); };
  return {var("SBP_0", "SBP 0", f({120, 131, 142, 150, 128, 135, 160, 119}), Statvar::TYPE_CONTINUOUS),
          var("SBP_3", "SBP 3", f({118, 127, 139, 149, 126, 130, 150, 118}), Statvar::TYPE_CONTINUOUS),
          var("SBP_12", "SBP 12", f({115, 125, 135, 400, 120, 129, 148, 114}), Statvar::TYPE_CONTINUOUS),
          var("r4", "r4", f({110, 122, 138, 147, 125, 128, 151, 113}), Statvar::TYPE_CONTINUOUS),
          var("Status", "Status", Column::ints({1, 0, 1, 1, 0, 1, 0, 1}), Statvar::TYPE_BINARY),
          var("sex", "sex", Column::texts({"f", "m", "f", "m", "f", "m", "f", "m"}), Statvar::TYPE_BINARY),
          var("S", "S", Column::dates({0, 0, 5, 5, 9, 9, 12, 12}), Statvar::TYPE_DATETIME),
          var("E_date", "E date", Column::dates({30, 0, 40, 0, 60, 0, 20, 90}, {0, 1, 0, 1, 0, 1, 0, 0}),
              Statvar::TYPE_DATETIME),
          var("X", "X", Column::dates({100, 100, 100, 100, 100, 100, 100, 100}), Statvar::TYPE_DATETIME)};
}

// Presses the k-th run button, counted from 0 across all frames whose special matches, and returns
// the batch's results in the order they were delivered. The optional edit changes the button's
// initial input before the press.
std::vector<std::shared_ptr<StatAnalysis>> run(const SetupPanel& p, const std::string& special, std::size_t k,
                                               const std::function<void(PressInput&)>& edit = {}) {
  std::size_t seen = 0;
  for (const auto& f : p.view().frames)
    if (f.special == special)
      for (const auto& r : f.runs)
        if (seen++ == k) {
          PressInput in = p.initial_input(r.button);
          if (edit) edit(in);
          const PressOutcome o = p.press(r.button, in);
          EXPECT_TRUE(o.request) << o.refusal.value_or("");
          // The expectation above does not stop the function, so this return keeps an empty
          // request from being dereferenced below.
          if (!o.request) return {};
          const BatchJob job = detach_batch(plan_batch(*o.request), o.request->subject);
          std::vector<std::shared_ptr<StatAnalysis>> out;
          const BatchOutcome b = run_batch(job, o.request->test, 858.9,
                                           [&](std::shared_ptr<StatAnalysis> a) { out.push_back(std::move(a)); });
          EXPECT_TRUE(b.failures.empty()) << (b.failures.empty() ? "" : b.failures.front());
          // Attaching needs the same job the batch ran on, so it is done here while the job is
          // still alive.
          for (const auto& a : out) attach_result(job, a);
          return out;
        }
  // Reached only when fewer than k + 1 matching run buttons exist; the empty list then also fails
  // the caller's count of results.
  ADD_FAILURE() << "no run " << k << " of " << special;
  return {};
}

// Flattens the slots to names in slot order. Members of a list slot are put in brackets, and a
// subject, if there is one, comes last with a prefix, so a single variable cannot be mistaken for
// a list member.
std::vector<std::string> slot_names(const StatAnalysis& a) {
  std::vector<std::string> out;
  for (const Slot& s : a.statvars) {
    if (const auto* v = std::get_if<StatvarPtr>(&s)) out.push_back((*v)->name);
    else
      for (const auto& m : std::get<StatvarList>(s)) out.push_back("[" + m->name + "]");
  }
  if (a.subject) out.push_back("subject " + a.subject->name);
  return out;
}

// One string of comma-ended row labels per single-variable slot. List slots are skipped, so the
// stratified raters result contributes only the labels of "sex".
std::vector<std::string> labels_of(const StatAnalysis& a) {
  std::vector<std::string> out;
  for (const Slot& s : a.statvars)
    if (const auto* v = std::get_if<StatvarPtr>(&s)) {
      std::string l;
      const Column& c = *(*v)->data();
      for (std::size_t i = 0; i < c.size(); ++i) l += value_to_text(c.row_label(i)) + ",";
      out.push_back(l);
    }
  return out;
}

TEST(DerivedProject, ResultsOfEveryFrameSurviveAReopenWithExactNames) {
  set_language("en");
  const VarList vars = table();
  // Must precede the panels below, so that their derived variables are built from a column of 7
  // rows beside columns of 8, which line up by row label and not by position.
  vars[2]->delete_outliers();  // SBP 12's 400, mid-column
  ASSERT_EQ(vars[2]->data()->size(), 7u);
  ProjectState state;
  state.variables = vars;
  const auto add = [&](std::vector<std::shared_ptr<StatAnalysis>> rs) {
    for (auto& r : rs) state.cstats.push_back(std::move(r));
  };
  // Three selected columns give three pairs, hence three results from one press. The order of
  // these calls fixes the indices used in the expected names below.
  add(run(SetupPanel(SA::TEST_WILCOXON, vars, {"SBP_0", "SBP_3", "SBP_12"}), "paired_columns", 0));
  add(run(SetupPanel(SA::TEST_FRIEDMAN, vars, {"SBP_0", "SBP_3", "SBP_12"}), "wide_format", 0));
  add(run(SetupPanel(SA::TEST_KENDALLW, vars, {"SBP_0", "SBP_3", "SBP_12", "r4", "sex"}), "stratified_raters", 0));
  const SetupPanel km(SA::TEST_KAPLANMEIER, vars, {"SBP_0", "Status", "sex", "S", "E_date", "X"});
  add(run(km, "survival", 0));
  // Text 3 of this run is the time unit; "weeks" reappears in the derived name "Time difference
  // (weeks)".
  add(run(km, "survival", 1, [](PressInput& in) { in.texts[3] = "weeks"; }));
  // Fatal on a mismatch, because the loops below index the results by position in the expected
  // list.
  ASSERT_EQ(state.cstats.size(), 3u + 1 + 1 + 2);

  // Paired and three-dates variables carry headers ("SBP 0, SBP 3", "E date"), while the
  // wide-format and rater slots carry names ("SBP_0").
  const std::vector<std::vector<std::string>> want = {
      {"SBP 0, SBP 3", "Measurement"},
      {"SBP 0, SBP 12", "Measurement"},
      {"SBP 3, SBP 12", "Measurement"},
      {"SBP_0, SBP_3, SBP_12", "Measurement", "subject Row_number"},
      {"sex", "[SBP_0]", "[SBP_3]", "[SBP_12]", "[r4]"},
      {"SBP_0", "Status=1", "sex"},
      {"Time difference (weeks)", "E date", "sex"},
  };
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(slot_names(*state.cstats[i]), want[i]) << i;

  const ProjectState back = decode_project(encode_project(state));
  ASSERT_EQ(back.cstats.size(), state.cstats.size());
  // The table's variables are the table's: no derived one joined them.
  ASSERT_EQ(back.variables.size(), vars.size());
  for (std::size_t i = 0; i < vars.size(); ++i) EXPECT_EQ(back.variables[i]->name, vars[i]->name);
  for (std::size_t i = 0; i < want.size(); ++i) {
    const StatAnalysis& a = *state.cstats[i];
    const StatAnalysis& b = *back.cstats[i];
    EXPECT_EQ(slot_names(b), want[i]) << i;
    EXPECT_EQ(labels_of(b), labels_of(a)) << i;
    EXPECT_EQ(b.result_text, a.result_text) << i;
    const double* pa = a.numbers.find("p");
    const double* pb = b.numbers.find("p");
    if (pa && pb) {
      // The comparison is exact, without tolerance; NaN needs its own branch because it never
      // equals itself.
      EXPECT_TRUE(*pa == *pb || (std::isnan(*pa) && std::isnan(*pb))) << i;
    }
  }
  // The paired variables kept the removed row missing in its own place.
  const auto& pair = std::get<StatvarPtr>(back.cstats[1]->statvars[0]);
  ASSERT_EQ(pair->data()->size(), 16u);
  // Result 1 pairs SBP 0 with SBP 12, stacked as 8 + 8 = 16 values. The removed 400 stood at index
  // 3 of SBP 12, so its place is 8 + 3 = 11.
  EXPECT_TRUE(pair->data()->is_na(8 + 3));

  // Selection goes by name, but the last pair reads "SBP 3, SBP 12", which is possible only if the
  // column headers came back along with the names.
  const SetupPanel reopened(SA::TEST_PAIREDTTEST, back.variables, {"SBP_0", "SBP_3", "SBP_12"});
  ASSERT_EQ(reopened.paired_columns().pairs.size(), 3u);
  EXPECT_EQ(reopened.paired_columns().pairs[2]->name, "SBP 3, SBP 12");
}

}  // namespace
}  // namespace tvx::gui
