#include "analysis/statvar.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "analysis/name_cleaner.h"
#include "core/csv_reader.h"
#include "core/i18n.h"
#include "core/log.h"
#include "core/process_state.h"
#include "core/value.h"

namespace tvx {
namespace {

// The cells of a column read as numbers for a change to continuous: numbers as they are, texts
// by the CSV reader's number grammar (a spreadsheet's text cells "16.7"), the missing texts as
// missing. The texts that do not read as numbers are kept, each with its count, in order of first
// appearance.
struct NumbersFromCells {
  Column numbers;
  std::size_t read_texts = 0, bad_cells = 0;
  std::vector<std::pair<std::string, std::size_t>> bad_texts;
};

NumbersFromCells numbers_from_cells(const Column& c) {
  const std::size_t n = c.size();
  std::vector<double> values(n, 0.0);
  std::vector<std::uint8_t> missing(n, 0);
  NumbersFromCells out;
  std::unordered_map<std::string, std::size_t> index;
  for (std::size_t i = 0; i < n; ++i) {
    if (c.is_na(i)) {
      missing[i] = 1;
      continue;
    }
    double x = c.as_double(i);
    if (std::isnan(x)) {
      std::string text = value_to_text(c.value(i));
      const CellNumber read = read_cell_number(text, x);
      if (read == CellNumber::NotNumber) {
        ++out.bad_cells;
        const auto [it, added] = index.emplace(text, out.bad_texts.size());
        if (added) out.bad_texts.emplace_back(std::move(text), 0);
        ++out.bad_texts[it->second].second;
      }
      if (read == CellNumber::Number) ++out.read_texts;
      else x = std::nan("");
    }
    missing[i] = std::isnan(x) ? 1 : 0;
    values[i] = missing[i] ? 0.0 : x;
  }
  out.numbers = Column::floats(std::move(values), std::move(missing));
  out.numbers.set_name(c.name());
  out.numbers.set_row_labels(c.row_labels());
  return out;
}

// The refusal of texts made continuous: the first distinct texts that are not numbers, each with
// its count, in the singular for one cell.
std::string not_numbers_message(const std::string& name, const NumbersFromCells& cells) {
  constexpr std::size_t kShown = 3;
  std::string shown;
  for (std::size_t i = 0; i < cells.bad_texts.size() && i < kShown; ++i) {
    const auto& [text, count] = cells.bad_texts[i];
    const std::string quoted = "\"" + text + "\"";
    shown += (i == 0 ? "" : ", ") + (count == 1 ? quoted : tr("lbl_text_times", {{"text", quoted}, {"count", count}}));
  }
  if (cells.bad_texts.size() > kShown) shown += ", …";
  if (cells.bad_cells == 1) return tr("msg_not_number_one", {{"name", name}, {"values", shown}});
  return tr("msg_not_numbers", {{"name", name}, {"count", cells.bad_cells}, {"values", shown}});
}

constexpr std::array<std::string_view, 5> kTypes = {Statvar::TYPE_CONTINUOUS, Statvar::TYPE_DATETIME,
                                                    Statvar::TYPE_CATEGORICAL, Statvar::TYPE_BINARY,
                                                    Statvar::TYPE_LABEL};

// The date formats tried on text columns, in this order: an ambiguous "01/02/2020" is read
// month first, day first only when more than a third of the present cells fail month first.
constexpr std::array<std::string_view, 5> kDateFormats = {"%d-%m-%Y", "%Y-%m-%d", "%m/%d/%Y", "%d/%m/%Y", "%Y.%m.%d"};

constexpr bool digit(char c) { return c >= '0' && c <= '9'; }

// Matches `s` against the whole format ("%d" day 1-31 and "%m" month 1-12 in one or two digits,
// "%Y" four digits, other characters literally), as strptime does.
bool match_date(std::string_view fmt, std::string_view s, int& y, int& m, int& d) {
  if (fmt.empty()) return s.empty();
  if (fmt.size() >= 2 && fmt[0] == '%') {
    const char code = fmt[1];
    const std::string_view rest = fmt.substr(2);
    if (code == 'Y') {
      if (s.size() < 4 || !digit(s[0]) || !digit(s[1]) || !digit(s[2]) || !digit(s[3])) return false;
      y = (s[0] - '0') * 1000 + (s[1] - '0') * 100 + (s[2] - '0') * 10 + (s[3] - '0');
      return match_date(rest, s.substr(4), y, m, d);
    }
    const int hi = code == 'd' ? 31 : 12;
    int& target = code == 'd' ? d : m;
    // Two digits first, then one.
    if (s.size() >= 2 && digit(s[0]) && digit(s[1])) {
      const int v = (s[0] - '0') * 10 + (s[1] - '0');
      if (v >= 1 && v <= hi) {
        target = v;
        if (match_date(rest, s.substr(2), y, m, d)) return true;
      }
    }
    if (!s.empty() && digit(s[0]) && s[0] != '0') {
      target = s[0] - '0';
      return match_date(rest, s.substr(1), y, m, d);
    }
    return false;
  }
  if (s.empty() || s[0] != fmt[0]) return false;
  return match_date(fmt.substr(1), s.substr(1), y, m, d);
}

bool valid_day(int y, int m, int d) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  const int max = m == 2 && leap ? 29 : kDays[m - 1];
  return y >= 1 && d <= max;
}

std::string_view strip(std::string_view v) {
  auto sp = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!v.empty() && sp(v.front())) v.remove_prefix(1);
  while (!v.empty() && sp(v.back())) v.remove_suffix(1);
  return v;
}

