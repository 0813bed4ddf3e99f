// The Data Summary tab's display-free rules: paging, the navigation label and thumb, the
// scrollbar release, the shown list, the group-by entries, what a new list redraws and where a
// wheel step goes.
#include <gtest/gtest.h>

#include "workspace/data_summary_model.h"
#include "workspace/descriptives_export.h"

#include "analysis/statvar.h"

namespace tvx::gui::datasum {
namespace {

using P = PagePositions;
constexpr std::nullopt_t E = std::nullopt;

TEST(gui_data_summary_model, PagingThroughFiveVariables) {
  P pos = first_page(5);
  EXPECT_EQ(pos, (P{0, 1, 2, 3}));
  EXPECT_EQ(nav_label(pos, 5, "", "All").text, "Variable 1 - 4 out of 5 (Search: All) (Type: All)");
  ASSERT_TRUE(move_forward(pos, 5));
  EXPECT_EQ(pos, (P{4, E, E, E}));
  EXPECT_EQ(nav_label(pos, 5, "", "All").text, "Variable 5 out of 5 (Search: All) (Type: All)");
  EXPECT_FALSE(move_forward(pos, 5));
  EXPECT_EQ(pos, (P{4, E, E, E}));
  ASSERT_TRUE(move_backward(pos, 5));
  EXPECT_EQ(pos, (P{0, 1, 2, 3}));
  EXPECT_FALSE(move_backward(pos, 5));
}

TEST(gui_data_summary_model, ExactlyFourDoNotPageAndAnEmptyListHasNoPage) {
  P pos = first_page(4);
  EXPECT_FALSE(move_forward(pos, 4));
  EXPECT_EQ(pos, (P{0, 1, 2, 3}));
  P none = first_page(0);
  EXPECT_EQ(filled(none), 0u);
  EXPECT_FALSE(move_forward(none, 0));
  EXPECT_FALSE(move_backward(none, 0));
  const NavLabel l = nav_label(none, 0, "xyz", "All");
  EXPECT_EQ(l.text, "No variables (Search: xyz) (Type: All)");
  EXPECT_DOUBLE_EQ(l.thumb_first, 0.0);
  EXPECT_DOUBLE_EQ(l.thumb_last, 1.0);
}

TEST(gui_data_summary_model, LabelNamesTheSearchAndTheTypeAndTheThumbFollowsThePage) {
  P pos = first_page(9);
  ASSERT_TRUE(move_forward(pos, 9));
  const NavLabel l = nav_label(pos, 9, "age", "Continuous");
  EXPECT_EQ(l.text, "Variable 5 - 8 out of 9 (Search: age) (Type: Continuous)");
  // 9 variables count 9 + 1 = 10 places on the scrollbar.
  EXPECT_DOUBLE_EQ(l.thumb_first, 0.4);
  EXPECT_DOUBLE_EQ(l.thumb_last, 0.8);
}

TEST(gui_data_summary_model, ScrollLengthAddsTheRemainder) {
  const std::vector<std::pair<std::size_t, std::size_t>> cases{{5, 6}, {6, 8}, {7, 10}, {8, 8}, {0, 0}, {1, 2}};
  for (const auto& [n, len] : cases) EXPECT_EQ(scroll_length(n), len) << n;
}

TEST(gui_data_summary_model, DragThumbIsClampedToTheList) {
  // 8 variables: step 1/8, the thumb is half the bar.
  auto [s, e] = drag_thumb(1.0, 8);
  EXPECT_DOUBLE_EQ(s, 1.0);
  EXPECT_DOUBLE_EQ(e, 1.0);
  std::tie(s, e) = drag_thumb(-0.3, 8);
  EXPECT_DOUBLE_EQ(s, 0.0);
  EXPECT_DOUBLE_EQ(e, 0.5);
  // 7 variables: never beyond (7 - 3) / 10.
  std::tie(s, e) = drag_thumb(0.95, 7);
  EXPECT_DOUBLE_EQ(s, 0.4);
  EXPECT_DOUBLE_EQ(e, 1.0);
}

TEST(gui_data_summary_model, ReleaseRoundsToAPageAndNeverPassesTheLastOne) {
  struct Case {
    double pending;
    std::size_t n, first;
  };
  const std::vector<Case> cases{
      {drag_thumb(1.0, 8).first, 8, 4},  // the end of 8 shows 5-8
      {drag_thumb(1.0, 7).first, 7, 4},  // the end of 7 shows 5-7
      {0.0, 20, 0},
      {5.0 / 20, 20, 4},    // k = 5, remainder 1: down
      {6.0 / 20, 20, 4},    // remainder 2: down
      {7.0 / 20, 20, 8},    // remainder 3: up
      {8.0 / 20, 20, 8},    // remainder 0: kept
      {19.0 / 20, 20, 16},  // 19 rounds up to 20, capped at the last page
      {0.99, 3, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(release_first_position(c.pending, c.n), c.first) << c.pending << " of " << c.n;
}

// A page of two or one pane: pages start at multiples of it, the label, thumb and release follow it,
// and a page kept when the number changes holds its first variable.
TEST(gui_data_summary_model, PagesOfTwoAndOnePane) {
  P pos = first_page(5, 2);
  EXPECT_EQ(pos, (P{0, 1, E, E}));
  EXPECT_EQ(nav_label(pos, 5, "", "All", 2).text, "Variable 1 - 2 out of 5 (Search: All) (Type: All)");
  ASSERT_TRUE(move_forward(pos, 5, 2));
  ASSERT_TRUE(move_forward(pos, 5, 2));
  EXPECT_EQ(pos, (P{4, E, E, E}));
  EXPECT_FALSE(move_forward(pos, 5, 2));
  ASSERT_TRUE(move_backward(pos, 5, 2));
  EXPECT_EQ(pos, (P{2, 3, E, E}));
  // 5 variables in pages of 2 count 5 + 1 = 6 places; the page 3-4 is a third of the bar.
  const NavLabel l = nav_label(pos, 5, "", "All", 2);
  EXPECT_DOUBLE_EQ(l.thumb_first, 2.0 / 6);
  EXPECT_DOUBLE_EQ(l.thumb_last, 4.0 / 6);
  EXPECT_EQ(release_first_position(3.0 / 6, 5, 2), 2u);  // k = 3, remainder 1 of 2: down
  EXPECT_EQ(release_first_position(1.0, 5, 2), 4u);
  P one = first_page(3, 1);
  EXPECT_EQ(one, (P{0, E, E, E}));
  EXPECT_EQ(nav_label(one, 3, "", "All", 1).text, "Variable 1 out of 3 (Search: All) (Type: All)");
  ASSERT_TRUE(move_forward(one, 3, 1));
  EXPECT_EQ(one, (P{1, E, E, E}));
  EXPECT_EQ(release_first_position(2.0 / 3, 3, 1), 2u);
  EXPECT_EQ(page_start(6, 4), 4u);
  EXPECT_EQ(page_start(5, 2), 4u);
  EXPECT_EQ(page_start(5, 1), 5u);
}

// Four panes while a pane of half the width and height fits, else two side by side, else one: a
// pane fits when its widest button does, its table shows six rows above its button rows, and the
// least picture has room beside the table's column (at most three fifths of the pane).
TEST(gui_data_summary_model, AsManyPanesAsFitWhole) {
  PaneNeeds needs;
  needs.button_rows = [](int w) -> std::optional<int> {
    if (w < 300) return std::nullopt;
    return w < 600 ? 3 : 1;
  };
  needs.button_height = 40;
  needs.title_height = 30;
  needs.heading_height = 30;
  needs.row_height = 30;
  needs.table_width = 700;
  needs.min_picture_width = 200;
  needs.min_picture_height = 150;
  // 30 + 30 + 6 x 30 + 3 x 40 = 360 px high at a width below 600.
  EXPECT_TRUE(pane_fits(needs, 550, 360));
  EXPECT_FALSE(pane_fits(needs, 550, 359));
  EXPECT_TRUE(pane_fits(needs, 600, 280));
  EXPECT_FALSE(pane_fits(needs, 290, 2000));  // a button wider than the pane
  EXPECT_TRUE(pane_fits(needs, 500, 2000));   // the table's column takes 300 of 500
  needs.table_width = 350;
  EXPECT_FALSE(pane_fits(needs, 490, 2000));  // 196 px left for the picture
  needs.table_width = 300;
  struct Case {
    int w, h;
    std::size_t panes;
  };
  for (const Case c : {Case{1200, 800, 4}, Case{1100, 720, 4}, Case{1100, 719, 2}, Case{1100, 360, 2},
                       Case{1000, 359, 1}, Case{580, 2000, 1}, Case{1, 1, 4}})
    EXPECT_EQ(panes_per_page(needs, c.w, c.h), c.panes) << c.w << " x " << c.h;
}

TEST(gui_data_summary_model, ShownListFiltersByTypeAndCaseInsensitiveSearch) {
  const std::vector<NameType> vars{{"age_years", "continuous"}, {"Sex", "binary"},        {"city", "label"},
                                   {"visit", "datetime"},       {"stage", "categorical"}, {"raw", ""},
                                   {"ÄRGER", "continuous"}};
  const TypeFilter all;
  EXPECT_EQ(shown_indices(vars, all, ""), (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(shown_indices(vars, all, "AGE"), (std::vector<std::size_t>{0, 4}));  // age_years, stage
  EXPECT_EQ(shown_indices(vars, all, "är"), (std::vector<std::size_t>{6}));
  EXPECT_TRUE(shown_indices(vars, all, "xyz").empty());
  // Label and untyped variables pass only under "All".
  for (const auto& b : type_buttons()) {
    if (!b.filter.type) continue;
    const auto shown = shown_indices(vars, b.filter, "");
    EXPECT_EQ(std::count(shown.begin(), shown.end(), 2u), 0) << b.filter.label;
    EXPECT_EQ(std::count(shown.begin(), shown.end(), 5u), 0) << b.filter.label;
    for (std::size_t i : shown) EXPECT_EQ(vars[i].type, *b.filter.type);
  }
  const TypeFilter cont{"Continuous", "continuous"};
  EXPECT_EQ(shown_indices(vars, cont, "a"), (std::vector<std::size_t>{0}));  // "ä" is not "a"
}

TEST(gui_data_summary_model, GroupByOffersCategoricalAndBinaryOnly) {
  const std::vector<NameType> vars{
      {"age", "continuous"}, {"sex", "binary"}, {"city", "label"}, {"stage", "categorical"}, {"visit", "datetime"}};
  EXPECT_EQ(groupby_entries(vars), (std::vector<std::string>{"None", "sex", "stage"}));
  EXPECT_EQ(groupby_entries({}), (std::vector<std::string>{"None"}));
}

TEST(gui_data_summary_model, ListUpdatesWhileTheDescriptivesStreamIn) {
  // Deliveries 1 to 4 fill the panes; later ones change only the label.
  std::optional<std::size_t> first;
  P pos;
  for (std::size_t n = 1; n <= 7; ++n) {
    ListUpdateInput in{n, n, !pos[3], first, false, false};
    const ListUpdate u = decide_list_update(in);
    if (n <= 4) EXPECT_EQ(u, ListUpdate::FIRST_PAGE) << n;
    else EXPECT_EQ(u, ListUpdate::LABEL_ONLY) << n;
    if (u == ListUpdate::FIRST_PAGE) pos = first_page(n);
    first = pos[0];
  }
}

TEST(gui_data_summary_model, ListUpdateCases) {
  struct Case {
    ListUpdateInput in;
    ListUpdate out;
  };
  const std::vector<Case> cases{
      {{0, 0, false, 0, false, false}, ListUpdate::NOTHING},
      {{10, 3, false, 8, false, false}, ListUpdate::FIRST_PAGE},    // shown list of at most four
      {{10, 10, true, 4, false, false}, ListUpdate::FIRST_PAGE},    // pane 4 was empty
      {{20, 6, false, 8, false, false}, ListUpdate::FIRST_PAGE},    // the page lies past the end
      {{20, 20, false, 8, true, false}, ListUpdate::REDRAW_PANES},  // a grouping was in force
      {{20, 20, false, 8, false, true}, ListUpdate::REDRAW_PANES},  // other variables at the page
      {{20, 20, false, 8, false, false}, ListUpdate::LABEL_ONLY},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(decide_list_update(cases[i].in), cases[i].out) << i;
}

TEST(gui_data_summary_model, WheelGoesToTheFirstTableUnderThePointerElsePages) {
  EXPECT_EQ(route_wheel(false, 1, {true, false, false, false}).kind, WheelTarget::IGNORE);
  EXPECT_EQ(route_wheel(true, 0, {false, false, false, false}).kind, WheelTarget::IGNORE);
  const WheelTarget t = route_wheel(true, -2, {false, false, true, true});
  EXPECT_EQ(t.kind, WheelTarget::TABLE);
  EXPECT_EQ(t.pane, 2u);
  EXPECT_EQ(t.units, -2);
  const WheelTarget p = route_wheel(true, 3, {false, false, false, false});
  EXPECT_EQ(p.kind, WheelTarget::PAGE);
  EXPECT_EQ(p.units, 3);
}

std::shared_ptr<Statvar> described(const std::string& name, Column c) {
  auto v = std::make_shared<Statvar>(name, std::move(c));
  v->name = name;  // as given, whatever names earlier tests registered with the name cleaner
  v->generate_descriptives();
  return v;
}

TEST(gui_data_summary_export, EntriesPerVariableOrPerGroupInTheOrderOfTheGroupTexts) {
  const auto score =
      described("score", Column::floats({1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5, 8.5, 9.5, 10.5, 11.5, 12.5}));
  // "b" before "a" in the data: the groups are ordered by their texts; a missing group is no group.
  const auto group = described("grp", Column::texts({"b", "a", "b", "a", "b", "a", "b", "a", "b", "a", "b", "a"}));
  auto plain = export_entries({score, group}, nullptr, "#8B4513");
  ASSERT_EQ(plain.size(), 2u);
  EXPECT_EQ(plain[0].entry_name, "score");
  EXPECT_EQ(plain[1].entry_name, "grp");

  auto grouped = export_entries({score, group}, group, "#8B4513");
  ASSERT_EQ(grouped.size(), 2u);
  EXPECT_EQ(grouped[0].entry_name, "score  [by: grp]");
  ASSERT_FALSE(grouped[0].stats_labels.empty());
  for (const auto& [label, line] : grouped[0].stats_labels) {
    EXPECT_EQ(line.rfind("a: ", 0), 0u) << label << ": " << line;
    EXPECT_NE(line.find("  |  b: "), std::string::npos) << label << ": " << line;
  }
  EXPECT_NE(grouped[0].desc_figure, nullptr);
  EXPECT_EQ(grouped[1].entry_name, "grp  [by: grp]");

  // A grouping variable without values groups nothing.
  const auto empty = described("none", Column::texts({"", "", ""}, {1, 1, 1}));
  const auto ungrouped = export_entries({score}, empty, "#8B4513");
  ASSERT_EQ(ungrouped.size(), 1u);
  EXPECT_EQ(ungrouped[0].entry_name, "score");
}

}  // namespace
}  // namespace tvx::gui::datasum
