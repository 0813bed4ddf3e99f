/*
 * Names, tests and prints cell values, and converts between calendar dates and day counts.
 * value_to_text picks the formatter by the variant's alternative; a DateTime is split into days
 * and a time of day, and its days go through format_date to civil_from_days. The two civil
 * functions are inverses and must be changed together.
 */
#include "core/value.h"

#include <fmt/format.h>
#include <cmath>

#include "core/number_format.h"

namespace tvx {

const char* value_kind_name(ValueKind kind) {
  switch (kind) {
    case ValueKind::Int: return "int";
    case ValueKind::Float: return "float";
    case ValueKind::Bool: return "bool";
    case ValueKind::Text: return "text";
    case ValueKind::Date: return "date";
    case ValueKind::DateTime: return "datetime";
    case ValueKind::Mixed: return "mixed";
  }
  return "?";
}

bool is_na(const Value& v) {
  if (std::holds_alternative<Missing>(v)) return true;
  if (const double* d = std::get_if<double>(&v)) return std::isnan(*d);
  return false;
}

// Counts in years that begin in March, so a leap day is the last day of its year, and in eras of
// 400 years, or 146097 days. For 1970-01-01 the year becomes 1969, era 4, year of era 369, day of
// year 306 and day of era 135080; 584388 + 135080 - 719468 gives 0.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civil_from_days(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  // Division truncates towards zero, so negative counts are shifted first to round down; this
  // keeps doe within 0 to 146096.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // The corrections take out the leap days before dividing by 365, so the last day of a leap year
  // does not spill into the next year.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}

std::string format_date(Date date) {
  std::int64_t y;
  unsigned m, d;
  civil_from_days(date.days, y, m, d);
  return fmt::format("{:04d}-{:02d}-{:02d}", y, m, d);
}

std::string format_datetime(DateTime t) {
  constexpr std::int64_t per_day = 86'400'000'000LL;
  std::int64_t days = t.micros / per_day;
  std::int64_t rest = t.micros % per_day;
  // Times before 1970 leave a negative remainder. For -1 microsecond it becomes 86399999999 on day
  // -1, printed as 1969-12-31 23:59:59.999999.
  if (rest < 0) {
    rest += per_day;
    --days;
  }
  const std::int64_t secs = rest / 1'000'000, micros = rest % 1'000'000;
  std::string out =
      fmt::format("{} {:02d}:{:02d}:{:02d}", format_date(Date{days}), secs / 3600, (secs / 60) % 60, secs % 60);
  if (micros) out += fmt::format(".{:06d}", micros);
  return out;
}

std::string value_to_text(const Value& v) {
  struct Visitor {
    std::string operator()(Missing) const { return "nan"; }
    std::string operator()(std::int64_t i) const { return fmt::format("{}", i); }
    std::string operator()(double d) const { return python_repr(d); }
    std::string operator()(bool b) const { return b ? "True" : "False"; }
    std::string operator()(const std::string& s) const { return s; }
    std::string operator()(Date d) const { return format_date(d); }
    std::string operator()(DateTime t) const { return format_datetime(t); }
  };
  return std::visit(Visitor{}, v);
}

}  // namespace tvx
