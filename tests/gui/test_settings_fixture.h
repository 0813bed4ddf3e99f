#pragma once
// A main window on its own toplevel with a fresh program folder and scripted dialogs, for the
// settings dialog and the descriptives-run tests.
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/app_dir.h"
#include "core/global_settings.h"
#include "core/language.h"
#include "gui/main_window.h"
#include "gui_fixture.h"
#include "tk/fake_dialogs.h"
#include "tk/interp.h"

namespace tvx::gui::testing {

// The dialog's Apply restyles the whole program (text sizes, theme): the fixture puts the default
// look back afterwards.
class MainWindowTest : public AppTest {
 protected:
  MainWindowTest() : AppTest("settings", ".sw", "1200x800+0+0") {}
  void SetUp() override {
    AppTest::SetUp();
    dialogs_->set_font_families(
        {"DejaVu Sans", "Liberation Sans", "DejaVu Sans Mono", "Liberation Sans", "Segoe UI", "Consolas"});
    interp().update();
  }
  void drop_windows() override { gui_.reset(); }

  void make_gui() {
    KestrovaGUI::Options o;
    o.window = tk::Widget::from_path(top_);
    o.size_window = false;
    o.show_message = [](const ShownMessage&) {};
    gui_ = std::make_unique<KestrovaGUI>("9.9", std::nullopt, o);
    interp().update();
  }

  std::string write(const std::string& name, const std::string& content) {
    const auto p = dir_ / name;
    std::ofstream(p, std::ios::binary) << content;
    return p.string();
  }

  // Opens a small file through the scripted open dialog and waits for the descriptives run.
  bool open_data() {
    const std::string path = write("study.csv",
                                   "age,group,score,when\n34,a,1.5,2024-01-03\n41,b,2.25,2024-02-11\n"
                                   "29,a,3.0,2024-03-05\n52,c,4.75,2024-04-20\n47,b,5.5,2024-05-01\n"
                                   "38,c,2.5,2024-06-09\n");
    dialogs_->answer_open(path);
    gui_->select_file();
    return pump_until([&] { return gui_->generated_descriptive() && !gui_->progressbar().shown(); });
  }

  static std::filesystem::path settings_file() { return GUISettings::config_path(); }

  std::unique_ptr<KestrovaGUI> gui_;
};

}  // namespace tvx::gui::testing
