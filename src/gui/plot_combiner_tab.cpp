/*
 * Builds the tab in which result figures are picked from a table, combined into one figure,
 * previewed, and kept as cards that can be edited, rebuilt, exported or deleted. The widgets hold
 * no results themselves: clicks and choices go to a PlotCombinerModel, and its callbacks make the
 * tab redraw its rows, status, preview or cards from what the model then says. Most options stay
 * in their Tk variables until read_controls copies them to the model, which has to happen before a
 * build or a save of the state. The functions at the end make the tab and reach into it.
 */
#include "gui/plot_combiner_tab.h"

#include <map>

#include "core/global_settings.h"
#include "core/i18n.h"
#include "core/log.h"
#include "core/process_state.h"
#include "core/themes.h"
#include "figures/figure_page.h"
#include "gui/content_tabs.h"
#include "gui/flow_bar.h"
#include "gui/job_host.h"
#include "gui/message_window.h"
#include "gui/plot_editor.h"
#include "gui/plot_editor_opener.h"
#include "gui/scroll_units.h"
#include "gui/scrollable_frame.h"
#include "gui/scrolled_page.h"
#include "gui/spin_wheel.h"
#include "gui/table_fit.h"
#include "gui/theme_apply.h"
#include "gui/top_bar.h"
#include "render/render.h"
#include "report/file_exporter.h"
#include "tk/dialogs.h"
#include "tk/photo.h"
#include "tk/style.h"
#include "tk/variable.h"
#include "workspace/plot_combiner_model.h"
#include "workspace/result_view_model.h"

namespace tvx::gui {

namespace {

using tk::Obj;
namespace ttk = tk::ttk;

// The picker table's columns: id, heading, least width, anchor, whether it takes spare width.
struct TableColumn {
  const char* id;
  const char* heading_key;
  int width;
  const char* anchor;
  bool stretch;
};
// The order matters in two places: draw_rows fills the cells by position, and the click handler
// knows the pick column as "#1", the first one. The pick column has no heading key, which also
// keeps it out of the width fitting.
constexpr TableColumn kTableColumns[] = {{"pick", "", 48, "center", false},
                                         {"tab", "pcomb_col_tab", 120, "center", false},
                                         {"test", "pcomb_col_test", 180, "center", false},
                                         {"variables", "pcomb_col_variables", 240, "w", true},
                                         {"plot", "pcomb_col_plot", 160, "center", false},
                                         {"overlay", "pcomb_col_overlay", 72, "center", false},
                                         {"note", "pcomb_col_note", 260, "w", true}};

// One card of the saved collection.
struct Card {
  std::unique_ptr<tk::Frame> frame;
  std::unique_ptr<ttk::Label> thumb;
  std::unique_ptr<ttk::Label> title;  // follows the figure's title after an edit
  // Kept with the card because the thumb label knows its picture only by name.
  tk::Photo photo;
};

// Owns the widgets, the job runner and the model. The order of the members is part of the design,
// since several are built from earlier ones, and handlers that may run after the tab is gone check
// alive_ first.
class PlotCombinerTab : public ContentTab {
 public:
  PlotCombinerTab(const TabContext& ctx, CombinedPlots& plots, BrowserOpener opener)
      : ctx_(ctx),
        opener_(std::move(opener)),
        frame_(ctx.parent, {{"-style", "TFrame"}}),
        jobs_(frame_),
        model_(plots,
               {[this](std::string name, std::function<void()> body) {
                  // The model knows nothing of JobContext, so its work is wrapped in a job body
                  // that drops the argument. The work's result comes back through the second
                  // function, jobs_.post_fn().
                  jobs_.start(std::move(name), {}, [body = std::move(body)](const JobContext&) { body(); });
                },
                jobs_.post_fn()},
               [this] {
                 if (ctx_.mark_dirty) ctx_.mark_dirty();
               }),
        page_(frame_),
        mode_bar_(frame_),
        picker_bar_(frame_),
        build_bar_(frame_, "search_frame.TFrame"),
        body_(frame_) {
    // The picture boxes are fixed when the tab is built, for the screen it is built on.
    model_.set_ui_scale(ui_scale(&ctx_.parent));
    build_mode_bar();
    build_picker();
    build_build_bar();
    build_body();
    keep_least_height();
    // Connected only after all widgets are built, because the drawing methods use labels, buttons
    // and frames without testing most of them for null.
    model_.on_rows_changed = [this] { draw_rows(); };
    model_.on_busy_changed = [this] { draw_busy(); };
    model_.on_preview_changed = [this] { draw_preview(); };
    model_.on_cards_changed = [this] { draw_cards(); };
    model_.on_card_changed = [this](const PlotCombinerModel::PlotPtr& p) { draw_card(p); };
    model_.on_notice = [this](const CombinerNotice& n) { show(n.kind == CombinerNotice::Kind::error, n.text); };
  }

  ~PlotCombinerTab() override { *alive_ = false; }

  const tk::Widget& frame() const override { return frame_; }

  // The wheel scrolls the table while the pointer is over it, else the body below it.
  void bind_scroll_wheel() override {
    // The binding is on "all" and so is not tied to the life of this tab's widgets. The weak
    // pointer turns a late event into nothing instead of a call on a destroyed tab.
    std::weak_ptr<bool> weak = alive_;
    tk::Interp::get().bind_wheel(
        "all",
        [this, weak](tk::Event& e) {
          if (weak.lock()) on_wheel(e);
        },
        true);
  }

