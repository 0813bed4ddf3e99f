// The Multiple Comparisons tab under a real Tk (run under Xvfb), used as a user uses it: ticks by a
// click in the first column, another procedure and level, the row colours, the export read back,
// a Quick Statistics run of t tests and correlations, saving and reopening, a language switch,
// and a variable whose name looks like Tcl.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "analysis/stat_analysis.h"
#include "core/app_dir.h"
#include "core/font_table.h"
#include "core/global_settings.h"
#include "core/i18n.h"
#include "core/language.h"
#include "gui/entry_keys.h"
#include "gui/main_window.h"
#include "gui/multiple_comparisons_tab.h"
#include "gui/pellor_style.h"
#include "gui/quick_statistics_tab.h"
#include "gui_fixture.h"
#include "tk/fake_dialogs.h"
#include "tk/interp.h"
#include "workspace/background_job.h"

namespace tvx::gui {
namespace {

namespace fs = std::filesystem;
using SA = StatAnalysis;
using testing::pump_until;
using testing::settle;

StatvarPtr var(const std::string& name) {
  auto v = std::make_shared<Statvar>();
  v->name = name;
  v->type = "continuous";
  return v;
}

std::shared_ptr<SA> result(std::string_view test, double p, const std::string& x, const std::string& y = "y") {
  auto r = std::make_shared<SA>(var(x), var(y));
  r->v1 = r->statvars[0];
  r->v2 = r->statvars[1];
  r->test = std::string(test);
  r->sig_p = stats::Significance(Value(p));
  return r;
}

class gui_multiple_comparisons : public testing::AppTest {
 protected:
  gui_multiple_comparisons() : AppTest("guimc", ".mc", "1400x800+0+0") {}
  void SetUp() override {
    AppTest::SetUp();
    tcl().update();
  }
  void drop_windows() override {
    tab_.reset();
    gui_.reset();
  }

  // The tab alone on the test's window, with these results.
  MultiplicityContentFrameWidget& tab_of(const ResultList& q, const ResultList& c = {}) {
    TabContext ctx;
    ctx.parent = tk::Widget::from_path(top_);
    ctx.show_message = [this](const std::string& type, const std::string& title, const std::string& text) {
      shown_.push_back({type, title, text});
    };
    tab_ = std::make_unique<MultiplicityContentFrameWidget>(ctx, q, c);
    tab_->show();
    tcl().update();
    return *tab_;
  }

  // A click of the primary button at the centre of a row's cell in a column ("#1" is the first).
  static void click(const MultiplicityContentFrameWidget& tab, const std::string& item, const std::string& column) {
    const auto box = tab.table().cmd("bbox", item, column).to_strings();
    ASSERT_EQ(box.size(), 4u) << "item " << item << " is not visible";
    const int x = std::stoi(box[0]) + std::stoi(box[2]) / 2, y = std::stoi(box[1]) + std::stoi(box[3]) / 2;
    tcl().event_generate(tab.table().path(), "<ButtonPress-1>", {{"-x", x}, {"-y", y}});
    tcl().event_generate(tab.table().path(), "<ButtonRelease-1>", {{"-x", x}, {"-y", y}});
    tcl().update();
  }
  static std::vector<std::string> values(const MultiplicityContentFrameWidget& tab, const std::string& item) {
    return tab.table().item_get(item, "-values").to_strings();
  }
  static std::string tag(const MultiplicityContentFrameWidget& tab, const std::string& item) {
    const auto tags = tab.table().item_get(item, "-tags").to_strings();
    return tags.empty() ? "" : tags.front();
  }
  static void choose(const tk::ttk::Combobox& box, const std::string& value) {
    box.set(value);
    tcl().event_generate(box.path(), "<<ComboboxSelected>>");
    tcl().update();
  }
  static void type_level(const MultiplicityContentFrameWidget& tab, const std::string& text) {
    tab.alpha_entry().set(text);
    tab.alpha_entry().focus_force();
    tcl().update();
    tcl().event_generate(tab.alpha_entry().path(), "<KeyPress>", {{"-keysym", "Return"}});
    tcl().update();
  }
  std::string sentence(const MultiplicityContentFrameWidget& tab) const { return tab.sentence_area().get(); }
  void screenshot(const std::string& name) {
    if (const char* out = std::getenv("TVX_SCREENSHOT_DIR")) {
      settle();
      testing::command_output("import -window root '" + std::string(out) + "/" + name + ".png' 2>&1");
    }
  }

