#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "analysis/stat_analysis.h"
#include "analysis/statvar.h"
#include "figures/combined_plot.h"
#include "figures/editor_colors.h"
#include "figures/editor_markup.h"
#include "figures/editor_presets.h"
#include "figures/plot_combiner.h"
#include "render/render.h"
#include "workspace/document_patch.h"
#include "workspace/editor_core.h"
#include "workspace/grouped_desc_proxy.h"

using namespace tvx;
using tvx::ped::EditorCore;
using tvx::ped::EditorHolder;
using tvx::ped::FigureModel;

namespace {

std::shared_ptr<Statvar> continuous_var() {
  auto v = std::make_shared<Statvar>();
  v->name = "score";
  v->type = "continuous";
  std::vector<double> xs;
  for (int i = 0; i < 40; ++i) xs.push_back(10.0 + (i * 7 % 13) + i * 0.1);
  v->set_data(std::make_shared<const Column>(Column::floats(xs)));
  v->draw_desc_plot(500, 1.6);
  return v;
}

std::string title_of(const FigureJson& fig) {
  const auto& t = fig["layout"]["title"];
  return t.is_object() ? t.value("text", std::string()) : t.is_string() ? t.get<std::string>() : std::string();
}

void set_title(EditorCore& core, const std::string& text) {
  core.model().set_title(text);
  core.commit();
}

FigureJson scatter(const std::string& name) {
  return {{"data", {{{"type", "scatter"}, {"mode", "markers"}, {"name", name}, {"x", {1, 2, 3}}, {"y", {2, 4, 3}}}}},
          {"layout", {{"title", {{"text", name}}}, {"width", 500}, {"height", 400}}}};
}

pcomb::CombinedPlot grid_of_two() {
  std::vector<pcomb::SourceFigure> sources;
  for (const char* n : {"a", "b"}) {
    pcomb::SourceFigure s;
    s.key = std::string("qstat|T-Test|") + n + "#0";
    s.label = n;
    s.test = "T-Test";
    s.variables = n;
    s.plot_type = "Scatter";
    s.figure = scatter(n);
    s.profile = pcomb::profile(s.figure);
    sources.push_back(std::move(s));
  }
  return pcomb::CombinedPlot("grid", std::move(sources));
}

}  // namespace

TEST(EditorCore, RefusesHoldersItCannotEdit) {
  EXPECT_THROW(
      {
        try {
          EditorCore core{EditorHolder{}};
        } catch (const std::invalid_argument& e) {
          EXPECT_STREQ(e.what(), "Unsupported type for obj");
          throw;
        }
      },
      std::invalid_argument);
  Statvar never_drawn;
  never_drawn.name = "x";
  EXPECT_THROW(EditorCore(EditorHolder::of(never_drawn)), std::invalid_argument);
}

TEST(EditorCore, UndoHistoryHoldsFortySnapshots) {
  auto v = continuous_var();
  EditorCore core(EditorHolder::of(*v));
  const std::string opening = core.model().title_text();
  // Nothing to undo or redo yet.
  EXPECT_FALSE(core.undo());
  EXPECT_FALSE(core.redo());
  for (int i = 1; i <= 41; ++i) set_title(core, "t" + std::to_string(i));
  EXPECT_EQ(core.undo_depth(), 40u);
  // Redo right after a commit does nothing.
  EXPECT_FALSE(core.redo());
  int undone = 0;
  while (core.undo()) ++undone;
  EXPECT_EQ(undone, 40);
  EXPECT_EQ(core.model().title_text(), "t1");
  EXPECT_NE(core.model().title_text(), opening);
  // And all the way forward again.
  while (core.redo()) {
  }
  EXPECT_EQ(core.model().title_text(), "t41");
}

TEST(EditorCore, ResetIsUndoableAndEmptiesRedo) {
  auto v = continuous_var();
  EditorCore core(EditorHolder::of(*v));
  const std::string opening = core.model().title_text();
  set_title(core, "first");
  set_title(core, "second");
  ASSERT_TRUE(core.undo());
  EXPECT_EQ(core.redo_depth(), 1u);
  core.reset();
  EXPECT_EQ(core.model().title_text(), opening);
  EXPECT_EQ(core.redo_depth(), 0u);
  ASSERT_TRUE(core.undo());
  EXPECT_EQ(core.model().title_text(), "first");
}

