#pragma once
// The resolved figure: every default filled in (template, colours, fonts, axis types, ranges,
// ticks, legend), so that drawing only reads resolved values.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "render/canvas.h"
#include "render/doc.h"
#include "render/text.h"

namespace tvx::render::detail {

enum class AxisType { linear, log, date, category };

struct Tick {
  double v = 0;  // linear coordinate (log10 for log axes, ms for dates, index for categories)
  std::string text;
  bool minor_label = false;  // the small digits between decades of a log axis
  double dx = 0, dy = 0;     // the label moved off its place, pixels (right, down)
};

// What one trace asks of an axis's auto-range: its values and their padding.
struct Extent {
  double lo = NAN, hi = NAN;                // in linear coordinates
  double pad_lo = 0, pad_hi = 0;            // pixels
  bool extra_lo = false, extra_hi = false;  // the 5 % "padded" extension
  bool tozero = false;
};

struct Axis {
  std::string name;  // "xaxis2"
  std::string id;    // "x2"
  char letter = 'x';
  Obj spec;
  AxisType type = AxisType::linear;
  bool type_given = false;

  bool visible = true, showgrid = true, zeroline = true, showline = false, showticklabels = true;
  std::string mirror;  // "", "true", "ticks", "all", "allticks"
  Color color, gridcolor, linecolor, zerolinecolor, tickcolor, tickfont_color, title_color;
  std::vector<double> griddash;  // empty: solid
  double gridwidth = 1, linewidth = 1, zerolinewidth = 1, ticklen = 5, tickwidth = 1;
  std::string ticks;  // "", "outside", "inside"
  FontSpec tickfont, title_font;
  std::optional<double> tickangle;
  std::string tickformat, tickprefix, ticksuffix, exponentformat = "B", tickmode;
  std::optional<double> standoff;
  std::string title;
  double domain0 = 0, domain1 = 1;
  std::string anchor, overlaying, side, matches;
  std::optional<double> position;
  std::string autorange = "true";
  std::optional<std::pair<double, double>> range_given;  // linear coordinates
  std::string rangemode = "normal";
  std::string categoryorder = "trace";
  std::vector<std::string> categoryarray;
  Val dtick_json;
  Val tick0_json;
  int nticks = 0;
  bool radial = false;  // a polar subplot's radial axis: twice the automatic tick count
  bool has_tickvals = false;
  std::vector<double> tickvals;  // linear coordinates
  std::vector<std::string> ticktext;
  bool separatethousands = false;

  // Made only for traces that stand in the legend alone: nothing of it is drawn.
  bool phantom = false;
  // `automargin`: the sides of the picture whose margins may grow to hold the tick labels and
  // the title (true: all four).
  struct {
    bool l = false, r = false, t = false, b = false;
    bool any() const { return l || r || t || b; }
  } automargin;

  // Filled while resolving.
  std::vector<std::string> categories;
  std::unordered_map<std::string, int> cat_index;
  std::vector<Extent> extents;
  bool used = false;
  double r0 = 0, r1 = 1;          // range in linear coordinates, r0 at the start (left / bottom)
  double offset = 0, length = 1;  // pixels along the axis: x from the left, y from the top
  double line_pos = 0;            // pixel of the axis line across (y for x axes, x for y axes)
  double dtick = 1;               // resolved step (months for "M" steps, in `dtick_months`)
  int dtick_months = 0;
  std::string dtick_log;  // "D1", "D2" or "L" steps on log axes
  double tick0 = 0;
  std::string tickround_date;  // "y", "m", "d", "M", "S"
  int tickround = 0;
  int tick_exponent = 0;
  std::vector<Tick> tick_list;
  // The laid-out tick labels, kept from measuring the margins to drawing (texts and sizes match).
  struct LabelBlock {
    std::string text;
    double size = 0;
    TextBlock block;
  };
  mutable std::vector<LabelBlock> label_blocks;
  double depth = 0;  // pixels of ticks and labels outside the axis line
  Axis* anchor_axis = nullptr;

