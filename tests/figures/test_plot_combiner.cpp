// Profiles, grading, picker rows and source labels of the combiner, and its colour arithmetic.
#include <gtest/gtest.h>

#include "combiner_fixtures.h"
#include "core/language.h"
#include "figures/combine_colors.h"
#include "figures/plot_combiner.h"

using namespace tvx;
using namespace tvx::pcomb;
using tvx::test_combiner::fixture;

namespace {

// Wraps traces and a layout into the two-key document that profile reads; without a layout the key
// is still there, as an empty object.
FigureJson plot_combiner_doc(FigureJson data, FigureJson layout = FigureJson::object()) {
  return {{"data", std::move(data)}, {"layout", std::move(layout)}};
}

// One scatter trace with fixed y values and the given axis titles. The overlay tests vary the
// titles, the profile tests vary x to steer the detected axis type.
FigureJson plot_combiner_scatter_doc(const std::string& xt, const std::string& yt, FigureJson x = {1, 2, 3}) {
  return plot_combiner_doc(FigureJson::array({{{"type", "scatter"}, {"x", std::move(x)}, {"y", {4, 5, 6}}}}),
                           {{"xaxis", {{"title", {{"text", xt}}}}}, {"yaxis", {{"title", {{"text", yt}}}}}});
}

// Builds the view through which build_rows sees a stored result. The figure callback captures the
// shared pointer by value, so the figure, and with it the address used as identity, lives as long
// as the view does. A null figure is allowed and gives a null identity. An absent test stands for
// a result that is known by its name instead.
HolderView holder(std::shared_ptr<FigureJson> fig, std::optional<std::string> test, std::string variables,
                  std::optional<std::string> name = std::nullopt) {
  HolderView v;
  v.identity = fig.get();
  v.figure = [fig]() -> std::shared_ptr<const FigureJson> { return fig; };
  v.test = std::move(test);
  v.describe_variables = [variables] { return variables; };
  v.name = std::move(name);
  v.fig_type = "Scatter";
  return v;
}

}  // namespace

TEST(CombinerColours, TriplesAlphasAndTints) {
  // Each digit of the short form is doubled, so a becomes aa, which is 170.
  EXPECT_EQ(rgb_tuple("#abc"), (Rgb{0xaa, 0xbb, 0xcc}));
  EXPECT_EQ(rgb_tuple(" #a3d9b1 "), (Rgb{163, 217, 177}));
  EXPECT_EQ(rgb_tuple("#a3d9b1ff"), (Rgb{163, 217, 177}));   // the first six digits
  EXPECT_EQ(rgb_tuple("rgb( 1.9 , 2, 3)"), (Rgb{1, 2, 3}));  // cut toward zero
  EXPECT_EQ(rgb_tuple("rgba(10, 20, 30, 0.5)"), (Rgb{10, 20, 30}));
  // None of these gives a triple: colour names, four-digit hex, letters beyond f, too few
  // channels, a negative channel, empty text and other colour functions. Callers have to handle
  // the empty result.
  for (const char* none : {"black", "#abcd", "#ggg", "#12345z", "rgb(1, 2)", "rgb(-1, 2, 3)", "", "hsl(1, 2, 3)"})
    EXPECT_FALSE(rgb_tuple(none)) << none;

  // A zero alpha is written as 0.0 and not as 0, so the text of the result is fixed as well as its
  // value.
  EXPECT_EQ(pcomb::with_alpha("#1f77b4", 0.0), "rgba(31, 119, 180, 0.0)");
  EXPECT_EQ(pcomb::with_alpha("rgb(1, 2, 3)", 0.25), "rgba(1, 2, 3, 0.25)");
  EXPECT_EQ(pcomb::with_alpha("rgb(1, 2, 3)", 0.45), "rgba(1, 2, 3, 0.45)");
  // A colour that cannot be split into channels comes back unchanged, so a named colour stays
  // usable but gets no transparency.
  EXPECT_EQ(pcomb::with_alpha("black", 0.45), "black");

  // Darkening scales each channel toward 0: 163 * 0.65 = 105.95 gives 106, 217 * 0.65 = 141.05
  // gives 141, and 177 * 0.65 = 115.05 gives 115.
  EXPECT_EQ(darken("#a3d9b1", 0.35), "rgb(106, 141, 115)");
  // Step 2 lightens by 0.35 of the distance to 255: 163 + 92 * 0.35 = 195.2 gives 195, and 217 +
  // 38 * 0.35 = 230.3 gives 230.
  EXPECT_EQ(tint("#a3d9b1", 2), "rgb(195, 230, 204)");
  // Halves go to the even neighbour: 30 - 7.5 = 22.5 gives 22, 10 - 2.5 = 7.5 gives 8.
  EXPECT_EQ(mix("rgb(30, 10, 0)", {0, 0, 0}, 0.25), "rgb(22, 8, 0)");
  EXPECT_EQ(mix("black", {0, 0, 0}, 0.5), "black");

  struct Case {
    int k;
    std::string want;
  };
  const std::string hue = "rgb(100, 100, 100)";
  // Steps of zero or less keep the hue. Above that, odd steps darken and even steps lighten, and
  // the strength grows by 0.35 with every pair but stops at 0.75: steps 3 and 4 use 0.7, while
  // step 5 would reach 1.05 and is held at 0.75. Without the cap, later tints would end in plain
  // black or white.
  for (const Case& c : std::vector<Case>{{-1, hue},
                                         {0, hue},
                                         {1, darken(hue, 0.35)},
                                         {2, lighten(hue, 0.35)},
                                         {3, darken(hue, 0.7)},
                                         {4, lighten(hue, 0.7)},
                                         {5, darken(hue, 0.75)},
                                         {8, lighten(hue, 0.75)},
                                         {9, darken(hue, 0.75)}})
    EXPECT_EQ(tint(hue, c.k), c.want) << c.k;
}

