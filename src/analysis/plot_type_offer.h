#pragma once
// Which figure kinds a figure holder can be switched to in the plot editor: by the test of a
// result, by the variable type of a grouped pane's figure, or by the current kind of a variable's
// own figure. The lists are fixed and ordered as the editor offers them; a result is offered the
// kinds of its test's list that what it holds can draw, and the kind it is drawn in.
#include <string>
#include <string_view>
#include <vector>

namespace tvx {

class StatAnalysis;
class Statvar;

// What the offer reads of a holder. A holder that cannot draw another kind (a combined figure,
// or none at all) leaves `can_redraw` false and is offered nothing.
struct PlotTypeHolder {
  bool can_redraw = false;
  std::string test;                  // a result's test; empty for a variable
  bool has_second_variable = false;  // a result's second slot is filled
  bool grouped_desc = false;         // a grouped pane's figure
  std::string variable_type;         // the type of the (first) variable, for a grouped pane
  std::string fig_type;              // the kind drawn now; a result is offered it too
  // A variable's own figure of at most one valid value: the placeholder, whose kind belongs to no
  // list of the variable's type. Such a variable is offered the kinds of its type (variable_type)
  // that draw from its `valid_values`.
  bool few_values = false;
  std::size_t valid_values = 0;
  // A result's kinds its shape can never draw (result_plot_kind_applies): a kind whose inputs the
  // result does not hold (the groups' statistics of a rank test, a contingency table), the kinds
  // comparing outcomes for a one-outcome result, a group kind without a grouping side. Never
  // offered.
  std::vector<std::string> refused_kinds;
};

PlotTypeHolder plot_type_holder(const StatAnalysis& result);
// A variable's own figure.
PlotTypeHolder plot_type_holder(const Statvar& variable);
// A grouped pane's figure of `variable` (the grouped kinds go by its type).
PlotTypeHolder grouped_plot_type_holder(const Statvar& variable, std::string fig_type);

std::vector<std::string> available_plot_types(const PlotTypeHolder& holder);

// The kinds of one test before the grouping kinds are taken out; empty for an unknown test.
std::vector<std::string> test_plot_types(std::string_view test);
// Whether some result of the test can be drawn in the kind: a result kind drawn from an input the
// test's results hold (TestSpec::figure_inputs). A kind that also needs data a run may lack (a
// grouping side, enough rows) counts; false for an unknown test. The plot editor's lists, the
// settings dialog's rows and the check of a settings file hold to it.
bool test_draws_kind(std::string_view test, std::string_view kind);
// The grouped kinds offered for a grouped pane of a variable of this type; empty for other types.
std::vector<std::string> grouped_plot_types(std::string_view variable_type);
// The kinds that need a grouping variable.
bool needs_group(std::string_view kind);

}  // namespace tvx
