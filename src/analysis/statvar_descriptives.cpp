// The descriptive statistics, outlier actions and summary tables of a variable.
#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>
#include <unordered_map>

#include "analysis/number_texts.h"
#include "analysis/result_texts.h"
#include "analysis/statvar.h"
#include "core/i18n.h"
#include "core/log.h"
#include "core/number_format.h"
#include "stats/descriptives.h"
#include "stats/outliers.h"

namespace tvx {

namespace {

// Copies a cell value into the descriptive variant by testing one alternative after another. A
// value that is none of the six listed types becomes an empty text, so the result always holds
// something storable.
DescriptiveValue to_descriptive(const Value& v) {
  if (const auto* i = std::get_if<std::int64_t>(&v)) return *i;
  if (const auto* d = std::get_if<double>(&v)) return *d;
  if (const auto* b = std::get_if<bool>(&v)) return *b;
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  if (const auto* d = std::get_if<Date>(&v)) return *d;
  if (const auto* t = std::get_if<DateTime>(&v)) return *t;
  return std::string();
}

// Turns unsigned sizes into the signed integer that the descriptive and label variants hold.
// Differences of counts, as in delete_outliers, are then taken in signed arithmetic and cannot
// wrap around.
std::int64_t count(std::size_t n) { return static_cast<std::int64_t>(n); }

// A stored descriptive as a label value: numbers stay numbers, everything else becomes its text.
Statvar::LabelValue label_value(const DescriptiveValue* v) {
  // A key that was not stored reads as 0. The "removed" row relies on this: the key exists only
  // after an outlier deletion, and until then the table shows 0.
  if (!v) return std::int64_t{0};
  if (const auto* i = std::get_if<std::int64_t>(v)) return *i;
  if (const auto* d = std::get_if<double>(v)) return *d;
  if (const auto* b = std::get_if<bool>(v)) return std::string(*b ? "True" : "False");
  if (const auto* s = std::get_if<std::string>(v)) return *s;
  if (const auto* d = std::get_if<Date>(v)) return value_to_text(Value(*d));
  if (const auto* t = std::get_if<DateTime>(v)) return value_to_text(Value(*t));
  return std::string();
}

// Anything that is absent or not a number gives NaN, including text and bool. Comparisons with NaN
// are false, so the check for constant values in get_stats_labels does not fire on absent keys.
double number_of(const DescriptiveValue* v) {
  if (!v) return std::nan("");
  if (const auto* d = std::get_if<double>(v)) return *d;
  if (const auto* i = std::get_if<std::int64_t>(v)) return static_cast<double>(*i);
  return std::nan("");
}

}  // namespace

// The keys set here are the ones get_stats_labels looks up by name, so renaming one means changing
// both. The count per category is not part of the set; generate_descriptives puts those into
// category_cells_ instead.
Descriptives categorical_descriptive_set(const stats::CategoricalDescriptives& s) {
  Descriptives d;
  d.set("N", count(s.N));
  d.set("missing", count(s.missing));
  d.set("nr_categ", count(s.nr_categ));
  d.set("top_categ", to_descriptive(s.top_categ));
  d.set("top_categ_c", count(s.top_categ_c));
  d.set("top_categ_p", s.top_categ_p);
  d.set("top_categ_fp", s.top_categ_fp);
  d.set("categories", s.categories);
  return d;
}

// Only an empty type is filled in, so a type that was already chosen survives a recalculation.
void Statvar::classify() {
  if (type.empty()) type = classify_columns(*data());
}

// Rebuilds descriptives_ from the current column according to type, and returns false only when no
// cell has a value. In that case just N and missing are stored and an empty type stays empty,
// because classification comes after this check.
bool Statvar::generate_descriptives() {
  const Column& c = *data();
  const stats::CellCounts counts = stats::cell_counts(c);
  // Cleared before the early return, so a vote on earlier data cannot outlive it. Only the
  // continuous branch fills it again, and only when the vote was really run.
  normality_vote_.reset();
  if (counts.N == 0) {
    module_log<"statvar">()->warn("Statvar.generate_descriptives: '{}' is entirely empty (all values missing)", name);
    descriptives_.clear();
    descriptives_.set("N", std::int64_t{0});
    descriptives_.set("missing", count(counts.missing));
    return false;
  }
  if (type.empty()) {
    classify();
    module_log<"statvar">()->info("Statvar.generate_descriptives: '{}' type auto-classified as '{}'", name, type);
  }
  // The new set is built aside and replaces the stored one as a whole further down. Keys added
  // from outside, such as "removed", are lost with each run, and callers that need them must set
  // them again afterwards.
  Descriptives d;
  if (type == TYPE_CONTINUOUS) {
    const stats::ContinuousDescriptives s = stats::continuous_descriptives(c, normality_override_);
    d.set("N", count(s.N));
    d.set("missing", count(s.missing));
    d.set("normal_distribution", s.normal_distribution);
    d.set("mean", s.mean);
    d.set("STD", s.STD);
    d.set("median", s.median);
    d.set("q25", s.q25);
    d.set("q75", s.q75);
    d.set("IQR", s.IQR);
    d.set("min", s.min);
    d.set("max", s.max);
    if (s.vote_run) {
      normality_vote_ = s.vote;
      if (s.vote.shapiro.approximate)
        module_log<"statvar">()->info(
            "Statvar.generate_descriptives: '{}' has {} values; the Shapiro-Wilk p-value is approximate beyond 5000",
            name, s.N);
    }
  } else if (type == TYPE_DATETIME) {
    const stats::DatetimeDescriptives s = stats::datetime_descriptives(c);
    d.set("N", count(s.N));
    d.set("missing", count(s.missing));
    d.set("min", to_descriptive(s.min));
    d.set("max", to_descriptive(s.max));
  } else if (type == TYPE_CATEGORICAL) {
    const stats::CategoricalDescriptives s = stats::categorical_descriptives(c);
    d = categorical_descriptive_set(s);
    category_cells_.clear();
    // The counts are added up rather than assigned, because different values can share one text:
    // two values with the same text and counts 3 and 2 give one cell of 5.
    for (const stats::CategoryCount& f : s.frequencies) category_cells_[value_to_text(f.value)] += count(f.count);
    // Remembers which column the cells were counted from, so category_cell_counts can reuse them
    // without another pass over the data.
    category_cells_of_ = data();
  } else if (type == TYPE_BINARY) {
    const stats::BinaryDescriptives s = stats::binary_descriptives(c);
    d.set("N", count(s.N));
    d.set("missing", count(s.missing));
    d.set("c1", to_descriptive(s.c1));
    d.set("c1c", count(s.c1c));
    d.set("c1p", s.c1p);
    d.set("c1fp", s.c1fp);
    // Without a second category the four c2 keys stay absent. get_stats_labels takes a missing
    // "c2" as the sign to leave out the rows of category 2.
    if (s.has_c2) {
      d.set("c2", to_descriptive(s.c2));
      d.set("c2c", count(s.c2c));
      d.set("c2p", s.c2p);
      d.set("c2fp", s.c2fp);
    }
  } else {
    // Labels, and types with no branch of their own, get only the two counts.
    d.set("N", count(counts.N));
    d.set("missing", count(counts.missing));
  }
  descriptives_ = std::move(d);
  if (type == TYPE_DATETIME && counts.missing > 0) {
    // Dates without a value have no place on a time axis: they are dropped once and for all.
    std::vector<std::uint8_t> keep(c.size(), 0);
    for (std::size_t i = 0; i < c.size(); ++i) keep[i] = c.is_na(i) ? 0 : 1;
    // The stored descriptives still tell how many dates were missing: of 10 rows with 3 missing, N
    // is 7 and missing is 3, while the column now has 7 rows. The filtered copy is complete before
    // set_data replaces the column that c refers to.
    set_data(std::make_shared<const Column>(c.filter(keep)));
  }
  return true;
}

// Filters the current column by the outlier scan, then recalculates and redraws. The order
// matters: the statistics and the figure both read data(), so the new column must be in place
// first.
void Statvar::delete_outliers() {
  const std::shared_ptr<const Column> current = data();
  module_log<"statvar">()->info("Statvar.delete_outliers: '{}' n_before={}", name, current->size());
  // The flag is only cleared here. For a continuous variable with more than one value, the redraw
  // at the end scans the filtered column and may set it again.
  has_outliers_ = false;
  // Only the first deletion keeps the column. Later ones leave it alone, so restore_outliers goes
  // back to the state before all of them.
  if (!data_original_) data_original_ = current;  // columns are never changed in place
  const stats::OutlierScan scan = stats::find_outliers(*current);
  // Counted against the kept original and not the current column, so repeated deletions add up.
  // With 100 original rows, a first scan that keeps 95 gives 5, and a second that keeps 93 gives
  // 7.
  const std::int64_t removed = count(data_original_->size()) - count(scan.kept);
  module_log<"statvar">()->info("Statvar.delete_outliers: '{}' removed={} total (IQR bounds [{}, {}])", name, removed,
                                format_number(scan.fences.lower, ".4f"), format_number(scan.fences.upper, ".4f"));
  set_data(std::make_shared<const Column>(current->filter(scan.keep)));
  generate_descriptives();
  // Must follow generate_descriptives, which replaces the whole set and would drop this key.
  descriptives_.set("removed", removed);
  redraw();
}

// Undoes all deletions at once and does nothing when none was made. The recalculation drops the
// "removed" key, so the table shows 0 again, and the next deletion keeps a fresh original.
void Statvar::restore_outliers() {
  if (!data_original_) return;
  module_log<"statvar">()->info("Statvar.restore_outliers: '{}' restoring {} rows", name, data_original_->size());
  set_data(data_original_);
  data_original_.reset();
  generate_descriptives();
  redraw();
}

// Stores the manual answer, or clears it with an empty optional, and recalculates so that the
// continuous statistics take it into account. The figure is not redrawn.
void Statvar::set_normality_override(std::optional<bool> value) {
  // Held as a copy, because the pointer from find refers into descriptives_, which the
  // recalculation replaces. It is put back only while an original column is kept, that is, while a
  // deletion is still in force.
  std::optional<DescriptiveValue> removed;
  if (const DescriptiveValue* r = descriptives_.find("removed")) removed = *r;
  normality_override_ = value;
  generate_descriptives();
  if (removed && data_original_ && !descriptives_.find("removed")) descriptives_.set("removed", *removed);
}

// Turns the stored descriptives into translated rows in display order. It reads what
// generate_descriptives stored and does not calculate it anew, so that method has to run first
// after a change of data or type.
Statvar::StatLabels Statvar::get_stats_labels() {
  StatLabels out;
  auto add = [&](std::string_view key, LabelValue v) { out.emplace_back(tr(key), std::move(v)); };
  auto stored = [&](const char* key) { return label_value(descriptives_.find(key)); };
  auto num = [&](const char* key) { return number_of(descriptives_.find(key)); };
  if (type == TYPE_CONTINUOUS) {
    add("stat_n_entries", stored("N"));
    add("stat_missing_entries", stored("missing"));
    add("stat_removed_entries", stored("removed"));
    const auto* nd = descriptives_.find("normal_distribution");
    const bool normal = nd && std::holds_alternative<bool>(*nd) && std::get<bool>(*nd);
    // Values that never vary have no normality test behind them: they are not called "not normal".
    const bool constant = num("N") > 0 && num("min") == num("max");
    // A manual choice comes first, even for constant values; next comes the constant case, and
    // only then the test result. A column holding 4, 4, 4 is thus "not testable" unless the user
    // has decided.
    const char* key = normality_override_ ? (normal ? "stat_normal_manual" : "stat_not_normal_manual")
                      : constant          ? "stat_normality_not_testable"
                                          : (normal ? "stat_normal" : "stat_not_normal");
    add("stat_distribution", tr(key));
    // One value has no sd, and a column without values no mean: said in words, not "nan".
    const auto n3 = [](double x) { return number_text(x, ".3f"); };
    // A finite bound stays a number, rounded to three decimals, while NaN or infinity goes in as
    // text.
    const auto bound = [&](const char* k) -> LabelValue {
      const double x = num(k);
      if (std::isfinite(x)) return round_decimals(x, 3);
      return number_text(x, "");
    };
    add("stat_mean_sd", n3(num("mean")) + " \u00B1 " + n3(num("STD")));
    add("stat_median_iqr", n3(num("median")) + " (" + n3(num("IQR")) + ")");
    add("stat_q25", n3(num("q25")));
    add("stat_q75", n3(num("q75")));
    add("stat_min", bound("min"));
    add("stat_max", bound("max"));
  } else if (type == TYPE_DATETIME) {
    add("stat_n_entries", stored("N"));
    add("stat_missing_entries", stored("missing"));
    add("stat_min", stored("min"));
    add("stat_max", stored("max"));
  } else if (type == TYPE_CATEGORICAL) {
    add("stat_n_entries", stored("N"));
    add("stat_missing_entries", stored("missing"));
    add("stat_removed_entries", stored("removed"));
    add("stat_n_of_categories", stored("nr_categ"));
    add("stat_top_category", stored("top_categ"));
    add("stat_top_category_count", static_cast<std::int64_t>(std::llround(num("top_categ_c"))));
    add("stat_top_category_pct", f3(num("top_categ_p")));
    add("stat_top_category_valid_pct", f3(num("top_categ_fp")));
    add("stat_categories", std::string());
    std::vector<std::string> names;
    if (const auto* cats = descriptives_.find("categories"))
      if (const auto* list = std::get_if<std::vector<Value>>(cats))
        for (const Value& v : *list) names.push_back(value_to_text(v));
    // The names are sorted as texts and not by value, so "10" comes before "2".
    std::sort(names.begin(), names.end());
    const std::unordered_map<std::string, std::int64_t>& cells = category_cell_counts();
    std::vector<Value> sorted;
    for (const std::string& n : names) {
      // Looked up with find because the map is read-only here; a stored category that no longer
      // occurs in the column gets 0.
      const auto it = cells.find(n);
      out.emplace_back(n, it == cells.end() ? std::int64_t{0} : it->second);
      sorted.emplace_back(n);
    }
    // Writes the sorted list back, which is why this method cannot be const. From then on the
    // stored categories are texts, even if the column holds another type.
    descriptives_.set("categories", std::move(sorted));
  } else if (type == TYPE_LABEL) {
    add("stat_label_type", tr("stat_not_for_statistics"));
    add("stat_n_entries", stored("N"));
    add("stat_missing_entries", stored("missing"));
    add("stat_removed_entries", stored("removed"));
  } else if (type == TYPE_BINARY) {
    add("stat_n_entries", stored("N"));
    add("stat_missing_entries", stored("missing"));
    add("stat_category_1", stored("c1"));
    add("stat_category_1_count", stored("c1c"));
    add("stat_category_1_pct", f3(num("c1p")));
    add("stat_category_1_valid_pct", f3(num("c1fp")));
    if (descriptives_.find("c2")) {
      add("stat_category_2", stored("c2"));
      add("stat_category_2_count", stored("c2c"));
      add("stat_category_2_pct", f3(num("c2p")));
      add("stat_category_2_valid_pct", f3(num("c2fp")));
    }
  } else {
    add("stat_n_entries", stored("N"));
    add("stat_missing_entries", stored("missing"));
  }
  return out;
}

// Returns the cell count per category text and recounts only when the column has changed. The
// reference points to the member map, so its contents change with the next recount.
const std::unordered_map<std::string, std::int64_t>& Statvar::category_cell_counts() {
  const std::shared_ptr<const Column>& shown = data();
  // Comparing pointers is enough because columns are replaced and never changed in place. The
  // remembered pointer also keeps its column alive, so a new column cannot turn up at the same
  // address. Without a column the map is emptied.
  if (category_cells_of_ != shown || !shown) {
    category_cells_.clear();
    if (shown) {
      const Column& c = *shown;
      for (std::size_t i = 0; i < c.size(); ++i)
        if (!c.is_na(i)) ++category_cells_[value_to_text(c.value(i))];
    }
    category_cells_of_ = shown;
  }
  return category_cells_;
}

// Builds one small table per requested group, in the order of groups. Rows are matched by the text
// of their row label and not by position, so the two columns may differ in length and order.
std::vector<std::pair<std::string, Statvar::StatLabels>> Statvar::get_grouped_stats_labels(
    const Column& group_data, const std::vector<Value>& groups) const {
  // Group of each row label, both as texts.
  std::unordered_map<std::string, std::string> group_of;
  // Rows without a group value are left out and belong to no group. If a row label occurs twice,
  // the later one wins.
  for (std::size_t j = 0; j < group_data.size(); ++j)
    if (!group_data.is_na(j)) group_of[value_to_text(group_data.row_label(j))] = value_to_text(group_data.value(j));
  const Column& c = *data();
  std::vector<std::string> row_group(c.size());
  // The flag is needed because an unset entry of row_group is an empty text and would otherwise
  // match a group whose own text is empty.
  std::vector<std::uint8_t> has_group(c.size(), 0);
  for (std::size_t i = 0; i < c.size(); ++i) {
    const auto it = group_of.find(value_to_text(c.row_label(i)));
    if (it != group_of.end()) {
      row_group[i] = it->second;
      has_group[i] = 1;
    }
  }
  std::vector<std::pair<std::string, StatLabels>> out;
  for (const Value& g : groups) {
    const std::string key = value_to_text(g);
    std::vector<std::size_t> rows;
    for (std::size_t i = 0; i < c.size(); ++i)
      if (has_group[i] && row_group[i] == key) rows.push_back(i);
    std::size_t n = 0;
    for (std::size_t i : rows) n += c.is_na(i) ? 0 : 1;
    // Missing cells of this variable within the group: 5 matching rows of which 3 have a value
    // give n = 3 and m = 2. A group without rows still gets its table, with 0 and 0.
    const std::size_t m = rows.size() - n;
    StatLabels t;
    t.emplace_back(tr("stat_n"), count(n));
    t.emplace_back(tr("stat_missing"), count(m));
    // A standard deviation needs at least two values; a smaller group shows only its two counts.
    if (type == TYPE_CONTINUOUS && n >= 2) {
      std::vector<double> x;
      for (std::size_t i : rows)
        if (!c.is_na(i)) x.push_back(c.as_double(i));
      // The sort is needed by quantile_sorted, and it makes the first and last elements the
      // minimum and maximum.
      std::sort(x.begin(), x.end());
      const double q1 = stats::quantile_sorted(x, 0.25), q3 = stats::quantile_sorted(x, 0.75);
      t.emplace_back(tr("stat_mean"), f3(stats::mean(x)));
      t.emplace_back(tr("stat_sd"), f3(stats::standard_deviation(x)));
      t.emplace_back(tr("stat_median"), f3(stats::quantile_sorted(x, 0.5)));
      t.emplace_back(tr("stat_iqr"), f3(q3 - q1));
      t.emplace_back(tr("stat_min"), f3(x.front()));
      t.emplace_back(tr("stat_max"), f3(x.back()));
    } else if (type == TYPE_CATEGORICAL || type == TYPE_BINARY) {
      // Descending frequency; equal counts keep the order of first appearance.
      std::vector<std::pair<std::string, std::size_t>> freq;
      std::unordered_map<std::string, std::size_t> at;
      for (std::size_t i : rows) {
        if (c.is_na(i)) continue;
        const std::string v = value_to_text(c.value(i));
        // The map gives each text its position in freq, and a new text is appended at the end. The
        // values b, a, b give b position 0 and a position 1, with counts 2 and 1.
        const auto [it, fresh] = at.emplace(v, freq.size());
        if (fresh) freq.emplace_back(v, 0);
        ++freq[it->second].second;
      }
      std::stable_sort(freq.begin(), freq.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
      for (const auto& [v, k] : freq) {
        // The share refers to the values present, without the missing ones: 2 of 3 gives 66.7
        // percent.
        const double pct = n == 0 ? 0.0 : static_cast<double>(k) * 100.0 / static_cast<double>(n);
        t.emplace_back(v, std::to_string(k) + " (" + format_number(pct, ".1f") + "%)");
      }
    }
    out.emplace_back(key, std::move(t));
  }
  return out;
}

}  // namespace tvx
