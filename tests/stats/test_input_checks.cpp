// The statistical functions' broken contracts: one error type (caught as std::invalid_argument
// as well, by the callers that catch that), whose message names the function, the argument and
// the bad value; the sentences a user reads come through unchanged.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "stats/agreement.h"
#include "stats/detail/checks.h"
#include "stats/errors.h"
#include "stats/glm_fit.h"
#include "stats/kaplan_meier.h"
#include "stats/least_squares.h"
#include "stats/ml_folds.h"
#include "stats/roc.h"
#include "stats/theil_sen.h"
#include "stats/tukey_hsd.h"

namespace tvx::stats {
namespace {

// Four rows and three coefficients (intercept, x and z): the messages expected below quote both
// counts, so changing the data here changes those sentences.
Design two_predictors() { return build_design({{"x", {1, 2, 3, 4}, {}}, {"z", {2, 1, 4, 3}, {}}}, main_effects(2)); }

TEST(InputChecks, EachCheckNamesTheFunctionTheArgumentAndTheValue) {
  // Each call is stored unrun, because the loop below runs it twice: once to read the message,
  // once to check the base type.
  struct Case {
    const char* name;
    std::function<void()> call;
    std::string message;
  };
  // The lengths differ so that pairing them breaks a length rule; the lambdas hold these by
  // reference, so they must outlive the cases.
  const std::vector<double> three{1, 2, 3}, two{1, 0};
  const std::vector<std::size_t> groups{0, 1, 5};
  const Case cases[] = {
      {"lengths", [&] { kaplan_meier(three, two); }, "kaplan_meier: event has 2 values, time 3"},
      {"a second length",
       [&] {
         // Times and events agree at three values here, leaving the two-value group as the only
         // mismatch.
         log_rank(three, three, std::vector<std::size_t>{0, 1}, 2);
       },
       "log_rank: group has 2 values, time 3"},
      {"a code", [&] { log_rank_sorted(three, three, groups, 2); },
       "log_rank_sorted: group holds code 5, outside 0 .. 1"},
      {"a response", [&] { least_squares(two_predictors(), three); }, "least_squares: y has 3 values, the design 4"},
      {"a predictor",
       [] {
         build_design({{"x", {1, 2, 3, 4}, {}}, {"w", {1, 2}, {}}}, main_effects(2));
       },
       "build_design: predictor 'w' has 2 values, the first predictor 4"},
      {"a contrast",
       [] {
         // The inner fit is valid, with four responses for four rows, so the error comes from the
         // one-value contrast against three coefficients.
         contrast(least_squares(two_predictors(), std::vector<double>{1, 3, 2, 5}), std::vector<double>{1.0});
       },
       "contrast: c has 1 values, the coefficients 3"},
      {"a coding",
       [] {
         logistic_regression(two_predictors(), std::vector<double>{0, 1, 2, 0});
       },
       "logistic_regression: y must be coded 0 and 1, holds 2.000000"},
      {"a count",
       [] {
         // Every code is 0, which is below even a single category, so only the count itself breaks
         // the contract.
         multinomial_regression(two_predictors(), std::vector<std::size_t>{0, 0, 0, 0}, 1);
       },
       "multinomial_regression: categories must be at least 2, got 1"},
      {"a table",
       [] {
         cohen_kappa({{1, 2}});
       },
       "cohen_kappa: table must be square, has 1 rows and a row of 2"},
      {"folds", [] { ml::kfold_split(3, 5, 42); }, "kfold_split: cannot split 3 rows into 5 folds"},
      {"samples", [&] { theil_sen(three, two); }, "theil_sen: y has 2 values, x 3"},
      {"scores", [&] { roc_curve(two, three); }, "roc_curve: score has 3 values, truth 2"},
      // Sentences for the user stay as they are.
      {"a user's sentence",
       [] {
         tukey_hsd({{1.0, 2.0}}, 0.95);
       },
       "Tukey's HSD needs at least two groups."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // EXPECT_THROW alone would not compare the text, hence the explicit catch; an exception of
    // another type is not caught here and fails the test.
    try {
      c.call();
      // Records the failure without leaving the loop, so the remaining cases still run.
      ADD_FAILURE() << "no error";
    } catch (const StatsInputError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    EXPECT_THROW(c.call(), std::invalid_argument);
  }
}

TEST(InputChecks, AKeptContractRaisesNothing) {
  EXPECT_NO_THROW(detail::require_same_length("f", "a", 3, "b", 3));
  EXPECT_NO_THROW(detail::require_at_least("f", "n", 2, 2));
  // Both this and the line above sit on the limit: 2 meets a minimum of 2, and 1 is the highest
  // code below 2.
  EXPECT_NO_THROW(detail::require_code_below("f", "group", 1, 2));
  try {
    // With a count of 0 even code 0 is outside, and there is no highest code to print, so the
    // message ends in (none).
    detail::require_code_below("f", "group", 0, 0);
    ADD_FAILURE() << "a code among no codes was accepted";
  } catch (const StatsInputError& e) {
    EXPECT_STREQ(e.what(), "f: group holds code 0, outside 0 .. (none)");
  }
}

}  // namespace
}  // namespace tvx::stats
