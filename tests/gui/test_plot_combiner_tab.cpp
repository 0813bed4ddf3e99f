// The Plot Combiner tab under a real Tk (run under Xvfb), as a user meets it: figures of Data
// Summary and both statistics tabs in the table, ticks by clicks on the pick column, both modes
// built through the buttons and saved as cards with thumbnails, images and .docx files exported
// from the cards, the page opened through a fake browser opener, a card deleted through its
// warning window, and the collection shown again from a reopened project; then the failures, the
// wheel and the theme's row colours.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "analysis/project_state.h"
#include "analysis/stat_analysis.h"
#include "core/global_settings.h"
#include "core/i18n.h"
#include "core/language.h"
#include "core/process_state.h"
#include "core/themes.h"
#include "gui/content_tabs.h"
#include "gui/plot_combiner_tab.h"
#include "gui_fixture.h"
#include "tk/style.h"
#include "workspace/plot_combiner_model.h"
#include "workspace/tab_state_plain.h"

namespace tvx::gui {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testing::pump_until;
using testing::settle;

FigureJson scatter(const std::string& xt, const std::string& yt, int shift) {
  FigureJson x = FigureJson::array(), y = FigureJson::array();
  for (int i = 0; i < 30; ++i) {
    x.push_back(i);
    y.push_back((i * 7 + shift * 13) % 23);
  }
  return {{"data", {{{"type", "scatter"}, {"mode", "markers"}, {"x", x}, {"y", y}, {"name", yt}}}},
          {"layout",
           {{"title", {{"text", yt + " by " + xt}}},
            {"xaxis", {{"title", {{"text", xt}}}}},
            {"yaxis", {{"title", {{"text", yt}}}}},
            {"width", 600},
            {"height", 400}}}};
}

FigureJson heatmap() {
  return {{"data", {{{"type", "heatmap"}, {"z", {{1, 0.2}, {0.2, 1}}}, {"x", {"a", "b"}}, {"y", {"a", "b"}}}}},
          {"layout", {{"title", {{"text", "Correlations"}}}, {"width", 500}, {"height", 450}}}};
}

// Every window below `root`, depth first.
std::vector<std::string> descendants(const std::string& root) {
  std::vector<std::string> out;
  for (const auto& child : tcl().cmd("winfo", "children", root).to_strings()) {
    out.push_back(child);
    for (auto& d : descendants(child)) out.push_back(std::move(d));
  }
  return out;
}

// The first window below `root` of the Tk class `cls` that shows `text`.
std::optional<std::string> find_widget(const std::string& root, const std::string& cls, const std::string& text) {
  for (const auto& w : descendants(root))
    if (tcl().cmd("winfo", "class", w).str() == cls && tcl().cmd(w, "cget", "-text").str() == text) return w;
  return std::nullopt;
}

std::vector<std::string> texts_of_style(const nlohmann::json& doc, const std::string& style) {
  std::vector<std::string> out;
  for (const auto& p : doc["paragraphs"])
    if (p["style"] == style) out.push_back(p["text"]);
  return out;
}

std::string head_bytes(const fs::path& p, std::size_t n) {
  std::ifstream in(p, std::ios::binary);
  std::string s(n, '\0');
  in.read(s.data(), static_cast<std::streamsize>(n));
  s.resize(static_cast<std::size_t>(in.gcount()));
  return s;
}

struct Shown {
  std::string type, title, text;
};

class gui_plot_combiner : public testing::AppTest {
 protected:
  gui_plot_combiner() : AppTest("guipc", ".pc", "1400x1000+0+0") {}

  void SetUp() override {
    AppTest::SetUp();
    fs::create_directories(dir_ / "plotly");
    std::ofstream(dir_ / "plotly" / "plotly.min.js") << "window.Plotly={newPlot:function(){}};";
    runtime_ = dir_ / "runtime";
    fs::create_directories(runtime_);
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);

    auto weight = std::make_shared<Statvar>();
    weight->name = "Weight {kg}";
    weight->set_figure(std::make_shared<const FigureJson>(scatter("Age", "Weight", 1)), "Scatter");
    desc_ = {weight};
    auto q = std::make_shared<StatAnalysis>(weight, weight);
    q->test = "T-Test";
    q->figure = scatter("Age", "Height", 2);
    q->fig_type = "Means Bar";
    auto c = std::make_shared<StatAnalysis>(weight, weight);
    c->test = "Pearson [exit]";
    c->figure = heatmap();
    c->fig_type = "Heatmap";
    qstats_ = {q};
    cstats_ = {c};
  }

  void drop_windows() override { tab_.reset(); }

  void TearDown() override {
    AppTest::TearDown();
    unsetenv("XDG_RUNTIME_DIR");
  }

  void make_tab(bool with_opener = true) {
    TabContext ctx;
    ctx.parent = tk::Widget::from_path(top_);
    ctx.mark_dirty = [this] { ++dirty_; };
    ctx.show_message = [this](const std::string& type, const std::string& title, const std::string& text) {
      shown_.push_back({type, title, text});
    };
    BrowserOpener opener;
    if (with_opener) opener = [this](const std::string& p) { opened_.push_back(p); };
    tab_ = make_plot_combiner_tab(ctx, plots_, desc_, qstats_, cstats_, opener);
    tab_->show();
    tab_->bind_scroll_wheel();
    tcl().update();
  }

