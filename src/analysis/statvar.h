#pragma once
// A variable: one column of the loaded table with its cleaned name, its type and what the
// descriptives run and the figures add to it.
#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "core/column.h"
#include "core/deferred_column.h"
#include "core/value.h"
#include "stats/normality.h"

namespace tvx {

struct FigurePair;
struct PlainValue;
namespace stats {
struct CategoricalDescriptives;
}

// A value of the descriptives: numbers, booleans, texts, dates or a list of category values.
using DescriptiveValue = std::variant<std::int64_t, double, bool, std::string, Date, DateTime, std::vector<Value>>;

// Descriptive statistics by key, in the order they were set.
class Descriptives {
 public:
  void set(const std::string& key, DescriptiveValue v);
  const DescriptiveValue* find(const std::string& key) const;
  bool empty() const { return items_.empty(); }
  std::size_t size() const { return items_.size(); }
  void clear() { items_.clear(); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  std::vector<std::pair<std::string, DescriptiveValue>> items_;
};

// A type change the values do not allow; what() is the translated message for the user.
class TypeChangeRefused : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// A column's cells as a variable holds them: converted (convert_series_dtype) and, when they
// are dates, read as dates (detect_dates), with the format of a text column's dates. This part of
// making a variable depends on the column alone, so a table's columns may be read so on several
// threads before their variables are made in order.
struct VariableCells {
  Column data;
  bool dates = false;
  std::string date_format;  // empty for a native date column
};
VariableCells read_variable_cells(Column column);

class Statvar {
 public:
  static constexpr std::string_view TYPE_CONTINUOUS = "continuous";
  static constexpr std::string_view TYPE_DATETIME = "datetime";
  static constexpr std::string_view TYPE_CATEGORICAL = "categorical";
  static constexpr std::string_view TYPE_BINARY = "binary";
  static constexpr std::string_view TYPE_LABEL = "label";

  // Every field at its default; the name cleaner is not touched.
  Statvar() = default;
  // Cleans the name (registering it with the process-wide NameCleaner), converts the column
  // (convert_series_dtype) and detects dates: a date column, or a text column whose cells read as
  // dates in one of the known formats, becomes "datetime"; otherwise the variable is untyped.
  Statvar(const std::string& name, Column data);
  // The same of cells that read_variable_cells() has read already.
  Statvar(const std::string& name, VariableCells cells);

  // Sets the type by hand (one of the five type texts; anything else throws
  // std::invalid_argument) and clears what depended on the old type. The data are not converted,
  // except that a change to continuous reads texts that are numbers ("16.7", by the CSV reader's
  // grammar) as those numbers. Throws TypeChangeRefused (the old type and data kept) when the
  // values cannot be read as the new type: other texts, or dates, made continuous. Its message
  // says which values, for the user.
  void change_type(std::string_view new_type);

  // Types an untyped variable by its values (classify_columns); a typed one keeps its type.
  void classify();

  // Computes `descriptives()` for the variable's type (typing an untyped variable first). False
  // when every cell is missing: then only N (0) and missing are set and the type stays as it is.
  // A datetime variable drops its missing cells for good.
  bool generate_descriptives();

  // Keeps the cells within the outlier fences of the current data (a first removal backs the
  // data up), regenerates and records in `removed` how many cells the backup has beyond the kept.
  void delete_outliers();
  // Brings the backed-up data back; nothing happens without a backup.
  void restore_outliers();

  // Builds and stores the figure of the variable's type: `figure()` and `fig_type()` (the kind drawn;
  // 0 or 1 values give the too-little-data placeholder, "Histogram"), `height` pixels high and
  // trunc(height / aspect_ratio) wide. Remembers the three arguments for the redraws of a type
  // change and the outlier actions, and sets `has_outliers()` (continuous variables only).
  // Throws std::invalid_argument for a size that is not positive and finite.
  void draw_desc_plot(double height, double aspect_ratio, std::shared_ptr<const void> setting = nullptr);
  // The figure of one of the fifteen single-variable kinds for the data as they are, not stored;
  // the type is not checked. Throws std::invalid_argument "Unknown descriptive plot type: '{kind}'"
  // for any other text.
  FigurePair generate_plot_for_type(std::string_view plot_type, int width, int height) const;

  // A value of a label table: a text or a number.
  using LabelValue = std::variant<std::string, double, std::int64_t>;
  using StatLabels = std::vector<std::pair<std::string, LabelValue>>;
  // The summary table of the variable, labels in the current interface language. For a
  // categorical variable the stored categories become their sorted text forms.
  StatLabels get_stats_labels();
  // One summary table per group value, in the order given; `group_data` holds the group of each
  // row label of `data`.
  std::vector<std::pair<std::string, StatLabels>> get_grouped_stats_labels(const Column& group_data,
                                                                           const std::vector<Value>& groups) const;

  // The data column. It is never changed in place: a change builds a new column and swaps it in,
  // so a worker that took the pointer keeps a consistent snapshot. Deferred data are laid out by
  // the first read.
  const std::shared_ptr<const Column>& data() const { return deferred_ ? deferred_->get() : data_; }
  void set_data(std::shared_ptr<const Column> d) {
    data_ = std::move(d);
    deferred_.reset();
  }
  // Data made only when first read; copies of the variable share them, and so lay them out once.
  void set_deferred_data(std::shared_ptr<const DeferredColumn> d) {
    deferred_ = std::move(d);
    data_.reset();
  }
  // Whether the data exist as a column (false for deferred data not read yet).
  bool data_laid_out() const { return !deferred_ || deferred_->made(); }

