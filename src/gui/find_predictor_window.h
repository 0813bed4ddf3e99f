#pragma once
// The Find Predictor window: the user picks one outcome and any number of predictors from "All
// data", and "Find Predictor" starts the predictor search on the main window's background runner.
// The search goes on when the window closes; its result joins the end of the Custom Statistics
// list and the tab shows it. While a batch or a search runs, the window's Find Predictor button is
// disabled, also in a window opened meanwhile.
//
// A thin view over FindPredictorModel (workspace/find_predictor_model.h): the three lists always
// show the model. Every box is the toolkit's own, through tk::dialogs().
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tk/widgets.h"
#include "workspace/find_predictor_model.h"
#include "workspace/variable_test_offer.h"

namespace tvx::gui {

// What the window asks of the Custom Statistics tab.
struct FindPredictorHost {
  // Starts the search with figures `width` wide; false when nothing was started.
  std::function<bool(const StatvarPtr& outcome, const StatvarList& predictors, double width)> start_search;
  // Whether a batch or a search runs now.
  std::function<bool()> running;
};

class FindPredictorFrame {
 public:
  FindPredictorFrame(const tk::Toplevel& master, int main_w_width, const VarList& variables, FindPredictorHost host);
  FindPredictorFrame(const FindPredictorFrame&) = delete;
  FindPredictorFrame& operator=(const FindPredictorFrame&) = delete;

  // --- The user's actions ------------------------------------------------------------------------
  void left_select_all();
  void left_deselect_all();
  void left_add_selected();
  // Double-click in the list of all variables.
  void move_from_left();
  // Double-click in the predictors list at height `y` of the list.
  void remove_from_predictors(int y);
  void clear_outcome();
  void select_all_predictors();
  void deselect_all_predictors();
  void remove_selected_predictors();
  // A key typed in list 0 (all variables) or 1 (predictors).
  void key_nav(int list, const std::string& character);
  // "Find Predictor".
  void run();
  // The Find Predictor button follows whether a batch or a search runs.
  void set_running(bool running);
  // Picks of an earlier window of the same data: the outcome, then the predictors, each moved
  // from the list of all variables as a double-click would; names not listed are passed over.
  void restore_picks(const std::optional<std::string>& outcome, const std::vector<std::string>& predictors);

  // --- For tests -------------------------------------------------------------------------------
  const FindPredictorModel& model() const { return model_; }
  const tk::Toplevel& master() const { return master_; }
  const tk::Listbox& all_list() const { return all_var_listbox_; }
  const tk::Listbox& predictor_list() const { return selected_var_listbox_; }
  const tk::ttk::Label& outcome_label() const { return outcome_label_; }
  const tk::ttk::Button& find_button() const { return btn_find_predictor_; }
  const tk::ttk::Button& add_selected_button() const { return btn_add_selected_; }
  const tk::ttk::Button& clear_button() const { return btn_clear_; }
  const tk::ttk::Button& remove_selected_button() const { return btn_remove_selected_; }
  double figure_width() const;

 private:
  void refresh_outcome();
  void refresh_predictors();
  void refresh_all();
  void make_list(const tk::Widget& parent, const tk::Listbox& list);

  tk::Toplevel master_;
  int main_w_width_;
  FindPredictorHost host_;
  FindPredictorModel model_;
  // Every listed name and its variable.
  std::map<std::string, StatvarPtr> name_to_obj_;

  tk::ttk::Frame main_;
  tk::ttk::Labelframe lbl_all_data_;
  tk::ttk::Frame right_;
  tk::ttk::Labelframe lbl_outcome_field_, lbl_predictors_field_;
  tk::Listbox all_var_listbox_, selected_var_listbox_;
  tk::ttk::Frame left_buttons_;
  tk::ttk::Button btn_select_all_, btn_deselect_all_, btn_add_selected_;
  tk::ttk::Label lbl_selected_colon_, outcome_label_;
  tk::ttk::Button btn_clear_;
  tk::ttk::Frame right_buttons_;
  tk::ttk::Button btn_select_all_predictors_, btn_deselect_all_predictors_, btn_remove_selected_;
  tk::ttk::Button btn_find_predictor_;
};

}  // namespace tvx::gui