  // The model takes the new lists first, and the filter box is then filled from it, so the choices
  // and the chosen entry shown are the model's own.
  void refresh(const VarList& desc, const ResultList& q, const ResultList& c) override {
    model_.refresh(desc, q, c);
    filter_box_->values(model_.filter_values());
    filter_box_->set(model_.filter());
  }
  // Most check boxes, the palette and the title are not passed to the model when they change, so
  // they are collected here first. That writes to the model's options, hence the cast in a const
  // method.
  nlohmann::json get_state() const override {
    const_cast<PlotCombinerTab*>(this)->read_controls();
    return model_.get_state();
  }
  // The model reads the state first, the controls are then set from its options, and last the mode
  // bar shows the boxes of the restored mode. Any other order would show the old values.
  void set_state(const nlohmann::json& state) override {
    model_.set_state(state);
    write_controls();
    swap_groups();
  }

  void draw_all_cards() { draw_cards(); }
  PlotCombinerModel& model() { return model_; }
  const tk::Widget* table() const { return table_.get(); }
  const tk::Widget* body() const { return &body_.canvas; }
  const ScrolledPage& page() const { return page_; }

 private:
  // Falls back to the program's own message window when the context brings no function for it, as
  // in a tab built alone.
  void show(bool error, const std::string& text) {
    const std::string type = error ? "ERROR" : "INFO";
    if (ctx_.show_message) ctx_.show_message(type, tr("nav_pcomb_title"), text);
    else CustomMessageWindow(frame_, tr("nav_pcomb_title"), text, type);
  }

  void on_wheel(const tk::Event& e) {
    // Wheel events from the whole program arrive here, so a tab that is hidden or already
    // destroyed must leave them alone.
    if (!frame_.exists() || !frame_.winfo_ismapped()) return;
    const int units = scroll_units_from_event(e);
    if (units == 0) return;
    // Compares screen coordinates, because the event may belong to any widget. With the table's
    // left edge at 100 and a width of 400, x from 100 to 500 counts as over it, both ends
    // included. An unmapped table is never hit.
    const bool over_table = table_->winfo_ismapped() && e.x_root >= table_->winfo_rootx() &&
                            e.x_root <= table_->winfo_rootx() + table_->winfo_width() &&
                            e.y_root >= table_->winfo_rooty() &&
                            e.y_root <= table_->winfo_rooty() + table_->winfo_height();
    if (over_table) {
      // The table's own class binding has scrolled it already when the event came to it.
      if (e.widget != table_->path()) table_->cmd("yview", "scroll", units, "units");
      return;
    }
    body_.canvas.yview_scroll(units, "units");
  }

  // --- Controls ----------------------------------------------------------------------------
  void build_mode_bar() {
    const auto label = [&](const tk::Widget& parent, const std::string& key) {
      return ttk::Label(parent, {{"-text", tr(key)}, {"-style", "simple.TLabel"}});
    };
    mode_bar_.add(label(mode_bar_, "pcomb_lbl_mode"), "left", Spacing(4, 2));
    for (const char* m : {"grid", "overlay"}) {
      ttk::Radiobutton rb(
          mode_bar_, {{"-text", tr(std::string("pcomb_mode_") + m)}, {"-value", m}, {"-variable", mode_var_.name()}});
      // The command is set after construction because it is made through the button itself.
      // swap_groups then reads the mode back from the model, so the bar follows what the model
      // holds.
      rb.configure({{"-command", rb.command([this] {
                       model_.set_mode(mode_var_.get_str());
                       swap_groups();
                     })}});
      mode_bar_.add(rb);
    }
    // The caption and the spinbox share one frame, so the bar treats them as one item and cannot
    // wrap between them.
    grid_group_ = std::make_unique<ttk::Frame>(mode_bar_, Options{{"-style", "search_frame.TFrame"}});
    label(*grid_group_, "pcomb_lbl_columns").pack({{"-side", "left"}, {"-padx", Obj::list({10, 2})}});
    ttk::Spinbox spin(
        *grid_group_,
        {{"-from", 1}, {"-to", 6}, {"-increment", 1}, {"-width", 3}, {"-textvariable", columns_var_.name()}});
    spin.pack({{"-side", "left"}});
    step_with_wheel_only_when_focused(spin);
    // Runs at every write of the variable, typed text included. The spinbox limits of 1 and 6 bind
    // only its arrows, so the text goes through parse_columns before the model gets it. draw_rows
    // also renews the summary and the state of the Build button.
    columns_var_.on_write([this] {
      model_.options().columns = parse_columns(columns_var_.get_str());
      draw_rows();
    });
    mode_bar_.add(*grid_group_);
    // Each box an item of the bar of its own, so a narrow window wraps between them.
    grid_items_ = {*grid_group_, check("pcomb_chk_share_x", share_x_), check("pcomb_chk_share_y", share_y_),
                   check("pcomb_chk_panel_titles", titles_)};
    overlay_group_ = std::make_unique<ttk::Frame>(mode_bar_, Options{{"-style", "search_frame.TFrame"}});
    label(*overlay_group_, "pcomb_lbl_palette").pack({{"-side", "left"}, {"-padx", Obj::list({10, 2})}});
    palette_box_ = std::make_unique<ttk::Combobox>(*overlay_group_, Options{{"-state", "readonly"}, {"-width", 18}});
    std::vector<std::string> labels;
    // The box shows labels while the options hold keys: palette_label turns a key into a label,
    // and palette_for_label turns it back in read_controls. The list of keys must not be empty,
    // since its first label becomes the choice.
    for (const auto& k : pcomb::palette_keys()) labels.push_back(pcomb::palette_label(k));
    palette_box_->values(labels);
    palette_box_->set(labels.front());
    palette_box_->pack({{"-side", "left"}});
    leave_wheel_to_page(*palette_box_);  // the wheel scrolls the tab's body
    mode_bar_.add(*overlay_group_);
    overlay_items_ = {*overlay_group_, check("pcomb_chk_secondary_y", secondary_),
                      check("pcomb_chk_annotations", annotations_)};
    // The tab opens in grid mode, the value mode_var_ gets below, so the overlay items start
    // hidden.
    for (const tk::Widget& w : overlay_items_) mode_bar_.hide(w);
    // In neither of the two item lists, so swap_groups never hides it and it shows in both modes.
    legend_check_ = std::make_unique<ttk::Checkbutton>(
        mode_bar_, Options{{"-text", tr("pcomb_chk_legend")}, {"-variable", legend_.name()}});
    mode_bar_.add(*legend_check_, "left", Spacing(10, 4));
    // The bar is a child of frame_ but is laid out inside the page's body, so it moves with the
    // page when that scrolls. The other bars, the table and the body below are placed in the same
    // way.
    mode_bar_.pack({{"-in", page_.body().path()}, {"-side", "top"}, {"-fill", "x"}});
    mode_var_.set("grid");
    columns_var_.set("2");
    titles_.set(1);
    legend_.set(1);
  }

