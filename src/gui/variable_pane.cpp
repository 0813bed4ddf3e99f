/*
 * Shows one variable, alone or split by a grouping variable: its statistics table, action buttons
 * and picture. load_variable rebuilds all three; run_action changes the variable and then loads it
 * again. Pictures are rendered on a worker and handed back to the Tk thread, where render_ticket_
 * tells a current picture from an outdated one. Work that depends on the layout waits on
 * render_job_, columns_job_ or scroll_job_, and its callback sets the id to 0 when it runs. A
 * click on the picture opens the plot editor, whose changes return through the callbacks set in
 * open_edit_window.
 */
#include "gui/variable_pane.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/global_settings.h"
#include "core/i18n.h"
#include "core/log.h"
#include "core/process_state.h"
#include "gui/flow_bar.h"
#include "gui/message_window.h"
#include "gui/pellor_style.h"
#include "gui/plot_editor.h"
#include "gui/plot_editor_opener.h"
#include "gui/top_bar.h"
#include "tk/style.h"
#include "workspace/detached_variables.h"
#include "workspace/grouped_desc_proxy.h"
#include "workspace/quick_statistics_model.h"
#include "workspace/variable_pane_model.h"

namespace tvx::gui {

namespace {

using tk::Obj;

// One opener serves the whole program. It is empty until set_plot_editor_opener is called, and
// open_edit_window then does nothing.
PlotEditorOpener& editor_opener() {
  static PlotEditorOpener opener;
  return opener;
}

// The list of children is fetched before the loop, so destroying them does not disturb the
// iteration.
void destroy_children(const tk::Widget& w) {
  for (const auto& child : w.winfo_children()) child.destroy();
}

}  // namespace

// Panes already built use the new opener too, as they read it at the moment of the click.
void set_plot_editor_opener(PlotEditorOpener opener) { editor_opener() = std::move(opener); }

// Builds the empty frame of the pane: title on top, table on the left, picture on the right and
// the buttons below both. The contents come with load_variable.
DescriptiveVariableWidget::DescriptiveVariableWidget(const tk::Widget& parent, PaneOwner* owner)
    : owner_(owner),
      parent_(parent),
      frame_(parent, {{"-style", "blue_frame.TFrame"}}),
      title_(frame_,
             {{"-text", ""}, {"-font", role_font("title_font")}, {"-anchor", "center"}, {"-style", "green.TLabel"}}),
      content_(frame_, {{"-style", "content_frame.TFrame"}, {"-padding", 2}}),
      stats_area_(content_, {{"-style", "descriptive_frame.TFrame"}, {"-padding", 2}}),
      actions_(content_, {{"-style", "descriptive_frame.TFrame"}}),
      picture_(content_, {{"-style", "figure_frame.TFrame"}}),
      jobs_(frame_) {
  frame_.pack({{"-fill", "both"}, {"-expand", 1}});
  title_.pack({{"-side", "top"}, {"-fill", "x"}});
  content_.pack({{"-side", "top"}, {"-fill", "both"}, {"-expand", 1}});
  // The shared uniform group makes the widths follow the weights strictly: of 1000 px the table
  // gets 7/20, or 350, and the picture 650. auto_resize_columns later replaces these weights to
  // suit the table.
  content_.grid_columnconfigure(0, {{"-weight", 7}, {"-uniform", "pane_columns"}});
  content_.grid_columnconfigure(1, {{"-weight", 13}, {"-uniform", "pane_columns"}});
  content_.grid_rowconfigure(0, {{"-weight", 1}});
  stats_area_.grid({{"-row", 0}, {"-column", 0}, {"-sticky", "nsew"}});
  stats_area_.grid_columnconfigure(0, {{"-weight", 1}});
  stats_area_.grid_rowconfigure(0, {{"-weight", 1}});
  // The buttons wrap into rows under the table and the picture: stacked beside the picture they
  // took the table's height (three rows were left at larger text sizes) and were cut at its width.
  actions_.grid({{"-row", 1}, {"-column", 0}, {"-columnspan", 2}, {"-sticky", "ew"}});
  picture_.grid({{"-row", 0}, {"-column", 1}, {"-sticky", "nsew"}});
  // The picture is made to the area's size: the area must not grow to the picture's request.
  tk::Interp::get().cmd("pack", "propagate", picture_.path(), 0);
  // Also starts the first picture when load_variable ran before the area had a size.
  picture_.bind("<Configure>", [this](tk::Event& e) { _on_plots_frame_configure(e.width, e.height); });
}

std::string DescriptiveVariableWidget::title_text() const { return title_.cget_str("-text"); }

// Gives an empty widget when there is no table or Tk has already destroyed it; image_label does
// the same for the picture.
tk::Widget DescriptiveVariableWidget::stats_table() const {
  return table_ && table_->exists() ? static_cast<tk::Widget>(*table_) : tk::Widget();
}

tk::Widget DescriptiveVariableWidget::image_label() const {
  return image_label_ && image_label_->exists() ? static_cast<tk::Widget>(*image_label_) : tk::Widget();
}

std::vector<tk::Widget> DescriptiveVariableWidget::buttons() const { return buttons_; }

std::vector<std::string> DescriptiveVariableWidget::button_texts() const {
  std::vector<std::string> out;
  for (const auto& b : buttons_) out.push_back(b.cget_str("-text"));
  return out;
}

// The figure is compared by pointer: a new figure replaces the old pointer, so the answer turns
// false although variable and group are the same, and the caller can tell that the pane is out of
// date.
bool DescriptiveVariableWidget::shows(const std::shared_ptr<Statvar>& v, const std::shared_ptr<Statvar>& group) const {
  return v && variable_ == v && group_var_ == group && loaded_figure_ == v->figure();
}

// True while a worker renders or one of the three timers is waiting. Tk is asked about each timer,
// because an id that is still held does not prove that its timer is pending.
bool DescriptiveVariableWidget::has_pending_work() const {
  auto& tcl = tk::Interp::get();
  return rendering_ || (render_job_ && tcl.timer_pending(render_job_)) ||
         (columns_job_ && tcl.timer_pending(columns_job_)) || (scroll_job_ && tcl.timer_pending(scroll_job_));
}

void DescriptiveVariableWidget::scroll_table(int units) const {
  if (table_ && table_->exists()) table_->cmd("yview", "scroll", units, "units");
}

// --- loading -------------------------------------------------------------------------------------

void DescriptiveVariableWidget::load_variable(std::shared_ptr<Statvar> variable, std::shared_ptr<Statvar> group_var) {
  variable_ = std::move(variable);
  current_var_ = variable_;
  group_var_ = std::move(group_var);
  // Remembered for shows(), which compares it with the variable's figure of that moment.
  loaded_figure_ = variable_ ? variable_->figure() : nullptr;
  if (!variable_) {
    clear_variable();
    return;
  }
  // A picture still being rendered for the former variable must not appear in this one.
  forget_render();
  auto& tcl = tk::Interp::get();
  const int frame_w = parent_.winfo_width();
  // The title is cut to a limit worked out from the pane's width and the screen's pixels per
  // centimetre.
  const double px_per_cm = tcl.cmd("winfo", "fpixels", parent_.path(), "1c").to_double();
  const std::optional<std::string> group_name = group_var_ ? std::optional(group_var_->name) : std::nullopt;
  title_.configure({{"-text", pane::truncate_text(pane::pane_title(variable_->name, group_name),
                                                  pane::title_limit(frame_w, px_per_cm))}});

  // The widgets are destroyed first and their handles dropped right after, so that no later call
  // reaches a table that is gone.
  destroy_children(stats_area_);
  table_.reset();
  table_scroll_.reset();
  table_xscroll_.reset();
  scroll_shown_ = false;
  if (group_var_) _load_grouped_stats_table();
  else _load_plain_stats_table();
  // A waiting job belongs to the old table and is replaced. The 50 ms leave Tk time to lay out the
  // new one before its columns are measured.
  if (columns_job_) tcl.after_cancel(columns_job_);
  columns_job_ = frame_.after(50, [this] { auto_resize_columns(); });

  destroy_children(actions_);
  buttons_.clear();
  _build_action_buttons();

  empty_picture_area();
  // Until the new grouped figure arrives, grouped_proxy must find none rather than offer the
  // former variable's figure to the editor.
  grouped_fig_.reset();
  grouped_fig_type_.reset();
  last_plot_size_ = {0, 0};
  // Tk reports a size of 1 for an area not laid out yet. Rendering is then left to the <Configure>
  // binding, which fires when the area gets its real size.
  if (picture_.winfo_width() > 1 && picture_.winfo_height() > 1) schedule_render(10);
  tcl.update_idletasks();
}

// Brings the pane back to its empty state. Waiting timers and a running render are dropped first,
// so that none of them fills the pane again afterwards.
void DescriptiveVariableWidget::clear_variable() {
  auto& tcl = tk::Interp::get();
  for (tk::TimerId* job : {&render_job_, &columns_job_, &scroll_job_})
    if (*job) {
      tcl.after_cancel(*job);
      *job = 0;
    }
  forget_render();
  title_.configure({{"-text", ""}});
  destroy_children(stats_area_);
  destroy_children(actions_);
  empty_picture_area();
  table_.reset();
  table_scroll_.reset();
  table_xscroll_.reset();
  scroll_shown_ = false;
  buttons_.clear();
  variable_.reset();
  group_var_.reset();
  loaded_figure_.reset();
  grouped_fig_.reset();
  grouped_fig_type_.reset();
  tcl.update_idletasks();
}

// Notes the new size for _plots_frame_size. A column job that is already waiting will size the
// table itself, so it is not done twice.
void DescriptiveVariableWidget::redraw() {
  current_width_ = frame_.winfo_width();
  current_height_ = frame_.winfo_height();
  // The label column's share follows the pane's new width.
  if (table_ && table_->exists() && !columns_job_) auto_resize_columns();
}

// --- statistics table ----------------------------------------------------------------------------

void DescriptiveVariableWidget::_make_stats_treeview(const std::vector<std::string>& columns,
                                                     const std::vector<std::string>& headings,
                                                     const std::vector<std::vector<std::string>>& rows) {
  // columns and headings belong together by index, so headings needs at least as many entries as
  // columns.
  table_.emplace(stats_area_, tk::Options{{"-columns", Obj(columns)},
                                          {"-show", "headings"},
                                          {"-height", pane::visible_rows(rows.size())},
                                          {"-style", "Desc.Treeview"},
                                          {"-selectmode", "browse"}});
  table_->grid({{"-row", 0}, {"-column", 0}, {"-sticky", "nsew"}});
  table_scroll_.emplace(stats_area_, tk::Options{{"-orient", "vertical"}, {"-style", "Custom.Vertical.TScrollbar"}});
  tk::ttk::link_scrollbar(*table_, *table_scroll_);
  // Sideways scrolling for a table whose columns do not fit: the bar comes and goes with the need.
  table_xscroll_.emplace(stats_area_, tk::Options{{"-orient", "horizontal"}});
  tk::ttk::link_scrollbar(*table_, *table_xscroll_, false);
  // Takes the place of the table's plain scroll command, so it has to pass the position on to the
  // bar itself. Tk gives the visible part as two fractions: 0 and 1 mean that the full width is in
  // view and the bar goes, while 0 and 0.6 bring it back.
  table_->configure({{"-xscrollcommand", table_->command_with_args(
                                             [this](const std::vector<Obj>& args) {
                                               // The handle of the bar is dropped when a variable
                                               // is loaded or cleared, and a late call must then do
                                               // nothing.
                                               if (args.size() < 2 || !table_xscroll_) return Obj();
                                               const double first = args[0].to_double(), last = args[1].to_double();
                                               table_xscroll_->set(first, last);
                                               if (first <= 0.0 && last >= 1.0) table_xscroll_->grid_remove();
                                               else
                                                 table_xscroll_->grid({{"-row", 1}, {"-column", 0}, {"-sticky", "ew"}});
                                               return Obj();
                                             },
                                             "stats table xscroll")}});
  // The floor for the plain table; _load_grouped_stats_table raises it after this method has
  // returned.
  column_floor_ = 20;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    table_->heading(columns[i], {{"-text", headings[i]}, {"-anchor", "w"}});
    table_->column(columns[i], {{"-anchor", "w"}, {"-stretch", 1}});
  }
  table_->tag_configure("even", {{"-background", theme_colour("bg", "#ffffff")}});
  table_->tag_configure("odd", {{"-background", theme_colour("bg_dark", "#eeeeee")}});
  // Rows count from 0, so the first one carries the "even" colour.
  for (std::size_t r = 0; r < rows.size(); ++r)
    table_->insert("", "end", {{"-values", Obj(rows[r])}, {"-tags", r % 2 == 0 ? "even" : "odd"}});
  auto& tcl = tk::Interp::get();
  if (scroll_job_) tcl.after_cancel(scroll_job_);
  // Set later than the 50 ms of the column job, so the vertical bar is judged after the columns
  // have been sized.
  scroll_job_ = frame_.after(100, [this] { _update_desc_scrollbar_visibility(); });
}