  PlotCombinerModel& model() { return *plot_combiner_model(tab_.get()); }
  const tk::Widget& table() { return *plot_combiner_table(tab_.get()); }
  std::string root() { return tab_->frame().path(); }

  // A click on the pick cell of a row.
  void click_pick(std::size_t row) {
    tcl().update();
    const auto box = table().cmd("bbox", "row" + std::to_string(row), "#1").to_strings();
    ASSERT_EQ(box.size(), 4u) << "row " << row << " is not shown";
    const int x = std::stoi(box[0]) + std::stoi(box[2]) / 2, y = std::stoi(box[1]) + std::stoi(box[3]) / 2;
    table().event_generate("<Button-1>", {{"-x", x}, {"-y", y}});
    tcl().update();
  }
  // A click on a row's test cell, which is not the pick column.
  void click_test_cell(std::size_t row) {
    const auto box = table().cmd("bbox", "row" + std::to_string(row), "#3").to_strings();
    ASSERT_EQ(box.size(), 4u);
    table().event_generate("<Button-1>", {{"-x", std::stoi(box[0]) + 5}, {"-y", std::stoi(box[1]) + 5}});
    tcl().update();
  }

  std::string button(const std::string& text, const std::string& under = {}) {
    const auto w = find_widget(under.empty() ? root() : under, "TButton", text);
    if (!w) ADD_FAILURE() << "no button " << text;
    return w.value_or("");
  }
  void press(const std::string& text, const std::string& under = {}) {
    const std::string b = button(text, under);
    if (!b.empty()) tcl().cmd(b, "invoke");
    tcl().update();
  }
  bool enabled(const std::string& text) { return !tcl().cmd(button(text), "instate", "disabled").to_bool(); }

  // The card whose title is `title` (its frame), empty when there is none.
  std::string card(const std::string& title) {
    const auto label = find_widget(root(), "TLabel", title);
    return label ? tcl().cmd("winfo", "parent", *label).str() : std::string();
  }
  // Whether the card's thumbnail shows a picture (not the "Rendering…" placeholder).
  bool card_has_picture(const std::string& card_path) {
    for (const auto& w : descendants(card_path))
      if (tcl().cmd("winfo", "class", w).str() == "TLabel" && !tcl().cmd(w, "cget", "-image").str().empty())
        return true;
    return false;
  }
  std::vector<std::string> warning_windows() {
    std::vector<std::string> out;
    for (const auto& w : descendants(root()))
      if (tcl().cmd("winfo", "class", w).str() == "Toplevel" &&
          tcl().cmd("wm", "title", w).str().rfind("[WARNING]", 0) == 0)
        out.push_back(w);
    return out;
  }

  bool idle() {
    return pump_until([&] { return model().outstanding() == 0; });
  }

  // The build bar's title entry (the tab's first entry).
  std::string title_entry() {
    for (const auto& w : descendants(root()))
      if (tcl().cmd("winfo", "class", w).str() == "TEntry") return w;
    ADD_FAILURE() << "no title entry";
    return {};
  }

  // The plot editor's window over the tab, empty when none is open.
  std::string editor_window() {
    for (const auto& w : descendants(root()))
      if (tcl().cmd("winfo", "class", w).str() == "Toplevel" && tcl().cmd("wm", "title", w).str() == "Edit Plot")
        return w;
    return {};
  }
  // Presses Edit under `under`, types a title into the editor's General tab and saves (Ctrl-S) or
  // leaves by the close box; returns once the editor has gone and the tab's jobs have ended.
  void retitle(const std::string& under, const std::string& typed, bool save) {
    press("Edit", under);
    std::string w;
    ASSERT_TRUE(pump_until([&] { return !(w = editor_window()).empty(); }));
    EXPECT_TRUE(is_editor_window_open());
    std::string entry;
    for (const auto& d : descendants(w))
      if (entry.empty() && tcl().cmd("winfo", "class", d).str() == "TEntry") entry = d;
    ASSERT_FALSE(entry.empty());
    // The focus a click would give: the window closed before may still hand it back late.
    ASSERT_TRUE(pump_until([&] {
      tcl().cmd("focus", "-force", entry);
      settle();
      return tcl().cmd("focus").str() == entry;
    }));
    tcl().cmd(entry, "delete", 0, "end");
    tcl().cmd(entry, "insert", 0, typed);
    if (save) {
      tcl().event_generate(entry, "<Control-s>");
    } else {
      tcl().event_generate(entry, "<Return>");
      tcl().invoke({tk::Obj(tcl().cmd("wm", "protocol", w, "WM_DELETE_WINDOW").str())});
    }
    ASSERT_TRUE(pump_until([&] { return !is_editor_window_open() && editor_window().empty(); }));
    ASSERT_TRUE(idle());
  }
  bool built() {
    return pump_until([&] { return model().pending() != nullptr && !model().busy(); });
  }

  void screenshot(const std::string& name) {
    if (const char* out = std::getenv("TVX_SCREENSHOT_DIR")) {
      tcl().update();
      settle();
      const std::string cmd = "import -window root " + (fs::path(out) / name).string() + " 2>/dev/null";
      if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "screenshot failed";
    }
  }

