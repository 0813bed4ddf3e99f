// The Plot type tab: the kinds the figure holder can be switched to, and "Change".
#include "core/i18n.h"
#include "gui/plot_editor_tab_view_kit.h"
#include "gui/plot_editor_tab_views.h"
#include "workspace/plot_editor_plottype_tab_model.h"

namespace tvx::gui::ped {

namespace {

namespace ptab = tvx::ped;

// Choosing a kind only records its text in shown_; the figure is touched when change() turns that
// text into a request to the editor.
class PlotTypeSection : public ViewSection {
 public:
  using ViewSection::ViewSection;
  std::string_view key() const override { return "plottype"; }

  void build() override {
    forget_controls();
    // Kept as a member because change() later resolves the chosen text against this same view.
    view_ = ptab::plot_type_tab_view(ptab::offered_plot_types(editor.holder()), editor.new_plot_type().value_or(""));
    Group& g = group(tr("ped_grp_plot_type"));
    label(g, tr("ped_plot_type"), {0, 0, {}});
    // Starts at the kind the box displays, so pressing the button without touching the box still
    // has a choice to work on.
    shown_ = view_.shown;
    kind_ =
        combo(g, view_.kinds, view_.shown, [this](const std::string& k) { shown_ = k; }, {0, 1, {{"-columnspan", 2}}});
    keep_general_ = check(g, tr("ped_keep_general"), true, [](bool) {}, {1, 0, {{"-columnspan", 2}}});
    keep(keep_general_);
    button(g, tr("ped_change_plot_type"), [this] { change(); }, {2, 0, {}});
    hint(g, tr("ped_plot_type_hint"), 3, 3);
  }

  // What "Change" does; also for tests.
  void change() {
    // Before the first build there is no variable, and the flag counts as false.
    const bool keep_flag = keep_general_ && keep_general_->get_bool();
    // An empty request means there is nothing to switch to, and the editor is not called.
    if (const auto request = ptab::plot_type_request(view_, shown_, keep_flag))
      editor.change_plot_type(request->kind, request->keep_general);
  }

 private:
  Group& group(const std::string& title) {
    group_ = std::make_shared<Group>(body, title);
    keep(group_);
    return *group_;
  }

  ptab::PlotTypeTabView view_;
  std::string shown_;
  std::optional<tk::ttk::Combobox> kind_;
  std::shared_ptr<tk::Variable> keep_general_;
  std::shared_ptr<Group> group_;
};

}  // namespace

// The tab's visibility is judged from the same list of offered kinds that build shows.
SectionSpec plottype_section_spec() {
  return {"plottype",
          [](const tvx::ped::FigureModel&, const tvx::ped::EditorHolder& holder) {
            return ptab::plot_type_tab_applies(ptab::offered_plot_types(holder));
          },
          [](SectionHost& host, const tk::Widget& notebook) -> std::unique_ptr<Section> {
            return std::make_unique<PlotTypeSection>(host, notebook);
          }};
}

}  // namespace tvx::gui::ped
