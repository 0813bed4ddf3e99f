// Scatter matrices: for N dimensions a grid of N x N panels, the panel in row i and column j
// showing dimension j across against dimension i up. Column j uses x axis j (`x`, `x2`...), row i
// y axis i, so panels of one column share their x range and panels of one row their y range.
// `showlowerhalf`, `showupperhalf` and `diagonal.visible` choose the panels drawn.
#include <algorithm>
#include <cmath>

#include "render/axis.h"
#include "render/traces.h"

namespace tvx::render::detail {
namespace {

class Splom final : public Trace {
 public:
  struct Dimension {
    std::string label;
    Data values;
    bool visible = true;
  };
  std::vector<Dimension> dims;
  std::vector<std::string> xids, yids;
  std::vector<Axis*> xs_ax, ys_ax;                // per visible dimension
  std::vector<std::vector<double>> lin_x, lin_y;  // per dimension, its values on its x and y axis
  bool lower = true, upper = true, diagonal = true;
  MarkerStyle marker;
  std::size_t n = 0;

  bool cartesian() const override { return false; }

  void load() override {
    const Obj& s = spec;
    for (const Obj& d : s.objects("dimensions", "dimension")) {
      if (!d.present()) continue;
      Dimension dim;
      dim.visible = d.flag("visible", true);
      dim.label = d.label("label", "");
      dim.values = d.data("values");
      if (dim.visible) dims.push_back(std::move(dim));
    }
  }

  std::vector<std::string> axis_ids(const char* key, char letter) const {
    std::vector<std::string> ids;
    if (const auto a = spec.get(key)) {
      if (!a->is_array()) fail(spec.sub(key), "expected an array of axis ids");
      for (std::size_t i = 0; i < a->size(); ++i) {
        const std::string p = spec.sub(key) + "[" + std::to_string(i) + "]";
        if (!(*a)[i].is_string()) fail(p, "expected an axis id");
        const std::string id = (*a)[i].get<std::string>();
        bool ok = !id.empty() && id[0] == letter && id != std::string(1, letter) + "1";
        for (std::size_t k = 1; ok && k < id.size(); ++k) ok = id[k] >= '0' && id[k] <= '9';
        if (!ok) fail(p, std::string("expected an ") + letter + " axis id");
        ids.push_back(id);
      }
    }
    for (std::size_t i = ids.size(); i < dims.size(); ++i)
      ids.push_back(i == 0 ? std::string(1, letter) : std::string(1, letter) + std::to_string(i + 1));
    return ids;
  }

  void claim_axes(Figure& fig) override {
    const Obj& s = spec;
    lower = s.flag("showlowerhalf", true);
    upper = s.flag("showupperhalf", true);
    diagonal = s.obj("diagonal").flag("visible", true);
    xids = axis_ids("xaxes", 'x');
    yids = axis_ids("yaxes", 'y');
    const std::size_t N = dims.size();
    // The grid: cells separated by a tenth of a cell, row 0 at the top.
    const double gap = 0.1;
    const double w = N ? 1 / (static_cast<double>(N) + (static_cast<double>(N) - 1) * gap) : 1;
    for (std::size_t i = 0; i < N; ++i) {
      Axis* xa_i = fig.axis(xids[i]);
      Axis* ya_i = fig.axis(yids[i]);
      for (Axis* a : {xa_i, ya_i}) {
        a->used = true;
        const double start = static_cast<double>(i) * w * (1 + gap);
        if (!a->spec.has("domain")) {
          if (a->letter == 'x') {
            a->domain0 = start;
            a->domain1 = std::min(1.0, start + w);
          } else {
            a->domain1 = 1 - start;
            a->domain0 = std::max(0.0, 1 - start - w);
          }
        }
        // Ticks and titles on the outer edges: x axes at the bottom row, y axes at the left column.
        if (!a->spec.has("anchor")) a->anchor = a->letter == 'x' ? yids[N - 1] : xids[0];
        if (!a->spec.has("title")) a->title = dims[i].label;
      }
      xs_ax.push_back(xa_i);
      ys_ax.push_back(ya_i);
    }
    if (N) {
      // The bottom-row y axis and left-column x axis must exist before anchors resolve.
      fig.axis(yids[N - 1]);
      fig.axis(xids[0]);
    }
  }

