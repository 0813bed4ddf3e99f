/*
 * Turns the settings of an axis and the data on it into a numeric range and a list of labelled
 * ticks, following plotly.js's rules. read_axis copies the settings into the fields of Axis, data
 * values become linear coordinates (log10 on log axes, milliseconds on date axes, list positions
 * on category axes), compute_range fits r0 and r1 around the collected extents, and compute_ticks
 * picks a step, a label precision and the tick positions. The stages pass their results on in Axis
 * fields, so order matters: range and pixel length come before ticks, and tick_round comes after
 * the step is set. An axis drawn over another can instead take its positions from that axis's
 * finished tick_list. The functions at the end run a temporary axis through the same tick code for
 * callers that have just a range and a length.
 */
#include "render/axis.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>

#include "render/round_step.h"

namespace tvx::render::detail {

namespace {
// Milliseconds, the unit of date coordinates. The average year and month serve to choose a step
// size; ticks on month steps are then placed on real calendar months by month_start.
constexpr double kDay = 86400000.0, kHour = 3600000.0, kMinute = 60000.0, kSecond = 1000.0;
constexpr double kAvgYear = kDay * 365.25, kAvgMonth = kAvgYear / 12;

// Reads the year and month from fixed positions in the text, so it relies on a four-digit year.
// March 2001 gives 31 * 12 + 2 = 374.
long long month_index(double ms) {  // months since 1970-01
  const std::string s = format_date(ms, "%Y-%m");
  return (std::stoll(s.substr(0, 4)) - 1970) * 12 + (std::stoll(s.substr(5, 2)) - 1);
}
// The inverse of month_index: the time at which the first day of month `mi` begins.
double month_start(long long mi) {
  // Plain division rounds toward zero, so months before 1970 need the shift by 11 to round down.
  // For mi = -1, (-1 - 11) / 12 = -1 gives 1969, and the month becomes -1 + 12 + 1 = 12.
  long long y = 1970 + (mi >= 0 ? mi / 12 : (mi - 11) / 12);
  long long m = mi - (y - 1970) * 12 + 1;
  // Room for any two long longs, so no year or month is ever cut short.
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04lld-%02lld-01", y, m);
  return *parse_date(buf);
}

}  // namespace

// Keeps categories and cat_index in step: the index stored for a text is its place in the list,
// and that place is its coordinate on the axis. A repeated text gets its first index back.
int Axis::add_category(const std::string& s) {
  auto it = cat_index.find(s);
  if (it != cat_index.end()) return it->second;
  const int idx = static_cast<int>(categories.size());
  categories.push_back(s);
  cat_index.emplace(s, idx);
  return idx;
}

// Gives NAN for text that has no place on the axis, which callers must expect. With `add`, a
// category axis appends an unknown text; without it, a text that is wholly a number, such as
// "2.5", is taken as a position between categories.
double Axis::text_to_lin(const std::string& s, bool add) {
  switch (type) {
    case AxisType::category: {
      auto it = cat_index.find(s);
      if (it != cat_index.end()) return it->second;
      if (add) return add_category(s);
      char* end = nullptr;
      const double v = std::strtod(s.c_str(), &end);
      return (end != s.c_str() && *end == '\0') ? v : NAN;
    }
    case AxisType::date: {
      // Dates are tried first, so a bare number counts as milliseconds when parse_date does not
      // accept it.
      auto v = parse_date(s);
      if (v) return *v;
      char* end = nullptr;
      const double n = std::strtod(s.c_str(), &end);
      return (end != s.c_str() && *end == '\0') ? n : NAN;
    }
    default: {
      char* end = nullptr;
      const double v = std::strtod(s.c_str(), &end);
      if (end == s.c_str() || *end != '\0' || !std::isfinite(v)) return NAN;
      // A logarithm needs a positive value: "100" becomes 2, while zero and negative values become
      // NAN and drop out.
      if (type == AxisType::log) return v > 0 ? std::log10(v) : NAN;
      return v;
    }
  }
}

// Converts entry `i` of a data column. An index past the end and a missing entry both give NAN, so
// columns of unequal length can be walked together.
double Axis::to_lin(const Data& d, std::size_t i, bool add) {
  if (i >= d.size() || d.kind[i] == Data::missing) return NAN;
  if (d.kind[i] == Data::text) return text_to_lin(d.str[i], add);
  const double v = d.num[i];
  switch (type) {
    // Numbers are looked up by their JavaScript text, so a number and a string with the same
    // spelling share one category. Without `add`, an unknown number falls through text_to_lin and
    // becomes a position.
    case AxisType::category: return add ? add_category(js_number(v)) : text_to_lin(js_number(v), false);
    case AxisType::log: return v > 0 ? std::log10(v) : NAN;
    default: return v;  // dates as numbers are milliseconds
  }
}

// For single values rather than data columns. Unlike to_lin, a number never creates a category
// here even with `add`, and a log axis gets it back unconverted.
double Axis::value_to_lin(const Val& v, bool add) {
  if (v.is_number()) {
    const double x = v.get<double>();
    if (type == AxisType::category) {
      auto it = cat_index.find(js_number(x));
      if (it != cat_index.end()) return it->second;
      return x;  // numbers on category axes are positions
    }
    return x;  // log axes: positions of shapes and annotations are given in data units by caller
  }
  if (v.is_string()) return text_to_lin(v.get<std::string>(), add);
  return NAN;
}

// Pixels grow downward, so a y axis measures from its bottom edge, offset + length, which maps to
// r0. With offset 100 and length 400, pixel 200 on a y axis is (500 - 200) / 400 = 0.75 of the way
// to r1. The length must not be zero.
double Axis::p2l(double p) const {
  const double f = letter == 'x' ? (p - offset) / length : (offset + length - p) / length;
  return r0 + f * (r1 - r0);
}

// Needs ax.spec and ax.letter filled in beforehand. The order of reads matters, because later
// defaults use earlier results: the axis colour feeds the line, tick and font colours, and
// gridwidth feeds the dash pattern. Unless a type is given, ax.type keeps its value and type_given
// stays unset, so the type can still be chosen from the data.
void read_axis(Axis& ax, const Figure& fig) {
  const Obj& o = ax.spec;
  const std::string t = o.choice("type", "-", {"-", "linear", "log", "date", "category", "multicategory"});
  if (t != "-") {
    ax.type_given = true;
    ax.type = t == "log"                                  ? AxisType::log
              : t == "date"                               ? AxisType::date
              : (t == "category" || t == "multicategory") ? AxisType::category
                                                          : AxisType::linear;
  }
  ax.visible = o.flag("visible", true);
  ax.color = o.color("color", fig.font_color);
  const bool tmpl_white = fig.template_name == "plotly" || fig.template_name == "plotly_white";
  Color grid_dflt = mix(ax.color, fig.plot_bg, 0.8);
  if (fig.template_name == "plotly") grid_dflt = *parse_color("white");
  else if (fig.template_name == "plotly_white") grid_dflt = *parse_color("#EBF0F8");
  ax.showgrid = o.flag("showgrid", fig.template_name != "simple_white");
  ax.gridcolor = o.color("gridcolor", grid_dflt);
  ax.gridwidth = o.num("gridwidth", 1);
  ax.griddash = dash_pattern(o.str("griddash", "solid"), ax.gridwidth, o.sub("griddash"));
  ax.showline = o.flag("showline", fig.template_name == "simple_white");
  ax.linecolor = o.color("linecolor", tmpl_white ? grid_dflt : ax.color);
  // Read again with this template's own default; tickcolor below then inherits the result.
  if (fig.template_name == "simple_white") ax.linecolor = o.color("linecolor", *parse_color("rgb(36,36,36)"));
  ax.linewidth = o.num("linewidth", 1);
  ax.zeroline = o.flag("zeroline", fig.template_name != "simple_white");
  ax.zerolinecolor = o.color("zerolinecolor", tmpl_white ? grid_dflt : ax.color);
  ax.zerolinewidth = o.num("zerolinewidth", tmpl_white ? 2 : 1);
  ax.ticks = o.choice("ticks", fig.template_name == "simple_white" ? "outside" : "", {"", "outside", "inside"});
  ax.ticklen = o.num("ticklen", 5);
  ax.tickwidth = o.num("tickwidth", 1);
  ax.tickcolor = o.color("tickcolor", fig.template_name == "simple_white" ? ax.linecolor : ax.color);
  // A boolean is stored as text, "true" or empty, so later code has one field to compare for all
  // the modes.
  if (const auto m = o.get("mirror")) {
    if (m->is_boolean()) ax.mirror = m->get<bool>() ? "true" : "";
    else ax.mirror = o.choice("mirror", "", {"ticks", "all", "allticks"});
  }
  ax.showticklabels = o.flag("showticklabels", true);
  ax.tickfont_color = ax.color;
  ax.tickfont = o.font("tickfont", fig.font, ax.tickfont_color);
  // An empty tickangle stands for automatic, which is why the explicit text "auto" is skipped
  // below and not parsed as a number.
  ax.tickangle = std::nullopt;
  if (const auto a = o.get("tickangle")) {
    if (!(a->is_string() && a->get<std::string>() == "auto")) ax.tickangle = o.num("tickangle", 0);
  }
  ax.tickformat = o.str("tickformat", "");
  ax.tickprefix = o.str("tickprefix", "");
  ax.ticksuffix = o.str("ticksuffix", "");
  ax.exponentformat = o.choice("exponentformat", "B", {"none", "e", "E", "power", "SI", "B"});
  ax.separatethousands = o.flag("separatethousands", false);
  ax.tickmode = o.choice("tickmode", "", {"auto", "linear", "array", "sync"});
  ax.nticks = static_cast<int>(o.num("nticks", 0));
  ax.dtick_json = o.get("dtick");
  ax.tick0_json = o.get("tick0");
  // The chart library's templates switch automargin on; plotly.js's own default is off.
  {
    const bool tmpl =
        fig.template_name == "plotly" || fig.template_name == "plotly_white" || fig.template_name == "simple_white";
    const auto am = o.get("automargin");
    if (!am) {
      ax.automargin = {tmpl, tmpl, tmpl, tmpl};
    } else if (am->is_boolean()) {
      const bool on = am->get<bool>();
      ax.automargin = {on, on, on, on};
    } else if (am->is_string()) {
      // A flag list: "left+bottom"; "width" stands for left and right, "height" for top and bottom.
      const std::string flags = am->get<std::string>();
      std::size_t p = 0;
      // The comparison includes the end of the text so that an empty last piece is still looked
      // at: "left+" yields "left" and then an empty flag, which is rejected below.
      while (p <= flags.size()) {
        std::size_t q = flags.find('+', p);
        if (q == std::string::npos) q = flags.size();
        const std::string f = flags.substr(p, q - p);
        if (f == "left" || f == "width") ax.automargin.l = true;
        if (f == "right" || f == "width") ax.automargin.r = true;
        if (f == "top" || f == "height") ax.automargin.t = true;
        if (f == "bottom" || f == "height") ax.automargin.b = true;
        if (f != "left" && f != "right" && f != "top" && f != "bottom" && f != "width" && f != "height")
          fail(o.sub("automargin"), "expected true, false or flags such as 'left+bottom'");
        p = q + 1;
      }
    } else {
      fail(o.sub("automargin"), "expected true, false or flags such as 'left+bottom'");
    }
  }
  ax.title = o.title_text("title");
  ax.title_color = ax.color;
  Obj to = o.title_obj("title");
  FontSpec tf = fig.font;
  tf.size = fig.font.size * 14 / 12;  // plotly.js: axis titles 14 px against a 12 px body font
  ax.title_font = to.font("font", tf, ax.title_color);
  if (const auto tfo = o.get("titlefont"); tfo && tfo->is_object())
    ax.title_font = o.font("titlefont", ax.title_font, ax.title_color);
  if (to.present() && to.has("standoff")) ax.standoff = to.num("standoff", 15);
  else if (tmpl_white) ax.standoff = 15;
  if (const auto d = o.get("domain")) {
    if (!d->is_array() || d->size() != 2 || !(*d)[0].is_number() || !(*d)[1].is_number())
      fail(o.sub("domain"), "expected an array of 2 numbers");
    // Clamping comes before the order check, so a pair lying wholly outside, such as [1.2, 1.5],
    // collapses to 1 and 1 and is refused.
    ax.domain0 = std::clamp((*d)[0].get<double>(), 0.0, 1.0);
    ax.domain1 = std::clamp((*d)[1].get<double>(), 0.0, 1.0);
    if (ax.domain1 <= ax.domain0) fail(o.sub("domain"), "expected an increasing pair within 0..1");
  }
  ax.anchor = o.str("anchor", "");
  ax.overlaying = o.str("overlaying", "");
  ax.side = o.choice("side", ax.letter == 'x' ? "bottom" : "left", {"bottom", "top", "left", "right"});
  ax.matches = o.str("matches", "");
  ax.position = o.opt_num("position");
  if (const auto a = o.get("autorange")) {
    if (a->is_boolean()) ax.autorange = a->get<bool>() ? "true" : "false";
    else ax.autorange = o.choice("autorange", "true", {"reversed", "min reversed", "max reversed", "min", "max"});
  }
  ax.rangemode = o.choice("rangemode", "normal", {"normal", "tozero", "nonnegative"});
  ax.categoryorder =
      o.choice("categoryorder", "trace",
               {"trace", "category ascending", "category descending", "array", "total ascending", "total descending",
                "min ascending", "min descending", "max ascending", "max descending", "sum ascending", "sum descending",
                "mean ascending", "mean descending", "median ascending", "median descending"});
  if (o.has("categoryarray")) {
    Data ca = o.data("categoryarray");
    for (std::size_t i = 0; i < ca.size(); ++i) ax.categoryarray.push_back(ca.text_at(i));
    // A list of categories implies the "array" order, but an explicit categoryorder wins over it.
    if (!o.has("categoryorder")) ax.categoryorder = "array";
  }
}

// Picks an axis type when none is given. With 2 numbers, 5 dates make a date axis (5 > 4) but 4 do
// not. Without any values both tests are 0 > 0, so the result is linear.
AxisType auto_type(const std::vector<const Data*>& values, const std::vector<std::string>& extra) {
  // plotly.js: more dates than twice the numbers -> date; more categories than twice the
  // numbers -> category; anything numeric -> linear. Distinct values only.
  std::set<std::string> seen;
  int dates = 0, nums = 0, cats = 0;
  auto look = [&](Data::Kind k, double num, const std::string& s) {
    if (k == Data::missing) return;
    // The prefix keeps a number and a text of the same spelling apart, so 1 and "1" count as two
    // distinct values; both are numeric.
    const std::string key = k == Data::number ? "n" + js_number(num) : "s" + s;
    if (!seen.insert(key).second) return;
    if (k == Data::number) {
      ++nums;
      return;
    }
    char* end = nullptr;
    std::strtod(s.c_str(), &end);
    // strtod also accepts hexadecimal, "inf" and "nan"; excluding x and n leaves these to the date
    // and category tests.
    const bool numeric = !s.empty() && end == s.c_str() + s.size() && s.find_first_of("xXnN") == std::string::npos;
    if (numeric) ++nums;
    else if (looks_like_date(s)) ++dates;
    else ++cats;
    // A text that reads both ways counts on both sides. Such texts alone give as many numbers as
    // dates, which is below the two-to-one limit, so the axis stays linear.
    if (numeric && looks_like_date(s)) ++dates;
  };
  for (const Data* d : values) {
    const std::size_t n = d->size();
    // plotly.js samples at most about 1000 entries.
    const std::size_t inc = std::max<std::size_t>(1, n / 1000);
    for (std::size_t i = 0; i < n; i += inc) look(d->kind[i], d->num[i], d->str[i]);
  }
  for (const auto& s : extra) look(Data::text, 0, s);
  if (dates > nums * 2) return AxisType::date;
  if (cats > nums * 2) return AxisType::category;
  return AxisType::linear;
}

// Renumbers the categories, so it has to run before data is turned into positions; coordinates
// taken earlier would point at other categories. Orders not handled here, such as "total
// ascending", leave the list as it is.
void order_categories(Axis& ax) {
  if (ax.type != AxisType::category) return;
  std::vector<std::string> ordered;
  if (ax.categoryorder == "array") {
    ordered = ax.categoryarray;
  } else if (ax.categoryorder == "category ascending" || ax.categoryorder == "category descending") {
    ordered = ax.categories;
    std::sort(ordered.begin(), ordered.end());
    if (ax.categoryorder == "category descending") std::reverse(ordered.begin(), ordered.end());
  } else {
    return;
  }
  // Categories missing from the given array follow it in the order they were first seen. Names in
  // the array without data keep their place, and repeated names collapse in add_category.
  for (const auto& c : ax.categories)
    if (std::find(ordered.begin(), ordered.end(), c) == ordered.end()) ordered.push_back(c);
  ax.categories.clear();
  ax.cat_index.clear();
  for (const auto& c : ordered) ax.add_category(c);
}

// Sets r0 and r1 so that each extent fits along with its padding in pixels. ax.length and
// ax.extents must be ready, since padding turns into axis units through the length. A given range
// is used as it stands, reversed or not, and skips the autorange handling at the end.
void compute_range(Axis& ax) {
  if (ax.range_given) {
    ax.r0 = ax.range_given->first;
    ax.r1 = ax.range_given->second;
    // A range without width would make p2l and the tick spacing useless, so it is opened by 1 on
    // each side.
    if (ax.r0 == ax.r1) {
      ax.r0 -= 1;
      ax.r1 += 1;
    }
    return;
  }
  // At least one pixel, so the divisions by L below stay defined for an axis without length.
  const double L = std::max(ax.length, 1.0);
  const double extrapad = 0.05 * L;
  struct Pt {
    double v, pad;
  };
  std::vector<Pt> mins, maxs;
  bool tozero = ax.rangemode == "tozero";
  for (const auto& e : ax.extents) {
    if (!std::isfinite(e.lo) || !std::isfinite(e.hi)) continue;
    Pt lo{e.lo, e.pad_lo + (e.extra_lo ? extrapad : 0)};
    Pt hi{e.hi, e.pad_hi + (e.extra_hi ? extrapad : 0)};
    // Extents that must reach zero have their near end moved there, without padding, so 3 to 8
    // becomes 0 to 8. This is limited to linear axes because coordinate 0 on a log axis means the
    // value 1.
    if (e.tozero && ax.type == AxisType::linear) {
      if (lo.v >= 0) lo = {0, 0};
      if (hi.v <= 0) hi = {0, 0};
      if (lo.v > 0) lo = {0, 0};
    }
    mins.push_back(lo);
    maxs.push_back(hi);
  }
  if (mins.empty()) {
    // plotly.js's empty-axis defaults.
    if (ax.type == AxisType::date) {
      ax.r0 = *parse_date("2000-01-01");
      ax.r1 = *parse_date("2001-01-01");
    } else if (ax.type == AxisType::category) {
      ax.r0 = -1;
      ax.r1 = ax.categories.empty() ? 4 : static_cast<double>(ax.categories.size());
    } else {
      ax.r0 = -1;
      ax.r1 = ax.type == AxisType::log ? 1 : 6;
      if (ax.type == AxisType::log) ax.r0 = 0;
    }
  } else {
    double minmin = mins[0].v, maxmax = maxs[0].v;
    for (const auto& p : mins) minmin = std::min(minmin, p.v);
    for (const auto& p : maxs) maxmax = std::max(maxmax, p.v);
    if (minmin == maxmax) {
      if (tozero) {
        if (minmin == 0) {
          ax.r0 = 0;
          ax.r1 = 1;
        } else {
          double maxpad = 0;
          for (const auto& p : (minmin > 0 ? maxs : mins)) maxpad = std::max(maxpad, p.pad);
          // Solves for the end at which the value plus its padding just fits: value 10 with 20 px
          // of padding on 200 px gives 10 / (1 - 0.1) = 11.1. The cap of 0.5 keeps the end within
          // twice the value, however large the padding.
          const double end = minmin / (1 - std::min(0.5, maxpad / L));
          ax.r0 = minmin > 0 ? 0 : end;
          ax.r1 = minmin > 0 ? end : 0;
        }
      } else if (ax.type == AxisType::date) {
        ax.r0 = minmin - kDay;
        ax.r1 = minmin + kDay;
      } else {
        ax.r0 = minmin - 1;
        ax.r1 = minmin + 1;
      }
    } else {
      // Finds the pair of ends that needs the most axis units per pixel. The outermost values need
      // not decide it, as a point further in with large padding may demand more room. Low 0 and
      // high 80, each with 10 px of padding on 100 px, need 80 / 80 = 1 unit per pixel, which
      // gives the range -10 to 90.
      double mbest = 0;
      Pt minbest = mins[0], maxbest = maxs[0];
      for (const auto& a : mins) {
        for (const auto& b : maxs) {
          const double dv = b.v - a.v;
          if (dv <= 0) continue;
          const double dp = L - a.pad - b.pad;
          if (dp > 0) {
            if (dv / dp > mbest) {
              mbest = dv / dp;
              minbest = a;
              maxbest = b;
            }
          } else if (dv / L > mbest) {
            // Paddings that together fill the axis leave no room for data, so this pair competes
            // with its padding dropped.
            mbest = dv / L;
            minbest = {a.v, 0};
            maxbest = {b.v, 0};
          }
        }
      }
      if (tozero) {
        if (minbest.v >= 0) minbest = {0, 0};
        if (maxbest.v <= 0) maxbest = {0, 0};
      } else if (ax.rangemode == "nonnegative") {
        if (minbest.v < 0) minbest = {0, 0};
      }
      // The ends may have just been moved to zero, so the units per pixel are worked out afresh
      // before the padding is applied.
      const double denom = L - minbest.pad - maxbest.pad;
      mbest = (maxbest.v - minbest.v) / (denom > 0 ? denom : L);
      ax.r0 = minbest.v - mbest * minbest.pad;
      ax.r1 = maxbest.v + mbest * maxbest.pad;
      // Written as a negation so that NAN also lands here. The plain data limits, widened by 1,
      // then replace the range.
      if (!(ax.r1 > ax.r0)) {
        ax.r0 = minmin - 1;
        ax.r1 = maxmax + 1;
      }
    }
  }
  if (ax.autorange == "reversed" || ax.autorange == "min reversed" || ax.autorange == "max reversed")
    std::swap(ax.r0, ax.r1);
}

// ---- ticks ----

namespace {

// The wished number of ticks, which may be a fraction. A y axis 300 px long gets 300 / 40 + 1 =
// 8.5; the clamp keeps ordinary axes between 5 and 10, and radial ones get double. Category axes
// instead allow one label per 1.2 font sizes.
double auto_nticks(const Axis& ax) {
  if (ax.nticks > 0) return ax.nticks;
  if (ax.type == AxisType::category) return ax.length / (ax.tickfont.size * 1.2);
  const double min_px = ax.letter == 'y' ? 40 : 80;
  return (std::clamp(ax.length / min_px, 4.0, 9.0) + 1) * (ax.radial ? 2 : 1);
}

// Returns false when no step was given, leaving the choice to auto_dtick; a bad step ends in fail.
// Besides numbers it takes "M3" (every 3 months) on date axes, and on log axes "D1" or "D2"
// (digits within each decade) or "L0.5" (equal steps of 0.5 in the value itself).
bool dtick_from_json(Axis& ax) {
  if (!ax.dtick_json) return false;
  const auto& d = *ax.dtick_json;
  const std::string path = ax.spec.sub("dtick");
  if (d.is_number()) {
    const double v = d.get<double>();
    if (!(v > 0) || !std::isfinite(v)) fail(path, "expected a positive step");
    ax.dtick = v;
    return true;
  }
  if (d.is_string()) {
    const std::string s = d.get<std::string>();
    if (!s.empty() && s[0] == 'M' && ax.type == AxisType::date) {
      const int m = std::atoi(s.c_str() + 1);
      if (m <= 0) fail(path, "expected a positive month step");
      ax.dtick_months = m;
      return true;
    }
    if (ax.type == AxisType::log && (s == "D1" || s == "D2")) {
      ax.dtick_log = s;
      return true;
    }
    if (ax.type == AxisType::log && !s.empty() && s[0] == 'L') {
      ax.dtick_log = "L";
      ax.dtick = std::atof(s.c_str() + 1);
      if (!(ax.dtick > 0)) fail(path, "expected a positive step");
      return true;
    }
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    if (end != s.c_str() && *end == '\0' && v > 0) {
      ax.dtick = v;
      return true;
    }
  }
  fail(path, "expected a positive number");
}

// Chooses the step from the span and the wished tick count, clearing the month and log modes and
// tick0 first. The result sits in dtick, dtick_months or dtick_log, and exactly what is set tells
// tick_round and compute_ticks how to proceed.
void auto_dtick(Axis& ax) {
  const double nt = auto_nticks(ax);
  const double span = std::abs(ax.r1 - ax.r0);
  double rough = span / nt;
  ax.dtick_months = 0;
  ax.dtick_log.clear();
  ax.tick0 = 0;
  if (ax.type == AxisType::date) {
    ax.tick0 = *parse_date("2000-01-01");
    // A unit is used once the rough step passes half of it: 40 minutes doubles to 80, more than an
    // hour, so the step is rounded in hours, whereas 20 minutes doubles to 40 and is rounded in
    // minutes.
    const double x2 = 2 * rough;
    if (x2 > kAvgYear) {
      rough /= kAvgYear;
      // Year steps are stored as multiples of 12 months, so they share the calendar path with
      // month steps.
      ax.dtick_months = static_cast<int>(std::lround(12 * round_step(rough, decade_below(rough), kRoundBase10)));
    } else if (x2 > kAvgMonth) {
      ax.dtick_months = static_cast<int>(std::lround(round_step(rough / kAvgMonth, 1, kRoundBase24)));
    } else if (x2 > kDay) {
      ax.dtick = round_step(rough, kDay, kRoundDays);
      ax.tick0 = *parse_date("2000-01-02");  // weekly steps fall on Sundays
    } else if (x2 > kHour) {
      ax.dtick = round_step(rough, kHour, kRoundBase24);
    } else if (x2 > kMinute) {
      ax.dtick = round_step(rough, kMinute, kRoundBase60);
    } else if (x2 > kSecond) {
      ax.dtick = round_step(rough, kSecond, kRoundBase60);
    } else {
      // The lower bound keeps the step above zero when the range has no span.
      ax.dtick = nice_step(std::max(rough, 1e-3));
    }
  } else if (ax.type == AxisType::log) {
    // The span is counted in decades here. Six decades over 5 ticks give 1.2, rounded up to a
    // label every 2 decades. Less than one decade uses equal steps in the value, and what lies
    // between labels digits: with 5 ticks, 2 decades give 0.4 and so "D2", the sparser set.
    if (rough > 0.7) {
      ax.dtick = std::ceil(rough);
    } else if (span < 1) {
      const double nt2 = 1.5 * span / rough;
      const double lin = std::abs(std::pow(10, ax.r1) - std::pow(10, ax.r0)) / nt2;
      ax.dtick_log = "L";
      ax.dtick = nice_step(lin);
    } else {
      ax.dtick_log = rough > 0.3 ? "D2" : "D1";
    }
  } else if (ax.type == AxisType::category) {
    // Categories sit on whole positions, so the step is a whole number of at least 1.
    ax.dtick = std::ceil(std::max(rough, 1.0));
  } else {
    ax.dtick = rough > 0 ? nice_step(rough) : 2;
  }
}

// Derives the label precision from the step, so it must run after dtick, the month or log mode and
// tick0 are final. Date axes get a smallest unit to show; linear axes get a number of decimals and
// a shared power of ten.
void tick_round(Axis& ax) {
  ax.tick_exponent = 0;
  if (ax.type == AxisType::date) {
    const std::string t0 = format_date(ax.tick0, "%Y-%m-%d %H:%M:%S");
    const bool t0_day = t0.substr(10) == " 00:00:00";
    if (ax.dtick_months) {
      // A month step counted from a day other than 1 January cannot be labelled by month or year
      // alone, so the day is shown. From 1 January, 12 months show years and 3 months show month
      // and year.
      if (!t0_day || t0.substr(5, 5) != "01-01") ax.tickround_date = "d";
      else ax.tickround_date = ax.dtick_months % 12 == 0 ? "y" : "m";
    } else if ((ax.dtick >= kDay && t0_day) || ax.dtick >= kDay * 15) {
      ax.tickround_date = "d";
    } else if (ax.dtick >= kMinute || ax.dtick >= kHour) {
      ax.tickround_date = "M";
    } else {
      ax.tickround_date = "S";
    }
    return;
  }
  if (ax.type == AxisType::category) return;
  if (ax.type == AxisType::log && (ax.dtick_log == "D1" || ax.dtick_log == "D2")) return;
  double dt = ax.dtick;
  double lo = ax.r0, hi = ax.r1;
  if (ax.type == AxisType::log) {
    lo = std::pow(10, lo);
    hi = std::pow(10, hi);
    if (ax.dtick_log.empty()) {
      // Whole-decade steps: labels are powers of ten.
      ax.tickround = 0;
      dt = 1;
    }
  }
  // Decimals to keep, negative for tens and above: a step of 0.5 gives 3, 20 gives 1 and 1000
  // gives -1. The 0.01 guards against a logarithm landing just under a whole number. Spare zeros
  // are trimmed in num_format.
  ax.tickround = 2 - static_cast<int>(std::floor(std::log10(dt) + 0.01));
  const double maxend = std::max(std::abs(lo), std::abs(hi));
  const int rangeexp = static_cast<int>(std::floor(std::log10(maxend) + 0.01));
  if (std::abs(rangeexp) > 3) {
    const bool si = ax.exponentformat == "SI" || ax.exponentformat == "B";
    // SI units go in threes, so the exponent is rounded to a multiple of 3: a range up to 25000
    // has exponent 4, and 3 * round(3 / 3) = 3, so labels count in thousands.
    if (si && rangeexp >= -24 && rangeexp <= 26)
      ax.tick_exponent = 3 * static_cast<int>(std::round((rangeexp - 1) / 3.0));
    else ax.tick_exponent = rangeexp;
  }
  if (ax.type == AxisType::log) ax.tick_exponent = 0;  // plotly.js: log labels use their own exponent per tick
}

const char* kMinus = "\xE2\x88\x92";  // U+2212, as plotly.js writes negative numbers

// Expects a number without sign, since a minus would be counted as a digit. Whole numbers of up to
// four digits stay ungrouped unless asked: 1234 stays, 12345 becomes 12,345 and 1234.5 becomes
// 1,234.5.
std::string num_separate(std::string v, bool sep_thousands) {
  const auto dot = v.find('.');
  std::string x1 = dot == std::string::npos ? v : v.substr(0, dot);
  const std::string x2 = dot == std::string::npos ? "" : v.substr(dot);
  if (dot != std::string::npos || x1.size() > 4 || sep_thousands) {
    std::string out;
    const int n = static_cast<int>(x1.size());
    for (int i = 0; i < n; ++i) {
      out += x1[i];
      const int rest = n - 1 - i;
      if (rest > 0 && rest % 3 == 0) out += ',';
    }
    x1 = out;
  }
  return x1 + x2;
}

// plotly.js's numFormat for tick labels of linear axes.
std::string num_format(double v, int tickround, int exponent, const std::string& expfmt, bool hide_exp, bool sep) {
  bool neg = v < 0;
  // Half a unit of the last kept place. Adding it before the digits are cut off rounds the number:
  // with one decimal, 2.37 + 0.05 = 2.42 is cut to 2.4. Anything smaller is shown as 0 without a
  // minus sign.
  const double e = std::pow(10, -tickround) / 2;
  v = std::abs(v);
  std::string s;
  if (expfmt == "none") exponent = 0;
  if (v < e) {
    s = "0";
    neg = false;
  } else {
    v += e;
    if (exponent) {
      v *= std::pow(10, -exponent);
      // The cut moves along with the scaling. For 25000 with tickround -1 and exponent 3, 25005
      // becomes 25.005, two places are kept, and the trimmed result is 25, later written 25k.
      tickround += exponent;
    }
    if (tickround == 0) {
      s = js_number(std::floor(v));
    } else if (tickround < 0) {
      s = js_number(std::round(v));
      // Drops the digits below the kept place and refills them with zeros: with tickround -1, 1230
      // becomes 1235, then "123", then "1230".
      const int keep = static_cast<int>(s.size()) + tickround;
      s = keep > 0 ? s.substr(0, static_cast<std::size_t>(keep)) : "";
      for (int i = tickround; i < 0; ++i) s += '0';
      if (s.empty()) s = "0";
    } else {
      s = js_number(v);
      const auto dp = s.find('.');
      if (dp != std::string::npos && s.find('e') == std::string::npos) {
        s = s.substr(0, dp + 1 + static_cast<std::size_t>(tickround));
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
      }
    }
    s = num_separate(s, sep);
  }
  if (exponent && !hide_exp && expfmt != "hide") {
    // Indexed by exponent / 3 + 5, so -15 gives "f", 3 gives "k" and 12 gives "T". This relies on
    // the exponents arriving here being multiples of 3; others are written out as a power of ten.
    static const char* si[] = {"f", "p", "n", "\xCE\xBC", "m", "", "k", "M", "G", "T"};
    if (expfmt == "B" && exponent == 9) s += "B";
    else if ((expfmt == "SI" || expfmt == "B") && exponent >= -15 && exponent <= 12) s += si[exponent / 3 + 5];
    else if (expfmt == "e" || expfmt == "E")
      s += std::string(expfmt == "e" ? "e" : "E") + (exponent > 0 ? "+" : "") + std::to_string(exponent);
    else
      s += "\xC3\x97"
           "10^" +
           std::to_string(exponent);
  }
  return neg ? kMinus + s : s;
}

std::string superscript_digits(int n) {
  // Powers of ten on log axes as plotly.js writes them with exponentformat "power".
  return "10<sup>" + std::string(n < 0 ? kMinus : "") + std::to_string(std::abs(n)) + "</sup>";
}

}  // namespace

// Formats the coordinate `v` with the precision found by tick_round, which must have run for this
// axis. `prev_head` carries the last date heading from one tick to the next; passing null leaves
// headings out. The prefix and suffix are added even around an empty text.
std::string tick_text(const Axis& ax, double v, bool first, std::string* prev_head) {
  std::string text;
  if (ax.type == AxisType::category) {
    const long idx = std::lround(v);
    if (idx >= 0 && idx < static_cast<long>(ax.categories.size())) text = ax.categories[static_cast<std::size_t>(idx)];
  } else if (ax.type == AxisType::date) {
    if (!ax.tickformat.empty()) {
      text = format_date(v, ax.tickformat);
    } else {
      std::string body, head;
      if (ax.tickround_date == "y") body = format_date(v, "%Y");
      else if (ax.tickround_date == "m") body = format_date(v, "%b %Y");
      else if (ax.tickround_date == "d") {
        body = format_date(v, "%b %-d");
        head = format_date(v, "%Y");
      } else {
        body = format_date(v, ax.tickround_date == "S" ? "%H:%M:%S" : "%H:%M");
        head = format_date(v, "%b %-d, %Y");
      }
      text = body;
      // The second line appears on the first tick and whenever it changes, so in daily ticks from
      // 30 December the year shows there and again on 1 January.
      if (!head.empty() && prev_head && (first || *prev_head != head)) {
        text += "<br>" + head;
        *prev_head = head;
      }
    }
  } else if (ax.type == AxisType::log) {
    const double x = std::pow(10, v);
    if (!ax.tickformat.empty()) {
      text = format_d3(x, ax.tickformat);
    } else if (ax.dtick_log == "D1" || ax.dtick_log == "D2") {
      // The small shift makes a coordinate a hair under a whole decade count as that decade.
      // Between decades the label is the leading digit alone: 2.30103, the value 200, is shown as
      // 2.
      const double frac = v - std::floor(v + 1e-9);
      if (std::abs(frac) < 1e-6) {
        const int p = static_cast<int>(std::lround(v));
        // Beyond three decades the exponent is rounded down to a multiple of 3: 10^5 uses 3 and
        // reads 100k, and 10^-4 uses -6 and reads 100μ with SI suffixes.
        const int exponent = (p > 3 || p < -3) ? 3 * static_cast<int>(std::floor(p / 3.0)) : 0;
        text = num_format(x, std::max(0, -p), exponent, ax.exponentformat, false, ax.separatethousands);
      } else text = js_number(std::round(std::pow(10, frac)));
    } else if (ax.dtick_log == "L") {
      text = num_format(x, ax.tickround, 0, ax.exponentformat, false, ax.separatethousands);
    } else {
      const int p = static_cast<int>(std::lround(v));
      if (ax.exponentformat == "power") text = superscript_digits(p);
      else {
        const int exponent = (p > 3 || p < -3) ? 3 * static_cast<int>(std::floor(p / 3.0)) : 0;
        text = num_format(x, std::max(0, -p), exponent, ax.exponentformat, false, ax.separatethousands);
      }
    }
  } else {
    if (!ax.tickformat.empty()) {
      text = format_d3(v, ax.tickformat);
    } else {
      // Zero is judged against the step, which absorbs rounding noise, and it hides the exponent
      // so that the label is 0 and not 0k.
      const bool zero = std::abs(v / ax.dtick) < 1e-6;
      text = num_format(v, ax.tickround, ax.tick_exponent, ax.exponentformat, zero, ax.separatethousands);
    }
  }
  return ax.tickprefix + text + ax.ticksuffix;
}

namespace {

// plotly.js moves the decade labels of a log axis with a digit at every tick ("D1") off the row of
// small digits: on x axes a label starting with 0 or 1 (1, 10, 0.1) half a font size down and a
// little along the axis, past its tick; on y axes such a label a quarter font size out to the
// left, and every plain decade label a sixth of a font size up.
void nudge_decade_label(const Axis& ax, Tick& t) {
  if (t.minor_label) return;
  const double fs = ax.tickfont.size;
  const bool y = ax.letter == 'y';
  if (y && ax.tickformat.empty() && ax.exponentformat != "power") t.dy -= fs / 6;
  // The prefix and suffix are taken off so that the test sees the first character of the number
  // itself. tick_text always adds both, so the lengths fit.
  const std::string shown = t.text.substr(0, t.text.size() - ax.ticksuffix.size()).substr(ax.tickprefix.size());
  if (shown.empty() || (shown[0] != '0' && shown[0] != '1')) return;
  if (y) {
    t.dx -= fs / 4;
  } else {
    t.dy += fs / 2;
    // The shift follows the direction of rising values, so it turns round on a reversed axis. A
    // negative coordinate means a value below 1, and that label moves twice as far.
    t.dx += (ax.r1 > ax.r0 ? 1 : -1) * fs * (t.v < 0 ? 0.5 : 0.25);
  }
}

}  // namespace

// Rebuilds tick_list from the range, length and type. Given tick values are taken in their own
// order and filtered to the range; otherwise a step is settled, positions are collected and each
// is labelled.
void compute_ticks(Axis& ax) {
  ax.tick_list.clear();
  const double lo = ax.lo(), hi = ax.hi();
  // A billionth of the span, so a tick that rounding puts just past an end is still kept.
  const double eps = (hi - lo) * 1e-9;
  if (ax.tickmode == "array" || (ax.tickmode.empty() && ax.has_tickvals)) {
    for (std::size_t i = 0; i < ax.tickvals.size(); ++i) {
      const double v = ax.tickvals[i];
      if (!std::isfinite(v) || v < lo - eps || v > hi + eps) continue;
      Tick t;
      t.v = v;
      if (i < ax.ticktext.size()) t.text = ax.ticktext[i];
      else {
        // Labels for values without texts use the automatic format.
        auto_dtick(ax);
        tick_round(ax);
        // No heading is carried here, so date labels made for given values leave out the second
        // line.
        t.text = tick_text(ax, v, i == 0, nullptr);
      }
      ax.tick_list.push_back(t);
    }
    return;
  }
  // The order is needed: auto_dtick resets tick0, so a given tick0 has to be applied after it, and
  // tick_round reads both.
  if (!dtick_from_json(ax)) auto_dtick(ax);
  if (ax.tick0_json) {
    if (ax.type == AxisType::date && ax.tick0_json->is_string()) {
      auto d = parse_date(ax.tick0_json->get<std::string>());
      if (!d) fail(ax.spec.sub("tick0"), "not a date");
      ax.tick0 = *d;
    } else if (ax.tick0_json->is_number()) {
      ax.tick0 = ax.tick0_json->get<double>();
    } else {
      fail(ax.spec.sub("tick0"), "expected a number or a date text");
    }
  }
  tick_round(ax);
  std::vector<double> vals;
  const std::size_t kMax = 1000;
  if (ax.type == AxisType::date && ax.dtick_months) {
    const long long m0 = month_index(ax.tick0);
    long long mi = month_index(lo);
    // Steps back to the nearest month in phase with tick0; the doubled remainder also works for
    // months before it. With tick0 in January 2000 (360), a 3-month step and a range from May 2001
    // (376), 16 % 3 = 1 leads to 375, April 2001.
    mi -= ((mi - m0) % ax.dtick_months + ax.dtick_months) % ax.dtick_months;
    for (; vals.size() < kMax; mi += ax.dtick_months) {
      // Carries over tick0's distance from the start of its month, so a tick0 on the 15th puts
      // ticks on the 15th.
      const double t = month_start(mi) + (ax.tick0 - month_start(m0));
      if (t > hi + eps) break;
      if (t >= lo - eps) vals.push_back(t);
    }
  } else if (ax.type == AxisType::log && (ax.dtick_log == "D1" || ax.dtick_log == "D2")) {
    const std::vector<double> digits =
        ax.dtick_log == "D1" ? std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9} : std::vector<double>{1, 2, 5};
    for (double dec = std::floor(lo) - 1; dec <= std::ceil(hi) && vals.size() < kMax; dec += 1)
      for (double d : digits) {
        const double t = dec + std::log10(d);
        if (t >= lo - eps && t <= hi + eps) vals.push_back(t);
      }
  } else if (ax.type == AxisType::log && ax.dtick_log == "L") {
    const double a = std::pow(10, lo), b = std::pow(10, hi);
    // Steps evenly in the value and stores logarithms, so the ticks draw closer together toward
    // the upper end. Zero has no logarithm and is skipped.
    for (double t = std::ceil(a / ax.dtick) * ax.dtick; t <= b * (1 + 1e-9) && vals.size() < kMax; t += ax.dtick)
      if (t > 0) vals.push_back(std::log10(t));
  } else {
    double step = ax.dtick;
    if (!(step > 0)) step = 1;
    // A step too fine for the range is widened so that about 1000 ticks remain: a span of 5000
    // with step 1 uses step 5.
    if ((hi - lo) / step > kMax) step = (hi - lo) / kMax;
    // The first multiple of the step, counted from tick0, that is not below the range: from 0 by
    // 20 with a low end of -35, ceil(-1.75) = -1 gives -20. The tolerance keeps a tick lying
    // exactly on the low end. Positions are then multiplied out, not summed, so errors do not
    // build up.
    const double start = ax.tick0 + std::ceil((lo - ax.tick0) / step - 1e-9) * step;
    for (double k = 0;; k += 1) {
      const double t = start + k * step;
      if (t > hi + eps || vals.size() >= kMax) break;
      // Clean binary noise so that 0.30000000000000004 labels as 0.3.
      vals.push_back(std::abs(t) < step * 1e-9 ? 0 : t);
    }
  }
  std::string head;
  for (std::size_t i = 0; i < vals.size(); ++i) {
    Tick t;
    t.v = vals[i];
    if (ax.type == AxisType::category) {
      const double r = std::round(t.v);
      // Padding extends the range past the first and last category, and a given step may be a
      // fraction; neither may produce a tick without a category under it.
      if (std::abs(r - t.v) > 1e-9 || r < 0 || r >= static_cast<double>(ax.categories.size())) continue;
    }
    t.text = tick_text(ax, t.v, i == 0, &head);
    if (ax.type == AxisType::log && (ax.dtick_log == "D1" || ax.dtick_log == "D2")) {
      const double frac = t.v - std::floor(t.v + 1e-9);
      t.minor_label = std::abs(frac) > 1e-6;
      if (ax.dtick_log == "D1") nudge_decade_label(ax, t);
    }
    ax.tick_list.push_back(t);
  }
}

