// The Variable Test window without a display: the names its lists hold and their order, the
// type-ahead, the tests offered for a selection and their grades, and the test batch (the
// combinations, the comparison count, the failure lines, the run with a fake analysis).
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "analysis/stat_analysis.h"
#include "core/language.h"
#include "workspace/variable_test_batch.h"
#include "workspace/variable_test_offer.h"

namespace tvx::gui {
namespace {

using SA = StatAnalysis;

// Builds a variable by setting its fields directly, so a test decides exactly what the offer and
// the batch can read. The count is recorded by hand under "N"; the normality verdict is recorded
// only when one is given, so leaving it out means "no verdict", which differs from a verdict of
// false.
StatvarPtr variable_test_var(const std::string& name, const std::string& type, std::size_t n = 20,
                             std::optional<bool> normal = std::nullopt) {
  auto v = std::make_shared<Statvar>();
  v->name = name;
  v->type = type;
  std::vector<double> values;
  // The values cycle through 0 to 6: the default 20 rows hold 0..6 twice and then 0..5. A column
  // of more than one row is therefore not constant.
  for (std::size_t i = 0; i < n; ++i) values.push_back(static_cast<double>(i % 7));
  v->set_data(std::make_shared<const Column>(Column::floats(values)));
  v->record_descriptive("N", static_cast<std::int64_t>(n));
  if (normal) v->record_descriptive("normal_distribution", *normal);
  return v;
}

// One letter per variable: c is continuous, k categorical, b binary, and any other letter falls
// through to datetime, which is how "ddd" below gets three of them.
VarList of_types(const std::string& types) {
  VarList out;
  int i = 0;
  for (char t : types) {
    const char* type = t == 'c' ? "continuous" : t == 'k' ? "categorical" : t == 'b' ? "binary" : "datetime";
    // The number is the position in the whole string, not a count per letter, so "bc" gives b0 and
    // c1 and "cc" gives c0 and c1. Names stay distinct even when a type repeats.
    out.push_back(variable_test_var(std::string(1, t) + std::to_string(i++), type));
  }
  return out;
}

// --- Lists ---------------------------------------------------------------------------------------

TEST(VariableTestLists, LabelsAreLeftOutAndCapitalsComeFirst) {
  const VarList vars{variable_test_var("beta", "continuous"),  variable_test_var("ID", "label"),
                     variable_test_var("Zeta", "binary"),      variable_test_var("alpha", "categorical"),
                     variable_test_var("Älter", "continuous"), variable_test_var("Beta", "continuous")};
  // The expected order is that of the UTF-8 bytes: capitals come before small letters, and the
  // first byte of "Ä" lies above all of ASCII, which puts "Älter" behind "beta". A sort that
  // follows the language's alphabet would break this.
  const std::vector<std::string> want{"Beta", "Zeta", "alpha", "beta", "Älter"};
  EXPECT_EQ(listed_names(vars), want);
}

TEST(VariableTestLists, SelectionFollowsTheTable) {
  const VarList vars{variable_test_var("B", "continuous"), variable_test_var("A", "continuous"),
                     variable_test_var("C", "binary")};
  // The names are passed as A, C, B, but the result has the order of the variables in the table:
  // B, A, C. The order matters because a test may treat its first variable differently from its
  // second.
  const VarList sel = selection_in_table_order(vars, {"A", "C", "B"});
  ASSERT_EQ(sel.size(), 3u);
  EXPECT_EQ(sel[0]->name, "B");
  EXPECT_EQ(sel[1]->name, "A");
  EXPECT_EQ(sel[2]->name, "C");
}

TEST(VariableTestLists, TypeAheadStepsThroughAndWraps) {
  // Matching ignores case: "a" finds Age (0), apple (1) and Arm (3), which gives the expected
  // steps 0, 1, 3 and back to 0.
  const std::vector<std::string> items{"Age", "apple", "bmi", "Arm", "zinc"};
  TypeAhead ta;
  struct Step {
    int list;
    std::string ch;
    std::optional<std::size_t> selected;
    std::optional<std::size_t> want;
  };
  const Step steps[] = {
      {0, "a", std::nullopt, 0},  // first "a" from the top
      {0, "a", 0, 1},             // the same key steps on
      {0, "a", 1, 3},
      {0, "a", 3, 0},             // and wraps around
      {0, "b", 0, 2},             // another key searches from the top
      {1, "b", 2, 2},             // another list too, even with the same key
      {1, "q", 2, std::nullopt},  // nothing starts with q
      {1, "", 4, 0},              // a key without character matches every item, from the top
  };
  // All steps go through the one TypeAhead, which remembers the last list and key, so the rows
  // depend on the ones before them and cannot be reordered. The current selection is not
  // remembered there; it is passed in with each key.
  for (const Step& s : steps) EXPECT_EQ(ta.key(s.list, s.ch, items, s.selected), s.want) << s.ch;
}

// --- Offer ---------------------------------------------------------------------------------------

TEST(VariableTestOffer, TestsOfferedForTypes) {
  // The expected tests are compared position by position, so the order of the buttons is part of
  // the rule and not just which tests appear.
  struct Case {
    std::string types;
    std::vector<std::string_view> want;
  };
  // The offer keeps one fixed order whatever is selected: the list of the last case contains the
  // tests of each shorter one in the same relative order. A test added to the offer has to be
  // entered at its place in every case whose types allow it.
  const Case cases[] = {
      {"", {}},
      {"c", {SA::TEST_SHAPIROWILK}},
      {"k", {}},
      {"bc",
       {SA::TEST_MULTIPLELOGREG, SA::TEST_MULTIPLELINEARREG, SA::TEST_ROCCURVE, SA::TEST_TTEST,
        SA::TEST_MANNWHITNEYUTEST, SA::TEST_KAPLANMEIER, SA::TEST_WILCOXON, SA::TEST_PAIREDTTEST,
        SA::TEST_SHAPIROWILK}},
      {"cc",
       {SA::TEST_PEARSONCORRELATION, SA::TEST_SPEARMANCORRELATION, SA::TEST_SIMPLELINEARREG, SA::TEST_THEILSEN,
        SA::TEST_MULTIPLELINEARREG, SA::TEST_WILCOXON, SA::TEST_PAIREDTTEST, SA::TEST_REPEATEDANOVA, SA::TEST_FRIEDMAN,
        SA::TEST_SHAPIROWILK}},
      {"ddd", {SA::TEST_KAPLANMEIER}},
      {"kk", {SA::TEST_CHISQUARE, SA::TEST_MULTIPLEMULTINOMREG, SA::TEST_COHENKAPPA, SA::TEST_PERCENTAGREEMENT}},
      {"kc",
       {SA::TEST_ANOVA, SA::TEST_KRUSKALWALLIS, SA::TEST_MULTIPLELINEARREG, SA::TEST_MULTIPLEMULTINOMREG,
        SA::TEST_REPEATEDANOVA, SA::TEST_FRIEDMAN, SA::TEST_SHAPIROWILK}},
      {"cccbbk",
       {SA::TEST_CHISQUARE,
        SA::TEST_PEARSONCORRELATION,
        SA::TEST_SPEARMANCORRELATION,
        SA::TEST_SIMPLELINEARREG,
        SA::TEST_THEILSEN,
        SA::TEST_PARTIALPEARSON,
        SA::TEST_PARTIALSPEARMAN,
        SA::TEST_ANOVA,
        SA::TEST_KRUSKALWALLIS,
        SA::TEST_MANOVA,
        SA::TEST_TWOAWAYANOVA,
        SA::TEST_SCHEIRERRAYHARE,
        SA::TEST_ANCOVA,
        SA::TEST_MULTIPLELOGREG,
        SA::TEST_MULTIPLELINEARREG,
        SA::TEST_MULTIPLEMULTINOMREG,
        SA::TEST_ROCCURVE,
        SA::TEST_TTEST,
        SA::TEST_MANNWHITNEYUTEST,
        SA::TEST_KAPLANMEIER,
        SA::TEST_WILCOXON,
        SA::TEST_PAIREDTTEST,
        SA::TEST_REPEATEDANOVA,
        SA::TEST_FRIEDMAN,
        SA::TEST_SHAPIROWILK,
        SA::TEST_COHENKAPPA,
        SA::TEST_PERCENTAGREEMENT,
        SA::TEST_FLEISSKAPPA,
        SA::TEST_KENDALLW}},
  };
  for (const Case& c : cases) {
    const auto got = offered_tests(of_types(c.types));
    // The sizes must match before the loop, since it indexes the expected list with the positions
    // of the offered one.
    ASSERT_EQ(got.size(), c.want.size()) << c.types;
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], c.want[i]) << c.types << " #" << i;
  }
}

