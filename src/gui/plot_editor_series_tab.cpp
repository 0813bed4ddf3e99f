// The Series tab: palettes and show/hide for all series, one row per series (at most 60) with its
// notes, companion boxes and chart-type options, and the categories of a per-category trace.
#include <algorithm>
#include <string>
#include <vector>

#include "core/i18n.h"
#include "figures/editor_presets.h"
#include "gui/pellor_style.h"
#include "gui/plot_editor_tab_view_kit.h"
#include "gui/plot_editor_tab_views.h"
#include "gui/spin_wheel.h"
#include "workspace/editor_kit_state.h"
#include "workspace/plot_editor_series_tab_model.h"

namespace tvx::gui::ped {

namespace {

namespace ptab = tvx::ped;

// The points drop-down of box and violin options: entry texts and the values behind them.
const std::vector<std::pair<std::string, std::string>>& points_entries() {
  // Each pair is a translation key and the value it stands for. Texts are translated on use, not
  // stored here, so the table can be built once.
  static const std::vector<std::pair<std::string, std::string>> e{{"ped_points_outliers", ptab::POINTS_OUTLIERS},
                                                                  {"ped_points_all", ptab::POINTS_ALL},
                                                                  {"ped_points_none", ptab::POINTS_NONE}};
  return e;
}
const std::vector<std::pair<std::string, std::string>>& norm_entries() {
  static const std::vector<std::pair<std::string, std::string>> e{{"ped_norm_count", ptab::NORM_COUNT},
                                                                  {"ped_norm_percent", ptab::NORM_PERCENT},
                                                                  {"ped_norm_density", ptab::NORM_DENSITY}};
  return e;
}
// Keeps the table's order, so the drop-down lists its entries as the table does.
std::vector<std::string> entry_texts(const std::vector<std::pair<std::string, std::string>>& e) {
  std::vector<std::string> out;
  for (const auto& [key, value] : e) out.push_back(tr(key));
  return out;
}
// A value the table does not know shows the first entry: for the points table that is the outliers
// text. The table must not be empty, since front() is the fallback.
std::string entry_text_of(const std::vector<std::pair<std::string, std::string>>& e, const std::string& value) {
  for (const auto& [key, v] : e)
    if (v == value) return tr(key);
  return tr(e.front().first);
}
// The way back from the drop-down's text to its value. It compares translated texts, so the
// language must be the one the list was filled in; an unmatched text gives the first entry's
// value.
std::string entry_value_of(const std::vector<std::pair<std::string, std::string>>& e, const std::string& text) {
  for (const auto& [key, v] : e)
    if (tr(key) == text) return v;
  return e.front().second;
}

// Lays the series out in a wide form, one line each, or a narrow one with captioned boxes under
// the name, as the editor's compact() says. Controls hand their edits to the model functions, and
// report passes on the kind of change these return.
class SeriesSection : public ViewSection {
 public:
  using ViewSection::ViewSection;
  std::string_view key() const override { return "series"; }

  void build() override {
    forget_controls();
    const ptab::SeriesTabView v = ptab::series_tab_view(model());
    tools_block();
    if (!v.rows.empty()) series_block(v);
    if (v.has_categories) category_block(v.categories);
  }

  // "Apply" with the palette shown; also for tests.
  void apply_palette() {
    // The box shows labels while the model wants a key, so the label is looked up among the
    // palette keys; a label that matches none changes nothing.
    const std::string shown = palette_ && palette_->exists() ? palette_->cmd("get").str() : std::string();
    for (const auto& key : ptab::series_palette_keys())
      if (ptab::palette_label(key) == shown) report(ptab::apply_series_palette(model(), key));
  }

 private:
  // The reference outlives the local pointer only because keep holds a share of the group, so that
  // call must stay before the return.
  Group& group(const std::string& title) {
    auto g = std::make_shared<Group>(body, title);
    keep(g);
    return *g;
  }

  bool has_narrow_layout() const override { return true; }

  // What the narrow layout is chosen by: the widest group of the wide one.
  void laid_out() override {
    // The narrow layout's width says nothing about what the wide one needs, so it is not reported.
    if (editor.compact()) return;
    int need = 0;
    // The widest group decides: with groups asking for 420 and 610 pixels, 610 is reported.
    for (const auto& child : body.winfo_children()) need = std::max(need, child.winfo_reqwidth());
    editor.note_wide_width(need, frame.canvas);
  }

