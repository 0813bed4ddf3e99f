#pragma once
// What every figure has in common: the house style, the series colours and the placeholder for
// too little data.
#include <string>
#include <string_view>
#include <vector>

#include "figures/figure.h"

namespace tvx {

// The two text sizes of the user settings, read at the moment a figure is built.
struct FigureTextSizes {
  int large;
  int small;
};
FigureTextSizes figure_text_sizes();

// Within its life, figures built on this thread take the given sizes instead of the settings': a
// figure drawn again later looks as it did when first drawn, whatever the settings are now.
class FigureTextSizesScope {
 public:
  explicit FigureTextSizesScope(FigureTextSizes sizes);
  ~FigureTextSizesScope();
  FigureTextSizesScope(const FigureTextSizesScope&) = delete;
  FigureTextSizesScope& operator=(const FigureTextSizesScope&) = delete;

 private:
  FigureTextSizes saved_{};
  bool had_ = false;
};

// The default qualitative colour sequence ("rgb(31, 119, 180)", ...), and entry i modulo its length.
const std::vector<std::string>& default_colors();
const std::string& series_color(std::size_t i);
// The trend of the scatter figures: the least-squares line with its 95 % band of the fitted mean
// over plain points, and the lone line in the strength each denser picture needs to stand out.
inline constexpr const char* TREND_LINE_COLOR = "rgba(255, 0, 0, 1)";
inline constexpr const char* TREND_BAND_FILL = "rgba(255, 0, 0, 0.2)";
inline constexpr const char* TREND_BAND_EDGE = "rgba(255,255,255,0)";  // no outline
inline constexpr const char* TREND_OVER_MARGINALS = "rgba(255,0,0,0.8)";
inline constexpr const char* TREND_OVER_HEXBINS = "rgba(255,80,80,0.9)";
inline constexpr const char* TREND_OVER_CONTOURS = "rgba(255,0,0,0.85)";
// "rgb(r, g, b)" -> "rgba(r, g, b, alpha)"; other texts come back unchanged.
std::string with_alpha(const std::string& rgb, double alpha);

// The house layout. `extra` is merged shallowly: each of its top-level keys replaces the styled
// entry of that key whole.
FigureJson make_layout(std::string_view title, std::string_view xlabel, std::string_view ylabel, int width, int height,
                       bool x_grid = false, bool y_grid = true, const FigureJson& extra = nullptr);

// The inline style block of the older builders: the same values, but the paper background is
// left to the template. Merged into the figure's layout.
void apply_inline_style(Figure& fig, int width, int height);

// The placeholder for too little data; its kind is always "Histogram".
FigurePair insufficient_data_plot(std::string_view name, int width, int height, long n = 0);

}  // namespace tvx
