#pragma once
// What a test function hands back: a positional record of fixed length per function
// (success flag, result text, report text, then the test's own items), copied by position into
// the fields of the analysis that ran it. Beside the record, the full-precision numbers behind
// the texts, which the command-line driver prints for checking.
#include <cstddef>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/table.h"
#include "figures/result_shapes.h"
#include "stats/significance.h"

namespace tvx {

// A pairwise table per label (the factorial designs keep one table per factor).
using TableMap = std::vector<std::pair<std::string, Table>>;

// The positions of an outcome's items. Every outcome opens with the success flag, the result text
// and the report text. Most tests then give their verdict and after it their own items (each
// test's header names those positions); the variance analyses give the group statistics first,
// in the grouped shape below.
inline constexpr std::size_t OUTCOME_SUCCESS = 0;
inline constexpr std::size_t OUTCOME_RESULT_TEXT = 1;
inline constexpr std::size_t OUTCOME_REPORT_TEXT = 2;
inline constexpr std::size_t OUTCOME_VERDICT = 3;
// The grouped shape: group (or cell) statistics, verdict, pairwise table (or a map of them), the
// heading of the pairwise section, and for the designs fitted as a model their effects table.
inline constexpr std::size_t GROUPED_OUTCOME_STATISTICS = 3;
inline constexpr std::size_t GROUPED_OUTCOME_VERDICT = 4;
inline constexpr std::size_t GROUPED_OUTCOME_PAIRWISE = 5;
inline constexpr std::size_t GROUPED_OUTCOME_PAIRWISE_HEADING = 6;
inline constexpr std::size_t GROUPED_OUTCOME_EFFECTS = 7;

// Plot data and survival estimates that a result keeps as a document (kept read-only and shared).
using JsonItem = std::shared_ptr<const nlohmann::json>;

// One item of an outcome. Empty (std::monostate) stands for "none".
using OutcomeItem = std::variant<std::monostate, bool, std::string, stats::Significance, std::vector<GroupStat>,
                                 std::vector<CellStat>, Table, TableMap, JsonItem>;

// Full-precision values behind a result's texts, by dotted key ("t", "df", "groups.A.mean",
// "anova.Between.SS"); the driver nests them at the dots. Kept in the order set.
class Numbers {
 public:
  void set(std::string key, double value);
  const double* find(const std::string& key) const;
  bool empty() const { return items_.empty(); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  std::vector<std::pair<std::string, double>> items_;
};

class AnalysisOutcome {
 public:
  // A record of `length` items, all none but the success flag (false) and an empty result text.
  explicit AnalysisOutcome(std::size_t length);
  // The failure a test function reports itself: false, the message, none in every other item.
  static AnalysisOutcome failure(std::size_t length, std::string message);

  std::size_t size() const { return items_.size(); }
  OutcomeItem& operator[](std::size_t i) { return items_.at(i); }
  const OutcomeItem& operator[](std::size_t i) const { return items_.at(i); }

  bool success() const;
  const std::string& result_text() const;
  // The report text, or none.
  const std::string* report_text() const;

  void set_success(bool ok) { items_.at(OUTCOME_SUCCESS) = ok; }
  void set_result_text(std::string text) { items_.at(OUTCOME_RESULT_TEXT) = std::move(text); }
  void set_report_text(std::string text) { items_.at(OUTCOME_REPORT_TEXT) = std::move(text); }

  Numbers numbers;

 private:
  std::vector<OutcomeItem> items_;
};

// The error a test function raises when its input does not fit the test (a grouping variable
// with the wrong number of values, an unbalanced pairing). The analysis that ran it shows
// "Analysis failed: {message}".
class AnalysisInputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads an item of a given kind, or none when the item holds something else (or nothing).
template <typename T>
const T* outcome_item(const AnalysisOutcome& o, std::size_t i) {
  return i < o.size() ? std::get_if<T>(&o[i]) : nullptr;
}

}  // namespace tvx