TEST(VariableTestOffer, EightValuesTurnEveryButtonRed) {
  // The reasons below are compared as English text, and the language is set for the whole process,
  // so the test sets it itself and does not rely on what ran before.
  set_language("en");
  VarList sel = of_types("ccb");
  // One variable with 8 values is enough: the other three have 20 each, yet each button turns red
  // and its reason quotes N=8.
  sel.push_back(variable_test_var("small", "continuous", 8));
  const auto buttons = offer(sel);
  ASSERT_FALSE(buttons.empty());
  for (const auto& b : buttons) {
    EXPECT_EQ(b.grade, "red") << b.test;
    EXPECT_EQ(b.style, "test_red.TButton");
    EXPECT_EQ(b.reason, "Very small sample (N=8). Results unreliable for any test.");
    EXPECT_EQ(b.text(), "\u2717 " + b.test);
  }
}

TEST(VariableTestOffer, GradesMarksAndStyles) {
  set_language("en");
  // Only "w" has a negative normality verdict; "h" has a positive one and "g" has none. The reason
  // for the t-test must therefore name w alone, and a missing verdict does not count as a failed
  // one.
  const VarList sel{variable_test_var("w", "continuous", 30, false), variable_test_var("h", "continuous", 30, true),
                    variable_test_var("g", "binary", 30)};
  struct Case {
    std::string_view test;
    std::string grade, style, mark, reason;
  };
  const Case cases[] = {
      {SA::TEST_TTEST, "yellow", "test_yellow.TButton", "\u26a0",
       "Normality not met for: w. Consider Mann-Whitney U instead."},
      {SA::TEST_MANNWHITNEYUTEST, "green", "test_green.TButton", "\u2713",
       "Non-parametric \u2014 no normality assumption required."},
      {SA::TEST_ROCCURVE, "green", "test_green.TButton", "\u2713",
       "Non-parametric \u2014 no normality assumption required."},
  };
  for (const Case& c : cases) {
    const OfferedTest b = offer_button(c.test, sel);
    EXPECT_EQ(b.grade, c.grade) << c.test;
    EXPECT_EQ(b.style, c.style) << c.test;
    EXPECT_EQ(b.mark, c.mark) << c.test;
    EXPECT_EQ(b.reason, c.reason) << c.test;
  }
  // With no variables there is nothing that could violate an assumption, so the grade falls
  // through to green.
  const OfferedTest none = offer_button(SA::TEST_TTEST, {});
  EXPECT_EQ(none.grade, "green");
  EXPECT_EQ(none.reason, "Assumptions appear to be met.");
  // An unknown grade gets the neutral button style and an empty mark; it is not an error.
  EXPECT_EQ(grade_style("purple"), (std::pair<std::string, std::string>{"nav_not_selected.TButton", ""}));
}

