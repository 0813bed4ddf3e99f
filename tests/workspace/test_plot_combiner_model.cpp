// The Plot Combiner tab's controller: ticks and their order, grading against the first pick,
// summaries, the tab state, and the jobs that build, rebuild and draw thumbnails.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

#include "core/i18n.h"
#include "core/language.h"
#include "workspace/plot_combiner_model.h"

using namespace tvx;
using namespace tvx::gui;

namespace {

// Jobs queued instead of run, so a test decides when a worker runs and when its result arrives.
struct FakeJobs {
  std::deque<std::function<void()>> bodies, posted;
  int posts = 0;
  CombinerJobs jobs() {
    return {[this](std::string, std::function<void()> body) { bodies.push_back(std::move(body)); },
            [this](std::function<void()> fn) {
              ++posts;
              posted.push_back(std::move(fn));
            }};
  }
  void run_all() {
    while (!bodies.empty() || !posted.empty()) {
      while (!bodies.empty()) {
        auto b = std::move(bodies.front());
        bodies.pop_front();
        b();
      }
      while (!posted.empty()) {
        auto p = std::move(posted.front());
        posted.pop_front();
        p();
      }
    }
  }
};

FigureJson plot_combiner_scatter(const std::string& xt, const std::string& yt) {
  return {{"data", {{{"type", "scatter"}, {"x", {1, 2, 3}}, {"y", {3, 1, 2}}, {"name", yt}}}},
          {"layout",
           {{"xaxis", {{"title", {{"text", xt}}}}},
            {"yaxis", {{"title", {{"text", yt}}}}},
            {"width", 400},
            {"height", 300}}}};
}

FigureJson heatmap() {
  return {{"data", {{{"type", "heatmap"}, {"z", {{1, 2}, {3, 4}}}}}}, {"layout", {{"width", 300}, {"height", 300}}}};
}

struct Holder {
  std::shared_ptr<FigureJson> fig;
  std::string test, variables;
  pcomb::HolderView view() const {
    pcomb::HolderView v;
    v.identity = fig.get();
    auto f = fig;
    v.figure = [f]() -> std::shared_ptr<const FigureJson> { return f; };
    v.test = test;
    v.describe_variables = [vars = variables] { return vars; };
    v.fig_type = "Scatter";
    return v;
  }
};

class CombinerModel : public ::testing::Test {
 protected:
  void SetUp() override {
    set_language("en");
    holders = {{std::make_shared<FigureJson>(plot_combiner_scatter("Age", "Weight")), "T-Test", "a"},
               {std::make_shared<FigureJson>(heatmap()), "Pearson", "b"},
               {std::make_shared<FigureJson>(plot_combiner_scatter("Age", "Height")), "T-Test", "c"},
               {std::make_shared<FigureJson>(plot_combiner_scatter("{", "[exit]")), "ANOVA", "a|b#1"},
               {std::make_shared<FigureJson>(plot_combiner_scatter("Age", "Weight")), "T-Test", "d"}};
    model = std::make_unique<PlotCombinerModel>(plots, fake.jobs(), [this] { ++changes; });
    model->on_notice = [this](const CombinerNotice& n) { notices.push_back(n); };
    load_rows();
  }
  void load_rows() {
    std::vector<pcomb::HolderView> views;
    for (const Holder& h : holders) views.push_back(h.view());
    model->set_rows(pcomb::build_rows(views, pcomb::SOURCE_QSTAT, "Quick Statistics"));
  }
  std::size_t row_of(const std::string& variables) const {
    for (std::size_t i = 0; i < model->rows().size(); ++i)
      if (model->rows()[i].variables == variables) return i;
    throw std::runtime_error("no row " + variables);
  }

