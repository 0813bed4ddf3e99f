// The result view's post-hoc selector under a real Tk (run under Xvfb), used as a user would: a
// significant ANOVA shown, the drop-down opened with its rows coloured by their marks, another
// procedure picked and recomputed on a worker, the default saved; the warning for an unsuitable
// procedure with Close and "Run anyway"; Dunnett per control group; a failure; and a recomputation
// that outlives its selector.
#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <tuple>

#include "../test_data.h"
#include "analysis/stat_analysis.h"
#include "core/app_dir.h"
#include "core/global_settings.h"
#include "core/i18n.h"
#include "core/language.h"
#include "core/value.h"
#include "gui/result_view.h"
#include "gui_fixture.h"
#include "tk/interp.h"

namespace tvx::gui {
namespace {

using testing::pump_until;
using testing::settle;
using SA = StatAnalysis;

StatvarPtr posthoc_var(std::string name, std::string type, Column data) {
  auto v = std::make_shared<Statvar>();
  v->name = std::move(name);
  v->type = std::move(type);
  v->set_data(std::make_shared<const Column>(std::move(data)));
  return v;
}

// Three groups of twelve whose spreads differ tenfold: a clearly significant ANOVA (or rank test)
// whose Levene test rejects equal variances, so Tukey's procedure is marked red.
std::shared_ptr<SA> unequal_spread_result(std::string_view test) {
  std::vector<double> y;
  std::vector<std::string> g;
  const double wiggle[12] = {-1.6, -1.1, -0.7, -0.4, -0.2, 0.0, 0.1, 0.3, 0.5, 0.8, 1.2, 1.9};
  const struct {
    const char* name;
    double mean, sd;
  } groups[3] = {{"b", 0.0, 0.5}, {"a", 4.0, 0.6}, {"c", 9.0, 6.0}};
  for (const auto& grp : groups)
    for (double w : wiggle) {
      y.push_back(grp.mean + grp.sd * w);
      g.emplace_back(grp.name);
    }
  auto s = std::make_shared<SA>(posthoc_var("score", "continuous", Column::floats(y)),
                                posthoc_var("group", "categorical", Column::texts(g)));
  EXPECT_TRUE(s->run_specifc_test(test, 800, 0.6).value_or(false)) << s->result_text;
  return s;
}
std::shared_ptr<SA> unequal_spread_anova() { return unequal_spread_result(SA::TEST_ANOVA); }

// Ten subjects measured at three times, the time effect well above the subjects' spread: a significant
// repeated-measures result (the k-th row of each time is subject k).
std::shared_ptr<SA> repeated_result(std::string_view test) {
  std::vector<double> y;
  std::vector<std::string> time;
  const double subject[10] = {0.3, -0.8, 1.1, 0.0, -0.4, 0.9, -1.2, 0.5, -0.1, 0.6};
  const double at[3] = {0.0, 0.9, 2.4};
  for (int t = 0; t < 3; ++t)
    for (int k = 0; k < 10; ++k) {
      y.push_back(10 + subject[k] + at[t] + 0.35 * (((k * 7 + t * 5) % 9) - 4) / 4.0);
      time.push_back("t" + std::to_string(t + 1));
    }
  auto s = std::make_shared<SA>(posthoc_var("score", "continuous", Column::floats(y)),
                                posthoc_var("time", "categorical", Column::texts(time)));
  EXPECT_TRUE(s->run_specifc_test(test, 800, 0.6).value_or(false)) << s->result_text;
  return s;
}

// mpg by cylinders with weight as covariate (mtcars): a significant ANCOVA with adjusted-means comparisons.
std::shared_ptr<SA> ancova() {
  auto s = std::make_shared<SA>(posthoc_var("mpg", "continuous", test_data::col("mtcars", "mpg")),
                                posthoc_var("cyl", "categorical", test_data::col("mtcars", "cyl")),
                                posthoc_var("wt", "continuous", test_data::col("mtcars", "wt")));
  EXPECT_TRUE(s->run_specifc_test(SA::TEST_ANCOVA, 800, 0.6).value_or(false)) << s->result_text;
  return s;
}

// Breaks by wool and tension (warpbreaks): a two-factor result with one pairwise table per factor.
std::shared_ptr<SA> two_factor_result(std::string_view test) {
  auto s = std::make_shared<SA>(posthoc_var("breaks", "continuous", test_data::col("warpbreaks", "breaks")),
                                posthoc_var("wool", "binary", test_data::col("warpbreaks", "wool")),
                                posthoc_var("tension", "categorical", test_data::col("warpbreaks", "tension")));
  EXPECT_TRUE(s->run_specifc_test(test, 800, 0.6).value_or(false)) << s->result_text;
  return s;
}

// Five dose groups of eight whose means climb: a significant ANOVA with ten pairs, whose pairwise
// table is wider than a narrow column.
std::shared_ptr<SA> five_group_anova() {
  std::vector<double> y;
  std::vector<std::string> g;
  const double wiggle[8] = {-1.3, -0.8, -0.4, -0.1, 0.2, 0.5, 0.9, 1.2};
  const char* names[5] = {"placebo", "low dose", "medium dose", "high dose", "highest dose"};
  for (int k = 0; k < 5; ++k)
    for (double w : wiggle) {
      y.push_back(2.0 * k + w * (1.0 + 0.1 * k));
      g.emplace_back(names[k]);
    }
  auto s = std::make_shared<SA>(posthoc_var("response", "continuous", Column::floats(y)),
                                posthoc_var("dose", "categorical", Column::texts(g)));
  EXPECT_TRUE(s->run_specifc_test(SA::TEST_ANOVA, 800, 0.6).value_or(false)) << s->result_text;
  return s;
}

// Invokes the first button of the window whose text `which` accepts; false when there is none.
bool press(const tk::Widget& window, const std::function<bool(const std::string&)>& which) {
  std::vector<tk::Widget> todo{window};
  while (!todo.empty()) {
    const tk::Widget w = todo.back();
    todo.pop_back();
    if (w.winfo_class() == "TButton" && which(w.cget_str("-text"))) {
      w.cmd("invoke");
      return true;
    }
    for (const auto& c : w.winfo_children()) todo.push_back(c);
  }
  return false;
}

// With TVX_SCREENSHOT_DIR set, a picture of the whole display under that name (for looking at the
// selector by eye; the tests assert nothing on it).
void posthoc_screenshot(const std::string& name) {
  const char* dir = std::getenv("TVX_SCREENSHOT_DIR");
  if (!dir) return;
  testing::interp().update();
  settle();
  const std::string cmd = "import -window root '" + std::string(dir) + "/" + name + ".png'";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}

void settle_posthoc_layout(const StatisticResultsWidget& view);
void wait_for_window_width(const tk::Widget& window, int width);

class gui_posthoc_selector : public testing::AppTest {
 protected:
  gui_posthoc_selector() : AppTest("posthoc", ".ph", "1400x900+0+0") {}
  void SetUp() override {
    AppTest::SetUp();
    top().configure({{"-width", 1400}, {"-height", 900}});
    view_ = testing::packed_result_view(container_, top());
  }
  void TearDown() override {
    // The recomputations end before the view goes, as when a user closes the window.
    JobPool::instance().join_all();
    view_.reset();
    AppTest::TearDown();
  }

