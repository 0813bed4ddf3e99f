#pragma once
// The number forms the analyses' texts use ("0.05", "1.234"), and the significance level they
// test at.
#include <string>

#include "core/number_format.h"

namespace tvx {

inline constexpr double ALPHA = 0.05;

inline std::string fmt(double x, const char* spec) { return format_number(x, spec); }
inline std::string f2(double x) { return format_number(x, ".2f"); }
inline std::string f3(double x) { return format_number(x, ".3f"); }
inline std::string f4(double x) { return format_number(x, ".4f"); }

}  // namespace tvx
