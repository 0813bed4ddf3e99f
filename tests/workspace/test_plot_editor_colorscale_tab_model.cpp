/*
 * Runs the colour-scale tab's model on small figures built in memory, with no widget involved. A
 * test wraps traces in a figure, refreshes it, applies one or more edits and then checks both the
 * JSON they left and the view computed from it. An edit reports through its return value whether
 * it changed the figure, so rejected input is recognised by `none`. The view is computed again
 * after an edit, because a view taken earlier is not expected to follow the model. What the model
 * itself derives, such as whether data labels are shown, is read only after another refresh.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "figures/color_scales.h"
#include "figures/figure_model.h"
#include "workspace/plot_editor_colorscale_tab_model.h"

namespace tvx::ped {
namespace {

using J = FigureJson;

FigureModel model_of(J data) {
  FigureModel m(J{{"data", std::move(data)}, {"layout", J::object()}});
  m.refresh();
  return m;
}

// The trace has no name, colour scale, limits or template, and several tests rely on those keys
// being absent. `extra` is merged at the top level, so a key in it replaces the default value
// whole.
J plot_editor_colorscale_heatmap(J extra = J::object()) {
  J t = {{"type", "heatmap"}, {"z", {{1, 2}, {3, 4}}}};
  t.update(extra);
  return t;
}

// Here the scale belongs to the marker, not to the trace, so its limits and flags are expected
// inside the `marker` object. The colours are numbers; they are what the scale maps.
J coloured_markers() {
  return {{"type", "scatter"},
          {"mode", "markers"},
          {"x", {1, 2}},
          {"y", {1, 2}},
          {"marker", {{"color", {0.1, 0.9}}, {"colorscale", "Viridis"}}}};
}

TEST(ColorScaleTabModel, BlocksAreTitledByTraceWhenThereAreSeveral) {
  // One trace needs nothing to tell it apart, so the title carries no suffix.
  EXPECT_EQ(colorscale_tab_view(model_of(J::array({plot_editor_colorscale_heatmap()})))[0].title, "Colour scale");
  const auto blocks = colorscale_tab_view(
      model_of(J::array({plot_editor_colorscale_heatmap({{"name", "Left"}}),
                         plot_editor_colorscale_heatmap({{"name", "a &amp; b"}}), plot_editor_colorscale_heatmap()})));
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[0].title, "Colour scale — Left");
  // The name is stored as markup text and shown decoded: `&amp;` becomes `&`.
  EXPECT_EQ(blocks[1].title, "Colour scale — a & b");
  // An unnamed trace is called by its position counted from one, so index 2 gives "Trace 3".
  EXPECT_EQ(blocks[2].title, "Colour scale — Trace 3");
  EXPECT_FALSE(colorscale_tab_applies(model_of(J::array({{{"type", "bar"}, {"x", {1}}, {"y", {1}}}}))));
}

// A stored list of stops has to be matched against the known tables to find its name. The match
// covers the whole list, and a list that matches no table falls back to "Blues" for display only.
TEST(ColorScaleTabModel, StoredStopsShowTheirNameAndUnknownStopsShowBlues) {
  struct Case {
    J colorscale;
    std::string shown;
  };
  J shuffled = color_scale("Viridis");
  // Only the first two colours change places while the positions stay. The list still holds just
  // Viridis colours, so a match that ignored their order would wrongly accept it.
  std::swap(shuffled[0][1], shuffled[1][1]);
  J upper = color_scale("RdBu");
  for (auto& stop : upper) {
    std::string c = stop[1];
    // The cast matters because `toupper` is undefined for a negative `char`.
    for (char& ch : c) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    stop[1] = c;
  }
  const std::vector<Case> cases = {
      {color_scale("Viridis"), "Viridis"},
      {color_scale("YlGnBu"), "YlGnBu"},
      {upper, "RdBu"},  // colours compared without regard to case
      {color_scale("Tealrose"), "Tealrose"},
      {shuffled, "Blues"},
      {J::array({{0, "#123456"}, {1, "#654321"}}), "Blues"},
      {"Rdylbu", "Rdylbu"},  // a name is shown as stored
      {J::array(), "Blues"},
      {nullptr, "Blues"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.colorscale.dump());
    J t = plot_editor_colorscale_heatmap();
    // The null case means a trace with no `colorscale` key at all, not one that stores null.
    if (!c.colorscale.is_null()) t["colorscale"] = c.colorscale;
    FigureModel m = model_of(J::array({t}));
    // This is a copy, so a view that wrote its fallback into the figure would show up as a
    // difference.
    const J before = m.fig();
    EXPECT_EQ(colorscale_tab_view(m)[0].scale_name, c.shown);
    EXPECT_EQ(m.fig(), before);  // showing writes nothing
  }
}

TEST(ColorScaleTabModel, ScaleNamesAreTheTablesWithTheTwentyOneFirst) {
  const auto& names = editor_scale_names();
  // Strictly more than 21 names makes the fixed indexes below valid and gives the loop over the
  // rest at least one name to check.
  ASSERT_GT(names.size(), 21u);
  EXPECT_EQ(names[0], "Blues");
  EXPECT_EQ(names[6], "Viridis");
  EXPECT_EQ(names[20], "Turbo");
  // The rest: capital first letter, the others lower case, alphabetical, no name twice.
  for (std::size_t i = 21; i < names.size(); ++i) {
    EXPECT_TRUE(std::isupper(static_cast<unsigned char>(names[i][0]))) << names[i];
    // Name 21 follows the last of the fixed group, which is in its own order, so comparison starts
    // at 22. The strict less-than also rules out duplicates within the rest.
    if (i > 21) {
      EXPECT_LT(names[i - 1], names[i]);
    }
    for (std::size_t k = 0; k < 21; ++k) EXPECT_NE(names[i], names[k]);
  }
  EXPECT_NE(std::find(names.begin(), names.end(), "Rdylbu"), names.end());
  EXPECT_EQ(std::find(names.begin(), names.end(), "Rdbu"), names.end());  // RdBu is among the first 21
  // Every name offered resolves, in the form the tab writes it.
  for (const auto& n : names) EXPECT_NO_THROW(color_scale(n)) << n;
}

// The same call must write `zmin` and `zauto` on a heatmap but `cmin` and `cauto` inside a scatter
// trace's marker. Running one sequence over both cases keeps the two paths in step.
TEST(ColorScaleTabModel, LimitsGoToTheHoldersAttributes) {
  struct Case {
    J trace;
    const char* min_key;
    const char* auto_key;
    bool marker;
  };
  const std::vector<Case> cases = {{plot_editor_colorscale_heatmap(), "zmin", "zauto", false},
                                   {coloured_markers(), "cmin", "cauto", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.min_key);
    FigureModel m = model_of(J::array({c.trace}));
    // The holder is looked up again on each call, so no reference is kept across an edit that adds
    // or removes keys.
    const auto holder = [&]() -> const J& { return c.marker ? m.fig()["data"][0]["marker"] : m.fig()["data"][0]; };
    // Spaces around the number are accepted: " 0 " is stored as 0.0, and setting one limit also
    // turns the automatic range off.
    EXPECT_EQ(set_scale_limit(m, 0, "min", " 0 "), TabChange::plain);
    EXPECT_EQ(holder()[c.min_key], 0.0);
    EXPECT_EQ(holder()[c.auto_key], false);
    EXPECT_EQ(colorscale_tab_view(m)[0].min_text, "0.0");  // a typed limit is stored as a float
    EXPECT_FALSE(colorscale_tab_view(m)[0].auto_range);
    EXPECT_EQ(set_scale_limit(m, 0, "max", "abc"), TabChange::none);  // letters change nothing
    // Replacing three characters from index 1 turns "zmin" into "zmax" and "cmin" into "cmax".
    EXPECT_FALSE(holder().contains(std::string(c.min_key).replace(1, 3, "max")));
    // Empty text is a real edit that removes the key, unlike letters, which are refused.
    EXPECT_EQ(set_scale_limit(m, 0, "min", ""), TabChange::plain);
    EXPECT_FALSE(holder().contains(c.min_key));
    EXPECT_EQ(holder()[c.auto_key], false);  // clearing a limit leaves the flag
  }
}

// Ticking automatic drops both limits and sets the flag. Unticking has no limits to offer, so the
// figure stays as it was until one is typed.
TEST(ColorScaleTabModel, AutoRemovesBothLimitsAndUntickingWritesNothing) {
  FigureModel m = model_of(J::array({plot_editor_colorscale_heatmap({{"zmin", 1}, {"zmax", 3}, {"zauto", false}})}));
  EXPECT_FALSE(colorscale_tab_view(m)[0].auto_range);
  const J before = m.fig();
  EXPECT_EQ(set_scale_auto(m, 0, false), TabChange::none);
  EXPECT_EQ(m.fig(), before);
  EXPECT_EQ(set_scale_auto(m, 0, true), TabChange::plain);
  const J& t = m.fig()["data"][0];
  EXPECT_FALSE(t.contains("zmin"));
  EXPECT_FALSE(t.contains("zmax"));
  EXPECT_EQ(t["zauto"], true);
  EXPECT_TRUE(colorscale_tab_view(m)[0].auto_range);
}

TEST(ColorScaleTabModel, NameReverseAndColourBar) {
  // The title starts as a bare string. Setting a new one must turn it into an object with a `text`
  // member, which the later lookup depends on.
  FigureModel m = model_of(J::array({plot_editor_colorscale_heatmap({{"colorbar", {{"title", "old"}}}})}));
  EXPECT_EQ(colorscale_tab_view(m)[0].colorbar_title, "old");  // a plain-text title is shown
  set_scale_name(m, 0, "RdBu");
  set_scale_reverse(m, 0, true);
  // The `<` is escaped on writing and decoded on reading, so the user sees the text as typed.
  set_colorbar_title(m, 0, "mg < 5");
  set_colorbar_thickness(m, 0, std::nullopt);
  set_colorbar_visible(m, 0, false);
  const J& t = m.fig()["data"][0];
  EXPECT_EQ(t["colorscale"], "RdBu");
  EXPECT_EQ(t["reversescale"], true);
  EXPECT_EQ(t["colorbar"]["title"]["text"], "mg &lt; 5");
  // An empty thickness is stored as an explicit null. The lookup goes through a const reference,
  // so the key has to exist.
  EXPECT_TRUE(t["colorbar"]["thickness"].is_null());
  EXPECT_EQ(t["showscale"], false);
  const auto b = colorscale_tab_view(m)[0];
  EXPECT_EQ(b.colorbar_title, "mg < 5");
  EXPECT_TRUE(b.reverse);
  EXPECT_FALSE(b.colorbar);
}

// Hiding swaps the template for a single space, and showing brings back the earlier template with
// its decimals instead of a default one.
TEST(ColorScaleTabModel, CellTextToggleKeepsTheTemplate) {
  FigureModel m = model_of(J::array(
      {plot_editor_colorscale_heatmap({{"text", {{"a", "b"}, {"c", "d"}}}, {"texttemplate", "%{text:.1f}"}})}));
  ASSERT_TRUE(colorscale_tab_view(m)[0].has_cell_text);
  EXPECT_TRUE(colorscale_tab_view(m)[0].cell_text);
  set_cell_text(m, 0, false);
  EXPECT_EQ(m.fig()["data"][0]["texttemplate"], " ");
  EXPECT_FALSE(colorscale_tab_view(m)[0].cell_text);
  m.refresh();
  EXPECT_FALSE(m.data_labels_shown());  // the Labels & Lines tab sees the texts hidden too
  set_cell_text(m, 0, true);
  EXPECT_EQ(m.fig()["data"][0]["texttemplate"], "%{text:.1f}");
  m.refresh();
  EXPECT_TRUE(m.data_labels_shown());

  // With no template to restore, hiding and showing again ends at the plain "%{text}".
  FigureModel never = model_of(J::array({plot_editor_colorscale_heatmap({{"text", {{"a"}}}})}));
  set_cell_text(never, 0, false);
  set_cell_text(never, 0, true);
  EXPECT_EQ(never.fig()["data"][0]["texttemplate"], "%{text}");
  set_cell_text_size(never, 0, 9);
  EXPECT_EQ(never.fig()["data"][0]["textfont"]["size"], 9);

  // Coloured markers have a scale but no cells, so the view offers no cell text and the edit is
  // refused.
  FigureModel markers = model_of(J::array({coloured_markers()}));
  EXPECT_FALSE(colorscale_tab_view(markers)[0].has_cell_text);
  EXPECT_EQ(set_cell_text(markers, 0, false), TabChange::none);
}

}  // namespace
}  // namespace tvx::ped
