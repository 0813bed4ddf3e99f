#include "gui/data_summary_tab.h"

#include <algorithm>

#include "core/global_settings.h"
#include "core/i18n.h"
#include "core/log.h"
#include "gui/message_window.h"
#include "gui/pellor_style.h"
#include "gui/scroll_units.h"
#include "gui/top_bar.h"
#include "tk/dialogs.h"
#include "tk/interp.h"
#include "tk/style.h"
#include "tk/window_helpers.h"
#include "workspace/descriptives_export.h"
#include "workspace/results_browser.h"
#include "workspace/variable_pane_model.h"

namespace tvx::gui {

namespace {

using tk::Obj;

// A plain Tk paned window (the themed one has no sash width or background of its own).
tk::Widget make_paned(const std::string& path, const char* orient) {
  tk::Interp::get().cmd("panedwindow", path, "-orient", orient, "-sashwidth", 3, "-background", theme_bg(),
                        "-borderwidth", 0, "-showhandle", 0);
  return tk::Widget::from_path(path);
}

}  // namespace

DataSummaryTab::DataSummaryTab(const tk::Widget& parent, const VarList& vars, std::function<void()> mark_dirty,
                               std::function<void(const std::string&)> data_changed)
    : mark_dirty_(std::move(mark_dirty)),
      data_changed_(std::move(data_changed)),
      frame_(parent),
      page_(frame_),
      nav_(frame_),
      lbl_search_(nav_,
                  {{"-text", tr("lbl_search")}, {"-font", role_font("text_font_italic")}, {"-style", "simple.TLabel"}}),
      search_(nav_, {{"-width", 20}, {"-font", role_font("text_font_italic")}}),
      lbl_group_by_(
          nav_, {{"-text", tr("lbl_group_by")}, {"-font", role_font("text_font_italic")}, {"-style", "simple.TLabel"}}),
      groupby_(nav_, {{"-state", "readonly"}, {"-width", 16}, {"-font", role_font("text_font_italic")}}),
      nav_label_(nav_, {{"-text", ""}, {"-font", role_font("text_font_italic")}, {"-background", theme_bg()}}),
      export_(nav_, {{"-text", tr("btn_export")}, {"-style", "nav_not_selected.TButton"}}),
      content_(frame_, {{"-style", "content_frame.TFrame"}}),
      scroll_(content_, {{"-orient", "vertical"}, {"-style", "Custom.Vertical.TScrollbar"}}),
      all_vars_(vars),
      display_vars_(vars) {
  jobs_ = std::make_unique<JobHost>(frame_);
  nav_.pack({{"-in", page_.body().path()}, {"-side", "top"}, {"-fill", "x"}});
  nav_.add(lbl_search_);
  nav_.add(search_, "left", 1, 2);
  for (const auto& b : datasum::type_buttons()) {
    tk::ttk::Button button(
        nav_, {{"-text", tr(b.key)}, {"-style", b.filter.type ? "nav_not_selected.TButton" : "nav_selected.TButton"}});
    button.on_command([this, f = b.filter] { select_categ(f); });
    nav_.add(button);
    type_buttons_.push_back(std::move(button));
  }
  nav_.add(lbl_group_by_, "left", Spacing{10, 2});
  nav_.add(groupby_);
  groupby_.set(tr("lbl_none"));
  groupby_.on_selected([this] { _on_groupby_changed(); });
  tk::style_combobox_popdown(groupby_, [] {
    return tk::PopdownColors{theme_bg(), theme_colour("primary", "#002b4c")};
  });
  nav_.add(nav_label_);
  nav_.add(export_, "right");
  export_.on_command([this] { export_descriptives(); });
  // One line: Enter searches as any other key does, and adds no line break.
  search_.bind("<KeyRelease>", [this](tk::Event&) { show_descriptive_search(); });
  search_.bind("<Return>", [this](tk::Event&) { show_descriptive_search(); });

  content_.pack({{"-in", page_.body().path()}, {"-side", "top"}, {"-fill", "both"}, {"-expand", 1}});
  // Below the bar a page keeps the height of one whole pane; where the window is lower (the
  // largest text sizes at 1280 x 800), the tab scrolls. A bar that wraps changes what it asks.
  page_.refit_on_resize(nav_);
  page_.set_least_height([this] {
    const int pane = datasum::least_pane_height(pane_needs(), std::max(1, page_.view().winfo_width()));
    return least_height_with(page_.body(), content_, std::max(pane + kPaneMargin, kLeastContentHeight));
  });
  content_.grid_rowconfigure(0, {{"-weight", 1}});
  content_.grid_columnconfigure(0, {{"-weight", 1}});
  rows_ = make_paned(content_.path() + ".rows", "vertical");
  top_row_ = make_paned(rows_.path() + ".top", "horizontal");
  bottom_row_ = make_paned(rows_.path() + ".bottom", "horizontal");
  rows_.cmd("add", top_row_.path(), "-stretch", "always");
  rows_.cmd("add", bottom_row_.path(), "-stretch", "always");
  for (std::size_t k = 0; k < datasum::PANES; ++k) {
    const tk::Widget& row = k < 2 ? top_row_ : bottom_row_;
    tk::ttk::Frame holder(row);
    row.cmd("add", holder.path(), "-stretch", "always");
    holders_[k] = holder;
    panes_[k] = std::make_unique<DescriptiveVariableWidget>(holder, this);
  }
  rows_.grid({{"-row", 0}, {"-column", 0}, {"-sticky", "nsew"}});
  for (const tk::Widget& w : {rows_, top_row_, bottom_row_})
    w.bind("<ButtonRelease-1>", [this](tk::Event&) { on_resize_finished(); });
  scroll_.grid({{"-row", 0}, {"-column", 1}, {"-sticky", "nse"}});
  scroll_.configure({{"-command", scroll_.command_with_args([this](const std::vector<Obj>& args) {
                        std::vector<std::string> words;
                        for (const auto& a : args) words.push_back(a.str());
                        scroll_widgets(words);
                        return Obj();
                      })}});
  scroll_.bind("<ButtonRelease-1>", [this](tk::Event&) { reset_scroll_distance(); });
  bind_scroll_wheel();
  // At large text sizes four panes do not fit whole: a page then shows two or one.
  content_.bind(
      "<Configure>",
      [this](tk::Event& e) {
        if (e.width == fitted_w_ && e.height == fitted_h_) return;
        frame_.after_idle([this, weak = std::weak_ptr<bool>(alive_)] {
          if (weak.lock()) fit_panes();
        });
      },
      true);
  // Until its sashes are placed, a paned window sizes its panes by what they ask for, and the first
  // picture drawn then takes the whole row (and the top row the whole height). The tab is often
  // built hidden or empty (a file opened from another tab): the sashes go to the middle once it is
  // shown with its size, and again for every new list.
  frame_.bind(
      "<Map>",
      [this](tk::Event&) {
        if (!panes_evened_) frame_.after_idle([this] { even_out_panes(); });
      },
      true);

  if (all_vars_.empty()) return;
  _refresh_groupby_combo();
  init_show_index();
  update_nav_label();
  init_job_ = frame_.after(100, [this] {
    init_job_ = 0;
    tk::Interp::get().update_idletasks();
    even_out_panes();
    draw_content();
  });
  frame_.after(100, [this] { on_resize_finished(); });
}

DataSummaryTab::~DataSummaryTab() {
  jobs_.reset();
  // The panes' callbacks point at this object: the windows go first. A destructor must not
  // throw: a Tk error here (the application already destroyed) would end the program.
  try {
    if (frame_.exists()) frame_.destroy();
  } catch (const std::exception& e) {
    module_log<"data_summary">()->warn("DataSummaryTab: teardown: {}", e.what());
  }
}

// --- lists ---------------------------------------------------------------------------------------

std::vector<datasum::NameType> DataSummaryTab::name_types(const VarList& list) const {
  std::vector<datasum::NameType> out;
  out.reserve(list.size());
  for (const auto& v : list) out.push_back({v->name, v->type});
  return out;
}

void DataSummaryTab::recompute_shown() {
  display_vars_.clear();
  for (std::size_t i : datasum::shown_indices(name_types(all_vars_), filter_, search_pattern_))
    display_vars_.push_back(all_vars_[i]);
}

std::vector<std::string> DataSummaryTab::shown_names() const {
  std::vector<std::string> out;
  for (const auto& v : display_vars_) out.push_back(v->name);
  return out;
}

void DataSummaryTab::update_vars(const VarList& new_vars) {
  const bool was_grouped = group_var_ != nullptr;
  const bool pane4_was_empty = !pos_[per_page_ - 1];
  const std::optional<std::size_t> first = pos_[0];
  // The variables the panes show now, to tell whether the kept page would show others.
  std::array<std::shared_ptr<Statvar>, datasum::PANES> before;
  for (std::size_t k = 0; k < datasum::PANES; ++k) before[k] = panes_[k]->variable();

  all_vars_ = new_vars;
  widest_table_ = 0;
  recompute_shown();
  _refresh_groupby_combo();

  datasum::ListUpdateInput in;
  in.full_size = all_vars_.size();
  in.shown_size = display_vars_.size();
  in.pane4_was_empty = pane4_was_empty;
  in.first_position = first;
  in.was_grouped = was_grouped;
  in.per_page = per_page_;
  if (first) {
    const datasum::PagePositions kept = datasum::page_at(*first, display_vars_.size(), per_page_);
    for (std::size_t k = 0; k < datasum::PANES; ++k) {
      const std::shared_ptr<Statvar> now = kept[k] ? display_vars_[*kept[k]] : nullptr;
      if (now != before[k]) in.panes_would_change = true;
    }
  }
  switch (datasum::decide_list_update(in)) {
    case datasum::ListUpdate::NOTHING: return;
    case datasum::ListUpdate::FIRST_PAGE:
      even_out_panes();
      init_show_index();
      update_nav_label();
      draw_content(true);
      return;
    case datasum::ListUpdate::LABEL_ONLY:
      pos_ = datasum::page_at(*first, display_vars_.size(), per_page_);
      update_nav_label();
      return;
    case datasum::ListUpdate::REDRAW_PANES:
      pos_ = datasum::page_at(*first, display_vars_.size(), per_page_);
      update_nav_label();
      draw_content(true);
      return;
  }
}

void DataSummaryTab::even_out_panes() {
  if (!frame_.exists() || !frame_.winfo_ismapped()) {
    panes_evened_ = false;  // done when the tab is shown
    return;
  }
  tk::Interp::get().update_idletasks();
  const int h = rows_.winfo_height();
  if (h <= 1) return;
  // Only between panes shown: a page of two or one has fewer sashes.
  auto sashes = [](const tk::Widget& w) { return w.cmd("panes").to_list().size(); };
  if (sashes(rows_) > 1) rows_.cmd("sash", "place", 0, 0, h / 2);
  for (const tk::Widget& row : {top_row_, bottom_row_})
    if (sashes(row) > 1) row.cmd("sash", "place", 0, row.winfo_width() / 2, 0);
  panes_evened_ = true;
}

datasum::PaneNeeds DataSummaryTab::pane_needs() const {
  datasum::PaneNeeds needs;
  // The longest buttons a pane shows: those of a continuous variable with outliers.
  std::vector<int> widths;
  int height = 0;
  for (const char* key : {"btn_change_categorical", "btn_change_label", "btn_override_non_normal",
                          "btn_override_normal", "btn_remove_outliers", "btn_restore_outliers"}) {
    tk::ttk::Button probe(content_, {{"-text", tr(key)}, {"-style", "nav_not_selected.TButton"}});
    widths.push_back(flow_item_width(probe.winfo_reqwidth(), 2));
    height = std::max(height, probe.winfo_reqheight() + 4);
    probe.destroy();
  }
  // Four of them at once: both change buttons, the longer verdict, the outlier button.
  const std::vector<int> shown{widths[0], widths[1], std::max(widths[2], widths[3]), std::max(widths[4], widths[5])};
  needs.button_rows = [shown](int w) -> std::optional<int> {
    // The pane's frames take a few pixels of its width.
    const int room = w - 8;
    std::vector<FlowItemSize> items;
    for (int b : shown) {
      if (b > room) return std::nullopt;
      items.push_back({b, false});
    }
    return static_cast<int>(flow_rows(items, room).size());
  };
  needs.button_height = height;
  needs.title_height = tk::font_metrics(role_font("title_font"), "-linespace") + 4;
  const tk::Obj heading_font = tk::style_font("Desc.Treeview.Heading");
  needs.heading_height = tk::font_metrics(heading_font, "-linespace") + 8;
  needs.row_height = std::max(1, tk::Style().lookup("Desc.Treeview", "-rowheight").to_int());
  needs.table_width = widest_table_;
  needs.min_picture_width = 200;
  needs.min_picture_height = 150;
  return needs;
}

void DataSummaryTab::arrange_panes(std::size_t count) {
  auto in = [](const tk::Widget& paned, const tk::Widget& w) {
    for (const auto& p : paned.cmd("panes").to_strings())
      if (p == w.path()) return true;
    return false;
  };
  auto place = [&](const tk::Widget& paned, const tk::Widget& w, bool shown, const tk::Widget* after) {
    if (shown && !in(paned, w)) {
      if (after && in(paned, *after)) paned.cmd("add", w.path(), "-stretch", "always", "-after", after->path());
      else paned.cmd("add", w.path(), "-stretch", "always");
    } else if (!shown && in(paned, w)) {
      paned.cmd("forget", w.path());
    }
  };
  place(top_row_, holders_[1], count >= 2, &holders_[0]);
  place(bottom_row_, holders_[3], count >= 4, &holders_[2]);
  place(rows_, bottom_row_, count >= 4, &top_row_);
}

void DataSummaryTab::table_sized() {
  // A wider table may leave its pane too little room at the page's number of panes. The widest
  // table seen is kept until the list or the grouping changes: a page of fewer panes shows fewer
  // tables, and must not turn back into more only to find them too wide again.
  for (const auto& p : panes_) {
    const tk::Widget t = p->stats_table();
    if (t.valid()) widest_table_ = std::max(widest_table_, t.winfo_reqwidth());
  }
  frame_.after_idle([this, weak = std::weak_ptr<bool>(alive_)] {
    if (weak.lock()) fit_panes();
  });
}

void DataSummaryTab::fit_panes() {
  if (!content_.exists()) return;
  const int w = rows_.winfo_width(), h = rows_.winfo_height();
  if (w <= 1 || h <= 1) return;
  fitted_w_ = content_.winfo_width();
  fitted_h_ = content_.winfo_height();
  const std::size_t count = datasum::panes_per_page(pane_needs(), w, h);
  if (count == per_page_) return;
  module_log<"data_summary">()->info("Data Summary: {} pane(s) a page in {}x{}", count, w, h);
  per_page_ = count;
  arrange_panes(count);
  const std::size_t n = display_vars_.size();
  pos_ = datasum::page_at(pos_[0] ? datasum::page_start(*pos_[0], count) : 0, n, count);
  panes_evened_ = false;
  even_out_panes();
  update_nav_label();
  draw_content();
}

// --- paging --------------------------------------------------------------------------------------

void DataSummaryTab::init_show_index() { pos_ = datasum::first_page(display_vars_.size(), per_page_); }
bool DataSummaryTab::move_index_forward() { return datasum::move_forward(pos_, display_vars_.size(), per_page_); }
bool DataSummaryTab::move_index_backward() { return datasum::move_backward(pos_, display_vars_.size(), per_page_); }

bool DataSummaryTab::draw_pending() const {
  auto& tcl = tk::Interp::get();
  return (draw_job_ && tcl.timer_pending(draw_job_)) || (init_job_ && tcl.timer_pending(init_job_));
}

void DataSummaryTab::draw_content(bool keep_shown) {
  auto& tcl = tk::Interp::get();
  const bool pending = draw_job_ && tcl.timer_pending(draw_job_);
  draw_keeps_shown_ = keep_shown && (!pending || draw_keeps_shown_);
  if (draw_job_) tcl.after_cancel(draw_job_);
  draw_job_ = frame_.after(50, [this] { draw_panes_from(0); });
}

void DataSummaryTab::draw_panes_from(std::size_t first) {
  draw_job_ = 0;
  const bool keep = draw_keeps_shown_;
  std::size_t k = first;
  for (; k < datasum::PANES; ++k) {
    DescriptiveVariableWidget& pane = *panes_[k];
    if (pos_[k] && *pos_[k] < display_vars_.size()) {
      const std::shared_ptr<Statvar>& v = display_vars_[*pos_[k]];
      if (keep && pane.shows(v, group_var_)) continue;
      pane.load_variable(v, group_var_);
      ++k;
      break;
    }
    pane.clear_variable();
  }
  if (k >= datasum::PANES) return;
  // One pane a turn: the window repaints and takes its events between two panes. The next pane
  // waits until the loop is idle, then loads from a timer, so that an `update idletasks` of this
  // pane's layout does not load it within.
  draw_job_ = frame_.after_idle([this, k] { draw_job_ = frame_.after(0, [this, k] { draw_panes_from(k); }); });
}

std::string DataSummaryTab::nav_label_text() const { return nav_label_.cget_str("-text"); }

void DataSummaryTab::update_nav_label() {
  const datasum::NavLabel l = datasum::nav_label(pos_, display_vars_.size(), search_pattern_, filter_.label, per_page_);
  nav_label_.configure({{"-text", l.text}});
  scroll_.set(l.thumb_first, l.thumb_last);
  tk::Interp::get().update_idletasks();
}

void DataSummaryTab::_on_mousewheel(int units) {
  if (display_vars_.empty()) return;
  const bool moved = units > 0 ? move_index_forward() : move_index_backward();
  if (moved) {
    draw_content();
    update_nav_label();
  }
}

void DataSummaryTab::scroll_widgets(const std::vector<std::string>& args) {
  if (args.size() < 2 || args[0] != "moveto") return;
  if (std::none_of(panes_.begin(), panes_.end(), [](const auto& p) { return p->variable() != nullptr; })) return;
  double f = 0;
  try {
    f = std::stod(args[1]);
  } catch (const std::exception&) {
    return;
  }
  const auto [start, end] = datasum::drag_thumb(f, display_vars_.size(), per_page_);
  scroll_.set(start, end);
  scrolled_distance_ = start;
}

void DataSummaryTab::reset_scroll_distance() {
  const std::size_t n = display_vars_.size();
  if (n > 0) {
    pos_ = datasum::page_at(datasum::release_first_position(scrolled_distance_, n, per_page_), n, per_page_);
    draw_content();
    update_nav_label();
  }
  scrolled_distance_ = 0;
}

void DataSummaryTab::on_resize_finished() {
  for (const auto& p : panes_) p->redraw();
}

// --- filter, search, grouping --------------------------------------------------------------------

void DataSummaryTab::select_categ(const datasum::TypeFilter& filter) {
  const auto& buttons = datasum::type_buttons();
  for (std::size_t i = 0; i < buttons.size() && i < type_buttons_.size(); ++i)
    type_buttons_[i].configure(
        {{"-style", buttons[i].filter.label == filter.label ? "nav_selected.TButton" : "nav_not_selected.TButton"}});
  filter_ = filter;
  recompute_shown();
  init_show_index();
  update_nav_label();
  draw_content();
}

void DataSummaryTab::show_descriptive_search() {
  search_pattern_ = search_line(search_.get());
  recompute_shown();
  init_show_index();
  update_nav_label();
  draw_content();
  search_.lift();
  search_.focus_force();
}

void DataSummaryTab::clear_search() {
  search_.erase(0);
  search_pattern_.clear();
  const auto& buttons = datasum::type_buttons();
  for (std::size_t i = 0; i < buttons.size() && i < type_buttons_.size(); ++i)
    type_buttons_[i].configure(
        {{"-style", buttons[i].filter.type ? "nav_not_selected.TButton" : "nav_selected.TButton"}});
  filter_ = datasum::TypeFilter{};
  recompute_shown();
  update_nav_label();
}

void DataSummaryTab::_refresh_groupby_combo() {
  groupby_.values(datasum::groupby_entries(name_types(all_vars_)));
  groupby_.current(0);
  group_var_.reset();
}

void DataSummaryTab::_on_groupby_changed() {
  // The first entry is "None" in the interface language; telling it by its place keeps a
  // variable of the same name choosable.
  const std::string choice = groupby_.get();
  group_var_.reset();
  widest_table_ = 0;
  if (groupby_.current() > 0) {
    const auto it = std::find_if(all_vars_.begin(), all_vars_.end(), [&](const auto& v) { return v->name == choice; });
    if (it != all_vars_.end()) group_var_ = *it;
  }
  draw_content();
}

void DataSummaryTab::variable_changed(const std::string& name, bool data) {
  if (data && data_changed_) data_changed_(name);
  if (mark_dirty_) mark_dirty_();
}

// --- wheel ---------------------------------------------------------------------------------------

void DataSummaryTab::bind_scroll_wheel() {
  auto& tcl = tk::Interp::get();
  tcl.unbind_wheel("all");
  // The binding is the application's and outlives a tab destroyed under the pointer (a rebuild,
  // the window closed): a gone tab's handler does nothing.
  tcl.bind_wheel("all", [this, weak = std::weak_ptr<bool>(alive_)](tk::Event& e) {
    if (!weak.lock()) return;
    handle_wheel(e);
    e.stop = true;
  });
}

void DataSummaryTab::handle_wheel(const tk::Event& e) {
  if (!content_.exists()) return;
  const std::string& root = content_.path();
  bool inside = false;
  try {
    inside = !e.widget.empty() && (e.widget == root || e.widget.rfind(root + ".", 0) == 0) &&
             tk::Widget::from_path(e.widget).winfo_toplevel() == content_.winfo_toplevel();
  } catch (const std::exception&) {
    inside = false;  // a window that is gone, or a path Tk does not know
  }
  const int units = inside ? scroll_units_from_event(e) : 0;
  std::array<bool, datasum::PANES> hit{};
  if (inside && units != 0)
    for (std::size_t k = 0; k < datasum::PANES; ++k) {
      const tk::Widget t = panes_[k]->stats_table();
      if (!t.valid() || !panes_[k]->descriptive_scroll_bar_set()) continue;
      const int x = t.winfo_rootx(), y = t.winfo_rooty();
      hit[k] = e.x_root >= x && e.x_root <= x + t.winfo_width() && e.y_root >= y && e.y_root <= y + t.winfo_height();
    }
  const datasum::WheelTarget target = datasum::route_wheel(inside, units, hit);
  if (target.kind == datasum::WheelTarget::TABLE) panes_[target.pane]->scroll_table(target.units);
  else if (target.kind == datasum::WheelTarget::PAGE) _on_mousewheel(target.units);
}

// --- export --------------------------------------------------------------------------------------

std::vector<report::DescriptiveEntry> DataSummaryTab::export_entries() const {
  return datasum::export_entries(all_vars_, group_var_, theme_colour("primary", "#8B4513"));
}

void DataSummaryTab::export_descriptives() {
  try {
    module_log<"data_summary">()->info("export_descriptives: exporting {} variable(s) group_by={}", all_vars_.size(),
                                       group_var_ ? group_var_->name : std::string("None"));
    auto entries = std::make_shared<std::vector<report::DescriptiveEntry>>(export_entries());
    auto exporter = std::make_shared<report::FileExporter>("docx", "temp_images");
    tk::FileDialogOptions o;
    o.default_extension = ".docx";
    o.filetypes = {{"DOCX", {"*.docx"}}, {"All files", {"*"}}};
    o.parent = frame_.path();
    const auto path = tk::dialogs().save_file(o);
    if (!path || path->empty()) {
      module_log<"data_summary">()->info("export_descriptives: user cancelled file dialog");
      return;
    }
    module_log<"data_summary">()->info("export_descriptives: target path='{}'", *path);
    // The entries are texts and figures taken here, so the worker reads no variable.
    JobBar bar;
    bar.bar = progressbar_;
    bar.label = tr("progress_export_desc");
    bar.maximum = static_cast<double>(2 * entries->size());
    bar.caption = [](double, double, double, double) { return tr("progress_export_desc"); };
    jobs_->start(
        "export_descriptives", std::move(bar), [this, entries, exporter, target = *path](const JobContext& job) {
          module_log<"data_summary">()->info("export_descriptives: worker started for '{}'", target);
          const report::ExportOutcome out = exporter->export_descriptive_data(
              *entries, [&job] { job.step(); }, target);
          module_log<"data_summary">()->info("export_descriptives: worker finished \u2014 status: {}", out.status);
          job.post([this, out] {
            // A failed export is an error, never shown as the outcome of a successful one.
            CustomMessageWindow(frame_, out.ok ? "Export to file" : "Export error", out.status,
                                out.ok ? "INFO" : "ERROR");
          });
        });
  } catch (const std::exception& e) {
    module_log<"data_summary">()->error("export_descriptives: unexpected error: {}", e.what());
    CustomMessageWindow(frame_, "Export error", e.what(), "ERROR");
  }
}

}  // namespace tvx::gui
