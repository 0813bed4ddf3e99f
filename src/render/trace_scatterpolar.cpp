// Polar scatter traces (radar charts): points at (r, theta) in a polar subplot (`layout.polar`,
// `polar2`...), with a radial axis of linear ticks, an angular axis of categories or degrees,
// straight lines between points and fills.
#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <unordered_map>

#include "render/axis.h"
#include "render/domain.h"
#include "render/traces.h"

namespace tvx::render::detail {
namespace {

// One polar subplot, shared by the traces that name it.
struct PolarSubplot {
  std::string id;
  Obj spec;
  Domain domain;
  double cx = 0, cy = 0, radius = 0;
  // Angular axis.
  bool categorical = false;
  // In order of first appearance over all traces of the subplot. The position in this list is the
  // angular coordinate, so entries must not be reordered once calc() has stored indices.
  std::vector<std::string> categories;
  // Position of each text in categories. calc() extends both together, and they must stay in step.
  std::unordered_map<std::string, int> cat_index;
  double rotation = 0;
  double direction = 1;  // 1 counter-clockwise, -1 clockwise
  bool angular_visible = true, angular_grid = true, angular_line = true, angular_labels = true;
  FontSpec angular_font;
  Color angular_font_color;
  // Radial axis.
  double r0 = 0, r1 = 1;
  // True when the layout fixes the range. Such a range may run backwards, with r0 above r1, so the
  // drawing code takes the smaller and larger end itself.
  bool range_given = false;
  std::string rangemode = "tozero";
  bool radial_visible = true, radial_grid = true, radial_line = true, radial_labels = true;
  double radial_angle = 0;
  FontSpec radial_font;
  Color radial_font_color;
  std::string radial_tickformat;
  std::vector<Tick> radial_ticks;
  Color bgcolor, gridcolor, linecolor;
  // Widened by calc() of each trace on the subplot, and still infinite if no trace has a finite
  // point.
  double data_lo = INFINITY, data_hi = -INFINITY;
  // Largest marker radius in pixels among the traces, used as room at the rim.
  double marker_pad = 0;
  bool drawn = false;

  // Screen angle (radians, counter-clockwise from east) of an angular coordinate.
  double angle_of(double theta) const {
    // Categories share the circle evenly: index 2 of 5 is at 144 degrees. The result depends on
    // the final number of categories, so points can be placed only after every trace has been
    // through calc(). The maximum with 1 avoids dividing by zero.
    const double deg = categorical ? theta * 360.0 / std::max<std::size_t>(categories.size(), 1) : theta;
    // With rotation 90 and direction -1, theta 0 points up and theta 90 gives 0, which is east.
    return (rotation + direction * deg) * std::numbers::pi / 180;
  }
  // For a range of 0 to 10 and a radius of 200 px, r = 5 lies 100 px out. A backward range works
  // too and puts its larger end at the centre.
  double radius_of(double r) const { return r1 == r0 ? 0 : (r - r0) / (r1 - r0) * radius; }
  std::pair<double, double> point(double r, double theta) const {
    const double a = angle_of(theta), d = radius_of(r);
    // The sine is subtracted because y grows downwards on the canvas.
    return {cx + d * std::cos(a), cy - d * std::sin(a)};
  }
};

// Traces with the same subplot id share one PolarSubplot. In calc() the first of them creates it
// and each adds its categories and data range; in extents() the first call places it and fixes the
// radial range. While drawing, the first shown trace paints the background and the last one the
// labels.
class ScatterPolar final : public Trace {
 public:
  std::string subplot = "polar";
  Data r, theta;
  std::vector<double> rs, ts;  // radial values and angular coordinates (category index or degrees)
  bool lines = false, markers = false;
  Color line_color, fillcolor;
  double line_width = 2;
  std::vector<double> dash;
  bool fill = false;
  MarkerStyle marker;
  // Set in calc(). extents() and the drawing methods use it without a null check, so calc() has to
  // run before them.
  std::shared_ptr<PolarSubplot> polar;

  bool cartesian() const override { return false; }

  void load() override {
    r = spec.data("r");
    theta = spec.data("theta");
  }

