// Contours of a grid of z values (`contour`) and of a 2-D histogram's counts
// (`histogram2dcontour`): levels chosen as nice steps (about `ncontours` of them), the bands
// between levels filled from the colour scale and the level lines drawn over them. The z values
// sit at the cell centres and vary linearly between them; each level's lines are traced over the
// grid (contour_paths.h) and drawn smoothed, as plotly.js draws them (`line.smoothing`).
#include "render/backend.h"
#include "render/contour_paths.h"
#include "render/round_step.h"
#include "render/spline.h"
#include "render/trace_heatmap.h"

namespace tvx::render::detail {
namespace {

// The colours of a contour trace's levels as plotly.js maps them: the colour scale laid over
// [lo, hi] of z and held at its ends beyond them. Filled bands stretch it from half a step below
// the first level to half a step above the last, and each band takes the colour of its middle,
// so band j of the m + 1 (j = 0 below the first level) takes the scale at j / m; coloured lines
// stretch it from the first level to the last. Where given `zmin` and `zmax` are reached by the
// levels, the scale spans the levels inside them, from level to level.
struct LevelColors {
  ColorScale scale;
  double lo = 0, hi = 1;
  Color at(double v) const { return scale.at(hi == lo ? 0.5 : (v - lo) / (hi - lo)); }
};

LevelColors level_colors(const ColorScale& scale, double start, double end, double size, bool for_lines,
                         std::optional<std::pair<double, double>> zrange) {
  const double end_plus = end + size / 1e6;
  double count = std::floor((end_plus - start) / size) + 1;
  double half = for_lines ? 0 : 0.5;
  if (zrange && (start <= zrange->first || end_plus >= zrange->second)) {
    start = std::max(start, zrange->first);
    count = std::floor((std::min(end_plus, zrange->second) - start) / size) + 1;
    half = 0;
  }
  return {scale, start - half * size, start + (count - 1 + half) * size};
}

template <class Base>
class ContourOf final : public Base {
 public:
  std::vector<double> levels;
  std::string coloring = "fill";
  bool showlines = true;
  Color line_color;
  double line_width = 0.5;
  std::vector<double> dash;
  double smoothing = 1;
  std::vector<LevelLines> traced;
  std::vector<std::vector<double>> field;  // z with its gaps filled, for heatmap colouring
  double level_size = 1;
  LevelColors colors;

  std::vector<double> contour_levels() const override { return levels; }

  void calc(Figure& fig) override {
    Base::calc(fig);
    const Obj& s = this->spec;
    Obj ct = s.obj("contours");
    coloring = ct.choice("coloring", "fill", {"fill", "heatmap", "lines", "none"});
    // As in plotly.js, only filled contours can leave their lines out.
    showlines = coloring != "fill" || ct.flag("showlines", true);
    Obj ln = s.obj("line");
    line_color = ln.color("color", coloring == "lines" ? this->color : *parse_color("#000"));
    line_width = ln.num("width", 0.5);
    dash = dash_pattern(ln.str("dash", "solid"), line_width, ln.sub("dash"));
    smoothing = ln.num("smoothing", 1);
    if (!(smoothing >= 0 && smoothing <= 1.3)) fail(ln.sub("smoothing"), "expected a number from 0 to 1.3");
    const double zlo = this->zmin, zhi = this->zmax;
    double start, end, size;
    const bool autoc = s.flag("autocontour", !(ct.has("start") && ct.has("end") && ct.has("size")));
    if (autoc) {
      const double nc = s.num("ncontours", 15);
      if (!(nc >= 1)) fail(s.sub("ncontours"), "expected a count of at least 1");
      size = nice_step((zhi - zlo) / nc);
      start = std::ceil(zlo / size - 1e-9) * size;
      end = std::floor(zhi / size + 1e-9) * size;
      // Levels at the very ends of the data would outline nothing.
      if (std::abs(start - zlo) < size * 1e-9) start += size;
      if (std::abs(end - zhi) < size * 1e-9) end -= size;
      if (start > end) start = end = (zlo + zhi) / 2;
    } else {
      start = ct.num("start", zlo);
      end = ct.num("end", zhi);
      size = ct.num("size", 1);
      if (!(size > 0)) fail(ct.sub("size"), "expected a positive step");
    }
    levels.clear();
    for (double v = start; v <= end + size * 1e-6 && levels.size() < 1000; v += size)
      levels.push_back(std::abs(v) < size * 1e-9 ? 0 : v);
    level_size = size;
    const bool zrange_given = s.opt_num("zmin") && s.opt_num("zmax");
    if (coloring == "heatmap" && !autoc && !s.has("zmin") && !s.has("zmax") && !s.has("zmid")) {
      // The heatmap under given levels spans them and half a step beyond each end.
      this->zmin = start - size / 2;
      this->zmax = this->zmin + static_cast<double>(levels.size()) * size;
    }
    std::optional<std::pair<double, double>> zrange;
    if (zrange_given) zrange = std::pair{this->zmin, this->zmax};
    colors = level_colors(this->scale, start, end, size, coloring == "lines", zrange);
    make_colorbar(fig, autoc || zrange_given);
    trace_levels();
  }