  // The row colours of the theme in use: fit grades in the suitability colours, a row that cannot
  // join in faded text, a ticked row in the accent.
  void colour_rows() {
    // draw_rows tags each row with the one name that row_colour returns. A name that is not
    // configured here would leave the row without colours of its own, so the two sets of names
    // must stay in step.
    const ColorMap c = get_full_color_map(GUISettings::get_theme_colors());
    const std::string bg = c.at("bg");
    table_->tag_configure("green", {{"-background", c.at("test_green")}, {"-foreground", c.at("text_fg")}});
    table_->tag_configure("yellow", {{"-background", c.at("test_yellow")}, {"-foreground", c.at("text_fg")}});
    table_->tag_configure("red", {{"-background", bg}, {"-foreground", c.at("primary_faded")}});
    table_->tag_configure("plain", {{"-background", bg}});
    table_->tag_configure("picked", {{"-background", c.at("accent")}});
  }

  // A box of the mode bar, added to it.
  tk::Widget check(const std::string& key, const tk::Variable& var) {
    // The box is tied to the variable by name, so the variable must live as long as the box. The
    // returned widget is what swap_groups later hides and shows.
    ttk::Checkbutton cb(mode_bar_, {{"-text", tr(key)}, {"-variable", var.name()}});
    return mode_bar_.add(cb, "left", 4);
  }

  // Brings the mode bar in line with the model's mode: overlay hides the four grid items and shows
  // the three overlay items, grid does the reverse. Setting mode_var_ only moves the radio mark.
  // Tk does not run a radio button's command for that, so this cannot call itself again.
  void swap_groups() {
    const bool overlay = model_.mode() == pcomb::MODE_OVERLAY;
    mode_var_.set(model_.mode());
    for (const tk::Widget& w : overlay ? grid_items_ : overlay_items_) mode_bar_.hide(w);
    for (const tk::Widget& w : overlay ? overlay_items_ : grid_items_) mode_bar_.show(w);
  }

  void build_picker() {
    picker_bar_.add(ttk::Label(picker_bar_, {{"-text", tr("pcomb_lbl_show")}, {"-style", "simple.TLabel"}}));
    filter_box_ = std::make_unique<ttk::Combobox>(picker_bar_, Options{{"-state", "readonly"}, {"-width", 24}});
    filter_box_->on_selected([this] { model_.set_filter(filter_box_->get()); });
    leave_wheel_to_page(*filter_box_);
    picker_bar_.add(*filter_box_);
    ttk::Button all(picker_bar_, {{"-text", tr("pcomb_btn_select_shown")}, {"-style", "nav_not_selected.TButton"}});
    all.on_command([this] { model_.select_shown(); });
    picker_bar_.add(all, "left", Spacing(8, 2));
    ttk::Button none(picker_bar_, {{"-text", tr("pcomb_btn_clear")}, {"-style", "nav_not_selected.TButton"}});
    none.on_command([this] { model_.clear_shown(); });
    picker_bar_.add(none);
    summary_ = std::make_unique<ttk::Label>(picker_bar_, Options{{"-anchor", "w"}});
    picker_bar_.add(*summary_, "left", Spacing(8), 2, "x", true);
    picker_bar_.pack({{"-in", page_.body().path()}, {"-side", "top"}, {"-fill", "x"}});

    table_frame_ = std::make_unique<ttk::Frame>(frame_, Options{});
    std::vector<std::string> cols;
    for (const auto& c : kTableColumns) cols.emplace_back(c.id);
    // With "headings" the tree column is hidden, so the first column of kTableColumns is the first
    // one displayed. Tk's own selection is off because the picks are kept in the model and drawn
    // in the pick column.
    table_ = std::make_unique<ttk::Treeview>(*table_frame_, Options{{"-columns", Obj(cols)},
                                                                    {"-show", "headings"},
                                                                    {"-height", 7},
                                                                    {"-selectmode", "none"},
                                                                    {"-style", "Desc.Treeview"}});
    for (const auto& c : kTableColumns) {
      // An empty key is not passed to tr; the heading is simply left blank.
      table_->heading(c.id, {{"-text", c.heading_key[0] ? tr(c.heading_key) : std::string()}, {"-anchor", "center"}});
      table_->column(c.id, {{"-width", c.width}, {"-anchor", c.anchor}, {"-stretch", c.stretch ? 1 : 0}});
    }
    colour_rows();
    ttk::Scrollbar sb(*table_frame_, {{"-orient", "vertical"}, {"-command", table_->path() + " yview"}});
    table_->configure({{"-yscrollcommand", sb.path() + " set"}});
    // The columns are as wide as their texts, which in German or at large sizes is wider than the
    // window: the table takes the tab's width, never asks for more, and scrolls sideways to what
    // it cannot show. Its frame then asks the table's height itself (see fit_table_height).
    tk::Interp::get().cmd("grid", "propagate", table_frame_->path(), 0);
    sideways_bar_ = std::make_unique<ttk::Scrollbar>(
        *table_frame_, Options{{"-orient", "horizontal"}, {"-style", "Custom.Horizontal.TScrollbar"}});
    tk::ttk::link_scrollbar(*table_, *sideways_bar_, false);
    // Set after link_scrollbar, because a widget has a single -xscrollcommand and the last one set
    // counts. This one also shows and hides the bar, which a plain link would not do.
    table_->configure(
        {{"-xscrollcommand", table_->command_with_args(
                                 [this](const std::vector<Obj>& args) {
                                   // Tk passes the visible part as two fractions. 0.0 and 1.0 mean
                                   // that the whole width is in view, so the bar goes away; 0.0
                                   // and 0.8 leave a fifth hidden, so it is shown.
                                   if (args.size() < 2) return Obj();
                                   const double first = args[0].to_double(), last = args[1].to_double();
                                   sideways_bar_->set(first, last);
                                   const bool whole = first <= 0.0 && last >= 1.0;
                                   if (whole) sideways_bar_->grid_remove();
                                   else sideways_bar_->grid({{"-row", 1}, {"-column", 0}, {"-sticky", "ew"}});
                                   // The bar has just come or gone, and the frame does not follow
                                   // its contents by itself, so its height is set again here.
                                   fit_table_height();
                                   return Obj();
                                 },
                                 "pcomb table xscroll")}});
    table_frame_->grid_columnconfigure(0, {{"-weight", 1}});
    table_frame_->grid_rowconfigure(0, {{"-weight", 1}});
    table_->grid({{"-row", 0}, {"-column", 0}, {"-sticky", "nsew"}});
    sb.grid({{"-row", 0}, {"-column", 1}, {"-sticky", "ns"}});
    table_frame_->pack(
        {{"-in", page_.body().path()}, {"-side", "top"}, {"-fill", "x"}, {"-padx", 6}, {"-pady", Obj::list({2, 0})}});
    fit_table_height();
    // Only a click on a row's pick cell ticks; our own item ids map to the rows.
    table_->bind("<Button-1>", [this](const tk::Event& e) {
      if (table_->cmd("identify", "column", e.x, e.y).str() != "#1") return;
      const std::string item = table_->identify_row(e.y);
      const auto it = item_rows_.find(item);
      if (it != item_rows_.end()) model_.click_pick(it->second);
    });
  }

