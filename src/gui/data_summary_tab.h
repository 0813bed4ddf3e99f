#pragma once
// The Data Summary tab: every variable of the loaded table with its descriptives and figure,
// four at a time in a two-by-two grid of variable panes, with a search by name, a filter by
// type, a grouping by a second variable, paging by scrollbar and wheel, and an export button.
//
// The tab owns no data: it shows the variables of the list the main window hands it, and its
// panes change those variables in place.
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/flow_bar.h"
#include "gui/job_host.h"
#include "gui/progress.h"
#include "gui/scrolled_page.h"
#include "gui/tab_host.h"
#include "gui/variable_pane.h"
#include "report/file_exporter.h"
#include "workspace/data_summary_model.h"

namespace tvx::gui {

class DataSummaryTab : public ContentTab, public PaneOwner {
 public:
  DataSummaryTab(const DataSummaryTab&) = delete;
  DataSummaryTab& operator=(const DataSummaryTab&) = delete;

  // `mark_dirty` is called after a pane changed a variable, and `data_changed` with its name after
  // a pane changed its values or its type (either may be empty).
  DataSummaryTab(const tk::Widget& parent, const VarList& vars, std::function<void()> mark_dirty = {},
                 std::function<void(const std::string&)> data_changed = {});
  ~DataSummaryTab() override;

  const tk::Widget& frame() const override { return frame_; }
  void update_vars(const VarList& vars) override;
  void bind_scroll_wheel() override;

  // PaneOwner.
  void _refresh_groupby_combo() override;
  void variable_changed(const std::string& name, bool data) override;
  void table_sized() override;

  // The operations behind the controls.
  void show_descriptive_search();
  void clear_search() override;
  void select_categ(const datasum::TypeFilter& filter);
  void _on_groupby_changed();
  void scroll_widgets(const std::vector<std::string>& args);
  void reset_scroll_distance();
  void _on_mousewheel(int units);
  void on_resize_finished();
  void export_descriptives();

  // Paging steps (each redraws nothing by itself).
  void init_show_index();
  bool move_index_forward();
  bool move_index_backward();
  // Loads the panes 50 ms later, one pane a turn (draw_pending until the last); update_nav_label
  // sets the label and the thumb at once. With keep_shown, a pane that already shows its variable
  // with the tab's grouping is left as it is (a new variable list that keeps the page: reloading
  // would redraw the same pictures).
  void draw_content(bool keep_shown = false);
  void update_nav_label();

  // --- read by the main window and by tests ------------------------------------------------
  // The names of the shown list, in order.
  std::vector<std::string> shown_names() const;
  const datasum::PagePositions& positions() const { return pos_; }
  const std::shared_ptr<Statvar>& group_var() const { return group_var_; }
  std::string nav_label_text() const;
  const std::array<std::unique_ptr<DescriptiveVariableWidget>, datasum::PANES>& panes() const { return panes_; }
  const tk::ttk::Entry& search_box() const { return search_; }
  const tk::ttk::Combobox& groupby_box() const { return groupby_; }
  const std::vector<tk::ttk::Button>& type_buttons() const { return type_buttons_; }
  const tk::ttk::Button& export_button() const { return export_; }
  const tk::ttk::Scrollbar& scrollbar() const { return scroll_; }
  const tk::Widget& content() const { return content_; }
  // The view the bar and the panes scroll in where the window is too low for them.
  const ScrolledPage& page() const { return page_; }
  // True while a pane draw is scheduled.
  bool draw_pending() const;
  // The panes a page shows now (4, 2 or 1): as many as fit whole in the content area.
  std::size_t panes_per_page() const { return per_page_; }
  // The wheel handler as bound (for tests that cannot move the pointer).
  void handle_wheel(const tk::Event& e);
  // The shared progress bar the export shows its steps in (none: no bar).
  void set_progress_bar(ProgressBar* bar) { progressbar_ = bar; }
  // The report entries of the full list with the current grouping, as the export writes them.
  std::vector<report::DescriptiveEntry> export_entries() const;

 private:
  void recompute_shown();
  // Loads the panes of the page from `first` on, one now and the next one a turn later.
  void draw_panes_from(std::size_t first);
  // Both rows split at the middle and the two rows at half the height, once the tab is shown.
  void even_out_panes();
  std::vector<datasum::NameType> name_types(const VarList& list) const;
  // What a pane with the longest buttons needs, measured in the current fonts.
  datasum::PaneNeeds pane_needs() const;
  // Shows as many panes as fit whole in the content area; a change keeps the page's first
  // variable in view and redraws.
  void fit_panes();
  // Puts the holders of the first `count` panes into the paned windows, the others out.
  void arrange_panes(std::size_t count);

  std::function<void()> mark_dirty_;
  std::function<void(const std::string&)> data_changed_;
  tk::ttk::Frame frame_;
  // What a pane's frames and paddings take beyond its parts (least_pane_height).
  static constexpr int kPaneMargin = 24;
  // The least height of the panes' area. Measured in German at text size 24, 1280 x 800: below
  // the bar's five rows a pane's picture was 130 px high; at 560 it is about 350.
  static constexpr int kLeastContentHeight = 560;
  // Made before the parts it holds, so they stack above its view.
  ScrolledPage page_;
  FlowBar nav_;
  tk::ttk::Label lbl_search_;
  tk::ttk::Entry search_;
  std::vector<tk::ttk::Button> type_buttons_;
  tk::ttk::Label lbl_group_by_;
  tk::ttk::Combobox groupby_;
  tk::ttk::Label nav_label_;
  tk::ttk::Button export_;
  tk::ttk::Frame content_;
  tk::Widget rows_, top_row_, bottom_row_;
  std::array<tk::Widget, datasum::PANES> holders_;
  std::size_t per_page_ = datasum::PANES;
  int fitted_w_ = 0, fitted_h_ = 0;  // the content size the panes were last fitted to
  int widest_table_ = 0;             // the widest statistics table shown since the list or grouping changed
  std::array<std::unique_ptr<DescriptiveVariableWidget>, datasum::PANES> panes_;
  tk::ttk::Scrollbar scroll_;

  VarList all_vars_;
  VarList display_vars_;
  datasum::PagePositions pos_;
  std::string search_pattern_;
  datasum::TypeFilter filter_;
  std::shared_ptr<Statvar> group_var_;
  double scrolled_distance_ = 0;
  tk::TimerId draw_job_ = 0, init_job_ = 0;
  bool panes_evened_ = false;      // the sashes stand in the middle since the tab was last shown
  bool draw_keeps_shown_ = false;  // every draw asked for since the last one kept shown panes
  ProgressBar* progressbar_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  // The export's job; last, so its hand-offs stop before anything else of the tab goes.
  std::unique_ptr<JobHost> jobs_;
};

// The name the pane and tab code of other windows use for the tab.
using DescriptiveContentFrameWidget = DataSummaryTab;

}  // namespace tvx::gui
