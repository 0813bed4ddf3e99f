#include "stats/detail/value_order.h"

#include <cmath>
#include <string>

namespace tvx::stats::detail {
namespace {

// Ints, floats and booleans form one numeric class, so 1 and 1.0 are the same category in a
// column of mixed cells, as a data frame treats them.
int rank_of(const Value& v) {
  switch (v.index()) {
    case 0: return 0;  // missing
    case 1:
    case 2:
    case 3: return 1;   // int, float, bool
    case 4: return 2;   // text
    case 5: return 3;   // date
    default: return 4;  // date-time
  }
}

template <class T>
int cmp(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

int compare_values(const Value& a, const Value& b) {
  const int ra = rank_of(a), rb = rank_of(b);
  if (ra != rb) return cmp(ra, rb);
  switch (ra) {
    case 0: return 0;
    case 1: {
      // Exact int comparison when both are ints (no rounding beyond 2^53).
      if (a.index() == 1 && b.index() == 1) return cmp(std::get<1>(a), std::get<1>(b));
      auto num = [](const Value& v) {
        if (v.index() == 1) return static_cast<double>(std::get<1>(v));
        if (v.index() == 2) return std::get<2>(v);
        return std::get<3>(v) ? 1.0 : 0.0;
      };
      const double x = num(a), y = num(b);
      const bool nx = std::isnan(x), ny = std::isnan(y);
      if (nx || ny) return cmp(nx, ny);
      return cmp(x, y);
    }
    case 2: return cmp(std::get<4>(a), std::get<4>(b));
    case 3: return cmp(std::get<5>(a).days, std::get<5>(b).days);
    default: return cmp(std::get<6>(a).micros, std::get<6>(b).micros);
  }
}

}  // namespace tvx::stats::detail
