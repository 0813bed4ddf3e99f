#pragma once
// What the Quick and the Custom Statistics tabs share: the tab's frame, the result view with the
// index scrollbar at its right, the application-wide wheel (into the view's descriptive pane while
// the pointer is over it, else one result on or back), the index slider (dragged, then let go),
// the search field and the significance box, and the export of a result list as .docx reports on
// a worker, its steps on the shared bar.
//
// Tk thread only. The tab keeps its own browser (a ResultsBrowser, or one with position rules of
// its own) and hands it to this base, which drives it through the calls every browser has and asks
// the tab, through the virtual calls below, where the two tabs differ.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/content_tabs.h"
#include "gui/job_host.h"
#include "gui/result_view.h"
#include "gui/tab_host.h"
#include "tk/variable.h"
#include "tk/widgets.h"
#include "workspace/results_browser.h"

namespace tvx::gui {

class ResultListTab : public ContentTab {
 public:
  ~ResultListTab() override;
  ResultListTab(const ResultListTab&) = delete;
  ResultListTab& operator=(const ResultListTab&) = delete;

  const tk::Widget& frame() const override { return frame_; }
  const ResultList* all_stats() const override { return &results_.all_stats(); }
  // Replaces every wheel binding of the application, so one step never acts twice.
  void bind_scroll_wheel() override;
  // Empties the search field and unticks the significance box.
  void clear_search() override;

  // --- Browsing ----------------------------------------------------------------------------------
  // The search field's text as the search (each key release), the view on the first or newest
  // passing result as the tab's rules say; the focus stays in the field.
  void show_stats_search();
  // The significance box's state as the filter.
  void select_significant_only();
  // The index scrollbar's command words: "moveto" f drags the thumb (arrows and trough do
  // nothing); the release shows the result under it.
  void scroll_widgets(const std::vector<std::string>& request);
  void reset_scroll_distance();
  // One wheel step (-1 back, +1 on) over the whole tab but the descriptive pane.
  void wheel_step(int units);
  // The status label's text and the index scrollbar's thumb.
  virtual void update_nav_label();

  // --- For tests -------------------------------------------------------------------------------
  const StatisticResultsWidget& result_view() const { return *view_; }
  const tk::Widget& search_field() const { return *search_; }
  const tk::ttk::Checkbutton& significant_box() const { return *sig_box_; }
  const tk::ttk::Scrollbar& index_scrollbar() const { return *index_bar_; }

 protected:
  // `browser` is the tab's (a member built after this base: only its address is kept here);
  // `log_name` names the tab's logger.
  ResultListTab(const TabContext& ctx, ResultsBrowser& browser, std::string log_name);

  // The search field and the significance box (its caption's translation key), children of `bar`;
  // the tab lays them out.
  void make_search_field(const tk::Widget& bar);
  void make_significant_box(const tk::Widget& bar, const std::string& caption_key);
  // The view in row 0, column 0 of `content` (not yet gridded) and the index scrollbar in column 2.
  void make_view(const tk::Widget& content);
  // The label update_nav_label writes the browser's label to.
  void set_nav_label(const tk::ttk::Label& label) { nav_label_ = &label; }

  // A filter changed and the browser listed the results anew (`d`: what the view must do): the
  // current one drawn.
  virtual void filtered(ResultsBrowser::Draw d) = 0;
  // A Remove in the view took a result out of the list, and the rest were listed anew.
  virtual void removed(ResultsBrowser::Draw d) = 0;
  // Empties the search field, unticks the significance box and clears the browser's filters,
  // without drawing: what the view must do.
  ResultsBrowser::Draw clear_filter_widgets();
  virtual void message(const std::string& type, const std::string& title, const std::string& text) = 0;

  // Writes `source` through the save dialog as .docx reports of 100 results each, on a worker
  // over copies of the results and their variables (the user may go on browsing, removing or
  // running meanwhile), 2 × n steps on the shared bar. A failed writer shows as an error with its
  // status; `poll_error` is the text when the bar's update fails.
  void export_results(const ResultList& source, const std::string& job_name, const std::string& poll_error);

  // Ends the hand-offs of the tab's jobs; the tab's destructor calls it first, before its own
  // members go.
  void stop_jobs();

  TabContext ctx_;
  tk::ttk::Frame frame_;
  std::unique_ptr<StatisticResultsWidget> view_;
  std::optional<tk::ttk::Scrollbar> index_bar_;
  std::optional<tk::ttk::Entry> search_;
  std::optional<tk::Variable> sig_var_;
  std::optional<tk::ttk::Checkbutton> sig_box_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  // The tab's jobs (its export and run); stopped first when the tab goes (stop_jobs).
  std::unique_ptr<JobHost> jobs_;

 private:
  class ViewContainer;
  ResultsBrowser& results_;
  std::string log_name_;
  const tk::ttk::Label* nav_label_ = nullptr;
  std::unique_ptr<ViewContainer> container_;
};

}  // namespace tvx::gui
