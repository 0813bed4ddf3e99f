/*
 * Pins the parts the figure builders share: the plot type list, the merge and shape helpers of
 * Figure, the common layout, the placeholder drawn for too few values, and the series colours.
 * Layouts are built small and read back key by key as JSON. The text size test also changes
 * GUISettings, shared state that make_layout reads, so it resets them before its first layout and
 * after its last.
 */
#include <gtest/gtest.h>

#include <set>

#include "core/global_settings.h"
#include "figures/house_style.h"
#include "figures/plot_types.h"

using namespace tvx;

TEST(PlotTypes, SeventySevenConstantsSeventyFiveValues) {
  std::set<std::string> values;
  // The set drops repeats, so 77 constants against 75 values means that two of them reuse a text
  // another constant already has.
  for (const auto& e : all_plot_types()) values.insert(e.value);
  EXPECT_EQ(all_plot_types().size(), 77u);
  EXPECT_EQ(values.size(), 75u);
  EXPECT_STREQ(PlotTypes::MULTI_RAINCLOUD, "Raincloud");
  EXPECT_STREQ(PlotTypes::MEAN_RAINCLOUD, PlotTypes::RAINCLOUD);
  EXPECT_STREQ(PlotTypes::STACK_BAR_PERCENT, "Stack Bar - (%)");
  EXPECT_TRUE(is_plot_type("Box per Period"));
  EXPECT_FALSE(is_plot_type("box per period"));
}

TEST(Figure, DeepMergeKeepsSiblingsAndReplacesLeavesAndArrays) {
  Figure fig;
  fig.update_layout({{"title", {{"text", "T"}}}, {"xaxis", {{"range", {0, 1}}}}});
  // The second call reaches title.font without losing title.text, while the one-element range
  // replaces the old pair whole instead of overwriting only its first entry.
  fig.update_layout({{"title", {{"font", {{"size", 20}}}}}, {"xaxis", {{"range", {5}}}}});
  EXPECT_EQ(fig.layout()["title"]["text"], "T");
  EXPECT_EQ(fig.layout()["title"]["font"]["size"], 20);
  EXPECT_EQ(fig.layout()["xaxis"]["range"].size(), 1u);
}

TEST(Figure, LinesAcrossThePlotArea) {
  Figure fig;
  fig.add_hline(2.5, {{"line", {{"dash", "dash"}}}});
  fig.add_vrect(1, 3);
  const auto& shapes = fig.layout()["shapes"];
  ASSERT_EQ(shapes.size(), 2u);
  // On the "x domain" reference the line spans the plot's width whatever the x range is, while y0
  // stays in data units.
  EXPECT_EQ(shapes[0]["xref"], "x domain");
  EXPECT_EQ(shapes[0]["y0"], 2.5);
  EXPECT_EQ(shapes[0]["line"]["dash"], "dash");
  EXPECT_EQ(shapes[1]["type"], "rect");
  EXPECT_EQ(shapes[1]["yref"], "y domain");
}

TEST(HouseStyle, MakeLayoutExtraReplacesWholeKeys) {
  const FigureJson styled = make_layout("Title", "x", "y", 640, 480);
  EXPECT_EQ(styled["yaxis"]["title"]["text"], "y");
  EXPECT_EQ(styled["yaxis"]["showgrid"], true);
  EXPECT_EQ(styled["xaxis"]["showgrid"], false);
  EXPECT_EQ(styled["margin"]["t"], 100);
  EXPECT_EQ(styled["width"], 640);
  const FigureJson replaced = make_layout("Title", "x", "y", 640, 480, false, true, {{"yaxis", {{"type", "log"}}}});
  // Unlike update_layout, the extra argument does not merge: the y axis keeps only its type and
  // loses its title and grid.
  EXPECT_EQ(replaced["yaxis"], (FigureJson{{"type", "log"}}));
}

TEST(HouseStyle, PlaceholderSaysHowManyValues) {
  const struct {
    long n;
    const char* amount;
  } cases[] = {{0, "(0 values available)"}, {1, "(1 value available)"}, {2, "(2 values available)"}};
  for (const auto& c : cases) {
    const FigurePair p = insufficient_data_plot("a<b", 300, 200, c.n);
    EXPECT_EQ(p.kind, "Histogram");
    EXPECT_TRUE(p.figure["data"].empty());
    const std::string text = p.figure["layout"]["annotations"][0]["text"];
    EXPECT_NE(text.find(c.amount), std::string::npos) << text;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(text.rfind("<b>a&lt;b</b><br><br>Not enough data to plot<br>", 0), 0u) << text;
    EXPECT_EQ(p.figure["layout"]["margin"]["l"], 20);
  }
}

TEST(HouseStyle, SeriesColoursWrapAndTakeAlpha) {
  EXPECT_EQ(series_color(0), "rgb(31, 119, 180)");
  EXPECT_EQ(series_color(10), series_color(0));
  EXPECT_EQ(tvx::with_alpha("rgb(31, 119, 180)", 0.2), "rgba(31, 119, 180, 0.2)");
  // This with_alpha leaves a hex colour as it came; the one in pcomb converts it.
  EXPECT_EQ(tvx::with_alpha("#123456", 0.2), "#123456");
}

TEST(HouseStyle, TextSizesAreReadWhenAFigureIsBuilt) {
  GUISettings::reset_for_tests();
  const FigureJson before = make_layout("T", "x", "y", 100, 100);
  GUISettings::modify([](SettingsValues& v) {
    v.LARGE_TEXT = 20;
    v.SMALL_TEXT = 9;
  });
  const FigureJson after = make_layout("T", "x", "y", 100, 100);
  GUISettings::reset_for_tests();
  EXPECT_EQ(before["title"]["font"]["size"], 15);
  EXPECT_EQ(before["xaxis"]["title"]["font"]["size"], 15);
  EXPECT_EQ(after["title"]["font"]["size"], 20);
  EXPECT_EQ(after["yaxis"]["title"]["font"]["size"], 20);
  EXPECT_EQ(after["font"]["size"], 9);
}
