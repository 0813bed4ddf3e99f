/*
 * Checks the summary a Statvar computes for its column and the table of labels and values it shows
 * for it. A test builds a column, wraps it in a Statvar, runs generate_descriptives, then reads
 * raw results through descriptives() or display rows through get_stats_labels(). Expected numbers
 * come from a JSON reference file or stand in the test with their derivation. Labels are looked up
 * by their translated text, so the active language is shared state: a table and the lookup into it
 * must use the same one. The outlier tests also follow the column pointer itself, since removal
 * swaps columns and keeps the first as a backup.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "analysis/stat_analysis.h"
#include "analysis/statvar.h"
#include "core/i18n.h"
#include "core/language.h"
#include "stats/outliers.h"

#include "analysis_test_support.h"

namespace tvx {
namespace {

using namespace analysis_test;

// Parsed on the first call and kept for the rest of the run. If the file cannot be opened the
// initialiser throws and the static stays unset, so the next caller tries again and fails with the
// same message.
const nlohmann::json& statvar_reference() {
  static const nlohmann::json j = [] {
    std::ifstream in(std::string(TVX_TEST_DATA_DIR) + "/statvar/reference.json");
    if (!in) throw std::runtime_error("statvar/reference.json not found");
    return nlohmann::json::parse(in);
  }();
  return j;
}

// Reads the raw sample of a set, while statvar_ref reads one scalar stored under "value". Both
// index a const json, which does not check for absent keys, so set and key must exist in the
// reference file.
std::vector<double> ref_x(const char* set) { return statvar_reference()[set]["x"].get<std::vector<double>>(); }
double statvar_ref(const char* set, const char* key) { return statvar_reference()[set][key]["value"].get<double>(); }

// Brings both numeric alternatives to double, so counts held as int64 and statistics held as
// double can be compared alike. An absent key throws with its name; a bool, text or date entry
// throws std::bad_variant_access.
double statvar_descriptives_num(const Statvar& v, const char* key) {
  const DescriptiveValue* d = v.descriptives().find(key);
  if (!d) throw std::runtime_error(std::string("no descriptive ") + key);
  if (const auto* x = std::get_if<double>(d)) return *x;
  return static_cast<double>(std::get<std::int64_t>(*d));
}

// The key must be present: the result of find is dereferenced without a check.
bool flag(const Statvar& v, const char* key) { return std::get<bool>(*v.descriptives().find(key)); }

// Missing cells become NaN, which is unequal even to itself. Comparing the whole vector with
// EXPECT_EQ therefore works just where no missing cell is left; elsewhere compare cell by cell.
std::vector<double> values_of(const Column& c) {
  std::vector<double> x;
  for (std::size_t i = 0; i < c.size(); ++i) x.push_back(c.is_na(i) ? std::nan("") : c.as_double(i));
  return x;
}

// Takes the label as displayed, not its translation key, and returns the first match or nullptr.
// The pointer goes into the table passed in, so that table must outlive its use.
const Statvar::LabelValue* label(const Statvar::StatLabels& t, const std::string& text) {
  for (const auto& [k, v] : t)
    if (k == text) return &v;
  return nullptr;
}

// Takes a translation key and looks for its text in the language active now, not the one active
// when the table was made. It returns a copy, so a temporary table may be passed. A row holding a
// number instead of text throws std::bad_variant_access.
std::string statvar_text_at(const Statvar::StatLabels& t, const std::string& key) {
  const auto* v = label(t, tr(key));
  if (!v) throw std::runtime_error("no label for " + key);
  return std::get<std::string>(*v);
}

TEST(StatvarDescriptives, ContinuousKeysMatchR) {
  Statvar v = statvar_of(floats_nan_missing(ref_x("near_normal")), "continuous");
  ASSERT_TRUE(v.generate_descriptives());
  std::vector<std::string> keys;
  for (const auto& [k, _] : v.descriptives()) keys.push_back(k);
  // Compares a vector, so the order of the keys is checked as well as their presence.
  EXPECT_EQ(keys, (std::vector<std::string>{"N", "missing", "normal_distribution", "mean", "STD", "median", "q25",
                                            "q75", "IQR", "min", "max"}));
  EXPECT_NEAR(statvar_descriptives_num(v, "mean"), statvar_ref("near_normal", "mean"), 1e-12);
  EXPECT_NEAR(statvar_descriptives_num(v, "STD"), statvar_ref("near_normal", "sd"), 1e-12);
  EXPECT_NEAR(statvar_descriptives_num(v, "q25"), statvar_ref("near_normal", "q25"), 1e-12);
  // The reference holds no IQR entry that is used here; the expected value is the difference of
  // the two reference quartiles.
  EXPECT_NEAR(statvar_descriptives_num(v, "IQR"), statvar_ref("near_normal", "q75") - statvar_ref("near_normal", "q25"),
              1e-12);
  EXPECT_TRUE(flag(v, "normal_distribution"));
  ASSERT_TRUE(v.normality_vote().has_value());
  // The Shapiro statistic gets a wider tolerance (1e-6) than the mean, SD and quartiles (1e-12).
  EXPECT_NEAR(v.normality_vote()->shapiro.W, statvar_ref("near_normal", "shapiro_w"), 1e-6);
}

// A missing cell must be left out before the normality tests run. If it got in as NaN or as a
// number, the p value would differ from that of the gapless column.
TEST(StatvarDescriptives, OneMissingCellKeepsTheVerdict) {
  std::vector<double> x = ref_x("near_normal");
  Statvar full = statvar_of(floats_nan_missing(x), "continuous");
  // The gap goes in after the first variable was built, so the two differ in this one cell. The
  // sample needs at least seven values for the position to exist.
  x.insert(x.begin() + 7, std::nan(""));
  Statvar gap = statvar_of(floats_nan_missing(x), "continuous");
  ASSERT_TRUE(full.generate_descriptives());
  ASSERT_TRUE(gap.generate_descriptives());
  EXPECT_EQ(flag(full, "normal_distribution"), flag(gap, "normal_distribution"));
  EXPECT_EQ(statvar_descriptives_num(gap, "missing"), 1);
  EXPECT_EQ(statvar_descriptives_num(gap, "N"), statvar_descriptives_num(full, "N"));
  EXPECT_DOUBLE_EQ(gap.normality_vote()->shapiro.p, full.normality_vote()->shapiro.p);
}

// The verdict is a vote of four tests. Here Shapiro says no while Anderson, skewness and kurtosis
// say yes, and three against one gives normal. The p value and A2 are checked first, so a wrong
// statistic is not mistaken for a wrong vote.
TEST(StatvarDescriptives, ShapiroRejectingAloneStillGivesNormal) {
  Statvar v = statvar_of(floats_nan_missing(ref_x("sw_rejects")), "continuous");
  ASSERT_TRUE(v.generate_descriptives());
  ASSERT_TRUE(v.normality_vote().has_value());
  const auto& vote = *v.normality_vote();
  EXPECT_NEAR(vote.shapiro.p, statvar_ref("sw_rejects", "shapiro_p"), 1e-6);
  EXPECT_NEAR(vote.anderson.A2, statvar_ref("sw_rejects", "ad_a"), 1e-9);
  EXPECT_FALSE(vote.shapiro_yes);
  EXPECT_TRUE(vote.anderson_yes && vote.skewness_yes && vote.kurtosis_yes);
  EXPECT_TRUE(flag(v, "normal_distribution"));
}

TEST(StatvarDescriptives, OverrideDecidesAndNoneBringsTheVoteBack) {
  Statvar v = statvar_of(floats_nan_missing(ref_x("near_normal")), "continuous");
  // Set before the descriptives are generated: the manual verdict then fills the flag and no vote
  // is stored.
  v.set_normality_override(false);
  ASSERT_TRUE(v.generate_descriptives());
  EXPECT_FALSE(flag(v, "normal_distribution"));
  EXPECT_FALSE(v.normality_vote().has_value());
  EXPECT_EQ(statvar_text_at(v.get_stats_labels(), "stat_distribution"), "Not Normal (manual)");
  // Clearing the override updates the flag and the label at once, with no further
  // generate_descriptives call.
  v.set_normality_override(std::nullopt);
  EXPECT_TRUE(flag(v, "normal_distribution"));
  EXPECT_EQ(statvar_text_at(v.get_stats_labels(), "stat_distribution"), "Normal");
  v.set_normality_override(true);
  // The override must survive a change of data. Four ones and a 50 are far from normal, so the
  // label "Normal (manual)" can only come from the manual verdict.
  v.set_data(std::make_shared<const Column>(floats_nan_missing({1, 1, 1, 1, 50})));
  v.generate_descriptives();
  EXPECT_EQ(statvar_text_at(v.get_stats_labels(), "stat_distribution"), "Normal (manual)");
}

// Values that never vary have no normality test behind them (R's shapiro.test: "all 'x' values
// are identical"): the pane and the assumption check say so instead of "not normal". The flag
// that steers the choice of test stays as it is.
TEST(StatvarDescriptives, ConstantValuesAreNotTestableForNormality) {
  // Held by shared_ptr because the assumption check takes a list of shared variables. The name set
  // below appears in its message.
  const auto constant =
      std::make_shared<Statvar>(statvar_of(floats_nan_missing(std::vector<double>(12, 5.0)), "continuous"));
  constant->name = "y";
  ASSERT_TRUE(constant->generate_descriptives());
  EXPECT_FALSE(flag(*constant, "normal_distribution"));
  // The contrast case: its values vary, so the normality tests can run and reject it. It must be
  // reported as "not met", apart from the constant variable's "not testable".
  const auto skewed =
      std::make_shared<Statvar>(statvar_of(floats_nan_missing({1, 1, 1, 1, 1, 1, 1, 2, 2, 3, 9, 40}), "continuous"));
  skewed->name = "z";
  ASSERT_TRUE(skewed->generate_descriptives());
  ASSERT_FALSE(flag(*skewed, "normal_distribution"));
  const std::string before = get_language();
  struct Case {
    const char* lang;
    const char* label;
    const char* alone;
    const char* beside;
  };
  const Case cases[] = {
      {"en", "Not testable (all values equal)", "Normality not testable for: y (all values equal).",
       "Normality not testable for: y (all values equal). Normality not met for: z. Consider Kruskal-Wallis instead."},
      {"de", "Nicht prüfbar (alle Werte gleich)", "Normalverteilung nicht prüfbar für: y (alle Werte gleich).",
       "Normalverteilung nicht prüfbar für: y (alle Werte gleich). Normalverteilung nicht erfüllt für: z. Erwägen "},
  };
  // All texts are collected under the case's language, and the former language is put back before
  // the comparisons.
  for (const Case& c : cases) {
    set_language(c.lang);
    const std::string label = statvar_text_at(constant->get_stats_labels(), "stat_distribution");
    const auto alone = StatAnalysis::check_test_assumptions(StatAnalysis::TEST_ANOVA, {constant});
    const auto beside = StatAnalysis::check_test_assumptions(StatAnalysis::TEST_ANOVA, {constant, skewed});
    set_language(before);
    EXPECT_EQ(label, c.label) << c.lang;
    EXPECT_EQ(alone.first, "yellow") << c.lang;
    EXPECT_EQ(alone.second, c.alone) << c.lang;
    // rfind with position 0 tests for a prefix. The German text expected ends at "Erwägen ", so
    // what follows it is left open.
    EXPECT_EQ(beside.second.rfind(c.beside, 0), 0u) << c.lang << ": " << beside.second;
  }
  // A manual verdict is the user's, and is shown as such.
  constant->set_normality_override(false);
  EXPECT_EQ(statvar_text_at(constant->get_stats_labels(), "stat_distribution"), "Not Normal (manual)");
}

TEST(StatvarDescriptives, AllMissingAndAutoClassify) {
  Statvar empty = statvar_of(floats_nan_missing({std::nan(""), std::nan(""), std::nan("")}));
  // With no value at all the call returns false and the type stays empty, yet N and missing are
  // still recorded.
  EXPECT_FALSE(empty.generate_descriptives());
  EXPECT_EQ(empty.type, "");
  EXPECT_EQ(empty.descriptives().size(), 2u);
  EXPECT_EQ(statvar_descriptives_num(empty, "N"), 0);
  EXPECT_EQ(statvar_descriptives_num(empty, "missing"), 3);

  // No type is given, so generating must choose one: two distinct values, 1 and 0, make it binary.
  // The value 1 occurs three times, which is the count expected under c1c.
  Statvar untyped = statvar_of(Column::ints({1, 0, 1, 1}));
  untyped.record_descriptive("removed", std::int64_t{4});
  ASSERT_TRUE(untyped.generate_descriptives());
  EXPECT_EQ(untyped.type, "binary");
  EXPECT_EQ(untyped.descriptives().find("removed"), nullptr);  // a regeneration drops old keys
  EXPECT_EQ(statvar_descriptives_num(untyped, "c1c"), 3);
}

// With quartiles 2 and 4 the IQR is 2, and 1.5 times that on either side gives the fences 2 - 3 =
// -1 and 4 + 3 = 7. So 100 goes and 1 to 4 stay.
TEST(StatvarOutliers, FencesRemovalAndRemovedCount) {
  const std::vector<double> x = ref_x("outliers");
  const stats::OutlierScan scan = stats::find_outliers(floats_nan_missing(x));
  EXPECT_DOUBLE_EQ(scan.fences.q1, statvar_ref("outliers", "q25"));
  EXPECT_DOUBLE_EQ(scan.fences.q3, statvar_ref("outliers", "q75"));
  EXPECT_DOUBLE_EQ(scan.fences.lower, -1.0);
  EXPECT_DOUBLE_EQ(scan.fences.upper, 7.0);
  EXPECT_TRUE(scan.has_outliers);

  struct Case {
    std::vector<double> cells;
    // The second case has a missing cell, which removal drops along with the outlier: six cells
    // become four, so two count as removed. Its 4 stood in row 4 and keeps that label, against row
    // 3 in the first case.
    std::int64_t removed;
  } cases[] = {{x, 1}, {{1, 2, std::nan(""), 3, 4, 100}, 2}};
  for (const auto& c : cases) {
    Statvar v = statvar_of(floats_nan_missing(c.cells), "continuous");
    v.generate_descriptives();
    const auto before = v.data();
    v.delete_outliers();
    EXPECT_EQ(values_of(*v.data()), (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(statvar_descriptives_num(v, "removed"), c.removed);
    EXPECT_EQ(statvar_descriptives_num(v, "missing"), 0);
    EXPECT_EQ(statvar_descriptives_num(v, "N"), 4);
    // Compares pointers, not cells: the backup must be the very column object held before the
    // removal.
    EXPECT_EQ(v.data_original(), before);                  // the backup is the column as it was
    EXPECT_EQ(values_of(*before).size(), c.cells.size());  // swapped, not changed in place
    // Row labels of the kept cells are unchanged: 100 was the last row.
    EXPECT_EQ(std::get<std::int64_t>(v.data()->row_label(3)), c.removed == 1 ? 3 : 4);
    const auto labels = v.get_stats_labels();
    // Fatal on purpose, because the next line dereferences the result of the same lookup.
    ASSERT_NE(label(labels, "Removed Entries"), nullptr);
    EXPECT_EQ(std::get<std::int64_t>(*label(labels, "Removed Entries")), c.removed);
  }
}

TEST(StatvarOutliers, RestoreAfterTwoRemovalsBringsBackTheFirstColumn) {
  // After the first removal 17 lies beyond the recomputed fences; the second trims it too
  // (fences by R's quantile(x, c(0.25, 0.75)): [-4.5, 17.5], then [-4, 16]).
  const std::vector<double> x = {1, 2, 3, 4, 5, 6, 7, 8, 9, std::nan(""), 10, 17, 40};
  Statvar v = statvar_of(floats_nan_missing(x), "continuous");
  v.generate_descriptives();
  const auto original = v.data();
  // Twelve values count here: quartiles 3.75 and 9.25, so the upper fence is 9.25 + 8.25 = 17.5
  // and 17 stays while 40 goes.
  v.delete_outliers();
  EXPECT_EQ(statvar_descriptives_num(v, "removed"), 2);  // 40 and the missing cell
  EXPECT_EQ(v.data()->size(), 11u);
  // Eleven values are left, with quartiles 3.5 and 8.5, so the upper fence falls to 8.5 + 7.5 = 16
  // and 17 goes too.
  v.delete_outliers();
  EXPECT_EQ(values_of(*v.data()), (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  // 13 original cells less the 10 kept. A second removal must not replace the backup, or the count
  // would be 1 and restoring would bring back the trimmed column.
  EXPECT_EQ(statvar_descriptives_num(v, "removed"), 3);  // still counted against the first backup
  EXPECT_EQ(v.data_original(), original);
  v.restore_outliers();
  EXPECT_EQ(v.data_original(), nullptr);
  const std::vector<double> back = values_of(*v.data());
  ASSERT_EQ(back.size(), x.size());
  // Cell by cell, because the restored column holds a missing cell again and NaN never compares
  // equal.
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (std::isnan(x[i])) EXPECT_TRUE(v.data()->is_na(i));
    else EXPECT_EQ(back[i], x[i]);
  }
  EXPECT_EQ(statvar_descriptives_num(v, "missing"), 1);
  EXPECT_EQ(v.descriptives().find("removed"), nullptr);
  v.restore_outliers();  // without a backup: nothing happens
  EXPECT_EQ(v.data()->size(), x.size());
}

// A binary column may hold a single value. The second category is then left out of the
// descriptives and the table altogether, rather than shown as empty or zero.
TEST(StatvarLabels, BinaryWithOneOrTwoValues) {
  Statvar one = statvar_of(Column::ints({1, 1, 1}), "binary");
  ASSERT_TRUE(one.generate_descriptives());
  EXPECT_NE(one.descriptives().find("c1"), nullptr);
  EXPECT_EQ(one.descriptives().find("c2"), nullptr);
  const auto t1 = one.get_stats_labels();
  for (const auto& [k, _] : t1) EXPECT_EQ(k.find("Category 2"), std::string::npos) << k;
  EXPECT_EQ(t1.size(), 6u);

  // The second list marks missing cells, 1 for missing; here there are none.
  Statvar two = statvar_of(Column::ints({1, 0, 1}, {0, 0, 0}), "binary");
  two.generate_descriptives();
  const auto t2 = two.get_stats_labels();
  // Without missing cells both percentages are the same number and read the same.
  EXPECT_EQ(statvar_text_at(t2, "stat_category_1_pct"), "66.667");
  EXPECT_EQ(statvar_text_at(t2, "stat_category_1_valid_pct"), "66.667");
  EXPECT_EQ(statvar_text_at(t2, "stat_category_2_pct"), "33.333");
  EXPECT_EQ(std::get<std::int64_t>(*label(t2, "Category 1")), 1);
  EXPECT_EQ(std::get<std::int64_t>(*label(t2, "Category 2 count")), 1);
}

// Categories are ordered as text, so "10" comes before "2". They are the last rows of the table,
// which is why the test counts back from its end. The 0 is marked missing and forms no category.
TEST(StatvarLabels, CategoriesInTextOrder) {
  Statvar v = statvar_of(Column::ints({10, 2, 2, 0}, {0, 0, 0, 1}), "categorical");
  ASSERT_TRUE(v.generate_descriptives());
  const auto t = v.get_stats_labels();
  ASSERT_GE(t.size(), 2u);
  EXPECT_EQ(t[t.size() - 2].first, "10");
  EXPECT_EQ(std::get<std::int64_t>(t[t.size() - 2].second), 1);
  EXPECT_EQ(t.back().first, "2");
  EXPECT_EQ(std::get<std::int64_t>(t.back().second), 2);
  EXPECT_EQ(std::get<std::string>(*label(t, "Categories")), "");
  // The top category keeps the integer of the cell, while the list under "categories" holds texts.
  EXPECT_EQ(std::get<std::int64_t>(*label(t, "Top category")), 2);
  EXPECT_EQ(std::get<std::int64_t>(*label(t, "Top category count")), 2);
  EXPECT_EQ(statvar_text_at(t, "stat_top_category_pct"), "50.000");        // 2 of 4 cells
  EXPECT_EQ(statvar_text_at(t, "stat_top_category_valid_pct"), "66.667");  // 2 of 3 values
  const auto& cats = std::get<std::vector<Value>>(*v.descriptives().find("categories"));
  EXPECT_EQ(cats, (std::vector<Value>{Value(std::string("10")), Value(std::string("2"))}));
}

// The counts in the table are those of the column the variable holds when it is shown, also when
// a column was swapped in after the descriptives (as a project's data are).
TEST(StatvarLabels, CategoryCountsFollowTheShownColumn) {
  // Gives -1 for a category without a row, which no real count can equal.
  const auto cells = [](const Statvar::StatLabels& t, const char* category) {
    const Statvar::LabelValue* v = label(t, category);
    return v ? std::get<std::int64_t>(*v) : std::int64_t{-1};
  };
  Statvar v = statvar_of(Column::ints({10, 2, 2, 0}, {0, 0, 0, 1}), "categorical");
  ASSERT_TRUE(v.generate_descriptives());
  EXPECT_EQ(cells(v.get_stats_labels(), "2"), 2);
  // Seven cells with 2 three times and 10 four times. The table read next must show these counts
  // although the descriptives still date from the earlier column.
  v.set_data(std::make_shared<const Column>(Column::ints({2, 2, 10, 2, 10, 10, 10})));
  const auto swapped = v.get_stats_labels();
  EXPECT_EQ(cells(swapped, "2"), 3);
  EXPECT_EQ(cells(swapped, "10"), 4);
  // Regenerating must give the same counts as the table read before it.
  ASSERT_TRUE(v.generate_descriptives());
  const auto again = v.get_stats_labels();
  EXPECT_EQ(cells(again, "2"), 3);
  EXPECT_EQ(cells(again, "10"), 4);
}

// Generating descriptives for a datetime variable also drops the missing rows from its column,
// leaving three of four cells. A second run therefore finds none missing, while the first reports
// the one it dropped.
TEST(StatvarDescriptives, DatetimeMissingReportedOnce) {
  Statvar v = statvar_of(Column::dates({19000, 0, 18000, 18500}, {0, 1, 0, 0}), "datetime");
  ASSERT_TRUE(v.generate_descriptives());
  EXPECT_EQ(statvar_descriptives_num(v, "missing"), 1);
  EXPECT_EQ(statvar_descriptives_num(v, "N"), 3);
  EXPECT_EQ(v.data()->size(), 3u);
  EXPECT_EQ(std::get<Date>(*v.descriptives().find("min")).days, 18000);
  EXPECT_EQ(std::get<Date>(*v.descriptives().find("max")).days, 19000);
  const auto t = v.get_stats_labels();
  EXPECT_EQ(std::get<std::string>(*label(t, "Min")), "2019-04-14");
  v.generate_descriptives();
  EXPECT_EQ(statvar_descriptives_num(v, "missing"), 0);
}

TEST(StatvarLabels, ContinuousTableInEnglishAndGerman) {
  LanguageGuard guard;
  set_language("en");
  Statvar v = statvar_of(floats_nan_missing({1.23456, 2, 3, 4, 5, 6, 7, 8, 9, 10.0004}), "continuous");
  v.generate_descriptives();
  const auto t = v.get_stats_labels();
  std::vector<std::string> keys;
  for (const auto& [k, _] : t) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"N Entries", "Missing Entries", "Removed Entries", "Distribution",
                                            "Mean \u00B1 SD", "Median (IQR)", "25%", "75%", "Min", "Max"}));
  // R: mean(x) 5.523496, sd(x) 2.98965, quantile(x, c(0.25, 0.75)) 3.25, 7.75.
  EXPECT_EQ(std::get<std::string>(t[4].second), "5.523 \u00B1 2.990");
  EXPECT_EQ(std::get<std::string>(t[5].second), "5.500 (4.500)");
  EXPECT_EQ(std::get<std::string>(t[6].second), "3.250");
  // Min and max are numbers in the table, rounded to three decimals: 1.23456 gives 1.235 and
  // 10.0004 gives 10. Mean, median and quartiles are formatted texts.
  EXPECT_EQ(std::get<double>(t[8].second), 1.235);
  EXPECT_EQ(std::get<double>(t[9].second), 10.0);
  EXPECT_EQ(std::get<std::int64_t>(t[2].second), 0);

  set_language("de");
  const auto de = v.get_stats_labels();
  ASSERT_EQ(de.size(), t.size());
  EXPECT_EQ(de[0].first, "Anzahl Eintr\u00E4ge");
  for (std::size_t i = 0; i < de.size(); ++i) {
    // Row 3 is the distribution verdict, whose value is a word and is translated. The other values
    // must be the same in both languages.
    if (i != 3) {
      EXPECT_EQ(de[i].second, t[i].second);
    }
  }
  EXPECT_EQ(std::get<std::string>(de[3].second), tr_in("de", "stat_normal"));
  // Makes sure the German word differs from the English one, so the check above cannot pass on an
  // untranslated text.
  EXPECT_NE(tr_in("de", "stat_normal"), "Normal");
  const std::vector<std::string> keys_in_order = {"stat_n_entries",
                                                  "stat_missing_entries",
                                                  "stat_removed_entries",
                                                  "stat_distribution",
                                                  "stat_mean_sd",
                                                  "stat_median_iqr",
                                                  "stat_q25",
                                                  "stat_q75",
                                                  "stat_min",
                                                  "stat_max"};
  for (std::size_t i = 0; i < de.size(); ++i) EXPECT_EQ(de[i].first, tr_in("de", keys_in_order[i]));
}

TEST(StatvarLabels, LabelAndGroupedTables) {
  LanguageGuard guard;
  set_language("en");
  Statvar lab = statvar_of(Column::texts({"a", "b", "c"}, {0, 0, 1}), "label");
  lab.generate_descriptives();
  const auto lt = lab.get_stats_labels();
  ASSERT_EQ(lt.size(), 4u);
  EXPECT_EQ(lt[0].first, "LABEL");
  EXPECT_EQ(std::get<std::string>(lt[0].second), "Not for statistics");
  EXPECT_EQ(std::get<std::int64_t>(lt[2].second), 1);

  // Rows 0..5; the groups come from a column over the same row labels.
  const Column groups = Column::texts({"a", "b", "a", "a", "b", "a"});
  Statvar cont = statvar_of(floats_nan_missing({1, 10, 2, std::nan(""), 20, 4}), "continuous");
  // Groups are joined by row label and returned in the order asked for, not sorted. No
  // descriptives were generated first, so the grouped figures do not depend on them.
  const auto g = cont.get_grouped_stats_labels(
      groups, {Value(std::string("b")), Value(std::string("a")), Value(std::string("z"))});
  ASSERT_EQ(g.size(), 3u);
  EXPECT_EQ(g[0].first, "b");
  EXPECT_EQ(g[1].first, "a");
  const auto& a = g[1].second;
  ASSERT_EQ(a.size(), 8u);
  // Group a has rows 0, 2, 3 and 5, with the values 1, 2, missing and 4: three values and one
  // missing.
  EXPECT_EQ(std::get<std::int64_t>(a[0].second), 3);
  EXPECT_EQ(std::get<std::int64_t>(a[1].second), 1);
  EXPECT_EQ(std::get<std::string>(a[2].second), "2.333");  // mean of 1, 2, 4
  EXPECT_EQ(std::get<std::string>(a[3].second), "1.528");  // R: sd(c(1, 2, 4))
  // The quartiles of 1, 2, 4 are 1.5 and 3, which differ by 1.5.
  EXPECT_EQ(std::get<std::string>(a[5].second), "1.500");  // IQR type 7
  EXPECT_EQ(std::get<std::string>(a[7].second), "4.000");
  EXPECT_EQ(g[2].second.size(), 2u);  // no rows: only N and Missing

  Statvar cat = statvar_of(Column::texts({"x", "y", "x", "y", "y", "w"}), "categorical");
  const Column g2 = Column::texts({"k", "k", "k", "k", "k", "m"});
  // Group k covers the first five rows, with y three times and x twice, so the shares are 3/5 and
  // 2/5. The w belongs to group m and gets no row here.
  const auto c = cat.get_grouped_stats_labels(g2, {Value(std::string("k"))});
  const auto& k = c[0].second;
  ASSERT_EQ(k.size(), 4u);
  EXPECT_EQ(k[2].first, "y");  // most frequent first
  EXPECT_EQ(std::get<std::string>(k[2].second), "3 (60.0%)");
  EXPECT_EQ(k[3].first, "x");
  EXPECT_EQ(std::get<std::string>(k[3].second), "2 (40.0%)");
}

TEST(StatvarLabels, DegenerateColumnsSayInWordsWhatHasNoValue) {
  // A constant column, one value, two values, all missing but one, dates of one day and a text
  // column of one category: every statistic shown is a number or words, never "nan" or "inf"
  // (R: sd(5) is NA, sd(c(5, 5, 5)) is 0).
  const std::vector<double> nan3(3, std::nan(""));
  struct Case {
    const char* name;
    Column data;
    const char* type;
    const char* key;       // a statistic
    const char* expected;  // its text, where the case names one
  };
  // The SD divides by n - 1, so a single value has none and gets words, while equal values give a
  // true zero. For 1 and 2 it is the square root of 0.5, or 0.707.
  const Case cases[] = {
      {"constant", Column::floats({5, 5, 5, 5}), "continuous", "stat_mean_sd", "5.000 \u00B1 0.000"},
      {"one value", Column::floats({3.5}), "continuous", "stat_mean_sd", "3.500 \u00B1 not computable"},
      {"two values", Column::floats({1, 2}), "continuous", "stat_mean_sd", "1.500 \u00B1 0.707"},
      {"all missing but one", floats_nan_missing({std::nan(""), 7, std::nan(""), std::nan("")}), "continuous",
       "stat_mean_sd", "7.000 \u00B1 not computable"},
      {"one day", Column::dates({19727, 19727, 19727}), "datetime", nullptr, nullptr},
      {"one category", Column::texts({"a", "a", "a"}), "categorical", "stat_top_category_valid_pct", "100.000"},
  };
  for (const char* lang : {"en", "de"}) {
    set_language(lang);
    for (const Case& c : cases) {
      Statvar v = statvar_of(c.data, c.type);
      v.generate_descriptives();
      const auto labels = v.get_stats_labels();
      EXPECT_FALSE(labels.empty()) << c.name;
      // Texts are searched for "nan" and "inf", doubles must be finite, and values of other kinds,
      // such as counts, are passed over.
      for (const auto& [k, value] : labels) {
        std::string text;
        if (const auto* s = std::get_if<std::string>(&value)) text = *s;
        else if (const auto* x = std::get_if<double>(&value)) {
          EXPECT_TRUE(std::isfinite(*x)) << c.name << ", " << k;
          continue;
        } else continue;
        std::string low = text;
        // The cast matters: tolower is undefined for negative values other than EOF, and the bytes
        // of the plus-minus sign are negative where char is signed.
        for (char& ch : low) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_EQ(low.find("nan"), std::string::npos) << lang << ", " << c.name << ", " << k << ": " << text;
        EXPECT_EQ(low.find("inf"), std::string::npos) << lang << ", " << c.name << ", " << k << ": " << text;
      }
      // The expected texts are English, so they are compared in that pass alone. The datetime case
      // names no statistic and gets just the general check.
      if (c.key && std::string(lang) == "en") {
        EXPECT_EQ(statvar_text_at(labels, c.key), c.expected) << c.name;
      }
    }
  }
  set_language("de");
  Statvar one = statvar_of(Column::floats({3.5}), "continuous");
  one.generate_descriptives();
  EXPECT_EQ(statvar_text_at(one.get_stats_labels(), "stat_mean_sd"), "3.500 \u00B1 nicht berechenbar");
  // Leaves English active for the tests that run after this one.
  set_language("en");
}

}  // namespace
}  // namespace tvx
