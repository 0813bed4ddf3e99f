/*
 * Holds a column of cells as one vector per storage type plus an optional mask of missing flags;
 * only the vector that fits the column's kind is filled, and dates and datetimes share the integer
 * one. The factories check and store the data, and from_values chooses among them by looking at
 * the cells. filter and slice copy a subset of rows and carry the original row labels along. A
 * mixed column has no mask, because its cells say themselves whether they are missing.
 */
#include "core/column.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace tvx {

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// An empty mask is accepted for any length and means that nothing is missing.
void check_mask(std::size_t n, const std::vector<std::uint8_t>& missing) {
  if (!missing.empty() && missing.size() != n)
    throw std::invalid_argument("Column: the missing mask must have one flag per value");
}

// Drops a mask in which no flag is set: {0, 0, 0} becomes {}, while {0, 1, 0} stays. Thus a stored
// mask that is not empty has at least one null, which has_nulls relies on.
std::vector<std::uint8_t> normalised(std::vector<std::uint8_t> missing) {
  for (std::uint8_t m : missing)
    if (m) return missing;
  return {};
}

// The vectors a column's kind does not use are empty and stay empty. Any other must be as long as
// keep, which filter checks before it calls this.
template <class T>
std::vector<T> pick(const std::vector<T>& v, const std::vector<std::uint8_t>& keep) {
  std::vector<T> out;
  if (v.empty()) return out;
  for (std::size_t i = 0; i < v.size(); ++i)
    if (keep[i]) out.push_back(v[i]);
  return out;
}

// The range must lie within v; slice checks that against the column's size. Unused vectors are
// empty and are passed over before any iterator is moved.
template <class T>
std::vector<T> range_of(const std::vector<T>& v, std::size_t b, std::size_t n) {
  if (v.empty()) return {};
  return std::vector<T>(v.begin() + static_cast<std::ptrdiff_t>(b), v.begin() + static_cast<std::ptrdiff_t>(b + n));
}
}  // namespace

Column Column::ints(std::vector<std::int64_t> v, std::vector<std::uint8_t> missing) {
  check_mask(v.size(), missing);
  Column c(ValueKind::Int);
  c.i64_ = std::move(v);
  c.null_ = normalised(std::move(missing));
  return c;
}

Column Column::floats(std::vector<double> v, std::vector<std::uint8_t> missing) {
  check_mask(v.size(), missing);
  Column c(ValueKind::Float);
  c.f64_ = std::move(v);
  c.null_ = normalised(std::move(missing));
  return c;
}

Column Column::bools(std::vector<std::uint8_t> v, std::vector<std::uint8_t> missing) {
  check_mask(v.size(), missing);
  Column c(ValueKind::Bool);
  c.b8_ = std::move(v);
  c.null_ = normalised(std::move(missing));
  return c;
}

Column Column::texts(std::vector<std::string> v, std::vector<std::uint8_t> missing) {
  check_mask(v.size(), missing);
  Column c(ValueKind::Text);
  c.str_ = std::move(v);
  c.null_ = normalised(std::move(missing));
  return c;
}

// Built as an integer column of day counts and relabelled afterwards, so the mask is checked and
// normalised in one place. datetimes does the same with microseconds.
Column Column::dates(std::vector<std::int64_t> days, std::vector<std::uint8_t> missing) {
  Column c = ints(std::move(days), std::move(missing));
  c.kind_ = ValueKind::Date;
  return c;
}

Column Column::datetimes(std::vector<std::int64_t> micros, std::vector<std::uint8_t> missing) {
  Column c = ints(std::move(micros), std::move(missing));
  c.kind_ = ValueKind::DateTime;
  return c;
}

Column Column::mixed(std::vector<Value> v) {
  Column c(ValueKind::Mixed);
  c.mixed_ = std::move(v);
  return c;
}