void DescriptiveVariableWidget::_load_plain_stats_table() {
  const pane::StatsTable t = pane::plain_stats_table(variable_->get_stats_labels());
  _make_stats_treeview(t.columns, t.headings, t.rows);
}

void DescriptiveVariableWidget::_load_grouped_stats_table() {
  // Stands in for a grouping variable without data, so the table is built from an empty column and
  // no null pointer is read.
  const Column empty;
  const Column& gdata = group_var_->data() ? *group_var_->data() : empty;
  const pane::StatsTable t =
      pane::grouped_stats_table(variable_->get_grouped_stats_labels(gdata, pane::sorted_groups(gdata)));
  _make_stats_treeview(t.columns, t.headings, t.rows);
  for (const auto& c : t.columns) table_->column(c, {{"-minwidth", 60}});
  // Must follow _make_stats_treeview, which sets the floor back to 20; auto_resize_columns reads
  // it when its timer fires.
  column_floor_ = 60;
}

// Gives a column the width that pane::column_size works out from its heading, its cells and
// column_floor_, then divides the pane between table and picture according to the total.
void DescriptiveVariableWidget::auto_resize_columns() {
  // Cleared before the early return: redraw skips its own sizing while this id is set.
  columns_job_ = 0;
  if (!table_ || !table_->exists()) return;
  // Measured in the fonts the table is drawn in: the default font is smaller than the table's,
  // and columns sized by it cut their texts.
  const tk::Obj cell_font = tk::style_font("Desc.Treeview"), heading_font = tk::style_font("Desc.Treeview.Heading");
  const std::vector<std::string> columns = table_->cget("-columns").to_strings();
  const std::vector<std::string> items = table_->children();
  std::vector<int> widths;
  for (const auto& c : columns) {
    std::vector<int> cells;
    cells.reserve(items.size());
    for (const auto& id : items) cells.push_back(tk::font_measure(cell_font, table_->value(id, c)));
    widths.push_back(
        pane::column_size(tk::font_measure(heading_font, table_->heading_get(c, "-text").str()), cells, column_floor_)
            .width);
  }
  int total = 0;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    // With the width also set as the minimum, Tk does not squeeze the columns in a narrow pane;
    // the horizontal bar appears instead.
    table_->column(columns[i], {{"-width", widths[i]}, {"-minwidth", widths[i]}});
    total += widths[i];
  }
  // Long row labels would push the values out of view: the statistics column widens for them.
  if (table_scroll_) total += table_scroll_->winfo_reqwidth();
  // The total includes the vertical bar, so the table's share has room for it even when it is
  // hidden.
  const auto [left, right] = pane::pane_column_weights(total, content_.winfo_width());
  content_.grid_columnconfigure(0, {{"-weight", left}});
  content_.grid_columnconfigure(1, {{"-weight", right}});
  // Told last, when the widths and the shares are already set.
  if (owner_) owner_->table_sized();
}