  FakeJobs fake;
  CombinedPlots plots;
  int changes = 0;
  std::vector<CombinerNotice> notices;
  std::vector<Holder> holders;
  std::unique_ptr<PlotCombinerModel> model;
};

// The tests share the fixture's unnamed namespace: a test class outside it could not derive from it
// without leaving the fixture's linkage behind.

TEST(CombinerOptionsText, ColumnsAndPalettes) {
  set_language("en");
  for (const auto& [text, want] : std::vector<std::pair<std::string, int>>{
           {"9", 6}, {"0", 1}, {"a word", 2}, {"", 2}, {" 3 ", 3}, {"-4", 1}, {"99999999999", 6}, {"2.5", 2}})
    EXPECT_EQ(parse_columns(text), want) << text;
  EXPECT_EQ(palette_for_label("Colour-blind safe"), "safe");
  EXPECT_EQ(palette_for_label("Neon"), "plotly");
}

TEST_F(CombinerModel, SummariesAndTheBuildRule) {
  EXPECT_EQ(model->summary(), "0 selected → grid of 0 × 0");
  EXPECT_FALSE(model->build_enabled());
  for (std::size_t i = 0; i < 5; ++i) model->click_pick(i);
  EXPECT_EQ(model->summary(), "5 selected → grid of 3 × 2");
  EXPECT_TRUE(model->build_enabled());
  model->clear_shown();
  model->click_pick(0);
  model->options().columns = parse_columns("3");
  EXPECT_EQ(model->summary(), "1 selected → grid of 1 × 1");
  model->set_mode("overlay");
  EXPECT_EQ(model->summary(), "1 selected → overlay; row colour = fit with the first pick");

  model->set_rows({});
  EXPECT_EQ(model->summary(), "No figures yet — run tests in Quick or Custom Statistics, or open Data Summary.");
  EXPECT_FALSE(model->build_enabled());
  EXPECT_TRUE(notices.empty());
  EXPECT_FALSE(model->build_preview());
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].text, "Tick at least one figure first.");
}

TEST_F(CombinerModel, TicksAreNumberedInTickOrder) {
  model->click_pick(2);
  model->click_pick(0);
  model->click_pick(4);
  EXPECT_EQ(model->pick_text(2), "☑ 1");
  EXPECT_EQ(model->pick_text(0), "☑ 2");
  EXPECT_EQ(model->pick_text(4), "☑ 3");
  EXPECT_EQ(model->pick_text(1), "☐");
  EXPECT_EQ(model->row_colour(0), "picked");
  EXPECT_EQ(model->row_colour(1), "plain");
  model->click_pick(2);  // unticking renumbers the rest
  EXPECT_EQ(model->pick_text(0), "☑ 1");
  EXPECT_EQ(model->pick_text(4), "☑ 2");
  EXPECT_EQ(model->selection(), (std::vector<std::string>{"qstat|T-Test|a#0", "qstat|T-Test|d#0"}));
}

TEST_F(CombinerModel, TheFirstPickIsTheOverlayBaseWhereverItStands) {
  model->set_mode("overlay");
  model->click_pick(row_of("c"));  // Age / Height, lower in the table
  model->click_pick(row_of("a"));  // Age / Weight
  const pcomb::Row& base = model->rows()[row_of("c")];
  EXPECT_EQ(base.reason, "pcomb_reason_base");
  EXPECT_EQ(model->note(row_of("c")), "first selected — the others are compared to this one");
  // Graded against "c": same x, other y.
  EXPECT_EQ(model->rows()[row_of("a")].reason, "pcomb_reason_same_x");
  EXPECT_EQ(model->overlay_mark(row_of("a")), "!");
  EXPECT_EQ(model->overlay_mark(row_of("b")), "✗");
  EXPECT_EQ(model->pick_text(row_of("b")), "—");
  model->click_pick(row_of("b"));  // red: the click is ignored
  EXPECT_EQ(model->selection().size(), 2u);

  // A heatmap ticked first in grid mode makes the others red once the mode turns to overlay.
  model->set_mode("grid");
  model->clear_shown();
  model->click_pick(row_of("b"));
  model->click_pick(row_of("a"));
  model->set_mode("overlay");
  EXPECT_EQ(model->selection(), (std::vector<std::string>{"qstat|Pearson|b#0"}));
  EXPECT_EQ(model->row_colour(row_of("a")), "red");
  model->click_pick(row_of("b"));
  EXPECT_EQ(model->row_colour(row_of("a")), "green");
  EXPECT_EQ(model->note(row_of("a")), "");
}

TEST_F(CombinerModel, FilterShowsASourceOrATest) {
  const auto values = model->filter_values();
  EXPECT_EQ(values, (std::vector<std::string>{"All figures", "Quick Statistics", "ANOVA", "Pearson", "T-Test"}));
  model->set_filter("T-Test");
  EXPECT_EQ(model->shown_rows().size(), 3u);
  model->select_shown();
  EXPECT_EQ(model->selection().size(), 3u);
  model->set_filter("nonsense");
  EXPECT_EQ(model->filter(), "All figures");
  EXPECT_EQ(model->shown_rows().size(), 5u);
}