Column Column::from_values(const std::vector<Value>& values) {
  // The kind is that of every non-missing value; several kinds give a mixed column.
  int kind = -1;
  for (const Value& v : values) {
    if (is_missing_value(v)) continue;
    // The variant index less one is read as a ValueKind, so the alternatives of Value after the
    // first must stand in the same order as the enumeration. Reordering either one alone would
    // send cells to the wrong branch below.
    const int k = static_cast<int>(v.index()) - 1;
    // The first non-missing cell sets the kind and the first one that differs ends the scan: the
    // integer 1 followed by the double 2.5 gives a mixed column, not a float one.
    if (kind == -1) kind = k;
    else if (kind != k) return mixed(values);
  }
  const std::size_t n = values.size();
  std::vector<std::uint8_t> miss(n, 0);
  for (std::size_t i = 0; i < n; ++i) miss[i] = is_missing_value(values[i]);
  // With no cell to go by, kind is still -1 and the column becomes Float, so empty or entirely
  // missing input gives a valid column whose cells are all null.
  switch (kind < 0 ? static_cast<int>(ValueKind::Float) : kind) {
    case static_cast<int>(ValueKind::Int): {
      // Missing cells keep the 0 as a placeholder; the mask, not the stored number, tells them
      // apart from a real 0.
      std::vector<std::int64_t> v(n, 0);
      for (std::size_t i = 0; i < n; ++i)
        if (!miss[i]) v[i] = std::get<std::int64_t>(values[i]);
      return ints(std::move(v), std::move(miss));
    }
    case static_cast<int>(ValueKind::Float): {
      std::vector<double> v(n, kNaN);
      for (std::size_t i = 0; i < n; ++i)
        if (!miss[i]) v[i] = std::get<double>(values[i]);
      return floats(std::move(v), std::move(miss));
    }
    case static_cast<int>(ValueKind::Bool): {
      std::vector<std::uint8_t> v(n, 0);
      for (std::size_t i = 0; i < n; ++i)
        if (!miss[i]) v[i] = std::get<bool>(values[i]);
      return bools(std::move(v), std::move(miss));
    }
    case static_cast<int>(ValueKind::Text): {
      std::vector<std::string> v(n);
      for (std::size_t i = 0; i < n; ++i)
        if (!miss[i]) v[i] = std::get<std::string>(values[i]);
      return texts(std::move(v), std::move(miss));
    }
    case static_cast<int>(ValueKind::Date): {
      std::vector<std::int64_t> v(n, 0);
      for (std::size_t i = 0; i < n; ++i)
        if (!miss[i]) v[i] = std::get<Date>(values[i]).days;
      return dates(std::move(v), std::move(miss));
    }
    // Only DateTime is left here, since the undecided case was turned into Float above.
    default: {
      std::vector<std::int64_t> v(n, 0);
      for (std::size_t i = 0; i < n; ++i)
        if (!miss[i]) v[i] = std::get<DateTime>(values[i]).micros;
      return datetimes(std::move(v), std::move(miss));
    }
  }
}

bool Column::is_null(std::size_t i) const {
  if (kind_ == ValueKind::Mixed) return is_missing_value(mixed_[i]);
  return !null_.empty() && null_[i];
}

std::size_t Column::count_valid() const {
  std::size_t n = 0;
  for (std::size_t i = 0, e = size(); i < e; ++i) n += !is_na(i);
  return n;
}

bool Column::has_valid() const {
  for (std::size_t i = 0, e = size(); i < e; ++i)
    if (!is_na(i)) return true;
  return false;
}

// For a typed column the mask alone answers, without a scan, because normalised stores no mask
// that lacks a set flag. Mixed cells have to be looked at one by one.
bool Column::has_nulls() const {
  if (kind_ != ValueKind::Mixed) return !null_.empty();
  for (const Value& v : mixed_)
    if (is_missing_value(v)) return true;
  return false;
}

Value Column::value(std::size_t i) const {
  if (kind_ == ValueKind::Mixed) return mixed_[i];
  // Must come before the switch, as the storage under a null holds only a placeholder.
  if (is_null(i)) return Missing{};
  switch (kind_) {
    case ValueKind::Int: return i64_[i];
    case ValueKind::Float: return f64_[i];
    case ValueKind::Bool: return b8_[i] != 0;
    case ValueKind::Text: return str_[i];
    case ValueKind::Date: return Date{i64_[i]};
    case ValueKind::DateTime: return DateTime{i64_[i]};
    case ValueKind::Mixed: break;
  }
  return Missing{};
}

// Dates count as days and datetimes as microseconds, and integers beyond 2^53 may be rounded. Text
// gives NaN even when it reads like a number, as does a mixed cell that is neither a number nor a
// bool.
double Column::as_double(std::size_t i) const {
  if (is_null(i)) return kNaN;
  switch (kind_) {
    case ValueKind::Int:
    case ValueKind::Date:
    case ValueKind::DateTime: return static_cast<double>(i64_[i]);
    case ValueKind::Float: return f64_[i];
    case ValueKind::Bool: return b8_[i] ? 1.0 : 0.0;
    case ValueKind::Text: return kNaN;
    case ValueKind::Mixed: {
      const Value& v = mixed_[i];
      if (auto p = std::get_if<std::int64_t>(&v)) return static_cast<double>(*p);
      if (auto p = std::get_if<double>(&v)) return *p;
      if (auto p = std::get_if<bool>(&v)) return *p ? 1.0 : 0.0;
      return kNaN;
    }
  }
  return kNaN;
}

