#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <regex>
#include <set>

#include "analysis/name_cleaner.h"
#include "analysis/project_records.h"
#include "analysis/statvar.h"
#include "core/nan.h"

#include "analysis_test_support.h"
#include "statvar_saved_fields.h"

using namespace tvx;
using namespace tvx::analysis_test;

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();
using tvx::NaN;

// A numeric column of n cells with u distinct values.
Column numeric(std::size_t n, std::size_t u) {
  std::vector<std::int64_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::int64_t>(i % u);
  return Column::ints(std::move(v));
}

Column text_with(std::size_t u) {
  std::vector<std::string> v;
  for (std::size_t i = 0; i < 60; ++i) v.push_back("c" + std::to_string(i % u));
  return texts(v);
}
}  // namespace

TEST(Statvar, DefaultLeavesEverythingAndTheCleaner) {
  NameCleaner::instance().clear_used();
  NameCleaner::instance().clean("kept");
  const Statvar v;
  EXPECT_EQ(v.name, "");
  EXPECT_EQ(v.type, "");
  EXPECT_TRUE(v.descriptives().empty());
  EXPECT_EQ(v.data(), nullptr);
  EXPECT_FALSE(v.has_outliers());
  EXPECT_FALSE(v.normality_override().has_value());
  EXPECT_FALSE(v.fig_height().has_value());
  EXPECT_EQ(NameCleaner::instance().used().size(), 1u);
}

TEST(Statvar, ConstructorCleansConvertsAndStaysUntyped) {
  NameCleaner::instance().clear_used();
  Column c = Column::floats({1.0, 2.0, NaN, 4.0}, {0, 0, 1, 0});
  c.set_name("2nd dose");
  const Statvar v("2nd dose", std::move(c));
  EXPECT_EQ(v.name, "var_2nd_dose");
  EXPECT_EQ(v.type, "");
  ASSERT_NE(v.data(), nullptr);
  EXPECT_EQ(v.data()->kind(), ValueKind::Int);
  EXPECT_EQ(v.data()->name(), "2nd dose");
  EXPECT_TRUE(v.data()->is_null(2));
  EXPECT_EQ(NameCleaner::instance().used()[0].second, "2nd dose");
}

TEST(Statvar, ConvertSeriesDtype) {
  struct Case {
    Column in;
    ValueKind want;
  };
  const Case cases[] = {
      {Column::floats({1.0, 2.0, NaN, 4.0}, {0, 0, 1, 0}), ValueKind::Int},
      {Column::floats({1.0, NaN}), ValueKind::Int},  // a NaN value is a missing cell
      {Column::floats({NaN}, {1}), ValueKind::Int},  // no value at all qualifies
      {Column::floats({1.5, 2.0}), ValueKind::Float},
      {Column::floats({1.0, kInf}), ValueKind::Float},
      {Column::floats({1e20, 1.0}), ValueKind::Float},  // no 64-bit integer holds it
      {Column::floats({-9223372036854775808.0}), ValueKind::Int},
      {Column::ints({1, 2}), ValueKind::Int},
      {Column::bools({1, 0}), ValueKind::Bool},
      {Column::texts({"1"}), ValueKind::Text},
  };
  for (const Case& c : cases) EXPECT_EQ(convert_series_dtype(c.in).kind(), c.want) << value_kind_name(c.in.kind());
  const Column out = convert_series_dtype(Column::floats({1.0, -2.0, NaN, 4.0}, {0, 0, 1, 0}));
  EXPECT_EQ(out.int_data()[0], 1);
  EXPECT_EQ(out.int_data()[1], -2);
  EXPECT_EQ(out.int_data()[3], 4);
  EXPECT_TRUE(out.is_null(2));
  EXPECT_EQ(out.count_valid(), 3u);
}

