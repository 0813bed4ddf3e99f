/*
 * Prepares column data for drawing: summary statistics, categories and groups, rows paired by
 * label, and dates read from cells and written as ISO text. Grouping rests on one pass that lists
 * a column's categories in order of first appearance and gives each row a code into that list; the
 * result may be kept with the column and is shared read-only, so callers sort a copy. Codes refer
 * to the unsorted list and must be mapped after a sort. The last part holds small font, tick and
 * escaping helpers for the layouts.
 */
#include "figures/plot_designer_data.h"
#include "core/nan.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numeric>
#include <string_view>
#include <unordered_map>

#include <fmt/format.h>

namespace tvx::figdata {

namespace {

// Ordering classes of values: only values of one class compare with one another.
enum class ValueClass { Number, Text, Time, Other };

// Booleans count as numbers, so true sorts and groups with 1.
ValueClass value_class(const Value& v) {
  if (std::holds_alternative<std::int64_t>(v) || std::holds_alternative<double>(v) || std::holds_alternative<bool>(v))
    return ValueClass::Number;
  if (std::holds_alternative<std::string>(v)) return ValueClass::Text;
  if (std::holds_alternative<Date>(v) || std::holds_alternative<DateTime>(v)) return ValueClass::Time;
  return ValueClass::Other;
}

double number_of(const Value& v) {
  if (const auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
  if (const auto* d = std::get_if<double>(&v)) return *d;
  if (const auto* b = std::get_if<bool>(&v)) return *b ? 1.0 : 0.0;
  return NaN;
}

// Dates and date-times compare on one time line.
double time_of(const Value& v) {
  if (const auto* d = std::get_if<Date>(&v)) return static_cast<double>(d->days) * MICROS_PER_DAY;
  if (const auto* t = std::get_if<DateTime>(&v)) return static_cast<double>(t->micros);
  return NaN;
}

// Both values must be of one class: the class of `a` picks the branch, and std::get throws if `b`
// holds no text. sort_by_value checks this before it sorts.
bool less_value(const Value& a, const Value& b) {
  switch (value_class(a)) {
    case ValueClass::Number: return number_of(a) < number_of(b);
    case ValueClass::Text: return std::get<std::string>(a) < std::get<std::string>(b);
    case ValueClass::Time: return time_of(a) < time_of(b);
    default: return false;
  }
}

std::string label_key(const Value& v) {
  // The kind keeps the label 1 apart from the label "1".
  return std::to_string(v.index()) + ":" + value_to_text(v);
}
}  // namespace

// `s` must be sorted and p lie in 0 to 1. For {1, 2, 3, 10} and p = 0.25, h is 3 * 0.25 = 0.75, so
// the result is 1 + 0.75 * (2 - 1) = 1.75. At p = 1, lo is the last index and the clamp keeps hi
// from passing the end.
double quantile_sorted(const std::vector<double>& s, double p) {
  if (s.empty()) return NaN;
  const double h = (static_cast<double>(s.size()) - 1.0) * p;
  const auto lo = static_cast<std::size_t>(std::floor(h));
  const std::size_t hi = std::min(lo + 1, s.size() - 1);
  return s[lo] + (h - static_cast<double>(lo)) * (s[hi] - s[lo]);
}

double mean(const std::vector<double>& v) {
  if (v.empty()) return NaN;
  return std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
}

namespace {
// Two-pass sum of squared deviations.
double sum_sq_dev(const std::vector<double>& v) {
  const double m = mean(v);
  double ss = 0;
  for (double x : v) ss += (x - m) * (x - m);
  return ss;
}
}  // namespace

// The size test also protects the unsigned n - 1, which would be 0 for one value and wrap round
// for none. For {2, 4, 6} the squared deviations sum to 8, giving sqrt(8 / 2) = 2 here and sqrt(8
// / 3) with the population divisor.
double sample_sd(const std::vector<double>& v) {
  if (v.size() < 2) return NaN;
  return std::sqrt(sum_sq_dev(v) / static_cast<double>(v.size() - 1));
}

double population_sd(const std::vector<double>& v) {
  if (v.empty()) return NaN;
  return std::sqrt(sum_sq_dev(v) / static_cast<double>(v.size()));
}

std::vector<double> numeric_values(const Column& c) {
  std::vector<double> out;
  out.reserve(c.size());
  for (std::size_t i = 0; i < c.size(); ++i) {
    const double x = c.as_double(i);
    if (!c.is_na(i) && !std::isnan(x)) out.push_back(x);
  }
  return out;
}

// The prefix keeps the text "1" apart from the number 1. Dates go by their time, so a date and a
// date-time at its midnight share a key; values of no known class all share one.
std::string group_key(const Value& v) {
  switch (value_class(v)) {
    case ValueClass::Number: return "n:" + fmt::format("{}", number_of(v));
    case ValueClass::Text: return "s:" + std::get<std::string>(v);
    case ValueClass::Time: return "t:" + fmt::format("{}", time_of(v));
    default: return "o:";
  }
}

namespace {

// The categories in order of first appearance and each row's position among them, or -1 for a
// missing cell. Rows meet as group_key has them meet; number and text columns are
// keyed by the stored number's bits (as_double is never NaN for a present cell, and 0 and -0
// stay apart as their keys do) or by the stored text, without a key text per row.
RowCategories category_of_rows(const Column& c) {
  RowCategories out;
  std::vector<Category>& cats = out.cats;
  std::vector<std::ptrdiff_t>& code = out.code;
  code.assign(c.size(), -1);
  const auto visit = [&](auto& index, std::size_t i, auto&& key) {
    // try_emplace stores the current list length, which is the position a new category is about to
    // take; for a known key it changes nothing and returns the old position.
    auto [it, fresh] = index.try_emplace(std::move(key), cats.size());
    if (fresh) {
      Value v = c.value(i);
      std::string text = value_to_text(v);
      cats.push_back({std::move(v), std::move(text), 0, i});
    }
    ++cats[it->second].count;
    code[i] = static_cast<std::ptrdiff_t>(it->second);
  };
  if (c.is_numeric_kind()) {
    std::unordered_map<std::uint64_t, std::size_t> index;
    for (std::size_t i = 0; i < c.size(); ++i)
      if (!c.is_na(i)) visit(index, i, std::bit_cast<std::uint64_t>(c.as_double(i)));
  } else if (c.kind() == ValueKind::Text) {
    // The keys are views into the column's own texts, which must stay unchanged while the index
    // lives.
    std::unordered_map<std::string_view, std::size_t> index;
    const std::vector<std::string>& texts = c.text_data();
    for (std::size_t i = 0; i < c.size(); ++i)
      if (!c.is_na(i)) visit(index, i, std::string_view(texts[i]));
  } else {
    std::unordered_map<std::string, std::size_t> index;
    for (std::size_t i = 0; i < c.size(); ++i)
      if (!c.is_na(i)) visit(index, i, group_key(c.value(i)));
  }
  return out;
}

}  // namespace

// `made` holds on to the result even when the lambda returns null to keep a large list out of the
// memo, so the work is not done twice in that call. The last branch covers a null from the memo
// without the lambda having run.
std::shared_ptr<const RowCategories> row_categories(const Column& c) {
  std::shared_ptr<const RowCategories> made;
  auto kept = c.memo().get<RowCategories>([&]() -> std::shared_ptr<const RowCategories> {
    made = std::make_shared<const RowCategories>(category_of_rows(c));
    return made->cats.size() <= KEPT_CATEGORIES ? made : nullptr;
  });
  if (kept) return kept;
  return made ? made : std::make_shared<const RowCategories>(category_of_rows(c));
}

std::vector<Category> distinct_values(const Column& c) { return row_categories(c)->cats; }

// Numbers sort as 2, 10, but once a text is among them all go by text, where "10" comes before
// "2".
void sort_by_value(std::vector<Category>& cats) {
  const bool comparable =
      cats.empty() || std::all_of(cats.begin(), cats.end(), [&](const Category& c) {
        return value_class(c.value) == value_class(cats.front().value) && value_class(c.value) != ValueClass::Other;
      });
  if (!comparable) return sort_by_text(cats);
  std::stable_sort(cats.begin(), cats.end(),
                   [](const Category& a, const Category& b) { return less_value(a.value, b.value); });
}

void sort_by_text(std::vector<Category>& cats) {
  std::stable_sort(cats.begin(), cats.end(), [](const Category& a, const Category& b) { return a.text < b.text; });
}

void sort_by_count_desc(std::vector<Category>& cats) {
  std::stable_sort(cats.begin(), cats.end(), [](const Category& a, const Category& b) { return a.count > b.count; });
}

std::vector<std::pair<std::size_t, std::size_t>> aligned_rows(const Column& a, const Column& b) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  if (!a.row_labels() && !b.row_labels()) {
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) out.emplace_back(i, i);
    return out;
  }
  std::unordered_map<std::string, std::size_t> in_b;
  // try_emplace keeps the first row of `b` for a repeated label, while each row of `a` with that
  // label pairs with it. Labels 0, 1, 2 against 2, 0 give the pairs (0, 1) and (2, 0).
  for (std::size_t j = 0; j < b.size(); ++j) in_b.try_emplace(label_key(b.row_label(j)), j);
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto it = in_b.find(label_key(a.row_label(i)));
    if (it != in_b.end()) out.emplace_back(i, it->second);
  }
  return out;
}

