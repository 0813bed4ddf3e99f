// The main window under a real Tk (run under Xvfb): opening files through scripted dialogs, the
// descriptives run, navigation, the language switch and the welcome screen.
#include <gtest/gtest.h>

#include <spdlog/sinks/ostream_sink.h>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "core/app_dir.h"
#include "core/global_settings.h"
#include "core/i18n.h"
#include "core/language.h"
#include "core/log.h"
#include "core/settings_check.h"
#include "core/themes.h"
#include "gui/data_summary_tab.h"
#include "gui/main_window.h"
#include "gui/multiple_comparisons_tab.h"
#include "gui/plot_combiner_tab.h"
#include "gui/quick_statistics_tab.h"
#include "gui/scrolled_page.h"
#include "gui/settings_dialog.h"
#include "gui_fixture.h"
#include "tk/dialogs.h"
#include "tk/fake_dialogs.h"
#include "tk/interp.h"
#include "workspace/background_job.h"
#include "workspace/load_worker.h"

namespace tvx::gui {
namespace {

namespace fs = std::filesystem;

using testing::pump_until;
using testing::settle;

using testing::Gate;

class gui_main_window : public testing::AppTest {
 protected:
  gui_main_window() : AppTest("guimain", ".mw", "1200x800+0+0") {}
  void SetUp() override {
    AppTest::SetUp();
    sink_ = std::make_shared<spdlog::sinks::ostream_sink_mt>(log_);
    add_log_sink(sink_);
  }
  void drop_windows() override {
    gui_.reset();
    remove_log_sink(sink_);
  }

  void make_gui(bool gated = false, bool real_messages = false) {
    KestrovaGUI::Options o;
    o.window = tk::Widget::from_path(top_);
    o.size_window = false;
    if (!real_messages) o.show_message = [](const ShownMessage&) {};
    if (gated) o.draw_desc_plot = [this](Statvar&, double, double) { gate_.pass(); };
    gui_ = std::make_unique<KestrovaGUI>("9.9", std::nullopt, o);
    tcl().update();
  }

  std::string write(const std::string& name, const std::string& content) {
    const fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary) << content;
    return p.string();
  }

  std::string fixture_csv() {
    return write("study.csv", "age,group,empty,score\n34,a,,1.5\n41,b,,2.25\n29,a,,3.0\n52,c,,4.75\n47,b,,5.5\n");
  }

  void open(const std::string& path) {
    dialogs_->answer_open(path);
    gui_->select_file();
  }

  bool wait_descriptives() {
    return pump_until([&] { return gui_->generated_descriptive() && !gui_->progressbar().shown(); });
  }

  std::string title() { return tcl().cmd("wm", "title", top_).str(); }
  std::size_t calls_of_kind(const std::string& kind) {
    std::size_t n = 0;
    for (const auto& c : dialogs_->calls()) n += c.kind == kind;
    return n;
  }
  bool disabled(const tk::Widget& w) { return w.cmd("instate", "disabled").to_bool(); }
  std::string text(const tk::Widget& w) { return w.cget_str("-text"); }
  std::vector<std::string> summary_names() {
    auto* t = dynamic_cast<DataSummaryTab*>(gui_->tab(NavOption::DESC));
    return t ? t->shown_names() : std::vector<std::string>{};
  }

