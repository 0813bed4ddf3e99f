/*
 * Works out what a variable pane shows as plain values: texts, sizes, table rows, button lists,
 * figures and pixels. On the grouped path, grouped_figure picks a figure by the variable's type;
 * overlapping_rows pairs values with groups by row label, then as_numbers prepares them for box
 * plots or count_table counts them for bars. On the picture path, render_fitted draws a figure,
 * asks fit_size for the size that fits and has lanczos_resize resample when the two differ. Rows
 * and categories are compared by value_to_text, so values with the same text count as one.
 */
#include "workspace/variable_pane_model.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <numbers>
#include <set>
#include <stdexcept>

#include "core/i18n.h"
#include "core/log.h"
#include "core/number_format.h"
#include "core/utf8.h"
#include "figures/house_style.h"
#include "figures/plot_designer_contingency.h"
#include "figures/plot_designer_groups.h"
#include "figures/plot_designer_time.h"
#include "figures/plot_types.h"
#include "render/render.h"

namespace tvx::gui::pane {

namespace {

// Booleans count as numbers here; number_of reads them as 1 and 0, so they sort among the numbers.
bool is_number(const Value& v) {
  return std::holds_alternative<std::int64_t>(v) || std::holds_alternative<double>(v) ||
         std::holds_alternative<bool>(v);
}

double number_of(const Value& v) {
  if (const auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
  if (const auto* d = std::get_if<double>(&v)) return *d;
  if (const auto* b = std::get_if<bool>(&v)) return *b ? 1.0 : 0.0;
  return 0.0;
}

// Numbers by value before texts, texts alphabetically: the order a count table lists categories.
bool category_less(const Value& a, const Value& b) {
  const bool na = is_number(a), nb = is_number(b);
  // Comparing by value puts 2 before 10, where a text comparison would give "10" first.
  if (na && nb) return number_of(a) < number_of(b);
  // Exactly one side is a number at this point, and returning `na` puts that side first.
  if (na != nb) return na;
  return value_to_text(a) < value_to_text(b);
}

// Duplicates are dropped by text, but the first Value of each text is kept because category_less
// needs its type to sort. The stable sort leaves values that compare equal in order of first
// appearance.
std::vector<std::string> sorted_texts(const Column& c) {
  std::vector<Value> distinct;
  std::set<std::string> seen;
  for (std::size_t i = 0; i < c.size(); ++i) {
    if (c.is_na(i)) continue;
    Value v = c.value(i);
    if (seen.insert(value_to_text(v)).second) distinct.push_back(std::move(v));
  }
  std::stable_sort(distinct.begin(), distinct.end(), category_less);
  std::vector<std::string> out;
  out.reserve(distinct.size());
  for (const auto& v : distinct) out.push_back(value_to_text(v));
  return out;
}

}  // namespace

// For 2400 px at 40 px per cm the width is 60 cm and the limit 60; 1200 px gives 30 cm, so 50
// applies. A scale of zero or less also yields 50 and avoids the division.
int title_limit(int frame_width_px, double px_per_cm) {
  const int cm = px_per_cm > 0 ? static_cast<int>(std::floor(frame_width_px / px_per_cm)) : 0;
  return std::max(50, cm);
}

std::string truncate_text(std::string_view text, int limit) {
  // Keeps limit - 3 from going negative, which the cast to size_t below would turn into a huge
  // count.
  if (limit < 3) limit = 3;
  if (utf8::length(text) <= static_cast<std::size_t>(limit)) return std::string(text);
  // prefix_bytes turns a count of characters into a byte offset, so a multi-byte character is not
  // split. With a limit of 10, a text of 12 characters keeps 7 and gains three dots.
  return std::string(text.substr(0, utf8::prefix_bytes(text, static_cast<std::size_t>(limit - 3)))) + "...";
}

std::string pane_title(std::string_view name, const std::optional<std::string>& group_name) {
  if (!group_name) return std::string(name);
  return std::string(name) + "  [by: " + *group_name + "]";
}

// The minimum is taken as size_t before narrowing, so a huge n cannot overflow the int.
int visible_rows(std::size_t n) { return static_cast<int>(std::min<std::size_t>(n, MAX_TABLE_ROWS)); }

int column_width(int heading_px, const std::vector<int>& cell_px) {
  int w = heading_px;
  for (int c : cell_px) w = std::max(w, c);
  return w + 20;
}

// A heading of 60 px over cells of 40 and 85 px gives 105; with a floor of 120 both members become
// 120.
ColumnSize column_size(int heading_px, const std::vector<int>& cell_px, int floor_px) {
  const int w = std::max(column_width(heading_px, cell_px), floor_px);
  return {w, w};
}

std::pair<int, int> pane_column_weights(int table_px, int pane_px) {
  // Compares table_px / pane_px with 7/20 in whole numbers, without rounding. A pane of 1 px or
  // less has no usable width yet and takes the default ratio.
  if (pane_px <= 1 || table_px * 20 <= pane_px * 7) return {7, 13};
  // From here the weights are pixel counts instead of a ratio, which works because only their
  // proportion matters. In a 1000 px pane, a 500 px table gives {500, 500} and an 800 px table is
  // held at {600, 400}.
  const int left = std::min(table_px, pane_px * 3 / 5);
  return {left, pane_px - left};
}

std::string label_value_text(const Statvar::LabelValue& v) {
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  if (const auto* d = std::get_if<double>(&v)) return python_repr(*d);
  // The last branch relies on int64 being the one alternative left; with a further alternative in
  // the variant, std::get would throw.
  return std::to_string(std::get<std::int64_t>(v));
}

StatsTable plain_stats_table(const Statvar::StatLabels& labels) {
  StatsTable t;
  t.columns = {"Stat", "Value"};
  t.headings = {tr("lbl_statistic_col"), tr("lbl_value_col")};
  for (const auto& [label, value] : labels) t.rows.push_back({label, label_value_text(value)});
  return t;
}

// The first pass adds a column per group and gathers the union of labels; the second fills the
// rows. Both walk per_group in the same order, which keeps cells under their headings. Group A
// with n and mean, and B with n and sd, give the rows n, mean, sd, with a dash for sd under A.
StatsTable grouped_stats_table(const std::vector<std::pair<std::string, Statvar::StatLabels>>& per_group) {
  StatsTable t;
  t.columns.push_back("Statistic");
  t.headings.push_back("Statistic");
  std::vector<std::string> labels;
  std::set<std::string> seen;
  for (const auto& [group, stats] : per_group) {
    t.columns.push_back(group);
    t.headings.push_back(group);
    for (const auto& [label, value] : stats)
      if (seen.insert(label).second) labels.push_back(label);
  }
  for (const auto& label : labels) {
    std::vector<std::string> row{label};
    for (const auto& [group, stats] : per_group) {
      // If a group lists a label twice, its first entry is the one shown.
      const auto it = std::find_if(stats.begin(), stats.end(), [&](const auto& p) { return p.first == label; });
      row.push_back(it == stats.end() ? "—" : label_value_text(it->second));
    }
    t.rows.push_back(std::move(row));
  }
  return t;
}

std::vector<Value> sorted_groups(const Column& data) {
  // The map does both the sorting and the removal of duplicates, and emplace keeps the first Value
  // for a text. The order is purely by text, so 10 comes before 2, unlike in sorted_texts.
  std::map<std::string, Value> by_text;
  for (std::size_t i = 0; i < data.size(); ++i)
    if (!data.is_na(i)) by_text.emplace(value_to_text(data.value(i)), data.value(i));
  std::vector<Value> out;
  out.reserve(by_text.size());
  for (auto& [text, v] : by_text) out.push_back(v);
  return out;
}

// The type decides the first buttons and the outlier state the last ones, so a type matched by no
// branch can still offer the outlier buttons.
std::vector<ActionButton> action_buttons(const Statvar& var) {
  using B = ActionButton;
  std::vector<ActionButton> out;
  const std::string cont(Statvar::TYPE_CONTINUOUS), cat(Statvar::TYPE_CATEGORICAL), label(Statvar::TYPE_LABEL);
  if (var.type == Statvar::TYPE_CONTINUOUS) {
    out.push_back({B::CHANGE_TYPE, "btn_change_categorical", cat, std::nullopt});
    out.push_back({B::CHANGE_TYPE, "btn_change_label", label, std::nullopt});
    const DescriptiveValue* normal = var.descriptives().find("normal_distribution");
    // A missing entry or one that is not a boolean counts as not normal, so the button then offers
    // the override to normal.
    const bool is_normal = normal && std::holds_alternative<bool>(*normal) && std::get<bool>(*normal);
    if (is_normal) out.push_back({B::NORMALITY, "btn_override_non_normal", "", false});
    else out.push_back({B::NORMALITY, "btn_override_normal", "", true});
    // The empty override_to means "clear the override", which differs from false, "treat as not
    // normal".
    if (var.normality_override()) out.push_back({B::NORMALITY, "btn_reset_normality", "", std::nullopt});
  } else if (var.type == Statvar::TYPE_CATEGORICAL || var.type == Statvar::TYPE_BINARY) {
    out.push_back({B::CHANGE_TYPE, "btn_change_continuous", cont, std::nullopt});
    out.push_back({B::CHANGE_TYPE, "btn_change_label", label, std::nullopt});
  } else if (var.type == Statvar::TYPE_LABEL) {
    out.push_back({B::CHANGE_TYPE, "btn_change_continuous", cont, std::nullopt});
    out.push_back({B::CHANGE_TYPE, "btn_change_categorical", cat, std::nullopt});
  }
  if (var.has_outliers()) out.push_back({B::REMOVE_OUTLIERS, "btn_remove_outliers", "", std::nullopt});
  if (var.data_original()) out.push_back({B::RESTORE_OUTLIERS, "btn_restore_outliers", "", std::nullopt});
  return out;
}

std::pair<int, int> plots_frame_size(int area_w, int area_h, int pane_w, int pane_h, int recorded_w, int recorded_h) {
  // Both sides must be laid out; if one is still 1 or less, the other is ignored too.
  if (area_w > 1 && area_h > 1) return {area_w, area_h};
  const int w = pane_w == 0 ? recorded_w : pane_w;
  const int h = pane_h == 0 ? recorded_h : pane_h;
  // The floors keep a tiny pane drawable: 200 x 100 gives 200 x 150.
  return {std::max(200, static_cast<int>(0.7 * w)), std::max(150, static_cast<int>(0.95 * h))};
}

bool needs_rerender(int w, int h, int last_w, int last_h) {
  if (w <= 1 || h <= 1) return false;
  // Changes below 5 px on both sides keep the old picture: from 800 x 600, 804 x 596 is ignored
  // while 805 x 600 redraws.
  return !(std::abs(w - last_w) < 5 && std::abs(h - last_h) < 5);
}

std::pair<int, int> fit_size(int aw, int ah, int iw, int ih) {
  if (iw <= 0 || ih <= 0) return {std::max(1, iw), std::max(1, ih)};
  // The tighter side sets the scale, which may also enlarge. An 800 x 200 image in a 400 x 400
  // area has ratios 0.5 and 2, so it becomes 400 x 100. Fractions are cut off, but a side stays at
  // least 1 px.
  const double scale = std::min(static_cast<double>(aw) / iw, static_cast<double>(ah) / ih);
  return {std::max(1, static_cast<int>(iw * scale)), std::max(1, static_cast<int>(ih * scale))};
}

namespace {

double lanczos3(double x) {
  x = std::abs(x);
  // The formula below is 0/0 at zero, where its limit is 1.
  if (x < 1e-12) return 1.0;
  if (x >= 3.0) return 0.0;
  const double px = std::numbers::pi * x;
  return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
}

// One pass along one axis: `n_out` samples from `n_in`, each a weighted sum of the inputs under a
// Lanczos window widened by the scale when shrinking (so it filters instead of skipping).
struct Taps {
  // first[o] is the lowest input index that output o reads, and weights[o][k] belongs to input
  // first[o] + k. The weights of one output sum to 1.
  std::vector<int> first;
  std::vector<std::vector<double>> weights;
};

Taps taps(int n_in, int n_out) {
  Taps t;
  const double scale = static_cast<double>(n_in) / n_out;
  const double support = 3.0 * std::max(1.0, scale);
  // Dividing distances by this widens the kernel when shrinking; when enlarging it stays 1 and the
  // kernel keeps its normal width.
  const double stretch = std::max(1.0, scale);
  t.first.resize(n_out);
  t.weights.resize(n_out);
  for (int o = 0; o < n_out; ++o) {
    // Maps the middle of an output pixel to input coordinates; the two halves account for pixel
    // centres. Going from 100 to 50 samples, output 10 has its centre at 20.5 and support 6, so it
    // reads inputs 15 to 26.
    const double centre = (o + 0.5) * scale - 0.5;
    // The bounds leave out samples exactly at the edge of the support, where the kernel is zero,
    // and clip the window to the input.
    const int lo = std::max(0, static_cast<int>(std::floor(centre - support)) + 1);
    const int hi = std::min(n_in - 1, static_cast<int>(std::ceil(centre + support)) - 1);
    double sum = 0;
    std::vector<double> w;
    for (int i = lo; i <= hi; ++i) {
      const double k = lanczos3((i - centre) / stretch);
      w.push_back(k);
      sum += k;
    }
    t.first[o] = lo;
    if (w.empty() || std::abs(sum) < 1e-12) {  // a window that caught no sample: take the nearest
      t.first[o] = std::clamp(static_cast<int>(std::lround(centre)), 0, n_in - 1);
      w.assign(1, 1.0);
      sum = 1.0;
    }
    // Dividing by the sum keeps a uniform area uniform, also at the borders where part of the
    // window is cut off.
    for (double& k : w) k /= sum;
    t.weights[o] = std::move(w);
  }
  return t;
}

}  // namespace

// Resamples in two passes: first along x into `mid`, which has the new width and the old height,
// then along y into the result. `src.rgba` must hold width * height * 4 bytes, since the rows are
// read without a bounds check.
Image lanczos_resize(const Image& src, int w, int h) {
  if (w <= 0 || h <= 0) throw std::invalid_argument("lanczos_resize: size must be positive");
  if (src.width == w && src.height == h) return src;
  if (src.width <= 0 || src.height <= 0) throw std::invalid_argument("lanczos_resize: empty image");
  // Colours are weighted by alpha so that transparent pixels do not bleed their colour. The alpha
  // channel goes through the same sum as the colours with a colour of 1, so one four-wide loop
  // serves all four; every sum adds its terms in the same order as a pixel-by-pixel loop would.
  const Taps tx = taps(src.width, w), ty = taps(src.height, h);
  std::array<double, 256> alpha{};
  for (int v = 0; v < 256; ++v) alpha[v] = v / 255.0;
  const std::size_t mid_row = static_cast<std::size_t>(w) * 4;
  // Every element is written by the first pass, so the buffer is not cleared first.
  const std::unique_ptr<double[]> mid(new double[mid_row * src.height]);
  std::vector<double> colour(static_cast<std::size_t>(src.width) * 4), weight(src.width);
  for (int y = 0; y < src.height; ++y) {
    const std::uint8_t* row = &src.rgba[static_cast<std::size_t>(y) * src.width * 4];
    for (int x = 0; x < src.width; ++x) {
      for (int c = 0; c < 3; ++c) colour[x * 4 + c] = row[x * 4 + c];
      colour[x * 4 + 3] = 1.0;
      weight[x] = alpha[row[x * 4 + 3]];
    }
    double* out = &mid[static_cast<std::size_t>(y) * mid_row];
    for (int x = 0; x < w; ++x) {
      double acc[4] = {0, 0, 0, 0};
      const std::vector<double>& wx = tx.weights[x];
      const int first = tx.first[x];
      for (std::size_t k = 0; k < wx.size(); ++k) {
        // taps keeps first + k inside the source row, so this index needs no check of its own.
        const double* in = &colour[(first + k) * 4];
        const double a = weight[first + k], wk = wx[k];
        for (int c = 0; c < 4; ++c) acc[c] += wk * in[c] * a;
      }
      for (int c = 0; c < 4; ++c) out[x * 4 + c] = acc[c];
    }
  }
  Image dst;
  dst.width = w;
  dst.height = h;
  dst.rgba.resize(static_cast<std::size_t>(w) * h * 4);
  // The second pass runs along whole rows: each output row is the weighted sum of a few rows of
  // the first pass.
  std::vector<double> acc(mid_row);
  for (int y = 0; y < h; ++y) {
    std::fill(acc.begin(), acc.end(), 0.0);
    const std::vector<double>& wy = ty.weights[y];
    for (std::size_t k = 0; k < wy.size(); ++k) {
      const double* in = &mid[(static_cast<std::size_t>(ty.first[y]) + k) * mid_row];
      const double wk = wy[k];
      for (std::size_t j = 0; j < mid_row; ++j) acc[j] += wk * in[j];
    }
    std::uint8_t* out = &dst.rgba[static_cast<std::size_t>(y) * mid_row];
    for (int x = 0; x < w; ++x) {
      const double* px = &acc[static_cast<std::size_t>(x) * 4];
      // The kernel has negative lobes, so the filtered alpha can leave the range 0 to 1 and is
      // clamped before it is stored.
      const double a = std::clamp(px[3], 0.0, 1.0);
      // The sums carry colour times alpha, so dividing by alpha restores the plain colour: 100 at
      // alpha 0.5 gives 200. The divisor is the unclamped px[3], because the colour sums contain
      // that same factor. Where alpha is zero or below, the colour becomes 0 and nothing is
      // divided.
      for (int c = 0; c < 3; ++c)
        out[x * 4 + c] = static_cast<std::uint8_t>(std::lround(std::clamp(a > 0 ? px[c] / px[3] : 0.0, 0.0, 255.0)));
      out[x * 4 + 3] = static_cast<std::uint8_t>(std::lround(a * 255.0));
    }
  }
  return dst;
}

render::RenderOptions picture_options(int w, int h) {
  // Drawn as the figure's text would read back (numbers that are not finite as gaps), without
  // the text, which for a figure of a million values costs more than drawing it.
  render::RenderOptions options = render::picture_in_area({static_cast<double>(w), static_cast<double>(h)});
  options.text_round_trip = true;
  return options;
}

Image render_fitted(const FigureJson& fig, int w, int h) {
  render::Pixels px = render::render_pixels(fig, picture_options(w, h));
  // The pixel buffer is moved, not copied, so `px.rgba` must not be used after this.
  Image img{px.width, px.height, std::move(px.rgba)};
  const auto [fw, fh] = fit_size(w, h, img.width, img.height);
  // Resampling is skipped when the rendered picture already has the fitted size, which keeps its
  // text and lines as drawn.
  if (fw != img.width || fh != img.height) img = lanczos_resize(img, fw, fh);
  return img;
}

FigureJson notice_figure(const std::string& text, int font_size, const std::string& colour, int w, int h) {
  // Hides both axes, which would otherwise be drawn around the notice even without data.
  FigureJson hidden = {{"visible", false}};
  return FigureJson{
      {"data", FigureJson::array()},
      {"layout",
       {{"annotations", FigureJson::array({{{"text", text},
                                            {"xref", "paper"},
                                            {"yref", "paper"},
                                            {"x", 0.5},
                                            {"y", 0.5},
                                            {"showarrow", false},
                                            {"font", {{"family", "Arial"}, {"size", font_size}, {"color", colour}}},
                                            {"align", "center"}}})},
        {"plot_bgcolor", "white"},
        {"paper_bgcolor", "white"},
        {"xaxis", hidden},
        {"yaxis", hidden},
        {"width", w},
        {"height", h},
        {"margin", {{"l", 20}, {"r", 20}, {"t", 20}, {"b", 20}}}}}};
}

// Indexes the groups by row label, then looks up the rows of the variable. If a label occurs twice
// among the groups, its first row with a value wins; repeated labels in `values` each find that
// row. The two results match by position, and the source row labels are not passed on to them.
Overlap overlapping_rows(const Column& values, const Column& groups) {
  std::map<std::string, std::size_t> group_row;
  for (std::size_t j = 0; j < groups.size(); ++j)
    if (!groups.is_na(j)) group_row.emplace(value_to_text(groups.row_label(j)), j);
  std::vector<Value> vals;
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (values.is_na(i)) continue;
    const auto it = group_row.find(value_to_text(values.row_label(i)));
    if (it == group_row.end()) continue;
    vals.push_back(values.value(i));
    texts.push_back(value_to_text(groups.value(it->second)));
  }
  // Keep the column's own storage where it has one, so numbers stay numbers and dates dates.
  Column v = values.kind() == ValueKind::Mixed ? Column::mixed(vals) : Column::from_values(vals);
  return {std::move(v), Column::texts(std::move(texts))};
}

ContingencyTable count_table(const Column& values, const Column& groups) {
  const Overlap o = overlapping_rows(values, groups);
  ContingencyTable t;
  t.row_labels = sorted_texts(o.values);
  t.column_labels = sorted_texts(o.groups);
  std::map<std::string, std::size_t> ri, ci;
  // These indexes must be built from the same value_to_text forms that the counting loop looks up.
  // For an unknown text, operator[] would insert index 0 and count the pair in the first row or
  // column.
  for (std::size_t i = 0; i < t.row_labels.size(); ++i) ri[t.row_labels[i]] = i;
  for (std::size_t j = 0; j < t.column_labels.size(); ++j) ci[t.column_labels[j]] = j;
  // Starting from zeros gives combinations that do not occur a count too: values a, b, a with
  // groups x, x, y give a = 1, 1 and b = 1, 0.
  t.counts.assign(t.row_labels.size(), std::vector<double>(t.column_labels.size(), 0.0));
  for (std::size_t i = 0; i < o.values.size(); ++i)
    t.counts[ri[value_to_text(o.values.value(i))]][ci[value_to_text(o.groups.value(i))]] += 1;
  return t;
}

Column as_dates(const Column& data) {
  Column dates;
  if (data.kind() == ValueKind::Date || data.kind() == ValueKind::DateTime) {
    dates = data;
  } else if (auto detected = detect_dates(data)) {
    dates = std::move(*detected);
    // The labels have to be set before the filter below shortens the column, while its rows still
    // line up with those of `data`.
    dates.set_row_labels(data.row_labels());
  } else {
    // A column in which no dates are detected gives an empty date column, not an error.
    return Column(ValueKind::DateTime);
  }
  std::vector<std::uint8_t> keep(dates.size());
  for (std::size_t i = 0; i < dates.size(); ++i) keep[i] = !dates.is_na(i);
  return dates.filter(keep);
}

Column as_numbers(const Column& data) {
  if (data.kind() == ValueKind::Int || data.kind() == ValueKind::Float || data.kind() == ValueKind::Bool) return data;
  std::vector<double> v(data.size());
  std::vector<std::uint8_t> missing(data.size(), 0);
  for (std::size_t i = 0; i < data.size(); ++i) {
    const Value x = data.value(i);
    if (is_number(x)) {
      v[i] = number_of(x);
      continue;
    }
    // Values that are neither numbers nor texts become an empty string here and so end up missing.
    const std::string s = std::holds_alternative<std::string>(x) ? std::get<std::string>(x) : "";
    char* end = nullptr;
    const double d = s.empty() ? 0.0 : std::strtod(s.c_str(), &end);
    // The whole text must be consumed: "12.5" is read, "12 cm" becomes missing. strtod skips
    // leading blanks but not trailing ones, so "7 " is missing as well. The empty case is tested
    // first because `end` is still null then.
    if (s.empty() || end != s.c_str() + s.size()) {
      missing[i] = 1;
    } else {
      v[i] = d;
    }
  }
  Column out = Column::floats(std::move(v), std::move(missing));
  out.set_row_labels(data.row_labels());
  out.set_name(data.name());
  return out;
}

std::optional<FigurePair> grouped_figure(const Statvar& var, const Statvar& group, int w, int h,
                                         const std::string& primary) {
  static const auto log = get_logger("variable_pane");
  // Stands in for a variable without data, so the count below is 0 and the placeholder is
  // returned. It has to outlive the two references.
  const Column empty;
  const Column& data = var.data() ? *var.data() : empty;
  const Column& gdata = group.data() ? *group.data() : empty;
  const std::size_t valid = data.count_valid();
  // Counts the variable's own values before any matching with the group, so too small an overlap
  // is not caught here.
  if (valid < 2) return insufficient_data_plot(var.name, w, h, static_cast<long>(valid));
  // Used for the two notices below; the PLotDesigner calls return their own pair.
  const std::string kind = var.fig_type().value_or(PlotTypes::DESC_HIST);
  if (var.type == Statvar::TYPE_LABEL) {
    std::set<std::string> distinct;
    for (std::size_t i = 0; i < data.size(); ++i)
      if (!data.is_na(i)) distinct.insert(value_to_text(data.value(i)));
    return FigurePair{
        notice_figure("No grouped plot for label variables<br>(" + std::to_string(distinct.size()) + " unique values)",
                      14, primary, w, h),
        kind};
  }
  if (var.type == Statvar::TYPE_DATETIME) {
    try {
      return PLotDesigner::time_area_plot_grouped(as_dates(data), var.name, gdata, group.name, w, h);
    } catch (const std::exception& e) {
      log->error("_draw_grouped_figure datetime: '{}' by '{}': {}", var.name, group.name, e.what());
      // A failed date figure yields no figure at all, unlike the other types, which get a notice.
      return std::nullopt;
    }
  }
  try {
    if (var.type == Statvar::TYPE_CONTINUOUS) {
      const Overlap o = overlapping_rows(data, gdata);
      // Thrown to reach the catch below, so an empty overlap is logged and shown like a failure
      // while drawing.
      if (o.values.empty()) throw std::runtime_error("No overlapping valid rows between variable and group");
      // Converting after the overlap keeps rows and groups paired: a cell that is not a number
      // turns missing instead of being removed.
      return PLotDesigner::multi_boxplot(o.groups, group.name, as_numbers(o.values), var.name, w, h);
    }
    // Every type not handled above is counted as categories, not just the categorical and binary
    // ones.
    const ContingencyTable t = count_table(data, gdata);
    if (t.row_labels.empty()) throw std::runtime_error("No overlapping valid rows between variable and group");
    return PLotDesigner::group_bar_plot_absolute(var.name, group.name, t, w, h);
  } catch (const std::exception& e) {
    log->error("_draw_grouped_figure: '{}' by '{}': {}", var.name, group.name, e.what());
    return FigurePair{notice_figure("Could not generate grouped plot", 13, "#c0392b", w, h), kind};
  }
}

}  // namespace tvx::gui::pane
