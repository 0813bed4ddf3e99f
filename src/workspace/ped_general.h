#pragma once
// The General tab's rules over the figure model: title, size with a locked ratio, margins,
// backgrounds, fonts, the scaling of every font, and the export hint. Each handler changes the
// document (or not) and says what the tab must show; the tab commits.
#include <array>
#include <optional>
#include <string>

#include "figures/figure_model.h"

namespace tvx::ped::general {

// What the title group shows.
struct TitleView {
  bool show = false;
  std::string text;  // entities decoded, a bold wrapper around the whole text left out
  double size = 16;
  std::string align;  // "ped_left", "ped_center", "ped_right"
  bool bold = false;
  std::string subtitle;
  std::string color = "#000000";
};
TitleView title_view(const FigureModel& model);

// Show ticked: the title becomes the entry's trimmed text, or "Title" for an empty entry; returns
// what the entry shows afterwards. Unticked: the title text becomes empty.
std::string show_title(FigureModel& model, bool on, const std::string& entry);
// A typed title; a bold title stays bold. Returns whether Show is ticked afterwards.
bool commit_title(FigureModel& model, const std::string& typed);
void set_align(FigureModel& model, const std::string& align_key);
void set_subtitle(FigureModel& model, const std::string& typed);

// Width or height typed (clamped to 100..6000). With the lock the other side keeps the previous
// ratio (800 x 500 where a previous side is absent or zero), rounded half to even; returns that
// side's new value. An emptied box changes nothing: `changed` is false.
struct SizeChange {
  bool changed = false;
  std::optional<int> other;
};
SizeChange commit_width(FigureModel& model, std::optional<double> typed, bool lock);
SizeChange commit_height(FigureModel& model, std::optional<double> typed, bool lock);
void apply_size_preset(FigureModel& model, std::size_t index);

// Sides in the order top, bottom, left, right.
using MarginBoxes = std::array<std::optional<double>, 4>;
bool margins_automatic(const FigureModel& model);
MarginBoxes margin_boxes(const FigureModel& model);
void set_auto_margins(FigureModel& model, bool on, const MarginBoxes& boxes);
// False for an emptied box (nothing to commit); else the side is set and the margins are no
// longer automatic.
bool commit_margin(FigureModel& model, std::size_t side, std::optional<double> typed);

bool paper_transparent(const FigureModel& model);
void set_transparent(FigureModel& model, bool on);

void commit_font_family(FigureModel& model, const std::string& family);
void commit_font_size(FigureModel& model, std::optional<double> size);
// The percentage typed into the scale box: applied (true, a structural change) unless it is not
// a number, not positive or within 0.01 of 100.
bool apply_scale(FigureModel& model, const std::string& typed);

// The export scale a typed value gives: whole, 2 for none or 0, at most 1..8.
int export_scale_from(std::optional<double> typed);
// "{w} × {h} px — about {dpi} dpi at 90 mm width" for the layout size times the scale.
std::string export_hint(const FigureJson& fig, double scale);

}  // namespace tvx::ped::general
