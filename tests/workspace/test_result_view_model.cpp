// What the result view shows of a result, without a display: title runs, the four table kinds,
// the pairwise tables and the sizes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "analysis/stat_analysis.h"
#include "core/i18n.h"
#include "core/language.h"
#include "core/nan.h"
#include "workspace/result_view_model.h"

namespace tvx::gui {
namespace {

using tvx::NaN;

// Each call builds a new Statvar holding the same three floats, so tests tell variables apart by
// name and type alone.
StatvarPtr result_var(const std::string& name, const std::string& type) {
  auto v = std::make_shared<Statvar>();
  v->name = name;
  v->type = type;
  v->set_data(std::make_shared<const Column>(Column::floats({1, 2, 3})));
  return v;
}

// Row i pairs the generated name "g" + i with p[i]. The P-Value column is mixed, so numbers, texts
// and missing cells can stand in one table. It is the second column, which is why the tests below
// read the shown p as cell [1] of a row.
Table p_table(std::vector<Value> p) {
  Table t;
  std::vector<Value> names;
  // Has to run before p is moved into its column below, since the number of names is taken from
  // p.size().
  for (std::size_t i = 0; i < p.size(); ++i) names.emplace_back("g" + std::to_string(i));
  t.add_column("Group1", Column::from_values(names));
  t.add_column("P-Value", Column::mixed(std::move(p)));
  return t;
}

std::vector<bool> flags(const ShownTable& t) { return t.highlight; }

// --- Title ---------------------------------------------------------------------------------------

TEST(ResultViewTitle, OnlyWholeNamesAfterTheTestNameAreBold) {
  // A name that also stands inside the test's name or inside a word is made bold where it stands
  // as the variable's name.
  struct Case {
    std::string text;
    std::vector<std::string> names;
    // The runs put end to end give back the whole text, plain parts included, so a lost or doubled
    // character fails the case as well.
    std::vector<TitleRun> want;
  } cases[] = {
      {"Results T-Test: T and group",
       {"T", "group"},
       {{"Results T-Test: ", false}, {"T", true}, {" and ", false}, {"group", true}}},
      {"Results Pearson Correlation Test: t and clock",
       {"t", "clock"},
       {{"Results Pearson Correlation Test: ", false}, {"t", true}, {" and ", false}, {"clock", true}}},
      {"Results T-Test: age and a", {"a", "age"}, {{"Results T-Test: age and ", false}, {"a", true}}},
      {"Results ANOVA: y.1 and y", {"y", "y.1"}, {{"Results ANOVA: y.1 and ", false}, {"y", true}}},
      {"Results ANOVA: Größe and Gruppe",
       {"Größe", "Gruppe"},
       {{"Results ANOVA: ", false}, {"Größe", true}, {" and ", false}, {"Gruppe", true}}},
  };
  // In the first case the "T" at index 8 belongs to "T-Test" and stays plain, while the one at
  // index 16 is bold. In the third, "a" is looked up first and found at the very end, so "age",
  // which only stands before it, stays plain. "y" does not match inside "y.1", so a dot followed
  // by another character does not end a name.
  for (const Case& c : cases) EXPECT_EQ(title_runs(c.text, c.names), c.want) << c.text;
}

TEST(ResultViewTitle, PhraseNotFoundKeepsTheSearchPosition) {
  // "missing" yields no run and does not use up any text: "age" is still searched from where the
  // search for "missing" began.
  const auto runs = title_runs("Results X: age and score", {"missing", "age", "score"});
  const std::vector<TitleRun> want{{"Results X: ", false}, {"age", true}, {" and ", false}, {"score", true}};
  EXPECT_EQ(runs, want);
  // A phrase that only occurs before the position is not found again.
  const auto again = title_runs("a b a", {"b", "a", "a"});
  // "b" is found at index 2, so the first "a" searched after it is the one at index 4. The second
  // "a" has nothing left to match, and the "a" at index 0 stays in a plain run.
  const std::vector<TitleRun> want2{{"a ", false}, {"b", true}, {" ", false}, {"a", true}};
  EXPECT_EQ(again, want2);
}

TEST(ResultViewTitle, TitleNamesTestAndVariables) {
  StatAnalysis s(result_var("age", "continuous"), result_var("group", "binary"));
  s.v1 = s.statvars[0];
  s.v2 = s.statvars[1];
  s.test = std::string(StatAnalysis::TEST_TTEST);
  EXPECT_EQ(result_title(s), "Results T-Test: age and group");
  // After the data of a variable changed, the title names it.
  set_language("en");
  // Has to report true for a variable of this result. The title then keeps its earlier text and
  // gains only the part from the dash on.
  ASSERT_TRUE(s.mark_data_changed("age"));
  EXPECT_EQ(result_title(s), "Results T-Test: age and group \u2014 data of age changed since");
}

// The predictor search is named as its window is, in the interface language, not by its internal
// test name.
TEST(ResultViewTitle, ThePredictorSearchIsNamedAsItsWindow) {
  // The outcome comes first and the list of predictors after it, so statvars[0] is "Sick" and
  // statvars[1] is "age".
  StatAnalysis s(result_var("Sick", "binary"), StatvarList{result_var("age", "continuous")});
  s.v1 = s.statvars[0];
  s.v2 = s.statvars[1];
  s.test = std::string(StatAnalysis::TEST_AUTOPREDICTORSELECTION);
  set_language("en");
  // rfind with start 0 can only match at the very beginning, so this checks the prefix and leaves
  // the rest of the title open.
  EXPECT_EQ(result_title(s).rfind("Results Find Predictor: Sick", 0), 0u) << result_title(s);
  set_language("de");
  EXPECT_EQ(shown_test_name(StatAnalysis::TEST_AUTOPREDICTORSELECTION), "Pr\u00e4diktor finden");
  EXPECT_EQ(shown_test_name(StatAnalysis::TEST_TTEST), "T-Test");
  // The language is shared by the whole process, so it is set back for the tests that follow. The
  // checks above are EXPECTs, which do not leave the test on failure, so this line is still
  // reached.
  set_language("en");
}

// --- Summary and ANOVA ---------------------------------------------------------------------------

TEST(ResultViewTables, SummaryHighlightsOnlyNumbersBelowPointZeroFive) {
  Table t = p_table({0.049, 0.05, std::string("-"), Missing{}, std::string("nan"), NaN, 0.0496, std::string("0.01"),
                     std::string("<0.001"), std::string("<0.1"), std::string("<x")});
  const ShownTable s = summary_view(t);
  // The limit is strict: 0.049 counts and 0.05 does not. Texts that hold a number are judged by
  // it, so "0.01" is highlighted. With a "<" the bound decides: "<0.001" lies below 0.05, but
  // "<0.1" could still mean 0.08. "-", "nan", "<x", a missing cell and NaN give no number to
  // compare and stay plain.
  EXPECT_EQ(flags(s), (std::vector<bool>{true, false, false, false, false, false, true, true, true, false, false}));
  // One line for each of the eleven rows. The ANOVA and contingency views below count one line
  // more than their rows.
  EXPECT_EQ(s.height, 11);
  EXPECT_EQ(s.rows[8][1], "<0.001");
  EXPECT_EQ(s.headers, (std::vector<std::string>{"Group1", "P-Value"}));
  // 0.0496 reads 0.05 once rounded, but the highlight follows the value itself.
  EXPECT_EQ(s.rows[6][1], "0.05");
}

TEST(ResultViewTables, AnovaIsRoundedOnACopyOnly) {
  Table t;
  t.add_column("F", Column::floats({12.345678, NaN}));
  t.add_column("P-Value", Column::floats({0.0001234, 0.5}));
  t.set_row_labels(std::make_shared<const Column>(Column::texts({"group", "Residual"})));
  const Table before = t;
  // The view is built twice from the same table: had the first call rounded t itself, the
  // comparison with the copy taken before would fail.
  const ShownTable a1 = anova_view(t);
  const ShownTable a2 = anova_view(t);
  EXPECT_EQ(a1.headers, (std::vector<std::string>{"Analysis", "F", "P-Value"}));
  // Three decimals at most, with trailing zeros dropped down to one: 12.345678 reads 12.346 and
  // 0.0001234 reads 0.0. The row label becomes the first cell, under the header "Analysis".
  EXPECT_EQ(a1.rows[0], (std::vector<std::string>{"group", "12.346", "0.0"}));
  EXPECT_EQ(a1.rows[1], (std::vector<std::string>{"Residual", "nan", "0.5"}));
  EXPECT_EQ(a1.highlight, (std::vector<bool>{true, false}));
  EXPECT_EQ(a1.height, 3);
  EXPECT_EQ(a1.rows, a2.rows);
  EXPECT_TRUE(t == before);
  EXPECT_DOUBLE_EQ(t.column(0).float_data()[0], 12.345678);
}

TEST(ResultViewTables, RoundedCells) {
  EXPECT_EQ(rounded_cell(0.12345), "0.123");
  EXPECT_EQ(rounded_cell(1.0), "1.0");
  EXPECT_EQ(rounded_cell(2.0004), "2.0");
  // The sign survives the rounding, so a small negative value reads as negative zero. An integer,
  // as in the next check, gets no decimals at all.
  EXPECT_EQ(rounded_cell(-0.0004), "-0.0");
  EXPECT_EQ(rounded_cell(std::int64_t{7}), "7");
  EXPECT_EQ(rounded_cell(std::string("a b")), "a b");
  EXPECT_EQ(rounded_cell(NaN), "nan");
}

// --- Contingency ---------------------------------------------------------------------------------

TEST(ResultViewTables, ContingencyGetsSumColumnAndRow) {
  Table t;
  t.add_column("yes", Column::ints({3, 4}));
  t.add_column("no", Column::ints({5, 6}));
  t.set_row_labels(std::make_shared<const Column>(Column::texts({"a", "b"})));
  const ShownTable c = contingency_view(t);
  EXPECT_EQ(c.headers, (std::vector<std::string>{"Group", "yes", "no", "Sum"}));
  // An ASSERT, because the checks below index up to rows[2], which would be out of bounds in a
  // shorter table.
  ASSERT_EQ(c.rows.size(), 3u);
  EXPECT_EQ(c.rows[0], (std::vector<std::string>{"a", "3", "5", "8"}));
  EXPECT_EQ(c.rows[1], (std::vector<std::string>{"b", "4", "6", "10"}));
  // The columns add up to 3 + 4 = 7 and 5 + 6 = 11. The corner is 18 by either way, 7 + 11 or 8 +
  // 10.
  EXPECT_EQ(c.rows[2], (std::vector<std::string>{"Sum", "7", "11", "18"}));
  EXPECT_EQ(c.height, 4);
  EXPECT_EQ(t.cols(), 2u);  // the result's own table has no sums
}

// --- Generic -------------------------------------------------------------------------------------

TEST(ResultViewTables, GenericTableCapsRowsAndHeight) {
  std::vector<double> v(500);
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = i * 0.5;
  Table t;
  t.add_column("survival", Column::floats(v));
  const ShownTable g = generic_view(t);
  // Two separate limits: 200 of the 500 rows are kept, and 20 of those set the height.
  EXPECT_EQ(g.rows.size(), 200u);
  EXPECT_EQ(g.height, 20);
  EXPECT_EQ(g.headers, (std::vector<std::string>{"survival"}));  // plain numbering: no index column
}

TEST(ResultViewTables, GenericTableShowsANamedIndexAndEmptyMissing) {
  Table t;
  // The second list marks missing cells: the 1 in third place hides the stored 5, which is why
  // rows[2][1] is expected to be empty below.
  t.add_column("at_risk", Column::ints({10, 8, 5}, {0, 0, 1}));
  t.add_column("label", Column::texts({"x", "y", "z"}));
  Column time = Column::floats({0.0, 1.5, 3.25});
  time.set_name("time");
  t.set_row_labels(std::make_shared<const Column>(std::move(time)));
  const ShownTable g = generic_view(t);
  EXPECT_EQ(g.headers, (std::vector<std::string>{"time", "at_risk", "label"}));
  EXPECT_EQ(g.rows[1], (std::vector<std::string>{"1.5", "8", "y"}));
  EXPECT_EQ(g.rows[2][1], "");
  EXPECT_EQ(g.height, 3);
  // Int row labels 0..n-1 without a name count as plain numbering; with a gap they do not.
  Table u;
  u.add_column("x", Column::ints({1, 2}));
  u.set_row_labels(std::make_shared<const Column>(Column::ints({0, 1})));
  EXPECT_TRUE(is_plain_numbering(u));
  u.set_row_labels(std::make_shared<const Column>(Column::ints({0, 2})));
  EXPECT_FALSE(is_plain_numbering(u));
}

// --- Pairwise ------------------------------------------------------------------------------------

TEST(ResultViewPairwise, PValueFormatAndHighlight) {
  Table t = p_table({0.0004, 0.001, 0.0456, 0.05, NaN, std::string("n/a")});
  const ShownTable p = pairwise_view(t);
  std::vector<std::string> shown;
  for (const auto& r : p.rows) shown.push_back(r[1]);
  // Unlike rounded_cell, the decimals are fixed at three, so 0.05 reads 0.050. Only values below
  // 0.001 turn into "<0.001"; 0.001 itself is printed. NaN becomes a dash and text passes
  // unchanged.
  EXPECT_EQ(shown, (std::vector<std::string>{"<0.001", "0.001", "0.046", "0.050", "-", "n/a"}));
  EXPECT_EQ(p.highlight, (std::vector<bool>{true, true, true, false, false, false}));
}

TEST(ResultViewPairwise, RawPNeverDecidesTheHighlight) {
  Table t;
  t.add_column("Group1", Column::texts({"a"}));
  t.add_column("Mean Diff.", Column::floats({1.23456}));
  t.add_column("Raw P", Column::floats({0.01}));
  t.add_column("P-Value", Column::floats({0.2}));
  // The raw 0.01 alone would be highlighted. The row stays plain because the P-Value column holds
  // 0.2.
  const ShownTable p = pairwise_view(t);
  EXPECT_EQ(p.rows[0], (std::vector<std::string>{"a", "1.235", "0.010", "0.200"}));
  EXPECT_EQ(p.highlight, (std::vector<bool>{false}));
}

TEST(ResultViewPairwise, SectionOnlyForSignificantResults) {
  set_language("en");
  StatAnalysis s(result_var("score", "continuous"), result_var("group", "categorical"));
  s.v1 = s.statvars[0];
  s.test = std::string(StatAnalysis::TEST_ANOVA);
  s.pairwise_table = PairwiseTable(p_table({0.01, 0.3}));
  s.pairwise_test = "Pairwise Comparisons (Tukey HSD):";
  // The table has a row with p = 0.01, yet the section stays hidden: the overall result decides,
  // not the pairs. sig_p also takes a plain bool, which the next check uses.
  s.sig_p = stats::Significance(Value(0.2));
  EXPECT_FALSE(pairwise_section(s).shown);
  s.sig_p = false;
  EXPECT_FALSE(pairwise_section(s).shown);

  s.sig_p = stats::Significance(Value(0.01));
  const PairwiseSection sec = pairwise_section(s);
  ASSERT_TRUE(sec.shown);
  EXPECT_EQ(sec.heading, "Pairwise Comparisons (Tukey HSD):");
  // The ANOVA's own explanation, naming the procedure behind the table (the test's default here).
  EXPECT_EQ(sec.explanation.rfind("The ANOVA above says", 0), 0u) << sec.explanation;
  EXPECT_NE(sec.explanation.find("Currently showing: Welch t + Bonferroni."), std::string::npos);
  ASSERT_EQ(sec.tables.size(), 1u);
  EXPECT_EQ(sec.tables[0].first, "Category: score");
  EXPECT_EQ(sec.tables[0].second.highlight, (std::vector<bool>{true, false}));

  s.sig_p = true;
  // The keys are deliberately out of alphabetical order, since the sections have to follow the
  // order of insertion. A single table, as above, is headed by the name of v1 instead.
  s.pairwise_table = PairwiseTable(TableMap{{"factor_b", p_table({0.5})}, {"factor_a", p_table({0.001})}});
  const PairwiseSection map = pairwise_section(s);
  ASSERT_EQ(map.tables.size(), 2u);
  EXPECT_EQ(map.tables[0].first, "Category: factor_b");
  EXPECT_EQ(map.tables[1].first, "Category: factor_a");
}

TEST(ResultViewPairwise, GermanExplanation) {
  set_language("de");
  StatAnalysis s(result_var("score", "continuous"), result_var("group", "categorical"));
  s.pairwise_table = PairwiseTable(p_table({0.01}));
  s.sig_p = true;
  EXPECT_NE(pairwise_section(s).explanation.find("paarweisen"), std::string::npos);
  // A Kruskal-Wallis result: its own German text.
  s.test = std::string(StatAnalysis::TEST_KRUSKALWALLIS);
  // The expected text is put together from the same translation keys, so rewording a translation
  // does not break the test, but a wrong key or method name does.
  EXPECT_EQ(pairwise_section(s).explanation,
            tr("doc_pairwise_desc_kruskal") + " " + tr("doc_pairwise_current", {{"method", "Dunn + Bonferroni"}}));
  set_language("en");
}

// --- Sizes ---------------------------------------------------------------------------------------

TEST(ResultViewSizes, NoColumnIsNarrowerThanItsHeaderOrCells) {
  struct Case {
    int rule, header;
    std::vector<int> cells;
    int want;
  };
  // The width is the largest of the rule, the header + 20 and the widest cell + 20. Second case:
  // 60, 60 and 95 + 20 = 115. With no cells, rule and header alone decide: 50 against 30.
  for (const Case& c : {
           Case{60, 80, {30, 40}, 100},  // "Odds_Ratio" wider than its share: the header decides
           Case{60, 40, {30, 95}, 115},  // a wide cell decides
           Case{200, 80, {30}, 200},     // the rule's share is enough
           Case{50, 10, {}, 50},
       }) {
    const int w = fitted_column_width(c.rule, c.header, c.cells);
    EXPECT_EQ(w, c.want) << c.header;
    EXPECT_GE(w, c.header + 20);
    for (int cell : c.cells) EXPECT_GE(w, cell + 20);
  }
}

TEST(ResultViewSizes, ColumnWidthsAndPicture) {
  // The smaller of the header + 10 and the equal share wins: 50 against 600 / 3 = 200 here, 310
  // against 200 in the next check.
  EXPECT_EQ(narrow_column_width(40, 600, 3), 50);    // header + 10
  EXPECT_EQ(narrow_column_width(300, 600, 3), 200);  // the equal share
  // The last argument is a lower bound: 300 / 10 = 30 is raised to 70, while 1000 / 4 = 250
  // stands.
  EXPECT_EQ(share_column_width(300, 10, 70), 70);
  EXPECT_EQ(share_column_width(1000, 4, 50), 250);
  EXPECT_EQ(explanation_width(100), 200);
  EXPECT_EQ(explanation_width(615), 600);
  EXPECT_EQ(wrap_length(630), 600);
  // A box narrowed to its room: 44 characters of 7 px and a 30 px frame need 338 px.
  EXPECT_EQ(box_chars_fitting(44, 338, 7, 30), 44);
  EXPECT_EQ(box_chars_fitting(44, 900, 7, 30), 44);
  // One pixel short costs a whole character: (337 - 30) / 7 is 43.9, rounded down to 43.
  EXPECT_EQ(box_chars_fitting(44, 337, 7, 30), 43);
  EXPECT_EQ(box_chars_fitting(44, 100, 7, 30), 10);
  EXPECT_EQ(box_chars_fitting(44, 40, 7, 30), 8);  // never below 8
  EXPECT_EQ(box_chars_fitting(44, 1, 7, 30), 44);  // not laid out yet
  EXPECT_FALSE(picture_size(1, 1).has_value());
  const auto p = picture_size(800, 600);
  ASSERT_TRUE(p);
  EXPECT_DOUBLE_EQ(p->first, 680.0);
  EXPECT_DOUBLE_EQ(p->second, 330.0);
  EXPECT_EQ(text_line_count("a"), 1);
  // The empty line after a final newline counts too.
  EXPECT_EQ(text_line_count("a\nb\n"), 3);
}

}  // namespace
}  // namespace tvx::gui
