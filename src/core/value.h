#pragma once
// Cell values shared by loading, statistics and the project file.
#include <cstdint>
#include <string>
#include <variant>

namespace tvx {

// The value kinds a column can hold. Date and DateTime are naive (no time zone).
enum class ValueKind : std::uint8_t { Int, Float, Bool, Text, Date, DateTime, Mixed };

const char* value_kind_name(ValueKind kind);

// Days since 1970-01-01 (proleptic Gregorian).
struct Date {
  std::int64_t days = 0;
  friend bool operator==(Date, Date) = default;
  friend auto operator<=>(Date, Date) = default;
};

// Microseconds since 1970-01-01 00:00:00.
struct DateTime {
  std::int64_t micros = 0;
  friend bool operator==(DateTime, DateTime) = default;
  friend auto operator<=>(DateTime, DateTime) = default;
};

// A missing cell, kept apart from a float NaN (which is a value of its own).
struct Missing {
  friend bool operator==(Missing, Missing) = default;
};

// One cell. The alternatives are in ValueKind order after Missing.
using Value = std::variant<Missing, std::int64_t, double, bool, std::string, Date, DateTime>;

inline bool is_missing_value(const Value& v) { return std::holds_alternative<Missing>(v); }

// Missing, or a float NaN: what every count and statistic skips.
bool is_na(const Value& v);

// Civil date arithmetic (Howard Hinnant's algorithms).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d);
void civil_from_days(std::int64_t days, std::int64_t& y, unsigned& m, unsigned& d);

// "YYYY-MM-DD" and "YYYY-MM-DD HH:MM:SS" (with ".ffffff" when there are microseconds).
std::string format_date(Date d);
std::string format_datetime(DateTime t);

// The text of a value as a table cell shows it: floats in Python's repr form, dates as above,
// booleans as "True"/"False", a missing cell as "nan".
std::string value_to_text(const Value& v);

}  // namespace tvx
