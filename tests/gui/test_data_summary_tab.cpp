// The Data Summary tab and its variable panes under a real Tk (run under Xvfb): paging, the
// type filter, the search, grouping, the type, outlier and normality buttons, the statistics
// table's scrollbar and the wheel.
#include <gtest/gtest.h>
#include <unistd.h>
#include <filesystem>
#include "tk/fake_dialogs.h"
#include "tk/interp.h"
#include "tk/style.h"
#include "workspace/variable_pane_model.h"

#include <cmath>
#include <memory>
#include <random>

#include "../analysis/statvar_saved_fields.h"
#include "core/font_table.h"
#include "core/global_settings.h"
#include "core/i18n.h"
#include "core/process_state.h"
#include "core/settings_check.h"
#include "figures/plot_types.h"
#include "gui/data_summary_tab.h"
#include "gui/pellor_style.h"
#include "gui/plot_editor.h"
#include "gui_fixture.h"
#include "render/inspect.h"
#include "workspace/background_job.h"
#include "workspace/grouped_desc_proxy.h"

namespace tvx::gui {
namespace {

using testing::pump_until;
using testing::settle;

std::shared_ptr<Statvar> make_var(const std::string& name, Column c, std::string_view type = "") {
  auto v = std::make_shared<Statvar>(name, std::move(c));
  v->name = name;  // as given, whatever names earlier tests registered with the name cleaner
  if (!type.empty()) v->type = std::string(type);
  v->generate_descriptives();
  v->draw_desc_plot(300, 1.4);
  return v;
}

std::vector<double> normal_values(int n, unsigned seed, double mean = 50, double sd = 10) {
  std::mt19937 gen(seed);
  std::normal_distribution<double> d(mean, sd);
  std::vector<double> v;
  for (int i = 0; i < n; ++i) v.push_back(d(gen));
  return v;
}

std::vector<std::string> cycle(const std::vector<std::string>& values, int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back(values[i % values.size()]);
  return out;
}

class gui_data_summary : public testing::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    top().geometry("1400x900+0+0");
  }
  void TearDown() override {
    tab_.reset();
    WindowTest::TearDown();
  }

  // Six variables: two continuous, a binary, a categorical, a label and one with an outlier.
  VarList standard_vars() {
    const int n = 60;
    std::vector<double> outlier = normal_values(n, 3);
    outlier[5] = 400;
    std::vector<std::string> ids;
    for (int i = 0; i < n; ++i) ids.push_back("id_" + std::to_string(i));
    std::vector<std::int64_t> stage;
    for (int i = 0; i < n; ++i) stage.push_back(1 + i % 3);
    return {make_var("age_years", Column::floats(normal_values(n, 1)), "continuous"),
            make_var("sex", Column::texts(cycle({"f", "m"}, n)), "binary"),
            make_var("stage", Column::ints(stage), "categorical"),
            make_var("weight", Column::floats(outlier), "continuous"),
            make_var("patient", Column::texts(ids), "label"),
            make_var("height", Column::floats(normal_values(n, 2, 170, 8)), "continuous")};
  }

  void make_tab(const VarList& vars) {
    tab_ = std::make_unique<DataSummaryTab>(top(), vars, [this] { ++dirty_; });
    tab_->frame().pack({{"-fill", "both"}, {"-expand", 1}});
    settle();
  }

  // Runs the event loop until the program has nothing left to do; by then no draw, render or
  // table step is scheduled (a size change of a picture area schedules its render only once laid
  // out, which settling waits for too).
  void settle() {
    testing::settle();
    EXPECT_FALSE(tab_->draw_pending());
    for (const auto& p : tab_->panes()) EXPECT_FALSE(p->has_pending_work());
  }

  std::vector<std::string> pane_names() const {
    std::vector<std::string> out;
    for (const auto& p : tab_->panes()) out.push_back(p->variable() ? p->variable()->name : "");
    return out;
  }

  DescriptiveVariableWidget& pane(std::size_t k) { return *tab_->panes()[k]; }
  // The paned window's pane that holds pane `k`.
  tk::Widget holder(std::size_t k) { return pane(k).frame().winfo_parent(); }
  // Each row split at its middle and the two rows at half the height, in a 1400 x 900 window.
  void expect_even_split() {
    const int w0 = holder(0).winfo_width(), w1 = holder(1).winfo_width();
    const int h0 = holder(0).winfo_height(), h2 = holder(2).winfo_height();
    EXPECT_LE(std::abs(w0 - w1), 8) << w0 << " and " << w1;
    EXPECT_LE(std::abs(h0 - h2), 8) << h0 << " and " << h2;
    EXPECT_GT(w1, 500);
    EXPECT_GT(h2, 300);
  }

  // Presses the pane's button of that text.
  void press(DescriptiveVariableWidget& p, const std::string& text) {
    const auto texts = p.button_texts();
    const auto it = std::find(texts.begin(), texts.end(), text);
    if (it == texts.end()) FAIL() << "no button " << text;
    p.buttons()[static_cast<std::size_t>(it - texts.begin())].cmd("invoke");
    settle();
  }

  std::unique_ptr<DataSummaryTab> tab_;
  int dirty_ = 0;
};

TEST_F(gui_data_summary, PagingByWheelFillsAndClearsPanes) {
  VarList vars = standard_vars();
  vars.resize(5);
  make_tab(vars);
  EXPECT_EQ(pane_names(), (std::vector<std::string>{"age_years", "sex", "stage", "weight"}));
  EXPECT_EQ(tab_->nav_label_text(), "Variable 1 - 4 out of 5 (Search: All) (Type: All)");
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_TRUE(pane(k).image_label().valid()) << "pane " << k << " shows its figure";
    EXPECT_EQ(pane(k).title_text(), vars[k]->name);
  }
  tab_->_on_mousewheel(1);
  settle();
  EXPECT_EQ(pane_names(), (std::vector<std::string>{"patient", "", "", ""}));
  EXPECT_EQ(tab_->nav_label_text(), "Variable 5 out of 5 (Search: All) (Type: All)");
  EXPECT_EQ(pane(1).title_text(), "");
  EXPECT_FALSE(pane(1).stats_table().valid());
  EXPECT_FALSE(pane(1).image_label().valid());
  tab_->_on_mousewheel(1);
  settle();
  EXPECT_EQ(pane_names()[0], "patient");
  tab_->_on_mousewheel(-1);
  settle();
  EXPECT_EQ(pane_names(), (std::vector<std::string>{"age_years", "sex", "stage", "weight"}));

  // A cleared pane stays empty when the window is resized.
  tab_->_on_mousewheel(1);
  settle();
  top().geometry("1300x850+0+0");
  settle();
  settle();
  EXPECT_FALSE(pane(2).image_label().valid());
  EXPECT_EQ(pane(2).variable(), nullptr);
}