  // Data value -> linear coordinate (NaN for gaps). Category data add categories.
  double to_lin(const Data& d, std::size_t i, bool add_category = true);
  double value_to_lin(const Val& v, bool add_category = false);  // shapes, annotations
  double text_to_lin(const std::string& s, bool add_category);
  int add_category(const std::string& s);
  // Linear coordinate -> pixel along the axis.
  double l2p(double v) const {
    return offset + (v - r0) / (r1 - r0) * length * (letter == 'x' ? 1 : -1) + (letter == 'x' ? 0 : length);
  }
  double p2l(double p) const;
  double lo() const { return std::min(r0, r1); }
  double hi() const { return std::max(r0, r1); }
};

class Figure;

struct LegendItem {
  std::string text;
  std::function<void(Canvas&, double x, double y)> symbol;  // centre of the 40-px symbol slot
  bool legendonly = false;
  std::string group;
  int rank = 1000;
  // The title of a legend group: a header line without symbol, in its own font.
  bool group_title = false;
  FontSpec font;
  Color font_color;
};

class Trace {
 public:
  virtual ~Trace() = default;
  int index = 0;
  std::string path;  // "data[3]"
  std::string type;
  Obj spec;
  std::string name;
  bool visible = true, legendonly = false;
  bool showlegend = true;
  bool showlegend_given = false;
  std::string legend = "legend";
  std::string legendgroup;
  Obj legendgrouptitle;  // {text, font} of the trace's legend group, when it names one
  double legendrank = 1000;
  std::string xaxis = "x", yaxis = "y";
  Axis* xa = nullptr;
  Axis* ya = nullptr;
  Color color;  // the colour from the colour cycle
  double opacity = 1;
  std::string orientation = "v";

