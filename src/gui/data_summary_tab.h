#pragma once
// The Data Summary tab as it stands before its variable panes exist: a table of the delivered
// variables with their type and main descriptives, filled while the descriptives run goes on.
#include <string>
#include <vector>

#include "gui/tab_host.h"

namespace tvx::gui {

// The cells of one row: name, type, N, missing, centre (mean, or the most frequent category)
// and spread (standard deviation, or the number of categories). Empty cells where the variable
// has no such value yet.
std::vector<std::string> summary_row(const Statvar& var);

class DataSummaryTab : public ContentTab {
 public:
  DataSummaryTab(const tk::Widget& parent, const VarList& vars);
  const tk::Widget& frame() const override { return frame_; }
  void update_vars(const VarList& vars) override;
  void bind_scroll_wheel() override;
  // The names in the table, top to bottom.
  std::vector<std::string> shown_names() const;
  const tk::ttk::Treeview& table() const { return tree_; }

 private:
  void relabel();
  tk::ttk::Frame frame_;
  tk::ttk::Label title_;
  tk::ttk::Treeview tree_;
  tk::ttk::Scrollbar scroll_;
  VarList vars_;
};

}  // namespace tvx::gui