// Each edit undone and redone gives back the same text of the document, keys in their order and
// numbers in their JSON types, with the kind Save would store.
TEST(EditorCore, UndoAndRedoGiveBackTheDocumentByteForByte) {
  struct Edit {
    const char* what;
    std::function<void(EditorCore&)> make;
  };
  const auto edit = [](std::function<void(FigureModel&)> change, bool structural = false) {
    return [change, structural](EditorCore& core) {
      change(core.model());
      core.commit(structural);
    };
  };
  const std::vector<Edit> edits = {
      {"title", edit([](FigureModel& m) { m.set_title("Scores of 2024"); })},
      {"colour", edit([](FigureModel& m) { m.set_series_color(0, "#d62728", 0.5); })},
      {"axis range", edit([](FigureModel& m) {
         m.axis("xaxis")["range"] = FigureJson::array({0.5, 25.25});
       })},
      // A whole number written as a fraction: equal as values, another text.
      {"width as a fraction", edit([](FigureModel& m) { m.layout()["width"] = 500.0; })},
      {"negative zero", edit([](FigureModel& m) { m.data()[0]["opacity"] = -0.0; })},
      // The undo puts the key back where it stood, not at the end of the layout.
      {"key removed in the middle", edit([](FigureModel& m) { m.layout().erase(m.layout().begin().key()); })},
      {"trace added", edit([](FigureModel& m) { m.data().push_back(m.data()[0]); }, true)},
      {"first trace removed", edit([](FigureModel& m) { m.data().erase(m.data().begin()); }, true)},
      {"shape added", edit([](FigureModel& m) {
         m.layout()["shapes"].push_back({{"type", "line"}, {"x0", 0}, {"x1", 1}, {"y0", 2}, {"y1", 2}});
       })},
      {"kind switch",
       [](EditorCore& core) {
         const auto kinds = variable_plot_kinds("continuous");
         core.change_plot_type(std::string(kinds[1] == *core.new_plot_type() ? kinds[2] : kinds[1]));
       }},
      {"reset", [](EditorCore& core) { core.reset(); }},
  };
  auto v = continuous_var();
  EditorCore core(EditorHolder::of(*v));
  // Every edit is made on top of the ones before, so later ones work on an edited document.
  for (const Edit& e : edits) {
    SCOPED_TRACE(e.what);
    const std::string before = core.document().dump();
    const auto kind_before = core.new_plot_type();
    e.make(core);
    const std::string after = core.document().dump();
    const auto kind_after = core.new_plot_type();
    if (std::string(e.what) != "reset") {
      ASSERT_NE(after, before);
    }
    for (int round = 0; round < 2; ++round) {
      ASSERT_TRUE(core.undo());
      EXPECT_EQ(core.document().dump(), before);
      EXPECT_EQ(core.new_plot_type(), kind_before);
      ASSERT_TRUE(core.redo());
      EXPECT_EQ(core.document().dump(), after);
      EXPECT_EQ(core.new_plot_type(), kind_after);
    }
  }
  // And the whole way back to the opening document and forward again.
  const std::string last = core.document().dump();
  while (core.undo()) {
  }
  EXPECT_EQ(core.document().dump(), v->figure()->dump());
  while (core.redo()) {
  }
  EXPECT_EQ(core.document().dump(), last);
}

// Forty edits of a figure of many points keep what they changed, not the figure: well under the
// size of the figure itself (a snapshot per edit held forty figures).
TEST(EditorCore, FortyEditsHoldLessThanTheFigure) {
  std::vector<double> xs(20000), ys(20000);
  for (std::size_t i = 0; i < xs.size(); ++i) {
    xs[i] = static_cast<double>(i) * 0.5;
    ys[i] = static_cast<double>((i * 7919) % 1000) / 7.0;
  }
  auto v = std::make_shared<Statvar>();
  v->name = "many";
  v->type = "continuous";
  FigureJson fig = scatter("many");
  fig["data"][0]["x"] = xs;
  fig["data"][0]["y"] = ys;
  v->set_figure(std::make_shared<const FigureJson>(fig), "Scatter");
  EditorCore core(EditorHolder::of(*v));
  const std::size_t document = ped::json_bytes(core.document());
  for (int i = 0; i < 40; ++i) {
    switch (i % 4) {
      case 0: core.model().set_title("Edit " + std::to_string(i)); break;
      case 1: core.model().set_series_color(0, i % 8 == 1 ? "#1f77b4" : "#ff7f0e"); break;
      case 2: core.model().axis("yaxis")["range"] = FigureJson::array({0, 100 + i}); break;
      default: core.model().layout()["shapes"].push_back({{"type", "line"}, {"y0", i}, {"y1", i}}); break;
    }
    core.commit();
  }
  ASSERT_EQ(core.undo_depth(), 40u);
  EXPECT_LT(core.history_bytes(), document / 10);
  // Undoing moves the steps to redo; what they hold does not grow.
  while (core.undo()) {
  }
  EXPECT_EQ(core.redo_depth(), 40u);
  EXPECT_LT(core.history_bytes(), document / 10);
  EXPECT_EQ(core.document().dump(), fig.dump());
}

TEST(EditorCore, ACommitRecordsEditsMadeWithoutOne) {
  // A change made without a commit becomes part of the next snapshot, so one undo removes both.
  auto v = continuous_var();
  EditorCore core(EditorHolder::of(*v));
  core.model().layout()["width"] = 900;
  set_title(core, "x");
  ASSERT_TRUE(core.undo());
  EXPECT_EQ(core.model().fig()["layout"]["width"], v->figure()->at("layout").at("width"));
}

