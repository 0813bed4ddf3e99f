#pragma once
// A result's post-hoc state as the driver prints it.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "analysis/stat_analysis.h"

namespace tvx::cli {

// {applied, current, control, heading, description, available, assessment {key: [status,
// reason]}, control_choices}.
nlohmann::json posthoc_json(const StatAnalysis& a, bool applied);
// The pairwise cells by table label (a map's tables) and "Group1 - Group2": {diff, median_diff,
// se, lower, upper, raw_p, p}, at full precision; nested here rather than by dotted keys, since
// group texts such as "0.5" hold dots.
nlohmann::json pairwise_numbers_json(const StatAnalysis& a);
// Refuses (UsageError) a procedure that the result's test does not offer, naming those it does:
// the window lists only those, and another one would run on a design it does not fit.
void require_offered_posthoc(const StatAnalysis& a, const std::string& key);
// Refuses (UsageError) a control group of a many-to-one procedure that the result's data do not
// hold, naming the groups they do: the table would otherwise compare against another group.
void require_known_control(const StatAnalysis& a, const std::string& key, const std::optional<std::string>& control);

}  // namespace tvx::cli
