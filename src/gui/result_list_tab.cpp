/*
 * Shared machinery of a tab that browses a list of results: search field, significance box, wheel
 * and index scrollbar all act on the ResultsBrowser, and the tab then redraws from it. Filter
 * changes come back as a Draw that goes to the virtual filtered(), and a Remove in the result view
 * goes to removed(), so a subclass decides how the relisted results appear. Moving by wheel or
 * scrollbar draws the content first and the navigation label after it. The make_ methods create
 * the widgets that the other methods use without checking, so they come first. Exports run as jobs
 * on detached copies.
 */
#include "gui/result_list_tab.h"

#include <filesystem>

#include "core/font_table.h"
#include "core/global_settings.h"
#include "core/i18n.h"
#include "core/log.h"
#include "gui/pellor_style.h"
#include "gui/scroll_units.h"
#include "report/file_exporter.h"
#include "tk/dialogs.h"
#include "tk/interp.h"
#include "workspace/detached_variables.h"
#include "workspace/quick_statistics_model.h"

namespace tvx::gui {

namespace {

using tk::Obj;

// Falls back to Tk's built-in default font when the settings table has no italic entry, so the
// search field can still be built.
Obj italic_font() {
  const auto& table = AppSettings::setting();
  const auto it = table.find("text_font_italic");
  if (it == table.end()) return Obj("TkDefaultFont");
  return font_obj(it->second);
}

// A table whose rows do not all show scrolls them under the wheel by its own class binding,
// which runs before the application-wide one.
bool result_table_scrolls_itself(const std::string& path) {
  // yview gives the first and last visible fractions: 0.0 and 1.0 mean all rows show and the wheel
  // is free for browsing, while 0.25 and 0.75 mean rows are hidden at both ends.
  auto& tcl = tk::Interp::get();
  if (path.empty() || !tcl.window_exists(path)) return false;
  const tk::Widget w = tk::Widget::from_path(path);
  if (w.winfo_class() != "Treeview") return false;
  const auto view = w.cmd("yview").to_list();
  return view.size() == 2 && (view[0].to_double() > 0.0 || view[1].to_double() < 1.0);
}

}  // namespace

// The tab as the result view's container: a Remove edits the tab's list in place.
class ResultListTab::ViewContainer : public ResultViewContainer {
 public:
  explicit ViewContainer(ResultListTab& tab) : tab_(tab) {}
  // The list is edited first; the Draw that results tells the subclass what to redraw.
  void remove(const std::shared_ptr<StatAnalysis>& result) override { tab_.removed(tab_.results_.remove(result)); }
  void draw_content() override { tab_.draw_content(); }
  void bind_scroll_wheel() override { tab_.bind_scroll_wheel(); }
  void result_changed() override {
    if (tab_.ctx_.mark_dirty) tab_.ctx_.mark_dirty();
  }

