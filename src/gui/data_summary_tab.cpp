#include "gui/data_summary_tab.h"

#include <algorithm>
#include <cmath>

#include "core/i18n.h"
#include "core/number_format.h"
#include "gui/scroll_units.h"
#include "tk/interp.h"

namespace tvx::gui {

namespace {

using tk::Obj;

std::string cell(const Descriptives& d, const std::string& key) {
  const DescriptiveValue* v = d.find(key);
  if (!v) return "";
  if (const auto* i = std::get_if<std::int64_t>(v)) return std::to_string(*i);
  if (const auto* x = std::get_if<double>(v)) return std::isfinite(*x) ? format_number(*x, ".3f") : python_repr(*x);
  if (const auto* b = std::get_if<bool>(v)) return *b ? "True" : "False";
  if (const auto* s = std::get_if<std::string>(v)) return *s;
  return "";
}

const std::vector<std::string> kColumns{"name", "type", "n", "missing", "centre", "spread"};

std::vector<std::string> headings() {
  if (get_language() == "de") return {"Variable", "Typ", "N", "Fehlend", "Mittelwert / häufigste", "SD / Kategorien"};
  return {"Variable", "Type", "N", "Missing", "Mean / most frequent", "SD / categories"};
}

}  // namespace

std::vector<std::string> summary_row(const Statvar& var) {
  const auto& d = var.descriptives;
  const bool continuous = var.type == Statvar::TYPE_CONTINUOUS;
  return {var.name,
          var.type,
          cell(d, "N"),
          cell(d, "missing"),
          continuous ? cell(d, "mean") : cell(d, "top_categ"),
          continuous ? cell(d, "STD") : cell(d, "nr_categ")};
}

DataSummaryTab::DataSummaryTab(const tk::Widget& parent, const VarList& vars)
    : frame_(parent, {{"-padding", 12}}),
      title_(frame_, {{"-text", ""}, {"-style", "Header.TLabel"}}),
      tree_(frame_, {{"-columns", Obj(kColumns)}, {"-show", "headings"}, {"-selectmode", "browse"}}),
      scroll_(frame_, {{"-orient", "vertical"}}) {
  title_.pack({{"-side", "top"}, {"-anchor", "w"}, {"-pady", Obj::list({0, 8})}});
  scroll_.pack({{"-side", "right"}, {"-fill", "y"}});
  tree_.pack({{"-side", "left"}, {"-fill", "both"}, {"-expand", 1}});
  tk::ttk::link_scrollbar(tree_, scroll_);
  const std::vector<int> widths{220, 110, 70, 70, 200, 160};
  for (std::size_t i = 0; i < kColumns.size(); ++i)
    tree_.column(kColumns[i], {{"-width", widths[i]}, {"-anchor", i < 2 ? "w" : "e"}, {"-stretch", i == 0}});
  relabel();
  update_vars(vars);
}

void DataSummaryTab::relabel() {
  title_.configure({{"-text", tr("nav_desc_title")}});
  const auto h = headings();
  for (std::size_t i = 0; i < kColumns.size(); ++i) tree_.heading(kColumns[i], {{"-text", h[i]}});
}

void DataSummaryTab::update_vars(const VarList& vars) {
  // During a descriptives run the list only grows, one variable per call: add the new rows
  // instead of rebuilding the table, so each delivery costs the same however wide the file.
  const bool extends = vars.size() >= vars_.size() && std::equal(vars_.begin(), vars_.end(), vars.begin());
  if (!extends) tree_.clear();
  const std::size_t from = extends ? vars_.size() : 0;
  vars_ = vars;
  for (std::size_t i = from; i < vars_.size(); ++i) tree_.insert("", "end", {{"-values", Obj(summary_row(*vars_[i]))}});
}

void DataSummaryTab::bind_scroll_wheel() {
  auto& tcl = tk::Interp::get();
  tcl.unbind_wheel("all");
  const tk::Widget tree = tree_;
  tcl.bind_wheel("all", [tree](tk::Event& e) {
    if (!tree.exists()) return;
    const int units = scroll_units_from_event(e);
    if (units) tree.cmd("yview", "scroll", units, "units");
  });
}

std::vector<std::string> DataSummaryTab::shown_names() const {
  std::vector<std::string> names;
  for (const auto& id : tree_.children()) names.push_back(tree_.value(id, "name"));
  return names;
}

}  // namespace tvx::gui
