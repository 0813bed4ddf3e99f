#pragma once
// Columns of fixed width in a table that widen to their heading and their widest cell (larger
// text sizes, German headings, long names) instead of cutting them. Tk thread only.
#include <string>
#include <vector>

#include "tk/widgets.h"

namespace tvx::gui {

// Sets `column` of `tree` to `rule_width`, widened to `heading_px` and to the widest of `cells`
// measured in `cell_font`; its least width is the same. Returns the width set.
int fit_fixed_column(const tk::ttk::Treeview& tree, const std::string& column, int rule_width, int heading_px,
                     const tk::Obj& cell_font, const std::vector<std::string>& cells);

}  // namespace tvx::gui
