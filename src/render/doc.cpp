/*
 * Turns JSON into the typed values of a figure, and numbers and dates into text and back. Obj
 * wraps one JSON object with its path and optional defaults; its typed getters go through get(),
 * so an absent or null key gives the caller's default, while a value of the wrong kind ends in
 * fail(), which throws a FigureError naming the path. Nested objects and arrays extend that path
 * as they are reached. Arrays of values become a Data, which keeps numbers, texts and gaps side by
 * side by index. The date functions work on milliseconds since 1970 and need none of the JSON
 * types.
 */
#include "render/doc.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tvx::render::detail {

// Does not return. Getters such as opt_num and flag end with a call to it and no return statement,
// so it has to throw on every path.
void fail(const std::string& path, const std::string& message) {
  throw FigureError(path.empty() ? message : path + ": " + message);
}

std::string js_number(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
  // Catches negative zero too, which to_chars would write as "-0".
  if (v == 0) return "0";
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  std::string s(buf, r.ptr);
  // to_chars gives the shortest round trip, in fixed or scientific form; JavaScript writes fixed
  // notation between 1e-7 and 1e21 and "1e+21" style beyond.
  const double a = std::abs(v);
  // to_chars picks the shorter form: 100000 comes as "1e+05" and is written again in fixed form,
  // while 1000 is already "1000".
  if (a >= 1e-7 && a < 1e21) {
    if (s.find('e') != std::string::npos) {
      const auto r2 = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
      s.assign(buf, r2.ptr);
    }
    return s;
  }
  const auto e = s.find('e');
  if (e != std::string::npos && s[e + 1] != '-' && s[e + 1] != '+') s.insert(e + 1, "+");
  return s;
}

// kind[i] tells which of num and str holds the value. A gap and an index past the end both give
// "", so callers may ask beyond a shorter array.
std::string Data::text_at(std::size_t i) const {
  if (i >= size()) return "";
  switch (kind[i]) {
    case number: return js_number(num[i]);
    case text: return str[i];
    default: return "";
  }
}

namespace {
// Reads a text as a number only when all of it, blanks at the ends aside, is one; an empty or
// blank text is none.
std::optional<double> parse_number_text(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  if (b == e) return std::nullopt;
  std::string t = s.substr(b, e - b);
  // plotly.js accepts "1,000" style thousands separators and a leading "$" in numeric texts? No:
  // only plain numbers count as numeric.
  char* end = nullptr;
  const double v = std::strtod(t.c_str(), &end);
  // strtod stops at the first character it cannot use, so "12px" and "1,000" are refused here and
  // not cut to 12 and 1.
  if (end != t.c_str() + t.size()) return std::nullopt;
  if (t.find_first_of("xXnN") != std::string::npos) return std::nullopt;  // hex, nan, inf
  return v;
}
}  // namespace

// Texts that hold a number count as numbers here, so "12.5" gives 12.5, though text_at returns
// them unchanged. Other texts, gaps and indexes past the end give NaN.
double Data::num_at(std::size_t i) const {
  if (i >= size()) return NAN;
  if (kind[i] == number) return num[i];
  if (kind[i] == text) {
    auto v = parse_number_text(str[i]);
    return v ? *v : NAN;
  }
  return NAN;
}

// With as_text_ set, the value looks as it would after being written as JSON text, where NaN and
// the infinities become null. One of p_ and o_ must be set, so test the Val before asking for its
// type.
Val::Type Val::type() const {
  const Type t = p_ ? p_->type() : o_->type();
  if (as_text_ && t == Type::number_float && !std::isfinite(get<double>())) return Type::null;
  return t;
}

// An absent key gives an empty Val, while a key that holds null gives a Val that is null; Obj::get
// relies on the difference. as_text_ is handed on so that nested values are read the same way.
Val Val::member(const std::string& key) const {
  if (p_) {
    const auto it = p_->find(key);
    return it == p_->end() ? Val() : Val(*it, as_text_);
  }
  const auto it = o_->find(key);
  return it == o_->end() ? Val() : Val(*it, as_text_);
}

