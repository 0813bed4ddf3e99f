// The special set-up frames under a real Tk (run under Xvfb), as a new user meets them: a data
// file opened through the scripted dialog, variables moved into the selection, each frame built,
// its widgets as they start, a pick from a list that refills or relabels, a run whose results
// reach the tab, and the refusals; then the panels of the last analyses run end to end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "core/global_settings.h"
#include "core/language.h"
#include "core/process_state.h"
#include "gui/custom_statistics_tab.h"
#include "gui/main_window.h"
#include "gui/variable_test_window.h"
#include "gui_fixture.h"
#include "tk/interp.h"

namespace tvx::gui {
namespace {

using testing::pump_until;
using testing::settle;

const std::string kPanels = std::string(TVX_TEST_DATA_DIR) + "/workspace/panels.csv";

// With TVX_SCREENSHOT_DIR set, a picture under that name (for looking at the frames by eye; the
// tests assert nothing on it): of the whole display, or of one window.
void setup_screenshot(const std::string& name, const tk::Toplevel* window = nullptr) {
  const char* dir = std::getenv("TVX_SCREENSHOT_DIR");
  if (!dir) return;
  // The pointer off the window, so that no tooltip of a test button covers the panel.
  if (window) {
    EXPECT_EQ(std::system("xdotool mousemove 1919 1079"), 0);
  }
  for (int i = 0; i < 5; ++i) {
    tcl().update();
    settle();
  }
  std::string crop;
  if (window)
    crop = " -crop " + std::to_string(window->winfo_width()) + "x" + std::to_string(window->winfo_height()) + "+" +
           std::to_string(window->winfo_rootx()) + "+" + std::to_string(window->winfo_rooty()) + " +repage";
  const std::string cmd = "import -window root" + crop + " '" + std::string(dir) + "/" + name + ".png'";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}

class gui_setup_panels : public testing::AppTest {
 protected:
  gui_setup_panels() : AppTest("guisp", ".sp", "1600x900+0+0") {}
  void drop_windows() override {
    gui_.reset();
    if (is_custom_stat_window_open()) close_custom_stat_window();
  }

  CstatsContentFrameWidget& open_panels() {
    KestrovaGUI::Options o;
    o.window = tk::Widget::from_path(top_);
    o.size_window = false;
    o.show_message = [](const ShownMessage&) {};
    gui_ = std::make_unique<KestrovaGUI>("9.9", std::nullopt, o);
    tcl().update();
    dialogs_->answer_open(kPanels);
    gui_->select_file();
    EXPECT_TRUE(pump_until([&] { return gui_->generated_descriptive() && !gui_->progressbar().shown(); }));
    gui_->switch_to_cstats();
    tcl().update();
    auto* tab = dynamic_cast<CstatsContentFrameWidget*>(gui_->tab(NavOption::CSTAT));
    EXPECT_NE(tab, nullptr);
    tab->variable_test_button().invoke();
    tcl().update();
    EXPECT_NE(tab->variable_test(), nullptr);
    return *tab;
  }

  static void select_only(SelectStatVarFrame& w, const std::vector<std::string>& names) {
    w.deselect_all_vars();
    for (const auto& n : names) {
      const auto all = w.all_list().get_all();
      const auto it = std::find(all.begin(), all.end(), n);
      ASSERT_NE(it, all.end()) << n;
      w.move_to_selected(static_cast<int>(it - all.begin()));
    }
    tcl().update();
  }

  // The widgets of run `k` of the frames of kind `special`.
  static const SelectStatVarFrame::RunWidgets& run_of(const SelectStatVarFrame& w, const std::string& special,
                                                      std::size_t k = 0) {
    std::size_t seen = 0;
    for (const auto& f : w.panel()->view().frames)
      if (f.special == special)
        for (const auto& r : f.runs)
          if (seen++ == k)
            for (const auto& rw : w.run_widgets())
              if (rw.button == r.button) return rw;
    ADD_FAILURE() << "no run " << k << " of " << special;
    return w.run_widgets().front();
  }

  static void pick(const tk::ttk::Combobox& box, const std::string& text) {
    box.set(text);
    tcl().event_generate(box.path(), "<<ComboboxSelected>>");
    tcl().update();
  }

  static bool wait_batch(CstatsContentFrameWidget& tab) {
    return pump_until([&] { return !tab.batch_running(); });
  }

  static std::vector<std::string> names_of_result(const CstatsContentFrameWidget& tab, std::size_t i) {
    return tab.browser().all_stats().at(i)->variable_names();
  }

