// The figure of a variable: the default kind of its type, the switch to any of the fifteen
// single-variable kinds, and the redraws after a type change or an outlier action.
#include <cmath>
#include <stdexcept>

#include "analysis/statvar.h"
#include "core/log.h"
#include "figures/figure.h"
#include "figures/house_style.h"
#include "figures/plot_designer_time.h"
#include "figures/plot_designer_variable.h"
#include "figures/plot_types.h"
#include "stats/outliers.h"

namespace tvx {

namespace {

namespace PD = PLotDesigner;

using Builder = FigurePair (*)(const Column&, std::string_view, int, int);

// Gives the label bar plot the exact Builder signature, so it can stand in the table and be chosen
// like the others. A function pointer cannot carry default arguments.
FigurePair label_top_bar(const Column& data, std::string_view name, int width, int height) {
  return PD::label_bar_plot(data, name, width, height);
}

struct KindBuilder {
  const char* kind;
  Builder build;
};

// The one place that links a kind to its drawing function. A kind offered by variable_plot_kinds
// but absent here would make generate_plot_for_type throw, so the two must be changed together.
const KindBuilder kBuilders[] = {
    {PlotTypes::DESC_HIST, PD::desc_histogram},
    {PlotTypes::DESC_AREA, PD::desc_area_plot},
    {PlotTypes::DESC_BOX, PD::desc_boxplot},
    {PlotTypes::DESC_VIOLIN, PD::desc_violin},
    {PlotTypes::DESC_ECDF, PD::desc_ecdf},
    {PlotTypes::DESC_STRIP, PD::desc_strip},
    {PlotTypes::CATEG_BAR, PD::category_bar_plot},
    {PlotTypes::CATEG_PIE, PD::category_pie_plot},
    {PlotTypes::CATEG_TREEMAP, PD::category_treemap_plot},
    {PlotTypes::CATEG_LOLLIPOP, PD::category_lollipop_plot},
    {PlotTypes::TIME_AREA, PD::time_area_plot},
    {PlotTypes::TIME_HIST, PD::time_hist_plot},
    {PlotTypes::TIME_LINE, PD::time_line_plot},
    {PlotTypes::TIME_BOX_PERIOD, PD::time_box_period},
    {PlotTypes::LABEL_TOP_BAR, label_top_bar},
};

// Compares the text of the kind, not its address, and returns null for an unknown one; the caller
// has to check.
Builder builder_of(std::string_view kind) {
  for (const auto& b : kBuilders)
    if (kind == b.kind) return b.build;
  return nullptr;
}

}  // namespace

// The first kind of each list is the one draw_desc_plot draws by default for that type. An unknown
// type gets an empty list.
std::vector<std::string_view> variable_plot_kinds(std::string_view type) {
  if (type == Statvar::TYPE_CONTINUOUS)
    return {PlotTypes::DESC_HIST,   PlotTypes::DESC_AREA, PlotTypes::DESC_BOX,
            PlotTypes::DESC_VIOLIN, PlotTypes::DESC_ECDF, PlotTypes::DESC_STRIP};
  if (type == Statvar::TYPE_CATEGORICAL || type == Statvar::TYPE_BINARY)
    return {PlotTypes::CATEG_BAR, PlotTypes::CATEG_PIE, PlotTypes::CATEG_TREEMAP, PlotTypes::CATEG_LOLLIPOP};
  if (type == Statvar::TYPE_DATETIME)
    return {PlotTypes::TIME_AREA, PlotTypes::TIME_HIST, PlotTypes::TIME_LINE, PlotTypes::TIME_BOX_PERIOD};
  if (type == Statvar::TYPE_LABEL) return {PlotTypes::LABEL_TOP_BAR};
  return {};
}

// Narrows the list to what the number of valid values can carry. With one value a continuous
// variable keeps histogram, area, box and strip, and loses violin and ECDF; with none, nothing is
// offered.
std::vector<std::string_view> variable_plot_kinds(std::string_view type, std::size_t valid) {
  std::vector<std::string_view> out;
  if (valid == 0) return out;
  for (const std::string_view kind : variable_plot_kinds(type)) {
    const bool needs_two =
        kind == PlotTypes::DESC_VIOLIN || kind == PlotTypes::DESC_ECDF || kind == PlotTypes::TIME_BOX_PERIOD;
    if (valid >= 2 || !needs_two) out.push_back(kind);
  }
  return out;
}

// Only builds and returns the picture; the stored figure and its kind stay as they are. Unlike
// draw_desc_plot it does not switch to the notice for too few values.
FigurePair Statvar::generate_plot_for_type(std::string_view plot_type, int width, int height) const {
  const Builder build = builder_of(plot_type);
  if (!build) throw std::invalid_argument("Unknown descriptive plot type: '" + std::string(plot_type) + "'");
  return build(*data(), name, width, height);
}

void Statvar::draw_desc_plot(double height, double aspect_ratio, std::shared_ptr<const void> draw_setting) {
  // A size that is not a positive finite number would give a zero, negative or absurd picture
  // (a zero aspect ratio divides by zero): refuse it before anything is changed.
  if (!std::isfinite(height) || !std::isfinite(aspect_ratio) || height < 1 || aspect_ratio <= 0)
    throw std::invalid_argument("Statvar.draw_desc_plot: the figure size must be positive (height " +
                                std::to_string(height) + ", aspect ratio " + std::to_string(aspect_ratio) + ")");
  // The aspect ratio is height divided by width: a height of 400 with a ratio of 0.5 gives a width
  // of 800.
  const double w = std::trunc(height / aspect_ratio);
  // The width can still fail when both inputs passed: height 1 with ratio 4 gives 0.25, cut to 0.
  // The upper limit also catches an infinite width and keeps the conversions to int below in
  // range.
  if (!(w >= 1) || w > 100'000 || height > 100'000)
    throw std::invalid_argument("Statvar.draw_desc_plot: a figure of " + std::to_string(w) + " x " +
                                std::to_string(height) + " pixels is out of range");
  // Size and setting are stored only after all checks, so a refused call leaves the last good ones
  // for redraw.
  setting_ = std::move(draw_setting);
  fig_height_ = height;
  fig_aspect_ratio_ = aspect_ratio;
  const int width_px = static_cast<int>(w);
  const int height_px = static_cast<int>(height);

  const Column& c = *data();
  const std::size_t n = c.count_valid();
  FigurePair pair;
  // With at most one value there is nothing to scan or plot, so the outlier flag is dropped and a
  // notice takes the place of the chart.
  if (n <= 1) {
    has_outliers_ = false;
    pair = insufficient_data_plot(name, width_px, height_px, static_cast<long>(n));
  } else {
    // The bar plot serves categorical and binary variables, and also any type not named below.
    Builder build = PD::category_bar_plot;
    if (type == TYPE_CONTINUOUS) {
      has_outliers_ = stats::find_outliers(c).has_outliers;
      build = PD::desc_histogram;
    } else if (type == TYPE_DATETIME) {
      build = PD::time_area_plot;
    } else if (type == TYPE_LABEL) {
      build = label_top_bar;
    }
    pair = build(c, name, width_px, height_px);
  }
  pair.figure["layout"]["width"] = width_px;
  pair.figure["layout"]["height"] = height_px;
  // A new document is made instead of changing the old one, so anyone still holding the previous
  // figure keeps it intact.
  figure_ = std::make_shared<const FigureJson>(std::move(pair.figure));
  fig_type_ = std::move(pair.kind);
}

// Replaces document and kind together so that they keep matching. The stored size is not touched,
// so a later redraw puts the default kind of the type in place of this figure.
void Statvar::set_figure(std::shared_ptr<const FigureJson> doc, std::optional<std::string> kind) {
  figure_ = std::move(doc);
  fig_type_ = std::move(kind);
}

// Does nothing until a size has been stored, so the outlier actions can call it for a variable
// that was never drawn.
void Statvar::redraw() {
  if (fig_height_ && fig_aspect_ratio_) draw_desc_plot(*fig_height_, *fig_aspect_ratio_, setting_);
}

}  // namespace tvx
