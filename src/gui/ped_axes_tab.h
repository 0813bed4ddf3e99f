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
  // Writes `value` at `path` into every axis the edit reaches, and commits.
  void write(const std::vector<std::string>& path, const FigureJson& value);
  // The tab's groups, top to bottom, for the edited axis `ax`.
  void build_axis_choice(const std::string& ax);
  void build_title(const std::string& ax);
  void build_ticks(const std::string& ax);
  void build_range(const std::string& ax, bool category);
  void build_numeric_range(Group& g, const std::string& ax);
  void build_gridlines(const std::string& ax);
  // A line's row of the gridlines group: shown, colour (its alpha kept) and width.
  struct LineKeys {
    const char* label;
    const char* show;
    bool shown_when_absent;
    const char* colour;
    const char* colour_when_absent;
    const char* width;
  };
  void line_row(Group& g, const std::string& ax, int r, const LineKeys& keys);
  void build_categories(const std::string& ax, std::vector<std::string> cats);
  std::string axis_;
  std::shared_ptr<tk::Variable> all_;
};

}  // namespace tvx::gui::ped
