// The Custom Statistics tab and the Variable Test window under a real Tk (run under Xvfb), as a
// user meets them: a data file opened through the scripted dialog, variables moved into the
// selection, the graded tests with their tooltip, batches from several frames, browsing by wheel
// and slider, search, significance, export, Clean All, a project saved and opened again, and a
// batch that goes on after its window closed.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "core/app_dir.h"
#include "core/global_settings.h"
#include "core/i18n.h"
#include "core/language.h"
#include "core/process_state.h"
#include "core/settings_check.h"
#include "gui/custom_statistics_tab.h"
#include "gui/find_predictor_window.h"
#include "gui/main_window.h"
#include "gui/plot_editor.h"
#include "gui/result_view.h"
#include "gui/variable_test_window.h"
#include "gui_fixture.h"
#include "tk/fake_dialogs.h"
#include "tk/interp.h"
#include "tk/style.h"
#include "workspace/background_job.h"
#include "workspace/result_view_model.h"

namespace tvx::gui {
namespace {

namespace fs = std::filesystem;
using testing::Gate;
using testing::pump_until;
using testing::screenshot;
using testing::settle;

const std::string kStudy = std::string(TVX_TEST_DATA_DIR) + "/quickstats/study.csv";

class gui_custom_statistics : public testing::AppTest {
 protected:
  gui_custom_statistics() : AppTest("guics", ".cs", "1600x900+0+0") {}
  void drop_windows() override {
    gui_.reset();
    if (is_custom_stat_window_open()) close_custom_stat_window();
  }

  void make_gui(const std::optional<std::string>& project = std::nullopt) {
    KestrovaGUI::Options o;
    o.window = tk::Widget::from_path(top_);
    o.size_window = false;
    o.show_message = [this](const ShownMessage& m) { shown_.push_back(m); };
    gui_ = std::make_unique<KestrovaGUI>("9.9", project, o);
    tcl().update();
  }

  CstatsContentFrameWidget& open_study(const std::string& path = kStudy) {
    make_gui();
    dialogs_->answer_open(path);
    gui_->select_file();
    EXPECT_TRUE(pump_until([&] { return gui_->generated_descriptive() && !gui_->progressbar().shown(); }));
    return show_tab();
  }

  CstatsContentFrameWidget& show_tab() {
    gui_->switch_to_cstats();
    tcl().update();
    auto* tab = dynamic_cast<CstatsContentFrameWidget*>(gui_->tab(NavOption::CSTAT));
    EXPECT_NE(tab, nullptr);
    return *tab;
  }

  static SelectStatVarFrame& open_window(CstatsContentFrameWidget& tab) {
    tab.variable_test_button().invoke();
    tcl().update();
    EXPECT_NE(tab.variable_test(), nullptr);
    return *tab.variable_test();
  }

  static void select(SelectStatVarFrame& w, const std::vector<std::string>& names) {
    for (const auto& n : names) {
      const auto all = w.all_list().get_all();
      const auto it = std::find(all.begin(), all.end(), n);
      ASSERT_NE(it, all.end()) << n;
      // As a double click does: the clicked name moves over.
      w.all_list().selection_clear();
      w.all_list().selection_set(static_cast<int>(it - all.begin()));
      w.move_to_selected(w.all_list().curselection().front());
      tcl().update();
    }
  }

  static int button_of(const SelectStatVarFrame& w, std::string_view test) {
    for (std::size_t i = 0; i < w.offered().size(); ++i)
      if (w.offered()[i].test == test) return static_cast<int>(i);
    return -1;
  }

  static void press_test(SelectStatVarFrame& w, std::string_view test) {
    const int i = button_of(w, test);
    ASSERT_GE(i, 0) << test;
    w.test_buttons()[static_cast<std::size_t>(i)].invoke();
    tcl().update();
  }

  static bool disabled(const tk::Widget& b) { return b.cmd("instate", "disabled").to_bool(); }

  static bool wait_batch(CstatsContentFrameWidget& tab) {
    return pump_until([&] { return !tab.batch_running(); });
  }

