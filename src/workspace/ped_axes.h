#pragma once
// The Axes tab's rules over the figure model: which axes an edit reaches, attribute writes, the
// range, step, log and reverse toggles, the tick formats and the order and texts of categories.
// Each handler writes the document and says whether (and how) the tab reports a change.
#include <optional>
#include <string>
#include <vector>

#include "figures/figure_model.h"

namespace tvx::ped::axes {

struct TickFormat {
  const char* key;  // translation key of the label
  const char* value;
};
const std::vector<TickFormat>& tick_formats();
const std::vector<std::string>& dashes();

// The axis the tab edits: `current` while the model still has it, else the first axis.
std::string edited_axis(const FigureModel& model, const std::string& current);
// The edited axis alone, or with "apply to all" every axis of its letter, in the model's order.
std::vector<std::string> targets(const FigureModel& model, const std::string& edited, bool apply_all);

// Writes `value` at `path` of each target axis's map; a plain-text title becomes a map keeping
// its text, and any other value on the path that is not a map is replaced by one.
void write(FigureModel& model, const std::vector<std::string>& axes, const std::vector<std::string>& path,
           const FigureJson& value);

// The label the format box shows: the row whose value is the axis's tickformat, else the text
// itself, else "Auto" (labels translated).
std::string tick_format_label(const FigureModel& model, const std::string& axis);
// What a committed format box writes: a row's value for its label, else the text as typed.
std::string tick_format_value(const std::string& shown);

// Min and Max as the fields show them; on a log axis the stored exponents as data values.
std::pair<std::string, std::string> range_fields(const FigureModel& model, const std::string& axis);
bool range_automatic(const FigureModel& model, const std::string& axis);
struct RangeOutcome {
  bool report = false;  // a change to report
  bool auto_ticked = false;
};
// The range edit with the typed Min and Max.
RangeOutcome edit_range(FigureModel& model, const std::vector<std::string>& axes, const std::string& min_text,
                        const std::string& max_text);
// The automatic-range box: ticked removes the ranges; unticked runs the range edit. Always one
// report; returns whether the box is ticked afterwards.
bool toggle_auto(FigureModel& model, const std::vector<std::string>& axes, bool on, const std::string& min_text,
                 const std::string& max_text);
void edit_step(FigureModel& model, const std::vector<std::string>& axes, const std::string& text);
// A structural change: the range goes back to automatic.
void toggle_log(FigureModel& model, const std::vector<std::string>& axes, bool on);
bool reversed(const FigureModel& model, const std::string& axis);
void toggle_reversed(FigureModel& model, const std::vector<std::string>& axes, bool on);

// Category order of one axis; each returns false when nothing changed (no report).
bool sort_categories_az(FigureModel& model, const std::string& axis);
bool sort_categories_by_value(FigureModel& model, const std::string& axis, bool descending);
bool original_category_order(FigureModel& model, const std::string& axis);
bool move_category(FigureModel& model, const std::string& axis, std::size_t index, int delta);
// The text shown at a category's tick, and the rename of it (the data and the order stay).
std::string category_text(const FigureModel& model, const std::string& axis, const std::string& category);
void set_category_text(FigureModel& model, const std::string& axis, const std::string& category,
                       const std::string& typed);

}  // namespace tvx::ped::axes