std::vector<double> Column::valid_doubles() const {
  std::vector<double> out;
  out.reserve(size());
  for (std::size_t i = 0, e = size(); i < e; ++i) {
    if (is_na(i)) continue;
    const double d = as_double(i);
    // Drops cells that are present but have no numeric reading: a mixed column of 1, "a" and 2.5
    // gives 1 and 2.5. The positions in the result therefore need not match the rows.
    if (!std::isnan(d)) out.push_back(d);
  }
  return out;
}

// A column without stored labels is labelled by position, counted from 0.
Value Column::row_label(std::size_t i) const {
  if (labels_) return labels_->value(i);
  return static_cast<std::int64_t>(i);
}

Column Column::filter(const std::vector<std::uint8_t>& keep) const {
  if (keep.size() != size()) throw std::invalid_argument("Column::filter: one flag per row expected");
  Column c(kind_);
  c.i64_ = pick(i64_, keep);
  c.f64_ = pick(f64_, keep);
  c.b8_ = pick(b8_, keep);
  c.str_ = pick(str_, keep);
  c.mixed_ = pick(mixed_, keep);
  // Normalised again, because the rows that were null may all have been left out.
  c.null_ = normalised(pick(null_, keep));
  c.name_ = name_;
  // Labels keep pointing at the original rows: keeping the first and third row of an unlabelled
  // column stores the labels 0 and 2. Existing labels are filtered with the same flags, so a
  // second filter still refers to the first column.
  if (labels_) {
    c.labels_ = std::make_shared<const Column>(labels_->filter(keep));
  } else {
    std::vector<std::int64_t> idx;
    for (std::size_t i = 0; i < keep.size(); ++i)
      if (keep[i]) idx.push_back(static_cast<std::int64_t>(i));
    c.labels_ = std::make_shared<const Column>(ints(std::move(idx)));
  }
  return c;
}

Column Column::slice(std::size_t b, std::size_t n) const {
  // An empty slice right at the end is allowed; with 5 rows, b = 5 and n = 0 passes.
  if (b + n > size()) throw std::out_of_range("Column::slice: rows out of range");
  Column c(kind_);
  c.i64_ = range_of(i64_, b, n);
  c.f64_ = range_of(f64_, b, n);
  c.b8_ = range_of(b8_, b, n);
  c.str_ = range_of(str_, b, n);
  c.mixed_ = range_of(mixed_, b, n);
  c.null_ = normalised(range_of(null_, b, n));
  c.name_ = name_;
  if (labels_) {
    c.labels_ = std::make_shared<const Column>(labels_->slice(b, n));
  } else if (b != 0) {
    // Rows 3 and 4 of an unlabelled column get the labels 3 and 4. A slice from row 0 needs none,
    // since its positions already equal the original ones.
    std::vector<std::int64_t> idx(n);
    for (std::size_t i = 0; i < n; ++i) idx[i] = static_cast<std::int64_t>(b + i);
    c.labels_ = std::make_shared<const Column>(ints(std::move(idx)));
  }
  return c;
}

// Compares kind, size, name, cells and row labels. Two nulls are equal whatever placeholder lies
// beneath them, so the storage is not compared directly.
bool operator==(const Column& a, const Column& b) {
  if (a.kind_ != b.kind_ || a.size() != b.size() || a.name_ != b.name_) return false;
  for (std::size_t i = 0, n = a.size(); i < n; ++i) {
    if (a.is_null(i) != b.is_null(i)) return false;
    if (a.is_null(i)) continue;
    if (a.kind_ == ValueKind::Float) {
      const double x = a.f64_[i], y = b.f64_[i];
      // NaN differs from itself under ==, so two NaN cells are accepted explicitly; otherwise a
      // column holding one would not equal its own copy.
      if (!(x == y || (std::isnan(x) && std::isnan(y)))) return false;
    } else if (a.value(i) != b.value(i)) {
      return false;
    }
  }
  const bool la = static_cast<bool>(a.labels_), lb = static_cast<bool>(b.labels_);
  // A column with stored labels differs from one without, even when those labels read 0, 1, 2.
  // Where both have them, the label columns are compared by this same operator.
  if (la != lb) return false;
  return !la || *a.labels_ == *b.labels_;
}

}  // namespace tvx
