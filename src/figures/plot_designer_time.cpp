/*
 * Turns the dates of a column into figure documents: histograms, area and line charts, and boxes
 * per calendar period, plain or split by a second column. Dates are held as signed microseconds;
 * date_bins picks a frequency and lays calendar edges over them, and the midpoints and counts of
 * those edges become the x and y of most traces. The grouped builders take their bins from all
 * dates first and then count each group on them, so the groups stay comparable. Box plots use year
 * or month texts as periods instead and fall back to the histogram when there are fewer than two.
 */
#include "figures/plot_designer_time.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>
#include <unordered_map>

#include <fmt/format.h>

#include "figures/house_style.h"
#include "figures/plot_types.h"

namespace tvx::PLotDesigner {

using figdata::Micros;
using figdata::MICROS_PER_DAY;

namespace {

constexpr Micros MICROS_PER_HOUR = 3'600'000'000LL;
// Beyond this many edges the next coarser frequency is used: evenly spaced yearly dates have a
// gap spread near zero and would otherwise be binned by the hour (a century of monthly dates
// gives about 900,000 hourly bins).
constexpr std::size_t MAX_EDGES = 10'001;

// Sample standard deviation of the gaps between consecutive dates, in days (NaN below two gaps).
double gap_spread_days(const std::vector<Micros>& dates) {
  // Gaps follow the order given, so an unsorted list has negative gaps and a wider spread. Days 0,
  // 10, 1 give gaps 10 and -9 and a spread of about 13.4; sorted, the gaps 1 and 9 would give
  // about 5.7. Sorting here would therefore change the bins that date_bins chooses.
  std::vector<double> gaps;
  for (std::size_t i = 1; i < dates.size(); ++i)
    gaps.push_back(static_cast<double>(dates[i] - dates[i - 1]) / static_cast<double>(MICROS_PER_DAY));
  return figdata::sample_sd(gaps);
}

// The finest frequency whose longest interval (an hour, a day, 31 days, 366 days) still spans the
// smallest gap between distinct dates: evenly spaced dates have no spread in their gaps, and
// binned by the spread alone daily dates would get hourly bins, a comb of ones and zeros. 0 when
// there is no gap.
int finest_for_spacing(std::vector<Micros> dates) {
  // The list is taken by value, so this sort leaves the caller's order alone, on which
  // gap_spread_days depends.
  std::sort(dates.begin(), dates.end());
  Micros spacing = 0;
  // Zero gaps from repeated dates are skipped; otherwise one duplicate would make the spacing 0
  // and cancel the limit.
  for (std::size_t i = 1; i < dates.size(); ++i)
    if (const Micros gap = dates[i] - dates[i - 1]; gap > 0 && (spacing == 0 || gap < spacing)) spacing = gap;
  static const Micros LONGEST[] = {MICROS_PER_HOUR, MICROS_PER_DAY, 31 * MICROS_PER_DAY, 366 * MICROS_PER_DAY};
  // The result indexes the same scale as FREQS in date_bins (hour, day, month, year), so both
  // lists must keep the same order. Weekly dates have a spacing of 7 days, longer than an hour and
  // a day but not than 31 days, which gives 2, monthly bins.
  int f = 0;
  while (f < 3 && spacing > LONGEST[f]) ++f;
  return f;
}

// Midnight at or before t. Integer division rounds towards zero, so times before 1970 need one day
// less: t = -1 gives quotient 0 with a negative remainder, and d becomes -1, the start of
// 1969-12-31. An exact negative midnight has remainder 0 and stays where it is.
Micros day_start(Micros t) {
  Micros d = t / MICROS_PER_DAY;
  if (t % MICROS_PER_DAY < 0) --d;
  return d * MICROS_PER_DAY;
}

// The start of the hour at or before t, with the same correction for negative times as day_start.
Micros hour_start(Micros t) {
  Micros h = t / MICROS_PER_HOUR;
  if (t % MICROS_PER_HOUR < 0) --h;
  return h * MICROS_PER_HOUR;
}

// Months counted from 0000-01, and back: calendar periods of one or twelve months.
std::int64_t month_index(Micros t) {
  // The day number is exact because day_start has already rounded down, also before 1970. March
  // 2024 gives 2024 * 12 + 2 = 24290, and month_start turns that back into 2024-03-01.
  std::int64_t y;
  unsigned m, d;
  civil_from_days(day_start(t) / MICROS_PER_DAY, y, m, d);
  return y * 12 + (m - 1);
}
Micros month_start(std::int64_t index) {
  // Floor division, so indexes before year 0 land in the right year: -1 gives (-1 - 11) / 12 = -1,
  // and the month becomes -1 + 12 + 1 = 12, December of year -1. Plain division would give year 0
  // and month 0.
  const std::int64_t y = index >= 0 ? index / 12 : (index - 11) / 12;
  return days_from_civil(y, static_cast<unsigned>(index - y * 12 + 1), 1) * MICROS_PER_DAY;
}

// The period boundaries from the one at or before the earliest date to the first one after the
// latest, so that every date lies in a period [edge, next edge): hours and days from their
// starts, months (`months` 1) and years (12) from the first of their months. More than `limit`
// edges give `limit` + 1 empty ones, the sign to take a coarser frequency.
std::vector<Micros> period_edges(Micros lo, Micros hi, Micros step, int months, std::size_t limit) {
  std::vector<Micros> out;
  // Hours and days have a fixed length and are stepped by addition. Months and years vary in
  // length and are stepped by month index below; `step` is not used there.
  if (months == 0) {
    const Micros first = step == MICROS_PER_HOUR ? hour_start(lo) : day_start(lo);
    // The number of edges is worked out before any are built, so a long span costs no large list
    // here. For 10:20 to 12:05 by the hour, first is 10:00, the division gives 2, and 2 + 2 = 4
    // edges follow: 10, 11, 12 and 13 o'clock.
    if (static_cast<std::uint64_t>((hi - first) / step) + 2 > limit) return std::vector<Micros>(limit + 1);
    // The loop includes hi itself, so a latest date exactly on an edge still opens a period of its
    // own, closed by the edge added after the loop.
    for (Micros t = first; t <= hi; t += step) out.push_back(t);
    out.push_back(out.back() + step);
    return out;
  }
  std::int64_t i = month_index(lo);
  // Moves back to the first month of the period: with 12 months 24290 has remainder 2 and becomes
  // 24288, January 2024; with 1 month nothing changes. Adding `months` before the second remainder
  // keeps the shift from being negative for indexes below 0.
  i -= ((i % months) + months) % months;
  const std::int64_t last = month_index(hi);
  if (static_cast<std::uint64_t>((last - i) / months) + 2 > limit) return std::vector<Micros>(limit + 1);
  for (; i <= last; i += months) out.push_back(month_start(i));
  // After the loop i is the first period start beyond the latest date, which closes the last
  // period.
  out.push_back(month_start(i));
  return out;
}

// Maps a frequency code to its edges. Codes other than "h" and "D" are taken as calendar periods,
// twelve months long for "YE" and one month long otherwise.
std::vector<Micros> regular_edges(const std::string& freq, Micros lo, Micros hi, std::size_t limit) {
  if (freq == "h") return period_edges(lo, hi, MICROS_PER_HOUR, 0, limit);
  if (freq == "D") return period_edges(lo, hi, MICROS_PER_DAY, 0, limit);
  return period_edges(lo, hi, 0, freq == "YE" ? 12 : 1, limit);
}

}  // namespace

std::vector<Micros> DateBins::midpoints() const {
  std::vector<Micros> out;
  // Half the width is added to the lower edge, so periods of unequal length get their true middle:
  // February 2024 has 29 days and its midpoint is the 15th at 12:00. The list has one entry fewer
  // than the edges, the same length as counts().
  for (std::size_t i = 0; i + 1 < edges.size(); ++i) out.push_back(edges[i] + (edges[i + 1] - edges[i]) / 2);
  return out;
}

std::vector<long> DateBins::counts(const std::vector<Micros>& dates) const {
  // Fewer than two edges enclose no interval, so the result is empty rather than a size that wraps
  // below zero.
  std::vector<long> out(edges.size() > 1 ? edges.size() - 1 : 0, 0);
  if (out.empty()) return out;
  for (Micros t : dates) {
    // Dates outside the edges are left out, so a list other than the one the bins were made from
    // can be counted as well.
    if (t < edges.front() || t > edges.back()) continue;
    // upper_bound finds the first edge later than t, and the interval holding t starts one edge
    // before it. A date on an inner edge therefore counts in the interval that begins there. A
    // date equal to the last edge would get an index one too high, and the min puts it into the
    // last interval.
    std::size_t i = static_cast<std::size_t>(std::upper_bound(edges.begin(), edges.end(), t) - edges.begin());
    i = i == 0 ? 0 : std::min(i - 1, out.size() - 1);
    ++out[i];
  }
  return out;
}

DateBins date_bins(const std::vector<Micros>& dates) {
  if (dates.empty()) throw std::invalid_argument("No dates to bin.");
  const double spread = gap_spread_days(dates);
  // A spread that cannot be computed fails every comparison and lands on year ends.
  static const char* const FREQS[] = {"h", "D", "ME", "YE"};
  // The spread proposes a frequency and the spacing can only make it coarser. First-of-month dates
  // through a common year have a spread of about 0.92 days, which alone means hours; their
  // smallest gap of 28 days raises f to 2, monthly bins. One or two dates have no spread and get
  // year bins.
  int f = spread < 1 ? 0 : spread < 30 ? 1 : spread < 365 ? 2 : 3;
  f = std::max(f, finest_for_spacing(dates));
  // The dates need not be sorted, so the ends are searched for. The check for an empty list above
  // makes both iterators valid.
  const auto [lo_it, hi_it] = std::minmax_element(dates.begin(), dates.end());
  DateBins bins;
  // Each pass tries one frequency and goes on to the next coarser one when it needs too many
  // edges. Daily dates over a century start at "D" with about 36,500 edges and end at "ME" with
  // about 1,200. Year bins are accepted whatever their number, which keeps f within FREQS.
  for (;; ++f) {
    bins.freq = FREQS[f];
    // Year periods are never refused: a span of dates has few enough years.
    bins.edges =
        regular_edges(bins.freq, *lo_it, *hi_it, f == 3 ? std::numeric_limits<std::size_t>::max() / 2 : MAX_EDGES);
    if (bins.edges.size() <= MAX_EDGES || f == 3) break;
  }
  return bins;
}

std::vector<Micros> column_dates(const Column& data) {
  std::vector<Micros> out;
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (data.is_null(i)) continue;
    // A cell that does not read as a date is dropped without notice, so the result can be shorter
    // than the column and its positions are not row numbers.
    if (auto t = figdata::as_date(data.value(i))) out.push_back(*t);
  }
  return out;
}

