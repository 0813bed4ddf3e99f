// The settings dialog on a real display (Xvfb): opening it from the top bar, the values it shows,
// Apply (live language, theme and sizes, tabs rebuilt, the dialog back 120 ms later), Save,
// refused sizes, Close and the wheel, and the start-up fit of the text sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>

#include "core/i18n.h"
#include "core/themes.h"
#include "gui/settings_dialog.h"
#include "test_settings_fixture.h"
#include "tk/style.h"

namespace tvx::gui {
namespace {

using testing::interp;
using testing::pump_until;
using testing::settle;

class gui_settings : public testing::MainWindowTest {
 protected:
  SettingsDialog& open_dialog() {
    gui_->top_bar().btn_settings.invoke();
    interp().update();
    EXPECT_NE(gui_->settings_window(), nullptr);
    return *gui_->settings_window();
  }
  static std::string text(const tk::Widget& w) { return w.cget_str("-text"); }
  static std::string get(const tk::Widget& w) { return w.cmd("get").str(); }
  static void choose(const tk::Widget& combo, const std::string& value) {
    // As a user picks from the list: the box changes, then <<ComboboxSelected>>.
    const auto values = combo.cget("-values").to_strings();
    const auto it = std::find(values.begin(), values.end(), value);
    ASSERT_NE(it, values.end()) << value;
    combo.cmd("current", static_cast<int>(it - values.begin()));
    combo.event_generate("<<ComboboxSelected>>");
  }
  static void type_into(const tk::Widget& spin, const std::string& value) {
    spin.cmd("delete", 0, "end");
    spin.cmd("insert", 0, value);
    spin.event_generate("<KeyRelease>");
  }
  int screen_w() { return interp().screen_width(); }
  int screen_h() { return interp().screen_height(); }
  std::vector<std::string> toplevels_titled(const std::string& title) {
    std::vector<std::string> out;
    for (const auto& w : tk::Widget::from_path(top_).winfo_children())
      if (w.winfo_class() == "Toplevel" && interp().cmd("wm", "title", w.path()).str() == title)
        out.push_back(w.path());
    return out;
  }
};

TEST_F(gui_settings, OpensFromTheGearOnceWithItsSectionsAndTheStoredValues) {
  GUISettings::modify([](SettingsValues& v) {
    v.DEFAULT_PLOTS = {{"T-Test", "Pie Chart"}, {"ANOVA (Analysis of Variance)", "Raincloud"}};
    v.COLOR_SCHEME = "Warm Sienna";
    v.IMAGE_FONT_SIZE = 22;
  });
  make_gui();
  SettingsDialog& d = open_dialog();
  ASSERT_TRUE(d.exists());
  EXPECT_EQ(interp().cmd("wm", "title", d.window->path()).str(), "Settings / Preferences");
  EXPECT_EQ(d.window->transient(), top_);
  EXPECT_EQ(tk::grab_current(), d.window->path()) << "the dialog is modal";
  // Centred over the main window, yet whole on the screen.
  EXPECT_GE(d.window->winfo_rootx(), 0);
  EXPECT_GE(d.window->winfo_rooty(), 0);
  EXPECT_LE(d.window->winfo_rootx() + d.window->winfo_width(), screen_w());
  const auto minsize = interp().cmd("wm", "minsize", d.window->path()).to_list();
  EXPECT_EQ(minsize[0].to_int(), std::min(1020, screen_w() - 60));
  EXPECT_EQ(minsize[1].to_int(), std::min(520, screen_h() - 120));
  // A second press raises the open dialog instead of making another.
  gui_->top_bar().btn_settings.invoke();
  interp().update();
  EXPECT_EQ(gui_->settings_window(), &d);
  EXPECT_EQ(toplevels_titled("Settings / Preferences").size(), 1u);

  EXPECT_EQ(text(*d.ui_font_section), "UI Font");
  EXPECT_EQ(text(*d.language_section), "Language");
  EXPECT_EQ(text(*d.image_font_section), "Image Font Preferences");
  EXPECT_EQ(text(*d.plots_section), "Default plots (per analysis)");
  EXPECT_EQ(text(*d.recommended_button), "Recommended for this screen");
  EXPECT_EQ(text(*d.apply_button), "Apply");
  EXPECT_EQ(text(*d.save_button), "Save");
  EXPECT_EQ(text(*d.close_button), "Close");
  EXPECT_EQ(text(*d.swatch_caption), "Background \u00b7 Primary \u00b7 Accent");

  // The font list: sorted, without duplicates.
  EXPECT_EQ(d.font_box->values(),
            (std::vector<std::string>{"Consolas", "DejaVu Sans", "DejaVu Sans Mono", "Liberation Sans", "Segoe UI"}));
  EXPECT_EQ(get(*d.font_box), "Segoe UI");
  EXPECT_EQ(get(*d.results_font_box), "Consolas");
  const SettingsValues v = GUISettings::snapshot();
  EXPECT_EQ(get(*d.small_box), std::to_string(v.SMALL_TEXT));
  EXPECT_EQ(get(*d.large_box), std::to_string(v.LARGE_TEXT));
  EXPECT_EQ(get(*d.image_size_box), "22");
  EXPECT_EQ(get(*d.scheme_box), "Warm Sienna");
  EXPECT_EQ(get(*d.language_box), "English");
  EXPECT_EQ(d.language_box->values(), (std::vector<std::string>{"English", "Deutsch"}));
  EXPECT_TRUE(d.scheme_box->cmd("instate", "readonly").to_bool());

  // One row per analysis; a stored kind the analysis does not allow shows the kind a run draws.
  ASSERT_EQ(d.plot_boxes.size(), 30u);
  EXPECT_EQ(text(d.plot_labels[0]), "Chi-square:");
  EXPECT_EQ(text(d.plot_labels[29]), "Percent agreement:");
  EXPECT_EQ(get(d.plot_boxes[1]), "Means Bar");  // T-Test: "Pie Chart" is not one of its kinds
  EXPECT_EQ(get(d.plot_boxes[5]), "Raincloud");  // ANOVA keeps its stored kind
  EXPECT_EQ(get(d.plot_boxes[0]), "Stack Bar - (%)");
  // Mann-Whitney runs draw a grouped box plot: the row offers and shows it.
  EXPECT_EQ(get(d.plot_boxes[4]), "Multi-Boxplot");
  EXPECT_EQ(d.plot_boxes[4].cget("-values").to_strings().front(), "Multi-Boxplot");
  // Every box offers the kinds some result of its analysis draws: the signed-rank row, whose
  // results hold no group means, no means figures.
  for (std::size_t i = 0; i < d.plot_boxes.size(); ++i)
    EXPECT_EQ(d.plot_boxes[i].cget("-values").to_strings(), analysis_plot_options()[i].kinds) << i;
  EXPECT_EQ(d.plot_boxes[3].cget("-values").to_strings(),
            (std::vector<std::string>{"Multi-Boxplot", "Box + Points", "Violin + Points", "Raincloud"}));

  // The swatches follow the scheme box, the preview the font and the small size.
  EXPECT_EQ(d.swatches[0].cget_str("-background"), "#F0E9E1");
  choose(*d.scheme_box, "Ocean Dusk");
  interp().update();
  EXPECT_EQ(d.swatches[0].cget_str("-background"), "#EAF0F5");
  EXPECT_EQ(d.swatches[1].cget_str("-background"), "#1E4D7B");
  EXPECT_EQ(d.swatches[2].cget_str("-background"), "#5BA4C7");
  type_into(*d.small_box, "19");
  choose(*d.font_box, "DejaVu Sans");
  interp().update();
  EXPECT_EQ(tk::font_actual(d.preview->cget("-font"), "-size").to_int(), 19);
  EXPECT_EQ(tk::font_actual(d.preview->cget("-font"), "-family").str(), "DejaVu Sans");
  type_into(*d.small_box, "nineteen");  // no font: the preview stays
  EXPECT_EQ(tk::font_actual(d.preview->cget("-font"), "-size").to_int(), 19);

  // "Recommended for this screen" fills in the sizes of this screen.
  d.recommended_button->invoke();
  const auto [large, small] = recommended_text_sizes(screen_w(), screen_h());
  EXPECT_EQ(get(*d.small_box), std::to_string(small));
  EXPECT_EQ(get(*d.large_box), std::to_string(large));

  // Opening changes no setting.
  EXPECT_EQ(GUISettings::snapshot(), v);
}

TEST_F(gui_settings, ApplyInGermanWithAnotherThemeRebuildsTheTabsAndReopensTheDialog) {
  make_gui();
  ASSERT_TRUE(open_data());
  std::filesystem::remove(settings_file());
  // A plain widget in the old theme's background colour, written in another case.
  tk::Frame plain(tk::Widget::from_path(top_), {{"-background", "#f5ebd4"}});
  tk::Frame own(tk::Widget::from_path(top_), {{"-background", "#123456"}});
  const ContentTab* before = gui_->tab(NavOption::DESC);
  ASSERT_NE(before, nullptr);
  const std::string old_tab_path = before->frame().path();

  SettingsDialog& d = open_dialog();
  choose(*d.language_box, "Deutsch");
  choose(*d.scheme_box, "Ocean Dusk");
  // 14 and 10 are no screen's recommended pair, so they count as chosen on any screen.
  type_into(*d.small_box, "10");
  type_into(*d.large_box, "14.6");
  d.apply_button->invoke();
  // The dialog went at once and comes back 120 ms later (looked at before the event loop runs:
  // on a busy machine the rebuild of the tabs alone can take longer than that).
  EXPECT_EQ(gui_->settings_window(), nullptr);
  EXPECT_NE(gui_->settings_reopen_id(), 0u);
  EXPECT_EQ(tk::grab_current(), "");
  interp().update();

  // Applied at once...
  const SettingsValues v = GUISettings::snapshot();
  EXPECT_EQ(v.LANGUAGE, "de");
  EXPECT_EQ(get_language(), "de");
  EXPECT_EQ(v.COLOR_SCHEME, "Ocean Dusk");
  EXPECT_EQ(v.SMALL_TEXT, 10);
  EXPECT_EQ(v.LARGE_TEXT, 14);
  EXPECT_TRUE(v.FONTS_CUSTOM);
  EXPECT_EQ(v.FONT_SCREEN, std::to_string(screen_w()) + "x" + std::to_string(screen_h()));
  EXPECT_EQ(v.DEFAULT_PLOTS.size(), 30u) << "every analysis gets its entry";
  EXPECT_EQ(AppSettings::setting().at("text_font").size, 10);
  EXPECT_EQ(AppSettings::setting().at("title_font").size, 14);
  EXPECT_EQ(tk::Style().lookup("TLabel", "-font").str().find("10") != std::string::npos, true);
  // ...to the main window: German texts, new colours, the shown tab built anew...
  EXPECT_EQ(text(gui_->nav_button(NavOption::QSTAT)), "Schnellstatistik");
  EXPECT_EQ(text(gui_->top_bar().open_file_button), "Öffnen");
  EXPECT_EQ(interp().cmd(top_, "cget", "-background").str(), "#EAF0F5");
  EXPECT_EQ(plain.cget_str("-background"), "#EAF0F5");
  EXPECT_EQ(own.cget_str("-background"), "#123456");
  EXPECT_EQ(tk::Style().lookup("TFrame", "-background").str(), "#EAF0F5");
  ASSERT_NE(gui_->tab(NavOption::DESC), nullptr);
  EXPECT_NE(gui_->tab(NavOption::DESC)->frame().path(), old_tab_path);
  EXPECT_FALSE(interp().window_exists(old_tab_path));
  EXPECT_TRUE(gui_->tab(NavOption::DESC)->shown());
  // ...and no file: Apply does not save.
  EXPECT_FALSE(std::filesystem::exists(settings_file()));

  // The dialog comes back in German, with the applied values.
  ASSERT_TRUE(pump_until([&] { return gui_->settings_window() != nullptr; }));
  SettingsDialog& again = *gui_->settings_window();
  EXPECT_EQ(text(*again.language_section), "Sprache");
  EXPECT_EQ(text(*again.apply_button), tr("btn_apply"));
  EXPECT_EQ(get(*again.language_box), "Deutsch");
  EXPECT_EQ(get(*again.scheme_box), "Ocean Dusk");
  EXPECT_EQ(text(*again.swatch_caption), "Hintergrund \u00b7 Prim\u00e4r \u00b7 Akzent");
  EXPECT_EQ(get(*again.small_box), "10");
  EXPECT_EQ(get(*again.large_box), "14");
  EXPECT_EQ(interp().cmd("wm", "title", again.window->path()).str(), "Settings / Preferences");
  EXPECT_EQ(toplevels_titled("Settings / Preferences").size(), 1u);
  again.close_button->invoke();
}

TEST_F(gui_settings, ApplyWithUnchangedValuesStillRebuildsTheWelcomeScreenAndReopens) {
  make_gui();
  ASSERT_NE(gui_->welcome(), nullptr);
  const std::string before = gui_->welcome()->recent_frame().path();
  SettingsDialog& d = open_dialog();
  EXPECT_TRUE(d.apply_settings());
  interp().update();
  ASSERT_NE(gui_->welcome(), nullptr);
  EXPECT_NE(gui_->welcome()->recent_frame().path(), before) << "the welcome screen was built anew";
  EXPECT_TRUE(pump_until([&] { return gui_->settings_window() != nullptr; }));
}

TEST_F(gui_settings, SaveWritesTheFileAndDoesNotReopen) {
  make_gui();
  SettingsDialog& d = open_dialog();
  choose(d.plot_boxes[1], "Raincloud");  // T-Test
  const auto [large, small] = recommended_text_sizes(screen_w(), screen_h());
  type_into(*d.small_box, std::to_string(small));
  type_into(*d.large_box, std::to_string(large));
  d.save_button->invoke();
  interp().update();
  ASSERT_TRUE(std::filesystem::exists(settings_file()));
  std::ifstream in(settings_file());
  const nlohmann::json saved = nlohmann::json::parse(in);
  EXPECT_EQ(saved.at("DEFAULT_PLOTS").at("T-Test"), "Raincloud");
  EXPECT_EQ(saved.at("DEFAULT_PLOTS").size(), 30u);
  EXPECT_EQ(saved.at("SMALL_TEXT"), small);
  EXPECT_EQ(saved.at("FONTS_CUSTOM"), false) << "the recommended pair is not a hand-picked one";
  EXPECT_EQ(gui_->settings_reopen_id(), 0u);
  settle();
  EXPECT_EQ(gui_->settings_window(), nullptr);
  EXPECT_TRUE(toplevels_titled("Settings / Preferences").empty());
  EXPECT_EQ(tk::grab_current(), "");
}

TEST_F(gui_settings, RefusedSizesChangeNothingAndKeepTheDialogOpen) {
  make_gui();
  SettingsDialog& d = open_dialog();
  const SettingsValues v = GUISettings::snapshot();
  choose(*d.language_box, "Deutsch");

  type_into(*d.small_box, "12");
  type_into(*d.large_box, "12");
  auto messages = [&] {
    std::vector<tk::FakeDialogs::Call> m;
    for (const auto& c : dialogs_->calls())
      if (c.kind == "message") m.push_back(c);
    return m;
  };
  EXPECT_FALSE(d.apply_settings());
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(messages()[0].message_kind, tk::MessageKind::warning);
  EXPECT_EQ(messages()[0].title, "Warning");
  EXPECT_EQ(messages()[0].text, "Small text size must be smaller than Large text size.");

  // A box without a number: refused without a word.
  type_into(*d.large_box, "big");
  EXPECT_FALSE(d.apply_settings());
  EXPECT_EQ(messages().size(), 1u);

  // A size no box offers: refused with a warning that names the ranges.
  type_into(*d.small_box, "0");
  type_into(*d.large_box, "14");
  EXPECT_FALSE(d.apply_settings());
  ASSERT_EQ(messages().size(), 2u);
  EXPECT_NE(messages()[1].text.find("8-24"), std::string::npos) << messages()[1].text;

  EXPECT_EQ(GUISettings::snapshot(), v);
  EXPECT_EQ(get_language(), "en");
  EXPECT_TRUE(d.exists());
  EXPECT_EQ(gui_->settings_window(), &d);
  EXPECT_EQ(gui_->settings_reopen_id(), 0u);
}

// A size typed into a box that the box does not offer (a 9 typed before "10" gives 910) is
// never drawn: the preview keeps its last valid size and the box is marked until it holds one
// again. A size of 910 asked the X server for a picture it refused, which ended the program.
TEST_F(gui_settings, TypedSizesOutsideTheBoxesNeverReachThePreview) {
  make_gui();
  SettingsDialog& d = open_dialog();
  choose(*d.font_box, "DejaVu Sans");
  // Keys go to the window with the focus, as they do when a user types.
  const auto type_into = [](const tk::Widget& box, const std::string& value) {
    ASSERT_TRUE(pump_until([&] {
      box.focus_force();
      settle();
      return tk::focus_get() == box.path();
    }));
    box.cmd("delete", 0, "end");
    box.cmd("insert", 0, value);
    box.event_generate("<KeyRelease>", {{"-keysym", "0"}});
    interp().update();
  };
  type_into(*d.small_box, "12");
  const auto preview_size = [&] { return tk::font_actual(d.preview->cget("-font"), "-size").to_int(); };
  const auto marked = [](const tk::Widget& box) { return box.cmd("instate", "invalid").to_bool(); };
  ASSERT_EQ(preview_size(), 12);
  EXPECT_FALSE(marked(*d.small_box));
  for (const char* typed : {"910", "100", "25", "7", "0", "-3", "1e3"}) {
    SCOPED_TRACE(typed);
    type_into(*d.small_box, typed);
    interp().update();
    EXPECT_EQ(preview_size(), 12);
    EXPECT_TRUE(marked(*d.small_box));
  }
  type_into(*d.small_box, "24");
  interp().update();
  EXPECT_EQ(preview_size(), 24);
  EXPECT_FALSE(marked(*d.small_box));

  // The other two boxes are marked the same way; their arrows stay within the range.
  struct Case {
    const tk::Widget* box;
    const char* refused;
    const char* offered;
  };
  for (const Case& c : {Case{&*d.large_box, "41", "40"}, Case{&*d.large_box, "9", "10"},
                        Case{&*d.image_size_box, "81", "80"}, Case{&*d.image_size_box, "big", "8"}}) {
    SCOPED_TRACE(c.refused);
    type_into(*c.box, c.refused);
    EXPECT_TRUE(marked(*c.box));
    type_into(*c.box, c.offered);
    EXPECT_FALSE(marked(*c.box));
  }

  // At the largest size the preview wraps below the boxes instead of pushing them out of the
  // window.
  interp().update();
  const int right_edge = d.window->winfo_rootx() + d.window->winfo_width();
  for (const tk::Widget* w :
       {static_cast<const tk::Widget*>(&*d.small_box), static_cast<const tk::Widget*>(&*d.font_box),
        static_cast<const tk::Widget*>(&*d.recommended_button)}) {
    EXPECT_LE(w->winfo_rootx() + w->winfo_width(), right_edge) << w->path();
    EXPECT_GE(w->winfo_width(), w->winfo_reqwidth()) << w->path();
  }
  EXPECT_LE(d.preview->winfo_reqwidth(), d.ui_font_section->winfo_width());
}

// The text-size controls and the buttons are whole, in both languages, at the smallest and the
// largest text sizes, in a main window as small as the dialog's minimum and in a larger one, and
// in one that fills a 640 x 480 screen. The buttons stay in view; the rest is whole in the sections,
// which scroll where the dialog is smaller than they are. The default-plots boxes show their
// longest figure kind.
TEST_F(gui_settings, TheSizeControlsAreWholeInBothLanguagesAtEveryTextSize) {
  struct Sizes {
    int small, large;
  };
  struct Geometry {
    int width, height;
  };
  const int screen_w = interp().cmd("winfo", "screenwidth", top_).to_int();
  const int screen_h = interp().cmd("winfo", "screenheight", top_).to_int();
  for (const Geometry g : {Geometry{640, 480}, Geometry{1040, 640}, Geometry{1280, 800}, Geometry{1536, 864}})
    for (const char* language : {"en", "de"})
      for (const Sizes sizes : {Sizes{8, 10}, Sizes{24, 40}}) {
        // A main window larger than the screen is not one a user can have.
        if (g.width > screen_w || g.height > screen_h) continue;
        const std::string geometry = std::to_string(g.width) + "x" + std::to_string(g.height) + "+0+0";
        SCOPED_TRACE(geometry + " " + language + " " + std::to_string(sizes.small));
        GUISettings::modify([&](SettingsValues& v) {
          v.LANGUAGE = language;
          v.SMALL_TEXT = sizes.small;
          v.LARGE_TEXT = sizes.large;
          v.FONTS_CUSTOM = true;
        });
        interp().cmd("wm", "geometry", top_, geometry);
        interp().update();
        make_gui();
        SettingsDialog& d = open_dialog();
        interp().update();
        const int left = d.window->winfo_rootx(), right = left + d.window->winfo_width();
        const int bottom = d.window->winfo_rooty() + d.window->winfo_height();
        // The sections scrolled across: each control's place in them, from the sections' left.
        const int body_left = d.body->inner_frame.winfo_rootx();
        const int view_w = d.body->canvas.winfo_width();
        std::vector<const tk::Widget*> controls = {&*d.font_box,     &*d.results_font_box,   &*d.small_box,
                                                   &*d.large_box,    &*d.recommended_button, &*d.scheme_box,
                                                   &*d.language_box, &*d.image_font_box,     &*d.image_size_box};
        for (const tk::Widget& b : d.plot_boxes) controls.push_back(&b);
        for (const tk::Widget* w : controls) {
          EXPECT_GE(w->winfo_rootx(), body_left) << w->path();
          EXPECT_LE(w->winfo_rootx() - body_left + w->winfo_width(), view_w)
              << w->path() << " " << w->cget_str("-text");
          EXPECT_GE(w->winfo_width(), w->winfo_reqwidth()) << w->path() << " " << w->cget_str("-text");
        }
        for (const tk::Widget* w : {&*d.apply_button, &*d.save_button, &*d.close_button}) {
          EXPECT_GE(w->winfo_rootx(), left) << w->path();
          EXPECT_LE(w->winfo_rootx() + w->winfo_width(), right) << w->path() << " " << w->cget_str("-text");
          EXPECT_GE(w->winfo_width(), w->winfo_reqwidth()) << w->path() << " " << w->cget_str("-text");
          EXPECT_LE(w->winfo_rooty() + w->winfo_height(), bottom) << w->path() << " " << w->cget_str("-text");
        }
        // Each figure-kind box shows the longest kind it offers (the arrow beside the text).
        for (const tk::Widget& b : d.plot_boxes) {
          const tk::Obj font = b.cget("-font");
          int longest = 0;
          for (const auto& kind : b.cget("-values").to_strings())
            longest = std::max(longest, tk::font_measure(font, kind));
          const int text_room = b.winfo_width() - b.winfo_height();  // the arrow is about as wide as the box is high
          EXPECT_LE(longest, text_room) << b.path();
        }
        if (gui_->settings_window()) gui_->settings_window()->close();
        gui_.reset();
      }
}

// The default window on a 1600 x 1000 screen (80 % of it) at the sizes recommended there: the
// sections stand in two columns, whole, so the list of figure kinds has the dialog's height
// instead of one row under the other sections.
TEST_F(gui_settings, TheDefaultWindowOfA1600PixelScreenShowsTwoColumns) {
  const int screen_w = interp().cmd("winfo", "screenwidth", top_).to_int();
  const int screen_h = interp().cmd("winfo", "screenheight", top_).to_int();
  if (screen_w < 1280 || screen_h < 800) GTEST_SKIP() << "a screen smaller than the window";
  const auto [large, small] = recommended_text_sizes(1600, 1000);
  for (const char* language : {"en", "de"}) {
    SCOPED_TRACE(language);
    GUISettings::modify([&, large = large, small = small](SettingsValues& v) {
      v.LANGUAGE = language;
      v.SMALL_TEXT = small;
      v.LARGE_TEXT = large;
      v.FONTS_CUSTOM = true;
    });
    interp().cmd("wm", "geometry", top_, "1280x800+0+0");
    interp().update();
    make_gui();
    SettingsDialog& d = open_dialog();
    interp().update();
    EXPECT_FALSE(d.one_column());
    // Side by side, each column whole in the view.
    const int view_right = d.body->canvas.winfo_rootx() + d.body->canvas.winfo_width();
    EXPECT_LT(d.left_column->winfo_rootx() + d.left_column->winfo_width(), d.right_column->winfo_rootx() + 1);
    EXPECT_LE(d.right_column->winfo_rootx() + d.right_column->winfo_width(), view_right);
    EXPECT_GE(d.left_column->winfo_width(), d.left_column->winfo_reqwidth());
    EXPECT_GE(d.right_column->winfo_width(), d.right_column->winfo_reqwidth());
    // The list shows many rows at once.
    const int row_h = d.plot_boxes[0].winfo_reqheight();
    EXPECT_GE(d.plots_canvas->winfo_height(), 8 * row_h);
    if (gui_->settings_window()) gui_->settings_window()->close();
    gui_.reset();
  }
}

// A main window of 1280 x 800 at the default sizes 12 and 15: the sections stand side by side,
// and the list of figure kinds shows whole rows without scrolling, in both languages.
TEST_F(gui_settings, TheDefaultSizesInA1280By800WindowShowTwoColumnsAndWholeRows) {
  for (const char* language : {"en", "de"}) {
    SCOPED_TRACE(language);
    GUISettings::modify([&](SettingsValues& v) {
      v.LANGUAGE = language;
      v.SMALL_TEXT = 12;
      v.LARGE_TEXT = 15;
      v.FONTS_CUSTOM = true;
    });
    interp().cmd("wm", "geometry", top_, "1280x800+0+0");
    interp().update();
    make_gui();
    SettingsDialog& d = open_dialog();
    interp().update();
    testing::screenshot(std::string("settings_1280_") + language);
    EXPECT_FALSE(d.one_column());
    const int view_right = d.body->canvas.winfo_rootx() + d.body->canvas.winfo_width();
    EXPECT_LE(d.right_column->winfo_rootx() + d.right_column->winfo_width(), view_right);
    EXPECT_GE(d.right_column->winfo_width(), d.right_column->winfo_reqwidth());
    // Rows of the list whole in its view before any scrolling.
    const int list_top = d.plots_canvas->winfo_rooty(), list_bottom = list_top + d.plots_canvas->winfo_height();
    int whole = 0;
    for (const tk::Widget& b : d.plot_boxes)
      if (b.winfo_rooty() >= list_top && b.winfo_rooty() + b.winfo_height() <= list_bottom) ++whole;
    EXPECT_GE(whole, 4);
    if (gui_->settings_window()) gui_->settings_window()->close();
    gui_.reset();
  }
}

// A settings file with sizes the dialog never writes once ended the program at the dialog's first
// drawing: read, it leaves the defaults, and the dialog opens with them.
TEST_F(gui_settings, AFileWithSizesOutOfRangeOpensTheDialogWithTheDefaults) {
  std::ofstream(settings_file()) << R"({"SMALL_TEXT": 910, "LARGE_TEXT": 920, "FONTS_CUSTOM": true,)"
                                 << R"( "FONT_SCREEN": "1600x1000"})";
  ASSERT_TRUE(GUISettings::load());
  make_gui();
  SettingsDialog& d = open_dialog();
  interp().update();
  EXPECT_EQ(get(*d.small_box), "12");
  EXPECT_EQ(get(*d.large_box), "15");
  EXPECT_EQ(tk::font_actual(d.preview->cget("-font"), "-size").to_int(), 12);
  EXPECT_LE(d.window->winfo_height(), screen_h());
}

// The refusals speak the interface language from the translation files.
TEST_F(gui_settings, RefusalsComeFromTheTranslationsInBothLanguages) {
  for (const char* language : {"en", "de"}) {
    SCOPED_TRACE(language);
    GUISettings::modify([&](SettingsValues& v) { v.LANGUAGE = language; });
    ASSERT_EQ(get_language(), language);
    make_gui();
    SettingsDialog& d = open_dialog();
    type_into(*d.small_box, "30");
    type_into(*d.large_box, "35");
    EXPECT_FALSE(d.apply_settings());
    ASSERT_FALSE(dialogs_->calls().empty());
    EXPECT_EQ(dialogs_->calls().back().text, tr("settings_sizes_out_of_range", {{"ranges", "8-24, 10-40, 8-80"}}));
    EXPECT_NE(dialogs_->calls().back().text, "settings_sizes_out_of_range");

    // The settings file cannot be written (a folder stands in its place): applied, but the user
    // is told that it was not saved.
    type_into(*d.small_box, "11");
    type_into(*d.large_box, "15");
    std::filesystem::remove(settings_file());
    std::filesystem::create_directories(settings_file() / "in_the_way");
    const std::size_t calls_before = dialogs_->calls().size();
    d.save_button->invoke();
    settle();
    // Other messages (the rebuilt tabs' own) may follow it: the error is looked for among them.
    const auto& calls = dialogs_->calls();
    const std::string failed = tr("settings_save_failed", {{"error", ""}});
    const auto said = std::find_if(calls.begin() + static_cast<std::ptrdiff_t>(calls_before), calls.end(),
                                   [&](const auto& c) { return c.text.rfind(failed, 0) == 0; });
    ASSERT_NE(said, calls.end()) << (calls.size() > calls_before ? calls.back().text : std::string("no message"));
    EXPECT_EQ(said->message_kind, tk::MessageKind::error);
    std::filesystem::remove_all(settings_file());
    EXPECT_EQ(get_language(), language);
    pump_until([&] { return gui_->settings_window() != nullptr; });
    if (gui_->settings_window()) gui_->settings_window()->close();
    gui_.reset();
  }
}

TEST_F(gui_settings, CloseDiscardsAndGivesTheWheelBackToTheShownTab) {
  make_gui();
  ASSERT_TRUE(open_data());
  const std::string tab_binding = interp().cmd("bind", "all", "<MouseWheel>").str();
  ASSERT_FALSE(tab_binding.empty()) << "the Data Summary scrolls with the wheel";
  const SettingsValues v = GUISettings::snapshot();

  SettingsDialog& d = open_dialog();
  const std::string dialog_binding = interp().cmd("bind", "all", "<MouseWheel>").str();
  EXPECT_NE(dialog_binding, tab_binding) << "the dialog takes the wheel";
  choose(*d.scheme_box, "Slate & Sage");
  choose(*d.language_box, "Deutsch");
  d.close_button->invoke();
  interp().update();

  EXPECT_EQ(gui_->settings_window(), nullptr);
  EXPECT_TRUE(toplevels_titled("Settings / Preferences").empty());
  EXPECT_EQ(tk::grab_current(), "");
  EXPECT_EQ(GUISettings::snapshot(), v);
  const std::string after = interp().cmd("bind", "all", "<MouseWheel>").str();
  EXPECT_FALSE(after.empty());
  EXPECT_NE(after, dialog_binding);
  EXPECT_FALSE(interp().cmd("bind", "all", "<Button-4>").str().empty());
  settle();
  EXPECT_EQ(gui_->settings_window(), nullptr) << "Close does not reopen";
}

TEST_F(gui_settings, WheelScrollsTheListOnlyWhileThePointerIsOverIt) {
  make_gui();
  SettingsDialog& d = open_dialog();
  interp().update();
  auto top_fraction = [&] { return d.plots_canvas->cmd("yview").to_list()[0].to_double(); };
  ASSERT_LT(d.plots_canvas->cmd("yview").to_list()[1].to_double(), 1.0) << "30 rows overflow the list";
  // Wherever the real pointer is, leaving the list switches its scrolling off.
  d.plots_canvas->event_generate("<Leave>");
  EXPECT_FALSE(d.scroll_enabled());
  d.plots_canvas->event_generate("<MouseWheel>", {{"-delta", -240}});
  interp().update();
  EXPECT_DOUBLE_EQ(top_fraction(), 0.0) << "scrolling is off until the pointer enters";
  d.plots_canvas->event_generate("<Enter>");
  EXPECT_TRUE(d.scroll_enabled());
  d.plots_canvas->event_generate("<MouseWheel>", {{"-delta", -240}});
  interp().update();
  const double moved = top_fraction();
  EXPECT_GT(moved, 0.0);
  d.plots_canvas->event_generate("<MouseWheel>", {{"-delta", 60}});  // less than a step
  interp().update();
  EXPECT_DOUBLE_EQ(top_fraction(), moved);
  d.plots_canvas->event_generate("<MouseWheel>", {{"-delta", 240}});
  interp().update();
  EXPECT_DOUBLE_EQ(top_fraction(), 0.0);
  d.plots_canvas->event_generate("<Leave>");
  EXPECT_FALSE(d.scroll_enabled());
  d.plots_canvas->event_generate("<MouseWheel>", {{"-delta", -240}});
  interp().update();
  EXPECT_DOUBLE_EQ(top_fraction(), 0.0);
}

TEST_F(gui_settings, StartUpFitsTheTextSizesToANewScreenOnce) {
  make_gui();
  const std::string key = std::to_string(screen_w()) + "x" + std::to_string(screen_h());
  const auto [large, small] = recommended_text_sizes(screen_w(), screen_h());
  EXPECT_EQ(GUISettings::large_text(), large);
  EXPECT_EQ(GUISettings::small_text(), small);
  EXPECT_EQ(GUISettings::snapshot().FONT_SCREEN, key);
  EXPECT_EQ(AppSettings::setting().at("text_font").size, small);
  ASSERT_TRUE(std::filesystem::exists(settings_file()));

  // Again on the same screen: nothing changes and nothing is written.
  gui_.reset();
  std::filesystem::remove(settings_file());
  make_gui();
  EXPECT_FALSE(std::filesystem::exists(settings_file()));

  // Hand-picked sizes stay on any screen.
  gui_.reset();
  GUISettings::modify([](SettingsValues& v) {
    v.FONTS_CUSTOM = true;
    v.FONT_SCREEN = "800x600";
    v.LARGE_TEXT = 22;
    v.SMALL_TEXT = 17;
  });
  make_gui();
  EXPECT_EQ(GUISettings::large_text(), 22);
  EXPECT_EQ(GUISettings::small_text(), 17);
  EXPECT_FALSE(std::filesystem::exists(settings_file()));
}

}  // namespace
}  // namespace tvx::gui