// --- Batch ---------------------------------------------------------------------------------------

std::vector<std::string> variable_test_names_of(const Combination& c) {
  // A slot holds either a single variable or a bundle. A single one gives its name, a bundle its
  // names in brackets, such as "[x,y]", so that tests can compare both as plain text.
  std::vector<std::string> out;
  for (const Slot& s : c) {
    if (const auto* v = std::get_if<StatvarPtr>(&s)) {
      out.push_back((*v)->name);
    } else {
      std::string b = "[";
      // The comma is added only once the text is longer than the opening bracket: "[" becomes
      // "[x", then "[x,y".
      for (const auto& m : std::get<StatvarList>(s)) b += (b.size() > 1 ? "," : "") + m->name;
      out.push_back(b + "]");
    }
  }
  return out;
}

TEST(VariableTestBatch, CombinationsFirstListSlowest) {
  const auto a1 = variable_test_var("a1", "continuous"), a2 = variable_test_var("a2", "continuous"),
             b1 = variable_test_var("b1", "binary"), b2 = variable_test_var("b2", "binary");
  const auto combos = combinations_of({{a1, a2}, {b1, b2}});
  const std::vector<std::vector<std::string>> want{{"a1", "b1"}, {"a1", "b2"}, {"a2", "b1"}, {"a2", "b2"}};
  ASSERT_EQ(combos.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(variable_test_names_of(combos[i]), want[i]);

  // An empty first list moves the second up to the first slot; no list gives one empty combination.
  const auto shifted = combinations_of({{}, {b1}});
  ASSERT_EQ(shifted.size(), 1u);
  EXPECT_EQ(variable_test_names_of(shifted[0]), (std::vector<std::string>{"b1"}));
  const auto none = combinations_of({{}, {}});
  ASSERT_EQ(none.size(), 1u);
  EXPECT_TRUE(none[0].empty());
}

TEST(VariableTestBatch, SelfPairsAndComparisonCount) {
  const VarList three{variable_test_var("x", "continuous"), variable_test_var("y", "continuous"),
                      variable_test_var("z", "continuous")};
  const RoleList list(three.begin(), three.end());
  struct Case {
    bool bonferroni;
    std::optional<std::int64_t> multiple_test;
    std::optional<std::int64_t> m;
  };
  // Three variables against themselves give 9 combinations, 3 of them self-pairs. Bonferroni alone
  // counts the other 6, with x-y and y-x as two comparisons. A number given explicitly wins
  // whether or not the flag is set, and with neither there is no count. The steps stay at 9
  // because self-pairs advance the progress too.
  const Case cases[] = {{false, std::nullopt, std::nullopt}, {true, std::nullopt, 6}, {true, 3, 3}, {false, 3, 3}};
  for (const Case& c : cases) {
    const BatchPlan plan = plan_batch({"T", {list, list}, nullptr, c.bonferroni, c.multiple_test});
    EXPECT_EQ(plan.combinations.size(), 9u);
    EXPECT_EQ(plan.steps, 9);
    EXPECT_EQ(plan.m, c.m);
  }
  int self = 0;
  for (const auto& combo : combinations_of({list, list})) self += is_self_pair(combo);
  EXPECT_EQ(self, 3);
  // A bundle in the second slot is never a self-pair, nor two variables of different names.
  EXPECT_FALSE(is_self_pair({three[0], StatvarList{three[0]}}));
  EXPECT_FALSE(is_self_pair({three[0], three[1]}));
  // Without lists there is still the one empty combination, so the progress maximum is 1 and not
  // 0.
  EXPECT_EQ(plan_batch({"T", {}, nullptr, false, std::nullopt}).steps, 1);
}

TEST(VariableTestBatch, FigureSize) {
  // The height is taken from the unrounded width: at a ratio of 0.6, 858.8889 gives 515.33 and so
  // 515, whereas 858 gives 514.8, cut to 514. Rounding the width first would lose a pixel.
  EXPECT_NEAR(batch_figure_width(1600), 858.8889, 1e-4);
  EXPECT_EQ(batch_figure_height(batch_figure_width(1600)), 515);
  // The whole part of the width would give 514.
  EXPECT_EQ(static_cast<int>(858 * kBatchAspectRatio), 514);
}

TEST(VariableTestBatch, FailureLines) {
  const auto a = variable_test_var("a", "continuous"), b = variable_test_var("b", "binary"),
             x = variable_test_var("x", "continuous"), y = variable_test_var("y", "binary");
  EXPECT_EQ(failure_line({a}, "too few"), "  \u2022 a: too few");
  EXPECT_EQ(failure_line({a, b}, "too few"), "  \u2022 a \u00d7 b: too few");
  // Only the first two slots are named; the third variable, x, does not appear in the line.
  EXPECT_EQ(failure_line({a, b, x}, "r"), "  \u2022 a \u00d7 b: r");
  EXPECT_EQ(failure_line({a, StatvarList{x, y}}, "r"), "  \u2022 a \u00d7 [x, y]: r");
  EXPECT_EQ(failure_line({a, b}, ""), "  \u2022 a \u00d7 b: unknown error");
  // A bundle in the first slot gives no line at all, unlike one in the second slot, so callers
  // have to handle the empty result.
  EXPECT_EQ(failure_line({StatvarList{x}, b}, "r"), std::nullopt);
  EXPECT_EQ(failure_window_text({"  \u2022 a: r", "  \u2022 b: s"}),
            "The following combinations could not be computed:\n\n  \u2022 a: r\n  \u2022 b: s");
  EXPECT_EQ(batch_error_text("T-Test", "At least one Statvar object is required."),
            "An unexpected error occurred while running 'T-Test':\nAt least one Statvar object is required.\n\n"
            "Please check the log file for details.");
}

// The names of an analysis' slots as it was built (v1 and v2 are set only by a run).
std::vector<std::string> variable_test_slot_names(const StatAnalysis& s) {
  std::vector<std::string> out;
  for (const auto& n : variable_test_names_of(Combination(s.statvars.begin(), s.statvars.end()))) out.push_back(n);
  return out;
}

// A fake analysis: fails for any combination holding a variable named "bad".
std::optional<bool> fake(StatAnalysis& s, std::string_view, double width, double ratio, std::optional<std::int64_t> m,
                         StatvarPtr subject) {
  // As the engine does, the result keeps the subject it was run with.
  s.subject = subject;
  // Compares whole slot names, so "bad" is recognised only as a single variable; inside a bundle
  // the name would read "[bad]" and not match.
  for (const auto& n : variable_test_slot_names(s))
    if (n == "bad") {
      // This text becomes the reason in the batch's failure line.
      s.result_text = "not enough values";
      return false;
    }
  s.success = true;
  // The arguments are written into the result so that the test can see what the batch handed over.
  // The width is cut to a whole number only for this text.
  s.result_text = "w=" + std::to_string(static_cast<int>(width)) + " r=" + std::to_string(ratio) +
                  " m=" + (m ? std::to_string(*m) : "none") + " s=" + (subject ? subject->name : "none");
  return true;
}

TEST(VariableTestBatch, RunDeliversInOrderAndListsFailures) {
  const auto a = variable_test_var("a", "continuous"), bad = variable_test_var("bad", "continuous"),
             g = variable_test_var("g", "binary"), h = variable_test_var("h", "binary"),
             subj = variable_test_var("id", "categorical");
  // Bonferroni is on without an explicit number. The 2 x 2 combinations contain no self-pair, so
  // each analysis must receive m=4.
  const BatchRequest req{"T-Test", {{a, bad}, {g, h}}, subj, true, std::nullopt};
  const BatchPlan plan = plan_batch(req);
  const BatchJob job = detach_batch(plan, req.subject);
  // The worker reads copies, never the shared variables.
  const VarList& copies = job.variables.copies();
  // Four listed variables and the subject make five copies; the copies and the shared variables
  // are parallel lists, matched by index.
  ASSERT_EQ(copies.size(), 5u);
  for (std::size_t i = 0; i < copies.size(); ++i) EXPECT_NE(copies[i], job.variables.shared()[i]);

  std::vector<std::shared_ptr<StatAnalysis>> got;
  std::vector<std::string> events;  // each step comes before its analysis, each result at once
  const BatchOutcome out = run_batch(
      job, req.test, 858.9,
      [&](std::shared_ptr<StatAnalysis> r) {
        events.push_back("result " + variable_test_slot_names(*r)[1]);
        got.push_back(std::move(r));
      },
      [&] { events.push_back("step"); }, fake);
  // The last two steps belong to the combinations with "bad": they advance the progress but
  // deliver no result, and show up only in the failure lines.
  EXPECT_EQ(events, (std::vector<std::string>{"step", "result g", "step", "result h", "step", "step"}));
  EXPECT_FALSE(out.error);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(variable_test_slot_names(*got[0]), (std::vector<std::string>{"a", "g"}));
  EXPECT_EQ(variable_test_slot_names(*got[1]), (std::vector<std::string>{"a", "h"}));
  EXPECT_EQ(got[0]->result_text, "w=858 r=0.600000 m=4 s=id");
  EXPECT_EQ(out.failures, (std::vector<std::string>{"  \u2022 bad \u00d7 g: not enough values",
                                                    "  \u2022 bad \u00d7 h: not enough values"}));
  // Attached, a result refers to the shared variables again.
  attach_result(job, got[0]);
  // Compares pointers, not names: the copy is also called "a", so a name check would pass even
  // without attaching.
  EXPECT_EQ(std::get<StatvarPtr>(got[0]->statvars[0]), a);
  EXPECT_EQ(got[0]->subject, subj);
}

TEST(VariableTestBatch, SelfPairsRunNothingAndTheEmptyCombinationIsAnError) {
  const auto k = variable_test_var("k", "categorical");
  int steps = 0, delivered = 0;
  const auto count = [&] { ++steps; };
  const auto take = [&](std::shared_ptr<StatAnalysis>) { ++delivered; };
  {
    const BatchPlan plan = plan_batch({"Chi-Squared Test", {{k}, {k}}, nullptr, false, std::nullopt});
    const BatchOutcome out = run_batch(detach_batch(plan, nullptr), "Chi-Squared Test", 800, take, count, fake);
    // The self-pair is skipped but its step is still counted, and it is neither a failure nor an
    // error.
    EXPECT_EQ(steps, 1);
    EXPECT_EQ(out.analysed, 0);
    EXPECT_TRUE(out.failures.empty());
    EXPECT_FALSE(out.error);
  }
  // Only the step count starts afresh; the delivered count runs on, so the check at the end covers
  // both batches.
  steps = 0;
  {
    const BatchPlan plan = plan_batch({"T-Test", {{}, {}}, nullptr, false, std::nullopt});
    const BatchOutcome out = run_batch(detach_batch(plan, nullptr), "T-Test", 800, take, count);
    EXPECT_EQ(steps, 1);  // the bar still reaches its maximum
    ASSERT_TRUE(out.error);
    EXPECT_EQ(*out.error, "At least one Statvar object is required.");
  }
  EXPECT_EQ(delivered, 0);
}

TEST(VariableTestBatch, AnErrorEndsTheBatchButCountsEveryStep) {
  const VarList four{variable_test_var("a", "continuous"), variable_test_var("b", "continuous"),
                     variable_test_var("c", "continuous"), variable_test_var("d", "continuous")};
  const RoleList list(four.begin(), four.end());
  int steps = 0, calls = 0;
  std::vector<std::string> delivered;
  const BatchOutcome out = run_batch(
      detach_batch(plan_batch({"T", {list}, nullptr, false, std::nullopt}), nullptr), "T", 800,
      [&](std::shared_ptr<StatAnalysis> r) { delivered.push_back(variable_test_slot_names(*r)[0]); }, [&] { ++steps; },
      [&](StatAnalysis& s, std::string_view, double, double, std::optional<std::int64_t>, StatvarPtr) {
        // The third call throws: a and b are already delivered and stay so, c gives the error, and
        // d is not delivered. The steps still reach 4, so a progress bar would fill up even after
        // an error.
        if (++calls == 3) throw std::runtime_error("disk on fire");
        s.success = true;
        return std::optional<bool>(true);
      });
  EXPECT_EQ(delivered, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(steps, 4);
  ASSERT_TRUE(out.error);
  EXPECT_EQ(*out.error, "disk on fire");
}

}  // namespace
}  // namespace tvx::gui
