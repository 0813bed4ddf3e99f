// Contours of a grid of z values (`contour`) and of a 2-D histogram's counts
// (`histogram2dcontour`): levels chosen as nice steps (about `ncontours` of them), the bands
// between levels filled from the colour scale and the level lines drawn over them. The z values
// sit at the cell centres and vary linearly between them; each level's lines are traced over the
// grid (contour_paths.h) and drawn smoothed, as plotly.js draws them (`line.smoothing`).
#include "render/contour_paths.h"
#include "render/round_step.h"
#include "render/spline.h"
#include "render/trace_heatmap.h"

namespace tvx::render::detail {
namespace {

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

  std::vector<double> contour_levels() const override { return levels; }

  void calc(Figure& fig) override {
    Base::calc(fig);
    const Obj& s = this->spec;
    Obj ct = s.obj("contours");
    coloring = ct.choice("coloring", "fill", {"fill", "heatmap", "lines", "none"});
    showlines = ct.flag("showlines", true);
    Obj ln = s.obj("line");
    line_color = ln.color("color", coloring == "lines" ? this->color : *parse_color("#000"));
    line_width = ln.num("width", coloring == "lines" ? 2 : 0.5);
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
    trace_levels();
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

  // Colour of band j of levels.size() + 1 (band 0 below the first level).
  Color band_color(std::size_t j) const {
    const double m = static_cast<double>(levels.size());
    return this->scale.at(m > 0 ? static_cast<double>(j) / m : 0.5);
  }

  // Each level's lines, traced once per resolve over the z grid with its gaps filled.
  void trace_levels() {
    traced.clear();
    const std::size_t R = this->ys.size(), C = this->xs.size();
    if (R < 2 || C < 2) return;
    std::vector<std::vector<double>> grid(R, std::vector<double>(C, NAN));
    for (std::size_t r = 0; r < R && r < this->z.size(); ++r)
      for (std::size_t c = 0; c < C && c < this->z[r].size(); ++c) grid[r][c] = this->z[r][c];
    if (!fill_gaps(grid)) return;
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

  void draw(Canvas& c, const Figure&) const override {
    if (traced.size() != levels.size() || this->xs.size() < 2 || this->ys.size() < 2) return;
    // The trace fades as a whole, as plotly.js fades its group: bands laid over each other do
    // not show through.
    const double op = this->opacity;
    if (op < 1) c.begin_group(op);
    if (coloring == "fill" || coloring == "heatmap") {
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
    if (showlines && line_width > 0 && coloring != "none") {
      for (std::size_t j = 0; j < levels.size(); ++j) {
        Stroke s;
        s.color = coloring == "lines"
                      ? this->scale.at(levels.size() > 1 ? static_cast<double>(j) / (levels.size() - 1) : 0.5)
                      : line_color;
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
