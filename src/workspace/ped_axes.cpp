/*
 * Reads and edits the axis settings held in a figure's JSON layout: tick format, range, tick step,
 * log scale, direction, category order and category labels. The readers turn stored values into
 * the text the fields show; the editors turn typed text back into stored values and write them to
 * one axis or to a list of axis keys such as targets() builds. Nothing is kept here between calls,
 * so the figure model holds all the state. On a log axis the stored bounds are exponents of ten,
 * and the range functions convert in both directions.
 */
#include "workspace/ped_axes.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "core/i18n.h"
#include "figures/figure_model_read.h"
#include "workspace/editor_kit_state.h"

namespace tvx::ped::axes {
namespace {

using J = FigureJson;

// Reads through a const model, so a lookup cannot add an entry to the layout; the editors use
// model.axis() instead.
const J* axis_map(const FigureModel& m, const std::string& axis) {
  return read::get(read::get(&m.fig(), "layout"), axis.c_str());
}

bool number(const J* v) { return v && v->is_number() && !v->is_boolean(); }

// An all-blank text has no first character to keep and must return early, before substr is given
// npos.
std::string trimmed(const std::string& s) {
  const auto a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return "";
  const auto b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}

// A whole typed text read as a decimal number (a comma counting as the point).
std::optional<double> read_number(const std::string& text) {
  std::string t = trimmed(text);
  for (char& c : t)
    if (c == ',') c = '.';
  // "1,5" gives 1.5, and "1,000" gives 1 because the comma is never a thousands separator.
  if (t.empty()) return std::nullopt;
  try {
    std::size_t used = 0;
    const double v = std::stod(t, &used);
    // Rejects a number followed by other text: "1,000.5" becomes "1.000.5", of which stod reads
    // only 5 of 7 characters. The finite test is needed because stod accepts "inf" and "nan".
    if (used != t.size() || !std::isfinite(v)) return std::nullopt;
    return v;
  } catch (const std::exception&) {
    // stod throws both for text without a number and for a value beyond the range of double, such
    // as "1e400"; either counts as unreadable.
    return std::nullopt;
  }
}

bool is_log(const J* ax) {
  const J* t = read::get(ax, "type");
  return t && t->is_string() && t->get<std::string>() == "log";
}

// A bound as the fields show it, with a short decimal form.
std::string bound_text(const J& v, bool log) {
  if (number(&v)) {
    double d = v.get<double>();
    // A stored 3 on a log axis is shown as 1000; edit_range applies the inverse to typed bounds.
    if (log) d = std::pow(10.0, d);
    return spin_text(d, "%.10g");
  }
  return value_text(v);
}

std::vector<std::string> current_categories(const FigureModel& m, const std::string& axis) {
  const AxisInfo* a = m.axis_info(axis);
  return a ? a->categories : std::vector<std::string>{};
}

}  // namespace

// Pairs of a translation key and the format string stored in the axis. The empty value stands for
// automatic, and both directions of the label lookup walk this one table.
const std::vector<TickFormat>& tick_formats() {
  static const std::vector<TickFormat> f{
      {"ped_fmt_auto", ""},
      {"ped_fmt_int", ".0f"},
      {"ped_fmt_1dec", ".1f"},
      {"ped_fmt_2dec", ".2f"},
      {"ped_fmt_thousands", ",.0f"},
      {"ped_fmt_percent", ".0%"},
      {"ped_fmt_percent1", ".1%"},
      {"ped_fmt_sci", ".2e"},
      {"ped_fmt_date_ymd", "%Y-%m-%d"},
      {"ped_fmt_date_month", "%b %Y"},
      {"ped_fmt_date_year", "%Y"},
  };
  return f;
}

const std::vector<std::string>& dashes() {
  static const std::vector<std::string> d{"solid", "dot", "dash", "longdash", "dashdot"};
  return d;
}

// Keeps the current axis while the model still has it, else falls back to the first one; a model
// without axes gives an empty key.
std::string edited_axis(const FigureModel& model, const std::string& current) {
  for (const auto& a : model.axes)
    if (a.key == current) return current;
  return model.axes.empty() ? std::string() : model.axes.front().key;
}

// With apply_all, the axes sharing the edited one's letter, itself included. An edited key the
// model does not know is returned alone, unchecked.
std::vector<std::string> targets(const FigureModel& model, const std::string& edited, bool apply_all) {
  const AxisInfo* e = model.axis_info(edited);
  if (!apply_all || !e) return {edited};
  std::vector<std::string> out;
  for (const auto& a : model.axes)
    if (a.letter == e->letter) out.push_back(a.key);
  return out;
}

// Sets one value at a nested path on several axes, creating the objects on the way. Anything on
// the path that is not an object is replaced by one.
void write(FigureModel& model, const std::vector<std::string>& axes, const std::vector<std::string>& path,
           const FigureJson& value) {
  if (path.empty()) return;
  for (const auto& key : axes) {
    J* at = &model.axis(key);
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
      J& next = (*at)[path[i]];
      if (!next.is_object()) {
        // A title may be stored as plain text. Writing title, font, size over "Dose" must give a
        // title object with text "Dose" beside the font, or the words would be lost.
        const bool keep_text = path[i] == "title" && next.is_string() && !next.get<std::string>().empty();
        J old = std::move(next);
        next = J::object();
        if (keep_text) next["text"] = std::move(old);
      }
      at = &next;
    }
    (*at)[path.back()] = value;
  }
}