  std::unique_ptr<KestrovaGUI> gui_;
  std::ostringstream log_;
  std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
};

TEST_F(gui_main_window, OpenCsvRunsDescriptivesWithActionsLockedThenMarksTitle) {
  make_gui(/*gated=*/true);
  EXPECT_EQ(title(), "Torvenix V9.9");
  ASSERT_NE(gui_->welcome(), nullptr);
  EXPECT_EQ(gui_->top_bar().frame.winfo_manager(), "");

  const std::string path = fixture_csv();
  open(path);
  // The path and the title show the file from the moment it is chosen.
  EXPECT_EQ(title(), "Torvenix V9.9 - Unsaved Project*");
  EXPECT_EQ(text(gui_->top_bar().file_path_entry), path);
  EXPECT_EQ(gui_->welcome(), nullptr);
  EXPECT_EQ(gui_->progressbar().caption(), "Reading file...");
  EXPECT_EQ(dialogs_->calls().at(0).title, "Open a file");
  EXPECT_EQ(dialogs_->calls().at(0).file.filetypes.at(0).label, "CSV & Excel & Project files");

  // The worker waits in the first figure: the run is under way.
  ASSERT_TRUE(pump_until([&] { return gate_.arrived() >= 1; }));
  // The bar shows the counted run once its poll has read the first count.
  ASSERT_TRUE(pump_until([&] { return gui_->progressbar().caption() == "Loading file - 0% (ETA: ...)"; }));
  ASSERT_TRUE(gui_->descriptives_running());
  EXPECT_TRUE(disabled(gui_->top_bar().save_button));
  EXPECT_TRUE(disabled(gui_->top_bar().open_file_button));
  EXPECT_FALSE(disabled(gui_->top_bar().btn_settings));
  for (NavOption nav : kNavOptions) EXPECT_TRUE(disabled(gui_->nav_button(nav))) << nav_value(nav);
  EXPECT_EQ(gui_->progressbar().caption(), "Loading file - 0% (ETA: ...)");
  EXPECT_TRUE(gui_->progressbar().shown());
  // Ctrl+S while the run goes on does nothing.
  gui_->top_bar().save_button.invoke();
  EXPECT_TRUE(gui_->messages().empty());
  EXPECT_TRUE(gui_->desc_vars().empty()) << "nothing is handed over before it is finished";

  gate_.release();
  ASSERT_TRUE(wait_descriptives());
  EXPECT_FALSE(gui_->descriptives_running());
  EXPECT_FALSE(disabled(gui_->top_bar().save_button));
  for (NavOption nav : kNavOptions) EXPECT_FALSE(disabled(gui_->nav_button(nav)));
  EXPECT_EQ(gui_->progressbar().caption(), "");
  EXPECT_TRUE(gui_->is_dirty());
  EXPECT_EQ(title(), "Torvenix V9.9 - Unsaved Project*");
  EXPECT_EQ(gui_->desc_vars().size(), 3u);
  EXPECT_EQ(summary_names(), (std::vector<std::string>{"age", "group", "score"}));
  EXPECT_EQ(gui_->nav_button(NavOption::DESC).cget_str("-style"), "nav_selected.TButton");
  EXPECT_EQ(GUISettings::recent_files().at(0), path);
  EXPECT_TRUE(gui_->messages().empty());

  const std::string log = log_.str();
  for (const std::string& line :
       {"select_file: user selected '" + path + "'", "load_data: loading file '" + path + "'",
        std::string("load_data: loaded 3 variables from '") + path + "'",
        std::string("WARNING - parse_dataframe: column 'empty' is entirely empty"),
        std::string("Navigation: switching to Descriptive Statistics"),
        std::string("INFO - update_content_frame[DESC]: starting descriptives for 3 variables"),
        std::string("INFO - update_content_frame[DESC]: done — 3 ok, 0 errored")})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

TEST_F(gui_main_window, NavigationLanguageSwitchAndTabStates) {
  make_gui();
  open(fixture_csv());
  ASSERT_TRUE(wait_descriptives());

  gui_->switch_to_qstats();
  ASSERT_NE(gui_->tab(NavOption::QSTAT), nullptr);
  EXPECT_TRUE(gui_->tab(NavOption::QSTAT)->shown());
  EXPECT_FALSE(gui_->tab(NavOption::DESC)->shown());
  EXPECT_EQ(gui_->nav_button(NavOption::QSTAT).cget_str("-style"), "nav_selected.TButton");
  EXPECT_EQ(gui_->nav_button(NavOption::DESC).cget_str("-style"), "nav_not_selected.TButton");

  gui_->switch_to_cstats();
  EXPECT_TRUE(gui_->generated_cstat());
  gui_->switch_to_mcorr();
  gui_->tab(NavOption::MCORR)
      ->set_state({{"method", "bonferroni"}, {"alpha", "0.01"}, {"selected", nlohmann::json::array()}});

  // Back to the Data Summary: the run is not repeated, and the wheel is the shown tab's alone.
  gui_->switch_to_descriptives();
  EXPECT_TRUE(gui_->tab(NavOption::DESC)->shown());
  EXPECT_FALSE(gui_->tab(NavOption::MCORR)->shown());
  const std::string log = log_.str();
  std::size_t starts = 0;
  for (std::size_t p = log.find("starting descriptives"); p != std::string::npos;
       p = log.find("starting descriptives", p + 1))
    ++starts;
  EXPECT_EQ(starts, 1u);
  const std::string summary_wheel = tcl().cmd("bind", "all", "<Button-4>").str();
  EXPECT_FALSE(summary_wheel.empty());
  // The Plot Combiner installs its own and leaves none behind from the tab shown before it.
  gui_->switch_to_pcomb();
  const std::string combiner_wheel = tcl().cmd("bind", "all", "<Button-4>").str();
  EXPECT_FALSE(combiner_wheel.empty());
  EXPECT_EQ(combiner_wheel.find(summary_wheel), std::string::npos);
  // The Quick and Custom Statistics tabs install their own.
  gui_->switch_to_qstats();
  EXPECT_FALSE(tcl().cmd("bind", "all", "<Button-4>").str().empty());
  gui_->switch_to_pcomb();
  gui_->switch_to_cstats();
  EXPECT_FALSE(tcl().cmd("bind", "all", "<Button-4>").str().empty());
  gui_->switch_to_descriptives();

  set_language("de");
  GUISettings::modify([](SettingsValues& v) { v.LANGUAGE = "de"; });
  gui_->refresh_language();
  EXPECT_EQ(text(gui_->nav_button(NavOption::QSTAT)), "Schnellstatistik");
  EXPECT_EQ(text(gui_->top_bar().open_file_button), "Öffnen");
  EXPECT_EQ(text(gui_->top_bar().save_button), "Projekt speichern");
  // The path label keeps the open file's path.
  EXPECT_EQ(text(gui_->top_bar().file_path_entry), gui_->file_path().value());
  // Every tab was destroyed; the shown one is built again at once.
  ASSERT_NE(gui_->tab(NavOption::DESC), nullptr);
  EXPECT_TRUE(gui_->tab(NavOption::DESC)->shown());
  EXPECT_EQ(gui_->tab(NavOption::QSTAT), nullptr);
  EXPECT_EQ(gui_->tab(NavOption::MCORR), nullptr);
  EXPECT_EQ(summary_names(), (std::vector<std::string>{"age", "group", "score"}));
  // The Multiple Comparisons selection survives the rebuild.
  gui_->switch_to_mcorr();
  EXPECT_EQ(gui_->tab(NavOption::MCORR)->get_state().value("method", ""), "bonferroni");
}

TEST_F(gui_main_window, QuickStatisticsHandBackMarksModified) {
  make_gui();
  open(fixture_csv());
  ASSERT_TRUE(wait_descriptives());
  EXPECT_FALSE(gui_->generated_qstat());
  gui_->on_stats_updated({});
  EXPECT_TRUE(gui_->generated_qstat());
  EXPECT_TRUE(gui_->is_dirty());
}

TEST_F(gui_main_window, ScriptCharactersInNamesAreShownAsTextAndRunNothing) {
  make_gui();
  // A file and columns whose names would run commands if pasted into a Tcl script.
  const std::string path = write("[exit] $x {.csv", "[exit],$x,{,\\\n1,2,3,4\n5,6,7,8\n9,10,11,12\n");
  open(path);
  ASSERT_TRUE(wait_descriptives());
  EXPECT_TRUE(tcl().window_exists(top_)) << "the interpreter must still be running";
  EXPECT_EQ(text(gui_->top_bar().file_path_entry), path);
  EXPECT_EQ(gui_->variables().size(), 4u);
  EXPECT_EQ(summary_names().size(), 4u);
  EXPECT_EQ(GUISettings::recent_files().at(0), path);

  // The recent-files row on a new welcome screen shows the name as it is.
  gui_.reset();
  make_gui();
  ASSERT_NE(gui_->welcome(), nullptr);
  ASSERT_EQ(gui_->welcome()->rows().size(), 1u);
  EXPECT_EQ(text(gui_->welcome()->rows()[0].name_label), "[exit] $x {.csv");
}

TEST_F(gui_main_window, FailedReadsKeepTheDataAndSayWhy) {
  make_gui();
  const std::string bad = write("data.CSV", "a,b\n1,2\n");
  open(bad);
  ASSERT_TRUE(pump_until([&] { return !gui_->file_reading(); }));
  ASSERT_EQ(gui_->messages().size(), 1u);
  EXPECT_EQ(gui_->messages()[0].title, "Load Data");
  EXPECT_EQ(gui_->messages()[0].text.rfind(
                "A problem appeared while loading the data:\nFile Type: This file type is not allowed.", 0),
            0u)
      << gui_->messages()[0].text;
  EXPECT_FALSE(gui_->progressbar().shown());
  EXPECT_FALSE(gui_->navigation_is_on());
  // Nothing was opened: the title, the welcome screen and the recent files are as before.
  EXPECT_EQ(title(), "Torvenix V9.9");
  EXPECT_NE(gui_->welcome(), nullptr);
  EXPECT_EQ(gui_->top_bar().frame.winfo_manager(), "");
  EXPECT_TRUE(GUISettings::recent_files().empty());
  EXPECT_FALSE(gui_->file_path());

  // A good file, then one with no usable column and one that cannot be read: the loaded data,
  // the title, the path label and the recent files stay.
  const std::string good = fixture_csv();
  open(good);
  ASSERT_TRUE(wait_descriptives());
  const auto before = gui_->variables();
  const std::string title_before = title();
  for (const std::string& failing : {write("other.CSV", "a,b\n1,2\n"), write("empty.csv", "a,b\n,\n,\n")}) {
    SCOPED_TRACE(failing);
    dialogs_->answer_choice(1);  // Don't Save
    open(failing);
    ASSERT_TRUE(pump_until([&] { return !gui_->file_reading(); }));
    EXPECT_EQ(gui_->variables(), before);
    EXPECT_EQ(title(), title_before);
    EXPECT_EQ(text(gui_->top_bar().file_path_entry), good);
    EXPECT_EQ(gui_->file_path(), good);
    EXPECT_EQ(GUISettings::recent_files(), (std::vector<std::string>{good}));
    EXPECT_TRUE(gui_->is_dirty());
  }
  EXPECT_EQ(gui_->messages().at(gui_->messages().size() - 2).title, "Load Data");
  // Columns that hold no value are said by name.
  EXPECT_EQ(gui_->messages().back().text,
            "No data could be loaded from file!\nEvery column of the file is empty, as in a file that holds only its "
            "header: 'a', 'b'.");
  EXPECT_EQ(gui_->progressbar().caption(), "No data!");
  // A file that is only its header says why, in the interface language.
  for (const auto& [language, said] :
       {std::pair<const char*, const char*>{"en", "as in a file that holds only its header: 'alpha', 'beta'."},
        {"de", "wie in einer Datei, die nur ihre Kopfzeile enthält: 'alpha', 'beta'."}}) {
    set_language(language);
    dialogs_->answer_choice(1);  // Don't Save
    open(write("header_only.csv", "alpha,beta\n"));
    ASSERT_TRUE(pump_until([&] { return !gui_->file_reading(); }));
    EXPECT_NE(gui_->messages().back().text.find(said), std::string::npos) << gui_->messages().back().text;
    EXPECT_EQ(gui_->variables(), before);
  }
  set_language("en");

  // A cancelled dialog changes nothing.
  const std::string shown = text(gui_->top_bar().file_path_entry);
  dialogs_->answer_open(std::nullopt);
  gui_->select_file();
  EXPECT_EQ(text(gui_->top_bar().file_path_entry), shown);
  EXPECT_NE(log_.str().find("select_file: no file selected or file does not exist"), std::string::npos);
}

TEST_F(gui_main_window, FailureOpensTheProgramsMessageWindow) {
  make_gui(false, /*real_messages=*/true);
  open(write("notes.txt", "hello"));
  ASSERT_TRUE(pump_until([&] { return !gui_->file_reading(); }));
  auto titled = [&](const std::string& want) {
    for (const auto& w : tk::Widget::from_path(top_).winfo_children())
      if (w.winfo_class() == "Toplevel" && tcl().cmd("wm", "title", w.path()).str() == want) return true;
    return false;
  };
  EXPECT_TRUE(pump_until([&] { return titled("[ERROR] Load Data"); }));
}

TEST_F(gui_main_window, AnEarlierReadThatFinishesLateDeliversNothing) {
  make_gui();
  const std::string first = write("first.csv", "only_first\n1\n2\n3\n");
  const std::string second = fixture_csv();
  open(first);
  open(second);  // before the first read's outcome reached the Tk thread
  ASSERT_TRUE(wait_descriptives());
  settle();
  std::vector<std::string> names;
  for (const auto& v : gui_->variables()) names.push_back(v->name);
  EXPECT_EQ(names, (std::vector<std::string>{"age", "group", "score"}));
  EXPECT_EQ(summary_names(), names);
}

TEST_F(gui_main_window, WelcomeScreenRecentRows) {
  const std::string exists = fixture_csv();
  const std::string missing = (dir_ / "gone" / "missing.csv").string();
  GUISettings::modify([&](SettingsValues& v) { v.RECENT_FILES = {missing, exists}; });
  make_gui();
  auto* w = gui_->welcome();
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->rows().size(), 2u);
  EXPECT_FALSE(w->rows()[0].existed);
  EXPECT_TRUE(w->rows()[1].existed);
  EXPECT_EQ(text(w->rows()[0].name_label), "missing.csv");
  EXPECT_EQ(w->rows()[0].name_label.cget_str("-foreground"), w->rows()[0].folder_label.cget_str("-foreground"));
  settle();
  EXPECT_GE(w->redraw_count(), 1);

  // A press on the missing file's row opens nothing.
  tcl().cmd("event", "generate", w->rows()[0].name_label.path(), "<Button-1>");
  settle();
  EXPECT_NE(gui_->welcome(), nullptr);
  EXPECT_EQ(GUISettings::recent_files(), (std::vector<std::string>{missing, exists}));

  // A burst of resizes leads to one redraw 80 ms later.
  const int before = w->redraw_count();
  for (int i = 0; i < 5; ++i) tcl().cmd("event", "generate", top_, "<Configure>", "-width", 900 + i, "-height", 700);
  EXPECT_TRUE(w->redraw_pending());
  settle();
  EXPECT_EQ(w->redraw_count(), before + 1);

  // The existing file opens like a choice in the dialog.
  tcl().cmd("event", "generate", w->rows()[1].name_label.path(), "<Button-1>");
  ASSERT_TRUE(wait_descriptives());
  EXPECT_EQ(gui_->welcome(), nullptr);
  EXPECT_EQ(title(), "Torvenix V9.9 - Unsaved Project*");
  EXPECT_EQ(text(gui_->top_bar().file_path_entry), exists);
  EXPECT_EQ(GUISettings::recent_files().at(0), exists);
}

// A space-separated table reads as one column, as before, and the window says which separator its
// lines share.
TEST_F(gui_main_window, AOneColumnReadOfASpaceSeparatedTableIsSaid) {
  std::vector<ShownMessage> shown;
  KestrovaGUI::Options o;
  o.window = tk::Widget::from_path(top_);
  o.size_window = false;
  o.show_message = [&](const ShownMessage& m) { shown.push_back(m); };
  gui_ = std::make_unique<KestrovaGUI>("9.9", std::nullopt, o);
  open(write("spector.csv", "OBS GPA TUCE PSI GRADE\n1 2.66 20 0 0\n2 2.89 22 0 0\n3 3.28 24 0 0\n"));
  ASSERT_TRUE(wait_descriptives());
  EXPECT_EQ(summary_names().size(), 1u);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, tr("dialog_load_data"));
  EXPECT_EQ(shown[0].text, one_column_notice(' '));
  // A file read with its columns says nothing.
  shown.clear();
  dialogs_->answer_choice(1);  // the first file's work is not kept
  open(fixture_csv());
  ASSERT_TRUE(wait_descriptives());
  EXPECT_TRUE(shown.empty());
}

