// The Plot Combiner tab under a real Tk (run under Xvfb), as a user meets it: figures of Data
// Summary and both statistics tabs in the table, ticks by clicks on the pick column, both modes
// built and saved as cards with thumbnails, images and a .docx exported, the page opened through
// a fake browser opener, a card deleted, and the collection shown again from a reopened project.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "analysis/project_state.h"
#include "analysis/stat_analysis.h"
#include "core/app_dir.h"
#include "core/global_settings.h"
#include "core/language.h"
#include "figures/figure_page.h"
#include "gui/placeholder_tabs.h"
#include "gui/plot_combiner_tab.h"
#include "gui_fixture.h"
#include "render/render.h"
#include "report/file_exporter.h"
#include "tk/fake_dialogs.h"
#include "workspace/background_job.h"
#include "workspace/plot_combiner_model.h"

namespace tvx::gui {
namespace {

namespace fs = std::filesystem;
using testing::pump_for;
using testing::pump_until;
tk::Interp& tcl() { return testing::interp(); }

FigureJson scatter(const std::string& xt, const std::string& yt, int shift) {
  FigureJson x = FigureJson::array(), y = FigureJson::array();
  for (int i = 0; i < 30; ++i) {
    x.push_back(i);
    y.push_back((i * 7 + shift * 13) % 23);
  }
  return {{"data", {{{"type", "scatter"}, {"mode", "markers"}, {"x", x}, {"y", y}, {"name", yt}}}},
          {"layout", {{"title", {{"text", yt + " by " + xt}}}, {"xaxis", {{"title", {{"text", xt}}}}},
                      {"yaxis", {{"title", {{"text", yt}}}}}, {"width", 600}, {"height", 400}}}};
}

FigureJson heatmap() {
  return {{"data", {{{"type", "heatmap"}, {"z", {{1, 0.2}, {0.2, 1}}}, {"x", {"a", "b"}}, {"y", {"a", "b"}}}}},
          {"layout", {{"title", {{"text", "Correlations"}}}, {"width", 500}, {"height", 450}}}};
}

class gui_plot_combiner : public ::testing::Test {
 protected:
  void SetUp() override {
    tcl();
    dir_ = fs::temp_directory_path() / ("tvx_guipc_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::create_directories(dir_ / "plotly");
    std::ofstream(dir_ / "plotly" / "plotly.min.js") << "window.Plotly={newPlot:function(){}};";
    set_app_dir_for_tests(dir_);
    GUISettings::reset_for_tests();
    set_language("en");
    dialogs_ = std::make_shared<tk::FakeDialogs>();
    tk::set_dialogs(dialogs_);
    top_ = tcl().cmd("toplevel", ".pc").str();
    tcl().cmd("wm", "geometry", top_, "1400x1000+0+0");
    runtime_ = dir_ / "runtime";
    fs::create_directories(runtime_);
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);

    auto weight = std::make_shared<Statvar>();
    weight->name = "Weight {kg}";
    weight->figure = std::make_shared<const FigureJson>(scatter("Age", "Weight", 1));
    weight->fig_type = "Scatter";
    desc_ = {weight};
    auto q = std::make_shared<StatAnalysis>(weight, weight);
    q->test = "T-Test";
    q->figure = scatter("Age", "Height", 2);
    q->fig_type = "Means Bar";
    auto c = std::make_shared<StatAnalysis>(weight, weight);
    c->test = "Pearson [exit]";
    c->figure = heatmap();
    c->fig_type = "Heatmap";
    qstats_ = {q};
    cstats_ = {c};
  }

  void TearDown() override {
    JobPool::instance().shutdown();
    tab_.reset();
    tk::set_dialogs(nullptr);
    if (tcl().window_exists(top_)) tcl().cmd("destroy", top_);
    tcl().unbind_wheel("all");
    tcl().update();
    unsetenv("XDG_RUNTIME_DIR");
    set_app_dir_for_tests({});
    GUISettings::reset_for_tests();
    fs::remove_all(dir_);
  }

  void make_tab() {
    TabContext ctx;
    ctx.parent = tk::Widget::from_path(top_);
    ctx.mark_dirty = [this] { ++dirty_; };
    tab_ = make_plot_combiner_tab(ctx, plots_, desc_, qstats_, cstats_, [this](const std::string& p) {
      opened_.push_back(p);
    });
    tab_->show();
    tcl().update();
  }

  PlotCombinerModel& model() { return *plot_combiner_model(tab_.get()); }

  // A click on the pick cell of the row that shows `variables_or_test`.
  void click_pick(std::size_t row) {
    const tk::Widget& table = *plot_combiner_table(tab_.get());
    tcl().update();
    const auto box = table.cmd("bbox", "row" + std::to_string(row), "#1").to_strings();
    ASSERT_EQ(box.size(), 4u) << "row " << row << " is not shown";
    const int x = std::stoi(box[0]) + std::stoi(box[2]) / 2, y = std::stoi(box[1]) + std::stoi(box[3]) / 2;
    table.event_generate("<Button-1>", {{"-x", x}, {"-y", y}});
    tcl().update();
  }

  bool built() {
    return pump_until([&] { return model().pending() != nullptr && !model().busy(); }, 15000);
  }

  void screenshot(const std::string& name) {
    if (const char* out = std::getenv("TVX_SCREENSHOT_DIR")) {
      tcl().update();
      pump_for(300);
      const std::string cmd = "import -window root " + (fs::path(out) / name).string() + " 2>/dev/null";
      if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "screenshot failed";
    }
  }

