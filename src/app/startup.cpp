#include "app/startup.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/font_table.h"
#include "core/log.h"
#include "core/startup_sequence.h"
#include "gui/main_window.h"
#include "gui/pellor_style.h"
#include "gui/splash.h"
#include "workspace/background_job.h"
#include "tk/interp.h"
#include "tk/widgets.h"

namespace tvx {

int run_program(int argc, char** argv) {
  // Everything up to the settings runs before Tk exists, so a broken display still leaves the
  // log of how far the start got.
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const StartupState state = run_startup_steps(args);
  auto log = get_logger("torvenix");

  tk::Interp tk;
  const tk::Toplevel root = tk::root();
  log->info("Style Load");
  root.configure({{"-background", "#F5EBD4"}});
  gui::PellorStyle style(AppSettings::setting(), root);
  root.withdraw();

  auto splash = std::make_shared<gui::SplashScreen>(root, state.image_path);
  log->info("Init Splash window");

  std::unique_ptr<gui::KestrovaGUI> main_window;
  // The main window comes 3 s after the splash whatever is ready earlier.
  tk.after(3000, [&, splash] {
    log->info("Start GUI APP");
    log->info("{}", args.empty() ? std::string("None") : args.front());
    main_window = std::make_unique<gui::KestrovaGUI>(state.version, state.project_path);
    log->info("Close Splash");
    splash->close_splash();
  });
  tk.main_loop();
  // The user closed the main window, which Tk has destroyed with everything in it. Background
  // jobs are cancelled and joined first, so no worker outlives the state it reads; then the
  // window object goes (its teardown finds the windows gone), then the interpreter.
  gui::JobPool::instance().shutdown();
  main_window.reset();
  log->info("Closed");
  return 0;
}

}  // namespace tvx