namespace {

// The bins with what a trace needs from them: x holds the midpoints as ISO texts and y the counts,
// both of the same length and in the order of the edges.
struct Binned {
  DateBins bins;
  std::vector<std::string> x;
  std::vector<long> y;
};

// Needs at least one date, since date_bins throws on an empty list; the builders return the
// placeholder before they get here.
Binned bin_column(const std::vector<Micros>& dates) {
  Binned b{date_bins(dates), {}, {}};
  b.x = figdata::iso_texts(b.bins.midpoints());
  b.y = b.bins.counts(dates);
  return b;
}

// Last step of the plain histogram and area chart: titles, house style, then release of the
// document. The traces must already be in fig, and xname must already be escaped because it goes
// into the axis title as it is.
FigurePair styled_inline(Figure& fig, const std::string& title, const std::string& xname, int width, int height,
                         const char* kind) {
  fig.update_layout({{"title", {{"text", title}}},
                     {"xaxis", {{"title", {{"text", xname}}}}},
                     {"yaxis", {{"title", {{"text", "Frequency"}}}}}});
  apply_inline_style(fig, width, height);
  return {fig.release(), kind};
}

double days_since_epoch(Micros t) { return static_cast<double>(t) / static_cast<double>(MICROS_PER_DAY); }

// Year periods for dates 180 days or more apart in spread, month periods otherwise.
bool yearly_periods(const std::vector<Micros>& dates) { return gap_spread_days(dates) >= 180; }

// The key and label of a period, such as "2024" or "2024-03". The month is padded to two digits so
// that sorting the texts also sorts the months of a year; unpadded, "2024-10" would come before
// "2024-2".
std::string period_text(Micros t, bool yearly) {
  std::int64_t y;
  unsigned m, d;
  civil_from_days(day_start(t) / MICROS_PER_DAY, y, m, d);
  return yearly ? fmt::format("{}", y) : fmt::format("{}-{:02d}", y, m);
}

// The dates of each group (groups sorted by text), rows matched by label.
struct GroupDates {
  std::string text;  // unescaped
  std::vector<Micros> dates;
};
std::vector<GroupDates> dates_by_group(const Column& date_data, const Column& group_data, bool keep_empty_groups) {
  // The groups come from the whole group column, so a group without a single date is in the list
  // at first. The position in this sorted list decides the group's colour in the builders.
  auto cats = figdata::distinct_values(group_data);
  figdata::sort_by_text(cats);
  std::vector<GroupDates> out;
  std::unordered_map<std::string, std::size_t> index;
  for (const auto& c : cats) {
    // Rows find their group through the key of the value, while the text serves for sorting and
    // display. The stored number is the position in `out`, so `out` must not be reordered or
    // shortened until the rows are filled in.
    index.emplace(figdata::group_key(c.value), out.size());
    out.push_back({c.text, {}});
  }
  for (const auto& [i, j] : figdata::aligned_rows(date_data, group_data)) {
    // A row counts when it has both a readable date and a group; the others appear in no group,
    // though their dates still take part in the shared bins.
    if (date_data.is_null(i) || group_data.is_na(j)) continue;
    const auto t = figdata::as_date(date_data.value(i));
    if (!t) continue;
    const auto it = index.find(figdata::group_key(group_data.value(j)));
    if (it != index.end()) out[it->second].dates.push_back(*t);
  }
  // Removal waits until the rows are filled in, because it shifts the positions held in `index`.
  if (!keep_empty_groups) std::erase_if(out, [](const GroupDates& g) { return g.dates.empty(); });
  return out;
}

std::string group_hover(const std::string& group) {
  // Doubled braces come out of fmt as single ones, leaving %{x} and %{y} for the renderer to fill
  // in. The group is inserted as markup, so callers pass it already escaped.
  return fmt::format("<b>{}</b><br>%{{x}}<br>Count: %{{y}}<extra></extra>", group);
}

FigureJson legend_titled(std::string_view name) { return {{"title", {{"text", escape_markup(name)}}}}; }

}  // namespace