  std::unique_ptr<MultiplicityContentFrameWidget> tab_;
  std::unique_ptr<KestrovaGUI> gui_;
  std::vector<ShownMessage> shown_;
};

TEST_F(gui_multiple_comparisons, TicksByClickColoursProcedureAndLevel) {
  auto& tab = tab_of({result(SA::TEST_TTEST, 0.01, "a"), result(SA::TEST_TTEST, 0.04, "b"),
                      result(SA::TEST_TTEST, 0.03, "c"), result(SA::TEST_PEARSONCORRELATION, 0.2, "d")});
  ASSERT_TRUE(tab.body_shown());
  const auto items = tab.items();
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(tab.method_box().get(), "Holm-Bonferroni");
  EXPECT_EQ(tab.alpha_entry().get(), "0.05");
  EXPECT_EQ(sentence(tab), "Tick the results that belong to one family to see the correction.");
  EXPECT_EQ(values(tab, items[0]),
            (std::vector<std::string>{"☐", "T-Test", "a and y", "0.0100", "", "", "Quick Statistics"}));

  // A click in another column, and on a heading, changes nothing.
  click(tab, items[0], "#3");
  click(tab, items[0], "#2");
  EXPECT_TRUE(tab.model().selection().empty());
  const int heading_y = 5;
  tcl().event_generate(tab.table().path(), "<ButtonPress-1>", {{"-x", 10}, {"-y", heading_y}});
  tcl().update();
  EXPECT_TRUE(tab.model().selection().empty());

  for (const auto& item : tab.items()) click(tab, item, "#1");
  ASSERT_EQ(tab.model().selection().size(), 4u);
  // Holm of 0.01, 0.04, 0.03, 0.2: 0.04, 0.09, 0.09, 0.2.
  auto now = tab.items();
  EXPECT_EQ(values(tab, now[0])[0], "☑");
  EXPECT_EQ(values(tab, now[0])[4], "0.0400");
  EXPECT_EQ(values(tab, now[0])[5], "Significant");
  EXPECT_EQ(tag(tab, now[0]), "kept");
  EXPECT_EQ(values(tab, now[1])[4], "0.0900");
  EXPECT_EQ(tag(tab, now[1]), "lost");
  EXPECT_EQ(tag(tab, now[3]), "plain");
  EXPECT_EQ(tab.summary_label().cget_str("-text"),
            "4 eligible result(s) · 4 in the family · 3 significant before correction · 1 after (α = 0.05)");
  screenshot("mcorr_family_lost");

  // The row colours are the theme's.
  EXPECT_EQ(tab.table().cmd("tag", "configure", "kept", "-background").str(),
            *GUISettings::get_theme_colors().find("test_green"));
  EXPECT_EQ(tab.table().cmd("tag", "configure", "lost", "-background").str(),
            *GUISettings::get_theme_colors().find("test_yellow"));

  // Another procedure: Hochberg (0.04, 0.08, 0.08, 0.2) still loses b; no correction keeps it.
  choose(tab.method_box(), "Hochberg");
  now = tab.items();
  EXPECT_EQ(values(tab, now[1])[4], "0.0800");
  EXPECT_EQ(tag(tab, now[1]), "lost");
  EXPECT_NE(sentence(tab).find("using the Hochberg method across the 4 comparisons"), std::string::npos);
  choose(tab.method_box(), "No correction (raw p-values)");
  now = tab.items();
  EXPECT_EQ(values(tab, now[1])[4], "0.0400");
  EXPECT_EQ(tag(tab, now[1]), "kept");
  EXPECT_EQ(sentence(tab).rfind("P-values are reported without adjustment", 0), 0u);
  EXPECT_EQ(tab.get_state()["method"], "none");

  // A level with a decimal comma is used and rewritten; a word gives 0.05 again.
  type_level(tab, "0,01");
  EXPECT_EQ(tab.alpha_entry().get(), "0.01");
  EXPECT_NE(tab.summary_label().cget_str("-text").find("(α = 0.01)"), std::string::npos);
  EXPECT_EQ(tab.get_state()["alpha"], "0.01");
  type_level(tab, "abc");
  EXPECT_EQ(tab.alpha_entry().get(), "0.05");

  // The filter only redraws; "Clear selection" then unticks the shown rows alone.
  choose(tab.filter_box(), "Pearson Correlation Test");
  EXPECT_EQ(tab.items().size(), 1u);
  tab.clear_button().invoke();
  tcl().update();
  EXPECT_EQ(tab.model().selection().size(), 3u);
  EXPECT_NE(tab.summary_label().cget_str("-text").find("3 in the family"), std::string::npos);

  // Ticking a row off again by a second click.
  choose(tab.filter_box(), "All tests");
  click(tab, tab.items()[0], "#1");
  EXPECT_EQ(tab.model().selection().size(), 2u);
  EXPECT_EQ(values(tab, tab.items()[0])[4], "");
}

TEST_F(gui_multiple_comparisons, ExportWritesTheFamilyAndRefusesNothingTicked) {
  auto& tab = tab_of({result(SA::TEST_TTEST, 0.01, "a"), result(SA::TEST_MANNWHITNEYUTEST, 0.00002, "b"),
                      result(SA::TEST_CHISQUARE, 0.3, "c")});
  tab.export_button().invoke();
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].type, "ERROR");
  EXPECT_EQ(shown_[0].title, "Multiple Comparisons");
  EXPECT_EQ(shown_[0].text, "Select at least one result first.");
  EXPECT_TRUE(dialogs_->calls().empty());  // no dialog