// Pages turned while the panes of the page before are still loading or drawing: the panes end on
// the last page turned to, each with its own title and picture.
TEST_F(gui_data_summary, QuickPagingEndsOnTheLastPageWithItsPictures) {
  VarList vars = standard_vars();
  const VarList more = standard_vars();
  vars.insert(vars.end(), more.begin(), more.end());  // 12 variables, three pages
  for (std::size_t i = 6; i < vars.size(); ++i) vars[i]->name += "_2";
  make_tab(vars);
  const struct {
    std::vector<int> wheel;
    std::size_t first;
  } cases[] = {{{1, 1}, 8}, {{-1, -1}, 0}, {{1, 1, -1}, 4}};
  for (const auto& c : cases) {
    for (int units : c.wheel) {
      tab_->_on_mousewheel(units);
      settle();  // the page's first pane loads and its picture is being drawn
    }
    settle();
    for (std::size_t k = 0; k < 4; ++k) {
      const std::string name = vars[c.first + k]->name;
      EXPECT_EQ(pane_names()[k], name) << "page at " << c.first;
      EXPECT_EQ(pane(k).title_text(), name);
      EXPECT_TRUE(pane(k).image_label().valid()) << name << " shows its picture";
    }
    testing::screenshot("data_summary_paged_to_" + std::to_string(c.first + 1));
  }
}

TEST_F(gui_data_summary, ThumbDragAndReleaseShowTheLastPage) {
  VarList vars = standard_vars();
  const VarList more = standard_vars();
  vars.insert(vars.end(), more.begin(), more.begin() + 2);  // 8 variables
  make_tab(vars);
  tab_->scroll_widgets({"moveto", "1.0"});
  tab_->scroll_widgets({"scroll", "1", "pages"});  // ignored
  tab_->reset_scroll_distance();
  settle();
  EXPECT_EQ(tab_->positions(), (datasum::PagePositions{4, 5, 6, 7}));
  EXPECT_EQ(tab_->nav_label_text(), "Variable 5 - 8 out of 8 (Search: All) (Type: All)");
  const auto thumb = tab_->scrollbar().get();
  EXPECT_DOUBLE_EQ(thumb[0], 0.5);
  EXPECT_DOUBLE_EQ(thumb[1], 1.0);
  // A release without a drag goes back to the first page.
  tab_->reset_scroll_distance();
  settle();
  EXPECT_EQ(tab_->positions()[0], std::optional<std::size_t>(0));
}

TEST_F(gui_data_summary, TypeFilterAndSearch) {
  make_tab(standard_vars());
  tab_->type_buttons()[1].cmd("invoke");  // Continuous
  settle();
  EXPECT_EQ(tab_->shown_names(), (std::vector<std::string>{"age_years", "weight", "height"}));
  EXPECT_EQ(pane_names(), (std::vector<std::string>{"age_years", "weight", "height", ""}));
  EXPECT_EQ(tab_->nav_label_text(), "Variable 1 - 3 out of 3 (Search: All) (Type: Continuous)");
  EXPECT_EQ(tab_->type_buttons()[1].cget_str("-style"), "nav_selected.TButton");
  EXPECT_EQ(tab_->type_buttons()[0].cget_str("-style"), "nav_not_selected.TButton");

  tab_->type_buttons()[0].cmd("invoke");  // All
  settle();
  // The search runs on every key release. Key events follow the display's focus, which the other
  // window-test programs sharing the display may take at any moment, so the test checks the
  // binding and then calls what it runs.
  EXPECT_FALSE(tk::Interp::get().cmd("bind", tab_->search_box().path(), "<KeyRelease>").str().empty());
  tab_->search_box().insert("end", "AGE");
  tab_->show_descriptive_search();
  settle();
  EXPECT_EQ(tab_->shown_names(), (std::vector<std::string>{"age_years", "stage"}));
  EXPECT_EQ(tab_->nav_label_text(), "Variable 1 - 2 out of 2 (Search: AGE) (Type: All)");
  tab_->search_box().insert("end", "_");
  tab_->show_descriptive_search();
  settle();
  EXPECT_EQ(tab_->nav_label_text(), "Variable 1 out of 1 (Search: AGE_) (Type: All)");

  // One line: Enter searches and adds no line break, and a pasted line break ends the search.
  EXPECT_EQ(tab_->search_box().winfo_class(), "TEntry");
  EXPECT_FALSE(tk::Interp::get().cmd("bind", tab_->search_box().path(), "<Return>").str().empty());
  tab_->search_box().insert("end", "\nmore");
  tab_->show_descriptive_search();
  settle();
  EXPECT_EQ(tab_->nav_label_text(), "Variable 1 out of 1 (Search: AGE_) (Type: All)");

  tab_->search_box().erase(0);
  tab_->search_box().insert("end", "xyz");
  tab_->show_descriptive_search();
  settle();
  EXPECT_TRUE(tab_->shown_names().empty());
  EXPECT_EQ(pane_names(), (std::vector<std::string>{"", "", "", ""}));
  EXPECT_EQ(tab_->nav_label_text(), "No variables (Search: xyz) (Type: All)");
  const auto thumb = tab_->scrollbar().get();
  EXPECT_DOUBLE_EQ(thumb[0], 0.0);
  EXPECT_DOUBLE_EQ(thumb[1], 1.0);
  tab_->_on_mousewheel(1);  // nothing to page
  EXPECT_EQ(tab_->nav_label_text(), "No variables (Search: xyz) (Type: All)");
}