constexpr std::int64_t kMicrosPerDay = 86'400'000'000LL;

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Every date format is three fields with one character between each, which is what the outline
// test below relies on.
static_assert(std::all_of(kDateFormats.begin(), kDateFormats.end(), [](std::string_view f) {
  return f.size() == 8 && f[0] == '%' && f[3] == '%' && f[6] == '%' && !digit(f[2]) && !digit(f[5]);
}));

// A cell's digit runs and the characters between them, when it is three runs of at most four
// digits with one character between each. A cell that reads in a format has that format's outline
// (its fields end where their digits do, as the characters between them are no digits), so a
// cell of another outline fails the format without matching it.
struct DateOutline {
  std::array<std::size_t, 3> run{};
  std::array<char, 2> between{};
};

bool date_outline(std::string_view s, DateOutline& o) {
  std::size_t i = 0;
  for (std::size_t k = 0; k < 3; ++k) {
    const std::size_t start = i;
    while (i < s.size() && i - start < 5 && digit(s[i])) ++i;
    o.run[k] = i - start;
    if (o.run[k] == 0 || o.run[k] > 4) return false;
    if (k < 2) {
      if (i == s.size()) return false;
      o.between[k] = s[i++];
    }
  }
  return i == s.size();
}

// Whether the outline fits `fmt`: four digits for "%Y", one or two for "%d" and "%m".
bool fits_outline(std::string_view fmt, const DateOutline& o) {
  for (std::size_t k = 0; k < 3; ++k) {
    if (fmt[3 * k + 1] == 'Y' ? o.run[k] != 4 : o.run[k] > 2) return false;
    if (k < 2 && o.between[k] != fmt[3 * k + 2]) return false;
  }
  return true;
}

// The Date column of a native date or date-time column (time of day dropped).
Column native_dates(const Column& data) {
  const std::size_t n = data.size();
  std::vector<std::int64_t> days(n, 0);
  std::vector<std::uint8_t> miss(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    if (data.is_null(i)) miss[i] = 1;
    else days[i] = data.kind() == ValueKind::Date ? data.int_data()[i] : floor_div(data.int_data()[i], kMicrosPerDay);
  }
  Column out = Column::dates(std::move(days), std::move(miss));
  out.set_name(data.name());
  out.set_row_labels(data.row_labels());
  return out;
}

// The cells of a text or mixed column as date detection reads them: stripped, missing when null or
// one of the missing words that a text column keeps as values ("None"), for those are missing in
// a column of dates.
class DateCells {
 public:
  explicit DateCells(const Column& data) : data_(data), texts_(data.kind() == ValueKind::Text) {}

  std::size_t size() const { return data_.size(); }
  bool texts() const { return texts_; }

  // The text of cell i; false for a missing cell.
  bool text(std::size_t i, std::string_view& out) {
    if (data_.is_null(i)) return false;
    if (texts_) {
      out = strip(data_.text_data()[i]);
    } else {
      scratch_ = value_to_text(data_.value(i));
      out = strip(scratch_);
    }
    return !is_text_column_word(out);
  }

