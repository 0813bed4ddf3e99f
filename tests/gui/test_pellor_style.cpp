// The style set, the theme swap on plain widgets, screen reading and the splash.
#include <gtest/gtest.h>

#include <spdlog/sinks/ostream_sink.h>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sstream>

#include "core/font_table.h"
#include "core/log.h"
#include "gui/pellor_style.h"
#include "gui/splash.h"
#include "gui/theme_apply.h"
#include "gui_fixture.h"
#include "tk/style.h"

namespace tvx::gui {
namespace {

using testing::interp;
using testing::pump_until;

// Colours may come back from Tk in the letter case they were set in, so the tests fold case before
// comparing. The lambda takes an unsigned char because std::tolower is undefined for negative
// values, which a plain char above 127 can be.
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// Gives each role the same family and size, so a test can assign a new result over its table and
// change every font at once. Only the bold and italic roles carry a style word.
FontTable fonts(int size) {
  FontTable t;
  for (const char* role :
       {"text_font", "text_font_bold", "text_font_italic", "title_font", "intro_font", "result_text_font"})
    t[role] = FontSpec{"DejaVu Sans", size, {}};
  t["text_font_bold"].styles = {"bold"};
  t["text_font_italic"].styles = {"italic"};
  return t;
}

// The row height the style gives a tree whose cells are in this font.
int row_for(const std::string& family, int size) {
  // Uses the same row_height_for_line as the style, so a match proves which font was measured, not
  // that the height is enough. TreeRowsHoldTheirLineWholeAtEverySize checks the height on its own.
  return PellorStyle::row_height_for_line(tk::font_metrics(tk::font_description(family, size), "-linespace"));
}

class gui_pellor_style : public testing::WindowTest {
 protected:
  // A separate handle on the interpreter's ttk style database. The tests read through it what
  // PellorStyle wrote, without asking PellorStyle itself.
  tk::Style style;
  // An empty state reads the normal value. The state may name several flags at once, such as
  // "readonly active". The result is lower case, so expected strings, font families included, must
  // be too.
  std::string look(const std::string& name, const std::string& option, const std::string& state = {}) {
    return lower(style.lookup(name, option, state).str());
  }
};

TEST_F(gui_pellor_style, ConstructionUsesTheDefaultPaletteAndFonts) {
  FontTable table = fonts(12);
  PellorStyle s(table);
  EXPECT_EQ(style.theme_in_use(), "clam");
  EXPECT_EQ(look("nav_not_selected.TButton", "-background"), "#a3d9b1");
  EXPECT_EQ(look("nav_not_selected.TButton", "-foreground"), "#002b4c");
  EXPECT_EQ(look("nav_not_selected.TButton", "-background", "active"), "#002b4c");
  EXPECT_EQ(look("nav_not_selected.TButton", "-foreground", "active"), "#f5ebd4");
  // The paddings expected at 9, 12 and 20 points all fit size minus 4 across and half of that,
  // rounded down, vertically: 12 gives 8 and 4, 20 gives 16 and 8, 9 gives 5 and 2.
  EXPECT_EQ(look("nav_not_selected.TButton", "-padding"), "8 4");
  EXPECT_EQ(look("nav_selected.TButton", "-background", "active"), "#002b4c");
  EXPECT_EQ(look("test_green.TButton", "-background"), "#1e6b3c");
  EXPECT_EQ(look("test_green.TButton", "-background", "active"), "#145228");
  EXPECT_EQ(look("test_red.TButton", "-foreground", "active"), "#f5ebd4");
  EXPECT_EQ(look("Desc.Treeview", "-rowheight"), std::to_string(row_for("DejaVu Sans", 12)));
  EXPECT_EQ(look("blue_frame.TFrame", "-background"), "#a3d9b1");
  EXPECT_EQ(look("Custom.Vertical.TScrollbar", "-background", "active"), "#0a6658");
  EXPECT_EQ(look("Custom.Vertical.TScrollbar", "-background", "pressed"), "#01796f");
  EXPECT_EQ(look("TEntry", "-fieldbackground"), "#faf7f2");
  EXPECT_EQ(look("TEntry", "-fieldbackground", "focus"), "#ffffff");
  EXPECT_EQ(look("TNotebook.Tab", "-background", "selected"), "#002b4c");
  EXPECT_EQ(look("TNotebook.Tab", "-background"), "#a3d9b1");
  // Tk returns the font as a list, so a family name with a space is wrapped in braces.
  EXPECT_EQ(look("nav_selected.TButton", "-font"), "{dejavu sans} 12 bold");
  EXPECT_EQ(look("PlotEditor.TLabelframe.Label", "-font"), "{dejavu sans} 12 italic");
}

// A disabled button reads as disabled: a chosen one ("Build preview" before anything is ticked)
// fades its colour, a plain one greys its text; a size box holding a refused value is marked.
TEST_F(gui_pellor_style, DisabledButtonsAndRefusedBoxesLookSo) {
  FontTable table = fonts(12);
  PellorStyle s(table);
  EXPECT_NE(look("nav_selected.TButton", "-background", "disabled"), look("nav_selected.TButton", "-background"));
  // The faded colour must also differ from the plain button's, or a disabled chosen button would
  // pass for one that is not chosen.
  EXPECT_NE(look("nav_selected.TButton", "-background", "disabled"), look("nav_not_selected.TButton", "-background"));
  EXPECT_NE(look("nav_not_selected.TButton", "-foreground", "disabled"),
            look("nav_not_selected.TButton", "-foreground"));
  EXPECT_NE(look("TSpinbox", "-fieldbackground", "invalid"), look("TSpinbox", "-fieldbackground"));
  EXPECT_NE(look("TSpinbox", "-foreground", "invalid"), look("TSpinbox", "-foreground"));
}

TEST_F(gui_pellor_style, ReadOnlyComboboxKeepsItsAccentArrowWhenHovered) {
  FontTable table = fonts(12);
  PellorStyle s(table);
  // ttk takes the first state entry that matches, and here both flags are set. If a plain "active"
  // entry came first, hovering a read-only box would give #002b4c, the value expected on the next
  // line for an editable one.
  EXPECT_EQ(look("TCombobox", "-background", "readonly active"), "#a3d9b1");
  EXPECT_EQ(look("TCombobox", "-background", "active"), "#002b4c");
  EXPECT_EQ(look("TCombobox", "-background"), "#a3d9b1");
  EXPECT_EQ(look("TCombobox", "-arrowcolor", "active"), "#f5ebd4");
}

TEST_F(gui_pellor_style, ThemeChangeRecoloursStylesAndOpenDropDownLists) {
  FontTable table = fonts(12);
  // Unlike most tests here, this one also hands the style a window, the one that holds the
  // combobox whose open list has to be recoloured.
  PellorStyle s(table, top());
  tk::ttk::Combobox opened(top(), {{"-values", tk::Obj(std::vector<std::string>{"a", "b"})}});
  opened.pack();
  // The list exists once the combobox was opened the first time.
  interp().cmd("ttk::combobox::PopdownWindow", opened.path());
  // The path of the listbox inside ttk's own popdown window. It is a classic Tk listbox, so ttk
  // styles do not reach it: its colours come from the option database when it is created and must
  // be set directly after that.
  const std::string list = opened.path() + ".popdown.f.l";
  ASSERT_TRUE(interp().window_exists(list));
  EXPECT_EQ(lower(tk::Widget::from_path(list).cget_str("-background")), "#f5ebd4");

  const ColorMap& slate = theme_colors_for("Slate & Sage");
  s.reapply_fonts();
  s.reapply_colors(slate);
  EXPECT_EQ(lower(tk::Widget::from_path(list).cget_str("-background")), "#eaeef2");
  EXPECT_EQ(lower(tk::Widget::from_path(list).cget_str("-foreground")), "#354a65");
  // A combobox opened for the first time afterwards gets the new colours from the option database.
  tk::ttk::Combobox later(top(), {{"-values", tk::Obj(std::vector<std::string>{"c"})}});
  interp().cmd("ttk::combobox::PopdownWindow", later.path());
  EXPECT_EQ(lower(tk::Widget::from_path(later.path() + ".popdown.f.l").cget_str("-background")), "#eaeef2");

  EXPECT_EQ(look("nav_not_selected.TButton", "-background"), "#7a9e8a");
  EXPECT_EQ(look("TFrame", "-background"), "#eaeef2");
  // The two construction-only colours follow the theme after a change.
  EXPECT_EQ(look("Custom.Vertical.TScrollbar", "-background", "active"), "#4e7360");
  // At construction the field was #faf7f2, a shade of its own; after the change it equals the
  // frame background of the new theme.
  EXPECT_EQ(look("TEntry", "-fieldbackground"), "#eaeef2");
  EXPECT_EQ(look("test_yellow.TButton", "-foreground"), "#eaeef2");
}

TEST_F(gui_pellor_style, ThemeWithoutARequiredKeyChangesNothing) {
  FontTable table = fonts(12);
  PellorStyle s(table);
  // The map does have "bg", so code that set styles while still reading keys would turn frames
  // black before it failed. The unchanged TFrame colour below shows that the lookup failure comes
  // before that style is written.
  const ColorMap broken{{"bg", "#000000"}, {"primary", "#111111"}, {"accent", "#222222"}};
  EXPECT_THROW(s.reapply_colors(broken), std::out_of_range);
  EXPECT_EQ(look("TFrame", "-background"), "#f5ebd4");
}

TEST_F(gui_pellor_style, FontChangeRecomputesPaddingAndRowHeight) {
  FontTable table = fonts(12);
  PellorStyle s(table);
  table = fonts(20);  // the shared table is rewritten in place
  // No table is passed, so the style must still be reading the one given at construction. That
  // table therefore has to outlive the style, which declaring it first ensures.
  s.reapply_fonts();
  EXPECT_EQ(look("nav_not_selected.TButton", "-padding"), "16 8");
  EXPECT_EQ(look("nav_selected.TButton", "-padding"), "16 8");
  EXPECT_EQ(look("Desc.Treeview", "-rowheight"), std::to_string(row_for("DejaVu Sans", 20)));
  EXPECT_EQ(look("nav_not_selected.TButton", "-font"), "{dejavu sans} 20");
  table = fonts(9);
  s.reapply_fonts();
  EXPECT_EQ(look("nav_not_selected.TButton", "-padding"), "5 2");
  EXPECT_EQ(look("Desc.Treeview", "-rowheight"), std::to_string(row_for("DejaVu Sans", 9)));
}

// The rows of a statistics table hold their line whole at every text size the settings allow
// (small 8-24 for the cells, large 10-40 for the headings): a row was the size plus 10 pixels,
// which at 24 points cut the descenders of every row (a 39-pixel line in 34 pixels).
TEST_F(gui_pellor_style, TreeRowsHoldTheirLineWholeAtEverySize) {
  FontTable table = fonts(12);
  PellorStyle s(table);
  // Four rows of height for three items keeps the first one visible, which bbox needs. The row
  // texts mix accented capitals with descenders, so they use the full height of a line.
  tk::ttk::Treeview tree(top(), {{"-columns", tk::Obj(std::vector<std::string>{"a", "b"})},
                                 {"-show", "headings"},
                                 {"-style", "Desc.Treeview"},
                                 {"-height", 4},
                                 {"-selectmode", "none"}});
  tree.heading("a", {{"-text", "Gruppe"}});
  tree.heading("b", {{"-text", "Mittelwert (SD)"}});
  for (const char* row : {"Ågjpqy", "Jüngere", "Älteste gruppe"})
    tree.insert("", "end", {{"-values", tk::Obj::list({tk::Obj(row), tk::Obj("12.3 (4.5)")})}});
  tree.pack({{"-fill", "both"}, {"-expand", 1}});
  const std::string first = tree.children().front();
  for (int small = 8; small <= 24; ++small) {
    SCOPED_TRACE(small);
    table = fonts(small);
    // Spreads the heading sizes over 10 to 40 while the cells go from 8 to 24: 8 gives 10, 16
    // gives 25, and 23 gives 38, since 450 / 16 is cut to 28.
    const int large = small == 24 ? 40 : 10 + (small - 8) * 30 / 16;
    // Headings get a size different from the cells, so a row height measured from a heading font
    // would fail the comparison below.
    for (const char* role : {"title_font", "intro_font"}) table[role].size = large;
    s.reapply_fonts();
    // Lets Tk redo the layout with the new fonts; without it bbox could report the geometry of the
    // previous size.
    interp().update();
    // The line of the font the tree draws its cells in, as the display measures it.
    const int line = tk::font_metrics(tk::style_font("Desc.Treeview"), "-linespace");
    EXPECT_EQ(look("Desc.Treeview", "-rowheight"), std::to_string(PellorStyle::row_height_for_line(line)));
    // bbox gives x, y, width and height, or an empty list for an item that is not displayed. The
    // size check must stop the test before box[3] is read.
    const std::vector<tk::Obj> box = tree.cmd("bbox", first).to_list();
    ASSERT_EQ(box.size(), 4u);
    // Measures the row as drawn, independent of the formula: it must be at least two pixels taller
    // than the font's line.
    EXPECT_GE(box[3].to_int(), line + 2) << "a row of " << box[3].str() << " pixels for a line of " << line;
    if (small == 24) testing::screenshot("tree_rows_at_24_points");
  }
}

TEST_F(gui_pellor_style, ProgressCaptionReachesEveryBarOfTheStyle) {
  FontTable table = fonts(12);
  PellorStyle s(table);
  tk::ttk::Progressbar a(top(), {{"-style", PROGRESS_STYLE}, {"-length", 300}});
  tk::ttk::Progressbar b(top(), {{"-style", PROGRESS_STYLE}, {"-length", 300}});
  a.pack();
  b.pack();
  a.value(40);
  // The caption is stored as an option of the style, not of a widget, so one call serves both bars
  // and no bar is named.
  s.set_progress_text("Generating descriptives 2/5");
  interp().update();
  // Reads the style directly because look would turn the caption into lower case.
  EXPECT_EQ(style.lookup(PROGRESS_STYLE, "-text").str(), "Generating descriptives 2/5");
  // The layout carries the caption element, so the text is drawn on the bars.
  const std::string layout = style.layout(PROGRESS_STYLE).str();
  EXPECT_NE(layout.find("Horizontal.Progressbar.label"), std::string::npos);
  EXPECT_NE(layout.find("Horizontal.Progressbar.pbar"), std::string::npos);
}

class gui_theme_apply : public testing::WindowTest {};

TEST_F(gui_theme_apply, PlainWidgetsSwapThemeColoursOnly) {
  // The two colours are written in different letter case on purpose: matching must ignore case,
  // while the result is compared exactly as the new theme spells it.
  tk::Label cream(top(), {{"-background", "#f5ebd4"}, {"-foreground", "#002B4C"}});
  tk::Label foreign(top(), {{"-background", "#123456"}});
  tk::ttk::Frame themed(top());
  // Sits inside a ttk frame, which has no -background option of its own. The walk must get past
  // that frame and still reach its children.
  tk::Label nested(themed, {{"-background", "#F5EBD4"}});
  // The old theme comes first, then the new one. A colour is swapped only if it belongs to the old
  // theme, so #123456 stays.
  refresh_widget_colors(top(), theme_colors_for("Classic Cream"), theme_colors_for("Slate & Sage"));
  EXPECT_EQ(cream.cget_str("-background"), "#EAEEF2");
  EXPECT_EQ(cream.cget_str("-foreground"), "#354A65");
  EXPECT_EQ(foreign.cget_str("-background"), "#123456");
  EXPECT_EQ(nested.cget_str("-background"), "#EAEEF2");
  // The same theme twice swaps nothing; a broken map never throws.
  refresh_widget_colors(top(), theme_colors_for("Slate & Sage"), theme_colors_for("Slate & Sage"));
  EXPECT_EQ(cream.cget_str("-background"), "#EAEEF2");
  // The label's colour does match this map's "bg", yet it stays: an old theme that lacks keys
  // leaves the widget as it was, without a partial swap.
  refresh_widget_colors(top(), ColorMap{{"bg", "#EAEEF2"}}, theme_colors_for("Classic Cream"));
  EXPECT_EQ(cream.cget_str("-background"), "#EAEEF2");
}

TEST_F(gui_theme_apply, ScreenReadingFeedsTheScalingRules) {
  const int w = interp().screen_width();
  const int h = interp().screen_height();
  const tk::Widget root = tk::root();
  EXPECT_EQ(screen_key(root), std::to_string(w) + "x" + std::to_string(h));
  // The gui overload reads the screen through the widget and must agree with the tvx function
  // given the same size. The tvx:: prefix is needed to reach that one from inside tvx::gui.
  EXPECT_DOUBLE_EQ(ui_scale(&root), tvx::ui_scale(w, h));
  EXPECT_EQ(is_compact(&root), w < 1600);
  // With no widget, the width and height passed in are used instead of a real screen, which makes
  // these results the same on any display.
  EXPECT_DOUBLE_EQ(ui_scale(nullptr, 1920, 1080), 0.75);
  EXPECT_DOUBLE_EQ(ui_scale(nullptr, 3840, 2160), 1.25);
  EXPECT_FALSE(is_compact(nullptr, 1600));
  // The limit itself is not compact: 1600 is false and 1599 is true.
  EXPECT_TRUE(is_compact(nullptr, 1599));
  EXPECT_EQ(recommended_text_sizes(root), tvx::recommended_text_sizes(w, h));
}

class gui_splash : public testing::WindowTest {};

TEST_F(gui_splash, PictureIsCentredWithThirtyPixelsBelow) {
  const std::string image = std::string(TVX_SOURCE_DIR) + "/assets/img/pelloran2_500x500.png";
  SplashScreen splash(tk::root(), image);
  ASSERT_TRUE(splash.shows_picture());
  interp().update();
  // The reference is used again after close_splash, so the splash must keep its Toplevel object
  // alive once the window itself is gone.
  const tk::Toplevel& w = splash.window();
  // The window manager puts no frame around such a window, so its root position can be compared
  // directly with the computed one.
  EXPECT_TRUE(w.overrideredirect());
  EXPECT_EQ(w.winfo_width(), 500);
  EXPECT_EQ(w.winfo_height(), 530);
  // The position is worked out from the 500 by 500 picture, not the 530-pixel window, so the extra
  // strip below does not move the picture off centre.
  const auto [x, y] = splash_position(interp().screen_width(), interp().screen_height(), 500, 500);
  EXPECT_EQ(w.winfo_rootx(), x);
  EXPECT_EQ(w.winfo_rooty(), y);
  splash.close_splash();
  EXPECT_FALSE(w.exists());
  splash.close_splash();  // harmless
}

TEST_F(gui_splash, MissingPictureShowsTheTextSplashAndWarns) {
  std::ostringstream out;
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out);
  // The sink has to be in place before the splash is built, because the warning is logged during
  // construction. It is removed straight after, as it writes into the local stream and must not
  // outlive it.
  add_log_sink(sink);
  SplashScreen splash(tk::root(), "/nonexistent/splash.png");
  remove_log_sink(sink);
  EXPECT_FALSE(splash.shows_picture());
  interp().update();
  const tk::Toplevel& w = splash.window();
  EXPECT_EQ(w.winfo_width(), 400);
  EXPECT_EQ(w.winfo_height(), 120);
  EXPECT_EQ(lower(w.cget_str("-background")), "#002b4c");
  const auto children = w.winfo_children();
  // Stops the test before children[0] is read if the label is missing.
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(children[0].cget_str("-text"), "Pelloran");
  EXPECT_EQ(lower(children[0].cget_str("-foreground")), "#f5ebd4");
  // The match ends at the colon, so the reason that follows, whatever its wording, is not tested.
  EXPECT_NE(out.str().find("SplashScreen: could not load splash image ('/nonexistent/splash.png'): "),
            std::string::npos);
  splash.close_splash();
}

}  // namespace
}  // namespace tvx::gui