TEST(EditorCore, FailedSwitchChangesNothing) {
  auto v = continuous_var();
  EditorCore core(EditorHolder::of(*v));
  set_title(core, "mine");
  const FigureJson before = core.model().fig();
  const auto kind = core.new_plot_type();
  EXPECT_THROW(core.change_plot_type("No Such Kind"), std::invalid_argument);
  EXPECT_EQ(core.model().fig(), before);
  EXPECT_EQ(core.new_plot_type(), kind);
  EXPECT_EQ(core.undo_depth(), 1u);
  EXPECT_EQ(core.redo_depth(), 0u);
}

TEST(EditorCore, SwitchCarriesGeneralSettingsOver) {
  auto v = continuous_var();
  const auto kinds = variable_plot_kinds("continuous");
  ASSERT_GE(kinds.size(), 2u);
  const std::string other(kinds[1]);
  const FigureJson drawn = v->generate_plot_for_type(other, 777, 444).figure;

  struct Case {
    bool keep_general;
    bool retitle;
  };
  for (const Case c : {Case{true, false}, Case{true, true}, Case{false, true}}) {
    SCOPED_TRACE(testing::Message() << "keep " << c.keep_general << " retitle " << c.retitle);
    EditorCore core(EditorHolder::of(*v));
    auto& layout = core.model().layout();
    layout["width"] = 777;
    layout["height"] = 444;
    layout["font"] = {{"family", "Georgia"}, {"size", 15}};
    layout["plot_bgcolor"] = "#eeeeee";
    layout["paper_bgcolor"] = "#dddddd";
    layout["margin"] = {{"t", 70}, {"b", 40}, {"l", 50}, {"r", 30}};
    if (c.retitle) core.model().set_title("My own title");
    core.commit();
    core.change_plot_type(other, c.keep_general);
    const FigureJson& fig = core.model().fig();
    EXPECT_EQ(core.new_plot_type(), std::optional<std::string>(other));
    // The holder was asked for the figure at the old size.
    EXPECT_EQ(fig["layout"]["width"], 777);
    EXPECT_EQ(fig["layout"]["height"], 444);
    if (c.keep_general) {
      EXPECT_EQ(fig["layout"]["font"]["family"], "Georgia");
      EXPECT_EQ(fig["layout"]["plot_bgcolor"], "#eeeeee");
      EXPECT_EQ(fig["layout"]["paper_bgcolor"], "#dddddd");
      EXPECT_EQ(fig["layout"]["margin"]["t"], 70);
      EXPECT_EQ(title_of(fig), c.retitle ? "My own title" : title_of(drawn));
    } else {
      EXPECT_EQ(fig, drawn);
    }
  }
}

TEST(EditorCore, ASavedTitleSurvivesASwitchAndADrawnOneFollowsTheKind) {
  auto v = continuous_var();
  const auto kinds = variable_plot_kinds("continuous");
  ASSERT_GE(kinds.size(), 3u);
  const std::string opening_kind = *v->fig_type();
  std::vector<std::string> others;
  for (const auto& k : kinds)
    if (k != opening_kind) others.emplace_back(k);
  const auto own_title = [&](const std::string& kind) {
    const tvx::ped::FigureSize size = tvx::ped::layout_size(*v->figure());
    return title_of(v->generate_plot_for_type(kind, size.width, size.height).figure);
  };
  // Each kind draws a title of its own, or the test would show nothing.
  ASSERT_NE(own_title(others[0]), own_title(others[1]));
  ASSERT_NE(own_title(others[1]), v->figure()->at("layout").at("title").value("text", std::string()));
  {
    // Never retitled: each switch shows the new kind's own title, the second one too.
    EditorCore core(EditorHolder::of(*v));
    core.change_plot_type(others[0]);
    EXPECT_EQ(core.model().title_text(), own_title(others[0]));
    core.change_plot_type(others[1]);
    EXPECT_EQ(core.model().title_text(), own_title(others[1]));
  }
  {
    // Retitled in an earlier window and saved.
    EditorCore first(EditorHolder::of(*v));
    set_title(first, "Birth weight by smoking");
    first.save();
  }
  EditorCore core(EditorHolder::of(*v));
  ASSERT_EQ(core.opening_title(), "Birth weight by smoking");
  core.change_plot_type(others[0]);
  EXPECT_EQ(core.model().title_text(), "Birth weight by smoking");
  core.change_plot_type(others[1]);
  EXPECT_EQ(core.model().title_text(), "Birth weight by smoking");
  // Unticked, the new figure is taken as drawn.
  core.change_plot_type(others[0], false);
  EXPECT_EQ(core.model().title_text(), own_title(others[0]));
}

