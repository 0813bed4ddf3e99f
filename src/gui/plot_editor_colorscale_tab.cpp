// The Colour scale tab: one block per colour scale of the figure.
#include "core/i18n.h"
#include "figures/color_scales.h"
#include "gui/plot_editor_tab_view_kit.h"
#include "gui/plot_editor_tab_views.h"
#include "workspace/plot_editor_colorscale_tab_model.h"

namespace tvx::gui::ped {

namespace {

namespace ptab = tvx::ped;

// Builds one titled group of controls for each block that colorscale_tab_view reads from the
// figure model. A control starts from the block's value, and its callback hands the new value to a
// ptab setter together with the scale's index, then passes the setter's result to report(). The
// class has no data members of its own, so what the controls show comes from the model each time
// build() runs.
class ColorScaleSection : public ViewSection {
 public:
  using ViewSection::ViewSection;
  std::string_view key() const override { return "colorscale"; }

  void build() override {
    forget_controls();
    for (const ptab::ColorScaleBlock& b : ptab::colorscale_tab_view(model())) block(b);
  }

 private:
  void block(const ptab::ColorScaleBlock& b) {
    auto g = std::make_shared<Group>(body, b.title);
    keep(g);
    // The callbacks copy this index instead of capturing b, which refers into the view that
    // build() loops over and must not be used once the loop has ended.
    const std::size_t i = b.scale;
    int row = g->row();
    label(*g, tr("ped_scale"), {row, 0, {}});
    combo(*g, editor_scale_names(), b.scale_name,
          [this, i](const std::string& name) { report(ptab::set_scale_name(model(), i, name)); },
          {row, 1, {{"-columnspan", 2}}});
    keep(check(*g, tr("ped_reverse"), b.reverse,
               [this, i](bool on) { report(ptab::set_scale_reverse(model(), i, on)); }, {row, 3, {}}));
    row = g->row();
    keep(check(*g, tr("ped_auto_range"), b.auto_range,
               [this, i](bool on) { report(ptab::set_scale_auto(model(), i, on)); }, {row, 0, {}}));
    label(*g, tr("ped_min"), {row, 1, {}});
    // The typed text goes to set_scale_limit as it is, with "min" or "max" naming the end; nothing
    // is parsed here.
    entry(
        *g, b.min_text, [this, i](const std::string& t) { report(ptab::set_scale_limit(model(), i, "min", t)); },
        {row, 2, {}}, 8);
    label(*g, tr("ped_max"), {row, 3, {}});
    entry(
        *g, b.max_text, [this, i](const std::string& t) { report(ptab::set_scale_limit(model(), i, "max", t)); },
        {row, 4, {}}, 8);
    row = g->row();
    keep(check(*g, tr("ped_show_colorbar"), b.colorbar,
               [this, i](bool on) { report(ptab::set_colorbar_visible(model(), i, on)); }, {row, 0, {}}));
    label(*g, tr("ped_title"), {row, 1, {}});
    entry(*g, b.colorbar_title, [this, i](const std::string& t) { report(ptab::set_colorbar_title(model(), i, t)); },
          {row, 2, {{"-columnspan", 2}}});
    label(*g, tr("ped_thickness"), {row, 4, {}});
    // An empty optional is passed on too, so set_colorbar_thickness must accept one.
    keep(spin(*g, b.thickness,
              [this, i](std::optional<double> v) { report(ptab::set_colorbar_thickness(model(), i, v)); }, {row, 5, {}},
              {5, 60, 1, 4, {}}));
    // The row is requested inside the branch, so a scale without cell text gets no blank row.
    if (b.has_cell_text) {
      row = g->row();
      keep(check(*g, tr("ped_cell_text"), b.cell_text,
                 [this, i](bool on) { report(ptab::set_cell_text(model(), i, on)); }, {row, 0, {}}));
      label(*g, tr("ped_size"), {row, 1, {}});
      keep(spin(*g, b.text_size,
                [this, i](std::optional<double> v) { report(ptab::set_cell_text_size(model(), i, v)); }, {row, 2, {}},
                {5, 40, 1, 4, {}}));
    }
  }
};

}  // namespace

// The key repeats the literal in ColorScaleSection::key(); change both together.
SectionSpec colorscale_section_spec() {
  return {"colorscale",
          [](const tvx::ped::FigureModel& model, const tvx::ped::EditorHolder&) {
            return ptab::colorscale_tab_applies(model);
          },
          [](SectionHost& host, const tk::Widget& notebook) -> std::unique_ptr<Section> {
            return std::make_unique<ColorScaleSection>(host, notebook);
          }};
}

}  // namespace tvx::gui::ped
