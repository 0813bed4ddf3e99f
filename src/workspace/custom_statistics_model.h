#pragma once
// The Custom Statistics tab without widgets: the result browser with this tab's position rules
// (a batch, a search key or Clean All end on the newest result that passes the filters), its
// navigation label and the refresh with another list.
#include <string>

#include "workspace/results_browser.h"

namespace tvx::gui {

class CstatsBrowser : public ResultsBrowser {
 public:
  // Re-filters the list (search text and significance only) and fixes the shown position: the
  // newest passing result when none was shown or nothing passed before; none when nothing passes
  // now; with `reload` the newest passing result; an index past the end is clamped. `redraw`
  // asks for a draw whatever happened.
  Draw update_stats_content(bool reload = false, bool redraw = false);
  // Another list: shown from its newest result when it differs from the current one (another
  // project), else re-filtered in place.
  Draw refresh_stats(const ResultList& list);

  // "Statistic {i} out of {n} (Search: {text|All}) (Significant Only: {Yes|No})", or "No statistic
  // (Search: ...) (Significant Only: ...)" while nothing is shown, in the interface language.
  std::string nav_label() const override;

 protected:
  // A new list (set_results, Clean All) ends on its newest passing result, drawn whatever
  // happened; a filter on the newest passing result; a Remove keeps the position.
  Draw relist(Change change) override;
};

}  // namespace tvx::gui