TEST_F(gui_data_summary, GroupingShowsPerGroupTablesAndFigures) {
  make_tab(standard_vars());
  EXPECT_EQ(tab_->groupby_box().values(), (std::vector<std::string>{"None", "sex", "stage"}));
  tab_->groupby_box().set("sex");
  tab_->groupby_box().event_generate("<<ComboboxSelected>>");
  settle();
  ASSERT_NE(tab_->group_var(), nullptr);
  EXPECT_EQ(tab_->group_var()->name, "sex");
  EXPECT_EQ(pane(0).title_text(), "age_years  [by: sex]");
  const tk::Widget table = pane(0).stats_table();
  ASSERT_TRUE(table.valid());
  EXPECT_EQ(table.cget("-columns").to_strings(), (std::vector<std::string>{"Statistic", "f", "m"}));
  ASSERT_TRUE(pane(0).grouped_fig_type());
  EXPECT_EQ(*pane(0).grouped_fig_type(), PlotTypes::MULTI_BOX);
  EXPECT_TRUE(pane(0).image_label().valid());
  EXPECT_EQ(*pane(2).grouped_fig_type(), PlotTypes::GROUP_BAR_ABSOLUTE);
  // The grouping variable grouped by itself.
  EXPECT_EQ(pane(1).title_text(), "sex  [by: sex]");
  // The editor gets a proxy carrying the figure on display.
  const auto proxy = pane(0).grouped_proxy();
  ASSERT_NE(proxy, nullptr);
  EXPECT_EQ(proxy->v2->name, "sex");
  EXPECT_EQ(*proxy->figure(), *pane(0).grouped_figure());
  EXPECT_EQ(proxy->fig_type(), pane(0).grouped_fig_type());

  tab_->groupby_box().set("None");
  tab_->groupby_box().event_generate("<<ComboboxSelected>>");
  settle();
  EXPECT_EQ(tab_->group_var(), nullptr);
  EXPECT_EQ(pane(0).title_text(), "age_years");
  EXPECT_EQ(pane(0).stats_table().cget("-columns").to_strings(), (std::vector<std::string>{"Stat", "Value"}));
  EXPECT_EQ(pane(0).editor_holder(), pane(0).variable());
  EXPECT_EQ(pane(0).grouped_proxy(), nullptr);
}

TEST_F(gui_data_summary, GermanLabelAndNoGroupingEntryAreGermanAndAVariableNamedLikeItIsChoosable) {
  struct English {
    ~English() { set_language("en"); }
  } back_to_english;
  set_language("de");
  const int n = 12;
  make_tab({make_var("alter", Column::floats(normal_values(n, 1)), "continuous"),
            make_var("Keine", Column::texts(cycle({"ja", "nein"}, n)), "binary"),
            make_var("gewicht", Column::floats(normal_values(n, 2)), "continuous")});
  EXPECT_EQ(tab_->nav_label_text(), "Variable 1 - 3 von 3 (Suche: Alle) (Typ: Alle)");
  EXPECT_EQ(tab_->groupby_box().values(), (std::vector<std::string>{"Keine", "Keine"}));
  EXPECT_EQ(tab_->groupby_box().get(), "Keine");
  // Picked from the list as the user does: the second "Keine" is the variable.
  tab_->groupby_box().current(1);
  tab_->groupby_box().event_generate("<<ComboboxSelected>>");
  settle();
  ASSERT_NE(tab_->group_var(), nullptr);
  EXPECT_EQ(tab_->group_var()->name, "Keine");
  tab_->groupby_box().current(0);
  tab_->groupby_box().event_generate("<<ComboboxSelected>>");
  settle();
  EXPECT_EQ(tab_->group_var(), nullptr);
  tab_->type_buttons()[1].cmd("invoke");
  EXPECT_EQ(tab_->nav_label_text(), "Variable 1 - 2 von 2 (Suche: Alle) (Typ: Stetig)");
}

TEST_F(gui_data_summary, TypeChangeRebuildsTheGroupByListAndMarksModified) {
  make_tab(standard_vars());
  tab_->groupby_box().set("stage");
  tab_->groupby_box().event_generate("<<ComboboxSelected>>");
  settle();
  const auto age = pane(0).variable();
  const auto figure_before = age->figure();
  press(pane(0), "Change to Categorical");
  EXPECT_EQ(age->type, "categorical");
  EXPECT_NE(age->figure(), figure_before);  // drawn again as the new type
  EXPECT_EQ(dirty_, 1);
  EXPECT_EQ(tab_->groupby_box().values(), (std::vector<std::string>{"None", "age_years", "sex", "stage"}));
  EXPECT_EQ(tab_->groupby_box().get(), "None");
  EXPECT_EQ(tab_->group_var(), nullptr);
  // The pane keeps the grouping it had until it is loaded again.
  EXPECT_EQ(pane(0).title_text(), "age_years  [by: stage]");
  EXPECT_EQ(pane(0).button_texts(), (std::vector<std::string>{"Change to Continuous", "Change to Label"}));
}

TEST_F(gui_data_summary, OutlierRemovalAndRestore) {
  make_tab(standard_vars());
  DescriptiveVariableWidget& p = pane(3);
  const auto weight = p.variable();
  ASSERT_EQ(weight->name, "weight");
  const std::size_t n_before = weight->data()->size();
  const auto figure_before = weight->figure();
  auto texts = p.button_texts();
  ASSERT_NE(std::find(texts.begin(), texts.end(), "Remove Outliers"), texts.end());
  press(p, "Remove Outliers");
  EXPECT_LT(weight->data()->size(), n_before);
  EXPECT_NE(weight->figure(), figure_before);
  EXPECT_EQ(dirty_, 1);
  texts = p.button_texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Restore Outliers"), texts.end());
  EXPECT_TRUE(p.image_label().valid());
  press(p, "Restore Outliers");
  EXPECT_EQ(weight->data()->size(), n_before);
  texts = p.button_texts();
  EXPECT_EQ(std::find(texts.begin(), texts.end(), "Restore Outliers"), texts.end());
  EXPECT_EQ(dirty_, 2);
}

TEST_F(gui_data_summary, NormalityOverrideButtonsCycle) {
  make_tab(standard_vars());
  DescriptiveVariableWidget& p = pane(0);
  const auto age = p.variable();
  test::restore_saved_fields(*age, {{"has_outliers", false}});  // only the normality buttons matter here
  p.load_variable(age);
  settle();
  const DescriptiveValue* normal = age->descriptives().find("normal_distribution");
  ASSERT_TRUE(normal && std::get<bool>(*normal)) << "drawn from a normal distribution";
  EXPECT_EQ(p.button_texts(),
            (std::vector<std::string>{"Change to Categorical", "Change to Label", "Override: Set Non-Normal"}));
  press(p, "Override: Set Non-Normal");
  EXPECT_EQ(age->normality_override(), std::optional<bool>(false));
  EXPECT_EQ(p.button_texts(), (std::vector<std::string>{"Change to Categorical", "Change to Label",
                                                        "Override: Set Normal", "Reset Normality (Auto)"}));
  press(p, "Reset Normality (Auto)");
  EXPECT_EQ(age->normality_override(), std::nullopt);
  EXPECT_EQ(p.button_texts(),
            (std::vector<std::string>{"Change to Categorical", "Change to Label", "Override: Set Non-Normal"}));
}

