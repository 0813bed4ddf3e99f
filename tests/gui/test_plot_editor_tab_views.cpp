// The plot editor's Series, Labels & Lines, Colour scale, Panels and Plot type tabs on a real
// display, each made from its row of the tab table inside a stand-in editor: a click or a typed
// value reaches the document and is reported as the tab model says.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/statvar.h"
#include "figures/combined_plot.h"
#include "figures/figure_model.h"
#include "figures/plot_types.h"
#include "gui/editor_kit.h"
#include "gui/plot_editor_tab_views.h"
#include "gui_fixture.h"
#include "tk/fake_dialogs.h"
#include "workspace/editor_holder.h"

namespace tvx::gui::ped {
namespace {

using testing::interp;
using J = FigureJson;

// The editor as far as a tab sees it: the model, the holder, and a record of what the tab asked.
class StandInEditor : public SectionHost {
 public:
  StandInEditor(const tk::Widget& window, J figure, tvx::ped::EditorHolder holder)
      : window_(window), model_(std::move(figure)), holder_(holder) {
    model_.refresh();
  }
  tvx::ped::FigureModel& model() override { return model_; }
  const tvx::ped::EditorHolder& holder() const override { return holder_; }
  void changed(bool structural) override {
    reports.push_back(structural);
    if (structural) model_.refresh();
  }
  bool compact() const override { return narrow; }
  void note_wide_width(int content_px, const tk::Widget&) override { wide_widths.push_back(content_px); }
  tk::Obj small_font() const override { return kit_font(); }
  std::optional<std::string> new_plot_type() const override { return kind; }
  std::string export_format() const override { return "png"; }
  void set_export_format(const std::string&) override {}
  double export_scale() const override { return 1; }
  void set_export_scale(double) override {}
  void export_plot() override {}
  bool change_plot_type(const std::string& plot_type, bool keep_general) override {
    switches.emplace_back(plot_type, keep_general);
    return true;
  }
  bool regenerate_combined(const FigureJson& options) override {
    regenerated.push_back(options);
    return true;
  }
  const tk::Widget& window() const override { return window_; }
  tk::Dialogs& dialogs() override { return fake_dialogs; }
  void rebuild_later(Section& section) override { section.rebuild(); }

  std::vector<bool> reports;  // one per change: structural or plain
  std::vector<std::pair<std::string, bool>> switches;
  std::vector<FigureJson> regenerated;
  std::optional<std::string> kind;
  bool narrow = false;
  std::vector<int> wide_widths;  // what the tabs laid out wide reported
  tk::FakeDialogs fake_dialogs;