// Paths the system cannot check: behind a loop of symbolic links, or with a name longer than the
// system allows (a folder without permission is no refusal to a test run as root). The window is
// built whatever the recent files and the command line name.
TEST_F(gui_main_window, PathsThatCannotBeCheckedLeaveAWorkingWelcomeScreen) {
  fs::create_directory_symlink(dir_ / "loop", dir_ / "loop");
  const std::string looped = (dir_ / "loop" / "data.csv").string();
  const std::string too_long = (dir_ / (std::string(300, 'n') + ".csv")).string();
  const std::string project = (dir_ / "loop" / "work.torvx").string();
  const std::string exists = fixture_csv();
  GUISettings::modify([&](SettingsValues& v) { v.RECENT_FILES = {looped, too_long, exists}; });

  std::vector<ShownMessage> shown;
  KestrovaGUI::Options o;
  o.window = tk::Widget::from_path(top_);
  o.size_window = false;
  o.show_message = [&](const ShownMessage& m) { shown.push_back(m); };
  gui_ = std::make_unique<KestrovaGUI>("9.9", project, o);
  tcl().update();

  // The screen stands, with both unchecked rows faded and kept in the list, and the log says why.
  auto* w = gui_->welcome();
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->rows().size(), 3u);
  const ColorMap colors = get_full_color_map(GUISettings::get_theme_colors());
  for (std::size_t i : {0u, 1u}) {
    EXPECT_FALSE(w->rows()[i].existed) << i;
    EXPECT_EQ(w->rows()[i].name_label.cget_str("-foreground"), colors.at("primary_faded")) << i;
  }
  EXPECT_TRUE(w->rows()[2].existed);
  EXPECT_NE(w->rows()[2].name_label.cget_str("-foreground"), colors.at("primary_faded"));
  const std::string log = log_.str();
  EXPECT_NE(log.find("recent file '" + looped + "' cannot be checked: Too many levels of symbolic links"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("recent file '" + too_long + "' cannot be checked: File name too long"), std::string::npos);
  EXPECT_NE(log.find("Project '" + project + "' from the command line cannot be checked"), std::string::npos);
  EXPECT_EQ(title(), "Torvenix V9.9");

  // A press on an unchecked row opens nothing; Help answers (no server runs in this test).
  tcl().cmd("event", "generate", w->rows()[0].name_label.path(), "<Button-1>");
  settle();
  EXPECT_NE(gui_->welcome(), nullptr);
  w->help_button().invoke();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, tr("btn_help"));
  EXPECT_EQ(GUISettings::recent_files(), (std::vector<std::string>{looped, too_long, exists}));

  // The close box closes the window.
  tcl().cmd(tcl().cmd("wm", "protocol", top_, "WM_DELETE_WINDOW").str());
  EXPECT_FALSE(tcl().window_exists(top_));
}

