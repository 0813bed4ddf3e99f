#pragma once
// The plot editor without its window: the working document in a figure model, the undo and redo
// histories, reset, the plot-type switch, the regeneration of a combined figure, Save's write-back
// to the holder, the preview's size and the order of the tabs. Tk thread only; nothing here
// touches a widget, so every rule is tested without a display.
//
// A snapshot holds the document together with the figure kind that Save would store, so undoing
// a plot-type switch brings back the old kind with the old figure. The history keeps what each
// edit changed (a `DocumentPatch` with the kind), not the document: a title edit of a figure of a
// million points holds some hundred bytes, and undo and redo give back the document byte for byte.
// The history holds at most 40 steps and at most twice the document's bytes (never less than
// `HISTORY_FLOOR_BYTES`): past either the oldest steps go first, but one step is always kept (a
// switch from a large figure to a small one holds the large one). Undo and redo apply their step
// where the documents lie, copying neither.
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "figures/figure.h"
#include "figures/figure_model.h"
#include "workspace/document_patch.h"
#include "workspace/editor_holder.h"

namespace tvx::ped {

struct EditorSnapshot {
  FigureJson doc;
  std::optional<std::string> kind;
};

// One step of the undo or redo history: the change that leads to the other document, with the
// kind that document was kept with. Undoing a step turns it into its redo step.
struct EditorStep {
  DocumentPatch patch;
  std::optional<std::string> kind;
  std::size_t bytes = 0;  // what the step holds, measured each time it is taken
};

class EditorCore {
 public:
  static constexpr std::size_t UNDO_LIMIT = 40;
  // The history may always hold this much, however small the document.
  static constexpr std::size_t HISTORY_FLOOR_BYTES = std::size_t{256} << 10;

  // Copies the holder's figure. Throws std::invalid_argument "Unsupported type for obj" for an
  // empty holder and std::invalid_argument when the holder has no figure.
  explicit EditorCore(EditorHolder holder);
  ~EditorCore();
  EditorCore(const EditorCore&) = delete;
  EditorCore& operator=(const EditorCore&) = delete;

  // Handing out the model for writing counts as a change of the document (see preview_document).
  FigureModel& model() {
    preview_.reset();
    return *model_;
  }
  const FigureModel& model() const { return *model_; }
  const EditorHolder& holder() const { return holder_; }
  bool is_combined() const { return holder_.is_combined(); }
  const std::optional<std::string>& new_plot_type() const { return kind_; }
  const std::string& opening_title() const { return opening_title_; }

  // Records the state before the edit just made: the current snapshot goes onto the undo
  // history (the oldest dropped past the bounds), redo is emptied and the document becomes
  // current. A commit that changed neither the document nor its kind records nothing and keeps
  // redo. A structural commit also derives the layers again.
  void commit(bool structural = false);
  // Each returns false when there was nothing to do; a restore derives the layers again.
  bool undo();
  bool redo();
  void reset();  // undoable; empties redo
  std::size_t undo_depth() const { return undo_.size(); }
  std::size_t redo_depth() const { return redo_.size(); }
  // The memory the undo and redo steps hold (besides them the editor keeps the last committed
  // document, for the next edit's change, and shares the opening one with its holder, for reset).
  std::size_t history_bytes() const { return history_bytes_; }
  // What the history may hold now: twice the document's bytes, never below the floor.
  std::size_t history_budget() const;
  // How many whole documents the editor has copied (the preview's copies apart): two when it
  // opens (the opening one is the holder's), one for each regeneration of a combined figure, and
  // one for an undo, redo or reset only when the document was changed without a commit.
  std::size_t document_copies() const { return document_copies_; }

  // The general settings carried over to a new figure: the title only when it is the user's, that
  // is, not the title the current kind draws by itself (for a combined figure, or a kind that
  // cannot be drawn again: when it differs from the opening title). Asking may draw the current
  // kind once; each kind's own title is kept for the window's life.
  GeneralOverrides carried_overrides();
  // Draws the holder's figure of `plot_type` at the current size and takes it (with the kind the
  // holder returned). Throws what the holder throws, and std::invalid_argument for a combined
  // figure; on a throw nothing has changed.
  void change_plot_type(const std::string& plot_type, bool keep_general = true);
  // Merges `new_options` into the combined figure's options and builds it again; the regenerated
  // figure reaches the holder at once. On a throw the holder's options and figure and the
  // document are as they were.
  void regenerate_combined(const FigureJson& new_options);

  // Checks the document as a rendering does and writes it back into the holder. Throws
  // render::FigureError for an invalid document, leaving the holder unchanged.
  void save();

  // The working document, as Save keeps it.
  const FigureJson& document() const { return model_->fig(); }

  // The style chosen in the Style box and not yet applied: the preview and the export show the
  // working document in it (one figure, `styled_figure`), and Apply takes that figure. A change of
  // the document (a commit that changed something, undo, redo, reset) drops the choice, as does
  // Apply. Throws what styled_figure throws for an unknown key, choosing nothing.
  void choose_style(const std::string& key);
  void drop_style();
  const std::optional<std::string>& chosen_style() const { return style_; }
  // Takes the chosen style's figure as the document and commits it as a structural change; false
  // when no style is chosen.
  bool apply_style();
  // What the export draws: the working document, in the chosen style when there is one.
  std::shared_ptr<const FigureJson> export_document() { return preview_document(); }

