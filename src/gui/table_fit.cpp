/*
 * Widens a table column to its longest text and uses the same number as the minimum, so that Tk
 * cannot squeeze the column and cut it.
 */
#include "gui/table_fit.h"

#include "tk/style.h"
#include "workspace/result_view_model.h"

namespace tvx::gui {

int fit_fixed_column(const tk::ttk::Treeview& tree, const std::string& column, int rule_width, int heading_px,
                     const tk::Obj& cell_font, const std::vector<std::string>& cells) {
  const int width = fitted_column_width(rule_width, heading_px, tk::font_measure(cell_font, cells));
  tree.column(column, {{"-width", width}, {"-minwidth", width}});
  return width;
}

}  // namespace tvx::gui
