#include "app/startup.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "analysis/settings_vocabulary.h"
#include "core/docs_server.h"
#include "core/font_table.h"
#include "core/global_settings.h"
#include "core/log.h"
#include "core/process_state.h"
#include "core/startup_sequence.h"
#include "core/update_check.h"
#include "core/url_opener.h"
#include "gui/main_window.h"
#include "gui/message_window.h"
#include "gui/pellor_style.h"
#include "gui/plot_editor.h"
#include "gui/splash.h"
#include "gui/update_windows.h"
#include "gui/variable_pane.h"
#include "tk/dialogs.h"
#include "tk/interp.h"
#include "tk/widgets.h"
#include "workspace/background_job.h"
#include "workspace/grouped_desc_proxy.h"

namespace tvx {

int run_program(int argc, char** argv) {
  // Everything up to the settings runs before Tk exists, so a broken display still leaves the
  // log of how far the start got.
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  // The settings file may name only the analyses' own figure kinds and procedures.
  GUISettings::set_vocabulary(analysis_settings_vocabulary());
  const StartupState state = run_startup_steps(args);
  auto log = get_logger("torvenix");

  tk::Interp tk;
  // The installed fonts are known once Tk runs: a stored family the system lacks is shown in a
  // stand-in of its kind and stays in the settings.
  try {
    SettingsVocabulary with_fonts = analysis_settings_vocabulary();
    with_fonts.font_families = tk::dialogs().font_families();
    GUISettings::set_vocabulary(std::move(with_fonts));
  } catch (const std::exception& e) {
    log->warn("The installed font families could not be read: {}", e.what());
  }
  const tk::Toplevel root = tk::root();
  log->info("Style Load");
  root.configure({{"-background", DEFAULT_THEME_BG}});
  gui::PellorStyle style(AppSettings::setting(), root);
  // A click on a variable pane's picture opens the plot editor on its variable or grouped figure.
  gui::set_plot_editor_opener([](const tk::Toplevel& window, const std::shared_ptr<Statvar>& holder,
                                 const std::shared_ptr<gui::GroupedDescProxy>& proxy) {
    return proxy ? gui::ped::open_plot_editor(window, tvx::ped::EditorHolder::of(*proxy))
                 : gui::ped::open_plot_editor(window, tvx::ped::EditorHolder::of(*holder));
  });
  root.withdraw();

  auto splash = std::make_shared<gui::SplashScreen>(root, state.image_path);
  log->info("Init Splash window");

  std::unique_ptr<gui::KestrovaGUI> main_window;
  // Read by libcurl's transfer callbacks: set at exit, it ends a check or download under way.
  std::atomic<bool> closing{false};
  std::thread update_check;
  std::unique_ptr<DocsServer> docs_server;
  std::unique_ptr<gui::UpdateWindows> update_windows;
  // The main window comes 3 s after the splash whatever is ready earlier.
  tk.after(3000, [&, splash] {
    log->info("Start GUI APP");
    log->info("{}", args.empty() ? std::string("None") : args.front());
    try {
      main_window = std::make_unique<gui::KestrovaGUI>(state.version, state.project_path);
    } catch (const std::exception& e) {
      // No half-built window is left standing: the user is told why, and the program ends.
      log->error("The main window could not be built: {}", e.what());
      splash->close_splash();
      tk::dialogs().message(tk::MessageKind::error, "Torvenix",
                            std::string("The program could not start:\n") + e.what(), "");
      tk::root().destroy();
      return;
    }
    log->info("Close Splash");
    splash->close_splash();

    UpdateCheckInput check;
    check.domain = state.domain;
    check.endpoint = state.config.get("SERVER_CHECK_VERSION_p");
    check.local_version = state.version;
    check.abort = &closing;
    const tk::Dispatcher to_tk = tk.dispatcher();
    update_check = std::thread([&, check, to_tk] {
      const UpdateCheckResult result = run_update_check(check);
      if (result.action != UpdateAction::offer_window) return;
      const std::string url = result.parsed.download_url;
      to_tk.post([&, url] {
        if (closing || !main_window) return;
        gui::UpdateHost host;
        host.parent = tk::Widget(tk::root());
        host.confirm_discard = [&] { return main_window && main_window->confirm_discard_changes(); };
        host.quit = [] { tk::root().destroy(); };
        host.show_error = [](const std::string& title, const std::string& text) {
          gui::CustomMessageWindow(tk::root(), title, text, "ERROR");
        };
        host.download.publisher = state.config.get("UPDATE_PUBLISHER");
        host.download.abort = &closing;
        update_windows = std::make_unique<gui::UpdateWindows>(std::move(host));
        update_windows->show_update_prompt(url);
      });
    });

    // A failed start leaves the program running without Help's pages; Help then says why.
    try {
      docs_server = start_docs_server(state.app_dir / get_docs_dir());
    } catch (const std::exception& e) {
      log->error("The documentation server could not be started: {}", e.what());
    }
  });
  tk.main_loop();
  // The user closed the main window, which Tk has destroyed with everything in it. The check or
  // download under way is told to stop, the documentation server stops, and background jobs are
  // cancelled and joined, so no worker outlives the state it reads; then the window objects go
  // (their teardown finds the windows gone), then the interpreter.
  closing = true;
  if (docs_server) docs_server->stop();
  if (update_check.joinable()) update_check.join();
  stop_url_openers();
  update_windows.reset();
  gui::JobPool::instance().shutdown();
  main_window.reset();
  // The window hands its variables and results to a job of their own to free: that job ends here
  // too, before the static state goes.
  gui::JobPool::instance().shutdown();
  log->info("Closed");
  return 0;
}

}  // namespace tvx
