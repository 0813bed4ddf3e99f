// The variables the special set-up frames build: exact names that leave the name registry alone,
// paired columns and the wide-to-long reshape aligned on row labels (so an outlier removal never
// pairs one subject's value with another's), the event coded from a chosen value, the spans of
// three dates with their censoring, and the frames' initial states, messages and hand-overs.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "../analysis/statvar_saved_fields.h"
#include "analysis/name_cleaner.h"
#include "core/language.h"
#include "core/nan.h"
#include "workspace/derived_variables.h"
#include "workspace/setup_panel.h"

namespace tvx::gui {
namespace {

using SA = StatAnalysis;

// The variable's name and its column's name are set apart, because derived names can come from
// either one. With no header given the two are equal; `numbers("SBP_0", ..., "SBP 0")` makes them
// differ.
StatvarPtr typed(const std::string& name, Column data, const std::string& type, const std::string& header = "") {
  auto v = std::make_shared<Statvar>();
  v->name = name;
  v->type = type;
  // The header has to be set before the column is moved into a shared const Column, which can no
  // longer be renamed.
  data.set_name(header.empty() ? name : header);
  v->set_data(std::make_shared<const Column>(std::move(data)));
  return v;
}

// The values are stored as floats even when they are whole, so an integer column in a derived
// variable shows that the derivation chose the type itself.
StatvarPtr numbers(const std::string& name, std::vector<double> x, const std::string& header = "") {
  return typed(name, Column::floats(std::move(x)), std::string(Statvar::TYPE_CONTINUOUS), header);
}

// The variable with row `row` taken out, as an outlier removal leaves it: the other rows keep
// their labels and the full column is backed up.
void remove_row(Statvar& v, std::size_t row) {
  // One keep flag per current row. `row` is a position in the data as it stands, not a row label,
  // and has to be below the size because the write is unchecked.
  std::vector<std::uint8_t> keep(v.data()->size(), 1);
  keep[row] = 0;
  // The backup is taken before set_data replaces the column; afterwards v.data() would return the
  // filtered one and the full length would be lost.
  test::restore_saved_fields(v, {{"_data_original", v.data()}});
  v.set_data(std::make_shared<const Column>(v.data()->filter(keep)));
}

// A missing cell comes out as NaN here, also from integer and bool columns, so one list of doubles
// can state the expected values and the gaps together.
std::vector<double> doubles(const Statvar& v) {
  std::vector<double> out;
  for (std::size_t i = 0; i < v.data()->size(); ++i) out.push_back(v.data()->as_double(i));
  return out;
}

// Compares with NaN equal to NaN.
void expect_values(const std::vector<double>& got, const std::vector<double>& want, const std::string& what) {
  // The size check ends this helper before the loop could index past the shorter vector. It
  // returns from the helper only, so the calling test goes on with its next line.
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < want.size(); ++i) {
    // NaN is unequal to itself, so a wanted gap needs its own test. A NaN where a number is wanted
    // still fails in the other branch.
    if (std::isnan(want[i])) EXPECT_TRUE(std::isnan(got[i])) << what << " row " << i;
    else EXPECT_DOUBLE_EQ(got[i], want[i]) << what << " row " << i;
  }
}

// The name registry is one instance shared by the process, so the test empties it first and again
// at the end, to keep its names out of other tests.
TEST(DerivedVariables, SyntheticNamesAreExactAndLeaveTheRegistryAsItWas) {
  NameCleaner& reg = NameCleaner::instance();
  reg.clear_used();
  reg.clean("idx");  // a column of the table already named so
  // `auto` takes a copy, so the later comparison is against the state before the three calls and
  // not against the live registry.
  const auto before = reg.used();
  // "idx" is already registered and is asked for twice more. A name passed through the registry
  // would show up either as a changed name or as a changed list of used names.
  const auto a = synthetic_statvar("idx", Column::ints({1, 1, 2, 2}));
  const auto b = synthetic_statvar("idx", Column::ints({1, 2}));
  // Spaces and a hyphen have to survive as well, since the name is taken literally.
  const auto c = synthetic_statvar("SBP 0-SBP 3", Column::floats({1.5, 2.5}));
  EXPECT_EQ(a->name, "idx");
  EXPECT_EQ(b->name, "idx");
  EXPECT_EQ(c->name, "SBP 0-SBP 3");
  EXPECT_EQ(reg.used(), before);
  reg.clear_used();
}

// Covers the layout of the long format: one block per variable, each as long as the longest
// variable, with the condition naming the block and the subject counting rows within it.
TEST(DerivedVariables, MeltPadsShortVariablesAndNumbersTheRows) {
  // The language is global state and the derived names depend on it, so it is set here and not
  // assumed.
  set_language("en");
  std::vector<double> x10(10), x12(12), y12(12);
  for (int i = 0; i < 12; ++i) {
    // The ranges do not overlap (a has 0 to 9, b has 100 to 111, c has 200 to 211), so a value
    // found in the wrong block is noticed at once.
    if (i < 10) x10[static_cast<std::size_t>(i)] = i;
    x12[static_cast<std::size_t>(i)] = 100 + i;
    y12[static_cast<std::size_t>(i)] = 200 + i;
  }
  // A null subject asks for generated row numbers in place of an ID variable.
  const MeltedRepeated m = melt_wide_repeated({numbers("a", x10), numbers("b", x12), numbers("c", y12)}, nullptr);
  // Three variables times the longest length, 12, gives 36 rows, although a has only 10 values.
  ASSERT_EQ(m.value->data()->size(), 36u);
  const auto v = doubles(*m.value);
  // Rows 10 and 11 are the padding at the end of a's block. Without it b would start at row 10
  // instead of row 12.
  EXPECT_TRUE(std::isnan(v[10]) && std::isnan(v[11]));
  EXPECT_EQ(v[9], 9);
  EXPECT_EQ(v[12], 100);
  // The last row is 2 * 12 + 11 = 35, which holds the twelfth value of c, 200 + 11.
  EXPECT_EQ(v[35], 211);
  for (std::size_t i = 0; i < 36; ++i) {
    // Row numbers start at 1 and begin again in each block: row 13 gives 13 % 12 + 1 = 2, the
    // second row of b.
    EXPECT_EQ(m.subject->data()->as_double(i), double(i % 12 + 1)) << i;
    // Integer division picks the block: row 25 gives 25 / 12 = 2, hence "c".
    EXPECT_EQ(value_to_text(m.condition->data()->value(i)), std::string(1, char('a' + i / 12))) << i;
  }
  EXPECT_EQ(m.value->name, "a, b, c");
  EXPECT_EQ(m.condition->name, "Measurement");
  EXPECT_EQ(m.subject->name, "Row_number");
  // Described apart from the reshaping (by the batch's worker): types and descriptives then.
  EXPECT_TRUE(m.value->type.empty() && m.value->descriptives().empty());
  // The same variables are filled in place, so the pointers held in `m` show the types and
  // descriptives afterwards.
  describe_derived({m.value, m.condition, m.subject});
  EXPECT_EQ(m.value->type, Statvar::TYPE_CONTINUOUS);
  EXPECT_EQ(m.condition->type, Statvar::TYPE_CATEGORICAL);
  EXPECT_FALSE(m.value->descriptives().empty());
  EXPECT_FALSE(m.subject->descriptives().empty());

  set_language("de");
  const MeltedRepeated de = melt_wide_repeated({numbers("a", x12), numbers("b", y12)}, nullptr);
  EXPECT_EQ(de.condition->name, "Messung");
  EXPECT_EQ(de.subject->name, "Zeilennummer");
  // English is restored because the language outlives the test and others compare English texts.
  set_language("en");
}

TEST(DerivedVariables, MeltedValueNameIsCutAtSixtyCharacters) {
  // 20 + 2 + 20 + 2 + 17 = 61 characters joined by ", ".
  const std::vector<std::string> names{std::string(20, 'a'), std::string(20, 'b'), std::string(17, 'c')};
  // The result keeps the first 57 characters and ends in three underscores: 20 + 2 + 20 + 2 + 13 =
  // 57, plus 3 makes 60. The last name therefore shows 13 of its 17 letters.
  const std::string got = melted_value_name(names);
  EXPECT_EQ(got.size(), 60u);
  EXPECT_EQ(got, std::string(20, 'a') + ", " + std::string(20, 'b') + ", " + std::string(13, 'c') + "___");
  // 30 + 2 + 28 is exactly 60, the longest name that is left uncut.
  const std::vector<std::string> fits{std::string(30, 'a'), std::string(28, 'b')};
  EXPECT_EQ(melted_value_name(fits), std::string(30, 'a') + ", " + std::string(28, 'b'));
}

// A value removed mid-column stays missing in its own row: subject 3 of b is not met by subject
// 4's value, and the subject variable follows the same rows.
TEST(DerivedVariables, MeltAlignsOnRowLabelsAfterAnOutlierRemoval) {
  auto a = numbers("a", {1, 2, 3, 4, 5});
  auto b = numbers("b", {10, 20, 30, 40, 50});
  auto id = typed("ID", Column::texts({"s1", "s2", "s3", "s4", "s5"}), std::string(Statvar::TYPE_LABEL));
  // b keeps four values with the row labels 0, 1, 3 and 4. Matching by position would put 40 in
  // the row of subject 3.
  remove_row(*b, 2);
  const MeltedRepeated m = melt_wide_repeated({a, b}, id);
  // b's block starts at row 5, so the removed label 2 is the gap at row 7, and 40 stays at row 8
  // for label 3.
  expect_values(doubles(*m.value), {1, 2, 3, 4, 5, 10, 20, NaN, 40, 50}, "values");
  EXPECT_EQ(m.subject->name, "ID");
  // Row 8 is label 3 in b's block and row 3 is the same label in a's block; both have to name the
  // same subject.
  EXPECT_EQ(value_to_text(m.subject->data()->value(8)), "s4");
  EXPECT_EQ(value_to_text(m.subject->data()->value(3)), "s4");
  // A subject that lacks a measured row gives a missing subject there, not a shifted one.
  auto short_id = typed("ID", Column::texts({"s1", "s2", "s3", "s4", "s5"}), std::string(Statvar::TYPE_LABEL));
  remove_row(*short_id, 0);
  const MeltedRepeated m2 = melt_wide_repeated({a, b}, short_id);
  // Label 0 still has a row because a measured it. Only the subject is missing there, and row 1
  // keeps "s2" instead of moving up.
  EXPECT_TRUE(m2.subject->data()->is_na(0));
  EXPECT_EQ(value_to_text(m2.subject->data()->value(1)), "s2");
}

// Follows pairs from their lazy construction to their values, types and conditions. The checks of
// data_laid_out have to come before other reads, because calling data() is what lays a pair out.
TEST(DerivedVariables, PairsAreNamedByTheSourceHeadersAndStackedOnTheTablesRows) {
  auto s0 = numbers("SBP_0", {120, 130, 140, 150}, "SBP 0");
  auto s3 = numbers("SBP_3", {121, 129, 500, 151}, "SBP 3");
  auto s12 = numbers("SBP_12", {119, 131, 141, 149}, "SBP 12");
  remove_row(*s3, 2);  // the outlier 500, mid-column
  // Three variables give three pairs in selection order: first with second, first with third,
  // second with third. The indices below rely on this order.
  const PairedColumns p = pair_columns({s0, s3, s12});
  ASSERT_EQ(p.pairs.size(), 3u);
  // Building the pairs writes none of their values; reading one lays out that one alone.
  for (const auto& pair : p.pairs) EXPECT_FALSE(pair->data_laid_out()) << pair->name;
  ASSERT_EQ(p.conditions.size(), 3u);
  for (const auto& c : p.conditions) EXPECT_FALSE(c->data_laid_out()) << c->name;
  // This read lays out pair 0, with 2 * 4 rows; the next line checks that pair 1 was not laid out
  // along with it.
  EXPECT_EQ(p.pairs[0]->data()->size(), 8u);
  EXPECT_FALSE(p.pairs[1]->data_laid_out());
  // The variables are named "SBP_0" and "SBP_3", so the spaces show that the pair's name comes
  // from the column headers.
  EXPECT_EQ(p.pairs[0]->name, "SBP 0, SBP 3");
  EXPECT_EQ(p.pairs[1]->name, "SBP 0, SBP 12");
  EXPECT_EQ(p.pairs[2]->name, "SBP 3, SBP 12");
  // The second half starts at row 4, so the removed label 2 of SBP 3 is the gap at row 6. In the
  // third pair SBP 3 is the first half and the same gap is at row 2.
  expect_values(doubles(*p.pairs[0]), {120, 130, 140, 150, 121, 129, NaN, 151}, "SBP 0-SBP 3");
  expect_values(doubles(*p.pairs[1]), {120, 130, 140, 150, 119, 131, 141, 149}, "SBP 0-SBP 12");
  expect_values(doubles(*p.pairs[2]), {121, 129, NaN, 151, 119, 131, 141, 149}, "SBP 3-SBP 12");
  // Whole numbers are stored as integers, as the variable constructor types any column.
  for (const auto& pair : p.pairs) EXPECT_EQ(pair->data()->kind(), ValueKind::Int) << pair->name;
  // An integer column cannot hold NaN, so the gap has to be recorded as a null. Pair 1 does not
  // use SBP 3 and so has none.
  EXPECT_TRUE(p.pairs[0]->data()->is_null(6));
  EXPECT_FALSE(p.pairs[1]->data()->has_nulls());
  // Each pair's condition names its halves by their source headers, in the pair's order.
  EXPECT_EQ(p.conditions[2]->name, "Measurement");
  EXPECT_EQ(p.conditions[2]->data()->kind(), ValueKind::Text);
  // The condition is filled for the removed row too, so it has eight entries just as the pair has
  // eight rows.
  EXPECT_EQ(p.conditions[2]->data()->text_data(),
            (std::vector<std::string>{"SBP 3", "SBP 3", "SBP 3", "SBP 3", "SBP 12", "SBP 12", "SBP 12", "SBP 12"}));
  // Type and descriptives are still empty here; building and reading a pair does not describe it.
  for (const auto& pair : p.pairs) {
    EXPECT_TRUE(pair->type.empty()) << pair->name;
    EXPECT_TRUE(pair->descriptives().empty()) << pair->name;
  }
}

// Rows taken out at the start, in the middle or at the end of either variable, and a NaN that a
// column stores: each lands as a missing value in its own row.
TEST(DerivedVariables, PairsKeepEachRemovedRowInItsPlace) {
  struct Case {
    // The rows to take out of a and of b, as positions in the full four-row columns.
    std::vector<std::size_t> removed_a, removed_b;
    // The first four values are a's half and the last four are b's, whatever was removed.
    std::vector<double> want;
    ValueKind kind;  // whole numbers only once 4.5 is out
  };
  // a holds the only fraction, 4.5 at row 3. Where row 3 of a is removed the remaining values are
  // whole and the pair becomes Int; otherwise it stays Float.
  const std::vector<Case> cases = {
      {{0}, {}, {NaN, 2, 3, 4.5, 10, 20, 30, 40}, ValueKind::Float},
      {{3}, {0}, {1, 2, 3, NaN, NaN, 20, 30, 40}, ValueKind::Int},
      {{}, {3}, {1, 2, 3, 4.5, 10, 20, 30, NaN}, ValueKind::Float},
      {{0, 3}, {1, 2}, {NaN, 2, 3, NaN, 10, NaN, NaN, 40}, ValueKind::Int},
  };
  for (const Case& c : cases) {
    auto a = numbers("a", {1, 2, 3, 4.5});
    auto b = numbers("b", {10, 20, 30, 40});
    // Each removal keeps the first backup, as repeated outlier removals do.
    for (auto [v, rows] : {std::pair{a, c.removed_a}, std::pair{b, c.removed_b}}) {
      // The flags cover the four original rows and are applied in one filter, so the positions in
      // `rows` do not shift when two are removed.
      std::vector<std::uint8_t> keep(4, 1);
      for (std::size_t r : rows) keep[r] = 0;
      // A variable with no removals is left alone, so the cases also cover a filtered column
      // paired with one that has no backup.
      if (!rows.empty()) {
        test::restore_saved_fields(*v, {{"_data_original", v->data()}});
        v->set_data(std::make_shared<const Column>(v->data()->filter(keep)));
      }
    }
    const std::string what = "removed " + std::to_string(c.removed_a.size()) + "/" + std::to_string(c.removed_b.size());
    const PairedColumns p = pair_columns({a, b});
    expect_values(doubles(*p.pairs[0]), c.want, what);
    EXPECT_EQ(p.pairs[0]->data()->kind(), c.kind) << what;
    // NaN alone is not enough: the gap also has to be marked as null, in Float pairs as much as in
    // Int ones.
    for (std::size_t i = 0; i < c.want.size(); ++i)
      EXPECT_EQ(p.pairs[0]->data()->is_null(i), std::isnan(c.want[i])) << what << " row " << i;
  }
  // Nothing is removed here; the NaN sits in the stored data. The pair has to turn it into a null
  // at row 1 while its neighbour stays present.
  auto stored = numbers("s", {1.5, NaN, 3});
  auto other = numbers("o", {4, 5, 6});
  const PairedColumns p = pair_columns({stored, other});
  EXPECT_TRUE(p.pairs[0]->data()->is_null(1));
  EXPECT_FALSE(p.pairs[0]->data()->is_null(0));
}

// The analyses of a batch and the window may read one pair at the same time: it is laid out once.
TEST(DerivedVariables, APairReadByTwoThreadsIsLaidOutOnce) {
  // The pair is freshly built and unread, so either thread may be the one that lays it out.
  const PairedColumns p = pair_columns({numbers("a", {1, 2, 3}), numbers("b", {4, 5, 6})});
  // Each thread writes its own element, so the array needs no lock. The join has to come before
  // the comparison, which reads the other thread's element.
  const Column* seen[2] = {nullptr, nullptr};
  std::thread other([&] { seen[0] = p.pairs[0]->data().get(); });
  seen[1] = p.pairs[0]->data().get();
  other.join();
  // Equal addresses show that both threads got the same column; two layouts with equal values
  // would not pass.
  EXPECT_EQ(seen[0], seen[1]);
  expect_values(doubles(*p.pairs[0]), {1, 2, 3, 4, 5, 6}, "a-b");
}

// Covers alignment where a label cannot be used as a position: integer labels in another order,
// then text labels that only partly overlap.
TEST(DerivedVariables, LabelsOutOfOrderOrNotNumbersStillAlign) {
  auto a = numbers("a", {1, 2, 3});
  auto b = numbers("b", {30, 10, 20});
  // The variable holds a const column, so the labels are set on a copy that then replaces it.
  Column bl = *b->data();
  // 30 carries label 2, 10 label 0 and 20 label 1, so in a's row order b reads 10, 20, 30.
  bl.set_row_labels(std::make_shared<const Column>(Column::ints({2, 0, 1})));
  b->set_data(std::make_shared<const Column>(bl));
  expect_values(doubles(*pair_columns({a, b}).pairs[0]), {1, 2, 3, 10, 20, 30}, "unordered labels");

  auto c = numbers("c", {1, 2});
  auto d = numbers("d", {5, 6});
  Column cl = *c->data(), dl = *d->data();
  cl.set_row_labels(std::make_shared<const Column>(Column::texts({"x", "y"})));
  dl.set_row_labels(std::make_shared<const Column>(Column::texts({"y", "z"})));
  c->set_data(std::make_shared<const Column>(cl));
  d->set_data(std::make_shared<const Column>(dl));
  // The labels x, y and z together give three rows per half. c has no z and d has no x, which
  // leaves c as 1, 2, missing and d as missing, 5, 6.
  expect_values(doubles(*pair_columns({c, d}).pairs[0]), {1, 2, NaN, NaN, 5, 6}, "text labels");
}

TEST(DerivedVariables, EventCodedByText) {
  // The second list marks missing cells: row 2 stores a 0 but counts as missing, so it must not be
  // coded as "no event".
  auto status = typed("Status", Column::ints({1, 0, 0, 1, 0}, {0, 0, 1, 0, 0}), std::string(Statvar::TYPE_BINARY));
  status->record_descriptive("N", std::int64_t{4});
  // The values are offered as texts and the missing cell adds none. "1" comes before "0" here, so
  // the list is not in ascending order.
  EXPECT_EQ(event_values(*status), (std::vector<std::string>{"1", "0"}));
  // The last argument picks the form of the result: false gives 1.0 and 0.0 as floats, true gives
  // bools. Both keep the missing cell as null.
  const auto one = event_coded(*status, "1", false);
  EXPECT_EQ(one->name, "Status=1");
  EXPECT_EQ(one->type, Statvar::TYPE_BINARY);
  ASSERT_NE(one->descriptives().find("N"), nullptr);  // a full copy of the event variable
  EXPECT_EQ(one->data()->kind(), ValueKind::Float);
  expect_values(doubles(*one), {1.0, 0.0, NaN, 1.0, 0.0}, "1.0/0.0/missing");
  EXPECT_TRUE(one->data()->is_null(2));
  const auto flags = event_coded(*status, "1", true);
  EXPECT_EQ(flags->name, "Status=1");
  ASSERT_EQ(flags->data()->kind(), ValueKind::Bool);
  EXPECT_EQ(flags->data()->value(0), Value(true));
  EXPECT_EQ(flags->data()->value(1), Value(false));
  EXPECT_TRUE(flags->data()->is_null(2));
  // A text event value runs as well: "yes" against the texts.
  auto died = typed("Died", Column::texts({"yes", "no", "yes"}), std::string(Statvar::TYPE_BINARY));
  expect_values(doubles(*event_coded(*died, "yes", true)), {1, 0, 1}, "yes");
  EXPECT_EQ(status->name, "Status");  // the source is untouched
}

TEST(DerivedVariables, DateSpansInEachUnit) {
  // One day in microseconds, 24 * 3600 * 1,000,000. Multiplied by a day number it gives the time
  // stamps that date_span takes.
  const std::int64_t day = 86'400'000'000LL;
  const std::int64_t jan31 = days_from_civil(2020, 1, 31) * day, feb1 = days_from_civil(2020, 2, 1) * day;
  struct Case {
    SpanUnit unit;
    double want;
  };
  // One day across a month end tells the units apart. Days and weeks measure elapsed time, 1 and
  // 1/7, while months count calendar months, so January to February is 1, and years are that count
  // divided by 12.
  for (const Case& c : {Case{SpanUnit::Days, 1.0}, Case{SpanUnit::Weeks, 1.0 / 7}, Case{SpanUnit::Months, 1.0},
                        Case{SpanUnit::Years, 1.0 / 12}})
    EXPECT_DOUBLE_EQ(date_span(jan31, feb1, c.unit), c.want) << span_unit_name(c.unit);
  // Whole days are rounded down: 23 hours are no day, 25 are one.
  EXPECT_EQ(date_span(jan31, jan31 + 23 * day / 24, SpanUnit::Days), 0.0);
  EXPECT_EQ(date_span(jan31, jan31 + 25 * day / 24, SpanUnit::Days), 1.0);
  // The day of the month plays no part: 2 * 12 + (2 - 11) = 15, although the 1st of February comes
  // before the 15th that would complete the month.
  EXPECT_EQ(date_span(days_from_civil(2019, 11, 15) * day, days_from_civil(2021, 2, 1) * day, SpanUnit::Months), 15.0);
  // An unknown unit name gives an empty result, not a default unit.
  EXPECT_FALSE(span_unit("hours"));
  EXPECT_EQ(span_unit("weeks"), SpanUnit::Weeks);
}

TEST(DerivedVariables, ThreeDatesCensorAtTheEndOrAtZeroAndLeaveOutDatesBeforeTheStart) {
  const auto d = [](int y, unsigned m, unsigned dd) { return days_from_civil(y, m, dd); };
  const std::string dt(Statvar::TYPE_DATETIME);
  // rows: an event; no event but an end; neither; no start; an event before the start; an end
  // before the start.
  auto start = typed(
      "S",
      Column::dates({d(2020, 1, 1), d(2020, 1, 1), d(2020, 1, 1), 0, d(2020, 3, 1), d(2020, 3, 1)}, {0, 0, 0, 1, 0, 0}),
      dt);
  // Zeros marked as missing are only placeholders. Name and header differ so that the test can
  // tell which one the derived event takes.
  auto event =
      typed("E_cleaned", Column::dates({d(2020, 1, 11), 0, 0, d(2020, 2, 1), d(2020, 2, 20), 0}, {0, 1, 1, 0, 0, 1}),
            dt, "Event date");
  auto end = typed("X",
                   Column::dates({d(2020, 6, 1), d(2020, 1, 31), 0, d(2020, 6, 1), d(2020, 6, 1), d(2020, 2, 1)},
                                 {0, 0, 1, 0, 0, 0}),
                   dt);
  // Row 0 runs from 1 to 11 January, 10 days with an event. Row 1 is censored at its end, 30 days.
  // Rows 2 and 3 lack what a span needs and give time 0 without an event, even though row 3 has an
  // event date.
  const ThreeDates t = three_dates(*start, *event, *end, SpanUnit::Days);
  EXPECT_EQ(t.time->name, "Time difference (days)");
  EXPECT_EQ(t.event->name, "Event date");
  // Counts rows 4 and 5, where the date that would close the span lies before the start. Row 3 has
  // no start and is not counted.
  EXPECT_EQ(t.before_start, 2u);
  expect_values(doubles(*t.time), {10, 30, 0, 0, NaN, NaN}, "time");
  expect_values(doubles(*t.event), {1, 0, 0, 0, NaN, NaN}, "event");

  // Dates with gaps (a datetime variable drops its missing cells) are met by their row labels.
  remove_row(*start, 3);
  // start now has five cells with the labels 0, 1, 2, 4 and 5. By position its 1 March would meet
  // the event of row 3; by label the results keep their rows.
  const ThreeDates g = three_dates(*start, *event, *end, SpanUnit::Months);
  EXPECT_EQ(g.time->name, "Time difference (months)");
  expect_values(doubles(*g.time), {0, 0, 0, 0, NaN, NaN}, "months");
  // The event in row 0 falls in the start's month, so its time is 0 months while the event stays
  // 1. A time of 0 does not mean censored.
  expect_values(doubles(*g.event), {1, 0, 0, 0, NaN, NaN}, "months event");
  // The row whose start cell is gone still appears in the result under its own label.
  EXPECT_EQ(g.time->data()->row_label(3), Value(std::int64_t{3}));
}

TEST(DerivedVariables, TextDatesAreReadAndUnreadableOnesCountAsMissing) {
  const std::string dt(Statvar::TYPE_DATETIME);
  auto start = typed("S", Column::texts({"2020-01-01", "2020-01-01", "2020-01-01", "2020-01-01"}), dt);
  auto event = typed("E", Column::texts({"2020-01-03", "not a date", "2020-01-05", "2020-01-09"}), dt);
  auto end = typed("X", Column::texts({"2020-02-01", "2020-01-21", "2020-02-01", "2020-02-01"}), dt);
  const ThreeDates t = three_dates(*start, *event, *end, SpanUnit::Days);
  // Row 1 has no readable event date, so it is censored at its end: 1 to 21 January is 20 days
  // with event 0. The other rows use their event dates.
  expect_values(doubles(*t.time), {2, 20, 4, 8}, "time");
  expect_values(doubles(*t.event), {1, 0, 1, 1}, "event");
}

// A result computed on derived variables counts as computed on the table's variables they were
// built from: a change of any of those marks it, a change of any other variable does not.
TEST(DerivedVariables, AResultOnDerivedVariablesIsMarkedWhenASourceChanges) {
  const auto d = [](int y, unsigned m, unsigned dd) { return days_from_civil(y, m, dd); };
  const std::string dt(Statvar::TYPE_DATETIME);
  // The header "T 1" differs from the name "t1"; the sources below are matched by name.
  auto t1 = numbers("t1", {1, 2, 3}, "T 1"), t2 = numbers("t2", {2, 3, 4}), t3 = numbers("t3", {3, 5, 4});
  auto id = typed("id", Column::ints({7, 8, 9}), std::string(Statvar::TYPE_LABEL));
  auto status = typed("Status", Column::ints({1, 0, 1}), std::string(Statvar::TYPE_BINARY));
  auto start = typed("S", Column::dates({d(2020, 1, 1), d(2020, 1, 1), d(2020, 1, 1)}), dt);
  auto event = typed("E_cleaned", Column::dates({d(2020, 1, 11), 0, 0}, {0, 1, 1}), dt, "Event date");
  auto end = typed("X", Column::dates({d(2020, 6, 1), d(2020, 1, 31), d(2020, 6, 1)}), dt);

  const PairedColumns paired = pair_columns({t1, t2, t3});
  // Index 1 is the first variable with the third, so t2 must not count as a source although it was
  // passed to the same pair_columns call.
  SA pair(paired.pairs[1], paired.conditions[1]);  // t1 and t3
  const MeltedRepeated melted = melt_wide_repeated({t1, t2}, id);
  SA melt(melted.value, melted.condition);
  // The subject is a derived variable of its own, and through it a change of "id" reaches the
  // result.
  melt.subject = melted.subject;
  const MeltedRepeated numbered = melt_wide_repeated({t2, t3}, nullptr);
  SA melt_rows(numbered.value, numbered.condition);
  melt_rows.subject = numbered.subject;
  // t1 is the table's own variable and the coded event is derived, so this result mixes both kinds
  // of source.
  SA coded(t1, event_coded(*status, "1", false));
  const ThreeDates dates = three_dates(*start, *event, *end, SpanUnit::Days);
  SA spans(dates.time, dates.event);

  // `sources` has to be in the order in which the changes are reported, because data_changed is
  // compared with it as a list.
  struct Case {
    const char* what;
    SA* result;
    std::vector<std::string> sources, others;
  };
  for (const Case& c : {Case{"pair", &pair, {"t1", "t3"}, {"t2", "id"}},
                        Case{"wide format with a subject", &melt, {"t1", "t2", "id"}, {"t3", "Status"}},
                        Case{"wide format numbered", &melt_rows, {"t2", "t3"}, {"t1", "id"}},
                        Case{"coded event", &coded, {"t1", "Status"}, {"t2", "S"}},
                        Case{"three dates", &spans, {"S", "E_cleaned", "X"}, {"Status", "t1"}}}) {
    SCOPED_TRACE(c.what);
    // The unrelated names go first, so that the following line can check that they left
    // data_changed empty.
    for (const std::string& other : c.others) EXPECT_FALSE(c.result->mark_data_changed(other)) << other;
    EXPECT_TRUE(c.result->data_changed.empty());
    for (const std::string& source : c.sources) EXPECT_TRUE(c.result->mark_data_changed(source)) << source;
    EXPECT_EQ(c.result->data_changed, c.sources);
  }
  EXPECT_TRUE(t1->derived_from().empty());  // the table's own variables derive from nothing
}

// The group is left out of the count and the list only if it is among the raters: "a" leaves two
// of three, while "g" is no rater and all four stay.
TEST(DerivedVariables, RatersBesidesTheGroup) {
  EXPECT_EQ(raters_text({"a", "b", "c"}, "a"), "Raters (2): b, c");
  EXPECT_EQ(raters_text({"a", "b", "c", "d"}, "g"), "Raters (4): a, b, c, d");
}

// --- The frames in the panel ---------------------------------------------------------------------

const RunView* run_in(const SetupPanel& p, const std::string& special, std::size_t k = 0) {
  // `k` counts from zero through the runs of the frames with this `special` together, so it may
  // reach into a later frame. The result points into the panel's view, so the panel has to stay
  // alive.
  std::size_t seen = 0;
  for (const auto& f : p.view().frames)
    if (f.special == special)
      for (const auto& r : f.runs)
        if (seen++ == k) return &r;
  // Null means there is no such frame or run; check it before use.
  return nullptr;
}

// Puts a run's roles into one list of "label=initial text", so that their number, order and
// starting values can be compared at once.
std::vector<std::string> derived_variables_labels_of(const RunView& r) {
  std::vector<std::string> out;
  for (const auto& role : r.roles) out.push_back(role.label + "=" + role.text);
  return out;
}

TEST(SetupPanelFrames, PairedColumnsCountTheirComparisons) {
  set_language("en");
  const VarList three{numbers("SBP_0", {1, 2, 3}, "SBP 0"), numbers("SBP_3", {2, 3, 5}, "SBP 3"),
                      numbers("SBP_12", {3, 5, 8}, "SBP 12")};
  // Three selected variables give three pairs, which is the m=3 in the text. The correction starts
  // ticked here, while the two-variable panel below has one comparison and starts unticked.
  const SetupPanel p(SA::TEST_WILCOXON, three, {"SBP_0", "SBP_3", "SBP_12"});
  const RunView* r = run_in(p, "paired_columns");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->bonferroni_text, "Bonferroni-correct across all comparisons (m=3)");
  EXPECT_TRUE(r->bonferroni_ticked);
  EXPECT_EQ(r->note, "All variables, two-by-two paired");
  // initial_input is what the frame would send if nothing in it were changed; tests alter single
  // fields of it.
  const PressOutcome o = p.press(r->button, p.initial_input(r->button));
  ASSERT_TRUE(o.request) << o.refusal.value_or("");
  const BatchPlan plan = plan_batch(*o.request);
  ASSERT_EQ(plan.combinations.size(), 3u);
  EXPECT_EQ(plan.m, 3);
  // The paired frame sends no separate subject.
  EXPECT_FALSE(o.request->subject);
  EXPECT_EQ(std::get<StatvarPtr>(plan.combinations[2][0])->name, "SBP 3, SBP 12");
  // Each pair goes with its own condition, not with every pair's.
  EXPECT_EQ(std::get<StatvarPtr>(plan.combinations[2][1]), p.paired_columns().conditions[2]);
  // The pairs were built with the panel and are the same at every press.
  const PressOutcome again = p.press(r->button, p.initial_input(r->button));
  // Comparing shared pointers checks for the same object, not for equal values.
  EXPECT_EQ(std::get<StatvarPtr>(again.request->roles[0][0]), p.paired_columns().pairs[0]);
  // Unticked: no count.
  PressInput off = p.initial_input(r->button);
  off.bonferroni = false;
  // Without the tick the plan carries no m at all, not an m of 1.
  EXPECT_FALSE(plan_batch(*p.press(r->button, off).request).m);