TEST(Statvar, ClassifyNumericThresholds) {
  struct Case {
    std::size_t n, u;
    const char* want;
  };
  const Case cases[] = {
      {100, 1, "binary"},       {100, 2, "binary"},      {100, 3, "categorical"},   {100, 4, "categorical"},
      {100, 5, "continuous"},   {130, 5, "categorical"}, {130, 6, "continuous"},  // 6.5 rounds to 6
      {150, 7, "categorical"},  {150, 8, "continuous"},  {109, 4, "categorical"},   {110, 5, "categorical"},
      {390, 19, "categorical"}, {390, 20, "continuous"}, {5000, 19, "categorical"}, {5000, 20, "continuous"},
  };
  for (const Case& c : cases) EXPECT_EQ(classify_columns(numeric(c.n, c.u)), c.want) << c.n << " " << c.u;
  // Booleans and floats are numeric storage; missing cells count in n, not in u.
  EXPECT_EQ(classify_columns(Column::bools({1, 1, 1})), "binary");
  EXPECT_EQ(classify_columns(Column::floats({0.5, 1.5, 2.5, NaN, NaN}, {0, 0, 0, 1, 0})), "categorical");
  EXPECT_EQ(classify_columns(Column::floats({0.0, -0.0, 1.0})), "binary");
}

// A variable typed by its values only while it has no type: the driver lists an all-missing
// column's type this way, which its descriptives leave untyped.
TEST(Statvar, ClassifyTypesOnlyAnUntypedVariable) {
  Statvar untyped;
  untyped.set_data(std::make_shared<const Column>(Column::bools({1, 0, 1})));
  untyped.classify();
  EXPECT_EQ(untyped.type, "binary");
  Statvar typed;
  typed.type = "categorical";
  typed.set_data(std::make_shared<const Column>(Column::bools({1, 0, 1})));
  typed.classify();
  EXPECT_EQ(typed.type, "categorical");
  Statvar empty;
  empty.set_data(std::make_shared<const Column>(Column::floats({NaN, NaN})));
  EXPECT_FALSE(empty.generate_descriptives());
  EXPECT_EQ(empty.type, "");
  empty.classify();
  EXPECT_EQ(empty.type, classify_columns(*empty.data()));
  EXPECT_FALSE(empty.type.empty());
}

TEST(Statvar, ClassifyText) {
  EXPECT_EQ(classify_columns(text_with(1)), "categorical");
  EXPECT_EQ(classify_columns(text_with(2)), "binary");
  EXPECT_EQ(classify_columns(text_with(3)), "categorical");
  EXPECT_EQ(classify_columns(text_with(29)), "categorical");
  EXPECT_EQ(classify_columns(text_with(30)), "label");
  // Missing cells are not a value; mixed cells of different kinds are different values.
  EXPECT_EQ(classify_columns(texts({"a", "b", ""}, {0, 0, 1})), "binary");
  EXPECT_EQ(classify_columns(Column::mixed({Value{std::string("1")}, Value{std::int64_t{1}}})), "binary");
}

TEST(Statvar, DateDetectionThirdRule) {
  NameCleaner::instance().clear_used();
  // Nine cells, three unreadable or missing: accepted.
  std::vector<std::string> nine = {"2020-01-01", "2020-01-02", "2020-01-03", "2020-01-04", "2020-01-05",
                                   "2020-01-06", "bad",        "",           "2020-02-30"};
  const Statvar ok("d", texts(nine, {0, 0, 0, 0, 0, 0, 0, 1, 0}));
  EXPECT_EQ(ok.type, "datetime");
  ASSERT_EQ(ok.data()->kind(), ValueKind::DateTime);
  EXPECT_EQ(ok.data()->count_valid(), 6u);
  EXPECT_EQ(format_datetime(DateTime{ok.data()->int_data()[0]}), "2020-01-01 00:00:00");
  EXPECT_TRUE(ok.data()->is_null(8));  // 30 February is no date
  nine[5] = "nope";
  const Statvar no("d", texts(nine, {0, 0, 0, 0, 0, 0, 0, 1, 0}));
  EXPECT_EQ(no.type, "");
  EXPECT_EQ(no.data()->kind(), ValueKind::Text);
}