TEST_F(gui_data_summary, NormalityOverrideKeepsTheRemovedCount) {
  make_tab(standard_vars());
  DescriptiveVariableWidget& p = pane(3);
  const auto weight = p.variable();
  press(p, "Remove Outliers");
  const DescriptiveValue* removed = weight->descriptives().find("removed");
  ASSERT_NE(removed, nullptr);
  const auto count = std::get<std::int64_t>(*removed);
  EXPECT_GT(count, 0);
  const auto texts = p.button_texts();
  const bool normal_button = std::find(texts.begin(), texts.end(), "Override: Set Normal") != texts.end();
  press(p, normal_button ? "Override: Set Normal" : "Override: Set Non-Normal");
  removed = weight->descriptives().find("removed");
  ASSERT_NE(removed, nullptr);
  EXPECT_EQ(std::get<std::int64_t>(*removed), count);
}

// The tab's wheel handler is the application's: after the tab is gone (a rebuild with the
// pointer over it), a turn of either kind of wheel anywhere reaches nothing of it.
TEST_F(gui_data_summary, TheWheelAfterTheTabIsGoneReachesNothingOfIt) {
  make_tab(standard_vars());
  settle();
  tab_.reset();
  std::vector<std::string> errors;
  testing::interp().set_error_handler(
      [&](const std::string& c, const std::string& m) { errors.push_back(c + ": " + m); });
  for (const char* seq : {"<Button-4>", "<Button-5>"}) testing::interp().event_generate(top().path(), seq);
  testing::interp().event_generate(top().path(), "<MouseWheel>", {{"-delta", 120}});
  testing::interp().update();
  testing::interp().set_error_handler(nullptr);
  EXPECT_EQ(errors, std::vector<std::string>{});
}

TEST_F(gui_data_summary, LongTableScrollsUnderTheWheelElsewhereTheWheelPages) {
  // A categorical variable with many categories has a long statistics table.
  std::vector<std::int64_t> many;
  for (int i = 0; i < 400; ++i) many.push_back(i % 30);
  VarList vars = standard_vars();
  vars.insert(vars.begin(), make_var("code", Column::ints(many), "categorical"));
  make_tab(vars);
  DescriptiveVariableWidget& p = pane(0);
  const tk::Widget table = p.stats_table();
  ASSERT_TRUE(table.valid());
  const std::size_t n_rows = tk::Widget::from_path(table.path()).cmd("children", "").to_strings().size();
  ASSERT_GT(n_rows, 18u) << "thirty categories make a long table";
  EXPECT_EQ(table.cget("-height").to_int(), 18);
  EXPECT_TRUE(p.descriptive_scroll_bar_set());

  tk::Event e;
  e.widget = table.path();
  e.num = 5;
  e.x_root = table.winfo_rootx() + 5;
  e.y_root = table.winfo_rooty() + 5;
  tab_->handle_wheel(e);
  settle();
  EXPECT_GT(table.cmd("yview").to_list()[0].to_double(), 0.0);
  EXPECT_EQ(tab_->positions()[0], std::optional<std::size_t>(0));  // no page moved

  // The same step over the picture pages the tab.
  e.widget = p.image_label().path();
  e.x_root = p.image_label().winfo_rootx() + 5;
  e.y_root = p.image_label().winfo_rooty() + 5;
  tab_->handle_wheel(e);
  settle();
  EXPECT_EQ(tab_->positions()[0], std::optional<std::size_t>(4));
  // Outside the content (the navigation bar) nothing moves.
  e.widget = tab_->search_box().path();
  tab_->handle_wheel(e);
  settle();
  EXPECT_EQ(tab_->positions()[0], std::optional<std::size_t>(4));
}

TEST_F(gui_data_summary, ShortTableHasNoScrollbar) {
  top().geometry("1900x1060+0+0");
  make_tab(standard_vars());
  DescriptiveVariableWidget& p = pane(1);  // the binary variable: a short table, two buttons
  const std::size_t n_rows = p.stats_table().cmd("children", "").to_strings().size();
  EXPECT_LE(n_rows, 18u);
  EXPECT_EQ(p.stats_table().cget("-height").to_int(), static_cast<int>(n_rows));
  EXPECT_FALSE(p.descriptive_scroll_bar_set());
}

TEST_F(gui_data_summary, StreamedListFillsThePanesThenOnlyCounts) {
  const VarList all = standard_vars();
  make_tab({});
  EXPECT_EQ(tab_->nav_label_text(), "");
  VarList grown;
  for (std::size_t i = 0; i < all.size(); ++i) {
    grown.push_back(all[i]);
    tab_->update_vars(grown);
    settle();
    const auto names = pane_names();
    for (std::size_t k = 0; k < 4; ++k)
      EXPECT_EQ(names[k], k <= std::min<std::size_t>(i, 3) ? all[k]->name : "") << "delivery " << i << " pane " << k;
  }
  EXPECT_EQ(tab_->nav_label_text(), "Variable 1 - 4 out of 6 (Search: All) (Type: All)");

  // On a last page whose fourth pane is empty, a new delivery returns to the first page.
  tab_->_on_mousewheel(1);
  settle();
  EXPECT_EQ(pane_names()[0], "patient");
  VarList more = grown;
  more.push_back(make_var("extra", Column::floats(normal_values(30, 9)), "continuous"));
  tab_->update_vars(more);
  settle();
  EXPECT_EQ(pane_names(), (std::vector<std::string>{"age_years", "sex", "stage", "weight"}));
  EXPECT_EQ(tab_->nav_label_text(), "Variable 1 - 4 out of 7 (Search: All) (Type: All)");
}

// The tab as the main window builds it for a new file, empty and hidden behind another tab, then
// shown and filled: each row splits at its middle and the rows at half the height, also when one
// pane asks for far more room than its share (a picture drawn before the panes had their sizes).
TEST_F(gui_data_summary, ATabBuiltEmptyAndHiddenSharesItsRoomEvenly) {
  tab_ = std::make_unique<DataSummaryTab>(top(), VarList{}, [this] { ++dirty_; });
  settle();
  tab_->frame().pack({{"-fill", "both"}, {"-expand", 1}});
  tab_->update_vars(standard_vars());
  settle();
  tk::ttk::Frame wide(holder(0), {{"-width", 2600}, {"-height", 1500}});
  wide.pack({{"-side", "top"}});
  settle();
  settle();
  expect_even_split();
  // Hidden, and shown again with a new list: still even.
  tab_->hide();
  tab_->update_vars(standard_vars());
  tab_->show();
  settle();
  EXPECT_LE(std::abs(holder(0).winfo_width() - holder(1).winfo_width()), 8);
  wide.destroy();
}