  void build_build_bar() {
    build_bar_.add(ttk::Label(build_bar_, {{"-text", tr("pcomb_lbl_title")}, {"-style", "simple.TLabel"}}));
    title_entry_ = std::make_unique<ttk::Entry>(build_bar_, Options{{"-width", 36}});
    build_bar_.add(*title_entry_);
    build_btn_ = std::make_unique<ttk::Button>(
        build_bar_, Options{{"-text", tr("pcomb_btn_build")}, {"-style", "nav_selected.TButton"}});
    // The controls are read at the click, so the build uses what is on screen, including the boxes
    // that do not report their changes.
    build_btn_->on_command([this] {
      read_controls();
      model_.build_preview();
    });
    build_bar_.add(*build_btn_, "left", Spacing(10, 2));
    save_btn_ = std::make_unique<ttk::Button>(
        build_bar_,
        Options{{"-text", tr("pcomb_btn_save")}, {"-style", "nav_not_selected.TButton"}, {"-state", "disabled"}});
    // Takes the title as it stands at the click, so a title typed after the build is the one
    // saved.
    save_btn_->on_command([this] { model_.save_pending(title_entry_->get()); });
    build_bar_.add(*save_btn_);
    build_bar_.pack({{"-in", page_.body().path()}, {"-side", "top"}, {"-fill", "x"}, {"-padx", 4}});
  }

  void build_body() {
    body_.pack({{"-in", page_.body().path()}, {"-side", "top"}, {"-fill", "both"}, {"-expand", 1}});
    preview_box_ = std::make_unique<ttk::Labelframe>(body_.inner_frame, Options{{"-text", tr("pcomb_lbl_preview")}});
    preview_box_->pack({{"-side", "top"}, {"-fill", "x"}, {"-padx", 8}, {"-pady", Obj::list({6, 4})}});
    status_ = std::make_unique<ttk::Label>(
        *preview_box_, Options{{"-text", model_.status()}, {"-wraplength", 900}, {"-justify", "left"}});
    status_->pack({{"-side", "top"}, {"-anchor", "w"}});
    // The button row and the picture label are made here but not packed; draw_preview places them
    // once there is a pending figure with a picture.
    preview_buttons_ = std::make_unique<ttk::Frame>(*preview_box_);
    preview_buttons(*preview_buttons_);
    preview_label_ = std::make_unique<ttk::Label>(*preview_box_, Options{{"-cursor", "hand2"}});
    // Asks for the pending figure at the click, not now, and edit ignores a null one.
    preview_label_->bind("<Button-1>", [this](tk::Event&) { edit(model_.pending()); });
    saved_box_ = std::make_unique<ttk::Labelframe>(body_.inner_frame, Options{{"-text", tr("pcomb_lbl_saved")}});
    saved_box_->pack({{"-side", "top"}, {"-fill", "x"}, {"-padx", 8}, {"-pady", Obj::list({4, 8})}});
    ttk::Frame header(*saved_box_);
    header.pack({{"-side", "top"}, {"-fill", "x"}});
    count_ = std::make_unique<ttk::Label>(header, Options{{"-text", model_.count_line()}});
    count_->pack({{"-side", "left"}, {"-padx", 4}});
    ttk::Button all(header, {{"-text", tr("pcomb_btn_export_all")}, {"-style", "nav_not_selected.TButton"}});
    all.on_command([this] {
      // An empty collection gets a message before any file dialog opens.
      if (model_.plots().empty()) return show(true, tr("pcomb_msg_nothing_saved"));
      export_docx(model_.plots());
    });
    all.pack({{"-side", "right"}});
    cards_frame_ = std::make_unique<ttk::Frame>(*saved_box_);
    cards_frame_->pack({{"-side", "top"}, {"-fill", "x"}});
  }

