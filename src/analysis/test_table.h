#pragma once
// The dispatch of the thirty analyses, shared by StatAnalysis's run (stat_analysis.cpp) and the
// table of their rows (test_table.cpp): what one run reads, and the row that says how a test runs.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/analysis_outcome.h"
#include "analysis/stat_analysis.h"
#include "analysis/test_spec.h"

namespace tvx {

// A slot as read at the start of a run.
struct SlotView {
  bool is_list = false;
  std::vector<VarSnapshot> members;
};

// The column of a variable as a run read it; refused when it has none.
const Column& column_of(const VarSnapshot& s);

// What one run works on: the slots and the subject as read when it started.
struct AnalysisRun {
  std::string test;
  std::vector<SlotView> args;
  std::optional<VarSnapshot> subject;
  Value m = Missing{};
  int width = 0;
  int height = 0;
  // The roles of the run: which snapshots stand in the first and second slot. The automatic
  // choice passes the grouping variable as the second slot's role, as a manual run expects it.
  const VarSnapshot* r1 = nullptr;
  const VarSnapshot* r2 = nullptr;

  const VarSnapshot& one(std::size_t slot) const {
    if (slot >= args.size()) {
      if (slot == 1) throw AnalysisInputError(test + " needs a second variable.");
      throw AnalysisInputError(test + " needs a third variable.");
    }
    if (args[slot].is_list || args[slot].members.size() != 1)
      throw AnalysisInputError(test + " needs a single variable in slot " + std::to_string(slot + 1) + ".");
    return args[slot].members.front();
  }
  const VarSnapshot& role1() const { return r1 ? *r1 : one(0); }
  const VarSnapshot& role2() const { return r2 ? *r2 : one(1); }

  // A slot as a list of columns and names: its list, or its one variable as a list of one.
  struct Members {
    std::vector<const Column*> columns;
    std::vector<std::string> names;
    std::vector<bool> categorical;  // typed categorical: a model takes it as a category, whatever its values
  };
  Members list(std::size_t slot) const {
    if (slot >= args.size())
      throw AnalysisInputError(test + (slot == 1 ? " needs a second variable." : " needs a third variable."));
    Members out;
    for (const auto& m : args[slot].members) {
      out.columns.push_back(&column_of(m));
      out.names.push_back(m.name);
      out.categorical.push_back(m.type == Statvar::TYPE_CATEGORICAL);
    }
    return out;
  }

  const Column* subject_column() const { return subject ? &column_of(*subject) : nullptr; }
  const std::string* subject_name() const { return subject ? &subject->name : nullptr; }
};

// The slots in their roles, and the test function it binds.
using Call = AnalysisOutcome (*)(const TestFunctions&, const AnalysisRun&);
// The outcome copied into the fields, by position (stat_analysis.cpp).
using Store = void (*)(StatAnalysis&, const AnalysisOutcome&);

void store_verdict(StatAnalysis& s, const AnalysisOutcome& o);
void store_counts(StatAnalysis& s, const AnalysisOutcome& o);
void store_group_rows(StatAnalysis& s, const AnalysisOutcome& o);
void store_rank_pairwise(StatAnalysis& s, const AnalysisOutcome& o);
void store_summary(StatAnalysis& s, const AnalysisOutcome& o);
void store_grouped(StatAnalysis& s, const AnalysisOutcome& o);
void store_grouped_effects(StatAnalysis& s, const AnalysisOutcome& o);
void store_survival(StatAnalysis& s, const AnalysisOutcome& o);
void store_roc(StatAnalysis& s, const AnalysisOutcome& o);
void store_normality(StatAnalysis& s, const AnalysisOutcome& o);
void store_kendall(StatAnalysis& s, const AnalysisOutcome& o);
void store_cohen(StatAnalysis& s, const AnalysisOutcome& o);
void store_fleiss(StatAnalysis& s, const AnalysisOutcome& o);
void store_prediction(StatAnalysis& s, const AnalysisOutcome& o);
void store_percent(StatAnalysis& s, const AnalysisOutcome& o);

// A post-hoc family: the roles a pairwise table is computed again from.
struct PosthocFamily {
  const char* name;
  PosthocContext (*roles)(const AnalysisRun&);
};

// One analysis's row: how it runs, and its `TestSpec`.
struct TestEntry {
  TestSpec spec;
  Call call;           // the slots in their roles, and the function it binds
  std::size_t length;  // of the outcome
  Store store;
  bool grouped_figure = false;             // drawn with the run's value and grouping sides
  const PosthocFamily* posthoc = nullptr;  // none: the result has no pairwise table to compute again
  const char* third_slot = nullptr;        // the refusal of a run without its third slot; none: it may be left out
  const char* no_figure_note = nullptr;    // logged with the result text when a failed run draws nothing
  // What the assumption check says when a continuous variable is not normal: a warning of its
  // own (a translation key), or the test to run instead.
  const char* normality_warning = nullptr;
  const char* normal_alternative = nullptr;
};

// The row of a test name, or nullptr for a name that is none of the thirty.
const TestEntry* test_entry(std::string_view test);

}  // namespace tvx