Data read_data(const Val& arr, const std::string& path) {
  if (!arr.is_array()) fail(path, "expected an array");
  Data d;
  const std::size_t n = arr.size();
  // The three vectors have the length of the array from the start, so an index means the same in
  // each. Null and non-finite numbers simply stay as the gaps set here.
  d.kind.resize(n, Data::missing);
  d.num.resize(n, NAN);
  d.str.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const Val v = arr[i];
    if (v.is_number()) {
      const double x = v.get<double>();
      if (std::isfinite(x)) {
        d.kind[i] = Data::number;
        d.num[i] = x;
      }
    } else if (v.is_string()) {
      d.kind[i] = Data::text;
      d.str[i] = v.get<std::string>();
    } else if (v.is_boolean()) {
      // Booleans are kept as texts, so num_at gives NaN for them.
      d.kind[i] = Data::text;
      d.str[i] = v.get<bool>() ? "true" : "false";
    } else if (!v.is_null()) {
      fail(path + "[" + std::to_string(i) + "]", "expected a number, a text or null");
    }
  }
  return d;
}

Obj::Obj(const nlohmann::json* j, std::string path, const nlohmann::json* defaults)
    : Obj(j ? Val(*j) : Val(), std::move(path), defaults) {}

// A null value counts as an absent object, not as an error. Defaults that are no object are
// dropped, so that get() can search them without a check.
Obj::Obj(Val j, std::string path, const nlohmann::json* defaults) : j_(j), defaults_(defaults), path_(std::move(path)) {
  if (j_ && j_.is_null()) j_ = Val();
  if (j_ && !j_.is_object()) fail(path_, "expected an object");
  if (defaults_ && !defaults_->is_object()) defaults_ = nullptr;
}

// The document goes before the defaults. A key written as null ends the search with an empty Val:
// it hides the default and leaves the caller's own fallback to apply. Only a key that is absent is
// looked up in the defaults.
Val Obj::get(const std::string& key) const {
  if (j_) {
    if (const Val m = j_.member(key)) return m.is_null() ? Val() : m;
  }
  if (defaults_) {
    if (auto it = defaults_->find(key); it != defaults_->end() && !it->is_null()) return Val(*it);
  }
  return {};
}

// Takes a number or a text that holds one, so "12" gives 12. Only an absent or null key gives
// none; a text such as "wide" fails.
std::optional<double> Obj::opt_num(const std::string& key) const {
  const Val v = get(key);
  if (!v) return std::nullopt;
  if (v->is_number()) {
    const double x = v->get<double>();
    if (!std::isfinite(x)) fail(sub(key), "expected a finite number");
    return x;
  }
  if (v->is_string()) {
    if (auto x = parse_number_text(v->get<std::string>())) return *x;
  }
  fail(sub(key), "expected a number");
}

double Obj::num(const std::string& key, double dflt) const {
  auto v = opt_num(key);
  return v ? *v : dflt;
}

bool Obj::flag(const std::string& key, bool dflt) const {
  const Val v = get(key);
  if (!v) return dflt;
  if (v->is_boolean()) return v->get<bool>();
  fail(sub(key), "expected true or false");
}

std::string Obj::str(const std::string& key, const std::string& dflt) const {
  const Val v = get(key);
  if (!v) return dflt;
  if (v->is_string()) return v->get<std::string>();
  fail(sub(key), "expected a text");
}

// More lenient than str(): numbers and booleans are turned into text too, so a label of 2024 reads
// "2024".
std::string Obj::label(const std::string& key, const std::string& dflt) const {
  const Val v = get(key);
  if (!v) return dflt;
  if (v->is_string()) return v->get<std::string>();
  if (v->is_number()) return js_number(v->get<double>());
  if (v->is_boolean()) return v->get<bool>() ? "true" : "false";
  fail(sub(key), "expected a text");
}

