#include "app/startup.h"

#include "core/app_dir.h"
#include "core/log.h"
#include "core/version.h"
#include "tk/interp.h"

namespace tvx {

int run_program(int, char**) {
  init_logging(log_file_path());
  get_logger("torvenix")->info("Start main");
  tk::Interp tk;
  tk.call({"wm", "title", ".", std::string("Torvenix ") + kVersion});
  tk.call({".", "configure", "-background", "#F5EBD4"});
  tk.call({"wm", "geometry", ".", "900x600"});
  tk.main_loop();
  return 0;
}

}  // namespace tvx
