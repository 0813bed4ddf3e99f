/*
 * Runs a tab that lists test results, lets the user tick a family of them and shows raw and
 * adjusted p values, with export to a Word document. model_ holds the choices and results, and the
 * widgets display it. A change of family, method or level goes to the model, through recompute to
 * redraw, and then to chosen_since, which compares the state with a copy taken beforehand to
 * decide whether the project has changed. A new filter only redraws, while refresh and set_state
 * bring in data from outside and mark nothing. The constructor ends with refresh, which needs the
 * widgets and column measurements to be ready.
 */
#include "gui/multiple_comparisons_tab.h"

#include <algorithm>
#include <stdexcept>

#include "core/font_table.h"
#include "core/global_settings.h"
#include "core/i18n.h"
#include "core/log.h"
#include "core/themes.h"
#include "gui/message_window.h"
#include "gui/pellor_style.h"
#include "gui/scroll_units.h"
#include "gui/spin_wheel.h"
#include "gui/table_fit.h"
#include "tk/dialogs.h"
#include "tk/interp.h"
#include "tk/style.h"
#include "workspace/result_view_model.h"

namespace tvx::gui {

namespace {

using tk::Obj;

// Describes one table column. Widths are in pixels, and a null heading_key also marks a column
// whose width is not fitted to its content.
struct Column {
  const char* id;
  const char* heading_key;  // none: no heading
  int width;
  const char* anchor;
  bool stretch;
};
// The order is relied on elsewhere: by the values in redraw, the text array in fit_columns and the
// "#1" test in click_table. A column added or moved here has to be added or moved there too, or
// cells end up under the wrong heading.
constexpr Column kColumns[] = {
    {"pick", nullptr, 34, "center", false},
    {"test", "mcorr_col_test", 190, "center", false},
    {"variables", "mcorr_col_variables", 260, "w", true},
    {"raw", "mcorr_col_raw_p", 90, "center", false},
    {"adjusted", "mcorr_col_adj_p", 110, "center", false},
    {"verdict", "mcorr_col_verdict", 110, "center", false},
    {"note", "mcorr_col_note", 220, "center", true},
};

}  // namespace

// Members that serve as parents, such as frame_, action_bar_, body_ and table_frame_, must be
// declared before the widgets built inside them, because C++ initialises members in declaration
// order whatever the order written here. The handlers capture this, so the object must stay at its
// address.
MultiplicityContentFrameWidget::MultiplicityContentFrameWidget(const TabContext& ctx, const ResultList& qstats,
                                                               const ResultList& cstats)
    : ctx_(ctx),
      frame_(ctx.parent, {{"-style", "content_frame.TFrame"}}),
      page_(frame_),
      action_bar_(frame_),
      method_caption_(
          action_bar_,
          {{"-text", tr("mcorr_lbl_method")}, {"-font", role_font("text_font_italic")}, {"-style", "simple.TLabel"}}),
      method_box_(action_bar_, {{"-state", "readonly"}, {"-width", 30}, {"-font", role_font("text_font")}}),
      alpha_caption_(action_bar_, {{"-text", tr("mcorr_lbl_alpha")}, {"-style", "simple.TLabel"}}),
      alpha_entry_(action_bar_, {{"-width", 6}, {"-font", role_font("text_font")}}),
      show_caption_(action_bar_, {{"-text", tr("mcorr_lbl_show")}, {"-style", "simple.TLabel"}}),
      filter_box_(action_bar_, {{"-state", "readonly"}, {"-width", 26}, {"-font", role_font("text_font")}}),
      select_btn_(action_bar_, nav_button(tr("mcorr_btn_select_shown"))),
      clear_btn_(action_bar_, nav_button(tr("mcorr_btn_clear"))),
      export_btn_(action_bar_, nav_button(tr("mcorr_btn_export"))),
      body_(frame_, {{"-style", "content_frame.TFrame"}}),
      summary_(body_, {{"-text", ""},
                       {"-font", role_font("text_font_bold")},
                       {"-foreground", theme_colour("primary", "#3b2f2f")},
                       {"-background", theme_bg()},
                       {"-anchor", "w"}}),
      change_(body_, {{"-text", ""},
                      {"-font", role_font("text_font")},
                      {"-foreground", theme_colour("text_fg", "#3b2f2f")},
                      {"-background", theme_colour("test_yellow", "#fff3c4")},
                      {"-anchor", "w"},
                      {"-justify", "left"},
                      {"-wraplength", 900}}),
      table_frame_(body_, {{"-style", "content_frame.TFrame"}}),
      tree_(table_frame_, {{"-show", "headings"}, {"-style", "Desc.Treeview"}, {"-selectmode", "none"}}),
      vbar_(table_frame_, {{"-orient", "vertical"}, {"-style", "Custom.Vertical.TScrollbar"}}),
      hbar_(table_frame_, {{"-orient", "horizontal"}, {"-style", "Custom.Horizontal.TScrollbar"}}),
      sentence_box_(body_, {{"-text", tr("mcorr_lbl_sentence")}, {"-style", "PlotEditor.TLabelframe"}}),
      sentence_(sentence_box_, {{"-height", 3},
                                {"-width", 1},
                                {"-wrap", "word"},
                                {"-font", role_font("text_font_italic")},
                                {"-foreground", theme_colour("primary", "#3b2f2f")},
                                {"-background", theme_bg()},
                                {"-relief", "flat"},
                                {"-highlightthickness", 0},
                                {"-state", "disabled"}}),
      empty_(frame_, {{"-text", ""},
                      {"-font", role_font("text_font")},
                      {"-foreground", theme_colour("primary", "#3b2f2f")},
                      {"-background", theme_bg()},
                      {"-wraplength", 700},
                      {"-justify", "center"},
                      {"-anchor", "center"}}) {
  // 1. Action bar, every item with 2 px above and below.
  const std::string page_body = page_.body().path();
  action_bar_.pack({{"-in", page_body}, {"-side", "top"}, {"-fill", "x"}});
  action_bar_.add(method_caption_, "left", Spacing(4, 2));
  action_bar_.add(method_box_);
  action_bar_.add(alpha_caption_, "left", Spacing(8, 2));
  action_bar_.add(alpha_entry_);
  action_bar_.add(show_caption_, "left", Spacing(12, 2));
  action_bar_.add(filter_box_);
  action_bar_.add(select_btn_, "left", Spacing(8, 2));
  action_bar_.add(clear_btn_);
  action_bar_.add(export_btn_, "right", 4);

  // The wheel anywhere over the tab scrolls the table; over a box it must not change the box.
  leave_wheel_to_page(method_box_);
  leave_wheel_to_page(filter_box_);
  method_box_.values(MultipleComparisonsModel::method_labels());
  method_box_.set(model_.method_label());
  method_box_.on_selected([this] {
    const nlohmann::json before = model_.get_state();
    if (model_.set_method_label(method_box_.get())) recompute();
    chosen_since(before);
  });
  alpha_entry_.set(model_.alpha_text());
  auto level_changed = [this](tk::Event&) {
    const nlohmann::json before = model_.get_state();
    // Read before recompute, which overwrites the entry with the model's text. The warning can
    // then still quote what was typed, and a FocusOut caused by the message taking the focus finds
    // the replaced text, not the refused one.
    const std::string typed = alpha_entry_.get();
    model_.set_alpha_text(typed);
    recompute();
    chosen_since(before);
    // A text that is no level is replaced: the user is told, not left to notice the entry.
    if (!read_level(typed).taken)
      message("WARNING", tr("mcorr_msg_alpha_refused", {{"text", typed}, {"alpha", model_.alpha_text()}}));
  };
  alpha_entry_.bind("<Return>", level_changed);
  alpha_entry_.bind("<FocusOut>", level_changed);
  filter_box_.on_selected([this] {
    // The filter changes which rows are shown, not the results, so a redraw is enough and the
    // project is not marked as changed.
    model_.set_filter(filter_box_.get());
    redraw();
  });
  select_btn_.on_command([this] { select_shown(); });
  clear_btn_.on_command([this] { clear_selection(); });
  export_btn_.on_command([this] { export_table(); });

  // 2. Body: summary, table with its scrollbar, methods sentence.
  summary_.pack({{"-side", "top"}, {"-fill", "x"}, {"-padx", 8}, {"-pady", Obj::list({6, 2})}});
  table_frame_.pack({{"-side", "top"}, {"-fill", "both"}, {"-expand", 1}});
  std::vector<std::string> ids;
  for (const auto& c : kColumns) ids.push_back(c.id);
  // The columns must exist before the loop below can address them by id.
  tree_.configure({{"-columns", Obj(ids)}});
  // A heading or cell wider than its column (larger text sizes, German, long test names) widens the
  // column instead of being cut.
  const Obj heading_font = tk::style_font("Desc.Treeview.Heading", "TkHeadingFont");
  cell_font_ = tk::style_font("Desc.Treeview");
  for (const auto& c : kColumns) {
    const std::string heading = c.heading_key ? tr(c.heading_key) : std::string();
    // Adds one entry per column, 0 where there is no heading, because fit_columns reads this list
    // by column index.
    heading_px_.push_back(heading.empty() ? 0 : tk::font_measure(heading_font, heading));
    tree_.heading(c.id, {{"-text", heading}, {"-anchor", "center"}});
    tree_.column(c.id, {{"-anchor", c.anchor}, {"-stretch", c.stretch ? 1 : 0}});
  }
  fit_columns();
  const std::string bg = theme_bg();
  // Rows get their colours through the tag that redraw takes from colour_name. A tag name without
  // a configuration here would leave the row in the plain colours of the style.
  tree_.tag_configure("kept", {{"-background", theme_colour("test_green", "#c8e6c9")}});
  tree_.tag_configure("lost", {{"-background", theme_colour("test_yellow", "#fff3c4")}});
  tree_.tag_configure("plain", {{"-background", bg}});
  tree_.tag_configure("blocked", {{"-background", bg}, {"-foreground", theme_colour("primary_faded", "#9e9e9e")}});
  tk::ttk::link_scrollbar(tree_, vbar_);
  // The columns are as wide as their texts, which in German or at large sizes is wider than the
  // window: the table takes the tab's width, never asks for more (so the scroll bar and the last
  // columns are never pushed out of it), and scrolls sideways to what it cannot show.
  tk::Interp::get().cmd("grid", "propagate", table_frame_.path(), 0);
  tk::ttk::link_scrollbar(tree_, hbar_, false);
  // Set after link_scrollbar so that this command is the one in force. It receives the visible
  // range as two fractions: 0 and 1 mean all columns fit and the bar is hidden, 0 and 0.7 mean the
  // right part is cut off and the bar is shown.
  tree_.configure({{"-xscrollcommand", tree_.command_with_args(
                                           [this](const std::vector<Obj>& args) {
                                             if (args.size() < 2) return Obj();
                                             const double first = args[0].to_double(), last = args[1].to_double();
                                             hbar_.set(first, last);
                                             if (first <= 0.0 && last >= 1.0) hbar_.grid_remove();
                                             else hbar_.grid({{"-row", 1}, {"-column", 0}, {"-sticky", "ew"}});
                                             return Obj();
                                           },
                                           "mcorr table xscroll")}});
  table_frame_.grid_columnconfigure(0, {{"-weight", 1}});
  table_frame_.grid_rowconfigure(0, {{"-weight", 1}});
  tree_.grid({{"-row", 0}, {"-column", 0}, {"-sticky", "nsew"}});
  vbar_.grid({{"-row", 0}, {"-column", 1}, {"-sticky", "ns"}});
  // The class bindings stay: with -selectmode none a click selects nothing, and a heading's
  // separator can still be dragged.
  tree_.bind("<Button-1>", [this](tk::Event& e) { click_table(e.x, e.y); });
  // The summary and the change line wrap at their own width, however wide the tab.
  change_.bind("<Configure>", [this](tk::Event& e) {
    // A width of 600 gives a wraplength of 592. Very small widths, as reported before the layout
    // is done, are skipped: at 8 px or less the result would be zero or negative, which Tk takes
    // as no wrapping at all.
    if (e.width > 20) change_.configure({{"-wraplength", e.width - 8}});
  });
  summary_.configure({{"-justify", "left"}});
  summary_.bind("<Configure>", [this](tk::Event& e) {
    if (e.width > 20) summary_.configure({{"-wraplength", e.width - 8}});
  });
  sentence_box_.pack({{"-side", "top"}, {"-fill", "x"}, {"-padx", 8}, {"-pady", Obj::list({4, 8})}});
  sentence_.pack({{"-fill", "x"}, {"-padx", 4}, {"-pady", 4}});

  // Below the bar the table keeps a heading and kLeastTableRows rows; where the window is lower,
  // the tab scrolls. A text that wraps anew or a part shown or hidden changes what the rest asks.
  for (const tk::Widget& w : {tk::Widget(action_bar_), tk::Widget(summary_), tk::Widget(change_),
                              tk::Widget(sentence_box_), tk::Widget(empty_)})
    page_.refit_on_resize(w);
  // Evaluated as a callback, so it follows the current fonts and visible parts. With the body
  // hidden, the page's own request is enough. Otherwise the table's share is the heading, the
  // least rows and the horizontal bar, which is counted even while hidden, so its coming and going
  // does not change the minimum.
  page_.set_least_height([this] {
    if (!body_shown()) return page_.body().winfo_reqheight();
    const int heading = tk::font_metrics(tk::style_font("Desc.Treeview.Heading", "TkHeadingFont"), "-linespace") + 8;
    // At least 1, so a style without a usable row height still gives a positive value.
    const int row = std::max(1, tk::Style().lookup("Desc.Treeview", "-rowheight").to_int());
    return least_height_with(page_.body(), table_frame_, heading + kLeastTableRows * row + hbar_.winfo_reqheight());
  });

  refresh({}, qstats, cstats);
}

// Destroying the frame takes its child widgets along. Tk may already be shutting down, and an
// exception must not leave a destructor, so errors are swallowed.
MultiplicityContentFrameWidget::~MultiplicityContentFrameWidget() {
  try {
    frame_.destroy();
  } catch (...) {
  }
}

void MultiplicityContentFrameWidget::message(const std::string& type, const std::string& text) {
  const std::string title = tr("nav_mcorr_title");
  // The owner's message function is preferred. The fallback creates a temporary handle that ends
  // with the statement, while its window lives on. Note the different argument order of the two
  // calls.
  if (ctx_.show_message) ctx_.show_message(type, title, text);
  else CustomMessageWindow(frame_, title, text, type);
}

// The filter choices are derived from the results, so the box gets its new values before the
// current filter is set in it. The variable list is not used.
void MultiplicityContentFrameWidget::refresh(const VarList&, const ResultList& qstats, const ResultList& cstats) {
  model_.refresh(qstats, cstats);
  filter_box_.values(model_.filter_values());
  filter_box_.set(model_.filter());
  recompute();
}

// Anything but a JSON object is ignored and leaves the current choices in place. There is no
// chosen_since here, because restoring a saved state is not a change by the user.
void MultiplicityContentFrameWidget::set_state(const nlohmann::json& state) {
  if (!state.is_object()) return;
  model_.set_state(state);
  method_box_.set(model_.method_label());
  recompute();
}

// An error is reported but does not stop the update: the entry and the table are still brought in
// line with the model, which also puts back the level in force after a refused text.
void MultiplicityContentFrameWidget::recompute() {
  if (auto error = model_.recompute()) message("ERROR", *error);
  if (alpha_entry_.get() != model_.alpha_text()) alpha_entry_.set(model_.alpha_text());
  redraw();
}

// Rebuilds the table from the model. The rows and the id map are cleared together, so no id can
// point to a row of an earlier drawing. Either the body or the empty notice is packed; the manager
// checks avoid packing again what is already in place.
void MultiplicityContentFrameWidget::redraw() {
  tree_.clear();
  item_rows_.clear();
  if (model_.empty()) {
    if (body_.winfo_manager() == "pack") body_.pack_forget();
    empty_.configure({{"-text", MultipleComparisonsModel::empty_text()}});
    if (empty_.winfo_manager() != "pack")
      empty_.pack({{"-in", page_.body().path()},
                   {"-side", "top"},
                   {"-fill", "both"},
                   {"-expand", 1},
                   {"-padx", 20},
                   {"-pady", 40}});
    return;
  }
  if (empty_.winfo_manager() == "pack") empty_.pack_forget();
  if (body_.winfo_manager() != "pack")
    body_.pack({{"-in", page_.body().path()}, {"-side", "top"}, {"-fill", "both"}, {"-expand", 1}});
  for (const McorrCells& c : model_.shown()) {
    // The id carries the model's row number, not the position in the table, so a click finds the
    // right result while a filter hides others: model row 12 is "r12" even if it is shown first.
    const std::string id = "r" + std::to_string(c.row);
    const std::vector<std::string> values{c.pick, c.test, c.variables, c.raw, c.adjusted, c.verdict, c.note};
    tree_.cmd("insert", "", "end", "-id", id, "-values", Obj(values), "-tags",
              Obj(std::vector<std::string>{colour_name(c.colour)}));
    item_rows_[id] = c.row;
  }
  fit_columns();
  summary_.configure({{"-text", model_.summary()}});
  // Between the summary and the table, while the family is not the one the user chose.
  const std::string change = model_.family_change_text();
  change_.configure({{"-text", change}});
  if (change.empty() && change_shown()) change_.pack_forget();
  else if (!change.empty() && !change_shown())
    change_.pack(
        {{"-side", "top"}, {"-fill", "x"}, {"-padx", 8}, {"-pady", Obj::list({0, 4})}, {"-after", summary_.path()}});
  // The text widget is disabled against typing and would ignore the program's own edits too, so it
  // is opened just for the replacement.
  sentence_.configure({{"-state", "normal"}});
  sentence_.erase("1.0", "end");
  sentence_.insert("end", model_.sentence());
  sentence_.configure({{"-state", "disabled"}});
}

// Runs after each redraw that has rows, since the widest cell may have changed. The column without
// a heading gets the same width and minimum width; the others pass their base width, heading width
// and shown cell texts to fit_fixed_column.
void MultiplicityContentFrameWidget::fit_columns() {
  const auto shown = model_.shown();
  for (std::size_t j = 0; j < std::size(kColumns); ++j) {
    const auto& c = kColumns[j];
    if (!c.heading_key) {
      tree_.column(c.id, {{"-width", c.width}, {"-minwidth", c.width}});
      continue;
    }
    std::vector<std::string> cells;
    cells.reserve(shown.size());
    for (const McorrCells& r : shown) {
      const std::string* text[] = {&r.pick, &r.test, &r.variables, &r.raw, &r.adjusted, &r.verdict, &r.note};
      cells.push_back(*text[j]);
    }
    fit_fixed_column(tree_, c.id, c.width, heading_px_[j], cell_font_, cells);
  }
}

// Returns -1 for an unknown id, including the empty one Tk gives for a point below the last row.
int MultiplicityContentFrameWidget::row_of_item(const std::string& item) const {
  const auto it = item_rows_.find(item);
  return it == item_rows_.end() ? -1 : static_cast<int>(it->second);
}

// Only a click on a cell of the first column toggles a row; headings, separators and the other
// columns are ignored. The table shows no tree column, so "#1" is "pick".
void MultiplicityContentFrameWidget::click_table(int x, int y) {
  if (tree_.cmd("identify", "region", x, y).str() != "cell") return;
  if (tree_.cmd("identify", "column", x, y).str() != "#1") return;
  const int row = row_of_item(tree_.cmd("identify", "item", x, y).str());
  if (row < 0) return;
  const nlohmann::json before = model_.get_state();
  if (model_.toggle(static_cast<std::size_t>(row))) recompute();
  chosen_since(before);
}

void MultiplicityContentFrameWidget::select_shown() {
  const nlohmann::json before = model_.get_state();
  model_.select_shown();
  recompute();
  chosen_since(before);
}

void MultiplicityContentFrameWidget::clear_selection() {
  const nlohmann::json before = model_.get_state();
  model_.clear_shown();
  recompute();
  chosen_since(before);
}

// Compares whole states instead of trusting that an action changed something: choosing the same
// method again or leaving the level entry untouched does not mark the project as changed. Callers
// must take the copy before they touch the model.
void MultiplicityContentFrameWidget::chosen_since(const nlohmann::json& before) {
  // The family, its procedure and its level are the user's choices, saved with the project.
  if (model_.get_state() != before && ctx_.mark_dirty) ctx_.mark_dirty();
}

// The wheel binding covers the whole application, so an event can arrive when the table no longer
// exists.
void MultiplicityContentFrameWidget::scroll_table(int units) {
  if (units == 0 || !tree_.exists()) return;
  tree_.cmd("yview", "scroll", units, "units");
}

void MultiplicityContentFrameWidget::bind_scroll_wheel() {
  tk::Interp::get().bind_wheel(
      "all", [this](tk::Event& e) { scroll_table(scroll_units_from_event(e)); }, true);
}

void MultiplicityContentFrameWidget::export_table() {
  if (model_.family().empty()) {
    message("ERROR", tr("mcorr_msg_nothing_selected"));
    return;
  }
  tk::FileDialogOptions o;
  o.title = tr("mcorr_btn_export");
  o.default_extension = ".docx";
  o.filetypes = {{tr("filetype_word_doc"), {"*.docx"}}};
  o.parent = frame_.path();
  const auto path = tk::dialogs().save_file(o);
  // No path means the dialog was cancelled, which is neither an error nor worth a message.
  if (!path || path->empty()) return;
  try {
    const report::Document doc = model_.export_document();
    // The entry and the table are brought in line with the model again after the document is
    // built, so the tab shows the same state as the model does at the time of saving.
    if (alpha_entry_.get() != model_.alpha_text()) alpha_entry_.set(model_.alpha_text());
    redraw();
    const report::SaveOutcome saved = doc.save(*path);
    // A failed save is returned, not thrown. Turning it into an exception sends it through the
    // same log entry and message as a failure while building the document.
    if (!saved) throw std::runtime_error(saved.error);
    module_log<"multiplicity_tab">()->info("export_table: saved {} row(s) to '{}'", model_.family().size(), *path);
    message("INFO", tr("msg_report_saved", {{"file_path", *path}}));
  } catch (const std::exception& e) {
    module_log<"multiplicity_tab">()->error("export_table: failed for '{}': {}", *path, e.what());
    message("ERROR", tr("mcorr_msg_failed", {{"error", std::string(e.what())}}));
  }
}

}  // namespace tvx::gui
