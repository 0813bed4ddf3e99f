// The whole result text and report text each of the survival, ROC, normality and agreement analyses
// writes for one fixture, in one table: every line, its order, its blanks and its number forms.
// The fixtures are the data sets whose numbers tests/data/stats/survival_agreement_reference.json
// holds from R (tools/r-reference/survival_agreement.R), so the numbers inside the texts are the
// checked ones; this table pins the wording and the layout around them.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/agreement_analyses.h"
#include "analysis/roc_normality_analyses.h"
#include "analysis/survival_analyses.h"
#include "analysis_test_support.h"

using namespace tvx;
using namespace tvx::analysis_test;

namespace {

// Hands out a reference rather than a copy. The test keeps further references into this document
// (aml, roc, norm and the rest), so the object behind it has to outlive the whole test body.
const nlohmann::json& texts_ref() { return test_data::reference("survival_agreement_reference.json"); }

// Puts a line break between lines and none after the last, so a text that ends in a line break
// needs an empty string as its final entry: {"a", "b"} gives "a\nb", {"a", "b", ""} gives
// "a\nb\n". The Kaplan-Meier and ROC result texts end that way and the other rows do not. An empty
// list gives an empty string.
std::string lines_joined(const std::vector<std::string>& lines) {
  std::string out;
  // The parentheses matter: + binds tighter than ?:, so without them every line after the first
  // would add only its "\n" and lose its text.
  for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
  return out;
}

// The first line where two texts part, for a readable failure.
std::string first_difference(const std::string& got, const std::string& want) {
  // Walks both texts in step, one line from each per round, and returns from inside the loop at
  // the first mismatch or when both have run out.
  std::istringstream g(got), w(want);
  std::string gl, wl;
  // Has no end condition because a stream over a finite string must run dry, and both running dry
  // is itself a return. Counting starts at 1, so the number matches what an editor shows for the
  // text.
  for (int line = 1;; ++line) {
    // Both reads happen in every round, each in its own initialiser. Joined in a single &&
    // condition, a failed first read would skip the second and the streams would fall out of step.
    // The casts are needed because a stream converts to bool only explicitly.
    const bool more_g = static_cast<bool>(std::getline(g, gl)), more_w = static_cast<bool>(std::getline(w, wl));
    // getline drops the line break it stops at, so "a" and "a\n" both yield the single line "a"
    // and compare equal line by line. The texts reach this function when they are already known to
    // differ, which leaves the final break as the only difference.
    if (!more_g && !more_w) return "(same lines; they differ in a final line break)";
    // Comparing the strings alone is not enough, since a failed getline may leave the old line in
    // place or clear it. With got "a" and want "a\na", the second round still holds "a" on both
    // sides, and only the unequal flags show that got has ended. The message then prints <end> for
    // that side.
    if (gl != wl || more_g != more_w)
      return "line " + std::to_string(line) + ":\n  got  '" + (more_g ? gl : "<end>") + "'\n  want '" +
             (more_w ? wl : "<end>") + "'";
  }
}

// One row of the table, filled by position in braces, so the field order here is the order in
// which each row is written.
struct TextCase {
  // Leads each failure message. All rows share one TEST, so this is what tells a reader which
  // analysis failed.
  const char* name;
  // Holds the call back until the loop reaches the row. The lambdas capture the fixture columns by
  // reference, so a row must not outlive the test body that owns them.
  std::function<AnalysisOutcome()> run;
  // Report numbers cannot be derived by rounding the ones printed here. In the Kendall row, 0.9295
  // becomes 0.930 but 0.8745 becomes 0.874 and 0.8895 becomes 0.889, which fits rounding from the
  // full value each time. Both texts therefore need their own expected numbers.
  std::string result;  // the whole result text
  std::string report;  // the whole report text
};

// Builds the columns from the reference data, then the table of calls and expected texts, and only
// then runs the calls one by one. The columns must be declared before the table because its
// lambdas refer to them.
TEST(SurvivalAgreementTexts, EachAnalysisWritesItsTextsLineForLine) {
  // The document is const, so operator[] cannot add a missing key; every key and index used below
  // has to exist in the file.
  const auto& r = texts_ref();
  // Chosen by position: the third Kaplan-Meier set is the one with the groups Maintained and
  // Nonmaintained. Reordering that array in the file would put other data under this expected
  // text.
  const auto& aml = r["kaplan_meier"][2];
  const auto& roc = r["roc"][0];
  const auto& norm = r["normality"];
  const auto& rt = r["ratings"];
  const auto& kd = r["kendall"];
  const auto& bin = r["binary"];
  // The three columns run parallel, one row per subject. The expected counts tie up across the
  // groups: 11 + 12 = 23 observations and 7 + 11 = 18 events.
  const Column km_time = float_cells(aml["time"]), km_event = float_cells(aml["event"]),
               km_group = text_cells(aml["group"]);
  // The expected figures fit 26 of 41 Poor and 58 of 72 Good classified correctly: sensitivity
  // 26/41 = 0.634, specificity 58/72 = 0.806, J = 0.634 + 0.806 - 1 = 0.440, PPV 26/40 = 0.650 and
  // accuracy 84/113 = 0.743.
  const Column roc_score = float_cells(roc["score"]), roc_outcome = text_cells(roc["outcome"]);
  // The cell type shows in the text: cyl goes in as floats and its groups are expected as 4.0, 6.0
  // and 8.0, while the ratings go in as integers and appear as 1, 2, 3. The group sizes 11 + 7 +
  // 14 add up to the 32 of all data.
  const Column mpg = float_cells(norm["values"]), cyl = float_cells(norm["groups"]);
  // r1 and r2 serve two rows with different case counts: 59 complete cases for the pair, 57 once
  // r3 joins. That is why r1 against r2 is expected as 0.5462 in the Cohen row but 0.5532 in the
  // Fleiss row; the two are not meant to match.
  const Column r1 = int_cells(rt["r1"]), r2 = int_cells(rt["r2"]), r3 = int_cells(rt["r3"]);
  const Column k1 = float_cells(kd["k1"]), k2 = float_cells(kd["k2"]), k3 = float_cells(kd["k3"]);
  std::vector<std::string> halves;
  // The strata are made up here, not read from the file, with one label for each row of k1. Rows 0
  // to 11 are early and the rest late. The expected text counts 10 early and 13 late cases, the 23
  // complete ones, so moving the cut changes both within-level results.
  for (std::size_t i = 0; i < kd["k1"].size(); ++i) halves.push_back(i < 12 ? "early" : "late");
  const Column half = Column::texts(halves);
  // Both two-category rows rest on the same table: 17 both yes, 31 both no, 6 and 5 discordant, 59
  // in all. From it OPA = 48/59 = 0.8136, PPA = 34/45 = 0.7556, NPA = 62/73 = 0.8493 and PABAK = 2
  // * 0.8136 - 1 = 0.6271. A change to this data touches both rows.
  const Column bin_a = text_cells(bin["a_ratings"]), bin_b = text_cells(bin["b_ratings"]);
  // Named strings because the normality and Kendall calls take the address of the name, which a
  // literal could not supply as a std::string.
  const std::string cyl_name = "cyl", half_name = "half";

  const std::vector<TextCase> cases = {
      {"Kaplan-Meier", [&] { return kaplan_meier_analysis(km_time, km_event, &km_group); },
       lines_joined({
           "Kaplan-Meier Survival Analysis:",
           "-------------------------------",
           "Group Analysis:",
           "-------------------------------",
           "Group: Maintained - Observations: 11",
           "Group: Maintained - Events: 7",
           "Group: Maintained - Median Survival Time (Kaplan-Meier): 31.00 (95% CI: 13.00-not reached)",
           "Group: Maintained - Mean Follow-up: 38.45 \u00b1 42.61",
           "Group: Maintained - Median Follow-up: 28.00 (IQR: 15.50-39.50)",
           "Group: Maintained - Survival at Mean Follow-up: 0.37 (95% CI: 0.09-0.66)",
           "Group: Maintained - Survival at Median Follow-up: 0.61 (95% CI: 0.27-0.84)",
           "------",
           "Group: Nonmaintained - Observations: 12",
           "Group: Nonmaintained - Events: 11",
           "Group: Nonmaintained - Median Survival Time (Kaplan-Meier): 23.00 (95% CI: 5.00-33.00)",
           "Group: Nonmaintained - Mean Follow-up: 21.25 \u00b1 14.40",
           "Group: Nonmaintained - Median Follow-up: 19.50 (IQR: 8.00-30.75)",
           "Group: Nonmaintained - Survival at Mean Follow-up: 0.58 (95% CI: 0.27-0.80)",
           "Group: Nonmaintained - Survival at Median Follow-up: 0.58 (95% CI: 0.27-0.80)",
           "------",
           "Log-rank Maintained vs Nonmaintained p=0.06534 (Holm-adjusted p=0.06534)",
           "Approximate power (\u03b1=0.05) for log-rank Maintained vs Nonmaintained: 0.453.",
           "To reach a target power of 0.80 for Maintained vs Nonmaintained, approximately 31 additional "
           "participants would be needed in total for these two groups (combined N \u2248 54), assuming similar "
           "event rates and effect size.",
           "Log-rank test p-value: 0.06534",
           "Approximate global log-rank test power (\u03b1=0.05, two-sided): 0.453.",
           "To reach a target power of 0.80, approximately 31 additional participants would be needed "
           "overall (total \u2248 54), assuming similar event rates and effect size.",
           "-------",
           "Overall: Observations: 23",
           " Events: 18",
           " Median Survival Time (Kaplan-Meier): 27.00 (95% CI: 13.00-34.00)",
           " Mean Follow-up: 29.48 \u00b1 31.72",
           " Median Follow-up: 23.00 (IQR: 12.50-33.50)",
           " Survival at Mean Follow-up: 0.50 (95% CI: 0.28-0.68)",
           " Survival at Median Follow-up: 0.55 (95% CI: 0.32-0.73)",
           "------",
           "",
       }),
       lines_joined({
           "Kaplan-Meier survival analysis was conducted with 2 groups. The log-rank test resulted in a "
           "p-value of 0.06534, so the survival distributions do not differ significantly (\u03b1=0.05). "
           "Overall, there were 23 observations and 18 events. The median survival time "
           "(Kaplan-Meier) was 27.00 (95% CI: 13.00-34.00). Mean follow-up was 29.48 \u00b1 31.72 and median "
           "follow-up was 23.00 (IQR: 12.50-33.50). The survival probability at the mean follow-up time was "
           "0.50 (95% CI: 0.28-0.68), and at the median time was 0.55 (95% CI: 0.32-0.73). The global "
           "log-rank test had an approximate power of 0.45 (\u03b1=0.05); to achieve about 0.80 power, roughly "
           "31 additional participants would be required overall, assuming similar event rates and effect "
           "size.",
       })},
      {"ROC", [&] { return roc_curve_analysis(roc_score, "s100b", roc_outcome, "outcome"); },
       lines_joined({
           "ROC Curve Analysis:",
           "Score: s100b  |  Outcome: outcome",
           "Positive class: Poor  |  Negative class: Good",
           "",
           "N total: 113  |  N positive: 41  |  N negative: 72",
           "",
           "AUC: 0.731 (95% CI: [0.631, 0.832])",
           "z = 4.515,  p < 0.001",
           "Interpretation: acceptable discrimination",
           "",
           "Optimal Threshold (Youden's J = 0.440):",
           "  Threshold:         0.2200",
           "  Sensitivity:       0.634",
           "  Specificity:       0.806",
           "  PPV (Precision):   0.650",
           "  NPV:               0.795",
           "  Accuracy:          0.743",
           "",
       }),
       lines_joined({
           "A ROC curve analysis was conducted to evaluate the discriminative ability of s100b for "
           "predicting outcome (positive class: Poor; N=113, n_positive=41, n_negative=72).",
           "The area under the ROC curve (AUC) was 0.731 (95% CI: [0.631, 0.832]; z=4.515, p < 0.001), "
           "indicating acceptable discrimination.",
           "The optimal operating point (Youden's J = 0.440) was identified at a threshold of 0.2200, "
           "yielding sensitivity = 0.634, specificity = 0.806, PPV = 0.650, NPV = 0.795.",
       })},
      {"normality", [&] { return shapiro_wilk_analysis(&cyl, &cyl_name, mpg, "mpg"); },
       lines_joined({
           "Shapiro-Wilk Normality Test",
           "Variable: mpg  |  Grouped by: cyl",
           "",
           "H0: the data are drawn from a normal distribution.",
           "A SIGNIFICANT p-value (< 0.05) therefore means normality is REJECTED.",
           "",
           "  - All data: N = 32, W = 0.9476, p = 0.123  ->  normal",
           "      skewness = +0.640, kurtosis = -0.201, Anderson-Darling: pass (A2 = 0.580)",
           "  - 4.0: N = 11, W = 0.9124, p = 0.261  ->  normal \u2014 low power, N < 20",
           "      skewness = +0.299, kurtosis = -1.360, Anderson-Darling: pass (A2 = 0.385)",
           "  - 6.0: N = 7, W = 0.8990, p = 0.325  ->  normal \u2014 low power, N < 20",
           "      skewness = -0.199, kurtosis = -1.512, Anderson-Darling: pass (A2 = 0.343)",
           "  - 8.0: N = 14, W = 0.9318, p = 0.323  ->  normal \u2014 low power, N < 20",
           "      skewness = -0.405, kurtosis = -0.177, Anderson-Darling: pass (A2 = 0.431)",
           "",
           "Recommendation: Normality is not rejected in any subset. A parametric test (t-test / ANOVA) is "
           "appropriate for mpg.",
       }),
       lines_joined({
           "The distribution of mpg was assessed for normality using the Shapiro-Wilk test within each "
           "level of cyl. All data: W = 0.948, p = 0.123 (N = 32); 4.0: W = 0.912, p = 0.261 (N = 11); 6.0: "
           "W = 0.899, p = 0.325 (N = 7); 8.0: W = 0.932, p = 0.323 (N = 14). Skewness and excess kurtosis "
           "were additionally inspected, together with the Anderson-Darling statistic at the 5% level. "
           "Normality is not rejected in any subset. A parametric test (t-test / ANOVA) is appropriate for "
           "mpg.",
       })},
      {"Kendall's W",
       [&] {
         // Columns and names pair up by position. The numbers check each other: chi-square is
         // m(n-1)W = 3 * 22 * 0.9262, about 61.13 with df = 22, and the identity gives (2 * 0.8895
         // + 1) / 3 = 0.9263, a last digit away from the printed W.
         return kendall_w_analysis({&k1, &k2, &k3}, {"k1", "k2", "k3"}, &half, &half_name);
       },
       lines_joined({
           "Kendall's W (Coefficient of Concordance)",
           "Raters / devices (3): k1, k2, k3",
           "Complete cases: 23  |  Stratified by: half",
           "",
           "Kendall's W:          0.9262  (almost perfect agreement)",
           "Chi-Square:           61.130  on df = 22",
           "Significance:         p < 0.001",
           "Mean pairwise rho:    0.8895",
           "",
           "Cross-check: W = ((m-1) * mean_rho + 1) / m = 0.9263",
           "",
           "Pairwise Spearman rho:",
           "  k1 vs k2: rho = +0.8535",
           "  k1 vs k3: rho = +0.8993",
           "  k2 vs k3: rho = +0.9156",
           "",
           "Concordance within each level of half:",
           "  - early: W = 0.9295 (almost perfect), p = 0.003, N = 10",
           "  - late: W = 0.8745 (almost perfect), p = 0.002, N = 13",
       }),
       lines_joined({
           "Rank agreement across the 3 measurements (k1, k2, k3) was quantified with Kendall's coefficient "
           "of concordance on 23 complete cases. W was 0.926 (chi-square = 61.13, df = 22, p < 0.001), "
           "indicating almost perfect and statistically significant concordance. The mean pairwise Spearman "
           "correlation was 0.889, consistent with W through the identity W = ((m-1)r + 1)/m. Within-group "
           "concordance was: early W = 0.930 (p = 0.003); late W = 0.874 (p = 0.002).",
       })},
      {"Cohen's kappa", [&] { return cohen_kappa_analysis(r1, "r1", r2, "r2"); },
       lines_joined({
           "Cohen's Kappa \u2014 Pairwise Agreement",
           "Rater 1: r1  |  Rater 2: r2",
           "Categories (5): 1, 2, 3, 4, 5",
           "Complete cases: 59",
           "",
           "Cohen's kappa:        0.5462  (95% CI: [0.3884, 0.7039])",
           "Standard error:       0.0805",
           "Test of H0 (k = 0):   z = 7.389,  p < 0.001",
           "Strength (Landis-Koch): moderate",
           "Observed agreement:   0.6610",
           "",
           "Weighted kappa (assumes the category order above is the severity order):",
           "  Linear     kappa = 0.5782  (95% CI: [0.4083, 0.7481])  -> moderate",
           "  Quadratic  kappa = 0.6118  (95% CI: [0.4201, 0.8035])  -> substantial",
       }),
       lines_joined({
           "Agreement between r1 and r2 was assessed with Cohen's kappa on 59 complete cases. Kappa was "
           "0.546 (95% CI: [0.388, 0.704]; z = 7.39, p < 0.001), indicating moderate agreement beyond "
           "chance, with an observed agreement of 66.1%. Weighted kappa was linear 0.578, quadratic 0.612.",
       })},
      {"Cohen's kappa, two categories", [&] { return cohen_kappa_analysis(bin_a, "A", bin_b, "B"); },
       lines_joined({
           "Cohen's Kappa \u2014 Pairwise Agreement",
           "Rater 1: A  |  Rater 2: B",
           "Categories (2): no, yes",
           "Complete cases: 59",
           "",
           "Cohen's kappa:        0.6050  (95% CI: [0.3957, 0.8143])",
           "Standard error:       0.1068",
           "Test of H0 (k = 0):   z = 4.650,  p < 0.001",
           "Strength (Landis-Koch): moderate",
           "Observed agreement:   0.8136",
           "",
           "Percent agreement",
           "  Categories are ordered as [no, yes], so 'yes' is treated as the positive class. Each metric "
           "names its class so this cannot be misread.",
           "  Overall (OPA):      0.8136  (95% CI: [0.6962, 0.8926])",
           "  Positive (PPA) on 'yes':  0.7556   [symmetric specific agreement]",
           "  Negative (NPA) on 'no':  0.8493   [symmetric specific agreement]",
           "",
           "  Asymmetric forms (one rater taken as the comparator):",
           "    PPA | B positive: 0.7391  (95% CI: [0.5353, 0.8745])",
           "    NPA | B negative: 0.8611  (95% CI: [0.7134, 0.9392])",
           "    PPA | A positive: 0.7727  (95% CI: [0.5656, 0.8988])",
           "    NPA | A negative: 0.8378  (95% CI: [0.6886, 0.9235])",
           "",
           "  Prevalence / bias diagnostics:",
           "    PABAK:            0.6271",
           "    Prevalence index: 0.2373",
           "    Bias index:       0.0169",
           "    Exact McNemar:    p = 1.000  (discordant: 6 vs 5)",
       }),
       lines_joined({
           "Agreement between A and B was assessed with Cohen's kappa on 59 complete cases. Kappa was 0.605 "
           "(95% CI: [0.396, 0.814]; z = 4.65, p < 0.001), indicating moderate agreement beyond chance, "
           "with an observed agreement of 81.4%. Overall percent agreement was 81.4% (95% CI: 69.6-89.3%), "
           "with positive and negative specific agreement of 75.6% and 84.9% respectively. PABAK was 0.627 "
           "(prevalence index 0.237, bias index 0.017). An exact McNemar test of directional disagreement "
           "gave p = 1.000.",
       })},
      {"Fleiss' kappa",
       [&] {
         // Passes a column but null where the Kendall call passes a name, and the expected text
         // has neither a "Stratified by" note nor a section per level. The expected agreement is
         // the sum of the squared marginals: 2 * 0.3041² + 0.0117² + 0.2164² + 0.1637² = 0.2587.
         return fleiss_kappa_analysis({&r1, &r2, &r3}, {"r1", "r2", "r3"}, &r1, nullptr);
       },
       lines_joined({
           "Fleiss' Kappa \u2014 Multi-Rater Agreement",
           "Raters (3): r1, r2, r3",
           "Categories (5): 1, 2, 3, 4, 5",
           "Complete cases: 57",
           "",
           "Fleiss' kappa:        0.4714  (95% CI: [0.3811, 0.5617])",
           "SE under H0:          0.0461",
           "Test of H0 (k = 0):   z = 10.233,  p < 0.001",
           "Expected agreement:   0.2587",
           "Strength (Landis-Koch): moderate",
           "",
           "Category marginals:",
           "  1: 0.3041",
           "  2: 0.3041",
           "  3: 0.0117",
           "  4: 0.2164",
           "  5: 0.1637",
           "",
           "Pairwise Cohen's kappa:",
           "  r1 vs r2: k = 0.5532 (95% CI: [0.3923, 0.7141]), p < 0.001 -> moderate",
           "  r1 vs r3: k = 0.4269 (95% CI: [0.2526, 0.6012]), p < 0.001 -> moderate",
           "  r2 vs r3: k = 0.4356 (95% CI: [0.2668, 0.6045]), p < 0.001 -> moderate",
       }),
       lines_joined({
           "Agreement across all 3 classifications (r1, r2, r3) was assessed with Fleiss' kappa on 57 "
           "complete cases and 5 categories. Kappa was 0.471 (95% CI: [0.381, 0.562]; z = 10.23, p < "
           "0.001), indicating moderate agreement beyond chance. Pairwise Cohen's kappa ranged from 0.427 "
           "(r1 vs r3) to 0.553 (r1 vs r2).",
       })},
      {"percent agreement", [&] { return percent_agreement_analysis(bin_a, "A", bin_b, "B"); },
       lines_joined({
           "Percent Agreement (descriptive only \u2014 no significance test)",
           "Rater 1: A  |  Rater 2: B",
           "Categories (2): no, yes",
           "Complete cases: 59",
           "",
           "Overall agreement (OPA): 0.8136  (48/59)  95% CI: [0.6962, 0.8926]",
           "",
           "Categories are ordered as [no, yes], so 'yes' is the positive class.",
           "  Positive agreement (PPA) on 'yes': 0.7556   [symmetric specific agreement]",
           "  Negative agreement (NPA) on 'no': 0.8493   [symmetric specific agreement]",
           "",
           "  Asymmetric forms with Wilson intervals:",
           "    PPA | B positive: 0.7391  (95% CI: [0.5353, 0.8745])",
           "    NPA | B negative: 0.8611  (95% CI: [0.7134, 0.9392])",
           "    PPA | A positive: 0.7727  (95% CI: [0.5656, 0.8988])",
           "    NPA | A negative: 0.8378  (95% CI: [0.6886, 0.9235])",
           "",
           "  Cell counts:",
           "    both 'yes':                       17",
           "    both 'no':                       31",
           "    A='no', B='yes': 6",
           "    A='yes', B='no': 5",
           "",
           "  PABAK: 0.6271",
       }),
       lines_joined({
           "Agreement between A and B is reported descriptively on 59 complete cases. Overall percent "
           "agreement was 81.4% (48/59; 95% CI: 69.6-89.3%). Positive and negative specific agreement were "
           "75.6% and 84.9% respectively. Given the sample size, no chance-corrected coefficient or "
           "significance test is reported for this comparison.",
       })},
  };
  for (const auto& c : cases) {
    const AnalysisOutcome o = c.run();
    // A failed analysis ends the whole test here, so later rows do not run. Its result text goes
    // into the message to show what it returned in place of the expected text.
    ASSERT_TRUE(o.success()) << c.name << ": " << o.result_text();
    // The report may be absent, so it is tested before it is dereferenced. The placeholder equals
    // no expected report, which turns a missing report into an ordinary mismatch.
    const std::string got = o.result_text(), report = o.report_text() ? *o.report_text() : "(no report)";
    // EXPECT rather than ASSERT, so a wrong result text still lets the report and the remaining
    // rows be checked. The streamed part is evaluated only on failure, so first_difference does
    // not run for matching texts. It takes the actual text first, in line with its got and want
    // labels.
    EXPECT_EQ(got, c.result) << c.name << ", result text, " << first_difference(got, c.result);
    EXPECT_EQ(report, c.report) << c.name << ", report text, " << first_difference(report, c.report);
  }
}

}  // namespace