TEST(EditorCore, UndoOfASwitchRestoresTheKindThatSaveStores) {
  auto v = continuous_var();
  const std::string opening_kind = *v->fig_type();
  const auto kinds = variable_plot_kinds("continuous");
  const std::string other(kinds[1] == opening_kind ? kinds[2] : kinds[1]);
  EditorCore core(EditorHolder::of(*v));
  const FigureJson opening = core.model().fig();
  core.change_plot_type(other);
  ASSERT_EQ(core.new_plot_type(), std::optional<std::string>(other));
  ASSERT_TRUE(core.undo());
  EXPECT_EQ(core.new_plot_type(), std::optional<std::string>(opening_kind));
  core.save();
  EXPECT_EQ(*v->fig_type(), opening_kind);
  EXPECT_EQ(*v->figure(), opening);
  // Redo brings the switched kind back with its figure; reset goes back to the opening kind.
  ASSERT_TRUE(core.redo());
  EXPECT_EQ(core.new_plot_type(), std::optional<std::string>(other));
  core.reset();
  EXPECT_EQ(core.new_plot_type(), std::optional<std::string>(opening_kind));
}

TEST(EditorCore, EditsReachNoHolderBeforeSave) {
  auto v = continuous_var();
  auto group = std::make_shared<Statvar>();
  group->name = "arm";
  group->type = "binary";
  std::vector<std::string> arms;
  for (int i = 0; i < 40; ++i) arms.push_back(i % 2 ? "a" : "b");
  group->set_data(std::make_shared<const Column>(Column::texts(arms)));
  gui::GroupedDescProxy proxy(v, group, scatter("grouped"), "Multi-Boxplot");
  auto combined = grid_of_two();
  StatAnalysis result(v, group);
  result.figure = scatter("result");
  result.fig_type = "Scatter";

  const FigureJson var_fig = *v->figure(), proxy_fig = *proxy.figure(), comb_fig = *combined.figure(),
                   res_fig = *result.figure_document();
  for (EditorHolder h :
       {EditorHolder::of(*v), EditorHolder::of(proxy), EditorHolder::of(combined), EditorHolder::of(result)}) {
    EditorCore core(h);
    core.model().set_title("changed");
    core.model().layout()["width"] = 1234;
    core.commit();
    // The editor is dropped without Save, as Cancel and the close box do.
  }
  EXPECT_EQ(*v->figure(), var_fig);
  EXPECT_EQ(*proxy.figure(), proxy_fig);
  EXPECT_EQ(*combined.figure(), comb_fig);
  EXPECT_EQ(*result.figure_document(), res_fig);

  // Save writes the edited document and the kind into each.
  for (EditorHolder h : {EditorHolder::of(proxy), EditorHolder::of(result)}) {
    EditorCore core(h);
    core.model().set_title("saved");
    core.commit();
    core.save();
  }
  EXPECT_EQ(title_of(*proxy.figure()), "saved");
  EXPECT_EQ(*proxy.fig_type(), "Multi-Boxplot");
  EXPECT_EQ(title_of(*result.figure_document()), "saved");
  EXPECT_EQ(*result.fig_type, "Scatter");
}

