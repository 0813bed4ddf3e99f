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

// A value of the document where it lies, in either JSON type (the renderer's, or the figure
// builders' ordered one), used as a pointer to it: false when absent. Read `as_text`, a number
// that is not finite reads as null, as the document's text would read back.
class Val {
 public:
  using Type = nlohmann::json::value_t;
  Val() = default;
  Val(const nlohmann::json& v, bool as_text = false) : p_(&v), as_text_(as_text) {}          // NOLINT: a value converts
  Val(const nlohmann::ordered_json& v, bool as_text = false) : o_(&v), as_text_(as_text) {}  // NOLINT
  explicit operator bool() const { return p_ || o_; }
  const Val* operator->() const { return this; }
  const Val& operator*() const { return *this; }
  bool same(const Val& other) const { return p_ == other.p_ && o_ == other.o_; }

  Type type() const;
  bool is_null() const { return type() == Type::null; }
  bool is_boolean() const { return type() == Type::boolean; }
  bool is_number() const {
    const Type t = type();
    return t == Type::number_integer || t == Type::number_unsigned || t == Type::number_float;
  }
  bool is_string() const { return type() == Type::string; }
  bool is_array() const { return type() == Type::array; }
  bool is_object() const { return type() == Type::object; }
  std::size_t size() const { return p_ ? p_->size() : o_->size(); }
  bool empty() const { return size() == 0; }
  // An element of an array.
  Val operator[](std::size_t i) const { return p_ ? Val((*p_)[i], as_text_) : Val((*o_)[i], as_text_); }
  // A member of an object, held as null or not; absent: an empty Val.
  Val member(const std::string& key) const;
  template <class T>
  T get() const {
    return p_ ? p_->get<T>() : o_->get<T>();
  }

 private:
  const nlohmann::json* p_ = nullptr;
  const nlohmann::ordered_json* o_ = nullptr;
  bool as_text_ = false;
};

// An object of the document, read over `defaults` (a template's entry) where given: a member the
// object does not have is the default's, and a member that is an object in both is read over the
// default's, as the two merged would read. A member the object holds as null stays absent.
class Obj {
 public:
  Obj() = default;
  Obj(const nlohmann::json* j, std::string path, const nlohmann::json* defaults = nullptr);
  Obj(Val j, std::string path, const nlohmann::json* defaults = nullptr);
  bool present() const { return static_cast<bool>(j_) || defaults_ != nullptr; }
  const std::string& path() const { return path_; }
  std::string sub(const std::string& key) const { return path_.empty() ? key : path_ + "." + key; }
  // The member, or an empty Val when absent or JSON null.
  Val get(const std::string& key) const;
  bool has(const std::string& key) const { return static_cast<bool>(get(key)); }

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
  Val j_;
  const nlohmann::json* defaults_ = nullptr;
  std::string path_;
};

// A copy in the renderer's JSON type as the value's text would read back (numbers that are not
// finite become null, whole numbers that are not negative unsigned).
template <class J>
nlohmann::json read_back_copy(const J& v);

// Data values read from a JSON array element by element.
Data read_data(const Val& arr, const std::string& path);

// Dates as the documents write them ("YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS", optional fraction,
// a "T" separator allowed) <-> milliseconds since 1970-01-01 (UTC, no time zones).
std::optional<double> parse_date(std::string_view s);
bool looks_like_date(std::string_view s);
// strftime-like formatting of milliseconds (%Y %m %d %b %B %H %M %S %-d %-m %a %A %y %L %j).
std::string format_date(double ms, std::string_view fmt);

}  // namespace tvx::render::detail