  // The working document for the preview (in the chosen style), as a copy that nothing changes, which a worker may read
  // while the editing goes on. Asked again, it gives the same copy as long as the document cannot
  // have changed (no commit, undo, redo, reset, switch or regeneration, and the model not handed
  // out for writing) and a preview still holds the copy (waiting or being drawn); otherwise it
  // copies the document again. The editor keeps no copy of its own: one it gave out goes when the
  // last preview holding it does. The history never touches a copy given out: it patches its own
  // committed document.
  std::shared_ptr<const FigureJson> preview_document();
  // How many copies preview_document has made.
  std::size_t preview_copies() const { return preview_copies_; }

 private:
  // Applies a step to the committed state; the step then leads back.
  void take_step(EditorStep& step);
  // Applies a step to the committed state and the working document alike (the layers derived
  // again); the step then leads back.
  void restore(EditorStep& step);
  void push_undo(EditorStep s);
  void drop_redo();
  // Drops the oldest steps until the history is within its bounds.
  void keep_within_bounds();
  FigurePair draw_kind(const std::string& plot_type) const;
  std::optional<std::string> own_title(const std::string& kind);

  EditorHolder holder_;
  std::unique_ptr<FigureSource> source_;
  std::unique_ptr<FigureModel> model_;
  std::optional<std::string> kind_;
  std::shared_ptr<const FigureJson> opening_doc_;  // shared with the holder where it shares its figure
  std::optional<std::string> opening_kind_;
  std::string opening_title_;
  std::map<std::string, std::string> own_titles_;  // figure kind -> the title it draws by itself
  std::deque<EditorStep> undo_;
  std::vector<EditorStep> redo_;
  EditorSnapshot current_;                   // the last committed state, the one the next step leads from
  std::weak_ptr<const FigureJson> preview_;  // the last copy preview_document gave out
  std::optional<std::string> style_;         // chosen, not applied
  std::size_t preview_copies_ = 0;
  std::size_t history_bytes_ = 0;
  std::size_t document_bytes_ = 0;  // of the committed document
  std::size_t document_copies_ = 0;
};

// The figure's layout size: whole numbers, 800 x 500 where absent, zero or unreadable.
struct FigureSize {
  int width = 800, height = 500;
};
FigureSize layout_size(const FigureJson& fig);

// What the preview asks the renderer for, given the canvas: in "fit" mode a re-layout into the
// canvas less 4 px (never below 200 x 150); in "actual" mode, or in a canvas of 50 px or less
// either way, the figure's own size.
struct PreviewSize {
  int width = 0, height = 0;
  std::string mode;
};
PreviewSize preview_size(const FigureJson& fig, int canvas_width, int canvas_height, const std::string& mode);
// Where a picture sits in the canvas: centred, the scroll region the larger of both each way.
struct PreviewPlacement {
  int x = 0, y = 0, region_width = 0, region_height = 0;
};
PreviewPlacement place_preview(int canvas_width, int canvas_height, int image_width, int image_height);

// The notebook's tabs as a list: a tab is added at the end the first time it applies, hidden
// when it no longer does and shown again at its old place; tabs shown again after a change are
// stale and rebuilt when they are seen.
class TabBook {
 public:
  explicit TabBook(std::size_t sections) : added_(sections, false), hidden_(sections, false), stale_(sections, false) {}
  struct Step {
    std::vector<std::size_t> added, shown, hidden;
  };
  // Brings the book in line with which sections apply. In build mode a tab shown again is not
  // marked stale. The selection stays on its tab while that tab is visible, else moves to the
  // first visible tab.
  Step sync(const std::vector<bool>& applies, bool build_mode);
  // The visible tabs in notebook order.
  std::vector<std::size_t> visible() const;
  // Every tab ever added, in notebook order (hidden ones included).
  const std::vector<std::size_t>& order() const { return order_; }
  bool is_added(std::size_t i) const { return added_.at(i); }
  bool is_hidden(std::size_t i) const { return hidden_.at(i); }
  bool is_stale(std::size_t i) const { return stale_.at(i); }
  void mark_stale(std::size_t i) { stale_.at(i) = true; }
  // Selects a tab; returns true when it was stale and must be rebuilt now (it is then fresh).
  bool select(std::size_t i);
  std::optional<std::size_t> selected() const { return selected_; }

 private:
  std::vector<bool> added_, hidden_, stale_;
  std::vector<std::size_t> order_;
  std::optional<std::size_t> selected_;
};

// The editor window's size: 92 % by 88 % of the main window, but never below 900 x 560 (a smaller
// window has no room for the tabs' rows, and Tk then hides the boxes that do not fit, so nothing
// typed could reach them) and never beyond the screen; 1300 x 800 while the main window is not yet
// drawn. The minimum size the user may drag it to is the smaller of that and 900 x 560.
struct EditorWindowSize {
  int width = 1300, height = 800, min_width = 900, min_height = 560;
};
EditorWindowSize editor_window_size(int main_width, int main_height, int screen_width, int screen_height);

// The compact layout of the tabs: below 640 px of width, or below `wide_need`, the width the tabs'
// wide layout was last measured to need (larger text sizes, longer texts). A width of 1 px or less
// (a panel not yet drawn) keeps the current value.
bool compact_for_width(int width, bool current, int wide_need = 0);

// The size of the tab titles' font that lets one row of tabs fit `width` pixels: `base_size`
// when they fit (or the width is not known yet, 1 px or less); else the base size scaled by the
// room left for the titles' texts, never below 8. `text_px` is the width of all titles at the
// base size, `fixed_px` what the tabs take besides their texts (paddings, borders, margins).
int fitted_tab_font_size(int base_size, int text_px, int fixed_px, int width);

// Clamps for typed numbers that reach the renderer or arithmetic.
double clamp_figure_extent(double pixels);  // 100..6000
double clamp_export_scale(double scale);    // 1..8
double clamp_cell_size(double pixels);      // 200..2000

}  // namespace tvx::ped
