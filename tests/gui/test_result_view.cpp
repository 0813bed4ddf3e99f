// The result view under a real Tk (run under Xvfb): the sections a result's fields give, a figure
// that cannot be drawn, Remove through the container, and clearing.
#include <gtest/gtest.h>

#include <limits>

#include "analysis/stat_analysis.h"
#include "core/language.h"
#include "gui/result_view.h"
#include "gui_fixture.h"
#include "tk/interp.h"

namespace tvx::gui {
namespace {

using testing::pump_until;
using testing::screenshot;
using testing::settle;

StatvarPtr result_var(const std::string& name, const std::string& type) {
  auto v = std::make_shared<Statvar>();
  v->name = name;
  v->type = type;
  v->set_data(std::make_shared<const Column>(Column::floats({1, 2, 3})));
  return v;
}

// A result of `test` over two variables, in that order.
std::shared_ptr<StatAnalysis> pair_result(std::string_view test, const StatvarPtr& first, const StatvarPtr& second) {
  auto s = std::make_shared<StatAnalysis>(first, second);
  s->v1 = s->statvars[0];
  s->v2 = s->statvars[1];
  s->test = std::string(test);
  return s;
}

Table counts() {
  Table t;
  t.add_column("yes", Column::ints({3, 4}));
  t.add_column("no", Column::ints({5, 6}));
  t.set_row_labels(std::make_shared<const Column>(Column::texts({"a", "b"})));
  return t;
}

Table pvals(std::vector<double> p) {
  Table t;
  std::vector<std::string> g;
  for (std::size_t i = 0; i < p.size(); ++i) g.push_back("g" + std::to_string(i));
  t.add_column("Group1", Column::texts(g));
  t.add_column("P-Value", Column::floats(p));
  return t;
}

FigureJson result_bar_figure() {
  return FigureJson::parse(R"({"data":[{"type":"bar","x":["a","b"],"y":[1,2]}],
                               "layout":{"width":420,"height":252}})");
}

class gui_quick_statistics_view : public testing::ResultViewTest {
 protected:
  std::vector<std::string> captions() const {
    std::vector<std::string> out;
    for (const auto& t : view_->trees()) out.push_back(t.caption);
    return out;
  }
  std::size_t rows_of(std::size_t i) const {
    return testing::interp().cmd(view_->trees().at(i).path, "children", "").to_strings().size();
  }
};

TEST_F(gui_quick_statistics_view, SectionsFollowTheResultsFields) {
  auto s = pair_result(StatAnalysis::TEST_CHISQUARE, result_var("town", "categorical"), result_var("sex", "binary"));
  s->result_text = "line one\nline two";
  s->report_text = "The report.";
  s->contingency_table = counts();
  s->summary_table = pvals({0.01, 0.5});
  s->anova_analysis = pvals({0.2});
  s->survival_tables = TableMap{{"all", pvals({0.3, 0.4, 0.6})}, {"empty", Table()}};
  s->pairwise_table = PairwiseTable(TableMap{{"f1", pvals({0.001, 0.2})}, {"f2", pvals({0.04})}});
  s->pairwise_test = "Pairwise Comparisons (Bonferroni):";
  s->sig_p = true;
  s->figure = result_bar_figure();
  view_->load_variable(s);
  settle();

  EXPECT_EQ(view_->title_field().cmd("get", "1.0", "end-1c").str(), "Results Chi-Squared Test: town and sex");
  EXPECT_EQ(view_->headings(),
            (std::vector<std::string>{"Summary", "Kaplan\u2013Meier Survival Tables", "Contingency Table",
                                      "ANOVA analysis", "Pairwise Comparisons (Bonferroni):"}));
  // The empty survival table gives no box.
  EXPECT_EQ(captions(), (std::vector<std::string>{"", "Survival: all", "", "", "Category: f1", "Category: f2"}));
  EXPECT_EQ(rows_of(2), 3u);  // the contingency table with its Sum row
  EXPECT_EQ(rows_of(4), 2u);
  auto& tcl = testing::interp();
  const std::string summary = view_->trees()[0].path;
  const auto items = tcl.cmd(summary, "children", "").to_strings();
  EXPECT_EQ(tcl.cmd(summary, "item", items[0], "-tags").str(), "highlight");
  EXPECT_EQ(tcl.cmd(summary, "item", items[1], "-tags").str(), "odd");
  pump_until([&] { return !view_->drawing(); });
  ASSERT_TRUE(view_->picture_label().has_value());
  // The picture is drawn at the column's size, not the figure's own.
  const auto [w, h] = view_->column_size();
  EXPECT_GT(w, 1);
  EXPECT_EQ((*s->figure_document())["layout"]["width"], 420);  // the result's figure is not resized
  (void)h;

  // A non-significant verdict hides the pairwise section.
  s->sig_p = false;
  view_->load_variable(s);
  EXPECT_EQ(view_->headings().size(), 4u);
  EXPECT_EQ(captions().size(), 4u);
}

// Both explanation boxes, the test's and the pairwise one, follow the column's width when the
// window is resized, so neither paragraph is cut at the column's edges.
TEST_F(gui_quick_statistics_view, ExplanationsFollowTheColumnWidth) {
  auto s = pair_result(StatAnalysis::TEST_CHISQUARE, result_var("town", "categorical"), result_var("sex", "binary"));
  s->result_text = "line";
  s->pairwise_table = PairwiseTable(TableMap{{"f1", pvals({0.001, 0.2})}});
  s->pairwise_test = "Pairwise Comparisons (Bonferroni):";
  s->sig_p = true;
  view_->load_variable(s);
  settle();
  auto& tcl = testing::interp();
  std::vector<std::string> messages;
  std::vector<std::string> todo{view_->descriptive_frame().path()};
  while (!todo.empty()) {
    const std::string w = todo.back();
    todo.pop_back();
    if (tcl.cmd("winfo", "class", w).str() == "Message") messages.push_back(w);
    for (const auto& c : tcl.cmd("winfo", "children", w).to_strings()) todo.push_back(c);
  }
  ASSERT_EQ(messages.size(), 2u);
  for (const char* size : {"1400x800", "900x800"}) {
    tcl.cmd("wm", "geometry", top().path(), size);
    settle();
    const int column = view_->descriptive_frame().winfo_width();
    for (const auto& m : messages)
      EXPECT_EQ(std::stoi(tcl.cmd(m, "cget", "-width").str()), explanation_width(column)) << m << " at " << size;
  }
}

// A title wider than the bar wraps onto as many lines as it needs, first and last words in sight;
// a wide bar shows it on one line again.
TEST_F(gui_quick_statistics_view, TitleWrapsToTheBarsWidth) {
  auto s = pair_result(StatAnalysis::TEST_ANOVA, result_var("score", "continuous"), result_var("group", "categorical"));
  s->result_text = "line";
  view_->load_variable(s);
  auto& tcl = testing::interp();
  const tk::Text& title = view_->title_field();
  ASSERT_EQ(title.cmd("get", "1.0", "end-1c").str(), "Results ANOVA (Analysis of Variance): score and group");
  const auto in_sight = [&](const char* index) { return !title.cmd("bbox", index).str().empty(); };
  const auto lines = [&] { return title.cmd("count", "-displaylines", "1.0", "end").to_int(); };
  for (const char* size : {"1400x700", "420x700", "1400x700"}) {
    tcl.cmd("wm", "geometry", top().path(), size);
    settle();
    if (std::string(size) == "420x700") {
      screenshot("result_view_title_narrow");
      EXPECT_GE(lines(), 2);
    } else {
      EXPECT_EQ(lines(), 1);
    }
    EXPECT_EQ(title.cget_str("-height"), std::to_string(lines())) << size;
    EXPECT_TRUE(in_sight("1.0")) << size;
    EXPECT_TRUE(in_sight("end-1c")) << size;
  }
}

// The picture is drawn on a worker: one that comes back after the view was cleared is not shown.
TEST_F(gui_quick_statistics_view, APictureThatComesBackAfterAClearIsDropped) {
  auto s = std::make_shared<StatAnalysis>(result_var("a", "continuous"), result_var("b", "continuous"));
  s->test = std::string(StatAnalysis::TEST_PEARSONCORRELATION);
  s->result_text = "r = 0.9";
  s->figure = result_bar_figure();
  view_->load_variable(s);
  EXPECT_TRUE(view_->drawing());
  view_->clear_variable();
  EXPECT_FALSE(view_->drawing());
  settle();
  EXPECT_FALSE(view_->picture_label().has_value());
  view_->load_variable(s);
  // The second drawing waits for the first one's worker to finish, so two drawings may pass here
  // before the picture shows: on a loaded machine under ThreadSanitizer that took more than 5 s.
  pump_until([&] { return !view_->drawing(); });
  EXPECT_TRUE(view_->picture_label().has_value());
}

TEST_F(gui_quick_statistics_view, FigureThatCannotBeDrawnLeavesTheRest) {
  auto s = std::make_shared<StatAnalysis>(result_var("a", "continuous"), result_var("b", "continuous"));
  s->test = std::string(StatAnalysis::TEST_PEARSONCORRELATION);
  s->result_text = "r = 0.9";
  s->report_text = "Strong.";
  s->figure = FigureJson::parse(R"({"data":[{"type":"no-such-trace"}],"layout":{"width":300,"height":200}})");
  tk::testing::LogCapture log;
  view_->load_variable(s);
  settle();
  pump_until([&] { return !view_->drawing(); });
  EXPECT_FALSE(view_->picture_label().has_value());
  EXPECT_NE(log.text().find("draw_figure: the figure of 'Pearson Correlation Test' could not be drawn"),
            std::string::npos)
      << log.text();
  // Report and result text are still there.
  bool report = false;
  for (const auto& c : view_->report_box().winfo_children())
    if (c.winfo_class() == "Text") report = c.cmd("get", "1.0", "end-1c").str() == "Strong.";
  EXPECT_TRUE(report);
}

// A result shown after a longer one that was scrolled to its end starts at its own top (a short
// result kept at the old offset showed an empty column); the same result drawn again stays put.
TEST_F(gui_quick_statistics_view, ANewlyShownResultStartsAtTheTop) {
  auto& tcl = testing::interp();
  tcl.cmd("wm", "geometry", top().path(), "900x500");
  auto long_one =
      pair_result(StatAnalysis::TEST_KAPLANMEIER, result_var("time", "continuous"), result_var("arm", "categorical"));
  long_one->result_text = "line";
  TableMap tables;
  for (int g = 0; g < 8; ++g) tables.emplace_back("g" + std::to_string(g), pvals({0.1, 0.2, 0.3, 0.4, 0.5, 0.6}));
  long_one->survival_tables = tables;
  auto short_one =
      pair_result(StatAnalysis::TEST_ROCCURVE, result_var("score", "continuous"), result_var("sick", "binary"));
  short_one->result_text = "AUC = 0.8";
  const tk::Canvas& column = view_->descriptive_canvas();
  const auto top_fraction = [&] { return column.cmd("yview").to_list()[0].to_double(); };

  view_->load_variable(long_one);
  ASSERT_TRUE(pump_until([&] { return view_->descriptive_scroll_bar_set(); }));
  column.yview_moveto(1.0);
  settle();
  const double scrolled = top_fraction();
  ASSERT_GT(scrolled, 0.3);
  view_->load_variable(long_one);
  settle();
  EXPECT_GT(top_fraction(), scrolled / 2);

  view_->load_variable(short_one);
  settle();
  EXPECT_EQ(top_fraction(), 0.0);
}

TEST_F(gui_quick_statistics_view, RemoveAndClear) {
  auto a = std::make_shared<StatAnalysis>(result_var("a", "continuous"), result_var("b", "continuous"));
  auto b = std::make_shared<StatAnalysis>(result_var("c", "continuous"), result_var("d", "continuous"));
  a->test = b->test = std::string(StatAnalysis::TEST_SPEARMANCORRELATION);
  container_.list = {a, b};
  view_->load_variable(a);
  view_->remove_button().invoke();
  EXPECT_EQ(container_.list, (std::vector<std::shared_ptr<StatAnalysis>>{b}));
  EXPECT_EQ(container_.removes, 1);
  EXPECT_EQ(container_.draws, 1);

  view_->clear_variable();
  EXPECT_EQ(view_->title_field().cmd("get", "1.0", "end-1c").str(), "");
  EXPECT_TRUE(view_->descriptive_frame().winfo_children().empty());
  view_->remove_button().invoke();  // nothing shown: nothing happens
  EXPECT_EQ(container_.list.size(), 1u);
  EXPECT_EQ(container_.removes, 1);
}

}  // namespace
}  // namespace tvx::gui