  // The table's frame asks no size of its own: it asks the table's rows, and the sideways bar's
  // height while that is shown.
  void fit_table_height() {
    const int bar = sideways_bar_->winfo_manager() == "grid" ? sideways_bar_->winfo_reqheight() : 0;
    const int height = table_->winfo_reqheight() + bar;
    // Written only when the height changes, so that repeated scroll reports do not set off a new
    // layout each time.
    if (table_frame_->cget("-height").to_int() != height) table_frame_->configure({{"-height", height}});
  }

  // Below the bars and the table the preview and the saved collection keep kLeastBodyHeight;
  // where the window is lower, the tab scrolls. A bar that wraps into more or fewer rows changes
  // what the rest asks.
  void keep_least_height() {
    for (const tk::Widget& w :
         {tk::Widget(mode_bar_), tk::Widget(picker_bar_), tk::Widget(build_bar_), tk::Widget(*table_frame_)})
      page_.refit_on_resize(w);
    // Passed as a function so that the height can be worked out again from the current sizes,
    // instead of being fixed at build time.
    page_.set_least_height([this] { return least_height_with(page_.body(), body_, kLeastBodyHeight); });
  }

  // The preview's Edit, Explore and Export image, for the pending figure (none: nothing happens).
  void preview_buttons(const tk::Widget& parent) {
    // Makes one button of the row. The functions given to it ask the model for the pending figure
    // when clicked, so the same buttons serve each new preview.
    const auto add = [&](const std::string& key, std::function<void()> fn) {
      ttk::Button b(parent, {{"-text", tr(key)}, {"-style", "nav_not_selected.TButton"}});
      b.on_command(std::move(fn));
      b.pack({{"-side", "left"}, {"-padx", 2}});
    };
    add("pcomb_btn_edit", [this] { edit(model_.pending()); });
    add("pcomb_btn_explore", [this] {
      if (const auto p = model_.pending()) explore(*p);
    });
    add("pcomb_btn_export_image", [this] {
      if (const auto p = model_.pending()) export_image(*p);
    });
  }

  // The plot editor on a combined figure (none: nothing happens); one editor at a time.
  void edit(const PlotCombinerModel::PlotPtr& plot) {
    if (!plot) return;
    std::weak_ptr<bool> alive = alive_;
    ped::EditorOpening o;
    o.owner = frame_;
    o.build = [plot](const tk::Toplevel& window) {
      return ped::open_plot_editor(window, tvx::ped::EditorHolder::of(*plot));
    };
    o.bind_wheel = [this, alive] {
      if (alive.lock()) bind_scroll_wheel();
    };
    o.failed = [this](const std::string& error) {
      module_log<"plot_combiner">()->error("plot_combiner: could not open editor: {}", error);
      show(true, tr("pcomb_msg_failed", {{"error", error}}));
    };
    // The model hears of the edit first, so the card is drawn from its updated data. A pending
    // figure has no card to redraw here.
    o.refresh = [this, alive, plot] {
      if (!alive.lock()) return;
      model_.after_edit(plot);
      if (plot != model_.pending()) draw_card(plot);
    };
    // Only the pending figure touches the title entry; for a saved one the entry belongs to the
    // next build and is left as it is.
    o.saved = [this, alive, plot] {
      if (!alive.lock()) return;
      if (plot == model_.pending() && title_entry_) {
        // The title the editor saved is the one "Save to collection" keeps.
        title_entry_->erase(0);
        title_entry_->insert(0, plot->title());
      }
      model_.edit_saved(plot);
    };
    // Tells the model the same as a save does, but leaves the title entry alone.
    o.changed_unsaved = [this, alive, plot] {
      if (alive.lock()) model_.edit_saved(plot);
    };
    o.unbind_wheel_first = true;
    o.wheel_after_flag = true;
    ped::open_editor_over(std::move(o));
  }

  // Writes the figure as a page and opens it. Without an opener the message names the path, so the
  // user can open the page by hand. A failure in the writing or the opening is logged and shown
  // rather than thrown into the event loop. A plot without a figure does nothing.
  void explore(const pcomb::CombinedPlot& p) {
    if (!p.figure()) return;
    try {
      const auto path = write_figure_page(*p.figure(), "torvenix_combined_plot.html", p.title());
      if (opener_) opener_(path.string());
      else show(true, tr("pcomb_err_no_opener", {{"path", path.string()}}));
    } catch (const std::exception& e) {
      module_log<"plot_combiner">()->error("plot combiner: explore failed: {}", e.what());
      show(true, tr("pcomb_msg_failed", {{"error", e.what()}}));
    }
  }

  void export_image(const pcomb::CombinedPlot& p) {
    if (!p.figure()) return;
    tk::FileDialogOptions o;
    o.title = tr("pcomb_btn_export_image");
    o.default_extension = ".png";
    o.filetypes = {{"PDF", {"*.pdf"}},   {"SVG", {"*.svg"}},   {"PNG", {"*.png"}},
                   {"JPEG", {"*.jpeg"}}, {"WEBP", {"*.webp"}}, {"All files", {"*"}}};
    o.parent = frame_.path();
    // A cancelled dialog gives no path or an empty one, and both end the export without a message.
    const auto path = tk::dialogs().save_file(o);
    if (!path || path->empty()) return;
    try {
      render::render_to_file(*p.figure(), *path, 2.0);
      show(false, tr("msg_report_saved", {{"file_path", *path}}));
    } catch (const std::exception& e) {
      module_log<"plot_combiner">()->error("plot combiner: image export failed: {}", e.what());
      show(true, tr("pcomb_msg_failed", {{"error", e.what()}}));
    }
  }

