// The flow bar and the scrollable frame on a real display.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gui/flow_bar.h"
#include "gui/scrollable_frame.h"
#include "gui_fixture.h"

namespace tvx::gui {
namespace {

using testing::interp;
using testing::pump_until;
using testing::settle;

// Lays out real widgets in a bar and in a scrollable frame and checks the geometry Tk reports. The
// flow bar tests build items of known width, fix the bar's width with set_width and compare rows()
// with rows worked out by hand, so pixel sums decide each wrap. The frame tests resize or scroll a
// content frame and read the scrollbars' geometry manager and the canvas view. Geometry changes
// arrive through Tk's event loop, so a test must run pending events before it reads positions.
class gui_flow_bar : public testing::WindowTest {
 protected:
  // An item whose width in the bar (requested width + 2 x 2 spacing) is `width`.
  tk::Widget item(const FlowBar& bar, int width) {
    // The bar adds 2 pixels of spacing on both sides, so item(bar, 100) makes a frame 96 wide that
    // counts as 100.
    tk::Frame f(bar, {{"-width", width - 4}, {"-height", 20}, {"-background", "#a3d9b1"}});
    return f;
  }
  // Gives the bar a fixed width and lets it lay itself out.
  void set_width(const FlowBar& bar, int width) {
    bar.place({{"-x", 0}, {"-y", 0}, {"-width", width}});
    // The new width takes effect through events. A failed ASSERT here leaves only this helper, not
    // the calling test.
    ASSERT_TRUE(pump_until([&] { return bar.winfo_width() == width; }));
    // Runs what the resize queued, so that rows() and winfo_x are current when the caller reads
    // them.
    interp().update();
  }
  static std::string pack_side(const tk::Widget& w) {
    const auto info = interp().cmd("pack", "info", w.path()).to_list();
    // pack info answers with a flat list of option and value pairs, hence the step of 2; without a
    // -side the result is empty.
    for (std::size_t i = 0; i + 1 < info.size(); i += 2)
      if (info[i].str() == "-side") return info[i + 1].str();
    return "";
  }
};

TEST_F(gui_flow_bar, BeforeTheBarHasAWidthEverythingIsOneRow) {
  FlowBar bar(top());
  const tk::Widget a = bar.add(item(bar, 400));
  const tk::Widget r = bar.add(item(bar, 700), "right");
  const tk::Widget b = bar.add(item(bar, 600));
  // 400 + 700 + 600 would overflow many widths, but with no width known nothing wraps. The right
  // item is listed after the left ones although it was added second.
  EXPECT_EQ(bar.rows(), (std::vector<std::vector<std::string>>{{a.path(), b.path(), r.path()}}));
  EXPECT_EQ(bar.cget_str("-style"), "search_frame.TFrame");
}

TEST_F(gui_flow_bar, RightItemWrapsToARowOfItsOwnAndBackWhenTheBarGrows) {
  FlowBar bar(top());
  const tk::Widget a = bar.add(item(bar, 100));
  const tk::Widget b = bar.add(item(bar, 100));
  const tk::Widget c = bar.add(item(bar, 100));
  const tk::Widget r = bar.add(item(bar, 80), "right");
  // The three left items fill 300 exactly and stay together; the right item would need 380.
  set_width(bar, 300);
  EXPECT_EQ(bar.rows(), (std::vector<std::vector<std::string>>{{a.path(), b.path(), c.path()}, {r.path()}}));
  ASSERT_EQ(bar.row_frames().size(), 2u);
  EXPECT_EQ(pack_side(r), "right");
  // Packed into the second row, against its right edge.
  EXPECT_EQ(interp().cmd("pack", "info", r.path()).to_list()[1].str(), bar.row_frames()[1].path());
  // The 2 is the item's right spacing: its edge plus that spacing must meet the end of the row.
  EXPECT_EQ(r.winfo_x() + r.winfo_width() + 2, bar.row_frames()[1].winfo_width());

  // 3 x 100 + 80 = 380 fits into 390, so the second row has to go.
  set_width(bar, 390);
  EXPECT_EQ(bar.rows(), (std::vector<std::vector<std::string>>{{a.path(), b.path(), c.path(), r.path()}}));
  ASSERT_EQ(bar.row_frames().size(), 1u);
  EXPECT_EQ(r.winfo_x() + r.winfo_width() + 2, bar.row_frames()[0].winfo_width());
  // The items are above their row frame: really visible.
  EXPECT_TRUE(a.winfo_viewable());
  // winfo children lists the bar's children bottom to top: each item must come after its row.
  const auto order = bar.winfo_children();
  // Index in the stacking order, where a larger one is nearer the top. Items and row frames are
  // siblings, so a row frame stacked later would cover its items.
  const auto pos = [&](const tk::Widget& w) { return std::find(order.begin(), order.end(), w) - order.begin(); };
  EXPECT_GT(pos(a), pos(bar.row_frames()[0]));
  EXPECT_GT(pos(r), pos(bar.row_frames()[0]));
}

TEST_F(gui_flow_bar, RightItemsWiderThanTheBarWrapAmongThemselves) {
  FlowBar bar(top());
  const tk::Widget r1 = bar.add(item(bar, 150), "right");
  const tk::Widget r2 = bar.add(item(bar, 150), "right");
  const tk::Widget r3 = bar.add(item(bar, 150), "right");
  set_width(bar, 320);
  // Two items take 300 of 320; a third would make 450.
  EXPECT_EQ(bar.rows(), (std::vector<std::vector<std::string>>{{r1.path(), r2.path()}, {r3.path()}}));
  // The first one added stands rightmost.
  EXPECT_GT(r1.winfo_x(), r2.winfo_x());
  EXPECT_EQ(r3.winfo_x() + r3.winfo_width() + 2, 320);
}

TEST_F(gui_flow_bar, HideAndShowKeepThePlace) {
  FlowBar bar(top());
  const tk::Widget a = bar.add(item(bar, 50));
  const tk::Widget b = bar.add(item(bar, 50));
  const tk::Widget c = bar.add(item(bar, 50));
  set_width(bar, 500);
  bar.hide(b);
  EXPECT_FALSE(bar.is_shown(b));
  // An empty manager means that the hidden item is really unpacked, not just left out of rows().
  EXPECT_EQ(b.winfo_manager(), "");
  EXPECT_EQ(bar.rows(), (std::vector<std::vector<std::string>>{{a.path(), c.path()}}));
  bar.show(b);
  EXPECT_TRUE(bar.is_shown(b));
  EXPECT_EQ(bar.rows(), (std::vector<std::vector<std::string>>{{a.path(), b.path(), c.path()}}));
  // rows() follows hide and show at once, but winfo_x is right only after Tk has done the packing.
  interp().update();
  EXPECT_LT(a.winfo_x(), b.winfo_x());
  EXPECT_LT(b.winfo_x(), c.winfo_x());
}

TEST_F(gui_flow_bar, WidthChangeThatKeepsTheRowsRepacksNothing) {
  FlowBar bar(top());
  bar.add(item(bar, 100));
  bar.add(item(bar, 100));
  set_width(bar, 400);
  // Baseline taken after the first layout. Both items need 200, so 400 and 450 give the same
  // single row.
  const int rebuilt = bar.rebuild_count();
  const auto frames = bar.row_frames();
  set_width(bar, 450);
  EXPECT_EQ(bar.rebuild_count(), rebuilt);
  EXPECT_EQ(bar.row_frames(), frames);
  set_width(bar, 150);  // now two rows
  EXPECT_GT(bar.rebuild_count(), rebuilt);
  EXPECT_EQ(bar.rows().size(), 2u);
  // A forced layout always rebuilds.
  const int before = bar.rebuild_count();
  bar.relayout();
  // The rows are the same as before, so only the forced call can account for the one extra
  // rebuild.
  EXPECT_EQ(bar.rebuild_count(), before + 1);
}

TEST_F(gui_flow_bar, SpacingPairsCountInTheItemWidth) {
  FlowBar bar(top());
  tk::Frame wide(bar, {{"-width", 86}, {"-height", 10}});
  tk::Frame next(bar, {{"-width", 96}, {"-height", 10}});
  // Uneven spacing becomes Tk's two-value padding, an even one a single number.
  EXPECT_EQ(Spacing(4, 10).obj().str(), "4 10");
  EXPECT_EQ(Spacing(3).obj().str(), "3");
  bar.add(wide, "left", Spacing(4, 10));  // 86 + 14 = 100
  bar.add(next);                          // 96 + 4 = 100
  set_width(bar, 200);
  EXPECT_EQ(bar.rows().size(), 1u);
  // 100 + 100 fits 200 exactly, and one pixel less must wrap. Had the pair been counted as the
  // usual 2 + 2, the sum would be 190 and still fit here.
  set_width(bar, 199);
  EXPECT_EQ(bar.rows().size(), 2u);
}

// A counter label that grows ("1 / 9" to "118 / 2000") pushes the right item onto a row of its
// own instead of cutting it at the bar's edge; the bar's own width never changed.
TEST_F(gui_flow_bar, AnItemThatGrowsMovesWhatNoLongerFits) {
  FlowBar bar(top());
  const tk::Widget a = bar.add(item(bar, 100));
  // Created with the long text only to measure it; the short text is set before the bar gets the
  // label.
  tk::ttk::Label counter(bar, {{"-text", "Statistic 118 / 2000"}});
  const int grown = flow_item_width(counter.winfo_reqwidth(), 2);
  counter.configure({{"-text", "1 / 9"}});
  bar.add(counter);
  const tk::Widget r = bar.add(item(bar, 80), "right");
  // Wide enough for the first item and the grown label, not for the right item beside them.
  const int width = 100 + grown + 40;
  // With the long text the three need 100 + grown + 80, which is 40 more than the bar has. The
  // short label must be at least 40 narrower than the long one for the single row expected first.
  set_width(bar, width);
  ASSERT_EQ(bar.rows().size(), 1u);
  counter.configure({{"-text", "Statistic 118 / 2000"}});
  // Nobody calls relayout here: the bar must notice the label's new requested width by itself
  // while events run.
  ASSERT_TRUE(pump_until([&] { return bar.rows().size() == 2u; }));
  EXPECT_EQ(bar.rows(), (std::vector<std::vector<std::string>>{{a.path(), counter.path()}, {r.path()}}));
  interp().update();
  EXPECT_EQ(r.winfo_width(), r.winfo_reqwidth()) << "the right item is whole";
}

class gui_scrollable_frame : public testing::WindowTest {};

TEST_F(gui_scrollable_frame, ScrollbarAppearsOnlyWhileTheContentOverflows) {
  ScrollableFrame sf(top());
  sf.place({{"-x", 0}, {"-y", 0}, {"-width", 300}, {"-height", 200}});
  tk::Frame content(sf.inner_frame, {{"-width", 100}, {"-height", 100}, {"-background", "#002b4c"}});
  content.pack();
  interp().update();
  // A missing scrollbar can't be waited for, since it is also missing before any layout; the
  // events have to run out first.
  settle();
  EXPECT_EQ(sf.v_scrollbar.winfo_manager(), "");
  EXPECT_EQ(sf.h_scrollbar.winfo_manager(), "");
  // The content takes the canvas's width.
  EXPECT_EQ(sf.inner_frame.winfo_width(), sf.canvas.winfo_width());

  content.configure({{"-height", 800}});
  // 800 pixels of content in a frame 200 high overflow, so the bar must be gridded.
  ASSERT_TRUE(pump_until([&] { return sf.v_scrollbar.winfo_manager() == "grid"; }));
  interp().update();
  const auto thumb = sf.v_scrollbar.get();
  const auto view = sf.canvas.cmd("yview").to_list();
  EXPECT_DOUBLE_EQ(thumb[0], 0.0);
  EXPECT_NEAR(thumb[1], view[1].to_double(), 1e-9);
  // About 200 / 800 = 0.25; the canvas's real height is used, and the tolerance allows for small
  // differences in the scrolled height.
  EXPECT_NEAR(thumb[1], static_cast<double>(sf.canvas.winfo_height()) / 800.0, 0.02);

  content.configure({{"-height", 50}});
  EXPECT_TRUE(pump_until([&] { return sf.v_scrollbar.winfo_manager() == ""; }));
}

TEST_F(gui_scrollable_frame, WheelScrollsOnlyWhileThePointerIsOver) {
  ScrollableFrame sf(top());
  sf.place({{"-x", 0}, {"-y", 0}, {"-width", 300}, {"-height", 200}});
  tk::Frame content(sf.inner_frame, {{"-width", 100}, {"-height", 2000}});
  content.pack();
  // Makes one scroll unit 10 pixels, so a single step moves the view by 10 / 2000 = 0.005.
  sf.canvas.configure({{"-yscrollincrement", 10}});
  interp().update();
  sf.bind_scroll_wheel();
  auto top_fraction = [&] { return sf.canvas.cmd("yview").to_list()[0].to_double(); };
  // Simulates the pointer coming in, which must happen before the wheel has any effect.
  sf.canvas.event_generate("<Enter>");
  interp().update();
  sf.canvas.event_generate("<MouseWheel>", {{"-delta", -120}});
  interp().update();
  EXPECT_NEAR(top_fraction(), 10.0 / 2000.0, 1e-6);
  sf.canvas.event_generate("<MouseWheel>", {{"-delta", 60}});  // 60 // 120 is 0: no move
  interp().update();
  EXPECT_NEAR(top_fraction(), 10.0 / 2000.0, 1e-6);
  sf.canvas.event_generate("<Leave>");
  interp().update();
  // The same wheel event that moved the view before must now leave it where it is.
  sf.canvas.event_generate("<MouseWheel>", {{"-delta", -120}});
  interp().update();
  EXPECT_NEAR(top_fraction(), 10.0 / 2000.0, 1e-6);
}

}  // namespace
}  // namespace tvx::gui
