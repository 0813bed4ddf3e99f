/*
 * Builds the controls for one legend of the figure, with a chooser on top when there are several.
 * build() first settles which legend is edited, then fills three groups (contents, position,
 * style) from that legend's entry in the layout. Callbacks write through the legend rules and then
 * call changed(). Choosing another legend changes no figure data: it stores the name in legend_
 * and asks the editor to rebuild the page later.
 */
#include "gui/ped_legend_tab.h"

#include "core/i18n.h"
#include "figures/editor_colors.h"
#include "figures/figure_model.h"
#include "workspace/ped_legend.h"

namespace tvx::gui::ped {
namespace {

namespace L = tvx::ped::legend;

// Short form for a grid cell with optional extra grid options.
Cell at_cell(int row, int col, tk::Options grid = {}) { return Cell{row, col, std::move(grid)}; }

// Reads any text field of the named legend, not just colours; build() also uses it for the
// orientation. A missing level or a value that is not text gives nullopt.
std::optional<std::string> legend_colour(const tvx::ped::FigureModel& m, const std::string& name, const char* key) {
  const auto& fig = m.fig();
  if (!fig.is_object() || !fig.contains("layout")) return std::nullopt;
  const auto& lay = fig["layout"];
  if (!lay.is_object() || !lay.contains(name) || !lay[name].is_object()) return std::nullopt;
  const auto it = lay[name].find(key);
  if (it == lay[name].end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Number counterpart of the reader above. Booleans are turned away explicitly, so true cannot pass
// for a width of 1.
std::optional<double> legend_number(const tvx::ped::FigureModel& m, const std::string& name, const char* key) {
  const auto& fig = m.fig();
  if (!fig.is_object() || !fig.contains("layout")) return std::nullopt;
  const auto& lay = fig["layout"];
  if (!lay.is_object() || !lay.contains(name) || !lay[name].is_object()) return std::nullopt;
  const auto it = lay[name].find(key);
  if (it == lay[name].end() || !it->is_number() || it->is_boolean()) return std::nullopt;
  return it->get<double>();
}

// An emptied box stays nullopt and does not become 0, so set_path can tell "no value" from a
// number.
std::optional<FigureJson> spin_value(std::optional<double> v) {
  if (!v) return std::nullopt;
  return FigureJson(*v);
}

}  // namespace

// A figure needs at least one trace for this tab. Static, so it can be asked without a section
// object.
bool LegendSection::applies(const tvx::ped::FigureModel& model) {
  const auto& fig = model.fig();
  return fig.is_object() && fig.contains("data") && fig["data"].is_array() && !fig["data"].empty();
}

void LegendSection::build() {
  auto& m = model();
  // The name remembered from an earlier build may no longer fit the figure, so it is settled
  // against the model before anything below reads it.
  legend_ = L::edited_legend(m, legend_);
  // Callbacks capture this copy, not legend_. After another legend is chosen, the old controls
  // exist until the delayed rebuild, and they must still write to the legend they were built for.
  const std::string name = legend_;

  if (m.legends.size() > 1) {
    Group g(body, tr("ped_grp_which_legend"));
    const auto labels = L::legend_labels(m);
    // Labels and m.legends run in parallel, so the edited legend's index gives its label. The text
    // stays empty if no name matches.
    std::string shown_label;
    for (std::size_t i = 0; i < m.legends.size(); ++i)
      if (m.legends[i] == name) shown_label = labels[i];
    combo(
        g, labels, shown_label,
        [this, labels](const std::string& chosen) {
          // The labels were captured at build time while the legends are read afresh, so the index
          // is checked against both lengths.
          for (std::size_t i = 0; i < labels.size() && i < model().legends.size(); ++i)
            if (labels[i] == chosen) legend_ = model().legends[i];
          // The box's own callback is running: rebuild once it has returned.
          editor.rebuild_later(*this);
        },
        at_cell(g.row(), 0, {{"-columnspan", 2}}));
  }
  {
    Group g(body, tr("ped_grp_legend"));
    auto show = check(
        g, tr("ped_show"), L::shown(m, name),
        [this, name](bool on) {
          L::set_shown(model(), name, on);
          changed();
        },
        at_cell(g.row(), 0));
    g.keep(show);
    const int r1 = g.row();
    label(g, tr("ped_title"), at_cell(r1, 0));
    entry(
        g, L::title_text(m, name),
        [this, name](const std::string& t) {
          L::set_title_text(model(), name, t);
          changed();
        },
        at_cell(r1, 1, {{"-columnspan", 3}}));
    const int r2 = g.row();
    label(g, tr("ped_title_size"), at_cell(r2, 0));
    spin(g, L::title_size(m, name),
         [this, name](std::optional<double> v) {
           // An emptied size is passed on as nullopt and still committed, unlike the size boxes of
           // the General tab, which ignore it.
           L::set_path(model(), name, {"title", "font", "size"}, spin_value(v));
           changed();
         },
         at_cell(r2, 1), {5, 48, 1, 6, ""});
    label(g, tr("ped_item_size"), at_cell(r2, 2));
    spin(g, L::item_size(m, name),
         [this, name](std::optional<double> v) {
           L::set_path(model(), name, {"font", "size"}, spin_value(v));
           changed();
         },
         at_cell(r2, 3), {5, 48, 1, 6, ""});
  }
  {
    Group g(body, tr("ped_grp_position"));
    std::vector<std::string> labels;
    for (const auto& p : L::positions()) labels.push_back(tr(p.key));
    const int r0 = g.row();
    label(g, tr("ped_position"), at_cell(r0, 0));
    // recognised_position must return an index into positions(), as it is used on the labels
    // unchecked. The same index goes back to set_position when a label is picked.
    combo(
        g, labels, labels[L::recognised_position(m, name)],
        [this, name, labels](const std::string& chosen) {
          for (std::size_t i = 0; i < labels.size(); ++i)
            if (labels[i] == chosen) L::set_position(model(), name, i);
          changed();
        },
        at_cell(r0, 1, {{"-columnspan", 3}}));
    const int r1 = g.row();
    label(g, tr("ped_orientation"), at_cell(r1, 0));
    const std::vector<std::string> orient{tr("ped_vertical"), tr("ped_horizontal")};
    // Only the exact text "h" counts as horizontal; a missing or different value is shown as
    // vertical.
    const bool horizontal = legend_colour(m, name, "orientation").value_or("v") == "h";
    combo(
        g, orient, orient[horizontal ? 1 : 0],
        [this, name, orient](const std::string& chosen) {
          L::set_path(model(), name, {"orientation"}, FigureJson(chosen == orient[1] ? "h" : "v"));
          changed();
        },
        at_cell(r1, 1), 12);
  }
  {
    Group g(body, tr("ped_grp_legend_style"));
    const int r0 = g.row();
    label(g, tr("ped_background"), at_cell(r0, 0));
    // With no background set, the swatch shows white at alpha 0, fully transparent, instead of a
    // solid white that the figure does not have.
    const auto bg_text = legend_colour(m, name, "bgcolor");
    const auto bg = tvx::ped::parse_color(bg_text.value_or("#ffffff"));
    auto bg_swatch = std::make_shared<ColorSwatch>(
        g, bg.hex, bg_text ? bg.alpha : 0.0,
        [this, name](const std::string& hex, double alpha) {
          L::set_path(model(), name, {"bgcolor"}, FigureJson(*tvx::ped::make_color(hex, alpha)));
          changed();
        },
        at_cell(r0, 1), editor.dialogs());
    g.keep(bg_swatch);
    const int r1 = g.row();
    label(g, tr("ped_border"), at_cell(r1, 0));
    const auto border = tvx::ped::parse_color(legend_colour(m, name, "bordercolor").value_or("#000000"));
    // The swatch has no alpha box and is given 1.0, so the border's own alpha is captured here and
    // put back on writing. A border at alpha 0.5 recoloured to red stays at 0.5.
    const double border_alpha = border.alpha;
    auto border_swatch = std::make_shared<ColorSwatch>(
        g, border.hex, 1.0,
        [this, name, border_alpha](const std::string& hex, double) {
          L::set_path(model(), name, {"bordercolor"}, FigureJson(*tvx::ped::make_color(hex, border_alpha)));
          changed();
        },
        at_cell(r1, 1), editor.dialogs(), AlphaBox::none);
    g.keep(border_swatch);
    label(g, tr("ped_width"), at_cell(r1, 2));
    spin(g, legend_number(m, name, "borderwidth").value_or(0),
         [this, name](std::optional<double> v) {
           L::set_path(model(), name, {"borderwidth"}, spin_value(v));
           changed();
         },
         at_cell(r1, 3), {0, 6, 1, 6, ""});
    // The box appears only when the figure has group titles. It takes no legend name, so it acts
    // on the whole figure and not just on the edited legend.
    if (L::has_group_titles(m)) {
      auto titles = check(
          g, tr("ped_group_titles"), L::group_titles_shown(m),
          [this](bool on) {
            L::set_group_titles(model(), on);
            changed();
          },
          at_cell(g.row(), 0, {{"-columnspan", 4}}));
      g.keep(titles);
    }
  }
}

}  // namespace tvx::gui::ped