// Tells whether the axis should be filled by sync_ticks, and settles ax.tickmode on the way: an
// axis that cannot follow another, or names itself, is left on "auto".
bool syncs_ticks(Axis& ax, const Figure& fig) {
  // plotly.js: an axis drawn over another takes "sync" unless it has its own tick values or step
  // or lists categories; "sync" without an axis to follow is "auto".
  const bool own = ax.has_tickvals || (ax.dtick_json && !ax.dtick_json->is_null());
  if (ax.tickmode.empty() && !own && !ax.overlaying.empty() && ax.type != AxisType::category) ax.tickmode = "sync";
  if (ax.tickmode != "sync") return false;
  const Axis* main = ax.overlaying.empty() ? nullptr : fig.find_axis(ax.overlaying);
  if (!main || main == &ax) {
    ax.tickmode = "auto";
    return false;
  }
  return true;
}

// Puts a tick at the same fraction of this range as each tick of `main`, so the grid lines
// coincide. `main` must already have its ticks. With main 0 to 10 and this axis 100 to 300, a tick
// at 5 lands on 200. The step computed here sets the label precision, not the positions.
void sync_ticks(Axis& ax, const Axis& main) {
  ax.tick_list.clear();
  auto_dtick(ax);
  tick_round(ax);
  // Without a span there are no fractions to carry over, so the list stays empty.
  if (main.r1 == main.r0) return;
  std::string head;
  for (std::size_t i = 0; i < main.tick_list.size(); ++i) {
    Tick t;
    t.v = ax.r0 + (main.tick_list[i].v - main.r0) / (main.r1 - main.r0) * (ax.r1 - ax.r0);
    t.text = tick_text(ax, t.v, i == 0, &head);
    ax.tick_list.push_back(t);
  }
}