  std::unique_ptr<KestrovaGUI> gui_;
  std::vector<ShownMessage> shown_;
};

TEST_F(gui_custom_statistics, SelectGradeRunBrowseExportAndClean) {
  auto& tab = open_study();
  EXPECT_EQ(tab.nav_text(), "No statistic (Search: All) (Significant Only: No)");
  EXPECT_FALSE(tab.view_shown());

  auto& w = open_window(tab);
  EXPECT_TRUE(is_custom_stat_window_open());
  ASSERT_TRUE(tab.variable_test_window());
  EXPECT_EQ(tab.variable_test_window()->geometry().substr(tab.variable_test_window()->geometry().find('+')),
            "+100+100");
  EXPECT_EQ(tcl().cmd("wm", "title", tab.variable_test_window()->path()).str(), "Variable Test");
  // A second press while the window is open opens nothing more.
  SelectStatVarFrame* first = &w;
  tab.variable_test_button().invoke();
  tcl().update();
  EXPECT_EQ(tab.variable_test(), first);

  EXPECT_EQ(w.all_list().get_all(), (std::vector<std::string>{"age", "group", "score", "sex"}));
  EXPECT_TRUE(w.offered().empty());
  // Type-ahead: "s" steps through score and sex and wraps.
  for (const char* want : {"score", "sex", "score"}) {
    w.key_navigation(0, "s");
    const auto sel = w.all_list().curselection();
    ASSERT_EQ(sel.size(), 1u);
    EXPECT_EQ(w.all_list().get(sel[0]), want);
  }

  select(w, {"score", "age"});
  EXPECT_EQ(w.selected_list().get_all(), (std::vector<std::string>{"age", "score"}));
  EXPECT_EQ(w.all_list().get_all(), (std::vector<std::string>{"group", "sex"}));
  ASSERT_EQ(w.offered().size(), 10u);
  ASSERT_EQ(w.test_buttons().size(), 10u);
  for (std::size_t i = 0; i < w.offered().size(); ++i) {
    EXPECT_EQ(w.test_buttons()[i].cget_str("-text"), w.offered()[i].text());
    // The grade's look, in a style of its own that wraps the name to the column.
    const std::string style = w.test_buttons()[i].cget_str("-style");
    EXPECT_EQ(style, "wrapped." + w.offered()[i].style);
    for (const char* option : {"-background", "-foreground", "-font"})
      EXPECT_EQ(tk::Style().lookup(style, option).str(), tk::Style().lookup(w.offered()[i].style, option).str());
  }

  // The tooltip follows the pointer into a button and goes when it leaves.
  const auto& b0 = w.test_buttons()[0];
  tcl().event_generate(b0.path(), "<Enter>", {{"-x", 5}, {"-y", 5}});
  tcl().update();
  ASSERT_TRUE(w.tooltip());
  screenshot("variable_test_tooltip");
  EXPECT_EQ(w.tooltip_text(), w.offered()[0].reason);
  EXPECT_TRUE(w.tooltip()->overrideredirect());
  tcl().event_generate(b0.path(), "<Leave>");
  tcl().update();
  EXPECT_FALSE(w.tooltip());

  // Pearson, One to One: the table's order (score before age), whatever the lists show.
  press_test(w, StatAnalysis::TEST_PEARSONCORRELATION);
  ASSERT_NE(w.panel(), nullptr);
  ASSERT_EQ(w.run_widgets().size(), 4u);
  EXPECT_EQ(w.run_widgets()[0].roles[0]->get(), "score");
  EXPECT_EQ(w.run_widgets()[0].roles[1]->get(), "age");
  screenshot("variable_test_panel");
  w.run_widgets()[0].run->invoke();
  // One batch at a time: the run buttons wait for it.
  EXPECT_TRUE(tab.batch_running());
  for (const auto& r : w.run_widgets()) EXPECT_TRUE(disabled(*r.run));
  ASSERT_TRUE(wait_batch(tab));
  for (const auto& r : w.run_widgets()) EXPECT_FALSE(disabled(*r.run));
  // The shared bar goes once the batch is over.
  EXPECT_TRUE(pump_until([&] { return !gui_->progressbar().shown(); }));
  ASSERT_EQ(tab.browser().all_stats().size(), 1u);
  EXPECT_EQ(tab.browser().all_stats()[0]->variable_names(), (std::vector<std::string>{"score", "age"}));
  EXPECT_EQ(tab.nav_text(), "Statistic 1 out of 1 (Search: All) (Significant Only: No)");
  EXPECT_TRUE(tab.view_shown());
  // The figure is 1600 × 5 / 9 − 30 wide, its height from the unrounded width.
  const auto fig = tab.browser().all_stats()[0]->figure_document();
  ASSERT_TRUE(fig);
  EXPECT_EQ((*fig)["layout"]["width"], 858);
  EXPECT_EQ((*fig)["layout"]["height"], 515);

  // Multiple to Multiple: both orders of the pair, the self-pairs skipped.
  w.run_widgets()[3].run->invoke();
  ASSERT_TRUE(wait_batch(tab));
  ASSERT_EQ(tab.browser().all_stats().size(), 3u);
  EXPECT_EQ(tab.nav_text(), "Statistic 3 out of 3 (Search: All) (Significant Only: No)");
  screenshot("variable_test_after_batches");

  // A name typed into a role that names no selected variable is refused and runs nothing.
  w.run_widgets()[0].roles[1]->set("[exit] $x {");
  w.run_widgets()[0].run->invoke();
  tcl().update();
  EXPECT_FALSE(tab.batch_running());
  ASSERT_FALSE(tab.messages().empty());
  EXPECT_EQ(tab.messages().back(), "Selection: '[exit] $x {' is not one of the selected variables for Variable 2");
  EXPECT_EQ(tab.browser().all_stats().size(), 3u);

  // A change of the selection removes the panel.
  select(w, {"sex"});
  EXPECT_EQ(w.panel(), nullptr);
  EXPECT_TRUE(w.prep_frame().winfo_children().empty());

  // Closing gives the wheel back to the tab and clears the flag.
  tab.close_custom_stat_window();
  tcl().update();
  EXPECT_FALSE(is_custom_stat_window_open());
  EXPECT_FALSE(tab.variable_test_window());

  // The wheel, both event kinds: up to the previous, down to the next; nothing past the ends.
  tcl().event_generate(tab.frame().path(), "<MouseWheel>", {{"-delta", 120}, {"-x", 1}, {"-y", 1}});
  tcl().update();
  EXPECT_EQ(tab.nav_text(), "Statistic 2 out of 3 (Search: All) (Significant Only: No)");
  tcl().event_generate(tab.frame().path(), "<Button-5>", {{"-x", 1}, {"-y", 1}});
  tcl().update();
  EXPECT_EQ(tab.nav_text(), "Statistic 3 out of 3 (Search: All) (Significant Only: No)");
  tcl().event_generate(tab.frame().path(), "<Button-5>", {{"-x", 1}, {"-y", 1}});
  tcl().update();
  EXPECT_EQ(tab.nav_text(), "Statistic 3 out of 3 (Search: All) (Significant Only: No)");
  screenshot("custom_statistics_tab");
  // The slider: dragged to the top and let go.
  tab.scroll_widgets({"moveto", "0.0"});
  tab.reset_scroll_distance();
  EXPECT_EQ(tab.nav_text(), "Statistic 1 out of 3 (Search: All) (Significant Only: No)");

  // Search: no match hides the view; cleared, the newest is back.
  tab.search_field().cmd("insert", "end", "zzz");
  tab.show_stats_search();
  EXPECT_EQ(tab.nav_text(), "No statistic (Search: zzz) (Significant Only: No)");
  EXPECT_FALSE(tab.view_shown());
  tab.search_field().cmd("delete", 0, "end");
  tab.show_stats_search();
  EXPECT_EQ(tab.nav_text(), "Statistic 3 out of 3 (Search: All) (Significant Only: No)");
  EXPECT_TRUE(gui_->is_dirty());

  // Export of every result through the dialog; the document read back.
  const fs::path out = dir_ / "custom.docx";
  dialogs_->answer_save(out.string());
  tab.export_button().invoke();
  ASSERT_TRUE(pump_until([&] { return !tab.messages().empty() && tab.messages().back().rfind("Export", 0) == 0; }));
  // The writer names the file after the chosen path and the date.
  EXPECT_EQ(tab.messages().back().rfind("Export to file: ", 0), 0u) << tab.messages().back();
  EXPECT_NE(tab.messages().back().find((dir_ / "custom").string()), std::string::npos) << tab.messages().back();
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir_))
    if (e.path().extension() == ".docx" && e.path().filename().string().rfind("custom_", 0) == 0)
      files.push_back(e.path());
  ASSERT_EQ(files.size(), 1u);
  if (python_docx()) {
    // Every result of the list, whatever was shown: three Pearson results of score and age.
    const auto paras = testing::docx_paragraphs(files[0]);
    const auto count = [&](const std::string& prefix) {
      return std::count_if(paras.begin(), paras.end(), [&](const std::string& t) { return t.rfind(prefix, 0) == 0; });
    };
    EXPECT_EQ(count("Detailed Results"), 3) << ::testing::PrintToString(paras);
    EXPECT_EQ(count("Results " + std::string(StatAnalysis::TEST_PEARSONCORRELATION) + ": "), 3);
  }