// --- Unsaved work, errors in callbacks, a new file's fresh view --------------------------------

TEST_F(gui_main_window, UnsavedWorkIsAskedAboutBeforeItIsReplacedOrClosed) {
  make_gui();
  const std::string first = fixture_csv();
  const std::string second = write("second.csv", "height,colour\n1.5,red\n2.5,blue\n3.5,red\n4.5,green\n");
  auto names = [&] {
    std::vector<std::string> out;
    for (const auto& v : gui_->variables()) out.push_back(v->name);
    return out;
  };
  const std::vector<std::string> first_names{"age", "group", "score"};
  auto questions = [&] {
    std::vector<tk::FakeDialogs::Call> out;
    for (const auto& c : dialogs_->calls())
      if (c.kind == "ask_choice") out.push_back(c);
    return out;
  };

  // A project that is not modified is replaced without a question.
  open(first);
  ASSERT_TRUE(wait_descriptives());
  EXPECT_TRUE(questions().empty());
  ASSERT_TRUE(gui_->is_dirty());

  // Cancel, or closing the question, keeps everything; so does Save when its dialog is cancelled.
  struct Keep {
    int answer;
    bool save_dialog;
  };
  for (const Keep k : {Keep{2, false}, Keep{-1, false}, Keep{0, true}}) {
    SCOPED_TRACE(k.answer);
    dialogs_->answer_open(second);
    dialogs_->answer_choice(k.answer);
    if (k.save_dialog) dialogs_->answer_save(std::nullopt);
    gui_->select_file();
    settle();
    EXPECT_EQ(names(), first_names);
    EXPECT_EQ(gui_->file_path(), first);
    EXPECT_TRUE(gui_->is_dirty());
    EXPECT_TRUE(dialogs_->all_answered());
  }
  const auto asked = questions();
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0].title, "Unsaved Changes");
  EXPECT_EQ(asked[0].buttons, (std::vector<std::string>{"Save", "Don't Save", "Cancel"}));
  EXPECT_EQ(asked[0].parent, top_);

  // Save writes the project through Save Project, then the other file opens.
  const std::string project = (dir_ / "kept.torvx").string();
  dialogs_->answer_open(second);
  dialogs_->answer_choice(0);
  dialogs_->answer_save(project);
  gui_->select_file();
  EXPECT_TRUE(fs::exists(project));
  ASSERT_TRUE(pump_until([&] { return names() == std::vector<std::string>{"height", "colour"}; }));
  ASSERT_TRUE(wait_descriptives());
  EXPECT_EQ(calls_of_kind("save_file"), 2u);

  // Don't Save opens the project without saving the second file's work.
  ASSERT_TRUE(gui_->is_dirty());
  dialogs_->answer_open(project);
  dialogs_->answer_choice(1);
  gui_->select_file();
  ASSERT_TRUE(pump_until([&] { return names() == first_names && !gui_->progressbar().shown(); }));
  EXPECT_EQ(calls_of_kind("save_file"), 2u);
  EXPECT_EQ(questions().size(), 5u);

  // Closing the window: Cancel keeps it, Don't Save closes it.
  gui_->mark_dirty();
  const std::string close_cmd = tcl().cmd("wm", "protocol", top_, "WM_DELETE_WINDOW").str();
  ASSERT_FALSE(close_cmd.empty());
  dialogs_->answer_choice(2);
  tcl().cmd(close_cmd);
  EXPECT_TRUE(tcl().window_exists(top_));
  dialogs_->answer_choice(1);
  tcl().cmd(close_cmd);
  EXPECT_FALSE(tcl().window_exists(top_));
  EXPECT_EQ(questions().size(), 7u);
  EXPECT_TRUE(dialogs_->all_answered());
}

