#pragma once
// The Custom Statistics tab: the results the user runs by hand in the Variable Test window,
// browsed one at a time in the result view (wheel, index scrollbar, search text, significance),
// exported as .docx reports and cleaned on request.
//
// Tk thread only. The tab owns the project's Custom Statistics list (read back by all_stats) and
// starts the Variable Test batches on the main window's batch runner: one at a time; each result
// is appended here on the Tk thread in order, the refresh comes last. A batch goes on when its
// window closes (its messages then appear over the tab) and when the tab is rebuilt (the results
// go to the project's list, then to the new tab).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/custom_batch_runner.h"
#include "gui/flow_bar.h"
#include "gui/result_list_tab.h"
#include "tk/widgets.h"
#include "workspace/custom_statistics_model.h"
#include "workspace/variable_test_batch.h"

namespace tvx::gui {

class SelectStatVarFrame;
class FindPredictorFrame;

class CstatsContentFrameWidget : public ResultListTab, private BatchSink {
 public:
  // `cstats` and `variables` are copied. ctx.progressbar is the shared bar (may be null).
  CstatsContentFrameWidget(const TabContext& ctx, const ResultList& cstats, const VarList& variables);
  ~CstatsContentFrameWidget() override;

  // --- Tab protocol ----------------------------------------------------------------------------
  void update_variables(const VarList& variables) override {
    variables_ = variables;
    last_search_ = {};
  }
  void refresh_stats(const ResultList& list) override;
  void draw_content() override;

  // --- Browsing ----------------------------------------------------------------------------------
  // Re-filters and repositions; every call marks the project modified.
  void update_stats_content(bool reload_index = false, bool redraw = false);
  void update_nav_label() override;
  void clean_all_stats();
  void export_stats();

  // --- The two windows ------------------------------------------------------------------------
  void open_custom_stat_window();
  void close_custom_stat_window();
  void open_find_predictor_window();
  void close_find_predictor_window();
  SelectStatVarFrame* variable_test() const { return vt_.get(); }
  FindPredictorFrame* find_predictor() const { return fp_.get(); }

  // The windows' call-back once their run has appended its results: the newest result that
  // passes the filters is shown and the project is marked modified.
  void update_cframe() { update_stats_content(true, true); }

  // --- Batches (the Variable Test window's run buttons) -------------------------------------------
  // Starts a batch of the request with figures `width` wide; false (nothing started) while one
  // runs.
  bool start_batch(const BatchRequest& request, double width);
  bool batch_running() const { return batches_->running(); }
  // How one analysis of a batch runs (tests put a fake in).
  void set_analyze(BatchAnalyzeFn fn) { analyze_ = std::move(fn); }
  // The Find Predictor window's search, on the same runner: false (nothing started) while a batch
  // or a search runs.
  bool start_search(const StatvarPtr& outcome, const StatvarList& predictors, double width);
  void set_search_analyze(SearchAnalyzeFn fn) { search_analyze_ = std::move(fn); }

  // --- For tests -------------------------------------------------------------------------------
  const CstatsBrowser& browser() const { return browser_; }
  bool view_shown() const;
  std::string nav_text() const { return nav_label_.cget_str("-text"); }
  const tk::ttk::Button& variable_test_button() const { return btn_variable_test_; }
  const tk::ttk::Button& find_predictor_button() const { return btn_find_predictor_; }
  const tk::ttk::Button& export_button() const { return btn_export_; }
  const tk::ttk::Button& clean_button() const { return btn_clean_; }
  std::optional<tk::Toplevel> variable_test_window() const;
  // Every message the tab and its windows showed, as "title: text", oldest first.
  const std::vector<std::string>& messages() const { return messages_; }
  // Shows a message over the Variable Test window while it is open, else over the tab.
  void message(const std::string& type, const std::string& title, const std::string& text) override;

 private:
  void apply(CstatsBrowser::Draw d);
  // After the browser listed the results anew: drawn when it says so, the label, the project
  // marked modified.
  void relisted(CstatsBrowser::Draw d);
  void filtered(ResultsBrowser::Draw d) override;
  void removed(ResultsBrowser::Draw d) override { relisted(d); }
  // The batch runner's hand-offs.
  void batch_result(std::shared_ptr<StatAnalysis> result) override;
  void batch_done(const std::string& test, const BatchOutcome& out) override;
  void batch_running(bool running) override;
  void search_done(const std::optional<std::string>& failure) override;

  VarList variables_;
  CstatsBrowser browser_;

  FlowBar action_bar_;
  tk::ttk::Button btn_variable_test_, btn_find_predictor_;
  tk::ttk::Label lbl_search_;
  tk::ttk::Label nav_label_;
  tk::ttk::Button btn_export_, btn_clean_;
  tk::ttk::Frame content_;

  std::optional<tk::Toplevel> window_;
  std::unique_ptr<SelectStatVarFrame> vt_;
  std::optional<tk::Toplevel> fp_window_;
  std::unique_ptr<FindPredictorFrame> fp_;
  // The picks of the last search started, for the next Find Predictor window of these data.
  struct SearchPicks {
    std::optional<std::string> outcome;
    std::vector<std::string> predictors;
  } last_search_;

  BatchAnalyzeFn analyze_;
  SearchAnalyzeFn search_analyze_;
  std::vector<std::string> messages_;
  // The main window's runner, or the tab's own when built alone.
  std::unique_ptr<CustomBatchRunner> own_batches_;
  CustomBatchRunner* batches_ = nullptr;
};

}  // namespace tvx::gui
