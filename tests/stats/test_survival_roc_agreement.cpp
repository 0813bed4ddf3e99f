// The Kaplan-Meier estimate, the log-rank tests, the ROC curve and the agreement statistics
// against R (tools/r-reference/survival_agreement.R: survival, pROC, psych, and the formulas the
// script names).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "reference.h"
#include "stats/agreement.h"
#include "stats/kaplan_meier.h"
#include "stats/p_adjust.h"
#include "stats/roc.h"

namespace tvx::stats {
namespace {

using testing::num;
using testing::nums;
using testing::rel_err;

const nlohmann::json& survival_ref() { return test_data::reference("survival_agreement_reference.json"); }

constexpr double kTol = 1e-6;  // six significant digits

// Undefined band limits are compared here as well, and EXPECT_LE fails on a NaN error, so this
// relies on rel_err reporting no error when both sides are NaN. The label matters because many
// quantities fail on this same line.
void survival_expect_close(double got, double want, const std::string& what, double tol = kTol) {
  EXPECT_LE(rel_err(got, want, 1e-12), tol) << what << ": got " << got << ", R " << want;
}

// R's survfit lists no time-0 row; ours opens with S = 1 at 0 when every time is positive.
std::size_t first_point(const KaplanMeierFit& f, const nlohmann::json& r) {
  // The offset from R's rows to ours. Any other difference in length also gives 0, and the size
  // check in check_fit then reports it.
  return f.time.size() == r["time"].size() + 1 ? 1 : 0;
}

// Compares one fit with R's table, row by row. A failed ASSERT leaves only this function, before
// the loop could index past the end; the calling test goes on with its next fit.
void check_fit(const KaplanMeierFit& f, const nlohmann::json& r, const std::string& where) {
  const std::size_t off = first_point(f, r);
  ASSERT_EQ(f.time.size(), r["time"].size() + off) << where;
  if (off) {
    EXPECT_EQ(f.time[0], 0.0);
    EXPECT_EQ(f.survival[0], 1.0);
  }
  const auto lower = nums(r["lower"]), upper = nums(r["upper"]);
  for (std::size_t i = 0; i < r["time"].size(); ++i) {
    const std::string at = where + " point " + std::to_string(i);
    // With an opening point at time 0, R's row 0 is our entry 1, hence the offset for time,
    // survival and both limits.
    EXPECT_EQ(f.time[i + off], num(r["time"][i])) << at;
    survival_expect_close(f.survival[i + off], num(r["surv"][i]), at + " S");
    // R leaves the band NA where S = 0; so do we (NaN).
    survival_expect_close(f.lower[i + off], lower[i], at + " lower");
    survival_expect_close(f.upper[i + off], upper[i], at + " upper");
    // The three counts have no entry for the opening point, so they are read at i without the
    // offset. Adding it here would compare neighbouring times.
    EXPECT_EQ(f.at_risk[i], num(r["n_risk"][i])) << at;
    EXPECT_EQ(f.observed[i], num(r["n_event"][i])) << at;
    EXPECT_EQ(f.censored[i], num(r["n_censor"][i])) << at;
  }
  survival_expect_close(f.median, num(r["median"]), where + " median");
  survival_expect_close(f.median_lower, num(r["median_lower"]), where + " median lower");
  survival_expect_close(f.median_upper, num(r["median_upper"]), where + " median upper");
}

TEST(KaplanMeier, MatchesSurvfitWithTheLogLogBand) {
  for (const auto& c : survival_ref()["kaplan_meier"]) {
    const std::string label = c["label"];
    const auto time = nums(c["time"]), event = nums(c["event"]);
    std::vector<std::string> group;
    // Labels may be numbers in the reference. dump() writes those as text, and the levels below
    // are converted the same way, so that the two can be compared as strings.
    for (const auto& g : c["group"]) group.push_back(g.is_string() ? g.get<std::string>() : g.dump());
    std::vector<std::string> levels;
    for (const auto& g : c["levels"]) levels.push_back(g.is_string() ? g.get<std::string>() : g.dump());
    check_fit(kaplan_meier(time, event), c["overall"], label + " overall");
    // Each group is fitted on its own rows alone. The results in the reference are looked up by
    // position, so they have to follow the order of the levels.
    for (std::size_t k = 0; k < levels.size(); ++k) {
      std::vector<double> t, e;
      for (std::size_t i = 0; i < time.size(); ++i)
        if (group[i] == levels[k]) {
          t.push_back(time[i]);
          e.push_back(event[i]);
        }
      const KaplanMeierFit f = kaplan_meier(t, e);
      check_fit(f, c["groups"][k], label + " group " + levels[k]);
      // "Survival at" reads the step at the last time point <= t (summary(fit, times = mean)).
      double mean = 0;
      // The mean need not be one of the observed times, so at() has to find the step that covers
      // it.
      for (double x : t) mean += x / static_cast<double>(t.size());
      const KaplanMeierPoint p = f.at(mean);
      survival_expect_close(p.survival, num(c["groups"][k]["at_mean"]), label + " S at mean");
      survival_expect_close(p.lower, num(c["groups"][k]["at_mean_lower"]), label + " lower at mean");
      survival_expect_close(p.upper, num(c["groups"][k]["at_mean_upper"]), label + " upper at mean");
    }
  }
}

// Tests all groups at once, then each pair of groups as a study of its own, and finally adjusts
// the pairwise p-values together.
TEST(LogRank, MatchesSurvdiffOverallAndPerPairWithHolm) {
  for (const auto& c : survival_ref()["kaplan_meier"]) {
    const std::string label = c["label"];
    const auto time = nums(c["time"]), event = nums(c["event"]);
    std::vector<std::string> levels;
    for (const auto& g : c["levels"]) levels.push_back(g.is_string() ? g.get<std::string>() : g.dump());
    std::vector<std::size_t> code;
    for (const auto& g : c["group"]) {
      const std::string s = g.is_string() ? g.get<std::string>() : g.dump();
      // log_rank takes groups as indices into the levels. A label that is not listed would become
      // levels.size(), one past the last valid group, so the reference must list every label in
      // use.
      code.push_back(static_cast<std::size_t>(std::find(levels.begin(), levels.end(), s) - levels.begin()));
    }
    const LogRankTest all = log_rank(time, event, code, levels.size());
    survival_expect_close(all.chi2, num(c["logrank"]["chisq"]), label + " chi2");
    EXPECT_EQ(all.df, num(c["logrank"]["df"])) << label;
    survival_expect_close(all.p, num(c["logrank"]["p"]), label + " p");
    std::vector<double> ps;
    for (const auto& pr : c["pairs"]) {
      const std::size_t a = pr["a"], b = pr["b"];
      std::vector<double> t, e;
      std::vector<std::size_t> g;
      // Only rows of the two groups are kept, so the third and later groups do not enter the
      // numbers at risk. Their codes are renumbered to 0 and 1 because the call declares two
      // groups.
      for (std::size_t i = 0; i < time.size(); ++i)
        if (code[i] == a || code[i] == b) {
          t.push_back(time[i]);
          e.push_back(event[i]);
          g.push_back(code[i] == a ? 0 : 1);
        }
      const LogRankTest two = log_rank(t, e, g, 2);
      survival_expect_close(two.chi2, num(pr["chisq"]), label + " pair chi2");
      survival_expect_close(two.p, num(pr["p"]), label + " pair p");
      ps.push_back(two.p);
    }
    // Holm's factor depends on the rank among all pairs, so the adjustment has to wait until the
    // loop is done. With three p-values the smallest is multiplied by 3, the next by 2 and the
    // last by 1, and no adjusted value may fall below the one before it. Results keep the input
    // order, which is why index i still means pair i.
    const auto holm = p_adjust(ps, PAdjustMethod::Holm);
    for (std::size_t i = 0; i < holm.size(); ++i)
      survival_expect_close(holm[i], num(c["pairs"][i]["p_holm"]), label + " holm");
  }
}

TEST(KaplanMeier, EdgeCases) {
  // All censored: S stays 1, the median is not reached, and the log-rank variance is 0.
  const std::vector<double> t{1, 2, 3, 4}, none{0, 0, 0, 0};
  const KaplanMeierFit f = kaplan_meier(t, none);
  // A median that is not reached is infinity, not NaN, so it can be told apart from an undefined
  // one.
  EXPECT_TRUE(std::isinf(f.median));
  EXPECT_TRUE(std::isinf(f.median_lower));
  EXPECT_EQ(f.survival.back(), 1.0);
  const std::vector<std::size_t> g{0, 0, 1, 1};
  const LogRankTest lr = log_rank(t, none, g, 2);
  // With no deaths, the observed and expected counts agree and the statistic would be 0 / 0: p is
  // NaN, not 1.
  EXPECT_TRUE(std::isnan(lr.p));
  // Every subject dies: S reaches 0, where the band is undefined, and the median is a time.
  const std::vector<double> all{1, 1, 1, 1};
  // One death at each of four times takes S from 1 through 0.75, 0.5 and 0.25 to 0.
  const KaplanMeierFit d = kaplan_meier(t, all);
  EXPECT_EQ(d.survival.back(), 0.0);
  EXPECT_TRUE(std::isnan(d.lower.back()));
  // S is exactly 1/2 from t = 2 to t = 3: R's median is the midpoint 2.5.
  EXPECT_EQ(d.median, 2.5);
  // Before the first point and between points the step holds its value.
  EXPECT_EQ(d.at(0.5).survival, 1.0);
  EXPECT_EQ(d.at(2.9).survival, 0.5);
  // Index 2 is time 2, because index 0 holds the opening point at time 0. The band is held between
  // points just as S is.
  EXPECT_EQ(d.at(2.9).lower, d.lower[2]);
}

TEST(Roc, AreaThresholdsAndYoudenMatchProc) {
  for (const auto& c : survival_ref()["roc"]) {
    const std::string label = c["label"];
    const auto score = nums(c["score"]);
    std::vector<double> truth;
    // The comparison is stored as 1.0 for the positive label and 0.0 for any other.
    for (const auto& o : c["outcome"]) truth.push_back(o.get<std::string>() == c["pos_label"].get<std::string>());
    const RocCurve r = roc_curve(truth, score);
    survival_expect_close(r.auc, num(c["auc"]), label + " auc");
    const auto th = nums(c["thresholds"]), sens = nums(c["sensitivity"]), spec = nums(c["specificity"]);
    ASSERT_EQ(r.thresholds.size(), th.size()) << label;
    for (std::size_t i = 0; i < th.size(); ++i) {
      EXPECT_EQ(r.thresholds[i], th[i]) << label << " " << i;
      survival_expect_close(r.tpr[i], sens[i], label + " tpr");
      // The reference lists specificity while the curve stores its complement, the false positive
      // rate.
      survival_expect_close(1 - r.fpr[i], spec[i], label + " specificity");
    }
    const std::size_t best = youden_index(r);
    // The index is checked as well as the height: two thresholds can share the same J, and the
    // value alone would not show which was picked.
    EXPECT_EQ(best, c["best_idx"].get<std::size_t>()) << label;
    // J is sensitivity + specificity - 1, which is tpr - fpr.
    survival_expect_close(r.tpr[best] - r.fpr[best], num(c["youden_j"]), label + " J");
    survival_expect_close(r.tpr[best] - r.fpr[best], num(c["proc_best_j"]), label + " pROC's best J");
    survival_expect_close(hanley_mcneil_se(r.auc, double(r.positives), double(r.negatives)), num(c["se"]),
                          label + " se");
    survival_expect_close(average_precision(r), num(c["ap"]), label + " AP");
  }
}

TEST(Roc, TiesCountOneHalfAndThePerfectSplitHasAnErrorUnderH0) {
  // Scores 0.1 0.4 0.4 0.8 with truths 0 0 1 1: pairs won 3, tied 1 of 4 -> 0.875.
  const RocCurve r = roc_curve(std::vector<double>{0, 0, 1, 1}, std::vector<double>{0.1, 0.4, 0.4, 0.8});
  EXPECT_DOUBLE_EQ(r.auc, 0.875);
  // Both scores of 0.4 enter in one step, from (0, 0.5) to (0.5, 1). The area under that slanted
  // piece is 0.5 * 0.75 = 0.375, and the last piece adds 0.5 * 1, which gives 0.875. Taking the
  // tied scores one at a time would make the area depend on their order.
  EXPECT_EQ(r.fpr, (std::vector<double>{0, 0, 0.5, 1}));
  EXPECT_EQ(r.tpr, (std::vector<double>{0, 0.5, 1, 1}));
  EXPECT_TRUE(std::isinf(r.thresholds[0]));
  EXPECT_EQ(r.thresholds[1], 0.8);
  // The Hanley-McNeil error vanishes at an area of 1, so a test statistic cannot be divided by it.
  // The error under an area of one half stays positive: sqrt((5 + 5 + 1) / (12 * 5 * 5)).
  EXPECT_EQ(hanley_mcneil_se(1.0, 5, 5), 0.0);
  EXPECT_DOUBLE_EQ(auc_null_se(5, 5), std::sqrt(11.0 / 300.0));
}

TEST(Agreement, CohenKappaMatchesPsychWithTheNullVarianceByFormula) {
  for (const auto& c : survival_ref()["cohen"]) {
    const std::string label = c["label"];
    std::vector<std::vector<double>> t;
    for (const auto& row : c["table"]) t.push_back(nums(row));
    const CohenKappa k = cohen_kappa(t);
    survival_expect_close(k.kappa, num(c["kappa"]), label + " kappa");
    // The reference stores variances, so the standard error is squared first. Without weights it
    // has to match both psych's variance and the formula's.
    survival_expect_close(k.se * k.se, num(c["var"]), label + " var");
    survival_expect_close(k.se * k.se, num(c["fce_var"]), label + " var by formula");
    survival_expect_close(k.lower, num(c["lower"]), label + " lower");
    survival_expect_close(k.upper, num(c["upper"]), label + " upper");
    survival_expect_close(k.se0, num(c["se0"]), label + " se0");
    survival_expect_close(k.z, num(c["z"]), label + " z");
    survival_expect_close(k.p, num(c["p"]), label + " p");
    for (const auto& [w, key] :
         {std::pair{KappaWeights::Linear, "linear"}, std::pair{KappaWeights::Quadratic, "quadratic"}}) {
      const CohenKappa kw = cohen_kappa(t, w);
      // The key is a C string, so it has to become a std::string before suffixes can be appended.
      // It names the kappa itself and is also the prefix of its variance, limits and null error.
      const std::string s = key;
      // The weighted kappa is psych's; its variance is the published one, which psych's differs
      // from (see the script).
      survival_expect_close(kw.kappa, num(c[s]), label + " " + s);
      survival_expect_close(kw.se * kw.se, num(c[s + "_fce_var"]), label + " " + s + " var");
      survival_expect_close(kw.lower, num(c[s + "_fce_lower"]), label + " " + s + " lower");
      survival_expect_close(kw.upper, num(c[s + "_fce_upper"]), label + " " + s + " upper");
      survival_expect_close(kw.se0, num(c[s + "_se0"]), label + " " + s + " se0");
    }
  }
}

TEST(Agreement, FleissKappaAndKendallWByFormula) {
  const auto& r = survival_ref();
  const auto r1 = nums(r["ratings"]["r1"]), r2 = nums(r["ratings"]["r2"]), r3 = nums(r["ratings"]["r3"]);
  const auto cats = nums(r["ratings"]["categories"]);
  std::vector<std::vector<double>> counts;
  for (std::size_t i = 0; i < r1.size(); ++i) {
    // A subject with any rating missing is left out entirely, so each row sums to 3. Fleiss' kappa
    // in this form needs the same number of ratings for each subject.
    if (std::isnan(r1[i]) || std::isnan(r2[i]) || std::isnan(r3[i])) continue;
    std::vector<double> row(cats.size(), 0.0);
    // Counts how many raters chose each category: ratings 1, 2, 2 with categories 1, 2, 3 give {1,
    // 2, 0}. The categories must contain each rating, or the index would lie past the end of the
    // row.
    for (double x : {r1[i], r2[i], r3[i]})
      row[static_cast<std::size_t>(std::find(cats.begin(), cats.end(), x) - cats.begin())] += 1;
    counts.push_back(row);
  }
  const FleissKappa f = fleiss_kappa(counts);
  const auto& fr = r["fleiss"];
  // The first pair spells out its type so that the type of the list can be deduced; the plain
  // braces after it cannot supply it.
  for (const auto& [got, key] : {std::pair{f.kappa, "kappa"},
                                 {f.se0, "se0"},
                                 {f.z, "z"},
                                 {f.p, "p"},
                                 {f.p_e, "p_e"},
                                 {f.lower, "lower"},
                                 {f.upper, "upper"}})
    survival_expect_close(got, num(fr[key]), std::string("fleiss ") + key);

  const auto k1 = nums(r["kendall"]["k1"]), k2 = nums(r["kendall"]["k2"]), k3 = nums(r["kendall"]["k3"]);
  // Here the outer list runs over raters and the inner one over subjects, the other way round from
  // the counts for Fleiss' kappa.
  std::vector<std::vector<double>> cols(3);
  for (std::size_t i = 0; i < k1.size(); ++i) {
    // An incomplete subject is dropped from all three columns at once. Skipping a value in just
    // one would shift that rater against the others.
    if (std::isnan(k1[i]) || std::isnan(k2[i]) || std::isnan(k3[i])) continue;
    cols[0].push_back(k1[i]);
    cols[1].push_back(k2[i]);
    cols[2].push_back(k3[i]);
  }
  const KendallW w = kendall_w(cols);
  ASSERT_TRUE(w.ok);
  survival_expect_close(w.W, num(r["kendall"]["W"]), "W");
  // W and Friedman's statistic are tied by chi2 = m (n - 1) W for m raters and n subjects, so R's
  // friedman.test serves as a second check on W.
  survival_expect_close(w.chi2, num(r["kendall"]["friedman_chi2"]), "chi2 against friedman.test");
  survival_expect_close(w.p, num(r["kendall"]["p"]), "W p");
}

TEST(Agreement, WilsonIntervalMatchesPropTest) {
  const auto& b = survival_ref()["binary"];
  const auto a = wilson_interval(5, 10), full = wilson_interval(10, 10);
  survival_expect_close(a.first, num(b["wilson_5_10"][0]), "wilson 5/10 low");
  survival_expect_close(a.second, num(b["wilson_5_10"][1]), "wilson 5/10 high");
  survival_expect_close(full.first, num(b["wilson_10_10"][0]), "wilson 10/10 low");
  // At 10 of 10 the formula reduces to exactly 1, and the comparison is exact so that rounding
  // cannot leave a limit above 1.
  EXPECT_EQ(full.second, 1.0);
  // No trials means no proportion: both limits are NaN.
  const auto none = wilson_interval(0, 0);
  EXPECT_TRUE(std::isnan(none.first) && std::isnan(none.second));
}

TEST(Agreement, DegenerateInputs) {
  // Every rater constant: no ranks to compare.
  EXPECT_FALSE(kendall_w({{1, 1, 1}, {2, 2, 2}, {3, 3, 3}}).ok);
  // Two raters alike and a third reversed: W = 1/9.
  const KendallW w = kendall_w({{1, 2, 3, 4}, {1, 2, 3, 4}, {4, 3, 2, 1}});
  // The rank sums are 6, 7, 8 and 9 around a mean of 7.5, so their squared deviations add up to 5
  // and W = 12 * 5 / (9 * (64 - 4)) = 60 / 540.
  EXPECT_NEAR(w.W, 1.0 / 9.0, 1e-12);
  // Every subject in one category: chance agreement 1, kappa undefined.
  const FleissKappa f = fleiss_kappa({{3, 0}, {3, 0}, {3, 0}});
  // ok is true although kappa is not defined, so a caller has to check for NaN as well.
  EXPECT_TRUE(f.ok);
  EXPECT_TRUE(std::isnan(f.kappa) && std::isnan(f.se0));
  // A table with one row and two columns is refused with an exception, not a NaN: both raters must
  // use the same categories.
  EXPECT_THROW(cohen_kappa({{1, 2}}), std::invalid_argument);
}

}  // namespace
}  // namespace tvx::stats
