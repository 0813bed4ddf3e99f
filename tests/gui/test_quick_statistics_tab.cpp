// The Quick Statistics tab under a real Tk (run under Xvfb): a data file opened through the
// scripted open dialog, variables ticked in the chooser, the run on its worker, the shown result
// with its pairwise table, the filters and browsing, in English and German.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>

#include "core/app_dir.h"
#include "core/global_settings.h"
#include "core/language.h"
#include "core/settings_check.h"
#include "gui/main_window.h"
#include "gui/multiple_comparisons_tab.h"
#include "gui/quick_statistics_tab.h"
#include "gui_fixture.h"
#include "tk/fake_dialogs.h"
#include "tk/interp.h"
#include "workspace/background_job.h"

namespace tvx::gui {
namespace {

namespace fs = std::filesystem;

using testing::pump_until;
using testing::settle;

const std::string kQuickStudy = std::string(TVX_TEST_DATA_DIR) + "/quickstats/study.csv";

using testing::Gate;

class gui_quick_statistics : public testing::AppTest {
 protected:
  gui_quick_statistics() : AppTest("guiqs", ".qs", "1400x900+0+0") {}
  void drop_windows() override { gui_.reset(); }

  // The main window with the study file open and the Quick Statistics tab shown.
  // The main window on the test's toplevel, with a project to open or none.
  void make_gui(const std::optional<std::string>& project = std::nullopt) {
    KestrovaGUI::Options o;
    o.window = tk::Widget::from_path(top_);
    o.size_window = false;
    o.show_message = [this](const ShownMessage& m) { shown_.push_back(m); };
    gui_ = std::make_unique<KestrovaGUI>("9.9", project, o);
  }

  QstatsContentFrameWidget& open_study(const std::string& path = kQuickStudy) {
    make_gui();
    tcl().update();
    dialogs_->answer_open(path);
    gui_->select_file();
    EXPECT_TRUE(pump_until([&] { return gui_->generated_descriptive() && !gui_->progressbar().shown(); }));
    gui_->switch_to_qstats();
    tcl().update();
    auto* tab = dynamic_cast<QstatsContentFrameWidget*>(gui_->tab(NavOption::QSTAT));
    EXPECT_NE(tab, nullptr);
    return *tab;
  }

  static std::vector<std::string> rows(const tk::Widget& list) { return list.cmd("get", 0, "end").to_strings(); }
  static void pick(const tk::Widget& list, std::vector<int> indices) {
    list.cmd("selection", "clear", 0, "end");
    for (int i : indices) list.cmd("selection", "set", i);
    tcl().event_generate(list.path(), "<<ListboxSelect>>");
    tcl().update();
  }
  static std::string text(const tk::Widget& w) { return w.cget_str("-text"); }
  static bool wait_run(QstatsContentFrameWidget& tab) {
    return pump_until([&] { return !tab.running(); });
  }
  std::string title_text(QstatsContentFrameWidget& tab) {
    return tab.result_view().title_field().cmd("get", "1.0", "end-1c").str();
  }
  std::vector<std::string> bold_ranges(QstatsContentFrameWidget& tab) {
    const tk::Widget& t = tab.result_view().title_field();
    const auto r = t.cmd("tag", "ranges", "bold").to_strings();
    std::vector<std::string> out;
    for (std::size_t i = 0; i + 1 < r.size(); i += 2) out.push_back(t.cmd("get", r[i], r[i + 1]).str());
    return out;
  }
  // Moves to the listed result whose two variables are `a` and `b`.
  bool show_pair(QstatsContentFrameWidget& tab, const std::string& a, const std::string& b) {
    const auto& listed = tab.browser().display_stats();
    for (std::size_t i = 0; i < listed.size(); ++i) {
      if (listed[i]->variable_names() == std::vector<std::string>{a, b}) {
        tab.scroll_widgets({"moveto", std::to_string((i + 0.5) / listed.size())});
        tab.reset_scroll_distance();
        tcl().update();
        return true;
      }
    }
    return false;
  }

  static std::vector<tk::Widget> descendants_of(const tk::Widget& at) {
    std::vector<tk::Widget> out;
    for (const auto& c : at.winfo_children()) {
      out.push_back(c);
      for (const auto& d : descendants_of(c)) out.push_back(d);
    }
    return out;
  }
  // The message window the chooser holds over itself, if any.
  static std::optional<tk::Widget> message_over_chooser(QstatsContentFrameWidget& tab) {
    if (!tab.chooser()) return std::nullopt;
    for (const auto& w : tab.chooser()->winfo_children())
      if (w.winfo_class() == "Toplevel") return w;
    return std::nullopt;
  }

