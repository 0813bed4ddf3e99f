// Treemaps: nested rectangles with areas in proportion to the values, laid out by the squarified
// rule (rows of tiles whose aspect ratio is as close to 1 as the values allow), labelled from
// `textinfo` at each tile's top left. As in plotly.js every branch keeps `marker.pad` round its
// tiles (its label's strip at the top) and sibling tiles stand `tiling.pad` apart.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>

#include "render/domain.h"
#include "render/traces.h"

namespace tvx::render::detail {
namespace {

// A tile's share as plotly.js writes it: whole percents ("62%"), and a share that rounds to
// none in the pie's three significant digits ("0.42%").
std::string tile_percent_text(double fraction) {
  if (!std::isfinite(fraction)) return "";
  const double whole = std::round(fraction * 100);
  return whole == 0 ? share_percent_text(fraction) : js_number(whole) + "%";
}

// `r` less `left`, `top`, `right` and `bottom` at its sides; a side that would pass the opposite
// one meets it at the middle, as in d3's treemap.
Rect inset(const Rect& r, double left, double top, double right, double bottom) {
  double x0 = r.x + left, x1 = r.right() - right, y0 = r.y + top, y1 = r.bottom() - bottom;
  if (x1 < x0) x0 = x1 = (x0 + x1) / 2;
  if (y1 < y0) y0 = y1 = (y0 + y1) / 2;
  return {x0, y0, x1 - x0, y1 - y0};
}

// A length that may not be negative; plotly.js takes the default for one that is.
double length_or(const Obj& o, const std::string& key, double dflt) {
  const double v = o.num(key, dflt);
  return v >= 0 ? v : dflt;
}

void squarify(const std::vector<double>& values, Rect area, std::vector<Rect>& out) {
  out.assign(values.size(), Rect{area.x, area.y, 0, 0});
  double remaining = 0;
  for (double v : values) remaining += std::max(v, 0.0);
  if (!(remaining > 0)) return;
  double x0 = area.x, y0 = area.y, x1 = area.right(), y1 = area.bottom();
  std::size_t i0 = 0;
  const std::size_t n = values.size();
  auto val = [&](std::size_t i) { return std::max(values[i], 0.0); };
  while (i0 < n) {
    const double dx = x1 - x0, dy = y1 - y0;
    std::size_t i1 = i0;
    double sum = 0;
    // The row starts with the next tile of non-zero value.
    do sum = val(i1++);
    while (sum == 0 && i1 < n);
    double lo = sum, hi = sum;
    const double alpha = std::max(dy / dx, dx / dy) / remaining;
    double beta = sum * sum * alpha;
    double worst = std::max(hi / beta, beta / lo);
    // Add tiles to the row while its worst aspect ratio does not get worse.
    for (; i1 < n; ++i1) {
      const double v = val(i1);
      const double s2 = sum + v;
      const double lo2 = std::min(lo, v), hi2 = std::max(hi, v);
      beta = s2 * s2 * alpha;
      const double r = std::max(hi2 / beta, beta / lo2);
      if (r > worst) break;
      sum = s2;
      lo = lo2;
      hi = hi2;
      worst = r;
    }
    // A wide area takes a column of tiles at its left; a tall one a row along its top.
    if (dx < dy) {
      const double h = remaining > 0 ? dy * sum / remaining : dy;
      double x = x0;
      for (std::size_t k = i0; k < i1; ++k) {
        const double w = sum > 0 ? dx * val(k) / sum : 0;
        out[k] = {x, y0, w, h};
        x += w;
      }
      y0 += h;
    } else {
      const double w = remaining > 0 ? dx * sum / remaining : dx;
      double y = y0;
      for (std::size_t k = i0; k < i1; ++k) {
        const double h = sum > 0 ? dy * val(k) / sum : 0;
        out[k] = {x0, y, w, h};
        y += h;
      }
      x0 += w;
    }
    remaining -= sum;
    i0 = i1;
  }
}

class Treemap final : public Trace {
 public:
  struct Node {
    std::string id, label, parent;
    double own = 0, value = 0;
    Color color;
    std::vector<std::size_t> children;
    Rect box;
    int depth = 0;
  };
  std::vector<Node> nodes;
  std::vector<std::size_t> roots;
  std::string textinfo;
  FontSpec textfont;
  Color textcolor;
  bool textcolor_given = false;
  Color line_color;
  double line_width = 1;
  double tiling_pad = 3;                              // between sibling tiles
  double pad_t = 0, pad_l = 0, pad_r = 0, pad_b = 0;  // inside a branch, round its tiles
  Domain domain;
  double root_value = 0;
  bool sort = true;

