#include "analysis/project_shape.h"

#include <fmt/format.h>
#include <array>
#include <string>

#include "core/log_escape.h"

namespace tvx {

namespace {

using Head = PlainShape::Head;
using Step = PlainShape::Step;

enum Place : int {
  kAny = PlainShape::kAny,
  kAfterSelfDescribe,
  kArrayTableTag,
  kArrayTablePair,
  kArrays,
  kTypedArrayTag,
  kTextArrayTag,
  kTextArray,
  kProject,
  kPool,
  kRecordTag,
  kRecordPair,
  kRecordFields,
  kStateTag,
  kStatePair,
  kStateFields,
  kVarRefs,
  kVarRefTag,
  kRecords,
};

// The parts of a project and the keys of its state; a record has no more fields than this.
constexpr std::array<const char*, 4> kParts = {"format", "version", "pool", "state"};
constexpr std::array<const char*, 10> kStateKeys = {"variables",      "desc_vars",  "qstats",    "cstats",
                                                    "gen_desc",       "gen_qstat",  "gen_cstat", "mcorr_state",
                                                    "combined_plots", "pcomb_state"};
constexpr std::uint64_t kMaxRecordFields = 256;
constexpr std::uint64_t kMaxFormatName = 16;

// What an item is, as a message names it.
std::string what(const Head& h) {
  switch (h.major) {
    case 0:
    case 1: return "a number";
    case 2: return fmt::format("a byte string of {} bytes", h.arg);
    case 3: return fmt::format("a text of {} bytes", h.arg);
    case 4: return fmt::format("a list of {} items", h.arg);
    case 5: return fmt::format("a map of {} entries", h.arg);
    case 6: return h.arg == plain_tag::kRecord ? "a record" : fmt::format("an item of tag {}", h.arg);
    default:
      return h.info == 20 || h.info == 21 ? "a boolean"
             : h.info == 22               ? "a null"
             : h.info == 23               ? "a missing value"
                                          : "a number";
  }
}

Step refuse(const std::string& where, const Head& h, const char* belongs) {
  return {kAny, fmt::format("{}: {} where {} belongs", where, what(h), belongs)};
}

bool is_tag(const Head& h, std::uint64_t tag) { return h.major == 6 && h.arg == tag; }
bool is_short_text(const Head& h, std::uint64_t most) { return h.major == 3 && h.arg <= most; }

template <std::size_t N>
bool known(const std::array<const char*, N>& names, std::string_view key) {
  for (const char* n : names)
    if (key == n) return true;
  return false;
}

class ProjectShape final : public PlainShape {
 public:
  Step item(int parent, std::uint64_t index, std::optional<std::string_view> key, const Head& h) const override {
    const bool at_key = index % 2 == 0;
    switch (parent) {
      case kTop:
        if (is_tag(h, plain_tag::kSelfDescribe)) return {kAfterSelfDescribe};
        [[fallthrough]];
      case kAfterSelfDescribe:
        if (is_tag(h, plain_tag::kArrayTable)) return {kArrayTableTag};
        if (h.major == 5 && h.arg <= kParts.size()) return {kProject};
        return {kAny, fmt::format("the file is not a project: its payload begins with {}", what(h))};
      case kArrayTableTag:
        if (h.major == 4 && h.arg == 2) return {kArrayTablePair};
        return refuse("the project's table of arrays", h, "a pair of the table and the project");
      case kArrayTablePair:
        if (index == 0) return h.major == 4 ? Step{kArrays} : refuse("the project's table of arrays", h, "a list");
        if (h.major == 5 && h.arg <= kParts.size()) return {kProject};
        return {kAny, fmt::format("the file is not a project: it holds {} where the project begins", what(h))};
      case kArrays:
        if (is_tag(h, plain_tag::kFloat64LE) || is_tag(h, plain_tag::kSint64LE) || is_tag(h, plain_tag::kUint8Array))
          return {kTypedArrayTag};
        if (is_tag(h, plain_tag::kTextArray)) return {kTextArrayTag};
        return refuse(fmt::format("array {} of the project's table of arrays", index), h, "an array");
      case kTypedArrayTag:
        if (h.major == 2) return {kAny};
        return refuse(fmt::format("array {} of the project's table of arrays", index), h, "a byte string");
      case kTextArrayTag:
        if (h.major == 4) return {kTextArray};
        return refuse("a text array of the project's table of arrays", h, "a list of texts");
      case kTextArray:
        if (h.major == 3) return {kAny};
        return refuse("a text array of the project's table of arrays", h, "a text");
      case kProject: return part(at_key, key, h);
      case kPool:
        if (is_tag(h, plain_tag::kRecord)) return {kRecordTag};
        return refuse(fmt::format("pool[{}]", index), h, "a variable");
      case kRecords:
        if (is_tag(h, plain_tag::kRecord)) return {kRecordTag};
        return refuse(fmt::format("item {} of a list of records", index), h, "a record");
      case kRecordTag:
      case kStateTag:
        if (h.major == 4 && h.arg == 2) return {parent == kStateTag ? kStatePair : kRecordPair};
        return refuse("a record", h, "its type and fields");
      case kRecordPair:
      case kStatePair:
        if (index == 0) return is_short_text(h, kMaxKey) ? Step{kAny} : refuse("a record", h, "the name of its type");
        if (h.major == 5 && h.arg <= kMaxRecordFields) return {parent == kStatePair ? kStateFields : kRecordFields};
        return refuse("a record", h, "its fields");
      case kRecordFields:
        if (at_key && !is_short_text(h, kMaxKey)) return refuse("a record", h, "the name of a field");
        return {kAny};
      case kStateFields: return state_field(at_key, key, h);
      case kVarRefs:
        if (is_tag(h, plain_tag::kVarRef)) return {kVarRefTag};
        return refuse(fmt::format("item {} of a list of variables", index), h, "a variable reference");
      case kVarRefTag:
        if (h.major == 0) return {kAny};
        return refuse("a variable reference", h, "the variable's number");
      default: return {kAny};
    }
  }

