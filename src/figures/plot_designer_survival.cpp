/*
 * Turns stored Kaplan-Meier and ROC results into plotly figures, each returned with its plot kind.
 * The survival plots first pass the document through estimates_of, which checks it and copies it
 * into plain vectors; the drawing code then indexes those without further checks. The ROC curve is
 * drawn from stored rates, while the precision-recall and lift plots recompute theirs from the raw
 * truth and score lists that raw_scores extracts. Malformed input ends in an exception before a
 * figure is returned, and no state is kept between calls.
 */
#include "figures/plot_designer_survival.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/number_format.h"
#include "figures/house_style.h"
#include "figures/plot_types.h"
#include "figures/stored_numbers.h"
#include "stats/roc.h"

namespace tvx::PLotDesigner {
namespace {

using stored::number;
using stored::numbers;

// A list member of the document, or a lookup error naming it.
const nlohmann::json& member(const nlohmann::json& obj, const std::string& key, const std::string& where) {
  // A value that is not an object is reported the same way as a missing key, so callers can chain
  // lookups without testing the type of each level.
  if (!obj.is_object() || !obj.contains(key)) throw std::out_of_range("'" + key + "' is missing from " + where);
  // The reference points into obj, so the document has to outlive it.
  return obj.at(key);
}

// One group's curve. After estimates_of, time, s, lower and upper have equal lengths and share an
// index; censor_time has its own length and is matched to the curve by time through step_at.
struct Estimate {
  std::string label;
  std::vector<double> time, s, lower, upper;
  std::vector<double> censor_time;  // times with a censored count above 0
};

// Reads the list in document order, which later decides each group's colour. An empty list gives
// an empty result, and one malformed estimate makes the whole call throw.
std::vector<Estimate> estimates_of(const nlohmann::json& doc) {
  std::vector<Estimate> out;
  if (!doc.is_array()) throw std::invalid_argument("the survival estimates are not a list");
  for (const auto& e : doc) {
    Estimate x;
    x.label = member(e, "label", "a survival estimate").get<std::string>();
    const auto& st = member(e, "survival_table", x.label);
    x.time = numbers(member(st, "time", "the survival table of " + x.label));
    // The column of S values is named after the group, and the band columns add a suffix to that
    // name: for "Drug A" the keys are "Drug A", "Drug A_lower_0.95" and "Drug A_upper_0.95". The
    // label must therefore stay unescaped here; markup is escaped only when a trace is named.
    x.s = numbers(member(st, x.label, "the survival table of " + x.label));
    const auto& band = member(e, "confidence_band", x.label);
    x.lower = numbers(member(band, x.label + "_lower_0.95", "the band of " + x.label));
    x.upper = numbers(member(band, x.label + "_upper_0.95", "the band of " + x.label));
    const auto& ev = member(e, "event_table", x.label);
    const auto et = numbers(member(ev, "time", "the event table of " + x.label));
    const auto censored = numbers(member(ev, "censored", "the event table of " + x.label));
    // Stops at the shorter of the two columns, so unequal lengths cannot read past an end. A time
    // with several censored subjects is kept once, which gives one mark however large the count.
    for (std::size_t i = 0; i < et.size() && i < censored.size(); ++i)
      if (censored[i] > 0) x.censor_time.push_back(et[i]);
    // The drawing loops run over one of these vectors and index the others with the same position,
    // so this check is what keeps them in bounds.
    if (x.s.size() != x.time.size() || x.lower.size() != x.time.size() || x.upper.size() != x.time.size())
      throw std::invalid_argument("the survival table of " + x.label + " and its band differ in length");
    out.push_back(std::move(x));
  }
  return out;
}

// S at t as the step function reads it.
double step_at(const Estimate& e, double t) {
  // Finds the first time later than t and steps back one, so a step already counts at its own
  // time. With times 0, 5, 8 and t = 5 it stops at 8 and returns the S stored for 5. The times
  // must be ascending for the binary search; a t before the first one gives S = 1.
  const auto it = std::upper_bound(e.time.begin(), e.time.end(), t);
  if (it == e.time.begin()) return 1.0;
  return e.s[static_cast<std::size_t>(it - e.time.begin()) - 1];
}

// "rgb(10, 20, 30)" -> "rgba(10, 20, 30,0.2)": the parts keep their blanks.
std::string band_color(const std::string& rgb) {
  // Both searches take a set of characters, not a prefix: they skip any run of r, g, b and
  // parentheses at either end. This suits colours written as rgb(...); a hex colour would pass
  // through whole and give an invalid rgba string.
  const auto b = rgb.find_first_not_of("rgb(");
  const auto e = rgb.find_last_not_of("rgb()");
  const std::string inner = b == std::string::npos ? std::string() : rgb.substr(b, e - b + 1);
  return "rgba(" + inner + ",0.2)";
}

// The band as one closed polygon through the step vertices: the upper edge forward, the lower
// edge back. Points where the band is undefined (S = 0) are left out.
void band_polygon(const Estimate& e, bool reversed, FigureJson& x, FigureJson& y) {
  // Both outputs are reset first, so whatever the caller passed in is discarded.
  x = FigureJson::array();
  y = FigureJson::array();
  auto value = [&](double v) { return reversed ? 1 - v : v; };
  // Indices with both limits finite. The edges below go from one kept index to the next, so a gap
  // in the middle is bridged by holding the earlier limits up to the next defined time.
  std::vector<std::size_t> ok;
  for (std::size_t i = 0; i < e.time.size(); ++i)
    if (std::isfinite(e.lower[i]) && std::isfinite(e.upper[i])) ok.push_back(i);
  // Between two kept points an extra vertex at the next time with the old limit makes the
  // horizontal part of the step. Times 0 and 5 with upper limits 1 and 0.8 give (0, 1), (5, 1),
  // (5, 0.8).
  for (std::size_t k = 0; k < ok.size(); ++k) {
    const std::size_t i = ok[k];
    x.push_back(e.time[i]);
    y.push_back(value(e.upper[i]));
    if (k + 1 < ok.size()) {
      x.push_back(e.time[ok[k + 1]]);
      y.push_back(value(e.upper[i]));
    }
  }
  // The same steps in reverse order, so the corner at the next time comes before the point itself.
  // With lower limits 1 and 0.6 the path continues (5, 0.6), (5, 1), (0, 1), and the fill closes
  // it. The loop condition tests k before decrementing, which lets the unsigned counter end at 0
  // without wrapping.
  for (std::size_t k = ok.size(); k-- > 0;) {
    const std::size_t i = ok[k];
    if (k + 1 < ok.size()) {
      x.push_back(e.time[ok[k + 1]]);
      y.push_back(value(e.lower[i]));
    }
    x.push_back(e.time[i]);
    y.push_back(value(e.lower[i]));
  }
}

// Shared body of the normal and the reversed plot. Reversal replaces every drawn height v by 1 -
// v, for the curve, the band and the censoring marks alike, so the three stay aligned. Each group
// adds three traces in one colour: line, band, marks.
FigurePair curves(const nlohmann::json& doc, bool reversed, int width, int height) {
  const auto est = estimates_of(doc);
  Figure fig;
  for (std::size_t i = 0; i < est.size(); ++i) {
    const Estimate& e = est[i];
    const std::string color = series_color(i);
    const std::string name = escape_markup(e.label);
    auto value = [&](double v) { return reversed ? 1 - v : v; };
    std::vector<double> ys;
    for (double s : e.s) ys.push_back(value(s));
    fig.add_trace({{"type", "scatter"},
                   {"mode", "lines"},
                   {"x", e.time},
                   {"y", ys},
                   {"name", "Survival: " + name},
                   {"line", {{"width", 2}, {"color", color}, {"shape", "hv"}}}});
    FigureJson bx, by;
    // The band gets the unreversed estimate and the flag, because it applies 1 - v itself; passing
    // flipped limits would undo the reversal.
    band_polygon(e, reversed, bx, by);
    // Lines only: plotly's default mode would put a marker on every vertex of a short band.
    fig.add_trace({{"type", "scatter"},
                   {"mode", "lines"},
                   {"x", bx},
                   {"y", by},
                   {"fill", "toself"},
                   {"fillcolor", band_color(color)},
                   {"line", {{"width", 0}}},
                   {"name", "95% CI: " + name}});
    std::vector<double> cy;
    // A mark sits at the curve's height at its censoring time. S is looked up first and reversed
    // afterwards, so a time before the first estimate gives 1, or 0 on the reversed plot.
    for (double t : e.censor_time) cy.push_back(value(step_at(e, t)));
    fig.add_trace({{"type", "scatter"},
                   {"mode", "markers"},
                   {"x", e.censor_time},
                   {"y", cy},
                   {"marker", {{"symbol", "cross"}, {"size", 8}, {"color", color}}},
                   {"name", "Censored: " + name}});
  }
  fig.update_layout(
      {{"template", "plotly_white"},
       {"title", {{"text", reversed ? "Reversed Kaplan-Meier Survival Curve" : "Kaplan-Meier Survival Curve"}}},
       {"xaxis", {{"title", {{"text", "Time"}}}}},
       {"yaxis", {{"title", {{"text", reversed ? "Reversed Survival Probability" : "Survival Probability"}}}}}});
  apply_inline_style(fig, width, height);
  return {fig.release(), reversed ? PlotTypes::KAPLAN_MEIER_REVERSE : PlotTypes::KAPLAN_MEIER};
}

// A dashed grey line across the plot at y, with its label inside the bottom right corner (as a
// line's annotation is placed at "bottom right").
void labelled_hline(Figure& fig, double y, const std::string& label) {
  fig.add_hline(y, {{"line", {{"color", "gray"}, {"width", 1.5}, {"dash", "dash"}}}});
  // The x position is a fraction of the plot width, so the label stays at the right edge whatever
  // the data range, while y is in data units and follows the line. Anchoring the text at its top
  // places it just under the line.
  fig.add_annotation({{"text", label},
                      {"showarrow", false},
                      {"x", 1},
                      {"xref", "x domain"},
                      {"xanchor", "right"},
                      {"y", y},
                      {"yref", "y"},
                      {"yanchor", "top"}});
}

// Inputs of the plots that need individual observations. truth and score are parallel by row; the
// names keep these defaults when the document has none.
struct RawScores {
  std::vector<double> truth, score;
  std::string score_name = "Score", label_name = "Label";
};

// The parameter what names the plot at the start of the error message, so the user learns which
// figure needs the analysis to be run again.
RawScores raw_scores(const nlohmann::json& roc, const char* what) {
  // Presence is tested before the subscripts because operator[] on a const json object must not be
  // given a missing key.
  if (!roc.is_object() || !roc.contains("y_true") || !roc.contains("y_score") || roc["y_true"].is_null() ||
      roc["y_score"].is_null())
    throw std::invalid_argument(std::string(what) +
                                " requires raw scores (y_true, y_score). Please re-run the ROC analysis to generate "
                                "this plot.");
  RawScores r;
  r.truth = numbers(roc["y_true"]);
  r.score = numbers(roc["y_score"]);
  if (r.truth.size() != r.score.size()) throw std::invalid_argument("y_true and y_score differ in length");
  // A missing or non-string name is not an error here, unlike in roc_curve_plot, where both names
  // are required.
  if (roc.contains("score_name") && roc["score_name"].is_string()) r.score_name = roc["score_name"];
  if (roc.contains("label_name") && roc["label_name"].is_string()) r.label_name = roc["label_name"];
  return r;
}

}  // namespace

FigurePair kaplan_meier_plot(const nlohmann::json& estimates, int width, int height) {
  return curves(estimates, false, width, height);
}

FigurePair kaplan_meier_reverse_plot(const nlohmann::json& estimates, int width, int height) {
  return curves(estimates, true, width, height);
}

// Draws H(t) = -log S(t) as steps. With S = 1, 0.5, 0 at times 0, 3, 7 the heights are 0, 0.693,
// 0.693: the last one repeats the value before it.
FigurePair km_cumulative_hazard(const nlohmann::json& estimates, int width, int height) {
  const auto est = estimates_of(estimates);
  Figure fig;
  for (std::size_t i = 0; i < est.size(); ++i) {
    const Estimate& e = est[i];
    // -log S is infinite once S reaches 0: the curve keeps its last finite value up to the time
    // where S reaches 0 and ends there, as any stand-in value would tower over the other curves.
    std::vector<double> t, h;
    for (std::size_t k = 0; k < e.s.size(); ++k) {
      // Written as a negation so that a NaN also ends the curve. If the very first S is unusable,
      // there is no earlier height to extend and the trace stays empty.
      if (!(e.s[k] > 0)) {
        if (!h.empty()) {
          t.push_back(e.time[k]);
          h.push_back(h.back());
        }
        break;
      }
      t.push_back(e.time[k]);
      h.push_back(-std::log(e.s[k]));
    }
    const std::string name = escape_markup(e.label);
    fig.add_trace({{"type", "scatter"},
                   {"mode", "lines"},
                   {"x", t},
                   {"y", h},
                   {"name", name},
                   {"line", {{"color", series_color(i)}, {"width", 2}, {"shape", "hv"}}},
                   {"hovertemplate", "<b>" + name + "</b><br>Time: %{x:.4g}<br>H(t): %{y:.4f}<extra></extra>"}});
  }
  fig.update_layout(make_layout("Cumulative Hazard H(t) = \u2212log S(t)", "Time", "Cumulative Hazard H(t)", width,
                                height, false, true, {{"legend", {{"title", {{"text", "Group"}}}}}}));
  return {fig.release(), PlotTypes::KM_CUM_HAZARD};
}

// Plots log(-log S) against log(t). Under proportional hazards the cumulative hazards of two
// groups differ by a constant factor, which the logarithm turns into a constant vertical distance.
// S = 0.5 at t = 3 gives the point (1.099, -0.367).
FigurePair km_log_log(const nlohmann::json& estimates, int width, int height) {
  const auto est = estimates_of(estimates);
  Figure fig;
  for (std::size_t i = 0; i < est.size(); ++i) {
    const Estimate& e = est[i];
    // Points before the first event (S = 1) would sit at log(0); they are left out.
    std::vector<double> x, y;
    for (std::size_t k = 0; k < e.time.size(); ++k)
      if (e.s[k] > 0 && e.s[k] < 1 && e.time[k] > 0) {
        x.push_back(std::log(e.time[k]));
        y.push_back(std::log(-std::log(std::max(e.s[k], 1e-10))));
      }
    // A single point makes no line, so the group is dropped. The colour still comes from the
    // group's position in the list, so the remaining groups keep the colours they have in the
    // other survival plots.
    if (x.size() < 2) continue;
    const std::string name = escape_markup(e.label);
    fig.add_trace(
        {{"type", "scatter"},
         {"mode", "lines+markers"},
         {"x", x},
         {"y", y},
         {"name", name},
         {"line", {{"color", series_color(i)}, {"width", 2}}},
         {"marker", {{"size", 4}}},
         {"hovertemplate", "<b>" + name + "</b><br>log(t): %{x:.3f}<br>log(\u2212log S): %{y:.3f}<extra></extra>"}});
  }
  fig.update_layout(make_layout(
      "Log-Log Plot: log(\u2212log S(t)) vs log(t)<br>(parallel lines \u2192 proportional hazards)", "log(Time)",
      "log(\u2212log S(t))", width, height, false, true, {{"legend", {{"title", {{"text", "Group"}}}}}}));
  return {fig.release(), PlotTypes::KM_LOG_LOG};
}

// Draws the stored curve, AUC, interval and cut-off as they are; nothing is recomputed. All the
// listed keys are required, and a missing one throws std::out_of_range naming it.
FigurePair roc_curve_plot(const nlohmann::json& roc, int width, int height) {
  const std::string where = "the ROC data";
  const auto fpr = numbers(member(roc, "fpr", where));
  const auto tpr = numbers(member(roc, "tpr", where));
  const double auc = number(member(roc, "auc", where));
  const auto ci = numbers(member(roc, "auc_ci", where));
  const auto idx = member(roc, "optimal_idx", where).get<std::size_t>();
  const double j = number(member(roc, "youden_j", where));
  const std::string score_name = escape_markup(member(roc, "score_name", where).get<std::string>());
  const std::string label_name = escape_markup(member(roc, "label_name", where).get<std::string>());
  // Must come before the figure is built: idx subscripts both rate lists for the cut-off marker,
  // and the title reads two interval limits.
  if (idx >= fpr.size() || idx >= tpr.size() || ci.size() != 2) throw std::out_of_range("the ROC data is inconsistent");
  Figure fig;
  fig.add_trace({{"type", "scatter"},
                 {"mode", "lines"},
                 {"x", fpr},
                 {"y", tpr},
                 {"name", "ROC curve (AUC = " + format_number(auc, ".3f") + ")"},
                 {"line", {{"color", "rgba(255, 0, 0, 1)"}, {"width", 2}}}});
  fig.add_trace({{"type", "scatter"},
                 {"mode", "lines"},
                 {"x", {0, 1}},
                 {"y", {0, 1}},
                 {"name", "Reference (AUC = 0.500)"},
                 {"line", {{"color", "gray"}, {"width", 1.5}, {"dash", "dash"}}}});
  fig.add_trace({{"type", "scatter"},
                 {"mode", "markers"},
                 {"x", {fpr[idx]}},
                 {"y", {tpr[idx]}},
                 {"name", "Optimal cut-off (J = " + format_number(j, ".3f") + ")"},
                 {"marker",
                  {{"color", "rgba(255, 0, 0, 1)"},
                   {"size", 10},
                   {"symbol", "diamond"},
                   {"line", {{"color", "black"}, {"width", 1}}}}}});
  fig.update_layout(
      {{"title",
        {{"text", "ROC Curve of " + score_name + " predicting " + label_name + "  [AUC = " + format_number(auc, ".3f") +
                      ", 95% CI: " + format_number(ci[0], ".3f") + "\u2013" + format_number(ci[1], ".3f") + "]"}}},
       {"xaxis", {{"title", {{"text", "1 \u2013 Specificity (False Positive Rate)"}}}}},
       {"yaxis", {{"title", {{"text", "Sensitivity (True Positive Rate)"}}}}}});
  apply_inline_style(fig, width, height);
  // Applied after the house style so that these ranges have the last word. The margin of 0.02
  // keeps lines and the marker at 0 or 1 clear of the frame.
  fig.update_layout({{"xaxis", {{"range", {-0.02, 1.02}}}}, {"yaxis", {{"range", {-0.02, 1.02}}}}});
  return {fig.release(), PlotTypes::ROC_CURVE};
}

// Rebuilds the ROC points from the raw scores and converts them to precision and recall, then adds
// the prevalence as the level a classifier without skill would reach.
FigurePair roc_precision_recall(const nlohmann::json& roc, int width, int height) {
  const RawScores r = raw_scores(roc, "Precision-Recall curve");
  const stats::RocCurve c = stats::roc_curve(r.truth, r.score);
  const double pos = static_cast<double>(c.positives), neg = static_cast<double>(c.negatives);
  std::vector<double> recall, precision;
  // Skips the curve's first point and takes one precision-recall pair from each later one.
  for (std::size_t i = 1; i < c.tpr.size(); ++i) {
    // Rates are turned back into counts. With 10 positives, 40 negatives, a true positive rate of
    // 0.8 and a false positive rate of 0.1, tp = 8 and fp = 4, so precision is 8 / 12 = 0.667.
    // Without negatives fp is set to 0 and the stored rate is not used.
    const double tp = c.tpr[i] * pos, fp = neg > 0 ? c.fpr[i] * neg : 0.0;
    recall.push_back(c.tpr[i]);
    // When nothing is predicted positive the ratio would be 0 / 0; precision is taken as 1 there.
    precision.push_back(tp + fp > 0 ? tp / (tp + fp) : 1.0);
  }
  const double ap = stats::average_precision(c);
  // The share of positives among all rows: 10 of 50 gives 0.2.
  const double baseline = r.truth.empty() ? NAN : pos / static_cast<double>(r.truth.size());
  Figure fig;
  fig.add_trace({{"type", "scatter"},
                 {"mode", "lines"},
                 {"x", recall},
                 {"y", precision},
                 {"name", "PR curve (AP = " + format_number(ap, ".3f") + ")"},
                 {"line", {{"color", "rgba(255,0,0,1)"}, {"width", 2}}}});
  labelled_hline(fig, baseline, "No skill (prevalence = " + format_number(baseline, ".3f") + ")");
  FigureJson layout = make_layout("Precision-Recall Curve \u2014 " + escape_markup(r.score_name) + " predicting " +
                                      escape_markup(r.label_name) + "  [AP = " + format_number(ap, ".3f") + "]",
                                  "Recall (Sensitivity)", "Precision (PPV)", width, height);
  layout["xaxis"]["range"] = {-0.02, 1.02};
  layout["yaxis"]["range"] = {-0.02, 1.05};
  fig.update_layout(layout);
  return {fig.release(), PlotTypes::ROC_PR_CURVE};
}

// Ranks the rows by descending score and, for each top share, compares the positives captured with
// what a random choice of that size would capture.
FigurePair roc_lift_chart(const nlohmann::json& roc, int width, int height) {
  const RawScores r = raw_scores(roc, "Lift chart");
  const std::size_t n = r.score.size();
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Tied scores keep their row order.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return r.score[a] > r.score[b]; });
  double positives = 0;
  for (double t : r.truth) positives += t > 0.5 ? 1 : 0;
  // Also covers empty input, since no rows means no positives. Past this point both divisors in
  // the loop, n and positives, are above 0.
  if (positives == 0) throw std::invalid_argument("No positive class observations for lift chart.");
  std::vector<double> share, lift;
  double c = 0;
  // k is the number of top-ranked rows screened, and c the positives among them. It starts at 1
  // because a share of 0 would divide by zero.
  for (std::size_t k = 1; k <= n; ++k) {
    c += r.truth[order[k - 1]] > 0.5 ? 1 : 0;
    const double s = static_cast<double>(k) / static_cast<double>(n) * 100;
    share.push_back(s);
    // With 10 rows, 4 positives and 2 of them in the top 2, the captured share is 0.5 at 20 %
    // screened, so the lift is 2.5. At k = n both shares are 1 and the curve ends at the reference
    // line.
    lift.push_back((c / positives) / (s / 100));
  }
  Figure fig;
  fig.add_trace({{"type", "scatter"},
                 {"mode", "lines"},
                 {"x", share},
                 {"y", lift},
                 {"name", "Model lift"},
                 {"line", {{"color", "rgba(255,0,0,1)"}, {"width", 2}}},
                 {"hovertemplate", "Top %{x:.1f}% screened<br>Lift: %{y:.2f}\u00d7<extra></extra>"}});
  labelled_hline(fig, 1.0, "No lift (random)");
  FigureJson layout =
      make_layout("Lift Chart \u2014 " + escape_markup(r.score_name) + " predicting " + escape_markup(r.label_name),
                  "% of Sample Screened", "Lift", width, height);
  layout["xaxis"]["range"] = {0, 101};
  layout["yaxis"]["rangemode"] = "tozero";
  fig.update_layout(layout);
  return {fig.release(), PlotTypes::ROC_LIFT};
}

}  // namespace tvx::PLotDesigner