TEST(CombinerColours, TransparencyAndColourArrays) {
  // Only an rgba colour with an alpha of zero counts. Spaces inside and around it are accepted,
  // but text after the closing bracket is not.
  EXPECT_TRUE(is_transparent("rgba(0, 0, 0, 0)"));
  EXPECT_TRUE(is_transparent(" rgba( 1 , 2 , 3 , 0.0 ) "));
  EXPECT_FALSE(is_transparent("rgba(1, 2, 3, 0.5)"));
  EXPECT_FALSE(is_transparent("rgb(0, 0, 0)"));
  EXPECT_FALSE(is_transparent("rgba(0, 0, 0, 0) x"));
  // An array holds values for a colour scale when it has numbers and otherwise only nulls. One
  // text entry makes it a list of colours, and an array of nulls alone gives no evidence either
  // way, so it is refused.
  EXPECT_TRUE(is_color_array(FigureJson::array({nullptr, 1.5, 2})));
  EXPECT_FALSE(is_color_array(FigureJson::array({nullptr, "red"})));
  EXPECT_FALSE(is_color_array("red"));
  EXPECT_FALSE(is_color_array(FigureJson::array({nullptr})));
}

TEST(CombinerProfile, KindsTypesTitlesAndColourBars) {
  struct Case {
    const char* what;
    FigureJson fig;
    std::string kind, x_type, y_type;
    bool colorbar;
  };
  // Each row is the smallest document that reaches one decision. A box without x gets a category
  // axis where its groups would stand, and the horizontal box swaps the two. A leading null is
  // passed over when the type is read from the data, and a type declared in the layout beats the
  // data. Axis types stay empty for kinds other than "xy", since there is no single pair to
  // describe. A pie decides the kind even with a scatter beside it.
  const std::vector<Case> cases = {
      {"box without x", plot_combiner_doc(FigureJson::array({{{"type", "box"}, {"y", {1, 2}}}})), "xy", "category",
       "linear", false},
      {"horizontal box", plot_combiner_doc(FigureJson::array({{{"type", "box"}, {"x", {1, 2}}, {"orientation", "h"}}})),
       "xy", "linear", "category", false},
      {"histogram", plot_combiner_doc(FigureJson::array({{{"type", "histogram"}, {"x", {1, 2}}}})), "xy", "linear",
       "linear", false},
      {"dates after a gap", plot_combiner_scatter_doc("", "", FigureJson::array({nullptr, "2024-03-01", "2024-03-02"})),
       "xy", "date", "linear", false},
      {"texts", plot_combiner_scatter_doc("", "", FigureJson::array({"a", "b"})), "xy", "category", "linear", false},
      {"declared type wins",
       plot_combiner_doc(FigureJson::array({{{"type", "scatter"}, {"x", {"a"}}}}), {{"xaxis", {{"type", "log"}}}}),
       "xy", "log", "linear", false},
      {"second pair of axes",
       plot_combiner_doc(FigureJson::array({{{"type", "scatter"}}, {{"xaxis", "x2"}, {"yaxis", "y2"}}})), "multi_xy",
       "", "", false},
      {"numbered axis in the layout",
       plot_combiner_doc(FigureJson::array({{{"type", "scatter"}}}), {{"yaxis3", FigureJson::object()}}), "multi_xy",
       "", "", false},
      {"pie", plot_combiner_doc(FigureJson::array({{{"type", "pie"}}, {{"type", "scatter"}}})), "domain", "", "",
       false},
      {"polar", plot_combiner_doc(FigureJson::array({{{"type", "scatterpolar"}}})), "polar", "", "", false},
      {"heatmap", plot_combiner_doc(FigureJson::array({{{"type", "heatmap"}, {"z", {{1}}}}})), "xy", "linear", "linear",
       true},
      {"heatmap without scale", plot_combiner_doc(FigureJson::array({{{"type", "heatmap"}, {"showscale", false}}})),
       "xy", "linear", "linear", false},
      {"marker scale", plot_combiner_doc(FigureJson::array({{{"type", "scatter"}, {"marker", {{"showscale", true}}}}})),
       "xy", "linear", "linear", true},
  };
  for (const Case& c : cases) {
    const FigureProfile p = profile(c.fig);
    EXPECT_EQ(p.kind, c.kind) << c.what;
    EXPECT_EQ(p.x_type, c.x_type) << c.what;
    EXPECT_EQ(p.y_type, c.y_type) << c.what;
    EXPECT_EQ(p.has_colorbar, c.colorbar) << c.what;
  }
  const FigureProfile s = profile(fixture("scatter.json"));
  EXPECT_EQ(s.x_title, "Age");
  EXPECT_EQ(s.y_title, "Weight");
  EXPECT_EQ(s.trace_types, std::vector<std::string>{"scatter"});
  // A document must be an object whose data is a list; other shapes throw instead of giving an
  // empty profile.
  EXPECT_THROW(profile(FigureJson::array()), std::invalid_argument);
  EXPECT_THROW(profile({{"data", 3}}), std::invalid_argument);
}

