/*
 * The arithmetic and decisions behind a paged view of variables, kept free of widgets. Callers
 * pass in the pane positions, the number of listed variables and the panes per page, and get back
 * new positions, label text, scrollbar fractions or a choice of what to redraw. No paging state is
 * held between calls. Positions count from 0 within the filtered list, and shown_indices ties that
 * list to the full one.
 */
#include "workspace/data_summary_model.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "analysis/statvar.h"
#include "core/i18n.h"
#include "core/utf8.h"

namespace tvx::gui::datasum {

namespace {

// The lower bound of 1 matters because the result is used as a divisor below.
std::size_t clamp_per_page(std::size_t per_page) { return std::clamp<std::size_t>(per_page, 1, PANES); }

}  // namespace

// Panes past the end of the list stay empty: with 10 variables, 4 per page and first 8, the panes
// hold 8, 9 and two empties.
PagePositions page_at(std::size_t first, std::size_t n, std::size_t per_page) {
  PagePositions pos;
  for (std::size_t k = 0; k < clamp_per_page(per_page); ++k)
    if (first + k < n) pos[k] = first + k;
  return pos;
}

PagePositions first_page(std::size_t n, std::size_t per_page) { return page_at(0, n, per_page); }

std::size_t page_start(std::size_t first, std::size_t per_page) {
  const std::size_t p = clamp_per_page(per_page);
  // Integer division rounds down to a page start: position 6 with 4 per page gives 4.
  return first / p * p;
}

std::size_t filled(const PagePositions& pos) {
  return static_cast<std::size_t>(std::count_if(pos.begin(), pos.end(), [](const auto& p) { return p.has_value(); }));
}

bool move_forward(PagePositions& pos, std::size_t n, std::size_t per_page) {
  if (!pos[0] || n == 0) return false;
  // A pane that already shows the last variable, or one past a list that has shrunk, means there
  // is no next page.
  for (const auto& p : pos)
    if (p && *p + 1 >= n) return false;
  const std::size_t step = clamp_per_page(per_page);
  // Snapped to a page start first, because the panes per page may have changed since pos was
  // filled: from position 2 with 4 per page the next page starts at 4, not 6.
  pos = page_at(page_start(*pos[0], step) + step, n, step);
  return true;
}

bool move_backward(PagePositions& pos, std::size_t n, std::size_t per_page) {
  if (!pos[0] || *pos[0] == 0) return false;
  const std::size_t step = clamp_per_page(per_page), first = page_start(*pos[0], step);
  // The test keeps the unsigned subtraction from wrapping. Position 2 with 4 per page has page
  // start 0, so the move lands on the first page.
  pos = page_at(first >= step ? first - step : 0, n, step);
  return true;
}

bool pane_fits(const PaneNeeds& needs, int w, int h, int table_rows) {
  // Tk reports a size of 1 for a window not yet laid out, so such a size counts as fitting.
  if (w <= 1 || h <= 1) return true;
  const std::optional<int> rows = needs.button_rows ? needs.button_rows(w) : std::optional<int>(0);
  // No row count for this width means the pane does not fit, whereas a missing button_rows
  // function means no button rows at all.
  if (!rows) return false;
  const int button_rows = *rows;
  const int table_h = needs.heading_height + table_rows * needs.row_height;
  // Table and picture share one row, so only the taller of them counts.
  const int content_h = std::max(table_h, needs.min_picture_height);
  if (needs.title_height + content_h + button_rows * needs.button_height > h) return false;
  // The statistics column takes up to three fifths of the pane (a wider table scrolls sideways);
  // the picture needs the rest.
  const int stats_w = std::min(needs.table_width, w * 3 / 5);
  return w - stats_w >= needs.min_picture_width;
}

// The same height sum as in pane_fits. Where the width yields no row count, it reckons with one
// button per row.
int least_pane_height(const PaneNeeds& needs, int w, int table_rows) {
  const std::optional<int> rows = needs.button_rows ? needs.button_rows(w) : std::optional<int>(0);
  // Four buttons at most are shown at once.
  const int button_rows = rows ? *rows : 4;
  const int table_h = needs.heading_height + table_rows * needs.row_height;
  return needs.title_height + std::max(table_h, needs.min_picture_height) + button_rows * needs.button_height;
}

std::size_t panes_per_page(const PaneNeeds& needs, int w, int h) {
  if (w <= 1 || h <= 1) return PANES;
  // Tried from the most panes to the fewest: quarters of the area, then two halves side by side at
  // full height. A single pane is the fallback even if it does not fit.
  if (pane_fits(needs, w / 2, h / 2)) return PANES;
  if (pane_fits(needs, w / 2, h)) return 2;
  return 1;
}

const std::vector<TypeButton>& type_buttons() {
  // Holds translation keys, not translated words, so the table built on the first call stays valid
  // after a language change.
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
    // Indices into vars, in its order, so a caller can get from a page position back to the
    // variable.
    out.push_back(i);
  }
  return out;
}

