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

  // What the view must do after the results were listed anew: nothing (nothing listed before or
  // now, or the shown result stays), show the current result, or clear the view.
  enum class Draw { Nothing, Show, Hide };

  // --- The list -------------------------------------------------------------------------------
  // The tab's result list, which the session reads while the tab is built.
  const ResultList& all_stats() const { return all_stats_; }
  const ResultList& display_stats() const { return display_; }
  std::optional<std::size_t> show_index() const { return index_; }
  // The current result, or none.
  std::shared_ptr<StatAnalysis> current() const;

  // --- Filters --------------------------------------------------------------------------------
  const std::string& search() const { return search_; }  // as typed; compared in lower case
  bool significant_only() const { return significant_only_; }
  const std::string& type_label() const { return type_label_; }
  const std::string& type() const { return type_; }  // empty: no type filter
  const std::string& test_label() const { return test_label_; }
  const std::string& test() const { return test_; }  // empty: no test filter

  // --- Rules ----------------------------------------------------------------------------------
  // The only ways to change the list and the filters. Each lists the results anew at once, so
  // that the listed results never lag behind the list, and moves the current position by this
  // browser's rules (relist); the view does what the returned Draw says.
  // Another list in place of this one (a run's results, a project's, none for Clean All).
  Draw set_results(ResultList list);
  // A result appended to the list (a batch delivering), listed at the end when it passes the
  // filters; the current position stays.
  void add(std::shared_ptr<StatAnalysis> result);
  // Takes the result out of the list (the view's Remove); the rest listed anew.
  Draw remove(const std::shared_ptr<StatAnalysis>& result);
  // The search text (as typed: the search field's first line) and the significance tick.
  Draw select_search(std::string text);
  Draw select_significant(bool only);
  // The type and test filters: every type and test, or one of each.
  Draw select_all();
  Draw select_type(const std::string& label, const std::string& type);
  Draw select_test(const std::string& label, const std::string& test);
  // No search, no tick, every type and test (the filters of a new data file).
  Draw clear_filters();

  // Whether one result passes the filters.
  bool passes(const StatAnalysis& s) const;

  // Filters the list into the listed results and fixes the current position: none when nothing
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
  // English in every interface language, empty without a current result. Browsers with a label of
  // their own override it.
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
  // The words a label in the interface language shows for the filters: the search text or "All"
  // while it is empty, and "Yes" or "No" for the significance tick.
  std::string search_word() const;
  std::string significant_word() const;

  // What the rules changed, for the position rules of relist.
  enum class Change { List, Removed, Filter };
  // Lists the results anew after a rule: this browser keeps the first listed result current
  // after a new list or filter and the same position after a Remove (refilter). Browsers with
  // position rules of their own (custom_statistics_model.h) replace it.
  virtual Draw relist(Change change);

  ResultList display_;
  std::optional<std::size_t> index_;
  double drag_pos_ = 0;

 private:
  ResultList all_stats_;
  std::string search_;
  bool significant_only_ = false;
  std::string type_label_ = "All", type_;
  std::string test_label_ = "All", test_;
};

}  // namespace tvx::gui