  fs::path dir_, runtime_;
  std::string top_;
  std::shared_ptr<tk::FakeDialogs> dialogs_;
  VarList desc_;
  ResultList qstats_, cstats_;
  CombinedPlots plots_;
  std::unique_ptr<ContentTab> tab_;
  int dirty_ = 0;
  std::vector<std::string> opened_;
};

TEST_F(gui_plot_combiner, BuildSaveExportExploreDeleteAndReopen) {
  make_tab();
  PlotCombinerModel& m = model();
  ASSERT_EQ(m.rows().size(), 3u);
  EXPECT_EQ(m.rows()[0].source_label, "Data Summary");
  EXPECT_EQ(m.rows()[0].variables, "Weight {kg}");
  EXPECT_EQ(m.rows()[2].test, "Pearson [exit]");
  const tk::Widget& table = *plot_combiner_table(tab_.get());
  // Names that Tcl would read as code or lists are shown as the text they are.
  EXPECT_EQ(table.cmd("set", "row0", "variables").str(), "Weight {kg}");
  EXPECT_EQ(table.cmd("set", "row2", "test").str(), "Pearson [exit]");

  // A grid of all three, in the order clicked.
  click_pick(2);
  click_pick(0);
  click_pick(1);
  EXPECT_EQ(table.cmd("set", "row2", "pick").str(), "☑ 1");
  EXPECT_EQ(table.cmd("set", "row1", "pick").str(), "☑ 3");
  EXPECT_EQ(m.summary(), "3 selected → grid of 2 × 2");
  m.build_preview();
  ASSERT_TRUE(built());
  // The panel title shows the hostile name as text (its label also names the test, as two
  // sources without variables of one test are told apart).
  EXPECT_THAT((*m.pending()->figure)["layout"]["annotations"][0]["text"].get<std::string>(),
              ::testing::StartsWith("Pearson [exit]"));
  screenshot("plot_combiner_grid_preview.png");
  m.save_pending("");
  ASSERT_EQ(plots_.size(), 1u);
  EXPECT_EQ(dirty_, 1);
  ASSERT_TRUE(pump_until([&] { return m.thumbnail(plots_[0]) != nullptr; }, 15000));

  // An overlay of the two scatter figures.
  m.set_mode("overlay");
  m.clear_shown();
  click_pick(1);
  click_pick(0);
  click_pick(2);  // the heatmap is red against the first pick: the click does nothing
  EXPECT_EQ(m.selection().size(), 2u);
  EXPECT_EQ(m.rows()[1].reason, "pcomb_reason_base");
  m.options().title = "Weight and height";
  m.build_preview();
  ASSERT_TRUE(built());
  m.save_pending("");
  ASSERT_EQ(plots_.size(), 2u);
  EXPECT_EQ(plots_[1]->title, "Weight and height");
  ASSERT_TRUE(pump_until([&] { return m.thumbnail(plots_[1]) != nullptr; }, 15000));
  screenshot("plot_combiner_cards.png");

  // Five image formats and a .docx of both.
  for (const char* ext : {"png", "svg", "pdf", "jpeg", "webp"}) {
    const fs::path out = dir_ / (std::string("combined.") + ext);
    render::render_to_file(nlohmann::json(*plots_[0]->figure), out.string(), 2.0);
    EXPECT_GT(fs::file_size(out), 100u) << ext;
  }
  const fs::path docx = dir_ / "combined.docx";
  report::FileExporter("docx", (dir_ / "tmp").string()).export_combined_plots_to_docx(plots_, docx.string());
  EXPECT_GT(fs::file_size(docx), 1000u);

  // Explore writes the page into the private folder and hands it to the opener.
  const FigureJson fig = *plots_[1]->figure;
  const auto page = write_figure_page(fig, "torvenix_combined_plot.html", plots_[1]->title);
  EXPECT_EQ(page.parent_path(), runtime_ / "torvenix");
  EXPECT_TRUE(fs::exists(page));

  // The project keeps both with their thumbnails; reopened, the cards show them without a job.
  ProjectState s;
  s.combined_plots = plots_;
  const ProjectState back = decode_project(encode_project(s));
  CombinedPlots reopened = back.combined_plots;
  ASSERT_EQ(reopened.size(), 2u);
  ASSERT_TRUE(reopened[0]->thumbnail_png);
  tab_.reset();
  tcl().update();
  plots_ = reopened;
  make_tab();
  EXPECT_EQ(model().outstanding(), 0);
  EXPECT_TRUE(model().thumbnail(plots_[0]));
  EXPECT_EQ(model().count_line(), "2 saved figure(s) — saved with the project");

  // A rebuild after the result behind one source was removed.
  qstats_.clear();
  model().refresh(desc_, qstats_, cstats_);
  std::vector<std::string> notices;
  model().on_notice = [&](const CombinerNotice& n) { notices.push_back(n.text); };
  ASSERT_TRUE(model().rebuild(plots_[0]));
  ASSERT_TRUE(pump_until([&] { return !notices.empty(); }, 15000));
  EXPECT_EQ(notices[0],
            "Rebuilt from the current figures: 2 source(s) refreshed, 1 no longer available (kept as saved).");
  model().delete_plot(plots_[1]);
  EXPECT_EQ(plots_.size(), 1u);
  screenshot("plot_combiner_reopened.png");
}

}  // namespace
}  // namespace tvx::gui