TEST(CombinerProfile, OverlayGrades) {
  const FigureProfile box = profile(plot_combiner_doc(FigureJson::array({{{"type", "box"}, {"y", {1, 2}}}})));
  const FigureProfile hist = profile(plot_combiner_doc(FigureJson::array({{{"type", "histogram"}, {"x", {1, 2}}}})));
  const FigureProfile heat = profile(plot_combiner_doc(FigureJson::array({{{"type", "heatmap"}, {"z", {{1}}}}})));
  const FigureProfile multi = profile(plot_combiner_doc(FigureJson::array({{{"type", "scatter"}}, {{"xaxis", "x2"}}})));
  const FigureProfile empty = profile(plot_combiner_doc(FigureJson::array()));
  const FigureProfile age_weight = profile(plot_combiner_scatter_doc("Age", "Weight"));
  const FigureProfile age_height = profile(plot_combiner_scatter_doc("Age", "Height"));
  const FigureProfile bmi_weight = profile(plot_combiner_scatter_doc("BMI", "Weight"));
  const FigureProfile bmi_height = profile(plot_combiner_scatter_doc("BMI", "Height"));
  using P = std::pair<std::string, std::string>;
  // A null base means that nothing is picked yet, so even a heatmap is accepted as the first
  // figure.
  EXPECT_EQ(overlay_compatibility(nullptr, heat), (P{"green", "pcomb_reason_first"}));
  // The box has a category x axis and the histogram a linear one, so the two cannot share an axis.
  EXPECT_EQ(overlay_compatibility(&box, hist), (P{"red", "pcomb_reason_axis_type"}));
  // Both profiles have the same linear axes, so the refusal comes from the heatmaps and not from
  // the axis types.
  EXPECT_EQ(overlay_compatibility(&heat, heat), (P{"red", "pcomb_reason_heatmap"}));
  EXPECT_EQ(overlay_compatibility(&age_weight, multi), (P{"red", "pcomb_reason_not_xy"}));
  // The base's three tests come before the other's: an empty base against a multi-axis figure.
  EXPECT_EQ(overlay_compatibility(&empty, multi), (P{"red", "pcomb_reason_empty"}));
  // With matching axis types the titles set the grade: both equal is green, and one or none equal
  // is yellow, with the reason naming which axis agrees.
  EXPECT_EQ(overlay_compatibility(&age_weight, age_weight), (P{"green", "pcomb_reason_same_axes"}));
  EXPECT_EQ(overlay_compatibility(&age_weight, age_height), (P{"yellow", "pcomb_reason_same_x"}));
  EXPECT_EQ(overlay_compatibility(&age_weight, bmi_weight), (P{"yellow", "pcomb_reason_same_y"}));
  EXPECT_EQ(overlay_compatibility(&age_weight, bmi_height), (P{"yellow", "pcomb_reason_diff_axes"}));
}