  fs::path runtime_;
  VarList desc_;
  ResultList qstats_, cstats_;
  CombinedPlots plots_;
  std::unique_ptr<ContentTab> tab_;
  int dirty_ = 0;
  std::vector<std::string> opened_;
  std::vector<Shown> shown_;
};

TEST_F(gui_plot_combiner, BuildSaveExportExploreDeleteAndReopen) {
  make_tab();
  PlotCombinerModel& m = model();
  ASSERT_EQ(m.rows().size(), 3u);
  EXPECT_EQ(m.rows()[0].source_label, "Data Summary");
  // Names that Tcl would read as code or lists are shown as the text they are.
  EXPECT_EQ(table().cmd("set", "row0", "variables").str(), "Weight {kg}");
  EXPECT_EQ(table().cmd("set", "row2", "test").str(), "Pearson [exit]");
  EXPECT_FALSE(enabled("Build preview"));
  EXPECT_FALSE(enabled("Save to collection"));

  // A grid of all three, in the order clicked; a click beside the pick column ticks nothing.
  click_test_cell(1);
  EXPECT_TRUE(m.selection().empty());
  click_pick(2);
  click_pick(0);
  click_pick(1);
  EXPECT_EQ(table().cmd("set", "row2", "pick").str(), "☑ 1");
  EXPECT_EQ(table().cmd("set", "row1", "pick").str(), "☑ 3");
  ASSERT_TRUE(find_widget(root(), "TLabel", "3 selected → grid of 2 × 2"));
  EXPECT_TRUE(enabled("Build preview"));
  press("Build preview");
  ASSERT_TRUE(built());
  // The preview shows its picture and its buttons; the panel title shows the hostile name as text.
  EXPECT_TRUE(find_widget(root(), "TButton", "Explore in browser"));
  EXPECT_THAT((*m.pending()->figure())["layout"]["annotations"][0]["text"].get<std::string>(),
              ::testing::StartsWith("Pearson [exit]"));
  EXPECT_TRUE(enabled("Save to collection"));
  screenshot("plot_combiner_grid_preview.png");
  press("Save to collection");
  ASSERT_EQ(plots_.size(), 1u);
  EXPECT_EQ(dirty_, 1);
  const std::string grid_title = plots_[0]->title();
  ASSERT_TRUE(idle());
  ASSERT_FALSE(card(grid_title).empty());
  EXPECT_TRUE(card_has_picture(card(grid_title)));
  EXPECT_TRUE(plots_[0]->thumbnail_png());

  // An overlay of the two scatter figures through the mode button, with a typed title.
  tcl().cmd(*find_widget(root(), "TRadiobutton", "Overlay on shared axes"), "invoke");
  tcl().update();
  EXPECT_EQ(m.mode(), "overlay");
  press("Clear selection");
  click_pick(1);
  click_pick(0);
  click_pick(2);  // the heatmap cannot join an overlay: the click does nothing
  EXPECT_EQ(m.selection().size(), 2u);
  EXPECT_EQ(table().cmd("set", "row2", "pick").str(), "—");
  EXPECT_EQ(m.rows()[1].reason, "pcomb_reason_base");
  const std::string entry = title_entry();
  tcl().cmd(entry, "insert", 0, "Weight and height [1]");
  press("Build preview");
  ASSERT_TRUE(built());
  press("Save to collection");
  ASSERT_EQ(plots_.size(), 2u);
  EXPECT_EQ(plots_[1]->title(), "Weight and height [1]");
  ASSERT_TRUE(idle());
  const std::string overlay_card = card("Weight and height [1]");
  ASSERT_FALSE(overlay_card.empty());
  EXPECT_TRUE(card_has_picture(overlay_card));
  ASSERT_TRUE(find_widget(root(), "TLabel", "2 saved figure(s) — saved with the project"));
  screenshot("plot_combiner_cards.png");

  // Five image formats from the card's Export image, each the format its name says.
  const std::vector<std::pair<std::string, std::string>> formats = {
      {"png", "\x89PNG"}, {"svg", "<"}, {"pdf", "%PDF"}, {"jpeg", "\xFF\xD8\xFF"}, {"webp", "RIFF"}};
  for (const auto& [ext, magic] : formats) {
    const fs::path out = dir_ / ("combined." + ext);
    dialogs_->answer_save(out.string());
    press("Export image", overlay_card);
    ASSERT_TRUE(fs::exists(out)) << ext;
    EXPECT_EQ(head_bytes(out, magic.size()), magic) << ext;
    ASSERT_FALSE(shown_.empty());
    EXPECT_EQ(shown_.back().type, "INFO");
  }
  EXPECT_EQ(head_bytes(dir_ / "combined.webp", 12).substr(8), "WEBP");
  std::vector<std::string> types;
  for (const auto& c : dialogs_->calls())
    if (c.kind == "save_file") {
      types.clear();
      for (const auto& t : c.file.filetypes) types.push_back(t.label);
    }
  EXPECT_EQ(types, (std::vector<std::string>{"PDF", "SVG", "PNG", "JPEG", "WEBP", "All files"}));

  // A .docx of one card and of all, read back by python-docx.
  const fs::path one = dir_ / "one.docx", all = dir_ / "all.docx";
  dialogs_->answer_save(one.string());
  press("Export to Word", overlay_card);
  dialogs_->answer_save(all.string());
  press("Export all to Word");
  ASSERT_TRUE(fs::exists(one));
  ASSERT_TRUE(fs::exists(all));
  // Kept beside the screenshots, to be looked at as a page.
  if (const char* out = std::getenv("TVX_SCREENSHOT_DIR"))
    fs::copy_file(all, fs::path(out) / "plot_combiner_all.docx", fs::copy_options::overwrite_existing);
  if (python_docx()) {
    const nlohmann::json d1 = testing::read_docx(one), d2 = testing::read_docx(all);
    ASSERT_TRUE(d1.is_object());
    EXPECT_EQ(texts_of_style(d1, "Heading 1"), (std::vector<std::string>{"Weight and height [1]"}));
    EXPECT_EQ(d1["pictures"].size(), 1u);
    EXPECT_EQ(texts_of_style(d2, "Heading 1"), (std::vector<std::string>{grid_title, "Weight and height [1]"}));
    EXPECT_EQ(d2["pictures"].size(), 2u);
  } else {
    std::cout << "python-docx (Debian's python3-docx) is not installed: the .docx files are not read back\n";
  }

  // Explore writes the page into the private folder and hands it to the opener; a second one
  // replaces it.
  press("Explore in browser", overlay_card);
  press("Explore in browser", overlay_card);
  ASSERT_EQ(opened_.size(), 2u);
  EXPECT_EQ(opened_[0], opened_[1]);
  EXPECT_EQ(fs::path(opened_[0]).parent_path(), runtime_ / "torvenix");
  std::ifstream page_in(opened_[0]);
  const std::string page((std::istreambuf_iterator<char>(page_in)), std::istreambuf_iterator<char>());
  EXPECT_THAT(page, HasSubstr("window.Plotly={newPlot:function(){}};"));

  // Delete asks in a warning window that holds nothing else: Close keeps the figure, Delete
  // removes it and closes the window.
  press("Delete", overlay_card);
  settle();
  auto windows = warning_windows();
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(tcl().cmd("grab", "current").str(), "");
  press("Close", windows[0]);
  EXPECT_TRUE(warning_windows().empty());
  EXPECT_EQ(plots_.size(), 2u);
  press("Delete", overlay_card);
  settle();
  windows = warning_windows();
  ASSERT_EQ(windows.size(), 1u);
  const int before = dirty_;
  press("Delete", windows[0]);
  EXPECT_TRUE(warning_windows().empty());
  ASSERT_EQ(plots_.size(), 1u);
  EXPECT_TRUE(card("Weight and height [1]").empty());
  EXPECT_EQ(dirty_, before + 1);
  ASSERT_TRUE(find_widget(root(), "TLabel", "1 saved figure(s) — saved with the project"));

  // The project keeps the figure with its thumbnail; reopened, the card shows it without a job.
  ProjectState s;
  s.combined_plots = plots_;
  s.pcomb_state = tab_state_to_plain(tab_->get_state());
  const ProjectState back = decode_project(encode_project(s));
  ASSERT_EQ(back.combined_plots.size(), 1u);
  ASSERT_TRUE(back.combined_plots[0]->thumbnail_png());
  tab_.reset();
  tcl().update();
  plots_ = back.combined_plots;
  make_tab();
  tab_->set_state(tab_state_from_plain(back.pcomb_state, "pcomb_state"));
  EXPECT_EQ(model().outstanding(), 0);
  EXPECT_EQ(model().mode(), "overlay");
  EXPECT_TRUE(card_has_picture(card(grid_title)));
  screenshot("plot_combiner_reopened.png");
}