namespace {

Axis linear_axis(double lo, double hi, double length_px, bool is_y, const std::string& tickformat,
                 bool radial = false) {
  Axis ax;
  ax.letter = is_y ? 'y' : 'x';
  ax.radial = radial;
  ax.r0 = lo;
  ax.r1 = hi;
  ax.length = length_px;
  ax.tickformat = tickformat;
  compute_ticks(ax);
  return ax;
}

}  // namespace

std::vector<Tick> linear_ticks(double lo, double hi, double length_px, bool is_y, const std::string& tickformat) {
  return linear_axis(lo, hi, length_px, is_y, tickformat).tick_list;
}

// Treated as an x axis of the radius's length, at 80 px a tick, with the wished count doubled by
// the radial flag.
std::vector<Tick> radial_ticks(double lo, double hi, double radius, const std::string& tickformat) {
  return linear_axis(lo, hi, radius, false, tickformat, true).tick_list;
}

namespace {

// The ticks of a linear axis every `dtick` from `tick0` (plotly.js's default first tick when none).
std::vector<Tick> ticks_every(double lo, double hi, double length_px, const std::string& tickformat, double dtick,
                              std::optional<double> tick0) {
  // The axis reads its settings where they lie: they live here until the ticks are made.
  const nlohmann::json step = dtick, first = tick0.value_or(0);
  Axis ax;
  ax.letter = 'y';
  ax.r0 = lo;
  ax.r1 = hi;
  ax.length = length_px;
  ax.tickformat = tickformat;
  ax.dtick_json = Val(step);
  // Left unset without a first tick; since a given step bypasses auto_dtick, the tick0 a new Axis
  // starts with then applies.
  if (tick0) ax.tick0_json = Val(first);
  compute_ticks(ax);
  return ax.tick_list;
}

}  // namespace