TEST(CombinerRows, KeysOccurrencesAndSkippedHolders) {
  set_language("en");
  auto a = std::make_shared<FigureJson>(plot_combiner_scatter_doc("Age", "Weight"));
  auto bad = std::make_shared<FigureJson>(FigureJson{{"data", "not a list"}});
  HolderView none = holder(nullptr, "T-Test", "x");
  // A stored result whose figure can no longer be had: the callback works but returns null.
  none.figure = [] { return std::shared_ptr<const FigureJson>(); };
  HolderView throwing = holder(a, "ANOVA", "ignored");
  // A failing description must not cost the user the figure: the row is kept with empty variables.
  throwing.describe_variables = []() -> std::string { throw std::runtime_error("gone"); };
  // Five holders give three rows. The null figure and the one whose data is not a list are
  // dropped, while the same holder passed twice stays as two rows.
  const std::vector<Row> rows = build_rows(
      {holder(a, "T-Test", "a and b"), none, holder(bad, "T-Test", "c"), holder(a, "T-Test", "a and b"), throwing},
      SOURCE_QSTAT, "Quick Statistics");
  ASSERT_EQ(rows.size(), 3u);
  // A key is source, test and variables joined by bars, then a count of earlier rows with the same
  // three parts. The count keeps repeats apart: #0 for the first, #1 for the second.
  EXPECT_EQ(rows[0].key, "qstat|T-Test|a and b#0");
  EXPECT_EQ(rows[1].key, "qstat|T-Test|a and b#1");
  EXPECT_EQ(rows[2].key, "qstat|ANOVA|#0");
  EXPECT_EQ(rows[2].label(), "ANOVA");
  EXPECT_EQ(rows[0].plot_type, "Scatter");
  EXPECT_EQ(rows[0].source_label, "Quick Statistics");

  // Without a test the category takes its place in the key, and the result's name stands in for
  // the variables.
  const std::vector<Row> vars =
      build_rows({holder(a, std::nullopt, "", "Weight|x#1")}, SOURCE_DESC, "Data Summary", "Descriptive");
  ASSERT_EQ(vars.size(), 1u);
  // The name may itself contain a bar or a number sign, so a key is fit for comparing but cannot
  // be split back into its parts.
  EXPECT_EQ(vars[0].key, "desc|Descriptive|Weight|x#1#0");
  EXPECT_EQ(vars[0].variables, "Weight|x#1");
  EXPECT_TRUE(build_rows({}, SOURCE_CSTAT, "Custom Statistics").empty());
}

TEST(CombinerRows, GradingUntickesAgainstTheFirstTickedRowInListOrder) {
  // The reason text below is compared in English, and the language is a setting shared by the
  // whole process.
  set_language("en");
  auto scatter = std::make_shared<FigureJson>(plot_combiner_scatter_doc("Age", "Weight"));
  auto heat = std::make_shared<FigureJson>(plot_combiner_doc(FigureJson::array({{{"type", "heatmap"}, {"z", {{1}}}}})));
  auto other = std::make_shared<FigureJson>(plot_combiner_scatter_doc("Age", "Height"));
  std::vector<Row> rows =
      build_rows({holder(scatter, "T-Test", "a"), holder(heat, "Pearson", "b"), holder(other, "T-Test", "c")},
                 SOURCE_QSTAT, "Quick Statistics");
  for (Row& r : rows) r.selected = true;
  // A grid gives each figure its own axes, so nothing is compared: all rows are green, carry no
  // reason and stay ticked.
  grade_rows(rows, MODE_GRID);
  for (const Row& r : rows) {
    EXPECT_EQ(r.status, "green");
    EXPECT_TRUE(r.reason.empty());
    EXPECT_TRUE(r.selected);
  }
  // The first ticked row in list order becomes the base. The heatmap is refused and loses its
  // tick, so a selection made in grid mode cannot carry a red row into an overlay. The third row
  // shares only the Age axis, which is yellow and keeps its tick.
  grade_rows(rows, MODE_OVERLAY);
  EXPECT_EQ(rows[0].reason, "pcomb_reason_base");
  EXPECT_EQ(rows[0].reason_text(), "first selected — the others are compared to this one");
  EXPECT_EQ(rows[1].status, "red");
  EXPECT_FALSE(rows[1].selected);
  EXPECT_FALSE(rows[1].selectable());
  EXPECT_EQ(rows[2].status, "yellow");
  EXPECT_TRUE(rows[2].selected);

  for (Row& r : rows) r.selected = false;
  grade_rows(rows, MODE_OVERLAY);  // nothing ticked: everything is graded as a first pick
  EXPECT_EQ(rows[1].status, "green");
  EXPECT_EQ(rows[1].reason, "pcomb_reason_first");
}