// A predictor search's figure is listed and filtered under the name its window has, in the
// interface language; its key keeps the test's own name, so stored ticks still find it.
TEST_F(CombinerModel, ThePredictorSearchIsListedAsItsWindow) {
  holders.push_back({std::make_shared<FigureJson>(plot_combiner_scatter("p", "x")), "AutoPrediction", "e"});
  for (const char* lang : {"en", "de"}) {
    set_language(lang);
    load_rows();
    const std::size_t row = row_of("e");
    EXPECT_EQ(model->test_text(row), tr("lbl_find_predictor_title"));
    EXPECT_EQ(model->test_text(row_of("a")), "T-Test");
    const auto values = model->filter_values();
    EXPECT_NE(std::find(values.begin(), values.end(), tr("lbl_find_predictor_title")), values.end());
    EXPECT_EQ(std::find(values.begin(), values.end(), "AutoPrediction"), values.end());
    model->set_filter(tr("lbl_find_predictor_title"));
    EXPECT_EQ(model->shown_rows(), (std::vector<std::size_t>{row}));
    EXPECT_EQ(model->rows()[row].key, "qstat|AutoPrediction|e#0");
  }
  set_language("en");
}

TEST_F(CombinerModel, StateRoundTripsAndBadStatesChangeNothingHarmful) {
  model->click_pick(row_of("a|b#1"));
  model->click_pick(row_of("a"));
  model->set_mode("overlay");
  model->options().columns = parse_columns("9");
  model->options().palette = "dark";
  model->options().title = "  Both  ";
  const nlohmann::json state = model->get_state();
  EXPECT_EQ(state["options"]["columns"], 6);
  EXPECT_EQ(state["options"]["title"], "Both");
  EXPECT_FALSE(state["options"].contains("cell_width"));
  EXPECT_EQ(state["selected"], (nlohmann::json{"qstat|ANOVA|a|b#1#0", "qstat|T-Test|a#0"}));

  PlotCombinerModel other(plots, fake.jobs());
  other.set_rows(model->rows());
  other.set_state(state);
  EXPECT_EQ(other.get_state(), state);

  other.set_state(nlohmann::json::array({1, 2}));  // not a map: ignored
  EXPECT_EQ(other.get_state(), state);
  other.set_state({{"mode", "stack"},
                   {"options", {{"columns", "0"}, {"palette", "neon"}, {"share_x", "yes"}}},
                   {"selected", {"qstat|T-Test|a#0", "gone#0", 7, "qstat|T-Test|a#0"}}});
  EXPECT_EQ(other.mode(), "overlay");
  EXPECT_EQ(other.options().columns, 1);
  EXPECT_EQ(other.options().palette, "dark");
  EXPECT_FALSE(other.options().share_x);
  EXPECT_TRUE(other.options().subplot_titles);
  EXPECT_EQ(other.selection(), (std::vector<std::string>{"qstat|T-Test|a#0"}));
}

// The tab is rebuilt in the new language with the state of the old one: a ticked variable row,
// whose key holds the translated source label, stays ticked in either direction, beside a result.
TEST_F(CombinerModel, TicksOfVariableRowsOutliveALanguageChange) {
  const auto rows_now = [&] {
    pcomb::HolderView var;
    var.identity = holders[0].fig.get();
    var.figure = [f = holders[0].fig]() -> std::shared_ptr<const FigureJson> { return f; };
    var.name = "age";
    std::vector<pcomb::Row> rows =
        pcomb::build_rows({var}, pcomb::SOURCE_DESC, tr("nav_desc_title"), tr("pcomb_src_descriptive"));
    for (auto& r : pcomb::build_rows({holders[2].view()}, pcomb::SOURCE_QSTAT, tr("nav_qstat_title")))
      rows.push_back(std::move(r));
    return rows;
  };
  model->set_rows(rows_now());
  model->click_pick(0);
  model->click_pick(1);
  const nlohmann::json english = model->get_state();
  ASSERT_EQ(english["selected"], (nlohmann::json{"desc|Descriptive|age#0", "qstat|T-Test|c#0"}));
  set_language("de");
  PlotCombinerModel rebuilt(plots, fake.jobs());
  rebuilt.set_rows(rows_now());
  ASSERT_EQ(rebuilt.rows()[0].key, "desc|" + tr_in("de", "pcomb_src_descriptive") + "|age#0");
  nlohmann::json state = english;
  state["selected"].push_back("desc|Elsewhere|age#0");  // a label in no language names no row
  rebuilt.set_state(state);
  EXPECT_EQ(rebuilt.selection(), (std::vector<std::string>{rebuilt.rows()[0].key, "qstat|T-Test|c#0"}));
  const nlohmann::json german = rebuilt.get_state();
  set_language("en");
  PlotCombinerModel again(plots, fake.jobs());
  again.set_rows(rows_now());
  again.set_state(german);
  EXPECT_EQ(again.get_state()["selected"], english["selected"]);
}