// Asks for about one tick per 50 px, so 300 px ask for 6. A step that is not positive and finite
// falls back to the automatic ticks.
std::vector<Tick> parcoords_ticks(double lo, double hi, double height, const std::string& tickformat) {
  const double span = std::abs(hi - lo);
  const double step = scale_tick_step(span, height / 50);
  if (!(step > 0) || !std::isfinite(step)) return linear_ticks(lo, hi, height, true, tickformat);
  return ticks_every(lo, hi, height, tickformat, step, std::nullopt);
}

std::vector<Tick> stepped_ticks(double lo, double hi, double tick0, double dtick, double length_px,
                                const std::string& tickformat) {
  // Unusable numbers go to the automatic ticks here, because dtick_from_json would treat such a
  // step as an error.
  if (!(dtick > 0) || !std::isfinite(dtick) || !std::isfinite(tick0))
    return linear_ticks(lo, hi, length_px, true, tickformat);
  return ticks_every(lo, hi, length_px, tickformat, dtick, tick0);
}

// Labels any value with the precision the ticks of such an axis would have, without a date
// heading. The whole axis, ticks included, is computed on each call.
std::string linear_tick_text(double lo, double hi, double length_px, bool is_y, const std::string& tickformat,
                             double v) {
  return tick_text(linear_axis(lo, hi, length_px, is_y, tickformat), v, false, nullptr);
}

}  // namespace tvx::render::detail
