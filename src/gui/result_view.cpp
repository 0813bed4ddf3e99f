/*
 * Shows one statistical result in two columns with a movable divider: notes, tables and the
 * post-hoc choice in a scrolling column at the left, the figure's picture and the report at the
 * right. load_variable rebuilds the contents for a result, and clear_variable empties them.
 * Pictures and post-hoc recomputations run on workers, which hold the result by shared pointer and
 * post back to the Tk thread. Such late arrivals, and several timers, carry the value a counter
 * had when they were started (draw_ticket_, selector_build_, resize_request_) and compare it on
 * landing, so any new step that replaces what they refer to must raise the matching counter.
 */
#include "gui/result_view.h"

#include <algorithm>
#include <stdexcept>

#include "core/font_table.h"
#include "core/global_settings.h"
#include "core/i18n.h"
#include "core/log.h"
#include "core/process_state.h"
#include "gui/message_window.h"
#include "gui/pellor_style.h"
#include "gui/plot_editor.h"
#include "gui/plot_editor_opener.h"
#include "gui/spin_wheel.h"
#include "render/render.h"
#include "tk/style.h"

namespace tvx::gui {

namespace {

using tk::Obj;

// Plain Tk classes the widget layer does not wrap (message, panedwindow).
class PlainWidget : public tk::Widget {
 public:
  PlainWidget(const tk::Widget& parent, const char* command, const tk::Options& options)
      : tk::Widget(parent, command, options, {}) {}
};

// Destroys the direct children; Tk takes their descendants along. The container itself stays and
// can be filled again, which is how the sections are rebuilt in place.
void destroy_children(const tk::Widget& w) {
  for (const auto& c : w.winfo_children()) c.destroy();
}

// Picks the starting column width in add_table: kNarrow starts from the measured header, the other
// two from a share of the frame's width, with 70 (kGeneric) or 50 (kWide) as the last argument.
// kWide tables are also packed without padding.
enum TableKind { kNarrow = 0, kGeneric = 1, kWide = 2 };

// The post-hoc procedure box's width in characters, when the column has room for it.
constexpr int kPosthocBoxChars = 44;

}  // namespace

// Builds the fixed skeleton; the contents come later from load_variable. Members are initialised
// in the order the class declares them, not in the order listed here, so each parent widget must
// be declared before its children.
StatisticResultsWidget::StatisticResultsWidget(ResultViewContainer& container, const tk::Widget& parent,
                                               const tk::Options& frame_options)
    : container_(container),
      frame_(parent, frame_options),
      title_bar_(frame_, {{"-style", "figure_frame.TFrame"}}),
      // One character asked: the bar gives the title its width (a text field would ask 80).
      title_(title_bar_, {{"-height", 1},
                          {"-width", 1},
                          {"-wrap", "word"},
                          {"-font", role_font("title_font")},
                          {"-borderwidth", 0},
                          {"-highlightthickness", 0},
                          {"-background", theme_bg()},
                          {"-state", "disabled"}}),
      remove_btn_(title_bar_, {{"-text", tr("btn_remove_statistic")}, {"-style", "nav_not_selected.TButton"}}),
      paned_(PlainWidget(frame_, "panedwindow",
                         {{"-orient", "horizontal"}, {"-sashwidth", 3}, {"-background", theme_bg()}})),
      left_(paned_, {{"-style", "blue_frame.TFrame"}}),
      right_(paned_, {{"-style", "blue_frame.TFrame"}}),
      left_content_(left_, {{"-style", "descriptive_frame.TFrame"}}),
      canvas_(left_content_, {{"-borderwidth", 0}, {"-highlightthickness", 0}, {"-background", theme_bg()}}),
      left_scroll_(left_content_, {{"-orient", "vertical"}, {"-style", "Custom.Vertical.TScrollbar"}}),
      inner_(canvas_, {{"-style", "descriptive_frame.TFrame"}}),
      right_content_(right_, {{"-style", "content_frame.TFrame"}}),
      picture_(right_content_, {{"-style", "figure_frame.TFrame"}}),
      report_box_(right_content_, {{"-text", tr("lbl_report")}, {"-style", "PlotEditor.TLabelframe"}}) {
  title_bar_.pack({{"-side", "top"}, {"-fill", "x"}});
  // The title's column takes all the spare width, so the Remove button keeps its natural size at
  // the right edge.
  title_bar_.grid_columnconfigure(0, {{"-weight", 1}});
  title_.grid({{"-row", 0}, {"-column", 0}, {"-sticky", "ew"}, {"-padx", 2}, {"-pady", 2}});
  // The tag update_title_label puts on the bold runs; the other runs carry no tag and keep the
  // field's own font.
  title_.tag_configure("bold", {{"-font", role_font("title_font_bold")}});
  // A title longer than the bar wraps onto further lines, which the field grows to show.
  title_.bind("<Configure>", [this](tk::Event&) { fit_title_height(); });
  remove_btn_.grid({{"-row", 0}, {"-column", 1}, {"-padx", 2}, {"-pady", 2}});
  remove_btn_.on_command([this] { remove_this_statistic(); });

  // Packed after the title bar, so the panes get the height the title leaves over, and less of it
  // when the title wraps.
  paned_.pack({{"-side", "top"}, {"-fill", "both"}, {"-expand", 1}});
  paned_.cmd("add", left_.path(), "-stretch", "always");
  paned_.cmd("add", right_.path(), "-stretch", "always");

  right_content_.pack({{"-fill", "both"}, {"-expand", 1}, {"-padx", 2}, {"-pady", 2}});
  picture_.pack({{"-fill", "both"}, {"-expand", 1}, {"-padx", 2}, {"-pady", 2}});
  report_box_.pack({{"-fill", "both"}, {"-expand", 1}, {"-padx", 5}, {"-pady", 2}});
  report_box_.grid_columnconfigure(0, {{"-weight", 1}});
  report_box_.grid_rowconfigure(0, {{"-weight", 1}});

  left_content_.pack({{"-fill", "both"}, {"-expand", 1}, {"-padx", 2}, {"-pady", 2}});
  left_content_.grid_columnconfigure(0, {{"-weight", 1}});
  left_content_.grid_rowconfigure(0, {{"-weight", 1}});
  canvas_.grid({{"-row", 0}, {"-column", 0}, {"-sticky", "nsew"}});
  tk::ttk::link_scrollbar(canvas_, left_scroll_);
  // A drag of the scroll bar is the user's: the column stays where it is taken from then on.
  left_scroll_.configure({{"-command", left_scroll_.command_with_args([this](const std::vector<Obj>& args) {
                             // Dropped before the canvas moves; otherwise the next layout pass of
                             // the inner frame would pull the column back to the remembered top.
                             kept_top_.reset();
                             // The scrollbar supplies only the tail of the command, such as
                             // "moveto 0.25". With the canvas path and "yview" in front it becomes
                             // a complete Tcl call.
                             std::vector<Obj> words{Obj(canvas_.path()), Obj("yview")};
                             words.insert(words.end(), args.begin(), args.end());
                             return tk::Interp::get().invoke(words);
                           })}});
  // The inner frame sits in the canvas as a window item with its top left corner at 0,0, so canvas
  // coordinates are also positions within the column. keep_column_top and restore_column_top rely
  // on that.
  const int window_item = canvas_.create_window(0, 0, {{"-window", inner_.path()}, {"-anchor", "nw"}});

  // The inner frame always spans the canvas, so the left column wraps to its width.
  canvas_.bind("<Configure>", [this, window_item](tk::Event& e) {
    // Only the width is forced; the height stays what the inner frame asks for. The width change
    // in turn raises the inner frame's own <Configure>, which wraps the texts again.
    canvas_.itemconfigure(window_item, {{"-width", e.width}});
  });
  inner_.bind("<Configure>", [this](tk::Event&) { on_inner_configure(); });
  // The end of a drag of the divider.
  paned_.bind(
      "<ButtonRelease-1>", [this](tk::Event&) { frame_.after_idle([this] { on_resize_finished(); }); }, true);
  // The picture follows its column's size once that has settled: the first layout, the divider
  // placed, the window resized.
  right_content_.bind(
      "<Configure>",
      [this](tk::Event&) {
        // Each event takes a new number, and only the timer holding the latest one acts. Events at
        // 0, 30 and 60 ms set timers for 80, 110 and 140 ms; the first two find a newer number and
        // do nothing, so a drag of the window costs one redraw.
        const std::uint64_t request = ++resize_request_;
        frame_.after(80, [this, request] {
          if (request == resize_request_) on_resize_finished();
        });
      },
      true);

  // Delayed because Tk reports a width of 1 for a window that has not been laid out, and half of
  // that would put the divider at the left edge.
  frame_.after(50, [this] { set_initial_sash(); });
}

// The shared flag is lowered before the widgets go, so whoever holds a copy of it can tell that
// the view is ending. Destroying the outer frame takes the widgets inside it along.
StatisticResultsWidget::~StatisticResultsWidget() {
  *alive_ = false;
  try {
    // An exception leaving a destructor would end the program, so a failure to destroy the frame
    // is swallowed.
    frame_.destroy();
  } catch (...) {
  }
}

// Places the divider, sash 0, in the middle: a width of 900 gives x = 450. With panes side by side
// only x counts, so the y of 1 has no effect.
void StatisticResultsWidget::set_initial_sash() {
  const int w = paned_.winfo_width();
  paned_.cmd("sash", "place", 0, w / 2, 1);
}

// Remembers in canvas pixels which part of the column is at the top of the view. A position
// already kept is not overwritten: during a rebuild the column may be short for a while and the
// view pushed upwards, and recording that would lose the place the user had chosen.
void StatisticResultsWidget::keep_column_top() {
  if (!kept_top_) kept_top_ = canvas_.cmd("canvasy", 0).to_double();
}

// Turns the kept pixel position into the fraction yview_moveto expects. With a column from 0 to
// 2000 and a kept top of 500 it asks for 0.25; if the column grows to 2500 the next pass asks for
// 0.2, which is the same pixel. The kept top is not cleared here, because further layout passes
// may follow.
void StatisticResultsWidget::restore_column_top() {
  if (!kept_top_) return;
  const auto box = canvas_.bbox("all");
  if (!box) return;
  const double top = (*box)[1], height = (*box)[3] - (*box)[1];
  // While the rebuilt column is shorter than it was (its bars and tables lay out over several
  // passes), the view goes as far down as it can, and back to the kept top once it can.
  if (height > 0) canvas_.yview_moveto((*kept_top_ - top) / height);
}

// A scroll step by the user ends the hold on the kept position, as a drag of the scrollbar does;
// negative units go up.
void StatisticResultsWidget::scroll_column(int units) {
  kept_top_.reset();
  canvas_.yview_scroll(units, "units");
}

// Runs on each layout change of the inner frame and brings whatever depends on its size up to
// date: scroll region, position, scrollbar, text widths and the post-hoc bar. Several of these
// changes can raise the same event again, so the steps must settle once the sizes stop changing.
void StatisticResultsWidget::on_inner_configure() {
  if (const auto box = canvas_.bbox("all"))
    canvas_.configure({{"-scrollregion", Obj::list({(*box)[0], (*box)[1], (*box)[2], (*box)[3]})}});
  // Must follow the new scroll region, since Tk measures the yview fraction against that region.
  restore_column_top();
  // Showing the bar in column 1 narrows the canvas and so the inner frame, which brings another
  // pass through here with the smaller width.
  const bool needed = inner_.winfo_reqheight() > canvas_.winfo_height();
  if (needed && !scroll_shown_) left_scroll_.grid({{"-row", 0}, {"-column", 1}, {"-sticky", "ns"}});
  else if (!needed && scroll_shown_) left_scroll_.grid_remove();
  scroll_shown_ = needed;
  const int w = inner_.winfo_width();
  // Message widgets wrap at their own -width and do not follow the space they are packed in, so
  // the width has to be set again each time.
  for (const auto& box : {explanation_, pairwise_explanation_})
    if (box && box->exists()) box->configure({{"-width", explanation_width(w)}});
  // A rebuilt pairwise section leaves handles of destroyed labels in the list. They are taken out
  // first because configuring a destroyed widget is a Tcl error.
  std::erase_if(wrapped_labels_, [](const tk::Widget& l) { return !l.exists(); });
  for (const auto& l : wrapped_labels_) l.configure({{"-wraplength", wrap_length(w)}});
  fit_posthoc_bar();
}

// Replaces the title, with the phrases that title_runs marks set in bold. A disabled Tk text field
// ignores insertions and deletions from the program too, so it is made editable for the change and
// locked again afterwards.
void StatisticResultsWidget::update_title_label(const std::string& text, const std::vector<std::string>& phrases) {
  title_.configure({{"-state", "normal"}});
  title_.erase("1.0", "end");
  for (const auto& run : title_runs(text, phrases)) title_.insert("end", run.text, run.bold ? Obj("bold") : Obj());
  title_.configure({{"-state", "disabled"}});
  fit_title_height();
}

// Sets the field's height to the number of lines on screen after wrapping, at least one. It runs
// from the field's own <Configure>, and a new height raises that event again, so the height is
// written only when it differs: a title that wraps onto 3 lines goes from 1 to 3, and the next
// call finds 3 and stops.
void StatisticResultsWidget::fit_title_height() {
  const int lines = title_.cmd("count", "-update", "-displaylines", "1.0", "end").to_int();
  const int height = std::max(1, lines);
  if (title_.cget_str("-height") != std::to_string(height)) title_.configure({{"-height", height}});
}

// Runs one part of the build and logs a failure under the name given in `what`. Widgets the part
// had created before it failed stay in the column, and the caller goes on with the next part.
void StatisticResultsWidget::section(const char* what, const std::function<void()>& build) {
  // A table or picture that cannot be built must not take the rest of the result with it.
  try {
    build();
  } catch (const std::exception& e) {
    module_log<"result_view">()->error("load_variable: could not show the {} of '{}': {}", what,
                                       stat_ ? stat_->test.value_or("") : "", e.what());
  }
}

// The local label is only a handle: the widget stays in the column after this method returns,
// until the inner frame's children are destroyed. The text is also kept in headings_.
void StatisticResultsWidget::add_heading(const std::string& text) {
  tk::ttk::Label l(inner_, {{"-text", text},
                            {"-font", role_font("text_font_italic_bold")},
                            {"-style", "green.TLabel"},
                            {"-anchor", "center"}});
  l.pack({{"-side", "top"}, {"-fill", "x"}});
  headings_.push_back(text);
}

// Measures the columns, fills the rows and adds a horizontal scrollbar that comes and goes with
// the room available. Without headers nothing is built. The caption is not drawn here, only
// recorded with the table's path.
void StatisticResultsWidget::add_table(const tk::Widget& parent, const ShownTable& t, int kind,
                                       const std::string& caption) {
  if (t.headers.empty()) return;
  std::vector<std::string> ids;
  // Columns are identified as c0, c1 and so on instead of by their header text, so two equal or
  // empty headers cannot clash.
  for (std::size_t j = 0; j < t.headers.size(); ++j) ids.push_back("c" + std::to_string(j));
  tk::ttk::Treeview tree(parent, {{"-columns", Obj(ids)},
                                  {"-show", "headings"},
                                  {"-style", "Desc.Treeview"},
                                  {"-height", std::max(1, t.height)},
                                  {"-selectmode", "none"}});
  // Before the first layout the inner frame reports a width of 1; the floor of 200 keeps the
  // starting widths usable.
  const int frame_w = std::max(inner_.winfo_width(), 200);
  const int n = static_cast<int>(t.headers.size());
  const Obj bold = role_font("text_font_bold");
  // Measured in the fonts the table is drawn in, so that no header or cell is cut.
  const Obj cell_font = tk::style_font("Desc.Treeview"), heading_font = tk::style_font("Desc.Treeview.Heading");
  int total = 0;
  for (std::size_t j = 0; j < t.headers.size(); ++j) {
    int width = 0;
    if (kind == kNarrow) width = narrow_column_width(tk::font_measure(bold, t.headers[j]), frame_w, n);
    else if (kind == kGeneric) width = share_column_width(frame_w, n, 70);
    else width = share_column_width(frame_w, n, 50);
    std::vector<int> cells;
    cells.reserve(t.rows.size());
    // A row may have fewer cells than there are headers; the missing ones do not take part in the
    // measuring.
    for (const auto& row : t.rows)
      if (j < row.size()) cells.push_back(tk::font_measure(cell_font, row[j]));
    // The header is measured in both the heading style's font and the bold role font, and the
    // wider one counts.
    const int header_px = std::max(tk::font_measure(heading_font, t.headers[j]), tk::font_measure(bold, t.headers[j]));
    width = fitted_column_width(width, header_px, cells);
    total += width;
    tree.heading(ids[j], {{"-text", t.headers[j]}, {"-anchor", "center"}});
    // The minimum equals the width, so Tk cannot squeeze the columns into a narrow view. `total`
    // therefore stays the width the table really needs, which the scrollbar check below compares
    // with the room it has.
    tree.column(ids[j], {{"-anchor", "center"}, {"-width", width}, {"-minwidth", width}});
  }
  const std::string bg = theme_bg();
  tree.tag_configure("even", {{"-background", bg}});
  tree.tag_configure("odd", {{"-background", theme_colour("bg_dark", bg)}});
  tree.tag_configure("highlight", {{"-background", theme_colour("accent", "#d9a441")}});
  for (std::size_t i = 0; i < t.rows.size(); ++i) {
    // A highlight list shorter than the rows counts as false for the rest. Highlighting wins over
    // the stripes, which otherwise run even, odd, even from row 0.
    const bool hl = i < t.highlight.size() && t.highlight[i];
    const char* tag = hl ? "highlight" : (i % 2 == 0 ? "even" : "odd");
    tree.insert("", "end", {{"-values", Obj(t.rows[i])}, {"-tags", Obj(std::vector<std::string>{tag})}});
  }
  const int pad = kind == kWide ? 0 : 2;
  tree.pack({{"-side", "top"}, {"-fill", "x"}, {"-padx", pad}, {"-pady", pad}});
  // A table wider than the view scrolls sideways instead of cutting its right-hand columns; the
  // bar is there only while the columns do not fit.
  tk::ttk::Scrollbar bar(parent, {{"-orient", "horizontal"}, {"-style", H_SCROLLBAR_STYLE}});
  tk::ttk::link_scrollbar(tree, bar, false);
  // Outlives this method as an event handler, so it holds its own widget handles and numbers.
  // Columns adding up to 640 in a 500 pixel tree bring the bar in; once the tree is 700 wide it
  // goes. The -after option puts the bar directly under its table although other widgets have been
  // packed since.
  auto fit = [tw = tk::Widget(tree), bw = tk::Widget(bar), total, pad] {
    if (!tw.exists() || !bw.exists()) return;
    const bool cut = total > tw.winfo_width() && tw.winfo_ismapped();
    const bool shown = !bw.winfo_manager().empty();
    if (cut && !shown) bw.pack({{"-side", "top"}, {"-fill", "x"}, {"-padx", pad}, {"-after", tw.path()}});
    else if (!cut && shown) bw.pack_forget();
  };
  tree.bind("<Configure>", [fit](tk::Event&) { fit(); });
  trees_.push_back({caption, tree.path()});
}

// Rebuilds the view for `stat`; null empties it. Handles are cleared and the old selector is given
// up before its widgets are destroyed, so code running later finds no selector instead of dead
// widgets. Passing the pointer already shown is the way to redraw a result in place.
void StatisticResultsWidget::load_variable(const std::shared_ptr<StatAnalysis>& stat) {
  // Another result starts at its top; the same one drawn again (after an edit of its figure)
  // stays where the user had scrolled to.
  if (stat != stat_) {
    kept_top_.reset();
    canvas_.yview_moveto(0);
  } else {
    // Read while the old widgets still stand; after they are destroyed the offset would be that of
    // an empty column.
    keep_column_top();
  }
  stat_ = stat;
  trees_.clear();
  headings_.clear();
  wrapped_labels_.clear();
  explanation_.reset();
  pairwise_explanation_.reset();
  pairwise_box_.reset();
  // Outdates callbacks that belong to the previous selector: the delayed colouring of its list, an
  // open warning and a recomputation still under way.
  ++selector_build_;
  if (selector_) selector_->abandon();
  selector_.reset();
  selector_widgets_.reset();
  if (!stat_) return clear_variable();
  const StatAnalysis& s = *stat_;

  section("title", [&] { update_title_label(result_title(s), s.variable_names()); });
  destroy_children(inner_);
  data_changed_label_.reset();
  // The number of changes this drawing takes into account, which show_data_changes compares with
  // later.
  shown_data_changes_ = s.data_changed.size();
  const std::string bg = theme_bg();
  const int w = inner_.winfo_width();

  // Above everything else: the numbers below were computed on data that have changed since.
  if (!s.data_changed.empty())
    section("data change note", [&] {
      tk::Label note(inner_, {{"-text", s.data_changed_note()},
                              {"-font", role_font("text_font_bold")},
                              {"-foreground", theme_colour("primary", "#2b2b2b")},
                              {"-background", theme_colour("test_yellow", bg)},
                              {"-anchor", "w"},
                              {"-justify", "left"},
                              {"-wraplength", wrap_length(w)}});
      note.pack({{"-side", "top"}, {"-fill", "x"}, {"-padx", 2}, {"-pady", 2}});
      wrapped_labels_.push_back(note);
      data_changed_label_ = note;
    });

  section("explanation", [&] {
    // A result without a test, or a test without an entry, gives an empty text; the box is built
    // all the same.
    const std::string text = s.test ? StatAnalysis::TEST_EXPLANATION.get(*s.test, std::string()).value_or("") : "";
    PlainWidget msg(inner_, "message",
                    {{"-text", text},
                     {"-width", explanation_width(w)},
                     {"-font", role_font("text_font_italic")},
                     {"-justify", "center"},
                     {"-background", bg},
                     {"-highlightthickness", 1},
                     {"-highlightbackground", theme_colour("primary", "#2b2b2b")},
                     {"-highlightcolor", theme_colour("primary", "#2b2b2b")}});
    msg.pack({{"-side", "top"}, {"-fill", "x"}});
    explanation_ = msg;
  });

  section("result text", [&] {
    tk::Text text(inner_, {{"-wrap", "word"},
                           {"-font", role_font("result_text_font")},
                           {"-height", text_line_count(s.result_text)},
                           {"-background", bg},
                           {"-borderwidth", 0},
                           {"-highlightthickness", 0}});
    // Inserted before the field is disabled, since a disabled text field would ignore it.
    text.insert("end", s.result_text);
    text.configure({{"-state", "disabled"}});
    text.pack({{"-side", "top"}, {"-fill", "x"}});
    // Lines that wrap make the text taller than its line count: fit it once it is laid out.
    text.after(100, [text = tk::Widget(text)] {
      const tk::Obj lines = text.cmd("count", "-displaylines", "1.0", "end");
      if (!lines.empty()) text.configure({{"-height", std::max(1, lines.to_int())}});
    });
  });

  if (s.summary_table)
    section("summary table", [&] {
      add_heading(tr("lbl_summary_section"));
      add_table(inner_, summary_view(*s.summary_table), kNarrow, "");
    });
  // Gives each table of the map its own captioned box and leaves out tables without rows or
  // columns. Used for both the survival and the event tables, which differ only in the caption's
  // translation key.
  auto boxed = [&](const TableMap& tables, const char* key) {
    for (const auto& [label, table] : tables) {
      if (table.cols() == 0 || table.rows() == 0) continue;
      const std::string caption = tr(key, {{"k", label}});
      tk::ttk::Labelframe box(inner_, {{"-text", caption}, {"-style", "PlotEditor.TLabelframe"}});
      box.pack({{"-side", "top"}, {"-fill", "x"}, {"-padx", 2}, {"-pady", 2}});
      add_table(box, generic_view(table), kGeneric, caption);
    }
  };
  if (s.survival_tables && !s.survival_tables->empty())
    section("survival tables", [&] {
      add_heading("Kaplan\u2013Meier Survival Tables");
      boxed(*s.survival_tables, "lbl_survival_group");
    });
  if (s.event_tables && !s.event_tables->empty())
    section("event tables", [&] {
      add_heading("Kaplan\u2013Meier Event Tables");
      boxed(*s.event_tables, "lbl_event_table_group");
    });
  if (s.contingency_table)
    section("contingency table", [&] {
      add_heading(tr("doc_contingency_table"));
      add_table(inner_, contingency_view(*s.contingency_table), kWide, "");
    });
  if (s.anova_analysis)
    section("ANOVA table", [&] {
      add_heading(tr("lbl_anova_section"));
      add_table(inner_, anova_view(*s.anova_analysis), kWide, "");
    });

  section("pairwise section", [&] {
    // Created even when there is no pairwise section to show: it holds the place in the column, so
    // render_pairwise can fill it again later without touching the sections above.
    tk::ttk::Frame box(inner_, {{"-style", "content_frame.TFrame"}});
    box.pack({{"-side", "top"}, {"-fill", "x"}});
    pairwise_box_ = box;
    render_pairwise();
  });

  destroy_children(picture_);
  if (s.figure) draw_figure();
  render_report();

  // Carries out the pending layout now, so the new widgets have sizes. The delayed call then
  // redraws the picture only if the column's size differs from the one it was drawn for.
  tk::Interp::get().update_idletasks();
  frame_.after(50, [this] { on_resize_finished(); });
}

// Redraws only when the number of recorded changes differs from the number drawn, so it costs
// little when nothing is new. The result is the same one, so the column keeps its scroll position.
void StatisticResultsWidget::show_data_changes() {
  if (stat_ && stat_->data_changed.size() != shown_data_changes_) load_variable(stat_);
}

// Builds the post-hoc section within its own box, both for load_variable and after a
// recomputation. Without a result or a living box it stops once the old selector is gone, and a
// section that is not to be shown leaves the box empty.
void StatisticResultsWidget::render_pairwise() {
  // Whatever happens below, the selector of the previous build is gone.
  ++selector_build_;
  if (selector_) selector_->abandon();
  selector_.reset();
  selector_widgets_.reset();
  if (!stat_ || !pairwise_box_ || !pairwise_box_->exists()) return;
  destroy_children(*pairwise_box_);
  const PairwiseSection sec = pairwise_section(*stat_);
  if (!sec.shown) return;
  const int w = inner_.winfo_width();
  // The procedure's name makes the heading long: it wraps in a narrow column.
  tk::ttk::Label heading(*pairwise_box_, {{"-text", sec.heading},
                                          {"-font", role_font("text_font_italic_bold")},
                                          {"-style", "green.TLabel"},
                                          {"-anchor", "center"},
                                          {"-justify", "center"},
                                          {"-wraplength", wrap_length(w)}});
  heading.pack({{"-side", "top"}, {"-fill", "x"}});
  wrapped_labels_.push_back(heading);
  headings_.push_back(sec.heading);
  PlainWidget msg(*pairwise_box_, "message",
                  {{"-text", sec.explanation},
                   {"-width", explanation_width(w)},
                   {"-font", role_font("text_font_italic")},
                   {"-justify", "center"},
                   {"-background", theme_bg()},
                   {"-highlightthickness", 1},
                   {"-highlightbackground", theme_colour("primary", "#2b2b2b")},
                   {"-highlightcolor", theme_colour("primary", "#2b2b2b")}});
  msg.pack({{"-side", "top"}, {"-fill", "x"}, {"-padx", 2}, {"-pady", 2}});
  pairwise_explanation_ = msg;
  // The selector sits between the explanation and the tables; a selector that cannot be built
  // leaves them shown.
  try {
    build_posthoc_selector(*pairwise_box_);
  } catch (const std::exception& e) {
    module_log<"result_view">()->error("render_pairwise: could not build the post-hoc selector: {}", e.what());
    // The selector's members are set before its last build steps, so a failure there could leave
    // them half ready. Clearing both makes the other methods treat the section as having no
    // selector.
    selector_.reset();
    selector_widgets_.reset();
  }
  for (const auto& [caption, table] : sec.tables) {
    tk::ttk::Labelframe box(*pairwise_box_, {{"-text", caption}, {"-style", "PlotEditor.TLabelframe"}});
    box.pack({{"-side", "top"}, {"-fill", "x"}});
    add_table(box, table, kNarrow, caption);
  }
}

// --- Post-hoc selector ---------------------------------------------------------------------------

void StatisticResultsWidget::build_posthoc_selector(const tk::Widget& parent) {
  // The model stays local until its widgets exist, so an early return or a failure before that
  // point leaves no selector behind.
  auto model = std::make_unique<PosthocSelectorModel>(*stat_);
  if (!model->shown()) return;
  // The result may have been left and shown again while its recomputation still runs. The register
  // knows it by its address, independent of any selector, so the new selector comes up busy and
  // disabled.
  const bool running = PosthocRecomputations::instance().running(stat_.get());
  if (running) model->mark_running();

  // The bar wraps into rows in a narrow column, so neither box nor legend is cut at its edge.
  FlowBar bar(parent, "content_frame.TFrame");
  bar.pack({{"-side", "top"}, {"-fill", "x"}, {"-padx", 2}, {"-pady", Obj::list({2, 0})}});
  tk::ttk::Label caption(bar, {{"-text", tr("lbl_posthoc_method")}, {"-font", role_font("text_font_underline")}});
  tk::ttk::Combobox box(bar, {{"-state", "readonly"}, {"-font", role_font("text_font")}, {"-width", kPosthocBoxChars}});
  box.values(model->labels());
  // Setting the value from the program does not raise the combobox's selection event, so this does
  // not start a recomputation.
  box.cmd("set", model->current_label());
  // Scrolling the column past the box must not pick another procedure.
  leave_wheel_to_page(box);
  tk::ttk::Label busy(bar, {{"-text", running ? tr("lbl_posthoc_recomputing") : std::string()},
                            {"-font", role_font("text_font_italic")}});
  tk::ttk::Label legend(bar, {{"-text", tr("lbl_posthoc_legend")},
                              {"-font", role_font("text_font_italic")},
                              {"-wraplength", wrap_length(inner_.winfo_width())}});
  // Filled by position, so the order must match the struct's fields. The bar is moved into it
  // here, and from this point on it must be reached as w.bar.
  PosthocWidgets w{std::move(bar), tk::Widget(caption), tk::Widget(box),    std::nullopt,
                   std::nullopt,   tk::Widget(busy),    tk::Widget(legend), tk::Widget()};
  w.bar.add(caption, "left", Spacing(2, 4));
  w.bar.add(box, "left", 2);
  // The control group's box exists only if the model offers choices for it. The other methods must
  // therefore test control_box before using it.
  if (!model->control_choices().empty()) {
    tk::ttk::Label control_caption(w.bar,
                                   {{"-text", tr("lbl_posthoc_control")}, {"-font", role_font("text_font_underline")}});
    tk::ttk::Combobox control(w.bar, {{"-state", "readonly"}, {"-font", role_font("text_font")}, {"-width", 18}});
    control.values(model->control_choices());
    control.cmd("set", model->initial_control());
    leave_wheel_to_page(control);
    w.control_caption = tk::Widget(control_caption);
    w.control_box = tk::Widget(control);
    control.on_selected([this] { on_posthoc_change(); });
    // Placed just before the busy label while the procedure shown takes a control group.
    w.bar.add(control_caption, "left", Spacing(10, 4));
    w.bar.add(control, "left", 2);
    // Added and hidden at once: that fixes their place before the busy label, and sync_control_box
    // only has to show or hide them.
    w.bar.hide(control_caption);
    w.bar.hide(control);
  }
  w.bar.add(busy, "left", 8);
  w.bar.add(legend, "right", 6);
  wrapped_labels_.push_back(w.legend);

  const int width = inner_.winfo_width();
  // The wrap width has a floor of 300 for a column not yet laid out: a width of 1 gives 300, one
  // of 520 gives 490.
  tk::Label status(parent, {{"-anchor", "w"},
                            {"-justify", "left"},
                            {"-background", theme_bg()},
                            {"-font", role_font("text_font_italic")},
                            {"-wraplength", std::max(width - 30, 300)}});
  status.pack({{"-side", "top"}, {"-fill", "x"}, {"-padx", 6}, {"-pady", Obj::list({1, 3})}});
  w.status = tk::Widget(status);
  wrapped_labels_.push_back(w.status);

  // The calls that follow work on these members, so model and widgets must both be in place before
  // them.
  selector_ = std::move(model);
  selector_widgets_ = std::move(w);
  fit_posthoc_bar();
  refresh_posthoc_status();
  sync_control_box();
  // Comes last, once the boxes show their values; finish_posthoc_recompute has the section built
  // anew when the running job ends.
  if (running) {
    box.configure({{"-state", "disabled"}});
    if (selector_widgets_->control_box) selector_widgets_->control_box->configure({{"-state", "disabled"}});
  }

  // The drop-down list is refilled when it opens: colour its rows once that is done.
  const std::uint64_t build = selector_build_;
  auto colour_later = [this, build, b = tk::Widget(box)] {
    b.after(10, [this, build] {
      if (build == selector_build_) colour_posthoc_dropdown();
    });
  };
  box.bind(
      "<ButtonPress>", [colour_later](tk::Event&) { colour_later(); }, true);
  box.on_selected([this, colour_later] {
    colour_later();
    on_posthoc_change();
  });
}

// Gives each row of the open list the colour of its procedure's status. Row i is matched with
// option i of the model, so the labels put into the box must keep the order of options(). ttk
// offers no option for this, so the list is reached through the combobox's own pop-down window.
void StatisticResultsWidget::colour_posthoc_dropdown() const {
  if (!selector_ || !selector_widgets_) return;
  try {
    const tk::Widget& box = selector_widgets_->method_box;
    if (!box.exists()) return;
    const std::string popdown = tk::Interp::get().cmd("ttk::combobox::PopdownWindow", box.path()).str();
    std::vector<tk::Widget> todo{tk::Widget::from_path(popdown)};
    // Searches the pop-down window and its descendants with a stack of its own, because the list
    // box lies somewhere below the top level.
    while (!todo.empty()) {
      const tk::Widget w = todo.back();
      todo.pop_back();
      if (!w.exists()) continue;
      if (w.winfo_class() == "Listbox") {
        const auto& options = selector_->options();
        const int rows = w.cmd("size").to_int();
        for (int i = 0; i < rows && i < static_cast<int>(options.size()); ++i) {
          const PosthocMark& mark = posthoc_mark(options[static_cast<std::size_t>(i)].status);
          // The same colour is set for the selected state, so the row under the pointer keeps its
          // mark.
          const std::string c = theme_colour(mark.colour_key, mark.fallback);
          w.cmd("itemconfigure", i, "-foreground", c, "-selectforeground", c);
        }
      }
      for (const auto& child : w.winfo_children()) todo.push_back(child);
    }
  } catch (const std::exception&) {
    // The list may not exist yet, or any more: nothing to colour.
  }
}

// Describes the procedure the box displays, which need not be the one the table was computed with:
// on_posthoc_change calls this before the model has decided on the new choice.
void StatisticResultsWidget::refresh_posthoc_status() {
  if (!selector_ || !selector_widgets_ || !selector_widgets_->status.exists()) return;
  const std::string shown = selector_widgets_->method_box.cmd("get").str();
  const PosthocMark& mark = selector_->status_mark(shown);
  selector_widgets_->status.configure(
      {{"-text", selector_->status_text(shown)}, {"-foreground", theme_colour(mark.colour_key, mark.fallback)}});
}

// Shows or hides the control group's caption and box together, depending on the procedure
// displayed. If the state is already right it returns without touching the bar. The caption is set
// whenever the box is, so testing the box covers both.
void StatisticResultsWidget::sync_control_box() {
  if (!selector_ || !selector_widgets_ || !selector_widgets_->control_box) return;
  const PosthocWidgets& w = *selector_widgets_;
  if (!w.control_box->exists()) return;
  const bool wanted = selector_->control_visible(w.method_box.cmd("get").str());
  if (wanted == w.bar.is_shown(*w.control_box)) return;
  for (const tk::Widget& item : {*w.control_caption, *w.control_box}) {
    if (wanted) w.bar.show(item);
    else w.bar.hide(item);
  }
}

// Shrinks the procedure box to the column, or lets it grow back up to kPosthocBoxChars.
void StatisticResultsWidget::fit_posthoc_bar() {
  if (!selector_widgets_ || !selector_widgets_->method_box.exists()) return;
  const tk::Widget& box = selector_widgets_->method_box;
  // The box's own padding 2 px either side, the bar's 2 px either side within the column.
  const int room = inner_.winfo_width() - 8;
  const int chars = box.cmd("cget", "-width").to_int();
  const int char_px = tk::font_measure(box.cmd("cget", "-font"), "0");
  // What the box needs besides its text, such as border and arrow: a requested width of 330 with
  // 44 characters of 7 pixels leaves 330 - 308 = 22.
  const int frame_px = box.winfo_reqwidth() - chars * char_px;
  const int fitted = box_chars_fitting(kPosthocBoxChars, room, char_px, frame_px);
  // This runs on each layout change of the column, so an unchanged width must not lay the bar out
  // again.
  if (fitted == chars) return;
  box.configure({{"-width", fitted}});
  selector_widgets_->bar.relayout();
}

// Handles a choice in either box. The model decides between nothing to do, asking first and
// starting at once; this method only carries the decision out.
void StatisticResultsWidget::on_posthoc_change() {
  if (!selector_ || !selector_widgets_ || !stat_) return;
  const PosthocWidgets& w = *selector_widgets_;
  if (!w.method_box.exists()) return;
  const std::string shown = w.method_box.cmd("get").str();
  sync_control_box();
  refresh_posthoc_status();
  std::optional<std::string> control;
  if (w.control_box && w.control_box->exists()) control = w.control_box->cmd("get").str();
  // A new choice replaces a warning still open.
  if (confirmation_path_ && tk::Interp::get().window_exists(*confirmation_path_))
    tk::Interp::get().cmd("destroy", *confirmation_path_);
  confirmation_path_.reset();
  const PosthocChoice choice = selector_->choose(shown, control);
  if (choice.kind == PosthocChoice::Kind::nothing) return;
  if (choice.kind == PosthocChoice::Kind::confirm) {
    // The box goes back to the procedure the table really shows while the warning is open. The
    // wish travels in the callback's key and control, so closing the warning needs nothing undone
    // in the box.
    w.method_box.cmd("set", selector_->current_label());
    sync_control_box();
    refresh_posthoc_status();
    const std::uint64_t build = selector_build_;
    confirm_unsuitable_posthoc(choice.label, choice.reason, [this, build, key = choice.key, control = choice.control] {
      // The selector it was opened for is gone (another result shown): only close.
      if (build != selector_build_ || !selector_) return;
      selector_->confirmation_closed();
      start_posthoc_recompute(key, control);
    });
    return;
  }
  start_posthoc_recompute(choice.key, choice.control);
}

// Opens the warning and calls `proceed` only from its run button.
void StatisticResultsWidget::confirm_unsuitable_posthoc(const std::string& method_label, const std::string& reason,
                                                        std::function<void()> proceed) {
  const std::uint64_t build = selector_build_;
  // The button's callback is made before the window has a path, so both share this string, which
  // is filled in once the window exists.
  auto path = std::make_shared<std::string>();
  CustomMessageWindow window(frame_, tr("posthoc_confirm_title"),
                             tr("posthoc_confirm_body", {{"method", method_label}, {"reason", reason}}), "WARNING",
                             tr("btn_posthoc_run_anyway"), [path, proceed = std::move(proceed)] {
                               // The warning goes before the work starts, so it is not left open
                               // while the selector changes.
                               if (!path->empty() && tk::Interp::get().window_exists(*path))
                                 tk::Interp::get().cmd("destroy", *path);
                               proceed();
                             });
  *path = window.path();
  confirmation_path_ = window.path();
  // Close (the button or the window manager's) leaves the table and the settings as they were.
  window.bind(
      "<<SAVE_AND_CLOSE>>",
      [this, build](tk::Event&) {
        if (build != selector_build_ || !selector_) return;
        selector_->confirmation_closed();
      },
      true);
}

// The remembered path can outlast its window, so Tk is asked whether the window still exists.
std::optional<tk::Widget> StatisticResultsWidget::posthoc_confirmation() const {
  if (confirmation_path_ && tk::Interp::get().window_exists(*confirmation_path_))
    return tk::Widget::from_path(*confirmation_path_);
  return std::nullopt;
}

// Starts the recomputation on a worker after passing two gates: the register must give a ticket
// for this result, and the model must agree to start. Until the job ends, both boxes stay
// disabled.
void StatisticResultsWidget::start_posthoc_recompute(const std::string& key,
                                                     const std::optional<std::string>& control) {
  if (!selector_ || !selector_widgets_ || !stat_) return;
  // One recomputation per result at a time.
  const auto ticket = PosthocRecomputations::instance().begin(stat_.get());
  if (!ticket) return;
  if (!selector_->start_recompute()) {
    // The ticket was already taken, so it must be handed back when the model declines; otherwise
    // the result would count as running and no later attempt would get one.
    PosthocRecomputations::instance().end(stat_.get(), *ticket);
    return;
  }
  const PosthocWidgets& w = *selector_widgets_;
  // The bar lays itself out again, and the section is rebuilt when the new table comes: the column
  // stays where it is meanwhile.
  keep_column_top();
  w.method_box.configure({{"-state", "disabled"}});
  if (w.control_box) w.control_box->configure({{"-state", "disabled"}});
  w.busy.configure({{"-text", tr("lbl_posthoc_recomputing")}});
  w.bar.relayout();  // the busy label grew: it may need a row of its own
  module_log<"result_view">()->info("post-hoc: recomputing '{}' with '{}'", stat_->test.value_or(""), key);
  const std::uint64_t build = selector_build_;
  auto task = std::make_shared<PosthocRecompute>(*stat_, key, control);
  // Should the hand-off never run (the view went first), the result is not left marked as busy.
  auto mark = std::make_shared<PosthocRecomputations::Mark>(stat_.get(), *ticket);
  // The captured shared pointer keeps the result alive when the view moves on, so the address the
  // register knows it by stays valid. `mark` is captured by both the job and its hand-off, and so
  // lives until the last of them is gone.
  jobs_.start("posthoc recompute", {}, [this, stat = stat_, build, task, mark, ticket](const JobContext& job) {
    std::optional<PairwiseState> state = task->run();
    job.post([this, stat, build, mark, ticket = *ticket, key = task->key(), state = std::move(state)]() mutable {
      // Must come before the finish: that may rebuild the selector, which asks the register
      // whether the result is running and would come up disabled if it were still listed.
      PosthocRecomputations::instance().end(stat.get(), ticket);
      finish_posthoc_recompute(stat, build, key, std::move(state));
    });
  });
}

// Back on the Tk thread, takes the new table, or an empty state if there is none. Installing the
// table depends only on success; changing the widgets also requires that the selector which
// started the job is still the one shown.
void StatisticResultsWidget::finish_posthoc_recompute(const std::shared_ptr<StatAnalysis>& stat, std::uint64_t build,
                                                      const std::string& key, std::optional<PairwiseState> state) {
  const bool ok = state.has_value();
  // The result takes its new table even when its selector is gone, so it shows the new table
  // when it is shown again.
  if (ok) {
    stat->install_pairwise(std::move(*state));
    container_.result_changed();
  }
  // The build number alone would not do: the selector may have failed to build, or the view may
  // show another result.
  const bool same_build = build == selector_build_ && selector_ && stat_ == stat;
  if (!same_build) {
    // A selector built for this result meanwhile waits disabled: build the section anew.
    if (stat_ == stat && selector_ && selector_->state() == SelectorState::recomputing) render_pairwise();
    return;
  }
  if (ok) {
    // The procedure becomes the default for this test only after it has produced a table, so a
    // failed run leaves the setting alone.
    if (stat->test) GUISettings::set_default_posthoc(*stat->test, key);
    // The new table is where the old one was: the column stays scrolled to it.
    keep_column_top();
    render_pairwise();
    return;
  }
  // The model leaves its recomputing state first, and the box then takes the label from it. The
  // table was never replaced, so box, status line and table agree again.
  selector_->recompute_failed();
  const PosthocWidgets& w = *selector_widgets_;
  if (w.method_box.exists()) {
    w.method_box.configure({{"-state", "readonly"}});
    w.method_box.cmd("set", selector_->current_label());
    w.busy.configure({{"-text", ""}});
    w.bar.relayout();
    sync_control_box();
    refresh_posthoc_status();
    if (w.control_box && w.control_box->exists()) w.control_box->configure({{"-state", "readonly"}});
  }
  CustomMessageWindow(frame_, tr("lbl_posthoc_method"), tr("msg_posthoc_failed"), "ERROR");
}

// Starts drawing the result's figure on a worker at the size of the right column. The ticket is
// raised even when there is nothing to draw, so a picture still being made for an earlier call is
// dropped when it arrives.
void StatisticResultsWidget::draw_figure() {
  ++draw_ticket_;
  drawing_ = false;
  if (!stat_ || !stat_->figure) return;
  drawing_ = true;
  // Before the column has its size the picture would come at the figure's own size and be cut
  // at the column's edge: the column as it is laid out now, else its first size draws it (the
  // picture counts as on its way meanwhile).
  if (!picture_size(col_w_, col_h_)) {
    // If the column has no usable size even now, the method leaves with drawing_ set. The measured
    // size is stored, so once the real one arrives on_resize_finished sees a difference and draws.
    col_w_ = right_content_.winfo_width();
    col_h_ = right_content_.winfo_height();
    if (!picture_size(col_w_, col_h_)) return;
  }
  const std::uint64_t ticket = draw_ticket_;
  const std::string test = stat_->test.value_or("");
  const render::RenderOptions options = result_picture_options(*picture_size(col_w_, col_h_));
  // Size and options are worked out here on the Tk thread and copied into the job, so the worker
  // never asks a widget for anything.
  picture_options_ = options;
  // The worker holds the result, so the Tk thread may replace or drop it meanwhile, and draws its
  // figure where it lies: over a large table the document holds millions of values. A result's
  // figure is written by its run before the result reaches the Tk thread (or by a project load,
  // which makes new results), never while it is shown.
  pictures_.start("result picture", [this, ticket, test, stat = std::shared_ptr<const StatAnalysis>(stat_),
                                     options](const JobContext& job) {
    // Failures travel back as text with the pixels left empty, because the log entry and the
    // clearing of the picture area belong to the Tk thread.
    std::optional<render::Pixels> px;
    std::string error;
    try {
      const std::shared_ptr<const FigureJson> figure = stat->figure_document();
      if (!figure) throw std::runtime_error("the result has no figure");
      px = render::render_pixels(*figure, options);
    } catch (const std::exception& e) {
      error = e.what();
    }
    job.post([this, ticket, test, px = std::move(px), error] {
      // A newer draw or a cleared view has taken over. drawing_ is left alone too, since it now
      // describes that later state.
      if (ticket != draw_ticket_) return;
      drawing_ = false;
      if (!px) {
        module_log<"result_view">()->error("draw_figure: the figure of '{}' could not be drawn: {}", test, error);
        destroy_children(picture_);
        return;
      }
      show_picture(*px, test);
    });
  });
}

// Replaces the picture with one made from the pixels, which opens the plot editor when clicked.
// Must run on the Tk thread.
void StatisticResultsWidget::show_picture(const render::Pixels& px, const std::string& test) {
  try {
    const tk::Photo photo = tk::Photo::from_rgba(px.rgba.data(), px.width, px.height);
    for (const auto& c : picture_.winfo_children())
      if (c.winfo_class() == "Label") c.destroy();
    tk::Label label(picture_, {{"-image", photo.name()}, {"-borderwidth", 0}, {"-highlightthickness", 0}});
    // A Tk label goes blank when its image is deleted, and `photo` ends with this method, so the
    // label is given the image's lifetime to hold.
    label.keep(photo.lifetime());
    label.pack({{"-side", "bottom"}, {"-fill", "y"}});
    // The handlers outlive the local label and so carry a handle of their own.
    label.bind("<Enter>", [l = tk::Widget(label)](tk::Event&) {
      l.configure({{"-cursor", "hand2"}, {"-highlightthickness", 2}, {"-highlightbackground", "black"}});
    });
    label.bind("<Leave>", [l = tk::Widget(label)](tk::Event&) {
      l.configure({{"-cursor", ""}, {"-highlightthickness", 0}});
    });
    label.bind("<Button-1>", [this](tk::Event&) { open_edit_window(); });
  } catch (const std::exception& e) {
    module_log<"result_view">()->error("draw_figure: the figure of '{}' could not be drawn: {}", test, e.what());
    // The rest of the result stays readable; the picture area stays empty.
    destroy_children(picture_);
  }
}

namespace {

// Holds the function that fills an editor window, created on first use, so it does not depend on
// the order in which static objects are initialised. Returned by reference so that
// set_result_editor_opener can replace it.
ResultEditorOpener& result_editor_opener() {
  static ResultEditorOpener opener = [](const tk::Toplevel& window, const std::shared_ptr<StatAnalysis>& result) {
    return ped::open_plot_editor(window, tvx::ped::EditorHolder::of(*result));
  };
  return opener;
}

}  // namespace

// An empty opener switches editing off: open_edit_window then returns without opening anything.
void set_result_editor_opener(ResultEditorOpener opener) { result_editor_opener() = std::move(opener); }

// Opens the plot editor for the result shown at the time of the click. Opener and result are
// copied first, so replacing the opener or browsing on does not change what this window edits.
void StatisticResultsWidget::open_edit_window() {
  const ResultEditorOpener opener = result_editor_opener();
  if (!opener || !stat_) return;
  const std::shared_ptr<StatAnalysis> result = stat_;
  ped::EditorOpening o;
  o.owner = frame_;
  o.build = [opener, result](const tk::Toplevel& window) { return opener(window, result); };
  o.bind_wheel = [this] { container_.bind_scroll_wheel(); };
  o.failed = [this](const std::string& error) {
    module_log<"result_view">()->error("open_edit_window: the plot editor could not be opened: {}", error);
    CustomMessageWindow(frame_, tr("ped_window_title"), ped::open_failed_text(error), "ERROR");
  };
  // Loads the same result object again, so the figure is redrawn and, if it is still the one
  // shown, the column keeps its scroll position.
  o.refresh = [this, result] { load_variable(result); };
  o.saved = [this] { container_.result_changed(); };
  ped::open_editor_over(std::move(o));
}

// Finds the picture by looking for a label with an image, so it returns nothing while the picture
// is still being drawn or after it failed.
std::optional<tk::Widget> StatisticResultsWidget::picture_label() const {
  for (const auto& c : picture_.winfo_children())
    if (c.winfo_class() == "Label" && !c.cget_str("-image").empty()) return c;
  return std::nullopt;
}

// Builds the report field and its scrollbar afresh; without a report the field is empty. The bar
// is not placed here, because whether it is needed is known only after the text has been laid out.
void StatisticResultsWidget::render_report() {
  destroy_children(report_box_);
  tk::Text text(report_box_, {{"-wrap", "word"}, {"-font", role_font("text_font")}});
  text.insert("end", stat_ ? stat_->report_text.value_or("") : "");
  text.configure({{"-state", "disabled"}});
  text.grid({{"-row", 0}, {"-column", 0}, {"-sticky", "nsew"}});
  tk::ttk::Scrollbar bar(report_box_, {{"-orient", "vertical"}, {"-style", "Custom.Vertical.TScrollbar"}});
  tk::ttk::link_scrollbar(text, bar);
  text.after(10, [this] { place_report_scrollbar(); });
}

// Shows the report's scrollbar only when the text does not fit. No handles are kept, so both
// widgets are looked up by class, and if the report was cleared before the timer fired nothing is
// found and nothing happens.
void StatisticResultsWidget::place_report_scrollbar() {
  tk::Widget text, bar;
  for (const auto& c : report_box_.winfo_children()) {
    if (c.winfo_class() == "Text") text = c;
    else if (c.winfo_class() == "TScrollbar") bar = c;
  }
  if (!text.valid() || !bar.valid()) return;
  // Asks for the box of the line with the last character; "end" itself lies behind Tk's closing
  // newline. An empty answer means that line is not on screen. Otherwise fields 1 and 3 are its
  // top and height: 380 + 18 = 398 in a field 390 high is cut off, so the bar is needed.
  const Obj info = text.cmd("dlineinfo", "end-1c");
  bool overflow = info.empty();
  if (!overflow) {
    const auto parts = info.to_list();
    if (parts.size() >= 4) overflow = parts[1].to_int() + parts[3].to_int() > text.winfo_height();
  }
  if (overflow) bar.grid({{"-row", 0}, {"-column", 1}, {"-sticky", "ns"}});
  else bar.grid_remove();
}

// Redraws the picture when the right column has a new size. The divider, the column's layout
// events and load_variable all lead here, often for the same change, and the comparison with the
// stored size lets only the first of them draw.
void StatisticResultsWidget::on_resize_finished() {
  const int w = right_content_.winfo_width();
  const int h = right_content_.winfo_height();
  if (w == col_w_ && h == col_h_) return;
  col_w_ = w;
  col_h_ = h;
  if (stat_ && stat_->figure) {
    destroy_children(picture_);
    draw_figure();
  }
}

// Empties the view and returns it to having no result. Raising both counters matters as much as
// destroying the widgets: a picture or recomputation still under way must not draw into the empty
// view.
void StatisticResultsWidget::clear_variable() {
  ++draw_ticket_;
  drawing_ = false;
  stat_.reset();
  update_title_label("", {});
  destroy_children(inner_);
  destroy_children(picture_);
  destroy_children(report_box_);
  trees_.clear();
  headings_.clear();
  wrapped_labels_.clear();
  explanation_.reset();
  pairwise_explanation_.reset();
  pairwise_box_.reset();
  data_changed_label_.reset();
  shown_data_changes_ = 0;
  ++selector_build_;
  if (selector_) selector_->abandon();
  selector_.reset();
  selector_widgets_.reset();
}

// Asks the container to drop the result, then to draw again. The removal must come first, so that
// the drawing works from the list without it.
void StatisticResultsWidget::remove_this_statistic() {
  if (!stat_) return;
  container_.remove(stat_);
  container_.draw_content();
}

}  // namespace tvx::gui
