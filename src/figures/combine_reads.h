#pragma once
// Reads of the combiner's inputs that never create a key and never throw: a member of the wrong
// type counts as absent.

#include "figures/figure.h"

namespace tvx::pcomb {

// A number option cut to a whole number; the default when it is not a number.
inline int option_int(const FigureJson& opts, const char* key, int fallback) {
  const auto it = opts.find(key);
  if (it == opts.end() || !it->is_number()) return fallback;
  return static_cast<int>(it->get<double>());
}

inline const FigureJson& traces_of(const FigureJson& figure) {
  static const FigureJson empty = FigureJson::array();
  const auto it = figure.find("data");
  return it != figure.end() && it->is_array() ? *it : empty;
}

inline const FigureJson& layout_of(const FigureJson& figure) {
  static const FigureJson empty = FigureJson::object();
  const auto it = figure.find("layout");
  return it != figure.end() && it->is_object() ? *it : empty;
}

}  // namespace tvx::pcomb