  void calc(Figure& fig) override {
    const Obj& s = spec;
    subplot = s.str("subplot", "polar");
    // Tests the start of the id, so 'polar' and 'polar2' both pass.
    if (subplot.rfind("polar", 0) != 0)
      fail(s.sub("subplot"), "expected a polar subplot id such as 'polar' or 'polar2'");
    // Without theta the angles are made up, so r alone sets the count; otherwise surplus values of
    // the longer array are ignored.
    const std::size_t n = theta.empty() ? r.size() : std::min(r.size(), theta.size());
    std::string mode = s.str("mode", "");
    if (mode.empty()) mode = n < 20 ? "lines+markers" : "lines";
    lines = mode.find("lines") != std::string::npos;
    markers = mode.find("markers") != std::string::npos;
    Obj ln = s.obj("line");
    line_color = ln.color("color", color);
    line_width = ln.num("width", 2);
    dash = dash_pattern(ln.str("dash", "solid"), line_width, ln.sub("dash"));
    fill = s.choice("fill", "none", {"none", "toself", "tonext"}) != "none";
    marker.read(s.obj("marker"), lines ? line_color : color, fig);
    const Color base = lines ? line_color : marker.color_at(0, color);
    fillcolor = s.color("fillcolor", base.with_alpha(0.5));

    // The subplot: the first trace that names it creates it.
    for (auto& t : fig.traces) {
      // Looks at earlier traces only. Reaching itself means that no visible one has set up this
      // subplot yet.
      if (t.get() == this) break;
      if (auto* o = dynamic_cast<ScatterPolar*>(t.get()); o && o->visible && o->subplot == subplot && o->polar) {
        polar = o->polar;
        break;
      }
    }
    if (!polar) {
      polar = std::make_shared<PolarSubplot>();
      // Must come before the loop below, which needs to know whether the angular axis holds
      // categories. This trace's theta decides that for all the later ones.
      read_subplot(*polar, fig);
    }
    PolarSubplot& P = *polar;
    // NaN marks a gap. A point skipped in the loop keeps it and is then left out of range, lines
    // and markers.
    rs.assign(n, NAN);
    ts.assign(n, NAN);
    for (std::size_t i = 0; i < n; ++i) {
      rs[i] = r.num_at(i);
      if (theta.empty()) {
        // Without theta the points are spread evenly over the circle: four of them lie at 0, 90,
        // 180 and 270 degrees. A category axis has no place for them, so they become gaps.
        ts[i] = P.categorical ? NAN : static_cast<double>(i) * 360.0 / std::max<std::size_t>(n, 1);
      } else if (P.categorical) {
        if (theta.kind[i] == Data::missing) continue;
        const std::string key = theta.text_at(i);
        auto it = P.cat_index.find(key);
        if (it == P.cat_index.end()) {
          // The index is the list's size before the text is appended, so the map is filled first.
          // "A", "B", "A" gives 0, 1, 0, and a later trace with "B" lands on the same spoke.
          it = P.cat_index.emplace(key, static_cast<int>(P.categories.size())).first;
          P.categories.push_back(key);
        }
        ts[i] = it->second;
      } else {
        ts[i] = theta.num_at(i);
        // Angles are held in degrees from here on, so pi becomes 180.
        if (s.str("thetaunit", "degrees") == "radians") ts[i] *= 180 / std::numbers::pi;
      }
      // A point without a usable angle is not drawn and must not stretch the radial range.
      if (std::isfinite(rs[i]) && std::isfinite(ts[i])) {
        P.data_lo = std::min(P.data_lo, rs[i]);
        P.data_hi = std::max(P.data_hi, rs[i]);
      }
    }
    // The size is a diameter, so half of it can reach past the rim.
    if (markers) P.marker_pad = std::max(P.marker_pad, marker.size / 2);
  }

