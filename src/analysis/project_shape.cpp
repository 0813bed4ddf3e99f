#include "analysis/project_shape.h"

#include <fmt/format.h>
#include <algorithm>
#include <array>
#include <string>

#include "analysis/project_state.h"
#include "core/log_escape.h"

namespace tvx {

namespace {

using Head = PlainShape::Head;
using Step = PlainShape::Step;

// The records a project holds, what an item may be, and the places items make for their content:
// one type, so that the places of records and lists are reckoned from them.
enum Id : int {
  // The records.
  rStatvar = 0,
  rStatAnalysis,
  rSignificance,
  rGroupStat,
  rCellStat,
  rGroupRow,  // either of the two above, as its type's name says
  rPosthoc,
  rCombinedPlot,
  rSource,
  rProfile,
  rProjectState,
  rTabRecord,  // a record inside a tab state, where none may stand
  rCount,

  // What an item may be.
  wText = 0,
  wShortText,
  wBool,
  wInt,
  wNumber,
  wNumberOrNull,
  wBoolOrNull,
  wScalar,
  wDescriptive,
  wDescribed,  // a value of a descriptive's list (the categories): bounded by its variable's rows
  wVarRef,
  wListedVar,  // a variable of the `variables` or `desc_vars` list: each once
  wSlot,
  wColumn,
  wColumnOrNull,
  wTable,
  wTableOrMap,
  wFigure,
  wFigureOrNull,
  wBytesOrNull,
  wDateTimeOrNull,
  wSigP,
  wPlain,
  wTabState,  // a tab's state: a map of plain data
  wJson,
  wCell,
  wLabelText,
  wTextList,
  wSlotList,
  wRecord,  // + Rec
  wWantCount = wRecord + rCount,

