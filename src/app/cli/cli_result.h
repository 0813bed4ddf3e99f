#pragma once
// A result as the driver prints it: the analysis's fields as JSON, tables with their labels, and
// the full-precision numbers behind the texts nested by their dotted keys.
#include <nlohmann/json.hpp>
#include <optional>

#include "analysis/stat_analysis.h"

namespace tvx::cli {

// A descriptive value: numbers, booleans, texts, dates as texts, category lists as arrays.
nlohmann::json descriptive_json(const DescriptiveValue& v);
nlohmann::json table_json(const Table& t);
nlohmann::json optional_number(const std::optional<double>& x);
// Dotted keys become nested objects: "groups.A.mean" -> {"groups": {"A": {"mean": ...}}}.
nlohmann::json numbers_json(const Numbers& numbers);
nlohmann::json analysis_json(const StatAnalysis& a);

}  // namespace tvx::cli
