/*
 * Makes the small widgets that the editor's tab views share and passes their edits on. The section
 * owns each swatch made here until forget_controls drops it, while labels and hints go back to the
 * caller. A tab model's change reaches the editor as one flag, true when the change is structural.
 */
#include "gui/plot_editor_tab_view_kit.h"

namespace tvx::gui::ped {

void ViewSection::report(tvx::ped::TabChange change) {
  if (change == tvx::ped::TabChange::none) return;
  changed(change == tvx::ped::TabChange::structural);
}

void ViewSection::forget_controls() {
  swatches_.clear();
  held_.clear();
}

ColorSwatch& ViewSection::swatch(const tk::Widget& parent, std::optional<std::string> color,
                                 std::optional<double> alpha, ColorSwatch::OnCommit on_commit, Cell at,
                                 AlphaBox alpha_box) {
  // Each swatch sits behind its own pointer, so the reference returned stays good while the vector
  // grows, up to the next forget_controls.
  swatches_.push_back(std::make_unique<ColorSwatch>(parent, std::move(color), alpha, std::move(on_commit),
                                                    std::move(at), editor.dialogs(), alpha_box));
  return *swatches_.back();
}

tk::ttk::Label ViewSection::small_label(const tk::Widget& parent, const std::string& text, Cell at) {
  tk::ttk::Label l(parent, {{"-text", text}, {"-font", editor.small_font()}});
  tk::Options grid{{"-row", at.row}, {"-column", at.col}, {"-sticky", "w"}, {"-padx", 2}};
  // The cell's own options come last, so Tk lets them override the defaults above.
  for (const auto& o : at.grid) grid.push_back(o);
  l.grid(grid);
  return l;
}

tk::ttk::Label ViewSection::hint(const tk::Widget& parent, const std::string& text, int row, int columns) {
  tk::ttk::Label l(parent,
                   {{"-text", text}, {"-font", editor.small_font()}, {"-wraplength", 380}, {"-justify", "left"}});
  l.grid({{"-row", row}, {"-column", 0}, {"-columnspan", columns}, {"-sticky", "w"}, {"-padx", 6}, {"-pady", 2}});
  return l;
}

}  // namespace tvx::gui::ped
