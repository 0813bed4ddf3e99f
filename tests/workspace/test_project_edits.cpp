// A real project (mtcars: its variables described, a t test, an ANOVA with its pairwise table, a
// correlation and a chi-squared test, a combined figure and a ticked correction family) edited one
// record at a time as a careless editor would: every edit its own records contradict is refused
// with the record named, or opens with the damaged part set aside or a derived value taken from
// the data, and a warning naming it. The project as saved opens without a word.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "analysis/parse_dataframe.h"
#include "analysis/plot_type_offer.h"
#include "analysis/project_state.h"
#include "analysis/stat_analysis_figure.h"
#include "core/language.h"
#include "core/plain_codec.h"
#include "figures/combined_plot.h"
#include "figures/plot_combiner.h"
#include "figures/plot_types.h"
#include "workspace/multiple_comparisons_model.h"
#include "workspace/tab_state_plain.h"

#include "../test_data.h"

namespace tvx::gui {
namespace {

using SA = StatAnalysis;

// qstats: 0 T-Test mpg by am, 1 ANOVA mpg by cyl, 2 Pearson mpg and hp, 3 Chi-squared am and cyl;
// the three with one p-value ticked as the correction family.
ProjectState mtcars_project() {
  ParsedData parsed = parse_dataframe(test_data::dataset("mtcars"));
  ProjectState s;
  s.variables = parsed.variables;
  // Each variable is described and drawn here because the combined figure below dereferences
  // `figure()`, which needs a drawn one.
  for (auto& v : s.variables) {
    v->generate_descriptives();
    v->draw_desc_plot(300, 0.75);
  }
  // The described variables are the same objects as the project's variables, not copies, so the
  // saved file can refer to both through one pool.
  s.desc_vars = s.variables;
  // Returns the shared pointer itself, so a result built from it points at the project's own
  // variable. A misspelt name throws instead of handing a null slot to a test.
  const auto var = [&](const std::string& name) {
    for (const auto& v : s.variables)
      if (v->name == name) return v;
    throw std::runtime_error("no variable " + name);
  };
  const auto run = [&](StatvarPtr a, StatvarPtr b, std::string_view test) {
    auto r = std::make_shared<SA>(std::vector<Slot>{a, b});
    r->run_specifc_test(test, 500, 0.6, std::nullopt, nullptr);
    return r;
  };
  // The order matters: the cases below pick a result by its index, and the expected messages name
  // it the same way, as in qstats[1] for the ANOVA. A new result belongs at the end.
  s.qstats = {run(var("mpg"), var("am"), SA::TEST_TTEST), run(var("mpg"), var("cyl"), SA::TEST_ANOVA),
              run(var("mpg"), var("hp"), SA::TEST_PEARSONCORRELATION), run(var("am"), var("cyl"), SA::TEST_CHISQUARE)};
  s.gen_desc = s.gen_qstat = true;
  // A grid of the figures of mpg and hp, as the combiner keeps its sources.
  std::vector<pcomb::SourceFigure> sources;
  for (const char* name : {"mpg", "hp"}) {
    pcomb::SourceFigure src;
    // The key repeats the test and the variable set below, giving "desc|Data Summary|mpg#0" for
    // mpg. Reading a project compares them, so the three must change together.
    src.key = std::string("desc|Data Summary|") + name + "#0";
    src.label = name;
    src.test = "Data Summary";
    src.variables = name;
    src.plot_type = var(name)->fig_type().value_or("");
    src.figure = *var(name)->figure();
    // The profile is computed from the copied figure, so it has to follow the assignment of the
    // figure.
    src.profile = pcomb::profile(src.figure);
    sources.push_back(std::move(src));
  }
  s.combined_plots.push_back(std::make_shared<pcomb::CombinedPlot>("grid", std::move(sources)));
  // The tab is run as a user would: it takes in the results, ticks what it shows and corrects the
  // family. Only then is its state taken, so the saved ticks belong to these very results.
  MultipleComparisonsModel tab;
  tab.refresh(s.qstats, s.cstats);
  tab.select_shown();
  tab.recompute();
  s.mcorr_state = tab_state_to_plain(tab.get_state());
  return s;
}

// Built at the first call and shared by the tests after that, since parsing, testing and drawing
// are slow to repeat. It is const because a test that changed it would alter the starting point of
// the others; edits are made on a decoded copy.
const ProjectState& project() {
  static const ProjectState s = mtcars_project();
  return s;
}

// Finds a field by a linear search and, where the record lacks it, appends a null one, so an edit
// can also add a field. A misspelt name therefore gives no error here: it adds a stray field. Do
// not hold the returned reference across a call that may append to the same record.
PlainValue& field(PlainRecord& r, const std::string& name) {
  for (auto& [k, v] : r.fields)
    if (k == name) return v;
  r.fields.emplace_back(name, PlainNull{});
  return r.fields.back().second;
}

// The same find-or-append for a map. Its keys are plain values of any kind, so the kind is checked
// before the key is read as text.
PlainValue& entry(PlainMap& m, const std::string& key) {
  for (auto& [k, v] : m)
    if (k.is<std::string>() && k.as<std::string>() == key) return v;
  m.emplace_back(key, PlainNull{});
  return m.back().second;
}

// std::get throws when the value is of another kind, so an edit that takes a wrong path through
// the payload fails at once instead of changing nothing.
PlainRecord& record(PlainValue& v) { return std::get<PlainRecord>(v); }
PlainList& list(PlainValue& v) { return std::get<PlainList>(v); }

// The payload of the project with one edit to its top map.
std::string edited(const std::function<void(PlainMap& top)>& edit) {
  // Decoding the encoded project gives a fresh tree for each call, so edits neither add up nor
  // reach the shared project. The tree goes back through encode_plain, because an edited one need
  // no longer be a state that encode_project could be given.
  PlainValue top = decode_plain(encode_project(project()));
  edit(std::get<PlainMap>(top));
  return encode_plain(top);
}

PlainRecord& state_of(PlainMap& top) { return record(entry(top, "state")); }
// Reaches result i through the state's list; `at` throws for an index past the end.
PlainRecord& result(PlainMap& top, std::size_t i) { return record(list(field(state_of(top), "qstats")).at(i)); }
// The position in the pool is what a VarRef holds, so this index serves both to reach a variable's
// record and to point a result at another variable.
std::size_t pool_index(PlainMap& top, const std::string& name) {
  PlainList& pool = list(entry(top, "pool"));
  for (std::size_t i = 0; i < pool.size(); ++i)
    if (std::get<std::string>(field(record(pool[i]), "name")) == name) return i;
  throw std::runtime_error("no variable " + name);
}
PlainRecord& variable(PlainMap& top, const std::string& name) {
  return record(list(entry(top, "pool")).at(pool_index(top, name)));
}

// Writes into the result's flat map of numbers, whose keys are dotted paths such as "groups.4.n".
// The value is stored as a double even for a count, while the group's own row holds its count as
// an integer.
void set_number(PlainRecord& r, const std::string& key, double x) {
  PlainValue& v = entry(std::get<PlainMap>(field(r, "numbers")), key);
  v = x;
}

// The rows are matched by the group's label as text, so the four-cylinder group is "4", not a
// number or a position.
PlainRecord& group_row(PlainRecord& r, const std::string& group) {
  for (PlainValue& row : list(field(r, "group_statistics")))
    if (std::get<std::string>(field(record(row), "group")) == group) return record(row);
  throw std::runtime_error("no group " + group);
}

void set_descriptive(PlainRecord& v, const std::string& key, PlainValue x) {
  entry(std::get<PlainMap>(field(v, "descriptives")), key) = std::move(x);
}

// A descriptive may be stored as an integer or as a double; whatever is not a double is read as an
// integer and widened.
double descriptive(PlainRecord& v, const std::string& key) {
  const PlainValue& x = entry(std::get<PlainMap>(field(v, "descriptives")), key);
  return x.is<double>() ? x.as<double>() : static_cast<double>(x.as<std::int64_t>());
}

PlainMap& mcorr(PlainMap& top) { return std::get<PlainMap>(field(state_of(top), "mcorr_state")); }

// A figure kind no result of the test is drawn in.
std::string kind_not_drawn_by(std::string_view test) {
  // Takes the first kind in the program's list that the test does not draw, so the case still
  // holds when kinds are added. If no such kind is left, it throws instead of returning one that
  // would be accepted.
  for (const PlotTypeEntry& k : all_plot_types())
    if (!test_draws_kind(test, k.value)) return k.value;
  throw std::runtime_error("every kind is drawn");
}

// What opening the payload says: the refusal, else the warnings of the records and of the family.
struct Opened {
  std::string refusal;
  std::vector<std::string> warnings;
  ProjectState state;
};

// A refusal ends the opening: the warnings stay empty and the state stays default. Otherwise the
// decoder's warnings come first and those of the correction family follow. The family is checked
// outside the try block, so an exception from there fails the test instead of passing for a
// refusal.
Opened open(const std::string& payload) {
  Opened out;
  try {
    out.state = decode_project(payload);
  } catch (const std::exception& e) {
    out.refusal = e.what();
    return out;
  }
  out.warnings = out.state.warnings;
  const nlohmann::json mcorr = tab_state_from_plain(out.state.mcorr_state, "mcorr_state");
  for (auto& w : MultipleComparisonsModel::state_problems(mcorr, out.state.qstats, out.state.cstats))
    out.warnings.push_back(w);
  return out;
}

class ProjectEdits : public ::testing::Test {
 protected:
  // The expected messages are English text, so the language is set before each test, whatever an
  // earlier one left.
  void SetUp() override { set_language("en"); }
};

// The counterpart of the table below: without it, a reader that warned about every file could pass
// many of those cases.
TEST_F(ProjectEdits, TheProjectAsSavedOpensWithoutAWord) {
  const Opened o = open(encode_project(project()));
  EXPECT_EQ(o.refusal, "");
  // The streamed text is evaluated only when the check fails, which means there is a first warning
  // to show.
  EXPECT_TRUE(o.warnings.empty()) << o.warnings.front();
  EXPECT_EQ(o.state.combined_plots.size(), 1u);
}

TEST_F(ProjectEdits, EveryEditItsRecordsContradictIsRefusedOrSaid) {
  struct Case {
    const char* name;
    std::function<void(PlainMap&)> edit;
    const char* refusal;  // a part of the refusal, or null
    const char* warning;  // a part of a warning, or null
  };
  // Each case sets exactly one of refusal and warning, and the loop relies on it: a case without a
  // refusal has its warning read without a null check. Several values are stored twice, in a row
  // and in the numbers. An edit of both copies leaves the data as the only thing to contradict it;
  // an edit of one tests the copies against each other.
  const Case cases[] = {
      {"a group's count over a column of 11",
       [](PlainMap& top) {
         // Row and copy both say 23, so they agree; only the column, with 11 cars of four
         // cylinders, shows the count to be wrong.
         PlainRecord& anova = result(top, 1);
         field(group_row(anova, "4"), "n") = std::int64_t{23};
         set_number(anova, "groups.4.n", 23);
       },
       nullptr, "qstats[1]: StatAnalysis.group_statistics[4]: the file's row of the group (n 23, mean 26.6636"},
      {"a t test's group over its column",
       [](PlainMap& top) {
         PlainRecord& t = result(top, 0);
         field(group_row(t, "1"), "n") = std::int64_t{20};
         set_number(t, "groups.1.n", 20);
       },
       nullptr, "qstats[0]: StatAnalysis.group_statistics[1]: the file's row of the group (n 20, mean 24.3923"},
      {"a group's mean over its column",
       [](PlainMap& top) {
         // The mean goes from 17.1474 to 18 in both places, so the comparison with the column's
         // values has to find it.
         PlainRecord& t = result(top, 0);
         field(group_row(t, "0"), "mean") = 18.0;
         set_number(t, "groups.0.mean", 18.0);
       },
       nullptr, "qstats[0]: StatAnalysis.group_statistics[0]: the file's row of the group (n 19, mean 18, "},
      {"a group's count against its own copy",
       [](PlainMap& top) { field(group_row(result(top, 1), "4"), "n") = std::int64_t{12}; }, nullptr,
       "qstats[1]: StatAnalysis.group_statistics[4]: the file's row of the group (n 12, "},
      {"df_within beside the table's", [](PlainMap& top) { set_number(result(top, 1), "df_within", 28); },
       "qstats[1]: StatAnalysis.numbers.df_within: 28 disagrees with anova_table.within.df 29", nullptr},
      {"a Welch df of 300 on 32 rows", [](PlainMap& top) { set_number(result(top, 0), "df", 300); },
       "qstats[0]: StatAnalysis.numbers.df: 300 cannot be the degrees of freedom", nullptr},
      {"a Welch df its p contradicts", [](PlainMap& top) { set_number(result(top, 0), "df", 40); },
       "qstats[0]: StatAnalysis.numbers.p: 0.00137364 is not the p-value of statistic = 3.76712, df = 40", nullptr},
      {"a p of 0.5 where the statistic gives 0.00137",
       [](PlainMap& top) {
         // p is held in three places and all three become 0.5, so no copy disagrees with another.
         // What is left to find it is the p-value recomputed from the statistic 3.76712 and df
         // 18.3323, which is 0.00137364.
         PlainRecord& t = result(top, 0);
         set_number(t, "p", 0.5);
         field(record(field(t, "sig_p")), "p") = 0.5;
         field(record(field(t, "sig_p")), "raw_p") = 0.5;
       },
       "qstats[0]: StatAnalysis.numbers.p: 0.5 is not the p-value of statistic = 3.76712, df = 18.3323 (0.00137364)",
       nullptr},
      {"a verdict's raw p beside its p",
       [](PlainMap& top) { field(record(field(result(top, 0), "sig_p")), "raw_p") = 0.002; },
       "qstats[0]: StatAnalysis.sig_p.raw_p: 0.002 disagrees with sig_p.p 0.00137364", nullptr},
      {"the numbers' p beside the verdict's", [](PlainMap& top) { set_number(result(top, 0), "p", 0.002); },
       "qstats[0]: StatAnalysis.numbers.p: 0.002 is not the p-value of statistic = 3.76712", nullptr},
      {"an F that its mean squares do not give",
       [](PlainMap& top) { set_number(result(top, 1), "anova_table.between.f", 30.0); },
       "qstats[1]: StatAnalysis.numbers.anova_table.between.f: 30 disagrees with ms / ms of within", nullptr},
      {"a data value changed under the stored mean and maximum",
       [](PlainMap& top) {
         PlainRecord& mpg = variable(top, "mpg");
         // The column is shared as const, so a changed one is built and put in its place. The new
         // column starts from bare values: the name and row labels are carried over so that the
         // value is the only difference, as a name unlike the variable's is refused in its own
         // right. `c` refers into the field being replaced, so everything is read from it before
         // the assignment.
         const ColumnPtr& c = std::get<ColumnPtr>(field(mpg, "data"));
         std::vector<double> values = c->float_data();
         // 35 lies above the stored maximum of 33.9, so neither the stored maximum nor the stored
         // mean fits the column any more.
         values[0] = 35.0;
         Column changed = Column::floats(values);
         changed.set_name(c->name());
         changed.set_row_labels(c->row_labels());
         field(mpg, "data") = std::make_shared<const Column>(std::move(changed));
       },
       nullptr, "('mpg'): Statvar.descriptives.mean: the stored 20.090625 is not the"},
      {"a mean above the maximum",
       [](PlainMap& top) {
         PlainRecord& mpg = variable(top, "mpg");
         // The maximum is 33.9, so the mean becomes 34.9, the figure the warning quotes beside the
         // 20.090625 taken from the values.
         set_descriptive(mpg, "mean", descriptive(mpg, "max") + 1.0);
       },
       nullptr,
       "('mpg'): Statvar.descriptives.mean: the stored 34.9 is not the 20.090625 its values give; the variable's "
       "descriptives are taken from its values"},
      {"a variable's sd below zero",
       [](PlainMap& top) {
         PlainRecord& mpg = variable(top, "mpg");
         set_descriptive(mpg, "STD", -descriptive(mpg, "STD"));
       },
       nullptr, "('mpg'): Statvar.descriptives.STD: the stored -6.0269"},
      {"a group's sd below zero",
       [](PlainMap& top) {
         PlainRecord& t = result(top, 0);
         field(group_row(t, "0"), "sd") = -3.83;
         set_number(t, "groups.0.sd", -3.83);
       },
       nullptr,
       "qstats[0]: StatAnalysis.group_statistics[0]: the file's row of the group (n 19, mean 17.1474, sd -3.83"},
      {"a group's se below zero",
       [](PlainMap& top) {
         PlainRecord& t = result(top, 0);
         field(group_row(t, "1"), "se") = -1.71;
         set_number(t, "groups.1.se", -1.71);
       },
       nullptr,
       "qstats[0]: StatAnalysis.group_statistics[1]: the file's row of the group (n 13, mean 24.3923, sd 6.1665, se "
       "-1.71"},
      {"a verdict its p-value does not give",
       [](PlainMap& top) { field(record(field(result(top, 3), "sig_p")), "verdict") = false; },
       "qstats[3]: StatAnalysis.sig_p.verdict: not significant is not the verdict of p = 0.0126466", nullptr},
      {"a standard error its SD and count do not give",
       [](PlainMap& top) {
         PlainRecord& t = result(top, 1);
         // The row's own SD and count give 1.45357 / sqrt(7) = 0.549, so 0.6 cannot be right even
         // without the data.
         field(group_row(t, "6"), "se") = 0.6;
         set_number(t, "groups.6.se", 0.6);
       },
       nullptr,
       "qstats[1]: StatAnalysis.group_statistics[6]: the file's row of the group (n 7, mean 19.7429, sd 1.45357, se "
       "0.6"},
      {"a descriptive the variable's type does not have",
       [](PlainMap& top) { set_descriptive(variable(top, "mpg"), "normal_distribrtion", true); }, nullptr,
       "Statvar.descriptives.normal_distribrtion: a variable of the type 'continuous' has no such descriptive"},
      {"a contingency cell moved to its neighbour",
       [](PlainMap& top) {
         auto& t = std::get<TablePtr>(field(result(top, 3), "contingency_table"));
         // The table is copied and the edited copy put in its place, so the change stays within
         // this payload's record.
         auto copy = std::make_shared<Table>(*t);
         std::vector<std::int64_t> first = copy->column(0).int_data(), second = copy->column(1).int_data();
         // One count moves between neighbours in the first row: the cell (0, 4) goes from 3 to 4
         // and the cell beside it loses one. The row's sum and the grand total stay the same, so
         // adding up the table would not show the edit; counting from the variables does.
         first[0] += 1;
         second[0] -= 1;
         for (auto [j, cells] : {std::pair{0, &first}, std::pair{1, &second}}) {
           Column c = Column::ints(*cells);
           // The rebuilt column takes its row labels from the one it replaces, so they must be
           // read before the assignment below overwrites it.
           c.set_row_labels(copy->column(j).row_labels());
           copy->column(j) = std::move(c);
         }
         t = copy;
       },
       nullptr,
       "qstats[3]: StatAnalysis.contingency_table: the cell (0, 4) holds 4, where the variables' values give 3; the "
       "table is counted again from the variables"},
      {"a number's name broken",
       [](PlainMap& top) {
         // Only the key is changed, in place; the value stays under the broken name. The next two
         // cases use the same kind of edit.
         for (auto& [k, v] : std::get<PlainMap>(field(result(top, 1), "numbers")))
           if (k.as<std::string>() == "power") k = std::string("po`er");
       },
       "qstats[1]: StatAnalysis.numbers: 'po`er' is not the name of a number", nullptr},
      {"a group's copy under another name",
       [](PlainMap& top) {
         for (auto& [k, v] : std::get<PlainMap>(field(result(top, 1), "numbers")))
           if (k.as<std::string>() == "groups.6.se") k = std::string("groups.6.sf");
       },
       "qstats[1]: StatAnalysis.numbers: the numbers of the group", nullptr},
      {"an ANOVA table's row under a broken name",
       [](PlainMap& top) {
         for (auto& [k, v] : std::get<PlainMap>(field(result(top, 1), "numbers")))
           if (k.as<std::string>() == "anova_table.within.df") k = std::string("anova_table.wi#hin.df");
       },
       "qstats[1]: StatAnalysis.numbers.df_within: the ANOVA table lacks its copy 'anova_table.within.df'", nullptr},
      {"Tukey's key over a table of Sidak's", [](PlainMap& top) { field(result(top, 1), "posthoc_method") = "tukey"; },
       "qstats[1]: StatAnalysis.posthoc_method: 'tukey' is not the procedure", nullptr},
      {"an ANOVA renamed Kruskal-Wallis",
       [](PlainMap& top) { field(result(top, 1), "test") = std::string(SA::TEST_KRUSKALWALLIS); },
       "qstats[1]: StatAnalysis.fig_type: no result of the Kruskal-Wallis H Test is drawn as 'Means Bar'", nullptr},
      {"an ANOVA renamed Kruskal-Wallis, its figure kind too",
       [](PlainMap& top) {
         field(result(top, 1), "test") = std::string(SA::TEST_KRUSKALWALLIS);
         // The figure kind is changed to one the new test draws, which gets the record past the
         // check that stopped the case before. The refusal now comes from the group statistics, a
         // field this test's results do not hold.
         field(result(top, 1), "fig_type") = std::string(*default_figure_kind(SA::TEST_KRUSKALWALLIS));
       },
       "qstats[1]: StatAnalysis.group_statistics: a result of the Kruskal-Wallis H Test holds no such field", nullptr},
      {"a figure kind no t test is drawn in",
       [](PlainMap& top) { field(result(top, 0), "fig_type") = kind_not_drawn_by(SA::TEST_TTEST); },
       "qstats[0]: StatAnalysis.fig_type: no result of the T-Test is drawn as", nullptr},
      {"a variable renamed over its column", [](PlainMap& top) { field(variable(top, "mpg"), "name") = "mpx"; },
       "Statvar.name: 'mpx' is not the name 'mpg' of its column", nullptr},
      {"a result's variable moved to another",
       [](PlainMap& top) {
         const std::uint64_t qsec = pool_index(top, "qsec");
         PlainRecord& t = result(top, 2);
         // Both references to the second variable move to qsec, so they agree with each other. The
         // result's texts were written for hp and still name it, which is what gives the edit
         // away.
         list(field(t, "statvars"))[1] = VarRef{qsec};
         field(t, "v2") = VarRef{qsec};
       },
       "qstats[2]: StatAnalysis.statvars: the result's texts do not name its variable 'qsec'", nullptr},
      {"a combined figure from a variable the project lacks",
       [](PlainMap& top) {
         PlainRecord& plot = record(list(field(state_of(top), "combined_plots")).at(0));
         PlainRecord& src = record(list(field(plot, "sources")).at(1));
         // The name and the key change together, so the source agrees with itself and is only
         // missing from the project. The combined figure is therefore kept, with a warning.
         field(src, "variables") = "horsepower";
         field(src, "key") = "desc|Data Summary|horsepower#0";
       },
       nullptr,
       "combined_plots[0] ('Grid of panels'): source 1 ('hp'): it names a variable 'horsepower' the project does "
       "not hold"},
      {"a combined figure's key against its source",
       [](PlainMap& top) {
         PlainRecord& plot = record(list(field(state_of(top), "combined_plots")).at(0));
         // Here the key alone changes, to wt, while the source still names mpg. Its records
         // disagree, so the whole combined figure is set aside.
         field(record(list(field(plot, "sources")).at(0)), "key") = "desc|Data Summary|wt#0";
       },
       nullptr,
       "combined_plots[0] ('Grid of panels') was set aside: source 0 ('mpg'): its key 'desc|Data Summary|wt#0' does "
       "not name its test and variables"},
      {"a correction the program does not have", [](PlainMap& top) { entry(mcorr(top), "method") = "fdr_bx"; }, nullptr,
       "mcorr_state.method: 'fdr_bx' is no correction procedure of the program; the family is corrected "
       "with Holm"},
      {"a level of 5.00", [](PlainMap& top) { entry(mcorr(top), "alpha") = "5.00"; }, nullptr,
       "mcorr_state.alpha: '5.00' is no significance level; 0.05 is used in its place"},
      {"the same result ticked twice",
       [](PlainMap& top) {
         PlainList& ticks = list(entry(mcorr(top), "selected"));
         // The list keeps its three ticks, but two are now the same result, so the family counts
         // two.
         ticks.at(1) = ticks.at(0);
       },
       nullptr, "' is ticked twice; the family counts it once"},
      {"a tick of a result the file does not hold",
       [](PlainMap& top) {
         PlainList& q = list(field(state_of(top), "qstats"));
         // Removes the Pearson result and leaves the ticks alone, so one tick has nothing to refer
         // to. The chi-squared result moves from index 3 to 2, and its tick must still find it.
         q.erase(q.begin() + 2);
       },
       nullptr,
       "mcorr_state.selected: the ticked result 'Pearson Correlation Test: mpg and hp' is not in the project; the "
       "family is corrected without it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Opened o = open(edited(c.edit));
    // A file that opens leaves the refusal empty, and the expected part is then not found, so the
    // case also fails when nothing is refused.
    if (c.refusal) {
      EXPECT_NE(o.refusal.find(c.refusal), std::string::npos) << o.refusal;
    } else if (std::string_view(c.warning).find("combined_plots") != std::string_view::npos) {
      // An ASSERT leaves the whole test, so an unexpected refusal here also skips the cases after
      // it; the EXPECT checks let the loop go on.
      ASSERT_EQ(o.refusal, "");
      const bool said = std::any_of(o.warnings.begin(), o.warnings.end(),
                                    [&](const std::string& w) { return w.find(c.warning) != std::string::npos; });
      // A case may fail with no warnings at all, so the list is checked before its first entry is
      // shown.
      EXPECT_TRUE(said) << (o.warnings.empty() ? std::string("no warning") : o.warnings.front());
      // A figure whose source is only gone stands; one whose records disagree is set aside.
      const bool set_aside = std::string_view(c.warning).find("set aside") != std::string_view::npos;
      EXPECT_EQ(o.state.combined_plots.size(), set_aside ? 0u : 1u);
    } else {
      ASSERT_EQ(o.refusal, "");
      const bool said = std::any_of(o.warnings.begin(), o.warnings.end(),
                                    [&](const std::string& w) { return w.find(c.warning) != std::string::npos; });
      EXPECT_TRUE(said) << (o.warnings.empty() ? std::string("no warning") : o.warnings.front());
    }
  }
}

// The family of a file that lost a ticked result is corrected without it, and the tab and its
// export say which result left, not a silent family of one less.
TEST_F(ProjectEdits, AFamilyThatLostAResultSaysSo) {
  const Opened o = open(edited([](PlainMap& top) {
    PlainList& q = list(field(state_of(top), "qstats"));
    q.erase(q.begin() + 2);
  }));
  ASSERT_EQ(o.refusal, "");
  // The tab is given the results still in the file and then the saved state, whose ticks name one
  // result more. The difference between the two is what family_change() reports.
  MultipleComparisonsModel tab;
  tab.refresh(o.state.qstats, o.state.cstats);
  tab.set_state(tab_state_from_plain(o.state.mcorr_state, "mcorr_state"));
  // Three results were ticked and one is gone, so two are left.
  EXPECT_EQ(tab.family().size(), 2u);
  // An ASSERT, because the next line reads the first entry, which must exist.
  ASSERT_EQ(tab.family_change().left.size(), 1u);
  EXPECT_NE(tab.family_change().left[0].find("Pearson Correlation Test: mpg and hp"), std::string::npos);
  // Losing a result must not be made up for by ticking another one.
  EXPECT_TRUE(tab.family_change().came.empty());
}

}  // namespace
}  // namespace tvx::gui
