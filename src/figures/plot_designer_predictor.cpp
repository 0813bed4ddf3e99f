/*
 * Turns the JSON record of a predictor search into three figures: a significance forest, a bar
 * ranking and a score heatmap. Each builder first has entries_of flatten the JSON into a list of
 * candidates, so checks on missing or malformed values happen there and the drawing code only asks
 * whether an optional is filled. The p-values then go through neg_log10, which gives the plotted
 * strength in all three figures. Rows are kept in drawing order, best first in the forest and the
 * bars, and the reversed name axis puts the first row at the top.
 */
#include "figures/plot_designer_predictor.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <vector>

#include "core/number_format.h"
#include "core/themes.h"
#include "figures/house_style.h"
#include "figures/plot_types.h"
#include "figures/stored_numbers.h"
#include "render/text.h"

namespace tvx::PLotDesigner {
namespace {

using stored::number;

// The forest's markers, and the gap the renderer leaves between a marker and its "middle right" text.
constexpr int kMarkerRadius = 7;
constexpr double kSideTextGap = 2;
// The plot area keeps at least this width beside the margins.
constexpr int kMinPlotWidth = 200;

// One candidate of the search. An empty optional means the JSON had no well-formed value for it. A
// NaN p is dropped on reading, but an effect or uni score may hold a non-finite number, so test it
// before formatting.
struct Entry {
  std::string name;  // as stored
  std::optional<double> p;
  // The label of the measure and its value. The label matters beyond display: "OR" is judged
  // against 1, any other label against 0.
  std::optional<std::pair<std::string, double>> effect;
  std::optional<std::pair<double, double>> ci;
  std::optional<std::pair<std::string, double>> uni;
  std::optional<std::string> test;
  std::optional<std::string> not_estimable;  // why the candidate has no effect size (separation)
};

// Gives a shared null value when the object or the key is absent, so callers can chain type tests
// without a check of their own. The contains test is required, because operator[] on a const
// nlohmann object is undefined for a missing key. The result refers into d and must not outlive
// it.
const nlohmann::json& member(const nlohmann::json& d, const char* key) {
  static const nlohmann::json none;
  return d.is_object() && d.contains(key) ? d[key] : none;
}

// Looks up one candidate in a map keyed by name. A null pointer means no entry, and a non-null one
// points into the JSON document and is valid only as long as that document.
const nlohmann::json* entry_of(const nlohmann::json& map, const std::string& name) {
  if (!map.is_object() || !map.contains(name)) return nullptr;
  return &map[name];
}

// The "predictors" array alone decides which candidates exist and in what order. The other maps
// are looked up by name, so a name found only in "pvalues" is not drawn, and a candidate missing
// from every map still gets an entry.
std::vector<Entry> entries_of(const nlohmann::json& d) {
  std::vector<Entry> out;
  const nlohmann::json& preds = member(d, "predictors");
  if (!preds.is_array()) return out;
  for (const auto& pn : preds) {
    // An element that is not a string is passed over, since without a name nothing can be looked
    // up.
    if (!pn.is_string()) continue;
    Entry e;
    e.name = pn.get<std::string>();
    if (const auto* v = entry_of(member(d, "pvalues"), e.name)) {
      const double p = number(*v);
      // NaN counts as no p-value. This also protects the sort of the forest, where a NaN would
      // break the strict ordering std::stable_sort needs.
      if (!std::isnan(p)) e.p = p;
    }
    // Accepted only as a [label, number] pair with a text label; any other shape leaves the effect
    // empty and the candidate is drawn as one with a p-value only.
    if (const auto* v = entry_of(member(d, "effects"), e.name);
        v && v->is_array() && v->size() == 2 && (*v)[0].is_string())
      e.effect = {(*v)[0].get<std::string>(), number((*v)[1])};
    if (const auto* v = entry_of(member(d, "ci"), e.name); v && v->is_array() && v->size() == 2)
      e.ci = {number((*v)[0]), number((*v)[1])};
    if (const auto* v = entry_of(member(d, "uni_scores"), e.name);
        v && v->is_array() && v->size() == 2 && (*v)[0].is_string())
      e.uni = {(*v)[0].get<std::string>(), number((*v)[1])};
    if (const auto* v = entry_of(member(d, "sm_tests"), e.name); v && v->is_string()) e.test = v->get<std::string>();
    // Has to follow the reading of the effect and the interval, because it clears both. The
    // p-value, the uni score and the test name stay.
    if (const auto* v = entry_of(member(d, "not_estimable"), e.name); v && v->is_string()) {
      e.not_estimable = v->get<std::string>();
      e.effect.reset();  // a separated candidate's odds ratio is never drawn
      e.ci.reset();
    }
    out.push_back(std::move(e));
  }
  return out;
}

// The floor of 1e-10 keeps p = 0 from becoming infinite and caps the result at 10. For example
// 0.05 gives 1.301 and 0.001 gives 3. A missing p gives 0, the same position as p = 1.
double neg_log10(const std::optional<double>& p) { return p ? -std::log10(std::max(*p, 1e-10)) : 0.0; }

// The numeric axis shared by the forest and the bars. It fixes no range, so the forest adds its
// own afterwards.
FigureJson value_axis(const std::string& title) {
  const FigureTextSizes ts = figure_text_sizes();
  return {{"title", {{"text", title}, {"font", {{"family", "Arial"}, {"size", ts.large}, {"color", "black"}}}}},
          {"zeroline", false},
          {"showline", true},
          {"linecolor", "black"},
          {"linewidth", 2},
          {"showgrid", true},
          {"gridcolor", "grey"},
          {"gridwidth", 0.5},
          {"ticks", "outside"},
          {"tickcolor", "black"}};
}

// Plotly stacks categories upward from the bottom. Reversing the axis puts the first row at the
// top, which is why the builders sort the strongest candidate first.
FigureJson name_axis() {
  const FigureTextSizes ts = figure_text_sizes();
  return {{"title", {{"text", ""}}},
          {"autorange", "reversed"},
          {"showline", true},
          {"linecolor", "black"},
          {"linewidth", 2},
          {"showgrid", false},
          {"tickfont", {{"family", "Arial"}, {"size", ts.small}, {"color", "black"}}}};
}

// The text is taken as markup and may hold tags such as <b>, so callers must escape names before
// putting them in.
FigureJson title_of(const std::string& text) {
  const FigureTextSizes ts = figure_text_sizes();
  return {{"text", text}, {"font", {{"family", "Arial"}, {"size", ts.large}, {"color", "black"}}}};
}

}  // namespace

// Builds one scatter trace from parallel vectors, one element per candidate in sorted order. The
// given width and height are minimums here: both grow when the side texts or the number of rows
// need it.
FigurePair predictor_forest_plot(const nlohmann::json& d, const std::string& outcome_name, int width, int height) {
  std::vector<Entry> entries = entries_of(d);
  Figure fig;
  const FigureTextSizes ts = figure_text_sizes();
  // Returning here also guards the end of the function, where std::max_element is dereferenced and
  // needs at least one value.
  if (entries.empty()) {
    fig.add_annotation({{"text", "No predictor data available"},
                        {"showarrow", false},
                        {"x", 0.5},
                        {"y", 0.5},
                        {"xref", "paper"},
                        {"yref", "paper"},
                        {"font", {{"size", 14}}}});
    fig.update_layout({{"plot_bgcolor", DEFAULT_THEME_BG},
                       {"paper_bgcolor", DEFAULT_THEME_BG},
                       {"width", width},
                       {"height", height}});
    return {fig.release(), PlotTypes::PREDICTOR_FOREST};
  }
  // Candidates with a p-value come first, smallest p first, then those without. Ties and
  // candidates without p keep the search order. For example p of 0.2, none, 0.01 becomes 0.01,
  // 0.2, none.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.p.has_value() != b.p.has_value()) return a.p.has_value();
    return a.p && *a.p < *b.p;
  });
  std::vector<double> xs;
  std::vector<std::string> ys, symbols, colors, texts, hovers;
  for (const auto& e : entries) {
    const double x = neg_log10(e.p);
    // Strictly below, so p = 0.05 is grey, in agreement with the subtitle. A missing p is never
    // significant.
    const bool sig = e.p && *e.p < 0.05;
    std::string color, symbol;
    if (e.effect) {
      // The neutral value is 1 for an odds ratio and 0 for other measures: a significant OR of 0.8
      // is red, while a significant r of 0.2 is blue.
      const bool positive = e.effect->first == "OR" ? e.effect->second >= 1.0 : e.effect->second >= 0.0;
      color = !sig ? "#aaaaaa" : positive ? "#1a5fa8" : "#c0392b";
      symbol = "square";
    } else {
      // Without an effect there is no direction to show, so the colour tells significance only.
      color = sig ? "#1a5fa8" : "#aaaaaa";
      symbol = "diamond";
    }
    std::vector<std::string> parts;
    // An effect that could not be computed (a constant candidate) is said in words, without an interval.
    const auto effect_text = [&](const char* spec) {
      if (!std::isfinite(e.effect->second)) return escape_markup(e.effect->first) + " not computable";
      return escape_markup(e.effect->first) + "=" + format_number(e.effect->second, spec);
    };
    // Keeps an interval from being printed after the words "not computable".
    const bool effect_ci = e.effect && std::isfinite(e.effect->second) && e.ci;
    if (e.effect) {
      std::string s = effect_text(".3f");
      if (effect_ci) s += " [" + format_number(e.ci->first, ".2f") + ", " + format_number(e.ci->second, ".2f") + "]";
      parts.push_back(s);
    }
    if (e.not_estimable) parts.push_back("OR not estimable");
    // Below 0.001 three decimals could read as 0.000, so a bound is printed instead: 0.0004
    // becomes "p<0.001" and 0.0123 becomes "p=0.012". The test name enters the side text only when
    // there is no p; the hover text shows it in either case.
    if (e.p) parts.push_back(*e.p < 0.001 ? std::string("p<0.001") : "p=" + format_number(*e.p, ".3f"));
    else if (e.test) parts.push_back("(" + escape_markup(*e.test) + ", n/a)");
    // Like effect_text, this dereferences its optional unchecked, so call it only where e.uni is
    // known to be filled.
    const auto uni_text = [&](const char* spec) {
      if (!std::isfinite(e.uni->second)) return escape_markup(e.uni->first) + " not computable";
      return escape_markup(e.uni->first) + "=" + format_number(e.uni->second, spec);
    };
    if (e.uni) parts.push_back(uni_text(".2f"));
    // The leading spaces hold the text off its marker, and two spaces separate the parts, as in "
    // OR=1.500 [1.10, 2.05]  p=0.012".
    std::string side = " ";
    for (std::size_t i = 0; i < parts.size(); ++i) side += (i ? "  " : " ") + parts[i];
    if (parts.empty()) side = "  ";
    std::string hover = "<b>" + escape_markup(e.name) + "</b>";
    if (e.effect) {
      hover += "<br>" + effect_text(".3f");
      if (effect_ci)
        hover += " [" + format_number(e.ci->first, ".3f") + ", " + format_number(e.ci->second, ".3f") + "]";
    }
    if (e.not_estimable) hover += "<br>OR not estimable: " + escape_markup(*e.not_estimable);
    hover += "<br>" + (!e.p           ? std::string("n/a")
                       : *e.p < 0.001 ? std::string("p<0.001")
                                      : "p=" + format_number(*e.p, ".4f"));
    if (e.test) hover += "<br>Test: " + escape_markup(*e.test);
    if (e.uni) hover += "<br>" + uni_text(".3f");
    hover += "<extra></extra>";
    xs.push_back(x);
    ys.push_back(escape_markup(e.name));
    symbols.push_back(symbol);
    colors.push_back(color);
    texts.push_back(side);
    hovers.push_back(hover);
  }
  // Point i takes element i of every vector, so each vector must have gained exactly one element
  // per candidate. The hover lines differ between candidates, so they are built beforehand and
  // passed as customdata instead of being spelled out in the template.
  fig.add_trace({{"type", "scatter"},
                 {"mode", "markers+text"},
                 {"x", xs},
                 {"y", ys},
                 {"marker",
                  {{"symbol", symbols},
                   {"color", colors},
                   {"size", 2 * kMarkerRadius},
                   {"line", {{"color", "#ffffff"}, {"width", 1}}}}},
                 {"text", texts},
                 {"textposition", "middle right"},
                 {"textfont", {{"family", "Arial"}, {"size", ts.small}, {"color", "black"}}},
                 {"cliponaxis", false},
                 {"customdata", hovers},
                 {"hovertemplate", "%{customdata}<extra></extra>"},
                 {"showlegend", false}});
  const double threshold = -std::log10(0.05);
  fig.add_vline(threshold, {{"line", {{"color", "#c0392b"}, {"width", 1.5}, {"dash", "dash"}}}});
  // Placed at 1.02 of the paper height, just above the plot area, so it does not cover a marker.
  fig.add_annotation({{"text", "p=0.05"},
                      {"showarrow", false},
                      {"x", threshold},
                      {"xref", "x"},
                      {"y", 1.02},
                      {"yref", "paper"},
                      {"xanchor", "left"},
                      {"font", {{"family", "Arial"}, {"size", ts.small}, {"color", "#c0392b"}}}});
  // The side texts run to the right of their markers and may pass the plot area (cliponaxis off), so the right
  // margin is sized to the widest of them as the renderer measures it; the axis then only needs room for the
  // markers and the threshold line, and every text stays whole at any figure width.
  const render::FontSpec side_font{"Arial", double(ts.small)};
  double text_px = 0;
  for (const auto& t : texts) text_px = std::max(text_px, render::layout_text(t, side_font, render::Color{}).width);
  // A widest text of 200 pixels gives 200 + 2 + 7 + 12 = 221; short texts fall back to 80.
  const int margin_r = std::max(80, static_cast<int>(std::ceil(text_px + kSideTextGap + kMarkerRadius + 12)));
  // Including the threshold keeps the dashed line in view when no candidate is significant: the
  // axis then ends at 1.301 * 1.06, about 1.38. With a p at the floor it ends at 10.6.
  const double largest = std::max(*std::max_element(xs.begin(), xs.end()), threshold);
  const double x_max = largest * 1.06;
  const std::string subtitle =
      "\u25a0 = effect size (OR / r / V)  |  \u25c6 = p-value only  |  Blue = positive  |  Red = negative  |  Grey = "
      "p\u22650.05";
  FigureJson title = title_of("<b>Predictor Significance \u2014 " + escape_markup(outcome_name) + "</b><br><sup>" +
                              subtitle + "</sup>");
  title["x"] = 0.5;
  title["xanchor"] = "center";
  FigureJson xaxis = value_axis("-log\u2081\u2080(p-value)");
  xaxis["range"] = {0, x_max};
  // With a right margin of 221 the figure is at least 160 + 221 + 200 = 581 wide, and ten
  // candidates need a height of 50 * 10 + 160 = 660. Larger requested sizes are kept.
  fig.update_layout({{"title", title},
                     {"xaxis", xaxis},
                     {"yaxis", name_axis()},
                     {"plot_bgcolor", "white"},
                     {"paper_bgcolor", "white"},
                     {"font", {{"family", "Arial"}, {"size", ts.small}, {"color", "black"}}},
                     {"showlegend", false},
                     {"margin", {{"l", 160}, {"r", margin_r}, {"t", 100}, {"b", 60}}},
                     {"width", std::max(width, 160 + margin_r + kMinPlotWidth)},
                     {"height", std::max(height, static_cast<int>(50 * entries.size() + 160))}});
  return {fig.release(), PlotTypes::PREDICTOR_FOREST};
}

