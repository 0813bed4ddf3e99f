// The plot editor at the size a user meets it, on a means figure with error bars, a pie, a heatmap
// and a combined grid, in English and in German: every tab it shows is filled, and no text or
// control on a tab is squeezed below its own size or pushed past the page's right edge. With
// TVX_SCREENSHOT_DIR set it also writes one picture per tab (tools/plot-editor-screenshots).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <utility>

#include "analysis/stat_analysis.h"
#include "core/font_table.h"
#include "core/global_settings.h"
#include "core/i18n.h"
#include "core/language.h"
#include "core/process_state.h"
#include "figures/combined_plot.h"
#include "figures/editor_presets.h"
#include "gui/pellor_style.h"
#include "gui/plot_editor.h"
#include "gui/settings_dialog.h"
#include "gui_fixture.h"
#include "render/render.h"
#include "tk/fake_dialogs.h"
#include "tk/interp.h"

namespace tvx::gui {
namespace {

namespace fs = std::filesystem;
using testing::gallery_figure;
using testing::pump_until;
using testing::settle;

StatvarPtr column(const std::string& name, const std::string& type) {
  auto v = std::make_shared<Statvar>();
  v->name = name;
  v->type = type;
  v->set_data(std::make_shared<const Column>(Column::floats({1, 2, 3, 4})));
  return v;
}

// The classes whose text a user reads; a squeezed one shows its text cut.
bool reads_text(const std::string& cls) {
  return cls == "TLabel" || cls == "TCheckbutton" || cls == "TRadiobutton" || cls == "TButton";
}

void controls(const tk::Widget& w, std::vector<tk::Widget>& out) {
  for (const auto& c : w.winfo_children()) {
    out.push_back(c);
    controls(c, out);
  }
}

bool mapped(const tk::Widget& w) { return testing::interp().cmd("winfo", "ismapped", w.path()).to_bool(); }

// A colour swatch is the one plain label that opens the colour chooser.
bool is_swatch(const tk::Widget& w) { return w.winfo_class() == "Label" && w.cget_str("-cursor") == "hand2"; }

// The control nearest to the right of `w` on its line, if any.
std::optional<tk::Widget> right_neighbour(const tk::Widget& w, const std::vector<tk::Widget>& all) {
  const int right = w.winfo_rootx() + w.winfo_width();
  const int middle = w.winfo_rooty() + w.winfo_height() / 2;
  std::optional<tk::Widget> best;
  for (const auto& c : all) {
    const std::string cls = c.winfo_class();
    if (cls == "TFrame" || cls == "Frame" || !mapped(c)) continue;
    if (c.winfo_rootx() < right || std::abs(c.winfo_rooty() + c.winfo_height() / 2 - middle) > 4) continue;
    if (!best || c.winfo_rootx() < best->winfo_rootx()) best = c;
  }
  return best;
}

// A swatch's alpha box is the first control after it, less than a swatch's width on (a table's
// heading may widen the swatch's column), however wide the row.
void expect_alpha_boxes_beside_their_swatches(const std::vector<tk::Widget>& all) {
  for (const auto& w : all) {
    if (!is_swatch(w) || !mapped(w)) continue;
    const auto next = right_neighbour(w, all);
    if (!next || next->winfo_class() != "TSpinbox") continue;
    EXPECT_LT(next->winfo_rootx() - (w.winfo_rootx() + w.winfo_width()), w.winfo_width())
        << "the alpha box " << next->path() << " stands apart from its swatch " << w.path();
  }
}

class gui_plot_editor_screens : public testing::WindowTest {
 protected:
  void TearDown() override {
    if (window_) window_->destroy();
    if (is_editor_window_open()) close_editor_window();
    GUISettings::reset_for_tests();
    set_language("en");
    WindowTest::TearDown();
  }

  std::shared_ptr<ped::PlotEditor> open(tvx::ped::EditorHolder holder) {
    window_.emplace(tk::Toplevel(static_cast<const tk::Widget&>(top())));
    window_->geometry("+0+0");
    auto e = std::make_shared<ped::PlotEditor>(*window_, holder, dialogs_);
    window_->keep(e);
    // The size the program gives it over a main window of 80 % of a 1920 × 1080 screen.
    window_->geometry("1413x760+0+0");
    testing::interp().update();
    pump_until([&] { return e->previews_shown() > 0; });
    settle();  // the compact check runs 200 ms after the last resize
    return e;
  }

