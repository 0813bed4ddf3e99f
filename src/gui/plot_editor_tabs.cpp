// The plot editor's tabs in their order: one row per tab.
#include "gui/ped_axes_tab.h"
#include "gui/ped_general_tab.h"
#include "gui/ped_legend_tab.h"
#include "gui/plot_editor_section.h"
#include "gui/plot_editor_tab_views.h"

namespace tvx::gui::ped {

// Three rows are written out here as key, test and factory; the other five arrive finished from
// the spec functions. The General row's test passes for every figure.
const std::vector<SectionSpec>& section_table() {
  // Built at the first call and kept until the program ends, so callers may hold the reference.
  // The spec functions thus run on first use, not during static initialisation, whose order across
  // source files is not fixed.
  static const std::vector<SectionSpec> table{
      {GeneralSection::KEY, [](const tvx::ped::FigureModel&, const tvx::ped::EditorHolder&) { return true; },
       [](SectionHost& e, const tk::Widget& nb) { return std::make_unique<GeneralSection>(e, nb); }},
      {LegendSection::KEY,
       [](const tvx::ped::FigureModel& m, const tvx::ped::EditorHolder&) { return LegendSection::applies(m); },
       [](SectionHost& e, const tk::Widget& nb) { return std::make_unique<LegendSection>(e, nb); }},
      {AxesSection::KEY,
       [](const tvx::ped::FigureModel& m, const tvx::ped::EditorHolder&) { return AxesSection::applies(m); },
       [](SectionHost& e, const tk::Widget& nb) { return std::make_unique<AxesSection>(e, nb); }},
      series_section_spec(),
      labels_section_spec(),
      colorscale_section_spec(),
      panels_section_spec(),
      plottype_section_spec(),
  };
  return table;
}

}  // namespace tvx::gui::ped