 private:
  tk::Widget window_;
  tvx::ped::FigureModel model_;
  tvx::ped::EditorHolder holder_;
};

class gui_plot_editor_tabs : public testing::WindowTest {
 protected:
  // Makes the tab of `key` from the table row in a notebook of the test's window and builds it.
  std::unique_ptr<Section> make(const SectionSpec& spec, StandInEditor& editor) {
    notebook_.emplace(top());
    notebook_->pack({{"-fill", "both"}, {"-expand", 1}});
    EXPECT_TRUE(spec.applies(editor.model(), editor.holder()));
    auto section = spec.make(editor, *notebook_);
    notebook_->cmd("add", section->frame.path(), "-text", section->title());
    section->rebuild();
    interp().update();
    return section;
  }
  // Every widget under `w` of the Tk class (depth first, in creation order).
  static std::vector<tk::Widget> all_of(const tk::Widget& w, const std::string& cls) {
    std::vector<tk::Widget> out;
    for (const auto& c : w.winfo_children()) {
      if (c.winfo_class() == cls) out.push_back(c);
      for (auto& d : all_of(c, cls)) out.push_back(d);
    }
    return out;
  }
  static tk::Widget with_text(const tk::Widget& w, const std::string& cls, const std::string& text) {
    for (const auto& c : all_of(w, cls))
      if (c.cget_str("-text") == text) return c;
    ADD_FAILURE() << "no " << cls << " '" << text << "'";
    return w;
  }
  static void choose(const tk::Widget& combo, const std::string& value) {
    combo.cmd("set", value);
    interp().event_generate(combo.path(), "<<ComboboxSelected>>");
    interp().update();
  }
  static void type_and_return(const tk::Widget& field, const std::string& text) {
    field.cmd("delete", 0, "end");
    field.cmd("insert", 0, text);
    field.focus_force();
    interp().update();
    interp().event_generate(field.path(), "<Return>");
    interp().update();
  }
  std::optional<tk::ttk::Notebook> notebook_;
};

TEST_F(gui_plot_editor_tabs, PlotTypeChangeAsksForTheChosenKind) {
  Statvar var;
  var.set_figure(nullptr, PlotTypes::DESC_HIST);
  StandInEditor editor(top(), J{{"data", J::array()}}, tvx::ped::EditorHolder::of(var));
  editor.kind = PlotTypes::DESC_HIST;
  auto tab = make(plottype_section_spec(), editor);
  EXPECT_EQ(tab->title(), "Plot type");
  const auto combos = all_of(tab->body, "TCombobox");
  ASSERT_EQ(combos.size(), 1u);
  EXPECT_EQ(combos[0].cmd("get").str(), PlotTypes::DESC_HIST);
  EXPECT_EQ(combos[0].cget("-values").to_list().size(), 6u);
  choose(combos[0], PlotTypes::DESC_VIOLIN);
  EXPECT_TRUE(editor.switches.empty());  // choosing writes nothing
  with_text(tab->body, "TCheckbutton", "Keep title, size and fonts").cmd("invoke");
  with_text(tab->body, "TButton", "Change").cmd("invoke");
  ASSERT_EQ(editor.switches.size(), 1u);
  EXPECT_EQ(editor.switches[0], (std::pair<std::string, bool>{PlotTypes::DESC_VIOLIN, false}));
  // A combined figure has nothing to switch to: the tab does not apply.
  pcomb::CombinedPlot combined = pcomb::CombinedPlot::restored({});
  tvx::ped::FigureModel empty(J::object());
  EXPECT_FALSE(plottype_section_spec().applies(empty, tvx::ped::EditorHolder::of(combined)));
}

TEST_F(gui_plot_editor_tabs, ColourScaleLimitTypedReachesTheHeatmap) {
  const J fig = {{"data", {{{"type", "heatmap"}, {"z", {{1, 2}, {3, 4}}}, {"name", "[exit] $x {"}}}}};
  StandInEditor editor(top(), fig, {});
  auto tab = make(colorscale_section_spec(), editor);
  const auto entries = all_of(tab->body, "TEntry");
  ASSERT_EQ(entries.size(), 3u);  // Min, Max, colour bar title
  type_and_return(entries[0], "0");
  EXPECT_EQ(editor.model().fig()["data"][0]["zmin"], 0.0);
  EXPECT_EQ(editor.model().fig()["data"][0]["zauto"], false);
  type_and_return(entries[1], "high");  // letters: nothing written, nothing reported
  EXPECT_FALSE(editor.model().fig()["data"][0].contains("zmax"));
  EXPECT_EQ(editor.reports, std::vector<bool>{false});
  choose(all_of(tab->body, "TCombobox")[0], "Rdylbu");
  EXPECT_EQ(editor.model().fig()["data"][0]["colorscale"], "Rdylbu");
  EXPECT_TRUE(interp().cmd("winfo", "exists", top().path()).to_bool());  // the trace's name ran nothing
}

TEST_F(gui_plot_editor_tabs, SeriesHideAllHidesGroupsBeyondTheRowsShown) {
  J data = J::array();
  for (int i = 0; i < 75; ++i)
    data.push_back(
        {{"type", "scatter"}, {"mode", "lines"}, {"name", "s" + std::to_string(i)}, {"x", {1, 2}}, {"y", {i, i}}});
  StandInEditor editor(top(), J{{"data", data}}, {});
  auto tab = make(series_section_spec(), editor);
  EXPECT_EQ(all_of(tab->body, "TEntry").size(), 60u);  // one name entry per row shown
  with_text(tab->body, "TLabel", "Showing the first 60 of 75 series; palette and show/hide apply to all.");
  with_text(tab->body, "TButton", "Hide all").cmd("invoke");
  interp().update();
  for (const auto& t : editor.model().fig()["data"]) EXPECT_EQ(t["visible"], false);
  EXPECT_EQ(editor.reports, std::vector<bool>{true});
}

TEST_F(gui_plot_editor_tabs, LabelsShapeColourThroughTheChooserKeepsTheFillAlpha) {
  const J fig = {
      {"data", J::array()},
      {"layout",
       {{"shapes",
         {{{"type", "rect"}, {"x0", 0}, {"x1", 1}, {"y0", 0}, {"y1", 1}, {"fillcolor", "rgba(0, 0, 255, 0.2)"}}}}}}};
  StandInEditor editor(top(), fig, {});
  auto tab = make(labels_section_spec(), editor);
  const auto swatches = all_of(tab->body, "Label");
  ASSERT_EQ(swatches.size(), 1u);
  editor.fake_dialogs.answer_color(std::string("#ff0000"));
  interp().event_generate(swatches[0].path(), "<Button-1>");
  interp().update();
  const J& s = editor.model().fig()["layout"]["shapes"][0];
  EXPECT_EQ(s["line"]["color"], "rgba(255, 0, 0, 0.2)");  // the swatch showed the fill's alpha
  EXPECT_EQ(s["fillcolor"], "rgba(255, 0, 0, 0.2)");
  EXPECT_EQ(editor.reports, std::vector<bool>{false});
}

TEST_F(gui_plot_editor_tabs, PanelsApplyLayoutHandsTheGridOptionsOver) {
  pcomb::CombinedPlot grid =
      pcomb::CombinedPlot::restored({.mode = "grid", .options = {{"columns", 2}, {"share_x", true}}});
  const J fig = {{"data", {{{"type", "scatter"}, {"x", {1}}, {"y", {1}}}}}};
  StandInEditor editor(top(), fig, tvx::ped::EditorHolder::of(grid));
  auto tab = make(panels_section_spec(), editor);
  const tk::Widget share_x = with_text(tab->body, "TCheckbutton", "Share X axis");
  share_x.cmd("invoke");
  EXPECT_TRUE(editor.regenerated.empty());  // a changed option writes nothing by itself
  const auto spins = all_of(tab->body, "TSpinbox");
  ASSERT_EQ(spins.size(), 3u);  // columns, panel width, panel height
  spins[0].cmd("set", "8");
  spins[1].cmd("set", "0");
  with_text(tab->body, "TButton", "Apply layout").cmd("invoke");
  ASSERT_EQ(editor.regenerated.size(), 1u);
  const J& o = editor.regenerated[0];
  EXPECT_EQ(o["share_x"], false);
  EXPECT_EQ(o["columns"], 8);
  EXPECT_EQ(o["cell_width"], 200);
  EXPECT_EQ(o["cell_height"], 420);
  EXPECT_FALSE(o.contains("palette"));
}

}  // namespace
}  // namespace tvx::gui::ped
