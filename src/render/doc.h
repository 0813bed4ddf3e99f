#pragma once
// Reading the figure document: typed access to attributes with the attribute's path in every
// error, and data arrays with gaps.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "render/canvas.h"
#include "render/render.h"

namespace tvx::render::detail {

[[noreturn]] void fail(const std::string& path, const std::string& message);

// A data array: numbers, texts and gaps (null, NaN, infinities, absent entries).
struct Data {
  enum Kind : std::uint8_t { missing, number, text };
  std::vector<Kind> kind;
  std::vector<double> num;
  std::vector<std::string> str;
  std::size_t size() const { return kind.size(); }
  bool empty() const { return kind.empty(); }
  // The entry as text (numbers as JavaScript prints them), "" for gaps.
  std::string text_at(std::size_t i) const;
  double num_at(std::size_t i) const;  // NaN unless a number (or a numeric text)
};

// JavaScript's Number-to-String: the shortest round trip, whole numbers without ".0".
std::string js_number(double v);

// An object of the document, read over `defaults` (a template's entry) where given: a member the
// object does not have is the default's, and a member that is an object in both is read over the
// default's, as the two merged would read. A member the object holds as null stays absent.
class Obj {
 public:
  Obj() = default;
  Obj(const nlohmann::json* j, std::string path, const nlohmann::json* defaults = nullptr);
  bool present() const { return j_ != nullptr || defaults_ != nullptr; }
  const std::string& path() const { return path_; }
  std::string sub(const std::string& key) const { return path_.empty() ? key : path_ + "." + key; }
  // The member, or null when absent or JSON null.
  const nlohmann::json* get(const std::string& key) const;
  bool has(const std::string& key) const { return get(key) != nullptr; }

  double num(const std::string& key, double dflt) const;
  std::optional<double> opt_num(const std::string& key) const;
  bool flag(const std::string& key, bool dflt) const;
  std::string str(const std::string& key, const std::string& dflt = "") const;
  // A text or a number written as text (titles and names may be numbers).
  std::string label(const std::string& key, const std::string& dflt = "") const;
  std::string choice(const std::string& key, const std::string& dflt, std::initializer_list<const char*> allowed) const;
  Color color(const std::string& key, const Color& dflt) const;
  std::optional<Color> opt_color(const std::string& key) const;
  Obj obj(const std::string& key) const;  // absent: an empty Obj
  // An array of objects ("dimensions", "shapes"), each at its path "key[i]"; absent: none. A null
  // element stays as an absent Obj so that positions keep their indices. `noun` names one element
  // in the messages: "expected an array of {noun}s", "expected a {noun} object".
  std::vector<Obj> objects(const std::string& key, const std::string& noun) const;
  // `title` as text or {text: ...}.
  std::string title_text(const std::string& key = "title") const;
  Obj title_obj(const std::string& key = "title") const;
  // A font object over `base`; `color` is updated when the font has one.
  FontSpec font(const std::string& key, const FontSpec& base, Color& color) const;
  Data data(const std::string& key) const;
  // Number or per-point array: `scalar` gets the single value, `array` the array.
  bool num_or_array(const std::string& key, double& scalar, std::vector<double>& array) const;
  bool color_or_array(const std::string& key, std::optional<Color>& scalar, std::vector<std::optional<Color>>& array,
                      std::vector<double>& numeric) const;
  std::vector<double> num_array(const std::string& key) const;

 private:
  const nlohmann::json* j_ = nullptr;
  const nlohmann::json* defaults_ = nullptr;
  std::string path_;
};

// A copy in the renderer's JSON type as the value's text would read back (numbers that are not
// finite become null, whole numbers that are not negative unsigned).
template <class J>
nlohmann::json read_back_copy(const J& v);

// Data values read from a JSON array element by element.
Data read_data(const nlohmann::json& arr, const std::string& path);

// Dates as the documents write them ("YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS", optional fraction,
// a "T" separator allowed) <-> milliseconds since 1970-01-01 (UTC, no time zones).
std::optional<double> parse_date(std::string_view s);
bool looks_like_date(std::string_view s);
// strftime-like formatting of milliseconds (%Y %m %d %b %B %H %M %S %-d %-m %a %A %y %L %j).
std::string format_date(double ms, std::string_view fmt);

}  // namespace tvx::render::detail