  const SetupPanel two(SA::TEST_PAIREDTTEST, three, {"SBP_0", "SBP_12"});
  const RunView* r2 = run_in(two, "paired_columns");
  ASSERT_TRUE(r2);
  EXPECT_EQ(r2->bonferroni_text, "Bonferroni-correct across all comparisons (m=1)");
  EXPECT_FALSE(r2->bonferroni_ticked);
  EXPECT_FALSE(plan_batch(*two.press(r2->button, two.initial_input(r2->button)).request).m);
}

TEST(SetupPanelFrames, WideFormatHandsOnTheReshapedSubject) {
  set_language("en");
  const VarList vars{numbers("t1", {1, 2, 3}), numbers("t2", {2, 3, 5}), numbers("t3", {3, 5, 8}),
                     typed("ID", Column::texts({"x", "y", "z"}), std::string(Statvar::TYPE_LABEL))};
  // ID is in the table but not among the selected variables, and still can be chosen as the
  // subject.
  const SetupPanel p(SA::TEST_FRIEDMAN, vars, {"t1", "t2", "t3"});
  const RunView* r = run_in(p, "wide_format");
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->subject);
  EXPECT_NE(r->note.find("The 3 selected continuous variables are treated as 3 repeated measurements"),
            std::string::npos);
  EXPECT_NE(r->note.find(": t1, t2, t3."), std::string::npos);
  const PressOutcome row_order = p.press(r->button, p.initial_input(r->button));
  ASSERT_TRUE(row_order.request);
  ASSERT_TRUE(row_order.request->subject);
  // Left as it starts, the frame uses generated row numbers as the subject.
  EXPECT_EQ(row_order.request->subject->name, "Row_number");
  EXPECT_EQ(plan_batch(*row_order.request).combinations.size(), 1u);
  PressInput by_id = p.initial_input(r->button);
  by_id.subject = "ID";
  const PressOutcome o = p.press(r->button, by_id);
  ASSERT_TRUE(o.request);
  EXPECT_EQ(o.request->subject->name, "ID");
  // Three IDs repeated for three measurements give nine rows, matching the long value column.
  EXPECT_EQ(o.request->subject->data()->size(), 9u);
  EXPECT_NE(o.request->subject, vars[3]);  // the reshaped one, not the table's
}