  // Reads the data arrays (before the axes are typed).
  virtual void load() {}
  // Values that decide the auto-type of the axis with this letter (plotly.js looks at the first
  // trace with data on an axis).
  virtual void axis_values(char letter, std::vector<const Data*>& out, std::vector<std::string>& extra) const {}
  // Traces that span several cartesian subplots of their own (a scatter matrix) create and
  // place those axes here, before the axes are typed.
  virtual void claim_axes(Figure& fig) {}
  // Convert data with the typed axes; compute what the trace needs; register categories.
  virtual void calc(Figure& fig) = 0;
  // Contribute extents to the axes (after cross-trace positioning).
  virtual void extents(Figure& fig) {}
  virtual void draw(Canvas& canvas, const Figure& fig) const = 0;
  // What a cartesian trace draws outside the clip to its plot area (plotly.js's
  // `cliponaxis: false` lets a scatter trace's markers and texts run into the margins).
  virtual void draw_unclipped(Canvas& canvas, const Figure& fig) const {}
  virtual void legend_items(const Figure& fig, std::vector<LegendItem>& out) const;
  virtual bool cartesian() const { return true; }
  // A trace that draws nothing and only stands in the legend: hidden to "legendonly", or (a
  // legend proxy) without a single point. Its axes show only when a drawing trace uses them too.
  virtual bool legend_only() const { return legendonly; }
  virtual int layer() const { return 2; }  // heatmaps 0, bars 1, the rest 2
  virtual bool default_showlegend() const { return true; }
  virtual bool pie_like() const { return false; }
  // Draws the trace's legend symbol.
  virtual void legend_symbol(Canvas& canvas, double x, double y) const;
  // The sizes its texts are drawn at (a shrunk inside text at its shrunk size), under the kind
  // of text layout.uniformtext makes uniform: "bar" for bars and histograms.
  virtual void text_sizes(const Figure&, std::map<std::string, std::vector<double>>&) const {}
  // The colour bar this trace shows, if any.
  virtual struct ColorBarSpec* colorbar() { return nullptr; }
  // The same for reading, as the painter and the inspection read it.
  const struct ColorBarSpec* colorbar() const { return const_cast<Trace*>(this)->colorbar(); }
  // The z values its level lines are drawn at (contours; empty for the others).
  virtual std::vector<double> contour_levels() const { return {}; }
  Rect plot_rect() const;
};

struct ColorBarSpec {
  bool show = false;
  ColorScale scale;
  double cmin = 0, cmax = 1;
  Obj spec;
  // Resolved box.
  Rect box;
  double thickness = 30, len = 1, x = 1.02, y = 0.5;
  double xpad = 10, ypad = 10;  // room kept around the bar (and its labels) inside its box
  std::string xanchor = "left", yanchor = "middle", lenmode = "fraction", thicknessmode = "pixels";
  std::string title;
  FontSpec title_font, tickfont;
  Color title_color, tick_color;
  std::vector<Tick> ticks;
  double label_width = 0;
  double outlinewidth = 0;
  Color outlinecolor;
  std::string tickformat;
  // A contour trace's bar: filled bands, bottom to top, in place of the gradient (none at all
  // for coloured lines), and lines across the bar at its levels; both in units of z.
  struct Band {
    double lo = 0, hi = 0;
    Color color;
  };
  struct Mark {
    double v = 0;
    Color color;
  };
  bool gradient = true;
  std::vector<Band> bands;
  std::vector<Mark> lines;
  double line_width = 0;
  std::vector<double> line_dash;
};

struct Legend {
  std::string id = "legend";
  Obj spec;
  bool show = false;
  std::string orientation = "v";
  double x = 1.02, y = 1;
  std::string xanchor = "left", yanchor = "auto", xref = "paper", yref = "paper";
  bool x_given = false, y_given = false;
  FontSpec font;
  Color font_color, bgcolor, bordercolor;
  double borderwidth = 0;
  std::string traceorder;
  std::string title;
  FontSpec title_font;
  Color title_color;
  // `title.side`: "top" sets a horizontal legend's title on a line of its own above the entries,
  // "left" before them (a vertical legend's always stands above).
  std::string title_side = "left";
  std::vector<LegendItem> items;
  Rect box;
  TextBlock title_block;
  std::vector<TextBlock> blocks;
  std::vector<std::pair<double, double>> positions;  // item row origin inside the box
  std::vector<double> heights;
  double itemwidth = 30;
  double tracegroupgap = 10;
  // The width a horizontal legend's rows may take; 0: the plot area's, as plotly.js takes it.
  double max_width = 0;
};

struct Margins {
  double l = 80, r = 80, t = 100, b = 80, pad = 0;
};

// What a part drawn outside the plot area asks of the margins, as plotly.js's automatic margins
// take it: per side, the pixels it needs past a point at a fraction of the plot area (x from the
// left, y from the bottom). A side it does not push is absent.
struct MarginPush {
  struct Side {
    double frac = 0, size = 0;
  };
  std::optional<Side> l, r, t, b;
};

// A title as a picture that keeps it inside draws it: its markup (and its subtitle's) with line
// breaks put in, and its font size.
struct TitleFit {
  std::string text, subtitle;
  double size = 0;
};

class Figure {
 public:
  nlohmann::json layout_doc;  // the layout merged over its template
  Obj layout;
  double width = 700, height = 450;
  double layout_width = 700, layout_height = 450;  // the layout's own, before a size it is laid out at
  Margins margin;
  Margins margin_given;            // as the layout asks, before anything pushes them
  std::vector<MarginPush> pushes;  // legends and colour bars outside the plot area
  Rect plot;                       // the plot area inside the margins
  FontSpec font;
  Color font_color;
  Color paper_bg, plot_bg;
  std::vector<std::string> colorway;
  std::string template_name = "plotly";
  nlohmann::json template_data;                       // per trace type defaults
  std::map<std::string, std::unique_ptr<Axis>> axes;  // by id: "x", "x2", "y"...
  std::vector<std::unique_ptr<Trace>> traces;
  std::vector<Legend> legends;
  std::optional<TitleFit> title_fit;  // none: the title as the layout writes it
  std::string barmode = "group", boxmode = "overlay", violinmode = "overlay";
  // layout.uniformtext: "" (off), "hide" or "show", and the smallest size a text may take.
  std::string uniformtext_mode;
  double uniformtext_minsize = 0;
  // Per kind of trace ("bar"), the one size every text of that kind is drawn at under
  // layout.uniformtext. Worked out when painting starts, from the sizes the texts fit at, which
  // depend on the laid-out axes; absent, each text takes its own size.
  mutable std::map<std::string, double> uniform_text_size;
  // Pies share one colour per slice label across all their traces, and one legend entry per
  // label (the first pie that has the label shows it), as plotly.js does. Filled as traces are read.
  std::map<std::string, Color> pie_colors;
  int pie_colors_used = 0;
  std::set<std::string> pie_legend_labels;
  double bargap = NAN, bargroupgap = 0, boxgap = 0.3, boxgroupgap = 0.3, violingap = 0.3, violingroupgap = 0.3;
  std::string barnorm;
  bool has_cartesian = false;

