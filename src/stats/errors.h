#pragma once
// The error a statistical function raises when its input does not fit the test (duplicate
// subjects, no observations at a level). Undefined results are not errors: they come back as
// NaN or a failed status.
#include <stdexcept>

namespace tvx::stats {

class StatsInputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace tvx::stats