TEST_F(gui_main_window, TheQuestionSpeaksTheInterfaceLanguageAndNoneComesWhenNothingChanged) {
  make_gui();
  set_language("de");
  GUISettings::modify([](SettingsValues& v) { v.LANGUAGE = "de"; });
  const std::string close_cmd = tcl().cmd("wm", "protocol", top_, "WM_DELETE_WINDOW").str();
  gui_->mark_dirty();
  dialogs_->answer_choice(2);
  tcl().cmd(close_cmd);
  ASSERT_EQ(dialogs_->calls().size(), 1u);
  EXPECT_EQ(dialogs_->calls()[0].title, "Ungespeicherte Änderungen");
  EXPECT_EQ(dialogs_->calls()[0].buttons, (std::vector<std::string>{"Speichern", "Nicht speichern", "Abbrechen"}));
  EXPECT_TRUE(tcl().window_exists(top_));
  gui_.reset();

  // A window without changes closes at once.
  tcl().cmd("destroy", top_);
  top_ = tcl().cmd("toplevel", ".mw").str();
  make_gui();
  tcl().cmd(tcl().cmd("wm", "protocol", top_, "WM_DELETE_WINDOW").str());
  EXPECT_FALSE(tcl().window_exists(top_));
  EXPECT_EQ(dialogs_->calls().size(), 1u);
}