  bool cartesian() const override { return false; }
  bool pie_like() const override { return true; }
  bool default_showlegend() const override { return false; }

  void calc(Figure& fig) override {
    const Obj& s = spec;
    Data labels = s.data("labels"), parents = s.data("parents"), ids = s.data("ids"), values = s.data("values");
    const std::string branch = s.choice("branchvalues", "remainder", {"remainder", "total"});
    Obj mk = s.obj("marker");
    std::optional<Color> sc;
    std::vector<std::optional<Color>> colors;
    std::vector<double> nums;
    mk.color_or_array("colors", sc, colors, nums);
    std::map<std::string, std::size_t> by_id;
    for (std::size_t i = 0; i < labels.size(); ++i) {
      Node nd;
      nd.label = labels.text_at(i);
      nd.id = i < ids.size() && ids.kind[i] != Data::missing ? ids.text_at(i) : nd.label;
      nd.parent = i < parents.size() ? parents.text_at(i) : "";
      if (by_id.count(nd.id)) fail(s.sub("labels") + "[" + std::to_string(i) + "]", "repeated entry '" + nd.id + "'");
      const double v = values.empty() ? 0 : (i < values.size() ? values.num_at(i) : NAN);
      if (!values.empty() && !(std::isfinite(v) && v >= 0)) continue;  // no area to give it
      nd.own = values.empty() ? 0 : v;
      if (i < colors.size() && colors[i]) nd.color = *colors[i];
      else nd.color = Color{0, 0, 0, 0};
      by_id[nd.id] = nodes.size();
      nodes.push_back(nd);
    }
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      auto it = nodes[i].parent.empty() ? by_id.end() : by_id.find(nodes[i].parent);
      if (it == by_id.end() || it->second == i) roots.push_back(i);
      else nodes[it->second].children.push_back(i);
    }
    // Values: a leaf without values counts 1; "remainder" adds children to the parent's own.
    std::vector<int> state(nodes.size(), 0);
    std::function<double(std::size_t, int)> total = [&](std::size_t i, int depth) -> double {
      Node& nd = nodes[i];
      if (state[i] == 1) fail(s.sub("parents"), "entry '" + nd.id + "' is its own ancestor");
      if (state[i] == 2) return nd.value;
      state[i] = 1;
      nd.depth = depth;
      double sum = 0;
      for (std::size_t c : nd.children) sum += total(c, depth + 1);
      if (values.empty()) nd.value = nd.children.empty() ? 1 : sum;
      else nd.value = branch == "total" ? std::max(nd.own, sum) : nd.own + sum;
      state[i] = 2;
      return nd.value;
    };
    root_value = 0;
    for (std::size_t r : roots) root_value += total(r, 0);
    for (std::size_t i = 0; i < nodes.size(); ++i)
      if (state[i] != 2) fail(s.sub("parents"), "entry '" + nodes[i].id + "' is its own ancestor");
    // Tiles without a colour take the colour sequence by top-level branch, as the sectors of a pie.
    // A single root is the frame of the others and takes `root.color`, clear by default as in
    // plotly.js, so its children start the colour sequence.
    int next = 0;
    const Color root_color = s.obj("root").opt_color("color").value_or(Color{0, 0, 0, 0});
    std::function<void(std::size_t, const Color*)> colour = [&](std::size_t i, const Color* inherited) {
      Node& nd = nodes[i];
      if (!nd.color.visible() && nd.depth == 0 && roots.size() == 1) nd.color = root_color;
      else if (!nd.color.visible()) nd.color = inherited ? *inherited : fig.default_trace_color(next++);
      for (std::size_t c : nd.children) colour(c, nd.depth == 0 && roots.size() == 1 ? nullptr : &nd.color);
    };
    sort = s.flag("sort", true);
    auto by_value = [&](std::vector<std::size_t>& v) {
      if (sort)
        std::stable_sort(v.begin(), v.end(),
                         [&](std::size_t a, std::size_t b) { return nodes[a].value > nodes[b].value; });
    };
    by_value(roots);
    for (auto& nd : nodes) by_value(nd.children);
    for (std::size_t r : roots) colour(r, nullptr);
    textinfo = s.str("textinfo", "label");
    textcolor = fig.font_color;
    textfont = s.font("textfont", fig.font, textcolor);
    textcolor_given = s.obj("textfont").has("color");
    Obj ln = mk.obj("line");
    line_color = ln.color("color", fig.paper_bg);
    line_width = ln.num("width", 1);
    // plotly.js's defaults: a strip of twice the font size for the branch's label, a quarter of
    // that at the other sides. `pathbar` needs no room here: plotly.js draws it outside the
    // domain, and at the root, the only level drawn, it shows no path.
    tiling_pad = length_or(s.obj("tiling"), "pad", 3);
    Obj pad = mk.obj("pad");
    const double strip = textfont.size * 2;
    pad_t = length_or(pad, "t", strip);
    pad_l = length_or(pad, "l", strip / 4);
    pad_r = length_or(pad, "r", strip / 4);
    pad_b = length_or(pad, "b", strip / 4);
    domain = read_domain(s, fig);
  }