  // The colour bar: the gradient over [zmin, zmax] under a heatmap, else one band per level's
  // colour between the levels (none for coloured lines) over the colour map's span, widened to
  // zmin and zmax; lines across it at the levels, and ticks on the levels while there are lines.
  void make_colorbar(const Figure& fig, bool widen) {
    ColorBarSpec& cb = this->cb;
    cb.show = cb.show && coloring != "none";
    cb.bands.clear();
    cb.lines.clear();
    cb.gradient = coloring == "heatmap";
    double lo = this->zmin, hi = this->zmax;
    if (coloring != "heatmap") {
      lo = std::min(colors.lo, colors.hi);
      hi = std::max(colors.lo, colors.hi);
      if (widen) {
        lo = std::min(lo, this->zmin);
        hi = std::max(hi, this->zmax);
      }
    }
    cb.cmin = lo;
    cb.cmax = hi;
    std::vector<double> marks;
    const double near_lo = 1.001 * lo - 0.001 * hi, near_hi = 1.001 * hi - 0.001 * lo;
    for (double v : levels)
      if (v > near_lo && v < near_hi) marks.push_back(v);
    if (coloring == "fill" && !marks.empty()) {
      // Each band takes the colour half a step above the level below it; its edges lie halfway
      // between those points, which is on the levels.
      std::vector<double> mid;
      for (double v : marks) mid.push_back(v - level_size / 2);
      mid.push_back(mid.back() + level_size);
      for (std::size_t k = 0; k < mid.size(); ++k) {
        const double b0 = k == 0 ? lo : (mid[k] + mid[k - 1]) / 2;
        const double b1 = k + 1 == mid.size() ? hi : (mid[k] + mid[k + 1]) / 2;
        cb.bands.push_back({b0, b1, colors.at(mid[k])});
      }
    }
    if (showlines) {
      cb.line_width = line_width;
      cb.line_dash = dash;
      for (double v : marks) cb.lines.push_back({v, coloring == "lines" ? colors.at(v) : line_color});
    } else {
      cb.line_width = 0;
    }
    const double plot_h = fig.height - fig.margin.t - fig.margin.b;
    const double length = colorbar_bar_length(cb, plot_h);
    const Obj& o = cb.spec;
    const bool auto_ticks = o.str("tickmode", "auto") == "auto" && !o.has("tickvals") && !o.has("dtick");
    if (!showlines || !auto_ticks || levels.empty()) {
      cb.ticks = linear_ticks(lo, hi, length, true, cb.tickformat);
      return;
    }
    // Ticks on the levels, on every level while about as many fit as a y axis of the bar's box
    // would take, else on every 2nd, 5th, 10th ... from 0 when the levels are multiples of the step.
    double dtick = level_size, tick0 = levels.front();
    const double nticks =
        o.num("nticks", 0) > 0 ? o.num("nticks", 0) : std::clamp(colorbar_box_length(cb, plot_h) / 50, 4.0, 15.0) + 1;
    const double rough = (hi - lo) / (nticks * level_size);
    if (rough > 1) {
      const double dec = decade_below(rough);
      dtick *= dec * round_up(rough / dec, kRoundBase10);
      if (std::fmod(std::abs(tick0) / level_size + 1e-6, 1.0) < 2e-6) tick0 = 0;
    }
    cb.ticks = stepped_ticks(lo, hi, tick0, dtick, length, cb.tickformat);
  }

  void extents(Figure&) override {
    // The contour spans the cell centres.
    auto push = [](Axis& a, const std::vector<double>& c) {
      double lo = INFINITY, hi = -INFINITY;
      for (double v : c)
        if (std::isfinite(v)) {
          lo = std::min(lo, v);
          hi = std::max(hi, v);
        }
      if (std::isfinite(lo)) a.extents.push_back({lo, hi, 0, 0, false, false, false});
    };
    push(*this->xa, this->xs);
    push(*this->ya, this->ys);
  }

