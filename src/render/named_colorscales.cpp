/*
 * Builds the scale table once, on first use, from the included entries. The span and the pointers
 * handed out refer to that one static table, so callers need not copy it.
 */
#include "render/named_colorscales.h"

#include <algorithm>
#include <cctype>

namespace tvx::render {

namespace {

const std::vector<NamedColorScale>& named_scale_table() {
  static const std::vector<NamedColorScale> t = {
#include "render/named_colorscales.inc"
  };
  return t;
}

bool scale_name_equal(std::string_view a, std::string_view b) {
  // Sizes are compared first because std::equal reads b as far as a reaches; tolower needs the
  // unsigned char cast for negative chars.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

std::span<const NamedColorScale> named_colorscales() { return named_scale_table(); }

const NamedColorScale* find_named_colorscale(std::string_view name) {
  for (const auto& s : named_scale_table())
    if (scale_name_equal(s.name, name)) return &s;
  return nullptr;
}

}  // namespace tvx::render
