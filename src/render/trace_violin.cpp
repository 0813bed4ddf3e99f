// Violins: a Gaussian kernel density with plotly.js's bandwidth rule, optional inner box, mean
// line and points, on one or both sides.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "render/axis.h"
#include "render/trace_box.h"

namespace tvx::render::detail {
namespace {

class Violin final : public BoxBase {
 public:
  bool box_visible = false, meanline = false;
  double box_width = 0.25, box_line_width = 2, mean_width = 2;
  Color box_fill, box_line, mean_color;
  std::string side = "both";
  std::string spanmode = "soft";
  struct Density {
    std::vector<double> at, dens;
    double max = 0;
  };
  std::vector<Density> dens;
  double max_density = 0;
  std::string scalemode = "width";
  std::string scalegroup;

  bool is_violin() const override { return true; }
  void calc(Figure& fig) override {
    read_common(fig, "points");
    const Obj& s = spec;
    Obj b = s.obj("box");
    box_visible = b.flag("visible", false);
    box_width = b.num("width", 0.25);
    // The inner box and the mean line take the violin's own fill and line unless given, as in
    // plotly.js.
    box_fill = b.color("fillcolor", fillcolor);
    box_line = b.obj("line").color("color", line_color);
    box_line_width = b.obj("line").num("width", line_width);
    Obj ml = s.obj("meanline");
    meanline = ml.flag("visible", false);
    mean_color = ml.color("color", line_color);
    mean_width = ml.num("width", line_width);
    side = s.choice("side", "both", {"both", "positive", "negative"});
    spanmode = s.choice("spanmode", "soft", {"soft", "hard", "manual"});
    scalemode = s.choice("scalemode", "width", {"width", "count"});
    scalegroup = s.label("scalegroup", width_given > 0 ? "" : name);
    read_groups(fig, false);
    const double bw_given = s.num("bandwidth", 0);
    for (auto& g : groups) {
      Density d;
      const auto& v = g.values;
      const double n = static_cast<double>(v.size());
      if (v.empty()) {
        dens.push_back(d);
        continue;
      }
      // Silverman's rule as plotly.js writes it: 1.059 * min(sd, iqr / 1.349) * n^(-1/5), kept
      // above a hundredth of the data's span (a given bandwidth above a ten-thousandth); a single
      // value gets bandwidth 1.
      const double span = g.max - g.min;
      double bw = 1;
      if (span > 0) {
        if (bw_given > 0) bw = std::max(bw_given, span / 1e4);
        else bw = std::max(1.059 * std::min(g.sd, (g.q3 - g.q1) / 1.349) * std::pow(n, -0.2), span / 100);
      }
      double lo = g.min, hi = g.max;
      if (spanmode == "soft") {
        lo -= 2 * bw;
        hi += 2 * bw;
      }
      const int steps = 100;
      for (int k = 0; k <= steps; ++k) {
        const double t = lo + (hi - lo) * k / steps;
        double sum = 0;
        for (double a : v) {
          const double z = (t - a) / bw;
          sum += std::exp(-0.5 * z * z);
        }
        const double f = sum / (n * bw * std::sqrt(2 * std::numbers::pi));
        d.at.push_back(t);
        d.dens.push_back(f);
        d.max = std::max(d.max, d.dens.back());
      }
      dens.push_back(d);
    }
  }
  void extents(Figure&) override {
    double vlo = INFINITY, vhi = -INFINITY;
    for (std::size_t i = 0; i < groups.size(); ++i) {
      if (!dens[i].at.empty()) {
        vlo = std::min(vlo, dens[i].at.front());
        vhi = std::max(vhi, dens[i].at.back());
      }
    }
    if (!std::isfinite(vlo)) return;
    position_extent(side);
    va()->extents.push_back({vlo, vhi, 0, 0, true, true, false});
  }
  void draw(Canvas& c, const Figure& fig) const override {
    const Axis& P = *pa();
    const Axis& V = *va();
    // plotly.js scales every violin of a scale group (by default the violins of one trace name)
    // by the group's largest density, so that the widest reaches the full width; "count" also
    // narrows each by its share of the group's largest sample.
    double max_kde = 0;
    std::size_t max_count = 0;
    for (const auto& t : fig.traces) {
      const auto* v = dynamic_cast<const Violin*>(t.get());
      if (!v || !v->visible || v->legendonly) continue;
      if (v != this && (width_given > 0 || v->scalegroup != scalegroup)) continue;
      for (const auto& d : v->dens) max_kde = std::max(max_kde, d.max);
      for (const auto& g : v->groups) max_count = std::max(max_count, g.values.size());
    }
    if (!(max_kde > 0)) return;
    Stroke st;
    // plotly.js fades the trace as a whole: the box over the violin shows the box's own colour.
    // The points keep their own fading, as the other box-like traces draw them.
    const bool grouped = opacity < 1;
    const double alpha = grouped ? 1 : opacity;
    st.color = line_color.with_alpha(alpha);
    st.width = line_width;
    st.round_join = true;
    for (std::size_t i = 0; i < groups.size(); ++i) {
      const auto& g = groups[i];
      const auto& d = dens[i];
      if (d.at.empty()) continue;
      const double cp = P.l2p(g.pos + shift);
      const double hp = std::abs(P.l2p(g.pos + shift + half_width) - cp);
      double norm = max_kde;
      if (scalemode == "count" && width_given <= 0 && !g.values.empty())
        norm *= static_cast<double>(max_count) / static_cast<double>(g.values.size());
      auto pt = [&](double off, double v, Path& p, bool move) {
        const double vp = V.l2p(v);
        const double pp = cp + off * (horizontal() ? -1 : 1);
        if (horizontal()) move ? p.move_to(vp, pp) : p.line_to(vp, pp);
        else move ? p.move_to(pp, vp) : p.line_to(pp, vp);
      };
      Path shape;
      const bool pos_side = side != "negative", neg_side = side != "positive";
      bool first = true;
      if (pos_side)
        for (std::size_t k = 0; k < d.at.size(); ++k) {
          pt(hp * d.dens[k] / norm, d.at[k], shape, first);
          first = false;
        }
      else
        for (std::size_t k = 0; k < d.at.size(); ++k) {
          pt(0, d.at[k], shape, first);
          first = false;
        }
      if (neg_side)
        for (std::size_t k = d.at.size(); k-- > 0;) pt(-hp * d.dens[k] / norm, d.at[k], shape, false);
      else
        for (std::size_t k = d.at.size(); k-- > 0;) pt(0, d.at[k], shape, false);
      shape.close();
      if (grouped) c.begin_group(opacity);
      c.fill(shape, fillcolor.with_alpha(alpha));
      c.stroke(shape, st);
      // plotly.js draws the mean line dashed (twice its width on, its width off): across the
      // box when there is one, else across the violin at the density of the mean.
      Stroke ms;
      ms.color = mean_color.with_alpha(alpha);
      ms.width = mean_width;
      ms.dash = {2 * mean_width, mean_width};
      if (box_visible) {
        // Both sides: the box spans box_width of the half width each way; one side: half that,
        // on its side, moved off the centre line by the box's line width.
        const double bh = hp * box_width;
        const double l = pos_side && neg_side ? -bh : (neg_side ? -bh / 2 : 0);
        const double r = pos_side && neg_side ? bh : (pos_side ? bh / 2 : 0);
        const double o = pos_side && neg_side ? 0 : (pos_side ? box_line_width : -box_line_width);
        Path b;
        pt(l + o, g.q1, b, true);
        pt(r + o, g.q1, b, false);
        pt(r + o, g.q3, b, false);
        pt(l + o, g.q3, b, false);
        b.close();
        c.fill(b, box_fill.with_alpha(alpha));
        Stroke bs;
        bs.color = box_line.with_alpha(alpha);
        bs.width = box_line_width;
        c.stroke(b, bs);
        Path w;
        pt(o, g.q1, w, true);
        pt(o, g.lf, w, false);
        pt(o, g.q3, w, true);
        pt(o, g.uf, w, false);
        c.stroke(w, bs);
        Path m;
        pt(l + o, g.med, m, true);
        pt(r + o, g.med, m, false);
        c.stroke(m, bs);
        if (meanline && std::isfinite(g.mean)) {
          Path mm;
          pt(l + o, g.mean, mm, true);
          pt(r + o, g.mean, mm, false);
          c.stroke(mm, ms);
        }
      } else if (meanline && std::isfinite(g.mean)) {
        double f = 0;
        for (std::size_t k = 1; k < d.at.size(); ++k)
          if (d.at[k] >= g.mean) {
            const double t = (g.mean - d.at[k - 1]) / (d.at[k] - d.at[k - 1]);
            f = d.dens[k - 1] + t * (d.dens[k] - d.dens[k - 1]);
            break;
          }
        const double w = hp * f / norm;
        Path m;
        pt(neg_side ? -w : 0, g.mean, m, true);
        pt(pos_side ? w : 0, g.mean, m, false);
        c.stroke(m, ms);
      }
      if (grouped) c.end_group();
      draw_points(c, g, cp, hp);
    }
  }
};

}  // namespace

void register_violin() {
  register_trace("violin", [] { return std::make_unique<Violin>(); });
}

}  // namespace tvx::render::detail
