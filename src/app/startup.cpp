#include "app/startup.h"

#include <string>
#include <vector>

#include "core/startup_sequence.h"
#include "gui/main_window.h"
#include "tk/interp.h"

namespace tvx {

int run_program(int argc, char** argv) {
  // Everything up to the settings runs before Tk exists, so a broken display still leaves the
  // log of how far the start got.
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const StartupState state = run_startup_steps(args);

  tk::Interp tk;
  tk.call({".", "configure", "-background", "#F5EBD4"});
  tk.call({"wm", "withdraw", "."});
  {
    gui::KestrovaGUI main_window(state.version, state.project_path);
    tk.main_loop();
  }
  return 0;
}

}  // namespace tvx