// Four figures of all three tabs in a grid of 2 × 2, in the window the program gives the tab, in
// English and in German: the tab's summary and the built figure have four panels, and no text of
// the controls is squeezed below its own size or pushed past the window's right edge. With
// TVX_SCREENSHOT_DIR set it writes the pictures of the guide (tools/guide/plot-screenshots).
TEST_F(gui_plot_combiner, AGridOfFourFiguresFitsItsControlsInBothLanguages) {
  tcl().cmd("wm", "geometry", top_, "1536x864+0+0");
  const auto var = [](const std::string& name, const std::string& figure, const std::string& kind) {
    auto v = std::make_shared<Statvar>();
    v->name = name;
    v->set_figure(figure.empty() ? nullptr : std::make_shared<const FigureJson>(testing::gallery_figure(figure)), kind);
    return v;
  };
  const auto result = [](StatvarPtr a, StatvarPtr b, const std::string& test, const std::string& figure,
                         const std::string& kind) {
    auto r = std::make_shared<StatAnalysis>(a, b);
    r->v1 = a;  // as a run sets them
    r->v2 = b;
    r->test = test;
    r->figure = testing::gallery_figure(figure);
    r->fig_type = kind;
    return r;
  };
  const auto weight = var("weight_kg", "desc_histogram", "Histogram"), score = var("score", "", ""),
             group = var("group", "", ""), dose = var("dose", "", ""), response = var("response", "", ""),
             smoking = var("smoking", "", ""), sex = var("sex", "", "");
  desc_ = {weight};
  qstats_ = {result(score, group, "T-Test", "mean_error_bars", "Means"),
             result(dose, response, "Pearson Correlation", "scatter_plot_with_line", "Scatter")};
  cstats_ = {result(smoking, sex, "Chi-Square Test", "contingency_heatmap", "Heatmap")};
  const int window_right = tcl().cmd("winfo", "rootx", top_).to_int() + 1536;
  for (const std::string lang : {"en", "de"}) {
    SCOPED_TRACE(lang);
    set_language(lang);
    make_tab();
    settle();
    ASSERT_EQ(model().rows().size(), 4u);
    for (std::size_t row = 0; row < 4; ++row) click_pick(row);
    EXPECT_TRUE(find_widget(root(), "TLabel", tr("pcomb_summary_grid", {{"n", 4}, {"rows", 2}, {"cols", 2}})));
    press(tr("pcomb_btn_build"));
    ASSERT_TRUE(built());
    ASSERT_TRUE(idle());
    const FigureJson& layout = (*model().pending()->figure())["layout"];
    EXPECT_TRUE(layout.contains("xaxis4") && layout.contains("yaxis4")) << "not four panels";
    EXPECT_FALSE(layout.contains("xaxis5"));
    tcl().update();
    settle();
    // The table's fixed columns show their headings and cells whole ("Custom Statistics", and
    // the German names of the tabs).
    const auto font_of = [](const char* style) {
      const tk::Obj f = tcl().cmd("ttk::style", "lookup", style, "-font");
      return f.empty() ? tk::Obj("TkDefaultFont") : f;
    };
    for (const char* col : {"tab", "test", "plot", "overlay"}) {
      const int width = table().cmd("column", col, "-width").to_int();
      const std::string heading = table().cmd("heading", col, "-text").str();
      EXPECT_GE(width, tk::font_measure(font_of("Desc.Treeview.Heading"), heading))
          << "heading '" << heading << "' is cut";
      for (std::size_t row = 0; row < 4; ++row) {
        const std::string text = table().cmd("set", "row" + std::to_string(row), col).str();
        EXPECT_GE(width, tk::font_measure(font_of("Desc.Treeview"), text)) << col << " '" << text << "' is cut";
      }
    }
    for (const auto& w : descendants(root())) {
      const std::string cls = tcl().cmd("winfo", "class", w).str();
      if (cls != "TLabel" && cls != "TButton" && cls != "TCheckbutton" && cls != "TRadiobutton") continue;
      if (!tcl().cmd("winfo", "ismapped", w).to_bool()) continue;
      const std::string text = tcl().cmd(w, "cget", "-text").str();
      if (text.empty()) continue;
      EXPECT_GE(tcl().cmd("winfo", "width", w).to_int(), tcl().cmd("winfo", "reqwidth", w).to_int())
          << cls << " '" << text << "' is cut";
      EXPECT_LE(tcl().cmd("winfo", "rootx", w).to_int() + tcl().cmd("winfo", "width", w).to_int(), window_right)
          << cls << " '" << text << "' runs past the window";
    }
    tcl().cmd("raise", top_);  // over the test root's corner
    screenshot("plot_combiner_grid_" + lang + ".png");
    const std::string frame = root();
    tab_.reset();
    tcl().cmd("destroy", frame);
    tcl().update();
  }
  set_language("en");
}