  std::unique_ptr<KestrovaGUI> gui_;
  std::vector<ShownMessage> shown_;
};

TEST_F(gui_quick_statistics, ChooseRunBrowseAndFilter) {
  QstatsContentFrameWidget& tab = open_study();
  EXPECT_FALSE(tab.results_visible());
  EXPECT_EQ(text(tab.choose_button()), "Choose Variables of Interest");

  // The chooser lists the four variables with their types.
  tab.empty_choose_button().invoke();
  tcl().update();
  ASSERT_TRUE(tab.chooser());
  EXPECT_EQ(tcl().cmd("wm", "title", tab.chooser()->path()).str(), "Choose Variables of Interest");
  EXPECT_EQ(rows(*tab.chooser_list()), (std::vector<std::string>{"  score  [continuous]", "  age  [continuous]",
                                                                 "  group  [categorical]", "  sex  [binary]"}));
  EXPECT_EQ(text(*tab.chooser_count()), "0 selected");
  tab.chooser_select_all()->cmd("invoke");
  EXPECT_EQ(text(*tab.chooser_count()), "4 selected");
  tab.chooser_clear()->cmd("invoke");
  EXPECT_EQ(text(*tab.chooser_count()), "0 selected");
  pick(*tab.chooser_list(), {2});
  EXPECT_EQ(text(*tab.chooser_count()), "1 selected");

  // One variable is not enough: the chooser stays open with the message over it.
  tab.chooser_analyse()->cmd("invoke");
  tcl().update();
  const auto message = message_over_chooser(tab);
  ASSERT_TRUE(message);
  EXPECT_EQ(tk::Toplevel::from_path(message->path()).title(), "[ERROR] Selection");
  std::string said;
  for (const auto& w : descendants_of(*message))
    if (w.winfo_class() == "Text") said = w.cmd("get", "1.0", "end-1c").str();
  EXPECT_EQ(said, "Please select at least 2 variables.");
  EXPECT_TRUE(shown_.empty());
  ASSERT_TRUE(tab.chooser());

  tab.chooser_select_all()->cmd("invoke");
  tab.chooser_analyse()->cmd("invoke");
  EXPECT_FALSE(tab.chooser());
  EXPECT_TRUE(tab.running());
  EXPECT_EQ(text(tab.choose_button()), "Running analysis...");
  EXPECT_TRUE(tab.choose_button().cmd("instate", "disabled").to_bool());
  EXPECT_TRUE(gui_->progressbar().shown());
  tab.start_analysis({});  // a second start while one runs is ignored
  ASSERT_TRUE(wait_run(tab));
  EXPECT_GE(tab.last_figure_width(), 400);

  // Six pairs and three regressions (score and age linear, sex logistic, each on the other three);
  // the main window holds the same list and the project counts as modified.
  const auto& all = *tab.all_stats();
  EXPECT_EQ(all.size(), 9u) << (shown_.size() > 1 ? shown_.back().text : "");
  EXPECT_EQ(gui_->qstats(), all);
  EXPECT_TRUE(gui_->generated_qstat());
  EXPECT_TRUE(gui_->is_dirty());
  EXPECT_FALSE(gui_->progressbar().shown());
  EXPECT_FALSE(tab.choose_button().cmd("instate", "disabled").to_bool());
  EXPECT_EQ(text(tab.choose_button()), "Choose Variables of Interest");
  EXPECT_TRUE(tab.results_visible());

  // The first result is shown, its names in bold.
  EXPECT_EQ(tab.status_text(), "Statistic 1 / 9  |  Search: All  |  Type: All  |  Test: All  |  Sig. only: No");
  EXPECT_EQ(all[6]->test.value_or(""), StatAnalysis::TEST_MULTIPLELINEARREG);
  EXPECT_EQ(all[6]->variable_names(), (std::vector<std::string>{"score", "age", "group", "sex"}));
  EXPECT_EQ(all[7]->test.value_or(""), StatAnalysis::TEST_MULTIPLELINEARREG);
  EXPECT_EQ(all[7]->variable_names(), (std::vector<std::string>{"age", "score", "group", "sex"}));
  EXPECT_EQ(all[8]->test.value_or(""), StatAnalysis::TEST_MULTIPLELOGREG);
  EXPECT_EQ(all[8]->variable_names(), (std::vector<std::string>{"sex", "score", "age", "group"}));
  EXPECT_EQ(title_text(tab), "Results " + all[0]->test.value_or("") + ": score and age");
  EXPECT_EQ(bold_ranges(tab), (std::vector<std::string>{"score", "age"}));
  pump_until([&] { return !tab.result_view().drawing(); });
  EXPECT_TRUE(tab.result_view().picture_label().has_value());

  // The score-by-group result is significant and shows its pairwise table of the three groups.
  ASSERT_TRUE(show_pair(tab, "score", "group"));
  const auto shown = tab.result_view().shown();
  ASSERT_TRUE(shown);
  EXPECT_TRUE(*shown->test == StatAnalysis::TEST_ANOVA || *shown->test == StatAnalysis::TEST_KRUSKALWALLIS);
  std::string pairwise_tree;
  for (const auto& t : tab.result_view().trees())
    if (t.caption == "Category: score") pairwise_tree = t.path;
  ASSERT_FALSE(pairwise_tree.empty());
  const auto items = tcl().cmd(pairwise_tree, "children", "").to_strings();
  EXPECT_EQ(items.size(), 3u);
  // Groups 10 apart on a spread of 2: every pair differs, every row takes the accent colour.
  for (const auto& id : items) EXPECT_EQ(tcl().cmd(pairwise_tree, "item", id, "-tags").str(), "highlight");

  // Filters: three pairs and the three regressions involve the binary variable; the test filter
  // narrows further.
  tab.type_buttons()[2].invoke();  // Binary
  EXPECT_EQ(tab.browser().display_stats().size(), 6u);
  EXPECT_EQ(tab.type_buttons()[2].cget_str("-style"), "nav_selected.TButton");
  EXPECT_EQ(tab.all_button().cget_str("-style"), "nav_not_selected.TButton");
  EXPECT_EQ(tab.status_text(), "Statistic 1 / 6  |  Search: All  |  Type: Binary  |  Test: All  |  Sig. only: No");
  tab.test_buttons()[0].invoke();  // Chi-Squared: sex with group
  EXPECT_EQ(tab.browser().display_stats().size(), 1u);
  EXPECT_NE(tab.status_text().find("Test: Chi-Squared"), std::string::npos);
  tab.test_buttons()[8].invoke();  // Mult. Logistic: the model of sex
  EXPECT_EQ(tab.browser().display_stats().size(), 1u);
  tab.all_button().invoke();
  EXPECT_EQ(tab.browser().display_stats().size(), 9u);

  // The search field keeps what is typed.
  tab.search_field().cmd("insert", "end", "GROUP");
  tab.show_stats_search();  // what a key release in the field does
  tcl().update();
  EXPECT_EQ(tab.browser().display_stats().size(), 6u);  // three pairs and the three models
  EXPECT_NE(tab.status_text().find("Search: GROUP"), std::string::npos);
  tab.search_field().cmd("delete", 0, "end");
  tab.show_stats_search();
  tcl().update();
  // One line: Enter searches and adds no line break, and a pasted line break ends the search.
  EXPECT_EQ(tab.search_field().winfo_class(), "TEntry");
  EXPECT_FALSE(tcl().cmd("bind", tab.search_field().path(), "<Return>").str().empty());
  tab.search_field().cmd("insert", "end", "GROUP\nsex");
  tab.show_stats_search();
  tcl().update();
  EXPECT_EQ(tab.browser().display_stats().size(), 6u);
  EXPECT_NE(tab.status_text().find("Search: GROUP  |"), std::string::npos) << tab.status_text();
  tab.search_field().cmd("delete", 0, "end");
  tab.show_stats_search();
  tcl().update();

  // Significant only.
  tab.significant_box().invoke();
  tcl().update();
  const std::size_t sig = tab.browser().display_stats().size();
  EXPECT_GE(sig, 1u);
  EXPECT_LT(sig, 9u);
  EXPECT_NE(tab.status_text().find("Sig. only: Yes"), std::string::npos);
  tab.significant_box().invoke();

  // Browsing: wheel steps stop at the ends; the scrollbar's release shows the dragged result.
  tab.wheel_step(-1);
  EXPECT_EQ(tab.browser().show_index(), 0u);
  tab.wheel_step(1);
  EXPECT_EQ(tab.browser().show_index(), 1u);
  auto thumb = tab.index_scrollbar().cmd("get").to_strings();
  EXPECT_EQ(thumb, (std::vector<std::string>{tk::Obj(1.0 / 9).str(), tk::Obj(2.0 / 9).str()}));
  tab.scroll_widgets({"moveto", "1.0"});
  tab.reset_scroll_distance();
  EXPECT_EQ(tab.browser().show_index(), 8u);
  tab.wheel_step(1);
  EXPECT_EQ(tab.browser().show_index(), 8u);
  tab.scroll_widgets({"scroll", "1", "units"});  // an arrow press, then its release
  tab.index_scrollbar().event_generate("<ButtonRelease-1>");
  tcl().update();
  EXPECT_EQ(tab.browser().show_index(), 0u);

  // Remove: the next result moves in, the list shrinks and the main window is not told.
  const auto first = tab.result_view().shown();
  tab.result_view().remove_button().invoke();
  tcl().update();
  EXPECT_EQ(tab.all_stats()->size(), 8u);
  EXPECT_NE(tab.result_view().shown(), first);
  EXPECT_EQ(tab.status_text().rfind("Statistic 1 / 8", 0), 0u);
  EXPECT_EQ(gui_->qstats().size(), 8u);
  // A later visit of the tab does not bring the removed result back.
  gui_->switch_to_descriptives();
  gui_->switch_to_qstats();
  tcl().update();
  EXPECT_EQ(tab.all_stats()->size(), 8u);
  EXPECT_EQ(gui_->qstats().size(), 8u);
  EXPECT_EQ(std::count(gui_->qstats().begin(), gui_->qstats().end(), first), 0);
}

TEST_F(gui_quick_statistics, GermanRunOfOnePair) {
  set_language("de");
  GUISettings::modify([](SettingsValues& v) { v.LANGUAGE = "de"; });
  QstatsContentFrameWidget& tab = open_study();
  EXPECT_EQ(text(tab.choose_button()), "Variablen von Interesse wählen");
  tab.choose_button().invoke();
  tcl().update();
  ASSERT_TRUE(tab.chooser());
  pick(*tab.chooser_list(), {0, 2});
  EXPECT_EQ(text(*tab.chooser_count()), "2 ausgewählt");
  tab.chooser_analyse()->cmd("invoke");
  ASSERT_TRUE(wait_run(tab));
  ASSERT_EQ(tab.all_stats()->size(), 1u);
  // The title word and the status label stay English, whatever the filters; the sections are
  // German.
  EXPECT_EQ(title_text(tab).rfind("Results ", 0), 0u);
  EXPECT_EQ(tab.status_text(), "Statistic 1 / 1  |  Search: All  |  Type: All  |  Test: All  |  Sig. only: No");
  tab.type_buttons()[0].invoke();  // Continuous
  tab.significant_box().invoke();
  EXPECT_EQ(tab.status_text(), "Statistic 1 / 1  |  Search: All  |  Type: Continuous  |  Test: All  |  Sig. only: Yes");
  tab.significant_box().invoke();
  tab.all_button().invoke();
  EXPECT_EQ(text(tab.result_view().remove_button()), "Statistik entfernen");
  EXPECT_EQ(tab.result_view().report_box().cget_str("-text"), "Bericht");
  bool pairwise = false;
  for (const auto& t : tab.result_view().trees()) pairwise |= t.caption == "Category: score";
  EXPECT_TRUE(pairwise);
  EXPECT_EQ(tab.test_buttons()[0].cget_str("-text"), "Chi-Quadrat");
}

// At a window width of 1100 pixels the tab's bars wrap their buttons into rows: every test, type
// and action button shows its whole name inside the window, in English and in German.
TEST_F(gui_quick_statistics, EveryButtonNameIsWholeInA1100PixelWindow) {
  for (const char* language : {"en", "de"}) {
    SCOPED_TRACE(language);
    gui_.reset();
    set_language(language);
    GUISettings::modify([&](SettingsValues& v) { v.LANGUAGE = language; });
    tcl().cmd("wm", "geometry", top_, "1100x800+0+0");
    QstatsContentFrameWidget& tab = open_study();
    settle();
    const tk::Widget window = tk::Widget::from_path(top_);
    ASSERT_LE(window.winfo_width(), 1100);
    const int right = window.winfo_rootx() + window.winfo_width();
    std::vector<tk::Widget> buttons{tab.choose_button(), tab.export_displayed_button(), tab.export_all_button(),
                                    tab.compile_report_button(), tab.all_button()};
    for (const auto& b : tab.type_buttons()) buttons.push_back(b);
    for (const auto& b : tab.test_buttons()) buttons.push_back(b);
    ASSERT_GT(tab.test_buttons().size(), 3u);
    for (const auto& b : buttons) {
      const std::string name = b.cget_str("-text");
      SCOPED_TRACE(name);
      ASSERT_TRUE(b.winfo_ismapped());
      EXPECT_GE(b.winfo_width(), b.winfo_reqwidth()) << "the name is cut";
      EXPECT_LE(b.winfo_rootx() + b.winfo_width(), right) << "the button runs past the window";
    }
    testing::screenshot(std::string("quick_statistics_1100_") + language);
  }
  gui_.reset();
}

// At every fourth text size in English and German, in a 1280 x 800 window: the picture beside each
// of the study's nine results keeps its title and every legend inside, as the renderer lays it
// out at the size the view drew it. Some titles would be cut. At the largest sizes the tab's
// controls once left the results so little height (pictures 25-29 px high) that no title fitted
// its picture: the results keep a least height now, the tab scrolling, and no title is left out.
TEST_F(gui_quick_statistics, EveryResultPictureKeepsItsTitleAndLegendsInsideAtEveryTextSize) {
  testing::PictureParts parts;
  for (const char* language : {"en", "de"})
    for (int small = kSmallTextMin; small <= kSmallTextMax; small += 4) {
      SCOPED_TRACE(std::string(language) + " text size " + std::to_string(small));
      gui_.reset();
      set_language(language);
      testing::use_language_and_text_size(language, small);
      tcl().cmd("wm", "geometry", top_, "1280x800+0+0");
      QstatsContentFrameWidget& tab = open_study();
      tab.start_analysis(gui_->variables());
      ASSERT_TRUE(wait_run(tab));
      const ResultList listed = tab.browser().display_stats();
      ASSERT_EQ(listed.size(), 9u);
      for (std::size_t i = 0; i < listed.size(); ++i) {
        tab.scroll_widgets({"moveto", std::to_string((i + 0.5) / listed.size())});
        tab.reset_scroll_distance();
        const StatisticResultsWidget& view = tab.result_view();
        ASSERT_TRUE(pump_until(
            [&] { return view.shown() == listed[i] && !view.drawing() && view.picture_label().has_value(); }));
        testing::expect_title_and_legends_inside(view, parts);
        if (small % 8 == 0 && i == listed.size() - 1)
          testing::screenshot("qstats_picture_" + std::string(language) + "_" + std::to_string(small));
      }
    }
  EXPECT_EQ(parts.titles + parts.titles_left_out, 2 * 5 * 9);
  EXPECT_GT(parts.cut_titles, 0);
  EXPECT_EQ(parts.titles_left_out, 0);
  gui_.reset();
  GUISettings::reset_for_tests();
  set_language("en");
}

TEST_F(gui_quick_statistics, RunOnReplacedDataDeliversNothing) {
  QstatsContentFrameWidget& tab = open_study();
  tab.set_compile([this](StatAnalysis& s, int w, double r) {
    gate_.pass();
    return s.compile(w, r);
  });
  tab.start_analysis({gui_->variables()[0], gui_->variables()[2]});
  ASSERT_TRUE(pump_until([&] { return gate_.arrived() >= 1; }));
  EXPECT_TRUE(tab.running());

  // Another file is opened while the worker waits: the tab empties, the run's results must not
  // come back for the new data.
  const fs::path other = dir_ / "other.csv";
  std::ofstream(other) << "x,y\n1.5,2\n2.5,3\n3.5,5\n4.5,4\n5.5,7\n";
  dialogs_->answer_open(other.string());
  dialogs_->answer_choice(1);  // Don't Save
  gui_->select_file();
  ASSERT_TRUE(pump_until([&] { return gui_->generated_descriptive() && !gui_->progressbar().shown(); }));
  gate_.release();
  ASSERT_TRUE(wait_run(tab));
  settle();
  EXPECT_TRUE(tab.all_stats()->empty());
  EXPECT_TRUE(gui_->qstats().empty());
  EXPECT_FALSE(gui_->generated_qstat());
  EXPECT_FALSE(tab.results_visible());
  EXPECT_EQ(tab.status_text(), "");
  EXPECT_FALSE(tab.choose_button().cmd("instate", "disabled").to_bool());
  EXPECT_FALSE(gui_->progressbar().shown());
}

// The tabs are rebuilt (a language change) while a run waits on its worker. The run goes on: a
// tab built meanwhile shows it running and takes its results, or, while another tab is shown, the
// project's list takes them and the next tab shows them; the failure list shows either way. A run
// whose data were replaced after the rebuild delivers nothing.
TEST_F(gui_quick_statistics, RunGoesOnWhenTheTabsAreRebuilt) {
  struct Case {
    const char* name;
    bool shown;    // the Quick Statistics tab is the one shown during the rebuild
    bool replace;  // another file is opened after the rebuild
  };
  for (const Case& c :
       {Case{"tab shown", true, false}, Case{"another tab shown", false, false}, Case{"data replaced", true, true}}) {
    SCOPED_TRACE(c.name);
    {
      std::lock_guard lock(gate_.m);
      gate_.open = false;
      gate_.waiting = 0;
    }
    shown_.clear();
    set_language("en");
    QstatsContentFrameWidget& tab = open_study();
    // The first pair waits for the rebuild, the third fails.
    auto calls = std::make_shared<std::atomic<int>>(0);
    auto failed = std::make_shared<std::string>();
    tab.set_compile([this, calls, failed](StatAnalysis& s, int w, double r) {
      const int n = ++*calls;
      if (n == 1) gate_.pass();
      if (n == 3) {
        const auto name = [&s](std::size_t k) { return std::get<StatvarPtr>(s.statvars.at(k))->name; };
        *failed = name(0) + " × " + name(1);
        return false;
      }
      return s.compile(w, r);
    });
    const VarList all = gui_->variables();
    const std::size_t planned = plan_quick_run(all).pairs.size() + plan_quick_run(all).regressions.size();
    tab.start_analysis(all);
    ASSERT_TRUE(pump_until([&] { return gate_.arrived() == 1; }));
    ASSERT_TRUE(tab.running());

    if (!c.shown) {
      gui_->switch_to_descriptives();
      tcl().update();
    }
    set_language("de");
    gui_->refresh_language();
    tcl().update();
    auto* rebuilt = dynamic_cast<QstatsContentFrameWidget*>(gui_->tab(NavOption::QSTAT));
    if (c.shown) {
      // The old tab is gone; the new one shows the run going on.
      ASSERT_NE(rebuilt, nullptr);
      EXPECT_TRUE(rebuilt->running());
      EXPECT_TRUE(rebuilt->choose_button().cmd("instate", "disabled").to_bool());
      EXPECT_NE(text(rebuilt->choose_button()), "Variablen von Interesse wählen");
    } else {
      EXPECT_EQ(rebuilt, nullptr);
    }
    if (c.replace) {
      const fs::path other = dir_ / "other.csv";
      std::ofstream(other) << "x,y\n1.5,2\n2.5,3\n3.5,5\n4.5,4\n5.5,7\n";
      dialogs_->answer_open(other.string());
      dialogs_->answer_choice(1);  // Don't Save
      gui_->select_file();
      ASSERT_TRUE(pump_until([&] { return gui_->generated_descriptive() && !gui_->progressbar().shown(); }));
    }
    gate_.release();

    if (c.replace) {
      auto* now = dynamic_cast<QstatsContentFrameWidget*>(gui_->tab(NavOption::QSTAT));
      ASSERT_NE(now, nullptr);
      ASSERT_TRUE(wait_run(*now));
      settle();
      EXPECT_TRUE(now->all_stats()->empty());
      EXPECT_TRUE(gui_->qstats().empty());
      EXPECT_FALSE(gui_->generated_qstat());
      EXPECT_FALSE(now->results_visible());
      EXPECT_FALSE(now->choose_button().cmd("instate", "disabled").to_bool());
      for (const auto& m : shown_) EXPECT_NE(m.title, "Analysis") << m.text;
    } else {
      ASSERT_TRUE(pump_until([&] { return gui_->generated_qstat(); }));
      tcl().update();
      // Every planned result but the failed pair reached the project, in its shared variables.
      EXPECT_EQ(gui_->qstats().size(), planned - 1);
      for (const auto& r : gui_->qstats()) {
        ASSERT_FALSE(r->statvars.empty());
        ASSERT_TRUE(std::holds_alternative<StatvarPtr>(r->statvars[0]));
        const StatvarPtr v = std::get<StatvarPtr>(r->statvars[0]);
        EXPECT_NE(std::find(all.begin(), all.end(), v), all.end()) << v->name;
      }
      EXPECT_TRUE(gui_->is_dirty());
      ASSERT_FALSE(shown_.empty());
      EXPECT_EQ(shown_.back().title, "Analysis");
      ASSERT_FALSE(failed->empty());
      EXPECT_NE(shown_.back().text.find(*failed), std::string::npos) << shown_.back().text;
      if (!c.shown) gui_->switch_to_qstats();
      tcl().update();
      auto* now = dynamic_cast<QstatsContentFrameWidget*>(gui_->tab(NavOption::QSTAT));
      ASSERT_NE(now, nullptr);
      EXPECT_FALSE(now->running());
      EXPECT_EQ(*now->all_stats(), gui_->qstats());
      EXPECT_TRUE(now->results_visible());
      // The rebuilt tab speaks German; its status label stays English.
      EXPECT_EQ(now->status_text().rfind("Statistic 1 / " + std::to_string(planned - 1), 0), 0u) << now->status_text();
      EXPECT_FALSE(now->choose_button().cmd("instate", "disabled").to_bool());
      EXPECT_EQ(text(now->choose_button()), "Variablen von Interesse wählen");
    }
    // The poll went on through the rebuild, so the run's end still takes the bar away.
    EXPECT_TRUE(pump_until([&] { return !gui_->progressbar().shown(); }));
    gui_.reset();
  }
}

TEST_F(gui_quick_statistics, TheChooserIsModalAndNeverRunsStaleRows) {
  QstatsContentFrameWidget& tab = open_study();
  tab.choose_button().invoke();
  tcl().update();
  ASSERT_TRUE(tab.chooser());
  // The chooser holds the input: the main window's buttons cannot open another file meanwhile.
  EXPECT_EQ(tk::grab_current(), tab.chooser()->path());

  // Closed while another tab is shown, it leaves that tab's wheel handling in place.
  gui_->switch_to_descriptives();
  const std::string summary_wheel = tcl().cmd("bind", "all", "<Button-4>").str();
  ASSERT_FALSE(summary_wheel.empty());
  tcl().cmd("wm", "protocol", tab.chooser()->path(), "WM_DELETE_WINDOW");
  tcl().cmd(tcl().cmd("wm", "protocol", tab.chooser()->path(), "WM_DELETE_WINDOW").str());
  tcl().update();
  EXPECT_FALSE(tab.chooser());
  EXPECT_EQ(tk::grab_current(), "");
  EXPECT_EQ(tcl().cmd("bind", "all", "<Button-4>").str(), summary_wheel);

  // Replacing the data closes a chooser that lists the old variables.
  gui_->switch_to_qstats();
  tab.choose_button().invoke();
  tcl().update();
  ASSERT_TRUE(tab.chooser());
  tab.update_variables({});
  EXPECT_FALSE(tab.chooser());
  EXPECT_EQ(tk::grab_current(), "");

  // A run of fewer than two variables never starts and hands nothing back.
  const bool dirty = gui_->is_dirty();
  tab.start_analysis({});
  tab.start_analysis({gui_->variables()[0]});
  EXPECT_FALSE(tab.running());
  settle();
  EXPECT_FALSE(gui_->generated_qstat());
  EXPECT_EQ(gui_->is_dirty(), dirty);
  EXPECT_FALSE(tab.choose_button().cmd("instate", "disabled").to_bool());
}

// A Remove in the tab stays a Remove when the tabs are built anew (Apply in the settings, a
// language change): the list, Export all, Multiple Comparisons and the saved project lack it.
TEST_F(gui_quick_statistics, ARemovedResultStaysRemovedThroughARebuild) {
  QstatsContentFrameWidget& tab = open_study();
  tab.start_analysis(gui_->variables());
  ASSERT_TRUE(wait_run(tab));
  const std::size_t n = tab.all_stats()->size();
  ASSERT_GE(n, 2u);
  const std::string path = (dir_ / "removed.torvx").string();
  dialogs_->answer_save(path);
  gui_->save_project();
  ASSERT_TRUE(pump_until([&] { return !gui_->project_job_running(); }));
  ASSERT_FALSE(gui_->is_dirty());
  const auto removed = tab.result_view().shown();
  ASSERT_TRUE(removed);
  tab.result_view().remove_button().invoke();
  tcl().update();
  EXPECT_TRUE(gui_->is_dirty()) << "a Remove changes the project";

  set_language("de");
  gui_->refresh_language();
  tcl().update();
  const auto lacks_it = [&](const ResultList& l) {
    return l.size() == n - 1 && std::find(l.begin(), l.end(), removed) == l.end();
  };
  auto* rebuilt = dynamic_cast<QstatsContentFrameWidget*>(gui_->tab(NavOption::QSTAT));
  ASSERT_NE(rebuilt, nullptr);
  EXPECT_TRUE(lacks_it(*rebuilt->all_stats())) << "the list Export all writes";
  EXPECT_TRUE(lacks_it(gui_->qstats()));
  gui_->switch_to_mcorr();
  auto* mc = dynamic_cast<MultiplicityContentFrameWidget*>(gui_->tab(NavOption::MCORR));
  ASSERT_NE(mc, nullptr);
  EXPECT_FALSE(mc->model().rows().empty());
  for (const auto& row : mc->model().rows()) EXPECT_NE(row.stat, removed);

  dialogs_->answer_save(path);
  gui_->save_project();
  ASSERT_TRUE(pump_until([&] { return !gui_->project_job_running(); }));
  set_language("en");
  gui_.reset();
  make_gui(path);
  ASSERT_TRUE(pump_until([&] { return gui_->tab(NavOption::DESC) && !gui_->progressbar().shown(); }));
  EXPECT_EQ(gui_->qstats().size(), n - 1) << "the saved project";
}

// A ticked result removed here leaves the Multiple Comparisons family at once, whether the tab is
// shown again before the save or not: the saved family is the one the tab shows, the reopened
// project opens without a warning, and a result run again under the removed one's key is not
// ticked in its place, before the save as after the reopening. A tick is a choice the project
// keeps: it marks the project modified.
TEST_F(gui_quick_statistics, ARemovedTickedResultLeavesTheSavedFamily) {
  for (const bool shown_before_save : {false, true}) {
    SCOPED_TRACE(shown_before_save ? "the tab shown before the save" : "saved before the tab is shown");
    QstatsContentFrameWidget& tab = open_study();
    tab.start_analysis(gui_->variables());
    ASSERT_TRUE(wait_run(tab));
    const std::string path = (dir_ / "family.torvx").string();
    dialogs_->answer_save(path);
    gui_->save_project();
    ASSERT_TRUE(pump_until([&] { return !gui_->project_job_running(); }));
    ASSERT_FALSE(gui_->is_dirty());

    gui_->switch_to_mcorr();
    auto* mc = dynamic_cast<MultiplicityContentFrameWidget*>(gui_->tab(NavOption::MCORR));
    ASSERT_NE(mc, nullptr);
    mc->select_shown();
    EXPECT_TRUE(gui_->is_dirty()) << "ticking the family changes the project";
    const auto ticked = mc->model().selection();
    ASSERT_GE(ticked.size(), 2u);

    gui_->switch_to_qstats();
    tcl().update();
    const auto removed = tab.result_view().shown();
    ASSERT_TRUE(removed);
    const auto& rows = mc->model().rows();
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.stat == removed; });
    ASSERT_NE(row, rows.end()) << "the shown result is one of the family";
    const std::string removed_key = row->key, removed_label = row->test + ": " + row->variables;
    ASSERT_EQ(ticked.count(removed_key), 1u);
    tab.result_view().remove_button().invoke();
    tcl().update();
    if (shown_before_save) {
      gui_->switch_to_mcorr();
      tcl().update();
    }
    auto expected = ticked;
    expected.erase(removed_key);
    dialogs_->answer_save(path);
    gui_->save_project();
    ASSERT_TRUE(pump_until([&] { return !gui_->project_job_running(); }));