void DescriptiveVariableWidget::_update_desc_scrollbar_visibility() {
  scroll_job_ = 0;
  if (!table_ || !table_->exists() || !table_scroll_) return;
  // Finishes the pending layout first, as yview would otherwise answer for the table's old height.
  tk::Interp::get().update_idletasks();
  const std::vector<tk::Obj> view = table_->cmd("yview").to_list();
  // yview gives the visible part as two fractions. 0 and 1 mean that all rows are in view; 0 and
  // 0.5 mean that half of them are below the edge and the bar is needed.
  const bool all_shown = view.size() == 2 && view[0].to_double() <= 0.0 && view[1].to_double() >= 1.0;
  if (all_shown) {
    table_scroll_->grid_remove();
    table_->grid({{"-row", 0}, {"-column", 0}, {"-sticky", "nsew"}});
    scroll_shown_ = false;
  } else {
    table_scroll_->grid({{"-row", 0}, {"-column", 1}, {"-sticky", "ns"}});
    scroll_shown_ = true;
  }
}

// --- buttons -------------------------------------------------------------------------------------

void DescriptiveVariableWidget::_build_action_buttons() {
  // The callbacks hold this copy, so a button acts with the group it was built for even if
  // group_var_ changes.
  const std::shared_ptr<Statvar> group = group_var_;
  FlowBar bar(actions_, "descriptive_frame.TFrame");
  bar.pack({{"-side", "top"}, {"-fill", "x"}});
  // Which buttons appear depends on the variable's present state. load_variable builds them again
  // after an action, so they follow the change.
  for (const pane::ActionButton& b : pane::action_buttons(*variable_)) {
    tk::ttk::Button button(bar, {{"-text", tr(b.key)}, {"-style", "nav_not_selected.TButton"}});
    switch (b.kind) {
      case pane::ActionButton::CHANGE_TYPE:
        button.on_command([this, t = b.new_type, group] { change_var_type(t, group); });
        break;
      case pane::ActionButton::NORMALITY:
        button.on_command([this, v = b.override_to, group] { set_normality_override(v, group); });
        break;
      case pane::ActionButton::REMOVE_OUTLIERS: button.on_command([this, group] { delete_outliers(group); }); break;
      case pane::ActionButton::RESTORE_OUTLIERS: button.on_command([this, group] { restore_outliers(group); }); break;
    }
    bar.add(button, "left", 2, 2);
    buttons_.push_back(button);
  }
}

