// Histograms: plotly.js's automatic bins (nice sizes from the spread of the data, edges shifted
// off the data), explicit xbins, nbinsx, histnorm and histfunc.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <set>

#include "render/axis.h"
#include "render/bins.h"
#include "render/round_step.h"
#include "render/trace_bar.h"

namespace tvx::render::detail {
namespace {

struct Bins {
  double start = 0, end = 0, size = 1;
  int months = 0;  // month-sized bins on date axes
};

// The spread that sizes automatic bins: plotly.js divides by n (the population form), so near a
// rounding step its bins come out half as wide as the sample form would make them.
double population_sd(const std::vector<double>& v) {
  if (v.empty()) return 0;
  const double m = std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
  double s = 0;
  for (double x : v) s += (x - m) * (x - m);
  return std::sqrt(s / static_cast<double>(v.size()));
}

double month_add(double ms, int months) {
  const std::string s = format_date(ms, "%Y-%m-%d %H:%M:%S");
  int y = std::stoi(s.substr(0, 4)), m = std::stoi(s.substr(5, 2)) - 1 + months;
  y += m >= 0 ? m / 12 : (m - 11) / 12;
  m = ((m % 12) + 12) % 12;
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%s", y, m + 1, s.substr(8).c_str());
  auto v = parse_date(buf);
  return v ? *v : ms;
}

Bins auto_bins(const std::vector<double>& data, AxisType type, int nbins, bool is2d = false) {
  Bins b;
  const auto [mn_it, mx_it] = std::minmax_element(data.begin(), data.end());
  const double mn = *mn_it, mx = *mx_it;
  if (type == AxisType::category) {
    b.start = mn - 0.5;
    b.end = mx + 0.5;
    b.size = 1;
    return b;
  }
  double size0;
  if (nbins > 0) {
    size0 = (mx - mn) / nbins;
  } else {
    std::set<double> distinct(data.begin(), data.end());
    double min_diff = INFINITY;
    for (auto it = distinct.begin(); std::next(it) != distinct.end() && it != distinct.end(); ++it)
      min_diff = std::min(min_diff, *std::next(it) - *it);
    double min_size = 0;
    if (std::isfinite(min_diff) && min_diff > 0) {
      // Just under 1, 2, 5 or 10 times the decade of the least gap, rounded down.
      constexpr double kUnder[] = {0.9, 1.9, 4.9, 9.9};
      const double msexp = decade_below(min_diff);
      min_size = msexp * round_down(min_diff / msexp, kUnder);
    }
    size0 = std::max(min_size, 2 * population_sd(data) / std::pow(static_cast<double>(data.size()), is2d ? 0.25 : 0.4));
  }
  if (!(size0 > 0) || !std::isfinite(size0)) size0 = type == AxisType::date ? 86400000.0 : 1;
  Axis dummy;
  dummy.type = type == AxisType::log ? AxisType::linear : type;
  dummy.letter = 'x';
  dummy.r0 = 0;
  dummy.r1 = size0;
  dummy.nticks = 1;
  dummy.length = 100;
  compute_ticks(dummy);
  if (dummy.dtick_months) {
    b.months = dummy.dtick_months;
    // First month boundary at or below the data minimum, aligned on the step from 2000-01.
    const std::string s = format_date(mn, "%Y-%m");
    const int y = std::stoi(s.substr(0, 4)), m = std::stoi(s.substr(5, 2)) - 1;
    long long idx = (static_cast<long long>(y) - 2000) * 12 + m;
    idx -= ((idx % b.months) + b.months) % b.months;
    // Room for any two long longs, so no year or month is ever cut short.
    char buf[48];
    const long long yy = 2000 + (idx >= 0 ? idx / 12 : (idx - 11) / 12);
    const long long mm = idx - (yy - 2000) * 12;
    std::snprintf(buf, sizeof buf, "%04lld-%02lld-01", yy, mm + 1);
    b.start = *parse_date(buf);
    b.end = b.start;
    while (b.end <= mx) b.end = month_add(b.end, b.months);
    return b;
  }
  const double size = dummy.dtick;
  const double tick0 = dummy.tick0;
  double first = tick0 + std::ceil((mn - tick0) / size - 1e-9) * size;
  double start = first - size;
  if (type != AxisType::date) {
    // plotly.js's shift off the edges: integer data start half a unit down, data crowding the
    // edges shift by half a bin.
    auto near_edge = [&](double v) { return std::fmod(1 + (v - start) * 100 / size, 100.0) < 2; };
    std::size_t ints = 0, edge = 0, mid = 0;
    for (double v : data) {
      if (v == std::floor(v)) ++ints;
      if (near_edge(v)) ++edge;
      if (near_edge(v + size / 2)) ++mid;
    }
    const double n = static_cast<double>(data.size());
    if (ints == data.size()) {
      if (size < 1) start = mn - 0.5 * size;
      else {
        start -= 0.5;
        if (start + size < mn) start += size;
      }
    } else if (mid < n * 0.1) {
      if (edge > n * 0.3 || near_edge(mn) || near_edge(mx)) {
        const double shift = size / 2;
        start += (start + shift < mn) ? shift : -shift;
      }
    }
  }
  const double count = 1 + std::floor((mx - start) / size);
  b.start = start;
  b.size = size;
  b.end = start + count * size;
  return b;
}

class Histogram final : public BarBase {
 public:
  Data x, y;
  bool is_histogram() const override { return true; }
  void axis_values(char l, std::vector<const Data*>& out, std::vector<std::string>&) const override {
    const bool h = orientation == "h" || (orientation.empty() && spec.has("y") && !spec.has("x"));
    // The position axis holds the samples; the value axis only counts (linear).
    if ((l == 'x') != h) out.push_back(h ? &y : &x);
  }
  void load() override {
    x = spec.data("x");
    y = spec.data("y");
  }
  void calc(Figure& fig) override {
    const Obj& s = spec;
    x = s.data("x");
    y = s.data("y");
    if (orientation.empty()) orientation = (s.has("y") && !s.has("x")) ? "h" : "v";
    const Data& sd = horizontal() ? y : x;
    const Data& wd = horizontal() ? x : y;  // weights for histfunc "sum"
    Axis& P = *pa();
    std::vector<double> samples, weights;
    for (std::size_t i = 0; i < sd.size(); ++i) {
      const double v = P.to_lin(sd, i);
      if (!std::isfinite(v)) continue;
      samples.push_back(P.type == AxisType::log ? std::pow(10, v) : v);
      weights.push_back(i < wd.size() ? wd.num_at(i) : NAN);
    }
    const std::string histfunc = s.choice("histfunc", "count", {"count", "sum", "avg", "min", "max"});
    const std::string histnorm =
        s.choice("histnorm", "", {"", "percent", "probability", "density", "probability density"});
    read_style(fig);
    if (samples.empty()) return;
    const BinGroup group = bin_group(fig, P);
    const Bins b = group_bins(group, P, samples);
    fill_bins(b, P, samples, weights, histfunc, histnorm);
  }

