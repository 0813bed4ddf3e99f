#pragma once
// The one error a statistical function raises when its input does not fit: a broken contract
// of its arguments (lengths that differ, a code outside its range; the message names the
// function, the argument and the value, see detail/checks.h) or data the test cannot take
// (duplicate subjects, no observations at a level; the message is the sentence the user reads).
// It is a std::invalid_argument, so callers that catch that catch it. Undefined results are not
// errors: they come back as NaN or a failed status.
#include <stdexcept>

namespace tvx::stats {

class StatsInputError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

}  // namespace tvx::stats