  // Reads the layout of the subplot once, for the trace that creates it. The template name only
  // selects default colours and grid visibility; keys in the layout take precedence.
  void read_subplot(PolarSubplot& P, const Figure& fig) {
    P.id = subplot;
    P.spec = fig.layout.obj(subplot);
    const Obj& o = P.spec;
    P.domain = read_domain(o, fig);
    const std::string& tn = fig.template_name;
    const bool plotly = tn == "plotly", white = tn == "plotly_white", simple = tn == "simple_white";
    P.bgcolor = o.color("bgcolor", plotly ? *parse_color("#E5ECF6") : *parse_color("white"));
    const Color grid = plotly ? *parse_color("white") : white ? *parse_color("#EBF0F8") : *parse_color("#eee");
    const Color line = plotly   ? *parse_color("white")
                       : white  ? *parse_color("#EBF0F8")
                       : simple ? *parse_color("rgb(36,36,36)")
                                : *parse_color("#444");
    Obj ang = o.obj("angularaxis"), rad = o.obj("radialaxis");
    // Angular axis: categories when the first trace's theta holds texts.
    std::string type = ang.choice("type", "-", {"-", "linear", "category"});
    if (type == "-") {
      bool text = false, number = false;
      // One text that cannot be read as a number is enough to make the axis categorical, even
      // among numbers. Texts for which num_at() gives a finite value do not count, so they leave
      // it linear.
      for (std::size_t i = 0; i < theta.size(); ++i) {
        if (theta.kind[i] == Data::text && !std::isfinite(theta.num_at(i))) text = true;
        if (theta.kind[i] == Data::number) number = true;
      }
      type = text && !number ? "category" : text ? "category" : "linear";
    }
    P.categorical = type == "category";
    P.direction =
        ang.choice("direction", "counterclockwise", {"counterclockwise", "clockwise"}) == "clockwise" ? -1 : 1;
    // Angles start at east when they run counter-clockwise and at the top when they run clockwise,
    // as on a compass.
    P.rotation = ang.num("rotation", P.direction > 0 ? 0 : 90);
    P.angular_visible = ang.flag("visible", true);
    P.angular_grid = ang.flag("showgrid", !simple);
    P.angular_line = ang.flag("showline", true);
    P.angular_labels = ang.flag("showticklabels", true);
    P.gridcolor = ang.color("gridcolor", grid);
    P.linecolor = ang.color("linecolor", line);
    P.angular_font_color = fig.font_color;
    P.angular_font = ang.font("tickfont", fig.font, P.angular_font_color);
    P.radial_visible = rad.flag("visible", true);
    P.radial_grid = rad.flag("showgrid", !simple);
    P.radial_line = rad.flag("showline", true);
    P.radial_labels = rad.flag("showticklabels", true);
    // Follows the rotation unless given, so the rotation must be read first. The radial line then
    // lies along angular zero.
    P.radial_angle = rad.num("angle", P.rotation);
    P.radial_font_color = fig.font_color;
    P.radial_font = rad.font("tickfont", fig.font, P.radial_font_color);
    P.radial_tickformat = rad.str("tickformat", "");
    P.rangemode = rad.choice("rangemode", "tozero", {"tozero", "normal", "nonnegative"});
    if (const auto rg = rad.get("range")) {
      if (!rg->is_array() || rg->size() != 2 || !(*rg)[0].is_number() || !(*rg)[1].is_number())
        fail(rad.sub("range"), "expected an array of 2 numbers");
      P.r0 = (*rg)[0].get<double>();
      P.r1 = (*rg)[1].get<double>();
      // Equal ends would leave no scale, and radius_of() would put every value at the centre.
      if (P.r0 == P.r1) fail(rad.sub("range"), "the two ends must differ");
      // Keeps extents() from replacing the given ends with a range taken from the data.
      P.range_given = true;
    }
  }

  // Places the subplot and its radial range once the plot area is known.
  void extents(Figure& fig) override {
    PolarSubplot& P = *polar;
    // The radius starts at 0 and is set to at least 1 below, so a positive one means that another
    // trace has already placed the shared subplot. Every trace's calc() must be done by the first
    // call, since later changes to the data range are not picked up.
    if (P.radius > 0) return;
    const Rect box = P.domain.rect(fig);
    P.cx = box.x + box.w / 2;
    P.cy = box.y + box.h / 2;
    // The floor of 1 keeps the division by the radius below valid for a very small box.
    P.radius = std::max(1.0, std::min(box.w, box.h) / 2);
    if (!P.range_given) {
      // With no finite point the axis runs from 0 to 1 before padding.
      double lo = std::isfinite(P.data_lo) ? P.data_lo : 0, hi = std::isfinite(P.data_hi) ? P.data_hi : 1;
      // Data from 3 to 8 gives 0 to 8 with "tozero" and 3 to 8 with "normal". "nonnegative" also
      // starts at 0, even when there are values below it.
      if (P.rangemode != "normal") lo = std::min(lo, 0.0);
      if (P.rangemode == "nonnegative") lo = std::max(lo, 0.0);
      // A single value in "normal" mode would otherwise give a range of no width.
      if (hi == lo) hi = lo + 1;
      // Room for the markers at the rim, as the cartesian auto-range pads.
      const double pad_px = std::max(P.marker_pad, 0.0);
      // Only the outer end is padded, so the centre keeps its value. For 0 to 10, a radius of 200
      // px and a marker radius of 3 px, hi grows by 10 * (0.05 + 0.015) to 10.65.
      hi += (hi - lo) * (0.05 + pad_px / P.radius);
      P.r0 = lo;
      P.r1 = hi;
    }
    // Ticks are taken from the final range, so this has to stay after the padding.
    P.radial_ticks = radial_ticks(P.r0, P.r1, P.radius, P.radial_tickformat);
  }