VarList rater_table() {
  const std::string bin(Statvar::TYPE_BINARY), cat(Statvar::TYPE_CATEGORICAL);
  return {numbers("r1", {1, 2, 3}),
          numbers("r2", {1, 2, 3}),
          numbers("r3", {1, 2, 3}),
          numbers("r4", {1, 2, 3}),
          typed("sex", Column::ints({0, 1, 0}), bin),
          typed("A", Column::ints({0, 1, 2}), cat),
          typed("B", Column::ints({0, 1, 2}), cat),
          typed("C", Column::ints({0, 2, 2}), cat)};
}

TEST(SetupPanelFrames, StratifiedRatersStartAtAGroupThatIsNoRater) {
  set_language("en");
  // The raters are the four continuous variables, so sex can be the group without taking a rater
  // away.
  const SetupPanel kendall(SA::TEST_KENDALLW, rater_table(), {"r1", "r2", "r3", "r4", "sex"});
  const RunView* k = run_in(kendall, "stratified_raters");
  ASSERT_TRUE(k);
  EXPECT_EQ(derived_variables_labels_of(*k), (std::vector<std::string>{"Group:=sex"}));
  EXPECT_TRUE(k->roles[0].refreshes_note);
  EXPECT_EQ(k->note, "Raters (4): r1, r2, r3, r4");
  const PressOutcome ok = kendall.press(k->button, kendall.initial_input(k->button));
  ASSERT_TRUE(ok.request);
  ASSERT_EQ(ok.request->roles.size(), 2u);
  // The four raters travel as one list in a single slot, not as four separate runs.
  EXPECT_EQ(std::get<StatvarList>(ok.request->roles[1][0]).size(), 4u);

  // Here the variables that can be the group are the raters themselves. The group starts at A,
  // which leaves B and C.
  const SetupPanel fleiss(SA::TEST_FLEISSKAPPA, rater_table(), {"A", "B", "C"});
  const RunView* f = run_in(fleiss, "stratified_raters");
  ASSERT_TRUE(f);
  EXPECT_EQ(derived_variables_labels_of(*f), (std::vector<std::string>{"Group:=A"}));
  EXPECT_EQ(f->note, "Raters (2): B, C");
  // The note is worked out for a group that has not been pressed, so it can follow the choice in
  // the frame.
  EXPECT_EQ(fleiss.note_for(f->button, "B"), "Raters (2): A, C");
  // Two raters remain where Fleiss' Kappa needs three, so the untouched frame is refused with a
  // reason and no request.
  const PressOutcome refused = fleiss.press(f->button, fleiss.initial_input(f->button));
  EXPECT_FALSE(refused.request);
  EXPECT_EQ(refused.refusal_title, "Not enough variables");
  EXPECT_EQ(
      refused.refusal.value_or(""),
      "Grouping by 'A' leaves only 2 rater(s). Fleiss' Kappa (Multi-Rater Agreement) needs at least 3. Select more "
      "categorical/binary variables, or group by a variable that is not one of the raters.");
}

