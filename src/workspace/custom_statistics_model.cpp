#include "workspace/custom_statistics_model.h"

namespace tvx::gui {

CstatsBrowser::Draw CstatsBrowser::update_stats_content(bool reload, bool redraw) {
  // While unfiltered the listed results are the list itself, so results appended to it already
  // count as shown.
  const bool filtered = significant_only() || !search().empty();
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
  const std::string tail = " (Search: " + (search().empty() ? std::string("All") : search()) +
                           ") (Significant Only: " + (significant_only() ? "Yes" : "No") + ")";
  if (!index_) return "No statistic" + tail;
  return "Statistic " + std::to_string(*index_ + 1) + " out of " + std::to_string(display_.size()) + tail;
}

}  // namespace tvx::gui
