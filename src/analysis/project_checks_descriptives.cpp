// A variable's stored descriptives and name against its column.
#include "analysis/project_checks_detail.h"

#include <fmt/format.h>
#include <algorithm>
#include <cmath>

#include "analysis/name_cleaner.h"
#include "core/log_escape.h"
#include "figures/plot_designer_data.h"
#include "stats/descriptives.h"

namespace tvx {

namespace {

using namespace load_checks;

std::string describe_descriptive(const DescriptiveValue& v) {
  if (const auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
  if (const auto* d = std::get_if<double>(&v)) return fmt::format("{}", *d);
  return "(not a number)";
}

}  // namespace

namespace load_checks {

// The name a column's header is given as a variable: the header itself, or cleaned, with the
// number that tells it from an earlier one of the same name.
bool names_column(const std::string& name, const std::string& header) {
  if (name == header) return true;
  const std::string base = NameCleaner::base_name(header);
  if (name == base) return true;
  if (!name.starts_with(base + "_") || name.size() == base.size() + 1) return false;
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(base.size() + 1), name.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace load_checks

namespace {

// --- A variable's stored descriptives against its column -----------------------------------------

std::optional<double> descriptive_number(const DescriptiveValue* v) {
  if (!v) return std::nullopt;
  if (const auto* d = std::get_if<double>(v)) return *d;
  if (const auto* i = std::get_if<std::int64_t>(v)) return static_cast<double>(*i);
  return std::nullopt;
}

// One value as it was worked out: of the same kind and the same, a not-a-number the same as
// itself (a category that is one stays one).
bool same_value(const Value& a, const Value& b) {
  if (a.index() != b.index()) return false;
  if (const auto* x = std::get_if<double>(&a)) {
    const double y = std::get<double>(b);
    return (std::isnan(*x) && std::isnan(y)) || *x == y;
  }
  return a == b;
}

bool same_values(const std::vector<Value>& a, const std::vector<Value>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), same_value);
}

std::string quoted_texts(const std::vector<std::string>& texts) {
  constexpr std::size_t kShown = 3;
  std::string out;
  for (std::size_t i = 0; i < texts.size() && i < kShown; ++i)
    out += (i ? ", '" : "'") + escape_for_log(texts[i].substr(0, 40)) + "'";
  if (texts.size() > kShown) out += fmt::format(" and {} more", texts.size() - kShown);
  return out;
}

// The stored categories against those the column gives. The program writes them in two forms: the
// distinct values in order of first appearance (as described), or their texts sorted as texts
// (once the variable's label table has been built). Nothing is said of either; of any other list,
// what it lacks or holds beyond the column's, or that its order is neither.
std::optional<std::string> categories_fault(const std::vector<Value>& stored, const std::vector<Value>& described) {
  if (same_values(stored, described)) return std::nullopt;
  std::vector<std::string> texts;
  for (const Value& v : described) texts.push_back(value_to_text(v));
  std::sort(texts.begin(), texts.end());
  std::vector<Value> sorted(texts.begin(), texts.end());
  if (same_values(stored, sorted)) return std::nullopt;
  std::vector<std::string> held;
  for (const Value& v : stored) held.push_back(value_to_text(v));
  std::sort(held.begin(), held.end());
  std::vector<std::string> lacking, beyond;
  std::set_difference(texts.begin(), texts.end(), held.begin(), held.end(), std::back_inserter(lacking));
  std::set_difference(held.begin(), held.end(), texts.begin(), texts.end(), std::back_inserter(beyond));
  std::string what;
  if (!lacking.empty()) what = "lack " + quoted_texts(lacking) + ", which its values hold";
  if (!beyond.empty())
    what += (what.empty() ? "hold " : " and hold ") + quoted_texts(beyond) + ", which its values do not";
  if (what.empty()) what = "are its values' in an order the program does not write";
  return fmt::format("the stored {} categories {}", stored.size(), what);
}

// A stored descriptive as a reader names it.
std::string describe_stored(const std::string& key, const DescriptiveValue& v) {
  if (const auto* t = std::get_if<std::string>(&v)) return "'" + escape_for_log(t->substr(0, 40)) + "'";
  if (std::holds_alternative<bool>(v)) return std::get<bool>(v) ? "yes" : "no";
  if (std::holds_alternative<Date>(v) || std::holds_alternative<DateTime>(v))
    return value_to_text(std::holds_alternative<Date>(v) ? Value(std::get<Date>(v)) : Value(std::get<DateTime>(v)));
  if (std::holds_alternative<std::vector<Value>>(v)) return key;
  return describe_descriptive(v);
}

// A variable's descriptives as the Data Summary describes its column, but for the verdict on
// normality (which the description decides rather than computes, and which is not compared). The
// location and spread of a continuous one are worked out without sorting its values: the check of
// a million-row column costs a selection, not a description. Texts and whole numbers are told
// apart alike by their categories and by the frequency table (by their bytes, by their number).
std::optional<Descriptives> described_again(const Statvar& v, std::size_t n) {
  if (v.type == Statvar::TYPE_CONTINUOUS && n > 0) {
    const stats::ContinuousDescriptives s = stats::continuous_location(*v.data());
    Descriptives d;
    d.set("N", static_cast<std::int64_t>(s.N));
    d.set("missing", static_cast<std::int64_t>(s.missing));
    for (const auto& [key, x] :
         {std::pair{"mean", s.mean}, std::pair{"STD", s.STD}, std::pair{"median", s.median}, std::pair{"q25", s.q25},
          std::pair{"q75", s.q75}, std::pair{"IQR", s.IQR}, std::pair{"min", s.min}, std::pair{"max", s.max}})
      d.set(key, x);
    return d;
  }
  // A categorical column of texts or whole numbers is counted by the categories its results group
  // by (kept with the column): one walk over its cells for the variable and all of them.
  const ValueKind kind = v.data()->kind();
  if (v.type == Statvar::TYPE_CATEGORICAL && (kind == ValueKind::Text || kind == ValueKind::Int) && n > 0) {
    std::vector<stats::CategoryCount> counted;
    // Held here: a range-for would let the temporary owner go before the walk.
    const auto categories = figdata::row_categories(*v.data());
    for (const figdata::Category& c : categories->cats) counted.push_back({c.value, c.count});
    return categorical_descriptive_set(stats::categorical_descriptives(*v.data(), std::move(counted)));
  }
  Statvar fresh;
  fresh.name = v.name;
  fresh.type = v.type;
  fresh.set_data(v.data());
  try {
    fresh.set_normality_override(false);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return fresh.descriptives();
}

}  // namespace

namespace load_checks {

// The first stored descriptive that the column does not give, said for a reader; none when every
// one is what the column gives.
std::optional<std::string> descriptives_fault(const Statvar& v) {
  if (!v.data() || v.descriptives().empty() || v.type.empty()) return std::nullopt;
  const std::size_t n = stats::cell_counts(*v.data()).N;
  if (const DescriptiveValue* stored = v.descriptives().find("N")) {
    const std::int64_t* whole = std::get_if<std::int64_t>(stored);
    if (!whole || *whole != static_cast<std::int64_t>(n))
      return fmt::format("Statvar.descriptives.N: the stored count {} is not the {} values of the column",
                         describe_stored("N", *stored), n);
  }
  const std::optional<Descriptives> described = described_again(v, n);
  if (!described) return std::nullopt;
  for (const auto& [key, stored] : v.descriptives()) {
    if (key == "normal_distribution" || key == "removed") continue;
    // Dates without a value are dropped from the column once they are counted.
    if (key == "missing" && v.type == Statvar::TYPE_DATETIME) continue;
    const std::string where = "Statvar.descriptives." + escape_for_log(key) + ": ";
    const DescriptiveValue* again = described->find(key);
    if (!again) return where + "a variable of the type '" + escape_for_log(v.type) + "' has no such descriptive";
    const auto* stored_list = std::get_if<std::vector<Value>>(&stored);
    const auto* again_list = std::get_if<std::vector<Value>>(again);
    if (stored_list && again_list) {
      if (auto fault = categories_fault(*stored_list, *again_list)) return where + *fault;
      continue;
    }
    const auto x = descriptive_number(&stored), y = descriptive_number(again);
    const bool same = x && y ? same_number(*x, *y, kSameValue) : stored == *again;
    if (!same)
      return where + fmt::format("the stored {} is not the {} its values give", describe_stored(key, stored),
                                 describe_stored(key, *again));
  }
  return std::nullopt;
}

}  // namespace load_checks

}  // namespace tvx
