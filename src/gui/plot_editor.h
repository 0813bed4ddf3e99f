#pragma once
// The plot editor window: a preview on the left, the notebook of tabs on the right, and the
// toolbar (undo, redo, reset, styles, fit or 1:1) and actions (export, save, cancel). The rules
// live in workspace/editor_core.h; this class builds the widgets and routes their events.
//
// The opener creates the Toplevel, builds the editor in it and binds the window's close box and
// <<SAVE_AND_CLOSE>> to its close handler, which calls close() before it destroys the window.
// Tk thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/plot_editor_section.h"
#include "render/render.h"
#include "tk/photo.h"
#include "tk/variable.h"
#include "workspace/editor_core.h"

namespace tvx::ped {
class PreviewRenderer;
class PreviewScheduler;
}  // namespace tvx::ped

namespace tvx::gui::ped {

class PlotEditor : public SectionHost {
 public:
  // Throws what EditorCore throws for a holder it cannot edit; nothing is left in `master` then.
  PlotEditor(const tk::Toplevel& master, tvx::ped::EditorHolder holder, tk::Dialogs& dialogs = tk::dialogs());
  ~PlotEditor() override;
  PlotEditor(const PlotEditor&) = delete;
  PlotEditor& operator=(const PlotEditor&) = delete;

  // Stops the preview and removes the pages' wheel handlers; later calls do nothing.
  void close();
  bool closed() const { return closed_; }

  // The window's actions; each first commits the control that has the keyboard focus.
  void undo();
  void redo();
  void reset();
  void save_changes();
  void close_window();  // Cancel
  // Previews the style (the Style box's choice); Apply takes it into the document.
  void choose_preset(const std::string& key);
  void apply_preset(const std::string& key);
  void set_preview_mode(const std::string& mode);

  // SectionHost
  tvx::ped::FigureModel& model() override { return core_.model(); }
  const tvx::ped::EditorHolder& holder() const override { return core_.holder(); }
  void changed(bool structural = false) override;
  bool compact() const override { return compact_; }
  void note_wide_width(int content_px, const tk::Widget& page) override;
  tk::Obj small_font() const override { return small_font_; }
  std::optional<std::string> new_plot_type() const override { return core_.new_plot_type(); }
  std::string export_format() const override { return export_format_; }
  void set_export_format(const std::string& format) override { export_format_ = format; }
  double export_scale() const override { return export_scale_; }
  void set_export_scale(double scale) override;
  void export_plot() override;
  bool change_plot_type(const std::string& plot_type, bool keep_general = true) override;
  bool regenerate_combined(const FigureJson& new_options) override;
  const tk::Widget& window() const override { return master_; }
  tk::Dialogs& dialogs() override { return dialogs_; }
  void rebuild_later(Section& section) override;

  // For the openers' tests and the screenshot script.
  tvx::ped::EditorCore& core() { return core_; }
  const std::vector<std::unique_ptr<Section>>& sections() const { return sections_; }
  Section* section(std::string_view key) const;
  // Shows the tab of `key` (rebuilt when stale); false when it is not shown.
  bool select_tab(std::string_view key);
  std::vector<std::string> tab_keys() const;  // the visible tabs in notebook order
  const tk::Widget& notebook() const { return notebook_; }
  const std::string& status_text() const { return status_; }
  int preview_width() const { return picture_w_; }
  int preview_height() const { return picture_h_; }
  int previews_shown() const { return previews_shown_; }
  // The Tk photo image the preview shows.
  const std::string& preview_image() const { return photo_.name(); }
  // Asks for a preview now (the window asks 150 ms after opening and after every commit).
  void request_preview();

 private:
  void build_window();
  tk::Widget build_preview(const tk::Widget& panes);
  tk::Widget build_preview_toolbar(const tk::Widget& left);
  tk::Widget build_tab_panel(const tk::Widget& panes);
  void build_tabs();
  void sync_tabs(bool build_mode, bool rebuild_now = true);
  void rebuild_selected();
  void after_restore();
  void show_chosen_style();
  void commit_focus() const;
  void show_picture(const render::Pixels& px);
  void set_status(const std::string& text, const std::string& colour_key, const std::string& fallback);
  void show_error(const std::string& title, const std::string& text) const;
  void check_compact(int width);
  // The tab titles' font, smaller while the row of tabs would not fit the notebook.
  void fit_tab_titles();
  static constexpr const char* kTabsStyle = "PlotEditor.TNotebook";
  // The buttons beside the preview, smaller while the widest would not fit its pane, and as
  // large as it lets them again when it widens.
  void fit_tools(const tk::Widget& bar);
  static constexpr const char* kToolStyle = "PlotEditorTool.nav_not_selected.TButton";
  std::vector<tk::Widget> tools_;
  int tool_font_size_ = 0;  // in points; 0 until the bar is first laid out
  int tool_fit_width_ = 0;  // the bar's width when the size last changed
  int wide_need() const;    // the panel width the wide layout needs (0: not measured)

  tk::Toplevel master_;
  tvx::ped::EditorCore core_;
  tk::Dialogs& dialogs_;
  std::string export_format_ = "png";
  double export_scale_ = 2;
  bool compact_ = false;
  // What the tabs' wide layout was last measured to need: its content's width on its page.
  int wide_content_ = 0;
  tk::Widget wide_page_;
  bool closed_ = false;
  std::string mode_ = "fit";
  tk::Obj small_font_;
  std::string status_;
  int picture_w_ = 0, picture_h_ = 0, previews_shown_ = 0;

  std::unique_ptr<tvx::ped::PreviewScheduler> scheduler_;
  std::unique_ptr<tvx::ped::PreviewRenderer> renderer_;

  tk::Widget notebook_, canvas_, status_label_, tabs_panel_, preset_box_;
  std::shared_ptr<tk::Variable> mode_var_;
  int image_item_ = 0;
  tk::Photo photo_;
  tvx::ped::TabBook book_{0};
  std::vector<std::unique_ptr<Section>> sections_;
  std::optional<tk::TimerId> compact_timer_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Builds the editor inside `window` on the holder and returns its close call, for the openers.
// Throws when the editor cannot be built.
std::function<void()> open_plot_editor(const tk::Toplevel& window, tvx::ped::EditorHolder holder);

// The text of a failed open, in the interface language.
std::string open_failed_text(const std::string& error);

}  // namespace tvx::gui::ped