TEST(Statvar, DateFormatsInOrder) {
  struct Case {
    std::vector<std::string> cells;
    const char* format;  // "" = none accepted
    const char* first;
  };
  const Case cases[] = {
      {{"01/02/2020", "03/04/2021"}, "%m/%d/%Y", "2020-01-02"},  // month first wins
      {{"13/02/2020", "25/12/2021", "01/02/2020"}, "%d/%m/%Y", "2020-02-13"},
      {{" 5-3-2020 ", "31-12-1999"}, "%d-%m-%Y", "2020-03-05"},
      {{"2021.7.4"}, "%Y.%m.%d", "2021-07-04"},
      {{"2020-1-9"}, "%Y-%m-%d", "2020-01-09"},
      {{"2020-01-01 10:00"}, "", ""},  // the whole cell must match
      {{"20-01-01"}, "", ""},          // four-digit years only
      {{"2020/01/01"}, "", ""},
      {{"Anna", "Bernd"}, "", ""},
  };
  for (const Case& c : cases) {
    std::string fmt;
    const auto got = detect_dates(texts(c.cells), &fmt);
    EXPECT_EQ(got.has_value(), *c.format != 0) << c.cells[0];
    if (!got) continue;
    EXPECT_EQ(fmt, c.format) << c.cells[0];
    EXPECT_EQ(format_datetime(DateTime{got->int_data()[0]}).substr(0, 10), c.first) << c.cells[0];
  }
}

// Only the cells that hold a value count towards the third: a missing cell neither fails nor reads.
TEST(Statvar, DateDetectionCountsOnlyPresentCells) {
  struct Case {
    const char* what;
    std::vector<std::string> cells;  // "" = a missing cell
    const char* format;              // "" = not dates
    std::size_t read;                // cells read as dates
    const char* first;               // the first date read
  };
  const Case cases[] = {
      {"event dates, empty for the censored rows",
       {"2020-03-01", "", "", "2020-07-15", "", "", "", "2021-01-02", ""},
       "%Y-%m-%d",
       3,
       "2020-03-01"},
      {"only missing cells", {"", "", "", ""}, "", 0, ""},
      // A text column keeps "None" as a value, but among dates it is a missing cell, not a failure.
      {"dates with missing words",
       {"None", "2020-03-01", "NULL", "null", "None", "2021-01-02"},
       "%Y-%m-%d",
       2,
       "2020-03-01"},
      {"only missing words", {"None", "NULL", "null"}, "", 0, ""},
      {"one value among missing cells, not a date", {"", "later", "", "", ""}, "", 0, ""},
      {"a third of the values unreadable",
       {"", "01-02-2020", "x", "", "15-06-2021", "n/a", "", "30-02-2020", "3-3-2023", "4-4-2024", "5-5-2025",
        "6-6-2026"},
       "%d-%m-%Y",
       6,
       "2020-02-01"},
      {"more than a third unreadable",
       {"", "01-02-2020", "x", "", "15-06-2021", "n/a", "", "30-02-2020", "3-3-2023", "?", "5-5-2025", "6-6-2026"},
       "",
       0,
       ""},
      // Ambiguous: month first; one of three values failing month first is still a third.
      {"ambiguous, month first",
       {"01/02/2020", "", "13/02/2020", "", "", "03/04/2021", ""},
       "%m/%d/%Y",
       2,
       "2020-01-02"},
      {"day first once month first fails too often",
       {"13/02/2020", "", "25/02/2020", "", "", "01/02/2020", ""},
       "%d/%m/%Y",
       3,
       "2020-02-13"},
      // Runs of one text: every cell of a run reads, or fails, as its first one.
      {"runs of equal cells",
       {"01-02-2020", "01-02-2020", "x", "x", "", "15-06-2021", "15-06-2021", "15-06-2021"},
       "%d-%m-%Y",
       5,
       "2020-02-01"},
      {"a run of an unreadable cell counts each time",
       {"x", "x", "", "x", "01-02-2020", "02-02-2020", "03-02-2020"},
       "",
       0,
       ""},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> miss;
    for (const auto& cell : c.cells) miss.push_back(cell.empty() ? 1 : 0);
    std::string fmt;
    const auto got = detect_dates(texts(c.cells, miss), &fmt);
    EXPECT_EQ(got.has_value(), *c.format != 0) << c.what;
    if (!got) continue;
    EXPECT_EQ(fmt, c.format) << c.what;
    ASSERT_EQ(got->size(), c.cells.size()) << c.what;
    EXPECT_EQ(got->count_valid(), c.read) << c.what;
    for (std::size_t i = 0; i < c.cells.size(); ++i)
      if (c.cells[i].empty()) {
        EXPECT_TRUE(got->is_null(i)) << c.what << " row " << i;
      }
    std::size_t first = 0;
    while (got->is_null(first)) ++first;
    EXPECT_EQ(format_datetime(DateTime{got->int_data()[first]}).substr(0, 10), c.first) << c.what;
  }
  // Through the constructor, as a loaded column: a date variable that keeps its empty rows.
  NameCleaner::instance().clear_used();
  const Statvar event("event", texts({"2020-03-01", "", "", "2020-07-15", ""}, {0, 1, 1, 0, 1}));
  EXPECT_EQ(event.type, "datetime");
  EXPECT_EQ(event.data()->count_valid(), 2u);
  // Mixed cells: a number is a value that is no date.
  EXPECT_FALSE(detect_dates(Column::mixed({Value{std::string("2020-01-01")}, Value{Missing{}}, Value{std::int64_t{5}},
                                           Value{Missing{}}}))
                   .has_value());
  EXPECT_TRUE(detect_dates(Column::mixed({Value{std::string("2020-01-01")}, Value{Missing{}}, Value{Missing{}},
                                          Value{std::string("2020-01-02")}, Value{std::int64_t{5}}}))
                  .has_value());
}