  std::string name;
  std::string type;  // empty until typed

  const Descriptives& descriptives() const { return descriptives_; }
  // The current figure document and the kind it was drawn as (set by the first draw).
  const std::shared_ptr<const nlohmann::ordered_json>& figure() const { return figure_; }
  const std::optional<std::string>& fig_type() const { return fig_type_; }
  bool has_outliers() const { return has_outliers_; }
  // The backup the first outlier removal took; none before it and after a restore.
  const std::shared_ptr<const Column>& data_original() const { return data_original_; }
  const std::optional<bool>& normality_override() const { return normality_override_; }
  // The four-criteria vote behind the last verdict of a continuous variable; none when the
  // override decided or the variable is not continuous.
  const std::optional<stats::NormalityVote>& normality_vote() const { return normality_vote_; }
  // The size of the last draw, which the redraws of a type change and the outlier actions keep.
  const std::optional<double>& fig_height() const { return fig_height_; }
  const std::optional<double>& fig_aspect_ratio() const { return fig_aspect_ratio_; }
  // The font table passed to the last draw, passed on to the redraws only.
  const std::shared_ptr<const void>& setting() const { return setting_; }
  // The names of the table's variables a derived variable was built from (a pair of columns, the
  // long form of wide measurements, a coded event, three dates); empty for a variable of the table.
  // A result computed on it counts as computed on them when their data change.
  const std::vector<std::string>& derived_from() const { return derived_from_; }

  // Decides the normality verdict by hand (none gives it back to the four criteria) and describes
  // the variable again. Describing forgets how many values an outlier removal took; while the
  // data are still trimmed (a backup exists) the count is carried over rather than shown as 0.
  void set_normality_override(std::optional<bool> value);
  // Records one descriptive without describing the variable: how a worker's private copy carries
  // the verdict ("normal_distribution") of the shared one.
  void record_descriptive(const std::string& key, DescriptiveValue value) { descriptives_.set(key, std::move(value)); }
  // A figure made elsewhere (the plot editor's Save) replaces the current one, with its kind.
  // The size and setting of the last draw stay for the redraws.
  void set_figure(std::shared_ptr<const nlohmann::ordered_json> doc, std::optional<std::string> kind);
  // The variable is derived from these variables of the table: it has no outlier backup of its
  // own (a coded event starts as a copy of its event variable, backup and all).
  void set_derived_from(std::vector<std::string> names) {
    derived_from_ = std::move(names);
    data_original_.reset();
  }

 private:
  // The project loader restores every field as it was saved.
  friend void read_statvar_record(const PlainValue& value, Statvar& var);

  // Draws again with the stored size and setting; nothing before the first draw.
  void redraw();
  // The cell count of each category by its text, as the summary table lists it.
  const std::unordered_map<std::string, std::int64_t>& category_cell_counts();

  Descriptives descriptives_;
  std::shared_ptr<const nlohmann::ordered_json> figure_;
  std::optional<std::string> fig_type_;
  bool has_outliers_ = false;
  std::shared_ptr<const Column> data_original_;
  std::optional<bool> normality_override_;
  std::optional<stats::NormalityVote> normality_vote_;
  std::shared_ptr<const void> setting_;  // the font table passed to the last draw, passed on only
  std::optional<double> fig_height_;
  std::optional<double> fig_aspect_ratio_;
  std::vector<std::string> derived_from_;
  std::shared_ptr<const Column> data_;
  std::shared_ptr<const DeferredColumn> deferred_;
  // The counts above and the column they were counted in. The descriptives fill them from their
  // frequency table, so that showing a large categorical variable does not count its cells again;
  // a column swapped in since (a type change, a project's data) is counted when first shown.
  std::shared_ptr<const Column> category_cells_of_;
  std::unordered_map<std::string, std::int64_t> category_cells_;
};

// True for the five type texts.
bool is_variable_type(std::string_view type);

// The single-variable figure kinds a variable of this type is drawn in, its default first:
// six distribution kinds for a continuous variable, four count kinds for categorical and binary
// ones, four time kinds for dates and the top-10 bar for labels. Empty for an unknown type.
std::vector<std::string_view> variable_plot_kinds(std::string_view type);
// Those of them that draw a figure of their own kind from `valid` values: none from no value, and
// from one neither a violin, an ECDF nor boxes per period (each needs two; below that the builders
// draw the placeholder or another kind).
std::vector<std::string_view> variable_plot_kinds(std::string_view type, std::size_t valid);

// Int columns stay; Float columns whose values are all finite whole numbers within the range of a
// 64-bit integer become Int columns (missing and NaN cells missing); every other column is returned
// as it is.
Column convert_series_dtype(const Column& data);
Column convert_series_dtype(Column&& data);

// The automatic type of a column (n cells, u distinct non-missing values). Numeric storage (Int,
// Float, Bool): u <= 2 "binary", u < T(n) "categorical", else "continuous", with
// T(n) = min(max_nr_categ, max(round_half_even(0.05 n), min_nr_categ)). Other storage: u == 2
// "binary", u < label_threshold "categorical", else "label".
std::string classify_columns(const Column& data);

// The descriptives a categorical variable keeps, from its column's description.
Descriptives categorical_descriptive_set(const stats::CategoricalDescriptives& s);

// Date detection: the Date column a native date-time column gives (time of day dropped), or the
// DateTime column of a text column that reads as dates in the first accepted format (more than a
// third of unreadable or missing cells rejects a format); none otherwise. `format` receives the
// accepted format.
std::optional<Column> detect_dates(const Column& data, std::string* format = nullptr);

}  // namespace tvx
