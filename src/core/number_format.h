#pragma once
// The one way numbers become text: Python's float repr, and str.format-style templates
// with named fields ("{name}", "{p:.3f}", "{n:,}", "{{" and "}}").
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tvx {

// Shortest round-trip text, as Python's repr(float): "1.0", "0.0001", "1e-05", "1e+16",
// "-0.0", "nan", "inf", "-inf".
std::string python_repr(double x);

// One value for a template field.
using FormatValue = std::variant<std::int64_t, double, bool, std::string>;

struct FormatArg {
  std::string name;
  FormatValue value;
  FormatArg(std::string n, double v) : name(std::move(n)), value(v) {}
  FormatArg(std::string n, float v) : name(std::move(n)), value(static_cast<double>(v)) {}
  FormatArg(std::string n, int v) : name(std::move(n)), value(static_cast<std::int64_t>(v)) {}
  FormatArg(std::string n, long v) : name(std::move(n)), value(static_cast<std::int64_t>(v)) {}
  FormatArg(std::string n, long long v) : name(std::move(n)), value(static_cast<std::int64_t>(v)) {}
  FormatArg(std::string n, unsigned v) : name(std::move(n)), value(static_cast<std::int64_t>(v)) {}
  FormatArg(std::string n, unsigned long v) : name(std::move(n)), value(static_cast<std::int64_t>(v)) {}
  FormatArg(std::string n, bool v) : name(std::move(n)), value(v) {}
  FormatArg(std::string n, std::string v) : name(std::move(n)), value(std::move(v)) {}
  FormatArg(std::string n, const char* v) : name(std::move(n)), value(std::string(v)) {}
  FormatArg(std::string n, std::string_view v) : name(std::move(n)), value(std::string(v)) {}
};
using FormatArgs = std::vector<FormatArg>;

// A template names a field that no argument has, or has a bad spec or brace.
class FormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One value with a Python format spec ("" = str(), ".3f", ">8", ",", ".1%", "+.2e", "d").
// Floats without a spec are written as python_repr; NaN never shows a sign.
std::string format_value(const FormatValue& value, std::string_view spec);
std::string format_number(double x, std::string_view spec);
// Python's round(x, digits): the double nearest to x correctly rounded to `digits` decimals
// (halves to even, as the decimal text has it); NaN and the infinities stay as they are.
double round_decimals(double x, int digits);

// Fills a str.format template with named arguments. Throws FormatError.
std::string format_template(std::string_view tmpl, const FormatArgs& args);

}  // namespace tvx
