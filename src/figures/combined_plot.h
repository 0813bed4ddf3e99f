#pragma once
// One combined figure with everything needed to make it again: mode, options, frozen copies of
// its sources, title, when it was made and a cached thumbnail. Because the sources are copies it
// outlives the results it was made from, is kept in project files and exports on its own.
//
// Making a figure (regenerate, rebuild) is split into a pure step that works on copies, safe on a
// worker thread, and an install step for the thread that owns the record; a failed build leaves
// the record whole.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "figures/plot_combiner.h"

namespace tvx::pcomb {

// A live holder's figure, copied on the thread that owns the holder before a rebuild starts.
struct HolderFigure {
  FigureJson figure;
  std::string fig_type;
};
// Row key -> the holder's current figure; a key without an entry is a holder that is gone.
using RebuildLookup = std::map<std::string, HolderFigure>;

// Microseconds since 1970-01-01 00:00 of the local wall clock (no time zone kept).
using LocalMicros = std::int64_t;
LocalMicros local_now();
// "YYYY-MM-DD HH:MM", as the cards show it.
std::string format_created(LocalMicros t);

struct RebuildOutcome {
  std::vector<SourceFigure> sources;
  FigureJson figure;
  int refreshed = 0;
  int missing = 0;
};

class CombinedPlot {
 public:
  // Builds at once. Throws std::invalid_argument "Unknown combine mode: 'stack'" for a mode other
  // than grid and overlay, and whatever the build throws.
  CombinedPlot(std::string mode, std::vector<SourceFigure> sources, const FigureJson& options = nullptr,
               std::string title = {});
  // A stored record, as read back: nothing is built. Missing fields take the defaults.
  static CombinedPlot restored();

  // Makes the figure again from the frozen sources and the current options; on failure the
  // record keeps its figure and the error propagates.
  void regenerate();
  // Refreshes the sources from live holders and makes the figure again: (refreshed, missing).
  std::pair<int, int> rebuild(const RebuildLookup& lookup);

  // The pure halves, for a worker: the figure of these sources and options (labels made unique,
  // title written into the options), and a rebuild's new sources and figure.
  static FigureJson made(std::string_view mode, std::vector<SourceFigure>& sources, FigureJson& options,
                         const std::string& title);
  static RebuildOutcome rebuilt(std::string_view mode, std::vector<SourceFigure> sources, FigureJson options,
                                const std::string& title, const RebuildLookup& lookup);
  void install(RebuildOutcome outcome);
  // The plot editor's Save: the figure as edited, in `kind` when one is given, and `title` (as
  // typed; its builds escape it) when it is not empty. The thumbnail, drawn from the old figure,
  // goes; the sources and options stay.
  void set_figure(FigureJson doc, const std::optional<std::string>& kind, const std::string& title);

  std::vector<std::string> source_keys() const;
  std::string describe_variables() const;
  std::string describe_sources() const;
  std::string mode_label() const;

  std::string mode = std::string(MODE_GRID);
  std::vector<SourceFigure> sources;
  FigureJson options = default_options();
  std::string title;
  std::string fig_type = std::string(FIG_TYPE_GRID);
  std::optional<FigureJson> figure;
  std::optional<std::string> thumbnail_png;  // PNG bytes
  std::optional<LocalMicros> created;

 private:
  CombinedPlot() = default;
};

}  // namespace tvx::pcomb
