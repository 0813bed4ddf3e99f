#pragma once
// Reads over figure documents that never create a key and never throw: a value of another type
// than asked for counts as absent. For the figure model, its presets and the editor's tab rules.
#include <optional>
#include <string>
#include <string_view>

#include "figures/figure.h"

namespace tvx::ped::read {

using J = FigureJson;

inline const J* get(const J* o, std::string_view key) {
  if (!o || !o->is_object()) return nullptr;
  const auto it = o->find(std::string(key));
  return it == o->end() ? nullptr : &*it;
}
inline const J* get(const J& o, std::string_view key) { return get(&o, key); }
inline const J* get(const J& o, std::string_view a, std::string_view b) { return get(get(&o, a), b); }
inline const J* get(const J& o, std::string_view a, std::string_view b, std::string_view c) {
  return get(get(get(&o, a), b), c);
}

// Present and not null.
inline bool present(const J* v) { return v && !v->is_null(); }
// A text value, empty for anything else.
inline std::string str(const J* v) { return v && v->is_string() ? v->get<std::string>() : std::string(); }
inline bool is_str(const J* v) { return v && v->is_string(); }
// A number (booleans are not numbers).
inline std::optional<double> num(const J* v) {
  if (!v || !v->is_number()) return std::nullopt;
  return v->get<double>();
}
inline bool is_true(const J* v) { return v && v->is_boolean() && v->get<bool>(); }
inline bool is_false(const J* v) { return v && v->is_boolean() && !v->get<bool>(); }
inline bool is_map(const J* v) { return v && v->is_object(); }
inline bool is_list(const J* v) { return v && v->is_array(); }

// The value as text, as Python's str() shows it; empty when absent or null.
std::string text(const J* v);

std::string trim(std::string_view s);
std::string lower(std::string_view s);
bool starts_with(std::string_view s, std::string_view p);
bool ends_with(std::string_view s, std::string_view p);
bool contains(std::string_view s, std::string_view p);

// Writes: the map under `key`, made (or replacing a value of another type) when needed.
J& ensure_map(J& parent, const std::string& key);

}  // namespace tvx::ped::read
