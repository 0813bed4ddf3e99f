/*
 * Turns analysis results into JSON trees. analysis_json walks one StatAnalysis, handing its tables
 * to table_json, its stored documents to document_json and its dotted figures to numbers_json,
 * while descriptive_json converts single descriptive values. Floating-point numbers pass through
 * json_number and table cells through cell_json instead of going straight into the tree, because
 * JSON has no notation for NaN or infinity. No state is kept between calls: each function builds a
 * new value and returns it.
 */
#include "app/cli/cli_result.h"

#include "app/cli/cli.h"
#include "app/cli/cli_load.h"
#include "app/cli/cli_posthoc.h"
#include "core/number_format.h"

namespace tvx::cli {

// Tries the alternatives one by one and takes the category list as what remains. An alternative
// added to DescriptiveValue needs its own test here, or the final std::get throws
// std::bad_variant_access.
nlohmann::json descriptive_json(const DescriptiveValue& v) {
  if (const auto* i = std::get_if<std::int64_t>(&v)) return *i;
  if (const auto* d = std::get_if<double>(&v)) return json_number(*d);
  if (const auto* b = std::get_if<bool>(&v)) return *b;
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  if (const auto* d = std::get_if<Date>(&v)) return value_to_text(Value(*d));
  if (const auto* t = std::get_if<DateTime>(&v)) return value_to_text(Value(*t));
  nlohmann::json list = nlohmann::json::array();
  for (const Value& c : std::get<std::vector<Value>>(v)) list.push_back(cell_json(c));
  return list;
}

// Cells are written row by row, so cells[i] belongs to row_labels[i]. A table without rows gives
// empty arrays, not null.
nlohmann::json table_json(const Table& t) {
  nlohmann::json rows = nlohmann::json::array();
  for (std::size_t i = 0; i < t.rows(); ++i) rows.push_back(cell_json(t.row_label(i)));
  nlohmann::json cells = nlohmann::json::array();
  for (std::size_t i = 0; i < t.rows(); ++i) {
    nlohmann::json row = nlohmann::json::array();
    for (std::size_t j = 0; j < t.cols(); ++j) row.push_back(cell_json(t.cell(i, j)));
    cells.push_back(std::move(row));
  }
  // Made an object explicitly, so that a table without attributes prints {} where a
  // default-constructed value would print null.
  nlohmann::json attrs = nlohmann::json::object();
  for (const auto& [k, v] : t.attrs()) attrs[k] = cell_json(v);
  return {{"row_labels", rows}, {"column_labels", t.column_labels()}, {"cells", cells}, {"attrs", attrs}};
}

// An absent number becomes null; a present one, finite or not, is left to json_number.
nlohmann::json optional_number(const std::optional<double>& x) { return x ? json_number(*x) : nlohmann::json(nullptr); }

// A key that would nest below a number is kept whole rather than overwrite it.
nlohmann::json numbers_json(const Numbers& numbers) {
  // Each key is walked from the root, one dotted part at a time. With "a" = 1 stored first and
  // "a.b" = 2 coming next, the walk stops at the number under "a", and the second entry lands at
  // the top level under the whole key "a.b".
  nlohmann::json out = nlohmann::json::object();
  for (const auto& [key, value] : numbers) {
    nlohmann::json* node = &out;
    std::size_t start = 0;
    bool placed = false;
    while (true) {
      // For "groups.A.mean" the parts start at 0, 7 and 9; no dot is found after 9, so the rest of
      // the key, "mean", is the leaf that takes the value.
      const std::size_t dot = key.find('.', start);
      const std::string part = key.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
      if (dot == std::string::npos) {
        if (!node->contains(part)) {
          (*node)[part] = json_number(value);
          placed = true;
        }
        break;
      }
      // operator[] inserts null for a part not seen before, and that null becomes the nested
      // object. A number already stored there stays as it is and ends the walk.
      nlohmann::json& next = (*node)[part];
      if (next.is_null()) next = nlohmann::json::object();
      if (!next.is_object()) break;
      node = &next;
      start = dot + 1;
    }
    if (!placed) out[key] = json_number(value);
  }
  return out;
}

// A stored document with its non-finite numbers as the texts "nan", "inf" and "-inf".
nlohmann::json document_json(const nlohmann::json& d) {
  // Only floating-point leaves are rewritten. Arrays and objects are rebuilt by recursion, and
  // integers, booleans, texts and null are returned as they are.
  if (d.is_number_float()) return json_number(d.get<double>());
  if (d.is_array()) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& x : d) out.push_back(document_json(x));
    return out;
  }
  if (d.is_object()) {
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [k, v] : d.items()) out[k] = document_json(v);
    return out;
  }
  return d;
}