// A boolean is compared as the text "true" or "false", so a key that takes both booleans and words
// can list them all in `allowed`. The default is returned without being checked against that list.
std::string Obj::choice(const std::string& key, const std::string& dflt,
                        std::initializer_list<const char*> allowed) const {
  const Val v = get(key);
  if (!v) return dflt;
  std::string s;
  if (v->is_string()) s = v->get<std::string>();
  else if (v->is_boolean()) s = v->get<bool>() ? "true" : "false";
  else fail(sub(key), "expected a text");
  for (const char* a : allowed)
    if (s == a) return s;
  std::string list;
  for (const char* a : allowed) list += std::string(list.empty() ? "" : ", ") + "'" + a + "'";
  fail(sub(key), "unknown value '" + s + "' (expected one of " + list + ")");
}

std::optional<Color> Obj::opt_color(const std::string& key) const {
  const Val v = get(key);
  if (!v) return std::nullopt;
  if (!v->is_string()) fail(sub(key), "expected a colour text");
  auto c = parse_color(v->get<std::string>());
  // A text that is no colour fails and does not fall back to a default, which would hide the
  // mistake.
  if (!c) fail(sub(key), "not a colour: '" + v->get<std::string>() + "'");
  return c;
}

Color Obj::color(const std::string& key, const Color& dflt) const {
  auto c = opt_color(key);
  return c ? *c : dflt;
}

Obj Obj::obj(const std::string& key) const {
  const Val v = get(key);
  // An absent object still carries its path, and each getter on it gives the caller's default, so
  // callers can chain obj() without a check.
  if (!v) return Obj(Val(), sub(key));
  if (!v.is_object()) fail(sub(key), "expected an object");
  const nlohmann::json* d = nullptr;
  // Nested defaults are needed only when the document itself holds the key: they fill in what its
  // object leaves out. When v came from the defaults, it already is that object.
  if (defaults_ && j_ && j_.member(key))
    if (auto it = defaults_->find(key); it != defaults_->end() && it->is_object()) d = &*it;
  return Obj(v, sub(key), d);
}

// Copies a document into the form it would have if it were written as text and parsed again:
// non-finite floats become null, and integers from 0 up become unsigned, the type the parser gives
// them. Going from ordered_json to json also sorts the keys of each object.
template <class J>
nlohmann::json read_back_copy(const J& j) {
  using T = nlohmann::json::value_t;
  switch (j.type()) {
    case T::object: {
      nlohmann::json out = nlohmann::json::object();
      for (auto it = j.begin(); it != j.end(); ++it) out[it.key()] = read_back_copy(it.value());
      return out;
    }
    case T::array: {
      nlohmann::json out = nlohmann::json::array();
      auto& items = out.get_ref<nlohmann::json::array_t&>();
      items.reserve(j.size());
      for (const auto& v : j) items.push_back(read_back_copy(v));
      return out;
    }
    case T::number_float: {
      const double d = j.template get<double>();
      return std::isfinite(d) ? nlohmann::json(d) : nlohmann::json(nullptr);
    }
    case T::number_integer: {
      const auto v = j.template get<std::int64_t>();
      return v >= 0 ? nlohmann::json(static_cast<std::uint64_t>(v)) : nlohmann::json(v);
    }
    case T::number_unsigned: return j.template get<std::uint64_t>();
    case T::string: return j.template get_ref<const std::string&>();
    case T::boolean: return j.template get<bool>();
    default: return nullptr;
  }
}

// The template's body is in this source file, so both document types have to be instantiated here
// for other sources to link.
template nlohmann::json read_back_copy(const nlohmann::json&);
template nlohmann::json read_back_copy(const nlohmann::ordered_json&);