  bool shown(std::size_t row, std::size_t col) const {
    if (row == col) return diagonal;
    return row > col ? lower : upper;
  }

  void calc(Figure& fig) override {
    marker.read(spec.obj("marker"), color, fig);
    n = 0;
    for (auto& d : dims) n = std::max(n, d.values.size());
    lin_x.assign(dims.size(), {});
    lin_y.assign(dims.size(), {});
    for (std::size_t i = 0; i < dims.size(); ++i) {
      Data& v = dims[i].values;
      for (std::size_t k = 0; k < v.size(); ++k) {
        lin_x[i].push_back(xs_ax[i]->to_lin(v, k));
        lin_y[i].push_back(ys_ax[i]->to_lin(v, k));
      }
    }
  }

  void extents(Figure&) override {
    double msize = 0;
    for (std::size_t k = 0; k < n; ++k) msize = std::max(msize, marker.size_at(k));
    const double pad = msize / 2 + 1;
    for (std::size_t i = 0; i < dims.size(); ++i) {
      // Only the panels drawn widen an axis.
      bool in_x = false, in_y = false;
      for (std::size_t j = 0; j < dims.size(); ++j) {
        in_x = in_x || shown(j, i);
        in_y = in_y || shown(i, j);
      }
      auto push = [&](Axis& a, const std::vector<double>& v) {
        double lo = INFINITY, hi = -INFINITY;
        for (double x : v)
          if (std::isfinite(x)) {
            lo = std::min(lo, x);
            hi = std::max(hi, x);
          }
        if (std::isfinite(lo)) a.extents.push_back({lo, hi, pad, pad, true, true, false});
      };
      if (in_x) push(*xs_ax[i], lin_x[i]);
      if (in_y) push(*ys_ax[i], lin_y[i]);
    }
  }

  void draw(Canvas& c, const Figure& fig) const override {
    for (std::size_t row = 0; row < dims.size(); ++row)
      for (std::size_t col = 0; col < dims.size(); ++col) {
        if (!shown(row, col)) continue;
        const Axis& X = *xs_ax[col];
        const Axis& Y = *ys_ax[row];
        const Rect panel{X.offset, Y.offset, X.length, Y.length};
        Path bg;
        bg.rect(panel.x, panel.y, panel.w, panel.h);
        c.fill(bg, fig.plot_bg);
        auto grid = [&](const Axis& a) {
          if (!a.visible || !a.showgrid) return;
          Path p;
          for (const auto& t : a.tick_list) {
            const double q = a.l2p(t.v);
            const double qc = static_cast<int>(std::round(a.gridwidth)) % 2 ? std::floor(q) + 0.5 : std::round(q);
            if (a.letter == 'x') {
              p.move_to(qc, panel.y);
              p.line_to(qc, panel.bottom());
            } else {
              p.move_to(panel.x, qc);
              p.line_to(panel.right(), qc);
            }
          }
          Stroke s;
          s.color = a.gridcolor;
          s.width = a.gridwidth;
          c.stroke(p, s);
        };
        grid(X);
        grid(Y);
        c.push_clip(panel);
        for (std::size_t k = 0; k < n; ++k) {
          const double xv = k < lin_x[col].size() ? lin_x[col][k] : NAN;
          const double yv = k < lin_y[row].size() ? lin_y[row][k] : NAN;
          if (!std::isfinite(xv) || !std::isfinite(yv)) continue;
          marker.draw_point(c, k, X.l2p(xv), Y.l2p(yv), color, opacity);
        }
        c.pop_clip();
      }
  }

  void legend_symbol(Canvas& c, double x0, double y0) const override {
    const double a = marker.opacity * opacity;
    draw_marker(c, marker.symbol_at(0), x0, y0, std::min(marker.size_at(0), 16.0),
                marker.color_at(0, color).with_alpha(a), marker.line_color_at(0).with_alpha(a),
                std::min(marker.line_width_at(0), 5.0));
  }
};

}  // namespace

void register_splom() {
  register_trace("splom", [] { return std::make_unique<Splom>(); });
}

}  // namespace tvx::render::detail