  void tools_block() {
    Group& g = group(tr("ped_grp_series_tools"));
    const int row = g.row();
    label(g, tr("ped_palette"), {row, 0, {}});
    std::vector<std::string> labels;
    for (const auto& key : ptab::series_palette_keys()) labels.push_back(ptab::palette_label(key));
    // Choosing a palette does nothing by itself; apply_palette reads the box when the button is
    // pressed. The first label is preselected, so the list of keys must not be empty.
    palette_ = combo(g, labels, labels.front(), [](const std::string&) {}, {row, 1, {}});
    button(g, tr("ped_apply"), [this] { apply_palette(); }, {row, 2, {}});
    // Narrow: showing and hiding all series on a line of their own, under the palette.
    const bool narrow = editor.compact();
    // Wide, the two buttons follow on the palette's row in columns 3 and 4; narrow, they take a
    // new row in columns 1 and 2.
    const int row2 = narrow ? g.row() : row;
    button(g, tr("ped_show_all"), [this] { report(ptab::set_all_series_visible(model(), true)); },
           {row2, narrow ? 1 : 3, {}});
    button(g, tr("ped_hide_all"), [this] { report(ptab::set_all_series_visible(model(), false)); },
           {row2, narrow ? 2 : 4, {}});
  }

  void series_block(const ptab::SeriesTabView& v) {
    Group& g = group(tr("ped_grp_series"));
    const bool narrow = editor.compact();
    // Room to spare, or too little, goes to the names, not to the alpha boxes beside them.
    if (!narrow) {
      g.grid_columnconfigure(1, {{"-weight", 0}});
      g.grid_columnconfigure(2, {{"-weight", 1}});
    }
    const int header = g.row();
    if (narrow) {
      small_label(g, tr("ped_col_color"), {header, 0, {}});
      small_label(g, tr("ped_col_name"), {header, 1, {}});
      small_label(g, tr("ped_col_show"), {header, 6, {}});
    } else {
      const char* keys[] = {"ped_col_color", "ped_col_alpha", "ped_col_name",   "ped_col_show",
                            "ped_col_style", "ped_col_width", "ped_col_opacity"};
      // These columns must match the wide ones in series_row: colour 0, alpha 1, name 2, show 3,
      // style 4, width 5, opacity 6. The arrows in 7 and 8 have no heading.
      for (int c = 0; c < 7; ++c) small_label(g, tr(keys[c]), {header, c, {}});
    }
    for (const ptab::SeriesRow& r : v.rows) series_row(g, r, narrow);
    // Nine columns are 0 to 8, the full width of a row with its arrows.
    if (v.capped_line) small_label(g, *v.capped_line, {g.row(), 0, {{"-columnspan", 9}}});
  }

