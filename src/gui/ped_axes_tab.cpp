/*
 * Builds the controls for editing one axis of a figure and writes each edit back into the figure
 * model. A build settles which axis is shown, then every group reads its starting values from the
 * figure's layout JSON, falling back to a display default where a key is absent. An edit goes the
 * other way: a control's callback calls write() or an axis function, which changes the model, and
 * changed() then reports it. The callbacks fetch model() and the axes to change when they fire,
 * not when the page is built, so they follow the current axis and the tick for all axes.
 */
#include "gui/ped_axes_tab.h"

#include "core/i18n.h"
#include "figures/editor_colors.h"
#include "figures/editor_markup.h"
#include "figures/figure_model.h"
#include "gui/flow_bar.h"
#include "workspace/editor_kit_state.h"
#include "workspace/ped_axes.h"

namespace tvx::gui::ped {
namespace {

namespace A = tvx::ped::axes;
using J = FigureJson;

Cell cell_at(int row, int col, tk::Options grid = {}) { return Cell{row, col, std::move(grid)}; }

// Walks layout, then the axis, then the path, and gives nullptr at the first step that is missing
// or is not an object. The contains() test has to come before the lookup, since a const operator[]
// on an absent key is undefined. The result points into the figure's JSON, so it must not be kept
// across an edit.
const J* axis_value(const tvx::ped::FigureModel& m, const std::string& axis, std::initializer_list<const char*> path) {
  const J* at = &m.fig();
  for (const char* k : {"layout", axis.c_str()}) {
    if (!at->is_object() || !at->contains(k)) return nullptr;
    at = &(*at)[k];
  }
  for (const char* k : path) {
    if (!at->is_object() || !at->contains(k)) return nullptr;
    at = &(*at)[k];
  }
  return at;
}

// Gives no value for an absent key and also for one of another type, so callers' value_or defaults
// cover both: a tickangle stored as "auto" shows as 0.
std::optional<double> axis_number(const tvx::ped::FigureModel& m, const std::string& axis,
                                  std::initializer_list<const char*> path) {
  const J* v = axis_value(m, axis, path);
  if (!v || !v->is_number() || v->is_boolean()) return std::nullopt;
  return v->get<double>();
}

std::string axis_text(const tvx::ped::FigureModel& m, const std::string& axis,
                      std::initializer_list<const char*> path) {
  const J* v = axis_value(m, axis, path);
  return v && v->is_string() ? v->get<std::string>() : std::string();
}

// The fallback also stands in for a stored value that is not a boolean.
bool axis_bool(const tvx::ped::FigureModel& m, const std::string& axis, const char* key, bool absent) {
  const J* v = axis_value(m, axis, {key});
  if (!v || !v->is_boolean()) return absent;
  return v->get<bool>();
}

// A spin box without a value is written as JSON null, so the edit still reaches the model.
J spin_json(std::optional<double> v) { return v ? J(*v) : J(nullptr); }

}  // namespace

bool AxesSection::applies(const tvx::ped::FigureModel& model) { return !model.axes.empty(); }

// all_ is empty when the figure has a single panel, which counts as not ticked.
std::vector<std::string> AxesSection::targets() const { return A::targets(model(), axis_, all_ && all_->get_bool()); }

// The targets are worked out for each edit, so ticking the box for all axes needs no callback of
// its own: the next edit simply reads it.
void AxesSection::write(const std::vector<std::string>& path, const FigureJson& value) {
  A::write(model(), targets(), path, value);
  changed();
}

void AxesSection::build() {
  auto& m = model();
  // The axis of the previous build is passed in and replaced by the one to show now; an empty
  // result leaves the section without controls.
  axis_ = A::edited_axis(m, axis_);
  // Dropped before anything is built, because build_axis_choice makes the box only for several
  // panels and targets() would otherwise read the tick of an earlier page.
  all_.reset();
  if (axis_.empty()) return;
  const std::string ax = axis_;
  const tvx::ped::AxisInfo* info = m.axis_info(ax);
  // An axis without info counts as not being a category axis and so gets the numeric range fields.
  const bool category = info && info->is_category();
  build_axis_choice(ax);
  build_title(ax);
  build_ticks(ax);
  build_range(ax, category);
  build_gridlines(ax);
  if (category && info && !info->categories.empty()) build_categories(ax, info->categories);
}

void AxesSection::build_axis_choice(const std::string& ax) {
  auto& m = model();
  Group g(body, tr("ped_grp_which_axis"));
  std::vector<std::string> names, keys;
  std::string shown;
  for (const auto& a : m.axes) {
    names.push_back(m.axis_display_name(a));
    keys.push_back(a.key);
    if (a.key == ax) shown = names.back();
  }
  // The list hands back a display name, which is matched to its key by position in the two
  // parallel lists; a name that matches nothing leaves the axis as it was. The rebuild is needed
  // because the other groups read their values only while being built.
  combo(
      g, names, shown,
      [this, names, keys](const std::string& chosen) {
        for (std::size_t i = 0; i < names.size(); ++i)
          if (names[i] == chosen) axis_ = keys[i];
        editor.rebuild_later(*this);
      },
      cell_at(g.row(), 0, {{"-columnspan", 4}}));
  if (m.panels.size() > 1) {
    all_ = check(
        g, tr("ped_apply_all_axes"), false, [](bool) {}, cell_at(g.row(), 0, {{"-columnspan", 4}}));
  }
}

void AxesSection::build_title(const std::string& ax) {
  auto& m = model();
  Group g(body, tr("ped_grp_axis_title"));
  const int r = g.row();
  std::string title = axis_text(m, ax, {"title", "text"});
  // A title can be an object holding "text" or a bare string. For a bare string the first lookup
  // stops, since a string has no members, and this one finds it. Edits go to the "text" path in
  // both cases.
  if (title.empty()) title = axis_text(m, ax, {"title"});
  entry(
      g, tvx::ped::entry_text(title),
      [this](const std::string& t) {
        write({"title", "text"}, J(tvx::ped::committed_text(t)));
      },
      cell_at(r, 0, {{"-columnspan", 2}}));
  label(g, tr("ped_size"), cell_at(r, 2));
  spin(g, axis_number(m, ax, {"title", "font", "size"}).value_or(14),
       [this](std::optional<double> v) {
         write({"title", "font", "size"}, spin_json(v));
       },
       cell_at(r, 3), {5, 48, 1, 6, ""});
}

void AxesSection::build_ticks(const std::string& ax) {
  auto& m = model();
  Group g(body, tr("ped_grp_ticks"));
  const int r0 = g.row();
  g.keep(check(
      g, tr("ped_show_tick_labels"), axis_bool(m, ax, "showticklabels", true),
      [this](bool on) { write({"showticklabels"}, J(on)); }, cell_at(r0, 0)));
  label(g, tr("ped_size"), cell_at(r0, 1));
  spin(g, axis_number(m, ax, {"tickfont", "size"}).value_or(12),
       [this](std::optional<double> v) {
         write({"tickfont", "size"}, spin_json(v));
       },
       cell_at(r0, 2), {5, 48, 1, 6, ""});
  label(g, tr("ped_angle"), cell_at(r0, 3));
  spin(g, axis_number(m, ax, {"tickangle"}).value_or(0),
       [this](std::optional<double> v) { write({"tickangle"}, spin_json(v)); }, cell_at(r0, 4), {-90, 90, 15, 6, ""});
  const int r1 = g.row();
  label(g, tr("ped_format"), cell_at(r1, 0));
  std::vector<std::string> labels;
  // The choices are translated labels, so the callback turns the chosen label back into its format
  // value before writing.
  for (const auto& f : A::tick_formats()) labels.push_back(tr(f.key));
  combo(
      g, labels, A::tick_format_label(m, ax),
      [this](const std::string& shown) { write({"tickformat"}, J(A::tick_format_value(shown))); },
      cell_at(r1, 1, {{"-columnspan", 2}}), std::nullopt, false);
  label(g, tr("ped_prefix_suffix"), cell_at(r1, 3));
  entry(
      g, axis_text(m, ax, {"ticksuffix"}), [this](const std::string& t) { write({"ticksuffix"}, J(t)); },
      cell_at(r1, 4), 6);
}

void AxesSection::build_range(const std::string& ax, bool category) {
  auto& m = model();
  Group g(body, tr("ped_grp_range"));
  // Minimum, maximum, step and log scale are offered for non-category axes only; reversing is
  // offered for both kinds.
  if (!category) build_numeric_range(g, ax);
  g.keep(check(
      g, tr("ped_reversed"), A::reversed(m, ax),
      [this](bool on) {
        A::toggle_reversed(model(), targets(), on);
        changed();
      },
      cell_at(g.row(), 0)));
}

void AxesSection::build_numeric_range(Group& g, const std::string& ax) {
  auto& m = model();
  const auto [lo, hi] = A::range_fields(m, ax);
  const int r0 = g.row();
  label(g, tr("ped_min"), cell_at(r0, 1));
  // The two range fields get empty callbacks here because neither can be committed alone; their
  // real commit is bound further down. They are held by shared pointers so that the callbacks can
  // still read both after this method returns.
  auto min_entry = std::make_shared<tk::Widget>(entry(
      g, lo, [](const std::string&) {}, cell_at(r0, 2), 8));
  label(g, tr("ped_max"), cell_at(r0, 3));
  auto max_entry = std::make_shared<tk::Widget>(entry(
      g, hi, [](const std::string&) {}, cell_at(r0, 4), 8));
  const auto fields = [min_entry, max_entry] {
    return std::make_pair(min_entry->cmd("get").str(), max_entry->cmd("get").str());
  };
  // The callback has to reach the tick's own variable, which exists only once check() has
  // returned, so it captures this holder and the holder is filled afterwards. The pointer inside
  // is weak so that the callback does not keep its own variable alive.
  auto auto_box = std::make_shared<std::weak_ptr<tk::Variable>>();
  auto auto_var = check(
      g, tr("ped_auto_range"), A::range_automatic(m, ax),
      [this, fields, auto_box](bool on) {
        const auto [a, b] = fields();
        // The returned state, which need not equal the one clicked, is put back into the box.
        const bool ticked = A::toggle_auto(model(), targets(), on, a, b);
        if (auto v = auto_box->lock()) v->set(tk::Obj(ticked));
        changed();
      },
      cell_at(r0, 0));
  *auto_box = auto_var;
  g.keep(auto_var);
  // The committed text is ignored, as both fields are read afresh. Without a report from the edit,
  // neither the tick nor the page is touched; otherwise the automatic tick is set to match the new
  // range.
  auto on_range = [this, fields, auto_box](const std::string&) {
    const auto [a, b] = fields();
    const auto out = A::edit_range(model(), targets(), a, b);
    if (!out.report) return;
    if (auto v = auto_box->lock()) v->set(tk::Obj(out.auto_ticked));
    changed();
  };
  // Both fields commit through the range edit, which reads the two together.
  for (const auto& e : {min_entry, max_entry}) {
    // Each field has one commit rule, started with the text first shown and shared by both events,
    // so Return followed by leaving the field passes through the same record. The range edit runs
    // only when the rule yields a text.
    auto rule = std::make_shared<tvx::ped::EntryCommit>(e->cmd("get").str());
    const tk::Widget handle = *e;
    auto commit = [handle, rule, on_range](tk::Event&) {
      // The event can arrive after the field has been destroyed, when asking for its text would
      // fail.
      if (!handle.exists()) return;
      if (auto t = rule->commit(handle.cmd("get").str())) on_range(*t);
    };
    // The bindings already on the field are removed first, leaving the paired commit as the one
    // that answers these events.
    e->unbind("<Return>");
    e->unbind("<FocusOut>");
    e->bind("<Return>", commit);
    e->bind("<FocusOut>", commit);
  }
  const int r1 = g.row();
  label(g, tr("ped_step"), cell_at(r1, 1));
  // Read as raw JSON rather than as a number, so a step stored as text is shown too; an absent
  // step gives an empty field.
  const J* dt = axis_value(m, ax, {"dtick"});
  entry(
      g, dt ? tvx::ped::value_text(*dt) : std::string(),
      [this](const std::string& t) {
        A::edit_step(model(), targets(), t);
        changed();
      },
      cell_at(r1, 2), 8);
  g.keep(check(
      g, tr("ped_log"), axis_text(m, ax, {"type"}) == "log",
      [this](bool on) {
        A::toggle_log(model(), targets(), on);
        changed(true);
      },
      cell_at(r1, 3)));
}

void AxesSection::build_gridlines(const std::string& ax) {
  auto& m = model();
  Group g(body, tr("ped_grp_gridlines"));
  const int r0 = g.row();
  // The defaults for absent keys affect only what is displayed: the grid shows as on and the axis
  // line as off, and nothing is stored until the user edits.
  line_row(g, ax, r0,
           {.label = "ped_grid",
            .show = "showgrid",
            .shown_when_absent = true,
            .colour = "gridcolor",
            .colour_when_absent = "#cccccc",
            .width = "gridwidth"});
  const std::string dash = axis_text(m, ax, {"griddash"});
  combo(
      g, A::dashes(), dash.empty() ? std::string("solid") : dash,
      [this](const std::string& d) { write({"griddash"}, J(d)); }, cell_at(r0, 4), 8);
  line_row(g, ax, g.row(),
           {.label = "ped_axis_line",
            .show = "showline",
            .shown_when_absent = false,
            .colour = "linecolor",
            .colour_when_absent = "#000000",
            .width = "linewidth"});
  const int r2 = g.row();
  const J* mirror = axis_value(m, ax, {"mirror"});
  // A mirror setting may be a boolean or a string, and any string counts as on. Clicking the box
  // writes a plain boolean, so a stored "ticks" becomes false when unticked and true, not "ticks",
  // when ticked again.
  const bool mirrored = mirror && ((mirror->is_boolean() && mirror->get<bool>()) || mirror->is_string());
  g.keep(check(
      g, tr("ped_mirror"), mirrored, [this](bool on) { write({"mirror"}, J(on)); }, cell_at(r2, 0)));
  g.keep(check(
      g, tr("ped_zeroline"), axis_bool(m, ax, "zeroline", true), [this](bool on) { write({"zeroline"}, J(on)); },
      cell_at(r2, 1)));
}

// Builds one row of show box, colour swatch and width for the line named by the keys. The key
// names are copied into strings because the callbacks outlive the temporary passed in.
void AxesSection::line_row(Group& g, const std::string& ax, int r, const LineKeys& keys) {
  auto& m = model();
  const std::string show = keys.show, colour_key = keys.colour, width = keys.width;
  g.keep(check(
      g, tr(keys.label), axis_bool(m, ax, keys.show, keys.shown_when_absent),
      [this, show](bool on) { write({show}, J(on)); }, cell_at(r, 0)));
  const std::string stored = axis_text(m, ax, {keys.colour});
  const auto colour = tvx::ped::parse_color(stored.empty() ? std::string(keys.colour_when_absent) : stored);
  // The swatch offers no opacity control, so the stored opacity is kept aside and joined to the
  // new colour. With a stored opacity of 0.5, picking #ff0000 writes that red at 0.5; the opacity
  // the swatch reports is ignored.
  const double alpha = colour.alpha;
  g.keep(std::make_shared<ColorSwatch>(
      g, colour.hex, 1.0,
      [this, colour_key, alpha](const std::string& hex, double) {
        write({colour_key}, J(*tvx::ped::make_color(hex, alpha)));
      },
      cell_at(r, 1), editor.dialogs(), AlphaBox::none));
  label(g, tr("ped_width"), cell_at(r, 2));
  spin(g, axis_number(m, ax, {keys.width}).value_or(1),
       [this, width](std::optional<double> v) { write({width}, spin_json(v)); }, cell_at(r, 3), {0, 6, 0.5, 6, ""});
}

void AxesSection::build_categories(const std::string& ax, std::vector<std::string> cats) {
  auto& m = model();
  Group g(body, tr("ped_grp_categories"));
  const int r0 = g.row();
  // Wraps a category edit as a button command that reports a change only when the edit returns
  // true. These edits are given the axis shown, not targets(), so the tick for all axes does not
  // extend to them.
  const auto order = [this](std::function<bool(tvx::ped::FigureModel&)> fn) {
    return [this, fn] {
      if (fn(model())) changed(true);
    };
  };
  // The four orders wrap onto further lines when the page is too narrow for them at the text
  // size chosen, instead of squeezing their names.
  FlowBar orders(g, "content_frame.TFrame");
  orders.grid({{"-row", r0}, {"-column", 0}, {"-columnspan", 4}, {"-sticky", "ew"}});
  // Captures the bar by reference, so it may be used only within this method.
  const auto add_order = [&orders](const std::string& text, std::function<void()> run) {
    tk::ttk::Button b(orders, {{"-text", text}, {"-style", "nav_not_selected.TButton"}});
    b.on_command(std::move(run));
    orders.add(b);
  };
  add_order(tr("ped_sort_az"), order([ax](auto& mm) { return A::sort_categories_az(mm, ax); }));
  add_order(tr("ped_sort_value_desc"), order([ax](auto& mm) { return A::sort_categories_by_value(mm, ax, true); }));
  add_order(tr("ped_sort_value_asc"), order([ax](auto& mm) { return A::sort_categories_by_value(mm, ax, false); }));
  add_order(tr("ped_sort_original"), order([ax](auto& mm) { return A::original_category_order(mm, ax); }));
  for (std::size_t i = 0; i < cats.size(); ++i) {
    const int r = g.row();
    label(g, cats[i], cell_at(r, 0));
    // The text edit finds its category by this copied name, while the arrow buttons use the row's
    // index at build time. The indexes therefore hold only while the rows match the model's order.
    const std::string cat = cats[i];
    entry(
        g, tvx::ped::entry_text(A::category_text(m, ax, cat)),
        [this, ax, cat](const std::string& t) {
          A::set_category_text(model(), ax, cat, tvx::ped::committed_text(t));
          changed();
        },
        cell_at(r, 1));
    button(g, "↑", order([ax, i](auto& mm) { return A::move_category(mm, ax, i, -1); }), cell_at(r, 2));
    button(g, "↓", order([ax, i](auto& mm) { return A::move_category(mm, ax, i, 1); }), cell_at(r, 3));
  }
}

}  // namespace tvx::gui::ped