  Axis* axis(const std::string& id);  // creates from the layout on first use
  Axis* find_axis(const std::string& id) const;
  Color default_trace_color(int index) const;
};

// Builds the resolved figure, laid out at the options' `size` when given instead of the layout's
// width and height (which are then still read and checked when `check_layout_size`, and kept in
// `layout_width` and `layout_height`). Throws FigureError for a document it cannot accept.
std::unique_ptr<Figure> resolve(FigureRef doc, const RenderOptions& options = {});
// What the resolves of this process have done (`render::resolve_counts`).
ResolveCounts resolves_so_far();
// Adds the auto-range extents of the shapes placed on axis data.
void shape_extents(Figure& fig);
// Draws a resolved figure.
void paint(const Figure& fig, Canvas& canvas);

// Trace types: each module registers a maker.
using TraceMaker = std::function<std::unique_ptr<Trace>()>;
void register_trace(const std::string& type, TraceMaker make);
std::unique_ptr<Trace> make_trace(const std::string& type);
void register_builtin_traces();

// Shared helpers for trace modules.
std::vector<double> dash_pattern(const std::string& dash, double width, const std::string& path);
void draw_marker(Canvas& c, const std::string& symbol, double x, double y, double size, const Color& fill,
                 const Color& line, double line_width);
std::string marker_symbol_name(const Val& v, const std::string& path);
// A colour scale attribute (name or stops), with `reversescale`.
ColorScale read_colorscale(const Obj& o, const std::string& key, const ColorScale& dflt);
// Reads a colour bar spec (figure.cpp); the margins stage measures it and paint draws it.
void read_colorbar(ColorBarSpec& cb, const Obj& trace, const Figure& fig);
// The length of a colour bar's gradient beside a plot area `plot_h` high: its box (`len`) less
// `ypad` at both ends and the title above it (paint_legend.cpp). Its ticks are those of a y axis
// of that length, as plotly.js places them.
double colorbar_bar_length(const ColorBarSpec& cb, double plot_h);
// The length of its box (`len` of the plot area's height, or pixels), on whole pixels.
double colorbar_box_length(const ColorBarSpec& cb, double plot_h);
// Number text for tick-like labels with a d3 format ("" = plotly's default).
std::string format_d3(double v, const std::string& spec);
// A share as pies and treemaps print it: three significant digits without trailing zeros and a
// percent sign ("21.3%", "50%", "0.82%"); "" for a share that is not a number.
std::string share_percent_text(double fraction);
// A texttemplate field of a text value, as plotly.js formats it: with a format the text is read
// as JavaScript reads a number, so a text that is no number gives "NaN"; without one, or for an
// empty text, the text itself.
std::string format_template_value(const std::string& value, const std::string& fmt);
// The texts of heatmap cells and bar labels from a texttemplate.
std::string apply_texttemplate(const std::string& tmpl,
                               const std::function<std::string(const std::string&, const std::string&)>& field);

}  // namespace tvx::render::detail
