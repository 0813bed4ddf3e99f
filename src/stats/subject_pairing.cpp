/*
 * Turns condition, value and subject columns into data for tests on repeated measurements, and
 * tidies the resulting tables. Both functions that take the three columns call align for one row
 * per label, drop rows without a condition or subject, then reject subjects repeated within a
 * condition; the later steps rely on that order. One spreads the rows into two matched vectors,
 * the other writes a long table whose "Subject" column keep_complete_subjects looks up by name.
 */
#include "stats/subject_pairing.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <set>

#include "core/number_format.h"
#include "stats/aligned_rows.h"
#include "stats/detail/value_order.h"

namespace tvx::stats {
namespace {

using detail::compare_values;
using detail::ValueLess;

// One aligned observation. The defaults stand for a row with no cells, so align writes only what
// it finds; value_missing stays true until a number other than NaN is stored.
struct Row {
  Value cond;
  Value subject;
  double value = std::numeric_limits<double>::quiet_NaN();
  bool value_missing = true;
};

// emplace refuses a key that is already there, so a repeated label throws instead of silently
// matching just one of its rows.
std::map<Value, std::size_t, ValueLess> label_index(const Column& c) {
  std::map<Value, std::size_t, ValueLess> index;
  for (std::size_t i = 0; i < c.size(); ++i) {
    if (!index.emplace(c.row_label(i), i).second)
      throw StatsInputError("The row labels of '" + c.name() +
                            "' are not unique; the columns "
                            "cannot be aligned.");
  }
  return index;
}

// The cells of the three columns aligned on row labels (an outer join: a label that one column
// lacks gives a missing cell there).
std::vector<Row> align(const Column& cond, const Column& values, const Column& subject) {
  std::vector<Row> rows;
  auto fill_value = [](Row& r, const Column& v, std::size_t i) {
    if (v.is_na(i)) return;
    r.value = v.as_double(i);
    r.value_missing = std::isnan(r.value);
  };
  // Equal labels let rows be matched by position, without building any index.
  if (same_row_labels(cond, values) && same_row_labels(cond, subject)) {
    rows.resize(cond.size());
    for (std::size_t i = 0; i < cond.size(); ++i) {
      if (!cond.is_na(i)) rows[i].cond = cond.value(i);
      if (!subject.is_na(i)) rows[i].subject = subject.value(i);
      fill_value(rows[i], values, i);
    }
    return rows;
  }
  const auto ic = label_index(cond), iv = label_index(values), is = label_index(subject);
  // Labels keep the order of first appearance, condition column first: labels 1, 2 then 2, 3 then
  // 1, 4 give rows 1, 2, 3, 4.
  std::vector<Value> labels;
  std::set<Value, ValueLess> seen;
  for (const Column* c : {&cond, &values, &subject})
    for (std::size_t i = 0; i < c->size(); ++i)
      if (seen.insert(c->row_label(i)).second) labels.push_back(c->row_label(i));
  rows.resize(labels.size());
  for (std::size_t r = 0; r < labels.size(); ++r) {
    // A label the column lacks and a cell marked missing both leave the row's default, so callers
    // have one case to handle.
    if (auto it = ic.find(labels[r]); it != ic.end() && !cond.is_na(it->second)) rows[r].cond = cond.value(it->second);
    if (auto it = is.find(labels[r]); it != is.end() && !subject.is_na(it->second))
      rows[r].subject = subject.value(it->second);
    if (auto it = iv.find(labels[r]); it != iv.end()) fill_value(rows[r], values, it->second);
  }
  return rows;
}

bool present(const Value& v) { return !is_na(v); }

// Subjects that occur more than once within one condition, in order of first offence.
std::vector<Value> duplicated_subjects(const std::vector<Row>& rows) {
  std::map<std::pair<Value, Value>, int, decltype([](const auto& x, const auto& y) {
             const int c = compare_values(x.first, y.first);
             return c != 0 ? c < 0 : compare_values(x.second, y.second) < 0;
           })>
      seen;
  // Counting comes first, so a subject's place in the result is that of the first row of its
  // repeated pair. Rows s1, s2, s2, s1 under one condition give s1, s2, although s2 is the first
  // to repeat.
  for (const Row& r : rows) ++seen[{r.subject, r.cond}];
  std::vector<Value> out;
  std::set<Value, ValueLess> listed;
  for (const Row& r : rows)
    if (seen[{r.subject, r.cond}] > 1 && listed.insert(r.subject).second) out.push_back(r.subject);
  return out;
}

// dups must not be empty, since front() supplies the example in the message.
void raise_duplicates(const std::vector<Value>& dups, const std::string& cond_name, const std::string& subject_name,
                      const char* needs) {
  throw StatsInputError(std::to_string(dups.size()) + " value(s) of '" + subject_name +
                        "' occur more than once within the same level of '" + cond_name + "' (for example " +
                        quoted_value(dups.front()) + "). " + needs);
}

}  // namespace

std::string quoted_value(const Value& v) {
  if (const auto* s = std::get_if<std::string>(&v)) {
    // Python picks double quotes when the text holds a single quote and no double quote.
    const bool has_single = s->find('\'') != std::string::npos;
    const bool has_double = s->find('"') != std::string::npos;
    if (has_single && !has_double) return "\"" + *s + "\"";
    // Reached when the text has no single quote or has both kinds: it's "ok" becomes 'it\'s "ok"'.
    std::string out = "'";
    for (char c : *s) {
      if (c == '\'' || c == '\\') out += '\\';
      out += c;
    }
    return out + "'";
  }
  return value_to_text(v);
}

// Pivots the rows to one entry per subject and keeps those filled at both levels, so a[i], b[i]
// and subjects[i] belong together.
SubjectPairs pair_on_subject(const Column& condition, const Column& values, const Column& subject, const Value& level_a,
                             const Value& level_b, const std::string& cond_name, const std::string& subject_name) {
  std::vector<Row> rows = align(condition, values, subject);
  // Other levels go before the duplicate check, so a subject repeated under a third condition
  // raises no error. The else branch of the pivot needs this too: what is not level_a must be
  // level_b.
  std::erase_if(rows, [&](const Row& r) {
    return !present(r.cond) || !present(r.subject) ||
           (compare_values(r.cond, level_a) != 0 && compare_values(r.cond, level_b) != 0);
  });
  if (rows.empty())
    throw StatsInputError("No observations for '" + cond_name + "' at levels '" + value_to_text(level_a) + "' / '" +
                          value_to_text(level_b) + "'.");
  if (const auto dups = duplicated_subjects(rows); !dups.empty())
    raise_duplicates(dups, cond_name, subject_name,
                     "A paired test needs exactly one observation per subject per condition.");

  // One row per subject (ascending), one column per level.
  struct Cells {
    double a = std::numeric_limits<double>::quiet_NaN();
    double b = std::numeric_limits<double>::quiet_NaN();
  };
  // The sorted map gives the result its ascending subject order. Duplicates are already ruled out,
  // so no cell is written twice.
  std::map<Value, Cells, ValueLess> wide;
  bool seen_a = false, seen_b = false;
  for (const Row& r : rows) {
    Cells& c = wide[r.subject];
    if (compare_values(r.cond, level_a) == 0) {
      // Set even when the value is missing: a level whose values are all missing passes the check
      // after the loop and fails later for want of complete pairs.
      seen_a = true;
      if (!r.value_missing) c.a = r.value;
    } else {
      seen_b = true;
      if (!r.value_missing) c.b = r.value;
    }
  }
  if (!seen_a || !seen_b) {
    std::string levels;
    if (!seen_a) levels = quoted_value(level_a);
    if (!seen_b) levels += (levels.empty() ? "" : ", ") + quoted_value(level_b);
    throw StatsInputError("No observations for '" + cond_name + "' = " + levels + ".");
  }
  SubjectPairs out;
  for (const auto& [s, c] : wide) {
    // NaN at either level, or at both, makes the subject incomplete. With a = 1, NaN, 3, 4 and b =
    // 2, 5, NaN, 6, two pairs remain and incomplete is 2.
    if (std::isnan(c.a) || std::isnan(c.b)) {
      ++out.incomplete;
      continue;
    }
    out.a.push_back(c.a);
    out.b.push_back(c.b);
    out.subjects.push_back(s);
  }
  if (out.a.size() < 2)
    throw StatsInputError("Only " + std::to_string(out.a.size()) + " subject(s) have a value for both '" +
                          value_to_text(level_a) + "' and '" + value_to_text(level_b) +
                          "'. A paired test needs at least two complete pairs.");
  return out;
}

Table subject_long_frame(const Column& condition, const Column& values, const Column& subject,
                         const std::string& cond_name, const std::string& value_name, const std::string& subject_name) {
  std::vector<Row> rows = align(condition, values, subject);
  std::erase_if(rows, [](const Row& r) { return !present(r.cond) || !present(r.subject); });
  if (rows.empty())
    throw StatsInputError("No observations with both '" + cond_name + "' and '" + subject_name + "' present.");
  // Checked before rows with a missing value go: a duplicate is a design error either way.
  if (const auto dups = duplicated_subjects(rows); !dups.empty())
    raise_duplicates(dups, cond_name, subject_name,
                     "A repeated-measures design needs one observation per subject per condition.");
  std::erase_if(rows, [](const Row& r) { return r.value_missing; });
  std::vector<Value> conds;
  std::vector<double> vals;
  std::vector<std::string> subjects;
  for (const Row& r : rows) {
    conds.push_back(r.cond);
    vals.push_back(r.value);
    // Text conversion comes after the duplicate check, which therefore compares the original
    // values and not their printed form.
    subjects.push_back(value_to_text(r.subject));
  }
  Table t;
  t.set_row_count(rows.size());
  t.add_column(cond_name, Column::from_values(conds));
  t.add_column(value_name, Column::floats(std::move(vals)));
  t.add_column("Subject", Column::texts(std::move(subjects)));
  return t;
}

Table keep_complete_subjects(const Table& long_table, const std::string& cond_name) {
  const Column* cond = long_table.find(cond_name);
  const Column* subj = long_table.find("Subject");
  if (!cond || !subj)
    throw StatsInputError("The table has no column '" + (cond ? std::string("Subject") : cond_name) + "'.");
  std::set<Value, ValueLess> all_conditions;
  std::map<Value, std::set<Value, ValueLess>, ValueLess> per_subject;
  for (std::size_t i = 0; i < long_table.rows(); ++i) {
    // Such a row adds to neither set, yet it is kept below if its subject is complete, since the
    // mask looks at the subject alone.
    if (cond->is_na(i)) continue;
    const Value c = cond->value(i);
    all_conditions.insert(c);
    per_subject[subj->value(i)].insert(c);
  }
  const std::size_t k = all_conditions.size();
  std::vector<std::uint8_t> keep(long_table.rows(), 0);
  for (std::size_t i = 0; i < long_table.rows(); ++i) {
    auto it = per_subject.find(subj->value(i));
    // Each subject's set is a subset of all_conditions, so equal size means equal content. With
    // conditions A, B, C, a subject with rows A, B, B has size 2, not 3, and loses all its rows.
    keep[i] = it != per_subject.end() && it->second.size() == k;
  }
  Table out;
  out.set_row_count(static_cast<std::size_t>(std::count(keep.begin(), keep.end(), 1)));
  for (std::size_t j = 0; j < long_table.cols(); ++j)
    out.add_column(long_table.column_labels()[j], long_table.column(j).filter(keep));
  if (long_table.row_labels())
    out.set_row_labels(std::make_shared<const Column>(long_table.row_labels()->filter(keep)));
  out.attrs() = long_table.attrs();
  return out;
}

Table coerce_plain_dtypes(const Table& table) {
  Table out;
  out.set_row_count(table.rows());
  for (std::size_t j = 0; j < table.cols(); ++j) {
    const Column& c = table.column(j);
    Column plain;
    // Mixed columns take this branch even with missing cells, as they already have the generic
    // form that the last branch builds.
    if (!c.has_nulls() || c.kind() == ValueKind::Mixed) {
      // Rebuild without the mask (an all-zero mask is dropped as well).
      switch (c.kind()) {
        case ValueKind::Int: plain = Column::ints(c.int_data()); break;
        case ValueKind::Float: plain = Column::floats(c.float_data()); break;
        case ValueKind::Bool: plain = Column::bools(c.bool_data()); break;
        case ValueKind::Text: plain = Column::texts(c.text_data()); break;
        case ValueKind::Date: plain = Column::dates(c.int_data()); break;
        case ValueKind::DateTime: plain = Column::datetimes(c.int_data()); break;
        case ValueKind::Mixed: plain = c; break;
      }
      if (c.kind() != ValueKind::Mixed && c.has_nulls()) plain = c;
    } else if (c.kind() == ValueKind::Int || c.kind() == ValueKind::Float) {
      // Floats can mark a missing cell without a mask: integers 1, missing, 3 become 1.0, NaN,
      // 3.0.
      std::vector<double> v(c.size());
      for (std::size_t i = 0; i < c.size(); ++i) v[i] = c.as_double(i);
      plain = Column::floats(std::move(v));
    } else {
      // Left here are boolean, text, date and date-time columns with missing cells; generic values
      // let each cell carry its own missing state.
      std::vector<Value> v(c.size());
      for (std::size_t i = 0; i < c.size(); ++i) v[i] = c.value(i);
      plain = Column::mixed(std::move(v));
    }
    // The factories above receive only cell data, so the name and row labels have to be carried
    // over separately.
    plain.set_name(c.name());
    plain.set_row_labels(c.row_labels());
    out.add_column(table.column_labels()[j], std::move(plain));
  }
  out.set_row_labels(table.row_labels());
  out.attrs() = table.attrs();
  return out;
}

}  // namespace tvx::stats
