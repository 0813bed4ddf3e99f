#pragma once
// Reference values computed by R (tools/r-reference/kernel.R) and small comparison helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "../test_data.h"

namespace tvx::stats::testing {

inline const nlohmann::json& kernel_reference() { return test_data::reference("kernel_reference.json"); }

// A number from the JSON: R writes Inf as the text "inf" (our script) and NA as null.
inline double num(const nlohmann::json& v) {
  if (v.is_null()) return std::numeric_limits<double>::quiet_NaN();
  if (v.is_string()) {
    const std::string s = v.get<std::string>();
    if (s == "inf" || s == "Inf") return std::numeric_limits<double>::infinity();
    if (s == "-inf" || s == "-Inf") return -std::numeric_limits<double>::infinity();
    return std::stod(s);
  }
  return v.get<double>();
}

inline std::vector<double> nums(const nlohmann::json& v) {
  std::vector<double> out;
  if (v.is_array()) {
    for (const auto& x : v) out.push_back(num(x));
  } else {
    out.push_back(num(v));  // R unboxes a vector of length 1
  }
  return out;
}

// Relative error, or absolute error where the reference is below `floor` in size.
inline double rel_err(double got, double want, double floor = 1e-300) {
  if (std::isnan(want)) return std::isnan(got) ? 0.0 : std::numeric_limits<double>::infinity();
  if (std::isinf(want)) return got == want ? 0.0 : std::numeric_limits<double>::infinity();
  const double scale = std::max(std::fabs(want), floor);
  return std::fabs(got - want) / scale;
}

// Keeps the worst relative error of a family for the test log.
struct WorstError {
  explicit WorstError(std::string f = {}) : family(std::move(f)) {}
  std::string family;
  double worst = 0.0;
  std::string where;
  void add(double err, const std::string& at) {
    if (!(err <= worst)) {
      worst = err;
      where = at;
    }
  }
  ~WorstError() { std::printf("[worst relative error] %s: %.3g at %s\n", family.c_str(), worst, where.c_str()); }
};

}  // namespace tvx::stats::testing