FigurePair time_hist_plot(const Column& data, std::string_view name, int width, int height) {
  const auto dates = column_dates(data);
  if (dates.empty()) return insufficient_data_plot(name, width, height, 0);
  const std::string ename = escape_markup(name);
  const Binned b = bin_column(dates);
  Figure fig;
  fig.add_trace({{"type", "bar"}, {"x", b.x}, {"y", b.y}, {"marker", {{"color", series_color(0)}}}});
  return styled_inline(fig, fmt::format("Histogram of {} with {}-based Intervals", ename, b.bins.freq), ename, width,
                       height, PlotTypes::TIME_HIST);
}

FigurePair time_area_plot(const Column& data, std::string_view name, int width, int height) {
  const auto dates = column_dates(data);
  if (dates.empty()) return insufficient_data_plot(name, width, height, 0);
  const std::string ename = escape_markup(name);
  const Binned b = bin_column(dates);
  Figure fig;
  fig.add_trace({{"type", "scatter"},
                 {"x", b.x},
                 {"y", b.y},
                 {"mode", "lines"},
                 {"fill", "tozeroy"},
                 {"line", {{"color", series_color(0)}}}});
  return styled_inline(fig, fmt::format("Frequency of {} with {}-based Intervals", ename, b.bins.freq), ename, width,
                       height, PlotTypes::TIME_AREA);
}

