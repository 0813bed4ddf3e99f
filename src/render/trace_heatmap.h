/*
 * Turns a grid of z values into coloured rectangles on a pair of axes, the grid being read from
 * the figure or counted from samples. Calc drives the work: the virtual make_z fills z, the cell
 * edges and centres are settled, then finish_style derives the colour range and the colour bar
 * from the finished z. The binning subclass replaces just make_z, supplying its own edges and
 * centres and setting a flag that makes calc skip the steps for given grids. Extents and draw read
 * what calc left behind, so calc must run before either.
 */
#pragma once
// Heatmaps and 2-D histograms, shared with the contour traces that draw the same grids of z values
// as filled levels.
#include <algorithm>
#include <cmath>

#include "render/axis.h"
#include "render/bins.h"
#include "render/traces.h"

namespace tvx::render::detail {

class Heatmap : public Trace {
 public:
  // Coordinates of the columns and rows for a heatmap; for a 2-D histogram they are the raw
  // samples, paired by index.
  Data x, y;
  // Indexed z[row][column]. Rows may differ in length, and a value that is not finite marks an
  // empty cell.
  std::vector<std::vector<double>> z;
  std::vector<std::vector<std::string>> text;
  std::vector<double> xs, ys;  // cell centres
  // One more entry than there are cells along the axis, in the axis's linear coordinates; cell i
  // lies between entries i and i + 1.
  std::vector<double> xe, ye;  // cell edges
  ColorScale scale;
  double zmin = 0, zmax = 1;
  double xgap = 0, ygap = 0;
  std::string texttemplate;
  FontSpec textfont;
  Color textcolor;
  bool textcolor_given = false;
  ColorBarSpec cb;
  // The column count is that of the longest row, so a loop over columns must still check the
  // length of the row it reads.
  std::size_t nrows = 0, ncols = 0;

  int layer() const override { return 0; }
  bool default_showlegend() const override { return false; }
  ColorBarSpec* colorbar() override { return &cb; }

  // Hands out pointers to the trace's own x and y, which hold data only once load has run.
  void axis_values(char l, std::vector<const Data*>& out, std::vector<std::string>&) const override {
    out.push_back(l == 'x' ? &x : &y);
  }

  void read_z() {
    const auto zj = spec.get("z");
    if (!zj) return;
    if (!zj->is_array()) fail(spec.sub("z"), "expected an array of rows");
    for (std::size_t r = 0; r < zj->size(); ++r) {
      const auto& row = (*zj)[r];
      const std::string rp = spec.sub("z") + "[" + std::to_string(r) + "]";
      if (!row.is_array()) fail(rp, "expected an array of numbers");
      Data d = read_data(row, rp);
      std::vector<double> v(d.size());
      for (std::size_t c = 0; c < d.size(); ++c) v[c] = d.num_at(c);
      ncols = std::max(ncols, v.size());
      z.push_back(std::move(v));
    }
    nrows = z.size();
    if (const auto tj = spec.get("text"); tj && tj->is_array()) {
      for (std::size_t r = 0; r < tj->size(); ++r) {
        std::vector<std::string> row;
        if ((*tj)[r].is_array()) {
          Data d = read_data((*tj)[r], spec.sub("text") + "[" + std::to_string(r) + "]");
          for (std::size_t c = 0; c < d.size(); ++c) row.push_back(d.text_at(c));
        }
        text.push_back(std::move(row));
      }
    }
  }

  void load() override {
    x = spec.data("x");
    y = spec.data("y");
  }
  // The step of calc that subclasses replace. An override that also sets the edges and centres
  // must set `binned`, or calc works them out again from x and y.
  virtual void make_z(Figure&) { read_z(); }
  bool binned = false;

