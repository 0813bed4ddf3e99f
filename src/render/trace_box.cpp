/*
 * Turns samples or ready-made statistics into box plots: quartile boxes with whiskers, optional
 * notches and mean marks, and loose points. The base class holds the steps that do not depend on
 * the box's shape, with branches for violins, and Box adds its own options and drawing. Loading
 * settles the orientation, which decides whether x or y holds the positions. calc then reads the
 * style and builds the groups, whose fences depend on the points setting read just before.
 * set_box_positions works across traces and stores dpos, half_width and shift; the extents and the
 * drawing read these, so it has to run between calc and them.
 */
#include "render/trace_box.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <random>
#include <set>

#include "render/axis.h"

namespace tvx::render::detail {

std::string BoxBase::pos_name() const { return name; }

// Takes the statistics as given when q1, median and q3 are all non-empty arrays; fences, mean and
// deviation are optional. A violin never qualifies, as its shape needs the samples.
bool BoxBase::precomputed() const {
  auto filled = [&](const char* k) {
    const auto v = spec.get(k);
    return v && v->is_array() && !v->empty();
  };
  return !is_violin() && filled("q1") && filled("median") && filled("q3");
}

void BoxBase::load() {
  x = spec.data("x");
  y = spec.data("y");
  // An orientation that is already set wins over the guess from the data.
  if (!orientation.empty()) return;
  // plotly.js's default orientation. Samples lie along y when there are y values, else along x.
  // Precomputed statistics take the other reading: x alone holds the box positions (upright
  // boxes), y alone the positions of lying boxes.
  if (precomputed()) {
    if (!y.empty() && x.empty()) orientation = "h";
    else if (x.empty() && y.empty() && (spec.has("y0") || spec.has("dy")) && !(spec.has("x0") || spec.has("dx")))
      orientation = "h";
    else orientation = "v";
  } else {
    // With both x and y present the samples are y and x holds the positions, so the boxes stand
    // upright.
    orientation = (y.empty() && !x.empty()) ? "h" : "v";
  }
}

// Hands out the data that axis `l` has to cover. On the position axis a trace without position
// data offers one label instead, its x0 or y0 if given, else its name.
void BoxBase::axis_values(char l, std::vector<const Data*>& out, std::vector<std::string>& extra) const {
  const char pl = horizontal() ? 'y' : 'x';
  const Data& pd = pl == 'x' ? x : y;
  if (l == pl) {
    if (!pd.empty()) out.push_back(&pd);
    else if (spec.has(std::string(1, pl) + "0")) extra.push_back(spec.label(std::string(1, pl) + "0"));
    else extra.push_back(name);
  } else {
    out.push_back(pl == 'x' ? &y : &x);
  }
}

void BoxBase::read_common(Figure& fig, const char* points_key) {
  const Obj& s = spec;
  Obj ln = s.obj("line");
  // As plotly.js does, a single marker colour is the outline's colour when the line names none.
  Color outline = color;
  const Obj mk = s.obj("marker");
  // A list of marker colours is skipped here: a single text alone can colour the outline.
  if (const auto mc = mk.get("color"); mc && mc->is_string())
    if (const auto c = mk.opt_color("color")) outline = *c;
  line_color = ln.color("color", outline);
  line_width = ln.num("width", 2);
  // The default fill is the outline's colour at half opacity, so line_color has to be settled
  // first.
  fillcolor = s.color("fillcolor", line_color.with_alpha(0.5));
  marker.read(s.obj("marker"), color, fig);
  if (const auto p = s.get(points_key)) {
    // The key may be a boolean or a word; true becomes "all" and false the text "false", so later
    // code compares texts alone.
    if (p->is_boolean()) points = p->get<bool>() ? "all" : "false";
    else points = s.choice(points_key, "outliers", {"all", "outliers", "suspectedoutliers", "false"});
  } else {
    points = "outliers";
  }
  // The defaults depend on `points`, so it is read before these. With "all", a box's points stand
  // beside it at -1.5 half-widths, while a violin's lie over its middle.
  jitter = s.num("jitter", points == "all" ? 0.3 : 0);
  pointpos = s.num("pointpos", points == "all" ? (is_violin() ? 0 : -1.5) : 0);
  width_given = s.num("width", 0);
}

// Fills `groups`, one entry per position, with values in the axes' linear coordinates. It needs
// the orientation to pick the axes and `points` to choose the whisker rule, so both must be set
// before.
void BoxBase::read_groups(Figure& fig, bool allow_precomputed) {
  const Obj& s = spec;
  Data& pd = horizontal() ? y : x;
  Data& vd = horizontal() ? x : y;
  Axis& P = *pa();
  Axis& V = *va();
  // Position of a box without position data: x0, else its name on a category axis, else its
  // number among the boxes. Only such a box makes its name a category: boxes with positions
  // stand on those.
  double pos0 = NAN;
  const std::string p0key = horizontal() ? "y0" : "x0";
  if (!pd.empty()) {
    // positioned by the data
  } else if (s.has(p0key)) {
    pos0 = P.value_to_lin(*s.get(p0key), true);
  } else if (P.type == AxisType::category) {
    pos0 = P.text_to_lin(name, true);
  } else {
    // Counts the visible box and violin traces ahead of this one, so the third such trace lands at
    // 2. A name that is a number in full takes precedence: "5" stands at 5, but "5a" falls back to
    // the count.
    int k = 0;
    for (auto& t : fig.traces) {
      if (t.get() == this) break;
      if ((t->type == "box" || t->type == "violin") && t->visible) ++k;
    }
    char* end = nullptr;
    const double nv = std::strtod(name.c_str(), &end);
    pos0 = (end != name.c_str() && *end == '\0') ? nv : k;
  }
  const bool pre = allow_precomputed && precomputed();
  if (pre) {
    auto q1 = s.num_array("q1"), med = s.num_array("median"), q3 = s.num_array("q3");
    auto lf = s.num_array("lowerfence"), uf = s.num_array("upperfence"), mean = s.num_array("mean"),
         sd = s.num_array("sd");
    // The longest of the three quartile arrays sets the count; shorter ones read as NaN past their
    // end, and those entries are dropped below.
    const std::size_t n = std::max({q1.size(), med.size(), q3.size()});
    auto at = [](const std::vector<double>& v, std::size_t i) { return i < v.size() ? v[i] : NAN; };
    for (std::size_t i = 0; i < n; ++i) {
      BoxGroup g;
      // Without position data several boxes step on by one from pos0. Where position data exist
      // but run short, pos0 is still NaN, so such a box gets no place and is not drawn.
      g.pos = i < pd.size() ? P.to_lin(pd, i) : (n == 1 ? pos0 : pos0 + static_cast<double>(i));
      // On a log axis the statistics are converted to exponents, so 100 becomes 2; zero and
      // negative values have no place there and become NaN.
      auto lin = [&](double v) { return V.type == AxisType::log ? (v > 0 ? std::log10(v) : NAN) : v; };
      g.q1 = lin(at(q1, i));
      g.med = lin(at(med, i));
      g.q3 = lin(at(q3, i));
      if (!std::isfinite(g.q1) || !std::isfinite(g.med) || !std::isfinite(g.q3)) continue;  // missing entries
      // A missing fence falls back to its quartile, which leaves a whisker of zero length.
      g.lf = std::isfinite(at(lf, i)) ? lin(at(lf, i)) : g.q1;
      g.uf = std::isfinite(at(uf, i)) ? lin(at(uf, i)) : g.q3;
      g.mean = lin(at(mean, i));
      g.sd = at(sd, i);
      // There are no samples to take extremes from, so the fences stand in for them when the value
      // range is worked out.
      g.min = g.lf;
      g.max = g.uf;
      groups.push_back(g);
    }
    return;
  }
  // Samples are gathered by position, while `order` keeps the positions as they first appear,
  // since the map alone would sort them.
  std::map<double, std::vector<double>> by_pos;
  std::vector<double> order;
  for (std::size_t i = 0; i < vd.size(); ++i) {
    const double v = V.to_lin(vd, i);
    if (!std::isfinite(v)) continue;
    double p = pos0;
    if (!pd.empty()) {
      p = i < pd.size() ? P.to_lin(pd, i) : NAN;
      // A sample without a usable position is dropped; a NaN key would also break the map's
      // ordering.
      if (!std::isfinite(p)) continue;
    }
    if (!by_pos.count(p)) order.push_back(p);
    by_pos[p].push_back(v);
  }
  if (vd.empty() && pd.empty()) return;
  for (double p : order) {
    BoxGroup g;
    g.pos = p;
    g.values = std::move(by_pos[p]);
    // The quartiles, the extremes and both fence scans below rely on ascending order.
    std::sort(g.values.begin(), g.values.end());
    const auto& v = g.values;
    // plotly.js's "linear" quartiles: interpolation at n*p - 0.5.
    auto interp = [&](double q) {
      // For the five values 1, 2, 3, 4, 20 and q = 0.25, k is 0.75, giving 0.75 * 2 + 0.25 * 1 =
      // 1.75. Ranks beyond either end take the end value, so a lone sample is its own quartiles.
      double k = q * static_cast<double>(v.size()) - 0.5;
      if (k < 0) return v.front();
      if (k > static_cast<double>(v.size()) - 1) return v.back();
      const double fr = k - std::floor(k);
      return fr * v[static_cast<std::size_t>(std::ceil(k))] + (1 - fr) * v[static_cast<std::size_t>(std::floor(k))];
    };
    g.q1 = interp(0.25);
    g.med = interp(0.5);
    g.q3 = interp(0.75);
    g.min = v.front();
    g.max = v.back();
    const double iqr = g.q3 - g.q1;
    g.lf = g.q1;
    g.uf = g.q3;
    // Each fence is the outermost sample within 1.5 interquartile ranges of the box, but never
    // inside the box. For 1, 2, 3, 4, 20 the quartiles are 1.75 and 8 and the upper limit 17.375;
    // the largest sample within it is 4, so the upper fence is held at 8 and 20 counts as an
    // outlier.
    for (double a : v)
      if (a >= g.q1 - 1.5 * iqr) {
        g.lf = std::min(a, g.q1);
        break;
      }
    for (auto it = v.rbegin(); it != v.rend(); ++it)
      if (*it <= g.q3 + 1.5 * iqr) {
        g.uf = std::max(*it, g.q3);
        break;
      }
    if (points == "false") {
      // No points drawn: plotly.js runs the whiskers to the extremes, so no value goes unseen.
      g.lf = g.min;
      g.uf = g.max;
    }
    g.mean = std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
    double ss = 0;
    for (double a : v) ss += (a - g.mean) * (a - g.mean);
    // The sample deviation, divided by n - 1; a lone value gets 0 instead of a division by zero.
    g.sd = v.size() > 1 ? std::sqrt(ss / static_cast<double>(v.size() - 1)) : 0;
    groups.push_back(std::move(g));
  }
}

// Draws the samples beside or over one box. `centre_px` and `half_px` are pixels along the
// position axis; precomputed groups hold no samples and draw nothing.
void BoxBase::draw_points(Canvas& c, const BoxGroup& g, double centre_px, double half_px) const {
  if (points == "false") return;
  // Jitter from a generator seeded per trace, so the same document gives the same picture.
  std::mt19937 rng(static_cast<unsigned>(index * 7919 + 17));
  std::uniform_real_distribution<double> u(-1, 1);
  for (double v : g.values) {
    const bool outlier = v < g.lf || v > g.uf;
    if (points != "all" && !outlier) continue;
    // Jitter and pointpos are both in half-widths. With "all" on a box centred at 100 and 20
    // pixels to each side, points stand around 70, spread by up to 6.
    const double j = u(rng) * jitter * half_px;
    const double pp = centre_px + pointpos * half_px * (horizontal() ? 1 : 1) + j;
    const double vp = va()->l2p(v);
    const double a = marker.opacity * opacity;
    const double px = horizontal() ? vp : pp, py = horizontal() ? pp : vp;
    draw_marker(c, marker.symbol, px, py, marker.size, marker.color_at(0, line_color).with_alpha(a),
                marker.line_color.with_alpha(a), marker.line_width);
  }
}

void BoxBase::legend_symbol(Canvas& c, double x0, double y0) const {
  Path p;
  p.rect(x0 - 6, y0 - 6, 12, 12);
  c.fill(p, fillcolor.with_alpha(opacity));
  Stroke s;
  s.color = line_color.with_alpha(opacity);
  // A thick outline is held to 2 pixels so it does not swamp the 12-pixel swatch.
  s.width = std::min(line_width, 2.0);
  c.stroke(p, s);
}

namespace {

class Box final : public BoxBase {
 public:
  std::string boxmean = "false";
  double whiskerwidth = 0.5;
  bool notched = false;
  double notchwidth = 0.25;
  void calc(Figure& fig) override {
    read_common(fig, "boxpoints");
    if (const auto m = spec.get("boxmean")) {
      if (m->is_boolean()) boxmean = m->get<bool>() ? "true" : "false";
      else boxmean = spec.choice("boxmean", "false", {"sd"});
    }
    whiskerwidth = spec.num("whiskerwidth", 0.5);
    // Giving a notch width or span turns the notches on, unless `notched` itself says otherwise.
    notched = spec.flag("notched", spec.has("notchwidth") || spec.has("notchspan"));
    // At 0.5 the two notches meet in the middle of the box; anything larger would make the sides
    // cross.
    notchwidth = std::clamp(spec.num("notchwidth", 0.25), 0.0, 0.5);
    read_groups(fig, true);
    if (notched) {
      // A given span wins; else it is 1.57 * IQR / sqrt(n), so an IQR of 4 over 16 samples gives
      // 1.57 on either side of the median. Precomputed boxes have no samples to count and get a
      // notch from a given span alone.
      const auto spans = spec.num_array("notchspan");
      for (std::size_t i = 0; i < groups.size(); ++i) {
        BoxGroup& g = groups[i];
        if (i < spans.size() && std::isfinite(spans[i])) g.notchspan = spans[i];
        else if (!g.values.empty())
          g.notchspan = 1.57 * (g.q3 - g.q1) / std::sqrt(static_cast<double>(g.values.size()));
      }
    }
  }
  void extents(Figure&) override {
    double vlo = INFINITY, vhi = -INFINITY;
    for (const auto& g : groups) {
      // The extremes are included as well as the fences, so outliers stay within the range.
      vlo = std::min({vlo, g.lf, g.min});
      vhi = std::max({vhi, g.uf, g.max});
      if (boxmean == "sd" && std::isfinite(g.sd)) {
        vlo = std::min(vlo, g.mean - 2 * g.sd);
        vhi = std::max(vhi, g.mean + 2 * g.sd);
      }
    }
    // Without groups the bounds stay infinite, and neither axis is given a range.
    if (!std::isfinite(vlo)) return;
    position_extent("both");
    va()->extents.push_back({vlo, vhi, 0, 0, true, true, false});
  }
  void draw(Canvas& c, const Figure&) const override {
    const Axis& P = *pa();
    const Axis& V = *va();
    Stroke st;
    st.color = line_color.with_alpha(opacity);
    st.width = line_width;
    for (const auto& g : groups) {
      if (!std::isfinite(g.pos)) continue;
      const double cp = P.l2p(g.pos + shift);
      // The half-width is measured as a pixel distance; the absolute value keeps it positive where
      // pixels run against the axis's values.
      const double hp = std::abs(P.l2p(g.pos + shift + half_width) - cp);
      // Takes the position in pixels but the value in axis units, and swaps the two for lying
      // boxes, so the outline code below serves both orientations.
      auto pt = [&](double p, double v, Path& path, bool move) {
        const double vp = V.l2p(v);
        if (horizontal()) move ? path.move_to(vp, p) : path.line_to(vp, p);
        else move ? path.move_to(p, vp) : path.line_to(p, vp);
      };
      // A notched box narrows to the median over the median's interval (plotly.js's outline).
      const bool notch = notched && std::isfinite(g.notchspan);
      const double nw = 2 * hp * notchwidth;
      Path box;
      if (notch) {
        const double ln = g.med - g.notchspan, un = g.med + g.notchspan;
        pt(cp - hp, g.q1, box, true);
        pt(cp - hp, ln, box, false);
        pt(cp - hp + nw, g.med, box, false);
        pt(cp - hp, un, box, false);
        pt(cp - hp, g.q3, box, false);
        pt(cp + hp, g.q3, box, false);
        pt(cp + hp, un, box, false);
        pt(cp + hp - nw, g.med, box, false);
        pt(cp + hp, ln, box, false);
        pt(cp + hp, g.q1, box, false);
      } else {
        pt(cp - hp, g.q1, box, true);
        pt(cp + hp, g.q1, box, false);
        pt(cp + hp, g.q3, box, false);
        pt(cp - hp, g.q3, box, false);
      }
      box.close();
      c.fill(box, fillcolor.with_alpha(opacity));
      // Median and whiskers join a copy of the outline, so one stroke draws them all while the
      // fill keeps to the box alone.
      Path lines = box;
      // On a notched box the median line stops at the waist, where the outline has narrowed.
      pt(cp - hp + (notch ? nw : 0), g.med, lines, true);
      pt(cp + hp - (notch ? nw : 0), g.med, lines, false);
      const double ww = hp * whiskerwidth;
      pt(cp, g.q1, lines, true);
      pt(cp, g.lf, lines, false);
      pt(cp, g.q3, lines, true);
      pt(cp, g.uf, lines, false);
      if (whiskerwidth > 0) {
        pt(cp - ww, g.lf, lines, true);
        pt(cp + ww, g.lf, lines, false);
        pt(cp - ww, g.uf, lines, true);
        pt(cp + ww, g.uf, lines, false);
      }
      c.stroke(lines, st);
      if (boxmean != "false" && std::isfinite(g.mean)) {
        Path mp;
        pt(cp - hp, g.mean, mp, true);
        pt(cp + hp, g.mean, mp, false);
        if (boxmean == "sd" && std::isfinite(g.sd)) {
          // Starting at the lower tip, the path runs through the ends of the mean line to make a
          // diamond one deviation high on either side.
          pt(cp, g.mean - g.sd, mp, true);
          pt(cp - hp, g.mean, mp, false);
          pt(cp, g.mean + g.sd, mp, false);
          pt(cp + hp, g.mean, mp, false);
          mp.close();
        }
        Stroke ds = st;
        ds.dash = {2 * line_width, 2 * line_width};
        c.stroke(mp, ds);
      }
      draw_points(c, g, cp, hp);
    }
  }
};

}  // namespace

// Shares out the space among the boxes on one position axis, with boxes and violins handled apart.
// It needs the groups from calc; hidden, legend-only and empty traces take no slot.
void set_box_positions(Figure& fig) {
  std::map<std::pair<Axis*, std::string>, std::vector<BoxBase*>> sets;
  for (auto& t : fig.traces) {
    auto* b = dynamic_cast<BoxBase*>(t.get());
    if (b && b->visible && !b->legendonly && !b->groups.empty())
      sets[{b->pa(), b->is_violin() ? "violin" : "box"}].push_back(b);
  }
  for (auto& [key, boxes] : sets) {
    const bool violin = key.second == "violin";
    // The set drops duplicates and sorts, so the closest pair is always adjacent: positions 0, 2
    // and 5 give a distance of 2.
    std::set<double> ps;
    for (auto* b : boxes)
      for (auto& g : b->groups)
        if (std::isfinite(g.pos)) ps.insert(g.pos);
    // The slot of a position is the smallest distance between two positions (1 on category axes
    // and for a single position), as plotly.js sizes boxes.
    double mindiff = INFINITY;
    for (auto it = ps.begin(); it != ps.end() && std::next(it) != ps.end(); ++it)
      mindiff = std::min(mindiff, *std::next(it) - *it);
    if (!std::isfinite(mindiff) || mindiff <= 0 || key.first->type == AxisType::category) mindiff = 1;
    const double dpos0 = mindiff / 2;
    const std::string mode = violin ? fig.violinmode : fig.boxmode;
    const double group_fraction = 1 - (violin ? fig.violingap : fig.boxgap);
    const double groupgap_fraction = 1 - (violin ? fig.violingroupgap : fig.boxgroupgap);
    // Each offset group takes one slot (traces without one a slot each), counted within the
    // trace's alignment group.
    std::map<std::string, std::vector<std::string>> slots_of_alignment;
    std::vector<std::pair<std::string, std::string>> slot_key(boxes.size());
    for (std::size_t k = 0; k < boxes.size(); ++k) {
      const std::string align = boxes[k]->spec.label("alignmentgroup", "");
      const std::string og = boxes[k]->spec.label("offsetgroup", "");
      // The prefixes keep the two kinds of key apart: an offset group named "0" becomes "=0",
      // while the first trace without one is "#0".
      const std::string sk = og.empty() ? "#" + std::to_string(k) : "=" + og;
      auto& slots = slots_of_alignment[align];
      if (std::find(slots.begin(), slots.end(), sk) == slots.end()) slots.push_back(sk);
      slot_key[k] = {align, sk};
    }
    // Slots are numbered in a pass of their own, because the widths here need the final count.
    for (std::size_t k = 0; k < boxes.size(); ++k) {
      BoxBase* b = boxes[k];
      const auto& slots = slots_of_alignment[slot_key[k].first];
      const double n = static_cast<double>(slots.size());
      const double at = static_cast<double>(std::find(slots.begin(), slots.end(), slot_key[k].second) - slots.begin());
      const bool group = mode == "group" && slots.size() > 1;
      b->grouped = group;
      // A given width replaces the computed one and centres the box on its position, even in
      // "group" mode.
      if (b->width_given > 0) {
        b->dpos = b->half_width = b->width_given / 2;
        b->shift = 0;
      } else if (group) {
        b->dpos = dpos0;
        b->half_width = dpos0 * group_fraction * groupgap_fraction / n;
        // For two traces at distance 1 with both gaps at 0.3, the half-widths are 0.5 * 0.7 * 0.7
        // / 2 = 0.1225 and the centres move by -0.175 and +0.175.
        b->shift = 2 * dpos0 * (-0.5 + (at + 0.5) / n) * group_fraction;
      } else {
        b->dpos = dpos0;
        b->half_width = dpos0 * group_fraction * groupgap_fraction;
        b->shift = 0;
      }
    }
  }
}

// Adds the range the boxes need on the position axis. `side` is "positive" or "negative" for half
// shapes; anything else reserves room on both sides.
void BoxBase::position_extent(const std::string& side) {
  double lo = INFINITY, hi = -INFINITY;
  // Counts the points that will be drawn, by the same test as draw_points, because they alone can
  // push the range outwards.
  std::size_t shown = 0;
  for (const auto& g : groups) {
    if (!std::isfinite(g.pos)) continue;
    lo = std::min(lo, g.pos);
    hi = std::max(hi, g.pos);
    if (points == "all") shown += g.values.size();
    else if (points != "false")
      for (double v : g.values) shown += (v < g.lf || v > g.uf) ? 1 : 0;
  }
  if (!std::isfinite(lo)) return;
  // The axis reaches half-way to the next position on each side; points beside the boxes push
  // it further, by their offset plus half a marker; a given width or such points add the 5 %
  // padding (plotly.js's rules).
  const bool width = width_given > 0;
  const double edge = shift + half_width;
  double push_plus, push_minus, edge_plus, edge_minus;
  if (side == "positive") {
    push_plus = dpos * (width ? 1 : 0.5);
    edge_plus = edge;
    push_minus = edge_minus = shift;
  } else if (side == "negative") {
    push_plus = edge_plus = shift;
    push_minus = dpos * (width ? 1 : 0.5);
    edge_minus = edge;
  } else {
    push_plus = push_minus = dpos;
    edge_plus = edge_minus = edge;
  }
  double vplus = push_plus, vminus = push_minus, pplus = 0, pminus = 0;
  bool padded = width;
  if (shown > 0) {
    const double ms = marker.size / 2;
    // The farthest point on each side is compared with the room already reserved. With an edge of
    // 0.35, dpos 0.5, pointpos -1.5 and jitter 0.3, the points reach 0.35 * 1.8 = 0.63 to the
    // minus side, so 0.63 replaces 0.5 there and the plus side is untouched. Points past the box
    // but within the reserved room add just the marker's half size.
    if (pointpos + jitter >= 0) {
      const double pp = edge * (pointpos + jitter);
      if (pp > push_plus) {
        padded = true;
        pplus = ms;
        vplus = pp;
      } else if (pp > edge_plus) {
        pplus = ms;
      }
    }
    if (pointpos - jitter <= 0) {
      const double pm = -edge * (pointpos - jitter);
      if (pm > push_minus) {
        padded = true;
        pminus = ms;
        vminus = pm;
      } else if (pm > edge_minus) {
        pminus = ms;
      }
    }
  }
  // Points at a positive pointpos lie towards larger pixels: downwards, to smaller values, on
  // a vertical position axis.
  if (pa()->letter == 'y') std::swap(pplus, pminus);
  pa()->extents.push_back({lo - vminus, hi + vplus, pminus, pplus, padded, padded, false});
}

void register_box() {
  register_trace("box", [] { return std::make_unique<Box>(); });
}

}  // namespace tvx::render::detail
