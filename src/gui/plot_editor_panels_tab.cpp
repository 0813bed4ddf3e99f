// The Panels tab: panel titles and legends, one title size, and a combined figure's options.
#include <map>

#include "core/i18n.h"
#include "figures/combined_plot.h"
#include "gui/plot_editor_tab_view_kit.h"
#include "gui/plot_editor_tab_views.h"
#include "workspace/plot_editor_panels_tab_model.h"

namespace tvx::gui::ped {

namespace {

namespace ptab = tvx::ped;

// Draws what panels_tab_view finds in the figure. The two blocks commit differently: panel titles
// and legends go to the model as they are edited, while the combined-figure options only sit in
// their controls until "Apply layout" collects them.
class PanelsSection : public ViewSection {
 public:
  using ViewSection::ViewSection;
  std::string_view key() const override { return "panels"; }

  void build() override {
    forget_controls();
    // The maps must be emptied before the controls are made again: option_spin uses emplace, which
    // would leave a stale spin box under its old key.
    numbers_.clear();
    checks_.clear();
    palette_.reset();
    const ptab::PanelsTabView v = ptab::panels_tab_view(model(), editor.holder().combined);
    if (v.combined) combined_block(*v.combined);
    if (!v.panels.empty()) panels_block(v);
  }

  // "Apply layout"; also for tests.
  void apply_layout() {
    // Null for a figure that is not a combined one; there is no layout to apply then.
    const pcomb::CombinedPlot* combined = editor.holder().combined;
    if (!combined) return;
    ptab::CombinedLayoutInput in;
    // The number boxes are read as text, exactly as typed; turning that into options is left to
    // collect_layout_options.
    for (const auto& [key, spin] : numbers_) in.numbers[key] = spin.var->get_str();
    for (const auto& [key, var] : checks_) in.checks[key] = var->get_bool();
    // The palette box exists only outside grid mode, and its widget may already be destroyed; in
    // both cases the label keeps its default.
    if (palette_ && palette_->exists()) in.palette_label = palette_->cmd("get").str();
    editor.regenerate_combined(ptab::collect_layout_options(combined->mode(), in));
  }

 private:
  // The callback is empty on purpose: ticking changes nothing until apply_layout reads the
  // variable, which checks_ holds under the option's key.
  void option_check(Group& g, const char* key, const std::string& text, bool value, Cell at) {
    checks_[key] = check(
        g, text, value, [](bool) {}, std::move(at));
  }
  // As with option_check, nothing is committed on change. The key given here is the one
  // collect_layout_options receives, so both sides must agree on its spelling.
  void option_spin(Group& g, const char* key, int value, Cell at, const SpinOptions& o) {
    numbers_.emplace(key, spin(
                              g, value, [](std::optional<double>) {}, std::move(at), o));
  }

  // Only the controls of the figure's own mode are made, so apply_layout sends just that mode's
  // keys, plus show_legend, which both modes share.
  void combined_block(const ptab::CombinedLayoutView& c) {
    auto g = std::make_shared<Group>(body, tr("ped_grp_combined_layout"));
    keep(g);
    hint(*g, tr("ped_combined_hint"), g->row(), 4);
    if (c.mode == "grid") {
      int row = g->row();
      label(*g, tr("pcomb_lbl_columns"), {row, 0, {}});
      option_spin(*g, "columns", c.columns, {row, 1, {}}, {1, 6, 1, 4, "%.0f"});  // counts and pixels: whole
      option_check(*g, "subplot_titles", tr("pcomb_chk_panel_titles"), c.subplot_titles, {row, 2, {}});
      row = g->row();
      option_check(*g, "share_x", tr("pcomb_chk_share_x"), c.share_x, {row, 0, {}});
      option_check(*g, "share_y", tr("pcomb_chk_share_y"), c.share_y, {row, 2, {}});
      row = g->row();
      label(*g, tr("ped_cell_size"), {row, 0, {}});
      // The range runs from 200 to 2000 in steps of 20, so one step up from 400 gives 420.
      option_spin(*g, "cell_width", c.cell_width, {row, 1, {}}, {200, 2000, 20, 5, "%.0f"});
      option_spin(*g, "cell_height", c.cell_height, {row, 2, {}}, {200, 2000, 20, 5, "%.0f"});
    } else {
      int row = g->row();
      label(*g, tr("pcomb_lbl_palette"), {row, 0, {}});
      std::vector<std::string> labels;
      for (const auto& key : pcomb::palette_keys()) labels.push_back(pcomb::palette_label(key));
      palette_ = combo(*g, labels, c.palette_label, [](const std::string&) {}, {row, 1, {{"-columnspan", 2}}});
      row = g->row();
      option_check(*g, "secondary_y", tr("pcomb_chk_secondary_y"), c.secondary_y, {row, 0, {{"-columnspan", 2}}});
      option_check(*g, "keep_annotations", tr("pcomb_chk_annotations"), c.keep_annotations, {row, 2, {}});
    }
    const int row = g->row();
    option_check(*g, "show_legend", tr("pcomb_chk_legend"), c.show_legend, {row, 0, {}});
    button(*g, tr("ped_apply_layout"), [this] { apply_layout(); }, {row, 1, {{"-columnspan", 2}}});
  }

