/*
 * Turns what the user does in a plot editor control into a callback call. A builder creates the
 * ttk widget, puts in the starting value, attaches the handlers and grids the widget through
 * placed(), which merges the builder's layout with the caller's. Entry and spin handlers read the
 * text back and let a shared rule object decide whether the callback runs; combo and check
 * handlers pass the current value on without comparing it. Builder handlers capture widget handles
 * and shared or weak pointers, so they go on working when the caller drops what was returned.
 * ColorSwatch differs: its click handler holds `this`, so its destructor has to unbind it.
 */
#include "gui/editor_kit.h"

#include "core/global_settings.h"
#include "core/i18n.h"
#include "gui/pellor_style.h"
#include "gui/scroll_units.h"
#include "gui/spin_wheel.h"

namespace tvx::gui::ped {
namespace {

// The builder's defaults, then the caller's options (which win).
tk::Options placed(const Cell& at, int default_col_unused, tk::Options defaults) {
  (void)default_col_unused;
  // With a caller's {-sticky e} and a builder's {-padx 2, -sticky ew}, the result is -row,
  // -column, -padx 2, -sticky e: the builder's -sticky is left out, so no option is given twice.
  tk::Options out{{"-row", at.row}, {"-column", at.col}};
  for (auto& d : defaults) {
    bool overridden = false;
    for (const auto& o : at.grid) overridden = overridden || o.first == d.first;
    if (!overridden) out.push_back(std::move(d));
  }
  for (const auto& o : at.grid) out.push_back(o);
  return out;
}

// The view reports the whole range 0 to 1: nothing to scroll.
bool shows_everything(const tk::Widget& view) {
  // A canvas answers with the top and bottom of its view as fractions of the content: 0.0 and 0.4
  // mean that more lies below, 0.0 and 1.0 that all is in view. An answer without two numbers
  // counts as not everything, so the wheel stays active.
  const auto frac = view.cmd("yview").to_list();
  return frac.size() == 2 && frac[0].to_double() <= 0.0 && frac[1].to_double() >= 1.0;
}

}  // namespace

// A role missing from the settings gives Tk's own default font instead of an error, so a control
// can still be built.
tk::Obj kit_font(const std::string& role) {
  const auto& table = AppSettings::setting();
  const auto it = table.find(role);
  if (it == table.end()) return tk::Obj("TkDefaultFont");
  return font_obj(it->second);
}

tk::ttk::Label label(const tk::Widget& parent, const std::string& text, Cell at) {
  tk::ttk::Label l(parent, {{"-text", text}, {"-font", kit_font()}});
  l.grid(placed(at, 0, {{"-padx", tk::Obj(std::vector<std::string>{"6", "2"})}, {"-pady", 2}, {"-sticky", "w"}}));
  return l;
}

tk::ttk::Entry entry(const tk::Widget& parent, const std::optional<std::string>& value,
                     std::function<void(const std::string&)> on_commit, Cell at, std::optional<int> width) {
  // Without a width no -width is passed, and Tk's default width for the widget applies.
  tk::Options opts{{"-font", kit_font()}};
  if (width) opts.push_back({"-width", *width});
  tk::ttk::Entry e(parent, opts);
  e.set(value.value_or(""));
  // The rule starts from the same text as the box. It is shared because the Return and the focus
  // loss handler are two copies of one function and must agree on what was committed last.
  auto rule = std::make_shared<tvx::ped::EntryCommit>(value.value_or(""));
  const tk::Widget handle = e;
  auto commit = [handle, rule, on_commit](tk::Event&) {
    // A handler that runs after the entry is destroyed stops here, before it asks Tk for the text
    // of a widget that is gone.
    if (!handle.exists()) return;
    if (auto t = rule->commit(handle.cmd("get").str())) on_commit(*t);
  };
  e.bind("<Return>", commit);
  e.bind("<FocusOut>", commit);
  e.grid(placed(at, 1, {{"-padx", 2}, {"-pady", 2}, {"-sticky", "ew"}}));
  return e;
}

Spin spin(const tk::Widget& parent, std::optional<double> value, std::function<void(std::optional<double>)> on_commit,
          Cell at, const SpinOptions& o) {
  // The same text goes into the variable and into the commit rule, so the rule's starting point is
  // what the box shows and not the unformatted number.
  const std::string shown = tvx::ped::spin_text(value, o.fmt);
  auto var = std::make_shared<tk::Variable>(tk::Obj(shown));
  auto box = std::make_shared<tk::ttk::Spinbox>(parent, tk::Options{{"-textvariable", var->name()},
                                                                    {"-from", o.from},
                                                                    {"-to", o.to},
                                                                    {"-increment", o.increment},
                                                                    {"-width", o.width},
                                                                    {"-font", kit_font()}});
  auto rule = std::make_shared<SpinCommit>(shown);
  const tk::Widget handle = *box;
  // The box owns the variable through keep() below. The handlers hold it weakly, so they do not
  // prolong its life and do nothing once it is gone.
  std::weak_ptr<tk::Variable> weak_var = var;
  auto run = [handle, weak_var, rule, on_commit] {
    const auto v = weak_var.lock();
    if (!v || !handle.exists()) return;
    // The rule sorts the text into four cases. An emptied box reaches the callback as nullopt,
    // which differs from the number 0; a revert puts the rule's text back into the box and does
    // not call the callback.
    const auto out = rule->commit(v->get_str());
    switch (out.kind) {
      case SpinCommit::Kind::nothing: break;
      case SpinCommit::Kind::no_value: on_commit(std::nullopt); break;
      case SpinCommit::Kind::number: on_commit(out.number); break;
      case SpinCommit::Kind::revert: v->set(tk::Obj(out.restore)); break;
    }
  };
  // -command covers the arrows, the two bindings below cover typed text; all three run the same
  // function and so share one rule.
  box->configure({{"-command", box->command(run, "editor spin")}});
  box->bind("<Return>", [run](tk::Event&) { run(); });
  box->bind("<FocusOut>", [run](tk::Event&) { run(); });
  step_with_wheel_only_when_focused(*box);
  // The commit reads the text through the variable: it lives as long as the box, whether or not
  // the caller keeps the returned handle.
  box->keep(var);
  box->grid(placed(at, 1, {{"-padx", 2}, {"-pady", 2}, {"-sticky", "w"}}));
  return {box, var};
}

tk::ttk::Combobox combo(const tk::Widget& parent, const std::vector<std::string>& values,
                        const std::optional<std::string>& value, std::function<void(const std::string&)> on_commit,
                        Cell at, std::optional<int> width, bool readonly) {
  tk::Options opts{{"-values", tk::Obj(values)}, {"-state", readonly ? "readonly" : "normal"}, {"-font", kit_font()}};
  if (width) opts.push_back({"-width", *width});
  tk::ttk::Combobox c(parent, opts);
  // Without a value the box starts empty; the first of `values` is not chosen for it.
  if (value) c.set(*value);
  leave_wheel_to_page(c);  // the wheel scrolls the page past the box
  const tk::Widget handle = c;
  const tvx::ped::ComboCommit rule{!readonly};
  auto commit = [handle, on_commit] {
    // The text is not compared with the earlier one: choosing the same value again calls the
    // callback again.
    if (handle.exists()) on_commit(handle.cmd("get").str());
  };
  c.on_selected(commit);
  if (rule.on_return_or_focus_out()) {
    c.bind("<Return>", [commit](tk::Event&) { commit(); });
    c.bind("<FocusOut>", [commit](tk::Event&) { commit(); });
  }
  c.grid(placed(at, 1, {{"-padx", 2}, {"-pady", 2}, {"-sticky", "ew"}}));
  return c;
}

std::shared_ptr<tk::Variable> check(const tk::Widget& parent, const std::string& text, bool value,
                                    std::function<void(bool)> on_commit, Cell at) {
  auto var = std::make_shared<tk::Variable>(tk::Obj(value));
  tk::ttk::Checkbutton b(parent, {{"-text", text}, {"-variable", var->name()}, {"-style", "PlotEditor.TCheckbutton"}});
  std::weak_ptr<tk::Variable> weak = var;
  // Tk changes the variable before it runs the command, so the callback gets the new state of the
  // box.
  b.on_command([weak, on_commit] {
    if (auto v = weak.lock()) on_commit(v->get_bool());
  });
  b.keep(var);  // as for the spin box: the box's state outlives a dropped handle
  b.grid(placed(at, 0, {{"-padx", 4}, {"-pady", 2}, {"-sticky", "w"}}));
  return var;
}

tk::ttk::Button button(const tk::Widget& parent, const std::string& text, std::function<void()> command, Cell at) {
  tk::ttk::Button b(parent, {{"-text", text}, {"-style", "nav_not_selected.TButton"}});
  b.on_command(std::move(command));
  b.grid(placed(at, at.col, {{"-padx", 2}, {"-pady", 2}, {"-sticky", "ew"}}));
  return b;
}

// The content frame is a window item inside the canvas, since a Tk frame cannot scroll by itself.
// The canvas and the bar drive each other, and two <Configure> handlers keep the scroll range and
// the width right. The handlers capture copies of the widget handles and not `this`, so the object
// can be moved after they are bound.
VScrollFrame::VScrollFrame(const tk::Widget& parent)
    : tk::ttk::Frame(parent, {{"-style", "content_frame.TFrame"}}),
      canvas(*this, {{"-borderwidth", 0}, {"-highlightthickness", 0}, {"-background", theme_bg()}}),
      bar(*this, {{"-orient", "vertical"}, {"-style", V_SCROLLBAR_STYLE}}),
      inner(canvas, {{"-style", "content_frame.TFrame"}}) {
  window_id = canvas.create_window(0, 0, {{"-window", inner.path()}, {"-anchor", "nw"}});
  const tk::Widget view = canvas;
  const tk::Widget bar_handle = bar;
  canvas.configure({{"-yscrollcommand", canvas.command_with_args(
                                            [bar_handle](const std::vector<tk::Obj>& args) {
                                              // Tk appends the two view fractions to the call, so
                                              // the bar receives for example "set 0.0 0.4".
                                              std::vector<tk::Obj> words{tk::Obj("set")};
                                              words.insert(words.end(), args.begin(), args.end());
                                              return bar_handle.call(words);
                                            },
                                            "editor page yscroll")}});
  bar.configure({{"-command", bar.command_with_args(
                                  [view](const std::vector<tk::Obj>& args) {
                                    // The bar appends its own words, "moveto 0.25" for a drag or
                                    // "scroll 1 units" for an arrow; they follow "yview"
                                    // unchanged.
                                    std::vector<tk::Obj> words{tk::Obj("yview")};
                                    words.insert(words.end(), args.begin(), args.end());
                                    return view.call(words);
                                  },
                                  "editor page yview")}});
  inner.bind(
      "<Configure>",
      [view](tk::Event&) {
        // The scroll range is taken anew whenever the content changes size; otherwise rows added
        // later could not be reached.
        view.configure({{"-scrollregion", view.cmd("bbox", "all")}});
      },
      true);
  // The item takes the canvas's width and keeps the height its content asks for, so the page
  // scrolls only vertically and its rows can use the full width.
  const int item = window_id;
  canvas.bind(
      "<Configure>", [view, item](tk::Event& e) { view.cmd("itemconfigure", item, "-width", e.width); }, true);
  canvas.pack({{"-side", "left"}, {"-fill", "both"}, {"-expand", true}});
  bar.pack({{"-side", "right"}, {"-fill", "y"}});
  // The wheel, on every platform: <MouseWheel> and the X11 buttons 4 and 5.
  canvas.bind(
      "<Enter>",
      [view](tk::Event&) {
        // The handler goes on the tag "all", which Tk widgets carry by default, because a wheel
        // turn over a control inside the page goes to that control and not to the canvas.
        tk::Interp::get().bind_wheel(
            "all",
            [view](tk::Event& e) {
              if (!view.exists()) return;
              const int units = scroll_units_from_event(e);
              const bool whole = shows_everything(view);
              if (units != 0 && !whole) view.cmd("yview", "scroll", units, "units");
            },
            true);
      },
      true);
  canvas.bind(
      "<Leave>", [](tk::Event&) { unbind_wheel(); }, true);
}

void VScrollFrame::unbind_wheel() {
  try {
    tk::Interp::get().unbind_wheel("all");
  } catch (const std::exception&) {
  }
}

// Applies the same two tests as the handler bound on <Enter>, so an event handed in directly
// scrolls by the same amount.
void VScrollFrame::on_wheel(const tk::Event& e) const {
  const int units = scroll_units_from_event(e);
  const bool whole = shows_everything(canvas);
  if (units != 0 && !whole) canvas.cmd("yview", "scroll", units, "units");
}

Group::Group(const tk::Widget& parent, const std::string& title)
    : tk::ttk::Labelframe(parent, {{"-text", title}, {"-style", "PlotEditor.TLabelframe"}}) {
  pack({{"-side", "top"}, {"-fill", "x"}, {"-padx", 6}, {"-pady", tk::Obj(std::vector<std::string>{"4", "2"})}});
  // Column 1 takes the extra width: an entry there, stretched by its default -sticky ew, grows
  // with the group, while labels in column 0 keep their own width.
  grid_columnconfigure(1, {{"-weight", 1}});
}

ColorSwatch::ColorSwatch(const tk::Widget& parent, std::optional<std::string> color, std::optional<double> alpha,
                         OnCommit on_commit, Cell at, tk::Dialogs& dialogs, AlphaBox alpha_box)
    : state_(std::make_shared<tvx::ped::SwatchState>(std::move(color), alpha)),
      on_commit_(std::move(on_commit)),
      dialogs_(dialogs) {
  // With `at` at row 3, column 1, `beside` puts a frame into that cell, with the swatch at 0,0 and
  // the alpha box at 0,1 inside it. `next_column` leaves the swatch at 3,1 and puts the box at
  // 3,2. The caller's grid options go to the frame in the first case and to the swatch in the
  // second, never to the alpha box.
  tk::Widget holder = parent;
  Cell swatch_at = at;
  Cell alpha_at{at.row, at.col + 1, {}};
  if (alpha_box == AlphaBox::beside) {
    cell_.emplace(parent);
    cell_->grid(placed(at, 1, {{"-sticky", "w"}}));
    holder = *cell_;
    swatch_at = Cell{0, 0, {}};
    alpha_at = Cell{0, 1, {}};
  }
  // In the kit's font, the swatch grows with the text size beside it.
  label_ = std::make_shared<tk::Label>(
      holder,
      tk::Options{
          {"-width", 4}, {"-font", kit_font()}, {"-relief", "solid"}, {"-borderwidth", 1}, {"-cursor", "hand2"}});
  label_->grid(placed(swatch_at, 1, {{"-padx", 2}, {"-pady", 2}, {"-sticky", "w"}}));
  label_->bind("<Button-1>", [this](tk::Event&) { click(); });
  if (alpha_box != AlphaBox::none) {
    // The alpha handler uses the state and a copy of the callback, not `this`: the box is not
    // unbound in the destructor and can outlive the swatch object.
    std::weak_ptr<tvx::ped::SwatchState> weak = state_;
    auto commit = on_commit_;
    alpha_ = spin(
        holder, tvx::ped::read_decimal(state_->alpha_text()),
        [weak, commit](std::optional<double> a) {
          const auto s = weak.lock();
          if (!s) return;
          if (auto c = s->set_alpha(a)) commit(c->first, c->second);
        },
        alpha_at, SpinOptions{0.0, 1.0, 0.05, 5, ""});
  }
  show();
}

// The click handler would otherwise call into a destroyed object. The label may already be gone
// with its window, and an exception must not leave a destructor, as that would end the program.
ColorSwatch::~ColorSwatch() {
  try {
    if (label_->exists()) label_->unbind("<Button-1>");
  } catch (const std::exception&) {
  }
}

void ColorSwatch::show() const {
  if (!label_->exists()) return;
  // A chosen colour fills the label without text; with none, the label takes the theme's
  // background and shows the state's text instead.
  if (state_->color()) label_->configure({{"-background", *state_->color()}, {"-text", ""}});
  else label_->configure({{"-background", theme_bg()}, {"-text", state_->label_text()}});
}

void ColorSwatch::click() {
  const auto chosen =
      dialogs_.choose_color(state_->chooser_start(), tr("ped_pick_color"), label_->winfo_toplevel().path());
  // An empty result means there is nothing to report, and both the picture and the callback are
  // skipped. Otherwise the swatch is repainted first, so it already shows the new colour when the
  // callback runs.
  if (auto c = state_->choose(chosen)) {
    show();
    on_commit_(c->first, c->second);
  }
}

// For changes that come from the program: the commit callback is not called here. Without an alpha
// the text in the alpha box is left as it is.
void ColorSwatch::set(std::optional<std::string> color, std::optional<double> alpha) {
  state_->set(std::move(color), alpha);
  if (alpha && alpha_) alpha_->var->set(tk::Obj(state_->alpha_text()));
  show();
}

}  // namespace tvx::gui::ped
