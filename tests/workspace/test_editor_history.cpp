#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analysis/statvar.h"
#include "figures/editor_presets.h"
#include "workspace/document_patch.h"
#include "workspace/editor_core.h"

using namespace tvx;
using tvx::ped::EditorCore;
using tvx::ped::EditorHolder;

namespace {

// Four series of 3,000 points each (about 0.4 MB): large enough that twice the document, not the
// history's floor, is the bound.
constexpr std::size_t kSeries = 4, kPoints = 3000;

FigureJson many_points() {
  FigureJson data = FigureJson::array();
  for (std::size_t s = 0; s < kSeries; ++s) {
    std::vector<double> xs(kPoints), ys(kPoints);
    for (std::size_t i = 0; i < kPoints; ++i) {
      xs[i] = static_cast<double>(i) * 0.5;
      ys[i] = static_cast<double>((i * 7919 + s * 131) % 1000) / 7.0;
    }
    std::vector<std::string> texts(s == 0 ? kPoints : 0, "label");
    data.push_back({{"type", "scatter"},
                    {"mode", s == 0 ? "markers+text" : "markers"},
                    {"text", texts},
                    {"name", "series " + std::to_string(s)},
                    {"marker", {{"color", "#1f77b4"}}},
                    {"x", xs},
                    {"y", ys}});
  }
  return {
      {"data", data},
      {"layout", {{"title", {{"text", "Many points"}}}, {"font", {{"size", 12}}}, {"width", 800}, {"height", 500}}}};
}

std::shared_ptr<Statvar> holder_of(FigureJson fig) {
  auto v = std::make_shared<Statvar>();
  v->name = "many";
  v->type = "continuous";
  v->set_figure(std::make_shared<const FigureJson>(std::move(fig)), "Scatter");
  return v;
}

std::shared_ptr<Statvar> variable_of(std::size_t n) {
  auto v = std::make_shared<Statvar>();
  v->name = "value";
  v->type = "continuous";
  std::vector<double> xs(n);
  for (std::size_t i = 0; i < n; ++i) xs[i] = static_cast<double>((i * 7919) % 1000) / 10.0;
  v->set_data(std::make_shared<const Column>(Column::floats(xs)));
  v->draw_desc_plot(500, 1.6);
  return v;
}

struct EditKind {
  const char* name;
  std::function<void(EditorCore&, int)> edit;  // one edit, the i-th; the case commits it
  bool structural = false;
};

const std::vector<EditKind>& edit_kinds() {
  static const std::vector<EditKind> kinds = {
      {"title", [](EditorCore& c, int i) { c.model().set_title("Edit " + std::to_string(i)); }},
      {"series colour",
       [](EditorCore& c, int i) { c.model().set_series_color(i % kSeries, i % 2 ? "#ff7f0e" : "#2ca02c"); }},
      {"series name", [](EditorCore& c, int i) { c.model().set_series_name(0, "name " + std::to_string(i)); }},
      {"series shown", [](EditorCore& c, int i) { c.model().set_series_visible(1, i % 2 == 0); }},
      {"series moved", [](EditorCore& c, int i) { c.model().move_series(i % 2 ? 0 : 1, i % 2 ? 1 : -1); }, true},
      {"series moved far", [](EditorCore& c, int) { c.model().move_series(0, kSeries - 1); }, true},
      {"palette",
       [](EditorCore& c, int i) {
         c.model().apply_palette(i % 2 ? std::vector<std::string>{"#000000", "#444444"}
                                       : std::vector<std::string>{"#d62728", "#9467bd"});
       }},
      {"data labels", [](EditorCore& c, int i) { c.model().set_data_labels_visible(i % 2 == 0); }, true},
      {"fonts scaled", [](EditorCore& c, int i) { c.model().scale_fonts(i % 2 ? 1.5 : 1.0 / 1.5); }, true},
      {"preset",
       [](EditorCore& c, int i) {
         const auto& keys = ped::preset_keys();
         ped::apply_preset(c.model(), keys[static_cast<std::size_t>(i) % keys.size()]);
       },
       true},
      {"axis range",
       [](EditorCore& c, int i) {
         c.model().axis("yaxis")["range"] = FigureJson::array({0, 100 + i});
       }},
      {"shape added",
       [](EditorCore& c, int i) {
         c.model().layout()["shapes"].push_back({{"type", "line"}, {"y0", i}, {"y1", i}});
       },
       true},
      {"reset", [](EditorCore& c, int i) {
         if (i % 2) c.reset();
         else c.model().set_title("Edit " + std::to_string(i));
       }}};
  return kinds;
}

void edit_and_commit(EditorCore& core, const EditKind& kind, int i) {
  kind.edit(core, i);
  core.commit(kind.structural);
}

}  // namespace