  // Clean All empties the project's list too.
  tab.clean_button().invoke();
  tcl().update();
  EXPECT_TRUE(tab.browser().all_stats().empty());
  EXPECT_EQ(tab.nav_text(), "No statistic (Search: All) (Significant Only: No)");
  EXPECT_FALSE(tab.view_shown());
  gui_->switch_to_descriptives();
  tcl().update();
  show_tab();
  EXPECT_TRUE(dynamic_cast<CstatsContentFrameWidget*>(gui_->tab(NavOption::CSTAT))->browser().all_stats().empty());
}

// At the smallest, a middle and the largest text size in English and German, in a 1280 x 800
// window: every test the Variable Test window offers for score and age run once, and the picture
// beside each result keeps its title and every legend inside, as the renderer lays it out at the
// size the view drew it (a picture too low for any line of its title leaves the title out).
TEST_F(gui_custom_statistics, EveryResultPictureKeepsItsTitleAndLegendsInsideAtEveryTextSize) {
  testing::PictureParts parts;
  for (const char* language : {"en", "de"})
    for (const int small : {kSmallTextMin, 16, kSmallTextMax}) {
      SCOPED_TRACE(std::string(language) + " text size " + std::to_string(small));
      drop_windows();
      set_language(language);
      testing::use_language_and_text_size(language, small);
      tcl().cmd("wm", "geometry", top_, "1280x800+0+0");
      auto& tab = open_study();
      auto& w = open_window(tab);
      select(w, {"score", "age"});
      const std::size_t offered = w.offered().size();
      ASSERT_GT(offered, 5u);
      for (std::size_t i = 0; i < offered; ++i) {
        w.test_buttons()[i].invoke();
        tcl().update();
        ASSERT_FALSE(w.run_widgets().empty());
        w.run_widgets()[0].run->invoke();
        ASSERT_TRUE(wait_batch(tab));
      }
      tab.close_custom_stat_window();
      tcl().update();
      const ResultList listed = tab.browser().display_stats();
      ASSERT_GE(listed.size(), offered - 1) << "nearly every test gives a result";
      for (std::size_t i = 0; i < listed.size(); ++i) {
        tab.scroll_widgets({"moveto", std::to_string((i + 0.5) / listed.size())});
        tab.reset_scroll_distance();
        const StatisticResultsWidget& view = tab.result_view();
        if (!listed[i]->figure) continue;
        ASSERT_TRUE(pump_until(
            [&] { return view.shown() == listed[i] && !view.drawing() && view.picture_label().has_value(); }));
        testing::expect_title_and_legends_inside(view, parts);
        if (i == 0) screenshot("cstats_picture_" + std::string(language) + "_" + std::to_string(small));
      }
    }
  EXPECT_GT(parts.titles, 30);
  EXPECT_GT(parts.titles, parts.titles_left_out);
  GUISettings::reset_for_tests();
  set_language("en");
}