TEST_F(gui_plot_combiner, ARebuildAfterARemovedResultKeepsThatSourceAndSaysSo) {
  make_tab();
  click_pick(0);
  click_pick(1);
  press("Build preview");
  ASSERT_TRUE(built());
  press("Save to collection");
  ASSERT_TRUE(idle());
  const std::string title = plots_[0]->title();
  qstats_.clear();
  tab_->refresh(desc_, qstats_, cstats_);
  shown_.clear();
  press("Rebuild from sources", card(title));
  ASSERT_TRUE(idle());
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].type, "INFO");
  EXPECT_EQ(shown_[0].text,
            "Rebuilt from the current figures: 1 source(s) refreshed, 1 no longer available (kept as saved).");
  EXPECT_EQ(plots_[0]->sources().size(), 2u);
  EXPECT_FALSE(card(title).empty());
}

TEST_F(gui_plot_combiner, FailuresAreShownAndChangeNothing) {
  make_tab(/*with_opener=*/false);
  // Nothing saved: the Word export says so and asks for no file.
  press("Export all to Word");
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].type, "ERROR");
  EXPECT_EQ(shown_[0].text, "There are no saved combined figures to export.");
  EXPECT_TRUE(dialogs_->calls().empty());

  click_pick(0);
  click_pick(1);
  press("Build preview");
  ASSERT_TRUE(built());
  press("Save to collection");
  ASSERT_TRUE(idle());
  const std::string c = card(plots_[0]->title());
  shown_.clear();

  // No opener: the page is written and the message names it.
  press("Explore in browser", c);
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_THAT(shown_[0].text, HasSubstr("No browser is set up to open " + (runtime_ / "torvenix").string()));
  // No plotly.js: Explore refuses and names the file.
  fs::remove(dir_ / "plotly" / "plotly.min.js");
  press("Explore in browser", c);
  ASSERT_EQ(shown_.size(), 2u);
  EXPECT_EQ(shown_[1].type, "ERROR");
  EXPECT_THAT(shown_[1].text, HasSubstr("plotly.js is missing: " + (dir_ / "plotly" / "plotly.min.js").string()));

  // A cancelled dialog does nothing; a folder that is not there and a type we cannot write are
  // errors that leave no file.
  dialogs_->answer_save(std::nullopt);
  press("Export image", c);
  EXPECT_EQ(shown_.size(), 2u);
  for (const fs::path& bad : {dir_ / "missing" / "x.png", dir_ / "x.bmp"}) {
    dialogs_->answer_save(bad.string());
    press("Export image", c);
    ASSERT_FALSE(shown_.empty());
    EXPECT_EQ(shown_.back().type, "ERROR") << bad;
    EXPECT_FALSE(fs::exists(bad)) << bad;
  }
  const std::size_t errors = shown_.size();
  dialogs_->answer_save((dir_ / "missing" / "x.docx").string());
  press("Export to Word", c);
  ASSERT_EQ(shown_.size(), errors + 1);
  EXPECT_EQ(shown_.back().type, "ERROR");
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
  EXPECT_EQ(plots_.size(), 1u);
  EXPECT_TRUE(dialogs_->all_answered());
}

