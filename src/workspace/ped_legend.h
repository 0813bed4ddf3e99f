#pragma once
// The Legend tab's rules over the figure model: which legend is edited, its visibility, title,
// sizes, position from a fixed list (shared with the Panels tab), orientation, colours and the
// legend-group titles. Each handler writes the document; the tab commits.
#include <optional>
#include <string>
#include <vector>

#include "figures/figure_model.h"

namespace tvx::ped::legend {

struct Position {
  const char* key;  // translation key of the label
  double x, y;
  const char* xanchor;
  const char* yanchor;
  const char* orientation;  // written with the entry: "v", or "h" for below and above
};
const std::vector<Position>& positions();

// The legend the tab edits: `current` while the model still has it, else the first.
std::string edited_legend(const FigureModel& model, const std::string& current);
// The label of each of the model's legends, in order.
std::vector<std::string> legend_labels(const FigureModel& model);

bool shown(const FigureModel& model, const std::string& name);
void set_shown(FigureModel& model, const std::string& name, bool on);

std::string title_text(const FigureModel& model, const std::string& name);
void set_title_text(FigureModel& model, const std::string& name, const std::string& typed);
double title_size(const FigureModel& model, const std::string& name);
double item_size(const FigureModel& model, const std::string& name);
// Writes a value at a path of the legend's map, making maps on the way; none removes it.
void set_path(FigureModel& model, const std::string& name, const std::vector<std::string>& path,
              std::optional<FigureJson> value);

// The entry of `positions()` the legend's place fits: the nearest within 0.05 each way (below and
// above only with a horizontal legend), anchors breaking ties; 0 ("Outside right, top") when none.
std::size_t recognised_position(const FigureModel& model, const std::string& name);
void set_position(FigureModel& model, const std::string& name, std::size_t index);

bool has_group_titles(const FigureModel& model);
bool group_titles_shown(const FigureModel& model);
void set_group_titles(FigureModel& model, bool on);

}  // namespace tvx::ped::legend
