/*
 * Turns JSON statistics documents into plotly figures for normality checks and for agreement
 * between raters or devices. Each of the six builders pulls its lists from the document through
 * tolerant readers that drop or blank unusable entries, and returns the "insufficient data" figure
 * when too little is left. Otherwise it adds traces, shapes and annotations to a local Figure,
 * applies the layout last and releases the finished document paired with its plot type. The
 * builders share no mutable state, only constant tables and the helpers at the top. Labels from
 * the document go through escape_markup before they reach names, titles or hover templates,
 * because plotly reads markup there.
 */
#include "figures/plot_designer_agreement.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "core/number_format.h"
#include "figures/color_scales.h"
#include "figures/house_style.h"
#include "figures/plot_types.h"
#include "figures/stored_numbers.h"
#include "stats/descriptives.h"
#include "stats/distributions.h"

namespace tvx::PLotDesigner {
namespace {

using stored::number;
using stored::numbers;

// A missing key, a non-string value, an empty string and a non-object document all give the
// fallback, so a caller that passes a non-empty fallback can rely on getting visible text.
std::string text_or(const nlohmann::json& d, const char* key, const std::string& fallback) {
  if (d.is_object() && d.contains(key) && d[key].is_string() && !d[key].get<std::string>().empty())
    return d[key].get<std::string>();
  return fallback;
}

// Returns a reference into `d` rather than a copy, so the document must outlive the result.
// Anything that is not an array reads as an empty list, which lets callers loop without checking
// first.
const nlohmann::json& list_or_empty(const nlohmann::json& d, const char* key) {
  // Static because the function returns a reference: a local array would be gone by the time the
  // caller looped over it.
  static const nlohmann::json empty = nlohmann::json::array();
  if (d.is_object() && d.contains(key) && d[key].is_array()) return d[key];
  return empty;
}

// One group of observations. After subsets_of the values are all finite and there are at least
// three of them, and both normality plots rely on that.
struct Subset {
  std::string label;
  std::vector<double> values;
};

// Expects each subset as a two-element array, [label, values]; entries of another shape are
// skipped. The survivors keep the document's order, and since colours are picked by position in
// the result, a dropped subset uses up no colour.
std::vector<Subset> subsets_of(const nlohmann::json& d) {
  std::vector<Subset> out;
  for (const auto& s : list_or_empty(d, "subsets")) {
    if (!s.is_array() || s.size() != 2) continue;
    // A label that is not a string is shown as its JSON text, so a group coded as the number 2 is
    // labelled "2".
    Subset x{s[0].is_string() ? s[0].get<std::string>() : s[0].dump(), numbers(s[1])};
    // Non-finite values go before the size check, so a list of five with three NaN counts as two
    // values and the subset is dropped.
    x.values.erase(std::remove_if(x.values.begin(), x.values.end(), [](double v) { return !std::isfinite(v); }),
                   x.values.end());
    if (x.values.size() >= 3) out.push_back(std::move(x));
  }
  return out;
}

// `head` goes in unescaped and must be fixed text from the caller; the value and group names are
// escaped here. A head of "Normal Q-Q Plot of " with value "Mass" and group "Site" gives "Normal
// Q-Q Plot of Mass by Site".
std::string normality_title(const std::string& head, const nlohmann::json& d, const std::string& value_name) {
  std::string t = head + escape_markup(value_name);
  const std::string group = text_or(d, "group_name", "");
  if (!group.empty()) t += " by " + escape_markup(group);
  return t;
}

// A complete axis that callers assign over the one from make_layout, so settings of the old axis
// are lost unless they are copied across. The explicit "category" type stops plotly from reading
// labels such as "1" and "2" as numbers and spacing them on a numeric scale.
FigureJson category_axis(const std::string& title) {
  FigureJson a = {{"type", "category"}, {"showgrid", false},  {"showline", true},    {"linecolor", "black"},
                  {"linewidth", 2},     {"ticks", "outside"}, {"tickcolor", "black"}};
  a["title"] = {{"text", title}};
  return a;
}

// The annotation plotly places for a line labelled at "top": centred above the plotting area.
void top_label(Figure& fig, double x, const std::string& text) {
  // x is in data units while y is a fraction of the plotting area's height, so the label follows
  // its line sideways but stays at the top edge whatever the y axis shows.
  fig.add_annotation({{"text", text},
                      {"showarrow", false},
                      {"x", x},
                      {"xref", "x"},
                      {"xanchor", "center"},
                      {"y", 1},
                      {"yref", "y domain"},
                      {"yanchor", "bottom"}});
}

}  // namespace

// Draws two traces per subset in one colour: the sorted values against standard normal quantiles,
// and a dashed line through the quartiles. Points that follow the line suggest a normal
// distribution; the line is left out of the legend and has no hover.
FigurePair qq_plot(const nlohmann::json& d, int width, int height) {
  const std::string value_name = text_or(d, "value_name", "Value");
  const auto subsets = subsets_of(d);
  if (subsets.empty()) return insufficient_data_plot(value_name, width, height, 0);
  Figure fig;
  // The quartiles of the standard normal, about -0.674 and 0.674. They are the same for each
  // subset, so they are worked out once outside the loop.
  const double z1 = stats::norm_quantile(0.25), z3 = stats::norm_quantile(0.75);
  for (std::size_t i = 0; i < subsets.size(); ++i) {
    std::vector<double> v = subsets[i].values;
    // Sorting is needed twice over: the k-th smallest value is paired with the k-th theoretical
    // quantile, and quantile_sorted expects ordered input.
    std::sort(v.begin(), v.end());
    const double n = static_cast<double>(v.size());
    std::vector<double> theo(v.size());
    // The plotting position (k - 0.375) / (n + 0.25), with k counted from 1, stays strictly
    // between 0 and 1, so no point lands at an infinite quantile. For n = 3 the positions are
    // 0.192, 0.5 and 0.808, giving quantiles of about -0.87, 0 and 0.87.
    for (std::size_t k = 0; k < v.size(); ++k)
      theo[k] = stats::norm_quantile((static_cast<double>(k + 1) - 0.375) / (n + 0.25));
    const std::string label = escape_markup(subsets[i].label);
    const std::string color = series_color(i);
    fig.add_trace(
        {{"type", "scatter"},
         {"mode", "markers"},
         {"x", theo},
         {"y", v},
         {"name", label + " (n = " + std::to_string(v.size()) + ")"},
         {"marker", {{"color", color}, {"size", 6}, {"opacity", 0.75}, {"line", {{"color", "black"}, {"width", 0.5}}}}},
         {"hovertemplate", "<b>" + label + "</b><br>Theoretical: %{x:.3f}<br>Observed: %{y:.4g}<extra></extra>"}});
    // The line passes through the first and third quartiles instead of being fitted to all points,
    // so a few extreme values barely move it. With q1 = 8 and q3 = 12 the slope is 4 / 1.349 =
    // 2.97 and the intercept 8 + 2.97 * 0.674 = 10, which estimate the SD and the mean.
    const double q1 = stats::quantile_sorted(v, 0.25), q3 = stats::quantile_sorted(v, 0.75);
    const double slope = (q3 - q1) / (z3 - z1), intercept = q1 - slope * z1;
    fig.add_trace({{"type", "scatter"},
                   {"mode", "lines"},
                   {"x", {theo.front(), theo.back()}},
                   {"y", {intercept + slope * theo.front(), intercept + slope * theo.back()}},
                   {"name", label + " reference"},
                   {"line", {{"color", color}, {"width", 1.5}, {"dash", "dash"}}},
                   {"showlegend", false},
                   {"hoverinfo", "skip"}});
  }
  fig.update_layout(make_layout(normality_title("Normal Q-Q Plot of ", d, value_name),
                                "Theoretical quantiles (standard normal)",
                                "Observed quantiles of " + escape_markup(value_name), width, height, true, true));
  return {fig.release(), PlotTypes::QQ_PLOT};
}

// Overlays a density histogram and a fitted normal curve for each subset. The bars must stay
// normalised to probability density: with plain counts the curve, whose area is at most 1, would
// be on a different scale.
FigurePair hist_normal_plot(const nlohmann::json& d, int width, int height) {
  const std::string value_name = text_or(d, "value_name", "Value");
  const auto subsets = subsets_of(d);
  if (subsets.empty()) return insufficient_data_plot(value_name, width, height, 0);
  Figure fig;
  for (std::size_t i = 0; i < subsets.size(); ++i) {
    const auto& v = subsets[i].values;
    const std::string label = escape_markup(subsets[i].label);
    const std::string color = series_color(i);
    fig.add_trace({{"type", "histogram"},
                   {"x", v},
                   {"name", label + " (n = " + std::to_string(v.size()) + ")"},
                   {"histnorm", "probability density"},
                   {"marker", {{"color", color}, {"line", {{"color", "black"}, {"width", 0.5}}}}},
                   {"opacity", subsets.size() > 1 ? 0.55 : 0.75},
                   {"hovertemplate", "<b>" + label + "</b><br>%{x}<br>Density: %{y:.4f}<extra></extra>"}});
    const double mu = stats::mean(v), sigma = stats::standard_deviation(v);
    // Written as a negated comparison so that a NaN spread is caught as well as zero. Such a
    // subset, for example one of identical values, keeps its histogram but gets no curve, since
    // the density below divides by sigma.
    if (!(sigma > 0)) continue;
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    std::vector<double> xs(200), ys(200);
    for (std::size_t k = 0; k < 200; ++k) {
      // 200 evenly spaced points from the smallest to the largest value; dividing by 199 makes the
      // last one land on the maximum. The curve does not extend past the data.
      xs[k] = *lo + (*hi - *lo) * static_cast<double>(k) / 199.0;
      // norm_pdf works on standardised values, so its result is divided by sigma again to be a
      // density per data unit. With sigma = 2 the peak is 0.399 / 2 = 0.199.
      ys[k] = stats::norm_pdf((xs[k] - mu) / sigma) / sigma;
    }
    fig.add_trace({{"type", "scatter"},
                   {"mode", "lines"},
                   {"x", xs},
                   {"y", ys},
                   {"name", label + " normal fit"},
                   {"line", {{"color", color}, {"width", 2.5}}},
                   {"hovertemplate", "<b>" + label + " normal fit</b><br>mean = " + format_number(mu, ".4g") +
                                         "<br>SD = " + format_number(sigma, ".4g") + "<extra></extra>"}});
  }
  // The "overlay" bar mode draws the subsets' histograms over each other instead of side by side,
  // which is why their opacity drops to 0.55 when there are several.
  fig.update_layout(make_layout(normality_title("Distribution of ", d, value_name) + " vs Normal",
                                escape_markup(value_name), "Probability density", width, height, false, true,
                                {{"barmode", "overlay"}}));
  return {fig.release(), PlotTypes::HIST_NORMAL};
}

// Draws one line per ranked subject across the raters, coloured by the subject's overall rank,
// with the mean rank of each rater on top. `ranks` holds one row per subject and `labels` one name
// per column; at least one row and two labels are required.
FigurePair rank_concordance_lines(const nlohmann::json& d, int width, int height) {
  const auto& ranks_doc = list_or_empty(d, "ranks");
  std::vector<std::string> labels;
  for (const auto& l : list_or_empty(d, "labels"))
    labels.push_back(escape_markup(l.is_string() ? l.get<std::string>() : l.dump()));
  if (ranks_doc.empty() || labels.size() < 2) return insufficient_data_plot("Rank concordance", width, height, 0);
  std::vector<std::vector<double>> ranks;
  for (const auto& r : ranks_doc) ranks.push_back(numbers(r));
  const std::size_t n = ranks.size(), m = labels.size();
  std::vector<double> sums = numbers(d.is_object() && d.contains("rank_sums") ? d["rank_sums"] : nlohmann::json());
  // Rank sums from the document are used only if there is one for each subject; otherwise they are
  // all recomputed from the rows.
  if (sums.size() != n) {
    sums.assign(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) sums[i] = std::accumulate(ranks[i].begin(), ranks[i].end(), 0.0);
  }
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Sorts indices rather than rows, so `ranks` and `sums` stay aligned. Subjects with equal sums
  // keep the document's order, which keeps their group the same from run to run.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return sums[a] < sums[b]; });
  // Never more groups than subjects, so no group is empty. `n` is at least 1 here, so the
  // divisions by `bins` and `n` are sound.
  const std::size_t bins = std::min<std::size_t>(5, n);
  static const char* kNames[] = {"Lowest ranked", "Lower-middle", "Middle", "Upper-middle", "Highest ranked"};
  static const char* kColors[] = {"#2c7bb6", "#abd9e9", "#999999", "#fdae61", "#d7191c"};
  Figure fig;
  std::size_t start = 0;
  for (std::size_t b = 0; b < bins; ++b) {
    // The remainder goes to the first groups, one subject each, so the sizes add up to n. Twelve
    // subjects in five groups give 3, 3, 2, 2, 2.
    const std::size_t size = n / bins + (b < n % bins ? 1 : 0);
    FigureJson x = FigureJson::array(), y = FigureJson::array();
    for (std::size_t k = start; k < start + size; ++k) {
      const auto& row = ranks[order[k]];
      for (std::size_t j = 0; j < m; ++j) {
        x.push_back(labels[j]);
        // A row shorter than the label list is filled with nulls, which plotly leaves as a gap in
        // the line.
        y.push_back(j < row.size() ? FigureJson(row[j]) : FigureJson(nullptr));
      }
      // A whole group shares one trace, so a null point after each subject breaks the line;
      // without it the last rater of one subject would be joined to the first rater of the next.
      x.push_back(nullptr);
      y.push_back(nullptr);
    }
    start += size;
    // The descriptive names fit only the full set of five. With three subjects the groups are
    // called "Group 1" to "Group 3" and take the first three colours.
    const std::string name = bins == 5 ? kNames[b] : "Group " + std::to_string(b + 1);
    fig.add_trace({{"type", "scatter"},
                   {"mode", "lines"},
                   {"x", x},
                   {"y", y},
                   {"name", name + " (n = " + std::to_string(size) + ")"},
                   {"line", {{"color", kColors[b % 5]}, {"width", 1.2}}},
                   {"opacity", 0.65},
                   {"hoverinfo", "skip"}});
  }
  std::vector<double> mean(m, 0.0);
  for (const auto& row : ranks)
    for (std::size_t j = 0; j < m && j < row.size(); ++j) mean[j] += row[j] / static_cast<double>(n);
  fig.add_trace({{"type", "scatter"},
                 {"mode", "lines+markers"},
                 {"x", labels},
                 {"y", mean},
                 {"name", "Mean rank"},
                 {"line", {{"color", "black"}, {"width", 3}}},
                 {"marker", {{"color", "black"}, {"symbol", "diamond"}, {"size", 9}}},
                 {"hovertemplate", "<b>%{x}</b><br>Mean rank: %{y:.1f}<extra></extra>"}});
  std::string title = "Rank Concordance";
  // The document is known to be an object by now, since a non-empty `ranks` was found in it. The p
  // value is shown only together with W, inside the same brackets.
  if (d.contains("W") && d["W"].is_number()) {
    title += "  [Kendall's W = " + format_number(number(d["W"]), ".3f");
    if (d.contains("p") && d["p"].is_number()) {
      const double p = number(d["p"]);
      title += ", " + (p < 0.001 ? std::string("p < 0.001") : "p = " + format_number(p, ".3f"));
    }
    title += ", n = " + std::to_string(n) + "]";
  }
  FigureJson layout =
      make_layout(title, "Rater / device", "Rank (1 = lowest of " + std::to_string(n) + ")", width, height);
  FigureJson xaxis = category_axis("Rater / device");
  // The title from make_layout is carried over before the axis is replaced, so it keeps the form
  // make_layout gave it.
  xaxis["title"] = layout["xaxis"]["title"];
  layout["xaxis"] = xaxis;
  fig.update_layout(layout);
  return {fig.release(), PlotTypes::RANK_CONCORD_LINES};
}

// Draws a matrix of pairwise values as a heatmap with the numbers printed in the cells. `labels`
// names both rows and columns, so the matrix is expected in the same order both ways.
FigurePair agreement_heatmap(const nlohmann::json& d, int width, int height) {
  std::vector<std::string> labels;
  for (const auto& l : list_or_empty(d, "labels"))
    labels.push_back(escape_markup(l.is_string() ? l.get<std::string>() : l.dump()));
  const auto& mdoc = list_or_empty(d, "matrix");
  if (mdoc.empty() || labels.size() < 2) return insufficient_data_plot("Agreement matrix", width, height, 0);
  const std::string value_label = escape_markup(text_or(d, "matrix_label", "Agreement"));
  FigureJson z = FigureJson::array(), text = FigureJson::array();
  double zmax = 0;
  bool finite = false;
  for (std::size_t i = 0; i < mdoc.size(); ++i) {
    const auto row = numbers(mdoc[i]);
    FigureJson zr = FigureJson::array(), tr = FigureJson::array();
    for (std::size_t j = 0; j < row.size(); ++j) {
      // Tested first, so the diagonal is blank whatever the document holds there: comparing a
      // rater with itself says nothing about agreement. Off the diagonal, a non-finite value is
      // also a null cell but reads "n/a".
      if (i == j) {
        zr.push_back(nullptr);
        tr.push_back("");
      } else if (!std::isfinite(row[j])) {
        zr.push_back(nullptr);
        tr.push_back("n/a");
      } else {
        zr.push_back(row[j]);
        tr.push_back(format_number(row[j], ".3f"));
        zmax = std::max(zmax, std::fabs(row[j]));
        finite = true;
      }
    }
    z.push_back(zr);
    text.push_back(tr);
  }
  // The colour range is symmetric about zero and at least -1 to 1, so zero gets the middle colour
  // and weak matrices do not look strong. A largest magnitude of 0.85 gives -1 to 1, one of 3.2
  // gives -3.2 to 3.2.
  zmax = finite ? std::max(1.0, zmax) : 1.0;
  Figure fig;
  fig.add_trace(
      {{"type", "heatmap"},
       {"z", z},
       {"x", labels},
       {"y", labels},
       {"text", text},
       {"texttemplate", "%{text}"},
       {"colorscale", color_scale("RdBu")},
       {"zmid", 0},
       {"zmin", -zmax},
       {"zmax", zmax},
       {"colorbar",
        {{"title", {{"text", value_label}, {"font", {{"family", "Arial"}, {"size", figure_text_sizes().small}}}}}}},
       {"hovertemplate", "%{y} vs %{x}<br>" + value_label + ": %{z:.4f}<extra></extra>"}});
  FigureJson layout = make_layout(
      escape_markup(text_or(d, "title", text_or(d, "matrix_label", "Agreement") + " matrix")), "", "", width, height);
  layout["xaxis"] = category_axis("");
  layout["yaxis"] = category_axis("");
  // Plotly puts the first category at the bottom; reversing the axis puts the first row at the
  // top, so the diagonal runs from top left to bottom right as in a printed matrix.
  layout["yaxis"]["autorange"] = "reversed";
  fig.update_layout(layout);
  return {fig.release(), PlotTypes::AGREEMENT_HEATMAP};
}

// Draws one row per rater pair: a square at kappa, a bar for its confidence interval and shaded
// bands behind. Entries without a kappa are dropped, while a missing limit or p value becomes NaN
// and only leaves out the parts that need it.
FigurePair kappa_forest_plot(const nlohmann::json& d, int width, int height) {
  struct Entry {
    std::string pair;
    double kappa, lo, hi, p;
  };
  std::vector<Entry> entries;
  for (const auto& e : list_or_empty(d, "forest")) {
    if (!e.is_object()) continue;
    const double k = e.contains("kappa") ? number(e["kappa"]) : NAN;
    if (std::isnan(k)) continue;
    entries.push_back({escape_markup(e.value("pair", std::string())), k, e.contains("lo") ? number(e["lo"]) : NAN,
                       e.contains("hi") ? number(e["hi"]) : NAN, e.contains("p") ? number(e["p"]) : NAN});
  }
  if (entries.empty()) return insufficient_data_plot("Kappa forest", width, height, 0);
  // Highest kappa first. Traces are added in this order, which sets the order of the categories,
  // and the reversed y axis then puts the strongest pair at the top.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.kappa > b.kappa; });
  Figure fig;
  static const struct {
    double x0, x1;
    const char* color;
  } kBands[] = {{-1.0, 0.0, "#f2f2f2"}, {0.0, 0.2, "#eef3f7"}, {0.2, 0.4, "#dce8f2"},
                {0.4, 0.6, "#c3d9ec"},  {0.6, 0.8, "#9dc2e0"}, {0.8, 1.0, "#6fa8d0"}};
  // Drawn below the traces, so the bands never cover markers. Neighbouring bands share their edges
  // and together span -1 to 1.
  for (const auto& b : kBands)
    fig.add_vrect(b.x0, b.x1,
                  {{"fillcolor", b.color}, {"opacity", 0.55}, {"line", {{"width", 0}}}, {"layer", "below"}});
  std::vector<std::string> order;
  for (const auto& e : entries) {
    // A pair without a p value counts as not significant and is drawn grey, like one with p of
    // 0.05 or more.
    const bool sig = !std::isnan(e.p) && e.p < 0.05;
    const std::string color = sig ? "#002b4c" : "#888888";
    std::string ci;
    if (std::isfinite(e.lo) && std::isfinite(e.hi)) {
      // Both ends use the pair's label as their y value, which places the bar on that category's
      // row; the text must match the marker's y exactly. The bar needs both limits, and the
      // interval is repeated in the marker's hover text.
      fig.add_shape({{"type", "line"},
                     {"x0", e.lo},
                     {"x1", e.hi},
                     {"y0", e.pair},
                     {"y1", e.pair},
                     {"line", {{"color", color}, {"width", 3}}}});
      ci = "<br>95% CI [" + format_number(e.lo, ".3f") + ", " + format_number(e.hi, ".3f") + "]";
    }
    const std::string pt = std::isnan(e.p) ? std::string()
                           : e.p < 0.001   ? std::string("<br>p < 0.001")
                                           : "<br>p = " + format_number(e.p, ".3f");
    fig.add_trace(
        {{"type", "scatter"},
         {"mode", "markers"},
         {"x", {e.kappa}},
         {"y", {e.pair}},
         {"marker",
          {{"size", 11}, {"color", color}, {"symbol", "square"}, {"line", {{"color", "black"}, {"width", 1}}}}},
         {"showlegend", false},
         {"hovertemplate",
          "<b>" + e.pair + "</b><br>kappa = " + format_number(e.kappa, ".4f") + ci + pt + "<extra></extra>"}});
    order.push_back(e.pair);
  }
  fig.add_vline(0, {{"line", {{"color", "black"}, {"width", 1.5}}}});
  if (d.contains("overall_kappa") && std::isfinite(number(d["overall_kappa"]))) {
    const double overall = number(d["overall_kappa"]);
    fig.add_vline(overall, {{"line", {{"color", "#a33a2c"}, {"width", 2}, {"dash", "dash"}}}});
    top_label(fig, overall,
              escape_markup(text_or(d, "overall_label", "Overall kappa")) + " = " + format_number(overall, ".3f"));
  }
  const int small = figure_text_sizes().small;
  FigureJson layout =
      make_layout("<b>" + escape_markup(text_or(d, "title", "Pairwise agreement")) + "</b>", "Cohen's kappa (95% CI)",
                  "", width, std::max(height, static_cast<int>(42 * entries.size() + 160)), true, false);
  layout["xaxis"]["range"] = {-0.05, 1.02};
  layout["yaxis"] = category_axis("");
  layout["yaxis"]["autorange"] = "reversed";
  layout["yaxis"]["tickfont"] = {{"family", "Arial"}, {"size", small}, {"color", "black"}};
  layout["showlegend"] = false;
  layout["margin"] = {{"l", 200}, {"r", 60}, {"t", 100}, {"b", 80}};
  fig.update_layout(layout);
  return {fig.release(), PlotTypes::KAPPA_FOREST};
}

// Draws one bar per agreement proportion, with error bars where limits are given. The label,
// value, colour, text and error lists are filled together for each accepted entry, so they stay
// aligned by index.
FigurePair agreement_metric_bars(const nlohmann::json& d, int width, int height) {
  std::vector<std::string> labels, texts, colors;
  std::vector<double> values, plus, minus;
  bool any_limits = false;
  for (const auto& b : list_or_empty(d, "bars")) {
    if (!b.is_object() || !b.contains("value")) continue;
    const double v = number(b["value"]);
    if (std::isnan(v)) continue;
    const double lo = b.contains("lo") ? number(b["lo"]) : NAN, hi = b.contains("hi") ? number(b["hi"]) : NAN;
    labels.push_back(escape_markup(b.value("label", std::string())));
    values.push_back(v);
    const bool limits = std::isfinite(lo) && std::isfinite(hi);
    any_limits = any_limits || limits;
    // Plotly takes error bars as distances from the value, not as limits. A value of 0.85 with
    // limits 0.78 and 0.91 gives 0.06 up and 0.07 down; a bar lacking either limit gets zeros to
    // keep its place in the arrays.
    plus.push_back(limits ? hi - v : 0.0);
    minus.push_back(limits ? v - lo : 0.0);
    // The lower bounds are inclusive: 0.8 is already green and 0.6 already amber, anything below
    // is red.
    colors.push_back(v >= 0.8 ? "#2f7d4f" : v >= 0.6 ? "#9a6410" : "#a33a2c");
    texts.push_back(format_number(v * 100, ".1f") + "%");
  }
  if (values.empty()) return insufficient_data_plot("Agreement metrics", width, height, 0);
  FigureJson bar = {{"type", "bar"},
                    {"x", labels},
                    {"y", values},
                    {"marker", {{"color", colors}, {"line", {{"color", "black"}, {"width", 1}}}}},
                    {"text", texts},
                    {"textposition", "outside"},
                    {"hovertemplate", "<b>%{x}</b><br>%{y:.4f}<extra></extra>"}};
  // Added only if at least one bar has both limits; otherwise the zero lengths would still be
  // drawn as caps on the bars.
  if (any_limits)
    bar["error_y"] = {{"type", "data"},   {"symmetric", false}, {"array", plus}, {"arrayminus", minus},
                      {"color", "black"}, {"thickness", 1.5},   {"width", 6}};
  Figure fig;
  fig.add_trace(bar);
  std::string title = escape_markup(text_or(d, "title", "Agreement metrics"));
  if (d.contains("n") && d["n"].is_number() && number(d["n"]) != 0)
    title += "  (n = " + format_number(number(d["n"]), ".0f") + ")";
  FigureJson layout =
      make_layout(title, "", "Proportion agreeing", width, height, false, true, {{"showlegend", false}});
  // Proportions end at 1, and the extra 0.08 leaves room for the percentage printed above a full
  // bar.
  layout["yaxis"]["range"] = {0, 1.08};
  layout["xaxis"] = category_axis("");
  fig.update_layout(layout);
  return {fig.release(), PlotTypes::AGREEMENT_BARS};
}

}  // namespace tvx::PLotDesigner
