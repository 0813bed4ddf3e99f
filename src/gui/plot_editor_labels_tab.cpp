// The Labels & Lines tab: data labels, error bars, annotations and shapes.
#include <string>
#include <vector>

#include "core/i18n.h"
#include "gui/plot_editor_tab_view_kit.h"
#include "gui/plot_editor_tab_views.h"
#include "workspace/plot_editor_labels_tab_model.h"

namespace tvx::gui::ped {

namespace {

namespace ptab = tvx::ped;

// Entry texts and values of a read-only drop-down, in order.
struct Choices {
  // Parallel lists: texts[i] is shown for values[i]. The lookups below index one list with a
  // position found in the other without a bounds check, so both need the same length.
  std::vector<std::string> texts, values;
  // A value that is not listed comes back unchanged, so the drop-down shows the raw value instead
  // of an empty text. With the position lists below, "inside" is found at index 1 and gives the
  // text of ped_pos_inside.
  std::string text_of(const std::string& value) const {
    for (std::size_t i = 0; i < values.size(); ++i)
      if (values[i] == value) return texts[i];
    return value;
  }
  // The reverse lookup returns the first match, so two entries with the same translated text would
  // both give the value of the earlier one.
  std::string value_of(const std::string& text) const {
    for (std::size_t i = 0; i < texts.size(); ++i)
      if (texts[i] == text) return values[i];
    return text;
  }
};

// Builds up to four groups of controls, for data labels, error bars, annotations and shapes, from
// one view of the figure model. Groups whose part of the view is absent or empty are left out. An
// edit runs a callback that changes the model, either directly or through a ptab function, and
// then calls report() with the kind of change: direct edits report TabChange::plain, while the
// ptab functions return the value to report.
class LabelsSection : public ViewSection {
 public:
  using ViewSection::ViewSection;
  std::string_view key() const override { return "labels"; }

  void build() override {
    forget_controls();
    const ptab::LabelsTabView v = ptab::labels_tab_view(model());
    if (v.labels) labels_block(*v.labels);
    if (v.error_bars) error_bar_block(*v.error_bars);
    if (!v.annotations.empty()) annotation_block(v.annotations);
    if (!v.shapes.empty()) shape_block(v.shapes);
  }

 private:
  Group& group(const std::string& title) {
    auto g = std::make_shared<Group>(body, title);
    // The caller gets a plain reference while the local shared pointer ends with this function, so
    // the group must be kept here to stay alive.
    keep(g);
    return *g;
  }

  void labels_block(const ptab::DataLabelsView& d) {
    Group& g = group(tr("ped_grp_data_labels"));
    int row = g.row();
    keep(check(g, tr("ped_show"), d.shown,
               [this](bool on) {
                 model().set_data_labels_visible(on);
                 report(ptab::TabChange::plain);
               },
               {row, 0, {}}));
    if (d.position) {
      // The change callback runs after this block has ended, so it captures its own copy of the
      // lists.
      const Choices pos{{tr("ped_pos_auto"), tr("ped_pos_inside"), tr("ped_pos_outside")},
                        {"auto", "inside", "outside"}};
      label(g, tr("ped_position"), {row, 1, {}});
      combo(
          g, pos.texts, pos.text_of(*d.position),
          [this, pos](const std::string& t) {
            model().set_data_label_position(pos.value_of(t));
            report(ptab::TabChange::plain);
          },
          {row, 2, {}}, 9);
    }
    row = g.row();
    // Only columns 0 and 1 depend on this test; the size and colour controls stay in columns 2 to
    // 4 of the same row either way.
    if (d.decimals_offered) {
      // The callback compares the chosen text with this same translated string, so the entry shown
      // and the entry tested cannot differ.
      const std::string automatic = tr("ped_fmt_auto");
      label(g, tr("ped_decimals"), {row, 0, {}});
      // No stored decimals shows the automatic entry, and a stored 2 shows "2". Choosing "3" sends
      // the number 3 to the model, and the automatic entry sends nullopt. Any other entry added
      // here must be numeric, because std::stoi throws on text it cannot convert.
      combo(
          g, {automatic, "0", "1", "2", "3"}, d.decimals ? std::to_string(*d.decimals) : automatic,
          [this, automatic](const std::string& t) {
            if (t == automatic) model().set_data_label_format(std::nullopt);
            else model().set_data_label_format(std::stoi(t));
            report(ptab::TabChange::plain);
          },
          {row, 1, {}}, 6);
    }
    label(g, tr("ped_size"), {row, 2, {}});
    keep(spin(g, d.size,
              [this](std::optional<double> s) {
                // An empty optional leaves the model's size as it was, though the change is still
                // reported.
                if (s) model().set_data_label_font(*s, std::nullopt);
                report(ptab::TabChange::plain);
              },
              {row, 3, {}}, {5, 40, 1, 4, {}}));
    // These colours are edited without opacity: the swatch is given no alpha, and the callback
    // ignores the one it receives.
    swatch(
        g, d.color, std::nullopt,
        [this](const std::string& hex, double) { report(ptab::apply_label_color(model(), hex)); }, {row, 4, {}},
        AlphaBox::none);
  }