  void draw_subplot(Canvas& c) const {
    const PolarSubplot& P = *polar;
    Path disc;
    disc.circle(P.cx, P.cy, P.radius);
    c.fill(disc, P.bgcolor);
    // A given range may run backwards, so the ends are sorted before ticks are compared with them.
    const double lo = std::min(P.r0, P.r1), hi = std::max(P.r0, P.r1);
    Stroke grid;
    grid.color = P.gridcolor;
    grid.width = 1;
    if (P.radial_visible && P.radial_grid)
      for (const auto& t : P.radial_ticks) {
        // Ticks at the very ends get no ring: one would be a dot at the centre and the other would
        // lie on the rim, which has its own line.
        if (t.v <= lo || t.v >= hi) continue;
        Path ring;
        ring.circle(P.cx, P.cy, P.radius_of(t.v));
        c.stroke(ring, grid);
      }
    std::vector<double> spokes;
    if (P.categorical) {
      for (std::size_t k = 0; k < P.categories.size(); ++k) spokes.push_back(static_cast<double>(k));
    } else {
      // Eight spokes, from 0 to 315 degrees, matching the eight labels in draw_labels().
      for (int k = 0; k < 360; k += 45) spokes.push_back(k);
    }
    if (P.angular_visible && P.angular_grid)
      for (double t : spokes) {
        const double a = P.angle_of(t);
        Path sp;
        sp.move_to(P.cx, P.cy);
        sp.line_to(P.cx + P.radius * std::cos(a), P.cy - P.radius * std::sin(a));
        c.stroke(sp, grid);
      }
    Stroke edge;
    edge.color = P.linecolor;
    edge.width = 1;
    // Stroked after the grid, so the rim covers the outer ends of the spokes.
    if (P.angular_visible && P.angular_line) c.stroke(disc, edge);
    if (P.radial_visible && P.radial_line) {
      // This is an angle on the screen, so it does not go through angle_of(), which would apply
      // rotation and direction again.
      const double a = P.radial_angle * std::numbers::pi / 180;
      Path ln;
      ln.move_to(P.cx, P.cy);
      ln.line_to(P.cx + P.radius * std::cos(a), P.cy - P.radius * std::sin(a));
      c.stroke(ln, edge);
    }
  }

  void draw_labels(Canvas& c) const {
    const PolarSubplot& P = *polar;
    if (P.angular_visible && P.angular_labels) {
      const std::size_t n = P.categorical ? P.categories.size() : 8;
      for (std::size_t k = 0; k < n; ++k) {
        const double t = P.categorical ? static_cast<double>(k) : static_cast<double>(k) * 45;
        const std::string text = P.categorical ? P.categories[k] : js_number(t) + "\xC2\xB0";
        const double a = P.angle_of(t), ca = std::cos(a), sa = std::sin(a);
        // Anchors the labels 6 px outside the rim.
        const double d = P.radius + 6;
        TextBlock tb = layout_text(text, P.angular_font, P.angular_font_color);
        // Labels grow away from the disc. At east the cosine is 1 and the text starts at the
        // anchor; at the top the cosine is near 0 and the text is centred, with its bottom edge on
        // the anchor.
        const HAlign h = ca > 0.3 ? HAlign::left : ca < -0.3 ? HAlign::right : HAlign::center;
        const VAlign v = sa > 0.3 ? VAlign::bottom : sa < -0.3 ? VAlign::top : VAlign::middle;
        draw_text(c, tb, P.cx + d * ca, P.cy - d * sa, h, v, h);
      }
    }
    if (P.radial_visible && P.radial_labels) {
      const double a = P.radial_angle * std::numbers::pi / 180;
      const double lo = std::min(P.r0, P.r1), hi = std::max(P.r0, P.r1);
      // Labels on the clockwise side of the radial line.
      const double nx = std::sin(a), ny = std::cos(a);
      for (const auto& t : P.radial_ticks) {
        // Labels at both ends are wanted, unlike rings, and the small tolerance keeps an end tick
        // that rounding has moved just outside the range.
        if (t.v < lo - 1e-9 * (hi - lo) || t.v > hi + 1e-9 * (hi - lo)) continue;
        const double d = P.radius_of(t.v);
        TextBlock tb = layout_text(t.text, P.radial_font, P.radial_font_color);
        // Scales with the font, so larger labels keep clear of the line: size 10 is moved by 8.
        const double off = P.radial_font.size * 0.8;
        draw_text(c, tb, P.cx + d * std::cos(a) + nx * off, P.cy - d * std::sin(a) + ny * off, HAlign::center,
                  VAlign::middle, HAlign::center);
      }
    }
  }

