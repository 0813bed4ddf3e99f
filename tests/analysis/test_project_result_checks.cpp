// Every analysis the program offers, run on real data sets (and each post-hoc procedure its test
// offers), saved in a project and opened again: what a result's records say of each other is
// found to agree, with no refusal and no warning. Then each contradiction, made by editing one
// value of such a project, is refused or mended with the record named.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "analysis/parse_dataframe.h"
#include "analysis/posthoc.h"
#include "analysis/project_state.h"
#include "core/language.h"
#include "core/plain_codec.h"

#include "../test_data.h"

namespace tvx {
namespace {

using SA = StatAnalysis;

// A data set, a test and its slots (lists separated by commas), as the driver is asked.
struct Run {
  // Serves as the key of the project the run goes into and as the name of the data set to load;
  // "raters" is the one name built in this file instead.
  const char* data;
  // A view, not a copy: the rows give it the named constants of StatAnalysis.
  std::string_view test;
  const char* v1;
  // Null here or in v3 means the test has no such slot, and projects() then pushes nothing for it.
  const char* v2 = nullptr;
  const char* v3 = nullptr;
  // Names the variable that pairs the measurements. It goes to the run as an argument of its own
  // and takes up no slot.
  const char* subject = nullptr;
};

// The order of rows within one data set matters: results are appended in this order, and the
// edited cases below address the mtcars results by position. A new mtcars row placed before the
// Pearson one of mpg and hp would shift those positions, so it belongs after it. Rows of other
// data sets can move freely.
const Run kRuns[] = {
    {"mtcars", SA::TEST_CHISQUARE, "am", "vs"},
    {"mtcars", SA::TEST_CHISQUARE, "am", "cyl"},
    {"sleep", SA::TEST_TTEST, "extra", "group"},
    {"mtcars", SA::TEST_TTEST, "mpg", "am"},
    {"sleep", SA::TEST_MANNWHITNEYUTEST, "extra", "group"},
    {"PlantGrowth", SA::TEST_ANOVA, "weight", "group"},
    {"InsectSprays", SA::TEST_ANOVA, "count", "spray"},
    {"mtcars", SA::TEST_ANOVA, "mpg", "cyl"},
    {"chickwts", SA::TEST_KRUSKALWALLIS, "weight", "feed"},
    {"cats", SA::TEST_PEARSONCORRELATION, "Bwt", "Hwt"},
    {"mtcars", SA::TEST_PEARSONCORRELATION, "mpg", "hp"},
    {"mtcars", SA::TEST_SPEARMANCORRELATION, "mpg", "hp"},
    {"veteran", SA::TEST_KAPLANMEIER, "time", "status", "trt"},
    {"sleep", SA::TEST_WILCOXON, "extra", "group", nullptr, "ID"},
    {"sleep", SA::TEST_PAIREDTTEST, "extra", "group", nullptr, "ID"},
    {"warpbreaks", SA::TEST_MANOVA, "breaks", "wool,tension"},
    {"warpbreaks", SA::TEST_TWOAWAYANOVA, "breaks", "wool", "tension"},
    {"ToothGrowth", SA::TEST_TWOAWAYANOVA, "len", "supp", "dose"},
    {"sleep", SA::TEST_REPEATEDANOVA, "extra", "group", nullptr, "ID"},
    {"mtcars", SA::TEST_ANCOVA, "mpg", "am", "wt"},
    {"warpbreaks", SA::TEST_FRIEDMAN, "breaks", "tension"},
    {"sleep", SA::TEST_FRIEDMAN, "extra", "group", nullptr, "ID"},
    {"mtcars", SA::TEST_PARTIALPEARSON, "mpg", "hp", "wt"},
    {"mtcars", SA::TEST_PARTIALSPEARMAN, "mpg", "hp", "wt,disp"},
    {"cats", SA::TEST_SIMPLELINEARREG, "Hwt", "Bwt"},
    {"mtcars", SA::TEST_MULTIPLELINEARREG, "mpg", "wt,hp,am"},
    {"birthwt", SA::TEST_MULTIPLELOGREG, "low", "age,lwt,smoke,ht"},
    {"birthwt", SA::TEST_MULTIPLEMULTINOMREG, "race", "age,lwt,smoke"},
    {"birthwt", SA::TEST_AUTOPREDICTORSELECTION, "low", "age,lwt,smoke,ht,ui"},
    {"warpbreaks", SA::TEST_SCHEIRERRAYHARE, "breaks", "wool", "tension"},
    {"cats", SA::TEST_THEILSEN, "Hwt", "Bwt"},
    {"mtcars", SA::TEST_ROCCURVE, "mpg", "am"},
    {"PlantGrowth", SA::TEST_SHAPIROWILK, "weight"},
    {"PlantGrowth", SA::TEST_SHAPIROWILK, "weight", "group"},
    {"indometh_wide", SA::TEST_KENDALLW, "Subject", "t0_25,t1,t2"},
    {"survey", SA::TEST_COHENKAPPA, "W_Hnd", "Clap"},
    {"mtcars", SA::TEST_COHENKAPPA, "am", "vs"},
    {"raters", SA::TEST_FLEISSKAPPA, "case", "r1,r2,r3,r4"},
    {"mtcars", SA::TEST_PERCENTAGREEMENT, "am", "vs"},
};

// Four raters' grades of 30 cases (no data set of ours has raters).
Table raters() {
  Table t;
  std::vector<std::int64_t> cases;
  std::vector<std::vector<std::string>> grades(4);
  // Grades come from arithmetic instead of a random source, so they are the same on every run. For
  // case 2 the first rater gets (2 * 3 + 0) % 7 % 3 = 0, an "a", and the second (2 * 4 + 1) % 7 %
  // 3 = 2, a "c": the raters agree on some cases and differ on others.
  for (int i = 0; i < 30; ++i) {
    cases.push_back(i);
    for (int j = 0; j < 4; ++j) grades[j].push_back(std::string(1, "abc"[(i * (3 + j) + j * j) % 7 % 3]));
  }
  t.add_column("case", Column::ints(cases));
  // Labels count from one, r1 to r4, as the Fleiss row of the table spells them.
  for (int j = 0; j < 4; ++j) t.add_column("r" + std::to_string(j + 1), Column::texts(grades[j]));
  return t;
}

std::vector<std::string> split(const char* names) {
  std::vector<std::string> out;
  std::string s = names;
  // For "wt,hp" the first pass takes "wt" and moves to 3, the second takes "hp" and moves to 6,
  // past the size of 5, which ends the loop. The condition includes the size itself, so an empty
  // string or a trailing comma still yields one empty name, which the variable lookup then
  // reports.
  for (std::size_t at = 0; at <= s.size();) {
    // After the last comma find gives npos; the minimum turns that into the end of the string.
    const std::size_t comma = std::min(s.find(',', at), s.size());
    out.push_back(s.substr(at, comma - at));
    at = comma + 1;
  }
  return out;
}

// One project per data set, its variables described, with every run on it, and a run of each
// post-hoc procedure its test offers besides the test's own.
std::vector<ProjectState> projects() {
  // A map sorted by name, so the projects come out in alphabetical order of their data sets and
  // not in the order of the table.
  std::map<std::string, ProjectState> by_data;
  for (const Run& run : kRuns) {
    ProjectState& s = by_data[run.data];
    // An empty variable list marks a project just created by the lookup above, so a data set is
    // parsed and described once, at its first run.
    if (s.variables.empty()) {
      const std::string name = run.data;
      s.variables = parse_dataframe(name == "raters" ? raters() : test_data::dataset(name)).variables;
      for (auto& v : s.variables) v->generate_descriptives();
      s.desc_vars = s.variables;
    }
    // Hands out the project's own shared variable, not a copy, so the results of a project and its
    // variable list refer to the same objects. An unknown name throws, which exposes a misspelt
    // row.
    const auto var = [&](const std::string& name) {
      for (const auto& v : s.variables)
        if (v->name == name) return v;
      throw std::runtime_error("no variable " + name);
    };
    // One name becomes a single variable and several become a list, the two forms a slot can hold.
    // The return type is spelled out because the two returns differ in type.
    const auto slot = [&](const char* names) -> Slot {
      const std::vector<std::string> list = split(names);
      if (list.size() == 1) return var(list[0]);
      StatvarList vars;
      for (const auto& n : list) vars.push_back(var(n));
      return vars;
    };
    std::vector<Slot> slots{slot(run.v1)};
    if (run.v2) slots.push_back(slot(run.v2));
    if (run.v3) slots.push_back(slot(run.v3));
    // Runs the test afresh on each call. Recomputing the pairwise table changes the analysis it is
    // called on, so each procedure needs an analysis of its own, and the one kept in qstats stays
    // as the test left it.
    const auto make = [&] {
      auto a = std::make_shared<SA>(slots);
      a->run_specifc_test(run.test, 500, 0.6, std::nullopt, run.subject ? var(run.subject) : nullptr);
      return a;
    };
    s.qstats.push_back(make());
    const auto offered = posthoc::available(run.test);
    // Starts at 1 because the first procedure offered is the one the plain run already used. A
    // test that offers none or one adds nothing here.
    for (std::size_t k = 1; k < offered.size(); ++k) {
      auto a = make();
      const auto choices = a->posthoc_control_choices();
      // The first choice serves as the control group, and only for a procedure that needs one;
      // otherwise the procedure is called without a control.
      const std::optional<std::string> control =
          offered[k]->needs_control && !choices.empty() ? std::optional(choices.front()) : std::nullopt;
      // A procedure that reports no recomputation is left out, and the minimum counts in the first
      // test keep such omissions from emptying the check.
      if (a->recompute_pairwise(std::string(offered[k]->key), control)) s.cstats.push_back(a);
    }
  }
  std::vector<ProjectState> out;
  for (auto& [name, s] : by_data) out.push_back(std::move(s));
  return out;
}

// Built at the first call and then shared by the tests, since running every analysis is the costly
// part. It is handed out as const; the cases that edit a project work on a decoded copy.
const std::vector<ProjectState>& all_projects() {
  static const std::vector<ProjectState> p = projects();
  return p;
}

class ProjectResultChecks : public ::testing::Test {
 protected:
  // The expected refusals and warnings are English text. The projects are also first built inside
  // a test body, after this call, so their result texts are English too.
  void SetUp() override { set_language("en"); }
};

TEST_F(ProjectResultChecks, EveryAnalysisOfTheProgramOpensAgainWithoutAWord) {
  std::size_t results = 0, pairwise = 0;
  for (const ProjectState& s : all_projects()) {
    for (const auto* list : {&s.qstats, &s.cstats})
      for (const auto& a : *list) {
        ++results;
        // An unset success counts as a failure, just as false does.
        EXPECT_TRUE(a->success && *a->success) << *a->test << ": " << a->result_text;
        pairwise += a->pairwise_table.has_value();
      }
    // Caught inside the loop, so a refusal of one data set's project is reported and the remaining
    // projects are still checked.
    try {
      const ProjectState back = decode_project(encode_project(s));
      for (const std::string& w : back.warnings) ADD_FAILURE() << w;
      EXPECT_EQ(back.qstats.size(), s.qstats.size());
      EXPECT_EQ(back.cstats.size(), s.cstats.size());
    } catch (const std::exception& e) {
      ADD_FAILURE() << s.qstats.front()->test.value_or("") << ": " << e.what();
    }
  }
  // Every test and the post-hoc procedures: the table was run as meant.
  EXPECT_GE(results, std::size(kRuns) + 10);
  // A floor for the pairwise tables: without it the round trip could pass while hardly any table
  // was there to be compared.
  EXPECT_GE(pairwise, 15u);
}

// --- Contradictions made by editing one value ---------------------------------------------------

// The project of mtcars (the one data set with an "mpg"), as a plain value to edit.
PlainValue mtcars_plain() {
  // Encodes and decodes anew on each call, so the edit of one case never reaches the next.
  for (const ProjectState& s : all_projects())
    if (std::any_of(s.variables.begin(), s.variables.end(), [](const StatvarPtr& v) { return v->name == "mpg"; }))
      return decode_plain(encode_project(s));
  throw std::runtime_error("no project of mtcars");
}

PlainValue& entry(PlainMap& m, const std::string& key) {
  // Keys of a plain map need not be texts, hence the test of the kind before the comparison. The
  // reference returned points into the map, so it is to be used before entries are added or
  // removed. A missing key throws instead of being added.
  for (auto& [k, v] : m)
    if (k.is<std::string>() && k.as<std::string>() == key) return v;
  throw std::runtime_error("no entry " + key);
}

PlainValue& field(PlainRecord& r, const std::string& name) {
  for (auto& [k, v] : r.fields)
    if (k == name) return v;
  throw std::runtime_error("no field " + name);
}

PlainRecord& record(PlainValue& v) { return std::get<PlainRecord>(v); }

// Result i of Quick Statistics of the mtcars project: 0 chi-squared am and vs, 1 chi-squared am
// and cyl, 2 t test mpg by am, 3 ANOVA mpg by cyl, 4 Pearson mpg and hp, ...
PlainRecord& result(PlainMap& top, std::size_t i) {
  // Walks from the top map to the "state" record, its "qstats" list and then the item; at() throws
  // for a position beyond the list.
  return record(std::get<PlainList>(field(record(entry(top, "state")), "qstats")).at(i));
}

PlainMap& numbers(PlainRecord& r) { return std::get<PlainMap>(field(r, "numbers")); }

// Replaces a number the result already has. A key it lacks throws, so a case cannot pass by adding
// a stray entry.
void set_stored_number(PlainRecord& r, const std::string& key, double x) { entry(numbers(r), key) = x; }

// Changes the key alone; the value and its place in the map stay.
void rename_number(PlainRecord& r, const std::string& from, const std::string& to) {
  for (auto& [k, v] : numbers(r))
    if (k.as<std::string>() == from) k = to;
}

// A cell of the pairwise table of a result, set to x.
void set_pairwise_cell(PlainRecord& r, const std::string& column, std::size_t row, Value x) {
  auto& t = std::get<TablePtr>(field(r, "pairwise_table"));
  // The table sits behind a shared pointer, so the change is made on a copy and the field is
  // pointed at that copy at the end.
  auto copy = std::make_shared<Table>(*t);
  const std::size_t j = static_cast<std::size_t>(
      std::find(copy->column_labels().begin(), copy->column_labels().end(), column) - copy->column_labels().begin());
  Column& c = copy->column(j);
  // Rebuilds the column from its values with one replaced, keeping its kind. The value given must
  // match: a string for a text column, a double for the others, or std::get throws.
  Column changed = c.kind() == ValueKind::Text ? [&] {
    std::vector<std::string> v = c.text_data();
    v[row] = std::get<std::string>(x);
    return Column::texts(v);
  }()
                                               : [&] {
                                                   std::vector<double> v = c.float_data();
                                                   v[row] = std::get<double>(x);
                                                   return Column::floats(v);
                                                 }();
  // The rebuilt column is made from values alone, so the row labels are carried over before it
  // takes the old one's place.
  changed.set_row_labels(c.row_labels());
  c = std::move(changed);
  t = copy;
}

// The position in the pool is what a VarRef stores, so this turns a name into a reference for the
// slot edits.
std::uint64_t pool_index(PlainMap& top, const std::string& name) {
  PlainList& pool = std::get<PlainList>(entry(top, "pool"));
  for (std::size_t i = 0; i < pool.size(); ++i)
    if (std::get<std::string>(field(record(pool[i]), "name")) == name) return i;
  throw std::runtime_error("no variable " + name);
}

TEST_F(ProjectResultChecks, EachContradictionIsRefusedOrMendedWithTheRecordNamed) {
  // Each case sets either refusal or warning and leaves the other null. With a refusal the file
  // must not open; with a warning it must open, and key and mended then say which number was put
  // right and to what.
  struct Case {
    const char* name;
    std::function<void(PlainMap&)> edit;
    const char* refusal;  // a part of the refusal, or null
    const char* warning;  // a part of the warning, or null
    const char* key = nullptr;
    double mended = 0;  // the number as opened
  };
  // The numbers in the messages follow from the edits. In the first case r becomes -0.5 while t
  // stays -6.74239; with 32 cars df is 30, and -0.5 * sqrt(30 / 0.75) = -3.16228, the value the
  // refusal quotes.
  const Case cases[] = {
      {"a correlation's r beside its t", [](PlainMap& top) { set_stored_number(result(top, 4), "r", -0.5); },
       "qstats[4]: StatAnalysis.numbers.t: -6.74239 disagrees with r * sqrt(df / (1 - r^2)) = -3.16228", nullptr},
      {"a Levene p beside its statistic", [](PlainMap& top) { set_stored_number(result(top, 3), "levene_p", 0.5); },
       "qstats[3]: StatAnalysis.numbers.levene_p: 0.5 is not the p-value of levene_statistic = 5.50706 on 2 and 29",
       nullptr},
      {"a post-hoc difference its means do not give",
       [](PlainMap& top) { set_pairwise_cell(result(top, 3), "Mean Diff.", 0, 7.92); },
       "qstats[3]: StatAnalysis.pairwise_table.Mean Diff.: 7.92 of row 1 disagrees with the means 26.6636 and "
       "19.7429",
       nullptr},
      {"a post-hoc standard error below zero",
       [](PlainMap& top) { set_pairwise_cell(result(top, 3), "Std Err", 1, -0.5); },
       "qstats[3]: StatAnalysis.pairwise_table.Std Err: the standard error -0.5 of row 2 is below zero", nullptr},
      {"a pairwise row naming no group",
       [](PlainMap& top) { set_pairwise_cell(result(top, 3), "Group2", 0, std::string("7")); },
       "qstats[3]: StatAnalysis.pairwise_table: row 1 names a group '7' the result does not have", nullptr},
      {"a number under a name no run writes",
       [](PlainMap& top) { rename_number(result(top, 2), "mean_difference", "mean_diffelence"); },
       "qstats[2]: StatAnalysis.numbers: 'mean_diffelence' is the name of no number a run writes", nullptr},
      {"an ANOVA table's number under a broken name",
       [](PlainMap& top) { rename_number(result(top, 3), "anova_table.within.ss", "anova_tbble.within.ss"); },
       "qstats[3]: StatAnalysis.numbers: 'anova_tbble.within.ss' is the name of no number a run writes", nullptr},
      {"a slot moved to another variable",
       [](PlainMap& top) { field(result(top, 4), "v2") = VarRef{pool_index(top, "mpg")}; },
       "qstats[4]: StatAnalysis.v2: the slot holds 'mpg', not the result's variable 2 'hp'", nullptr},
      {"a variable of the list moved to another",
       [](PlainMap& top) {
         // The mirror of the case before: here the list changes and the slot keeps 'mpg', yet the
         // refusal again names the slot as the part that disagrees.
         std::get<PlainList>(field(result(top, 4), "statvars"))[0] = VarRef{pool_index(top, "qsec")};
       },
       "qstats[4]: StatAnalysis.v1: the slot holds 'mpg', not the result's variable 1 'qsec'", nullptr},
      {"a Cohen's d its group rows do not give",
       [](PlainMap& top) { set_stored_number(result(top, 2), "cohens_d", 0.1); }, nullptr,
       "qstats[2]: StatAnalysis.numbers.cohens_d: 0.1 is not the Cohen's d of the group rows (1.47795)", "cohens_d",
       1.4778},
      {"a power its n and r do not give", [](PlainMap& top) { set_stored_number(result(top, 4), "power", 0.42); },
       nullptr, "qstats[4]: StatAnalysis.numbers.power: 0.42 is not the power of r and effective_n (0.99", "power",
       0.9999},
      {"a t test's power its d and sizes do not give",
       [](PlainMap& top) { set_stored_number(result(top, 2), "power", 0.1); }, nullptr,
       "qstats[2]: StatAnalysis.numbers.power: 0.1 is not the power of cohens_d and the group sizes", "power", 0.9},
      {"a chi-squared n beside its table", [](PlainMap& top) { set_stored_number(result(top, 1), "n", 31); }, nullptr,
       "qstats[1]: StatAnalysis.numbers.n: 31 is not the count of the contingency table's cells (32); 32 is shown", "n",
       32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlainValue top = mtcars_plain();
    // Done outside the try block, so a helper that finds no such field or key fails the test and
    // is not mistaken for a refusal.
    c.edit(std::get<PlainMap>(top));
    try {
      const ProjectState s = decode_project(encode_plain(top));
      // Reaching this line means the project opened, which is wrong for a case that expects a
      // refusal. The assertion leaves the whole test, so later cases do not run after it fails.
      ASSERT_EQ(c.refusal, nullptr) << "accepted";
      const bool said = std::any_of(s.warnings.begin(), s.warnings.end(),
                                    [&](const std::string& w) { return w.find(c.warning) != std::string::npos; });
      EXPECT_TRUE(said) << (s.warnings.empty() ? std::string("no warning") : s.warnings.front());
      const std::string where = c.warning;
      // Reads the result's position out of the expected warning: from "qstats[2]: ..." the text
      // after the bracket is "2]: ...", and stoul stops at the closing one. A warning case must
      // therefore name its record in this form.
      const std::size_t i = std::stoul(where.substr(where.find('[') + 1));
      const double* x = s.qstats.at(i)->numbers.find(c.key);
      ASSERT_NE(x, nullptr);
      // The tolerance is a tenth of the expected value, so rounded figures suffice in the table:
      // 1.4778 accepts about 1.33 to 1.63, far from the edited 0.1.
      EXPECT_NEAR(*x, c.mended, 0.1 * c.mended);
      // One edit must bring exactly one warning: mending a number may not set off complaints about
      // others.
      EXPECT_EQ(s.warnings.size(), 1u);
    } catch (const ProjectFormatError& e) {
      // A refusal of a project that should have been mended ends here, with the refusal's text
      // shown.
      ASSERT_NE(c.refusal, nullptr) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace tvx
