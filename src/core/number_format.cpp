/*
 * Turns numbers, booleans and texts into strings under Python-style format specs, and fills named
 * fields of templates with them. format_template() finds the argument of each field and passes its
 * value and spec to format_value(), which branches on the stored type; floats, and integers under
 * a floating type, go on to format_number(). The numeric branches keep the sign apart from the
 * digits until pad() joins them, so that zeros can go between the two. A spec or template that
 * does not parse throws FormatError.
 */
#include "core/number_format.h"

#include <fmt/format.h>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace tvx {

std::string python_repr(double x) {
  if (std::isnan(x)) return "nan";
  if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
  // Zero compares equal to negative zero, so the sign has to be read from the sign bit.
  if (x == 0) return std::signbit(x) ? "-0.0" : "0.0";
  // Shortest round-trip digits in scientific form, then Python's layout rule:
  // exponent form when the decimal exponent is below -4 or at least 16.
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  std::string s(buf, res.ptr);
  const auto e_pos = s.find('e');
  std::string mant = s.substr(0, e_pos);
  // atoi reads the signed exponent after the "e": "1.2e-04" gives -4.
  const int exp10 = std::atoi(s.c_str() + e_pos + 1);
  bool neg = false;
  if (!mant.empty() && mant[0] == '-') {
    neg = true;
    mant.erase(0, 1);
  }
  std::string digits;
  for (char c : mant)
    if (c != '.') digits += c;
  std::string out = neg ? "-" : "";
  // 1.5e-7 has the digits "15" and exponent -7 and becomes "1.5e-07"; the exponent has at least
  // two digits.
  if (exp10 < -4 || exp10 >= 16) {
    out += digits[0];
    if (digits.size() > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += fmt::format("e{}{:02d}", exp10 < 0 ? '-' : '+', std::abs(exp10));
    return out;
  }
  const int point = exp10 + 1;  // digits before the decimal point
  // 0.00012 has the digits "12" and point -3, so three zeros follow "0.".
  if (point <= 0) {
    out += "0.";
    out += std::string(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else if (static_cast<std::size_t>(point) >= digits.size()) {
    // All digits lie before the point: 100 has the digit "1" and point 3, so two zeros and ".0"
    // are added.
    out += digits;
    out += std::string(static_cast<std::size_t>(point) - digits.size(), '0');
    out += ".0";
  } else {
    // The point falls inside the digits: 1234.5 has "12345" and point 4.
    out += digits.substr(0, static_cast<std::size_t>(point));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(point));
  }
  return out;
}

namespace {

// A parsed format spec. Width and precision are -1 when not given, which keeps ".0" distinct from
// no precision at all; the characters are 0 when not given.
struct Spec {
  char fill = ' ';
  char align = 0;  // '<', '>', '^', '=' or 0
  char sign = 0;   // '+', '-', ' ' or 0
  bool alt = false;
  bool zero = false;
  int width = -1;
  char grouping = 0;  // ',' or '_'
  int precision = -1;
  char type = 0;
};

// Reads the optional parts in their fixed order, each step consuming its own characters. Whatever
// is left after the type character makes the spec invalid.
Spec parse_spec(std::string_view s) {
  Spec sp;
  std::size_t i = 0;
  auto is_align = [](char c) { return c == '<' || c == '>' || c == '^' || c == '='; };
  // The two-character form is tried first, so an alignment character can itself be the fill: "<>8"
  // fills with "<" and aligns right.
  if (s.size() >= 2 && is_align(s[1])) {
    sp.fill = s[0];
    sp.align = s[1];
    i = 2;
  } else if (!s.empty() && is_align(s[0])) {
    sp.align = s[0];
    i = 1;
  }
  if (i < s.size() && (s[i] == '+' || s[i] == '-' || s[i] == ' ')) sp.sign = s[i++];
  if (i < s.size() && s[i] == '#') {
    sp.alt = true;
    ++i;
  }
  // The first zero is a flag and not part of the width: "08.2f" gives zero, width 8 and precision
  // 2.
  if (i < s.size() && s[i] == '0') {
    sp.zero = true;
    ++i;
  }
  if (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
    sp.width = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) sp.width = sp.width * 10 + (s[i++] - '0');
  }
  if (i < s.size() && (s[i] == ',' || s[i] == '_')) sp.grouping = s[i++];
  if (i < s.size() && s[i] == '.') {
    ++i;
    if (i >= s.size() || !std::isdigit(static_cast<unsigned char>(s[i])))
      throw FormatError("Format specifier missing precision");
    sp.precision = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
      sp.precision = sp.precision * 10 + (s[i++] - '0');
  }
  if (i < s.size()) sp.type = s[i++];
  if (i != s.size()) throw FormatError("Invalid format specifier '" + std::string(s) + "'");
  return sp;
}

// Puts sep between groups of three digits of the integer part, counted from its right end; the
// rest of body is kept as it is. "1234567.89" with "," becomes "1,234,567.89".
std::string group_digits(const std::string& body, char sep) {
  // body: digits, optionally followed by a fraction or exponent.
  std::size_t end = 0;
  while (end < body.size() && std::isdigit(static_cast<unsigned char>(body[end]))) ++end;
  std::string intpart = body.substr(0, end), out;
  int count = 0;
  for (auto it = intpart.rbegin(); it != intpart.rend(); ++it) {
    if (count && count % 3 == 0) out.insert(out.begin(), sep);
    out.insert(out.begin(), *it);
    ++count;
  }
  return out + body.substr(end);
}

// Fills sign and body up to the width; a longer result is never cut. The zero flag counts only
// without an explicit alignment: "-" and "3.5" under "08" give "-00003.5".
std::string pad(std::string sign, std::string body, const Spec& sp, char default_align) {
  const std::size_t len = sign.size() + body.size();
  if (sp.width < 0 || len >= static_cast<std::size_t>(sp.width)) return sign + body;
  const std::size_t fillc = static_cast<std::size_t>(sp.width) - len;
  char align = sp.align ? sp.align : default_align;
  char fill = sp.fill;
  if (sp.zero && !sp.align) {
    align = '=';
    fill = '0';
  }
  switch (align) {
    case '<': return sign + body + std::string(fillc, fill);
    // With an odd number of fill characters the extra one goes to the right.
    case '^': return std::string(fillc / 2, fill) + sign + body + std::string(fillc - fillc / 2, fill);
    case '=': return sign + std::string(fillc, fill) + body;
    default: return std::string(fillc, fill) + sign + body;
  }
}

std::string sign_text(bool negative, const Spec& sp) {
  if (negative) return "-";
  if (sp.sign == '+') return "+";
  if (sp.sign == ' ') return " ";
  return "";
}

}  // namespace

std::string format_number(double x, std::string_view spec_text) {
  const Spec sp = parse_spec(spec_text);
  // The sign bit also catches negative zero, and a small negative number keeps its sign when its
  // digits round to zero: -0.001 under ".2f" gives "-0.00".
  const bool neg = std::signbit(x) && !std::isnan(x);
  const double ax = std::fabs(x);
  std::string body;
  char type = sp.type;
  if (std::isnan(x) || std::isinf(x)) {
    body = std::isnan(x) ? "nan" : "inf";
    if (type == 'F' || type == 'E' || type == 'G') body = std::isnan(x) ? "NAN" : "INF";
    if (type == '%') body += '%';
    // Leaves before the type switch, so precision and grouping have no effect on nan and infinity,
    // while sign and width still do.
    return pad(sign_text(neg, sp), body, sp, '>');
  }
  switch (type) {
    case 0:
      if (sp.precision < 0) {
        body = python_repr(ax);
      } else {
        // Python's "" type with a precision: like 'g' but always keeps at least one digit after
        // the point when the result would be an integer in fixed form.
        body = fmt::format("{:.{}g}", ax, sp.precision == 0 ? 1 : sp.precision);
        if (body.find_first_of(".e") == std::string::npos) body += ".0";
      }
      break;
    case 'f':
    case 'F': body = fmt::format("{:.{}f}", ax, sp.precision < 0 ? 6 : sp.precision); break;
    case 'e':
    case 'E': body = fmt::format("{:.{}e}", ax, sp.precision < 0 ? 6 : sp.precision); break;
    case 'g':
    case 'G':
    case 'n': {
      const int p = sp.precision < 0 ? 6 : (sp.precision == 0 ? 1 : sp.precision);
      body = sp.alt ? fmt::format("{:#.{}g}", ax, p) : fmt::format("{:.{}g}", ax, p);
      break;
    }
    // The value is scaled before rounding: 0.256 under ".0%" gives "26%".
    case '%': body = fmt::format("{:.{}f}", ax * 100.0, sp.precision < 0 ? 6 : sp.precision) + "%"; break;
    case 'd':
      if (ax != std::floor(ax)) throw FormatError("Unknown format code 'd' for object of type 'float'");
      body = fmt::format("{:.0f}", ax);
      break;
    default: throw FormatError(std::string("Unknown format code '") + type + "' for object of type 'float'");
  }
  if (type == 'E' || type == 'G' || type == 'F') {
    for (char& c : body) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  // Grouping comes before padding, so the separators count towards the width.
  if (sp.grouping) body = group_digits(body, sp.grouping);
  return pad(sign_text(neg, sp), body, sp, '>');
}

std::string format_value(const FormatValue& value, std::string_view spec_text) {
  if (const double* d = std::get_if<double>(&value)) return format_number(*d, spec_text);
  if (const std::int64_t* i = std::get_if<std::int64_t>(&value)) {
    const Spec sp = parse_spec(spec_text);
    const char t = sp.type;
    // Floating types convert the integer to double; the path below works on the integer itself and
    // keeps all its digits.
    if (t == 'f' || t == 'F' || t == 'e' || t == 'E' || t == 'g' || t == 'G' || t == '%')
      return format_number(static_cast<double>(*i), spec_text);
    if (t != 0 && t != 'd' && t != 'n')
      throw FormatError(std::string("Unknown format code '") + t + "' for object of type 'int'");
    if (sp.precision >= 0) throw FormatError("Precision not allowed in integer format specifier");
    const bool neg = *i < 0;
    // Dropping the "-" from the text avoids negating the value, which would overflow for the
    // smallest 64-bit integer.
    std::string body = neg ? std::to_string(*i).substr(1) : std::to_string(*i);
    if (sp.grouping) body = group_digits(body, sp.grouping);
    return pad(sign_text(neg, sp), body, sp, '>');
  }
  if (const bool* b = std::get_if<bool>(&value)) {
    if (spec_text.empty()) return *b ? "True" : "False";
    const Spec sp = parse_spec(spec_text);
    if (sp.type == 0 && sp.precision < 0 && !sp.grouping)
      return pad("", *b ? "True" : "False", sp, '<');  // Python formats bool as int here; rare
    // With a type, precision or grouping the boolean counts as 1 or 0: true under "d" gives "1".
    return format_value(static_cast<std::int64_t>(*b), spec_text);
  }
  const std::string& s = std::get<std::string>(value);
  if (spec_text.empty()) return s;
  const Spec sp = parse_spec(spec_text);
  if (sp.type != 0 && sp.type != 's')
    throw FormatError(std::string("Unknown format code '") + sp.type + "' for object of type 'str'");
  std::string body = s;
  if (sp.precision >= 0) {
    // Precision counts characters (code points), not bytes.
    std::size_t i = 0;
    int cps = 0;
    while (i < body.size() && cps < sp.precision) {
      const unsigned char c = static_cast<unsigned char>(body[i]);
      // The lead byte tells how many bytes the character takes, so a cut never splits a
      // well-formed one. A sequence broken off at the end can push i past the text, hence the
      // min() below.
      i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      ++cps;
    }
    body = body.substr(0, std::min(i, body.size()));
  }
  // Width counts code points too.
  std::size_t cps = 0;
  // Continuation bytes have the form 10xxxxxx; counting the others counts characters.
  for (unsigned char c : body) cps += (c & 0xC0) != 0x80;
  if (sp.width >= 0 && cps < static_cast<std::size_t>(sp.width)) {
    const std::size_t fillc = static_cast<std::size_t>(sp.width) - cps;
    const char align = sp.align ? sp.align : '<';
    if (align == '>') return std::string(fillc, sp.fill) + body;
    if (align == '^') return std::string(fillc / 2, sp.fill) + body + std::string(fillc - fillc / 2, sp.fill);
    return body + std::string(fillc, sp.fill);
  }
  return body;
}

// Copies literal text and replaces fields in one pass from left to right. An exception discards
// the partial output, so a caller gets the whole text or none.
std::string format_template(std::string_view t, const FormatArgs& args) {
  std::string out;
  out.reserve(t.size() + 16);
  for (std::size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    if (c == '{') {
      if (i + 1 < t.size() && t[i + 1] == '{') {
        out += '{';
        ++i;
        continue;
      }
      // The field ends at the first "}", so a spec cannot hold a nested field.
      const auto close = t.find('}', i + 1);
      if (close == std::string_view::npos) throw FormatError("Single '{' encountered in format string");
      std::string_view field = t.substr(i + 1, close - i - 1);
      std::string_view spec;
      if (const auto colon = field.find(':'); colon != std::string_view::npos) {
        // Split at the first colon, so any later colon belongs to the spec.
        spec = field.substr(colon + 1);
        field = field.substr(0, colon);
      }
      if (const auto bang = field.find('!'); bang != std::string_view::npos) field = field.substr(0, bang);
      const FormatArg* found = nullptr;
      // When a name was passed twice, the first argument wins.
      for (const FormatArg& a : args)
        if (a.name == field) {
          found = &a;
          break;
        }
      if (!found) throw FormatError("KeyError: '" + std::string(field) + "'");
      out += format_value(found->value, spec);
      // The loop's own increment then steps past the closing brace.
      i = close;
    } else if (c == '}') {
      if (i + 1 < t.size() && t[i + 1] == '}') {
        out += '}';
        ++i;
        continue;
      }
      throw FormatError("Single '}' encountered in format string");
    } else {
      out += c;
    }
  }
  return out;
}

// Rounds by printing with the given number of decimals and reading the text back, so the result is
// the double nearest to that decimal text. digits must not be negative, as the spec would then not
// parse and FormatError is thrown.
double round_decimals(double x, int digits) {
  if (!std::isfinite(x)) return x;
  return std::stod(format_number(x, "." + std::to_string(digits) + "f"));
}

}  // namespace tvx