 private:
  const Column& data_;
  bool texts_;
  std::string scratch_;
};

// The cells of a column read in one format into a DateTime column, as they come. A text cell equal
// to the one before it reads as that one did: a column of repeated texts is matched once per run.
class FormatReader {
 public:
  FormatReader(std::string_view fmt, std::size_t n, bool texts)
      : fmt_(fmt), texts_(texts), micros_(n, 0), miss_(n, 1) {}

  std::string_view format() const { return fmt_; }

  // Reads present cell i; false when it is no date in this format.
  bool read(std::size_t i, std::string_view cell) {
    bool ok = false;
    std::int64_t days = 0;
    if (texts_ && have_last_ && cell == last_) {
      ok = last_ok_;
      days = last_days_;
    } else {
      int y = 0, m = 0, d = 0;
      ok = match_date(fmt_, cell, y, m, d) && valid_day(y, m, d);
      if (ok) days = days_from_civil(y, static_cast<unsigned>(m), static_cast<unsigned>(d));
      if (texts_) {
        last_ = cell;
        have_last_ = true;
        last_ok_ = ok;
        last_days_ = days;
      }
    }
    if (ok) {
      micros_[i] = days * kMicrosPerDay;
      miss_[i] = 0;
    }
    return ok;
  }

  Column take() { return Column::datetimes(std::move(micros_), std::move(miss_)); }

 private:
  std::string_view fmt_;
  bool texts_;
  std::vector<std::int64_t> micros_;
  std::vector<std::uint8_t> miss_;
  std::string_view last_;
  bool have_last_ = false, last_ok_ = false;
  std::int64_t last_days_ = 0;
};

// The present cells of a column and, for each format, how many of them its outline misses. A
// format is accepted only when at most a third of the present cells fail it, and a missed outline
// is a failure: the count stops, with `rejected_all` set, as soon as even a column whose remaining
// cells were all present could take no format.
//
// Meanwhile the cells are read in the first format whose outline the first present cell has (in a
// date column, usually the one taken), so that such a column is not passed over twice; the
// reading stops once more than a third of the present cells failed it.
struct OutlineCounts {
  std::size_t present = 0;
  std::array<std::size_t, kDateFormats.size()> misses{};
  bool rejected_all = false;
  std::optional<FormatReader> guess;
  std::size_t guess_failed = 0;
};

OutlineCounts count_outlines(DateCells& cells) {
  OutlineCounts c;
  const std::size_t n = cells.size();
  for (std::size_t i = 0; i < n; ++i) {
    std::string_view cell;
    if (!cells.text(i, cell)) continue;
    ++c.present;
    DateOutline o;
    const bool outlined = date_outline(cell, o);
    bool missed = false;
    for (std::size_t f = 0; f < kDateFormats.size(); ++f) {
      if (outlined && fits_outline(kDateFormats[f], o)) {
        if (c.present == 1 && !c.guess) c.guess.emplace(kDateFormats[f], n, cells.texts());
      } else {
        ++c.misses[f];
        missed = true;
      }
    }
    const std::size_t at_most_present = c.present + (n - i - 1);
    if (c.guess && 3 * c.guess_failed <= at_most_present && !c.guess->read(i, cell)) ++c.guess_failed;
    if (missed && 3 * *std::min_element(c.misses.begin(), c.misses.end()) > at_most_present) {
      c.rejected_all = true;
      return c;
    }
  }
  return c;
}

// The DateTime column of the cells read in `fmt`; none once more than a third of the `present`
// cells failed.
std::optional<Column> read_in_format(DateCells& cells, std::string_view fmt, std::size_t present) {
  FormatReader reader(fmt, cells.size(), cells.texts());
  std::size_t failed = 0;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    std::string_view cell;
    if (cells.text(i, cell) && !reader.read(i, cell) && 3 * ++failed > present) return std::nullopt;
  }
  return reader.take();
}

}  // namespace

void Descriptives::set(const std::string& key, DescriptiveValue v) {
  for (auto& [k, val] : items_)
    if (k == key) {
      val = std::move(v);
      return;
    }
  items_.emplace_back(key, std::move(v));
}

const DescriptiveValue* Descriptives::find(const std::string& key) const {
  for (const auto& [k, val] : items_)
    if (k == key) return &val;
  return nullptr;
}