  // The four special frames on a narrow screen, in the language set: every run's boxes and button
  // stay inside the window, each run wrapping on its own instead of sharing columns with the
  // longest one (the three dates and their group).
  void expect_frames_fit_a_narrow_window(const std::string& lang) {
    auto& tab = open_panels();
    auto& w = *tab.variable_test();
    const auto window = tab.variable_test_window();
    ASSERT_TRUE(window);
    // As on a screen 1210 pixels wide, the window standing 100 pixels from its left edge.
    const int narrow = 1100;
    window->maxsize(narrow, 1000);
    struct Case {
      std::string_view test;
      std::vector<std::string> selected;
      std::size_t runs;
      std::string shot;
    };
    const std::vector<Case> cases = {
        {StatAnalysis::TEST_WILCOXON, {"SBP_0", "SBP_3", "SBP_12"}, 1, "setup_paired_columns"},
        {StatAnalysis::TEST_FRIEDMAN, {"SBP_0", "SBP_3", "SBP_12"}, 1, "setup_wide_format"},
        {StatAnalysis::TEST_KENDALLW, {"SBP_0", "SBP_3", "SBP_12", "SBP_24", "arm"}, 2, "setup_stratified_raters"},
        {StatAnalysis::TEST_KAPLANMEIER, {"months", "Status", "arm", "start", "event", "end"}, 4, "setup_survival"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.test) + " " + lang);
      select_only(w, c.selected);
      w.prepare_statistics(std::string(c.test));
      ASSERT_NE(w.panel(), nullptr);
      ASSERT_EQ(w.run_widgets().size(), c.runs);
      for (int i = 0; i < 5; ++i) {
        tcl().update();
        settle();
      }
      const int left = window->winfo_rootx();
      const int right = left + window->winfo_width();
      EXPECT_LE(window->winfo_width(), narrow);
      for (const auto& r : w.run_widgets()) {
        ASSERT_TRUE(r.run);
        EXPECT_GE(r.run->winfo_rootx(), left) << "run button " << r.button;
        EXPECT_LE(r.run->winfo_rootx() + r.run->winfo_width(), right) << "run button " << r.button;
        for (const auto& box : r.roles)
          if (box) {
            EXPECT_LE(box->winfo_rootx() + box->winfo_width(), right) << "run " << r.button << " " << box->get();
          }
        if (r.subject) {
          EXPECT_LE(r.subject->winfo_rootx() + r.subject->winfo_width(), right);
        }
      }
      setup_screenshot(c.shot + "_" + lang, &*window);
    }
  }

