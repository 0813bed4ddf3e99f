#include <gtest/gtest.h>

#include <spdlog/sinks/ostream_sink.h>
#include <sstream>
#include <stdexcept>

#include "analysis/name_cleaner.h"
#include "analysis/parse_dataframe.h"
#include "core/fileloader.h"
#include "core/log.h"

#include "analysis_test_support.h"

using namespace tvx;
using namespace tvx::analysis_test;

namespace {

Table parse_table_of(std::vector<std::pair<std::string, Column>> cols) {
  Table t;
  for (auto& [label, c] : cols) t.add_column(label, std::move(c));
  return t;
}

const std::string kDir = std::string(TVX_TEST_DATA_DIR) + "/loader/";

}  // namespace

TEST(ParseDataframe, EmptyColumnIsSkippedWithAWarning) {
  LogCapture log;
  const ParsedData p = parse_dataframe(FileLoader().load(kDir + "second_column_empty.csv"));
  ASSERT_EQ(p.variables.size(), 2u);
  EXPECT_EQ(p.variables[0]->name, "x");
  EXPECT_EQ(p.variables[1]->name, "y");
  EXPECT_TRUE(p.problems.empty());
  EXPECT_TRUE(log.has(" - WARNING - parse_dataframe: column 'empty' is entirely empty \u2014 skipped"));
  EXPECT_TRUE(log.has("parse_dataframe: starting \u2014 3 columns, 3 rows"));
  EXPECT_TRUE(log.has("parse_dataframe: done \u2014 2 variables created, 0 problems"));
}

TEST(ParseDataframe, FailingColumnIsReportedAndTheOthersLoad) {
  LogCapture log;
  Table t =
      parse_table_of({{"a", Column::ints({1, 2})}, {"bad", Column::ints({3, 4})}, {"c", Column::texts({"x", "y"})}});
  const ParsedData p = parse_dataframe(std::move(t), [](const std::string& label, Column data) {
    if (label == "bad") throw std::runtime_error("cannot build it");
    return std::make_shared<Statvar>(label, std::move(data));
  });
  ASSERT_EQ(p.variables.size(), 2u);
  EXPECT_EQ(p.variables[1]->name, "c");
  ASSERT_EQ(p.problems.size(), 1u);
  EXPECT_EQ(p.problems[0], (std::pair<std::string, std::string>{"bad", "cannot build it"}));
  EXPECT_TRUE(log.has(" - ERROR - parse_dataframe: failed to create Statvar for column 'bad': cannot build it"));
  EXPECT_TRUE(log.has(" - WARNING - parse_dataframe: 1 column(s) had errors: ['bad']"));
}

TEST(ParseDataframe, ClearsTheCleanerForEachTable) {
  NameCleaner::instance().clean("Age");
  auto make = [] { return parse_table_of({{"Age", Column::ints({1})}, {"Age", Column::ints({2})}}); };
  const ParsedData first = parse_dataframe(make());
  const ParsedData second = parse_dataframe(make());
  EXPECT_EQ(second.variables[0]->name, "Age");
  EXPECT_EQ(second.variables[1]->name, "Age_2");
  // Headers stay as written in the data.
  EXPECT_EQ(second.variables[1]->data()->name(), "Age");
}

TEST(ParseDataframe, NothingLoadable) {
  const ParsedData p = parse_dataframe(FileLoader().load(kDir + "header_only.csv"));
  EXPECT_TRUE(p.variables.empty());
  EXPECT_TRUE(p.problems.empty());
  const ParsedData nan = parse_dataframe(parse_table_of({{"n", Column::floats({std::nan(""), std::nan("")})}}));
  EXPECT_TRUE(nan.variables.empty());
  EXPECT_STREQ(kMsgNoData, "No data could be loaded from file!");
}

TEST(ParseDataframe, FixturesLoadToNamesAndTypes) {
  struct Case {
    const char* file;
    std::vector<std::string> names;
    std::vector<std::string> types;  // after classify_columns for the untyped ones
  };
  const Case cases[] = {
      {"utf8.csv",
       {"Name", "Age", "Height", "Smoker", "Visit", "Gr_e"},
       {"categorical", "binary", "binary", "binary", "datetime", "categorical"}},
      {"latin1.csv", {"Stadt", "Einwohner", "Fl_che"}, {"categorical", "categorical", "categorical"}},
      {"cp1252.csv", {"Artikel", "Preis_in_", "Ma_"}, {"binary", "binary", "binary"}},
      {"table.rtf", {"Patient", "Gr_e", "Gewicht"}, {"categorical", "categorical", "categorical"}},
      {"prose.rtf", {"text"}, {"categorical"}},
  };
  for (const Case& c : cases) {
    const ParsedData p = parse_dataframe(FileLoader().load(kDir + c.file));
    std::vector<std::string> names, types;
    for (const auto& v : p.variables) {
      names.push_back(v->name);
      types.push_back(v->type.empty() ? classify_columns(*v->data()) : v->type);
    }
    EXPECT_EQ(names, c.names) << c.file;
    EXPECT_EQ(types, c.types) << c.file;
  }
}