// The common course of the button actions: run the step, tell the owner, reload the pane. If the
// step throws, the owner is not told and the pane is not reloaded; the error is logged and shown
// instead.
void DescriptiveVariableWidget::run_action(const char* log_text, const char* title, const char* message,
                                           const std::function<void()>& step, const std::shared_ptr<Statvar>& group_var,
                                           bool changes_data) {
  // Keeps the variable alive through the reload, which replaces variable_.
  const std::shared_ptr<Statvar> var = variable_;
  if (!var) return;
  try {
    // Type and number of values are noted to see whether the step did anything. If 3 of 100 values
    // go as outliers, 97 differs from 100 and the data counts as changed; if none goes, the owner
    // is still told, but with false.
    const std::string type_before = var->type;
    const std::size_t size_before = var->data() ? var->data()->size() : 0;
    step();
    // Values taken out or put back, or another type: the results on the variable no longer fit it.
    const bool changed =
        changes_data && (var->type != type_before || (var->data() ? var->data()->size() : 0) != size_before);
    if (owner_) owner_->variable_changed(var->name, changed);
    load_variable(var, group_var);
  } catch (const TypeChangeRefused& e) {
    // The variable kept its type; the message says which values stood in the way.
    module_log<"variable_pane">()->warn(fmt::runtime(log_text), e.what());
    // A refusal shows its own reason. Other errors show the general message of the action and
    // leave the details to the log.
    CustomMessageWindow(frame_, title, e.what(), "ERROR");
  } catch (const std::exception& e) {
    module_log<"variable_pane">()->error(fmt::runtime(log_text), e.what());
    CustomMessageWindow(frame_, title, message, "ERROR");
  }
}

