#pragma once
// The quiet NaN every module writes for "not computed": one name for it.
#include <limits>

namespace tvx {

inline constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace tvx