TEST_F(CombinerModel, ABuildIsOneJobWithOneMessageAndSavingAddsACard) {
  model->click_pick(row_of("a"));
  model->click_pick(row_of("a|b#1"));
  ASSERT_TRUE(model->build_preview());
  EXPECT_TRUE(model->busy());
  EXPECT_FALSE(model->build_preview());  // dropped while busy
  EXPECT_EQ(model->status(), "Building the combined figure from 2 source(s)…");
  // The sources were copied when the build started: a later change of the live figure is not in it.
  (*holders[0].fig)["data"][0]["name"] = "changed later";
  ASSERT_EQ(fake.bodies.size(), 1u);
  fake.run_all();
  EXPECT_EQ(fake.posts, 1);
  EXPECT_EQ(model->outstanding(), 0);
  EXPECT_FALSE(model->busy());
  ASSERT_TRUE(model->pending());
  EXPECT_EQ(model->pending()->title(), "Combined figure (Grid of panels)");
  EXPECT_EQ(model->status(),
            "Combined figure (Grid of panels) — Grid of panels, 2 source(s), 1040 × 420 px. Not saved yet.");
  EXPECT_EQ((*model->pending()->figure())["data"][0]["name"], "Weight");
  ASSERT_TRUE(model->preview_picture());
  EXPECT_LE(model->preview_picture()->pixels.width, PlotCombinerModel::PREVIEW_W);
  EXPECT_EQ(model->preview_picture()->pixels.width, 960);  // 1040 shrunk into the box
  EXPECT_TRUE(model->preview_picture()->png.empty());      // shown as pixels, never written

  model->save_pending("Typed <late>");
  ASSERT_EQ(plots.size(), 1u);
  EXPECT_EQ(plots[0]->title(), "Typed <late>");
  EXPECT_EQ((*plots[0]->figure())["layout"]["title"]["text"], "Typed &lt;late&gt;");
  EXPECT_FALSE(model->pending());
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(model->count_line(), "1 saved figure(s) — saved with the project");
  fake.run_all();  // the card's thumbnail
  ASSERT_TRUE(model->thumbnail(plots[0]));
  EXPECT_LE(model->thumbnail(plots[0])->width, PlotCombinerModel::THUMB_W);
  EXPECT_LE(model->thumbnail(plots[0])->height, PlotCombinerModel::THUMB_H);
  EXPECT_TRUE(plots[0]->thumbnail_png());
}

TEST_F(CombinerModel, AThumbnailForADeletedCardIsDropped) {
  auto plot =
      std::make_shared<pcomb::CombinedPlot>("grid", std::vector{pcomb::SourceFigure::from_row(model->rows()[0])});
  plots.push_back(plot);
  model->request_thumbnail(plot);
  ASSERT_EQ(fake.bodies.size(), 1u);
  model->delete_plot(plot);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(model->count_line(), "Nothing saved yet.");
  fake.run_all();
  EXPECT_FALSE(plot->thumbnail_png());
  EXPECT_FALSE(model->thumbnail(plot));
  EXPECT_EQ(model->outstanding(), 0);

  // A cached thumbnail is shown without a job.
  auto cached = std::make_shared<pcomb::CombinedPlot>(*plot);
  cached->set_thumbnail(render::render_png(nlohmann::json(*plot->figure())));
  plots.push_back(cached);
  model->request_thumbnail(cached);
  EXPECT_TRUE(fake.bodies.empty());
  ASSERT_TRUE(model->thumbnail(cached));
  EXPECT_EQ(model->thumbnail(cached)->width, 520);
}