TEST(EditorCore, SaveOfACombinedFigure) {
  struct Case {
    std::string typed;  // the title text in the editor
    bool bold;
    std::string want_title;  // the record's title afterwards
  };
  const std::vector<Case> cases{
      {"", false, "kept"}, {"Two panels", false, "Two panels"}, {"Two panels", true, "<b>Two panels</b>"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    auto plot = grid_of_two();
    plot.retitle("kept");
    plot.set_thumbnail("png bytes");
    EditorCore core(EditorHolder::of(plot));
    core.model().set_title(c.typed);
    if (c.bold) core.model().set_title(std::nullopt, std::nullopt, true);
    core.commit();
    core.save();
    EXPECT_EQ(plot.title(), c.want_title);
    EXPECT_FALSE(plot.thumbnail_png().has_value());
    EXPECT_EQ(plot.fig_type(), pcomb::FIG_TYPE_GRID);
    EXPECT_EQ(*plot.figure(), core.model().fig());
  }
}

// The record keeps its title as typed and each build escapes it once: saving copied the layout's
// escaped title into the record, so every save unchanged added a layer ("A &amp;amp; B").
TEST(EditorCore, ACombinedTitleSurvivesSavesAndARebuildAsTyped) {
  const std::string typed = "A & B <c> > d";
  const std::string drawn = "A &amp; B &lt;c&gt; &gt; d";
  auto plot = grid_of_two();
  plot.retitle(typed);
  plot.regenerate();
  ASSERT_EQ(title_of(*plot.figure()), drawn);
  for (int i = 0; i < 5; ++i) {
    EditorCore core(EditorHolder::of(plot));
    core.save();
    EXPECT_EQ(plot.title(), typed) << "save " << i + 1;
    EXPECT_EQ(title_of(*plot.figure()), drawn) << "save " << i + 1;
  }
  pcomb::RebuildLookup lookup;
  for (const auto& src : plot.sources()) lookup[src.key] = {src.figure, src.plot_type};
  EXPECT_EQ(plot.rebuild(lookup).first, 2);
  EXPECT_EQ(plot.title(), typed);
  EXPECT_EQ(title_of(*plot.figure()), drawn);
  // A title retyped in the editor is kept as typed too, and drawn escaped once after a rebuild.
  {
    EditorCore core(EditorHolder::of(plot));
    core.model().set_title(ped::committed_text("x < y & z"));
    core.commit();
    core.save();
  }
  EXPECT_EQ(plot.title(), "x < y & z");
  plot.rebuild(lookup);
  EXPECT_EQ(title_of(*plot.figure()), "x &lt; y &amp; z");
}

TEST(EditorCore, SaveRefusesAnInvalidDocumentAndKeepsTheHolder) {
  auto v = continuous_var();
  const FigureJson before = *v->figure();
  const auto kind = v->fig_type();
  EditorCore core(EditorHolder::of(*v));
  core.model().data().push_back({{"type", "no such trace"}});
  core.commit();
  EXPECT_ANY_THROW(core.save());
  EXPECT_EQ(*v->figure(), before);
  EXPECT_EQ(v->fig_type(), kind);
}

// Save checks the document once, where it lies, and the holder takes it as it is.
TEST(EditorCore, SaveReadsTheDocumentOnce) {
  auto v = continuous_var();
  EditorCore core(EditorHolder::of(*v));
  set_title(core, "Saved");
  const auto before = render::resolve_counts().resolves;
  core.save();
  EXPECT_EQ(render::resolve_counts().resolves - before, 1u);
  EXPECT_EQ(v->figure()->dump(), core.document().dump());
}

// The preview shares one copy of the document while the document cannot have changed and a
// preview holds the copy; each change makes the next copy anew, and the history, which patches
// its own committed document, never changes a copy given out.
TEST(EditorCore, PreviewsShareOneCopyOfTheDocumentPerChange) {
  auto v = continuous_var();
  const auto kinds = variable_plot_kinds("continuous");
  ASSERT_GE(kinds.size(), 2u);
  EditorCore core(EditorHolder::of(*v));
  std::shared_ptr<const FigureJson> held = core.preview_document();
  EXPECT_EQ(core.preview_copies(), 1u);
  // Requests with no change between them (a resized window, the fit and 1:1 switch).
  for (int i = 0; i < 5; ++i) EXPECT_EQ(core.preview_document(), held);
  EXPECT_EQ(core.preview_copies(), 1u);
  struct Change {
    const char* what;
    std::function<void(EditorCore&)> make;
  };
  const Change changes[] = {
      {"an edit", [](EditorCore& c) { set_title(c, "first"); }},
      {"a structural edit",
       [](EditorCore& c) {
         c.model().scale_fonts(1.5);
         c.commit(true);
       }},
      {"undo", [](EditorCore& c) { ASSERT_TRUE(c.undo()); }},
      {"redo", [](EditorCore& c) { ASSERT_TRUE(c.redo()); }},
      {"reset", [](EditorCore& c) { c.reset(); }},
      {"a switch", [&](EditorCore& c) { c.change_plot_type(std::string(kinds[1])); }},
      {"an edit not committed yet", [](EditorCore& c) { c.model().set_title("typed"); }},
  };
  std::size_t copies = 1;
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    const FigureJson shown = *held;
    c.make(core);
    const std::shared_ptr<const FigureJson> next = core.preview_document();
    EXPECT_EQ(core.preview_copies(), ++copies);
    EXPECT_NE(next, held);
    EXPECT_TRUE(ped::same_document(*next, core.document()));
    EXPECT_EQ(core.preview_document(), next);
    EXPECT_EQ(core.preview_copies(), copies);
    EXPECT_TRUE(ped::same_document(*held, shown));  // what a worker may still be drawing
    held = next;
  }
  // Once no preview holds the copy, the editor holds none either: the next request copies.
  held.reset();
  core.preview_document();
  EXPECT_EQ(core.preview_copies(), copies + 1);
}

namespace {

// Six line series in the colour sequence, with no colour of their own.
FigureJson six_default_lines() {
  FigureJson fig = {{"data", FigureJson::array()},
                    {"layout", {{"title", {{"text", "lines"}}}, {"width", 480}, {"height", 320}}}};
  for (int k = 0; k < 6; ++k)
    fig["data"].push_back({{"type", "scatter"},
                           {"mode", "lines+markers"},
                           {"name", "series " + std::to_string(k)},
                           {"x", {1, 2, 3, 4}},
                           {"y", {k, k + 2, k + 1, k + 3}}});
  return fig;
}

// The pixels that differ between two pictures of one size.
std::size_t differing_pixels(const render::Pixels& a, const render::Pixels& b) {
  std::size_t n = 0;
  for (std::size_t i = 0; i + 3 < a.rgba.size(); i += 4)
    if (!std::equal(a.rgba.begin() + static_cast<long>(i), a.rgba.begin() + static_cast<long>(i) + 4,
                    b.rgba.begin() + static_cast<long>(i)))
      ++n;
  return n;
}

}  // namespace

