/*
 * Keeps a full result list, the subset that passes the current filters and a position in that
 * subset. Each filter or list change stores its new value and then calls relist, which rebuilds
 * the subset, settles the position and tells the caller what to draw. Appending a result and
 * emptying the browser bypass that step and return no drawing instruction. Scrollbar dragging has
 * two stages: a drag only records a position, and the release turns it into the current index.
 */
#include "workspace/results_browser.h"

#include <algorithm>
#include <cmath>

#include "core/i18n.h"
#include "core/utf8.h"
#include "workspace/result_view_model.h"

namespace tvx::gui {

std::string search_lower(const std::string& text) { return utf8::to_lower(text); }

// Without a line break find_first_of returns npos, and substr then takes the whole text;
// "age\nsex" gives "age".
std::string search_line(std::string_view typed) { return std::string(typed.substr(0, typed.find_first_of("\r\n"))); }

const std::array<TestFilter, 9>& test_filters() {
  static const std::array<TestFilter, 9> f{{
      {"btn_chi_squared", "Chi-Squared", StatAnalysis::TEST_CHISQUARE},
      {"btn_mann_whitney", "Mann-Whitney", StatAnalysis::TEST_MANNWHITNEYUTEST},
      {"btn_ttest", "T-Test", StatAnalysis::TEST_TTEST},
      {"btn_anova", "ANOVA", StatAnalysis::TEST_ANOVA},
      {"btn_kruskal_wallis", "Kruskal-Wallis", StatAnalysis::TEST_KRUSKALWALLIS},
      {"btn_pearson", "Pearson", StatAnalysis::TEST_PEARSONCORRELATION},
      {"btn_spearman", "Spearman", StatAnalysis::TEST_SPEARMANCORRELATION},
      {"btn_multivar_linear", "MLR", StatAnalysis::TEST_MULTIPLELINEARREG},
      {"btn_multivar_logistic", "MLgR", StatAnalysis::TEST_MULTIPLELOGREG},
  }};
  return f;
}

const std::array<TypeFilter, 3>& type_filters() {
  static const std::array<TypeFilter, 3> f{{
      {"btn_continuous", "Continuous", Statvar::TYPE_CONTINUOUS},
      {"btn_categorical", "Categorical", Statvar::TYPE_CATEGORICAL},
      {"btn_binary", "Binary", Statvar::TYPE_BINARY},
  }};
  return f;
}

std::shared_ptr<StatAnalysis> ResultsBrowser::current() const {
  // The bounds check matters because subclasses can set the position and the listed results
  // themselves; a stale index gives null rather than a read past the end.
  if (!index_ || *index_ >= display_.size()) return nullptr;
  return display_[*index_];
}

// The filters combine with "and". For the type filter one variable of that type is enough, and a
// result without a test fails any test filter. The search accepts a hit in either the result text
// or a variable name, with both sides lower-cased.
bool ResultsBrowser::passes(const StatAnalysis& s) const {
  if (!type_.empty()) {
    const auto types = s.variable_types();
    if (std::find(types.begin(), types.end(), type_) == types.end()) return false;
  }
  if (!test_.empty() && s.test.value_or("") != test_) return false;
  if (significant_only_ && !is_significant(s.sig_p)) return false;
  if (!search_.empty()) {
    const std::string needle = search_lower(search_);
    if (search_lower(s.result_text).find(needle) != std::string::npos) return true;
    for (const auto& n : s.variable_names())
      if (search_lower(n).find(needle) != std::string::npos) return true;
    return false;
  }
  return true;
}

bool ResultsBrowser::refilter(bool reload) {
  const std::size_t before = display_.size();
  ResultList kept;
  // Null entries may sit in the full list but are never listed, so listed results can be
  // dereferenced.
  for (const auto& s : all_stats_)
    if (s && passes(*s)) kept.push_back(s);
  display_ = std::move(kept);
  const std::size_t n = display_.size();
  if (n == 0) {
    index_.reset();
    // True only on the change from something to nothing, so an already empty view is not cleared
    // again.
    return before > 0;
  }
  if (reload || !index_ || before == 0) index_ = 0;
  else if (*index_ >= n) index_ = n - 1;
  return false;
}

void ResultsBrowser::init_show_index() {
  if (display_.empty()) index_.reset();
  else index_ = 0;
}

bool ResultsBrowser::move_forward() {
  if (!index_ || *index_ + 1 >= display_.size()) return false;
  ++*index_;
  return true;
}

bool ResultsBrowser::move_backward() {
  if (!index_ || *index_ == 0) return false;
  --*index_;
  return true;
}

ResultsBrowser::Draw ResultsBrowser::relist(Change change) {
  // Only a removal keeps the position; a new list or filter starts again at the first result.
  if (refilter(change != Change::Removed)) return Draw::Hide;
  return index_ ? Draw::Show : Draw::Nothing;
}

ResultsBrowser::Draw ResultsBrowser::set_results(ResultList list) {
  all_stats_ = std::move(list);
  return relist(Change::List);
}

void ResultsBrowser::add(std::shared_ptr<StatAnalysis> result) {
  // The one result is filtered alone: listing the whole list again per delivered result would
  // make a batch quadratic in its size.
  if (result && passes(*result)) display_.push_back(result);
  all_stats_.push_back(std::move(result));
}

ResultsBrowser::Draw ResultsBrowser::remove(const std::shared_ptr<StatAnalysis>& result) {
  // Matches by pointer identity, not by content. A result that is not in the list removes nothing,
  // but the results are still listed anew.
  const auto it = std::find(all_stats_.begin(), all_stats_.end(), result);
  if (it != all_stats_.end()) all_stats_.erase(it);
  return relist(Change::Removed);
}

ResultsBrowser::Draw ResultsBrowser::select_search(std::string text) {
  search_ = std::move(text);
  return relist(Change::Filter);
}

ResultsBrowser::Draw ResultsBrowser::select_significant(bool only) {
  significant_only_ = only;
  return relist(Change::Filter);
}

// Resets only type and test; the search text and the significance tick keep filtering.
ResultsBrowser::Draw ResultsBrowser::select_all() {
  type_label_ = test_label_ = "All";
  type_.clear();
  test_.clear();
  return relist(Change::Filter);
}

ResultsBrowser::Draw ResultsBrowser::select_type(const std::string& label, const std::string& type) {
  type_label_ = label;
  type_ = type;
  return relist(Change::Filter);
}

ResultsBrowser::Draw ResultsBrowser::select_test(const std::string& label, const std::string& test) {
  test_label_ = label;
  test_ = test;
  return relist(Change::Filter);
}

ResultsBrowser::Draw ResultsBrowser::clear_filters() {
  search_.clear();
  significant_only_ = false;
  type_label_ = test_label_ = "All";
  type_.clear();
  test_.clear();
  return relist(Change::Filter);
}

// The filters survive this and apply to results added later; clear_filters resets them.
void ResultsBrowser::clear() {
  all_stats_.clear();
  display_.clear();
  index_.reset();
}

std::string ResultsBrowser::search_word() const { return search_.empty() ? tr("btn_all") : search_; }

std::string ResultsBrowser::significant_word() const { return tr(significant_only_ ? "btn_yes" : "btn_no"); }

std::string ResultsBrowser::nav_label() const {
  if (!index_) return "";
  return "Statistic " + std::to_string(*index_ + 1) + " / " + std::to_string(display_.size()) +
         "  |  Search: " + (search_.empty() ? std::string("All") : search_) + "  |  Type: " + type_label_ +
         "  |  Test: " + test_label_ + "  |  Sig. only: " + (significant_only_ ? "Yes" : "No");
}

std::array<double, 2> ResultsBrowser::thumb() const {
  if (!index_ || display_.empty()) return {0.0, 1.0};
  const double n = static_cast<double>(display_.size());
  // With 4 results and index 1 the thumb covers 0.25 to 0.5.
  return {static_cast<double>(*index_) / n, static_cast<double>(*index_ + 1) / n};
}

std::optional<std::array<double, 2>> ResultsBrowser::drag(double f) {
  if (!index_ || display_.empty()) return std::nullopt;
  const double n = static_cast<double>(display_.size());
  const double step = 1.0 / n;
  // The start is held back by one step so the thumb keeps its full length at the right end, and
  // the end is at least one step for a negative fraction. With 4 results, 0.6 gives 0.6 to 0.85,
  // 0.9 gives 0.75 to 1, and -0.5 gives 0 to 0.25.
  const double start = std::min((n - 1) * step, std::max(0.0, f));
  const double end = std::max(step, std::min(1.0, f + step));
  drag_pos_ = start;
  return std::array<double, 2>{start, end};
}

bool ResultsBrowser::release() {
  if (display_.empty()) return false;
  const double n = static_cast<double>(display_.size());
  const double pos = std::floor(drag_pos_ * n);
  // The clamp keeps the index within the list even if the list shrank after the drag. With 4
  // results a drag position of 0.6 gives floor(2.4) = 2, the third result.
  index_ = static_cast<std::size_t>(std::min(n - 1, std::max(0.0, pos)));
  drag_pos_ = 0;
  return true;
}

}  // namespace tvx::gui
