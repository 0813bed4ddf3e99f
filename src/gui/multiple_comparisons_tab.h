#pragma once
// The Multiple Comparisons tab: every result of the two statistics tabs whose test yields one
// p-value, ticked into one family, corrected by one procedure at one level, with raw and adjusted
// p-values and a verdict per row, a summary line, the methods sentence and the .docx export.
//
// Tk thread only, all inline: the correction of a family is cheap. The rows, ticks and texts are
// the headless MultipleComparisonsModel; this class shows them.
#include <map>
#include <string>
#include <vector>

#include "gui/content_tabs.h"
#include "gui/flow_bar.h"
#include "gui/scrolled_page.h"
#include "gui/tab_host.h"
#include "tk/widgets.h"
#include "workspace/multiple_comparisons_model.h"

namespace tvx::gui {

class MultiplicityContentFrameWidget : public ContentTab {
 public:
  MultiplicityContentFrameWidget(const TabContext& ctx, const ResultList& qstats, const ResultList& cstats);
  ~MultiplicityContentFrameWidget() override;

  const tk::Widget& frame() const override { return frame_; }

  // --- Tab protocol ----------------------------------------------------------------------------
  void refresh(const VarList& desc_vars, const ResultList& qstats, const ResultList& cstats) override;
  nlohmann::json get_state() const override { return model_.get_state(); }
  void set_state(const nlohmann::json& state) override;
  // Adds the wheel bindings beside the existing ones; unbind_scroll (the base's) removes them.
  void bind_scroll_wheel() override;

  // --- Actions ---------------------------------------------------------------------------------
  void export_table();
  void select_shown();
  void clear_selection();
  // Marks the project modified when the state differs from `before`, taken ahead of a choice.
  void chosen_since(const nlohmann::json& before);
  // A primary-button click at (x, y) in the table: ticks only in the first column of a row.
  void click_table(int x, int y);
  // A wheel step of `units` rows (0 does nothing).
  void scroll_table(int units);

  // --- For tests -------------------------------------------------------------------------------
  const MultipleComparisonsModel& model() const { return model_; }
  const tk::ttk::Combobox& method_box() const { return method_box_; }
  const tk::ttk::Entry& alpha_entry() const { return alpha_entry_; }
  const tk::ttk::Combobox& filter_box() const { return filter_box_; }
  const tk::ttk::Button& select_button() const { return select_btn_; }
  const tk::ttk::Button& clear_button() const { return clear_btn_; }
  const tk::ttk::Button& export_button() const { return export_btn_; }
  const tk::ttk::Treeview& table() const { return tree_; }
  const tk::ttk::Scrollbar& table_scrollbar() const { return vbar_; }
  // The table's sideways bar: shown while its columns are wider than the tab.
  const tk::ttk::Scrollbar& sideways_bar() const { return hbar_; }
  const tk::ttk::Label& summary_label() const { return summary_; }
  // The line saying that the family changed and was corrected again; packed only while it did.
  const tk::ttk::Label& change_label() const { return change_; }
  bool change_shown() const { return change_.winfo_manager() == "pack"; }
  const tk::Text& sentence_area() const { return sentence_; }
  const tk::ttk::Label& empty_label() const { return empty_; }
  bool body_shown() const { return body_.winfo_manager() == "pack"; }
  // The view the tab's parts scroll in where the window is too low for them.
  const ScrolledPage& page() const { return page_; }
  // The row index behind a table item, -1 for none.
  int row_of_item(const std::string& item) const;
  // The items shown, in order.
  std::vector<std::string> items() const { return tree_.children(); }

 private:
  void recompute();
  void redraw();
  void fit_columns();
  void message(const std::string& type, const std::string& text);

  TabContext ctx_;
  MultipleComparisonsModel model_;

  tk::ttk::Frame frame_;
  // The rows the table keeps below the bar, the summary and the sentence however low the window.
  static constexpr int kLeastTableRows = 5;
  // Made before the parts it holds, so they stack above its view.
  ScrolledPage page_;
  FlowBar action_bar_;
  tk::ttk::Label method_caption_;
  tk::ttk::Combobox method_box_;
  tk::ttk::Label alpha_caption_;
  tk::ttk::Entry alpha_entry_;
  tk::ttk::Label show_caption_;
  tk::ttk::Combobox filter_box_;
  tk::ttk::Button select_btn_, clear_btn_, export_btn_;

  tk::ttk::Frame body_;
  tk::ttk::Label summary_;
  tk::ttk::Label change_;
  tk::ttk::Frame table_frame_;
  tk::ttk::Treeview tree_;
  tk::ttk::Scrollbar vbar_;
  tk::ttk::Scrollbar hbar_;
  tk::ttk::Labelframe sentence_box_;
  tk::Text sentence_;
  tk::ttk::Label empty_;

  // Item ids are our own ("r0", "r1", ...): a row key holds user text, "|" and "#".
  std::map<std::string, std::size_t> item_rows_;
  // Per column: the width its heading needs, and the font its cells are drawn in.
  std::vector<int> heading_px_;
  tk::Obj cell_font_;
};

}  // namespace tvx::gui