    gui_.reset();
    dialogs_ = std::make_shared<tk::FakeDialogs>();
    tk::set_dialogs(dialogs_);
    make_gui(path);
    ASSERT_TRUE(pump_until([&] { return gui_->tab(NavOption::DESC) && !gui_->progressbar().shown(); }));
    settle();
    for (const auto& c : dialogs_->calls()) EXPECT_NE(c.kind, "message") << c.title << ": " << c.text;
    gui_->switch_to_mcorr();
    mc = dynamic_cast<MultiplicityContentFrameWidget*>(gui_->tab(NavOption::MCORR));
    ASSERT_NE(mc, nullptr);
    EXPECT_EQ(mc->model().selection(), expected);
    // The family says which result left it, as it did before the save.
    EXPECT_NE(mc->model().family_change_text().find(removed_label), std::string::npos)
        << mc->model().family_change_text();
    EXPECT_FALSE(gui_->is_dirty()) << "showing the tab chooses nothing";
    // The same test run again on the same variables: a new result, not ticked.
    gui_->switch_to_qstats();
    tcl().update();
    auto* again = dynamic_cast<QstatsContentFrameWidget*>(gui_->tab(NavOption::QSTAT));
    ASSERT_NE(again, nullptr);
    again->start_analysis(gui_->variables());
    ASSERT_TRUE(wait_run(*again));
    gui_->switch_to_mcorr();
    tcl().update();
    EXPECT_EQ(mc->model().selection(), expected) << "a result run again stays out of the family";
    gui_.reset();
    fs::remove(path);
  }
}

