// The plot editor window under a real Tk (run under Xvfb), used as a user would: opened by a click
// on a result's picture, edited in its tabs, undone, saved, cancelled, closed by the close box and
// exported in every format.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include <unistd.h>

#include "analysis/stat_analysis.h"
#include "core/i18n.h"
#include "core/language.h"
#include "core/process_state.h"
#include "figures/editor_presets.h"
#include "gui/plot_editor.h"
#include "gui/result_view.h"
#include "gui_fixture.h"
#include "render/render.h"
#include "tk/fake_dialogs.h"
#include "tk/interp.h"

namespace tvx::gui {
namespace {

using testing::pump_until;
using testing::settle;

StatvarPtr plot_editor_var(const std::string& name, const std::string& type) {
  auto v = std::make_shared<Statvar>();
  v->name = name;
  v->type = type;
  v->set_data(std::make_shared<const Column>(Column::floats({1, 2, 3})));
  return v;
}

FigureJson bar_figure() {
  return FigureJson::parse(R"({"data":[{"type":"bar","name":"n","x":["a","b"],"y":[1,2]}],
                               "layout":{"title":{"text":"Before"},"width":420,"height":252,
                                         "xaxis":{"title":{"text":"group"}},"yaxis":{"title":{"text":"value"}}}})");
}

std::string title_of(const FigureJson& fig) { return fig["layout"]["title"].value("text", std::string()); }

// Every descendant of `w` of a window class, in creation order.
void collect(const tk::Widget& w, const std::string& cls, std::vector<tk::Widget>& out) {
  for (const auto& c : w.winfo_children()) {
    if (c.winfo_class() == cls) out.push_back(c);
    collect(c, cls, out);
  }
}

class gui_plot_editor : public testing::ResultViewTest {
 protected:
  void SetUp() override {
    ResultViewTest::SetUp();
    // The real editor, kept at hand for the test, with fake file dialogs.
    set_result_editor_opener([this](const tk::Toplevel& window, const std::shared_ptr<StatAnalysis>& r) {
      ++opened_;
      auto e = std::make_shared<ped::PlotEditor>(window, tvx::ped::EditorHolder::of(*r), dialogs_);
      window.keep(e);
      editor_ = e;
      std::weak_ptr<ped::PlotEditor> weak = e;
      return std::function<void()>([weak] {
        if (auto x = weak.lock()) x->close();
      });
    });
    result_ =
        std::make_shared<StatAnalysis>(plot_editor_var("score", "continuous"), plot_editor_var("group", "binary"));
    result_->v1 = result_->statvars[0];
    result_->v2 = result_->statvars[1];
    result_->test = std::string(StatAnalysis::TEST_TTEST);
    // What a t test's figures are drawn from, so that the editor offers them.
    result_->group_statistics = std::vector<GroupStat>{};
    result_->result_text = "Strong.";
    result_->figure = bar_figure();
    result_->fig_type = "Bar";
    view_->load_variable(result_);
    testing::interp().update();
    ASSERT_TRUE(pump_until([&] { return !view_->drawing() && view_->picture_label().has_value(); }));
  }
  void TearDown() override {
    if (auto e = editor_.lock()) {
      e->close_window();
      settle();
    }
    set_result_editor_opener({});
    view_.reset();
    if (is_editor_window_open()) close_editor_window();
    ResultViewTest::TearDown();
  }

  std::shared_ptr<ped::PlotEditor> click_picture() {
    // After an editor closed, the view draws the result again before its picture can be clicked.
    if (!pump_until([&] { return !view_->drawing() && view_->picture_label().has_value(); })) return nullptr;
    editor_.reset();
    view_->picture_label()->event_generate("<Button-1>");
    pump_until([&] { return editor_.lock() != nullptr; });
    auto e = editor_.lock();
    if (e) pump_until([&] { return e->previews_shown() > 0; });
    return e;
  }

  tk::Widget title_entry(ped::PlotEditor& e) {
    std::vector<tk::Widget> entries;
    collect(e.section("general")->body, "TEntry", entries);
    return entries.at(0);
  }

  // As a user does: click into the field (it takes the focus), then type.
  static void type_into(const tk::Widget& entry, const std::string& text) {
    entry.focus_force();
    settle();
    entry.cmd("delete", 0, "end");
    entry.cmd("insert", 0, text);
  }

