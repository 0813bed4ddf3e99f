/*
 * Edits figure-wide settings: title, font sizes, canvas size, backgrounds and margins. The title
 * may be stored as plain text or as a map; reads accept both, and set_title turns it into a map
 * before changing it. general_overrides copies the current settings out and
 * apply_general_overrides writes such a copy back, skipping empty entries so that they cannot wipe
 * what the figure already has.
 */
#include <cmath>

#include "core/number_format.h"

#include "figures/figure_model.h"
#include "figures/figure_model_detail.h"

namespace tvx::ped {

using namespace read;
using namespace model_detail;

// --- title, fonts, general ----------------------------------------------------------------------

std::string FigureModel::title_text() const {
  const J* t = get(fig_, "layout", "title");
  return is_map(t) ? text(get(*t, "text")) : text(t);
}

void FigureModel::set_title(std::optional<std::string> text_, std::optional<double> size, std::optional<bool> bold,
                            std::optional<std::string> align, std::optional<std::string> subtitle,
                            std::optional<std::string> color) {
  J& lay = layout();
  J& t = lay["title"];
  if (!t.is_object()) {
    // The old value is moved out first because the next line replaces it with an empty map; a
    // plain text title then returns under "text".
    J old = std::move(t);
    t = J::object();
    const bool empty = old.is_null() || (old.is_string() && old.get<std::string>().empty());
    if (!empty) t["text"] = std::move(old);
  }
  if (text_) t["text"] = *text_;
  // Handled after the new text, so when both are given the bold tags go around the new title.
  if (bold) {
    std::string cur = text(get(t, "text"));
    // Existing tags come off first, so making a bold title bold again does not nest them. The two
    // tags take 7 characters: "<b>Hi</b>" has 9, which leaves 2 from position 3.
    if (cur.size() >= 7 && starts_with(cur, "<b>") && ends_with(cur, "</b>")) cur = cur.substr(3, cur.size() - 7);
    if (*bold) cur = "<b>" + cur + "</b>";
    t["text"] = cur;
  }
  if (size) ensure_map(t, "font")["size"] = *size;
  if (color) ensure_map(t, "font")["color"] = *color;
  if (align) {
    // Any alignment other than left or right is placed at the middle, 0.5.
    t["x"] = *align == "left" ? 0.0 : *align == "right" ? 1.0 : 0.5;
    t["xanchor"] = *align;
    t["xref"] = "paper";
  }
  if (subtitle) {
    if (subtitle->empty()) t.erase("subtitle");
    else t["subtitle"] = J{{"text", *subtitle}};
  }
}

bool FigureModel::title_is_bold() const {
  const std::string t = title_text();
  return t.size() >= 7 && starts_with(t, "<b>") && ends_with(t, "</b>");
}

namespace {

void scale_walk(J& v, double factor) {
  if (v.is_object()) {
    for (auto it = v.begin(); it != v.end(); ++it) {
      const std::string& k = it.key();
      J& child = it.value();
      // Fonts deeper down, such as one inside an axis title, are reached by the recursion. Only
      // sizes written in the figure are scaled; a size left to default stays absent.
      if ((k == "font" || k == "textfont" || k == "tickfont" || k == "titlefont") && child.is_object()) {
        const J* s = get(child, "size");
        if (auto n = num(s)) {
          // A size of 10 with factor 1.25 becomes 12.5.
          child["size"] = round_decimals(*n * factor, 1);
          continue;
        }
      }
      scale_walk(child, factor);
    }
  } else if (v.is_array()) {
    for (J& e : v) scale_walk(e, factor);
  }
}

}  // namespace

void FigureModel::scale_fonts(double factor) {
  // Written as a negated test so that NaN is turned away too, along with zero and negative
  // factors.
  if (!(factor > 0) || !std::isfinite(factor)) return;
  scale_walk(layout(), factor);
  for (J& t : data()) scale_walk(t, factor);
}

GeneralOverrides FigureModel::general_overrides() const {
  GeneralOverrides o;
  const J* lay = get(fig_, "layout");
  const J* t = get(lay, "title");
  // The copy holds the title as a map in every case: plain "A" becomes a map with text "A", and no
  // title becomes one with null text.
  if (is_map(t)) o.title = *t;
  else o.title = J{{"text", present(t) ? *t : J(nullptr)}};
  const auto keep = [&](const char* key, std::optional<J>& slot) {
    if (const J* v = get(lay, key); present(v)) slot = *v;
  };
  keep("width", o.width);
  keep("height", o.height);
  keep("plot_bgcolor", o.plot_bgcolor);
  keep("paper_bgcolor", o.paper_bgcolor);
  if (const J* f = get(lay, "font"); is_map(f)) o.font = *f;
  if (const J* m = get(lay, "margin"); is_map(m)) o.margin = *m;
  return o;
}

void FigureModel::apply_general_overrides(const GeneralOverrides& o) {
  J& lay = layout();
  if (o.width && !o.width->is_null()) lay["width"] = *o.width;
  if (o.height && !o.height->is_null()) lay["height"] = *o.height;
  if (o.plot_bgcolor && !o.plot_bgcolor->is_null()) lay["plot_bgcolor"] = *o.plot_bgcolor;
  if (o.paper_bgcolor && !o.paper_bgcolor->is_null()) lay["paper_bgcolor"] = *o.paper_bgcolor;
  // The whole font map is replaced, not merged, so keys missing from the copy are lost.
  if (o.font && o.font->is_object() && !o.font->empty()) lay["font"] = *o.font;
  if (o.margin && o.margin->is_object() && !o.margin->empty()) lay["margin"] = *o.margin;
  // A title without text is skipped, so a copy taken from an untitled figure leaves the target's
  // title in place.
  if (o.title && o.title->is_object() && !text(get(*o.title, "text")).empty()) lay["title"] = *o.title;
}

}  // namespace tvx::ped