std::vector<Obj> Obj::objects(const std::string& key, const std::string& noun) const {
  std::vector<Obj> out;
  const Val v = get(key);
  if (!v) return out;
  if (!v->is_array()) fail(sub(key), "expected an array of " + noun + "s");
  out.reserve(v->size());
  for (std::size_t i = 0; i < v->size(); ++i) {
    const std::string p = sub(key) + "[" + std::to_string(i) + "]";
    // A null element is kept as an absent Obj, so that positions in the result match those in the
    // array. Any other element that is not an object fails with its index in the path.
    const Val e = (*v)[i];
    if (!e.is_null() && !e.is_object()) {
      const bool vowel = !noun.empty() && std::string_view("aeiou").find(noun[0]) != std::string_view::npos;
      fail(p, std::string(vowel ? "expected an " : "expected a ") + noun + " object");
    }
    out.emplace_back(e, p);
  }
  return out;
}

// A title may be a bare text or number, or an object with the text under "text".
std::string Obj::title_text(const std::string& key) const {
  const Val v = get(key);
  if (!v) return "";
  if (v->is_string() || v->is_number()) return label(key);
  if (v->is_object()) return obj(key).label("text");
  fail(sub(key), "expected a text or an object");
}

Obj Obj::title_obj(const std::string& key) const {
  const Val v = get(key);
  if (v && v->is_object()) return obj(key);
  // A bare text has no style of its own; the absent Obj makes each style getter give its default.
  return Obj(nullptr, sub(key));
}

// Starts from `base` and replaces only what the font object gives. `color` is both input and
// output: the caller puts the inherited colour in, and it stays when the object or its colour is
// absent.
FontSpec Obj::font(const std::string& key, const FontSpec& base, Color& color) const {
  FontSpec f = base;
  Obj o = obj(key);
  if (!o.present()) return f;
  f.family = o.str("family", f.family);
  f.size = o.num("size", f.size);
  if (f.size <= 0) fail(o.sub("size"), "expected a positive size");
  const std::string w = o.label("weight", "");
  // A number arrives as text through label(): 700 gives "700" and is bold. Words other than "bold"
  // give 0 from atoi and so are not bold; without the key, the weight of `base` stays.
  if (!w.empty()) f.bold = w == "bold" || std::atoi(w.c_str()) >= 600;
  const std::string st = o.str("style", "");
  if (!st.empty()) f.italic = st == "italic";
  color = o.color("color", color);
  return f;
}

Data Obj::data(const std::string& key) const {
  const Val v = get(key);
  if (!v) return {};
  return read_data(*v, sub(key));
}

std::vector<double> Obj::num_array(const std::string& key) const {
  const Val v = get(key);
  if (!v) return {};
  Data d = read_data(*v, sub(key));
  std::vector<double> out(d.size());
  // Gaps and texts that are no number become NaN and are not left out, so indexes still match the
  // other arrays of a trace.
  for (std::size_t i = 0; i < d.size(); ++i) out[i] = d.num_at(i);
  return out;
}

// Writes either the scalar or the array and leaves the other as it was; false means that the key
// is absent and neither was touched.
bool Obj::num_or_array(const std::string& key, double& scalar, std::vector<double>& array) const {
  const Val v = get(key);
  if (!v) return false;
  if (v->is_array()) {
    array = num_array(key);
    return true;
  }
  scalar = num(key, scalar);
  return true;
}

bool Obj::color_or_array(const std::string& key, std::optional<Color>& scalar, std::vector<std::optional<Color>>& array,
                         std::vector<double>& numeric) const {
  const Val v = get(key);
  if (!v) return false;
  if (!v->is_array()) {
    scalar = opt_color(key);
    return true;
  }
  // Both arrays get the full length, and each entry fills at most one of them: a colour text goes
  // to `array`, a number to `numeric`, and null leaves both without a value.
  array.assign(v->size(), std::nullopt);
  numeric.assign(v->size(), NAN);
  bool any_num = false;
  for (std::size_t i = 0; i < v->size(); ++i) {
    const Val e = (*v)[i];
    if (e.is_string()) {
      auto c = parse_color(e.get<std::string>());
      if (!c) fail(sub(key) + "[" + std::to_string(i) + "]", "not a colour: '" + e.get<std::string>() + "'");
      array[i] = c;
    } else if (e.is_number()) {
      numeric[i] = e.get<double>();
      any_num = true;
    } else if (!e.is_null()) {
      fail(sub(key) + "[" + std::to_string(i) + "]", "expected a colour text or a number");
    }
  }
  // An empty `numeric` tells the caller that no entry was a number, so no colour scale is needed.
  if (!any_num) numeric.clear();
  return true;
}

