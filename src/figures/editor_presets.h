#pragma once
// Ready-made appearance styles, the editor's palettes (the combiner's, then greys), figure sizes and
// the greyscale styling that tells series apart by symbols, dashes and fill patterns.
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "figures/figure_model.h"

namespace tvx::ped {

// Palette key -> hex colours in offer order: the combiner's table unchanged, then "greys".
const std::vector<std::pair<std::string, std::vector<std::string>>>& palettes();
// The colours of a palette key; throws std::invalid_argument ("unknown palette 'x'").
const std::vector<std::string>& palette(std::string_view key);
std::string palette_label(std::string_view key);

const std::vector<std::string>& preset_keys();
std::string preset_label(std::string_view key);

struct SizePreset {
  std::string key;
  int width = 0, height = 0;
};
const std::vector<SizePreset>& size_presets();
std::string size_preset_label(std::string_view key);

const std::vector<std::string>& bw_symbols();
const std::vector<std::string>& bw_dashes();
const std::vector<std::string>& bw_patterns();

// An unknown key throws std::invalid_argument ("unknown preset 'x'") before anything is written.
void apply_preset(FigureModel& model, std::string_view key);
// The model's figure in style `key`, the model unchanged: the one figure the editor previews for a
// chosen style, applies and exports. Throws as apply_preset does.
FigureJson styled_figure(const FigureModel& model, std::string_view key);
void apply_bw_styles(FigureModel& model);

}  // namespace tvx::ped
