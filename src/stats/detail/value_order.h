#pragma once
// A total order and equality on cell values, for counting distinct values and choosing among
// equally frequent ones: numbers by value (ints and floats compare numerically; NaN last),
// texts by their bytes, dates by time; values of different kinds by kind.
#include "core/value.h"

namespace tvx::stats::detail {

// -1, 0 or 1.
int compare_values(const Value& a, const Value& b);

struct ValueLess {
  bool operator()(const Value& a, const Value& b) const { return compare_values(a, b) < 0; }
};

}  // namespace tvx::stats::detail