TEST_F(gui_plot_combiner, TheWheelScrollsTheTableOverItAndTheBodyElsewhere) {
  // Enough results for a table that scrolls, and enough saved figures for a body that does.
  for (int i = 0; i < 20; ++i) {
    auto r = std::make_shared<StatAnalysis>(desc_[0], desc_[0]);
    r->test = "T-Test " + std::to_string(i);
    r->figure = scatter("Age", "Height", i);
    r->fig_type = "Scatter";
    qstats_.push_back(r);
  }
  for (int i = 0; i < 4; ++i) {
    std::vector<pcomb::SourceFigure> src;
    pcomb::SourceFigure s;
    s.figure = scatter("Age", "Weight", i);
    s.label = "Weight";
    s.key = "qstat|T-Test|Weight#" + std::to_string(i);
    s.profile = pcomb::profile(s.figure);
    src.push_back(s);
    auto p = std::make_shared<pcomb::CombinedPlot>("grid", src, nullptr, "Saved " + std::to_string(i));
    p->set_thumbnail(render::render_png(nlohmann::json(*p->figure()), 0.4));
    plots_.push_back(p);
  }
  make_tab();
  settle();
  const auto top_of = [](const std::string& w) { return std::stod(tcl().cmd(w, "yview").to_strings()[0]); };
  const std::string body = plot_combiner_body(tab_.get())->path();
  const std::string tbl = table().path();
  const auto wheel_at = [&](const std::string& w, const std::string& event, int delta) {
    const int x = tcl().cmd("winfo", "width", w).to_int() / 2, y = tcl().cmd("winfo", "height", w).to_int() / 2;
    tk::Options o = {{"-x", x},
                     {"-y", y},
                     {"-rootx", tcl().cmd("winfo", "rootx", w).to_int() + x},
                     {"-rooty", tcl().cmd("winfo", "rooty", w).to_int() + y}};
    if (delta != 0) o.push_back({"-delta", delta});
    tcl().event_generate(w, event, o);
    tcl().update();
  };
  ASSERT_EQ(top_of(tbl), 0.0);
  ASSERT_EQ(top_of(body), 0.0);
  // Over the table (X11's button 5): the table moves, the body stays.
  wheel_at(tbl, "<Button-5>", 0);
  const double table_after = top_of(tbl);
  EXPECT_GT(table_after, 0.0);
  EXPECT_EQ(top_of(body), 0.0);
  // Over a card: the body moves, the table stays; button 4 brings it back.
  wheel_at(card("Saved 0"), "<Button-5>", 0);
  EXPECT_GT(top_of(body), 0.0);
  EXPECT_EQ(top_of(tbl), table_after);
  wheel_at(card("Saved 0"), "<Button-4>", 0);
  EXPECT_EQ(top_of(body), 0.0);
  // The wheel of other platforms (a delta) takes the same way.
  wheel_at(card("Saved 0"), "<MouseWheel>", -120);
  EXPECT_GT(top_of(body), 0.0);
  // Taken away, the wheel moves nothing.
  tab_->unbind_scroll();
  const double body_now = top_of(body);
  wheel_at(card("Saved 0"), "<Button-5>", 0);
  EXPECT_EQ(top_of(body), body_now);
}

