/*
 * Reads one cell's text as an integer, a double or a boolean, keeping no state between calls. Each
 * parser trims the outer blanks and then accepts the cell only if all that is left fits, so "12a"
 * is refused. Integers are tried before doubles, because the double parser takes them as well.
 */
#include "core/csv_cells.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/csv_reader.h"

namespace tvx {

namespace csv_detail {

// A leading plus is removed here because from_chars does not take one. A value out of range is
// refused too: "9223372036854775808" fails here and is left to parse_double. After false, out may
// hold a partial value.
bool parse_int(std::string_view v, std::int64_t& out) {
  v = trimmed(v);
  if (!v.empty() && v.front() == '+') {
    v.remove_prefix(1);
    // Otherwise from_chars would take the remaining minus and read "+-5" as -5.
    if (!v.empty() && v.front() == '-') return false;
  }
  if (v.empty()) return false;
  const auto r = std::from_chars(v.data(), v.data() + v.size(), out);
  return r.ec == std::errc() && r.ptr == v.data() + v.size();
}

NumberForm parse_double(std::string_view v, bool decimal_comma, double& out) {
  v = trimmed(v);
  if (!v.empty() && v.front() == '+') {
    v.remove_prefix(1);
    if (!v.empty() && (v.front() == '-' || v.front() == '+')) return NumberForm::None;
  }
  if (v.empty()) return NumberForm::None;
  auto r = std::from_chars(v.data(), v.data() + v.size(), out, std::chars_format::general);
  if (r.ec == std::errc() && r.ptr == v.data() + v.size()) return NumberForm::Plain;
  if (r.ec == std::errc::result_out_of_range && r.ptr == v.data() + v.size()) {
    // Beyond the range of a double: the overflowed or underflowed value, as strtod gives it.
    out = std::strtod(std::string(v).c_str(), nullptr);
    return NumberForm::Plain;
  }
  // The length limit keeps the copy below within tmp.
  if (!decimal_comma || v.size() > 64) return NumberForm::None;
  // [sign] digits "," digits: the comma is the decimal separator.
  const std::size_t comma = v.find(',');
  if (comma == std::string_view::npos || v.find(',', comma + 1) != std::string_view::npos) return NumberForm::None;
  std::size_t k = (v[0] == '-') ? 1 : 0;
  bool digits_before = false, digits_after = false;
  for (std::size_t i = k; i < v.size(); ++i) {
    if (i == comma) continue;
    if (v[i] < '0' || v[i] > '9') return NumberForm::None;
    (i < comma ? digits_before : digits_after) = true;
  }
  if (!digits_after && !digits_before) return NumberForm::None;
  // ",5" passes as 0.5, but "5," is refused.
  if (!digits_after) return NumberForm::None;
  char tmp[72];
  std::memcpy(tmp, v.data(), v.size());
  tmp[comma] = '.';
  r = std::from_chars(tmp, tmp + v.size(), out, std::chars_format::general);
  return r.ec == std::errc() ? NumberForm::DecimalComma : NumberForm::None;
}

bool parse_bool(std::string_view v, bool& out) {
  v = trimmed(v);
  auto eq = [&](const char* w) {
    const std::size_t len = std::strlen(w);
    if (v.size() != len) return false;
    // Setting bit 0x20 turns ASCII capitals into small letters, so "TRUE" matches too.
    for (std::size_t i = 0; i < len; ++i)
      if ((v[i] | 0x20) != w[i]) return false;
    return true;
  };
  if (eq("true")) return out = true, true;
  if (eq("false")) return out = false, true;
  return false;
}

}  // namespace csv_detail

bool is_text_column_word(std::string_view text) {
  return csv_detail::missing_text(text) == csv_detail::MissingText::TextWord;
}

CellNumber read_cell_number(std::string_view text, double& out) {
  // Must come before the parsers, since from_chars would read "nan" as a number.
  if (csv_detail::is_missing_token(text)) return CellNumber::Missing;
  std::int64_t i = 0;
  if (csv_detail::parse_int(text, i)) {
    // "-0" passes through the integer and becomes 0; beyond 2^53 the conversion may round.
    out = static_cast<double>(i);
    return CellNumber::Number;
  }
  return csv_detail::parse_double(text, false, out) != csv_detail::NumberForm::None ? CellNumber::Number
                                                                                    : CellNumber::NotNumber;
}

}  // namespace tvx
