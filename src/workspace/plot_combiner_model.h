#pragma once
// The Plot Combiner tab without its widgets: the picker rows and their ticks, the combine options,
// the pending figure, the saved collection and the background jobs that build, rebuild and draw
// them. The view shows what this holds and forwards the user's actions.
//
// Threads: everything here runs on the Tk thread. A job takes its copies here, works on them on a
// worker (the injected executor) and hands its one result back through the injected scheduler;
// the result is installed here. Results for a model that is gone are dropped.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "analysis/project_state.h"
#include "figures/combined_plot.h"
#include "figures/plot_combiner.h"
#include "render/render.h"

namespace tvx::gui {

// The combine options as the controls hold them.
struct CombineOptions {
  std::string title;
  int columns = 2;
  bool share_x = false, share_y = false, subplot_titles = true, show_legend = true;
  std::string palette = std::string(pcomb::DEFAULT_PALETTE);
  bool keep_annotations = false, secondary_y = false;

  // The map handed to the combined figure and kept in the tab state (no cell sizes).
  nlohmann::ordered_json to_json() const;
};
// The columns text as the spin box holds it: a whole number clamped to 1..6, 2 for anything else.
int parse_columns(const std::string& text);
// The palette key whose label is `label`, the default palette when none is.
std::string palette_for_label(const std::string& label);

struct CombinerJobs {
  // Runs `body` on a worker thread (JobPool in the program, a queue in tests).
  std::function<void(std::string name, std::function<void()> body)> run;
  // Runs `fn` on the Tk thread after everything posted before it.
  std::function<void(std::function<void()>)> post;
};

// What the view is told after a job or an action; `text` is translated and ready to show.
struct CombinerNotice {
  enum class Kind { error, info } kind;
  std::string text;
};

// A picture fitted into a box: rendered at scale 1, shrunk (never enlarged) by Lanczos resampling.
// `png` holds the pixels as a PNG file when asked for (a thumbnail is cached as one; the preview is
// only shown).
struct Picture {
  render::Pixels pixels;
  std::string png;
};
enum class WithPng { no, yes };
Picture render_within(const FigureJson& figure, int max_w, int max_h, WithPng with_png = WithPng::yes);

class PlotCombinerModel {
 public:
  using PlotPtr = std::shared_ptr<pcomb::CombinedPlot>;
  // The preview's and the thumbnails' boxes at a scale of 1; `set_ui_scale` scales both.
  static constexpr int PREVIEW_W = 960, PREVIEW_H = 640, THUMB_W = 300, THUMB_H = 210;

  PlotCombinerModel(CombinedPlots& plots, CombinerJobs jobs, std::function<void()> on_changed = {});
  ~PlotCombinerModel();
  PlotCombinerModel(const PlotCombinerModel&) = delete;
  PlotCombinerModel& operator=(const PlotCombinerModel&) = delete;

  // --- Listeners (the view) ----------------------------------------------------------------
  std::function<void()> on_rows_changed;                // table and summary
  std::function<void()> on_busy_changed;                // buttons and status line
  std::function<void()> on_preview_changed;             // pending figure shown or hidden
  std::function<void(const PlotPtr&)> on_card_changed;  // thumbnail arrived or card redrawn
  std::function<void()> on_cards_changed;               // a card added or removed
  std::function<void(const CombinerNotice&)> on_notice;

  // --- Picker ------------------------------------------------------------------------------
  void refresh(const StatvarList& desc_vars, const std::vector<std::shared_ptr<StatAnalysis>>& qstats,
               const std::vector<std::shared_ptr<StatAnalysis>>& cstats);
  // Rows from holder views directly (tests and the refresh above).
  void set_rows(std::vector<pcomb::Row> rows);
  const std::vector<pcomb::Row>& rows() const { return rows_; }
  const std::vector<std::string>& selection() const { return selection_; }

  std::vector<std::string> filter_values() const;
  const std::string& filter() const { return filter_; }
  void set_filter(const std::string& value);
  std::vector<std::size_t> shown_rows() const;

  // A click on a row's pick cell: ticks, unticks or (an unselectable row) does nothing.
  void click_pick(std::size_t row);
  void select_shown();
  void clear_shown();