  void shoot(const std::string& name) {
    const char* dir = std::getenv("TVX_SCREENSHOT_DIR");
    if (!dir) return;
    testing::interp().update();
    settle();
    const std::string size = std::to_string(window_->winfo_width()) + "x" + std::to_string(window_->winfo_height());
    const std::string cmd =
        "import -window root -crop " + size + "+0+0 '" + (fs::path(dir) / (name + ".png")).string() + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }

  // Visits every tab (or those of `only`) and checks its controls; returns the tabs seen.
  std::vector<std::string> visit_tabs(ped::PlotEditor& e, const std::string& prefix,
                                      const std::vector<std::string>& only = {}) {
    const auto keys = e.tab_keys();
    for (const auto& key : keys) {
      if (!only.empty() && std::find(only.begin(), only.end(), key) == only.end()) continue;
      SCOPED_TRACE(prefix + " " + key);
      EXPECT_TRUE(e.select_tab(key));
      testing::interp().update();
      settle();
      ped::Section* s = e.section(key);
      std::vector<tk::Widget> all;
      controls(s->body, all);
      EXPECT_FALSE(all.empty()) << "the tab is empty";
      const tk::Widget page = s->frame.canvas;
      const int right = page.winfo_rootx() + page.winfo_width();
      for (const auto& c : all) {
        if (!testing::interp().cmd("winfo", "ismapped", c.path()).to_bool()) continue;
        const std::string cls = c.winfo_class();
        if (!reads_text(cls) && cls != "TEntry" && cls != "TSpinbox" && cls != "TCombobox") continue;
        const std::string text = reads_text(cls) ? c.cget_str("-text") : std::string();
        if (reads_text(cls) && text.empty()) continue;
        if (reads_text(cls)) EXPECT_GE(c.winfo_width(), c.winfo_reqwidth()) << cls << " '" << text << "' is cut";
        else  // a box may give up room to the others of its line, but not all its text
          EXPECT_GE(c.winfo_width(), std::min(c.winfo_reqwidth(), 60)) << cls << " " << c.path() << " is squeezed";
        EXPECT_LE(c.winfo_rootx() + c.winfo_width(), right + 1) << cls << " '" << text << "' runs past the page";
      }
      expect_alpha_boxes_beside_their_swatches(all);
      shoot(prefix + "-" + key);
    }
    return keys;
  }

  // The largest text sizes the settings offer, and the style made with them.
  static PellorStyle largest_text_sizes() {
    GUISettings::modify([](SettingsValues& v) {
      v.SMALL_TEXT = kSmallTextMax;
      v.LARGE_TEXT = kLargeTextMax;
    });
    AppSettings::rebuild_fonts();
    return PellorStyle(AppSettings::setting());
  }
  // A result of the test over score and group, holding what its figure kinds are drawn from (the
  // kinds offered for it are those): a t test's group statistics, a contingency table.
  static std::shared_ptr<StatAnalysis> result_of(const std::string& test) {
    auto result = std::make_shared<StatAnalysis>(column("score", "continuous"), column("group", "binary"));
    result->v1 = result->statvars[0];
    result->v2 = result->statvars[1];
    result->test = test;
    if (test == StatAnalysis::TEST_TTEST) result->group_statistics = std::vector<GroupStat>{};
    if (test == StatAnalysis::TEST_CHISQUARE) result->contingency_table = Table{};
    return result;
  }
  // A t-test result whose figure is a means chart with error bars.
  static std::shared_ptr<StatAnalysis> means_result() {
    auto result = result_of(std::string(StatAnalysis::TEST_TTEST));
    result->figure = gallery_figure("mean_error_bars");
    result->fig_type = "Means";
    return result;
  }