// Ranks the candidates by -log10 p alone; effects and uni scores play no part. A candidate without
// a p-value keeps its row with a bar of length 0.
FigurePair predictor_importance_bar(const nlohmann::json& d, const std::string& outcome_name, int width, int height) {
  std::vector<Entry> entries = entries_of(d);
  if (entries.empty()) throw std::invalid_argument("No predictor data available for importance bar chart.");
  const double threshold = -std::log10(0.05);
  std::vector<std::pair<std::string, double>> bars;
  for (const auto& e : entries) bars.emplace_back(escape_markup(e.name), neg_log10(e.p));
  // Equal bars keep the search order, which includes candidates whose p lies at or below the 1e-10
  // floor, as they all reach 10.
  std::stable_sort(bars.begin(), bars.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  std::vector<std::string> names, colors, texts;
  std::vector<double> values;
  for (const auto& [n, v] : bars) {
    names.push_back(n);
    values.push_back(v);
    // Compares the plotted value with the plotted line, so a bar that reaches the line is blue and
    // one of length 0 is grey.
    colors.push_back(v >= threshold ? "#1a5fa8" : "#aaaaaa");
    texts.push_back(format_number(v, ".2f"));
  }
  const FigureTextSizes ts = figure_text_sizes();
  Figure fig;
  fig.add_trace({{"type", "bar"},
                 {"orientation", "h"},
                 {"x", values},
                 {"y", names},
                 {"marker", {{"color", colors}}},
                 {"text", texts},
                 {"textposition", "outside"},
                 {"hovertemplate", "<b>%{y}</b><br>\u2212log\u2081\u2080(p) = %{x:.3f}<extra></extra>"},
                 {"showlegend", false}});
  fig.add_vline(threshold, {{"line", {{"color", "rgba(255,0,0,0.75)"}, {"width", 1.5}, {"dash", "dash"}}}});
  // The line's label at its top right, as plotly places a line annotation there: just right of
  // the line, hanging from the top of the plotting area.
  fig.add_annotation({{"text", "p = 0.05"},
                      {"showarrow", false},
                      {"x", threshold},
                      {"xref", "x"},
                      {"xanchor", "left"},
                      {"y", 1},
                      {"yref", "y domain"},
                      {"yanchor", "top"}});
  // Only the height grows with the data: ten bars need at least 40 * 10 + 140 = 540. The width is
  // used as given.
  fig.update_layout({{"title", title_of("<b>Predictor Importance \u2014 " + escape_markup(outcome_name) + "</b>")},
                     {"xaxis", value_axis("\u2212log\u2081\u2080(p-value)")},
                     {"yaxis", name_axis()},
                     {"plot_bgcolor", "white"},
                     {"paper_bgcolor", "white"},
                     {"font", {{"family", "Arial"}, {"size", ts.small}, {"color", "black"}}},
                     {"showlegend", false},
                     {"margin", {{"l", 160}, {"r", 80}, {"t", 100}, {"b", 60}}},
                     {"width", width},
                     {"height", std::max(height, static_cast<int>(40 * bars.size() + 140))}});
  // value_axis switches the zero line off; removing the key returns the choice to Plotly's
  // default. It must come after update_layout, which puts the axis into the layout.
  fig.layout()["xaxis"].erase("zeroline");
  return {fig.release(), PlotTypes::PRED_IMP_BAR};
}

// Rows stay in search order, unsorted. An entry holds at most one uni score, so a row has a number
// in the first column and in at most one other.
FigurePair predictor_method_heatmap(const nlohmann::json& d, const std::string& outcome_name, int width, int height) {
  std::vector<Entry> entries = entries_of(d);
  if (entries.empty()) throw std::invalid_argument("No predictor data available for method heatmap.");
  std::vector<std::string> columns = {"\u2212log10(p-value)"};
  // Adds one column per distinct score label, in order of first appearance. The search skips the
  // first column, so a score that happens to carry the same label still gets a column of its own.
  for (const auto& e : entries)
    if (e.uni && std::find(columns.begin() + 1, columns.end(), e.uni->first) == columns.end())
      columns.push_back(e.uni->first);
  const std::size_t rows = entries.size(), cols = columns.size();
  // A cell without a score stays 0 and reads as a dash. That 0 takes part in the scaling of its
  // column.
  std::vector<std::vector<double>> z(rows, std::vector<double>(cols, 0.0));
  std::vector<std::vector<std::string>> text(rows, std::vector<std::string>(cols, "\u2014"));
  std::vector<std::string> names;
  for (std::size_t r = 0; r < rows; ++r) {
    const auto& e = entries[r];
    names.push_back(escape_markup(e.name));
    z[r][0] = neg_log10(e.p);
    text[r][0] = format_number(z[r][0], ".2f");
    for (std::size_t c = 1; c < cols; ++c)
      if (e.uni && e.uni->first == columns[c]) {
        z[r][c] = e.uni->second;
        text[r][c] = format_number(e.uni->second, ".3f");
      }
  }
  // Scales each column by its own smallest and largest value so that scores of different units
  // share one colour scale: 1, 2, 5 becomes 0, 0.25, 1. A constant column is left as it is, since
  // the division would be by zero. The texts were made before this and keep the unscaled numbers.
  for (std::size_t c = 0; c < cols; ++c) {
    double lo = INFINITY, hi = -INFINITY;
    for (std::size_t r = 0; r < rows; ++r) lo = std::min(lo, z[r][c]), hi = std::max(hi, z[r][c]);
    if (hi != lo)
      for (std::size_t r = 0; r < rows; ++r) z[r][c] = (z[r][c] - lo) / (hi - lo);
  }
  // Escaped only now, because the cells above are matched by the raw label.
  std::vector<std::string> xlabels;
  for (const auto& c : columns) xlabels.push_back(escape_markup(c));
  const FigureTextSizes ts = figure_text_sizes();
  Figure fig;
  fig.add_trace({{"type", "heatmap"},
                 {"z", z},
                 {"x", xlabels},
                 {"y", names},
                 {"text", text},
                 {"texttemplate", "%{text}"},
                 {"colorscale", "Blues"},
                 {"hovertemplate", "<b>%{y}</b><br>%{x}: %{text}<extra></extra>"}});
  FigureJson xaxis = {
      {"title", {{"text", "Method"}, {"font", {{"family", "Arial"}, {"size", ts.large}, {"color", "black"}}}}},
      {"type", "category"},
      {"showgrid", false},
      {"showline", true},
      {"linecolor", "black"},
      {"linewidth", 2},
      {"ticks", "outside"},
      {"tickcolor", "black"}};
  // The height grows as for the bars: five rows need at least 40 * 5 + 140 = 340.
  fig.update_layout({{"title", title_of("<b>Method Score Heatmap \u2014 " + escape_markup(outcome_name) + "</b>")},
                     {"xaxis", xaxis},
                     {"yaxis", name_axis()},
                     {"plot_bgcolor", "white"},
                     {"paper_bgcolor", "white"},
                     {"font", {{"family", "Arial"}, {"size", ts.small}, {"color", "black"}}},
                     {"margin", {{"l", 160}, {"r", 60}, {"t", 100}, {"b", 80}}},
                     {"width", width},
                     {"height", std::max(height, static_cast<int>(40 * rows + 140))}});
  return {fig.release(), PlotTypes::PRED_METHOD_HEAT};
}

}  // namespace tvx::PLotDesigner
