// The one-way and the repeated-measures studies against R (tools/r-reference/k_group.R): the F
// test with Levene's test and Cohen's f, and the pairs compared after a significant F test, each
// pair's difference, standard error, interval and adjusted p. A study whose F test is not
// significant compares no pairs.
#include "stats/anova_studies.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "../test_data.h"
#include "core/fileloader.h"
#include "reference.h"
#include "stats/errors.h"

namespace tvx::stats {
namespace {

using testing::num;
using testing::rel_err;

const nlohmann::json& study_reference() { return test_data::reference("k_group_reference.json"); }

std::string study_data_file(const std::string& relative) { return std::string(TVX_TEST_DATA_DIR) + "/" + relative; }

using test_data::grouped_values;

// The indices in a pair refer to the samples as the study received them, so the labels must be in
// that same order. Differences and bounds can lie near zero and get a floor of 1e-12. For p the
// floor is 1e-15, so smaller reference values are compared by absolute error, within 1e-8 * 1e-15
// = 1e-23.
void expect_study_pair(const PairwiseMeanRow& got, const nlohmann::json& want, const std::vector<std::string>& labels,
                       const std::string& where) {
  EXPECT_EQ(labels[got.first], want["group1"].get<std::string>()) << where;
  EXPECT_EQ(labels[got.second], want["group2"].get<std::string>()) << where;
  EXPECT_LT(rel_err(got.difference, num(want["mean_diff"]), 1e-12), 1e-9) << where;
  EXPECT_LT(rel_err(got.se, num(want["se"])), 1e-9) << where;
  EXPECT_LT(rel_err(got.lower, num(want["lower"]), 1e-12), 1e-8) << where;
  EXPECT_LT(rel_err(got.upper, num(want["upper"]), 1e-12), 1e-8) << where;
  EXPECT_LT(rel_err(got.p, num(want["p_adjusted"]), 1e-15), 1e-8) << where;
}

TEST(AnovaStudies, OneWayAgainstR) {
  for (const auto& c : study_reference()["anova"]) {
    const std::string where = c["dataset"].get<std::string>();
    const auto groups = grouped_values(study_data_file("datasets/" + where + ".csv"), c["response"], c["group"]);
    std::vector<std::string> labels;
    Samples samples;
    for (const auto& [label, values] : groups) {
      labels.push_back(label);
      samples.push_back(values);
    }
    // The groups reach the study in reverse; the pairs still follow the order asked for.
    std::vector<std::string> reversed_labels(labels.rbegin(), labels.rend());
    Samples reversed(samples.rbegin(), samples.rend());
    std::vector<std::size_t> order;
    // Counts down without an unsigned index going below zero inside the body: for three groups it
    // pushes 2, 1, 0. Index 2 of the reversed samples is the first group of the file, so this
    // order restores the original sequence.
    for (std::size_t i = reversed.size(); i-- > 0;) order.push_back(i);
    const OneWayAnovaStudy s = one_way_anova_study(reversed, order);

    EXPECT_LT(rel_err(s.anova.f, num(c["F"])), 1e-10) << where;
    EXPECT_LT(rel_err(s.anova.p, num(c["p"])), 1e-8) << where;
    EXPECT_LT(rel_err(s.levene.statistic, num(c["levene_F"])), 1e-9) << where;
    EXPECT_LT(rel_err(s.levene.p, num(c["levene_p"])), 1e-8) << where;
    // The expected flag is derived from R's Levene p, and a p of exactly 0.05 still counts as
    // equal variances.
    EXPECT_EQ(s.equal_variances, num(c["levene_p"]) >= 0.05) << where;
    EXPECT_LT(rel_err(s.cohens_f, num(c["cohens_f"])), 1e-9) << where;
    ASSERT_LT(num(c["p"]), 0.05) << where << ": every fixture of the reference has a significant F test";
    ASSERT_EQ(s.pairs.size(), c["pairs"].size()) << where;
    // With groups A, B, C the study sees C, B, A, so a pair of A and B carries the indices 2 and
    // 1. Only the reversed labels turn these back into the names R reports.
    for (std::size_t i = 0; i < s.pairs.size(); ++i)
      expect_study_pair(s.pairs[i], c["pairs"][i], reversed_labels, where + " pair " + std::to_string(i));
  }
}

// Subject x condition from a long fixture (Subject, Condition, Value), complete subjects only,
// conditions in the order the file lists them (the columns of the wide design).
struct StudySubjectTable {
  // Entry j names column j of each row, which is how a pair's indices are turned back into names.
  std::vector<std::string> conditions;
  std::vector<std::vector<double>> rows;
};
// Works in two passes: the first collects values per subject and notes the conditions, the second
// writes out rows. Completeness can only be judged once all conditions are known. Subjects come
// out in the text order of the map, so "10" precedes "2".
StudySubjectTable study_subject_table(const std::string& path) {
  const Table t = load_csv(path);
  const Column* subject = t.find("Subject");
  const Column* condition = t.find("Condition");
  const Column* value = t.find("Value");
  EXPECT_TRUE(subject && condition && value) << path;
  StudySubjectTable out;
  std::map<std::string, std::map<std::string, double>> cells;
  for (std::size_t i = 0; i < t.rows(); ++i) {
    const std::string c = value_to_text(condition->value(i));
    // Noted before the missing-value check, so a condition still gets its column when its value
    // here is missing, and the subject then counts as incomplete.
    if (std::find(out.conditions.begin(), out.conditions.end(), c) == out.conditions.end()) out.conditions.push_back(c);
    // Should a subject have the same condition twice, the later value replaces the earlier one.
    if (!value->is_na(i)) cells[value_to_text(subject->value(i))][c] = value->as_double(i);
  }
  for (const auto& [s, row] : cells) {
    // Comparing sizes is enough, since every key in the row was also added to the conditions. It
    // also means that the lookups below cannot fail.
    if (row.size() != out.conditions.size()) continue;
    std::vector<double> r;
    // The inner map is sorted by name, so walking the condition list brings back the file's order:
    // "pre", "post" would otherwise come out as "post", "pre".
    for (const auto& c : out.conditions) r.push_back(row.at(c));
    out.rows.push_back(std::move(r));
  }
  return out;
}

TEST(AnovaStudies, RepeatedMeasuresAgainstR) {
  for (const auto& c : study_reference()["repeated"]) {
    const std::string where = c["name"].get<std::string>();
    const StudySubjectTable t = study_subject_table(study_data_file("stats/k_group_" + where + ".csv"));
    // Confirms that dropping incomplete subjects leaves as many as R used, before any statistic is
    // compared.
    ASSERT_EQ(t.rows.size(), c["subjects"].get<std::size_t>()) << where;
    const RepeatedAnovaStudy s = repeated_anova_study(t.rows);
    EXPECT_LT(rel_err(s.anova.f, num(c["F"])), 1e-10) << where;
    EXPECT_LT(rel_err(s.anova.p, num(c["p"])), 1e-8) << where;
    EXPECT_LT(rel_err(s.cohens_f, num(c["effect_size"])), 1e-9) << where;
    // The branch follows R's p, not the study's, so a study that judged significance differently
    // would fail on its pairs.
    if (num(c["p"]) >= 0.05) {
      EXPECT_TRUE(s.pairs.empty()) << where << ": no pairs after an F test that is not significant";
      continue;
    }
    ASSERT_EQ(s.pairs.size(), c["pairs"].size()) << where;
    for (std::size_t i = 0; i < s.pairs.size(); ++i) {
      expect_study_pair(s.pairs[i], c["pairs"][i], t.conditions, where + " pair " + std::to_string(i));
      // Each row holds a value for every condition, so all pairs rest on the same number of
      // subjects.
      EXPECT_EQ(s.pairs[i].n, t.rows.size()) << where;
    }
  }
}

TEST(AnovaStudies, RepeatedMeasuresNeedTwoSubjects) {
  // One subject with three conditions leaves (1 - 1) * (3 - 1) = 0 error degrees of freedom, so F
  // has no denominator.
  EXPECT_THROW(repeated_anova_study({{1.0, 2.0, 3.0}}), StatsInputError);
}

}  // namespace
}  // namespace tvx::stats