 private:
  ResultListTab& tab_;
};

// The browser is held by reference and belongs to the caller, so it has to outlive each use made
// of it here. The container stores just a reference to the tab, which is why it can be made while
// the tab is still under construction.
ResultListTab::ResultListTab(const TabContext& ctx, ResultsBrowser& browser, std::string log_name)
    : ctx_(ctx),
      frame_(ctx.parent, {{"-style", "content_frame.TFrame"}}),
      jobs_(std::make_unique<JobHost>(frame_)),
      results_(browser),
      log_name_(std::move(log_name)),
      container_(std::make_unique<ViewContainer>(*this)) {}

// Jobs stop before the view and frame go, since their callbacks use the tab. Errors from tearing
// down widgets are swallowed because an exception leaving a destructor would end the program.
ResultListTab::~ResultListTab() {
  stop_jobs();
  try {
    view_.reset();
    frame_.destroy();
  } catch (...) {
  }
}

// Harmless when called twice. Afterwards jobs_ is empty, so no export may be started.
void ResultListTab::stop_jobs() {
  *alive_ = false;
  jobs_.reset();
}

void ResultListTab::make_search_field(const tk::Widget& bar) {
  // One line: Enter searches as any other key does, and adds no line break.
  search_.emplace(bar, tk::Options{{"-width", 20}, {"-font", italic_font()}});
  // On key release the typed character is already in the field, so the search sees the full text.
  search_->bind("<KeyRelease>", [this](tk::Event&) { show_stats_search(); });
  search_->bind("<Return>", [this](tk::Event&) { show_stats_search(); });
}

void ResultListTab::make_significant_box(const tk::Widget& bar, const std::string& caption_key) {
  // The variable is made before the box, whose options need its name.
  sig_var_.emplace(Obj(0));
  sig_box_.emplace(bar, tk::Options{{"-text", tr(caption_key)},
                                    {"-variable", sig_var_->name()},
                                    {"-onvalue", 1},
                                    {"-offvalue", 0},
                                    {"-style", "PlotEditor.TCheckbutton"}});
  sig_box_->on_command([this] { select_significant_only(); });
}

void ResultListTab::make_view(const tk::Widget& content) {
  content.grid_columnconfigure(0, {{"-weight", 1}});
  content.grid_rowconfigure(0, {{"-weight", 1}});
  view_ = std::make_unique<StatisticResultsWidget>(*container_, content);
  index_bar_.emplace(content, tk::Options{{"-orient", "vertical"}, {"-style", "Custom.Vertical.TScrollbar"}});
  index_bar_->grid({{"-row", 0}, {"-column", 2}, {"-rowspan", 2}, {"-sticky", "ns"}, {"-padx", 1}, {"-pady", 2}});
  // Tk appends the scroll request to the command, such as "moveto 0.4"; the words go on to
  // scroll_widgets as plain strings.
  index_bar_->configure({{"-command", index_bar_->command_with_args(
                                          [this](const std::vector<Obj>& args) {
                                            std::vector<std::string> words;
                                            for (const auto& a : args) words.push_back(a.str());
                                            scroll_widgets(words);
                                            return Obj();
                                          },
                                          log_name_ + " index scrollbar")}});
  index_bar_->bind(
      "<ButtonRelease-1>", [this](tk::Event&) { reset_scroll_distance(); }, true);
}

// --- Browsing ----------------------------------------------------------------------------------

void ResultListTab::update_nav_label() {
  // The label is optional, but the index scrollbar is not: make_view must have run.
  if (nav_label_) nav_label_->configure({{"-text", results_.nav_label()}});
  const auto t = results_.thumb();
  index_bar_->set(t[0], t[1]);
}

void ResultListTab::bind_scroll_wheel() {
  // The application-wide binding can outlive the tab, so the handler holds a weak pointer and
  // returns before touching the tab once the flag is gone.
  std::weak_ptr<bool> weak = alive_;
  tk::Interp::get().bind_wheel("all", [this, weak](tk::Event& e) {
    if (!weak.lock()) return;
    const int units = scroll_units_from_event(e);
    if (units == 0) return;
    // One wheel step moves one thing: a table that scrolled its rows keeps the column still.
    if (result_table_scrolls_itself(e.widget)) return;
    if (view_->descriptive_scroll_bar_set()) {
      const tk::Widget& f = view_->descriptive_frame();
      const int x0 = f.winfo_rootx(), y0 = f.winfo_rooty();
      // Pointer and frame are both in screen coordinates, edges included: a frame at x 100 and 300
      // wide takes 100 to 400.
      if (e.x_root >= x0 && e.x_root <= x0 + f.winfo_width() && e.y_root >= y0 && e.y_root <= y0 + f.winfo_height()) {
        view_->scroll_column(units);
        e.stop = true;
        return;
      }
    }
    wheel_step(units);
  });
}

void ResultListTab::wheel_step(int units) {
  // Just the sign counts, so 3 units still make one move. When the browser reports no move,
  // nothing is redrawn.
  const bool moved = units > 0 ? results_.move_forward() : units < 0 ? results_.move_backward() : false;
  if (!moved) return;
  draw_content();
  update_nav_label();
}

void ResultListTab::show_stats_search() {
  filtered(results_.select_search(search_line(search_->get())));
  // Loading a result moves the focus around: give it back so typing goes on.
  search_->lift();
  search_->focus_force();
}

// The comparison with "1" matches the box's -onvalue.
void ResultListTab::select_significant_only() { filtered(results_.select_significant(sig_var_->get_str() == "1")); }

// Emptying the field by code releases no key, and setting the variable does not run the box's
// command, so the list is filtered once, by clear_filters(). The Draw is returned for the caller
// to act on.
ResultsBrowser::Draw ResultListTab::clear_filter_widgets() {
  search_->erase(0);
  sig_var_->set(Obj(0));
  return results_.clear_filters();
}

void ResultListTab::clear_search() { clear_filter_widgets(); }

void ResultListTab::scroll_widgets(const std::vector<std::string>& request) {
  if (request.size() < 2 || request[0] != "moveto") return;  // arrows and trough do nothing
  double f = 0;
  try {
    // Text that is not a number throws here and the request is dropped.
    f = std::stod(request[1]);
  } catch (...) {
    return;
  }
  // A drag moves just the thumb; the result is drawn on button release, which spares loading every
  // result passed on the way.
  if (const auto t = results_.drag(f)) index_bar_->set((*t)[0], (*t)[1]);
}

void ResultListTab::reset_scroll_distance() {
  if (!results_.release()) return;
  draw_content();
  update_nav_label();
}

// --- Export --------------------------------------------------------------------------------------

void ResultListTab::export_results(const ResultList& source, const std::string& job_name,
                                   const std::string& poll_error) {
  const auto logger = get_logger(log_name_);
  try {
    // Checked before the save dialog, so the user is not asked for a file name in vain.
    if (source.empty()) {
      message("ERROR", "Export", "No results to export.");
      return;
    }
    logger->info("{}: exporting {} stat(s)", job_name, source.size());
    auto exporter = std::make_shared<report::FileExporter>("docx", "temp_images");
    tk::FileDialogOptions o;
    o.title = tr("dialog_save_report");
    o.default_extension = ".docx";
    o.filetypes = {{tr("filetype_word_doc"), {"*.docx"}}};
    o.parent = frame_.path();
    const auto path = tk::dialogs().save_file(o);
    if (!path || path->empty()) {
      logger->info("{}: save dialog cancelled", job_name);
      return;
    }
    // Drops the extension: "out/report.docx" becomes "out/report".
    const std::string base = std::filesystem::path(*path).replace_extension().string();
    // The worker reads its own copies of the results and of their variables: the user may go on
    // browsing, removing, cleaning or running, or retype a variable, meanwhile.
    auto results = std::make_shared<ResultList>(DetachedVariables().detach(source));
    JobBar bar;
    bar.bar = ctx_.progressbar;
    bar.label = tr("status_exporting");
    // The bar runs to two steps per result, so 5 results give a maximum of 10.
    bar.maximum = 2.0 * static_cast<double>(results->size());
    bar.on_poll_error = [this, poll_error](const std::string&) { message("ERROR", "Export to file", poll_error); };
    // The shared pointers keep the exporter and the copies alive after this method has returned.
    jobs_->start(job_name, std::move(bar), [this, exporter, results, base, job_name, logger](const JobContext& job) {
      const report::ExportOutcome out = exporter->export_statistics_to_docx(
          *results, [&job] { job.step(); }, base, 100);
      logger->info("{}: worker finished \u2014 status: {}", job_name, out.status);
      // The outcome is posted back rather than shown here, because the worker may touch no widget.
      job.post([this, out] {
        // A writer that failed is shown as an error, never as the outcome of a good export.
        if (out.ok) message("INFO", "Export to file", out.status);
        else message("ERROR", tr("msg_export_error"), out.status);
      });
    });
  } catch (const std::exception& e) {
    // Catches failures while preparing and starting the job; a failed write arrives later through
    // out.ok.
    logger->error("{}: {}", job_name, e.what());
    message("ERROR", tr("msg_export_error"), e.what());
  }
}

}  // namespace tvx::gui
