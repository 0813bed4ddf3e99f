#pragma once
// A Tcl value held from C++ without the Tcl headers, and the error type of this layer.
//
// Every word handed to Tcl is one Obj, so a text such as "[exit]" or "$x" stays a text: it is
// never parsed as script. Obj is bound to the Tk thread like every Tcl object; workers pass plain
// C++ values and post them to the Tk thread.
#include <cstddef>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

struct Tcl_Obj;

namespace tvx::tk {

// A Tcl command failed; what() is Tcl's own message (e.g. `invalid command name "foo"`).
class TclError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Obj {
 public:
  Obj();  // the empty string
  Obj(const char* text);
  Obj(const std::string& text);
  Obj(std::string_view text);
  Obj(int value);
  Obj(long value);
  Obj(long long value);
  Obj(unsigned value);
  Obj(std::size_t value);
  Obj(double value);
  // Only a real bool becomes a Tcl boolean (a stray pointer must not).
  template <class B, std::enable_if_t<std::is_same_v<B, bool>, int> = 0>
  Obj(B value) : Obj(from_bool(value)) {}
  Obj(const std::vector<std::string>& items);  // a Tcl list of texts

  // A Tcl list of the given values (nested lists stay nested).
  static Obj list(std::initializer_list<Obj> items);
  static Obj list(const std::vector<Obj>& items);
  // A byte array (binary data such as PNG bytes), not a text.
  static Obj bytes(const void* data, std::size_t size);

  Obj(const Obj& other);
  Obj(Obj&& other) noexcept;
  Obj& operator=(const Obj& other);
  Obj& operator=(Obj&& other) noexcept;
  ~Obj();

  std::string str() const;
  // Conversions throw TclError with Tcl's message when the value does not fit
  // (`expected integer but got "abc"`).
  int to_int() const;
  long long to_wide() const;
  double to_double() const;
  bool to_bool() const;
  std::vector<Obj> to_list() const;
  std::vector<std::string> to_strings() const;
  bool empty() const;  // the text is empty

  bool operator==(std::string_view text) const { return str() == text; }

  // For this layer's own sources: the held object (never null) and adoption of a Tcl object.
  Tcl_Obj* get() const { return obj_; }
  static Obj adopt(Tcl_Obj* obj);

 private:
  explicit Obj(Tcl_Obj* obj, int);
  static Obj from_bool(bool value);
  Tcl_Obj* obj_;
};

// Widget and command options in order: {{"-text", "OK"}, {"-width", 10}}.
using Options = std::vector<std::pair<std::string, Obj>>;

}  // namespace tvx::tk
