#pragma once
// The variables that the special set-up frames build before their batch: paired columns stacked
// two by two, wide repeated measures melted into long form, the survival event coded from a
// chosen value, and time and event derived from three dates. Headless; the set-up panel calls
// these and hands their results to the batch, so they belong to the results and never enter the
// variable lists.
//
// Paired and repeated measures are aligned on the table's row labels, not on positions: after an
// outlier removal a variable lacks the removed rows, and stacking it by position would pair one
// subject's value with another's. Every variable is laid out over the union of the row labels of
// the variables given (their backed-up data included), a removed value missing in its own row, so
// all pairs of one table have one length and one condition code fits them all.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/statvar.h"
#include "core/column.h"

namespace tvx::gui {

using DerivedList = std::vector<std::shared_ptr<Statvar>>;

// A variable named exactly `name` over `data`: built through the Statvar constructor (cleaning,
// conversion, date detection), whose registration with the NameCleaner is then taken back, so the
// registry is left as it was and the same name comes out also where a column already has it.
std::shared_ptr<Statvar> synthetic_statvar(const std::string& name, Column data);

// The source header of a variable (the name its data column keeps from the file), or its name
// when the column has none.
std::string source_header(const Statvar& v);

// --- Row-label alignment -------------------------------------------------------------------------

// The union of the row labels of some columns, and for each column the row it holds at each label
// (none where it lacks the label). Labels that are all whole numbers keep ascending order; others
// keep the order of first appearance. A merge over sorted labels, linear in rows.
struct LabelAlignment {
  Column labels;                                  // the union, as a column of its own
  std::vector<std::vector<std::ptrdiff_t>> rows;  // rows[c][i]: row of column c at label i, or -1
  std::size_t size() const { return labels.size(); }
};
LabelAlignment align_on_labels(const std::vector<const Column*>& columns,
                               const std::vector<const Column*>& extra_labels = {});

// The values of `c` laid over an alignment of it (column `which`): as doubles, missing as NaN.
std::vector<double> aligned_doubles(const Column& c, const LabelAlignment& a, std::size_t which);

// --- Paired columns ------------------------------------------------------------------------------

struct PairedColumns {
  DerivedList pairs;       // "{A}, {B}" for every unordered pair, in selection order
  DerivedList conditions;  // per pair, which of the two a row comes from: A's name, then B's
};
// Every unordered pair of `variables` ((1,2), (1,3), ..., (2,3), ...): the values of A over the
// table's rows, then those of B, relabelled 0, 1, 2, ...; no type, no descriptives. Beside each
// pair its condition, named identifier(tr("lbl_measurement"), "Measurement") as the wide-format
// melt names it, whose values are the two source headers, so a result names its groups by the
// user's variables. The pairs share their halves, each variable laid over the table's rows once
// (or its own column, where that is already so), and a pair's data and its condition's are
// deferred: written at their first read (an analysis, a figure, a project save), so building many
// pairs costs little time and memory. A batch takes pairs and conditions side by side.
PairedColumns pair_columns(const DerivedList& variables);

// --- Wide to long --------------------------------------------------------------------------------

struct MeltedRepeated {
  std::shared_ptr<Statvar> value, condition, subject;
};
// One row per subject and one variable per condition, made long: the values of each variable over
// the table's rows (n of them), variable after variable; the conditions (each variable's name n
// times); the subjects (the subject variable's values at those rows, or the row numbers 1 to n,
// named identifier(tr("lbl_row_number"), "Row")), repeated for each variable. The value variable
// is named by the names joined by ", " (beyond 60 characters its first 57 and "___"), the condition
// identifier(tr("lbl_measurement"), "Measurement"). The three come without descriptives (and so
// without a type): describe_derived gives them, which the batch's worker calls (BatchRequest's
// `describe`), as describing them takes many times longer than building them.
MeltedRepeated melt_wide_repeated(const DerivedList& variables, const std::shared_ptr<Statvar>& subject);
// Generates the descriptives (and so the types) of derived variables; a failure is logged and the
// variable kept as it is.
void describe_derived(const DerivedList& variables);
// The value variable's name for these names.
std::string melted_value_name(const std::vector<std::string>& names);

// --- Survival ------------------------------------------------------------------------------------

// The distinct non-missing values of a variable as texts (as a table cell shows them), in order of
// first appearance.
std::vector<std::string> event_values(const Statvar& v);

// A full copy of the event variable (type, descriptives, figure) named "{name}={value}" whose data
// say per row whether the value's text equals `value`: 1.0/0.0 (`flags` false) or true/false
// (`flags` true), missing where the value is missing; the row labels stay.
std::shared_ptr<Statvar> event_coded(const Statvar& event, const std::string& value, bool flags);

enum class SpanUnit { Days, Weeks, Months, Years };
// "days", "weeks", "months", "years"; none for any other text.
std::optional<SpanUnit> span_unit(std::string_view text);
std::string_view span_unit_name(SpanUnit u);
const std::vector<std::string>& span_unit_names();

// The span from `from` to `to` (both microseconds since 1970) in a unit: whole days rounded down,
// those days / 7, 12 × years + months (the day ignored), or years + months / 12.
double date_span(std::int64_t from, std::int64_t to, SpanUnit unit);

struct ThreeDates {
  std::shared_ptr<Statvar> time;   // "Time difference ({unit})"
  std::shared_ptr<Statvar> event;  // named after the event-date column's source header
  std::size_t before_start = 0;    // rows left out: an event or end date before the start date
};
// Per row (aligned on the row labels of the three): event = the start and event dates are both
// present; time = the span to the event date, else to the end date, else 0. A row whose event or
// end date lies before its start date gets a missing time and event. Cells that are no date (a
// text that does not read as one) count as missing.
ThreeDates three_dates(const Statvar& start, const Statvar& event_date, const Statvar& end, SpanUnit unit);

// --- Stratified raters ---------------------------------------------------------------------------

// The raters other than `group`, in their order.
std::vector<std::string> raters_besides(const std::vector<std::string>& raters, const std::string& group);
// "Raters ({n}): a, b, ..."
std::string raters_text(const std::vector<std::string>& raters, const std::string& group);

}  // namespace tvx::gui
