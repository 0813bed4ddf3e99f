#pragma once
// What every tab is built with (TabContext), and the one place that builds the Data Summary,
// Quick Statistics, Custom Statistics and Multiple Comparisons tabs from it; the Plot Combiner,
// which also takes the combined figures, is built by make_plot_combiner_tab.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "gui/tab_host.h"

namespace tvx::gui {

class ProgressBar;
class CustomBatchRunner;
class QuickRunRunner;

struct TabContext {
  tk::Widget parent;
  std::function<void()> mark_dirty;
  // Called by the Custom Statistics tab when its list changed (a result removed or added, Clean
  // All): the project is modified and the family of the Multiple Comparisons tab follows.
  std::function<void()> results_changed;
  // Called by the Data Summary tab after a pane changed the values or the type of the variable of
  // this name.
  std::function<void(const std::string&)> data_changed;
  // Called by the Quick Statistics tab when a run has finished, with its new list.
  std::function<void(const ResultList&)> on_stats_updated;
  // The shared progress bar of the navigation bar (none in tests that build a tab alone).
  ProgressBar* progressbar = nullptr;
  // The main window's data generation: a worker's hand-off from an older one delivers nothing.
  std::function<std::uint64_t()> data_generation;
  // Shows a message window (type "ERROR", "WARNING" or "INFO", title, text); the program's own
  // message window when unset.
  std::function<void(const std::string&, const std::string&, const std::string&)> show_message;
  // Opens a file or address in the system's browser (the program's one opener); unset, the Plot
  // Combiner's Explore writes its page and says it cannot open it.
  std::function<void(const std::string&)> open_in_browser;
  // The main window's Variable Test batches, which outlive a rebuilt Custom Statistics tab; none:
  // the tab runs its own (tests that build a tab alone).
  CustomBatchRunner* cstat_batches = nullptr;
  // The main window's Quick Statistics runs, which outlive a rebuilt Quick Statistics tab; none:
  // the tab runs its own (tests that build a tab alone).
  QuickRunRunner* quick_runs = nullptr;
};

// Builds the tab `nav` (any but the Plot Combiner, a programming error) over the given lists.
std::unique_ptr<ContentTab> make_content_tab(NavOption nav, const TabContext& ctx, const VarList& variables,
                                             const ResultList& qstats, const ResultList& cstats);

}  // namespace tvx::gui