// The tab as the main window keeps it behind Quick Statistics: built empty, its new list drawn
// while it is hidden (a file opened from there), one pane asking for far more room than its share
// (a picture drawn before the panes had their sizes). Once shown, each row splits at its middle
// and the rows at half the height.
TEST_F(gui_data_summary, AListDrawnWhileHiddenSharesItsRoomEvenlyOnceShown) {
  tab_ = std::make_unique<DataSummaryTab>(top(), VarList{}, [this] { ++dirty_; });
  settle();
  tab_->update_vars(standard_vars());
  settle();
  tk::ttk::Frame wide(holder(0), {{"-width", 2600}, {"-height", 1500}});
  wide.pack({{"-side", "top"}});
  settle();
  ASSERT_FALSE(tab_->frame().winfo_ismapped());
  tab_->show();
  settle();
  settle();
  expect_even_split();
  wide.destroy();
}

// A delivery that keeps the first page leaves the panes that already show their variable alone:
// rebuilding them would draw the same pictures again, which for large variables held up the window
// at every delivery.
TEST_F(gui_data_summary, AGrowingFirstPageKeepsThePanesItAlreadyShows) {
  const VarList all = standard_vars();
  make_tab({all[0]});
  ASSERT_TRUE(pane(0).image().valid());
  const std::string table = pane(0).stats_table().path();
  const std::string picture = pane(0).image().name();
  tab_->update_vars({all[0], all[1]});
  settle();
  EXPECT_EQ(pane(0).stats_table().path(), table);
  EXPECT_EQ(pane(0).image().name(), picture);
  EXPECT_EQ(pane(1).variable(), all[1]);
  EXPECT_TRUE(pane(1).image_label().valid());

  // A variable drawn anew since it was loaded is loaded again.
  all[0]->draw_desc_plot(280, 1.4);
  tab_->update_vars({all[0], all[1], all[2]});
  settle();
  EXPECT_NE(pane(0).image().name(), picture);
  EXPECT_TRUE(pane(0).image_label().valid());
  EXPECT_EQ(pane(2).variable(), all[2]);

  // Paging away and back loads the panes whatever they showed.
  const std::string table_now = pane(1).stats_table().path();
  tab_->update_vars(all);
  settle();
  EXPECT_EQ(pane(1).stats_table().path(), table_now);
  tab_->_on_mousewheel(1);
  settle();
  tab_->_on_mousewheel(-1);
  settle();
  EXPECT_EQ(pane(1).variable(), all[1]);
  EXPECT_NE(pane(1).stats_table().path(), table_now);
}

// Pictures are drawn on a worker; one that comes back after the pane moved on to another variable
// is dropped, so the pane never shows the figure of a variable it no longer holds.
TEST_F(gui_data_summary, APictureDrawnForAnEarlierVariableIsNotShown) {
  const VarList vars = standard_vars();
  const auto big = make_var("big", Column::floats(normal_values(300000, 11)), "continuous");
  make_tab({vars[1]});
  const std::vector<unsigned char> alone = pane(0).image().rgba();
  ASSERT_FALSE(alone.empty());
  pane(0).load_variable(big);
  // Its drawing has begun on a worker (or, on a fast machine, already ended).
  pump_until([&] { return JobPool::instance().running() > 0 || !pane(0).has_pending_work(); });
  pane(0).load_variable(vars[1]);
  settle();
  EXPECT_EQ(pane(0).variable(), vars[1]);
  EXPECT_EQ(pane(0).image().rgba(), alone);
}

TEST_F(gui_data_summary, NewListClearsTheGroupingAndRedrawsWithoutIt) {
  const VarList vars = standard_vars();
  make_tab(vars);
  tab_->groupby_box().set("sex");
  tab_->groupby_box().event_generate("<<ComboboxSelected>>");
  settle();
  ASSERT_EQ(pane(0).title_text(), "age_years  [by: sex]");
  tab_->update_vars(vars);
  settle();
  EXPECT_EQ(tab_->group_var(), nullptr);
  EXPECT_EQ(tab_->groupby_box().get(), "None");
  EXPECT_EQ(pane(0).title_text(), "age_years");
}

// The editor itself comes later; a fake stands in for it behind the opener.
TEST_F(gui_data_summary, EditorOpensOnTheProxyAndClosingShowsTheEditedFigure) {
  make_tab(standard_vars());
  tab_->groupby_box().set("sex");
  tab_->groupby_box().event_generate("<<ComboboxSelected>>");
  settle();
  std::shared_ptr<GroupedDescProxy> given;
  int opened = 0, closed = 0;
  tk::Widget window;
  set_plot_editor_opener([&](const tk::Toplevel& w, const std::shared_ptr<Statvar>& holder,
                             const std::shared_ptr<GroupedDescProxy>& proxy) -> std::function<void()> {
    ++opened;
    given = proxy;
    window = w;
    EXPECT_EQ(holder, std::shared_ptr<Statvar>(proxy));
    return [&] { ++closed; };
  });
  DescriptiveVariableWidget& p = pane(0);
  ASSERT_TRUE(p.image_label().valid());
  p.image_label().event_generate("<Button-1>");
  settle();
  ASSERT_EQ(opened, 1);
  ASSERT_NE(given, nullptr);
  EXPECT_TRUE(is_editor_window_open());
  EXPECT_EQ(given->fig_type(), p.grouped_fig_type());
  // A second click while the editor is open does nothing.
  p.open_edit_window();
  EXPECT_EQ(opened, 1);

  // The editor saves a changed figure of another kind.
  const FigurePair violin = given->generate_plot_for_type(PlotTypes::MULTI_VIOLIN, 400, 300);
  given->set_figure(std::make_shared<const FigureJson>(violin.figure), violin.kind);
  window.event_generate("<<SAVE_AND_CLOSE>>");
  settle();
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(is_editor_window_open());
  EXPECT_FALSE(window.exists());
  EXPECT_EQ(p.grouped_fig_type(), std::optional<std::string>(PlotTypes::MULTI_VIOLIN));
  EXPECT_TRUE(p.image_label().valid());

  // An editor that cannot be built leaves no window and the flag clear.
  set_plot_editor_opener([&](const tk::Toplevel&, const std::shared_ptr<Statvar>&,
                             const std::shared_ptr<GroupedDescProxy>&) -> std::function<void()> {
    throw std::runtime_error("no editor");
  });
  p.open_edit_window();
  settle();
  EXPECT_FALSE(is_editor_window_open());
  int editors = 0, errors = 0;
  for (const auto& w : p.frame().winfo_children()) {
    if (w.winfo_class() != "Toplevel") continue;
    if (tk::Toplevel::from_path(w.path()).title() == "[ERROR] " + tr("ped_window_title")) ++errors;
    else ++editors;
  }
  EXPECT_EQ(editors, 0);
  EXPECT_EQ(errors, 1);
  set_plot_editor_opener({});
}

