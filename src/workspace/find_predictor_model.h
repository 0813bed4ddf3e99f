#pragma once
// The Find Predictor window's state without Tk: the list of all variables, the outcome and the
// predictors. Every listed name is in exactly one of the three places, so the outcome is never a
// predictor. The list of all variables and the predictors are kept in case-insensitive order
// (names compared in lower case; equal ones keep their order, and a name inserted among equals
// goes after them).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "workspace/variable_test_offer.h"

namespace tvx::gui {

class FindPredictorModel {
 public:
  // The names (of every variable that is not a label), trimmed of surrounding blanks.
  explicit FindPredictorModel(std::vector<std::string> names);

  const std::vector<std::string>& all() const { return all_; }
  const std::optional<std::string>& outcome() const { return outcome_; }
  const std::vector<std::string>& predictors() const { return predictors_; }

  // Double-click in the list of all variables: the name at `index` becomes the outcome when none
  // is set, else a predictor; either way it leaves the list. An index out of range does nothing.
  void move_from_left(std::size_t index);
  // "Add Selected →": the names at `indices`, in list order; without an outcome the first becomes
  // the outcome, every other one a predictor.
  void add_selected(const std::vector<std::size_t>& indices);
  // "Clear": the outcome goes back into the list of all variables.
  void clear_outcome();
  // The predictors at `indices` go back into the list of all variables.
  void remove_predictors(const std::vector<std::size_t>& indices);

  // The three places hold every name exactly once.
  bool invariant_holds() const;

  // What the run button finds.
  enum class RunCheck { NoOutcome, NoPredictors, Ready };
  RunCheck run_check() const;

  // Type-ahead: the first item after `selected` (from the first when none), wrapping around, whose
  // lower-case form starts with the typed character in lower case. A text without a printable
  // character, or no match, gives none.
  static std::optional<std::size_t> type_ahead(const std::vector<std::string>& items,
                                               std::optional<std::size_t> selected, std::string_view typed);

 private:
  static void insert_sorted(std::vector<std::string>& list, const std::string& name);

  std::vector<std::string> names_;
  std::vector<std::string> all_;
  std::optional<std::string> outcome_;
  std::vector<std::string> predictors_;
};

// Trimmed names in case-insensitive order (a stable sort on the lower-case forms).
std::vector<std::string> case_insensitive_order(std::vector<std::string> names);

// The names the window lists for `variables` (every one that is not a label), trimmed of
// surrounding blanks, in the table's order, with the variable of each. A name that trims to the
// text of an earlier one is left out (and named in `dropped`), so that each listed name stands for
// exactly one variable and the outcome can never also be a predictor.
std::vector<std::pair<std::string, StatvarPtr>> find_predictor_names(const VarList& variables,
                                                                     std::vector<std::string>* dropped = nullptr);

}  // namespace tvx::gui
