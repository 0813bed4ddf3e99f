#pragma once
// What the load checks of a result share: a refusal that names the field, a number of the
// result, whether two stored values are the same number, and the checks each file of them keeps
// for the entry points of project_checks.cpp.
#include <fmt/format.h>
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/project_checks.h"
#include "analysis/project_records.h"
#include "analysis/result_texts.h"
#include "analysis/stat_analysis.h"
#include "stats/distributions.h"

namespace tvx::load_checks {

[[noreturn]] inline void refuse(const std::string& where, const std::string& what) {
  throw ProjectFormatError(where + ": " + what);
}

// Two stored values are the same number: equal within a relative tolerance that allows for the
// rounding of a value worked out again, not for a change of any digit a user reads.
inline bool same_number(double a, double b, double rel) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  if (std::isinf(a) || std::isinf(b)) return a == b;
  return std::fabs(a - b) <= rel * std::max(std::fabs(a), std::fabs(b)) + 1e-300;
}

// Stored copies of one value, and a value worked out again from stored ones (same code, other
// order of operations at most).
inline constexpr double kSameValue = 1e-9;
inline constexpr double kWorkedOut = 1e-6;
// A p-value worked out again from its statistic: distribution tails may be reached by other
// routes than the test's own, so only a change a reader could see counts.
inline constexpr double kSameP = 1e-3;

inline std::optional<double> number(const StatAnalysis& a, const std::string& key) {
  const double* x = a.numbers.find(key);
  if (!x) return std::nullopt;
  return *x;
}

inline std::string short_number(double x) { return fmt::format("{:.6g}", x); }

inline void check_same(const std::string& where, double stored, double other, const std::string& other_name,
                       double rel) {
  if (!same_number(stored, other, rel))
    refuse(where, fmt::format("{} disagrees with {} {}", short_number(stored), other_name, short_number(other)));
}

enum class Tail { t_two_sided, z_two_sided, chi_squared, f };

inline double p_of(Tail tail, double stat, double df1, double df2) {
  switch (tail) {
    case Tail::t_two_sided: return std::min(1.0, 2.0 * stats::t_sf(std::fabs(stat), df1));
    case Tail::z_two_sided: return std::min(1.0, 2.0 * stats::norm_sf(std::fabs(stat)));
    case Tail::chi_squared: return stats::chisq_sf(stat, df1);
    case Tail::f: return stats::f_sf(stat, df1, df2);
  }
  return std::nan("");
}

// The last part of a dotted key ("logrank.p" -> "p").
inline std::string_view key_name(std::string_view key) {
  const std::size_t dot = key.rfind('.');
  return dot == std::string_view::npos ? key : key.substr(dot + 1);
}

// The copies of a group's row kept in the numbers under "groups.{label}.", by field.
inline constexpr std::pair<const char*, double GroupStat::*> kRowCopies[] = {{"mean", &GroupStat::mean},
                                                                             {"sd", &GroupStat::sd},
                                                                             {"se", &GroupStat::se},
                                                                             {"ci_lower", &GroupStat::lower},
                                                                             {"ci_upper", &GroupStat::upper}};

inline std::string row_copy_prefix(const GroupStat& row) { return "groups." + numbers_key_part(row.group) + "."; }

// Each throws ProjectFormatError naming the field at the first thing that cannot be.
// The numbers against each other (project_checks_numbers.cpp).
void check_p_values(const StatAnalysis& a);
void check_anova_numbers(const StatAnalysis& a);
void check_number_names(const StatAnalysis& a);
void check_verdict(const StatAnalysis& a);
void check_groups(const StatAnalysis& a);
// The result against what its test writes (project_checks_family.cpp).
void check_fields_of_test(const StatAnalysis& a);
void check_posthoc(const StatAnalysis& a);
void check_texts_name_variables(const StatAnalysis& a);
void check_kind_of_test(const StatAnalysis& a);
void check_data_changed(const StatAnalysis& a);
// The result against the data of its variables (project_checks_groups.cpp): what the data give
// replaces what they do not, with a warning each.
void take_groups_from_data(StatAnalysis& a, ResultReadCache::Impl& cache, std::vector<std::string>& warnings);
void take_contingency_from_data(StatAnalysis& a, ResultReadCache::Impl& cache, std::vector<std::string>& warnings);
// A variable against its column (project_checks_descriptives.cpp).
bool names_column(const std::string& name, const std::string& header);
std::optional<std::string> descriptives_fault(const Statvar& v);

}  // namespace tvx::load_checks
