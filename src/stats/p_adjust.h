#pragma once
// Adjustment of a family of p-values for multiple comparisons, with the semantics of R's
// p.adjust: undefined entries (NaN) are left out of the family size and stay NaN, adjusted
// values are capped at 1, and the result keeps the order of the input.
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace tvx::stats {

enum class PAdjustMethod {
  Bonferroni,  // min(1, m p)
  Holm,        // step-down Bonferroni: running maximum of (m - i + 1) p_(i), capped at 1
  Sidak,       // 1 - (1 - p)^m, single-step
  FdrBh,       // Benjamini-Hochberg step-up: running minimum from the top of m p_(i) / i, capped at 1
  None,        // the p-values as they are
  HolmSidak,   // step-down Sidak: running maximum of 1 - (1 - p_(i))^(m - i + 1)
  Hochberg,    // step-up: running minimum from the top of (m - i + 1) p_(i), capped at 1
  Hommel,      // Hommel's closed test of Simes tests, in O(m log m) (hommel_adjust below)
  FdrBy,       // Benjamini-Yekutieli: Benjamini-Hochberg with m replaced by m (1 + 1/2 + ... + 1/m)
};

// The method for a key ("none", "bonferroni", "holm", "sidak", "holm_sidak", "hochberg",
// "hommel", "fdr_bh", "fdr_by"), or none for an unknown key.
std::optional<PAdjustMethod> p_adjust_method(std::string_view key);

// The adjusted p-values. m is the number of defined entries unless `family_size` gives a
// larger family (R's n argument; a value below the number of defined entries is ignored).
// Entries outside [0, 1] are treated as undefined. Equal p-values get equal adjusted values.
// Sidak over a given family size is Tamhane's T2 correction of k(k - 1)/2 Welch tests.
std::vector<double> p_adjust(std::span<const double> p, PAdjustMethod method,
                             std::optional<std::size_t> family_size = {});

// Hommel's adjusted values of p-values sorted ascending (all defined), as R's p.adjust gives them:
// for hypothesis i the largest Simes p-value over the subsets that contain it. The largest one of
// each subset size is the set of i and the k - 1 largest other p-values; these maxima are found
// through the lower convex hull of the points (j, p_(j)) and a pair of heaps instead of R's
// O(m^2) sweep over k.
std::vector<double> hommel_adjust(std::span<const double> sorted);

}  // namespace tvx::stats