FigurePair time_line_plot(const Column& data, std::string_view name, int width, int height) {
  const auto dates = column_dates(data);
  if (dates.empty()) return insufficient_data_plot(name, width, height, 0);
  const std::string ename = escape_markup(name);
  const Binned b = bin_column(dates);
  Figure fig;
  fig.add_trace({{"type", "scatter"},
                 {"x", b.x},
                 {"y", b.y},
                 {"mode", "lines+markers"},
                 {"name", ename},
                 {"line", {{"color", series_color(0)}, {"width", 2}}},
                 {"marker", {{"size", 5}}}});
  fig.update_layout(
      make_layout(fmt::format("Line Chart of {} ({}-bins)", ename, b.bins.freq), ename, "Frequency", width, height));
  return {fig.release(), PlotTypes::TIME_LINE};
}

FigurePair time_box_period(const Column& data, std::string_view name, int width, int height) {
  const auto dates = column_dates(data);
  // An empty column passes through here unharmed: it has no spread and no periods, and the
  // fallback to time_hist_plot below then returns the placeholder.
  const bool yearly = yearly_periods(dates);
  std::map<std::string, std::vector<double>> periods;  // sorted as texts
  for (Micros t : dates) periods[period_text(t, yearly)].push_back(days_since_epoch(t));
  if (periods.size() < 2) return time_hist_plot(data, name, width, height);
  const std::string ename = escape_markup(name);
  Figure fig;
  std::size_t k = 0;
  FigureJson names = FigureJson::array();
  for (const auto& [period, days] : periods) {
    fig.add_trace({{"type", "box"},
                   {"y", days},
                   {"name", period},
                   {"marker", {{"color", series_color(k++)}}},
                   {"boxpoints", "outliers"}});
    names.push_back(period);
  }
  FigureJson layout = make_layout(fmt::format("Box per Period – {}", ename), "Period", "Date (days since epoch)", width,
                                  height, false, true, {{"showlegend", false}});
  // Period names such as "2024" would otherwise read as dates or numbers on the axis.
  layout["xaxis"]["type"] = "category";
  fig.update_layout(layout);
  return {fig.release(), PlotTypes::TIME_BOX_PERIOD};
}