// ---- dates ----

namespace {
// Days from 1970-01-01 to y-m-d in the proleptic Gregorian calendar.
long long days_from_civil(long long y, unsigned m, unsigned d) {
  // January and February count as the end of the year before, which puts the leap day last, where
  // it shifts no other month. 1970-01-01 becomes day 306 of the year 1969.
  y -= m <= 2;
  // Division truncates towards zero, so negative years are moved down first: year -1 belongs to
  // era -1, and yoe stays within 0 to 399.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days. For 1970-01-01, era 4 gives 584388 and doe is 135080;
  // their sum is 719468, so the result is 0.
  return era * 146097 + static_cast<long long>(doe) - 719468;
}
// The inverse of days_from_civil, with the same years that begin in March. Day 0 gives era 4, yoe
// 369 and doy 306, so mp is 10: month 1, day 1, and the year moves on from 1969 to 1970.
void civil_from_days(long long z, long long& y, unsigned& m, unsigned& d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<long long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}
// Reads exactly n digits at pos. `out` is written only on success, so parse_date can try two
// digits and then one without losing the value it had.
bool digits(std::string_view s, std::size_t pos, std::size_t n, int& out) {
  if (pos + n > s.size()) return false;
  int v = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const char c = s[pos + i];
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  out = v;
  return true;
}
}  // namespace

// Gives milliseconds since 1970-01-01 with no shift for a time zone. The year needs four digits;
// an absent month or day counts as 1 and an absent time as midnight, so "2024" is the start of
// that year. p stands at the first character not yet read.
std::optional<double> parse_date(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  int y = 0, mo = 1, d = 1, h = 0, mi = 0, se = 0;
  double frac = 0;
  if (!digits(s, 0, 4, y)) return std::nullopt;
  std::size_t p = 4;
  if (p < s.size()) {
    if (s[p] != '-' || !digits(s, p + 1, 2, mo)) {
      // plotly.js also reads "2024-1-5"; one-digit months and days.
      if (s[p] != '-' || !digits(s, p + 1, 1, mo)) return std::nullopt;
      p += 2;
    } else {
      p += 3;
    }
    if (p < s.size()) {
      if (s[p] != '-') return std::nullopt;
      // Two digits are tried before one, since reading "12" as 1 would leave the "2" over. In
      // "2024-1-5" the day starts at 7, and only the reading of one digit fits.
      if (digits(s, p + 1, 2, d)) p += 3;
      else if (digits(s, p + 1, 1, d)) p += 2;
      else return std::nullopt;
    }
  }
  // A time is reached only after a full date: "2024 10" and "2024-05 10" have already been refused
  // for want of a "-".
  if (p < s.size()) {
    if (s[p] != ' ' && s[p] != 'T') return std::nullopt;
    ++p;
    if (!digits(s, p, 2, h)) {
      if (!digits(s, p, 1, h)) return std::nullopt;
      p += 1;
    } else {
      p += 2;
    }
    if (p < s.size()) {
      if (s[p] != ':' || !digits(s, p + 1, 2, mi)) return std::nullopt;
      p += 3;
    }
    if (p < s.size()) {
      if (s[p] != ':' || !digits(s, p + 1, 2, se)) return std::nullopt;
      p += 3;
    }
    if (p < s.size() && s[p] == '.') {
      std::size_t q = p + 1;
      double scale = 0.1;
      while (q < s.size() && s[q] >= '0' && s[q] <= '9') {
        frac += (s[q] - '0') * scale;
        scale /= 10;
        ++q;
      }
      if (q == p + 1) return std::nullopt;
      p = q;
    }
    if (p < s.size() && s[p] == 'Z') ++p;
  }
  // Anything left over makes the text no date, such as the offset in "2024-01-05 10:00:00+02:00".
  if (p != s.size()) return std::nullopt;
  // digits() lets any two digits through, so a month of 13 is turned away only here.
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || se > 59) return std::nullopt;
  const long long days = days_from_civil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d));
  return (static_cast<double>(days) * 86400.0 + h * 3600.0 + mi * 60.0 + se + frac) * 1000.0;
}

