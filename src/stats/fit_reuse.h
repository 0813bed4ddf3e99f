#pragma once
// A model fitted twice to the same data within one piece of work is fitted once. A result and its
// figure each build the design of their model from the same columns; at a million rows a
// logistic fit takes seconds and a design gigabytes, so the second fit gives the first one's
// answer again.
//
// Inside a FitReuseScope (per thread), least_squares, logistic_regression and the binary
// separation check (glm_separation.h, two linear programs or more per logistic result) keep
// their last answers with a fingerprint of what they were given: every value of the design, its labels, the
// response and the settings, hashed in two independent 64-bit lanes. A call whose fingerprint
// matches gets the kept answer, which is the answer the fit would give, since the fits are
// deterministic. Outside a scope nothing is kept. The outermost scope drops what it kept.
//
// What a scope keeps can be taken out (`kept_fits`) and handed to a later scope, on any thread:
// a result that draws its figure again long after its run gives the figure the fit of the run
// instead of fitting a million rows once more.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "stats/least_squares.h"

namespace tvx::stats {

// The answers a scope kept, frozen.
struct KeptFits;

class FitReuseScope {
 public:
  FitReuseScope();
  // A scope that starts with the given answers (none: an empty scope).
  explicit FitReuseScope(const std::shared_ptr<const KeptFits>& seed);
  ~FitReuseScope();
  FitReuseScope(const FitReuseScope&) = delete;
  FitReuseScope& operator=(const FitReuseScope&) = delete;
};

// The answers the current scope keeps now; none outside a scope or when it keeps none.
std::shared_ptr<const KeptFits> kept_fits();

namespace detail {

// What `kind` tells apart in a fingerprint.
enum FitKind : int { kLinearFit = 0, kLogitFit = 1, kSeparationFit = 2 };

struct FitKey {
  std::uint64_t lane_a = 0, lane_b = 0;
  std::size_t rows = 0, columns = 0;
  bool operator==(const FitKey&) const = default;
};

// The fingerprint of a fit's inputs; none outside a scope. `settings` are the fit's own numbers
// (tolerance, iteration limit), `kind` tells the fits apart.
std::optional<FitKey> fit_key(int kind, const Design& d, std::span<const double> y, std::span<const double> settings);

// The answers kept in the current scope (none outside one), by fit.
template <class Fit>
const Fit* kept_fit(const FitKey& key);
template <class Fit>
void keep_fit(const FitKey& key, const Fit& fit);
// How many answers of that fit the current scope keeps (tests: two uses of one model keep one).
template <class Fit>
std::size_t kept_count();

}  // namespace detail
}  // namespace tvx::stats
