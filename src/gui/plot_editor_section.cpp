/*
 * Gives each tab a scrollable page and a fixed rebuild order: old controls out, new ones in,
 * geometry settled, then the tab's own measuring.
 */
#include "gui/plot_editor_section.h"

#include "core/i18n.h"

namespace tvx::gui::ped {

Section::Section(SectionHost& host, const tk::Widget& book)
    : editor(host), notebook(book), frame(book), body(frame.inner) {
  body.grid_columnconfigure(0, {{"-weight", 1}});
}

Section::~Section() = default;

std::string Section::title() const { return tr("ped_tab_" + std::string(key())); }

tvx::ped::FigureModel& Section::model() const { return editor.model(); }

void Section::rebuild() {
  for (const auto& child : body.winfo_children()) child.destroy();
  build();
  // Without this the bounding box would be taken before the new controls have their sizes.
  tk::Interp::get().update_idletasks();
  frame.canvas.configure({{"-scrollregion", frame.canvas.cmd("bbox", "all")}});
  laid_out();
}

}  // namespace tvx::gui::ped