  void draw(Canvas& c, const Figure& fig) const override {
    // The first visible trace of a subplot draws the subplot under every trace of it.
    bool first = true;
    // Compares the shared pointer, so traces of other subplots do not count. Painting the
    // background a second time would cover the traces already drawn.
    for (const auto& t : fig.traces) {
      if (t.get() == this) break;
      if (auto* o = dynamic_cast<const ScatterPolar*>(t.get()); o && o->visible && !o->legendonly && o->polar == polar)
        first = false;
    }
    if (first) draw_subplot(c);
    const PolarSubplot& P = *polar;
    std::vector<std::vector<std::pair<double, double>>> runs(1);
    for (std::size_t i = 0; i < rs.size(); ++i) {
      if (!std::isfinite(rs[i]) || !std::isfinite(ts[i])) {
        // Neighbouring gaps open a single new run. A gap at the end leaves an empty one, which the
        // loops below pass over.
        if (!runs.back().empty()) runs.emplace_back();
        continue;
      }
      // Values below the radial range sit at the centre, as plotly.js clips them.
      const double rr = std::max(rs[i], std::min(P.r0, P.r1));
      runs.back().push_back(P.point(rr, ts[i]));
    }
    // A square round the disc with 2 px to spare, so strokes on the rim keep their full width: a
    // radius of 100 gives a side of 204. It must be popped before the labels, which lie outside
    // it.
    c.push_clip({P.cx - P.radius - 2, P.cy - P.radius - 2, 2 * P.radius + 4, 2 * P.radius + 4});
    if (fill) {
      Path p;
      for (const auto& run : runs) {
        for (std::size_t k = 0; k < run.size(); ++k) {
          if (k == 0) p.move_to(run[k].first, run[k].second);
          else p.line_to(run[k].first, run[k].second);
        }
        // Closes each run on itself, so a gap in the data splits the fill into separate shapes.
        if (!run.empty()) p.close();
      }
      c.fill(p, fillcolor.with_alpha(opacity));
    }
    if (lines && line_width > 0) {
      // Unlike the fill, the line is left open. To get a closed outline the data must repeat its
      // first point at the end.
      Path p;
      for (const auto& run : runs)
        for (std::size_t k = 0; k < run.size(); ++k) {
          if (k == 0) p.move_to(run[k].first, run[k].second);
          else p.line_to(run[k].first, run[k].second);
        }
      Stroke s;
      s.color = line_color.with_alpha(opacity);
      s.width = line_width;
      s.dash = dash;
      s.round_join = true;
      c.stroke(p, s);
    }
    if (markers) {
      const Color dflt = lines ? line_color : color;
      // Runs over the data index instead of the runs, because the marker uses i for its per-point
      // settings.
      for (std::size_t i = 0; i < rs.size(); ++i) {
        if (!std::isfinite(rs[i]) || !std::isfinite(ts[i])) continue;
        auto [x, y] = P.point(rs[i], ts[i]);
        marker.draw_point(c, i, x, y, dflt, opacity);
      }
    }
    c.pop_clip();
    // Labels over every trace of the subplot: the last visible trace draws them.
    bool last = true;
    // Turns true when the loop reaches this trace, so that only traces behind it in the list can
    // take over the labels.
    bool after = false;
    for (const auto& t : fig.traces) {
      if (t.get() == this) {
        after = true;
        continue;
      }
      if (auto* o = dynamic_cast<const ScatterPolar*>(t.get());
          after && o && o->visible && !o->legendonly && o->polar == polar)
        last = false;
    }
    if (last) draw_labels(c);
  }

  void legend_symbol(Canvas& c, double x0, double y0) const override {
    draw_line_marker_legend(c, x0, y0, fill, fillcolor, lines, line_width, line_color, dash, markers, marker, color,
                            opacity);
  }
};

}  // namespace

void register_scatterpolar() {
  register_trace("scatterpolar", [] { return std::make_unique<ScatterPolar>(); });
}

}  // namespace tvx::render::detail