bool is_variable_type(std::string_view type) { return std::find(kTypes.begin(), kTypes.end(), type) != kTypes.end(); }

Column convert_series_dtype(Column&& data) {
  if (data.kind() != ValueKind::Float) return std::move(data);
  const auto& v = data.float_data();
  const std::size_t n = v.size();
  // Whole numbers beyond +-2^63 have no integer form: such a column stays floating point.
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  for (std::size_t i = 0; i < n; ++i) {
    if (data.is_null(i) || std::isnan(v[i])) continue;
    if (!std::isfinite(v[i]) || std::trunc(v[i]) != v[i] || v[i] >= kLimit || v[i] < -kLimit) return std::move(data);
  }
  std::vector<std::int64_t> ints(n, 0);
  std::vector<std::uint8_t> miss(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    if (data.is_null(i) || std::isnan(v[i])) miss[i] = 1;
    else ints[i] = static_cast<std::int64_t>(v[i]);
  }
  Column out = Column::ints(std::move(ints), std::move(miss));
  out.set_name(data.name());
  out.set_row_labels(data.row_labels());
  return out;
}

Column convert_series_dtype(const Column& data) { return convert_series_dtype(Column(data)); }

std::string classify_columns(const Column& data) {
  // The categorical bounds are taken once, the label threshold at every call.
  static const int min_categ = get_min_nr_categ();
  static const int max_categ = get_max_nr_categ();
  const std::size_t n = data.size();
  if (data.is_numeric_kind()) {
    const auto r = static_cast<std::int64_t>(std::nearbyint(0.05 * static_cast<double>(n)));
    const std::int64_t t = std::min<std::int64_t>(max_categ, std::max<std::int64_t>(r, min_categ));
    // Counting stops as soon as the column is known to be continuous.
    const auto limit = static_cast<std::size_t>(std::max<std::int64_t>(t, 3));
    std::size_t u = 0;
    if (data.kind() == ValueKind::Float) {
      std::unordered_set<double> seen;
      for (std::size_t i = 0; i < n && seen.size() < limit; ++i)
        if (!data.is_na(i)) seen.insert(data.float_data()[i] == 0.0 ? 0.0 : data.float_data()[i]);
      u = seen.size();
    } else if (data.kind() == ValueKind::Int) {
      std::unordered_set<std::int64_t> seen;
      for (std::size_t i = 0; i < n && seen.size() < limit; ++i)
        if (!data.is_null(i)) seen.insert(data.int_data()[i]);
      u = seen.size();
    } else {
      bool has[2] = {false, false};
      for (std::size_t i = 0; i < n; ++i)
        if (!data.is_null(i)) has[data.bool_data()[i] ? 1 : 0] = true;
      u = static_cast<std::size_t>(has[0]) + static_cast<std::size_t>(has[1]);
    }
    if (u <= 2) return std::string(Statvar::TYPE_BINARY);
    if (static_cast<std::int64_t>(u) < t) return std::string(Statvar::TYPE_CATEGORICAL);
    return std::string(Statvar::TYPE_CONTINUOUS);
  }
  const auto label_at = static_cast<std::size_t>(std::max(get_label_threshold(), 3));
  std::unordered_set<std::string> seen;
  for (std::size_t i = 0; i < n && seen.size() < label_at; ++i) {
    if (data.is_na(i)) continue;
    if (data.kind() == ValueKind::Text) {
      seen.insert(data.text_data()[i]);
    } else {
      // Mixed and date cells: the kind keeps "1" and 1 apart.
      const Value v = data.value(i);
      seen.insert(std::to_string(v.index()) + ":" + value_to_text(v));
    }
  }
  const std::size_t u = seen.size();
  if (u == 2) return std::string(Statvar::TYPE_BINARY);
  if (u < static_cast<std::size_t>(get_label_threshold())) return std::string(Statvar::TYPE_CATEGORICAL);
  return std::string(Statvar::TYPE_LABEL);
}