  // The tiles of `kids` inside their parent's `frame`, as d3's treemap places them: the frame
  // less the parent's padding is tiled with half the gap added round it, and each tile then gives
  // up half the gap at every side, so that the outer tiles meet the padding and neighbours stand
  // the whole gap apart.
  void layout_children(const std::vector<std::size_t>& kids, const Rect& frame) {
    const double half = tiling_pad / 2;
    const Rect area = inset(frame, pad_l - half, pad_t - half, pad_r - half, pad_b - half);
    std::vector<double> v;
    for (std::size_t k : kids) v.push_back(nodes[k].value);
    std::vector<Rect> boxes;
    if (area.w > 0 && area.h > 0) squarify(v, area, boxes);
    else boxes.assign(kids.size(), Rect{area.x, area.y, 0, 0});
    for (std::size_t j = 0; j < kids.size(); ++j) {
      Node& nd = nodes[kids[j]];
      nd.box = inset(boxes[j], half, half, half, half);
      if (!nd.children.empty()) layout_children(nd.children, nd.box);
    }
  }

  std::string tile_text(const Node& nd) const {
    // A branch's strip names it and nothing more, whatever `textinfo` asks, as in plotly.js: its
    // value and shares are those of its tiles below. Without a strip it goes unnamed.
    if (!nd.children.empty()) return pad_t > 0 ? nd.label : "";
    if (textinfo == "none") return "";
    std::vector<std::string> parts;
    std::size_t p = 0;
    while (p <= textinfo.size()) {
      auto q = textinfo.find('+', p);
      if (q == std::string::npos) q = textinfo.size();
      const std::string part = textinfo.substr(p, q - p);
      p = q + 1;
      const Node* parent = nullptr;
      for (const auto& o : nodes)
        if (o.id == nd.parent && !nd.parent.empty()) parent = &o;
      const double parent_value = parent ? parent->value : root_value;
      if (part == "label") parts.push_back(nd.label);
      else if (part == "value") parts.push_back(js_number(nd.value));
      else if (part == "percent root") parts.push_back(tile_percent_text(root_value > 0 ? nd.value / root_value : NAN));
      else if (part == "percent parent")
        parts.push_back(tile_percent_text(parent_value > 0 ? nd.value / parent_value : NAN));
      else if (part == "percent entry") parts.push_back(tile_percent_text(1));
      else if (part == "text" || part == "current path") continue;
      else fail(spec.sub("textinfo"), "unknown part '" + part + "'");
    }
    std::string t;
    for (std::size_t k = 0; k < parts.size(); ++k) t += (k ? "<br>" : "") + parts[k];
    return t;
  }

