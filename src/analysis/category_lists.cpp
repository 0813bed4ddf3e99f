#include "analysis/category_lists.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <stdexcept>

#include "stats/aligned_rows.h"

namespace tvx {
namespace {

std::string trimmed(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n\f\v");
  if (b == std::string::npos) return "";
  const auto e = s.find_last_not_of(" \t\r\n\f\v");
  return s.substr(b, e - b + 1);
}

bool is_missing(const Value& v) {
  if (std::holds_alternative<Missing>(v)) return true;
  if (const auto* d = std::get_if<double>(&v)) return std::isnan(*d);
  return false;
}

}  // namespace

std::string category_text(const Value& v) { return trimmed(value_to_text(v)); }

std::optional<double> text_number(const std::string& text) {
  const std::string t = trimmed(text);
  if (t.empty()) return std::nullopt;
  char* end = nullptr;
  const double x = std::strtod(t.c_str(), &end);
  if (end != t.c_str() + t.size()) return std::nullopt;
  return x;
}

std::vector<std::string> sorted_categories(const std::vector<std::string>& texts) {
  std::vector<std::string> out;
  std::set<std::string> seen;
  for (const auto& raw : texts) {
    std::string t = trimmed(raw);
    if (seen.insert(t).second) out.push_back(std::move(t));
  }
  const bool numeric = std::all_of(out.begin(), out.end(), [](const std::string& t) { return text_number(t).has_value(); });
  if (numeric)
    std::stable_sort(out.begin(), out.end(),
                     [](const std::string& a, const std::string& b) { return *text_number(a) < *text_number(b); });
  else
    std::sort(out.begin(), out.end());
  return out;
}

std::string landis_koch(double k) {
  if (std::isnan(k)) return "not estimable";
  if (k < 0) return "poor (worse than chance)";
  if (k < 0.21) return "slight";
  if (k < 0.41) return "fair";
  if (k < 0.61) return "moderate";
  if (k < 0.81) return "substantial";
  return "almost perfect";
}

JoinedRows join_on_labels(const std::vector<const Column*>& columns, const Column* side) {
  JoinedRows out;
  if (columns.empty()) return out;
  bool same = true;
  for (const Column* c : columns) same = same && stats::same_row_labels(*columns.front(), *c);
  if (side) same = same && stats::same_row_labels(*columns.front(), *side);
  const Column& first = *columns.front();
  // Index of every other column's rows by label text; a repeated label cannot pair.
  std::vector<std::map<std::string, std::size_t>> index;
  auto index_of = [](const Column& c) {
    std::map<std::string, std::size_t> m;
    for (std::size_t i = 0; i < c.size(); ++i)
      if (!m.emplace(value_to_text(c.row_label(i)), i).second)
        throw std::runtime_error("the row labels of '" + c.name() + "' repeat, so its rows cannot be paired");
    return m;
  };
  if (!same) {
    for (const Column* c : columns) index.push_back(index_of(*c));
    if (side) index.push_back(index_of(*side));
  }
  for (std::size_t i = 0; i < first.size(); ++i) {
    const std::string label = same ? std::string() : value_to_text(first.row_label(i));
    std::vector<Value> row;
    bool complete = true;
    for (std::size_t j = 0; j < columns.size() && complete; ++j) {
      std::size_t r = i;
      if (!same) {
        const auto it = index[j].find(label);
        if (it == index[j].end()) {
          complete = false;
          break;
        }
        r = it->second;
      }
      Value v = columns[j]->value(r);
      if (is_missing(v)) complete = false;
      row.push_back(std::move(v));
    }
    if (!complete) continue;
    out.values.push_back(std::move(row));
    if (side) {
      Value g = Missing{};
      if (same) {
        g = side->value(i);
      } else if (const auto it = index.back().find(label); it != index.back().end()) {
        g = side->value(it->second);
      }
      if (is_missing(g)) g = Missing{};
      out.side.push_back(std::move(g));
    }
  }
  return out;
}

}  // namespace tvx