std::optional<Column> detect_dates(const Column& data, std::string* format) {
  if (data.kind() == ValueKind::Date || data.kind() == ValueKind::DateTime) {
    if (format) format->clear();
    return native_dates(data);
  }
  if (data.kind() != ValueKind::Text && data.kind() != ValueKind::Mixed) return std::nullopt;
  // Missing cells are neither failures nor successes: an event-date column that is empty for every
  // censored row is still a date column. A column without a present cell is never one. Most text
  // columns are settled by the outlines of their first third; a format that passes them is matched
  // cell by cell (already while the outlines were counted, for the format of the first cell).
  DateCells cells(data);
  OutlineCounts outlines = count_outlines(cells);
  if (outlines.rejected_all || outlines.present == 0) return std::nullopt;
  for (std::size_t f = 0; f < kDateFormats.size(); ++f) {
    const std::string_view fmt = kDateFormats[f];
    // Every present cell failing is more than a third of them, so a format no cell matches never wins.
    if (3 * outlines.misses[f] > outlines.present) continue;
    std::optional<Column> out;
    if (outlines.guess && outlines.guess->format() == fmt) {
      if (3 * outlines.guess_failed <= outlines.present) out = outlines.guess->take();
    } else {
      out = read_in_format(cells, fmt, outlines.present);
    }
    if (!out) continue;
    out->set_name(data.name());
    out->set_row_labels(data.row_labels());
    if (format) *format = std::string(fmt);
    return out;
  }
  return std::nullopt;
}

VariableCells read_variable_cells(Column column) {
  const ValueKind passed = column.kind();
  VariableCells out{.data = convert_series_dtype(std::move(column)), .dates = false, .date_format = {}};
  if (passed == ValueKind::Date || passed == ValueKind::DateTime || passed == ValueKind::Text ||
      passed == ValueKind::Mixed) {
    if (auto dates = detect_dates(out.data, &out.date_format)) {
      out.data = std::move(*dates);
      out.dates = true;
    }
  }
  return out;
}

Statvar::Statvar(const std::string& header, Column column) : Statvar(header, read_variable_cells(std::move(column))) {}

Statvar::Statvar(const std::string& header, VariableCells cells) {
  name = NameCleaner::instance().clean(header);
  if (cells.dates) {
    type = std::string(TYPE_DATETIME);
    if (!cells.date_format.empty())
      module_log<"statvar">()->info("Statvar: '{}' read as dates in the format {}", name, cells.date_format);
  }
  data_ = std::make_shared<const Column>(std::move(cells.data));
}

void Statvar::change_type(std::string_view new_type) {
  if (!is_variable_type(new_type))
    throw std::invalid_argument("Statvar.change_type: unknown type '" + std::string(new_type) + "'");
  module_log<"statvar">()->info("Statvar.change_type: '{}' {} -> {}", name, type, new_type);
  // A continuous variable reads its cells as numbers: texts that read as numbers (a spreadsheet's
  // text cells) become them; any other text (often one stray "<5" or "?" that made the whole column
  // text) would be described as nan and drawn as nothing, and dates as numbers mean nothing to the
  // user, so both are refused, the texts named.
  std::optional<Column> numbers;
  if (new_type == TYPE_CONTINUOUS) {
    const std::shared_ptr<const Column> c = data();
    const bool dates = c && (c->kind() == ValueKind::Date || c->kind() == ValueKind::DateTime);
    if (type == TYPE_DATETIME || dates) {
      module_log<"statvar">()->warn("Statvar.change_type: '{}' holds dates, refused as continuous", name);
      throw TypeChangeRefused(tr("msg_dates_not_continuous", {{"name", name}}));
    }
    if (c && !c->is_numeric_kind()) {
      NumbersFromCells cells = numbers_from_cells(*c);
      if (cells.bad_cells > 0) {
        module_log<"statvar">()->warn("Statvar.change_type: '{}' has {} values that are not numbers", name,
                                      cells.bad_cells);
        throw TypeChangeRefused(not_numbers_message(name, cells));
      }
      if (cells.read_texts > 0) numbers = std::move(cells.numbers);
    }
  }
  // When the values cannot be described or drawn as the new type (texts made continuous), the
  // variable stays as it was: a half-changed one would show a type its figure does not match.
  Statvar before = *this;
  try {
    if (numbers) set_data(std::make_shared<const Column>(std::move(*numbers)));
    has_outliers_ = false;
    type = std::string(new_type);
    generate_descriptives();
    redraw();
  } catch (...) {
    *this = std::move(before);
    throw;
  }
}

}  // namespace tvx