 private:
  static Step part(bool at_key, std::optional<std::string_view> key, const Head& h) {
    if (at_key) {
      if (h.major == 3 && h.arg <= 7) return {kAny};
      return {kAny, fmt::format("the project has an unknown part: {} where the name of a part belongs", what(h))};
    }
    if (!key || !known(kParts, *key))
      return {kAny, "the file holds no project: it has a part '" + escape_for_log(std::string(key.value_or(""))) +
                        "' that no project has"};
    if (*key == "format")
      return is_short_text(h, kMaxFormatName) ? Step{kAny} : Step{kAny, "the file holds no project"};
    if (*key == "version")
      return h.major == 0 || h.major == 1 ? Step{kAny} : Step{kAny, "the project has no format version"};
    if (*key == "pool") return h.major == 4 ? Step{kPool} : refuse("the project's variable pool", h, "a list");
    return is_tag(h, plain_tag::kRecord) ? Step{kStateTag} : refuse("the project's state", h, "a record");
  }

  static Step state_field(bool at_key, std::optional<std::string_view> key, const Head& h) {
    if (at_key) {
      if (is_short_text(h, kMaxKey)) return {kAny};
      return refuse("ProjectState", h, "the name of a field");
    }
    if (!key || !known(kStateKeys, *key))
      return {kAny, "ProjectState record has an unknown field '" + escape_for_log(std::string(key.value_or(""))) + "'"};
    const std::string where = "ProjectState." + std::string(*key);
    if (*key == "variables" || *key == "desc_vars")
      return h.major == 4 ? Step{kVarRefs} : refuse(where, h, "a list of variables");
    if (*key == "qstats" || *key == "cstats" || *key == "combined_plots")
      return h.major == 4 ? Step{kRecords} : refuse(where, h, "a list of records");
    if (key->starts_with("gen_"))
      return h.major == 7 && (h.info == 20 || h.info == 21) ? Step{kAny} : refuse(where, h, "a boolean");
    return h.major == 5 ? Step{kAny} : refuse(where, h, "a map");
  }
};

}  // namespace

const PlainShape& project_payload_shape() {
  static const ProjectShape shape;
  return shape;
}

}  // namespace tvx
