// Records of Statvar, StatAnalysis, Significance and the group rows. Field names are the
// classes' own (the persisted form), so that a file reads like the objects it holds.
#include "analysis/project_records.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <utility>

#include "analysis/project_checks.h"

namespace tvx {

// --- Reading fields ------------------------------------------------------------------------------

RecordReader::RecordReader(const PlainValue& value, const std::string& type) : type_(type) {
  // The type is checked before any field is read, so a record of the wrong kind is refused by its
  // type name rather than by a missing or unknown field.
  if (!value.is<PlainRecord>()) throw ProjectFormatError("expected a " + type + " record");
  // Points into `value` without copying it, so the value has to outlive the reader.
  record_ = &value.as<PlainRecord>();
  if (record_->type != type)
    throw ProjectFormatError("expected a " + type + " record, found a " + record_->type + " record");
}

// The name is noted whether or not the field is there. Asking for a field is what permits it in
// finish(), so a reader has to ask for an optional field even if it ignores the answer.
const PlainValue* RecordReader::optional(const std::string& field) {
  seen_.push_back(field);
  return record_->field(field);
}

const PlainValue& RecordReader::required(const std::string& field) {
  // Goes through optional() so that the name also lands in seen_ and finish() accepts the field.
  const PlainValue* v = optional(field);
  if (!v) throw ProjectFormatError(type_ + " record lacks the required field '" + field + "'");
  return *v;
}

void RecordReader::finish() const {
  // Compares the record's fields with the names asked for so far. It belongs after the last read:
  // called earlier, it would refuse valid fields that had not been asked for yet.
  for (const auto& [name, value] : record_->fields) {
    if (std::find(seen_.begin(), seen_.end(), name) == seen_.end())
      throw ProjectFormatError(type_ + " record has an unknown field '" + name + "'");
  }
}

void RecordReader::fail(const std::string& field, const std::string& what) const {
  throw ProjectFormatError(type_ + "." + field + ": " + what);
}

namespace {

using nlohmann::ordered_json;

// Typed reads of one field's value; `r` and `field` name the place in the error.
const std::string& as_text(const RecordReader& r, const std::string& field, const PlainValue& v) {
  // fail() does not return, so the as<>() after a failed kind check is never reached. The other
  // typed reads rely on this too, and some of them end in fail() without a return value.
  if (!v.is<std::string>()) r.fail(field, "a text was expected");
  return v.as<std::string>();
}

bool as_bool(const RecordReader& r, const std::string& field, const PlainValue& v) {
  if (!v.is<bool>()) r.fail(field, "a boolean was expected");
  return v.as<bool>();
}

double as_number(const RecordReader& r, const std::string& field, const PlainValue& v) {
  // Takes a real or a whole number, so a mean stored as the integer 3 reads as 3.0. Integers
  // beyond 2^53 may be rounded by the conversion.
  if (v.is<double>()) return v.as<double>();
  if (v.is<std::int64_t>()) return static_cast<double>(v.as<std::int64_t>());
  r.fail(field, "a number was expected");
}

std::int64_t as_int(const RecordReader& r, const std::string& field, const PlainValue& v) {
  // Stricter than as_number: a count stored as 3.0 is refused, not rounded.
  if (!v.is<std::int64_t>()) r.fail(field, "a whole number was expected");
  return v.as<std::int64_t>();
}

std::optional<double> as_optional_number(const RecordReader& r, const std::string& field, const PlainValue& v) {
  // An explicit null is a value of its own here, "no number". A field that is missing altogether
  // is handled before this, by required() or optional().
  if (v.is<PlainNull>()) return std::nullopt;
  return as_number(r, field, v);
}

ColumnPtr as_column(const RecordReader& r, const std::string& field, const PlainValue& v) {
  // A column value whose pointer is null is refused as well. A column that is absent is written as
  // PlainNull, which as_optional_column turns into a null pointer before it gets here.
  if (!v.is<ColumnPtr>() || !v.as<ColumnPtr>()) r.fail(field, "a data column was expected");
  return v.as<ColumnPtr>();
}

ColumnPtr as_optional_column(const RecordReader& r, const std::string& field, const PlainValue& v) {
  if (v.is<PlainNull>()) return nullptr;
  return as_column(r, field, v);
}

Table as_table(const RecordReader& r, const std::string& field, const PlainValue& v) {
  if (!v.is<TablePtr>() || !v.as<TablePtr>()) r.fail(field, "a table was expected");
  // Returns a copy of the table, so what the result holds is independent of the value being read.
  return *v.as<TablePtr>();
}

FigureDoc as_figure(const RecordReader& r, const std::string& field, const PlainValue& v) {
  if (!v.is<FigureDoc>() || !v.as<FigureDoc>()) r.fail(field, "a figure document was expected");
  return v.as<FigureDoc>();
}

const PlainList& as_list(const RecordReader& r, const std::string& field, const PlainValue& v) {
  if (!v.is<PlainList>()) r.fail(field, "a list was expected");
  return v.as<PlainList>();
}

const PlainMap& as_map(const RecordReader& r, const std::string& field, const PlainValue& v) {
  if (!v.is<PlainMap>()) r.fail(field, "a map was expected");
  return v.as<PlainMap>();
}

Value as_value(const RecordReader& r, const std::string& field, const PlainValue& v) {
  // plain_scalar gives nothing for a value that is not a single one, and the read then fails under
  // the field's name.
  if (std::optional<Value> value = plain_scalar(v)) return std::move(*value);
  r.fail(field, "a single value was expected");
}

PlainValue plain_of(const Value& v) {
  // Relies on PlainValue being constructible from each alternative of Value; a new alternative
  // without such a conversion stops this from compiling.
  return std::visit([](const auto& x) -> PlainValue { return x; }, v);
}

PlainValue optional_number(const std::optional<double>& x) { return x ? PlainValue(*x) : PlainValue(PlainNull{}); }

// Copies the table into the record, unlike the figures, which are shared by pointer.
TablePtr table_ptr(const Table& t) { return std::make_shared<const Table>(t); }

PlainValue table_map_plain(const TableMap& m) {
  PlainMap out;
  // Appends in the map's own order, and as_table_map appends in the order read, so the labels come
  // back in the same sequence.
  for (const auto& [label, table] : m) out.emplace_back(label, table_ptr(table));
  return out;
}

TableMap as_table_map(const RecordReader& r, const std::string& field, const PlainValue& v) {
  TableMap out;
  for (const auto& [k, t] : as_map(r, field, v)) out.emplace_back(as_text(r, field, k), as_table(r, field, t));
  return out;
}

// The figure-input maps are kept with their key order as figure documents (NaN allowed).
PlainValue json_plain(const nlohmann::json& j) { return FigureDoc(std::make_shared<const ordered_json>(j)); }

nlohmann::json as_json(const RecordReader& r, const std::string& field, const PlainValue& v) {
  // The counterpart of json_plain: goes from the ordered document to plain nlohmann::json, whose
  // objects sort their keys by name.
  return nlohmann::json(*as_figure(r, field, v));
}

// --- Descriptives --------------------------------------------------------------------------------

PlainValue descriptive_plain(const DescriptiveValue& d) {
  return std::visit(
      [](const auto& x) -> PlainValue {
        using T = std::decay_t<decltype(x)>;
        // A list of values is converted element by element into a PlainList; every other
        // alternative goes over to PlainValue directly.
        if constexpr (std::is_same_v<T, std::vector<Value>>) {
          PlainList l;
          for (const Value& e : x) l.push_back(plain_of(e));
          return l;
        } else {
          return x;
        }
      },
      d);
}

DescriptiveValue as_descriptive(const RecordReader& r, const std::string& field, const PlainValue& v) {
  // The stored kind picks the alternative, so the integer 3 comes back as an integer and not as
  // 3.0. For that reason as_number, which would merge the two, is not used here.
  if (v.is<std::int64_t>()) return v.as<std::int64_t>();
  if (v.is<double>()) return v.as<double>();
  if (v.is<bool>()) return v.as<bool>();
  if (v.is<std::string>()) return v.as<std::string>();
  if (v.is<Date>()) return v.as<Date>();
  if (v.is<DateTime>()) return v.as<DateTime>();
  if (v.is<PlainList>()) {
    // Each element has to be a single value; an element that is not fails the whole descriptive.
    std::vector<Value> out;
    for (const PlainValue& e : v.as<PlainList>()) out.push_back(as_value(r, field, e));
    return out;
  }
  // Null ends up here as well: a descriptive without a value is not accepted.
  r.fail(field, "a descriptive value was expected");
}

// --- Variable references -------------------------------------------------------------------------

PlainValue var_ref(const StatvarPtr& v, const VarIds& ids) {
  if (!v) return PlainNull{};
  const auto it = ids.find(v.get());
  // A logic_error and not a ProjectFormatError, because the mistake lies with the caller and not
  // in a file: the pool has to hold all of referenced_variables() before the result is written.
  if (it == ids.end()) throw std::logic_error("a result refers to a variable outside the project's pool: " + v->name);
  return VarRef{it->second};
}

PlainValue slot_plain(const Slot& s, const VarIds& ids) {
  // The form of the slot is kept: a list with one variable is still written as a list, so as_slot
  // gives back the same alternative of Slot.
  if (const auto* one = std::get_if<StatvarPtr>(&s)) return var_ref(*one, ids);
  PlainList l;
  for (const StatvarPtr& v : std::get<StatvarList>(s)) l.push_back(var_ref(v, ids));
  return l;
}

StatvarPtr as_var(const RecordReader& r, const std::string& field, const PlainValue& v, const VarPool& pool) {
  if (!v.is<VarRef>()) r.fail(field, "a variable reference was expected");
  const std::uint64_t id = v.as<VarRef>().id;
  // Valid ids run from 0 to size - 1: with a pool of 3 variables, id 2 is the last one accepted
  // and id 3 is refused.
  if (id >= pool.size()) r.fail(field, "the variable reference " + std::to_string(id) + " is outside the pool");
  // Hands out the pool's own pointer, so all slots with the same id share one Statvar, as they did
  // when written. Code that compares variables by pointer depends on this.
  return pool[id];
}

Slot as_slot(const RecordReader& r, const std::string& field, const PlainValue& v, const VarPool& pool) {
  // The kind of the value decides the form: a list gives a StatvarList, even when empty, and
  // anything else must be a single variable reference.
  if (v.is<PlainList>()) {
    StatvarList l;
    for (const PlainValue& e : v.as<PlainList>()) l.push_back(as_var(r, field, e, pool));
    return l;
  }
  return as_var(r, field, v, pool);
}

// --- Group rows ----------------------------------------------------------------------------------

PlainRecord group_stat_record(const GroupStat& g) {
  // These names have to match the ones as_group_statistics and read_row_numbers ask for. A field
  // added here alone makes finish() refuse the rows just written.
  return {"GroupStat",
          {{"group", g.group},
           {"n", g.n},
           {"mean", g.mean},
           {"sd", g.sd},
           {"se", g.se},
           {"lower", g.lower},
           {"upper", g.upper}}};
}

PlainRecord cell_stat_record(const CellStat& c) {
  return {"CellStat",
          {{"first", plain_of(c.first)},
           {"second", plain_of(c.second)},
           {"n", c.n},
           {"mean", c.mean},
           {"sd", c.sd},
           {"se", c.se},
           {"lower", c.lower},
           {"upper", c.upper}}};
}

// The fields that GroupStat and CellStat share. The caller reads the fields that identify the row
// with the same reader and calls finish() afterwards, so finish() sees the names from both.
template <class Row>
void read_row_numbers(RecordReader& r, Row& row) {
  row.n = as_int(r, "n", r.required("n"));
  row.mean = as_number(r, "mean", r.required("mean"));
  row.sd = as_number(r, "sd", r.required("sd"));
  row.se = as_number(r, "se", r.required("se"));
  row.lower = as_number(r, "lower", r.required("lower"));
  row.upper = as_number(r, "upper", r.required("upper"));
}

std::variant<std::vector<GroupStat>, std::vector<CellStat>> as_group_statistics(const RecordReader& outer,
                                                                                const PlainValue& v) {
  const PlainList& rows = as_list(outer, "group_statistics", v);
  // The first row decides the kind for the whole list. An empty list gives an empty vector of
  // GroupStat, whichever kind it was written from. A mixed list is refused: after a CellStat first
  // row, a GroupStat row fails the type check of its RecordReader.
  const bool cells =
      !rows.empty() && rows.front().is<PlainRecord>() && rows.front().as<PlainRecord>().type == "CellStat";
  if (cells) {
    std::vector<CellStat> out;
    for (const PlainValue& e : rows) {
      // One reader per row, because the list of names asked for belongs to a single record.
      RecordReader r(e, "CellStat");
      CellStat c;
      c.first = as_value(r, "first", r.required("first"));
      c.second = as_value(r, "second", r.required("second"));
      read_row_numbers(r, c);
      r.finish();
      out.push_back(std::move(c));
    }
    return out;
  }
  std::vector<GroupStat> out;
  for (const PlainValue& e : rows) {
    RecordReader r(e, "GroupStat");
    GroupStat g;
    g.group = as_text(r, "group", r.required("group"));
    read_row_numbers(r, g);
    r.finish();
    out.push_back(std::move(g));
  }
  return out;
}

// --- Post-hoc context ----------------------------------------------------------------------------

PlainRecord posthoc_record(const PosthocContext& c) {
  PlainMap columns, names;
  // A role without a column keeps its entry, with null as the value, so that the reader restores
  // the role as well.
  for (const auto& [role, col] : c.columns) columns.emplace_back(role, col ? PlainValue(col) : PlainValue(PlainNull{}));
  for (const auto& [role, name] : c.names) names.emplace_back(role, name);
  PlainRecord rec{"PosthocContext", {{"family", c.family}, {"columns", columns}, {"names", names}}};
  // An absent list and an empty one are different states: the empty one is written as an empty
  // list and read back as present.
  if (c.table_keys) {
    PlainList keys(c.table_keys->begin(), c.table_keys->end());
    rec.fields.emplace_back("table_keys", keys);
  }
  return rec;
}

PosthocContext as_posthoc(const PlainValue& v) {
  // Has its own reader, so errors inside the context name PosthocContext and its field rather than
  // the field of the enclosing StatAnalysis.
  RecordReader r(v, "PosthocContext");
  PosthocContext c;
  c.family = as_text(r, "family", r.required("family"));
  for (const auto& [k, col] : as_map(r, "columns", r.required("columns")))
    c.columns[as_text(r, "columns", k)] = as_optional_column(r, "columns", col);
  for (const auto& [k, name] : as_map(r, "names", r.required("names")))
    c.names[as_text(r, "names", k)] = as_text(r, "names", name);
  // Left unset when the field is absent, which keeps "no keys recorded" apart from an empty list.
  if (const PlainValue* keys = r.optional("table_keys")) {
    std::vector<std::string> out;
    for (const PlainValue& k : as_list(r, "table_keys", *keys)) out.push_back(as_text(r, "table_keys", k));
    c.table_keys = std::move(out);
  }
  r.finish();
  return c;
}

}  // namespace

// --- Statvar -------------------------------------------------------------------------------------

PlainRecord statvar_record(const Statvar& var) {
  PlainMap desc;
  // Written in the order in which the variable holds them; read_statvar_record sets them again in
  // the order of the file.
  for (const auto& [key, value] : var.descriptives()) desc.emplace_back(key, descriptive_plain(value));
  // The data before the descriptives: a reader knows the rows before the lists that name their
  // values (the categories), and holds those lists to them.
  PlainRecord rec{"Statvar",
                  {{"name", var.name},
                   {"type", var.type},
                   {"data", var.data() ? PlainValue(var.data()) : PlainValue(PlainNull{})},
                   {"descriptives", desc},
                   {"figure", var.figure() ? PlainValue(var.figure()) : PlainValue(PlainNull{})},
                   {"has_outliers", var.has_outliers()},
                   {"_data_original", var.data_original() ? PlainValue(var.data_original()) : PlainValue(PlainNull{})},
                   {"normality_override",
                    var.normality_override() ? PlainValue(*var.normality_override()) : PlainValue(PlainNull{})}}};
  // Present only after the first draw. The font table passed to the draws is the running
  // program's own and is attached again by whoever draws next: it is not stored.
  if (var.fig_type()) rec.fields.emplace_back("fig_type", *var.fig_type());
  if (var.fig_height()) rec.fields.emplace_back("fig_height", *var.fig_height());
  if (var.fig_aspect_ratio()) rec.fields.emplace_back("fig_aspect_ratio", *var.fig_aspect_ratio());
  // Written only for a derived variable, so that the records of the table's own read as before.
  if (!var.derived_from().empty()) {
    // Names and not pool references, so a source variable need not be in the pool.
    PlainList names;
    for (const auto& n : var.derived_from()) names.push_back(n);
    rec.fields.emplace_back("derived_from", names);
  }
  return rec;
}

void read_statvar_record(const PlainValue& value, Statvar& var) {
  RecordReader r(value, "Statvar");
  var.name = as_text(r, "name", r.required("name"));
  var.type = as_text(r, "type", r.required("type"));
  // An empty type passes, as a variable whose type has not been set; any other text must be a
  // known variable type.
  if (!var.type.empty() && !is_variable_type(var.type)) r.fail("type", "unknown variable type '" + var.type + "'");
  // Emptied first, so that descriptives the variable already held do not mix with those of the
  // record.
  var.descriptives_.clear();
  for (const auto& [k, d] : as_map(r, "descriptives", r.required("descriptives")))
    var.descriptives_.set(as_text(r, "descriptives", k), as_descriptive(r, "descriptives", d));
  // The figure, the outlier flag and the original data are assigned after set_data, so whatever
  // that call does to them, the record's values stand at the end.
  var.set_data(as_optional_column(r, "data", r.required("data")));
  const PlainValue& fig = r.required("figure");
  var.figure_ = fig.is<PlainNull>() ? nullptr : as_figure(r, "figure", fig);
  var.has_outliers_ = as_bool(r, "has_outliers", r.required("has_outliers"));
  var.data_original_ = as_optional_column(r, "_data_original", r.required("_data_original"));
  const PlainValue& over = r.required("normality_override");
  // Three states: null means no override, while true and false are both overrides. A plain bool
  // would lose the difference between "not overridden" and "overridden to false".
  var.normality_override_ =
      over.is<PlainNull>() ? std::nullopt : std::optional<bool>(as_bool(r, "normality_override", over));
  // The three fig_ fields are assigned only when present. A variable that already held them would
  // keep its old values, so the function expects one that has not been drawn yet.
  if (const PlainValue* v = r.optional("fig_type")) var.fig_type_ = as_text(r, "fig_type", *v);
  if (const PlainValue* v = r.optional("fig_height")) var.fig_height_ = as_number(r, "fig_height", *v);
  if (const PlainValue* v = r.optional("fig_aspect_ratio"))
    var.fig_aspect_ratio_ = as_number(r, "fig_aspect_ratio", *v);
  // Cleared before the optional read, so that an absent field leaves the variable with no sources.
  var.derived_from_.clear();
  if (const PlainValue* v = r.optional("derived_from"))
    for (const PlainValue& n : as_list(r, "derived_from", *v))
      var.derived_from_.push_back(as_text(r, "derived_from", n));
  r.finish();
}

// --- Significance --------------------------------------------------------------------------------

PlainRecord significance_record(const stats::Significance& s) {
  // Persisted is the plain form of a Significance; read_significance_record fills the same four
  // fields and rebuilds the object through from_persisted.
  const auto p = s.persisted();
  return {
      "Significance",
      {{"p", optional_number(p.p)}, {"alpha", p.alpha}, {"verdict", p.verdict}, {"raw_p", optional_number(p.raw_p)}}};
}

stats::Significance read_significance_record(const PlainValue& value) {
  RecordReader r(value, "Significance");
  stats::Significance::Persisted p;
  // The field must be there but may be null: a Significance without a p is written with a null and
  // not by leaving the field out. The same holds for raw_p.
  p.p = as_optional_number(r, "p", r.required("p"));
  p.alpha = as_number(r, "alpha", r.required("alpha"));
  p.verdict = as_bool(r, "verdict", r.required("verdict"));
  p.raw_p = as_optional_number(r, "raw_p", r.required("raw_p"));
  r.finish();
  // Runs on the plain values, before a Significance is built from them.
  check_read_significance(p);
  return stats::Significance::from_persisted(p);
}

// --- StatAnalysis --------------------------------------------------------------------------------

std::vector<StatvarPtr> referenced_variables(const StatAnalysis& a) {
  std::vector<StatvarPtr> out;
  // Keeps the first occurrence and skips null. Variables are compared by pointer, so two with the
  // same name both stay. For slots A and [B, A], v1 = B and subject C, the result is A, B, C.
  const auto add = [&](const StatvarPtr& v) {
    if (v && std::find(out.begin(), out.end(), v) == out.end()) out.push_back(v);
  };
  const auto add_slot = [&](const Slot& s) {
    if (const auto* one = std::get_if<StatvarPtr>(&s)) add(*one);
    else
      for (const StatvarPtr& v : std::get<StatvarList>(s)) add(v);
  };
  for (const Slot& s : a.statvars) add_slot(s);
  // v1 to v3 are optional slots and may name variables that `statvars` does not, so they are gone
  // through as well; otherwise var_ref could meet a variable without an id.
  for (const auto* s : {&a.v1, &a.v2, &a.v3}) {
    if (*s) add_slot(**s);
  }
  add(a.subject);
  return out;
}

void rebind_variables(StatAnalysis& a, const std::function<StatvarPtr(const StatvarPtr&)>& swap) {
  // `swap` is called once per reference and not once per variable, and never with null. It has to
  // return the same replacement each time for the same variable, or a slot and v1 that shared one
  // would end up with two.
  const auto one = [&](StatvarPtr& v) {
    if (v) v = swap(v);
  };
  const auto slot = [&](Slot& s) {
    if (auto* v = std::get_if<StatvarPtr>(&s)) one(*v);
    else
      for (StatvarPtr& m : std::get<StatvarList>(s)) one(m);
  };
  for (Slot& s : a.statvars) slot(s);
  // The outer pointer is to the member, the inner step is the optional: `*s` tests whether the
  // slot is set and `**s` is the slot itself.
  for (auto* s : {&a.v1, &a.v2, &a.v3})
    if (*s) slot(**s);
  one(a.subject);
}

std::vector<std::shared_ptr<StatAnalysis>> rebound_copies(const std::vector<std::shared_ptr<StatAnalysis>>& results,
                                                          const std::function<StatvarPtr(const StatvarPtr&)>& swap) {
  std::vector<std::shared_ptr<StatAnalysis>> out;
  out.reserve(results.size());
  for (const auto& r : results) {
    // The output can be shorter than the input, so positions need not match: from r0, null, r2 the
    // copy of r2 sits at index 1.
    if (!r) continue;
    // Copied first and rebound second, so the original result keeps its own variables.
    auto copy = std::make_shared<StatAnalysis>(*r);
    rebind_variables(*copy, swap);
    out.push_back(std::move(copy));
  }
  return out;
}

PlainRecord stat_analysis_record(const StatAnalysis& a, const VarIds& ids) {
  PlainRecord rec{"StatAnalysis", {}};
  auto& f = rec.fields;
  // Appends without looking for an earlier field of that name, so each name may be put only once
  // per record. Optional members that are not set get no field at all, not a null one.
  const auto put = [&](const char* name, PlainValue v) { f.emplace_back(name, std::move(v)); };
  if (a.test) put("test", *a.test);
  if (a.image_path) put("image_path", *a.image_path);
  put("result_text", a.result_text);
  if (a.multiple_test) put("multiple_test", *a.multiple_test);
  if (a.subject) put("subject", var_ref(a.subject, ids));
  if (a.posthoc_context) put("posthoc_context", posthoc_record(*a.posthoc_context));
  if (a.posthoc_method) put("posthoc_method", *a.posthoc_method);
  if (a.posthoc_control) put("posthoc_control", *a.posthoc_control);
  PlainList slots;
  for (const Slot& s : a.statvars) slots.push_back(slot_plain(s, ids));
  put("statvars", slots);
  if (a.v1) put("v1", slot_plain(*a.v1, ids));
  if (a.v2) put("v2", slot_plain(*a.v2, ids));
  if (a.v3) put("v3", slot_plain(*a.v3, ids));
  if (a.success) put("success", *a.success);
  if (a.report_text) put("report_text", *a.report_text);
  // The two conditions exclude each other, so sig_p is put at most once. When it holds neither a
  // bool nor a Significance, no field is written and the reader leaves the default in place.
  if (const auto* b = std::get_if<bool>(&a.sig_p)) put("sig_p", *b);
  if (const auto* s = std::get_if<stats::Significance>(&a.sig_p)) put("sig_p", significance_record(*s));
  // The figure is referred to, not copied (a figure over many rows is large); a result that keeps
  // only its recipe draws it now, and the record holds the drawing until it is written.
  if (a.figure) put("figure", FigureDoc(a.figure_document()));
  if (a.fig_type) put("fig_type", *a.fig_type);
  if (a.group_statistics) {
    PlainList rows;
    std::visit(
        [&](const auto& v) {
          for (const auto& row : v) {
            // The visitor is instantiated for both row types, so the choice has to be made at
            // compile time: each record function accepts only its own type.
            if constexpr (std::is_same_v<std::decay_t<decltype(row)>, GroupStat>)
              rows.push_back(group_stat_record(row));
            else rows.push_back(cell_stat_record(row));
          }
        },
        *a.group_statistics);
    put("group_statistics", rows);
  }
  if (a.contingency_table) put("contingency_table", table_ptr(*a.contingency_table));
  if (a.anova_analysis) put("anova_analysis", table_ptr(*a.anova_analysis));
  if (a.summary_table) put("summary_table", table_ptr(*a.summary_table));
  if (a.pairwise_table) {
    // One table is stored as a table and several as a map from label to table. The reader tells
    // them apart by that kind alone, so no separate marker is written.
    if (const auto* t = std::get_if<Table>(&*a.pairwise_table)) put("pairwise_table", table_ptr(*t));
    else put("pairwise_table", table_map_plain(std::get<TableMap>(*a.pairwise_table)));
  }
  if (a.pairwise_test) put("pairwise_test", *a.pairwise_test);
  if (a.forest_data) put("forest_data", json_plain(*a.forest_data));
  if (a.roc_data) put("roc_data", json_plain(*a.roc_data));
  if (a.normality_data) put("normality_data", json_plain(*a.normality_data));
  if (a.kendall_data) put("kendall_data", json_plain(*a.kendall_data));
  if (a.agreement_data) put("agreement_data", json_plain(*a.agreement_data));
  if (a.kmf_dict) put("kmf_dict", json_plain(*a.kmf_dict));
  if (a.survival_tables) put("survival_tables", table_map_plain(*a.survival_tables));
  if (a.event_tables) put("event_tables", table_map_plain(*a.event_tables));
  // The full-precision values behind the texts, so that a reopened result can be checked as
  // closely as a fresh one.
  // Written only for a marked result, so that a file without marks reads as before.
  if (!a.data_changed.empty()) {
    PlainList names;
    for (const auto& n : a.data_changed) names.push_back(n);
    put("data_changed", names);
  }
  // An empty set is left out, and the absent field reads back as an empty set.
  if (!a.numbers.empty()) {
    PlainMap nums;
    for (const auto& [k, v] : a.numbers) nums.emplace_back(k, v);
    put("numbers", nums);
  }
  return rec;
}

std::shared_ptr<StatAnalysis> read_stat_analysis_record(const PlainValue& value, const VarPool& pool) {
  RecordReader r(value, "StatAnalysis");
  // Read before everything else, because the StatAnalysis constructor takes the slots. Their place
  // in the file does not matter, as fields are looked up by name.
  std::vector<Slot> slots;
  for (const PlainValue& s : as_list(r, "statvars", r.required("statvars")))
    slots.push_back(as_slot(r, "statvars", s, pool));
  // An empty list is a valid PlainList, so it has to be refused separately, before the object is
  // made.
  if (slots.empty()) r.fail("statvars", "a result needs at least one variable");
  auto a = std::make_shared<StatAnalysis>(std::move(slots));
  // This helper and the four after it leave the member unset when the field is absent. A field
  // that is present but null is refused, since the writer leaves unset members out.
  const auto text = [&](const char* name, std::optional<std::string>& out) {
    if (const PlainValue* v = r.optional(name)) out = as_text(r, name, *v);
  };
  const auto table = [&](const char* name, std::optional<Table>& out) {
    if (const PlainValue* v = r.optional(name)) out = as_table(r, name, *v);
  };
  const auto json = [&](const char* name, std::optional<nlohmann::json>& out) {
    if (const PlainValue* v = r.optional(name)) out = as_json(r, name, *v);
  };
  const auto table_map = [&](const char* name, std::optional<TableMap>& out) {
    if (const PlainValue* v = r.optional(name)) out = as_table_map(r, name, *v);
  };
  const auto slot = [&](const char* name, std::optional<Slot>& out) {
    if (const PlainValue* v = r.optional(name)) out = as_slot(r, name, *v, pool);
  };
  text("test", a->test);
  text("image_path", a->image_path);
  a->result_text = as_text(r, "result_text", r.required("result_text"));
  if (const PlainValue* v = r.optional("multiple_test")) a->multiple_test = as_int(r, "multiple_test", *v);
  // Resolved against the same pool as the slots, so a subject that is also a slot variable is the
  // same object again.
  if (const PlainValue* v = r.optional("subject")) a->subject = as_var(r, "subject", *v, pool);
  if (const PlainValue* v = r.optional("posthoc_context")) a->posthoc_context = as_posthoc(*v);
  text("posthoc_method", a->posthoc_method);
  text("posthoc_control", a->posthoc_control);
  slot("v1", a->v1);
  slot("v2", a->v2);
  slot("v3", a->v3);
  if (const PlainValue* v = r.optional("success")) a->success = as_bool(r, "success", *v);
  text("report_text", a->report_text);
  if (const PlainValue* v = r.optional("sig_p")) {
    // Anything that is not a bool must be a Significance record; its RecordReader refuses every
    // other kind.
    if (v->is<bool>()) a->sig_p = v->as<bool>();
    else a->sig_p = read_significance_record(*v);
  }
  // The figure comes back as a finished document, also where the result held just a recipe before
  // saving, because the writer drew it.
  if (const PlainValue* v = r.optional("figure")) a->figure.set_document(as_figure(r, "figure", *v));
  text("fig_type", a->fig_type);
  // The outer reader is passed along so that a value that is not a list is reported as
  // StatAnalysis.group_statistics; faults inside a row name the row's own type.
  if (const PlainValue* v = r.optional("group_statistics")) a->group_statistics = as_group_statistics(r, *v);
  table("contingency_table", a->contingency_table);
  table("anova_analysis", a->anova_analysis);
  table("summary_table", a->summary_table);
  if (const PlainValue* v = r.optional("pairwise_table")) {
    // A map means several labelled tables; any other value has to be a single table.
    if (v->is<PlainMap>()) a->pairwise_table = as_table_map(r, "pairwise_table", *v);
    else a->pairwise_table = as_table(r, "pairwise_table", *v);
  }
  text("pairwise_test", a->pairwise_test);
  json("forest_data", a->forest_data);
  json("roc_data", a->roc_data);
  json("normality_data", a->normality_data);
  json("kendall_data", a->kendall_data);
  json("agreement_data", a->agreement_data);
  json("kmf_dict", a->kmf_dict);
  table_map("survival_tables", a->survival_tables);
  table_map("event_tables", a->event_tables);
  // Goes through as_number, so a value stored as a whole number is accepted and kept as a double.
  if (const PlainValue* v = r.optional("numbers")) {
    for (const auto& [k, x] : as_map(r, "numbers", *v))
      a->numbers.set(as_text(r, "numbers", k), as_number(r, "numbers", x));
  }
  if (const PlainValue* v = r.optional("data_changed"))
    for (const PlainValue& n : as_list(r, "data_changed", *v)) a->data_changed.push_back(as_text(r, "data_changed", n));
  // Last, after every field has been asked for. A field newly put in stat_analysis_record also
  // needs a read above, or this call refuses the files that contain it.
  r.finish();
  return a;
}

}  // namespace tvx