// On a 1280 x 800 screen, in English and German at a middle and the largest text sizes, the
// Variable Test window asks for no more than the screen.
TEST_F(gui_custom_statistics, TheVariableTestWindowFits1280x800AtEveryTextSize) {
  for (const char* language : {"en", "de"})
    for (const int small : {16, 20, kSmallTextMax}) {
      SCOPED_TRACE(std::string(language) + " text size " + std::to_string(small));
      drop_windows();
      set_language(language);
      testing::use_language_and_text_size(language, small);
      tcl().cmd("wm", "geometry", top_, "1280x800+0+0");
      auto& tab = open_study();
      tcl().update();
      auto& w = open_window(tab);
      select(w, {"score", "age"});
      tcl().update();
      const tk::Widget window = *tab.variable_test_window();
      EXPECT_LE(window.winfo_reqwidth(), 1280);
      EXPECT_LE(window.winfo_reqheight(), 800);
      if (small == kSmallTextMax) screenshot("variable_test_" + std::string(language) + "_" + std::to_string(small));
      tab.close_custom_stat_window();
      tcl().update();
    }
  GUISettings::reset_for_tests();
  set_language("en");
}

TEST_F(gui_custom_statistics, ChecksAndTheClosedWindowsMessages) {
  auto& tab = open_study();
  auto& w = open_window(tab);
  // Theil-Sen with one continuous variable is never offered; its panel's own check says why.
  select(w, {"score", "sex"});
  w.prepare_statistics(std::string(StatAnalysis::TEST_THEILSEN));
  EXPECT_TRUE(w.run_widgets().empty());
  ASSERT_FALSE(tab.messages().empty());
  EXPECT_EQ(tab.messages().back(),
            "Not enough variables: Theil-Sen Regression requires at least 2 continuous variables.");

  // A batch held in its analysis; the window closes meanwhile; the result and the failure
  // list then show over the tab.
  tab.set_analyze([this](StatAnalysis& s, std::string_view, double, double, std::optional<std::int64_t>,
                         StatvarPtr) -> std::optional<bool> {
    gate_.pass();
    s.result_text = "not enough values";
    return false;
  });
  select(w, {"group"});
  press_test(w, StatAnalysis::TEST_CHISQUARE);
  ASSERT_EQ(w.run_widgets().size(), 4u);
  // One to Multiple: group against both grouping variables (sex, group); the self-pair skipped.
  w.run_widgets()[2].roles[0]->set("sex");
  w.run_widgets()[2].run->invoke();
  ASSERT_TRUE(pump_until([&] { return gate_.arrived() == 1; }));
  EXPECT_TRUE(tab.batch_running());
  tab.close_custom_stat_window();
  tcl().update();
  gate_.release();
  ASSERT_TRUE(wait_batch(tab));
  tcl().update();
  EXPECT_FALSE(tab.messages().empty());
  const std::string last = tab.messages().back();
  EXPECT_EQ(last,
            "Statistics: The following combinations could not be computed:\n\n"
            "  \u2022 sex \u00d7 group: not enough values");
  ASSERT_EQ(tab.browser().all_stats().size(), 0u);
}

TEST_F(gui_custom_statistics, SavedProjectReopensWithItsCustomStatistics) {
  auto& tab = open_study();
  auto& w = open_window(tab);
  select(w, {"score", "sex"});
  press_test(w, StatAnalysis::TEST_TTEST);
  w.run_widgets()[0].run->invoke();
  ASSERT_TRUE(wait_batch(tab));
  ASSERT_EQ(tab.browser().all_stats().size(), 1u);
  tab.close_custom_stat_window();
  const std::string path = (dir_ / "custom.torvx").string();
  dialogs_->answer_save(path);
  gui_->save_project();
  ASSERT_TRUE(pump_until([&] { return !gui_->project_job_running(); }));
  ASSERT_TRUE(fs::exists(path));
  gui_.reset();
  make_gui(path);
  ASSERT_TRUE(pump_until([&] { return gui_->tab(NavOption::DESC) && !gui_->progressbar().shown(); }));
  auto& again = show_tab();
  ASSERT_EQ(again.browser().all_stats().size(), 1u);
  EXPECT_EQ(again.browser().all_stats()[0]->test.value_or(""), StatAnalysis::TEST_TTEST);
  EXPECT_EQ(again.nav_text(), "Statistic 1 out of 1 (Search: All) (Significant Only: No)");
}

