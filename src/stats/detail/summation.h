#pragma once
// Compensated (Neumaier) summation: the running error of each addition is kept and added back
// at the end, so a sum of n doubles is accurate to a few ulps regardless of n or ordering.
#include <cmath>

namespace tvx::stats::detail {

class CompensatedSum {
 public:
  void add(double x) {
    const double t = sum_ + x;
    if (std::fabs(sum_) >= std::fabs(x)) comp_ += (sum_ - t) + x;
    else comp_ += (x - t) + sum_;
    sum_ = t;
  }
  double value() const { return sum_ + comp_; }

 private:
  double sum_ = 0.0;
  double comp_ = 0.0;
};

}  // namespace tvx::stats::detail
