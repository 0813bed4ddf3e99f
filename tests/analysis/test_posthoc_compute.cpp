// The pairwise procedures of the post-hoc dispatchers against R (tools/r-reference/posthoc.R).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "../stats/reference.h"
#include "analysis/posthoc.h"
#include "analysis/posthoc_compute.h"
#include "analysis_test_support.h"
#include "core/nan.h"
#include "stats/distributions.h"
#include "stats/intervals.h"
#include "stats/posthoc_tests.h"

namespace tvx::posthoc {
namespace {

using namespace analysis_test;

using tvx::NaN;

const nlohmann::json& posthoc_ref() { return test_data::reference("posthoc_reference.json"); }

RepeatedWide wide_of(const nlohmann::json& c) {
  RepeatedWide w;
  for (const auto& x : c["conditions"]) w.conditions.push_back(x);
  for (const auto& row : c["table"]) {
    std::vector<double> r;
    for (const auto& x : row) r.push_back(num(x));
    w.rows.push_back(r);
  }
  return w;
}

// A cell as a number; "-" is missing.
double posthoc_cell(const Table& t, std::size_t r, const std::string& col) {
  const Column* c = t.find(col);
  if (!c) return NaN;
  const Value v = c->value(r);
  if (const auto* s = std::get_if<std::string>(&v)) return *s == "-" ? NaN : std::stod(*s);
  return c->as_double(r);
}

// The procedures whose references come from R's ptukey, which is good to about 1e-10 absolute in
// the far tail (it takes 1 - P(Q <= q)) and to a few 1e-6 relative at few df: on the one-value-group
// case (q = 8.1541829, k = 3, df = 7) R's ptukey gives 0.00171577716 where R's integrate over the
// definition gives 0.00171577318769 and ptukey_sf 0.00171577318769.
bool studentized_range(const std::string& key) {
  for (const char* k : {"tukey", "games_howell", "nemenyi", "dscf", "nemenyi_friedman", "conover_friedman"})
    if (key == k) return true;
  return false;
}

// Every reference field of every row: 6 significant digits, or 1e-12 absolute for p near 0
// (1e-9 for the studentized range).
void expect_rows(const Table& t, const nlohmann::json& want, const std::string& where, const std::string& key) {
  ASSERT_EQ(t.rows(), want.size()) << where;
  const std::map<std::string, std::string> columns{{"diff", "Mean Diff."}, {"se", "Std Err"},  {"lower", "Lower CI"},
                                                   {"upper", "Upper CI"},  {"raw_p", "Raw P"}, {"p", "P-Value"}};
  for (std::size_t r = 0; r < want.size(); ++r) {
    const auto& w = want[r];
    EXPECT_EQ(cell_text(t, r, "Group1"), w["g1"].get<std::string>()) << where << " row " << r;
    EXPECT_EQ(cell_text(t, r, "Group2"), w["g2"].get<std::string>()) << where << " row " << r;
    for (const auto& [field, column] : columns) {
      if (!w.contains(field)) continue;
      const double expected = num(w[field]);
      const double got = posthoc_cell(t, r, column);
      ASSERT_TRUE(t.find(column)) << where << " lacks " << column;
      const bool range = studentized_range(key) && (field == "p" || field == "raw_p");
      const double floor = field == "p" || field == "raw_p" ? (range ? 1e-3 : 1e-12) : 1e-9;
      EXPECT_LT(rel_err(got, expected, floor), range ? 3e-5 : 1e-6)
          << where << " row " << r << " " << column << ": " << got << " vs R " << expected;
    }
  }
}

TEST(PosthocCompute, IndependentProceduresMatchR) {
  int checked = 0;
  for (const auto& c : posthoc_ref()["cases"]) {
    if (c["kind"] != "independent") continue;
    const Column y = float_cells(c["y"]), g = text_cells(c["g"]);
    for (const auto& [key, rows] : c["results"].items()) {
      const auto t = compute_independent(key, y, g, 0.05, c["control"].get<std::string>());
      ASSERT_TRUE(t.has_value()) << c["name"] << " " << key;
      expect_rows(*t, rows, c["name"].get<std::string>() + " " + key, key);
      ++checked;
    }
  }
  EXPECT_EQ(checked, 6 * 17);
}

TEST(PosthocCompute, DunnettAgreesWithMultcomp) {
  for (const auto& c : posthoc_ref()["cases"]) {
    // multcomp compares the one-value group too; ours leaves it out of the comparisons.
    if (c["kind"] != "independent" || c["name"] == "one_value_group") continue;
    const auto t = compute_independent("dunnett", float_cells(c["y"]), text_cells(c["g"]));
    ASSERT_TRUE(t);
    const auto& want = c["results"]["dunnett"];
    for (std::size_t r = 0; r < want.size(); ++r)
      EXPECT_NEAR(posthoc_cell(*t, r, "P-Value"), num(want[r]["glht_p"]), 1e-4) << c["name"] << " " << r;
  }
}

TEST(PosthocCompute, RepeatedProceduresMatchR) {
  int checked = 0;
  for (const auto& c : posthoc_ref()["cases"]) {
    if (c["kind"] != "repeated") continue;
    const RepeatedWide w = wide_of(c);
    for (const auto& [key, rows] : c["results"].items()) {
      const auto t = compute_repeated(key, w);
      ASSERT_TRUE(t.has_value()) << c["name"] << " " << key;
      expect_rows(*t, rows, c["name"].get<std::string>() + " " + key, key);
      ++checked;
    }
  }
  EXPECT_EQ(checked, 2 * 10);
}

TEST(PosthocCompute, AdjustedMeansMatchR) {
  for (const auto& c : posthoc_ref()["cases"]) {
    if (c["kind"] != "ancova") continue;
    for (const auto& [key, rows] : c["results"].items()) {
      const auto t =
          compute_ancova_from_data(key, float_cells(c["dv"]), text_cells(c["g"]), float_cells(c["covariate"]));
      ASSERT_TRUE(t.has_value()) << c["name"] << " " << key;
      expect_rows(*t, rows, c["name"].get<std::string>() + " " + key, key);
    }
  }
}

// The reference's critical values come from R's uniroot over the same integral.
TEST(PosthocCompute, DunnettCriticalValueMatchesR) {
  for (const auto& c : posthoc_ref()["cases"]) {
    if (c["kind"] != "independent") continue;
    const auto t = compute_independent("dunnett", float_cells(c["y"]), text_cells(c["g"]));
    ASSERT_TRUE(t);
    const auto& r0 = c["results"]["dunnett"][0];
    const double se = num(r0["se"]);
    const double crit = (posthoc_cell(*t, 0, "Upper CI") - posthoc_cell(*t, 0, "Mean Diff.")) / se;
    EXPECT_LT(rel_err(crit, num(c["dunnett_critical"])), 1e-7) << c["name"];
  }
}

TEST(PosthocCompute, OneValueGroupNeverFormsARow) {
  const Column y = Column::floats({3.1, 4.2, 5.0, 3.8, 4.4, 9.0, 6.1, 7.3, 6.6, 7.9});
  const Column g = Column::texts({"a", "a", "a", "a", "a", "b", "c", "c", "c", "c"});
  for (const auto& m : methods()) {
    if (m.family != FAMILY_INDEPENDENT) continue;
    const auto t = compute_independent(std::string(m.key), y, g);
    ASSERT_TRUE(t) << m.key;
    ASSERT_EQ(t->rows(), 1u) << m.key;
    EXPECT_EQ(cell_text(*t, 0, "Group1"), m.key == "dunnett" ? "c" : "a") << m.key;
    EXPECT_EQ(cell_text(*t, 0, "Group2"), m.key == "dunnett" ? "a" : "c") << m.key;
  }
  // With only one group of two or more values there is no table.
  const Column g2 = Column::texts({"a", "a", "a", "a", "a", "b", "c", "d", "e", "f"});
  EXPECT_FALSE(compute_independent("tukey", y, g2));
  EXPECT_FALSE(compute_independent("games_howell", y, g2));
}

TEST(PosthocCompute, BadInputGivesNoTableOrDashes) {
  // Non-numeric values and missing groups drop out; a constant group yields "-" where a spread is needed.
  const Column y = Column::mixed(
      {Value(1.0), Value(2.0), Value(std::string("x")), Value(4.0), Value(5.0), Value(5.0), Value(5.0), Value(7.0)});
  const Column g = Column::texts({"a", "a", "a", "b", "c", "c", "c", "b"}, {0, 0, 0, 0, 0, 0, 0, 0});
  const LongForm lf = clean_long(y, g);
  EXPECT_EQ(lf.values.size(), 7u);
  const auto gh = compute_independent("games_howell", y, g);
  ASSERT_TRUE(gh);  // the constant group "c" gives a p where the other has spread
  EXPECT_FALSE(compute_independent("no_such_procedure", y, g));
  const Column one = Column::texts({"a", "a", "a", "a", "a", "a", "a", "a"});
  EXPECT_FALSE(compute_independent("tukey", y, one));
  // A Dunnett control that is no reported level falls back to the first level in text order.
  const auto d = compute_independent("dunnett", y, g, 0.05, std::string("zzz"));
  ASSERT_TRUE(d);
  EXPECT_EQ(cell_text(*d, 0, "Group2"), "a");
  EXPECT_EQ(cell_text(*d, 1, "Group2"), "a");
}

TEST(PosthocCompute, MannWhitneyIntervalsAre975WhereDunnUsesTheFamilyLevel) {
  const auto& c = case_where(posthoc_ref()["cases"], "name", "PlantGrowth");
  const Column y = float_cells(c["y"]), g = text_cells(c["g"]);
  const auto mw = compute_independent("mannwhitney_holm", y, g);
  const auto dunn = compute_independent("dunn_holm", y, g);
  ASSERT_TRUE(mw && dunn);
  std::map<std::string, std::vector<double>> by;
  for (std::size_t i = 0; i < y.size(); ++i) by[value_to_text(g.value(i))].push_back(y.as_double(i));
  const auto hl975 = stats::hodges_lehmann_ci(by["ctrl"], by["trt1"], 0.975);
  const auto hl_family = stats::hodges_lehmann_ci(by["ctrl"], by["trt1"], 1.0 - 0.05 / 3.0);
  EXPECT_DOUBLE_EQ(posthoc_cell(*mw, 0, "Lower CI"), hl975.lower);
  EXPECT_DOUBLE_EQ(posthoc_cell(*mw, 0, "Upper CI"), hl975.upper);
  EXPECT_DOUBLE_EQ(posthoc_cell(*dunn, 0, "Lower CI"), hl_family.lower);
  EXPECT_DOUBLE_EQ(posthoc_cell(*dunn, 0, "Upper CI"), hl_family.upper);
  EXPECT_NE(hl975.lower, hl_family.lower);
}

TEST(PosthocCompute, RepeatedPairingDropsIncompleteSubjectsAndZeroSpread) {
  // Subject s3 lacks condition "b": it takes part in no pair.
  const Column cond = Column::texts({"a", "b", "c", "a", "b", "c", "a", "c", "a", "b", "c"});
  const Column val = Column::floats({1, 2, 3, 2, 3, 4, 50, 60, 3, 4, 5});
  const Column subj = Column::texts({"s1", "s1", "s1", "s2", "s2", "s2", "s3", "s3", "s4", "s4", "s4"});
  const auto w = build_repeated_wide(cond, val, &subj);
  ASSERT_TRUE(w);
  EXPECT_EQ(w->rows.size(), 3u);
  // Every difference a - b is exactly -1: the standard error is 0 and the bounds are missing.
  const auto t = compute_repeated("paired_t_holm", *w);
  ASSERT_TRUE(t);
  EXPECT_EQ(posthoc_cell(*t, 0, "Mean Diff."), -1.0);
  EXPECT_EQ(posthoc_cell(*t, 0, "Std Err"), 0.0);
  EXPECT_TRUE(std::isnan(posthoc_cell(*t, 0, "Lower CI")));
  EXPECT_TRUE(std::isnan(posthoc_cell(*t, 0, "Upper CI")));
  // One condition or one subject: no table.
  const Column one_cond = Column::texts({"a", "a", "a"});
  EXPECT_FALSE(build_repeated_wide(one_cond, Column::floats({1, 2, 3}), nullptr));
  RepeatedWide single{{"a", "b"}, {{1, 2}}};
  EXPECT_FALSE(compute_repeated("wilcoxon_holm", single));
}

TEST(PosthocCompute, NumericGroupsAreOrderedAsTexts) {
  // Groups 1, 2, 10 read as texts: "1", "10", "2".
  const Column dv = Column::floats({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  const Column grp = Column::ints({1, 1, 1, 1, 2, 2, 2, 2, 10, 10, 10, 10});
  const Column cov = Column::floats({0.5, 1.1, 0.2, 0.9, 0.4, 0.3, 1.5, 0.8, 0.6, 1.2, 0.1, 0.7});
  const auto t = compute_ancova_from_data("emm_holm", dv, grp, cov);
  ASSERT_TRUE(t);
  ASSERT_EQ(t->rows(), 3u);
  EXPECT_EQ(cell_text(*t, 0, "Group1") + "|" + cell_text(*t, 0, "Group2"), "1|10");
  EXPECT_EQ(cell_text(*t, 1, "Group1") + "|" + cell_text(*t, 1, "Group2"), "1|2");
  EXPECT_EQ(cell_text(*t, 2, "Group1") + "|" + cell_text(*t, 2, "Group2"), "10|2");
  const auto ind = compute_independent("tukey", dv, grp);
  ASSERT_TRUE(ind);
  EXPECT_EQ(cell_text(*ind, 0, "Group2"), "10");
}

TEST(PosthocCompute, FactorialKeepsOnlyTheRequestedTables) {
  const auto& c = case_where(posthoc_ref()["cases"], "name", "warpbreaks_tension");
  const Column y = float_cells(c["y"]), tension = text_cells(c["g"]);
  std::vector<std::string> wool;
  for (std::size_t i = 0; i < y.size(); ++i) wool.push_back(i % 54 < 27 ? "A" : "B");
  const Column w = Column::texts(wool);
  const auto all = compute_factorial("tukey", y, w, "wool", tension, "tension");
  ASSERT_TRUE(all);
  std::vector<std::string> labels;
  for (const auto& [label, t] : *all) labels.push_back(label);
  EXPECT_EQ(labels, (std::vector<std::string>{"wool", "tension", "wool within tension = H", "wool within tension = L",
                                              "wool within tension = M", "tension within wool = A",
                                              "tension within wool = B"}));
  const auto some = compute_factorial("dunn_holm", y, w, "wool", tension, "tension", 0.05, std::nullopt,
                                      std::vector<std::string>{"tension within wool = A", "tension within wool = B"});
  ASSERT_TRUE(some);
  ASSERT_EQ(some->size(), 2u);
  EXPECT_EQ(some->front().first, "tension within wool = A");
  // The tables come in the order asked for (a run's own map may list its levels as they first
  // appear), and a label the design does not give is left out.
  const std::vector<std::string> asked{"tension", "wool within tension = L", "wool within tension = M",
                                       "wool within tension = H", "wool within tension = X"};
  const auto ordered = compute_factorial("dunn_holm", y, w, "wool", tension, "tension", 0.05, std::nullopt, asked);
  ASSERT_TRUE(ordered);
  std::vector<std::string> got;
  for (const auto& [label, t] : *ordered) got.push_back(label);
  EXPECT_EQ(got, std::vector<std::string>(asked.begin(), asked.end() - 1));
  // The main effect of tension over all rows equals the one-factor table.
  const auto one = compute_independent("tukey", y, tension);
  EXPECT_DOUBLE_EQ(posthoc_cell(all->at(1).second, 0, "P-Value"), posthoc_cell(*one, 0, "P-Value"));
}

TEST(PosthocCompute, NemenyiIsNotNemenyiFriedman) {
  const auto& c = case_where(posthoc_ref()["cases"], "name", "CO2");
  const RepeatedWide w = wide_of(c);
  const auto friedman = compute_repeated("nemenyi_friedman", w);
  ASSERT_TRUE(friedman);
  EXPECT_FALSE(compute_repeated("nemenyi", w));  // an independent procedure is no repeated one
  EXPECT_FALSE(compute_independent("nemenyi_friedman",
                                   float_cells(case_where(posthoc_ref()["cases"], "name", "PlantGrowth")["y"]),
                                   text_cells(case_where(posthoc_ref()["cases"], "name", "PlantGrowth")["g"])));
}

TEST(DunnettIntegral, SmallPKeepDigitsAndMatchOneComparison) {
  // With one comparison Dunnett's statistic is Student's t: the tail is 2 P(T > t). From a few
  // thousand degrees of freedom on the inner integral is drawn through a few points of the range.
  for (double df : {3.0, 12.0, 200.0, 2500.0, 20000.0, 99980.0}) {
    for (double t : {1.0, 2.5, 6.0, 12.0}) {
      const double want = 2.0 * stats::t_sf(t, df);
      EXPECT_LT(rel_err(stats::dunnett_sf(t, {0.7}, df), want), 1e-8) << "df " << df << " t " << t;
    }
  }
  EXPECT_LT(rel_err(stats::dunnett_sf(7.0, {0.5}, std::numeric_limits<double>::infinity()), 2.0 * stats::norm_sf(7.0)),
            1e-8);
  // The critical value returns the level.
  const std::vector<double> lambda{0.7071, 0.7071, 0.6};
  const double c = stats::dunnett_critical(0.05, lambda, 20.0);
  EXPECT_NEAR(stats::dunnett_sf(c, lambda, 20.0), 0.05, 1e-10);
}

}  // namespace
}  // namespace tvx::posthoc
