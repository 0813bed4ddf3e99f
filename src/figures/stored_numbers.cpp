/*
 * Reads JSON values as doubles one element at a time, so a list keeps its length and positions
 * even where an element is unreadable.
 */
#include "figures/stored_numbers.h"

#include <cmath>
#include <string>

namespace tvx::PLotDesigner::stored {

double number(const nlohmann::json& v) {
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) {
    const std::string s = v.get<std::string>();
    if (s == "inf") return INFINITY;
    if (s == "-inf") return -INFINITY;
  }
  // The text "nan" ends here too, as do null, booleans and other texts.
  return NAN;
}

std::vector<double> numbers(const nlohmann::json& v) {
  std::vector<double> out;
  if (!v.is_array()) return out;
  out.reserve(v.size());
  for (const auto& x : v) out.push_back(number(x));
  return out;
}

}  // namespace tvx::PLotDesigner::stored
