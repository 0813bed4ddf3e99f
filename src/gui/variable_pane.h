#pragma once
// One variable of the Data Summary tab: a title, a table of its descriptive statistics (per
// group when the tab groups by a second variable), the buttons that change it (type, outliers,
// normality verdict) and its figure as a picture fitted to the pane.
//
// Every change is made on the shared variable itself, so every tab holding it sees it.
// The picture of the variable's own figure is drawn on a worker and shown when it comes back, so
// a figure of a million values never holds up the window; the rest runs on the Tk thread.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/statvar.h"
#include "figures/figure.h"
#include "gui/job_host.h"
#include "tk/interp.h"
#include "tk/photo.h"
#include "tk/widgets.h"
#include "workspace/variable_pane_model.h"

namespace tvx::gui {

// What a pane needs of the tab that holds it.
class PaneOwner {
 public:
  virtual ~PaneOwner() = default;
  // Rebuilds the group-by list after a type change ("None" selected, grouping cleared).
  virtual void _refresh_groupby_combo() = 0;
  // Installs the tab's wheel handling again (the plot editor removes every wheel binding).
  virtual void bind_scroll_wheel() = 0;
  // A button changed the variable: the project now differs from its saved state. `data` tells
  // whether its values or its type changed (not only a verdict), which the results computed on
  // it then no longer show.
  virtual void variable_changed(const std::string& /*name*/, bool /*data*/) {}
  // The pane sized its table's columns to their texts (its width is known from now on).
  virtual void table_sized() {}
};

class GroupedDescProxy;

// Builds the plot editor inside `window` on the figure holder and returns the editor's close
// call; throws when the editor cannot be built. The holder is the grouped proxy when `proxy` is
// set (the variable type has no virtual calls, so the proxy is handed over as itself), else the
// variable. Until the editor exists no opener is installed and a click on a picture does nothing.
using PlotEditorOpener =
    std::function<std::function<void()>(const tk::Toplevel& window, const std::shared_ptr<Statvar>& holder,
                                        const std::shared_ptr<GroupedDescProxy>& proxy)>;
void set_plot_editor_opener(PlotEditorOpener opener);

class DescriptiveVariableWidget {
 public:
  DescriptiveVariableWidget(const DescriptiveVariableWidget&) = delete;
  DescriptiveVariableWidget& operator=(const DescriptiveVariableWidget&) = delete;

  // Builds the empty pane inside `parent` (packed to fill it); `owner` outlives the pane.
  DescriptiveVariableWidget(const tk::Widget& parent, PaneOwner* owner);

  void load_variable(std::shared_ptr<Statvar> variable, std::shared_ptr<Statvar> group_var = nullptr);
  void clear_variable();
  // Records the pane's size (the fallback picture size while the picture area has none).
  void redraw();

  // The button actions; each reloads the pane with the given grouping afterwards.
  void change_var_type(const std::string& new_type, const std::shared_ptr<Statvar>& group_var);
  void delete_outliers(const std::shared_ptr<Statvar>& group_var);
  void restore_outliers(const std::shared_ptr<Statvar>& group_var);
  void set_normality_override(std::optional<bool> value, const std::shared_ptr<Statvar>& group_var);

  // The picture's click: opens the plot editor on the figure holder (editor_holder()).
  void open_edit_window();
  // What the editor edits: a GroupedDescProxy for a grouped figure on display (grouped_proxy()),
  // else the variable (and grouped_proxy() is null).
  std::shared_ptr<Statvar> editor_holder() const;
  std::shared_ptr<GroupedDescProxy> grouped_proxy() const;

  // --- read by the tab and by tests ------------------------------------------------------------
  const tk::ttk::Frame& frame() const { return frame_; }
  const std::shared_ptr<Statvar>& variable() const { return variable_; }
  const std::shared_ptr<Statvar>& group_var() const { return group_var_; }
  std::string title_text() const;
  // The statistics table; an invalid handle when none is shown.
  tk::Widget stats_table() const;
  bool descriptive_scroll_bar_set() const { return scroll_shown_; }
  void scroll_table(int units) const;
  std::vector<tk::Widget> buttons() const;
  std::vector<std::string> button_texts() const;
  // The picture label; an invalid handle while no picture is shown.
  tk::Widget image_label() const;
  const tk::Photo& image() const { return image_; }
  const std::optional<FigureJson>& grouped_figure() const { return grouped_fig_; }
  // The picture area's size the shown picture was drawn for (as pane::picture_options takes it).
  std::pair<int, int> picture_size() const { return picture_size_; }
  const std::optional<std::string>& grouped_fig_type() const { return grouped_fig_type_; }
  // Whether the pane shows `v` grouped by `group` as they are now (the figure it loaded is still
  // the variable's), so loading them again would draw the same.
  bool shows(const std::shared_ptr<Statvar>& v, const std::shared_ptr<Statvar>& group) const;
  // Timers still to run (render, column sizing, scrollbar check) or a picture still being drawn.
  bool has_pending_work() const;

 private:
  void _make_stats_treeview(const std::vector<std::string>& columns, const std::vector<std::string>& headings,
                            const std::vector<std::vector<std::string>>& rows);
  void _load_plain_stats_table();
  void _load_grouped_stats_table();
  void auto_resize_columns();
  void _update_desc_scrollbar_visibility();
  void _build_action_buttons();
  std::pair<int, int> _plots_frame_size() const;
  void _on_plots_frame_configure(int w, int h);
  void _render_current_figure();
  void draw_figure();
  void _draw_grouped_figure();
  bool _render_fig_to_label(const FigureJson& fig, int w, int h);
  void show_picture(const pane::Image& img);
  // Drops the picture being drawn: it is of a variable or size no longer shown.
  void forget_render();
  void empty_picture_area();
  void schedule_render(int ms);
  void run_action(const char* log_text, const char* title, const char* message, const std::function<void()>& step,
                  const std::shared_ptr<Statvar>& group_var, bool changes_data = true);

  PaneOwner* owner_;
  tk::Widget parent_;
  tk::ttk::Frame frame_;
  tk::ttk::Label title_;
  tk::ttk::Frame content_, stats_area_, actions_, picture_;
  std::optional<tk::ttk::Treeview> table_;
  std::optional<tk::ttk::Scrollbar> table_scroll_;
  // Shown only while the table is wider than its area.
  std::optional<tk::ttk::Scrollbar> table_xscroll_;
  int column_floor_ = 20;  // the least column width of the table shown (Tk's default)
  bool scroll_shown_ = false;
  std::vector<tk::Widget> buttons_;
  std::optional<tk::Label> image_label_;
  tk::Photo image_;

  std::shared_ptr<Statvar> variable_, current_var_, group_var_;
  std::shared_ptr<const FigureJson> loaded_figure_;  // the variable's figure when it was loaded
  std::optional<FigureJson> grouped_fig_;
  std::optional<std::string> grouped_fig_type_;
  tk::TimerId render_job_ = 0, columns_job_ = 0, scroll_job_ = 0;
  std::pair<int, int> last_plot_size_{0, 0};
  // The worker drawing the picture; a drawing comes back only while its ticket is the current one.
  // One drawing at a time: a pane paged on while one is drawn draws only its latest variable next.
  JobHost jobs_;
  LatestJob pictures_{jobs_};
  std::uint64_t render_ticket_ = 0;
  bool rendering_ = false;
  int current_width_ = 0, current_height_ = 0;
  std::pair<int, int> picture_size_{0, 0};
};

}  // namespace tvx::gui