  tab.select_button().invoke();
  tcl().update();
  const fs::path out = dir_ / "family.docx";
  dialogs_->answer_save(out.string());
  tab.export_button().invoke();
  ASSERT_EQ(dialogs_->calls().size(), 1u);
  EXPECT_EQ(dialogs_->calls()[0].file.title, "Export table");
  EXPECT_EQ(dialogs_->calls()[0].file.default_extension, ".docx");
  ASSERT_EQ(shown_.size(), 2u);
  EXPECT_EQ(shown_[1].type, "INFO");
  EXPECT_EQ(shown_[1].text, "Report saved:\n" + out.string());
  if (python_docx()) {
    const nlohmann::json doc = testing::read_docx(out);
    ASSERT_TRUE(doc.is_object());
    ASSERT_GE(doc["paragraphs"].size(), 2u);
    EXPECT_EQ(doc["paragraphs"][0]["text"], "Multiple-Comparison Correction");
    EXPECT_EQ(doc["paragraphs"][0]["style"], "Title");
    EXPECT_NE(doc["paragraphs"][1]["text"].get<std::string>().find("using the Holm-Bonferroni method across the 3 "
                                                                   "comparisons"),
              std::string::npos);
    ASSERT_EQ(doc["tables"].size(), 1u);
    EXPECT_EQ(doc["tables"][0]["style"], "Table Grid");
    std::vector<std::vector<std::string>> cells;
    for (const auto& row : doc["tables"][0]["rows"]) {
      cells.emplace_back();
      for (const auto& c : row) cells.back().push_back(c["text"]);
    }
    // Holm of 0.01, 0.00002, 0.3: 0.02, 0.00006, 0.3.
    EXPECT_EQ(cells, (std::vector<std::vector<std::string>>{
                         {"Test", "Variables", "Raw p", "Adjusted p", "After correction"},
                         {"T-Test", "a and y", "0.0100", "0.0200", "Significant"},
                         {"Mann-Whitney U Test", "b and y", "< 0.0001", "< 0.0001", "Significant"},
                         {"Chi-Squared Test", "c and y", "0.3000", "0.3000", "Not Significant"}}));
  }