 private:
  // The histograms that share this one's bins (those of its subplot with its orientation), in
  // trace order, this one among them, with all their samples and the first bin count one gives.
  struct BinGroup {
    std::vector<const Histogram*> members;
    std::vector<double> pooled;
    int nbins = 0;
  };
  std::string bins_key() const { return horizontal() ? "ybins" : "xbins"; }

  // Histograms of one subplot share one bin set, the automatic one computed over all their
  // samples (plotly.js's bin groups): under the bar modes that set bars side by side or on top of
  // each other always, overlaid only when they name the same `bingroup`.
  BinGroup bin_group(Figure& fig, Axis& P) const {
    const bool overlay = fig.layout.str("barmode", "group") == "overlay";
    const std::string bingroup = spec.label("bingroup", "");
    BinGroup g;
    for (auto& t : fig.traces) {
      auto* h = dynamic_cast<Histogram*>(t.get());
      if (!h || !h->visible || h->type != "histogram") continue;
      if (h != this) {
        if (overlay && (bingroup.empty() || h->spec.label("bingroup", "") != bingroup)) continue;
        const bool hh = h->orientation == "h" || (h->orientation.empty() && h->spec.has("y") && !h->spec.has("x"));
        // One subplot's: the same position and value axes.
        if (hh != horizontal() || (hh ? h->ya : h->xa) != &P || (hh ? h->xa : h->ya) != va()) continue;
      }
      g.members.push_back(h);
      const bool hh = h == this
                          ? horizontal()
                          : h->orientation == "h" || (h->orientation.empty() && h->spec.has("y") && !h->spec.has("x"));
      const Data& od = hh ? h->y : h->x;
      for (std::size_t i = 0; i < od.size(); ++i) {
        const double v = P.to_lin(od, i);
        if (std::isfinite(v)) g.pooled.push_back(P.type == AxisType::log ? std::pow(10, v) : v);
      }
      if (g.nbins == 0) g.nbins = static_cast<int>(h->spec.num(hh ? "nbinsy" : "nbinsx", 0));
    }
    return g;
  }