  std::optional<tk::Toplevel> window_;
  tk::FakeDialogs dialogs_;
};

struct PlotShown {
  std::string name, figure, test, kind;
  std::vector<std::string> tabs;
};

TEST_F(gui_plot_editor_screens, EveryTabOfEachFigureIsFilledAndFitsThePage) {
  const std::vector<PlotShown> cases{
      {"means",
       "mean_error_bars",
       std::string(StatAnalysis::TEST_TTEST),
       "Means",
       {"general", "legend", "axes", "series", "labels", "plottype"}},
      {"pie",
       "category_pie_plot",
       std::string(StatAnalysis::TEST_CHISQUARE),
       "Pie",
       {"general", "legend", "series", "plottype"}},
      {"heatmap",
       "contingency_heatmap",
       std::string(StatAnalysis::TEST_CHISQUARE),
       "Heatmap",
       {"general", "axes", "colorscale", "plottype"}},
      // A numeric axis: its range, step and log rows.
      {"scatter",
       "scatter_plot_with_line",
       std::string(StatAnalysis::TEST_PEARSONCORRELATION),
       "ScatterPlot + Trendline",
       {"general", "axes", "series", "plottype"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = result_of(c.test);
    result->figure = gallery_figure(c.figure);
    result->fig_type = c.kind;
    auto e = open(tvx::ped::EditorHolder::of(*result));
    const auto seen = visit_tabs(*e, c.name);
    for (const auto& want : c.tabs) EXPECT_NE(std::find(seen.begin(), seen.end(), want), seen.end()) << want;
    window_->destroy();
    window_.reset();
  }
}

TEST_F(gui_plot_editor_screens, ACombinedGridShowsItsPanelsTab) {
  std::vector<pcomb::SourceFigure> sources;
  for (const char* name : {"mean_error_bars", "scatter_plot_with_line"}) {
    pcomb::SourceFigure s;
    s.figure = gallery_figure(name);
    s.label = name;
    s.key = std::string("qstat|") + name;
    s.profile = pcomb::profile(s.figure);
    sources.push_back(s);
  }
  pcomb::CombinedPlot grid("grid", sources, nullptr, "Grid");
  auto e = open(tvx::ped::EditorHolder::of(grid));
  const auto seen = visit_tabs(*e, "grid");
  EXPECT_NE(std::find(seen.begin(), seen.end(), "panels"), seen.end());
}

// The greyscale style chosen in the Style box shows at once, before Apply, on a grid of six lines
// in the colour sequence and a scatter with its trend: the preview holds no colour.
TEST_F(gui_plot_editor_screens, AChosenStyleIsPreviewedWholeBeforeApply) {
  FigureJson lines = {{"data", FigureJson::array()}, {"layout", {{"title", {{"text", "Six series"}}}}}};
  for (int k = 0; k < 6; ++k)
    lines["data"].push_back({{"type", "scatter"},
                             {"mode", "lines+markers"},
                             {"name", "series " + std::to_string(k)},
                             {"x", {1, 2, 3, 4}},
                             {"y", {k, k + 2, k + 1, k + 3}}});
  std::vector<pcomb::SourceFigure> sources;
  for (const auto& [name, fig] : {std::pair<std::string, FigureJson>{"six_lines", lines},
                                  {"scatter_plot_with_line", gallery_figure("scatter_plot_with_line")}}) {
    pcomb::SourceFigure s;
    s.figure = fig;
    s.label = name;
    s.key = "qstat|" + name;
    s.profile = pcomb::profile(s.figure);
    sources.push_back(s);
  }
  pcomb::CombinedPlot grid("grid", sources, nullptr, "Grid");
  auto e = open(tvx::ped::EditorHolder::of(grid));
  shoot("style-before");
  std::vector<tk::Widget> all;
  controls(e->window(), all);
  std::optional<tk::Widget> box;
  for (const auto& c : all)
    if (c.winfo_class() == "TCombobox")
      for (const auto& v : c.cget("-values").to_list())
        if (v.str() == tvx::ped::preset_label("publication_bw")) box = c;
  ASSERT_TRUE(box);
  const FigureJson opening = e->core().document();
  const int shown = e->previews_shown();
  box->cmd("current", 1);
  box->event_generate("<<ComboboxSelected>>");
  ASSERT_TRUE(pump_until([&] { return e->previews_shown() > shown; }));
  EXPECT_EQ(e->core().chosen_style(), "publication_bw");
  EXPECT_EQ(e->core().document(), opening);
  const render::Pixels preview = render::render_pixels(*e->core().preview_document());
  std::size_t coloured = 0;
  for (std::size_t i = 0; i + 3 < preview.rgba.size(); i += 4)
    if (preview.rgba[i] != preview.rgba[i + 1] || preview.rgba[i + 1] != preview.rgba[i + 2]) ++coloured;
  EXPECT_EQ(coloured, 0u);
  shoot("style-greyscale-chosen");
}

// Stretched across a wide screen, the rows widen, and each alpha box stays beside its swatch.
TEST_F(gui_plot_editor_screens, AlphaBoxesStayBesideTheirSwatchesInAWideWindow) {
  for (const char* figure : {"mean_error_bars", "category_pie_plot"}) {
    SCOPED_TRACE(figure);
    auto result = std::make_shared<StatAnalysis>(column("score", "continuous"), column("group", "binary"));
    result->test = std::string(StatAnalysis::TEST_CHISQUARE);
    result->figure = gallery_figure(figure);
    auto e = open(tvx::ped::EditorHolder::of(*result));
    window_->geometry("1900x1000+0+0");
    testing::interp().update();
    settle();
    EXPECT_GE(e->window().winfo_width(), 1800);
    EXPECT_FALSE(e->compact());
    visit_tabs(*e, std::string("wide-") + figure);
    window_->destroy();
    window_.reset();
  }
}

// A user may pick the largest text sizes the settings offer: every control grows, and still no
// text is cut on the tabs, in English and in German (the sort buttons of the categories wrap, the
// Series tab takes its narrow layout, the export hint has a line of its own, the preview's pane
// keeps its buttons whole).
TEST_F(gui_plot_editor_screens, TheLargestTextSizesFitEveryTab) {
  const PellorStyle style = largest_text_sizes();
  for (const char* language : {"en", "de"}) {
    SCOPED_TRACE(language);
    set_language(language);
    auto result = means_result();
    auto e = open(tvx::ped::EditorHolder::of(*result));
    EXPECT_EQ(tk::font_actual(style.lookup("nav_not_selected.TButton", "-font"), "-size").to_int(), kSmallTextMax);
    const auto seen = visit_tabs(*e, std::string("largest-") + language,
                                 {"general", "series", "legend", "axes", "labels", "plottype"});
    // The row of tab titles fits the notebook: Tk would cut the titles otherwise.
    {
      const tk::Widget& book = e->notebook();
      const tk::Obj font = style.lookup(book.cget_str("-style") + ".Tab", "-font");
      int row = 8;
      for (const auto& tab : book.cmd("tabs").to_strings())
        if (book.cmd("tab", tab, "-state").str() != "hidden")
          row += tk::font_measure(font, book.cmd("tab", tab, "-text").str()) + 24;
      EXPECT_LE(row, book.winfo_width()) << "the tab titles are whole";
    }
    // The buttons beside the preview and below the tabs are whole: the preview's pane is not
    // left narrower than its widest button.
    {
      std::vector<tk::Widget> all;
      controls(e->window(), all);
      int buttons = 0;
      for (const auto& c : all) {
        if (c.winfo_class() != "TButton" || !mapped(c)) continue;
        ++buttons;
        EXPECT_GE(c.winfo_width(), c.winfo_reqwidth()) << "'" << c.cget_str("-text") << "' is cut";
      }
      EXPECT_GE(buttons, 7);
    }
    // The Series tab fits by its narrow layout here, not by squeezing its boxes.
    EXPECT_TRUE(e->compact());
    EXPECT_NE(std::find(seen.begin(), seen.end(), "axes"), seen.end());
    // The categories and their sort buttons close the axes tab.
    ASSERT_TRUE(e->select_tab("axes"));
    e->section("axes")->frame.canvas.cmd("yview", "moveto", 1.0);
    shoot(std::string("largest-") + language + "-axes-end");
    window_->destroy();
    window_.reset();
  }
}

// At the largest text sizes the buttons beside the preview take a smaller font in a narrow editor
// and their full font again once it is wide, whole at every width. (How wide the preview's pane
// stays when the editor narrows again depends on the panes' history: the font is then only as
// small as the pane needs.)
TEST_F(gui_plot_editor_screens, TheButtonsBesideThePreviewGrowBackWhenTheirPaneWidens) {
  const PellorStyle style = largest_text_sizes();
  set_language("de");
  auto result = means_result();
  auto e = open(tvx::ped::EditorHolder::of(*result));
  std::vector<tk::Widget> tools;
  {
    std::vector<tk::Widget> all;
    controls(e->window(), all);
    for (const auto& c : all)
      if (c.winfo_class() == "TButton" && c.cget_str("-text").find(tr("ped_undo")) != std::string::npos)
        tools.push_back(c);
  }
  ASSERT_EQ(tools.size(), 1u);
  const tk::Widget undo = tools.front();
  const auto tool_size = [&] {
    return tk::font_actual(style.lookup(undo.cget_str("-style"), "-font"), "-size").to_int();
  };
  const auto resize = [&](const std::string& geometry) {
    window_->geometry(geometry);
    testing::interp().update();
    settle();  // the compact check runs 200 ms after the last resize
    testing::interp().update();
  };
  enum class Font { smaller, full, any };
  struct Step {
    const char* geometry;
    Font font;
  };
  for (const Step& step : {Step{"560x480+0+0", Font::smaller}, Step{"1900x1000+0+0", Font::full},
                           Step{"560x480+0+0", Font::any}, Step{"1900x1000+0+0", Font::full}}) {
    SCOPED_TRACE(step.geometry);
    resize(step.geometry);
    if (step.font == Font::full) {
      EXPECT_EQ(tool_size(), kSmallTextMax);
    }
    if (step.font == Font::smaller) {
      EXPECT_LT(tool_size(), kSmallTextMax);
    }
    EXPECT_GE(undo.winfo_width(), undo.winfo_reqwidth()) << "the button is cut";
    shoot(std::string("tools-") + step.geometry);
  }
}

// Export, Save and Cancel stay whole and inside a narrow editor at the largest text sizes in
// German: where they do not fit beside each other they wrap onto another row.
TEST_F(gui_plot_editor_screens, TheActionButtonsAreWholeInANarrowEditor) {
  const PellorStyle style = largest_text_sizes();
  set_language("de");
  auto result = means_result();
  auto e = open(tvx::ped::EditorHolder::of(*result));
  const std::set<std::string> texts = {tr("ped_export") + "…", tr("ped_save"), tr("ped_cancel")};
  std::vector<tk::Widget> actions;
  {
    std::vector<tk::Widget> all;
    controls(e->window(), all);
    for (const auto& c : all)
      if (c.winfo_class() == "TButton" && texts.count(c.cget_str("-text"))) actions.push_back(c);
  }
  ASSERT_EQ(actions.size(), 3u);
  for (const char* geometry : {"560x480+0+0", "640x480+0+0", "1900x1000+0+0"}) {
    SCOPED_TRACE(geometry);
    window_->geometry(geometry);
    testing::interp().update();
    settle();  // the compact check runs 200 ms after the last resize
    testing::interp().update();
    const tk::Widget top = e->window();
    for (const auto& b : actions) {
      SCOPED_TRACE(b.cget_str("-text"));
      EXPECT_TRUE(b.winfo_ismapped());
      EXPECT_GE(b.winfo_width(), b.winfo_reqwidth()) << "the button is cut";
      EXPECT_LE(b.winfo_rootx() + b.winfo_width(), top.winfo_rootx() + top.winfo_width()) << "past the right edge";
      EXPECT_LE(b.winfo_rooty() + b.winfo_height(), top.winfo_rooty() + top.winfo_height()) << "below the window";
    }
    shoot(std::string("actions-") + geometry);
  }
}

// A German user reads longer texts: General and Series still fit.
TEST_F(gui_plot_editor_screens, GermanTextsFitTheirTabs) {
  set_language("de");
  auto result = means_result();
  auto e = open(tvx::ped::EditorHolder::of(*result));
  EXPECT_EQ(tk::Toplevel::from_path(e->window().path()).title(), "Diagramm bearbeiten");
  const auto seen = visit_tabs(*e, "de");
  EXPECT_NE(std::find(seen.begin(), seen.end(), "series"), seen.end());
}

}  // namespace
}  // namespace tvx::gui
