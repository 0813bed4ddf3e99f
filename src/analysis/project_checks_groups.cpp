// A read result's group rows and table of counts against the data of its variables, each pairing
// of columns worked out once per open (ResultReadCache).
#include "analysis/project_checks_detail.h"

#include <fmt/format.h>
#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include "analysis/aligned_groups.h"
#include "analysis/posthoc.h"
#include "analysis/test_table.h"
#include "core/log_escape.h"

namespace tvx {

namespace {

using namespace load_checks;

bool numeric_kind(const Column& c) { return c.kind() == ValueKind::Int || c.kind() == ValueKind::Float; }

}  // namespace

// What the cache of an open keeps (named, as the cache's members are).
namespace read_checks {

// Each group's row as the tests write it, by the text of the group's value: the rows of a grouping
// column with the value at the same row label. None where the columns cannot be aligned.
using GroupRows = std::map<std::string, GroupStat, std::less<>>;

// The values aligned with their groups by row label; none where the columns cannot be aligned.
std::optional<CodedValues> aligned_on_labels(const Column& groups, const Column& values) {
  try {
    CodedValues rows = coded_on_labels(groups, values);
    if (!rows.categories) return std::nullopt;
    return rows;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The rows of each group exactly as the tests work them out (group_stat over the group's values
// in row order): what a row the data do not give is replaced by.
std::optional<GroupRows> exact_group_rows(const Column& groups, const Column& values) {
  const std::optional<CodedValues> aligned = aligned_on_labels(groups, values);
  if (!aligned) return std::nullopt;
  const CodedValues& rows = *aligned;
  std::vector<std::vector<double>> by_code(rows.categories->cats.size());
  for (std::size_t i = 0; i < rows.value.size(); ++i) {
    const std::ptrdiff_t c = rows.categories->code[i];
    if (c < 0 || std::isnan(rows.value[i])) continue;
    by_code[static_cast<std::size_t>(c)].push_back(rows.value[i]);
  }
  GroupRows out;
  for (std::size_t c = 0; c < by_code.size(); ++c) {
    const std::string& text = rows.categories->cats[c].text;
    out.emplace(text, group_stat(text, by_code[c]));
  }
  return out;
}

// The same rows to compare with, in two passes over the aligned values and no copy of them: the
// count and mean, then the sums of deviations (with the rounding residue of the mean, as the
// tests' own sums keep it). Plain sums differ from the tests' compensated ones far below the
// millionth a row is compared to.
std::optional<GroupRows> group_rows_of(const Column& groups, const Column& values) {
  const std::optional<CodedValues> aligned = aligned_on_labels(groups, values);
  if (!aligned) return std::nullopt;
  const CodedValues& rows = *aligned;
  const std::size_t k = rows.categories->cats.size();
  const std::vector<std::ptrdiff_t>& code = rows.categories->code;
  std::vector<double> n(k, 0.0), sum(k, 0.0), sum_d(k, 0.0), sum_d2(k, 0.0);
  for (std::size_t i = 0; i < rows.value.size(); ++i) {
    const double x = rows.value[i];
    if (code[i] < 0 || std::isnan(x)) continue;
    const auto c = static_cast<std::size_t>(code[i]);
    n[c] += 1.0;
    sum[c] += x;
  }
  std::vector<double> mean(k);
  for (std::size_t c = 0; c < k; ++c) mean[c] = n[c] > 0.0 ? sum[c] / n[c] : std::nan("");
  for (std::size_t i = 0; i < rows.value.size(); ++i) {
    const double x = rows.value[i];
    if (code[i] < 0 || std::isnan(x)) continue;
    const auto c = static_cast<std::size_t>(code[i]);
    const double d = x - mean[c];
    sum_d[c] += d;
    sum_d2[c] += d * d;
  }
  GroupRows out;
  for (std::size_t c = 0; c < k; ++c) {
    GroupStat g;
    g.group = rows.categories->cats[c].text;
    g.n = static_cast<std::int64_t>(n[c]);
    g.mean = mean[c] + (n[c] > 0.0 ? sum_d[c] / n[c] : 0.0);
    if (g.n < 2) {
      g.sd = std::nan("");
      g.se = 0.0;
      g.lower = g.upper = g.mean;
    } else {
      g.sd = std::sqrt(std::max(0.0, (sum_d2[c] - sum_d[c] * sum_d[c] / n[c]) / (n[c] - 1.0)));
      g.se = g.sd / std::sqrt(n[c]);
      const double t = stats::t_quantile(0.975, n[c] - 1.0);
      g.lower = g.mean - t * g.se;
      g.upper = g.mean + t * g.se;
    }
    out.emplace(g.group, std::move(g));
  }
  return out;
}

// What a chi-squared test's two columns count: rows holding each pair of values, by their texts.
struct PairCounts {
  std::shared_ptr<const figdata::RowCategories> x, y;
  std::map<std::pair<std::string, std::string>, double> counted;
  double total = 0;
};

std::optional<PairCounts> pair_counts_of(const Column& x, const Column& y) {
  if (x.size() != y.size() || x.row_labels() != y.row_labels()) return std::nullopt;
  PairCounts out{figdata::row_categories(x), figdata::row_categories(y), {}, 0};
  if (!out.x || !out.y) return std::nullopt;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const std::ptrdiff_t a = out.x->code[i], b = out.y->code[i];
    if (a < 0 || b < 0) continue;
    out.counted[{out.x->cats[static_cast<std::size_t>(a)].text, out.y->cats[static_cast<std::size_t>(b)].text}] += 1;
    out.total += 1;
  }
  return out;
}

}  // namespace read_checks

// Worked out once per pairing of columns for all the results of an open: 200 results of ten
// pairings of million-row columns read each pairing once, not 20 times. The lock guards the maps
// only; each entry is worked out once, outside it, by the first thread that asks.
struct ResultReadCache::Impl {
  using GroupRows = read_checks::GroupRows;
  using PairCounts = read_checks::PairCounts;
  using Pair = std::pair<const Column*, const Column*>;
  template <class T>
  struct Entry {
    std::mutex making;  // not std::call_once: a read that throws must let the waiting threads go on
    bool made = false;
    std::optional<T> value;
  };
  std::mutex lock;
  // What plan() found the results read: a pairing's counts (true) or its groups' rows (false).
  std::vector<std::pair<bool, Pair>> planned;
  std::vector<std::shared_ptr<const Column>> held;
  std::map<Pair, std::unique_ptr<Entry<GroupRows>>> group_rows;
  std::map<Pair, std::unique_ptr<Entry<PairCounts>>> pair_counts;

  template <class T, class Make>
  const std::optional<T>& get(std::map<Pair, std::unique_ptr<Entry<T>>>& map, const Pair& key, const Make& make) {
    Entry<T>* entry = nullptr;
    {
      const std::lock_guard<std::mutex> hold(lock);
      auto& slot = map[key];
      if (!slot) slot = std::make_unique<Entry<T>>();
      entry = slot.get();
    }
    const std::lock_guard<std::mutex> making(entry->making);
    if (!entry->made) {
      entry->value = make();
      entry->made = true;
    }
    return entry->value;
  }
  const std::optional<GroupRows>& rows_of(const Column& groups, const Column& values) {
    return get(group_rows, {&groups, &values}, [&] { return read_checks::group_rows_of(groups, values); });
  }
  const std::optional<PairCounts>& counts_of(const Column& x, const Column& y) {
    return get(pair_counts, {&x, &y}, [&] { return read_checks::pair_counts_of(x, y); });
  }
};

ResultReadCache::ResultReadCache() : impl_(std::make_unique<Impl>()) {}
ResultReadCache::~ResultReadCache() = default;

namespace {

// Each pairing of a grouping variable of the result (one not typed continuous) with a numeric
// variable of it: the grouping column, then the column of values.
std::vector<std::pair<const Column*, const Column*>> grouped_pairs(const StatAnalysis& a) {
  std::vector<std::pair<const Column*, const Column*>> out;
  const std::vector<StatvarPtr> vars = referenced_variables(a);
  for (const StatvarPtr& g : vars) {
    if (!g->data() || g->type == Statvar::TYPE_CONTINUOUS) continue;
    for (const StatvarPtr& v : vars)
      if (v != g && v->data() && numeric_kind(*v->data())) out.emplace_back(g->data().get(), v->data().get());
  }
  return out;
}

bool same_row(const GroupStat& a, const GroupStat& b, double rel) {
  return a.n == b.n && same_number(a.mean, b.mean, rel) && same_number(a.sd, b.sd, rel) &&
         same_number(a.se, b.se, rel) && same_number(a.lower, b.lower, rel) && same_number(a.upper, b.upper, rel);
}

std::string describe_row(const GroupStat& r) {
  return fmt::format("n {}, mean {}, sd {}, se {}, interval [{}, {}]", r.n, short_number(r.mean), short_number(r.sd),
                     short_number(r.se), short_number(r.lower), short_number(r.upper));
}

// Whether the result's groups are the rows of one grouping variable as they stand, independent of
// each other (a paired or repeated design takes its rows by subject), so that the variables give
// each group's row.
bool groups_from_data(const StatAnalysis& a) {
  if (!a.group_statistics || !a.data_changed.empty()) return false;
  const TestEntry* entry = a.test ? test_entry(*a.test) : nullptr;
  return entry && !a.subject &&
         (*a.test == StatAnalysis::TEST_TTEST ||
          (entry->posthoc && std::string_view(entry->posthoc->name) == posthoc::FAMILY_INDEPENDENT));
}

}  // namespace

namespace load_checks {

// A group's row, and its copy in the numbers, against its variables: some numeric variable of the
// result, taken over the rows where another of its variables holds the group's label, gives the
// row as the tests write it. A row (or copy) none gives is taken from the first that holds the
// label, and said. Nothing is done where no variable holds the label (a group named by a
// variable, a derived grouping).
void take_groups_from_data(StatAnalysis& a, ResultReadCache::Impl& cache, std::vector<std::string>& warnings) {
  if (!groups_from_data(a)) return;
  auto* rows = std::get_if<std::vector<GroupStat>>(&*a.group_statistics);
  if (!rows) return;
  const auto pairs = grouped_pairs(a);
  std::vector<std::pair<const read_checks::GroupRows*, std::size_t>> all;  // the rows and their pairing
  for (std::size_t i = 0; i < pairs.size(); ++i)
    if (const auto& given = cache.rows_of(*pairs[i].first, *pairs[i].second)) all.emplace_back(&*given, i);
  for (GroupStat& row : *rows) {
    const std::string prefix = row_copy_prefix(row);
    const auto as_kept = [&](const GroupStat& given) {
      if (!same_row(row, given, kWorkedOut)) return false;
      if (const auto n = number(a, prefix + "n"); n && *n != static_cast<double>(given.n)) return false;
      for (const auto& [name, field] : kRowCopies)
        if (const auto y = number(a, prefix + name); y && !same_number(*y, given.*field, kWorkedOut)) return false;
      return true;
    };
    std::optional<std::size_t> nearest;
    bool kept = false;
    for (const auto& [values, pair] : all) {
      const auto it = values->find(row.group);
      if (it == values->end()) continue;
      if (as_kept(it->second)) {
        kept = true;
        break;
      }
      if (!nearest) nearest = pair;
    }
    if (kept || !nearest) continue;
    // What the tests would write for the group, worked out as they work it out.
    const auto exact = read_checks::exact_group_rows(*pairs[*nearest].first, *pairs[*nearest].second);
    if (!exact || !exact->count(row.group)) continue;
    const GroupStat& given = exact->find(row.group)->second;
    warnings.push_back(fmt::format(
        "StatAnalysis.group_statistics[{}]: the file's row of the group ({}) is not the {} its variables give; the "
        "group's numbers are taken from its variables",
        escape_for_log(row.group), describe_row(row), describe_row(given)));
    const std::string label = row.group;
    row = given;
    row.group = label;
    if (number(a, prefix + "n")) a.numbers.set(prefix + "n", static_cast<double>(row.n));
    for (const auto& [name, field] : kRowCopies)
      if (number(a, prefix + name)) a.numbers.set(prefix + name, row.*field);
  }
}

}  // namespace load_checks

namespace {

double cell_count(const Column& column, std::size_t i) {
  return column.kind() == ValueKind::Int     ? static_cast<double>(column.int_data()[i])
         : column.kind() == ValueKind::Float ? column.float_data()[i]
                                             : std::nan("");
}

// A chi-squared test's table of counts against its two variables: in one orientation or the
// other, each cell is the number of rows holding its row's and its column's values. A table they
// do not give is replaced by the one they give, and said. Nothing is done where the table's
// labels are not the variables' values (the data changed since, or another way of writing them).
// The two columns a chi-squared test's table of counts is checked against.
std::optional<std::pair<const Column*, const Column*>> counted_pair(const StatAnalysis& a) {
  if (a.test != StatAnalysis::TEST_CHISQUARE || !a.contingency_table || !a.data_changed.empty()) return std::nullopt;
  const std::vector<StatvarPtr> vars = referenced_variables(a);
  if (vars.size() != 2 || !vars[0]->data() || !vars[1]->data()) return std::nullopt;
  return std::pair{vars[0]->data().get(), vars[1]->data().get()};
}

}  // namespace

namespace load_checks {

void take_contingency_from_data(StatAnalysis& a, ResultReadCache::Impl& cache, std::vector<std::string>& warnings) {
  const auto pair = counted_pair(a);
  if (!pair) return;
  const auto& counts = cache.counts_of(*pair->first, *pair->second);
  if (!counts) return;
  const Table& t = *a.contingency_table;
  if (!t.row_labels() || t.row_labels()->size() != t.rows()) return;
  const auto has = [](const figdata::RowCategories& c, const std::string& text) {
    return std::any_of(c.cats.begin(), c.cats.end(), [&](const auto& k) { return k.text == text; });
  };
  for (const bool swapped : {false, true}) {
    const figdata::RowCategories& rows = swapped ? *counts->y : *counts->x;
    const figdata::RowCategories& cols = swapped ? *counts->x : *counts->y;
    bool labelled = true;
    for (std::size_t i = 0; i < t.rows() && labelled; ++i)
      labelled = has(rows, value_to_text(t.row_labels()->value(i)));
    for (const std::string& c : t.column_labels()) labelled = labelled && has(cols, c);
    if (!labelled) continue;
    const auto expected = [&](std::size_t i, std::size_t j) {
      const std::string row = value_to_text(t.row_labels()->value(i)), col = t.column_labels()[j];
      const auto it = counts->counted.find(swapped ? std::pair{col, row} : std::pair{row, col});
      return it == counts->counted.end() ? 0.0 : it->second;
    };
    std::optional<std::string> fault;
    double table_total = 0;
    for (std::size_t j = 0; j < t.cols() && !fault; ++j) {
      const Column& column = t.column(j);
      for (std::size_t i = 0; i < t.rows() && !fault; ++i) {
        if (column.is_na(i)) continue;
        const double cell = cell_count(column, i);
        if (cell != expected(i, j))
          fault = fmt::format("the cell ({}, {}) holds {}, where the variables' values give {}",
                              escape_for_log(value_to_text(t.row_labels()->value(i))),
                              escape_for_log(t.column_labels()[j]), short_number(cell), short_number(expected(i, j)));
        table_total += cell;
      }
    }
    if (!fault && table_total != counts->total)
      fault = fmt::format("the counts add up to {}, where the variables give {} rows", short_number(table_total),
                          short_number(counts->total));
    if (!fault) return;
    warnings.push_back("StatAnalysis.contingency_table: " + *fault + "; the table is counted again from the variables");
    Table counted = t;
    for (std::size_t j = 0; j < t.cols(); ++j) {
      std::vector<std::int64_t> cells(t.rows());
      for (std::size_t i = 0; i < t.rows(); ++i) cells[i] = static_cast<std::int64_t>(expected(i, j));
      Column c = Column::ints(std::move(cells));
      c.set_row_labels(t.column(j).row_labels());
      c.set_name(t.column(j).name());
      counted.column(j) = std::move(c);
    }
    a.contingency_table = std::move(counted);
    return;
  }
}

}  // namespace load_checks

std::size_t ResultReadCache::plan(const std::vector<std::shared_ptr<StatAnalysis>>& results) {
  for (const auto& a : results) {
    // The columns stay while they are worked out, whatever their variables are given meanwhile
    // (a variable described again may drop the missing cells of its dates).
    for (const StatvarPtr& v : referenced_variables(*a))
      if (v->data()) impl_->held.push_back(v->data());
    if (groups_from_data(*a))
      for (const auto& p : grouped_pairs(*a)) impl_->planned.emplace_back(false, p);
    if (const auto p = counted_pair(*a)) impl_->planned.emplace_back(true, *p);
  }
  std::sort(impl_->planned.begin(), impl_->planned.end());
  impl_->planned.erase(std::unique(impl_->planned.begin(), impl_->planned.end()), impl_->planned.end());
  return impl_->planned.size();
}

void ResultReadCache::work_out(std::size_t part) {
  const auto& [counted, pair] = impl_->planned.at(part);
  if (counted) impl_->counts_of(*pair.first, *pair.second);
  else impl_->rows_of(*pair.first, *pair.second);
}

}  // namespace tvx