void DescriptiveVariableWidget::change_var_type(const std::string& new_type,
                                                const std::shared_ptr<Statvar>& group_var) {
  run_action(
      "Failed to change variable type: {}", "Change Type",
      "An error occurred while trying to change the variable type.",
      [&] {
        variable_->change_type(new_type);
        // Part of the step, so the owner's group list is renewed before the change is reported and
        // the pane reloaded.
        if (owner_) owner_->_refresh_groupby_combo();
      },
      group_var);
}

void DescriptiveVariableWidget::delete_outliers(const std::shared_ptr<Statvar>& group_var) {
  run_action(
      "Failed to remove outliers: {}", "Remove Outliers", "An error occurred while trying to remove outliers.",
      [&] { variable_->delete_outliers(); }, group_var);
}

void DescriptiveVariableWidget::restore_outliers(const std::shared_ptr<Statvar>& group_var) {
  run_action(
      "Failed to restore outliers: {}", "Restore Outliers",
      "An error occurred while trying to restore the original data.", [&] { variable_->restore_outliers(); },
      group_var);
}

void DescriptiveVariableWidget::set_normality_override(std::optional<bool> value,
                                                       const std::shared_ptr<Statvar>& group_var) {
  // The final false says that an override leaves the values alone, so results computed on the
  // variable are not reported as outdated.
  run_action(
      "Failed to set normality override: {}", "Normality Override", "An error occurred while overriding normality.",
      [&] { variable_->set_normality_override(value); }, group_var, false);
}