FigurePair time_area_plot_grouped(const Column& date_data, std::string_view date_name, const Column& group_data,
                                  std::string_view group_name, int width, int height) {
  const auto all = column_dates(date_data);
  const std::string edate = escape_markup(date_name), egroup = escape_markup(group_name);
  Figure fig;
  // Written into the title when there are no dates to bin; otherwise the chosen frequency replaces
  // it.
  std::string freq = "YE";
  if (!all.empty()) {
    // One set of bins for all groups, made from all dates, including those of rows without a
    // group. Each trace shares the same x, and counts() fills in zeros where a group has no dates.
    const DateBins bins = date_bins(all);
    freq = bins.freq;
    const auto x = figdata::iso_texts(bins.midpoints());
    // Empty groups are kept so that k, and with it the colour, does not depend on which groups
    // have dates.
    const auto groups = dates_by_group(date_data, group_data, true);
    for (std::size_t k = 0; k < groups.size(); ++k) {
      if (groups[k].dates.empty()) continue;  // its colour stays its own
      const std::string g = escape_markup(groups[k].text);
      fig.add_trace({{"type", "scatter"},
                     {"x", x},
                     {"y", bins.counts(groups[k].dates)},
                     {"mode", "lines"},
                     {"fill", "tozeroy"},
                     {"name", g},
                     {"line", {{"color", series_color(k)}, {"width", 1.5}}},
                     {"fillcolor", with_alpha(series_color(k), 0.25)},
                     {"opacity", 0.75},
                     {"hovertemplate", group_hover(g)}});
    }
  }
  fig.update_layout(
      {{"title",
        {{"text", fmt::format("<b>{}</b> by <b>{}</b> ({}-bins)", edate, egroup, freq)},
         {"font", figdata::title_font()},
         {"x", 0.5},
         {"xanchor", "center"}}},
       {"xaxis",
        {{"title", {{"text", edate}}},
         {"showgrid", false},
         {"showline", true},
         {"linecolor", "black"},
         {"linewidth", 2}}},
       {"yaxis", {{"title", {{"text", "Frequency"}}}, {"showgrid", true}, {"gridcolor", "gray"}, {"gridwidth", 0.5}}},
       {"plot_bgcolor", "white"},
       {"paper_bgcolor", "white"},
       {"font", figdata::body_font()},
       {"legend", legend_titled(group_name)},
       {"margin", {{"l", 80}, {"r", 80}, {"t", 100}, {"b", 80}}},
       {"width", width},
       {"height", height}});
  return {fig.release(), PlotTypes::TIME_AREA};
}

