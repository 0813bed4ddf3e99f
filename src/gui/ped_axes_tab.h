#pragma once
// The Axes tab: one cartesian axis at a time, or every axis of its letter in a figure of several
// panels. Rules in workspace/ped_axes.h.
#include <memory>

#include "gui/plot_editor_section.h"

namespace tvx::gui::ped {

class AxesSection : public Section {
 public:
  using Section::Section;
  static constexpr std::string_view KEY = "axes";
  static bool applies(const tvx::ped::FigureModel& model);
  std::string_view key() const override { return KEY; }
  void build() override;
  const std::string& edited() const { return axis_; }
  void set_edited(const std::string& key) { axis_ = key; }

 private:
  std::vector<std::string> targets() const;
  std::string axis_;
  std::shared_ptr<tk::Variable> all_;
};

}  // namespace tvx::gui::ped
