#pragma once
// The General tab: title, size, margins, backgrounds, fonts and the export settings. The rules are
// in workspace/ped_general.h; this view builds the controls and commits.
#include <memory>

#include "gui/plot_editor_section.h"

namespace tvx::gui::ped {

class GeneralSection : public Section {
 public:
  using Section::Section;
  static constexpr std::string_view KEY = "general";
  std::string_view key() const override { return KEY; }
  void build() override;

 private:
  // The tab's groups, top to bottom.
  void build_title();
  void build_size();
  void build_margins();
  void build_background();
  // A background colour's row: its label and the swatch that writes the colour into `layout_key`.
  std::shared_ptr<ColorSwatch> background_row(Group& g, const char* label_key, const char* layout_key);
  void build_fonts();
  void build_export();
  void refresh_hint();
  std::shared_ptr<tk::Widget> hint_;
  std::shared_ptr<tk::Variable> lock_;
};

}  // namespace tvx::gui::ped
