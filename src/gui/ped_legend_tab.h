#pragma once
// The Legend tab: one legend at a time (a grid has one per panel). Rules in workspace/ped_legend.h.
#include "gui/plot_editor_section.h"

namespace tvx::gui::ped {

class LegendSection : public Section {
 public:
  using Section::Section;
  static constexpr std::string_view KEY = "legend";
  static bool applies(const tvx::ped::FigureModel& model);
  std::string_view key() const override { return KEY; }
  void build() override;
  const std::string& edited() const { return legend_; }

 private:
  std::string legend_ = "legend";
};

}  // namespace tvx::gui::ped