  // A new view in a window of 720 pixels, whose left column is narrow, showing `s` laid out.
  // The view is built once the window has its new width, and its divider is placed at half of
  // that width: a view built while a busy X server still reports the old width placed it there.
  void show_in_narrow_column(const std::shared_ptr<SA>& s) {
    view_.reset();
    testing::interp().cmd("wm", "geometry", top().path(), "720x900+0+0");
    wait_for_window_width(top(), 720);
    view_ = testing::packed_result_view(container_, top());
    view_->load_variable(s);
    settle_posthoc_layout(*view_);
    view_->set_initial_sash();
    settle_posthoc_layout(*view_);
  }
  const StatisticResultsWidget::PosthocWidgets& widgets() const { return *view_->posthoc_widgets(); }
  std::string shown_label() const { return widgets().method_box.cmd("get").str(); }
  std::string label_of(const std::string& key) const {
    for (const auto& o : view_->posthoc_model()->options())
      if (o.key == key) return o.decorated;
    ADD_FAILURE() << "no option " << key;
    return {};
  }
  // A choice from the drop-down: the value set, then the event the list sends.
  void pick(const std::string& key) {
    widgets().method_box.cmd("set", label_of(key));
    widgets().method_box.event_generate("<<ComboboxSelected>>");
  }
  bool idle() const { return !PosthocRecomputations::instance().running(view_->shown().get()); }
  bool message_shown(const std::string& title) const {
    for (const auto& w : view_->frame().winfo_children())
      if (w.winfo_class() == "Toplevel" && tk::Toplevel::from_path(w.path()).title() == title) return true;
    return false;
  }
  std::string saved_settings() const {
    std::ifstream in(GUISettings::config_path());
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  testing::CountingResultContainer container_;
  std::unique_ptr<StatisticResultsWidget> view_;
};

TEST_F(gui_posthoc_selector, PicksAProcedureRecomputesAndSavesTheDefault) {
  const auto s = unequal_spread_anova();
  view_->load_variable(s);
  // Both columns shown, the figure drawn and the window in front, as in the picture of the
  // drop-down below.
  view_->set_initial_sash();
  testing::interp().cmd("raise", top().path());
  settle();
  EXPECT_TRUE(pump_until([&] { return !view_->drawing(); }));
  ASSERT_TRUE(view_->posthoc_widgets());
  const std::string own = s->current_posthoc();
  EXPECT_EQ(shown_label(), label_of(own));
  EXPECT_EQ(widgets().method_box.cget_str("-state"), "readonly");
  EXPECT_EQ(widgets().method_box.cmd("cget", "-values").to_strings(), view_->posthoc_model()->labels());
  // The status line gives the mark and reason of the procedure shown, in its colour.
  EXPECT_EQ(widgets().status.cget_str("-text"), view_->posthoc_model()->status_text(shown_label()));
  // No control box for a procedure that takes none.
  ASSERT_TRUE(widgets().control_box);
  EXPECT_TRUE(widgets().control_box->winfo_manager().empty());

  // The drop-down opened: its rows take their marks' colours (Tukey's is red on these data).
  testing::interp().cmd("ttk::combobox::Post", widgets().method_box.path());
  settle();
  view_->colour_posthoc_dropdown();
  const std::string popdown = testing::interp().cmd("ttk::combobox::PopdownWindow", widgets().method_box.path()).str();
  const std::string list = popdown + ".f.l";
  ASSERT_TRUE(testing::interp().window_exists(list));
  const auto& options = view_->posthoc_model()->options();
  for (std::size_t i = 0; i < options.size(); ++i) {
    const PosthocMark& mark = posthoc_mark(options[i].status);
    const std::string want = GUISettings::get_theme_colors().find(mark.colour_key)
                                 ? *GUISettings::get_theme_colors().find(mark.colour_key)
                                 : mark.fallback;
    EXPECT_EQ(testing::interp().cmd(list, "itemcget", static_cast<int>(i), "-foreground").str(), want)
        << options[i].key;
  }
  posthoc_screenshot("posthoc_selector_en_open");
  testing::interp().cmd("ttk::combobox::Unpost", widgets().method_box.path());
  settle();

  pick("games_howell");
  // Recomputing: the box is disabled and says so until the worker's outcome comes.
  EXPECT_EQ(widgets().method_box.cget_str("-state"), "disabled");
  EXPECT_EQ(widgets().busy.cget_str("-text"), "Recomputing\u2026");
  ASSERT_TRUE(pump_until([&] { return idle(); }));
  settle();
  EXPECT_EQ(s->current_posthoc(), "games_howell");
  ASSERT_FALSE(view_->headings().empty());
  EXPECT_EQ(view_->headings().back(), "Pairwise Comparisons (Games-Howell (unequal variances)):");
  // A new selector, enabled, on the new procedure.
  ASSERT_TRUE(view_->posthoc_widgets());
  EXPECT_EQ(shown_label(), label_of("games_howell"));
  EXPECT_EQ(widgets().method_box.cget_str("-state"), "readonly");
  EXPECT_TRUE(widgets().busy.cget_str("-text").empty());
  // The default is saved at once, and the next run of the test uses it.
  EXPECT_EQ(GUISettings::get_default_posthoc(std::string(SA::TEST_ANOVA)), "games_howell");
  EXPECT_NE(saved_settings().find("games_howell"), std::string::npos);
  const auto next = unequal_spread_anova();
  EXPECT_EQ(next->current_posthoc(), "games_howell");
}

// A recomputation started with the left column scrolled down to the pairwise tables keeps the
// column where it was: the new table is in sight, not the result's top.
TEST_F(gui_posthoc_selector, ARecomputationKeepsTheColumnScrolledWhereItWas) {
  testing::interp().cmd("wm", "geometry", top().path(), "1400x520+0+0");
  view_.reset();
  view_ = testing::packed_result_view(container_, top());
  const auto s = five_group_anova();
  view_->load_variable(s);
  settle_posthoc_layout(*view_);
  ASSERT_TRUE(view_->posthoc_widgets());
  const tk::Canvas& canvas = view_->descriptive_canvas();
  ASSERT_TRUE(view_->descriptive_scroll_bar_set()) << "the column must scroll for this test";
  // The selector's bar at the column's top, as a user scrolls to it before picking.
  const auto bar_top = [&] { return widgets().bar.winfo_rooty() - canvas.winfo_rooty(); };
  canvas.yview_moveto(0.0);
  testing::interp().update();
  const int bar_at = bar_top();
  ASSERT_GT(bar_at, canvas.winfo_height() / 2) << "the selector starts below the column's middle";
  const auto region = canvas.cget("-scrollregion").to_strings();
  ASSERT_EQ(region.size(), 4u);
  const double region_h = std::stod(region[3]) - std::stod(region[1]);
  canvas.yview_moveto((bar_at - std::stod(region[1])) / region_h);
  testing::interp().update();
  const std::string top_before = canvas.cmd("canvasy", 0).str();
  ASSERT_GT(std::stod(top_before), 0.0);

  std::string other;
  for (const auto& o : view_->posthoc_model()->options())
    if (other.empty() && o.key != s->current_posthoc()) other = o.key;
  ASSERT_FALSE(other.empty());
  pick(other);
  if (view_->posthoc_confirmation())
    press(*view_->posthoc_confirmation(), [](const std::string& t) { return t == tr("btn_posthoc_run_anyway"); });
  ASSERT_TRUE(pump_until([&] { return idle(); }));
  settle_posthoc_layout(*view_);
  ASSERT_TRUE(view_->posthoc_widgets());
  // Where it was, or as far down as it goes when the new table is shorter than the old.
  const auto after = canvas.cget("-scrollregion").to_strings();
  ASSERT_EQ(after.size(), 4u);
  const double lowest = std::stod(after[3]) - canvas.winfo_height();
  EXPECT_DOUBLE_EQ(canvas.cmd("canvasy", 0).to_double(), std::min(std::stod(top_before), lowest))
      << "the column jumped";
  // The new selector and the start of its table are in the column's view.
  const int shown_at = bar_top();
  EXPECT_GE(shown_at, 0);
  EXPECT_LT(shown_at, canvas.winfo_height());
}

// The p-values of a pairwise table, row by row (every table of a per-factor map, in order).
std::vector<double> pairwise_ps(const StatAnalysis& s) {
  std::vector<double> out;
  const auto add = [&](const Table& t) {
    const Column* p = t.find("P-Value");
    EXPECT_TRUE(p) << "no P-Value column";
    if (p)
      for (std::size_t r = 0; r < t.rows(); ++r) out.push_back(p->as_double(r));
  };
  if (const auto* t = std::get_if<Table>(&*s.pairwise_table)) add(*t);
  else
    for (const auto& [name, t] : std::get<TableMap>(*s.pairwise_table)) add(t);
  return out;
}

// The labels of a per-factor map in order (none for a single table).
std::vector<std::string> pairwise_labels(const StatAnalysis& s) {
  std::vector<std::string> out;
  if (const auto* m = std::get_if<TableMap>(&*s.pairwise_table))
    for (const auto& [name, t] : *m) out.push_back(name);
  return out;
}

// What the selector offers for a Kruskal-Wallis, the repeated-measures, an ANCOVA and the two-factor
// results, and one pick that recomputes the table: a Bonferroni table after a Holm one (or the reverse)
// moves every p the known way.
struct FamilyCase {
  const char* name;
  std::function<std::shared_ptr<SA>()> make;
  std::vector<std::string> offered;
  std::string pick;
  int bonferroni_side;     // +1: the pick's p-values are at least the first's (Bonferroni after Holm); -1: at most
  bool pairs_once = true;  // the run's own tables list each pair once (Scheirer-Ray-Hare's simple effects twice)
};

TEST_F(gui_posthoc_selector, OffersAndRecomputesForRankRepeatedAncovaAndTwoFactorResults) {
  const std::vector<std::string> rank{"dunn_bonferroni", "dunn_holm", "dunn_fdr_bh", "conover_bonferroni",
                                      "conover_holm",    "nemenyi",   "dscf",        "mannwhitney_holm"};
  const std::vector<FamilyCase> cases{
      {"kruskal-wallis", [] { return unequal_spread_result(SA::TEST_KRUSKALWALLIS); }, rank, "dunn_holm", -1},
      {"friedman",
       [] { return repeated_result(SA::TEST_FRIEDMAN); },
       {"wilcoxon_holm", "wilcoxon_bonferroni", "wilcoxon_fdr_bh", "nemenyi_friedman", "conover_friedman",
        "siegel_friedman", "miller_friedman", "paired_t_holm"},
       "wilcoxon_bonferroni",
       +1},
      {"scheirer-ray-hare", [] { return two_factor_result(SA::TEST_SCHEIRERRAYHARE); }, rank, "dunn_holm", 0, false},
      {"repeated",
       [] { return repeated_result(SA::TEST_REPEATEDANOVA); },
       {"paired_t_holm", "paired_t_bonferroni", "paired_t_fdr_bh", "wilcoxon_holm", "wilcoxon_bonferroni",
        "wilcoxon_fdr_bh"},
       "paired_t_bonferroni",
       +1},
      {"ancova", ancova, {"emm_bonferroni", "emm_holm", "emm_sidak", "emm_fdr_bh"}, "emm_holm", -1},
      {"two-factor",
       [] { return two_factor_result(SA::TEST_TWOAWAYANOVA); },
       {"tukey", "welch_bonferroni", "welch_holm", "welch_sidak", "welch_fdr_bh", "games_howell", "scheffe", "tamhane",
        "dunnett"},
       "welch_holm",
       0},
  };
  for (const FamilyCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto s = c.make();
    ASSERT_TRUE(s->pairwise_table);
    view_->load_variable(s);
    settle();
    ASSERT_TRUE(view_->posthoc_widgets());
    std::vector<std::string> keys;
    for (const auto& o : view_->posthoc_model()->options()) keys.push_back(o.key);
    EXPECT_EQ(keys, c.offered);
    EXPECT_EQ(shown_label(), label_of(s->current_posthoc()));
    const std::string first = s->current_posthoc();
    const std::string heading = *s->pairwise_test;
    const std::vector<double> before = pairwise_ps(*s);
    const std::vector<std::string> labels = pairwise_labels(*s);
    ASSERT_FALSE(before.empty());
    ASSERT_NE(first, c.pick);
    if (view_->posthoc_model()->option_of(label_of(c.pick))->status == "red") {
      pick(c.pick);
      ASSERT_TRUE(view_->posthoc_confirmation());
      ASSERT_TRUE(press(*view_->posthoc_confirmation(), [](const std::string& t) { return t == "Run anyway"; }));
    } else {
      pick(c.pick);
    }
    ASSERT_TRUE(pump_until([&] { return idle() && s->current_posthoc() == c.pick; }));
    settle();
    EXPECT_NE(*s->pairwise_test, heading);
    ASSERT_FALSE(view_->headings().empty());
    EXPECT_EQ(shown_label(), label_of(c.pick));
    // A per-factor map keeps its tables and their order.
    EXPECT_EQ(pairwise_labels(*s), labels);
    const std::vector<double> after = pairwise_ps(*s);
    if (!c.pairs_once) continue;
    ASSERT_EQ(after.size(), before.size());
    bool moved = false;
    for (std::size_t i = 0; i < after.size(); ++i) {
      moved = moved || after[i] != before[i];
      if (c.bonferroni_side > 0) {
        EXPECT_GE(after[i], before[i]) << i;
      }
      if (c.bonferroni_side < 0) {
        EXPECT_LE(after[i], before[i]) << i;
      }
    }
    EXPECT_TRUE(moved) << "the recomputed table holds the same p-values";
  }
}

// In German the selector offers the same procedures under German names; the result view with the drop-down
// open is kept as a picture with TVX_SCREENSHOT_DIR set.
TEST_F(gui_posthoc_selector, ShowsItsProceduresInGerman) {
  const auto english_result = unequal_spread_anova();
  view_->load_variable(english_result);
  settle();
  ASSERT_TRUE(view_->posthoc_widgets());
  const std::vector<PosthocOption> english = view_->posthoc_model()->options();
  // A German session: the result run and the view built in German.
  set_language("de");
  const auto s = unequal_spread_anova();
  view_.reset();
  view_ = testing::packed_result_view(container_, top());
  view_->load_variable(s);
  settle();
  ASSERT_TRUE(view_->posthoc_widgets());
  const std::vector<PosthocOption>& german = view_->posthoc_model()->options();
  ASSERT_EQ(german.size(), english.size());
  std::size_t translated = 0;
  for (std::size_t i = 0; i < german.size(); ++i) {
    EXPECT_EQ(german[i].key, english[i].key);
    EXPECT_EQ(german[i].status, english[i].status) << german[i].key;
    translated += german[i].label != english[i].label || german[i].reason != english[i].reason;
  }
  EXPECT_GT(translated, 0u);
  EXPECT_EQ(widgets().method_box.cmd("cget", "-values").to_strings(), view_->posthoc_model()->labels());
  EXPECT_EQ(widgets().status.cget_str("-text"), view_->posthoc_model()->status_text(shown_label()));
  posthoc_screenshot("posthoc_selector_de");
  testing::interp().cmd("ttk::combobox::Post", widgets().method_box.path());
  settle();
  view_->colour_posthoc_dropdown();
  posthoc_screenshot("posthoc_selector_de_open");
  testing::interp().cmd("ttk::combobox::Unpost", widgets().method_box.path());
  settle();
  set_language("en");
}

// Every item of the selector's bar is shown whole inside the left column: placed, as wide as it
// asks to be, and with its right edge within the column's.
void expect_bar_within_column(const StatisticResultsWidget& view, const char* stage) {
  SCOPED_TRACE(stage);
  const auto& w = *view.posthoc_widgets();
  const tk::Widget& column = view.descriptive_frame();
  const int left = column.winfo_rootx(), right = left + column.winfo_width();
  std::vector<std::pair<const char*, tk::Widget>> items{
      {"caption", w.caption}, {"procedure box", w.method_box}, {"busy label", w.busy}, {"legend", w.legend}};
  if (w.bar.is_shown(*w.control_box)) {
    items.emplace_back("control caption", *w.control_caption);
    items.emplace_back("control box", *w.control_box);
  }
  for (const auto& [name, item] : items) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(item.winfo_ismapped());
    EXPECT_GE(item.winfo_width(), item.winfo_reqwidth());
    EXPECT_GE(item.winfo_rootx(), left);
    EXPECT_LE(item.winfo_rootx() + item.winfo_width(), right);
  }
}

// Events until the window reports the width asked of it (a busy X server answers late).
void wait_for_window_width(const tk::Widget& window, int width) {
  const bool sized = pump_until([&] {
    testing::interp().cmd("update", "idletasks");
    return window.winfo_width() == width;
  });
  ASSERT_TRUE(sized) << "the window is " << window.winfo_width() << " px wide, not " << width;
}

// Events until the view's divider lies within its window and the left column and the selector's
// bar keep their layout through three full rounds of the event loop in a row (a busy machine lays
// a rebuilt section out late). Waits on events, not on the clock; the bound only stops a hang.
void settle_posthoc_layout(const StatisticResultsWidget& view) {
  using Layout = std::tuple<int, int, int, std::vector<std::vector<std::string>>>;
  std::optional<Layout> last;
  int same = 0;
  const bool settled = pump_until([&] {
    testing::interp().update();
    const tk::Widget& frame = view.frame();
    Layout now{frame.winfo_toplevel().winfo_width(), frame.winfo_width(), view.descriptive_frame().winfo_width(),
               view.posthoc_widgets() ? view.posthoc_widgets()->bar.rows() : std::vector<std::vector<std::string>>{}};
    same = last && now == *last ? same + 1 : 0;
    last = std::move(now);
    return same >= 3 && std::get<1>(*last) == std::get<0>(*last);
  });
  EXPECT_TRUE(settled) << "the result view's layout kept changing";
}

// In a narrow left column the bar wraps into rows and the legend into lines, in either language,
// with Dunnett's control box and the busy label shown; widened, the bar is one row again.
TEST_F(gui_posthoc_selector, TheBarWrapsWithinANarrowColumn) {
  for (const char* language : {"en", "de"}) {
    SCOPED_TRACE(language);
    // A session in that language, without the default the first pass saved; through the settings,
    // so that saving the new default keeps the language.
    GUISettings::reset_for_tests();
    GUISettings::modify([&](SettingsValues& v) { v.LANGUAGE = language; });
    const auto s = unequal_spread_anova();
    show_in_narrow_column(s);
    ASSERT_TRUE(view_->posthoc_widgets());
    const int column = view_->descriptive_frame().winfo_width();
    ASSERT_GT(column, 250);
    ASSERT_LT(column, 400);
    EXPECT_GT(widgets().bar.rows().size(), 1u);
    EXPECT_LE(widgets().legend.winfo_reqwidth(), column);
    expect_bar_within_column(*view_, "narrow");
    view_->descriptive_canvas().cmd("yview", "moveto", 1.0);
    posthoc_screenshot(std::string("posthoc_narrow_") + language);

    // Laid out while it recomputes (the worker's outcome is not taken in before the next events).
    pick("dunnett");
    testing::interp().cmd("update", "idletasks");
    ASSERT_FALSE(widgets().busy.cget_str("-text").empty());
    expect_bar_within_column(*view_, "recomputing");
    ASSERT_TRUE(pump_until([&] { return idle() && s->current_posthoc() == "dunnett"; }));
    settle_posthoc_layout(*view_);
    ASSERT_TRUE(widgets().bar.is_shown(*widgets().control_box));
    expect_bar_within_column(*view_, "with the control box");
    view_->descriptive_canvas().cmd("yview", "moveto", 1.0);
    posthoc_screenshot(std::string("posthoc_narrow_dunnett_") + language);

    // Widened, the procedure box has its full width again, beside its caption.
    testing::interp().cmd("wm", "geometry", top().path(), "1900x900+0+0");
    wait_for_window_width(top(), 1900);
    settle_posthoc_layout(*view_);
    view_->set_initial_sash();
    settle_posthoc_layout(*view_);
    ASSERT_GT(view_->descriptive_frame().winfo_width(), 900);
    ASSERT_FALSE(widgets().bar.rows().empty());
    const std::vector<std::string> first_row = widgets().bar.rows().front();
    ASSERT_GE(first_row.size(), 2u);
    EXPECT_EQ(first_row[0], widgets().caption.path());
    EXPECT_EQ(first_row[1], widgets().method_box.path());
    EXPECT_EQ(widgets().method_box.cmd("cget", "-width").to_int(), 44);
    expect_bar_within_column(*view_, "widened");
  }
  GUISettings::modify([](SettingsValues& v) { v.LANGUAGE = "en"; });
}

// In a narrow column every table stays within the column; one wider than it (the ten pairs of
// five groups) shows a sideways scroll bar that reaches its last column.
TEST_F(gui_posthoc_selector, APairwiseTableWiderThanANarrowColumnScrollsToItsLastColumn) {
  const auto s = five_group_anova();
  show_in_narrow_column(s);
  const tk::Widget& column = view_->descriptive_frame();
  ASSERT_LT(column.winfo_width(), 400);
  const int right = column.winfo_rootx() + column.winfo_width();
  int scrolled = 0;
  for (const auto& shown : view_->trees()) {
    SCOPED_TRACE(shown.caption);
    const tk::Widget tree = tk::Widget::from_path(shown.path);
    ASSERT_TRUE(tree.winfo_ismapped());
    EXPECT_LE(tree.winfo_rootx() + tree.winfo_width(), right);
    int columns_px = 0;
    for (const auto& id : tree.cget("-columns").to_strings()) columns_px += tree.cmd("column", id, "-width").to_int();
    // The table's bar is packed right after it.
    std::optional<tk::Widget> bar;
    const auto packed = testing::interp().cmd("pack", "slaves", tree.winfo_parent().path()).to_strings();
    const auto at = std::find(packed.begin(), packed.end(), tree.path());
    if (at != packed.end() && at + 1 != packed.end()) {
      const tk::Widget next = tk::Widget::from_path(*(at + 1));
      if (next.winfo_class() == "TScrollbar" && next.winfo_ismapped()) bar = next;
    }
    if (columns_px <= tree.winfo_width()) {
      EXPECT_FALSE(bar) << "a table that fits shows no scroll bar";
      continue;
    }
    ++scrolled;
    ASSERT_TRUE(bar) << "the table is " << columns_px << " px wide in " << tree.winfo_width() << " px";
    EXPECT_LE(bar->winfo_rootx() + bar->winfo_width(), right);
    EXPECT_LT(tree.cmd("xview").to_list()[1].to_double(), 1.0);
    tree.cmd("xview", "moveto", 1.0);
    testing::interp().update();
    EXPECT_DOUBLE_EQ(tree.cmd("xview").to_list()[1].to_double(), 1.0);
  }
  EXPECT_GE(scrolled, 1) << "no table was wider than the column";
  view_->descriptive_canvas().cmd("yview", "moveto", 1.0);
  posthoc_screenshot("posthoc_narrow_five_groups");
}

TEST_F(gui_posthoc_selector, AnUnsuitablePickWarnsFirst) {
  const auto s = unequal_spread_anova();
  view_->load_variable(s);
  settle();
  ASSERT_TRUE(view_->posthoc_widgets());
  const std::string own = s->current_posthoc();
  const Table before = std::get<Table>(*s->pairwise_table);
  ASSERT_EQ(view_->posthoc_model()->option_of(label_of("tukey"))->status, "red");

  pick("tukey");
  // The box goes back to the procedure shown and the warning opens; nothing is computed.
  EXPECT_EQ(shown_label(), label_of(own));
  EXPECT_EQ(view_->posthoc_model()->state(), SelectorState::confirming);
  ASSERT_TRUE(view_->posthoc_confirmation());
  settle();
  EXPECT_TRUE(message_shown("[WARNING] Post-hoc test not suited to these data"));
  // Close changes nothing.
  const tk::Widget warning = *view_->posthoc_confirmation();
  ASSERT_TRUE(press(warning, [](const std::string& text) { return text != "Run anyway"; }));
  settle();
  EXPECT_FALSE(testing::interp().window_exists(warning.path()));
  EXPECT_EQ(view_->posthoc_model()->state(), SelectorState::idle);
  EXPECT_EQ(s->current_posthoc(), own);
  EXPECT_EQ(std::get<Table>(*s->pairwise_table).rows(), before.rows());
  EXPECT_FALSE(GUISettings::get_default_posthoc(std::string(SA::TEST_ANOVA)));

  // "Run anyway" recomputes, and the procedure becomes the default.
  pick("tukey");
  ASSERT_TRUE(view_->posthoc_confirmation());
  const tk::Widget window = *view_->posthoc_confirmation();
  settle();
  ASSERT_TRUE(press(window, [](const std::string& text) { return text == "Run anyway"; }));
  EXPECT_FALSE(testing::interp().window_exists(window.path()));
  ASSERT_TRUE(pump_until([&] { return idle() && s->current_posthoc() == "tukey"; }));
  settle();
  EXPECT_EQ(view_->headings().back(), "Pairwise Comparisons (Tukey HSD):");
  EXPECT_EQ(GUISettings::get_default_posthoc(std::string(SA::TEST_ANOVA)), "tukey");
}

TEST_F(gui_posthoc_selector, DunnettRecomputesPerControlGroup) {
  const auto s = unequal_spread_anova();
  view_->load_variable(s);
  settle();
  ASSERT_TRUE(view_->posthoc_widgets());
  ASSERT_NE(view_->posthoc_model()->option_of(label_of("dunnett"))->status, "red");
  pick("dunnett");
  // The control box shows at once, and the recomputation starts with its group.
  EXPECT_FALSE(widgets().control_box->winfo_manager().empty());
  ASSERT_TRUE(pump_until([&] { return idle() && s->current_posthoc() == "dunnett"; }));
  settle();
  EXPECT_EQ(s->posthoc_control, "a");
  ASSERT_TRUE(view_->posthoc_widgets());
  EXPECT_EQ(widgets().control_box->cmd("get").str(), "a");
  EXPECT_FALSE(widgets().control_box->winfo_manager().empty());
  // Another control group recomputes again.
  widgets().control_box->cmd("set", "c");
  widgets().control_box->event_generate("<<ComboboxSelected>>");
  ASSERT_TRUE(pump_until([&] { return idle() && s->posthoc_control == std::optional<std::string>("c"); }));
  settle();
  const Table& t = std::get<Table>(*s->pairwise_table);
  for (std::size_t r = 0; r < t.rows(); ++r) EXPECT_EQ(value_to_text(t.find("Group2")->value(r)), "c");
  EXPECT_EQ(widgets().control_box->cmd("get").str(), "c");
}

// Scrolling the column past the drop-downs: every wheel step goes on to the column's handler (here
// one that counts), and neither the procedure nor the control group changes, recomputes or is saved.
TEST_F(gui_posthoc_selector, TheWheelOverTheBoxesScrollsAndChangesNothing) {
  const auto s = unequal_spread_anova();
  view_->load_variable(s);
  settle();
  ASSERT_TRUE(view_->posthoc_widgets());
  pick("dunnett");
  ASSERT_TRUE(pump_until([&] { return idle() && s->current_posthoc() == "dunnett"; }));
  settle();
  ASSERT_TRUE(view_->posthoc_widgets());
  ASSERT_TRUE(widgets().control_box);
  const std::string method = shown_label(), control = widgets().control_box->cmd("get").str();
  const std::string settings = saved_settings();
  auto& tcl = testing::interp();
  int scrolled = 0;
  tcl.bind_wheel("all", [&](tk::Event&) { ++scrolled; });
  int steps = 0;
  for (const tk::Widget& box : {widgets().method_box, *widgets().control_box})
    for (int i = 0; i < 3; ++i) {
      tcl.event_generate(box.path(), "<MouseWheel>", {{"-delta", i == 1 ? 120 : -120}});
      tcl.event_generate(box.path(), i == 1 ? "<Button-4>" : "<Button-5>");
      steps += 2;
      tcl.update();
    }
  tcl.unbind_wheel("all");
  settle();
  EXPECT_EQ(scrolled, steps);
  EXPECT_TRUE(idle());
  ASSERT_TRUE(view_->posthoc_widgets());
  EXPECT_EQ(shown_label(), method);
  EXPECT_EQ(widgets().control_box->cmd("get").str(), control);
  EXPECT_EQ(s->current_posthoc(), "dunnett");
  EXPECT_EQ(s->posthoc_control, std::optional<std::string>(control));
  EXPECT_EQ(saved_settings(), settings);
}

TEST_F(gui_posthoc_selector, AFailureKeepsTheTableAndSaysSo) {
  const auto s = unequal_spread_anova();
  view_->load_variable(s);
  settle();
  ASSERT_TRUE(view_->posthoc_widgets());
  const std::string own = s->current_posthoc();
  const std::string heading = *s->pairwise_test;
  // The recorded data lost meanwhile: every procedure now fails.
  for (auto& [role, column] : s->posthoc_context->columns) column = std::make_shared<const Column>(Column::floats({}));
  pick("games_howell");
  ASSERT_TRUE(pump_until([&] { return idle(); }));
  ASSERT_TRUE(pump_until([&] { return message_shown("[ERROR] Post-hoc test"); }));
  EXPECT_EQ(s->current_posthoc(), own);
  EXPECT_EQ(s->pairwise_test, heading);
  // The selector shows the procedure that is still current, enabled again.
  EXPECT_EQ(shown_label(), label_of(own));
  EXPECT_EQ(widgets().method_box.cget_str("-state"), "readonly");
  EXPECT_TRUE(widgets().busy.cget_str("-text").empty());
  EXPECT_EQ(widgets().status.cget_str("-text"), view_->posthoc_model()->status_text(label_of(own)));
  EXPECT_EQ(view_->posthoc_model()->state(), SelectorState::idle);
  EXPECT_FALSE(GUISettings::get_default_posthoc(std::string(SA::TEST_ANOVA)));
}

TEST_F(gui_posthoc_selector, ARecomputationOutlivesItsSelector) {
  const auto s = unequal_spread_anova();
  const auto other = unequal_spread_anova();
  view_->load_variable(s);
  settle();
  pick("games_howell");
  // The same result shown again at once: its new selector waits disabled, and a second start
  // is not possible.
  view_->load_variable(s);
  ASSERT_TRUE(view_->posthoc_widgets());
  EXPECT_EQ(view_->posthoc_model()->state(), SelectorState::recomputing);
  EXPECT_EQ(widgets().method_box.cget_str("-state"), "disabled");
  EXPECT_EQ(widgets().busy.cget_str("-text"), "Recomputing\u2026");
  // Then another result: the outcome still reaches the first result, but no default is saved.
  view_->load_variable(other);
  ASSERT_TRUE(pump_until([&] { return !PosthocRecomputations::instance().running(s.get()); }));
  settle();
  EXPECT_EQ(s->current_posthoc(), "games_howell");
  EXPECT_NE(other->current_posthoc(), "games_howell");
  EXPECT_FALSE(GUISettings::get_default_posthoc(std::string(SA::TEST_ANOVA)));
  // Shown again, the first result has its new table and an enabled selector.
  view_->load_variable(s);
  settle();
  EXPECT_EQ(view_->headings().back(), "Pairwise Comparisons (Games-Howell (unequal variances)):");
  EXPECT_EQ(widgets().method_box.cget_str("-state"), "readonly");
  EXPECT_EQ(shown_label(), label_of("games_howell"));
}

// The view itself closed mid-run (its tab rebuilt): the outcome has nowhere to go, and the result
// is not left marked as busy, so the next view of it can recompute.
TEST_F(gui_posthoc_selector, AViewClosedMidRunLeavesTheResultFree) {
  const auto s = unequal_spread_anova();
  view_->load_variable(s);
  settle();
  pick("games_howell");
  EXPECT_TRUE(PosthocRecomputations::instance().running(s.get()));
  view_.reset();
  JobPool::instance().join_all();
  settle();
  EXPECT_FALSE(PosthocRecomputations::instance().running(s.get()));
  EXPECT_FALSE(GUISettings::get_default_posthoc(std::string(SA::TEST_ANOVA)));
  view_ = std::make_unique<StatisticResultsWidget>(container_, top());
  view_->frame().pack({{"-fill", "both"}, {"-expand", 1}});
  view_->load_variable(s);
  settle();
  ASSERT_TRUE(view_->posthoc_widgets());
  EXPECT_EQ(widgets().method_box.cget_str("-state"), "readonly");
}

TEST_F(gui_posthoc_selector, NoSelectorForOneProcedureOrANonSignificantResult) {
  const auto s = unequal_spread_anova();
  s->sig_p = false;
  view_->load_variable(s);
  EXPECT_FALSE(view_->posthoc_widgets());
  EXPECT_TRUE(view_->headings().empty() || view_->headings().back().rfind("Pairwise Comparisons", 0) != 0);
  // A result whose test offers no choice shows its table without a selector.
  const auto t = unequal_spread_anova();
  t->test = std::string(SA::TEST_MANOVA);
  view_->load_variable(t);
  EXPECT_FALSE(view_->posthoc_widgets());
  ASSERT_FALSE(view_->headings().empty());
  EXPECT_EQ(view_->headings().back(), *t->pairwise_test);
}

}  // namespace
}  // namespace tvx::gui
