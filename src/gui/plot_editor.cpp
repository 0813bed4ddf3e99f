/*
 * Runs the plot editor window: a preview canvas with its toolbar on one side, a notebook of
 * editing sections and the action buttons on the other. Edits go into core_, which hands out a
 * document; request_preview passes it to a renderer whose work runs in a job, and the pixels or an
 * error come back through callbacks. Changes that can alter which sections apply go through
 * sync_tabs before the next preview. Delayed callbacks hold a weak reference to alive_ and many
 * also test closed_, because the window can outlast close(). Save and Cancel first stop the
 * editor, then queue events for the opener.
 */
#include "gui/plot_editor.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "core/global_settings.h"
#include "core/i18n.h"
#include "core/log.h"
#include "core/process_state.h"
#include "figures/editor_presets.h"
#include "figures/preview_renderer.h"
#include "gui/flow_bar.h"
#include "gui/message_window.h"
#include "gui/pellor_style.h"
#include "gui/plot_editor_opener.h"
#include "gui/theme_apply.h"
#include "render/render.h"
#include "tk/variable.h"
#include "tk/window_helpers.h"
#include "workspace/background_job.h"

namespace tvx::gui::ped {
namespace {

// Tk timers on the editor window for the preview renderer.
class WindowScheduler : public tvx::ped::PreviewScheduler {
 public:
  explicit WindowScheduler(tk::Widget window) : window_(std::move(window)) {}
  TimerId after(int ms, std::function<void()> fn) override { return window_.after(ms, std::move(fn)); }
  void cancel(TimerId id) override { tk::Interp::get().after_cancel(id); }