// --- picture -------------------------------------------------------------------------------------

std::pair<int, int> DescriptiveVariableWidget::_plots_frame_size() const {
  return pane::plots_frame_size(picture_.winfo_width(), picture_.winfo_height(), frame_.winfo_width(),
                                frame_.winfo_height(), current_width_, current_height_);
}

// Keeps a single timer: a new request replaces the waiting one, so a burst of calls leads to one
// render.
void DescriptiveVariableWidget::schedule_render(int ms) {
  if (render_job_) tk::Interp::get().after_cancel(render_job_);
  render_job_ = frame_.after(ms, [this] { _render_current_figure(); });
}

// While the window is being dragged, events less than 30 ms apart keep moving the timer, and the
// picture is rendered once the size has settled.
void DescriptiveVariableWidget::_on_plots_frame_configure(int w, int h) {
  if (!pane::needs_rerender(w, h, last_plot_size_.first, last_plot_size_.second)) return;
  schedule_render(30);
}

void DescriptiveVariableWidget::empty_picture_area() {
  // The label goes before the photo it displays.
  destroy_children(picture_);
  image_label_.reset();
  image_ = tk::Photo();
}

void DescriptiveVariableWidget::forget_render() {
  // A running worker is not stopped; its result is recognised as outdated. If it started with
  // ticket 7, the counter now stands at 8 and the result is dropped on arrival.
  ++render_ticket_;
  rendering_ = false;
}

void DescriptiveVariableWidget::_render_current_figure() {
  render_job_ = 0;
  if (!variable_) return;
  // Noted before drawing, so that later <Configure> events are compared with the size this picture
  // is made for.
  last_plot_size_ = {picture_.winfo_width(), picture_.winfo_height()};
  if (group_var_) {
    empty_picture_area();
    _draw_grouped_figure();
  } else if (variable_->figure()) {
    draw_figure();  // the picture shown stays until the new one replaces it
  } else {
    empty_picture_area();
  }
}

