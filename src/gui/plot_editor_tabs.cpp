// The plot editor's tabs in their order: one row per tab.
#include "gui/plot_editor_section.h"

namespace tvx::gui::ped {

const std::vector<SectionSpec>& section_table() {
  static const std::vector<SectionSpec> table{};
  return table;
}

}  // namespace tvx::gui::ped