// A click on a result's figure opens the plot editor on that result: the close box keeps the
// figure, a title typed and saved with Ctrl-S is the result's, the result is shown again, and the
// tab's wheel is bound again once the editor has gone (the editor's close removes every handler).
TEST_F(gui_custom_statistics, TheResultsFigureOpensTheEditorAndSavesIntoTheResult) {
  std::weak_ptr<ped::PlotEditor> editor;
  set_result_editor_opener([&](const tk::Toplevel& window, const std::shared_ptr<StatAnalysis>& r) {
    auto e = std::make_shared<ped::PlotEditor>(window, tvx::ped::EditorHolder::of(*r));
    window.keep(e);
    editor = e;
    std::weak_ptr<ped::PlotEditor> weak = e;
    return std::function<void()>([weak] {
      if (auto x = weak.lock()) x->close();
    });
  });
  auto& tab = open_study();
  auto& w = open_window(tab);
  select(w, {"score", "sex"});
  press_test(w, StatAnalysis::TEST_TTEST);
  w.run_widgets()[0].run->invoke();
  ASSERT_TRUE(wait_batch(tab));
  tab.close_custom_stat_window();
  ASSERT_EQ(tab.browser().all_stats().size(), 1u);
  const auto result = tab.browser().all_stats()[0];
  ASSERT_TRUE(result->figure);
  const auto shown = [&] { return !tab.result_view().drawing() && tab.result_view().picture_label().has_value(); };
  const auto retitle = [&](const std::string& typed, bool save) {
    ASSERT_TRUE(pump_until(shown));
    editor.reset();
    tab.result_view().picture_label()->event_generate("<Button-1>");
    ASSERT_TRUE(pump_until([&] { return editor.lock() != nullptr; }));
    auto e = editor.lock();
    std::optional<tk::Widget> entry;
    std::function<void(const tk::Widget&)> find = [&](const tk::Widget& at) {
      for (const auto& c : at.winfo_children()) {
        if (!entry && c.winfo_class() == "TEntry") entry = c;
        find(c);
      }
    };
    find(e->section("general")->body);
    ASSERT_TRUE(entry);
    // The focus a click would give: the window closed before may still hand it back late.
    ASSERT_TRUE(pump_until([&] {
      entry->focus_force();
      settle();
      return tk::focus_get() == entry->path();
    }));
    entry->cmd("delete", 0, "end");
    entry->cmd("insert", 0, typed);
    if (save) {
      entry->event_generate("<Control-s>");
    } else {
      entry->event_generate("<Return>");
      tcl().invoke({tk::Obj(tcl().cmd("wm", "protocol", e->window().path(), "WM_DELETE_WINDOW").str())});
    }
    e.reset();
    ASSERT_TRUE(pump_until([&] { return !is_editor_window_open(); }));
    EXPECT_FALSE(tcl().cmd("bind", "all", "<Button-5>").str().empty()) << "the wheel is bound again";
  };
  const FigureJson before = *result->figure_document();
  const auto kind_before = result->fig_type;
  ASSERT_TRUE(kind_before);
  // A saved project: what the editor saves must mark it modified, and its Ctrl-S belongs to the
  // editor alone (the main window's would ask where to save the project).
  const std::string project = (dir_ / "figure.torvx").string();
  dialogs_->answer_save(project);
  gui_->save_project();
  ASSERT_TRUE(pump_until([&] { return !gui_->project_job_running(); }));
  ASSERT_FALSE(gui_->is_dirty());
  const auto project_saves = [&] {
    return std::count_if(dialogs_->calls().begin(), dialogs_->calls().end(),
                         [](const tk::FakeDialogs::Call& c) { return c.kind == "save_file"; });
  };
  const auto saves_before = project_saves();
  retitle("Not kept", false);
  EXPECT_EQ(*result->figure_document(), before);
  EXPECT_FALSE(gui_->is_dirty()) << "closing without saving changes nothing";
  retitle("Score by sex [exit] $x", true);
  EXPECT_EQ((*result->figure_document())["layout"]["title"]["text"], "Score by sex [exit] $x");
  EXPECT_TRUE(gui_->is_dirty()) << "the saved figure is part of the project";
  EXPECT_EQ(project_saves(), saves_before) << "Ctrl-S in the editor saved only the figure";
  EXPECT_EQ(result->fig_type, kind_before);  // a title leaves the figure's kind
  EXPECT_TRUE(pump_until(shown));
  set_result_editor_opener([](const tk::Toplevel& window, const std::shared_ptr<StatAnalysis>& r) {
    return ped::open_plot_editor(window, tvx::ped::EditorHolder::of(*r));
  });
}

// The test column scrolls under the wheel while the pointer is over it, by either event kind.
TEST_F(gui_custom_statistics, TestColumnScrollsByBothWheelKinds) {
  auto& tab = open_study();
  auto& w = open_window(tab);
  w.select_all_vars();
  ASSERT_GT(w.offered().size(), 15u);
  tcl().update();
  const tk::Widget& c = w.button_canvas();
  const auto top = [&] { return c.cmd("yview").to_strings().at(0); };
  ASSERT_EQ(top(), "0.0");
  tcl().event_generate(c.path(), "<Enter>");
  tcl().event_generate(c.path(), "<Button-5>");
  tcl().update();
  EXPECT_NE(top(), "0.0");
  tcl().event_generate(c.path(), "<Button-4>");
  tcl().update();
  EXPECT_EQ(top(), "0.0");
  tcl().event_generate(c.path(), "<MouseWheel>", {{"-delta", -120}});
  tcl().update();
  EXPECT_NE(top(), "0.0");
  tcl().event_generate(c.path(), "<Leave>");
  tcl().update();
  const std::string after = top();
  tcl().event_generate(c.path(), "<Button-4>");
  tcl().update();
  EXPECT_EQ(top(), after);  // outside the column the wheel leaves it alone
}