  void error_bar_block(const ptab::ErrorBarsView& e) {
    Group& g = group(tr("ped_grp_error_bars"));
    int row = g.row();
    keep(check(g, tr("ped_show"), e.visible,
               [this](bool on) {
                 // set_error_bars takes one optional per property, and each control in this group
                 // fills only its own: visibility first, thickness second, cap width third. The
                 // other arguments stay nullopt. Colour takes a separate path, through
                 // apply_error_bar_color.
                 model().set_error_bars(on, std::nullopt, std::nullopt, std::nullopt);
                 report(ptab::TabChange::plain);
               },
               {row, 0, {}}));
    label(g, tr("ped_thickness"), {row, 1, {}});
    keep(spin(g, e.thickness,
              [this](std::optional<double> t) {
                if (t) model().set_error_bars(std::nullopt, *t, std::nullopt, std::nullopt);
                report(ptab::TabChange::plain);
              },
              {row, 2, {}}, {0.5, 10, 0.5, 4, {}}));
    label(g, tr("ped_cap_width"), {row, 3, {}});
    keep(spin(g, e.width,
              [this](std::optional<double> w) {
                if (w) model().set_error_bars(std::nullopt, std::nullopt, *w, std::nullopt);
                report(ptab::TabChange::plain);
              },
              {row, 4, {}}, {0, 30, 1, 4, {}}));
    row = g.row();
    label(g, tr("ped_color"), {row, 0, {}});
    swatch(
        g, e.color, std::nullopt,
        [this](const std::string& hex, double) { report(ptab::apply_error_bar_color(model(), hex)); }, {row, 1, {}},
        AlphaBox::none);
    // The kind can be chosen only when the view says the bars can be recomputed, since a choice
    // calls recompute_error_bars rather than restyling the existing bars.
    if (e.can_recompute) {
      const Choices kinds{{tr("ped_eb_ci"), tr("ped_eb_sd"), tr("ped_eb_se")}, {"ci", "sd", "se"}};
      label(g, tr("ped_eb_kind"), {row, 2, {}});
      combo(g, kinds.texts, kinds.text_of(e.kind),
            [this, kinds](const std::string& t) {
              // The model receives the short code, not the translated text: the second entry, for
              // example, is turned back into "sd".
              model().recompute_error_bars(kinds.value_of(t));
              report(ptab::TabChange::plain);
            },
            {row, 3, {{"-columnspan", 2}}});
    }
  }

  void annotation_block(const std::vector<ptab::AnnotationRow>& rows) {
    Group& g = group(tr("ped_grp_annotations"));
    for (const ptab::AnnotationRow& a : rows) {
      const int row = g.row();
      // Setters take the index stored in the row, not the position in this loop, so the edit still
      // reaches the right annotation if the view skips or reorders some.
      const std::size_t i = a.index;
      keep(check(g, "", a.visible, [this, i](bool on) { report(ptab::set_annotation_visible(model(), i, on)); },
                 {row, 0, {}}));
      // Without a panel label column 1 stays empty, and the text entry keeps column 2 in each row.
      if (a.panel_label) small_label(g, *a.panel_label, {row, 1, {}});
      entry(g, a.text, [this, i](const std::string& t) { report(ptab::set_annotation_text(model(), i, t)); },
            {row, 2, {}});
      keep(spin(g, a.size, [this, i](std::optional<double> s) { report(ptab::set_annotation_size(model(), i, s)); },
                {row, 3, {}}, {5, 40, 1, 4, {}}));
    }
  }

  void shape_block(const std::vector<ptab::ShapeRow>& rows) {
    Group& g = group(tr("ped_grp_shapes"));
    for (const ptab::ShapeRow& s : rows) {
      const int row = g.row();
      const std::size_t i = s.index;
      keep(check(g, "", s.visible, [this, i](bool on) { report(ptab::set_shape_visible(model(), i, on)); },
                 {row, 0, {}}));
      small_label(g, s.description, {row, 1, {}});
      // Unlike the label and error bar swatches, this one is given an alpha, and its callback
      // sends colour and alpha to the model in one call.
      swatch(g, s.color, s.alpha,
             [this, i](const std::string& hex, double alpha) { report(ptab::set_shape_color(model(), i, hex, alpha)); },
             {row, 2, {}});
      keep(spin(g, s.width, [this, i](std::optional<double> w) { report(ptab::set_shape_width(model(), i, w)); },
                {row, 3, {}}, {0, 10, 0.5, 4, {}}));
      // The dash names serve as both text and value, so no Choices mapping is needed.
      combo(
          g, ptab::shape_dashes(), s.dash,
          [this, i](const std::string& d) { report(ptab::set_shape_dash(model(), i, d)); }, {row, 4, {}}, 8);
    }
  }
};

}  // namespace

// labels_tab_applies decides whether the tab is offered, and labels_tab_view decides what it
// holds. Keep the two in agreement, because build() adds no controls when the view is empty.
SectionSpec labels_section_spec() {
  return {
      "labels",
      [](const tvx::ped::FigureModel& model, const tvx::ped::EditorHolder&) { return ptab::labels_tab_applies(model); },
      [](SectionHost& host, const tk::Widget& notebook) -> std::unique_ptr<Section> {
        return std::make_unique<LabelsSection>(host, notebook);
      }};
}

}  // namespace tvx::gui::ped
