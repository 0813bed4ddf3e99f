#pragma once
// What the five tab views share: a commit of a tab model's change through the editor, the
// widgets' state kept alive between builds, the small-font label and the hint line.
#include <memory>
#include <string>
#include <vector>

#include "gui/editor_kit.h"
#include "gui/plot_editor_section.h"
#include "workspace/plot_editor_tab_change.h"

namespace tvx::gui::ped {

// A tab whose controls are made by `build` from a model view; the variables, spin boxes and
// swatches of the last build stay alive with it.
class ViewSection : public Section {
 public:
  using Section::Section;

 protected:
  // Reports a tab model's change to the editor (nothing for none).
  void report(tvx::ped::TabChange change);
  void forget_controls();
  void keep(std::shared_ptr<void> held) { held_.push_back(std::move(held)); }
  void keep(const Spin& s) {
    held_.push_back(s.box);
    held_.push_back(s.var);
  }
  ColorSwatch& swatch(const tk::Widget& parent, std::optional<std::string> color, std::optional<double> alpha,
                      ColorSwatch::OnCommit on_commit, Cell at, AlphaBox alpha_box = AlphaBox::beside);
  // A label in the editor's small font.
  tk::ttk::Label small_label(const tk::Widget& parent, const std::string& text, Cell at);
  // A hint in the small font, wrapped at 380 pixels, over `columns` columns.
  tk::ttk::Label hint(const tk::Widget& parent, const std::string& text, int row, int columns);

 private:
  std::vector<std::shared_ptr<void>> held_;
  std::vector<std::unique_ptr<ColorSwatch>> swatches_;
};

}  // namespace tvx::gui::ped