// Renders the variable's own figure on a worker and shows it when it comes back, unless something
// newer has been asked for by then.
void DescriptiveVariableWidget::draw_figure() {
  const auto [w, h] = _plots_frame_size();
  // Makes an earlier render outdated. It also clears rendering_, so the flag is set and the new
  // ticket read after it.
  forget_render();
  rendering_ = true;
  const std::uint64_t ticket = render_ticket_;
  // The stored figure is never changed in place (a new figure replaces the pointer), so the worker
  // reads its own reference while the variable may move on.
  pictures_.start("pane picture", [this, ticket, fig = variable_->figure(), w = w, h = h,
                                   name = variable_->name](const JobContext& job) {
    // The worker fills local values and touches no widget. An exception becomes a text, which
    // travels to the Tk thread with the result.
    std::optional<pane::Image> img;
    std::string error;
    try {
      img = pane::render_fitted(*fig, w, h);
    } catch (const std::exception& e) {
      error = e.what();
    }
    job.post([this, ticket, img = std::move(img), error, name, w, h]() {
      // Checked before rendering_ is cleared, because the flag may by now belong to a newer
      // render.
      if (ticket != render_ticket_) return;
      rendering_ = false;
      empty_picture_area();
      if (!img) {
        module_log<"variable_pane">()->error("draw_figure: render failed for '{}': {}", name, error);
        return;
      }
      try {
        show_picture(*img);
        // Recorded after show_picture has succeeded, so it keeps the size of a picture that was
        // really shown.
        picture_size_ = {w, h};
      } catch (const std::exception& e) {
        module_log<"variable_pane">()->error("draw_figure: the picture of '{}' could not be shown: {}", name, e.what());
        empty_picture_area();
      }
    });
  });
}

namespace {

// What the grouped figure reads of a variable, as a variable of its own: the worker draws from it
// while the Tk thread may retype or trim the shared one.
std::shared_ptr<Statvar> drawing_copy(const Statvar& v) {
  auto copy = private_copy(v);
  copy->set_figure(nullptr, v.fig_type());  // the kind it is drawn as; its document is not read
  return copy;
}

}  // namespace

// The grouped counterpart of draw_figure, which has to build the figure as well. The copies of
// both variables and the theme colour are taken in the capture list, and so on the calling thread
// before the worker starts.
void DescriptiveVariableWidget::_draw_grouped_figure() {
  const auto [w, h] = _plots_frame_size();
  forget_render();
  rendering_ = true;
  const std::uint64_t ticket = render_ticket_;
  // Built and drawn on a worker: over a large table the figure alone takes seconds.
  pictures_.start("grouped pane picture",
                  [this, ticket, var = drawing_copy(*variable_), group = drawing_copy(*group_var_), w = w, h = h,
                   primary = theme_colour("primary", "#002b4c")](const JobContext& job) {
                    std::optional<FigurePair> pair;
                    std::optional<pane::Image> img;
                    std::string error;
                    try {
                      pair = pane::grouped_figure(*var, *group, w, h, primary);
                      // pair is already set here, so if the rendering fails the figure is still
                      // kept for the editor.
                      if (pair) img = pane::render_fitted(pair->figure, w, h);
                    } catch (const std::exception& e) {
                      error = e.what();
                    }
                    job.post([this, ticket, pair = std::move(pair), img = std::move(img), error, name = var->name,
                              group_name = group->name, w, h]() mutable {
                      if (ticket != render_ticket_) return;
                      rendering_ = false;
                      // Without a figure there is nothing to show; the area was emptied before the
                      // worker started.
                      if (!pair) return;
                      grouped_fig_ = std::move(pair->figure);
                      grouped_fig_type_ = pair->kind;
                      empty_picture_area();
                      try {
                        // Brings a failed rendering on the worker into the same handler as a
                        // failure to show the picture.
                        if (!img) throw std::runtime_error(error);
                        show_picture(*img);
                        picture_size_ = {w, h};
                      } catch (const std::exception& e) {
                        module_log<"variable_pane">()->error("_draw_grouped_figure: render failed for '{}' by '{}': {}",
                                                             name, group_name, e.what());
                        empty_picture_area();
                      }
                    });
                  });
}

// Renders at once on the calling thread, unlike the two draw methods. A failure reaches the caller
// as an exception, so the result is true whenever it returns.
bool DescriptiveVariableWidget::_render_fig_to_label(const FigureJson& fig, int w, int h) {
  show_picture(pane::render_fitted(fig, w, h));
  picture_size_ = {w, h};
  return true;
}