FigurePair time_line_plot_grouped(const Column& date_data, std::string_view date_name, const Column& group_data,
                                  std::string_view group_name, int width, int height) {
  const auto all = column_dates(date_data);
  const std::string edate = escape_markup(date_name), egroup = escape_markup(group_name);
  Figure fig;
  if (!all.empty()) {
    const DateBins bins = date_bins(all);
    const auto x = figdata::iso_texts(bins.midpoints());
    const auto groups = dates_by_group(date_data, group_data, true);
    for (std::size_t k = 0; k < groups.size(); ++k) {
      if (groups[k].dates.empty()) continue;
      const std::string g = escape_markup(groups[k].text);
      fig.add_trace({{"type", "scatter"},
                     {"x", x},
                     {"y", bins.counts(groups[k].dates)},
                     {"mode", "lines+markers"},
                     {"name", g},
                     {"line", {{"color", series_color(k)}, {"width", 2}}},
                     {"marker", {{"size", 5}, {"color", series_color(k)}}},
                     {"hovertemplate", group_hover(g)}});
    }
  }
  fig.update_layout(make_layout(fmt::format("{} — Timeline by {}", edate, egroup), edate, "Frequency", width, height,
                                false, true, {{"legend", legend_titled(group_name)}}));
  return {fig.release(), PlotTypes::TIME_LINE};
}

FigurePair time_hist_plot_grouped(const Column& date_data, std::string_view date_name, const Column& group_data,
                                  std::string_view group_name, int width, int height) {
  const std::string edate = escape_markup(date_name), egroup = escape_markup(group_name);
  Figure fig;
  // The bins are the periods of all dates, written into every trace: each group is counted on the
  // same periods, here and on the HTML page alike, and none leaves a date outside them.
  FigureJson xbins;
  if (const auto all = column_dates(date_data); !all.empty()) {
    const DateBins bins = date_bins(all);
    const std::vector<std::string> ends = figdata::iso_texts({bins.edges.front(), bins.edges.back()});
    xbins = {{"start", ends[0]}, {"end", ends[1]}};
    // Months and years differ in length, so they are given as plotly's calendar steps "M1" and
    // "M12"; a fixed number of milliseconds would drift away from the edges. Hours and days are
    // equal, so the first interval stands for all: an hour is 3,600,000,000 microseconds, written
    // as 3,600,000.
    if (bins.freq == "ME") xbins["size"] = "M1";
    else if (bins.freq == "YE") xbins["size"] = "M12";
    else xbins["size"] = static_cast<double>(bins.edges[1] - bins.edges[0]) / 1000.0;  // milliseconds
  }
  const auto groups = dates_by_group(date_data, group_data, true);
  for (std::size_t k = 0; k < groups.size(); ++k) {
    if (groups[k].dates.empty()) continue;
    const std::string g = escape_markup(groups[k].text);
    fig.add_trace({{"type", "histogram"},
                   {"x", figdata::iso_texts(groups[k].dates)},
                   {"xbins", xbins},
                   {"name", g},
                   {"opacity", 0.65},
                   {"marker", {{"color", series_color(k)}}},
                   {"hovertemplate", group_hover(g)}});
  }
  FigureJson layout = make_layout(fmt::format("{} — Histogram by {}", edate, egroup), edate, "Count", width, height,
                                  false, true, {{"legend", legend_titled(group_name)}});
  // The groups are drawn over each other from the same baseline, and the traces' opacity of 0.65
  // lets the ones behind show through.
  layout["barmode"] = "overlay";
  fig.update_layout(layout);
  return {fig.release(), PlotTypes::TIME_HIST};
}

