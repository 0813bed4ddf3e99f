// A change to continuous: a spreadsheet's numbers stored as text become numbers, other texts are
// refused naming each distinct text with its count, dates are refused.
#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "analysis/parse_dataframe.h"
#include "analysis/statvar.h"
#include "core/fileloader.h"
#include "core/language.h"
#include "core/value.h"

#include "../temp_dir.h"
#include "analysis_test_support.h"

namespace tvx {
namespace {

// A one-sheet workbook with one column "ozone" whose cells are the given texts as text cells
// (as spreadsheets exported from other programs hold numbers), and a number cell in the last row.
std::string workbook_of_texts(const tvx_test::TempDir& dir, const std::vector<const char*>& texts) {
  const std::string path = dir.file("ozone.xlsx");
  lxw_workbook* wb = workbook_new(path.c_str());
  lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
  worksheet_write_string(ws, 0, 0, "ozone", nullptr);
  lxw_row_t row = 1;
  for (const char* t : texts) worksheet_write_string(ws, row++, 0, t, nullptr);
  worksheet_write_number(ws, row, 0, 41.0, nullptr);
  EXPECT_EQ(workbook_close(wb), LXW_NO_ERROR);
  return path;
}

std::shared_ptr<Statvar> ozone_of(const std::string& path) {
  ParsedData parsed = parse_dataframe(FileLoader().load(path));
  for (const auto& v : parsed.variables)
    if (v->name == "ozone") return v;
  ADD_FAILURE() << "no variable ozone";
  return nullptr;
}

std::string refusal(Statvar& v) {
  try {
    v.change_type(Statvar::TYPE_CONTINUOUS);
  } catch (const TypeChangeRefused& e) {
    return e.what();
  }
  return "accepted";
}

TEST(StatvarNumbersAsText, NumbersStoredAsTextInAWorkbookBecomeContinuous) {
  set_language("en");
  tvx_test::TempDir dir;
  // The CSV reader's grammar: blanks around, a leading "+", exponents; "NA" is missing.
  const auto v = ozone_of(workbook_of_texts(dir, {"16.7", "52.4", " 8 ", "+3", "1e1", "NA", "-0.5"}));
  ASSERT_TRUE(v);
  ASSERT_TRUE(v->generate_descriptives());
  ASSERT_NE(v->type, Statvar::TYPE_CONTINUOUS);
  v->change_type(Statvar::TYPE_CONTINUOUS);
  EXPECT_EQ(v->type, Statvar::TYPE_CONTINUOUS);
  const std::vector<double> want{16.7, 52.4, 8, 3, 10, -0.5, 41};
  EXPECT_EQ(v->data()->valid_doubles(), want);
  EXPECT_EQ(v->data()->size(), 8u);
  EXPECT_TRUE(v->data()->is_na(5));
  const DescriptiveValue* mean = v->descriptives().find("mean");
  ASSERT_NE(mean, nullptr);
  EXPECT_NEAR(std::get<double>(*mean), (16.7 + 52.4 + 8 + 3 + 10 + 41 - 0.5) / 7, 1e-12);
}

TEST(StatvarNumbersAsText, OnlyTheTextsThatAreNotNumbersAreRefused) {
  set_language("en");
  tvx_test::TempDir dir;
  const auto v = ozone_of(workbook_of_texts(dir, {"16.7", "x", "52.4", "x", "n.d.", "x"}));
  ASSERT_TRUE(v);
  ASSERT_TRUE(v->generate_descriptives());
  const std::string type = v->type;
  const auto data = v->data();
  EXPECT_EQ(refusal(*v),
            "'ozone' cannot be made continuous: 4 of its values are not numbers (\"x\" 3 times, \"n.d.\"). Correct "
            "them in the data file, or leave the variable as it is.");
  EXPECT_EQ(v->type, type);
  EXPECT_EQ(v->data(), data);
}

// Each distinct text once with its count, at most three of them, the singular for one value, in
// both languages.
TEST(StatvarNumbersAsText, TheRefusalNamesDistinctTextsWithTheirCounts) {
  const auto of = [](std::vector<Value> cells) { return statvar_of(Column::mixed(std::move(cells)), "label"); };
  struct Case {
    const char* language;
    std::vector<Value> cells;
    const char* message;
  } cases[] = {
      {"en",
       {std::string("x"), 1.5, std::string("x"), std::string("x")},
       "'x' cannot be made continuous: 3 of its values are not numbers (\"x\" 3 times). Correct them in the data "
       "file, or leave the variable as it is."},
      {"en",
       {std::string("?"), 2.0, Value{}},
       "'x' cannot be made continuous: one of its values is not a number (\"?\"). Correct it in the data file, or "
       "leave the variable as it is."},
      {"en",
       {std::string("a"), std::string("b"), std::string("b"), std::string("c"), std::string("d"), std::string("2")},
       "'x' cannot be made continuous: 5 of its values are not numbers (\"a\", \"b\" 2 times, \"c\", …). Correct "
       "them in the data file, or leave the variable as it is."},
      {"de",
       {std::string("<5"), std::string("<5"), std::int64_t{4}},
       "'x' kann nicht stetig werden: 2 seiner Werte sind keine Zahlen (\"<5\" 2-mal). Korrigieren Sie sie in der "
       "Datendatei, oder lassen Sie die Variable, wie sie ist."},
      {"de",
       {std::string("k. A."), 3.0},
       "'x' kann nicht stetig werden: einer seiner Werte ist keine Zahl (\"k. A.\"). Korrigieren Sie ihn in der "
       "Datendatei, oder lassen Sie die Variable, wie sie ist."},
  };
  for (auto& c : cases) {
    set_language(c.language);
    Statvar v = of(c.cells);
    EXPECT_EQ(refusal(v), c.message);
    EXPECT_EQ(v.type, "label");
  }
  set_language("en");
}

// Dates as numbers (days or microseconds since 1970) mean nothing to the user: the change is
// refused, whether the variable was read as dates or typed otherwise since.
TEST(StatvarNumbersAsText, DatesMadeContinuousAreRefused) {
  set_language("en");
  const std::string message =
      "'x' holds dates, which cannot be made continuous. Leave it as a date variable, or add a column of the "
      "numbers you need (days since a start, for example) to the data file.";
  Statvar dates = statvar_of(Column::dates({19723, 19757, 19787}), "datetime");
  ASSERT_TRUE(dates.generate_descriptives());
  EXPECT_EQ(refusal(dates), message);
  EXPECT_EQ(dates.type, "datetime");
  Statvar stamps = statvar_of(Column::datetimes({0, 86400000000LL}), "categorical");
  EXPECT_EQ(refusal(stamps), message);
  EXPECT_EQ(stamps.type, "categorical");
  // Other changes of a date variable stay as they were.
  dates.change_type(Statvar::TYPE_CATEGORICAL);
  EXPECT_EQ(dates.type, "categorical");
}

}  // namespace
}  // namespace tvx
