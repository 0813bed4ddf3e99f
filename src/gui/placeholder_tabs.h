#pragma once
// Stand-ins for the Quick Statistics, Custom Statistics, Multiple Comparisons and Plot Combiner
// tabs until their real frames exist: each keeps the lists it is handed, as the real tab does,
// and says in its frame that the tab is still to come, so navigation, the result hand-back and
// the rebuild after a settings change can be used and tested now.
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

std::unique_ptr<ContentTab> make_placeholder_tab(NavOption nav, const TabContext& ctx, const VarList& variables,
                                                 const ResultList& qstats, const ResultList& cstats);

}  // namespace tvx::gui
