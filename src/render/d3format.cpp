// The d3-format subset that tick and text formats use: [sign][$][,][.precision][~][type] with the
// types f, e, g, r, s, %, d and none.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <regex>

#include "render/figure.h"

namespace tvx::render::detail {
namespace {

// Puts a comma wherever a multiple of three digits is still to come in the integer part;
// everything from the first "." or "e" is kept as it is. "1234567.5" has seven integer digits, so
// commas follow the first and the fourth: "1,234,567.5". The text must carry no sign or currency
// yet, as each character before the point counts as a digit.
std::string group_thousands(const std::string& s) {
  const auto dot = s.find_first_of(".e");
  std::string intpart = dot == std::string::npos ? s : s.substr(0, dot);
  const std::string rest = dot == std::string::npos ? "" : s.substr(dot);
  std::string out;
  const int n = static_cast<int>(intpart.size());
  for (int i = 0; i < n; ++i) {
    out += intpart[i];
    const int left = n - 1 - i;
    if (left > 0 && left % 3 == 0) out += ',';
  }
  return out + rest;
}

// Drops the zeros at the end of a fraction, and the point when nothing is left behind it. The
// exponent is set aside first, so "1.500e+3" becomes "1.5e+3"; a text without a point, such as
// "100", keeps its zeros.
std::string trim_zeros(std::string s) {
  const auto e = s.find('e');
  std::string exp = e == std::string::npos ? "" : s.substr(e);
  if (e != std::string::npos) s = s.substr(0, e);
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  return s + exp;
}

// Number.prototype.toFixed, which d3 uses: the nearest text with `prec` decimals, a tie going
// up (C's printf goes to the even digit: 2.5 gives "2" there, "3" in JavaScript).
std::string js_to_fixed(double a, int prec) {
  // toFixed itself turns to the exponent form from 1e21 on; the limit also bounds the digits that
  // buf has to hold.
  if (a >= 1e21) return js_number(a);
  char buf[128];
  // The 25 decimals beyond the wanted ones show whether the rest is exactly a half: 2.5 is a tie
  // at prec 0, while 1.005 is stored slightly below its text and so is no tie at prec 2.
  std::snprintf(buf, sizeof buf, "%.*f", prec + 25, a);
  std::string exact = buf;
  const std::size_t cut = exact.find('.') + 1 + static_cast<std::size_t>(prec);
  const bool tie = exact[cut] == '5' && exact.find_first_not_of('0', cut + 1) == std::string::npos;
  if (!tie) {
    std::snprintf(buf, sizeof buf, "%.*f", prec, a);
    return buf;
  }
  // The tie is rounded up by hand on the digits. At prec 0 the cut leaves out the point as well:
  // 2.5 gives "2", then "3".
  std::string s = exact.substr(0, prec == 0 ? cut - 1 : cut);
  for (std::size_t i = s.size(); i-- > 0;) {
    if (s[i] == '.') continue;
    if (s[i] < '9') {
      ++s[i];
      return s;
    }
    s[i] = '0';
  }
  // Reached only when every digit was a 9 and has turned to 0: 9.5 at prec 0 goes from "9" to "0"
  // to "10".
  return "1" + s;
}

}  // namespace

// Formats the magnitude and adds currency, sign, brackets and suffix at the end, so the branches
// for the types see no negative value. A spec outside the pattern is no error: the value then
// comes out as js_number writes it, as do NaN and the infinities.
std::string format_d3(double v, const std::string& spec) {
  static const std::regex re(R"(^([-+( ])?(\$)?(0)?(\d+)?(,)?(?:\.(\d+))?(~)?([efgrs%dpxXob])?$)");
  std::smatch m;
  if (!std::isfinite(v)) return js_number(v);
  if (!std::regex_match(spec, m, re)) return js_number(v);
  const std::string sign = m[1].str();
  const bool currency = m[2].matched, comma = m[5].matched, trim = m[7].matched;
  const bool has_prec = m[6].matched;
  int prec = has_prec ? std::stoi(m[6].str()) : 6;
  const std::string type = m[8].str();
  bool neg = v < 0 || (v == 0 && std::signbit(v));
  double a = std::abs(v);
  std::string body, suffix;
  char buf[64];
  if (type == "f" || type == "%") {
    if (type == "%") {
      a *= 100;
      suffix = "%";
    }
    // The cap of 20 decimals keeps the longest text in js_to_fixed, 21 integer digits, the point
    // and 45 decimals, within its buffer of 128.
    body = js_to_fixed(a, std::min(prec, 20));
  } else if (type == "e") {
    std::snprintf(buf, sizeof buf, "%.*e", prec, a);
    body = buf;
    // d3 writes "1.5e+3", C writes "1.5e+03".
    const auto e = body.find('e');
    std::string mant = body.substr(0, e), ex = body.substr(e + 1);
    const char sgn = ex[0];
    ex = ex.substr(1);
    while (ex.size() > 1 && ex[0] == '0') ex.erase(0, 1);
    body = mant + "e" + sgn + ex;
  } else if (type == "d") {
    body = js_number(std::round(a));
  } else if (type == "s") {
    static const char* prefixes[] = {"y", "z", "a", "f", "p", "n", "\xC2\xB5", "m", "",
                                     "k", "M", "G", "T", "P", "E", "Z",        "Y"};
    if (!has_prec) prec = 6;
    prec = std::max(prec, 1);
    // e3 counts steps of a thousand: 1234 gives floor(3.09 / 3) = 1, so 1.234 with "k"; 0.05 gives
    // floor(-1.3 / 3) = -1, so 50 with "m". Zero has no logarithm and takes step 0.
    int e3 = a == 0 ? 0 : static_cast<int>(std::floor(std::log10(a) / 3));
    // The prefix table ends at steps -8 and 8; past them the mantissa grows or shrinks, and the
    // index e3 + 8 stays within 0 to 16.
    e3 = std::clamp(e3, -8, 8);
    double mant = a / std::pow(10, 3 * e3);
    std::snprintf(buf, sizeof buf, "%.*g", prec, mant);
    // Rounding may reach 1000 (999.9 -> "1e+03"): move to the next prefix.
    if (std::atof(buf) >= 1000 && e3 < 8) {
      ++e3;
      mant = a / std::pow(10, 3 * e3);
      std::snprintf(buf, sizeof buf, "%.*g", prec, mant);
    }
    body = buf;
    if (body.find('e') == std::string::npos && !trim) {
      // %g drops trailing zeros; d3 keeps `prec` significant digits.
      int digits = 0;
      for (char c : body)
        if (c >= '0' && c <= '9') ++digits;
      // Zeros before the first other digit are not significant. 1.234 has four significant digits,
      // so at prec 6 two zeros are added: "1.23400".
      bool leading = true;
      int sig = 0;
      for (char c : body) {
        if (c >= '1' && c <= '9') leading = false;
        if (!leading && c >= '0' && c <= '9') ++sig;
      }
      if (sig < prec && a != 0) {
        if (body.find('.') == std::string::npos) body += '.';
        body.append(static_cast<std::size_t>(prec - sig), '0');
      }
      (void)digits;
    }
    suffix = prefixes[e3 + 8];
  } else if (type == "g" || type == "r" || type == "p") {
    if (type == "p") {
      a *= 100;
      suffix = "%";
    }
    std::snprintf(buf, sizeof buf, type == "g" ? "%#.*g" : "%.*g", std::max(prec, 1), a);
    body = buf;
    if (type != "g" && body.find('e') != std::string::npos) {
      std::snprintf(buf, sizeof buf, "%.*f", std::max(0, prec - 1 - static_cast<int>(std::floor(std::log10(a)))), a);
      body = buf;
    }
    // The "#" flag that keeps the zeros of "g" also leaves a bare point: 123 at prec 3 is printed
    // as "123.".
    if (!body.empty() && body.back() == '.') body.pop_back();
  } else {
    // No type: like "g" but trimmed, shortest form when no precision.
    if (has_prec) {
      std::snprintf(buf, sizeof buf, "%.*g", std::max(prec, 1), a);
      body = buf;
    } else {
      body = js_number(a);
    }
    body = trim_zeros(body);
  }
  if (trim) body = trim_zeros(body);
  // Grouping has to come before the "$", which would be counted as a digit: "$123" would turn into
  // "$,123".
  if (comma) body = group_thousands(body);
  if (currency) body = "$" + body;
  // A value that rounds to zero shows no minus sign.
  bool all_zero = true;
  for (char c : body)
    if (c >= '1' && c <= '9') all_zero = false;
  if (all_zero) neg = false;
  std::string s;
  // The minus sign takes three bytes in UTF-8, so the byte length of the result is not its number
  // of characters. With "(" brackets stand in for it and close behind the suffix: -0.5 as "(.0%"
  // gives "(50%)".
  if (neg) s = sign == "(" ? "(" : "\xE2\x88\x92";
  else if (sign == "+") s = "+";
  else if (sign == " ") s = " ";
  s += body + suffix;
  if (neg && sign == "(") s += ")";
  return s;
}

std::string share_percent_text(double fraction) {
  // Three significant digits without trailing zeros: "21.3%", "50%", "0.82%".
  if (!std::isfinite(fraction)) return "";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3g", fraction * 100);
  std::string s = buf;
  if (s.find('e') != std::string::npos) {
    std::snprintf(buf, sizeof buf, "%.*f", 20, fraction * 100);
    s = buf;
  }
  // Zeros go only from behind a decimal point: a fraction of 1 gives "100" and must keep both.
  if (s.find('.') != std::string::npos && s.find('e') == std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  return s + "%";
}

namespace {

// A text as JavaScript's Number() reads it: decimal, hexadecimal, octal or binary literals and
// the infinities, blanks around them ignored; anything else is NaN.
double js_text_number(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\n\r\f\v");
  // Number() gives 0, not NaN, for an empty or blank text.
  if (first == std::string::npos) return 0;
  const std::string t = text.substr(first, text.find_last_not_of(" \t\n\r\f\v") - first + 1);
  static const std::regex decimal(R"(^[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?$)");
  static const std::regex prefixed(R"(^0([xX][0-9a-fA-F]+|[oO][0-7]+|[bB][01]+)$)");
  if (std::regex_match(t, decimal)) return std::strtod(t.c_str(), nullptr);
  // The pattern takes no sign, so "-0x10" ends as NaN, as in JavaScript.
  if (std::regex_match(t, prefixed)) {
    const char kind = static_cast<char>(std::tolower(static_cast<unsigned char>(t[1])));
    const int base = kind == 'x' ? 16 : kind == 'o' ? 8 : 2;
    double v = 0;
    // The pattern has let through only digits of the right base, so each can be read as
    // hexadecimal. The sum is a double, so a long literal cannot overflow an integer: "0x1F" gives
    // 1 * 16 + 15 = 31.
    for (std::size_t i = 2; i < t.size(); ++i) v = v * base + std::stoi(t.substr(i, 1), nullptr, 16);
    return v;
  }
  if (t == "Infinity" || t == "+Infinity") return INFINITY;
  if (t == "-Infinity") return -INFINITY;
  return NAN;
}

}  // namespace

std::string format_template_value(const std::string& value, const std::string& fmt) {
  // An empty value must not reach js_text_number, which would make it a 0. A text that is no
  // number comes out as "NaN" once a valid format is given.
  if (fmt.empty() || value.empty()) return value;
  return format_d3(js_text_number(value), fmt);
}

// Copies the template and puts the result of `field` in place of each "%{name:format}"; the format
// is empty when there is no colon. Results are not scanned again, so a "%{" inside one stays as
// text.
std::string apply_texttemplate(const std::string& tmpl,
                               const std::function<std::string(const std::string&, const std::string&)>& field) {
  std::string out;
  for (std::size_t i = 0; i < tmpl.size(); ++i) {
    if (tmpl[i] == '%' && i + 1 < tmpl.size() && tmpl[i + 1] == '{') {
      const auto close = tmpl.find('}', i + 2);
      // Without a closing brace the rest of the template is plain text.
      if (close == std::string::npos) {
        out += tmpl.substr(i);
        break;
      }
      std::string inner = tmpl.substr(i + 2, close - i - 2);
      std::string fmt;
      // Only the first colon divides, so a time format keeps its own: "%{x:%H:%M}" gives "x" and
      // "%H:%M".
      const auto colon = inner.find(':');
      if (colon != std::string::npos) {
        fmt = inner.substr(colon + 1);
        inner = inner.substr(0, colon);
      }
      out += field(inner, fmt);
      i = close;
    } else {
      out += tmpl[i];
    }
  }
  return out;
}

}  // namespace tvx::render::detail