  // Builds one series: the main line, the captioned boxes when narrow, then a line of notes and
  // companion boxes, then the options of its chart type. The callbacks copy the group index and
  // the attribute names, because the row belongs to a view that is gone after build.
  void series_row(Group& g, const ptab::SeriesRow& r, bool narrow) {
    const std::size_t gi = r.group;
    const int row = g.row();
    auto paint = [this, gi](const std::string& hex, double alpha) {
      report(ptab::apply_series_color(model(), gi, hex, alpha));
    };
    // Wide, the swatch brings its own alpha box in the next column; narrow, it has none and a
    // captioned box below takes its place.
    swatch(g, r.color, r.alpha, paint, {row, 0, {}}, narrow ? AlphaBox::none : AlphaBox::next_column);
    // Narrow, the name spans columns 1 to 5, between the swatch in 0 and the tick box in 6.
    entry(
        g, r.name, [this, gi](const std::string& t) { report(ptab::rename_series(model(), gi, t)); },
        {row, narrow ? 1 : 2, {{"-columnspan", narrow ? 5 : 1}}}, narrow ? std::optional<int>() : 10);
    // The heading above serves as caption, so the box has no text. The model's setter is followed
    // by an explicit plain change, as showing or hiding needs no new tabs.
    keep(check(g, "", r.visible,
               [this, gi](bool on) {
                 model().set_series_visible(gi, on);
                 report(ptab::TabChange::plain);
               },
               {row, narrow ? 6 : 3, {}}));
    // Narrow: the boxes in captioned pairs under the name, two pairs a line.
    int pairs = 0, line = row;
    // Each call takes the next free pair, so the order of calls is the layout. The first pair
    // opens a line with its caption in column 0 and box in 1, the second uses 2 and 3, the third
    // opens another line. A series without a style has alpha and width on one line and opacity on
    // the next.
    auto place = [&](const char* caption_key) -> Cell {
      if (pairs % 2 == 0) line = g.row();
      const int c = (pairs++ % 2) * 2;
      small_label(g, tr(caption_key), {line, c, {}});
      return {line, c + 1, {}};
    };
    if (narrow) {
      keep(spin(g, r.alpha,
                [this, gi](std::optional<double> a) {
                  // An empty or unreadable box is ignored. No colour is passed, only the new
                  // alpha.
                  if (a) report(ptab::apply_series_color(model(), gi, std::nullopt, *a));
                },
                place("ped_col_alpha"), {0, 1, 0.05, 4, {}}));
    }
    if (r.style) {
      const std::string attribute = r.style->attribute;
      const Cell at = narrow ? place("ped_col_style") : Cell{row, 4, {}};
      combo(
          g, r.style->choices, r.style->shown,
          [this, gi, attribute](const std::string& s) { report(ptab::apply_series_style(model(), gi, attribute, s)); },
          at, narrow ? 8 : 7);
    }
    if (r.size) {
      const std::string attribute = r.size->attribute;
      const Cell at = narrow ? place("ped_col_width") : Cell{row, 5, {}};
      keep(spin(g, r.size->shown,
                [this, gi, attribute](std::optional<double> s) {
                  // A box without a number sends a JSON null for the attribute instead of being
                  // ignored, unlike the alpha box.
                  report(ptab::apply_series_style(model(), gi, attribute, s ? FigureJson(*s) : FigureJson(nullptr)));
                },
                at, {r.size->from, r.size->to, r.size->step, 4, {}}));
    }
    const Cell opacity_at = narrow ? place("ped_col_opacity") : Cell{row, 6, {}};
    // The callback is empty because the box gets its own commit below, which passes on the text,
    // not a parsed number.
    const Spin opacity = spin(g, r.opacity, [](std::optional<double>) {}, opacity_at, {0.05, 1.0, 0.05, 4, {}});
    keep(opacity);
    // The opacity box commits its text as typed: an emptied box does nothing.
    const std::weak_ptr<tk::Variable> weak = opacity.var;
    auto commit_opacity = [this, gi, weak] {
      if (const auto v = weak.lock()) report(ptab::apply_series_opacity(model(), gi, v->get_str()));
    };
    // The command covers the spin box's arrows, and the Return binding covers typed text.
    opacity.box->configure({{"-command", opacity.box->command(commit_opacity, "series opacity")}});
    opacity.box->bind("<Return>", [commit_opacity](tk::Event&) { commit_opacity(); });
    // Arrows as narrow as their glyph, so the row keeps within the page.
    button(g, "↑", [this, gi] { report(move_group(gi, -1)); }, {row, 7, {}}).configure({{"-width", 2}});
    button(g, "↓", [this, gi] { report(move_group(gi, +1)); }, {row, 8, {}}).configure({{"-width", 2}});

    if (!r.notes.empty() || !r.roles.empty()) {
      // A line of its own across the row, so its texts do not widen the columns of the boxes above.
      tk::ttk::Frame line_frame(g);
      line_frame.grid({{"-row", g.row()}, {"-column", 0}, {"-columnspan", 9}, {"-sticky", "w"}});
      const int notes_row = 0;
      int c = 0;
      // Without notes the companion boxes start in column 0, since c only advances for what is
      // really placed.
      if (!r.notes.empty()) {
        auto l = small_label(line_frame, r.notes, {notes_row, c++, {}});
        l.configure({{"-foreground", theme_colour("primary_faded", "#9e9e9e")}});
      }
      for (const ptab::SeriesRoleBox& box : r.roles) {
        const std::string role = box.role;
        keep(check(line_frame, box.label, box.ticked,
                   [this, gi, role](bool on) {
                     model().set_role_visible(gi, role, on);
                     report(ptab::TabChange::plain);
                   },
                   {notes_row, c++, {}}));
      }
    }
    if (r.options == ptab::SeriesOptions::box || r.options == ptab::SeriesOptions::violin) box_options(g, r);
    if (r.options == ptab::SeriesOptions::histogram) histogram_options(g, r);
  }

  // Moves a series one place and reports a structural change, as the order of the layers is then
  // different. At either end of the list it reports none and leaves the model alone.
  ptab::TabChange move_group(std::size_t gi, int delta) {
    if (gi >= model().series.size()) return ptab::TabChange::none;
    // Signed on purpose: for the first series and -1 this gives -1, which the next test rejects,
    // where an unsigned sum would wrap round to a huge number.
    const long j = static_cast<long>(gi) + delta;
    if (j < 0 || j >= static_cast<long>(model().series.size())) return ptab::TabChange::none;
    model().move_series(gi, delta);
    return ptab::TabChange::structural;
  }