// Every kind of edit, forty times, keeps the history within twice the document; undoing all of
// it gives back the oldest state kept, byte for byte, and redoing all of it the last.
TEST(EditorHistory, EveryEditKindStaysWithinTwiceTheDocument) {
  const FigureJson fig = many_points();
  for (const EditKind& kind : edit_kinds()) {
    SCOPED_TRACE(kind.name);
    auto v = holder_of(fig);
    EditorCore core(EditorHolder::of(*v));
    ASSERT_GT(2 * ped::json_bytes(core.document()), EditorCore::HISTORY_FLOOR_BYTES);
    // The states the history leads through: one per commit that changed the document.
    std::vector<std::string> states{core.document().dump()};
    for (int i = 0; i < 40; ++i) {
      const std::size_t depth = core.undo_depth();
      edit_and_commit(core, kind, i);
      std::string now = core.document().dump();
      if (now != states.back()) states.push_back(std::move(now));
      else EXPECT_EQ(core.undo_depth(), depth) << "an edit that changed nothing was recorded";
      ASSERT_LE(core.history_bytes(), 2 * ped::json_bytes(core.document())) << "after edit " << i;
    }
    ASSERT_GE(states.size(), 3u) << "the edit changes nothing";
    const std::string last = states.back();
    std::size_t undone = 0;
    while (core.undo()) {
      ++undone;
      EXPECT_LE(core.history_bytes(), 2 * ped::json_bytes(core.document()));
    }
    ASSERT_GE(undone, 1u);
    ASSERT_LT(undone, states.size());
    // The document is the state `undone` steps before the last, the oldest the history kept.
    EXPECT_TRUE(core.document().dump() == states[states.size() - 1 - undone]) << undone << " undone";
    while (core.redo()) {
    }
    EXPECT_TRUE(core.document().dump() == last);
  }
}

// Moving a trace holds its position, not its data: a tenth of a kilobyte per series, where the
// patch of its points alone is some hundred kilobytes.
TEST(EditorHistory, AMovedSeriesIsHeldAsAMove) {
  auto v = holder_of(many_points());
  EditorCore core(EditorHolder::of(*v));
  const std::string opening = core.document().dump();
  core.model().move_series(0, 1);
  core.commit(true);
  ASSERT_EQ(core.undo_depth(), 1u);
  EXPECT_LT(core.history_bytes(), std::size_t{4096});
  core.model().move_series(0, kSeries - 1);
  core.commit(true);
  EXPECT_LT(core.history_bytes(), std::size_t{8192});
  ASSERT_TRUE(core.undo());
  ASSERT_TRUE(core.undo());
  EXPECT_TRUE(core.document().dump() == opening);
}

