/*
 * Resolves a figure document into a Figure with its traces, axes, ranges, ticks, margins and
 * positions. resolve_document runs the stages, each reading what earlier ones left in the shared
 * Figure: layout before traces, traces before axes, axis types before categories and ranges, and
 * margins before placement. Labels and titles may widen the margins, so placement and ranges are
 * then repeated for a limited number of rounds. Trace objects come from a registry keyed by type
 * name, and invalid input ends the run through `fail` with the path of the offending value.
 */
#include "render/figure.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <set>

#include "render/axis.h"
#include "render/resolve_stages.h"
#include "render/traces.h"

namespace tvx::render::detail {

// ---- trace registry ----

namespace {
// A function-local static is built on first use, so registering works even while other static
// objects are still being initialised.
std::map<std::string, TraceMaker>& registry() {
  static std::map<std::string, TraceMaker> r;
  return r;
}
std::once_flag g_registered;
}  // namespace

// Registering a type again replaces its earlier maker.
void register_trace(const std::string& type, TraceMaker make) { registry()[type] = std::move(make); }

std::unique_ptr<Trace> make_trace(const std::string& type) {
  // The built-in types are registered on the first request, once even when several threads ask
  // together. An unknown type gives a null pointer, which read_traces turns into an error.
  std::call_once(g_registered, register_builtin_traces);
  auto it = registry().find(type);
  if (it == registry().end()) return nullptr;
  return it->second();
}

// Empty until collect_axes has assigned both axes; the numbers are those of the latest place_axes.
Rect Trace::plot_rect() const {
  if (!xa || !ya) return {};
  return {xa->offset, ya->offset, xa->length, ya->length};
}

// The default symbol is a 12 by 12 square centred on the point: at (50, 20) it starts at (44, 14).
void Trace::legend_symbol(Canvas& c, double x, double y) const {
  Path p;
  p.rect(x - 6, y - 6, 12, 12);
  c.fill(p, color.with_alpha(opacity));
}

void Trace::legend_items(const Figure&, std::vector<LegendItem>& out) const {
  LegendItem it;
  it.text = name;
  it.legendonly = legendonly;
  it.group = legendgroup;
  it.rank = static_cast<int>(legendrank);
  // The callback keeps a plain pointer, so a legend item must not be drawn after its trace is
  // gone. Figure holds traces by unique_ptr, so the address survives growth of the list.
  const Trace* self = this;
  it.symbol = [self](Canvas& c, double x, double y) { self->legend_symbol(c, x, y); };
  out.push_back(std::move(it));
}

// ---- figure ----

Axis* Figure::find_axis(const std::string& id) const {
  auto it = axes.find(id);
  return it == axes.end() ? nullptr : it->second.get();
}

// Returns the axis, making and reading it on first request. The id must not be empty; "x" is read
// from layout member "xaxis" and "x2" from "xaxis2". The pointer stays valid while the Figure
// keeps the axis, as the map holds it by unique_ptr.
Axis* Figure::axis(const std::string& id) {
  if (auto* a = find_axis(id)) return a;
  auto ax = std::make_unique<Axis>();
  ax->id = id;
  ax->letter = id[0];
  ax->name = std::string(1, id[0]) + "axis" + id.substr(1);
  ax->spec = layout.obj(ax->name);
  read_axis(*ax, *this);
  Axis* raw = ax.get();
  axes.emplace(id, std::move(ax));
  return raw;
}

// Colours repeat: with 10 entries, trace 12 gets entry 2. The modulo needs a non-empty colorway,
// which is why read_layout refuses an empty array.
Color Figure::default_trace_color(int index) const {
  const std::string& c = colorway[static_cast<std::size_t>(index) % colorway.size()];
  return parse_color(c).value_or(Color{});
}

// ---- the stages of resolving ----

bool axis_key(const std::string& k, char& letter, std::string& id) {
  // "xaxis" gives the id "x" and "xaxis3" gives "x3", while "xaxis1" and "xaxis2a" are refused.
  // `letter` and `id` are written only on success, so callers may read them only then.
  if (k.size() < 5 || (k[0] != 'x' && k[0] != 'y') || k.compare(1, 4, "axis") != 0) return false;
  const std::string num = k.substr(5);
  for (char c : num)
    if (c < '0' || c > '9') return false;
  if (num == "1") return false;
  letter = k[0];
  id = std::string(1, k[0]) + num;
  return true;
}

// A trace without a colorbar gives an empty Obj, from which every value takes its default.
void read_colorbar(ColorBarSpec& cb, const Obj& trace, const Figure& fig) {
  Obj o = trace.obj("colorbar");
  cb.spec = o;
  cb.thickness = o.num("thickness", 30);
  cb.len = o.num("len", 1);
  cb.x = o.num("x", 1.02);
  cb.y = o.num("y", 0.5);
  cb.xpad = o.num("xpad", 10);
  cb.ypad = o.num("ypad", 10);
  cb.xanchor = o.choice("xanchor", "left", {"left", "center", "right"});
  cb.yanchor = o.choice("yanchor", "middle", {"top", "middle", "bottom"});
  cb.lenmode = o.choice("lenmode", "fraction", {"fraction", "pixels"});
  cb.thicknessmode = o.choice("thicknessmode", "pixels", {"fraction", "pixels"});
  cb.title = o.title_text("title");
  // The colour is set before the font is read, because `font` changes it only when the document's
  // font has a colour. The tick colour below follows the same pattern.
  cb.title_color = fig.font_color;
  cb.title_font = o.title_obj("title").font("font", fig.font, cb.title_color);
  cb.tick_color = fig.font_color;
  cb.tickfont = o.font("tickfont", fig.font, cb.tick_color);
  cb.outlinewidth = o.num("outlinewidth", fig.template_name == "none" ? 1 : 0);
  cb.outlinecolor = o.color("outlinecolor", *parse_color("#444"));
  cb.tickformat = o.str("tickformat", "");
}

void read_layout(Figure& fig) {
  const Obj& L = fig.layout;
  fig.width = L.num("width", 700);
  fig.height = L.num("height", 450);
  // The negated comparisons also refuse NaN, which `width < 10` would let through.
  if (!(fig.width >= 10) || !(fig.height >= 10))
    fail("layout.width", "the picture must be at least 10 by 10 pixels (got " + js_number(fig.width) + "x" +
                             js_number(fig.height) + ")");
  if (fig.width > 20000 || fig.height > 20000)
    fail("layout.width", "the picture may be at most 20000 pixels on a side");
  Obj m = L.obj("margin");
  fig.margin.l = m.num("l", 80);
  fig.margin.r = m.num("r", 80);
  fig.margin.t = m.num("t", 100);
  fig.margin.b = m.num("b", 80);
  fig.margin.pad = m.num("pad", 0);
  // Keeps the margins as read, since later stages may widen `margin`.
  fig.margin_given = fig.margin;
  fig.font_color = *parse_color("#444");
  FontSpec base;
  base.family = "\"Open Sans\", verdana, arial, sans-serif";
  base.size = 12;
  fig.font = L.font("font", base, fig.font_color);
  fig.paper_bg = L.color("paper_bgcolor", *parse_color("white"));
  fig.plot_bg = L.color("plot_bgcolor", *parse_color("white"));
  // Reset on each call, because resolve_document may read the layout twice into the same Figure.
  fig.colorway = default_colorway();
  if (const auto cw = L.get("colorway")) {
    if (!cw->is_array() || cw->empty()) fail("layout.colorway", "expected an array of colours");
    fig.colorway.clear();
    // Each entry is checked here, so default_trace_color can later parse it without reporting an
    // error.
    for (std::size_t i = 0; i < cw->size(); ++i) {
      if (!(*cw)[i].is_string() || !parse_color((*cw)[i].get<std::string>()))
        fail("layout.colorway[" + std::to_string(i) + "]", "not a colour");
      fig.colorway.push_back((*cw)[i].get<std::string>());
    }
  }
  fig.barmode = L.choice("barmode", "group", {"group", "stack", "overlay", "relative"});
  {
    const Obj ut = L.obj("uniformtext");
    // The mode is "hide", "show" or false (off).
    if (const auto m = ut.get("mode"); m && !m->is_boolean())
      fig.uniformtext_mode = ut.choice("mode", "hide", {"hide", "show"});
    fig.uniformtext_minsize = std::max(0.0, ut.num("minsize", 0));
  }
  fig.barnorm = L.choice("barnorm", "", {"", "fraction", "percent"});
  // NAN marks a gap that was not given, which 0 could not do, being a valid gap.
  fig.bargap = L.opt_num("bargap").value_or(NAN);
  fig.bargroupgap = L.num("bargroupgap", 0);
  fig.boxmode = L.choice("boxmode", "overlay", {"group", "overlay"});
  fig.boxgap = L.num("boxgap", 0.3);
  fig.boxgroupgap = L.num("boxgroupgap", 0.3);
  fig.violinmode = L.choice("violinmode", "overlay", {"group", "overlay"});
  fig.violingap = L.num("violingap", 0.3);
  fig.violingroupgap = L.num("violingroupgap", 0.3);
}

namespace {
std::atomic<std::uint64_t> g_resolves{0};
}  // namespace

template <class J>
void read_traces(Figure& fig, const J* data, bool text_round_trip) {
  // Each trace is read where it lies, its template entry's values read where the trace has none
  // (as a merge of the two would give them), so its data is never copied.
  std::vector<Val> own;
  // Runs parallel to `own`: entry i holds the template values for trace i, or null.
  std::vector<const nlohmann::json*> defaults;
  if (data) {
    std::map<std::string, int> per_type;
    for (std::size_t i = 0; i < data->size(); ++i) {
      const std::string path = "data[" + std::to_string(i) + "]";
      const auto& tj = (*data)[i];
      if (!tj.is_object()) fail(path, "expected a trace object");
      std::string type = "scatter";
      if (auto t = tj.find("type"); t != tj.end() && !t->is_null()) {
        if (!t->is_string()) fail(path + ".type", "expected a text");
        type = t->template get<std::string>();
      }
      const nlohmann::json* entry = nullptr;
      if (auto d = fig.template_data.find(type); d != fig.template_data.end() && d->is_array() && !d->empty()) {
        // Template entries are handed out in turn for each type: with 2 scatter entries, the third
        // scatter trace gets the first again. An entry that is not an object uses up its turn but
        // supplies nothing.
        entry = &(*d)[static_cast<std::size_t>(per_type[type]++) % d->size()];
        if (!entry->is_object()) entry = nullptr;
      }
      // Only pointers are kept, into the document here and into fig.template_data for the entry.
      // Both have to stay in place for as long as a trace's `spec` is read.
      own.emplace_back(tj, text_round_trip);
      defaults.push_back(entry);
    }
  }
  for (std::size_t i = 0; i < own.size(); ++i) {
    const std::string path = "data[" + std::to_string(i) + "]";
    // The type as a merge would hold it (a null there is refused as it was).
    Val type_value = own[i].member("type");
    // The template's type counts only when the trace has no `type` key at all; a null one is still
    // a member.
    if (!type_value && defaults[i])
      if (auto t = defaults[i]->find("type"); t != defaults[i]->end()) type_value = Val(*t);
    const std::string type = type_value ? type_value.get<std::string>() : "scatter";
    auto tr = make_trace(type);
    if (!tr) fail(path + ".type", "unknown trace type '" + type + "'");
    tr->index = static_cast<int>(i);
    tr->path = path;
    tr->type = type;
    tr->spec = Obj(own[i], path, defaults[i]);
    const Obj& s = tr->spec;
    if (const auto v = s.get("visible")) {
      if (v->is_boolean()) tr->visible = v->get<bool>();
      else if (v->is_string() && v->get<std::string>() == "legendonly") tr->legendonly = true;
      else fail(s.sub("visible"), "expected true, false or 'legendonly'");
    }
    // The number in the default name counts from 0, so the first unnamed trace is "trace 0".
    // Pie-like traces stay unnamed.
    tr->name = s.label("name", tr->pie_like() ? "" : "trace " + std::to_string(i));
    tr->showlegend_given = s.has("showlegend");
    tr->showlegend = s.flag("showlegend", tr->default_showlegend());
    tr->legend = s.str("legend", "legend");
    tr->legendgroup = s.label("legendgroup", "");
    tr->legendgrouptitle = s.obj("legendgrouptitle");
    tr->legendrank = s.num("legendrank", 1000);
    tr->opacity = std::clamp(s.num("opacity", 1), 0.0, 1.0);
    tr->color = fig.default_trace_color(static_cast<int>(i));
    tr->orientation = s.choice("orientation", "", {"", "v", "h"});
    if (tr->cartesian()) {
      tr->xaxis = s.str("xaxis", "x");
      tr->yaxis = s.str("yaxis", "y");
      // Accepts "x", "x2" and "x10"; refuses "x0", "x02" and "x1". The first axis is thus known by
      // "x" alone and cannot appear twice in the map of axes.
      auto valid = [](const std::string& id, char l) {
        if (id.empty() || id[0] != l) return false;
        if (id.size() == 1) return true;
        if (id[1] == '0' || id == std::string(1, l) + "1") return false;
        for (std::size_t k = 1; k < id.size(); ++k)
          if (id[k] < '0' || id[k] > '9') return false;
        return true;
      };
      if (!valid(tr->xaxis, 'x')) fail(s.sub("xaxis"), "expected an x axis id such as 'x' or 'x2'");
      if (!valid(tr->yaxis, 'y')) fail(s.sub("yaxis"), "expected a y axis id such as 'y' or 'y2'");
    }
    // Comes last so that the trace's own reading finds its path, spec, orientation and axis ids
    // already set.
    tr->load();
    fig.traces.push_back(std::move(tr));
  }
}

// Makes the axes in steps: those of drawn cartesian traces, those claimed by traces, those named
// in the layout, then the default pair. Legend-only traces come last, so that they can tell an
// axis others need from one made just for them.
void collect_axes(Figure& fig) {
  bool any_cartesian = false, any_trace = false;
  for (auto& t : fig.traces) {
    if (!t->visible || (t->cartesian() && t->legend_only())) continue;
    any_trace = true;
    if (!t->cartesian()) continue;
    any_cartesian = true;
    t->xa = fig.axis(t->xaxis);
    t->ya = fig.axis(t->yaxis);
    t->xa->used = t->ya->used = true;
  }
  for (auto& t : fig.traces)
    if (t->visible) t->claim_axes(fig);
  // As plotly.js: bars, histograms, boxes and violins leave their position axis without a grid
  // unless the document asks for one there (or sets its look).
  for (auto& t : fig.traces) {
    static const std::set<std::string> oriented = {"bar", "histogram", "box", "violin", "funnel", "waterfall"};
    if (!t->visible || !t->xa || !t->ya || !oriented.count(t->type)) continue;
    // Positions run along x unless the orientation is "h": a vertical bar chart loses the vertical
    // grid lines of its x axis and keeps the y grid.
    Axis& along = t->orientation == "h" ? *t->ya : *t->xa;
    const Obj& o = along.spec;
    if (!o.has("showgrid") && !o.has("gridcolor") && !o.has("gridwidth") && !o.has("griddash")) along.showgrid = false;
  }
  // Catches axes marked as used other than by the first loop.
  for (auto& [id, ax] : fig.axes) any_cartesian = any_cartesian || ax->used;
  // An axis named in the layout exists even when no trace refers to it.
  for (auto it = fig.layout_doc.begin(); it != fig.layout_doc.end(); ++it) {
    char letter;
    std::string id;
    if (axis_key(it.key(), letter, id)) fig.axis(id);
  }
  // A figure without visible traces still gets an x and a y axis, while one with only
  // non-cartesian traces does not get them here.
  if (any_cartesian || !any_trace) {
    fig.axis("x");
    fig.axis("y");
  }
  // Traces that only stand in the legend share the axes of the others; an axis that only they
  // would use is made (they are placed on it) but drawn neither with a frame nor a background,
  // as plotly.js draws no cartesian plot for them beside a polar, parallel-coordinate or other
  // non-cartesian trace.
  for (auto& t : fig.traces) {
    if (!t->visible || !t->legend_only() || !t->cartesian()) continue;
    for (Axis** slot : {&t->xa, &t->ya}) {
      const std::string& id = slot == &t->xa ? t->xaxis : t->yaxis;
      // Has to be asked before fig.axis makes the axis. A second legend-only trace on the same id
      // then finds it existing and leaves it a phantom.
      const bool existed = fig.find_axis(id) != nullptr;
      *slot = fig.axis(id);
      if (!existed) {
        Axis& a = **slot;
        a.phantom = true;
        a.visible = a.showgrid = a.zeroline = a.showline = false;
      }
    }
  }
  fig.has_cartesian = any_cartesian || !any_trace || fig.axes.size() > 0;
}

// An axis without a given type takes it from the first visible trace on it that has values; later
// traces do not change it. Traces without values are passed over, so an empty first trace does not
// decide.
void type_axes(Figure& fig) {
  for (auto& [id, ax] : fig.axes) {
    if (ax->type_given) continue;
    for (auto& t : fig.traces) {
      if (!t->visible || !t->cartesian()) continue;
      if ((ax->letter == 'x' ? t->xa : t->ya) != ax.get()) continue;
      std::vector<const Data*> vals;
      std::vector<std::string> extra;
      t->axis_values(ax->letter, vals, extra);
      bool has = !extra.empty();
      for (auto* d : vals) has = has || !d->empty();
      if (!has) continue;
      ax->type = auto_type(vals, extra);
      break;
    }
  }
  // Matching axes share the type of the axis they match.
  for (auto& [id, ax] : fig.axes) {
    if (!ax->matches.empty())
      if (Axis* o = fig.find_axis(ax->matches); o && !ax->type_given) ax->type = o->type;
  }
}

void collect_categories(Figure& fig) {
  for (auto& [id, ax] : fig.axes) {
    if (ax->type != AxisType::category) continue;
    // The listed categories go in ahead of those found in the data.
    if (ax->categoryorder == "array")
      for (const auto& c : ax->categoryarray) ax->add_category(c);
    for (auto& t : fig.traces) {
      if (!t->visible || !t->cartesian()) continue;
      if ((ax->letter == 'x' ? t->xa : t->ya) != ax.get()) continue;
      std::vector<const Data*> vals;
      std::vector<std::string> extra;
      t->axis_values(ax->letter, vals, extra);
      // Gaps add no category, so a null among the texts does not become an empty label.
      for (auto* d : vals)
        for (std::size_t i = 0; i < d->size(); ++i)
          if (d->kind[i] != Data::missing) ax->add_category(d->text_at(i));
      for (auto& e : extra) ax->add_category(e);
    }
    // Runs once the categories of all traces are in, as an order can only be settled over the full
    // set.
    order_categories(*ax);
  }
}

// Needs the axis types and categories settled, since a range end or tick value is converted
// according to its axis's type.
void read_axis_ranges(Figure& fig) {
  for (auto& entry : fig.axes) {
    auto& ax = entry.second;
    const Obj& o = ax->spec;
    // Three cases follow. With automatic ranging off, the range is converted and kept. With it on
    // but not asked for by the document, a complete range switches it off. With `autorange`
    // written in the document, that wins and the range is only checked for its shape.
    if (const auto r = o.get("range"); r && ax->autorange != "true" && ax->autorange != "reversed") {
      if (!r->is_array() || r->size() != 2) fail(o.sub("range"), "expected an array of 2 numbers");
      auto conv = [&](const Val& v) {
        // A null end is allowed here and converts to NaN. With [null, 5] the range counts as not
        // given, without an error.
        if (v.is_null()) return static_cast<double>(NAN);
        // On a log axis a numeric range end is already an exponent: [0, 3] spans 1 to 1000 and is
        // taken as it stands.
        double x = ax->type == AxisType::log && v.is_number() ? v.get<double>() : ax->value_to_lin(v);
        if (!v.is_number() && !v.is_string()) fail(o.sub("range"), "expected an array of 2 numbers");
        return x;
      };
      const double a = conv((*r)[0]), b = conv((*r)[1]);
      if (std::isfinite(a) && std::isfinite(b)) ax->range_given = std::make_pair(a, b);
      else if (!(*r)[0].is_null() && !(*r)[1].is_null()) fail(o.sub("range"), "expected an array of 2 numbers");
    } else if (r && !o.has("autorange")) {
      if (!r->is_array() || r->size() != 2) fail(o.sub("range"), "expected an array of 2 numbers");
      const auto& a = (*r)[0];
      const auto& b = (*r)[1];
      if (!(a.is_number() || a.is_string()) || !(b.is_number() || b.is_string()))
        fail(o.sub("range"), "expected an array of 2 numbers");
      double x0 = ax->type == AxisType::log && a.is_number() ? a.get<double>() : ax->value_to_lin(a);
      double x1 = ax->type == AxisType::log && b.is_number() ? b.get<double>() : ax->value_to_lin(b);
      if (!std::isfinite(x0) || !std::isfinite(x1)) fail(o.sub("range"), "expected an array of 2 numbers");
      ax->range_given = std::make_pair(x0, x1);
      ax->autorange = "false";
    } else if (r) {
      if (!r->is_array() || r->size() != 2) fail(o.sub("range"), "expected an array of 2 numbers");
    }
    if (const auto tv = o.get("tickvals")) {
      Data d = read_data(*tv, o.sub("tickvals"));
      ax->has_tickvals = true;
      // Unlike range ends, tick values on a log axis are plain data values: 1000 becomes 3, and
      // zero or less becomes NaN. Values that cannot be placed stay in the list as NaN, so that
      // each `ticktext` entry keeps the index of its value.
      for (std::size_t i = 0; i < d.size(); ++i) {
        double v = NAN;
        if (d.kind[i] == Data::number)
          v = ax->type == AxisType::log ? (d.num[i] > 0 ? std::log10(d.num[i]) : NAN) : d.num[i];
        else if (d.kind[i] == Data::text) v = ax->text_to_lin(d.str[i], false);
        ax->tickvals.push_back(v);
      }
      Data tt = o.data("ticktext");
      for (std::size_t i = 0; i < tt.size(); ++i) ax->ticktext.push_back(tt.text_at(i));
    }
  }
}

void calc_traces(Figure& fig) {
  for (auto& t : fig.traces)
    if (t->visible) t->calc(fig);
  // Both take the whole figure, so they wait until each visible trace has been calculated.
  set_bar_positions(fig);
  set_box_positions(fig);
}

// Computes positions afresh from `fig.plot` and the domains, so it can be repeated whenever the
// margins change.
void place_axes(Figure& fig) {
  for (auto& [id, ax] : fig.axes) {
    Axis* dom = ax.get();
    // An overlaying axis covers the same stretch as the axis below it, whatever its own domain
    // says.
    if (!ax->overlaying.empty()) {
      if (Axis* o = fig.find_axis(ax->overlaying); o && o != ax.get()) dom = o;
    }
    if (ax->letter == 'x') {
      // With a plot area 540 wide starting at 80, a domain of 0.5 to 1 gives offset 350 and length
      // 270.
      ax->offset = fig.plot.x + dom->domain0 * fig.plot.w;
      ax->length = (dom->domain1 - dom->domain0) * fig.plot.w;
    } else {
      // Domains count upwards but pixels downwards, so the upper end of the domain gives the top
      // edge.
      ax->offset = fig.plot.y + (1 - dom->domain1) * fig.plot.h;
      ax->length = (dom->domain1 - dom->domain0) * fig.plot.h;
    }
    // A domain of no extent still gets one pixel, which keeps later divisions by the length from
    // meeting zero.
    ax->length = std::max(ax->length, 1.0);
  }
  // A separate pass, because an axis line is placed by its anchor's offset and length, and the
  // anchor may come later in the map.
  for (auto& [id, ax] : fig.axes) {
    const char other = ax->letter == 'x' ? 'y' : 'x';
    std::string anchor = ax->anchor;
    if (anchor.empty()) {
      // Default: the counter axis with the same number, else the first one.
      anchor = std::string(1, other) + id.substr(1);
      if (!fig.find_axis(anchor)) anchor = std::string(1, other);
    }
    if (anchor != "free") ax->anchor_axis = fig.find_axis(anchor);
    const bool far = ax->side == "top" || ax->side == "right";
    if (ax->anchor_axis) {
      // An x axis line lies at the bottom of its y axis, offset + length, or at the top for side
      // "top". A y axis line lies at the left end of its x axis, or at the right for side "right".
      const Axis& c = *ax->anchor_axis;
      ax->line_pos =
          ax->letter == 'x' ? (far ? c.offset : c.offset + c.length) : (far ? c.offset + c.length : c.offset);
    } else {
      // A free axis, or one whose anchor does not exist, stands at its `position` as a fraction of
      // the plot area, by default at the bottom or left.
      const double p = ax->position.value_or(0);
      ax->line_pos = ax->letter == 'x' ? fig.plot.y + (1 - p) * fig.plot.h : fig.plot.x + p * fig.plot.w;
    }
  }
}

void set_ranges_and_ticks(Figure& fig) {
  for (auto& t : fig.traces)
    if (t->visible) t->extents(fig);
  shape_extents(fig);
  for (auto& [id, ax] : fig.axes) {
    if (!ax->matches.empty()) {
      if (Axis* o = fig.find_axis(ax->matches); o && o != ax.get()) {
        // The matched axis also takes the extents of those matching it, so that the shared range
        // covers the data of both. This stays out of set_ranges, which runs again after each
        // change of margins and would add them anew every time.
        o->extents.insert(o->extents.end(), ax->extents.begin(), ax->extents.end());
      }
    }
  }
  set_ranges(fig);
}

// Ranges and ticks depend on the axis lengths in pixels, so this runs again after each place_axes.
void set_ranges(Figure& fig) {
  for (auto& [id, ax] : fig.axes) compute_range(*ax);
  // Starts only when every range is computed, because a matching axis copies the finished range
  // before its own ticks are made.
  for (auto& [id, ax] : fig.axes) {
    if (!ax->matches.empty())
      if (Axis* o = fig.find_axis(ax->matches); o && o != ax.get()) {
        ax->r0 = o->r0;
        ax->r1 = o->r1;
      }
    if (!syncs_ticks(*ax, fig)) compute_ticks(*ax);
  }
  // Synchronised ticks are derived from the overlaid axis, so they wait until the loop above has
  // given that axis its ticks.
  for (auto& [id, ax] : fig.axes)
    if (ax->tickmode == "sync") sync_ticks(*ax, *fig.find_axis(ax->overlaying));
}

namespace {

template <class J>
std::unique_ptr<Figure> resolve_document(const J& doc, const RenderOptions& options) {
  const std::optional<PageSize>& size = options.size;
  const bool check_layout_size = options.check_layout_size;
  if (!doc.is_object()) fail("", "a figure must be an object with `data` and `layout`");
  auto fig = std::make_unique<Figure>();
  // Stands in for a layout that is absent or null, so the stages below need no special case.
  const J empty_layout = J::object();
  const J* data = nullptr;
  if (auto it = doc.find("data"); it != doc.end() && !it->is_null()) {
    if (!it->is_array()) fail("data", "expected an array of traces");
    data = &*it;
  }
  const J* layout_in = &empty_layout;
  if (auto it = doc.find("layout"); it != doc.end() && !it->is_null()) {
    if (!it->is_object()) fail("layout", "expected an object");
    layout_in = &*it;
  }
  if (options.text_round_trip) apply_template(*fig, read_back_copy(*layout_in));
  else apply_template(*fig, *layout_in);
  // The size asked for hides the document's own, so that one is read and checked first: a width of
  // 5 is refused even when the picture is rendered at 800 by 600. Its values are also kept as
  // layout_width and layout_height.
  if (size && check_layout_size) {
    read_layout(*fig);
    fig->layout_width = fig->width;
    fig->layout_height = fig->height;
  }
  if (size) {
    // Written into the layout itself, so that read_layout takes the size as if the document had
    // given it.
    fig->layout_doc["width"] = size->width;
    fig->layout_doc["height"] = size->height;
  }
  read_layout(*fig);
  if (!size) {
    fig->layout_width = fig->width;
    fig->layout_height = fig->height;
  }
  read_traces(*fig, data, options.text_round_trip);
  collect_axes(*fig);
  type_axes(*fig);
  collect_categories(*fig);
  read_axis_ranges(*fig);
  calc_traces(*fig);
  resolve_legends(*fig);
  set_margins(*fig);
  if (options.legends_inside) keep_legends_inside(*fig);
  place_axes(*fig);
  set_ranges_and_ticks(*fig);
  // Axes whose labels or titles reach past the margins widen them; the narrower plot area may
  // place the labels anew, so this runs until the margins hold still (a few rounds at most, as
  // plotly.js redraws).
  auto fit_axes = [&] {
    // Wider margins change the axis lengths and with them the ticks and labels, so each round
    // places and ranges anew before measuring again. It stops as soon as nothing changes, and
    // after 3 rounds at the latest.
    for (int round = 0; round < 3 && fit_axis_margins(*fig); ++round) {
      place_axes(*fig);
      set_ranges(*fig);
    }
  };
  fit_axes();
  // The title is fitted into the margins as the axes leave them. Where its lines grow the top
  // margin, the axes are placed again, and the title fitted once more into what they leave,
  // without growing it further.
  if (options.titles_inside && keep_title_inside(*fig, true)) {
    place_axes(*fig);
    set_ranges(*fig);
    fit_axes();
    keep_title_inside(*fig, false);
  }
  return fig;
}

}  // namespace

// Relaxed order is enough, as the counter stands alone and no other data is published through it.
ResolveCounts resolves_so_far() { return {.resolves = g_resolves.load(std::memory_order_relaxed)}; }

std::unique_ptr<Figure> resolve(FigureRef doc, const RenderOptions& options) {
  // Counted before the work starts, so a document that fails to resolve is included.
  g_resolves.fetch_add(1, std::memory_order_relaxed);
  // The document is used in whichever JSON type it comes in, without converting it first; when
  // there is no ordered one, the plain one has to be set.
  return doc.ordered() ? resolve_document(*doc.ordered(), options) : resolve_document(*doc.plain(), options);
}

}  // namespace tvx::render::detail
