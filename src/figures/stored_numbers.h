#pragma once
// The numbers of a stored result document (the plot data a result keeps for its figures). NaN and
// the infinities are kept as the texts the project files and the driver write them as: "nan",
// "inf", "-inf".
#include <nlohmann/json.hpp>
#include <vector>

namespace tvx::PLotDesigner::stored {

// A number, the infinities from their texts; anything else is NaN.
double number(const nlohmann::json& v);

// The numbers of a list, each read as number(); empty when v is not a list.
std::vector<double> numbers(const nlohmann::json& v);

}  // namespace tvx::PLotDesigner::stored
