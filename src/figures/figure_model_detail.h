/*
 * Small inline readers that classify a trace by type, mode, fill and hidden labels, and turn loose
 * JSON values into numbers. None of them changes the trace, and missing or mistyped values fall
 * back to a default.
 */
#pragma once
// What the figure model's files share of reading traces: the role names' prefixes, trace types,
// modes, fills and the editor's hidden labels.
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "figures/editor_colors.h"
#include "figures/figure_model_read.h"

namespace tvx::ped::model_detail {

using namespace read;

// Pairs in a vector keep the roles in the order written, which a map would not. The table is built
// on the first call and shared afterwards.
inline const std::vector<std::pair<std::string, std::vector<std::string>>>& role_prefixes() {
  static const std::vector<std::pair<std::string, std::vector<std::string>>> t = {
      {"band", {"95% ci", "ci:", "confidence", "band"}},
      {"censor", {"censored", "censor"}},
      {"trend", {"trend", "regression", "fit", "fitted", "loess", "ols"}},
      {"reference", {"reference", "chance", "diagonal", "null", "baseline", "y = x", "identity"}},
      {"points", {"data points", "points", "observed", "observations", "raw"}},
  };
  return t;
}

inline bool is_scatter(std::string_view t) { return t == "scatter" || t == "scattergl"; }
inline bool is_box_like(std::string_view t) { return t == "box" || t == "violin"; }

inline double fill_alpha(const J& trace) {
  const J* fc = get(trace, "fillcolor");
  // Without a fill colour the fill counts as opaque.
  return fc ? parse_color(*fc).alpha : 1.0;
}
inline std::string mode_of(const J& trace, std::string_view fallback) {
  const J* m = get(trace, "mode");
  return m && m->is_string() ? m->get<std::string>() : std::string(fallback);
}
// Compares whole parts between plus signs: "markers+text" has "text" but not "mark".
inline bool has_flag(std::string_view mode, std::string_view flag) {
  std::size_t start = 0;
  while (start <= mode.size()) {
    const auto plus = mode.find('+', start);
    const auto part = mode.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start);
    if (part == flag) return true;
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  return false;
}

inline bool labels_hidden(const J& trace) {
  const J* h = get(get(get(&trace, "meta"), "_ped"), "labels_hidden");
  // Any value other than null or false counts as hidden.
  return present(h) && !is_false(h);
}

inline std::optional<double> as_real(const J& v) {
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) {
    const std::string s = trim(v.get<std::string>());
    if (s.empty()) return std::nullopt;
    try {
      std::size_t used = 0;
      const double d = std::stod(s, &used);
      // The whole text must be used up: " 3.5 " gives 3.5, but "3.5kg" gives nothing. Numbers too
      // large for a double throw in stod and also end as no value.
      if (used == s.size()) return d;
    } catch (const std::exception&) {
    }
  }
  return std::nullopt;
}

}  // namespace tvx::ped::model_detail