 private:
  tk::Widget window_;
};

// The order matters to export_plot, which offers these file types in this order behind the one
// currently set.
const std::vector<std::string>& export_formats() {
  static const std::vector<std::string> f{"png", "pdf", "svg", "jpeg", "webp"};
  return f;
}

// Two sizes below the text font but not under 7: a text size of 10 gives 8, and 8 gives 7. Without
// a text_font setting it falls back to TkDefaultFont at 8.
tk::Obj smaller_font() {
  const auto& table = AppSettings::setting();
  const auto it = table.find("text_font");
  if (it == table.end()) return tk::Obj(std::vector<std::string>{"TkDefaultFont", "8"});
  FontSpec f = it->second;
  f.size = std::max(7, f.size - 2);
  return font_obj(f);
}

std::string first_chars(const std::string& s, std::size_t n) {
  // Cut at a character boundary of the UTF-8 text.
  std::size_t count = 0, i = 0;
  // Each round steps over one lead byte and then over the continuation bytes (10xxxxxx) that
  // follow it. For "aéb" and n = 2 the index goes 1, then 3, so the cut falls behind both bytes of
  // é. A text shorter than n comes back whole.
  while (i < s.size() && count < n) {
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    ++count;
  }
  return s.substr(0, i);
}

}  // namespace

std::string open_failed_text(const std::string& error) { return tr("ped_msg_open_failed", {{"error", error}}); }

PlotEditor::PlotEditor(const tk::Toplevel& master, tvx::ped::EditorHolder holder, tk::Dialogs& dialogs)
    : master_(tk::Toplevel::from_path(master.path())), core_(holder), dialogs_(dialogs) {
  // The layout flag and the small font are set before build_window, which reads both.
  compact_ = is_compact();
  small_font_ = smaller_font();
  scheduler_ = std::make_unique<WindowScheduler>(master_);
  // The weak references expire when the editor's members are destroyed, so a picture or error that
  // arrives later is dropped instead of reaching a dead object.
  std::weak_ptr<bool> alive = alive_;
  tvx::ped::PreviewRenderer::Callbacks cb;
  cb.on_image = [this, alive](const render::Pixels& px) {
    if (alive.lock()) show_picture(px);
  };
  cb.on_error = [this, alive](const std::string& error) {
    if (!alive.lock()) return;
    // The log gets the whole error; the one-line status label gets its first 120 characters.
    module_log<"plot_editor">()->error("PlotEditor: preview render failed: {}", error);
    set_status(tr("ped_render_error", {{"error", first_chars(error, 120)}}), "test_red", "#7f1f1f");
  };
  cb.on_state = [this, alive](const std::string& state) {
    if (!alive.lock()) return;
    // Other states leave the label as it is. The busy text goes when show_picture clears it or an
    // error replaces it.
    if (state == "busy") set_status(tr("ped_rendering"), "primary", "#000000");
  };
  auto spawn = [](std::function<void()> work) {
    start_job(
        "plot editor preview", [](std::function<void()>) {}, [work](const JobContext&) { work(); });
  };
  // The renderer works with the scheduler by reference, so the scheduler has to exist first and
  // must not be replaced while the renderer is in use.
  renderer_ = std::make_unique<tvx::ped::PreviewRenderer>(*scheduler_, spawn, cb);
  build_window();
  // The first preview waits for the window to be laid out: request_preview reads the canvas size,
  // and Tk reports 1 by 1 for a widget that has not been placed yet.
  master_.after(150, [this, alive] {
    if (alive.lock()) request_preview();
  });
}

// close() returns at once if Save or Cancel has already run it; otherwise this is where the
// renderer and the pending timer are stopped.
PlotEditor::~PlotEditor() {
  *alive_ = false;
  close();
}

void PlotEditor::build_window() {
  master_.title(tr("ped_window_title"));
  tk::set_window_icon(master_, get_icon_path(), get_icon_png_path());
  master_.configure({{"-background", theme_bg()}});
  const tk::Toplevel main = tk::root();
  // The size follows the main window and the screen, so both are read from the root window and not
  // from this one, which has no useful size yet.
  const auto size = tvx::ped::editor_window_size(main.winfo_width(), main.winfo_height(),
                                                 tk::Interp::get().cmd("winfo", "screenwidth", main.path()).to_int(),
                                                 tk::Interp::get().cmd("winfo", "screenheight", main.path()).to_int());
  master_.geometry(std::to_string(size.width) + "x" + std::to_string(size.height));
  master_.minsize(size.min_width, size.min_height);
  master_.grid_rowconfigure(0, {{"-weight", 1}});
  master_.grid_columnconfigure(0, {{"-weight", 1}});
  tk::ttk::Panedwindow panes(master_, {{"-orient", "horizontal"}});
  panes.grid({{"-row", 0}, {"-column", 0}, {"-sticky", "nsew"}, {"-padx", 5}, {"-pady", 5}});
  // The order of building counts: the toolbar sits in the preview's frame, and build_tabs further
  // down fills the notebook that build_tab_panel creates.
  const tk::Widget left = build_preview(panes);
  const tk::Widget bar_handle = build_preview_toolbar(left);
  const tk::Widget right = build_tab_panel(panes);
  // The weights share out spare width. Of 100 extra pixels the preview takes 60 in the normal
  // layout and 55 in the compact one, where the tabs need more of the room.
  panes.add(left, {{"-weight", compact_ ? 55 : 60}});
  panes.add(right, {{"-weight", compact_ ? 45 : 40}});
  std::weak_ptr<bool> alive = alive_;
  left.bind(
      "<Configure>",
      [this, alive, bar_handle](tk::Event&) {
        if (alive.lock() && !closed_) fit_tools(bar_handle);
      },
      true);
  build_tabs();
  // Tk also runs a toplevel's bindings for keys pressed in its child widgets, so the shortcuts
  // work while a field has the focus. Each action calls commit_focus first for that reason.
  master_.bind("<Control-z>", [this](tk::Event&) { undo(); });
  master_.bind("<Control-y>", [this](tk::Event&) { redo(); });
  master_.bind("<Control-s>", [this](tk::Event&) { save_changes(); });
  tk::popup_focus(master_);
}

// The preview: the picture on a canvas with its scroll bars; returns its frame.
tk::Widget PlotEditor::build_preview(const tk::Widget& panes) {
  tk::ttk::Labelframe left(panes, {{"-text", tr("ped_preview")}, {"-style", "PlotEditor.TLabelframe"}});
  left.grid_rowconfigure(0, {{"-weight", 1}});
  left.grid_columnconfigure(0, {{"-weight", 1}});
  tk::Canvas canvas(left, {{"-background", theme_bg()}, {"-highlightthickness", 0}});
  tk::ttk::Scrollbar vbar(left, {{"-orient", "vertical"}, {"-style", V_SCROLLBAR_STYLE}});
  tk::ttk::Scrollbar hbar(left, {{"-orient", "horizontal"}, {"-style", H_SCROLLBAR_STYLE}});
  const tk::Widget cv = canvas, vb = vbar, hb = hbar;
  // Tk appends its own arguments to a scroll command, and the forwarder puts the subcommand in
  // front of them. A scroll bar's "moveto 0.3" becomes "yview moveto 0.3" on the canvas, and the
  // canvas's "0.0 0.5" becomes "set 0.0 0.5" on the bar.
  auto forward = [](tk::Widget target, const char* sub) {
    return [target, sub](const std::vector<tk::Obj>& args) {
      std::vector<tk::Obj> words{tk::Obj(sub)};
      words.insert(words.end(), args.begin(), args.end());
      return target.call(words);
    };
  };
  canvas.configure({{"-yscrollcommand", canvas.command_with_args(forward(vb, "set"), "editor preview yscroll")},
                    {"-xscrollcommand", canvas.command_with_args(forward(hb, "set"), "editor preview xscroll")}});
  vbar.configure({{"-command", vbar.command_with_args(forward(cv, "yview"), "editor preview yview")}});
  hbar.configure({{"-command", hbar.command_with_args(forward(cv, "xview"), "editor preview xview")}});
  canvas.grid({{"-row", 0}, {"-column", 0}, {"-sticky", "nsew"}});
  vbar.grid({{"-row", 0}, {"-column", 1}, {"-sticky", "ns"}});
  hbar.grid({{"-row", 1}, {"-column", 0}, {"-sticky", "ew"}});
  // One image item serves the whole life of the canvas; show_picture swaps the image in it and
  // moves it.
  image_item_ = canvas.create_image(0, 0, {{"-anchor", "nw"}});
  canvas_ = canvas;
  std::weak_ptr<bool> alive = alive_;
  canvas.bind("<Configure>", [this, alive](tk::Event&) {
    if (!alive.lock() || closed_) return;
    // In fit mode the picture depends on the canvas size and has to be rendered again. In the
    // other mode its size stays, so it is just placed anew, provided a first picture has arrived.
    if (mode_ == "fit") {
      request_preview();
    } else if (picture_w_ > 0) {
      const auto p = tvx::ped::place_preview(canvas_.winfo_width(), canvas_.winfo_height(), picture_w_, picture_h_);
      canvas_.cmd("coords", image_item_, p.x, p.y);
      canvas_.configure({{"-scrollregion", tk::Obj::list({0, 0, p.region_width, p.region_height})}});
    }
  });
  return left;
}

// The toolbar below the preview: undo, redo, reset, the presets, the preview's scale and the
// status; returns the bar.
tk::Widget PlotEditor::build_preview_toolbar(const tk::Widget& left) {
  FlowBar bar(left, "content_frame.TFrame");
  bar.grid({{"-row", 2}, {"-column", 0}, {"-columnspan", 2}, {"-sticky", "ew"}});
  auto tool = [&](const std::string& text, std::function<void()> fn) {
    tk::ttk::Button b(bar, {{"-text", text}, {"-style", kToolStyle}});
    b.on_command(std::move(fn));
    // fit_tools measures the buttons in this list, so a button made without this helper would not
    // count when the font is fitted.
    tools_.push_back(b);
    return b;
  };
  bar.add(tool("⟲ " + tr("ped_undo"), [this] { undo(); }));
  bar.add(tool("⟳ " + tr("ped_redo"), [this] { redo(); }));
  bar.add(tool(tr("ped_reset"), [this] { reset(); }), "left", Spacing{2, 10});
  bar.add(tk::ttk::Label(bar, {{"-text", tr("ped_preset")}, {"-style", "simple.TLabel"}}));
  std::vector<std::string> preset_labels;
  for (const auto& k : tvx::ped::preset_keys()) preset_labels.push_back(tvx::ped::preset_label(k));
  tk::ttk::Combobox presets(bar, {{"-values", tk::Obj(preset_labels)}, {"-state", "readonly"}, {"-width", 20}});
  preset_box_ = presets;
  bar.add(presets);
  // The box's index picks the key, which works because the labels were filled in the order of
  // preset_keys(). Tk gives -1 when the box holds none of its values, as after show_chosen_style
  // has emptied it, and the result is then empty.
  const auto chosen_key = [this]() -> std::optional<std::string> {
    const tk::Widget box = preset_box_;
    const int i = box.cmd("current").to_int();
    const auto& keys = tvx::ped::preset_keys();
    if (i < 0 || i >= static_cast<int>(keys.size())) return std::nullopt;
    return keys[static_cast<std::size_t>(i)];
  };
  std::weak_ptr<bool> alive = alive_;
  // Picking a style shows it in the preview without applying it; the Apply button beside the box
  // does that.
  presets.bind(
      "<<ComboboxSelected>>",
      [this, alive, chosen_key](tk::Event&) {
        if (!alive.lock() || closed_) return;
        if (const auto key = chosen_key()) choose_preset(*key);
      },
      false);
  bar.add(tool(tr("ped_apply"), [this, chosen_key] {
    if (const auto key = chosen_key()) apply_preset(*key);
  }));
  // Both radio buttons share this variable, which is what makes them exclude each other. It
  // mirrors mode_, the value the preview code reads.
  mode_var_ = std::make_shared<tk::Variable>(tk::Obj("fit"));
  auto radio = [&](const std::string& text, const std::string& value) {
    tk::ttk::Radiobutton r(bar, {{"-text", text}, {"-value", value}, {"-variable", mode_var_->name()}});
    r.on_command([this, value] { set_preview_mode(value); });
    return r;
  };
  bar.add(radio(tr("ped_fit"), "fit"), "right");
  bar.add(radio("1:1", "actual"), "right");
  tk::Label status(bar, {{"-text", ""},
                         {"-font", small_font_},
                         {"-anchor", "e"},
                         {"-foreground", theme_colour("primary", "#000000")},
                         {"-background", theme_bg()}});
  status_label_ = status;
  bar.add(status, "right", 2, 2, "x", true);
  return bar;
}

// The panel beside the preview: the notebook of the tabs (filled by build_tabs) and the actions
// below it; returns the panel.
tk::Widget PlotEditor::build_tab_panel(const tk::Widget& panes) {
  std::weak_ptr<bool> alive = alive_;
  tk::ttk::Frame right(panes, {{"-style", "content_frame.TFrame"}});
  tabs_panel_ = right;
  tk::ttk::Notebook book(right, {{"-style", kTabsStyle}});
  notebook_ = book;
  // The room for the tab titles changes with the notebook's width, so their font is fitted again
  // on each resize.
  book.bind(
      "<Configure>",
      [this, alive](tk::Event&) {
        if (alive.lock() && !closed_) fit_tab_titles();
      },
      true);
  book.pack({{"-side", "top"}, {"-fill", "both"}, {"-expand", true}});
  // The actions wrap onto a second row where the three do not fit beside each other (a narrow
  // editor at large text sizes), rather than cutting the last one packed.
  FlowBar actions(right, "content_frame.TFrame");
  actions.pack({{"-side", "bottom"}, {"-fill", "x"}, {"-pady", 4}});
  tk::ttk::Button export_button(actions, {{"-text", tr("ped_export") + "…"}, {"-style", NAV_NOT_SELECTED}});
  export_button.on_command([this] { export_plot(); });
  actions.add(export_button, "left", 2, 0);
  tk::ttk::Button cancel(actions, {{"-text", tr("ped_cancel")}, {"-style", NAV_NOT_SELECTED}});
  cancel.on_command([this] { close_window(); });
  actions.add(cancel, "right", 2, 0);
  tk::ttk::Button save(actions, {{"-text", tr("ped_save")}, {"-style", NAV_SELECTED}});
  save.on_command([this] { save_changes(); });
  actions.add(save, "right", 2, 0);
  return right;
}

// The tabs: one section of the section table each, in the notebook of the tab panel.
void PlotEditor::build_tabs() {
  std::weak_ptr<bool> alive = alive_;
  const tk::Widget book = notebook_, right = tabs_panel_;
  const auto& table = section_table();
  book_ = tvx::ped::TabBook(table.size());
  // Sections are made in table order, so one index means the same tab in the table, in sections_
  // and in book_. Reordering or removing an entry in just one of them would mix up the tabs.
  for (const auto& spec : table) sections_.push_back(spec.make(*this, notebook_));
  sync_tabs(true);
  // The handler finds the section by its frame's path, since the event does not carry an index. A
  // rebuild follows when book_.select asks for one, which spares a tab that is still up to date.
  book.bind("<<NotebookTabChanged>>", [this, alive](tk::Event&) {
    if (!alive.lock() || closed_) return;
    const std::string shown = tk::Widget(notebook_).cmd("select").str();
    for (std::size_t i = 0; i < sections_.size(); ++i)
      if (sections_[i]->frame.path() == shown && book_.select(i)) sections_[i]->rebuild();
  });
  right.bind("<Configure>", [this, alive](tk::Event& e) {
    if (!alive.lock() || closed_) return;
    // Dragging the pane's sash sends a stream of resize events. Each one cancels the timer of the
    // one before, so the layout is checked once, with the last width, after 200 ms of rest.
    if (compact_timer_) tk::Interp::get().after_cancel(*compact_timer_);
    const int width = e.width;
    compact_timer_ = master_.after(200, [this, alive, width] {
      if (alive.lock()) check_compact(width);
    });
  });
}

void PlotEditor::fit_tab_titles() {
  // Tk cuts the titles of a row of tabs wider than the notebook ("Beschriftungen & Lin"): the
  // titles take a smaller font until the row fits.
  const auto& table = AppSettings::setting();
  const auto it = table.find("text_font");
  if (it == table.end() || !notebook_.exists()) return;
  const FontSpec base = it->second;
  const tk::Obj base_font = font_obj(base);
  int text_px = 0, tabs = 0;
  for (const auto& tab : notebook_.cmd("tabs").to_strings()) {
    // Hidden tabs take no room in the row and are left out of both sums. With five tabs showing,
    // the fixed part comes to 5 * 24 + 8 = 128 pixels.
    if (notebook_.cmd("tab", tab, "-state").str() == "hidden") continue;
    text_px += tk::font_measure(base_font, notebook_.cmd("tab", tab, "-text").str());
    ++tabs;
  }
  // Each tab's padding (10 on either side) and borders, and the row's margins.
  const int fixed_px = tabs * 24 + 8;
  FontSpec fitted = base;
  // Tk reads a negative font size as pixels and a positive one as points. The fitting works on the
  // size without its sign, which is put back afterwards: -14 is fitted as 14, and a result of 11
  // is stored as -11.
  fitted.size = tvx::ped::fitted_tab_font_size(std::abs(base.size), text_px, fixed_px, notebook_.winfo_width());
  if (base.size < 0) fitted.size = -fitted.size;
  tk::Style().configure(std::string(kTabsStyle) + ".Tab", {{"-font", font_obj(fitted)}});
}

void PlotEditor::fit_tools(const tk::Widget& bar) {
  // The pane split leaves the preview narrow when the tabs ask for much width (large text sizes,
  // German): the bar wraps its buttons one to a row, and a button still wider than the pane
  // takes a smaller font instead of losing its last letters ("Zurückset"); when the pane widens
  // again, the font grows back towards the text size. The size fitted depends on the bar's width
  // alone (the texts are measured in the full-size font), and it grows only on a bar wider than
  // the one it was last fitted to: the pane's width follows the buttons' requested widths, and a
  // font that grew on the same width could resize the pane into a loop.
  const auto& table = AppSettings::setting();
  const auto it = table.find("text_font");
  if (it == table.end()) return;
  const FontSpec base = it->second;
  const int base_size = std::abs(base.size);
  auto font_of = [&base](int size) {
    FontSpec f = base;
    f.size = base.size < 0 ? -size : size;
    return font_obj(f);
  };
  // The first call gives the style a known font, because the measuring below subtracts text widths
  // in tool_font_size_ and needs the buttons to be drawn in that size.
  if (tool_font_size_ <= 0) {
    tool_font_size_ = base_size;
    tk::Style().configure(kToolStyle, {{"-font", font_of(base_size)}});
  }
  // A width of 1 or less means that the bar has not been laid out, and fitting to it would shrink
  // the font for no reason.
  if (!bar.exists() || bar.winfo_width() <= 1) return;
  const tk::Obj base_font = font_of(base_size), shown_font = font_of(tool_font_size_);
  int text_px = 0, fixed_px = 0;
  for (const auto& t : tools_) {
    const std::string text = t.cget_str("-text");
    // The widest text and the largest surround are taken separately, so they may come from
    // different buttons and the sum covers each of them. A button that requests 96 pixels for a
    // text of 70 in the shown font adds a surround of 26.
    text_px = std::max(text_px, tk::font_measure(base_font, text));
    fixed_px = std::max(fixed_px, t.winfo_reqwidth() - tk::font_measure(shown_font, text));
  }
  // The bar's own margins around a button.
  fixed_px += Spacing(2, 10).total();
  const int width = bar.winfo_width();
  const int size = tvx::ped::fitted_tab_font_size(base_size, text_px, fixed_px, width);
  // Shrinking is allowed at any width, growing just on a wider bar. With size 9 fitted at 120
  // pixels, a result of 10 is ignored at 120 and taken at 140.
  if (size == tool_font_size_ || (size > tool_font_size_ && width <= tool_fit_width_)) return;
  tool_font_size_ = size;
  tool_fit_width_ = width;
  tk::Style().configure(kToolStyle, {{"-font", font_of(size)}});
}

void PlotEditor::note_wide_width(int content_px, const tk::Widget& page) {
  // Kept even when nothing changes now, because check_compact uses it through wide_need at later
  // resizes.
  wide_content_ = content_px;
  wide_page_ = page;
  const int panel = tk::Widget(tabs_panel_).winfo_width();
  // A layout that is already compact, or a panel with enough room, needs no action here.
  if (compact_ || !tvx::ped::compact_for_width(panel, compact_, wide_need())) return;
  // Not from inside the tab's own rebuild.
  std::weak_ptr<bool> alive = alive_;
  master_.after_idle([this, alive] {
    if (alive.lock() && !closed_) check_compact(tk::Widget(tabs_panel_).winfo_width());
  });
}

// The width the tab panel needs for the wide layout, or 0 while no section has reported one.
// Content of 400 in a page of 350 inside a panel of 380 needs 400 + 30 = 430. Before the layout is
// done the surround counts as 0.
int PlotEditor::wide_need() const {
  if (!wide_content_) return 0;
  // The panel holds the page and its scrollbar and borders.
  const int panel = tk::Widget(tabs_panel_).winfo_width(), page = wide_page_.winfo_width();
  return wide_content_ + (panel > 1 && page > 1 ? std::max(0, panel - page) : 0);
}

void PlotEditor::check_compact(int width) {
  // Forgets the id of the timer that led here, so that close() does not cancel a spent one.
  compact_timer_.reset();
  const bool next = tvx::ped::compact_for_width(width, compact_, wide_need());
  if (next == compact_) return;
  compact_ = next;
  // Only the tabs with a narrow layout change; the others keep their controls (and what is being
  // typed into them).
  for (std::size_t i = 0; i < sections_.size(); ++i)
    if (sections_[i]->has_narrow_layout()) book_.mark_stale(i);
  // The tab in view changes now; the other stale ones are rebuilt when they are selected.
  rebuild_selected();
}

// Returns null when no section has the key. A section is found even while its tab is hidden,
// unlike in select_tab. The pointer stays owned by the editor.
Section* PlotEditor::section(std::string_view key) const {
  for (const auto& s : sections_)
    if (s->key() == key) return s.get();
  return nullptr;
}

std::vector<std::string> PlotEditor::tab_keys() const {
  std::vector<std::string> out;
  for (std::size_t i : book_.visible()) out.emplace_back(sections_[i]->key());
  return out;
}

// Returns false for an unknown key and for a tab that is hidden at the moment.
bool PlotEditor::select_tab(std::string_view key) {
  for (std::size_t i : book_.visible())
    if (sections_[i]->key() == key) {
      notebook_.cmd("select", sections_[i]->frame.path());
      // Rebuilt here without waiting for the notebook's change event, so the controls are current
      // when the caller gets the result.
      if (book_.select(i)) sections_[i]->rebuild();
      return true;
    }
  return false;
}

// Asks each section whether it applies to the present model and holder, and lets book_ work out
// which tabs to add, show or hide. With rebuild_now false the selected tab is rebuilt from the
// idle queue.
void PlotEditor::sync_tabs(bool build_mode, bool rebuild_now) {
  const auto& table = section_table();
  std::vector<bool> applies;
  for (const auto& spec : table) applies.push_back(spec.applies(core_.model(), core_.holder()));
  const auto step = book_.sync(applies, build_mode);
  std::weak_ptr<bool> alive = alive_;
  for (std::size_t i : step.added) {
    // A section's controls are built when its tab first applies, not when the section is made.
    notebook_.cmd("add", sections_[i]->frame.path(), "-text", sections_[i]->title());
    sections_[i]->build();
  }
  if (!step.added.empty()) {
    // The tabs built here report their sizes once they are laid out.
    master_.after_idle([this, alive, added = step.added] {
      if (!alive.lock() || closed_) return;
      tk::Interp::get().update_idletasks();
      for (std::size_t i : added) sections_[i]->laid_out();
    });
  }
  // Adding a tab that is hidden brings it back at its old place with its old title, so no options
  // are passed here.
  for (std::size_t i : step.shown) notebook_.cmd("add", sections_[i]->frame.path());
  for (std::size_t i : step.hidden) notebook_.cmd("hide", sections_[i]->frame.path());
  fit_tab_titles();
  // Hiding the selected tab makes Tk move on to another one by itself, so the notebook is set back
  // to the selection book_ holds.
  if (const auto sel = book_.selected()) notebook_.cmd("select", sections_[*sel]->frame.path());
  if (rebuild_now) {
    rebuild_selected();
    return;
  }
  // A tab's own control may have asked for this change: its widgets go once its callback is over.
  master_.after_idle([this, alive] {
    if (alive.lock() && !closed_) rebuild_selected();
  });
}

void PlotEditor::rebuild_selected() {
  const auto sel = book_.selected();
  // Selecting the tab that is already selected serves as the question whether it needs a rebuild.
  if (sel && book_.select(*sel)) sections_[*sel]->rebuild();
}

// For a section that wants new controls from inside one of its own callbacks. The raw pointer
// holds as long as the editor does, since sections_ owns the sections and drops none of them.
void PlotEditor::rebuild_later(Section& section) {
  std::weak_ptr<bool> alive = alive_;
  Section* s = &section;
  master_.after_idle([this, alive, s] {
    if (alive.lock() && !closed_) s->rebuild();
  });
}

void PlotEditor::commit_focus() const {
  // A text typed but not yet committed (no Return, no focus change) belongs to the action.
  const std::string focus = tk::focus_get();
  // A focus outside this window, or none at all, leaves nothing to commit.
  if (focus.empty() || focus.rfind(master_.path(), 0) != 0) return;
  const auto w = tk::Widget::from_path(focus);
  const std::string cls = w.winfo_class();
  // These classes take typed text. The made-up event runs the field's own handler for losing the
  // focus, while the focus itself stays where it is.
  if (cls == "TEntry" || cls == "TSpinbox" || cls == "TCombobox") w.event_generate("<FocusOut>");
}

// Commits the edit before anything reads the model again. A structural change may alter the set of
// tabs; their rebuild is put off, since the call can come from a control that would be destroyed
// by it.
void PlotEditor::changed(bool structural) {
  core_.commit(structural);
  if (structural) sync_tabs(false, false);
  show_chosen_style();
  request_preview();
}

// Undo, redo and reset have already moved the model, so nothing is committed here; the tabs, the
// Style box and the preview just catch up with it.
void PlotEditor::after_restore() {
  sync_tabs(false);
  show_chosen_style();
  request_preview();
}

// The Style box names a style only while the preview shows it: an edit, undo, redo, reset or
// Apply leaves it empty.
void PlotEditor::show_chosen_style() {
  if (core_.chosen_style() || !preset_box_.exists()) return;
  preset_box_.cmd("set", "");
}

void PlotEditor::undo() {
  commit_focus();
  // When the core has no step to take back, the tabs and the preview stay untouched.
  if (core_.undo()) after_restore();
}

void PlotEditor::redo() {
  commit_focus();
  if (core_.redo()) after_restore();
}

void PlotEditor::reset() {
  commit_focus();
  core_.reset();
  after_restore();
}

// Shows a style in the preview without applying it. If the style fails, the error is logged and
// shown, and no new preview is asked for.
void PlotEditor::choose_preset(const std::string& key) {
  commit_focus();
  try {
    core_.choose_style(key);
  } catch (const std::exception& e) {
    module_log<"plot_editor">()->error("PlotEditor: preset '{}' failed: {}", key, e.what());
    show_error(tr("ped_window_title"), tr("ped_msg_failed", {{"error", e.what()}}));
    return;
  }
  request_preview();
}

void PlotEditor::apply_preset(const std::string& key) {
  commit_focus();
  try {
    // The style is chosen again before it is applied, so the one named in the box is used whatever
    // the preview showed before. A failure in either step skips the updates below.
    core_.choose_style(key);
    core_.apply_style();
  } catch (const std::exception& e) {
    module_log<"plot_editor">()->error("PlotEditor: preset '{}' failed: {}", key, e.what());
    show_error(tr("ped_window_title"), tr("ped_msg_failed", {{"error", e.what()}}));
    return;
  }
  sync_tabs(false, false);
  show_chosen_style();
  request_preview();
}

void PlotEditor::set_preview_mode(const std::string& mode) {
  mode_ = mode;
  // Setting the variable keeps the radio buttons in step when the mode is changed by a caller
  // other than the buttons themselves.
  mode_var_->set(tk::Obj(mode));
  request_preview();
}

void PlotEditor::set_export_scale(double scale) { export_scale_ = tvx::ped::clamp_export_scale(scale); }

// Returns false after showing the error, so the calling control can tell that the type was not
// changed. The tabs are rebuilt later, because that control may be part of one.
bool PlotEditor::change_plot_type(const std::string& plot_type, bool keep_general) {
  commit_focus();
  try {
    core_.change_plot_type(plot_type, keep_general);
  } catch (const std::exception& e) {
    module_log<"plot_editor">()->error("PlotEditor.change_plot_type: '{}' failed: {}", plot_type, e.what());
    show_error(tr("ped_window_title"), tr("ped_msg_plot_type_failed", {{"plot_type", plot_type}, {"error", e.what()}}));
    return false;
  }
  sync_tabs(false, false);
  request_preview();
  return true;
}

bool PlotEditor::regenerate_combined(const FigureJson& new_options) {
  commit_focus();
  try {
    core_.regenerate_combined(new_options);
  } catch (const std::exception& e) {
    module_log<"plot_editor">()->error("PlotEditor.regenerate_combined failed: {}", e.what());
    show_error(tr("ped_window_title"), tr("ped_msg_failed", {{"error", e.what()}}));
    return false;
  }
  // The new layout is the holder's already and stays after a Cancel: the opener learns of it.
  tk::Interp::get().invoke({tk::Obj("event"), tk::Obj("generate"), tk::Obj(master_.path()),
                            tk::Obj(kHolderChangedEvent), tk::Obj("-when"), tk::Obj("tail")});
  sync_tabs(false, false);
  request_preview();
  return true;
}

void PlotEditor::save_changes() {
  // Ctrl+S can arrive again before the queued events have destroyed the window; this keeps a
  // second save from being queued.
  if (closed_) return;
  commit_focus();
  try {
    core_.save();
  } catch (const std::exception& e) {
    module_log<"plot_editor">()->error("PlotEditor.save_changes: figure invalid: {}", e.what());
    // A figure that cannot be saved leaves the editor open with the edits in place.
    show_error(tr("ped_window_title"), tr("ped_msg_failed", {{"error", e.what()}}));
    return;
  }
  close();
  // Queued: the opener's close handler destroys this window, which must not happen inside the
  // callback that is running now. The save is told first, so the view marks its project.
  for (const char* event : {kFigureSavedEvent, "<<SAVE_AND_CLOSE>>"})
    tk::Interp::get().invoke({tk::Obj("event"), tk::Obj("generate"), tk::Obj(master_.path()), tk::Obj(event),
                              tk::Obj("-when"), tk::Obj("tail")});
}

// Sends the closing event without the saved event and does not call core_.save(), which is how
// Cancel differs from Save for the opener.
void PlotEditor::close_window() {
  close();
  tk::Interp::get().invoke({tk::Obj("event"), tk::Obj("generate"), tk::Obj(master_.path()),
                            tk::Obj("<<SAVE_AND_CLOSE>>"), tk::Obj("-when"), tk::Obj("tail")});
}

void PlotEditor::close() {
  if (closed_) return;
  // Set before the rest, so that a callback raised while the renderer stops finds the editor
  // closed and returns.
  closed_ = true;
  try {
    // Errors are caught because the destructor calls this too, and an exception leaving a
    // destructor ends the program.
    if (renderer_) renderer_->close();
  } catch (const std::exception& e) {
    module_log<"plot_editor">()->warn("PlotEditor.close: the preview did not stop cleanly: {}", e.what());
  }
  if (compact_timer_) tk::Interp::get().after_cancel(*compact_timer_);
  for (const auto& s : sections_) s->unbind_wheel();
}

void PlotEditor::export_plot() {
  commit_focus();
  const std::string format = export_format_.empty() ? "png" : export_format_;
  tk::FileDialogOptions o;
  o.title = tr("ped_export");
  o.parent = master_.path();
  o.default_extension = "." + format;
  // The current format leads the list and is also the default extension. With pdf set, the order
  // is pdf, png, svg, jpeg, webp.
  std::vector<std::string> order{format};
  for (const auto& f : export_formats())
    if (f != format) order.push_back(f);
  for (const auto& f : order) {
    std::string upper = f;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    o.filetypes.push_back({upper, {"*." + f}});
  }
  const auto chosen = dialogs_.save_file(o);
  // No path means that the dialog was dismissed, so nothing is written or reported.
  if (!chosen || chosen->empty()) return;
  std::string path = *chosen;
  // A name typed without an extension gets the current format: "plot" becomes "plot.png" by
  // default. An extension the user typed is kept, even if it differs from that format.
  if (std::filesystem::path(path).extension().empty()) path += "." + format;
  try {
    // While no export scale has been set the factor is 2.0; a set one is clamped again here.
    const double scale = export_scale_ > 0 ? tvx::ped::clamp_export_scale(export_scale_) : 2.0;
    render::render_to_file(*core_.export_document(), path, scale);
  } catch (const std::exception& e) {
    module_log<"plot_editor">()->error("PlotEditor.export_plot: failed to export to '{}': {}", path, e.what());
    show_error(tr("ped_export"), tr("ped_msg_failed", {{"error", e.what()}}));
    return;
  }
  CustomMessageWindow(master_, tr("ped_export"), tr("msg_report_saved", {{"file_path", path}}), "INFO");
}

void PlotEditor::request_preview() {
  if (closed_ || !renderer_) return;
  auto doc = core_.preview_document();
  // The size is worked out from the document before the next line moves it away.
  const auto size = tvx::ped::preview_size(*doc, canvas_.winfo_width(), canvas_.winfo_height(), mode_);
  // Returns without waiting for the picture, which comes back through on_image to show_picture.
  renderer_->request(std::move(doc), size.width, size.height, size.mode);
}

void PlotEditor::show_picture(const render::Pixels& px) {
  // A picture can arrive after close() or after the canvas has gone, and is then dropped.
  if (closed_ || !canvas_.exists()) return;
  photo_ = tk::Photo::from_rgba(px.rgba.data(), px.width, px.height);
  canvas_.cmd("itemconfigure", image_item_, "-image", photo_.name());
  // Remembered for the canvas's resize handler, which places the picture again without a new
  // render.
  picture_w_ = px.width;
  picture_h_ = px.height;
  const auto p = tvx::ped::place_preview(canvas_.winfo_width(), canvas_.winfo_height(), px.width, px.height);
  canvas_.cmd("coords", image_item_, p.x, p.y);
  canvas_.configure({{"-scrollregion", tk::Obj::list({0, 0, p.region_width, p.region_height})}});
  ++previews_shown_;
  // Clears the busy text, and also the error of an earlier render that failed.
  set_status("", "primary", "#000000");
}

void PlotEditor::set_status(const std::string& text, const std::string& colour_key, const std::string& fallback) {
  // The text is kept even when the label no longer exists, so status_ holds the last message
  // either way.
  status_ = text;
  if (status_label_.exists())
    status_label_.configure({{"-text", text}, {"-foreground", theme_colour(colour_key, fallback)}});
}

void PlotEditor::show_error(const std::string& title, const std::string& text) const {
  CustomMessageWindow(master_, title, text, "ERROR");
}

// The returned function closes the editor if it still exists and otherwise does nothing. It holds
// a weak reference, so an opener that keeps it does not keep the editor alive after its window.
std::function<void()> open_plot_editor(const tk::Toplevel& window, tvx::ped::EditorHolder holder) {
  auto editor = std::make_shared<PlotEditor>(window, holder);
  // The window owns the editor: it goes when the window is destroyed, after the close handler.
  window.keep(editor);
  std::weak_ptr<PlotEditor> weak = editor;
  return [weak] {
    if (auto e = weak.lock()) e->close();
  };
}

}  // namespace tvx::gui::ped