TEST_F(gui_main_window, TkDialogsFollowTheInterfaceLanguage) {
  auto tk_text = [](const std::string& english) {
    // Tk's dialogs look their texts up in the ::tk namespace.
    return tcl().cmd("namespace", "eval", "::tk", tk::Obj::list({"::msgcat::mc", english})).str();
  };
  GUISettings::modify([](SettingsValues& v) { v.LANGUAGE = "de"; });
  make_gui();
  EXPECT_EQ(tk::dialog_language(), "de");
  EXPECT_EQ(tk_text("&Cancel"), "&Abbruch");
  GUISettings::modify([](SettingsValues& v) { v.LANGUAGE = "en"; });
  gui_->refresh_language();
  EXPECT_EQ(tk::dialog_language(), "en");
  EXPECT_EQ(tk_text("&Cancel"), "&Cancel");
  GUISettings::modify([](SettingsValues& v) { v.LANGUAGE = "de"; });
  gui_->refresh_language();
  EXPECT_EQ(tk_text("&Cancel"), "&Abbruch");
}

TEST_F(gui_main_window, AnExceptionInACallbackIsShownInTheMessageWindow) {
  make_gui(false, /*real_messages=*/true);
  tk::ttk::Button b(tk::Widget::from_path(top_), {{"-text", "x"}});
  b.on_command([] { throw std::runtime_error("the disk is full"); });
  b.invoke();
  ASSERT_FALSE(gui_->messages().empty());
  const ShownMessage& m = gui_->messages().back();
  EXPECT_EQ(m.type, "ERROR");
  EXPECT_EQ(m.title, "Unexpected Error");
  EXPECT_NE(m.text.find("the disk is full"), std::string::npos) << m.text;
  EXPECT_NE(log_.str().find("the disk is full"), std::string::npos);
  auto titled = [&](const std::string& want) {
    for (const auto& w : tk::Widget::from_path(top_).winfo_children())
      if (w.winfo_class() == "Toplevel" && tcl().cmd("wm", "title", w.path()).str() == want) return true;
    return false;
  };
  EXPECT_TRUE(pump_until([&] { return titled("[ERROR] Unexpected Error"); }));
  // Once the window is gone, an error is only logged.
  gui_.reset();
  b.invoke();
  EXPECT_NE(log_.str().find("the disk is full"), log_.str().rfind("the disk is full"));
}