  // A bin edge given as a number, or as a date or number text.
  static double bin_edge(const Obj& bins, const char* k, const Axis& P) {
    const auto v = bins.get(k);
    double e = NAN;
    if (v->is_number()) e = v->get<double>();
    else if (v->is_string())
      e = P.type == AxisType::date ? parse_date(v->get<std::string>()).value_or(NAN)
                                   : std::atof(v->get<std::string>().c_str());
    if (!std::isfinite(e)) fail(bins.sub(k), "expected a number or a date");
    return e;
  }

  // The automatic bins of the group, then, as plotly.js shares a bin group's bins: the size, and
  // the grid's start, of the first trace that gives them; each trace's own start moved down onto
  // that grid, its own end kept.
  Bins group_bins(const BinGroup& g, const Axis& P, const std::vector<double>& samples) const {
    const std::string key = bins_key();
    const Obj xb = spec.obj(key);
    Bins b = auto_bins(g.pooled, P.type, g.nbins);
    const auto first_giving = [&](const char* k) -> const Histogram* {
      for (const Histogram* h : g.members)
        if (h->spec.obj(key).has(k)) return h;
      return nullptr;
    };
    if (const Histogram* from = first_giving("size")) {
      const Obj fb = from->spec.obj(key);
      const auto sz = fb.get("size");
      if (sz->is_string() && !sz->get<std::string>().empty() && sz->get<std::string>()[0] == 'M') {
        b.months = std::atoi(sz->get<std::string>().c_str() + 1);
        if (b.months <= 0) fail(fb.sub("size"), "expected a positive month step");
      } else {
        b.months = 0;
        b.size = fb.num("size", b.size);
        if (!(b.size > 0)) fail(fb.sub("size"), "expected a positive bin size");
      }
    }
    if (const Histogram* start_from = first_giving("start")) {
      const double grid = bin_edge(start_from->spec.obj(key), "start", P);
      const double own = xb.has("start") ? bin_edge(xb, "start", P) : *std::min_element(samples.begin(), samples.end());
      b.start = own;
      if (own != grid && !b.months && b.size > 0) b.start = grid + std::floor((own - grid) / b.size + 1e-9) * b.size;
    }
    const Histogram* end_from = first_giving("end");
    const double mx = *std::max_element(g.pooled.begin(), g.pooled.end());
    if (xb.has("end")) {
      b.end = bin_edge(xb, "end", P);
    } else if (end_from) {
      b.end = *std::max_element(samples.begin(), samples.end());
    } else if (b.months) {
      b.end = b.start;
      while (b.end <= mx) b.end = month_add(b.end, b.months);
    } else if (b.size > 0) {
      b.end = b.start + (1 + std::floor((mx - b.start) / b.size)) * b.size;
    }
    return b;
  }

