#pragma once
// The CSV reader's cell values: the missing texts, numbers, booleans.
#include <cstdint>
#include <string_view>

namespace tvx::csv_detail {

inline bool is_blank(char c) { return c == ' ' || c == '\t'; }

inline std::string_view trimmed(std::string_view v) {
  while (!v.empty() && is_blank(v.front())) v.remove_prefix(1);
  while (!v.empty() && is_blank(v.back())) v.remove_suffix(1);
  return v;
}

// What a cell's text says of a missing value. Empty cells and blanks are missing; so are the words
// of the missing list. "None", "NULL" and "null" are missing only in a column that turns out not to
// be text: in a text column they are categories ("None" of a treatment).
enum class MissingText : std::uint8_t { Value, Blank, Word, TextWord };

// The words of the missing list that stay values in a text column, in the order of their index.
inline constexpr std::string_view kTextWords[] = {"None", "NULL", "null"};

inline MissingText missing_text(std::string_view v) {
  switch (v.size()) {
    case 0: return MissingText::Blank;
    case 2:
      if (v == "NA") return MissingText::Word;
      break;
    case 3:
      if (v == "N/A" || v == "n/a" || v == "NaN" || v == "nan") return MissingText::Word;
      break;
    case 4:
      if (v == "#N/A" || v == "<NA>") return MissingText::Word;
      if (v == "None" || v == "NULL" || v == "null") return MissingText::TextWord;
      break;
    default: break;
  }
  // Only blanks: an empty cell as a spreadsheet program would pad it.
  return (v.front() == ' ' || v.front() == '\t') && trimmed(v).empty() ? MissingText::Blank : MissingText::Value;
}

inline bool is_missing_token(std::string_view v) { return missing_text(v) != MissingText::Value; }

// The index in kTextWords of a cell that missing_text() calls a TextWord.
inline std::uint8_t text_word_index(std::string_view v) { return v == "None" ? 0 : v == "NULL" ? 1 : 2; }

bool parse_int(std::string_view v, std::int64_t& out);

// Powers of ten that a double holds exactly.
inline constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The common shapes "-123" and "-123.456" with few digits, read in one scan. For at most 15
// significant digits and a power of ten up to 22, mantissa and power are exact doubles and one
// division rounds correctly, so the result equals the general parser's. Anything else
// (exponents, long numbers, blanks, "inf") answers Other and takes the general road.
enum class FastNumber { Int, Float, Other };

// Reads such a number from p on, stopping at the first byte that cannot go on with it (or at e); p
// is left there. The caller decides whether what follows ends the cell.
inline FastNumber plain_number(const char*& p, const char* e, std::int64_t& i, double& x) {
  bool neg = false;
  if (p != e && *p == '-') {
    neg = true;
    ++p;
  }
  const char* digits = p;
  std::uint64_t m = 0;
  while (p != e && static_cast<unsigned>(*p - '0') < 10) m = m * 10 + static_cast<unsigned>(*p++ - '0');
  const std::size_t int_digits = static_cast<std::size_t>(p - digits);
  if (p == e || *p != '.') {
    if (int_digits == 0 || int_digits > 18) return FastNumber::Other;
    i = neg ? -static_cast<std::int64_t>(m) : static_cast<std::int64_t>(m);
    return FastNumber::Int;
  }
  ++p;
  const char* frac = p;
  while (p != e && static_cast<unsigned>(*p - '0') < 10) m = m * 10 + static_cast<unsigned>(*p++ - '0');
  const std::size_t frac_digits = static_cast<std::size_t>(p - frac);
  if (int_digits + frac_digits == 0 || int_digits + frac_digits > 15) return FastNumber::Other;
  x = static_cast<double>(m) / kPow10[frac_digits];
  if (neg) x = -x;
  return FastNumber::Float;
}

inline FastNumber fast_number(std::string_view v, std::int64_t& i, double& x) {
  const char* p = v.data();
  const char* e = p + v.size();
  const FastNumber f = plain_number(p, e, i, x);
  return p == e ? f : FastNumber::Other;
}

enum class NumberForm { None, Plain, DecimalComma };

// A number in C notation ("1.5", "-2e3", "inf"), or with decimal_comma also "1,5".
NumberForm parse_double(std::string_view v, bool decimal_comma, double& out);

bool parse_bool(std::string_view v, bool& out);

}  // namespace tvx::csv_detail
