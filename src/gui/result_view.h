#pragma once
// The one-result view of the two statistics tabs: a title with the variable names in bold and a
// Remove button, a left column with the test's explanation, the result text, the result tables and
// the pairwise section, and a right column with the figure as a picture above the report text.
//
// The view keeps no data of its own: it reads the shown result's fields; the only thing it
// changes is its container's result list (Remove). Tk thread only; the picture is drawn on a worker
// (a figure of a million points takes seconds) and shown when it comes back.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/stat_analysis.h"
#include "gui/flow_bar.h"
#include "gui/job_host.h"
#include "tk/widgets.h"
#include "workspace/posthoc_selector_model.h"
#include "workspace/result_view_model.h"

namespace tvx::render {
struct Pixels;
}

namespace tvx::gui {

// The tab that holds a view.
class ResultViewContainer {
 public:
  virtual ~ResultViewContainer() = default;
  // Remove: takes the result out of the tab's list and lists the rest anew, keeping the current
  // position (the last one when it now lies past the end).
  virtual void remove(const std::shared_ptr<StatAnalysis>& result) = 0;
  // Show the result at the current position, or clear the view.
  virtual void draw_content() = 0;
  virtual void bind_scroll_wheel() = 0;
  // A listed result changed in a way the project keeps (its figure saved in the plot editor,
  // another post-hoc procedure): the project now differs from its saved state.
  virtual void result_changed() {}
};

// Builds the plot editor inside `window` on the result and returns the editor's close call;
// throws when the editor cannot be built. The real editor by default; tests install a fake.
using ResultEditorOpener =
    std::function<std::function<void()>(const tk::Toplevel& window, const std::shared_ptr<StatAnalysis>& result)>;
void set_result_editor_opener(ResultEditorOpener opener);

class StatisticResultsWidget {
 public:
  StatisticResultsWidget(ResultViewContainer& container, const tk::Widget& parent,
                         const tk::Options& frame_options = {{"-style", "content_frame.TFrame"}});
  StatisticResultsWidget(const StatisticResultsWidget&) = delete;
  StatisticResultsWidget& operator=(const StatisticResultsWidget&) = delete;
  ~StatisticResultsWidget();

  const tk::Widget& frame() const { return frame_; }

  void load_variable(const std::shared_ptr<StatAnalysis>& stat);
  // Draws the shown result again when variables of it changed since it was drawn, so that its
  // title and note say so; nothing otherwise.
  void show_data_changes();
  void clear_variable();
  void set_initial_sash();
  void on_resize_finished();
  void remove_this_statistic();
  void update_title_label(const std::string& text, const std::vector<std::string>& bold_phrases);
  void draw_figure();
  // A click on the picture: the plot editor on the shown result, unless one is open already.
  void open_edit_window();

  // --- Read by the containers (wheel routing) and by tests ------------------------------------
  const std::shared_ptr<StatAnalysis>& shown() const { return stat_; }
  const tk::Widget& descriptive_frame() const { return inner_; }
  const tk::Canvas& descriptive_canvas() const { return canvas_; }
  // A wheel step of the left column, by `units` (the user's: the column stays where it goes).
  void scroll_column(int units);
  bool descriptive_scroll_bar_set() const { return scroll_shown_; }
  const tk::Text& title_field() const { return title_; }
  // The note that the data changed after the result was computed, when the result has one.
  const std::optional<tk::Widget>& data_changed_label() const { return data_changed_label_; }
  const tk::ttk::Button& remove_button() const { return remove_btn_; }
  const tk::Widget& picture_frame() const { return picture_; }
  const tk::Widget& report_box() const { return report_box_; }
  // The picture label, when a picture is shown.
  std::optional<tk::Widget> picture_label() const;
  // A picture is being drawn and will replace the one shown.
  bool drawing() const { return drawing_; }
  // The Treeviews of the left column, top to bottom, with the caption of their box ("" for the
  // tables that have a section heading instead).
  struct ShownTree {
    std::string caption;
    std::string path;
  };
  const std::vector<ShownTree>& trees() const { return trees_; }
  // The section headings of the left column in order.
  const std::vector<std::string>& headings() const { return headings_; }
  // The right column's size as the picture last used it.
  std::pair<int, int> column_size() const { return {col_w_, col_h_}; }
  // How the last picture asked for is drawn (its size and layout choices); none before the first.
  const std::optional<render::RenderOptions>& picture_options() const { return picture_options_; }
  // The post-hoc selector of the current build, when one is shown: its model, the bar (which
  // wraps its items into rows as the column narrows) with its caption, the procedure box, the
  // control box (also while it is not placed), the busy label and the legend, and the status line.
  struct PosthocWidgets {
    FlowBar bar;
    tk::Widget caption, method_box;
    std::optional<tk::Widget> control_caption, control_box;
    tk::Widget busy, legend, status;
  };
  const PosthocSelectorModel* posthoc_model() const { return selector_.get(); }
  const std::optional<PosthocWidgets>& posthoc_widgets() const { return selector_widgets_; }
  // The confirmation window open for an unsuitable procedure, when there is one.
  std::optional<tk::Widget> posthoc_confirmation() const;
  // The change handler of the selector, as a choice in either box runs it.
  void on_posthoc_change();
  // Colours the rows of the procedure box's drop-down list by their marks (when it exists).
  void colour_posthoc_dropdown() const;

