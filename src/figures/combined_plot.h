#pragma once
// One combined figure with everything needed to make it again: mode, options, frozen copies of
// its sources, title, when it was made and a cached thumbnail. Because the sources are copies it
// outlives the results it was made from, is kept in project files and exports on its own. Its
// figure and sources are shared, never changed in place, so that a copy of the record (a project
// save's) copies no figure.
//
// Making a figure (regenerate, rebuild) is split into a pure step that works on copies, safe on a
// worker thread, and an install step for the thread that owns the record; a failed build leaves
// the record whole.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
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

// A combined figure's sources, shared by the record and its copies (a project save's snapshot, a
// rebuild's worker); never changed once made: a rule that changes them makes new ones.
using SharedSources = std::shared_ptr<const std::vector<SourceFigure>>;
using SharedFigure = std::shared_ptr<const FigureJson>;

// How many whole figures (a combined figure or one of its sources) the records have copied, on
// any thread, since the program started. A copy of a record copies none: it shares them.
std::size_t figure_copies();

// A record's fields as a project file stores them, for CombinedPlot::restored.
struct StoredCombinedPlot {
  std::string mode = std::string(MODE_GRID);
  std::vector<SourceFigure> sources;
  FigureJson options = default_options();
  std::string title;
  std::string fig_type = std::string(FIG_TYPE_GRID);
  SharedFigure figure;  // none: not built
  std::optional<std::string> thumbnail_png;
  std::optional<LocalMicros> created;
};

class CombinedPlot {
 public:
  // Builds at once. Throws std::invalid_argument "Unknown combine mode: 'stack'" for a mode other
  // than grid and overlay, and whatever the build throws.
  CombinedPlot(std::string mode, std::vector<SourceFigure> sources, const FigureJson& options = nullptr,
               std::string title = {});
  // A stored record, as read back: nothing is built. Throws std::invalid_argument for an unknown
  // mode, as the constructor does.
  static CombinedPlot restored(StoredCombinedPlot stored);

  // --- The record -------------------------------------------------------------------------------
  const std::string& mode() const { return mode_; }  // grid or overlay
  const std::vector<SourceFigure>& sources() const { return *sources_; }
  // The sources themselves, for a worker that reads them while this thread may replace them.
  const SharedSources& shared_sources() const { return sources_; }
  const FigureJson& options() const { return options_; }
  const std::string& title() const { return title_; }  // as typed: the figure's builds escape it
  const std::string& fig_type() const { return fig_type_; }
  // The figure, none before a stored record that had none is built.
  const SharedFigure& figure() const { return figure_; }
  const std::optional<std::string>& thumbnail_png() const { return thumbnail_png_; }  // PNG bytes
  const std::optional<LocalMicros>& created() const { return created_; }

  // --- Rules ------------------------------------------------------------------------------------
  // The only ways to change a record. Each rule that changes the figure drops the thumbnail, drawn
  // from the old one; a rule that fails leaves the record whole.
  // Makes the figure again from the sources and the current options.
  void regenerate();
  // Merges `changed` (a map of options; anything else changes none) into the options and makes
  // the figure again.
  void regenerate_with(const FigureJson& changed);
  // Refreshes the sources from live holders and makes the figure again: (refreshed, missing).
  std::pair<int, int> rebuild(const RebuildLookup& lookup);
  // Takes what `rebuilt` made on a worker: the new sources and figure.
  void install(RebuildOutcome outcome);
  // The plot editor's Save: the figure as edited, in `kind` when one is given, and `title` (as
  // typed; its builds escape it) when it is not empty. The sources and options stay.
  void set_figure(SharedFigure doc, const std::optional<std::string>& kind, const std::string& title);
  // A title typed before the figure is kept: the title, the options' title and the figure's title
  // text (escaped) take it. An empty text, or the title as it is, changes nothing.
  void retitle(const std::string& typed);
  // The thumbnail drawn from the current figure.
  void set_thumbnail(std::string png);

  // --- Pure steps, for a worker ----------------------------------------------------------------
  // The figure of these sources and options (labels made unique, title written into the options).
  static FigureJson made(std::string_view mode, std::vector<SourceFigure>& sources, FigureJson& options,
                         const std::string& title);
  // A rebuild's new sources (copies of `sources`, refreshed from the lookup) and figure.
  static RebuildOutcome rebuilt(std::string_view mode, const std::vector<SourceFigure>& sources, FigureJson options,
                                const std::string& title, const RebuildLookup& lookup);

  // --- Descriptions -----------------------------------------------------------------------------
  std::vector<std::string> source_keys() const;
  std::string describe_variables() const;
  std::string describe_sources() const;
  std::string mode_label() const;

 private:
  CombinedPlot() = default;
  void take_figure(FigureJson fig);

  std::string mode_ = std::string(MODE_GRID);
  SharedSources sources_ = std::make_shared<const std::vector<SourceFigure>>();
  FigureJson options_ = default_options();
  std::string title_;
  std::string fig_type_ = std::string(FIG_TYPE_GRID);
  SharedFigure figure_;
  std::optional<std::string> thumbnail_png_;
  std::optional<LocalMicros> created_;
};

}  // namespace tvx::pcomb
