// The display-free rules of a variable pane: title, table rows and widths, the buttons a
// variable offers, picture size and fitting, the grouped figure chosen per type, and the
// grouped-descriptive proxy's dispatch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "../analysis/statvar_saved_fields.h"
#include "analysis/plot_type_offer.h"
#include "analysis/statvar.h"
#include "figures/plot_types.h"
#include "render/render.h"
#include "workspace/grouped_desc_proxy.h"
#include "workspace/variable_pane_model.h"

namespace tvx::gui::pane {
namespace {

std::shared_ptr<Statvar> variable_pane_var(const std::string& name, Column c, std::string_view type = "") {
  auto v = std::make_shared<Statvar>(name, std::move(c));
  v->name = name;  // as given, whatever names earlier tests registered with the name cleaner
  if (!type.empty()) v->type = std::string(type);
  v->generate_descriptives();
  return v;
}

std::string annotation_text(const FigureJson& fig) {
  const auto& a = fig["layout"]["annotations"];
  return a.empty() ? "" : a[0]["text"].get<std::string>();
}

TEST(gui_data_summary_pane_model, TitleIsCutAtTheLimit) {
  const std::string name70(70, 'x');
  // 600 px at 38 px per cm is 15 cm: the limit stays 50.
  const int limit = title_limit(600, 38.0);
  EXPECT_EQ(limit, 50);
  EXPECT_EQ(truncate_text(name70, limit), std::string(47, 'x') + "...");
  EXPECT_EQ(truncate_text(std::string(50, 'y'), 50), std::string(50, 'y'));
  // A frame of 2280 px at 38 px per cm is 60 cm wide.
  EXPECT_EQ(title_limit(2280, 38.0), 60);
  // Characters, not bytes: 51 umlauts are cut to 47 of them.
  std::string umlauts;
  for (int i = 0; i < 51; ++i) umlauts += "ä";
  std::string expect;
  for (int i = 0; i < 47; ++i) expect += "ä";
  EXPECT_EQ(truncate_text(umlauts, 50), expect + "...");
  EXPECT_EQ(pane_title("age", std::string("sex")), "age  [by: sex]");
  EXPECT_EQ(pane_title("age", std::nullopt), "age");
}

TEST(gui_data_summary_pane_model, TableRowsAndColumnWidths) {
  EXPECT_EQ(visible_rows(20), 18);
  EXPECT_EQ(visible_rows(18), 18);
  EXPECT_EQ(visible_rows(3), 3);
  EXPECT_EQ(column_width(40, {10, 90, 30}), 110);
  // No text is cut, however wide: a wide table scrolls sideways. "52341.123 ± 4245.922" in German
  // at text size 16 was once cut at a cap of 200 px.
  EXPECT_EQ(column_width(40, {500}), 520);
  EXPECT_EQ(column_width(250, {}), 270);
  EXPECT_EQ(column_width(250, {10}), 270);
  EXPECT_EQ(column_width(40, {231, 12}), 251);
}

TEST(gui_data_summary_pane_model, ColumnsAreNeverSqueezedBelowTheirTexts) {
  // A grouped table's statistics column with "Removed Entries" (about 110 px) and a group column
  // with "46.597 ± 12.834": a narrowing pane may not take width below what the texts need.
  struct Case {
    int heading;
    std::vector<int> cells;
    int floor;
    int width;
  };
  for (const Case& c : {Case{60, {110, 80}, 60, 130}, Case{30, {95}, 60, 115}, Case{10, {12}, 60, 60},
                        Case{40, {500}, 60, 520}, Case{250, {}, 20, 270}, Case{5, {}, 20, 25}}) {
    const ColumnSize size = column_size(c.heading, c.cells, c.floor);
    EXPECT_EQ(size.width, c.width) << c.heading;
    EXPECT_EQ(size.minwidth, size.width) << c.heading;
    EXPECT_GE(size.width, column_width(c.heading, c.cells));
  }
}

TEST(gui_data_summary_pane_model, TheStatisticsColumnWidensForLongRowLabels) {
  struct Case {
    int table, pane;
    std::pair<int, int> weights;
  };
  for (const Case& c : {
           Case{300, 1000, {7, 13}},     // fits in its 7/20
           Case{350, 1000, {7, 13}},     // exactly
           Case{420, 1000, {420, 580}},  // German labels: the column takes the table's width
           Case{540, 1000, {540, 460}},  // larger text sizes: more than half the pane
           Case{900, 1000, {600, 400}},  // at most three fifths; the rest scrolls sideways
           Case{420, 1, {7, 13}},        // not laid out yet
       }) {
    const auto w = pane_column_weights(c.table, c.pane);
    EXPECT_EQ(w, c.weights) << c.table << " in " << c.pane;
    // The statistics column gets at least what the table needs, up to three fifths of the pane.
    EXPECT_GE(c.pane * w.first / (w.first + w.second), std::min(c.table, c.pane * 3 / 5) - 1) << c.table;
  }
}

TEST(gui_data_summary_pane_model, GroupedTableMarksMissingStatistics) {
  const std::vector<std::pair<std::string, Statvar::StatLabels>> per_group{
      {"a", {{"N", std::int64_t{3}}, {"Mean", 1.5}}},
      {"b", {{"N", std::int64_t{1}}, {"Note", std::string("few")}}},
  };
  const StatsTable t = grouped_stats_table(per_group);
  EXPECT_EQ(t.columns, (std::vector<std::string>{"Statistic", "a", "b"}));
  EXPECT_EQ(t.headings, t.columns);
  ASSERT_EQ(t.rows.size(), 3u);
  EXPECT_EQ(t.rows[0], (std::vector<std::string>{"N", "3", "1"}));
  EXPECT_EQ(t.rows[1], (std::vector<std::string>{"Mean", "1.5", "—"}));
  EXPECT_EQ(t.rows[2], (std::vector<std::string>{"Note", "—", "few"}));
}

TEST(gui_data_summary_pane_model, GroupsAreSortedByText) {
  const auto g = sorted_groups(Column::from_values({Value(std::int64_t{10}), Value(std::int64_t{2}), Value(Missing{}),
                                                    Value(std::int64_t{1}), Value(std::int64_t{2})}));
  ASSERT_EQ(g.size(), 3u);
  EXPECT_EQ(value_to_text(g[0]), "1");
  EXPECT_EQ(value_to_text(g[1]), "10");
  EXPECT_EQ(value_to_text(g[2]), "2");
}

std::vector<std::string> keys(const Statvar& v) {
  std::vector<std::string> out;
  for (const auto& b : action_buttons(v)) out.push_back(b.key);
  return out;
}

TEST(gui_data_summary_pane_model, ButtonsByTypeAndState) {
  Statvar v;
  v.type = "continuous";
  v.record_descriptive("normal_distribution", true);
  EXPECT_EQ(keys(v),
            (std::vector<std::string>{"btn_change_categorical", "btn_change_label", "btn_override_non_normal"}));
  v.record_descriptive("normal_distribution", false);
  test::restore_saved_fields(v, {{"normality_override", false},
                                 {"has_outliers", true},
                                 {"_data_original", std::make_shared<const Column>(Column::floats({1, 2}))}});
  EXPECT_EQ(keys(v), (std::vector<std::string>{"btn_change_categorical", "btn_change_label", "btn_override_normal",
                                               "btn_reset_normality", "btn_remove_outliers", "btn_restore_outliers"}));
  const auto buttons = action_buttons(v);
  EXPECT_EQ(buttons[2].override_to, std::optional<bool>(true));
  EXPECT_EQ(buttons[3].override_to, std::nullopt);
  EXPECT_EQ(buttons[0].new_type, "categorical");

  Statvar c;
  c.type = "binary";
  EXPECT_EQ(keys(c), (std::vector<std::string>{"btn_change_continuous", "btn_change_label"}));
  c.type = "label";
  EXPECT_EQ(keys(c), (std::vector<std::string>{"btn_change_continuous", "btn_change_categorical"}));
  c.type = "datetime";
  EXPECT_TRUE(keys(c).empty());
  c.type = "";
  test::restore_saved_fields(c, {{"has_outliers", true}});
  EXPECT_EQ(keys(c), (std::vector<std::string>{"btn_remove_outliers"}));
}

TEST(gui_data_summary_pane_model, PictureSizeAndFit) {
  EXPECT_EQ(plots_frame_size(300, 200, 999, 999, 0, 0), (std::pair{300, 200}));
  EXPECT_EQ(plots_frame_size(1, 1, 600, 400, 0, 0), (std::pair{420, 380}));
  EXPECT_EQ(plots_frame_size(1, 300, 0, 0, 100, 100), (std::pair{200, 150}));
  EXPECT_EQ(plots_frame_size(0, 0, 0, 500, 1000, 0), (std::pair{700, 475}));
  EXPECT_FALSE(needs_rerender(1, 400, 0, 0));
  EXPECT_FALSE(needs_rerender(304, 196, 300, 200));
  EXPECT_TRUE(needs_rerender(305, 200, 300, 200));
  EXPECT_TRUE(needs_rerender(300, 200, 0, 0));
  EXPECT_EQ(fit_size(400, 300, 800, 300), (std::pair{400, 150}));
  EXPECT_EQ(fit_size(400, 300, 100, 100), (std::pair{300, 300}));  // enlarged too
  EXPECT_EQ(fit_size(400, 300, 400, 300), (std::pair{400, 300}));
  EXPECT_EQ(fit_size(1, 1, 1000, 10), (std::pair{1, 1}));  // at least 1 pixel
}

Image solid(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  Image img{w, h, {}};
  for (int i = 0; i < w * h; ++i) img.rgba.insert(img.rgba.end(), {r, g, b, 255});
  return img;
}

TEST(gui_data_summary_pane_model, LanczosKeepsFlatColourAndEdges) {
  const Image same = lanczos_resize(solid(5, 4, 1, 2, 3), 5, 4);
  EXPECT_EQ(same.rgba, solid(5, 4, 1, 2, 3).rgba);
  const Image down = lanczos_resize(solid(40, 30, 200, 100, 50), 13, 7);
  ASSERT_EQ(down.width, 13);
  ASSERT_EQ(down.height, 7);
  for (std::size_t i = 0; i < down.rgba.size(); i += 4) {
    EXPECT_EQ(down.rgba[i], 200);
    EXPECT_EQ(down.rgba[i + 1], 100);
    EXPECT_EQ(down.rgba[i + 2], 50);
    EXPECT_EQ(down.rgba[i + 3], 255);
  }
  // Left half black, right half white: shrinking keeps the sides apart.
  Image split{20, 2, {}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 20; ++x) {
      const std::uint8_t c = x < 10 ? 0 : 255;
      split.rgba.insert(split.rgba.end(), {c, c, c, 255});
    }
  const Image half = lanczos_resize(split, 10, 1);
  EXPECT_LT(half.rgba[0], 10);
  EXPECT_GT(half.rgba[9 * 4], 245);
  const Image up = lanczos_resize(solid(1, 1, 9, 9, 9), 3, 2);
  EXPECT_EQ(up.rgba, solid(3, 2, 9, 9, 9).rgba);
  EXPECT_THROW(lanczos_resize(solid(2, 2, 0, 0, 0), 0, 2), std::invalid_argument);
}

Column labelled(Column c, std::vector<std::int64_t> labels) {
  c.set_row_labels(std::make_shared<const Column>(Column::ints(std::move(labels))));
  return c;
}

// The pane draws from the figure itself, not from its text: the picture must be the one the text
// read back gives, numbers that are not finite (written as null) and whole numbers included.
TEST(gui_data_summary_pane_model, PictureIsTheOneTheFiguresTextGives) {
  auto v = variable_pane_var("weight", Column::floats({61.5, 70.25, 58, 90.125, 66, 73.5, 400, 64.75, 69, 71}),
                             "continuous");
  v->draw_desc_plot(300, 1.4);
  FigureJson scatter = {{"data", FigureJson::array({{{"type", "scatter"},
                                                     {"mode", "markers"},
                                                     {"x", {1, 2, 3, 4, 5}},
                                                     {"y", {2.5, std::nan(""), 1.0, 7u, -3}}}})},
                        {"layout", {{"title", {{"text", "points"}}}, {"showlegend", false}}}};
  for (const FigureJson* fig : {&*v->figure(), static_cast<const FigureJson*>(&scatter)}) {
    FigureJson sized = *fig;
    sized["layout"]["width"] = 420;
    sized["layout"]["height"] = 300;
    const render::Pixels want = render::render_pixels(nlohmann::json::parse(sized.dump()), 1.0);
    // One reading of the figure itself.
    const auto before = render::resolve_counts().resolves;
    const Image got = render_fitted(*fig, 420, 300);
    EXPECT_EQ(render::resolve_counts().resolves - before, 1u);
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.height, want.height);
    EXPECT_TRUE(got.rgba == want.rgba) << fig->dump().substr(0, 80);
  }
}

TEST(gui_data_summary_pane_model, OverlapMatchesRowLabels) {
  // The values have lost the row with label 1 (an outlier removal); groups are matched by label.
  const Column values = labelled(Column::floats({1.0, 3.0, 4.0}), {0, 2, 3});
  const Column groups = Column::texts({"a", "b", "c", ""}, {0, 0, 0, 1});
  const Overlap o = overlapping_rows(values, groups);
  ASSERT_EQ(o.values.size(), 2u);
  EXPECT_EQ(value_to_text(o.values.value(0)), "1.0");
  EXPECT_EQ(value_to_text(o.groups.value(0)), "a");
  EXPECT_EQ(value_to_text(o.values.value(1)), "3.0");
  EXPECT_EQ(value_to_text(o.groups.value(1)), "c");

  const ContingencyTable t =
      count_table(Column::ints({2, 10, 2, 1, 2}), Column::texts({"x", "y", "x", "y", ""}, {0, 0, 0, 0, 1}));
  EXPECT_EQ(t.row_labels, (std::vector<std::string>{"1", "2", "10"}));
  EXPECT_EQ(t.column_labels, (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(t.counts, (std::vector<std::vector<double>>{{0, 1}, {2, 0}, {0, 1}}));
}

TEST(gui_data_summary_pane_model, GroupedFigureByTypeAndCase) {
  const auto group = variable_pane_var("arm", Column::texts({"a", "b", "a", "b", "a", "b"}), "categorical");
  const std::string primary = "#123456";

  const auto scores = variable_pane_var("score", Column::floats({1, 2, 3, 4, 5, 6}), "continuous");
  auto f = grouped_figure(*scores, *group, 400, 300, primary);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->kind, PlotTypes::MULTI_BOX);
  EXPECT_EQ(f->figure["data"].size(), 2u);

  const auto one = variable_pane_var("lonely", Column::floats({1, 0, 0, 0, 0, 0}, {0, 1, 1, 1, 1, 1}), "continuous");
  f = grouped_figure(*one, *group, 400, 300, primary);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->kind, PlotTypes::DESC_HIST);
  EXPECT_NE(f->figure.dump().find("Not enough data to plot"), std::string::npos);

  std::vector<std::string> forty;
  for (int i = 0; i < 40; ++i) forty.push_back("id" + std::to_string(i));
  const auto ids = variable_pane_var("ids", Column::texts(forty), "label");
  ids->set_figure(ids->figure(), "Top-10 Bar");
  f = grouped_figure(*ids, *group, 400, 300, primary);
  ASSERT_TRUE(f);
  EXPECT_EQ(annotation_text(f->figure), "No grouped plot for label variables<br>(40 unique values)");
  EXPECT_EQ(f->figure["layout"]["annotations"][0]["font"]["color"], primary);
  EXPECT_EQ(f->kind, "Top-10 Bar");
  EXPECT_EQ(f->figure["layout"]["width"], 400);

  // No row of the variable has a grouping value.
  const auto nogroup = variable_pane_var("g0", Column::texts({"", "", "", "", "", ""}, {1, 1, 1, 1, 1, 1}));
  nogroup->type = "categorical";
  f = grouped_figure(*scores, *nogroup, 400, 300, primary);
  ASSERT_TRUE(f);
  EXPECT_EQ(annotation_text(f->figure), "Could not generate grouped plot");
  EXPECT_EQ(f->figure["layout"]["annotations"][0]["font"]["color"], "#c0392b");

  const auto stage = variable_pane_var("stage", Column::ints({1, 2, 1, 3, 2, 1}), "categorical");
  f = grouped_figure(*stage, *group, 400, 300, primary);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->kind, PlotTypes::GROUP_BAR_ABSOLUTE);
  EXPECT_EQ(f->figure["data"].size(), 2u);  // one bar series per group
}