bool looks_like_date(std::string_view s) {
  // A bare year ("2024") is a date to plotly.js's auto-typing too.
  return parse_date(s).has_value();
}

std::string format_date(double ms, std::string_view fmt) {
  static const char* months[] = {"January", "February", "March",     "April",   "May",      "June",
                                 "July",    "August",   "September", "October", "November", "December"};
  static const char* wdays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  const double day_ms = 86400000.0;
  // floor, not truncation, puts times before 1970 in the right day: -1 ms falls in day -1 with a
  // rest of 86399999, which is 23:59:59.999. ms has to be finite, as the cast is undefined
  // otherwise.
  const long long days = static_cast<long long>(std::floor(ms / day_ms));
  double rem = ms - static_cast<double>(days) * day_ms;
  long long y;
  unsigned m, d;
  civil_from_days(days, y, m, d);
  const long long msec = static_cast<long long>(std::llround(rem));
  const int H = static_cast<int>(msec / 3600000), M = static_cast<int>(msec / 60000 % 60),
            S = static_cast<int>(msec / 1000 % 60), L = static_cast<int>(msec % 1000);
  // days % 7 can be as low as -6; adding 11, which is 4 + 7, keeps the index positive. Day -1
  // gives 10 % 7 = 3, Wednesday.
  const int wday = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  std::string out;
  char buf[32];
  for (std::size_t i = 0; i < fmt.size(); ++i) {
    if (fmt[i] != '%' || i + 1 >= fmt.size()) {
      out += fmt[i];
      continue;
    }
    char c = fmt[++i];
    bool nopad = false;
    // "-" after the percent sign turns off the padding of the codes that use two() and of "j": the
    // fifth is "05" with "%d" and "5" with "%-d".
    if (c == '-' && i + 1 < fmt.size()) {
      nopad = true;
      c = fmt[++i];
    }
    auto two = [&](int v) {
      std::snprintf(buf, sizeof buf, nopad ? "%d" : "%02d", v);
      out += buf;
    };
    switch (c) {
      case 'Y':
        std::snprintf(buf, sizeof buf, "%04lld", y);
        out += buf;
        break;
      case 'y': two(static_cast<int>(((y % 100) + 100) % 100)); break;
      case 'm': two(static_cast<int>(m)); break;
      case 'd': two(static_cast<int>(d)); break;
      case 'e':
        std::snprintf(buf, sizeof buf, "%2u", d);
        out += buf;
        break;
      case 'H': two(H); break;
      // Hours 0 and 12 both show as 12, and 13 shows as 1.
      case 'I': two(H % 12 == 0 ? 12 : H % 12); break;
      case 'p': out += H < 12 ? "AM" : "PM"; break;
      case 'M': two(M); break;
      case 'S': two(S); break;
      case 'L':
        std::snprintf(buf, sizeof buf, "%03d", L);
        out += buf;
        break;
      case 'b': out += std::string(months[m - 1]).substr(0, 3); break;
      case 'B': out += months[m - 1]; break;
      case 'a': out += std::string(wdays[wday]).substr(0, 3); break;
      case 'A': out += wdays[wday]; break;
      case 'j': {
        // Counted from 1 January of the same year, which is day 1.
        const long long doy = days - days_from_civil(y, 1, 1) + 1;
        std::snprintf(buf, sizeof buf, nopad ? "%lld" : "%03lld", doy);
        out += buf;
        break;
      }
      case 'q': out += std::to_string((m - 1) / 3 + 1); break;
      case '%': out += '%'; break;
      // An unknown code stays in the text with its percent sign.
      default: out += '%'; out += c;
    }
  }
  return out;
}

}  // namespace tvx::render::detail
