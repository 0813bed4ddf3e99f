/*
 * Checks the style, font and window helpers against a live Tk, mostly by setting a value through a
 * helper and reading it back through Tk. Styles and named fonts belong to the interpreter and
 * outlive a test's window, so the tests use names of their own that start with "probe". The popup
 * and popdown helpers finish their work later from the event loop, so those tests pump until the
 * result shows.
 */
#include <gtest/gtest.h>

#include "tk/style.h"
#include "tk/widgets.h"
#include "tk/window_helpers.h"
#include "tk_fixture.h"

namespace tvx::tk::testing {
namespace {

using gui_tk_style = TkTest;

TEST_F(gui_tk_style, ConfigureMapLayoutAndLookup) {
  const Style style;
  EXPECT_EQ(style.theme_in_use(), "clam");
  style.configure("probe.TButton", {{"-background", "#a3d9b1"}, {"-padding", Obj::list({8, 4})}});
  EXPECT_EQ(style.lookup("probe.TButton", "-background").str(), "#a3d9b1");
  EXPECT_EQ(style.lookup("probe.TButton", "-padding").to_strings(), (std::vector<std::string>{"8", "4"}));
  // The order of the pairs matters, as Tk takes the first state that matches, so map_get has to
  // return them in the order given.
  style.map("probe.TButton", "-background", {{"active", "#002b4c"}, {"!active", "#a3d9b1"}});
  const StateValues m = style.map_get("probe.TButton", "-background");
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].first, "active");
  EXPECT_EQ(m[0].second.str(), "#002b4c");
  // With the active state the map decides; the lookup without a state further up got the
  // configured colour.
  EXPECT_EQ(style.lookup("probe.TButton", "-background", "active").str(), "#002b4c");

  // A progress bar with a caption element over the trough.
  const Obj spec = layout_spec(
      {layout_element("Horizontal.Progressbar.trough", {{"-sticky", "nswe"}},
                      {layout_element("Horizontal.Progressbar.pbar", {{"-side", "left"}, {"-sticky", "ns"}}),
                       layout_element("Horizontal.Progressbar.label", {{"-sticky", ""}})})});
  style.layout("probe.Horizontal.TProgressbar", spec);
  const auto back = style.layout("probe.Horizontal.TProgressbar").to_list();
  // A layout reads back as a flat list that begins with the outer element's name followed by its
  // options. The progress bar and the label are nested inside those options, so the label is
  // searched for in the text.
  ASSERT_GE(back.size(), 2u);
  EXPECT_EQ(back[0].str(), "Horizontal.Progressbar.trough");
  EXPECT_NE(style.layout("probe.Horizontal.TProgressbar").str().find("Horizontal.Progressbar.label"),
            std::string::npos);
  style.configure("probe.Horizontal.TProgressbar", {{"-text", "Loading [1/3] {x}"}});
  EXPECT_EQ(style.lookup("probe.Horizontal.TProgressbar", "-text").str(), "Loading [1/3] {x}");
  EXPECT_THROW(style.theme_use("no_such_theme"), TclError);
}

TEST_F(gui_tk_style, OptionDatabaseAndFonts) {
  const Widget top = Widget::from_path(top_);
  Listbox list(top, {}, "probelist");
  // The pattern uses the window name without its leading dot: for a window ".t" it would be
  // "*t.probelist.background". The entry is read back from the option database, not from the
  // listbox, which already existed.
  option_add("*" + top_.substr(1) + ".probelist.background", "#123456");
  EXPECT_EQ(option_get(list.path(), "background", "Listbox"), "#123456");

  const Obj desc = font_description("DejaVu Sans", 11, true, true);
  // The family stays one element despite its space, and the style words appear only when asked
  // for. In the next line the negative size means pixels to Tk, so the sign has to survive.
  EXPECT_EQ(desc.to_strings(), (std::vector<std::string>{"DejaVu Sans", "11", "bold", "italic"}));
  EXPECT_EQ(font_description("Consolas", -14).to_strings(), (std::vector<std::string>{"Consolas", "-14"}));
  font_create("probe_font", {{"-family", "DejaVu Sans"}, {"-size", 12}, {"-weight", "bold"}});
  EXPECT_TRUE(font_exists("probe_font"));
  font_create("probe_font", {{"-size", 20}});  // an existing name is reconfigured
  EXPECT_EQ(tcl().cmd("font", "configure", "probe_font", "-size").to_int(), 20);
  // The second font_create gave only a size, so the weight from the first remains.
  EXPECT_EQ(tcl().cmd("font", "configure", "probe_font", "-weight").str(), "bold");
  EXPECT_EQ(font_actual("probe_font", "-weight").str(), "bold");
  const int wide = font_measure("probe_font", "WWWW");
  EXPECT_GT(wide, font_measure("probe_font", "ii"));
  // A text that looks like an option is measured as text.
  EXPECT_GT(font_measure("probe_font", "-displayof"), 0);
  EXPECT_GT(font_metrics(desc, "-linespace"), 0);
}

using gui_tk_window_helpers = TkTest;