void DescriptiveVariableWidget::show_picture(const pane::Image& img) {
  image_ = tk::Photo::from_rgba(img.rgba.data(), img.width, img.height);
  image_label_.emplace(picture_, tk::Options{{"-image", image_.name()},
                                             {"-borderwidth", 0},
                                             {"-highlightthickness", 0},
                                             {"-background", theme_colour("bg", "#ffffff")}});
  // Tk refers to an image by name and shows nothing once it is deleted, so the label holds on to
  // the photo.
  image_label_->keep(image_.lifetime());
  image_label_->pack({{"-fill", "both"}, {"-expand", 1}});
  // The bindings capture this handle by value and so do not depend on image_label_, which may be
  // reset or filled again.
  const tk::Widget label = *image_label_;
  label.bind("<Enter>", [label](tk::Event&) {
    label.configure({{"-cursor", "hand2"},
                     {"-highlightthickness", 2},
                     {"-highlightbackground", "black"},
                     {"-highlightcolor", "black"}});
  });
  label.bind("<Leave>", [label](tk::Event&) { label.configure({{"-cursor", ""}, {"-highlightthickness", 0}}); });
  label.bind("<Button-1>", [this](tk::Event&) { open_edit_window(); });
}

// --- plot editor ---------------------------------------------------------------------------------

std::shared_ptr<GroupedDescProxy> DescriptiveVariableWidget::grouped_proxy() const {
  if (!group_var_ || !grouped_fig_ || !current_var_) return nullptr;
  // Without a recorded kind the variable's own is used, and an empty text if it has none either.
  const std::string kind = grouped_fig_type_ ? *grouped_fig_type_ : current_var_->fig_type().value_or("");
  return std::make_shared<GroupedDescProxy>(current_var_, group_var_, *grouped_fig_, kind);
}

std::shared_ptr<Statvar> DescriptiveVariableWidget::editor_holder() const {
  if (auto proxy = grouped_proxy()) return proxy;
  return current_var_;
}

// Opens the editor on the grouped figure if there is one, otherwise on the variable itself, and
// supplies the callbacks that bring its changes back into the pane.
void DescriptiveVariableWidget::open_edit_window() {
  const PlotEditorOpener opener = editor_opener();
  if (!opener) return;  // the editor is not part of the program yet
  if (!variable_) return;
  const std::shared_ptr<GroupedDescProxy> proxy = grouped_proxy();
  const std::shared_ptr<Statvar> holder = proxy ? std::shared_ptr<Statvar>(proxy) : current_var_;
  // Kept with the holder, so a refresh loads the pair the editor was opened on, whatever
  // group_var_ is by then.
  const std::shared_ptr<Statvar> group = group_var_;
  ped::EditorOpening o;
  o.owner = frame_;
  o.build = [opener, holder, proxy](const tk::Toplevel& window) { return opener(window, holder, proxy); };
  o.bind_wheel = [this] {
    if (owner_) owner_->bind_scroll_wheel();
  };
  o.failed = [this](const std::string& error) {
    module_log<"variable_pane">()->error("open_edit_window: the plot editor could not be opened: {}", error);
    CustomMessageWindow(frame_, tr("ped_window_title"), ped::open_failed_text(error), "ERROR");
  };
  // A grouped figure is read back from the proxy and rendered directly, since drawing it from the
  // variables would lose the edits. An ungrouped one is stored in the variable, so loading that
  // again is enough.
  o.refresh = [this, proxy, holder, group] {
    if (proxy) {
      if (proxy->figure()) grouped_fig_ = *proxy->figure();
      grouped_fig_type_ = proxy->fig_type();
      empty_picture_area();
      if (grouped_fig_) {
        const auto [w, h] = _plots_frame_size();
        try {
          _render_fig_to_label(*grouped_fig_, w, h);
        } catch (const std::exception& e) {
          module_log<"variable_pane">()->error("open_edit_window: render failed for '{}': {}", proxy->name, e.what());
          empty_picture_area();
        }
      }
    } else if (holder) {
      load_variable(holder, group);
    }
  };
  // A figure saved, not the variable's values: no result computed on it is out of date.
  o.saved = [this, holder] {
    if (owner_ && holder) owner_->variable_changed(holder->name, false);
  };
  ped::open_editor_over(std::move(o));
}

}  // namespace tvx::gui
