#pragma once
// A main window on its own toplevel with a fresh program folder and scripted dialogs, for the
// settings dialog and the descriptives-run tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

#include "core/app_dir.h"
#include "core/global_settings.h"
#include "core/language.h"
#include "gui/main_window.h"
#include "gui_fixture.h"
#include "tk/fake_dialogs.h"
#include "tk/interp.h"

namespace tvx::gui::testing {

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    use_default_style();
    dir_ = std::filesystem::temp_directory_path() /
           ("tvx_settings_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    set_app_dir_for_tests(dir_);
    GUISettings::reset_for_tests();
    set_language("en");
    dialogs_ = std::make_shared<tk::FakeDialogs>();
    dialogs_->set_font_families({"DejaVu Sans", "Liberation Sans", "DejaVu Sans Mono", "Liberation Sans",
                                 "Segoe UI", "Consolas"});
    tk::set_dialogs(dialogs_);
    top_ = interp().cmd("toplevel", ".sw").str();
    interp().cmd("wm", "geometry", top_, "1200x800+0+0");
    interp().update();
  }

  void TearDown() override {
    gui_.reset();
    tk::set_dialogs(nullptr);
    if (interp().window_exists(top_)) interp().cmd("destroy", top_);
    interp().unbind_wheel("all");
    interp().update();
    set_app_dir_for_tests({});
    GUISettings::reset_for_tests();
    // The dialog's Apply restyled the whole program (text sizes, theme).
    use_default_style();
    set_language("en");
    std::filesystem::remove_all(dir_);
  }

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
    return pump_until([&] { return gui_->generated_descriptive() && !gui_->progressbar().shown(); }, 15000);
  }

  static std::filesystem::path settings_file() { return GUISettings::config_path(); }

  std::filesystem::path dir_;
  std::string top_;
  std::shared_ptr<tk::FakeDialogs> dialogs_;
  std::unique_ptr<KestrovaGUI> gui_;
};

}  // namespace tvx::gui::testing
