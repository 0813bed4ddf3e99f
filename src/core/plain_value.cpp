/*
 * Compares trees of plain values by content, renders them as readable text and picks out single
 * scalars. plain_equal walks both trees in step; a record goes through its own operator==, which
 * calls plain_equal again for the fields, while a figure is handed to json_equal. Order counts:
 * lists, maps, record fields and figure keys are matched by position.
 */
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "core/number_format.h"
#include "core/plain_codec.h"
#include "core/plain_codec_detail.h"
#include "core/plain_value.h"

namespace tvx {

namespace {

using namespace plain_detail;

// Floats are handled first because NaN must equal NaN, which the plain == at the end would deny.
// Here 0.0 equals -0.0, unlike in plain_equal.
bool json_equal(const ojson& a, const ojson& b) {
  if (a.is_number_float() && b.is_number_float()) {
    const double x = a.get<double>(), y = b.get<double>();
    return x == y || (std::isnan(x) && std::isnan(y));
  }
  if (a.type() != b.type()) {
    // The library gives signed and unsigned integers different types, so a 5 stored as one equals
    // a 5 stored as the other, while 5 and 5.0 stay unequal.
    if (a.is_number_integer() && b.is_number_integer()) return a == b;
    return false;
  }
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!json_equal(a[i], b[i])) return false;
    return true;
  }
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    auto ia = a.begin();
    auto ib = b.begin();
    for (; ia != a.end(); ++ia, ++ib)
      if (ia.key() != ib.key() || !json_equal(ia.value(), ib.value())) return false;
    return true;
  }
  return a == b;
}

}  // namespace

// PlainNull gives no value, whereas Missing gives a Value that holds Missing, so an empty result
// must not be taken for a missing one.
std::optional<Value> plain_scalar(const PlainValue& v) {
  if (v.is<Missing>()) return Value(Missing{});
  if (v.is<std::int64_t>()) return Value(v.as<std::int64_t>());
  if (v.is<double>()) return Value(v.as<double>());
  if (v.is<bool>()) return Value(v.as<bool>());
  if (v.is<std::string>()) return Value(v.as<std::string>());
  if (v.is<Date>()) return Value(v.as<Date>());
  if (v.is<DateTime>()) return Value(v.as<DateTime>());
  return std::nullopt;
}

// Scans in order, so the first of two fields with the same name wins. The pointer leads into this
// record's fields and must not be used once they are changed or destroyed.
const PlainValue* PlainRecord::field(const std::string& name) const {
  for (const auto& [k, v] : fields)
    if (k == name) return &v;
  return nullptr;
}

bool operator==(const PlainRecord& a, const PlainRecord& b) {
  if (a.type != b.type || a.fields.size() != b.fields.size()) return false;
  for (std::size_t i = 0; i < a.fields.size(); ++i)
    if (a.fields[i].first != b.fields[i].first || !plain_equal(a.fields[i].second, b.fields[i].second)) return false;
  return true;
}

bool plain_equal(const PlainValue& a, const PlainValue& b) {
  // Different kinds are never equal, so the integer 1 differs from 1.0. Past this line b holds the
  // same kind as a, which the as calls on b rely on.
  if (a.index() != b.index()) return false;
  if (a.is<double>()) {
    const double x = a.as<double>(), y = b.as<double>();
    // Comparing bits tells 0.0 from -0.0; the extra NaN test is needed because two NaNs can carry
    // different bits.
    return std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(y) || (std::isnan(x) && std::isnan(y));
  }
  if (a.is<PlainList>()) {
    const auto &x = a.as<PlainList>(), &y = b.as<PlainList>();
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i)
      if (!plain_equal(x[i], y[i])) return false;
    return true;
  }
  if (a.is<PlainMap>()) {
    const auto &x = a.as<PlainMap>(), &y = b.as<PlainMap>();
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i)
      if (!plain_equal(x[i].first, y[i].first) || !plain_equal(x[i].second, y[i].second)) return false;
    return true;
  }
  // The pointers must be set: what they point to is compared, not the addresses.
  if (a.is<ColumnPtr>()) return *a.as<ColumnPtr>() == *b.as<ColumnPtr>();
  if (a.is<TablePtr>()) return *a.as<TablePtr>() == *b.as<TablePtr>();
  if (a.is<FigureDoc>()) return json_equal(*a.as<FigureDoc>(), *b.as<FigureDoc>());
  return static_cast<const PlainVariant&>(a) == static_cast<const PlainVariant&>(b);
}

// Each kind in PlainVariant needs an overload in V. Containers recurse and put the separator
// before every element but the first, so a record of type P with the fields a = 1 and b = an empty
// list becomes P(a=1, b=[]).
std::string describe_plain(const PlainValue& v) {
  struct V {
    std::string operator()(PlainNull) const { return "null"; }
    std::string operator()(Missing) const { return "missing"; }
    std::string operator()(bool b) const { return b ? "true" : "false"; }
    std::string operator()(std::int64_t i) const { return std::to_string(i); }
    std::string operator()(double d) const { return python_repr(d); }
    std::string operator()(const std::string& s) const { return "\"" + s + "\""; }
    std::string operator()(const PlainBytes& b) const { return fmt::format("bytes({})", b.bytes.size()); }
    std::string operator()(Date d) const { return "date(" + format_date(d) + ")"; }
    std::string operator()(DateTime t) const { return "datetime(" + format_datetime(t) + ")"; }
    std::string operator()(const PlainList& l) const {
      std::string s = "[";
      for (std::size_t i = 0; i < l.size(); ++i) s += (i ? ", " : "") + describe_plain(l[i]);
      return s + "]";
    }
    std::string operator()(const PlainMap& m) const {
      std::string s = "{";
      for (std::size_t i = 0; i < m.size(); ++i)
        s += (i ? ", " : "") + describe_plain(m[i].first) + ": " + describe_plain(m[i].second);
      return s + "}";
    }
    std::string operator()(const PlainRecord& r) const {
      std::string s = r.type + "(";
      for (std::size_t i = 0; i < r.fields.size(); ++i)
        s += (i ? ", " : "") + r.fields[i].first + "=" + describe_plain(r.fields[i].second);
      return s + ")";
    }
    std::string operator()(VarRef r) const { return fmt::format("var#{}", r.id); }
    std::string operator()(const ColumnPtr& c) const {
      return c ? fmt::format("column({}, {}, {} rows)", c->name(), value_kind_name(c->kind()), c->size())
               : "column(null)";
    }
    std::string operator()(const TablePtr& t) const {
      return t ? fmt::format("table({}x{})", t->rows(), t->cols()) : "table(null)";
    }
    std::string operator()(const FigureDoc& f) const { return f ? "figure" + f->dump() : "figure(null)"; }
  };
  return std::visit(V{}, static_cast<const PlainVariant&>(v));
}

}  // namespace tvx