// Every test's name stays readable when the window is narrower than its natural size: each
// button's text fits its shown width, wrapping where the column is too narrow for one line, in
// either language and down to a small window. The widths stay inside what the screen allows, and
// only the narrowest is sure to be too narrow for the longest names on any screen's text sizes.
TEST_F(gui_custom_statistics, TestNamesFitANarrowWindow) {
  for (const char* language : {"en", "de"}) {
    set_language(language);
    GUISettings::modify([&](SettingsValues& v) { v.LANGUAGE = language; });
    auto& tab = open_study();
    auto& w = open_window(tab);
    w.select_all_vars();
    ASSERT_GT(w.offered().size(), 15u);
    const auto window = *tab.variable_test_window();
    const auto most = tcl().cmd("wm", "maxsize", window.path()).to_list();
    const int max_w = most[0].to_int(), height = std::min(900, most[1].to_int());
    const std::vector<int> widths = {std::min(1100, max_w), std::min(760, max_w), std::min(560, max_w)};
    for (const int width : widths) {
      tcl().cmd("wm", "geometry", window.path(), std::to_string(width) + "x" + std::to_string(height));
      settle();
      tcl().update();
      ASSERT_EQ(window.winfo_width(), width);
      if (width == widths.front()) screenshot(std::string("variable_test_wide_") + language);
      int tallest = 0, lowest = 1 << 20;
      for (const auto& b : w.test_buttons()) {
        EXPECT_LE(b.winfo_reqwidth(), b.winfo_width()) << language << " " << width << ": " << b.cget_str("-text");
        EXPECT_LE(b.winfo_reqheight(), b.winfo_height()) << language << " " << width << ": " << b.cget_str("-text");
        tallest = std::max(tallest, b.winfo_height());
        lowest = std::min(lowest, b.winfo_height());
      }
      // The column is too narrow for the longest names on one line: they took more lines.
      if (width == widths.back()) {
        EXPECT_GT(tallest, lowest) << language << " " << width;
      }
      // The column itself stays inside the window.
      const tk::Widget& column = w.button_canvas();
      EXPECT_LE(column.winfo_rootx() + column.winfo_width(), window.winfo_rootx() + width) << language << " " << width;
    }
    tab.close_custom_stat_window();
    gui_.reset();
  }
}

// The tab and the window in German, read as a German user reads them: the texts are the German
// file's own, written out here, not looked up again.
TEST_F(gui_custom_statistics, GermanWindow) {
  set_language("de");
  GUISettings::modify([](SettingsValues& v) { v.LANGUAGE = "de"; });
  auto& tab = open_study();
  EXPECT_EQ(tab.variable_test_button().cget_str("-text"), "Variablentest");
  EXPECT_EQ(tab.find_predictor_button().cget_str("-text"), "Pr\u00e4diktor finden");
  EXPECT_EQ(tab.export_button().cget_str("-text"), "Statistiken exportieren");
  EXPECT_EQ(tab.clean_button().cget_str("-text"), "Alle Statistiken l\u00f6schen");
  EXPECT_EQ(tab.significant_box().cget_str("-text"), "Nur signifikante anzeigen");
  auto& w = open_window(tab);
  ASSERT_TRUE(tab.variable_test_window());
  EXPECT_EQ(tcl().cmd("wm", "title", tab.variable_test_window()->path()).str(), "Variablentest");
  const auto box_text = [](const tk::Widget& list) {
    return tk::Widget::from_path(tcl().cmd("winfo", "parent", list.path()).str()).cget_str("-text");
  };
  EXPECT_EQ(box_text(w.all_list()), "Alle Daten");
  EXPECT_EQ(box_text(w.selected_list()), "Ausgew\u00e4hlte Daten");
  select(w, {"score", "age"});
  press_test(w, StatAnalysis::TEST_PEARSONCORRELATION);
  ASSERT_EQ(w.run_widgets().size(), 4u);
  EXPECT_EQ(w.run_widgets()[0].run->cget_str("-text"), "Pearson Correlation Test ausf\u00fchren");
  // A mistyped role is refused in German.
  w.run_widgets()[0].roles[1]->set("alter");
  w.run_widgets()[0].run->invoke();
  tcl().update();
  EXPECT_FALSE(tab.batch_running());
  ASSERT_FALSE(tab.messages().empty());
  EXPECT_EQ(tab.messages().back(), "Selection: 'alter' ist keine der ausgew\u00e4hlten Variablen f\u00fcr Variable 2");
  w.run_widgets()[0].roles[1]->set("age");
  w.run_widgets()[0].run->invoke();
  ASSERT_TRUE(wait_batch(tab));
  // The navigation label speaks German too: the search word, the tick and the empty list.
  EXPECT_EQ(tab.nav_text(), "Ergebnis 1 von 1 (Suche: Alle) (Nur signifikante: Nein)");
  screenshot("variable_test_german");
  tab.close_custom_stat_window();
  screenshot("custom_statistics_tab_german");
  tab.significant_box().invoke();
  const bool significant = is_significant(tab.browser().all_stats()[0]->sig_p);
  EXPECT_EQ(tab.nav_text(), significant ? "Ergebnis 1 von 1 (Suche: Alle) (Nur signifikante: Ja)"
                                        : "Kein Ergebnis (Suche: Alle) (Nur signifikante: Ja)");
  tab.significant_box().invoke();
  tab.search_field().cmd("insert", "end", "zzz");
  tab.show_stats_search();
  EXPECT_EQ(tab.nav_text(), "Kein Ergebnis (Suche: zzz) (Nur signifikante: Nein)");
  tab.search_field().cmd("delete", 0, "end");
  tab.show_stats_search();
  EXPECT_EQ(tab.nav_text(), "Ergebnis 1 von 1 (Suche: Alle) (Nur signifikante: Nein)");
  ASSERT_EQ(tab.browser().all_stats().size(), 1u);
  EXPECT_EQ(tab.browser().all_stats()[0]->variable_names(), (std::vector<std::string>{"score", "age"}));
}

