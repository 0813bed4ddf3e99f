/*
 * Reduces loosely typed p-values to a number in [0, 1] or none, and decides a 0/1 verdict from
 * them. Both p-values of a Significance pass through clean_p_value, on construction and on
 * restoring, so the stored ones are in range or absent.
 */
#include "stats/significance.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "core/number_format.h"

namespace tvx::stats {
namespace {

std::optional<double> parse_number(const std::string& text) {
  // Python's float(): surrounding blanks allowed, the whole rest must be the number.
  std::size_t b = 0, e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  if (b == e) return std::nullopt;
  const std::string body = text.substr(b, e - b);
  char* end = nullptr;
  const double v = std::strtod(body.c_str(), &end);
  // Leftover characters reject the whole text, so "0.05x" gives none, not 0.05.
  if (end != body.c_str() + body.size()) return std::nullopt;
  return v;
}

std::string optional_repr(const std::optional<double>& v) { return v ? python_repr(*v) : std::string("None"); }

}  // namespace

std::optional<double> clean_p_value(const Value& p) {
  std::optional<double> v;
  // The case numbers are positions in the Value variant and must change with its order of
  // alternatives.
  switch (p.index()) {
    case 1: v = static_cast<double>(std::get<std::int64_t>(p)); break;
    case 2: v = std::get<double>(p); break;
    case 3: v = std::get<bool>(p) ? 1.0 : 0.0; break;
    case 4: v = parse_number(std::get<std::string>(p)); break;
    default: return std::nullopt;  // missing, dates
  }
  if (!v || std::isnan(*v) || *v < 0.0 || *v > 1.0) return std::nullopt;
  return v;
}

Significance::Significance(const Value& p, double alpha, std::optional<bool> verdict, const Value& raw_p)
    : p_(clean_p_value(p)), alpha_(alpha), raw_p_(clean_p_value(raw_p)) {
  // An explicit verdict wins even when p is absent. Without one, p = 0.05 at alpha 0.05 is not
  // significant.
  const bool significant = verdict ? *verdict : (p_.has_value() && *p_ < alpha_);
  value_ = significant ? 1 : 0;
  // An absent or unusable raw p falls back to p, so was_corrected then reports false.
  if (!raw_p_) raw_p_ = p_;
}

bool Significance::was_corrected() const { return p_ && raw_p_ && *p_ != *raw_p_; }

Significance Significance::from_persisted(const Persisted& s) {
  Value p, raw;  // missing unless stored
  if (s.p) p = *s.p;
  if (s.raw_p) raw = *s.raw_p;
  // Passing the stored verdict keeps it from being decided again from p and alpha.
  return Significance(p, s.alpha, s.verdict, raw);
}

std::string Significance::to_string() const {
  return "Significance(p=" + optional_repr(p_) + ", alpha=" + python_repr(alpha_) +
         ", verdict=" + (value_ ? "True" : "False") + ", raw_p=" + optional_repr(raw_p_) + ")";
}

std::string p_value_text(double p) {
  if (std::isnan(p)) return "p cannot be computed";
  // Tested before rounding, so 0.0004 does not print as 0.000.
  if (p < 0.001) return "p < 0.001";
  return "p = " + format_number(p, ".3f");
}

}  // namespace tvx::stats
