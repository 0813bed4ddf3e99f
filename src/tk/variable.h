#pragma once
// A global Tcl variable owned by a C++ object, for -variable and -textvariable options.
#include <functional>
#include <memory>
#include <string>

#include "tk/obj.h"

namespace tvx::tk {

// Created with a unique name; unset when the object goes. Move-only.
class Variable {
 public:
  explicit Variable(const Obj& initial = Obj());
  ~Variable();
  Variable(Variable&&) noexcept;
  Variable& operator=(Variable&&) noexcept;
  Variable(const Variable&) = delete;
  Variable& operator=(const Variable&) = delete;

  // The fully qualified name, for widget options: {"-textvariable", var.name()}.
  const std::string& name() const;

  Obj get() const;
  std::string get_str() const { return get().str(); }
  // Typed reads throw TclError when the value does not fit (`expected integer but got "x"`).
  int get_int() const { return get().to_int(); }
  double get_double() const { return get().to_double(); }
  bool get_bool() const { return get().to_bool(); }
  void set(const Obj& value) const;

  // fn runs after every write, from C++ or from a widget, behind the exception barrier.
  // Callbacks add up; they go with the variable.
  void on_write(std::function<void()> fn) const;

  struct State;  // opaque

 private:
  std::unique_ptr<State> state_;
};

}  // namespace tvx::tk