// A failed export and a batch whose lists are all empty, each shown as an error with the list left
// as it was; the Find Predictor window opened and closed between them changes nothing.
TEST_F(gui_custom_statistics, ErrorsLeaveTheListAsItWas) {
  auto& tab = open_study();
  tab.export_button().invoke();
  tcl().update();
  ASSERT_FALSE(tab.messages().empty());
  EXPECT_EQ(tab.messages().back(), "Export: No results to export.");

  auto& w = open_window(tab);
  select(w, {"score", "age"});
  press_test(w, StatAnalysis::TEST_PEARSONCORRELATION);
  w.run_widgets()[0].run->invoke();
  ASSERT_TRUE(wait_batch(tab));
  ASSERT_EQ(tab.browser().all_stats().size(), 1u);
  tab.close_custom_stat_window();
  tcl().update();

  // A folder that does not exist: the writer fails and says so as an error; nothing is made.
  const fs::path nowhere = dir_ / "no_such_folder" / "deeper";
  const std::size_t before = tab.messages().size();
  dialogs_->answer_save((nowhere / "r.docx").string());
  tab.export_button().invoke();
  ASSERT_TRUE(pump_until([&] { return tab.messages().size() > before; }));
  EXPECT_EQ(tab.messages().back().rfind("Export error: Error", 0), 0u) << tab.messages().back();
  EXPECT_FALSE(fs::exists(nowhere));
  EXPECT_TRUE(pump_until([&] { return !gui_->progressbar().shown(); }));

  // Find Predictor opens its window, which offers the table's variables; closed, it leaves the
  // list as it was.
  const std::size_t said = tab.messages().size();
  tab.find_predictor_button().invoke();
  tcl().update();
  EXPECT_TRUE(is_find_predictor_window_open());
  ASSERT_NE(tab.find_predictor(), nullptr);
  EXPECT_EQ(tab.find_predictor()->all_list().get_all(), (std::vector<std::string>{"age", "group", "score", "sex"}));
  tab.close_find_predictor_window();
  tcl().update();
  EXPECT_FALSE(is_find_predictor_window_open());
  EXPECT_EQ(tab.messages().size(), said);

  // Every role list empty: the batch ends on the engine's error, the tab is refreshed.
  BatchRequest empty;
  empty.test = std::string(StatAnalysis::TEST_PEARSONCORRELATION);
  empty.roles = {{}, {}};
  ASSERT_TRUE(tab.start_batch(empty, 800));
  ASSERT_TRUE(wait_batch(tab));
  tcl().update();
  EXPECT_EQ(tab.messages().back(),
            "Statistics Error: An unexpected error occurred while running 'Pearson Correlation Test':\n"
            "At least one Statvar object is required.\n\nPlease check the log file for details.");
  EXPECT_EQ(tab.browser().all_stats().size(), 1u);
  EXPECT_EQ(tab.nav_text(), "Statistic 1 out of 1 (Search: All) (Significant Only: No)");
  EXPECT_TRUE(pump_until([&] { return !gui_->progressbar().shown(); }));
}

// A window opened again while a batch runs has its run buttons disabled until the batch ends; a
// batch whose data were replaced meanwhile delivers nothing and says nothing.
TEST_F(gui_custom_statistics, ReopenedWindowWaitsAndReplacedDataDeliverNothing) {
  auto& tab = open_study();
  tab.set_analyze([this](StatAnalysis& s, std::string_view test, double width, double ratio,
                         std::optional<std::int64_t> m, StatvarPtr subject) -> std::optional<bool> {
    gate_.pass();
    return s.run_specifc_test(test, width, ratio, m, subject);
  });
  {
    auto& w = open_window(tab);
    select(w, {"score", "age"});
    press_test(w, StatAnalysis::TEST_PEARSONCORRELATION);
    w.run_widgets()[0].run->invoke();
    ASSERT_TRUE(pump_until([&] { return gate_.arrived() == 1; }));
    tab.close_custom_stat_window();
    tcl().update();
  }
  {
    auto& w = open_window(tab);
    select(w, {"score", "age"});
    press_test(w, StatAnalysis::TEST_PEARSONCORRELATION);
    ASSERT_EQ(w.run_widgets().size(), 4u);
    for (const auto& r : w.run_widgets()) EXPECT_TRUE(disabled(*r.run));
    // A press meanwhile starts nothing.
    w.run_widgets()[1].run->invoke();
    EXPECT_EQ(gate_.arrived(), 1);
    tab.close_custom_stat_window();
    tcl().update();
  }

  // Another file replaces the data while the batch waits.
  const fs::path csv = dir_ / "other.csv";
  {
    std::ofstream f(csv);
    f << "u,v\n";
    for (int i = 0; i < 30; ++i) f << i * 0.7 + (i % 3) << ',' << (i * 11 % 30) * 0.4 << '\n';
  }
  const std::size_t said = tab.messages().size(), shown = shown_.size();
  // The generation moves when the read starts, while the old data's descriptives still count as
  // done: the wait is for the new variables and their own descriptives.
  const VarList before = gui_->variables();
  dialogs_->answer_open(csv.string());
  dialogs_->answer_choice(1);  // Don't Save, should the project count as modified
  gui_->select_file();
  ASSERT_TRUE(pump_until(
      [&] { return gui_->variables() != before && gui_->generated_descriptive() && !gui_->descriptives_running(); }));
  gate_.release();
  ASSERT_TRUE(wait_batch(tab));
  tcl().update();
  EXPECT_TRUE(tab.browser().all_stats().empty());
  EXPECT_EQ(tab.messages().size(), said);
  EXPECT_EQ(shown_.size(), shown);

  // The batch is over: the window opened now offers the new variables with live run buttons.
  auto& again = show_tab();
  auto& w = open_window(again);
  EXPECT_EQ(w.all_list().get_all(), (std::vector<std::string>{"u", "v"}));
  select(w, {"u", "v"});
  press_test(w, StatAnalysis::TEST_PEARSONCORRELATION);
  ASSERT_EQ(w.run_widgets().size(), 4u);
  for (const auto& r : w.run_widgets()) EXPECT_FALSE(disabled(*r.run));
}