namespace {

// The date rule written out plainly: each format in order, matched on every present cell by a
// pattern of its own (one or two digits for a day or month, four for a year), taken when at most a
// third of the present cells fail it. The day each cell reads as is written "YYYY-MM-DD", "" when
// it fails.
struct PlainDateRead {
  std::string format;  // "" = no format taken
  std::vector<std::string> days;
};

PlainDateRead read_dates_plainly(const std::vector<std::string>& cells, const std::vector<std::uint8_t>& miss) {
  const char* formats[] = {"%d-%m-%Y", "%Y-%m-%d", "%m/%d/%Y", "%d/%m/%Y", "%Y.%m.%d"};
  auto strip = [](std::string s) {
    const auto sp = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!s.empty() && sp(s.back())) s.pop_back();
    std::size_t b = 0;
    while (b < s.size() && sp(s[b])) ++b;
    return s.substr(b);
  };
  auto present = [&](std::size_t i) {
    const std::string s = strip(cells[i]);
    return !miss[i] && s != "None" && s != "NULL" && s != "null";
  };
  std::size_t n_present = 0;
  for (std::size_t i = 0; i < cells.size(); ++i) n_present += present(i);
  // Each format's pattern and the order of its fields, made once.
  static const auto patterns = [&] {
    std::vector<std::pair<std::regex, std::string>> out;
    for (const char* f : formats) {
      std::string pattern, order;
      for (const char* p = f; *p; ++p) {
        if (*p == '%') {
          order += *++p;
          pattern += *p == 'Y' ? "([0-9]{4})" : "([0-9]{1,2})";
        } else {
          pattern += *p == '.' ? std::string("\\.") : std::string(1, *p);
        }
      }
      out.emplace_back(std::regex(pattern), order);
    }
    return out;
  }();
  for (std::size_t fi = 0; fi < std::size(formats); ++fi) {
    const char* f = formats[fi];
    const auto& [re, order] = patterns[fi];
    PlainDateRead out{f, std::vector<std::string>(cells.size())};
    std::size_t failed = 0;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (!present(i)) continue;
      std::smatch m;
      const std::string s = strip(cells[i]);
      int y = 0, mo = 0, d = 0;
      if (std::regex_match(s, m, re))
        for (std::size_t k = 0; k < 3; ++k) (order[k] == 'Y' ? y : order[k] == 'm' ? mo : d) = std::stoi(m[k + 1]);
      const int month_days[] = {
          31, (y % 4 == 0 && y % 100 != 0) || y % 400 == 0 ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
      if (y < 1 || mo < 1 || mo > 12 || d < 1 || d > month_days[mo - 1]) {
        ++failed;
        continue;
      }
      char day[48];
      std::snprintf(day, sizeof day, "%04d-%02d-%02d", y, mo, d);
      out.days[i] = day;
    }
    if (n_present > 0 && 3 * failed <= n_present) return out;
  }
  return {};
}

}  // namespace

