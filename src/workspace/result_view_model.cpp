/*
 * Turns one analysis result into the texts, flags and sizes that a result view needs. The table
 * builders share the helpers above them: cell texts come from a rounded or plain copy of each
 * value, while highlight flags are computed from the source table's own cells, so rounding never
 * decides a highlight. The pairwise section first checks the verdict, then passes its table or
 * tables through the pairwise builder. The functions keep no state between calls, so they can be
 * called in any order. The pixel helpers are plain arithmetic on measured sizes, with fallbacks
 * for columns or boxes that have no size yet.
 */
#include "workspace/result_view_model.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "core/i18n.h"
#include "core/number_format.h"

namespace tvx::gui {

// --- Title -------------------------------------------------------------------------------------

namespace {

// A letter, digit, underscore or dot ("Sepal.Length"), or a byte of a character beyond ASCII (a
// letter of a name).
bool name_char(char c) {
  // The cast comes first because std::isalnum is undefined for a negative char, which bytes from
  // 0x80 up can be.
  const auto u = static_cast<unsigned char>(c);
  return u >= 0x80 || std::isalnum(u) || c == '_' || c == '.';
}

// Where `phrase` stands at or after `from` as a whole name, not inside a word ("t" in "Results"),
// or npos.
std::size_t whole_name_at(const std::string& text, const std::string& phrase, std::size_t from) {
  // A hit inside a word moves the search on by one character, not by the phrase's length, so
  // overlapping candidates are tried too. The phrase must not be empty, since front() and back()
  // are read below.
  for (std::size_t s = text.find(phrase, from); s != std::string::npos; s = text.find(phrase, s + 1)) {
    const std::size_t e = s + phrase.size();
    // An edge needs a boundary only where the phrase itself has a name character there. A phrase
    // ending in ")" may therefore be followed directly by a letter.
    const bool starts = s == 0 || !name_char(text[s - 1]) || !name_char(phrase.front());
    const bool ends = e == text.size() || !name_char(text[e]) || !name_char(phrase.back());
    if (starts && ends) return s;
  }
  return std::string::npos;
}

}  // namespace

std::vector<TitleRun> title_runs(const std::string& text, const std::vector<std::string>& phrases) {
  std::vector<TitleRun> runs;
  // Neighbouring runs of the same weight are merged, so the result alternates between plain and
  // bold. This lets the prefix and the text before the first name be pushed separately and still
  // form one run.
  auto push = [&runs](std::string s, bool bold) {
    if (s.empty()) return;
    if (!runs.empty() && runs.back().bold == bold) runs.back().text += s;
    else runs.push_back({std::move(s), bold});
  };
  // The names follow the test's name, which ends at the first ": " ("Results T-Test: T and group").
  const std::size_t names_at = text.find(": ");
  // Everything before this position is pushed as plain text, so a "T" in "T-Test" cannot be taken
  // for a variable named "T". Without a ": " the search covers the whole text.
  std::size_t p = names_at == std::string::npos ? 0 : names_at + 2;
  push(text.substr(0, p), false);
  for (const auto& phrase : phrases) {
    // An empty phrase would match everywhere and bold nothing: skip it like a missing one.
    if (phrase.empty()) continue;
    const std::size_t s = whole_name_at(text, phrase, p);
    if (s == std::string::npos) continue;
    push(text.substr(p, s - p), false);
    push(phrase, true);
    // The next phrase is searched from here, so phrases must come in the order of the text. For
    // "Results T-Test: T and group" with "T", "group" the runs are "Results T-Test: " plain, "T"
    // bold, " and " plain, "group" bold.
    p = s + phrase.size();
  }
  push(text.substr(p), false);
  return runs;
}

std::string result_title(const StatAnalysis& stat) {
  std::string title = "Results " + shown_test_name(stat.test.value_or("")) + ": " + stat.describe_variables();
  // A result whose data changed since it was computed says so where it is named.
  if (const std::string mark = stat.data_changed_mark(); !mark.empty()) title += " \u2014 " + mark;
  return title;
}

// --- Cells -------------------------------------------------------------------------------------

namespace {

std::optional<double> parse_number(const std::string& s) {
  // Python's float(): surrounding blanks allowed, the whole rest must be the number.
  std::size_t b = s.find_first_not_of(" \t\n\r");
  if (b == std::string::npos) return std::nullopt;
  std::size_t e = s.find_last_not_of(" \t\n\r");
  const std::string core = s.substr(b, e - b + 1);
  const char* first = core.c_str();
  char* end = nullptr;
  const double x = std::strtod(first, &end);
  // Both a text with no leading number and one with a remainder are refused: "0.05 " reads as 0.05
  // after trimming, "12abc" gives none.
  if (end == first || *end != '\0') return std::nullopt;
  return x;
}

double round3(double x) {
  // NaN and infinities skip the trip through text and come back unchanged.
  if (!std::isfinite(x)) return x;
  // The correctly rounded decimal text, read back: what rounding to 3 places gives in Python.
  return std::strtod(format_number(x, ".3f").c_str(), nullptr);
}

bool is_number_kind(const Column& c) {
  return c.kind() == ValueKind::Int || c.kind() == ValueKind::Float || c.kind() == ValueKind::Bool;
}

int column_index(const Table& t, const std::string& label) {
  // With duplicate labels the first column wins; -1 means there is no such column.
  const auto& labels = t.column_labels();
  const auto it = std::find(labels.begin(), labels.end(), label);
  return it == labels.end() ? -1 : static_cast<int>(it - labels.begin());
}

// The caller's row count must not exceed the table's, as each row's cell is read. A table without
// the column gets all flags false rather than an error.
std::vector<bool> highlight_by(const Table& t, const std::string& column, std::size_t rows) {
  std::vector<bool> flags(rows, false);
  const int j = column_index(t, column);
  if (j < 0) return flags;
  for (std::size_t i = 0; i < rows; ++i) flags[i] = p_highlights(t.cell(i, static_cast<std::size_t>(j)));
  return flags;
}

std::vector<std::string> rounded_row(const Table& t, std::size_t i) {
  std::vector<std::string> row;
  row.reserve(t.cols());
  for (std::size_t j = 0; j < t.cols(); ++j) row.push_back(rounded_cell(t.cell(i, j)));
  return row;
}

}  // namespace

std::string rounded_cell(const Value& v) {
  // Only floats are rounded: 0.0496 becomes "0.05" and 2.0 becomes "2.0", while an integer 2 stays
  // "2".
  if (const auto* d = std::get_if<double>(&v)) return python_repr(round3(*d));
  return value_to_text(v);
}

// A bool is deliberately not counted as a number here and gives none, like a missing cell.
std::optional<double> p_as_number(const Value& v) {
  if (const auto* d = std::get_if<double>(&v)) return *d;
  if (const auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
  if (const auto* s = std::get_if<std::string>(&v)) return parse_number(*s);
  return std::nullopt;
}

bool p_highlights(const Value& v) {
  // A table that writes small p-values as a bound ("<0.001") highlights them as what they are.
  if (const auto* s = std::get_if<std::string>(&v); s && s->starts_with('<')) {
    const auto bound = parse_number(s->substr(1));
    // The bound itself may equal 0.05, because every value below it is then under the limit:
    // "<0.001" and "<0.05" are highlighted, "<0.1" is not. The plain comparison below stays
    // strict.
    return bound && *bound <= 0.05;
  }
  const auto p = p_as_number(v);
  return p && !std::isnan(*p) && *p < 0.05;
}

std::string pairwise_p_text(const Value& v) {
  const auto p = p_as_number(v);
  if (!p) return value_to_text(v);
  // NaN must be caught before the comparison, which would be false for it and let it reach the
  // number format.
  if (std::isnan(*p)) return "-";
  if (*p < 0.001) return "<0.001";
  return format_number(*p, ".3f");
}

// --- Tables ------------------------------------------------------------------------------------

bool is_plain_numbering(const Table& t) {
  const RowLabels& labels = t.row_labels();
  // Absent labels count as plain numbering. generic_view relies on this: it dereferences the
  // labels only when this function returned false.
  if (!labels) return true;
  if (!labels->name().empty() || labels->kind() != ValueKind::Int) return false;
  for (std::size_t i = 0; i < labels->size(); ++i) {
    if (labels->is_null(i) || labels->int_data()[i] != static_cast<std::int64_t>(i)) return false;
  }
  return true;
}

ShownTable summary_view(const Table& t) {
  ShownTable s;
  s.headers = t.column_labels();
  for (std::size_t i = 0; i < t.rows(); ++i) s.rows.push_back(rounded_row(t, i));
  s.highlight = highlight_by(t, "P-Value", t.rows());
  s.height = static_cast<int>(t.rows());
  return s;
}

ShownTable generic_view(const Table& t) {
  ShownTable s;
  const bool index = !is_plain_numbering(t);
  if (index) s.headers.push_back(t.row_labels()->name());
  for (const auto& h : t.column_labels()) s.headers.push_back(h);
  // The row cap bounds the texts built, and the height below is capped separately: a table of 500
  // rows gives 200 shown rows in a widget 20 rows high.
  const std::size_t n = std::min(t.rows(), kGenericRowCap);
  for (std::size_t i = 0; i < n; ++i) {
    std::vector<std::string> row;
    if (index) row.push_back(value_to_text(t.row_label(i)));
    for (std::size_t j = 0; j < t.cols(); ++j) {
      const Column& c = t.column(j);
      if (c.is_na(i)) row.push_back("");
      else if (is_number_kind(c)) row.push_back(rounded_cell(c.value(i)));
      else row.push_back(value_to_text(c.value(i)));
    }
    s.rows.push_back(std::move(row));
  }
  s.highlight.assign(n, false);
  s.height = std::min(static_cast<int>(t.rows()), kGenericHeightCap);
  return s;
}

namespace {

// A running sum that stays whole while every added value is whole, as a table of counts does.
struct CellSum {
  bool whole = true;
  std::int64_t i = 0;
  double d = 0;
  void add(const Value& v) {
    if (const auto* x = std::get_if<std::int64_t>(&v)) {
      i += *x;
      d += static_cast<double>(*x);
    } else if (const auto* y = std::get_if<double>(&v)) {
      whole = false;
      d += *y;
    } else if (const auto* b = std::get_if<bool>(&v)) {
      i += *b ? 1 : 0;
      d += *b ? 1 : 0;
    }
  }
  std::string text() const { return whole ? std::to_string(i) : python_repr(d); }
};

}  // namespace

ShownTable contingency_view(const Table& t) {
  ShownTable s;
  s.headers.push_back("Group");
  for (const auto& h : t.column_labels()) s.headers.push_back(h);
  s.headers.push_back("Sum");
  // Each cell goes into its row's sum, its column's sum and the total in one pass. Rows 3, 4 and
  // 5, 6 give row sums 7 and 11, column sums 8 and 10, and a total of 18. Wholeness is tracked per
  // sum, so a float in one column leaves the other column sums whole.
  std::vector<CellSum> col_sums(t.cols());
  CellSum total;
  for (std::size_t i = 0; i < t.rows(); ++i) {
    std::vector<std::string> row{value_to_text(t.row_label(i))};
    CellSum row_sum;
    for (std::size_t j = 0; j < t.cols(); ++j) {
      const Value v = t.cell(i, j);
      row.push_back(value_to_text(v));
      row_sum.add(v);
      col_sums[j].add(v);
      total.add(v);
    }
    row.push_back(row_sum.text());
    s.rows.push_back(std::move(row));
  }
  std::vector<std::string> sum_row{"Sum"};
  for (const auto& c : col_sums) sum_row.push_back(c.text());
  sum_row.push_back(total.text());
  s.rows.push_back(std::move(sum_row));
  s.highlight.assign(s.rows.size(), false);
  s.height = static_cast<int>(s.rows.size()) + 1;
  return s;
}

ShownTable anova_view(const Table& t) {
  ShownTable s;
  s.headers.push_back("Analysis");
  for (const auto& h : t.column_labels()) s.headers.push_back(h);
  for (std::size_t i = 0; i < t.rows(); ++i) {
    std::vector<std::string> row{value_to_text(t.row_label(i))};
    for (auto& c : rounded_row(t, i)) row.push_back(std::move(c));
    s.rows.push_back(std::move(row));
  }
  // The flags are looked up in the source table, so the extra leading "Analysis" column does not
  // shift the position of "P-Value".
  s.highlight = highlight_by(t, "P-Value", t.rows());
  s.height = static_cast<int>(t.rows()) + 1;
  return s;
}

ShownTable pairwise_view(const Table& t) {
  ShownTable s;
  s.headers = t.column_labels();
  const int p = column_index(t, "P-Value");
  const int raw = column_index(t, "Raw P");
  for (std::size_t i = 0; i < t.rows(); ++i) {
    auto row = rounded_row(t, i);
    // The rounded text is replaced from the source cell, because rounding first would turn 0.0004
    // into "0.0" instead of "<0.001".
    if (p >= 0) row[static_cast<std::size_t>(p)] = pairwise_p_text(t.cell(i, static_cast<std::size_t>(p)));
    if (raw >= 0) row[static_cast<std::size_t>(raw)] = pairwise_p_text(t.cell(i, static_cast<std::size_t>(raw)));
    s.rows.push_back(std::move(row));
  }
  s.highlight = highlight_by(t, "P-Value", t.rows());
  s.height = static_cast<int>(t.rows());
  return s;
}

int narrow_column_width(int header_px, int frame_width, int columns) {
  const int share = columns > 0 ? frame_width / columns : frame_width;
  // With a header of 80 px and 5 columns in 600 px, the share is 120 and the column gets 90.
  return std::min(header_px + 10, share);
}

int share_column_width(int frame_width, int columns, int minimum) {
  const int share = columns > 0 ? frame_width / columns : frame_width;
  return std::max(minimum, share);
}

int fitted_column_width(int rule_width, int header_px, const std::vector<int>& cell_px) {
  int content = header_px;
  for (int c : cell_px) content = std::max(content, c);
  // For a rule width of 70, a header of 60 and a widest cell of 85, the column becomes 105 wide.
  return std::max(rule_width, content + 20);
}

// --- Pairwise section --------------------------------------------------------------------------

bool is_significant(const SigP& sig) {
  if (const auto* b = std::get_if<bool>(&sig)) return *b;
  if (const auto* s = std::get_if<stats::Significance>(&sig)) return s->value() == 1;
  return false;
}

PairwiseSection pairwise_section(const StatAnalysis& stat) {
  PairwiseSection s;
  // Without a table or a significant verdict the default section goes back, with shown false and
  // no tables.
  if (!stat.pairwise_table || !is_significant(stat.sig_p)) return s;
  s.shown = true;
  s.heading = stat.pairwise_test.value_or("");
  s.explanation = stat.pairwise_description();
  if (const auto* single = std::get_if<Table>(&*stat.pairwise_table)) {
    const auto names = StatAnalysis::slot_names(stat.v1);
    const std::string name = names.empty() ? "" : names.front();
    s.tables.emplace_back("Category: " + name, pairwise_view(*single));
  } else {
    for (const auto& [label, table] : std::get<TableMap>(*stat.pairwise_table))
      s.tables.emplace_back("Category: " + label, pairwise_view(table));
  }
  return s;
}

// --- Sizes -------------------------------------------------------------------------------------

int explanation_width(int column_width) { return std::max(column_width - 15, 200); }
int wrap_length(int column_width) { return std::max(column_width - 30, 200); }

int box_chars_fitting(int wanted, int room, int char_px, int frame_px) {
  constexpr int kLeast = 8;
  if (char_px <= 0 || room <= 1) return wanted;  // not laid out yet: as wanted
  // The lower limit drops to `wanted` when that is under 8, since std::clamp requires its lower
  // bound not to exceed the upper. For 20 wanted characters of 7 px and a 20 px frame, a room of
  // 100 px gives 11 and a room of 50 px gives 8.
  return std::clamp((room - frame_px) / char_px, std::min(kLeast, wanted), wanted);
}

std::optional<std::pair<double, double>> picture_size(int column_width, int column_height) {
  if (column_width <= 1 || column_height <= 1) return std::nullopt;
  return std::make_pair(0.85 * column_width, 0.55 * column_height);
}

render::RenderOptions result_picture_options(std::pair<double, double> size) {
  return render::picture_in_area({size.first, size.second});
}

int text_line_count(const std::string& text) {
  // An empty text counts as one line, and a trailing line break adds one: "a\n" gives 2.
  return 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace tvx::gui