  // The tiles, once the plot area is known. A single root fills the domain; several share a
  // frame of their own that is not drawn (plotly.js's hierarchy root above them), and they keep
  // its padding as a branch's tiles do.
  void extents(Figure& fig) override {
    if (!(root_value > 0)) return;
    const Rect area = domain.rect(fig);
    if (roots.size() == 1) {
      Node& root = nodes[roots.front()];
      root.box = area;
      layout_children(root.children, area);
    } else {
      layout_children(roots, area);
    }
  }

  void draw(Canvas& c, const Figure& fig) const override {
    if (!(root_value > 0)) return;
    for (const auto& nd : nodes) draw_tile(c, fig, nd);
  }

  // The size a tile's text fits its tile at (at most the font's, as layout.uniformtext raises
  // it), or NaN for a tile without text. A branch's label fits the strip its tiles leave it.
  double fitted_size(const Node& nd, const std::string& t, const Figure& fig) const {
    const Rect& b = nd.box;
    if (t.empty() || b.w <= 0 || b.h <= 0) return NAN;
    const FontSpec font = uniform_text_font(textfont, fig);
    const TextBlock tb = layout_text(t, font, textcolor);
    const double pad = 4;
    const double room_w = b.w - 2 * pad;
    const double room_h = nd.children.empty() ? b.h - 2 * pad : pad_t - pad;
    const double k = std::min({1.0, tb.width > 0 ? room_w / tb.width : 1.0, room_h / tb.height()});
    return font.size * std::max(k, 0.0);
  }

  void text_sizes(const Figure& fig, std::map<std::string, std::vector<double>>& out) const override {
    if (!(root_value > 0)) return;
    std::vector<double>& sizes = out["treemap"];
    for (const auto& nd : nodes)
      if (const double s = fitted_size(nd, tile_text(nd), fig); std::isfinite(s)) sizes.push_back(s);
  }

  void draw_tile(Canvas& c, const Figure& fig, const Node& nd) const {
    const Rect& b = nd.box;
    if (b.w <= 0 || b.h <= 0) return;
    Path p;
    p.rect(b.x, b.y, b.w, b.h);
    c.fill(p, nd.color.with_alpha(opacity));
    if (line_width > 0) {
      Stroke st;
      st.color = line_color;
      st.width = line_width;
      c.stroke(p, st);
    }
    const std::string t = tile_text(nd);
    const double fit = fitted_size(nd, t, fig);
    if (!std::isfinite(fit)) return;
    Color tc = textcolor;
    if (!textcolor_given) {
      // Against the tile as it shows over the paper: a clear root's text contrasts with the paper.
      const Color& bg = fig.paper_bg;
      const double a = nd.color.a;
      const double red = nd.color.r * a + bg.r * (1 - a), green = nd.color.g * a + bg.g * (1 - a),
                   blue = nd.color.b * a + bg.b * (1 - a);
      const double bright = (red * 299 + green * 587 + blue * 114) / 1000;
      tc = bright > 0.5 ? *parse_color("#444") : *parse_color("white");
    }
    // The text shrinks to fit the tile; below 4 px it is left out. Under layout.uniformtext every
    // tile's text takes the one size, and "hide" leaves out a text that fits only below the least.
    FontSpec f = textfont;
    f.size = fit;
    if (const auto uniform = fig.uniform_text_size.find("treemap"); uniform != fig.uniform_text_size.end()) {
      if (fig.uniformtext_mode == "hide" && fit < fig.uniformtext_minsize) return;
      f.size = uniform->second;
      if (f.size < 1) return;  // a tile too small for any text set the size
    } else if (f.size < 4) {
      return;
    }
    const TextBlock tb = layout_text(t, f, tc);
    draw_text(c, tb, b.x + 4, b.y + 4, HAlign::left, VAlign::top, HAlign::left);
  }
};

}  // namespace

void register_treemap() {
  register_trace("treemap", [] { return std::make_unique<Treemap>(); });
}

}  // namespace tvx::render::detail