// The tabs are rebuilt (a language change) while a batch runs: the results of the batch before
// and after the rebuild all reach the project's list, whether the tab is shown at the time (the
// new tab takes them) or another one is (the project's list takes them, the next tab shows them,
// the failure list shows over the main window).
TEST_F(gui_custom_statistics, BatchGoesOnWhenTheTabsAreRebuilt) {
  // Three continuous variables: Multiple to Multiple runs six analyses.
  const fs::path csv = dir_ / "three.csv";
  {
    std::ofstream f(csv);
    f << "x,y,z\n";
    for (int i = 0; i < 40; ++i)
      f << (i * 7 % 40) * 0.5 + 1 << ',' << (i * 13 % 40) * 0.25 + i * 0.1 << ',' << i * 0.3 + (i % 5) << '\n';
  }
  for (const bool shown : {true, false}) {
    SCOPED_TRACE(shown ? "tab shown" : "another tab shown");
    {
      std::lock_guard lock(gate_.m);
      gate_.open = false;
      gate_.waiting = 0;
    }
    shown_.clear();
    set_language("en");
    auto& tab = open_study(csv.string());
    auto& w = open_window(tab);
    select(w, {"x", "y", "z"});
    press_test(w, StatAnalysis::TEST_PEARSONCORRELATION);
    ASSERT_EQ(w.run_widgets().size(), 4u);
    // The first analysis runs at once, the second waits for the rebuild, the third fails.
    auto calls = std::make_shared<std::atomic<int>>(0);
    tab.set_analyze([this, calls](StatAnalysis& s, std::string_view test, double width, double ratio,
                                  std::optional<std::int64_t> m, StatvarPtr subject) -> std::optional<bool> {
      const int n = ++*calls;
      if (n == 2) gate_.pass();
      if (n == 3) {
        s.result_text = "too few pairs";
        return false;
      }
      return s.run_specifc_test(test, width, ratio, m, subject);
    });
    w.run_widgets()[3].run->invoke();
    ASSERT_TRUE(pump_until([&] { return gate_.arrived() == 1 && tab.browser().all_stats().size() == 1; }));

    if (!shown) {
      gui_->switch_to_descriptives();
      tcl().update();
    }
    set_language("de");
    gui_->refresh_language();
    tcl().update();
    EXPECT_FALSE(is_custom_stat_window_open());
    gate_.release();
    if (shown) {
      auto* again = dynamic_cast<CstatsContentFrameWidget*>(gui_->tab(NavOption::CSTAT));
      ASSERT_NE(again, nullptr);
      EXPECT_TRUE(again->batch_running());
      ASSERT_TRUE(wait_batch(*again));
      EXPECT_EQ(again->browser().all_stats().size(), 5u);
      EXPECT_EQ(again->nav_text(), "Ergebnis 5 von 5 (Suche: Alle) (Nur signifikante: Nein)");  // in German now
      ASSERT_FALSE(again->messages().empty());
      EXPECT_EQ(again->messages().back().rfind("Statistics: ", 0), 0u) << again->messages().back();
    } else {
      EXPECT_EQ(gui_->tab(NavOption::CSTAT), nullptr);
      // The failure list over the main window, as no tab is there to show it.
      ASSERT_TRUE(pump_until([&] { return !shown_.empty() && shown_.back().title == "Statistics"; }));
      EXPECT_NE(shown_.back().text.find("too few pairs"), std::string::npos) << shown_.back().text;
      auto& again = show_tab();
      ASSERT_EQ(again.browser().all_stats().size(), 5u);
      EXPECT_EQ(again.nav_text(), "Ergebnis 5 von 5 (Suche: Alle) (Nur signifikante: Nein)");  // in German now
    }
    for (const auto& r : dynamic_cast<CstatsContentFrameWidget*>(gui_->tab(NavOption::CSTAT))->browser().all_stats())
      EXPECT_EQ(r->test.value_or(""), StatAnalysis::TEST_PEARSONCORRELATION);
    // The bar's update went on through the rebuild, so the batch's end still takes it away.
    EXPECT_TRUE(pump_until([&] { return !gui_->progressbar().shown(); }));
    gui_.reset();
  }
}

}  // namespace
}  // namespace tvx::gui
