#pragma once
// The pairwise table of a finished omnibus test computed again with any registered procedure, from
// the raw columns of the run: one dispatcher per design family. Tables have the columns "Group1",
// "Group2", then those of "Mean Diff.", "Median Diff", "Std Err", "Lower CI", "Upper CI", "Raw P"
// that the procedure fills, and "P-Value", at full precision; a missing cell holds "-". Rows are
// sorted by the texts of Group1, then Group2. Every row, independent or paired, reads Group1 -
// Group2: a paired row's difference is the mean over subjects of Group1's value minus Group2's, as
// t.test(a, b, paired = TRUE) estimates it.
//
// None means no table: an unregistered key (logged), too few levels, conditions or subjects, or
// no row. Errors of a procedure propagate. Stateless; safe on any thread.
#include <optional>
#include <string>
#include <vector>

#include "analysis/analysis_outcome.h"
#include "core/column.h"
#include "core/table.h"

namespace tvx::posthoc {

inline constexpr double DEFAULT_ALPHA = 0.05;

// The complete cases of (group, value): the group as its one text form, the value as a number;
// rows with a missing group or a missing or non-numeric value dropped.
struct LongForm {
  std::vector<std::string> groups;
  std::vector<double> values;
};
LongForm clean_long(const Column& values, const Column& groups);

// The subject x condition table, conditions as texts, subjects ascending.
struct RepeatedWide {
  std::vector<std::string> conditions;
  std::vector<std::vector<double>> rows;  // rows[subject][condition]
};
// The order of the conditions, as the omnibus test orders them: the repeated-measures ANOVA keeps
// the columns' order (first appearance among the complete subjects' rows), the Friedman test
// orders the condition values ascending.
enum class ConditionOrder { Columns, Values };
// Paired as the omnibus repeated tests pair: by the subject column when there is one, else by the
// position of a row within its condition; only subjects seen in every condition. None when
// nothing is left or fewer than 2 conditions remain.
std::optional<RepeatedWide> build_repeated_wide(const Column& conditions, const Column& values, const Column* subjects,
                                                ConditionOrder order = ConditionOrder::Columns);

std::optional<Table> compute_independent(const std::string& key, const Column& values, const Column& groups,
                                         double alpha = DEFAULT_ALPHA,
                                         const std::optional<std::string>& control = std::nullopt);
// The same on a long form already cleaned.
std::optional<Table> compute_independent_long(const std::string& key, const LongForm& data,
                                              double alpha = DEFAULT_ALPHA,
                                              const std::optional<std::string>& control = std::nullopt);

std::optional<Table> compute_repeated(const std::string& key, const RepeatedWide& wide, double alpha = DEFAULT_ALPHA);

// How the main-effect tables of a two-factor design compare a factor's levels.
enum class MainEffects {
  AllRows,      // the procedure over all rows, one factor at a time
  FittedModel,  // "tukey" on the fitted model y ~ f1 * f2 (the two-way ANOVA); others all rows
};

// Main effects (f1, then f2), then simple effects ("{inner} within {outer} = {level}", f2 outer
// first); with `only` non-empty, just the tables of those labels.
std::optional<TableMap> compute_factorial(const std::string& key, const Column& values, const Column& f1,
                                          const std::string& f1_name, const Column& f2, const std::string& f2_name,
                                          double alpha = DEFAULT_ALPHA,
                                          const std::optional<std::string>& control = std::nullopt,
                                          const std::optional<std::vector<std::string>>& only = std::nullopt,
                                          MainEffects main_effects = MainEffects::AllRows);

// Contrasts of the covariate-adjusted means of every pair of groups (groups in byte order) on the
// refitted main-effects model dv ~ group + covariate.
std::optional<Table> compute_ancova_from_data(const std::string& key, const Column& dv, const Column& groups,
                                              const Column& covariate, double alpha = DEFAULT_ALPHA);

}  // namespace tvx::posthoc
