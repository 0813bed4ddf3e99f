#pragma once
// What the result view shows of one analysis result, worked out without a display: the title
// with its bold names, the result tables as rows of cell texts with their highlighted rows and
// heights, and the pairwise section. The view only turns these into widgets.
//
// Every table here is built from the result's own table without changing it: rounding, the added
// sums and the row cap exist only in the shown copy, so exports and saved projects keep full
// precision.
#include <optional>
#include <string>
#include <vector>

#include "analysis/stat_analysis.h"
#include "core/table.h"
#include "core/value.h"
#include "render/render.h"

namespace tvx::gui {

// --- Title -------------------------------------------------------------------------------------

struct TitleRun {
  std::string text;
  bool bold = false;
  bool operator==(const TitleRun&) const = default;
};

// The text cut into plain and bold runs: each phrase, in the given order, is looked for after the
// first ": " (the test's name before it holds no variable) and at or after the end of the previous
// bold phrase (case-sensitive), as a whole name (not inside a word: "t" is not found in "clock"),
// and made bold where found; a phrase that is not found is skipped and the search position stays.
// Empty runs are left out.
std::vector<TitleRun> title_runs(const std::string& text, const std::vector<std::string>& phrases);

// "Results {test}: {variables}", the test by the name the user knows it by (shown_test_name).
std::string result_title(const StatAnalysis& stat);

// --- Tables ------------------------------------------------------------------------------------

// A table as the view shows it: headings, the cell texts row by row, which rows take the accent
// colour, and how many rows high the table widget is.
struct ShownTable {
  std::vector<std::string> headers;
  std::vector<std::vector<std::string>> rows;
  std::vector<bool> highlight;  // one flag per row
  int height = 0;
};

// A cell rounded to 3 decimals as the shown copy writes it: floats in Python's repr form of the
// rounded value ("0.123", "1.0", "nan"), every other value as value_to_text gives it.
std::string rounded_cell(const Value& v);

// A p-value as numbers count it: ints and floats (NaN included) and numeric texts; none for a
// missing cell or a text that does not read as a number.
std::optional<double> p_as_number(const Value& v);

// The highlight rule of the result tables: a number below 0.05 (NaN, 0.05 itself, "-", "nan",
// missing cells and other texts are never highlighted). Decided on the unrounded value, so a
// p-value of 0.0496 keeps its highlight although its rounded copy reads 0.05.
bool p_highlights(const Value& v);

// A pairwise p-value for display: "<0.001" below 0.001, "-" for NaN, three decimals otherwise,
// and a text that does not read as a number unchanged.
std::string pairwise_p_text(const Value& v);

// Summary table: its own columns (no row labels), rounded, highlighted by "P-Value", as many rows
// high as it has rows.
ShownTable summary_view(const Table& t);
// Survival and event tables: the row labels first (headed by their name) unless they are the plain
// numbering 0, 1, 2 ... without a name; numeric columns rounded and missing cells empty; at most
// kGenericRowCap rows, at most kGenericHeightCap rows high.
inline constexpr std::size_t kGenericRowCap = 200;
inline constexpr int kGenericHeightCap = 20;
ShownTable generic_view(const Table& t);
// Contingency table: "Group" (the row labels), the columns, then a "Sum" column of the row sums;
// then a "Sum" row of the column sums whose last cell is the grand total. Values as stored.
ShownTable contingency_view(const Table& t);
// ANOVA table: "Analysis" (the model terms), then the columns rounded; highlighted by "P-Value".
ShownTable anova_view(const Table& t);
// A pairwise table: rounded, with "P-Value" and "Raw P" written from the raw values by
// pairwise_p_text; highlighted by the raw "P-Value" only.
ShownTable pairwise_view(const Table& t);

// Whether the row labels are the plain numbering 0, 1, 2 ... with no name.
bool is_plain_numbering(const Table& t);

// Column widths in pixels. Summary and pairwise tables: the smaller of the header's width plus 10
// and an equal share of the frame; generic tables at least 70 px, contingency and ANOVA at least
// 50 px. A share is the frame width divided by the column count (integer division).
int narrow_column_width(int header_px, int frame_width, int columns);
int share_column_width(int frame_width, int columns, int minimum);
// The width a column is given: the rule's width, widened until the header and every cell fit
// with 20 px to spare, so that no text is cut ("Odds_Ratio", "Significance").
int fitted_column_width(int rule_width, int header_px, const std::vector<int>& cell_px);

// --- Pairwise section --------------------------------------------------------------------------

struct PairwiseSection {
  bool shown = false;  // only a significant result with a pairwise table shows it
  std::string heading;
  std::string explanation;
  std::vector<std::pair<std::string, ShownTable>> tables;  // caption "Category: {name}", table
};

// Whether the verdict counts as significant: a Significance of 1, or plain true.
bool is_significant(const SigP& sig);

// The section of a result. A single table is captioned with the first slot's name; a map gives one
// table per entry in its order.
PairwiseSection pairwise_section(const StatAnalysis& stat);

// --- Sizes -------------------------------------------------------------------------------------

// The explanation box and the wrapped labels of the left column follow its width W:
// max(W - 15, 200) and max(W - 30, 200) pixels.
int explanation_width(int column_width);
int wrap_length(int column_width);
// The width in characters of a box meant to be `wanted` characters wide, narrowed so that it fits
// `room` pixels: each character is `char_px` wide and the box's border and arrow take `frame_px`.
// Never narrower than 8 characters.
int box_chars_fitting(int wanted, int room, int char_px, int frame_px);
// The picture's size from the right column's measured size: 85 % of its width and 55 % of its
// height; none while the column has not been laid out (a size of 1).
std::optional<std::pair<double, double>> picture_size(int column_width, int column_height);
// How the picture is drawn at that size: laid out at it (the figure was built for another), its
// title broken into lines and its legends set below the plot where the picture would cut them.
render::RenderOptions result_picture_options(std::pair<double, double> size);

// The lines of a result text: at least one, split at line breaks.
int text_line_count(const std::string& text);

}  // namespace tvx::gui
