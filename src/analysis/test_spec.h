#pragma once
// What the program knows of each of the thirty analyses besides how it runs: its explanation, how
// the assumption check grades it, whether Multiple Comparisons can correct it, the figure kinds the
// plot editor and the settings dialog offer for it and what its results draw them from, whether
// the Variable Test window sets it up, what each of its slots holds and which slot holds the
// predictor. The rows are `kTests` in test_table.cpp, where the same row says how the test runs, so
// everything one analysis needs is written once; the lists elsewhere are read from them.
#include <array>
#include <span>
#include <string_view>
#include <vector>

#include "analysis/figure_inputs.h"

namespace tvx {

// What one slot of an analysis takes: one variable, a list of variables, either (one variable, or
// a list when several are given), or nothing (the analysis has no such slot).
enum class SlotShape { none, one, list, one_or_list };

struct TestSpec {
  std::string_view name;                      // the test name, one of StatAnalysis's TEST_ constants
  const char* explanation_key;                // the translation key of the analysis list's explanation
  const char* default_figure;                 // the kind a run draws
  std::span<const char* const> editor_kinds;  // what the plot editor offers a result, in its order
  // The settings dialog's row of the analysis (from 1, in the dialog's order), its label there
  // (shown untranslated) and the kinds the row offers, the first being the default.
  int settings_row = 0;
  const char* settings_label = "";
  std::span<const char* const> settings_kinds;
  // What a result of the test can hold that figures are drawn from (what its runs store and the
  // roles of its slots): a kind drawn from none of these is never drawn for such a result, so
  // neither the settings dialog nor a settings file may name it for the test.
  FigureInputs figure_inputs;
  // Assumes no normal distribution: the assumption check grades it green on any data of ten rows.
  bool nonparametric = false;
  // The verdict is one p-value, which Multiple Comparisons corrects as one of a family: the test's
  // place (from 1) in that tab's list of such tests; 0 for a test without one p-value.
  int correction_row = 0;
  // Set up in the Variable Test window, which needs a set-up panel and an offer rule for it; the
  // predictor search is started from a window of its own.
  bool variable_test_window = true;
  // What the first, second and third slot take. A third slot that is not `none` is read when given,
  // also where the test can do without it.
  std::array<SlotShape, 3> slots{SlotShape::one, SlotShape::one, SlotShape::none};
  // The predictor stands in the second slot and the outcome in the first (the regressions of one
  // predictor): the pair figures put the second slot on the x axis.
  bool predictor_second = false;

  bool yields_one_p_value() const { return correction_row > 0; }
};

// Every analysis, in the declaration order of the test names.
const std::vector<const TestSpec*>& test_specs();
// The row of a test name, or nullptr for a name that is none of the thirty.
const TestSpec* test_spec(std::string_view name);

}  // namespace tvx
