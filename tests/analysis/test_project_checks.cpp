// The checks of an open against what the program itself writes: real data sets described, their
// label tables built (which rewrites a categorical variable's categories as sorted texts), their
// pairs run as Quick Statistics runs them, saved and opened again without a refusal or a warning;
// and a derived value edited in the file opens with the data's value and a warning naming it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "analysis/parse_dataframe.h"
#include "analysis/project_state.h"
#include "core/language.h"
#include "core/plain_codec.h"

#include "../test_data.h"
#include "analysis_test_support.h"

namespace tvx {
namespace {

using namespace analysis_test;

using SA = StatAnalysis;

StatvarPtr find_var(const StatvarList& vars, const std::string& name) {
  for (const auto& v : vars)
    if (v->name == name) return v;
  throw std::runtime_error("no variable " + name);
}

// A data set as the window holds it after its Data Summary was drawn: each variable described,
// the named ones changed to categorical, and every label table built; then the automatic test of
// each named pair.
ProjectState described(Table data, const std::vector<std::string>& to_categorical,
                       const std::vector<std::pair<std::string, std::string>>& pairs) {
  ProjectState s;
  s.variables = parse_dataframe(std::move(data)).variables;
  for (auto& v : s.variables) v->generate_descriptives();
  for (const std::string& name : to_categorical) {
    const StatvarPtr v = find_var(s.variables, name);
    v->change_type(Statvar::TYPE_CATEGORICAL);
    v->generate_descriptives();
  }
  for (auto& v : s.variables) v->get_stats_labels();
  s.desc_vars = s.variables;
  for (const auto& [a, b] : pairs) {
    auto r = std::make_shared<SA>(find_var(s.variables, a), find_var(s.variables, b));
    r->compile(500, 0.6);
    s.qstats.push_back(r);
  }
  s.gen_desc = s.gen_qstat = true;
  return s;
}

// Engine-built cases beside the data sets: a numeric column made categorical whose one odd cell is
// not a number, dates, and text categories out of sorted order.
Table odd_cells() {
  Table t;
  t.add_column("rotor", Column::floats({4, 6, std::numeric_limits<double>::quiet_NaN(), 8, 3, 5, 4, 6}));
  t.add_column("fuel", Column::texts({"petrol", "diesel", "petrol", "gas", "diesel", "petrol", "gas", "lpg"}));
  t.add_column("day", Column::dates({19005, 19001, 19003, 19001, 19009, 19002, 19003, 19004}));
  t.add_column("y", Column::floats({1.5, 2.25, 3.5, 2.0, 4.75, 1.0, 2.5, 3.0}));
  return t;
}

// Groups whose labels are as long as a spreadsheet cell may be: their pairwise numbers are kept
// under keys that hold two labels.
Table long_labels() {
  const std::string a(16'000, 'a'), b = std::string(15'000, 'b') + "\u00e9";
  std::vector<double> y;
  std::vector<std::string> g;
  for (int i = 0; i < 40; ++i) {
    y.push_back(10.0 + (i * 7 % 11) * 0.25 + (i % 2) * 1.5);
    g.push_back(i % 2 ? a : b);
  }
  Table t;
  t.add_column("y", Column::floats(std::move(y)));
  t.add_column("g", Column::texts(std::move(g)));
  return t;
}

TEST(ProjectChecks, ProjectsOfRealDataWithTheirLabelTablesBuiltOpenWithoutAWord) {
  set_language("en");
  struct Case {
    const char* name;
    std::function<Table()> data;
    std::vector<std::string> to_categorical;
    std::vector<std::pair<std::string, std::string>> pairs;
  };
  const auto set = [](const char* name) { return [name] { return test_data::dataset(name); }; };
  const Case cases[] = {
      {"mtcars", set("mtcars"), {"gear", "carb"}, {{"mpg", "am"}, {"mpg", "cyl"}, {"mpg", "gear"}, {"am", "cyl"}}},
      {"ToothGrowth", set("ToothGrowth"), {"dose"}, {{"len", "supp"}, {"len", "dose"}}},
      {"warpbreaks", set("warpbreaks"), {}, {{"breaks", "wool"}, {"breaks", "tension"}, {"wool", "tension"}}},
      {"birthwt", set("birthwt"), {"race", "ptl"}, {{"bwt", "race"}, {"bwt", "smoke"}, {"race", "smoke"}}},
      {"chickwts", set("chickwts"), {}, {{"weight", "feed"}}},
      {"InsectSprays", set("InsectSprays"), {}, {{"count", "spray"}}},
      {"esoph", set("esoph"), {}, {{"ncases", "agegp"}, {"agegp", "alcgp"}}},
      {"survey", set("survey"), {}, {{"Height", "Sex"}, {"Pulse", "Exer"}, {"Sex", "Smoke"}}},
      {"airquality", set("airquality"), {"Month"}, {{"Ozone", "Month"}}},
      {"odd cells", odd_cells, {"rotor"}, {{"y", "fuel"}, {"y", "rotor"}, {"fuel", "rotor"}}},
      {"long labels", long_labels, {}, {{"y", "g"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProjectState s = described(c.data(), c.to_categorical, c.pairs);
    const std::string payload = encode_project(s);
    ProjectState back;
    ASSERT_NO_THROW(back = decode_project(payload));
    EXPECT_TRUE(back.warnings.empty()) << back.warnings.front();
    // Nothing was taken from the data in place of the file: the same bytes again.
    EXPECT_EQ(encode_project(back), payload);
    ASSERT_EQ(back.variables.size(), s.variables.size());
    for (std::size_t i = 0; i < s.variables.size(); ++i) {
      // The label table reads the same after the open as before the save.
      EXPECT_EQ(back.variables[i]->get_stats_labels(), s.variables[i]->get_stats_labels()) << s.variables[i]->name;
    }
    // The categories as described (first appearance) open too, before any label table is built.
    ProjectState fresh;
    fresh.variables = parse_dataframe(c.data()).variables;
    for (auto& v : fresh.variables) v->generate_descriptives();
    for (const std::string& name : c.to_categorical) {
      find_var(fresh.variables, name)->change_type(Statvar::TYPE_CATEGORICAL);
      find_var(fresh.variables, name)->generate_descriptives();
    }
    fresh.desc_vars = fresh.variables;
    ProjectState fresh_back;
    ASSERT_NO_THROW(fresh_back = decode_project(encode_project(fresh)));
    EXPECT_TRUE(fresh_back.warnings.empty()) << fresh_back.warnings.front();
  }
}

// --- A derived value edited in the file ----------------------------------------------------------

PlainValue& checked_field(PlainRecord& r, const std::string& name) {
  for (auto& [k, v] : r.fields)
    if (k == name) return v;
  throw std::runtime_error("no field " + name);
}

PlainRecord& pool_record(PlainValue& top, const std::string& name) {
  for (auto& [k, v] : std::get<PlainMap>(top))
    if (k.as<std::string>() == "pool")
      for (PlainValue& rec : std::get<PlainList>(v))
        if (std::get<std::string>(checked_field(std::get<PlainRecord>(rec), "name")) == name)
          return std::get<PlainRecord>(rec);
  throw std::runtime_error("no variable " + name);
}

PlainRecord& result_record(PlainValue& top, std::size_t i) {
  for (auto& [k, v] : std::get<PlainMap>(top))
    if (k.as<std::string>() == "state")
      return std::get<PlainRecord>(std::get<PlainList>(checked_field(std::get<PlainRecord>(v), "qstats")).at(i));
  throw std::runtime_error("no state");
}

PlainValue& descriptive_of(PlainRecord& var, const std::string& key) {
  for (auto& [k, d] : std::get<PlainMap>(checked_field(var, "descriptives")))
    if (k.as<std::string>() == key) return d;
  throw std::runtime_error("no descriptive " + key);
}

// mtcars after its Data Summary: qstats 0 T-Test mpg by am, 1 ANOVA mpg by cyl, 2 Chi-squared am
// and cyl.
const ProjectState& mtcars() {
  static const ProjectState s =
      described(test_data::dataset("mtcars"), {"gear"}, {{"mpg", "am"}, {"mpg", "cyl"}, {"am", "cyl"}});
  return s;
}

TEST(ProjectChecks, ADerivedValueEditedInTheFileOpensWithTheDataValueAndAWarning) {
  set_language("en");
  const ProjectState& s = mtcars();
  ASSERT_EQ(s.qstats.at(0)->test, SA::TEST_TTEST);
  ASSERT_EQ(s.qstats.at(2)->test, SA::TEST_CHISQUARE);
  const std::string payload = encode_project(s);
  struct Case {
    const char* name;
    std::function<void(PlainValue&)> edit;
    const char* warning;
    std::function<void(const ProjectState&)> holds;  // the data's value stands
  };
  // A categorical variable described again holds its categories as described (in order of first
  // appearance), not as its label table left them: the other files save as they were.
  const auto keeps_bytes = [](const Case& c) {
    return std::string_view(c.name) != "a category left out" && std::string_view(c.name) != "a top category renamed";
  };
  const auto descriptive = [](const ProjectState& o, const char* var, const char* key) -> const DescriptiveValue& {
    return *find_var(o.variables, var)->descriptives().find(key);
  };
  const auto original = [&](const char* var, const char* key) { return descriptive(s, var, key); };
  const Case cases[] = {
      {"a mean", [](PlainValue& top) { descriptive_of(pool_record(top, "mpg"), "mean") = 34.9; },
       "pool[1] ('mpg'): Statvar.descriptives.mean: the stored 34.9 is not the 20.090625 its values give; the "
       "variable's descriptives are taken from its values",
       [&](const ProjectState& o) { EXPECT_EQ(descriptive(o, "mpg", "mean"), original("mpg", "mean")); }},
      {"a count", [](PlainValue& top) { descriptive_of(pool_record(top, "hp"), "N") = std::int64_t{76}; },
       "pool[4] ('hp'): Statvar.descriptives.N: the stored count 76 is not the 32 values of the column",
       [&](const ProjectState& o) { EXPECT_EQ(descriptive(o, "hp", "N"), original("hp", "N")); }},
      {"a category left out",
       [](PlainValue& top) {
         auto& cats = std::get<PlainList>(descriptive_of(pool_record(top, "gear"), "categories"));
         cats.pop_back();
       },
       "pool[10] ('gear'): Statvar.descriptives.categories: the stored 2 categories lack '5', which its values hold; "
       "the variable's descriptives are taken from its values",
       [&](const ProjectState& o) {
         const auto* cats = std::get_if<std::vector<Value>>(&descriptive(o, "gear", "categories"));
         ASSERT_NE(cats, nullptr);
         EXPECT_EQ(cats->size(), 3u);
       }},
      {"a top category renamed",
       [](PlainValue& top) { descriptive_of(pool_record(top, "cyl"), "top_categ") = std::string("Trabant"); },
       "pool[2] ('cyl'): Statvar.descriptives.top_categ: the stored 'Trabant' is not the 8 its values give",
       [&](const ProjectState& o) { EXPECT_EQ(descriptive(o, "cyl", "top_categ"), original("cyl", "top_categ")); }},
      {"a group's mean",
       [](PlainValue& top) {
         PlainRecord& t = result_record(top, 0);
         for (PlainValue& row : std::get<PlainList>(checked_field(t, "group_statistics")))
           if (std::get<std::string>(checked_field(std::get<PlainRecord>(row), "group")) == "0")
             checked_field(std::get<PlainRecord>(row), "mean") = 18.0;
       },
       "qstats[0]: StatAnalysis.group_statistics[0]: the file's row of the group (n 19, mean 18, ",
       [&](const ProjectState& o) {
         const auto& rows = std::get<std::vector<GroupStat>>(*o.qstats[0]->group_statistics);
         const auto& was = std::get<std::vector<GroupStat>>(*s.qstats[0]->group_statistics);
         ASSERT_EQ(rows.size(), was.size());
         for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].mean, was[i].mean) << rows[i].group;
       }},
      {"a contingency cell",
       [](PlainValue& top) {
         auto& t = std::get<TablePtr>(checked_field(result_record(top, 2), "contingency_table"));
         auto copy = std::make_shared<Table>(*t);
         std::vector<std::int64_t> cells = copy->column(0).int_data();
         cells[0] += 2;
         Column c = Column::ints(cells);
         c.set_row_labels(copy->column(0).row_labels());
         c.set_name(copy->column(0).name());
         copy->column(0) = std::move(c);
         t = copy;
       },
       "qstats[2]: StatAnalysis.contingency_table: the cell (",
       [&](const ProjectState& o) {
         const Table& t = *o.qstats[2]->contingency_table;
         const Table& was = *s.qstats[2]->contingency_table;
         for (std::size_t j = 0; j < t.cols(); ++j) EXPECT_EQ(t.column(j).int_data(), was.column(j).int_data());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlainValue top = decode_plain(payload);
    c.edit(top);
    ProjectState o;
    ASSERT_NO_THROW(o = decode_project(encode_plain(top)));
    ASSERT_EQ(o.warnings.size(), 1u) << (o.warnings.empty() ? "no warning" : o.warnings.front());
    EXPECT_NE(o.warnings[0].find(c.warning), std::string::npos) << o.warnings[0];
    c.holds(o);
    // Taken from the data, the project saves as it was before the edit.
    if (keeps_bytes(c)) {
      EXPECT_EQ(encode_project(o), payload);
    }
  }
}

}  // namespace
}  // namespace tvx