  // Colour of band j of levels.size() + 1 (band 0 below the first level): that of its middle,
  // half a step above the level below it.
  Color band_color(std::size_t j) const {
    if (levels.empty()) return colors.at((this->zmin + this->zmax) / 2);
    return colors.at(levels.front() + (static_cast<double>(j) - 0.5) * level_size);
  }

  // Each level's lines, traced once per resolve over the z grid with its gaps filled.
  void trace_levels() {
    traced.clear();
    field.clear();
    const std::size_t R = this->ys.size(), C = this->xs.size();
    if (R < 2 || C < 2) return;
    std::vector<std::vector<double>> grid(R, std::vector<double>(C, NAN));
    for (std::size_t r = 0; r < R && r < this->z.size(); ++r)
      for (std::size_t c = 0; c < C && c < this->z[r].size(); ++c) grid[r][c] = this->z[r][c];
    if (!fill_gaps(grid)) return;
    if (coloring == "heatmap") field = grid;
    for (double level : levels) {
      LevelLines lines = trace_level(grid, level);
      for (auto& l : lines.loops) thin_points(l, true, smoothing);
      for (auto& l : lines.edge_paths) thin_points(l, false, smoothing);
      traced.push_back(std::move(lines));
    }
  }

  // A grid point in pixels: its coordinates interpolated between the cell centres.
  Pt pixel(const GridPoint& g) const {
    auto lin = [](const std::vector<double>& v, double t) {
      const double i = std::clamp(std::floor(t), 0.0, static_cast<double>(v.size() - 2));
      const auto k = static_cast<std::size_t>(i);
      return v[k] + (t - i) * (v[k + 1] - v[k]);
    };
    return {this->xa->l2p(lin(this->xs, g.c)), this->ya->l2p(lin(this->ys, g.r))};
  }
  std::vector<Pt> pixels(const GridLine& line) const {
    std::vector<Pt> out;
    for (const GridPoint& g : line) out.push_back(pixel(g));
    return out;
  }

  // The region above level j: its outlines, edge paths joined along the border.
  Path region(std::size_t j) const {
    Path p;
    const auto rows = static_cast<int>(this->ys.size()), cols = static_cast<int>(this->xs.size());
    for (const Outline& o : level_outlines(traced[j], rows, cols)) {
      if (o.loop) {
        smooth_closed(p, pixels(o.pieces[0]), smoothing);
        continue;
      }
      bool first = true;
      if (o.pieces.empty()) {
        for (const GridPoint& g : o.border_runs[0]) {
          const Pt q = pixel(g);
          first ? p.move_to(q.x, q.y) : p.line_to(q.x, q.y);
          first = false;
        }
      }
      for (std::size_t k = 0; k < o.pieces.size(); ++k) {
        smooth_open(p, pixels(o.pieces[k]), smoothing, k == 0);
        for (const GridPoint& g : o.border_runs[k]) {
          const Pt q = pixel(g);
          p.line_to(q.x, q.y);
        }
      }
      p.close();
    }
    return p;
  }

  Path level_lines(std::size_t j) const {
    Path p;
    for (const GridLine& l : traced[j].loops) smooth_closed(p, pixels(l), smoothing);
    for (const GridLine& l : traced[j].edge_paths) smooth_open(p, pixels(l), smoothing, true);
    return p;
  }