TEST(CombinerSources, FrozenCopiesAndLabels) {
  auto fig = std::make_shared<FigureJson>(plot_combiner_scatter_doc("Age", "Weight"));
  std::vector<Row> rows = build_rows({holder(fig, "T-Test", "a and b")}, SOURCE_QSTAT, "Quick Statistics");
  // The source takes its own copy of the figure and its profile, so the edit to the shared
  // original on the next line must not show in either.
  const SourceFigure s = SourceFigure::from_row(rows[0]);
  (*fig)["layout"]["xaxis"]["title"]["text"] = "changed";
  EXPECT_EQ(s.profile.x_title, "Age");
  EXPECT_EQ(s.figure["layout"]["xaxis"]["title"]["text"], "Age");
  EXPECT_EQ(s.key, "qstat|T-Test|a and b#0");

  // The short name drops the explanation in brackets and trims the spaces around what is left.
  EXPECT_EQ(short_test_name("ANOVA (Analysis of Variance)"), "ANOVA");
  EXPECT_EQ(short_test_name("  T-Test "), "T-Test");
  EXPECT_EQ(short_test_name(""), "");

  using test_combiner::source;
  const FigureJson f = plot_combiner_scatter_doc("", "");
  std::vector<SourceFigure> srcs = {source(f, "a and b", "T-Test"), source(f, "a and b", "Mann-Whitney U Test"),
                                    source(f, "a and b", "T-Test"), source(f, "c", "ANOVA (Analysis of Variance)"),
                                    source(f, "", "Chi-Square"),    source(f, "", "Chi-Square")};
  // Labels start as the variables and grow only where they clash. "a and b" occurs three times, so
  // each gets its short test name; two of those are still equal, so the later one gets #2. "c" is
  // unique and stays bare.
  disambiguate_labels(srcs);
  EXPECT_EQ(srcs[0].label, "a and b (T-Test)");
  EXPECT_EQ(srcs[1].label, "a and b (Mann-Whitney U Test)");
  EXPECT_EQ(srcs[2].label, "a and b (T-Test) #2");
  EXPECT_EQ(srcs[3].label, "c");
  // Two sources without variables share the empty text: the test name, its short name, then #2.
  EXPECT_EQ(srcs[4].label, "Chi-Square (Chi-Square)");
  EXPECT_EQ(srcs[5].label, "Chi-Square (Chi-Square) #2");
}

TEST(CombinerOptions, PalettesAndDefaults) {
  set_language("en");
  EXPECT_EQ(palette_keys(), (std::vector<std::string>{"plotly", "safe", "dark", "pastel"}));
  EXPECT_EQ(palette_label("safe"), "Colour-blind safe");
  // An unknown palette key falls back to plotly instead of failing.
  EXPECT_EQ(palette_colors("nope"), palette_colors("plotly"));
  EXPECT_EQ(palette_colors("safe").front(), "#E69F00");
  // The given options are laid over the defaults: columns is replaced, cell_width is filled in,
  // and a key without a default is kept.
  const FigureJson o = merged_options({{"columns", 3}, {"extra", 1}});
  EXPECT_EQ(o["columns"], 3);
  EXPECT_EQ(o["extra"], 1);
  EXPECT_EQ(o["cell_width"], 520);
  std::vector<std::string> keys;
  // Begin and end come from two separate calls, so default_options has to return a reference to
  // one lasting object. The order of the keys is checked too, which relies on FigureJson keeping
  // insertion order.
  for (auto it = default_options().begin(); it != default_options().end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys,
            (std::vector<std::string>{"title", "columns", "share_x", "share_y", "subplot_titles", "show_legend",
                                      "palette", "keep_annotations", "secondary_y", "cell_width", "cell_height"}));
}