TEST_F(gui_tk_window_helpers, PopupFocusRaisesThenClearsTopmost) {
  // Record the wm requests (the test display has no window manager to read them back from).
  tcl().cmd("rename", "wm", "::probe_real_wm");
  // The wrapper stores each request as one list element and then runs the renamed original in the
  // caller's scope. Using linsert keeps the words intact on the way.
  tcl().cmd("proc", "wm", "args", "lappend ::wm_calls $args; uplevel 1 [linsert $args 0 ::probe_real_wm]");
  tcl().cmd("set", "::wm_calls", "");
  const Toplevel top = Toplevel::from_path(top_);
  Toplevel other(root(), {});
  tcl().update();
  // Taken before the call, so the time measured below cannot come out shorter than the helper's
  // own delay.
  const auto start = std::chrono::steady_clock::now();
  popup_focus(top);
  tcl().update();
  auto calls = [&] { return tcl().cmd("set", "::wm_calls").to_strings(); };
  const std::vector<std::string> raised{"attributes " + top_ + " -topmost 1"};
  EXPECT_EQ(calls(), raised);
  // Asked through the real command so that the query does not end up among the recorded calls. The
  // order runs from lowest to highest, so the last entry is the window on top.
  const auto order = tcl().cmd("::probe_real_wm", "stackorder", ".").to_strings();
  ASSERT_FALSE(order.empty());
  EXPECT_EQ(order.back(), top_);
  // The second request comes from a timer, not from the update above, and must not arrive sooner
  // than 300 ms after the start.
  ASSERT_TRUE(pump_until([&] { return calls().size() == 2; }));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  EXPECT_EQ(calls()[1], "attributes " + top_ + " -topmost 0");
  // A window gone before the idle step: nothing is asked and nothing fails.
  tcl().cmd("set", "::wm_calls", "");
  popup_focus(other);
  other.destroy();
  settle();
  EXPECT_TRUE(calls().empty());
  // The wrapper has to go first, because Tcl refuses to rename a command to a name already in use.
  // Later tests need the real wm back.
  tcl().cmd("rename", "wm", "");
  tcl().cmd("rename", "::probe_real_wm", "wm");
}

TEST_F(gui_tk_window_helpers, ComboboxPopdownTakesColoursOfTheMoment) {
  const Widget top = Widget::from_path(top_);
  ttk::Combobox combo(top, {{"-values", Obj::list({"a", "b"})}});
  combo.pack();
  tcl().update();
  PopdownColors now{"#F5EBD4", "#002b4c"};
  // The function is kept and asked again on each press. It captures the variable by reference, so
  // the assignment further down is enough to change the colours.
  style_combobox_popdown(combo, [&] { return now; });
  // Button 3: our binding listens to every press; the class binding (button 1) stays out of it.
  combo.event_generate("<ButtonPress-3>");
  const std::string pd = tcl().cmd("ttk::combobox::PopdownWindow", combo.path()).str();
  // These are the names ttk gives the parts inside its popdown: the listbox is .f.l and the
  // scrollbar .f.sb.
  const Widget lb = Widget::from_path(pd + ".f.l");
  ASSERT_TRUE(pump_until([&] { return lb.cget_str("-background") == "#F5EBD4"; }));
  EXPECT_EQ(lb.cget_str("-background"), "#F5EBD4");
  EXPECT_EQ(lb.cget_str("-foreground"), "#002b4c");
  // The selection uses the same two colours swapped, so no third one is needed.
  EXPECT_EQ(lb.cget_str("-selectbackground"), "#002b4c");
  EXPECT_EQ(lb.cget_str("-selectforeground"), "#F5EBD4");
  EXPECT_EQ(Widget::from_path(pd + ".f.sb").cget_str("-style"), "Custom.Vertical.TScrollbar");
  now = {"#1b2a3a", "#e0e0e0"};  // a theme change reaches the next press
  combo.event_generate("<ButtonPress-3>");
  EXPECT_TRUE(pump_until([&] { return lb.cget_str("-background") == "#1b2a3a"; }));
  EXPECT_EQ(lb.cget_str("-foreground"), "#e0e0e0");
}

TEST_F(gui_tk_window_helpers, WindowIconFromPngIsKeptWithWindow) {
  const std::string png = std::string(TVX_SOURCE_DIR) + "/assets/img/icon.png";
  const Toplevel top = Toplevel::from_path(top_);
  // Images are counted, since the helper does not hand out the name of the one it creates.
  const auto before = tcl().cmd("image", "names").to_strings().size();
  EXPECT_TRUE(set_window_icon(top, "unused.ico", png));
  EXPECT_EQ(tcl().cmd("image", "names").to_strings().size(), before + 1);
  // The icon image belongs to the window, so destroying it must bring the count back to where it
  // was.
  top.destroy();
  EXPECT_EQ(tcl().cmd("image", "names").to_strings().size(), before);

  LogCapture log;
  Toplevel plain(root(), {});
  // With neither file usable the helper returns false and logs a warning that names the window; it
  // does not throw.
  EXPECT_FALSE(set_window_icon(plain, "missing.ico", "/nonexistent/icon.png"));
  EXPECT_NE(log.text().find(" - tk - WARNING - set_window_icon: no icon for " + plain.path()), std::string::npos)
      << log.text();
  plain.destroy();
}

}  // namespace
}  // namespace tvx::tk::testing
