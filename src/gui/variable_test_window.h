#pragma once
// The Variable Test window: the user moves variables from "All data" to "Selected data", the
// tests that fit the selection appear as graded buttons with a tooltip each, and a test's button
// builds its set-up panel, whose run buttons start a batch in the Custom Statistics tab.
//
// A thin view: the lists' order, type-ahead and offer come from variable_test_offer, the panel
// from setup_panel (the same code the driver's `panel` command runs).
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tk/variable.h"
#include "tk/widgets.h"
#include "workspace/setup_panel.h"
#include "workspace/variable_test_offer.h"

namespace tvx::gui {

class CstatsContentFrameWidget;

class SelectStatVarFrame {
 public:
  SelectStatVarFrame(const tk::Toplevel& master, int main_w_width, VarList variables, CstatsContentFrameWidget& tab);
  ~SelectStatVarFrame();
  SelectStatVarFrame(const SelectStatVarFrame&) = delete;
  SelectStatVarFrame& operator=(const SelectStatVarFrame&) = delete;

  // List operations.
  void select_all_vars();
  void deselect_all_vars();
  void move_to_selected(int index);
  void move_to_all(int index);
  void key_navigation(int list, const std::string& character);

  void update_available_stats();
  void prepare_statistics(const std::string& test);
  // Presses run button K of the open panel (as its click does).
  void run_button(int button);
  // The run buttons follow whether a batch runs.
  void set_running(bool running);

  // --- For tests -------------------------------------------------------------------------------
  const tk::Toplevel& master() const { return master_; }
  const tk::Listbox& all_list() const { return all_list_; }
  const tk::Listbox& selected_list() const { return selected_list_; }
  const tk::Canvas& button_canvas() const { return canvas_; }
  const std::vector<OfferedTest>& offered() const { return offered_; }
  const std::vector<tk::ttk::Button>& test_buttons() const { return test_buttons_; }
  const SetupPanel* panel() const { return panel_.get(); }
  const tk::ttk::Frame& prep_frame() const { return prep_frame_; }
  // The widgets of run button K: its comboboxes (none for roles without one), subject combobox,
  // Bonferroni variable and the button.
  struct RunWidgets {
    int button = 0;
    std::vector<std::optional<tk::ttk::Combobox>> roles;
    std::optional<tk::ttk::Combobox> subject;
    std::shared_ptr<tk::Variable> bonferroni;
    std::optional<tk::ttk::Button> run;
    std::optional<tk::ttk::Label> note;  // the hint, pair label or raters of a special frame
  };
  const std::vector<RunWidgets>& run_widgets() const { return runs_; }
  // The tooltip window while one is shown.
  std::optional<tk::Toplevel> tooltip() const;
  std::string tooltip_text() const { return tip_text_; }
  double figure_width() const;

 private:
  void fill_lists();
  // The set-up panel's run buttons: one line of widgets per run, a frame below it for what does
  // not wrap with them, and the lines wrapped into rows once every widget has its size.
  struct RunLine;
  RunWidgets build_run(const tk::ttk::Labelframe& frame, const PanelView& view, const RunView& run,
                       std::vector<RunLine>& lines);
  void add_role_widgets(const RunView& run, RunLine& line, const tk::ttk::Frame& under, RunWidgets& w);
  void bind_role_boxes(const RunView& run, RunWidgets& w);
  void add_subject_and_correction(const PanelView& view, const RunView& run, const tk::ttk::Frame& under,
                                  bool beside_subject, RunWidgets& w);
  void wrap_run_lines(const std::vector<RunLine>& lines);
  // The test names wrap to the button column's width (its canvas' width `column`).
  void fit_test_names(int column);
  void show_tooltip(const std::string& text, int x_root, int y_root);
  void move_tooltip(int x_root, int y_root);
  void hide_tooltip();

  tk::Toplevel master_;
  int main_w_width_;
  VarList variables_;
  CstatsContentFrameWidget& tab_;

  tk::ttk::Frame list_frame_;
  tk::ttk::Labelframe all_box_, selected_box_, stats_box_;
  tk::Listbox all_list_, selected_list_;
  tk::ttk::Button select_all_, deselect_all_;
  tk::Canvas canvas_;
  tk::ttk::Frame stats_button_frame_;
  tk::ttk::Frame prep_frame_;

  std::vector<OfferedTest> offered_;
  std::vector<tk::ttk::Button> test_buttons_;
  // Per grade style of the shown buttons: the pixels a button adds around its text, and the wrap
  // length its wrapping style has now.
  std::map<std::string, int> text_margin_;
  std::map<std::string, int> wrap_length_;
  std::unique_ptr<SetupPanel> panel_;
  std::vector<RunWidgets> runs_;
  TypeAhead type_ahead_;
  std::optional<tk::Toplevel> tip_;
  std::string tip_text_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tvx::gui