// The first visit of the tab with results already there (a reopened project) draws the first
// picture for the column it is shown in, not at the figure's own size, which the column cuts.
TEST_F(gui_quick_statistics, TheFirstPictureOfAReopenedProjectFitsItsColumn) {
  QstatsContentFrameWidget& tab = open_study();
  const VarList vars = gui_->variables();
  tab.start_analysis({vars[0], vars[1]});
  ASSERT_TRUE(wait_run(tab));
  const std::string path = (dir_ / "first_picture.torvx").string();
  dialogs_->answer_save(path);
  gui_->save_project();
  ASSERT_TRUE(pump_until([&] { return !gui_->project_job_running(); }));
  gui_.reset();
  make_gui(path);
  ASSERT_TRUE(pump_until(
      [&] { return !gui_->qstats().empty() && gui_->tab(NavOption::DESC) && !gui_->progressbar().shown(); }));
  gui_->switch_to_qstats();
  auto* shown = dynamic_cast<QstatsContentFrameWidget*>(gui_->tab(NavOption::QSTAT));
  ASSERT_NE(shown, nullptr);
  const auto& view = shown->result_view();
  ASSERT_TRUE(pump_until([&] { return !view.drawing() && view.picture_label().has_value(); }));
  settle();
  ASSERT_TRUE(pump_until([&] { return !view.drawing() && view.picture_label().has_value(); }));
  const tk::Widget label = *view.picture_label();
  const tk::Widget column = label.winfo_parent().winfo_parent();
  const int picture_w = tcl().cmd("image", "width", label.cget_str("-image")).to_int();
  EXPECT_LE(picture_w, label.winfo_parent().winfo_width()) << "the picture fits its column";
  EXPECT_NEAR(picture_w, 0.85 * column.winfo_width(), 2.0) << "drawn for the column as it is shown";
}