  // The places items make for their content.
  kAny = PlainShape::kAny,
  kAfterSelfDescribe,
  kArrayTableTag,
  kArrayTablePair,
  kArrays,
  kWideArrayTag,  // a typed array of eight-byte numbers in the table
  kByteArrayTag,
  kTextArrayTag,
  kTextArray,
  kProject,
  kVarRefTag,
  kListedVarRefTag,
  kDateTag,
  kColumnTag,
  kColumnFields,
  kTableTag,
  kTableFields,
  kFigureTag,
  kTypedData,  // a typed array's bytes in a data column
  kTypedJson,  // in a figure
  kRefData,    // a reference to a shared array, from a data column
  kRefJson,    // from a figure
  kJsonMap,
  kPlainMap,
  kRecordTag = 100,                   // + Rec
  kRecordPair = kRecordTag + rCount,  // + Rec
  kFields = kRecordPair + rCount,     // + Rec
  kList = 200,                        // + Want: the items of a list
  kMap = kList + wWantCount,          // + Want: the values of a map keyed by texts
};

struct RecordField {
  const char* name;
  int want;
  bool required;
};
struct RecordShape {
  const char* type;
  std::vector<RecordField> fields;
};

std::vector<RecordShape> record_shapes() {
  std::vector<RecordShape> r(rCount);
  r[rStatvar] = {"Statvar",
                 {{"name", wText, true},
                  {"type", wShortText, true},
                  {"descriptives", kMap + wDescriptive, true},
                  {"data", wColumnOrNull, true},
                  {"figure", wFigureOrNull, true},
                  {"has_outliers", wBool, true},
                  {"_data_original", wColumnOrNull, true},
                  {"normality_override", wBoolOrNull, true},
                  {"fig_type", wText, false},
                  {"fig_height", wNumber, false},
                  {"fig_aspect_ratio", wNumber, false},
                  {"derived_from", wTextList, false}}};
  r[rStatAnalysis] = {"StatAnalysis",
                      {{"test", wText, false},
                       {"image_path", wText, false},
                       {"result_text", wText, true},
                       {"multiple_test", wInt, false},
                       {"subject", wVarRef, false},
                       {"posthoc_context", wRecord + rPosthoc, false},
                       {"posthoc_method", wText, false},
                       {"posthoc_control", wText, false},
                       {"statvars", wSlotList, true},
                       {"v1", wSlot, false},
                       {"v2", wSlot, false},
                       {"v3", wSlot, false},
                       {"success", wBool, false},
                       {"report_text", wText, false},
                       {"sig_p", wSigP, false},
                       {"figure", wFigure, false},
                       {"fig_type", wText, false},
                       {"group_statistics", kList + wRecord + rGroupRow, false},
                       {"contingency_table", wTable, false},
                       {"anova_analysis", wTable, false},
                       {"summary_table", wTable, false},
                       {"pairwise_table", wTableOrMap, false},
                       {"pairwise_test", wText, false},
                       {"forest_data", wFigure, false},
                       {"roc_data", wFigure, false},
                       {"normality_data", wFigure, false},
                       {"kendall_data", wFigure, false},
                       {"agreement_data", wFigure, false},
                       {"kmf_dict", wFigure, false},
                       {"survival_tables", kMap + wTable, false},
                       {"event_tables", kMap + wTable, false},
                       {"numbers", kMap + wNumber, false},
                       {"data_changed", wTextList, false}}};
  r[rSignificance] = {
      "Significance",
      {{"p", wNumberOrNull, true}, {"alpha", wNumber, true}, {"verdict", wBool, true}, {"raw_p", wNumberOrNull, true}}};
  const std::vector<RecordField> row_numbers = {{"n", wInt, true},        {"mean", wNumber, true},
                                                {"sd", wNumber, true},    {"se", wNumber, true},
                                                {"lower", wNumber, true}, {"upper", wNumber, true}};
  r[rGroupStat] = {"GroupStat", {{"group", wText, true}}};
  r[rCellStat] = {"CellStat", {{"first", wScalar, true}, {"second", wScalar, true}}};
  for (const int rec : {rGroupStat, rCellStat})
    r[rec].fields.insert(r[rec].fields.end(), row_numbers.begin(), row_numbers.end());
  r[rGroupRow] = {"GroupStat", {}};
  r[rPosthoc] = {"PosthocContext",
                 {{"family", wText, true},
                  {"columns", kMap + wColumnOrNull, true},
                  {"names", kMap + wText, true},
                  {"table_keys", wTextList, false}}};
  r[rCombinedPlot] = {"CombinedPlot",
                      {{"mode", wText, false},
                       {"sources", kList + wRecord + rSource, false},
                       {"options", wFigure, false},
                       {"title", wText, false},
                       {"fig_type", wText, false},
                       {"figure", wFigureOrNull, false},
                       {"thumbnail_png", wBytesOrNull, false},
                       {"created", wDateTimeOrNull, false}}};
  r[rSource] = {"SourceFigure",
                {{"key", wText, false},
                 {"label", wText, false},
                 {"test", wText, false},
                 {"variables", wText, false},
                 {"plot_type", wText, false},
                 {"figure", wFigure, true},
                 {"profile", wRecord + rProfile, false}}};
  r[rProfile] = {"FigureProfile",
                 {{"kind", wText, false},
                  {"x_type", wText, false},
                  {"y_type", wText, false},
                  {"x_title", wText, false},
                  {"y_title", wText, false},
                  {"trace_types", wTextList, false},
                  {"has_colorbar", wBool, false}}};
  r[rProjectState] = {"ProjectState",
                      {{"variables", kList + wListedVar, true},
                       {"desc_vars", kList + wListedVar, true},
                       {"qstats", kList + wRecord + rStatAnalysis, true},
                       {"cstats", kList + wRecord + rStatAnalysis, true},
                       {"gen_desc", wBool, true},
                       {"gen_qstat", wBool, true},
                       {"gen_cstat", wBool, true},
                       {"mcorr_state", wTabState, false},
                       {"combined_plots", kList + wRecord + rCombinedPlot, false},
                       {"pcomb_state", wTabState, false}}};
  r[rTabRecord] = {"", {}};
  return r;
}

const std::vector<RecordShape>& records() {
  static const std::vector<RecordShape> r = record_shapes();
  return r;
}

const RecordField* field_of(int rec, std::string_view name) {
  for (const RecordField& f : records()[static_cast<std::size_t>(rec)].fields)
    if (name == f.name) return &f;
  return nullptr;
}

// The parts of a project.
constexpr std::array<const char*, 4> kParts = {"format", "version", "pool", "state"};
constexpr std::uint64_t kMaxFormatName = 16;
// A count beyond this is no count a payload can hold (the largest payload is far smaller).
constexpr std::uint64_t kPlausibleCount = std::uint64_t{1} << 40;

// Memory the decoder takes for an item, by what it builds: a plain value, a figure's JSON value,
// a text's own block when it is longer than a string holds in place, a container's block. Items
// are counted twice their size: the lists and maps they stand in grow as they arrive, and a list
// that grows holds its old and new room at once.
constexpr std::uint64_t kPlainItem = 2 * 64;
constexpr std::uint64_t kJsonItem = 2 * 16;
constexpr std::uint64_t kCellItem = 2 * 40;
constexpr std::uint64_t kStringItem = 2 * 32;
constexpr std::uint64_t kBlock = 32;
constexpr std::uint64_t kObject = 256;  // a column or a table with its shared pointer

std::uint64_t long_text(std::uint64_t bytes) { return bytes > 15 ? bytes + 17 : 0; }

// What an item is, as a message names it.
std::string what(const Head& h) {
  const bool plausible = h.arg < kPlausibleCount;
  switch (h.major) {
    case 0:
    case 1: return "a number";
    case 2: return plausible ? fmt::format("a byte string of {} bytes", h.arg) : "a byte string";
    case 3: return plausible ? fmt::format("a text of {} bytes", h.arg) : "a text";
    case 4: return plausible ? fmt::format("a list of {} items", h.arg) : "a list";
    case 5: return plausible ? fmt::format("a map of {} entries", h.arg) : "a map";
    case 6:
      switch (h.arg) {
        case plain_tag::kRecord: return "a record";
        case plain_tag::kVarRef: return "a variable reference";
        case plain_tag::kColumn: return "a data column";
        case plain_tag::kTable: return "a table";
        case plain_tag::kFigure: return "a figure";
        case plain_tag::kArrayRef: return "a reference to a shared array";
        case plain_tag::kDate: return "a date";
        case plain_tag::kDateTime: return "a date and time";
        default: return plausible ? fmt::format("an item of tag {}", h.arg) : "a tagged item";
      }
    default:
      return h.info == 20 || h.info == 21 ? "a boolean"
             : h.info == 22               ? "a null"
             : h.info == 23               ? "a missing value"
                                          : "a number";
  }
}

bool is_tag(const Head& h, std::uint64_t tag) { return h.major == 6 && h.arg == tag; }
bool is_short_text(const Head& h, std::uint64_t most) { return h.major == 3 && h.arg <= most; }
bool is_null(const Head& h) { return h.major == 7 && h.info == 22; }
bool is_bool(const Head& h) { return h.major == 7 && (h.info == 20 || h.info == 21); }
bool is_int(const Head& h) { return h.major == 0 || h.major == 1; }
bool is_double(const Head& h) { return h.major == 7 && h.info == 27; }
bool is_typed_tag(const Head& h) {
  return is_tag(h, plain_tag::kFloat64LE) || is_tag(h, plain_tag::kSint64LE) || is_tag(h, plain_tag::kUint8Array);
}

template <std::size_t N>
bool known(const std::array<const char*, N>& names, std::string_view key) {
  for (const char* n : names)
    if (key == n) return true;
  return false;
}

const char* belongs_for(int want) {
  switch (want) {
    case wText: return "a text";
    case wShortText: return "a short text";
    case wBool: return "a boolean";
    case wInt: return "a whole number";
    case wNumber: return "a number";
    case wNumberOrNull: return "a number or null";
    case wBoolOrNull: return "a boolean or null";
    case wScalar:
    case wCell: return "a single value";
    case wDescriptive: return "a descriptive value";
    case wDescribed: return "a single value";
    case wVarRef:
    case wListedVar: return "a variable reference";
    case wSlot: return "a variable reference or a list of them";
    case wColumn: return "a data column";
    case wColumnOrNull: return "a data column or null";
    case wTable: return "a table";
    case wTableOrMap: return "a table or a map of tables";
    case wFigure: return "a figure document";
    case wFigureOrNull: return "a figure document or null";
    case wBytesOrNull: return "PNG bytes or null";
    case wDateTimeOrNull: return "a date and time or null";
    case wSigP: return "a boolean or a Significance record";
    case wPlain: return "plain data";
    case wTabState: return "a map";
    case wJson: return "JSON data";
    case wLabelText: return "a column label";
    case wTextList: return "a list of texts";
    case wSlotList: return "a list of variable slots";
    default: break;
  }
  if (want >= wRecord && want < wRecord + rCount)
    return want == wRecord + rGroupRow ? "a GroupStat or CellStat record" : nullptr;
  if (want >= kList && want < kMap) return "a list";
  if (want >= kMap) return "a map";
  return "another item";
}

std::string belongs(int want) {
  if (want >= wRecord && want < wRecord + rCount && want != wRecord + rGroupRow)
    return fmt::format("a {} record", records()[static_cast<std::size_t>(want - wRecord)].type);
  return belongs_for(want);
}

}  // namespace

Step ProjectShape::end_record(const Seen& record) const {
  // The project's state names a key it lacks as the project's own (its reader does so).
  if (record.type == rProjectState) return {};
  const RecordShape& shape = records()[static_cast<std::size_t>(record.type)];
  for (std::size_t i = 0; i < shape.fields.size(); ++i) {
    if (!shape.fields[i].required || (record.fields >> i & 1)) continue;
    const std::string what_is_wrong =
        fmt::format("{} record lacks the required field '{}'", shape.type, shape.fields[i].name);
    return {kAny, record.where.empty() ? what_is_wrong : record.where + ": " + what_is_wrong};
  }
  return {};
}

std::uint64_t ProjectShape::bound() const {
  // The variable being read may take its need once its data has shown rows.
  const std::uint64_t own = hold_from_ && rows_.value_or(0) > 0 ? std::min(memory_ - variable_from_, kVariableNeed) : 0;
  return 2 * held_ + kMemoryAllowance + needs_ + own;
}

void ProjectShape::close_variable() {
  if (hold_from_ && rows_.value_or(0) > 0) needs_ += std::min(memory_ - variable_from_, kVariableNeed);
  rows_most_ = std::max(rows_most_, rows_.value_or(0));
}

void ProjectShape::begin_variable(const Head& h) {
  close_variable();
  variable_from_ = memory_;
  hold_from_ = h.at;
  described_ = 0;
  described_at_.clear();
  rows_.reset();
  data_depth_.reset();
  rows_width_ = 0;
}

Step ProjectShape::finish_variable(bool ended) const {
  // Before its data column, a variable's lists wait for its rows; once the record ends, a
  // variable without data has none.
  if (!described_ || (!rows_ && !ended) || described_ <= rows_.value_or(0)) return {};
  return {kAny, fmt::format("{}: a list of {} values, more than the {} rows of its variable", described_at_, described_,
                            rows_.value_or(0))};
}

std::string ProjectShape::where() const {
  std::string out;
  for (const Label& l : labels_) {
    if (!out.empty() && l.text.front() != '[') out += ": ";
    out += l.text;
  }
  return out;
}

void ProjectShape::label(const Head& h, std::string text) { labels_.push_back({h.depth, std::move(text)}); }

void ProjectShape::charge(std::uint64_t bytes) { memory_ += bytes; }

Step ProjectShape::fail(const std::string& what_is_wrong) const {
  const std::string at = where();
  return {kAny, at.empty() ? what_is_wrong : at + ": " + what_is_wrong};
}

Step ProjectShape::long_key(const Head& h, std::uint64_t most) const {
  return fail(h.arg < kPlausibleCount ? fmt::format("a key of {} bytes, longer than the {} a key may have", h.arg, most)
                                      : fmt::format("a key longer than the {} bytes a key may have", most));
}

Step ProjectShape::refuse(const Head& h, const std::string& belongs_here) const {
  return fail(fmt::format("{} where {} belongs", what(h), belongs_here));
}

Step ProjectShape::item(int parent, std::uint64_t index, std::optional<std::string_view> before, const Head& h) {
  while (!labels_.empty() && labels_.back().depth >= h.depth) labels_.pop_back();
  while (!seen_.empty() && seen_.back().depth > h.depth) {
    if (Step lacking = end_record(seen_.back()); !lacking.refusal.empty()) return lacking;
    seen_.pop_back();
  }
  held_ = h.at;
  const bool at_key = index % 2 == 0;
  switch (parent) {
    case kTop:
    case kAfterSelfDescribe:
    case kArrayTableTag:
    case kArrayTablePair: return payload_item(parent, index, h);
    case kArrays:
    case kWideArrayTag:
    case kByteArrayTag:
    case kTextArrayTag:
    case kTextArray: return shared_array_item(parent, index, h);
    case kProject: return project_part(at_key, before, h);
    case kVarRefTag:
    case kListedVarRefTag: return var_ref(parent, h);
    case kDateTag:
      if (is_int(h)) return {kAny};
      return refuse(h, "a whole number");
    case kColumnTag:
      if (h.major == 5 && h.arg >= 3 && h.arg <= 5) {
        column_shares_ = column_shares_ && h.arg == 3;
        column_kind_.reset();
        column_name_.reset();
        return {kColumnFields};
      }
      return refuse(h, "a data column's map of 3 to 5 entries");
    case kColumnFields: return checked(column_field(index, before, h), h);
    case kTableTag:
      if (h.major == 5 && (h.arg == 4 || h.arg == 5)) return {kTableFields};
      return refuse(h, "a table's map of 4 or 5 entries");
    case kTableFields: return checked(table_field(index, before, h), h);
    case kFigureTag: return checked(accept(wJson, h), h);
    case kTypedData:
    case kTypedJson:
      if (h.major != 2) return refuse(h, "a typed array's bytes");
      if (rows_width_ > 0) rows_ = h.arg / static_cast<std::uint64_t>(rows_width_);
      rows_width_ = 0;
      // Copied into a column; in a figure each number becomes a JSON value of twice its size.
      charge(parent == kTypedData ? h.arg : 2 * h.arg + kBlock);
      return checked({}, h);
    case kRefData:
    case kRefJson: return checked(shared_ref(parent, h), h);
    case kJsonMap:
      if (at_key) {
        if (h.major != 3) return refuse(h, "the text of a figure's key");
        if (h.arg > kMaxKeyBytes) return long_key(h, kMaxKeyBytes);
        charge(kStringItem + long_text(h.arg));
        return {kAny};
      }
      return checked(accept(wJson, h), h);
    case kPlainMap:
      if (at_key) {
        if (h.major == 4 || h.major == 5 || h.major == 6) return refuse(h, "a key of plain data");
        if ((h.major == 2 || h.major == 3) && h.arg > kMaxLabelKeyBytes) return long_key(h, kMaxLabelKeyBytes);
      }
      return checked(accept(wPlain, h), h);
    default:
      if (parent >= kRecordTag && parent < kFields) return record_head(parent, index, before, h);
      if (parent >= kFields && parent < kFields + rCount)
        return checked(record_fields(parent - kFields, index, before, h), h);
      if (parent >= kList && parent < kMap + wWantCount) return container_item(parent, index, before, h);
      return {kAny};
  }
}

// What every step that may take memory is held to once its item is taken: the rows of the
// variable being read, and the account against what the bytes before it can hold.
Step ProjectShape::checked(const Step& step, const Head& h) {
  if (!step.refusal.empty()) return step;
  if (rows_ && described_ > *rows_) return finish_variable(false);
  held_ = h.at;
  if (memory_ > bound())
    return fail(
        fmt::format("{} here takes the memory its items would need to {} MB, more than the {} bytes before it can hold",
                    what(h), memory_ >> 20, held_));
  return step;
}

// The payload's first items: a self-describing tag, the table of shared arrays and its pair, then
// the project's map of parts.
Step ProjectShape::payload_item(int parent, std::uint64_t index, const Head& h) {
  switch (parent) {
    case kTop:
      if (is_tag(h, plain_tag::kSelfDescribe)) return {kAfterSelfDescribe};
      [[fallthrough]];
    case kAfterSelfDescribe:
      if (is_tag(h, plain_tag::kArrayTable)) return {kArrayTableTag};
      if (h.major == 5 && h.arg <= kParts.size()) {
        begun_ = true;
        return {kProject};
      }
      return {kAny, fmt::format("the file is not a project: its payload begins with {}", what(h))};
    case kArrayTableTag:
      if (h.major == 4 && h.arg == 2) return {kArrayTablePair};
      return fail(
          fmt::format("the project's table of arrays: {} where a pair of the table and the project belongs", what(h)));
    default:
      if (index == 0) {
        if (h.major != 4) return fail("the project's table of arrays: " + what(h) + " where a list belongs");
        table_size_ = h.arg;
        return {kArrays};
      }
      if (h.major == 5 && h.arg <= kParts.size()) {
        begun_ = true;
        return {kProject};
      }
      return {kAny, fmt::format("the file is not a project: it holds {} where the project begins", what(h))};
  }
}

// An array of the table of shared arrays: its tag, then its bytes or its list of texts.
Step ProjectShape::shared_array_item(int parent, std::uint64_t index, const Head& h) {
  switch (parent) {
    case kArrays: {
      const std::string array = fmt::format("array {} of the project's table of arrays", index);
      // What the decoder keeps of each array: where it stands, and its texts until a column takes them.
      charge(2 * kBlock + 8);
      if (is_tag(h, plain_tag::kTextArray)) {
        table_.push_back({h.arg});
        return checked({kTextArrayTag}, h);
      }
      if (is_typed_tag(h)) {
        table_.push_back({h.arg});
        return checked({h.arg == plain_tag::kUint8Array ? kByteArrayTag : kWideArrayTag}, h);
      }
      return {kAny, array + ": " + what(h) + " where an array belongs"};
    }
    case kWideArrayTag:
    case kByteArrayTag: {
      const std::string array = fmt::format("array {} of the project's table of arrays", table_.size() - 1);
      if (h.major != 2) return {kAny, array + ": " + what(h) + " where a byte string belongs"};
      const std::uint64_t width = parent == kWideArrayTag ? 8 : 1;
      if (h.arg % width == 0 && h.arg / width < kMinSharedItems)
        return {kAny, fmt::format("{}: {} items, fewer than an array the project shares", array, h.arg / width)};
      table_.back().bytes = h.arg;
      return {kAny};
    }
    case kTextArrayTag: {
      const std::string array = fmt::format("array {} of the project's table of arrays", table_.size() - 1);
      if (h.major != 4) return {kAny, array + ": " + what(h) + " where a list of texts belongs"};
      if (h.arg < kMinSharedItems)
        return {kAny, fmt::format("{}: {} texts, fewer than an array the project shares", array, h.arg)};
      table_.back().bytes = h.arg;
      // Made into texts as the table is read, for the first column that refers to it, and on the
      // account as a data column's texts are (their long ones); a second column makes them again.
      table_.back().copy = kBlock + h.arg * (kStringItem / 2);
      return {kTextArray};
    }
    default:
      if (h.major == 3) {
        const std::uint64_t own = long_text(h.arg);
        table_.back().copy += own;
        charge(own);
        return {kAny};
      }
      return {kAny, "a text array of the project's table of arrays: " + what(h) + " where a text belongs"};
  }
}

// A part of the project's map: its name, then its format, version, variable pool or state.
Step ProjectShape::project_part(bool at_key, std::optional<std::string_view> before, const Head& h) {
  if (at_key) {
    if (h.major == 3 && h.arg <= 7) return {kAny};
    return {kAny, fmt::format("the project has an unknown part: {} where the name of a part belongs", what(h))};
  }
  if (!before || !known(kParts, *before))
    return {kAny, "the file holds no project: it has a part '" + escape_for_log(std::string(before.value_or(""))) +
                      "' that no project has"};
  if (*before == "format")
    return is_short_text(h, kMaxFormatName) ? Step{kAny} : Step{kAny, "the file holds no project"};
  if (*before == "version") return is_int(h) ? Step{kAny} : Step{kAny, "the project has no format version"};
  if (*before == "pool") {
    if (h.major != 4) return {kAny, "the project's variable pool: " + what(h) + " where a list belongs"};
    pool_size_ = h.arg;
    label(h, "pool");
    return {kList + wRecord + rStatvar};
  }
  if (!pool_size_) return {kAny, "the project's state comes before its variable pool"};
  if (Step done = finish_variable(true); !done.refusal.empty()) return done;
  close_variable();
  rows_.reset();
  hold_from_.reset();
  if (!is_tag(h, plain_tag::kRecord)) return {kAny, "the project's state: " + what(h) + " where a record belongs"};
  return {kRecordTag + rProjectState};
}

// The number a variable reference names: one of the pool, and once only in a list of the pool's.
Step ProjectShape::var_ref(int parent, const Head& h) {
  if (h.major != 0) return refuse(h, "the variable's number");
  if (h.arg >= *pool_size_)
    return fail(fmt::format("the variable reference {} is outside the pool of {} variables", h.arg, *pool_size_));
  if (parent == kListedVarRefTag) {
    if (listed_[static_cast<std::size_t>(h.arg)]) return fail(fmt::format("the variable {} is listed twice", h.arg));
    listed_[static_cast<std::size_t>(h.arg)] = true;
  }
  return {kAny};
}

// A record's pair of its type and fields, its type's name, then its map of fields.
Step ProjectShape::record_head(int parent, std::uint64_t index, std::optional<std::string_view> before, const Head& h) {
  if (parent < kRecordPair) {
    if (h.major == 4 && h.arg == 2) return {kRecordPair + (parent - kRecordTag)};
    return refuse(h, "a record's type and fields");
  }
  int rec = parent - kRecordPair;
  if (index == 0) return is_short_text(h, kMaxKey) ? Step{kAny} : refuse(h, "the name of a record's type");
  const std::string type(before.value_or(""));
  if (rec == rTabRecord) return fail("an unknown record type '" + escape_for_log(type) + "'");
  if (rec == rGroupRow) rec = type == "CellStat" ? rCellStat : rGroupStat;
  const RecordShape& shape = records()[static_cast<std::size_t>(rec)];
  if (type != shape.type)
    return fail(fmt::format("a {} record where a {} record belongs", escape_for_log(type), shape.type));
  if (h.major != 5) return refuse(h, "the fields of a " + type + " record");
  // A field it does not have, or has twice, is refused by its name, and one it lacks at its
  // end; a count far beyond its fields at once.
  if (h.arg > 2 * shape.fields.size())
    return fail(h.arg < kPlausibleCount
                    ? fmt::format("a {} record of {} fields, where it has at most {}", type, h.arg, shape.fields.size())
                    : fmt::format("a {} record of more fields than it has", type));
  charge(kBlock);
  seen_.push_back({h.depth + 2, rec, where()});
  return {kFields + rec};
}

// An item of a list of a kind, or a key or value of a map keyed by texts.
Step ProjectShape::container_item(int parent, std::uint64_t index, std::optional<std::string_view> before,
                                  const Head& h) {
  if (parent < kMap) {
    const int want = parent - kList;
    if (want == wRecord + rStatvar) {
      if (Step done = finish_variable(true); !done.refusal.empty()) return done;
      begin_variable(h);
    }
    if (want >= wRecord || want == wListedVar || want == wSlot) label(h, fmt::format("[{}]", index));
    return checked(accept(want, h), h);
  }
  if (index % 2 == 0) {
    if (h.major != 3) return refuse(h, "a text key");
    if (h.arg > kMaxLabelKeyBytes) return long_key(h, kMaxLabelKeyBytes);
    charge(kPlainItem + long_text(h.arg));
    return {kAny};
  }
  label(h, "['" + escape_for_log(std::string(before.value_or("?"))) + "']");
  return checked(accept(parent - kMap, h), h);
}

Step ProjectShape::record_fields(int rec, std::uint64_t index, std::optional<std::string_view> before, const Head& h) {
  const RecordShape& shape = records()[static_cast<std::size_t>(rec)];
  if (index % 2 == 0) {
    if (!is_short_text(h, kMaxKey)) return refuse(h, "the name of a field of a " + std::string(shape.type) + " record");
    charge(kStringItem);
    return {kAny};
  }
  const std::string name(before.value_or(""));
  const RecordField* f = field_of(rec, name);
  if (!f) return fail(fmt::format("{} record has an unknown field '{}'", shape.type, escape_for_log(name)));
  const std::uint64_t bit = std::uint64_t{1} << (f - shape.fields.data());
  if (!seen_.empty() && seen_.back().depth == h.depth) {
    if (seen_.back().fields & bit)
      return fail(fmt::format("duplicate field '{}' in record {}", escape_for_log(name), shape.type));
    seen_.back().fields |= bit;
  }
  label(h, fmt::format("{}.{}", shape.type, name));
  if (f->want == kList + wListedVar) listed_.assign(static_cast<std::size_t>(*pool_size_), false);
  if (rec == rStatvar && name == "data") {
    data_depth_ = h.depth;
    if (is_null(h)) rows_ = 0;
  }
  return accept(f->want, h);
}

Step ProjectShape::column_field(std::uint64_t index, std::optional<std::string_view> before, const Head& h) {
  if (index % 2 == 0) {
    if (!is_short_text(h, 8)) return refuse(h, "the name of a data column's entry");
    // The kind and the name come first, in turn: the item before this entry's name is their text.
    if (index == 2 && before) column_kind_ = std::string(*before);
    if (index == 4 && before) column_name_ = std::string(*before);
    return {kAny};
  }
  const std::string_view key = before.value_or("");
  if (key == "kind") return is_short_text(h, 16) ? Step{kAny} : refuse(h, "the kind of a data column");
  if (key == "name") {
    if (h.major != 3) return refuse(h, "the name of a data column");
    charge(long_text(h.arg));
    return {kAny};
  }
  if (key == "values" || key == "null") {
    // The values of a variable's own data column tell its rows.
    const bool rows = key == "values" && data_depth_ && h.depth == *data_depth_ + 2 && !rows_;
    if (is_typed_tag(h)) {
      if (rows) rows_width_ = h.arg == plain_tag::kUint8Array ? 1 : 8;
      return {kTypedData};
    }
    if (is_tag(h, plain_tag::kArrayRef)) {
      if (rows) rows_width_ = -1;
      return {kRefData};
    }
    if (key == "values" && h.major == 4) {
      if (rows) rows_ = h.arg;
      return {kList + wCell};
    }
    return refuse(h, "a data column's values");
  }
  if (key == "labels") return accept(wColumn, h);
  return fail("a data column has an unknown entry '" + escape_for_log(std::string(key)) + "'");
}

Step ProjectShape::table_field(std::uint64_t index, std::optional<std::string_view> before, const Head& h) {
  if (index % 2 == 0) {
    if (!is_short_text(h, 8)) return refuse(h, "the name of a table's entry");
    return {kAny};
  }
  const std::string_view key = before.value_or("");
  if (key == "rows") return h.major == 0 ? Step{kAny} : refuse(h, "a table's count of rows");
  if (key == "columns") return h.major == 4 ? Step{kList + wLabelText} : refuse(h, "a table's column labels");
  if (key == "data") return h.major == 4 ? Step{kList + wColumn} : refuse(h, "a table's columns");
  if (key == "attrs") return h.major == 5 ? Step{kMap + wCell} : refuse(h, "a table's attributes");
  if (key == "labels") return accept(wColumn, h);
  return fail("a table has an unknown entry '" + escape_for_log(std::string(key)) + "'");
}

Step ProjectShape::shared_ref(int use, const Head& h) {
  if (h.major != 0) return refuse(h, "the number of a shared array");
  if (h.arg >= table_.size())
    return fail(table_.empty()
                    ? std::string("an array reference without an array table")
                    : fmt::format("array reference {} is outside the array table of {} arrays", h.arg, table_.size()));
  Shared& e = table_[static_cast<std::size_t>(h.arg)];
  if (rows_width_ < 0)
    rows_ = e.tag == plain_tag::kTextArray ? e.bytes : e.tag == plain_tag::kUint8Array ? e.bytes : e.bytes / 8;
  rows_width_ = 0;
  // What the reference becomes, each time anew: a column's copy of the array (the first column
  // of an array of texts takes the texts made as the table was read), a figure's list of numbers.
  const bool again = use == kRefData && column_shares_ && column_kind_ && column_name_ &&
                     !shared_columns_.emplace(h.arg, *column_kind_, *column_name_).second;
  column_shares_ = false;
  if (again) {
    // The same column object as before.
  } else if (e.tag == plain_tag::kTextArray) {
    if (e.taken) charge(e.copy);
    e.taken = true;
  } else {
    charge(use == kRefJson ? 2 * e.bytes + kBlock : e.bytes);
  }
  if (memory_ > bound())
    return fail(fmt::format(
        "a reference to a shared array here takes the memory its items would need to {} MB, more than the {} "
        "bytes before it can hold",
        memory_ >> 20, held_));
  return {kAny};
}

Step ProjectShape::accept(int want, const Head& h) {
  switch (want) {
    case wText:
    case wShortText:
    case wBool:
    case wBoolOrNull:
    case wInt:
    case wNumber:
    case wNumberOrNull: return accept_scalar(want, h);
    case wScalar:
    case wCell:
    case wDescribed:
    case wDescriptive: return accept_value(want, h);
    case wVarRef:
    case wListedVar:
    case wSlot:
    case wSlotList:
    case wTextList: return accept_references(want, h);
    case wColumn:
    case wColumnOrNull:
    case wTable:
    case wTableOrMap:
    case wFigure:
    case wFigureOrNull: return accept_object(want, h);
    case wBytesOrNull:
    case wDateTimeOrNull:
    case wSigP:
    case wLabelText: return accept_field_value(want, h);
    case wJson: return accept_json(h);
    case wTabState:
    case wPlain: return accept_plain(want, h);
    default: return accept_nested(want, h);
  }
}

// A text, a flag or a number.
Step ProjectShape::accept_scalar(int want, const Head& h) {
  bool fits = false;
  switch (want) {
    case wText: fits = h.major == 3; break;
    case wShortText: fits = is_short_text(h, kMaxKey); break;
    case wBool: fits = is_bool(h); break;
    case wBoolOrNull: fits = is_bool(h) || is_null(h); break;
    case wInt: fits = is_int(h); break;
    default: fits = is_int(h) || is_double(h) || (want == wNumberOrNull && is_null(h)); break;
  }
  if (!fits) return refuse(h, belongs(want));
  charge(kPlainItem + (want == wText ? long_text(h.arg) : 0));
  return {kAny};
}

// A value of a data column, a table or a descriptive.
Step ProjectShape::accept_value(int want, const Head& h) {
  // A cell of a data column or table is kept as a value of its own; a text as the column's text.
  // The values a descriptive lists are its variable's own (its categories), as many as its
  // rows at most: held to them instead of to the account.
  const std::uint64_t item = want == wCell ? kCellItem : want == wDescribed ? 0 : kPlainItem;
  if (want == wDescriptive && h.major == 4) {
    charge(kPlainItem + kBlock);
    if (h.arg > described_) {
      described_ = h.arg;
      described_at_ = where();
    }
    if (!finish_variable(false).refusal.empty()) return finish_variable(false);
    // Files written before the data came first: the list waits for its rows, held back from
    // the decoder meanwhile, and is no longer than a variable's categories can be.
    if (!rows_ && h.arg > kMaxUnprovenList)
      return fail(fmt::format("a list of {} values before its variable's data, more than {}", h.arg, kMaxUnprovenList));
    return {kList + wDescribed};
  }
  if (h.major == 3) {
    charge((want == wCell || want == wDescribed ? 0 : item) + long_text(h.arg));
    return {kAny};
  }
  if (is_int(h) || is_double(h) || is_bool(h) || (h.major == 7 && h.info == 23)) {
    charge(item);
    return {kAny};
  }
  if (is_tag(h, plain_tag::kDate) || is_tag(h, plain_tag::kDateTime)) {
    charge(item);
    return {kDateTag};
  }
  return refuse(h, belongs(want));
}

// A variable reference, a slot of them, a list of slots or of texts.
Step ProjectShape::accept_references(int want, const Head& h) {
  switch (want) {
    case wVarRef:
    case wListedVar:
      if (!is_tag(h, plain_tag::kVarRef)) break;
      charge(kPlainItem);
      return {want == wListedVar ? kListedVarRefTag : kVarRefTag};
    case wSlot:
      if (is_tag(h, plain_tag::kVarRef)) {
        charge(kPlainItem);
        return {kVarRefTag};
      }
      if (h.major != 4) break;
      // A slot or a result may name a variable more than once, but not many times over.
      if (h.arg > 2 * *pool_size_ + 3)
        return fail(fmt::format("a slot of {} variables, where the pool has {}", h.arg, *pool_size_));
      charge(kPlainItem + kBlock);
      return {kList + wVarRef};
    case wSlotList:
      if (h.major != 4) break;
      if (h.arg > 2 * *pool_size_ + 3)
        return fail(fmt::format("{} slots, where the pool has {} variables", h.arg, *pool_size_));
      charge(kPlainItem + kBlock);
      return {kList + wSlot};
    default:
      if (h.major != 4) break;
      charge(kPlainItem + kBlock);
      return {kList + wText};
  }
  return refuse(h, belongs(want));
}

// A data column, a table (or a map of them) or a figure, each where a null may stand for it.
Step ProjectShape::accept_object(int want, const Head& h) {
  switch (want) {
    case wColumn:
    case wColumnOrNull:
      if (want == wColumnOrNull && is_null(h)) {
        charge(kPlainItem);
        return {kAny};
      }
      if (!is_tag(h, plain_tag::kColumn)) break;
      charge(kPlainItem + kObject);
      // A variable's data and a post-hoc group's are read once for each name and array; a
      // table's columns and row labels each anew.
      column_shares_ = want == wColumnOrNull;
      return {kColumnTag};
    case wTable:
      if (!is_tag(h, plain_tag::kTable)) break;
      charge(kPlainItem + kObject);
      return {kTableTag};
    case wTableOrMap:
      if (is_tag(h, plain_tag::kTable)) {
        charge(kPlainItem + kObject);
        return {kTableTag};
      }
      if (h.major != 5) break;
      charge(kPlainItem + kBlock);
      return {kMap + wTable};
    default:
      if (want == wFigureOrNull && is_null(h)) {
        charge(kPlainItem);
        return {kAny};
      }
      if (!is_tag(h, plain_tag::kFigure)) break;
      charge(kPlainItem + kBlock);
      // A variable's figure shows its rows; a result's or a combined figure, the pool's variables.
      figure_shown_ = 0;
      figure_allowance_ = kShownPerRow * (hold_from_ ? rows_.value_or(0) : rows_most_);
      return {kFigureTag};
  }
  return refuse(h, belongs(want));
}

// Bytes, a moment, a significance (a flag or its record) or a label's text.
Step ProjectShape::accept_field_value(int want, const Head& h) {
  switch (want) {
    case wBytesOrNull:
      if (is_null(h)) {
        charge(kPlainItem);
        return {kAny};
      }
      if (h.major != 2) break;
      charge(kPlainItem + h.arg + kBlock);
      return {kAny};
    case wDateTimeOrNull:
      if (is_null(h)) {
        charge(kPlainItem);
        return {kAny};
      }
      if (!is_tag(h, plain_tag::kDateTime)) break;
      charge(kPlainItem);
      return {kDateTag};
    case wSigP:
      if (is_bool(h)) {
        charge(kPlainItem);
        return {kAny};
      }
      if (!is_tag(h, plain_tag::kRecord)) break;
      charge(kPlainItem + kBlock);
      return {kRecordTag + rSignificance};
    default:
      if (h.major != 3) break;
      charge(kStringItem + long_text(h.arg));
      return {kAny};
  }
  return refuse(h, belongs(want));
}

// A value of a figure.
Step ProjectShape::accept_json(const Head& h) {
  // A figure's numbers and texts show the project's data (a bar per category gives its label,
  // count, colour and ticks): as many as eight per row of the data it shows, and a million
  // more in all the figures, are taken as what the project holds; past them, and for every
  // list, map, null and flag, the account.
  if (is_int(h) || is_bool(h) || is_null(h) || is_double(h) || h.major == 2 || h.major == 3) {
    // Nulls and flags show no data: always on the account.
    if (is_null(h) || is_bool(h)) {
      charge(kJsonItem);
      return {kAny};
    }
    if (figure_shown_ < figure_allowance_) {
      ++figure_shown_;
      return {kAny};
    }
    if (shown_ < kShownAllowance) {
      ++shown_;
      return {kAny};
    }
    if (h.major == 2 || h.major == 3) charge(kJsonItem + kStringItem + 16 + (h.major == 2 ? h.arg : long_text(h.arg)));
    else charge(kJsonItem);
    return {kAny};
  }
  if (h.major == 4) {
    charge(kJsonItem + kBlock);
    return {kList + wJson};
  }
  if (h.major == 5) {
    charge(kJsonItem + kBlock);
    return {kJsonMap};
  }
  if (is_tag(h, plain_tag::kFloat64LE)) {
    charge(kJsonItem);
    return {kTypedJson};
  }
  if (is_tag(h, plain_tag::kArrayRef)) {
    charge(kJsonItem);
    return {kRefJson};
  }
  return refuse(h, "JSON data");
}

// A tab's state, and the plain data it holds.
Step ProjectShape::accept_plain(int want, const Head& h) {
  if (want == wTabState) {
    if (h.major != 5) return refuse(h, belongs(want));
    charge(kPlainItem + kBlock);
    return {kPlainMap};
  }
  if (h.major == 3 || h.major == 2) {
    charge(kPlainItem + (h.major == 2 ? h.arg : long_text(h.arg)));
    return {kAny};
  }
  if (is_int(h) || is_bool(h) || is_null(h) || is_double(h)) {
    charge(kPlainItem);
    return {kAny};
  }
  if (h.major == 4) {
    charge(kPlainItem + kBlock);
    return {kList + wPlain};
  }
  if (h.major == 5) {
    charge(kPlainItem + kBlock);
    return {kPlainMap};
  }
  if (is_tag(h, plain_tag::kRecord)) return {kRecordTag + rTabRecord};
  if (is_tag(h, plain_tag::kVarRef)) return fail("a variable reference is not allowed here");
  return fail(what(h) + ", a value of a kind the tab state cannot hold");
}

// A record of a kind, or a list or map of items of a kind.
Step ProjectShape::accept_nested(int want, const Head& h) {
  if (want >= wRecord && want < wRecord + rCount) {
    if (!is_tag(h, plain_tag::kRecord)) return refuse(h, belongs(want));
    charge(kPlainItem + kBlock);
    return {kRecordTag + (want - wRecord)};
  }
  if (want >= kList && want < kMap) {
    if (h.major != 4) return refuse(h, belongs(want));
    const int items = want - kList;
    if (items == wListedVar && h.arg > *pool_size_)
      return fail(fmt::format("{} variables, where the pool has {}", h.arg, *pool_size_));
    charge(kPlainItem + kBlock);
    return {want};
  }
  if (want >= kMap) {
    if (h.major != 5) return refuse(h, belongs(want));
    charge(kPlainItem + kBlock);
    return {want};
  }
  return refuse(h, belongs(want));
}

}  // namespace tvx