  // Takes a list, so that one method serves both the whole collection and a single card, which
  // passes a list of one.
  void export_docx(const CombinedPlots& plots) {
    tk::FileDialogOptions o;
    o.title = tr("pcomb_btn_export_docx");
    o.default_extension = ".docx";
    o.filetypes = {{tr("filetype_word_doc"), {"*.docx"}}};
    o.parent = frame_.path();
    const auto path = tk::dialogs().save_file(o);
    if (!path || path->empty()) return;
    try {
      report::FileExporter("docx").export_combined_plots_to_docx(plots, *path);
      show(false, tr("msg_report_saved", {{"file_path", *path}}));
    } catch (const std::exception& e) {
      module_log<"plot_combiner">()->error("plot combiner: Word export failed: {}", e.what());
      show(true, tr("pcomb_msg_failed", {{"error", e.what()}}));
    }
  }

  // Copies the controls into the model's options. The mode is missing because the radio buttons
  // pass it on at once. The columns are read again although their write handler has set them,
  // which does no harm.
  void read_controls() {
    CombineOptions& o = model_.options();
    o.title = title_entry_ ? title_entry_->get() : std::string();
    o.columns = parse_columns(columns_var_.get_str());
    o.share_x = share_x_.get_bool();
    o.share_y = share_y_.get_bool();
    o.subplot_titles = titles_.get_bool();
    o.show_legend = legend_.get_bool();
    o.palette = palette_for_label(palette_box_->get());
    o.keep_annotations = annotations_.get_bool();
    o.secondary_y = secondary_.get_bool();
  }

  // The reverse of read_controls. Setting columns_var_ also runs its write handler, which parses
  // the number back into the same options and draws the rows again.
  void write_controls() {
    const CombineOptions& o = model_.options();
    title_entry_->erase(0);
    title_entry_->insert(0, o.title);
    columns_var_.set(std::to_string(o.columns));
    share_x_.set(o.share_x ? 1 : 0);
    share_y_.set(o.share_y ? 1 : 0);
    titles_.set(o.subplot_titles ? 1 : 0);
    legend_.set(o.show_legend ? 1 : 0);
    palette_box_->set(pcomb::palette_label(o.palette));
    annotations_.set(o.keep_annotations ? 1 : 0);
    secondary_.set(o.secondary_y ? 1 : 0);
  }

  // --- Drawing -----------------------------------------------------------------------------
  // The columns of fixed width widen to their heading and their widest cell (longer names of
  // tabs and tests, German headings) instead of cutting them; the stretching ones give way.
  void fit_columns() {
    // Headings and cells have fonts of their own, so each is measured with the font it is drawn
    // in.
    const Obj heading_font = tk::style_font("Desc.Treeview.Heading", "TkHeadingFont");
    const Obj cell_font = tk::style_font("Desc.Treeview");
    const std::vector<std::string> items = table_->children();
    for (const auto& c : kTableColumns) {
      // Leaves out the stretching columns and the pick column, so the tab, test, plot and overlay
      // columns are fitted. The width in kTableColumns is passed on as the starting point.
      if (c.stretch || !c.heading_key[0]) continue;
      std::vector<std::string> cells;
      cells.reserve(items.size());
      // The texts are read back from the table, so this must run after the rows have been
      // inserted.
      for (const auto& item : items) cells.push_back(table_->value(item, c.id));
      fit_fixed_column(*table_, c.id, c.width, tk::font_measure(heading_font, tr(c.heading_key)), cell_font, cells);
    }
  }

  // Throws all rows away and builds them anew from the model, then fits the columns and renews the
  // summary and the Build button.
  void draw_rows() {
    // Building the mode bar writes columns_var_, whose handler comes here before build_picker has
    // made the table.
    if (!table_) return;
    table_->clear();
    item_rows_.clear();
    for (std::size_t i : model_.shown_rows()) {
      const pcomb::Row& r = model_.rows()[i];
      // The id carries the index in the model's full list, not the position on screen. With a
      // filter that shows only rows 2 and 5, the items are "row2" and "row5", so a click finds the
      // right row under any filter.
      const std::string id = "row" + std::to_string(i);
      // One cell for each entry of kTableColumns, in the same order.
      const std::vector<std::string> values = {model_.pick_text(i), r.source_label, model_.test_text(i),
                                               r.variables,         r.plot_type,    model_.overlay_mark(i),
                                               model_.note(i)};
      table_->insert(
          "", "end",
          {{"-id", id}, {"-values", Obj(values)}, {"-tags", Obj(std::vector<std::string>{model_.row_colour(i)})}});
      item_rows_[id] = i;
    }
    fit_columns();
    if (summary_) summary_->configure({{"-text", model_.summary()}});
    if (build_btn_) build_btn_->configure({{"-state", model_.build_enabled() ? "normal" : "disabled"}});
  }

  // Sets the status line and both buttons from the model, so whether a build or a save is allowed
  // is decided there and not in the widgets.
  void draw_busy() {
    status_->configure({{"-text", model_.status()}});
    save_btn_->configure({{"-state", model_.save_enabled() ? "normal" : "disabled"}});
    build_btn_->configure({{"-state", model_.build_enabled() ? "normal" : "disabled"}});
  }