// Too few variables ticked: the message opens over the chooser, which holds the input, and its
// Close button closes it.
TEST_F(gui_quick_statistics, TooFewVariablesIsSaidOverTheChooserAndCanBeClosed) {
  QstatsContentFrameWidget& tab = open_study();
  tab.choose_button().invoke();
  tcl().update();
  ASSERT_TRUE(tab.chooser());
  pick(*tab.chooser_list(), {0});
  tcl().cmd(tab.chooser_analyse()->path(), "invoke");
  tcl().update();
  const std::optional<tk::Widget> shown = message_over_chooser(tab);
  ASSERT_TRUE(shown) << "the message is the chooser's own window";
  EXPECT_TRUE(shown_.empty()) << "nothing opens over the main window";
  EXPECT_EQ(tk::grab_current(), tab.chooser()->path());
  // The Close button is the window's last button: press it as a user would.
  std::optional<tk::Widget> close;
  for (const auto& c : descendants_of(*shown))
    if (c.winfo_class() == "TButton" && c.cget_str("-text") == "Close") close = c;
  ASSERT_TRUE(close);
  tcl().cmd(close->path(), "invoke");
  tcl().update();
  EXPECT_FALSE(tcl().window_exists(shown->path()));
  ASSERT_TRUE(tab.chooser()) << "the chooser stays open";
  EXPECT_EQ(tk::grab_current(), tab.chooser()->path());
  EXPECT_FALSE(tab.running());
}