TEST(EditorCore, AChosenStyleShowsTheFigureThatApplyAndExportGive) {
  auto v = continuous_var();
  StatAnalysis result(v);
  result.figure = six_default_lines();
  result.fig_type = "Scatter";
  for (const std::string& key : ped::preset_keys()) {
    SCOPED_TRACE(key);
    EditorCore core(EditorHolder::of(result));
    const FigureJson opening = core.document();
    core.choose_style(key);
    ASSERT_EQ(core.chosen_style(), key);
    const std::shared_ptr<const FigureJson> preview = core.preview_document();
    EXPECT_EQ(core.export_document(), preview);
    EXPECT_EQ(core.document(), opening);  // chosen, not applied: nothing committed
    EXPECT_EQ(core.undo_depth(), 0u);
    const render::Pixels shown = render::render_pixels(*preview);

    ASSERT_TRUE(core.apply_style());
    EXPECT_FALSE(core.chosen_style());
    EXPECT_EQ(core.undo_depth(), 1u);
    EXPECT_EQ(core.document(), *preview);
    const render::Pixels applied = render::render_pixels(core.document());
    const render::Pixels exported = render::render_pixels(*core.export_document());
    ASSERT_EQ(applied.width, shown.width);
    ASSERT_EQ(applied.height, shown.height);
    EXPECT_EQ(differing_pixels(shown, applied), 0u);
    EXPECT_EQ(differing_pixels(exported, applied), 0u);
    EXPECT_GT(differing_pixels(render::render_pixels(opening), applied), 0u);  // the style changed the picture

    if (key == "publication_bw") {
      // No series left in colour: every drawn series colour and every pixel is a grey.
      for (const FigureJson& t : core.document()["data"])
        for (const char* part : {"line", "marker"}) {
          ASSERT_TRUE(t[part]["color"].is_string()) << t["name"] << " " << part;
          const auto c = ped::parse_color(t[part]["color"]);
          ASSERT_TRUE(c.hex) << t[part]["color"];
          EXPECT_TRUE(c.hex->substr(1, 2) == c.hex->substr(3, 2) && c.hex->substr(3, 2) == c.hex->substr(5, 2))
              << t["name"] << " " << part << " " << *c.hex;
        }
      std::size_t coloured = 0;
      for (std::size_t i = 0; i + 3 < applied.rgba.size(); i += 4)
        if (applied.rgba[i] != applied.rgba[i + 1] || applied.rgba[i + 1] != applied.rgba[i + 2]) ++coloured;
      EXPECT_EQ(coloured, 0u);
    }
  }
}

TEST(EditorCore, AChangeOfTheDocumentDropsTheChosenStyle) {
  auto v = continuous_var();
  StatAnalysis result(v);
  result.figure = six_default_lines();
  result.fig_type = "Scatter";
  EditorCore core(EditorHolder::of(result));
  EXPECT_FALSE(core.apply_style());  // nothing chosen: nothing done
  EXPECT_EQ(core.undo_depth(), 0u);
  EXPECT_THROW(core.choose_style("poster"), std::invalid_argument);
  EXPECT_FALSE(core.chosen_style());
  set_title(core, "one");
  struct Change {
    const char* what;
    bool drops;
    std::function<void(EditorCore&)> make;
  };
  const Change changes[] = {
      {"a commit that changes nothing", false, [](EditorCore& c) { c.commit(); }},
      {"an edit", true, [](EditorCore& c) { set_title(c, "two"); }},
      {"undo", true, [](EditorCore& c) { ASSERT_TRUE(c.undo()); }},
      {"redo", true, [](EditorCore& c) { ASSERT_TRUE(c.redo()); }},
      {"reset", true, [](EditorCore& c) { c.reset(); }},
      {"another style", false, [](EditorCore& c) { c.choose_style("presentation"); }},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    core.choose_style("publication_bw");
    const std::shared_ptr<const FigureJson> styled = core.preview_document();
    EXPECT_FALSE(ped::same_document(*styled, core.document()));
    c.make(core);
    EXPECT_EQ(!core.chosen_style(), c.drops);
    if (c.drops) {
      EXPECT_TRUE(ped::same_document(*core.preview_document(), core.document()));
      EXPECT_TRUE(ped::same_document(*core.export_document(), core.document()));
    } else {
      EXPECT_FALSE(ped::same_document(*core.preview_document(), core.document()));
    }
    core.drop_style();
    EXPECT_TRUE(ped::same_document(*core.preview_document(), core.document()));
  }
}

