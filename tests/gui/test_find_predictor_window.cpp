// The Find Predictor window under a real Tk (run under Xvfb), as a user meets it: the Custom
// Statistics tab's button opens it over a data file opened through the scripted dialog; names are
// moved by double-clicks, "Add Selected →" and "Clear", found by typing; the run asks first where
// it should, runs off the Tk thread with the shared bar moving, and its result lands at the end of
// the tab's list, also when the window was closed meanwhile, and nothing when the data were
// replaced. The result is then shown, exported to .docx and kept in a saved project.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <thread>

#include "analysis/predictor_search.h"
#include "core/global_settings.h"
#include "core/process_state.h"
#include "gui/custom_statistics_tab.h"
#include "gui/find_predictor_window.h"
#include "gui/main_window.h"
#include "gui/variable_test_window.h"
#include "gui_fixture.h"
#include "tk/fake_dialogs.h"
#include "tk/interp.h"
#include "tk/style.h"
#include "workspace/background_job.h"

namespace tvx::gui {
namespace {

namespace fs = std::filesystem;
using testing::pump_until;
using testing::settle;
using V = std::vector<std::string>;
tk::Interp& fp_tcl() { return testing::interp(); }

// 60 rows: wage, Bmi and age (numbers), group (a, b, c) and Sick (0/1, driven by age and group).
const std::string kPicker = std::string(TVX_TEST_DATA_DIR) + "/predictor/picker.csv";

// Each step of the search waits this long on its worker, so that a run lasts long enough for the
// bar to be seen moving, whatever the machine.
SearchAnalyzeFn slow_search(std::chrono::milliseconds per_step) {
  return [per_step](StatAnalysis& s, double width, double ratio, const PredictorSearchControl& control) {
    PredictorSearchControl slow = control;
    slow.step = [&control, per_step] {
      control.step();
      std::this_thread::sleep_for(per_step);
    };
    const PredictorSearchScope scope(&slow);
    return s.run_specifc_test(StatAnalysis::TEST_AUTOPREDICTORSELECTION, width, ratio);
  };
}

class gui_find_predictor : public testing::AppTest {
 protected:
  gui_find_predictor() : AppTest("guifp", ".fp", "1600x900+0+0") {}
  void drop_windows() override {
    gui_.reset();
    if (is_find_predictor_window_open()) close_find_predictor_window();
    if (is_custom_stat_window_open()) close_custom_stat_window();
  }

  CstatsContentFrameWidget& open_data(const std::string& path = kPicker) {
    KestrovaGUI::Options o;
    o.window = tk::Widget::from_path(top_);
    o.size_window = false;
    o.show_message = [this](const ShownMessage& m) { shown_.push_back(m); };
    gui_ = std::make_unique<KestrovaGUI>("9.9", std::nullopt, o);
    fp_tcl().update();
    dialogs_->answer_open(path);
    gui_->select_file();
    EXPECT_TRUE(pump_until([&] { return gui_->generated_descriptive() && !gui_->progressbar().shown(); }));
    return show_tab();
  }

  CstatsContentFrameWidget& show_tab() {
    gui_->switch_to_cstats();
    fp_tcl().update();
    auto* tab = dynamic_cast<CstatsContentFrameWidget*>(gui_->tab(NavOption::CSTAT));
    EXPECT_NE(tab, nullptr);
    return *tab;
  }

  // Each search the tab starts stops at the gate before it runs the real search (counted in
  // `calls` when given).
  void hold_searches_at_gate(CstatsContentFrameWidget& tab, std::shared_ptr<std::atomic<int>> calls = nullptr) {
    tab.set_search_analyze([this, calls](StatAnalysis& s, double width, double ratio, const PredictorSearchControl& c) {
      if (calls) ++*calls;
      gate_.pass();
      const PredictorSearchScope scope(&c);
      return s.run_specifc_test(StatAnalysis::TEST_AUTOPREDICTORSELECTION, width, ratio);
    });
  }

