#include "workspace/data_summary_model.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "analysis/statvar.h"
#include "core/utf8.h"

namespace tvx::gui::datasum {

PagePositions page_at(std::size_t first, std::size_t n) {
  PagePositions pos;
  for (std::size_t k = 0; k < PANES; ++k)
    if (first + k < n) pos[k] = first + k;
  return pos;
}

PagePositions first_page(std::size_t n) { return page_at(0, n); }

std::size_t filled(const PagePositions& pos) {
  return static_cast<std::size_t>(std::count_if(pos.begin(), pos.end(), [](const auto& p) { return p.has_value(); }));
}

bool move_forward(PagePositions& pos, std::size_t n) {
  if (!pos[0] || n == 0) return false;
  for (const auto& p : pos)
    if (p && *p + 1 >= n) return false;
  pos = page_at(*pos[0] + PANES, n);
  return true;
}

bool move_backward(PagePositions& pos, std::size_t n) {
  if (!pos[0] || *pos[0] == 0) return false;
  pos = page_at(*pos[0] >= PANES ? *pos[0] - PANES : 0, n);
  return true;
}

const std::vector<TypeButton>& type_buttons() {
  static const std::vector<TypeButton> buttons{
      {"btn_all", {"All", std::nullopt}},
      {"btn_continuous", {"Continuous", std::string(Statvar::TYPE_CONTINUOUS)}},
      {"btn_categorical", {"Categorical", std::string(Statvar::TYPE_CATEGORICAL)}},
      {"btn_binary", {"Binary", std::string(Statvar::TYPE_BINARY)}},
      {"btn_date", {"Date", std::string(Statvar::TYPE_DATETIME)}},
  };
  return buttons;
}

std::vector<std::size_t> shown_indices(const std::vector<NameType>& vars, const TypeFilter& filter,
                                       std::string_view search) {
  const std::string needle = utf8::to_lower(search);
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < vars.size(); ++i) {
    if (filter.type && vars[i].type != *filter.type) continue;
    if (!needle.empty() && utf8::to_lower(vars[i].name).find(needle) == std::string::npos) continue;
    out.push_back(i);
  }
  return out;
}

std::vector<std::string> groupby_entries(const std::vector<NameType>& vars) {
  std::vector<std::string> out{"None"};
  for (const auto& v : vars)
    if (v.type == Statvar::TYPE_CATEGORICAL || v.type == Statvar::TYPE_BINARY) out.emplace_back(v.name);
  return out;
}

std::size_t scroll_length(std::size_t n) { return n + n % 4; }

double scroll_step(std::size_t n) {
  const std::size_t len = scroll_length(n);
  return len == 0 ? 1.0 : 1.0 / static_cast<double>(len);
}

NavLabel nav_label(const PagePositions& pos, std::size_t n, std::string_view search, std::string_view type_label) {
  const std::string tail =
      " (Search: " + std::string(search.empty() ? "All" : search) + ") (Type: " + std::string(type_label) + ")";
  NavLabel out;
  if (n == 0 || !pos[0]) {
    out.text = "No variables" + tail;
    return out;
  }
  std::size_t last = *pos[0];
  for (const auto& p : pos)
    if (p) last = *p;
  const std::size_t a = *pos[0] + 1, b = last + 1;
  out.text = filled(pos) >= 2
                 ? "Variable " + std::to_string(a) + " - " + std::to_string(b) + " out of " + std::to_string(n) + tail
                 : "Variable " + std::to_string(a) + " out of " + std::to_string(n) + tail;
  const double step = scroll_step(n);
  out.thumb_first = static_cast<double>(*pos[0]) * step;
  out.thumb_last = out.thumb_first + 4.0 * step;
  return out;
}

std::pair<double, double> drag_thumb(double f, std::size_t n) {
  const double step = scroll_step(n);
  const double last_start = static_cast<double>(n - n % 4) * step;
  const double start = std::min(last_start, std::max(0.0, f));
  const double end = std::max(4.0 * step, std::min(1.0, f + 4.0 * step));
  return {start, end};
}

std::size_t release_first_position(double pending, std::size_t n) {
  if (n == 0) return 0;
  // The pending position is a multiple of the step up to rounding: a small epsilon keeps
  // 0.4 * 10 from landing on 3.
  const double scaled = pending * static_cast<double>(scroll_length(n));
  const auto k = static_cast<std::size_t>(std::max(0.0, std::floor(scaled + 1e-9)));
  std::size_t first = k;
  switch (k % 4) {
    case 1: first = k - 1; break;
    case 2: first = k - 2; break;
    case 3: first = k + 1; break;
    default: break;
  }
  const std::size_t last_page = (n - 1) / 4 * 4;
  return std::min(first, last_page);
}

ListUpdate decide_list_update(const ListUpdateInput& in) {
  if (in.full_size == 0) return ListUpdate::NOTHING;
  if (in.shown_size <= PANES || in.pane4_was_empty || !in.first_position) return ListUpdate::FIRST_PAGE;
  if (*in.first_position >= in.shown_size) return ListUpdate::FIRST_PAGE;
  // A page that would now hold other variables than the panes show is redrawn: otherwise a pane
  // would go on showing (and changing) a variable that is no longer at its place.
  if (in.was_grouped || in.panes_would_change) return ListUpdate::REDRAW_PANES;
  return ListUpdate::LABEL_ONLY;
}

WheelTarget route_wheel(bool inside, int units, const std::array<bool, PANES>& table_hit) {
  WheelTarget t;
  if (!inside || units == 0) return t;
  t.units = units;
  for (std::size_t k = 0; k < PANES; ++k)
    if (table_hit[k]) {
      t.kind = WheelTarget::TABLE;
      t.pane = k;
      return t;
    }
  t.kind = WheelTarget::PAGE;
  return t;
}

}  // namespace tvx::gui::datasum