// The program's editor opened from a pane, on the variable's own figure and on the grouped one: a
// title typed and saved lands in the holder and in the picture shown again, Cancel keeps the
// figure, and after either the wheel over the pictures pages the tab again.
TEST_F(gui_data_summary, TheEditorSavesIntoThePaneAndTheWheelPagesAfterwards) {
  make_tab(standard_vars());
  std::weak_ptr<ped::PlotEditor> editor;
  set_plot_editor_opener([&](const tk::Toplevel& w, const std::shared_ptr<Statvar>& holder,
                             const std::shared_ptr<GroupedDescProxy>& proxy) {
    auto e = std::make_shared<ped::PlotEditor>(
        w, proxy ? tvx::ped::EditorHolder::of(*proxy) : tvx::ped::EditorHolder::of(*holder));
    w.keep(e);
    editor = e;
    std::weak_ptr<ped::PlotEditor> weak = e;
    return std::function<void()>([weak] {
      if (auto x = weak.lock()) x->close();
    });
  });
  DescriptiveVariableWidget& p = pane(0);
  // Opens on the pane's picture, types a title into the General tab and saves or cancels.
  const auto edit_title = [&](const std::string& typed, bool save) {
    editor.reset();
    ASSERT_TRUE(p.image_label().valid());
    p.image_label().event_generate("<Button-1>");
    ASSERT_TRUE(pump_until([&] { return editor.lock() != nullptr; }));
    auto e = editor.lock();
    std::optional<tk::Widget> entry;
    std::function<void(const tk::Widget&)> find = [&](const tk::Widget& w) {
      for (const auto& c : w.winfo_children()) {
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
      e->close_window();
    }
    e.reset();
    ASSERT_TRUE(pump_until([&] { return !is_editor_window_open(); }));
    settle();
  };
  const auto wheel_pages = [&] {
    const tk::Widget pic = p.image_label();
    const auto before = tab_->positions()[0];
    tk::Interp::get().event_generate(
        pic.path(), "<Button-5>",
        {{"-x", 5}, {"-y", 5}, {"-rootx", pic.winfo_rootx() + 5}, {"-rooty", pic.winfo_rooty() + 5}});
    settle();
    const bool moved = tab_->positions()[0] != before;
    tab_->_on_mousewheel(-1);
    settle();
    return moved;
  };
  ASSERT_TRUE(wheel_pages());

  // The variable's own figure.
  const std::shared_ptr<Statvar> age = p.variable();
  ASSERT_TRUE(age && age->figure());
  const std::string title_before = (*age->figure())["layout"]["title"].value("text", std::string());
  const int dirty_before = dirty_;
  edit_title("Age now [exit] $x", false);
  EXPECT_EQ((*age->figure())["layout"]["title"].value("text", std::string()), title_before);
  EXPECT_EQ(dirty_, dirty_before) << "Cancel changes nothing the project keeps";
  EXPECT_TRUE(wheel_pages());
  edit_title("Age now [exit] $x", true);
  EXPECT_EQ((*age->figure())["layout"]["title"]["text"], "Age now [exit] $x");
  EXPECT_EQ(dirty_, dirty_before + 1) << "a saved figure marks the project modified";
  EXPECT_EQ(pane(0).variable(), age);
  EXPECT_TRUE(pane(0).image_label().valid());
  EXPECT_TRUE(wheel_pages());

  // The grouped figure: the pane keeps the saved figure as its grouped picture.
  tab_->groupby_box().set("sex");
  tab_->groupby_box().event_generate("<<ComboboxSelected>>");
  settle();
  ASSERT_TRUE(pane(0).grouped_figure());
  const FigureJson grouped_before = *pane(0).grouped_figure();
  edit_title("By sex", false);
  EXPECT_EQ(*pane(0).grouped_figure(), grouped_before);
  edit_title("By sex", true);
  EXPECT_EQ(dirty_, dirty_before + 2);
  ASSERT_TRUE(pane(0).grouped_figure());
  EXPECT_EQ((*pane(0).grouped_figure())["layout"]["title"]["text"], "By sex");
  EXPECT_TRUE(pane(0).image_label().valid());
  EXPECT_TRUE(wheel_pages());
  set_plot_editor_opener({});
}

TEST_F(gui_data_summary, GroupedColumnsKeepTheirTextsWhenThePaneNarrows) {
  make_tab(standard_vars());
  tab_->groupby_box().set("stage");
  tab_->groupby_box().event_generate("<<ComboboxSelected>>");
  settle();
  // A narrower window squeezes the panes, as a smaller screen or a sash drag does.
  top().geometry("800x700+0+0");
  settle();
  auto& tcl = tk::Interp::get();
  const tk::Widget table = pane(0).stats_table();
  ASSERT_TRUE(table.valid());
  const std::vector<std::string> columns = table.cget("-columns").to_strings();
  ASSERT_EQ(columns, (std::vector<std::string>{"Statistic", "1", "2", "3"}));
  const std::string font = tcl.cmd("ttk::style", "lookup", "Desc.Treeview", "-font").str();
  const std::string heading_font = tcl.cmd("ttk::style", "lookup", "Desc.Treeview.Heading", "-font").str();
  auto measure = [&](const std::string& f, const std::string& s) {
    return tcl.cmd("font", "measure", f.empty() ? std::string("TkDefaultFont") : f, s).to_int();
  };
  int total = 0;
  for (const auto& c : columns) {
    std::vector<int> cells;
    for (const auto& id : table.cmd("children", "").to_strings())
      cells.push_back(measure(font, table.cmd("set", id, c).str()));
    const int need = pane::column_width(measure(heading_font, table.cmd("heading", c, "-text").str()), cells);
    const int width = table.cmd("column", c, "-width").to_int();
    EXPECT_GE(width, need) << "column " << c << " is cut";
    total += width;
  }
  // The statistics column widens for its table up to half the pane; a table still wider than its
  // area scrolls sideways, with its bar shown, and one that fits shows no bar.
  bool bar_shown = false;
  for (const auto& w : table.winfo_parent().winfo_children())
    if (w.winfo_class() == "TScrollbar" && w.cget_str("-orient") == "horizontal") bar_shown |= w.winfo_ismapped();
  EXPECT_EQ(bar_shown, total > table.winfo_width()) << total << " px of columns in " << table.winfo_width();
}

// In German (the longest button texts) at every text size from the smallest to the largest the
// settings allow, in the default window of a 1600 x 1000 screen and in a window of the whole
// screen: a page shows as many panes as fit whole (four, two or one), and each pane shown has its
// buttons whole inside it (they wrap into rows under the table and the figure), its table's
// columns show their widest texts (a table wider than its area scrolls sideways, with its bar
// shown) and its table shows a useful number of rows. The navigation label and the wheel page by
// the panes shown.
TEST_F(gui_data_summary, PanesKeepTheirButtonsAndLabelsWholeInGermanUpToLargeTextSizes) {
  struct Case {
    int small, large;
    std::size_t rows;  // the table rows shown at least (or all there are)
  };
  for (const char* geometry : {"1280x800+0+0", "1600x1000+0+0"})
    for (const std::string language : {"de", "en"})
      for (const Case c : {Case{8, 10, 8}, Case{12, 15, 6}, Case{16, 20, 6}, Case{20, 30, 6}, Case{24, 40, 6}}) {
        // English at the smallest and the largest sizes; German, with the longer labels, at every one.
        if (language == "en" && c.small != 8 && c.small != 24) continue;
        SCOPED_TRACE(std::string(geometry) + " " + language + " text size " + std::to_string(c.small));
        GUISettings::modify([&](SettingsValues& v) {
          v.LANGUAGE = language;
          v.SMALL_TEXT = c.small;
          v.LARGE_TEXT = c.large;
        });
        AppSettings::rebuild_fonts();
        const PellorStyle style(AppSettings::setting());
        top().geometry(geometry);
        // Large values with large spreads make the longest cells ("52341.123 ± 4245.922").
        VarList vars = standard_vars();
        vars.back() = make_var("height", Column::floats(normal_values(60, 2, 52341, 4245)), "continuous");
        make_tab(vars);
        const std::size_t per_page = tab_->panes_per_page();
        ASSERT_GE(per_page, 1u);
        // The default text size keeps the two by two grid.
        if (c.small <= 12) {
          EXPECT_EQ(per_page, 4u);
        }
        for (std::size_t k = 0; k < tab_->panes().size(); ++k) {
          DescriptiveVariableWidget& p = pane(k);
          if (k >= per_page) {
            EXPECT_FALSE(p.variable()) << "pane " << k << " is not shown";
            EXPECT_FALSE(p.frame().winfo_ismapped()) << "pane " << k << " is not shown";
            continue;
          }
          ASSERT_TRUE(p.variable());
          SCOPED_TRACE(p.variable()->name);
          const tk::Widget frame = p.frame();
          ASSERT_TRUE(frame.winfo_ismapped());
          const int left = frame.winfo_rootx(), right = left + frame.winfo_width();
          const int bottom = frame.winfo_rooty() + frame.winfo_height();
          ASSERT_FALSE(p.buttons().empty());
          for (const tk::Widget& b : p.buttons()) {
            EXPECT_TRUE(b.winfo_ismapped()) << b.cget_str("-text");
            EXPECT_GE(b.winfo_rootx(), left) << b.cget_str("-text");
            EXPECT_LE(b.winfo_rootx() + b.winfo_width(), right) << b.cget_str("-text");
            EXPECT_GE(b.winfo_width(), b.winfo_reqwidth()) << b.cget_str("-text");
            EXPECT_LE(b.winfo_rooty() + b.winfo_height(), bottom) << b.cget_str("-text");
          }
          const tk::Widget table = p.stats_table();
          ASSERT_TRUE(table.valid());
          const tk::Obj font = tk::style_font("Desc.Treeview"), heading_font = tk::style_font("Desc.Treeview.Heading");
          const std::vector<std::string> items = table.cmd("children", "").to_strings();
          int total = 0;
          for (const auto& col : table.cget("-columns").to_strings()) {
            std::vector<int> cells;
            for (const auto& id : items) cells.push_back(tk::font_measure(font, table.cmd("set", id, col).str()));
            const int need =
                pane::column_width(tk::font_measure(heading_font, table.cmd("heading", col, "-text").str()), cells);
            EXPECT_GE(table.cmd("column", col, "-width").to_int(), need) << "column " << col << " is cut";
            total += table.cmd("column", col, "-width").to_int();
          }
          bool bar_shown = false;
          for (const auto& w : table.winfo_parent().winfo_children())
            if (w.winfo_class() == "TScrollbar" && w.cget_str("-orient") == "horizontal")
              bar_shown |= w.winfo_ismapped();
          EXPECT_EQ(bar_shown, total > table.winfo_width()) << total << " px of columns in " << table.winfo_width();
          std::size_t shown = 0;
          for (const auto& id : items)
            if (!table.cmd("bbox", id).str().empty()) ++shown;
          EXPECT_GE(shown, std::min(items.size(), c.rows)) << shown << " of " << items.size() << " rows";
        }
        // The label counts the panes shown, and one wheel step moves on by as many.
        const std::string first = (per_page == 1 ? "Variable 1" : "Variable 1 - " + std::to_string(per_page)) +
                                  (language == "de" ? " von 6" : " out of 6");
        EXPECT_EQ(tab_->nav_label_text().rfind(first + " ", 0), 0u) << tab_->nav_label_text();
        tab_->_on_mousewheel(1);
        settle();
        ASSERT_TRUE(tab_->positions()[0]);
        EXPECT_EQ(*tab_->positions()[0], per_page);
        if (c.small == 16 || c.small == 24)
          screenshot("data_summary_" + language + "_" + std::to_string(c.small) + "_" +
                     std::string(geometry).substr(0, 4));
        tab_.reset();
      }
  GUISettings::reset_for_tests();
}

// At every text size the settings offer in German (whose wider tables leave the pictures the
// least room) and at every fourth in English, in a 1280 x 800 window: the title and the legend of
// every pane's picture lie whole inside the picture, plain and grouped, as the renderer lays the
// picture out at the size the pane drew it. At the large sizes the legend beside the histogram
// would reach past the right edge; it is set in rows below the plot instead. Titles such as
// "Histogram of weight with Outliers" would run past the right edge; they are set in lines.
TEST_F(gui_data_summary, EveryTitleAndLegendLiesInsideItsPictureAtEveryTextSize) {
  std::vector<std::pair<std::string, int>> cases;
  for (int small = kSmallTextMin; small <= kSmallTextMax; ++small) cases.emplace_back("de", small);
  for (int small = kSmallTextMin; small <= kSmallTextMax; small += 4) cases.emplace_back("en", small);
  int legends = 0, moved = 0, titles = 0, wrapped = 0;
  for (const auto& [language, small] : cases) {
    SCOPED_TRACE(language + " text size " + std::to_string(small));
    testing::use_language_and_text_size(language, small);
    AppSettings::rebuild_fonts();
    const PellorStyle style(AppSettings::setting());
    top().geometry("1280x800+0+0");
    // The weight's outlier gives its histogram a legend of two entries.
    make_tab(standard_vars());
    for (const char* group : {"", "sex"}) {
      if (*group) {
        tab_->groupby_box().set(group);
        tab_->groupby_box().event_generate("<<ComboboxSelected>>");
        settle();
      }
      for (std::size_t k = 0; k < tab_->panes_per_page(); ++k) {
        DescriptiveVariableWidget& p = pane(k);
        ASSERT_TRUE(p.variable());
        SCOPED_TRACE(p.variable()->name + (*group ? std::string(" by ") + group : std::string()));
        const auto [w, h] = p.picture_size();
        ASSERT_GT(w, 1);
        ASSERT_GT(h, 1);
        const FigureJson* fig =
            *group ? (p.grouped_figure() ? &*p.grouped_figure() : nullptr) : p.variable()->figure().get();
        ASSERT_NE(fig, nullptr);
        const render::FigureSummary laid_out = render::inspect(*fig, pane::picture_options(w, h));
        render::RenderOptions beside = pane::picture_options(w, h);
        beside.legends_inside = beside.titles_inside = false;
        const render::FigureSummary as_given = render::inspect(*fig, beside);
        if (const render::TitleSummary& t = laid_out.title; t.shown) {
          ++titles;
          EXPECT_GE(t.x, 0) << t.lines.front();
          EXPECT_GE(t.y, 0) << t.lines.front();
          EXPECT_LE(t.x + t.width, w) << t.lines.front() << ": " << t.x << " + " << t.width << " in " << w;
          EXPECT_LE(t.y + t.height, h) << t.lines.front() << ": " << t.y << " + " << t.height << " in " << h;
          if (as_given.title.x + as_given.title.width > w) ++wrapped;
        }
        for (std::size_t i = 0; i < laid_out.legends.size(); ++i) {
          const render::LegendSummary& lg = laid_out.legends[i];
          if (!lg.shown) continue;
          ++legends;
          EXPECT_GE(lg.x, 0) << lg.x;
          EXPECT_GE(lg.y, 0) << lg.y;
          EXPECT_LE(lg.x + lg.width, w) << lg.x << " + " << lg.width << " in " << w;
          EXPECT_LE(lg.y + lg.height, h) << lg.y << " + " << lg.height << " in " << h;
          const render::LegendSummary& before = as_given.legends[i];
          if (before.x + before.width > w) ++moved;
        }
      }
      if (small % 8 == 0)
        screenshot("data_summary_titles_" + language + "_" + std::to_string(small) + (*group ? "_grouped" : ""));
    }
    tab_.reset();
  }
  // Titles and legends were there to check, and some would have been cut.
  EXPECT_GT(legends, 20);
  EXPECT_GT(moved, 0);
  EXPECT_GT(titles, 100);
  EXPECT_GT(wrapped, 0);
  GUISettings::reset_for_tests();
}

// The window titled `title` over the tab, once shown.
bool message_shown(const tk::Widget& over, const std::string& title) {
  for (const auto& w : over.winfo_children())
    if (w.winfo_class() == "Toplevel" && tk::Toplevel::from_path(w.path()).title() == title) return true;
  return false;
}

TEST_F(gui_data_summary, ExportWritesTheReportOfTheWholeListOnAWorker) {
  auto dialogs = std::make_shared<tk::FakeDialogs>();
  tk::set_dialogs(dialogs);
  const auto dir = std::filesystem::path(::testing::TempDir()) / ("gui_export_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto target = dir / "descriptives.docx";
  dialogs->answer_save(target.string());
  make_tab(standard_vars());
  tab_->export_button().cmd("invoke");
  pump_until([&] { return message_shown(tab_->frame(), "[INFO] Export to file"); });
  EXPECT_TRUE(message_shown(tab_->frame(), "[INFO] Export to file"));
  EXPECT_TRUE(std::filesystem::exists(target));
  EXPECT_GT(std::filesystem::file_size(target), 1000u);
  ASSERT_FALSE(dialogs->calls().empty());
  EXPECT_EQ(dialogs->calls().front().kind, "save_file");
  EXPECT_EQ(dialogs->calls().front().file.default_extension, ".docx");

  // Cancelling the dialog writes nothing and shows nothing.
  dialogs->answer_save(std::nullopt);
  std::filesystem::remove(target);
  tab_->export_button().cmd("invoke");
  settle();
  EXPECT_FALSE(std::filesystem::exists(target));
  tk::set_dialogs(nullptr);
  std::filesystem::remove_all(dir);
}

TEST_F(gui_data_summary, ExportEntriesFollowTheGrouping) {
  make_tab(standard_vars());
  auto entries = tab_->export_entries();
  ASSERT_EQ(entries.size(), 6u);
  EXPECT_EQ(entries[0].entry_name, "age_years");
  tab_->groupby_box().set("sex");
  tab_->groupby_box().event_generate("<<ComboboxSelected>>");
  settle();
  ASSERT_NE(tab_->group_var(), nullptr);
  entries = tab_->export_entries();
  ASSERT_EQ(entries.size(), 6u);  // the whole list, the grouping variable included
  EXPECT_EQ(entries[0].entry_name, "age_years  [by: sex]");
  ASSERT_FALSE(entries[0].stats_labels.empty());
  const std::string& line = entries[0].stats_labels.front().second;
  EXPECT_EQ(line.rfind("f: ", 0), 0u) << line;
  EXPECT_NE(line.find("  |  m: "), std::string::npos) << line;
  EXPECT_NE(entries[0].desc_figure, nullptr);
}

TEST_F(gui_data_summary, AFailedExportIsShownAsAnError) {
  auto dialogs = std::make_shared<tk::FakeDialogs>();
  tk::set_dialogs(dialogs);
  dialogs->answer_save((std::filesystem::path(::testing::TempDir()) / "no_such_folder" / "x" / "d.docx").string());
  make_tab(standard_vars());
  tab_->export_button().cmd("invoke");
  pump_until([&] { return message_shown(tab_->frame(), "[ERROR] Export error"); });
  EXPECT_TRUE(message_shown(tab_->frame(), "[ERROR] Export error"));
  EXPECT_FALSE(message_shown(tab_->frame(), "[INFO] Export to file"));
  tk::set_dialogs(nullptr);
}

}  // namespace
}  // namespace tvx::gui
