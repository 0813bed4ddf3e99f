/*
 * Lets the user sort the table's variables into an outcome and predictors and starts a predictor
 * search with them. A click or key changes model_, and refresh_all() then rewrites the lists and
 * the outcome label from it; the widgets keep no data of their own. Both lists show the model's
 * names in the model's order, so a selected line number can be passed to the model as an index.
 * Names stand for variables until run() looks them up in name_to_obj_ and hands them to the host,
 * which does the searching.
 */
#include "gui/find_predictor_window.h"

#include <algorithm>

#include "core/font_table.h"
#include "core/i18n.h"
#include "core/log.h"
#include "core/process_state.h"
#include "gui/pellor_style.h"
#include "tk/dialogs.h"
#include "tk/interp.h"
#include "tk/window_helpers.h"
#include "workspace/predictor_search_job.h"

namespace tvx::gui {

namespace {

using tk::Obj;

// In browse mode a click selects a single line; several are selected only by selection_set from
// the code, as the select-all buttons do. With -exportselection on, selecting in one list clears
// the selection in the other.
tk::Options predictor_listbox_options() {
  return {{"-selectmode", "browse"}, {"-exportselection", 1}, {"-activestyle", "dotbox"},
          {"-height", 12},           {"-width", 30},          {"-font", role_font("text_font")}};
}

tk::Options window_button(const std::string& key) {
  return {{"-text", tr(key)}, {"-style", "nav_not_selected.TButton"}};
}

// Negative numbers are dropped before the cast, since -1 as a size_t would become a huge index.
std::vector<std::size_t> selected_indices(const tk::Listbox& list) {
  std::vector<std::size_t> out;
  for (int i : list.curselection())
    if (i >= 0) out.push_back(static_cast<std::size_t>(i));
  return out;
}

// Rewrites the whole list, which also drops its selection; whoever needs the selected lines must
// read them before a refresh.
void show_names(const tk::Listbox& list, const std::vector<std::string>& names) {
  list.erase(0, "end");
  if (!names.empty()) list.insert("end", names);
}

}  // namespace

// The model starts empty and gets its names in the body, after duplicates are sorted out. Members
// are initialised in the order of their declaration, whatever the order written here, so a parent
// widget has to be declared before the widgets placed in it.
FindPredictorFrame::FindPredictorFrame(const tk::Toplevel& master, int main_w_width, const VarList& variables,
                                       FindPredictorHost host)
    : master_(tk::Toplevel::from_path(master.path())),
      main_w_width_(main_w_width),
      host_(std::move(host)),
      model_(std::vector<std::string>{}),
      main_(master_, {{"-style", "content_frame.TFrame"}}),
      lbl_all_data_(main_, {{"-text", tr("lbl_all_data")}, {"-style", "PlotEditor.TLabelframe"}}),
      right_(main_, {{"-style", "content_frame.TFrame"}}),
      lbl_outcome_field_(right_, {{"-text", tr("lbl_outcome_field")}, {"-style", "PlotEditor.TLabelframe"}}),
      lbl_predictors_field_(right_, {{"-text", tr("lbl_predictors_field")}, {"-style", "PlotEditor.TLabelframe"}}),
      all_var_listbox_(lbl_all_data_, predictor_listbox_options()),
      selected_var_listbox_(lbl_predictors_field_, predictor_listbox_options()),
      left_buttons_(lbl_all_data_, {{"-style", "content_frame.TFrame"}}),
      btn_select_all_(left_buttons_, window_button("btn_select_all")),
      btn_deselect_all_(left_buttons_, window_button("btn_deselect_all")),
      btn_add_selected_(left_buttons_, window_button("btn_add_selected")),
      lbl_selected_colon_(lbl_outcome_field_, {{"-text", tr("lbl_selected_colon")}, {"-font", role_font("text_font")}}),
      outcome_label_(lbl_outcome_field_, {{"-text", ""}, {"-font", role_font("text_font")}}),
      btn_clear_(lbl_outcome_field_, window_button("btn_clear")),
      right_buttons_(lbl_predictors_field_, {{"-style", "content_frame.TFrame"}}),
      btn_select_all_predictors_(right_buttons_, window_button("btn_select_all")),
      btn_deselect_all_predictors_(right_buttons_, window_button("btn_deselect_all")),
      btn_remove_selected_(right_buttons_, window_button("btn_remove_selected")),
      btn_find_predictor_(main_, window_button("btn_find_predictor")) {
  tk::set_window_icon(master_, get_icon_path(), get_icon_png_path());

  // The lists, the model and name_to_obj_ all work by name, so a name can stand for one variable
  // only; the others are left out and logged.
  std::vector<std::string> dropped;
  std::vector<std::string> names;
  for (auto& [name, v] : find_predictor_names(variables, &dropped)) {
    names.push_back(name);
    name_to_obj_.emplace(name, v);
  }
  for (const auto& d : dropped)
    module_log<"cstats">()->warn("FindPredictorFrame: '{}' is left out: another variable has the same name", d);
  // Each name given to the model was entered in name_to_obj_ just before, which is what lets run()
  // use at() on the model's names.
  model_ = FindPredictorModel(std::move(names));

  main_.pack({{"-fill", "both"}, {"-expand", 1}});
  // The shared -uniform group with equal weights keeps both columns equally wide, however long the
  // texts in one of them are.
  main_.grid_columnconfigure(0, {{"-weight", 1}, {"-uniform", "column"}});
  main_.grid_columnconfigure(1, {{"-weight", 1}, {"-uniform", "column"}});
  main_.grid_rowconfigure(0, {{"-weight", 1}});
  main_.grid_rowconfigure(1, {{"-weight", 1}});

  // Row 0, left: the list of all variables over its three equally wide buttons.
  lbl_all_data_.grid({{"-row", 0}, {"-column", 0}, {"-sticky", "nsew"}, {"-padx", 4}, {"-pady", 4}});
  // Packed before the list on purpose: the packer serves widgets in order, so in a low window the
  // list shrinks and the buttons keep their height.
  left_buttons_.pack({{"-side", "bottom"}, {"-fill", "x"}, {"-pady", Obj::list({6, 0})}});
  int column = 0;
  for (const tk::ttk::Button* b : {&btn_select_all_, &btn_deselect_all_, &btn_add_selected_}) {
    left_buttons_.grid_columnconfigure(column, {{"-weight", 1}, {"-uniform", "button"}});
    // The column number is raised only here, after the line above used it, so the buttons land in
    // columns 0, 1 and 2.
    b->grid({{"-row", 0}, {"-column", column++}, {"-sticky", "ew"}, {"-padx", 1}});
  }
  make_list(lbl_all_data_, all_var_listbox_);

  // Row 0, right: the outcome over the predictors, which take two shares of extra height.
  right_.grid({{"-row", 0}, {"-column", 1}, {"-sticky", "nsew"}, {"-padx", 4}, {"-pady", 4}});
  right_.grid_columnconfigure(0, {{"-weight", 1}});
  // Of 90 extra pixels, the outcome gets 30 and the predictors 60.
  right_.grid_rowconfigure(0, {{"-weight", 1}});
  right_.grid_rowconfigure(1, {{"-weight", 2}});
  lbl_outcome_field_.grid({{"-row", 0}, {"-column", 0}, {"-sticky", "nsew"}});
  lbl_predictors_field_.grid({{"-row", 1}, {"-column", 0}, {"-sticky", "nsew"}, {"-pady", Obj::list({6, 0})}});
  // The outcome's name takes the spare width, which keeps the clear button at the right edge.
  lbl_outcome_field_.grid_columnconfigure(1, {{"-weight", 1}});
  lbl_selected_colon_.grid({{"-row", 0}, {"-column", 0}, {"-sticky", "w"}, {"-padx", Obj::list({4, 4})}});
  outcome_label_.grid({{"-row", 0}, {"-column", 1}, {"-sticky", "ew"}});
  btn_clear_.grid({{"-row", 0}, {"-column", 2}, {"-sticky", "e"}, {"-padx", 4}, {"-pady", 4}});

  // As on the left, the buttons come before the list so that they are not the part cut off.
  right_buttons_.pack({{"-side", "bottom"}, {"-fill", "x"}, {"-pady", Obj::list({6, 0})}});
  for (const tk::ttk::Button* b : {&btn_select_all_predictors_, &btn_deselect_all_predictors_, &btn_remove_selected_})
    b->pack({{"-side", "left"}, {"-padx", Obj::list({0, 4})}});
  make_list(lbl_predictors_field_, selected_var_listbox_);

  // Row 1: the run button, centred.
  btn_find_predictor_.grid({{"-row", 1}, {"-column", 0}, {"-columnspan", 2}, {"-pady", 6}});

  // This and the following handlers hold `this`, so the frame has to stay at its address as long
  // as they are bound.
  all_var_listbox_.bind("<Double-Button-1>", [this](tk::Event&) { move_from_left(); });
  // The pointer's height goes along for the case that no line is selected.
  selected_var_listbox_.bind("<Double-Button-1>", [this](tk::Event& e) { remove_from_predictors(e.y); });
  all_var_listbox_.bind("<KeyPress>", [this](tk::Event& e) { key_nav(0, e.char_text); });
  selected_var_listbox_.bind("<KeyPress>", [this](tk::Event& e) { key_nav(1, e.char_text); });
  btn_select_all_.on_command([this] { left_select_all(); });
  btn_deselect_all_.on_command([this] { left_deselect_all(); });
  btn_add_selected_.on_command([this] { left_add_selected(); });
  btn_clear_.on_command([this] { clear_outcome(); });
  btn_select_all_predictors_.on_command([this] { select_all_predictors(); });
  btn_deselect_all_predictors_.on_command([this] { deselect_all_predictors(); });
  btn_remove_selected_.on_command([this] { remove_selected_predictors(); });
  btn_find_predictor_.on_command([this] { run(); });

  refresh_all();
  // A search may already be going on when the window opens; the run button then starts disabled. A
  // host without a `running` function counts as idle.
  set_running(host_.running && host_.running());
}

// The bar is packed first so that it keeps its width when the window gets narrow. Its handle ends
// with this function, but the Tk widget stays.
void FindPredictorFrame::make_list(const tk::Widget& parent, const tk::Listbox& list) {
  tk::ttk::Scrollbar bar(parent, {{"-orient", "vertical"}, {"-style", "Custom.Vertical.TScrollbar"}});
  bar.pack({{"-side", "right"}, {"-fill", "y"}});
  list.pack({{"-side", "left"}, {"-fill", "both"}, {"-expand", 1}});
  tk::ttk::link_scrollbar(list, bar);
}

// Worked out from the main window's width, not this window's; run() passes it on to the search.
double FindPredictorFrame::figure_width() const { return batch_figure_width(main_w_width_); }

// --- The three places --------------------------------------------------------------------------

void FindPredictorFrame::refresh_outcome() {
  // The grey hint exists only in the label. The model's outcome stays empty, so run() still sees
  // that none was chosen.
  if (const auto& o = model_.outcome()) outcome_label_.configure({{"-text", *o}, {"-foreground", "black"}});
  else outcome_label_.configure({{"-text", tr("lbl_click_select_outcome")}, {"-foreground", "#666"}});
}

void FindPredictorFrame::refresh_predictors() { show_names(selected_var_listbox_, model_.predictors()); }

void FindPredictorFrame::refresh_all() {
  show_names(all_var_listbox_, model_.all());
  refresh_outcome();
  refresh_predictors();
}

// Replays an earlier choice as moves out of the left list, the outcome first, because the model
// gives the first moved name the outcome's place. Names no longer in the list are skipped.
void FindPredictorFrame::restore_picks(const std::optional<std::string>& outcome,
                                       const std::vector<std::string>& predictors) {
  const auto move = [this](const std::string& name) {
    // The position is looked up anew for each name, since an earlier move can shift the lines
    // after it.
    const auto& all = model_.all();
    const auto it = std::find(all.begin(), all.end(), name);
    if (it != all.end()) model_.move_from_left(static_cast<std::size_t>(it - all.begin()));
  };
  // Without its outcome the first predictor would take the outcome's place: none are restored.
  if (!outcome) return;
  move(*outcome);
  // If the wanted outcome did not get its place, for instance because that variable is gone, the
  // predictors are not moved.
  if (model_.outcome() != outcome) return;
  for (const auto& name : predictors) move(name);
  refresh_all();
}

void FindPredictorFrame::left_select_all() {
  // The end of the range is inclusive, so three names give 0 to 2; the size test keeps an empty
  // list from asking for 0 to -1.
  if (all_var_listbox_.size() > 0) all_var_listbox_.selection_set(0, all_var_listbox_.size() - 1);
}

void FindPredictorFrame::left_deselect_all() { all_var_listbox_.selection_clear(); }

void FindPredictorFrame::left_add_selected() {
  // Read before the model changes, as the refresh below clears the selection.
  const auto sel = selected_indices(all_var_listbox_);
  if (sel.empty()) return;
  model_.add_selected(sel);
  refresh_all();
}

// Runs on a double click, whose first press has already selected the line through Tk's own listbox
// binding. Only the first selected line is moved, even if select-all had marked more.
void FindPredictorFrame::move_from_left() {
  const auto sel = selected_indices(all_var_listbox_);
  if (sel.empty()) return;
  model_.move_from_left(sel.front());
  refresh_all();
}

// The selection decides; `y`, in pixels from the top of the list, counts only when nothing is
// selected. Tk's "nearest" gives the closest visible line, so with three short lines a double
// click in the space below them yields index 2, the last one.
void FindPredictorFrame::remove_from_predictors(int y) {
  auto sel = selected_indices(selected_var_listbox_);
  if (sel.empty()) {
    if (selected_var_listbox_.size() == 0) return;
    const int nearest = selected_var_listbox_.cmd("nearest", y).to_int();
    if (nearest < 0) return;
    sel.push_back(static_cast<std::size_t>(nearest));
  }
  model_.remove_predictors(sel);
  refresh_all();
}

void FindPredictorFrame::clear_outcome() {
  model_.clear_outcome();
  refresh_all();
}

void FindPredictorFrame::select_all_predictors() {
  // Marks lines only; the model changes when the remove button is pressed.
  if (selected_var_listbox_.size() > 0) selected_var_listbox_.selection_set(0, selected_var_listbox_.size() - 1);
}

void FindPredictorFrame::deselect_all_predictors() { selected_var_listbox_.selection_clear(); }

void FindPredictorFrame::remove_selected_predictors() {
  // Unlike the double click, the button has no pointer position to fall back on: without a
  // selection nothing happens.
  const auto sel = selected_indices(selected_var_listbox_);
  if (sel.empty()) return;
  model_.remove_predictors(sel);
  refresh_all();
}

// Jumps to the name that type_ahead finds for the typed character, starting from the first
// selected line or from none. List 0 is the left one, any other number the predictors. Without a
// match the selection stays.
void FindPredictorFrame::key_nav(int list, const std::string& character) {
  const tk::Listbox& box = list == 0 ? all_var_listbox_ : selected_var_listbox_;
  const auto sel = box.curselection();
  const auto items = list == 0 ? model_.all() : model_.predictors();
  const auto found = FindPredictorModel::type_ahead(
      items, sel.empty() ? std::nullopt : std::optional<std::size_t>(static_cast<std::size_t>(sel.front())), character);
  if (!found) return;
  // selection_set adds to what is selected, so the old line has to be cleared first.
  box.selection_clear();
  box.selection_set(static_cast<int>(*found));
  box.see(static_cast<int>(*found));
}

// --- The run -----------------------------------------------------------------------------------

void FindPredictorFrame::set_running(bool running) {
  // "!disabled" clears that one ttk state flag and leaves the others, such as focus, untouched.
  btn_find_predictor_.cmd("state", running ? "disabled" : "!disabled");
}

void FindPredictorFrame::run() {
  // Asked again although the button is disabled during a search, because the host's search can
  // have begun after the button was last set.
  if (host_.running && host_.running()) return;
  const auto& outcome = model_.outcome();
  if (!outcome) {
    tk::dialogs().message(tk::MessageKind::warning, tr("msg_no_outcome_title"), tr("msg_no_outcome_body"),
                          master_.path());
    return;
  }
  // The variables are looked up by name only now; predictors keep the order in which the model
  // lists them.
  const StatvarPtr outcome_var = name_to_obj_.at(*outcome);
  StatvarList predictors;
  for (const auto& name : model_.predictors()) predictors.push_back(name_to_obj_.at(name));
  // The question comes up only when no predictor was chosen. No ends the run here; yes goes on
  // with an empty list.
  if (predictors.empty() &&
      !tk::dialogs().ask_yes_no(tr("msg_no_predictors_title"), tr("msg_no_predictors_body"), master_.path()))
    return;
  module_log<"cstats">()->info("FindPredictorFrame._run: outcome='{}' predictors={}", *outcome,
                               name_list_text(model_.predictors()));
  // The button is disabled only if the host reports that the search started, so after a refusal
  // the user can try again. Enabling it later takes a call of set_running(false).
  if (host_.start_search && host_.start_search(outcome_var, predictors, figure_width())) set_running(true);
}

}  // namespace tvx::gui
