#pragma once
// The plot editor's Series, Labels & Lines, Colour scale, Panels and Plot type tabs: one row of the
// editor's table of tabs each (key, when the tab applies, how it is made). The views are thin: what
// they show and every edit come from the headless tab models in src/workspace. Tk thread only.
#include "gui/plot_editor_section.h"

namespace tvx::gui::ped {

SectionSpec series_section_spec();
SectionSpec labels_section_spec();
SectionSpec colorscale_section_spec();
SectionSpec panels_section_spec();
SectionSpec plottype_section_spec();

}  // namespace tvx::gui::ped