  std::shared_ptr<StatAnalysis> result_;
  tk::FakeDialogs dialogs_;
  std::weak_ptr<ped::PlotEditor> editor_;
  int opened_ = 0;
};

TEST_F(gui_plot_editor, OpensFromAResultOnceAndShowsItsTabs) {
  auto e = click_picture();
  ASSERT_TRUE(e);
  EXPECT_TRUE(is_editor_window_open());
  EXPECT_EQ(e->window().winfo_toplevel().path(), e->window().path());
  EXPECT_EQ(tk::Toplevel::from_path(e->window().path()).title(), "Edit Plot");
  EXPECT_EQ(e->tab_keys(), (std::vector<std::string>{"general", "legend", "axes", "series", "plottype"}));
  EXPECT_GT(e->preview_width(), 0);
  // A second click while the editor is open does nothing.
  view_->picture_label()->event_generate("<Button-1>");
  settle();
  EXPECT_EQ(opened_, 1);
}

TEST_F(gui_plot_editor, CtrlSRightAfterTypingSavesTheTitle) {
  auto e = click_picture();
  ASSERT_TRUE(e);
  const int wheels = container_.wheels;
  const tk::Widget entry = title_entry(*e);
  entry.focus_force();
  settle();
  type_into(entry, "Typed a < b");
  // No Return, no focus change: the key saves what is in the entry.
  entry.event_generate("<Control-s>");
  ASSERT_TRUE(pump_until([&] { return !is_editor_window_open(); }));
  EXPECT_EQ(title_of(*result_->figure_document()), "Typed a &lt; b");
  EXPECT_EQ(result_->fig_type, std::optional<std::string>("Bar"));
  // The close handler gave the view its wheel back and shows the result again.
  EXPECT_GT(container_.wheels, wheels);
  EXPECT_TRUE(pump_until([&] { return !view_->drawing() && view_->picture_label().has_value(); }));
  // And the next open works.
  auto again = click_picture();
  ASSERT_TRUE(again);
  EXPECT_EQ(opened_, 2);
}

// A value typed into a tab's box and saved at once, by the key or by a click on Save (which takes
// the focus as a click does), is in the saved figure: spin boxes and entries, in General and Axes.
TEST_F(gui_plot_editor, TypedValuesReachTheSavedFigure) {
  struct Case {
    std::string what, tab, cls;
    int index;          // which box of that class on the tab, in the order they were made
    std::string shown;  // or, when not empty, the box that shows this text
    std::string typed;
    bool save_button;
    std::string pointer;
    FigureJson want;
  };
  const std::vector<Case> cases{
      {"width, Ctrl-S", "general", "TSpinbox", -1, "420", "1000", false, "/layout/width", 1000},
      {"width, Save", "general", "TSpinbox", -1, "420", "1001", true, "/layout/width", 1001},
      {"height, Save", "general", "TSpinbox", -1, "252", "333", true, "/layout/height", 333},
      {"title size, Ctrl-S", "general", "TSpinbox", 0, "", "22", false, "/layout/title/font/size", 22},
      {"axis title, Ctrl-S", "axes", "TEntry", -1, "group", "Dose", false, "/layout/xaxis/title/text", "Dose"},
      {"axis title, Save", "axes", "TEntry", -1, "group", "Dose b", true, "/layout/xaxis/title/text", "Dose b"},
      {"axis title size, Save", "axes", "TSpinbox", 0, "", "19", true, "/layout/xaxis/title/font/size", 19},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    result_->figure = bar_figure();
    view_->load_variable(result_);
    auto e = click_picture();
    ASSERT_TRUE(e);
    ASSERT_TRUE(e->select_tab(c.tab));
    settle();
    std::vector<tk::Widget> boxes;
    collect(e->section(c.tab)->body, c.cls, boxes);
    std::optional<tk::Widget> box;
    for (std::size_t i = 0; i < boxes.size() && !box; ++i)
      if (c.shown.empty() ? static_cast<int>(i) == c.index : boxes[i].cmd("get").str() == c.shown) box = boxes[i];
    ASSERT_TRUE(box) << "no " << c.cls << " showing '" << c.shown << "'";
    type_into(*box, c.typed);
    if (c.save_button) {
      std::vector<tk::Widget> buttons;
      collect(e->window(), "TButton", buttons);
      std::optional<tk::Widget> save;
      for (const auto& b : buttons)
        if (b.cget_str("-text") == "Save") save = b;
      ASSERT_TRUE(save);
      save->focus_force();
      settle();
      save->cmd("invoke");
    } else {
      box->event_generate("<Control-s>");
    }
    e.reset();
    ASSERT_TRUE(pump_until([&] { return !is_editor_window_open(); }));
    const auto ptr = FigureJson::json_pointer(c.pointer);
    ASSERT_TRUE(result_->figure_document()->contains(ptr)) << result_->figure_document()->dump();
    EXPECT_EQ(result_->figure_document()->at(ptr), c.want);
  }
}

TEST_F(gui_plot_editor, CancelAndTheCloseBoxWriteNothing) {
  const FigureJson before = *result_->figure_document();
  for (const bool close_box : {false, true}) {
    SCOPED_TRACE(close_box ? "close box" : "cancel");
    auto e = click_picture();
    ASSERT_TRUE(e);
    const tk::Widget entry = title_entry(*e);
    type_into(entry, "Not kept");
    entry.event_generate("<Return>");
    EXPECT_EQ(e->core().model().title_text(), "Not kept");
    if (close_box) {
      const std::string handler = testing::interp().cmd("wm", "protocol", e->window().path(), "WM_DELETE_WINDOW").str();
      testing::interp().invoke({tk::Obj(handler)});
    } else {
      e->close_window();
    }
    e.reset();
    ASSERT_TRUE(pump_until([&] { return !is_editor_window_open(); }));
    EXPECT_EQ(*result_->figure_document(), before);
  }
}

TEST_F(gui_plot_editor, TheWheelAfterTheEditorClosesReportsNothing) {
  auto e = click_picture();
  ASSERT_TRUE(e);
  std::vector<std::string> errors;
  testing::interp().set_error_handler(
      [&](const std::string& c, const std::string& m) { errors.push_back(c + ": " + m); });
  const int wheels = container_.wheels;
  // The pointer is over a page when the editor closes.
  e->section("general")->frame.canvas.event_generate("<Enter>");
  ASSERT_FALSE(testing::interp().cmd("bind", "all", "<Button-5>").str().empty());
  e->close_window();
  e.reset();
  ASSERT_TRUE(pump_until([&] { return !is_editor_window_open(); }));
  EXPECT_GT(container_.wheels, wheels);  // the results' own wheel is back
  EXPECT_EQ(testing::interp().cmd("bind", "all", "<Button-5>").str(), "");
  for (const char* seq : {"<Button-4>", "<Button-5>"}) top().event_generate(seq);
  top().event_generate("<MouseWheel>", {{"-delta", -120}});
  testing::interp().update();
  testing::interp().set_error_handler(nullptr);
  EXPECT_EQ(errors, std::vector<std::string>{});
}

TEST_F(gui_plot_editor, EditsInEachTabReachThePreviewAndUndo) {
  auto e = click_picture();
  ASSERT_TRUE(e);
  const int before = e->previews_shown();
  // General: a wider figure gives a wider picture in 1:1.
  e->set_preview_mode("actual");
  ASSERT_TRUE(pump_until([&] { return e->previews_shown() > before && e->preview_width() == 420; }));
  // General: a title typed and committed.
  const tk::Widget entry = title_entry(*e);
  type_into(entry, "Edited");
  entry.event_generate("<Return>");
  EXPECT_EQ(e->core().model().title_text(), "Edited");

  // Legend: hide it.
  ASSERT_TRUE(e->select_tab("legend"));
  e->core().model();
  std::vector<tk::Widget> checks;
  collect(e->section("legend")->body, "TCheckbutton", checks);
  checks.at(0).cmd("invoke");
  EXPECT_EQ(e->core().model().fig()["layout"]["showlegend"], false);

  // Axes: the tab is there and built.
  ASSERT_TRUE(e->select_tab("axes"));
  std::vector<tk::Widget> entries;
  collect(e->section("axes")->body, "TEntry", entries);
  EXPECT_FALSE(entries.empty());

  // Ctrl-Z twice goes back to the opening figure, Ctrl-Y brings the title back.
  for (int i = 0; i < 2; ++i) e->window().event_generate("<Control-z>");
  EXPECT_EQ(e->core().model().fig(), *result_->figure_document());
  e->window().event_generate("<Control-y>");
  EXPECT_EQ(e->core().model().title_text(), "Edited");
  const int shown = e->previews_shown();
  EXPECT_TRUE(pump_until([&] { return e->previews_shown() > shown; }));
}

// Requests for a preview with no edit between them share one copy of the document; an edit's
// request takes a new one.
TEST_F(gui_plot_editor, PreviewRequestsShareOneCopyOfTheDocumentPerEdit) {
  auto e = click_picture();
  ASSERT_TRUE(e);
  const std::size_t opened = e->core().preview_copies();
  for (int i = 0; i < 5; ++i) e->request_preview();
  e->set_preview_mode("actual");
  e->set_preview_mode("fit");
  // The preview shown at opening may hold its copy still; then none is made.
  const std::size_t shared = e->core().preview_copies();
  EXPECT_LE(shared - opened, 1u);
  const tk::Widget entry = title_entry(*e);
  type_into(entry, "Edited");
  entry.event_generate("<Return>");
  EXPECT_EQ(e->core().preview_copies(), shared + 1);
  const int shown = e->previews_shown();
  ASSERT_TRUE(pump_until([&] { return e->previews_shown() > shown; }));
  EXPECT_EQ(e->core().preview_copies(), shared + 1);
}

// Pixels of the preview's photo image, every `step`-th in each direction, whose red, green and
// blue are not all equal.
int coloured_preview_pixels(const ped::PlotEditor& e, int step) {
  int coloured = 0;
  tk::Interp& in = tk::Interp::get();
  const int w = in.invoke({tk::Obj("image"), tk::Obj("width"), tk::Obj(e.preview_image())}).to_int();
  const int h = in.invoke({tk::Obj("image"), tk::Obj("height"), tk::Obj(e.preview_image())}).to_int();
  for (int y = 0; y < h; y += step)
    for (int x = 0; x < w; x += step) {
      const tk::Obj rgb = in.invoke({tk::Obj(e.preview_image()), tk::Obj("get"), tk::Obj(x), tk::Obj(y)});
      const auto c = rgb.to_list();
      if (c.size() >= 3 && (c[0].to_int() != c[1].to_int() || c[1].to_int() != c[2].to_int())) ++coloured;
    }
  return coloured;
}

// A style chosen in the Style box is previewed whole at once, before Apply: the greyscale style
// leaves no pixel in colour; an export before Apply draws that figure; Apply keeps it and empties
// the box.
TEST_F(gui_plot_editor, TheChosenStyleIsPreviewedExportedAndAppliedAsOneFigure) {
  auto e = click_picture();
  ASSERT_TRUE(e);
  EXPECT_GT(coloured_preview_pixels(*e, 4), 0);  // the bars in the colour sequence's blue
  std::vector<tk::Widget> boxes, buttons;
  collect(e->window(), "TCombobox", boxes);
  collect(e->window(), "TButton", buttons);
  std::optional<tk::Widget> style_box, apply;
  const std::string grey_label = tvx::ped::preset_label("publication_bw");
  for (const auto& b : boxes)
    for (const auto& v : b.cget("-values").to_list())
      if (v.str() == grey_label) style_box = b;
  ASSERT_TRUE(style_box);
  // The Apply beside the box (a tab has an Apply of its own).
  const auto parent_of = [](const std::string& path) { return path.substr(0, path.rfind('.')); };
  for (const auto& b : buttons)
    if (b.cget_str("-text") == tr("ped_apply") && parent_of(b.path()) == parent_of(style_box->path())) apply = b;
  ASSERT_TRUE(apply);
  const FigureJson opening = e->core().document();

  const int shown = e->previews_shown();
  style_box->cmd("current", 1);
  style_box->event_generate("<<ComboboxSelected>>");
  ASSERT_TRUE(pump_until([&] { return e->previews_shown() > shown; }));
  EXPECT_EQ(e->core().chosen_style(), "publication_bw");
  EXPECT_EQ(e->core().document(), opening);
  EXPECT_EQ(coloured_preview_pixels(*e, 2), 0);

  const auto dir = std::filesystem::temp_directory_path() / ("tvx_ped_style_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  dialogs_.answer_save((dir / "styled.png").string());
  e->export_plot();
  std::ifstream in(dir / "styled.png", std::ios::binary);
  const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove_all(dir);
  const render::Pixels exported = render::pixels_from_png(png);
  const render::Pixels styled = render::render_pixels(*e->core().preview_document(), e->export_scale());
  EXPECT_EQ(exported.width, styled.width);
  EXPECT_EQ(exported.height, styled.height);
  EXPECT_TRUE(exported.rgba == styled.rgba);

  const FigureJson previewed = *e->core().preview_document();
  const int before_apply = e->previews_shown();
  apply->cmd("invoke");
  EXPECT_FALSE(e->core().chosen_style());
  EXPECT_EQ(e->core().document(), previewed);
  EXPECT_EQ(e->core().undo_depth(), 1u);
  EXPECT_EQ(style_box->cmd("get").str(), "");
  ASSERT_TRUE(pump_until([&] { return e->previews_shown() > before_apply; }));
  EXPECT_EQ(coloured_preview_pixels(*e, 2), 0);
}

TEST_F(gui_plot_editor, ExportsEveryFormatByItsExtension) {
  auto e = click_picture();
  ASSERT_TRUE(e);
  const auto dir = std::filesystem::temp_directory_path() / ("tvx_ped_export_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  struct Case {
    std::string name, magic;
  };
  const std::vector<Case> cases{{"a.png", "\x89PNG"},       {"b.pdf", "%PDF"},  {"c.svg", "<?xml"},
                                {"d.jpeg", "\xff\xd8\xff"}, {"e.webp", "RIFF"}, {"f", "\x89PNG"}};
  for (const auto& c : cases) {
    dialogs_.answer_save((dir / c.name).string());
    e->export_plot();
    const auto written = dir / (c.name == "f" ? "f.png" : c.name);
    ASSERT_TRUE(std::filesystem::exists(written)) << c.name;
    std::ifstream in(written, std::ios::binary);
    std::string head(c.magic.size(), '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    EXPECT_EQ(head, c.magic) << c.name;
  }
  // The chosen format is offered first; the scale reaches the picture size.
  e->set_export_format("svg");
  e->set_export_scale(50);  // clamped to 8
  EXPECT_EQ(e->export_scale(), 8);
  dialogs_.answer_save(std::nullopt);
  e->export_plot();
  const auto& call = dialogs_.calls().back();
  EXPECT_EQ(call.kind, "save_file");
  std::filesystem::remove_all(dir);
}

TEST_F(gui_plot_editor, AFailingOpenShowsItsMessage) {
  set_result_editor_opener([](const tk::Toplevel&, const std::shared_ptr<StatAnalysis>&) -> std::function<void()> {
    throw std::runtime_error("no figure [exit]");
  });
  const int wheels = container_.wheels;
  view_->picture_label()->event_generate("<Button-1>");
  settle();
  EXPECT_FALSE(is_editor_window_open());
  EXPECT_GT(container_.wheels, wheels);
  int errors = 0, others = 0;
  for (const auto& w : view_->frame().winfo_children()) {
    if (w.winfo_class() != "Toplevel") continue;
    const auto t = tk::Toplevel::from_path(w.path());
    if (t.title() == "[ERROR] Edit Plot") {
      ++errors;
      std::vector<tk::Widget> labels;
      collect(w, "TLabel", labels);
      collect(w, "Label", labels);
      collect(w, "Text", labels);
      bool named = false;
      for (const auto& l : labels) {
        const std::string text = l.winfo_class() == "Text" ? l.cmd("get", "1.0", "end-1c").str() : l.cget_str("-text");
        named = named || text.find("The plot editor could not be opened:\nno figure [exit]") != std::string::npos;
      }
      EXPECT_TRUE(named);
      w.destroy();
    } else {
      ++others;
    }
  }
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(others, 0);
}

TEST_F(gui_plot_editor, ARealOpenerRefusesAHolderWithoutAFigure) {
  // The program's own opener: a result without a figure cannot be edited.
  set_result_editor_opener([](const tk::Toplevel& w, const std::shared_ptr<StatAnalysis>& r) {
    return ped::open_plot_editor(w, tvx::ped::EditorHolder::of(*r));
  });
  const auto shown = view_->picture_label();
  result_->figure.reset();
  shown->event_generate("<Button-1>");
  settle();
  EXPECT_FALSE(is_editor_window_open());
}

}  // namespace
}  // namespace tvx::gui
