/*
 * Builds the page of figure-wide controls: title, size, margins, backgrounds, fonts and export.
 * Each control is filled from the model when the page is built, and its callback writes the new
 * value back through the general rules or the model, then calls changed(). Callbacks ask for
 * model() again instead of holding the reference used while building. Groups, shared variables and
 * boxes are local to a build method, so whatever a callback needs later is captured or handed to
 * keep(). The export group differs: its format and scale go to the editor, not into the figure.
 */
#include "gui/ped_general_tab.h"

#include "core/i18n.h"
#include "figures/editor_colors.h"
#include "figures/editor_presets.h"
#include "figures/figure_model.h"
#include "workspace/editor_core.h"
#include "workspace/ped_general.h"

namespace tvx::gui::ped {
namespace {

namespace G = tvx::ped::general;

// Built once, on the first call, and returned by reference. The figure's own family is passed to
// the box separately, so it need not be one of these.
const std::vector<std::string>& font_families() {
  static const std::vector<std::string> f{"Arial",        "Helvetica", "Times New Roman", "Courier New", "Georgia",
                                          "Verdana",      "Open Sans", "Roboto",          "Lato",        "Montserrat",
                                          "Merriweather", "Ubuntu",    "sans-serif",      "serif",       "monospace"};
  return f;
}

// These strings go unchanged to the editor's export format when picked, so they are identifiers
// and are not translated.
const std::vector<std::string>& export_format_list() {
  static const std::vector<std::string> f{"png", "pdf", "svg", "jpeg", "webp"};
  return f;
}

// Short form for a grid cell; `grid` carries extra options such as a column span or sticky side.
Cell at(int row, int col, tk::Options grid = {}) { return Cell{row, col, std::move(grid)}; }

// Reads a string directly under `layout`. Every level is checked before it is indexed, so a figure
// with no layout, a missing key or a value of another type gives nullopt and the caller chooses
// the default.
std::optional<std::string> layout_text(const tvx::ped::FigureModel& m, const char* key) {
  const auto& fig = m.fig();
  if (!fig.is_object() || !fig.contains("layout") || !fig["layout"].is_object()) return std::nullopt;
  const auto& lay = fig["layout"];
  const auto it = lay.find(key);
  if (it == lay.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Reads one key of `layout.font` and has two ways out: a number is returned, a string is stored in
// `text`. A string value therefore still returns nullopt, and `text` is left alone when there is
// no string, so a default put there beforehand survives.
std::optional<double> layout_font(const tvx::ped::FigureModel& m, const char* key, std::string* text = nullptr) {
  const auto& fig = m.fig();
  if (!fig.is_object() || !fig.contains("layout") || !fig["layout"].is_object()) return std::nullopt;
  const auto& lay = fig["layout"];
  if (!lay.contains("font") || !lay["font"].is_object()) return std::nullopt;
  const auto& f = lay["font"];
  const auto it = f.find(key);
  if (it == f.end()) return std::nullopt;
  if (text && it->is_string()) *text = it->get<std::string>();
  if (it->is_number() && !it->is_boolean()) return it->get<double>();
  return std::nullopt;
}

}  // namespace

// Called from the size and scale callbacks, because the hint is computed from both the figure and
// the export scale. The pointer is empty until build_export has run, and the widget may have been
// destroyed since, hence both tests.
void GeneralSection::refresh_hint() {
  if (hint_ && hint_->exists()) hint_->configure({{"-text", G::export_hint(model().fig(), editor.export_scale())}});
}

// The call order is the order on the page. Each run replaces lock_ (in build_size) and hint_ (in
// build_export), so both refer to the latest build's controls.
void GeneralSection::build() {
  build_title();
  build_size();
  build_margins();
  build_background();
  build_fonts();
  build_export();
}

// The title entry and the Show box act on each other: toggling the box rewrites the entry, and
// committing the entry sets the box. The entry is therefore made first with an empty callback, and
// its real commit is bound once the box exists.
void GeneralSection::build_title() {
  auto& m = model();
  Group g(body, tr("ped_grp_title"));
  const G::TitleView tv = G::title_view(m);
  const int r0 = g.row();
  auto title_entry = std::make_shared<tk::ttk::Entry>(entry(
      g, tv.text, [](const std::string&) {}, at(r0, 1, {{"-columnspan", 3}})));
  // Callbacks copy this plain handle and not title_entry, because the entry itself keeps the Show
  // variable further down; a shared pointer in that box's callback could make the two hold each
  // other.
  const tk::Widget entry_handle = *title_entry;
  auto show = check(
      g, tr("ped_show"), tv.show,
      [this, entry_handle](bool on) {
        // show_title receives the typed text and returns the text the entry should now hold, so
        // the entry is emptied and refilled with the result.
        const std::string shown = G::show_title(model(), on, entry_handle.cmd("get").str());
        entry_handle.cmd("delete", 0, "end");
        entry_handle.cmd("insert", 0, shown);
        changed();
      },
      at(r0, 0));
  // The entry's commit needs the Show box, made after it: bind it now.
  std::weak_ptr<tk::Variable> weak_show = show;
  // Clears the handlers these two events already have on the entry, so that commit takes their
  // place.
  entry_handle.unbind("<Return>");
  entry_handle.unbind("<FocusOut>");
  // The last committed text, shared because commit is copied into two bindings. Type "A" and press
  // Return: "A" is committed and stored. Leaving the entry then finds the same "A" and returns, so
  // one edit is not committed twice.
  auto last = std::make_shared<std::string>(tv.text);
  auto commit = [this, entry_handle, weak_show, last](tk::Event&) {
    // The event can arrive when the entry is already gone, and reading a destroyed widget would
    // fail.
    if (!entry_handle.exists()) return;
    const std::string typed = entry_handle.cmd("get").str();
    if (typed == *last) return;
    *last = typed;
    // commit_title reports the resulting shown state, and the box is set from it so that it agrees
    // with the figure.
    const bool on = G::commit_title(model(), typed);
    if (auto s = weak_show.lock()) s->set(tk::Obj(on));
    changed();
  };
  entry_handle.bind("<Return>", commit);
  entry_handle.bind("<FocusOut>", commit);
  title_entry->keep(show);

  const int r1 = g.row();
  label(g, tr("ped_size"), at(r1, 0));
  const Spin size_box = spin(g, tv.size,
                             [this](std::optional<double> v) {
                               // An emptied box is ignored, so the title keeps the size it had.
                               if (!v) return;
                               // set_title takes its fields by position; nullopt stands in for
                               // each field this control does not edit.
                               model().set_title(std::nullopt, *v);
                               changed();
                             },
                             at(r1, 1), {6, 60, 1, 6, ""});
  // In a narrow tabs panel the grid takes the missing width from the one stretching column, the
  // size box's, until the box has none and is unmapped: the column keeps the box's width, and the
  // alignment has a line of its own.
  g.grid_columnconfigure(1, {{"-minsize", size_box.box->winfo_reqwidth()}});
  const int r1b = g.row();
  label(g, tr("ped_align"), at(r1b, 0));
  // The box hands back the translated label, while set_align wants the key. Both lists share an
  // order, so the index of the matching label finds the key. The callback holds its own copy of
  // the labels, the same texts the box was filled with.
  const std::vector<std::string> keys{"ped_left", "ped_center", "ped_right"};
  std::vector<std::string> labels;
  for (const auto& k : keys) labels.push_back(tr(k));
  combo(
      g, labels, tr(tv.align),
      [this, keys, labels](const std::string& chosen) {
        for (std::size_t i = 0; i < labels.size(); ++i)
          if (labels[i] == chosen) G::set_align(model(), keys[i]);
        changed();
      },
      at(r1b, 1), 8);

  const int r2 = g.row();
  auto bold = check(
      g, tr("ped_bold"), tv.bold,
      [this](bool on) {
        model().set_title(std::nullopt, std::nullopt, on);
        changed();
      },
      at(r2, 0));
  title_entry->keep(bold);
  label(g, tr("ped_subtitle"), at(r2, 1, {{"-sticky", "e"}}));
  entry(
      g, tv.subtitle,
      [this](const std::string& t) {
        G::set_subtitle(model(), t);
        changed();
      },
      at(r2, 2, {{"-columnspan", 2}}));

  const int r3 = g.row();
  label(g, tr("ped_color"), at(r3, 0));
  // The swatch needs a plain hex colour, so a title colour that cannot be parsed is shown as
  // black. There is no alpha box here, and the callback ignores the alpha argument.
  auto swatch = std::make_shared<ColorSwatch>(
      g, tvx::ped::parse_color(tv.color).hex.value_or("#000000"), 1.0,
      [this](const std::string& hex, double) {
        model().set_title(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, hex);
        changed();
      },
      at(r3, 1), editor.dialogs(), AlphaBox::none);
  g.keep(swatch);
}

// Width and height depend on each other while the ratio is locked, and a preset sets both. All
// three controls write to the figure first and then copy the resulting sizes into the boxes.
void GeneralSection::build_size() {
  auto& m = model();
  Group g(body, tr("ped_grp_size"));
  const int r0 = g.row();
  label(g, tr("ped_width"), at(r0, 0));
  // Both boxes are allocated empty before either is built, because each side's callback must refer
  // to the other. The callbacks hold the pointers, so they see the contents assigned later.
  auto width_box = std::make_shared<Spin>();
  auto height_box = std::make_shared<Spin>();
  // The lock is not part of the figure: it starts off at each build. It is a member because the
  // check button below refers to it by name and the variable has to stay alive.
  lock_ = std::make_shared<tk::Variable>(tk::Obj(false));
  std::weak_ptr<tk::Variable> lock = lock_;
  // A side's box commits that side; with the ratio locked, the other side's box shows its new size.
  const auto side_box = [&](double value, auto commit, const std::shared_ptr<Spin>& other, int column) {
    return spin(g, value,
                [this, lock, commit, other](std::optional<double> v) {
                  // If the variable is gone the ratio counts as unlocked.
                  const auto l = lock.lock();
                  const auto out = commit(model(), v, l && l->get_bool());
                  // No change reported means nothing to commit, so the figure, the other box and
                  // the hint stay as they are.
                  if (!out.changed) return;
                  if (out.other && other->var) other->var->set(tk::Obj(*out.other));
                  changed();
                  refresh_hint();
                },
                at(r0, column), {100, 6000, 1, 7, "%.0f"});
  };
  const auto w = tvx::ped::layout_size(m.fig());
  *width_box = side_box(w.width, &G::commit_width, height_box, 1);
  label(g, tr("ped_height"), at(r0, 2));
  *height_box = side_box(w.height, &G::commit_height, width_box, 3);
  g.keep(width_box);
  g.keep(height_box);

  const int r1 = g.row();
  label(g, tr("ped_size_preset"), at(r1, 0));
  std::vector<std::string> labels;
  for (const auto& p : tvx::ped::size_presets()) labels.push_back(tvx::ped::size_preset_label(p.key));
  // No current choice is passed: the box offers presets to apply and does not say which one the
  // figure matches.
  combo(
      g, labels, std::nullopt,
      [this, labels, width_box, height_box](const std::string& chosen) {
        for (std::size_t i = 0; i < labels.size(); ++i)
          if (labels[i] == chosen) {
            // The label's index is also the preset's index, since the labels were made by walking
            // size_presets() in order. The boxes are then filled from the figure, not from the
            // preset.
            G::apply_size_preset(model(), i);
            const auto s = tvx::ped::layout_size(model().fig());
            width_box->var->set(tk::Obj(s.width));
            height_box->var->set(tk::Obj(s.height));
          }
        changed();
        refresh_hint();
      },
      at(r1, 1, {{"-columnspan", 2}}));
  // Made directly, with no callback: ticking it alters nothing in the figure. The side boxes read
  // the variable when they next commit.
  tk::ttk::Checkbutton lock_box(
      g, {{"-text", tr("ped_lock_aspect")}, {"-variable", lock_->name()}, {"-style", "PlotEditor.TCheckbutton"}});
  lock_box.grid({{"-row", r1}, {"-column", 3}, {"-sticky", "w"}, {"-padx", 4}});
}

// Two-way link: the automatic box reads all four margins when toggled, and a margin that is
// committed clears the automatic box.
void GeneralSection::build_margins() {
  auto& m = model();
  Group g(body, tr("ped_grp_margins"));
  const auto boxes = G::margin_boxes(m);
  // Allocated before the automatic box, whose callback needs the spins, and filled by the loop
  // below.
  auto spins = std::make_shared<std::array<Spin, 4>>();
  const int r0 = g.row();
  auto auto_var = check(
      g, tr("ped_auto_margins"), G::margins_automatic(m),
      [this, spins](bool on) {
        // Collects what the four boxes show at this moment, including text not yet committed. An
        // empty or unreadable box leaves its slot as it was initialised, and the exception from
        // std::stod is swallowed so one bad box does not stop the toggle.
        G::MarginBoxes typed;
        for (std::size_t i = 0; i < 4; ++i) {
          const std::string t = (*spins)[i].var ? (*spins)[i].var->get_str() : "";
          if (!t.empty()) {
            try {
              typed[i] = std::stod(t);
            } catch (const std::exception&) {
            }
          }
        }
        G::set_auto_margins(model(), on, typed);
        changed();
      },
      at(r0, 0, {{"-columnspan", 4}}));
  g.keep(auto_var);
  std::weak_ptr<tk::Variable> weak_auto = auto_var;
  const int r1 = g.row();
  // This order is the index used by margin_boxes, commit_margin and the typed array, so the four
  // must change together. Label i sits in column 2i and its box in 2i + 1: left, at index 2, takes
  // columns 4 and 5.
  const char* const keys[4] = {"ped_top", "ped_bottom", "ped_left", "ped_right"};
  for (std::size_t i = 0; i < 4; ++i) {
    label(g, tr(keys[i]), at(r1, static_cast<int>(2 * i)));
    (*spins)[i] = spin(g, boxes[i],
                       [this, i, weak_auto](std::optional<double> v) {
                         // A refused or unchanged margin must not clear the automatic box or
                         // commit.
                         if (!G::commit_margin(model(), i, v)) return;
                         if (auto a = weak_auto.lock()) a->set(tk::Obj(false));
                         changed();
                       },
                       at(r1, static_cast<int>(2 * i + 1)), {0, 500, 1, 5, "%.0f"});
  }
  g.keep(spins);
}

void GeneralSection::build_background() {
  auto& m = model();
  Group g(body, tr("ped_grp_background"));
  background_row(g, "ped_plot_bg", "plot_bgcolor");
  const auto paper_swatch = background_row(g, "ped_paper_bg", "paper_bgcolor");
  // In the paper colour's cell, beside its alpha box.
  auto transparent = check(
      *paper_swatch->cell(), tr("ped_transparent"), G::paper_transparent(m),
      [this](bool on) {
        G::set_transparent(model(), on);
        changed();
      },
      at(0, 2));
  g.keep(transparent);
}

// The swatch is returned as well as kept, so that build_background can place the transparent box
// inside its cell.
std::shared_ptr<ColorSwatch> GeneralSection::background_row(Group& g, const char* label_key, const char* layout_key) {
  const int r = g.row();
  label(g, tr(label_key), at(r, 0));
  // A missing or non-text colour is shown as white; the figure itself is not touched until a
  // colour is picked.
  const auto colour = tvx::ped::parse_color(layout_text(model(), layout_key).value_or("#ffffff"));
  const std::string key = layout_key;
  auto swatch = std::make_shared<ColorSwatch>(
      g, colour.hex, colour.alpha,
      [this, key](const std::string& hex, double alpha) {
        // If the colour and alpha cannot be combined, the hex text is written as it came.
        model().layout()[key] = tvx::ped::make_color(hex, alpha).value_or(hex);
        changed();
      },
      at(r, 1), editor.dialogs());
  g.keep(swatch);
  return swatch;
}

void GeneralSection::build_fonts() {
  auto& m = model();
  Group g(body, tr("ped_grp_fonts"));
  const int r0 = g.row();
  label(g, tr("ped_font_family"), at(r0, 0));
  // Stays "Arial" unless the figure holds a family as text; the returned number is of no use here
  // and is dropped.
  std::string family = "Arial";
  layout_font(m, "family", &family);
  combo(
      g, font_families(), family,
      [this](const std::string& f) {
        G::commit_font_family(model(), f);
        changed();
      },
      at(r0, 1, {{"-columnspan", 3}}), std::nullopt, false);
  const int r1 = g.row();
  label(g, tr("ped_font_size"), at(r1, 0));
  // 12 is only what the box shows when the figure has no base size. It is not written unless the
  // user commits it.
  spin(g, layout_font(m, "size").value_or(12),
       [this](std::optional<double> v) {
         if (!v) return;
         G::commit_font_size(model(), v);
         changed();
       },
       at(r1, 1), {5, 60, 1, 6, ""});
  // Scaling all text on a line of its own: beside the base size it is wider than the page at
  // large text sizes.
  const int r2 = g.row();
  label(g, tr("ped_scale_all"), at(r2, 0));
  // Its own callback is empty on purpose: the percentage takes effect only through the button
  // beside it.
  auto scale = std::make_shared<Spin>(spin(g, 100.0, [](std::optional<double>) {}, at(r2, 1), {25, 400, 5, 5, "%.0f"}));
  g.keep(scale);
  button(
      g, tr("ped_apply_scale"),
      [this, scale] {
        // The raw text is passed on, so apply_scale decides whether it is usable; on false the box
        // keeps what was typed.
        if (!G::apply_scale(model(), scale->var->get_str())) return;
        scale->var->set(tk::Obj("100"));
        // The tab is rebuilt by the structural commit; this button's callback is still running.
        changed(true);
      },
      at(r2, 2));
}

void GeneralSection::build_export() {
  auto& m = model();
  Group g(body, tr("ped_grp_export"));
  const int r0 = g.row();
  label(g, tr("ped_format"), at(r0, 0));
  // No changed() here, as the format is an editor setting and leaves the figure as it was.
  combo(
      g, export_format_list(), editor.export_format(), [this](const std::string& f) { editor.set_export_format(f); },
      at(r0, 1), 6);
  label(g, tr("ped_scale"), at(r0, 2));
  auto scale_box = std::make_shared<Spin>();
  *scale_box = spin(g, editor.export_scale(),
                    [this, scale_box](std::optional<double> v) {
                      // The scale is a whole number, so the box is corrected when it differs from
                      // what was stored. A typed 2.5 can never equal the integer s and is always
                      // replaced; an emptied box is refilled too.
                      const int s = G::export_scale_from(v);
                      editor.set_export_scale(s);
                      if (!v || *v != s) scale_box->var->set(tk::Obj(s));
                      refresh_hint();
                    },
                    at(r0, 3), {1, 8, 1, 4, "%.0f"});
  g.keep(scale_box);
  // The hint has the group's whole width, the button a line of its own below it: at large text
  // sizes the hint beside the button is wider than the page.
  const int r1 = g.row();
  hint_ = std::make_shared<tk::Widget>(
      label(g, G::export_hint(m.fig(), editor.export_scale()), at(r1, 0, {{"-columnspan", 4}})));
  hint_->configure({{"-font", editor.small_font()}});
  button(
      g, tr("ped_export"), [this] { editor.export_plot(); }, at(g.row(), 3));
}

}  // namespace tvx::gui::ped
