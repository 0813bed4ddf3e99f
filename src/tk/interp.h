#pragma once
// The embedded Tcl/Tk interpreter: one per program, on the main thread.
#include <memory>
#include <string>
#include <vector>

namespace tvx::tk {

class Interp {
 public:
  // Creates the interpreter and loads Tk (needs a display). Throws std::runtime_error.
  Interp();
  ~Interp();
  Interp(const Interp&) = delete;
  Interp& operator=(const Interp&) = delete;

  // Calls one Tcl command with each argument passed as its own object (never pasted into a
  // script). Returns the result text; throws std::runtime_error with Tcl's message.
  std::string call(const std::vector<std::string>& words);

  // Runs the event loop until the root window is destroyed.
  void main_loop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tvx::tk
