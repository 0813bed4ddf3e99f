#pragma once
// Browsing a result list one result at a time, without widgets: the filters (variable type, test,
// significance, search text), the listed results, the current position and how it moves when the
// list changes, the status label and the index scrollbar's thumb.
#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/stat_analysis.h"

namespace tvx::gui {

using ResultList = std::vector<std::shared_ptr<StatAnalysis>>;

// The lower-case form of a UTF-8 text for the search: ASCII, Latin-1, Latin Extended-A, Greek and
// Cyrillic capitals become small letters (so "ÄRZTE" finds "ärzte"); other characters stay.
std::string search_lower(const std::string& text);
// What a search box's text searches for: its first line (a pasted text may bring line breaks,
// which no name or result matches).
std::string search_line(std::string_view typed);

// One of the nine test filter buttons: translation key of its caption, the label the status
// label shows and the test it keeps.
struct TestFilter {
  const char* key;
  const char* label;
  std::string_view test;
};
const std::array<TestFilter, 9>& test_filters();

// One of the three type buttons: translation key of its caption, label, variable type.
struct TypeFilter {
  const char* key;
  const char* label;
  std::string_view type;
};
const std::array<TypeFilter, 3>& type_filters();

class ResultsBrowser {
 public:
  virtual ~ResultsBrowser() = default;

  // --- The list -------------------------------------------------------------------------------
  // The tab's result list. Changing it does not re-filter; call refilter afterwards.
  ResultList all_stats;
  const ResultList& display_stats() const { return display_; }
  std::optional<std::size_t> show_index() const { return index_; }
  // The current result, or none.
  std::shared_ptr<StatAnalysis> current() const;

  // --- Filters --------------------------------------------------------------------------------
  std::string search;                    // as typed; compared in lower case
  std::string type_label = "All", type;  // empty type: no type filter
  std::string test_label = "All", test;  // empty test: no test filter
  bool significant_only = false;

  void select_all() { type_label = test_label = "All", type.clear(), test.clear(); }
  void select_type(const std::string& label, const std::string& t) { type_label = label, type = t; }
  void select_test(const std::string& label, const std::string& t) { test_label = label, test = t; }

  // Whether one result passes the filters.
  bool passes(const StatAnalysis& s) const;

  // Filters all_stats into the listed results and fixes the current position: none when nothing
  // is listed; the first listed with `reload`, when none was current or nothing was listed
  // before; the last listed when the old position lies past the end; else the same position.
  // Returns true when the view must be cleared (nothing listed now, something before).
  bool refilter(bool reload);
  void init_show_index();
  // One step; each returns whether it moved.
  bool move_forward();
  bool move_backward();
  // The list becomes empty and nothing is current (a new data file).
  void clear();

  // --- Status label and index scrollbar --------------------------------------------------------
  // "Statistic {i} / {n}  |  Search: {search}  |  Type: {type}  |  Test: {test}  |  Sig. only: {sig}",
  // empty without a current result. Browsers with a label of their own override it.
  virtual std::string nav_label() const;
  // The thumb: ((i - 1) / n, i / n), the whole bar (0, 1) without a current result.
  std::array<double, 2> thumb() const;
  // A "moveto" drag to fraction f: the thumb it gives (none while nothing is current); the
  // current result does not change, the drag position becomes the thumb's start.
  std::optional<std::array<double, 2>> drag(double f);
  // A release of the scrollbar: the current position becomes the one under the drag position
  // (clamped), which then returns to 0. False when nothing is listed.
  bool release();
  double drag_position() const { return drag_pos_; }

 protected:
  // For browsers with position rules of their own (custom_statistics_model.h).
  ResultList display_;
  std::optional<std::size_t> index_;
  double drag_pos_ = 0;
};

}  // namespace tvx::gui