TEST(EditorCore, CombinedRegenerationKeepsTheUsersAppearance) {
  auto plot = grid_of_two();
  EditorCore core(EditorHolder::of(plot));
  const int old_width = core.model().fig()["layout"]["width"].get<int>();
  core.model().set_title("Typed by the user");
  auto& layout = core.model().layout();
  layout["font"] = {{"family", "Georgia"}, {"size", 13}};
  layout["paper_bgcolor"] = "#fafafa";
  layout["margin"] = {{"t", 90}};
  core.commit();
  plot.set_thumbnail("old");
  core.regenerate_combined({{"cell_width", 800}});
  const FigureJson& fig = core.model().fig();
  EXPECT_GT(fig["layout"]["width"].get<int>(), old_width);
  EXPECT_EQ(title_of(fig), "Typed by the user");
  EXPECT_EQ(fig["layout"]["font"]["family"], "Georgia");
  EXPECT_EQ(fig["layout"]["paper_bgcolor"], "#fafafa");
  EXPECT_EQ(fig["layout"]["margin"]["t"], 90);
  // The regenerated figure reaches the holder at once, before Save.
  EXPECT_EQ(plot.options()["cell_width"], 800);
  EXPECT_GT((*plot.figure())["layout"]["width"].get<int>(), old_width);
  EXPECT_FALSE(plot.thumbnail_png().has_value());
  // Undo goes back to the document before the regeneration.
  ASSERT_TRUE(core.undo());
  EXPECT_EQ(core.model().fig()["layout"]["width"].get<int>(), old_width);
}

// A combined figure's editor shares the record's figure as its opening one, as for every other
// holder; Save gives the record the one copy it keeps and copies none of the record's own.
TEST(EditorCore, ACombinedFigureIsSharedWithTheEditorAndSaved) {
  auto plot = grid_of_two();
  const pcomb::SharedFigure opening = plot.figure();
  const pcomb::SharedSources sources = plot.shared_sources();
  EditorCore core(EditorHolder::of(plot));
  EXPECT_EQ(core.document_copies(), 2u);
  core.model().set_title("Saved");
  core.commit();
  const std::size_t copies = pcomb::figure_copies();
  core.save();
  EXPECT_EQ(pcomb::figure_copies(), copies);
  EXPECT_NE(plot.figure(), opening);
  EXPECT_EQ(*plot.figure(), core.model().fig());
  EXPECT_EQ(plot.shared_sources(), sources);
  // The opening figure, which reset goes back to, is as it was.
  EXPECT_EQ(title_of(*opening), "");
  core.reset();
  EXPECT_EQ(core.model().fig(), *opening);
}

TEST(EditorCore, FailedRegenerationRestoresTheOptions) {
  const auto built = grid_of_two();
  // Nothing to build from.
  auto plot = pcomb::CombinedPlot::restored({.mode = built.mode(),
                                             .options = built.options(),
                                             .title = built.title(),
                                             .fig_type = built.fig_type(),
                                             .figure = built.figure()});
  EditorCore core(EditorHolder::of(plot));
  const FigureJson options = plot.options(), figure = *plot.figure(), doc = core.model().fig();
  EXPECT_ANY_THROW(core.regenerate_combined({{"columns", 1}}));
  EXPECT_EQ(plot.options(), options);
  EXPECT_EQ(*plot.figure(), figure);
  EXPECT_EQ(core.model().fig(), doc);
  EXPECT_EQ(core.undo_depth(), 0u);
  // A plot-type switch is not offered for a combined figure.
  EXPECT_THROW(core.change_plot_type("Scatter"), std::invalid_argument);
}

TEST(EditorPreview, SizeForTheCanvas) {
  const FigureJson fig = {{"layout", {{"width", 800}, {"height", 500}}}};
  const FigureJson no_size = {{"layout", {{"width", 0}}}};
  struct Case {
    const FigureJson* fig;
    int cw, ch;
    std::string mode;
    int w, h;
    std::string want_mode;
  };
  const std::vector<Case> cases{
      {&fig, 1004, 504, "fit", 800, 500, "fit"},       {&fig, 40, 40, "fit", 800, 500, "actual"},
      {&fig, 60, 400, "fit", 200, 150, "fit"},         {&fig, 404, 1000, "fit", 400, 250, "fit"},
      {&fig, 1004, 504, "actual", 800, 500, "actual"}, {&no_size, 1604, 1004, "fit", 1600, 1000, "fit"},
  };
  for (const auto& c : cases) {
    const auto p = ped::preview_size(*c.fig, c.cw, c.ch, c.mode);
    EXPECT_EQ(p.width, c.w) << c.cw << "x" << c.ch;
    EXPECT_EQ(p.height, c.h) << c.cw << "x" << c.ch;
    EXPECT_EQ(p.mode, c.want_mode) << c.cw << "x" << c.ch;
  }
  const auto centred = ped::place_preview(1000, 600, 800, 500);
  EXPECT_EQ(centred.x, 100);
  EXPECT_EQ(centred.y, 50);
  const auto big = ped::place_preview(300, 200, 801, 500);
  EXPECT_EQ(big.x, 0);
  EXPECT_EQ(big.region_width, 801);
  EXPECT_EQ(big.region_height, 500);
}