FigurePair time_box_period_grouped(const Column& date_data, std::string_view date_name, const Column& group_data,
                                   std::string_view group_name, int width, int height) {
  // Year or month is decided from all dates of the column, also those without a group, while the
  // periods themselves come from the grouped rows.
  const bool yearly = yearly_periods(column_dates(date_data));
  const auto groups = dates_by_group(date_data, group_data, false);  // rows with both a date and a group
  // The periods are collected first with a placeholder 0 and numbered afterwards in sorted order,
  // since a period's position is not known until all are in the map.
  std::map<std::string, int> period_index;
  for (const auto& g : groups)
    for (Micros t : g.dates) period_index.emplace(period_text(t, yearly), 0);
  if (period_index.size() < 2)
    return time_hist_plot_grouped(date_data, date_name, group_data, group_name, width, height);
  std::vector<std::string> periods;
  for (auto& [p, i] : period_index) {
    i = static_cast<int>(periods.size());
    periods.push_back(p);
  }
  const std::string edate = escape_markup(date_name), egroup = escape_markup(group_name);
  Figure fig;
  for (std::size_t k = 0; k < groups.size(); ++k) {
    // One list per period, also for periods the group lacks, so the arrays built from it line up
    // with `periods`, the x of each trace.
    std::vector<std::vector<double>> per(periods.size());
    for (Micros t : groups[k].dates)
      per[static_cast<std::size_t>(period_index[period_text(t, yearly)])].push_back(days_since_epoch(t));
    FigureJson q1 = FigureJson::array(), med = FigureJson::array(), q3 = FigureJson::array(), lo = FigureJson::array(),
               hi = FigureJson::array();
    for (auto& days : per) {
      if (days.empty()) {
        // A null in all five arrays holds the place of an empty period; leaving it out would shift
        // the later boxes to the wrong period.
        for (FigureJson* a : {&q1, &med, &q3, &lo, &hi}) a->push_back(nullptr);
        continue;
      }
      // quantile_sorted needs ascending values, and the first and last then are the smallest and
      // largest. They serve as the whisker ends, so the whiskers span all dates of the box and no
      // outliers remain to be drawn.
      std::sort(days.begin(), days.end());
      q1.push_back(figdata::quantile_sorted(days, 0.25));
      med.push_back(figdata::quantile_sorted(days, 0.5));
      q3.push_back(figdata::quantile_sorted(days, 0.75));
      lo.push_back(days.front());
      hi.push_back(days.back());
    }
    // Upright boxes at the periods. Precomputed boxes with x positions stand upright by default,
    // but saying so keeps a reader that takes "x without y" for lying boxes from turning them.
    fig.add_trace({{"type", "box"},
                   {"orientation", "v"},
                   {"x", periods},
                   {"q1", q1},
                   {"median", med},
                   {"q3", q3},
                   {"lowerfence", lo},
                   {"upperfence", hi},
                   {"name", escape_markup(groups[k].text)},
                   {"marker", {{"color", series_color(k)}}},
                   {"boxpoints", false}});
  }
  FigureJson layout =
      make_layout(fmt::format("{} — Box by Period × {}", edate, egroup), "Period", "Date (days since epoch)", width,
                  height, false, true, {{"legend", legend_titled(group_name)}});
  layout["xaxis"]["type"] = "category";
  // Places the boxes of one period side by side, one for each group, instead of on top of each
  // other.
  layout["boxmode"] = "group";
  fig.update_layout(layout);
  return {fig.release(), PlotTypes::TIME_BOX_PERIOD};
}

}  // namespace tvx::PLotDesigner