// Date detection on many random columns near the third (dates of every format, cells of a date's
// outline that are no date, padded cells, the missing words, texts, runs of one cell) takes the
// format the plain rule takes and reads every cell as it does.
TEST(Statvar, DateDetectionAgreesWithThePlainRule) {
  const std::vector<std::string> pool = {"2020-01-05",   "2020-1-5",   "1999-12-31",  "05-01-2020", "5-1-2020",
                                         "31-12-1999",   "01/02/2020", "12/31/2020",  "31/12/2020", "2021.7.4",
                                         "2020.12.01",   "2020-02-30", "2020-13-01",  "99-99-9999", "00-01-2020",
                                         "2020-00-10",   "0000-01-01", "20-01-01",    "2020/01/01", "2020-01-01 10:00",
                                         " 2020-01-05 ", "\t7/4/2021", "None",        "NULL",       "null",
                                         "none",         "yes",        "control",     "Name, X.",   "",
                                         "12345",        "1-2-3",      "2020-001-01", "2020--01",   "29-02-2020",
                                         "29-02-2021",   "2020-1-",    "-2020-01-01"};
  std::mt19937 rng(23);
  std::size_t taken = 0;
  for (int c = 0; c < 3000; ++c) {
    const std::size_t n = 1 + rng() % 40;
    // A few cells of the pool per column, so that formats win and lose near the third.
    std::vector<std::size_t> mine;
    for (std::size_t k = 0, kinds = 1 + rng() % 4; k < kinds; ++k) mine.push_back(rng() % pool.size());
    std::vector<std::string> cells;
    std::vector<std::uint8_t> miss;
    for (std::size_t i = 0; i < n; ++i) {
      if (i > 0 && rng() % 4 == 0) {
        cells.push_back(cells.back());
        miss.push_back(miss.back());
        continue;
      }
      cells.push_back(pool[mine[rng() % mine.size()]]);
      miss.push_back(rng() % 9 == 0 ? 1 : 0);
    }
    const PlainDateRead want = read_dates_plainly(cells, miss);
    std::string fmt = "unset";
    const auto got = detect_dates(texts(cells, miss), &fmt);
    std::string shown;
    for (std::size_t i = 0; i < n; ++i) shown += (miss[i] ? "<missing>" : "'" + cells[i] + "'") + " ";
    ASSERT_EQ(got.has_value(), !want.format.empty()) << shown;
    if (!got) continue;
    ++taken;
    EXPECT_EQ(fmt, want.format) << shown;
    ASSERT_EQ(got->size(), n);
    for (std::size_t i = 0; i < n; ++i) {
      const std::string day = got->is_null(i) ? "" : format_datetime(DateTime{got->int_data()[i]}).substr(0, 10);
      EXPECT_EQ(day, want.days[i]) << shown << "row " << i;
    }
  }
  // Both outcomes are common.
  EXPECT_GT(taken, 300u);
  EXPECT_LT(taken, 2700u);
}