// An array of label and table pairs keeps the order of the map and any repeated label; an object
// keyed by label would sort the labels and merge equal ones.
nlohmann::json table_map_json(const TableMap& m) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& [label, t] : m) out.push_back({{"label", label}, {"table", table_json(t)}});
  return out;
}

// test, report_text and sig_p are always present and null when unset, while the other optional
// fields are left out altogether. A reader of the output has to test for those keys before using
// them.
nlohmann::json analysis_json(const StatAnalysis& a) {
  nlohmann::json doc = nlohmann::json::object();
  doc["test"] = a.test ? nlohmann::json(*a.test) : nlohmann::json(nullptr);
  doc["variables"] = a.describe_variables();
  if (a.success) doc["success"] = *a.success;
  doc["result_text"] = a.result_text;
  doc["report_text"] = a.report_text ? nlohmann::json(*a.report_text) : nlohmann::json(nullptr);
  // A Significance is spread into its numbers, with verdict true exactly when its value is 1. A
  // plain bool is printed as it is, and any other state of the variant as null.
  if (const auto* s = std::get_if<stats::Significance>(&a.sig_p))
    doc["sig_p"] = {{"p", optional_number(s->p())},
                    {"alpha", json_number(s->alpha())},
                    {"verdict", s->value() == 1},
                    {"raw_p", optional_number(s->raw_p())}};
  else if (const auto* b = std::get_if<bool>(&a.sig_p)) doc["sig_p"] = *b;
  else doc["sig_p"] = nullptr;
  // Two row shapes share this key: GroupStat rows carry one "group", CellStat rows a "first" and a
  // "second" label. The statistics after the labels have the same names in both.
  if (a.group_statistics) {
    nlohmann::json rows = nlohmann::json::array();
    if (const auto* g = std::get_if<std::vector<GroupStat>>(&*a.group_statistics)) {
      for (const GroupStat& r : *g)
        rows.push_back({{"group", r.group},
                        {"n", r.n},
                        {"mean", json_number(r.mean)},
                        {"sd", json_number(r.sd)},
                        {"se", json_number(r.se)},
                        {"lower", json_number(r.lower)},
                        {"upper", json_number(r.upper)}});
    } else {
      for (const CellStat& r : std::get<std::vector<CellStat>>(*a.group_statistics))
        rows.push_back({{"first", cell_json(r.first)},
                        {"second", cell_json(r.second)},
                        {"n", r.n},
                        {"mean", json_number(r.mean)},
                        {"sd", json_number(r.sd)},
                        {"se", json_number(r.se)},
                        {"lower", json_number(r.lower)},
                        {"upper", json_number(r.upper)}});
    }
    doc["group_statistics"] = rows;
  }
  if (a.contingency_table) doc["contingency_table"] = table_json(*a.contingency_table);
  if (a.anova_analysis) doc["anova_analysis"] = table_json(*a.anova_analysis);
  if (a.summary_table) doc["summary_table"] = table_json(*a.summary_table);
  if (a.pairwise_table) {
    if (const auto* t = std::get_if<Table>(&*a.pairwise_table)) {
      doc["pairwise_table"] = table_json(*t);
    } else {
      // A map of tables becomes an object keyed by label here, unlike survival_tables and
      // event_tables, which are arrays.
      nlohmann::json map = nlohmann::json::object();
      for (const auto& [label, t] : std::get<TableMap>(*a.pairwise_table)) map[label] = table_json(t);
      doc["pairwise_table"] = map;
    }
  }
  if (a.pairwise_test) doc["pairwise_test"] = *a.pairwise_test;
  // The list holds pointers to the fields, so building it copies no document; a field that is not
  // set adds no key.
  const std::pair<const char*, const std::optional<nlohmann::json>*> documents[] = {
      {"kmf_dict", &a.kmf_dict},
      {"roc_data", &a.roc_data},
      {"normality_data", &a.normality_data},
      {"kendall_data", &a.kendall_data},
      {"agreement_data", &a.agreement_data},
      {"forest_data", &a.forest_data}};
  for (const auto& [key, field] : documents)
    if (*field) doc[key] = document_json(**field);
  if (a.survival_tables) doc["survival_tables"] = table_map_json(*a.survival_tables);
  if (a.event_tables) doc["event_tables"] = table_map_json(*a.event_tables);
  if (a.posthoc_method) doc["posthoc_method"] = *a.posthoc_method;
  // A figure type without a figure is not printed.
  if (a.figure && a.fig_type) doc["fig_type"] = *a.fig_type;
  // This assignment replaces whatever is under "numbers", so it has to come before the pairwise
  // numbers are added inside it.
  doc["numbers"] = numbers_json(a.numbers);
  // The pairwise table's own numbers at full precision, beside the analysis' numbers.
  if (a.pairwise_table) doc["numbers"]["pairwise"] = pairwise_numbers_json(a);
  return doc;
}

}  // namespace tvx::cli