  void draw_preview() {
    // Comes first so that the status and buttons are right even when there is no picture and the
    // method returns early.
    draw_busy();
    const auto& pic = model_.preview_picture();
    if (!model_.pending() || !pic) {
      // Takes the row and the picture out of the layout without destroying them, so the next
      // preview can use them again. Forgetting a widget that is not packed does nothing.
      preview_buttons_->pack_forget();
      preview_label_->pack_forget();
      return;
    }
    preview_photo_ = tk::Photo::from_rgba(pic->pixels.rgba.data(), pic->pixels.width, pic->pixels.height);
    preview_label_->configure({{"-image", preview_photo_.name()}});
    // Buttons before picture, so they stand above it. Packing a widget that is already packed
    // keeps its place, so a second preview does not change the order.
    preview_buttons_->pack({{"-side", "top"}, {"-anchor", "w"}, {"-pady", 2}});
    preview_label_->pack({{"-side", "top"}, {"-anchor", "w"}});
  }

  // Destroying a card's frame takes its labels and buttons with it in Tk; only then are the
  // entries dropped and all cards made again in the order of the collection.
  void draw_cards() {
    for (auto& [p, card] : cards_) card.frame->destroy();
    cards_.clear();
    for (const auto& p : model_.plots()) add_card(p);
    // Needed for an empty collection, where add_card, which also sets the line, never runs.
    count_->configure({{"-text", model_.count_line()}});
  }

  // Lays out one card in three columns: the thumbnail, the texts, and the buttons. The handlers
  // hold the figure weakly, so a card left on screen neither keeps a removed figure alive nor acts
  // on it.
  void add_card(const PlotCombinerModel::PlotPtr& p) {
    Card card;
    const ColorMap colours = get_full_color_map(GUISettings::get_theme_colors());
    card.frame = std::make_unique<tk::Frame>(*cards_frame_, Options{{"-background", colours.at("bg")},
                                                                    {"-highlightthickness", 1},
                                                                    {"-highlightbackground", colours.at("primary")},
                                                                    {"-highlightcolor", colours.at("primary")}});
    card.frame->pack({{"-side", "top"}, {"-fill", "x"}, {"-padx", 2}, {"-pady", 3}});
    // Shows a waiting text, 40 characters wide, until draw_card puts the picture in its place.
    card.thumb = std::make_unique<ttk::Label>(
        *card.frame, Options{{"-text", tr("pcomb_status_rendering")}, {"-cursor", "hand2"}, {"-width", 40}});
    card.thumb->bind("<Button-1>",
                     [this, weak_card = std::weak_ptr<pcomb::CombinedPlot>(p)](tk::Event&) { edit(weak_card.lock()); });
    card.thumb->grid({{"-row", 0}, {"-column", 0}, {"-rowspan", 3}, {"-padx", 6}, {"-pady", 6}, {"-sticky", "n"}});
    card.title = std::make_unique<ttk::Label>(
        *card.frame,
        Options{{"-text", PlotCombinerModel::card_title(*p)}, {"-wraplength", 700}, {"-style", "Header.TLabel"}});
    card.title->grid({{"-row", 0}, {"-column", 1}, {"-sticky", "w"}, {"-padx", 4}, {"-pady", Obj::list({6, 0})}});
    ttk::Label sub(*card.frame, {{"-text", PlotCombinerModel::card_subtitle(*p)}});
    sub.grid({{"-row", 1}, {"-column", 1}, {"-sticky", "w"}, {"-padx", 4}});
    ttk::Label src(*card.frame, {{"-text", p->describe_sources()}, {"-wraplength", 700}, {"-justify", "left"}});
    src.grid({{"-row", 2}, {"-column", 1}, {"-sticky", "nw"}, {"-padx", 4}, {"-pady", Obj::list({2, 6})}});
    ttk::Frame buttons(*card.frame);
    buttons.grid({{"-row", 0}, {"-column", 2}, {"-rowspan", 3}, {"-sticky", "ne"}, {"-padx", 6}, {"-pady", 6}});
    std::weak_ptr<pcomb::CombinedPlot> weak = p;
    // Gives null once the figure is gone. edit copes with that itself; the other buttons test it
    // before they use the figure.
    const auto get = [weak] { return weak.lock(); };
    const auto add = [&](const std::string& key, std::function<void()> fn) {
      ttk::Button b(buttons, {{"-text", tr(key)}, {"-style", "nav_not_selected.TButton"}});
      b.on_command(std::move(fn));
      b.pack({{"-side", "top"}, {"-fill", "x"}, {"-pady", 1}});
    };
    add("pcomb_btn_edit", [this, get] { edit(get()); });
    add("pcomb_btn_rebuild", [this, get] {
      if (auto q = get()) model_.rebuild(q);
    });
    add("pcomb_btn_explore", [this, get] {
      if (auto q = get()) explore(*q);
    });
    add("pcomb_btn_export_image", [this, get] {
      if (auto q = get()) export_image(*q);
    });
    add("pcomb_btn_export_docx", [this, get] {
      if (auto q = get()) export_docx({q});
    });
    add("pcomb_btn_delete", [this, get] {
      if (auto q = get()) confirm_delete(q);
    });
    // The middle column takes the spare width, which pushes the buttons to the right edge.
    card.frame->grid_columnconfigure(1, {{"-weight", 1}});
    // Stored before the thumbnail is asked for, because draw_card looks the card up here and
    // ignores a figure it does not find.
    cards_[p.get()] = std::move(card);
    count_->configure({{"-text", model_.count_line()}});
    model_.request_thumbnail(p);
  }

  // A warning window that does not hold the rest of the program: Close keeps the figure, Delete
  // removes it (when it is still in the collection) and closes the window.
  void confirm_delete(const PlotCombinerModel::PlotPtr& p) {
    std::weak_ptr<pcomb::CombinedPlot> weak_plot = p;
    std::weak_ptr<bool> weak = alive_;
    // The Delete handler has to close a window that does not exist yet when the handler is made.
    // The shared holder gives it something to capture, which is filled by the assignment below and
    // outlasts this call.
    auto window = std::make_shared<std::optional<CustomMessageWindow>>();
    *window =
        CustomMessageWindow(frame_, tr("nav_pcomb_title"), tr("pcomb_msg_confirm_delete", {{"title", p->title()}}),
                            "WARNING", tr("pcomb_btn_delete"), [this, weak, weak_plot, window] {
                              // The window closes in any case. The tab and the figure may both
                              // have gone while it stood open, so each is checked before the model
                              // is asked to delete.
                              if (*window) (*window)->close_window();
                              if (!weak.lock()) return;
                              if (auto q = weak_plot.lock()) model_.delete_plot(q);
                            });
  }