std::vector<std::string> groupby_entries(const std::vector<NameType>& vars) {
  std::vector<std::string> out{tr("lbl_none")};
  for (const auto& v : vars)
    if (v.type == Statvar::TYPE_CATEGORICAL || v.type == Statvar::TYPE_BINARY) out.emplace_back(v.name);
  return out;
}

std::size_t scroll_length(std::size_t n, std::size_t per_page) { return n + n % clamp_per_page(per_page); }

// The label, dragging and releasing all measure in this step, so a fraction made by one is read
// correctly by another. An empty list gives 1.0 instead of a division by zero.
double scroll_step(std::size_t n, std::size_t per_page) {
  const std::size_t len = scroll_length(n, per_page);
  return len == 0 ? 1.0 : 1.0 / static_cast<double>(len);
}

NavLabel nav_label(const PagePositions& pos, std::size_t n, std::string_view search, std::string_view type_label,
                   std::size_t per_page) {
  // The type word is shown as its button reads, in the interface language.
  std::string type_word(type_label);
  for (const TypeButton& b : type_buttons())
    if (b.filter.label == type_label) type_word = tr(b.key);
  const std::string search_word = search.empty() ? tr("btn_all") : std::string(search);
  NavLabel out;
  if (n == 0 || !pos[0]) {
    out.text = tr("lbl_desc_nav_none", {{"search", search_word}, {"type", type_word}});
    return out;
  }
  std::size_t last = *pos[0];
  for (const auto& p : pos)
    if (p) last = *p;
  const auto a = static_cast<std::int64_t>(*pos[0] + 1), b = static_cast<std::int64_t>(last + 1);
  const auto count = static_cast<std::int64_t>(n);
  out.text =
      filled(pos) >= 2
          ? tr("lbl_desc_nav_range", {{"a", a}, {"b", b}, {"n", count}, {"search", search_word}, {"type", type_word}})
          : tr("lbl_desc_nav_one", {{"a", a}, {"n", count}, {"search", search_word}, {"type", type_word}});
  const double step = scroll_step(n, per_page);
  out.thumb_first = static_cast<double>(*pos[0]) * step;
  // The thumb spans a full page even when the last page is partly empty: with 10 variables and 4
  // per page, the page at 8 runs from 8/12 to 12/12.
  out.thumb_last = out.thumb_first + static_cast<double>(clamp_per_page(per_page)) * step;
  return out;
}

std::pair<double, double> drag_thumb(double f, std::size_t n, std::size_t per_page) {
  const std::size_t p = clamp_per_page(per_page);
  const double step = scroll_step(n, p), page = static_cast<double>(p) * step;
  const double last_start = static_cast<double>(n - n % p) * step;
  const double start = std::min(last_start, std::max(0.0, f));
  // The thumb keeps its length at the top: with 10 variables and 4 per page, f = -0.1 gives 0 to
  // 4/12.
  const double end = std::max(page, std::min(1.0, f + page));
  return {start, end};
}

std::size_t release_first_position(double pending, std::size_t n, std::size_t per_page) {
  if (n == 0) return 0;
  const std::size_t p = clamp_per_page(per_page);
  // The pending position is a multiple of the step up to rounding: a small epsilon keeps
  // 0.4 * 10 from landing on 3.
  const double scaled = pending * static_cast<double>(scroll_length(n, p));
  const auto k = static_cast<std::size_t>(std::max(0.0, std::floor(scaled + 1e-9)));
  // To the nearest page start, a half way down.
  const std::size_t r = k % p;
  // With 4 per page, position 6 is half way and goes down to 4, while 7 goes up to 8.
  const std::size_t first = r * 2 <= p ? k - r : k - r + p;
  // Based on n - 1 so that a full last page is not followed by an empty one: 8 variables with 4
  // per page give 4, not 8.
  const std::size_t last_page = (n - 1) / p * p;
  return std::min(first, last_page);
}

ListUpdate decide_list_update(const ListUpdateInput& in) {
  if (in.full_size == 0) return ListUpdate::NOTHING;
  if (in.shown_size <= clamp_per_page(in.per_page) || in.pane4_was_empty || !in.first_position)
    return ListUpdate::FIRST_PAGE;
  // Follows the check for an empty first_position, which makes the dereference valid. A page at 8
  // in a list filtered down to 6 starts over.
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
  // A table under the pointer takes the wheel before the page does, and the lowest pane number
  // wins.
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