TEST(DocumentPatch, MovesAmongChangedElementsTable) {
  const std::vector<double> big(4000, 1.5);
  const auto trace = [&](const std::string& name, double first) {
    std::vector<double> ys = big;
    ys[0] = first;
    return FigureJson{{"name", name}, {"y", ys}};
  };
  const FigureJson a = FigureJson::array({trace("a", 1), trace("b", 2), trace("c", 3)});
  struct Case {
    const char* name;
    FigureJson to;
    std::size_t at_most;  // bytes the patch may hold
  };
  const std::vector<Case> cases = {
      {"swap", FigureJson::array({trace("b", 2), trace("a", 1), trace("c", 3)}), 1024},
      {"rotate", FigureJson::array({trace("c", 3), trace("a", 1), trace("b", 2)}), 1024},
      {"moved and removed", FigureJson::array({trace("c", 3), trace("a", 1)}), 1024},
      // A new trace is held whole; the moved ones are not.
      {"moved and added", FigureJson::array({trace("b", 2), trace("d", 4), trace("a", 1), trace("c", 3)}),
       ped::json_bytes(trace("d", 4)) + 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FigureJson doc = a;
    ped::DocumentPatch p = ped::DocumentPatch::between(doc, c.to);
    EXPECT_LE(p.held_bytes(), c.at_most);
    ped::DocumentPatch again = p.copy();
    p.apply(doc);
    EXPECT_TRUE(ped::same_document(doc, c.to));
    p.apply(doc);
    EXPECT_TRUE(ped::same_document(doc, a));
    // The copy does the same on a document of its own, and is then the patch back.
    FigureJson other = a;
    again.apply(other);
    EXPECT_TRUE(ped::same_document(other, c.to));
    again.apply(other);
    EXPECT_TRUE(ped::same_document(other, a));
  }
}

// Switching between two plot types of a variable (a box plot of every value, an area plot of a
// few hundred bytes): each switch replaces the document; the history holds at most its budget,
// or the one step back to the larger figure.
TEST(EditorHistory, PlotTypeSwitchesStayWithinTwiceTheDocument) {
  auto v = variable_of(20000);
  EditorCore core(EditorHolder::of(*v));
  const auto kinds = variable_plot_kinds("continuous");
  std::vector<std::string> states{core.document().dump()};
  for (int i = 0; i < 40; ++i) {
    core.change_plot_type(std::string(kinds[i % 2 ? 1 : 2]));
    states.push_back(core.document().dump());
    // Within the budget, or the one step kept: the switch from the larger figure.
    ASSERT_GE(core.undo_depth(), 1u);
    if (core.undo_depth() > 1) ASSERT_LE(core.history_bytes(), core.history_budget());
  }
  EXPECT_LT(core.undo_depth(), 40u);  // the bound, not the count, dropped the oldest
  std::size_t undone = 0;
  while (core.undo()) ++undone;
  EXPECT_TRUE(core.document().dump() == states[states.size() - 1 - undone]);
}

TEST(EditorHistory, ACommitThatChangesNothingRecordsNothing) {
  auto v = variable_of(200);
  EditorCore core(EditorHolder::of(*v));
  core.commit();
  core.commit(true);
  EXPECT_EQ(core.undo_depth(), 0u);
  core.model().set_title("changed");
  core.commit();
  ASSERT_EQ(core.undo_depth(), 1u);
  ASSERT_TRUE(core.undo());
  // An empty commit after an undo keeps redo.
  core.commit();
  EXPECT_EQ(core.undo_depth(), 0u);
  EXPECT_EQ(core.redo_depth(), 1u);
  // A title set to what it is changes nothing either.
  ASSERT_TRUE(core.redo());
  core.model().set_title("changed");
  core.commit();
  EXPECT_EQ(core.undo_depth(), 1u);
  EXPECT_EQ(core.redo_depth(), 0u);
}

// Undo and redo step the documents where they lie: no whole copy, however many steps; only a
// document changed without a commit is copied back over.
TEST(EditorHistory, UndoAndRedoCopyNoDocument) {
  auto v = holder_of(many_points());
  EditorCore core(EditorHolder::of(*v));
  // The model's document and the committed one; the opening one is the holder's.
  EXPECT_EQ(core.document_copies(), 2u);
  for (int i = 0; i < 10; ++i) {
    core.model().set_series_color(0, i % 2 ? "#ff7f0e" : "#2ca02c");
    core.commit();
  }
  const std::size_t before = core.document_copies();
  while (core.undo()) {
  }
  while (core.redo()) {
  }
  core.reset();
  EXPECT_EQ(core.document_copies(), before);
  EXPECT_EQ(core.model().series.size(), kSeries);
  core.model().set_title("not committed");
  ASSERT_TRUE(core.undo());
  EXPECT_EQ(core.document_copies(), before + 1);
  EXPECT_NE(core.model().title_text(), "not committed");
}