// The event dates lie 5, 3, 2 and 1 days after their starts, and each comes before its end date,
// so the three-dates runs have no censored row.
VarList survival_table() {
  const std::string dt(Statvar::TYPE_DATETIME), bin(Statvar::TYPE_BINARY), cat(Statvar::TYPE_CATEGORICAL);
  return {numbers("weeks", {5, 8, 3, 9}),
          typed("Status", Column::ints({1, 0, 1, 0}), bin),
          typed("arm", Column::texts({"a", "b", "a", "b"}), bin),
          typed("site", Column::ints({1, 2, 3, 1}), cat),
          typed("S", Column::dates({0, 0, 10, 10}), dt),
          typed("E", Column::dates({5, 3, 12, 11}), dt),
          typed("X", Column::dates({40, 40, 40, 40}), dt)};
}

TEST(SetupPanelFrames, SurvivalAssignmentsFollowTheSelection) {
  set_language("en");
  struct Case {
    std::vector<std::string> selected;
    std::vector<std::vector<std::string>> runs;  // per frame and run: the role labels with initial texts
  };
  // In the last case the "Select all" list for time differences holds only arm, since Status is
  // already the event there. With three dates the event is a date, so Status can serve as a group
  // too.
  const std::vector<Case> cases = {
      // Three dates and one continuous variable: the three-dates assignment alone, no group.
      {{"weeks", "S", "E", "X"}, {{"Start Time:=S", "Event Time:=E", "End Time:=X", "Time unit=days"}}},
      // One of each: the time difference without a group, no second frame's time difference.
      {{"weeks", "Status"}, {{"Time (difference):=weeks", "Event:=Status", "Event value=1"}}},
      {{"weeks", "Status", "arm", "S", "E", "X"},
       {{"Time (difference):=weeks", "Event:=Status", "Event value=1", "Group:=arm"},
        {"Start Time:=S", "Event Time:=E", "End Time:=X", "Time unit=days", "Group:=arm"},
        {"Time (difference):=weeks", "Event:=Status", "Event value=1", "Group*: Select all=arm"},
        {"Start Time:=S", "Event Time:=E", "End Time:=X", "Time unit=days", "Group*: Select all=Status, arm"}}},
  };
  for (const Case& c : cases) {
    const SetupPanel p(SA::TEST_KAPLANMEIER, survival_table(), c.selected);
    std::vector<std::vector<std::string>> got;
    for (const auto& f : p.view().frames)
      for (const auto& r : f.runs) got.push_back(derived_variables_labels_of(r));
    EXPECT_EQ(got, c.runs) << c.selected.size();
  }
}