std::vector<double> GroupValues::valid() const {
  std::vector<double> out;
  for (double x : values)
    if (!std::isnan(x)) out.push_back(x);
  return out;
}

std::vector<GroupValues> group_values(const Column& groups, const Column& values, GroupOrder order) {
  const auto categories = row_categories(groups);
  std::vector<Category> cats = categories->cats;
  const std::vector<std::ptrdiff_t>& code = categories->code;
  if (order == GroupOrder::ByValue) sort_by_value(cats);
  if (order == GroupOrder::ByText) sort_by_text(cats);
  // A category's first row names it: the row's code is its place before the sort.
  std::vector<std::size_t> place(cats.size());
  // For groups met as b, a the codes are b = 0 and a = 1; sorted to a, b, place[1] becomes 0 and
  // place[0] becomes 1. A group whose rows find no partner keeps its entry with no values.
  std::vector<GroupValues> out;
  for (const Category& c : cats) {
    place[static_cast<std::size_t>(code[c.first_row])] = out.size();
    out.push_back({c.value, c.text, {}});
  }
  for_each_aligned_row(groups, values, [&](std::size_t i, std::size_t j) {
    if (code[i] < 0) return;
    out[place[static_cast<std::size_t>(code[i])]].values.push_back(values.is_na(j) ? NaN : values.as_double(j));
  });
  return out;
}