TEST(Statvar, NativeDatesBecomeCalendarDates) {
  NameCleaner::instance().clear_used();
  // 2020-03-01 13:30 and a missing cell.
  const std::int64_t t = (days_from_civil(2020, 3, 1) * 86400 + 13 * 3600 + 1800) * 1000000LL;
  const Statvar v("when", Column::datetimes({t, 0}, {0, 1}));
  EXPECT_EQ(v.type, "datetime");
  ASSERT_EQ(v.data()->kind(), ValueKind::Date);
  EXPECT_EQ(format_date(Date{v.data()->int_data()[0]}), "2020-03-01");
  EXPECT_TRUE(v.data()->is_null(1));
  // Before 1970 the time of day is dropped downwards too.
  const std::int64_t before = (days_from_civil(1969, 12, 31) * 86400 + 3600) * 1000000LL;
  EXPECT_EQ(format_date(Date{detect_dates(Column::datetimes({before}))->int_data()[0]}), "1969-12-31");
  // Numbers are never dates.
  EXPECT_FALSE(detect_dates(Column::ints({20200101})).has_value());
}

TEST(Statvar, ChangeType) {
  NameCleaner::instance().clear_used();
  Statvar v("x", Column::floats({1.5, 2.5}));
  test::restore_saved_fields(v, {{"has_outliers", true}});
  v.record_descriptive("N", std::int64_t{2});
  const auto before = v.data();
  v.change_type(Statvar::TYPE_CATEGORICAL);
  EXPECT_EQ(v.type, "categorical");
  EXPECT_FALSE(v.has_outliers());
  // The descriptives are those of the new type, computed from the values as they are.
  ASSERT_NE(v.descriptives().find("nr_categ"), nullptr);
  EXPECT_EQ(std::get<std::int64_t>(*v.descriptives().find("nr_categ")), 2);
  EXPECT_EQ(v.descriptives().find("mean"), nullptr);
  EXPECT_EQ(v.data(), before);  // the data are not converted
  EXPECT_THROW(v.change_type("numeric"), std::invalid_argument);
  EXPECT_EQ(v.type, "categorical");
}

TEST(Statvar, DescriptivesKeepTheirOrder) {
  Descriptives d;
  d.set("N", std::int64_t{3});
  d.set("mean", 1.5);
  d.set("N", std::int64_t{4});
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d.begin()->first, "N");
  EXPECT_EQ(std::get<std::int64_t>(*d.find("N")), 4);
  EXPECT_EQ(d.find("median"), nullptr);
}

// Deferred data are made at the first read, once for the variable and its copies; the variable's
// own changes (outlier removal and restore) then work on them as on any column, and new data
// replace them.
TEST(Statvar, DeferredDataAreMadeAtTheFirstReadAndSharedByCopies) {
  int calls = 0;
  Statvar v;
  v.name = "x";
  v.set_deferred_data(std::make_shared<const DeferredColumn>([&] {
    ++calls;
    return Column::floats({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 500});
  }));
  const Statvar copy = v;
  EXPECT_FALSE(v.data_laid_out());
  EXPECT_EQ(calls, 0);
  ASSERT_EQ(copy.data()->size(), 11u);
  EXPECT_TRUE(v.data_laid_out());
  EXPECT_EQ(v.data(), copy.data());
  EXPECT_EQ(calls, 1);

  v.change_type(Statvar::TYPE_CONTINUOUS);
  const auto laid = v.data();
  v.delete_outliers();  // 500 lies beyond the fences
  EXPECT_EQ(v.data()->size(), 10u);
  EXPECT_EQ(v.data_original(), laid);
  v.restore_outliers();
  EXPECT_EQ(v.data(), laid);

  v.set_data(std::make_shared<const Column>(Column::ints({4})));
  EXPECT_EQ(v.data()->int_data(), std::vector<std::int64_t>{4});
  EXPECT_EQ(copy.data(), laid);  // the copy keeps what it shared
  EXPECT_EQ(calls, 1);
}

