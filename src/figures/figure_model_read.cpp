/*
 * Turns JSON values into display text and supplies the string tests and the map-making write that
 * the model's edits rely on. The string helpers work on bytes and return copies.
 */
#include "figures/figure_model_read.h"

#include <cctype>

#include "core/number_format.h"

namespace tvx::ped {

namespace read {

std::string text(const J* v) {
  if (!v || v->is_null()) return {};
  if (v->is_string()) return v->get<std::string>();
  // Python's spelling, where JSON would give "true" and "false".
  if (v->is_boolean()) return v->get<bool>() ? "True" : "False";
  if (v->is_number_integer() || v->is_number_unsigned()) return v->dump();
  if (v->is_number_float()) return python_repr(v->get<double>());
  return v->dump();
}

std::string trim(std::string_view s) {
  const auto sp = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && sp(s.front())) s.remove_prefix(1);
  while (!s.empty() && sp(s.back())) s.remove_suffix(1);
  return std::string(s);
}

std::string lower(std::string_view s) {
  std::string out(s);
  // tolower needs a value in the unsigned char range; a plain negative char would be undefined
  // behaviour.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// substr stops at the end of a short text, which then simply compares unequal.
bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool ends_with(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}
bool contains(std::string_view s, std::string_view p) { return s.find(p) != std::string_view::npos; }

J& ensure_map(J& parent, const std::string& key) {
  // A parent of another type is replaced as well, losing its old value.
  if (!parent.is_object()) parent = J::object();
  J& v = parent[key];
  if (!v.is_object()) v = J::object();
  return v;
}

}  // namespace read

}  // namespace tvx::ped