// The screen's scale sizes the boxes of the preview and the thumbnails: a small screen's preview of a
// 1040 px wide grid is 480 px wide, a large one's stays at the picture's own size (never enlarged).
TEST_F(CombinerModel, TheScreenScaleSizesPreviewAndThumbnails) {
  for (const auto& [scale, preview_w, thumb_w] : std::vector<std::tuple<double, int, int>>{
           {0.5, 480, 150}, {1.25, 1040, 375}, {0.0, 960, 300}, {std::nan(""), 960, 300}}) {
    model = std::make_unique<PlotCombinerModel>(plots, fake.jobs(), [this] { ++changes; });
    model->set_ui_scale(1.0);
    model->set_ui_scale(scale);  // a scale that is not a positive number keeps the last one
    load_rows();
    model->click_pick(row_of("a"));
    model->click_pick(row_of("c"));
    ASSERT_TRUE(model->build_preview());
    fake.run_all();
    ASSERT_TRUE(model->preview_picture()) << scale;
    EXPECT_EQ(model->preview_picture()->pixels.width, preview_w) << scale;
    model->save_pending("");
    fake.run_all();
    ASSERT_TRUE(model->thumbnail(plots.back())) << scale;
    EXPECT_EQ(model->thumbnail(plots.back())->width, thumb_w) << scale;
  }
}

TEST_F(CombinerModel, RebuildReportsRefreshedAndMissingAndAFailureKeepsTheRecord) {
  std::vector<pcomb::SourceFigure> sources;
  for (std::size_t i : {row_of("a"), row_of("c"), row_of("d")})
    sources.push_back(pcomb::SourceFigure::from_row(model->rows()[i]));
  auto plot = std::make_shared<pcomb::CombinedPlot>("grid", sources);
  plots.push_back(plot);
  // "d" is removed from its tab; "a" changes its figure.
  holders.pop_back();
  (*holders[0].fig)["layout"]["yaxis"]["title"]["text"] = "Weight (kg)";
  load_rows();
  const std::string hint = model->status();
  ASSERT_TRUE(model->rebuild(plot));
  EXPECT_FALSE(model->rebuild(plot));  // dropped while busy
  EXPECT_EQ(model->status(), "Rebuilding “" + plot->title() + "” from its sources…");
  fake.run_all();
  // The status line says the rebuild is done, not that it still runs.
  EXPECT_EQ(model->status(), "“" + plot->title() + "” rebuilt from its sources.");
  EXPECT_NE(model->status(), hint);
  ASSERT_FALSE(notices.empty());
  EXPECT_EQ(notices.back().text,
            "Rebuilt from the current figures: 2 source(s) refreshed, 1 no longer available (kept as saved).");
  EXPECT_EQ(plot->sources()[0].profile.y_title, "Weight (kg)");
  EXPECT_EQ(changes, 1);

  // A rebuild that fails leaves sources and figure as they were.
  (*holders[0].fig) = {{"data", {{{"type", "no such trace"}, {"xaxis", "x2"}, {"yaxis", "y2"}}, {{"type", "scatter"}}}},
                       {"layout", FigureJson::object()}};
  load_rows();
  const FigureJson before = *plot->figure();
  const auto sources_before = plot->source_keys();
  ASSERT_TRUE(model->rebuild(plot));
  fake.run_all();
  // The failure is told in its message; the status line is the one from before.
  EXPECT_EQ(model->status(), "“" + plot->title() + "” rebuilt from its sources.");
  EXPECT_EQ(notices.back().kind, CombinerNotice::Kind::error);
  EXPECT_NE(notices.back().text.find("The combined figure could not be built:\n"), std::string::npos);
  EXPECT_EQ(*plot->figure(), before);
  EXPECT_EQ(plot->sources()[0].profile.y_title, "Weight (kg)");
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(model->busy());
}

// The editor's Save changes the project for a figure of the collection only: the pending figure
// joins the project at "Save to collection".
TEST_F(CombinerModel, AnEditorSaveChangesTheProjectOnlyForASavedFigure) {
  model->click_pick(row_of("a"));
  ASSERT_TRUE(model->build_preview());
  fake.run_all();
  const auto pending = model->pending();
  ASSERT_TRUE(pending);
  model->edit_saved(pending);
  EXPECT_EQ(changes, 0);
  model->save_pending("");
  ASSERT_EQ(plots.size(), 1u);
  EXPECT_EQ(changes, 1);
  model->edit_saved(plots[0]);
  EXPECT_EQ(changes, 2);
  model->edit_saved(std::make_shared<pcomb::CombinedPlot>(*plots[0]));  // not in the collection
  model->edit_saved(nullptr);
  EXPECT_EQ(changes, 2);
}

TEST_F(CombinerModel, MessagesForAGoneTabAreDropped) {
  model->click_pick(0);
  ASSERT_TRUE(model->build_preview());
  while (!fake.bodies.empty()) {
    auto b = std::move(fake.bodies.front());
    fake.bodies.pop_front();
    b();
  }
  model.reset();  // the tab is destroyed before its message is handled
  fake.run_all();
  EXPECT_TRUE(plots.empty());
}

}  // namespace