 private:
  void on_inner_configure();
  void add_heading(const std::string& text);
  void add_table(const tk::Widget& parent, const ShownTable& t, int kind, const std::string& caption);
  void render_pairwise();
  void build_posthoc_selector(const tk::Widget& parent);
  void sync_control_box();
  void fit_posthoc_bar();
  void refresh_posthoc_status();
  void confirm_unsuitable_posthoc(const std::string& method_label, const std::string& reason,
                                  std::function<void()> proceed);
  void start_posthoc_recompute(const std::string& key, const std::optional<std::string>& control);
  void finish_posthoc_recompute(const std::shared_ptr<StatAnalysis>& stat, std::uint64_t build, const std::string& key,
                                std::optional<PairwiseState> state);
  void render_report();
  void place_report_scrollbar();
  void section(const char* what, const std::function<void()>& build);
  // The title field as high as its wrapped lines at its present width.
  void fit_title_height();
  void show_picture(const render::Pixels& px, const std::string& test);

  ResultViewContainer& container_;
  std::shared_ptr<StatAnalysis> stat_;
  std::size_t shown_data_changes_ = 0;
  std::optional<tk::Widget> data_changed_label_;
  tk::ttk::Frame frame_;
  tk::ttk::Frame title_bar_;
  tk::Text title_;
  tk::ttk::Button remove_btn_;
  tk::Widget paned_;
  tk::ttk::Frame left_, right_;
  tk::ttk::Frame left_content_;
  tk::Canvas canvas_;
  tk::ttk::Scrollbar left_scroll_;
  tk::ttk::Frame inner_;
  tk::ttk::Frame right_content_;
  tk::ttk::Frame picture_;
  tk::ttk::Labelframe report_box_;
  std::optional<tk::Widget> explanation_;
  std::optional<tk::Widget> pairwise_explanation_;  // follows the column's width as explanation_ does
  std::optional<tk::Widget> pairwise_box_;
  std::vector<tk::Widget> wrapped_labels_;
  std::vector<ShownTree> trees_;
  std::vector<std::string> headings_;
  bool scroll_shown_ = false;
  // The left column's top (in canvas pixels) where the user left it, kept while its contents are
  // rebuilt for the same result (a recomputed pairwise table, a figure edited): a rebuilt part is
  // empty for a moment, and the shrunk scroll region would otherwise leave the column scrolled
  // back towards its top. Forgotten when the user scrolls or another result is shown.
  std::optional<double> kept_top_;
  void keep_column_top();
  void restore_column_top();
  int col_w_ = 1, col_h_ = 1;
  std::optional<render::RenderOptions> picture_options_;
  std::uint64_t resize_request_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  // The worker drawing the picture; only the drawing of the current ticket is shown. One drawing at
  // a time: results paged through while one is drawn draw only the latest next.
  JobHost jobs_{frame_};
  LatestJob pictures_{jobs_};
  std::uint64_t draw_ticket_ = 0;
  bool drawing_ = false;
  // The post-hoc selector of the current pairwise build; a new build (another load, or the
  // section rebuilt) counts up selector_build_, so an outcome for an earlier one changes nothing
  // on the screen.
  std::unique_ptr<PosthocSelectorModel> selector_;
  std::optional<PosthocWidgets> selector_widgets_;
  std::uint64_t selector_build_ = 0;
  std::optional<std::string> confirmation_path_;
};

}  // namespace tvx::gui
