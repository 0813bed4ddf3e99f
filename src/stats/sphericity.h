#pragma once
// Sphericity of a repeated-measures design: Mauchly's test and the Greenhouse-Geisser and
// Huynh-Feldt corrections of the condition's F test, as the univariate summary of car's
// Anova(lm(Y ~ 1), idata, idesign = ~cond) gives them. With two conditions sphericity holds by
// construction and there is nothing to test.
#include <vector>

#include "core/nan.h"
#include "stats/k_group_tests.h"

namespace tvx::stats {

// The F test with its degrees of freedom multiplied by epsilon.
struct SphericityCorrection {
  double epsilon = NaN;
  double df_num = NaN, df_den = NaN;
  double p = NaN;
};

struct Sphericity {
  enum class Check {
    not_needed,  // fewer than three conditions
    // Not testable, for the reason named: the error covariance of the condition contrasts is
    // singular.
    subjects_alike,    // every subject changes alike between the conditions: no error at all (the
                       // error sum of squares of `anova` is 0)
    too_few_subjects,  // fewer subjects than conditions
    dependent,         // the changes between some conditions follow exactly from the others
    tested,
  };
  Check check = Check::not_needed;
  double mauchly_w = NaN, mauchly_p = NaN;
  SphericityCorrection greenhouse_geisser;
  // Its epsilon and degrees of freedom are capped at 1 (no correction beyond the uncorrected test);
  // `huynh_feldt_estimate` keeps the estimate before the cap.
  SphericityCorrection huynh_feldt;
  double huynh_feldt_estimate = NaN;

  bool tested() const { return check == Check::tested; }
  bool needed() const { return check != Check::not_needed; }
  // Mauchly's test rejects sphericity at `alpha`: the Greenhouse-Geisser corrected test stands.
  bool rejected(double alpha) const { return tested() && mauchly_p < alpha; }
};

// `table` holds one row per subject and one column per condition, complete; `anova` is
// repeated_measures_anova of the same table, whose F the corrections test on fewer degrees of
// freedom.
Sphericity sphericity(const std::vector<std::vector<double>>& table, const RepeatedAnova& anova);

}  // namespace tvx::stats
