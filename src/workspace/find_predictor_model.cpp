/*
 * Moves variable names between three places: the left list, a single outcome and the predictors.
 * The constructor puts the names in the left list, and each move takes a name out of one place and
 * puts it into another. A name is identified by its text alone and insert_sorted skips a text
 * already present, so the constructor needs names that stay distinct after trimming, which
 * find_predictor_names provides. type_ahead stands apart and searches only the list it is handed.
 */
#include "workspace/find_predictor_model.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace tvx::gui {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  // Folds byte by byte. The cast keeps bytes above 0x7F inside the range tolower accepts when char
  // is signed.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string trimmed(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  const auto e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

}  // namespace

std::vector<std::string> case_insensitive_order(std::vector<std::string> names) {
  // Trimmed before sorting, so a leading blank does not decide a name's place.
  for (auto& n : names) n = trimmed(n);
  std::stable_sort(names.begin(), names.end(),
                   [](const std::string& a, const std::string& b) { return lower(a) < lower(b); });
  return names;
}

std::vector<std::pair<std::string, StatvarPtr>> find_predictor_names(const VarList& variables,
                                                                     std::vector<std::string>* dropped) {
  std::vector<std::pair<std::string, StatvarPtr>> out;
  for (const auto& v : variables) {
    if (!v || v->type == Statvar::TYPE_LABEL) continue;
    std::string name = trimmed(v->name);
    // The comparison is on the trimmed text and respects case: after "Age", the name "Age " is
    // dropped but "age" is kept.
    const bool taken = std::any_of(out.begin(), out.end(), [&](const auto& e) { return e.first == name; });
    if (taken) {
      // Reports the name as the variable has it, blanks included, not the trimmed form.
      if (dropped) dropped->push_back(v->name);
      continue;
    }
    out.emplace_back(std::move(name), v);
  }
  return out;
}

// names_ is declared before all_, so it is sorted first and all_ copies the sorted list. Later
// moves leave names_ alone, which lets invariant_holds use it as the reference.
FindPredictorModel::FindPredictorModel(std::vector<std::string> names)
    : names_(case_insensitive_order(std::move(names))), all_(names_) {}

void FindPredictorModel::insert_sorted(std::vector<std::string>& list, const std::string& name) {
  if (std::find(list.begin(), list.end(), name) != list.end()) return;
  const std::string key = lower(name);
  // Strictly greater, so a new name lands after its equals: "age" put into "Age", "Bmi" goes to
  // index 1. With nothing greater, it goes to the end.
  const auto at = std::find_if(list.begin(), list.end(), [&](const std::string& n) { return lower(n) > key; });
  list.insert(at, name);
}

void FindPredictorModel::move_from_left(std::size_t index) {
  if (index >= all_.size()) return;
  // A copy, because the erase below destroys or overwrites the string a reference would point to.
  const std::string name = all_[index];
  all_.erase(all_.begin() + static_cast<std::ptrdiff_t>(index));
  if (!outcome_) outcome_ = name;
  else insert_sorted(predictors_, name);
}

void FindPredictorModel::add_selected(const std::vector<std::size_t>& indices) {
  std::vector<std::size_t> idx;
  for (std::size_t i : indices)
    if (i < all_.size()) idx.push_back(i);
  std::sort(idx.begin(), idx.end());
  // The indices may come unordered and repeated: 3, 1, 3 becomes 1, 3.
  idx.erase(std::unique(idx.begin(), idx.end()), idx.end());
  // The names are collected before the first removal, because each erase shifts the indices behind
  // it.
  std::vector<std::string> chosen;
  for (std::size_t i : idx) chosen.push_back(all_[i]);
  for (const auto& name : chosen) {
    all_.erase(std::find(all_.begin(), all_.end(), name));
    if (!outcome_) outcome_ = name;
    else if (name != *outcome_) insert_sorted(predictors_, name);
  }
}

void FindPredictorModel::clear_outcome() {
  if (!outcome_) return;
  // The name must be back in the list before the reset, which destroys it.
  insert_sorted(all_, *outcome_);
  outcome_.reset();
}

void FindPredictorModel::remove_predictors(const std::vector<std::size_t>& indices) {
  std::vector<std::string> chosen;
  for (std::size_t i : indices)
    if (i < predictors_.size()) chosen.push_back(predictors_[i]);
  for (const auto& name : chosen) {
    const auto it = std::find(predictors_.begin(), predictors_.end(), name);
    // A repeated index collects the same name twice, and by the second time it has already moved.
    if (it == predictors_.end()) continue;
    predictors_.erase(it);
    insert_sorted(all_, name);
  }
}

bool FindPredictorModel::invariant_holds() const {
  std::map<std::string, int> seen;
  for (const auto& n : all_) ++seen[n];
  for (const auto& n : predictors_) ++seen[n];
  if (outcome_) ++seen[*outcome_];
  // Counts are compared, not just names: a name held in two places shows 2 against 1, and a lost
  // one is missing from the map.
  std::map<std::string, int> want;
  for (const auto& n : names_) ++want[n];
  return seen == want;
}

FindPredictorModel::RunCheck FindPredictorModel::run_check() const {
  if (!outcome_) return RunCheck::NoOutcome;
  if (predictors_.empty()) return RunCheck::NoPredictors;
  return RunCheck::Ready;
}

std::optional<std::size_t> FindPredictorModel::type_ahead(const std::vector<std::string>& items,
                                                          std::optional<std::size_t> selected, std::string_view typed) {
  if (typed.empty() || items.empty()) return std::nullopt;
  const unsigned char c = static_cast<unsigned char>(typed.front());
  // A key without a printable character (Shift, an arrow) gives an empty or control text.
  if (c < 0x20 || c == 0x7f) return std::nullopt;
  std::string want;
  if (c < 0x80) {
    want = std::string(1, static_cast<char>(std::tolower(c)));
  } else {
    // The first byte of a UTF-8 character gives its length, so 0xC3 takes two bytes and the whole
    // character is compared. The min below guards against a text cut short.
    std::size_t len = (c >= 0xF0) ? 4 : (c >= 0xE0) ? 3 : 2;
    want = lower(typed.substr(0, std::min(len, typed.size())));
  }
  const std::size_t n = items.size();
  // The search starts behind the selection, so typing the same letter again steps through the
  // matches. With 3 items and index 2 selected, start is 3 and the first index tried is 3 % 3 = 0.
  // The selected item comes last, so a sole match is found again.
  const std::size_t start = selected && *selected < n ? *selected + 1 : 0;
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t i = (start + k) % n;
    if (lower(items[i]).rfind(want, 0) == 0) return i;
  }
  return std::nullopt;
}

}  // namespace tvx::gui