std::string tick_format_label(const FigureModel& model, const std::string& axis) {
  const J* f = read::get(axis_map(model, axis), "tickformat");
  if (f && f->is_string()) {
    const std::string v = f->get<std::string>();
    for (const auto& row : tick_formats())
      if (v == row.value) return tr(row.key);
    // A format outside the table is shown as its raw string, which tick_format_value() returns
    // unchanged, so it survives a round trip through the field.
    return v;
  }
  return tr("ped_fmt_auto");
}

// Labels are compared as translated at this moment, so the shown text must come from the same
// interface language.
std::string tick_format_value(const std::string& shown) {
  for (const auto& row : tick_formats())
    if (shown == tr(row.key)) return row.value;
  return shown;
}

std::pair<std::string, std::string> range_fields(const FigureModel& model, const std::string& axis) {
  const J* ax = axis_map(model, axis);
  const J* r = read::get(ax, "range");
  if (!r || !r->is_array() || r->size() < 2) return {};
  const bool log = is_log(ax);
  return {bound_text((*r)[0], log), bound_text((*r)[1], log)};
}

bool range_automatic(const FigureModel& model, const std::string& axis) {
  const J* r = read::get(axis_map(model, axis), "range");
  return !r || !r->is_array() || r->empty();
}

// Two blank fields mean automatic. One blank field keeps that axis's own stored bound: with 0 to
// 10 stored, a blank minimum and "20" give 0 to 20. The outcome's report flag is set only if
// something was written.
RangeOutcome edit_range(FigureModel& model, const std::vector<std::string>& axes, const std::string& min_text,
                        const std::string& max_text) {
  RangeOutcome out;
  const std::string lo_t = trimmed(min_text), hi_t = trimmed(max_text);
  if (lo_t.empty() && hi_t.empty()) {
    for (const auto& key : axes) {
      J& ax = model.axis(key);
      ax.erase("range");
      ax["autorange"] = true;
    }
    out.report = true;
    out.auto_ticked = true;
    return out;
  }
  std::optional<double> lo, hi;
  // Both texts are parsed before the first write, so an unreadable one leaves the axes untouched.
  if (!lo_t.empty() && !(lo = read_number(lo_t))) return out;
  if (!hi_t.empty() && !(hi = read_number(hi_t))) return out;
  bool written = false;
  for (const auto& key : axes) {
    J& ax = model.axis(key);
    const bool log = is_log(&ax);
    const J* r = read::get(&ax, "range");
    const auto stored = [&](std::size_t i) -> std::optional<double> {
      if (!r || !r->is_array() || r->size() <= i || !number(&(*r)[i])) return std::nullopt;
      return (*r)[i].get<double>();  // already an exponent on a log axis
    };
    // On a log axis 100 becomes 2. Zero and negative values have no logarithm and become exponent
    // 0, which the field then shows as 1.
    const auto typed = [&](double v) { return log ? (v > 0 ? std::log10(v) : 0.0) : v; };
    const std::optional<double> a = lo ? std::optional<double>(typed(*lo)) : stored(0);
    const std::optional<double> b = hi ? std::optional<double>(typed(*hi)) : stored(1);
    if (!a || !b) break;  // a bound to complete is missing: this axis and the rest stay
    // The bounds are not put in order: a minimum of 10 with a maximum of 0 is stored that way, and
    // reversed() reads it as a reversed axis.
    ax["range"] = J::array({*a, *b});
    ax["autorange"] = false;
    written = true;
  }
  if (written) out.report = true;
  return out;
}

// Returns whether the axis is automatic afterwards, which can be true even when switching off:
// blank or unreadable fields give no range to fix.
bool toggle_auto(FigureModel& model, const std::vector<std::string>& axes, bool on, const std::string& min_text,
                 const std::string& max_text) {
  if (on) {
    for (const auto& key : axes) {
      J& ax = model.axis(key);
      ax.erase("range");
      ax["autorange"] = true;
    }
    return true;
  }
  const auto out = edit_range(model, axes, min_text, max_text);
  if (out.auto_ticked) return true;
  // Without a range written the axis is still automatic.
  return !out.report;
}

// A blank text removes the step, "0,5" stores the number 0.5, and text that is no number, such as
// "M3", is stored trimmed as text.
void edit_step(FigureModel& model, const std::vector<std::string>& axes, const std::string& text) {
  const std::string t = trimmed(text);
  const auto n = read_number(t);
  for (const auto& key : axes) {
    J& ax = model.axis(key);
    if (t.empty()) ax.erase("dtick");
    else if (n) ax["dtick"] = *n;
    else ax["dtick"] = t;
  }
}