  // One row per panel: title, legend switch and legend position. The callbacks hold the panel's
  // index by value, because the view and its rows are gone once build returns, and they fetch the
  // model anew on each edit.
  void panels_block(const ptab::PanelsTabView& v) {
    auto g = std::make_shared<Group>(body, tr("ped_grp_panels"));
    keep(g);
    std::vector<std::string> positions;
    for (const auto& p : ptab::panel_legend_positions()) positions.push_back(tr(p.label_key));
    for (const ptab::PanelRow& r : v.panels) {
      const int row = g->row();
      const std::size_t i = r.panel;
      label(*g, r.label, {row, 0, {}});
      // Only a title that has an annotation behind it can be edited; any other is shown as plain
      // text.
      if (r.title_annotation)
        entry(*g, r.title, [this, i](const std::string& t) { report(ptab::set_panel_title(model(), i, t)); },
              {row, 1, {}});
      else small_label(*g, r.title, {row, 1, {}});
      // A panel without a legend leaves columns 2 and 3 of its row empty.
      if (r.legend) {
        keep(check(*g, tr("ped_legend"), r.legend_visible,
                   [this, i](bool on) { report(ptab::set_panel_legend_visible(model(), i, on)); }, {row, 2, {}}));
        // The texts stand in the order of panel_legend_positions, so an index means the same in
        // both. The chosen text is searched for to get that index back: picking the third entry
        // calls place_panel_legend with 2.
        combo(
            *g, positions, positions[r.legend_position],
            [this, i, positions](const std::string& chosen) {
              for (std::size_t k = 0; k < positions.size(); ++k)
                if (positions[k] == chosen) report(ptab::place_panel_legend(model(), i, k));
            },
            {row, 3, {}}, 16);
      }
    }
    // One size serves all panels. Without a value in the view the row is left out; a box that
    // yields no number passes that on to the model function as an empty optional.
    if (v.title_size) {
      const int row = g->row();
      label(*g, tr("ped_panel_title_size"), {row, 0, {}});
      keep(spin(*g, *v.title_size, [this](std::optional<double> s) { report(ptab::set_panel_title_size(model(), s)); },
                {row, 1, {}}, {6, 40, 1, 6, {}}));
    }
  }

  std::map<std::string, Spin> numbers_;
  std::map<std::string, std::shared_ptr<tk::Variable>> checks_;
  // Stays empty in grid mode, which has no palette.
  std::optional<tk::ttk::Combobox> palette_;
};

}  // namespace

// The tab is offered according to both the model and the holder's combined figure, the same two
// inputs build draws from.
SectionSpec panels_section_spec() {
  return {"panels",
          [](const tvx::ped::FigureModel& model, const tvx::ped::EditorHolder& holder) {
            return ptab::panels_tab_applies(model, holder.combined);
          },
          [](SectionHost& host, const tk::Widget& notebook) -> std::unique_ptr<Section> {
            return std::make_unique<PanelsSection>(host, notebook);
          }};
}

}  // namespace tvx::gui::ped
