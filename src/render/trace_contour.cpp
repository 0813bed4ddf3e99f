// Contours of a grid of z values (`contour`) and of a 2-D histogram's counts
// (`histogram2dcontour`): levels chosen as nice steps (about `ncontours` of them), the bands
// between levels filled from the colour scale and the level lines drawn over them. The z values
// sit at the cell centres and vary linearly between them, so each level's region inside a cell
// is the polygon cut from the cell by the level.
#include "render/trace_heatmap.h"

namespace tvx::render::detail {
namespace {

// A nice level step: 1, 2 or 5 times a power of ten, at least `rough`.
double nice_step(double rough) {
  if (!(rough > 0) || !std::isfinite(rough)) return 1;
  const double base = std::pow(10, std::floor(std::log10(rough)));
  const double f = rough / base;
  const double m = f <= 1 + 1e-9 ? 1 : f <= 2 + 1e-9 ? 2 : f <= 5 + 1e-9 ? 5 : 10;
  return m * base;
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

  void calc(Figure& fig) override {
    Base::calc(fig);
    const Obj& s = this->spec;
    Obj ct = s.obj("contours");
    coloring = ct.choice("coloring", "fill", {"fill", "heatmap", "lines", "none"});
    showlines = ct.flag("showlines", true);
    Obj ln = s.obj("line");
    line_color = ln.color("color", coloring == "lines" ? this->color : *parse_color("#444"));
    line_width = ln.num("width", coloring == "lines" ? 2 : 0.5);
    dash = dash_pattern(ln.str("dash", "solid"), line_width, ln.sub("dash"));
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

  double z_at(std::size_t r, std::size_t c) const {
    return r < this->z.size() && c < this->z[r].size() ? this->z[r][c] : NAN;
  }

  // For every cell, the region where z >= level (filled) and the level's line segments.
  void level_paths(double level, Path* region, Path* lines) const {
    const std::size_t R = this->ys.size(), C = this->xs.size();
    for (std::size_t r = 0; r + 1 < R; ++r)
      for (std::size_t c = 0; c + 1 < C; ++c) {
        const double zc[4] = {z_at(r, c), z_at(r, c + 1), z_at(r + 1, c + 1), z_at(r + 1, c)};
        if (!std::isfinite(zc[0]) || !std::isfinite(zc[1]) || !std::isfinite(zc[2]) || !std::isfinite(zc[3])) continue;
        const double px[4] = {this->xa->l2p(this->xs[c]), this->xa->l2p(this->xs[c + 1]),
                              this->xa->l2p(this->xs[c + 1]), this->xa->l2p(this->xs[c])};
        const double py[4] = {this->ya->l2p(this->ys[r]), this->ya->l2p(this->ys[r]), this->ya->l2p(this->ys[r + 1]),
                              this->ya->l2p(this->ys[r + 1])};
        int inside = 0;
        for (double v : zc) inside += v >= level;
        if (inside == 0) continue;
        if (inside == 4) {
          if (region) {
            region->move_to(px[0], py[0]);
            for (int k = 1; k < 4; ++k) region->line_to(px[k], py[k]);
            region->close();
          }
          continue;
        }
        // Walk the corners; where an edge crosses the level, add the crossing point. A line
        // segment runs from where the walk leaves the region to where it comes back.
        std::vector<std::pair<double, double>> poly;
        std::pair<double, double> exit_pt;
        bool have_exit = false;
        std::pair<double, double> first_entry;
        bool entry_pending = false;
        for (int k = 0; k < 4; ++k) {
          const int k2 = (k + 1) % 4;
          const bool in1 = zc[k] >= level, in2 = zc[k2] >= level;
          if (in1) poly.emplace_back(px[k], py[k]);
          if (in1 != in2) {
            const double t = (level - zc[k]) / (zc[k2] - zc[k]);
            const std::pair<double, double> q{px[k] + t * (px[k2] - px[k]), py[k] + t * (py[k2] - py[k])};
            poly.push_back(q);
            if (in1) {
              exit_pt = q;
              have_exit = true;
            } else if (have_exit) {
              if (lines) {
                lines->move_to(exit_pt.first, exit_pt.second);
                lines->line_to(q.first, q.second);
              }
              have_exit = false;
            } else {
              first_entry = q;
              entry_pending = true;
            }
          }
        }
        if (have_exit && entry_pending && lines) {
          lines->move_to(exit_pt.first, exit_pt.second);
          lines->line_to(first_entry.first, first_entry.second);
        }
        if (region && poly.size() >= 3) {
          region->move_to(poly[0].first, poly[0].second);
          for (std::size_t k = 1; k < poly.size(); ++k) region->line_to(poly[k].first, poly[k].second);
          region->close();
        }
      }
  }

  void draw(Canvas& c, const Figure&) const override {
    if (this->xs.size() < 2 || this->ys.size() < 2) return;
    const double op = this->opacity;
    if (coloring == "fill" || coloring == "heatmap") {
      // Bands painted bottom up: each level's region over the one below.
      Path all;
      level_paths(-INFINITY, &all, nullptr);
      c.fill(all, band_color(0).with_alpha(op));
      for (std::size_t j = 0; j < levels.size(); ++j) {
        Path region;
        level_paths(levels[j], &region, nullptr);
        c.fill(region, band_color(j + 1).with_alpha(op));
      }
    }
    if (showlines && line_width > 0 && coloring != "none") {
      for (std::size_t j = 0; j < levels.size(); ++j) {
        Path lines;
        level_paths(levels[j], nullptr, &lines);
        Stroke s;
        s.color = (coloring == "lines"
                       ? this->scale.at(levels.size() > 1 ? static_cast<double>(j) / (levels.size() - 1) : 0.5)
                       : line_color)
                      .with_alpha(op);
        s.width = line_width;
        s.dash = dash;
        c.stroke(lines, s);
      }
    }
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