  // Cancelling ends silently; a folder that cannot be written gives the message and no file.
  dialogs_->answer_save(std::nullopt);
  tab.export_button().invoke();
  EXPECT_EQ(shown_.size(), 2u);
  const fs::path blocked = dir_ / "a_file";
  std::ofstream(blocked) << "x";
  dialogs_->answer_save((blocked / "table.docx").string());
  tab.export_button().invoke();
  ASSERT_EQ(shown_.size(), 3u);
  EXPECT_EQ(shown_[2].type, "ERROR");
  EXPECT_EQ(shown_[2].text.rfind("The correction could not be applied:\n", 0), 0u);
  EXPECT_EQ(fs::file_size(blocked), 1u);
}

// A result removed from its tab leaves the family: the next visit corrects the rest and says so
// between the summary and the table, until the user ticks again.
TEST_F(gui_multiple_comparisons, ARemovedResultIsToldAsTheFamilyIsCorrectedAgain) {
  ResultList q = {result(SA::TEST_TTEST, 0.01, "a"), result(SA::TEST_TTEST, 0.04, "b")};
  auto& tab = tab_of(q);
  tab.select_button().invoke();
  tcl().update();
  EXPECT_FALSE(tab.change_shown());
  q.erase(q.begin() + 1);
  tab.refresh({}, q, {});
  tcl().update();
  ASSERT_TRUE(tab.change_shown());
  EXPECT_EQ(tab.change_label().cget("-text").str(),
            "The family changed since it was chosen and was corrected again over 1 comparison(s): left: T-Test: b "
            "and y (raw p 0.0400).");
  EXPECT_TRUE(tab.change_label().winfo_ismapped());
  // It stands between the summary and the table.
  EXPECT_GT(tab.change_label().winfo_rooty(), tab.summary_label().winfo_rooty());
  EXPECT_LT(tab.change_label().winfo_rooty(), tab.table().winfo_rooty());
  screenshot("multiple_comparisons_family_changed");
  click(tab, tab.items().front(), "#1");
  EXPECT_FALSE(tab.change_shown());
}

// The level is typed as users type: Ctrl+A selects the old text, so the new one replaces it; a
// text that is no level is said, and a choice of the family, its procedure or its level marks
// the project modified while a level typed again as it was does not.
TEST_F(gui_multiple_comparisons, ALevelTypedOverTheOldOneAndARefusedOneIsSaid) {
  bind_select_all_keys();
  int marked = 0;
  TabContext ctx;
  ctx.parent = tk::Widget::from_path(top_);
  ctx.mark_dirty = [&] { ++marked; };
  ctx.show_message = [this](const std::string& type, const std::string& title, const std::string& text) {
    shown_.push_back({type, title, text});
  };
  tab_ = std::make_unique<MultiplicityContentFrameWidget>(
      ctx, ResultList{result(SA::TEST_TTEST, 0.01, "a"), result(SA::TEST_TTEST, 0.04, "b")}, ResultList{});
  tab_->show();
  tcl().update();
  auto& tab = *tab_;
  const tk::Widget& entry = tab.alpha_entry();
  entry.focus_force();
  tcl().update();
  tcl().event_generate(entry.path(), "<Control-a>");
  tcl().update();
  EXPECT_TRUE(entry.cmd("selection", "present").to_bool());
  EXPECT_EQ(entry.cmd("index", "sel.first").to_int(), 0);
  EXPECT_EQ(entry.cmd("index", "sel.last").to_int(), 4);
  EXPECT_EQ(entry.cmd("index", "insert").to_int(), 4);
  // Typing replaces the selection.
  for (const char* key : {"0", "period", "0", "1"})
    tcl().event_generate(entry.path(), "<KeyPress>", {{"-keysym", key}});
  tcl().update();
  EXPECT_EQ(tab.alpha_entry().get(), "0.01");
  tcl().event_generate(entry.path(), "<KeyPress>", {{"-keysym", "Return"}});
  tcl().update();
  EXPECT_EQ(tab.model().level(), 0.01);
  EXPECT_EQ(marked, 1);
  EXPECT_TRUE(shown_.empty());
  type_level(tab, "0.01");
  EXPECT_EQ(marked, 1) << "the same level again is no change";

  type_level(tab, "five percent");
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].type, "WARNING");
  EXPECT_NE(shown_[0].text.find("“five percent” is no significance level"), std::string::npos) << shown_[0].text;
  EXPECT_NE(shown_[0].text.find("corrected at 0.05"), std::string::npos) << shown_[0].text;
  EXPECT_EQ(tab.alpha_entry().get(), "0.05");
  EXPECT_EQ(marked, 2);

  click(tab, "r0", "#1");
  EXPECT_EQ(marked, 3) << "a tick";
  choose(tab.method_box(), "Bonferroni");
  EXPECT_EQ(marked, 4) << "another procedure";
  tab.select_shown();
  EXPECT_EQ(marked, 5);
  tab.select_shown();
  EXPECT_EQ(marked, 5) << "nothing more to tick";
}

