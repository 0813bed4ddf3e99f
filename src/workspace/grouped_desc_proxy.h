#pragma once
// The figure holder the plot editor is given for a grouped pane: it looks like a variable (so
// the editor takes it), carries the grouped figure and draws the other grouped figure kinds of
// its variable's type.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/statvar.h"
#include "figures/figure.h"
#include "figures/result_shapes.h"

namespace tvx::gui {

class GroupedDescProxy : public Statvar {
 public:
  // By this marker the editor's plot-type page knows to offer the grouped kinds
  // (`grouped_plot_types`, analysis/plot_type_offer.h).
  static constexpr bool _is_grouped_desc = true;

  // Shares the variable's name, type and data column; counts the variable's values (rows)
  // against the grouping values (columns) over the rows where both have one. No name is
  // registered with the name cleaner, and there are no descriptives or outlier state.
  GroupedDescProxy(std::shared_ptr<Statvar> variable, std::shared_ptr<Statvar> group_var, FigureJson figure,
                   std::string fig_type);

  // The figure of one grouped kind, not stored: the four time kinds from the variable's dates;
  // for a continuous variable the ten group-comparison kinds (grouping values from v2); for any
  // other the five count-table kinds. Throws std::invalid_argument for any other kind; builder
  // errors pass through.
  FigurePair generate_plot_for_type(std::string_view plot_type, int width, int height) const;

  std::shared_ptr<Statvar> v1, v2;
  ContingencyTable contingency_table;
};

}  // namespace tvx::gui
