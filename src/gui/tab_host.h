#pragma once
// The five work tabs of the main window: their names, and the calls the main window makes on a
// built tab (the tab protocol). Each tab is a frame on the main window's parent, packed below
// the navigation bar when shown and forgotten when hidden.
#include <array>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/statvar.h"
#include "tk/widgets.h"

namespace tvx {
class StatAnalysis;
class CombinedPlot;
}  // namespace tvx

namespace tvx::gui {

using VarList = std::vector<std::shared_ptr<Statvar>>;
using ResultList = std::vector<std::shared_ptr<StatAnalysis>>;
using CombinedList = std::vector<std::shared_ptr<CombinedPlot>>;

enum class NavOption { DESC, QSTAT, CSTAT, MCORR, PCOMB };
inline constexpr std::array<NavOption, 5> kNavOptions{NavOption::DESC, NavOption::QSTAT, NavOption::CSTAT,
                                                      NavOption::MCORR, NavOption::PCOMB};

// "desc", "qstat", "cstat", "mcorr", "pcomb".
std::string_view nav_value(NavOption nav);
// The translation key of the tab's navigation button ("nav_desc_title", ...).
std::string_view nav_title_key(NavOption nav);
// The log line of a switch to the tab ("Navigation: switching to Quick Statistics").
std::string_view nav_switch_log(NavOption nav);

// A built tab, as the main window drives it. Each tab overrides the calls it takes; the others do
// nothing, as a tab without that operation is never asked for it.
class ContentTab {
 public:
  virtual ~ContentTab() = default;
  virtual const tk::Widget& frame() const = 0;

  virtual void bind_scroll_wheel() {}
  // Removes every application-wide wheel binding, whichever tab installed it.
  virtual void unbind_scroll();

  // Forgets the search text and the filters, as for a newly opened file; the next list the tab
  // is given is shown whole.
  virtual void clear_search() {}
  // Data Summary.
  virtual void update_vars(const VarList&) {}
  // Quick Statistics.
  virtual void init_stats(const ResultList&) {}
  // Quick and Custom Statistics.
  virtual void update_variables(const VarList&) {}
  virtual const ResultList* all_stats() const { return nullptr; }
  // Custom Statistics.
  virtual void refresh_stats(const ResultList&) {}
  virtual void draw_content() {}
  // Multiple Comparisons (desc_vars unused) and Plot Combiner.
  virtual void refresh(const VarList&, const ResultList&, const ResultList&) {}
  virtual nlohmann::json get_state() const { return nlohmann::json::object(); }
  virtual void set_state(const nlohmann::json&) {}

  void show() const;
  void hide() const;
  bool shown() const;
  void destroy() const { frame().destroy(); }
};

}  // namespace tvx::gui