TEST_F(gui_multiple_comparisons, EmptyTabListsTheElevenTests) {
  auto& tab = tab_of({result(SA::TEST_ANOVA, 0.01, "a")});
  EXPECT_FALSE(tab.body_shown());
  const std::string text = tab.empty_label().cget_str("-text");
  EXPECT_EQ(text.rfind("No result here can be corrected yet.", 0), 0u);
  EXPECT_NE(text.find("\n  • Theil-Sen Regression\n"), std::string::npos);
  EXPECT_TRUE(tab.method_box().winfo_ismapped());  // the action bar stays
  tab.export_button().invoke();
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].text, "Select at least one result first.");
}

TEST_F(gui_multiple_comparisons, TclLookingNamesShowAsText) {
  const std::string hostile = "[exit] | #0";
  auto& tab =
      tab_of({result(SA::TEST_TTEST, 0.01, hostile, "{x} $y"), result(SA::TEST_TTEST, 0.02, hostile, "{x} $y")});
  ASSERT_EQ(tab.items().size(), 2u);
  EXPECT_EQ(values(tab, tab.items()[0])[2], hostile + " and {x} $y");
  click(tab, tab.items()[1], "#1");
  EXPECT_EQ(tab.model().selection(), (std::set<std::string>{"Quick Statistics|T-Test|" + hostile + " and {x} $y#1"}));
  EXPECT_TRUE(tcl().window_exists(top_));  // nothing ran
  EXPECT_NE(tab.items()[0], tab.model().rows()[0].key);
}

// The longest test name ("Pearson Correlation Test", wider than the column's starting width) and a
// long variable pair are shown whole: each column is as wide as its widest cell.
TEST_F(gui_multiple_comparisons, ColumnsAreAsWideAsTheirCells) {
  const std::string left(60, 'x');
  auto& tab = tab_of({result(SA::TEST_PEARSONCORRELATION, 0.01, left, "b"), result(SA::TEST_TTEST, 0.02, "a", "b")});
  ASSERT_EQ(tab.items().size(), 2u);
  const tk::Obj font = [] {
    const tk::Obj f = tcl().cmd("ttk::style", "lookup", "Desc.Treeview", "-font");
    return f.empty() ? tk::Obj("TkDefaultFont") : f;
  }();
  for (const char* column : {"test", "variables"}) {
    const int width = std::stoi(tab.table().cmd("column", column, "-width").str());
    for (const auto& item : tab.items()) {
      const int index = std::string(column) == "test" ? 1 : 2;
      const std::string text = values(tab, item)[index];
      EXPECT_GE(width, tk::font_measure(font, text) + 10) << column << ": " << text;  // with room to spare
    }
  }
}