TEST(SetupPanelFrames, SurvivalRunsCodeTheEventAndRefuseValuesNotOffered) {
  set_language("en");
  const SetupPanel p(SA::TEST_KAPLANMEIER, survival_table(), {"weeks", "Status", "arm", "site", "S", "E", "X"});
  const RunView* one = run_in(p, "survival", 0);
  ASSERT_TRUE(one);
  // The number is the position of the role to refill: a new choice for the event, role 1, changes
  // the values offered in role 2.
  EXPECT_EQ(one->roles[1].refills, 2);
  EXPECT_EQ(p.event_values_of("arm"), (std::vector<std::string>{"a", "b"}));
  PressInput in = p.initial_input(one->button);
  // The texts are in role order: time, event, event value, group.
  in.texts[2] = "0";
  const PressOutcome o = p.press(one->button, in);
  ASSERT_TRUE(o.request) << o.refusal.value_or("");
  const StatvarPtr ev = std::get<StatvarPtr>(o.request->roles[1][0]);
  EXPECT_EQ(ev->name, "Status=0");
  // Coding against "0" turns the stored 1, 0, 1, 0 round, so the event is now the rows holding 0.
  expect_values(doubles(*ev), {0, 1, 0, 1}, "Status=0");
  // Built afresh at every press.
  EXPECT_NE(std::get<StatvarPtr>(p.press(one->button, in).request->roles[1][0]), ev);

  struct Refusal {
    std::size_t run, role;
    std::string text, message;
  };
  // Run 0 is the time difference, run 1 the three dates and run 2 the one-to-multiple form. In the
  // last entry "weeks" is selected but is continuous, so it is refused as an event.
  const std::vector<Refusal> refusals = {
      {0, 2, "2", "'2' is not one of the values offered for Event value; choose it from the list"},
      {1, 3, "hours", "'hours' is not one of the values offered for Time unit; choose it from the list"},
      {1, 0, "Start", "'Start' is not one of the selected variables for Start Time"},
      {2, 1, "weeks", "'weeks' is not one of the selected variables for Event"},
  };
  for (const Refusal& r : refusals) {
    const RunView* run = run_in(p, "survival", r.run);
    ASSERT_TRUE(run);
    // Each try starts from the valid initial input and changes one text, so the refusal can only
    // come from that text.
    PressInput bad = p.initial_input(run->button);
    bad.texts[r.role] = r.text;
    const PressOutcome out = p.press(run->button, bad);
    EXPECT_FALSE(out.request) << r.text;
    EXPECT_EQ(out.refusal_title, "Selection");
    EXPECT_EQ(out.refusal.value_or(""), r.message);
  }

  // One to multiple: true/false, one run per group other than the event.
  const RunView* many = run_in(p, "survival", 2);
  ASSERT_TRUE(many);
  const PressOutcome m = p.press(many->button, p.initial_input(many->button));
  ASSERT_TRUE(m.request);
  EXPECT_EQ(std::get<StatvarPtr>(m.request->roles[1][0])->data()->kind(), ValueKind::Bool);
  // Status also qualifies as a group but is the event of this run, so only two of the three
  // candidates are run.
  EXPECT_EQ(plan_batch(*m.request).combinations.size(), 2u);  // arm, site

  // Three dates: the derived time and event in the first two slots, the group third.
  const RunView* dates = run_in(p, "survival", 1);
  PressInput weeks = p.initial_input(dates->button);
  // Role 3 is the time unit in this run, so "weeks" means the unit here and not the variable of
  // that name.
  weeks.texts[3] = "weeks";
  const PressOutcome d = p.press(dates->button, weeks);
  ASSERT_TRUE(d.request);
  ASSERT_EQ(d.request->roles.size(), 3u);
  EXPECT_EQ(std::get<StatvarPtr>(d.request->roles[0][0])->name, "Time difference (weeks)");
  // The spans of 5, 3, 2 and 1 days are divided by 7 and kept as fractions, not rounded to whole
  // weeks.
  expect_values(doubles(*std::get<StatvarPtr>(d.request->roles[0][0])), {5.0 / 7, 3.0 / 7, 2.0 / 7, 1.0 / 7}, "weeks");
  EXPECT_EQ(std::get<StatvarPtr>(d.request->roles[1][0])->name, "E");
  // The group starts on the first grouping variable that reads as no event.
  EXPECT_EQ(std::get<StatvarPtr>(d.request->roles[2][0])->name, "arm");
}

}  // namespace
}  // namespace tvx::gui
