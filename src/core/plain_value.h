#pragma once
// Plain data: the value tree that project files hold. Only these kinds exist, so nothing read
// from a file can be anything but data.
#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/table.h"

namespace tvx {

struct PlainValue;

struct PlainNull {
  friend bool operator==(PlainNull, PlainNull) = default;
};
struct PlainBytes {
  std::string bytes;
  friend bool operator==(const PlainBytes&, const PlainBytes&) = default;
};
// A reference to a variable of the file's pool, by its index there.
struct VarRef {
  std::uint64_t id = 0;
  friend bool operator==(VarRef, VarRef) = default;
};
using PlainList = std::vector<PlainValue>;
// Keys of any scalar kind, in their stored order.
using PlainMap = std::vector<std::pair<PlainValue, PlainValue>>;
// A record of one of the program's own types: its type name and its fields in order; an absent
// optional field is simply not there.
struct PlainRecord {
  std::string type;
  std::vector<std::pair<std::string, PlainValue>> fields;
  const PlainValue* field(const std::string& name) const;
  friend bool operator==(const PlainRecord&, const PlainRecord&);
};
using FigureDoc = std::shared_ptr<const nlohmann::ordered_json>;
using ColumnPtr = std::shared_ptr<const Column>;
using TablePtr = std::shared_ptr<const Table>;

using PlainVariant = std::variant<PlainNull, Missing, bool, std::int64_t, double, std::string, PlainBytes, Date,
                                  DateTime, PlainList, PlainMap, PlainRecord, VarRef, ColumnPtr, TablePtr, FigureDoc>;

struct PlainValue : PlainVariant {
  using PlainVariant::PlainVariant;
  PlainValue() : PlainVariant(PlainNull{}) {}
  PlainValue(const char* s) : PlainVariant(std::string(s)) {}
  PlainValue(int i) : PlainVariant(static_cast<std::int64_t>(i)) {}

  template <class T>
  bool is() const {
    return std::holds_alternative<T>(*this);
  }
  template <class T>
  const T& as() const {
    return std::get<T>(*this);
  }
};

// The single value a scalar holds (missing, number, boolean, text, date); none for any other kind.
std::optional<Value> plain_scalar(const PlainValue& v);

// Deep equality: columns, tables and figures compare by content; NaN equals NaN.
bool plain_equal(const PlainValue& a, const PlainValue& b);

}  // namespace tvx