  const std::string& mode() const { return mode_; }
  void set_mode(const std::string& mode);
  CombineOptions& options() { return options_; }
  const CombineOptions& options() const { return options_; }

  // Table cells of a row.
  std::string pick_text(std::size_t row) const;
  // The row's test by the name the user knows it by (the filter box lists these too).
  std::string test_text(std::size_t row) const;
  // "picked", "red", "green", "yellow" or "plain": the row's colour.
  std::string row_colour(std::size_t row) const;
  std::string overlay_mark(std::size_t row) const;
  std::string note(std::size_t row) const;
  std::string summary() const;
  bool build_enabled() const;

  // --- Building ----------------------------------------------------------------------------
  // Starts the build of the ticked rows; false when nothing is ticked (a notice says so) or a busy
  // job runs.
  bool build_preview();
  bool busy() const { return busy_; }
  const std::string& status() const { return status_; }
  const PlotPtr& pending() const { return pending_; }
  const std::optional<Picture>& preview_picture() const { return preview_; }
  bool save_enabled() const { return pending_ && !busy_; }
  // Saves the pending figure; a non-empty title typed since the build becomes its title.
  void save_pending(const std::string& title_text);

  // --- Saved collection --------------------------------------------------------------------
  const CombinedPlots& plots() const { return plots_; }
  std::string count_line() const;
  static std::string card_title(const pcomb::CombinedPlot& p);
  static std::string card_subtitle(const pcomb::CombinedPlot& p);
  // Shows a cached thumbnail at once or starts a job for one.
  void request_thumbnail(const PlotPtr& plot);
  // The thumbnail of a card, as pixels to show; none while it renders or when it failed.
  const render::Pixels* thumbnail(const PlotPtr& plot) const;
  bool rebuild(const PlotPtr& plot);
  // After the plot editor closed on the pending or a saved figure: its picture is drawn again
  // (the editor may have changed the figure, its title and its thumbnail). The pending figure
  // redraws busy with "Rendering…", and its status line then names its title as it is now.
  void after_edit(const PlotPtr& plot);
  // The editor wrote into a figure (a Save, or a new layout that stays after Cancel): a saved one
  // changes the project; the pending one does not until it is saved to the collection.
  void edit_saved(const PlotPtr& plot);
  // "{title} — {mode}, {n} source(s), {w} × {h} px. Not saved yet." for a built figure.
  static std::string built_status(const pcomb::CombinedPlot& plot);
  void delete_plot(const PlotPtr& plot);

  // --- Tab state ---------------------------------------------------------------------------
  nlohmann::json get_state() const;
  void set_state(const nlohmann::json& state);

  // The screen's pixel scale (theme_apply's ui_scale), applied to the boxes of later pictures.
  void set_ui_scale(double scale);
  std::pair<int, int> preview_box() const;
  std::pair<int, int> thumb_box() const;

  // Jobs started and not yet handed back.
  int outstanding() const { return outstanding_; }

 private:
  void recompute();
  // Turns busy on or off; `status`, when given, becomes the status line. Ending without one puts
  // back the line from before the busy work began.
  void set_busy(bool on, const std::string& status = {});
  void notice(CombinerNotice::Kind kind, std::string text);
  void changed();
  // Posts `install` to the Tk thread, dropped when this model is gone.
  void deliver(std::function<void()> install);
  bool holds(const PlotPtr& plot) const;

  CombinedPlots& plots_;
  CombinerJobs jobs_;
  std::function<void()> on_changed_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  std::vector<pcomb::Row> rows_;
  std::vector<std::string> selection_;
  std::string mode_ = std::string(pcomb::MODE_GRID);
  CombineOptions options_;
  std::string filter_;
  PlotPtr pending_;
  std::optional<Picture> preview_;
  bool busy_ = false;
  std::string status_;
  std::string status_before_busy_;
  int outstanding_ = 0;
  double ui_scale_ = 1.0;
  // Thumbnails shown on the cards, and the newest request per figure (an older render that
  // arrives later is dropped).
  std::map<const pcomb::CombinedPlot*, render::Pixels> thumbs_;
  std::map<const pcomb::CombinedPlot*, std::uint64_t> thumb_request_;
  std::uint64_t next_request_ = 0;
};

}  // namespace tvx::gui