// --- Each rule against the fields it changes and the ones it leaves ----------------------------

namespace {

// The fields a rule may change: those a project file keeps, by their names there, and the vote.
std::set<std::string> changed_statvar_fields(const Statvar& before_var, const PlainRecord& before,
                                             const Statvar& after_var) {
  const PlainRecord after = statvar_record(after_var);
  std::set<std::string> out;
  std::set<std::string> names;
  for (const auto& [name, value] : before.fields) names.insert(name);
  for (const auto& [name, value] : after.fields) names.insert(name);
  for (const std::string& name : names) {
    const PlainValue* a = before.field(name);
    const PlainValue* b = after.field(name);
    if (!a || !b || !plain_equal(*a, *b)) out.insert(name);
  }
  if (before_var.normality_vote().has_value() != after_var.normality_vote().has_value()) out.insert("normality_vote");
  return out;
}

// A continuous variable drawn once, with its outliers removed: every field has a value to lose.
Statvar trimmed_variable() {
  Statvar v = statvar_of(Column::floats({1, 2, 2, 3, 3, 3, 4, 4, 5, 40}), "continuous");
  v.generate_descriptives();
  v.draw_desc_plot(300, 0.75);
  v.delete_outliers();
  return v;
}

bool normal_verdict(const Statvar& v) {
  const DescriptiveValue* d = v.descriptives().find("normal_distribution");
  return d && std::get<bool>(*d);
}

struct StatvarRuleCase {
  const char* rule;
  std::function<void(Statvar&)> apply;
  std::set<std::string> changes;
};

}  // namespace

TEST(Statvar, EachRuleChangesItsFieldsAndNoOthers) {
  NameCleaner::instance().clear_used();
  const std::vector<StatvarRuleCase> cases = {
      // The verdict flips, the vote goes (the override decides) and the count of removed values stays.
      {"set_normality_override",
       [](Statvar& v) { v.set_normality_override(!normal_verdict(v)); },
       {"normality_override", "descriptives", "normality_vote"}},
      {"set_figure",
       [](Statvar& v) {
         v.set_figure(std::make_shared<const FigureJson>(FigureJson{{"data", 1}}), "Box Plot");
       },
       {"figure", "fig_type"}},
      {"set_figure (none)", [](Statvar& v) { v.set_figure(nullptr, std::nullopt); }, {"figure", "fig_type"}},
      // A derived variable has no outlier backup of its own.
      {"set_derived_from",
       [](Statvar& v) {
         v.set_derived_from({"a", "b"});
       },
       {"derived_from", "_data_original"}},
      {"record_descriptive", [](Statvar& v) { v.record_descriptive("N", std::int64_t{99}); }, {"descriptives"}},
  };
  for (const StatvarRuleCase& c : cases) {
    SCOPED_TRACE(c.rule);
    Statvar v = trimmed_variable();
    ASSERT_TRUE(v.normality_vote().has_value());
    ASSERT_TRUE(v.data_original());
    const Statvar before_var = v;
    const PlainRecord before = statvar_record(v);
    c.apply(v);
    EXPECT_EQ(changed_statvar_fields(before_var, before, v), c.changes);
  }
}

TEST(Statvar, TheOverrideKeepsTheCountOfRemovedValuesWhileTheBackupIsKept) {
  NameCleaner::instance().clear_used();
  Statvar v = trimmed_variable();
  const DescriptiveValue removed = *v.descriptives().find("removed");
  const bool verdict = normal_verdict(v);
  v.set_normality_override(!verdict);
  EXPECT_EQ(normal_verdict(v), !verdict);
  ASSERT_NE(v.descriptives().find("removed"), nullptr);
  EXPECT_EQ(*v.descriptives().find("removed"), removed);
  v.restore_outliers();
  v.set_normality_override(std::nullopt);
  EXPECT_EQ(v.descriptives().find("removed"), nullptr);
  EXPECT_TRUE(v.normality_vote().has_value());
}