// One wheel step over a table whose rows do not all show scrolls that table, not the column
// around it too.
TEST_F(gui_quick_statistics, TheWheelOverALongTableScrollsOnlyTheTable) {
  QstatsContentFrameWidget& tab = open_study();
  const VarList vars = gui_->variables();
  auto s = std::make_shared<StatAnalysis>(vars[0], vars[2]);
  s->v1 = s->statvars[0];
  s->v2 = s->statvars[1];
  s->test = std::string(StatAnalysis::TEST_KAPLANMEIER);
  std::string long_text;
  for (int i = 0; i < 80; ++i) long_text += "line " + std::to_string(i) + "\n";
  s->result_text = long_text;
  Table survival;
  std::vector<double> times, at_risk;
  for (int i = 0; i < 60; ++i) {
    times.push_back(i);
    at_risk.push_back(60 - i);
  }
  survival.add_column("Time", Column::floats(times));
  survival.add_column("At Risk", Column::floats(at_risk));
  s->survival_tables = TableMap{{"all", survival}};
  tab.init_stats({s});
  tcl().update();
  settle();
  ASSERT_EQ(tab.result_view().shown(), s);
  ASSERT_FALSE(tab.result_view().trees().empty());
  const tk::Widget tree = tk::Widget::from_path(tab.result_view().trees().back().path);
  const tk::Canvas& canvas = tab.result_view().descriptive_canvas();
  const auto top_of = [](const tk::Widget& w) { return w.cmd("yview").to_list()[0].to_double(); };
  ASSERT_LT(tree.cmd("yview").to_list()[1].to_double(), 1.0) << "the table shows only some rows";
  ASSERT_TRUE(tab.result_view().descriptive_scroll_bar_set()) << "the column overflows";
  // Bring the table into view, as a user scrolling down to it would.
  canvas.yview_moveto(std::max(
      0.0, static_cast<double>(tree.winfo_y()) / std::max(1, tab.result_view().descriptive_frame().winfo_height())));
  tcl().update();
  const double column_before = top_of(canvas);
  tcl().event_generate(
      tree.path(), "<Button-5>",
      {{"-x", 10}, {"-y", 10}, {"-rootx", tree.winfo_rootx() + 10}, {"-rooty", tree.winfo_rooty() + 10}});
  tcl().update();
  EXPECT_GT(top_of(tree), 0.0) << "the table scrolled";
  EXPECT_DOUBLE_EQ(top_of(canvas), column_before) << "the column stayed";
  EXPECT_EQ(tab.result_view().shown(), s);
}

TEST_F(gui_quick_statistics, ANewFileClearsTheSearchAndTheFilters) {
  QstatsContentFrameWidget& tab = open_study();
  tab.search_field().cmd("insert", "end", "score");
  tab.show_stats_search();
  tab.type_buttons().at(1).invoke();
  tab.significant_box().invoke();
  ASSERT_EQ(tab.browser().search(), "score");
  ASSERT_TRUE(tab.browser().significant_only());
  ASSERT_NE(tab.browser().type_label(), "All");

  const fs::path other = dir_ / "other.csv";
  std::ofstream(other) << "x,y\n1.5,2\n2.5,3\n3.5,5\n4.5,4\n5.5,7\n";
  dialogs_->answer_open(other.string());
  dialogs_->answer_choice(1);  // Don't Save
  gui_->select_file();
  ASSERT_TRUE(pump_until([&] { return gui_->generated_descriptive() && !gui_->progressbar().shown(); }));
  EXPECT_EQ(tab.search_field().cmd("get").str(), "");
  EXPECT_EQ(tab.browser().search(), "");
  EXPECT_FALSE(tab.browser().significant_only());
  EXPECT_EQ(tab.significant_box().cmd("instate", "selected").to_bool(), false);
  EXPECT_EQ(tab.browser().type_label(), "All");
  EXPECT_EQ(tab.all_button().cget_str("-style"), "nav_selected.TButton");
  EXPECT_EQ(tab.type_buttons().at(1).cget_str("-style"), "nav_not_selected.TButton");
}

TEST_F(gui_quick_statistics, RunComputesOnTheVariablesAsTheyWereWhenItStarted) {
  // x has two far outliers; the Data Summary may trim them and retype x while the run goes on.
  const fs::path file = dir_ / "outliers.csv";
  {
    std::ofstream out(file);
    out << "x,g\n";
    for (int i = 0; i < 30; ++i)
      out << 10 + (i * 7) % 23 << "." << i % 10 << ","
          << "abc"[i % 3] << "\n";
    out << "500,a\n900,b\n";
  }
  QstatsContentFrameWidget& tab = open_study(file.string());
  const StatvarPtr x = gui_->variables()[0], g = gui_->variables()[1];
  ASSERT_EQ(x->type, "continuous");
  const int width = quick_figure_width(tab.frame().winfo_width());
  const QuickRunOutcome before = run_quick_statistics(DetachedVariables().copies_of({x, g}), width, kQuickAspectRatio);
  ASSERT_EQ(before.results.size(), 1u);

  tab.set_compile([this](StatAnalysis& s, int w, double r) {
    gate_.pass();
    return s.compile(w, r);
  });
  tab.start_analysis({x, g});
  ASSERT_TRUE(pump_until([&] { return gate_.arrived() >= 1; }));

  // On the Tk thread, as the variable pane does it, while the worker waits.
  x->delete_outliers();
  x->change_type(Statvar::TYPE_CATEGORICAL);
  const QuickRunOutcome after = run_quick_statistics(DetachedVariables().copies_of({x, g}), width, kQuickAspectRatio);
  ASSERT_EQ(after.results.size(), 1u);
  // The change matters: a run started now computes something else.
  ASSERT_NE(after.results[0]->test.value_or("") + after.results[0]->result_text,
            before.results[0]->test.value_or("") + before.results[0]->result_text);

  gate_.release();
  ASSERT_TRUE(wait_run(tab));
  ASSERT_EQ(tab.all_stats()->size(), 1u);
  const auto& got = *tab.all_stats()->front();
  EXPECT_EQ(got.test, before.results[0]->test);
  EXPECT_EQ(got.result_text, before.results[0]->result_text);
  // Handed over, the result refers to the window's own variables again.
  ASSERT_TRUE(got.v1);
  EXPECT_EQ(std::get<StatvarPtr>(*got.v1), x);
  EXPECT_EQ(got.variable_names(), (std::vector<std::string>{"x", "g"}));
}

