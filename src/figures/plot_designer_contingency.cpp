/*
 * Turns a table of counts, with the first variable's categories as rows and the second's as
 * columns, into bar, heatmap and mosaic figures. The three bar figures share one routine called
 * with different switches; the heatmap and the mosaic build their own traces and shapes. Each path
 * first checks that the labels match the counts, because the loops that follow index without
 * bounds checks. Names and labels are escaped for markup before they enter the figure. A column's
 * colour comes from its index, so it is the same in the bars and in the mosaic.
 */
#include "figures/plot_designer_contingency.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <fmt/format.h>

#include "figures/color_scales.h"
#include "figures/house_style.h"
#include "figures/plot_types.h"

namespace tvx::PLotDesigner {

namespace detail {

// Goes through decimal text: the value is formatted with `digits` decimals and parsed back, so its
// exact binary value decides the rounding. 2.675 is stored slightly below that number, so with 2
// digits it becomes 2.67. NaN and infinities come back unchanged.
double round_to(double x, int digits) {
  if (!std::isfinite(x)) return x;
  return std::stod(fmt::format("{:.{}f}", x, digits));
}

// Splits at white space, so runs of blanks and line breaks become one space; a text without words
// gives no lines. `width` must be at least 1, since the cutting loop ends only by taking
// characters off the word.
std::vector<std::string> wrap_words(std::string_view text, std::size_t width) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    std::size_t j = i;
    while (j < text.size() && !std::isspace(static_cast<unsigned char>(text[j]))) ++j;
    if (j > i) words.emplace_back(text.substr(i, j - i));
    i = j;
  }
  std::vector<std::string> lines;
  std::string line;
  for (std::string word : words) {
    while (word.size() > width) {  // a word longer than a line is cut into full lines
      // A long word starts on the line already begun. With width 25 and the line "ab", room is 25
      // - 2 - 1 = 22, so 22 characters of the word join that line and the rest goes round again.
      if (!line.empty()) {
        // The sizes are unsigned, so the comparison must come first: a full line of 25 in a width
        // of 25 would otherwise give a huge room instead of 0.
        const std::size_t room = line.size() + 1 < width ? width - line.size() - 1 : 0;
        if (room == 0) {
          lines.push_back(line);
          line.clear();
          continue;
        }
        lines.push_back(line + " " + word.substr(0, room));
        line.clear();
        word.erase(0, room);
        continue;
      }
      lines.push_back(word.substr(0, width));
      word.erase(0, width);
    }
    if (word.empty()) continue;
    if (line.empty()) line = word;
    else if (line.size() + 1 + word.size() <= width) line += " " + word;
    else {
      lines.push_back(line);
      line = word;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

std::string categories_legend_title(std::string_view name) {
  std::string joined;
  // Wrapping comes before escaping: an escaped character can be longer than the one it stands for,
  // and would use up the width or be cut in two.
  for (const std::string& l : wrap_words(name, 25)) {
    if (!joined.empty()) joined += "\n";
    joined += l;
  }
  return "Categories of \n" + escape_markup(joined);
}

// The traces on this axis must use the same escaped strings as their x values, since Plotly
// matches categories by text.
FigureJson category_axis(const std::vector<std::string>& labels) {
  return {{"type", "category"},
          {"categoryorder", "array"},
          {"categoryarray", labels},
          {"tickvals", labels},
          {"ticktext", labels}};
}

FigureJson number_or_null(double v) { return std::isfinite(v) ? FigureJson(v) : FigureJson(nullptr); }

// A category axis without grid and with a black line of width 2, restated whole.
FigureJson plain_category_axis(std::string_view title, const std::vector<std::string>& labels, bool reversed) {
  const int large = figure_text_sizes().large;
  FigureJson axis = {{"title", {{"text", title}, {"font", {{"family", "Arial"}, {"size", large}}}}},
                     {"type", "category"},
                     {"categoryorder", "array"},
                     {"categoryarray", labels},
                     {"showgrid", false},
                     {"showline", true},
                     {"linecolor", "black"},
                     {"linewidth", 2},
                     {"color", "black"}};
  // Plotly puts the first category of a y axis at the bottom, so the heatmap reverses it to read
  // from the top like the table.
  if (reversed) axis["autorange"] = "reversed";
  return axis;
}

}  // namespace detail

namespace {

using detail::number_or_null;
using detail::plain_category_axis;
using detail::round_to;

std::vector<std::string> escaped(const std::vector<std::string>& texts) {
  std::vector<std::string> out;
  out.reserve(texts.size());
  for (const auto& t : texts) out.push_back(escape_markup(t));
  return out;
}

// Must run before counts[r][c] is read, or a short row would be read past its end. A table without
// rows passes.
void check_shape(const ContingencyTable& t) {
  if (t.counts.size() != t.row_labels.size())
    throw std::invalid_argument("contingency table: the row labels do not match the rows");
  for (const auto& row : t.counts)
    if (row.size() != t.column_labels.size())
      throw std::invalid_argument("contingency table: the column labels do not match the columns");
}

enum class BarValues { Percent, Count };

// The three count-bar figures differ in values, trace order, bar mode and texts only.
FigurePair count_bars(std::string_view v1_name, std::string_view v2_name, const ContingencyTable& t, int width,
                      int height, BarValues values, bool reverse, const char* barmode, const char* title,
                      const char* ytitle, const char* kind) {
  check_shape(t);
  const std::vector<std::string> xs = escaped(t.row_labels);
  const std::size_t ncols = t.column_labels.size();
  // One trace per column, with one bar per row. They are all built in column order first and added
  // afterwards, so reversing changes the order of adding but not the colours.
  std::vector<FigureJson> traces(ncols);
  for (std::size_t c = 0; c < ncols; ++c) {
    FigureJson y = FigureJson::array(), text = FigureJson::array();
    for (std::size_t r = 0; r < t.counts.size(); ++r) {
      const double count = t.counts[r][c];
      if (values == BarValues::Percent) {
        const double total = t.row_total(r);
        // A row without observations has no percentages: leave its bars out instead of drawing
        // 0/0 as a zero-height bar labelled "nan".
        if (total == 0.0 || !std::isfinite(total)) {
          // Both arrays get an entry so that they stay as long as xs; leaving one out would shift
          // the later bars to the wrong row.
          y.push_back(nullptr);
          text.push_back("");
          continue;
        }
        const double pct = count / total * 100.0;
        // The height keeps full precision and only the text is rounded: 1 of 3 is drawn at
        // 33.333... and labelled 33.33, so a row's bars still stack to 100.
        y.push_back(number_or_null(pct));
        text.push_back(number_or_null(round_to(pct, 2)));
      } else {
        y.push_back(number_or_null(count));
        text.push_back(number_or_null(count));
      }
    }
    traces[c] = {
        {"type", "bar"},          {"name", escape_markup(t.column_labels[c])}, {"x", xs}, {"y", y}, {"text", text},
        {"textposition", "auto"}, {"marker", {{"color", series_color(c)}}}};
  }
  Figure fig;
  // Bars stack in the order their traces are added, so going from the last column to the first
  // puts the first column on top. The test c-- > 0 compares before lowering c, which lets the
  // unsigned index reach 0 and stop.
  if (reverse)
    for (std::size_t c = ncols; c-- > 0;) fig.add_trace(traces[c]);
  else
    for (auto& tr : traces) fig.add_trace(tr);
  FigureJson xaxis = detail::category_axis(xs);
  xaxis["title"] = {{"text", "Categories of " + escape_markup(v1_name)}};
  fig.update_layout({{"barmode", barmode},
                     {"title", {{"text", title}}},
                     {"xaxis", xaxis},
                     {"yaxis", {{"title", {{"text", ytitle}}}}},
                     {"legend", {{"title", {{"text", detail::categories_legend_title(v2_name)}}}}}});
  apply_inline_style(fig, width, height);
  return {fig.release(), kind};
}

}  // namespace

FigurePair stack_bar_plot_percent(std::string_view v1_name, std::string_view v2_name,
                                  const ContingencyTable& contingency_table, int width, int height) {
  return count_bars(v1_name, v2_name, contingency_table, width, height, BarValues::Percent, false, "stack",
                    "Stacked Bar Plot", "Percent", PlotTypes::STACK_BAR_PERCENT);
}

FigurePair stack_bar_plot_absolute(std::string_view v1_name, std::string_view v2_name,
                                   const ContingencyTable& contingency_table, int width, int height) {
  return count_bars(v1_name, v2_name, contingency_table, width, height, BarValues::Count, true, "stack",
                    "Stacked Bar Plot", "Count", PlotTypes::STACK_BAR_ABSOLUTE);
}

FigurePair group_bar_plot_absolute(std::string_view v1_name, std::string_view v2_name,
                                   const ContingencyTable& contingency_table, int width, int height) {
  return count_bars(v1_name, v2_name, contingency_table, width, height, BarValues::Count, true, "group",
                    "Group Bar Plot", "Count", PlotTypes::GROUP_BAR_ABSOLUTE);
}

FigurePair contingency_heatmap(std::string_view v1_name, std::string_view v2_name, const ContingencyTable& t, int width,
                               int height) {
  check_shape(t);
  const std::vector<std::string> xs = escaped(t.column_labels), ys = escaped(t.row_labels);
  FigureJson z = FigureJson::array(), text = FigureJson::array();
  for (std::size_t r = 0; r < t.counts.size(); ++r) {
    double total = t.row_total(r);
    // A row of zeros would divide 0 by 0; with 1 as divisor its cells read 0 and (0.0%).
    if (total == 0.0) total = 1.0;
    FigureJson zr = FigureJson::array(), tr = FigureJson::array();
    for (double count : t.counts[r]) {
      zr.push_back(number_or_null(count));
      tr.push_back(fmt::format("{:.0f}<br>({:.1f}%)", count, count / total * 100.0));
    }
    z.push_back(zr);
    text.push_back(tr);
  }
  const std::string n1 = escape_markup(v1_name), n2 = escape_markup(v2_name);
  Figure fig;
  // Doubled braces leave fmt as single ones, so %{y}, %{x} and %{z} reach Plotly, which fills them
  // in on hover.
  fig.add_trace({{"type", "heatmap"},
                 {"z", z},
                 {"x", xs},
                 {"y", ys},
                 {"text", text},
                 {"texttemplate", "%{text}"},
                 {"colorscale", color_scale("Blues")},
                 {"hovertemplate",
                  fmt::format("<b>{}</b>: %{{y}}<br><b>{}</b>: %{{x}}<br>Count: %{{z}}<extra></extra>", n1, n2)}});
  fig.update_layout(
      make_layout(fmt::format("Contingency Heatmap: {} × {}", n1, n2), n2, n1, width, height, false, true,
                  {{"xaxis", plain_category_axis(n2, xs, false)}, {"yaxis", plain_category_axis(n1, ys, true)}}));
  return {fig.release(), PlotTypes::CHISQ_HEATMAP};
}

FigurePair mosaic_plot(std::string_view v1_name, std::string_view v2_name, const ContingencyTable& t, int width,
                       int height) {
  check_shape(t);
  const double grand = t.grand_total();
  // Written as a negation so that a NaN total is refused too; the widths below divide by this
  // total.
  if (!(grand > 0.0)) throw std::invalid_argument("Contingency table is empty.");
  const FigureTextSizes ts = figure_text_sizes();
  Figure fig;
  // x and y are the running left and lower edges on the unit square. With rows of 30 and 10 out of
  // 40 the widths are 0.75 and 0.25, and a count of 15 in the first row takes 15 / 30 = 0.5 of the
  // height.
  double x = 0.0;
  for (std::size_t r = 0; r < t.counts.size(); ++r) {
    const double row_total = t.row_total(r);
    const double w = row_total / grand;
    // An empty row already has width 0; the divisor 1 makes its heights 0 instead of NaN.
    const double height_base = row_total == 0.0 ? 1.0 : row_total;
    double y = 0.0;
    for (std::size_t c = 0; c < t.column_labels.size(); ++c) {
      const double count = t.counts[r][c];
      const double h = count / height_base;
      // The 0.01 inset on each side leaves nothing of a cell 0.02 or less across (an empty cell, an
      // empty row): drawn as given, its rectangle would be turned inside out and show as a stray
      // square, so it is left out.
      if (h > 0.02 && w > 0.02) {
        fig.add_shape({{"type", "rect"},
                       {"xref", "x"},
                       {"yref", "y"},
                       {"x0", x + 0.01},
                       {"y0", y + 0.01},
                       {"x1", x + w - 0.01},
                       {"y1", y + h - 0.01},
                       {"fillcolor", series_color(c)},
                       {"line", {{"color", "white"}, {"width", 1}}}});
        // A rectangle can be drawn and still be too small for text: after the inset a side of 0.04
        // leaves 0.02, so the label needs more than that both ways.
        if (h > 0.04 && w > 0.04)
          fig.add_annotation(
              {{"x", x + w / 2},
               {"y", y + h / 2},
               {"xref", "x"},
               {"yref", "y"},
               {"text", fmt::format("{}<br>{:.0f}", escape_markup(t.column_labels[c]), count)},
               {"showarrow", false},
               {"font", {{"family", "Arial"}, {"size", std::max(9, ts.small - 2)}, {"color", "white"}}}});
      }
      // Advances for cells left out too, so the cells above them keep their true place.
      y += h;
    }
    fig.add_annotation({{"x", x + w / 2},
                        {"y", -0.06},
                        {"xref", "x"},
                        {"yref", "paper"},
                        {"text", "<b>" + escape_markup(t.row_labels[r]) + "</b>"},
                        {"showarrow", false},
                        {"font", {{"family", "Arial"}, {"size", ts.small}, {"color", "black"}}}});
    x += w;
  }
  // Shapes as drawn here bring no legend entries, so each column gets a scatter trace whose single
  // point is null: nothing is plotted, but the legend shows the name and colour. The colour index
  // must match that of the rectangles.
  for (std::size_t c = 0; c < t.column_labels.size(); ++c)
    fig.add_trace({{"type", "scatter"},
                   {"x", FigureJson::array({nullptr})},
                   {"y", FigureJson::array({nullptr})},
                   {"mode", "markers"},
                   {"marker", {{"size", 12}, {"color", series_color(c)}}},
                   {"name", escape_markup(t.column_labels[c])}});
  const std::string n1 = escape_markup(v1_name), n2 = escape_markup(v2_name);
  // The axis ranges are fixed because the traces hold no real points from which Plotly could work
  // them out.
  fig.update_layout({{"title",
                      {{"text", fmt::format("Mosaic Plot: {} × {}", n1, n2)},
                       {"font", {{"family", "Arial"}, {"size", ts.large}, {"color", "black"}}}}},
                     {"xaxis", {{"range", {0, 1}}, {"visible", false}}},
                     {"yaxis", {{"range", {-0.1, 1.02}}, {"visible", false}}},
                     {"plot_bgcolor", "white"},
                     {"paper_bgcolor", "white"},
                     {"font", {{"family", "Arial"}, {"size", ts.small}}},
                     {"legend", {{"title", {{"text", n2}}}}},
                     {"margin", {{"l", 40}, {"r", 80}, {"t", 100}, {"b", 60}}},
                     {"width", width},
                     {"height", height}});
  return {fig.release(), PlotTypes::CHISQ_MOSAIC};
}

}  // namespace tvx::PLotDesigner