// Edit opens the plot editor on the pending figure and on a saved card: a title saved there is the
// figure's and the card's, the preview or the card is drawn again, the close box keeps the figure,
// and once the editor has gone the wheel scrolls the body again.
TEST_F(gui_plot_combiner, EditOpensTheEditorOnThePendingAndOnASavedFigure) {
  for (int i = 0; i < 4; ++i) {
    pcomb::SourceFigure s;
    s.figure = scatter("Age", "Weight", i);
    s.label = "Weight";
    s.key = "qstat|T-Test|Weight#" + std::to_string(i);
    s.profile = pcomb::profile(s.figure);
    auto p = std::make_shared<pcomb::CombinedPlot>("grid", std::vector<pcomb::SourceFigure>{s}, nullptr,
                                                   "Saved " + std::to_string(i));
    p->set_thumbnail(render::render_png(nlohmann::json(*p->figure()), 0.4));
    plots_.push_back(p);
  }
  make_tab();
  PlotCombinerModel& m = model();
  ASSERT_TRUE(idle());
  click_pick(0);
  click_pick(1);
  // A title typed before the build; the editor's later one must win at "Save to collection".
  const std::string title_box = title_entry();
  tcl().cmd(title_box, "insert", 0, "Typed at the build");
  press("Build preview");
  ASSERT_TRUE(built());
  ASSERT_TRUE(idle());
  const std::string body = plot_combiner_body(tab_.get())->path();
  const auto body_scrolls = [&] {
    tcl().cmd(body, "yview", "moveto", 0);
    const std::string c = card("Saved 0");
    const int x = tcl().cmd("winfo", "width", c).to_int() / 2, y = tcl().cmd("winfo", "height", c).to_int() / 2;
    tcl().event_generate(c, "<Button-5>",
                         {{"-x", x},
                          {"-y", y},
                          {"-rootx", tcl().cmd("winfo", "rootx", c).to_int() + x},
                          {"-rooty", tcl().cmd("winfo", "rooty", c).to_int() + y}});
    tcl().update();
    return std::stod(tcl().cmd(body, "yview").to_strings()[0]) > 0.0;
  };
  ASSERT_TRUE(body_scrolls());

  // The pending figure, from the preview's Edit.
  const auto preview = find_widget(root(), "TLabelframe", tr("pcomb_lbl_preview"));
  ASSERT_TRUE(preview);
  const FigureJson pending_before = *m.pending()->figure();
  const auto pixels_before = m.preview_picture()->pixels.rgba;
  retitle(*preview, "Kept out {x}", false);
  EXPECT_EQ(*m.pending()->figure(), pending_before);
  EXPECT_TRUE(body_scrolls());
  retitle(*preview, "Both [exit] $x", true);
  EXPECT_EQ((*m.pending()->figure())["layout"]["title"]["text"], "Both [exit] $x");
  EXPECT_EQ(m.pending()->title(), "Both [exit] $x");
  ASSERT_TRUE(m.preview_picture());
  EXPECT_NE(m.preview_picture()->pixels.rgba, pixels_before);  // drawn again with the title
  EXPECT_TRUE(body_scrolls());
  EXPECT_EQ(dirty_, 0) << "the pending figure is not part of the project yet";
  EXPECT_EQ(tcl().cmd(title_box, "get").str(), "Both [exit] $x");
  press("Save to collection");
  ASSERT_EQ(plots_.size(), 5u);
  EXPECT_EQ(plots_.back()->title(), "Both [exit] $x");
  EXPECT_EQ((*plots_.back()->figure())["layout"]["title"]["text"], "Both [exit] $x");
  ASSERT_TRUE(idle());

  // A saved card: its title and thumbnail follow the saved figure, and the project is modified
  // by a Save there, not by leaving without one.
  const std::string saved = card("Saved 1");
  ASSERT_FALSE(saved.empty());
  const int dirty_before = dirty_;
  retitle(saved, "Not saved", false);
  EXPECT_EQ(dirty_, dirty_before);
  retitle(card("Saved 1"), "Renamed card", true);
  EXPECT_EQ(dirty_, dirty_before + 1);
  EXPECT_EQ(plots_[1]->title(), "Renamed card");
  EXPECT_EQ((*plots_[1]->figure())["layout"]["title"]["text"], "Renamed card");
  EXPECT_TRUE(pump_until([&] { return !card("Renamed card").empty(); }));
  EXPECT_TRUE(card("Saved 1").empty());
  ASSERT_TRUE(idle());
  EXPECT_TRUE(card_has_picture(card("Renamed card")));
  EXPECT_TRUE(plots_[1]->thumbnail_png());
  EXPECT_TRUE(body_scrolls());
}

