/*
 * Keeps the list of results that pass the filters, and an index into it, in step with the full
 * result list. Each refresh, filter change or removal ends in update_stats_content, which rebuilds
 * the passing list, settles the index and returns whether the caller should show a result, hide
 * the display or do nothing.
 */
#include "workspace/custom_statistics_model.h"

#include <cstdint>

#include "core/i18n.h"

namespace tvx::gui {

CstatsBrowser::Draw CstatsBrowser::update_stats_content(bool reload, bool redraw) {
  // While unfiltered the listed results are the list itself, so results appended to it already
  // count as shown.
  const bool filtered = significant_only() || !search().empty();
  // Taken before display_ is cleared. Unfiltered, with a fourth result just appended to three, old
  // is already 4, so a result being read stays in place.
  const std::size_t old = filtered ? display_.size() : all_stats().size();
  display_.clear();
  for (const auto& s : all_stats())
    if (s && passes(*s)) display_.push_back(s);
  const std::size_t n = display_.size();

  bool draw = false;
  if (!index_ && n > 0) {
    index_ = n - 1;
    draw = true;
  } else if (old == 0 && n > 0) {
    index_ = n - 1;
    draw = true;
  } else if (old > 0 && n == 0) {
    index_.reset();
    draw = true;
  } else if (n == 0) {
    index_.reset();
  }
  if (reload) {
    if (n > 0) index_ = n - 1;
    else index_.reset();
  }
  if (redraw) draw = true;
  // With n at 0 the index is already empty here, so n - 1 cannot wrap. An index of 4 with four
  // results left becomes 3.
  if (index_ && *index_ >= n) index_ = n - 1;
  if (!draw) return Draw::Nothing;
  return index_ ? Draw::Show : Draw::Hide;
}

CstatsBrowser::Draw CstatsBrowser::refresh_stats(const ResultList& list) {
  return list == all_stats() ? update_stats_content() : set_results(list);
}

CstatsBrowser::Draw CstatsBrowser::relist(Change change) {
  switch (change) {
    case Change::List: return update_stats_content(true, true);
    case Change::Filter: return update_stats_content(true);
    case Change::Removed: break;
  }
  return update_stats_content();
}

std::string CstatsBrowser::nav_label() const {
  if (!index_) return tr("lbl_cstats_nav_none", {{"search", search_word()}, {"sig", significant_word()}});
  // The index counts from 0 and the label from 1: index 0 of three results reads as 1 out of 3.
  return tr("lbl_cstats_nav_one", {{"i", static_cast<std::int64_t>(*index_ + 1)},
                                   {"n", static_cast<std::int64_t>(display_.size())},
                                   {"search", search_word()},
                                   {"sig", significant_word()}});
}

}  // namespace tvx::gui