std::optional<Micros> as_date(const Value& v) {
  if (const auto* d = std::get_if<Date>(&v)) return d->days * MICROS_PER_DAY;
  if (const auto* t = std::get_if<DateTime>(&v)) return t->micros;
  const auto* s = std::get_if<std::string>(&v);
  if (!s) return std::nullopt;
  int y = 0, mo = 0, d = 0, h = 0, mi = 0;
  double sec = 0;
  char sep = 0;
  int consumed = 0;
  const char* p = s->c_str();
  // %n gives the characters read, and asking for 10 refuses unpadded dates: "2024-3-1" uses only
  // 8.
  if (std::sscanf(p, "%4d-%2d-%2d%n", &y, &mo, &d, &consumed) != 3 || consumed != 10) return std::nullopt;
  if (mo < 1 || mo > 12 || d < 1 || d > 31) return std::nullopt;
  const std::int64_t days = days_from_civil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d));
  std::int64_t y2;
  unsigned m2, d2;
  // Converting back exposes days the month does not have: 31 February comes out as a day in March,
  // so the month differs.
  civil_from_days(days, y2, m2, d2);
  if (m2 != static_cast<unsigned>(mo)) return std::nullopt;  // 2024-02-31 and the like
  const char* rest = p + consumed;
  if (*rest == 0) return days * MICROS_PER_DAY;
  int n2 = 0;
  if (std::sscanf(rest, "%c%2d:%2d%n", &sep, &h, &mi, &n2) != 3 || (sep != ' ' && sep != 'T')) return std::nullopt;
  rest += n2;
  if (*rest == ':') {
    int n3 = 0;
    if (std::sscanf(rest, ":%lf%n", &sec, &n3) != 1) return std::nullopt;
    rest += n3;
  }
  // Anything left over, such as a zone suffix "Z", makes the text no date. Seconds may run to just
  // below 61, which admits a leap second.
  if (*rest != 0 || h > 23 || mi > 59 || sec < 0 || sec >= 61) return std::nullopt;
  return days * MICROS_PER_DAY + (static_cast<std::int64_t>(h) * 3600 + mi * 60) * 1'000'000LL +
         static_cast<std::int64_t>(std::llround(sec * 1e6));
}

std::string iso_text(Micros t, bool date_only) {
  // Round to the whole second first (floor division, also before 1970), so 23:59:59.7 becomes
  // the next day's midnight.
  const std::int64_t shifted = t + 500'000;
  // C++ division rounds toward zero, so a negative remainder takes one more off. For t = -700,000
  // the shifted value is -200,000 and secs becomes -1; below, the day is -1 with 86,399 seconds,
  // that is 1969-12-31 23:59:59.
  const std::int64_t secs = shifted / 1'000'000 - ((shifted % 1'000'000) < 0 ? 1 : 0);
  std::int64_t days = secs / 86400, rest = secs % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  if (date_only) return format_date(Date{days});
  return format_datetime(DateTime{(days * 86400 + rest) * 1'000'000LL});
}

std::vector<std::string> iso_texts(const std::vector<Micros>& ts) {
  // One point off midnight gives the whole list the long form, so the texts of one axis never mix
  // the two.
  const bool date_only = std::all_of(
      ts.begin(), ts.end(), [](Micros t) { return ((t % MICROS_PER_DAY) + MICROS_PER_DAY) % MICROS_PER_DAY == 0; });
  std::vector<std::string> out;
  out.reserve(ts.size());
  for (Micros t : ts) out.push_back(iso_text(t, date_only));
  return out;
}

}  // namespace tvx::figdata

#include "figures/house_style.h"

namespace tvx::figdata {

FigureJson title_font() { return {{"family", "Arial"}, {"size", figure_text_sizes().large}, {"color", "black"}}; }

FigureJson body_font() { return {{"family", "Arial"}, {"size", figure_text_sizes().small}}; }

// Sets these two keys and leaves the axis's other settings as they are.
void black_ticks(FigureJson& axis) {
  axis["ticks"] = "outside";
  axis["tickcolor"] = "black";
}

std::vector<std::string> escaped(const std::vector<std::string>& texts) {
  std::vector<std::string> out;
  out.reserve(texts.size());
  for (const auto& t : texts) out.push_back(escape_markup(t));
  return out;
}

}  // namespace tvx::figdata
