#include "workspace/derived_variables.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <numeric>
#include <span>
#include <stdexcept>
#include <unordered_map>

#include "analysis/name_cleaner.h"
#include "core/deferred_column.h"
#include "core/i18n.h"
#include "core/identifier.h"
#include "core/log.h"
#include "core/nan.h"

namespace tvx::gui {

namespace {

constexpr std::int64_t kMicrosPerDay = 86'400'000'000LL;

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// The labels of a column as whole numbers: its own label storage, or the first n numbers of
// `range` (0, 1, 2, ...) when it has none; none when they are not all whole numbers.
std::optional<std::span<const std::int64_t>> whole_labels(const Column& c, const std::vector<std::int64_t>& range) {
  const RowLabels& l = c.row_labels();
  if (!l) return std::span<const std::int64_t>(range.data(), c.size());
  if (l->kind() != ValueKind::Int || l->has_nulls() || l->size() != c.size()) return std::nullopt;
  return std::span<const std::int64_t>(l->int_data());
}

// A label as a key for labels of any kind: its kind and its text.
std::string label_key(const Value& v) { return std::to_string(v.index()) + ":" + value_to_text(v); }

LabelAlignment align_generic(const std::vector<const Column*>& columns, const std::vector<const Column*>& extra) {
  LabelAlignment a;
  std::unordered_map<std::string, std::size_t> at;
  std::vector<Value> order;
  const auto add_labels = [&](const Column& c) {
    for (std::size_t i = 0; i < c.size(); ++i) {
      Value v = c.row_label(i);
      if (at.emplace(label_key(v), order.size()).second) order.push_back(std::move(v));
    }
  };
  for (const Column* c : columns) add_labels(*c);
  for (const Column* c : extra) add_labels(*c);
  a.rows.resize(columns.size());
  for (std::size_t k = 0; k < columns.size(); ++k) {
    a.rows[k].assign(order.size(), -1);
    for (std::size_t i = 0; i < columns[k]->size(); ++i) {
      const std::size_t j = at.at(label_key(columns[k]->row_label(i)));
      if (a.rows[k][j] < 0) a.rows[k][j] = static_cast<std::ptrdiff_t>(i);
    }
  }
  a.labels = Column::from_values(order);
  return a;
}

}  // namespace

std::shared_ptr<Statvar> synthetic_statvar(const std::string& name, Column data) {
  auto v = std::make_shared<Statvar>(name, std::move(data));
  // The constructor registered a cleaned, unique name; taking it back leaves the registry as it was.
  try {
    NameCleaner::instance().remove_used(v->name);
  } catch (...) {
  }
  v->name = name;
  return v;
}

std::string source_header(const Statvar& v) {
  if (v.data() && !v.data()->name().empty()) return v.data()->name();
  return v.name;
}

// --- Row-label alignment -------------------------------------------------------------------------

namespace {

using WholeLabels = std::span<const std::int64_t>;

// The union of whole-number row labels: each column's labels read where they are stored (the
// columns without labels share one range) and their union in ascending order.
struct WholeUnion {
  std::vector<std::int64_t> range;  // the labels of the columns without labels of their own
  std::vector<WholeLabels> own;     // the labels of each of the columns (not the extra ones)
  std::vector<std::int64_t> all;    // the union
  bool ascending = false;           // every list ascends, so each column's rows keep their order
};

// None when some labels are not all whole numbers.
std::optional<WholeUnion> whole_union(const std::vector<const Column*>& columns,
                                      const std::vector<const Column*>& extra) {
  WholeUnion u;
  std::size_t unlabelled = 0;
  for (const auto* group : {&columns, &extra})
    for (const Column* c : *group)
      if (!c->row_labels()) unlabelled = std::max(unlabelled, c->size());
  u.range.resize(unlabelled);
  std::iota(u.range.begin(), u.range.end(), std::int64_t{0});
  std::vector<WholeLabels> lists;
  for (std::size_t k = 0; k < columns.size() + extra.size(); ++k) {
    const Column& c = k < columns.size() ? *columns[k] : *extra[k - columns.size()];
    const auto l = whole_labels(c, u.range);
    if (!l) return std::nullopt;
    lists.push_back(*l);
  }
  u.own.assign(lists.begin(), lists.begin() + static_cast<std::ptrdiff_t>(columns.size()));

  // Merged when every list ascends (the usual case, where most lists are the whole table's and
  // equal), sorted otherwise.
  u.ascending = std::all_of(lists.begin(), lists.end(), [](const WholeLabels& l) {
    return std::adjacent_find(l.begin(), l.end(), std::greater_equal<>()) == l.end();
  });
  auto& all = u.all;
  if (u.ascending) {
    std::sort(lists.begin(), lists.end(),
              [](const WholeLabels& a, const WholeLabels& b) { return a.size() > b.size(); });
    if (!lists.empty()) all.assign(lists.front().begin(), lists.front().end());
    std::vector<std::int64_t> merged;
    for (std::size_t k = 1; k < lists.size(); ++k) {
      // A start of the longest list (the shared range, or one label column) is in the union already.
      if (lists[k].data() == lists.front().data()) continue;
      if (std::includes(all.begin(), all.end(), lists[k].begin(), lists[k].end())) continue;
      merged.clear();
      merged.reserve(all.size() + lists[k].size());
      std::set_union(all.begin(), all.end(), lists[k].begin(), lists[k].end(), std::back_inserter(merged));
      all.swap(merged);
    }
  } else {
    for (const WholeLabels& l : lists) all.insert(all.end(), l.begin(), l.end());
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
  }
  return u;
}

}  // namespace

LabelAlignment align_on_labels(const std::vector<const Column*>& columns, const std::vector<const Column*>& extra) {
  auto u = whole_union(columns, extra);
  if (!u) return align_generic(columns, extra);
  const bool ascending = u->ascending;
  const auto& all = u->all;
  LabelAlignment a;
  a.rows.resize(columns.size());
  for (std::size_t k = 0; k < columns.size(); ++k) {
    auto& rows = a.rows[k];
    rows.assign(all.size(), -1);
    const WholeLabels l = u->own[k];
    if (ascending) {
      std::size_t j = 0;
      for (std::size_t i = 0; i < l.size(); ++i) {
        while (all[j] < l[i]) ++j;
        rows[j] = static_cast<std::ptrdiff_t>(i);
      }
    } else {
      for (std::size_t i = 0; i < l.size(); ++i) {
        const auto j = static_cast<std::size_t>(std::lower_bound(all.begin(), all.end(), l[i]) - all.begin());
        if (rows[j] < 0) rows[j] = static_cast<std::ptrdiff_t>(i);
      }
    }
  }
  a.labels = Column::ints(std::move(u->all));
  return a;
}

namespace {

// The values of `c` at `rows` written to out[0 .. rows.size()), missing as NaN; number columns
// are read from their storage.
void lay_doubles(const Column& c, const std::vector<std::ptrdiff_t>& rows, double* out) {
  const auto n = rows.size();
  const bool plain = c.null_mask().empty();
  if (c.kind() == ValueKind::Float && plain) {
    // A NaN the column stores stays NaN: missing, as read cell by cell.
    const double* v = c.float_data().data();
    for (std::size_t i = 0; i < n; ++i) out[i] = rows[i] >= 0 ? v[rows[i]] : NaN;
    return;
  }
  if (c.kind() == ValueKind::Int && plain) {
    const std::int64_t* v = c.int_data().data();
    for (std::size_t i = 0; i < n; ++i) out[i] = rows[i] >= 0 ? static_cast<double>(v[rows[i]]) : NaN;
    return;
  }
  for (std::size_t i = 0; i < n; ++i) {
    const std::ptrdiff_t r = rows[i];
    out[i] = r >= 0 && !c.is_na(static_cast<std::size_t>(r)) ? c.as_double(static_cast<std::size_t>(r)) : NaN;
  }
}

}  // namespace

std::vector<double> aligned_doubles(const Column& c, const LabelAlignment& a, std::size_t which) {
  const auto& rows = a.rows.at(which);
  std::vector<double> out(rows.size());
  lay_doubles(c, rows, out.data());
  return out;
}

namespace {

// The data columns of some variables, and the backed-up data of those that had outliers removed,
// whose labels (the rows the removal took) belong to the table's rows too.
struct LabelColumns {
  std::vector<const Column*> own, extra;
};
LabelColumns label_columns(const DerivedList& variables) {
  LabelColumns out;
  for (const auto& v : variables) {
    if (!v || !v->data()) throw std::invalid_argument("a variable without data");
    out.own.push_back(v->data().get());
    if (v->data_original()) out.extra.push_back(v->data_original().get());
  }
  return out;
}

Column floats_with_missing(std::vector<double> values) {
  std::vector<std::uint8_t> miss(values.size(), 0);
  bool any = false;
  for (std::size_t i = 0; i < values.size(); ++i)
    if (std::isnan(values[i])) {
      miss[i] = 1;
      values[i] = NaN;
      any = true;
    }
  return Column::floats(std::move(values), any ? std::move(miss) : std::vector<std::uint8_t>{});
}

}  // namespace

// --- Paired columns ------------------------------------------------------------------------------

namespace {

// A variable's values over the table's rows, as a pair reads them: the cells of `column` in their
// order, with a missing row at each of the positions `gaps` (ascending) of the `size` rows.
struct TableRows {
  std::shared_ptr<const Column> column;
  std::vector<std::size_t> gaps;
  std::size_t size = 0;
};

// Where every variable's labels are whole numbers that ascend (the usual case), each keeps its own
// column and the few rows it lacks; otherwise each is laid out over the table's rows.
std::vector<TableRows> table_rows(const DerivedList& variables) {
  const auto [cols, extra] = label_columns(variables);
  std::vector<TableRows> out(variables.size());
  const auto u = whole_union(cols, extra);
  if (u && u->ascending) {
    const auto& all = u->all;
    for (std::size_t k = 0; k < variables.size(); ++k) {
      TableRows& r = out[k];
      r.column = variables[k]->data();
      r.size = all.size();
      const WholeLabels l = u->own[k];
      std::size_t j = 0;
      for (std::size_t i = 0; i < l.size(); ++i, ++j)
        while (all[j] < l[i]) r.gaps.push_back(j++);
      for (; j < all.size(); ++j) r.gaps.push_back(j);
    }
    return out;
  }
  const LabelAlignment a = align_on_labels(cols, extra);
  for (std::size_t k = 0; k < variables.size(); ++k)
    out[k] = {std::make_shared<const Column>(Column::floats(aligned_doubles(*cols[k], a, k))), {}, a.size()};
  return out;
}

// The values of `r` written to out[0 .. r.size), missing as NaN; returns whether any is missing.
bool write_rows(const TableRows& r, double* out) {
  const Column& c = *r.column;
  const bool floats = c.kind() == ValueKind::Float && c.null_mask().empty();
  const double* v = floats ? c.float_data().data() : nullptr;
  bool any = !r.gaps.empty();
  std::size_t i = 0, g = 0;
  for (std::size_t at = 0; at < r.size; ++at) {
    if (g < r.gaps.size() && r.gaps[g] == at) {
      out[at] = NaN;
      ++g;
      continue;
    }
    const double x = floats ? v[i] : (c.is_na(i) ? NaN : c.as_double(i));
    ++i;
    if (std::isnan(x)) {
      out[at] = NaN;
      any = true;
    } else {
      out[at] = x;
    }
  }
  return any;
}

// The values of `first` and then those of `second`, missing ones flagged, typed as the variable
// constructor types a column.
Column stacked(const TableRows& first, const TableRows& second) {
  std::vector<double> values(first.size + second.size);
  const bool any = write_rows(first, values.data()) | write_rows(second, values.data() + first.size);
  std::vector<std::uint8_t> missing;
  if (any) {
    missing.resize(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) missing[i] = std::isnan(values[i]) ? 1 : 0;
  }
  return convert_series_dtype(Column::floats(std::move(values), std::move(missing)));
}

// A variable named exactly `name` whose data are made at their first read.
std::shared_ptr<Statvar> deferred_statvar(const std::string& name, std::function<Column()> make) {
  auto v = synthetic_statvar(name, Column());
  v->set_deferred_data(std::make_shared<const DeferredColumn>(std::move(make)));
  return v;
}

}  // namespace

PairedColumns pair_columns(const DerivedList& variables) {
  PairedColumns out;
  if (variables.size() < 2) return out;
  // The pairs share each variable's rows: a pair's stacked values are written when an analysis
  // first reads them, so a panel of many pairs holds little more than its variables.
  std::vector<std::shared_ptr<const TableRows>> rows;
  for (auto& r : table_rows(variables)) rows.push_back(std::make_shared<const TableRows>(std::move(r)));
  const std::size_t n = rows.front()->size;
  const std::string condition_name = identifier(tr("lbl_measurement"), "Measurement");
  for (std::size_t i = 0; i < variables.size(); ++i)
    for (std::size_t j = i + 1; j < variables.size(); ++j) {
      const std::string a = source_header(*variables[i]), b = source_header(*variables[j]);
      out.pairs.push_back(
          deferred_statvar(a + ", " + b, [first = rows[i], second = rows[j]] { return stacked(*first, *second); }));
      out.conditions.push_back(deferred_statvar(condition_name, [n, a, b] {
        std::vector<std::string> names(2 * n, a);
        std::fill(names.begin() + static_cast<std::ptrdiff_t>(n), names.end(), b);
        return Column::texts(std::move(names));
      }));
      for (auto* made : {&out.pairs.back(), &out.conditions.back()})
        (*made)->set_derived_from({variables[i]->name, variables[j]->name});
    }
  return out;
}

// --- Wide to long --------------------------------------------------------------------------------

std::string melted_value_name(const std::vector<std::string>& names) {
  std::string joined;
  for (const auto& n : names) joined += (joined.empty() ? "" : ", ") + n;
  if (joined.size() > 60) joined = joined.substr(0, 57) + "___";
  return joined;
}

MeltedRepeated melt_wide_repeated(const DerivedList& variables, const std::shared_ptr<Statvar>& subject) {
  MeltedRepeated out;
  const std::size_t k = variables.size();
  LabelAlignment a;
  auto [cols, extra] = label_columns(variables);
  if (subject && subject->data()) cols.push_back(subject->data().get());
  // The subject is laid on the measurements' rows: only their labels make up the union.
  if (k > 0) {
    std::vector<const Column*> measured(cols.begin(), cols.begin() + static_cast<std::ptrdiff_t>(k));
    a = align_on_labels(measured, extra);
    if (cols.size() > k) {
      // The subject's rows at those labels.
      const LabelAlignment with_subject = align_on_labels(cols, extra);
      std::vector<std::ptrdiff_t> rows(a.size(), -1);
      std::unordered_map<std::string, std::size_t> at;
      for (std::size_t i = 0; i < with_subject.size(); ++i) at.emplace(label_key(with_subject.labels.value(i)), i);
      for (std::size_t i = 0; i < a.size(); ++i) rows[i] = with_subject.rows[k][at.at(label_key(a.labels.value(i)))];
      a.rows.push_back(std::move(rows));
    }
  }
  const std::size_t n = a.size();

  std::vector<double> values(n * k);
  std::vector<std::string> conditions;
  conditions.reserve(n * k);
  std::vector<std::string> names;
  for (std::size_t c = 0; c < k; ++c) {
    lay_doubles(*variables[c]->data(), a.rows[c], values.data() + c * n);
    conditions.insert(conditions.end(), n, variables[c]->name);
    names.push_back(variables[c]->name);
  }

  Column subjects;
  std::string subject_name;
  if (subject && subject->data()) {
    const Column& s = *subject->data();
    const auto& rows = a.rows.back();
    std::vector<Value> cells(n * k);
    for (std::size_t i = 0; i < n; ++i) {
      const Value v = rows[i] >= 0 ? s.value(static_cast<std::size_t>(rows[i])) : Value{Missing{}};
      for (std::size_t c = 0; c < k; ++c) cells[c * n + i] = v;
    }
    subjects = Column::from_values(cells);
    subject_name = subject->name;
  } else {
    std::vector<std::int64_t> numbers(n * k);
    for (std::size_t c = 0; c < k; ++c)
      for (std::size_t i = 0; i < n; ++i) numbers[c * n + i] = static_cast<std::int64_t>(i + 1);
    subjects = Column::ints(std::move(numbers));
    subject_name = identifier(tr("lbl_row_number"), "Row");
  }

  out.value = synthetic_statvar(melted_value_name(names), floats_with_missing(std::move(values)));
  out.condition =
      synthetic_statvar(identifier(tr("lbl_measurement"), "Measurement"), Column::texts(std::move(conditions)));
  out.subject = synthetic_statvar(subject_name, std::move(subjects));
  // All three are laid over the rows of every measurement; the subjects' values come from the
  // subject variable.
  if (subject) names.push_back(subject->name);
  for (const auto& made : {out.value, out.condition, out.subject}) made->set_derived_from(names);
  return out;
}

void describe_derived(const DerivedList& variables) {
  for (const auto& v : variables) {
    if (!v) continue;
    try {
      v->generate_descriptives();
    } catch (const std::exception& e) {
      module_log<"cstats">()->debug("melt_wide_repeated: descriptives failed for '{}': {}", v->name, e.what());
    }
  }
}

// --- Survival ------------------------------------------------------------------------------------

std::vector<std::string> event_values(const Statvar& v) {
  std::vector<std::string> out;
  if (!v.data()) return out;
  const Column& c = *v.data();
  for (std::size_t i = 0; i < c.size(); ++i) {
    if (c.is_na(i)) continue;
    std::string t = value_to_text(c.value(i));
    if (std::find(out.begin(), out.end(), t) == out.end()) out.push_back(std::move(t));
  }
  return out;
}

std::shared_ptr<Statvar> event_coded(const Statvar& event, const std::string& value, bool flags) {
  auto v = std::make_shared<Statvar>(event);
  const Column& c = *event.data();
  const std::size_t n = c.size();
  std::vector<std::uint8_t> miss(n, 0), hit(n, 0);
  bool any = false;
  for (std::size_t i = 0; i < n; ++i) {
    if (c.is_na(i)) {
      miss[i] = 1;
      any = true;
    } else {
      hit[i] = value_to_text(c.value(i)) == value;
    }
  }
  if (!any) miss.clear();
  Column coded;
  if (flags) {
    coded = Column::bools(std::move(hit), std::move(miss));
  } else {
    std::vector<double> d(n);
    for (std::size_t i = 0; i < n; ++i) d[i] = (!miss.empty() && miss[i]) ? NaN : (hit[i] ? 1.0 : 0.0);
    coded = Column::floats(std::move(d), std::move(miss));
  }
  v->name = event.name + "=" + value;
  coded.set_name(v->name);
  coded.set_row_labels(c.row_labels());
  v->set_data(std::make_shared<const Column>(std::move(coded)));
  v->set_derived_from({event.name});
  return v;
}

std::optional<SpanUnit> span_unit(std::string_view text) {
  if (text == "days") return SpanUnit::Days;
  if (text == "weeks") return SpanUnit::Weeks;
  if (text == "months") return SpanUnit::Months;
  if (text == "years") return SpanUnit::Years;
  return std::nullopt;
}

std::string_view span_unit_name(SpanUnit u) {
  switch (u) {
    case SpanUnit::Days: return "days";
    case SpanUnit::Weeks: return "weeks";
    case SpanUnit::Months: return "months";
    case SpanUnit::Years: return "years";
  }
  return "days";
}

const std::vector<std::string>& span_unit_names() {
  static const std::vector<std::string> names{"days", "weeks", "months", "years"};
  return names;
}

double date_span(std::int64_t from, std::int64_t to, SpanUnit unit) {
  const std::int64_t days = floor_div(to - from, kMicrosPerDay);
  switch (unit) {
    case SpanUnit::Days: return static_cast<double>(days);
    case SpanUnit::Weeks: return static_cast<double>(days) / 7.0;
    case SpanUnit::Months:
    case SpanUnit::Years: {
      std::int64_t y1 = 0, y2 = 0;
      unsigned m1 = 0, m2 = 0, d = 0;
      civil_from_days(floor_div(from, kMicrosPerDay), y1, m1, d);
      civil_from_days(floor_div(to, kMicrosPerDay), y2, m2, d);
      const double dm = static_cast<double>(m2) - static_cast<double>(m1);
      const double dy = static_cast<double>(y2 - y1);
      return unit == SpanUnit::Months ? 12.0 * dy + dm : dy + dm / 12.0;
    }
  }
  return NaN;
}

namespace {

// A variable's cells as microseconds since 1970; missing where a cell is no date. A text column is
// read through the date detection first.
struct Instants {
  std::vector<std::int64_t> at;
  std::vector<std::uint8_t> present;
};

Instants instants_of(const Column& c) {
  const Column* src = &c;
  std::optional<Column> read;
  if (c.kind() == ValueKind::Text || c.kind() == ValueKind::Mixed) {
    read = detect_dates(c);
    if (read) {
      read->set_row_labels(c.row_labels());
      src = &*read;
    }
  }
  Instants out;
  out.at.assign(src->size(), 0);
  out.present.assign(src->size(), 0);
  for (std::size_t i = 0; i < src->size(); ++i) {
    if (src->is_na(i)) continue;
    const Value v = src->value(i);
    if (const auto* d = std::get_if<Date>(&v)) {
      out.at[i] = d->days * kMicrosPerDay;
      out.present[i] = 1;
    } else if (const auto* t = std::get_if<DateTime>(&v)) {
      out.at[i] = t->micros;
      out.present[i] = 1;
    }
  }
  return out;
}

}  // namespace

ThreeDates three_dates(const Statvar& start, const Statvar& event_date, const Statvar& end, SpanUnit unit) {
  if (!start.data() || !event_date.data() || !end.data()) throw std::invalid_argument("a date variable without data");
  const LabelAlignment a = align_on_labels({start.data().get(), event_date.data().get(), end.data().get()});
  const Instants s = instants_of(*start.data()), e = instants_of(*event_date.data()), x = instants_of(*end.data());
  const std::size_t n = a.size();
  std::vector<double> time(n, 0.0);
  std::vector<std::uint8_t> event(n, 0), miss(n, 0);
  ThreeDates out;
  const auto at = [&](const Instants& v, std::size_t which, std::size_t i, std::int64_t& t) {
    const std::ptrdiff_t r = a.rows[which][i];
    if (r < 0 || !v.present[static_cast<std::size_t>(r)]) return false;
    t = v.at[static_cast<std::size_t>(r)];
    return true;
  };
  for (std::size_t i = 0; i < n; ++i) {
    std::int64_t ts = 0, te = 0, tx = 0;
    const bool hs = at(s, 0, i, ts), he = at(e, 1, i, te), hx = at(x, 2, i, tx);
    if (hs && ((he && te < ts) || (hx && tx < ts))) {
      miss[i] = 1;
      time[i] = NaN;
      ++out.before_start;
      continue;
    }
    if (hs && he) {
      event[i] = 1;
      time[i] = date_span(ts, te, unit);
    } else if (hs && hx) {
      time[i] = date_span(ts, tx, unit);
    }
  }
  if (out.before_start > 0)
    module_log<"cstats">()->warn("three dates: {} row(s) with an event or end date before the start date left out",
                                 out.before_start);
  const bool any = out.before_start > 0;
  auto labels = std::make_shared<const Column>(a.labels);
  Column tc = Column::floats(std::move(time), any ? miss : std::vector<std::uint8_t>{});
  Column ec = Column::bools(std::move(event), any ? std::move(miss) : std::vector<std::uint8_t>{});
  out.time = std::make_shared<Statvar>();
  out.time->name = "Time difference (" + std::string(span_unit_name(unit)) + ")";
  tc.set_name(out.time->name);
  tc.set_row_labels(labels);
  out.time->set_data(std::make_shared<const Column>(std::move(tc)));
  out.event = std::make_shared<Statvar>();
  out.event->name = source_header(event_date);
  ec.set_name(out.event->name);
  ec.set_row_labels(labels);
  out.event->set_data(std::make_shared<const Column>(std::move(ec)));
  for (const auto& made : {out.time, out.event}) made->set_derived_from({start.name, event_date.name, end.name});
  return out;
}

// --- Stratified raters ---------------------------------------------------------------------------

std::vector<std::string> raters_besides(const std::vector<std::string>& raters, const std::string& group) {
  std::vector<std::string> out;
  for (const auto& r : raters)
    if (r != group) out.push_back(r);
  return out;
}

std::string raters_text(const std::vector<std::string>& raters, const std::string& group) {
  const auto rest = raters_besides(raters, group);
  std::string text = "Raters (" + std::to_string(rest.size()) + "): ";
  for (std::size_t i = 0; i < rest.size(); ++i) text += (i ? ", " : "") + rest[i];
  return text;
}

}  // namespace tvx::gui