  // Under heatmap colouring the field is painted as plotly.js paints it, smoothly: each pixel
  // takes the colour of z interpolated linearly between the four cell centres around it, and the
  // outer half cells the colour of their centres' edge.
  void paint_field(Canvas& c) const {
    if (field.size() < 2 || field[0].size() < 2 || this->xe.size() < 2 || this->ye.size() < 2) return;
    const Pt a{this->xa->l2p(this->xe.front()), this->ya->l2p(this->ye.front())};
    const Pt b{this->xa->l2p(this->xe.back()), this->ya->l2p(this->ye.back())};
    const Rect plot = this->plot_rect();
    const double x0 = std::max(std::min(a.x, b.x), plot.x), x1 = std::min(std::max(a.x, b.x), plot.right());
    const double y0 = std::max(std::min(a.y, b.y), plot.y), y1 = std::min(std::max(a.y, b.y), plot.bottom());
    if (!(x1 > x0) || !(y1 > y0)) return;
    // One image pixel per pixel of the picture, fewer for a field of more than four megapixels.
    const double step = std::max(1.0, std::ceil(std::sqrt((x1 - x0) * (y1 - y0) / 4e6)));
    const int w = std::max(1, static_cast<int>(std::ceil((x1 - x0) / step)));
    const int h = std::max(1, static_cast<int>(std::ceil((y1 - y0) / step)));
    // A pixel's place between the cell centres, as a fractional index into them.
    auto place = [](const std::vector<double>& centres, double v) {
      const std::size_t n = centres.size();
      const bool up = centres[n - 1] >= centres[0];
      std::size_t k = 0;
      while (k + 2 < n && (up ? v > centres[k + 1] : v < centres[k + 1])) ++k;
      const double span = centres[k + 1] - centres[k];
      const double t = span == 0 ? 0 : (v - centres[k]) / span;
      if (!std::isfinite(t)) return 0.0;
      return std::clamp(static_cast<double>(k) + t, 0.0, static_cast<double>(n - 1));
    };
    std::vector<double> fc(static_cast<std::size_t>(w)), fr(static_cast<std::size_t>(h));
    for (int i = 0; i < w; ++i) fc[static_cast<std::size_t>(i)] = place(this->xs, this->xa->p2l(x0 + (i + 0.5) * step));
    for (int j = 0; j < h; ++j) fr[static_cast<std::size_t>(j)] = place(this->ys, this->ya->p2l(y0 + (j + 0.5) * step));
    Pixels px;
    px.width = w;
    px.height = h;
    px.rgba.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    const double span = this->zmax - this->zmin;
    for (int j = 0; j < h; ++j) {
      const double r = fr[static_cast<std::size_t>(j)];
      const auto r0 = std::min(static_cast<std::size_t>(r), field.size() - 2);
      const double tr = r - static_cast<double>(r0);
      for (int i = 0; i < w; ++i) {
        const double cc = fc[static_cast<std::size_t>(i)];
        const auto c0 = std::min(static_cast<std::size_t>(cc), field[0].size() - 2);
        const double tc = cc - static_cast<double>(c0);
        const double v = (1 - tr) * ((1 - tc) * field[r0][c0] + tc * field[r0][c0 + 1]) +
                         tr * ((1 - tc) * field[r0 + 1][c0] + tc * field[r0 + 1][c0 + 1]);
        const Color col = this->scale.at(span == 0 ? 0.5 : (v - this->zmin) / span);
        std::uint8_t* o =
            &px.rgba[(static_cast<std::size_t>(j) * static_cast<std::size_t>(w) + static_cast<std::size_t>(i)) * 4];
        o[0] = static_cast<std::uint8_t>(std::lround(col.r * 255));
        o[1] = static_cast<std::uint8_t>(std::lround(col.g * 255));
        o[2] = static_cast<std::uint8_t>(std::lround(col.b * 255));
        o[3] = static_cast<std::uint8_t>(std::lround(col.a * 255));
      }
    }
    Image img;
    img.width = w;
    img.height = h;
    img.png = encode_png(px);
    img.rgba = std::move(px.rgba);
    c.image(img, {x0, y0, w * step, h * step});
  }

  void draw(Canvas& c, const Figure&) const override {
    if (traced.size() != levels.size() || this->xs.size() < 2 || this->ys.size() < 2) return;
    // The trace fades as a whole, as plotly.js fades its group: bands laid over each other do
    // not show through.
    const double op = this->opacity;
    if (op < 1) c.begin_group(op);
    if (coloring == "heatmap") paint_field(c);
    if (coloring == "fill") {
      // The lowest band under the whole field, then each level's region over the one below.
      Path all;
      const auto rows = static_cast<double>(this->ys.size() - 1), cols = static_cast<double>(this->xs.size() - 1);
      const GridPoint corners[4] = {{0, 0}, {cols, 0}, {cols, rows}, {0, rows}};
      for (int k = 0; k < 4; ++k) {
        const Pt q = pixel(corners[k]);
        k == 0 ? all.move_to(q.x, q.y) : all.line_to(q.x, q.y);
      }
      all.close();
      c.fill(all, band_color(0));
      for (std::size_t j = 0; j < levels.size(); ++j) c.fill(region(j), band_color(j + 1));
    }
    // Without colouring the lines alone are drawn, in their own colour.
    if (showlines && line_width > 0) {
      for (std::size_t j = 0; j < levels.size(); ++j) {
        Stroke s;
        s.color = coloring == "lines" ? colors.at(levels[j]) : line_color;
        s.width = line_width;
        s.dash = dash;
        c.stroke(level_lines(j), s);
      }
    }
    if (op < 1) c.end_group();
  }
};

}  // namespace

void register_histogram2dcontour() {
  register_trace("histogram2dcontour", [] {
    auto t = std::make_unique<ContourOf<Histogram2d>>();
    t->pad_bins = true;
    return t;
  });
  register_trace("contour", [] { return std::make_unique<ContourOf<Heatmap>>(); });
}

}  // namespace tvx::render::detail
