/*
 * Turns a broken argument contract into a StatsInputError: each require_ check returns at once
 * when its condition holds, and otherwise builds a message that raise_input_error prefixes with
 * the function's name and throws.
 */
#include "stats/detail/checks.h"

namespace tvx::stats::detail {

void raise_input_error(std::string_view function, std::string_view message) {
  throw StatsInputError(std::string(function) + ": " + std::string(message));
}

void require_same_length(std::string_view function, std::string_view a, std::size_t a_size, std::string_view b,
                         std::size_t b_size) {
  if (a_size == b_size) return;
  // The second argument is reported against the first, so callers pass the reference length as a.
  raise_input_error(function, std::string(b) + " has " + std::to_string(b_size) + " values, " + std::string(a) + " " +
                                  std::to_string(a_size));
}

void require_at_least(std::string_view function, std::string_view argument, std::size_t value, std::size_t least) {
  if (value >= least) return;
  raise_input_error(function, std::string(argument) + " must be at least " + std::to_string(least) + ", got " +
                                  std::to_string(value));
}

void require_code_below(std::string_view function, std::string_view argument, std::size_t code, std::size_t bound) {
  if (code < bound) return;
  // With a bound of 0 every code fails, and bound - 1 would wrap round to the largest size_t,
  // hence "(none)"; a bound of 3 prints "0 .. 2".
  raise_input_error(function, std::string(argument) + " holds code " + std::to_string(code) + ", outside 0 .. " +
                                  (bound == 0 ? std::string("(none)") : std::to_string(bound - 1)));
}

}  // namespace tvx::stats::detail
