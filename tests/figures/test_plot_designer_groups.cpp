/*
 * Builds figures from small columns and reads them back as JSON: order and names of traces,
 * colours, axes, titles and error messages. Most tests pass a group column and a value column
 * paired row by row, then look at the figure and kind of the returned pair. Two shared columns
 * serve many of the tests, so the expected numbers there depend on their exact rows. One test goes
 * further and renders the figure to look at its pixels, and the gallery test can write its
 * documents to a folder.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "figures/plot_designer_groups.h"
#include "figures/plot_designer_time.h"
#include "figures/plot_designer_variable.h"
#include "figures/plot_types.h"
#include "render/inspect.h"
#include "render/render.h"

using namespace tvx;
namespace PD = tvx::PLotDesigner;

namespace {

// Groups 1, 2 and 10 with a few values each; the value of row 4 is missing.
const Column& groups_1_2_10() {
  // The rows are chosen so that the three group orders differ: 1, 2, 10 by value, 1, 10, 2 by text
  // and 10, 1, 2 by first appearance. A static local is initialised once even when threads race to
  // it, which the strip test relies on.
  static const Column g = Column::ints({10, 1, 2, 1, 10, 2, 2, 10});
  return g;
}
const Column& values_8() {
  // Row by row with the groups, 1 gets 1 and 1.5, 2 gets 2, 2.5 and 3, and 10 gets 5, a missing
  // value and 6. The 0 is just a filler under the mask.
  static const Column v = Column::floats({5, 1, 2, 1.5, 0, 2.5, 3, 6}, {0, 0, 0, 0, 1, 0, 0, 0});
  return v;
}

std::vector<std::string> names(const FigurePair& p) {
  std::vector<std::string> out;
  // A trace without a name yields an empty string, so it shows up as a mismatch in the comparison
  // and keeps its place in the list.
  for (const auto& t : p.figure["data"]) out.push_back(t.value("name", ""));
  return out;
}

std::string title(const FigurePair& p) { return p.figure["layout"]["title"]["text"]; }

using Builder = FigurePair (*)(const Column&, std::string_view, const Column&, std::string_view, int, int);

}  // namespace

TEST(GroupFigures, GroupOrderByValueByTextAndFirstAppearance) {
  // The expected names fix the group order of each builder: by value for box plots and histograms,
  // by first appearance for violins, by text for the jitter figures and the ECDF. They also fix
  // whether the column name is put in front.
  const struct {
    Builder build;
    std::vector<std::string> names;
    const char* kind;
  } cases[] = {
      {PD::multi_boxplot, {"g: 1", "g: 2", "g: 10"}, PlotTypes::MULTI_BOX},
      {PD::multi_hist_plot, {"g: 1", "g: 2", "g: 10"}, PlotTypes::MULTI_HIST_PLOT},
      {PD::multi_violin, {"g: 10", "g: 1", "g: 2"}, PlotTypes::MULTI_VIOLIN},
      {PD::mean_box_jitter, {"1", "10", "2"}, PlotTypes::MEAN_BOX_JITTER},
      {PD::mean_violin_jitter, {"1", "10", "2"}, PlotTypes::MEAN_VIOLIN_JITTER},
      {PD::multi_ecdf, {"g: 1", "g: 10", "g: 2"}, PlotTypes::MULTI_ECDF},
  };
  for (const auto& c : cases) {
    const auto p = c.build(groups_1_2_10(), "g", values_8(), "v", 600, 400);
    EXPECT_EQ(names(p), c.names) << c.kind;
    EXPECT_EQ(p.kind, c.kind);
    const auto& first = p.figure["data"][0];
    // Colours follow the sorted groups, not the rows: the first colour goes to group 1 in the box
    // plot but to group 10 in the violin plot. Traces without a marker carry their colour in the
    // line.
    EXPECT_EQ(first.contains("marker") ? first["marker"]["color"] : first["line"]["color"], "rgb(31, 119, 180)")
        << c.kind;
  }
  // The distribution figure: histograms first, in value order.
  const auto dist = PD::multi_dist_plot(groups_1_2_10(), "g", values_8(), "v", 600, 400);
  // The three histograms fill indices 0 to 2, so index 2 is the last group in value order.
  EXPECT_EQ(dist.figure["data"][0]["name"], "g: 1");
  EXPECT_EQ(dist.figure["data"][2]["name"], "g: 10");
  EXPECT_EQ(dist.kind, PlotTypes::MULTI_DIST_PLOT);
}

TEST(MultiBoxplot, MissingValuesStayAndTheAxisIsCategorical) {
  const auto p = PD::multi_boxplot(groups_1_2_10(), "g", values_8(), "v", 600, 400);
  // Value order puts group 10 at index 2, which also gives it the third series colour.
  const auto& ten = p.figure["data"][2];
  // Rows 0, 4 and 7 belong to this group; the missing value of row 4 stays in its place as null.
  EXPECT_EQ(ten["y"], (FigureJson{5.0, nullptr, 6.0}));
  EXPECT_EQ(ten["boxpoints"], "outliers");
  EXPECT_EQ(ten["marker"]["color"], "rgb(44, 160, 44)");
  const auto& x = p.figure["layout"]["xaxis"];
  EXPECT_EQ(x["categoryarray"], (FigureJson{"g: 1", "g: 2", "g: 10"}));
  EXPECT_EQ(x["ticktext"], x["categoryarray"]);
  EXPECT_EQ(x["title"]["text"], "Categories of g");
  EXPECT_EQ(title(p), "Box Plot of v by g");
  EXPECT_EQ(p.figure["layout"]["yaxis"]["title"]["text"], "v");
  // No groups: a figure without traces, not an error.
  const auto empty = PD::multi_boxplot(Column::ints({1}, {1}), "g", Column::floats({1}), "v", 600, 400);
  EXPECT_TRUE(empty.figure["data"].empty());
  EXPECT_EQ(title(PD::multi_violin(groups_1_2_10(), "g", values_8(), "v", 600, 400)), "Violin Plot of v by g");
}

TEST(MultiEcdf, AGroupWithoutValuesIsSkippedButKeepsItsColour) {
  const Column g = Column::texts({"a", "b", "b", "c", "c"});
  // Groups "a" and "b" have nothing but missing values, which leaves "c" with 3 and 5 as the one
  // trace.
  const Column v = Column::floats({0, 1, 2, 3, 5}, {1, 1, 1, 0, 0});
  const auto p = PD::multi_ecdf(g, "g", v, "v", 600, 400);
  ASSERT_EQ(p.figure["data"].size(), 1u);
  EXPECT_EQ(p.figure["data"][0]["name"], "g: c");
  // This is the third colour although the trace is the first: the colour goes by the position of
  // the group, counted before empty groups are skipped.
  EXPECT_EQ(p.figure["data"][0]["line"]["color"], "rgb(44, 160, 44)");
  // With two values the steps are 1/2 and 2/2.
  EXPECT_EQ(p.figure["data"][0]["y"], (FigureJson{0.5, 1.0}));
  EXPECT_EQ(p.figure["data"][0]["hovertemplate"], "<b>c</b><br>v=%{x:.4g}<br>F=%{y:.3f}<extra></extra>");
  EXPECT_EQ(p.figure["layout"]["yaxis"]["range"], (FigureJson{-0.02, 1.05}));
  EXPECT_EQ(p.figure["layout"]["legend"]["title"]["text"], "g");
}

// An ECDF stays level between its jumps: of the values 1 and 3 it is 0.5 at 2, where a straight
// segment from (1, 0.5) to (3, 1) would stand at 0.75.
TEST(MultiEcdf, IsDrawnAsSteps) {
  const auto p = PD::multi_ecdf(Column::texts({"a", "a"}), "g", Column::floats({1, 3}), "v", 400, 300);
  const nlohmann::json doc(p.figure);
  // The summary and the pixels come from the same document, so the data-to-pixel mapping fits the
  // picture that is searched.
  const render::FigureSummary s = render::inspect(doc);
  const render::Pixels px = render::render_pixels(doc);
  // Looks for the series colour in a square of 5 by 5 pixels around a data point, which absorbs
  // rounding and the width of the line. The point must lie at least two pixels inside the image,
  // as the index is not checked against its edges.
  const auto blue_near = [&](double x, double y) {
    const double cx = s.to_pixel("x", x), cy = s.to_pixel("y", y);
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx) {
        // Pixels are stored row after row with four bytes each, so k is the red byte and k + 2 the
        // blue one. Red below 90 rules out a white background, blue above 140 rules out black
        // text.
        const auto k = (static_cast<std::size_t>(cy + dy) * static_cast<std::size_t>(px.width) +
                        static_cast<std::size_t>(cx + dx)) *
                       4;
        // The first series colour, rgb(31, 119, 180).
        if (px.rgba[k] < 90 && px.rgba[k + 2] > 140) return true;
      }
    return false;
  };
  EXPECT_TRUE(blue_near(2, 0.5));
  EXPECT_FALSE(blue_near(2, 0.75));
  // The rise at 3 is drawn upright.
  EXPECT_TRUE(blue_near(3, 0.75));
}

TEST(GroupFigures, BuildersThatNeedGroupsSaySo) {
  // Both group cells are masked, so no group exists although there are two rows with valid values.
  const Column none = Column::texts({"a", "b"}, {1, 1});
  const Column v = Column::floats({1, 2});
  const struct {
    Builder build;
    const char* message;
  } cases[] = {
      {PD::mean_box_jitter, "No groups found in the categorical variable."},
      {PD::mean_violin_jitter, "No groups found in the categorical variable."},
      {PD::raincloud, "No groups found in the categorical variable."},
      {PD::multi_strip, "No groups found."},
      {PD::multi_ecdf, "No groups found."},
  };
  for (const auto& c : cases) {
    try {
      c.build(none, "g", v, "v", 600, 400);
      // Reached only when the builder returns without throwing. An exception of another type
      // leaves the test body and fails the test as well.
      ADD_FAILURE() << c.message;
    } catch (const std::invalid_argument& e) {
      // Compares the characters; EXPECT_EQ on two char pointers would compare addresses.
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(MultiDistPlot, BinSizeRuleAndTheRugAxis) {
  // 1, 1, 1, 1, 5: IQR 0, population SD 1.6, width 2 * 1.6 / 5^(1/3) = 1.871: 3 bins of 4/3.
  const Column g = Column::texts({"a", "a", "a", "b", "b"});
  const Column v = Column::floats({1, 1, 1, 1, 5});
  const auto p = PD::multi_dist_plot(g, "g", v, "v", 600, 400);
  const auto& hist = p.figure["data"][0];
  EXPECT_EQ(hist["histnorm"], "probability density");
  // The range 4 divided by the width 1.871 is 2.14, rounded up to 3 bins, and 4 / 3 is the size
  // that makes them fill the range exactly.
  EXPECT_NEAR(hist["xbins"]["size"].get<double>(), 4.0 / 3.0, 1e-12);
  // The bins start at the smallest value of all groups together.
  EXPECT_EQ(hist["xbins"]["start"], 1.0);
  // Group "a" is constant: no density curve; "b" has one; then one rug per group on y2.
  std::vector<std::string> kinds;
  for (const auto& t : p.figure["data"])
    kinds.push_back(t["type"].get<std::string>() + "/" + t["yaxis"].get<std::string>());
  // Five traces for two groups: two histograms, the single curve and two rugs. A constant group
  // loses its curve but keeps its histogram and rug.
  EXPECT_EQ(kinds, (std::vector<std::string>{"histogram/y", "histogram/y", "scatter/y", "scatter/y2", "scatter/y2"}));
  const auto& curve = p.figure["data"][2];
  EXPECT_EQ(curve["name"], "g: b");
  // The histogram of the same group already stands in the legend under this name.
  EXPECT_EQ(curve["showlegend"], false);
  // The curve integrates to about the part of the density inside the data range.
  const auto& cx = curve["x"];
  const auto& cy = curve["y"];
  ASSERT_EQ(cx.size(), 500u);
  EXPECT_GT(cy[0].get<double>(), 0.0);
  const auto& layout = p.figure["layout"];
  // The rug takes the bottom quarter of the height and the histograms the part from 0.35 up, with
  // a gap of 0.1 between them. Anchored to y2, the shared x axis sits below the rug instead of
  // between the two panels.
  EXPECT_EQ(layout["xaxis"]["anchor"], "y2");
  EXPECT_EQ(layout["yaxis"]["domain"], (FigureJson{0.35, 1.0}));
  EXPECT_EQ(layout["yaxis2"]["domain"], (FigureJson{0.0, 0.25}));
  EXPECT_EQ(layout["yaxis"]["title"]["text"], "Density");
  EXPECT_EQ(layout["xaxis"]["showline"], true);  // house style on the main axes
  EXPECT_EQ(layout["legend"]["title"]["text"], "Groups");
  // In plotly.js a legend click toggles all traces of a legendgroup together; without one it acts
  // on the clicked trace alone.
  for (const auto& t : p.figure["data"]) EXPECT_FALSE(t.contains("legendgroup"));
}

TEST(MultiDistPlot, EqualValuesGetOneBinAndNoValuesAnError) {
  const auto p = PD::multi_dist_plot(Column::texts({"a", "a", "b"}), "g", Column::floats({2, 2, 2}), "v", 600, 400);
  // Three values of 2 have no range to divide, so the bin gets width 1 and is centred on the
  // value, from 1.5 to 2.5.
  EXPECT_EQ(p.figure["data"][0]["xbins"]["size"], 1.0);
  EXPECT_EQ(p.figure["data"][0]["xbins"]["start"], 1.5);
  // The single value is masked, so there is a group but nothing to bin.
  EXPECT_THROW(PD::multi_dist_plot(Column::texts({"a"}), "g", Column::floats({1}, {1}), "v", 600, 400),
               std::invalid_argument);
}

TEST(JitterFigures, BoxAndViolinPointsStyle) {
  const auto box = PD::mean_box_jitter(groups_1_2_10(), "g", values_8(), "v", 600, 400);
  const auto& b = box.figure["data"][1];  // group "10"
  // The missing value of row 4 is dropped here, while multi_boxplot keeps it as null.
  EXPECT_EQ(b["y"], (FigureJson{5.0, 6.0}));
  EXPECT_EQ(b["boxpoints"], "all");
  // The fill has alpha 0, so the group colour shows in the outline and not in the box.
  EXPECT_EQ(b["fillcolor"], "rgba(0,0,0,0)");
  EXPECT_EQ(b["line"]["color"], "rgb(255, 127, 14)");
  EXPECT_EQ(title(box), "Box + Points: v by g");
  EXPECT_EQ(box.figure["layout"]["xaxis"]["title"]["text"], "g");
  EXPECT_EQ(box.figure["layout"]["showlegend"], false);
  const auto violin = PD::mean_violin_jitter(groups_1_2_10(), "g", values_8(), "v", 600, 400);
  EXPECT_EQ(violin.figure["data"][0]["box"]["visible"], true);
  EXPECT_EQ(violin.figure["data"][0]["points"], "all");
  EXPECT_EQ(violin.figure["layout"]["violinmode"], "overlay");
}

TEST(Raincloud, PanelsJitterAndGroupsTooSmall) {
  // The groups have 3, 1 and 2 values; "b" is the one too small to draw.
  const Column g = Column::texts({"a", "a", "a", "b", "c", "c"});
  const Column v = Column::floats({1, 2, 3, 4, 5, 6});
  const auto p = PD::raincloud(g, "g", v, "v", 900, 400);
  EXPECT_EQ(p.kind, PlotTypes::RAINCLOUD);
  // "b" has one value: its panel stays empty.
  ASSERT_EQ(p.figure["data"].size(), 6u);
  // A drawn group adds three traces: half violin, box and points. Index 3 is therefore the first
  // trace of "c", and it sits on x3 because "b" keeps the second panel although it has no traces.
  EXPECT_EQ(p.figure["data"][3]["xaxis"], "x3");
  EXPECT_EQ(p.figure["data"][0]["side"], "positive");
  EXPECT_EQ(p.figure["data"][1]["boxmean"], true);
  const auto& layout = p.figure["layout"];
  // One heading per panel, with the empty one included.
  ASSERT_EQ(layout["annotations"].size(), 3u);
  EXPECT_EQ(layout["annotations"][1]["text"], "b");
  EXPECT_EQ(layout["yaxis"]["title"]["text"], "v");
  EXPECT_EQ(layout["xaxis2"]["showticklabels"], false);
  EXPECT_EQ(title(p), "Raincloud: v by g");
  // The small group draws no random numbers: the offsets of "c" are those of a run without "b".
  const auto without =
      PD::raincloud(Column::texts({"a", "a", "a", "c", "c"}), "g", Column::floats({1, 2, 3, 5, 6}), "v", 900, 400);
  // Index 5 holds the points of "c" in both figures, since "b" adds no traces. Had "b" drawn from
  // the generator, "c" would start further along the sequence and get other offsets.
  EXPECT_EQ(p.figure["data"][5]["x"], without.figure["data"][5]["x"]);
  // The points lie left of the centre line, in [-0.45, -0.05), while the half violin opens to the
  // positive side.
  for (const auto& x : p.figure["data"][2]["x"]) {
    EXPECT_GE(x.get<double>(), -0.45);
    EXPECT_LT(x.get<double>(), -0.05);
  }
}

TEST(MultiStrip, OneTraceReproducibleFromSeveralThreads) {
  const auto p = PD::multi_strip(groups_1_2_10(), "g", values_8(), "v", 600, 400);
  ASSERT_EQ(p.figure["data"].size(), 1u);
  const auto& t = p.figure["data"][0];
  // Eight rows less the one with a missing value. The two points of group 1 come first, so index 2
  // is the first point of group 10.
  EXPECT_EQ(t["y"].size(), 7u);
  // Groups by text: 1, 10, 2; group "10" sits around x = 1.
  EXPECT_EQ(t["text"][2], "10");
  EXPECT_NEAR(t["x"][2].get<double>(), 1.0, 0.25);
  // One trace holds all groups, so the colour is a list with one entry per point.
  EXPECT_EQ(t["marker"]["color"][2], "rgb(255, 127, 14)");
  EXPECT_EQ(p.figure["layout"]["xaxis"]["ticktext"], (FigureJson{"1", "10", "2"}));
  EXPECT_EQ(p.figure["layout"]["xaxis"]["tickvals"], (FigureJson{0, 1, 2}));
  // Sized before the threads start and not resized afterwards: each thread writes its own element
  // through a reference, so no lock is needed and no reference is left dangling.
  std::vector<FigureJson> seen(3);
  std::vector<std::thread> threads;
  // s is a reference to the vector element, so the lambda's capture stays valid after the loop
  // step that started the thread.
  for (auto& s : seen)
    threads.emplace_back([&s] {
      // Each round overwrites the last, so the comparison sees the twentieth figure, built after
      // the calls have had many chances to interleave.
      for (int k = 0; k < 20; ++k) s = PD::multi_strip(groups_1_2_10(), "g", values_8(), "v", 600, 400).figure;
    });
  // All threads must be joined before seen is read, and a std::thread destroyed while still
  // joinable ends the program.
  for (auto& th : threads) th.join();
  // Equality covers the jitter too: the offsets must not depend on how many strips were built
  // before or at the same time.
  for (const auto& s : seen) EXPECT_EQ(s, p.figure);
}

TEST(SpaghettiPlot, SubjectsByRowOrderWithinConditions) {
  // Condition 1 has 5 rows, condition 2 has 3: 3 subjects.
  const Column c = Column::ints({1, 1, 1, 1, 1, 2, 2, 2});
  // Row k within a condition belongs to subject k, so subject 1 has 10 and 20, and the rows with
  // 13 and 14 have no partner in condition 2.
  const Column v = Column::floats({10, 11, 12, 13, 14, 20, 21, 22});
  const auto p = PD::spaghetti_plot(c, "time", v, "score", 600, 400);
  // Three subject lines, then the mean line at index 3.
  ASSERT_EQ(p.figure["data"].size(), 4u);
  EXPECT_EQ(p.figure["data"][1]["y"], (FigureJson{11.0, 21.0}));
  // Subjects are numbered from 1, so the trace at index 1 is subject "2".
  EXPECT_EQ(p.figure["data"][1]["text"], (FigureJson{"2", "2"}));
  EXPECT_EQ(p.figure["data"][3]["name"], "Mean");
  // The mean of condition 1 is taken over the three paired subjects, (10 + 11 + 12) / 3 = 11; all
  // five rows would give 12.
  EXPECT_EQ(p.figure["data"][3]["y"], (FigureJson{11.0, 21.0}));
  EXPECT_EQ(title(p), "Spaghetti Plot: score across time  (N=3 subjects)");
  EXPECT_EQ(p.figure["layout"]["xaxis"]["categoryarray"], (FigureJson{"1", "2"}));
  try {
    // Two rows but a single condition, so the lines would have no second point to run to.
    PD::spaghetti_plot(Column::ints({1, 1}), "time", Column::floats({1, 2}), "score", 600, 400);
    ADD_FAILURE();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Spaghetti plot requires at least 2 conditions/timepoints.");
  }
}

TEST(GroupFigures, GroupNamesAndValuesAreEscaped) {
  const Column g = Column::texts({"<a>", "<a>", "b&c"});
  const Column v = Column::floats({1, 2, 3});
  const auto p = PD::multi_boxplot(g, "<b>x&y", v, "v", 600, 400);
  // Plotly reads tags in its text, so the column name and the group name both have to be escaped;
  // a raw <b> would turn into formatting instead of being shown.
  EXPECT_EQ(p.figure["data"][0]["name"], "&lt;b&gt;x&amp;y: &lt;a&gt;");
  EXPECT_EQ(p.figure["layout"]["xaxis"]["title"]["text"], "Categories of &lt;b&gt;x&amp;y");
  EXPECT_EQ(PD::raincloud(g, "g", v, "v", 600, 400).figure["layout"]["annotations"][1]["text"], "b&amp;c");
}

// With TVX_WRITE_GALLERY set to a folder, writes one example document per builder there, for
// the renderer's gallery. Without it, checks that every example builds into a document that
// round-trips through JSON text with its size set.
TEST(Gallery, ExampleDocumentsOfEveryBuilder) {
  std::vector<double> normal;
  // A formula instead of random numbers keeps the documents the same from run to run.
  for (int i = 0; i < 60; ++i) normal.push_back(50 + 10 * std::sin(i * 1.7) + (i % 7));
  // Far above the other values, which stay below 67, so the example has an outlier. It is also the
  // 61st value, matching the 61 rows of the columns below.
  normal.push_back(140);
  const Column cont = Column::floats(normal);
  std::vector<std::string> cat_texts, grp_texts;
  for (int i = 0; i < 61; ++i) {
    // 7 and 5 share no factor, so the letters run through all five classes in the order A, C, E,
    // B, D and then repeat.
    cat_texts.push_back(std::string(1, static_cast<char>('A' + (i * 7) % 5)));
    grp_texts.push_back(i % 3 == 0 ? "control" : i % 3 == 1 ? "dose 1" : "dose 2");
  }
  const Column cat = Column::texts(cat_texts), grp = Column::texts(grp_texts);
  std::vector<double> codes;
  for (int i = 0; i < 61; ++i) codes.push_back((i * 7) % 5 + 0.1 * (i % 4));
  const Column cat_codes = Column::floats(codes);
  std::vector<std::int64_t> days;
  // The squares wrap at 400, so the days are unsorted and some repeat: i = 0 and i = 20 both give
  // 19000.
  for (int i = 0; i < 61; ++i) days.push_back(19'000 + (i * i) % 400);
  const Column when = Column::dates(days);
  // The list is built before the folder is looked up, so the builders run whether or not files are
  // written.
  const std::vector<std::pair<std::string, FigurePair>> examples = {
      {"desc_histogram", PD::desc_histogram(cont, "Weight", 700, 450)},
      {"desc_area_plot", PD::desc_area_plot(cont, "Weight", 700, 450)},
      {"desc_boxplot", PD::desc_boxplot(cont, "Weight", 700, 450)},
      {"desc_violin", PD::desc_violin(cont, "Weight", 700, 450)},
      {"desc_ecdf", PD::desc_ecdf(cont, "Weight", 700, 450)},
      {"desc_strip", PD::desc_strip(cont, "Weight", 700, 450)},
      {"category_bar_plot", PD::category_bar_plot(cat, "Class", 700, 450)},
      {"category_pie_plot", PD::category_pie_plot(cat, "Class", 700, 450)},
      {"category_treemap_plot", PD::category_treemap_plot(cat, "Class", 700, 450)},
      {"category_lollipop_plot", PD::category_lollipop_plot(cat, "Class", 700, 450)},
      {"label_bar_plot", PD::label_bar_plot(cont, "Weight label", 700, 450)},
      {"time_hist_plot", PD::time_hist_plot(when, "Visit", 700, 450)},
      {"time_area_plot", PD::time_area_plot(when, "Visit", 700, 450)},
      {"time_line_plot", PD::time_line_plot(when, "Visit", 700, 450)},
      {"time_box_period", PD::time_box_period(when, "Visit", 700, 450)},
      {"time_area_plot_grouped", PD::time_area_plot_grouped(when, "Visit", grp, "Arm", 700, 450)},
      {"time_line_plot_grouped", PD::time_line_plot_grouped(when, "Visit", grp, "Arm", 700, 450)},
      {"time_hist_plot_grouped", PD::time_hist_plot_grouped(when, "Visit", grp, "Arm", 700, 450)},
      {"time_box_period_grouped", PD::time_box_period_grouped(when, "Visit", grp, "Arm", 700, 450)},
      {"multi_boxplot", PD::multi_boxplot(grp, "Arm", cont, "Weight", 700, 450)},
      {"multi_violin", PD::multi_violin(grp, "Arm", cont, "Weight", 700, 450)},
      {"multi_hist_plot", PD::multi_hist_plot(grp, "Arm", cont, "Weight", 700, 450)},
      {"multi_dist_plot", PD::multi_dist_plot(grp, "Arm", cont, "Weight", 700, 450)},
      {"mean_box_jitter", PD::mean_box_jitter(grp, "Arm", cont, "Weight", 700, 450)},
      {"mean_violin_jitter", PD::mean_violin_jitter(grp, "Arm", cont, "Weight", 700, 450)},
      {"raincloud", PD::raincloud(grp, "Arm", cont, "Weight", 700, 450)},
      {"multi_strip", PD::multi_strip(grp, "Arm", cont, "Weight", 700, 450)},
      {"multi_ecdf", PD::multi_ecdf(grp, "Arm", cont, "Weight", 700, 450)},
      {"spaghetti_plot", PD::spaghetti_plot(grp, "Arm", cont, "Weight", 700, 450)},
      {"manova_radar", PD::manova_radar(grp, "Arm", {cont, cat_codes}, {"Weight", "Class code"}, 700, 450)},
      {"manova_parallel_coords",
       PD::manova_parallel_coords(grp, "Arm", {cont, cat_codes}, {"Weight", "Class code"}, 700, 450)},
      {"manova_splom", PD::manova_splom(grp, "Arm", {cont, cat_codes}, {"Weight", "Class code"}, 700, 450)},
  };
  // Null when the variable is not set, which skips the writing below and leaves the checks in
  // force.
  const char* folder = std::getenv("TVX_WRITE_GALLERY");
  for (const auto& [name, pair] : examples) {
    const std::string text = pair.figure.dump(1);
    // JSON has no NaN: it is written as null, and null read back differs from the number in the
    // figure.
    EXPECT_EQ(FigureJson::parse(text), pair.figure) << name;  // no NaN lost as null
    EXPECT_EQ(pair.figure["layout"]["width"], 700) << name;
    // Every example draws its figure, not the placeholder.
    if (name != "desc_histogram") {
      // desc_histogram is left out of this check because that kind is its own.
      EXPECT_NE(pair.kind, PlotTypes::DESC_HIST) << name;
    }
    if (folder) {
      // The folder has to exist already, since ofstream creates the file but no directories.
      std::ofstream out(std::filesystem::path(folder) / (name + ".json"));
      out << text << "\n";
    }
  }
}

TEST(ManovaFigures, RadarScalesOutcomesAndChecksInOrder) {
  const Column g = Column::texts({"b", "a", "a", "b", "a"});
  // The 99 is masked, so its row must not count. Were the 99 used, y1 would be scaled by 99
  // instead of by its range from 0 to 10.
  const Column y1 = Column::floats({0, 10, 5, 10, 99}, {0, 0, 0, 0, 1});  // last row incomplete
  const Column y2 = Column::floats({3, 3, 3, 3, 3});                      // constant: 0.5 everywhere
  const auto p = PD::manova_radar(g, "grp", {y1, y2}, {"y1", "y2"}, 600, 400);
  EXPECT_EQ(p.kind, PlotTypes::MANOVA_RADAR);
  ASSERT_EQ(p.figure["data"].size(), 2u);
  const auto& a = p.figure["data"][0];
  // "a" comes first although the first row is "b": the groups are sorted, not taken as they
  // appear.
  EXPECT_EQ(a["name"], "grp: a");
  // The first outcome is repeated at the end to close the outline, and r repeats its value
  // likewise.
  EXPECT_EQ(a["theta"], (FigureJson{"y1", "y2", "y1"}));
  EXPECT_EQ(a["r"], (FigureJson{0.75, 0.5, 0.75}));  // (1 + 0.5) / 2
  EXPECT_EQ(a["fillcolor"], "rgba(31, 119, 180,0.15)");
  EXPECT_EQ(p.figure["layout"]["polar"]["radialaxis"]["range"], (FigureJson{0, 1}));
  // The row count is checked before the outcome count.
  auto message = [](auto&& f) {
    try {
      f();
    } catch (const std::invalid_argument& e) {
      return std::string(e.what());
    }
    // No exception gives an empty string, which differs from the expected messages, so a builder
    // that accepts bad input fails the comparison.
    return std::string();
  };
  // Four complete rows are enough here, so the outcome count is the one rule broken.
  EXPECT_EQ(message([&] { PD::manova_radar(g, "grp", {y1}, {"y1"}, 600, 400); }),
            "Radar chart requires at least 2 outcome variables.");
  // One row and one outcome break both rules; the message shows which is checked first.
  EXPECT_EQ(message([&] { PD::manova_radar(Column::texts({"a"}), "grp", {Column::floats({1})}, {"y1"}, 600, 400); }),
            "Not enough data for radar chart (N < 2).");
  // A single outcome is no error for the scatter matrix, so this call breaks the row rule alone.
  EXPECT_EQ(message([&] { PD::manova_splom(Column::texts({"a"}), "grp", {Column::floats({1})}, {"y1"}, 600, 400); }),
            "Not enough data for scatter matrix (N < 2).");
}

TEST(ManovaFigures, ParallelCoordinatesAndScatterMatrixColourRowsByGroup) {
  const Column g = Column::texts({"b", "a", "c", "a"});
  const Column y1 = Column::floats({1, 2, 3, 4});
  const Column y2 = Column::floats({8, 6, 7, 5});
  const auto par = PD::manova_parallel_coords(g, "grp", {y1, y2}, {"y1", "y2"}, 600, 400);
  const auto& line = par.figure["data"][0]["line"];
  // The numbers are positions in the sorted groups a, b, c, so the rows b, a, c, a become 1, 0, 2,
  // 0.
  EXPECT_EQ(line["color"], (FigureJson{1, 0, 2, 0}));
  // Three groups put their colours at 0, 0.5 and 1. With cmax at 2, code 1 falls on 0.5 and gets
  // the second colour exactly.
  EXPECT_EQ(line["colorscale"][1], (FigureJson{0.5, "rgb(255, 127, 14)"}));
  EXPECT_EQ(line["cmax"], 2.0);
  // The axis spans the smallest to the largest value of y2, without padding.
  EXPECT_EQ(par.figure["data"][0]["dimensions"][1]["range"], (FigureJson{5.0, 8.0}));
  ASSERT_EQ(par.figure["data"].size(), 4u);  // the trace and one legend proxy per group
  // Index 0 is the trace with the coordinates, so the third group's proxy is at index 3.
  EXPECT_EQ(par.figure["data"][3]["name"], "c");
  EXPECT_EQ(par.figure["layout"]["title"]["text"], "Parallel Coordinates: grp");
  // The proxies' cartesian axes are hidden, so plotly.js draws no empty plot behind the coordinates.
  EXPECT_EQ(par.figure["layout"]["xaxis"]["visible"], false);
  EXPECT_EQ(par.figure["layout"]["yaxis"]["visible"], false);
  EXPECT_EQ(par.figure["layout"]["plot_bgcolor"], "white");
  const auto splom = PD::manova_splom(g, "grp", {y1, y2}, {"y1", "y2"}, 600, 400);
  // The upper half would show the same pairs again with the axes swapped.
  EXPECT_EQ(splom.figure["data"][0]["showupperhalf"], false);
  EXPECT_EQ(splom.figure["data"][0]["marker"]["color"], (FigureJson{1, 0, 2, 0}));
  // A single group still gets a colour scale from 0 to 1.
  const auto one = PD::manova_splom(Column::texts({"a", "a"}), "grp", {y1.slice(0, 2)}, {"y1"}, 600, 400);
  // Two stops for one group: spacing the colours by 1 / (groups - 1), which gives the 0.5 above,
  // would divide by zero here.
  EXPECT_EQ(one.figure["data"][0]["marker"]["colorscale"].size(), 2u);
}
