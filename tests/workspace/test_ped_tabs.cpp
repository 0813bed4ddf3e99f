/*
 * Exercises the functions behind the plot editor's General, Legend and Axes tabs without building
 * any widgets. A test makes a small figure as JSON, wraps it in a FigureModel, calls free
 * functions on that model, and reads the result back from m.fig() or from the functions that
 * supply what a tab displays. Edits within a test accumulate in the same model, so the order of
 * the calls matters and later expectations often rest on earlier edits. Tests that compare visible
 * wording set the language first, because labels are translated.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/i18n.h"
#include "core/language.h"
#include "figures/editor_markup.h"
#include "figures/figure_model.h"
#include "workspace/ped_axes.h"
#include "workspace/ped_general.h"
#include "workspace/ped_legend.h"

using tvx::FigureJson;
using tvx::ped::FigureModel;
namespace G = tvx::ped::general;
namespace L = tvx::ped::legend;

namespace {

// One bar trace with categories A, B, C and values 2, 5, 5. The tie between B and C is needed by
// the category sort test, which checks that equal values keep their order. The caller supplies
// only the layout.
FigureJson bars(FigureJson layout = FigureJson::object()) {
  return {{"data", {{{"type", "bar"}, {"name", "n"}, {"x", {"A", "B", "C"}}, {"y", {2, 5, 5}}}}}, {"layout", layout}};
}

}  // namespace

TEST(EditorMarkup, EntriesShowDecodedTextAndCommitEscapedText) {
  struct Case {
    std::string typed, stored;
  };
  // Formatting tags such as b, br, sub and span pass through as markup, while a lone "<", a "&"
  // and the script tag are escaped and so appear as text. Each pair is checked in both directions,
  // so a stored text must decode to exactly what was typed.
  const std::vector<Case> cases{
      {"a < b", "a &lt; b"},
      {"x<br>y", "x<br>y"},
      {"<b>bold</b> & co", "<b>bold</b> &amp; co"},
      {"[exit] $x {", "[exit] $x {"},
      {"<script>", "&lt;script&gt;"},
      {"<span style=\"color:red\">r</span>", "<span style=\"color:red\">r</span>"},
      {"H<sub>2</sub>O", "H<sub>2</sub>O"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tvx::ped::committed_text(c.typed), c.stored) << c.typed;
    // What an entry shows of the stored text is what was typed.
    EXPECT_EQ(tvx::ped::entry_text(c.stored), c.typed) << c.typed;
  }
}

TEST(GeneralTab, LockedRatioKeepsTheShape) {
  struct Case {
    std::optional<int> width, height;  // the layout's before (none: absent)
    double typed;
    bool lock;
    int want_height;
  };
  // 800 x 500 has the ratio 0.625, so 1000 gives 625, and 1001 gives 625.625, which must round to
  // 626 rather than be cut. Absent or zero sizes use the same ratio: 1600 gives 1000. For a typed
  // 50 the width rises to 100, and the height, which would be about 63, is raised to 100 as well.
  const std::vector<Case> cases{{800, 500, 1000, true, 625},  {800, 500, 1001, true, 626},
                                {800, 500, 1000, false, 500}, {std::nullopt, std::nullopt, 1000, true, 625},
                                {0, 0, 1600, true, 1000},     {800, 500, 50, true, 100}};
  for (const auto& c : cases) {
    FigureJson layout = FigureJson::object();
    if (c.width) layout["width"] = *c.width;
    if (c.height) layout["height"] = *c.height;
    FigureModel m(bars(layout));
    const auto out = G::commit_width(m, c.typed, c.lock);
    ASSERT_TRUE(out.changed);
    const auto& lay = m.fig()["layout"];
    EXPECT_EQ(lay["width"].get<int>(), std::max(100, static_cast<int>(c.typed))) << c.typed;
    if (c.lock) {
      EXPECT_EQ(lay["height"].get<int>(), c.want_height) << c.typed;
      EXPECT_EQ(out.other, std::optional<int>(c.want_height));
    } else {
      // Without the lock the height must stay as it was. The -1 stands for an absent key on both
      // sides, so a height that appeared from nowhere would fail too.
      EXPECT_EQ(lay.value("height", -1), c.height.value_or(-1));
      EXPECT_FALSE(out.other);
    }
  }
  // A width far too large is clamped, and an emptied box changes nothing.
  FigureModel m(bars({{"width", 800}, {"height", 500}}));
  // The lock is off here, so the height is still 500 when it is checked after the emptied height
  // box below.
  G::commit_width(m, 1e9, false);
  EXPECT_EQ(m.fig()["layout"]["width"], 6000);
  EXPECT_FALSE(G::commit_height(m, std::nullopt, true).changed);
  EXPECT_EQ(m.fig()["layout"]["height"], 500);
}

TEST(GeneralTab, ExportHintFollowsSizeAndScale) {
  tvx::set_language("en");
  FigureModel m(bars());
  G::apply_size_preset(m, 0);  // journal single column, 1063 x 800
  // The pixels are the layout size times the scale: 1063 x 2 = 2126 and 800 x 2 = 1600. 90 mm is
  // about 3.54 inches, and 2126 / 3.54 gives about 600 dpi. Scale 3 gives 3189 px and 900 dpi in
  // the same way.
  EXPECT_EQ(G::export_hint(m.fig(), 2), "2126 × 1600 px — about 600 dpi at 90 mm width");
  EXPECT_EQ(G::export_hint(m.fig(), 3), "3189 × 2400 px — about 900 dpi at 90 mm width");
  struct Case {
    std::optional<double> typed;
    int scale;
  };
  // An empty box and 0 both give the scale 2, so 0 is not treated as a small number to be raised
  // to 1. Fractions are cut (3.7 gives 3), a negative value gives 1 and 40 is held at 8.
  for (const Case c : {Case{std::nullopt, 2}, Case{0, 2}, Case{3.7, 3}, Case{-4, 1}, Case{40, 8}})
    EXPECT_EQ(G::export_scale_from(c.typed), c.scale);
}

TEST(GeneralTab, BoldTitleAndShow) {
  tvx::set_language("en");
  FigureModel m(bars({{"title", {{"text", "<b>Old</b>"}}}}));
  // The view separates the bold wrapper from the text: the entry gets "Old" and the tag becomes
  // the bold flag. commit_title puts the wrapper back, so the user never edits the tag itself.
  const auto view = G::title_view(m);
  EXPECT_EQ(view.text, "Old");
  EXPECT_TRUE(view.bold);
  // Edited, it stays bold; a typed "<" is written as text.
  EXPECT_TRUE(G::commit_title(m, "New < 5"));
  EXPECT_EQ(m.title_text(), "<b>New &lt; 5</b>");
  // Emptied, the title is empty and Show unticks.
  EXPECT_FALSE(G::commit_title(m, ""));
  EXPECT_EQ(m.title_text(), "");
  // Show unticked and ticked again with an empty entry gives "Title" and fills the entry.
  G::show_title(m, false, "");
  EXPECT_EQ(G::show_title(m, true, "  "), "Title");
  EXPECT_EQ(m.title_text(), "Title");
  // Spaces around the entry are trimmed before use, which is also why the entry of two spaces
  // above counted as empty and gave "Title".
  EXPECT_EQ(G::show_title(m, true, "  Mine "), "Mine");
  EXPECT_EQ(m.title_text(), "Mine");
}

TEST(GeneralTab, MarginsAndTransparency) {
  FigureModel m({{"data", {{{"type", "scatter"}, {"x", {1, 2}}, {"y", {3, 4}}}}},
                 {"layout", {{"xaxis", {{"title", {{"text", "x"}}}}}, {"yaxis", {{"title", {{"text", "y"}}}}}}}});
  EXPECT_TRUE(G::margins_automatic(m));
  // A typed side unticks automatic margins and sets that side only; an emptied box does nothing.
  EXPECT_FALSE(G::commit_margin(m, 0, std::nullopt));
  // The sides are addressed by index: 2 is the left side and 0 the top, as the four-value list
  // further down shows. Fractions are cut, so 60.9 is stored as 60.
  EXPECT_TRUE(G::commit_margin(m, 2, 60.9));
  EXPECT_EQ(m.fig()["layout"]["margin"], FigureJson({{"l", 60}}));
  EXPECT_FALSE(G::margins_automatic(m));
  // Going back to automatic removes the whole margin object, including the typed left side, and
  // turns on automargin for both axes.
  G::set_auto_margins(m, true, {});
  EXPECT_FALSE(m.fig()["layout"].contains("margin"));
  EXPECT_EQ(m.fig()["layout"]["xaxis"]["automargin"], true);
  EXPECT_EQ(m.fig()["layout"]["yaxis"]["automargin"], true);
  // Sides without a value are left out of the margin object instead of being written as 0, so only
  // t and l appear.
  G::set_auto_margins(m, false, {10, std::nullopt, 30.5, std::nullopt});
  EXPECT_EQ(m.fig()["layout"]["margin"], FigureJson({{"t", 10}, {"l", 30}}));

  G::set_transparent(m, true);
  EXPECT_TRUE(G::paper_transparent(m));
  G::set_transparent(m, false);
  EXPECT_EQ(m.fig()["layout"]["paper_bgcolor"], "white");
  // Unticking turns only the paper white again; the plot area keeps its fully transparent colour.
  EXPECT_EQ(m.fig()["layout"]["plot_bgcolor"], "rgba(0,0,0,0)");
}

TEST(GeneralTab, ScaleAppliesOnlyAMeaningfulPercentage) {
  FigureModel m(bars({{"font", {{"size", 10}}}, {"title", {{"text", "t"}, {"font", {{"size", 20}}}}}}));
  // None of these may touch the figure: 100 and 100.005 amount to no change, zero and negative
  // percentages have no meaning as a size, and "12abc" shows that the whole text must be a number,
  // not just its start.
  for (const char* typed : {"100", "100.005", "", "abc", "0", "-50", "12abc"}) {
    EXPECT_FALSE(G::apply_scale(m, typed)) << typed;
    EXPECT_EQ(m.fig()["layout"]["font"]["size"], 10) << typed;
  }
  EXPECT_TRUE(G::apply_scale(m, "150"));
  EXPECT_DOUBLE_EQ(m.fig()["layout"]["font"]["size"].get<double>(), 15);
  EXPECT_DOUBLE_EQ(m.fig()["layout"]["title"]["font"]["size"].get<double>(), 30);
  // The percentage applies to the current sizes, not the original ones: 10 became 15 at 150, and
  // half of 15 is 7.5. A decimal comma is accepted.
  EXPECT_TRUE(G::apply_scale(m, "50,0"));
  EXPECT_DOUBLE_EQ(m.fig()["layout"]["font"]["size"].get<double>(), 7.5);
}

TEST(LegendTab, ShowOfTheMainLegend) {
  // A grid whose panels have their own legends keeps showlegend on when the main one is hidden.
  FigureModel grid(
      {{"data",
        {{{"type", "scatter"}, {"x", {1}}, {"y", {1}}, {"legend", "legend"}},
         {{"type", "scatter"}, {"x", {1}}, {"y", {1}}, {"xaxis", "x2"}, {"yaxis", "y2"}, {"legend", "legend2"}}}},
       {"layout", {{"xaxis2", {{"anchor", "y2"}}}, {"yaxis2", {{"anchor", "x2"}}}}}});
  // Guards the premise: with a single legend the other branch would run and the checks below would
  // test nothing about grids.
  ASSERT_GT(grid.legends.size(), 1u);
  // In Plotly, showlegend set to false hides the legends of the whole figure, so here the main
  // legend is hidden through its own visible flag. The single-legend figure below uses showlegend
  // itself.
  L::set_shown(grid, "legend", false);
  EXPECT_EQ(grid.fig()["layout"]["legend"]["visible"], false);
  EXPECT_EQ(grid.fig()["layout"]["showlegend"], true);
  EXPECT_FALSE(L::shown(grid, "legend"));

  FigureModel single(bars());
  L::set_shown(single, "legend", false);
  EXPECT_EQ(single.fig()["layout"]["showlegend"], false);
  L::set_shown(single, "legend", true);
  EXPECT_TRUE(L::shown(single, "legend"));
}

TEST(LegendTab, PositionsAreRecognisedAsChosen) {
  FigureModel m(bars());
  // Every entry chosen is shown as chosen when the tab is built again.
  for (std::size_t i = 0; i < L::positions().size(); ++i) {
    // The same model is reused for all positions, so a choice must overwrite whatever the previous
    // one wrote; a leftover anchor or orientation could make the position read back as another.
    L::set_position(m, "legend", i);
    EXPECT_EQ(L::recognised_position(m, "legend"), i) << L::positions()[i].key;
    EXPECT_EQ(m.fig()["layout"]["legend"]["orientation"], L::positions()[i].orientation);
    EXPECT_EQ(m.fig()["layout"]["legend"]["xref"], "paper");
  }
  struct Case {
    FigureJson legend;
    std::string want;
  };
  // Recognition tolerates small differences: y -0.2 still counts as below, provided the legend is
  // horizontal. Anchors count as well: x 1.0 with a right anchor is inside top right, although 1.0
  // lies close to the 1.02 of the outside position. A legend without any settings reads as outside
  // right top.
  const std::vector<Case> cases{
      {{{"x", 1.02}, {"y", 1}}, "ped_pos_outside_right_top"},
      {{{"x", 0.02}, {"y", 0.02}}, "ped_pos_inside_bottom_left"},
      {FigureJson::object(), "ped_pos_outside_right_top"},
      {{{"x", 0.5}, {"y", -0.18}}, "ped_pos_outside_right_top"},  // below needs a horizontal legend
      {{{"x", 0.5}, {"y", -0.2}, {"orientation", "h"}}, "ped_pos_below"},
      {{{"x", 1.0}, {"y", 0.99}, {"xanchor", "right"}, {"yanchor", "top"}}, "ped_pos_inside_top_right"},
  };
  for (const auto& c : cases) {
    FigureModel mm(bars({{"legend", c.legend}}));
    EXPECT_EQ(L::positions()[L::recognised_position(mm, "legend")].key, c.want) << c.legend.dump();
  }
}

TEST(LegendTab, TitleSizesAndPaths) {
  FigureModel m(bars({{"legend", {{"title", "plain"}}}, {"font", {{"size", 11}}}}));
  EXPECT_EQ(L::title_text(m, "legend"), "plain");
  EXPECT_EQ(L::title_size(m, "legend"), 12);
  // The legend has no font of its own here, so the item size comes from the layout's font.
  EXPECT_EQ(L::item_size(m, "legend"), 11);
  L::set_title_text(m, "legend", "Groups & more");
  // The title was a bare string before; setting the text turns it into an object, which can then
  // also hold the font written next. The ampersand is stored escaped and title_text decodes it
  // again.
  EXPECT_EQ(m.fig()["layout"]["legend"]["title"], FigureJson({{"text", "Groups &amp; more"}}));
  L::set_path(m, "legend", {"title", "font", "size"}, FigureJson(14));
  EXPECT_EQ(L::title_size(m, "legend"), 14);
  EXPECT_EQ(L::title_text(m, "legend"), "Groups & more");
  // An emptied box writes no value, so the schema's default applies.
  L::set_path(m, "legend", {"font", "size"}, std::nullopt);
  EXPECT_TRUE(m.fig()["layout"]["legend"]["font"]["size"].is_null());
}

TEST(LegendTab, GroupTitlesHideAndComeBack) {
  FigureModel m({{"data",
                  {{{"type", "scatter"},
                    {"name", "a"},
                    {"legendgroup", "a"},
                    {"legendgrouptitle", {{"text", "First"}}},
                    {"x", {1}},
                    {"y", {1}}},
                   {{"type", "scatter"},
                    {"name", "b"},
                    {"legendgroup", "b"},
                    {"legendgrouptitle", {{"text", ""}}},
                    {"x", {1}},
                    {"y", {2}}}}},
                 {"layout", FigureJson::object()}});
  ASSERT_TRUE(L::has_group_titles(m));
  EXPECT_TRUE(L::group_titles_shown(m));
  L::set_group_titles(m, false);
  EXPECT_FALSE(L::group_titles_shown(m));
  EXPECT_EQ(m.fig()["data"][0]["legendgrouptitle"]["text"], "");
  // Hiding emptied the text in the figure, so the old title "First" has to be remembered apart
  // from that field for it to return.
  L::set_group_titles(m, true);
  EXPECT_EQ(m.fig()["data"][0]["legendgrouptitle"]["text"], "First");
  // A group whose title was empty from the start gets the group's name.
  EXPECT_EQ(m.fig()["data"][1]["legendgrouptitle"]["text"], "b");
}

TEST(LegendTab, EditedLegendFallsBackToTheFirst) {
  FigureModel m(bars());
  EXPECT_EQ(L::edited_legend(m, "legend3"), "legend");
  EXPECT_EQ(L::edited_legend(m, "legend"), "legend");
  tvx::set_language("en");
  EXPECT_EQ(L::legend_labels(m), (std::vector<std::string>{"Main legend"}));
}

// --- Axes ------------------------------------------------------------------------------------

namespace A = tvx::ped::axes;

namespace {

FigureJson four_panels() {
  FigureJson data = FigureJson::array(), layout = FigureJson::object();
  for (int i = 1; i <= 4; ++i) {
    // Plotly gives the first axis no number: the keys run xaxis, xaxis2, and traces refer to x,
    // x2.
    const std::string n = i == 1 ? "" : std::to_string(i);
    data.push_back({{"type", "scatter"}, {"x", {1, 2}}, {"y", {3, 4}}, {"xaxis", "x" + n}, {"yaxis", "y" + n}});
    // The panels stand side by side with a gap of 0.05: panel 2 spans 0.25 to 0.45 and panel 3
    // starts at 0.5.
    layout["xaxis" + n] = {{"domain", {0.25 * (i - 1), 0.25 * i - 0.05}}, {"anchor", "y" + n}};
    layout["yaxis" + n] = {{"anchor", "x" + n}};
  }
  return {{"data", data}, {"layout", layout}};
}

}  // namespace

TEST(AxesTab, ApplyToAllReachesEveryAxisOfTheLetter) {
  FigureModel m(four_panels());
  ASSERT_EQ(m.panels.size(), 4u);
  const auto all = A::targets(m, "xaxis", true);
  EXPECT_EQ(all, (std::vector<std::string>{"xaxis", "xaxis2", "xaxis3", "xaxis4"}));
  // The x axes have no title yet, so the write must create the title and font objects on the way
  // to size. The y axes are checked afterwards to be untouched.
  A::write(m, all, {"title", "font", "size"}, FigureJson(18));
  for (const char* k : {"xaxis", "xaxis2", "xaxis3", "xaxis4"})
    EXPECT_EQ(m.fig()["layout"][k]["title"]["font"]["size"], 18);
  for (const char* k : {"yaxis", "yaxis2", "yaxis3", "yaxis4"}) EXPECT_FALSE(m.fig()["layout"][k].contains("title"));
  EXPECT_EQ(A::targets(m, "xaxis2", false), (std::vector<std::string>{"xaxis2"}));
  // A plain-text title keeps its text when a size is written under it.
  FigureModel plain(
      {{"data", {{{"type", "scatter"}, {"x", {1}}, {"y", {1}}}}}, {"layout", {{"xaxis", {{"title", "Age"}}}}}});
  A::write(plain, {"xaxis"}, {"title", "font", "size"}, FigureJson(10));
  EXPECT_EQ(plain.fig()["layout"]["xaxis"]["title"]["text"], "Age");
}

TEST(AxesTab, RangeEdits) {
  const FigureJson fig = {{"data", {{{"type", "scatter"}, {"x", {1, 2}}, {"y", {3, 4}}}}},
                          {"layout", FigureJson::object()}};
  struct Case {
    std::string min, max;
    bool log;
    bool report;
    FigureJson range;  // null: no range
  };
  // Log axes store exponents, so 1 to 1000 becomes 0 to 3. A typed 0 has no logarithm; the lower
  // end is then 0.0, the data value 1. One bound alone gives no range when none is stored, and
  // unreadable text or dates on this numeric axis give none either. In these cases report is true
  // exactly where a range is written.
  const std::vector<Case> cases{
      {"1", "1000", true, true, {0.0, 3.0}}, {"0", "100", true, true, {0.0, 2.0}},
      {"2", "", false, false, nullptr},      {"2", "8,5", false, true, {2.0, 8.5}},
      {"1", "abc", false, false, nullptr},   {"2024-01-01", "2024-02-01", false, false, nullptr},
  };
  for (const auto& c : cases) {
    FigureModel m(fig);
    // The axis must be logarithmic before the edit, because its type decides whether bounds are
    // stored as typed or as exponents.
    if (c.log) A::toggle_log(m, {"xaxis"}, true);
    const auto out = A::edit_range(m, {"xaxis"}, c.min, c.max);
    EXPECT_EQ(out.report, c.report) << c.min << " " << c.max;
    // A rejected edit may leave the layout without any xaxis object, hence the empty default.
    const FigureJson ax = m.fig()["layout"].value("xaxis", FigureJson::object());
    if (c.range.is_null()) {
      EXPECT_FALSE(ax.contains("range")) << c.min << " " << c.max;
    } else {
      ASSERT_TRUE(ax.contains("range"));
      EXPECT_NEAR(ax["range"][0].get<double>(), c.range[0].get<double>(), 1e-12);
      EXPECT_NEAR(ax["range"][1].get<double>(), c.range[1].get<double>(), 1e-12);
      EXPECT_EQ(ax["autorange"], false);
    }
  }
  // A bound left empty is completed from the stored range; a log axis shows data values.
  FigureModel m(fig);
  A::toggle_log(m, {"xaxis"}, true);
  A::edit_range(m, {"xaxis"}, "10", "1000");
  EXPECT_EQ(A::range_fields(m, "xaxis"), (std::pair<std::string, std::string>{"10", "1000"}));
  // The stored range is [1, 3] in exponents. The empty lower field keeps 1, and 100 becomes 2.
  A::edit_range(m, {"xaxis"}, "", "100");
  EXPECT_NEAR(m.fig()["layout"]["xaxis"]["range"][0].get<double>(), 1.0, 1e-12);
  EXPECT_NEAR(m.fig()["layout"]["xaxis"]["range"][1].get<double>(), 2.0, 1e-12);
  // Both emptied: automatic again.
  const auto out = A::edit_range(m, {"xaxis"}, " ", "");
  EXPECT_TRUE(out.auto_ticked);
  EXPECT_FALSE(m.fig()["layout"]["xaxis"].contains("range"));
  EXPECT_EQ(m.fig()["layout"]["xaxis"]["autorange"], true);
  // Unticking Auto with empty fields leaves the axis automatic and the box ticked.
  EXPECT_TRUE(A::toggle_auto(m, {"xaxis"}, false, "", ""));
  // Log ticked and unticked on an axis without a type leaves "linear".
  FigureModel t(fig);
  A::toggle_log(t, {"yaxis"}, true);
  A::toggle_log(t, {"yaxis"}, false);
  EXPECT_EQ(t.fig()["layout"]["yaxis"]["type"], "linear");
}

TEST(AxesTab, StepAndReverse) {
  FigureModel m(
      {{"data", {{{"type", "scatter"}, {"x", {1, 2}}, {"y", {3, 4}}}}}, {"layout", {{"xaxis", {{"range", {0, 10}}}}}}});
  // Two ways of reversing: an axis with an explicit range has its ends swapped, while one without
  // a range gets autorange "reversed". Unticking undoes whichever applies, so the range returns to
  // its first order or autorange becomes true.
  A::toggle_reversed(m, {"xaxis"}, true);
  EXPECT_EQ(m.fig()["layout"]["xaxis"]["range"], FigureJson({10.0, 0.0}));
  EXPECT_TRUE(A::reversed(m, "xaxis"));
  A::toggle_reversed(m, {"xaxis"}, false);
  EXPECT_EQ(m.fig()["layout"]["xaxis"]["range"], FigureJson({0.0, 10.0}));
  A::toggle_reversed(m, {"yaxis"}, true);
  EXPECT_EQ(m.fig()["layout"]["yaxis"]["autorange"], "reversed");
  A::toggle_reversed(m, {"yaxis"}, false);
  EXPECT_EQ(m.fig()["layout"]["yaxis"]["autorange"], true);

  // A numeric text is stored as a number, while "M1", Plotly's notation for a step of one month,
  // stays a string. An empty field removes dtick, so the step is automatic again.
  A::edit_step(m, {"xaxis"}, "2.5");
  EXPECT_EQ(m.fig()["layout"]["xaxis"]["dtick"], 2.5);
  A::edit_step(m, {"xaxis"}, "M1");
  EXPECT_EQ(m.fig()["layout"]["xaxis"]["dtick"], "M1");
  A::edit_step(m, {"xaxis"}, "");
  EXPECT_FALSE(m.fig()["layout"]["xaxis"].contains("dtick"));
}

TEST(AxesTab, TickFormats) {
  tvx::set_language("en");
  FigureModel m({{"data", {{{"type", "scatter"}, {"x", {1}}, {"y", {1}}}}},
                 {"layout", {{"xaxis", {{"tickformat", ".1%"}}}, {"yaxis", {{"tickformat", ".3s"}}}}}});
  EXPECT_EQ(A::tick_format_label(m, "xaxis"), "Percent, 1 decimal");
  // A format without an entry in the list is shown as its raw code, and tick_format_value likewise
  // passes unknown text through, so a custom format survives display and commit.
  EXPECT_EQ(A::tick_format_label(m, "yaxis"), ".3s");
  EXPECT_EQ(A::tick_format_value("Auto"), "");
  EXPECT_EQ(A::tick_format_value("Thousands separator"), ",.0f");
  EXPECT_EQ(A::tick_format_value("~s"), "~s");
}

TEST(AxesTab, CategoryOrderAndTexts) {
  FigureModel m(bars());
  ASSERT_TRUE(m.axis_info("xaxis"));
  ASSERT_TRUE(m.axis_info("xaxis")->is_category());
  // True sorts the largest value first: B and C tie at 5 and keep their data order, then A with 2.
  // False gives A, then B and C, again with the tie in data order.
  ASSERT_TRUE(A::sort_categories_by_value(m, "xaxis", true));
  EXPECT_EQ(m.fig()["layout"]["xaxis"]["categoryarray"], FigureJson({"B", "C", "A"}));
  EXPECT_EQ(m.fig()["layout"]["xaxis"]["categoryorder"], "array");
  ASSERT_TRUE(A::sort_categories_by_value(m, "xaxis", false));
  EXPECT_EQ(m.fig()["layout"]["xaxis"]["categoryarray"], FigureJson({"A", "B", "C"}));
  // Moves at either end change nothing.
  EXPECT_FALSE(A::move_category(m, "xaxis", 0, -1));
  EXPECT_FALSE(A::move_category(m, "xaxis", 2, 1));
  EXPECT_TRUE(A::move_category(m, "xaxis", 0, 1));
  EXPECT_EQ(m.fig()["layout"]["xaxis"]["categoryarray"], FigureJson({"B", "A", "C"}));
  ASSERT_TRUE(A::sort_categories_az(m, "xaxis"));
  EXPECT_EQ(m.fig()["layout"]["xaxis"]["categoryarray"], FigureJson({"A", "B", "C"}));
  A::original_category_order(m, "xaxis");
  EXPECT_FALSE(m.fig()["layout"]["xaxis"].contains("categoryarray"));

  // This is a copy, compared at the end to prove that renaming a category changes only the axis
  // labels and never the trace's own values.
  const FigureJson data_before = m.fig()["data"];
  A::set_category_text(m, "xaxis", "B", "Bee");
  // Plotly draws only the ticks listed in tickvals, so renaming B must list every category or A
  // and C would lose their labels. ticktext is matched to tickvals by position.
  EXPECT_EQ(m.fig()["layout"]["xaxis"]["tickvals"], FigureJson({"A", "B", "C"}));
  EXPECT_EQ(m.fig()["layout"]["xaxis"]["ticktext"], FigureJson({"A", "Bee", "C"}));
  EXPECT_EQ(A::category_text(m, "xaxis", "B"), "Bee");
  EXPECT_EQ(A::category_text(m, "xaxis", "A"), "A");
  EXPECT_EQ(m.fig()["data"], data_before);
}