TEST(gui_data_summary_pane_model, ProxyDispatchUsesTheGroupingVariable) {
  const auto group = variable_pane_var("arm", Column::texts({"a", "b", "a", "b", "c", "b"}), "categorical");
  const auto scores = variable_pane_var("score", Column::floats({1, 2, 3, 4, 5, 6}), "continuous");
  const GroupedDescProxy proxy(scores, group, FigureJson::object(), PlotTypes::MULTI_BOX);
  EXPECT_TRUE(GroupedDescProxy::_is_grouped_desc);
  EXPECT_EQ(proxy.name, "score");
  EXPECT_EQ(proxy.data(), scores->data());  // the same column, not a copy
  EXPECT_EQ(proxy.fig_type(), std::optional<std::string>(PlotTypes::MULTI_BOX));
  const FigurePair box = proxy.generate_plot_for_type(PlotTypes::MULTI_BOX, 500, 400);
  EXPECT_EQ(box.kind, PlotTypes::MULTI_BOX);
  ASSERT_EQ(box.figure["data"].size(), 3u);  // groups a, b, c from v2
  EXPECT_EQ(box.figure["data"][0]["name"], "arm: a");
  EXPECT_THROW(proxy.generate_plot_for_type(PlotTypes::GROUP_BAR_ABSOLUTE, 500, 400), std::invalid_argument);
  EXPECT_THROW(proxy.generate_plot_for_type("No Such Plot", 500, 400), std::invalid_argument);
  // Every kind offered for a grouped continuous pane is one the proxy draws. Its groups are
  // independent: no spaghetti plot joins their values.
  const auto offered = grouped_plot_types("continuous");
  EXPECT_EQ(offered.size(), 9u);
  EXPECT_THROW(proxy.generate_plot_for_type(PlotTypes::MEAN_SPAGHETTI, 500, 400), std::invalid_argument);
  for (const auto& kind : offered) EXPECT_NO_THROW(proxy.generate_plot_for_type(kind, 500, 400)) << kind;

  const auto stage = variable_pane_var("stage", Column::ints({1, 2, 1, 3, 2, 1}), "categorical");
  const GroupedDescProxy cat(stage, group, FigureJson::object(), PlotTypes::GROUP_BAR_ABSOLUTE);
  EXPECT_EQ(cat.contingency_table.row_labels, (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(cat.contingency_table.column_labels, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(cat.contingency_table.counts, (std::vector<std::vector<double>>{{2, 1, 0}, {0, 1, 1}, {0, 1, 0}}));
  const FigurePair bars = cat.generate_plot_for_type(PlotTypes::GROUP_BAR_ABSOLUTE, 500, 400);
  EXPECT_EQ(bars.kind, PlotTypes::GROUP_BAR_ABSOLUTE);
  EXPECT_EQ(bars.figure["data"].size(), 3u);
  EXPECT_EQ(cat.generate_plot_for_type(PlotTypes::CHISQ_MOSAIC, 500, 400).kind, PlotTypes::CHISQ_MOSAIC);
  EXPECT_THROW(cat.generate_plot_for_type(PlotTypes::MULTI_BOX, 500, 400), std::invalid_argument);
}

TEST(gui_data_summary_pane_model, NormalityOverrideKeepsTheRemovedCountWhileTheDataAreTrimmed) {
  auto v = variable_pane_var("x", Column::floats({10, 11, 12, 11, 10, 12, 11, 10, 12, 11, 95, 120}), "continuous");
  v->delete_outliers();
  ASSERT_NE(v->descriptives().find("removed"), nullptr);
  const auto removed = std::get<std::int64_t>(*v->descriptives().find("removed"));
  ASSERT_EQ(removed, 2);
  for (const std::optional<bool> verdict :
       {std::optional<bool>(true), std::optional<bool>(false), std::optional<bool>()}) {
    v->set_normality_override(verdict);
    EXPECT_EQ(v->normality_override(), verdict);
    const auto* r = v->descriptives().find("removed");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(std::get<std::int64_t>(*r), removed);
  }
  // Restored data have nothing removed: no count is carried into them.
  v->restore_outliers();
  v->set_normality_override(true);
  const auto* r = v->descriptives().find("removed");
  EXPECT_TRUE(r == nullptr || std::get<std::int64_t>(*r) == 0);
}

}  // namespace
}  // namespace tvx::gui::pane
