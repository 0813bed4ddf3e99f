#include "stats/p_adjust.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace tvx::stats {

std::optional<PAdjustMethod> p_adjust_method(std::string_view key) {
  if (key == "bonferroni") return PAdjustMethod::Bonferroni;
  if (key == "holm") return PAdjustMethod::Holm;
  if (key == "sidak") return PAdjustMethod::Sidak;
  if (key == "fdr_bh") return PAdjustMethod::FdrBh;
  return std::nullopt;
}

std::vector<double> p_adjust(std::span<const double> p, PAdjustMethod method,
                             std::optional<std::size_t> family_size) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> out(p.size(), nan);
  std::vector<std::size_t> defined;
  for (std::size_t i = 0; i < p.size(); ++i)
    if (p[i] >= 0.0 && p[i] <= 1.0) defined.push_back(i);
  if (defined.empty()) return out;
  const double m = static_cast<double>(std::max(defined.size(), family_size.value_or(0)));

  switch (method) {
    case PAdjustMethod::Bonferroni:
      for (std::size_t i : defined) out[i] = std::min(1.0, m * p[i]);
      break;
    case PAdjustMethod::Sidak:
      // 1 - (1 - p)^m through log1p/expm1: the plain power loses every digit for small p.
      for (std::size_t i : defined) out[i] = std::min(1.0, -std::expm1(m * std::log1p(-p[i])));
      break;
    case PAdjustMethod::Holm: {
      // Ascending p; equal p keep their input order, as R's order() does.
      std::stable_sort(defined.begin(), defined.end(),
                       [&](std::size_t a, std::size_t b) { return p[a] < p[b]; });
      double running = 0.0;
      for (std::size_t r = 0; r < defined.size(); ++r) {
        running = std::max(running, (m - static_cast<double>(r)) * p[defined[r]]);
        out[defined[r]] = std::min(1.0, running);
      }
      break;
    }
    case PAdjustMethod::FdrBh: {
      // Descending p; the running minimum from the largest gives tied p the value of the last of them.
      std::stable_sort(defined.begin(), defined.end(),
                       [&](std::size_t a, std::size_t b) { return p[a] > p[b]; });
      double running = 1.0;
      const std::size_t n = defined.size();
      for (std::size_t r = 0; r < n; ++r) {
        const double rank = static_cast<double>(n - r);  // 1-based rank among the ascending p
        running = std::min(running, m / rank * p[defined[r]]);
        out[defined[r]] = running;
      }
      break;
    }
  }
  return out;
}

}  // namespace tvx::stats
