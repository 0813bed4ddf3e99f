/*
 * Checks that parse_dataframe turns a table into named variables, one per usable column. Columns
 * without any value are skipped with a warning, and a column whose construction throws is recorded
 * in `problems` while the rest still load. Names go through the shared NameCleaner, which is
 * cleared for each table, while the column data keeps its original header. An optional callback
 * replaces the construction of a variable; the tests use it to force a failure and to get a
 * reference for the default read.
 */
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

// Labels may repeat, which the tests of name numbering depend on. The columns are moved into the
// table.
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
  // Three columns are read and two kept: the skipped one is a warning and not a problem, so
  // `problems` stays empty.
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
  // The callback stands in for the construction of each variable; throwing for one label simulates
  // a column that cannot be built.
  const ParsedData p = parse_dataframe(std::move(t), [](const std::string& label, Column data) {
    if (label == "bad") throw std::runtime_error("cannot build it");
    return std::make_shared<Statvar>(label, std::move(data));
  });
  ASSERT_EQ(p.variables.size(), 2u);
  // The failed column leaves no gap: "c" moves up to index 1.
  EXPECT_EQ(p.variables[1]->name, "c");
  ASSERT_EQ(p.problems.size(), 1u);
  // Each problem pairs the column's label with the exception's text.
  EXPECT_EQ(p.problems[0], (std::pair<std::string, std::string>{"bad", "cannot build it"}));
  EXPECT_TRUE(log.has(" - ERROR - parse_dataframe: failed to create Statvar for column 'bad': cannot build it"));
  EXPECT_TRUE(log.has(" - WARNING - parse_dataframe: 1 column(s) had errors: ['bad']"));
}

TEST(ParseDataframe, ClearsTheCleanerForEachTable) {
  // Leaves "Age" in the registry on purpose. Without the clearing, the first column of the next
  // table would come out as Age_2.
  NameCleaner::instance().clean("Age");
  // The table is consumed by the parse, so each call needs a fresh one.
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
  // NaN cells without a missing mask count as empty too.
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
      // Some variables leave the parse with an empty type; classify_columns then decides it from
      // the data, so the test compares a type for each column.
      types.push_back(v->type.empty() ? classify_columns(*v->data()) : v->type);
    }
    EXPECT_EQ(names, c.names) << c.file;
    EXPECT_EQ(types, c.types) << c.file;
  }
}

// The columns are read for their variables on several threads; what comes out is what making each
// variable in turn gives: the same names (repeated headers numbered in column order), types, cells,
// skipped columns and date messages in column order.
TEST(ParseDataframe, VariablesAsIfMadeOneByOne) {
  // Six rounds of five columns make 30; the "empty" one of each round is skipped, which leaves 24
  // variables.
  auto make = [] {
    std::vector<std::pair<std::string, Column>> cols;
    for (int k = 0; k < 6; ++k) {
      const std::string s = std::to_string(k);
      // The same label in each round, so numbering must follow column order even if the columns
      // finish reading in another order.
      cols.emplace_back("day", texts({"2020-01-0" + std::to_string(k + 1), "", "None", "2021-12-31"}, {0, 1, 0, 0}));
      // Day first for k > 0 (one cell in four fails), no dates for k = 0 ("0/02/2020" fails too).
      cols.emplace_back("when " + s, texts({s + "/02/2020", "13/02/2020", "x", "14/02/2020"}));
      // Odd rounds hold 2.5 and even rounds whole numbers only, so both sorts of float column are
      // covered.
      cols.emplace_back("n", Column::floats({1.0, 2.0, k % 2 ? 2.5 : 3.0, 4.0}));
      // Two cells are missing as NaN and two through the mask; together they make the column
      // entirely empty.
      cols.emplace_back("empty " + s, Column::floats({std::nan(""), std::nan(""), 0.0, 0.0}, {0, 1, 1, 1}));
      cols.emplace_back("group", texts({"a", "b", "null", "a"}));
    }
    return parse_table_of(std::move(cols));
  };
  // The messages of the read from "parse_dataframe" and "Statvar" on, in order.
  auto messages = [](const std::string& text) {
    std::vector<std::string> out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
      for (const char* from : {"parse_dataframe:", "Statvar:"})
        if (const auto at = line.find(from); at != std::string::npos) out.push_back(line.substr(at));
    return out;
  };
  std::vector<std::string> threads_log, one_by_one_log;
  ParsedData threads, one_by_one;
  {
    // Each capture lives in its own block, so the first has ended before the second read begins to
    // log.
    LogCapture log;
    threads = parse_dataframe(make());
    threads_log = messages(log.text());
  }
  {
    LogCapture log;
    // Builds the same Statvar explicitly through the callback, as the reference for the read
    // above.
    one_by_one = parse_dataframe(make(), [](const std::string& label, Column data) {
      return std::make_shared<Statvar>(label, std::move(data));
    });
    one_by_one_log = messages(log.text());
  }
  EXPECT_EQ(threads_log, one_by_one_log);
  // At least eight, as messages about dates may come on top.
  EXPECT_GE(threads_log.size(), 8u);  // start, six skipped columns, done
  EXPECT_EQ(threads.empty_columns, one_by_one.empty_columns);
  EXPECT_EQ(threads.empty_columns.size(), 6u);
  ASSERT_EQ(threads.variables.size(), 24u);
  ASSERT_EQ(one_by_one.variables.size(), 24u);
  std::size_t dates = 0;
  for (std::size_t i = 0; i < 24; ++i) {
    const Statvar& a = *threads.variables[i];
    const Statvar& b = *one_by_one.variables[i];
    EXPECT_EQ(a.name, b.name) << i;
    EXPECT_EQ(a.type, b.type) << a.name;
    // Adds 1 for each datetime variable.
    dates += a.type == "datetime";
    // Kind and size are asserted first because the loop below reads both columns by the same row
    // index.
    ASSERT_EQ(a.data()->kind(), b.data()->kind()) << a.name;
    ASSERT_EQ(a.data()->size(), b.data()->size()) << a.name;
    EXPECT_EQ(a.data()->name(), b.data()->name()) << a.name;
    for (std::size_t r = 0; r < a.data()->size(); ++r)
      EXPECT_EQ(value_to_text(a.data()->value(r)), value_to_text(b.data()->value(r))) << a.name << " row " << r;
  }
  // Each round keeps four variables (day, when, n, group), so index 4 is the "day" of the second
  // round.
  EXPECT_EQ(threads.variables[4]->name, "day_2");
  // All six "day" columns plus the five "when" columns with k > 0. For k = 0 two of four cells
  // fail, "0/02/2020" and "x", and the column stays text.
  EXPECT_EQ(dates, 11u);
}