  static FindPredictorFrame& open_window(CstatsContentFrameWidget& tab) {
    tab.find_predictor_button().invoke();
    fp_tcl().update();
    EXPECT_NE(tab.find_predictor(), nullptr);
    return *tab.find_predictor();
  }

  // `presses` presses of the first button on item `index`, as the pointer gives them.
  static void click(const tk::Listbox& list, int index, int presses = 1) {
    list.see(index);
    fp_tcl().update();
    const auto box = list.cmd("bbox", index).to_strings();
    ASSERT_EQ(box.size(), 4u) << "item " << index << " is not visible";
    const int x = std::stoi(box[0]) + 3, y = std::stoi(box[1]) + 2;
    // Event times of our own: the presses of one click are 50 ms apart, and every click starts
    // long after the last, so that it never counts as part of an earlier double-click.
    static int time = 100000;
    time += 5000;
    for (int i = 0; i < presses; ++i) {
      fp_tcl().event_generate(list.path(), "<ButtonPress-1>", {{"-x", x}, {"-y", y}, {"-time", time}});
      fp_tcl().event_generate(list.path(), "<ButtonRelease-1>", {{"-x", x}, {"-y", y}, {"-time", time + 10}});
      time += 50;
    }
    fp_tcl().update();
  }
  static void double_click(const tk::Listbox& list, int index) { click(list, index, 2); }

  static int index_of(const tk::Listbox& list, const std::string& name) {
    const auto all = list.get_all();
    const auto it = std::find(all.begin(), all.end(), name);
    return it == all.end() ? -1 : static_cast<int>(it - all.begin());
  }

  static void double_click(const tk::Listbox& list, const std::string& name) {
    const int i = index_of(list, name);
    ASSERT_GE(i, 0) << name;
    double_click(list, i);
  }

  static V selected_names(const tk::Listbox& list) {
    V out;
    for (int i : list.curselection()) out.push_back(list.get(i));
    return out;
  }

  static void type_key(const tk::Listbox& list, const std::string& keysym) {
    list.focus_force();
    fp_tcl().update();
    fp_tcl().event_generate(list.path(), "<KeyPress>", {{"-keysym", keysym}});
    fp_tcl().update();
  }

  static bool disabled(const tk::Widget& b) { return b.cmd("instate", "disabled").to_bool(); }

  // The window's picks for a run: Sick as the outcome, age, group and wage as predictors.
  static void pick_for_run(FindPredictorFrame& w) {
    double_click(w.all_list(), "Sick");
    for (const char* p : {"age", "group", "wage"}) double_click(w.all_list(), p);
    ASSERT_EQ(w.model().outcome(), "Sick");
    ASSERT_EQ(w.model().predictors(), (V{"age", "group", "wage"}));
  }

  std::vector<tk::FakeDialogs::Call> boxes() const {
    std::vector<tk::FakeDialogs::Call> out;
    for (const auto& c : dialogs_->calls())
      if (c.kind == "message" || c.kind == "ask_yes_no") out.push_back(c);
    return out;
  }