  void calc(Figure& fig) override {
    const Obj& s = spec;
    x = s.data("x");
    y = s.data("y");
    make_z(fig);
    // Binned values arrive with edges and centres that already match them, so just the colours and
    // the colour bar remain to be done.
    if (binned) {
      finish_style(fig);
      return;
    }
    if (s.flag("transpose", false)) {
      // The new grid starts as NAN so that cells a short row never had stay gaps: two rows of 3
      // and 2 values become three rows of 2, the last one ending in NAN.
      std::vector<std::vector<double>> t(ncols, std::vector<double>(nrows, NAN));
      for (std::size_t r = 0; r < nrows; ++r)
        for (std::size_t c = 0; c < z[r].size(); ++c) t[c][r] = z[r][c];
      z = t;
      std::swap(nrows, ncols);
    }
    auto centres = [&](Data& d, Axis& a, std::size_t n, const char* l, std::vector<double>& out) {
      out.resize(n);
      const double v0 = s.num(std::string(l) + "0", 0), dv = s.num(std::string("d") + l, 1);
      // An index without a given coordinate is placed from the start and step instead, so with no
      // x at all the columns sit at 0, 1, 2 and so on.
      for (std::size_t i = 0; i < n; ++i) out[i] = i < d.size() ? a.to_lin(d, i) : v0 + dv * static_cast<double>(i);
    };
    centres(x, *xa, ncols, "x", xs);
    centres(y, *ya, nrows, "y", ys);
    auto edges = [](const std::vector<double>& c, std::vector<double>& e, std::size_t given, bool is_edges) {
      e.clear();
      if (c.empty()) return;
      (void)given;
      if (is_edges) {
        e = c;
        return;
      }
      // A lone cell has no neighbour to take a spacing from, so it gets a width of one unit.
      if (c.size() == 1) {
        e = {c[0] - 0.5, c[0] + 0.5};
        return;
      }
      // Inner edges lie midway between centres, and the outer cells reach as far outwards as
      // inwards: centres 0, 1, 3 give edges -0.5, 0.5, 2, 4.
      e.push_back(c[0] - (c[1] - c[0]) / 2);
      for (std::size_t i = 1; i < c.size(); ++i) e.push_back((c[i - 1] + c[i]) / 2);
      e.push_back(c.back() + (c.back() - c[c.size() - 2]) / 2);
    };
    // x with one more entry than columns gives the cell edges.
    if (x.size() == ncols + 1 && ncols > 0) {
      std::vector<double> all(x.size());
      for (std::size_t i = 0; i < x.size(); ++i) all[i] = xa->to_lin(x, i);
      xe = all;
    } else {
      edges(xs, xe, x.size(), false);
    }
    if (y.size() == nrows + 1 && nrows > 0) {
      std::vector<double> all(y.size());
      for (std::size_t i = 0; i < y.size(); ++i) all[i] = ya->to_lin(y, i);
      ye = all;
    } else {
      edges(ys, ye, y.size(), false);
    }
    finish_style(fig);
  }

  // Needs the final z, after any transposing or binning, because the default colour range is the
  // span of its finite values.
  void finish_style(Figure& fig) {
    const Obj& s = spec;
    scale = read_colorscale(s, "colorscale", *named_colorscale(kSequentialScale));
    double lo = INFINITY, hi = -INFINITY;
    for (auto& row : z)
      for (double v : row)
        if (std::isfinite(v)) {
          lo = std::min(lo, v);
          hi = std::max(hi, v);
        }
    // With no finite value the range would stay infinite, so 0 to 1 stands in for it.
    if (!std::isfinite(lo)) {
      lo = 0;
      hi = 1;
    }
    // Centres the range on zmid while still covering the data: values from 2 to 10 with zmid 4
    // give a reach of 6, hence -2 to 10. Either explicit limit switches this off.
    if (auto zm = s.opt_num("zmid"); zm && !s.has("zmin") && !s.has("zmax")) {
      const double r = std::max(std::abs(lo - *zm), std::abs(hi - *zm));
      lo = *zm - r;
      hi = *zm + r;
    }
    zmin = s.num("zmin", lo);
    zmax = s.num("zmax", hi);
    // Draw divides by zmax - zmin. A grid holding just the value 5 gets the range 4.5 to 5.5,
    // which puts it in the middle of the scale.
    if (zmin == zmax) {
      zmin -= 0.5;
      zmax += 0.5;
    }
    xgap = s.num("xgap", 0);
    ygap = s.num("ygap", 0);
    texttemplate = s.str("texttemplate", "");
    textcolor = fig.font_color;
    textfont = s.font("textfont", fig.font, textcolor);
    textcolor_given = s.obj("textfont").has("color");
    read_colorbar(cb, s, fig);
    cb.show = s.flag("showscale", true);
    cb.scale = scale;
    cb.cmin = zmin;
    cb.cmax = zmax;
    // The ticks come last because they depend on the tick format and bar length read into cb
    // above.
    cb.ticks = linear_ticks(zmin, zmax, colorbar_bar_length(cb, fig.height - fig.margin.t - fig.margin.b), true,
                            cb.tickformat);
  }