TEST_F(gui_main_window, ANewFileClearsTheSearchAndTheFilters) {
  make_gui();
  open(fixture_csv());
  ASSERT_TRUE(wait_descriptives());
  auto* summary = dynamic_cast<DataSummaryTab*>(gui_->tab(NavOption::DESC));
  ASSERT_NE(summary, nullptr);
  summary->search_box().insert("end", "age");
  summary->show_descriptive_search();
  ASSERT_EQ(summary_names(), (std::vector<std::string>{"age"}));
  // A type filter as well: Categorical.
  summary->type_buttons()[2].invoke();
  ASSERT_TRUE(summary_names().empty());

  dialogs_->answer_choice(1);
  open(write("second.csv", "height,colour\n1.5,red\n2.5,blue\n3.5,red\n4.5,green\n"));
  ASSERT_TRUE(wait_descriptives());
  EXPECT_EQ(summary->search_box().get(), "");
  EXPECT_EQ(summary_names(), (std::vector<std::string>{"height", "colour"}));
  EXPECT_EQ(summary->type_buttons()[0].cget_str("-style"), "nav_selected.TButton");
  EXPECT_EQ(summary->type_buttons()[2].cget_str("-style"), "nav_not_selected.TButton");
}

TEST_F(gui_main_window, ASettingsFileSetAsideIsSaidOnceWithItsName) {
  const fs::path settings = write("gui_config.json", R"({"FONT": )");
  (void)GUISettings::take_set_aside_file();
  ASSERT_FALSE(GUISettings::load(settings));
  make_gui();
  const std::string aside = (dir_ / "gui_config.json.unreadable").string();
  ASSERT_EQ(gui_->messages().size(), 1u);
  EXPECT_EQ(gui_->messages()[0].type, "WARNING");
  EXPECT_NE(gui_->messages()[0].text.find(aside), std::string::npos) << gui_->messages()[0].text;
  // The next window (a new start with the defaults in place) says nothing of it.
  gui_.reset();
  make_gui();
  EXPECT_TRUE(gui_->messages().empty());
}

// In a 1280 x 800 window, in English and German at the largest text sizes: every page's name in
// the navigation bar is shown whole and within the window (they once stood in one row, cut to a
// few pixels at German 20 and 24), the progress bar beside or below them shows whole, and the
// main window on the Data Summary, Quick Statistics and Custom Statistics pages and the variable
// chooser each ask for no more than 1280 x 800 (a long path or a result's title once made the
// main window ask for up to 1815 px); the settings dialog takes no more than 1280 x 800. The
// chooser shows its own title whole.
// Every label and button shown in `root` has its requested size and lies inside the window's
// width: none is cut, none runs past the window's right edge.
void expect_labels_whole(const tk::Widget& root, const tk::Widget& window, const std::string& page) {
  const int right = window.winfo_rootx() + window.winfo_width();
  std::vector<tk::Widget> todo{root};
  while (!todo.empty()) {
    const tk::Widget w = todo.back();
    todo.pop_back();
    if (!w.winfo_ismapped()) continue;
    for (const tk::Widget& child : w.winfo_children()) todo.push_back(child);
    const std::string kind = w.winfo_class();
    if (kind != "TLabel" && kind != "TButton" && kind != "Label" && kind != "TCheckbutton" && kind != "TRadiobutton")
      continue;
    const std::string what = page + ": " + w.cget_str("-text");
    EXPECT_GE(w.winfo_width(), w.winfo_reqwidth()) << what << " is cut";
    EXPECT_GE(w.winfo_height(), w.winfo_reqheight()) << what << " is cut";
    EXPECT_LE(w.winfo_rootx() + w.winfo_width(), right) << what << " runs past the window";
  }
}