// A pair that cannot be computed is listed in the failure window with the reason its analysis
// gave, in the interface language: a group of one value leaves the test without a sample.
TEST_F(gui_quick_statistics, TheFailureWindowGivesEachPairsReasonInTheInterfaceLanguage) {
  const fs::path file = dir_ / "one_in_a_group.csv";
  {
    std::ofstream out(file);
    out << "score,g\n";
    for (int i = 0; i < 20; ++i)
      out << 10 + (i * 7) % 23 << "." << i % 10 << ","
          << "ab"[i % 2] << "\n";
    out << "17.5,c\n";
  }
  struct Case {
    const char* lang;
    std::string heading, reason;
  } cases[] = {
      {"en", "Some analyses could not be computed:\n", "At least one group has insufficient sample size."},
      {"de", "Einige Analysen ließen sich nicht berechnen:\n", "Mindestens eine Gruppe hat zu wenige Werte."},
  };
  for (const Case& c : cases) {
    set_language(c.lang);
    GUISettings::modify([&](SettingsValues& v) { v.LANGUAGE = c.lang; });
    shown_.clear();
    QstatsContentFrameWidget& tab = open_study(file.string());
    const StatvarPtr score = gui_->variables()[0], g = gui_->variables()[1];
    ASSERT_EQ(g->type, "categorical") << c.lang;
    tab.start_analysis({score, g});
    ASSERT_TRUE(wait_run(tab)) << c.lang;
    const auto failure = [&] {
      return std::find_if(shown_.begin(), shown_.end(), [](const ShownMessage& m) { return m.type == "ERROR"; });
    };
    ASSERT_TRUE(pump_until([&] { return failure() != shown_.end(); })) << c.lang;
    EXPECT_EQ(failure()->title, "Analysis") << c.lang;
    EXPECT_EQ(failure()->text, c.heading + "score \u00d7 g: " + c.reason) << c.lang;
    EXPECT_TRUE(tab.all_stats()->empty()) << c.lang;
  }
  set_language("en");
}

TEST_F(gui_quick_statistics, NoEligibleVariables) {
  const fs::path dates = dir_ / "dates.csv";
  std::ofstream(dates) << "when\n2024-01-01\n2024-02-03\n2024-03-05\n";
  QstatsContentFrameWidget& tab = open_study(dates.string());
  tab.choose_button().invoke();
  tcl().update();
  EXPECT_FALSE(tab.chooser());
  ASSERT_FALSE(shown_.empty());
  EXPECT_EQ(shown_.back().title, "Variables");
  EXPECT_EQ(shown_.back().text, "No eligible variables found in the dataset.");
}

// --- Reports -----------------------------------------------------------------------------------

// The .docx files in `dir` whose names start with `stem`.
std::vector<fs::path> documents(const fs::path& dir, const std::string& stem) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".docx" && e.path().filename().string().rfind(stem, 0) == 0) out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

std::size_t count_prefix(const std::vector<std::string>& texts, const std::string& prefix) {
  return static_cast<std::size_t>(
      std::count_if(texts.begin(), texts.end(), [&](const std::string& t) { return t.rfind(prefix, 0) == 0; }));
}

TEST_F(gui_quick_statistics, ReportButtonsWriteDocuments) {
  QstatsContentFrameWidget& tab = open_study();
  const auto& vars = gui_->variables();
  tab.start_analysis({vars[0], vars[3], vars[2]});  // score, sex, group: three pairs and two models
  ASSERT_TRUE(wait_run(tab));
  ASSERT_EQ(tab.all_stats()->size(), 5u) << (shown_.empty() ? "" : shown_.back().text);
  shown_.clear();
  EXPECT_EQ(text(tab.export_displayed_button()), "Export displayed");
  EXPECT_EQ(text(tab.export_all_button()), "Export all");
  EXPECT_EQ(text(tab.compile_report_button()), "Compile Report");

  // Export all: one file named after the chosen path and the date, a page per result.
  dialogs_->answer_save((dir_ / "all.docx").string());
  tab.export_all_button().invoke();
  ASSERT_TRUE(pump_until([&] { return !shown_.empty(); }));
  EXPECT_EQ(shown_.back().title, "Export to file");
  EXPECT_EQ(shown_.back().type, "INFO");
  const auto& save = dialogs_->calls().back();
  EXPECT_EQ(save.kind, "save_file");
  EXPECT_EQ(save.title, "Save report as\u2026");
  EXPECT_EQ(save.file.default_extension, ".docx");
  ASSERT_EQ(save.file.filetypes.size(), 1u);
  EXPECT_EQ(save.file.filetypes[0].label, "Word document");
  EXPECT_EQ(save.file.filetypes[0].patterns, (std::vector<std::string>{"*.docx"}));
  auto files = documents(dir_, "all_");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_NE(shown_.back().text.find((dir_ / "all").string()), std::string::npos) << shown_.back().text;
  EXPECT_TRUE(pump_until([&] { return !gui_->progressbar().shown(); }));
  if (python_docx()) {
    const auto paras = testing::docx_paragraphs(files[0]);
    EXPECT_EQ(count_prefix(paras, "Detailed Results"), 5u);
    EXPECT_EQ(count_prefix(paras, "Results Multiple Linear Regression: score"), 1u);
    EXPECT_EQ(count_prefix(paras, "Results Multiple Logical Regression: sex"), 1u);
  }

  // Export displayed: only the listed results (the linear model).
  tab.test_buttons()[7].invoke();  // Mult. Linear
  ASSERT_EQ(tab.browser().display_stats().size(), 1u);
  shown_.clear();
  dialogs_->answer_save((dir_ / "shown.docx").string());
  tab.export_displayed_button().invoke();
  ASSERT_TRUE(pump_until([&] { return !shown_.empty(); }));
  EXPECT_EQ(shown_.back().title, "Export to file");
  files = documents(dir_, "shown_");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_GT(fs::file_size(files[0]), 1000u);
  if (python_docx()) {
    const auto paras = testing::docx_paragraphs(files[0]);
    EXPECT_EQ(count_prefix(paras, "Detailed Results"), 1u);
    EXPECT_EQ(count_prefix(paras, "Results Multiple Linear Regression: score"), 1u);
  }
  tab.all_button().invoke();

  // Compile Report: the summary document at the chosen path, over all results.
  shown_.clear();
  const fs::path summary = dir_ / "summary.docx";
  dialogs_->answer_save(summary.string());
  tab.compile_report_button().invoke();
  ASSERT_TRUE(pump_until([&] { return !shown_.empty(); }));
  EXPECT_EQ(shown_.back().type, "INFO");
  EXPECT_EQ(shown_.back().title, "Compile Report");
  EXPECT_EQ(shown_.back().text, "Report saved:\n" + summary.string());
  ASSERT_TRUE(fs::exists(summary));
  if (python_docx()) {
    const auto paras = testing::docx_paragraphs(summary);
    ASSERT_FALSE(paras.empty());
    EXPECT_EQ(paras[0], "Statistical Analysis Report");
    EXPECT_EQ(count_prefix(paras, "Finding "), 3u);
    bool intro = false;
    for (const auto& p : paras)
      intro |= p.rfind("This report summarises 5 statistical analyses performed on the selected variables.", 0) == 0;
    EXPECT_TRUE(intro);
  }

  // A cancelled dialog writes nothing and shows nothing.
  shown_.clear();
  dialogs_->answer_save(std::nullopt);
  tab.compile_report_button().invoke();
  dialogs_->answer_save(std::nullopt);
  tab.export_all_button().invoke();
  settle();
  EXPECT_TRUE(shown_.empty());
  EXPECT_FALSE(gui_->progressbar().shown());
  EXPECT_TRUE(dialogs_->all_answered());
}

