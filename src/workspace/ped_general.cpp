/*
 * Reads the figure's layout into the values an editor tab shows, and writes edits of title, size,
 * margins, backgrounds and fonts back into it. Nothing is kept between calls: readers look values
 * up in the const figure and fall back to defaults, while writers change the model directly. A
 * missing or non-finite number typed for a side, a single margin or the font size leaves the
 * document alone. Return values tell the caller what changed or what to show next.
 */
#include "workspace/ped_general.h"

#include <cfenv>
#include <cmath>

#include "core/i18n.h"
#include "figures/editor_markup.h"
#include "figures/editor_presets.h"
#include "figures/figure_model_read.h"
#include "workspace/editor_core.h"

namespace tvx::ped::general {
namespace {

using J = FigureJson;

bool is_num(const J* v) { return v && v->is_number() && !v->is_boolean(); }

std::string trimmed(const std::string& s) {
  const auto a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return "";
  const auto b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}

std::string unwrap_bold(const std::string& t) {
  // Seven characters are the two tags alone, so a shorter text cannot match both ends with
  // overlapping tags.
  if (t.size() >= 7 && t.rfind("<b>", 0) == 0 && t.compare(t.size() - 4, 4, "</b>") == 0)
    return t.substr(3, t.size() - 7);
  return t;
}

// The previous extent of a side: 800 x 500 where absent, zero or unreadable.
double previous(const FigureModel& model, const char* key, double fallback) {
  const J* lay = read::get(model.fig(), "layout");
  const J* v = lay ? read::get(*lay, key) : nullptr;
  // The result is used as a divisor in commit_side, so a stored zero must give the fallback too.
  if (!is_num(v)) return fallback;
  const double d = v->get<double>();
  return std::isfinite(d) && d != 0 ? d : fallback;
}

// nearbyint follows the thread's current rounding mode, so the mode is set to nearest and then put
// back. Halves go to the even neighbour: 312.5 gives 312 and 313.5 gives 314.
int round_half_even(double v) {
  const int mode = std::fegetround();
  std::fesetround(FE_TONEAREST);
  const double r = std::nearbyint(v);
  std::fesetround(mode);
  return static_cast<int>(r);
}

SizeChange commit_side(FigureModel& model, std::optional<double> typed, bool lock, const char* side, const char* other,
                       double side_default, double other_default) {
  SizeChange out;
  if (!typed || !std::isfinite(*typed)) return out;
  const int value = static_cast<int>(std::trunc(clamp_figure_extent(*typed)));
  // Both old sides are read before anything is written; afterwards the ratio would be taken from
  // the new value.
  const double prev_side = previous(model, side, side_default), prev_other = previous(model, other, other_default);
  J& lay = model.layout();
  lay[side] = value;
  if (lock) {
    // From 800 x 500, a width of 1000 gives 1000 * 500 / 800 = 625. A width of 100 gives 62.5,
    // rounded to 62 and then clamped to 100, so at the limits the ratio gives way.
    const int o = static_cast<int>(clamp_figure_extent(round_half_even(value * prev_other / prev_side)));
    lay[other] = o;
    out.other = o;
  }
  out.changed = true;
  return out;
}

// Indexed by MarginBoxes position, so this order must match the one the boxes use.
const char* const kSides[4] = {"t", "b", "l", "r"};

}  // namespace

// Fields the document does not supply keep the defaults of TitleView. A title that is not a map
// can supply only text and boldness, and counts as left-aligned.
TitleView title_view(const FigureModel& model) {
  TitleView v;
  const std::string text = model.title_text();
  v.show = !text.empty();
  v.text = entry_text(unwrap_bold(text));
  v.bold = model.title_is_bold();
  const J* lay = read::get(model.fig(), "layout");
  const J* t = lay ? read::get(*lay, "title") : nullptr;
  if (t && t->is_object()) {
    if (const J* font = read::get(*t, "font")) {
      if (is_num(read::get(*font, "size"))) v.size = read::get(*font, "size")->get<double>();
      if (const J* c = read::get(*font, "color"); c && c->is_string()) v.color = c->get<std::string>();
    }
    const J* anchor = read::get(*t, "xanchor");
    const J* x = read::get(*t, "x");
    if (anchor && anchor->is_string()) {
      const std::string a = anchor->get<std::string>();
      // A stored anchor decides before x does, and a value other than center or right counts as
      // left. Without an anchor, only x of exactly 0.5 reads as centred.
      v.align = a == "center" ? "ped_center" : a == "right" ? "ped_right" : "ped_left";
    } else {
      v.align = is_num(x) && x->get<double>() == 0.5 ? "ped_center" : "ped_left";
    }
    if (const J* sub = read::get(*t, "subtitle"); sub && sub->is_object())
      if (const J* st = read::get(*sub, "text"); st && st->is_string()) v.subtitle = entry_text(st->get<std::string>());
  } else {
    v.align = "ped_left";
  }
  return v;
}

// Hiding returns the entry untouched, so passing it back when Show is ticked again restores the
// title. When showing, the returned text is the plain one for the entry, not the committed form
// stored in the model.
std::string show_title(FigureModel& model, bool on, const std::string& entry) {
  if (!on) {
    model.set_title(std::string());
    return entry;
  }
  std::string text = trimmed(entry);
  if (text.empty()) text = tr("ped_default_title");
  model.set_title(committed_text(text));
  return text;
}

bool commit_title(FigureModel& model, const std::string& typed) {
  // Boldness has to be read before the text is replaced, and is put back by a second call that
  // passes no text. An empty title is not made bold again.
  const bool was_bold = model.title_is_bold();
  const std::string text = committed_text(typed);
  model.set_title(text);
  if (was_bold && !text.empty()) model.set_title(std::nullopt, std::nullopt, true);
  return !text.empty();
}

void set_align(FigureModel& model, const std::string& align_key) {
  const std::string a = align_key == "ped_center" ? "center" : align_key == "ped_right" ? "right" : "left";
  model.set_title(std::nullopt, std::nullopt, std::nullopt, a);
}

void set_subtitle(FigureModel& model, const std::string& typed) {
  model.set_title(std::nullopt, std::nullopt, std::nullopt, std::nullopt, committed_text(typed));
}

SizeChange commit_width(FigureModel& model, std::optional<double> typed, bool lock) {
  return commit_side(model, typed, lock, "width", "height", 800, 500);
}

SizeChange commit_height(FigureModel& model, std::optional<double> typed, bool lock) {
  return commit_side(model, typed, lock, "height", "width", 500, 800);
}

void apply_size_preset(FigureModel& model, std::size_t index) {
  const auto& presets = size_presets();
  // An index past the list is ignored. Otherwise both sides are written as the preset has them,
  // with no ratio applied.
  if (index >= presets.size()) return;
  J& lay = model.layout();
  lay["width"] = presets[index].width;
  lay["height"] = presets[index].height;
}

bool margins_automatic(const FigureModel& model) {
  const J* lay = read::get(model.fig(), "layout");
  const J* m = lay ? read::get(*lay, "margin") : nullptr;
  // An empty margin map counts as automatic, the same as no map.
  return !m || !m->is_object() || m->empty();
}

MarginBoxes margin_boxes(const FigureModel& model) {
  MarginBoxes out;
  const J* lay = read::get(model.fig(), "layout");
  const J* m = lay ? read::get(*lay, "margin") : nullptr;
  if (!m || !m->is_object()) return out;
  for (std::size_t i = 0; i < 4; ++i)
    if (const J* v = read::get(*m, kSides[i]); is_num(v)) out[i] = v->get<double>();
  return out;
}

void set_auto_margins(FigureModel& model, bool on, const MarginBoxes& boxes) {
  J& lay = model.layout();
  if (on) {
    lay.erase("margin");
    // Dropping the fixed margins is paired with automargin on every axis of the model, which lets
    // the plot make room for tick labels. Switching back to fixed margins leaves these flags set.
    for (const auto& axis : model.axes) model.axis(axis.key)["automargin"] = true;
    return;
  }
  J m = J::object();
  // Empty or non-finite boxes leave their side out of the new map. The others are whole and at
  // least 0: 12.7 gives 12 and -5 gives 0.
  for (std::size_t i = 0; i < 4; ++i)
    if (boxes[i] && std::isfinite(*boxes[i])) m[kSides[i]] = static_cast<int>(std::trunc(std::max(0.0, *boxes[i])));
  lay["margin"] = m;
}

bool commit_margin(FigureModel& model, std::size_t side, std::optional<double> typed) {
  if (!typed || !std::isfinite(*typed) || side >= 4) return false;
  J& lay = model.layout();
  J& m = lay["margin"];
  // Indexing a missing margin creates a null, and this turns it, or any other value that is not a
  // map, into a map that can take the side.
  if (!m.is_object()) m = J::object();
  m[kSides[side]] = static_cast<int>(std::trunc(std::max(0.0, *typed)));
  return true;
}

bool paper_transparent(const FigureModel& model) {
  const J* lay = read::get(model.fig(), "layout");
  const J* c = lay ? read::get(*lay, "paper_bgcolor") : nullptr;
  // Only the paper colour decides; the plot background is not looked at.
  return c && c->is_string() && is_transparent(c);
}

void set_transparent(FigureModel& model, bool on) {
  J& lay = model.layout();
  if (on) {
    lay["paper_bgcolor"] = "rgba(0,0,0,0)";
    lay["plot_bgcolor"] = "rgba(0,0,0,0)";
  } else {
    // The plot background keeps its value, so after a transparent spell the white paper shows
    // through it.
    lay["paper_bgcolor"] = "white";
  }
}

void commit_font_family(FigureModel& model, const std::string& family) {
  const std::string f = trimmed(family);
  // A blank family keeps the present font and does not create a font map.
  if (f.empty()) return;
  J& font = model.layout()["font"];
  if (!font.is_object()) font = J::object();
  font["family"] = f;
}

void commit_font_size(FigureModel& model, std::optional<double> size) {
  if (!size || !std::isfinite(*size) || *size <= 0) return;
  J& font = model.layout()["font"];
  if (!font.is_object()) font = J::object();
  font["size"] = *size;
}

bool apply_scale(FigureModel& model, const std::string& typed) {
  std::string t = trimmed(typed);
  // A decimal comma is accepted: "112,5" becomes 112.5 and scales the fonts by 1.125.
  for (char& c : t)
    if (c == ',') c = '.';
  if (t.empty()) return false;
  double pct = 0;
  try {
    std::size_t used = 0;
    pct = std::stod(t, &used);
    // stod stops at the first character it cannot use, so without this check "120%" would pass as
    // 120.
    if (used != t.size()) return false;
  } catch (const std::exception&) {
    return false;
  }
  if (!std::isfinite(pct) || pct <= 0 || std::fabs(pct - 100) < 0.01) return false;
  model.scale_fonts(pct / 100);
  return true;
}

int export_scale_from(std::optional<double> typed) {
  if (!typed || !std::isfinite(*typed)) return 2;
  const int s = static_cast<int>(std::trunc(*typed));
  // Truncation comes first, so 0.7 counts as 0 and gives 2, while 2.9 also gives 2 by losing its
  // fraction.
  if (s == 0) return 2;
  return static_cast<int>(clamp_export_scale(s));
}

std::string export_hint(const FigureJson& fig, double scale) {
  const FigureSize size = layout_size(fig);
  // A scale that is not positive falls back to 2, the same default as export_scale_from.
  const double s = scale > 0 ? scale : 2;
  const double w = size.width * s, h = size.height * s;
  const auto whole = [](double v) { return std::to_string(static_cast<long long>(std::trunc(v))); };
  // 90 mm is about 3.54 inches. A layout 800 wide at scale 2 is 1600 px, and 1600 / 3.54 is shown
  // as 451 dpi.
  return tr("ped_dpi_hint", {{"w", whole(w)}, {"h", whole(h)}, {"dpi", whole(w / 3.54)}});
}

}  // namespace tvx::ped::general
