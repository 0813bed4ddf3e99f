/*
 * Keeps a test's items by position and its exact numbers by key. The readers check the kind an
 * item holds, so an unset or mismatched one reads as false, empty text or null.
 */
#include "analysis/analysis_outcome.h"

namespace tvx {

void Numbers::set(std::string key, double value) {
  // A repeated key overwrites its value in place and keeps its first position.
  for (auto& [k, v] : items_)
    if (k == key) {
      v = value;
      return;
    }
  items_.emplace_back(std::move(key), value);
}

const double* Numbers::find(const std::string& key) const {
  for (const auto& [k, v] : items_)
    if (k == key) return &v;
  // A found pointer reaches into the vector, so adding a key later can invalidate it.
  return nullptr;
}

AnalysisOutcome::AnalysisOutcome(std::size_t length) : items_(length) {
  // The readers index items 0 to 2 unchecked and rely on this minimum.
  if (length < 3) throw std::logic_error("an analysis outcome has at least three items");
  items_[OUTCOME_SUCCESS] = false;
  items_[OUTCOME_RESULT_TEXT] = std::string();
}

AnalysisOutcome AnalysisOutcome::failure(std::size_t length, std::string message) {
  AnalysisOutcome o(length);
  o.set_result_text(std::move(message));
  return o;
}

bool AnalysisOutcome::success() const {
  const bool* b = std::get_if<bool>(&items_[OUTCOME_SUCCESS]);
  return b && *b;
}

const std::string& AnalysisOutcome::result_text() const {
  static const std::string empty;
  const std::string* s = std::get_if<std::string>(&items_[OUTCOME_RESULT_TEXT]);
  return s ? *s : empty;
}

const std::string* AnalysisOutcome::report_text() const {
  return std::get_if<std::string>(&items_[OUTCOME_REPORT_TEXT]);
}

}  // namespace tvx