  // Renews the title and the thumbnail of one card; a figure without a card is skipped. The title
  // is set first, so it changes even while the new picture is still being rendered.
  void draw_card(const PlotCombinerModel::PlotPtr& p) {
    const auto it = cards_.find(p.get());
    if (it == cards_.end()) return;
    if (it->second.title) it->second.title->configure({{"-text", PlotCombinerModel::card_title(*p)}});
    const render::Pixels* px = model_.thumbnail(p);
    if (!px) {
      // An empty image name takes the old picture off, so that the label shows its text again.
      it->second.thumb->configure({{"-text", tr("pcomb_status_rendering")}, {"-image", ""}});
      return;
    }
    it->second.photo = tk::Photo::from_rgba(px->rgba.data(), px->width, px->height);
    // Width 0 drops the 40 characters reserved for the waiting text, so the label takes the size
    // of the picture.
    it->second.thumb->configure({{"-image", it->second.photo.name()}, {"-width", 0}});
  }

  using Options = tk::Options;
  // Handlers that may outlast the tab keep a weak pointer to this. The tab holds the only lasting
  // owner, so lock() fails once the tab is destroyed.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  TabContext ctx_;
  BrowserOpener opener_;
  // The parent of the parts below, so it has to be built before them.
  ttk::Frame frame_;
  // Must stay above model_, whose constructor is given jobs_.post_fn(). Members are destroyed in
  // reverse order, so the model also goes before the runner it uses.
  JobHost jobs_;
  PlotCombinerModel model_;
  // The controls are bound to these by name. The mode and the columns start empty and get their
  // values at the end of build_mode_bar.
  tk::Variable mode_var_, columns_var_, share_x_{Obj(0)}, share_y_{Obj(0)}, titles_{Obj(1)}, legend_{Obj(1)},
      secondary_{Obj(0)}, annotations_{Obj(0)};
  // The height the preview and the saved collection keep below the bars and the table.
  static constexpr int kLeastBodyHeight = 320;
  // Made before the parts it holds, so they stack above its view.
  ScrolledPage page_;
  FlowBar mode_bar_, picker_bar_, build_bar_;
  std::unique_ptr<ttk::Frame> grid_group_, overlay_group_;
  // The items of the mode bar shown in grid and in overlay mode.
  std::vector<tk::Widget> grid_items_, overlay_items_;
  std::unique_ptr<ttk::Checkbutton> legend_check_;
  std::unique_ptr<ttk::Combobox> palette_box_, filter_box_;
  std::unique_ptr<ttk::Label> summary_, status_, preview_label_, count_;
  std::unique_ptr<ttk::Frame> table_frame_, preview_buttons_, cards_frame_;
  std::unique_ptr<ttk::Treeview> table_;
  std::unique_ptr<ttk::Scrollbar> sideways_bar_;
  std::unique_ptr<ttk::Entry> title_entry_;
  std::unique_ptr<ttk::Button> build_btn_, save_btn_;
  ScrollableFrame body_;
  std::unique_ptr<ttk::Labelframe> preview_box_, saved_box_;
  // Held as a member for as long as the preview label refers to it by name.
  tk::Photo preview_photo_;
  // Table item id to index in the model's rows; draw_rows rebuilds it together with the table, so
  // the two always match.
  std::map<std::string, std::size_t> item_rows_;
  // Keyed by the figure's address, which serves only to find the card and is never followed, so an
  // entry does not keep its figure alive.
  std::map<const pcomb::CombinedPlot*, Card> cards_;
};

}  // namespace

// Null for a null tab or one of another class. The model belongs to the tab, so the pointer must
// not be kept longer than the tab.
PlotCombinerModel* plot_combiner_model(ContentTab* tab) {
  auto* t = dynamic_cast<PlotCombinerTab*>(tab);
  return t ? &t->model() : nullptr;
}

// Null under the same conditions as plot_combiner_model; the table stays owned by the tab.
const tk::Widget* plot_combiner_table(ContentTab* tab) {
  auto* t = dynamic_cast<PlotCombinerTab*>(tab);
  return t ? t->table() : nullptr;
}

// Leads to the canvas of the scrolling area below the bars, the one on_wheel scrolls, not to the
// frame around it.
const tk::Widget* plot_combiner_body(ContentTab* tab) {
  auto* t = dynamic_cast<PlotCombinerTab*>(tab);
  return t ? t->body() : nullptr;
}

const ScrolledPage* plot_combiner_page(ContentTab* tab) {
  auto* t = dynamic_cast<PlotCombinerTab*>(tab);
  return t ? &t->page() : nullptr;
}

// The constructor only builds the widgets. The result lists come in through refresh, and the
// figures already in the collection appear only because draw_all_cards is called here, so both
// calls are needed before the tab is shown.
std::unique_ptr<ContentTab> make_plot_combiner_tab(const TabContext& ctx, CombinedPlots& plots,
                                                   const VarList& desc_vars, const ResultList& qstats,
                                                   const ResultList& cstats, BrowserOpener opener) {
  auto tab = std::make_unique<PlotCombinerTab>(ctx, plots, std::move(opener));
  tab->refresh(desc_vars, qstats, cstats);
  tab->draw_all_cards();
  return tab;
}

}  // namespace tvx::gui