TEST_F(gui_quick_statistics, ReportFailuresShowErrorWindows) {
  QstatsContentFrameWidget& tab = open_study();

  // Nothing to report yet: no dialog, an error each.
  tab.export_all_button().invoke();
  tab.export_displayed_button().invoke();
  tab.compile_report_button().invoke();
  ASSERT_EQ(shown_.size(), 3u);
  EXPECT_EQ(shown_[0].type, "ERROR");
  EXPECT_EQ(shown_[0].title, "Export");
  EXPECT_EQ(shown_[0].text, "No results to export.");
  EXPECT_EQ(shown_[1].title, "Export");
  EXPECT_EQ(shown_[2].type, "ERROR");
  EXPECT_EQ(shown_[2].title, "Compile Report");
  EXPECT_EQ(shown_[2].text, "No analysis results available. Run an analysis first.");
  EXPECT_TRUE(dialogs_->calls().empty() || dialogs_->calls().back().kind != "save_file");

  const auto& vars = gui_->variables();
  tab.start_analysis({vars[0], vars[1]});
  ASSERT_TRUE(wait_run(tab));
  ASSERT_EQ(tab.all_stats()->size(), 1u);

  // Filters that list nothing: "Export displayed" has nothing to export.
  tab.test_buttons()[0].invoke();  // Chi-Squared
  ASSERT_TRUE(tab.browser().display_stats().empty());
  shown_.clear();
  tab.export_displayed_button().invoke();
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].text, "No results to export.");
  tab.all_button().invoke();

  // A folder that does not exist: the writers fail, and say so as errors.
  const fs::path nowhere = dir_ / "no_such_folder" / "deeper";
  shown_.clear();
  dialogs_->answer_save((nowhere / "r.docx").string());
  tab.export_all_button().invoke();
  ASSERT_TRUE(pump_until([&] { return !shown_.empty(); }));
  EXPECT_EQ(shown_.back().type, "ERROR");
  EXPECT_EQ(shown_.back().title, "Export error");
  EXPECT_EQ(shown_.back().text.rfind("Error", 0), 0u) << shown_.back().text;
  EXPECT_TRUE(pump_until([&] { return !gui_->progressbar().shown(); }));

  shown_.clear();
  dialogs_->answer_save((nowhere / "s.docx").string());
  tab.compile_report_button().invoke();
  ASSERT_TRUE(pump_until([&] { return !shown_.empty(); }));
  EXPECT_EQ(shown_.back().type, "ERROR");
  EXPECT_EQ(shown_.back().title, "Compile Report");
  EXPECT_EQ(shown_.back().text.rfind("Failed to generate report:\n", 0), 0u) << shown_.back().text;
  EXPECT_FALSE(fs::exists(nowhere));
}

}  // namespace
}  // namespace tvx::gui

namespace tvx::gui {
namespace {

// The procedure behind a result's pairwise table picked in the selector: the next run of the test
// uses it, and a saved and reopened project keeps the table and switches again.
TEST_F(gui_quick_statistics, gui_posthoc_SwitchIsKeptForTheNextRunAndInTheProject) {
  QstatsContentFrameWidget& tab = open_study();
  const std::string anova(StatAnalysis::TEST_ANOVA);
  const auto newest_anova = [&]() -> std::shared_ptr<StatAnalysis> {
    const auto& all = gui_->qstats();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
      if ((*it)->test == anova) return *it;
    return nullptr;
  };
  const auto pick = [&](const std::string& key) {
    const auto& w = tab.result_view().posthoc_widgets();
    ASSERT_TRUE(w);
    const PosthocSelectorModel* m = tab.result_view().posthoc_model();
    for (const auto& o : m->options())
      if (o.key == key) w->method_box.cmd("set", o.decorated);
    w->method_box.event_generate("<<ComboboxSelected>>");
  };
  const auto recomputed = [&](const std::string& key) {
    return pump_until([&] {
      const auto& s = tab.result_view().shown();
      return s && !PosthocRecomputations::instance().running(s.get()) && s->current_posthoc() == key &&
             tab.result_view().posthoc_widgets();
    });
  };
  const auto vars = gui_->variables();  // score, age, group, sex
  tab.start_analysis({vars[0], vars[2]});
  ASSERT_TRUE(wait_run(tab));
  ASSERT_TRUE(show_pair(tab, "score", "group"));
  ASSERT_EQ(tab.result_view().shown()->test, anova);
  ASSERT_TRUE(tab.result_view().posthoc_widgets());
  pick("games_howell");
  ASSERT_TRUE(recomputed("games_howell"));
  EXPECT_EQ(GUISettings::get_default_posthoc(anova), "games_howell");

  // The next run of the test (which replaces the list) starts with it.
  const auto first = tab.result_view().shown();
  tab.start_analysis({vars[0], vars[2]});
  ASSERT_TRUE(wait_run(tab));
  ASSERT_TRUE(newest_anova());
  ASSERT_NE(newest_anova(), first);
  EXPECT_EQ(newest_anova()->current_posthoc(), "games_howell");
  EXPECT_EQ(newest_anova()->pairwise_test, "Pairwise Comparisons (Games-Howell (unequal variances)):");

  // Saved and reopened: the table comes back, and the selector switches it again.
  const std::string path = (dir_ / "posthoc.torvx").string();
  dialogs_->answer_save(path);
  gui_->save_project();
  ASSERT_TRUE(pump_until([&] { return !gui_->project_job_running(); }));
  ASSERT_TRUE(fs::exists(path));
  const std::size_t saved = gui_->qstats().size();
  gui_.reset();
  make_gui(path);
  ASSERT_TRUE(pump_until(
      [&] { return gui_->qstats().size() == saved && gui_->tab(NavOption::DESC) && !gui_->progressbar().shown(); }));
  ASSERT_TRUE(newest_anova());
  EXPECT_EQ(newest_anova()->current_posthoc(), "games_howell");
  gui_->switch_to_qstats();
  tcl().update();
  auto* reopened = dynamic_cast<QstatsContentFrameWidget*>(gui_->tab(NavOption::QSTAT));
  ASSERT_NE(reopened, nullptr);
  QstatsContentFrameWidget& again = *reopened;
  const auto& listed = again.browser().display_stats();
  const auto last = std::find(listed.begin(), listed.end(), newest_anova());
  ASSERT_NE(last, listed.end());
  again.scroll_widgets({"moveto", std::to_string((static_cast<double>(last - listed.begin()) + 0.5) / listed.size())});
  again.reset_scroll_distance();
  tcl().update();
  ASSERT_EQ(again.result_view().shown(), newest_anova());
  const auto& w = again.result_view().posthoc_widgets();
  ASSERT_TRUE(w);
  for (const auto& opt : again.result_view().posthoc_model()->options())
    if (opt.key == "welch_holm") w->method_box.cmd("set", opt.decorated);
  w->method_box.event_generate("<<ComboboxSelected>>");
  ASSERT_TRUE(pump_until([&] {
    const auto& s = again.result_view().shown();
    return s && !PosthocRecomputations::instance().running(s.get()) && s->current_posthoc() == "welch_holm";
  }));
  EXPECT_EQ(GUISettings::get_default_posthoc(anova), "welch_holm");
}

}  // namespace
}  // namespace tvx::gui
