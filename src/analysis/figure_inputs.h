#pragma once
// What a result holds that its figures are drawn from. Every result kind is drawn from one of
// these inputs (the kind table of stat_analysis_figure.cpp says which); a result holds some of
// them by its data, and the results of one test by what its runs store.
#include <cstdint>
#include <initializer_list>

namespace tvx {

enum class FigureInput : std::uint8_t {
  counts,       // a contingency table over two single variables
  group_rows,   // the groups' statistics and the grouping and value sides
  groups,       // the value column split by the grouping column
  paired,       // the same split where each subject (or row of a wide design) gives one value per
                // condition, so that values join across conditions
  pair,         // two single variables
  covariate,    // three single variables: outcome, group and covariate
  cells,        // the cells' statistics of two factors over three single variables
  group_bars,   // a single outcome (and the cells' statistics when it has any)
  outcomes,     // a grouping variable and two or more continuous outcomes
  model,        // a single outcome and a list of predictors
  estimates,    // survival estimates
  roc,          // ROC data
  normality,    // normality data
  concordance,  // Kendall's W data
  agreement,    // agreement data
  forest,       // the predictor search's data and a single outcome
};

// A set of inputs.
class FigureInputs {
 public:
  constexpr FigureInputs() = default;
  constexpr FigureInputs(std::initializer_list<FigureInput> inputs) {
    for (const FigureInput i : inputs) add(i);
  }
  constexpr void add(FigureInput i) { bits_ |= bit(i); }
  constexpr bool has(FigureInput i) const { return (bits_ & bit(i)) != 0; }
  constexpr bool meets(FigureInputs other) const { return (bits_ & other.bits_) != 0; }
  constexpr bool empty() const { return bits_ == 0; }

 private:
  static constexpr std::uint32_t bit(FigureInput i) { return std::uint32_t{1} << static_cast<unsigned>(i); }
  std::uint32_t bits_ = 0;
};

}  // namespace tvx