TEST_F(gui_main_window, EveryPageNameShowsWholeAndEveryWindowFits1280x800AtTheLargestTextSizes) {
  const auto expect_within = [](const tk::Widget& window, const std::string& what) {
    EXPECT_LE(window.winfo_reqwidth(), 1280) << what;
    EXPECT_LE(window.winfo_reqheight(), 800) << what;
  };
  for (const char* language : {"en", "de"})
    for (const int small : {16, 20, kSmallTextMax}) {
      const std::string where = std::string(language) + " text size " + std::to_string(small);
      SCOPED_TRACE(where);
      gui_.reset();
      set_language(language);
      testing::use_language_and_text_size(language, small);
      tcl().cmd("wm", "geometry", top_, "1280x800+0+0");
      make_gui();
      open(fixture_csv());
      ASSERT_TRUE(wait_descriptives());
      const tk::Widget window = tk::Widget::from_path(top_);
      const int right = window.winfo_rootx() + window.winfo_width();
      // The bar has followed the window's width once its size has settled.
      ASSERT_TRUE(pump_until([&] { return gui_->navigation_frame().winfo_width() == window.winfo_width(); }));
      tcl().update();
      for (NavOption nav : kNavOptions) {
        const tk::ttk::Button& b = gui_->nav_button(nav);
        SCOPED_TRACE(text(b));
        ASSERT_TRUE(b.winfo_ismapped());
        EXPECT_GE(b.winfo_width(), b.winfo_reqwidth()) << "the name is cut";
        EXPECT_LE(b.winfo_rootx() + b.winfo_width(), right) << "the name runs past the window";
        EXPECT_LE(b.winfo_rooty() + b.winfo_height(), window.winfo_rooty() + window.winfo_height());
      }
      // The bar as a long run shows it.
      const ProgressBar& bar = gui_->progressbar();
      gui_->enable_progress_bar(tr("progress_opening_project"));
      tcl().update();
      ASSERT_TRUE(bar.widget().winfo_ismapped());
      EXPECT_GE(bar.widget().winfo_width(), bar.widget().winfo_reqwidth()) << "the progress bar is squeezed";
      EXPECT_LE(bar.widget().winfo_rootx() + bar.widget().winfo_width(), right);
      gui_->disable_progress_bar();
      tcl().update();
      EXPECT_FALSE(bar.shown());

      for (NavOption nav : kNavOptions) {
        gui_->switch_to(nav);
        tcl().update();
        const std::string page = std::string(nav_value(nav));
        expect_within(window, "the main window on " + page);
        expect_labels_whole(gui_->tab(nav)->frame(), window, page);
        if (small == kSmallTextMax) testing::screenshot("page_" + page + "_" + language + "_" + std::to_string(small));
      }
      // Where the window is too low, the pages scroll: their views keep the window's size.
      auto* mcorr = dynamic_cast<MultiplicityContentFrameWidget*>(gui_->tab(NavOption::MCORR));
      ASSERT_NE(mcorr, nullptr);
      EXPECT_LE(mcorr->page().view().winfo_height(), window.winfo_height());
      const ScrolledPage* pcomb = plot_combiner_page(gui_->tab(NavOption::PCOMB));
      ASSERT_NE(pcomb, nullptr);
      EXPECT_LE(pcomb->view().winfo_height(), window.winfo_height());
      gui_->switch_to(NavOption::QSTAT);
      auto* qstat = dynamic_cast<QstatsContentFrameWidget*>(gui_->tab(NavOption::QSTAT));
      ASSERT_NE(qstat, nullptr);
      qstat->open_chooser();
      ASSERT_TRUE(qstat->chooser().has_value());
      tcl().update();
      expect_within(*qstat->chooser(), "the variable chooser");
      EXPECT_LE(qstat->chooser()->winfo_width(), window.winfo_width());
      // Its title: the header's first label.
      const tk::Widget header = qstat->chooser()->winfo_children().at(0);
      const tk::Widget title = header.winfo_children().at(0);
      ASSERT_EQ(title.cget_str("-text"), tr("btn_choose_variables"));
      EXPECT_GE(title.winfo_width(), title.winfo_reqwidth()) << "the chooser's title is cut";
      if (small == kSmallTextMax) testing::screenshot(std::string("chooser_") + language + "_" + std::to_string(small));
      qstat->close_chooser();
      tcl().update();

      // The settings dialog asks for its sections' whole room and scrolls them in the size it
      // takes: that size is what must fit.
      gui_->open_settings();
      ASSERT_NE(gui_->settings_window(), nullptr);
      ASSERT_TRUE(gui_->settings_window()->window.has_value());
      tcl().update();
      const tk::Widget dialog = *gui_->settings_window()->window;
      EXPECT_LE(dialog.winfo_width(), 1280) << "the settings dialog";
      EXPECT_LE(dialog.winfo_height(), 800) << "the settings dialog";
      gui_->settings_window()->close();
      tcl().update();

      if (small == kSmallTextMax)
        testing::screenshot(std::string("navigation_") + language + "_" + std::to_string(small));
    }
  gui_.reset();
  GUISettings::reset_for_tests();
  set_language("en");
}

}  // namespace
}  // namespace tvx::gui