// A new layout applied in the editor reaches the saved figure at once and stays after Cancel: the
// card shows it, so the project is marked modified, and the saved figure holds the new columns.
TEST_F(gui_plot_combiner, ALayoutAppliedToASavedFigureAndCancelledMarksTheProject) {
  std::vector<pcomb::SourceFigure> sources;
  for (int i = 0; i < 4; ++i) {
    pcomb::SourceFigure s;
    s.figure = scatter("Age", "Weight", i);
    s.label = "Weight " + std::to_string(i);
    s.key = "qstat|T-Test|Weight#" + std::to_string(i);
    s.profile = pcomb::profile(s.figure);
    sources.push_back(std::move(s));
  }
  auto p = std::make_shared<pcomb::CombinedPlot>("grid", sources, nullptr, "Four panels");
  p->set_thumbnail(render::render_png(nlohmann::json(*p->figure()), 0.3));
  plots_.push_back(p);
  make_tab();
  ASSERT_TRUE(idle());
  ASSERT_EQ(p->options().value("columns", 0), 2);
  const FigureJson before = *p->figure();

  press("Edit", card("Four panels"));
  std::string w;
  ASSERT_TRUE(pump_until([&] { return !(w = editor_window()).empty(); }));
  // The Panels tab: columns 4, "Apply layout", then Cancel.
  std::string notebook, panels_page;
  for (const auto& d : descendants(w))
    if (notebook.empty() && tcl().cmd("winfo", "class", d).str() == "TNotebook") notebook = d;
  ASSERT_FALSE(notebook.empty());
  for (const auto& page : tcl().cmd(notebook, "tabs").to_strings())
    if (tcl().cmd(notebook, "tab", page, "-text").str() == "Panels") panels_page = page;
  ASSERT_FALSE(panels_page.empty());
  tcl().cmd(notebook, "select", panels_page);
  tcl().update();
  std::string columns;
  for (const auto& d : descendants(panels_page))
    if (columns.empty() && tcl().cmd("winfo", "class", d).str() == "TSpinbox") columns = d;
  ASSERT_FALSE(columns.empty());
  tcl().cmd(columns, "set", "4");
  press("Apply layout", panels_page);
  EXPECT_EQ(p->options().value("columns", 0), 4);
  EXPECT_EQ(dirty_, 0) << "nothing is closed yet";
  press("Cancel", w);
  ASSERT_TRUE(pump_until([&] { return !is_editor_window_open() && editor_window().empty(); }));
  ASSERT_TRUE(idle());
  // What the card shows is what the project holds, and the project says it changed.
  EXPECT_EQ(dirty_, 1);
  EXPECT_EQ(p->options().value("columns", 0), 4);
  EXPECT_NE(*p->figure(), before);
  EXPECT_TRUE(card_has_picture(card("Four panels")));

  // Leaving the editor again without a change marks nothing.
  press("Edit", card("Four panels"));
  ASSERT_TRUE(pump_until([&] { return !(w = editor_window()).empty(); }));
  press("Cancel", w);
  ASSERT_TRUE(pump_until([&] { return !is_editor_window_open() && editor_window().empty(); }));
  ASSERT_TRUE(idle());
  EXPECT_EQ(dirty_, 1);
}

// The pending figure redraws under "Rendering…" after the editor closed on it, and its status line
// then names the title the editor gave it.
TEST_F(gui_plot_combiner, ThePendingFigureRedrawsUnderItsNewTitle) {
  make_tab();
  PlotCombinerModel& m = model();
  click_pick(0);
  click_pick(1);
  const std::string title_box = title_entry();
  tcl().cmd(title_box, "insert", 0, "Alpha");
  press("Build preview");
  ASSERT_TRUE(built());
  ASSERT_TRUE(idle());
  const auto status_label = [&] { return find_widget(root(), "TLabel", m.status()); };
  ASSERT_THAT(m.status(), ::testing::StartsWith("Alpha — "));
  ASSERT_TRUE(status_label());
  // Every status the line shows from here on.
  std::vector<std::string> statuses;
  std::vector<bool> busy;
  const auto draw = m.on_busy_changed;
  m.on_busy_changed = [&, draw] {
    draw();
    statuses.push_back(m.status());
    busy.push_back(m.busy());
  };

  const auto preview = find_widget(root(), "TLabelframe", tr("pcomb_lbl_preview"));
  ASSERT_TRUE(preview);
  retitle(*preview, "Beta", true);
  m.on_busy_changed = draw;

  ASSERT_GE(statuses.size(), 2u);
  EXPECT_EQ(statuses.front(), tr("pcomb_status_rendering"));
  EXPECT_TRUE(busy.front()) << "Build preview waits while the preview redraws";
  EXPECT_FALSE(busy.back());
  EXPECT_THAT(statuses.back(), ::testing::StartsWith("Beta — "));
  EXPECT_EQ(m.status(), statuses.back());
  EXPECT_TRUE(status_label()) << "the line shows " << m.status();
  EXPECT_FALSE(find_widget(root(), "TLabel", "Alpha — ")) << "no old title beside the new one";
  EXPECT_EQ(tcl().cmd(title_box, "get").str(), "Beta");
  EXPECT_TRUE(enabled("Build preview"));
  EXPECT_TRUE(enabled("Save to collection"));
}

TEST_F(gui_plot_combiner, RowsTakeTheColoursOfTheTheme) {
  for (const char* theme : {"Classic Cream", "Ocean Dusk"}) {
    if (!find_theme(theme)) continue;
    GUISettings::modify([&](SettingsValues& v) { v.COLOR_SCHEME = theme; });
    make_tab();
    const ColorMap c = get_full_color_map(GUISettings::get_theme_colors());
    const auto tag = [&](const std::string& t, const std::string& opt) {
      return table().cmd("tag", "configure", t, opt).str();
    };
    EXPECT_EQ(tag("green", "-background"), c.at("test_green")) << theme;
    EXPECT_EQ(tag("yellow", "-background"), c.at("test_yellow")) << theme;
    EXPECT_EQ(tag("red", "-background"), c.at("bg")) << theme;
    EXPECT_EQ(tag("red", "-foreground"), c.at("primary_faded")) << theme;
    EXPECT_EQ(tag("plain", "-background"), c.at("bg")) << theme;
    EXPECT_EQ(tag("picked", "-background"), c.at("accent")) << theme;
    // A ticked row carries the picked colour, the others plain in grid mode.
    click_pick(0);
    EXPECT_EQ(table().cmd("item", "row0", "-tags").str(), "picked");
    EXPECT_EQ(table().cmd("item", "row1", "-tags").str(), "plain");
    tab_.reset();
    tcl().update();
  }
}

}  // namespace
}  // namespace tvx::gui