  std::unique_ptr<KestrovaGUI> gui_;
  std::vector<ShownMessage> shown_;
};

TEST_F(gui_find_predictor, PicksByDoubleClickAddSelectedClearAndTypeAhead) {
  auto& tab = open_data();
  auto& w = open_window(tab);
  EXPECT_TRUE(is_find_predictor_window_open());
  // Both windows of the tab say what they are, in the interface language.
  EXPECT_EQ(fp_tcl().cmd("wm", "title", w.outcome_label().winfo_toplevel().path()).str(), "Find Predictor");
  // A second press while the window is open opens nothing more.
  FindPredictorFrame* first = &w;
  tab.find_predictor_button().invoke();
  fp_tcl().update();
  EXPECT_EQ(tab.find_predictor(), first);

  // Case-insensitive order: Bmi between age and group, Sick between group and wage.
  EXPECT_EQ(w.all_list().get_all(), (V{"age", "Bmi", "group", "Sick", "wage"}));
  EXPECT_EQ(w.outcome_label().cget_str("-text"), "<double-click from left>");
  EXPECT_EQ(w.outcome_label().cget_str("-foreground"), "#666");
  testing::screenshot("find_predictor_empty");

  // The first double-click sets the outcome, the next ones add predictors.
  double_click(w.all_list(), "Sick");
  EXPECT_EQ(w.outcome_label().cget_str("-text"), "Sick");
  EXPECT_EQ(w.outcome_label().cget_str("-foreground"), "black");
  double_click(w.all_list(), "wage");
  double_click(w.all_list(), "Bmi");
  EXPECT_EQ(w.predictor_list().get_all(), (V{"Bmi", "wage"}));
  EXPECT_EQ(w.all_list().get_all(), (V{"age", "group"}));
  // Double-clicking a predictor puts it back at its case-insensitive place.
  double_click(w.predictor_list(), "Bmi");
  EXPECT_EQ(w.predictor_list().get_all(), (V{"wage"}));
  EXPECT_EQ(w.all_list().get_all(), (V{"age", "Bmi", "group"}));

  // Type-ahead: the typed letter in either case, stepping on to the next match and wrapping; a
  // letter no name starts with changes nothing.
  for (const auto& [key, want] : std::vector<std::pair<std::string, std::string>>{
           {"g", "group"}, {"a", "age"}, {"B", "Bmi"}, {"z", "Bmi"}, {"b", "Bmi"}}) {
    type_key(w.all_list(), key);
    EXPECT_EQ(selected_names(w.all_list()), V{want}) << key;
  }

  // Both lists export their selection: a click on a predictor clears the other list's.
  ASSERT_FALSE(w.all_list().curselection().empty());
  click(w.predictor_list(), 0);
  EXPECT_EQ(selected_names(w.predictor_list()), V{"wage"});
  EXPECT_TRUE(w.all_list().curselection().empty());

  // "Clear" puts the outcome back and shows the hint in grey again.
  w.clear_button().invoke();
  fp_tcl().update();
  EXPECT_FALSE(w.model().outcome());
  EXPECT_EQ(w.all_list().get_all(), (V{"age", "Bmi", "group", "Sick"}));
  EXPECT_EQ(w.outcome_label().cget_str("-text"), "<double-click from left>");
  EXPECT_EQ(w.outcome_label().cget_str("-foreground"), "#666");

  // With no outcome, Select All and "Add Selected →": the first name is the outcome, the others
  // join the predictors, the list of all variables is left empty.
  w.left_select_all();
  w.add_selected_button().invoke();
  fp_tcl().update();
  EXPECT_EQ(w.outcome_label().cget_str("-text"), "age");
  EXPECT_EQ(w.predictor_list().get_all(), (V{"Bmi", "group", "Sick", "wage"}));
  EXPECT_TRUE(w.all_list().get_all().empty());
  EXPECT_TRUE(w.model().invariant_holds());
  testing::screenshot("find_predictor_picked");

  // "← Remove Selected" with nothing selected does nothing; with two selected, both go back.
  w.deselect_all_predictors();
  w.remove_selected_button().invoke();
  EXPECT_EQ(w.predictor_list().get_all().size(), 4u);
  w.predictor_list().selection_set(1, 2);
  w.remove_selected_button().invoke();
  fp_tcl().update();
  EXPECT_EQ(w.predictor_list().get_all(), (V{"Bmi", "wage"}));
  EXPECT_EQ(w.all_list().get_all(), (V{"group", "Sick"}));

  // The close box closes the window and clears its flag.
  tab.close_find_predictor_window();
  fp_tcl().update();
  EXPECT_FALSE(is_find_predictor_window_open());
  EXPECT_EQ(tab.find_predictor(), nullptr);
  EXPECT_TRUE(boxes().empty());
}

TEST_F(gui_find_predictor, RunAsksFirstAndAFailedSearchShowsItsBox) {
  auto& tab = open_data();
  auto& w = open_window(tab);
  // No outcome: the warning, and nothing runs.
  w.find_button().invoke();
  fp_tcl().update();
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_EQ(boxes()[0].kind, "message");
  EXPECT_EQ(boxes()[0].message_kind, tk::MessageKind::warning);
  EXPECT_EQ(boxes()[0].title, "No Outcome");
  EXPECT_EQ(boxes()[0].text, "Please double-click a variable on the left to set the outcome.");
  EXPECT_EQ(boxes()[0].parent, w.master().path());
  EXPECT_FALSE(tab.batch_running());

  // An outcome without predictors: the question; No runs nothing.
  double_click(w.all_list(), "Sick");
  dialogs_->answer_yes_no(false);
  w.find_button().invoke();
  fp_tcl().update();
  ASSERT_EQ(boxes().size(), 2u);
  EXPECT_EQ(boxes()[1].kind, "ask_yes_no");
  EXPECT_EQ(boxes()[1].title, "No Predictors");
  EXPECT_EQ(boxes()[1].text, "No predictors selected. Continue anyway?");
  EXPECT_FALSE(tab.batch_running());
  EXPECT_TRUE(tab.browser().all_stats().empty());

  // Yes: the search runs with no candidate and fails; its error box, and nothing added.
  dialogs_->answer_yes_no(true);
  w.find_button().invoke();
  EXPECT_TRUE(tab.batch_running());
  ASSERT_TRUE(pump_until([&] { return !tab.batch_running(); }));
  fp_tcl().update();
  ASSERT_EQ(boxes().size(), 4u);
  EXPECT_EQ(boxes()[3].kind, "message");
  EXPECT_EQ(boxes()[3].message_kind, tk::MessageKind::error);
  EXPECT_EQ(boxes()[3].title, "Error");
  EXPECT_EQ(boxes()[3].text.rfind("An error occurred while running the analysis:", 0), 0u) << boxes()[3].text;
  EXPECT_NE(boxes()[3].text.find("no candidate predictors were given"), std::string::npos) << boxes()[3].text;
  EXPECT_EQ(boxes()[3].parent, w.master().path());
  EXPECT_TRUE(tab.browser().all_stats().empty());
  EXPECT_TRUE(gui_->cstats().empty());
  // The picks stay, so the run can be changed and tried again at once.
  EXPECT_EQ(w.model().outcome(), "Sick");
  EXPECT_FALSE(disabled(w.find_button()));
}

// The search runs on a worker: a Tk timer keeps ticking and the shared bar moves under the
// window's name, "Find Predictor"; the result joins the end of the list, the tab shows it (the newest, the project
// marked modified) and the report and the project keep it.
TEST_F(gui_find_predictor, SearchRunsOffTheTkThreadAndLandsAtTheEnd) {
  auto& tab = open_data();
  // Two results first (age and Bmi, both orders), and the first of them shown.
  {
    tab.variable_test_button().invoke();
    fp_tcl().update();
    auto* vt = tab.variable_test();
    ASSERT_NE(vt, nullptr);
    for (const char* n : {"age", "Bmi"}) {
      const int i = index_of(vt->all_list(), n);
      ASSERT_GE(i, 0);
      vt->move_to_selected(i);
    }
    vt->prepare_statistics(std::string(StatAnalysis::TEST_PEARSONCORRELATION));
    ASSERT_EQ(vt->run_widgets().size(), 4u);
    vt->run_widgets()[3].run->invoke();
    ASSERT_TRUE(pump_until([&] { return !tab.batch_running(); }));
    tab.close_custom_stat_window();
  }
  ASSERT_EQ(tab.browser().all_stats().size(), 2u);
  tab.scroll_widgets({"moveto", "0.0"});
  tab.reset_scroll_distance();
  ASSERT_EQ(tab.nav_text(), "Statistic 1 out of 2 (Search: All) (Significant Only: No)");

  auto& w = open_window(tab);
  pick_for_run(w);
  tab.set_search_analyze(slow_search(std::chrono::milliseconds(20)));
  // A timer of the Tk thread, every 10 ms while the search runs.
  auto ticks = std::make_shared<int>(0);
  auto tick = std::make_shared<std::function<void()>>();
  *tick = [ticks, weak = std::weak_ptr<std::function<void()>>(tick)] {
    ++*ticks;
    if (const auto again = weak.lock()) fp_tcl().after(10, *again);
  };
  fp_tcl().after(10, *tick);

  w.find_button().invoke();
  EXPECT_TRUE(disabled(w.find_button()));
  // Before its first step is done, and within the first second, the bar has no estimate yet.
  const std::regex caption(R"(Find Predictor - \d+% \(ETA: (\.\.\.|\d\dm:\d\ds)\))");
  std::set<double> values;
  double maximum = 0;
  std::string bad_caption;
  bool time_shown = false;
  ASSERT_TRUE(pump_until([&] {
    if (gui_->progressbar().shown()) {
      values.insert(gui_->progressbar().widget().cget("-value").to_double());
      maximum = gui_->progressbar().widget().cget("-maximum").to_double();
      // Until the first poll the bar reads its bare label.
      const std::string c = gui_->progressbar().caption();
      if (c != "Find Predictor" && !std::regex_match(c, caption)) bad_caption = c;
      if (c.find("m:") != std::string::npos) time_shown = true;
    }
    return !tab.batch_running();
  }));
  const int ticks_during = *ticks;
  tick.reset();
  // Every search counts the same steps.
  const double steps = static_cast<double>(predictor_search_step_count());
  EXPECT_EQ(maximum, steps);
  EXPECT_EQ(bad_caption, "");
  // Past the first second the time left is a number.
  EXPECT_TRUE(time_shown);
  // The bar was seen at several values between its ends, and the timer ran all the while (the run
  // takes over a second at 20 ms a step).
  EXPECT_GE(std::count_if(values.begin(), values.end(), [steps](double v) { return v > 0 && v < steps; }), 3);
  EXPECT_GE(ticks_during, 30);
  EXPECT_TRUE(pump_until([&] { return !gui_->progressbar().shown(); }));

  // One result, at the end; the tab shows it and the project counts as modified.
  ASSERT_EQ(tab.browser().all_stats().size(), 3u);
  const auto& r = tab.browser().all_stats().back();
  EXPECT_EQ(r->test.value_or(""), StatAnalysis::TEST_AUTOPREDICTORSELECTION);
  EXPECT_EQ(r->variable_names(), (V{"Sick", "age", "group", "wage"}));
  EXPECT_EQ(tab.nav_text(), "Statistic 3 out of 3 (Search: All) (Significant Only: No)");
  EXPECT_TRUE(tab.view_shown());
  EXPECT_TRUE(gui_->is_dirty());
  ASSERT_TRUE(r->figure);
  EXPECT_EQ((*r->figure_document())["layout"]["width"], 858);
  // The window gave way to its result, which it covered; opened again it has the picks, for a
  // changed set.
  EXPECT_EQ(tab.find_predictor(), nullptr);
  EXPECT_FALSE(is_find_predictor_window_open());
  EXPECT_TRUE(boxes().empty());
  testing::screenshot("find_predictor_result_in_tab");
  {
    auto& again = open_window(tab);
    EXPECT_EQ(again.model().outcome(), "Sick");
    EXPECT_EQ(again.model().predictors(), (V{"age", "group", "wage"}));
    EXPECT_EQ(again.outcome_label().cget_str("-text"), "Sick");
    EXPECT_FALSE(disabled(again.find_button()));
    tab.close_find_predictor_window();
    fp_tcl().update();
  }

  // Its verdict is absent, so "Show only significant" hides it.
  tab.significant_box().invoke();
  fp_tcl().update();
  EXPECT_LT(tab.browser().display_stats().size(), 3u);
  for (const auto& s : tab.browser().display_stats())
    EXPECT_NE(s->test.value_or(""), StatAnalysis::TEST_AUTOPREDICTORSELECTION);
  tab.significant_box().invoke();
  fp_tcl().update();
  EXPECT_EQ(tab.browser().display_stats().size(), 3u);

  // The report holds it.
  if (std::system("/usr/bin/python3 -c 'import docx' >/dev/null 2>&1") == 0) {
    dialogs_->answer_save((dir_ / "search.docx").string());
    const std::size_t before = tab.messages().size();
    tab.export_button().invoke();
    ASSERT_TRUE(pump_until([&] { return tab.messages().size() > before; }));
    EXPECT_EQ(tab.messages().back().rfind("Export to file: ", 0), 0u) << tab.messages().back();
    fs::path file;
    for (const auto& e : fs::directory_iterator(dir_))
      if (e.path().extension() == ".docx" && e.path().filename().string().rfind("search_", 0) == 0) file = e.path();
    ASSERT_FALSE(file.empty());
    const auto paras = testing::docx_paragraphs(file);
    // The search is named as its window is, not by its internal test name.
    const auto heading = std::string("Results Find Predictor: ");
    EXPECT_EQ(std::count_if(paras.begin(), paras.end(), [&](const std::string& t) { return t.rfind(heading, 0) == 0; }),
              1)
        << ::testing::PrintToString(paras);
  }

  // A saved project keeps it, its ranking table and its plot data.
  const std::string path = (dir_ / "search.torvx").string();
  dialogs_->answer_save(path);
  gui_->save_project();
  ASSERT_TRUE(pump_until([&] { return !gui_->project_job_running(); }));
  ASSERT_TRUE(fs::exists(path));
  const auto table = r->summary_table;
  gui_.reset();
  KestrovaGUI::Options o;
  o.window = tk::Widget::from_path(top_);
  o.size_window = false;
  gui_ = std::make_unique<KestrovaGUI>("9.9", path, o);
  ASSERT_TRUE(pump_until([&] { return gui_->tab(NavOption::DESC) && !gui_->progressbar().shown(); }));
  auto& again = show_tab();
  ASSERT_EQ(again.browser().all_stats().size(), 3u);
  const auto& back = again.browser().all_stats().back();
  EXPECT_EQ(back->test.value_or(""), StatAnalysis::TEST_AUTOPREDICTORSELECTION);
  ASSERT_TRUE(table);
  ASSERT_TRUE(back->summary_table);
  EXPECT_EQ(*back->summary_table, *table);
  EXPECT_TRUE(back->forest_data);
  EXPECT_EQ(again.nav_text(), "Statistic 3 out of 3 (Search: All) (Significant Only: No)");
}

// In German in a 1280 x 800 window the navigation buttons leave little room: the shared bar still
// shows whole, with room for its caption. Before the search's first step (held back here) the
// bar runs back and forth; from its first step on it shows the steps.
TEST_F(gui_find_predictor, TheBarRunsBeforeTheFirstStepWithRoomForItsCaptionInGerman) {
  GUISettings::modify([](SettingsValues& v) { v.LANGUAGE = "de"; });
  fp_tcl().cmd("wm", "geometry", top_, "1280x800+0+0");
  auto& tab = open_data();
  hold_searches_at_gate(tab);
  auto& w = open_window(tab);
  pick_for_run(w);
  w.find_button().invoke();
  ASSERT_TRUE(pump_until([&] { return gate_.arrived() == 1; }));
  const ProgressBar& bar = gui_->progressbar();
  // The first poll has written its caption: no step yet.
  ASSERT_TRUE(pump_until([&] { return bar.caption().find("0% (ETA: ...)") != std::string::npos; }));
  EXPECT_EQ(bar.widget().cget_str("-mode"), "indeterminate");
  fp_tcl().update();
  const tk::Widget top = tk::Widget::from_path(top_);
  ASSERT_TRUE(bar.widget().winfo_ismapped());
  const int caption_w = tk::font_measure(tk::style_font(ProgressBar::kStyle), bar.caption());
  EXPECT_GE(bar.widget().winfo_width(), caption_w) << bar.caption();
  EXPECT_LE(bar.widget().winfo_rootx() + bar.widget().winfo_width(), top.winfo_rootx() + top.winfo_width());
  testing::screenshot("find_predictor_bar_de_1280");
  gate_.release();
  bool counted_while_pulsing = false;
  ASSERT_TRUE(pump_until([&] {
    if (bar.shown() && bar.widget().cget("-value").to_double() > 0 && bar.caption().find(" 0%") == std::string::npos)
      counted_while_pulsing |= bar.widget().cget_str("-mode") != "determinate";
    return !tab.batch_running();
  }));
  EXPECT_FALSE(counted_while_pulsing);
  ASSERT_TRUE(pump_until([&] { return !bar.shown(); }));
  EXPECT_EQ(bar.widget().cget_str("-mode"), "determinate");
  ASSERT_EQ(tab.browser().all_stats().size(), 1u);
}

// Closing the window does not stop the search: its result still lands, and a window opened
// meanwhile waits with its button disabled until the search is over.
TEST_F(gui_find_predictor, ClosedWindowStillDeliversAndReopenedWaits) {
  auto& tab = open_data();
  auto calls = std::make_shared<std::atomic<int>>(0);
  hold_searches_at_gate(tab, calls);
  {
    auto& w = open_window(tab);
    pick_for_run(w);
    w.find_button().invoke();
    ASSERT_TRUE(pump_until([&] { return gate_.arrived() == 1; }));
    tab.close_find_predictor_window();
    fp_tcl().update();
  }
  auto& w = open_window(tab);
  EXPECT_TRUE(disabled(w.find_button()));
  // The picks of the search under way.
  EXPECT_EQ(w.model().outcome(), "Sick");
  EXPECT_EQ(w.model().predictors(), (V{"age", "group", "wage"}));
  // A run asked for meanwhile starts nothing.
  w.run();
  fp_tcl().update();
  EXPECT_EQ(calls->load(), 1);
  tab.close_find_predictor_window();
  fp_tcl().update();

  gate_.release();
  ASSERT_TRUE(pump_until([&] { return !tab.batch_running(); }));
  fp_tcl().update();
  ASSERT_EQ(tab.browser().all_stats().size(), 1u);
  EXPECT_EQ(tab.browser().all_stats()[0]->test.value_or(""), StatAnalysis::TEST_AUTOPREDICTORSELECTION);
  // The result points at the shared variables again, not at the worker's copies.
  const auto& result = tab.browser().all_stats()[0];
  ASSERT_TRUE(result->v1);
  const auto* outcome = std::get_if<StatvarPtr>(&*result->v1);
  ASSERT_TRUE(outcome);
  const auto shared =
      std::find_if(gui_->variables().begin(), gui_->variables().end(), [](const auto& v) { return v->name == "Sick"; });
  ASSERT_NE(shared, gui_->variables().end());
  EXPECT_EQ(*outcome, *shared);
  EXPECT_EQ(tab.nav_text(), "Statistic 1 out of 1 (Search: All) (Significant Only: No)");
  EXPECT_EQ(calls->load(), 1);
  EXPECT_TRUE(boxes().empty());
  auto& after = open_window(tab);
  EXPECT_FALSE(disabled(after.find_button()));
}

// A search begun on data that were since replaced delivers nothing and says nothing.
TEST_F(gui_find_predictor, ReplacedDataDeliverNothing) {
  auto& tab = open_data();
  hold_searches_at_gate(tab);
  auto& w = open_window(tab);
  pick_for_run(w);
  w.find_button().invoke();
  ASSERT_TRUE(pump_until([&] { return gate_.arrived() == 1; }));
  tab.close_find_predictor_window();

  // The generation moves when the read starts, while the old data's descriptives still count as
  // done: the wait is for the new variables and their own descriptives.
  const VarList before = gui_->variables();
  const std::size_t shown = shown_.size();
  dialogs_->answer_open(std::string(TVX_TEST_DATA_DIR) + "/quickstats/study.csv");
  dialogs_->answer_choice(1);  // Don't Save, should the project count as modified
  gui_->select_file();
  ASSERT_TRUE(pump_until(
      [&] { return gui_->variables() != before && gui_->generated_descriptive() && !gui_->descriptives_running(); }));
  gate_.release();
  // The search ends on its worker and hands its end to the Tk thread.
  JobPool::instance().join_all();
  settle();
  EXPECT_TRUE(gui_->cstats().empty());
  if (auto* t = dynamic_cast<CstatsContentFrameWidget*>(gui_->tab(NavOption::CSTAT))) {
    EXPECT_TRUE(t->browser().all_stats().empty());
  }
  EXPECT_TRUE(boxes().empty());
  EXPECT_EQ(shown_.size(), shown);
}

// At program exit a running search stops at its next step and its thread is joined; nothing of
// it is delivered.
TEST_F(gui_find_predictor, ExitStopsARunningSearchAtItsNextStep) {
  auto& tab = open_data();
  auto steps = std::make_shared<std::atomic<int>>(0);
  tab.set_search_analyze([steps](StatAnalysis& s, double width, double ratio, const PredictorSearchControl& c) {
    PredictorSearchControl counted = c;
    counted.step = [&c, steps] {
      c.step();
      ++*steps;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    };
    const PredictorSearchScope scope(&counted);
    return s.run_specifc_test(StatAnalysis::TEST_AUTOPREDICTORSELECTION, width, ratio);
  });
  auto& w = open_window(tab);
  pick_for_run(w);
  w.find_button().invoke();
  ASSERT_TRUE(pump_until([&] { return steps->load() >= 2; }));
  // The step under way when the stop comes may end; the next one stops the search.
  const int before_stop = steps->load();
  JobPool::instance().shutdown();
  EXPECT_EQ(JobPool::instance().threads(), 0u);
  EXPECT_LE(steps->load(), before_stop + 1);
  settle();
  EXPECT_TRUE(tab.browser().all_stats().empty());
  EXPECT_TRUE(boxes().empty());
}

// Closing the main window while the real search runs: the window goes at once, and the exit's
// cancel ends the search within a step (its parts look at the job's flag), so the job is over and
// its thread joined.
TEST_F(gui_find_predictor, ClosingTheMainWindowEndsARunningSearchWithinAStep) {
  auto& tab = open_data();
  struct Seen {
    std::atomic<int> steps{0}, at_cancel{-1};
    std::atomic<bool> waiting{false};
  };
  auto seen = std::make_shared<Seen>();
  tab.set_search_analyze([seen](StatAnalysis& s, double width, double ratio, const PredictorSearchControl& c) {
    PredictorSearchControl counted = c;
    counted.step = [&c, seen] {
      c.step();
      // The tenth step holds the search until the job is cancelled: the close comes mid-run.
      if (++seen->steps != 10 || !c.cancel) return;
      seen->waiting = true;
      while (!c.cancel->load()) std::this_thread::yield();
      seen->at_cancel = seen->steps.load();
    };
    const PredictorSearchScope scope(&counted);
    return s.run_specifc_test(StatAnalysis::TEST_AUTOPREDICTORSELECTION, width, ratio);
  });
  auto& w = open_window(tab);
  pick_for_run(w);
  w.find_button().invoke();
  ASSERT_TRUE(pump_until([&] { return seen->waiting.load(); }));
  const std::string main_path = top_;
  dialogs_->answer_choice(1);  // Don't Save, should the project count as modified
  gui_->request_close();
  EXPECT_FALSE(tk::Widget::from_path(main_path).exists());
  // What the program does once its main window is gone.
  JobPool::instance().shutdown();
  EXPECT_EQ(JobPool::instance().threads(), 0u);
  ASSERT_GE(seen->at_cancel.load(), 10);
  EXPECT_LE(seen->steps.load() - seen->at_cancel.load(), 1);
}

}  // namespace
}  // namespace tvx::gui