// In a 1280 x 800 window, in both languages at the smallest and the largest text sizes: the table
// never pushes its scroll bar or its last columns out of the window; where its columns are wider
// than the window a sideways bar shows, and scrolled to its end it shows the Notes column whole.
TEST_F(gui_multiple_comparisons, TheTableFitsA1280By800WindowOrScrollsSideways) {
  struct Sizes {
    int small, large;
  };
  ResultList results;
  for (int i = 0; i < 12; ++i)
    results.push_back(result(i % 2 ? SA::TEST_PEARSONCORRELATION : SA::TEST_MANNWHITNEYUTEST, 0.001 * (i + 1),
                             "systolic_blood_pressure_" + std::to_string(i), "body_mass_index_at_baseline"));
  for (const char* language : {"en", "de"})
    for (const Sizes sizes : {Sizes{8, 10}, Sizes{24, 40}}) {
      SCOPED_TRACE(std::string(language) + " " + std::to_string(sizes.small));
      GUISettings::modify([&](SettingsValues& v) {
        v.LANGUAGE = language;
        v.SMALL_TEXT = sizes.small;
        v.LARGE_TEXT = sizes.large;
      });
      AppSettings::rebuild_fonts();
      const PellorStyle style(AppSettings::setting());
      tcl().cmd("wm", "geometry", top_, "1280x800+0+0");
      auto& tab = tab_of(results);
      tab.select_button().invoke();
      tcl().update();
      const tk::Widget top = tk::Widget::from_path(top_);
      ASSERT_EQ(top.winfo_width(), 1280);
      const int right = top.winfo_rootx() + top.winfo_width(), bottom = top.winfo_rooty() + top.winfo_height();
      const tk::ttk::Treeview& tree = tab.table();
      const int tree_right = tree.winfo_rootx() + tree.winfo_width();
      EXPECT_LE(tree_right, right);
      // The vertical bar stands whole beside the table.
      const tk::Widget vbar = tab.table_scrollbar();
      EXPECT_TRUE(vbar.winfo_ismapped());
      EXPECT_GE(vbar.winfo_rootx(), tree_right - 1);
      EXPECT_LE(vbar.winfo_rootx() + vbar.winfo_width(), right);
      EXPECT_GE(vbar.winfo_width(), vbar.winfo_reqwidth());
      int total = 0;
      for (const auto& c : tree.cget("-columns").to_strings()) total += tree.cmd("column", c, "-width").to_int();
      const tk::Widget hbar = tab.sideways_bar();
      EXPECT_EQ(hbar.winfo_ismapped() == 1, total > tree.winfo_width()) << total << " px in " << tree.winfo_width();
      if (hbar.winfo_ismapped()) {
        EXPECT_LE(hbar.winfo_rooty() + hbar.winfo_height(), bottom);
      }
      // Every column is reachable: scrolled to the end, the Notes cell of a row lies in the table.
      tree.cmd("xview", "moveto", 1.0);
      tcl().update();
      const auto box = tree.cmd("bbox", tab.items()[0], "note").to_strings();
      ASSERT_EQ(box.size(), 4u);
      EXPECT_LE(std::stoi(box[0]) + std::stoi(box[2]), tree.winfo_width());
      EXPECT_GE(std::stoi(box[2]), tree.cmd("column", "note", "-width").to_int());
      screenshot(std::string("mcorr_1280_") + language + "_" + std::to_string(sizes.small));
      tab_.reset();
    }
  GUISettings::reset_for_tests();
  set_language("en");
}

TEST_F(gui_multiple_comparisons, WheelBindingsAreAddedAndRemoved) {
  auto& tab = tab_of({result(SA::TEST_TTEST, 0.01, "a")});
  tcl().bind_wheel("all", [](tk::Event&) {});
  tab.bind_scroll_wheel();
  const std::string script = tcl().cmd("bind", "all", "<Button-4>").str();
  // Both the earlier binding and the tab's are there.
  EXPECT_NE(script.find('\n'), std::string::npos) << script;
  tab.unbind_scroll();
  EXPECT_EQ(tcl().cmd("bind", "all", "<Button-4>").str(), "");
  EXPECT_EQ(tcl().cmd("bind", "all", "<MouseWheel>").str(), "");
}