TEST(EditorTabs, ATabThatFirstAppliesLaterIsAppendedAndTheSelectionStays) {
  ped::TabBook book(4);
  auto step = book.sync({true, true, false, false}, true);
  EXPECT_EQ(step.added, (std::vector<std::size_t>{0, 1}));
  ASSERT_EQ(book.selected(), std::optional<std::size_t>(0));
  EXPECT_FALSE(book.select(1));  // fresh from the build
  // A switch: tab 3 applies for the first time, tab 1 no longer, then again.
  step = book.sync({true, false, false, true}, false);
  EXPECT_EQ(step.added, (std::vector<std::size_t>{3}));
  EXPECT_EQ(step.hidden, (std::vector<std::size_t>{1}));
  EXPECT_EQ(book.visible(), (std::vector<std::size_t>{0, 3}));
  EXPECT_EQ(book.selected(), std::optional<std::size_t>(0));  // the selected tab was hidden
  EXPECT_TRUE(book.is_stale(0));
  EXPECT_TRUE(book.select(0));  // stale: rebuilt now
  EXPECT_FALSE(book.is_stale(0));
  step = book.sync({true, true, true, true}, false);
  EXPECT_EQ(step.shown, (std::vector<std::size_t>{1}));
  EXPECT_EQ(step.added, (std::vector<std::size_t>{2}));
  // The hidden tab came back at its old place; the new one after all present.
  EXPECT_EQ(book.visible(), (std::vector<std::size_t>{0, 1, 3, 2}));
  EXPECT_EQ(book.selected(), std::optional<std::size_t>(0));
}

TEST(EditorWindow, SizeFollowsTheMainWindowWithinAFloorAndTheScreen) {
  struct Case {
    int mw, mh, sw, sh;
    ped::EditorWindowSize want;
  };
  const std::vector<Case> cases{
      {1536, 864, 1920, 1080, {1413, 760, 900, 560}},  // 92 % by 88 %
      {200, 100, 1920, 1080, {900, 560, 900, 560}},    // a small main window: the floor
      {1, 1, 1920, 1080, {1300, 800, 900, 560}},       // not yet drawn
      {3000, 2000, 1024, 600, {1024, 600, 900, 560}},  // never beyond the screen
      {200, 100, 800, 480, {800, 480, 800, 480}},      // a screen below the floor
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.mw) + "x" + std::to_string(c.mh) + " on " + std::to_string(c.sw));
    const auto s = ped::editor_window_size(c.mw, c.mh, c.sw, c.sh);
    EXPECT_EQ(s.width, c.want.width);
    EXPECT_EQ(s.height, c.want.height);
    EXPECT_EQ(s.min_width, c.want.min_width);
    EXPECT_EQ(s.min_height, c.want.min_height);
  }
}

TEST(EditorTabs, CompactFollowsTheWidth) {
  EXPECT_TRUE(ped::compact_for_width(639, false));
  EXPECT_FALSE(ped::compact_for_width(640, true));
  EXPECT_TRUE(ped::compact_for_width(1, true));
  EXPECT_FALSE(ped::compact_for_width(0, false));
}

// A row of tab titles too wide for the notebook takes a smaller font, in proportion to the room
// its texts have, never below 8 points; a row that fits, or a notebook not laid out, keeps it.
TEST(EditorTabs, TabTitlesShrinkOnlyWhenTheirRowDoesNotFit) {
  EXPECT_EQ(ped::fitted_tab_font_size(24, 900, 176, 1100), 24);   // 1076 fits
  EXPECT_EQ(ped::fitted_tab_font_size(24, 1200, 176, 1), 24);     // not laid out yet
  EXPECT_EQ(ped::fitted_tab_font_size(24, 1200, 176, 1100), 17);  // 924 / 1200 of 24 is 18.48, less one
  EXPECT_EQ(ped::fitted_tab_font_size(24, 3000, 176, 500), 8);    // never below 8
  EXPECT_EQ(ped::fitted_tab_font_size(24, 1200, 600, 500), 8);    // no room at all
  EXPECT_EQ(ped::fitted_tab_font_size(6, 1200, 176, 500), 6);     // never above the base size
}

// The wide layout's measured need moves the threshold up, never below 640.
TEST(EditorTabs, CompactFollowsWhatTheWideLayoutNeeds) {
  EXPECT_TRUE(ped::compact_for_width(1000, false, 1100));
  EXPECT_FALSE(ped::compact_for_width(1100, true, 1100));
  EXPECT_TRUE(ped::compact_for_width(639, false, 300));
  EXPECT_FALSE(ped::compact_for_width(700, true, 300));
  EXPECT_TRUE(ped::compact_for_width(1, true, 1100));
}

TEST(EditorClamps, TypedNumbersStayInRange) {
  EXPECT_EQ(ped::clamp_figure_extent(0), 100);
  EXPECT_EQ(ped::clamp_figure_extent(1e9), 6000);
  EXPECT_EQ(ped::clamp_export_scale(-3), 1);
  EXPECT_EQ(ped::clamp_export_scale(50), 8);
  EXPECT_EQ(ped::clamp_export_scale(3), 3);
  EXPECT_EQ(ped::clamp_cell_size(0), 200);
  EXPECT_EQ(ped::clamp_cell_size(5000), 2000);
}
