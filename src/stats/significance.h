#pragma once
// The verdict of a test with one p-value, and the printed form of p-values.
#include <optional>
#include <string>

#include "core/value.h"

namespace tvx::stats {

// Significant (1) or not (0), with the p-value it was decided from. Acts as the integer 0/1
// wherever a number or truth value is expected.
class Significance {
 public:
  // p and raw_p may be a number, a numeric text ("0.01") or missing; anything that is not a
  // number in [0, 1] is stored as "none". Without an explicit verdict the test is significant
  // when p is present and p < alpha (strictly). raw_p defaults to p.
  explicit Significance(const Value& p, double alpha = 0.05, std::optional<bool> verdict = {},
                        const Value& raw_p = Missing{});
  explicit Significance(const char* p, double alpha = 0.05, std::optional<bool> verdict = {},
                        const Value& raw_p = Missing{})
      : Significance(Value(std::string(p)), alpha, verdict, raw_p) {}

  int value() const { return value_; }
  operator int() const { return value_; }  // NOLINT: the verdict is used as 0/1 by design

  const std::optional<double>& p() const { return p_; }
  double alpha() const { return alpha_; }
  const std::optional<double>& raw_p() const { return raw_p_; }
  // raw_p and p both present and different: the test applied a correction of its own.
  bool was_corrected() const;

  // The persisted form: p, alpha, verdict, raw_p, in this order.
  struct Persisted {
    std::optional<double> p;
    double alpha = 0.05;
    bool verdict = false;
    std::optional<double> raw_p;
  };
  Persisted persisted() const { return {p_, alpha_, value_ == 1, raw_p_}; }
  static Significance from_persisted(const Persisted& s);

  // "Significance(p=0.03, alpha=0.05, verdict=True, raw_p=0.03)"; none prints as None.
  std::string to_string() const;

 private:
  std::optional<double> p_;
  double alpha_ = 0.05;
  std::optional<double> raw_p_;
  int value_ = 0;
};

// Turns a p-value argument into a number in [0, 1], or none.
std::optional<double> clean_p_value(const Value& p);

// "p < 0.001" below 0.001, otherwise "p = " with three decimals; "p cannot be computed" for NaN
// (the English texts; the translated ones say it in the interface language).
std::string p_value_text(double p);

}  // namespace tvx::stats