  // Boxes and violins offer much the same choices, but write them to different attributes, such as
  // boxmean against meanline.visible, so each kind has its own branch.
  void box_options(Group& g, const ptab::SeriesRow& r) {
    const std::size_t gi = r.group;
    const int row = g.row();
    int c = 0;
    // Makes the callback for one attribute: the chosen text becomes a table value, then
    // points_value turns that into what the figure stores. Only the pointer to the attribute name
    // is kept, so it must be a string literal or live as long.
    const auto points = [this, gi](const char* attribute) {
      return [this, gi, attribute](const std::string& t) {
        report(
            ptab::apply_series_option(model(), gi, attribute, ptab::points_value(entry_value_of(points_entries(), t))));
      };
    };
    if (r.options == ptab::SeriesOptions::box) {
      label(g, tr("ped_box_points"), {row, c++, {}});
      combo(g, entry_texts(points_entries()), entry_text_of(points_entries(), r.points), points("boxpoints"),
            {row, c++, {}}, 10);
      keep(check(g, tr("ped_show_mean"), r.mean,
                 [this, gi](bool on) { report(ptab::apply_series_option(model(), gi, "boxmean", on)); },
                 {row, c++, {}}));
      keep(check(g, tr("ped_notched"), r.notched,
                 [this, gi](bool on) { report(ptab::apply_series_option(model(), gi, "notched", on)); },
                 {row, c++, {}}));
    } else {
      keep(check(g, tr("ped_violin_box"), r.inner_box,
                 [this, gi](bool on) { report(ptab::apply_series_option(model(), gi, "box.visible", on)); },
                 {row, c++, {}}));
      keep(check(g, tr("ped_show_mean"), r.mean,
                 [this, gi](bool on) { report(ptab::apply_series_option(model(), gi, "meanline.visible", on)); },
                 {row, c++, {}}));
      combo(g, entry_texts(points_entries()), entry_text_of(points_entries(), r.points), points("points"),
            {row, c++, {}}, 10);
    }
  }

  void histogram_options(Group& g, const ptab::SeriesRow& r) {
    const std::size_t gi = r.group;
    const int row = g.row();
    label(g, tr("ped_bins"), {row, 0, {}});
    // Made by hand instead of through spin, because the count is committed as text. keep holds the
    // variable, which the commit below refers to only weakly.
    auto var = std::make_shared<tk::Variable>(tk::Obj(std::to_string(r.bins)));
    keep(var);
    tk::ttk::Spinbox box(g, {{"-from", 0}, {"-to", 200}, {"-width", 4}, {"-textvariable", var->name()}});
    box.grid({{"-row", row}, {"-column", 1}, {"-sticky", "w"}, {"-padx", 2}});
    const std::weak_ptr<tk::Variable> weak = var;
    auto commit = [this, gi, weak] {
      if (const auto v = weak.lock()) report(ptab::apply_histogram_bins(model(), gi, v->get_str()));
    };
    box.configure({{"-command", box.command(commit, "histogram bins")}});
    box.bind("<Return>", [commit](tk::Event&) { commit(); });
    // Leaving the box commits too, so a typed count is not lost without Return; the same text may
    // therefore be committed more than once.
    box.bind("<FocusOut>", [commit](tk::Event&) { commit(); });
    step_with_wheel_only_when_focused(box);
    label(g, tr("ped_normalize"), {row, 2, {}});
    // Unlike the bin count, the normalisation is applied without a group index: it is set on the
    // model, not on this one series.
    combo(
        g, entry_texts(norm_entries()), entry_text_of(norm_entries(), r.histnorm),
        [this](const std::string& t) {
          report(ptab::apply_histogram_norm(model(), entry_value_of(norm_entries(), t)));
        },
        {row, 3, {}}, 10);
  }

  // Rows for a trace whose entries are coloured one by one. Each callback addresses its category
  // by position, which is copied because the rows do not outlive build.
  void category_block(const std::vector<ptab::CategoryRow>& rows) {
    Group& g = group(tr("ped_grp_categories"));
    hint(g, tr("ped_categories_hint"), g.row(), 6);
    for (const ptab::CategoryRow& c : rows) {
      const int row = g.row();
      const std::size_t i = c.position;
      swatch(g, c.color, c.alpha,
             [this, i](const std::string& hex, double a) { report(ptab::apply_category_color(model(), i, hex, a)); },
             {row, 0, {}});
      entry(g, c.label, [this, i](const std::string& t) { report(ptab::rename_category_label(model(), i, t)); },
            {row, 1, {}});
      // Only movable categories get arrows; the others leave columns 2 and 3 empty.
      if (c.movable) {
        button(g, "↑", [this, i] { report(ptab::move_pie_slice(model(), i, -1)); }, {row, 2, {}});
        button(g, "↓", [this, i] { report(ptab::move_pie_slice(model(), i, +1)); }, {row, 3, {}});
      }
    }
  }

  // Empty until the first build, which apply_palette has to allow for.
  std::optional<tk::ttk::Combobox> palette_;
};

}  // namespace

// Whether the tab is shown depends on the figure alone; the holder is not consulted.
SectionSpec series_section_spec() {
  return {
      "series",
      [](const tvx::ped::FigureModel& model, const tvx::ped::EditorHolder&) { return ptab::series_tab_applies(model); },
      [](SectionHost& host, const tk::Widget& notebook) -> std::unique_ptr<Section> {
        return std::make_unique<SeriesSection>(host, notebook);
      }};
}

}  // namespace tvx::gui::ped