// Through the main window: a Quick Statistics run, ticks, a save and a reopen, a language switch.
TEST_F(gui_multiple_comparisons, RunSaveReopenAndLanguageSwitch) {
  KestrovaGUI::Options o;
  o.window = tk::Widget::from_path(top_);
  o.size_window = false;
  o.show_message = [this](const ShownMessage& m) { shown_.push_back(m); };
  gui_ = std::make_unique<KestrovaGUI>("9.9", std::nullopt, o);
  tcl().update();
  dialogs_->answer_open(std::string(TVX_TEST_DATA_DIR) + "/quickstats/study.csv");
  gui_->select_file();
  ASSERT_TRUE(pump_until([&] { return gui_->generated_descriptive() && !gui_->progressbar().shown(); }));
  gui_->switch_to_qstats();
  auto* qs = dynamic_cast<QstatsContentFrameWidget*>(gui_->tab(NavOption::QSTAT));
  ASSERT_NE(qs, nullptr);
  qs->start_analysis(gui_->variables());
  ASSERT_TRUE(pump_until([&] { return !qs->running(); }));

  gui_->switch_to_mcorr();
  tcl().update();
  auto* tab = dynamic_cast<MultiplicityContentFrameWidget*>(gui_->tab(NavOption::MCORR));
  ASSERT_NE(tab, nullptr);
  // Of the six pairs and three regressions, the t tests, correlations and the chi-squared test.
  std::vector<std::string> tests;
  for (const auto& r : tab->model().rows()) tests.push_back(r.test);
  ASSERT_EQ(tests.size(), 4u);
  for (const auto& t : tests) EXPECT_TRUE(multiplicity::is_eligible(t)) << t;
  tab->select_shown();
  choose(tab->method_box(), "Benjamini-Yekutieli (FDR)");
  const nlohmann::json state = tab->get_state();
  ASSERT_EQ(state["selected"].size(), 4u);

  const fs::path project = dir_ / "study.torvx";
  gui_->save_project(project.string());
  ASSERT_TRUE(pump_until([&] { return !gui_->project_job_running(); }));
  ASSERT_TRUE(fs::exists(project));
  gui_->load_project(project.string());
  ASSERT_TRUE(pump_until([&] { return !gui_->progressbar().shown() && gui_->tab(NavOption::DESC); }));
  gui_->switch_to_mcorr();
  tcl().update();
  tab = dynamic_cast<MultiplicityContentFrameWidget*>(gui_->tab(NavOption::MCORR));
  ASSERT_NE(tab, nullptr);
  EXPECT_EQ(tab->get_state(), state);
  EXPECT_EQ(tab->method_box().get(), "Benjamini-Yekutieli (FDR)");
  EXPECT_EQ(tab->model().family_size(), 4u);

  // The rebuild after the settings keeps the family, and so does the rebuild in a new language.
  gui_->refresh_language();
  tab = dynamic_cast<MultiplicityContentFrameWidget*>(gui_->tab(NavOption::MCORR));
  ASSERT_NE(tab, nullptr);
  EXPECT_EQ(tab->model().family_size(), 4u);
  set_language("de");
  gui_->refresh_language();
  tcl().update();
  tab = dynamic_cast<MultiplicityContentFrameWidget*>(gui_->tab(NavOption::MCORR));
  ASSERT_NE(tab, nullptr);
  EXPECT_EQ(tab->model().family_size(), 4u);
  EXPECT_EQ(tab->model().get_state()["selected"].size(), 4u);
  EXPECT_EQ(tab->method_box().get(), tr("mcorr_fdr_by"));
  EXPECT_EQ(tab->model().rows()[0].source, tr("nav_qstat_title"));
}

}  // namespace
}  // namespace tvx::gui
