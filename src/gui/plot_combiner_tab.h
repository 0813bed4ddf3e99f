#pragma once
// The Plot Combiner tab: the widgets over PlotCombinerModel (workspace/plot_combiner_model.h).
// The mode and options bar, the picker bar and table, the build bar, and a scrollable body with
// the preview and the cards of the saved collection.
#include <functional>
#include <memory>
#include <string>

#include "analysis/project_state.h"
#include "gui/tab_host.h"

namespace tvx::gui {

struct TabContext;

// Opens a file or address in the system's browser; the program's one opener is passed in.
using BrowserOpener = std::function<void(const std::string& path_or_url)>;

class PlotCombinerModel;
class ScrolledPage;

std::unique_ptr<ContentTab> make_plot_combiner_tab(const TabContext& ctx, CombinedPlots& plots,
                                                   const VarList& desc_vars, const ResultList& qstats,
                                                   const ResultList& cstats, BrowserOpener opener);

// The controller behind a Plot Combiner tab (none for any other tab), for tests and the window's
// own inspection.
PlotCombinerModel* plot_combiner_model(ContentTab* tab);
// The tab's table and the canvas of its scrolling body, for tests that click, scroll and look.
const tk::Widget* plot_combiner_table(ContentTab* tab);
const tk::Widget* plot_combiner_body(ContentTab* tab);
// The view the tab's bars, table and body scroll in where the window is too low for them.
const ScrolledPage* plot_combiner_page(ContentTab* tab);

}  // namespace tvx::gui