  // The bars: each bin's count (or sum, mean, least or greatest weight), normalised as asked.
  void fill_bins(const Bins& b, const Axis& P, const std::vector<double>& samples, const std::vector<double>& weights,
                 const std::string& histfunc, const std::string& histnorm) {
    // Bin edges: as plotly.js, bins while their start lies below the end by more than a
    // millionth of a bin.
    BinEdges bins{{b.start}, b.months ? NAN : b.size};
    std::vector<double>& edges = bins.edges;
    const double end_below = b.end - (b.months ? month_add(b.start, b.months) - b.start : b.size) * 1e-6;
    while (edges.back() < end_below && edges.size() < 100000) {
      edges.push_back(b.months ? month_add(edges.back(), b.months)
                               : b.start + b.size * static_cast<double>(edges.size()));
    }
    if (edges.size() < 2) edges.push_back(b.months ? month_add(b.start, b.months) : b.start + b.size);
    const std::size_t nbins = edges.size() - 1;
    std::vector<double> count(nbins, 0), sum(nbins, 0), mn(nbins, INFINITY), mxv(nbins, -INFINITY);
    double total = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
      const std::ptrdiff_t bin = bin_of(samples[i], bins);
      if (bin < 0) continue;
      const auto k = static_cast<std::size_t>(bin);
      const double w = std::isfinite(weights[i]) ? weights[i] : 0;
      count[k] += 1;
      sum[k] += w;
      mn[k] = std::min(mn[k], w);
      mxv[k] = std::max(mxv[k], w);
      total += histfunc == "count" ? 1 : w;
    }
    pos.clear();
    val.clear();
    width_given.clear();
    std::vector<double> values(nbins);
    for (std::size_t k = 0; k < nbins; ++k) {
      double v = count[k];
      if (histfunc == "sum") v = sum[k];
      else if (histfunc == "avg") v = count[k] > 0 ? sum[k] / count[k] : NAN;
      else if (histfunc == "min") v = count[k] > 0 ? mn[k] : NAN;
      else if (histfunc == "max") v = count[k] > 0 ? mxv[k] : NAN;
      const double w = edges[k + 1] - edges[k];
      if (histnorm == "percent") v = total > 0 ? 100 * v / total : 0;
      else if (histnorm == "probability") v = total > 0 ? v / total : 0;
      else if (histnorm == "density") v = v / w;
      else if (histnorm == "probability density") v = total > 0 ? v / (total * w) : 0;
      values[k] = v;
    }
    // As plotly.js, the bars run from the first bin that holds something to the last: empty bins
    // at either end of the given range are no bars and do not widen the axis.
    const auto holds = [](double v) { return std::isfinite(v) && v != 0; };
    const auto first = std::find_if(values.begin(), values.end(), holds);
    const auto last = std::find_if(values.rbegin(), values.rend(), holds);
    const std::size_t from = first == values.end() ? 0 : static_cast<std::size_t>(first - values.begin());
    const std::size_t to = first == values.end() ? nbins : static_cast<std::size_t>(values.rend() - last);
    double lone_bin = NAN;
    for (std::size_t k = from; k < to; ++k) {
      double v = values[k];
      double centre = (edges[k] + edges[k + 1]) / 2;
      if (P.type == AxisType::log) centre = std::log10(centre);
      pos.push_back(centre);
      // Bars keep their values in the value axis's own coordinates: a count on a log axis is
      // its logarithm, and an empty bin has no bar there.
      if (va()->type == AxisType::log) v = v > 0 ? std::log10(v) : NAN;
      val.push_back(v);
      lone_bin = edges[k + 1] - edges[k];
    }
    // As plotly.js, every bar takes one width, that of the nearest two bar centres less the gap,
    // month bins too: a bin longer than the shortest leaves a seam of paper beside its bar. A
    // lone bar spans its bin.
    bin_size = b.months ? (pos.size() == 1 ? lone_bin : NAN) : b.size;
    base.assign(pos.size(), 0);
    bin_edges = std::move(edges);
  }
};

}  // namespace

void numeric_bins(const std::vector<double>& data, AxisType type, int nbins, bool is2d, std::vector<double>& edges) {
  edges.clear();
  if (data.empty()) return;
  Bins b = auto_bins(data, type == AxisType::date ? AxisType::linear : type, nbins, is2d);
  if (b.months) b.size = 30 * 86400000.0;
  for (double e = b.start; e < b.end + b.size * 0.5 && edges.size() < 10000;
       e = b.start + b.size * static_cast<double>(edges.size()))
    edges.push_back(e);
  if (edges.size() < 2) edges.push_back(b.start + b.size);
}

void register_histogram() {
  register_trace("histogram", [] { return std::make_unique<Histogram>(); });
}

}  // namespace tvx::render::detail