  // Reports the outer cell edges, not the centres, so the border cells count at full width. An
  // axis without finite edges gets no extent.
  void extents(Figure&) override {
    auto push = [](Axis& a, const std::vector<double>& e) {
      double lo = INFINITY, hi = -INFINITY;
      for (double v : e)
        if (std::isfinite(v)) {
          lo = std::min(lo, v);
          hi = std::max(hi, v);
        }
      if (std::isfinite(lo)) a.extents.push_back({lo, hi, 0, 0, false, false, false});
    };
    push(*xa, xe);
    push(*ya, ye);
  }

  void draw(Canvas& c, const Figure&) const override {
    for (std::size_t r = 0; r < nrows; ++r) {
      for (std::size_t col = 0; col < z[r].size() && col + 1 < xe.size(); ++col) {
        const double v = z[r][col];
        if (!std::isfinite(v) || r + 1 >= ye.size()) continue;  // gaps stay empty
        // plotly.js paints the cells on whole pixels (the gaps taken from their far sides after
        // half a gap, rounded down, from their near sides): neighbouring cells meet without a
        // seam for the grid lines under them to show through.
        double x0 = std::round(xa->l2p(xe[col])), x1 = std::round(xa->l2p(xe[col + 1]));
        double y0 = std::round(ya->l2p(ye[r])), y1 = std::round(ya->l2p(ye[r + 1]));
        // Pixel positions can run against the data direction, as on a reversed axis; the gap
        // arithmetic below needs the smaller one first.
        if (x0 > x1) std::swap(x0, x1);
        if (y0 > y1) std::swap(y0, y1);
        // A gap of 3 takes 1 pixel from the near side and 2 from the far side, so a cell from 10
        // to 20 is painted from 11 to 18. A cell that its gaps use up is skipped, along with its
        // text.
        x0 += std::floor(xgap / 2);
        x1 -= xgap - std::floor(xgap / 2);
        y0 += std::floor(ygap / 2);
        y1 -= ygap - std::floor(ygap / 2);
        if (x1 <= x0 || y1 <= y0) continue;
        const Color cell = scale.at((v - zmin) / (zmax - zmin));
        Path p;
        p.rect(x0, y0, x1 - x0, y1 - y0);
        c.fill(p, cell.with_alpha(opacity));
        std::string t;
        if (!texttemplate.empty()) {
          t = apply_texttemplate(texttemplate, [&](const std::string& f, const std::string& fmt) -> std::string {
            if (f == "text")
              return r < text.size() && col < text[r].size() ? format_template_value(text[r][col], fmt) : "";
            if (f == "z") return fmt.empty() ? js_number(v) : format_d3(v, fmt);
            // Shows the coordinate as it was given where there is one, else the computed centre.
            if (f == "x") return col < x.size() ? x.text_at(col) : js_number(xs[col]);
            if (f == "y") return r < y.size() ? y.text_at(r) : js_number(ys[r]);
            return "";
          });
        }
        if (t.empty()) continue;
        Color tc = textcolor;
        if (!textcolor_given) {
          // Weighted brightness from 0 to 1: pure red gives 0.299 and takes white text, yellow
          // gives 0.886 and takes dark text. The cell's opacity plays no part.
          const double bright = (cell.r * 299 + cell.g * 587 + cell.b * 114) / 1000;
          tc = bright > 0.5 ? *parse_color("#444") : *parse_color("white");
        }
        TextBlock tb = layout_text(t, textfont, tc);
        draw_text(c, tb, (x0 + x1) / 2, (y0 + y1) / 2, HAlign::center, VAlign::middle, HAlign::center);
      }
    }
  }
};

// 2-D histograms: counts of (x, y) samples in automatic or given bins, drawn as a heatmap.
class Histogram2d : public Heatmap {
 public:
  // Contours of the counts: plotly.js widens automatic bins by an empty bin on either side, so
  // that every level closes inside the field and the field reaches past the outermost samples.
  bool pad_bins = false;
  // Counts sample pairs into a grid of bins. The edges of both axes must be known before z can be
  // sized, and the counts are scaled only once they are complete.
  void make_z(Figure& fig) override {
    (void)fig;
    binned = true;
    std::vector<double> xv, yv;
    const std::size_t n = std::min(x.size(), y.size());
    for (std::size_t i = 0; i < n; ++i) {
      const double a = xa->to_lin(x, i), b = ya->to_lin(y, i);
      // A pair counts only if both coordinates are finite, so xv and yv stay the same length and
      // aligned.
      if (std::isfinite(a) && std::isfinite(b)) {
        xv.push_back(a);
        yv.push_back(b);
      }
    }
    // Uniform bins: the edges and their common size, each edge start + k * size.
    auto edges_for = [&](const std::vector<double>& v, Axis& ax, const char* l, std::vector<double>& e) {
      Obj bins = spec.obj(std::string(l) + "bins");
      numeric_bins(v, ax.type, static_cast<int>(spec.num(std::string("nbins") + l, 0)), true, e);
      double size = e.size() >= 2 ? e[1] - e[0] : 1;
      double start = e.empty() ? 0 : e.front();
      if (bins.has("size")) {
        size = bins.num("size", 1);
        if (!(size > 0)) fail(bins.sub("size"), "expected a positive bin size");
        start = bins.num("start", start);
        const double end = bins.num("end", e.empty() ? start + size : e.back());
        e.clear();
        // Each edge is computed from the start, not added to the last one, so rounding does not
        // build up, and the small tolerance keeps an edge that falls on the end. From 0 to 1 by
        // 0.25 gives five edges, four bins. The cap bounds the work for a tiny step.
        for (double t = start; t <= end + size * 1e-9 && e.size() < 10000;
             t = start + size * static_cast<double>(e.size()))
          e.push_back(t);
      }
      if (pad_bins && e.size() >= 2) {
        if (!bins.has("size")) {
          start -= size;
          e.insert(e.begin(), start);
        }
        // Start has already moved back when an edge was put in front, so this lands one step past
        // the last edge: 0, 1, 2 becomes -1, 0, 1, 2 and then gains -1 + 4 = 3.
        if (!bins.has("end")) e.push_back(start + size * static_cast<double>(e.size()));
      }
      return BinEdges{e, size};
    };
    const BinEdges xbins = edges_for(xv, *xa, "x", xe);
    const BinEdges ybins = edges_for(yv, *ya, "y", ye);
    // Without a bin on both axes z stays empty, so nothing is drawn and the colour range falls
    // back to its default.
    if (xe.size() < 2 || ye.size() < 2) return;
    ncols = xe.size() - 1;
    nrows = ye.size() - 1;
    z.assign(nrows, std::vector<double>(ncols, 0));
    for (std::size_t i = 0; i < xv.size(); ++i) {
      // A negative index means the sample lies in no bin; it is left out of the grid but still
      // counts towards the total below.
      const std::ptrdiff_t c = bin_of(xv[i], xbins), r = bin_of(yv[i], ybins);
      if (c >= 0 && r >= 0) z[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] += 1;
    }
    const std::string norm =
        spec.choice("histnorm", "", {"", "percent", "probability", "density", "probability density"});
    const double total = static_cast<double>(xv.size());
    for (std::size_t r = 0; r < nrows; ++r)
      for (std::size_t c = 0; c < ncols; ++c) {
        double& v = z[r][c];
        // For 12 of 48 samples in a bin of 2 by 3, percent gives 25, probability 0.25, density 12
        // / 6 = 2 and probability density 12 / (48 * 6), about 0.042.
        const double area = (xe[c + 1] - xe[c]) * (ye[r + 1] - ye[r]);
        if (norm == "percent") v = 100 * v / total;
        else if (norm == "probability") v /= total;
        else if (norm == "density") v /= area;
        else if (norm == "probability density") v /= total * area;
      }
    xs.clear();
    ys.clear();
    for (std::size_t c = 0; c < ncols; ++c) xs.push_back((xe[c] + xe[c + 1]) / 2);
    for (std::size_t r = 0; r < nrows; ++r) ys.push_back((ye[r] + ye[r + 1]) / 2);
  }
};

}  // namespace tvx::render::detail