void toggle_log(FigureModel& model, const std::vector<std::string>& axes, bool on) {
  for (const auto& key : axes) {
    J& ax = model.axis(key);
    ax["type"] = on ? "log" : "linear";
    // The old bounds cannot be kept because their meaning changes with the type: 1 to 1000 on a
    // linear axis would read as exponents on a log one.
    ax.erase("range");
    ax["autorange"] = true;
  }
}

// Direction is stored in one of two ways: as the word "reversed" in autorange, or as a numeric
// range whose first bound is the larger.
bool reversed(const FigureModel& model, const std::string& axis) {
  const J* ax = axis_map(model, axis);
  const J* a = read::get(ax, "autorange");
  if (a && a->is_string() && a->get<std::string>() == "reversed") return true;
  const J* r = read::get(ax, "range");
  return r && r->is_array() && r->size() == 2 && number(&(*r)[0]) && number(&(*r)[1]) &&
         (*r)[0].get<double>() > (*r)[1].get<double>();
}

void toggle_reversed(FigureModel& model, const std::vector<std::string>& axes, bool on) {
  for (const auto& key : axes) {
    J& ax = model.axis(key);
    const J* r = read::get(&ax, "range");
    if (r && r->is_array() && r->size() == 2 && number(&(*r)[0]) && number(&(*r)[1])) {
      double a = (*r)[0].get<double>(), b = (*r)[1].get<double>();
      // Swaps only when the order is not yet the wanted one, so repeating the call changes
      // nothing: 0 to 10 switched on gives 10 to 0, and again 10 to 0.
      if ((on && a < b) || (!on && a > b)) std::swap(a, b);
      ax["range"] = J::array({a, b});
    } else {
      ax["autorange"] = on ? J("reversed") : J(true);
    }
  }
}

bool sort_categories_az(FigureModel& model, const std::string& axis) {
  auto cats = current_categories(model, axis);
  if (cats.empty()) return false;
  const auto lower = [](std::string s) {
    // tolower needs a value in the unsigned char range; a negative char would be undefined
    // behaviour.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  std::stable_sort(cats.begin(), cats.end(),
                   [&](const std::string& a, const std::string& b) { return lower(a) < lower(b); });
  model.set_axis_category_order(axis, cats);
  return true;
}

bool sort_categories_by_value(FigureModel& model, const std::string& axis, bool descending) {
  auto cats = current_categories(model, axis);
  if (cats.empty()) return false;
  const auto totals = model.category_values(axis);
  const auto total = [&](const std::string& c) {
    const auto it = totals.find(c);
    return it == totals.end() ? 0.0 : it->second;
  };
  // A category without a total counts as 0, and the stable sort leaves equal totals in their
  // current order.
  std::stable_sort(cats.begin(), cats.end(), [&](const std::string& a, const std::string& b) {
    return descending ? total(a) > total(b) : total(a) < total(b);
  });
  model.set_axis_category_order(axis, cats);
  return true;
}

bool original_category_order(FigureModel& model, const std::string& axis) {
  J& ax = model.axis(axis);
  ax.erase("categoryorder");
  ax.erase("categoryarray");
  return true;
}

// Exchanges two categories rather than shifting those between them. A target outside the list,
// such as index 0 with delta -1, returns false and writes nothing.
bool move_category(FigureModel& model, const std::string& axis, std::size_t index, int delta) {
  auto cats = current_categories(model, axis);
  const long target = static_cast<long>(index) + delta;
  if (index >= cats.size() || target < 0 || target >= static_cast<long>(cats.size())) return false;
  std::swap(cats[index], cats[static_cast<std::size_t>(target)]);
  model.set_axis_category_order(axis, cats);
  return true;
}

std::string category_text(const FigureModel& model, const std::string& axis, const std::string& category) {
  const J* ax = axis_map(model, axis);
  const J* vals = read::get(ax, "tickvals");
  const J* texts = read::get(ax, "ticktext");
  // The two arrays are matched by position, so labels are used only when both have the same
  // length; otherwise the category's own name is shown.
  if (vals && texts && vals->is_array() && texts->is_array() && !vals->empty() && vals->size() == texts->size())
    for (std::size_t i = 0; i < vals->size(); ++i)
      if (value_text((*vals)[i]) == category) return value_text((*texts)[i]);
  return category;
}

void set_category_text(FigureModel& model, const std::string& axis, const std::string& category,
                       const std::string& typed) {
  J& ax = model.axis(axis);
  J values = ax.contains("tickvals") && ax["tickvals"].is_array() && !ax["tickvals"].empty()
                 ? ax["tickvals"]
                 : J(current_categories(model, axis));
  J texts = ax.contains("ticktext") && ax["ticktext"].is_array() && !ax["ticktext"].empty() ? ax["ticktext"] : values;
  // Labels that do not pair up with the values are dropped and rebuilt from the values' own text,
  // so that position i means the same in both arrays.
  if (texts.size() != values.size()) {
    texts = J::array();
    for (const auto& v : values) texts.push_back(value_text(v));
  }
  for (std::size_t i = 0; i < values.size(); ++i)
    if (value_text(values[i]) == category) texts[i] = typed;
  ax["tickvals"] = values;
  ax["ticktext"] = texts;
}

}  // namespace tvx::ped::axes
