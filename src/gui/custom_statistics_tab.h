#pragma once
// The Custom Statistics tab: the results the user runs by hand in the Variable Test window,
// browsed one at a time in the result view (wheel, index scrollbar, search text, significance),
// exported as .docx reports and cleaned on request.
//
// Tk thread only. The tab owns the project's Custom Statistics list (read back by all_stats) and
// runs the Variable Test batches: one at a time, on a background job over private copies of the
// variables; each result is appended here on the Tk thread in order, the refresh comes last. A
// batch goes on when its window closes; its messages then appear over the tab.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/flow_bar.h"
#include "gui/job_host.h"
#include "gui/placeholder_tabs.h"
#include "gui/progress.h"
#include "gui/result_view.h"
#include "gui/tab_host.h"
#include "tk/variable.h"
#include "tk/widgets.h"
#include "workspace/custom_statistics_model.h"
#include "workspace/variable_test_batch.h"

namespace tvx::gui {

class SelectStatVarFrame;

class CstatsContentFrameWidget : public ContentTab {
 public:
  // `cstats` and `variables` are copied. ctx.progressbar is the shared bar (may be null).
  CstatsContentFrameWidget(const TabContext& ctx, const ResultList& cstats, const VarList& variables);
  ~CstatsContentFrameWidget() override;

  const tk::Widget& frame() const override { return frame_; }

  // --- Tab protocol ----------------------------------------------------------------------------
  void update_variables(const VarList& variables) override { variables_ = variables; }
  const ResultList* all_stats() const override { return &browser_.all_stats; }
  void refresh_stats(const ResultList& list) override;
  void draw_content() override;
  void bind_scroll_wheel() override;
  void clear_search() override;

  // --- Browsing ----------------------------------------------------------------------------------
  // Re-filters and repositions; every call marks the project modified.
  void update_stats_content(bool reload_index = false, bool redraw = false);
  void update_nav_label();
  void show_stats_search();
  void select_significant_only();
  void scroll_widgets(const std::vector<std::string>& request);
  void reset_scroll_distance();
  void wheel_step(int units);
  void clean_all_stats();
  void export_stats();

  // --- The two windows ------------------------------------------------------------------------
  void open_custom_stat_window();
  void close_custom_stat_window();
  void open_find_predictor_window();
  SelectStatVarFrame* variable_test() const { return vt_.get(); }

  // The windows' call-back once their run has appended its results: the newest result that
  // passes the filters is shown and the project is marked modified.
  void update_cframe() { update_stats_content(true, true); }

  // --- Batches (the Variable Test window's run buttons) -------------------------------------------
  // Starts a batch of the request with figures `width` wide; false (nothing started) while one
  // runs.
  bool start_batch(const BatchRequest& request, double width);
  bool batch_running() const { return batch_running_; }
  // How one analysis of a batch runs (tests put a fake in).
  void set_analyze(BatchAnalyzeFn fn) { analyze_ = std::move(fn); }

  // --- For tests -------------------------------------------------------------------------------
  const CstatsBrowser& browser() const { return browser_; }
  const StatisticResultsWidget& result_view() const { return *view_; }
  bool view_shown() const;
  std::string nav_text() const { return nav_label_.cget_str("-text"); }
  const tk::Widget& search_field() const { return search_; }
  const tk::ttk::Checkbutton& significant_box() const { return sig_box_; }
  const tk::ttk::Scrollbar& index_scrollbar() const { return index_bar_; }
  const tk::ttk::Button& variable_test_button() const { return btn_variable_test_; }
  const tk::ttk::Button& find_predictor_button() const { return btn_find_predictor_; }
  const tk::ttk::Button& export_button() const { return btn_export_; }
  const tk::ttk::Button& clean_button() const { return btn_clean_; }
  std::optional<tk::Toplevel> variable_test_window() const;
  // Every message the tab and its windows showed, as "title: text", oldest first.
  const std::vector<std::string>& messages() const { return messages_; }
  // Shows a message over the Variable Test window while it is open, else over the tab.
  void message(const std::string& type, const std::string& title, const std::string& text);

 private:
  class ViewContainer;
  void apply(CstatsBrowser::Draw d);
  void on_batch_done(std::uint64_t generation, const std::string& test, BatchOutcome out);

  TabContext ctx_;
  VarList variables_;
  CstatsBrowser browser_;
  std::unique_ptr<ViewContainer> container_;

  tk::ttk::Frame frame_;
  FlowBar action_bar_;
  tk::ttk::Button btn_variable_test_, btn_find_predictor_;
  tk::ttk::Label lbl_search_;
  tk::Text search_;
  tk::Variable sig_var_;
  tk::ttk::Checkbutton sig_box_;
  tk::ttk::Label nav_label_;
  tk::ttk::Button btn_export_, btn_clean_;
  tk::ttk::Frame content_;
  std::unique_ptr<StatisticResultsWidget> view_;
  tk::ttk::Scrollbar index_bar_;

  std::optional<tk::Toplevel> window_;
  std::unique_ptr<SelectStatVarFrame> vt_;

  bool batch_running_ = false;
  BatchAnalyzeFn analyze_;
  std::vector<std::string> messages_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  // The batches and the export; last, so their hand-offs stop before anything else of the tab goes.
  std::unique_ptr<JobHost> jobs_;
};

}  // namespace tvx::gui