  std::unique_ptr<KestrovaGUI> gui_;
};

TEST_F(gui_setup_panels, PairedWideAndStratifiedFramesRunIntoTheTab) {
  auto& tab = open_panels();
  auto& w = *tab.variable_test();

  // Paired columns: three pairs named after the file's headers, the count ticked.
  select_only(w, {"SBP_0", "SBP_3", "SBP_12"});
  w.prepare_statistics(std::string(StatAnalysis::TEST_WILCOXON));
  ASSERT_NE(w.panel(), nullptr);
  {
    const auto& r = run_of(w, "paired_columns");
    ASSERT_TRUE(r.bonferroni);
    EXPECT_EQ(r.bonferroni->get_str(), "1");
    ASSERT_TRUE(r.note);
    EXPECT_EQ(r.note->cget_str("-text"), "All variables, two-by-two paired");
    setup_screenshot("setup_paired_columns");
    r.run->invoke();
  }
  ASSERT_TRUE(wait_batch(tab));
  ASSERT_EQ(tab.browser().all_stats().size(), 3u);
  EXPECT_EQ(names_of_result(tab, 0), (std::vector<std::string>{"SBP 0, SBP 3", "Measurement"}));
  EXPECT_EQ(names_of_result(tab, 2), (std::vector<std::string>{"SBP 3, SBP 12", "Measurement"}));
  EXPECT_EQ(tab.nav_text(), "Statistic 3 out of 3 (Search: All) (Significant Only: No)");
  // The derived variables never join the window's lists.
  for (const auto& n : w.selected_list().get_all()) EXPECT_EQ(n.find(", "), std::string::npos) << n;

  // Wide format: the hint, the subject, one run with the reshaped subject.
  w.prepare_statistics(std::string(StatAnalysis::TEST_FRIEDMAN));
  {
    const auto& r = run_of(w, "wide_format");
    ASSERT_TRUE(r.note && r.subject);
    EXPECT_EQ(r.note->cget_str("-text").rfind("The 3 selected continuous variables are treated as 3 repeated", 0), 0u);
    // A subject picked among the measurements leaves them: the hint lists what is measured.
    pick(*r.subject, "SBP_0");
    EXPECT_EQ(r.note->cget_str("-text").rfind("The 2 selected continuous variables are treated as 2 repeated", 0), 0u)
        << r.note->cget_str("-text");
    pick(*r.subject, "id");
    EXPECT_EQ(r.note->cget_str("-text").rfind("The 3 selected continuous variables", 0), 0u);
    setup_screenshot("setup_wide_format");
    r.run->invoke();
  }
  ASSERT_TRUE(wait_batch(tab));
  ASSERT_EQ(tab.browser().all_stats().size(), 4u);
  EXPECT_EQ(names_of_result(tab, 3), (std::vector<std::string>{"SBP_0, SBP_3, SBP_12", "Measurement"}));
  ASSERT_TRUE(tab.browser().all_stats()[3]->subject);
  EXPECT_EQ(tab.browser().all_stats()[3]->subject->name, "id");

  // Stratified raters: the group that is no rater, the raters refreshed on a pick only.
  select_only(w, {"SBP_0", "SBP_3", "SBP_12", "SBP_24", "arm"});
  w.prepare_statistics(std::string(StatAnalysis::TEST_KENDALLW));
  {
    const auto& r = run_of(w, "stratified_raters");
    ASSERT_TRUE(r.note && r.roles.at(0));
    EXPECT_EQ(r.roles[0]->get(), "arm");
    EXPECT_EQ(r.note->cget_str("-text"), "Raters (4): SBP_0, SBP_3, SBP_12, SBP_24");
    r.roles[0]->set("SBP_0");  // typed: the line stays
    tcl().update();
    EXPECT_EQ(r.note->cget_str("-text"), "Raters (4): SBP_0, SBP_3, SBP_12, SBP_24");
    pick(*r.roles[0], "SBP_0");
    EXPECT_EQ(r.note->cget_str("-text"), "Raters (3): SBP_3, SBP_12, SBP_24");
    pick(*r.roles[0], "arm");
    setup_screenshot("setup_stratified_raters");
    r.run->invoke();
  }
  ASSERT_TRUE(wait_batch(tab));
  ASSERT_EQ(tab.browser().all_stats().size(), 5u);

  // Fleiss' kappa over three raters: grouping by one leaves two, so a message and no run.
  select_only(w, {"Status", "arm", "reader_1"});
  w.prepare_statistics(std::string(StatAnalysis::TEST_FLEISSKAPPA));
  run_of(w, "stratified_raters").run->invoke();
  tcl().update();
  EXPECT_FALSE(tab.batch_running());
  ASSERT_FALSE(tab.messages().empty());
  EXPECT_EQ(tab.messages().back(),
            "Not enough variables: Grouping by 'Status' leaves only 2 rater(s). Fleiss' Kappa (Multi-Rater Agreement) "
            "needs at least 3. Select more categorical/binary variables, or group by a variable that is not one of "
            "the raters.");
  EXPECT_EQ(tab.browser().all_stats().size(), 5u);
}

TEST_F(gui_setup_panels, SurvivalPanelCodesTheEventAndDerivesTimesFromDates) {
  auto& tab = open_panels();
  auto& w = *tab.variable_test();
  select_only(w, {"months", "Status", "arm", "start", "event", "end"});
  w.prepare_statistics(std::string(StatAnalysis::TEST_KAPLANMEIER));
  ASSERT_NE(w.panel(), nullptr);
  ASSERT_EQ(w.run_widgets().size(), 4u);
  const auto& one = run_of(w, "survival", 0);
  ASSERT_TRUE(one.roles.at(1) && one.roles.at(2));
  EXPECT_EQ(one.roles[1]->get(), "Status");
  EXPECT_EQ(one.roles[2]->values(), w.panel()->event_values_of("Status"));
  // A pick of another event variable offers its values and takes the first.
  pick(*one.roles[1], "arm");
  EXPECT_EQ(one.roles[2]->values(), w.panel()->event_values_of("arm"));
  EXPECT_EQ(one.roles[2]->get(), w.panel()->event_values_of("arm").front());
  pick(*one.roles[1], "Status");
  one.roles[2]->set("1");
  setup_screenshot("setup_survival");
  one.run->invoke();
  ASSERT_TRUE(wait_batch(tab));
  ASSERT_EQ(tab.browser().all_stats().size(), 1u);
  // A result names its time, its event and the group that splits it into the group's levels.
  EXPECT_EQ(names_of_result(tab, 0), (std::vector<std::string>{"months", "Status=1", "arm"}));
  EXPECT_NE(tab.browser().all_stats().at(0)->result_text.find("Group: a - Observations"), std::string::npos);

  // Three dates in months against the group.
  const auto& dates = run_of(w, "survival", 1);
  ASSERT_TRUE(dates.roles.at(3));
  EXPECT_EQ(dates.roles[3]->values(), (std::vector<std::string>{"days", "weeks", "months", "years"}));
  dates.roles[3]->set("hours");
  dates.run->invoke();
  tcl().update();
  ASSERT_FALSE(tab.messages().empty());
  EXPECT_EQ(tab.messages().back(),
            "Selection: 'hours' is not one of the values offered for Time unit; choose it from the list");
  EXPECT_FALSE(tab.batch_running());
  pick(*dates.roles[3], "months");
  dates.run->invoke();
  ASSERT_TRUE(wait_batch(tab));
  ASSERT_EQ(tab.browser().all_stats().size(), 2u);
  // The group starts on the grouping variable that reads as no event.
  EXPECT_EQ(names_of_result(tab, 1), (std::vector<std::string>{"Time difference (months)", "event", "arm"}));
  EXPECT_NE(tab.browser().all_stats().at(1)->result_text.find("Group: a - Observations"), std::string::npos);

  // One to multiple: a run per group other than the event, the event value on the code of the
  // event (1 of Status's 0 and 1, although 0 comes first in the file).
  run_of(w, "survival", 2).run->invoke();
  ASSERT_TRUE(wait_batch(tab));
  ASSERT_EQ(tab.browser().all_stats().size(), 3u);
  EXPECT_EQ(names_of_result(tab, 2), (std::vector<std::string>{"months", "Status=1", "arm"}));
  EXPECT_NE(tab.browser().all_stats().at(2)->result_text.find("Group: a - Observations"), std::string::npos);
}

TEST_F(gui_setup_panels, FramesFitANarrowWindow) { expect_frames_fit_a_narrow_window("en"); }

TEST_F(gui_setup_panels, FramesFitANarrowWindowInGerman) {
  set_language("de");
  GUISettings::modify([](SettingsValues& v) { v.LANGUAGE = "de"; });
  expect_frames_fit_a_narrow_window("de");
}

TEST_F(gui_setup_panels, LastAnalysesPanelsRunEndToEnd) {
  auto& tab = open_panels();
  auto& w = *tab.variable_test();
  struct Case {
    std::string_view test;
    std::vector<std::string> selected;
    std::string shot;
  };
  const std::vector<Case> cases = {
      {StatAnalysis::TEST_ROCCURVE, {"months", "Status"}, "setup_roc"},
      {StatAnalysis::TEST_SHAPIROWILK, {"SBP_0", "SBP_12", "arm"}, "setup_shapiro_wilk"},
      {StatAnalysis::TEST_COHENKAPPA, {"reader_1", "reader_2"}, "setup_cohen_kappa"},
      {StatAnalysis::TEST_PERCENTAGREEMENT, {"reader_1", "reader_2"}, "setup_percent_agreement"},
      {StatAnalysis::TEST_KENDALLW, {"SBP_0", "SBP_12", "SBP_24", "arm"}, "setup_kendall_w"},
  };
  std::size_t results = 0;
  for (const Case& c : cases) {
    select_only(w, c.selected);
    w.prepare_statistics(std::string(c.test));
    ASSERT_NE(w.panel(), nullptr);
    ASSERT_FALSE(w.panel()->view().check_message) << c.test;
    setup_screenshot(c.shot);
    for (const auto& r : w.run_widgets()) {
      const std::size_t before = tab.messages().size();
      r.run->invoke();
      ASSERT_TRUE(wait_batch(tab)) << c.test;
      tcl().update();
      EXPECT_EQ(tab.messages().size(), before)
          << c.test << ": " << (tab.messages().empty() ? "" : tab.messages().back());
      EXPECT_GT(tab.browser().all_stats().size(), results) << c.test << " run " << r.button;
      results = tab.browser().all_stats().size();
      EXPECT_EQ(std::string(*tab.browser().all_stats().back()->test), std::string(c.test));
    }
  }
}

}  // namespace
}  // namespace tvx::gui
