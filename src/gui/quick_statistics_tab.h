#pragma once
// The Quick Statistics tab: the user chooses two or more variables, a worker runs the automatic
// test of every pair (and, for three or more, a regression of each continuous or binary variable
// on the others); the new results are browsed one at a time in the result view with filters by
// variable type, test, significance and a search text, and written out as .docx reports.
//
// Tk thread only. Runs go on the main window's run runner, which outlives the tab: the worker
// touches no widget and no list of the tab, it builds the new list privately and the runner hands
// it to the tab built at the time (a rebuild by a language or settings change loses nothing).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/flow_bar.h"
#include "gui/quick_run_runner.h"
#include "gui/result_list_tab.h"
#include "gui/scrolled_page.h"
#include "tk/widgets.h"
#include "workspace/quick_statistics_model.h"
#include "workspace/results_browser.h"

namespace tvx::gui {

class QstatsContentFrameWidget : public ResultListTab, private QuickRunSink {
 public:
  // `qstats` and `variables` are copied. ctx.progressbar is the shared bar (may be null: no
  // progress shown); ctx.data_generation tells which data the run started on; ctx.quick_runs is
  // the main window's runner (none: the tab runs its own).
  QstatsContentFrameWidget(const TabContext& ctx, const ResultList& qstats, const VarList& variables);
  ~QstatsContentFrameWidget() override;

  // --- Tab protocol ----------------------------------------------------------------------------
  void init_stats(const ResultList& results) override;
  void update_variables(const VarList& variables) override;

  // --- Browsing ----------------------------------------------------------------------------------
  void draw_content() override;
  void select_all();
  void select_categ(const std::string& label, const std::string& type);
  void select_test(const std::string& label, const std::string& test);
  // Also shows every type and test again.
  void clear_search() override;

  // --- Chooser and run -------------------------------------------------------------------------
  void open_chooser();
  void close_chooser();
  // Starts a run over the chosen variables, in this order. Ignored while a run is in progress.
  void start_analysis(const VarList& selected);
  bool running() const { return runs_->running(); }

  // --- Reports ---------------------------------------------------------------------------------
  // "Export displayed" (true: the listed results) and "Export all" (false): the statistics report
  // written on a worker, its steps on the shared bar.
  void export_qstats(bool displayed);
  // "Compile Report": the summary of the three most prominent findings, written on a worker.
  void compile_report();

  // --- For tests -------------------------------------------------------------------------------
  const ResultsBrowser& browser() const { return browser_; }
  bool results_visible() const { return results_visible_; }
  std::string status_text() const;
  const tk::ttk::Button& choose_button() const { return choose_btn_; }
  const tk::ttk::Button& empty_choose_button() const { return empty_choose_btn_; }
  const tk::ttk::Button& export_displayed_button() const { return export_displayed_btn_; }
  const tk::ttk::Button& export_all_button() const { return export_all_btn_; }
  const tk::ttk::Button& compile_report_button() const { return compile_btn_; }
  const tk::ttk::Button& all_button() const { return all_btn_; }
  const std::vector<tk::ttk::Button>& type_buttons() const { return type_btns_; }
  const std::vector<tk::ttk::Button>& test_buttons() const { return test_btns_; }
  // The chooser's widgets while it is open.
  std::optional<tk::Widget> chooser() const;
  // The view the tab's bars and results scroll in, and its scroll bar.
  const tk::Canvas& scroller() const { return page_.view(); }
  const tk::ttk::Scrollbar& scroller_bar() const { return page_.bar(); }
  std::optional<tk::Widget> chooser_list() const;
  std::optional<tk::Widget> chooser_count() const;
  std::optional<tk::Widget> chooser_select_all() const;
  std::optional<tk::Widget> chooser_clear() const;
  std::optional<tk::Widget> chooser_analyse() const;
  // How a pair is computed (tests put a fake in); the figure width of the last run.
  void set_compile(CompileFn fn) { compile_ = std::move(fn); }
  void set_regress(RegressFn fn) { regress_ = std::move(fn); }
  int last_figure_width() const { return last_width_; }

 private:
  void show_empty_panel();
  void show_results_panel();
  // After the browser listed the results anew: the view cleared when it says so, the status
  // label and the index scrollbar.
  void relisted(ResultsBrowser::Draw d);
  void filtered(ResultsBrowser::Draw d) override;
  void removed(ResultsBrowser::Draw d) override;
  void highlight(const tk::ttk::Button& pressed, const std::vector<const tk::ttk::Button*>& group);
  // The runner's hand-offs.
  void quick_run_done(QuickRunOutcome outcome) override;
  void quick_run_running(bool running) override;
  void show_running(bool running);
  void message(const std::string& type, const std::string& title, const std::string& text) override;
  void analyse_pressed();

  VarList all_vars_;
  ResultsBrowser browser_;

  // Below the bars the results keep at least this height; when the window is too low for both
  // (German at the largest text sizes, 1280 x 800), the tab scrolls. Measured there: 560 px keep
  // the title of every result's picture (at 440 some were left out; without a least height the
  // pictures were 25-29 px high).
  static constexpr int kLeastResultHeight = 560;
  // Made before the bars and panels it holds, so they stack above its view.
  ScrolledPage page_;

  FlowBar action_bar_, filter_bar_, test_bar_;
  tk::ttk::Button choose_btn_;
  tk::ttk::Button compile_btn_, export_all_btn_, export_displayed_btn_;
  tk::ttk::Label search_caption_;
  tk::ttk::Button all_btn_;
  std::vector<tk::ttk::Button> type_btns_;
  tk::ttk::Label status_;
  tk::ttk::Label test_caption_;
  std::vector<tk::ttk::Button> test_btns_;

  tk::ttk::Frame empty_panel_;
  tk::ttk::Frame empty_block_;
  tk::ttk::Label empty_title_, empty_hint_;
  tk::ttk::Button empty_choose_btn_;

  tk::ttk::Frame results_panel_;
  tk::ttk::Frame content_;
  bool results_visible_ = false;

  std::optional<tk::Toplevel> chooser_;
  std::optional<tk::Listbox> chooser_list_;
  std::optional<tk::ttk::Label> chooser_count_;
  std::optional<tk::ttk::Button> chooser_select_all_, chooser_clear_, chooser_analyse_;
  VarList eligible_;

  CompileFn compile_;
  RegressFn regress_;
  int last_width_ = 0;
  // The main window's runner, or the tab's own when built alone.
  std::unique_ptr<QuickRunRunner> own_runs_;
  QuickRunRunner* runs_ = nullptr;
};

}  // namespace tvx::gui
